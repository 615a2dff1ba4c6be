/*
 * Drives the setup's notification icon through a CShowTray record. The frame icons, from
 * LoadFrames or AdoptFrames, belong to this object and are destroyed when replaced or at
 * destruction. Create registers the icon with frame 0, the window's timer calls OnAnimationTick,
 * and Destroy unregisters the icon and forgets the window, after which the window-dependent calls
 * do nothing. The suppressed flag guards every call into the record, while the frame counter still
 * advances.
 */
#include "ui/setup/SetupTray.h"

#include "base/ExitCode.h"
#include "report/Report.h"
#include "ui/setup/Environment.h"

void EndSetupFromTray(HWND window)
{
    ReportMark(kTrayExitReportItem, 0);
    SetProcessExitCode(ExitCodeSource::TrayExit, kExitCodeTrayExit);
    PostMessageW(window, WM_CLOSE, 0, 0);
}

UINT TaskbarCreatedMessage()
{
    // The message is registered once on first use and cached. Zero means registration failed, and
    // AllowTaskbarCreated then does nothing.
    static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
    return message;
}

void AllowTaskbarCreated(HWND window)
{
    const UINT message = TaskbarCreatedMessage();
    if (!message) return;
    // Windows 7 filters per window, Vista per process; neither exists on XP.
    using FilterEx = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);
    using Filter = BOOL(WINAPI*)(UINT, DWORD);
    constexpr DWORD kAllow = 1;  // MSGFLT_ALLOW and MSGFLT_ADD
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (!user32) return;
    // The per-window filter is tried first and the process-wide one only when it is absent; with
    // neither, nothing changes.
    if (auto filterEx = reinterpret_cast<FilterEx>(GetProcAddress(user32, "ChangeWindowMessageFilterEx"))) {
        filterEx(window, message, kAllow, nullptr);
    } else if (auto filter = reinterpret_cast<Filter>(GetProcAddress(user32, "ChangeWindowMessageFilter"))) {
        filter(message, kAllow);
    }
}

POINT TrayMenuPoint(POINT cursor)
{
    // A cursor on any monitor is used as it is. Otherwise only x is clamped into the nearest work
    // area, and y stays. For example, a work area from 0 to 1920 turns x 2000 into 1919.
    if (MonitorFromPoint(cursor, MONITOR_DEFAULTTONULL)) return cursor;
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST), &info)) return cursor;
    if (cursor.x < info.rcWork.left) cursor.x = info.rcWork.left;
    if (cursor.x >= info.rcWork.right) cursor.x = info.rcWork.right - 1;
    return cursor;
}

CSetupTray::CSetupTray(ITrayOwner& owner) : owner_(owner) {}

CSetupTray::~CSetupTray()
{
    // The icon leaves the shell before the frame icons it shows are destroyed.
    Destroy();
    ReleaseFrames();
}

// At the notification area's icon size (16 pixels at 96 DPI; the art also
// has 32, which serves the sizes between reduced), else at 16 where this
// Windows reads no larger entry.
void CSetupTray::LoadFrames(HMODULE module)
{
    const int size = GetSystemMetrics(SM_CXSMICON);
    FrameIcons icons{};
    for (int i = 0; i < kTrayFrameCount; ++i) {
        const LPCWSTR id = MAKEINTRESOURCEW(kFirstTrayFrameIconId + i);
        // A zero metric skips the first load. If both loads fail, that frame stays null.
        HICON icon = size > 0 ? static_cast<HICON>(LoadImageW(module, id, IMAGE_ICON, size, size, 0)) : nullptr;
        if (!icon) icon = static_cast<HICON>(LoadImageW(module, id, IMAGE_ICON, 16, 16, 0));
        icons[i] = icon;
    }
    AdoptFrames(icons);
}

void CSetupTray::AdoptFrames(const FrameIcons& icons)
{
    // The previous frames are destroyed before the new ones are taken over.
    ReleaseFrames();
    frames_ = icons;
}

void CSetupTray::ReleaseFrames()
{
    for (HICON& icon : frames_) {
        if (icon) DestroyIcon(icon);
        icon = nullptr;
    }
}

void CSetupTray::Create(HWND window)
{
    window_ = window;
    frame_ = 0;
    if (!suppressed_) tray_.Add(window, frames_[0]);
}

void CSetupTray::Destroy()
{
    if (window_) KillTimer(window_, kTrayAnimationTimerId);
    if (!suppressed_) tray_.Remove();
    window_ = nullptr;
}

void CSetupTray::OnTaskbarCreated()
{
    if (window_ && !suppressed_) tray_.Restore();
}

void CSetupTray::StartAnimation()
{
    // SetTimer with the same id replaces a running timer, so repeated starts do not stack.
    if (window_) SetTimer(window_, kTrayAnimationTimerId, kTrayAnimationPeriodMs, nullptr);
}

void CSetupTray::OnAnimationTick()
{
    // The frame wraps to the first one: frame 11 of 12 gives (11 + 1) % 12 = 0.
    frame_ = (frame_ + 1) % kTrayFrameCount;
    if (!suppressed_) tray_.ShowIcon(frames_[frame_]);
}

void CSetupTray::StopAnimation()
{
    if (window_) KillTimer(window_, kTrayAnimationTimerId);
    frame_ = 0;
    if (!suppressed_) tray_.ShowIcon(frames_[0]);
}

void CSetupTray::SetStatus(const wchar_t* text)
{
    if (!suppressed_) tray_.SetTip(text);
}

void CSetupTray::NotifyBackground(const wchar_t* text)
{
    if (!suppressed_) tray_.ShowInfo(text);
}

bool CSetupTray::OnCallback(LPARAM mouseMessage)
{
    if (!window_) return false;
    switch (static_cast<UINT>(mouseMessage)) {
    case WM_LBUTTONDOWN:
        ToggleWindow();
        return true;
    case WM_RBUTTONDOWN:
        ShowMenu();
        return true;
    default:
        return false;
    }
}

bool CSetupTray::OnCommand(WPARAM wParam)
{
    if (LOWORD(wParam) != kTrayExitCommandId) return false;
    owner_.OnTrayExit();
    return true;
}

void CSetupTray::ToggleWindow()
{
    // A visible window is hidden, and a minimised one is shown and restored. A hidden one is shown
    // again at its old place and size.
    if (IsWindowVisible(window_)) {
        ShowWindow(window_, SW_HIDE);
    } else if (IsIconic(window_)) {
        ShowWindow(window_, SW_SHOW);
        ShowWindow(window_, SW_RESTORE);
    } else {
        SetWindowPos(window_, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
    }
}

void CSetupTray::ShowMenu()
{
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    AppendMenuW(menu, MF_STRING, kTrayExitCommandId, kTrayExitText);
    POINT cursor = {};
    Env().CursorPosition(&cursor);
    POINT at = TrayMenuPoint(cursor);
    // Without the foreground the menu would not close when the user clicks elsewhere.
    SetForegroundWindow(window_);
    Env().TrackMenu(menu, TPM_BOTTOMALIGN | TPM_RIGHTALIGN | TPM_RIGHTBUTTON, at.x, at.y, window_);
    PostMessageW(window_, WM_NULL, 0, 0);
    DestroyMenu(menu);
}
