// The downloads folder: who may own and write it, the descriptor it is made
// with, and what happens to a folder in its place that fails the check.
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TestFolder.h"
#include "setup/DownloadFolder.h"
#include "setup/FolderTrust.h"
#include "setup/WorkFolder.h"

namespace {

// Parses the SDDL string into a self-relative descriptor, copies its GetSecurityDescriptorLength
// bytes and frees the LocalAlloc'd original. It returns an empty vector when the SDDL does not
// parse.
std::vector<BYTE> DescriptorOf(const wchar_t* sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
        return {};
    const BYTE* bytes = static_cast<const BYTE*>(descriptor);
    std::vector<BYTE> copy(bytes, bytes + GetSecurityDescriptorLength(descriptor));
    LocalFree(descriptor);
    return copy;
}

// Returns empty SidBytes when the text is not a valid SID.
SidBytes SidFromText(const wchar_t* text)
{
    PSID sid = nullptr;
    if (!ConvertStringSidToSidW(text, &sid)) return {};
    SidBytes bytes = SidOf(sid);
    LocalFree(sid);
    return bytes;
}

// The trusted accounts used by most cases: Administrators and LocalSystem.
const std::vector<SidBytes> kAdminsAndSystem{AdministratorsSid(), LocalSystemSid()};

struct JudgeCase {
    const char* what;
    DWORD attributes;
    // A null sddl leaves facts.security empty, which is how the "descriptor unreadable" case is
    // built.
    const wchar_t* sddl;  // null: no readable descriptor
    FolderVerdict expected;
};

// The attributes are judged as well as the descriptor: a file or a junction fails even with the
// admin-only descriptor. An owner outside the trusted list fails even when only BA is granted. Any
// write-type grant to someone else fails, including FILE_ADD_FILE (0x2), FILE_DELETE_CHILD (0x40),
// WRITE_DAC, GENERIC_ALL and inherit-only grants to Users or CREATOR OWNER. Read-and-list access
// (0x1200a9) and a deny entry for Everyone both still pass.
TEST(FolderTrust, JudgeTable)
{
    const DWORD dir = FILE_ATTRIBUTE_DIRECTORY;
    const JudgeCase cases[] = {
        {"admin-only, as made", dir, kAdminOnlyFolderSddl, FolderVerdict::kTrusted},
        {"owned by SYSTEM", dir, L"O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", FolderVerdict::kTrusted},
        {"users may read and list", dir, L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)", FolderVerdict::kTrusted},
        {"everyone denied writing", dir, L"O:BAD:(D;OICI;FA;;;WD)(A;OICI;FA;;;BA)", FolderVerdict::kTrusted},
        {"a file in its place", FILE_ATTRIBUTE_ARCHIVE, kAdminOnlyFolderSddl, FolderVerdict::kNotADirectory},
        {"a junction", dir | FILE_ATTRIBUTE_REPARSE_POINT, kAdminOnlyFolderSddl, FolderVerdict::kReparsePoint},
        {"descriptor unreadable", dir, nullptr, FolderVerdict::kNoSecurity},
        {"owned by a user", dir, L"O:S-1-5-21-1-2-3-1001D:P(A;OICI;FA;;;BA)", FolderVerdict::kUntrustedOwner},
        {"owned by Users", dir, L"O:BUD:P(A;OICI;FA;;;BA)", FolderVerdict::kUntrustedOwner},
        {"everyone may write", dir, L"O:BAD:(A;OICI;FA;;;BA)(A;OICI;FW;;;WD)", FolderVerdict::kOthersMayWrite},
        {"users may add files", dir, L"O:BAD:(A;OICI;FA;;;BA)(A;;0x2;;;BU)", FolderVerdict::kOthersMayWrite},
        {"users may delete children", dir, L"O:BAD:(A;;0x40;;;BU)", FolderVerdict::kOthersMayWrite},
        {"users may change the DACL", dir, L"O:BAD:(A;;WD;;;BU)", FolderVerdict::kOthersMayWrite},
        {"users get all by generic right", dir, L"O:BAD:(A;;GA;;;BU)", FolderVerdict::kOthersMayWrite},
        {"files made inside writable by users", dir, L"O:BAD:(A;OICI;FA;;;BA)(A;OICIIO;FA;;;BU)",
         FolderVerdict::kOthersMayWrite},
        {"creator owner may write", dir, L"O:BAD:(A;OICI;FA;;;BA)(A;OICIIO;FA;;;CO)", FolderVerdict::kOthersMayWrite},
        {"a user may write", dir, L"O:BAD:(A;OICI;FA;;;BA)(A;OICI;FA;;;S-1-5-21-1-2-3-1001)",
         FolderVerdict::kOthersMayWrite},
    };
    for (const JudgeCase& c : cases) {
        FolderFacts facts;
        facts.attributes = c.attributes;
        if (c.sddl) {
            facts.security = DescriptorOf(c.sddl);
            // An empty result means the SDDL itself failed to parse, which would otherwise turn
            // the case into the unreadable-descriptor case.
            ASSERT_FALSE(facts.security.empty()) << c.what;
        }
        EXPECT_EQ(c.expected, JudgeFolder(facts, kAdminsAndSystem)) << c.what;
    }
}

// Both a present NULL DACL and an absent DACL give kNoDacl. The first MakeSelfRelativeSD call,
// with a null buffer, only reports the size the descriptor needs.
TEST(FolderTrust, NullDaclLetsEveryoneWrite)
{
    SECURITY_DESCRIPTOR absolute;
    ASSERT_TRUE(InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION));
    SidBytes admins = AdministratorsSid();
    ASSERT_TRUE(SetSecurityDescriptorOwner(&absolute, admins.data(), FALSE));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&absolute, TRUE, nullptr, FALSE));
    DWORD size = 0;
    MakeSelfRelativeSD(&absolute, nullptr, &size);
    FolderFacts facts;
    facts.attributes = FILE_ATTRIBUTE_DIRECTORY;
    facts.security.resize(size);
    ASSERT_TRUE(MakeSelfRelativeSD(&absolute, facts.security.data(), &size));
    EXPECT_EQ(FolderVerdict::kNoDacl, JudgeFolder(facts, kAdminsAndSystem));

    // No DACL at all is the same.
    ASSERT_TRUE(SetSecurityDescriptorDacl(&absolute, FALSE, nullptr, FALSE));
    size = 0;
    MakeSelfRelativeSD(&absolute, nullptr, &size);
    facts.security.assign(size, 0);
    ASSERT_TRUE(MakeSelfRelativeSD(&absolute, facts.security.data(), &size));
    EXPECT_EQ(FolderVerdict::kNoDacl, JudgeFolder(facts, kAdminsAndSystem));
}

