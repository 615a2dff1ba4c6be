// The final path of an open handle: the native-name translation used where
// GetFinalPathNameByHandleW does not exist (Windows XP), on a table of names,
// and both ways on a real folder and file.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "base/FinalPath.h"
#include "base/ScopedHandle.h"

namespace {

// D:'s device name begins with C:'s, so matching must stop at a whole path component, not a bare
// prefix.
const std::vector<DriveDevice> kDrives = {
    {L"C:", L"\\Device\\HarddiskVolume1"},
    {L"D:", L"\\Device\\HarddiskVolume11"},
    {L"Z:", L"\\Device\\CdRom0"},
};

TEST(DosPathFromNativeName, TranslatesDrivesNetworkAndDosNames)
{
    struct Case {
        const wchar_t* native;
        const wchar_t* dos;
    } cases[] = {
        {L"\\Device\\HarddiskVolume1\\ProgramData\\RpData", L"C:\\ProgramData\\RpData"},
        {L"\\Device\\HarddiskVolume1", L"C:\\"},
        // A device name that is a prefix of another's must match on a whole component.
        {L"\\Device\\HarddiskVolume11\\x", L"D:\\x"},
        {L"\\Device\\HarddiskVolume111\\x", L""},
        {L"\\device\\cdrom0\\setup.exe", L"Z:\\setup.exe"},
        {L"\\Device\\Mup\\server\\share\\f.txt", L"\\\\server\\share\\f.txt"},
        {L"\\Device\\LanmanRedirector\\server\\share", L"\\\\server\\share"},
        {L"\\Device\\Mup", L""},
        {L"\\??\\C:\\Users\\a", L"C:\\Users\\a"},
        {L"\\??\\UNC\\server\\share", L"\\\\server\\share"},
        {L"\\Device\\Unknown7\\x", L""},
        {L"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.dos, DosPathFromNativeName(c.native, kDrives)) << c.native;
}

TEST(DosPathFromNativeName, RefusesPathsLongerThanMaxPath)
{
    // The translation would be "C:\" plus 260 characters, 263 in all, past MAX_PATH.
    std::wstring longName = L"\\Device\\HarddiskVolume1\\" + std::wstring(MAX_PATH, L'a');
    EXPECT_EQ(L"", DosPathFromNativeName(longName, kDrives));
}

TEST(FinalPathOfHandle, XpTranslationAgreesWithTheVistaFunctionOnAFolderAndAFile)
{
    wchar_t temp[MAX_PATH] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    std::wstring folder = std::wstring(temp) + L"final-path-test";
    CreateDirectoryW(folder.c_str(), nullptr);
    std::wstring file = folder + L"\\probe.txt";
    {
        // FILE_FLAG_BACKUP_SEMANTICS is needed to open a handle to a folder.
        CScopedHandle folderHandle(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        CScopedHandle fileHandle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        ASSERT_TRUE(folderHandle.Valid());
        ASSERT_TRUE(fileHandle.Valid());
        for (HANDLE handle : {folderHandle.Get(), fileHandle.Get()}) {
            std::wstring vista = FinalPathOfHandle(handle);
            ASSERT_FALSE(vista.empty());
            // Compared without case, since the two routes may spell the same path differently.
            EXPECT_EQ(0, _wcsicmp(vista.c_str(), FinalPathOfHandleByObjectName(handle).c_str()))
                << vista << " / " << FinalPathOfHandleByObjectName(handle);
        }
        // The file's final path must be its folder's final path plus its name.
        EXPECT_EQ(0, _wcsicmp((FinalPathOfHandle(folderHandle.Get()) + L"\\probe.txt").c_str(),
                              FinalPathOfHandle(fileHandle.Get()).c_str()));
    }
    // Runs after the inner scope has closed both handles; the file was opened without sharing.
    DeleteFileW(file.c_str());
    RemoveDirectoryW(folder.c_str());
}

}  // namespace
