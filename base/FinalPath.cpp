/*
 * Finds the final DOS path of an open handle. FinalPathOfHandle calls GetFinalPathNameByHandleW
 * when kernel32 exports it and strips its "\\?\" or "\\?\UNC\" prefix. Otherwise it falls back to
 * FinalPathOfHandleByObjectName. That path reads the native object name through ntdll's
 * NtQueryObject and maps it to a drive letter with DosPathFromNativeName, using the
 * drive-to-device table from CurrentDriveDevices. Both system functions are looked up once and
 * cached in function-local statics. Every failure yields an empty string.
 */
#include "base/FinalPath.h"

#include <wchar.h>

namespace {

// The extra characters leave room for the "\\?\UNC\" prefix that is stripped afterwards.
constexpr DWORD kFinalPathChars = MAX_PATH + 8;

using GetFinalPathNameByHandleFn = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);

GetFinalPathNameByHandleFn VistaFinalPathFunction()
{
    // kernel32 is always loaded; the name is simply absent before Vista.
    static const auto function = reinterpret_cast<GetFinalPathNameByHandleFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetFinalPathNameByHandleW")));
    return function;
}

bool StartsWithComponent(const std::wstring& text, const std::wstring& prefix)
{
    // The match ignores case and must end at a whole component. "\Device\HarddiskVolume1" matches
    // "\Device\HarddiskVolume1\a" but not "\Device\HarddiskVolume10\a", because the next character
    // there is '1', not '\'.
    if (prefix.empty() || text.size() < prefix.size()) return false;
    if (_wcsnicmp(text.c_str(), prefix.c_str(), prefix.size()) != 0) return false;
    return text.size() == prefix.size() || text[prefix.size()] == L'\\';
}

// Paths of MAX_PATH characters or more become empty, so a result always fits a MAX_PATH buffer
// with its terminator.
std::wstring WithinLimit(std::wstring path) { return path.size() < MAX_PATH ? path : std::wstring(); }

// The native name of a handle's object (NtQueryObject, ObjectNameInformation).
std::wstring NativeObjectName(HANDLE handle)
{
    struct UnicodeString {
        USHORT Length;
        USHORT MaximumLength;
        PWSTR Buffer;
    };
    using NtQueryObjectFn = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    static const auto query = reinterpret_cast<NtQueryObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
    if (!query) return std::wstring();
    constexpr int kObjectNameInformation = 1;
    // The name follows its UNICODE_STRING header in the same buffer.
    alignas(8) BYTE buffer[sizeof(UnicodeString) + (MAX_PATH * 2 + 64) * sizeof(wchar_t)] = {};
    ULONG returned = 0;
    // A negative status means failure, including a name too long for the buffer.
    if (query(handle, kObjectNameInformation, buffer, sizeof(buffer), &returned) < 0) return std::wstring();
    const auto* name = reinterpret_cast<const UnicodeString*>(buffer);
    const BYTE* end = buffer + sizeof(buffer);
    if (!name->Buffer || name->Length == 0) return std::wstring();
    const BYTE* start = reinterpret_cast<const BYTE*>(name->Buffer);
    // The name is copied only if its pointer and length lie inside the local buffer.
    if (start < buffer || start > end || name->Length > end - start) return std::wstring();
    return std::wstring(name->Buffer, name->Length / sizeof(wchar_t));
}

}  // namespace

std::wstring DosPathFromNativeName(const std::wstring& nativeName, const std::vector<DriveDevice>& drives)
{
    // "\??\C:\..." is already a DOS path in the native namespace.
    if (nativeName.compare(0, 4, L"\\??\\") == 0) {
        std::wstring rest = nativeName.substr(4);
        if (rest.compare(0, 4, L"UNC\\") == 0) return WithinLimit(L"\\\\" + rest.substr(4));
        return WithinLimit(rest);
    }
    for (const wchar_t* network : {L"\\Device\\Mup", L"\\Device\\LanmanRedirector"}) {
        // The length check rejects a bare "\Device\Mup\". "\Device\Mup\srv\share" becomes
        // "\\srv\share".
        if (StartsWithComponent(nativeName, network) && nativeName.size() > wcslen(network) + 1)
            return WithinLimit(L"\\" + nativeName.substr(wcslen(network)));
    }
    for (const DriveDevice& drive : drives) {
        if (StartsWithComponent(nativeName, drive.second)) {
            std::wstring rest = nativeName.substr(drive.second.size());
            // The first drive in letter order wins. A bare device name maps to the drive root, for
            // example "C:\".
            return WithinLimit(drive.first + (rest.empty() ? L"\\" : rest));
        }
    }
    return std::wstring();
}

std::vector<DriveDevice> CurrentDriveDevices()
{
    std::vector<DriveDevice> drives;
    DWORD mask = GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter) {
        if (!(mask & (1u << letter))) continue;
        wchar_t drive[3] = {wchar_t(L'A' + letter), L':', 0};
        wchar_t device[MAX_PATH] = {};
        if (QueryDosDeviceW(drive, device, MAX_PATH)) drives.emplace_back(drive, device);
    }
    return drives;
}

std::wstring FinalPathOfHandleByObjectName(HANDLE handle)
{
    std::wstring native = NativeObjectName(handle);
    if (native.empty()) return std::wstring();
    // The drive table is read again on each call, so letters mapped since the last call are seen.
    return DosPathFromNativeName(native, CurrentDriveDevices());
}

std::wstring FinalPathOfHandle(HANDLE handle)
{
    GetFinalPathNameByHandleFn finalPath = VistaFinalPathFunction();
    if (!finalPath) return FinalPathOfHandleByObjectName(handle);
    wchar_t buffer[kFinalPathChars] = {};
    DWORD length = finalPath(handle, buffer, kFinalPathChars, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // Zero means failure. A length at or above the buffer size is the size the call needed, so the
    // path did not fit.
    if (length == 0 || length >= kFinalPathChars) return std::wstring();
    std::wstring path(buffer, length);
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\\\" + path.substr(8);
    if (path.compare(0, 4, L"\\\\?\\") == 0) return path.substr(4);
    return path;
}
