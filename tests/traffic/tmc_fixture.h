// A small TMC map for the traffic tests: a straight road of seven links
// through junctions A to H (one tile), a TMC location table that knows
// it, and a TMC text table.
//
//     A--L0--B--L1--C--L2--D--L3--E--L4--F--L5--G--L6--H
//           1001    1002    1003    1004    1005    1006
//
// Service kTmcService (country 5, table 1):
// - points 1001..1006 on junctions B..G, chained by their neighbours
//   (negative towards A, positive towards H). Point k (0-based) has one
//   link group in tile 0: list 0 holds L_k driven east (onto the point
//   from its negative side, word bit 15 set), list 1 holds L_k+1 driven
//   west (onto it from its positive side, bit 14 only). Their map points
//   are (100 * (k + 1), 10 * (k + 1)); their first names "Point 1001" ..;
//   they belong to the linear location 2001;
// - point 1010 on no chain: list 0 holds L1 east and L3 west, list 1
//   holds L6, L4 and L5 west (no bit-15 word);
// - linear 2001 "Ring Road", road number "R 1", names "North" and
//   "South"; area 3001 "County".
// Service 992 (country 15, table 32): points 1001 and 1002 as above;
// 1002's positive neighbour is 1003, which this table lacks.
// Text table: codes 101 and 401 ("stationary traffic", "closed").
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "nav/cardbuilder/road_map_writer.h"
#include "nav/cardbuilder/text_writers.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/test/graph_to_card.h"
#include "nav/test/road_sketch.h"

