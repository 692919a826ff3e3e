/*
 * Draws the warning panel for cameras and vehicle restrictions and tells whether a point hits it.
 * Draw chooses among three layouts, whose numbers run through the helpers and select frames, font
 * sizes and offsets: 0 is one large box, 1 a small camera box above a restriction strip, 2 compact
 * boxes at the top of the screen while a route has lane rows. Boxes are drawn first and their
 * contents over them, placed with the row heights that Frame reports. Fit and Sized leave the font
 * at the size the next text call needs.
 */
#include "nav/screens/map/widgets/warning_panel.h"

#include <cstdio>

#include "nav/text/text_table.h"
#include "nav/text/units.h"
#include "widget_colours.h"

namespace nav {

namespace {

constexpr int kAlphaNum = 90, kAlphaDen = 100;
constexpr int kMutedFrame = 17;
const uint16_t kWhite = PackRgb565(255, 255, 255);

// The flags are independent: an 800x480 screen is both wide and high480. Offsets without a
// matching flag fall to the last value of each choice.
struct Screen {
    bool wide, shortScreen, high480;
};

// Draws what the panel draws for one input; keeps the geometry at hand.
class Panel {
public:
    Panel(MapDrawer& d, const WarningPanelInput& in)
        : d_(d), in_(in), g_(MakeWarningPanelGeometry(in.screenWidth, in.screenHeight)),
          s_{in.screenWidth == 800, in.screenHeight == 234, in.screenHeight == 480},
          r_(DecodeRestrictionFlags(in.restrictionFlags)) {}

    // Lane rows on a route take precedence over the other layouts. showDistance matters in the
    // single box alone, since Compact and DistanceDouble do not receive it.
    void Draw(int blink, bool showDistance, bool both) {
        if (in_.hasRoute && in_.laneRows >= 1) {
            Compact(blink, both);
            return;
        }
        if (both) {
            CameraBoxSmall(blink);
            RestrictionStrip();
            Title(true);
            DistanceDouble();
            return;
        }
        // Both box methods return the height of the bottom frame row, which the muted icon and the
        // distance line need to sit just above it.
        const int bottom = in_.restrictionActive ? RestrictionBox(blink) : CameraBox(blink);
        Title(false);
        if (in_.muted) {
            int mw, mh;
            d_.ImageSize(in_.commonSet, kMutedFrame, &mw, &mh);
            Image(in_.commonSet, kMutedFrame, g_.singleW - mw - 4, in_.screenHeight - in_.margin - mh - bottom - 6);
        }
        DistanceSingle(showDistance, bottom);
    }

private:
    void Image(int set, int frame, int x, int y) { d_.DrawImageAlpha(x, y, set, frame, kAlphaNum, kAlphaDen); }
    int Width(int set, int frame) {
        int w, h;
        d_.ImageSize(set, frame, &w, &h);
        return w;
    }
    int Height(int set, int frame) {
        int w, h;
        d_.ImageSize(set, frame, &w, &h);
        return h;
    }

    // Size (size, size), then narrower cells until the text fits limit.
    void Fit(const std::string& text, int size, int limit, int* w, int* h) {
        // The cell width shrinks while the height stays at size. At width 1 the loop ends even if
        // the text is still too wide. The font keeps the last size tried, and the caller's
        // following draw relies on that.
        int cell = size;
        d_.SetFontSize(in_.font, cell, size);
        d_.MeasureText(text, in_.font, w, h);
        while (*w > limit && cell > 1) {
            --cell;
            d_.SetFontSize(in_.font, cell, size);
            d_.MeasureText(text, in_.font, w, h);
        }
    }
    void Sized(const std::string& text, int size, int* w, int* h) {
        d_.SetFontSize(in_.font, size, size);
        d_.MeasureText(text, in_.font, w, h);
    }

    // A row of a left frame, a run of the middle frame and a right frame.
    void Row(int left, int x, int y, int width) {
        // The right frame is placed with the left frame's width, so both must be equally wide. The
        // middle frame is repeated at one-pixel steps.
        const int lw = Width(in_.frameSet, left);
        Image(in_.frameSet, left, x, y);
        for (int px = x + lw; px < x + width - lw; ++px) Image(in_.frameSet, left + 1, px, y);
        Image(in_.frameSet, left + 2, x + width - lw, y);
    }

