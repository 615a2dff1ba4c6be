// The 96-DPI layout at other DPIs: the rounding of coordinates and the choice
// of the art drawn for a DPI.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/lessdui/LessDUIScale.h"

using namespace lessdui;

namespace {

constexpr int kDpis[] = {96, 108, 120, 144, 168, 192, 240, 288, 480};

TEST(Scale, NinetySixDpiLeavesEveryCoordinateAsItIs) {
    const CScale base;
    for (int v = -50; v <= 1000; ++v) ASSERT_EQ(v, base.Px(v));
}

TEST(Scale, WindowSizesAtTheCommonDpis) {
    struct Case {
        int dpi;
        int width, height, expanded;
    } const cases[] = {{96, 620, 340, 387}, {120, 775, 425, 484}, {144, 930, 510, 581}, {192, 1240, 680, 774}};
    for (const Case& c : cases) {
        const CScale scale(c.dpi);
        EXPECT_EQ(c.width, scale.Px(620)) << c.dpi;
        EXPECT_EQ(c.height, scale.Px(340)) << c.dpi;
        EXPECT_EQ(c.expanded, scale.Px(387)) << c.dpi;
    }
}

// Edges keep their order and meet where they met; a length is off its exact
// scaled value by less than a pixel.
TEST(Scale, EdgesKeepOrderAndLengthsStayWithinAPixel) {
    for (int dpi : kDpis) {
        const CScale scale(dpi);
        for (int a = 0; a < 700; ++a) {
            ASSERT_LE(scale.Px(a), scale.Px(a + 1)) << dpi << " at " << a;
            for (int length : {1, 2, 13, 17, 31, 45}) {
                const double exact = length * dpi / 96.0;
                ASSERT_LT(std::fabs((scale.Px(a + length) - scale.Px(a)) - exact), 1.0)
                    << dpi << " at " << a << " length " << length;
            }
        }
    }
}

TEST(Scale, HalvesRoundUpTheSameWayEverywhere) {
    const CScale scale(144);  // 1.5: every odd coordinate falls on a half
    EXPECT_EQ(2, scale.Px(1));
    EXPECT_EQ(815, scale.Px(543));
    EXPECT_EQ(861, scale.Px(574));
    EXPECT_EQ(-1, scale.Px(-1));  // -1.5 rounds up too
    const RECT box = scale.Box(RECT{543, 1, 574, 24});
    EXPECT_EQ(815, box.left);
    EXPECT_EQ(2, box.top);
    EXPECT_EQ(861, box.right);
    EXPECT_EQ(36, box.bottom);
}

TEST(Scale, ADpiBeyondReasonIsClamped) {
    EXPECT_EQ(96, CScale(0).Dpi());
    EXPECT_EQ(96, CScale(-192).Dpi());
    EXPECT_EQ(96, CScale(72).Dpi());
    EXPECT_EQ(480, CScale(100000).Dpi());
    EXPECT_EQ(620 * 5, CScale(1 << 30).Px(620));
}

// The exact set when there is one, else the next larger set, reduced; above
// the largest set, the largest.
TEST(ArtScale, ChoosesTheExactOrTheNextLargerSet) {
    struct Case {
        int dpi, percent;
    } const cases[] = {{96, 100}, {0, 100},   {97, 125},  {110, 125}, {120, 125}, {121, 150}, {144, 150},
                       {145, 200}, {168, 200}, {192, 200}, {240, 200}, {480, 200}};
    for (const Case& c : cases) EXPECT_EQ(c.percent, ChooseArtScale(c.dpi)) << c.dpi;
}

TEST(ArtScale, NoChosenSetIsSmallerThanTheScreenUpToTheLargest) {
    for (int dpi = 96; dpi <= 192; ++dpi) EXPECT_GE(ChooseArtScale(dpi) * 96, dpi * 100) << dpi;
}

TEST(ArtScale, EverySetHasItsResourceType) {
    for (int percent : kArtScales) EXPECT_NE(nullptr, ArtResourceType(percent)) << percent;
    EXPECT_STREQ(L"PNGRES", ArtResourceType(100));
    EXPECT_STREQ(L"PNGRES200", ArtResourceType(200));
    EXPECT_EQ(nullptr, ArtResourceType(175));
}

TEST(ArtScale, LengthsOfArtAtTheLayoutsScale) {
    EXPECT_EQ(17, Rescale(34, ArtScale(200), CScale(96)));
    EXPECT_EQ(26, Rescale(34, ArtScale(200), CScale(144)));  // 25.5 rounds up
    EXPECT_EQ(34, Rescale(34, ArtScale(200), CScale(192)));
    EXPECT_EQ(144, ArtScale(150).Dpi());
}

}  // namespace
