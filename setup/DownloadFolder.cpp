/*
 * Makes, opens and vets the downloads subfolder of a work folder. Acquire tries the folder already
 * in use, then the usual name, then up to eight names with a random suffix. For each, OpenChecked
 * creates the folder when it is missing and hands it to OpenTrustedFolder, which opens it without
 * following a final link, reads its attributes and security through that handle and judges them
 * with JudgeFolder against DownloadFolderTrustees. Only a folder that passes keeps its handle in
 * the object, together with its path.
 */
#include "setup/DownloadFolder.h"

#include <objbase.h>
#include <aclapi.h>
#include <sddl.h>

#include <cwchar>

#include "base/DebugLog.h"

const wchar_t kDownloadFolderName[] = L"brk_downloads";

namespace {

// Fresh folders tried after the usual one failed its check.
constexpr int kFreshFolderAttempts = 8;

// Wine is recognised by the wine_get_version export in ntdll; plain Windows has no such export.
bool RunningOnWine()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The buffer holds TOKEN_USER followed by room for the largest SID, because the token writes the
// SID into the same buffer. Any failure gives an empty SidBytes, which never matches in
// IsTrustedSid.
SidBytes ProcessUserSid()
{
    CScopedHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Receive())) return SidBytes();
    alignas(TOKEN_USER) BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    if (!GetTokenInformation(token.Get(), TokenUser, buffer, sizeof buffer, &size)) return SidBytes();
    return SidOf(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
}

// The suffix is a dot and the first GUID field as eight hex digits, so Data1 0x1A2B3C4D gives
// "brk_downloads.1A2B3C4D". The tick count XOR process id is used only when CoCreateGuid fails.
std::wstring FreshFolderName()
{
    GUID guid = {};
    if (FAILED(CoCreateGuid(&guid))) guid.Data1 = GetTickCount() ^ GetCurrentProcessId();
    wchar_t suffix[16];
    swprintf(suffix, 16, L".%08lX", static_cast<unsigned long>(guid.Data1));
    return std::wstring(kDownloadFolderName) + suffix;
}

// A null token makes CheckTokenMembership test the calling thread's effective token. False when
// the Administrators SID cannot be built or the call fails.
bool RunsAsAdministrator()
{
    SidBytes admins = AdministratorsSid();
    BOOL member = FALSE;
    return !admins.empty() && CheckTokenMembership(nullptr, admins.data(), &member) && member;
}

// Returns empty text for an empty SID or a failed conversion. The API's buffer is copied and then
// freed with LocalFree.
std::wstring SidText(const SidBytes& sid)
{
    LPWSTR text = nullptr;
    if (sid.empty() || !ConvertSidToStringSidW(const_cast<BYTE*>(sid.data()), &text)) return std::wstring();
    std::wstring copy(text);
    LocalFree(text);
    return copy;
}

// Creates the folder only administrators may write (or, without
// administrator rights, only this user and administrators); an existing one
// is left as it is (the check decides about it).
void CreateDownloadFolder(const std::wstring& folder)
{
    const std::wstring sddl =
        RunsAsAdministrator() ? kAdminOnlyFolderSddl : LimitedUserFolderSddl(SidText(ProcessUserSid()));
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // If the descriptor cannot be built, nothing is created, and OpenChecked judges whatever
    // already exists at that path.
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return;
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    // The result is ignored on purpose. An existing folder makes the call fail and stays
    // untouched.
    CreateDirectoryW(folder.c_str(), &attributes);
    LocalFree(descriptor);
}

// The folder's own entry in its parent, read by name. Wine follows a folder
// link even when asked to open the link itself and marks only the name as a
// reparse point; on Windows the handle already tells.
DWORD EntryAttributes(const std::wstring& folder)
{
    // Trailing backslashes are stripped so that FindFirstFileW looks up the folder's own entry. A
    // failed lookup returns 0, which adds no reparse flag.
    std::wstring entry = folder;
    while (!entry.empty() && entry.back() == L'\\') entry.pop_back();
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(entry.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return 0;
    FindClose(find);
    return data.dwFileAttributes;
}

// Text for the log line in OpenChecked; "?" covers values outside the enum.
const wchar_t* VerdictText(FolderVerdict verdict)
{
    switch (verdict) {
    case FolderVerdict::kTrusted: return L"trusted";
    case FolderVerdict::kNotADirectory: return L"not a directory";
    case FolderVerdict::kReparsePoint: return L"a reparse point";
    case FolderVerdict::kNoSecurity: return L"without readable security";
    case FolderVerdict::kUntrustedOwner: return L"owned by someone else";
    case FolderVerdict::kNoDacl: return L"open to everyone";
    case FolderVerdict::kOthersMayWrite: return L"writable by others";
    }
    return L"?";
}

}  // namespace

