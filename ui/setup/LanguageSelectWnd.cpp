/*
 * Shows the language choices as a popup list owned by the setup window, hanging below its language
 * button. The window is created once and then shown and hidden on each opening; the mouse or the
 * arrow keys move a highlight, and a choice is handed to the sink as a row index before the list
 * hides and activation goes back to the owner. PaintLanguageList and DescribeLanguageList share
 * one row geometry, so the painted rows and the boxes reported to screen readers line up.
 * Accessible child ids are row + 1.
 */
#include "ui/setup/LanguageSelectWnd.h"

#include <oleacc.h>

#include <algorithm>

#include "ui/lessdui/LessDUIDraw.h"
#include "ui/lessdui/LessDUIWindowClass.h"
#include "ui/setup/FrameFocus.h"

namespace {

// Registered on the first CreateOnce with WindowProc as its procedure.
lessdui::CWindowClass g_listClass(L"NuvexMiniSetupLanguageList");

// The language name ends at x = 590; the list hangs below the button row.
constexpr int kListRight = 590;
constexpr int kButtonRowTop = 353;
constexpr int kButtonOffset = 7;

// The pen and brush are put back out of the DC before being deleted, so the DC never holds deleted
// objects.
void FillWithBorder(HDC dc, const RECT& box, COLORREF fill, COLORREF border)
{
    HBRUSH brush = CreateSolidBrush(fill);
    HPEN pen = CreatePen(PS_SOLID, 1, border);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    Rectangle(dc, box.left, box.top, box.right, box.bottom);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
}

}  // namespace

// Row n spans kRowPitch * n to that plus kRowHeight in 96-DPI units, scaled to pixels and offset
// by client.top. The hovered row gets its own fill, border and text colour. The DC's mode, colour
// and font are restored before returning.
void PaintLanguageList(HDC dc, const RECT& client, const std::vector<std::wstring>& names, int hoveredRow,
                       HFONT font, const lessdui::CScale& scale)
{
    FillWithBorder(dc, client, RGB(0xFF, 0xFF, 0xFF), CLanguageSelectWnd::kBorderColour);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColour = GetTextColor(dc);
    // With no font yet, the text uses whatever font the DC already holds.
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    int width = client.right - client.left;
    for (int row = 0; row < static_cast<int>(names.size()); ++row) {
        const int top = CLanguageSelectWnd::kRowPitch * row;
        RECT box = {client.left, client.top + scale.Px(top), client.left + width,
                    client.top + scale.Px(top + CLanguageSelectWnd::kRowHeight)};
        bool hovered = row == hoveredRow;
        if (hovered) FillWithBorder(dc, box, CLanguageSelectWnd::kHoverColour, CLanguageSelectWnd::kBorderColour);
        SetTextColor(dc, hovered ? CLanguageSelectWnd::kHoverTextColour : CLanguageSelectWnd::kTextColour);
        RECT textBox = box;
        textBox.left += scale.Px(CLanguageSelectWnd::kTextIndent);
        DrawTextW(dc, names[row].c_str(), -1, &textBox, DT_SINGLELINE | DT_VCENTER);
    }
    if (oldFont) SelectObject(dc, oldFont);
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
}

// Gives one list item per name, with boxes in client pixels that match the painted rows. While the
// list is hidden, every item is marked invisible; the hovered row is focused and selected.
std::vector<AccessibleItem> DescribeLanguageList(const std::vector<std::wstring>& names, int hoveredRow, int width,
                                                 bool shown, const lessdui::CScale& scale)
{
    std::vector<AccessibleItem> rows;
    for (int row = 0; row < static_cast<int>(names.size()); ++row) {
        AccessibleItem item;
        item.name = names[row];
        item.role = ROLE_SYSTEM_LISTITEM;
        item.state = STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_SELECTABLE | (shown ? 0 : STATE_SYSTEM_INVISIBLE);
        if (row == hoveredRow) item.state |= STATE_SYSTEM_FOCUSED | STATE_SYSTEM_SELECTED;
        const int top = CLanguageSelectWnd::kRowPitch * row;
        item.box = RECT{0, scale.Px(top), width, scale.Px(top + CLanguageSelectWnd::kRowHeight)};
        item.defaultAction = L"Select";
        rows.push_back(item);
    }
    return rows;
}

CLanguageSelectWnd::CLanguageSelectWnd() = default;

// Destroying the window runs WM_NCDESTROY, which detaches the object before the font is freed.
CLanguageSelectWnd::~CLanguageSelectWnd()
{
    if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
    if (font_) DeleteObject(font_);
}

