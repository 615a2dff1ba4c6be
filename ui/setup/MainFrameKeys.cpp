// The setup window's keyboard: Tab walks the page's controls, Enter and Space
// press them, Esc is the X button. The focus cue shows from the first key on.
// Screen readers move the same focus and press the same controls.
#include <oleacc.h>

#include "ui/setup/FrameFocus.h"
#include "ui/setup/MainFrame.h"

bool CMainFrame::OnKeyDown(WPARAM virtualKey, bool repeated)
{
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const FrameKeyResult result = DecideFrameKey(state_, static_cast<UINT>(virtualKey), shift);
    if (!result.handled) return false;
    // A held Tab keeps walking; a held Enter presses once, not once per repeat.
    if (repeated && result.press != FrameCommand::None) return true;
    if (!state_.focusCue) {
        state_.focusCue = true;
        InvalidateRect(hwnd_, nullptr, FALSE);
    }
    MoveFocus(result.focus);
    Execute(result.press);
    return true;
}

void CMainFrame::MoveFocus(FrameCommand focus)
{
    if (focus == state_.focus) return;
    state_.focus = focus;
    InvalidateRect(hwnd_, nullptr, FALSE);
    accessibility_.FocusMoved(focus);
}

std::vector<AccessibleItem> CMainFrame::AccessibleItems() const
{
    const bool shown = hwnd_ && IsWindowVisible(hwnd_) && !IsIconic(hwnd_);
    return DescribeFrame(state_, texts_, view_, shown);
}

void CMainFrame::AccessibleDoDefault(FrameCommand control)
{
    PostMessageW(hwnd_, kMsgAccessibleAction, static_cast<WPARAM>(control), 0);
}

// Anyone can post this message: only a control the page shows is pressed.
void CMainFrame::OnAccessibleAction(WPARAM control)
{
    const std::vector<AccessibleItem> items = AccessibleItems();
    for (const AccessibleItem& item : items) {
        if (item.control == FrameCommand::None || static_cast<WPARAM>(item.control) != control) continue;
        if (!(item.state & STATE_SYSTEM_UNAVAILABLE)) Execute(item.control);
        return;
    }
}

void CMainFrame::AccessibleFocus(FrameCommand control)
{
    if (ValidFocus(state_, control) != control) return;
    state_.focusCue = true;
    MoveFocus(control);
}
