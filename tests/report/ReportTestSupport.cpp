/*
 * Gives the report tests a private, disposable place to keep reports, along with file and registry
 * helpers, UTF-8 conversion, a small WinHTTP client that steers and queries the statistics test
 * server, and a way to make symbolic links that also works under Wine. TempReportPlace swaps the
 * global report locations when built and puts the earlier ones back when destroyed, so places have
 * to be destroyed in the reverse order of their making. Every server call goes through Get, which
 * throws when no answer comes. The control calls change only how the server treats later uploads,
 * and the JSON readers throw on a body of the wrong shape.
 */
#include "ReportTestSupport.h"

#include <shlobj.h>
#include <shlwapi.h>
#include <winhttp.h>

#include <json/json.h>

#include <atomic>
#include <stdexcept>

#include "report/ReportFolderFile.h"

namespace {
// Numbers the places made within this process, so two places made in the same tick still get
// different names.
std::atomic<int> placeCounter{0};

// Deletes only the plain files at the top level, because FilesIn skips folders; if a subfolder is
// left, RemoveDirectoryW fails without any notice.
void RemoveFolder(const std::wstring& folder)
{
    for (const std::wstring& name : FilesIn(folder, L"*")) DeleteFileW((folder + L"\\" + name).c_str());
    RemoveDirectoryW(folder.c_str());
}
}  // namespace

// previous_ is read here, before SetReportLocations replaces the locations, so that the destructor
// can put them back.
TempReportPlace::TempReportPlace() : previous_(GetReportLocations())
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    int serial = ++placeCounter;
    wchar_t suffix[64] = {};
    // For example, process 4242 making its third place at tick 123456 gets the suffix
    // "4242-3-123456" and the folder %TEMP%\rptest-4242-3-123456\RpData.
    swprintf(suffix, 64, L"%lu-%d-%lu", GetCurrentProcessId(), serial, GetTickCount());
    folder_ = std::wstring(temp) + L"rptest-" + suffix + L"\\RpData";
    // The destructor deletes the key one level above DRP, the per-place <suffix> key, along with
    // everything below it.
    keyBase_ = std::wstring(L"Software\\MiniSetupTests\\") + suffix + L"\\DRP";
    ReportLocations locations;
    locations.root = HKEY_CURRENT_USER;
    locations.keyBase = keyBase_;
    locations.folder = folder_;
    SetReportLocations(locations);
    // Creates the rptest- folder and RpData in one call.
    SHCreateDirectoryExW(nullptr, folder_.c_str(), nullptr);
}

TempReportPlace::~TempReportPlace()
{
    // The old locations come back first, so no later code is pointed at the folder being deleted.
    SetReportLocations(previous_);
    RemoveFolder(folder_);
    // Removes the rptest- parent, which works only once RpData is gone and the parent is empty.
    RemoveDirectoryW(folder_.substr(0, folder_.rfind(L'\\')).c_str());
    std::wstring parent = keyBase_.substr(0, keyBase_.rfind(L'\\'));
    SHDeleteKeyW(HKEY_CURRENT_USER, parent.c_str());
}

// Returns empty bytes when the file cannot be opened. The wide share mode lets a test read a file
// that another handle holds open for writing or deleting. The result is trimmed to what the single
// ReadFile call actually read.
std::vector<uint8_t> ReadBytes(const std::wstring& path)
{
    std::vector<uint8_t> bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    LARGE_INTEGER size = {};
    GetFileSizeEx(file, &size);
    bytes.resize(size_t(size.QuadPart));
    DWORD read = 0;
    if (!bytes.empty()) ReadFile(file, bytes.data(), DWORD(bytes.size()), &read, nullptr);
    bytes.resize(read);
    CloseHandle(file);
    return bytes;
}

// CREATE_ALWAYS truncates an existing file. The only failure that throws is being unable to create
// the file.
void WriteBytes(const std::wstring& path, const std::vector<uint8_t>& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + Narrow(path));
    DWORD written = 0;
    if (!bytes.empty()) WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// Plain file names only, without the folder. The list is empty when the folder is missing or