// The same descriptor is judged by the list passed in: it is untrusted without the owning user,
// trusted once that SID is added, and untrusted with an empty list even though SYSTEM has full
// access.
TEST(FolderTrust, OnlyTheGivenAccountsCountAsTrusted)
{
    FolderFacts facts;
    facts.attributes = FILE_ATTRIBUTE_DIRECTORY;
    facts.security = DescriptorOf(L"O:S-1-5-21-1-2-3-1001D:P(A;OICI;FA;;;S-1-5-21-1-2-3-1001)(A;OICI;FA;;;SY)");
    EXPECT_EQ(FolderVerdict::kUntrustedOwner, JudgeFolder(facts, kAdminsAndSystem));
    std::vector<SidBytes> withUser = kAdminsAndSystem;
    withUser.push_back(SidFromText(L"S-1-5-21-1-2-3-1001"));
    EXPECT_EQ(FolderVerdict::kTrusted, JudgeFolder(facts, withUser));
    EXPECT_EQ(FolderVerdict::kUntrustedOwner, JudgeFolder(facts, {}));
}

// Without administrator rights the folder stays with its user, and only that
// user counts besides Administrators and SYSTEM.
TEST(FolderTrust, LimitedUserFolderIsTheUsersAndAdministratorsOnly)
{
    const std::wstring user = L"S-1-5-21-1-2-3-1001";
    FolderFacts facts;
    facts.attributes = FILE_ATTRIBUTE_DIRECTORY;
    // LimitedUserFolderSddl supplies everything after the owner, which is prefixed here as "O:"
    // followed by the user's SID.
    facts.security = DescriptorOf((L"O:" + user + LimitedUserFolderSddl(user)).c_str());
    ASSERT_FALSE(facts.security.empty());
    EXPECT_EQ(FolderVerdict::kUntrustedOwner, JudgeFolder(facts, kAdminsAndSystem));
    std::vector<SidBytes> withUser = kAdminsAndSystem;
    withUser.push_back(SidFromText(user.c_str()));
    EXPECT_EQ(FolderVerdict::kTrusted, JudgeFolder(facts, withUser));
    // Swaps the last trusted SID for a different user (…-1002), so the owner is no longer in the
    // list.
    withUser.back() = SidFromText(L"S-1-5-21-1-2-3-1002");
    EXPECT_EQ(FolderVerdict::kUntrustedOwner, JudgeFolder(facts, withUser)) << "another user";
}

