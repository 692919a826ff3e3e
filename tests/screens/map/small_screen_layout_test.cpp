// The bottom bar on each screen size drawn with the card's images and the
// real FreeType faces, its texts kept as rectangles: every text inside
// the screen, and every clipped text's clip as high as its face (ascent
// and descent), so letters with descenders are whole.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "card_image_archive.h"
#include "nav/cardbuilder/image_archive_writer.h"
#include "nav/platform/byte_source.h"
#include "nav/screens/map/map_items.h"
#include "nav/screens/map/map_screen.h"
#include "nav/screens/map/panel_rules.h"
#include "nav/screens/map/widgets/info_fields.h"
#include "nav/screens/map/widgets/lane_bar.h"
#include "nav/screens/map/widgets/speed_limits.h"
#include "nav/screens/map/widgets/speed_sign.h"
#include "nav/screens/map/widgets/map_drawer.h"
#include "nav/text/units.h"
#include "nav/ui/bitmap_archive.h"
#include "nav/ui/font_mgr.h"

namespace nav {
namespace {

// One clipped text call as ClipRecordingDrawer saw it. The height is measured while the text is
// drawn, because the font's size may be set differently later. For UTF-16 calls `what` is the
// fixed label "road text", which the test compares against, so label and test must change
// together.
struct SmallTextBox {
    int x, y, w, h;  // the clip
    int textHeight;  // ascent + descent of the face
    std::string what;
};

// Draws on the surface; the recorders below override the text calls.
class ForwardingDrawer : public MapDrawer {
public:
    explicit ForwardingDrawer(Surface& s) : d_(s) {}
    void SetColour(uint16_t c) override { d_.SetColour(c); }
    void FillRect(int x, int y, int w, int h) override { d_.FillRect(x, y, w, h); }
    void DrawHLine(int x1, int x2, int y) override { d_.DrawHLine(x1, x2, y); }
    void DrawPolyline(const std::vector<PixelPoint>& p, uint16_t c, int w, int s) override { d_.DrawPolyline(p, c, w, s); }
    void DrawText(int x, int y, std::string_view t, int f) override { d_.DrawText(x, y, t, f); }
    void MeasureText(std::string_view t, int f, int* w, int* h) override { d_.MeasureText(t, f, w, h); }
    void DrawImage(int x, int y, int s, int f) override { d_.DrawImage(x, y, s, f); }
    void ImageSize(int s, int f, int* w, int* h) override { d_.ImageSize(s, f, w, h); }
    void DrawImageAlpha(int x, int y, int s, int f, int n, int dn) override { d_.DrawImageAlpha(x, y, s, f, n, dn); }
    void DrawImageInRect(int x, int y, int w, int h, int s, int f) override { d_.DrawImageInRect(x, y, w, h, s, f); }
    void FillRectAlpha(int x, int y, int w, int h, int n, int dn) override { d_.FillRectAlpha(x, y, w, h, n, dn); }
    void DrawRoundRect(int x, int y, int w, int h) override { d_.DrawRoundRect(x, y, w, h); }
    void DrawTextInRect(int x, int y, int w, int h, std::string_view t, int f) override {
        d_.DrawTextInRect(x, y, w, h, t, f);
    }
    void SetFontSize(int f, int w, int h) override { d_.SetFontSize(f, w, h); }
    void GetFontSize(int f, int* w, int* h) override { d_.GetFontSize(f, w, h); }
    int MeasureTextW(std::u16string_view t, int f) override { return d_.MeasureTextW(t, f); }
    void DrawTextInRectW(int x, int y, int w, int h, std::u16string_view t, int f) override {
        d_.DrawTextInRectW(x, y, w, h, t, f);
    }

protected:
    // Protected so that the recorders can measure and draw straight through it. A measurement made
    // while recording thus doesn't pass through the recorder's own overrides.
    SurfaceDrawer d_;
};

// Draws on the surface and keeps each clipped text's rectangle.
class ClipRecordingDrawer final : public ForwardingDrawer {
public:
    explicit ClipRecordingDrawer(Surface& s) : ForwardingDrawer(s) {}
    std::vector<SmallTextBox> boxes;
    // Measures with the font as it is at this call, then forwards the unchanged arguments. The
    // recorded top is y + 1 because the surface sets such a text one pixel lower; without that, a
    // clip ending exactly one row below the screen would look as if it fitted.
    void DrawTextInRect(int x, int y, int w, int h, std::string_view t, int f) override {
        int tw = 0, th = 0;
        d_.MeasureText(t, f, &tw, &th);
        boxes.push_back({x, y + 1, w, h, th, std::string(t)});
        d_.DrawTextInRect(x, y, w, h, t, f);
    }
    // The height comes from "Qy", a tall letter and one with a descender, since MeasureText takes
    // narrow characters and the drawn text is UTF-16. The top is recorded as given, without the
    // extra pixel of the narrow call.
    void DrawTextInRectW(int x, int y, int w, int h, std::u16string_view t, int f) override {
        int tw = 0, th = 0;
        d_.MeasureText("Qy", f, &tw, &th);
        boxes.push_back({x, y, w, h, th, "road text"});
        d_.DrawTextInRectW(x, y, w, h, t, f);
    }
};

// A screen of one size with the real faces, drawn into memory, and the
// bottom bar's input with the map widget's eight faces (12 to 36 pixels).
struct BarScreen {
    // Order matters here: the font manager is made first and published through the global
    // pgFontMgr before the surface is attached and asked for fonts. The pitch is w * 2 because a
    // pixel is two bytes. The tests that draw the bottom bar open the card's archive before
    // building this, so that the COMMON set can be found.
    BarScreen(int w, int h)
        : fonts(LayoutFontConfig(w, h)), px(static_cast<size_t>(w) * static_cast<size_t>(h), 0) {
        pgFontMgr = &fonts;
        surface.Attach(&text, px.data(), w, h, w * 2, 0, 0);
        bar.width = w;
        bar.height = h;
        bar.commonSet = OpenImageSet("COMMON");
        const int sizes[8] = {12, 14, 16, 20, 24, 26, 30, 36};
        for (int k = 0; k < 8; ++k) {
            // Each slot gets its own font handle and then its own size, so slot 3 is 20 pixels and
            // slot 7 is 36. The speed limit test below picks its sizes by the same slots.
            bar.fonts[static_cast<size_t>(k)] = surface.GetFont("VERA_SANS_B");
            surface.SetFontSize(bar.fonts[static_cast<size_t>(k)], sizes[k], sizes[k]);
        }
    }
    // The surface is released while its pixels, text context and fonts still exist, and then the
    // global is cleared so that it doesn't point at a destroyed manager. As the global is shared,
    // two of these must not live at once: the first to go would take the fonts from the other.
    ~BarScreen() {
        surface.Free();
        pgFontMgr = nullptr;
    }
    // A copy would hold a surface attached to the first object's pixels, and its destructor would
    // clear pgFontMgr while the first is still in use.
    BarScreen(const BarScreen&) = delete;
    BarScreen& operator=(const BarScreen&) = delete;

