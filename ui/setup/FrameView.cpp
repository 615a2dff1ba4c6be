/*
 * Draws the custom setup window and routes the mouse to its controls. CFrameView keeps its state
 * in Impl, which owns the images, fonts, lessdui controls and a slot table that pairs each
 * clickable control with its FrameCommand. Load and SetDpi load art and apply a scale.
 * ArrangeControls recomputes layout and control visibility from a FrameState, and Draw calls it
 * before each paint. Arrange also places the buttons, so hit tests work before the first paint.
 * Each mouse handler feeds every slot, then reports a redraw when a snapshot of all control states
 * differs from the one taken before.
 */
#include "ui/setup/FrameView.h"

#include <algorithm>
#include <vector>

#include "ui/lessdui/LessDUIButton.h"
#include "ui/lessdui/LessDUIDraw.h"
#include "ui/lessdui/LessDUIImage.h"
#include "ui/lessdui/LessDUILink.h"
#include "ui/lessdui/LessDUIMouse.h"
#include "ui/lessdui/LessDUIProgress.h"
#include "ui/lessdui/LessDUITip.h"
#include "ui/setup/FrameFocus.h"
#include "ui/setup/FrameLayout.h"
#include "ui/setup/TextTable.h"

using namespace frame;
using lessdui::CGdiObject;
using lessdui::CImage;
using lessdui::CLessDUIButton;
using lessdui::CLessDUILink;