// The descriptor a downloads folder is made with.
TEST(FolderTrust, NewFolderDescriptorIsAdministratorsAndSystemOnly)
{
    // The descriptor must have Administrators as owner, a protected DACL, and exactly two allow
    // entries with FILE_ALL_ACCESS and object and container inheritance, for SYSTEM first and then
    // Administrators.
    std::vector<BYTE> security = DescriptorOf(kAdminOnlyFolderSddl);
    ASSERT_FALSE(security.empty());
    PSECURITY_DESCRIPTOR descriptor = security.data();

    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    ASSERT_TRUE(GetSecurityDescriptorOwner(descriptor, &owner, &defaulted));
    EXPECT_EQ(AdministratorsSid(), SidOf(owner));

    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << "nothing may be inherited from the work folder";

    BOOL present = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
    ASSERT_TRUE(present && dacl);
    ASSERT_EQ(2, dacl->AceCount);
    std::vector<SidBytes> grantees;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, &entry));
        auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        EXPECT_EQ(ACCESS_ALLOWED_ACE_TYPE, ace->Header.AceType);
        EXPECT_EQ(DWORD(FILE_ALL_ACCESS), ace->Mask);
        EXPECT_EQ(OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, ace->Header.AceFlags);
        grantees.push_back(SidOf(&ace->SidStart));
    }
    EXPECT_EQ((std::vector<SidBytes>{LocalSystemSid(), AdministratorsSid()}), grantees);
}

