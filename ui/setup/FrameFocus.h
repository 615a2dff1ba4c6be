#pragma once
// The setup window's keyboard: which controls Tab walks through on each page,
// where the focus goes on a key and which control a key presses. Plain
// decisions on the window's state; the window applies them.
#include <windows.h>

#include <vector>

#include "ui/setup/FrameView.h"

// The page's controls in reading order: Start has Install (while it can be
// pressed), the check box, the privacy, licence and custom-installation
// links, then browse and language while the panel is open; the failure pages
// have their buttons, left to right; Progress has none.
std::vector<FrameCommand> FocusOrder(const FrameState& state);

// The focus as it stands on the current page: a control the page no longer
// offers leaves nothing focused.
FrameCommand ValidFocus(const FrameState& state, FrameCommand focus);

// What Enter presses while no control has the focus: Install on Start, Retry
// after a failed download; nothing elsewhere.
FrameCommand DefaultCommand(const FrameState& state);

// What a key does to the window.
struct FrameKeyResult {
    bool handled = false;                    // the key means something here
    FrameCommand focus = FrameCommand::None;  // the focus afterwards
    FrameCommand press = FrameCommand::None;  // the control the key activates
};
// Tab and Shift+Tab move through FocusOrder (wrapping round; from no focus
// to the first or the last), Enter and Space press the focused control,
// Enter with nothing focused the default, Esc the X button.
FrameKeyResult DecideFrameKey(const FrameState& state, UINT virtualKey, bool shift);

// The language list: the row Up, Down, Home and End lead to (others: -1).
int LanguageRowAfterKey(int row, int rowCount, UINT virtualKey);

// The focus cue: a dotted white frame around `box`, one pixel outside it.
void DrawFocusCue(HDC dc, const RECT& box);