// nothing matches.
std::vector<std::wstring> FilesIn(const std::wstring& folder, const wchar_t* pattern)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data = {};
    HANDLE find = FindFirstFileW((folder + L"\\" + pattern).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Value names of a key under the current report root, which is HKCU while a TempReportPlace
// exists. The list is empty when the key cannot be opened, and enumeration stops at the first call
// that does not succeed.
std::vector<std::wstring> QueueNames(const std::wstring& keyPath)
{
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(GetReportLocations().root, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    for (DWORD index = 0;; ++index) {
        wchar_t name[2048] = {};
        DWORD chars = 2048;
        if (RegEnumValueW(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.push_back(name);
    }
    RegCloseKey(key);
    return names;
}

// A missing file reads as zero bytes, so it is reported as a malformed package.
rp::Package DecodePackage(const std::wstring& path)
{
    rp::Package package;
    std::string error;
    if (!rp::ReadPackage(ReadBytes(path), package, error))
        throw std::runtime_error("malformed package " + Narrow(path) + ": " + error);
    return package;
}

// The first call measures the output and the second one converts. The length is passed explicitly,
// so no terminator is added; an empty input or a failed conversion gives an empty string.
std::string Narrow(const std::wstring& text)
{
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), &out[0], bytes, nullptr, nullptr);
    return out;
}

std::wstring Widen(const std::string& text)
{
    int units = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0);
    std::wstring out(size_t(units > 0 ? units : 0), L'\0');
    if (units > 0) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), int(text.size()), &out[0], units);
    return out;
}

// Expects "host:port" and splits it at the last colon. A missing variable, a missing colon or a
// port that atoi reads as 0 all leave port_ at 0, so Available() is false.
StatsServer::StatsServer()
{
    const char* address = getenv("MINISETUP_STATS_SERVER");
    if (!address) return;
    std::string text(address);
    size_t colon = text.rfind(':');
    if (colon == std::string::npos) return;
    host_ = Widen(text.substr(0, colon));
    port_ = (unsigned short)(atoi(text.c_str() + colon + 1));
}

std::wstring StatsServer::Address(const std::wstring& path) const
{
    return L"http://" + host_ + L":" + std::to_wstring(port_) + path;
}

// Opens a new session for each request, with no proxy, and reads until no more data is available.
// Any HTTP status comes back as a body. Only a failed send or receive throws; a read that fails
// partway through returns the body read so far.
std::vector<uint8_t> StatsServer::Get(const std::wstring& path)
{
    std::vector<uint8_t> body;
    HINTERNET session = WinHttpOpen(L"report-tests", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0);
    HINTERNET connection = session ? WinHttpConnect(session, host_.c_str(), port_, 0) : nullptr;
    HINTERNET request = connection ? WinHttpOpenRequest(connection, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                                        WINHTTP_DEFAULT_ACCEPT_TYPES, 0)
                                   : nullptr;
    bool ok = request && WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) &&
              WinHttpReceiveResponse(request, nullptr);
    while (ok) {
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(request, &available) || available == 0) break;
        size_t at = body.size();
        body.resize(at + available);
        DWORD read = 0;
        if (!WinHttpReadData(request, body.data() + at, available, &read)) break;
        body.resize(at + read);
    }
    if (request) WinHttpCloseHandle(request);
    if (connection) WinHttpCloseHandle(connection);
    if (session) WinHttpCloseHandle(session);
    if (!ok) throw std::runtime_error("statistics server did not answer " + Narrow(path));
    return body;
}

// The answer goes into the query as given, without escaping. A delay of 0.5 becomes "0.500000".
void StatsServer::SetAnswer(const std::wstring& answer, double delaySeconds)
{
    Get(L"/_control?answer=" + answer + L"&delay=" + std::to_wstring(delaySeconds));
}

void StatsServer::GoDown(double seconds) { Get(L"/_control?answer=down&down_for=" + std::to_wstring(seconds)); }

void StatsServer::Trickle(double seconds)
{
    Get(L"/_control?answer=trickle&trickle_for=" + std::to_wstring(seconds));
}

void StatsServer::Reset() { Get(L"/_reset"); }

