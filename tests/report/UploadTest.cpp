// Upload passes against the statistics test server.
#include <gtest/gtest.h>

#include <map>

#include "ReportTestSupport.h"
#include "report/Filebase.h"
#include "report/Report.h"
#include "report/ReportManager.h"
#include "report/ReportLocations.h"
#include "report/ReportQueue.h"
#include "report/BoundedPass.h"
#include "report/Upload.h"
#include "report/UploadBudget.h"

namespace {

// Each test gets its own temporary report place and a handle on the statistics test server; SetUp
// resets the server so that Received() only shows uploads made by the current test.
class UploadPassTest : public ::testing::Test {
protected:
    // Supplies the report folder used by InFolder and the folder and key base that tests hand to
    // SetReportLocations or pass to the writer program.
    TempReportPlace place;
    StatsServer server;

    void SetUp() override
    {
        // Fails the test at once when the server is not configured, because every test here
        // depends on it.
        ASSERT_TRUE(server.Available()) << "MINISETUP_STATS_SERVER is not set";
        server.Reset();
    }

    // Joins the report folder and the name with a backslash, with no normalisation, so the result
    // matches the strings that Queued compares against.
    std::wstring InFolder(const std::wstring& name) const { return place.Folder() + L"\\" + name; }

    // Fills the buffer deterministically with byte i = seed + 7*i (mod 256). With seed 1 it starts
    // 1, 8, 15, 22; a different seed shifts every byte, so packages queued with different seeds
    // have different content.
    std::vector<uint8_t> SomeBytes(size_t size, uint8_t seed = 1)
    {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(seed + i * 7);
        return bytes;
    }
    // A queued package file with the given content.
    std::wstring Queue(const std::wstring& name, const std::vector<uint8_t>& bytes)
    {
        return QueueFor(name, bytes, server.Address());
    }
    // Writes the file first and then adds a value named by its full path under the processing key,
    // with the server address as the data. A pass therefore sees the entry only once the file
    // already exists.
    std::wstring QueueFor(const std::wstring& name, const std::vector<uint8_t>& bytes, const std::wstring& address)
    {
        std::wstring path = InFolder(name);
        WriteBytes(path, bytes);
        WriteQueueValue(ProcessingKeyPath(), path, address);
        return path;
    }
    // Twenty packages for an address, as left by earlier runs.
    std::vector<std::wstring> QueueTwenty(const std::wstring& address)
    {
        std::vector<std::wstring> paths;
        for (int i = 0; i < 20; ++i)
            paths.push_back(QueueFor(L"rpFile-" + std::to_wstring(100 + i) + L".dat", SomeBytes(400, uint8_t(i)), address));
        return paths;
    }
    // A package counts as held only when both its file and its queue entry survive the pass.
    void ExpectAllQueued(const std::vector<std::wstring>& paths)
    {
        for (const std::wstring& path : paths) {
            EXPECT_TRUE(FileExists(path)) << Narrow(path);
            EXPECT_TRUE(Queued(path)) << Narrow(path);
        }
    }
    // Compares the queued value names as exact strings, so an entry written as "folder\..\file" is
    // found only in that same unnormalised form.
    bool Queued(const std::wstring& name)
    {
        for (const std::wstring& queued : QueueNames(ProcessingKeyPath()))
            if (queued == name) return true;
        return false;
    }
    // Expects every received upload to have passed the server's checks, but returns only those the
    // server answered with "200"; attempts answered with 500, 429 and similar codes are left out.
    std::vector<ReceivedUpload> Delivered()
    {
        std::vector<ReceivedUpload> ok;
        for (const ReceivedUpload& upload : server.Received()) {
            EXPECT_TRUE(upload.ok) << upload.error;
            if (upload.ok && upload.answer == "200") ok.push_back(upload);
        }
        return ok;
    }
};

TEST_F(UploadPassTest, DeliveredPackagesLeaveTheQueue)
{
    // Two packages of different sizes and seeds (5000 bytes from seed 1, 300 bytes from seed 9),
    // so the byte comparisons below can tell them apart.
    std::vector<uint8_t> first = SomeBytes(5000), second = SomeBytes(300, 9);
    std::wstring a = Queue(L"rpFile-a.dat", first), b = Queue(L"rpFile-b.dat", second);
    // The pass runs on this thread and has finished when it returns, so the file and queue checks
    // can follow directly.
    UploadPass();
    EXPECT_FALSE(FileExists(a));
    EXPECT_FALSE(FileExists(b));
    EXPECT_TRUE(QueueNames(ProcessingKeyPath()).empty());
    std::vector<ReceivedUpload> received = server.Received();
    ASSERT_EQ(2u, received.size());
    // The pass walks the queue in name order; the server checked the multipart layout.
    EXPECT_EQ("rpFile-a.dat", received[0].filename);
    EXPECT_EQ("rpFile-b.dat", received[1].filename);
    for (const ReceivedUpload& upload : received) EXPECT_TRUE(upload.ok) << upload.error;
    EXPECT_EQ(first, server.ReceivedBytes(0));
    EXPECT_EQ(second, server.ReceivedBytes(1));
}

// For each failure the first pass must keep both the file and the entry, and a second pass
// answered with 200 must deliver it. Delivered() counts only the 200 attempt, so the expected
// total is exactly one per case.
TEST_F(UploadPassTest, FailedDeliveriesStayQueuedForTheNextPass)
{
    struct {
        const wchar_t* answer;
        const char* name;
    } failures[] = {{L"500", "server error"},
                    {L"503", "unavailable"},
                    {L"close", "dropped connection"},
                    {L"408", "server timed out waiting"},
                    {L"429", "rate limited"}};
    for (const auto& failure : failures) {
        // Clears the uploads left by the previous case, which would otherwise break the count of
        // one delivered upload.
        server.Reset();
        // Reuses the same name in every case; the previous case's successful pass has already
        // deleted the file and removed the entry.
        std::wstring path = Queue(L"rpFile-retry.dat", SomeBytes(700));
        server.SetAnswer(failure.answer);
        UploadPass();
        EXPECT_TRUE(FileExists(path)) << failure.name;
        EXPECT_TRUE(Queued(path)) << failure.name;
        server.SetAnswer(L"200");
        UploadPass();
        EXPECT_FALSE(FileExists(path)) << failure.name;
        EXPECT_FALSE(Queued(path)) << failure.name;
        EXPECT_EQ(1u, Delivered().size()) << failure.name;
    }
}

// A server behind a firewall that drops packets: every connection hangs. One
// failed connection is enough; the other nineteen entries wait for the next
// pass instead of each costing two connect time-outs.
TEST_F(UploadPassTest, ServerThatNeverAcceptsCostsOneConnectTimeoutPerPass)
{
    // Twenty entries point at an address that never accepts a connection, and one entry points at
    // the live server, all within a single pass.
    std::vector<std::wstring> held = QueueTwenty(server.BlackHoleAddress());
    std::wstring live = Queue(L"rpFile-live.dat", SomeBytes(300));
    DWORD start = GetTickCount();
    UploadPass();
    DWORD took = GetTickCount() - start;
    // Allows two request time-outs plus 5 seconds of slack. Twenty entries that each waited out
    // their own connect time-outs would go far past this.
    EXPECT_LT(took, 2 * kUploadRequestTimeoutMs + 5000) << "a hang, not one connect time-out";
    ExpectAllQueued(held);
    // Another server's entries of the same pass still go.
    EXPECT_FALSE(Queued(live));
    // The live entry is delivered even though the dead address comes first in the same pass.
    EXPECT_EQ(1u, Delivered().size());
}

// The synchronous passes at the end of the run stay within their few seconds
// whatever the server does; what they could not deliver stays queued.
TEST_F(UploadPassTest, FinalPassEndsInTimeAndKeepsWhatItCouldNotDeliver)
{
    std::vector<std::wstring> held = QueueTwenty(server.BlackHoleAddress());
    DWORD start = GetTickCount();
    CScopedHandle leftBehind;
    // Runs the pass with a deadline of start + kFinalPassesMs. If the pass is still working when
    // the deadline arrives, leftBehind receives a handle to it.
    RunPassUntil(start + kFinalPassesMs, leftBehind);
    // The caller must get control back within 10 seconds even though every connection hangs.
    EXPECT_LT(GetTickCount() - start, 10000u);
    // Waits up to two request time-outs for any pass left running, so that it has finished before
    // the queue is checked.
    if (leftBehind.Valid()) WaitForSingleObject(leftBehind.Get(), 2 * kUploadRequestTimeoutMs);
    ExpectAllQueued(held);
}

// One byte a second keeps every receive alive: only the pass's own deadline
// ends the wait. The package stays queued, and goes once the server answers.
TEST_F(UploadPassTest, ServerAnsweringOneByteASecondDoesNotHoldThePass)
{
    std::wstring path = Queue(L"rpFile-slow.dat", SomeBytes(500));
    server.Trickle(20);
    DWORD start = GetTickCount();
    CScopedHandle leftBehind;
    RunPassUntil(start + kFinalPassesMs, leftBehind);
    EXPECT_LT(GetTickCount() - start, 10000u);
    EXPECT_TRUE(FileExists(path));
    EXPECT_TRUE(Queued(path));
    // The pass left behind ends when the server drops the connection; the
    // package is then either taken as delivered or still queued, and goes
    // with the next pass.
    ASSERT_TRUE(leftBehind.Valid());
    // Allows up to 60 seconds for the server to drop the trickling connection and for the
    // left-behind pass to end.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(leftBehind.Get(), 60000));
    server.SetAnswer(L"200");
    UploadPass();
    EXPECT_FALSE(FileExists(path));
    EXPECT_FALSE(Queued(path));
    // Either one upload or two. If the trickled attempt was taken as delivered, the file is
    // already gone and the last pass sends nothing (one upload); otherwise that pass sends it
    // again (two uploads).
    EXPECT_LE(server.Received().size(), 2u);
}

// Sends while a background pass waits for the manager's thread need no pass
// of their own: the waiting one sees every package. Passes never pile up
// behind a slow server.
TEST_F(UploadPassTest, BackgroundSendsWhileAPassWaitsShareIt)
{
    // Each pass makes two attempts against the 500 answer, so the number of received uploads
    // divided by two gives the number of passes that ran.
    server.SetAnswer(L"500");  // each pass tries the package twice and keeps it
    std::wstring path = Queue(L"rpFile-shared.dat", SomeBytes(200));
    // Keeps the manager's worker thread busy until release is signalled, or for at most 30
    // seconds, so that the sends below have to wait behind it.
    struct Hold : CTaskBase {
        HANDLE release = nullptr;
        void Run() override { WaitForSingleObject(release, 30000); }
    };
    struct Nothing : CTaskBase {
        void Run() override {}
    };
    // A manual-reset event, created unsignalled, that Hold waits on.
    CScopedHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    auto* hold = new Hold;
    hold->release = release.Get();
    CTaskMgrTmpl<CReportManager>& worker = CReportManager::Instance().Worker();
    ASSERT_TRUE(worker.PostTask(hold));
    // Five sends are made while the worker is blocked; each call still returns 1.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(1, ReportSend(1));
    SetEvent(release.Get());
    // SendTask returns only after this empty task has run. Because it was queued behind the sends,
    // whatever pass they requested has already finished by then.
    ASSERT_TRUE(worker.SendTask(new Nothing));  // runs after every pass posted before it
    // Two received uploads means one pass with its two attempts; five separate passes would have
    // produced ten.
    EXPECT_EQ(2u, server.Received().size()) << "one pass for the five sends";
    EXPECT_TRUE(Queued(path));
}

TEST_F(UploadPassTest, ServerDownKeepsThePackage)
{
    std::wstring path = Queue(L"rpFile-down.dat", SomeBytes(100));
    // Takes the server down for a while (argument 2), so the first pass cannot reach it at all.
    server.GoDown(2);
    UploadPass();
    EXPECT_TRUE(FileExists(path));
    EXPECT_TRUE(Queued(path));
    // Received() throws while the server is down. The loop polls up to 50 times at 200 ms
    // intervals, about 10 seconds in total, until it answers again.
    for (int i = 0; i < 50; ++i) {  // wait until the server listens again
        try {
            server.Received();
            break;
        } catch (const std::exception&) {
            Sleep(200);
        }
    }
    UploadPass();
    EXPECT_FALSE(Queued(path));
    EXPECT_EQ(1u, Delivered().size());
}

TEST_F(UploadPassTest, RefusedPackageIsDropped)
{
    // A 400 answer drops the package: its file and entry are removed after a single upload, with
    // no second attempt.
    server.SetAnswer(L"400");
    std::wstring path = Queue(L"rpFile-refused.dat", SomeBytes(100));
    UploadPass();
    EXPECT_FALSE(FileExists(path));
    EXPECT_FALSE(Queued(path));
    EXPECT_EQ(1u, server.Received().size());
}

TEST_F(UploadPassTest, SizeLimits)
{
    // 10485760 bytes (10 MiB) is still sent, and one byte more is deleted without being posted. An
    // empty file is deleted too, and an entry whose file never existed is removed; in the end all
    // four entries leave the queue.
    std::wstring largest = Queue(L"rpFile-largest.dat", std::vector<uint8_t>(10485760, 0x5A));
    std::wstring tooLarge = Queue(L"rpFile-toolarge.dat", std::vector<uint8_t>(10485761, 0x5A));
    std::wstring empty = Queue(L"rpFile-empty.dat", {});
    std::wstring missing = InFolder(L"rpFile-missing.dat");
    WriteQueueValue(ProcessingKeyPath(), missing, server.Address());
    UploadPass();
    EXPECT_TRUE(QueueNames(ProcessingKeyPath()).empty());
    for (const std::wstring& path : {largest, tooLarge, empty}) EXPECT_FALSE(FileExists(path));
    std::vector<ReceivedUpload> received = server.Received();
    // Only the largest package reaches the server, and it arrives complete.
    ASSERT_EQ(1u, received.size());
    EXPECT_EQ("rpFile-largest.dat", received[0].filename);
    EXPECT_EQ(10485760u, received[0].size);
    EXPECT_TRUE(received[0].ok) << received[0].error;
}

TEST_F(UploadPassTest, EntriesOutsideTheReportFolderStayQueuedUntouched)
{
    // A second temporary place whose folder stands for a location outside the report folder.
    TempReportPlace other;  // only its folder is used
    // Pins the report folder to place's folder, so every path below is judged against that folder.
    SetReportLocations(ReportLocations{HKEY_CURRENT_USER, place.KeyBase(), place.Folder()});
    std::wstring outside = other.Folder() + L"\\rpFile-outside.dat";
    // parentFile sits in the parent of the report folder. viaParent names the same file as "report
    // folder\..\name", so its text begins with the report folder path.
    std::wstring parentFile = place.Folder().substr(0, place.Folder().rfind(L'\\')) + L"\\rpFile-parent.dat";
    std::wstring viaParent = place.Folder() + L"\\..\\rpFile-parent.dat";
    std::wstring wrongExtension = InFolder(L"rpFile-notes.txt");
    WriteBytes(outside, SomeBytes(50));
    WriteBytes(parentFile, SomeBytes(50));
    WriteBytes(wrongExtension, SomeBytes(50));
    for (const std::wstring& name : {outside, viaParent, wrongExtension})
        WriteQueueValue(ProcessingKeyPath(), name, server.Address());
    UploadPass();
    // All three entries stay queued, none of their files is touched, and nothing is posted.
    for (const std::wstring& name : {outside, viaParent, wrongExtension}) EXPECT_TRUE(Queued(name)) << Narrow(name);
    EXPECT_TRUE(FileExists(outside));
    EXPECT_TRUE(FileExists(parentFile));
    EXPECT_TRUE(FileExists(wrongExtension));
    EXPECT_TRUE(server.Received().empty());
    // These two files lie outside the report folder, so they are deleted here.
    DeleteFileW(outside.c_str());
    DeleteFileW(parentFile.c_str());
}

TEST_F(UploadPassTest, PackageThatIsALinkIsNeitherSentNorDeleted)
{
    TempReportPlace other;  // only its folder is used: where the link leads
    SetReportLocations(ReportLocations{HKEY_CURRENT_USER, place.KeyBase(), place.Folder()});
    const std::wstring secret = other.Folder() + L"\\rpFile-secret.dat";
    WriteBytes(secret, SomeBytes(80));
    const std::wstring linked = InFolder(L"rpFile-linked.dat");
    // A file symbolic link inside the report folder that points to a file in the other folder.
    ASSERT_TRUE(MakeSymbolicLink(linked, secret, false));
    WriteQueueValue(ProcessingKeyPath(), linked, server.Address());
    const std::wstring ours = Queue(L"rpFile-ours.dat", SomeBytes(90));

    UploadPass();

    EXPECT_TRUE(Queued(linked));
    // Neither the link's entry nor its target is consumed by the pass.
    EXPECT_TRUE(FileExists(secret));
    std::vector<ReceivedUpload> received = server.Received();
    // The link is skipped, but the ordinary package queued beside it is still delivered in the
    // same pass.
    ASSERT_EQ(1u, received.size());  // our own package still goes out
    EXPECT_EQ("rpFile-ours.dat", received[0].filename);
    EXPECT_FALSE(Queued(ours));
    DeleteFileW(linked.c_str());
    DeleteFileW(secret.c_str());
}

TEST_F(UploadPassTest, PackageThatIsASecondNameOfAnotherFileIsNotSent)
{
    // A hard link is no reparse point and its path is plainly in our folder:
    // only the file's link count tells that the data belongs elsewhere.
    TempReportPlace other;
    SetReportLocations(ReportLocations{HKEY_CURRENT_USER, place.KeyBase(), place.Folder()});
    const std::wstring secret = other.Folder() + L"\\rpFile-secret.dat";
    WriteBytes(secret, SomeBytes(60));
    const std::wstring linked = InFolder(L"rpFile-hardlinked.dat");
    // CreateHardLinkW(new name, existing file) gives the other folder's file a second name inside
    // the report folder.
    ASSERT_TRUE(CreateHardLinkW(linked.c_str(), secret.c_str(), nullptr)) << GetLastError();
    WriteQueueValue(ProcessingKeyPath(), linked, server.Address());

    UploadPass();

    // Nothing may be posted, because the hard link's data is the other file's data.
    EXPECT_TRUE(server.Received().empty()) << "the other file's bytes were posted";
    EXPECT_TRUE(Queued(linked));
    EXPECT_TRUE(FileExists(linked));
    EXPECT_TRUE(FileExists(secret));
    DeleteFileW(linked.c_str());
    DeleteFileW(secret.c_str());
}

TEST_F(UploadPassTest, ReportFolderThatIsALinkIsNotActedOn)
{
    TempReportPlace other;
    const std::wstring linkedFolder = place.Folder() + L"-linked";
    // A directory symbolic link placed beside the report folder that leads to the other folder;
    // the report locations are then pointed at the link.
    ASSERT_TRUE(MakeSymbolicLink(linkedFolder, other.Folder(), true));
    SetReportLocations(ReportLocations{HKEY_CURRENT_USER, place.KeyBase(), linkedFolder});
    const std::wstring package = linkedFolder + L"\\rpFile-through-link.dat";
    // The package is written through the real folder, so it exists behind the link.
    WriteBytes(other.Folder() + L"\\rpFile-through-link.dat", SomeBytes(70));
    WriteQueueValue(ProcessingKeyPath(), package, server.Address());

    UploadPass();

    // The entry, the file behind the link and the server all stay untouched.
    EXPECT_TRUE(Queued(package));
    EXPECT_TRUE(FileExists(other.Folder() + L"\\rpFile-through-link.dat"));
    EXPECT_TRUE(server.Received().empty());
    // Restores the real report folder before the link is removed.
    SetReportLocations(ReportLocations{HKEY_CURRENT_USER, place.KeyBase(), place.Folder()});
    // RemoveDirectoryW removes a directory link without touching its target; DeleteFileW is called
    // as well.
    RemoveDirectoryW(linkedFolder.c_str());
    DeleteFileW(linkedFolder.c_str());
}

// Sets the creation, last-access and last-write times to days ago. FILETIME counts 100-nanosecond
// ticks, so one day is 24*3600*10^7 = 864,000,000,000 ticks, and 10 days subtracts 8.64e12 from
// the current time.
void SetCreationDaysAgo(const std::wstring& path, int days)
{
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    FILETIME now = {};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER value = {};
    value.LowPart = now.dwLowDateTime;
    value.HighPart = now.dwHighDateTime;
    value.QuadPart -= ULONGLONG(days) * 24 * 3600 * 10000000ULL;
    FILETIME created = {value.LowPart, value.HighPart};
    SetFileTime(file, &created, &created, &created);
    CloseHandle(file);
}

TEST_F(UploadPassTest, RawEntries)
{
    // The entry is the file path with tail appended. posted means the server received the file;
    // when posted is false and stays is false, the file and entry are removed without being sent.
    struct RawCase {
        const char* name;
        const wchar_t* file;
        const wchar_t* tail;
        int ageDays;
        bool posted;
        bool stays;  // the entry and its file are left as they are
    } cases[] = {
        {"fresh raw file is posted", L"fresh.raw", L"<br=1><rt=1,x,inv=3>", 0, true, false},
        {"upper-case extension", L"UPPER.RAW", L"<br=1><rt=0,inv=3>", 0, true, false},
        {"older than its maximum age", L"old.raw", L"<br=1><rt=1,inv=3>", 10, false, false},
        {"as old as its maximum age", L"edge.raw", L"<br=1><rt=1,inv=10>", 10, true, false},
        {"markers in the wrong order", L"order.raw", L"<rt=1,inv=3><br=1>", 0, false, true},
        {"no <br= marker", L"nobr.raw", L"<rt=1,inv=3>", 0, false, true},
        {"inv= before the comma", L"inv.raw", L"<br=1><rt=inv=3,1>", 0, false, true},
        {"first inv= before <rt=", L"early.raw", L"<br=inv=1><rt=1,inv=3>", 0, false, true},
        {"wrong extension", L"wrong.txt", L"<br=1><rt=1,inv=3>", 0, false, true},
    };
    // Each case starts with an empty server and writes a fresh 64-byte file, backdated only when
    // ageDays is nonzero.
    for (const RawCase& c : cases) {
        server.Reset();
        std::wstring path = InFolder(c.file);
        std::vector<uint8_t> body = SomeBytes(64);
        WriteBytes(path, body);
        if (c.ageDays) SetCreationDaysAgo(path, c.ageDays);
        std::wstring entry = path + c.tail;
        // Raw entries are queued for the server's "/raw" address, and the server reports them with
        // the kind "raw".
        WriteQueueValue(ProcessingKeyPath(), entry, server.Address(L"/raw"));
        UploadPass();
        // The age cases show the boundary: a file 10 days old is sent when inv=10 but dropped
        // unsent when inv=3. A malformed tail or a wrong extension leaves both the entry and the
        // file in place.
        EXPECT_EQ(c.stays, Queued(entry)) << c.name;
        EXPECT_EQ(c.stays, FileExists(path)) << c.name;
        std::vector<ReceivedUpload> received = server.Received();
        ASSERT_EQ(c.posted ? 1u : 0u, received.size()) << c.name;
        if (c.posted) {
            EXPECT_EQ("raw", received[0].kind) << c.name;
            EXPECT_EQ(body, server.ReceivedBytes(0)) << c.name;
        }
        // Clears the file and the entry whatever happened, so later cases start from an empty
        // queue.
        DeleteFileW(path.c_str());
        DeleteQueueValue(ProcessingKeyPath(), entry);
    }
}

// As the first call shows, the path is the text before "<br=", the flag is the text from "<rt=" up
// to the last ',' ("1,foo"), and maxAgeDays is the number after "inv=" (12).
TEST(RawEntryParsing, Pieces)
{
    RawEntry entry;
    ASSERT_TRUE(ParseRawEntry(L"C:\\d\\x.raw<br=abc><rt=1,foo,inv=12>", entry));
    EXPECT_EQ(L"C:\\d\\x.raw", entry.path);
    EXPECT_EQ(L"1,foo", entry.flag);
    EXPECT_EQ(12, entry.maxAgeDays);
    // A tail with no "<rt=" part is rejected.
    EXPECT_FALSE(ParseRawEntry(L"C:\\d\\x.raw<br=abc>", entry));
    // A '>' before the "<br=" marker is rejected.
    EXPECT_FALSE(ParseRawEntry(L"C:\\d\\x.raw>x<br=1><rt=1,inv=1>", entry));
    // The first "inv=" of the tail counts, and it must follow "<rt=" and the last ','.
    EXPECT_FALSE(ParseRawEntry(L"C:\\d\\x.raw<br=inv=1><rt=1,inv=5>", entry));
}

// DaysBetween returns the signed number of days from the first date to the second: 2024 is a leap
// year, so Feb 28 to Feb 29 is 1 day; 2023 is not, so Feb 28 to Mar 2 is 2 days; 2000 has 366 days
// while 2100 has 365; a later first date gives a negative result.
TEST(RawEntryParsing, DaysBetweenCountsLeapYears)
{
    EXPECT_EQ(1, DaysBetween(2024, 2, 28, 2024, 2, 29));
    EXPECT_EQ(2, DaysBetween(2023, 2, 28, 2023, 3, 2));
    EXPECT_EQ(366, DaysBetween(2000, 1, 1, 2001, 1, 1));
    EXPECT_EQ(365, DaysBetween(2100, 1, 1, 2101, 1, 1));
    EXPECT_EQ(-1, DaysBetween(2024, 1, 1, 2023, 12, 31));
}

// Both threads share this start event, so neither begins its pass before the other has been
// created.
struct PassArgs {
    HANDLE start;
};

DWORD WINAPI RunPassAfterStart(void* param)
{
    WaitForSingleObject(static_cast<PassArgs*>(param)->start, INFINITE);
    UploadPass();
    return 0;
}

TEST_F(UploadPassTest, TwoPassesAtOncePostEachPackageOnce)
{
    const int kPackages = 6;
    for (int i = 0; i < kPackages; ++i) Queue(L"rpFile-" + std::to_wstring(i) + L".dat", SomeBytes(2000, uint8_t(i)));
    // Sets the 200 answer with a second argument of 0.2 for the two concurrent passes; it is set
    // back to 0 before the final pass.
    server.SetAnswer(L"200", 0.2);
    PassArgs args{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    HANDLE threads[2];
    for (HANDLE& thread : threads) thread = CreateThread(nullptr, 0, RunPassAfterStart, &args, 0, nullptr);
    // The event is manual-reset, so one SetEvent releases both waiting threads together.
    SetEvent(args.start);
    WaitForMultipleObjects(2, threads, TRUE, INFINITE);
    for (HANDLE thread : threads) CloseHandle(thread);
    CloseHandle(args.start);
    server.SetAnswer(L"200", 0);
    // Sends whatever either concurrent pass skipped because the other one held it.
    UploadPass();  // whatever a pass skipped because the other held it
    std::map<std::string, int> posts;
    for (const ReceivedUpload& upload : server.Received()) posts[upload.filename]++;
    // All six file names arrive, and each arrives exactly once; a package posted by both passes
    // would show a count of 2.
    EXPECT_EQ(size_t(kPackages), posts.size());
    for (const auto& post : posts) EXPECT_EQ(1, post.second) << post.first;
    EXPECT_TRUE(QueueNames(ProcessingKeyPath()).empty());
}

// Returns the path of report_writer.exe in the same folder as the running test executable.
std::wstring WriterProgram()
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self);
    return path.substr(0, path.rfind(L'\\') + 1) + L"report_writer.exe";
}