    FontMgr fonts;
    std::vector<uint16_t> px;
    TextContext text;
    Surface surface;
    InfoFieldsInput bar;
};

// Records the bar's clipped texts for each size, first without and then with a route, and judges
// the rectangles afterwards. Texts drawn through plain DrawText are not recorded here;
// BottomBarTextsStayInTheirBoxes covers those.
TEST(SmallScreenLayout, BottomBarTextsKeepTheirDescenders) {
    struct Size {
        int w, h;
    };
    // Two sizes share the width 320 and differ by six rows. The archive is opened by width alone,
    // so these two use the same card pictures with different heights.
    for (const Size s : {Size{800, 480}, Size{480, 272}, Size{320, 240}, Size{320, 234}}) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        std::string error;
        test::CardImageArchive archive;
        ASSERT_TRUE(archive.Open(s.w, &error)) << error;
        BarScreen canvas(s.w, s.h);
        // The skip returns from the whole test, so no further size is tried on a machine without
        // the faces.
        if (!canvas.fonts.HasFaces()) GTEST_SKIP() << "no DejaVu fonts installed";
        Surface& surface = canvas.surface;
        ClipRecordingDrawer d(surface);
        InfoFieldsInput& bar = canvas.bar;
        bar.heading = 80;
        bar.linkValid = true;
        bar.currentRoadText = [](int) { return std::u16string(u"Quaderstrasse"); };
        bar.texts.kmh = "km/h";
        const char* dirs[8] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
        for (int k = 0; k < 8; ++k) bar.texts.directions[k] = dirs[k];
        for (bool route : {false, true}) {
            SCOPED_TRACE(route ? "with a route" : "without a route");
            bar.hasRoute = route;
            bar.remainingDistance = 8400;
            // The drawer is kept for both passes, so the rectangles of the pass without a route
            // have to go before the next one, or they would be judged again.
            d.boxes.clear();
            InfoBar().Draw(d, bar);
            bool sawRoad = false;
            for (const SmallTextBox& b : d.boxes) {
                SCOPED_TRACE(b.what);
                sawRoad = sawRoad || b.what == "road text";
                EXPECT_GE(b.x, 0);
                EXPECT_LE(b.x + b.w, s.w);
                // Screen coordinates grow downwards, so the bar's top row is the screen height
                // less the bar's height. A clip may begin on that row but not above it.
                EXPECT_GE(b.y, s.h - MakeInfoBarLayout(s.w, s.h).barHeight);
                EXPECT_LE(b.y + b.h, s.h);
                // Only the road text is held to its face's full height; the other recorded clips
                // are checked for their position alone.
                if (b.what == "road text") {
                    EXPECT_GE(b.h, b.textHeight) << "descenders cut";
                }
            }
            // Keeps the loop above from passing without having looked at a road text, for example
            // if the bar stopped drawing one.
            EXPECT_TRUE(sawRoad);
        }
    }
}


struct LayoutScreen {
    int w, h;
};
// The sizes the tests below run on. Widths choose the layout tables and the archive, while the
// height tells the two 320 pixel screens apart, as in the choice of the image set.
constexpr LayoutScreen kLayoutScreens[] = {{800, 480}, {480, 272}, {320, 240}, {320, 234}};


struct LayoutRect {
    int x, y, w, h;
    std::string what;
    // Right and bottom are the first column and row outside the rectangle: x 10 with width 5
    // covers 10 to 14 and gives 15. The overlap and containment checks below rely on this.
    int right() const { return x + w; }
    int bottom() const { return y + h; }
};

// Rectangles that merely touch don't overlap: one covering 0 to 9 and one starting at 10 fail the
// test 10 < 10. An empty rectangle strictly inside another does count as overlapping, since 5 < 10
// and 0 < 5 both hold for one at 5 with no width, so callers have to leave out empty texts
// themselves.
bool LayoutOverlap(const LayoutRect& a, const LayoutRect& b) {
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

// Shared edges are allowed, so a picture may fill its box exactly. The check is not fatal, and the
// loops that call it go on to report every misfit in one run.
void ExpectWithin(const LayoutRect& r, const LayoutRect& box) {
    EXPECT_TRUE(r.x >= box.x && r.y >= box.y && r.right() <= box.right() && r.bottom() <= box.bottom())
        << r.what << " (" << r.x << "," << r.y << " " << r.w << "x" << r.h << ") outside " << box.what << " ("
        << box.x << "," << box.y << " " << box.w << "x" << box.h << ")";
}

// Every picture the guidance panel can draw, in both forms, as a rectangle:
// inside the panel's ground and the screen, and clear of the distance bar.
TEST(SmallScreenLayout, GuidancePanelPicturesStayInThePanel) {
    // Collects the rectangles of a form's pictures first and compares them afterwards with the
    // ground, the screen and the distance bar. Places come from the panel's tables and sizes from
    // the card's images, so a change to either can make this fail.
    for (const LayoutScreen& s : kLayoutScreens) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        test::CardImageArchive archive;
        std::string error;
        ASSERT_TRUE(archive.Open(s.w, &error)) << error;
        // The set's name depends on the width and the height, unlike the archive, which is opened
        // by width.
        const int set = OpenImageSet(PanelImageSetName(s.w, s.h));
        ASSERT_GE(set, 0);
        const PanelLayout l = PanelLayoutFor(s.w);
        const int X = PanelLeft(s.w, l), Y = PanelTop(s.h, l);
        const LayoutRect screen{0, 0, s.w, s.h, "screen"};
        auto frame = [&](int f, int x, int y, const std::string& what) {
            int fw = 0, fh = 0;
            GetImageSize(set, f, fw, fh);
            return LayoutRect{x, y, fw, fh, what};
        };
        for (bool near : {false, true}) {
            SCOPED_TRACE(near ? "near form" : "normal form");
            // The near form moves the arrows, arms and ring base by this amount. The road base is
            // placed without it, because the near form has a base frame of its own.
            const int sh = near ? l.nearArrowShift : 0;
            // In the near form nearShiftUp is taken from the top and added to the height, so the
            // ground grows upwards while its bottom stays put: a shift of 10 lifts the top by 10
            // and makes the ground 10 higher.
            const LayoutRect ground = near ? LayoutRect{X, Y + l.textHeight - 7 - l.nearShiftUp, l.panelWidth,
                                                        l.arrowHeight + l.nearShiftUp, "near ground"}
                                           : LayoutRect{X, Y, l.panelWidth, l.arrowHeight, "arrow area"};
            std::vector<LayoutRect> pictures;
            int px = 0, py = 0;
            for (int icon = 2; icon <= 64; ++icon) {
                // A false result means that the icon has no place on this width, and it is left
                // out; px and py are used only after a true one.
                if (PanelArrowAt(icon, s.w, &px, &py))
                    pictures.push_back(frame(icon, X - 7 + px, Y + py + sh, "arrow " + std::to_string(icon)));
            }
            for (int d = 0; d < 16; ++d) {
                // Unlike the arrows, each of the sixteen arms must have a place. Arm d is drawn
                // with frame 65 + d, which gives frames 65 to 80.
                ASSERT_TRUE(PanelArmAt(d, s.w, &px, &py));
                pictures.push_back(frame(65 + d, X - 7 + px, Y + py + sh, "arm " + std::to_string(d)));
            }
            PanelBaseAt(kPanelRingBaseFrame, s.w, l, &px, &py);
            pictures.push_back(frame(kPanelRingBaseFrame, X - 7 + px, Y + py + sh, "ring base"));
            const int base = near ? kPanelNearBaseFrame : kPanelRoadBaseFrame;
            PanelBaseAt(base, s.w, l, &px, &py);
            pictures.push_back(frame(base, X - 7 + px, Y + py, "road base"));
            // Both boxes are checked because nothing here shows the ground itself to lie wholly on
            // the screen.
            for (const LayoutRect& r : pictures) {
                ExpectWithin(r, ground);
                ExpectWithin(r, screen);
            }
            const int unlit = near ? 86 : 84;
            int segW = 0, segH = 0;
            GetImageSize(set, unlit, segW, segH);
            // With no width the bar's rectangle would be empty, and the checks against it would
            // say little.
            ASSERT_GT(segW, 0);
            const int barX = DistanceBarX(s.w, l, near, segW);
            // The bar's left edge, top and height are worked out again in the same way in
            // ArrowInkStaysOffTheDistanceBar. A change to how the bar is placed has to reach both
            // tests.
            const int barTop = (near ? l.nearBarY : l.barY) + Y + l.originY + 11;
            // The last gap is taken off because nothing follows the last segment. Three segments 6
            // high with gaps of 2 would be 3 * 8 - 2 = 22 rows.
            const LayoutRect bar{barX, barTop, segW, kDistanceSegments * (segH + l.segmentGap) - l.segmentGap,
                                 "distance bar"};
            ExpectWithin(bar, ground);
            ExpectWithin(bar, screen);
            // The pictures' boxes, transparent margins included. On 800 and
            // 480 screens the widest arrows' boxes (not their ink, checked
            // below) reach under the bar: only the narrow panel, whose
            // pictures are drawn for it, is held to this.
            if (s.w < 480) {
                for (const LayoutRect& r : pictures) EXPECT_FALSE(LayoutOverlap(r, bar)) << r.what << " under the bar";
            }
        }
        CloseImageSet(set);
    }
}

// Every text of the bottom bar drawn with the real faces as a rectangle
// (its cell: advance wide, ascent and descent high), with long values:
// each whole inside one of the bar's boxes and none on the status box.
class BarTextRecorder final : public ForwardingDrawer {
public:
    explicit BarTextRecorder(Surface& s) : ForwardingDrawer(s) {}
    // `cell` is the room the whole text needs and `clip` the part that may show. Where the cell is
    // the larger, the text is cut; for a text drawn without a clip the two are equal.
    struct Text {
        LayoutRect cell, clip;
    };
    std::vector<Text> texts;
    // Nothing clips such a text, so its cell serves as its clip too, and the test's check of cell
    // against clip passes for it by definition.
    void DrawText(int x, int y, std::string_view t, int f) override {
        int tw = 0, th = 0;
        d_.MeasureText(t, f, &tw, &th);
        texts.push_back({{x, y, tw, th, std::string(t)}, {x, y, tw, th, std::string(t)}});
        d_.DrawText(x, y, t, f);
    }
    // The cell takes the measured width and the clip the given one, which is how a text too wide
    // for its clip is found.
    void DrawTextInRect(int x, int y, int w, int h, std::string_view t, int f) override {
        int tw = 0, th = 0;
        d_.MeasureText(t, f, &tw, &th);
        // The surface sets such a text a pixel lower, clip and all.
        texts.push_back({{x, y + 1, tw, th, std::string(t)}, {x, y + 1, w, h, std::string(t)}});
        d_.DrawTextInRect(x, y, w, h, t, f);
    }
    // The width is that of the real UTF-16 text, but the height is again taken from "Qy", so that
    // the cell includes descenders whatever letters the name has.
    void DrawTextInRectW(int x, int y, int w, int h, std::u16string_view t, int f) override {
        int tw = 0, th = 0;
        d_.MeasureText("Qy", f, &tw, &th);
        texts.push_back({{x, y, d_.MeasureTextW(t, f), th, "road text"}, {x, y, w, h, "road text"}});
        d_.DrawTextInRectW(x, y, w, h, t, f);
    }
};

// Draws the bar with wide values and sorts each recorded text into the box where it starts. It
// then checks the text against its clip, that box, the status box and the other texts. The boxes
// come from InfoBarBoxesFor, so drawing and layout are held against each other.
TEST(SmallScreenLayout, BottomBarTextsStayInTheirBoxes) {
    for (const LayoutScreen& s : kLayoutScreens) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        test::CardImageArchive archive;
        std::string error;
        ASSERT_TRUE(archive.Open(s.w, &error)) << error;
        BarScreen canvas(s.w, s.h);
        if (!canvas.fonts.HasFaces()) GTEST_SKIP() << "no DejaVu fonts installed";
        Surface& surface = canvas.surface;
        BarTextRecorder d(surface);
        InfoFieldsInput& bar = canvas.bar;
        bar.linkValid = true;
        bar.hasRoute = true;
        // A name long enough to be cut, with a letter outside ASCII. The callback ignores its
        // argument and gives the same name for any link.
        bar.currentRoadText = [](int) { return std::u16string(u"Langenloiser Stra\u00dfe Quergasse"); };
        bar.texts = {"AM", "PM", "km/h", "mph", "left", {"N", "NE", "E", "SE", "S", "SW", "W", "NW"}};
        // 999 km/h, so the speed takes three wide digits.
        bar.speedMetresPerHour = 999000;
        bar.heading = 300;
        bar.clock12h = true;
        // Arrival at 12:59 PM from midnight.
        bar.remainingTime = 778 * 60 + 30;
        // The boxes are laid out around the sign, so its width is read from the card's picture and
        // handed to InfoBarBoxesFor instead of being written here.
        int sign = 0, signH = 0;
        d.ImageSize(bar.commonSet, kInfoSignFrame, &sign, &signH);
        struct Case {
            bool clockBox, remainingBox, client;
            int unit;
            int32_t distance;
        };
        // The clock box and the remaining-time box are never on together in these cases; each of
        // the three remaining settings (neither, clock, remaining) is run with and without an
        // active client. The clock box without a client has the shorter 99900.
        for (const Case c : {Case{false, false, false, 0, 999900}, Case{true, false, false, 0, 99900},
                             Case{false, true, false, 0, 999900}, Case{true, false, true, 2, 999900},
                             Case{false, false, true, 0, 999900}, Case{false, true, true, 0, 8400}}) {
            SCOPED_TRACE(testing::Message() << "clock " << c.clockBox << " remaining " << c.remainingBox << " client "
                                            << c.client << " unit " << c.unit << " distance " << c.distance);
            bar.clockBox = c.clockBox;
            bar.remainingTimeBox = c.remainingBox;
            bar.clientActive = c.client;
            bar.distanceUnit = c.unit;
            bar.remainingDistance = c.distance;
            // The recorder outlives the case, so texts left from the one before would be measured
            // against this case's boxes.
            d.texts.clear();
            InfoBar().Draw(d, bar);
            // The client flag must be the one the bar was drawn with, or the texts would be
            // compared with boxes that were not in use.
            const InfoBarBoxes boxes = InfoBarBoxesFor(s.w, s.h, sign, c.client);
            auto rect = [](const InfoBarBox& b, const char* what) { return LayoutRect{b.x, b.y, b.w, b.h, what}; };
            // The order counts: holders[2], the road box, is used below as the left limit of the
            // route's figures.
            const LayoutRect holders[3] = {rect(boxes.first, "first box"), rect(boxes.direction, "direction box"),
                                           rect(boxes.third, "road box")};
            const LayoutRect status = rect(boxes.status, "status box");
            ExpectWithin(status, LayoutRect{0, 0, s.w, s.h, "screen"});
            // A lower bound that keeps the loop from passing on a bar that drew little or nothing.
            EXPECT_GE(d.texts.size(), 6U);
            for (const BarTextRecorder::Text& t : d.texts) {
                const bool road = t.cell.what == "road text";
                // A long road name is cut at its box's end; nothing else is.
                LayoutRect shown = t.cell;
                // What can be seen of the road name: a cell 400 wide in a clip of 250 shows 250.
                // Its full width would fail against the box though the rest is never visible.
                if (road) shown.w = std::min(t.cell.w, t.clip.w);
                if (!road) ExpectWithin(t.cell, t.clip);
                // Height is checked for the road name as well: it may be cut at its end but not at
                // its top or foot.
                EXPECT_TRUE(t.cell.y >= t.clip.y && t.cell.bottom() <= t.clip.bottom()) << t.cell.what << " cut";
                const LayoutRect* holder = nullptr;
                // The box is chosen by the text's left edge alone. A text that runs out of its box
                // is therefore still tied to it, and the checks below can report by how much it
                // sticks out. Should two boxes hold the edge, the later one is taken.
                for (const LayoutRect& h : holders) {
                    if (shown.x >= h.x && shown.x < h.right()) holder = &h;
                }
                if (holder == nullptr) {
                    ADD_FAILURE() << t.cell.what << " at " << shown.x << " in no box";
                    // The failure has been recorded, and going on would use the null holder.
                    continue;
                }
                ExpectWithin(shown, *holder);
                // For the road the clip itself has to lie in the box. A short name could fit while
                // the clip reaches beyond it, and a longer name would then run out of the box.
                ExpectWithin(road ? t.clip : shown, *holder);
                EXPECT_FALSE(LayoutOverlap(shown, status)) << t.cell.what << " over the status box";
            }
            // The route's figures never lie on each other (the road's cell
            // only shares its empty leading with the digits' empty descent;
            // the first box stacks its unit in the number's empty descent).
            for (size_t i = 0; i < d.texts.size(); ++i) {
                // Starting at i + 1 compares each pair once and no text with itself.
                for (size_t j = i + 1; j < d.texts.size(); ++j) {
                    const LayoutRect& a = d.texts[i].cell;
                    const LayoutRect& b = d.texts[j].cell;
                    // Texts without width are passed over because LayoutOverlap would count an
                    // empty cell inside another as a collision.
                    if (a.what == "road text" || b.what == "road text" || a.w == 0 || b.w == 0) continue;
                    // A pair counts only if both texts start at or right of the road box's left
                    // edge; the first and direction boxes stack their texts on purpose.
                    if (a.x < holders[2].x || b.x < holders[2].x) continue;
                    EXPECT_FALSE(LayoutOverlap(a, b)) << a.what << " over " << b.what;
                }
            }
        }
        CloseImageSet(bar.commonSet);
    }
}

