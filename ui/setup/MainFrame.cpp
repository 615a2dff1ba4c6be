/*
 * Builds and runs the setup window: Create registers the class and passes the object as the
 * creation parameter, WindowProc binds it to the handle, and HandleMessage routes each message to
 * a handler. WM_CREATE does the start-up in a fixed order: pick and create the destination folder,
 * make the helper windows and tray icon, size, shape and centre the window, run the system checks,
 * send the creation report, and then either press Install (silent run) or open the custom panel.
 * The repaint timers follow the window's visibility and page through SyncRepaintTimers. WM_DESTROY
 * stops the timers, tears down the helpers and ends the message loop.
 */
#include "ui/setup/MainFrame.h"

#include <windowsx.h>

#include "base/AppSettings.h"
#include "base/DebugLog.h"
#include "report/Report.h"
#include "setup/SetupReport.h"
#include "setup/SystemCheck.h"
#include "ui/lessdui/LessDUIDpi.h"
#include "ui/lessdui/LessDUIScale.h"
#include "ui/lessdui/LessDUIWindowClass.h"
#include "ui/setup/Environment.h"
#include "ui/setup/MainFrameDisks.h"
#include "ui/setup/ThankPageSkip.h"

CMainFrame* g_mainFrame = nullptr;

namespace {

// The class is registered by the first Create, with WindowProc as its procedure.
lessdui::CWindowClass g_frameClass(L"NuvexMiniSetupFrame", L"IDR_MAINFRAME");
// Every report call in this file uses this kind.
constexpr int kReportKind = 0;

// A version that cannot be read counts as unsupported, so the window shows the unsupported page.
bool IsSupportedSystem()
{
    OSVERSIONINFOEXW version = {};
    if (!Env().WindowsVersion(&version)) return false;
    return IsSupportedWindowsVersion(version.dwMajorVersion, version.dwMinorVersion, version.wServicePackMajor,
                                     version.wProductType, Env().ProcessorArchitecture());
}

// Moves `box` (a window rectangle) into `area` as far as it fits.
RECT ClampInto(RECT box, const RECT& area)
{
    const int width = box.right - box.left;
    const int height = box.bottom - box.top;
    // The right and bottom edges are pulled in first, then the left and top. For example, with an
    // area from 0 to 1000 and a box from 900 that is 300 wide, the left edge becomes 700.
    if (box.right > area.right) box.left = area.right - width;
    if (box.bottom > area.bottom) box.top = area.bottom - height;
    // A box wider or taller than the area ends with its left or top on the area's edge and
    // overflows on the right or bottom, so its top-left corner stays visible.
    if (box.left < area.left) box.left = area.left;
    if (box.top < area.top) box.top = area.top;
    box.right = box.left + width;
    box.bottom = box.top + height;
    return box;
}

}  // namespace

// Uses default seams and no drives object, so the system's drives are used.
CMainFrame::CMainFrame() : CMainFrame(DownloadControlSeams()) {}

CMainFrame::CMainFrame(const DownloadControlSeams& seams, IFrameDisks* disks)
    : downloadControl(seams), disks_(disks ? *disks : SystemFrameDisks()), tray_(*this),
      taskbarCreated_(TaskbarCreatedMessage())
{
    HMODULE module = GetModuleHandleW(nullptr);
    texts_.Load(module, Env().UserDefaultLangId());
    if (!view_.Load(module)) DebugLog(L"some images of the window are missing");
    view_.SetTexts(&texts_);
    // The language is taken from what the text table settled on, which can differ from the user's
    // default language.
    state_.langId = texts_.CurrentLangId();
    state_.languageName = texts_.CurrentName();
    // When the work folder cannot be set up, the custom panel opens at start so the user can pick
    // another place.
    if (!downloadControl.InitWorkFolder()) openPanelAtStart_ = true;
}

CMainFrame::~CMainFrame()
{
    // WM_NCDESTROY clears hwnd_, so the window is destroyed here only if it still exists.
    if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
    // A download still failed at exit is recorded as the window object goes away.
    if (downloadUnfinished_) ReportMark(frame_items::kDownloadUnfinished, kReportKind);
}

