// The drawing interface of the map: styles of each kind of map element,
// held by pointer, and the polylines, polygons, icons, pixel blocks, sky
// and labels drawn in them onto one surface.
//
// Styles are records owned by the caller (the draw styles' tables or the
// caller's own), never copied: a caller that passes a record on its stack
// sets another style before the record goes away. Everything above the
// top clip row (the sky of the tilted view) stays free of icons, pixel
// blocks and labels.
//
// Threads: a painter is used by one thread at a time (the render thread
// while it draws a frame).
#pragma once

#include <atomic>
#include <cstdint>

#include "nav/ui/surface.h"

namespace nav {

// Fill mode that tiles a pattern image instead of the colour.
inline constexpr int32_t kMapFillPattern = 5;

struct MapFillStyle {
    int32_t mode = 0;  // 5 pattern image, else solid
    uint32_t colour = 0;  // RGB565 in the low half
    int32_t imageSet = -1;
    int32_t frame = 0;
};

struct MapLineStyle {
    uint32_t colour = 0;  // RGB565 in the low half
    int32_t width = 0;    // pixels; 0 or less draws nothing
    int32_t pattern = 0;  // 0 solid with round joins, 1-3 the patterned styles
};

struct MapIconStyle {
    int32_t anchorX = 0;  // the pixel of the image that stands on the point
    int32_t anchorY = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t imageSet = -1;
    int32_t frame = 0;
};

struct MapTextStyle {
    uint16_t colour = 0;
    int32_t font = 0;
    int32_t halo = 0;
    uint16_t haloColour = 0;
};

inline constexpr uint8_t kLabelFrameNone = 0;
inline constexpr uint8_t kLabelFrameBox = 1;
inline constexpr uint8_t kLabelFrameShield = 2;
inline constexpr uint8_t kLabelFrameRounded = 4;

struct MapLabelFrame {
    uint8_t kind = kLabelFrameNone;  // 1 box, 2 image shield, 4 rounded box, else none
    uint16_t fill = 0;
    // Kinds 1 and 4.
    uint16_t rim = 0;
    uint8_t rimCount = 0;
    // Kind 2.
    int32_t imageSet = -1;
    int32_t firstFrame = 0;
};

// The sky pictures the painter places; a style asking for more draws these.
inline constexpr int32_t kMaxSkyPictures = 6;
// The rows below the horizon kept free of icons and labels as well.
inline constexpr int32_t kSkyClipMargin = 30;

struct MapSkyStyle {
    int32_t cloudLayout = 0;  // chooses the picture positions
    int32_t imageSet = -1;    // negative: no pictures
    int32_t pictureCount = 0;
    int32_t firstFrame = 0;
    int32_t gradient = 0;  // as Surface::FillGradient
    uint16_t top = 0;
    uint16_t second = 0;
};

// The horizontal offset of the sky pictures, shared by every painter so
// the clouds drift on whichever frame buffer is drawn next.
extern std::atomic<int32_t> gCloudPhase;

// Where sky picture `index` (0 to 5) stands on a surface of that width at
// that cloud phase.
PixelPoint SkyPicturePosition(int index, int32_t cloudLayout, int32_t surfaceWidth,
                              int32_t phase);

class MapPainter {
public:
    MapPainter();
    virtual ~MapPainter();
    MapPainter(const MapPainter&) = delete;
    MapPainter& operator=(const MapPainter&) = delete;

    void Bind(Surface* surface, double pixelsPerMetreX, double pixelsPerMetreY);

    // Starts a frame: clears the clip row and moves the clouds 5 pixels. 1.
    virtual int BeginFrame();
    virtual void ResetClip();
    virtual double GetPixelsPerMetreX() const;
    virtual double GetPixelsPerMetreY() const;
    virtual int32_t GetWidth() const;
    virtual int32_t GetHeight() const;
    virtual void SetBackgroundStyle(const MapFillStyle* style);
    virtual void SetSkyStyle(const MapSkyStyle* style);
    virtual void SetAreaStyle(const MapFillStyle* style);
    virtual void SetLineStyle(const MapLineStyle* style);
    virtual void SetIconStyle(const MapIconStyle* style);
    virtual void SetTextStyle(const MapTextStyle* style);
    virtual void SetLabelFrameStyle(const MapLabelFrame* style);
    virtual void FillBackground();
    // The sky band above the horizon row; icons and labels stay below
    // horizon + 30 for the rest of the frame.
    virtual void DrawSky(int32_t horizon);
    virtual void FillArea(int32_t count, const PixelPoint* points);
    virtual void FillMultiArea(int32_t ringCount, const uint16_t* ringSizes,
                               const PixelPoint* points);
    virtual void DrawLine(int32_t count, const PixelPoint* points);
    // callback(x, y, line width, user value).
    virtual int32_t GetLineWidthAt(PixelPoint p, LineWidthCallback widthAt, void* user);
    virtual void DrawWideLine(int32_t count, const PixelPoint* points, LineWidthCallback widthAt,
                              void* user);
    virtual void GetIconMetrics(PixelPoint& anchor, PixelPoint& size) const;
    // Top-left corner on the point; callers subtract the anchor.
    virtual void DrawIcon(PixelPoint p);
    virtual void DrawPixels(PixelPoint p, int32_t width, int32_t height, const uint16_t* pixels);
    virtual void MeasureFramedLabel(PixelPoint p, const char16_t* text, int32_t length,
                                    int32_t& x, int32_t& y, int32_t& w, int32_t& h);
    virtual void DrawFramedLabel(PixelPoint p, const char16_t* text, int32_t length,
                                 int32_t sizeClass);
    virtual void DrawLabelText(PixelPoint origin, const char16_t* text, int32_t length,
                               int32_t angle);
    virtual void MeasureLabelText(PixelPoint p, const char16_t* text, int32_t length,
                                  int32_t angle, PixelPoint& origin, int32_t corners[8]);
    // In the caller's font and colour, not the text style.
    virtual void DrawText(PixelPoint p, const char* text, int32_t length, int32_t font,
                          uint16_t colour);
    virtual void MeasureText(const char* text, int32_t length, int32_t font, int32_t& w,
                             int32_t& h);

    Surface* surface() const { return surface_; }
    int32_t clipRow() const { return clipRow_; }

protected:
    // True when a point must stay clear of the sky.
    bool AboveClip(int32_t y) const { return clipRow_ != 0 && y < clipRow_; }

    Surface* surface_ = nullptr;
    double ppmX_ = 0;
    double ppmY_ = 0;
    const MapFillStyle* background_ = nullptr;
    const MapFillStyle* area_ = nullptr;
    const MapLineStyle* line_ = nullptr;
    const MapIconStyle* icon_ = nullptr;
    const MapTextStyle* text_ = nullptr;
    const MapLabelFrame* frame_ = nullptr;
    const MapSkyStyle* sky_ = nullptr;
    int32_t clipRow_ = 0;
};

// The painter of one frame buffer: a view of the buffer's surface whose
// size follows the visible map.
class FramePainter final : public MapPainter {
public:
    FramePainter() = default;
    ~FramePainter() override;

    void Attach(Surface* frameSurface, double pixelsPerMetreX, double pixelsPerMetreY);
    // A view (0, 0, width, height) of the frame surface; nothing when the
    // view already has that size.
    void Resize(int32_t width, int32_t height);
    const Surface& view() const { return view_; }

private:
    Surface* frameSurface_ = nullptr;
    Surface view_;
};

}  // namespace nav
