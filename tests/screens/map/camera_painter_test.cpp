// The camera painter: icons by type placed with the anchor of the plain
// camera icon, the scale limit, the pass, the view box, the sky of the
// tilted view, and the rectangles left for the labels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_fixture.h"
#include "drawn_icon.h"
#include "nav/render/map_frame.h"
#include "nav/render/map_painter.h"
#include "nav/screens/map/camera_painter.h"
#include "nav/screens/map/map_screen_styles.h"

namespace nav {
namespace {

using test::Icon;

// Stands in for the screen and records what is drawn. SetIconStyle keeps a pointer, but DrawIcon
// copies the style behind it, so an entry stays as drawn even if the painter reuses one style
// object for the next icon. Drawing before a style is set fails the test.
class IconLog final : public MapPainter {
public:
    int32_t GetWidth() const override { return 800; }
    int32_t GetHeight() const override { return 480; }
    double GetPixelsPerMetreX() const override { return 4429.1339; }
    double GetPixelsPerMetreY() const override { return 4429.1339; }
    void SetIconStyle(const MapIconStyle* s) override { icon_ = s; }
    void DrawIcon(PixelPoint p) override {
        ASSERT_NE(icon_, nullptr);
        icons.push_back(Icon{*icon_, p});
    }
    std::vector<Icon> icons;
};

struct Point {
    MapPoint at;
    int32_t type;
};

// The warner's display points: all of them, or the subset list.
class FakeWarner final : public CameraDisplayPoints {
public:
    // The range is inclusive at both ends. The defaults 0 and -1 therefore mean no points, and a
    // single point needs last = 0.
    void GetDisplayRange(int32_t& f, int32_t& l, bool& s) override {
        f = first;
        l = last;
        s = subset;
    }
    bool GetDisplayPoint(int32_t index, bool s, MapPoint& p, int32_t& type) override {
        // Logged before the bounds check, so asked also shows requests that are refused.
        asked.push_back(index);
        // The list follows the flag the painter hands back, not the member subset, so a painter
        // that dropped the flag would read the wrong points.
        const std::vector<Point>& list = s ? near : all;
        if (index < 0 || static_cast<size_t>(index) >= list.size()) return false;
        p = list[static_cast<size_t>(index)].at;
        type = list[static_cast<size_t>(index)].type;
        return true;
    }
    std::vector<Point> all, near;
    int32_t first = 0, last = -1;
    bool subset = false;
    std::vector<int32_t> asked;
};

class Sink final : public PlacedLabelSink {
public:
    void OnPlaced(PlacedLabelKind kind, int32_t c, const LabelRect& r, int32_t, const char16_t*,
                  int32_t length) override {
        // A camera reserves its rectangle without a text, hence length 0; c carries the camera's
        // type.
        EXPECT_EQ(kind, PlacedLabelKind::kCamera);
        EXPECT_EQ(length, 0);
        classes.push_back(c);
        rects.push_back(r);
    }
    std::vector<int32_t> classes;
    std::vector<LabelRect> rects;
};

// COMMON frames 18 (10 x 8), 20 (12 x 12) and 22 (30 x 30).
std::vector<test::ArchiveSet> CommonSet() {
    test::ArchiveSet common{"COMMON", {}};
    common.frames.resize(23);
    common.frames[18] = test::Frame16(10, 8, std::vector<uint16_t>(80, 1));
    common.frames[20] = test::Frame16(12, 12, std::vector<uint16_t>(144, 2));
    common.frames[22] = test::Frame16(30, 30, std::vector<uint16_t>(900, 3));
    return {common};
}

class CameraPainterTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared, so archive_ is there before styles_, and
    // warner_ before painter_ takes its address.
    CameraPainterTest() : archive_(CommonSet()), styles_(nullptr, 800, 480), painter_(&warner_) {
        EXPECT_EQ(frame_.Init(MapFrameLayers{}, nullptr, nullptr, nullptr, nullptr, &log_, &styles_, 16, 16), 0);
        frame_.SetLabelSink(&sink_);
    }
    // A frame centred on the map point (100000, 100000), flat or tilted.
    void Setup(uint32_t scale, bool tilted = false) {
        styles_.SetScale(scale);
        frame_.Setup(scale, PixelPoint{400, tilted ? 320 : 240}, kCentre, 0, 0,
                     tilted ? kViewTilted : kViewFlat, tilted ? 400 : kFlatDepth);
    }
    void Paint(int pass = 1) {
        const MapPoint* c = frame_.corners();
        painter_.Paint(frame_, frame_.transform(), c, pass);
    }
    PixelPoint Screen(MapPoint p) const {
        PixelPoint out;
        frame_.transform().MapToScreen(p, out);
        return out;
    }
    // Lets a test place a camera by pixel. Expected positions then come from Screen() of the map
    // point, not from the pixel, so rounding in the conversion does not matter.
    MapPoint Map(PixelPoint p) const { return frame_.transform().ScreenToMap(p); }