namespace {

// Single-line labels are centred vertically and end in an ellipsis when too wide. Wrapped labels
// break at words and, with DT_EDITCONTROL, leave out a last line that would be only partly
// visible.
constexpr UINT kSingleLine = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;
constexpr UINT kWrapped = DT_WORDBREAK | DT_EDITCONTROL;
// The failure titles are centred on the 12-pixel icon in a box only as high as
// the icon; a 16-pixel font would lose its descenders to that box.
constexpr UINT kTitleLine = kSingleLine | DT_NOCLIP;

// A null module means the executable's own resources. A missing resource, a failed load or lock,
// or a zero size gives null, which callers count as missing art.
HBITMAP LoadModulePng(HMODULE module, UINT id, const wchar_t* type) {
    if (!module) module = GetModuleHandleW(nullptr);
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (!resource) return nullptr;
    const DWORD size = SizeofResource(module, resource);
    HGLOBAL loaded = LoadResource(module, resource);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    return (data && size) ? lessdui::DecodePng(data, size) : nullptr;
}

// Text in a font and colour, both restored afterwards (the background mode is
// already transparent).
void DrawLabel(HDC dc, const RECT& box, const std::wstring& text, COLORREF colour, HFONT font, UINT format) {
    // An empty text returns before the DC is touched.
    if (text.empty()) return;
    const COLORREF oldColour = SetTextColor(dc, colour);
    HGDIOBJ oldFont = SelectObject(dc, font);
    RECT rect = box;
    // DrawTextW takes a non-const rectangle, hence the copy of the const box.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, format);
    SelectObject(dc, oldFont);
    SetTextColor(dc, oldColour);
}

// Hidden, Disabled and any other state count as not interactive, so hit tests skip controls that
// are not shown or cannot be pressed.
bool Interactive(int state) {
    return state == lessdui::kStateNormal || state == lessdui::kStateHover || state == lessdui::kStatePressed;
}

// Shows, hides or disables a control without disturbing a hover or press
// that is under way.
template <typename Control>
void ShowControl(Control& control, bool visible, bool enabled = true) {
    // A visible, enabled control is set back to Normal only from Hidden or Disabled. Draw
    // rearranges on every paint, so resetting Hover or Pressed here would cancel a press under
    // way.
    const int state = control.State();
    if (!visible) {
        if (state != lessdui::kStateHidden) control.SetState(lessdui::kStateHidden);
    } else if (!enabled) {
        if (state != lessdui::kStateDisabled) control.SetState(lessdui::kStateDisabled);
    } else if (state == lessdui::kStateHidden || state == lessdui::kStateDisabled) {
        control.SetState(lessdui::kStateNormal);
    }
}

// An opaque copy of an image laid over a solid colour, at the size of the
// box it is shown in (the art of another scale is resized here, once). The
// two large images (background and panel) are blended here and copied on
// every paint: the progress bar repaints the window 20 times a second.
HBITMAP FlattenImage(HBITMAP image, COLORREF under, const RECT& box) {
    SIZE size;
    // A missing image or an empty box gives null. For the background, DrawEveryPage then fills the
    // client with the fallback colour.
    if (!lessdui::GetImageSize(image, &size)) return nullptr;
    const RECT target = {0, 0, box.right - box.left, box.bottom - box.top};
    if (target.right <= 0 || target.bottom <= 0) return nullptr;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = target.right;
    // A negative height makes the DIB top-down, so row 0 is the top of the box.
    info.bmiHeader.biHeight = -target.bottom;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP flat = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = flat ? CreateCompatibleDC(nullptr) : nullptr;
    if (!dc) {
        if (flat) DeleteObject(flat);
        return nullptr;
    }
    HGDIOBJ old = SelectObject(dc, flat);
    CGdiObject<HBRUSH> fill(CreateSolidBrush(under));
    // The solid fill under the art leaves every pixel of the result opaque, so later paints can
    // copy it with BitBlt instead of blending it.
    FillRect(dc, &target, fill.Get());
    SetStretchBltMode(dc, HALFTONE);  // a reduced opaque image is averaged, not thinned out
    SetBrushOrgEx(dc, 0, 0, nullptr);
    // The whole source image is stretched to the box's size.
    lessdui::DrawImageByDepth(dc, target, image, RECT{0, 0, size.cx, size.cy}, 255);
    // Batched GDI drawing into the DIB is finished before the bitmap leaves the DC and is handed
    // out.
    GdiFlush();
    SelectObject(dc, old);
    DeleteDC(dc);
    return flat;
}

// Copies an opaque image; a null image draws nothing.
void CopyImageAt(HDC dc, int x, int y, HBITMAP image) {
    SIZE size;
    if (!lessdui::GetImageSize(image, &size)) return;
    HDC memory = CreateCompatibleDC(dc);
    if (!memory) return;
    HGDIOBJ old = SelectObject(memory, image);
    BitBlt(dc, x, y, size.cx, size.cy, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
}

// A whole image (or one of `frames` equal frames of a strip) into a box.
void DrawImageInto(HDC dc, const RECT& box, HBITMAP image, int frame = 0, int frames = 1) {
    SIZE size;
    if (!lessdui::GetImageSize(image, &size)) return;
    // The strip's width is split into equal frames: a 128-pixel strip of 4 frames gives 32-pixel
    // frames, and frame 2 starts at x 64. The frame number is not checked here; DrawStart clamps
    // it.
    const int frameWidth = size.cx / frames;
    lessdui::DrawImage(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, image, frameWidth * frame,
                       0, frameWidth, size.cy);
}

// A memory DC with a one-pixel bitmap: for measuring texts and for placing
// buttons (a button learns its hit rectangle when it is drawn).
class CScratchDc {
public:
    // The one-pixel 32-bit bitmap gives the memory DC a surface to draw on. Whatever is drawn
    // there is thrown away.
    CScratchDc() : dc_(CreateCompatibleDC(nullptr)) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = 1;
        info.bmiHeader.biHeight = -1;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (dc_ && bitmap_) old_ = SelectObject(dc_, bitmap_);
    }
    ~CScratchDc() {
        // Teardown runs in reverse: the DC's original bitmap goes back in before ours is deleted,
        // and the DC goes last.
        if (old_) SelectObject(dc_, old_);
        if (bitmap_) DeleteObject(bitmap_);
        if (dc_) DeleteDC(dc_);
    }
    CScratchDc(const CScratchDc&) = delete;
    CScratchDc& operator=(const CScratchDc&) = delete;
    HDC Get() const { return dc_; }

private:
    HDC dc_;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

}  // namespace

struct CFrameView::Impl {
    Impl();

    // One clickable control and the command its click gives.
    struct Slot {
        FrameCommand command;
        CLessDUIButton* button;
        CLessDUILink* link;
        int State() const { return button ? button->State() : link->State(); }
        bool Contains(POINT pt) const {
            const RECT& box = button ? button->HitRect() : link->Rect();
            return PtInRect(&box, pt) != FALSE;
        }
    };

