// The pixel surface every drawing operation goes through.
//
// A Surface is a view of a rectangle of RGB565 pixels inside a buffer it
// does not own: the display's back buffer, a parent window's surface or a
// render frame. Views share the parent's pixels and pitch and have their
// own origin and size; all clipping is against 0 <= x < width and
// 0 <= y < height of the view.
//
// Drawing never reports errors: what falls outside the view is skipped,
// empty or negative sizes draw nothing. Integer arithmetic only; the
// raster primitives allocate nothing (the polygon filler grows its edge
// table on the first fills, text fills its glyph caches). One thread draws
// into a surface at a time: the edge table lives in the surface.
//
// Polygon fill, blending, images (from the bitmap archive, see
// bitmap_archive.h) and text (fonts, see font_mgr.h) are declared here and
// defined beside their subsystems.
#pragma once

#include <cstdint>

namespace nav {

// The text-output context that views inherit from their parent (defined
// in font_mgr.h): a surface draws text only when it has one. Null = none.
struct TextContext;
// Scan-line crossings of the polygon filler.
struct EdgeTable;
// One frame of an image set (bitmap_archive.h).
struct ImageFrame;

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

// The edge table a surface owns. Views are value copies of surfaces: a
// copy starts without a table and assigning a surface keeps the target's
// own, so no two surfaces ever share one and a view never frees its
// parent's. Moving hands the table over.
class EdgeTableSlot final {
public:
    EdgeTableSlot() = default;
    EdgeTableSlot(const EdgeTableSlot&) noexcept {}
    EdgeTableSlot& operator=(const EdgeTableSlot&) noexcept { return *this; }
    EdgeTableSlot(EdgeTableSlot&& other) noexcept : table_(other.table_) { other.table_ = nullptr; }
    EdgeTableSlot& operator=(EdgeTableSlot&& other) noexcept;
    ~EdgeTableSlot() { Reset(); }

    EdgeTable* Get() const { return table_; }
    // The table, made on first use.
    EdgeTable& Make();
    void Reset();

private:
    EdgeTable* table_ = nullptr;
};

// Polygon fill mode that tiles an image frame instead of the colour.
inline constexpr int32_t kFillModeImage = 5;

struct Surface {
    TextContext* textContext = nullptr;
    uint16_t* pixels = nullptr;  // first pixel of the whole buffer, not of the view
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;  // pixels per buffer row
    int32_t originX = 0;
    int32_t originY = 0;
    EdgeTableSlot edgeTable;  // created by the first polygon fill

    // Frees the edge table; not the pixels.
    void Free() { edgeTable.Reset(); }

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
    // Mode 5: the frame tiled over the whole view; any other mode: the colour.
    void FillBackground(uint16_t colour, int32_t mode, int32_t imageSet, int32_t frame);

    // ---- Polygon fill (surface_fill.cpp) ----------------------------------
    // Even-odd scan-line fill. A ring's top and bottom vertices count twice,
    // so the first and last rows of a shape are left to the outline.
    // Mode 5 fills with the tiled frame (imageSet, frame), whose pattern is
    // anchored to the pixel buffer so it lines up across views.

    // The outline (colour, or the frame's texture in mode 5), then the
    // fill of one ring; nothing when count < 3.
    void FillPolygon(int32_t count, const PixelPoint* points, uint16_t colour, int32_t mode,
                     int32_t imageSet, int32_t frame);
    // Several rings filled together without outline: holes are rings inside
    // rings. Nothing when ringCount is 0 or the first ring has 2 points or
    // fewer; later rings of 2 points or fewer are left out.
    void FillMultiPolygon(int32_t ringCount, const uint16_t* ringSizes, const PixelPoint* points,
                          uint16_t colour, int32_t mode, int32_t imageSet, int32_t frame);

    // ---- Blending (surface_blend.cpp) -------------------------------------
    // num / den is the share of the new colour (num = den replaces, 0
    // keeps); a den of 0 draws nothing.
    void BlitAlpha(int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w, int32_t h,
                   const uint16_t* src, int32_t srcPitchBytes, int32_t num, int32_t den);
    void HLineAlpha(int32_t x1, int32_t x2, int32_t y, uint8_t r, uint8_t g, uint8_t b,
                    int32_t num, int32_t den);
    void FillRectAlpha(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t colour, int32_t num,
                       int32_t den);
    // Kinds 0 (colour1), 3 (colour1 at the top) and 4 (colour2 at the top).
    void FillGradientAlpha(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t colour1,
                           uint16_t colour2, int32_t kind, int32_t num, int32_t den);
    // The masked pixels of a 16-bit frame blended over the view.
    void BlitMaskedAlpha(int32_t x, int32_t y, const ImageFrame& frame, int32_t num, int32_t den);
    // The colour laid over the view under the frame's mask, shaded by the
    // frame's red channel, then blended by num / den.
    void TintMasked(int32_t x, int32_t y, const ImageFrame& frame, uint16_t colour, int32_t num,
                    int32_t den);

