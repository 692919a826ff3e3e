/*
 * Draws the parts of a map picture (background, sky, areas, lines, icons and labels) onto a bound
 * Surface, using whichever styles were set last. Bind supplies the surface and the scale, the
 * setters store style pointers, and a drawing call does nothing when the surface or a style it
 * needs is absent. BeginFrame clears the clip row and DrawSky moves it to the horizon, so the sky
 * has to come before the icons and labels that are tested against it. Labels are measured first
 * and drawn from the origin that measuring returned. FramePainter draws through a resizable view
 * of a frame's surface.
 */
#include "nav/render/map_painter.h"

#include <algorithm>

#include "nav/ui/bitmap_archive.h"

namespace nav {

// Horizontal cloud offset in pixels, shared by all painters: constructing or binding any one of
// them puts it back to 0.
std::atomic<int32_t> gCloudPhase{0};

namespace {

// Sky picture positions: x and y per picture, for a cloud layout of not 0
// and of 0. Wider surfaces spread them by 20 pixels a picture.
constexpr int32_t kSkyX[2][kMaxSkyPictures] = {{57, 99, 147, 175, 210, 252},
                                               {0, 70, 100, 170, 220, 280}};
constexpr int32_t kSkyY[2][kMaxSkyPictures] = {{6, 3, 11, 5, 4, 0}, {5, 2, 10, 10, 0, 5}};

// Reduces four x, y pairs, in any order, to an upright box. Width and height are plain
// differences, so corners (10,5), (50,5), (50,17), (10,17) give x 10, y 5, w 40, h 12, and four
// equal corners give an empty box.
void Bounds(const int32_t corners[8], int32_t& x, int32_t& y, int32_t& w, int32_t& h) {
    int32_t x0 = corners[0], x1 = corners[0], y0 = corners[1], y1 = corners[1];
    for (int i = 1; i < 4; ++i) {
        x0 = std::min(x0, corners[2 * i]);
        x1 = std::max(x1, corners[2 * i]);
        y0 = std::min(y0, corners[2 * i + 1]);
        y1 = std::max(y1, corners[2 * i + 1]);
    }
    x = x0;
    y = y0;
    w = x1 - x0;
    h = y1 - y0;
}

}  // namespace

// The table position is shifted by the phase and wrapped at the surface width, so a picture
// leaving on the right starts again at the left. With index 2, layout 0, width 400 and phase 300,
// x is 147 + 40 = 187, then (300 + 187) % 400 = 87, and y is 11.
PixelPoint SkyPicturePosition(int index, int32_t cloudLayout, int32_t surfaceWidth,
                              int32_t phase) {
    index = std::clamp(index, 0, kMaxSkyPictures - 1);
    // Zero picks the first row of both tables, any other value the second.
    const int layout = cloudLayout != 0 ? 1 : 0;
    const int32_t x = kSkyX[layout][index] + (surfaceWidth > 320 ? 20 * index : 0);
    // A width of 0 must not reach the remainder, which would divide by zero.
    return PixelPoint{surfaceWidth > 0 ? (phase + x) % surfaceWidth : 0, kSkyY[layout][index]};
}

MapPainter::MapPainter() { gCloudPhase.store(0, std::memory_order_relaxed); }

MapPainter::~MapPainter() = default;

void MapPainter::Bind(Surface* surface, double pixelsPerMetreX, double pixelsPerMetreY) {
    surface_ = surface;
    ppmX_ = pixelsPerMetreX;
    ppmY_ = pixelsPerMetreY;
    clipRow_ = 0;
    gCloudPhase.store(0, std::memory_order_relaxed);
}

// Starts a picture: labels may again appear on every row until DrawSky sets a horizon, and the
// clouds move on by 5 pixels. The phase stays below the surface width, so at width 320 a phase of
// 315 is followed by 0. Without a surface the phase stands still.
int MapPainter::BeginFrame() {
    clipRow_ = 0;
    const int32_t width = GetWidth();
    if (width > 0)
        gCloudPhase.store((gCloudPhase.load(std::memory_order_relaxed) + 5) % width,
                          std::memory_order_relaxed);
    return 1;
}

void MapPainter::ResetClip() { clipRow_ = 0; }
double MapPainter::GetPixelsPerMetreX() const { return ppmX_; }
double MapPainter::GetPixelsPerMetreY() const { return ppmY_; }
int32_t MapPainter::GetWidth() const { return surface_ ? surface_->width : 0; }
int32_t MapPainter::GetHeight() const { return surface_ ? surface_->height : 0; }
// The style setters keep the pointer and copy nothing, so a style must outlive its use here or be
// replaced with null before it goes away.
void MapPainter::SetBackgroundStyle(const MapFillStyle* style) { background_ = style; }
void MapPainter::SetSkyStyle(const MapSkyStyle* style) { sky_ = style; }
void MapPainter::SetAreaStyle(const MapFillStyle* style) { area_ = style; }
void MapPainter::SetLineStyle(const MapLineStyle* style) { line_ = style; }
void MapPainter::SetIconStyle(const MapIconStyle* style) { icon_ = style; }
void MapPainter::SetTextStyle(const MapTextStyle* style) { text_ = style; }
void MapPainter::SetLabelFrameStyle(const MapLabelFrame* style) { frame_ = style; }

void MapPainter::FillBackground() {
    if (!surface_ || !background_) return;
    surface_->FillBackground(static_cast<uint16_t>(background_->colour), background_->mode,
                             background_->imageSet, background_->frame);
}

void MapPainter::DrawSky(int32_t horizon) {
    // Set ahead of the style check, so the clip row follows the horizon even when no sky is drawn.
    clipRow_ = horizon + kSkyClipMargin;
    if (!surface_ || !sky_) return;
    const int32_t width = surface_->width;
    const uint8_t r = static_cast<uint8_t>(ExpandRed8(sky_->top));
    const uint8_t g = static_cast<uint8_t>(ExpandGreen8(sky_->top));
    const uint8_t b = static_cast<uint8_t>(ExpandBlue8(sky_->top));
    // A fading band in the top sky colour hides the edge between sky and map. It covers ten rows,
    // so a horizon of 60 gives rows 59 to 68, with weights falling from 100 to 10.
    for (int32_t i = 0; i < 10; ++i)
        surface_->HLineAlpha(0, width - 1, horizon - 1 + i, r, g, b, 100 - 10 * i, 100);
    // The gradient is painted only beneath several pictures; a single picture is drawn at 0, 0
    // without it.
    if (sky_->pictureCount > 1)
        surface_->FillGradient(0, 0, width, horizon, sky_->top, sky_->second, sky_->gradient);
    if (sky_->imageSet < 0 || sky_->pictureCount <= 0) return;
    if (sky_->pictureCount == 1) {
        surface_->DrawImage(0, 0, sky_->imageSet, sky_->firstFrame);
        return;
    }
    // The cap matches the position tables: SkyPicturePosition clamps its index, so further
    // pictures would all pile up at the last place.
    const int count = std::min(sky_->pictureCount, kMaxSkyPictures);
    // Read once, so that all pictures of this sky shift by the same amount.
    const int32_t phase = gCloudPhase.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i) {
        const PixelPoint at = SkyPicturePosition(i, sky_->cloudLayout, width, phase);
        surface_->DrawImage(at.x, at.y, sky_->imageSet, sky_->firstFrame + i);
    }
}