    // Style 0, 1, 2: frames from 88, 95, 102; style 2 has no top row.
    void Frame(int style, int x, int y, int width, int* topRow, int* bottomRow) {
        // A style owns seven consecutive frames: three for the top row, one for the body and three
        // for the bottom row. For style 0 these are 88 to 90, 91, and 92 to 94. The body height
        // comes from the image, not from the caller. Style 2 reports a top row of 0, so the same
        // position sums hold without it.
        const int b = style == 0 ? 88 : style == 1 ? 95 : 102;
        *topRow = 0;
        if (style != 2) {
            Row(b, x, y, width);
            *topRow = Height(in_.frameSet, b);
        }
        for (int px = x; px < x + width; ++px) Image(in_.frameSet, b + 3, px, y + *topRow);
        const int body = Height(in_.frameSet, b + 3);
        Row(b + 4, x, y + *topRow + body, width);
        *bottomRow = Height(in_.frameSet, b + 4);
    }

    // Picks the member of a group of three pictures in warnSet. Layout 2 takes the second one on
    // wide screens and the third one elsewhere.
    int Variant(int layout) const { return layout == 0 ? 0 : layout == 1 ? 1 : (s_.wide ? 1 : 2); }
    // Layout 1, and layout 2 on wide screens, share their offsets.
    bool MidLayout(int layout) const { return layout == 1 || (layout == 2 && s_.wide); }

    // Converts the warning value to the unit shown, by the same rules as BridgeHeightText. The two
    // must stay in step: at 0 or less the pictogram shows "!" and BridgeHeightText returns no
    // text.
    float Height22() const {
        const float v = in_.warningValue;
        if (in_.valueImperial && in_.heightsInMetres) return FeetToMetres(v);
        if (!in_.valueImperial && !in_.heightsInMetres) return static_cast<float>(MetresToFeetStep(v));
        return v;
    }

    // Draws a base picture centred in the box, then an overlay placed relative to that picture;
    // both appear in either blink phase. What changes is the top layer: in phase 1 some types get
    // the 9 + v picture, and otherwise type 15 gets a "C" and type 22 its height or "!".
    void CameraPictogram(int layout, int blink, int x, int y, int w, int h) {
        const int v = Variant(layout);
        const int t = in_.warningType;
        const bool school = t == 5 && in_.warningValue < 10;
        const float height = Height22();
        int base = v, overlay = -1, ox = 0, oy = 0;
        if (school) {
            base = 6 + v;
            overlay = 18 + v;
            if (layout == 0) ox = s_.shortScreen ? 23 : 28, oy = s_.shortScreen ? 34 : 42;
            else if (layout == 1) ox = s_.shortScreen ? 14 : 23, oy = s_.shortScreen ? 18 : 37;
            else ox = s_.wide ? 25 : 14, oy = s_.wide ? 35 : 18;
        } else if (t == 22 && height <= 0) {
            base = 6 + v;
        } else if (t == 16) {
            base = 3 + v;
        } else if (t == 18) {
            base = 6 + v;
            overlay = 15 + v;
            if (layout == 0) ox = s_.shortScreen ? 41 : 48, oy = s_.shortScreen ? 24 : 30;
            else if (MidLayout(layout)) ox = s_.shortScreen ? 23 : 41, oy = s_.shortScreen ? 14 : 25;
            else ox = 23, oy = 13;
        } else if (t == 24) {
            overlay = 12 + v;
            if (layout == 0) ox = 15, oy = 14;
            else if (MidLayout(layout)) ox = 14, oy = s_.shortScreen ? 6 : 13;
            else ox = 13, oy = 7;
        }
        int bw, bh;
        d_.ImageSize(in_.warnSet, base, &bw, &bh);
        const int px = x + (w - bw) / 2, py = y + (h - bh) / 2;
        Image(in_.warnSet, base, px, py);
        if (overlay >= 0) Image(in_.warnSet, overlay, px + ox, py + oy);

        if (blink == 1) {
            // These types have no extra picture for phase 1. For type 22, returning here also
            // skips the text below, so the height or the "!" flashes.
            if (school || t == 18 || t == 22 || t == 24) return;
            int ow, oh;
            d_.ImageSize(in_.warnSet, 9 + v, &ow, &oh);
            int extra = 0;
            if (t == 16) extra = layout == 0 ? 13 : MidLayout(layout) ? (s_.shortScreen ? 7 : 9) : 7;
            Image(in_.warnSet, 9 + v, x + (w - ow) / 2 + 1 + extra, y + (h - oh) / 2);
            return;
        }
        std::string mark;
        if (t == 15) mark = "C";
        if (t == 22 && height <= 0) mark = "!";
        d_.SetColour(kBlack);
        if (!mark.empty()) {
            const int size = layout == 0 ? (s_.shortScreen ? 40 : 50) : MidLayout(layout) ? (s_.shortScreen ? 22 : 40) : 22;
            int tw, th;
            Sized(mark, size, &tw, &th);
            d_.DrawText(x + (w - tw) / 2, y + (h - th) / 2, mark, in_.font);
            return;
        }
        if (t != 22) return;
        const std::string text = BridgeHeightText(in_, layout);
        int size, field, left;
        if (layout == 0) size = s_.shortScreen ? 26 : 30, field = s_.shortScreen ? 48 : 62, left = s_.shortScreen ? 15 : 12;
        else if (MidLayout(layout)) size = s_.shortScreen ? 22 : 26, field = s_.shortScreen ? 24 : 48, left = 15;
        else size = 22, field = 24, left = 15;
        int tw, th;
        Fit(text, size, field, &tw, &th);
        // x counts from the picture's left edge, because the text field lies at a fixed place
        // inside the picture; y is centred on the box instead.
        d_.DrawText(px + left + (field - tw) / 2, y + (h - th) / 2, text, in_.font);
    }

