// Block copies: plain, scaled and scaled through a mask.
#include "nav/ui/surface.h"

#include <algorithm>
#include <cstring>

#include "surface_clip.h"

namespace nav {

void Surface::CopyPixels(int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w, int32_t h,
                         const uint16_t* src, int32_t srcPitchBytes) {
    if (!src || !pixels) return;
    const int32_t cols = VisibleLength(x, w, width);
    const int32_t rows = VisibleLength(y, h, height);
    if (cols <= 0 || rows <= 0) return;
    if (x < 0) {
        srcX -= x;
        x = 0;
    }
    if (y < 0) {
        srcY -= y;
        y = 0;
    }
    const intptr_t srcPitch = srcPitchBytes / 2;
    const uint16_t* from = src + static_cast<intptr_t>(srcY) * srcPitch + srcX;
    for (int32_t row = 0; row < rows; ++row, from += srcPitch) {
        // memmove: scrolling copies within one buffer may overlap.
        std::memmove(PixelAt(x, y + row), from, static_cast<size_t>(cols) * sizeof(uint16_t));
    }
}

namespace {

struct StretchPlan {
    int32_t x, y;          // destination start in the view
    int32_t cols, rows;    // visible destination size
    int32_t srcX, srcY;    // source start
    int32_t srcW, srcH;    // source size mapped onto the visible part
};

// A negative destination position cuts the picture: the columns or rows
// left of (above) the view are dropped from both rectangles, one source
// pixel per destination pixel, as the block copy does. A negative source
// position drops the missing source part. The remaining source rectangle
// is then mapped onto the visible destination part.
bool PlanStretch(const Surface& s, int32_t x, int32_t y, int32_t w, int32_t h, int32_t srcX,
                 int32_t srcY, int32_t srcW, int32_t srcH, StretchPlan& plan) {
    if (w < 1 || h < 1) return false;
    if (x < 0) {
        w += x;
        srcW += x;
        srcX -= x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        srcH += y;
        srcY -= y;
        y = 0;
    }
    if (srcX < 0) {
        srcW += srcX;
        srcX = 0;
    }
    if (srcY < 0) {
        srcH += srcY;
        srcY = 0;
    }
    if (srcW < 1 || srcH < 1 || w < 1 || h < 1) return false;
    if (int64_t{x} + w > s.width) w = s.width - x;
    if (int64_t{y} + h > s.height) h = s.height - y;
    if (w < 1 || h < 1) return false;
    plan = {x, y, w, h, srcX, srcY, srcW, srcH};
    return true;
}

}  // namespace

void Surface::StretchPixels(int32_t x, int32_t y, int32_t w, int32_t h, int32_t srcX,
                            int32_t srcY, int32_t srcW, int32_t srcH, const uint16_t* src,
                            int32_t srcPitchBytes) {
    StretchPixelsMasked(x, y, w, h, srcX, srcY, srcW, srcH, src, srcPitchBytes, nullptr);
}

void Surface::StretchPixelsMasked(int32_t x, int32_t y, int32_t w, int32_t h, int32_t srcX,
                                  int32_t srcY, int32_t srcW, int32_t srcH, const uint16_t* src,
                                  int32_t srcPitchBytes, const uint8_t* mask) {
    StretchPlan p;
    if (!src || !pixels || !PlanStretch(*this, x, y, w, h, srcX, srcY, srcW, srcH, p)) return;
    const intptr_t srcPitch = srcPitchBytes / 2;
    const intptr_t maskPitch = (srcPitch + 7) / 8;
    for (int32_t i = 0; i < p.rows; ++i) {
        const intptr_t sy = p.srcY + static_cast<int64_t>(i) * p.srcH / p.rows;
        const uint16_t* srcRow = src + sy * srcPitch;
        const uint8_t* maskRow = mask ? mask + sy * maskPitch : nullptr;
        uint16_t* out = PixelAt(p.x, p.y + i);
        for (int32_t j = 0; j < p.cols; ++j) {
            const intptr_t sx = p.srcX + static_cast<int64_t>(j) * p.srcW / p.cols;
            if (maskRow && !(maskRow[sx >> 3] & (1u << (sx & 7)))) continue;
            out[j] = srcRow[sx];
        }
    }
}

}  // namespace nav