void MapPainter::FillArea(int32_t count, const PixelPoint* points) {
    if (!surface_ || !area_) return;
    surface_->FillPolygon(count, points, static_cast<uint16_t>(area_->colour), area_->mode,
                          area_->imageSet, area_->frame);
}

void MapPainter::FillMultiArea(int32_t ringCount, const uint16_t* ringSizes,
                               const PixelPoint* points) {
    if (!surface_ || !area_) return;
    surface_->FillMultiPolygon(ringCount, ringSizes, points, static_cast<uint16_t>(area_->colour),
                               area_->mode, area_->imageSet, area_->frame);
}

void MapPainter::DrawLine(int32_t count, const PixelPoint* points) {
    if (!surface_ || !line_ || line_->width <= 0) return;
    surface_->DrawPolyline(count, points, static_cast<uint16_t>(line_->colour), line_->width,
                           line_->pattern);
}

// Asks the callback for the width at one point, offering the style's width, or 0 without a line
// style, as the starting value. The callback is called unchecked and must not be null.
int32_t MapPainter::GetLineWidthAt(PixelPoint p, LineWidthCallback widthAt, void* user) {
    return widthAt(p.x, p.y, line_ ? line_->width : 0, user);
}

void MapPainter::DrawWideLine(int32_t count, const PixelPoint* points, LineWidthCallback widthAt,
                              void* user) {
    if (!surface_ || !line_ || line_->width <= 0) return;
    surface_->DrawWidePolyline(count, points, static_cast<uint16_t>(line_->colour), line_->width,
                               widthAt, user);
}

