/*
 * Draws a button either from up to four per-state bitmaps or as an octagon filled with the style's
 * brush and pen, then its label. The mouse_ state selects the look, bitmap, brush, pen and font.
 * Draw records the button's area in hitRect_, and the mouse handlers test points against it, so
 * hit tests follow the last draw. Each handler repaints the owner window only when the mouse state
 * changed.
 */
#include "ui/lessdui/LessDUIButton.h"

namespace lessdui {
namespace {

constexpr int kTextPadding = 20;
constexpr int kTextHeight = 13;

struct LookColours {
    COLORREF text;
    int weight;
    COLORREF lightFill, lightOutline, greenFill, greenOutline;
};

constexpr LookColours kRestingLook = {RGB(0x5A, 0x5A, 0x5A), FW_NORMAL, RGB(0xEE, 0xF1, 0xF6), RGB(0xD0, 0xD9, 0xE8),
                                      RGB(0x3D, 0xCC, 0x50), RGB(0x24, 0x8D, 0xDE)};
constexpr LookColours kActiveLook = {RGB(0xFA, 0xFA, 0xFA), FW_BOLD, RGB(0xF8, 0xFB, 0xF6), RGB(0xDA, 0xE3, 0xF2),
                                     RGB(0x4C, 0xD0, 0x5E), RGB(0x2E, 0x97, 0xE8)};

}  // namespace

// Widens rect evenly around its centre when it is too narrow for the text plus padding. Width 60,
// text 70, padding 20 gives missing 30: left moves 15 and right 15. With 31, the extra pixel goes
// to the right.
RECT GrowToFitText(const RECT& rect, int textWidth, int padding) {
    RECT grown = rect;
    const int missing = textWidth + padding - (rect.right - rect.left);
    if (missing > 0) {
        grown.left -= missing / 2;
        grown.right += missing - missing / 2;
    }
    return grown;
}

CLessDUIButton::CLessDUIButton() {
    for (int state = 0; state < kStates; ++state) {
        // States up to kStateNormal use the resting colours and the rest use the active ones.
        // Brushes and pens are made once, while fonts depend on the scale and are rebuilt by
        // CreateFonts.
        const LookColours& c = state <= kStateNormal ? kRestingLook : kActiveLook;
        Look& look = looks_[state];
        look.textColour = c.text;
        look.lightFill.Reset(CreateSolidBrush(c.lightFill));
        look.lightOutline.Reset(CreatePen(PS_SOLID, 1, c.lightOutline));
        look.greenFill.Reset(CreateSolidBrush(c.greenFill));
        look.greenOutline.Reset(CreatePen(PS_SOLID, 1, c.greenOutline));
    }
    CreateFonts();
}

void CLessDUIButton::CreateFonts() {
    for (int state = 0; state < kStates; ++state) {
        const LookColours& c = state <= kStateNormal ? kRestingLook : kActiveLook;
        looks_[state].font.Reset(CreateTahomaFont(scale_.Px(kTextHeight), c.weight));
    }
    // A label font set through SetLabelFont overrides the normal state's font and colour. It is
    // reapplied here so a scale change keeps it.
    if (labelHeight_) {
        looks_[kStateNormal].font.Reset(CreateTahomaFont(scale_.Px(labelHeight_), FW_NORMAL));
        looks_[kStateNormal].textColour = labelColour_;
    }
}

void CLessDUIButton::SetScale(const CScale& scale) {
    // Same DPI: the fonts are kept as they are.
    if (scale.Dpi() == scale_.Dpi()) return;
    scale_ = scale;
    CreateFonts();
}

void CLessDUIButton::SetImages(UINT normal, UINT hover, UINT pressed, UINT disabled, const wchar_t* type) {
    const UINT ids[4] = {normal, hover, pressed, disabled};
    for (int i = 0; i < 4; ++i) {
        // A zero id leaves that slot's earlier image in place.
        if (ids[i]) images_[i].Reset(LoadPngResource(ids[i], type));
    }
    hasImages_ = true;
}

void CLessDUIButton::SetImageHandles(HBITMAP normal, HBITMAP hover, HBITMAP pressed, HBITMAP disabled) {
    const HBITMAP given[4] = {normal, hover, pressed, disabled};
    for (int i = 0; i < 4; ++i) {
        // A null handle leaves that slot unchanged.
        if (given[i]) images_[i].Reset(given[i]);
    }
    hasImages_ = true;
}

void CLessDUIButton::SetTextRect(const RECT& rect) {
    textRect_ = rect;
    hasTextRect_ = true;
}

void CLessDUIButton::SetLabelFont(int height, COLORREF colour) {
    labelHeight_ = height;
    labelColour_ = colour;
    // Applied at once at the current scale. The stored height and colour let CreateFonts redo this
    // after a scale change.
    looks_[kStateNormal].font.Reset(CreateTahomaFont(scale_.Px(height), FW_NORMAL));
    looks_[kStateNormal].textColour = colour;
}

void CLessDUIButton::Draw(HDC dc, const RECT& dst, const RECT& src, BYTE constantAlpha) {
    const int state = mouse_.State();
    // A hidden button draws nothing and keeps the previous hitRect_.
    if (state == kStateHidden) return;
    // Recorded before drawing; DrawShape may widen it further.
    hitRect_ = dst;
    if (hasImages_) {
        DrawImageByDepth(dc, hitRect_, images_[state - 1].Get(), src, constantAlpha);
    } else {
        DrawShape(dc);
    }
    DrawLabel(dc);
}

void CLessDUIButton::Draw(HDC dc, const RECT& dst) {
    const int state = mouse_.State();
    SIZE size = {dst.right - dst.left, dst.bottom - dst.top};
    // The source rect covers the whole state bitmap. Without bitmaps it is the destination size.
    if (hasImages_ && state != kStateHidden) GetImageSize(images_[state - 1].Get(), &size);
    Draw(dc, dst, RECT{0, 0, size.cx, size.cy});
}

void CLessDUIButton::DrawShape(HDC dc) {
    const Look& textLook = TextLook();
    const SIZE extent = MeasureText(dc, text_.c_str(), textLook.font.Get());
    // Widening hitRect_ also widens the clickable area to match the drawn shape.
    hitRect_ = GrowToFitText(hitRect_, extent.cx, scale_.Px(kTextPadding));

    const Look& look = looks_[mouse_.State()];
    HBRUSH fill = style_ == kStyleGreen ? look.greenFill.Get() : look.lightFill.Get();
    HPEN outline = style_ == kStyleGreen ? look.greenOutline.Get() : look.lightOutline.Get();
    const LONG l = hitRect_.left, t = hitRect_.top, r = hitRect_.right, b = hitRect_.bottom;
    // One pixel is cut from each corner, giving a slightly rounded rectangle.
    const POINT octagon[8] = {{l, t + 1}, {l + 1, t}, {r - 1, t}, {r, t + 1},
                              {r, b - 1}, {r - 1, b}, {l + 1, b}, {l, b - 1}};
    HGDIOBJ oldBrush = SelectObject(dc, fill);
    HGDIOBJ oldPen = SelectObject(dc, outline);
    Polygon(dc, octagon, 8);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
}

void CLessDUIButton::DrawLabel(HDC dc) {
    if (text_.empty()) return;
    const Look& look = TextLook();
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = SetTextColor(dc, look.textColour);
    HGDIOBJ oldFont = SelectObject(dc, look.font.Get());
    // With a text rect, the label is left-aligned inside it. Otherwise it is centred in the hit
    // rect.
    RECT box = hasTextRect_ ? textRect_ : hitRect_;
    const UINT format = DT_SINGLELINE | DT_VCENTER | (hasTextRect_ ? 0 : DT_CENTER);
    DrawTextW(dc, text_.c_str(), -1, &box, format);
    SelectObject(dc, oldFont);
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
}

void CLessDUIButton::Repaint() const {
    // Invalidates the whole owner window without erasing the background.
    if (owner_) InvalidateRect(owner_, nullptr, FALSE);
}

bool CLessDUIButton::OnMouseMove(POINT pt) {
    bool changed = false;
    // The return value says whether the point is inside, whether or not the state changed.
    const bool inside = mouse_.Move(Inside(pt), IsLeftButtonDown(), &changed);
    if (changed) Repaint();
    return inside;
}

bool CLessDUIButton::OnLButtonDown(POINT pt) {
    bool changed = false;
    const bool inside = mouse_.Down(Inside(pt), &changed);
    if (changed) Repaint();
    return inside;
}

bool CLessDUIButton::OnLButtonUp(POINT pt, bool* clicked) {
    bool changed = false;
    bool click = false;
    const bool inside = mouse_.Up(Inside(pt), &click, &changed);
    // clicked may be null. When given, it is always written, false if no click completed.
    if (clicked) *clicked = click;
    if (changed) Repaint();
    return inside;
}

void CLessDUIButton::OnMouseLeave() {
    // Repaints only if Leave reports a state change.
    if (mouse_.Leave()) Repaint();
}

}  // namespace lessdui
