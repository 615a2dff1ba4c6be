/*
 * Draws images through a temporary memory DC, with Blend as the shared alpha path and StretchBlt
 * for 24-bit images, draws and measures text while putting back the DC's font and colour, makes
 * Tahoma fonts, and builds back buffers. COffscreenBuffer makes a compatible DC and bitmap the
 * size of one rectangle and shifts its origin so callers draw in the target's coordinates. Finish
 * copies the bitmap to the target once and frees it. CPaintBuffer wraps BeginPaint and EndPaint
 * around such a buffer, running Finish before EndPaint.
 */
#include "ui/lessdui/LessDUIDraw.h"

#include "ui/lessdui/LessDUIImage.h"

namespace lessdui {
namespace {

// Selects the image into its own memory DC and blends with AC_SRC_ALPHA, so the image's per-pixel
// alpha is used on top of the constant alpha. The old bitmap goes back in before DeleteDC, which
// leaves the image free to be selected into another DC later.
void Blend(HDC dc, const RECT& dst, HBITMAP image, const RECT& src, BYTE constantAlpha) {
    if (!image) return;
    HDC memory = CreateCompatibleDC(dc);
    if (!memory) return;
    HGDIOBJ old = SelectObject(memory, image);
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, constantAlpha, AC_SRC_ALPHA};
    AlphaBlend(dc, dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top, memory, src.left, src.top,
               src.right - src.left, src.bottom - src.top, blend);
    SelectObject(memory, old);
    DeleteDC(memory);
}

}  // namespace

void DrawImage(HDC dc, int x, int y, int width, int height, HBITMAP image, int srcX, int srcY, int srcWidth,
               int srcHeight) {
    // An empty or inverted size on either side draws nothing. For example, in DrawThreeSlice a box
    // narrower than two caps gives a negative middle width, so the middle is skipped.
    if (width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0) return;
    Blend(dc, RECT{x, y, x + width, y + height}, image, RECT{srcX, srcY, srcX + srcWidth, srcY + srcHeight}, 255);
}

void DrawImageAt(HDC dc, int x, int y, HBITMAP image) {
    SIZE size;
    // A null image, or one whose size cannot be read, draws nothing.
    if (!GetImageSize(image, &size)) return;
    DrawImage(dc, x, y, size.cx, size.cy, image, 0, 0, size.cx, size.cy);
}

void DrawImageByDepth(HDC dc, const RECT& dst, HBITMAP image, const RECT& src, BYTE constantAlpha) {
    if (!image || dst.right <= dst.left || dst.bottom <= dst.top) return;
    // Only 24-bit images take the opaque StretchBlt copy, and for them constantAlpha is ignored.
    // Every other depth is blended.
    if (GetImageDepth(image) != 24) {
        Blend(dc, dst, image, src, constantAlpha);
        return;
    }
    HDC memory = CreateCompatibleDC(dc);
    if (!memory) return;
    HGDIOBJ old = SelectObject(memory, image);
    StretchBlt(dc, dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top, memory, src.left, src.top,
               src.right - src.left, src.bottom - src.top, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
}

void DrawThreeSlice(HDC dc, const RECT& box, HBITMAP image, int cap, int sourceCap) {
    SIZE size;
    if (!GetImageSize(image, &size)) return;
    const int h = box.bottom - box.top;
    // With a 17-column image, a 100-pixel box and both caps 2, columns 0..2 fill the left 2 pixels
    // and columns 15..17 fill the right 2. The 13 middle columns (2..15) stretch across 96 pixels.
    DrawImage(dc, box.left, box.top, cap, h, image, 0, 0, sourceCap, size.cy);
    DrawImage(dc, box.right - cap, box.top, cap, h, image, size.cx - sourceCap, 0, sourceCap, size.cy);
    DrawImage(dc, box.left + cap, box.top, box.right - box.left - 2 * cap, h, image, sourceCap, 0,
              size.cx - 2 * sourceCap, size.cy);
}

void DrawTextIn(HDC dc, const RECT& rect, const wchar_t* text, COLORREF colour, HFONT font, bool singleLine) {
    // Null or empty text returns before the DC is touched.
    if (!text || !*text) return;
    const COLORREF oldColour = SetTextColor(dc, colour);
    // A font is selected, and later put back, only when one is given. Otherwise the text uses the
    // DC's current font.
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    RECT box = rect;
    const UINT format = singleLine ? (DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS) : (DT_WORDBREAK | DT_EDITCONTROL);
    DrawTextW(dc, text, -1, &box, format);
    if (oldFont) SelectObject(dc, oldFont);
    SetTextColor(dc, oldColour);
}

SIZE MeasureText(HDC dc, const wchar_t* text, HFONT font) {
    SIZE size = {0, 0};
    if (!text) return size;
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    // With a null font the text is measured in the DC's current font. Null text returns 0 by 0.
    GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);
    if (oldFont) SelectObject(dc, oldFont);
    return size;
}

