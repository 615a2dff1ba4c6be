// The download control against a fake engine and a recording installer runner:
// result codes, messages, engine settings, the version subfolder, retries,
// refused starts, callbacks out of order or after the window is gone.
#include <gtest/gtest.h>

#include <memory>

#include "base/ExitCode.h"
#include "FakeEngine.h"
#include "MessageRecorder.h"
#include "SetupFlowSupport.h"
#include "base/AppSettings.h"
#include "setup/DownloadControl.h"
#include "setup/DownloadFolder.h"
#include "setup/InstallerLaunch.h"
#include "setup/SetupRequest.h"
#include "setup/WindowContract.h"

namespace {

// The hardware id shows up in braces, escaped as %7B...%7D, in every download's query suffix.
constexpr wchar_t kHardwareId[] = L"0123456789abcdef0123456789abcdef";
constexpr wchar_t kInstallFolder[] = L"C:\\Program Files\\Nuvex Security\\Brisko";
constexpr WORD kLangId = 0x0409;
// The fake engine serves these bytes as the package. SetUp takes the manifest md5 from them, so
// the digest matches unless a test changes the content or the md5.
const std::string kPackageBytes = "MZ pretend installer bytes, long enough to be a file";

class DownloadControlTest : public ::testing::Test {
protected:
    // The app settings and the process exit code are global state kept across tests, so each test
    // resets them. The manifest script posts no progress steps by default.
    void SetUp() override
    {
        AppSettings& settings = GetAppSettings();
        settings.versionInfoUrl = L"http://127.0.0.1:9/newver.xml";
        settings.passThroughArgs.clear();
        ResetProcessExitCode();
        manifest.md5 = Md5Hex(kPackageBytes);
        factory.scripts[kXMLCookie].progressSteps = 0;
    }

    // Builds the control (after the scripts are set) and runs one chain.
    void Run(const std::wstring& installFolder = kInstallFolder, DWORD timeout = 20000)
    {
        // A script a test left empty gets the default manifest or package, while content a test
        // set itself is kept.
        if (factory.scripts[kXMLCookie].content.empty()) factory.scripts[kXMLCookie].content = MakeManifest(manifest);
        if (factory.scripts[kInstallPackageCookie].content.empty())
            factory.scripts[kInstallPackageCookie].content = kPackageBytes;
        // The control is built once and kept across Run calls until a test resets it; the next Run
        // then builds a fresh one.
        if (!control) MakeControl();
        window.Clear();  // each chain is judged by its own messages
        // The start must be accepted. Messages are then pumped until ChainEnded sees the end, and
        // 100 ms more lets late messages arrive.
        ASSERT_TRUE(control->BeginDownloads(window.Handle(), kLangId, installFolder));
        ASSERT_TRUE(window.PumpUntil(ChainEnded, timeout)) << "the chain did not end";
        window.PumpFor(100);
    }

    // The seams put the test's engine factory, installer runner and version subfolder in place of
    // the real ones. An empty ownImagePath is passed unless a test gives one.
    void MakeControl(const std::wstring& ownImage = std::wstring())
    {
        DownloadControlSeams seams;
        seams.engines = &factory;
        seams.runner = &runner;
        seams.subfolder = &subfolder;
        seams.hardwareId = kHardwareId;
        seams.ownImagePath = ownImage;
        control = std::make_unique<CDownloadControl>(seams);
        control->SetClientInfo(L"web|gl|official|direct", L"1.0.0.7");
        control->SetWorkFolder(work.Path());
    }

    // Destroys the control so that every engine has handed in its record.
    std::vector<FakeDownloadRecord> Finish()
    {
        control.reset();
        return factory.Records();
    }

    // Where the chain downloads to: the admin-only subfolder of the work folder.
    std::wstring Downloads() const { return work.Path() + kDownloadFolderName + L"\\"; }

