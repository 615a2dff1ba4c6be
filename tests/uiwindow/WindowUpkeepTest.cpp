// What the setup window keeps up beyond its pages: the tray icon across a
// restart of the shell, the whole folder as a tooltip, clickable labels, no
// repaint timers while it cannot be seen, and a refused start that neither
// retries by itself in front of the user nor leaves the tray animating.
#include <gtest/gtest.h>

#include <commctrl.h>

#include "WindowTestSupport.h"
#include "ui/setup/FrameLayout.h"

namespace {

std::vector<NotifyCall> AddCalls(const WindowFixture& f)
{
    std::vector<NotifyCall> adds;
    for (const NotifyCall& call : f.env.notifyCalls)
        if (call.message == NIM_ADD) adds.push_back(call);
    return adds;
}

TEST(WindowUpkeep, TrayIconIsAddedAgainWhenTheTaskbarRestarts)
{
    for (bool suppressed : {false, true}) {
        SCOPED_TRACE(suppressed ? "tray suppressed" : "tray shown");
        WindowFixture f;
        ASSERT_TRUE(f.Create(false, suppressed));
        f.frame->Execute(FrameCommand::Install);
        const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
        ASSERT_NE(0u, taskbarCreated);
        f.Send(taskbarCreated);
        std::vector<NotifyCall> adds = AddCalls(f);
        if (suppressed) {
            EXPECT_TRUE(adds.empty());
            continue;
        }
        ASSERT_EQ(2u, adds.size()) << "once at creation, once for the new taskbar";
        const NOTIFYICONDATAW& again = adds[1].data;
        EXPECT_EQ(f.window, again.hWnd);
        EXPECT_EQ(kTrayIconId, again.uID);
        EXPECT_EQ(kTrayCallbackMessage, again.uCallbackMessage);
        EXPECT_EQ(UINT(NIF_MESSAGE | NIF_ICON | NIF_TIP), again.uFlags);
        EXPECT_EQ(f.frame->Tray().FrameIcon(f.frame->Tray().Frame()), again.hIcon) << "the frame showing";
        EXPECT_EQ(f.frame->Texts().Text(IDS_PreDownloadTip), again.szTip) << "the tooltip it had";
    }
}

std::wstring ToolText(HWND tip)
{
    wchar_t text[MAX_PATH + 80] = {};
    TTTOOLINFOW info = {};
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    if (!SendMessageW(tip, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&info))) return L"";
    info.lpszText = text;
    SendMessageW(tip, TTM_GETTEXTW, 0, reinterpret_cast<LPARAM>(&info));
    return text;
}

int ToolCount(const WindowFixture& f)
{
    HWND tip = f.frame->FolderTip().Handle();
    return tip ? static_cast<int>(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0)) : 0;
}

TEST(WindowUpkeep, WholeFolderIsATooltipOnlyWhileItsTextIsCut)
{
    WindowFixture f;
    f.disks.available[L"D:"] = 4096 * kMiB;
    ASSERT_TRUE(f.Create());
    const std::wstring longFolder =
        L"D:\\Programs of the whole family\\Security and privacy tools\\Nuvex Security\\Brisko";
    f.env.browseAnswer = true;
    f.env.browsePath = longFolder;
    f.frame->Execute(FrameCommand::CustomInstall);
    f.frame->Execute(FrameCommand::Browse);
    ASSERT_EQ(longFolder, f.frame->DestinationFolder());
    ASSERT_EQ(1, ToolCount(f));
    EXPECT_EQ(longFolder, ToolText(f.frame->FolderTip().Handle()));

    f.frame->Execute(FrameCommand::CustomInstall);
    EXPECT_EQ(0, ToolCount(f)) << "the panel is closed";
    f.frame->Execute(FrameCommand::CustomInstall);
    EXPECT_EQ(1, ToolCount(f));

    f.env.browsePath = L"D:\\Brisko";
    f.frame->Execute(FrameCommand::Browse);
    EXPECT_EQ(0, ToolCount(f)) << "a folder that fits needs no tooltip";
}

LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

