// The setup window as its accessible object sees it: the description of the
// page, and a screen reader's focus and default action, which move the same
// focus and press the same controls as the keyboard.
#include <oleacc.h>

#include "ui/setup/FrameFocus.h"
#include "ui/setup/MainFrame.h"

std::vector<AccessibleItem> CMainFrame::AccessibleItems() const
{
    const bool shown = hwnd_ && IsWindowVisible(hwnd_) && !IsIconic(hwnd_);
    return DescribeFrame(state_, texts_, view_, shown);
}

void CMainFrame::AccessibleDoDefault(LONG child)
{
    const std::vector<AccessibleItem> items = AccessibleItems();
    if (child < 1 || child > static_cast<LONG>(items.size())) return;
    const FrameCommand control = items[child - 1].control;
    if (control != FrameCommand::None) PostMessageW(hwnd_, kMsgAccessibleAction, static_cast<WPARAM>(control), 0);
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

void CMainFrame::AccessibleFocus(LONG child)
{
    const std::vector<AccessibleItem> items = AccessibleItems();
    if (child < 1 || child > static_cast<LONG>(items.size())) return;
    const FrameCommand control = items[child - 1].control;
    if (control == FrameCommand::None || ValidFocus(state_, control) != control) return;
    state_.focusCue = true;
    MoveFocus(control);
}
