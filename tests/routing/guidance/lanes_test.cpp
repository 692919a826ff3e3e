// Lane advice before junctions on a card built from tests/data/osm/lanes.osm:
// what the card builder makes of turn:lanes and lanes (ways cut into several
// links, unmarked lanes, lanes per direction, a motorway exit, lanes on a way
// that ends before the junction) as the guidance's lane walk reads it, and
// the advice a drive towards a motorway exit gets.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../guidance_fixture.h"
#include "nav/cardbuilder/osm_card.h"
#include "nav/guidance/guide_state.h"
#include "nav/guidance/instruction_text.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/link_places.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_view.h"
#include "nav/route/route_command.h"
#include "nav/routing/manoeuvre.h"
#include "nav/routing/route.h"
#include "nav/search/code_page.h"
#include "nav/search/map_readers.h"
#include "nav/test/data_path.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

struct NodeGeo {
    double lat = 0, lon = 0;
};

// The node positions of an OSM XML fixture.
std::map<int, NodeGeo> NodesOf(const std::string& path) {
    std::map<int, NodeGeo> out;
    std::ifstream in(path);
    std::string line;
    auto attr = [&line](const std::string& key) {
        const size_t at = line.find(" " + key + "=\"");
        return at == std::string::npos ? std::string() : line.substr(at + key.size() + 3);
    };
    while (std::getline(in, line)) {
        if (line.find("<node ") == std::string::npos) continue;
        out[std::stoi(attr("id"))] = {std::stod(attr("lat")), std::stod(attr("lon"))};
    }
    return out;
}

// The lanes fixture's card with the readers guidance uses.
class LaneCard {
public:
    LaneCard() : osm_(test::DataPath("osm/lanes.osm")), nodes_(NodesOf(osm_)) {
        std::string error;
        cardbuilder::OsmCardOptions options;
        cardbuilder::OsmBuildStats stats;
        ok_ = !nodes_.empty() && cardbuilder::BuildCardFromOsm(osm_, dir_.path() / "card", options, &stats, &error);
        EXPECT_TRUE(ok_) << error;
        if (!ok_) return;
        RegisterMapHeaderPart();
        search::RegisterCodePagePart();
        NumberMapLayers(db_.layers(), 4, false, false, false, false, false, false);
        ok_ = file_.OpenHostFile(dir_.path() / "card" / "tavrin" / "db" / "navimap.zfs") == 0 &&
              db_.Open(&file_, 4 << 20) == 0;
        SetMapDbPartFactory(MapDbPartKind::kCodePage, nullptr);
        const MapHeader* header = ok_ ? GetMapHeader(&db_) : nullptr;
        ok_ = header != nullptr;
        if (!ok_) return;
        NumberMapLayersFor(db_.layers(), *header, false);
        SetMapOrigin(file_.header().originLon * 1e-5, file_.header().originLat * 1e-5);
        ok_ = readers_.Open(&db_) == 0 && refs_.Open(&readers_.tileIndex, &db_) == 0 &&
              cmd_.Open((dir_.path() / "card").string()).empty();
        gr_ = {&readers_.roads, &readers_.guidance, &readers_.linkNames, &readers_.roadNames, &refs_};
    }
    ~LaneCard() {
        refs_.Close();
        readers_.Close();
        db_.Close();
    }
    bool ok() const { return ok_; }
    const GuidanceReaders& readers() const { return gr_; }
    RoadView& view() { return readers_.roads; }
    route::RouteCommand& cmd() { return cmd_; }
    NodeGeo node(int id) const { return nodes_.at(id); }

    // The link between two fixture nodes, travelled from a to b.
    LinkRef Link(int a, int b) {
        const NodeGeo ga = nodes_.at(a), gb = nodes_.at(b);
        MapPoint p;
        DegreesToMap(ga.lon + 0.4 * (gb.lon - ga.lon), ga.lat + 0.4 * (gb.lat - ga.lat), &p);
        LinkRef link;
        EXPECT_EQ(0, SnapToRoad(view(), p, &link));
        std::vector<DegreePoint> line;
        EXPECT_EQ(0, view().LoadTile(link.column, link.row));
        EXPECT_GE(view().GetLinkPolylineDegrees(link.index(), &line), 2);
        auto d = [&](const DegreePoint& q) { return std::hypot(q.lonDeg - ga.lon, q.latDeg - ga.lat); };
        const bool forward = line.empty() || d(line.front()) <= d(line.back());
        return LinkRef{link.column, link.row,
                       static_cast<uint16_t>(link.index() | (forward ? kDirStartToEnd : kDirEndToStart))};
    }
    // A route over a path of fixture nodes, one link between each two.
    std::unique_ptr<Route> MakeRoute(const std::vector<int>& path) {
        auto r = std::make_unique<Route>();
        for (size_t k = 1; k < path.size(); ++k) {
            const LinkRef l = Link(path[k - 1], path[k]);
            r->links.push_back(l);
            RouteInstruction in;
            if (view().LoadTileForLink(l) == 0) in.length = view().GetLinkLength(l.index());
            r->instructions.push_back(in);
        }
        r->instructions.back().code = kInstrDestination;
        return r;
    }

private:
    test::TempDir dir_;
    std::string osm_;
    std::map<int, NodeGeo> nodes_;
    ContainerFile file_{1};
    MapDb db_;
    search::MapReaders readers_;
    LinkRefLayer refs_;
    GuidanceReaders gr_;
    route::RouteCommand cmd_;
    bool ok_ = false;
};

