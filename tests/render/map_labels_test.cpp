// Label placement: place names of the area layer and the coarse road
// layer's labels on hand-built tiles, and road names of a small town's
// card, with a painter that records what is drawn. A text of the form
// "#x,y,w,h" measures as exactly that rectangle, so the tests set where a
// label lies independently of where its anchor falls.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "layer_section.h"
#include "nav/cardbuilder/display_layer_writer.h"
#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/osm_display.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/level_tile_view.h"
#include "nav/mapdb/link_names.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_layer.h"
#include "nav/render/display_layer_drawer.h"
#include "nav/render/map_frame.h"
#include "nav/search/code_page.h"
#include "nav/test/temp_dir.h"
#include "card_map.h"
#include "label_sink.h"
#include "test_styles.h"
#include "town_corner.h"
#include "model/road_tiler.h"

namespace nav {
namespace {

std::string Narrow(const char16_t* t, int32_t n) {
    std::string s;
    for (int32_t i = 0; i < n; ++i) s += t[i] < 0x80 ? static_cast<char>(t[i]) : '?';
    return s;
}

struct Drawn {
    std::string text;
    int32_t angle = 0;
};

class LabelPainter final : public MapPainter {
public:
    int32_t GetWidth() const override { return 400; }
    int32_t GetHeight() const override { return 300; }
    double GetPixelsPerMetreX() const override { return 4429.1339; }
    double GetPixelsPerMetreY() const override { return 4429.1339; }
    void FillBackground() override {}
    void DrawSky(int32_t) override {}
    void DrawLine(int32_t, const PixelPoint*) override {}
    void DrawWideLine(int32_t, const PixelPoint*, LineWidthCallback, void*) override {}
    void FillArea(int32_t, const PixelPoint*) override {}
    void FillMultiArea(int32_t, const uint16_t*, const PixelPoint*) override {}
    void MeasureLabelText(PixelPoint p, const char16_t* text, int32_t length, int32_t, PixelPoint& origin,
                          int32_t corners[8]) override {
        int x = p.x - 3 * length, y = p.y - 5, w = 6 * length, h = 10;
        const std::string s = Narrow(text, length);
        if (!s.empty() && s[0] == '#') std::sscanf(s.c_str(), "#%d,%d,%d,%d", &x, &y, &w, &h);
        origin = PixelPoint{x, y};
        const int32_t c[8] = {x, y, x + w - 1, y, x + w - 1, y + h - 1, x, y + h - 1};
        std::copy(c, c + 8, corners);
    }
    void MeasureFramedLabel(PixelPoint p, const char16_t* text, int32_t length, int32_t& x, int32_t& y,
                            int32_t& w, int32_t& h) override {
        PixelPoint o;
        int32_t c[8];
        MeasureLabelText(p, text, length, 0, o, c);
        const LabelRect r = QuadToRect(c);
        x = r.x, y = r.y, w = r.w, h = r.h;
    }
    void DrawLabelText(PixelPoint, const char16_t* text, int32_t length, int32_t angle) override {
        drawn.push_back({Narrow(text, length), angle});
    }
    void DrawFramedLabel(PixelPoint, const char16_t* text, int32_t length, int32_t) override {
        drawn.push_back({Narrow(text, length), 0});
    }
    int Count(const std::string& text) const {
        return static_cast<int>(std::count_if(drawn.begin(), drawn.end(), [&](const Drawn& d) { return d.text == text; }));
    }

    std::vector<Drawn> drawn;
};

using Item = test::PlacedItem;
using Sink = test::RecordingLabelSink;

// Sets the exclusion rectangle in pass 1, as the turn arrow does.
class Excluder final : public MapOverlayPainter {
public:
    explicit Excluder(LabelRect r) : r_(r) {}
    void Paint(MapFrame& frame, ViewTransform, const MapPoint[4], int) override { frame.SetExclusion(r_); }

private:
    LabelRect r_;
};

TEST(QuadToRect, CountsTheLastPixel) {
    const int32_t c[8] = {0, 0, 9, 0, 9, 4, 0, 4};
    const LabelRect r = QuadToRect(c);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.w, 10);
    EXPECT_EQ(r.h, 5);
}

// ---- Hand-built display tiles (detail 1) --------------------------------------

cardbuilder::DisplayPlaceLabel Place(int cls, uint16_t x, uint16_t y, const std::string& text) {
    cardbuilder::DisplayPlaceLabel l;
    l.labelClass = static_cast<uint8_t>(cls);
    l.point = {x, y};
    l.text = text;
    return l;
}

cardbuilder::DisplayRoadLabel Own(uint8_t codePage, uint16_t x, uint16_t y, const std::string& text) {
    cardbuilder::DisplayRoadLabel l;
    l.kind = cardbuilder::DisplayRoadLabel::Kind::kText;
    l.codePage = codePage;
    l.text = text;
    l.position = {x, y};
    return l;
}

struct TileFixture {
    test::LayerMap map;
    DisplayLayerDrawer drawer;
    MapFrameLayers layers;
    LabelPainter painter;
    test::TestStyles styles;
    MapFrame frame;
    Sink sink;

