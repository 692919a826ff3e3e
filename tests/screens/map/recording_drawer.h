// A drawer that records the calls (for checks) and, when given a surface,
// also draws the shapes on it (for pictures to look at). Texts measure 8
// pixels a character and 12 high; images are the sizes it is told.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "nav/screens/map/widgets/map_drawer.h"

namespace nav::test {

// Keeps the drawing calls made through the map drawer interface as flat entries in call order, so
// a test can run drawing code and then inspect what it asked for. Colour and font cell sizes are
// state that lasts between calls; the current values are copied into an entry when it is made, so
// a later change leaves earlier entries alone. Image sizes have to be filled in before the drawing
// code asks for them. With a surface given, plain fills, lines, polylines and images are also
// painted there, while texts, rounded boxes and the other rectangle calls are only recorded.
struct DrawCall {
    // Also takes textrect, textrectw, alpha, imagerect, fillalpha and roundrect; Of() matches the
    // whole string.
    std::string op;  // fill, hline, polyline, text, image
    // The meaning follows op: hline keeps x2 - x1 in w, alpha keeps its num and den in w and h,
    // and text and image leave both at 0.
    int x = 0, y = 0, w = 0, h = 0;
    // Real line width and style only for a polyline; text entries put the font's cell width and
    // height here, and fillalpha its num and den.
    int width = 0, style = 0, font = 0, set = 0, frame = 0;
    uint16_t colour = 0;
    std::string text;
    std::vector<PixelPoint> points;
};

class RecordingMapDrawer final : public MapDrawer {
public:
    // The surface is borrowed, so it must outlive the drawing done through this object.
    explicit RecordingMapDrawer(Surface* surface = nullptr) : surface_(surface) {}
    std::vector<DrawCall> calls;
    // A pair that is not listed measures 0 by 0.
    std::map<std::pair<int, int>, std::pair<int, int>> imageSizes;  // (set, frame) -> (w, h)

