/*
 * Works through the registry queue one entry at a time. Each entry name is either the plain path
 * of a package file or a raw entry with markers, and its data is the address to post to. Before
 * every entry and every attempt, the budget decides whether time is left and whether that address
 * may be tried. An entry's value is deleted only when its handler returns kRemoveEntry; where a
 * file is removed, the handler does so first.
 */
#include "report/Upload.h"

#include <windows.h>
#include <shlwapi.h>

#include <map>
#include <vector>

#include "base/ScopedHandle.h"
#include "report/Filebase.h"
#include "report/OpenSecurity.h"
#include "report/ReportFolderFile.h"
#include "report/ReportLocations.h"
#include "report/ReportQueue.h"
#include "report/http/HttpClient.h"

namespace {
constexpr uint64_t kMaxPackageSize = 0xA00000;

enum class PostOutcome { Delivered, Refused, Failed, NoConnection };

constexpr DWORD kRequestTimeout = 408;
constexpr DWORD kTooManyRequests = 429;

// A 4xx answer refuses the package for good, except a server timeout or rate
// limiting, which say "not now" like a 5xx.
PostOutcome OutcomeOfStatus(DWORD status)
{
    // Example: 204 gives Delivered, 404 gives Refused and 429 gives Failed; every 1xx, 3xx and 5xx
    // status also ends as Failed.
    if (status >= 200 && status < 300) return PostOutcome::Delivered;
    if (status == kRequestTimeout || status == kTooManyRequests) return PostOutcome::Failed;
    if (status >= 400 && status < 500) return PostOutcome::Refused;
    return PostOutcome::Failed;
}

// WinHTTP failures (codes 400 to 499) mean the server was not reached or did
// not answer in time; the other codes are local (file, argument, address).
bool IsConnectionFailure(const Vardo::httpclientexceptionW& error)
{
    return error.ErrorCode() >= 400 && error.ErrorCode() < 500;
}

void PrepareClient(Vardo::CHttpClient& client, const CUploadBudget& budget)
{
    client.SetTimeouts(budget.RequestTimeouts(GetTickCount()));
}

PostOutcome PostPackageOnce(const std::wstring& path, const std::wstring& address, const CUploadBudget& budget)
{
    try {
        Vardo::CHttpClient client;
        PrepareClient(client, budget);
        client.AddParam(L"ufile01", path.c_str(), Vardo::kParamFile);
        // Timeouts are recomputed for the connect step, so requests made later get shorter limits
        // as the deadline nears, though never below the budget's floor.
        client.BeginUpload(address, budget.RequestTimeouts(GetTickCount()).connectMs);
        std::unique_ptr<Vardo::CHttpClient::Response> response;
        // Proceed returns no response until the exchange is finished; checking the budget between
        // calls is what ends a slow transfer at the deadline.
        while (!(response = client.Proceed(1024))) {
            // A slow server must not keep the pass past its deadline.
            if (budget.Expired(GetTickCount())) return PostOutcome::Failed;
        }
        return OutcomeOfStatus(response->GetStatus());
    } catch (const Vardo::httpclientexceptionW& error) {
        // Exceptions of other types are not caught here and reach the catch-all of UploadPass.
        return IsConnectionFailure(error) ? PostOutcome::NoConnection : PostOutcome::Failed;
    }
}

bool EndsWithNoCase(const std::wstring& text, const wchar_t* suffix)
{
    size_t length = wcslen(suffix);
    return text.size() >= length && _wcsicmp(text.c_str() + text.size() - length, suffix) == 0;
}

long DayNumber(int year, int month, int day)
{
    // Days since 0000-03-01 of the proleptic Gregorian calendar.
    if (month <= 2) {
        year -= 1;
        month += 12;
    }
    // Years starting in March put the leap day last. The month term counts the days before the
    // month: month 4 gives (153+2)/5 = 31 and month 5 gives (306+2)/5 = 61.
    return 365L * year + year / 4 - year / 100 + year / 400 + (153 * (month - 3) + 2) / 5 + day - 1;
}
}  // namespace