    TileFixture(const cardbuilder::AreaBlockContent& areas, const cardbuilder::RoadBlockContent& roads) {
        std::string error;
        std::vector<uint8_t> a, r, areaSection, roadSection;
        EXPECT_TRUE(cardbuilder::EncodeAreaBlock(areas, &a, &error)) << error;
        EXPECT_TRUE(cardbuilder::EncodeRoadBlock(roads, &r, &error)) << error;
        cardbuilder::DisplayLayerWriter aw(cardbuilder::DisplayLayerWriter::Kind::kAreas);
        cardbuilder::DisplayLayerWriter rw(cardbuilder::DisplayLayerWriter::Kind::kRoads);
        aw.SetBlock(1, 0, 0, a);
        rw.SetBlock(1, 0, 0, r);
        rw.NotePoints(2);
        EXPECT_TRUE(aw.Build(&areaSection, &error)) << error;
        EXPECT_TRUE(rw.Build(&roadSection, &error)) << error;
        EXPECT_TRUE(map.Open(roadSection, areaSection));
        EXPECT_EQ(drawer.baseMap().OpenSection(&map.db, 2), 0);
        EXPECT_EQ(drawer.roadDraw().OpenSection(&map.db, 1), 0);
        layers.baseMap = &drawer.baseMap();
        layers.roadDraw = &drawer.roadDraw();
        EXPECT_EQ(frame.Init(layers, nullptr, &map.db, nullptr, nullptr, &painter, &styles, 10240, 1024), 0);
        frame.SetLabelSink(&sink);
    }
    // Tile (0, 0) of level 1 around the view's centre (tile point 2000, 2000).
    void Draw(int8_t newLabels = 1) {
        painter.drawn.clear();
        sink.items.clear();
        frame.Draw(50000, {200, 150}, {10000, 10000}, 0, 0, kViewFlat, 0, kLayersAll, newLabels);
    }
};

TEST(PlaceLabels, FirstPlacedWinsTouchingCountsAndTheExclusionStaysFree) {
    cardbuilder::AreaBlockContent areas;
    // Each row: class, tile point, the rectangle the text measures as.
    areas.labels = {
        Place(2, 2100, 2000, "#73,50,10,10"),   // its margin of 3 touches the city: left out
        Place(2, 1900, 2000, "#74,50,10,10"),   // one pixel further: drawn
        Place(1, 2000, 2000, "#50,50,20,10"),   // the city, placed first of all
        Place(1, 2000, 2000, "#50,50,20,10"),   // the same place again: left out
        Place(3, 2000, 2100, "#140,190,10,10"), // touches the exclusion rectangle
        Place(4, 2250, 1900, "#300,250,10,10"), // free
        Place(0, 2000, 1800, "#300,200,10,10"), // class 0 is no place label
    };
    TileFixture f(areas, {});
    Excluder excluder({150, 200, 50, 20});
    f.frame.AddPainter(&excluder, 1);
    f.Draw();
    ASSERT_EQ(f.frame.detailLevel(), 1);
    std::vector<std::pair<int, std::string>> placed;
    for (const Item& i : f.sink.items) {
        EXPECT_EQ(i.kind, PlacedLabelKind::kPlace);
        placed.push_back({i.labelClass, i.text});
    }
    EXPECT_EQ(placed, (std::vector<std::pair<int, std::string>>{
                          {1, "#50,50,20,10"}, {2, "#74,50,10,10"}, {4, "#300,250,10,10"}}));
    // The class-2 rectangle is recorded with its margin.
    EXPECT_EQ(f.sink.items[1].rect.x, 71);
    EXPECT_EQ(f.sink.items[1].rect.w, 16);
}

TEST(OverviewLabels, OwnTextsOfTypeFourMapsKeepTheirAngleAndAreSavedForRedraws) {
    cardbuilder::RoadBlockContent roads;
    roads.labels = {Own(0, 2000, 2000, "A7"), Own(3, 2000, 2150, "B31")};
    roads.labels[0].angle = 15;
    TileFixture f({}, roads);
    f.frame.SetMapType(4);
    f.Draw();
    ASSERT_EQ(f.sink.items.size(), 2u);
    EXPECT_EQ(f.sink.items[0].kind, PlacedLabelKind::kOverview);
    EXPECT_EQ(f.sink.items[0].labelClass, 0x80);
    EXPECT_EQ(f.sink.items[1].labelClass, 0x83);
    EXPECT_EQ(f.painter.drawn[0].angle, 15);
    EXPECT_EQ(f.frame.savedLabels().size(), 2u);
    // A redraw puts them back without placing anything new.
    f.Draw(0);
    EXPECT_EQ(f.painter.Count("A7"), 1);
    EXPECT_EQ(f.painter.Count("B31"), 1);
}

TEST(OverviewLabels, TypeTwoOwnTextsTakePartInOnePassEachAndInterstatesShowTheirDigits) {
    cardbuilder::RoadBlockContent roads;
    // Code pages of the first band, the second band and neither.
    roads.labels = {Own(3, 2000, 2000, "K3"), Own(12, 1800, 2000, "K12"), Own(40, 2200, 2000, "K40"),
                    Own(1, 2000, 1800, "I-95")};
    TileFixture f({}, roads);
    f.frame.SetMapType(2);
    f.Draw();
    for (const char* t : {"K3", "K12", "K40", "95"}) EXPECT_EQ(f.painter.Count(t), 1) << t;
    EXPECT_EQ(f.painter.Count("I-95"), 0);
    EXPECT_EQ(f.frame.savedLabels().size(), 4u);
}

// ---- Road names of a small town (detail 0) ----------------------------------------

struct Way {
    int64_t id;
    std::vector<int> nodes;
    std::map<std::string, std::string> tags;
};

using test::kLat;
using test::kLon;
using test::Node;

std::string TownOsm(const std::map<int, Node>& nodes, const std::vector<Way>& ways) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n";
    char line[200];
    for (const auto& [id, n] : nodes) {
        const double lat = kLat + n.north / 111320.0;
        const double lon = kLon + n.east / (111320.0 * 0.66913);
        std::snprintf(line, sizeof line, "  <node id=\"%d\" version=\"1\" lat=\"%.7f\" lon=\"%.7f\"/>\n", id, lat, lon);
        s += line;
    }
    for (const Way& w : ways) {
        s += "  <way id=\"" + std::to_string(w.id) + "\" version=\"1\">\n";
        for (int n : w.nodes) s += "    <nd ref=\"" + std::to_string(n) + "\"/>\n";
        for (const auto& [k, v] : w.tags) s += "    <tag k=\"" + k + "\" v=\"" + v + "\"/>\n";
        s += "  </way>\n";
    }
    return s + "</osm>\n";
}

