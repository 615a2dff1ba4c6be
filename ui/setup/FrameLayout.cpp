/*
 * Turns the 96-DPI layout constants into device-pixel boxes through lessdui::CScale. ArrangeFixed
 * scales a table of member pointers into a FrameBoxes. ArrangeStart adds text widths that are
 * already in device pixels to scaled edges, and FitFailureTitle stretches a title box up to a
 * scaled limit. ArrangeFailure copies one page's row from a constant table, adjusts the Retry box
 * for one language, then scales each box. Nothing here measures text or keeps state between calls.
 */
#include "ui/setup/FrameLayout.h"

namespace frame {
namespace {

constexpr int kStatusIconSize = 12;
// Each failure page's title box shares this icon's top and its 12-pixel height.
constexpr RECT IconAt(int x, int y) { return Box(x, y, kStatusIconSize, kStatusIconSize); }

// The failure pages, one row each; the Retry box is the one for every
// language but kWideRetryLanguage.
struct FailureRow {
    FramePage page;
    FailureLayout layout;
};

// Marks a control a page does not have; the matching hasDetail or hasRetry flag is false alongside
// it.
constexpr RECT kNoBox = {0, 0, 0, 0};
constexpr RECT kLowerLeftButton = {22, 291, 112, 318};
constexpr RECT kLowerRightButton = {508, 291, 598, 318};

// Each row's fields follow FailureLayout's member order: icon, title text, title box, hasDetail,
// detailWrapped, detail box, close box, closeGreen, hasRetry, Retry box. Only DownloadFailed has a
// Retry button, with its Close at the lower left. Only InstallFailed wraps its detail, in a box
// 100 pixels high.
constexpr FailureRow kFailurePages[] = {
    {FramePage::DownloadFailed,
     {IconAt(251, 185), IDS_DownloadFail, {268, 185, 448, 185 + kStatusIconSize}, true, false, {251, 215, 471, 235},
      kLowerLeftButton, false, true, kLowerRightButton}},
    {FramePage::InstallFailed,
     {IconAt(251, 185), IDS_InstallFailed, {268, 185, 388, 185 + kStatusIconSize}, true, true, {251, 215, 471, 315},
      kLowerRightButton, true, false, kNoBox}},
    {FramePage::NotAdmin,
     {IconAt(231, 185), IDS_IsNotAdmin, {248, 185, 488, 185 + kStatusIconSize}, false, false, kNoBox, kLowerRightButton,
      true, false, kNoBox}},
    {FramePage::UnsupportedSystem,
     {IconAt(201, 185), IDS_IsInvalidSystem, {218, 185, 488, 185 + kStatusIconSize}, false, false, kNoBox,
      {508, 291, 593, 315}, true, false, kNoBox}},
};

// Only the left edge moves, so the wider Retry keeps the right edge at 598: 488 to 598 is 110
// pixels wide instead of 90.
constexpr int kWideRetryLeft = 488;

// A box that follows a measured width: the fixed edges are scaled, the
// moving ones are a scaled edge shifted by the width (already device pixels).
RECT Shifted(const RECT& box, int dx) { return RECT{box.left + dx, box.top, box.right + dx, box.bottom}; }

}  // namespace

FrameBoxes ArrangeFixed(const lessdui::CScale& scale) {
    // A member pointer per entry lets one loop scale every fixed box; a FrameBoxes rectangle is
    // set by the loop only if it is listed here.
    struct Fixed {
        RECT FrameBoxes::*box;
        RECT base;  // at 96 DPI
    };
    static constexpr Fixed kFixed[] = {
        {&FrameBoxes::background, kBackgroundBox},
        {&FrameBoxes::minimise, kMinimiseBox},
        {&FrameBoxes::close, kCloseBox},
        {&FrameBoxes::logoOnStart, Box(kLogoOnStart.x, kLogoOnStart.y, kLogoSize.cx, kLogoSize.cy)},
        {&FrameBoxes::logoElsewhere, Box(kLogoElsewhere.x, kLogoElsewhere.y, kLogoSize.cx, kLogoSize.cy)},
        {&FrameBoxes::install, kInstallBox},
        {&FrameBoxes::installLabel, kInstallLabelBox},
        {&FrameBoxes::arrow, kArrowBox},
        {&FrameBoxes::statement, kStatementBox},
        {&FrameBoxes::privacyLink, kPrivacyLinkBox},
        {&FrameBoxes::licenceLink, kLicenceLinkBox},
        {&FrameBoxes::check, kCheckBox},
        {&FrameBoxes::panel, kPanelBox},
        {&FrameBoxes::browse, kBrowseBox},
        {&FrameBoxes::languageButton, kLanguageButtonBox},
        {&FrameBoxes::tip, kTipBox},
        {&FrameBoxes::progress, kProgressBox},
        {&FrameBoxes::status, kStatusBox},
    };
    FrameBoxes b;
    b.client = scale.Size(SIZE{kFrameWidth, kFrameHeight});
    // The expanded client is 47 pixels taller at 96 DPI, the height of kPanelBox, and is scaled as
    // a size rather than as a box.
    b.expandedClient = scale.Size(SIZE{kFrameWidth, kFrameExpandedHeight});
    for (const Fixed& fixed : kFixed) b.*fixed.box = scale.Box(fixed.base);
    return b;
}

StartBoxes ArrangeStart(const TextWidths& widths, const lessdui::CScale& scale) {
    StartBoxes boxes;
    // Zero-width boxes at 96 DPI give a scaled left edge, and the measured width is added after
    // scaling because it is already in device pixels. At 100%, a 60-pixel label gives (174, 273,
    // 234, 293).
    const RECT checkLabel = scale.Box(RECT{174, 273, 174, 293});
    boxes.checkLabel = RECT{checkLabel.left, checkLabel.top, checkLabel.right + widths.checkLabel, checkLabel.bottom};
    // With a 90-pixel custom-installation text at 100%, the arrow's left edge moves from 585 to
    // 495.
    boxes.panelArrow = Shifted(scale.Box(Box(585, 317, kPanelArrowSize.cx, kPanelArrowSize.cy)), -widths.customInstall);
    const RECT custom = scale.Box(RECT{600, 310, 605, 330});
    // The link grows leftward from a fixed right edge: a width of 90 at 100% gives a left edge of
    // 510 and a right edge of 605.
    boxes.customLink = RECT{custom.left - widths.customInstall, custom.top, custom.right, custom.bottom};
    const RECT folderRow = scale.Box(RECT{22, 353, 47, 373});
    // The label's right edge is the folder text's left edge. The folder text ends at kFolderRight
    // whatever the label's width.
    const int folderLeft = folderRow.right + widths.folderLabel;
    boxes.folderLabel = RECT{folderRow.left, folderRow.top, folderLeft, folderRow.bottom};
    boxes.folder = RECT{folderLeft, folderRow.top, scale.Px(kFolderRight), folderRow.bottom};
    const RECT language = scale.Box(RECT{585, 353, 590, 373});
    // The language name is right-aligned and ends at 590, where the language button starts.
    boxes.languageName = RECT{language.left - widths.languageName, language.top, language.right, language.bottom};
    return boxes;
}

RECT FitFailureTitle(const RECT& box, int titleWidth, const lessdui::CScale& scale) {
    RECT fitted = box;
    // At 100%, a box from 268 to 448 with a 230-pixel title needs 498, under 598, so the right
    // edge becomes 498. A 400-pixel title needs 668 and stops at 598. A title that already fits
    // leaves the box as it was.
    const int limit = scale.Px(kFailureTitleRightLimit);
    const int needed = box.left + titleWidth;
    if (needed > fitted.right) fitted.right = needed < limit ? needed : limit;
    return fitted;
}

// Start and Progress find no row; they leave *layout untouched and return false.
bool ArrangeFailure(FramePage page, LANGID langId, FailureLayout* layout, const lessdui::CScale& scale) {
    for (const FailureRow& row : kFailurePages) {
        if (row.page != page) continue;
        *layout = row.layout;
        // The wide Retry edge is set in 96-DPI units, before the box is scaled with the others.
        if (layout->hasRetry && langId == kWideRetryLanguage) layout->retryBox.left = kWideRetryLeft;
        layout->icon = scale.Box(layout->icon);
        layout->titleBox = scale.Box(layout->titleBox);
        layout->detailBox = scale.Box(layout->detailBox);
        layout->closeBox = scale.Box(layout->closeBox);
        layout->retryBox = scale.Box(layout->retryBox);
        return true;
    }
    return false;
}

}  // namespace frame