    // Frame numbers come in pairs: the one returned is the large sign and the next one the small
    // sign, so kind 2 with a value gives 25 and 26. Kinds 0 to 4 without a value share 31 with
    // kind 6. -1 means there is no picture, and RestrictionSign then draws nothing.
    int SignFrame(int kind, int value, int sub) const {
        if (kind >= 0 && kind <= 4) return value != 0 ? 21 + 2 * kind : 31;
        if (kind == 5) return value == 1 || value == 23 ? 37 : value == 22 ? 39 : 35;
        if (kind == 6) return 31;
        if (kind == 12) {
            switch (sub) {
                case 7: return 41;
                case 6: return 43;
                case 10: return 45;
                case 3: return 47;
                case 2: return 49;
                case 8: return 51;
                default: return -1;
            }
        }
        return -1;
    }

    void RestrictionSign(int layout, int x, int y, int w, int h) {
        const int f = SignFrame(r_.kind, r_.value, r_.subKind);
        if (f < 0) return;
        if (layout == 0) {
            int fw, fh;
            d_.ImageSize(in_.warnSet, f, &fw, &fh);
            Image(in_.warnSet, f, x + (w - fw) / 2, y + (h - fh) / 2);
        } else if (layout == 1 || !s_.wide) {
            Image(in_.warnSet, f + 1, x, y);
        } else if (r_.kind == 12) {
            // On wide screens the compact box scales the large picture instead of using the small
            // one. Kind 12 gets a wider rectangle, moved 12 left and 4 up.
            d_.DrawImageInRect(x - 12, y - 4, 99, 85, in_.warnSet, f);
        } else {
            d_.DrawImageInRect(x, y, 77, 77, in_.warnSet, f);
        }
    }

    std::string Dimension(int kind, bool withUnit) const {
        std::string out;
        FormatVehicleDimension(kind, in_.distanceUnit == 0 ? kVehicleUnitsMetric : 0, withUnit, r_.imperial, r_.value,
                               &out);
        return out;
    }

