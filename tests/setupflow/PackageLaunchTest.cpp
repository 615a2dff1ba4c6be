// Package digest, signature test, elevation choice and the built-in package.
#include <gtest/gtest.h>

#include "base/ExitCode.h"
#include "FakeEngine.h"
#include "MessageRecorder.h"
#include "SetupFlowSupport.h"
#include "base/AppSettings.h"
#include "setup/BuiltInPackage.h"
#include "setup/DownloadControl.h"
#include "setup/EmbeddedPackage.h"
#include "setup/InstallHwndBlock.h"
#include "base/TextConvert.h"
#include "setup/InstallerLaunch.h"
#include "setup/PackageCheck.h"
#include "setup/SetupRequest.h"

namespace {

// Tests the pieces between a downloaded package and a running installer: reading the package and
// comparing its MD5 digest, holding it against replacement, the signature check, the elevation
// choice, and extracting a package built into the program image. The built-in fixture drives a
// download control whose engine, process runner and version subfolder are fakes, so launches are
// recorded instead of performed. The last test keeps the fake engine but lets the control really
// start DemoInstaller.exe. That installer writes the command line it received to a file named by
// an environment variable and reports its result to the recording window. Tests that change the
// global settings or the process exit code reset them first.
struct DigestCase {
    const char* what;
    bool exists;
    const char* content;
    const char* expected;  // null: the content's own digest in upper case
    bool matches;
};

class DigestTest : public ::testing::TestWithParam<DigestCase> {};

TEST_P(DigestTest, OnlyAReadableFileWithThatDigestMatches)
{
    const DigestCase& c = GetParam();
    CScratchFolder folder(L"digest");
    std::wstring path = folder.Path() + L"package.exe";
    if (c.exists) {
        ASSERT_TRUE(WriteBytes(path, c.content));
    }
    // With no expected digest given, the row compares the content's own digest uppercased, which
    // checks that the comparison ignores case.
    std::string expected = c.expected ? c.expected : Md5Hex(c.content);
    if (!c.expected) {
        for (char& ch : expected) ch = char(toupper(ch));
    }
    CPackageFile file;
    // Open returns false when the file is missing, and MatchesDigest must then be false for every
    // expected value in the table.
    EXPECT_EQ(c.exists, file.Open(path)) << c.what;
    EXPECT_EQ(c.matches, file.MatchesDigest(expected)) << c.what;
    if (!c.exists) {
        // An unreadable path yields the kUnreadableDigest marker instead of a digest.
        EXPECT_EQ(std::string(kUnreadableDigest), PackageDigestHex(path)) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DigestTest,
    ::testing::Values(DigestCase{"same digest, other case", true, "installer bytes", nullptr, true},
                      DigestCase{"empty file", true, "", "d41d8cd98f00b204e9800998ecf8427e", true},
                      DigestCase{"other digest", true, "installer bytes", "d41d8cd98f00b204e9800998ecf8427e", false},
                      DigestCase{"missing file against zeros", false, "", "00000000000000000000000000000000", false},
                      DigestCase{"missing file against empty", false, "", "", false}),
    [](const ::testing::TestParamInfo<DigestCase>& info) { return "case" + std::to_string(info.index); });

// While open, CPackageFile blocks writing and deleting the file but still allows reading; Close
// lifts that, so the delete at the end succeeds.
TEST(PackageFileTest, HeldPackageCannotBeReplacedOrDeleted)
{
    CScratchFolder folder(L"held");
    std::wstring path = folder.Path() + L"package.exe";
    ASSERT_TRUE(WriteBytes(path, "installer"));
    CPackageFile file;
    ASSERT_TRUE(file.Open(path));
    EXPECT_FALSE(WriteBytes(path, "replaced"));
    EXPECT_FALSE(DeleteFileW(path.c_str()));
    EXPECT_EQ("installer", ReadFileBytes(path)) << "readers are still welcome";
    file.Close();
    EXPECT_TRUE(DeleteFileW(path.c_str()));
}

TEST(SignatureTest, UnsignedAndMissingFilesAreNotTrusted)
{
    CScratchFolder folder(L"signature");
    std::wstring plain = folder.Path() + L"plain.exe";
    ASSERT_TRUE(WriteBytes(plain, "not a program at all"));
    // Neither a file that is not a program nor a missing file passes the signature check.
    EXPECT_FALSE(HasValidSignature(plain));
    EXPECT_FALSE(HasValidSignature(folder.Path() + L"missing.exe"));
    // This test program itself is a real, unsigned PE file.
    wchar_t self[MAX_PATH] = {};
    // A null module handle gives the path of this test program.
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    EXPECT_FALSE(HasValidSignature(self));
}

// The Vista flag is passed in rather than read from the system, so both answers can be tested on
// any machine.
struct ElevationCase {
    const wchar_t* request;
    bool vista;
    bool expected;
};

class ElevationTest : public ::testing::TestWithParam<ElevationCase> {};

TEST_P(ElevationTest, OnlyYesOnVistaOrLater)
{
    EXPECT_EQ(GetParam().expected, WantsElevation(GetParam().request, GetParam().vista)) << GetParam().request;
}

// Only "yes" in any letter case on Vista or later asks for elevation; a trailing space, "1", an
// empty string, "no", or a pre-Vista system all give false.
INSTANTIATE_TEST_SUITE_P(Table, ElevationTest,
                         ::testing::Values(ElevationCase{L"yes", true, true}, ElevationCase{L"YES", true, true},
                                           ElevationCase{L"Yes", true, true}, ElevationCase{L"yes", false, false},
                                           ElevationCase{L"no", true, false}, ElevationCase{L"", true, false},
                                           ElevationCase{L"yes ", true, false}, ElevationCase{L"1", true, false}));

class BuiltInPackageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        carrier = BesideThisTest(L"setupflow_carrier.exe");
        payload = ReadFileBytes(BesideThisTest(L"setupflow_payload.bin"));
        ASSERT_FALSE(payload.empty()) << "the build puts the payload next to this test";
        ASSERT_TRUE(FileExists(carrier));
        ResetProcessExitCode();
        // Cleared so the expected launch parameters carry no extra arguments.
        GetAppSettings().passThroughArgs.clear();
        GetAppSettings().versionInfoUrl = L"http://127.0.0.1:9/newver.xml";
    }