    // ---- Images of the bitmap archive (surface_image.cpp) -----------------
    // By image-set slot and frame number; slot -1, a free slot or a frame
    // outside the set draws nothing. (x, y) is the frame's top-left.
    void DrawImage(int32_t x, int32_t y, int32_t imageSet, int32_t frame);
    // Kinds 0 and 1 scaled into the rectangle.
    void DrawImageInRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t imageSet,
                         int32_t frame);
    // Kinds 0 and 1 in grey.
    void DrawImageGray(int32_t x, int32_t y, int32_t imageSet, int32_t frame);
    void DrawImageAlpha(int32_t x, int32_t y, int32_t imageSet, int32_t frame, int32_t num,
                        int32_t den);
    // Kind 1 tinted with the colour; kind 0 blended, the colour ignored.
    void DrawImageTinted(int32_t x, int32_t y, int32_t imageSet, int32_t frame, uint16_t colour,
                         int32_t num, int32_t den);
    // A kind 0 or 1 frame tiled over the whole view from (0, 0).
    void TileImage(int32_t imageSet, int32_t frame);
    // Row y from x1 to x2 filled from the frame tiled from the buffer's origin.
    void FillImageSpan(int32_t x1, int32_t x2, int32_t y, int32_t imageSet, int32_t frame);
    // The ring's edges, the closing edge last, as textured lines.
    void DrawTexturedOutline(int32_t count, const PixelPoint* points, int32_t imageSet,
                             int32_t frame);
    // The operations on a frame record the callers hold locked.
    void TileFrame(const ImageFrame& frame);
    void FillFrameSpan(int32_t x1, int32_t x2, int32_t y, const ImageFrame& frame);
    void DrawTexturedLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ImageFrame& frame);
    // No bounds check: the caller clips.
    void TileSpanPixel(int32_t x, int32_t y, const ImageFrame& frame);
    // A 32-bit frame blended by its own alpha, or by num * 255 / den when
    // num and den are at least 1.
    void DrawFrame32(int32_t x, int32_t y, const ImageFrame& frame, int32_t num, int32_t den);
    // The pixels under the mask of a kind-1 frame copied.
    void DrawFrameMasked(int32_t x, int32_t y, const ImageFrame& frame);
    void DrawFrameGray(int32_t x, int32_t y, const ImageFrame& frame);

    // ---- Text (surface_text.cpp) -------------------------------------------
    // Through the program's font manager (pgFontMgr); without one, or
    // without a text context on this surface, nothing is drawn and every
    // size is 0, 0. Fonts are slots (small integers) from GetFont. Lengths
    // count UTF-16 units or UTF-8 bytes; UTF-8 texts are cut at 255 units.
    int32_t GetFont(const char* key);
    void ReleaseFont(int32_t index);
    int32_t SetFontSize(int32_t index, int32_t w, int32_t h);
    void GetFontSize(int32_t index, int32_t& w, int32_t& h);
    int32_t SetFontAngle(int32_t index, int32_t angle);
    int32_t SetRotatedFontSize(int32_t w, int32_t h);
    // Width: the sum of the advances; height: ascender + descender.
    void MeasureTextW(const char16_t* text, int32_t length, int32_t index, int32_t& w,
                      int32_t& h);
    void MeasureText(const char* text, int32_t length, int32_t index, int32_t& w, int32_t& h);
    // The text cell's top-left at (x, y - 1), transparent background.
    void DrawTextW(int32_t x, int32_t y, const char16_t* text, int32_t length, int32_t index,
                   uint16_t colour);
    void DrawText(int32_t x, int32_t y, const char* text, int32_t length, int32_t index,
                  uint16_t colour);
    // At (x, y), clipped to the rectangle x, y, w, h.
    void DrawTextInRectW(int32_t x, int32_t y, int32_t w, int32_t h, const char16_t* text,
                         int32_t length, int32_t index, uint16_t colour);
    // At (x, y + 1), clipped to the rectangle moved down with it.
    void DrawTextInRect(int32_t x, int32_t y, int32_t w, int32_t h, const char* text,
                        int32_t length, int32_t index, uint16_t colour);
    // The text over a ring in the halo colour: what eight copies one pixel
    // around (x, y) would cover, then the text.
    void DrawHaloTextW(int32_t x, int32_t y, const char16_t* text, int32_t length, int32_t index,
                       uint16_t colour, uint16_t haloColour);
    void DrawHaloText(int32_t x, int32_t y, const char* text, int32_t length, int32_t index,
                      uint16_t colour, uint16_t haloColour);
    // The corners of the rotated text's box around (cx, cy): corners gets
    // x0, y0 .. x3, y3, first the first corner. All 0 for an empty text or
    // without fonts.
    void GetRotatedTextBox(int32_t cx, int32_t cy, const char16_t* text, int32_t length,
                           int32_t index, PixelPoint& first, int32_t corners[8]);
};

// The blended pixel: each 8-bit channel d of dst becomes
// d + ((s - d) * num) / den, kept in 8 bits. dst when den is 0.
uint16_t BlendPixel565(uint8_t r, uint8_t g, uint8_t b, uint16_t dst, int32_t num, int32_t den);

// The bounding-box test of a ring against the view: false when it lies
// wholly outside or is flat (one row or one column).
bool PolygonOnSurface(const Surface& surface, int32_t count, const PixelPoint* points);

// Stores one pixel when (x, y) lies inside the view.
inline void SetBitmapPixel(Surface& surface, int32_t x, int32_t y, uint16_t colour) {
    if (surface.Contains(x, y)) *surface.PixelAt(x, y) = colour;
}

// Clips a segment to [0, maxX] x [0, maxY] in place; 0 when nothing remains.
int ClipLine(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, int32_t maxX, int32_t maxY);

}  // namespace nav
