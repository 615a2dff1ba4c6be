// The setup window as a screen reader finds it: the client object from
// AccessibleObjectFromWindow, its children by name and role, their states,
// places and values, the default action, and the events that tell a reader
// what changed.
#include <gtest/gtest.h>

#include <oleacc.h>

#include <string>
#include <vector>

#include "WindowTestSupport.h"

namespace {

// One child of the client object as a reader sees it. ids start at 1 as in IAccessible, 0 means
// "not found" (see Find), and screen holds accLocation in screen coordinates.
struct Child {
    LONG id;
    std::wstring name;
    LONG role;
    LONG state;
    std::wstring value;
    std::wstring action;
    RECT screen;
};

// IAccessible takes child ids as VT_I4 VARIANTs; VariantInit clears the remaining fields first.
VARIANT ChildId(LONG id)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

// Copies the BSTR and then frees it, so every getter's output is released. A null BSTR gives an
// empty string, and SysFreeString accepts null.
std::wstring Take(BSTR text)
{
    std::wstring out = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
    SysFreeString(text);
    return out;
}

class CReader {
public:
    explicit CReader(HWND window)
    {
        // Asks the window for its OBJID_CLIENT object. On failure object_ stays null, which tests
        // check through Object().
        AccessibleObjectFromWindow(window, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void**>(&object_));
    }
    ~CReader()
    {
        if (object_) object_->Release();
    }
    IAccessible* Object() const { return object_; }

    std::vector<Child> Children() const
    {
        // Every call re-reads all children from 1 to the count, so states reflect the window at
        // that moment. Failed getters leave the defaults: empty strings, role and state 0, and an
        // empty rectangle.
        std::vector<Child> children;
        LONG count = 0;
        if (!object_ || FAILED(object_->get_accChildCount(&count))) return children;
        for (LONG id = 1; id <= count; ++id) {
            VARIANT v = ChildId(id);
            Child child = {id, L"", 0, 0, L"", L"", {}};
            BSTR text = nullptr;
            object_->get_accName(v, &text);
            child.name = Take(text);
            // text is reset before each getter, so a getter that fails without writing leaves
            // nothing that Take would free a second time.
            text = nullptr;
            object_->get_accValue(v, &text);
            child.value = Take(text);
            text = nullptr;
            object_->get_accDefaultAction(v, &text);
            child.action = Take(text);
            VARIANT out;
            VariantInit(&out);
            if (SUCCEEDED(object_->get_accRole(v, &out)) && out.vt == VT_I4) child.role = out.lVal;
            // out is reused for the state; a VT_I4 holds no resource, so VariantInit is enough
            // between the two calls.
            VariantInit(&out);
            if (SUCCEEDED(object_->get_accState(v, &out)) && out.vt == VT_I4) child.state = out.lVal;
            LONG x = 0, y = 0, w = 0, h = 0;
            // accLocation gives left, top, width and height, and the RECT stores right and bottom
            // instead.
            if (SUCCEEDED(object_->accLocation(&x, &y, &w, &h, v))) child.screen = RECT{x, y, x + w, y + h};
            children.push_back(child);
        }
        return children;
    }

    // The child with this name and role; id 0 when there is none.
    Child Find(const std::wstring& name, LONG role) const
    {
        // Each lookup calls Children(), so it queries the window again.
        for (const Child& child : Children())
            if (child.name == name && child.role == role) return child;
        return Child{0, L"", 0, 0, L"", L"", {}};
    }

private:
    IAccessible* object_ = nullptr;
};

RECT ScreenBox(HWND window, RECT box)
{
    // With a null target, the rectangle's two corners are converted from client to screen
    // coordinates, matching what accLocation reports.
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&box), 2);
    return box;
}

