/*
 * Decides whether a folder's security lets only listed accounts own and write it, working on
 * copied descriptor bytes and on SIDs held as byte vectors. JudgeFolder checks, in order, that the
 * entry is a directory, not a reparse point, has a valid descriptor, a trusted owner and a DACL,
 * and grants write rights only to trusted SIDs. The first failing check gives the verdict. Also
 * supplies the descriptors used when creating folders.
 */
#include "setup/FolderTrust.h"

#include <algorithm>

// Owner Administrators, and a protected DACL (not inheriting from the parent) granting full access
// to SYSTEM and Administrators, passed on to files and subfolders.
const wchar_t kAdminOnlyFolderSddl[] = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

// No owner is set, so a folder created with it takes the owner that the creating token gives new
// objects.
std::wstring LimitedUserFolderSddl(const std::wstring& userSid)
{
    return L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + userSid + L")";
}

namespace {

SidBytes WellKnownSid(WELL_KNOWN_SID_TYPE type)
{
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof sid;
    // On success, size is updated to the SID's real length, so the vector holds exactly the SID;
    // on failure it is empty.
    if (!CreateWellKnownSid(type, nullptr, sid, &size)) return SidBytes();
    return SidBytes(sid, sid + size);
}

bool IsTrustedSid(PSID sid, const std::vector<SidBytes>& trusted)
{
    return std::any_of(trusted.begin(), trusted.end(), [sid](const SidBytes& one) {
        // Empty entries, left by failed lookups, never match.
        return !one.empty() && EqualSid(sid, const_cast<BYTE*>(one.data()));
    });
}

// Deny entries only take rights away; any other allowing kind (callback,
// object, compound entries) is not understood here and so not trusted.
bool DaclLetsOnlyTrustedWrite(PACL dacl, const std::vector<SidBytes>& trusted)
{
    ACL_SIZE_INFORMATION size = {};
    if (!GetAclInformation(dacl, &size, sizeof size, AclSizeInformation)) return false;
    for (DWORD i = 0; i < size.AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry)) return false;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return false;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        if ((allowed->Mask & kFolderWriteRights) == 0) continue;
        if (!IsValidSid(&allowed->SidStart) || !IsTrustedSid(&allowed->SidStart, trusted)) return false;
    }
    return true;
}

}  // namespace

SidBytes SidOf(PSID sid)
{
    // Null or invalid SIDs give an empty vector; otherwise exactly GetLengthSid bytes are copied.
    if (!sid || !IsValidSid(sid)) return SidBytes();
    const BYTE* bytes = static_cast<const BYTE*>(sid);
    return SidBytes(bytes, bytes + GetLengthSid(sid));
}

SidBytes AdministratorsSid() { return WellKnownSid(WinBuiltinAdministratorsSid); }
SidBytes LocalSystemSid() { return WellKnownSid(WinLocalSystemSid); }

FolderVerdict JudgeFolder(const FolderFacts& facts, const std::vector<SidBytes>& trusted)
{
    if ((facts.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return FolderVerdict::kNotADirectory;
    if (facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) return FolderVerdict::kReparsePoint;
    if (facts.security.empty()) return FolderVerdict::kNoSecurity;
    auto* descriptor = const_cast<BYTE*>(facts.security.data());
    // Bytes that do not form a valid descriptor are treated like missing ones.
    if (!IsValidSecurityDescriptor(descriptor)) return FolderVerdict::kNoSecurity;

    PSID owner = nullptr;
    BOOL ownerDefaulted = FALSE;
    if (!GetSecurityDescriptorOwner(descriptor, &owner, &ownerDefaulted) || !owner || !IsValidSid(owner) ||
        !IsTrustedSid(owner, trusted))
        return FolderVerdict::kUntrustedOwner;

    // A missing or null DACL lets everyone do everything.
    BOOL present = FALSE, daclDefaulted = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &daclDefaulted) || !present || !dacl)
        return FolderVerdict::kNoDacl;
    if (!DaclLetsOnlyTrustedWrite(dacl, trusted)) return FolderVerdict::kOthersMayWrite;
    return FolderVerdict::kTrusted;
}
