/*
 * Starts the installer package through the shell and waits for it to end, telling the setup window
 * before and after. StartInstaller builds the command line, asks for the "runas" verb only when
 * elevation is wanted on Vista or later, and hands the start to an IInstallerRunner. On success
 * the installer's exit code becomes the program's exit code; on failure the system error is
 * recorded as a report item instead. The shell runner is one static instance shared by every
 * caller.
 */
#include "setup/InstallerLaunch.h"

#include <shellapi.h>

#include <cwchar>

#include "base/DebugLog.h"
#include "base/ExitCode.h"
#include "report/Report.h"
#include "setup/SetupReport.h"
#include "setup/SetupRequest.h"
#include "setup/WindowContract.h"

namespace {

class CShellInstallerRunner : public IInstallerRunner {
public:
    bool Run(const std::wstring& path, const std::wstring& parameters, const wchar_t* verb, DWORD* exitCode,
             DWORD* error) override
    {
        SHELLEXECUTEINFOW info = {};
        info.cbSize = sizeof(info);
        // Without this flag the shell returns no process handle, and there would be nothing to
        // wait on or read the exit code from; the handle is then ours to close.
        info.fMask = SEE_MASK_NOCLOSEPROCESS;
        info.lpVerb = verb;
        info.lpFile = path.c_str();
        info.lpParameters = parameters.c_str();
        info.nShow = SW_SHOW;
        if (!ShellExecuteExW(&info)) {
            *error = GetLastError();  // ERROR_CANCELLED when the elevation prompt was declined
            return false;
        }
        // The shell call can succeed without handing back a process, so a missing handle is a
        // failure and not a run with exit code 0.
        if (!info.hProcess) {
            *error = ERROR_INVALID_HANDLE;
            return false;
        }
        // Polls every 10 ms with no overall limit, so this returns only once the installer process
        // has ended.
        while (WaitForSingleObject(info.hProcess, 10) == WAIT_TIMEOUT) {
        }
        bool read = GetExitCodeProcess(info.hProcess, exitCode) != FALSE;
        if (!read) *error = GetLastError();
        CloseHandle(info.hProcess);
        return read;
    }
};

// A null or already destroyed window is skipped, so launching works the same with or without a
// visible window.
void PostToWindow(HWND window, UINT message, LPARAM lParam = 0)
{
    if (window && IsWindow(window)) PostMessageW(window, message, 0, lParam);
}

}  // namespace

IInstallerRunner& ShellInstallerRunner()
{
    static CShellInstallerRunner runner;
    return runner;
}

bool WantsElevation(const std::wstring& elevationRequest, bool vistaOrLater)
{
    return vistaOrLater && _wcsicmp(elevationRequest.c_str(), L"yes") == 0;
}

bool IsVistaOrLater()
{
    // Vista is version 6.0, so the test asks for 6.0 with no service pack as the minimum; each
    // field is compared with greater-or-equal.
    OSVERSIONINFOEXW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    version.dwMajorVersion = 6;
    version.dwMinorVersion = 0;
    version.wServicePackMajor = 0;
    version.wServicePackMinor = 0;
    DWORDLONG mask = 0;
    mask = VerSetConditionMask(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_SERVICEPACKMINOR, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&version,
                              VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR | VER_SERVICEPACKMINOR,
                              mask) != FALSE;
}

bool StartInstaller(const InstallerLaunch& launch, IInstallerRunner& runner, uint32_t* installerExitCode)
{
    ReportMark(setup_items::kInstallerStarting, 0);
    PostToWindow(launch.window, kMsgInstallerStarting);

    bool ran = false;
    DWORD error = 0;
    std::wstring commandLine;
    if (!BuildInstallerCommandLine(launch.langId, launch.helpUs, launch.passThroughArgs, launch.installFolder,
                                   &commandLine)) {
        // ERROR_FILENAME_EXCED_RANGE is 206, the value the report item documents for a command
        // line that does not fit.
        error = ERROR_FILENAME_EXCED_RANGE;
        DebugLog(L"installer not started: its command line does not fit %u characters",
                 unsigned(kInstallerCommandLineUnits - 1));
    } else {
        // A null verb runs the default action; on XP "runas" is never used, even when the manifest
        // asks for it.
        const wchar_t* verb = WantsElevation(launch.elevationRequest, IsVistaOrLater()) ? L"runas" : nullptr;
        DWORD exitCode = 0;
        ran = runner.Run(launch.packagePath, commandLine, verb, &exitCode, &error);
        if (ran) {
            *installerExitCode = exitCode;
            SetProcessExitCode(ExitCodeSource::Installer, int(exitCode));
            DebugLog(L"installer ended with %lu", exitCode);
        } else {
            // A runner that fails without giving a reason still leaves a nonzero error, so the
            // report never records 0 for a failed start.
            if (error == ERROR_SUCCESS) error = ERROR_GEN_FAILURE;
            DebugLog(L"installer %s not started, error %lu", launch.packagePath.c_str(), error);
        }
    }
    // The exit code stays as it was: a start that failed never reads as success.
    if (!ran) ReportSetInt(setup_items::kInstallerStartError, int(error), 0);
    // lParam 0 means the installer ran; kInstallerNotStarted tells the window it never started.
    PostToWindow(launch.window, kMsgInstallerEnded, ran ? 0 : kInstallerNotStarted);
    return ran;
}