// Maps a client y in pixels back to 96-DPI units and picks the row, clamped to the last one. For
// example, at 144 DPI y = 30 becomes 20. A negative y or an empty list gives row 0.
int CLanguageSelectWnd::RowAt(int y, int rowCount, const lessdui::CScale& scale)
{
    if (rowCount <= 0 || y < 0) return 0;
    const int y96 = y * lessdui::CScale::kBaseDpi / scale.Dpi();
    return std::min(y96 / kRowHeight, rowCount - 1);
}

// Works in the owner's 96-DPI client units and then scales. The top is 353 + 7 + the button height
// + 1; a 24-pixel button gives 385. The height is one pitch per row, with rows clamped to
// 0..kMaxRows, plus one pixel for the bottom border.
RECT CLanguageSelectWnd::PlacementInOwner(int rowCount, int languageButtonHeight, const lessdui::CScale& scale)
{
    int rows = std::min(std::max(rowCount, 0), kMaxRows);
    int top = kButtonRowTop + kButtonOffset + languageButtonHeight + 1;
    return scale.Box(RECT{kListRight - kWidth, top, kListRight, top + kRowPitch * rows + 1});
}

// An unchanged DPI keeps the current font; the window is resized by the next Open.
void CLanguageSelectWnd::SetDpi(int dpi)
{
    const lessdui::CScale scale(dpi);
    if (scale.Dpi() == scale_.Dpi()) return;
    scale_ = scale;
    if (font_) DeleteObject(font_);
    font_ = nullptr;  // made again at this size when the list is next opened
}

// The names are copied only when the window is first made, so later openings show the first list,
// cut to kMaxRows. The size given here is replaced when Open places the window. The object pointer
// goes in as the creation parameter so WindowProc can find it, and hwnd_ is set during
// WM_NCCREATE.
bool CLanguageSelectWnd::CreateOnce(HWND owner, const std::vector<std::wstring>& names)
{
    if (hwnd_) return true;
    if (!g_listClass.Register(&CLanguageSelectWnd::WindowProc)) return false;
    names_.assign(names.begin(), names.begin() + std::min<size_t>(names.size(), kMaxRows));
    hovered_ = 0;
    HWND hwnd = CreateWindowExW(0, g_listClass.Name(), L"", WS_POPUP, 0, 0, kWidth, kRowPitch + 1, owner,
                                nullptr, GetModuleHandleW(nullptr), this);
    return hwnd != nullptr;
}

bool CLanguageSelectWnd::Open(HWND owner, const std::vector<std::wstring>& names, ILanguageSelectSink* sink,
                              int languageButtonHeight)
{
    if (!CreateOnce(owner, names)) return false;
    // The font is made lazily, so a SetDpi since the last opening takes effect here.
    if (!font_) font_ = lessdui::CreateTahomaFont(scale_.Px(kFontHeight), FW_NORMAL);
    sink_ = sink;
    RECT place = PlacementInOwner(static_cast<int>(names_.size()), languageButtonHeight, scale_);
    POINT topLeft = {place.left, place.top};
    POINT bottomRight = {place.right, place.bottom};
    // The placement is in owner client coordinates, but a popup is positioned in screen
    // coordinates.
    ClientToScreen(owner, &topLeft);
    ClientToScreen(owner, &bottomRight);
    SetWindowPos(hwnd_, nullptr, topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y,
                 SWP_SHOWWINDOW | SWP_NOZORDER);
    // A screen reader follows the keyboard into the list.
    accessibility_.Update();
    // The highlight kept from the last opening is announced; child 0 stands for the list itself.
    if (!names_.empty()) accessibility_.FocusMoved(hovered_ + 1);
    return true;
}

LRESULT CALLBACK CLanguageSelectWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = lessdui::WindowObject<CLanguageSelectWnd>(hwnd, message, lParam);
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_NCCREATE) self->hwnd_ = hwnd;
    // After this, hwnd_ is null, so the next CreateOnce builds the window again.
    if (message == WM_NCDESTROY) {
        self->accessibility_.Disconnect();
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        self->tracking_ = false;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    return self->HandleMessage(message, wParam, lParam);
}

