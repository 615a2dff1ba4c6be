/*
 * Implements a window-less text link. Its two Tahoma fonts, plain and underlined, are 13 pixels
 * high when built and are rebuilt when the DPI changes. Each mouse message goes through the
 * CMouseTracker. AfterChange then sets the cursor and hovered_ and invalidates the owner, but only
 * when the tracker reports a state change. Draw picks the underlined font in the hover and pressed
 * states.
 */
#include "ui/lessdui/LessDUILink.h"

namespace lessdui {
namespace {

constexpr int kTextHeight = 13;

}  // namespace

CLessDUILink::CLessDUILink()
    : normalFont_(CreateTahomaFont(kTextHeight, FW_NORMAL)),
      underlinedFont_(CreateTahomaFont(kTextHeight, FW_NORMAL, true)) {}

void CLessDUILink::SetScale(const CScale& scale) {
    // The same DPI keeps the current fonts. Because scale_ starts at 96 DPI, a first call at 96
    // keeps the 13-pixel fonts from the constructor, which equal Px(13) at that scale.
    if (scale.Dpi() == scale_.Dpi()) return;
    scale_ = scale;
    normalFont_.Reset(CreateTahomaFont(scale.Px(kTextHeight), FW_NORMAL));
    underlinedFont_.Reset(CreateTahomaFont(scale.Px(kTextHeight), FW_NORMAL, true));
}

void CLessDUILink::SetState(int state) {
    if (state < kStateHidden || state > kStateDisabled) return;
    mouse_.SetState(state);
    // Moving out of hover or pressed through this call clears hovered_, so the owner stops showing
    // the hand. The cursor itself is not changed here.
    if (state != kStateHover && state != kStatePressed) hovered_ = false;
}

void CLessDUILink::Draw(HDC dc) {
    const int state = mouse_.State();
    if (state == kStateHidden || text_.empty()) return;
    const bool underlined = state == kStateHover || state == kStatePressed;
    // Background mode, text colour and font are each put back afterwards, so the owner's DC is
    // left as it was.
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = SetTextColor(dc, colour_);
    HGDIOBJ oldFont = SelectObject(dc, underlined ? underlinedFont_.Get() : normalFont_.Get());
    RECT box = rect_;
    DrawTextW(dc, text_.c_str(), -1, &box, DT_SINGLELINE | DT_VCENTER);
    SelectObject(dc, oldFont);
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
}

void CLessDUILink::AfterChange(bool changed) {
    if (!changed) return;
    const int state = mouse_.State();
    // The hidden and disabled states change neither the cursor nor hovered_.
    if (state == kStateHover || state == kStatePressed) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        hovered_ = true;
    } else if (state == kStateNormal) {
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        hovered_ = false;
    }
    // The whole client area is invalidated without erasing.
    if (owner_) InvalidateRect(owner_, nullptr, FALSE);
}

bool CLessDUILink::OnMouseMove(POINT pt) {
    bool changed = false;
    const bool inside = mouse_.Move(Inside(pt), IsLeftButtonDown(), &changed);
    AfterChange(changed);
    return inside;
}

bool CLessDUILink::OnLButtonDown(POINT pt) {
    bool changed = false;
    const bool inside = mouse_.Down(Inside(pt), &changed);
    AfterChange(changed);
    return inside;
}

bool CLessDUILink::OnLButtonUp(POINT pt, bool* clicked) {
    bool changed = false;
    bool click = false;
    const bool inside = mouse_.Up(Inside(pt), &click, &changed);
    // clicked may be null. The click result is then dropped.
    if (clicked) *clicked = click;
    AfterChange(changed);
    return inside;
}

// Leave returns whether the state changed, which decides if anything is updated.
void CLessDUILink::OnMouseLeave() { AfterChange(mouse_.Leave()); }

}  // namespace lessdui
