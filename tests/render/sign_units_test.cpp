// The restriction signs write their limits in the distance unit the
// settings hold when a frame is asked for: a unit changed while the
// painter lives shows at the next frame. On a small card with a height
// limit, texts measured by the real fonts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "nav/cardbuilder/osm_card.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/level_tile_view.h"
#include "nav/mapdb/map_db.h"
#include "nav/render/restriction_sign_painter.h"
#include "nav/test/temp_dir.h"
#include "nav/text/units.h"
#include "nav/ui/font_mgr.h"
#include "card_map.h"
#include "label_sink.h"
#include "town_corner.h"

namespace nav {
namespace {
namespace sign_units_test {

// Supplies the two tables this test sizes, road classes and sign icons, and answers true for every
// road class so that no road is left out on account of its class.
class UnitStyles final : public DrawStyleSet {
public:
    UnitStyles() {
        StyleTableSizes sizes;
        sizes.roadClasses = 5;
        sizes.signIcons = 18;
        Init(nullptr, sizes);
        // Runs after Init, which gets the table sizes. The bound 18 has to match sizes.signIcons,
        // and the last field takes m, so each sign has its own entry.
        for (size_t m = 0; m < 18; ++m) signIcons_[m] = MapIconStyle{18, 18, 36, 36, 7, static_cast<int32_t>(m)};
    }
    int32_t GetSkyHeight() const override { return 60; }
    void GetSkyStyle(const MapSkyStyle** out) override { *out = &sky_; }
    bool ShowsRoadClass(int32_t) const override { return true; }

private:
    MapSkyStyle sky_;
};

// Draws no map; measures texts with the real fonts on a surface of its own.
class TextOnlyPainter final : public MapPainter {
public:
    // The buffer holds 400 x 300 pixels of 16 bits, so a row takes 400 x 2 = 800 bytes, the figure
    // passed to Attach. The surface works on pixels_ through a raw pointer, so the vector must not
    // be resized afterwards.
    TextOnlyPainter() : pixels_(400 * 300, 0) {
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
    void DrawIcon(PixelPoint) override {}

private:
    TextContext context_;
    std::vector<uint16_t> pixels_;
    Surface surface_;
};

using test::kLat;
using test::kLon;
using test::Node;

// Turns metres east and north of the test origin into a map point with the same factors that
// SetUpTestSuite uses for the nodes, so both land on the same place. 100 m north adds 100 /
// 111320, about 0.0009 degrees. Change the factors in both places together.
MapPoint PointOf(const Node& n) {
    MapPoint p;
    DegreesToMap(kLon + n.east / (111320.0 * 0.66913), kLat + n.north / 111320.0, &p);
    return p;
}

// A tertiary road east over two pieces; the second has a 3.5 m height
// limit.
class SignUnits : public ::testing::Test {
protected:
    // The card is built once for all tests of the suite. The result goes into built_, which SetUp
    // checks, so a failed build stops each test before it opens anything.
    static void SetUpTestSuite() {
        dir_ = new test::TempDir();
        const Node nodes[3] = {{0, 100}, {150, 100}, {300, 100}};
        std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n";
        char line[200];
        for (int i = 0; i < 3; ++i) {
            // Ids run from 1 to 3 to match the nd refs in the ways below. Seven decimals of a
            // degree keep latitude to about a centimetre.
            std::snprintf(line, sizeof line, "  <node id=\"%d\" version=\"1\" lat=\"%.7f\" lon=\"%.7f\"/>\n", i + 1,
                          kLat + nodes[i].north / 111320.0, kLon + nodes[i].east / (111320.0 * 0.66913));
            s += line;
        }
        // Both ways use node 2, so the road is continuous at 150 m east, and just way 102 carries
        // the limit.
        s += "  <way id=\"101\" version=\"1\"><nd ref=\"1\"/><nd ref=\"2\"/>"
             "<tag k=\"highway\" v=\"tertiary\"/></way>\n"
             "  <way id=\"102\" version=\"1\"><nd ref=\"2\"/><nd ref=\"3\"/>"
             "<tag k=\"highway\" v=\"tertiary\"/><tag k=\"maxheight\" v=\"3.5\"/></way>\n"
             "</osm>\n";
        const std::filesystem::path osm = dir_->path() / "units.osm";
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // the builder reads it.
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

    // Puts the fixture's own fonts behind the global manager and remembers the former one for the
    // destructor.
    SignUnits() : fonts_(FontMgrConfig{}) {
        previous_ = pgFontMgr;
        pgFontMgr = &fonts_;
    }
    // The body runs before members are destroyed, so the global no longer points at fonts_ when
    // fonts_ goes away.
    ~SignUnits() override { pgFontMgr = previous_; }

    void SetUp() override {
        ASSERT_TRUE(built_);
        ASSERT_TRUE(test::OpenCardMap(dir_->path() / "card", file_, db_));
        // The database has to be open before the index, and the index before the road network and
        // geometry, since each takes pointers to the earlier ones.
        ASSERT_EQ(index_.Open(&db_), 0);
        ASSERT_EQ(net_.Open(&db_, &index_), 0);
        ASSERT_EQ(geo_.Open(&db_, &index_), 0);
        layers_.roadNet = &net_;
        layers_.roadGeo = &geo_;
        ASSERT_EQ(frame_.Init(layers_, nullptr, &db_, nullptr, nullptr, &painter_, &styles_, 10240, 1024), 0);
        frame_.SetLabelSink(&sink_);
        signs_.SetTextFont(fonts_.GetFont("VERA_SANS_N"), 0);
        ASSERT_EQ(frame_.AddPainter(&signs_, 1), 1);
    }

    // A frame asked for as the renderer asks: the painters prepare first.
    std::vector<std::string> Frame() {
        // Without this the signs of earlier frames would be returned again.
        sink_.items.clear();
        frame_.PreparePainters();
        // Centres node 2, where the limited piece begins, on pixel (200, 150), the middle of the
        // 400 x 300 painter.
        frame_.Draw(10000, {200, 150}, PointOf({150, 100}), 0, 0, kViewFlat, 0, kLayersAll, 1);
        std::vector<std::string> texts;
        for (const test::PlacedItem& i : sink_.items)
            if (i.kind == PlacedLabelKind::kSign) texts.push_back(i.text);
        return texts;
    }

    static test::TempDir* dir_;
    static bool built_;
    FontMgr fonts_;
    FontMgr* previous_ = nullptr;
    // Members are destroyed in reverse order, so the file, database and index outlive the network
    // and geometry that were opened on them.
    ContainerFile file_{1};
    MapDb db_;
    TileIndex index_;
    RoadNetwork net_;
    RoadGeometry geo_;
    MapFrameLayers layers_;
    TextOnlyPainter painter_;
    UnitStyles styles_;
    MapFrame frame_;
    test::RecordingLabelSink sink_;
    RestrictionSignPainter signs_;
};

test::TempDir* SignUnits::dir_ = nullptr;
bool SignUnits::built_ = false;

TEST_F(SignUnits, EveryFrameWritesTheLimitInTheUnitTheSettingsHoldThen) {
    std::string feet;
    // The expected text comes from the formatter itself, with 350 cm for the 3.5 m in the card.
    FormatVehicleDimension(kDimensionHeight, 0, false, false, 350, &feet);
    // If both units gave the same text, the cases below could not tell a changed unit from an old
    // one.
    ASSERT_NE(feet, "3.5");
    uint8_t unit = 0;
    int asked = 0;
    // The lambda captures by reference, so assigning unit in the loop is enough to change the
    // answer. Frames must be asked for while these locals exist.
    signs_.SetDistanceUnitSource([&] {
        ++asked;
        return unit;
    });
    struct Case {
        uint8_t unit;
        std::string text;
    };
    // Metres, then yards and feet (both imperial), then metres again.
    for (const Case& c : {Case{0, "3.5"}, Case{1, feet}, Case{2, feet}, Case{0, "3.5"}}) {
        unit = c.unit;
        // Comparing the whole list also requires exactly one sign per frame.
        EXPECT_EQ(Frame(), std::vector<std::string>{c.text}) << int{c.unit};
    }
    // Four frames, four questions: the unit is read once for each frame, neither kept from the
    // last nor asked again within one.
    EXPECT_EQ(asked, 4);
}

TEST_F(SignUnits, WithoutAUnitSourceTheChosenUnitStays) {
    std::string feet;
    FormatVehicleDimension(kDimensionHeight, 0, false, false, 350, &feet);
    signs_.SetMetric(false);
    EXPECT_EQ(Frame(), std::vector<std::string>{feet});
    // The second frame shows that preparing the painter again leaves the unit set by SetMetric
    // alone when no source is given.
    EXPECT_EQ(Frame(), std::vector<std::string>{feet});
    signs_.SetMetric(true);
    EXPECT_EQ(Frame(), std::vector<std::string>{"3.5"});
}

}  // namespace sign_units_test
}  // namespace
}  // namespace nav
