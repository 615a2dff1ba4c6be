#pragma once
// The folder the elevated program downloads into and starts the installer
// from: a subfolder of the work folder that only Administrators and SYSTEM
// may write. It is opened and checked through its handle before every use,
// and that handle is kept (without delete sharing), so the folder cannot be
// renamed or swapped for a link while it is in use. A folder that fails the
// check is left alone and a fresh one is made beside it.
#include <windows.h>

#include <string>
#include <vector>

#include "base/ScopedHandle.h"
#include "setup/FolderTrust.h"

// The subfolder's name in the work folder; fresh ones add a random suffix.
extern const wchar_t kDownloadFolderName[];

// The accounts a downloads folder may be owned and written by: Administrators,
// SYSTEM and, for a process without administrator rights (nothing to guard
// above the user then) or under Wine, the process's own user. Wine gives
// every file its user as owner and maps DACLs onto Unix permission bits: the
// user there is the prefix's administrator, and other Unix users are what
// the bits keep out.
std::vector<SidBytes> DownloadFolderTrustees();

// Reads the facts of an open folder handle; false when they cannot be read.
bool ReadFolderFacts(HANDLE folder, FolderFacts* facts);

// Opens a folder without following a link at its last step and judges it
// through that handle (a folder that cannot be opened counts as no
// directory). The handle goes to `opened` only when the folder is trusted.
FolderVerdict OpenTrustedFolder(const std::wstring& folder, CScopedHandle* opened);

class CDownloadFolder {
public:
    CDownloadFolder() = default;
    CDownloadFolder(const CDownloadFolder&) = delete;
    CDownloadFolder& operator=(const CDownloadFolder&) = delete;

    // The work folder (ending in a backslash) the subfolder goes into. A new
    // work folder drops the folder held.
    void SetWorkFolder(const std::wstring& workFolder);
    const std::wstring& WorkFolder() const { return workFolder_; }

    // Opens the downloads folder (the one in use, else the usual one, else a
    // fresh one; each created with the admin-only descriptor when missing),
    // checks it through the handle and keeps that handle. Returns its path,
    // ending in a backslash, or empty text when no folder passes.
    std::wstring Acquire();
    // The folder in use (empty before Acquire succeeded).
    const std::wstring& Path() const { return path_; }
    // Closes the handle held; the folder stays on disk.
    void Release();

private:
    bool OpenChecked(const std::wstring& folder, bool createWhenMissing);

    std::wstring workFolder_;
    std::wstring path_;
    CScopedHandle handle_;
};
