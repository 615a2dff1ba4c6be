/*
 * Turns manifest bytes into an UpdateManifest and keeps the check copy on disk for the later
 * self-check. ReadUpdateManifest deletes any old copy, reads at most 1 MiB, parses through
 * ReadManifestText, refuses a package name or address that could not be used, and writes the copy
 * beside the manifest. CheckUpdateManifest later hashes that copy, records the digest as a report
 * item and compares it with listMd5. A check without a freshly written copy fails.
 */
#include "setup/UpdateManifest.h"

#include <windows.h>

#include <cwchar>
#include <cwctype>
#include <iterator>
#include <utility>

#include "base/DebugLog.h"
#include "base/MD5Checksum.h"
#include "base/TextConvert.h"
#include "report/Report.h"
#include "setup/ManifestCheckCopy.h"

namespace {

constexpr uint32_t kItemManifestDigest = 0x04001B6E;
constexpr int kReportKind = 0;
// 251 characters plus the four of ".exe" make 255.
constexpr size_t kMaxFileNameChars = 251;  // leaves room for ".exe"

// An item attribute as text; empty when the item does not have it.
std::wstring AttributeText(const ManifestAttributes& attributes, const char* name)
{
    auto found = attributes.item.find(name);
    return found == attributes.item.end() ? std::wstring() : Utf8ToWide(found->second);
}

void ReadItem(const ManifestAttributes& attributes, UpdateManifest* m)
{
    m->name = AttributeText(attributes, "name");
    m->version = AttributeText(attributes, "version");
    m->type = AttributeText(attributes, "type");
    m->mode = AttributeText(attributes, "mode");
    m->requireAdmin = AttributeText(attributes, "require_admin");
    m->parameter = AttributeText(attributes, "parameter");
    m->size = AttributeText(attributes, "size");
    m->md5 = AttributeText(attributes, "md5");
    m->url = AttributeText(attributes, "url");
    const std::wstring thread = AttributeText(attributes, "thread");
    // wcstol gives 0 for text that is not a number, so thread="abc" sets 0 channels; only a
    // missing attribute keeps the caller's value.
    if (!thread.empty())
        m->thread = static_cast<int>(std::wcstol(thread.c_str(), nullptr, 10));
    m->promotionPolicy = AttributeText(attributes, "promotion_policy");
    m->policyMd5 = AttributeText(attributes, "policy_md5");
}

bool IsReservedFileNameChar(wchar_t c)
{
    // Control characters, zero included, and the characters Windows reserves in file names are
    // refused.
    return c < 0x20 || std::wcschr(L"<>:\"/\\|?*", c) != nullptr;
}

bool IsDeviceName(std::wstring stem)
{
    // Trailing blanks are trimmed and case folded, so "con  " counts as CON.
    while (!stem.empty() && stem.back() == L' ')
        stem.pop_back();
    for (wchar_t& c : stem)
        c = static_cast<wchar_t>(std::towupper(c));
    static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$"};
    for (const wchar_t* device : kDevices)
        if (stem == device)
            return true;
    const bool numbered = stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0);
    // 0xB9, 0xB2 and 0xB3 are the superscript digits one, two and three. "lpt1" is a device;
    // "COM10" is five characters and is not.
    return numbered && ((stem[3] >= L'0' && stem[3] <= L'9') || stem[3] == 0xB9 || stem[3] == 0xB2 || stem[3] == 0xB3);
}

bool HexDigest(const std::wstring& text)
{
    if (text.size() != 32)
        return false;
    for (wchar_t c : text)
        if (!std::iswxdigit(c))
            return false;
    return true;
}

bool ReadWholeFile(const std::wstring& path, std::string* bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = false;
    LARGE_INTEGER size;
    // The size is checked before allocating, so a file over 1 MiB fails here unread.
    if (GetFileSizeEx(file, &size) && size.QuadPart <= static_cast<LONGLONG>(kMaxManifestBytes)) {
        bytes->resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        // An empty file reads as success with no bytes and is left for the parser to refuse.
        ok = bytes->empty() ||
             (ReadFile(file, &(*bytes)[0], static_cast<DWORD>(bytes->size()), &read, nullptr) &&
              read == bytes->size());
    }
    CloseHandle(file);
    return ok;
}

// Writes to "<path>.tmp" and moves it over `path` once every byte is written.
bool WriteFileReplacing(const std::wstring& path, const std::string& bytes)
{
    const std::wstring temp = path + L".tmp";
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool complete = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                          written == bytes.size();
    CloseHandle(file);
    // COPY_ALLOWED lets the move cross volumes; WRITE_THROUGH returns only once the move is on
    // disk. A temporary file that cannot be moved is removed later by DeleteManifestFiles.
    return complete && MoveFileExW(temp.c_str(), path.c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH);
}

}  // namespace

