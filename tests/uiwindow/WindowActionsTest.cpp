// What the user does to the setup window: closing it on each page, the tray
// icon, the custom panel with its space check, the folder picker, the check
// box, the links and the language pop-up, and the animated arrow.
#include <gtest/gtest.h>

#include "WindowTestSupport.h"
#include "base/AppSettings.h"
#include "base/ExitCode.h"
#include "ui/setup/WebLinks.h"

namespace {

// Every frame page, so the closing tests run once per page.
const FramePage kAllPages[] = {FramePage::Start,         FramePage::Progress, FramePage::DownloadFailed,
                               FramePage::InstallFailed, FramePage::NotAdmin, FramePage::UnsupportedSystem};

const char* PageName(FramePage page)
{
    switch (page) {
    case FramePage::Start: return "Start";
    case FramePage::Progress: return "Progress";
    case FramePage::DownloadFailed: return "DownloadFailed";
    case FramePage::InstallFailed: return "InstallFailed";
    case FramePage::NotAdmin: return "NotAdmin";
    case FramePage::UnsupportedSystem: return "UnsupportedSystem";
    }
    return "?";
}

// Creates the window and brings it to `page` the way a run gets there.
void CreateOnPage(WindowFixture& f, FramePage page)
{
    // These pages depend only on the environment, so it is set before Create and the page is
    // asserted right after.
    if (page == FramePage::NotAdmin) f.env.admin = false;
    if (page == FramePage::UnsupportedSystem) f.env.version.dwMajorVersion = 5;
    ASSERT_TRUE(f.Create());
    // The three later pages all start from Install, which moves to Progress.
    if (page == FramePage::Progress || page == FramePage::DownloadFailed || page == FramePage::InstallFailed)
        f.frame->Execute(FrameCommand::Install);
    if (page == FramePage::DownloadFailed) f.Send(kMsgDownloadOver, 0, 10002);
    if (page == FramePage::InstallFailed) {
        // InstallFailed needs the download to end with 10010, then the installer starting, then a
        // result of "5". Ending with 10002 instead leads to DownloadFailed.
        f.Send(kMsgDownloadOver, 0, 10010);
        f.Send(kMsgInstallerStarting);
        f.SendResult(L"5", L"denied");
    }
    ASSERT_EQ(page, f.frame->Page());
}

bool ShowsBackgroundNotice(const WindowFixture& f)
{
    // Only the last NIF_INFO balloon counts, and it must carry the background text.
    std::vector<NotifyCall> infos = f.NotifyCallsWith(NIF_INFO);
    return !infos.empty() && f.frame->Texts().Text(IDS_TrayToolTip_Background) == infos.back().data.szInfo;
}

TEST(WindowActions, SysCloseHidesOnlyTheProgressPageAndClosesTheOthers)
{
    for (FramePage page : kAllPages) {
        SCOPED_TRACE(PageName(page));
        WindowFixture f;
        CreateOnPage(f, page);
        ASSERT_TRUE(IsWindowVisible(f.window));
        // SC_CLOSE keeps the window, hidden, on Progress only. On every other page the window is
        // destroyed, as seen after pumping 100 ms.
        f.Send(WM_SYSCOMMAND, SC_CLOSE, 0);
        f.Pump(100);
        if (page == FramePage::Progress) {
            EXPECT_TRUE(IsWindow(f.window));
            EXPECT_FALSE(IsWindowVisible(f.window));
            EXPECT_TRUE(ShowsBackgroundNotice(f));
        } else {
            EXPECT_FALSE(IsWindow(f.window));
        }
    }
}

TEST(WindowActions, CloseButtonHidesTheWindowOnEveryPage)
{
    for (FramePage page : kAllPages) {
        SCOPED_TRACE(PageName(page));
        WindowFixture f;
        CreateOnPage(f, page);
        // Unlike SC_CLOSE, the close button only hides the window on every page, shows the tray
        // notice, and keeps the page.
        f.frame->Execute(FrameCommand::Close);
        f.Pump(100);
        EXPECT_TRUE(IsWindow(f.window)) << "the process keeps running";
        EXPECT_FALSE(IsWindowVisible(f.window));
        EXPECT_TRUE(ShowsBackgroundNotice(f));
        EXPECT_EQ(page, f.frame->Page());
    }
}

TEST(WindowActions, TrayLeftClickHidesAndShowsAndExitEndsWithCode1)
{
    WindowFixture f;
    ASSERT_TRUE(f.Create());
    RECT before = {};
    GetWindowRect(f.window, &before);
    // The first left click on the tray icon hides the window and the second shows it again at the
    // same rectangle.
    f.Send(kTrayCallbackMessage, kTrayIconId, WM_LBUTTONDOWN);
    EXPECT_FALSE(IsWindowVisible(f.window));
    f.Send(kTrayCallbackMessage, kTrayIconId, WM_MOUSEMOVE);
    EXPECT_FALSE(IsWindowVisible(f.window)) << "other mouse messages are ignored";
    f.Send(kTrayCallbackMessage, kTrayIconId, WM_LBUTTONDOWN);
    EXPECT_TRUE(IsWindowVisible(f.window));
    RECT after = {};
    GetWindowRect(f.window, &after);
    EXPECT_TRUE(EqualRect(&before, &after)) << "back at the same place";

    f.frame->Execute(FrameCommand::Install);
    // The environment's menu answers with the Exit command. The menu offered must hold exactly one
    // item, "Exit".
    f.env.menuChoice = kTrayExitCommandId;
    f.Send(kTrayCallbackMessage, kTrayIconId, WM_RBUTTONDOWN);
    ASSERT_EQ(1u, f.env.menuCalls.size());
    ASSERT_EQ(1u, f.env.menuCalls[0].items.size());
    EXPECT_EQ(kTrayExitCommandId, f.env.menuCalls[0].items[0].first);
    EXPECT_EQ(L"Exit", f.env.menuCalls[0].items[0].second);
    // The window goes away while messages are pumped; then the process exit code is 1 and one
    // tray-exit item is recorded.
    EXPECT_TRUE(f.PumpUntil([&] { return !IsWindow(f.window); }, 3000));
    EXPECT_EQ(1, ProcessExitCode());
    EXPECT_EQ(1, f.Items().Counter(frame_items::kTrayExit));
}

TEST(WindowActions, PanelOpensTo387AndInstallWithoutRoomOnlyRepaints)
{
    WindowFixture f;
    ASSERT_TRUE(f.Create());
    // CustomInstall toggles the panel: open at kFrameExpandedHeight, closed at kFrameHeight. The
    // third call leaves it open for the space check.
    f.frame->Execute(FrameCommand::CustomInstall);
    EXPECT_TRUE(f.frame->State().panelExpanded);
    EXPECT_EQ(kFrameExpandedHeight, f.WindowHeight());
    f.frame->Execute(FrameCommand::CustomInstall);
    EXPECT_EQ(kFrameHeight, f.WindowHeight());
    f.frame->Execute(FrameCommand::CustomInstall);

    // 50 MiB on C: is too little, so Install stays on Start with the panel and the no-space tip,
    // and nothing starts. With 500 MiB, Install closes the panel and moves to Progress.
    f.disks.available[L"C:"] = 50 * kMiB;
    f.frame->Execute(FrameCommand::Install);
    EXPECT_EQ(FramePage::Start, f.frame->Page());
    EXPECT_TRUE(f.frame->State().panelExpanded);
    EXPECT_TRUE(f.frame->State().noSpaceTip);
    EXPECT_EQ(0, f.frame->StartCount());

    f.disks.available[L"C:"] = 500 * kMiB;
    f.frame->Execute(FrameCommand::Install);
    EXPECT_EQ(FramePage::Progress, f.frame->Page());
    EXPECT_FALSE(f.frame->State().panelExpanded);
    EXPECT_FALSE(f.frame->State().noSpaceTip);
    EXPECT_EQ(kFrameHeight, f.WindowHeight());
    EXPECT_EQ(1, f.frame->StartCount());

    RecordedItems items = f.Items();
    // Three CustomInstall presses and two Install presses are recorded, but only one sequence
    // started.
    EXPECT_EQ(3, items.Counter(frame_items::kCustomInstall));
    EXPECT_EQ(2, items.Counter(frame_items::kInstallPressed));
    EXPECT_EQ(1, items.Counter(frame_items::kSequenceStarted));
}

TEST(WindowActions, RetryWithoutRoomReturnsToTheStartPageWithThePanelOpen)
{
    WindowFixture f;
    CreateOnPage(f, FramePage::DownloadFailed);
    f.frame->Execute(FrameCommand::HelpUs);  // ignored off the start page
    // Retry without room returns to Start with the panel open at its expanded height. helpUs stays
    // false because HelpUs was ignored on the failure page.
    f.disks.available[L"C:"] = 0;
    f.frame->Execute(FrameCommand::Retry);
    EXPECT_EQ(FramePage::Start, f.frame->Page());
    EXPECT_TRUE(f.frame->State().panelExpanded);
    EXPECT_TRUE(f.frame->State().noSpaceTip);
    EXPECT_FALSE(f.frame->State().helpUs);
    EXPECT_EQ(kFrameExpandedHeight, f.WindowHeight());
}

TEST(WindowActions, ChosenFolderIsCheckedForRoom)
{
    WindowFixture f;
    // Space per drive: E: with 20 MiB fails the check, and D: with 2048 MiB passes it.
    f.disks.available[L"E:"] = 20 * kMiB;
    f.disks.available[L"D:"] = 2048 * kMiB;
    ASSERT_TRUE(f.Create());
    const std::wstring first = f.frame->DestinationFolder();
    f.frame->Execute(FrameCommand::Browse);
    // Browse does nothing while the panel is closed, so the picker is never asked.
    EXPECT_TRUE(f.env.browseStarts.empty()) << "the picker needs the open panel";
    f.frame->Execute(FrameCommand::CustomInstall);

    f.env.browseAnswer = false;
    f.frame->Execute(FrameCommand::Browse);
    ASSERT_EQ(1u, f.env.browseStarts.size());
    // The picker starts in the current destination folder.
    EXPECT_EQ(first, f.env.browseStarts[0]);
    EXPECT_EQ(first, f.frame->DestinationFolder()) << "a cancelled picker changes nothing";

    f.env.browseAnswer = true;
    f.env.browsePath = L"E:\\Apps";
    f.frame->Execute(FrameCommand::Browse);
    EXPECT_EQ(L"E:\\Apps", f.frame->DestinationFolder());
    EXPECT_FALSE(f.frame->State().installEnabled);
    EXPECT_TRUE(f.frame->State().noSpaceTip);

    f.env.browsePath = L"D:\\Big Place";
    f.frame->Execute(FrameCommand::Browse);
    // The picker starts in the last chosen folder, E:\Apps, even though that folder lacked room.
    EXPECT_EQ(L"E:\\Apps", f.env.browseStarts.back());
    EXPECT_EQ(L"D:\\Big Place", f.frame->DestinationFolder());
    EXPECT_TRUE(f.frame->State().installEnabled);
    EXPECT_FALSE(f.frame->State().noSpaceTip);
    // Only the two accepted choices are recorded; the cancelled picker is not.
    EXPECT_EQ(2, f.Items().Counter(frame_items::kFolderChosen));
}

TEST(WindowActions, CheckBoxFlipsAndKeepsItsValueAcrossPages)
{
    WindowFixture f;
    ASSERT_TRUE(f.Create());
    EXPECT_FALSE(f.frame->State().helpUs);
    f.frame->Execute(FrameCommand::HelpUs);
    EXPECT_TRUE(f.frame->State().helpUs);
    // Three flips end at true, giving two set items and one cleared item.
    f.frame->Execute(FrameCommand::HelpUs);
    f.frame->Execute(FrameCommand::HelpUs);
    f.disks.available[L"C:"] = 0;
    f.frame->Execute(FrameCommand::Install);  // fails the space check on the way
    EXPECT_EQ(FramePage::Start, f.frame->Page());
    // The check box value survives the failed install attempt.
    EXPECT_TRUE(f.frame->State().helpUs);
    RecordedItems items = f.Items();
    EXPECT_EQ(2, items.Counter(frame_items::kHelpUsSet));
    EXPECT_EQ(1, items.Counter(frame_items::kHelpUsCleared));
}

TEST(WindowActions, LinksOpenInTheCurrentLanguageAndThePopupChangesIt)
{
    WindowFixture f;
    // A Thai user starts on 1054, so both links open the Thai addresses.
    f.env.userLangId = 1054;
    ASSERT_TRUE(f.Create());
    ASSERT_GT(f.frame->Texts().LanguageCount(), 1) << "the test carries the product's texts";
    EXPECT_EQ(1054, f.frame->State().langId);

    f.frame->Execute(FrameCommand::Licence);
    f.frame->Execute(FrameCommand::Privacy);
    ASSERT_EQ(2u, f.env.shellCalls.size());
    EXPECT_EQ(LicenceAddress(1054), f.env.shellCalls[0].file);
    EXPECT_EQ(PrivacyAddress(1054), f.env.shellCalls[1].file);
    EXPECT_EQ(1, f.Items().Counter(frame_items::kLicence));

    f.frame->Execute(FrameCommand::CustomInstall);
    f.frame->Execute(FrameCommand::Language);
    HWND popup = f.frame->LanguagePopup().Handle();
    ASSERT_TRUE(popup);
    EXPECT_TRUE(IsWindowVisible(popup));
    // Rows are hit by client point: (5,3) lies in the first row, English. The move highlights it
    // and the button-up chooses it.
    SendMessageW(popup, WM_MOUSEMOVE, 0, MAKELPARAM(5, 3));  // the first row: English
    SendMessageW(popup, WM_LBUTTONUP, 0, MAKELPARAM(5, 3));
    EXPECT_EQ(1033, f.frame->State().langId);
    EXPECT_EQ(L"English", f.frame->State().languageName);
    f.frame->Execute(FrameCommand::Licence);
    EXPECT_EQ(LicenceAddress(1033), f.env.shellCalls.back().file);
}

TEST(WindowActions, ArrowMovesOnlyOnTheStartPage)
{
    WindowFixture f;
    ASSERT_TRUE(f.Create());
    const int first = f.frame->State().arrowFrame;
    // The arrow's frame changes over time on Start. After Install it must stay the same through
    // 400 ms of pumping.
    EXPECT_TRUE(f.PumpUntil([&] { return f.frame->State().arrowFrame != first; }, 3000));
    f.frame->Execute(FrameCommand::Install);
    const int still = f.frame->State().arrowFrame;
    f.Pump(400);
    EXPECT_EQ(still, f.frame->State().arrowFrame);
}

}  // namespace