// Long Street runs east over three links (two crossings), Steep Road and
// Cross Road north, Short Way is a 30 m stub, Quay Road is stored in
// capitals, and the primary road carries an exit number on its first link.
class TownCard : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir();
        const std::map<int, Node> nodes = {
            {1, {0, 300}},   {2, {130, 300}}, {3, {270, 300}}, {4, {400, 300}}, {5, {130, 150}},
            {6, {130, 450}}, {7, {270, 150}}, {8, {270, 450}}, {9, {130, 200}}, {10, {160, 200}},
            {11, {0, 100}},  {12, {400, 100}}, {13, {-200, 0}}, {14, {600, 0}},
        };
        const std::vector<Way> ways = {
            {101, {1, 2, 3, 4}, {{"highway", "residential"}, {"name", "Long Street"}}},
            {102, {5, 9, 2, 6}, {{"highway", "residential"}, {"name", "Steep Road"}}},
            {103, {7, 3, 8}, {{"highway", "residential"}, {"name", "Cross Road"}}},
            {104, {9, 10}, {{"highway", "residential"}, {"name", "Short Way"}}},
            {105, {11, 12}, {{"highway", "residential"}, {"name", "QUAY ROAD"}}},
            {106, {13, 14}, {{"highway", "primary"}, {"name", "Boulevard Albert Ier"}, {"junction:ref", "12"}}},
        };
        const std::filesystem::path osm = dir_->path() / "town.osm";
        std::ofstream(osm) << TownOsm(nodes, ways);
        std::string error;
        cardbuilder::OsmCardOptions options;
        built_ = cardbuilder::BuildCardFromOsm(osm.string(), dir_->path() / "card", options, nullptr, &error);
        EXPECT_TRUE(built_) << error;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(built_);
        ASSERT_TRUE(test::OpenCardMap(dir_->path() / "card", file_, db_));
        ASSERT_EQ(index_.Open(&db_), 0);
        ASSERT_EQ(net_.Open(&db_, &index_), 0);
        ASSERT_EQ(geo_.Open(&db_, &index_), 0);
        ASSERT_EQ(linkNames_.Open(&index_, &db_), 0);
        ASSERT_EQ(roadNames_.Open(&db_), 0);
        layers_.roadNet = &net_;
        layers_.roadGeo = &geo_;
        layers_.linkNames = &linkNames_;
        layers_.roadNames = &roadNames_;
        ASSERT_EQ(frame_.Init(layers_, nullptr, &db_, nullptr, nullptr, &painter_, &styles_, 10240, 1024), 0);
        ASSERT_EQ(frame_.mapType(), 4);
        frame_.SetLabelSink(&sink_);
    }

    // The town's middle (Long Street at 200 m east) in the middle of the view.
    void Draw(uint32_t scale, int32_t view = kViewFlat, int8_t newLabels = 1, uint8_t language = 0) {
        painter_.drawn.clear();
        sink_.items.clear();
        MapPoint centre;
        DegreesToMap(kLon + 200 / (111320.0 * 0.66913), kLat + 250 / 111320.0, &centre);
        frame_.Draw(scale, {200, view == kViewTilted ? 200 : 150}, centre, 0, language, view,
                    view == kViewTilted ? 300 : 0, kLayersAll, newLabels);
    }

    static test::TempDir* dir_;
    static bool built_;
    ContainerFile file_{1};
    MapDb db_;
    TileIndex index_;
    RoadNetwork net_;
    RoadGeometry geo_;
    LinkNameLayer linkNames_;
    RoadNameLayer roadNames_;
    MapFrameLayers layers_;
    LabelPainter painter_;
    test::TestStyles styles_;
    MapFrame frame_;
    Sink sink_;
};

