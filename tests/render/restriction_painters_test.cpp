// The restriction-sign and marker painters on hand-built frames and on a
// small card with posted limits, with a painter that records the icons
// and texts drawn (texts measured by the real fonts).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "nav/cardbuilder/osm_card.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/level_tile_view.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/road_net_level.h"
#include "nav/render/marker_painter.h"
#include "nav/render/restriction_sign_painter.h"
#include "nav/search/code_page.h"
#include "nav/test/temp_dir.h"
#include "nav/text/units.h"
#include "nav/ui/font_mgr.h"
#include "card_map.h"
#include "label_sink.h"
#include "town_corner.h"

namespace nav {
namespace {

// The two image set numbers differ, so a recorded icon shows which painter's style it came from: 7
// for signs, 3 for markers.
constexpr int32_t kSignSet = 7;
constexpr int32_t kMarkerSet = 3;

// Packs a restriction word: kind in bits 0 to 11, sub-kind in bits 12 to 15, value in bits 16 to
// 29, qualifier in the top two. Nothing is masked, so a sub-kind above 15 or a value above 16383
// would spill into the next field. Code(0, 1, 380) gives 0x017C1000, and Code(0, 0, 380, 2) gives
// 0x817C0000.
uint32_t Code(uint32_t kind, uint32_t sub, uint32_t value, uint32_t qualifier = 0) {
    return kind | (sub << 12) | (value << 16) | (qualifier << 30);
}

// The sign pictures' sizes: the boxed signs fit their value boxes, the
// highlight triangles are larger; anchors centred.
int32_t SignSize(int m) {
    // The tests' pixel sums rest on these sizes through their halves: 36 gives an anchor of 18, 31
    // gives 15 (rounded down), 34 gives 17 and 28 gives 14. Changing a size here moves the
    // expected positions in the sign tests below.
    if (m == 1 || m == 4 || m == 5) return 36;
    if (m == 2) return 31;
    if (m >= 11) return 34;
    return 28;
}

// Styles for 18 sign icons whose frame number equals the icon number, so a test can read the
// chosen sign straight from the recorded frame.
class SignStyles final : public DrawStyleSet {
public:
    SignStyles() {
        StyleTableSizes sizes;
        sizes.roadClasses = 5;
        sizes.signIcons = 18;
        Init(nullptr, sizes);
        for (int m = 0; m < 18; ++m) {
            const int32_t s = SignSize(m);
            // The anchor is half the size, so an icon placed by its anchor is centred on its
            // point. Frame m in the style is what lets a recorded frame of 1 mean sign icon 1.
            signIcons_[static_cast<size_t>(m)] = MapIconStyle{s / 2, s / 2, s, s, kSignSet, m};
        }
    }
    // The sky height counts in the tilted view, where the signs must stay below pixel row 60 plus
    // a margin.
    int32_t GetSkyHeight() const override { return 60; }
    void GetSkyStyle(const MapSkyStyle** out) override { *out = &sky_; }
    // Every road class is shown, so a sign that fails to appear in these tests was held back by
    // something other than the class styles.
    bool ShowsRoadClass(int32_t) const override { return true; }

private:
    MapSkyStyle sky_;
};

// One recorded icon. x and y are the position handed to DrawIcon, which is the top left corner
// with the anchor already taken off: a 36-pixel sign on (200, 150) is recorded at (182, 132).
struct Icon {
    int32_t set;
    int32_t frame;
    int32_t x;
    int32_t y;
};

struct Text {
    std::string text;
    int32_t x;
    int32_t y;
    int32_t width;   // measured in the font as drawn
    int32_t cellW;  // the font's cell as drawn
};

// Draws nothing of the map; records icons and texts, and measures with
// the real fonts on a surface of its own.
class SignPainter final : public MapPainter {
public:
    // The surface is 400 by 300 pixels of 16 bits, hence the row length of 800 bytes. It has to be
    // attached to the text context and bound before any text is measured, as the measuring goes
    // through it.
    SignPainter() : pixels_(400 * 300, 0) {
        surface_.Attach(&context_, pixels_.data(), 400, 300, 800, 0, 0);
        Bind(&surface_, 4429.1339, 4429.1339);
    }
    int32_t GetWidth() const override { return 400; }
    int32_t GetHeight() const override { return 300; }
    void FillBackground() override {}
    void DrawSky(int32_t) override {}
    void DrawLine(int32_t, const PixelPoint*) override {}
    void DrawWideLine(int32_t, const PixelPoint*, LineWidthCallback, void*) override {}
    void FillArea(int32_t, const PixelPoint*) override {}
    void FillMultiArea(int32_t, const uint16_t*, const PixelPoint*) override {}
    // The style is the one selected on the base painter beforehand. With none selected nothing is
    // recorded, so the tests' icon counts cover just the icons that have a style.
    void DrawIcon(PixelPoint p) override {
        if (icon_) icons.push_back({icon_->imageSet, icon_->frame, p.x, p.y});
    }
    // The text comes with a length, which is used instead of looking for a terminator. Width and
    // cell are measured here, during the call, because the sign painter changes the font size from
    // sign to sign: measured after the frame, they would show the last size set.
    void DrawText(PixelPoint p, const char* text, int32_t length, int32_t font, uint16_t) override {
        Text t{std::string(text, static_cast<size_t>(length)), p.x, p.y, 0, 0};
        int32_t h = 0;
        MeasureText(text, length, font, t.width, h);
        surface_.GetFontSize(font, t.cellW, h);
        texts.push_back(t);
    }
    // Forgets the recordings only. Rectangles placed in the frame stay, so signs drawn earlier
    // through DrawSign still take up room afterwards.
    void Clear() {
        icons.clear();
        texts.clear();
    }

