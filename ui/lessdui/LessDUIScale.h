#pragma once
// The toolkit's layout is drawn for 96 DPI. CScale turns its coordinates into
// device pixels at another DPI, and ChooseArtScale picks which of the art's
// drawn sizes serves a DPI. Both are plain arithmetic.
#include <windows.h>

namespace lessdui {

class CScale {
public:
    static constexpr int kBaseDpi = 96;
    // Beyond these a DPI reported by the system is taken as a fault.
    static constexpr int kMinDpi = 96;
    static constexpr int kMaxDpi = 480;

    constexpr CScale() = default;
    explicit constexpr CScale(int dpi) : dpi_(dpi < kMinDpi ? kMinDpi : dpi > kMaxDpi ? kMaxDpi : dpi) {}

    constexpr int Dpi() const { return dpi_; }
    constexpr bool IsBase() const { return dpi_ == kBaseDpi; }

    // A coordinate of the 96-DPI layout, rounded half up. Every edge goes
    // through this one monotonic rule, so edges that meet at 96 DPI still meet,
    // nothing changes order, and 96 DPI is the identity. A box's size may thus
    // differ by a pixel from its scaled size; its edges never drift apart.
    constexpr int Px(int value) const { return FloorDiv(value * dpi_ + kBaseDpi / 2, kBaseDpi); }
    constexpr POINT Point(POINT p) const { return POINT{Px(p.x), Px(p.y)}; }
    constexpr SIZE Size(SIZE s) const { return SIZE{Px(s.cx), Px(s.cy)}; }
    constexpr RECT Box(const RECT& r) const { return RECT{Px(r.left), Px(r.top), Px(r.right), Px(r.bottom)}; }

private:
    static constexpr int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
    int dpi_ = kBaseDpi;
};

// A length of art drawn at one scale, shown at another (rounded half up).
constexpr int Rescale(int length, const CScale& from, const CScale& to) {
    return (length * to.Dpi() + from.Dpi() / 2) / from.Dpi();
}

// The sizes the art is drawn at, in percent of the 96-DPI art.
constexpr int kArtScales[] = {100, 125, 150, 200};

// The art for a DPI: the drawn size that matches it exactly, else the next
// larger one, drawn reduced. Art is never enlarged (a blurred image is worse
// than a slightly soft one), except above the largest size, where nothing
// larger exists.
int ChooseArtScale(int dpi);

// The scale the art of a percentage was drawn at (100 -> 96 DPI, 150 -> 144).
constexpr CScale ArtScale(int percent) { return CScale(percent * CScale::kBaseDpi / 100); }

// The resource type that holds the PNG images drawn at a percentage:
// "PNGRES" for 100, "PNGRES125", "PNGRES150", "PNGRES200"; null for others.
const wchar_t* ArtResourceType(int percent);

}  // namespace lessdui