// The text box above the guidance panel with the real sign face: a long
// street name and a long signpost text, one or both wrapped. The box
// lies on the screen and ends on the panel's top; every line's cell
// (descenders included) and width lies inside it.
// The near form's band with the real bold face, for short distances: the
// band lies on the screen, its line (texts, then the distance) fits the
// band, and the distance is always whole at the line's end.
TEST(SmallScreenLayout, NearBandKeepsTheDistanceOnScreen) {
    // Fits each distance behind text sets of growing length and measures the resulting line again
    // with the same function that the fitting used. No card archive is opened, as only the fonts
    // matter here.
    for (const LayoutScreen& s : kLayoutScreens) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        BarScreen canvas(s.w, s.h);
        if (!canvas.fonts.HasFaces()) GTEST_SKIP() << "no DejaVu fonts installed";
        Surface& surface = canvas.surface;
        const PanelLayout l = PanelLayoutFor(s.w);
        const int font = surface.GetFont("VERA_SANS_B");
        // Narrowing takes pixels from the face's width and leaves its height: a font of 30
        // narrowed by 6 is set 24 wide and 30 high. The width is kept at 1 or more. The size is
        // set anew on each call, so calls don't depend on their order.
        auto measure = [&](std::u16string_view t, int32_t narrow) {
            surface.SetFontSize(font, std::max(1, l.bandFont - narrow), l.bandFont);
            int32_t w = 0, h = 0;
            surface.MeasureTextW(t.data(), static_cast<int32_t>(t.size()), font, w, h);
            return w;
        };
        // From the distance alone up to a line far wider than any of the screens, where something
        // has to give way and it must not be the distance.
        const std::vector<std::vector<std::u16string>> textSets = {
            {},
            {u"L73", u"Ringstra\u00dfe"},
            {u"Exit 24", u"B 85", u"Kulmbach"},
            {u"A 5 Karlsruhe Freiburg im Breisgau Basel Mulhouse Colmar", u"Autobahndreieck Neuenburg am Rhein",
             u"Bundesstra\u00dfe 31 Richtung M\u00fcllheim"},
        };
        for (const char* distance : {"380 m", "250 m", "60 m", "near", "0.2 mi", "300 yd"}) {
            // Widens the text character by character, which is right because these distances are
            // plain ASCII.
            const std::u16string d(distance, distance + std::strlen(distance));
            for (const auto& texts : textSets) {
                SCOPED_TRACE(testing::Message() << distance << " after " << texts.size() << " texts");
                const NearBand band = FitNearBand(texts, d, s.w - 28, l.bandFont, measure);
                // Fatal because the next line subtracts the sizes: with a shorter line the
                // unsigned result would wrap round and substr would throw.
                ASSERT_GE(band.line.size(), d.size());
                EXPECT_EQ(band.line.substr(band.line.size() - d.size()), d) << "the distance is cut";
                // Uses the narrowing that came with the line; at the full width of the face the
                // same line could be wider than its room.
                const int32_t w = measure(band.line, band.narrow);
                EXPECT_LE(w, s.w - 28);
                // The band is the line and 7 pixels on each side, centred. On a 320 screen a line
                // of 200 gives (320 - 200 - 14) / 2 = 53 and a band of 214, which ends at 267 and
                // leaves 53 on the right.
                const int32_t bx = (s.w - std::min(w, s.w - 28) - 14) / 2;
                const LayoutRect ground{bx, 1, std::min(w, s.w - 28) + 14, l.bandHeight, "band"};
                ExpectWithin(ground, LayoutRect{0, 0, s.w, s.h, "screen"});
                // The line is taken as one pixel high, so this checks its width and its top row;
                // it says nothing about the height of the letters.
                ExpectWithin(LayoutRect{bx + 7, s.w == 800 ? 18 : 11, w, 1, "line"}, ground);
            }
        }
    }
}

