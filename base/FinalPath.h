#pragma once
// The final path of an open file or folder: the one the file system reached
// after following every junction and link, as a plain DOS path ("C:\...",
// "\\server\share\..."). Windows Vista and later answer through
// GetFinalPathNameByHandleW, looked up at run time; on Windows XP the object's
// native name ("\Device\HarddiskVolume1\...") is translated through the drive
// letters' device names.
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

// Empty when the path cannot be had or is longer than MAX_PATH.
std::wstring FinalPathOfHandle(HANDLE handle);

// The XP way alone (what FinalPathOfHandle does without the Vista function).
std::wstring FinalPathOfHandleByObjectName(HANDLE handle);

// A drive ("C:") and the native name of its device ("\Device\HarddiskVolume1").
using DriveDevice = std::pair<std::wstring, std::wstring>;

// Translates a native object name into a DOS path with the drives given;
// empty when no drive or network prefix matches on a whole path component.
std::wstring DosPathFromNativeName(const std::wstring& nativeName, const std::vector<DriveDevice>& drives);

// The drive letters in use and their device names (QueryDosDeviceW).
std::vector<DriveDevice> CurrentDriveDevices();