// Allowing entries of the folder's DACL as read back: who may do anything at all.
std::vector<SidBytes> GranteesOf(const std::wstring& folder)
{
    std::vector<SidBytes> grantees;
    HANDLE opened = CreateFileW(folder.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return grantees;
    FolderFacts facts;
    if (ReadFolderFacts(opened, &facts)) {
        BOOL present = FALSE, defaulted = FALSE;
        PACL dacl = nullptr;
        if (GetSecurityDescriptorDacl(facts.security.data(), &present, &dacl, &defaulted) && present && dacl) {
            for (DWORD i = 0; i < dacl->AceCount; ++i) {
                void* entry = nullptr;
                if (GetAce(dacl, i, &entry) && static_cast<ACE_HEADER*>(entry)->AceType == ACCESS_ALLOWED_ACE_TYPE)
                    grantees.push_back(SidOf(&static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart));
            }
        }
    }
    CloseHandle(opened);
    return grantees;
}

// Returns only the verdict; the handle OpenTrustedFolder fills in is closed when opened goes out
// of scope.
FolderVerdict VerdictOf(const std::wstring& folder)
{
    CScopedHandle opened;
    return OpenTrustedFolder(folder, &opened);
}

TEST(DownloadFolder, MadeInTheWorkFolderOnlyForAdministratorsAndKept)
{
    CTestFolder work(L"downloads");
    CDownloadFolder downloads;
    downloads.SetWorkFolder(work.Path());
    // The expected path is formed by plain concatenation, so work.Path() must already end in a
    // backslash; the folder name gets a trailing one.
    const std::wstring expected = work.Path() + kDownloadFolderName + L"\\";
    ASSERT_EQ(expected, downloads.Acquire());
    EXPECT_EQ(expected, downloads.Path());
    EXPECT_EQ(FolderVerdict::kTrusted, VerdictOf(expected));

    // As the system reads it back, nobody but the trusted accounts is granted
    // anything (under Wine: no access for other Unix users).
    const std::vector<SidBytes> trustees = DownloadFolderTrustees();
    // Every SID that receives an allow entry must be among DownloadFolderTrustees().
    for (const SidBytes& grantee : GranteesOf(expected)) {
        EXPECT_NE(trustees.end(), std::find(trustees.begin(), trustees.end(), grantee))
            << "the downloads folder grants rights to someone else";
    }

    EXPECT_EQ(expected, downloads.Acquire()) << "the same folder on every use";
}

TEST(DownloadFolder, WithoutWorkFolderThereIsNone)
{
    // With no work folder set, Acquire returns an empty string.
    CDownloadFolder downloads;
    EXPECT_EQ(L"", downloads.Acquire());
}

// A folder in the downloads folder's place that fails the check is not used
// and not written to; a fresh one beside it is.
struct SpoiledCase {
    const char* what;
    const wchar_t* sddl;  // the folder found in place (null: a plain file)
};

TEST(DownloadFolder, SpoiledFolderIsLeftAloneAndAFreshOneTaken)
{
    // The second case grants Everyone 0x1200ab, which is the read-and-list mask 0x1200a9 plus
    // FILE_ADD_FILE (0x2).
    const SpoiledCase cases[] = {
        {"everyone may write", L"D:P(A;OICI;FA;;;WD)"},
        {"everyone may add files", L"D:P(A;OICI;FA;;;BA)(A;OICI;0x1200ab;;;WD)"},
        {"a file in its place", nullptr},
    };
    for (const SpoiledCase& c : cases) {
        CTestFolder work(L"spoiled");
        const std::wstring spoiled = work.Path() + kDownloadFolderName;
        if (c.sddl) {
            ASSERT_TRUE(MakeFolderWithDacl(spoiled, c.sddl)) << c.what;
            // Confirms that the prepared folder really fails the check before CDownloadFolder sees
            // it.
            ASSERT_NE(FolderVerdict::kTrusted, VerdictOf(spoiled)) << c.what;
        } else {
            ASSERT_TRUE(WriteBytes(spoiled, "someone's file")) << c.what;
        }

        CDownloadFolder downloads;
        downloads.SetWorkFolder(work.Path());
        const std::wstring taken = downloads.Acquire();
        ASSERT_FALSE(taken.empty()) << c.what;
        EXPECT_NE(spoiled + L"\\", taken) << c.what;
        // The fresh folder's path starts with the spoiled path followed by '.', so it is created
        // beside the spoiled folder under a derived name.
        EXPECT_EQ(0u, taken.find(spoiled + L".")) << c.what << ": not beside it";
        EXPECT_EQ(FolderVerdict::kTrusted, VerdictOf(taken)) << c.what;
        EXPECT_EQ(taken, downloads.Acquire()) << c.what << ": the fresh folder stays in use";
        // Gives up the folder before the next case creates a new work folder.
        downloads.Release();
    }
}

// The build puts a folder link "brk_downloads" to "setup_reparse_target" in
// "setup_linked_work" next to the test program.
TEST(DownloadFolder, LinkInItsPlaceIsNeverFollowed)
{
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring bin(self, length);
    bin.erase(bin.find_last_of(L'\\') + 1);
    const std::wstring work = bin + L"setup_linked_work\\";
    const std::wstring target = bin + L"setup_reparse_target\\";
    // A precondition supplied by the build rather than created here; without it the test would not
    // exercise a link at all.
    ASSERT_TRUE(IsReparsePoint(work + kDownloadFolderName)) << "the build's folder link is missing";

    CDownloadFolder downloads;
    downloads.SetWorkFolder(work);
    const std::wstring taken = downloads.Acquire();
    ASSERT_FALSE(taken.empty());
    // The taken folder must be a fresh sibling whose name starts with the link's path followed by
    // '.', not the link itself.
    ASSERT_EQ(0u, taken.find(work + kDownloadFolderName + L".")) << std::string(taken.begin(), taken.end());
    EXPECT_TRUE(WriteBytes(taken + L"config.xml", "manifest"));
    // Writing into the taken folder must leave the link's target empty.
    EXPECT_FALSE(FileExists(target + L"config.xml"));
    downloads.Release();
    // Removes only the fresh folder; the final check confirms that the link survives.
    RemoveTree(taken);
    EXPECT_TRUE(IsReparsePoint(work + kDownloadFolderName)) << "the link itself is left alone";
}

}  // namespace
