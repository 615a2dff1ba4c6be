/*
 * Draws a window-less tip into a caller's device context: a bubble image, or else a filled polygon
 * with a pointer at its bottom, then an icon and the text to the icon's right. Two scales are
 * kept: the layout scale sizes the font, the pointer and the offsets, and the art scale is the one
 * the images were made for, which Shown converts to the layout scale. Draw uses the rectangle,
 * text, images and colours set beforehand, and draws nothing while the tip is hidden.
 */
#include "ui/lessdui/LessDUITip.h"

namespace lessdui {

CLessDUITip::CLessDUITip() : font_(CreateTahomaFont(kTextHeight, FW_NORMAL)) {}

void CLessDUITip::SetScale(const CScale& layout, const CScale& art) {
    art_ = art;
    // The font is rebuilt only when the layout DPI changes. The art scale is stored on every call
    // because it only affects image sizes at draw time.
    if (layout.Dpi() == scale_.Dpi()) return;
    scale_ = layout;
    font_.Reset(CreateTahomaFont(layout.Px(kTextHeight), FW_NORMAL));
}

// An image at the layout's scale: its natural size when the art matches.
SIZE CLessDUITip::Shown(HBITMAP image) const {
    SIZE size = {0, 0};
    // A missing or unreadable image measures 0×0, so content placed after it lays out as if there
    // were no image.
    if (!GetImageSize(image, &size)) return size;
    return SIZE{Rescale(size.cx, art_, scale_), Rescale(size.cy, art_, scale_)};
}

void CLessDUITip::DrawShown(HDC dc, int x, int y, HBITMAP image) const {
    SIZE natural = {0, 0};
    // The source is the whole natural image and the destination is Shown's size, so the image
    // stretches whenever the art and layout scales differ.
    if (!GetImageSize(image, &natural)) return;
    const SIZE shown = Shown(image);
    DrawImage(dc, x, y, shown.cx, shown.cy, image, 0, 0, natural.cx, natural.cy);
}

void CLessDUITip::SetBubble(UINT id, const wchar_t* type) { SetBubbleImage(LoadPngResource(id, type)); }

void CLessDUITip::SetBubbleImage(HBITMAP bubble) {
    bubble_.Reset(bubble);
    hasBubble_ = bubble != nullptr;
}

void CLessDUITip::SetColours(COLORREF text, COLORREF fill, COLORREF outline) {
    textColour_ = text;
    fill_ = fill;
    outline_ = outline;
}

void CLessDUITip::DrawBubbleShape(HDC dc) {
    const LONG l = rect_.left, t = rect_.top, r = rect_.right, b = rect_.bottom;
    const LONG body = b - scale_.Px(kPointerHeight);
    const LONG pointer = l + scale_.Px(kPointerX);
    // The pointer is a right triangle with a vertical left edge, hanging below the body. With Px
    // returning the 96-DPI constants unchanged and a rect with left 0 and bottom 100, the body
    // ends at y 95 and the triangle is (48,95), (40,100), (40,95).
    const POINT bubble[7] = {{l, t}, {r, t}, {r, body}, {l + scale_.Px(kPointerX + kPointerWidth), body},
                             {pointer, b}, {pointer, body}, {l, body}};
    CGdiObject<HBRUSH> brush(CreateSolidBrush(fill_));
    CGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, outline_));
    HGDIOBJ oldBrush = SelectObject(dc, brush.Get());
    HGDIOBJ oldPen = SelectObject(dc, pen.Get());
    Polygon(dc, bubble, 7);
    // Restores the previous pen and brush so the DC is left as it was found before the local
    // wrappers go out of scope.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
}

void CLessDUITip::Draw(HDC dc) {
    if (!visible_) return;
    if (hasBubble_) {
        DrawShown(dc, rect_.left, rect_.top, bubble_.Get());
    } else {
        DrawBubbleShape(dc);
    }
    const SIZE icon = Shown(icon_.Get());
    DrawShown(dc, rect_.left + scale_.Px(10), rect_.top + scale_.Px(8), icon_.Get());
    // The text starts 15 layout pixels past the icon's shown width, so with no icon it starts 15
    // pixels in.
    const RECT textBox = {rect_.left + icon.cx + scale_.Px(15), rect_.top, rect_.right, rect_.bottom};
    // A transparent background lets the bubble show through behind the text.
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    DrawTextIn(dc, textBox, text_.c_str(), textColour_, font_.Get(), true);
    SetBkMode(dc, oldMode);
}

}  // namespace lessdui