    // Until SetTexts supplies a table, the built-in one answers.
    const CTextTable& Texts() const { return texts ? *texts : builtInTexts; }
    const std::wstring& Text(TextId id) const { return Texts().Text(id); }
    int Measure(const std::wstring& text, HFONT font = nullptr) const;
    void SetOwner(HWND window);
    void LoadImages(HMODULE module, const wchar_t* type, bool* complete);
    bool LoadArt();
    void ApplyScale();
    void ArrangeControls(const FrameState& state);
    void PlaceButtons();
    void DrawButton(HDC dc, CLessDUIButton& button, const RECT& box);
    void DrawEveryPage(HDC dc, const FrameState& state);
    void DrawStart(HDC dc, const FrameState& state);
    void DrawPanel(HDC dc, const FrameState& state);
    void DrawProgress(HDC dc, const FrameState& state);
    void DrawFailure(HDC dc, const FrameState& state);
    bool StatesChanged(const std::vector<int>& before) const;
    std::vector<int> States() const;

    const CTextTable* texts = nullptr;
    CTextTable builtInTexts;
    HWND owner = nullptr;
    CScratchDc scratch;

    CImage background, panel;  // flattened: opaque copies
    CImage logo, arrowStrip, panelArrowDown, panelArrowUp, statusIcon;
    CGdiObject<HFONT> textFont, boldFont, titleFont;

    HMODULE module = nullptr;
    bool loaded = false;  // Load was called: SetDpi may load other art
    lessdui::CScale scale;
    // The scale of the art actually loaded. It can differ from `scale` when the art of the chosen
    // scale was incomplete, and ApplyScale passes it to the progress bar and the tip.
    int artPercent = 100;  // of the images loaded
    // Arranged at the default scale so that ClientSize has sizes before Load or SetDpi.
    FrameBoxes boxes = ArrangeFixed(lessdui::CScale());

    CLessDUIButton minimise, close, install, checked, unchecked, browse, language, retry, closeText;
    CLessDUILink privacy, licence, custom;
    lessdui::CLessDUIProgress progress;
    lessdui::CLessDUITip tip;
    std::vector<Slot> slots;