// Without an icon style both results are zero, so callers need no check of their own.
void MapPainter::GetIconMetrics(PixelPoint& anchor, PixelPoint& size) const {
    if (!icon_) {
        anchor = size = PixelPoint{};
        return;
    }
    anchor = PixelPoint{icon_->anchorX, icon_->anchorY};
    size = PixelPoint{icon_->width, icon_->height};
}

void MapPainter::DrawIcon(PixelPoint p) {
    if (!surface_ || !icon_ || AboveClip(p.y)) return;
    surface_->DrawImage(p.x, p.y, icon_->imageSet, icon_->frame);
}

void MapPainter::DrawPixels(PixelPoint p, int32_t width, int32_t height,
                            const uint16_t* pixels) {
    if (!surface_ || !pixels || AboveClip(p.y)) return;
    // The last argument is the length of a source row in bytes: pixels take 2 bytes and rows
    // follow each other without padding, so a block 16 wide has rows of 32 bytes.
    surface_->CopyPixels(p.x, p.y, 0, 0, width, height, pixels, 2 * width);
}

// Expects the origin computed by MeasureLabelText for the same text and angle, not the label's
// anchor point.
void MapPainter::DrawLabelText(PixelPoint origin, const char16_t* text, int32_t length,
                               int32_t angle) {
    if (!surface_ || !text_ || AboveClip(origin.y)) return;
    surface_->SetFontAngle(text_->font, angle);
    if (text_->halo)
        surface_->DrawHaloTextW(origin.x, origin.y, text, length, text_->font, text_->colour,
                                text_->haloColour);
    else
        surface_->DrawTextW(origin.x, origin.y, text, length, text_->font, text_->colour);
    // The angle stays with the font on the surface, so it goes back to 0 or the next text in this
    // font would come out rotated.
    surface_->SetFontAngle(text_->font, 0);
}

// Gives the drawing origin and the four corners of the turned text as x, y pairs. Both are zeroed
// first, so a missing surface or text style yields an empty box instead of stale numbers.
void MapPainter::MeasureLabelText(PixelPoint p, const char16_t* text, int32_t length,
                                  int32_t angle, PixelPoint& origin, int32_t corners[8]) {
    origin = PixelPoint{};
    std::fill(corners, corners + 8, 0);
    if (!surface_ || !text_) return;
    surface_->SetFontAngle(text_->font, angle);
    surface_->GetRotatedTextBox(p.x, p.y, text, length, text_->font, origin, corners);
    surface_->SetFontAngle(text_->font, 0);
}

void MapPainter::MeasureFramedLabel(PixelPoint p, const char16_t* text, int32_t length,
                                    int32_t& x, int32_t& y, int32_t& w, int32_t& h) {
    PixelPoint origin;
    int32_t corners[8];
    MeasureLabelText(p, text, length, 0, origin, corners);
    Bounds(corners, x, y, w, h);
    if (!frame_) return;
    if (frame_->kind == kLabelFrameShield) {
        GetImageSize(frame_->imageSet, frame_->firstFrame, w, h);
    } else if (frame_->kind == kLabelFrameBox) {
        // Two pixels of filled margin plus one for each rim line, the same growth DrawFramedLabel
        // applies to a box. Text of 40 by 12 with one rim line grows by 3 on each side to 46 by
        // 18.
        const int32_t grow = frame_->rimCount + 2;
        x -= grow;
        y -= grow;
        w += 2 * grow;
        h += 2 * grow;
    }
}

