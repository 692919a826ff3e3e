/*
 * Puts two drawing targets behind the one interface that the map widgets draw through, so the same
 * widget code can paint on a live widget or straight on a surface. WidgetDrawer hands each call to
 * its widget, including the current colour, which the widget keeps. SurfaceDrawer keeps the colour
 * itself and passes it along with each call that needs one. For both, the colour must be set
 * before fills, horizontal lines and texts, while polylines bring their own. Sizes come back
 * through int pointers, which must not be null.
 */
#include "nav/screens/map/widgets/map_drawer.h"

#include <string>

#include "nav/ui/widget.h"
#include "nav/ui/bitmap_archive.h"

namespace nav {

void WidgetDrawer::SetColour(uint16_t colour) { widget_.SetColour(colour); }
void WidgetDrawer::FillRect(int x, int y, int w, int h) { widget_.FillRect(x, y, w, h); }
void WidgetDrawer::DrawHLine(int x1, int x2, int y) { widget_.DrawHLine(x1, x2, y); }

// The colour goes in as an argument, separate from the one given to SetColour.
void WidgetDrawer::DrawPolyline(const std::vector<PixelPoint>& points, uint16_t colour, int width, int style) {
    widget_.DrawPolyline(static_cast<int32_t>(points.size()), points.data(), colour, width, style);
}

void WidgetDrawer::DrawText(int x, int y, std::string_view text, int font) {
    // A string_view need not end in a zero, so the text is copied to get a terminated string. The
    // copy lives only until the call returns.
    const std::string s(text);
    widget_.DrawText(x, y, s.c_str(), static_cast<int32_t>(s.size()), font);
}

void WidgetDrawer::MeasureText(std::string_view text, int font, int* w, int* h) {
    const std::string s(text);
    int32_t tw = 0, th = 0;
    widget_.MeasureText(s.c_str(), static_cast<int32_t>(s.size()), font, &tw, &th);
    *w = tw;
    *h = th;
}

void WidgetDrawer::DrawImage(int x, int y, int set, int frame) { widget_.DrawImage(x, y, set, frame); }

void WidgetDrawer::ImageSize(int set, int frame, int* w, int* h) {
    int32_t iw = 0, ih = 0;
    widget_.GetImageSize(set, frame, &iw, &ih);
    // If either side is negative the whole size becomes 0 by 0, so callers can do sums with it
    // without checking for an unknown picture.
    if (iw < 0 || ih < 0) iw = ih = 0;
    *w = iw;
    *h = ih;
}

void WidgetDrawer::DrawImageAlpha(int x, int y, int set, int frame, int num, int den) {
    widget_.DrawImageAlpha(x, y, set, frame, num, den);
}

void WidgetDrawer::DrawImageInRect(int x, int y, int w, int h, int set, int frame) {
    widget_.DrawImageInRect(x, y, w, h, set, frame);
}

void WidgetDrawer::FillRectAlpha(int x, int y, int w, int h, int num, int den) {
    widget_.FillRectAlpha(x, y, w, h, num, den);
}

void WidgetDrawer::DrawRoundRect(int x, int y, int w, int h) { widget_.DrawRoundRect(x, y, w, h); }

void WidgetDrawer::DrawTextInRect(int x, int y, int w, int h, std::string_view text, int font) {
    const std::string s(text);
    widget_.DrawTextInRect(x, y, w, h, s.c_str(), static_cast<int32_t>(s.size()), font);
}

// The change lasts beyond the next text. Callers that narrow a text read the old size with
// GetFontSize first and set it again afterwards.
void WidgetDrawer::SetFontSize(int font, int w, int h) { widget_.SetFontSize(font, w, h); }

void WidgetDrawer::GetFontSize(int font, int* w, int* h) {
    int32_t fw = 0, fh = 0;
    widget_.GetFontSize(font, &fw, &fh);
    *w = fw;
    *h = fh;
}

// Gives the width only. The height is measured too but dropped.
int WidgetDrawer::MeasureTextW(std::u16string_view text, int font) {
    int32_t w = 0, h = 0;
    widget_.MeasureTextW(text.data(), static_cast<int32_t>(text.size()), font, &w, &h);
    return w;
}

void WidgetDrawer::DrawTextInRectW(int x, int y, int w, int h, std::u16string_view text, int font) {
    widget_.DrawTextInRectW(x, y, w, h, text.data(), static_cast<int32_t>(text.size()), font);
}

// ---- SurfaceDrawer ----

void SurfaceDrawer::FillRect(int x, int y, int w, int h) { s_.FillRect(x, y, w, h, colour_); }
void SurfaceDrawer::DrawHLine(int x1, int x2, int y) { s_.DrawHLine(x1, x2, y, colour_); }

// Leaves colour_ as it is, so a fill after a polyline still uses the colour set before it.
void SurfaceDrawer::DrawPolyline(const std::vector<PixelPoint>& points, uint16_t colour, int width, int style) {
    s_.DrawPolyline(static_cast<int32_t>(points.size()), points.data(), colour, width, style);
}

void SurfaceDrawer::DrawText(int x, int y, std::string_view text, int font) {
    // The view's pointer and length go on as they are, without the copy that WidgetDrawer makes.
    s_.DrawText(x, y, text.data(), static_cast<int32_t>(text.size()), font, colour_);
}

void SurfaceDrawer::MeasureText(std::string_view text, int font, int* w, int* h) {
    int32_t tw = 0, th = 0;
    s_.MeasureText(text.data(), static_cast<int32_t>(text.size()), font, tw, th);
    *w = tw;
    *h = th;
}

void SurfaceDrawer::DrawImage(int x, int y, int set, int frame) { s_.DrawImage(x, y, set, frame); }

void SurfaceDrawer::ImageSize(int set, int frame, int* w, int* h) {
    int32_t iw = 0, ih = 0;
    // Asks the image archive, not the surface. Each side is limited to zero by itself, so -1 by 20
    // gives 0 by 20, where WidgetDrawer gives 0 by 0.
    GetImageSize(set, frame, iw, ih);
    *w = iw > 0 ? iw : 0;
    *h = ih > 0 ? ih : 0;
}

void SurfaceDrawer::DrawImageAlpha(int x, int y, int set, int frame, int num, int den) {
    s_.DrawImageAlpha(x, y, set, frame, num, den);
}

void SurfaceDrawer::DrawImageInRect(int x, int y, int w, int h, int set, int frame) {
    s_.DrawImageInRect(x, y, w, h, set, frame);
}

void SurfaceDrawer::FillRectAlpha(int x, int y, int w, int h, int num, int den) {
    // Blends with the stored colour, so SetColour has to come first here as well.
    s_.FillRectAlpha(x, y, w, h, colour_, num, den);
}

void SurfaceDrawer::DrawRoundRect(int x, int y, int w, int h) { s_.DrawRoundRect(x, y, w, h, colour_); }

void SurfaceDrawer::DrawTextInRect(int x, int y, int w, int h, std::string_view text, int font) {
    s_.DrawTextInRect(x, y, w, h, text.data(), static_cast<int32_t>(text.size()), font, colour_);
}

// Changes the font on the surface, so it also affects later measuring, not just drawing.
void SurfaceDrawer::SetFontSize(int font, int w, int h) { s_.SetFontSize(font, w, h); }

void SurfaceDrawer::GetFontSize(int font, int* w, int* h) {
    int32_t fw = 0, fh = 0;
    s_.GetFontSize(font, fw, fh);
    *w = fw;
    *h = fh;
}

int SurfaceDrawer::MeasureTextW(std::u16string_view text, int font) {
    // Starting from zero gives a width of 0 if the call writes nothing.
    int32_t w = 0, h = 0;
    s_.MeasureTextW(text.data(), static_cast<int32_t>(text.size()), font, w, h);
    return w;
}

// The length counts UTF-16 units, not characters: a surrogate pair counts as two.
void SurfaceDrawer::DrawTextInRectW(int x, int y, int w, int h, std::u16string_view text, int font) {
    s_.DrawTextInRectW(x, y, w, h, text.data(), static_cast<int32_t>(text.size()), font, colour_);
}

}  // namespace nav