HWND CMainFrame::Create(HWND parent, const RECT& rect, DWORD style, DWORD exStyle)
{
    if (!g_frameClass.Register(&CMainFrame::WindowProc)) return nullptr;
    // The rectangle's right and bottom are passed as the width and height, so callers put the size
    // there.
    return CreateWindowExW(exStyle, g_frameClass.Name(), kMainFrameTitle, style, rect.left, rect.top, rect.right,
                           rect.bottom, parent, nullptr, GetModuleHandleW(nullptr), this);
}

LRESULT CALLBACK CMainFrame::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = lessdui::WindowObject<CMainFrame>(hwnd, message, lParam);
    // When no object is found, the message goes to the default procedure.
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    // hwnd_ is stored on the first message, so every handler from then on has the handle.
    if (message == WM_NCCREATE) self->hwnd_ = hwnd;
    return self->HandleMessage(message, wParam, lParam);
}

LRESULT CMainFrame::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A failed registration leaves the id at 0; the second test keeps WM_NULL from being taken for
    // a taskbar restart, on which the tray adds its icon again.
    if (message == taskbarCreated_ && taskbarCreated_ != 0) {
        tray_.OnTaskbarCreated();
        return 0;
    }
    switch (message) {
    case WM_CREATE:
        OnCreate();
        return 0;
    case WM_PAINT:
        view_.Paint(hwnd_, state_);
        return 0;
    case WM_ERASEBKGND:
        return 1;  // the page covers the whole client area
    case WM_TIMER:
        OnTimer(wParam);
        return 0;
    case WM_SYSCOMMAND:
        return OnSysCommand(wParam, lParam);
    case WM_MOUSEMOVE:
        OnMouseMove(lParam);
        return 0;
    case WM_LBUTTONDOWN:
        OnLButtonDown(lParam);
        return 0;
    case WM_LBUTTONUP:
        OnLButtonUp(lParam);
        return 0;
    case WM_MOUSELEAVE:
        OnMouseLeave();
        return 0;
    case WM_SETCURSOR:
        if (OnSetCursor()) return TRUE;
        break;
    case WM_KEYDOWN:
        // Keys the frame does not handle fall through to the default procedure.
        if (OnKeyDown(wParam, (lParam & kKeyWasDown) != 0)) return 0;
        break;
    case WM_WINDOWPOSCHANGED:
        // Showing, hiding and minimising all arrive here, so the timers follow visibility; the
        // break lets the default procedure still run.
        SyncRepaintTimers();
        accessibility_.Update();  // shown or hidden
        break;
    case WM_GETOBJECT: {
        LRESULT result = 0;
        if (accessibility_.OnGetObject(wParam, lParam, &result)) return result;
        break;
    }
    case kMsgAccessibleAction:
        OnAccessibleAction(wParam);
        return 0;
    case WM_COMMAND:
        if (tray_.OnCommand(wParam)) return 0;
        break;
    case kTrayCallbackMessage:
        tray_.OnCallback(lParam);
        return 0;
    case WM_COPYDATA:
        OnInstallerResult(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        // TRUE is returned even when the block is refused.
        return TRUE;
    case kMsgDownloadStarted:
        OnDownloadStarted();
        return 0;
    case kMsgDownloadProgress:
        OnDownloadProgress(lParam);
        return 0;
    case kMsgDownloadOver:
        OnDownloadOver(wParam, lParam);
        return 0;
    case kMsgInstallerStarting:
        OnInstallerStarting();
        return 0;
    case kMsgInstallProgress:
        OnInstallProgress(wParam);
        return 0;
    case kMsgInstallerEnded:
        OnInstallerEnded(lParam == kInstallerNotStarted);
        return 0;
    case lessdui::kMsgDpiChanged:
        // Windows sends it on the window's own thread. Sent from another
        // thread or process, its rectangle pointer cannot be trusted.
        if (!InSendMessage()) OnDpiChanged(LOWORD(wParam), reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_NCDESTROY: {
        // The handle is copied first because hwnd_ is cleared before the default call. Clearing
        // the user data stops later messages from reaching this object, and clearing hwnd_ stops
        // the destructor from destroying the window again.
        HWND hwnd = hwnd_;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        hwnd_ = nullptr;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    default:
        break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

void CMainFrame::OnCreate()
{
    // Whether the thank-you page is skipped is decided once, at creation.
    skipThankPage_ = ShouldSkipThankPage();

    tray_.SetSuppressed(traySuppressed);
    tray_.LoadFrames(GetModuleHandleW(nullptr));

    // The folder is chosen first; in a silent run with no room anywhere this posts WM_CLOSE and
    // sets closePosted_, which is tested below.
    ChooseFolderAtStart();
    if (!installHwndBlock_.Create(hwnd_)) DebugLog(L"MiniInstallHwnd not created (%lu)", GetLastError());
    tray_.Create(hwnd_);
    AllowTaskbarCreated(hwnd_);

    // The view's DPI must be set before the window is shaped, because the client size depends on
    // it.
    view_.SetDpi(lessdui::WindowDpi(hwnd_));
    ApplyWindowShape(false);
    // Centring uses the window rectangle, so it must come after the size is set.
    CentreWindow();
    SetWindowLongPtrW(hwnd_, GWL_STYLE, GetWindowLongPtrW(hwnd_, GWL_STYLE) | WS_MINIMIZEBOX);
    SetWindowTextW(hwnd_, kMainFrameTitle);
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), L"IDR_MAINFRAME");
    if (icon) SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SetPropW(hwnd_, kMainFramePropName, reinterpret_cast<HANDLE>(1));

    // The checks can change the page and, in a silent run, post WM_CLOSE.
    RunStartChecks();
    RecordCreationItems();

    if (silent) {
        // A silent run whose checks already closed it has nothing to install.
        if (!closePosted_) PressInstall();
    } else if (openPanelAtStart_ && state_.page == FramePage::Start) {
        state_.noSpaceTip = true;
        state_.installEnabled = false;
        SetPanelExpanded(true);
    }
    SyncRepaintTimers();
    Refresh();
}

void CMainFrame::ChooseFolderAtStart()
{
    // The tip is reset here; OnCreate sets it again when the panel opens at start.
    DestinationChoice choice = ChooseDestinationFolder(disks_);
    state_.folder = choice.folder;
    state_.noSpaceTip = false;
    if (choice.openPanel) {
        openPanelAtStart_ = true;
        if (silent) {
            DebugLog(L"no drive has room for the product");
            PostMessageW(hwnd_, WM_CLOSE, 0, 0);
            closePosted_ = true;
        }
    }
    // A missing folder is created; a failure here is not checked.
    if (!disks_.IsDirectory(state_.folder)) disks_.CreateFolder(state_.folder);
}

void CMainFrame::ApplyWindowShape(bool expanded)
{
    const SIZE size = view_.ClientSize(expanded);
    // Only the size changes; the position is kept.
    SetWindowPos(hwnd_, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Rounded corners of 2 pixels at 96 DPI, the top and left edge 1 pixel in.
    const lessdui::CScale scale(view_.Dpi());
    // The region starts one scaled pixel in from the top and left and ends at the full size, which
    // clips the first row and column of pixels.
    HRGN region = CreateRoundRectRgn(scale.Px(1), scale.Px(1), size.cx, size.cy, scale.Px(2), scale.Px(2));
    // The window owns the region from here on, also when the call fails.
    if (region && !SetWindowRgn(hwnd_, region, TRUE)) DeleteObject(region);
}

// The window moved to a monitor of another DPI (or the user changed it):
// Windows suggests where the window goes; its size is the layout's own at the
// new DPI, which keeps every edge where the layout puts it.
void CMainFrame::OnDpiChanged(int dpi, const RECT* suggested)
{
    // The view's DPI is set and the layout arranged before the window moves, so ApplyWindowShape
    // sizes the window from the new layout rather than taking the suggested size.
    view_.SetDpi(dpi);
    view_.Arrange(state_);
    if (suggested) {
        SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ApplyWindowShape(state_.panelExpanded);
    InvalidateRect(hwnd_, nullptr, FALSE);
}

void CMainFrame::CentreWindow()
{
    RECT box = {};
    GetWindowRect(hwnd_, &box);
    const int width = box.right - box.left;
    const int height = box.bottom - box.top;

    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    // When the monitor cannot be found, the window stays where it is.
    if (!GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &monitor)) return;
    RECT centre = monitor.rcWork;
    HWND owner = GetWindow(hwnd_, GW_OWNER);
    // The window is centred on a visible, non-minimised owner, otherwise on the monitor's work
    // area.
    if (owner && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &centre);

    RECT placed = {};
    // Example: a work area 1920 wide and a window 600 wide give a left edge of 660.
    placed.left = centre.left + ((centre.right - centre.left) - width) / 2;
    placed.top = centre.top + ((centre.bottom - centre.top) - height) / 2;
    placed.right = placed.left + width;
    placed.bottom = placed.top + height;
    // Centring on the owner can push the window off screen, so it is clamped into the work area.
    placed = ClampInto(placed, monitor.rcWork);
    SetWindowPos(hwnd_, nullptr, placed.left, placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMainFrame::RunStartChecks()
{
    // Both checks always run. When both fail, the NotAdmin page is the one left, and a silent run
    // posts WM_CLOSE once for each failed check.
    if (!IsSupportedSystem()) {
        DebugLog(L"this Windows is not supported");
        EnterPage(FramePage::UnsupportedSystem);
        if (silent) {
            PostMessageW(hwnd_, WM_CLOSE, 0, 0);
            closePosted_ = true;
        }
    }
    if (!Env().IsUserAdmin()) {
        DebugLog(L"not running as an administrator");
        EnterPage(FramePage::NotAdmin);
        if (silent) {
            PostMessageW(hwnd_, WM_CLOSE, 0, 0);
            closePosted_ = true;
        }
    }
}

void CMainFrame::RecordCreationItems()
{
    // The creation is marked before the report is sent and again after it.
    ReportMark(frame_items::kCreated, kReportKind);
    SendSetupReport();
    ReportMark(frame_items::kCreationSent, kReportKind);
}

void CMainFrame::OnDestroy()
{
    KillTimer(hwnd_, kTrayAnimationTimerId);
    KillTimer(hwnd_, kArrowTimer);
    KillTimer(hwnd_, kSilentRetryTimer);
    tray_.Destroy();
    folderTip_.Destroy();
    accessibility_.Disconnect();
    RemovePropW(hwnd_, kMainFramePropName);
    // Posting the quit message ends the message loop once this handler returns.
    PostQuitMessage(0);
    installHwndBlock_.Close();
}

void CMainFrame::OnTimer(UINT_PTR id)
{
    switch (id) {
    case kTrayAnimationTimerId:
        tray_.OnAnimationTick();
        break;
    case kArrowTimer: {
        // The arrow cycles through frames 0 to 3, and only the arrow's box is repainted.
        state_.arrowFrame = (state_.arrowFrame + 1) % kArrowFrameCount;
        RECT arrow = view_.ArrowBox();
        InvalidateRect(hwnd_, &arrow, FALSE);
        break;
    }
    case kSilentRetryTimer:
        // The retry timer fires once: it is killed on its first tick, before the download sequence
        // starts again.
        KillTimer(hwnd_, kSilentRetryTimer);
        StartDownloadSequence();
        break;
    default:
        break;
    }
}

void CMainFrame::SyncRepaintTimers()
{
    // A minimised window counts as unseen even while it is visible.
    const bool seen = IsWindowVisible(hwnd_) && !IsIconic(hwnd_);
    if (seen && state_.page == FramePage::Start) {
        // Setting a timer that is already running only restarts its period.
        SetTimer(hwnd_, kArrowTimer, kArrowPeriodMs, nullptr);
    } else {
        KillTimer(hwnd_, kArrowTimer);
    }
    // The bar starts its timer again when it is next drawn.
    if (!seen || state_.page != FramePage::Progress) view_.StopAnimation();
}

LRESULT CMainFrame::OnSysCommand(WPARAM wParam, LPARAM lParam)
{
    // While the setup works, closing only sends it to the background.
    if ((wParam & 0xFFF0) == SC_CLOSE && state_.page == FramePage::Progress) {
        HideToBackground();
        return 0;
    }
    return DefWindowProcW(hwnd_, WM_SYSCOMMAND, wParam, lParam);
}
