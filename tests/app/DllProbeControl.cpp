// The control beside the planted probes. Started without arguments, it shows
// which probes the system DLLs that the program imports statically (all of
// them known DLLs, imported here too) pull in while the process starts,
// before any code of a program runs: under Wine its builtin DLLs import some
// DLLs that Windows' own do not. With DLL names as arguments it loads each of
// them by name through the ordinary search, which looks in this program's
// folder first: a probe that is not picked up then proves the set-up wrong.
#include <windows.h>
#include <objbase.h>
#include <rpc.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

namespace {

// Never called; it keeps the program's known DLLs in this import table.
void ImportTheKnownDlls()
{
    GetDesktopWindow();
    GetStockObject(WHITE_BRUSH);
    IsUserAnAdmin();
    CoTaskMemFree(nullptr);
    RegCloseKey(HKEY_CURRENT_USER);
    PathFileExistsW(L"");
    UUID uuid;
    UuidCreate(&uuid);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 0) ImportTheKnownDlls();
    int missing = 0;
    for (int i = 1; i < argc; ++i) {
        HMODULE module = LoadLibraryW(argv[i]);
        if (module) {
            FreeLibrary(module);
        } else {
            ++missing;
        }
    }
    return missing;
}