test::TempDir* TownCard::dir_ = nullptr;
bool TownCard::built_ = false;

TEST_F(TownCard, OrdinaryNamesByScaleLengthAndAngle) {
    struct Case {
        uint32_t scale;
        std::map<std::string, int> counts;
    };
    // Long Street once per frame over its three links; Steep Road is steep
    // above 1:5,000; Short Way (30 m) is shorter than scale / 100 m at both;
    // above 1:10,000 no ordinary name at all.
    const Case cases[] = {
        {10000, {{"Long Street", 1}, {"Steep Road", 0}, {"Short Way", 0}, {"Cross Road", 0}}},
        {5000, {{"Long Street", 1}, {"Steep Road", 1}, {"Short Way", 0}, {"Cross Road", 1}}},
        {10001, {{"Long Street", 0}, {"Steep Road", 0}, {"Short Way", 0}, {"Cross Road", 0}}},
    };
    for (const Case& c : cases) {
        Draw(c.scale);
        ASSERT_EQ(frame_.detailLevel(), 0);
        for (const auto& [text, n] : c.counts) EXPECT_EQ(painter_.Count(text), n) << text << " at " << c.scale;
        for (const Drawn& d : painter_.drawn) {
            if (d.text == "12") continue;
            // Text reads left to right: never turned past a quarter.
            EXPECT_TRUE(d.angle < 90 || d.angle >= 270) << d.text << " " << d.angle;
            if (c.scale > 5000) {
                EXPECT_TRUE(d.angle <= 60 || d.angle >= 300) << d.text << " " << d.angle;
            }
        }
    }
}

TEST_F(TownCard, NamesStoredInCapitalsAreLoweredAndMixedCaseKept) {
    Draw(10000);
    EXPECT_EQ(painter_.Count("Quay road"), 1);
    EXPECT_EQ(painter_.Count("Boulevard Albert Ier"), 1);
}

TEST_F(TownCard, ExitNumberShieldsAreFreeOfTheOtherLabels) {
    Draw(10000);
    int shields = 0;
    for (const Item& i : sink_.items)
        if (i.kind == PlacedLabelKind::kShield) {
            ++shields;
            EXPECT_EQ(i.text, "12");
            EXPECT_EQ(i.labelClass, 2);
        }
    EXPECT_EQ(shields, 1);
    // Shields reserve nothing: the placed rectangles hold only the names.
    EXPECT_EQ(frame_.placedRects().size(), sink_.items.size() - 1);
    frame_.SetShieldOption(0);
    Draw(10000);
    EXPECT_EQ(painter_.Count("12"), 0);
}