LaneCard& Lanes() {
    static LaneCard* card = new LaneCard();
    return *card;
}

struct Advice {
    uint16_t present = 0;  // of the set at the junction (the last one)
    uint16_t recommended = 0;
};

std::string Hex(uint16_t v) {
    std::ostringstream s;
    s << std::hex << std::uppercase << v;
    return s.str();
}

// The lane walk from the given links of a route (node path) towards a turn
// entering the junction on link b: the lanes of the last set and the lanes
// to take there, or none.
TEST(LaneAdvice, FromTheLanesTaggedBeforeTheJunction) {
    LaneCard& c = Lanes();
    ASSERT_TRUE(c.ok());
    const Advice none{};
    struct Case {
        const char* what;
        std::vector<int> path;
        int b;                // the route link entering the junction
        std::vector<int> at;  // current links the walk starts from
        Advice want;
    };
    const Case cases[] = {
        // Three lanes up to a bridge, then through|through|slight_right
        // before a ramp 11 degrees off the motorway.
        {"exit", {1, 2, 3, 5}, 1, {0, 1}, {0xE000, 0x2000}},
        {"motorway on", {1, 2, 3, 4}, 1, {0, 1}, {0xE000, 0xC000}},
        // The motorway, not the ramp nearer straight on, is the way on.
        {"left exit off a bend", {31, 32, 34}, 0, {0}, {0xE000, 0x8000}},
        {"on round the bend", {31, 32, 33}, 0, {0}, {0xE000, 0x6000}},
        // Four lanes narrow to three: from the four-lane link the walk ends
        // at the narrowing; from the lanes before the exit it is given.
        {"exit after a narrowing", {11, 12, 13, 15}, 1, {1}, {0xE000, 0x2000}},
        {"exit, from before the narrowing", {11, 12, 13, 15}, 1, {0}, none},
        // left|through|through;right on a way cut by two side streets.
        {"cut way, left", {21, 22, 23, 24, 28}, 2, {0, 1, 2}, {0xE000, 0x8000}},
        {"cut way, on", {21, 22, 23, 24, 29}, 2, {0, 2}, {0xE000, 0x6000}},
        {"cut way, right", {21, 22, 23, 24, 30}, 2, {0, 2}, {0xE000, 0x2000}},
        {"cut way, into the first side street", {21, 22, 26}, 0, {0}, none},
        // A turn into a side street on the way, before the junction its
        // arrows are for: no advice, also after lanes without arrows.
        {"side street on the arrows' way", {41, 42, 43, 45}, 1, {0, 1}, none},
        {"on past it, left", {41, 42, 43, 44, 46}, 2, {0, 1, 2}, {0xE000, 0x8000}},
        // Unmarked lanes go on; the outer one also takes a turn no arrow shows.
        {"left|none|none, left", {101, 102, 103}, 0, {0}, {0xE000, 0x8000}},
        {"left|none|none, on", {101, 102, 104}, 0, {0}, {0xE000, 0x6000}},
        {"left|none|none, right", {101, 102, 105}, 0, {0}, {0xE000, 0x2000}},
        {"left||, on", {201, 202, 204}, 0, {0}, {0xE000, 0x6000}},
        {"left|through|merge_to_left, on", {301, 302, 304}, 0, {0}, {0xE000, 0x6000}},
        {"left|through|merge_to_left, right", {301, 302, 305}, 0, {0}, {0xE000, 0x2000}},
        {"T left|none, right", {401, 402, 405}, 0, {0}, {0xC000, 0x4000}},
        {"T left|none, left", {401, 402, 403}, 0, {0}, {0xC000, 0x8000}},
        // A left lane where no road goes left leads on.
        {"left|right without a left arm, right", {501, 502, 505}, 0, {0}, {0xC000, 0x4000}},
        {"left|right without a left arm, on", {501, 502, 504}, 0, {0}, {0xC000, 0x8000}},
        // One road, left|through;right driven east, left;through|right west.
        {"east, left", {601, 602, 603}, 0, {0}, {0xC000, 0x8000}},
        {"east, on", {601, 602, 604}, 0, {0}, {0xC000, 0x4000}},
        {"west, left", {602, 601, 608}, 0, {0}, {0xC000, 0x8000}},
        {"west, on", {602, 601, 606}, 0, {0}, {0xC000, 0x8000}},
        {"west, right", {602, 601, 607}, 0, {0}, {0xC000, 0x4000}},
        // A side street 15 m and 900 m before the junction.
        {"short last link", {701, 702, 703, 704}, 1, {0, 1}, {0xC000, 0x8000}},
        {"long last link", {801, 802, 803, 804}, 1, {0, 1}, {0xC000, 0x8000}},
        // The lanes' way ends two links before the junction.
        {"way ends before, left", {901, 902, 903, 904, 905}, 3, {0}, {0xE000, 0x8000}},
        {"way ends before, right", {901, 902, 903, 904, 907}, 3, {0}, {0xE000, 0x2000}},
    };
    for (const Case& k : cases) {
        const auto route = c.MakeRoute(k.path);
        // One more link so that the manoeuvre is not the route's end.
        route->links.push_back(route->links.back());
        route->instructions.push_back(route->instructions.back());
        ManoeuvreRecord m;
        m.linkIndex = k.b;
        m.link = route->links[static_cast<size_t>(k.b)];
        m.instruction = route->instructions[static_cast<size_t>(k.b)];
        m.instruction.code = 2;
        for (int a : k.at) {
            SCOPED_TRACE(testing::Message() << k.what << " from link " << a);
            LaneRecord lanes;
            UpdateLanes(c.readers(), *route, a, &m, &lanes);
            const int last = lanes.setCount - 1;
            const Advice got = last < 0 ? none
                                        : Advice{lanes.present[static_cast<size_t>(last)],
                                                 lanes.recommended[static_cast<size_t>(last)]};
            EXPECT_EQ(Hex(got.present), Hex(k.want.present));
            EXPECT_EQ(Hex(got.recommended), Hex(k.want.recommended));
        }
    }
}

