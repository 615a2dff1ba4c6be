// The keyboard model of the setup window: which controls Tab reaches on each
// page, what each key does, how the language list moves, and where the focus
// cue is drawn.
#include <gtest/gtest.h>

#include <vector>

#include "FrameTestSupport.h"
#include "ui/setup/FrameFocus.h"
#include "ui/setup/FrameLayout.h"

using namespace uiframe_test;

namespace {

using C = FrameCommand;

// Builds a state for one page: expanded opens the bottom panel, and installEnabled false disables
// Install, which drops Install from the Tab order and from Enter's default. The language name and
// folder are filled in so the panel's controls have text. Focus keeps FrameState's default, which
// the first Tab walk below treats as nothing focused.
FrameState On(FramePage page, bool expanded = false, bool installEnabled = true) {
    FrameState state;
    state.page = page;
    state.panelExpanded = expanded;
    state.installEnabled = installEnabled;
    state.languageName = L"English";
    state.folder = L"C:\\Program Files\\Nuvex Security\\Brisko";
    return state;
}

TEST(FrameFocus, TabWalksThePageControlsInReadingOrder) {
    // Each case pairs a state with the Tab order it must have. An empty order means Tab reaches
    // nothing, so focus must stay None after every Tab.
    const struct {
        const char* name;
        FrameState state;
        std::vector<C> order;
    } cases[] = {
        {"start", On(FramePage::Start), {C::Install, C::HelpUs, C::Privacy, C::Licence, C::CustomInstall}},
        {"start, panel open",
         On(FramePage::Start, true),
         {C::Install, C::HelpUs, C::Privacy, C::Licence, C::CustomInstall, C::Browse, C::Language}},
        {"start, no room",
         On(FramePage::Start, true, false),
         {C::HelpUs, C::Privacy, C::Licence, C::CustomInstall, C::Browse, C::Language}},
        {"progress", On(FramePage::Progress), {}},
        {"download failed", On(FramePage::DownloadFailed), {C::CloseButton, C::Retry}},
        {"install failed", On(FramePage::InstallFailed), {C::CloseButton}},
        {"not admin", On(FramePage::NotAdmin), {C::CloseButton}},
        {"unsupported", On(FramePage::UnsupportedSystem), {C::CloseButton}},
    };
    // Each case checks FocusOrder directly, then rebuilds the same order by pressing keys, so
    // FocusOrder and DecideFrameKey must agree.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.order, FocusOrder(c.state));
        // Tab from nowhere reaches every control once and comes back round.
        FrameState state = c.state;
        std::vector<C> walked;
        for (size_t i = 0; i < c.order.size(); ++i) {
            // Only the result's focus is kept. It is fed back into the state so the next Tab
            // starts from the control just reached.
            state.focus = DecideFrameKey(state, VK_TAB, false).focus;
            walked.push_back(state.focus);
        }
        EXPECT_EQ(c.order, walked);
        // One Tab past the last control. On "install failed" the order is {CloseButton}: the first
        // Tab reaches CloseButton and the second must land on it again. On Progress focus stays
        // None.
        state.focus = DecideFrameKey(state, VK_TAB, false).focus;
        EXPECT_EQ(c.order.empty() ? C::None : c.order.front(), state.focus) << "wraps round";
        // Shift+Tab walks back.
        std::vector<C> back;
        // Starting from nothing focused, the first Shift+Tab must land on the last control of the
        // order.
        state.focus = C::None;
        for (size_t i = 0; i < c.order.size(); ++i) {
            state.focus = DecideFrameKey(state, VK_TAB, true).focus;
            // Inserting at the front reverses the backward walk. On "download failed" it reaches
            // Retry, then CloseButton, which rebuilds {CloseButton, Retry}.
            back.insert(back.begin(), state.focus);
        }
        EXPECT_EQ(c.order, back);
    }
}

