// The setup window's keyboard: Tab walks the page's controls, Enter and Space
// press them, Esc is the X button. The focus cue shows from the first key on.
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
    const LONG child = AccessibleChildOf(AccessibleItems(), focus);
    accessibility_.FocusMoved(child ? child : CHILDID_SELF);
}