    void RestrictionValue(int layout, int x, int y) {
        d_.SetColour(kBlack);
        const int k = r_.kind;
        if (k == 12) {
            if (r_.subKind != 6 && r_.subKind != 7) return;
            // The value holds hundredths of a percent and the fraction is cut off: 1250 reads
            // "12%". Kind 12 signs of other subkinds have returned above without a number.
            const float p = static_cast<float>(r_.value) * 0.01f;
            if (p == 0) return;
            char text[16];
            std::snprintf(text, sizeof text, "%d%%", static_cast<int>(p));
            int size = 8, ox = 0, oy = 0;
            if (layout == 0) size = s_.shortScreen ? 12 : 16, ox = s_.shortScreen ? 45 : 55, oy = s_.shortScreen ? 35 : 45;
            else if (layout == 1) ox = 22, oy = 22;
            else if (r_.subKind == 7) ox = s_.wide ? 26 : 20, oy = s_.wide ? 34 : 20;
            else ox = 20, oy = s_.wide ? 36 : 20;
            if (layout == 2 && s_.wide) size = 12;
            d_.SetFontSize(in_.font, size, size);
            d_.DrawText(x + ox, y + oy, text, in_.font);
            return;
        }
        if (k < 0 || k > 4 || r_.value == 0) return;
        struct Cell {
            int size, field, ox, oy;
        };
        // Per kind: layout 0 short, layout 0 other, wide layout 2, layout 1
        // and other layout 2.
        static constexpr Cell kCells[5][4] = {
            {{30, 48, 30, 18}, {36, 64, 36, 23}, {20, 48, 14, 28}, {14, 32, 12, 16}},
            {{30, 48, 30, 18}, {30, 64, 36, 28}, {24, 48, 14, 26}, {15, 32, 12, 14}},
            {{20, 44, 32, 15}, {22, 52, 42, 20}, {20, 42, 18, 20}, {12, 28, 12, 8}},
            {{22, 48, 30, 18}, {26, 58, 38, 23}, {20, 42, 18, 22}, {13, 28, 15, 12}},
            {{20, 40, 33, 24}, {30, 50, 42, 28}, {20, 34, 23, 27}, {14, 26, 15, 16}},
        };
        // Selects the kCells column for layout and screen. Kind 0 in layout 0 on a screen that is
        // not short uses {36, 64, 36, 23}: a text 40 wide is drawn at x + 12 + 36 and y + 23.
        const int variant = layout == 0 ? (s_.shortScreen ? 0 : 1) : (layout == 2 && s_.wide) ? 2 : 3;
        const Cell& c = kCells[k][variant];
        static constexpr int kDimension[5] = {1, 2, 2, 3, 3};
        // The formatter is asked for the unit with kinds 0, 3 and 4 in layout 0. The "t" of kinds
        // 1 and 2 is appended by hand below, for kind 2 just in layout 0 and the wide layout 2.
        const bool withUnit = layout == 0 && (k == 0 || k == 3 || k == 4);
        std::string text = Dimension(kDimension[k], withUnit);
        if (k == 1 || (k == 2 && (layout == 0 || (layout == 2 && s_.wide)))) text += "t";
        int tw, th;
        Fit(text, c.size, c.field, &tw, &th);
        d_.DrawText(x + (c.field - tw) / 2 + c.ox, y + c.oy, text, in_.font);
    }

    int SingleTop() const { return in_.screenHeight - in_.margin - g_.singleH - 2; }

    int CameraBox(int blink) {
        int topRow, bottomRow;
        const int top = SingleTop();
        Frame(0, 1, top, g_.singleW, &topRow, &bottomRow);
        CameraPictogram(0, blink, 1, top + topRow, g_.singleW, g_.singleH - topRow - bottomRow);
        return bottomRow;
    }

