// Cards built from small OpenStreetMap fixtures and from the demo town:
// what the builder writes is read back through the road views.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/osm_roads.h"
#include "nav/mapdump/link_dump.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/time_domain.h"
#include "nav/test/data_path.h"
#include "nav/test/road_card.h"

namespace nav {
namespace {

using test::DataPath;
using test::DemoPath;

struct OsmMap {
    test::OpenRoadMap map;
    RoadView view;
    cardbuilder::OsmRoadSet roads;
    cardbuilder::OsmBuildStats stats;

    bool Build(const std::string& osm) {
        std::string error;
        if (!cardbuilder::ReadOsmRoads(osm, &roads, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        std::unique_ptr<cardbuilder::RoadMapWriter> writer;
        if (!cardbuilder::BuildRoadMap(roads, {}, &writer, &stats, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        if (!map.OpenWritten(*writer)) return false;
        // The map origin as the program takes it from the container.
        ContainerFile f(1);
        f.OpenHostFile(map.dir / "road.zfs");
        SetMapOrigin(f.header().originLon * 1e-5, f.header().originLat * 1e-5);
        return view.Open(&map.db()) == 0;
    }
    ~OsmMap() {
        view.Close();
    }
    LinkRef At(double lon, double lat) {
        MapPoint p;
        DegreesToMap(lon, lat, &p);
        LinkRef ref;
        double d = 0;
        EXPECT_TRUE(FindNearestLink(view, p, &ref, &d));
        EXPECT_LT(d, 3.0);
        EXPECT_EQ(view.LoadTile(ref.column, ref.row), 0);
        return ref;
    }
    // The arm of a step record that is link i, or -1.
    static int ArmOf(const LinkStepRecord& r, uint16_t i) {
        for (int k = 0; k < r.armCount; ++k) {
            if ((r.arms[static_cast<size_t>(k)] & kLinkIndexMask) == i) return k;
        }
        return -1;
    }
};

TEST(OsmCardTest, CrossroadsTurnCodesAndRestriction) {
    OsmMap m;
    ASSERT_TRUE(m.Build(DataPath("osm/crossing.osm")));
    const LinkRef south = m.At(8.0100, 48.0095);
    const LinkRef north = m.At(8.0100, 48.0105);
    const LinkRef east = m.At(8.0108, 48.0100);
    const LinkRef west = m.At(8.0092, 48.0100);
    const LinkRef upper = m.At(8.0100, 48.0115);
    EXPECT_EQ(m.view.GetLinkOneWay(west.index()), kDirStartToEnd);
    EXPECT_EQ(m.view.GetLinkOneWay(south.index()), kDirMask);

    LinkStepRecord r;
    // From the south, driving north into the crossing.
    ASSERT_EQ(m.view.NextRoadLink(south.index() | kDirStartToEnd, true, &r), 0);
    ASSERT_EQ(r.armCount, 4);
    EXPECT_EQ(r.turnCodes[static_cast<size_t>(OsmMap::ArmOf(r, north.index()))], 4);  // straight on
    EXPECT_EQ(r.turnCodes[static_cast<size_t>(OsmMap::ArmOf(r, east.index()))], 0);   // no right turn
    EXPECT_EQ(r.turnCodes[static_cast<size_t>(OsmMap::ArmOf(r, west.index()))], 0);   // one-way against
    EXPECT_EQ(r.turnCodes[static_cast<size_t>(OsmMap::ArmOf(r, south.index()))], kTurnUTurn);
    EXPECT_EQ(r.arms[static_cast<size_t>(OsmMap::ArmOf(r, north.index()))], north.index() | kDirStartToEnd);

    // From the one-way west street: left, straight, right; no way back.
    ASSERT_EQ(m.view.NextRoadLink(west.index() | kDirStartToEnd, true, &r), 0);
    EXPECT_EQ(r.turnCodes[static_cast<size_t>(OsmMap::ArmOf(r, north.index()))], 2);
    EXPECT_EQ(r.turnCodes[static_cast<size_t>(OsmMap::ArmOf(r, east.index()))], 4);
    EXPECT_EQ(r.turnCodes[static_cast<size_t>(OsmMap::ArmOf(r, south.index()))], 6);
    EXPECT_EQ(r.turnCodes[static_cast<size_t>(OsmMap::ArmOf(r, west.index()))], 0);

    // The north street ends in a dead end; the spur makes a three-arm node.
    ASSERT_EQ(m.view.NextRoadLink(upper.index() | kDirStartToEnd, true, &r), 0);
    EXPECT_EQ(r.armCount, 1);
    EXPECT_EQ(r.turnCodes[0], kTurnDeadEnd);
    ASSERT_EQ(m.view.NextRoadLink(north.index() | kDirStartToEnd, true, &r), 0);
    EXPECT_EQ(r.armCount, 3);
    EXPECT_EQ(m.stats.restrictionsApplied, 1u);
}

TEST(OsmCardTest, RoadAcrossATileEdge) {
    OsmMap m;
    ASSERT_TRUE(m.Build(DataPath("osm/edge.osm")));
    const LinkRef west = m.At(7.9950, 48.0120);
    const LinkRef east = m.At(8.0050, 48.0120);
    ASSERT_EQ(east.column, west.column + 1);
    ASSERT_EQ(m.view.LoadTile(west.column, west.row), 0);
    const int westLength = m.view.GetLinkLength(west.index());
    LinkStepRecord r;
    ASSERT_EQ(m.view.NextRoadLink(west.index() | kDirStartToEnd, true, &r), 0);
    EXPECT_EQ(r.armCount, 0);
    EXPECT_EQ(r.turnCodes[0], kTurnTileEdge);
    EXPECT_EQ(r.column, east.column);
    EXPECT_EQ(r.arms[0], east.index() | kDirStartToEnd);
    ASSERT_EQ(m.view.LoadTile(east.column, east.row), 0);
    const int eastLength = m.view.GetLinkLength(east.index());
    ASSERT_EQ(m.view.NextRoadLink(east.index() | kDirEndToStart, true, &r), 0);
    EXPECT_EQ(r.column, west.column);
    EXPECT_EQ(r.arms[0], west.index() | kDirEndToStart);
    // 434 + 745 + 434 metres of road, split at the edge.
    EXPECT_NEAR(westLength + eastLength, 1612, 4);
    EXPECT_EQ(m.view.GetLinkClass(east.index()), 3);
    EXPECT_EQ(m.view.LevelOfLink(east.index()), 1);

    // The bend's node is one of the west link's shape points.
    LinkDump d;
    ASSERT_EQ(DumpLink(m.view, west, &d), 0);
    MapPoint bend;
    DegreesToMap(7.9950, 48.0120, &bend);
    bool found = false;
    for (const MapPoint& p : d.points) found |= std::abs(p.x - bend.x) <= 1 && std::abs(p.y - bend.y) <= 1;
    EXPECT_TRUE(found);
    MapPoint edge;
    DegreesToMap(8.0, 48.0, &edge);
    EXPECT_NEAR(d.points.back().x, edge.x, 1);
}

TEST(OsmCardTest, LimitsAccessTimesFerriesAndRoundabouts) {
    OsmMap m;
    ASSERT_TRUE(m.Build(DataPath("osm/limits.osm")));
    RestrictionEntry e[16];
    const LinkRef limited = m.At(8.0110, 48.0100);
    const RoadNetLevel* l = m.view.NetLevelForLink(limited.index());
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->GetLinkRestrictions(limited.index() | kDirEndToStart, 16, e, nullptr), 6);
    // Every posted limit carries sub-kind 1, which the map's signs need.
    const uint32_t expected[] = {0x1040 | (380u << 16), 0x1041 | (750u << 16), 0x1042 | (1000u << 16),
                                 0x1043 | (250u << 16), 0x1044 | (1200u << 16), 0x1045};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(e[k].code, expected[k]) << k;

    const LinkRef rush = m.At(8.0130, 48.0100);
    l = m.view.NetLevelForLink(rush.index());
    ASSERT_EQ(l->GetLinkRestrictions(rush.index() | kDirStartToEnd, 16, e, nullptr), 2);
    EXPECT_EQ(e[0].code, 0x1040 | (381u << 16));  // 12 ft 6 in
    EXPECT_EQ(e[1].code, 0x1046u);                 // hgv=no: a ban for trucks
    int first = 0;
    ASSERT_EQ(l->GetLinkCodes(rush.index(), &first), 2);
    uint16_t word = 0, code = 0;
    ASSERT_TRUE(l->GetRestrictionEntry(static_cast<uint32_t>(first), &word, &code));
    EXPECT_EQ(code, 0x1028);  // trucks (mode 5) and the heavy class 3; caravans pass
    ASSERT_TRUE(l->GetRestrictionEntry(static_cast<uint32_t>(first + 1), &word, &code));
    EXPECT_EQ(code, 0x903F);  // all motor vehicles, at times
    const uint16_t expr = l->GetTableCValue(static_cast<uint16_t>(first + 1));
    int active = 0;
    // Wednesday 08:30 and 11:00 summer time.
    ASSERT_EQ(l->IsTimeRestrictionActive(0, expr, TmToSeconds({2026, 7, 15, 6, 30, 0, 0}), 0, &active), 1);
    EXPECT_EQ(active, 1);
    ASSERT_EQ(l->IsTimeRestrictionActive(0, expr, TmToSeconds({2026, 7, 15, 9, 0, 0, 0}), 0, &active), 1);
    EXPECT_EQ(active, 0);
    ASSERT_EQ(l->IsTimeRestrictionActive(0, expr, TmToSeconds({2026, 7, 18, 6, 30, 0, 0}), 0, &active), 1);
    EXPECT_EQ(active, 0);  // Saturday

    const LinkRef closed = m.At(8.0150, 48.0100);
    l = m.view.NetLevelForLink(closed.index());
    ASSERT_EQ(l->GetLinkCodes(closed.index(), &first), 1);
    l->GetRestrictionEntry(static_cast<uint32_t>(first), &word, &code);
    EXPECT_EQ(code, 0x103F);

    const LinkRef ferry = m.At(8.0160, 48.0090);
    EXPECT_EQ(m.view.NetLevelForLink(ferry.index())->GetFerryBits(ferry.index()), 0x4000);
    const LinkRef ring = m.At(8.01025, 48.01475);
    ASSERT_EQ(m.view.LoadTile(ring.column, ring.row), 0);
    ASSERT_EQ(m.view.LoadGeometry(), 0);
    EXPECT_EQ(m.view.GetLinkAttrByte(ring.index()) & 0x0F, 1);
    EXPECT_EQ(m.view.GetLinkOneWay(ring.index()), kDirStartToEnd);
}

// Every road of the demo town is found in the card where the source puts
// it, with its class, level, directions and limits. A link stands on its
// road's level unless the builder promoted it to join a level's network
// (the roundabout joins the two halves of the primary Hauptstrasse).
TEST(OsmCardTest, DemoCardAgreesWithItsSource) {
    OsmMap m;
    ASSERT_TRUE(m.Build(DemoPath()));
    EXPECT_GT(m.stats.links, 200u);
    EXPECT_EQ(m.stats.restrictionsApplied, 3u);
    size_t promoted = 0;
    for (const cardbuilder::OsmRoad& r : m.roads.roads) {
        const double lon = (r.coords[0].first + r.coords[1].first) * 0.5e-5;
        const double lat = (r.coords[0].second + r.coords[1].second) * 0.5e-5;
        const LinkRef ref = m.At(lon, lat);
        LinkDump d;
        ASSERT_EQ(DumpLink(m.view, ref, &d), 0) << r.wayId;
        SCOPED_TRACE("way " + std::to_string(r.wayId) + "\n" + FormatLinkDump(d));
        EXPECT_EQ(d.roadClass, r.roadClass);
        if (d.level != r.level) {
            EXPECT_LT(d.level, r.level);
            ++promoted;
        }
        EXPECT_EQ(d.importance, r.importance);
        EXPECT_EQ(d.motorway, r.motorway);
        EXPECT_EQ((d.permissions & kDirStartToEnd) != 0, r.forward);
        EXPECT_EQ((d.permissions & kDirEndToStart) != 0, r.backward);
        EXPECT_EQ((d.extraAttr & 0x0F) == 1, r.roundabout);
        EXPECT_EQ((d.extraAttr & 0x10) != 0, r.ramp);
        EXPECT_EQ(d.ferryBits == 0x4000, r.ferry);
        // Kinds 0 to 5: the limits (bans for trucks and signs come after).
        const bool limited = std::any_of(d.restrictionsForward.begin(), d.restrictionsForward.end(),
                                         [](const RestrictionEntry& e) { return (e.code & 0xF) <= 5; });
        EXPECT_EQ(limited, r.limits.any());
    }
    EXPECT_GE(promoted, 1u);
    EXPECT_LE(promoted, m.stats.promoted);
    // The street under the railway bridge (Am Steg's footbridge is lower).
    for (const cardbuilder::OsmRoad& r : m.roads.roads) {
        if (r.limits.heightCm != 350) continue;
        const LinkRef ref = m.At((r.coords[0].first + r.coords[1].first) * 0.5e-5,
                                 (r.coords[0].second + r.coords[1].second) * 0.5e-5);
        LinkDump d;
        ASSERT_EQ(DumpLink(m.view, ref, &d), 0);
        const std::string text = FormatLinkDump(d);
        EXPECT_NE(text.find("height 3.50 m"), std::string::npos) << text;
        EXPECT_NE(text.find("weight 7.50 t"), std::string::npos) << text;
        EXPECT_NE(text.find("hazardous goods banned"), std::string::npos) << text;
        EXPECT_EQ(d.points.size(), 2u);
        MapPoint a, b;
        DegreesToMap(r.coords[0].first * 1e-5, r.coords[0].second * 1e-5, &a);
        DegreesToMap(r.coords[1].first * 1e-5, r.coords[1].second * 1e-5, &b);
        EXPECT_NEAR(d.points.front().x, a.x, 1);
        EXPECT_NEAR(d.points.back().y, b.y, 1);
        EXPECT_NEAR(d.length, 222, 2);
    }
}

// The whole card from a .osm.pbf extract: the map, its .inf companion and
// the other files the program needs, the same roads as from XML.
TEST(OsmCardTest, CardFromPbfExtract) {
    test::TempDir dir;
    const auto pbf = dir / "town.osm.pbf";
    std::string error;
    ASSERT_TRUE(cardbuilder::ConvertOsmFile(DemoPath(), pbf.string(), &error)) << error;
    cardbuilder::OsmBuildStats fromPbf, fromXml;
    ASSERT_TRUE(cardbuilder::BuildCardFromOsm(pbf.string(), dir / "card", {}, &fromPbf, &error)) << error;
    ASSERT_TRUE(cardbuilder::BuildCardFromOsm(DemoPath(), dir / "xml", {}, &fromXml, &error)) << error;
    EXPECT_EQ(fromPbf.links, fromXml.links);
    EXPECT_EQ(fromPbf.nodes, fromXml.nodes);
    EXPECT_EQ(fromPbf.restrictionsApplied, 3u);
    EXPECT_EQ(test::ReadFileBytes(dir / "card/tavrin/db/navimap.zfs"), test::ReadFileBytes(dir / "xml/tavrin/db/navimap.zfs"));
    for (const char* f : {"db/navimap.inf", "app/voice.arc", "app/string.arc", "app/bitmap.arc", "app/bitmap.800.arc"}) {
        EXPECT_TRUE(std::filesystem::exists(dir / "card/tavrin" / f)) << f;
    }
    EXPECT_FALSE(cardbuilder::BuildCardFromOsm((dir / "missing.osm").string(), dir / "none", {}, nullptr, &error));
    EXPECT_FALSE(error.empty());
}

TEST(OsmTagTest, LimitAndTimeParsers) {
    using namespace cardbuilder;
    EXPECT_EQ(ParseLengthCm("3.8"), 380u);
    EXPECT_EQ(ParseLengthCm("3.8 m"), 380u);
    EXPECT_EQ(ParseLengthCm("12'6\""), 381u);
    EXPECT_EQ(ParseLengthCm("default"), 0u);
    EXPECT_EQ(ParseLengthCm("none"), 0u);
    EXPECT_EQ(ParseWeight10Kg("7.5"), 750u);
    EXPECT_EQ(ParseWeight10Kg("7500 kg"), 750u);
    EXPECT_EQ(ParseWeight10Kg("10 st"), 907u);
    EXPECT_EQ(ParseMaxspeedKmh("30 mph"), 48);
    EXPECT_EQ(ParseMaxspeedKmh("none"), 0);
    auto w = ParseConditionalNo("no @ (Mo-Fr 07:00-09:00,16:00-18:00; Sa 22:00-02:00)");
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0].dayMask, 0x3E);
    EXPECT_EQ(w[1].startMinute, 960);
    EXPECT_EQ(w[2].dayMask, 0x40);
    EXPECT_EQ(w[2].endMinute, 120);
    EXPECT_TRUE(ParseConditionalNo("yes @ (Mo 08:00-09:00)").empty());
    EXPECT_TRUE(ParseConditionalNo("no @ (sunset-sunrise)").empty());
    // The day's end is its last stored minute; times past it are no times.
    auto late = ParseConditionalNo("no @ (20:00-24:00)");
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].endMinute, 1439);
    EXPECT_TRUE(ParseConditionalNo("no @ (24:30-02:00)").empty());
    EXPECT_TRUE(ParseConditionalNo("no @ (24:00-02:00)").empty());
    EXPECT_TRUE(ParseConditionalNo("no @ (22:00-25:00)").empty());
}

}  // namespace
}  // namespace nav