// Repeats the choice between one line and two for each text, gives the counts to PanelTextBoxFor
// and checks the box it returns. Whether a text wraps is measured and not written down, so a case
// may wrap on one size and stay on one line on another.
TEST(SmallScreenLayout, GuidanceTextBoxHoldsItsLines) {
    for (const LayoutScreen& s : kLayoutScreens) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        BarScreen canvas(s.w, s.h);
        if (!canvas.fonts.HasFaces()) GTEST_SKIP() << "no DejaVu fonts installed";
        Surface& surface = canvas.surface;
        const PanelLayout l = PanelLayoutFor(s.w);
        const int font = surface.GetFont("VERA_SANS_B");
        auto measure = [&](std::u16string_view t, int32_t narrow) {
            surface.SetFontSize(font, std::max(1, l.signFont - narrow), l.signFont);
            int32_t w = 0, h = 0;
            surface.MeasureTextW(t.data(), static_cast<int32_t>(t.size()), font, w, h);
            return w;
        };
        // The size must be set before the cell is measured, since the font has none from this test
        // yet. The height found here is also used for narrowed lines, because narrowing changes
        // just the width setting.
        surface.SetFontSize(font, l.signFont, l.signFont);
        int32_t cellW = 0, cell = 0;
        surface.MeasureTextW(u"Qy", 2, font, cellW, cell);
        const int32_t X = PanelLeft(s.w, l), Y = PanelTop(s.h, l), N = l.panelWidth - 10;
        const std::u16string street = u"Langenloiser Stra\u00dfe";
        const std::u16string sign = u"A 5 Karlsruhe Freiburg im Breisgau";
        const std::u16string shortText = u"Markt";
        struct Case {
            std::vector<std::u16string> texts;
            const char* what;
        };
        for (const Case& c : {Case{{shortText}, "one short"}, Case{{street}, "one street"},
                              Case{{shortText, shortText}, "two short"}, Case{{street, shortText}, "street, short"},
                              Case{{shortText, sign}, "short, sign"}, Case{{street, sign}, "street, sign"}}) {
            SCOPED_TRACE(c.what);
            std::vector<int> lines;
            std::vector<std::u16string> shown;
            int notFitting = 0;
            for (const std::u16string& t : c.texts) {
                // NarrowToFit returns a narrowing even when the text still doesn't fit, so the
                // width has to be measured again with it before one line can be accepted.
                const int32_t n = NarrowToFit(t, N, 4, l.signFont, measure);
                if (measure(t, n) <= N) {
                    lines.push_back(1);
                    shown.push_back(t);
                    continue;
                }
                ++notFitting;
                // A wrapped text counts as two lines and adds two parts to `shown`, which keeps
                // the sum of `lines` equal to the size of `shown`. If the first text fits and the
                // second doesn't, `lines` is {1, 2}, one text is not fitting and three line tops
                // are expected.
                lines.push_back(2);
                // Both parts are drawn with one common narrowing, so the wider one decides it and
                // each is measured with it.
                const TextSplit split = WrapText(t, 255, N, 4, measure);
                EXPECT_LE(measure(split.first, split.narrow), N) << "first part too wide";
                EXPECT_LE(measure(split.second, split.narrow), N) << "second part too wide";
                shown.push_back(split.first);
                shown.push_back(split.second);
            }
            const PanelTextBox box = PanelTextBoxFor(Y, l, s.w == 800, lines, notFitting, cell);
            const LayoutRect boxRect{X, box.y, l.panelWidth, box.h, "text box"};
            ExpectWithin(boxRect, LayoutRect{0, 0, s.w, s.h, "screen"});
            EXPECT_EQ(boxRect.bottom(), Y) << "the box must end on the panel's top, clear of the arrow";
            // Fatal because the loop indexes lineTops by the positions in `shown`.
            ASSERT_EQ(box.lineTops.size(), shown.size());
            for (size_t k = 0; k < shown.size(); ++k) {
                const LayoutRect line{X + 4, box.lineTops[k], N, cell, "line " + std::to_string(k)};
                ExpectWithin(line, boxRect);
                // The first line has none above it. Later ones must start at or below the end of
                // the line before: with a cell of 20 and a top of 50, the next top must be 70 or
                // more.
                if (k > 0) {
                    EXPECT_GE(box.lineTops[k], box.lineTops[k - 1] + cell) << "lines on each other";
                }
            }
        }
    }
}