    int RestrictionBox(int blink) {
        int topRow, bottomRow;
        const int top = SingleTop();
        Frame(0, 1, top, g_.singleW, &topRow, &bottomRow);
        const int innerTop = top + topRow, innerH = g_.singleH - topRow - bottomRow;
        // A plate has two looks: restriction classes other than 4 get a centred sign with the
        // value on it, while class 4 gets its own picture and, below it, a framed white label with
        // the vehicle text. In both, a value of 0 switches to a picture without a number. Neither
        // look depends on blink.
        if (r_.plate) {
            const std::string text = r_.value != 0 ? Dimension(2, false) + "t" : std::string();
            d_.SetColour(kBlack);
            if (in_.restrictionClass != 4) {
                const int f = r_.value != 0 ? 23 : 31;
                int fw, fh;
                d_.ImageSize(in_.warnSet, f, &fw, &fh);
                const int cx = 1 + (g_.singleW - fw) / 2, cy = innerTop + (innerH - fh) / 2;
                Image(in_.warnSet, f, cx, cy);
                if (!text.empty()) {
                    int tw, th;
                    Fit(text, 30, s_.shortScreen ? 48 : 64, &tw, &th);
                    d_.DrawText(cx - 1 + (s_.shortScreen ? 23 : 29), cy + (s_.shortScreen ? 20 : 26), text, in_.font);
                }
                return bottomRow;
            }
            const int f = r_.value != 0 ? 53 : 54;
            const int px = s_.high480 ? 47 : s_.shortScreen ? 31 : 34;
            const int py = innerTop + (s_.high480 ? 12 : s_.shortScreen ? 1 : 3);
            Image(in_.warnSet, f, px, py);
            if (!text.empty()) {
                int tw, th;
                Fit(text, s_.shortScreen ? 20 : 22, s_.shortScreen ? 40 : 44, &tw, &th);
                d_.DrawText(px + (s_.shortScreen ? 15 : 21), py + (s_.shortScreen ? 12 : 21), text, in_.font);
            }
            const int ly = innerTop + (s_.high480 ? 95 : s_.shortScreen ? 52 : 75);
            const int lh = s_.shortScreen ? 25 : 27;
            d_.SetColour(kWhite);
            d_.FillRect(4, ly, g_.singleW - 7, lh);
            d_.SetColour(kBlack);
            d_.DrawRoundRect(4, ly, g_.singleW - 7, lh);
            d_.DrawRoundRect(5, ly + 1, g_.singleW - 9, lh - 2);
            int tw, th;
            Fit(in_.texts.vehicleLabel, s_.shortScreen ? 14 : 16, g_.singleW - 9, &tw, &th);
            d_.DrawText((g_.singleW - 9 - tw) / 2 + 4, ly + (s_.shortScreen ? 2 : 5), in_.texts.vehicleLabel, in_.font);
            return bottomRow;
        }
        RestrictionSign(0, 1, innerTop, g_.singleW, innerH);
        // RestrictionSign centres its picture, but RestrictionValue counts from fixed offsets, so
        // it gets a separate origin for 480-line screens. The value is drawn in phase 0 alone, so
        // it flashes while the sign stays.
        if (blink == 0) RestrictionValue(0, s_.high480 ? 17 : 1, innerTop + (s_.high480 ? 20 : 6));
        return bottomRow;
    }

    // The small camera box ends where the strip begins, so its position, its title and its muted
    // icon are all worked out from this line.
    int StripTop() const { return in_.screenHeight - in_.margin - g_.cellH; }

    void CameraBoxSmall(int blink) {
        int topRow, bottomRow;
        const int top = StripTop() - g_.smallH;
        Frame(1, 1, top, g_.smallW, &topRow, &bottomRow);
        CameraPictogram(1, blink, 1, top + topRow, g_.smallW, g_.smallH - topRow - bottomRow);
        if (in_.muted) {
            int mw, mh;
            d_.ImageSize(in_.commonSet, kMutedFrame, &mw, &mh);
            Image(in_.commonSet, kMutedFrame, g_.smallW - mw - 2, StripTop() - mh - bottomRow - 4);
        }
    }

    // textX is the absolute left edge of a 32-pixel text field, not an offset from x. Pictures 24
    // and 32 are the small partners of 23 and 31 in the large box.
    void WeightPlate(int x, int y, int textX) {
        Image(in_.warnSet, r_.value != 0 ? 24 : 32, x, y);
        if (r_.value == 0) return;
        const std::string text = Dimension(2, false) + "t";
        d_.SetColour(kBlack);
        int tw, th;
        Fit(text, 15, 32, &tw, &th);
        d_.DrawText((32 - tw) / 2 + textX, y + 15, text, in_.font);
    }

