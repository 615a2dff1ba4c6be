// What screen readers are told about each page, and which events a change of
// the window raises.
#include <gtest/gtest.h>

#include <oleacc.h>

#include "FrameTestSupport.h"
#include "ui/setup/FrameAccessibility.h"
#include "ui/setup/FrameLayout.h"

using namespace uiframe_test;

namespace {

// Builds a state on the given page with a language, a folder, a status text and progress 42, so
// the progress cases can expect the name "Download progress 42%" and the value "42%".
FrameState On(FramePage page) {
    FrameState state;
    state.page = page;
    state.languageName = L"English";
    state.folder = L"C:\\Program Files\\Nuvex Security\\Brisko";
    state.status = L"Download progress 42%";
    state.progress = 42;
    return state;
}

// Returns the first item matching both name and role, or null. The role is needed because names
// repeat: "Close" is both the title-bar button and the page button on the failure pages.
const AccessibleItem* Named(const std::vector<AccessibleItem>& items, const std::wstring& name, LONG role) {
    for (const AccessibleItem& item : items)
        if (item.name == name && item.role == role) return &item;
    return nullptr;
}

class FrameAccessibilityTest : public ::testing::Test {
protected:
    // Arranges the view for the state before describing it, because the description takes control
    // places from the view. Passing shown as false describes a hidden window.
    std::vector<AccessibleItem> Describe(const FrameState& state, bool shown = true) {
        view_->Arrange(state);
        return DescribeFrame(state, *texts_, *view_, shown);
    }

    // Only Retry and Close are given texts here, and the cases read every other string back
    // through texts_->Text instead of writing literals.
    std::unique_ptr<CTextTable> texts_ = MakeTexts({{IDS_ButtonRetry, L"Retry"}, {IDS_ButtonClose, L"Close"}});
    // Declared after texts_, so it is constructed second and receives a live pointer, since
    // members are initialised in declaration order.
    std::unique_ptr<CFrameView> view_ = MakeView(texts_.get());
};

TEST_F(FrameAccessibilityTest, EachPageNamesItsControlsAndTexts) {
    const struct {
        const char* name;
        FramePage page;
        bool expanded;
        std::vector<std::pair<std::wstring, LONG>> children;
    } cases[] = {
        {"start", FramePage::Start, false,
         {{L"Minimise", ROLE_SYSTEM_PUSHBUTTON}, {L"Close", ROLE_SYSTEM_PUSHBUTTON},
          {texts_->Text(IDS_PreInstallStatement), ROLE_SYSTEM_STATICTEXT}, {L"Install", ROLE_SYSTEM_PUSHBUTTON},
          {texts_->Text(IDS_IHaveRead), ROLE_SYSTEM_CHECKBUTTON},
          {texts_->Text(IDS_ViewPrivacyPolicy), ROLE_SYSTEM_LINK}, {texts_->Text(IDS_Licence), ROLE_SYSTEM_LINK},
          {texts_->Text(IDS_CustomInstall), ROLE_SYSTEM_LINK}}},
        {"start, panel open", FramePage::Start, true,
         {{L"Minimise", ROLE_SYSTEM_PUSHBUTTON}, {L"Close", ROLE_SYSTEM_PUSHBUTTON},
          {texts_->Text(IDS_PreInstallStatement), ROLE_SYSTEM_STATICTEXT}, {L"Install", ROLE_SYSTEM_PUSHBUTTON},
          {texts_->Text(IDS_IHaveRead), ROLE_SYSTEM_CHECKBUTTON},
          {texts_->Text(IDS_ViewPrivacyPolicy), ROLE_SYSTEM_LINK}, {texts_->Text(IDS_Licence), ROLE_SYSTEM_LINK},
          {texts_->Text(IDS_CustomInstall), ROLE_SYSTEM_LINK}, {texts_->Text(IDS_Folder), ROLE_SYSTEM_STATICTEXT},
          {L"Browse", ROLE_SYSTEM_PUSHBUTTON}, {L"Language", ROLE_SYSTEM_PUSHBUTTON}}},
        {"progress", FramePage::Progress, false,
         {{L"Minimise", ROLE_SYSTEM_PUSHBUTTON}, {L"Close", ROLE_SYSTEM_PUSHBUTTON},
          {L"Download progress 42%", ROLE_SYSTEM_STATICTEXT}, {L"Download progress 42%", ROLE_SYSTEM_PROGRESSBAR}}},
        {"download failed", FramePage::DownloadFailed, false,
         {{L"Minimise", ROLE_SYSTEM_PUSHBUTTON}, {L"Close", ROLE_SYSTEM_PUSHBUTTON},
          {texts_->Text(IDS_DownloadFail), ROLE_SYSTEM_STATICTEXT},
          {texts_->Text(IDS_PlsCheckNetwork), ROLE_SYSTEM_STATICTEXT}, {L"Close", ROLE_SYSTEM_PUSHBUTTON},
          {L"Retry", ROLE_SYSTEM_PUSHBUTTON}}},
        {"not admin", FramePage::NotAdmin, false,
         {{L"Minimise", ROLE_SYSTEM_PUSHBUTTON}, {L"Close", ROLE_SYSTEM_PUSHBUTTON},
          {texts_->Text(IDS_IsNotAdmin), ROLE_SYSTEM_STATICTEXT}, {L"Close", ROLE_SYSTEM_PUSHBUTTON}}},
    };
    // Each case lists its children in the exact order they must be returned, so the vector
    // comparison checks order and count together.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameState state = On(c.page);
        // An expanded panel adds the folder text and the Browse and Language buttons after the
        // links, as the second case shows.
        state.panelExpanded = c.expanded;
        std::vector<std::pair<std::wstring, LONG>> seen;
        // Only name and role are compared here, and states, boxes and values are checked in the
        // next test.
        for (const AccessibleItem& item : Describe(state)) seen.push_back({item.name, item.role});
        EXPECT_EQ(c.children, seen);
    }
}

