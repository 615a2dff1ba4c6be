/*
 * Picks the art size for a DPI using integer ratios, and names the resource type that holds each
 * art size.
 */
#include "ui/lessdui/LessDUIScale.h"

namespace lessdui {

int ChooseArtScale(int dpi) {
    const CScale scale(dpi);
    for (int percent : kArtScales) {
        // percent / 100 >= dpi / 96, in integers
        if (percent * CScale::kBaseDpi >= scale.Dpi() * 100) return percent;
    }
    // Above 192 DPI no drawn size is large enough, so the largest, 200, is used.
    return kArtScales[sizeof(kArtScales) / sizeof(kArtScales[0]) - 1];
}

const wchar_t* ArtResourceType(int percent) {
    switch (percent) {
    case 100:
        return L"PNGRES";
    case 125:
        return L"PNGRES125";
    case 150:
        return L"PNGRES150";
    case 200:
        return L"PNGRES200";
    default:
        return nullptr;
    }
}

}  // namespace lessdui
