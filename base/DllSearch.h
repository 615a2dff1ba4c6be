#pragma once
// The program is usually started, elevated, from a download folder that any
// web page can drop files into. No DLL may come from there: the search is
// restricted to the system folder before anything else runs, and every
// system DLL that Windows does not protect as a "known DLL" is imported
// through delay-loading and loaded from the system folder by full path
// (on Windows XP the program's folder cannot be taken out of the search).
#include <windows.h>

#include <string>

using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
using SetDllDirectoryFn = BOOL(WINAPI*)(LPCWSTR);

// How the search was restricted.
enum class DllSearchRestriction { SystemFolderOnly, CurrentFolderRemoved, None };

// Uses SetDefaultDllDirectories (system folder only) where it exists and
// works; else SetDllDirectoryW(L""), which takes the current folder out.
DllSearchRestriction RestrictDllSearch(SetDefaultDllDirectoriesFn setDefaultDirectories,
                                       SetDllDirectoryFn setDllDirectory);
// The same with the functions of this system's kernel32, looked up at run
// time. The first call of the process.
DllSearchRestriction RestrictDllSearch();

// Loads from the system folder, by full path, the DLLs that system DLLs used
// by the program load by name themselves (the theme library behind common
// controls 6, the certificate library behind WinHTTP and Schannel). Where the
// search cannot be restricted (Windows XP), such a load by name would look
// in the program's folder first; once loaded, a DLL is found by its name.
void PreloadDllsLoadedBySystemDlls();

// What a delay-loaded DLL is loaded by: its full path in `systemFolder`, or
// its bare name for the DLLs that the program's manifest takes from a
// side-by-side assembly (common controls 6), which a path would bypass.
// Empty for a name that is not a plain file name.
std::wstring DelayLoadTarget(const char* dllName, const std::wstring& systemFolder);