TEST_F(FrameAccessibilityTest, StatesPlacesValuesAndActions) {
    FrameState state = On(FramePage::Start);
    state.helpUs = true;
    // With helpUs set and the focus on HelpUs, the check box must report checked and focused on
    // top of focusable.
    state.focus = FrameCommand::HelpUs;
    std::vector<AccessibleItem> items = Describe(state);
    const AccessibleItem* box = Named(items, texts_->Text(IDS_IHaveRead), ROLE_SYSTEM_CHECKBUTTON);
    ASSERT_TRUE(box);
    EXPECT_EQ(STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_CHECKED | STATE_SYSTEM_FOCUSED, box->state);
    // The default action names what pressing would do, so a checked box offers "Uncheck".
    EXPECT_EQ(L"Uncheck", box->defaultAction);
    // Only the left edge is compared, because the item spans the check image and its label, so its
    // right edge depends on the text width.
    EXPECT_EQ(frame::kCheckBox.left, box->box.left) << "the box and its label";
    const AccessibleItem* install = Named(items, L"Install", ROLE_SYSTEM_PUSHBUTTON);
    ASSERT_TRUE(install);
    EXPECT_TRUE(EqualRect(&install->box, &frame::kInstallBox));
    EXPECT_EQ(STATE_SYSTEM_FOCUSABLE, install->state);
    EXPECT_EQ(L"Press", install->defaultAction);

    // The state is reused: a disabled Install in a hidden window must be unavailable, and every
    // item must be invisible.
    state.installEnabled = false;
    state.panelExpanded = true;
    items = Describe(state, false);
    install = Named(items, L"Install", ROLE_SYSTEM_PUSHBUTTON);
    ASSERT_TRUE(install);
    EXPECT_TRUE(install->state & STATE_SYSTEM_UNAVAILABLE);
    for (const AccessibleItem& item : items) EXPECT_TRUE(item.state & STATE_SYSTEM_INVISIBLE) << "window hidden";
    const AccessibleItem* language = Named(items, L"Language", ROLE_SYSTEM_PUSHBUTTON);
    ASSERT_TRUE(language);
    EXPECT_EQ(L"English", language->value);

    // A fresh progress page: the bar is named by the status text, its value is the bare
    // percentage, and it has no default action.
    items = Describe(On(FramePage::Progress));
    const AccessibleItem* bar = Named(items, L"Download progress 42%", ROLE_SYSTEM_PROGRESSBAR);
    ASSERT_TRUE(bar);
    EXPECT_EQ(L"42%", bar->value);
    EXPECT_TRUE(EqualRect(&bar->box, &frame::kProgressBox));
    EXPECT_TRUE(bar->defaultAction.empty());
}

