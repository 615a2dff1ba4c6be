// The language pop-up: where it opens, which row the mouse hovers, what a
// click or a click elsewhere does, how it is drawn; and what a language change
// does to the texts the window's controls hold.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "DibCanvas.h"
#include "ui/lessdui/LessDUIWindowClass.h"
#include "ui/setup/LanguageChange.h"
#include "ui/setup/LanguageSelectWnd.h"
#include "ui/setup/TextTable.h"

namespace {

// Six names, so at 96 DPI the pop-up is 23 * 6 + 1 = 139 px tall. The non-Latin names also give
// the paint test text to find.
const std::vector<std::wstring> kSixNames = {L"English", L"ไทย", L"Português", L"Indonesia", L"Español", L"繁體中文"};

// A stand-in for the setup window: a plain top-level window at a known place.
class OwnerWindow {
public:
    OwnerWindow(int x, int y)
    {
        // A single static class object, registered again for each owner with the default window
        // procedure. The 620 x 387 size matches the setup window's client layout.
        static lessdui::CWindowClass ownerClass(L"UiTextsTestOwner");
        ownerClass.Register(&DefWindowProcW);
        hwnd_ = CreateWindowExW(0, ownerClass.Name(), L"owner", WS_POPUP | WS_VISIBLE, x, y, 620, 387, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    ~OwnerWindow()
    {
        if (hwnd_) DestroyWindow(hwnd_);
    }
    HWND Handle() const { return hwnd_; }

private:
    HWND hwnd_ = nullptr;
};

// The pop-up's window rectangle, in client coordinates of its owner.
RECT PopupInOwner(const CLanguageSelectWnd& popup, const OwnerWindow& owner)
{
    // Subtracts the owner's client origin, in screen coordinates, from the pop-up's screen
    // rectangle. This keeps the checks independent of where the owner was placed.
    RECT box = {};
    GetWindowRect(popup.Handle(), &box);
    POINT origin = {0, 0};
    ClientToScreen(owner.Handle(), &origin);
    OffsetRect(&box, -origin.x, -origin.y);
    return box;
}

// Keeps every chosen row in the order it arrived.
struct RecordingSink : ILanguageSelectSink {
    void OnLanguageSelected(int row) override { rows.push_back(row); }
    std::vector<int> rows;
};

// Keeps the last text per control, plus a call log. The Install button's text is logged apart from
// the other texts, so the order relative to its image reload can be checked.
struct RecordingTarget : ILanguageTextTarget {
    void SetControlText(ControlText control, const std::wstring& text) override
    {
        texts[control] = text;
        calls.push_back(control == ControlText::InstallButton ? "install-text" : "text");
    }
    void ReloadInstallButtonImages() override { calls.push_back("install-images"); }
    void RepaintWindow() override { calls.push_back("repaint"); }
    std::map<ControlText, std::wstring> texts;
    std::vector<std::string> calls;
};

// What the setup window does with a chosen row.
struct ChangingSink : ILanguageSelectSink {
    // Sends the chosen row straight into ChangeLanguage, so a click in the pop-up changes the
    // table and the target together.
    ChangingSink(CTextTable& table, ILanguageTextTarget& target) : table(table), target(target) {}
    void OnLanguageSelected(int row) override { ChangeLanguage(table, row, target); }
    CTextTable& table;
    ILanguageTextTarget& target;
};

// Packs x into the low word and y into the high word, the way mouse messages carry their position.
LPARAM Point(int x, int y) { return MAKELPARAM(x, y); }

void PumpMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

COLORREF PixelOf(const CDibCanvas& canvas, int x, int y)
{
    // Pixel returns red in bits 16..23, green in 8..15 and blue in 0..7. These are repacked as a
    // COLORREF: 0x002C90FF becomes RGB(0x2C, 0x90, 0xFF).
    const uint32_t bgra = canvas.Pixel(x, y);
    return RGB((bgra >> 16) & 0xFF, (bgra >> 8) & 0xFF, bgra & 0xFF);
}

}  // namespace

TEST(LanguagePopup, HoveredRowIsYDividedBy24)
{
    struct Case {
        int y;
        int row;
    };
    // Rows are 23 pixels apart but the hover divides by 24: the top 5 pixels
    // of the sixth row (y = 115..119) still hover the fifth.
    const Case cases[] = {{0, 0}, {23, 0}, {24, 1}, {5 * 24 - 5, 4}, {119, 4}, {120, 5}, {138, 5}, {-3, 0}};
    // Traced: 115 / 24 = 4, 119 / 24 = 4 and 120 / 24 = 5. A negative y is held at row 0.
    for (const Case& c : cases) EXPECT_EQ(CLanguageSelectWnd::RowAt(c.y, 6), c.row) << "y = " << c.y;
    // A y beyond the list is held at the last row, count - 1 = 5.
    EXPECT_EQ(CLanguageSelectWnd::RowAt(500, 6), 5) << "never past the last row";
}

TEST(LanguagePopup, OpensUnderTheLanguageNameWithOneRowPerLanguage)
{
    // At 96 DPI the list spans x 520..590, 70 px wide, from y 367. Its height is 23 per row plus
    // one closing line.
    RECT six = CLanguageSelectWnd::PlacementInOwner(6, 6);
    EXPECT_EQ(six.left, 520);
    EXPECT_EQ(six.right, 590);
    EXPECT_EQ(six.top, 367);
    EXPECT_EQ(six.bottom, 367 + 23 * 6 + 1);
    RECT many = CLanguageSelectWnd::PlacementInOwner(40, 6);
    // With 40 names only 32 rows are laid out: 23 * 32 + 1 = 737 px.
    EXPECT_EQ(many.bottom - many.top, 23 * 32 + 1) << "at most 32 rows";

    OwnerWindow owner(100, 80);
    ASSERT_NE(owner.Handle(), nullptr);
    CLanguageSelectWnd popup;
    RecordingSink sink;
    ASSERT_TRUE(popup.Open(owner.Handle(), kSixNames, &sink));
    HWND first = popup.Handle();
    RECT onScreen;
    GetWindowRect(first, &onScreen);
    POINT origin = {0, 0};
    ClientToScreen(owner.Handle(), &origin);
    EXPECT_EQ(onScreen.left, origin.x + 520);
    EXPECT_EQ(onScreen.top, origin.y + 367);
    EXPECT_EQ(onScreen.right - onScreen.left, 70);
    EXPECT_EQ(onScreen.bottom - onScreen.top, 139);
    EXPECT_TRUE(IsWindowVisible(first));
    // The pop-up is a WS_POPUP owned by the setup window, not a child of it, yet it is placed in
    // the owner's client coordinates.
    EXPECT_EQ(GetWindow(first, GW_OWNER), owner.Handle());
    EXPECT_EQ(GetWindowLongW(first, GWL_STYLE) & WS_POPUP, WS_POPUP);

    // Opened again after the owner moved: the same window, placed anew.
    ShowWindow(first, SW_HIDE);
    SetWindowPos(owner.Handle(), nullptr, 200, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // A second Open reuses the same window handle and places it again from the owner's new client
    // origin.
    ASSERT_TRUE(popup.Open(owner.Handle(), kSixNames, &sink));
    EXPECT_EQ(popup.Handle(), first);
    GetWindowRect(first, &onScreen);
    EXPECT_EQ(onScreen.left, 200 + 520);
    EXPECT_EQ(onScreen.top, 100 + 367);
    PumpMessages();
}

// On a window drawn at 192 DPI the list hangs under the scaled language
// button, twice as large, and its rows answer at twice the height.
TEST(LanguagePopup, FollowsTheDpiOfItsOwnersLayout)
{
    // At 192 DPI each placement value doubles: 520 becomes 1040, 590 becomes 1180, 367 becomes
    // 734, and the height becomes 2 * 139 = 278.
    const lessdui::CScale scale(192);
    RECT six = CLanguageSelectWnd::PlacementInOwner(6, 6, scale);
    EXPECT_EQ(six.left, 1040);
    EXPECT_EQ(six.right, 1180);
    EXPECT_EQ(six.top, 734);
    EXPECT_EQ(six.bottom, 734 + 2 * (23 * 6 + 1));
    // Row pitch for hovering doubles to 48, so y 47 is row 0, y 48 is row 1, and 239 / 48 = 4.
    EXPECT_EQ(CLanguageSelectWnd::RowAt(47, 6, scale), 0);
    EXPECT_EQ(CLanguageSelectWnd::RowAt(48, 6, scale), 1);
    EXPECT_EQ(CLanguageSelectWnd::RowAt(2 * (5 * 24) - 1, 6, scale), 4);

    OwnerWindow owner(100, 80);
    CLanguageSelectWnd popup;
    RecordingSink sink;
    popup.SetDpi(192);
    ASSERT_TRUE(popup.Open(owner.Handle(), kSixNames, &sink));
    RECT inOwner = PopupInOwner(popup, owner);
    EXPECT_EQ(inOwner.left, 1040);
    EXPECT_EQ(inOwner.top, 734);
    EXPECT_EQ(inOwner.right - inOwner.left, 140);
    EXPECT_EQ(inOwner.bottom - inOwner.top, 278);
    // y = 230 gives 230 / 48 = 4. This shows the window's own mouse handling uses the DPI set on
    // it.
    SendMessageW(popup.Handle(), WM_MOUSEMOVE, 0, Point(60, 2 * (5 * 24) - 10));
    EXPECT_EQ(popup.HoveredRow(), 4);

    // Back at 96 DPI (the window moved to another monitor): the usual size.
    ShowWindow(popup.Handle(), SW_HIDE);
    // SetDpi before the reopen is what restores the 96 DPI size and place.
    popup.SetDpi(96);
    ASSERT_TRUE(popup.Open(owner.Handle(), kSixNames, &sink));
    inOwner = PopupInOwner(popup, owner);
    EXPECT_EQ(inOwner.left, 520);
    EXPECT_EQ(inOwner.right - inOwner.left, 70);
    EXPECT_EQ(inOwner.bottom - inOwner.top, 139);
    PumpMessages();
}

TEST(LanguagePopup, ClickPicksTheHoveredRowAndHides)
{
    OwnerWindow owner(50, 50);
    CLanguageSelectWnd popup;
    RecordingSink sink;
    ASSERT_TRUE(popup.Open(owner.Handle(), kSixNames, &sink));
    // A fresh list starts with row 0 hovered.
    EXPECT_EQ(popup.HoveredRow(), 0);
    SendMessageW(popup.Handle(), WM_MOUSEMOVE, 0, Point(30, 5 * 24 - 5));
    EXPECT_EQ(popup.HoveredRow(), 4);
    SendMessageW(popup.Handle(), WM_MOUSEMOVE, 0, Point(30, 130));
    EXPECT_EQ(popup.HoveredRow(), 5);
    // The button-up reports the row the last mouse move hovered, here row 5 (130 / 24 = 5), then
    // hides the pop-up.
    SendMessageW(popup.Handle(), WM_LBUTTONUP, 0, Point(30, 130));
    EXPECT_EQ(sink.rows, std::vector<int>{5});
    EXPECT_FALSE(IsWindowVisible(popup.Handle()));
    PumpMessages();
}

TEST(LanguagePopup, LosingActivationOrFocusHidesWithoutChoosing)
{
    OwnerWindow owner(50, 50);
    CLanguageSelectWnd popup;
    RecordingSink sink;
    // Each message is tried on a freshly opened list. Deactivation (WA_INACTIVE) and loss of focus
    // each hide it without calling the sink.
    for (UINT message : {UINT(WM_ACTIVATE), UINT(WM_KILLFOCUS)}) {
        SCOPED_TRACE(message);
        ASSERT_TRUE(popup.Open(owner.Handle(), kSixNames, &sink));
        SendMessageW(popup.Handle(), WM_MOUSEMOVE, 0, Point(30, 50));
        ASSERT_TRUE(IsWindowVisible(popup.Handle()));
        SendMessageW(popup.Handle(), message, message == WM_ACTIVATE ? WA_INACTIVE : 0, 0);
        EXPECT_FALSE(IsWindowVisible(popup.Handle()));
    }
    // Activation itself does not hide it.
    ASSERT_TRUE(popup.Open(owner.Handle(), kSixNames, &sink));
    // WA_ACTIVE keeps the list shown, and no row was chosen in any of the three cases.
    SendMessageW(popup.Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_TRUE(IsWindowVisible(popup.Handle()));
    EXPECT_TRUE(sink.rows.empty());
    PumpMessages();
}

TEST(LanguagePopup, ListIsCappedAt32Rows)
{
    std::vector<std::wstring> names;
    for (int i = 0; i < 40; ++i) names.push_back(L"L" + std::to_wstring(i));
    OwnerWindow owner(0, 0);
    CLanguageSelectWnd popup;
    ASSERT_TRUE(popup.Open(owner.Handle(), names, nullptr));
    // Names past the 32nd are dropped, not just hidden.
    EXPECT_EQ(popup.Names().size(), 32u);
    RECT box;
    GetWindowRect(popup.Handle(), &box);
    EXPECT_EQ(box.bottom - box.top, 23 * 32 + 1);
    // With a null sink, a click only hides the list.
    SendMessageW(popup.Handle(), WM_LBUTTONUP, 0, Point(5, 5));  // no sink: only hides
    EXPECT_FALSE(IsWindowVisible(popup.Handle()));
    PumpMessages();
}

TEST(LanguagePopup, PaintsWhiteRowsWithGreyTextAndTheHoveredRowInBlue)
{
    const int width = 70, height = 23 * 6 + 1, hovered = 2;
    // The canvas is pre-filled black, so any pixel the painter leaves untouched fails the white,
    // blue and border checks.
    CDibCanvas canvas(width, height, RGB(0, 0, 0));
    ASSERT_TRUE(canvas.Valid());
    HDC dc = canvas.Dc();
    HFONT font = CreateFontW(13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, PROOF_QUALITY, FF_SWISS,
                             L"Tahoma");
    RECT client = {0, 0, width, height};
    // Every 23rd y is a border line. Row 2 therefore has lines at 46 and 69, with its blue fill in
    // between.
    PaintLanguageList(dc, client, kSixNames, hovered, font);

    const COLORREF white = RGB(255, 255, 255), border = RGB(0xD2, 0xD2, 0xD2), blue = RGB(0x2C, 0x90, 0xFF);
    // The outer border.
    EXPECT_EQ(PixelOf(canvas, 0, 0), border);
    EXPECT_EQ(PixelOf(canvas, width - 1, 70), border);
    EXPECT_EQ(PixelOf(canvas, 30, height - 1), border);
    // The hovered row (y 46..69) is blue inside its own border lines.
    EXPECT_EQ(PixelOf(canvas, 66, 23 * hovered), border);
    EXPECT_EQ(PixelOf(canvas, 66, 23 * hovered + 23), border);
    EXPECT_EQ(PixelOf(canvas, 66, 23 * hovered + 1), blue);
    EXPECT_EQ(PixelOf(canvas, 2, 23 * hovered + 12), blue);
    // Other rows are white behind their text, and the text is there.
    for (int row : {0, 1, 3, 4, 5}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(PixelOf(canvas, 2, 23 * row + 12), white);
        EXPECT_EQ(PixelOf(canvas, 66, 23 * row + 12), white);
        // Within each unhovered row, x 5..59 and y row*23+2..row*23+21 must hold more than 10
        // non-white pixels and no blue ones.
        int inked = 0, blueish = 0;
        for (int y = 23 * row + 2; y < 23 * row + 22; ++y)
            for (int x = 5; x < 60; ++x) {
                COLORREF c = PixelOf(canvas, x, y);
                if (c != white) ++inked;
                if (c == blue) ++blueish;
            }
        EXPECT_GT(inked, 10) << "no text drawn";
        EXPECT_EQ(blueish, 0);
    }
    // The hovered row's text is white on blue; nothing before x = 5 is ink.
    int whiteInk = 0;
    for (int y = 23 * hovered + 2; y < 23 * hovered + 22; ++y)
        for (int x = 5; x < 60; ++x)
            if (PixelOf(canvas, x, y) == white) ++whiteInk;
    EXPECT_GT(whiteInk, 10);
    // Column x = 3, away from the border lines, must never show RGB(0x99, 0x99, 0x99), the colour
    // checked for text spilling left of x = 5.
    for (int y = 1; y < height - 1; ++y) {
        if (y % 23 == 0) continue;  // border lines
        EXPECT_NE(PixelOf(canvas, 3, y), RGB(0x99, 0x99, 0x99)) << "text left of x = 5";
    }

    DeleteObject(font);
}

TEST(LanguageChange, RefreshesEveryControlTextThenRepaints)
{
    CTextTable table;
    // Starts from language 1033; row 1 is then expected to switch the table to 1054.
    table.Load(GetModuleHandleW(nullptr), 1033);
    RecordingTarget target;
    ASSERT_TRUE(ChangeLanguage(table, 1, target));
    EXPECT_EQ(table.CurrentLangId(), 1054);
    const std::map<ControlText, std::wstring> thai = {
        {ControlText::LicenceLink, table.Text(IDS_Licence, 1)},
        {ControlText::PrivacyLink, table.Text(IDS_ViewPrivacyPolicy, 1)},
        {ControlText::CustomInstallLink, table.Text(IDS_CustomInstall, 1)},
        {ControlText::RetryButton, table.Text(IDS_ButtonRetry, 1)},
        {ControlText::CloseButton, table.Text(IDS_ButtonClose, 1)},
        {ControlText::InstallButton, L"ติดตั้ง"},
    };
    EXPECT_EQ(target.texts, thai);
    EXPECT_EQ(target.texts[ControlText::CloseButton], L"ปิด");
    // The Install button gets its images back before its label; the window repaints last.
    const std::vector<std::string> order = {"text", "text", "text", "text", "text",
                                            "install-images", "install-text", "repaint"};
    EXPECT_EQ(target.calls, order);

    RecordingTarget untouched;
    // Row 6 is refused: ChangeLanguage returns false, calls nothing on the target and leaves the
    // current language unchanged.
    EXPECT_FALSE(ChangeLanguage(table, 6, untouched));
    EXPECT_TRUE(untouched.calls.empty());
    EXPECT_EQ(table.CurrentLangId(), 1054);
}

TEST(LanguageChange, ChoosingARowInThePopupSwitchesTheTexts)
{
    CTextTable table;
    table.Load(GetModuleHandleW(nullptr), 1033);
    RecordingTarget target;
    ChangingSink sink(table, target);
    OwnerWindow owner(10, 10);
    CLanguageSelectWnd popup;
    ASSERT_TRUE(popup.Open(owner.Handle(), table.DisplayNames(), &sink));
    // y = 23 * 5 + 10 = 125 and 125 / 24 = 5, so the click picks the sixth display name.
    // ChangingSink turns that row into language 1028 and the new texts.
    SendMessageW(popup.Handle(), WM_MOUSEMOVE, 0, Point(20, 23 * 5 + 10));
    SendMessageW(popup.Handle(), WM_LBUTTONUP, 0, Point(20, 23 * 5 + 10));
    EXPECT_EQ(table.CurrentLangId(), 1028);
    EXPECT_EQ(table.CurrentName(), L"繁體中文");
    EXPECT_EQ(target.texts[ControlText::InstallButton], L"安裝");
    EXPECT_EQ(target.texts[ControlText::RetryButton], L"重試");
    EXPECT_EQ(target.texts[ControlText::LicenceLink], L"檢視授權合約");
    EXPECT_FALSE(IsWindowVisible(popup.Handle()));
    PumpMessages();
}
