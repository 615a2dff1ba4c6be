/*
 * Keyboard rules of the setup window as plain functions of FrameState. FocusOrder lists a page's
 * Tab stops, ValidFocus and Step both test against that list, and DecideFrameKey combines them
 * with DefaultCommand into the focus and press a key produces, which the caller then applies.
 * LanguageRowAfterKey clamps movement in the language list, and DrawFocusCue is the only function
 * here that draws.
 */
#include "ui/setup/FrameFocus.h"

#include <algorithm>

#include "ui/lessdui/LessDUIDraw.h"

// Tab stepping and ValidFocus both test against this list, so a command left out of it can never
// hold the focus.
std::vector<FrameCommand> FocusOrder(const FrameState& state)
{
    switch (state.page) {
    case FramePage::Start: {
        std::vector<FrameCommand> order;
        // Install is left out while it is disabled, so Tab cannot land on a control that cannot be
        // pressed.
        if (state.installEnabled) order.push_back(FrameCommand::Install);
        order.insert(order.end(), {FrameCommand::HelpUs, FrameCommand::Privacy, FrameCommand::Licence,
                                   FrameCommand::CustomInstall});
        if (state.panelExpanded) order.insert(order.end(), {FrameCommand::Browse, FrameCommand::Language});
        return order;
    }
    case FramePage::DownloadFailed:
        return {FrameCommand::CloseButton, FrameCommand::Retry};
    case FramePage::InstallFailed:
    case FramePage::NotAdmin:
    case FramePage::UnsupportedSystem:
        return {FrameCommand::CloseButton};
    case FramePage::Progress:
        break;
    }
    // Progress, and any page value the switch does not list, reach this empty order, so nothing
    // can be focused there.
    return {};
}

FrameCommand ValidFocus(const FrameState& state, FrameCommand focus)
{
    // The order is rebuilt on each call. For example, Browse focused before the panel collapsed is
    // no longer in the Start order and becomes None.
    const std::vector<FrameCommand> order = FocusOrder(state);
    return std::find(order.begin(), order.end(), focus) != order.end() ? focus : FrameCommand::None;
}

FrameCommand DefaultCommand(const FrameState& state)
{
    if (state.page == FramePage::Start && state.installEnabled) return FrameCommand::Install;
    if (state.page == FramePage::DownloadFailed) return FrameCommand::Retry;
    return FrameCommand::None;
}

namespace {

// An empty order gives None. Moving backwards adds count - 1 rather than subtracting 1, so the
// modulo never sees a negative number: with 4 stops, Shift+Tab from index 0 gives (0 + 3) % 4 = 3,
// the last stop, and Tab from index 3 gives 4 % 4 = 0.
FrameCommand Step(const std::vector<FrameCommand>& order, FrameCommand from, bool backwards)
{
    if (order.empty()) return FrameCommand::None;
    const auto at = std::find(order.begin(), order.end(), from);
    const int count = static_cast<int>(order.size());
    // A focus not in the order, None included, enters from the end the key walks toward: forward
    // to the first stop, backward to the last.
    if (at == order.end()) return backwards ? order.back() : order.front();
    const int index = static_cast<int>(at - order.begin());
    return order[(index + (backwards ? count - 1 : 1)) % count];
}

}  // namespace

FrameKeyResult DecideFrameKey(const FrameState& state, UINT virtualKey, bool shift)
{
    FrameKeyResult result;
    // The stored focus is checked first, so a focus left over from another page is neither stepped
    // from nor pressed.
    result.focus = ValidFocus(state, state.focus);
    switch (virtualKey) {
    case VK_TAB:
        result.handled = true;
        result.focus = Step(FocusOrder(state), result.focus, shift);
        break;
    case VK_RETURN:
        result.handled = true;
        // On DownloadFailed with nothing focused, Enter presses Retry. On Progress it presses None
        // but is still reported as handled.
        result.press = result.focus != FrameCommand::None ? result.focus : DefaultCommand(state);
        break;
    case VK_SPACE:
        result.handled = true;
        // Space has no default: with nothing focused it presses None.
        result.press = result.focus;
        break;
    case VK_ESCAPE:
        result.handled = true;
        // Esc gives Close, the slot of the title-bar X, on every page, rather than the page's
        // CloseButton.
        result.press = FrameCommand::Close;
        break;
    default:
        break;
    }
    return result;
}

int LanguageRowAfterKey(int row, int rowCount, UINT virtualKey)
{
    // An empty list gives -1, the same answer as an unhandled key.
    if (rowCount <= 0) return -1;
    const int last = rowCount - 1;
    // The row is clamped before it moves. With 5 rows, a row of -1 counts as row 0: Down gives 1
    // and Up stays at 0.
    row = std::min(std::max(row, 0), last);
    switch (virtualKey) {
    case VK_UP:
        return std::max(row - 1, 0);
    case VK_DOWN:
        return std::min(row + 1, last);
    case VK_HOME:
        return 0;
    case VK_END:
        return last;
    default:
        return -1;
    }
}

// The outline is grown by 2 pixels left and right and by 1 above and below. NULL_BRUSH leaves the
// inside unpainted, and the old pen and brush go back into the DC before the pen object leaves
// scope.
void DrawFocusCue(HDC dc, const RECT& box)
{
    // Every other pixel, as the system draws focus, but white: the window is dark blue.
    LOGBRUSH colour = {BS_SOLID, RGB(0xFF, 0xFF, 0xFF), 0};
    // PS_ALTERNATE needs a cosmetic pen of width 1 made through ExtCreatePen. If creation fails,
    // no cue is drawn.
    lessdui::CGdiObject<HPEN> pen(ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &colour, 0, nullptr));
    if (!pen.Get()) return;
    HGDIOBJ oldPen = SelectObject(dc, pen.Get());
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, box.left - 2, box.top - 1, box.right + 2, box.bottom + 1);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
}
