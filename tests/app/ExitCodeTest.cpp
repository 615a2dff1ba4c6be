// The process exit code: 2 until something sets it, set from any thread, and
// an installer's own code is never replaced afterwards (the tray's Exit during
// the installer ends the program with the installer's code).
#include <gtest/gtest.h>
#include <windows.h>

#include "base/ExitCode.h"

namespace {

struct ExitCodeReset {
    ExitCodeReset() { ResetProcessExitCode(); }
    ~ExitCodeReset() { ResetProcessExitCode(); }
};

TEST(ExitCode, WhoReplacesWhom)
{
    using S = ExitCodeSource;
    struct Case {
        S current, incoming;
        bool replaces;
    } cases[] = {
        {S::Start, S::TrayExit, true},       {S::Start, S::Installer, true},
        {S::Start, S::ProductServiceRunning, true},
        {S::TrayExit, S::Installer, true},   // Exit chosen while the installer runs
        {S::TrayExit, S::TrayExit, true},    {S::Installer, S::Installer, true},
        {S::Installer, S::TrayExit, false},  // Exit after the installer ended
        {S::Installer, S::Start, false},     {S::Installer, S::ProductServiceRunning, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.replaces, ExitCodeReplaces(c.current, c.incoming))
            << int(c.current) << " then " << int(c.incoming);
    }
}

TEST(ExitCode, TwoUntilSetThenTheInstallersCodeStays)
{
    ExitCodeReset reset;
    EXPECT_EQ(2, ProcessExitCode());
    EXPECT_TRUE(SetProcessExitCode(ExitCodeSource::TrayExit, kExitCodeTrayExit));
    EXPECT_EQ(1, ProcessExitCode());
    EXPECT_TRUE(SetProcessExitCode(ExitCodeSource::Installer, 1603));
    EXPECT_EQ(1603, ProcessExitCode());
    EXPECT_FALSE(SetProcessExitCode(ExitCodeSource::TrayExit, kExitCodeTrayExit));
    EXPECT_EQ(1603, ProcessExitCode());
    // A Windows exit code is a 32-bit word: an exception code comes through whole.
    EXPECT_TRUE(SetProcessExitCode(ExitCodeSource::Installer, int(0xC0000005)));
    EXPECT_EQ(int(0xC0000005), ProcessExitCode());
    ResetProcessExitCode();
    EXPECT_EQ(2, ProcessExitCode());
}

DWORD WINAPI SetFromInstallerThread(void*)
{
    SetProcessExitCode(ExitCodeSource::Installer, 1603);
    return 0;
}

TEST(ExitCode, SetFromAnyThread)
{
    ExitCodeReset reset;
    HANDLE thread = CreateThread(nullptr, 0, &SetFromInstallerThread, nullptr, 0, nullptr);
    ASSERT_TRUE(thread);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(1603, ProcessExitCode());
}

}  // namespace