TEST(WindowAccessible, StartPageChildrenByNameAndRole)
{
    WindowFixture f;
    ASSERT_TRUE(f.Create());
    CReader reader(f.window);
    ASSERT_TRUE(reader.Object()) << "the window answers WM_GETOBJECT";
    const CTextTable& texts = f.frame->Texts();
    const struct {
        std::wstring name;
        LONG role;
    } expected[] = {
        {L"Minimise", ROLE_SYSTEM_PUSHBUTTON},
        {L"Close", ROLE_SYSTEM_PUSHBUTTON},
        {texts.Text(IDS_ButtonInstall), ROLE_SYSTEM_PUSHBUTTON},
        {texts.Text(IDS_IHaveRead), ROLE_SYSTEM_CHECKBUTTON},
        {texts.Text(IDS_ViewPrivacyPolicy), ROLE_SYSTEM_LINK},
        {texts.Text(IDS_Licence), ROLE_SYSTEM_LINK},
        {texts.Text(IDS_CustomInstall), ROLE_SYSTEM_LINK},
        {texts.Text(IDS_PreInstallStatement), ROLE_SYSTEM_STATICTEXT},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(std::string(e.name.begin(), e.name.end()));
        Child child = reader.Find(e.name, e.role);
        EXPECT_NE(0, child.id);
        EXPECT_FALSE(child.state & STATE_SYSTEM_INVISIBLE);
    }
    // Browse exists as a child only while the custom panel is open.
    EXPECT_EQ(0, reader.Find(L"Browse", ROLE_SYSTEM_PUSHBUTTON).id) << "the panel is closed";

    Child install = reader.Find(texts.Text(IDS_ButtonInstall), ROLE_SYSTEM_PUSHBUTTON);
    // The Install button's client box (390,90 to 562,141), mapped to the screen, must equal the
    // reported location.
    RECT box = ScreenBox(f.window, RECT{390, 90, 562, 141});
    EXPECT_TRUE(EqualRect(&box, &install.screen));
    EXPECT_EQ(L"Press", install.action);

    f.frame->Execute(FrameCommand::CustomInstall);
    EXPECT_NE(0, reader.Find(L"Browse", ROLE_SYSTEM_PUSHBUTTON).id);
    Child language = reader.Find(L"Language", ROLE_SYSTEM_PUSHBUTTON);
    EXPECT_NE(0, language.id);
    // The Language button's accessible value is the language name the frame shows.
    EXPECT_EQ(f.frame->State().languageName, language.value);
}

TEST(WindowAccessible, StatesFollowTheWindow)
{
    WindowFixture f;
    ASSERT_TRUE(f.Create());
    CReader reader(f.window);
    ASSERT_TRUE(reader.Object());
    const std::wstring box = f.frame->Texts().Text(IDS_IHaveRead);
    EXPECT_FALSE(reader.Find(box, ROLE_SYSTEM_CHECKBUTTON).state & STATE_SYSTEM_CHECKED);
    f.frame->Execute(FrameCommand::HelpUs);
    EXPECT_TRUE(reader.Find(box, ROLE_SYSTEM_CHECKBUTTON).state & STATE_SYSTEM_CHECKED);

    // Tab moves keyboard focus to Install, which the reader sees as STATE_SYSTEM_FOCUSED.
    SendMessageW(f.window, WM_KEYDOWN, VK_TAB, 1);
    const std::wstring install = f.frame->Texts().Text(IDS_ButtonInstall);
    EXPECT_TRUE(reader.Find(install, ROLE_SYSTEM_PUSHBUTTON).state & STATE_SYSTEM_FOCUSED);

    // With no room on C: and the picker returning C:\Full, Browse disables Install, which the
    // reader sees as STATE_SYSTEM_UNAVAILABLE.
    f.disks.available[L"C:"] = 0;
    f.env.browseAnswer = true;
    f.env.browsePath = L"C:\\Full";
    f.frame->Execute(FrameCommand::CustomInstall);
    f.frame->Execute(FrameCommand::Browse);
    ASSERT_FALSE(f.frame->State().installEnabled);
    EXPECT_TRUE(reader.Find(install, ROLE_SYSTEM_PUSHBUTTON).state & STATE_SYSTEM_UNAVAILABLE);

    ShowWindow(f.window, SW_HIDE);
    // Hiding the window marks its children invisible.
    EXPECT_TRUE(reader.Find(install, ROLE_SYSTEM_PUSHBUTTON).state & STATE_SYSTEM_INVISIBLE);
}