    void SetColour(uint16_t c) override { colour_ = c; }
    void FillRect(int x, int y, int w, int h) override {
        // The braces fill DrawCall by position, so adding or moving a field there means changing
        // each of these lists.
        calls.push_back({"fill", x, y, w, h, 0, 0, 0, 0, 0, colour_, {}, {}});
        if (surface_) surface_->FillRect(x, y, w, h, colour_);
    }
    void DrawHLine(int x1, int x2, int y) override {
        calls.push_back({"hline", x1, y, x2 - x1, 0, 0, 0, 0, 0, 0, colour_, {}, {}});
        if (surface_) surface_->DrawHLine(x1, x2, y, colour_);
    }
    // The colour comes as an argument here and leaves the one set by SetColour untouched.
    void DrawPolyline(const std::vector<PixelPoint>& pts, uint16_t colour, int width, int style) override {
        DrawCall c{"polyline", 0, 0, 0, 0, width, style, 0, 0, 0, colour, {}, pts};
        calls.push_back(c);
        if (surface_) surface_->DrawPolyline(static_cast<int32_t>(pts.size()), pts.data(), colour, width, style);
    }
    // Texts keep the cell they were drawn with in width and style.
    void DrawText(int x, int y, std::string_view text, int font) override {
        const auto it = cells_.find(font);
        DrawCall c{"text", x, y, 0, 0, 0, 0, font, 0, 0, colour_, std::string(text), {}};
        c.width = it == cells_.end() ? 0 : it->second.first;
        c.style = it == cells_.end() ? 0 : it->second.second;
        calls.push_back(c);
    }
    // Without a cell size set: 8 pixels a character, 12 high; with one:
    // half the cell width a character and the cell height.
    void MeasureText(std::string_view text, int font, int* w, int* h) override {
        // A cell 10 wide gives 5 pixels a character, so "near" measures 20; a cell 1 wide would
        // halve to 0 and is held at 1.
        const auto it = cells_.find(font);
        *w = static_cast<int>(text.size()) * (it == cells_.end() ? 8 : std::max(1, it->second.first / 2));
        *h = it == cells_.end() ? 12 : it->second.second;
    }
    void SetFontSize(int font, int w, int h) override { cells_[font] = {w, h}; }
    // The default of 16 by 12 agrees with MeasureText, where half of 16 is the 8 pixels a
    // character used without a cell.
    void GetFontSize(int font, int* w, int* h) override {
        const auto it = cells_.find(font);
        *w = it == cells_.end() ? 16 : it->second.first;
        *h = it == cells_.end() ? 12 : it->second.second;
    }
    int MeasureTextW(std::u16string_view text, int font) override {
        int w = 0, h = 0;
        // Only the number of UTF-16 units matters, so the text is replaced by as many x's;
        // converting to UTF-8 would count ß as two.
        MeasureText(std::string(text.size(), 'x'), font, &w, &h);
        return w;
    }
    void DrawTextInRectW(int x, int y, int w, int h, std::u16string_view text, int font) override {
        std::string ascii;
        // Units outside ASCII become one question mark each, so a check on the recorded text must
        // expect "Stra?e" for "Straße".
        for (char16_t c : text) ascii += c < 128 ? static_cast<char>(c) : '?';
        DrawTextInRect(x, y, w, h, ascii, font);
        // Renames the entry that DrawTextInRect has just appended, so one call leaves one entry;
        // nothing may be recorded in between.
        calls.back().op = "textrectw";
    }
    void DrawImageAlpha(int x, int y, int set, int frame, int num, int den) override {
        // Goes through DrawImage and then rewrites its entry, so a surface shows the image as an
        // opaque box, whatever num and den are.
        DrawImage(x, y, set, frame);
        calls.back().op = "alpha";
        calls.back().w = num;
        calls.back().h = den;
    }
    void DrawImageInRect(int x, int y, int w, int h, int set, int frame) override {
        calls.push_back({"imagerect", x, y, w, h, 0, 0, 0, set, frame, 0, {}, {}});
    }
    void FillRectAlpha(int x, int y, int w, int h, int num, int den) override {
        calls.push_back({"fillalpha", x, y, w, h, num, den, 0, 0, 0, colour_, {}, {}});
    }
    void DrawRoundRect(int x, int y, int w, int h) override {
        calls.push_back({"roundrect", x, y, w, h, 0, 0, 0, 0, 0, colour_, {}, {}});
    }
    void DrawTextInRect(int x, int y, int w, int h, std::string_view text, int font) override {
        const auto it = cells_.find(font);
        DrawCall c{"textrect", x, y, w, h, 0, 0, font, 0, 0, colour_, std::string(text), {}};
        c.width = it == cells_.end() ? 0 : it->second.first;   // the cell it was drawn with
        c.style = it == cells_.end() ? 0 : it->second.second;
        calls.push_back(c);
    }
    void DrawImage(int x, int y, int set, int frame) override {
        calls.push_back({"image", x, y, 0, 0, 0, 0, 0, set, frame, 0, {}, {}});
        if (surface_) {
            int w = 0, h = 0;
            ImageSize(set, frame, &w, &h);
            // No image pixels are available here, so a white box of the listed size marks the
            // place.
            surface_->FillRect(x, y, w, h, 0xFFFF);
        }
    }
    void ImageSize(int set, int frame, int* w, int* h) override {
        const auto it = imageSizes.find({set, frame});
        *w = it == imageSizes.end() ? 0 : it->second.first;
        *h = it == imageSizes.end() ? 0 : it->second.second;
    }

    // Returns copies in call order, which stay valid when more calls are recorded.
    std::vector<DrawCall> Of(const std::string& op) const {
        std::vector<DrawCall> out;
        for (const DrawCall& c : calls)
            if (c.op == op) out.push_back(c);
        return out;
    }

private:
    Surface* surface_;
    uint16_t colour_ = 0;
    std::map<int, std::pair<int, int>> cells_;
};

}  // namespace nav::test