TEST_F(TownCard, PlacedRoadLabelsNeverOverlap) {
    Draw(5000);
    ASSERT_GE(sink_.items.size(), 3u);
    for (size_t a = 0; a < sink_.items.size(); ++a) {
        for (size_t b = a + 1; b < sink_.items.size(); ++b) {
            const LabelRect& r = sink_.items[a].rect;
            const LabelRect& s = sink_.items[b].rect;
            if (sink_.items[a].kind == PlacedLabelKind::kShield || sink_.items[b].kind == PlacedLabelKind::kShield)
                continue;
            const bool overlap = std::min(r.x + r.w, s.x + s.w) >= std::max(r.x, s.x) &&
                                 std::min(r.y + r.h, s.y + s.h) >= std::max(r.y, s.y);
            EXPECT_FALSE(overlap) << sink_.items[a].text << " / " << sink_.items[b].text;
        }
    }
}

TEST_F(TownCard, SavedLabelsAfterTiltedAndFlatFrames) {
    Draw(5000, kViewTilted);
    const size_t placed = painter_.drawn.size();
    ASSERT_GT(placed, 0u);
    EXPECT_EQ(frame_.savedLabels().size(), placed);
    std::vector<std::string> first;
    for (const Drawn& d : painter_.drawn) first.push_back(d.text);
    // The redraw places nothing and shows the same labels.
    Draw(5000, kViewTilted, 0);
    std::vector<std::string> again;
    for (const Drawn& d : painter_.drawn) again.push_back(d.text);
    EXPECT_EQ(again, first);
    // In the flat view at detail 0 nothing is saved: a redraw shows no road label.
    Draw(5000, kViewFlat, 1);
    EXPECT_GT(painter_.drawn.size(), 0u);
    EXPECT_TRUE(frame_.savedLabels().empty());
    Draw(5000, kViewFlat, 0);
    EXPECT_TRUE(painter_.drawn.empty());
}

TEST_F(TownCard, SkyMarginAndExclusionStayFree) {
    Draw(5000, kViewTilted);
    for (const Item& i : sink_.items) EXPECT_GT(i.rect.y, styles_.GetSkyHeight() + 15) << i.text;
    Excluder all({0, 0, 400, 300});
    frame_.AddPainter(&all, 1);
    Draw(5000);
    EXPECT_TRUE(painter_.drawn.empty());
    frame_.RemovePainter(&all, 1);
}


// ---- Every label finds room ---------------------------------------------------------

// Claims a rectangle in pass 2, as the icons placed before the road labels do.
class RectClaimer final : public MapOverlayPainter {
public:
    void Paint(MapFrame& frame, ViewTransform, const MapPoint[4], int) override {
        if (on) frame.AddLabelRect(rect);
    }
    bool on = false;
    LabelRect rect;
};

// The coarse layer's labels, framed or not, on maps of type 4 and 2, come
// after the place names and each other: one that meets a box placed before
// it is left out.
TEST(OverviewLabels, TakeOnlyTheRoomPlaceNamesAndEarlierLabelsLeave) {
    struct Case {
        uint8_t mapType;
        bool framed;
    };
    for (const Case c : {Case{4, false}, Case{4, true}, Case{2, true}}) {
        cardbuilder::AreaBlockContent areas;
        areas.labels = {Place(1, 2000, 2000, "#50,50,20,10")};
        cardbuilder::RoadBlockContent roads;
        // Code page 40 is framed by the test styles' default on type-2 maps.
        roads.labels = {Own(40, 2000, 2000, "#60,55,20,10"),  // on the town's name
                        Own(40, 2060, 2000, "#200,100,20,10"),
                        Own(40, 2120, 2000, "#205,105,20,10")};  // on the one before
        TileFixture f(areas, roads);
        f.frame.SetMapType(c.mapType);
        if (c.framed) f.styles.SetDefaultLabelFrame(MapLabelFrame{kLabelFrameBox, 0, 0, 1, -1, 0});
        f.Draw();
        std::vector<std::string> placed;
        for (const Item& i : f.sink.items) placed.push_back(i.text);
        EXPECT_EQ(placed, (std::vector<std::string>{"#50,50,20,10", "#200,100,20,10"}))
            << "type " << int(c.mapType) << (c.framed ? " framed" : "");
    }
}

