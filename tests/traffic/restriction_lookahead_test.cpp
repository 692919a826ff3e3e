// The restriction look-ahead on small sketched maps written as real cards:
// which roads it follows over junctions, roundabouts and tile edges, the
// distances it gives, the route walk's reach, the reuse of the list on the
// same link, and its bounds (50 entries, rings of links).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "nav/cardbuilder/layer_writer.h"
#include "nav/cardbuilder/road_block_writer.h"
#include "nav/cardbuilder/text_writers.h"
#include "nav/mapdb/level_tile_view.h"
#include "nav/mapdb/link_names.h"
#include "nav/routing/route.h"
#include "nav/test/graph_card.h"
#include "nav/test/graph_to_card.h"
#include "nav/test/road_sketch.h"
#include "nav/traffic/restriction_lookahead.h"

namespace nav {
namespace {
namespace restriction_lookahead_test {

using Entry = RestrictionLookAhead::RestrictionEntry;
using test::GraphLink;
using test::RoadSketch;
using test::TestGraph;

// The link-name section of a road map without optional groups.
constexpr uint32_t kLinkNameSection = 16;

// A height limit (kind 3) whose value tells the restrictions apart.
uint32_t Limit(uint32_t value) { return 3u | value << 16; }

// Geometry attribute bytes: kind 1 marks a roundabout's links.
constexpr uint8_t kRing = 0x01;
constexpr uint8_t kAttr10 = 0x10;

struct LinkLimit {
    int link = 0;         // graph link id
    uint16_t direction = 0;  // 0: both ways
    std::vector<uint32_t> codes;
};

// A test graph with what the look-ahead reads besides the roads: limits
// per link and direction, geometry attribute bytes and road names.
struct Scene {
    TestGraph g;
    std::vector<LinkLimit> limits;
    std::map<int, uint8_t> geoAttr;  // graph link id -> attribute byte
    std::map<int, uint32_t> names;   // graph link id -> name id

};

// Limits on a sketched road, in the direction driven from `from` to `to`.
void On(Scene& scene, const RoadSketch& s, char from, char to, std::vector<uint32_t> codes) {
    scene.limits.push_back({s.Link(from, to), s.Drive(from, to).direction(), std::move(codes)});
}

// Links numbered by level inside each tile, as the map numbers them, so
// that a graph link's index is its tile-wide index on the card.
void NumberByLevel(TestGraph* g) {
    std::map<std::pair<int16_t, int16_t>, std::vector<int>> byTile;
    for (size_t i = 0; i < g->links.size(); ++i) byTile[{g->links[i].column, g->links[i].row}].push_back(int(i));
    for (auto& [tile, ids] : byTile) {
        std::stable_sort(ids.begin(), ids.end(), [&](int a, int b) { return g->links[a].level < g->links[b].level; });
        for (size_t k = 0; k < ids.size(); ++k) g->links[static_cast<size_t>(ids[k])].index = static_cast<uint16_t>(k);
    }
}

struct HookArg {
    const Scene* scene;
};

// The restriction dictionary and bit set of one level block.
void LimitsHook(int level, int16_t column, int16_t row, cardbuilder::NetLevelBlock* b, void* arg) {
    const Scene& s = *static_cast<HookArg*>(arg)->scene;
    uint16_t firstLink = 0;
    for (const GraphLink& l : s.g.links)
        if (l.column == column && l.row == row && l.level < level) ++firstLink;
    std::vector<const LinkLimit*> here;
    for (const LinkLimit& lim : s.limits) {
        const GraphLink& l = s.g.links[static_cast<size_t>(lim.link)];
        if (l.column == column && l.row == row && l.level == level) here.push_back(&lim);
    }
    if (here.empty()) return;
    std::stable_sort(here.begin(), here.end(), [&](const LinkLimit* a, const LinkLimit* b) {
        return s.g.links[static_cast<size_t>(a->link)].index < s.g.links[static_cast<size_t>(b->link)].index;
    });
    b->bitF.assign(b->lengths.size(), 0);
    cardbuilder::NetDictionary d;
    // One class of records per entry; a single entry has all records.
    d.classes = static_cast<uint16_t>(here.size());
    for (size_t k = 0; k < here.size(); ++k) {
        const GraphLink& l = s.g.links[static_cast<size_t>(here[k]->link)];
        b->bitF[static_cast<size_t>(l.index - firstLink)] = 1;
        d.linkNumbers.push_back(static_cast<uint16_t>(l.index | here[k]->direction));
        if (here.size() >= 2) {
            d.classOf.push_back(static_cast<uint32_t>(k));
            d.classFirst.push_back(static_cast<uint32_t>(d.records.size()));
        }
        for (uint32_t code : here[k]->codes) d.records.push_back(code);
    }
    b->dictionary = d;
}

// The scene as a card: the roads with their limits, the geometry blocks
// again with the attribute bytes, and the link names.
class SceneCard {
public:
    bool Open(Scene& s) {
        NumberByLevel(&s.g);
        HookArg arg{&s};
        cardbuilder::MapHeaderFields header;
        header.featureFlags = cardbuilder::kNoOptionalGroups;
        cardbuilder::RoadMapWriter writer = test::GraphToCard(s.g, LimitsHook, &arg, header);
        cardbuilder::BlockLayerWriter nameLayer("linknames", LinkNameLayer::kVersion);
        nameLayer.SetSpecificHeader(cardbuilder::LinkNameLayerHeader(1));
        for (int32_t tileNo = 0; tileNo < s.g.tileCount; ++tileNo) {
            const auto column = static_cast<int16_t>(tileNo % s.g.tilesPerRow);
            const auto row = static_cast<int16_t>(tileNo / s.g.tilesPerRow);
            std::vector<int> ids;
            for (size_t i = 0; i < s.g.links.size(); ++i)
                if (s.g.links[i].column == column && s.g.links[i].row == row) ids.push_back(static_cast<int>(i));
            // Nodes sit on the most important level of their links, as the
            // card writer places them.
            std::map<int, int> nodeLevel;
            for (int id : ids)
                for (int n : {s.g.links[id].start, s.g.links[id].end}) {
                    auto it = nodeLevel.find(n);
                    if (it == nodeLevel.end() || s.g.links[id].level < it->second) nodeLevel[n] = s.g.links[id].level;
                }
            cardbuilder::LinkNameTile nameTile;
            nameTile.links.resize(ids.size());
            for (int level = 0; level < 5; ++level) {
                cardbuilder::GeomLevelBlock geo;
                for (auto [n, lv] : nodeLevel)
                    if (lv == level) geo.nodes.push_back({100, 100});
                std::vector<int> onLevel;
                for (int id : ids)
                    if (s.g.links[id].level == level) onLevel.push_back(id);
                std::sort(onLevel.begin(), onLevel.end(),
                          [&](int a, int b) { return s.g.links[a].index < s.g.links[b].index; });
                for (int id : onLevel) {
                    const auto it = s.geoAttr.find(id);
                    geo.attrBytes.push_back(it == s.geoAttr.end() ? 0 : it->second);
                    geo.shapes.emplace_back();
                }
                if (!onLevel.empty()) writer.SetRawGeomBlock(static_cast<uint32_t>(tileNo), level,
                                                             cardbuilder::BuildGeomLevelBlock(geo));
            }
            for (int id : ids) {
                const auto it = s.names.find(id);
                if (it == s.names.end()) continue;
                cardbuilder::LinkNameEntry e;
                e.id = it->second;
                e.attributes = cardbuilder::NameAttributes(0, true);
                nameTile.links[s.g.links[id].index].push_back(e);
            }
            nameLayer.SetBlock(static_cast<uint32_t>(tileNo), cardbuilder::BuildLinkNameBlock(nameTile));
        }
        writer.SetLayerSection(kLinkNameSection, nameLayer.Build());
        if (!card_.Open(writer)) return false;
        EXPECT_EQ(net.Open(&card_.db(), nullptr), 0);
        EXPECT_EQ(geo.Open(&card_.db(), net.tileIndex()), 0);
        EXPECT_EQ(names.Open(net.tileIndex(), &card_.db()), 0);
        return !::testing::Test::HasFailure();
    }
    // Opens the sketch's roads with the scene's restrictions; *start is the
    // link driven from -> to as the card numbers it (the numbering by level
    // may move it).
    bool Open(const RoadSketch& sketch, Scene& scene, char from, char to, LinkRef* start) {
        const LinkRef drive = sketch.Drive(from, to);
        const int id = sketch.g.LinkId(drive.column, drive.row, drive.index());
        scene.g = sketch.g;
        if (!Open(scene)) return false;
        *start = scene.g.Ref(id, drive.direction());
        return true;
    }
    ~SceneCard() {
        names.Close();
        geo.Close();
        net.Close();
    }

private:
    test::GraphCard card_;  // first: the views close before the card

public:
    RoadNetwork net;
    RoadGeometry geo;
    LinkNameLayer names;
};

// The list as code -> distance handed out, in list order.
std::vector<std::pair<uint32_t, int32_t>> ListOf(RestrictionLookAhead& look) {
    std::vector<std::pair<uint32_t, int32_t>> list;
    Entry e;
    for (int more = look.First(&e); more; more = look.Next(&e)) list.emplace_back(e.code, e.distance);
    return list;
}

std::set<uint32_t> CodesOf(RestrictionLookAhead& look) {
    std::set<uint32_t> codes;
    for (const auto& [code, distance] : ListOf(look)) codes.insert(code);
    return codes;
}

void SetLength(RoadSketch& s, char a, char b, uint16_t metres) {
    s.g.links[static_cast<size_t>(s.Link(a, b))].length = metres;
}

void SetTurn(RoadSketch& s, char at, char fromOther, char toOther, uint8_t code) {
    s.g.SetTurn(s.Node(at), s.Link(fromOther, at), s.Link(at, toOther), code);
}

// The side road B-D leaves the road A-B-C, turned into from A with the
// code given; Limit(1) stands on B-C and Limit(2) on B-D.
constexpr const char* kSideRoad = R"(
A---B---C
    |
    D
)";

void SideRoad(RoadSketch& s, Scene& scene, uint8_t turnCode) {
    SetTurn(s, 'B', 'A', 'D', turnCode);
    On(scene, s, 'B', 'C', {Limit(1)});
    On(scene, s, 'B', 'D', {Limit(2)});
}

// ---- Without a route: which roads go on from a junction ----

struct AheadCase {
    const char* what;
    const char* drawing;
    void (*setup)(RoadSketch& s, Scene& scene);
    char from, to;  // the current link, driven from -> to
    int32_t offset;
    // Expected code -> distance; codes not listed must be absent.
    std::map<uint32_t, int32_t> expected;
};

// The roundabout B-C-F-E, driven clockwise, reached from A on "Main" (name
// 1): C leaves on Main towards D, F onto "Side" (name 2) towards G; D
// enters a second roundabout link D-H.
constexpr const char* kRoundabout = R"(
A---B---C---D---H
    |   |
    E---F
        |
        G
)";

void Roundabout(RoadSketch& s, Scene& scene, bool sideNamedMain, uint16_t ringLength) {
    for (auto [a, b] : {std::pair{'B', 'C'}, {'C', 'F'}, {'E', 'F'}, {'B', 'E'}, {'D', 'H'}})
        scene.geoAttr[s.Link(a, b)] = kRing;
    for (auto [a, b] : {std::pair{'B', 'C'}, {'C', 'F'}, {'E', 'F'}, {'B', 'E'}}) SetLength(s, a, b, ringLength);
    SetLength(s, 'A', 'B', 100);
    SetLength(s, 'C', 'D', 100);
    SetLength(s, 'F', 'G', 100);
    SetLength(s, 'D', 'H', 50);
    for (auto [a, b] : {std::pair{'A', 'B'}, {'C', 'D'}, {'D', 'H'}}) scene.names[s.Link(a, b)] = 1;
    scene.names[s.Link('F', 'G')] = sideNamedMain ? 1 : 2;
    // Into the ring with a right turn, not against its direction.
    SetTurn(s, 'B', 'A', 'C', 2);
    SetTurn(s, 'B', 'A', 'E', 0);
    SetTurn(s, 'C', 'B', 'D', 2);
    SetTurn(s, 'F', 'C', 'G', 2);
    On(scene, s, 'A', 'B', {Limit(100)});
    On(scene, s, 'B', 'C', {Limit(101)});
    On(scene, s, 'C', 'F', {Limit(102)});
    On(scene, s, 'F', 'E', {Limit(103)});
    On(scene, s, 'E', 'B', {Limit(104)});
    On(scene, s, 'C', 'D', {Limit(105)});
    On(scene, s, 'F', 'G', {Limit(106)});
    On(scene, s, 'D', 'H', {Limit(107)});
}

const AheadCase kAheadCases[] = {
    {"one code on two links gives one entry, the nearer",
     "A---B---C---D",
     [](RoadSketch& s, Scene& scene) {
         SetLength(s, 'A', 'B', 100);
         SetLength(s, 'B', 'C', 200);
         SetLength(s, 'C', 'D', 300);
         On(scene, s, 'B', 'C', {Limit(7), Limit(8)});
         On(scene, s, 'C', 'D', {Limit(8), Limit(9)});
     },
     'A', 'B', 40, {{Limit(7), 40}, {Limit(8), 40}, {Limit(9), 240}}},
    {"only the limits of the direction driven",
     "A---B---C",
     [](RoadSketch& s, Scene& scene) {
         On(scene, s, 'C', 'B', {Limit(5)});
         On(scene, s, 'B', 'C', {Limit(6)});
         On(scene, s, 'A', 'B', {Limit(4)});
     },
     'A', 'B', 10, {{Limit(4), 10}, {Limit(6), 10}}},
    {"a straight continuation is followed, a side road of the same level is not",
     kSideRoad, [](RoadSketch& s, Scene& scene) { SideRoad(s, scene, 1); }, 'A', 'B', 0, {{Limit(1), 0}}},
    {"a side road onto a roundabout is followed",
     kSideRoad,
     [](RoadSketch& s, Scene& scene) {
         SideRoad(s, scene, 1);
         scene.geoAttr[s.Link('B', 'D')] = kRing;
     },
     'A', 'B', 0, {{Limit(1), 0}, {Limit(2), 0}}},
    {"a forbidden turn (code 0) is never followed, even onto a roundabout",
     "A---B---C",
     [](RoadSketch& s, Scene& scene) {
         SetTurn(s, 'B', 'A', 'C', 0);
         scene.geoAttr[s.Link('B', 'C')] = kRing;
         On(scene, s, 'B', 'C', {Limit(1)});
     },
     'A', 'B', 0, {}},
    {"the way back is never taken, even a U-turn on a roundabout",
     "A---B---C",
     [](RoadSketch& s, Scene& scene) {
         scene.geoAttr[s.Link('A', 'B')] = kRing;
         s.g.SetUTurn(s.Node('B'), s.Link('A', 'B'), true);
         On(scene, s, 'B', 'A', {Limit(9)});
         On(scene, s, 'B', 'C', {Limit(1)});
     },
     'A', 'B', 0, {{Limit(1), 0}}},
    {"round the roundabout and off it on the road of the same name only",
     kRoundabout, [](RoadSketch& s, Scene& scene) { Roundabout(s, scene, false, 20); }, 'A', 'B', 60,
     {{Limit(100), 60}, {Limit(101), 60}, {Limit(102), 80}, {Limit(105), 80}, {Limit(103), 100}, {Limit(104), 120}}},
    {"off the roundabout on a side road of the same name",
     kRoundabout, [](RoadSketch& s, Scene& scene) { Roundabout(s, scene, true, 20); }, 'A', 'B', 60,
     {{Limit(100), 60},
      {Limit(101), 60},
      {Limit(102), 80},
      {Limit(105), 80},
      {Limit(103), 100},
      {Limit(106), 100},
      {Limit(104), 120}}},
    {"a roundabout of zero-length links ends",
     kRoundabout, [](RoadSketch& s, Scene& scene) { Roundabout(s, scene, false, 0); }, 'A', 'B', 60,
     {{Limit(100), 60}, {Limit(101), 60}, {Limit(102), 60}, {Limit(105), 60}, {Limit(103), 60}, {Limit(104), 60}}},
    {"more than two arms: a branch on a less important level is not followed",
     R"(
    E
    |
A---B---C
    |
    D
)",
     [](RoadSketch& s, Scene& scene) {
         s.g.links[static_cast<size_t>(s.Link('B', 'D'))].level = 2;
         SetTurn(s, 'B', 'A', 'D', 3);
         SetTurn(s, 'B', 'A', 'E', 5);
         On(scene, s, 'B', 'C', {Limit(1)});
         On(scene, s, 'B', 'D', {Limit(2)});
         On(scene, s, 'B', 'E', {Limit(3)});
     },
     'A', 'B', 0, {{Limit(1), 0}, {Limit(3), 0}}},
    {"two arms: the road goes on onto a less important level",
     "A---B---C",
     [](RoadSketch& s, Scene& scene) {
         s.g.links[static_cast<size_t>(s.Link('B', 'C'))].level = 2;
         On(scene, s, 'B', 'C', {Limit(1)});
     },
     'A', 'B', 0, {{Limit(1), 0}}},
    {"a branch with attribute bit 0x10 is not followed",
     kSideRoad,
     [](RoadSketch& s, Scene& scene) {
         SideRoad(s, scene, 5);
         scene.geoAttr[s.Link('B', 'D')] = kAttr10;
     },
     'A', 'B', 0, {{Limit(1), 0}}},
    {"a link starting 1200 m ahead is found, nothing beyond",
     "A---B---C---D---E---F",
     [](RoadSketch& s, Scene& scene) {
         SetLength(s, 'B', 'C', 700);
         SetLength(s, 'C', 'D', 500);
         SetLength(s, 'D', 'E', 100);
         On(scene, s, 'C', 'D', {Limit(1)});
         On(scene, s, 'D', 'E', {Limit(2)});
         On(scene, s, 'E', 'F', {Limit(3)});
     },
     'A', 'B', 0, {{Limit(1), 700}, {Limit(2), 1200}}},
    // Straight on everywhere: without every link kept at its distance the
    // paths round these blocks would multiply without end.
    {"streets of zero-length links round blocks end",
     R"(
A---B---C---D
    |   |   |
    E---F---G
    |   |   |
    H---I---J
)",
     [](RoadSketch& s, Scene& scene) {
         for (auto [a, b] : {std::pair{'B', 'C'}, {'C', 'D'}, {'E', 'F'}, {'F', 'G'}, {'H', 'I'}, {'I', 'J'},
                             {'B', 'E'}, {'E', 'H'}, {'C', 'F'}, {'F', 'I'}, {'D', 'G'}, {'G', 'J'}})
             SetLength(s, a, b, 0);
         On(scene, s, 'B', 'C', {Limit(1)});
         On(scene, s, 'G', 'F', {Limit(2)});
         On(scene, s, 'J', 'I', {Limit(3)});
     },
     'A', 'B', 20, {{Limit(1), 20}, {Limit(2), 20}, {Limit(3), 20}}},
    {"a link longer than 1200 m ends the road",
     "A---B---C---D",
     [](RoadSketch& s, Scene& scene) {
         SetLength(s, 'B', 'C', 1201);
         SetLength(s, 'C', 'D', 10);
         On(scene, s, 'B', 'C', {Limit(1)});
         On(scene, s, 'C', 'D', {Limit(2)});
     },
     'A', 'B', 0, {{Limit(1), 0}}},
};