    // The section's raw data: the payload, padded with zeros to the file alignment.
    bool IsPayloadCopy(const std::string& bytes) const
    {
        if (bytes.size() < payload.size() || bytes.compare(0, payload.size(), payload) != 0) return false;
        // For example, a 5,000-byte payload aligned to 512 bytes occupies 5,120 bytes, and its 120
        // trailing zero bytes pass; 4,096 or more bytes of padding fail.
        return bytes.find_first_not_of('\0', payload.size()) == std::string::npos && bytes.size() - payload.size() < 4096;
    }

    // The seams replace the engine factory, the process runner, the version subfolder, the
    // hardware id and the image that is searched for a built-in package.
    std::unique_ptr<CDownloadControl> MakeControl(const std::wstring& image)
    {
        DownloadControlSeams seams;
        seams.engines = &factory;
        seams.runner = &runner;
        seams.subfolder = &subfolder;
        seams.hardwareId = L"0123456789abcdef0123456789abcdef";
        seams.ownImagePath = image;
        auto control = std::make_unique<CDownloadControl>(seams);
        control->SetWorkFolder(work.Path());
        return control;
    }

    std::wstring carrier;
    std::string payload;
    CScratchFolder work{L"builtin"};
    CFakeEngineFactory factory;
    CRecordingRunner runner;
    CVersionSubfolder subfolder;
    CMessageRecorder window;
};

