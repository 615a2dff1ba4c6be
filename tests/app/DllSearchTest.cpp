// The DLL search of a program started from a download folder: restricted to
// the system folder where the system can, the current folder taken out where
// it cannot (Windows XP), and every delay-loaded DLL loaded by full path from
// the system folder, except the side-by-side common controls.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/DllSearch.h"

namespace {

struct SearchCalls {
    static DWORD defaultFlags;
    static std::wstring dllDirectory;
    static int defaultCalls;
    static int directoryCalls;
    static BOOL defaultAnswer;

    static void Reset()
    {
        defaultFlags = 0;
        dllDirectory = L"(not called)";
        defaultCalls = directoryCalls = 0;
        defaultAnswer = TRUE;
    }
    static BOOL WINAPI SetDefault(DWORD flags)
    {
        ++defaultCalls;
        defaultFlags = flags;
        return defaultAnswer;
    }
    static BOOL WINAPI SetDirectory(LPCWSTR folder)
    {
        ++directoryCalls;
        dllDirectory = folder ? folder : L"(null)";
        return TRUE;
    }
};
DWORD SearchCalls::defaultFlags;
std::wstring SearchCalls::dllDirectory;
int SearchCalls::defaultCalls;
int SearchCalls::directoryCalls;
BOOL SearchCalls::defaultAnswer;

TEST(DllSearch, SystemFolderOnlyWhereTheSystemOffersIt)
{
    SearchCalls::Reset();
    EXPECT_EQ(DllSearchRestriction::SystemFolderOnly,
              RestrictDllSearch(SearchCalls::SetDefault, SearchCalls::SetDirectory));
    EXPECT_EQ(DWORD(LOAD_LIBRARY_SEARCH_SYSTEM32), SearchCalls::defaultFlags);
    EXPECT_EQ(0, SearchCalls::directoryCalls);
}

TEST(DllSearch, WithoutDefaultDirectoriesTheCurrentFolderIsTakenOut)
{
    // Windows XP and Vista or 7 without the update have no SetDefaultDllDirectories;
    // a system that refuses it is treated alike.
    for (bool present : {false, true}) {
        SearchCalls::Reset();
        SearchCalls::defaultAnswer = FALSE;
        EXPECT_EQ(DllSearchRestriction::CurrentFolderRemoved,
                  RestrictDllSearch(present ? SearchCalls::SetDefault : nullptr, SearchCalls::SetDirectory))
            << "SetDefaultDllDirectories present: " << present;
        EXPECT_EQ(1, SearchCalls::directoryCalls);
        EXPECT_EQ(L"", SearchCalls::dllDirectory) << "an empty folder takes the current folder out";
    }
    SearchCalls::Reset();
    EXPECT_EQ(DllSearchRestriction::None, RestrictDllSearch(nullptr, nullptr));
}

TEST(DllSearch, ThisSystemRestrictsToTheSystemFolder)
{
    // Wine, like Windows 8 and later, has SetDefaultDllDirectories.
    EXPECT_EQ(DllSearchRestriction::SystemFolderOnly, RestrictDllSearch());
}

TEST(DllSearch, DelayLoadedDllsComeFromTheSystemFolder)
{
    const std::wstring system = L"C:\\Windows\\system32";
    struct Case {
        const char* name;
        const wchar_t* target;
    } cases[] = {
        {"VERSION.dll", L"C:\\Windows\\system32\\VERSION.dll"},
        {"winhttp.dll", L"C:\\Windows\\system32\\winhttp.dll"},
        // Common controls 6 come from the side-by-side assembly the manifest names.
        {"COMCTL32.DLL", L"COMCTL32.DLL"},
        {"comctl32.dll", L"comctl32.dll"},
        // Nothing but a plain file name is taken.
        {"..\\version.dll", L""},
        {"C:\\Downloads\\version.dll", L""},
        {"sub/version.dll", L""},
        {"C:version.dll", L""},
        {"..", L""},
        {"", L""},
        {nullptr, L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.target, DelayLoadTarget(c.name, system)) << (c.name ? c.name : "(null)");
    }
    EXPECT_EQ(L"", DelayLoadTarget("version.dll", L"")) << "no system folder, no path";
    EXPECT_EQ(L"", DelayLoadTarget(std::string(MAX_PATH, 'a').c_str(), system));
}

}  // namespace
