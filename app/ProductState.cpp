/*
 * Reads what the installed product records about itself: its version and date from a small XML
 * file, its install channel from its uninstall registry key, and whether its service process is
 * running. ReadVersionXml reads the file with a size cap and passes it to ParseVersionXml, which
 * returns an empty ProductVersionInfo on any failure. The channel reader returns a fixed
 * unknown-channel text instead of an empty one.
 */
#include "app/ProductState.h"

#include <tlhelp32.h>

#include <algorithm>
#include <vector>

#include "app/InstallIdentity.h"
#include "app/Settings.h"
#include "base/RegKey.h"
#include "base/TextConvert.h"
// TinyXML as Debian builds it (with STL support) includes <iostream>, whose
// static initialiser would bring the standard streams and all of the C++
// locale into the program; the parser needs neither.
#define _GLIBCXX_IOSTREAM 1
#include "tinyxml/tinyxml.h"

const wchar_t kUninstallKeyPath[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Nuvex Brisko 4.0.0.0";

namespace {

const wchar_t kUnknownChannel[] = L"Unknown-Channel";
constexpr DWORD kChannelChars = 255;
constexpr size_t kDateChars = 10;
// A version file is a few hundred bytes; anything far larger is not one.
constexpr DWORD kVersionFileLimit = 1 << 20;

// TinyXML gives null for a missing text or attribute, and that becomes an empty string.
std::wstring FromUtf8(const char* text) { return text ? Utf8ToWide(text) : std::wstring(); }

const TiXmlElement* ChildElement(const TiXmlNode* parent, const char* name)
{
    // Names compare without regard to case, and only the first matching child counts; a null
    // parent gives null, so lookups can be chained.
    for (const TiXmlElement* child = parent ? parent->FirstChildElement() : nullptr; child;
         child = child->NextSiblingElement())
        if (_stricmp(child->Value(), name) == 0) return child;
    return nullptr;
}

bool ReadSmallFile(const std::wstring& path, std::string& contents)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD high = 0;
    DWORD size = GetFileSize(file, &high);
    // A file whose size has a high part, or that is larger than the limit, is refused before any
    // read.
    bool ok = size != INVALID_FILE_SIZE && high == 0 && size <= kVersionFileLimit;
    if (ok) {
        contents.assign(size, '\0');
        DWORD read = 0;
        // An empty file succeeds without a read; a short read fails the whole call.
        ok = size == 0 || (ReadFile(file, &contents[0], size, &read, nullptr) && read == size);
    }
    CloseHandle(file);
    return ok;
}

}  // namespace

ProductVersionInfo ParseVersionXml(const std::string& xmlText)
{
    ProductVersionInfo info;
    TiXmlDocument document;
    document.Parse(xmlText.c_str());
    if (document.Error()) return info;
    // Expects VersionInfo and then ProgramVersion as the first matching elements; if either is
    // missing, both fields stay empty.
    const TiXmlElement* program = ChildElement(ChildElement(&document, "VersionInfo"), "ProgramVersion");
    if (!program) return info;
    info.version = FromUtf8(program->GetText());
    // Only the first kDateChars (10) characters of Time are kept; a shorter attribute is kept
    // whole.
    info.date = FromUtf8(program->Attribute("Time")).substr(0, kDateChars);
    return info;
}

ProductVersionInfo ReadVersionXml(const std::wstring& path)
{
    std::string contents;
    if (!ReadSmallFile(path, contents)) return ProductVersionInfo();
    return ParseVersionXml(contents);
}

std::wstring ReadInstallChannelFrom(HKEY root, const std::wstring& subkey)
{
    HKEY key = nullptr;
    // A key that cannot be opened gives the unknown-channel text, never an empty string.
    if (RegOpenKeyExW(root, subkey.c_str(), 0, KEY_QUERY_VALUE | kSharedKeyView, &key) != ERROR_SUCCESS)
        return kUnknownChannel;
    wchar_t data[kChannelChars + 2] = {};
    // The buffer has two spare characters and the query is offered all but one of them, so a value
    // stored without its NUL still leaves room for one.
    DWORD type = 0, bytes = (kChannelChars + 1) * sizeof(wchar_t);  // the text and its NUL
    LONG status = RegQueryValueExW(key, L"InstallChannel", nullptr, &type, reinterpret_cast<BYTE*>(data), &bytes);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ) return kUnknownChannel;
    // The text ends at the returned length, capped at 255 characters, so a 256-character value
    // without a NUL loses its last character.
    data[std::min<DWORD>(bytes / sizeof(wchar_t), kChannelChars)] = 0;
    // An empty value counts as unknown too.
    return data[0] ? std::wstring(data) : std::wstring(kUnknownChannel);
}

bool IsProcessRunning(const wchar_t* executableName)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    bool found = false;
    // Names compare without regard to case, and the walk stops at the first match; a failed
    // snapshot counts as not running.
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry))
        found = _wcsicmp(entry.szExeFile, executableName) == 0;
    CloseHandle(snapshot);
    return found;
}

bool IsProductServiceRunning() { return IsProcessRunning(L"BriskoSvc.exe"); }

// Empty when the file is missing, too large or not in the expected shape.
std::wstring ReadInstalledProductVersion() { return ReadVersionXml(ProgramFolder() + L"version.xml").version; }

std::wstring ReadInstallChannel() { return ReadInstallChannelFrom(HKEY_LOCAL_MACHINE, kUninstallKeyPath); }

std::wstring ReadFallbackReportUrl() { return ExpandedRead(L"DataReport", L"ReportURL", std::wstring()); }