TEST_F(BuiltInPackageTest, SectionIsWrittenOutAndStartedWithoutDownload)
{
    std::wstring extracted;
    ASSERT_TRUE(ExtractBuiltInPackage(carrier, work.Path(), &extracted));
    EXPECT_TRUE(IsPayloadCopy(ReadFileBytes(extracted)));
    // The extracted file is named inside the work folder with a "BRK" prefix and a ".tmp.exe"
    // suffix.
    EXPECT_EQ(0u, extracted.find(work.Path() + L"BRK"));
    EXPECT_EQ(L".tmp.exe", extracted.substr(extracted.size() - 8));

    // The fake installer's exit code must come back as the process exit code checked at the end.
    runner.exitCode = 5;
    auto control = MakeControl(carrier);
    // Language 0x0804 appears in the parameters in decimal as /LANG=2052.
    ASSERT_TRUE(control->BeginDownloads(window.Handle(), 0x0804, L"C:\\Brisko"));
    ASSERT_TRUE(window.PumpUntil(
        [](const std::vector<RecordedMessage>& m) {
            for (const auto& x : m)
                if (x.message == kMsgInstallerEnded) return true;
            return false;
        },
        20000));
    // Destroying the control first means the runner's record is complete before it is read.
    control.reset();
    ASSERT_EQ(1u, runner.calls.size());
    EXPECT_TRUE(IsPayloadCopy(runner.contentSeen));
    // The "runas" verb is used only on Vista or later; otherwise the verb is empty.
    EXPECT_EQ(IsVistaOrLater() ? L"runas" : L"", runner.calls[0].verb) << "a built-in package asks for elevation";
    EXPECT_EQ(L"/S /POLICY /SetUpdateFileMapping=MiniInstallHwnd /LANG=2052 /bHelpUs=0 /D=C:\\Brisko",
              runner.calls[0].parameters);
    EXPECT_EQ(0, factory.Created()) << "nothing is downloaded";
    EXPECT_EQ(0, window.Count(kMsgDownloadOver));
    EXPECT_EQ(5, ProcessExitCode());
}

TEST_F(BuiltInPackageTest, TruncatedSectionFallsBackToTheDownload)
{
    std::string image = ReadFileBytes(carrier);
    ASSERT_GT(image.size(), payload.size());
    EmbeddedSection section;
    // Finds the raw data's offset and size; cutting at offset + size / 2, e.g. 0x400 + 0x2000 / 2,
    // keeps the first 0x1400 bytes.
    ASSERT_TRUE(FindFullSection(reinterpret_cast<const uint8_t*>(image.data()), image.size(), &section));
    // Cut the file in the middle of the section's raw data.
    std::wstring truncated = work.Path() + L"truncated.exe";
    ASSERT_TRUE(WriteBytes(truncated, image.substr(0, section.offset + section.size / 2)));
    std::wstring extracted;
    EXPECT_FALSE(ExtractBuiltInPackage(truncated, work.Path(), &extracted));

    // Refusing the manifest download makes the fallback end quickly with a download failure, with
    // no network involved.
    factory.scripts[kXMLCookie].refuse = true;
    auto control = MakeControl(truncated);
    ASSERT_TRUE(control->BeginDownloads(window.Handle(), 0x0409, L"C:\\Brisko"));
    ASSERT_TRUE(window.PumpUntil(ChainEnded, 20000));
    control.reset();
    EXPECT_TRUE(runner.calls.empty());
    // Exactly one engine, the manifest one, is created; extraction did not launch anything.
    EXPECT_EQ(1, factory.Created()) << "the manifest download runs instead";
    EXPECT_EQ(kResultDownloadFailed, window.FirstLParam(kMsgDownloadOver));
}

TEST_F(BuiltInPackageTest, ProgramWithoutSectionDownloads)
{
    std::wstring extracted;
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // This test program has no package section, so extraction fails and leaves the output path
    // empty.
    EXPECT_FALSE(ExtractBuiltInPackage(self, work.Path(), &extracted));
    EXPECT_TRUE(extracted.empty());
}

}  // namespace