TEST(WindowUpkeep, CheckBoxLabelAndLanguageNameClickLikeTheirButtons)
{
    WindowFixture f;
    ASSERT_TRUE(f.Create());
    // Inside the label "(174, 273, 174 + w, 293)", right of the box itself.
    f.Send(WM_LBUTTONDOWN, MK_LBUTTON, At(190, 283));
    f.Send(WM_LBUTTONUP, 0, At(190, 283));
    EXPECT_TRUE(f.frame->State().helpUs);
    f.Send(WM_LBUTTONDOWN, MK_LBUTTON, At(180, 283));
    f.Send(WM_LBUTTONUP, 0, At(180, 283));
    EXPECT_FALSE(f.frame->State().helpUs);

    f.frame->Execute(FrameCommand::CustomInstall);
    // The language name ends at x = 590, where its button starts.
    f.Send(WM_LBUTTONDOWN, MK_LBUTTON, At(585, 363));
    f.Send(WM_LBUTTONUP, 0, At(585, 363));
    HWND popup = f.frame->LanguagePopup().Handle();
    ASSERT_TRUE(popup);
    EXPECT_TRUE(IsWindowVisible(popup));
    ShowWindow(popup, SW_HIDE);
}

// Whether anything invalidated the window within `ms` of a clean start.
// Only timer messages are dispatched meanwhile: a paint would validate again.
bool RepaintsWithin(WindowFixture& f, DWORD ms)
{
    f.Pump(50);
    ValidateRect(f.window, nullptr);
    const DWORD start = GetTickCount();
    for (DWORD elapsed = 0; elapsed < ms; elapsed = GetTickCount() - start) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) DispatchMessageW(&msg);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_TIMER);
    }
    return GetUpdateRect(f.window, nullptr, FALSE) != FALSE;
}

TEST(WindowUpkeep, NoRepaintTimerWhileTheWindowIsHiddenOrMinimised)
{
    const struct {
        const char* name;
        bool progress;
        int hide;
    } cases[] = {{"start, hidden", false, SW_HIDE},
                 {"start, minimised", false, SW_MINIMIZE},
                 {"progress, hidden", true, SW_HIDE},
                 {"progress, minimised", true, SW_MINIMIZE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowFixture f;
        ASSERT_TRUE(f.Create());
        if (c.progress) f.frame->Execute(FrameCommand::Install);
        UpdateWindow(f.window);  // the progress bar starts its timer when drawn
        ASSERT_TRUE(RepaintsWithin(f, 300)) << "an animation runs while shown";
        ShowWindow(f.window, c.hide);
        f.Pump(300);
        // Wine keeps no update region for a window out of sight: ask the timers.
        EXPECT_FALSE(f.frame->ProgressAnimating());
        EXPECT_FALSE(KillTimer(f.window, kArrowTimer));
        ShowWindow(f.window, SW_RESTORE);
        UpdateWindow(f.window);
        EXPECT_TRUE(RepaintsWithin(f, 300)) << "shown again, it animates again";
    }
}

TEST(WindowUpkeep, ProgressBarStopsRepaintingOnAFailurePage)
{
    WindowFixture f;
    ASSERT_TRUE(f.Create());
    f.frame->Execute(FrameCommand::Install);
    UpdateWindow(f.window);
    f.Send(kMsgDownloadOver, 0, 10002);
    ASSERT_EQ(FramePage::DownloadFailed, f.frame->Page());
    UpdateWindow(f.window);
    EXPECT_FALSE(RepaintsWithin(f, 400));
    EXPECT_FALSE(f.frame->ProgressAnimating());
}

TEST(WindowUpkeep, VisibleRetryRefusedKeepsTheFailurePageWithoutATimer)
{
    WindowFixture f;
    ASSERT_TRUE(f.Create());
    f.frame->Execute(FrameCommand::Install);
    // The worker still waits at the gate when the failure arrives, so the
    // Retry that follows cannot start another one.
    f.Send(kMsgDownloadOver, 0, 10002);
    ASSERT_EQ(FramePage::DownloadFailed, f.frame->Page());
    f.frame->Execute(FrameCommand::Retry);
    EXPECT_EQ(FramePage::DownloadFailed, f.frame->Page());
    EXPECT_EQ(1, f.frame->StartCount());
    EXPECT_FALSE(KillTimer(f.window, kSilentRetryTimer)) << "no retry behind the user's back";
    EXPECT_FALSE(KillTimer(f.window, kTrayAnimationTimerId));
}

TEST(WindowUpkeep, RefusedInstallStopsTheTrayAnimation)
{
    WindowFixture f;
    ASSERT_TRUE(f.Create());
    f.disks.available[L"C:"] = 10 * kMiB;
    f.frame->Execute(FrameCommand::Install);
    ASSERT_EQ(FramePage::Start, f.frame->Page());
    ASSERT_TRUE(f.frame->State().panelExpanded);
    EXPECT_FALSE(KillTimer(f.window, kTrayAnimationTimerId));
    EXPECT_EQ(0, f.frame->Tray().Frame());
}

}  // namespace
