// The download control with the real engine against the download test server,
// starting the real DemoInstaller, seen through a window that records every
// message it receives. The server serves the folder named by
// MINISETUP_FLOW_ROOT (a Unix path) at /files/; its address comes in
// MINISETUP_DOWNLOAD_SERVER. Without a server the tests fail.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/ExitCode.h"
#include "MessageRecorder.h"
#include "SetupFlowSupport.h"
#include "base/AppSettings.h"
#include "setup/DownloadControl.h"
#include "setup/DownloadFolder.h"
#include "setup/InstallHwndBlock.h"
#include "setup/SetupRequest.h"
#include "setup/WindowContract.h"

namespace {

// End-to-end test that runs the real download control against the download test server and watches
// the outcome through a window that records its messages. For each case it writes
// DemoInstaller.exe under a unique package name into the served folder, along with a manifest that
// may be broken on purpose. It then points the global settings at that manifest and pumps messages
// until the download and install chain ends. Every case must produce exactly one download-over
// message carrying the expected result. A good run must also show the full message order, one
// well-formed result block and the installer's exit code; a failed run must start nothing and
// leave exit code 2.
std::string EnvText(const char* name)
{
    // An unset variable becomes an empty string, which SetUp treats as "not configured".
    const char* value = getenv(name);
    return value ? value : "";
}

// Widens byte by byte, so only ASCII text converts correctly; the paths, names and server address
// used here are expected to be ASCII.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Maps the Unix root onto drive Z: with backslashes and a trailing separator, e.g. "/srv/flow"
// becomes "Z:\srv\flow\", so file names can be appended directly.
std::wstring ServedFolder()
{
    std::string root = EnvText("MINISETUP_FLOW_ROOT");
    for (char& c : root)
        if (c == '/') c = '\\';
    return Wide("Z:" + root + "\\");
}

// One outcome row: at most one of the three flags breaks a step, and expected is the lParam the
// single download-over message must carry.
struct FlowCase {
    const char* what;
    bool garbageManifest;
    bool wrongListMd5;
    bool wrongPackageMd5;
    LPARAM expected;
};

class FlowEndToEndTest : public ::testing::TestWithParam<FlowCase> {
protected:
    // An ASSERT failing here stops the test before its body runs, so a missing server, root or
    // installer fails every case up front.
    void SetUp() override
    {
        server = EnvText("MINISETUP_DOWNLOAD_SERVER");
        ASSERT_FALSE(server.empty()) << "this test needs the download test server";
        ASSERT_FALSE(EnvText("MINISETUP_FLOW_ROOT").empty()) << "this test needs the served folder";
        served = ServedFolder();
        // The result is ignored, so a folder that already exists is fine.
        CreateDirectoryW(served.c_str(), nullptr);
        installer = ReadFileBytes(BesideThisTest(L"DemoInstaller.exe"));
        ASSERT_FALSE(installer.empty()) << "DemoInstaller.exe is built next to this test";
    }

    std::wstring Url(const std::string& name) { return Wide("http://" + server + "/files/" + name); }

    std::string server;
    std::wstring served;
    std::string installer;
    // Used both as the control's work folder and as the root of the install target.
    CScratchFolder work{L"flow_e2e"};
};

TEST_P(FlowEndToEndTest, MessagesFollowTheOutcome)
{
    const FlowCase& c = GetParam();
    // Process id plus tick count keeps file names unique, so repeated or parallel runs do not
    // overwrite each other's files in the shared served folder.
    const std::string tag = std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount());
    const std::string packageName = "pkg_" + tag + ".exe";
    const std::string manifestName = "manifest_" + tag + ".xml";
    ASSERT_TRUE(WriteBytes(served + Wide(packageName), installer));

    ManifestFields fields;
    fields.version = "3.7.0.1";
    fields.size = std::to_string(installer.size());
    // A fixed digest the real installer bytes are not expected to have, so the package check must
    // reject the download.
    fields.md5 = c.wrongPackageMd5 ? "0123456789abcdef0123456789abcdef" : Md5Hex(installer);
    fields.url = "http://" + server + "/files/" + packageName;
    fields.wrongListMd5 = c.wrongListMd5;
    // Truncated XML that cannot be parsed; it replaces the whole manifest.
    std::string manifest = c.garbageManifest ? "<update_info md5='1'><item " : MakeManifest(fields);
    ASSERT_TRUE(WriteBytes(served + Wide(manifestName), manifest));

