#pragma once
// Whether a folder may hold what the elevated program downloads and starts:
// a real directory that only trusted accounts own and can write to.
#include <windows.h>

#include <string>
#include <vector>

// A security identifier held by value.
using SidBytes = std::vector<BYTE>;

SidBytes SidOf(PSID sid);
SidBytes AdministratorsSid();
SidBytes LocalSystemSid();

// What was read about a folder through a handle that did not follow links.
struct FolderFacts {
    DWORD attributes = 0;
    std::vector<BYTE> security;  // self-relative descriptor with owner and DACL; empty when unreadable
};

// Rights that change a folder or what is in it (or what will be created in
// it, for the inheritable entries).
constexpr ACCESS_MASK kFolderWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                           FILE_DELETE_CHILD | FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC |
                                           WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED;

// Why a folder is not trusted; kTrusted when it is.
enum class FolderVerdict {
    kTrusted,
    kNotADirectory,
    kReparsePoint,
    kNoSecurity,
    kUntrustedOwner,
    kNoDacl,
    kOthersMayWrite,
};

// A directory that is no reparse point, owned by one of `trusted`, with a
// DACL whose allowing entries give write rights to no one else (inheritable
// entries included: they decide who may change the files created inside).
FolderVerdict JudgeFolder(const FolderFacts& facts, const std::vector<SidBytes>& trusted);

// The descriptor a new downloads folder is created with: owner
// Administrators; full control for SYSTEM and Administrators, inherited by
// everything inside; nothing inherited from the parent; no one else.
extern const wchar_t kAdminOnlyFolderSddl[];

// The descriptor for a process without administrator rights (Windows XP runs
// the program as the limited user who started it), which cannot give a
// folder to Administrators: the user (`userSid` as text) keeps it, with
// full control for SYSTEM, Administrators and that user, and no one else.
std::wstring LimitedUserFolderSddl(const std::wstring& userSid);