    void RestrictionStrip() {
        const int top = StripTop();
        d_.SetColour(kWhite);
        // The strip has two translucent cells: the sign goes on the white one at 1, and
        // DistanceDouble later writes on the red one at 57.
        d_.FillRectAlpha(1, top, g_.cellW, g_.cellH, 70, 100);
        d_.SetColour(kRed);
        d_.FillRectAlpha(57, top, g_.cellW, g_.cellH, 70, 100);
        if (r_.plate) {
            WeightPlate(1, top, 13);
            return;
        }
        RestrictionSign(1, 1, top, g_.cellW, g_.cellH);
        RestrictionValue(1, 1, top);
    }

    // WarningTextsOfProgram fills the names 0 to 22, so type 24 has to be mapped, here to 4; types
    // not listed use 10. An active restriction takes over the title in the single box, but in the
    // double layout the title belongs to the camera box.
    int TitleIndex(bool dbl) const {
        if (!dbl && in_.restrictionActive) return 10;
        const int t = in_.warningType;
        if (t <= 0) return 10;
        if (t == 24) return 4;
        if (t == 4 || t == 5 || t == 13 || t == 15 || t == 18 || t == 22) return t;
        return 10;
    }

    void Title(bool dbl) {
        const std::string& text = in_.texts.cameraNames[TitleIndex(dbl)];
        d_.SetColour(kWhite);
        const int boxW = dbl ? g_.smallW : g_.singleW;
        const int size = dbl ? (s_.wide ? 22 : 16) : (s_.wide ? 30 : 22);
        int tw, th;
        Fit(text, size, boxW - 10, &tw, &th);
        const int boxTop = dbl ? StripTop() - g_.smallH : in_.screenHeight - in_.margin - g_.singleH;
        const int fieldH = dbl ? (s_.wide ? 30 : 28) : (s_.wide ? 40 : 30);
        d_.DrawTextInRect((boxW - tw) / 2 + 1, boxTop - 2 + (s_.wide ? 8 : 4), boxW - 10, fieldH, text, in_.font);
    }

    // Converted distances are cut, not rounded: 250 m reads 273 in yards and 820 in feet, followed
    // by the unit text.
    std::string DistanceWithUnit(int64_t metres) const {
        char text[64];
        if (in_.distanceUnit == 1)
            std::snprintf(text, sizeof text, "%d%s", static_cast<int>(static_cast<double>(metres) * 1.0936), in_.texts.yards.c_str());
        else if (in_.distanceUnit == 2)
            std::snprintf(text, sizeof text, "%d%s", static_cast<int>(static_cast<double>(metres) * 3.28084), in_.texts.feet.c_str());
        else
            std::snprintf(text, sizeof text, "%dm", static_cast<int>(metres));
        return text;
    }

    void DistanceSingle(bool show, int bottomRow) {
        // A distance from 0 to 99 m shows the near text and a negative one shows nothing. Without
        // an active restriction no distance is drawn at all.
        if (!show || !in_.restrictionActive || in_.restrictionDistance < 0) return;
        // The whole distance: restrictions further than 32,767 m ahead are
        // reported too, and must not read as a wrapped number.
        const int32_t dist = in_.restrictionDistance;
        const std::string text = dist > 99 ? DistanceWithUnit(dist) : in_.texts.near;
        d_.SetColour(kWhite);
        int tw, th;
        Fit(text, s_.wide ? 30 : 20, g_.singleW - 10, &tw, &th);
        d_.DrawTextInRect((g_.singleW - tw) / 2 + 1, in_.screenHeight - in_.margin - bottomRow - 4, tw, th, text, in_.font);
    }

    void DistanceDouble() {
        if (in_.restrictionDistance <= 0) return;
        const std::string number = RestrictionDistanceLabel(in_);
        const std::string unit = in_.distanceUnit == 1 ? in_.texts.yards : in_.distanceUnit == 2 ? in_.texts.feet : "m";
        const int top = StripTop();
        d_.SetColour(kWhite);
        int tw, th;
        Sized(number, 16, &tw, &th);
        d_.DrawTextInRect(tw < 54 ? 56 + (54 - tw) / 2 : 57, top + 6, 54, 20, number, in_.font);
        Sized(unit, 16, &tw, &th);
        d_.DrawTextInRect(tw < 42 ? 56 + (54 - tw) / 2 : 57, top + 26, 42, 20, unit, in_.font);
    }

