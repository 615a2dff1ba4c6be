// Whole MiniSetup processes under Wine: early exits, the single-instance rule
// and silent runs. They run MiniSetupLocal.exe, a copy whose addresses are on
// 127.0.0.1 (see process_test.py), and leave the report queue as they found it.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>

#include "base/RegKey.h"

namespace {

constexpr wchar_t kSetupKey[] = L"SOFTWARE\\Nuvex Security\\Brisko\\Setup";
// Window property the setup window carries with the value 1; it is how these tests find that
// window among all top-level windows.
constexpr wchar_t kFlag[] = L"Nuvex_MiniSetup_Hwnd_Flag";
constexpr DWORD kTimeoutMs = 60000;

std::wstring BinFolder()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// Starts a process at construction; the destructor kills one still running with code 99, so a
// failed assertion leaves no process behind.
class Process {
public:
    Process(const std::wstring& exe, const std::wstring& args)
    {
        std::wstring commandLine = L"\"" + exe + L"\" " + args;
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        started_ = CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                                  &info_) != 0;
    }
    ~Process()
    {
        if (!started_) return;
        if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info_.hProcess, 99);
        CloseHandle(info_.hProcess);
        CloseHandle(info_.hThread);
    }
    bool Started() const { return started_; }
    // The exit code, or -1 when the process is still running after the timeout.
    long Wait(DWORD timeoutMs = kTimeoutMs)
    {
        // -1 covers both a timeout and a failed wait.
        if (WaitForSingleObject(info_.hProcess, timeoutMs) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(info_.hProcess, &code);
        return long(code);
    }

private:
    PROCESS_INFORMATION info_ = {};
    bool started_ = false;
};

std::wstring MiniSetup() { return BinFolder() + L"MiniSetupLocal.exe"; }

// Report queue keys under HKEY_LOCAL_MACHINE, read in the shared view; their value names are file
// paths, which TearDown deletes.
const wchar_t* const kQueueKeys[] = {L"Software\\Nuvex_Drp_pos\\DRP\\Processing", L"Software\\Nuvex_Drp_pos\\DRP\\Temp"};

std::set<std::wstring> QueueEntries(const wchar_t* keyName)
{
    std::set<std::wstring> names;
    HKEY key = nullptr;
    // A missing key gives an empty set.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyName, 0, KEY_READ | kSharedKeyView, &key) != ERROR_SUCCESS) return names;
    for (DWORD i = 0;; ++i) {
        wchar_t name[1024];
        // The length is reset each round because RegEnumValueW overwrites it; a name of 1024
        // characters or more ends the enumeration early.
        DWORD length = _countof(name);
        if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        // The returned length excludes the terminating zero.
        names.insert(std::wstring(name, length));
    }
    RegCloseKey(key);
    return names;
}

// Every test starts with the report queue it finds and leaves it so: packages
// its runs queued (and could not upload) are removed with their files.
class WholeRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(MiniSetup().c_str()))
            << "MiniSetupLocal.exe is missing: run this test through process_test.py";
        for (size_t i = 0; i < _countof(kQueueKeys); ++i) before_[i] = QueueEntries(kQueueKeys[i]);
    }
    // Names absent from the snapshot taken in SetUp were queued by this test's runs: the file each
    // names is deleted, then the value.
    void TearDown() override
    {
        for (size_t i = 0; i < _countof(kQueueKeys); ++i) {
            HKEY key = nullptr;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kQueueKeys[i], 0, KEY_ALL_ACCESS | kSharedKeyView, &key) !=
                ERROR_SUCCESS)
                continue;
            for (const std::wstring& name : QueueEntries(kQueueKeys[i])) {
                if (before_[i].count(name)) continue;
                DeleteFileW(name.c_str());
                RegDeleteValueW(key, name.c_str());
                ++removed_;
            }
            RegCloseKey(key);
        }
        if (removed_) printf("removed %d queue entries the runs left behind\n", removed_);
    }

private:
    std::set<std::wstring> before_[2];
    int removed_ = 0;
};

HWND FindMarkedWindow()
{
    // Walks every top-level window and returns the first carrying the flag.
    for (HWND w = FindWindowExW(nullptr, nullptr, nullptr, nullptr); w; w = FindWindowExW(nullptr, w, nullptr, nullptr))
        if (GetPropW(w, kFlag) == reinterpret_cast<HANDLE>(1)) return w;
    return nullptr;
}