    AppSettings& settings = GetAppSettings();
    settings.versionInfoUrl = Url(manifestName);
    // Extra arguments that end up on the installer's command line.
    settings.passThroughArgs = L"\"/demo-fast\" ";
    // Clears any earlier value, so the exit code checked below comes from this run only.
    ResetProcessExitCode();

    CMessageRecorder window;
    CInstallHwndBlock block;
    ASSERT_TRUE(block.Create(window.Handle()));
    {
        CDownloadControl control;
        control.SetClientInfo(L"web|gl|official|direct", L"4.0.0.1");
        control.SetWorkFolder(work.Path());
        ASSERT_TRUE(control.BeginDownloads(window.Handle(), 0x0409, work.Path() + L"Brisko"));
        ASSERT_TRUE(window.PumpUntil(ChainEnded, 180000)) << c.what << ": the chain did not end";
        // Keeps pumping briefly after the chain ends, so a late duplicate message would still be
        // counted.
        window.PumpFor(200);
        EXPECT_EQ(c.expected, window.FirstLParam(kMsgDownloadOver)) << c.what;
        EXPECT_EQ(1, window.Count(kMsgDownloadOver)) << c.what;
        if (c.expected == kResultPackageReady) {
            EXPECT_EQ(work.Path() + L"Brisko\\3.7.0.0", control.PackageInstallFolder());
        }
    }

    if (c.expected != kResultPackageReady) {
        EXPECT_EQ(0, window.Count(kMsgInstallerStarting)) << c.what;
        EXPECT_EQ(0, window.Count(WM_COPYDATA)) << c.what;
        // Every failure case leaves exit code 2, whichever step failed.
        EXPECT_EQ(2, ProcessExitCode()) << c.what;
        if (c.wrongPackageMd5) {
            EXPECT_FALSE(FileExists(work.Path() + kDownloadFolderName + L"\\BriskoSetup.exe"))
                << "a rejected package is deleted";
        }
        // A manifest failure must stop the chain before any package download starts.
        if (c.garbageManifest || c.wrongListMd5) {
            EXPECT_EQ(0, window.Count(kMsgDownloadStarted)) << c.what;
        }
        return;
    }
    // The whole conversation of a good run, in order.
    EXPECT_EQ(1, window.Count(kMsgDownloadStarted));
    EXPECT_GE(window.Count(kMsgDownloadProgress), 1);
    EXPECT_EQ(1, window.Count(kMsgInstallerStarting));
    EXPECT_GE(window.Count(kMsgInstallProgress), 1) << "the installer reports its progress";
    ASSERT_EQ(1, window.Count(WM_COPYDATA));
    EXPECT_EQ(1, window.Count(kMsgInstallerEnded));
    // Progress messages are dropped from the order check because their number varies between runs.
    std::vector<UINT> order;
    for (UINT m : window.Sequence())
        if (m != kMsgDownloadProgress && m != kMsgInstallProgress) order.push_back(m);
    EXPECT_EQ(std::vector<UINT>({kMsgDownloadStarted, kMsgDownloadOver, kMsgInstallerStarting, UINT(WM_COPYDATA),
                                 kMsgInstallerEnded}),
              order);
    for (const auto& m : window.Messages()) {
        if (m.message == WM_COPYDATA) {
            EXPECT_EQ(1, m.lParam) << "a well-formed 2,068-byte block";
            EXPECT_EQ(L"0", m.resultCode);
        }
        if (m.message == kMsgInstallProgress) {
            // Install progress in wParam is a percentage, so it never goes above 100.
            EXPECT_LE(m.wParam, WPARAM(100));
        }
    }
    EXPECT_EQ(0, ProcessExitCode()) << "the installer's exit code";
}

// Cases are named case0 to case3 by their index in the list below.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, FlowEndToEndTest,
    ::testing::Values(FlowCase{"success", false, false, false, kResultPackageReady},
                      FlowCase{"unreadable manifest", true, false, false, kResultManifestUnreadable},
                      FlowCase{"manifest digest", false, true, false, kResultManifestCorrupt},
                      FlowCase{"package digest", false, false, true, kResultPackageRejected}),
    [](const ::testing::TestParamInfo<FlowCase>& info) { return "case" + std::to_string(info.index); });

}  // namespace