// Built once per process, at the first call, and returned by copy. A later change of token or
// rights does not change the list.
std::vector<SidBytes> DownloadFolderTrustees()
{
    static const std::vector<SidBytes> trustees = [] {
        std::vector<SidBytes> sids{AdministratorsSid(), LocalSystemSid()};
        if (RunningOnWine() || !RunsAsAdministrator()) sids.push_back(ProcessUserSid());
        return sids;
    }();
    return trustees;
}

// Security is cleared first, so a failure leaves no stale bytes. The descriptor bytes are copied
// into the facts so that JudgeFolder can read the owner and DACL after the system's buffer is
// freed.
bool ReadFolderFacts(HANDLE folder, FolderFacts* facts)
{
    BY_HANDLE_FILE_INFORMATION information = {};
    if (!GetFileInformationByHandle(folder, &information)) return false;
    facts->attributes = information.dwFileAttributes;
    facts->security.clear();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                        nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const DWORD length = GetSecurityDescriptorLength(descriptor);
    const BYTE* bytes = static_cast<const BYTE*>(descriptor);
    facts->security.assign(bytes, bytes + length);
    LocalFree(descriptor);
    return true;
}

FolderVerdict OpenTrustedFolder(const std::wstring& folder, CScopedHandle* opened)
{
    // Clearing first makes `opened` empty on every verdict other than trusted.
    opened->Reset();
    // Not following a link at the last step, and without delete sharing so
    // that nobody renames or replaces the folder while the handle is held.
    HANDLE handle = CreateFileW(folder.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                nullptr);
    if (handle == INVALID_HANDLE_VALUE) return FolderVerdict::kNotADirectory;
    FolderFacts facts;
    const bool read = ReadFolderFacts(handle, &facts);
    // The reparse flag from the name lookup is ORed into the handle's attributes, so either source
    // is enough to reject a link.
    facts.attributes |= EntryAttributes(folder) & FILE_ATTRIBUTE_REPARSE_POINT;
    const FolderVerdict verdict = read ? JudgeFolder(facts, DownloadFolderTrustees()) : FolderVerdict::kNoSecurity;
    // The handle is kept only for a trusted folder; on any other verdict it is closed here.
    if (verdict == FolderVerdict::kTrusted) opened->Reset(handle);
    else CloseHandle(handle);
    return verdict;
}

void CDownloadFolder::SetWorkFolder(const std::wstring& workFolder)
{
    // The same work folder keeps the held folder. A different one drops the handle and path, so
    // Acquire never reuses a folder from the old work folder.
    if (workFolder == workFolder_) return;
    Release();
    path_.clear();
    workFolder_ = workFolder;
}

void CDownloadFolder::Release() { handle_.Reset(); }

std::wstring CDownloadFolder::Acquire()
{
    // With no work folder set, no folder is tried.
    if (workFolder_.empty()) return std::wstring();
    // The folder in use first: its resume records belong to the downloads in it.
    if (!path_.empty() && OpenChecked(path_, true)) return path_;
    if (OpenChecked(workFolder_ + kDownloadFolderName + L"\\", true)) return path_;
    // Each attempt draws a new random name and creates that folder, so a blocked name is skipped
    // and not retried.
    for (int attempt = 0; attempt < kFreshFolderAttempts; ++attempt) {
        if (OpenChecked(workFolder_ + FreshFolderName() + L"\\", true)) return path_;
    }
    DebugLog(L"no downloads folder in %s passes its check", workFolder_.c_str());
    // After every candidate has failed, both the handle and the path are cleared, so Path() reads
    // empty.
    Release();
    path_.clear();
    return std::wstring();
}

bool CDownloadFolder::OpenChecked(const std::wstring& folder, bool createWhenMissing)
{
    if (createWhenMissing) CreateDownloadFolder(folder);
    // OpenTrustedFolder closes any handle held so far before opening. After a failed check handle_
    // is empty, while path_ still names the earlier folder.
    const FolderVerdict verdict = OpenTrustedFolder(folder, &handle_);
    if (verdict != FolderVerdict::kTrusted) {
        DebugLog(L"downloads folder %s is %s: not used", folder.c_str(), VerdictText(verdict));
        return false;
    }
    path_ = folder;
    return true;
}