    void Label(int x, int w, bool smallFont, const std::string& text) {
        d_.SetColour(kWhite);
        int tw, th;
        Fit(text, smallFont && !s_.wide ? 10 : 16, w - 8, &tw, &th);
        d_.DrawTextInRect(x + (w - tw) / 2, g_.compactH - 20, w - 8, 21, text, in_.font);
    }

    void RestrictionBoxCompact(int blink, int x, int y, int w, int h) {
        x += s_.high480 ? 28 : 7;
        y += s_.high480 ? 19 : 0;
        if (r_.plate) {
            WeightPlate(x, y, x + 12);
            return;
        }
        RestrictionSign(2, x, y, w, h);
        if (blink == 0) RestrictionValue(2, x, y);
    }

    // Each Frame call comes before the contents of its box, which need the bottom row height and
    // must lie on top. Style 2 has no top row, so the contents start at y 1. Camera boxes are
    // labelled with name 10 whatever the warning type.
    void Compact(int blink, bool both) {
        int topRow, bottomRow;
        const std::string& camera = in_.texts.cameraNames[10];
        if (both) {
            Frame(2, 1, 1, g_.compactW, &topRow, &bottomRow);
            CameraPictogram(2, blink, 1, 1, g_.compactW, g_.compactH - bottomRow);
            Frame(2, g_.secondX, 1, g_.compactW, &topRow, &bottomRow);
            RestrictionBoxCompact(blink, g_.secondX, 1, g_.compactW, g_.compactH - bottomRow);
            Label(1, g_.compactW, true, camera);
            Label(g_.secondX, g_.compactW, false, RestrictionDistanceLabel(in_));
        } else if (in_.restrictionActive) {
            Frame(2, 1, 1, g_.compactW, &topRow, &bottomRow);
            RestrictionBoxCompact(blink, 1, 1, g_.compactW, g_.compactH - bottomRow);
            Label(1, g_.compactW, false, RestrictionDistanceLabel(in_));
        } else {
            Frame(2, 1, 1, g_.compactW, &topRow, &bottomRow);
            CameraPictogram(2, blink, 1, 1, g_.compactW, g_.compactH - bottomRow);
            Label(1, g_.compactW, true, camera);
        }
        if (in_.muted) {
            int mw, mh;
            d_.ImageSize(in_.commonSet, kMutedFrame, &mw, &mh);
            Image(in_.commonSet, kMutedFrame, 1, g_.compactH - mh - 20);
        }
    }