// Returns -1 if the process cannot be started. The command line is copied because CreateProcessW
// may write into it. The wait is capped at 60 seconds; a process still running after that reports
// STILL_ACTIVE as its exit code.
int RunAndWait(const std::wstring& commandLine)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    std::wstring line = commandLine;
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    WaitForSingleObject(process.hProcess, 60000);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return int(code);
}

TEST_F(UploadPassTest, PackageOfAKilledWriterIsUploadedByTheNextRun)
{
    // Passes the mode "kill", the report folder, the key base and the server address as separately
    // quoted arguments.
    std::wstring command = L"\"" + WriterProgram() + L"\" kill \"" + place.Folder() + L"\" \"" + place.KeyBase() +
                           L"\" \"" + server.Address() + L"\"";
    // Exit code 9 and exactly one .tmp file with one entry under the temp key: the writer died
    // with a package still in progress.
    ASSERT_EQ(9, RunAndWait(command));
    ASSERT_EQ(1u, FilesIn(place.Folder(), L"*.tmp").size());
    ASSERT_EQ(1u, QueueNames(TempKeyPath()).size());

    // A new report calls Recover and then runs a pass; afterwards the temp key, the processing key
    // and the folder are all empty.
    CBRKFileImpl nextRun("next");  // a new report recovers what the dead one left
    nextRun.ApplyParam(CBRKParam(server.Address(), L"4.0.0.1", L"c"));
    nextRun.Recover();
    UploadPass();

    EXPECT_TRUE(QueueNames(TempKeyPath()).empty());
    EXPECT_TRUE(QueueNames(ProcessingKeyPath()).empty());
    EXPECT_TRUE(FilesIn(place.Folder(), L"*").empty());
    std::vector<ReceivedUpload> received = Delivered();
    ASSERT_EQ(1u, received.size());
    std::vector<uint8_t> bytes = server.ReceivedBytes(0);
    rp::Package package;
    std::string error;
    ASSERT_TRUE(rp::ReadPackage(bytes, package, error)) << error;
    // The delivered package still carries the text the killed writer put into list 0x04001B70.
    EXPECT_EQ("written by a process that was killed", rp::Utf16ToUtf8(package.FindList(0x04001B70)->texts.at(0)));
}

