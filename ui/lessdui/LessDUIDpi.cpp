#include "ui/lessdui/LessDUIDpi.h"

#include <string>

namespace lessdui {
namespace {

// Values of later SDKs, spelled out so older headers build this file.
using DpiContext = HANDLE;
const DpiContext kContextPerMonitorV2 = reinterpret_cast<DpiContext>(static_cast<INT_PTR>(-4));
const DpiContext kContextPerMonitor = reinterpret_cast<DpiContext>(static_cast<INT_PTR>(-3));
constexpr int kProcessPerMonitorAware = 2;  // PROCESS_PER_MONITOR_DPI_AWARE
constexpr int kEffectiveDpi = 0;            // MDT_EFFECTIVE_DPI

using SetContextFn = BOOL(WINAPI*)(DpiContext);
using SetAwarenessFn = HRESULT(WINAPI*)(int);
using SetAwareFn = BOOL(WINAPI*)();
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetDpiForSystemFn = UINT(WINAPI*)();
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);

template <typename Fn>
Fn Lookup(HMODULE module, const char* name) {
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

HMODULE User32() { return GetModuleHandleW(L"user32.dll"); }

// shcore.dll is not a known DLL on every Windows: it is loaded by its full
// path in the system folder, never found through the program's own folder.
// It stays loaded for the process (a few DPI queries need it).
HMODULE Shcore() {
    static HMODULE module = [] {
        wchar_t folder[MAX_PATH];
        const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) return HMODULE(nullptr);
        const std::wstring path = std::wstring(folder, length) + L"\\shcore.dll";
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return HMODULE(nullptr);
        return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }();
    return module;
}

int ScreenDpi() {
    HDC screen = GetDC(nullptr);
    if (!screen) return 96;
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

}  // namespace

void EnableDpiAwareness() {
    if (auto setContext = Lookup<SetContextFn>(User32(), "SetProcessDpiAwarenessContext")) {
        if (!setContext(kContextPerMonitorV2)) setContext(kContextPerMonitor);
        return;  // refused both: the manifest already decided
    }
    if (auto setAwareness = Lookup<SetAwarenessFn>(Shcore(), "SetProcessDpiAwareness")) {
        setAwareness(kProcessPerMonitorAware);
        return;
    }
    if (auto setAware = Lookup<SetAwareFn>(User32(), "SetProcessDPIAware")) setAware();
}

int WindowDpi(HWND window) {
    if (auto forWindow = Lookup<GetDpiForWindowFn>(User32(), "GetDpiForWindow")) {
        const UINT dpi = window ? forWindow(window) : 0;
        if (dpi) return static_cast<int>(dpi);
    }
    if (auto forMonitor = Lookup<GetDpiForMonitorFn>(Shcore(), "GetDpiForMonitor")) {
        UINT x = 0, y = 0;
        HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
        if (monitor && SUCCEEDED(forMonitor(monitor, kEffectiveDpi, &x, &y)) && x) return static_cast<int>(x);
    }
    return SystemDpi();
}

int SystemDpi() {
    if (auto forSystem = Lookup<GetDpiForSystemFn>(User32(), "GetDpiForSystem")) {
        const UINT dpi = forSystem();
        if (dpi) return static_cast<int>(dpi);
    }
    return ScreenDpi();
}

}  // namespace lessdui
