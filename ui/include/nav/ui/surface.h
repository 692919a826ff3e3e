// The pixel surface every drawing operation goes through.
//
// A Surface is a view of a rectangle of RGB565 pixels inside a buffer it
// does not own: the display's back buffer, a parent window's surface or a
// render frame. Views share the parent's pixels and pitch and have their
// own origin and size; all clipping is against 0 <= x < width and
// 0 <= y < height of the view.
//
// Drawing never reports errors: what falls outside the view is skipped,
// empty or negative sizes draw nothing. Integer arithmetic only, no
// allocation. One thread draws into a surface at a time.
#pragma once

#include <cstdint>

namespace nav {

// The text-output context that views inherit from their parent; defined
// by the text drawing code. Null = none.
struct TextContext;

struct PixelPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// Per-channel arithmetic on RGB565: a channel is widened to 8 bits with
// zero low bits (not replicated) and packed back by truncation, so
// Pack(Expand(c)) == c.
inline int32_t ExpandRed8(uint16_t c) { return (c >> 8) & 0xF8; }
inline int32_t ExpandGreen8(uint16_t c) { return (c >> 3) & 0xFC; }
inline int32_t ExpandBlue8(uint16_t c) { return (c << 3) & 0xFF; }
inline uint16_t PackRgb565(int32_t r8, int32_t g8, int32_t b8) {
    return static_cast<uint16_t>(((r8 & 0xF8) << 8) | ((g8 & 0xFC) << 3) | ((b8 & 0xFF) >> 3));
}

// Width of a variable-width line at pixel (x, y), in 1/256 pixel.
using LineWidthCallback = int32_t (*)(int32_t x, int32_t y, int32_t callerValue, void* context);

struct Surface {
    TextContext* textContext = nullptr;
    uint16_t* pixels = nullptr;  // first pixel of the whole buffer, not of the view
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;  // pixels per buffer row
    int32_t originX = 0;
    int32_t originY = 0;

    // Binds the view to a buffer. A null textContext keeps the current one.
    void Attach(TextContext* context, uint16_t* buffer, int32_t viewWidth, int32_t viewHeight,
                int32_t pitchBytes, int32_t x, int32_t y);

    // Makes `view` a view of this surface at (x, y) of size w x h. A negative
    // x or y cuts the view at this surface's left or top edge; the right and
    // bottom edges are not enforced, the caller keeps the rectangle inside
    // the buffer. False (and a 0 x 0 view) when nothing remains.
    bool MakeView(Surface& view, int32_t x, int32_t y, int32_t w, int32_t h) const;

    // Address of pixel (x, y) of the view; no bounds check.
    uint16_t* PixelAt(int32_t x, int32_t y) const {
        return pixels + static_cast<intptr_t>(originY + y) * pitch + originX + x;
    }
    bool Contains(int32_t x, int32_t y) const {
        return x >= 0 && y >= 0 && x < width && y < height;
    }
    // The pixel, or 0 outside the view.
    uint16_t GetPixel(int32_t x, int32_t y) const;

    void DrawHLine(int32_t x1, int32_t x2, int32_t y, uint16_t colour);
    void DrawVLine(int32_t x, int32_t y1, int32_t y2, uint16_t colour);
    void DrawRect(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t colour);
    void FillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t colour);
    // kind 0 plain colour1; 1 left to right, 2 right to left, 3 top to
    // bottom, 4 bottom to top (colour1 towards colour2); others nothing.
    void FillGradient(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t colour1,
                      uint16_t colour2, int32_t kind);
    void FillCircle(int32_t cx, int32_t cy, int32_t radius, uint16_t colour);
    void DrawRoundRect(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t colour);

    void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colour);
    void DrawSolidSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colour,
                          int32_t lineWidth);
    void DrawPatternLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colour,
                         uint16_t pattern);
    void DrawPatternSegment1(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colour,
                             int32_t lineWidth);
    void DrawPatternSegment2(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colour,
                             int32_t lineWidth);
    void DrawPatternSegment3(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colour,
                             int32_t lineWidth);
    // style 0 solid with round joins, 1-3 the patterned segment styles.
    void DrawPolyline(int32_t count, const PixelPoint* points, uint16_t colour, int32_t lineWidth,
                      int32_t style);
    void DrawWideLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colour,
                      int32_t callerValue, LineWidthCallback widthAt, void* context);
    void DrawWidePolyline(int32_t count, const PixelPoint* points, uint16_t colour,
                          int32_t callerValue, LineWidthCallback widthAt, void* context);

    // Copies a w x h block from (srcX, srcY) of `src` to (x, y), clipped.
    void CopyPixels(int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w, int32_t h,
                    const uint16_t* src, int32_t srcPitchBytes);
    // Scales the srcW x srcH block at (srcX, srcY) onto the w x h rectangle at (x, y).
    void StretchPixels(int32_t x, int32_t y, int32_t w, int32_t h, int32_t srcX, int32_t srcY,
                       int32_t srcW, int32_t srcH, const uint16_t* src, int32_t srcPitchBytes);
    // As StretchPixels, storing only the pixels whose mask bit is set (one
    // bit per source pixel, bit 0 leftmost, ceil(source pitch / 8) bytes a row).
    void StretchPixelsMasked(int32_t x, int32_t y, int32_t w, int32_t h, int32_t srcX,
                             int32_t srcY, int32_t srcW, int32_t srcH, const uint16_t* src,
                             int32_t srcPitchBytes, const uint8_t* mask);
};

// Stores one pixel when (x, y) lies inside the view.
inline void SetBitmapPixel(Surface& surface, int32_t x, int32_t y, uint16_t colour) {
    if (surface.Contains(x, y)) *surface.PixelAt(x, y) = colour;
}

// Clips a segment to [0, maxX] x [0, maxY] in place; 0 when nothing remains.
int ClipLine(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, int32_t maxX, int32_t maxY);

}  // namespace nav