    std::vector<Icon> icons;
    std::vector<Text> texts;

private:
    TextContext context_;
    std::vector<uint16_t> pixels_;
    Surface surface_;
};

using Item = test::PlacedItem;
using Sink = test::RecordingLabelSink;

TEST(RestrictionSignChoice, IconValueAndBoxByKindSubKindValueAndQualifier) {
    struct Case {
        uint32_t code;
        RestrictionSign sign;
    };
    // The expected fields are icon, value type, font size, box width, box x and box y. The boxes
    // are centred across their pictures: for the height sign 4 + 28 + 4 = 36, for the weight sign
    // 5 + 21 + 5 = 31. An empty expectation stands for a word that yields no sign, and zeros after
    // the icon for a picture without a value.
    const Case cases[] = {
        {Code(0, 1, 380), {1, kDimensionHeight, 13, 28, 4, 10}},
        {Code(0, 0, 380, 2), {1, kDimensionHeight, 13, 28, 4, 10}},
        {Code(0, 0, 380, 1), {}},  // kind 0 without sub-kind nor qualifier 2
        {Code(0, 0, 380), {}},
        {Code(0, 1, 0), {6, 0, 0, 0, 0, 0}},
        {Code(1, 1, 750), {2, kDimensionWeight, 14, 21, 5, 6}},
        {Code(1, 0, 0, 1), {6, 0, 0, 0, 0, 0}},
        {Code(2, 1, 1000), {3, kDimensionWeight, 10, 14, 7, 4}},
        {Code(3, 1, 250), {4, kDimensionLength, 12, 28, 4, 10}},
        {Code(4, 1, 1200), {5, kDimensionLength, 13, 24, 6, 9}},
        {Code(4, 1, 0), {6, 0, 0, 0, 0, 0}},
        {Code(5, 1, 1), {9, 0, 0, 0, 0, 0}},
        {Code(5, 1, 23), {9, 0, 0, 0, 0, 0}},
        {Code(5, 1, 22), {10, 0, 0, 0, 0, 0}},
        {Code(5, 1, 0), {8, 0, 0, 0, 0, 0}},
        {Code(6, 0, 0, 1), {6, 0, 0, 0, 0, 0}},
        {Code(7, 1, 300), {}},
        {Code(12, 3, 0), {}},
    };
    // The word is printed in hex on a failure, so kind, sub-kind and value can be read off its
    // digits.
    for (const Case& c : cases) {
        const RestrictionSign s = ChooseRestrictionSign(c.code);
        EXPECT_EQ(s.icon, c.sign.icon) << std::hex << c.code;
        EXPECT_EQ(s.valueType, c.sign.valueType) << std::hex << c.code;
        EXPECT_EQ(s.fontSize, c.sign.fontSize) << std::hex << c.code;
        EXPECT_EQ(s.boxWidth, c.sign.boxWidth) << std::hex << c.code;
        EXPECT_EQ(s.boxX, c.sign.boxX) << std::hex << c.code;
        EXPECT_EQ(s.boxY, c.sign.boxY) << std::hex << c.code;
    }
}

TEST(RestrictionSignChoice, HighlightIconsOfWarningSigns) {
    // Warning type to highlight icon, where 0 means no highlight. Types 1, 4 and 255 check that a
    // type outside the known ones falls through to 0.
    const std::map<uint32_t, int32_t> byType = {{2, 15}, {3, 14}, {6, 12}, {7, 11}, {8, 17},
                                                {10, 13}, {11, 16}, {1, 0}, {4, 0}, {255, 0}};
    // The type sits from bit 8 up, above kind 12 in the low byte: type 3 gives 0x30C and icon 14.
    // This is a different layout from the one Code() packs, where the bits from 12 up hold the
    // sub-kind.
    for (const auto& [type, icon] : byType) EXPECT_EQ(HighlightSignIcon(12 | (type << 8)), icon) << type;
    // Type 3 has an icon under kind 12, so the 0 here can only come from the kind being checked.
    EXPECT_EQ(HighlightSignIcon(11 | (3u << 8)), 0);  // not a warning sign
}

// ---- Signs on a hand-built frame ------------------------------------------

class SignFrame : public ::testing::Test {
protected:
    // The global font manager is swapped for the fixture's own before the font is fetched and the
    // frame set up. The frame has no map and is not drawn in these tests: DrawSign is called on it
    // directly, with pixel positions chosen by hand.
    SignFrame() : fonts_(FontMgrConfig{}) {
        previous_ = pgFontMgr;
        pgFontMgr = &fonts_;
        font_ = fonts_.GetFont("VERA_SANS_N");
        signs_.SetTextFont(font_, 0);
        EXPECT_EQ(frame_.Init(MapFrameLayers{}, nullptr, nullptr, nullptr, nullptr, &painter_, &styles_, 64, 64), 0);
        frame_.SetLabelSink(&sink_);
    }
    // Puts the global back before the members are destroyed, so it is not left pointing at the
    // fixture's font manager when the next test starts.
    ~SignFrame() override { pgFontMgr = previous_; }

