#pragma once
// The whole destination folder as a tooltip over its text on the custom
// panel, offered only while the text is cut with an ellipsis. A common
// controls tooltip owned by the setup window watches the window's mouse
// itself (it subclasses it).
#include <windows.h>

#include <string>

// Whether a text of `textWidth` pixels loses its end in `box`.
bool FolderTextIsCut(int textWidth, const RECT& box);

class CFolderTip {
public:
    CFolderTip() = default;
    ~CFolderTip();
    CFolderTip(const CFolderTip&) = delete;
    CFolderTip& operator=(const CFolderTip&) = delete;

    // `show`: `text` is the tooltip of `box` (client coordinates of `owner`);
    // otherwise the box has no tooltip.
    void Update(HWND owner, const RECT& box, const std::wstring& text, bool show);
    void Destroy();

    HWND Handle() const { return tip_; }
    bool Offered() const { return added_; }
    const std::wstring& Text() const { return text_; }

private:
    bool CreateOnce(HWND owner);

    HWND tip_ = nullptr;
    HWND owner_ = nullptr;
    bool added_ = false;
    std::wstring text_;
};
