#pragma once
// The DPI the system draws a window at. The functions that tell it per
// monitor came with later Windows (8.1, 10); each is looked up at run time and
// falls back to the screen DC's LOGPIXELSX, which every Windows has.
#include <windows.h>

namespace lessdui {

// Declares the process DPI aware as far as this Windows knows how: per
// monitor (V2, else V1), else system aware (Vista). The manifest normally did
// so already; Windows then refuses a second declaration and the manifest's
// stands.
void EnableDpiAwareness();

// The DPI of the monitor a window is on (per-monitor aware), else the
// system's.
int WindowDpi(HWND window);

// The system's DPI, for measurements made before there is a window.
int SystemDpi();

// WM_DPICHANGED (Windows 8.1 and later); the headers of older SDKs lack it.
constexpr UINT kMsgDpiChanged = 0x02E0;

}  // namespace lessdui