// Draws from back to front: shield or filled rectangle, then text, then rims. A size class of 0
// means no label at all.
void MapPainter::DrawFramedLabel(PixelPoint p, const char16_t* text, int32_t length,
                                 int32_t sizeClass) {
    if (!surface_ || sizeClass == 0 || AboveClip(p.y)) return;
    PixelPoint origin;
    int32_t corners[8];
    MeasureLabelText(p, text, length, 0, origin, corners);
    // The anchor was tested above, but the text may start at a different row, so the origin is
    // tested as well.
    if (AboveClip(origin.y)) return;
    int32_t x = 0, y = 0, w = 0, h = 0;
    Bounds(corners, x, y, w, h);
    const uint8_t kind = frame_ ? frame_->kind : kLabelFrameNone;
    if (kind == kLabelFrameShield) {
        // Size classes 1, 2 and 3 use consecutive pictures and larger ones share the third: class
        // 5 gives firstFrame + 2.
        const int32_t frame = frame_->firstFrame + std::min(sizeClass, 3) - 1;
        int32_t iw = 0, ih = 0;
        GetImageSize(frame_->imageSet, frame, iw, ih);
        // Centres the picture on the text, one pixel further left for classes other than 1. Text
        // 30 wide at x 100 with a picture 40 wide starts it at 95 for class 1 and at 94 for class
        // 2.
        const int32_t ix = x - (iw - w) / 2 - (sizeClass != 1 ? 1 : 0);
        surface_->DrawImage(ix, y - (ih - h) / 2, frame_->imageSet, frame);
        DrawLabelText(origin, text, length, 0);
        return;
    }
    if (kind == kLabelFrameBox) {
        x -= 2;
        y -= 2;
        w += 4;
        h += 4;
        surface_->FillRect(x, y, w, h, frame_->fill);
    } else if (kind == kLabelFrameRounded) {
        // Class 1 gets wider side margins: text of 30 by 12 is filled as 38 by 16, and as 34 by 16
        // in the other classes.
        const int32_t m = sizeClass == 1 ? 4 : 2;
        x -= m;
        y -= 2;
        w += 2 * m;
        h += 4;
        surface_->FillRect(x, y, w, h, frame_->fill);
    }
    DrawLabelText(origin, text, length, 0);
    if (kind == kLabelFrameBox) {
        // The rectangle still holds the filled area here, and each pass grows it by one pixel on
        // every side, so the rims lie around the fill and never over the text.
        for (int i = 0; i < frame_->rimCount; ++i) {
            --x;
            --y;
            w += 2;
            h += 2;
            surface_->DrawRect(x, y, w, h, frame_->rim);
        }
    } else if (kind == kLabelFrameRounded) {
        const uint16_t textColour = text_ ? text_->colour : 0;
        for (int i = 0; i < frame_->rimCount; ++i) {
            --x;
            --y;
            w += 2;
            h += 2;
            // The whole outline is drawn in the text colour first. The rim colour then covers the
            // edges except the last 3 pixels at each end and adds one pixel diagonally inside each
            // corner, which makes the corners look round.
            surface_->DrawRect(x, y, w, h, textColour);
            surface_->DrawHLine(x + 3, x + w - 4, y, frame_->rim);
            surface_->DrawHLine(x + 3, x + w - 4, y + h - 1, frame_->rim);
            surface_->DrawVLine(x, y + 3, y + h - 4, frame_->rim);
            surface_->DrawVLine(x + w - 1, y + 3, y + h - 4, frame_->rim);
            SetBitmapPixel(*surface_, x + 1, y + 1, frame_->rim);
            SetBitmapPixel(*surface_, x + w - 2, y + 1, frame_->rim);
            SetBitmapPixel(*surface_, x + 1, y + h - 2, frame_->rim);
            SetBitmapPixel(*surface_, x + w - 2, y + h - 2, frame_->rim);
        }
    }
}

void MapPainter::DrawText(PixelPoint p, const char* text, int32_t length, int32_t font,
                          uint16_t colour) {
    if (!surface_) return;
    surface_->DrawText(p.x, p.y, text, length, font, colour);
}

void MapPainter::MeasureText(const char* text, int32_t length, int32_t font, int32_t& w,
                             int32_t& h) {
    w = h = 0;
    if (!surface_) return;
    surface_->MeasureText(text, length, font, w, h);
}

FramePainter::~FramePainter() { view_.Free(); }

// Binds the painter to its own view and not to the frame surface itself. The old view is released
// before one over the new surface is made, and Bind also resets the clip row and the cloud phase.
void FramePainter::Attach(Surface* frameSurface, double pixelsPerMetreX,
                          double pixelsPerMetreY) {
    frameSurface_ = frameSurface;
    view_.Free();
    if (frameSurface_)
        frameSurface_->MakeView(view_, 0, 0, frameSurface_->width, frameSurface_->height);
    Bind(&view_, pixelsPerMetreX, pixelsPerMetreY);
}

// The painter stays bound to the same view object, so a new size needs no Bind and leaves the
// cloud phase alone. The size is not checked against the frame surface; callers must keep it
// within.
void FramePainter::Resize(int32_t width, int32_t height) {
    if (!frameSurface_ || (view_.width == width && view_.height == height)) return;
    frameSurface_->MakeView(view_, 0, 0, width, height);
}

}  // namespace nav
