// The view at other DPIs: the window's size, the art set drawn, images in
// their scaled boxes, the progress bar's caps, fonts, and the points each
// control answers at. The stand-in art has a 200 % set without the
// background (as the program's art), a 150 % set with only the minimise
// button, and no 125 % set.
#include <gtest/gtest.h>

#include "FrameTestSupport.h"
#include "ui/lessdui/LessDUIScale.h"
#include "ui/setup/FrameLayout.h"

using namespace uiframe_test;
using lessdui::CScale;

namespace {

FrameState StartPage(bool panel = false) {
    FrameState state;
    state.langId = 1033;
    state.languageName = L"English";
    state.folder = L"C:\\Program Files\\Nuvex Security\\Brisko";
    state.panelExpanded = panel;
    return state;
}

POINT Centre(const RECT& box) { return POINT{(box.left + box.right) / 2, (box.top + box.bottom) / 2}; }

TEST(FrameDpi, TheWindowGrowsWithTheDpi) {
    struct Case {
        int dpi;
        SIZE client, expanded;
    } const cases[] = {{96, {620, 340}, {620, 387}}, {144, {930, 510}, {930, 581}}, {192, {1240, 680}, {1240, 774}}};
    auto view = MakeView();
    for (const Case& c : cases) {
        view->SetDpi(c.dpi);
        EXPECT_EQ(c.dpi, view->Dpi());
        EXPECT_EQ(c.client.cx, view->ClientSize(false).cx) << c.dpi;
        EXPECT_EQ(c.client.cy, view->ClientSize(false).cy) << c.dpi;
        EXPECT_EQ(c.expanded.cy, view->ClientSize(true).cy) << c.dpi;
    }
}

// The exact set, else the next larger one; a set that lacks an image is not
// mixed with another: the 96-DPI set serves instead, enlarged. The
// background always comes from the 96-DPI set, resized to cover the window.
TEST(FrameDpi, TheArtSetNearestAndNotSmallerIsDrawn) {
    struct Case {
        int dpi;
        int percent;  // of the set expected on screen
    } const cases[] = {{96, 100}, {120, 100}, {144, 100}, {168, 200}, {192, 200}, {96, 100}};
    auto view = MakeView();
    for (const Case& c : cases) {
        view->SetDpi(c.dpi);
        const CScale scale(c.dpi);
        auto canvas = Render(*view, StartPage());
        const COLORREF background = FixtureColour(frame::kImageBackground);
        const SIZE client = view->ClientSize(false);
        for (POINT p : {scale.Point(POINT{10, 330}), POINT{0, 0}, POINT{client.cx - 1, client.cy - 1}}) {
            EXPECT_EQ(background, canvas->At(p.x, p.y)) << c.dpi << " at " << p.x << "," << p.y;
        }
        const POINT minimise = Centre(scale.Box(frame::kMinimiseBox));
        EXPECT_EQ(FixtureColour(frame::kImageMinimise, 0, c.percent), canvas->At(minimise.x, minimise.y)) << c.dpi;
    }
}

// Each image covers its scaled box exactly, whether its set matches the DPI
// (192) or is reduced into it (168), and adjacent images still meet.
TEST(FrameDpi, ImagesCoverTheirScaledBoxes) {
    for (int dpi : {168, 192}) {
        auto view = MakeView();
        view->SetDpi(dpi);
        const CScale scale(dpi);
        auto canvas = Render(*view, StartPage(true));
        struct Box {
            RECT box;
            UINT image;
        } const boxes[] = {{frame::kMinimiseBox, frame::kImageMinimise},
                           {frame::kCloseBox, frame::kImageClose},
                           {frame::kInstallBox, frame::kImageInstall},
                           {frame::kCheckBox, frame::kImageUnchecked},
                           {frame::kBrowseBox, frame::kImageBrowse},
                           {frame::kLanguageButtonBox, frame::kImageLanguage},
                           {frame::Box(60, 70, 299, 82), frame::kImageLogo}};
        for (const Box& b : boxes) {
            const RECT r = scale.Box(b.box);
            const COLORREF colour = FixtureColour(b.image, 0, 200);
            EXPECT_EQ(colour, canvas->At(r.left, r.top)) << dpi << " " << b.image;
            EXPECT_EQ(colour, canvas->At(r.right - 1, r.bottom - 1)) << dpi << " " << b.image;
            EXPECT_NE(colour, canvas->At(r.right, r.bottom - 1)) << dpi << " " << b.image;
            EXPECT_NE(colour, canvas->At(r.right - 1, r.bottom)) << dpi << " " << b.image;
        }
        const RECT close = scale.Box(frame::kCloseBox);
        EXPECT_EQ(FixtureColour(frame::kImageMinimise, 0, 200), canvas->At(close.left - 1, close.top)) << dpi;
        const POINT panel = scale.Point(POINT{400, 380});
        EXPECT_EQ(FixtureColour(frame::kImagePanel, 0, 200), canvas->At(panel.x, panel.y)) << dpi;
        // The arrow strip's frames are cut at the 200 % frame width.
        FrameState frame3 = StartPage();
        frame3.arrowFrame = 3;
        auto animated = Render(*view, frame3);
        const RECT arrow = scale.Box(frame::kArrowBox);
        EXPECT_EQ(FixtureColour(frame::kImageArrowStrip, 3, 200), animated->At(arrow.left, arrow.top)) << dpi;
        EXPECT_EQ(FixtureColour(frame::kImageArrowStrip, 3, 200), animated->At(arrow.right - 1, arrow.bottom - 1))
            << dpi;
    }
}

// The caps grow with the DPI: a full bar's glow ends where the track's right
// cap begins, and a part-filled one at its fill's head.
TEST(FrameDpi, TheProgressBarKeepsItsCapsAtEveryDpi) {
    for (int dpi : {96, 144, 192}) {
        auto view = MakeView();
        view->SetDpi(dpi);
        const CScale scale(dpi);
        const RECT box = scale.Box(frame::kProgressBox);
        const int cap = scale.Px(2);
        const int y = (box.top + box.bottom) / 2;
        const COLORREF track = FixtureColour(frame::kImageProgressTrack, 0, dpi == 192 ? 200 : 100);
        const COLORREF shine = FixtureColour(frame::kImageProgressShine, 0, dpi == 192 ? 200 : 100);
        for (int position : {40, 100}) {
            FrameState state = StartPage();
            state.page = FramePage::Progress;
            state.progress = position;
            auto canvas = Render(*view, state);
            const int filled = (box.right - box.left - 2 * cap) * position / 100;
            EXPECT_EQ(track, canvas->At(box.left, y)) << dpi;
            EXPECT_EQ(shine, canvas->At(box.left + cap + filled - 1, y)) << dpi << " at " << position;
            EXPECT_EQ(track, canvas->At(box.left + cap + filled, y)) << dpi << " at " << position;
            EXPECT_EQ(track, canvas->At(box.right - 1, y)) << dpi;
            EXPECT_NE(track, canvas->At(box.right, y)) << dpi;
        }
    }
}

// Texts are drawn in fonts of the DPI: the status line's ink is twice as
// high at 192 DPI as at 96.
TEST(FrameDpi, FontsGrowWithTheDpi) {
    auto inkRows = [](int dpi) {
        auto view = MakeView();
        view->SetDpi(dpi);
        FrameState state = StartPage();
        state.page = FramePage::Progress;
        state.status = L"Download progress 40% Hlgjy";
        auto canvas = Render(*view, state);
        const RECT box = CScale(dpi).Box(frame::kStatusBox);
        const COLORREF background = FixtureColour(frame::kImageBackground);
        int rows = 0;
        for (int y = box.top; y < box.bottom; ++y) {
            rows += InkCount(*canvas, RECT{box.left, y, box.right, y + 1}, background) > 0 ? 1 : 0;
        }
        return rows;
    };
    const int at96 = inkRows(96), at192 = inkRows(192);
    ASSERT_GT(at96, 5);
    EXPECT_GE(at192 * 10, at96 * 17) << at96 << " rows at 96 DPI, " << at192 << " at 192";
    EXPECT_LE(at192 * 10, at96 * 23) << at96 << " rows at 96 DPI, " << at192 << " at 192";
}

// A click reaches a control at its scaled place, and no longer at its
// 96-DPI place.
TEST(FrameDpi, ControlsAnswerAtTheirScaledPlaces) {
    struct Case {
        RECT box;  // at 96 DPI
        FrameCommand command;
    } const start[] = {{frame::kMinimiseBox, FrameCommand::Minimise},
                       {frame::kCloseBox, FrameCommand::Close},
                       {frame::kInstallBox, FrameCommand::Install},
                       {frame::kCheckBox, FrameCommand::HelpUs},
                       {frame::kPrivacyLinkBox, FrameCommand::Privacy},
                       {frame::kLicenceLinkBox, FrameCommand::Licence},
                       {RECT{596, 312, 604, 328}, FrameCommand::CustomInstall},
                       {frame::kBrowseBox, FrameCommand::Browse},
                       {frame::kLanguageButtonBox, FrameCommand::Language}};
    for (int dpi : {96, 144, 192}) {
        auto view = MakeView();
        view->SetDpi(dpi);
        const CScale scale(dpi);
        view->Arrange(StartPage(true));
        for (const Case& c : start) {
            const RECT box = scale.Box(c.box);
            EXPECT_EQ(c.command, view->ControlAt(Centre(box))) << dpi;
            EXPECT_EQ(c.command, view->ControlAt(POINT{box.left, box.top})) << dpi;
            EXPECT_EQ(c.command, view->ControlAt(POINT{box.right - 1, box.bottom - 1})) << dpi;
        }
        FrameState failed = StartPage();
        failed.page = FramePage::DownloadFailed;
        view->Arrange(failed);
        EXPECT_EQ(FrameCommand::Retry, view->ControlAt(Centre(scale.Box(RECT{508, 291, 598, 318})))) << dpi;
        EXPECT_EQ(FrameCommand::CloseButton, view->ControlAt(Centre(scale.Box(RECT{22, 291, 112, 318})))) << dpi;
    }
    auto view = MakeView();
    view->SetDpi(192);
    view->Arrange(StartPage());
    EXPECT_EQ(FrameCommand::None, view->ControlAt(Centre(frame::kInstallBox)));
    EXPECT_EQ(FrameCommand::None, view->ControlAt(Centre(frame::kCheckBox)));
}

}  // namespace