HWND WaitForMarkedWindow()
{
    // 300 tries 100 ms apart: about 30 seconds.
    for (int i = 0; i < 300; ++i) {
        if (HWND w = FindMarkedWindow()) return w;
        Sleep(100);
    }
    return nullptr;
}

// Plants SetupResult = 1 so a test can tell whether a run cleared it.
void WriteSetupResult()
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, kSetupKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             &key, nullptr));
    DWORD one = 1;
    RegSetValueExW(key, L"SetupResult", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), sizeof(one));
    RegCloseKey(key);
}

bool SetupResultExists()
{
    DWORD value = 0, size = sizeof(value);
    return RegGetValueW(HKEY_CURRENT_USER, kSetupKey, L"SetupResult", RRF_RT_REG_DWORD, nullptr, &value, &size) ==
           ERROR_SUCCESS;
}

TEST_F(WholeRun, FutureInstallTimeExitsBeforeAnyRegistryWork)
{
    WriteSetupResult();
    Process run(MiniSetup(), L"/S /InstallTime=99999999999");
    ASSERT_TRUE(run.Started());
    // 2 is the exit code when nothing set another; SetupResult still being there shows the run
    // exited before touching the registry.
    EXPECT_EQ(2, run.Wait());
    EXPECT_TRUE(SetupResultExists());
}

TEST_F(WholeRun, SilentStartClearsTheLastResultAndExits)
{
    WriteSetupResult();
    Process run(MiniSetup(), L"-s");
    ASSERT_TRUE(run.Started());
    // A silent run keeps retrying an unreachable manifest: close it once its window exists.
    HWND window = WaitForMarkedWindow();
    ASSERT_NE(nullptr, window);
    // Checked only once the window exists, by which time the run must have cleared the value.
    EXPECT_FALSE(SetupResultExists());
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(2, run.Wait());
}

TEST_F(WholeRun, SecondInstanceRaisesTheFirstAndExits)
{
    Process first(MiniSetup(), L"");
    ASSERT_TRUE(first.Started());
    HWND window = WaitForMarkedWindow();
    ASSERT_NE(nullptr, window);
    // Minimizing first lets IsIconic show whether a later start raised the window.
    ShowWindow(window, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(window));

    Process silentSecond(MiniSetup(), L"/S");
    EXPECT_EQ(2, silentSecond.Wait());
    EXPECT_TRUE(IsIconic(window)) << "a silent second start must not touch the window";

    // A non-silent second start exits with 2 as well, but restores the first window.
    Process second(MiniSetup(), L"/newverurl=http://127.0.0.1:1/x.xml");
    EXPECT_EQ(2, second.Wait());
    EXPECT_FALSE(IsIconic(window));

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(2, first.Wait());
}

TEST_F(WholeRun, SilentStartWhileTheServiceRunsExitsWithThree)
{
    std::wstring service = BinFolder() + L"BriskoSvc.exe";
    // Copies the sleeper under the service's file name, overwriting an earlier copy, so a process
    // of that name runs during the scope below.
    ASSERT_TRUE(CopyFileW((BinFolder() + L"test_sleeper.exe").c_str(), service.c_str(), FALSE));
    {
        Process svc(service, L"30000");
        ASSERT_TRUE(svc.Started());
        // Gives the copy time to start before MiniSetup looks for it.
        Sleep(300);
        Process silent(MiniSetup(), L"/S");
        // 3 is the exit code a silent start gets while that process runs.
        EXPECT_EQ(3, silent.Wait());
        Process update(MiniSetup(), L"/S /Update");
        HWND updating = WaitForMarkedWindow();
        ASSERT_NE(nullptr, updating) << "with /Update a silent start proceeds";
        PostMessageW(updating, WM_CLOSE, 0, 0);
        EXPECT_EQ(2, update.Wait());
        Process visible(MiniSetup(), L"/SHOWTRAY");
        HWND window = WaitForMarkedWindow();
        ASSERT_NE(nullptr, window) << "a visible start ignores the service";
        PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(2, visible.Wait());
    }
    // Deleted after the scope, when Process's destructor has ended the copy and its file is no
    // longer in use.
    DeleteFileW(service.c_str());
}

}  // namespace