HFONT CreateTahomaFont(int height, int weight, bool underline) {
    return CreateFontW(height, 0, 0, 0, weight, FALSE, underline ? TRUE : FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma");
}

COffscreenBuffer::COffscreenBuffer(HDC target, const RECT& rect) : target_(target), rect_(rect) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // With no target or an empty rectangle, memoryDc_ stays null. Dc() then returns null and
    // Finish does nothing, so callers must check Dc() before drawing.
    if (!target || width <= 0 || height <= 0) return;
    memoryDc_ = CreateCompatibleDC(target);
    bitmap_ = CreateCompatibleBitmap(target, width, height);
    // If only one of the two was created, it is freed and both are set to null, so that Finish
    // sees an unbuilt buffer.
    if (!memoryDc_ || !bitmap_) {
        if (bitmap_) DeleteObject(bitmap_);
        if (memoryDc_) DeleteDC(memoryDc_);
        memoryDc_ = nullptr;
        bitmap_ = nullptr;
        return;
    }
    oldBitmap_ = SelectObject(memoryDc_, bitmap_);
    // Client coordinates draw straight into the buffer.
    SetViewportOrgEx(memoryDc_, -rect.left, -rect.top, nullptr);
    // The buffer's background mode is transparent, which is the precondition DrawTextIn expects.
    SetBkMode(memoryDc_, TRANSPARENT);
}

COffscreenBuffer::~COffscreenBuffer() { Finish(); }

void COffscreenBuffer::Finish() {
    // Returns at once after the first call, so the destructor does not copy or free the buffer a
    // second time after an explicit Finish.
    if (!memoryDc_) return;
    // The origin is reset so that source point 0,0 is the bitmap's top-left corner for the copy.
    SetViewportOrgEx(memoryDc_, 0, 0, nullptr);
    BitBlt(target_, rect_.left, rect_.top, rect_.right - rect_.left, rect_.bottom - rect_.top, memoryDc_, 0, 0,
           SRCCOPY);
    // The original bitmap is selected back before DeleteObject, because a bitmap still selected
    // into a DC cannot be deleted.
    SelectObject(memoryDc_, oldBitmap_);
    DeleteObject(bitmap_);
    DeleteDC(memoryDc_);
    memoryDc_ = nullptr;
    bitmap_ = nullptr;
}

HDC CPaintBuffer::Begin(HWND window, PAINTSTRUCT* paint) { return BeginPaint(window, paint); }

// window_ and paint_ are declared before buffer_, so paint_ exists when buffer_ is built.
// BeginPaint runs while the arguments are evaluated, and rcPaint is bound only by reference, so
// the buffer constructor reads the rectangle BeginPaint filled in.
CPaintBuffer::CPaintBuffer(HWND window)
    : window_(window), buffer_(Begin(window, &paint_), paint_.rcPaint) {}

CPaintBuffer::~CPaintBuffer() {
    // The copy is made while the paint DC is still valid, that is, before EndPaint releases it.
    buffer_.Finish();
    EndPaint(window_, &paint_);
}

}  // namespace lessdui
