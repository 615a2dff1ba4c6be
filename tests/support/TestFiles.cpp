/*
 * Reads and writes whole files through Win32 handles, removes a folder tree depth first, and
 * creates a folder whose DACL is applied after creation. Each function opens and closes its own
 * handles and reports failure as false. RemoveTree returns nothing and leaves behind whatever it
 * could not delete.
 */
#include "TestFiles.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

bool WriteBytes(const std::wstring& path, const std::string& bytes)
{
    // Share mode 0 keeps other openers out while the file is written, and CREATE_ALWAYS truncates
    // any existing file.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // A write that stores fewer bytes than asked counts as a failure, even when WriteFile itself
    // returns success.
    const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    CloseHandle(file);
    return ok;
}

bool ReadBytes(const std::wstring& path, std::string* bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // The buffer is sized from the file's size before reading, so a file that changes size between
    // the two calls makes the read count differ and the call fail.
    bytes->assign(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    // An empty file never reaches ReadFile and succeeds with an empty string.
    const bool ok = bytes->empty() ||
                    (ReadFile(file, &(*bytes)[0], static_cast<DWORD>(bytes->size()), &read, nullptr) &&
                     read == bytes->size());
    CloseHandle(file);
    return ok;
}

bool FileExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW data;
    // Names are appended directly to folder, so it must end in a backslash: "C:\t\" searches
    // "C:\t\*" and a child "a" becomes "C:\t\a".
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + name;
            const bool isDir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            const bool isLink = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            // A directory reparse point is removed with RemoveDirectoryW and never descended into,
            // so files behind a junction are not touched.
            if (isDir && !isLink)
                RemoveTree(path + L"\\");
            else if (isDir)
                RemoveDirectoryW(path.c_str());
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    // This runs even when the search found nothing, and it fails without notice if anything inside
    // could not be deleted.
    RemoveDirectoryW(folder.c_str());
}

bool MakeFolderWithDacl(const std::wstring& folder, const wchar_t* sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The system allocates the descriptor, and it is freed with LocalFree on every path after this
    // point.
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    // Evaluation short-circuits: an SDDL without a DACL stops before any folder is made, an
    // existing folder is reused, and the DACL goes onto the named folder only after it exists.
    bool made = GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) && present &&
                (CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) &&
                SetNamedSecurityInfoW(const_cast<wchar_t*>(folder.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, dacl, nullptr) == ERROR_SUCCESS;
    LocalFree(descriptor);
    return made;
}