bool IsPlainFileName(const std::wstring& name)
{
    if (name.empty() || name.size() > kMaxFileNameChars)
        return false;
    for (wchar_t c : name)
        if (IsReservedFileNameChar(c))
            return false;
    // Windows drops trailing dots and blanks, and ".." walks out of the folder.
    if (name.find(L"..") != std::wstring::npos || name.back() == L'.' || name.back() == L' ')
        return false;
    // Only the part before the first dot is tested, so "nul.txt" is refused like "nul".
    return !IsDeviceName(name.substr(0, name.find(L'.')));
}

bool IsHttpAddress(const std::wstring& url)
{
    size_t hostStart = 0;
    if (_wcsnicmp(url.c_str(), L"http://", 7) == 0)
        hostStart = 7;
    else if (_wcsnicmp(url.c_str(), L"https://", 8) == 0)
        hostStart = 8;
    else
        return false;
    // Blanks and control characters anywhere refuse the address, not just in the host.
    for (wchar_t c : url)
        if (c <= 0x20 || c == 0x7F)
            return false;
    const size_t hostEnd = url.find_first_of(L"/?#", hostStart);
    return (hostEnd == std::wstring::npos ? url.size() : hostEnd) > hostStart;
}

bool ParseUpdateManifest(std::string bytes, UpdateManifest* manifest, std::string* checkCopy)
{
    ManifestAttributes attributes;
    std::string error;
    try {
        // The same reading as the release tool's, so both agree on every manifest.
        if (!ReadManifestText(std::move(bytes), &attributes, &error)) {
            DebugLog(L"Manifest refused: %hs", error.c_str());
            return false;
        }
    } catch (...) {
        // Memory exhaustion while parsing or printing.
        DebugLog(L"Manifest refused: out of memory");
        return false;
    }
    // Starts from the caller's record, so thread keeps its value when absent, and the caller's
    // record changes only after every check has passed.
    UpdateManifest read = *manifest;
    read.listMd5 = Utf8ToWide(attributes.listMd5);
    ReadItem(attributes, &read);
    if (!IsPlainFileName(read.name) || !IsHttpAddress(read.url)) {
        DebugLog(L"Manifest refused: package name \"%s\" or address \"%s\" is not usable", read.name.c_str(),
                 read.url.c_str());
        return false;
    }
    if (checkCopy != nullptr)
        *checkCopy = std::move(attributes.checkCopy);
    *manifest = read;
    return true;
}

std::wstring ManifestCheckCopyPath(const std::wstring& path)
{
    return path + L"_";
}

void DeleteManifestFiles(const std::wstring& path)
{
    const std::wstring copy = ManifestCheckCopyPath(path);
    DeleteFileW(path.c_str());
    DeleteFileW(copy.c_str());
    DeleteFileW((copy + L".tmp").c_str());
}

bool ReadUpdateManifest(const std::wstring& path, UpdateManifest* manifest)
{
    // An old copy must never stand in for this manifest's.
    const std::wstring copyPath = ManifestCheckCopyPath(path);
    // Deleted before reading, so a parse or write failure leaves no copy for the check to find.
    DeleteFileW(copyPath.c_str());

    std::string bytes;
    std::string copy;
    if (!ReadWholeFile(path, &bytes) || !ParseUpdateManifest(std::move(bytes), manifest, &copy))
        return false;
    WriteFileReplacing(copyPath, copy);  // a failed write leaves no copy: the check fails
    return true;
}

bool CheckUpdateManifest(const std::wstring& path, const UpdateManifest& manifest)
{
    // An empty result is taken as a copy that could not be opened.
    std::string digest = CMD5Checksum::HexOfFile(ManifestCheckCopyPath(path));
    const bool opened = !digest.empty();
    // 32 zeros are reported in its place, so the report item always holds a digest-shaped value.
    if (!opened)
        digest.assign(32, '0');
    const std::wstring digestText = Utf8ToWide(digest);
    ReportSetText(kItemManifestDigest, digestText.c_str(), kReportKind);
    // A listMd5 that is not 32 hex digits fails even if the texts would compare equal, for example
    // when both are empty.
    return opened && HexDigest(manifest.listMd5) && _wcsicmp(digestText.c_str(), manifest.listMd5.c_str()) == 0;
}