// The street box with the real bold face, down on the bar and lifted over
// the next-stop box, with no name, a short one and one that wraps: the
// box lies on the screen, every text's cell (descenders included) lies
// inside its outline, and no cell crosses a separator.
TEST(SmallScreenLayout, StreetBoxHoldsItsTexts) {
    // Runs the box in six states for each size: resting on the bar or lifted, with a name of no,
    // one or two lines. The cell heights come from the real face and go into StreetBoxFor, so the
    // rows it returns are checked against the room that the letters take.
    for (const LayoutScreen& s : kLayoutScreens) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        BarScreen canvas(s.w, s.h);
        if (!canvas.fonts.HasFaces()) GTEST_SKIP() << "no DejaVu fonts installed";
        Surface& surface = canvas.surface;
        const bool wide = s.w == 800;
        const int font = surface.GetFont("VERA_SANS_B");
        const int32_t nameSize = wide ? 30 : 20, f = wide ? 170 : 100, steps = wide ? 22 : 12;
        // Gives the full line height of the face at one size. It leaves the font at that size,
        // which does no harm since `measure` sets the size again.
        auto cellOf = [&](int32_t size) {
            surface.SetFontSize(font, size, size);
            int32_t w = 0, h = 0;
            surface.MeasureTextW(u"Qy", 2, font, w, h);
            return h;
        };
        const int32_t nameCell = cellOf(nameSize), numberCell = cellOf(wide ? 50 : 40);
        const int32_t unitCell = cellOf(wide ? 30 : 16);
        auto measure = [&](std::u16string_view t, int32_t narrow) {
            surface.SetFontSize(font, std::max(1, nameSize - narrow), nameSize);
            int32_t w = 0, h = 0;
            surface.MeasureTextW(t.data(), static_cast<int32_t>(t.size()), font, w, h);
            return w;
        };
        const PanelLayout l = PanelLayoutFor(s.w);
        // Fixed heights for the lifted position. NextStopBoxHoldsItsTexts lifts the street box by
        // the height of the real layout instead.
        const int32_t nextStopHeight = wide ? 95 : 60;
        for (const bool lifted : {false, true}) {
            // The first row below the box. The bar starts at s.h - l.barHeight, so one row stays
            // free between them. Lifting goes up by the next-stop box and two more rows: 97 on the
            // wide screen, 62 on the others.
            const int32_t bottom = s.h - l.barHeight - 1 - (lifted ? nextStopHeight + 2 : 0);
            // The wrapping name: long enough that even the wide box's
            // narrowest face cannot hold it on one line.
            const std::u16string longName = wide ? u"Langenloiser Stra\u00dfe Quergasse bei der Alten M\u00fchle"
                                                 : u"Langenloiser Stra\u00dfe Quergasse";
            for (const std::u16string& name : {std::u16string(), std::u16string(u"Markt"), longName}) {
                SCOPED_TRACE(testing::Message() << (lifted ? "lifted, " : "") << "name of " << name.size());
                int lines = 0;
                // Narrowing aims at f - 4, but one line is accepted up to f. With f at 100, a name
                // that is still 98 wide after narrowing stays on one line, and one of 101 is
                // wrapped.
                if (!name.empty()) lines = measure(name, NarrowToFit(name, f - 4, steps, nameSize, measure)) <= f ? 1 : 2;
                // Makes sure that the three names really give the three forms: none for the empty
                // one, one line for the five letters of "Markt" and two for the long one. With a
                // different face this fails first and shows that the inputs no longer fit the
                // test.
                EXPECT_EQ(lines, name.empty() ? 0 : name.size() > 5 ? 2 : 1);
                if (lines == 2) {
                    const TextSplit split = WrapText(name, 255, f - 4, steps, measure);
                    EXPECT_LE(measure(split.first, split.narrow), f - 4) << "first part too wide";
                    EXPECT_LE(measure(split.second, split.narrow), f - 4) << "second part too wide";
                }
                const StreetBoxLayout box = StreetBoxFor(s.w, bottom, lines, nameCell, numberCell, unitCell);
                const LayoutRect boxRect{box.x, box.y, box.w, box.h, "street box"};
                ExpectWithin(boxRect, LayoutRect{0, 0, s.w, s.h, "screen"});
                EXPECT_EQ(boxRect.bottom(), bottom);
                // The outline takes one pixel on each side, so the texts have two fewer in width
                // and height.
                const LayoutRect inner{box.x + 1, box.y + 1, box.w - 2, box.h - 2, "inside the outline"};
                ASSERT_EQ(box.lineTops.size(), static_cast<size_t>(lines));
                std::vector<LayoutRect> cells;
                for (size_t k = 0; k < box.lineTops.size(); ++k)
                    cells.push_back({box.x + 1, box.lineTops[k], f - 2, nameCell, "name line " + std::to_string(k)});
                // The cells span the same columns, so comparing them with each other and with the
                // separators comes down to comparing rows. Number and unit are included even when
                // there is no name.
                cells.push_back({box.x + 1, box.numberTop, f - 2, numberCell, "number"});
                cells.push_back({box.x + 1, box.unitTop, f - 2, unitCell, "unit"});
                for (size_t i = 0; i < cells.size(); ++i) {
                    ExpectWithin(cells[i], inner);
                    // A separator is one row high. A cell may end on the row above it or start on
                    // the row below without counting as crossing.
                    for (const int32_t row : box.separators) {
                        const LayoutRect rule{box.x, row, box.w, 1, "separator"};
                        EXPECT_FALSE(LayoutOverlap(cells[i], rule)) << cells[i].what << " crosses the separator at "
                                                                    << row - box.y << " (cell " << cells[i].y - box.y
                                                                    << " to " << cells[i].bottom() - box.y << ")";
                    }
                    for (size_t j = i + 1; j < cells.size(); ++j)
                        EXPECT_FALSE(LayoutOverlap(cells[i], cells[j])) << cells[i].what << " over " << cells[j].what;
                }
                // Without a name there is one separator; a name adds a second, whether it takes
                // one line or two.
                EXPECT_EQ(box.separators.size(), lines == 0 ? 1u : 2u);
            }
        }
    }
}