    // What the last arrangement decided.
    FramePage page = FramePage::Start;
    // Start with its panel expanded; on other pages the panel's controls stay hidden.
    bool panelShown = false;
    StartBoxes start = {};
    FailureLayout failure = {};
    bool onFailurePage = false;
};

// The fonts made here are replaced when ApplyScale runs at the end of the constructor, at the
// current scale.
CFrameView::Impl::Impl()
    : textFont(lessdui::CreateTahomaFont(kSmallFont, FW_NORMAL)),
      boldFont(lessdui::CreateTahomaFont(kSmallFont, FW_BOLD)),
      titleFont(lessdui::CreateTahomaFont(kTitleFont, FW_NORMAL)) {
    // Offered the mouse in this order; the first click completed wins.
    slots = {
        {FrameCommand::Minimise, &minimise, nullptr},  {FrameCommand::Close, &close, nullptr},
        {FrameCommand::Install, &install, nullptr},    {FrameCommand::HelpUs, &checked, nullptr},
        {FrameCommand::HelpUs, &unchecked, nullptr},   {FrameCommand::Browse, &browse, nullptr},
        {FrameCommand::Language, &language, nullptr},  {FrameCommand::Retry, &retry, nullptr},
        {FrameCommand::CloseButton, &closeText, nullptr}, {FrameCommand::Privacy, nullptr, &privacy},
        {FrameCommand::Licence, nullptr, &licence},    {FrameCommand::CustomInstall, nullptr, &custom},
    };
    // Every control starts hidden, until the first arrangement shows those of the page.
    for (const Slot& slot : slots) {
        if (slot.button) slot.button->SetState(lessdui::kStateHidden);
        if (slot.link) {
            slot.link->SetState(lessdui::kStateHidden);
            slot.link->SetColour(kLinkColour);
        }
    }
    install.SetLabelFont(kInstallFont, kWhite);
    retry.SetStyle(CLessDUIButton::kStyleGreen);
    progress.SetMaximum(100);
    tip.SetColours(kTipTextColour, RGB(0xF5, 0xF5, 0xE4), RGB(0xB4, 0x9F, 0x86));
    ApplyScale();
}

// Boxes, fonts and the controls' own measures at the current scale.
void CFrameView::Impl::ApplyScale() {
    // Fonts are rebuilt from the scaled cell heights, so Measure's widths follow the DPI as the
    // layout expects.
    boxes = ArrangeFixed(scale);
    textFont.Reset(lessdui::CreateTahomaFont(scale.Px(kSmallFont), FW_NORMAL));
    boldFont.Reset(lessdui::CreateTahomaFont(scale.Px(kSmallFont), FW_BOLD));
    titleFont.Reset(lessdui::CreateTahomaFont(scale.Px(kTitleFont), FW_NORMAL));
    const lessdui::CScale art = lessdui::ArtScale(artPercent);
    for (const Slot& slot : slots) {
        if (slot.button) slot.button->SetScale(scale);
        if (slot.link) slot.link->SetScale(scale);
    }
    install.SetTextRect(boxes.installLabel);
    progress.SetRect(boxes.progress);
    progress.SetScale(scale, art);
    tip.SetRect(boxes.tip);
    tip.SetScale(scale, art);
}

// The art drawn nearest to the scale; where some of it is missing, the
// 96-DPI art for everything (drawn enlarged rather than mixed).
bool CFrameView::Impl::LoadArt() {
    bool complete = true;
    // Boxes are arranged at the new scale before any image is loaded, because FlattenImage sizes
    // the background and the panel from them.
    boxes = ArrangeFixed(scale);  // the flattened images are made at their boxes' size
    artPercent = lessdui::ChooseArtScale(scale.Dpi());
    LoadImages(module, lessdui::ArtResourceType(artPercent), &complete);
    // If any image of the chosen art scale is missing, every image is reloaded from the 100 set.
    // `complete` then reports that second pass alone, and an image missing from the 100 set is not
    // retried.
    if (!complete && artPercent != 100) {
        artPercent = 100;
        complete = true;
        LoadImages(module, lessdui::ArtResourceType(artPercent), &complete);
    }
    // Applied after loading, so the progress bar and the tip get the art scale finally chosen.
    ApplyScale();
    return complete;
}

int CFrameView::Impl::Measure(const std::wstring& text, HFONT font) const {
    if (text.empty()) return 0;
    // Widths are measured in the scratch DC, in the small text font unless another is given.
    return lessdui::MeasureText(scratch.Get(), text.c_str(), font ? font : textFont.Get()).cx;
}

void CFrameView::Impl::SetOwner(HWND window) {
    // Paint calls this on every paint; an unchanged window returns here instead of re-pointing
    // each control.
    if (owner == window) return;
    owner = window;
    for (const Slot& slot : slots) {
        if (slot.button) slot.button->SetOwner(window);
        if (slot.link) slot.link->SetOwner(window);
    }
    progress.SetOwner(window);
    tip.SetOwner(window);
}

void CFrameView::Impl::LoadImages(HMODULE module, const wchar_t* type, bool* complete) {
    auto load = [&](UINT id) {
        HBITMAP image = LoadModulePng(module, id, type);
        if (!image) *complete = false;
        return image;
    };
    {
        // The background is a soft gradient without an edge to blur: the art
        // carries it at 96 DPI only, and it is resized here, once.
        CImage image(LoadModulePng(module, kImageBackground, lessdui::ArtResourceType(100)));
        if (!image) *complete = false;
        // Missing art leaves only the fallback colour in the flattened copy, and a null image
        // leaves no copy.
        background.Reset(FlattenImage(image.Get(), kBackgroundFallback, boxes.background));
        image.Reset(load(kImagePanel));
        panel.Reset(FlattenImage(image.Get(), kBackgroundFallback, boxes.panel));
    }
    logo.Reset(load(kImageLogo));
    arrowStrip.Reset(load(kImageArrowStrip));
    panelArrowDown.Reset(load(kImagePanelArrowDown));
    panelArrowUp.Reset(load(kImagePanelArrowUp));
    statusIcon.Reset(load(kImageStatusIcon));

    minimise.SetImageHandles(load(kImageMinimise), load(kImageMinimiseHover), load(kImageMinimisePressed), nullptr);
    // Close and the two check buttons reuse their hover image for the pressed look. Only Install
    // gets a disabled image, and it is the only control ShowControl is asked to disable.
    close.SetImageHandles(load(kImageClose), load(kImageCloseHover), load(kImageCloseHover), nullptr);
    install.SetImageHandles(load(kImageInstall), load(kImageInstallHover), load(kImageInstallPressed),
                            load(kImageInstallDisabled));
    checked.SetImageHandles(load(kImageChecked), load(kImageCheckedHover), load(kImageCheckedHover), nullptr);
    unchecked.SetImageHandles(load(kImageUnchecked), load(kImageUncheckedHover), load(kImageUncheckedHover),
                              nullptr);
    browse.SetImageHandles(load(kImageBrowse), load(kImageBrowseHover), load(kImageBrowsePressed), nullptr);
    language.SetImageHandles(load(kImageLanguage), load(kImageLanguageHover), load(kImageLanguagePressed), nullptr);
    progress.SetImageHandles(load(kImageProgressTrack), load(kImageProgressFill), load(kImageProgressShine));
    tip.SetIconImage(load(kImageTipIcon));
    tip.SetBubbleImage(load(kImageTipBubble));
}

void CFrameView::Impl::ArrangeControls(const FrameState& state) {
    page = state.page;
    const bool onStart = page == FramePage::Start;
    panelShown = onStart && state.panelExpanded;
    // Start and Progress leave `failure` as the last failure page left it; onFailurePage guards
    // each use of it.
    onFailurePage = ArrangeFailure(page, state.langId, &failure, scale);
    if (onFailurePage) {
        // The title is measured in the title font, the font it is drawn in.
        failure.titleBox = FitFailureTitle(failure.titleBox, Measure(Text(failure.title), titleFont.Get()), scale);
    }

    TextWidths widths;
    widths.checkLabel = Measure(Text(IDS_IHaveRead));
    widths.customInstall = Measure(Text(IDS_CustomInstall));
    widths.folderLabel = Measure(Text(IDS_Folder));
    // An empty language name in the state falls back to the text table's current name, the same
    // choice DrawPanel makes.
    widths.languageName = Measure(state.languageName.empty() ? Texts().CurrentName() : state.languageName);
    start = ArrangeStart(widths, scale);

    install.SetText(Text(IDS_ButtonInstall).c_str());
    retry.SetText(Text(IDS_ButtonRetry).c_str());
    closeText.SetText(Text(IDS_ButtonClose).c_str());
    // On DownloadFailed, Close takes the light style; on the other failure pages it is green.
    closeText.SetStyle(page == FramePage::DownloadFailed ? CLessDUIButton::kStyleLight : CLessDUIButton::kStyleGreen);
    privacy.SetText(Text(IDS_ViewPrivacyPolicy).c_str());
    licence.SetText(Text(IDS_Licence).c_str());
    custom.SetText(Text(IDS_CustomInstall).c_str());
    privacy.SetRect(boxes.privacyLink);
    licence.SetRect(boxes.licenceLink);
    custom.SetRect(start.customLink);
    tip.SetText(Text(IDS_ErrorNoSpace).c_str());

    ShowControl(minimise, true);
    ShowControl(close, true);
    ShowControl(install, onStart, state.installEnabled);
    // The check box is two buttons on one box, both giving HelpUs, with only one visible at a
    // time.
    ShowControl(checked, onStart && state.helpUs);
    ShowControl(unchecked, onStart && !state.helpUs);
    ShowControl(privacy, onStart);
    ShowControl(licence, onStart);
    ShowControl(custom, onStart);
    ShowControl(browse, panelShown);
    ShowControl(language, panelShown);
    ShowControl(retry, onFailurePage && failure.hasRetry);
    ShowControl(closeText, onFailurePage);
    tip.SetVisible(panelShown && state.noSpaceTip ? 1 : 0);

    // The position is clamped to 0..100, so 130 gives 100 and -5 gives 0, and it is set only when
    // it changes.
    const unsigned position = static_cast<unsigned>(std::min(100, std::max(0, state.progress)));
    if (progress.Position() != position) progress.SetPosition(position);
}

void CFrameView::Impl::DrawButton(HDC dc, CLessDUIButton& button, const RECT& box) { button.Draw(dc, box); }

// The buttons of the arrangement learn their hit rectangles before the
// first paint, so the mouse reaches them from the start.
void CFrameView::Impl::PlaceButtons() {
    HDC dc = scratch.Get();
    DrawButton(dc, minimise, boxes.minimise);
    DrawButton(dc, close, boxes.close);
    DrawButton(dc, install, boxes.install);
    DrawButton(dc, checked, boxes.check);
    DrawButton(dc, unchecked, boxes.check);
    DrawButton(dc, browse, boxes.browse);
    DrawButton(dc, language, boxes.languageButton);
    if (onFailurePage) {
        DrawButton(dc, retry, failure.retryBox);
        DrawButton(dc, closeText, failure.closeBox);
    }
}

void CFrameView::Impl::DrawEveryPage(HDC dc, const FrameState& state) {
    const bool expanded = state.panelExpanded;
    const SIZE size = expanded ? boxes.expandedClient : boxes.client;
    const RECT client = {0, 0, size.cx, size.cy};
    // Without a flattened background, the whole client gets the fallback colour, including the
    // expanded strip.
    if (!background) {
        CGdiObject<HBRUSH> fill(CreateSolidBrush(kBackgroundFallback));
        FillRect(dc, &client, fill.Get());
    }
    CopyImageAt(dc, boxes.background.left, boxes.background.top, background.Get());
    // The panel belongs to the Start page; its band alone covers the lower
    // strip should another page be shown while the window is still expanded.
    if (expanded && state.page != FramePage::Start) CopyImageAt(dc, boxes.panel.left, boxes.panel.top, panel.Get());
    DrawButton(dc, minimise, boxes.minimise);
    DrawButton(dc, close, boxes.close);
    DrawImageInto(dc, state.page == FramePage::Start ? boxes.logoOnStart : boxes.logoElsewhere, logo.Get());
}

void CFrameView::Impl::DrawStart(HDC dc, const FrameState& state) {
    DrawButton(dc, install, boxes.install);
    // The animation frame is clamped to 0..3, so an out-of-range frame shows the first or the last
    // one.
    const int frameIndex = std::min(kArrowFrames - 1, std::max(0, state.arrowFrame));
    DrawImageInto(dc, boxes.arrow, arrowStrip.Get(), frameIndex, kArrowFrames);
    DrawLabel(dc, boxes.statement, Text(IDS_PreInstallStatement), kWhite, textFont.Get(), kWrapped);
    privacy.Draw(dc);
    licence.Draw(dc);
    DrawButton(dc, checked, boxes.check);
    DrawButton(dc, unchecked, boxes.check);
    DrawLabel(dc, start.checkLabel, Text(IDS_IHaveRead), kWhite, textFont.Get(), kSingleLine);
    DrawImageInto(dc, start.panelArrow, state.panelExpanded ? panelArrowUp.Get() : panelArrowDown.Get());
    custom.Draw(dc);
    // The panel is drawn last on Start, over the window's lower strip.
    if (panelShown) DrawPanel(dc, state);
}

void CFrameView::Impl::DrawPanel(HDC dc, const FrameState& state) {
    CopyImageAt(dc, boxes.panel.left, boxes.panel.top, panel.Get());
    DrawLabel(dc, start.folderLabel, Text(IDS_Folder), kFolderLabelColour, boldFont.Get(), kSingleLine);
    DrawButton(dc, browse, boxes.browse);
    DrawLabel(dc, start.folder, state.folder, kWhite, textFont.Get(), kSingleLine);
    DrawLabel(dc, start.languageName, state.languageName.empty() ? Texts().CurrentName() : state.languageName, kWhite,
              textFont.Get(), kSingleLine);
    DrawButton(dc, language, boxes.languageButton);
    tip.Draw(dc);
}

void CFrameView::Impl::DrawProgress(HDC dc, const FrameState& state) {
    progress.Draw(dc);
    DrawLabel(dc, boxes.status, state.status, kStatusColour, textFont.Get(), kSingleLine);
}

void CFrameView::Impl::DrawFailure(HDC dc, const FrameState& state) {
    DrawImageInto(dc, failure.icon, statusIcon.Get());
    DrawLabel(dc, failure.titleBox, Text(failure.title), kFailureTitleColour, titleFont.Get(), kTitleLine);
    if (failure.hasDetail) {
        // DownloadFailed shows the network text. InstallFailed, the other page with a detail,
        // shows the installer's message, or the no-space text when that message is empty.
        const std::wstring& detail = page == FramePage::DownloadFailed ? Text(IDS_PlsCheckNetwork)
                                     : state.installerMessage.empty() ? Text(IDS_ErrorNoSpace)
                                                                      : state.installerMessage;
        DrawLabel(dc, failure.detailBox, detail, kWhite, textFont.Get(), failure.detailWrapped ? kWrapped : kSingleLine);
    }
    if (failure.hasRetry) DrawButton(dc, retry, failure.retryBox);
    DrawButton(dc, closeText, failure.closeBox);
}

std::vector<int> CFrameView::Impl::States() const {
    std::vector<int> states;
    states.reserve(slots.size());
    for (const Slot& slot : slots) states.push_back(slot.State());
    return states;
}

bool CFrameView::Impl::StatesChanged(const std::vector<int>& before) const { return States() != before; }

CFrameView::CFrameView() : impl_(new Impl) {}
CFrameView::~CFrameView() = default;

bool CFrameView::Load(HMODULE module) {
    impl_->module = module;
    // The flag is set before LoadArt, so a later SetDpi reloads art for the new scale.
    impl_->loaded = true;
    return impl_->LoadArt();
}

void CFrameView::SetDpi(int dpi) {
    const lessdui::CScale scale(dpi);
    // The requested DPI is compared after CScale has taken it; the same DPI returns without
    // reloading anything.
    if (scale.Dpi() == impl_->scale.Dpi()) return;
    impl_->scale = scale;
    if (impl_->loaded) {
        impl_->LoadArt();
    } else {
        impl_->ApplyScale();
    }
}

int CFrameView::Dpi() const { return impl_->scale.Dpi(); }

SIZE CFrameView::ClientSize(bool expanded) const {
    return expanded ? impl_->boxes.expandedClient : impl_->boxes.client;
}

void CFrameView::SetTexts(const CTextTable* texts) { impl_->texts = texts; }

void CFrameView::Arrange(const FrameState& state) {
    impl_->ArrangeControls(state);
    impl_->PlaceButtons();
}

void CFrameView::Draw(HDC dc, const FrameState& state) {
    // Arranging before each paint keeps the layout, texts and control states in step with the
    // state being drawn.
    impl_->ArrangeControls(state);
    // DrawLabel relies on this transparent mode; the old mode is restored at the end.
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    impl_->DrawEveryPage(dc, state);
    switch (state.page) {
        case FramePage::Start:
            impl_->DrawStart(dc, state);
            break;
        case FramePage::Progress:
            impl_->DrawProgress(dc, state);
            break;
        // Every page other than Start and Progress is drawn as a failure page.
        default:
            impl_->DrawFailure(dc, state);
            break;
    }
    RECT focused;
    // The focus cue is drawn last, over everything else, and only when the control has a non-empty
    // box.
    if (state.focusCue && ControlBox(state.focus, &focused)) DrawFocusCue(dc, focused);
    SetBkMode(dc, oldMode);
}

void CFrameView::Paint(HWND window, const FrameState& state) {
    // The controls get their owner before the paint, from the first paint onwards.
    impl_->SetOwner(window);
    lessdui::CPaintBuffer buffer(window);
    // If the paint buffer has no DC, nothing is drawn.
    if (buffer.Dc()) Draw(buffer.Dc(), state);
}

FrameCommand CFrameView::OnMouseMove(POINT pt, bool* redraw) {
    // Moving the mouse only changes hover states. Commands come from button-up alone, hence None.
    const std::vector<int> before = impl_->States();
    for (const Impl::Slot& slot : impl_->slots) {
        if (slot.button) slot.button->OnMouseMove(pt);
        if (slot.link) slot.link->OnMouseMove(pt);
    }
    if (redraw) *redraw = impl_->StatesChanged(before);
    return FrameCommand::None;
}

FrameCommand CFrameView::OnLButtonDown(POINT pt, bool* redraw) {
    const std::vector<int> before = impl_->States();
    for (const Impl::Slot& slot : impl_->slots) {
        if (slot.button) slot.button->OnLButtonDown(pt);
        if (slot.link) slot.link->OnLButtonDown(pt);
    }
    if (redraw) *redraw = impl_->StatesChanged(before);
    return FrameCommand::None;
}

FrameCommand CFrameView::OnLButtonUp(POINT pt, bool* redraw) {
    const std::vector<int> before = impl_->States();
    FrameCommand command = FrameCommand::None;
    for (const Impl::Slot& slot : impl_->slots) {
        bool clicked = false;
        if (slot.button) slot.button->OnLButtonUp(pt, &clicked);
        if (slot.link) slot.link->OnLButtonUp(pt, &clicked);
        // Every slot gets the button-up, so each one ends its own press. The first slot in table
        // order that reports a click gives the command.
        if (clicked && command == FrameCommand::None) command = slot.command;
    }
    if (redraw) *redraw = impl_->StatesChanged(before);
    return command;
}

void CFrameView::OnMouseLeave(bool* redraw) {
    const std::vector<int> before = impl_->States();
    for (const Impl::Slot& slot : impl_->slots) {
        if (slot.button) slot.button->OnMouseLeave();
        if (slot.link) slot.link->OnMouseLeave();
    }
    if (redraw) *redraw = impl_->StatesChanged(before);
}

bool CFrameView::IsOverLink(POINT pt) const {
    for (const Impl::Slot& slot : impl_->slots) {
        // Only links count, and only while shown and enabled.
        if (slot.link && Interactive(slot.State()) && slot.Contains(pt)) return true;
    }
    return false;
}

FrameCommand CFrameView::ControlAt(POINT pt) const {
    for (const Impl::Slot& slot : impl_->slots) {
        // The first interactive slot under the point wins. The two check buttons share a box, but
        // only one of them is visible.
        if (Interactive(slot.State()) && slot.Contains(pt)) return slot.command;
    }
    return FrameCommand::None;
}

RECT CFrameView::ArrowBox() const { return impl_->boxes.arrow; }

namespace {

RECT Union(const RECT& a, const RECT& b) {
    // An empty second box leaves the first box unchanged.
    if (IsRectEmpty(&b)) return a;
    RECT both;
    UnionRect(&both, &a, &b);
    return both;
}

}  // namespace

bool CFrameView::ControlBox(FrameCommand control, RECT* box) const {
    for (const Impl::Slot& slot : impl_->slots) {
        // Unlike ControlAt, a disabled control still has a box, so a disabled Install can be
        // framed. The hidden one of the two check buttons is skipped, so the visible one answers.
        if (slot.command != control || (!Interactive(slot.State()) && slot.State() != lessdui::kStateDisabled)) continue;
        if (slot.button) {
            *box = slot.button->HitRect();
            // HelpUs takes in its label and Language takes in the language name, so the box covers
            // both the button and its text.
            if (control == FrameCommand::HelpUs) *box = Union(*box, impl_->start.checkLabel);
            if (control == FrameCommand::Language) *box = Union(*box, impl_->start.languageName);
        } else {
            *box = slot.link->Rect();
            // A link's box is cut to its measured text. A 200-pixel box holding 120 pixels of text
            // ends 120 pixels after its left edge.
            const int textRight = box->left + impl_->Measure(slot.link->Text());
            if (textRight < box->right) box->right = textRight;
        }
        // The first matching slot decides, even when its box is empty and the answer is false.
        return !IsRectEmpty(box);
    }
    return false;
}

POINT CFrameView::LabelToButton(POINT pt) const {
    auto centre = [](const RECT& box) { return POINT{(box.left + box.right) / 2, (box.top + box.bottom) / 2}; };
    // The check box that is not hidden stands for HelpUs.
    const CLessDUIButton& check = impl_->checked.State() != lessdui::kStateHidden ? impl_->checked : impl_->unchecked;
    // A point on the check label or on the language name becomes the centre of the matching button
    // while that button is interactive. Any other point comes back unchanged.
    if (Interactive(check.State()) && PtInRect(&impl_->start.checkLabel, pt)) return centre(check.HitRect());
    if (Interactive(impl_->language.State()) && PtInRect(&impl_->start.languageName, pt))
        return centre(impl_->language.HitRect());
    return pt;
}

RECT CFrameView::FolderBox() const { return impl_->start.folder; }

// Measured in the small text font at the current scale, the font TextWidths expects.
int CFrameView::TextWidth(const std::wstring& text) const { return impl_->Measure(text); }

void CFrameView::StopAnimation() { impl_->progress.StopAnimation(); }

bool CFrameView::Animating() const { return impl_->progress.IsAnimating(); }
