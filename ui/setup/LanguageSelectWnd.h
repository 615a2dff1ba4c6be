#pragma once
// The language pop-up of the custom installation panel: a small owned list of
// display names under the language button; a click picks a row and hides it.
#include <windows.h>

#include <string>
#include <vector>

#include "ui/lessdui/LessDUIScale.h"
#include "ui/setup/FrameAccessible.h"

class ILanguageSelectSink {
public:
    virtual void OnLanguageSelected(int row) = 0;

protected:
    ~ILanguageSelectSink() = default;
};

// The list's rows as screen readers see them: list items named by the
// languages, the highlighted one focused and selected, "Select" choosing it.
std::vector<AccessibleItem> DescribeLanguageList(const std::vector<std::wstring>& names, int hoveredRow, int width,
                                                 bool shown, const lessdui::CScale& scale);

// A screen reader's choice of a row, posted to the list itself: wParam is the row.
constexpr UINT kMsgChooseLanguageRow = WM_APP + 23;

class CLanguageSelectWnd : private IFrameAccessibleHost {
public:
    // Measures at 96 DPI; the list scales them as its owner's layout does.
    static constexpr int kMaxRows = 32;
    static constexpr int kWidth = 70;
    static constexpr int kRowPitch = 23;      // rows overlap by their shared border line
    static constexpr int kRowHeight = 24;
    static constexpr int kTextIndent = 5;
    static constexpr int kFontHeight = 13;
    static constexpr COLORREF kBorderColour = RGB(0xD2, 0xD2, 0xD2);
    static constexpr COLORREF kHoverColour = RGB(0x2C, 0x90, 0xFF);
    static constexpr COLORREF kTextColour = RGB(0x99, 0x99, 0x99);
    static constexpr COLORREF kHoverTextColour = RGB(0xFF, 0xFF, 0xFF);

    CLanguageSelectWnd();
    ~CLanguageSelectWnd();
    CLanguageSelectWnd(const CLanguageSelectWnd&) = delete;
    CLanguageSelectWnd& operator=(const CLanguageSelectWnd&) = delete;

    // Shows the list under the language button of `owner`; the window is made
    // on the first call and keeps the names it was made with. `sink` hears the
    // chosen row. False when the window cannot be created.
    bool Open(HWND owner, const std::vector<std::wstring>& names, ILanguageSelectSink* sink,
              int languageButtonHeight = 6);
    // The DPI of the owner's layout (96 until told); takes effect when the
    // list is next opened.
    void SetDpi(int dpi);

    HWND Handle() const { return hwnd_; }
    int HoveredRow() const { return hovered_; }
    const std::vector<std::wstring>& Names() const { return names_; }

    // The row under a client y coordinate (the pitch is 23, the divisor 24, at 96 DPI).
    static int RowAt(int y, int rowCount, const lessdui::CScale& scale = lessdui::CScale());
    // Where the list goes, in client coordinates of the owner.
    static RECT PlacementInOwner(int rowCount, int languageButtonHeight,
                                 const lessdui::CScale& scale = lessdui::CScale());

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool CreateOnce(HWND owner, const std::vector<std::wstring>& names);
    void OnMouseMove(int y);
    void OnKeyDown(UINT virtualKey);
    void Hover(int row);
    void Choose(int row);
    void HideAndReturn();

    // IFrameAccessibleHost: the rows.
    HWND AccessibleWindow() const override { return hwnd_; }
    std::vector<AccessibleItem> AccessibleItems() const override;
    void AccessibleDoDefault(LONG child) override;
    void AccessibleFocus(LONG child) override;
    void Paint();

    HWND hwnd_ = nullptr;
    HFONT font_ = nullptr;
    lessdui::CScale scale_;
    ILanguageSelectSink* sink_ = nullptr;
    std::vector<std::wstring> names_;
    int hovered_ = 0;
    bool tracking_ = false;
    CFrameAccessibility accessibility_{*this};
};

// Draws the list as the pop-up shows it into `dc` (client rectangle `client`).
void PaintLanguageList(HDC dc, const RECT& client, const std::vector<std::wstring>& names, int hoveredRow,
                       HFONT font, const lessdui::CScale& scale = lessdui::CScale());