TEST(WindowAccessible, DefaultActionOnInstallStartsTheDownload)
{
    WindowFixture f;
    ASSERT_TRUE(f.Create());
    CReader reader(f.window);
    ASSERT_TRUE(reader.Object());
    Child install = reader.Find(f.frame->Texts().Text(IDS_ButtonInstall), ROLE_SYSTEM_PUSHBUTTON);
    ASSERT_NE(0, install.id);
    EXPECT_EQ(S_OK, reader.Object()->accDoDefaultAction(ChildId(install.id)));
    // The page change is awaited by pumping messages rather than checked at once.
    EXPECT_TRUE(f.PumpUntil([&] { return f.frame->Page() == FramePage::Progress; }, 3000));
    EXPECT_EQ(1, f.frame->StartCount());

    // The progress page: the status line and the bar with its value.
    f.Send(kMsgDownloadProgress, 0, 4200);
    // lParam 4200 shows as the bar value "42%". The status text names both the static text and the
    // progress bar.
    const std::wstring status = f.frame->State().status;
    EXPECT_NE(0, reader.Find(status, ROLE_SYSTEM_STATICTEXT).id);
    Child bar = reader.Find(status, ROLE_SYSTEM_PROGRESSBAR);
    ASSERT_NE(0, bar.id);
    EXPECT_EQ(L"42%", bar.value);
    // On the progress page the Install button is no longer a child.
    EXPECT_EQ(0, reader.Find(f.frame->Texts().Text(IDS_ButtonInstall), ROLE_SYSTEM_PUSHBUTTON).id);
    EXPECT_NE(S_OK, reader.Object()->accDoDefaultAction(ChildId(bar.id))) << "a bar has no action";
}

TEST(WindowAccessible, FailurePageTextsAndButtons)
{
    WindowFixture f;
    ASSERT_TRUE(f.Create());
    f.frame->Execute(FrameCommand::Install);
    f.Send(kMsgDownloadOver, 0, 10002);
    ASSERT_EQ(FramePage::DownloadFailed, f.frame->Page());
    CReader reader(f.window);
    const CTextTable& texts = f.frame->Texts();
    EXPECT_NE(0, reader.Find(texts.Text(IDS_DownloadFail), ROLE_SYSTEM_STATICTEXT).id);
    EXPECT_NE(0, reader.Find(texts.Text(IDS_PlsCheckNetwork), ROLE_SYSTEM_STATICTEXT).id);
    EXPECT_NE(0, reader.Find(texts.Text(IDS_ButtonRetry), ROLE_SYSTEM_PUSHBUTTON).id);
    EXPECT_NE(0, reader.Find(texts.Text(IDS_ButtonClose), ROLE_SYSTEM_PUSHBUTTON).id);
}

TEST(WindowAccessible, ReaderThatOutlivesTheWindowGetsErrors)
{
    WindowFixture f;
    ASSERT_TRUE(f.Create());
    CReader reader(f.window);
    ASSERT_TRUE(reader.Object());
    DestroyWindow(f.window);
    LONG count = 0;
    // After DestroyWindow, calls on the object the reader still holds must fail.
    EXPECT_TRUE(FAILED(reader.Object()->get_accChildCount(&count)));
}

// A WinEvent callback gets no context pointer, so the recorded events and the watched window are
// globals.
std::vector<std::pair<DWORD, LONG>> g_events;
HWND g_watched = nullptr;

void CALLBACK RecordEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD)
{
    // Only events on the watched window's client object are kept; child is a child id or
    // CHILDID_SELF.
    if (window == g_watched && object == OBJID_CLIENT) g_events.push_back({event, child});
}

bool Seen(DWORD event, LONG child)
{
    for (const auto& e : g_events)
        if (e.first == event && e.second == child) return true;
    return false;
}

