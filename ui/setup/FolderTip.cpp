/*
 * Manages a common-controls tooltip window that shows the full folder text over a box on its
 * owner. The window is created lazily on the first shown Update and registers a single tool with a
 * fixed id. Update either removes that tool, adds it, or moves it and changes its text. The tool's
 * text points into text_, so that member keeps the string alive while the tool exists. Destroy,
 * which the destructor also runs, tears down the window and resets all four fields.
 */
#include "ui/setup/FolderTip.h"

#include <commctrl.h>

namespace {

constexpr UINT_PTR kFolderToolId = 1;
// Long enough for a whole MAX_PATH folder on one line of most screens.
constexpr int kMaxTipWidth = 1200;

// The record size every comctl32 since version 4.7 takes (the newest one
// adds a field that older tooltips refuse).
TTTOOLINFOW ToolInfo(HWND owner, const RECT& box, const std::wstring* text)
{
    TTTOOLINFOW info = {};
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    // TTF_SUBCLASS lets the tooltip track the owner's mouse messages itself, with no relaying by
    // the owner.
    info.uFlags = TTF_SUBCLASS;
    info.hwnd = owner;
    info.uId = kFolderToolId;
    info.rect = box;
    // Removal passes null text, since only cbSize, hwnd and uId identify the tool.
    info.lpszText = text ? const_cast<wchar_t*>(text->c_str()) : nullptr;
    return info;
}

}  // namespace

bool FolderTextIsCut(int textWidth, const RECT& box) { return textWidth > box.right - box.left; }

CFolderTip::~CFolderTip() { Destroy(); }

bool CFolderTip::CreateOnce(HWND owner)
{
    // The tooltip is reused only for the same owner and a window that still exists. Otherwise any
    // stale one is destroyed first, which also clears added_.
    if (tip_ && owner_ == owner && IsWindow(tip_)) return true;
    Destroy();
    INITCOMMONCONTROLSEX classes = {sizeof(classes), ICC_BAR_CLASSES};
    InitCommonControlsEx(&classes);
    tip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
    if (!tip_) return false;
    owner_ = owner;
    // Caps the tip's width at kMaxTipWidth pixels; longer text wraps onto further lines.
    SendMessageW(tip_, TTM_SETMAXTIPWIDTH, 0, kMaxTipWidth);
    return true;
}

void CFolderTip::Update(HWND owner, const RECT& box, const std::wstring& text, bool show)
{
    if (!show) {
        if (added_) {
            // Deletes using owner_, the window the tool was added for, rather than the owner
            // passed in now.
            TTTOOLINFOW info = ToolInfo(owner_, box, nullptr);
            SendMessageW(tip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
            added_ = false;
        }
        text_.clear();
        return;
    }
    if (!CreateOnce(owner)) return;
    text_ = text;
    TTTOOLINFOW info = ToolInfo(owner, box, &text_);
    if (!added_) {
        // Adding the tool also sets its rectangle and text, so the first shown Update stops here.
        // A failed add leaves added_ false, and the next call tries again.
        added_ = SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)) != FALSE;
        return;
    }
    SendMessageW(tip_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&info));
    SendMessageW(tip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
}

void CFolderTip::Destroy()
{
    if (tip_ && IsWindow(tip_)) DestroyWindow(tip_);
    tip_ = nullptr;
    owner_ = nullptr;
    added_ = false;
    text_.clear();
}