    // lParam of the one "installer ended" message.
    LPARAM EndedParameter() const
    {
        // Returns the first match, or -1 when none was posted.
        for (const auto& m : window.Messages())
            if (m.message == kMsgInstallerEnded) return m.lParam;
        return -1;
    }

    static const FakeDownloadRecord* RecordOf(const std::vector<FakeDownloadRecord>& records, int cookie)
    {
        for (const auto& r : records)
            if (r.cookie == cookie) return &r;
        return nullptr;
    }

    // Members are destroyed in reverse order, so control, declared last, goes first, before the
    // factory, runner and subfolder it points at.
    CScratchFolder work{L"setupflow"};
    CFakeEngineFactory factory;
    CRecordingRunner runner;
    CVersionSubfolder subfolder;
    CMessageRecorder window;
    ManifestFields manifest;
    std::unique_ptr<CDownloadControl> control;
};

TEST_F(DownloadControlTest, SuccessfulChainPostsEachStepAndStartsTheInstaller)
{
    // 5 MiB/s plus 1000 bytes is 5243880 bytes/s. Reported in KiB/s with the remainder dropped,
    // that is 5243880 / 1024 = 5120.
    factory.scripts[kInstallPackageCookie].averageSpeed = 5 * 1024 * 1024 + 1000;
    runner.exitCode = 42;
    Run();

    // Progress appears once here while three progress messages are counted below, so Sequence
    // lists consecutive repeats once.
    EXPECT_EQ(std::vector<UINT>({kMsgDownloadStarted, kMsgDownloadProgress, kMsgDownloadOver, kMsgInstallerStarting,
                                 kMsgInstallerEnded}),
              window.Sequence());
    EXPECT_EQ(1, window.Count(kMsgDownloadStarted));
    EXPECT_EQ(3, window.Count(kMsgDownloadProgress));
    for (const auto& m : window.Messages()) {
        if (m.message == kMsgDownloadProgress) {
            // The lParam of every progress message lies in the range 0 to 10000.
            EXPECT_GE(m.lParam, 0);
            EXPECT_LE(m.lParam, 10000);
        }
        if (m.message == kMsgDownloadOver) {
            EXPECT_EQ(kResultPackageReady, m.lParam);
            EXPECT_EQ(WPARAM(5120), m.wParam);  // KiB/s
        }
        if (m.message == kMsgInstallerEnded) EXPECT_EQ(0, m.lParam) << "the installer ran";
    }

    ASSERT_EQ(1u, runner.calls.size());
    EXPECT_EQ(Downloads(), control->DownloadFolder());
    const std::wstring packagePath = Downloads() + L"BriskoSetup.exe";
    EXPECT_EQ(packagePath, runner.calls[0].path);
    // The language 0x0409 is passed as decimal 1033. /D= is the install folder plus the manifest's
    // version subfolder, and pass-through arguments would sit between /bHelpUs and /D=.
    EXPECT_EQ(L"/S /POLICY /SetUpdateFileMapping=MiniInstallHwnd /LANG=1033 /bHelpUs=0 "
              L"/D=C:\\Program Files\\Nuvex Security\\Brisko\\3.6.9.9",
              runner.calls[0].parameters);
    EXPECT_EQ(L"", runner.calls[0].verb) << "require_admin \"no\" asks for no elevation";
    EXPECT_EQ(kPackageBytes, runner.contentSeen);
    // couldReplace records whether the runner was able to replace the file when it started it; the
    // package must still be held closed to writers then.
    EXPECT_FALSE(runner.couldReplace) << "the checked package must stay closed to writers until it is started";
    // The runner's exit code 42 becomes both the process exit code and InstallerExitCode.
    EXPECT_EQ(42, ProcessExitCode());
    EXPECT_EQ(42u, control->InstallerExitCode());
    EXPECT_EQ(L"MiniSetup", factory.initProduct);

    auto records = Finish();
    const FakeDownloadRecord* xml = RecordOf(records, kXMLCookie);
    const FakeDownloadRecord* package = RecordOf(records, kInstallPackageCookie);
    ASSERT_TRUE(xml && package);
    EXPECT_EQ(L"http://127.0.0.1:9/newver.xml", xml->url);
    EXPECT_EQ(Downloads() + L"config.xml", xml->path);
    EXPECT_EQ(40, xml->maxRetry);
    EXPECT_EQ(1, xml->channels);
    EXPECT_EQ(0, xml->reuse);
    // The suffix is "?userid=%7B" plus the 32-character id plus "%7D&rand=": 8 + 3 + 32 + 3 + 6 =
    // 52 characters. Eight rand characters make 60 in all.
    EXPECT_EQ(0u, xml->suffix.find(L"?userid=%7B0123456789abcdef0123456789abcdef%7D&rand=")) << xml->suffix;
    EXPECT_EQ(L"?userid=%7B0123456789abcdef0123456789abcdef%7D&rand=", xml->suffix.substr(0, 52));
    EXPECT_EQ(60u, xml->suffix.size()) << "eight characters of rand";
    EXPECT_NE(std::wstring::npos, xml->headerJson.find(L"\"Pragma: no-cache\""));

    EXPECT_EQ(L"http://127.0.0.1:9/pkg/BriskoSetup.exe", package->url);
    EXPECT_EQ(packagePath, package->path);
    EXPECT_EQ(xml->suffix, package->suffix) << "one query for both downloads";
    EXPECT_EQ(xml->headerJson, package->headerJson);
    EXPECT_EQ(40, package->maxRetry);
    // The manifest is fetched on one channel with reuse 0. The package takes its channel count
    // from the manifest's thread field and uses reuse 1.
    EXPECT_EQ(3, package->channels) << "the manifest's thread count";
    EXPECT_EQ(1048576, package->blockSize);
    EXPECT_EQ(1, package->reuse);
    EXPECT_FALSE(package->deleted);
    // No engine is still alive once the control is gone.
    EXPECT_EQ(0, factory.Live());
}

// The engine result to report, whether the engine refuses the start, whether engine creation
// fails, raw content or an edit of the default fields, and the expected code.
struct ManifestFailureCase {
    const char* what;
    int engineResult;
    bool refuse;
    bool noEngine;
    const char* content;  // null: a good manifest (changed by `edit`)
    void (*edit)(ManifestFields&);
    LPARAM expected;
};

// Each edit spoils one field of an otherwise valid manifest: the list digest, a name with
// parent-folder steps, a reserved device name, or a file address instead of http.
void WrongListMd5(ManifestFields& f) { f.wrongListMd5 = true; }
void NameWithFolder(ManifestFields& f) { f.name = "..\\..\\Windows\\evil"; }
void DeviceName(ManifestFields& f) { f.name = "CON"; }
void FileAddress(ManifestFields& f) { f.url = "file:///C:/Windows/notepad.exe"; }

class ManifestFailureTest : public DownloadControlTest, public ::testing::WithParamInterface<ManifestFailureCase> {};

TEST_P(ManifestFailureTest, EndsTheChainWithOneCodeAndNoPackage)
{
    const ManifestFailureCase& c = GetParam();
    FakeDownloadScript& xml = factory.scripts[kXMLCookie];
    xml.result = c.engineResult;
    xml.refuse = c.refuse;
    factory.createFails = c.noEngine;
    if (c.content) xml.content = c.content;
    if (c.edit) c.edit(manifest);
    Run();

    // A manifest failure posts exactly one download-over with no speed, starts no package engine
    // and leaves exit code 2.
    ASSERT_EQ(1, window.Count(kMsgDownloadOver)) << c.what;
    EXPECT_EQ(c.expected, window.FirstLParam(kMsgDownloadOver)) << c.what;
    for (const auto& m : window.Messages()) {
        if (m.message == kMsgDownloadOver) {
            EXPECT_EQ(WPARAM(0), m.wParam) << "no speed for a manifest result";
        }
    }
    EXPECT_EQ(0, window.Count(kMsgDownloadStarted));
    EXPECT_EQ(0, window.Count(kMsgDownloadProgress));
    EXPECT_TRUE(runner.calls.empty());
    EXPECT_EQ(2, ProcessExitCode());
    auto records = Finish();
    EXPECT_EQ(nullptr, RecordOf(records, kInstallPackageCookie)) << c.what;
}

// The "no update_info" row reports engine result 30001, which the package table treats as success,
// so its refusal rests on the content alone.
INSTANTIATE_TEST_SUITE_P(
    Table, ManifestFailureTest,
    ::testing::Values(
        ManifestFailureCase{"no network", gnet::kDownRetNoNetwork, false, false, nullptr, nullptr, kResultNoNetwork},
        ManifestFailureCase{"retries exceeded", gnet::kDownRetRetryExceeded, false, false, nullptr, nullptr,
                            kResultDownloadFailed},
        ManifestFailureCase{"refused download", gnet::kDownRetSuccess, true, false, nullptr, nullptr,
                            kResultDownloadFailed},
        ManifestFailureCase{"no engine", gnet::kDownRetSuccess, false, true, nullptr, nullptr, kResultDownloadFailed},
        ManifestFailureCase{"not XML", gnet::kDownRetSuccess, false, false, "<update_info <<", nullptr,
                            kResultManifestUnreadable},
        ManifestFailureCase{"no update_info", 30001, false, false, "<other md5=\"x\"><item name=\"a\"/></other>",
                            nullptr, kResultManifestUnreadable},
        ManifestFailureCase{"wrong digest", gnet::kDownRetSuccess, false, false, nullptr, WrongListMd5,
                            kResultManifestCorrupt},
        ManifestFailureCase{"name with folders", gnet::kDownRetSuccess, false, false, nullptr, NameWithFolder,
                            kResultManifestUnreadable},
        ManifestFailureCase{"device name", gnet::kDownRetSuccess, false, false, nullptr, DeviceName,
                            kResultManifestUnreadable},
        ManifestFailureCase{"not an http address", gnet::kDownRetSuccess, false, false, nullptr, FileAddress,
                            kResultManifestUnreadable}),
    [](const ::testing::TestParamInfo<ManifestFailureCase>& info) { return "case" + std::to_string(info.index); });

// The package engine's script, plus whether the installer is launched and whether the downloaded
// file ends up deleted.
struct PackageCase {
    const char* what;
    int engineResult;
    bool refuse;
    bool wrongContent;
    LPARAM expected;
    bool launched;
    bool deleted;
};

class PackageOutcomeTest : public DownloadControlTest, public ::testing::WithParamInterface<PackageCase> {};

TEST_P(PackageOutcomeTest, CodeLaunchAndFileFollowTheResult)
{
    const PackageCase& c = GetParam();
    FakeDownloadScript& package = factory.scripts[kInstallPackageCookie];
    package.result = c.engineResult;
    package.refuse = c.refuse;
    // Content other than the bytes the md5 came from makes the digest differ; with no signature
    // the package is rejected and deleted.
    if (c.wrongContent) package.content = "a different file that an attacker put there";
    Run();

    ASSERT_EQ(1, window.Count(kMsgDownloadOver)) << c.what;
    EXPECT_EQ(c.expected, window.FirstLParam(kMsgDownloadOver)) << c.what;
    EXPECT_EQ(c.launched ? 1u : 0u, runner.calls.size()) << c.what;
    EXPECT_EQ(c.launched ? 1 : 0, window.Count(kMsgInstallerStarting)) << c.what;
    EXPECT_EQ(c.launched ? 1 : 0, window.Count(kMsgInstallerEnded)) << c.what;
    // Without a launch the process exit code is 2.
    EXPECT_EQ(c.launched ? 0 : 2, ProcessExitCode()) << c.what;
    auto records = Finish();
    const FakeDownloadRecord* record = RecordOf(records, kInstallPackageCookie);
    ASSERT_TRUE(record) << c.what;
    EXPECT_EQ(c.deleted, record->deleted) << c.what;
    if (c.deleted) {
        EXPECT_FALSE(FileExists(Downloads() + L"BriskoSetup.exe")) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PackageOutcomeTest,
    ::testing::Values(PackageCase{"digest matches", gnet::kDownRetSuccess, false, false, kResultPackageReady, true, false},
                      PackageCase{"30001 counts as success", 30001, false, false, kResultPackageReady, true, false},
                      PackageCase{"digest differs, no signature", gnet::kDownRetSuccess, false, true,
                                  kResultPackageRejected, false, true},
                      PackageCase{"no network", gnet::kDownRetNoNetwork, false, false, kResultNoNetwork, false, false},
                      PackageCase{"write failure", gnet::kDownRetWriteFail, false, false, kResultDownloadFailed, false,
                                  false},
                      PackageCase{"refused download", gnet::kDownRetSuccess, true, false, kResultDownloadFailed, false,
                                  false}),
    [](const ::testing::TestParamInfo<PackageCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(DownloadControlTest, UpperCaseManifestDigestMatches)
{
    // The manifest digest is compared regardless of letter case.
    for (char& c : manifest.md5) c = char(toupper(c));
    Run();
    EXPECT_EQ(kResultPackageReady, window.FirstLParam(kMsgDownloadOver));
}

TEST_F(DownloadControlTest, RetryAfterPackageFailureKeepsOneVersionSubfolder)
{
    manifest.version = "3.7.0.1";
    factory.scripts[kInstallPackageCookie].result = gnet::kDownRetRetryExceeded;
    Run();
    ASSERT_EQ(kResultDownloadFailed, window.FirstLParam(kMsgDownloadOver));

    // The window retries with its own folder; a second manifest names another version.
    factory.scripts[kInstallPackageCookie].result = gnet::kDownRetSuccess;
    manifest.version = "10.2.3.4";
    factory.scripts[kXMLCookie].content = MakeManifest(manifest);
    Run();
    ASSERT_EQ(1u, runner.calls.size());
    const std::wstring& parameters = runner.calls[0].parameters;
    // The retry keeps the subfolder chosen in the first chain and ignores the second manifest's
    // 10.2.3.4.
    EXPECT_EQ(L"/D=C:\\Program Files\\Nuvex Security\\Brisko\\3.7.0.0",
              parameters.substr(parameters.rfind(L"/D=")));
}

TEST_F(DownloadControlTest, VersionThatIsNotFourNumbersGivesNoSubfolder)
{
    // A version that is not four dotted numbers leaves /D= as the install folder itself.
    manifest.version = "3.6.beta";
    Run();
    ASSERT_EQ(1u, runner.calls.size());
    const std::wstring& parameters = runner.calls[0].parameters;
    EXPECT_EQ(L"/D=C:\\Program Files\\Nuvex Security\\Brisko", parameters.substr(parameters.rfind(L"/D=")));
}

TEST_F(DownloadControlTest, OldManifestAndCheckCopyAreGoneBeforeTheDownload)
{
    // The first chain is refused only so that the downloads folder exists. The stale manifest and
    // check copy placed in it must be gone after the next chain.
    factory.scripts[kXMLCookie].refuse = true;
    Run();
    ASSERT_TRUE(WriteBytes(Downloads() + L"config.xml", MakeManifest(manifest)));
    ASSERT_TRUE(WriteBytes(Downloads() + L"config.xml_", "stale copy"));
    Run();
    EXPECT_FALSE(FileExists(Downloads() + L"config.xml"));
    EXPECT_FALSE(FileExists(Downloads() + L"config.xml_"));
}

// Expects a path ending in a backslash. A folder that cannot be listed, a missing one included,
// counts as empty; "." and ".." are ignored.
bool FolderIsEmpty(const std::wstring& folder)
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return true;
    bool empty = true;
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") empty = false;
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return empty;
}

// A downloads folder found in place that fails its check is never written
// through: the manifest, the resume records and the package go to a fresh
// folder beside it, which is where the installer is started from.
TEST_F(DownloadControlTest, SpoiledDownloadsFolderIsNeverWrittenThrough)
{
    struct Case {
        const char* what;
        std::wstring workFolder;
        std::wstring spoiledContents;  // where writes through the spoiled folder would land
    };
    CScratchFolder openWork(L"everyone");
    const std::wstring open = openWork.Path() + kDownloadFolderName;
    // The protected DACL grants everyone (WD) full access, so this folder fails the check.
    ASSERT_TRUE(MakeFolderWithDacl(open, L"D:P(A;OICI;FA;;;WD)"));
    const std::wstring linkedWork = BesideThisTest(L"setupflow_linked_work\\");
    // The build supplies this work folder with its downloads folder as a reparse point to another
    // folder.
    ASSERT_TRUE(GetFileAttributesW((linkedWork + kDownloadFolderName).c_str()) & FILE_ATTRIBUTE_REPARSE_POINT)
        << "the build's folder link is missing";
    const Case cases[] = {
        {"everyone may write", openWork.Path(), open + L"\\"},
        {"a link to another folder", linkedWork, BesideThisTest(L"setupflow_link_target\\")},
    };
    for (const Case& c : cases) {
        MakeControl();
        control->SetWorkFolder(c.workFolder);
        runner.calls.clear();
        Run();
        EXPECT_EQ(kResultPackageReady, window.FirstLParam(kMsgDownloadOver)) << c.what;
        const std::wstring used = control->DownloadFolder();
        // The fresh folder sits in the same work folder and is named after the downloads folder
        // plus a dot and a suffix.
        EXPECT_EQ(0u, used.find(c.workFolder + kDownloadFolderName + L".")) << c.what;
        ASSERT_EQ(1u, runner.calls.size()) << c.what;
        EXPECT_EQ(used + L"BriskoSetup.exe", runner.calls[0].path) << c.what;
        EXPECT_TRUE(FolderIsEmpty(c.spoiledContents)) << c.what << ": written through the spoiled folder";
        control.reset();
        // Only a folder with the expected name is removed, so a wrong path is never deleted.
        if (used.find(c.workFolder + kDownloadFolderName + L".") == 0) RemoveTree(used);
    }
}

TEST_F(DownloadControlTest, SecondStartWhileTheWorkerRunsIsRefused)
{
    // gate holds the factory before it creates an engine, and entered shows the worker has reached
    // that point. Both are manual-reset, so they stay set.
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    factory.gateBeforeCreate = gate;
    factory.createEntered = entered;
    factory.scripts[kXMLCookie].content = MakeManifest(manifest);
    factory.scripts[kInstallPackageCookie].content = kPackageBytes;
    MakeControl();
    ASSERT_TRUE(control->BeginDownloads(window.Handle(), kLangId, kInstallFolder));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(entered, 10000));
    EXPECT_TRUE(control->WorkerRunning());
    // While the worker is held, a second start with another folder is refused and the first
    // start's folder is kept.
    EXPECT_FALSE(control->BeginDownloads(window.Handle(), kLangId, L"D:\\elsewhere"));
    SetEvent(gate);
    ASSERT_TRUE(window.PumpUntil(ChainEnded, 20000));
    window.PumpFor(100);

    ASSERT_EQ(1u, runner.calls.size());
    EXPECT_NE(std::wstring::npos, runner.calls[0].parameters.find(L"/D=C:\\Program Files\\")) << "first start's folder";
    EXPECT_EQ(1, window.Count(kMsgDownloadOver));
    Finish();
    // Created counts engines over the whole test, so two means the refused start created none.
    EXPECT_EQ(2, factory.Created()) << "one manifest and one package engine";
    CloseHandle(gate);
    CloseHandle(entered);
}

TEST_F(DownloadControlTest, PackageEndAfterTheWindowIsGoneDoesNothingMore)
{
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // gateBeforeOver holds the package's end until the window has been destroyed.
    factory.scripts[kInstallPackageCookie].gateBeforeOver = gate;
    factory.scripts[kXMLCookie].content = MakeManifest(manifest);
    factory.scripts[kInstallPackageCookie].content = kPackageBytes;
    MakeControl();
    ASSERT_TRUE(control->BeginDownloads(window.Handle(), kLangId, kInstallFolder));
    // Waiting for a first message ensures the chain is under way before the window goes.
    ASSERT_TRUE(window.PumpUntil([](const std::vector<RecordedMessage>& m) { return !m.empty(); }, 20000));
    window.Destroy();
    SetEvent(gate);
    // Nothing is started after the window is gone, and the exit code stays 2.
    Finish();  // joins the engine that delivered the end
    EXPECT_TRUE(runner.calls.empty());
    EXPECT_EQ(2, ProcessExitCode());
    for (const auto& m : window.Messages()) EXPECT_NE(kMsgDownloadOver, m.message);
    CloseHandle(gate);
}

// The folder is checked again when the package is: one that others may write
// by then is not trusted with what lies in it.
TEST_F(DownloadControlTest, PackageInAFolderSpoiledAfterTheDownloadIsNotStarted)
{
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    factory.scripts[kInstallPackageCookie].gateBeforeOver = gate;
    factory.scripts[kXMLCookie].content = MakeManifest(manifest);
    factory.scripts[kInstallPackageCookie].content = kPackageBytes;
    MakeControl();
    ASSERT_TRUE(control->BeginDownloads(window.Handle(), kLangId, kInstallFolder));
    ASSERT_TRUE(window.PumpUntil([](const std::vector<RecordedMessage>& m) { return !m.empty(); }, 20000));
    ASSERT_EQ(Downloads(), control->DownloadFolder());
    ASSERT_TRUE(MakeFolderWithDacl(Downloads(), L"D:P(A;OICI;FA;;;WD)")) << "the folder exists, its DACL changes";
    SetEvent(gate);
    ASSERT_TRUE(window.PumpUntil(ChainEnded, 20000));
    window.PumpFor(100);
    EXPECT_EQ(kResultPackageRejected, window.FirstLParam(kMsgDownloadOver));
    EXPECT_TRUE(runner.calls.empty());
    EXPECT_EQ(0, window.Count(kMsgInstallerStarting));
    EXPECT_NE(Downloads(), control->DownloadFolder()) << "a fresh folder for what comes next";
    const std::wstring fresh = control->DownloadFolder();
    Finish();
    // As before, only a folder with the expected name is removed.
    if (fresh.find(Downloads().substr(0, Downloads().size() - 1) + L".") == 0) RemoveTree(fresh);
    CloseHandle(gate);
}

TEST_F(DownloadControlTest, CallbacksOutOfOrderEndTheChainOnce)
{
    FakeDownloadScript& package = factory.scripts[kInstallPackageCookie];
    package.overBeforeStart = true;  // end first, then start, progress and an unknown cookie
    FakeDownloadScript& xml = factory.scripts[kXMLCookie];
    // With startFirst false, the manifest's end may come before its start. Its four progress steps
    // must still post nothing.
    xml.startFirst = false;
    xml.progressSteps = 4;  // progress of the manifest posts nothing
    Run();
    // The extra pumping gives late callbacks time to arrive, so a second end would be counted.
    window.PumpFor(300);
    EXPECT_EQ(1, window.Count(kMsgDownloadOver));
    EXPECT_EQ(kResultPackageReady, window.FirstLParam(kMsgDownloadOver));
    EXPECT_EQ(1u, runner.calls.size());
    // At most one progress message is tolerated from the out-of-order package callbacks.
    EXPECT_LE(window.Count(kMsgDownloadProgress), 1);
}

TEST_F(DownloadControlTest, RepeatedEndsAreHandledOnce)
{
    factory.scripts[kXMLCookie].overTwice = true;
    factory.scripts[kInstallPackageCookie].overTwice = true;
    Run();
    window.PumpFor(300);
    EXPECT_EQ(1, window.Count(kMsgDownloadOver));
    EXPECT_EQ(1u, runner.calls.size());
    Finish();
    // Two engines in all: a repeated manifest end does not start a second package download.
    EXPECT_EQ(2, factory.Created()) << "one package download, not two";
}

TEST_F(DownloadControlTest, FailedStartKeepsTheExitCodeAndStillEnds)
{
    // The runner records the call but reports that the start failed.
    runner.starts = false;
    Run();
    EXPECT_EQ(1u, runner.calls.size());
    EXPECT_EQ(1, window.Count(kMsgInstallerEnded));
    EXPECT_EQ(kInstallerNotStarted, EndedParameter()) << "the window is told the installer did not start";
    EXPECT_EQ(2, ProcessExitCode()) << "a cancelled or failed start never reads as success";
}

TEST_F(DownloadControlTest, CommandLineTooLongIsNotStarted)
{
    // The folder grows past 500 characters, so the runner is never called, yet both
    // installer-starting and installer-ended are posted.
    std::wstring folder = L"C:\\";
    while (folder.size() < 500) folder += L"very long folder name\\";
    Run(folder);
    EXPECT_TRUE(runner.calls.empty());
    EXPECT_EQ(1, window.Count(kMsgInstallerStarting));
    EXPECT_EQ(1, window.Count(kMsgInstallerEnded));
    EXPECT_EQ(kInstallerNotStarted, EndedParameter());
    EXPECT_EQ(2, ProcessExitCode());
}

TEST_F(DownloadControlTest, RequireAdminInCapitalsAsksForElevation)
{
    manifest.requireAdmin = "YES";
    // Pass-through arguments are inserted as given, quotes kept, after /bHelpUs and before /D=.
    GetAppSettings().passThroughArgs = L"\"/extra one\" /POP ";
    control.reset();
    Run();
    ASSERT_EQ(1u, runner.calls.size());
    // "YES" matches regardless of case, and runas is requested only on Vista or later.
    EXPECT_EQ(IsVistaOrLater() ? L"runas" : L"", runner.calls[0].verb);
    EXPECT_NE(std::wstring::npos, runner.calls[0].parameters.find(L"/bHelpUs=0 \"/extra one\" /POP /D="));
}

TEST_F(DownloadControlTest, ManifestThreadCountIsCappedAtSixteen)
{
    const struct {
        const char* thread;
        int channels;
    } cases[] = {{"10000", 16}, {"2147483647", 16}, {"17", 16}, {"16", 16}, {"5", 5}, {"1", 1},
                 // 0 is passed on and refused like the engine refuses it: no count is set.
                 {"0", -1}};
    for (const auto& c : cases) {
        manifest.thread = c.thread;
        factory.scripts[kXMLCookie].content = MakeManifest(manifest);
        Run();
        auto records = Finish();
        ASSERT_FALSE(records.empty());
        // Finish resets the control, so the next Run builds a fresh one; the newest record is this
        // run's package.
        const FakeDownloadRecord& package = records.back();  // the factory keeps every run's records
        ASSERT_EQ(kInstallPackageCookie, package.cookie) << c.thread;
        EXPECT_EQ(c.channels, package.channels) << "thread=\"" << c.thread << "\"";
    }
}

TEST_F(DownloadControlTest, HelpUsIsPassedOn)
{
    // The control is built before Run so that SetHelpUs can be called on it; Run then reuses it.
    MakeControl();
    control->SetHelpUs(1);
    Run();
    ASSERT_EQ(1u, runner.calls.size());
    EXPECT_NE(std::wstring::npos, runner.calls[0].parameters.find(L" /bHelpUs=1 "));
}

}  // namespace