namespace nav::test {

inline constexpr uint16_t kTmcService = 5 << 6 | 1;
inline constexpr uint16_t kTmcService992 = 15 << 6 | 32;
inline constexpr uint16_t kTmcFirstPoint = 1001;  // 1001 .. 1006
inline constexpr int kTmcChainPoints = 6;
inline constexpr uint16_t kTmcLonePoint = 1010;
inline constexpr uint16_t kTmcLinear = 2001;
inline constexpr uint16_t kTmcArea = 3001;
inline constexpr int32_t kTmcTile = 0;

// The road's link words: east[k] drives L_k from west to east, west[k]
// the other way.
struct TmcRoadLinks {
    std::array<uint16_t, 7> east{};
    std::array<uint16_t, 7> west{};
};

inline RoadSketch TmcRoadSketch() { return SketchRoads("A-----B-----C-----D-----E-----F-----G-----H"); }

inline TmcRoadLinks TmcLinksOf(const RoadSketch& s) {
    TmcRoadLinks l;
    const char* j = "ABCDEFGH";
    for (size_t k = 0; k < 7; ++k) {
        l.east[k] = s.Drive(j[k], j[k + 1]).word;
        l.west[k] = s.Drive(j[k + 1], j[k]).word;
    }
    return l;
}

inline TmcRoadLinks TmcCardLinks() { return TmcLinksOf(TmcRoadSketch()); }

inline cardbuilder::TmcSpec TmcCardSpec(const TmcRoadLinks& l) {
    cardbuilder::TmcSpec s;
    s.stringsA = {"R 1"};
    s.stringsB = {"Ring Road", "North", "South", "County"};
    const auto pointName = [&s](int k) {
        s.stringsB.push_back("Point " + std::to_string(kTmcFirstPoint + k));
        return cardbuilder::TmcNameRef(static_cast<uint32_t>(s.stringsB.size() - 1), 0x80);
    };
    const auto chainPoint = [&](int k, int count) {
        cardbuilder::TmcPointSpec p;
        p.code = static_cast<uint16_t>(kTmcFirstPoint + k);
        p.negative = k == 0 ? uint16_t{0xFFFF} : static_cast<uint16_t>(p.code - 1);
        p.positive = k == count - 1 ? uint16_t{0xFFFF} : static_cast<uint16_t>(p.code + 1);
        p.value8 = static_cast<uint32_t>(100 * (k + 1));
        p.value12 = static_cast<uint32_t>(10 * (k + 1));
        p.firstName = pointName(k);
        p.linear1 = 0;
        const size_t i = static_cast<size_t>(k);
        p.groups = {{static_cast<uint32_t>(kTmcTile), {l.east[i], l.west[i + 1]}, {false, true}}};
        return p;
    };

    cardbuilder::TmcTableSpec t;
    t.code = kTmcService;
    t.areas = {{kTmcArea, 0xFFFF, 0, 0, cardbuilder::TmcNameRef(3, 0x80)}};
    t.linears = {{kTmcLinear, cardbuilder::TmcLinearRecord(0xFFFF, 0, cardbuilder::TmcNameRef(0, 0x80),
                                                           cardbuilder::TmcNameRef(1, 0x80),
                                                           cardbuilder::TmcNameRef(2, 0x80))}};
    for (int k = 0; k < kTmcChainPoints; ++k) t.points.push_back(chainPoint(k, kTmcChainPoints));
    cardbuilder::TmcPointSpec lone;
    lone.code = kTmcLonePoint;
    lone.value8 = 900;
    lone.value12 = 90;
    lone.groups = {{static_cast<uint32_t>(kTmcTile),
                    {l.east[1], l.west[3], l.west[6], l.west[4], l.west[5]},
                    {false, false, true, true, true}}};
    t.points.push_back(lone);

    cardbuilder::TmcTableSpec u;
    u.code = kTmcService992;
    u.points = {chainPoint(0, 2), chainPoint(1, 2)};
    u.points[1].positive = 1003;
    s.tables = {t, u};
    return s;
}

inline cardbuilder::TmcTextSpec TmcCardTexts() {
    cardbuilder::TmcTextSpec spec;
    spec.codes = {101, 401};
    spec.texts = {{"stationary traffic", "closed"}};
    return spec;
}

// Writes the card into dir and answers its path; empty on failure (with
// the reason in *error when given).
inline std::filesystem::path WriteTmcCard(const std::filesystem::path& dir, std::string* error = nullptr) {
    const RoadSketch sketch = TmcRoadSketch();
    cardbuilder::MapHeaderFields header;
    header.featureFlags = cardbuilder::kNoOptionalGroups;
    cardbuilder::RoadMapWriter writer = GraphToCard(sketch.g, nullptr, nullptr, header);
    writer.SetLayerSection(32, cardbuilder::BuildTmcLocationSection(TmcCardSpec(TmcLinksOf(sketch))));
    writer.SetLayerSection(33, cardbuilder::BuildTmcTextSection(TmcCardTexts()));
    const std::filesystem::path path = dir / "tmc.zfs";
    std::string why;
    if (!writer.WriteFile(path, &why)) {
        if (error) *error = why;
        return {};
    }
    return path;
}

// Opens a map file with the TMC layers numbered: 0, or the failing step's
// code (-1 when the file will not open or has no header).
inline int OpenTmcMap(const std::filesystem::path& path, ContainerFile* file, MapDb* db) {
    RegisterMapHeaderPart();
    if (file->OpenHostFile(path) != 0) return -1;
    NumberMapLayers(db->layers(), 1, true, false, false, false, false, false);
    const int err = db->Open(file, 1 << 20);
    const MapHeader* header = GetMapHeader(db);
    if (err != 0) return err;
    if (!header) return -1;
    NumberMapLayersFor(db->layers(), *header, true);
    return 0;
}

// A tile of dead-end links on level 4, one per geometry attribute byte
// (link k: attributes[k]): what a road view answers for links of a kind
// (motorway, ferry, ...) without a whole road network around them.
inline cardbuilder::RoadTileBlocks AttributeLinksTile(const std::vector<uint8_t>& attributes) {
    const int n = static_cast<int>(attributes.size());
    cardbuilder::RoadTileBlocks t;
    t.record.linkCounts = {0, 0, 0, 0, static_cast<uint16_t>(n)};
    t.record.nodeCounts = {0, 0, 0, 0, static_cast<uint16_t>(2 * n)};
    cardbuilder::NetLevelBlock& net = t.net[4];
    net.groups.resize(2);
    for (int k = 0; k < n; ++k) {
        net.lengths.push_back(static_cast<uint16_t>((100 + k) | 0xC000));
        net.startNodes.push_back(static_cast<uint16_t>(2 * k));
        net.endNodes.push_back(static_cast<uint16_t>(2 * k + 1));
        net.attrs.push_back(static_cast<uint8_t>(5 << 5));
        net.groups[1].push_back({});
        net.groups[1].push_back({});
    }
    t.geom[4].shapes.resize(static_cast<size_t>(n));
    t.geom[4].attrBytes = attributes;
    for (int k = 0; k < 2 * n; ++k)
        t.geom[4].nodes.push_back({static_cast<uint16_t>(10 + k), static_cast<uint16_t>(20 + k)});
    return t;
}

}  // namespace nav::test