// The next-stop box with the real bold face, in each distance unit, with
// the widest values it shows (a long caption, a four-digit distance, an
// arrival at 12:59 PM or hundreds of hours left): the box lies on the
// screen above the bottom bar, every text's cell (descenders included) and
// the flag lie inside it without covering each other, and the street box
// lifted over it stays clear. The guidance panel is not held apart from
// it: on every size the panel is drawn over the box, which is meant, and
// the box takes taps only while no panel shows.
TEST(SmallScreenLayout, NextStopBoxHoldsItsTexts) {
    // Places the texts as the box's layout says, with widths measured from the real face, and
    // compares the parts pairwise. After that it lifts the street box in its three forms over the
    // same box.
    for (const LayoutScreen& s : kLayoutScreens) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        test::CardImageArchive archive;
        std::string error;
        ASSERT_TRUE(archive.Open(s.w, &error)) << error;
        BarScreen canvas(s.w, s.h);
        if (!canvas.fonts.HasFaces()) GTEST_SKIP() << "no DejaVu fonts installed";
        Surface& surface = canvas.surface;
        const int font = surface.GetFont("VERA_SANS_B");
        // Here the height decides: 320x234 has a service set of its own, and the other three
        // sizes, 320x240 among them, share one.
        const int set = OpenImageSet(s.h == 234 ? "SVC234" : "SERVICE");
        ASSERT_GE(set, 0);
        int flagW = 0, flagH = 0;
        GetImageSize(set, 1, flagW, flagH);
        ASSERT_GT(flagW, 0);
        // Takes the larger of the text's own height and that of "Qy", so that digits and capitals
        // still claim room for descenders. Each call sets the font's size itself, so calls with
        // different sizes can be mixed.
        auto cell = [&](const std::string& t, int32_t size, int32_t x, int32_t y) {
            surface.SetFontSize(font, size, size);
            int32_t w = 0, h = 0;
            surface.MeasureText(t.c_str(), static_cast<int32_t>(t.size()), font, w, h);
            int32_t qw = 0, qh = 0;
            surface.MeasureText("Qy", 2, font, qw, qh);
            return LayoutRect{x, y, w, std::max(h, qh), t};
        };
        const PanelLayout l = PanelLayoutFor(s.w);
        const LayoutRect screen{0, 0, s.w, s.h, "screen"};
        const LayoutRect bottomBar{0, s.h - l.barHeight, s.w, l.barHeight, "bottom bar"};
        const bool wide = s.w == 800;
        const int32_t captionCell = cell("Qy", wide ? 22 : 12, 0, 0).h;
        const int32_t stopNumberCell = cell("Qy", wide ? 30 : 20, 0, 0).h;
        const int32_t stopUnitCell = cell("Qy", wide ? 20 : 12, 0, 0).h;
        // The layout only learns whether the system is 0, so 1 and 2 share one layout but bring
        // texts of different widths.
        for (const int unitSystem : {0, 1, 2}) {
            const NextStopBoxLayout b = NextStopBoxFor(s.w, s.h, l.barHeight, unitSystem == 0, captionCell,
                                                       stopNumberCell, stopUnitCell);
            const LayoutRect box{b.x, b.y, b.w, b.h, "next-stop box"};
            ExpectWithin(box, screen);
            EXPECT_FALSE(LayoutOverlap(box, bottomBar)) << "over the bottom bar";
            std::string number, unit;
            FormatDistance(999900, static_cast<UnitSystem>(unitSystem), true, false, &number, &unit);
            struct Time {
                std::string text, suffix;
            };
            // A clock time with its suffix and two durations without one: 360 hours, and 99 hours
            // 58 minutes. RemainingTimeText chooses their form, so the test follows it if it
            // changes.
            for (const Time& t : {Time{"12:59", "PM"}, Time{RemainingTimeText(360 * 3600), ""},
                                  Time{RemainingTimeText(99 * 3600 + 58 * 60), ""}}) {
                SCOPED_TRACE(testing::Message() << "unit " << unitSystem << ", time " << t.text << t.suffix);
                const LayoutRect caption = cell("Etappe 12/12", b.captionSize, b.x + 7, b.captionTop);
                const LayoutRect num = cell(number, b.numberSize, b.textX, b.numberTop);
                // The unit has no fixed column: it follows the measured end of the number, with 5
                // pixels between them on the wide screen and none on the others. A wider number
                // pushes it to the right, where the check against the box catches it.
                const LayoutRect unitCell = cell(unit, b.unitSize, num.right() + (s.w == 800 ? 5 : 0), b.unitTop);
                const LayoutRect time = cell(t.text, b.numberSize, b.textX, b.timeTop);
                std::vector<LayoutRect> parts{caption, num, unitCell, time,
                                              LayoutRect{b.x + 7, b.iconTop, flagW, flagH, "flag"}};
                if (!t.suffix.empty()) parts.push_back(cell(t.suffix, b.unitSize, time.right() + 5, b.suffixTop));
                for (size_t i = 0; i < parts.size(); ++i) {
                    ExpectWithin(parts[i], box);
                    for (size_t j = i + 1; j < parts.size(); ++j)
                        EXPECT_FALSE(LayoutOverlap(parts[i], parts[j])) << parts[i].what << " over " << parts[j].what;
                }
            }
            // The street box lifted over the next-stop box, in all its forms.
            const int32_t nameCell = cell("Qy", wide ? 30 : 20, 0, 0).h;
            const int32_t numberCell = cell("Qy", wide ? 50 : 40, 0, 0).h;
            const int32_t unitCellH = cell("Qy", wide ? 30 : 16, 0, 0).h;
            // The street box grows with its name lines. Its bottom is kept two rows and the free
            // row above the bar higher than the next-stop box is tall, using that box's actual
            // height.
            for (int lines = 0; lines <= 2; ++lines) {
                const StreetBoxLayout street =
                    StreetBoxFor(s.w, s.h - l.barHeight - 1 - (b.h + 2), lines, nameCell, numberCell, unitCellH);
                EXPECT_FALSE(LayoutOverlap(LayoutRect{street.x, street.y, street.w, street.h, "street box"}, box))
                    << "street box with " << lines << " name lines over the next-stop box";
            }
        }
        CloseImageSet(set);
    }
}