// Uploads keep the order of the server's list. A filename or error that is missing or not a string
// becomes empty.
std::vector<ReceivedUpload> StatsServer::Received()
{
    std::vector<uint8_t> body = Get(L"/_received");
    Json::Value list;
    Json::Reader reader;
    if (!reader.parse(std::string(body.begin(), body.end()), list) || !list.isArray())
        throw std::runtime_error("statistics server listing is not JSON");
    std::vector<ReceivedUpload> uploads;
    for (const Json::Value& item : list) {
        ReceivedUpload upload;
        upload.kind = item["kind"].asString();
        upload.filename = item["filename"].isString() ? item["filename"].asString() : "";
        upload.ok = item["ok"].asBool();
        upload.error = item["error"].isString() ? item["error"].asString() : "";
        upload.answer = item["answer"].asString();
        upload.size = size_t(item["size"].asUInt());
        uploads.push_back(upload);
    }
    return uploads;
}

// When the body is not a JSON object, for example an error text, it is put into the exception
// message.
TlsCounts StatsServer::Tls()
{
    std::vector<uint8_t> body = Get(L"/_tls");
    Json::Value counts;
    Json::Reader reader;
    if (!reader.parse(std::string(body.begin(), body.end()), counts) || !counts.isObject())
        throw std::runtime_error("statistics server has no TLS listener: " + std::string(body.begin(), body.end()));
    TlsCounts tls;
    tls.port = counts["port"].asUInt();
    tls.connections = counts["connections"].asInt();
    tls.handshakes = counts["handshakes"].asInt();
    tls.requests = counts["requests"].asInt();
    return tls;
}

// A missing port or a port of 0 counts as no black hole. The address uses the server's host with
// the path /upload.
std::wstring StatsServer::BlackHoleAddress()
{
    std::vector<uint8_t> body = Get(L"/_blackhole");
    Json::Value hole;
    Json::Reader reader;
    if (!reader.parse(std::string(body.begin(), body.end()), hole) || !hole.isObject() || !hole["port"].asUInt())
        throw std::runtime_error("statistics server has no black hole: " + std::string(body.begin(), body.end()));
    return L"http://" + host_ + L":" + std::to_wstring(hole["port"].asUInt()) + L"/upload";
}

std::vector<uint8_t> StatsServer::ReceivedBytes(size_t index) { return Get(L"/_received/" + std::to_wstring(index)); }

namespace {
using UnixNameOf = char*(CDECL*)(const wchar_t*);

// Wine returns a string on the process heap that the caller has to free. The result is empty when
// Wine gives no host name.
std::string HostPath(UnixNameOf unixNameOf, const std::wstring& path)
{
    char* name = unixNameOf(path.c_str());
    if (!name) return std::string();
    std::string text = name;
    HeapFree(GetProcessHeap(), 0, name);
    return text;
}

// commandLine is taken by value because CreateProcessW may write into its buffer. The call waits
// at most 30 s; on time-out the process is killed and code stays 1, so the result is false.
bool RunAndWaitQuietly(std::wstring commandLine)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    DWORD code = 1;
    if (WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
    else TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code == 0;
}
}  // namespace

// Wine is recognised by kernel32 exporting wine_get_unix_file_name.
bool MakeSymbolicLink(const std::wstring& link, const std::wstring& target, bool folder)
{
    auto unixNameOf = reinterpret_cast<UnixNameOf>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixNameOf) {
        // Wine accepts CreateSymbolicLinkW without making a link, so the host's ln makes it.
        std::string hostLink = HostPath(unixNameOf, link), hostTarget = HostPath(unixNameOf, target);
        if (hostLink.empty() || hostTarget.empty()) return false;
        // Z: reaches the host's root under Wine. The exit code is ignored, because success is
        // judged by the polling below.
        RunAndWaitQuietly(L"Z:\\bin\\ln -s \"" + Widen(hostTarget) + L"\" \"" + Widen(hostLink) + L"\"");
    } else {
        const DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
        CreateSymbolicLinkW(link.c_str(), target.c_str(), (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | kUnprivileged);
    }
    // Made when the name now leads somewhere else (Wine marks only folder
    // links as reparse points). Wine does not follow a host program to its
    // end, so the link may appear a moment after ln was started.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened as well. The check polls up to 100
        // times, 50 ms apart, so about five seconds in all.
        HANDLE opened = CreateFileW(link.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (opened != INVALID_HANDLE_VALUE) {
            const std::wstring final = FinalPathOf(opened);
            CloseHandle(opened);
            if (!final.empty() && _wcsicmp(final.c_str(), link.c_str()) != 0) return true;
        }
        Sleep(50);
    }
    // The name never led anywhere else within the polling time.
    return false;
}