    MapDrawer& d_;
    const WarningPanelInput& in_;
    WarningPanelGeometry g_;
    Screen s_;
    RestrictionFields r_;
};

}  // namespace

// Width is tested before height, so an 800-wide screen takes the first set whatever its height.
// cellW and cellH are not set here and stay as the struct initialises them.
WarningPanelGeometry MakeWarningPanelGeometry(int screenWidth, int screenHeight) {
    WarningPanelGeometry g;
    if (screenWidth == 800) {
        g.singleW = 170, g.singleH = 217, g.smallW = 110, g.smallH = 160, g.compactW = 112, g.compactH = 109,
        g.secondX = 114;
    } else if (screenHeight == 234) {
        g.singleW = 110, g.singleH = 135, g.smallW = 70, g.smallH = 90, g.compactW = 70, g.compactH = 70, g.secondX = 72;
    } else {
        g.singleW = 137, g.singleH = 170, g.smallW = 110, g.smallH = 135, g.compactW = 70, g.compactH = 70,
        g.secondX = 72;
    }
    return g;
}

// Bits 0 to 3 hold the kind, bit 4 the imperial flag, bits 8 to 15 the subkind, read for kind 12
// alone, and bits 16 to 29 the value. 0x04E2070C gives kind 12, subkind 7 and value 1250, which
// the panel shows as "12%".
RestrictionFields DecodeRestrictionFlags(uint32_t flags) {
    RestrictionFields r;
    r.kind = static_cast<int>(flags & 0x0F);
    r.imperial = (flags & 0x10) != 0;
    // Bit 6 without bit 7 marks every limit that applies, so only a ban
    // without a measure (kind 6) is the plate of a vehicle class; a height
    // or weight limit shows its own sign and value.
    r.plate = r.kind == 6 && (flags & 0x40) != 0 && (flags & 0x80) == 0;
    r.subKind = r.kind == 12 ? static_cast<int>((flags >> 8) & 0xFF) : 0;
    r.value = static_cast<int>((flags >> 16) & 0x3FFF);
    return r;
}

WarningPanelTexts WarningTextsOfProgram() {
    WarningPanelTexts t;
    t.yards = GetText(kTextYards);
    t.near = GetText(kTextNear);
    t.feet = GetText(kTextFeet);
    t.vehicleLabel = GetTextE(29);
    for (int k = 0; k < 23; ++k) t.cameraNames[k] = GetCameraTypeName(k);
    return t;
}

// Gives the bare number without a unit: 1000 m becomes 1093 in yards or 3280 in feet. The 64-bit
// conversion is needed because a large 32-bit distance times 3.28084 no longer fits 32 bits.
std::string RestrictionDistanceLabel(const WarningPanelInput& in) {
    const int32_t d = in.restrictionDistance;
    if (d <= 0) return in.texts.near;
    const double scale = in.distanceUnit == 1 ? 1.0936 : in.distanceUnit == 2 ? 3.28084 : 1.0;
    return std::to_string(static_cast<int64_t>(static_cast<double>(d) * scale));
}

// Digits are cut, not rounded: 4.25 m reads "4.2m" and 4.05 m reads "4m". Feet are shown as whole
// numbers. Layout 2 on screens that are not 800 wide leaves the unit out, and a height of 0 or
// less gives an empty text.
std::string BridgeHeightText(const WarningPanelInput& in, int layout) {
    float height = in.warningValue;
    if (in.valueImperial && in.heightsInMetres) height = FeetToMetres(height);
    else if (!in.valueImperial && !in.heightsInMetres) height = static_cast<float>(MetresToFeetStep(height));
    if (height <= 0) return {};
    const bool compactSmall = layout == 2 && in.screenWidth != 800;
    const int whole = static_cast<int>(height);
    const int tenth = static_cast<int>((height - static_cast<float>(whole)) * 10);
    char text[32];
    if (!in.heightsInMetres) std::snprintf(text, sizeof text, compactSmall ? "%d" : "%dft", whole);
    else if (tenth < 1) std::snprintf(text, sizeof text, compactSmall ? "%d" : "%dm", whole);
    else std::snprintf(text, sizeof text, compactSmall ? "%d.%0d" : "%d.%0dm", whole, tenth);
    return text;
}

void DrawWarningPanel(MapDrawer& d, const WarningPanelInput& in, int blink, bool showDistance, bool both) {
    Panel(d, in).Draw(blink, showDistance, both);
}

// A camera warning counts as visible with a distance above 0 or in zone mode, a restriction on the
// truck edition with a distance above 0. If neither holds, no point is a hit.
bool HitTestWarningPanel(const WarningPanelInput& in, int x, int y, bool cameraActive, bool zoneMode) {
    const bool visible = (in.warningShown == 1 && (in.cameraDistance > 0 || zoneMode)) ||
                         (in.truckEdition && in.restrictionActive == 1 && in.restrictionDistance > 0);
    if (!visible) return false;
    const WarningPanelGeometry g = MakeWarningPanelGeometry(in.screenWidth, in.screenHeight);
    int w = g.singleW, h = g.singleH;
    int top = in.screenHeight - in.margin - h;
    // Has to follow the condition by which Panel::Draw chooses the compact layout, or points would
    // be tested against the wrong place. With a camera and a restriction together the width
    // doubles, to 224 or 140.
    if (in.hasRoute && in.laneRows > 0) {
        top = 1;
        w = in.screenWidth == 800 ? 112 : 70;
        h = in.screenWidth == 800 ? 109 : 70;
        if (cameraActive && in.restrictionActive) w *= 2;
    }
    return x >= 1 && x <= w + 1 && y >= top && y <= top + h;
}

}  // namespace nav