void PrintTo(const AheadCase& c, std::ostream* os) { *os << c.what; }

class LookAheadJunctions : public ::testing::TestWithParam<AheadCase> {};

TEST_P(LookAheadJunctions, FollowsTheRoadThatContinues) {
    const AheadCase& c = GetParam();
    RoadSketch s = test::SketchRoads(c.drawing);
    Scene scene;
    c.setup(s, scene);
    SceneCard card;
    LinkRef from;
    ASSERT_TRUE(card.Open(s, scene, c.from, c.to, &from));

    RestrictionLookAhead look;
    Entry first;
    const int found = look.SearchAhead(card.net, card.geo, &card.names, from.word, from.column, from.row, c.offset,
                                       &first);
    EXPECT_EQ(found, c.expected.empty() ? 0 : 1);
    std::map<uint32_t, int32_t> got;
    for (const auto& [code, distance] : ListOf(look)) {
        EXPECT_TRUE(got.emplace(code, distance).second) << "code twice: " << std::hex << code;
    }
    EXPECT_EQ(got, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Sketches, LookAheadJunctions, ::testing::ValuesIn(kAheadCases),
                         [](const ::testing::TestParamInfo<AheadCase>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

TEST(RestrictionLookAheadTest, EntryCarriesLinkNumberAndCondition) {
    RoadSketch s = test::SketchRoads("A---B---C");
    Scene scene;
    On(scene, s, 'B', 'C', {Limit(7), Limit(8)});
    SceneCard card;
    LinkRef from;
    ASSERT_TRUE(card.Open(s, scene, 'A', 'B', &from));
    const LinkRef next = scene.g.Ref(s.Link('B', 'C'), kDirStartToEnd);

    RestrictionLookAhead look;
    Entry e;
    ASSERT_EQ(look.SearchAhead(card.net, card.geo, nullptr, from.word, from.column, from.row, 5, &e), 1);
    ASSERT_EQ(look.Next(&e), 1);
    EXPECT_EQ(e.code, Limit(8));
    EXPECT_EQ(e.number, 1);
    EXPECT_EQ(e.link, next.word);
    EXPECT_EQ(e.column, next.column);
    EXPECT_EQ(e.row, next.row);
    EXPECT_EQ(e.distance, 5);
    EXPECT_EQ(e.extra, (std::array<uint16_t, 2>{0xFFFF, 0}));  // no condition record
    EXPECT_EQ(look.Next(&e), 0);
    // First goes back to the start of the list.
    ASSERT_EQ(look.First(&e), 1);
    EXPECT_EQ(e.code, Limit(7));
    EXPECT_EQ(look.readPosition(), 0);
}

// ---- The 50-entry bound ----

TEST(RestrictionLookAheadTest, ListStopsAtFiftyEntries) {
    struct Row {
        const char* what;
        int onCurrent;  // codes on the current link
        int onNext;     // codes on the next link
    };
    const Row rows[] = {
        {"sixty on the next link", 0, 60},
        {"sixty on the current link", 60, 0},
        {"thirty and thirty", 30, 30},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        RoadSketch s = test::SketchRoads("A---B---C---D");
        Scene scene;
        std::vector<uint32_t> current, next;
        for (int k = 0; k < r.onCurrent; ++k) current.push_back(Limit(1000 + static_cast<uint32_t>(k)));
        for (int k = 0; k < r.onNext; ++k) next.push_back(Limit(2000 + static_cast<uint32_t>(k)));
        if (!current.empty()) On(scene, s, 'A', 'B', current);
        if (!next.empty()) On(scene, s, 'B', 'C', next);
        On(scene, s, 'C', 'D', {Limit(3000)});
        SceneCard card;
        LinkRef from;
        ASSERT_TRUE(card.Open(s, scene, 'A', 'B', &from));
        RestrictionLookAhead look;
        Entry e;
        ASSERT_EQ(look.SearchAhead(card.net, card.geo, nullptr, from.word, from.column, from.row, 0, &e), 1);
        EXPECT_EQ(look.entryCount(), RestrictionLookAhead::kMaxEntries);
        EXPECT_EQ(CodesOf(look).count(Limit(3000)), 0u);
    }
}

// ---- Along the route ----

TEST(RestrictionLookAheadTest, RouteWalkReachesLinksStartingWithin1200Metres) {
    // A-B the current link; C-D starts 1150 m ahead, D-E 1250 m.
    RoadSketch s = test::SketchRoads("A---B---C---D---E---F");
    SetLength(s, 'A', 'B', 300);
    SetLength(s, 'B', 'C', 1150);
    SetLength(s, 'C', 'D', 100);
    SetLength(s, 'D', 'E', 50);
    Scene scene;
    On(scene, s, 'A', 'B', {Limit(1)});
    On(scene, s, 'C', 'D', {Limit(2)});
    On(scene, s, 'D', 'E', {Limit(3)});
    On(scene, s, 'E', 'F', {Limit(4)});
    std::vector<int> ids;
    for (auto [a, b] : {std::pair{'A', 'B'}, {'B', 'C'}, {'C', 'D'}, {'D', 'E'}, {'E', 'F'}})
        ids.push_back(s.Link(a, b));
    scene.g = s.g;
    SceneCard card;
    ASSERT_TRUE(card.Open(scene));
    Route route;
    for (int id : ids) route.links.push_back(scene.g.Ref(id, kDirStartToEnd));
    const LinkRef& current = route.links[0];

    RestrictionLookAhead look;
    Entry e;
    EXPECT_EQ(look.SearchOnRoute(card.net, card.geo, current.word, current.column, current.row, 0, 120, &e), 0)
        << "no route set";
    look.SetRoute(&route);
    EXPECT_TRUE(look.HasRoute());
    ASSERT_EQ(look.SearchOnRoute(card.net, card.geo, current.word, current.column, current.row, 0, 120, &e), 1);
    EXPECT_EQ(ListOf(look), (std::vector<std::pair<uint32_t, int32_t>>{{Limit(1), 120}, {Limit(2), 1270}}));

    // A search without the route drops it and reads the road instead.
    ASSERT_EQ(look.SearchAhead(card.net, card.geo, nullptr, current.word, current.column, current.row, 120, &e), 1);
    EXPECT_FALSE(look.HasRoute());
    EXPECT_EQ(CodesOf(look), (std::set<uint32_t>{Limit(1), Limit(2)}));
}

TEST(RestrictionLookAheadTest, RouteWalkFollowsTheRouteNotTheRoad) {
    // The route turns off at B where the road goes straight on.
    RoadSketch s = test::SketchRoads(kSideRoad);
    Scene scene;
    SideRoad(s, scene, 1);
    const int ab = s.Link('A', 'B'), bd = s.Link('B', 'D');
    scene.g = s.g;
    SceneCard card;
    ASSERT_TRUE(card.Open(scene));
    Route route;
    route.links = {scene.g.Ref(ab, kDirStartToEnd), scene.g.Ref(bd, kDirStartToEnd)};
    RestrictionLookAhead look;
    look.SetRoute(&route);
    Entry e;
    ASSERT_EQ(look.SearchOnRoute(card.net, card.geo, route.links[0].word, route.links[0].column, route.links[0].row, 0,
                                 30, &e),
              1);
    EXPECT_EQ(ListOf(look), (std::vector<std::pair<uint32_t, int32_t>>{{Limit(2), 30}}));
    // The route index past the last link leaves only the current link.
    look.SetRoute(&route);
    EXPECT_EQ(look.SearchOnRoute(card.net, card.geo, route.links[0].word, route.links[0].column, route.links[0].row,
                                 5, 30, &e),
              0);
}

// ---- Reuse of the list on the same link ----

// Two tiles: link 0 of tile 0/0 (200 m) runs east to the edge, where link 0
// of tile 1/0 (300 m) continues it to a node where link 1 (100 m) goes on.
Scene TwoTiles() {
    Scene s;
    TestGraph& g = s.g;
    g.tileCount = 2;
    g.tilesPerRow = 2;
    const int a = g.AddNode(), edge0 = g.AddNode(), edge1 = g.AddNode(), b = g.AddNode(), c = g.AddNode();
    GraphLink l0;
    l0.start = a;
    l0.end = edge0;
    l0.length = 200;
    const int id0 = g.AddLink(l0);
    GraphLink l1;
    l1.column = 1;
    l1.start = edge1;
    l1.end = b;
    l1.length = 300;
    const int id1 = g.AddLink(l1);
    GraphLink l2 = l1;
    l2.index = 1;
    l2.start = b;
    l2.end = c;
    l2.length = 100;
    const int id2 = g.AddLink(l2);
    g.nodes[static_cast<size_t>(edge0)].edgeLink = id1;
    g.nodes[static_cast<size_t>(edge1)].edgeLink = id0;
    s.limits.push_back({id0, kDirStartToEnd, {Limit(10)}});
    s.limits.push_back({id1, kDirStartToEnd, {Limit(11)}});
    s.limits.push_back({id2, kDirStartToEnd, {Limit(12)}});
    return s;
}

TEST(RestrictionLookAheadTest, SameLinkReusesTheListWithoutReadingTheMap) {
    Scene scene = TwoTiles();
    SceneCard card;
    ASSERT_TRUE(card.Open(scene));
    const LinkRef start = scene.g.Ref(0, kDirStartToEnd);
    RestrictionLookAhead look;
    Entry e;
    ASSERT_EQ(look.SearchAhead(card.net, card.geo, &card.names, start.word, start.column, start.row, 150, &e), 1);
    ASSERT_EQ(ListOf(look),
              (std::vector<std::pair<uint32_t, int32_t>>{{Limit(10), 150}, {Limit(11), 150}, {Limit(12), 450}}));

    // The views on the other tile: reading the start link again would load.
    ASSERT_EQ(LoadRoadTile(card.net, 1, 0, true), 0);
    ASSERT_EQ(LoadRoadTile(card.geo, 1, 0, true), 0);
    const uint64_t loads = card.net.levelLoads() + card.geo.levelLoads();
    struct Step {
        int32_t offset;
        int found;
        uint32_t code;
        int32_t distance;
        int readPosition;
    };
    const Step steps[] = {
        {80, 1, Limit(10), 80, 0},    // still on the link: its own limit first
        {0, 1, Limit(10), 0, 0},      // at its end it still applies
        {100, 1, Limit(10), 100, 0},  // the offset given is taken as it is
        {-1, 1, Limit(10), 0, 0},     // an unknown offset counts as 0
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.offset);
        Entry got;
        EXPECT_EQ(look.SearchAhead(card.net, card.geo, &card.names, start.word, start.column, start.row, step.offset,
                                   &got),
                  step.found);
        EXPECT_EQ(got.code, step.code);
        EXPECT_EQ(got.distance, step.distance);
        EXPECT_EQ(look.readPosition(), step.readPosition);
    }
    EXPECT_EQ(card.net.levelLoads() + card.geo.levelLoads(), loads);

    // Another link rebuilds, reading the map. An offset beyond the link's
    // length puts the link's own limits that far back.
    const LinkRef next = scene.g.Ref(1, kDirStartToEnd);
    ASSERT_EQ(LoadRoadTile(card.net, 0, 0, true), 0);
    ASSERT_EQ(LoadRoadTile(card.geo, 0, 0, true), 0);
    ASSERT_EQ(look.SearchAhead(card.net, card.geo, &card.names, next.word, next.column, next.row, 350, &e), 1);
    EXPECT_GT(card.net.levelLoads() + card.geo.levelLoads(), loads + 2);
    EXPECT_EQ(ListOf(look), (std::vector<std::pair<uint32_t, int32_t>>{{Limit(11), 50}, {Limit(12), 350}}));
}

TEST(RestrictionLookAheadTest, EmptyListAndPassedListAnswerNothing) {
    Scene scene = TwoTiles();
    scene.limits.clear();
    SceneCard card;
    ASSERT_TRUE(card.Open(scene));
    const LinkRef start = scene.g.Ref(0, kDirStartToEnd);
    RestrictionLookAhead look;
    Entry e;
    EXPECT_EQ(look.SearchAhead(card.net, card.geo, &card.names, start.word, start.column, start.row, 150, &e), 0);
    EXPECT_EQ(look.SearchAhead(card.net, card.geo, &card.names, start.word, start.column, start.row, 10, &e), 0);
    EXPECT_EQ(look.First(&e), 0);
    EXPECT_EQ(look.Next(&e), 0);
    // A link the card does not have finds nothing.
    EXPECT_EQ(look.SearchAhead(card.net, card.geo, &card.names, start.word, 7, 7, 10, &e), 0);
    EXPECT_EQ(RestrictionLookAhead::RoadLevelOf(card.net, LinkRef{7, 7, 0x8000}), -1);
    EXPECT_EQ(RestrictionLookAhead::RoadLevelOf(card.net, start), 0);
}

}  // namespace restriction_lookahead_test
}  // namespace
}  // namespace nav