long DaysBetween(int year1, int month1, int day1, int year2, int month2, int day2)
{
    return DayNumber(year2, month2, day2) - DayNumber(year1, month1, day1);
}

int UploadPackage(const std::wstring& path, const std::wstring& address, CUploadBudget& budget)
{
    // A queued package whose file is gone can never be sent, so its entry is dropped.
    if (!PathFileExistsW(path.c_str())) return kRemoveEntry;
    COpenSecurity security;
    // The Global prefix makes this named mutex visible across sessions, so one pass per file name
    // can post the file; the mutex is held until this function returns.
    std::wstring mutexName = std::wstring(L"Global\\Mutex_Name_") + PathFindFileNameW(path.c_str());
    CScopedHandle mutex(CreateMutexW(security.Attributes(), FALSE, mutexName.c_str()));
    if (!mutex.Valid() || GetLastError() == ERROR_ALREADY_EXISTS) return kKeepEntry;  // another pass has it

    // Held for reading until the post is done: the file cannot be swapped
    // for a link to someone else's data while it is read.
    CReportFolderFile file(path, L".dat", true);
    if (file.Missing()) return kRemoveEntry;
    if (!file.Owned()) return kKeepEntry;
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.File(), &size) || size.QuadPart == 0 || uint64_t(size.QuadPart) > kMaxPackageSize) {
        // The file is held without delete sharing, so it is released first; otherwise DeleteFileW
        // would fail.
        file.ReleaseFile();
        DeleteFileW(path.c_str());
        return kRemoveEntry;
    }

    // At most two posts, each gated by the budget: an expired deadline, or an origin marked
    // unreachable by the first attempt, stops the second.
    for (int attempt = 0; attempt < 2 && budget.NextEntry(address, GetTickCount()) == EntryStep::Try; ++attempt) {
        switch (PostPackageOnce(path, address, budget)) {
        case PostOutcome::Delivered:
        case PostOutcome::Refused:
            file.ReleaseFile();
            DeleteFileW(path.c_str());
            return kRemoveEntry;
        case PostOutcome::NoConnection:
            // Marks the origin so that later entries to the same server wait for the next pass
            // instead of using up the budget.
            budget.NoteConnectionFailed(address);
            break;
        case PostOutcome::Failed:
            break;
        }
    }
    return kKeepEntry;
}

int UploadRaw(const std::wstring& path, const std::wstring& address, long maxAgeDays, CUploadBudget& budget)
{
    // Returns 1 when the body was answered with 200, or when the file cannot be opened, is older
    // than maxAgeDays, is over 0x7FFFFFFF bytes, or cannot be buffered or read. Returns 0 when its
    // creation time is unavailable or every attempt failed.
    CScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.Valid()) return 1;
    FILETIME created = {};
    if (!GetFileTime(file.Get(), &created, nullptr, nullptr)) return 0;
    SYSTEMTIME createdDate = {}, today = {};
    FileTimeToSystemTime(&created, &createdDate);
    GetSystemTime(&today);
    long age = DaysBetween(createdDate.wYear, createdDate.wMonth, createdDate.wDay, today.wYear, today.wMonth,
                           today.wDay);
    if (maxAgeDays < age) return 1;

    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart > 0x7FFFFFFF) return 1;
    std::vector<char> bytes;
    try {
        bytes.resize(size_t(size.QuadPart));
    } catch (const std::bad_alloc&) {
        return 1;
    }
    DWORD read = 0;
    if (!bytes.empty() && (!ReadFile(file.Get(), bytes.data(), DWORD(bytes.size()), &read, nullptr) ||
                           read != bytes.size()))
        return 1;
    // The whole body is already in memory, so the handle is closed before the network wait.
    file.Reset();
    for (int attempt = 0; attempt < 4 && budget.NextEntry(address, GetTickCount()) == EntryStep::Try; ++attempt) {
        try {
            Vardo::CHttpClient client;
            PrepareClient(client, budget);
            auto response = client.RequestPost(address, bytes.data(), DWORD(bytes.size()),
                                               budget.RequestTimeouts(GetTickCount()).connectMs);
            if (response->GetStatus() == 200) return 1;
        } catch (const Vardo::httpclientexceptionW& error) {
            if (IsConnectionFailure(error)) budget.NoteConnectionFailed(address);
        }
    }
    return 0;
}