TEST_F(UploadPassTest, BackgroundSendThatCannotBeHandedOverWaitsForTheNextSend)
{
    ReportInit(0, CBRKParam(server.Address(), L"4.0.0.1", L"c"));
    ReportMark(0x05002333, 0);
    CTaskMgrTmpl<CReportManager>& worker = CReportManager::Instance().Worker();
    // With the worker stopped, a background send cannot hand its pass to the manager's thread.
    worker.Stop();  // the manager's thread cannot take the pass
    // The send still returns 1, but nothing is posted and the package remains queued.
    EXPECT_EQ(1, ReportSend(1));
    EXPECT_TRUE(server.Received().empty()) << "the pass ran on the calling thread";
    EXPECT_EQ(1u, QueueNames(ProcessingKeyPath()).size());

    ASSERT_TRUE(worker.Start(false));
    // Once the worker is running again, the next send delivers the waiting package. The test polls
    // for up to 10 seconds for the upload and up to 5 seconds for the queue to empty.
    EXPECT_EQ(1, ReportSend(1));
    std::vector<ReceivedUpload> received;
    for (int i = 0; i < 100 && received.empty(); ++i) {
        received = server.Received();
        if (received.empty()) Sleep(100);
    }
    EXPECT_EQ(1u, received.size());
    for (int i = 0; i < 50 && !QueueNames(ProcessingKeyPath()).empty(); ++i) Sleep(100);
    EXPECT_TRUE(QueueNames(ProcessingKeyPath()).empty());
    ReportShutdown();
}