TEST(FrameFocus, KeysPressTheFocusedControlOrThePageDefault) {
    // focus is set on the state before the key is pressed. press is the command the key must
    // trigger, or None when it triggers nothing.
    const struct {
        const char* name;
        FrameState state;
        C focus;
        UINT key;
        C press;
    } cases[] = {
        {"Enter, nothing focused, Start", On(FramePage::Start), C::None, VK_RETURN, C::Install},
        {"Enter, Install disabled", On(FramePage::Start, true, false), C::None, VK_RETURN, C::None},
        {"Enter, nothing focused, download failed", On(FramePage::DownloadFailed), C::None, VK_RETURN, C::Retry},
        {"Enter, nothing focused, install failed", On(FramePage::InstallFailed), C::None, VK_RETURN, C::None},
        {"Enter, nothing focused, progress", On(FramePage::Progress), C::None, VK_RETURN, C::None},
        {"Enter on the licence link", On(FramePage::Start), C::Licence, VK_RETURN, C::Licence},
        {"Enter on Close of download failed", On(FramePage::DownloadFailed), C::CloseButton, VK_RETURN,
         C::CloseButton},
        {"Space on the check box", On(FramePage::Start), C::HelpUs, VK_SPACE, C::HelpUs},
        {"Space, nothing focused", On(FramePage::Start), C::None, VK_SPACE, C::None},
        {"Space on a control the page lost", On(FramePage::Start), C::Browse, VK_SPACE, C::None},
        {"Esc on Start", On(FramePage::Start), C::Install, VK_ESCAPE, C::Close},
        {"Esc on Progress", On(FramePage::Progress), C::None, VK_ESCAPE, C::Close},
        {"a letter", On(FramePage::Start), C::Install, 'A', C::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameState state = c.state;
        state.focus = c.focus;
        const FrameKeyResult result = DecideFrameKey(state, c.key, false);
        EXPECT_EQ(c.press, result.press);
        // Every key in the table except 'A' must count as handled, even when it presses nothing
        // (Enter on Progress, or Space on the lost Browse). handled and press are therefore
        // checked apart.
        EXPECT_EQ(c.key != 'A', result.handled);
    }
}

TEST(FrameFocus, FocusOnAControlThePageNoLongerShowsIsDropped) {
    FrameState state = On(FramePage::Start, false);
    // ValidFocus returns the control only while the state still shows it, and None otherwise.
    EXPECT_EQ(C::None, ValidFocus(state, C::Language)) << "the panel is closed";
    EXPECT_EQ(C::None, ValidFocus(On(FramePage::Start, true, false), C::Install)) << "Install is disabled";
    EXPECT_EQ(C::Licence, ValidFocus(state, C::Licence));
    EXPECT_EQ(C::None, ValidFocus(On(FramePage::Progress), C::Install));
    state.focus = C::Browse;
    // With the panel closed, Browse is not on the page, so Tab treats focus as nothing and goes to
    // the first control, Install.
    EXPECT_EQ(C::Install, DecideFrameKey(state, VK_TAB, false).focus) << "Tab starts from the top again";
}

TEST(FrameFocus, LanguageListKeys) {
    // Down and Up stop at the ends, Home and End jump to 0 and count - 1, and Enter, Escape or an
    // empty list give -1. Row 9 of 6 with Up gives 4, so the row is pulled back to 5 before it
    // moves.
    const struct {
        int row;
        int count;
        UINT key;
        int expected;
    } cases[] = {
        {0, 6, VK_DOWN, 1}, {5, 6, VK_DOWN, 5}, {3, 6, VK_UP, 2}, {0, 6, VK_UP, 0},
        {3, 6, VK_HOME, 0}, {1, 6, VK_END, 5},  {2, 6, VK_RETURN, -1}, {2, 6, VK_ESCAPE, -1},
        {0, 0, VK_DOWN, -1}, {9, 6, VK_UP, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " of " << c.count << ", key " << c.key);
        EXPECT_EQ(c.expected, LanguageRowAfterKey(c.row, c.count, c.key));
    }
}

// Scans the half-open rectangle for any pure white pixel, which is how these tests detect the
// drawn cue.
bool HasWhiteIn(const CFrameCanvas& canvas, const RECT& line) {
    for (int y = line.top; y < line.bottom; ++y)
        for (int x = line.left; x < line.right; ++x)
            if (canvas.At(x, y) == RGB(255, 255, 255)) return true;
    return false;
}

TEST(FrameFocus, CueFramesTheFocusedControlOnlyOnceShown) {
    auto texts = MakeTexts({{IDS_ViewPrivacyPolicy, L"Privacy"}});
    auto view = MakeView(texts.get());
    FrameState state = On(FramePage::Start);
    state.focus = C::Install;
    // Two pixels left of the Install button, where only the background lies.
    const RECT leftOfInstall = {frame::kInstallBox.left - 2, frame::kInstallBox.top + 5, frame::kInstallBox.left - 1,
                                frame::kInstallBox.bottom - 5};
    // Focus is already Install, but Render shows no cue until focusCue is set.
    EXPECT_FALSE(HasWhiteIn(*Render(*view, state), leftOfInstall)) << "no cue before the first key";
    state.focusCue = true;
    EXPECT_TRUE(HasWhiteIn(*Render(*view, state), leftOfInstall));

    // A link's cue ends with its text, not with its 200-pixel box.
    state.focus = C::Privacy;
    RECT box = {};
    ASSERT_TRUE(view->ControlBox(C::Privacy, &box));
    // The link's box ends at its left edge plus the 13-pixel Tahoma width of "Privacy", the text
    // MakeTexts supplied.
    EXPECT_EQ(frame::kPrivacyLinkBox.left + MeasureSmall(L"Privacy"), box.right);
    auto canvas = Render(*view, state);
    // The cue is looked for in the column just outside the box's right edge.
    const int cueRight = box.right + 1;
    const RECT rightEdge = {cueRight, box.top, cueRight + 1, box.bottom};
    EXPECT_TRUE(HasWhiteIn(*canvas, rightEdge));
    // Moving focus from Install to Privacy must also remove the cue beside Install.
    EXPECT_FALSE(HasWhiteIn(*canvas, leftOfInstall)) << "only the focused control";

    // The check box's cue takes its label in.
    ASSERT_TRUE(view->ControlBox(C::HelpUs, &box));
    EXPECT_EQ(frame::kCheckBox.left, box.left);
    // 174 is the check label's left edge at 96 DPI, so a right edge past 184 shows the box runs
    // into the label's text.
    EXPECT_GT(box.right, 174 + 10);
    // ControlBox returns false for a control the current state does not show.
    EXPECT_FALSE(view->ControlBox(C::Browse, &box)) << "the panel is closed";
}

}  // namespace