LRESULT CLanguageSelectWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND:
        return 1;  // the paint covers every pixel
    case WM_PAINT:
        Paint();
        return 0;
    case WM_MOUSEMOVE:
        // Only the y coordinate matters because the rows are stacked; the short cast keeps
        // negative positions negative.
        OnMouseMove(static_cast<short>(HIWORD(lParam)));
        return 0;
    case WM_MOUSELEAVE:
        tracking_ = false;
        return 0;
    // Takes the row picked by the last mouse move. Activation is not handed back here.
    case WM_LBUTTONUP:
        Choose(hovered_);
        ShowWindow(hwnd_, SW_HIDE);
        return 0;
    case WM_KEYDOWN:
        OnKeyDown(static_cast<UINT>(wParam));
        return 0;
    case WM_GETOBJECT: {
        LRESULT result = 0;
        if (accessibility_.OnGetObject(wParam, lParam, &result)) return result;
        return DefWindowProcW(hwnd_, message, wParam, lParam);
    }
    case kMsgChooseLanguageRow:
        // Anyone can post this: only a row of the list is taken.
        if (wParam < names_.size()) {
            Choose(static_cast<int>(wParam));
            HideAndReturn();
        }
        return 0;
    case WM_ACTIVATE:
        // Losing activation or focus hides the list, so a click anywhere else closes it without a
        // choice.
        if (LOWORD(wParam) == WA_INACTIVE) {
            ShowWindow(hwnd_, SW_HIDE);
            return 0;
        }
        return DefWindowProcW(hwnd_, message, wParam, lParam);
    case WM_KILLFOCUS:
        ShowWindow(hwnd_, SW_HIDE);
        return 0;
    case WM_SETFOCUS:
        ShowWindow(hwnd_, SW_SHOWNA);
        return 0;
    default:
        return DefWindowProcW(hwnd_, message, wParam, lParam);
    }
}

void CLanguageSelectWnd::OnMouseMove(int y)
{
    // Tracking is armed once per entry; WM_MOUSELEAVE clears the flag so the next move arms it
    // again.
    if (!tracking_) {
        TRACKMOUSEEVENT track = {sizeof(track), TME_HOVER | TME_LEAVE, hwnd_, 1};
        tracking_ = TrackMouseEvent(&track) != FALSE;
    }
    Hover(RowAt(y, static_cast<int>(names_.size()), scale_));
}

void CLanguageSelectWnd::Hover(int row)
{
    // Repaints the whole list. A screen reader is told only while the list is visible.
    if (row == hovered_) return;
    hovered_ = row;
    InvalidateRect(hwnd_, nullptr, FALSE);
    if (!IsWindowVisible(hwnd_)) return;
    accessibility_.Update();
    accessibility_.FocusMoved(row + 1);
}

std::vector<AccessibleItem> CLanguageSelectWnd::AccessibleItems() const
{
    RECT client = {};
    if (hwnd_) GetClientRect(hwnd_, &client);
    return DescribeLanguageList(names_, hovered_, client.right, hwnd_ && IsWindowVisible(hwnd_), scale_);
}

void CLanguageSelectWnd::AccessibleDoDefault(LONG child)
{
    // Posted rather than chosen here, so the choice runs from the message loop after the
    // accessibility call returns, and is checked in kMsgChooseLanguageRow.
    PostMessageW(hwnd_, kMsgChooseLanguageRow, static_cast<WPARAM>(child - 1), 0);
}

void CLanguageSelectWnd::AccessibleFocus(LONG child) { Hover(static_cast<int>(child - 1)); }

void CLanguageSelectWnd::Choose(int row)
{
    // Without a sink or any rows, nothing is reported.
    if (sink_ && !names_.empty()) sink_->OnLanguageSelected(row);
}

// Up, Down, Home and End move the highlight; Enter chooses it; Esc closes
// the list without a change. Either way the keyboard goes back to the window.
void CLanguageSelectWnd::OnKeyDown(UINT virtualKey)
{
    // A negative result means the key does not move the highlight.
    const int row = LanguageRowAfterKey(hovered_, static_cast<int>(names_.size()), virtualKey);
    if (row >= 0) {
        Hover(row);
        return;
    }
    if (virtualKey == VK_RETURN) {
        Choose(hovered_);
        HideAndReturn();
    } else if (virtualKey == VK_ESCAPE) {
        HideAndReturn();
    }
}

void CLanguageSelectWnd::HideAndReturn()
{
    // The owner is read before hiding and is reactivated only if it is still visible.
    HWND owner = GetWindow(hwnd_, GW_OWNER);
    ShowWindow(hwnd_, SW_HIDE);
    if (owner && IsWindowVisible(owner)) SetActiveWindow(owner);
}

void CLanguageSelectWnd::Paint()
{
    PAINTSTRUCT ps;
    // Drawn into a memory bitmap and copied in one BitBlt; with WM_ERASEBKGND skipped, this avoids
    // flicker. If either GDI object fails, nothing is drawn, but EndPaint still validates the
    // window.
    HDC dc = BeginPaint(hwnd_, &ps);
    RECT client;
    GetClientRect(hwnd_, &client);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
    if (memory && bitmap) {
        HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
        PaintLanguageList(memory, client, names_, hovered_, font_, scale_);
        BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
        SelectObject(memory, oldBitmap);
    }
    if (bitmap) DeleteObject(bitmap);
    if (memory) DeleteDC(memory);
    EndPaint(hwnd_, &ps);
}