    FontMgr fonts_;
    FontMgr* previous_ = nullptr;
    int32_t font_ = -1;
    SignStyles styles_;
    SignPainter painter_;
    MapFrame frame_;
    Sink sink_;
    RestrictionSignPainter signs_;
};

TEST_F(SignFrame, FirstSignCentredOnTheNodeSecondBesideItAndBothKeepLabelsAway) {
    const PixelPoint p{200, 150};
    // After the pixel come the top limit, the metric flag and the place: 0 is centred on the node,
    // 1 stands to the right of it.
    ASSERT_TRUE(signs_.DrawSign(frame_, Code(0, 1, 380), p, 0, true, 0));
    ASSERT_TRUE(signs_.DrawSign(frame_, Code(1, 1, 750), p, 0, true, 1));
    ASSERT_EQ(painter_.icons.size(), 2u);
    EXPECT_EQ(painter_.icons[0].set, kSignSet);
    EXPECT_EQ(painter_.icons[0].frame, 1);
    EXPECT_EQ(painter_.icons[0].x, 200 - 18);
    EXPECT_EQ(painter_.icons[0].y, 150 - 18);
    EXPECT_EQ(painter_.icons[1].frame, 2);
    // The second sign starts half its own width to the right of the node, not at the first sign's
    // edge. The first covers x 182 to 217 and the second starts at 215, so the two overlap by
    // three pixels.
    EXPECT_EQ(painter_.icons[1].x, 200 + 15);
    EXPECT_EQ(painter_.icons[1].y, 150 - 15);
    ASSERT_EQ(frame_.placedRects().size(), 2u);
    EXPECT_EQ(frame_.placedRects()[1].x, 215);
    EXPECT_EQ(frame_.placedRects()[1].w, 31);
    // Pixel (217, 132) is the last column of the first sign and lies above the second sign's top
    // at 135, so a hit here proves that the first sign's own rectangle was placed.
    EXPECT_TRUE(frame_.HitsPlacedLabel(182 + 35, 132, 1, 1));
    // Values in metres and tonnes, centred in their boxes, the sign told.
    ASSERT_EQ(painter_.texts.size(), 2u);
    const Text& height = painter_.texts[0];
    EXPECT_EQ(height.text, "3.8");
    EXPECT_EQ(height.cellW, 13);
    EXPECT_EQ(height.x, 182 + 4 + (28 - height.width) / 2);
    EXPECT_EQ(height.y, 132 + 10);
    EXPECT_EQ(painter_.texts[1].text, "7.5");
    // Upper bounds only: the weight sign starts at size 14, but its value may be narrowed to fit
    // the 21-pixel box, and how far depends on the font.
    EXPECT_LE(painter_.texts[1].cellW, 14);
    EXPECT_LE(painter_.texts[1].width, 21);
    ASSERT_EQ(sink_.items.size(), 2u);
    EXPECT_EQ(sink_.items[0].kind, PlacedLabelKind::kSign);
    // The label class carries the sign's icon number. The card tests below tell height, weight and
    // width signs apart by it.
    EXPECT_EQ(sink_.items[0].labelClass, 1);
    EXPECT_EQ(sink_.items[0].text, "3.8");
}

TEST_F(SignFrame, ValuesInFeetAndInchesAndNarrowedIntoTheirBox) {
    // 3.80 m in feet and inches; an axle load of 11.5 t is wider than its
    // 14-pixel box at size 10.
    ASSERT_TRUE(signs_.DrawSign(frame_, Code(0, 1, 380), {100, 100}, 0, false, 0));
    ASSERT_TRUE(signs_.DrawSign(frame_, Code(2, 1, 1150), {300, 100}, 0, true, 0));
    ASSERT_EQ(painter_.texts.size(), 2u);
    std::string feet;
    // The expected text comes from the shared formatter, so the test holds the painter to the same
    // wording. The foot mark looked for below makes sure that this is not the metric text.
    FormatVehicleDimension(kDimensionHeight, 0, false, false, 380, &feet);
    EXPECT_EQ(painter_.texts[0].text, feet);
    EXPECT_NE(feet.find('\''), std::string::npos) << feet;
    const Text& axle = painter_.texts[1];
    EXPECT_EQ(axle.text, "11.5");
    int32_t wide = 0, h = 0;
    // Sets the font back to its full size before measuring, since drawing the sign has left it
    // narrowed. Without this the width would already fit the box and the assertion below would
    // fail.
    fonts_.SetFontSize(font_, 10, 10);
    painter_.MeasureText("11.5", 4, font_, wide, h);
    ASSERT_GT(wide, 14) << "the case needs a value wider than its box";
    EXPECT_LT(axle.cellW, 10);
    EXPECT_LE(axle.width, 14);
    // The axle sign is 28 pixels wide, so its left edge is 300 - 14 = 286 and its box starts at
    // 293. The narrowed text is centred in the 14 pixels from there.
    EXPECT_EQ(axle.x, 300 - 14 + 7 + (14 - axle.width) / 2);
}

TEST_F(SignFrame, BareIconsWithoutValueAndSignsThatFindNoRoom) {
    // Kind 1 with value 0 and the goods kinds show a bare icon.
    ASSERT_TRUE(signs_.DrawSign(frame_, Code(1, 1, 0), {60, 100}, 0, true, 0));
    ASSERT_TRUE(signs_.DrawSign(frame_, Code(5, 1, 22), {300, 100}, 0, true, 0));
    EXPECT_TRUE(painter_.texts.empty());
    ASSERT_EQ(painter_.icons.size(), 2u);
    EXPECT_EQ(painter_.icons[0].frame, 6);
    EXPECT_EQ(painter_.icons[1].frame, 10);
    painter_.Clear();
    // Not drawable, above the top limit (a top on the limit counts), and a
    // first sign whose room (both signs') touches a placed label.
    EXPECT_FALSE(signs_.DrawSign(frame_, Code(0, 0, 380), {200, 250}, 0, true, 0));
    // A 36-pixel sign on row 85 has its top at 85 - 18 = 67, equal to the limit, and is refused.
    // One row lower the top is 68 and the sign is drawn.
    EXPECT_FALSE(signs_.DrawSign(frame_, Code(0, 1, 380), {200, 85}, 67, true, 0));
    EXPECT_TRUE(signs_.DrawSign(frame_, Code(0, 1, 380), {200, 86}, 67, true, 0));
    // A single pixel at x 100 on row 260, within the rows 232 to 268 that a sign centred on row
    // 250 covers. Only the horizontal distance decides the next three calls: at x 138 the room
    // starts at 102, one past the label's right edge.
    frame_.AddLabelRect({100, 260, 1, 1});
    // The room of a 36-pixel sign at (136, 250) starts at x 100, at
    // (137, 250) it shares the label's right edge: both hit.
    EXPECT_FALSE(signs_.DrawSign(frame_, Code(0, 1, 380), {136, 250}, 0, true, 0));
    EXPECT_FALSE(signs_.DrawSign(frame_, Code(0, 1, 380), {137, 250}, 0, true, 0));
    EXPECT_TRUE(signs_.DrawSign(frame_, Code(0, 1, 380), {138, 250}, 0, true, 0));
    // The second sign is not tested for room.
    EXPECT_TRUE(signs_.DrawSign(frame_, Code(0, 1, 380), {137, 250}, 0, true, 1));
    // The three are the signs at (200, 86), (138, 250) and the untested second one at (137, 250).
    // A refused sign must leave no icon behind.
    EXPECT_EQ(painter_.icons.size(), 3u);
}

TEST_F(SignFrame, WithoutAFontTheSignStandsWithoutItsValue) {
    RestrictionSignPainter bare;
    ASSERT_TRUE(bare.DrawSign(frame_, Code(0, 1, 380), {200, 150}, 0, true, 0));
    EXPECT_EQ(painter_.icons.size(), 1u);
    EXPECT_TRUE(painter_.texts.empty());
}

// ---- Markers ------------------------------------------------------------

class MarkerFrame : public ::testing::Test {
protected:
    // The markers are painted in pass 2. Without an image set they would not be drawn at all, so
    // it is set here for every test of the fixture.
    MarkerFrame() {
        EXPECT_EQ(frame_.Init(MapFrameLayers{}, nullptr, nullptr, nullptr, nullptr, &painter_, &styles_, 64, 64), 0);
        frame_.SetLabelSink(&sink_);
        frame_.AddPainter(&markers_, 2);
        markers_.SetImageSet(kMarkerSet);
    }
    void Draw(uint32_t scale) {
        painter_.Clear();
        sink_.items.clear();
        frame_.Draw(scale, {200, 150}, centre_, 0, 0, kViewFlat, 0, kLayersAll, 1);
    }
    // The map point at a pixel of the last frame.
    MapPoint At(PixelPoint p) const { return frame_.transform().ScreenToMap(p); }