    static constexpr MapPoint kCentre{100000, 100000};
    test::ScopedArchive archive_;
    MapScreenStyles styles_;
    IconLog log_;
    FakeWarner warner_;
    Sink sink_;
    MapFrame frame_;
    CameraPainter painter_;
};

TEST_F(CameraPainterTest, FramesByTypeAtTheAnchorOfThePlainIcon) {
    Setup(10000);
    const MapPoint a = Map({200, 100}), b = Map({400, 240}), c = Map({600, 400});
    warner_.all = {{a, 5}, {b, 22}, {c, 7}};
    warner_.last = 2;
    Paint();
    ASSERT_EQ(log_.icons.size(), 3u);
    // Type 5 takes frame 20, type 22 frame 22 and type 7 frame 18, the plain icon.
    const int32_t frames[3] = {20, 22, 18};
    const MapPoint points[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        const Icon& icon = log_.icons[static_cast<size_t>(i)];
        const PixelPoint s = Screen(points[i]);
        EXPECT_EQ(icon.style.frame, frames[i]) << i;
        // Frame 18's anchor (5, 4) for every type, frame 22's 30 x 30 too.
        EXPECT_EQ(icon.at.x, s.x - 5) << i;
        EXPECT_EQ(icon.at.y, s.y - 4) << i;
        // The style carries the plain icon's size too, so frame 22 reserves 10 x 8 for the labels,
        // not its own 30 x 30.
        EXPECT_EQ(icon.style.width, 10) << i;
        EXPECT_EQ(icon.style.height, 8) << i;
        ASSERT_EQ(frame_.placedRects().size(), 3u);
        const LabelRect& r = frame_.placedRects()[static_cast<size_t>(i)];
        EXPECT_EQ(r.x, icon.at.x);
        EXPECT_EQ(r.y, icon.at.y);
        EXPECT_EQ(r.w, 10);
        EXPECT_EQ(r.h, 8);
    }
    EXPECT_EQ(sink_.classes, (std::vector<int32_t>{5, 22, 7}));
    // The rectangles keep labels off the icons.
    EXPECT_TRUE(frame_.HitsPlacedLabel(Screen(b).x, Screen(b).y, 1, 1));
}

// The limit is inclusive: one camera at the centre is drawn at 25000 and not at 25001. Passes 0
// and 2 draw nothing even at 5000, well inside the limit.
TEST_F(CameraPainterTest, ScaleLimitAndPass) {
    warner_.last = 0;
    const struct {
        uint32_t scale;
        int pass;
        size_t drawn;
    } cases[] = {{25000, 1, 1}, {25001, 1, 0}, {100000, 1, 0}, {5000, 0, 0}, {5000, 2, 0}, {2500, 1, 1}};
    for (const auto& c : cases) {
        log_.icons.clear();
        Setup(c.scale);
        warner_.all = {{kCentre, 1}};
        Paint(c.pass);
        EXPECT_EQ(log_.icons.size(), c.drawn) << c.scale << " pass " << c.pass;
        // The test does not empty the rectangles itself, so this count relies on frame_.Setup()
        // dropping those of the round before; the icon log is cleared by hand.
        EXPECT_EQ(frame_.placedRects().size(), c.drawn) << c.scale;
    }
    Setup(25001);
    // DrawCameras() returns the limit when the scale is beyond it, and 0 when the scale is
    // allowed.
    EXPECT_EQ(painter_.DrawCameras(frame_, frame_.transform(), frame_.corners()), 25000);
    Setup(25000);
    EXPECT_EQ(painter_.DrawCameras(frame_, frame_.transform(), frame_.corners()), 0);
}

TEST_F(CameraPainterTest, RangeSubsetAndPointsOutsideTheView) {
    Setup(10000);
    const MapPoint inside = Map({300, 300});
    const MapPoint outside = Map({-400, 240});
    warner_.all = {{inside, 1}, {inside, 1}, {inside, 1}};
    // The two lists differ so that the result tells which was read: near gives two icons, frames
    // 22 and 20, while all would give three.
    warner_.near = {{outside, 1}, {inside, 22}, {inside, 5}};
    // The subset list from its index 0 to 3 (3 is not there).
    warner_.subset = true;
    warner_.first = 0;
    warner_.last = 3;
    Paint();
    // The point outside the view at index 0 is skipped without ending the loop, and last itself is
    // asked for.
    EXPECT_EQ(warner_.asked, (std::vector<int32_t>{0, 1, 2, 3}));
    ASSERT_EQ(log_.icons.size(), 2u);
    EXPECT_EQ(log_.icons[0].style.frame, 22);
    EXPECT_EQ(log_.icons[1].style.frame, 20);
    // An empty range asks nothing.
    warner_.asked.clear();
    warner_.first = 2;
    warner_.last = 1;
    Paint();
    EXPECT_TRUE(warner_.asked.empty());
}

// Tilted: icons whose top would lie at or above the sky height + 15
// (75 on the 800-wide screen) are left out; flat views keep row 0 clear.
TEST_F(CameraPainterTest, IconsKeepOutOfTheSky) {
    for (bool tilted : {false, true}) {
        // Setup comes first because Map() below depends on the view: the same row is another map
        // point once tilted.
        Setup(10000, tilted);
        const int32_t top = tilted ? 75 : 0;
        warner_.all.clear();
        // Fifteen rows across the limit. In the flat view top is 0 and an icon starts 4 above its
        // point: row 4 gives 0 and is left out, row 5 gives 1 and is drawn.
        for (int32_t row = top - 2; row <= top + 12; ++row) warner_.all.push_back({Map({400, row}), 1});
        warner_.first = 0;
        warner_.last = static_cast<int32_t>(warner_.all.size()) - 1;
        log_.icons.clear();
        Paint();
        size_t expected = 0;
        for (const Point& p : warner_.all) expected += Screen(p.at).y - 4 > top ? 1 : 0;
        EXPECT_EQ(log_.icons.size(), expected) << tilted;
        // Some icons must be drawn and some left out, or the rows would not have crossed the
        // limit.
        EXPECT_GT(expected, 0u);
        EXPECT_LT(expected, warner_.all.size());
        for (const Icon& icon : log_.icons) EXPECT_GT(icon.at.y, top) << tilted;
    }
}

// Not on the fixture, so no image archive is opened here. A painter without a warner must draw
// nothing.
TEST(CameraPainterBareTest, NoWarnerOrNoArchive) {
    IconLog log;
    MapScreenStyles styles(nullptr, 800, 480);
    MapFrame frame;
    ASSERT_EQ(frame.Init(MapFrameLayers{}, nullptr, nullptr, nullptr, nullptr, &log, &styles, 16, 16), 0);
    styles.SetScale(10000);
    frame.Setup(10000, PixelPoint{400, 240}, MapPoint{0, 0}, 0, 0, kViewFlat, kFlatDepth);
    CameraPainter none(nullptr);
    none.Paint(frame, frame.transform(), frame.corners(), 1);
    EXPECT_TRUE(log.icons.empty());
    // Without image sets the icons have no size and sit on their points.
    FakeWarner warner;
    warner.all = {{MapPoint{0, 0}, 1}};
    warner.last = 0;
    CameraPainter bare(&warner);
    bare.Paint(frame, frame.transform(), frame.corners(), 1);
    ASSERT_EQ(log.icons.size(), 1u);
    // The frame puts map point (0, 0) at (400, 240), and with no size there is no anchor to
    // subtract, so the icon lands exactly there.
    EXPECT_EQ(log.icons[0].at.x, 400);
    EXPECT_EQ(log.icons[0].at.y, 240);
    EXPECT_EQ(log.icons[0].style.imageSet, -1);
}

}  // namespace
}  // namespace nav