bool ParseRawEntry(const std::wstring& name, RawEntry& entry)
{
    // Example: for "p.raw<br=1><rt=A,inv=7>" the path is "p.raw" and the tail starts at "<br="; in
    // the tail, rt = 6, comma = 11, inv = 12 and the last '>' is at 17, which gives flag "A" and 7
    // days.
    size_t br = name.find(L"<br=");
    size_t firstClose = name.find(L'>');
    if (br == std::wstring::npos || firstClose == std::wstring::npos || firstClose < br) return false;
    std::wstring path = name.substr(0, br);
    std::wstring tail = name.substr(br);
    size_t rt = tail.find(L"<rt=");
    size_t comma = tail.rfind(L',');
    size_t inv = tail.find(L"inv=");
    size_t lastClose = tail.rfind(L'>');
    if (rt == std::wstring::npos || rt == 0 || comma == std::wstring::npos || inv == std::wstring::npos ||
        lastClose == std::wstring::npos)
        return false;
    if (!(rt < comma && comma < inv && inv < lastClose)) return false;
    entry.path = path;
    entry.flag = tail.substr(rt + 4, comma - rt - 4);
    entry.maxAgeDays = wcstol(tail.substr(inv + 4, lastClose - inv - 4).c_str(), nullptr, 10);
    return true;
}

int ProcessEntry(const std::wstring& name, const std::wstring& address, CUploadBudget& budget)
{
    // The queue key is writable by every user and shared with other programs
    // of the product: only files of our own report folder are ever sent or
    // deleted. Every other entry stays in the queue untouched.
    if (name.find_first_of(L"<>") == std::wstring::npos) {
        if (!IsReportFolderFile(name, L".dat")) return kKeepEntry;
        return UploadPackage(name, address, budget);
    }
    RawEntry raw;
    if (!ParseRawEntry(name, raw) || !EndsWithNoCase(raw.path, L".raw")) return kKeepEntry;
    // Holding the raw file for reading keeps it from being swapped while UploadRaw reopens it;
    // that reopen asks only for read sharing, which the hold allows.
    CReportFolderFile file(raw.path, L".raw", true);
    if (!file.Owned()) return kKeepEntry;
    if (UploadRaw(raw.path, address, raw.maxAgeDays, budget) != 1) return kKeepEntry;
    // The hold shares no delete access, so it is dropped before deleting; if the delete fails, the
    // entry is kept.
    file.ReleaseFile();
    return DeleteFileW(raw.path.c_str()) ? kRemoveEntry : kKeepEntry;
}

void UploadPass()
{
    CUploadBudget budget(GetTickCount(), kBackgroundPassMs);
    UploadPass(budget);
}

void UploadPass(CUploadBudget& budget)
{
    try {
        std::map<std::wstring, std::wstring> entries;
        // All queue values are listed before any is deleted, so deletions cannot shift the
        // enumeration indexes. Entries without an address are ignored, and the map orders the rest
        // by name.
        for (const QueueEntry& entry : ListQueueValues(ProcessingKeyPath(), 1024, 2048)) {
            if (!entry.second.empty()) entries[entry.first] = entry.second;
        }
        for (const auto& entry : entries) {
            // EndPass stops the pass at the deadline; WaitForNextPass skips only the entries whose
            // address is marked as failed.
            EntryStep step = budget.NextEntry(entry.second, GetTickCount());
            if (step == EntryStep::EndPass) break;
            if (step == EntryStep::WaitForNextPass) continue;
            if (ProcessEntry(entry.first, entry.second, budget) == kRemoveEntry)
                DeleteQueueValue(ProcessingKeyPath(), entry.first);
        }
    } catch (...) {
        // A pass never lets anything escape; the next send tries again.
    }
}