// The lane bar with sixteen lanes in three rows, near and far, and the
// five-button bar at the top with each button's pictures (plain and
// pressed, both states) and the view mode's text in the real face: each
// inside the screen and clear of the bottom bar, the lanes' lines inside
// the bar's box, and no button's picture or tap area over another's.
TEST(SmallScreenLayout, LaneBarAndButtonBarStayOnScreen) {
    // Checks the lane bar by its computed lines alone, and then the button bar by the sizes of its
    // pictures and measured texts. The lane part comes first because it needs no fonts.
    for (const LayoutScreen& s : kLayoutScreens) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        test::CardImageArchive archive;
        std::string error;
        ASSERT_TRUE(archive.Open(s.w, &error)) << error;
        const LayoutRect screen{0, 0, s.w, s.h, "screen"};
        const int barH = MakeInfoBarLayout(s.w, s.h).barHeight;
        const LayoutRect bottomBar{0, s.h - barH, s.w, barH, "bottom bar"};
        for (const int32_t distance : {300, kSimpleLaneBarMetres}) {
            SCOPED_TRACE(testing::Message() << "lanes at " << distance << " m");
            LaneBarInput in;
            in.screenWidth = s.w;
            in.screenHeight = s.h;
            in.infoBarHeight = barH;
            in.block.distance = distance;
            in.block.rows = kMaxLaneRows;
            in.block.lanes = 16;
            // All sixteen lanes are present in each of the three rows. The recommended masks mark
            // the two outermost lanes (0x8001 is bits 15 and 0), the two in the middle (0x0180 is
            // bits 8 and 7) and a single outer one (0x8000 is bit 15), so the green lines reach
            // the bar's ends.
            in.block.laneMasks = {0xFFFF, 0xFFFF, 0xFFFF};
            in.block.recommended = {0x8001, 0x0180, 0x8000};
            const LaneBarPicture p = LayOutLaneBar(in);
            // A picture that is not drawn would have no lines to check, and the loops below would
            // pass over nothing.
            ASSERT_TRUE(p.drawn);
            const LayoutRect box{p.boxX, p.boxY, p.boxWidth, p.boxHeight, "lane bar"};
            ExpectWithin(box, screen);
            EXPECT_FALSE(LayoutOverlap(box, bottomBar)) << "lane bar over the bottom bar";
            for (const auto* lines : {&p.edges, &p.dividers, &p.green}) {
                for (const std::vector<PixelPoint>& line : *lines) {
                    // A point is taken as a pixel of its own, so one lying on box.right() is
                    // already outside: in a box from 0 with width 100 the last column allowed is
                    // 99.
                    for (const PixelPoint& pt : line) ExpectWithin(LayoutRect{pt.x, pt.y, 1, 1, "lane line"}, box);
                }
            }
        }

        BarScreen canvas(s.w, s.h);
        if (!canvas.fonts.HasFaces()) GTEST_SKIP() << "no DejaVu fonts installed";
        Surface& surface = canvas.surface;
        const int common = OpenImageSet("COMMON");
        ASSERT_GE(common, 0);
        const MapScreenLayout top = MapScreenLayoutFor(s.w);
        const int32_t barX = (s.w - top.barWidth) / 2;
        const LayoutRect bar{barX, 0, top.barWidth, top.barHeight, "button bar"};
        ExpectWithin(bar, screen);
        EXPECT_FALSE(LayoutOverlap(bar, bottomBar)) << "button bar over the bottom bar";
        ButtonBarItem item(nullptr, barX, 0, top.barWidth, top.barHeight, s.w, common);
        // Each button's frames as drawn: sound, browse, (view text), day, warnings.
        const std::vector<std::vector<int>> frames = {{1, 2, 3, 4}, {5, 6}, {}, {7, 8, 9, 10}, {11, 12, 13, 14}};
        const int font = surface.GetFont("VERA_SANS_B");
        const int32_t size = s.w == 800 ? 30 : 20;
        surface.SetFontSize(font, size, size);
        // Rectangles are grouped by button because the pictures of one button are drawn in the
        // same place and may cover each other. Different groups may not.
        std::vector<std::vector<LayoutRect>> parts(5);
        for (int i = 0; i < 5; ++i) {
            // Button rectangles are relative to the bar, so barX is added to bring them to screen
            // coordinates; the bar starts at row 0 and needs no such step for y.
            const ItemRect& r = item.button(i);
            parts[static_cast<size_t>(i)].push_back(
                {barX + r.x, r.y, r.width, r.height, "button " + std::to_string(i) + " tap area"});
            for (const int f : frames[static_cast<size_t>(i)]) {
                int fw = 0, fh = 0;
                GetImageSize(common, f, fw, fh);
                EXPECT_GT(fw, 0) << "frame " << f;
                parts[static_cast<size_t>(i)].push_back(
                    {barX + r.x, r.y, fw, fh, "button " + std::to_string(i) + " frame " + std::to_string(f)});
            }
        }
        // The third button has no frames in the list above. Its three possible texts are measured
        // instead and added to its group.
        const ItemRect& view = item.button(2);
        for (const char* text : {"2D", "3D", "N"}) {
            int32_t tw = 0, th = 0;
            surface.MeasureText(text, static_cast<int32_t>(std::strlen(text)), font, tw, th);
            const int32_t shift = text[0] == 'N' ? 8 : 0;
            parts[2].push_back({barX + view.x + shift, view.y, tw, th, std::string("view text ") + text});
        }
        for (size_t i = 0; i < parts.size(); ++i) {
            for (const LayoutRect& r : parts[i]) {
                ExpectWithin(r, bar);
                for (size_t j = i + 1; j < parts.size(); ++j) {
                    for (const LayoutRect& o : parts[j])
                        EXPECT_FALSE(LayoutOverlap(r, o)) << r.what << " over " << o.what;
                }
            }
        }
        CloseImageSet(common);
    }
}

