// The window's layout as arithmetic, at 96 DPI and at larger DPIs: the 96-DPI
// boxes are the window's own, and at every other DPI the layout keeps its
// alignment (edges that meet still meet, nothing changes order).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ui/setup/FrameLayout.h"

using namespace frame;
using lessdui::CScale;

namespace {

// 96 is included so the alignment check also compares the base layout with itself. The others are
// 125 %, 150 %, 175 %, 200 % and 250 % of 96.
constexpr int kDpis[] = {96, 120, 144, 168, 192, 240};

// RECT is a plain C struct with no ==, so the four edges are compared one by one.
bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Puts the boxes in a fixed order, so index i names the same box at every DPI. The two client
// sizes become rectangles at the origin, so their right and bottom edges are checked too.
std::vector<RECT> AllBoxes(const FrameBoxes& b) {
    return {b.background, b.minimise, b.close, b.logoOnStart, b.logoElsewhere, b.install, b.installLabel,
            b.arrow, b.statement, b.privacyLink, b.licenceLink, b.check, b.panel, b.browse,
            b.languageButton, b.tip, b.progress, b.status, RECT{0, 0, b.client.cx, b.client.cy},
            RECT{0, 0, b.expandedClient.cx, b.expandedClient.cy}};
}

// Pages that ArrangeFailure rejects are skipped, and the detail and Retry boxes are added only
// when present. The list's length can therefore vary, which ExpectAligned's size assertion
// catches.
std::vector<RECT> FailureBoxes(const CScale& scale) {
    std::vector<RECT> boxes;
    for (FramePage page : {FramePage::DownloadFailed, FramePage::InstallFailed, FramePage::NotAdmin,
                           FramePage::UnsupportedSystem}) {
        // Each failure page is laid out for LANGID 1033 and for kWideRetryLanguage.
        for (LANGID lang : {LANGID(1033), kWideRetryLanguage}) {
            FailureLayout layout;
            if (!ArrangeFailure(page, lang, &layout, scale)) continue;
            boxes.insert(boxes.end(), {layout.icon, layout.titleBox, layout.closeBox});
            if (layout.hasDetail) boxes.push_back(layout.detailBox);
            if (layout.hasRetry) boxes.push_back(layout.retryBox);
        }
    }
    return boxes;
}

// Every edge of the layout, horizontal and vertical apart.
void Edges(const std::vector<RECT>& boxes, std::vector<int>* xs, std::vector<int>* ys) {
    for (const RECT& r : boxes) {
        xs->insert(xs->end(), {r.left, r.right});
        ys->insert(ys->end(), {r.top, r.bottom});
    }
}

// For every pair of edges: equal at 96 DPI -> equal here; before at 96 DPI
// -> not after here. And each box is within a pixel of its exact scaled size.
void ExpectAligned(const std::vector<RECT>& base, const std::vector<RECT>& scaled, int dpi) {
    // Edges are matched by index, so both lists must hold the same boxes in the same order.
    ASSERT_EQ(base.size(), scaled.size());
    std::vector<int> bx, by, sx, sy;
    Edges(base, &bx, &by);
    Edges(scaled, &sx, &sy);
    // The pair check runs once over all x edges and once over all y edges. Edges of different
    // boxes are pooled, so alignment between boxes is checked, not only within one box.
    for (auto [b, s] : {std::pair{&bx, &sx}, std::pair{&by, &sy}}) {
        for (size_t i = 0; i < b->size(); ++i) {
            for (size_t j = 0; j < b->size(); ++j) {
                // At 96 DPI minimise.right and close.left are both 574, so they must coincide at
                // every DPI.
                if ((*b)[i] == (*b)[j]) {
                    ASSERT_EQ((*s)[i], (*s)[j]) << dpi << " edges " << i << ", " << j;
                }
                // Edges in strict order at 96 DPI may merge after rounding, but must never swap.
                if ((*b)[i] < (*b)[j]) {
                    ASSERT_LE((*s)[i], (*s)[j]) << dpi << " edges " << i << ", " << j;
                }
            }
        }
    }
    for (size_t i = 0; i < base.size(); ++i) {
        // Install is 172 wide at 96 DPI, which is exactly 215 at 120 DPI, so only a width of 215
        // passes. The logo's 299 becomes 373.75, so 373 or 374 passes.
        const double exactWidth = (base[i].right - base[i].left) * dpi / 96.0;
        const double exactHeight = (base[i].bottom - base[i].top) * dpi / 96.0;
        EXPECT_LT(std::fabs((scaled[i].right - scaled[i].left) - exactWidth), 1.0) << dpi << " box " << i;
        EXPECT_LT(std::fabs((scaled[i].bottom - scaled[i].top) - exactHeight), 1.0) << dpi << " box " << i;
    }
}

TEST(FrameLayout, AtNinetySixDpiEveryBoxIsTheWindowsOwn) {
    const CScale base(96);
    const FrameBoxes b = ArrangeFixed(base);
    // The panel adds 47 rows, so the expanded client height is 387, matching the panel box {0,
    // 340, 620, 387}.
    EXPECT_EQ(620, b.client.cx);
    EXPECT_EQ(340, b.client.cy);
    EXPECT_EQ(387, b.expandedClient.cy);

    // With these widths the check label's box is exactly 200 wide (174 to 374). The custom link,
    // folder label and language name boxes come out at 95, 125 and 45 for their widths of 90, 100
    // and 40.
    TextWidths widths;
    widths.checkLabel = 200;
    widths.customInstall = 90;
    widths.folderLabel = 100;
    widths.languageName = 40;
    const StartBoxes start = ArrangeStart(widths, base);
    FailureLayout failure;
    ASSERT_TRUE(ArrangeFailure(FramePage::DownloadFailed, kWideRetryLanguage, &failure, base));

    struct Case {
        const char* name;
        RECT expected, actual;
    } const cases[] = {
        {"minimise", {543, 1, 574, 24}, b.minimise},         {"close", {574, 1, 619, 24}, b.close},
        {"logo on Start", {60, 70, 359, 152}, b.logoOnStart}, {"logo", {155, 70, 454, 152}, b.logoElsewhere},
        {"install", {390, 90, 562, 141}, b.install},         {"arrow", {419, 100, 451, 129}, b.arrow},
        {"check box", {155, 276, 172, 291}, b.check},        {"panel", {0, 340, 620, 387}, b.panel},
        {"progress", {36, 273, 591, 290}, b.progress},       {"check label", {174, 273, 374, 293}, start.checkLabel},
        {"panel arrow", {495, 317, 503, 323}, start.panelArrow},
        {"custom link", {510, 310, 605, 330}, start.customLink},
        {"folder label", {22, 353, 147, 373}, start.folderLabel},
        {"folder", {147, 353, 272, 373}, start.folder},
        {"language name", {545, 353, 590, 373}, start.languageName},
        {"status icon", {251, 185, 263, 197}, failure.icon},
        {"failure title", {268, 185, 448, 197}, failure.titleBox},
        {"wide retry", {488, 291, 598, 318}, failure.retryBox},
    };
    // Same reports only a pass or fail, so each case's name is streamed to say which box failed.
    for (const Case& c : cases) EXPECT_TRUE(Same(c.expected, c.actual)) << c.name;
}

TEST(FrameLayout, EveryDpiKeepsTheAlignmentOfTheFixedBoxes) {
    const std::vector<RECT> base = AllBoxes(ArrangeFixed(CScale(96)));
    for (int dpi : kDpis) ExpectAligned(base, AllBoxes(ArrangeFixed(CScale(dpi))), dpi);
}

// Failure boxes are pooled with the fixed boxes, so failure edges are also checked against the
// window's own edges.
TEST(FrameLayout, EveryDpiKeepsTheAlignmentOfTheFailurePages) {
    std::vector<RECT> base = FailureBoxes(CScale(96));
    const std::vector<RECT> fixed = AllBoxes(ArrangeFixed(CScale(96)));
    base.insert(base.end(), fixed.begin(), fixed.end());
    for (int dpi : kDpis) {
        std::vector<RECT> scaled = FailureBoxes(CScale(dpi));
        const std::vector<RECT> scaledFixed = AllBoxes(ArrangeFixed(CScale(dpi)));
        scaled.insert(scaled.end(), scaledFixed.begin(), scaledFixed.end());
        ExpectAligned(base, scaled, dpi);
    }
}

// With no measured text the Start boxes align with the rest of the layout;
// a measured width (in device pixels) moves only the edges it belongs to.
TEST(FrameLayout, StartBoxesFollowTheirTextsAtEveryDpi) {
    auto startBoxes = [](const CScale& scale, const TextWidths& widths) {
        const StartBoxes s = ArrangeStart(widths, scale);
        std::vector<RECT> boxes = {s.checkLabel, s.panelArrow, s.customLink, s.folderLabel, s.folder, s.languageName};
        const std::vector<RECT> fixed = AllBoxes(ArrangeFixed(scale));
        boxes.insert(boxes.end(), fixed.begin(), fixed.end());
        return boxes;
    };
    // Empty TextWidths give the Start boxes with no measured text, the base every DPI is compared
    // with.
    const std::vector<RECT> base = startBoxes(CScale(96), TextWidths());
    for (int dpi : kDpis) {
        const CScale scale(dpi);
        ExpectAligned(base, startBoxes(scale, TextWidths()), dpi);

        // Widths scale with dpi (at 96: 288, 192, 96 and 48), so each stays the same size in
        // inches.
        TextWidths widths;
        widths.checkLabel = 3 * dpi;
        widths.customInstall = 2 * dpi;
        widths.folderLabel = dpi;
        widths.languageName = dpi / 2;
        const StartBoxes none = ArrangeStart(TextWidths(), scale);
        const StartBoxes measured = ArrangeStart(widths, scale);
        // The check label grows rightwards from a fixed left edge, by exactly its measured width.
        EXPECT_EQ(none.checkLabel.right + widths.checkLabel, measured.checkLabel.right) << dpi;
        EXPECT_EQ(none.checkLabel.left, measured.checkLabel.left) << dpi;
        EXPECT_EQ(none.customLink.right, measured.customLink.right) << dpi;  // the link ends where it ended
        // The custom link grows leftwards from a fixed right edge.
        EXPECT_EQ(none.customLink.left - widths.customInstall, measured.customLink.left) << dpi;
        EXPECT_EQ(measured.customLink.left - measured.panelArrow.left, none.customLink.left - none.panelArrow.left)
            << dpi;  // the arrow moves with the link
        // The folder box starts where its label ends and keeps its right edge. A longer label
        // therefore narrows the folder box.
        EXPECT_EQ(measured.folderLabel.right, measured.folder.left) << dpi;
        EXPECT_EQ(none.folder.right, measured.folder.right) << dpi;  // ends before the browse button
        EXPECT_LT(measured.folder.right, ArrangeFixed(scale).browse.left) << dpi;
        EXPECT_EQ(ArrangeFixed(scale).languageButton.left, measured.languageName.right) << dpi;
        // The language name is pinned to the language button's left edge and grows leftwards.
        EXPECT_EQ(none.languageName.left - widths.languageName, measured.languageName.left) << dpi;
    }
}

TEST(FrameLayout, AWideFailureTitleStopsAtTheButtonsRightEdgeAtEveryDpi) {
    for (int dpi : kDpis) {
        const CScale scale(dpi);
        FailureLayout layout;
        ASSERT_TRUE(ArrangeFailure(FramePage::NotAdmin, 1033, &layout, scale));
        // A title ten inches wide is cut off at the close box's right edge. A 10-pixel title keeps
        // the box as laid out.
        const RECT fitted = FitFailureTitle(layout.titleBox, 10 * dpi, scale);
        EXPECT_EQ(layout.closeBox.right, fitted.right) << dpi;
        EXPECT_TRUE(Same(layout.titleBox, FitFailureTitle(layout.titleBox, 10, scale))) << dpi;
        // The icon and title share their top and bottom at every DPI (185 to 197 at 96).
        EXPECT_EQ(layout.icon.top, layout.titleBox.top) << dpi;
        EXPECT_EQ(layout.icon.bottom, layout.titleBox.bottom) << dpi;
    }
}

}  // namespace
