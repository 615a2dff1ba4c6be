// The images the program carries: every PNG resource decodes at its size and
// depth, in every set drawn for a larger DPI too, and every tray icon loads at
// 16 x 16.
#include <gtest/gtest.h>

#include <vector>

#include "ui/lessdui/LessDUIImage.h"
#include "ui/lessdui/LessDUIScale.h"

using namespace lessdui;

namespace {

struct ResourceCase {
    UINT id;
    int width, height, depth;
};

void PrintTo(const ResourceCase& c, std::ostream* os) { *os << c.id; }

const std::vector<ResourceCase> kImages = {
    ResourceCase{2011, 620, 340, 32}, ResourceCase{2012, 128, 29, 32},
    ResourceCase{2013, 620, 47, 32}, ResourceCase{2021, 172, 51, 32},
    ResourceCase{2022, 172, 51, 32}, ResourceCase{2023, 172, 51, 32},
    ResourceCase{2024, 172, 51, 32}, ResourceCase{2031, 31, 23, 32},
    ResourceCase{2032, 31, 23, 32}, ResourceCase{2033, 31, 23, 32},
    ResourceCase{2041, 45, 23, 32}, ResourceCase{2042, 45, 23, 24},
    ResourceCase{2043, 45, 23, 24}, ResourceCase{2051, 17, 17, 32},
    ResourceCase{2052, 17, 17, 32}, ResourceCase{2053, 71, 17, 32},
    ResourceCase{2061, 17, 15, 32}, ResourceCase{2062, 17, 15, 32},
    ResourceCase{2071, 17, 15, 32}, ResourceCase{2072, 17, 15, 32},
    ResourceCase{2081, 8, 6, 32}, ResourceCase{2082, 8, 6, 32},
    ResourceCase{2091, 26, 21, 32}, ResourceCase{2092, 26, 21, 32},
    ResourceCase{2093, 26, 21, 32}, ResourceCase{2094, 10, 6, 32},
    ResourceCase{2095, 10, 6, 32}, ResourceCase{2096, 10, 6, 32},
    ResourceCase{2097, 12, 12, 32}, ResourceCase{2098, 12, 12, 32},
    ResourceCase{2099, 205, 34, 32}, ResourceCase{2110, 12, 12, 32},
    ResourceCase{2151, 299, 82, 32},
};

// The larger sets leave out the background (resized by the window) and the
// two images no page draws.
std::vector<ResourceCase> ScaledImages() {
    std::vector<ResourceCase> scaled;
    for (const ResourceCase& c : kImages) {
        if (c.id != 2011 && c.id != 2043 && c.id != 2098) scaled.push_back(c);
    }
    return scaled;
}

class PngResources : public ::testing::TestWithParam<ResourceCase> {};

TEST_P(PngResources, DecodesAtItsSizeAndDepth) {
    const ResourceCase& c = GetParam();
    CImage image(LoadPngResource(c.id));
    ASSERT_TRUE(image) << c.id;
    SIZE size;
    ASSERT_TRUE(GetImageSize(image.Get(), &size));
    EXPECT_EQ(c.width, size.cx) << c.id;
    EXPECT_EQ(c.height, size.cy) << c.id;
    EXPECT_EQ(c.depth, GetImageDepth(image.Get())) << c.id;
}

INSTANTIATE_TEST_SUITE_P(Program, PngResources, ::testing::ValuesIn(kImages),
                         [](const auto& info) { return std::to_string(info.param.id); });

// The larger sets: each image the window draws is there, drawn at the 96-DPI
// size scaled and rounded as the layout rounds its boxes (the arrow strip:
// four frames, each scaled). The opaque panel carries no alpha.
class ScaledPngResources : public ::testing::TestWithParam<ResourceCase> {};

TEST_P(ScaledPngResources, EverySetHoldsTheImageAtItsScaledSize) {
    const ResourceCase& c = GetParam();
    for (int percent : {125, 150, 200}) {
        const CScale scale = ArtScale(percent);
        CImage image(LoadPngResource(c.id, ArtResourceType(percent)));
        ASSERT_TRUE(image) << c.id << " at " << percent << " %";
        SIZE size;
        ASSERT_TRUE(GetImageSize(image.Get(), &size));
        const int width = c.id == 2012 ? 4 * scale.Px(c.width / 4) : scale.Px(c.width);
        EXPECT_EQ(width, size.cx) << c.id << " at " << percent << " %";
        EXPECT_EQ(scale.Px(c.height), size.cy) << c.id << " at " << percent << " %";
        const bool opaque = c.id == 2013;
        EXPECT_EQ(opaque ? 24 : c.depth, GetImageDepth(image.Get())) << c.id << " at " << percent << " %";
    }
}

INSTANTIATE_TEST_SUITE_P(Program, ScaledPngResources, ::testing::ValuesIn(ScaledImages()),
                         [](const auto& info) { return std::to_string(info.param.id); });

TEST(PngResources, MissingResourceGivesNull) {
    EXPECT_EQ(nullptr, LoadPngResource(2999));
    EXPECT_EQ(nullptr, LoadPngResource(2011, L"NOSUCHTYPE"));
}

TEST(PngResources, GreyAlphaButtonIsWhiteWhereOpaque) {
    // Grey + alpha art: B, G and R stay equal after premultiplication.
    CImage image(LoadPngResource(2031));
    ASSERT_TRUE(image);
    DIBSECTION dib = {};
    ASSERT_EQ(sizeof(dib), static_cast<size_t>(GetObjectW(image.Get(), sizeof(dib), &dib)));
    const auto* p = static_cast<const unsigned char*>(dib.dsBm.bmBits);
    int opaque = 0;
    for (int i = 0; i < 31 * 23; ++i, p += 4) {
        EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << i;
        EXPECT_LE(p[0], p[3]) << "premultiplied: colour never above alpha";
        opaque += p[3] >= 224 ? 1 : 0;
    }
    EXPECT_GT(opaque, 0) << "the minus sign";
}

TEST(TrayIcons, TwelveFramesLoadAtSixteenPixels) {
    for (UINT id = 1131; id <= 1142; ++id) {
        HICON icon = static_cast<HICON>(
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, 0));
        ASSERT_NE(nullptr, icon) << id;
        ICONINFO info = {};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP bm = {};
        GetObjectW(info.hbmColor, sizeof(bm), &bm);
        EXPECT_EQ(16, bm.bmWidth) << id;
        EXPECT_EQ(16, bm.bmHeight) << id;
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
}

// The width of the icon entry Windows picks from a frame's icon group for a
// size: a 16-pixel classic entry, a 32-pixel PNG one.
int PickedEntryWidth(UINT group, int size, bool* png) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC groupResource = FindResourceW(module, MAKEINTRESOURCEW(group), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */);
    if (!groupResource) return 0;
    auto* groupData = static_cast<BYTE*>(LockResource(LoadResource(module, groupResource)));
    const int entry = LookupIconIdFromDirectoryEx(groupData, TRUE, size, size, LR_DEFAULTCOLOR);
    HRSRC iconResource = FindResourceW(module, MAKEINTRESOURCEW(entry), MAKEINTRESOURCEW(3) /* RT_ICON */);
    if (!iconResource || SizeofResource(module, iconResource) < 24) return 0;
    const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(module, iconResource)));
    *png = data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G';
    if (*png) return (data[16] << 24) | (data[17] << 16) | (data[18] << 8) | data[19];  // IHDR width
    return data[4] | (data[5] << 8);  // BITMAPINFOHEADER.biWidth
}

TEST(TrayIcons, EveryFrameHasA32PixelEntryForLargerScreens) {
    for (UINT id = 1131; id <= 1142; ++id) {
        bool png = false;
        EXPECT_EQ(16, PickedEntryWidth(id, 16, &png)) << id;
        EXPECT_FALSE(png) << id << ": the 16-pixel entry is read by every Windows";
        EXPECT_EQ(32, PickedEntryWidth(id, 32, &png)) << id;
        EXPECT_TRUE(png) << id;
    }
}

TEST(ProgramIcon, LoadsAtClassicAndLargeSizes) {
    for (int size : {16, 32, 48, 256}) {
        HICON icon = static_cast<HICON>(
            LoadImageW(GetModuleHandleW(nullptr), L"IDR_MAINFRAME", IMAGE_ICON, size, size, 0));
        ASSERT_NE(nullptr, icon) << size;
        DestroyIcon(icon);
    }
}

}  // namespace