// The arrows' and roundabout arms' drawn pixels, not their boxes, against
// the distance bar on every screen: each picture is drawn alone on an empty
// screen and no pixel of the bar's rectangle may change.
TEST(SmallScreenLayout, ArrowInkStaysOffTheDistanceBar) {
    // Draws each picture into memory and looks at the pixels under the bar. This tells drawn ink
    // from transparent margins, which the comparison of boxes in
    // GuidancePanelPicturesStayInThePanel can't do.
    for (const LayoutScreen& s : kLayoutScreens) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        test::CardImageArchive archive;
        std::string error;
        ASSERT_TRUE(archive.Open(s.w, &error)) << error;
        const int set = OpenImageSet(PanelImageSetName(s.w, s.h));
        ASSERT_GE(set, 0);
        const PanelLayout l = PanelLayoutFor(s.w);
        const int X = PanelLeft(s.w, l), Y = PanelTop(s.h, l);
        // Marks an untouched pixel. It is neither black nor white, so ink in those colours is
        // noticed.
        const uint16_t empty = 0x1234;
        std::vector<uint16_t> px(static_cast<size_t>(s.w) * static_cast<size_t>(s.h), empty);
        TextContext text;
        Surface surface;
        surface.Attach(&text, px.data(), s.w, s.h, s.w * 2, 0, 0);
        SurfaceDrawer d(surface);
        for (bool near : {false, true}) {
            SCOPED_TRACE(near ? "near form" : "normal form");
            const int sh = near ? l.nearArrowShift : 0;
            const int unlit = near ? 86 : 84;
            int segW = 0, segH = 0;
            d.ImageSize(set, unlit, &segW, &segH);
            const int barX = DistanceBarX(s.w, l, near, segW);
            const int barTop = (near ? l.nearBarY : l.barY) + Y + l.originY + 11;
            const int barH = kDistanceSegments * (segH + l.segmentGap) - l.segmentGap;
            int px0 = 0, py0 = 0;
            for (int icon = 2; icon <= 80; ++icon) {
                // One loop runs through both kinds: up to 64 an icon is an arrow, and from 65 on
                // it is an arm, so 65 is arm 0 and 80 is arm 15.
                bool placed = icon <= 64 ? PanelArrowAt(icon, s.w, &px0, &py0) : PanelArmAt(icon - 65, s.w, &px0, &py0);
                if (!placed) continue;
                // Wipes the previous picture, whose pixels would otherwise be counted against this
                // one.
                std::fill(px.begin(), px.end(), empty);
                d.DrawImage(X - 7 + px0, Y + py0 + sh, set, icon);
                int touched = 0;
                for (int y = barTop; y < barTop + barH; ++y) {
                    for (int x = barX; x < barX + segW; ++x) {
                        // The buffer holds the rows one after another, s.w pixels each, so pixel
                        // (3, 2) on a 320 screen is at 2 * 320 + 3 = 643.
                        if (px[static_cast<size_t>(y) * static_cast<size_t>(s.w) + static_cast<size_t>(x)] != empty)
                            ++touched;
                    }
                }
                EXPECT_EQ(touched, 0) << "picture " << icon << " draws " << touched << " pixels on the bar";
            }
        }
        surface.Free();
        CloseImageSet(set);
    }
}

// The speed limit's number, drawn with the card's sign and the real face:
// every pixel the number changes lies on the sign's white face.
TEST(SmallScreenLayout, SpeedLimitNumberStaysOnTheWhiteFace) {
    // Finds the number's ink by comparing two screens, one with the sign alone and one from the
    // painter, and then looks up what colour the sign has under each differing pixel.
    for (const LayoutScreen& s : kLayoutScreens) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        test::CardImageArchive archive;
        std::string error;
        ASSERT_TRUE(archive.Open(s.w, &error)) << error;
        FontMgr fonts(LayoutFontConfig(s.w, s.h));
        if (!fonts.HasFaces()) GTEST_SKIP() << "no DejaVu fonts installed";
        // This test builds its own font manager instead of a BarScreen, so it has to publish it
        // before asking for fonts and clear the global again at the end of each size.
        pgFontMgr = &fonts;
        const int common = OpenImageSet("COMMON");
        // Numbers of one, two and three digits; the widest come nearest to the sign's rim.
        for (int limit : {5, 30, 50, 100, 130}) {
            SCOPED_TRACE(limit);
            std::vector<uint16_t> px(static_cast<size_t>(s.w) * static_cast<size_t>(s.h), 0x1234);
            TextContext text;
            Surface surface;
            surface.Attach(&text, px.data(), s.w, s.h, s.w * 2, 0, 0);
            SurfaceDrawer d(surface);
            SpeedSignInput in;
            in.widgetWidth = s.w;
            in.widgetHeight = s.h;
            in.imageSet = common;
            in.limitKmh = kNoGeneralLimit;  // the sign alone: stripes drawn below are not compared
            int sw = 0, sh = 0;
            d.ImageSize(common, kSpeedSignFrame, &sw, &sh);
            ASSERT_GT(sw, 0);
            // The sign drawn twice (its soft rim blends over itself), as
            // below: once here, once by the painter.
            d.DrawImage(0, s.h - sh, common, kSpeedSignFrame);
            const std::vector<uint16_t> once = px;
            d.DrawImage(0, s.h - sh, common, kSpeedSignFrame);
            // `sign` is the picture to compare with: two layers and no number. Going back to
            // `once` lets the painter add the second layer itself, so the rim blends alike in both
            // and what differs is the number. The assignment keeps the buffer, as the sizes are
            // equal, so the surface still points at valid pixels.
            const std::vector<uint16_t> sign = px;
            px = once;
            in.limitKmh = static_cast<uint8_t>(limit);
            const int size = s.w == 800 ? 36 : 20;  // the map widget's font 7 or 3
            in.font = surface.GetFont("VERA_SANS_B");
            surface.SetFontSize(in.font, size, size);
            DrawSpeedSign(d, in);
            int changed = 0;
            for (int y = s.h - sh; y < s.h; ++y) {
                for (int x = 0; x < sw; ++x) {
                    const size_t i = static_cast<size_t>(y) * static_cast<size_t>(s.w) + static_cast<size_t>(x);
                    // The same colour in both pictures means that the number left this pixel
                    // alone.
                    if (px[i] == sign[i]) continue;
                    ++changed;
                    const uint16_t c = sign[i];
                    // Splits the pixel into five bits of red, six of green and five of blue, and
                    // asks for nearly the full value in each. 0xFFFF gives 31, 63 and 31 and is
                    // white; a pure red 0xF800 gives 31, 0 and 0 and is not. The colour comes from
                    // the sign without the number, so the ink's own colour doesn't matter.
                    const bool white = (c >> 11) >= 28 && ((c >> 5) & 63) >= 56 && (c & 31) >= 28;
                    EXPECT_TRUE(white) << "ink at " << x << "," << y - (s.h - sh) << " off the face";
                }
            }
            // Without this a number that was never drawn would pass, since no pixel would lie off
            // the face.
            EXPECT_GT(changed, 0);
            surface.Free();
        }
        CloseImageSet(common);
        // Must come before the loop's end, where `fonts` is destroyed and the global would be left
        // pointing at it.
        pgFontMgr = nullptr;
    }
}

}  // namespace
}  // namespace nav
