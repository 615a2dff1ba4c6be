#include "ui/lessdui/LessDUIProgress.h"

#include "ui/lessdui/LessDUIDraw.h"

namespace lessdui {
namespace {

// At 96 DPI: the caps of the bar, the columns of the fill image and the
// glow's reach.
constexpr unsigned kMaxPosition = 100;
constexpr int kCap = 2;
constexpr int kFillLeftCap = 2, kFillMiddle = 4, kFillMiddleEnd = 5, kFillRightCap = 13, kFillRightCapEnd = 15;
constexpr int kShineReach = 67;

}  // namespace

CLessDUIProgress::CLessDUIProgress() = default;

CLessDUIProgress::~CLessDUIProgress() { timer_.Stop(kRepaintTimerId); }

void CLessDUIProgress::CTimerCallback::OnTimer() { bar_->Repaint(); }

void CLessDUIProgress::SetImages(UINT trackId, UINT fillId, UINT shineId, const wchar_t* type) {
    track_.Reset(LoadPngResource(trackId, type));
    fill_.Reset(LoadPngResource(fillId, type));
    shine_.Reset(LoadPngResource(shineId, type));
}

void CLessDUIProgress::SetImageHandles(HBITMAP track, HBITMAP fill, HBITMAP shine) {
    track_.Reset(track);
    fill_.Reset(fill);
    shine_.Reset(shine);
}

void CLessDUIProgress::SetRect(const RECT& box) {
    box_ = box;
    UpdateFill();
}

void CLessDUIProgress::SetScale(const CScale& layout, const CScale& art) {
    layout_ = layout;
    art_ = art;
    UpdateFill();
}

void CLessDUIProgress::SetPosition(unsigned position) {
    position_ = position > kMaxPosition ? kMaxPosition : position;
    UpdateFill();
    Repaint();
}

// Whole pixels: (width - 4) * position / 100, the caps taking the 4 others
// (at 96 DPI; the caps grow with the scale).
void CLessDUIProgress::UpdateFill() {
    const int inner = box_.right - box_.left - 2 * layout_.Px(kCap);
    fillWidth_ = inner > 0 ? inner * static_cast<int>(position_) / static_cast<int>(kMaxPosition) : 0;
}

void CLessDUIProgress::Repaint() const {
    if (owner_) InvalidateRect(owner_, nullptr, FALSE);
}

void CLessDUIProgress::Draw(HDC dc) {
    if (!timer_.IsRunning(kRepaintTimerId)) timer_.Start(&callback_, kRepaintTimerId, kRepaintDelayMs, false);
    const int l = box_.left, t = box_.top, h = box_.bottom - box_.top;
    const int fill = fillWidth_;
    const int cap = layout_.Px(kCap);
    DrawThreeSlice(dc, box_, track_.Get(), cap, art_.Px(kCap));
    if (fill <= 0) return;  // an empty bar is only its track

    SIZE fillSize = {0, 0}, shineSize = {0, 0};
    GetImageSize(fill_.Get(), &fillSize);
    GetImageSize(shine_.Get(), &shineSize);
    auto column = [this](int x) { return art_.Px(x); };
    const int middle = layout_.Px(kFillMiddle);
    DrawImage(dc, l + cap, t, middle - cap, h, fill_.Get(), column(kFillLeftCap), 0,
              column(kFillMiddle) - column(kFillLeftCap), fillSize.cy);
    if (fill > middle) {
        DrawImage(dc, l + middle, t, fill - middle, h, fill_.Get(), column(kFillMiddle), 0,
                  column(kFillMiddleEnd) - column(kFillMiddle), fillSize.cy);
    }
    DrawImage(dc, l + fill, t, cap, h, fill_.Get(), column(kFillRightCap), 0,
              column(kFillRightCapEnd) - column(kFillRightCap), fillSize.cy);

    // The glow always ends at the head of the fill. Up to its reach (67 at
    // 96 DPI) it shows the glow's right end; from there on the whole glow,
    // squeezed to the reach (both give the same picture at the reach, and the
    // source never leaves the image).
    const int reach = layout_.Px(kShineReach);
    if (fill <= reach) {
        const int sourceX = column(kShineReach) - Rescale(fill, layout_, art_);
        const int from = sourceX > 0 ? sourceX : 0;
        DrawImage(dc, l + cap, t, fill, h, shine_.Get(), from, 0, shineSize.cx - from, shineSize.cy);
    } else {
        DrawImage(dc, l + cap + fill - reach, t, reach, h, shine_.Get(), 0, 0, shineSize.cx, shineSize.cy);
    }
}

}  // namespace lessdui
