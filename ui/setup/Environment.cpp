/*
 * Implements the IEnvironment seam with direct Windows calls, keeps one static real instance, and
 * routes Env() through a pointer that SetEnvironment swaps, so tests can substitute their own
 * answers. Most methods just turn BOOL results into bool. IsProcessRunning walks a process
 * snapshot, and BrowseForFolder runs the shell folder picker with a callback that preselects the
 * starting folder.
 */
#include "ui/setup/Environment.h"

#include <shlobj.h>
#include <tlhelp32.h>
#include <wchar.h>

#include "base/ScopedHandle.h"

namespace {

int CALLBACK BrowseCallback(HWND dialog, UINT message, LPARAM, LPARAM data)
{
    // Once the picker has initialised, the BROWSEINFOW lParam (the initial folder string) is sent
    // with wParam TRUE, meaning it is a path, so that folder is selected.
    if (message == BFFM_INITIALIZED) SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

class CRealEnvironment final : public IEnvironment {
public:
    bool IsUserAdmin() override { return IsUserAnAdmin() != FALSE; }

    bool WindowsVersion(OSVERSIONINFOEXW* info) override
    {
        ZeroMemory(info, sizeof(*info));
        info->dwOSVersionInfoSize = sizeof(*info);
        // OSVERSIONINFOEXW begins with OSVERSIONINFOW's fields. Setting dwOSVersionInfoSize to the
        // extended size is what makes GetVersionExW fill the extended part too.
        return GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(info)) != FALSE;
    }

    WORD ProcessorArchitecture() override
    {
        // The native view: a 32-bit program on 64-bit Windows must see the x64 processor.
        SYSTEM_INFO info = {};
        GetNativeSystemInfo(&info);
        return info.wProcessorArchitecture;
    }

    LANGID UserDefaultLangId() override { return GetUserDefaultLangID(); }

    bool IsProcessRunning(const std::wstring& exeName) override
    {
        CScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        // If the snapshot cannot be taken, the process is reported as not running.
        if (!snapshot.Valid()) return false;
        PROCESSENTRY32W entry = {};
        entry.dwSize = sizeof(entry);
        for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
            // Compares, case-insensitively, against the bare executable name in szExeFile; the
            // first match ends the walk.
            if (_wcsicmp(entry.szExeFile, exeName.c_str()) == 0) return true;
        }
        return false;
    }

    std::wstring ProgramPath() override
    {
        wchar_t path[MAX_PATH + 1] = {};
        // The buffer holds one more character than MAX_PATH so truncation can be detected. A
        // cut-off path fills the whole buffer and returns MAX_PATH + 1, which the next check turns
        // into an empty string.
        DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
        if (length == 0 || length > MAX_PATH) return std::wstring();
        return std::wstring(path, length);
    }

    INT_PTR ShellOpen(HWND owner, const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                      const wchar_t* directory, int show) override
    {
        // The HINSTANCE result is only a status code, so it is passed through as an integer for
        // the caller to compare with 32.
        return reinterpret_cast<INT_PTR>(ShellExecuteW(owner, verb, file, parameters, directory, show));
    }

    bool ShellOpenEx(SHELLEXECUTEINFOW* info) override { return ShellExecuteExW(info) != FALSE; }

    bool NotifyIcon(DWORD message, NOTIFYICONDATAW* data) override { return Shell_NotifyIconW(message, data) != FALSE; }

    bool CursorPosition(POINT* point) override { return GetCursorPos(point) != FALSE; }

    bool TrackMenu(HMENU menu, UINT flags, int x, int y, HWND owner) override
    {
        return TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr) != FALSE;
    }

    bool BrowseForFolder(HWND owner, const std::wstring& initialFolder, std::wstring* chosen) override
    {
        BROWSEINFOW info = {};
        info.hwndOwner = owner;
        info.ulFlags = kBrowseFolderFlags;
        info.lpfn = BrowseCallback;
        // The pointer only needs to stay valid during SHBrowseForFolderW, which is when the
        // callback reads it.
        info.lParam = reinterpret_cast<LPARAM>(initialFolder.c_str());
        PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
        if (!list) return false;
        wchar_t path[MAX_PATH] = {};
        // A pick with no file-system path (a failed conversion or an empty string) counts as no
        // choice. The ID list is freed either way, and *chosen is left untouched on failure.
        bool ok = SHGetPathFromIDListW(list, path) != FALSE && path[0] != L'\0';
        CoTaskMemFree(list);
        if (ok) *chosen = path;
        return ok;
    }
};

CRealEnvironment g_realEnvironment;
IEnvironment* g_environment = &g_realEnvironment;

}  // namespace

IEnvironment& Env() { return *g_environment; }

IEnvironment* SetEnvironment(IEnvironment* environment)
{
    IEnvironment* previous = g_environment;
    // A nullptr argument restores the real environment. The previous pointer is returned so
    // CScopedEnvironment can put it back, which makes nested scopes unwind in order.
    g_environment = environment ? environment : &g_realEnvironment;
    return previous;
}
