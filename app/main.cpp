// Process entry of MiniSetup.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include "app/Run.h"
#include "base/DllSearch.h"
#include "report/Report.h"
#include "ui/lessdui/LessDUIDpi.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int showCommand)
{
    // Before anything can load a DLL by name.
    RestrictDllSearch();
    PreloadDllsLoadedBySystemDlls();
    // The manifest asks for per-monitor DPI awareness; where it was not
    // honoured, the process declares what this Windows supports.
    lessdui::EnableDpiAwareness();
    CoInitialize(nullptr);
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    int exitCode = RunMiniSetup(showCommand);
    // The final send is synchronous: whatever way the run ended, its reports leave now.
    ReportSend(0);
    CoUninitialize();
    return exitCode;
}
