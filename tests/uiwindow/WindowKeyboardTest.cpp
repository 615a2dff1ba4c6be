// The setup window worked from the keyboard alone: keys arrive as the window
// messages the system sends, and the test reads the page and the state.
#include <gtest/gtest.h>

#include "WindowTestSupport.h"
#include "ui/setup/WebLinks.h"

namespace {

// Holds Shift down for the thread's GetKeyState while it lives.
class CShiftHeld {
public:
    CShiftHeld() { SetShift(0x80); }
    ~CShiftHeld() { SetShift(0); }

private:
    static void SetShift(BYTE value)
    {
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        keys[VK_SHIFT] = value;
        SetKeyboardState(keys);
    }
};

void Key(WindowFixture& f, UINT key, HWND to = nullptr) { SendMessageW(to ? to : f.window, WM_KEYDOWN, key, 1); }

FrameCommand Focus(const WindowFixture& f) { return f.frame->State().focus; }

TEST(WindowKeyboard, TabShowsTheCueAndWalksTheStartPage)
{
    WindowFixture f;
    ASSERT_TRUE(f.Create());
    EXPECT_FALSE(f.frame->State().focusCue) << "no cue before a key";
    const FrameCommand order[] = {FrameCommand::Install, FrameCommand::HelpUs, FrameCommand::Privacy,
                                  FrameCommand::Licence, FrameCommand::CustomInstall};
    for (FrameCommand expected : order) {
        Key(f, VK_TAB);
        EXPECT_EQ(expected, Focus(f));
    }
    EXPECT_TRUE(f.frame->State().focusCue);
    // Enter on the custom installation link opens the panel; Tab goes on into it.
    Key(f, VK_RETURN);
    ASSERT_TRUE(f.frame->State().panelExpanded);
    Key(f, VK_TAB);
    EXPECT_EQ(FrameCommand::Browse, Focus(f));
    Key(f, VK_TAB);
    EXPECT_EQ(FrameCommand::Language, Focus(f));
    Key(f, VK_TAB);
    EXPECT_EQ(FrameCommand::Install, Focus(f)) << "round again";
    {
        CShiftHeld shift;
        Key(f, VK_TAB);
        EXPECT_EQ(FrameCommand::Language, Focus(f));
        Key(f, VK_TAB);
        EXPECT_EQ(FrameCommand::Browse, Focus(f));
    }
}

TEST(WindowKeyboard, SpaceAndEnterPressTheFocusedControl)
{
    WindowFixture f;
    f.env.userLangId = 1054;
    ASSERT_TRUE(f.Create());
    Key(f, VK_TAB);
    Key(f, VK_TAB);
    ASSERT_EQ(FrameCommand::HelpUs, Focus(f));
    Key(f, VK_SPACE);
    EXPECT_TRUE(f.frame->State().helpUs);
    Key(f, VK_RETURN);
    EXPECT_FALSE(f.frame->State().helpUs);
    Key(f, VK_TAB);
    Key(f, VK_SPACE);
    ASSERT_EQ(1u, f.env.shellCalls.size());
    EXPECT_EQ(PrivacyAddress(1054), f.env.shellCalls[0].file);
    EXPECT_EQ(FramePage::Start, f.frame->Page());
}

TEST(WindowKeyboard, EnterWithNothingFocusedInstallsAndThenRetries)
{
    WindowFixture f;
    ASSERT_TRUE(f.Create());
    Key(f, VK_RETURN);
    EXPECT_EQ(FramePage::Progress, f.frame->Page());
    EXPECT_EQ(1, f.frame->StartCount());
    Key(f, VK_TAB);
    EXPECT_EQ(FrameCommand::None, Focus(f)) << "the progress page has no control to focus";

    // The manifest is refused: the worker reports the failure and ends.
    SetEvent(f.gate);
    ASSERT_TRUE(f.PumpUntil([&] { return f.frame->Page() == FramePage::DownloadFailed; }));
    ASSERT_TRUE(f.frame->downloadControl.WaitForWorker(10000));
    Key(f, VK_RETURN);
    EXPECT_EQ(FramePage::Progress, f.frame->Page());
    EXPECT_EQ(2, f.frame->StartCount());
}

TEST(WindowKeyboard, HeldKeysWalkButPressOnlyOnce)
{
    WindowFixture f;
    ASSERT_TRUE(f.Create());
    const LPARAM repeat = LPARAM(1) << 30;
    f.Send(WM_KEYDOWN, VK_TAB, 1);
    f.Send(WM_KEYDOWN, VK_TAB, repeat | 1);
    EXPECT_EQ(FrameCommand::HelpUs, Focus(f));
    f.Send(WM_KEYDOWN, VK_SPACE, 1);
    f.Send(WM_KEYDOWN, VK_SPACE, repeat | 1);
    f.Send(WM_KEYDOWN, VK_SPACE, repeat | 1);
    EXPECT_TRUE(f.frame->State().helpUs) << "ticked once";
    EXPECT_EQ(1, f.Items().Counter(frame_items::kHelpUsSet));
}

TEST(WindowKeyboard, EnterOnTheFocusedCloseEndsAFailurePage)
{
    WindowFixture f;
    f.env.admin = false;
    ASSERT_TRUE(f.Create());
    ASSERT_EQ(FramePage::NotAdmin, f.frame->Page());
    Key(f, VK_RETURN);
    f.Pump(100);
    EXPECT_TRUE(IsWindow(f.window)) << "Enter has no default on this page";
    Key(f, VK_TAB);
    EXPECT_EQ(FrameCommand::CloseButton, Focus(f));
    Key(f, VK_RETURN);
    EXPECT_TRUE(f.PumpUntil([&] { return !IsWindow(f.window); }, 3000));
}

TEST(WindowKeyboard, EscapeActsAsTheXButton)
{
    WindowFixture f;
    ASSERT_TRUE(f.Create());
    Key(f, VK_ESCAPE);
    EXPECT_TRUE(IsWindow(f.window));
    EXPECT_FALSE(IsWindowVisible(f.window));
    EXPECT_EQ(FramePage::Start, f.frame->Page());
}

TEST(WindowKeyboard, LanguageListIsWorkedWithArrowsEnterAndEscape)
{
    WindowFixture f;
    f.env.userLangId = 1033;
    ASSERT_TRUE(f.Create());
    const int count = f.frame->Texts().LanguageCount();
    ASSERT_GT(count, 2) << "the test carries the product's texts";
    f.frame->Execute(FrameCommand::CustomInstall);
    for (int i = 0; i < 7; ++i) Key(f, VK_TAB);
    ASSERT_EQ(FrameCommand::Language, Focus(f));
    Key(f, VK_RETURN);
    HWND popup = f.frame->LanguagePopup().Handle();
    ASSERT_TRUE(popup);
    ASSERT_TRUE(IsWindowVisible(popup));

    Key(f, VK_END, popup);
    EXPECT_EQ(count - 1, f.frame->LanguagePopup().HoveredRow());
    Key(f, VK_HOME, popup);
    EXPECT_EQ(0, f.frame->LanguagePopup().HoveredRow());
    Key(f, VK_DOWN, popup);
    Key(f, VK_DOWN, popup);
    Key(f, VK_UP, popup);
    EXPECT_EQ(1, f.frame->LanguagePopup().HoveredRow());
    Key(f, VK_ESCAPE, popup);
    EXPECT_FALSE(IsWindowVisible(popup));
    EXPECT_EQ(1033, f.frame->State().langId) << "Esc changes nothing";

    Key(f, VK_RETURN);
    ASSERT_TRUE(IsWindowVisible(popup));
    Key(f, VK_DOWN, popup);
    const int row = f.frame->LanguagePopup().HoveredRow();
    Key(f, VK_RETURN, popup);
    EXPECT_FALSE(IsWindowVisible(popup));
    EXPECT_EQ(f.frame->Texts().DisplayNames()[row], f.frame->State().languageName);
    EXPECT_NE(1033, f.frame->State().langId);
}

}  // namespace