TEST_F(UploadPassTest, BackgroundSendUploadsOnTheManagersThread)
{
    ReportInit(0, CBRKParam(server.Address(), L"4.0.0.1", L"web|gl|official|direct"));
    ReportMark(0x05002333, 0);
    ReportSetText(0x0200000B, L"A", 0);
    // The upload runs on the manager's thread, so this returns before delivery; the loop polls for
    // up to 10 seconds.
    EXPECT_EQ(1, ReportSend(1));
    std::vector<ReceivedUpload> received;
    for (int i = 0; i < 100 && received.empty(); ++i) {
        received = server.Received();
        if (received.empty()) Sleep(100);
    }
    ASSERT_EQ(1u, received.size());
    EXPECT_TRUE(received[0].ok) << received[0].error;
    rp::Package package;
    std::string error;
    ASSERT_TRUE(rp::ReadPackage(server.ReceivedBytes(0), package, error)) << error;
    // The mark made before the send arrives as counter value 1, and the text is set to "A".
    EXPECT_EQ(1, *package.FindCounter(0x05002333));
    EXPECT_EQ("A", rp::Utf16ToUtf8(package.FindValue(0x0200000B)->text));
    for (int i = 0; i < 50 && !QueueNames(ProcessingKeyPath()).empty(); ++i) Sleep(100);
    EXPECT_TRUE(QueueNames(ProcessingKeyPath()).empty());
    ReportShutdown();
}

}  // namespace