TEST(WindowAccessible, FocusStateAndValueChangesRaiseEvents)
{
    WindowFixture f;
    ASSERT_TRUE(f.Create());
    g_events.clear();
    g_watched = f.window;
    // The range EVENT_OBJECT_REORDER to EVENT_OBJECT_VALUECHANGE includes focus and state change.
    // WINEVENT_OUTOFCONTEXT delivers events through this thread's message loop, hence the pumping
    // before the checks.
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_REORDER, EVENT_OBJECT_VALUECHANGE, nullptr, RecordEvent,
                                         GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_TRUE(hook);
    CReader reader(f.window);
    const CTextTable& texts = f.frame->Texts();
    const LONG install = reader.Find(texts.Text(IDS_ButtonInstall), ROLE_SYSTEM_PUSHBUTTON).id;
    const LONG box = reader.Find(texts.Text(IDS_IHaveRead), ROLE_SYSTEM_CHECKBUTTON).id;

    f.Send(WM_KEYDOWN, VK_TAB, 1);
    f.frame->Execute(FrameCommand::HelpUs);
    f.frame->Execute(FrameCommand::Install);
    f.Send(kMsgDownloadProgress, 0, 1500);
    // The bar id is read after the first progress message, once the progress page exists, so the
    // second message changes a bar already known.
    const LONG bar = reader.Find(f.frame->State().status, ROLE_SYSTEM_PROGRESSBAR).id;
    f.Send(kMsgDownloadProgress, 0, 2500);
    f.PumpUntil([&] { return Seen(EVENT_OBJECT_VALUECHANGE, bar); }, 3000);
    UnhookWinEvent(hook);

    EXPECT_TRUE(Seen(EVENT_OBJECT_FOCUS, install));
    EXPECT_TRUE(Seen(EVENT_OBJECT_STATECHANGE, box));
    EXPECT_TRUE(Seen(EVENT_OBJECT_REORDER, CHILDID_SELF)) << "the page changed";
    EXPECT_TRUE(Seen(EVENT_OBJECT_VALUECHANGE, bar));
}

}  // namespace

namespace {

TEST(WindowAccessible, LanguageListRowsAreListItemsAReaderCanChoose)
{
    WindowFixture f;
    f.env.userLangId = 1054;
    ASSERT_TRUE(f.Create());
    f.frame->Execute(FrameCommand::CustomInstall);
    f.frame->Execute(FrameCommand::Language);
    HWND popup = f.frame->LanguagePopup().Handle();
    ASSERT_TRUE(popup && IsWindowVisible(popup));
    CReader reader(popup);
    ASSERT_TRUE(reader.Object());
    // Rows must follow DisplayNames in order; each row is a list item whose default action is
    // "Select".
    const std::vector<std::wstring> names = f.frame->Texts().DisplayNames();
    const std::vector<Child> rows = reader.Children();
    ASSERT_EQ(names.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(names[i], rows[i].name);
        EXPECT_EQ(ROLE_SYSTEM_LISTITEM, rows[i].role);
        EXPECT_EQ(L"Select", rows[i].action);
    }
    EXPECT_TRUE(rows[0].state & STATE_SYSTEM_FOCUSED) << "the highlighted row";
    // The down arrow moves the highlight to the second row.
    SendMessageW(popup, WM_KEYDOWN, VK_DOWN, 1);
    EXPECT_TRUE(reader.Children()[1].state & STATE_SYSTEM_FOCUSED);

    const Child english = reader.Find(L"English", ROLE_SYSTEM_LISTITEM);
    ASSERT_NE(0, english.id);
    EXPECT_EQ(S_OK, reader.Object()->accDoDefaultAction(ChildId(english.id)));
    // Choosing English through the reader switches the frame to 1033 and closes the pop-up.
    EXPECT_TRUE(f.PumpUntil([&] { return f.frame->State().langId == 1033; }, 3000));
    EXPECT_FALSE(IsWindowVisible(popup));
}

}  // namespace