// A quick redraw puts the saved labels back only where nothing placed in
// this frame took their room.
TEST(OverviewLabels, SavedLabelsGiveWayToWhatThisFramePlaced) {
    cardbuilder::RoadBlockContent roads;
    roads.labels = {Own(0, 2000, 2000, "#200,100,20,10"), Own(0, 2060, 2000, "#300,100,20,10")};
    TileFixture f({}, roads);
    f.frame.SetMapType(4);
    RectClaimer icon;
    icon.rect = {190, 95, 20, 10};
    f.frame.AddPainter(&icon, 2);
    f.Draw();
    ASSERT_EQ(f.frame.savedLabels().size(), 2u);
    icon.on = true;
    f.Draw(0);
    EXPECT_EQ(f.painter.Count("#200,100,20,10"), 0);
    EXPECT_EQ(f.painter.Count("#300,100,20,10"), 1);
}

// The coarse layer's numbers of a road: each number of its ref and int_ref
// (without direction letters) its own label at its own spot, none for a
// street's name put into a ref, and the name once.
TEST(CoarseRoadNumbers, OneLabelPerNumberAndNoNameAsANumber) {
    cardbuilder::OsmRoadSet roads;
    roads.roads.resize(2);
    roads.roads[0].highway = "motorway";
    roads.roads[0].ref = "E 74;M 6007 N";
    roads.roads[0].name = "M 6007";
    roads.roads[0].tags = {{"int_ref", "E 80;E 74"}};
    roads.roads[1].highway = "primary";
    roads.roads[1].ref = "Rue du Mont Agel";
    const std::vector<uint32_t> names = {528, 0xFFFFFFFFu};  // the second road has no name
    cardbuilder::DisplayLabelSource source;
    source.roads = &roads;
    source.roadNameIds = &names;
    source.encode = [](const std::string& utf8, int* slot, std::vector<uint8_t>* codes) {
        *slot = 2;
        codes->assign(utf8.begin(), utf8.end());
        return true;
    };
    std::vector<cardbuilder::Piece> pieces(2);
    pieces[0].road = 0, pieces[0].level = 0, pieces[0].pts = {{0, 2000}, {20000, 2000}};
    pieces[1].road = 1, pieces[1].level = 0, pieces[1].pts = {{0, 12000}, {20000, 12000}};
    cardbuilder::OsmDisplaySet s;
    s.minLon = s.minLat = 0, s.maxLon = s.maxLat = 20000;
    s.hasBounds = true;
    std::vector<uint8_t> roadSection, areaSection;
    cardbuilder::DisplayBuildStats stats;
    std::string error;
    ASSERT_TRUE(cardbuilder::BuildDisplaySections(s, nullptr, pieces, 0, 0, &roadSection, &areaSection, &stats,
                                                  &error, source))
        << error;
    test::LayerMap map;
    ASSERT_TRUE(map.Open(roadSection, areaSection, 10));
    RoadDrawLayer r;
    ASSERT_EQ(r.OpenSection(&map.db, 1), 0);
    std::map<std::string, std::vector<int32_t>> spots;  // level-1 texts and where they lie
    for (int32_t x = 0; x < 4; ++x) {
        for (int32_t y = 0; y < 4; ++y) {
            if (r.SelectTile(x, y, 1) != 0) continue;
            for (uint32_t i = 0; i < r.labelCount(); ++i) {
                RoadLabel l;
                uint8_t page = 0, text[64];
                uint32_t n = 0;
                ASSERT_TRUE(r.GetRoadLabel(i, &l, &page, &n, text));
                const std::string what = l.ownText ? std::string(text, text + n) : "#" + std::to_string(l.nameId);
                spots[what].push_back(x * 4000 + l.position.x);
            }
        }
    }
    std::vector<std::string> texts;
    for (const auto& [t, at] : spots) texts.push_back(t);
    // The motorway's name repeats one of its numbers: not shown twice.
    EXPECT_EQ(texts, (std::vector<std::string>{"E 74", "E 80", "M 6007"}));
    for (const auto& [t, at] : spots) EXPECT_EQ(at.size(), 1u) << t;
    if (spots.size() == 3) {
        EXPECT_NE(spots["E 74"][0], spots["M 6007"][0]);
        EXPECT_NE(spots["E 80"][0], spots["M 6007"][0]);
        EXPECT_NE(spots["E 74"][0], spots["E 80"][0]);
    }
}

}  // namespace
}  // namespace nav