namespace {

// The real launch: the fake engine "downloads" DemoInstaller.exe, which is then
// started with ShellExecuteExW, finds the window through the shared block,
// reports progress and its result and ends with its own exit code.
class DemoInstallerLaunchTest : public ::testing::TestWithParam<bool> {};

TEST_P(DemoInstallerLaunchTest, InstallerTalksToTheWindowAndItsExitCodeComesBack)
{
    // The failing run adds /demo-fail, and 1603 is then expected both in the result block and as
    // the exit code.
    const bool fail = GetParam();
    std::string installer = ReadFileBytes(BesideThisTest(L"DemoInstaller.exe"));
    ASSERT_FALSE(installer.empty()) << "DemoInstaller.exe is built next to this test";
    CScratchFolder work(L"demo_launch");
    const std::wstring commandLineFile = work.Path() + L"commandline.txt";
    // The installer writes the command line it received to this file, which is read back after the
    // run.
    ASSERT_TRUE(SetEnvironmentVariableW(L"MINISETUP_DEMO_COMMANDLINE_FILE", commandLineFile.c_str()));

    CFakeEngineFactory factory;
    ManifestFields fields;
    fields.md5 = Md5Hex(installer);
    fields.version = "3.6.9.9";
    factory.scripts[kXMLCookie].content = MakeManifest(fields);
    factory.scripts[kXMLCookie].progressSteps = 0;
    // The package script delivers the real installer bytes, and the manifest digest above is
    // theirs, so the package check passes.
    factory.scripts[kInstallPackageCookie].content = installer;
    CVersionSubfolder subfolder;
    AppSettings& settings = GetAppSettings();
    ResetProcessExitCode();
    settings.versionInfoUrl = L"http://127.0.0.1:9/newver.xml";
    settings.passThroughArgs = fail ? L"\"/demo-fast\" \"/demo-fail\" " : L"\"/demo-fast\" ";

    CMessageRecorder window;
    CInstallHwndBlock block;
    ASSERT_TRUE(block.Create(window.Handle()));
    {
        // Unlike MakeControl, no runner seam is set here, so the downloaded installer is really
        // started.
        DownloadControlSeams seams;
        seams.engines = &factory;
        seams.subfolder = &subfolder;
        seams.hardwareId = L"0123456789abcdef0123456789abcdef";
        CDownloadControl control(seams);
        control.SetWorkFolder(work.Path());
        // The install folder name contains a space; the expected /D= text below carries it
        // unquoted.
        ASSERT_TRUE(control.BeginDownloads(window.Handle(), 0x0409, work.Path() + L"Brisko Folder"));
        ASSERT_TRUE(window.PumpUntil(ChainEnded, 60000));
        window.PumpFor(200);
    }
    // Removes the variable so later tests do not inherit it.
    SetEnvironmentVariableW(L"MINISETUP_DEMO_COMMANDLINE_FILE", nullptr);

    EXPECT_EQ(kResultPackageReady, window.FirstLParam(kMsgDownloadOver));
    EXPECT_EQ(1, window.Count(kMsgInstallerStarting));
    EXPECT_EQ(1, window.Count(kMsgInstallerEnded));
    EXPECT_GE(window.Count(kMsgInstallProgress), 1);
    ASSERT_EQ(1, window.Count(WM_COPYDATA));
    for (const auto& m : window.Messages()) {
        if (m.message == WM_COPYDATA) {
            EXPECT_EQ(1, m.lParam) << "a well-formed result block";
            EXPECT_EQ(fail ? L"1603" : L"0", m.resultCode);
        }
    }
    EXPECT_EQ(fail ? 1603 : 0, ProcessExitCode());
    std::string received = ReadFileBytes(commandLineFile);
    // The install folder is the requested folder plus the manifest version as a subfolder.
    std::string folder = WideToUtf8(work.Path()) + "Brisko Folder\\3.6.9.9";
    std::string expected = std::string("/S /POLICY /SetUpdateFileMapping=MiniInstallHwnd /LANG=1033 /bHelpUs=0 ") +
                           (fail ? "\"/demo-fast\" \"/demo-fail\" " : "\"/demo-fast\" ") + "/D=" + folder;
    // A substring search, so any other text around the arguments in the recorded line does not
    // matter.
    EXPECT_NE(std::string::npos, received.find(expected)) << received;
    if (!fail) {
        EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY,
                  GetFileAttributesW((work.Path() + L"Brisko Folder\\3.6.9.9").c_str()) & FILE_ATTRIBUTE_DIRECTORY)
            << "the installer made its folder";
    }
    // Restores the shared global state for the tests that follow.
    settings.passThroughArgs.clear();
    ResetProcessExitCode();
}

// Runs the launch test twice, first with fail false and then with fail true.
INSTANTIATE_TEST_SUITE_P(SuccessAndFailure, DemoInstallerLaunchTest, ::testing::Bool());

}  // namespace