// The window moved to a monitor of another DPI: it goes where Windows
// suggests, at the layout's own size there, and its controls answer at their
// new places; the panel opens to the new DPI's height.
TEST(WindowActions, DpiChangeMovesToTheSuggestedPlaceAtTheNewSize)
{
    WindowFixture f;
    ASSERT_TRUE(f.Create());
    // Sizes scale from 620x340 at 96 DPI: 192 DPI doubles them to 1240x680 and 144 multiplies them
    // by 1.5 to 930x510. The expanded height 387 becomes 774 and 581 (580.5 rounded up).
    struct Step {
        int dpi;
        RECT suggested;  // Windows' own scaling of the old rectangle, a pixel off ours
        SIZE size;
        int expandedHeight;
        POINT checkBox;  // the check box's centre at that DPI
    } const steps[] = {{192, {40, 30, 1281, 711}, {1240, 680}, 774, {327, 567}},
                       {144, {60, 20, 990, 530}, {930, 510}, 581, {245, 425}},
                       {96, {70, 80, 690, 420}, {620, 340}, 387, {163, 283}}};
    for (const Step& s : steps) {
        RECT suggested = s.suggested;
        // 0x02E0 carries the new DPI in both words of wParam and a pointer to the suggested
        // rectangle in lParam.
        f.Send(0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(s.dpi, s.dpi), reinterpret_cast<LPARAM>(&suggested));
        RECT box = {};
        GetWindowRect(f.window, &box);
        // The position follows the suggestion's top-left, but the size is the layout's own. For
        // example, the suggested width is 1281-40 = 1241, while 1240 is expected.
        EXPECT_EQ(s.suggested.left, box.left) << s.dpi;
        EXPECT_EQ(s.suggested.top, box.top) << s.dpi;
        EXPECT_EQ(s.size.cx, box.right - box.left) << s.dpi;
        EXPECT_EQ(s.size.cy, box.bottom - box.top) << s.dpi;

        const bool helpUs = f.frame->State().helpUs;
        // Client coordinates at the new DPI, so hit-testing must use the rescaled layout.
        f.Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(s.checkBox.x, s.checkBox.y));
        f.Send(WM_LBUTTONUP, 0, MAKELPARAM(s.checkBox.x, s.checkBox.y));
        EXPECT_NE(helpUs, f.frame->State().helpUs) << "a click on the check box at " << s.dpi << " DPI";

        // Opening and closing the panel at each DPI checks that both heights are recomputed for
        // it.
        f.frame->Execute(FrameCommand::CustomInstall);
        EXPECT_EQ(s.expandedHeight, f.WindowHeight()) << s.dpi;
        f.frame->Execute(FrameCommand::CustomInstall);
        EXPECT_EQ(s.size.cy, f.WindowHeight()) << s.dpi;
    }
}

