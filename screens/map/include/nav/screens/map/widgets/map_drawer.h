// The drawing calls the map screen's parts (speed sign, lane bar, panels)
// make, behind one small interface: the map widget forwards them to its
// window; tests record them or draw on a plain surface.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "nav/ui/surface.h"

namespace nav {

class Widget;

class MapDrawer {
public:
    virtual ~MapDrawer() = default;
    virtual void SetColour(uint16_t colour) = 0;
    // In the current colour.
    virtual void FillRect(int x, int y, int w, int h) = 0;
    virtual void DrawHLine(int x1, int x2, int y) = 0;
    // Style 0 solid, 1 patterned.
    virtual void DrawPolyline(const std::vector<PixelPoint>& points, uint16_t colour, int width, int style) = 0;
    // Text in the current colour with its top left corner at (x, y).
    virtual void DrawText(int x, int y, std::string_view text, int font) = 0;
    virtual void MeasureText(std::string_view text, int font, int* w, int* h) = 0;
    virtual void DrawImage(int x, int y, int set, int frame) = 0;
    // 0 x 0 for a frame the set does not hold.
    virtual void ImageSize(int set, int frame, int* w, int* h) = 0;
    // The frame blended over what is there at num/den.
    virtual void DrawImageAlpha(int x, int y, int set, int frame, int num, int den) = 0;
    // The frame scaled into the rectangle.
    virtual void DrawImageInRect(int x, int y, int w, int h, int set, int frame) = 0;
    // The current colour blended at num/den.
    virtual void FillRectAlpha(int x, int y, int w, int h, int num, int den) = 0;
    virtual void DrawRoundRect(int x, int y, int w, int h) = 0;
    virtual void DrawTextInRect(int x, int y, int w, int h, std::string_view text, int font) = 0;
    // The font's cell size in pixels, and the size it was made with.
    virtual void SetFontSize(int font, int w, int h) = 0;
    virtual void GetFontSize(int font, int* w, int* h) = 0;
    // Wide texts (road names).
    virtual int MeasureTextW(std::u16string_view text, int font) = 0;
    virtual void DrawTextInRectW(int x, int y, int w, int h, std::u16string_view text, int font) = 0;
};

// Forwards to a widget's window.
class WidgetDrawer final : public MapDrawer {
public:
    explicit WidgetDrawer(Widget& widget) : widget_(widget) {}
    void SetColour(uint16_t colour) override;
    void FillRect(int x, int y, int w, int h) override;
    void DrawHLine(int x1, int x2, int y) override;
    void DrawPolyline(const std::vector<PixelPoint>& points, uint16_t colour, int width, int style) override;
    void DrawText(int x, int y, std::string_view text, int font) override;
    void MeasureText(std::string_view text, int font, int* w, int* h) override;
    void DrawImage(int x, int y, int set, int frame) override;
    void ImageSize(int set, int frame, int* w, int* h) override;
    void DrawImageAlpha(int x, int y, int set, int frame, int num, int den) override;
    void DrawImageInRect(int x, int y, int w, int h, int set, int frame) override;
    void FillRectAlpha(int x, int y, int w, int h, int num, int den) override;
    void DrawRoundRect(int x, int y, int w, int h) override;
    void DrawTextInRect(int x, int y, int w, int h, std::string_view text, int font) override;
    void SetFontSize(int font, int w, int h) override;
    void GetFontSize(int font, int* w, int* h) override;
    int MeasureTextW(std::u16string_view text, int font) override;
    void DrawTextInRectW(int x, int y, int w, int h, std::u16string_view text, int font) override;

private:
    Widget& widget_;
};

// Draws on a surface (its fonts and the program's image archive): pictures
// for review and benchmarks without windows.
class SurfaceDrawer final : public MapDrawer {
public:
    explicit SurfaceDrawer(Surface& surface) : s_(surface) {}
    void SetColour(uint16_t colour) override { colour_ = colour; }
    void FillRect(int x, int y, int w, int h) override;
    void DrawHLine(int x1, int x2, int y) override;
    void DrawPolyline(const std::vector<PixelPoint>& points, uint16_t colour, int width, int style) override;
    void DrawText(int x, int y, std::string_view text, int font) override;
    void MeasureText(std::string_view text, int font, int* w, int* h) override;
    void DrawImage(int x, int y, int set, int frame) override;
    void ImageSize(int set, int frame, int* w, int* h) override;
    void DrawImageAlpha(int x, int y, int set, int frame, int num, int den) override;
    void DrawImageInRect(int x, int y, int w, int h, int set, int frame) override;
    void FillRectAlpha(int x, int y, int w, int h, int num, int den) override;
    void DrawRoundRect(int x, int y, int w, int h) override;
    void DrawTextInRect(int x, int y, int w, int h, std::string_view text, int font) override;
    void SetFontSize(int font, int w, int h) override;
    void GetFontSize(int font, int* w, int* h) override;
    int MeasureTextW(std::u16string_view text, int font) override;
    void DrawTextInRectW(int x, int y, int w, int h, std::u16string_view text, int font) override;

private:
    Surface& s_;
    uint16_t colour_ = 0;
};

}  // namespace nav