    SignStyles styles_;
    SignPainter painter_;
    MapFrame frame_;
    Sink sink_;
    MarkerPainter markers_;
    const MapPoint centre_{150000, 4250000};
};

TEST_F(MarkerFrame, MarkersAreDrawnInOrderOnTheirAnchorAndKeepLabelsAway) {
    // This frame has no markers yet. It is drawn to set up the transform that At() reads below.
    Draw(20000);
    const MapPoint a = At({100, 80}), b = At({104, 84});
    const MapMarker list[] = {{a.x, a.y, 142}, {b.x, b.y, 150}};
    ASSERT_EQ(markers_.SetMarkers(2, list), 2);
    Draw(20000);
    ASSERT_EQ(painter_.icons.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        PixelPoint p;
        // The expected pixel is projected again from the marker's map point, because going from
        // pixel to map units may round and need not lead back to exactly (100, 80).
        frame_.transform().MapToScreen(MapPoint{list[i].x, list[i].y}, p);
        EXPECT_EQ(painter_.icons[i].set, kMarkerSet);
        EXPECT_EQ(painter_.icons[i].frame, list[i].frame);
        EXPECT_EQ(painter_.icons[i].x, p.x - 17);
        EXPECT_EQ(painter_.icons[i].y, p.y - 17);
    }
    // Overlapping markers are both drawn; their rectangles are placed
    // labels and spacing rectangles.
    ASSERT_EQ(frame_.placedRects().size(), 2u);
    EXPECT_EQ(frame_.placedRects()[0].w, 34);
    EXPECT_EQ(frame_.placedRects()[0].h, 34);
    // The last pixel of the second marker's 34-pixel square. The first marker lies about four
    // pixels up and to the left and does not reach it, so the hit comes from the second.
    EXPECT_TRUE(frame_.HitsSpacing(painter_.icons[1].x + 33, painter_.icons[1].y + 33, 1, 1));
    ASSERT_EQ(sink_.items.size(), 2u);
    EXPECT_EQ(sink_.items[1].kind, PlacedLabelKind::kMarker);
    // For a marker the label class is its frame number, not its place in the list.
    EXPECT_EQ(sink_.items[1].labelClass, 150);
}

TEST_F(MarkerFrame, OnlyInsideTheViewBoxAtScalesUpTo100000WithAnImageSet) {
    Draw(20000);
    MapPoint low, high;
    QuadBounds(frame_.corners(), low, high);
    // Both corners of the box belong to it: markers 1 and 2 sit exactly on them and are drawn.
    // Markers 3 and 4 are a single map unit outside on one axis and are left out.
    const MapMarker list[] = {{low.x, low.y, 1}, {high.x, high.y, 2}, {high.x + 1, high.y, 3},
                              {low.x, low.y - 1, 4}};
    markers_.SetMarkers(4, list);
    Draw(20000);
    ASSERT_EQ(painter_.icons.size(), 2u);
    EXPECT_EQ(painter_.icons[0].frame, 1);
    EXPECT_EQ(painter_.icons[1].frame, 2);

    // A marker in the centre is inside the box at any scale, so the scale limit and the image set
    // alone decide the remaining checks.
    const MapMarker middle[] = {{centre_.x, centre_.y, 5}};
    markers_.SetMarkers(1, middle);
    Draw(100000);
    EXPECT_EQ(painter_.icons.size(), 1u);
    Draw(100001);
    EXPECT_TRUE(painter_.icons.empty());
    markers_.SetImageSet(-1);
    Draw(20000);
    EXPECT_TRUE(painter_.icons.empty());
}

// What tells a view its front frame shows old markers.
TEST_F(MarkerFrame, ANewListIsNotCurrentUntilAFrameIsPainted) {
    Draw(20000);
    EXPECT_TRUE(markers_.IsCurrent());
    const MapMarker one[] = {{centre_.x, centre_.y, 142}};
    markers_.SetMarkers(1, one);
    EXPECT_FALSE(markers_.IsCurrent());
    Draw(20000);
    // Drawing between the steps makes the list current again, so each later false result belongs
    // to the one change made just before it.
    EXPECT_TRUE(markers_.IsCurrent());
    // The same list again: nothing to draw anew.
    const MapMarker same[] = {{centre_.x, centre_.y, 142}};
    // A separate array with equal contents: the lists are compared by value, not by address, so
    // setting an unchanged list again does not call for a new frame.
    markers_.SetMarkers(1, same);
    EXPECT_TRUE(markers_.IsCurrent());
    // Another frame, another place, none at all.
    const MapMarker other[] = {{centre_.x, centre_.y, 147}};
    markers_.SetMarkers(1, other);
    EXPECT_FALSE(markers_.IsCurrent());
    Draw(20000);
    // One map unit is enough to count as a change, even though at this scale it need not move the
    // marker by a whole pixel.
    const MapMarker moved[] = {{centre_.x + 1, centre_.y, 147}};
    markers_.SetMarkers(1, moved);
    EXPECT_FALSE(markers_.IsCurrent());
    Draw(20000);
    markers_.SetMarkers(0, nullptr);
    EXPECT_FALSE(markers_.IsCurrent());
    // A frame too coarse for markers shows the truth too: none.
    Draw(MarkerPainter::kMaxScale + 1);
    EXPECT_TRUE(markers_.IsCurrent());
    markers_.SetMarkers(0, nullptr);
    EXPECT_TRUE(markers_.IsCurrent());
    // Another image set draws other pictures.
    markers_.SetImageSet(kMarkerSet);
    EXPECT_TRUE(markers_.IsCurrent());
    markers_.SetImageSet(kMarkerSet + 1);
    EXPECT_FALSE(markers_.IsCurrent());
}

TEST(MarkerPainterTest, EmptyNullAndUnallocatableListsLeaveNoMarkers) {
    MarkerPainter m;
    const MapMarker one[] = {{1, 2, 3}};
    // The result is the number of markers now held. A one-marker list is set again before the
    // zero, null and negative cases, so that each must really empty the list to return 0.
    EXPECT_EQ(m.SetMarkers(1, one), 1);
    EXPECT_EQ(m.SetMarkers(0, one), 0);
    EXPECT_EQ(m.markerCount(), 0);
    EXPECT_EQ(m.SetMarkers(1, one), 1);
    EXPECT_EQ(m.SetMarkers(3, nullptr), 0);
    EXPECT_EQ(m.SetMarkers(1, one), 1);
    EXPECT_EQ(m.SetMarkers(-5, one), 0);
    // 12 bytes times this count does not fit 32 bits: refused unread.
    EXPECT_EQ(m.SetMarkers(std::numeric_limits<int32_t>::max(), one), 0);
    EXPECT_EQ(m.markerCount(), 0);
}

// ---- Signs on a card ------------------------------------------------------

using test::kLat;
using test::kLon;
using test::Node;

MapPoint MapOf(const Node& n) {
    MapPoint p;
    // Turns metres east and north of the town's origin into degrees and then map units. A degree
    // of latitude counts as 111320 m and one of longitude as 0.66913 of that, so 150 m east is
    // about 0.00201 degrees. The card's nodes are written with the same factors; if the two
    // differed, expected pixels would drift from the drawn roads.
    DegreesToMap(kLon + n.east / (111320.0 * 0.66913), kLat + n.north / 111320.0, &p);
    return p;
}

// A tertiary road (level 3) runs east over three pieces, the middle one
// with three limits (height, weight, width); a residential lane (level 4)
// off its east end bans hazardous goods.
class SignCard : public ::testing::Test {
protected:
    // Node positions in metres, keyed by the ids that the ways refer to. Both the card and the
    // expected pixels are made from this one table.
    static const std::map<int, Node>& Nodes() {
        static const std::map<int, Node> nodes = {
            {1, {0, 100}}, {2, {150, 100}}, {3, {300, 100}}, {4, {450, 100}}, {5, {450, 250}},
        };
        return nodes;
    }
    // The card is built once and shared by the suite, while each test opens its own database on
    // it. The outcome is kept in built_, so that every test stops in SetUp when the build has
    // failed.
    static void SetUpTestSuite() {
        dir_ = new test::TempDir();
        std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n";
        char line[200];
        for (const auto& [id, n] : Nodes()) {
            // Seven decimals of a degree are about a centimetre of latitude, which keeps the
            // written nodes far finer than a pixel in these tests.
            std::snprintf(line, sizeof line, "  <node id=\"%d\" version=\"1\" lat=\"%.7f\" lon=\"%.7f\"/>\n", id,
                          kLat + n.north / 111320.0, kLon + n.east / (111320.0 * 0.66913));
            s += line;
        }
        s += "  <way id=\"101\" version=\"1\"><nd ref=\"1\"/><nd ref=\"2\"/>"
             "<tag k=\"highway\" v=\"tertiary\"/></way>\n"
             "  <way id=\"102\" version=\"1\"><nd ref=\"2\"/><nd ref=\"3\"/>"
             "<tag k=\"highway\" v=\"tertiary\"/><tag k=\"maxheight\" v=\"3.5\"/>"
             "<tag k=\"maxweight\" v=\"7.5\"/><tag k=\"maxwidth\" v=\"2.2\"/></way>\n"
             "  <way id=\"103\" version=\"1\"><nd ref=\"3\"/><nd ref=\"4\"/>"
             "<tag k=\"highway\" v=\"tertiary\"/></way>\n"
             "  <way id=\"104\" version=\"1\"><nd ref=\"4\"/><nd ref=\"5\"/>"
             "<tag k=\"highway\" v=\"residential\"/><tag k=\"hazmat\" v=\"no\"/></way>\n"
             "</osm>\n";
        const std::filesystem::path osm = dir_->path() / "signs.osm";
        // The stream is a temporary that closes at the end of this statement, so the whole text is
        // in the file before the card builder reads it.
        std::ofstream(osm) << s;
        std::string error;
        cardbuilder::OsmCardOptions options;
        built_ = cardbuilder::BuildCardFromOsm(osm.string(), dir_->path() / "card", options, nullptr, &error);
        EXPECT_TRUE(built_) << error;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    SignCard() : fonts_(FontMgrConfig{}) {
        previous_ = pgFontMgr;
        pgFontMgr = &fonts_;
    }
    ~SignCard() override { pgFontMgr = previous_; }

    void SetUp() override {
        ASSERT_TRUE(built_);
        ASSERT_TRUE(test::OpenCardMap(dir_->path() / "card", file_, db_));
        // The tile index must be open first, since both the road network and the road geometry are
        // opened on top of it.
        ASSERT_EQ(index_.Open(&db_), 0);
        ASSERT_EQ(net_.Open(&db_, &index_), 0);
        ASSERT_EQ(geo_.Open(&db_, &index_), 0);
        layers_.roadNet = &net_;
        layers_.roadGeo = &geo_;
        ASSERT_EQ(frame_.Init(layers_, nullptr, &db_, nullptr, nullptr, &painter_, &styles_, 10240, 1024), 0);
        ASSERT_EQ(frame_.mapType(), 4);
        frame_.SetLabelSink(&sink_);
        signs_.SetTextFont(fonts_.GetFont("VERA_SANS_N"), 0);
    }

    // Both recordings are emptied first, so they describe one frame. The map centre lies midway
    // between nodes 2 and 3 (150 m and 300 m east), which puts the limited piece in the middle of
    // the screen; the tilted view places that point lower, at row 200.
    void Draw(uint32_t scale, int32_t view = kViewFlat) {
        painter_.Clear();
        sink_.items.clear();
        frame_.Draw(scale, {200, view == kViewTilted ? 200 : 150}, MapOf({225, 150}), 0, 0, view,
                    view == kViewTilted ? 300 : 0, kLayersAll, 1);
    }
    std::vector<Item> Signs() const {
        std::vector<Item> out;
        for (const Item& i : sink_.items)
            if (i.kind == PlacedLabelKind::kSign) out.push_back(i);
        return out;
    }
    // The screen point of a town node in the last frame.
    PixelPoint Pixel(int node) const {
        PixelPoint p;
        frame_.transform().MapToScreen(MapOf(Nodes().at(node)), p);
        return p;
    }
    // The link with three limits, among the last frame's tiles.
    LinkRef LimitedLink() {
        // Works on the tiles of the last frame, so a Draw has to come first. The search loads
        // tiles into the shared road network and leaves it on the last one loaded.
        const VisibleTileSet& t = frame_.visibleTiles();
        for (int32_t r = t.firstRow; r < t.firstRow + t.rows; ++r) {
            for (int32_t c = t.firstColumn; c < t.firstColumn + t.columns; ++c) {
                // Contains comes first, so a tile outside the visible set is not loaded. A tile
                // that cannot be loaded is passed over.
                if (!t.Contains(c, r) || LoadRoadTile(net_, static_cast<int16_t>(c), static_cast<int16_t>(r), true) != 0)
                    continue;
                for (int level = 0; level < kRoadLevels; ++level) {
                    for (uint32_t j = 0; j < net_.linkCount(level); ++j) {
                        const uint32_t link = net_.firstLink(level) + j;
                        RestrictionEntry e[8];
                        // The restrictions are asked for with the direction bit set, but the
                        // returned reference holds the plain link number. A count of 3 picks out
                        // way 102, the one way with three limits.
                        if (net_.level(level).BitF(link) &&
                            net_.level(level).GetLinkRestrictions(static_cast<uint16_t>(link | kDirMask), 8, e,
                                                                  nullptr) == 3)
                            return LinkRef{static_cast<int16_t>(c), static_cast<int16_t>(r), static_cast<uint16_t>(link)};
                    }
                }
            }
        }
        ADD_FAILURE() << "no link with three limits";
        return {};
    }

    static test::TempDir* dir_;
    static bool built_;
    FontMgr fonts_;
    FontMgr* previous_ = nullptr;
    // Declared in the order they build on each other. Members are destroyed in reverse, so the
    // frame goes before the network, the index and the map file it draws from.
    ContainerFile file_{1};
    MapDb db_;
    TileIndex index_;
    RoadNetwork net_;
    RoadGeometry geo_;
    MapFrameLayers layers_;
    SignPainter painter_;
    SignStyles styles_;
    MapFrame frame_;
    Sink sink_;
    RestrictionSignPainter signs_;
};

test::TempDir* SignCard::dir_ = nullptr;
bool SignCard::built_ = false;

// Adds a one-pixel label in pass 1 before the signs are drawn.
class Blocker final : public MapOverlayPainter {
public:
    // It has to be added to the pass ahead of the sign painter, so that the label is in place when
    // the signs look for room. The label is added anew in each frame.
    void Paint(MapFrame& frame, ViewTransform, const MapPoint[4], int) override {
        if (on) frame.AddLabelRect(rect);
    }
    bool on = false;
    LabelRect rect;
};

TEST_F(SignCard, ThreeLimitsShowTwoSignsAndTheSecondTakesTheLeftPlaceWhenTheFirstHasNoRoom) {
    Blocker blocker;
    frame_.AddPainter(&blocker, 1);
    frame_.AddPainter(&signs_, 1);
    Draw(10000);
    ASSERT_EQ(frame_.detailLevel(), 0);
    std::vector<Item> signs = Signs();
    // The lane's goods ban is on level 4, not drawn at this scale.
    ASSERT_EQ(signs.size(), 2u);
    const Item* height = nullptr;
    const Item* weight = nullptr;
    // The signs are picked out by class, since the order in which they are drawn is not what this
    // part checks.
    for (const Item& s : signs) {
        if (s.labelClass == 1) height = &s;
        if (s.labelClass == 2) weight = &s;
    }
    ASSERT_TRUE(height && weight);
    EXPECT_EQ(height->text, "3.5");
    EXPECT_EQ(weight->text, "7.5");
    // Height centred on the link's start node, weight to its right.
    const PixelPoint p{height->rect.x + 18, height->rect.y + 18};
    // (Node positions in the card are rounded to map units: a pixel off.)
    const PixelPoint a = Pixel(2), b = Pixel(3);
    auto near = [&](PixelPoint n) { return std::abs(p.x - n.x) <= 1 && std::abs(p.y - n.y) <= 1; };
    // Either end will do, as the card decides which of the two nodes the link starts from.
    EXPECT_TRUE(near(a) || near(b)) << p.x << "," << p.y;
    EXPECT_EQ(weight->rect.x, p.x + 15);
    EXPECT_EQ(weight->rect.y, p.y - 15);

    // A label at the far left of the height sign's room (not of the
    // weight sign's, which is narrower): weight moves left, width follows.
    blocker.on = true;
    // The room tested for the height sign starts 36 pixels left of the node, that of the 31-pixel
    // weight sign 31 pixels left. A label from 34 to 33 pixels left touches the first and misses
    // the second.
    blocker.rect = LabelRect{p.x - 34, p.y, 1, 1};
    Draw(10000);
    signs = Signs();
    std::vector<int32_t> classes;
    for (const Item& s : signs) classes.push_back(s.labelClass);
    // With the height sign refused its place goes to the next limit: weight is now centred and
    // width, which had been the third of two, is shown beside it.
    ASSERT_EQ(classes, (std::vector<int32_t>{2, 4}));
    for (const Item& s : signs) {
        if (s.labelClass == 2) {
            EXPECT_EQ(s.rect.x, p.x - 15);
        }
        if (s.labelClass == 4) {
            // The width sign is 36 pixels wide, so in the second place it starts 18 pixels right
            // of the node, where the weight sign started at 15.
            EXPECT_EQ(s.rect.x, p.x + 18);
            EXPECT_EQ(s.text, "2.2");
        }
    }
}

TEST_F(SignCard, ScaleLimitsNoOtherPassAndTheHighlightOnItsTileOnly) {
    frame_.AddPainter(&signs_, 1);
    // The same painter is entered for both passes. If it painted in each, the frame at 1:5,000
    // would show every sign twice.
    frame_.AddPainter(&signs_, 2);
    Draw(25001);
    EXPECT_TRUE(Signs().empty());
    Draw(5000);
    EXPECT_EQ(Signs().size(), 2u) << "pass 2 draws nothing";
    // Level 4 (the lane's goods ban, every limit sign 8) from 1:2,500.
    Draw(2500);
    std::vector<Item> signs = Signs();
    ASSERT_EQ(signs.size(), 3u);
    EXPECT_EQ(std::count_if(signs.begin(), signs.end(), [](const Item& i) { return i.labelClass == 8; }), 1);
    // The weight value is written exactly once, so the extra sign at this scale is the lane's and
    // not a repeat of the limited link's.
    EXPECT_EQ(std::count_if(painter_.texts.begin(), painter_.texts.end(), [](const Text& t) { return t.text == "7.5"; }), 1);

    const LinkRef link = LimitedLink();
    // Kind 12 with type 3 is the warning that maps to icon 14. The selection is kept by the
    // painter until it is replaced or cleared, and takes effect from the next frame.
    signs_.SetSelection(1, link, 12 | (3u << 8), 0);
    Draw(5000);
    signs = Signs();
    ASSERT_EQ(signs.size(), 3u);
    // The highlight is drawn after the ordinary signs, hence the last entry. It lands on top of
    // the height sign, so it is shown although that spot is already taken.
    const Item& highlight = signs.back();
    EXPECT_EQ(highlight.labelClass, 14);
    // On the start node, where the link's first sign is centred.
    const auto height = std::find_if(signs.begin(), signs.end(), [](const Item& i) { return i.labelClass == 1; });
    ASSERT_NE(height, signs.end());
    // The corners differ because the sizes do: 17 is half of the 34-pixel triangle and 18 half of
    // the 36-pixel sign. Adding them compares the centres.
    EXPECT_EQ(highlight.rect.x + 17, height->rect.x + 18);
    EXPECT_EQ(highlight.rect.y + 17, height->rect.y + 18);
    ASSERT_FALSE(painter_.icons.empty());
    EXPECT_EQ(painter_.icons.back().frame, 14);

    // Another tile's link, a type without a highlight, a cleared selection.
    signs_.SetSelection(1, LinkRef{static_cast<int16_t>(link.column + 1), link.row, link.word}, 12 | (3u << 8), 0);
    Draw(5000);
    EXPECT_EQ(Signs().size(), 2u);
    signs_.SetSelection(1, link, 12 | (4u << 8), 0);
    Draw(5000);
    EXPECT_EQ(Signs().size(), 2u);
    // A selection that would be highlighted is set again first. The one before it showed nothing
    // anyway, so clearing that would prove nothing.
    signs_.SetSelection(1, link, 12 | (3u << 8), 0);
    signs_.SetSelection(0, link, 0, 0);
    Draw(5000);
    EXPECT_EQ(Signs().size(), 2u);
}

TEST_F(SignCard, TiltedSignsStayBelowTheSky) {
    frame_.AddPainter(&signs_, 1);
    Draw(5000, kViewTilted);
    // The margin below the 60-pixel sky is 7, and a sign whose top lies exactly on row 67 is
    // already refused.
    for (const Item& s : Signs()) EXPECT_GT(s.rect.y, 60 + 7);
}

// The limits are written in the distance unit the settings hold when a
// frame is asked for: a unit changed while the painter lives shows at the
// next frame; without a source the chosen unit stays.
TEST_F(SignCard, EveryFrameWritesTheLimitsInTheUnitTheSettingsHoldThen) {
    frame_.AddPainter(&signs_, 1);
    // The painters are prepared before the frame is drawn, which is the step that lets a changed
    // unit reach it. Sorting makes the lists comparable whatever order the signs were drawn in.
    const auto texts = [&] {
        frame_.PreparePainters();
        Draw(10000);
        std::vector<std::string> out;
        for (const Item& i : Signs()) out.push_back(i.text);
        std::sort(out.begin(), out.end());
        return out;
    };
    std::string feet;
    FormatVehicleDimension(kDimensionHeight, 0, false, false, 350, &feet);
    // Guards the test itself: if both units gave the same text, the comparisons below could not
    // tell them apart.
    ASSERT_NE(feet, "3.5");

    signs_.SetMetric(false);
    const std::vector<std::string> imperial = texts();
    EXPECT_NE(std::find(imperial.begin(), imperial.end(), feet), imperial.end());
    // No unit source is set yet, so a second frame must repeat the unit chosen with SetMetric.
    EXPECT_EQ(texts(), imperial);
    signs_.SetMetric(true);
    const std::vector<std::string> metric = texts();
    EXPECT_NE(std::find(metric.begin(), metric.end(), "3.5"), metric.end());

    uint8_t unit = 1;
    int asked = 0;
    // The source captures by reference, so a new value of unit is what the next frame reads,
    // without another call to the painter.
    signs_.SetDistanceUnitSource([&] {
        ++asked;
        return unit;
    });
    // Yards and feet are both imperial.
    struct Case {
        uint8_t unit;
        const std::vector<std::string>* want;
    };
    // The painter was last left in metric, and every case switches the system from the one before.
    // A unit kept from an earlier frame would therefore fail at once.
    for (const Case& c : {Case{1, &imperial}, Case{0, &metric}, Case{2, &imperial}, Case{0, &metric}}) {
        unit = c.unit;
        EXPECT_EQ(texts(), *c.want) << int{c.unit};
    }
    // Four frames, four questions: the unit is asked for once per frame and not for each of its
    // signs, so one frame cannot mix units.
    EXPECT_EQ(asked, 4);
}

}  // namespace
}  // namespace nav