// A drive north to a motorway exit, a fix every 10 m: the lanes to take
// show on the link before the exit, also where the walk from further back
// ended at a narrowing and found no advice.
TEST(LaneAdvice, ShownAllAlongTheLinkBeforeTheExit) {
    LaneCard& c = Lanes();
    ASSERT_TRUE(c.ok());
    struct Case {
        int from, exitNode, rampEnd;
    };
    for (const Case& k : {Case{1, 3, 5}, Case{11, 13, 15}}) {
        SCOPED_TRACE(testing::Message() << "from node " << k.from);
        const NodeGeo start = c.node(k.from), junction = c.node(k.exitNode), end = c.node(k.rampEnd);
        const double mPerLat = 111320.0;
        std::vector<route::SnappedPoint> snapped(2);
        ASSERT_TRUE(c.cmd().Snap({start.lat + 50 / mPerLat, start.lon}, &snapped[0]));
        ASSERT_TRUE(c.cmd().Snap({end.lat - 0.2 * (end.lat - junction.lat), end.lon - 0.2 * (end.lon - junction.lon)},
                                 &snapped[1]));
        ASSERT_EQ(0, c.cmd().Run(snapped, route::Vehicle{}).status);
        ASSERT_TRUE(c.cmd().route());
        RoutePtr route = guidetest::Card::Clone(*c.cmd().route());
        GuideState g(false);
        GuideReaders readers;
        readers.text = c.readers();
        g.SetTexts(&MapGuideTexts());
        g.SetStartPromptSwitch(false);
        ASSERT_EQ(0, g.Init(readers, 0, kSideUnknown, 0, route.get(), true, true));
        const double total = (junction.lat - start.lat) * mPerLat;
        int shown = 0, fixes = 0;
        for (double north = 50; north < total - 20; north += 10) {
            MapPoint p;
            DegreesToMap(start.lon, start.lat + north / mPerLat, &p);
            ASSERT_EQ(0, g.OnFix(p, 0, 100000));
            // The lanes link: the last 600 m before the exit.
            if (total - north > 590) continue;
            ++fixes;
            const LaneRecord& l = g.lanes();
            if (l.setCount == 0) continue;
            ++shown;
            EXPECT_EQ(Hex(l.present[l.setCount - 1u]), "E000");
            EXPECT_EQ(Hex(l.recommended[l.setCount - 1u]), "2000");
            EXPECT_EQ(l.motorway, 1);
        }
        EXPECT_GT(fixes, 50);
        EXPECT_EQ(shown, fixes);
    }
}

}  // namespace
}  // namespace nav
