// End to end: the engine against the download test server, each download
// checked against the MD5 of the served content.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gnet/DownloadFile.h"
#include "gnet/EasyDownFile.h"
#include "gnet/FileInfo.h"
#include "gnet/FileUtils.h"
#include "gnet/SimpleDebugLog.h"
#include "gnet/StringUtil.h"
#include "base/MD5Checksum.h"
#include "tests/gnet/DownloadHarness.h"

namespace {

using gnettest::Client;
using gnettest::DownloadTest;
using gnettest::MiB;
using gnettest::MissingBytesInRecord;
using gnettest::Outcome;

TEST_F(DownloadTest, ServerWithoutRangesGetsOneRequestForTheWholeFile) {
    // noranges=1 makes the server refuse ranges; one GET starting at byte 0 shows the engine fell
    // back to a single whole-file request.
    Outcome outcome = Download("/gen/3145728?id=noranges&noranges=1");
    ExpectServedFile(outcome, "/gen/3145728");
    Json::Value stats = gnettest::ServerStats("noranges");
    EXPECT_EQ(1, stats["get"].asInt());
    EXPECT_EQ(0, stats["get_starts"][0].asInt());
}

// nginx answers a range with 206 and Content-Range but names "Accept-Ranges"
// only on whole-file answers: the partial answer itself shows range support.
TEST_F(DownloadTest, PartialAnswerWithoutAcceptRangesStillGetsSeveralChannels) {
    // With 1 MiB blocks the 4 MiB file splits into four blocks, and the rate cap keeps requests
    // alive long enough to overlap, which max_concurrent of at least 2 proves.
    Outcome outcome = Download("/gen/4194304?id=quietranges&quiet_ranges=1&rate=2000000",
                               [](gnet::IDownloadFile* f) { f->SetBlockSize(MiB); });
    ExpectServedFile(outcome, "/gen/4194304");
    Json::Value stats = gnettest::ServerStats("quietranges");
    EXPECT_GE(stats["get_starts"].size(), 2u) << "the file came in one request";
    EXPECT_GE(stats["max_concurrent"].asInt(), 2);
}

TEST_F(DownloadTest, ServerAllowingOneConnectionSucceedsOverTheFirstChannel) {
    // maxconn=1 makes the server answer extra connections with 503; the file must still arrive
    // complete with never more than one connection open.
    Outcome outcome = Download("/gen/4194304?id=oneconn&maxconn=1&rate=3000000",
                               [](gnet::IDownloadFile* f) { f->SetBlockSize(MiB); });
    ExpectServedFile(outcome, "/gen/4194304");
    Json::Value stats = gnettest::ServerStats("oneconn");
    EXPECT_GE(stats["statuses"]["503"].asInt(), 1);
    EXPECT_EQ(1, stats["max_concurrent"].asInt());
}

TEST_F(DownloadTest, BlockAnswered503Recovers) {
    // The block starting at 2 MiB is refused once with 503; counting GETs that start at exactly
    // 2097152 must give 2, the refused request plus its retry.
    Outcome outcome = Download("/gen/5242880?id=busy&fail503_start=2097152&rate=1000000");
    ExpectServedFile(outcome, "/gen/5242880");
    Json::Value stats = gnettest::ServerStats("busy");
    EXPECT_EQ(1, stats["statuses"]["503"].asInt());
    int requests = 0;
    for (const Json::Value& start : stats["get_starts"]) requests += start.asInt64() == 2097152 ? 1 : 0;
    EXPECT_EQ(2, requests) << "the refused block was not requested again";
}

TEST_F(DownloadTest, ConnectionDroppedMidBlockIsResumedFromItsPosition) {
    // The connection for the 2 MiB block drops after 100000 bytes; a later request starting at
    // 2197152 shows the bytes already received were kept instead of fetching the whole block
    // again.
    Outcome outcome = Download("/gen/5242880?id=drop&drop_start=2097152&drop_after=100000&rate=1000000");
    ExpectServedFile(outcome, "/gen/5242880");
    Json::Value starts = gnettest::ServerStats("drop")["get_starts"];
    bool resumedAtDrop = false;
    for (const Json::Value& start : starts) resumedAtDrop |= start.asInt64() == 2097152 + 100000;
    EXPECT_TRUE(resumedAtDrop);
}

TEST_F(DownloadTest, RedirectIsFollowed) {
    ExpectServedFile(Download("/gen/2097152?id=redir&redirect=1"), "/gen/2097152");
}

TEST_F(DownloadTest, SizeQueryAnswered404EndsWithRemoteSizeFail) {
    // With SetMaxRetry(2), a 404 on the size query gives three HEAD requests, the first plus two
    // retries, and no target file is left behind.
    Outcome outcome = Download("/gen/1048576?id=missing&status=404",
                               [](gnet::IDownloadFile* f) { f->SetMaxRetry(2); });
    EXPECT_EQ(gnet::kDownRetRemoteSizeFail, outcome.result);
    EXPECT_EQ(3, gnettest::ServerStats("missing")["head"].asInt());
    EXPECT_FALSE(gnet::PathExists(target));
}

TEST_F(DownloadTest, ChunkedReplyWithoutLengthHasNoSize) {
    // A chunked reply carries no length, so the size stays unknown; with no retries it ends at
    // once with kDownRetRemoteSizeFail.
    Outcome outcome = Download("/gen/1048576?id=chunked&chunked=1", [](gnet::IDownloadFile* f) { f->SetMaxRetry(0); });
    EXPECT_EQ(gnet::kDownRetRemoteSizeFail, outcome.result);
}

TEST_F(DownloadTest, OnlyWebSchemesAreFetchedOrFollowed) {
    Client client;
    gnet::IDownloadFile* file = gnet::CreateDownloadFile(&client);
    file->SetMaxRetry(0);
    // DownloadFile accepts the start and returns 1; the refusal of the file scheme arrives only
    // through the over event, which WaitOver waits for.
    ASSERT_EQ(1, file->DownloadFile(1, L"file:///C:/windows/win.ini", target.c_str(), nullptr));
    ASSERT_TRUE(client.WaitOver(30000));
    EXPECT_EQ(gnet::kDownRetRemoteSizeFail, file->GetDownloadRet());
    gnet::ReleaseDownloadFile(file);

    // A redirect that points to a file URL must fail the same way as a file URL given directly.
    Outcome redirected = Download("/gen/1?id=toFile&redirect_to=file:///C:/windows/win.ini",
                                  [](gnet::IDownloadFile* f) { f->SetMaxRetry(0); });
    EXPECT_EQ(gnet::kDownRetRemoteSizeFail, redirected.result);
    EXPECT_FALSE(gnet::PathExists(target));
}

// One server ignores the range and another sends a different one; the MD5 check would catch any
// bytes written at the wrong offset.
TEST_F(DownloadTest, RangeIgnoredAboveByteZeroNeverLandsAtTheWrongOffset) {
    const char* queries[] = {"/gen/4194304?id=ignored&ignore_range=1&rate=2000000",
                             "/gen/4194304?id=wrongrange&wrong_range=1&rate=2000000"};
    for (const char* query : queries) {
        Outcome outcome = Download(query, [](gnet::IDownloadFile* f) {
            f->SetBlockSize(MiB);
            // Reuse is off so the second query does not pick up the first query's finished file;
            // the path is deleted after each run for the same reason.
            f->SetReuseSameFile(0);
        });
        ExpectServedFile(outcome, "/gen/4194304");
        DeleteFileW(outcome.path.c_str());
    }
}

TEST_F(DownloadTest, FinishedDownloadIsFoundAgainWithoutFetching) {
    ExpectServedFile(Download("/gen/2097152?id=again"), "/gen/2097152");
    // Clearing the server's counters leaves the get count below for the second run alone: zero
    // GETs and a single start callback, at the same path.
    gnettest::ResetServerId("again");
    Outcome second = Download("/gen/2097152?id=again");
    ExpectServedFile(second, "/gen/2097152");
    EXPECT_EQ(target, second.path);
    EXPECT_EQ(1, second.starts);
    EXPECT_EQ(0, gnettest::ServerStats("again")["get"].asInt());
}

TEST_F(DownloadTest, ClientStopSendsNoDownloadOverAndKeepsTheRecord) {
    const std::string query = "/gen/4194304?id=stop&rate=300000";
    Client client;
    gnet::IDownloadFile* file = gnet::CreateDownloadFile(&client);
    ASSERT_EQ(1, file->DownloadFile(3, gnettest::ServerUrl(query).c_str(), target.c_str(), nullptr));
    ASSERT_TRUE(client.WaitFirstBits(20000));
    // After a stop no over event comes within 2.5 s, and the file is no longer idle, so both
    // SetMaxRetry and a second DownloadFile are refused with 0.
    EXPECT_EQ(1, file->StopDownload());
    EXPECT_FALSE(client.WaitOver(2500));
    EXPECT_EQ(0, file->SetMaxRetry(3));  // no longer idle
    EXPECT_EQ(0, file->DownloadFile(3, gnettest::ServerUrl(query).c_str(), target.c_str(), nullptr));
    gnet::ReleaseDownloadFile(file);
    EXPECT_EQ(0, client.overs);
    // The resume record outlives the stopped download, so a later run can continue from it.
    EXPECT_TRUE(gnet::PathExists(RecordPath(query)));
}

TEST_F(DownloadTest, PreallocatedTargetIsRecordedBeforeAnyDataArrives) {
    // The server holds back every byte: a process ending now must still find
    // its full-size target through the record, all of it missing.
    const int64_t size = 3145728;
    const std::string query = "/gen/3145728?id=early&stall_after=0&stall=5";
    Client client;
    gnet::IDownloadFile* file = gnet::CreateDownloadFile(&client);
    file->SetChannelCount(3);
    ASSERT_EQ(1, file->DownloadFile(3, gnettest::ServerUrl(query).c_str(), target.c_str(), nullptr));
    // Polls up to 400 times 25 ms, about 10 s, for the start callback.
    for (int i = 0; i < 400 && client.starts == 0; ++i) Sleep(25);
    ASSERT_EQ(1, client.starts);
    EXPECT_EQ(0, client.bits);
    WIN32_FILE_ATTRIBUTE_DATA attributes = {};  // the mapped target cannot be opened for reading now
    ASSERT_TRUE(GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &attributes));
    // The two 32-bit halves make the 64-bit size, which must already be the whole 3145728 bytes
    // although no data has arrived.
    EXPECT_EQ(size, (int64_t(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow);
    // The record counts every byte as missing, since nothing was written yet.
    EXPECT_EQ(size, MissingBytesInRecord(RecordPath(query)));
    EXPECT_EQ(1, file->StopDownload());
    gnet::ReleaseDownloadFile(file);
}

// The engine's log lines of one thread, in order.
std::vector<std::string> LogLinesOfThread(const std::string& log, const std::string& threadId) {
    std::vector<std::string> lines;
    std::string tag = "[" + threadId + "]";
    for (size_t at = 0; at < log.size();) {
        size_t end = log.find("\r\n", at);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(at, end - at);
        // The "[id]" tag may sit anywhere in the line, so only lines written by that thread are
        // kept.
        if (line.find(tag) != std::string::npos) lines.push_back(line);
        at = end + 2;
    }
    return lines;
}

TEST_F(DownloadTest, SpeedLimitHoldsTheAverage) {
    const int64_t limit = 1000000;
    Outcome outcome = Download("/gen/4194304?id=limit", [&](gnet::IDownloadFile* f) { f->SetSpeedLimit(limit); });
    ExpectServedFile(outcome, "/gen/4194304");
    // Average speed must fall within 10% of the limit, here 900000 to 1100000 bytes per second.
    EXPECT_NEAR(static_cast<double>(limit), static_cast<double>(outcome.avgSpeed), limit * 0.1);
}

// Channels that together would outrun the limit are held to it; a channel
// that is to be started then is refused and one running channel is stopped
// instead. The next stop waits for that channel's over event. One connection
// in the middle of the file is cut short, so its block is started again while
// the others run at the limit.
TEST_F(DownloadTest, SpeedLimitStopsOneChannelAtATime) {
    const int64_t limit = 500000;
    gnettest::ResetServerId("limitstops");
    // The log is read once closed: its open mapping keeps others out.
    std::wstring logPath = gnet::GetEngineLogPath();
    // Closing the log first lets the file be read; logBefore keeps what was already there so it
    // can be cut off later.
    gnet::CSimpleDebugLog::DestroyInstance();
    std::string logBefore = gnettest::ReadBytes(logPath);
    // Ten blocks of 838860 bytes; the one of channel 5 is cut.
    const std::string query = "/gen/8388608?id=limitstops&rate=300000&drop_start=4194300&drop_after=100000";
    Outcome outcome = Download(query, [&](gnet::IDownloadFile* f) {
        f->SetSpeedLimit(limit);
        f->SetBlockSize(512 * 1024);
    });
    ExpectServedFile(outcome, "/gen/8388608");

    logPath = gnet::GetEngineLogPath();
    gnet::CSimpleDebugLog::DestroyInstance();
    std::string log = gnettest::ReadBytes(logPath);
    // The earlier content is removed only if the log still begins with it; otherwise the whole log
    // is searched.
    if (log.compare(0, logBefore.size(), logBefore) == 0) log = log.substr(logBefore.size());
    const std::string stopText = "Stop a Channel : ";
    size_t firstStop = log.find(stopText);
    ASSERT_NE(std::string::npos, firstStop) << "no channel was stopped for the speed limit";
    size_t open = log.rfind('[', firstStop);
    // The thread id is the text between the last '[' before the first stop and the next ']'; only
    // that thread's lines are walked below.
    std::string threadId = log.substr(open + 1, log.find(']', open) - open - 1);
    int stops = 0;
    std::string waitingFor;
    // waitingFor holds the cookie text after "Stop a Channel : "; it is cleared by that cookie's
    // over-task line, and another stop while it is set fails the test.
    for (const std::string& line : LogLinesOfThread(log, threadId)) {
        size_t stop = line.find(stopText);
        if (stop != std::string::npos) {
            EXPECT_TRUE(waitingFor.empty()) << "channel stopped before channel " << waitingFor << " ended";
            waitingFor = line.substr(stop + stopText.size());
            ++stops;
        } else if (!waitingFor.empty() &&
                   line.find("CDownloadPartOverTask::RunThreadTask, cookie = " + waitingFor) != std::string::npos) {
            waitingFor.clear();
        }
    }
    EXPECT_GE(stops, 1);
}

// Writes through the mapping until the test's resume record shows progress,
// then refuses: so the failure comes after progress was saved.
std::wstring g_recordToWaitFor;
// The file size the writer compares against: fewer missing bytes than this means the record has
// shown progress.
int64_t g_recordedFileSize = 0;

// Matches the writer hook's signature: it returns false to report a failed write.
bool WriterFailingOnceRecorded(HANDLE mapping, int64_t offset, const void* data, size_t size) {
    int64_t missing = MissingBytesInRecord(g_recordToWaitFor);
    // A negative count means the record could not be read yet, so writing goes on until the record
    // shows some bytes received.
    if (missing >= 0 && missing < g_recordedFileSize) return false;
    // Views must start on a 65536-byte boundary: offset 70000 maps from 65536 with delta 4464, and
    // the view is size + 4464 bytes long.
    int64_t start = offset / 65536 * 65536;
    size_t delta = static_cast<size_t>(offset - start);
    void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, static_cast<DWORD>(start >> 32), static_cast<DWORD>(start),
                               size + delta);
    if (!view) return false;
    memcpy(static_cast<char*>(view) + delta, data, size);
    UnmapViewOfFile(view);
    return true;
}

TEST_F(DownloadTest, WriteFailureEndsWith20016AndDeletesTargetAndRecord) {
    const std::string query = "/gen/4194304?id=writefail&rate=500000";
    g_recordToWaitFor = RecordPath(query);
    g_recordedFileSize = 4194304;
    gnet::SetMappingWriter(&WriterFailingOnceRecorded);
    Outcome outcome = Download(query);
    gnet::SetMappingWriter(nullptr);
    EXPECT_EQ(gnet::kDownRetWriteFail, outcome.result);
    // A positive percent shows the failure came after progress was saved, yet both the target and
    // its record must be gone.
    EXPECT_GT(outcome.percent, 0) << "the write failed before anything was recorded";
    EXPECT_FALSE(gnet::PathExists(target));
    EXPECT_FALSE(gnet::PathExists(RecordPath(query)));
}

// --- a killed process resumes ---------------------------------------------------

std::wstring GnetGetPath() {
    // Turns the macro's slash path into a Z: drive path with backslashes.
    std::wstring path = L"Z:" + gnet::Utf8ToWide(GNETGET_UNIX_PATH);
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

HANDLE StartGnetGet(const std::wstring& url, const std::wstring& dest) {
    // Both paths are quoted so spaces survive; the 1 MiB block size lets a part of the file be
    // recorded as done well before the end.
    std::wstring command = L"\"" + GnetGetPath() + L"\" \"" + url + L"\" \"" + dest + L"\" --block-size 1048576";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into the command line buffer, so a mutable pointer to the string's
    // data is passed.
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return nullptr;
    // Only the process handle is needed; the caller owns it and closes it.
    CloseHandle(process.hThread);
    return process.hProcess;
}

TEST_F(DownloadTest, KilledProcessResumesToTheSameDigest) {
    const std::string query = "/gen/6291456?id=kill&rate=400000";
    const int64_t size = 6291456;
    std::wstring url = gnettest::ServerUrl(query);
    std::wstring record = RecordPath(query);

    HANDLE first = StartGnetGet(url, target);
    ASSERT_NE(nullptr, first);
    bool progressed = false;
    // Polls up to 300 times 50 ms, about 15 s, until the record shows at least 2 MiB received,
    // then kills the process.
    for (int i = 0; i < 300 && !progressed; ++i) {
        Sleep(50);
        int64_t missing = MissingBytesInRecord(record);
        progressed = missing >= 0 && size - missing >= 2 * MiB;
    }
    TerminateProcess(first, 9);
    WaitForSingleObject(first, 10000);
    CloseHandle(first);
    ASSERT_TRUE(progressed) << "the first run never recorded progress";
    int64_t missingAfterKill = MissingBytesInRecord(record);
    // Some bytes must still be missing, or the second run would have nothing to resume.
    ASSERT_GT(missingAfterKill, 0);

    // Reset so that bytes counts only the second run; fewer than 5 MiB served proves more than 1
    // MiB came from the resumed record.
    gnettest::ResetServerId("kill");
    HANDLE second = StartGnetGet(url, target);
    ASSERT_NE(nullptr, second);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(second, 60000));
    DWORD exitCode = 1;
    GetExitCodeProcess(second, &exitCode);
    CloseHandle(second);
    EXPECT_EQ(0u, exitCode);
    EXPECT_EQ(gnettest::ServedMd5("/gen/6291456"), CMD5Checksum::HexOfFile(target));
    EXPECT_LT(gnettest::ServerStats("kill")["bytes"].asInt64(), size - MiB);
    // gnetget is done with a finished download: no record stays behind.
    EXPECT_FALSE(gnet::PathExists(record));
}

// --- interface rules --------------------------------------------------------

TEST_F(DownloadTest, RefusedCallsChangeNothing) {
    // A file made with no client: refused calls return 0, a header given as a string instead of an
    // array is refused, a directory as target and a null URL are refused, and releasing nullptr is
    // accepted.
    gnet::IDownloadFile* file = gnet::CreateDownloadFile(nullptr);
    EXPECT_EQ(0, file->SetChannelCount(0));
    EXPECT_EQ(0, file->SetMaxRetry(-1));
    EXPECT_EQ(0, file->SetHttpHeader(L"{\"httpheader\":\"x\"}"));
    EXPECT_EQ(1, file->SetHttpHeader(L"{\"httpheader\":[\"X-A: 1\"]}"));
    EXPECT_EQ(0, file->DownloadFile(1, L"http://127.0.0.1/", L"C:\\", nullptr));
    EXPECT_EQ(0, file->DownloadFile(1, nullptr, target.c_str(), nullptr));
    EXPECT_STREQ(L"", file->GetFinalDestPath());
    gnet::ReleaseDownloadFile(file);
    gnet::ReleaseDownloadFile(nullptr);
}

// Options of an idle file: a value is taken unless it is refused for itself.
TEST(DownloadOptionsTest, IdleFileTakesOptionsAndRefusesBadValues) {
    Client client;
    gnet::IDownloadFile* file = gnet::CreateDownloadFile(&client);
    const struct {
        const char* what;
        std::function<int(gnet::IDownloadFile*)> set;
        int expected;
    } cases[] = {
        {"retries", [](gnet::IDownloadFile* f) { return f->SetMaxRetry(3); }, 1},
        {"no retries", [](gnet::IDownloadFile* f) { return f->SetMaxRetry(0); }, 1},
        {"negative retries", [](gnet::IDownloadFile* f) { return f->SetMaxRetry(-1); }, 0},
        {"channels", [](gnet::IDownloadFile* f) { return f->SetChannelCount(2); }, 1},
        {"no channels", [](gnet::IDownloadFile* f) { return f->SetChannelCount(0); }, 0},
        {"referer", [](gnet::IDownloadFile* f) { return f->SetReferer(L"http://127.0.0.1/"); }, 1},
        {"null referer", [](gnet::IDownloadFile* f) { return f->SetReferer(nullptr); }, 0},
        {"block size", [](gnet::IDownloadFile* f) { return f->SetBlockSize(MiB); }, 1},
        {"proxy switch", [](gnet::IDownloadFile* f) { return f->SetUseIEProxy(0); }, 1},
        {"speed limit", [](gnet::IDownloadFile* f) { return f->SetSpeedLimit(100000); }, 1},
        {"no speed limit", [](gnet::IDownloadFile* f) { return f->SetNoSpeedLimit(1); }, 1},
        {"reuse", [](gnet::IDownloadFile* f) { return f->SetReuseSameFile(1); }, 1},
    };
    // All cases run in order on the same idle file, so an accepted value stays set for the cases
    // after it; zero retries is taken but zero channels is refused.
    for (const auto& c : cases) EXPECT_EQ(c.expected, c.set(file)) << c.what;
    gnet::ReleaseDownloadFile(file);
}

}  // namespace