namespace {

// Data for the sending thread; it lives on the test's stack until the thread is seen finished.
struct DpiChangeSend {
    HWND window;
    RECT suggested;
};

DWORD WINAPI SendDpiChange(void* parameter)
{
    auto* send = static_cast<DpiChangeSend*>(parameter);
    // A cross-thread SendMessageW waits until the window's thread handles the message, so the test
    // thread must pump while it waits.
    SendMessageW(send->window, 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(192, 192),
                 reinterpret_cast<LPARAM>(&send->suggested));
    return 0;
}

}  // namespace

// Sent from another thread (or process), a DPI change is ignored: its
// rectangle pointer cannot be trusted.
TEST(WindowActions, DpiChangeFromAnotherThreadIsIgnored)
{
    WindowFixture f;
    ASSERT_TRUE(f.Create());
    RECT before = {};
    GetWindowRect(f.window, &before);
    DpiChangeSend send = {f.window, {5, 5, 1245, 685}};
    HANDLE thread = CreateThread(nullptr, 0, &SendDpiChange, &send, 0, nullptr);
    ASSERT_NE(nullptr, thread);
    // Pumping delivers the cross-thread send, and the thread handle is polled with a zero timeout.
    EXPECT_TRUE(f.PumpUntil([&] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }, 10000));
    CloseHandle(thread);
    RECT after = {};
    GetWindowRect(f.window, &after);
    // An unchanged position and size show the message had no effect.
    EXPECT_EQ(before.left, after.left);
    EXPECT_EQ(before.top, after.top);
    EXPECT_EQ(before.right - before.left, after.right - after.left);
    EXPECT_EQ(before.bottom - before.top, after.bottom - after.top);
}
