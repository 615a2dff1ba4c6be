#include "base/DllSearch.h"

#include <delayimp.h>

#include <cstring>

namespace {

// Names of DLLs the manifest redirects to a side-by-side assembly.
constexpr const char* kSideBySideDlls[] = {"comctl32.dll"};
// DLLs that system DLLs of the program load by name on its behalf.
constexpr const char* kLoadedBySystemDlls[] = {"uxtheme.dll", "crypt32.dll"};

bool IsPlainFileName(const char* name)
{
    if (!name || !*name) return false;
    size_t length = strlen(name);
    if (length >= MAX_PATH) return false;
    if (strpbrk(name, "\\/:") != nullptr) return false;
    return strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

std::wstring SystemFolder()
{
    wchar_t folder[MAX_PATH] = {};
    UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::wstring();
    return std::wstring(folder, length);
}

HMODULE LoadFromSystemFolder(const char* dllName)
{
    std::wstring target = DelayLoadTarget(dllName, SystemFolder());
    if (target.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    // With a full path the DLL's own imports are looked for beside it, in the system folder.
    DWORD flags = target.find(L'\\') != std::wstring::npos ? LOAD_WITH_ALTERED_SEARCH_PATH : 0;
    return LoadLibraryExW(target.c_str(), nullptr, flags);
}

// Called by the CRT's delay-load helper before it loads a DLL by name (which
// on Windows XP would look in the program's folder first).
FARPROC WINAPI LoadDelayedDll(unsigned notification, PDelayLoadInfo info)
{
    if (notification != dliNotePreLoadLibrary) return nullptr;
    HMODULE module = LoadFromSystemFolder(info->szDll);
    if (!module) {
        // Returning nothing would make the helper load the name through the
        // ordinary search; fail the way the helper itself fails instead.
        info->dwLastError = GetLastError();
        ULONG_PTR argument = reinterpret_cast<ULONG_PTR>(info);
        RaiseException(VcppException(ERROR_SEVERITY_ERROR, ERROR_MOD_NOT_FOUND), 0, 1, &argument);
    }
    return reinterpret_cast<FARPROC>(module);
}

}  // namespace

// Declared with C linkage by delayimp.h; this definition replaces the CRT's empty one.
PfnDliHook __pfnDliNotifyHook2 = LoadDelayedDll;

DllSearchRestriction RestrictDllSearch(SetDefaultDllDirectoriesFn setDefaultDirectories,
                                       SetDllDirectoryFn setDllDirectory)
{
    if (setDefaultDirectories && setDefaultDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32))
        return DllSearchRestriction::SystemFolderOnly;
    if (setDllDirectory && setDllDirectory(L"")) return DllSearchRestriction::CurrentFolderRemoved;
    return DllSearchRestriction::None;
}

DllSearchRestriction RestrictDllSearch()
{
    // kernel32 is a known DLL and already loaded: this looks nowhere else.
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (!kernel) return DllSearchRestriction::None;
    return RestrictDllSearch(
        reinterpret_cast<SetDefaultDllDirectoriesFn>(GetProcAddress(kernel, "SetDefaultDllDirectories")),
        reinterpret_cast<SetDllDirectoryFn>(GetProcAddress(kernel, "SetDllDirectoryW")));
}

void PreloadDllsLoadedBySystemDlls()
{
    // Kept loaded for the whole run.
    for (const char* name : kLoadedBySystemDlls) LoadFromSystemFolder(name);
}

std::wstring DelayLoadTarget(const char* dllName, const std::wstring& systemFolder)
{
    if (!IsPlainFileName(dllName)) return std::wstring();
    std::wstring name;
    for (const char* c = dllName; *c; ++c) name += wchar_t(static_cast<unsigned char>(*c));
    for (const char* sideBySide : kSideBySideDlls) {
        if (_stricmp(dllName, sideBySide) == 0) return name;
    }
    if (systemFolder.empty()) return std::wstring();
    return systemFolder + L"\\" + name;
}