// A reader points at what is on screen: at 192 DPI every control and text
// sits where the 96-DPI one sits, doubled; texts measured in the larger font
// (and the right-aligned link) may move by a few pixels, never by half.
TEST_F(FrameAccessibilityTest, PlacesFollowTheWindowsDpi) {
    for (FramePage page : {FramePage::Start, FramePage::Progress, FramePage::DownloadFailed}) {
        FrameState state = On(page);
        // The start page is described with the panel open, so the folder row and its buttons are
        // also checked for scaling.
        state.panelExpanded = page == FramePage::Start;
        view_->SetDpi(96);
        std::vector<AccessibleItem> base = Describe(state);
        view_->SetDpi(192);
        std::vector<AccessibleItem> doubled = Describe(state);
        // Both DPIs must give the same children, so items can be paired by index.
        ASSERT_EQ(base.size(), doubled.size());
        for (size_t i = 0; i < base.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "page " << static_cast<int>(page) << ", child " << i);
            // A left edge of 100 at 96 DPI must land within 192 to 208 at 192 DPI, while a top may
            // be off by at most 1 and widths must grow.
            EXPECT_NEAR(2 * base[i].box.left, doubled[i].box.left, 8) << "right-aligned and measured texts";
            EXPECT_NEAR(2 * base[i].box.top, doubled[i].box.top, 1);
            EXPECT_GT(doubled[i].box.right - doubled[i].box.left, base[i].box.right - base[i].box.left);
        }
    }
}

// Builds a minimal item for the change cases; the name defaults to "n", so two items differ only
// in the fields a case sets.
AccessibleItem Item(FrameCommand control, LONG role, LONG state = 0, const wchar_t* value = L"",
                    const wchar_t* name = L"n") {
    AccessibleItem item;
    item.control = control;
    item.role = role;
    item.state = state;
    item.value = value;
    item.name = name;
    return item;
}

TEST(FrameAccessibleChanges, OneEventPerKindOfChange) {
    using E = AccessibleEvent;
    const AccessibleItem close = Item(FrameCommand::Close, ROLE_SYSTEM_PUSHBUTTON);
    const AccessibleItem box = Item(FrameCommand::HelpUs, ROLE_SYSTEM_CHECKBUTTON);
    const AccessibleItem bar = Item(FrameCommand::None, ROLE_SYSTEM_PROGRESSBAR, 0, L"10%");
    // Child ids in expected events count positions from 1, so the second item is child 2. A change
    // in the set of controls is reported once, as a reorder of the window itself (CHILDID_SELF),
    // not per item.
    const struct {
        const char* name;
        std::vector<AccessibleItem> before, after;
        std::vector<E> events;
    } cases[] = {
        {"nothing changed", {close, box}, {close, box}, {}},
        {"another page", {close, box}, {close, bar}, {{EVENT_OBJECT_REORDER, CHILDID_SELF}}},
        {"a control more", {close}, {close, box}, {{EVENT_OBJECT_REORDER, CHILDID_SELF}}},
        {"checked",
         {close, box},
         {close, Item(FrameCommand::HelpUs, ROLE_SYSTEM_CHECKBUTTON, STATE_SYSTEM_CHECKED)},
         {{EVENT_OBJECT_STATECHANGE, 2}}},
        {"focus alone is raised elsewhere",
         {close, box},
         {close, Item(FrameCommand::HelpUs, ROLE_SYSTEM_CHECKBUTTON, STATE_SYSTEM_FOCUSED)},
         {}},
        {"progress moved",
         {close, bar},
         {close, Item(FrameCommand::None, ROLE_SYSTEM_PROGRESSBAR, 0, L"11%", L"m")},
         {{EVENT_OBJECT_VALUECHANGE, 2}, {EVENT_OBJECT_NAMECHANGE, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Events are compared in order, so a progress step must report the value change before the
        // name change of the same child.
        const std::vector<E> events = AccessibleChanges(c.before, c.after);
        // Checking the count first keeps the indexed comparison below within range.
        ASSERT_EQ(c.events.size(), events.size());
        for (size_t i = 0; i < events.size(); ++i) EXPECT_TRUE(c.events[i] == events[i]) << i;
    }
}

}  // namespace
