// fuzz_seeds OUT: writes sound inputs for every fuzz target into
// OUT/<target>/, built with the card builder, so that the fuzzers start
// from the formats rather than from nothing.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_inputs.h"
#include "nav/cardbuilder/container_writer.h"
#include "nav/cardbuilder/layer_writer.h"
#include "nav/cardbuilder/road_block_writer.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/userdata/settings.h"

namespace {

namespace cb = nav::cardbuilder;
namespace fs = std::filesystem;



// Runs of seven equal bytes, the value rising by one per run and wrapping past 255: seed 1 gives
// seven 1s, then seven 2s, and so on.
std::vector<uint8_t> Pattern(uint8_t seed, size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i / 7);
    return v;
}

// A linear congruential generator in wrapping 32-bit arithmetic, so the same seed gives the same
// bytes on each run. The output comes from bits 16 to 23, because the lowest bits of such a
// generator repeat after short periods.
std::vector<uint8_t> Noise(uint32_t seed, size_t n) {
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return v;
}

void Containers() {
    const cb::ContainerLayout layouts[] = {cb::ContainerLayout::kBitMap, cb::ContainerLayout::kFlaggedOffset,
                                           cb::ContainerLayout::kNoTable};
    // Numbers the seeds in the order of the array, so reordering the layouts changes which one is
    // called layout0.
    int n = 0;
    for (cb::ContainerLayout layout : layouts) {
        cb::ContainerOptions o;
        o.layout = layout;
        o.pageShift = 9;
        cb::ContainerWriter w(o);
        w.AddSection(Pattern(1, 1024));
        w.AddSection({});
        w.AddSection(Noise(2, 700));
        nav::fuzz::WriteSeed("container", "layout" + std::to_string(n++), w.Build());
    }
}

// The tile index that goes with each layer seed. The first numbers skip 12 and the second skip 21,
// and two tiles carry empty lists, so gaps and empty entries are both present.
cb::TileIndexWriter Tiles() {
    cb::TileIndexWriter t("tiles");
    t.AddTile({10, 20, {1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}});
    t.AddTile({11, 20, {}, {}});
    t.AddTile({13, 20, {11, 0, 0, 0, 12}, {13, 0, 0, 0, 14}});
    t.AddTile({10, 22, {}, {}});
    return t;
}

void Layers() {
    for (uint8_t width : {0, 1, 3}) {
        cb::BlockLayerWriter w("roads0", 0x2000, 0xABCD);
        w.SetSpecificHeader({1, 2, 3});
        w.SetBlock(0, Pattern(3, 24));
        w.SetBlock(1, Pattern(4, 688));
        w.SetBlock(2, Pattern(5, 40));
        // Jumps from block 2 to block 300, so numbers 3 to 299 are never set and the layer has to
        // represent a long gap.
        w.SetBlock(300, Pattern(6, 64));
        w.SetOffsetWidth(width);
        nav::fuzz::WriteSeed("layers", "width" + std::to_string(width), nav::fuzz::EncodeLayers(Tiles().Build(), w.Build()));
    }
}

// Three dead-end links meeting at a three-arm junction (node 3), with a
// tile-edge node, values, codes and a time table.
cb::NetLevelBlock Junction(bool rich) {
    cb::NetLevelBlock b;
    // Flags are ORed in above the length: 500 | 0xC000 is 0xC1F4, and no length here reaches bit
    // 14.
    b.lengths = {500 | 0xC000, 120 | 0xC000, 130 | 0x8000};
    b.startNodes = {3, 3, 1};
    // Read with startNodes, link 0 runs 3 to 0, link 1 runs 3 to 2 and link 2 runs 1 to 3, so node
    // 3 occurs both as a start and as an end.
    b.endNodes = {0, 2, 3 | 0x4000};
    b.attrs = {0x01, 0x20, 0xE1};
    // The groups hold 1, 2, 0 and 1 nodes. Counted in that order, the node in groups[3] is number
    // 3, and the total of four must match the node count in RoadLevels() and the nodes of
    // JunctionGeometry().
    b.groups.resize(4);
    b.groups[0].push_back(cb::NetNode{0x0000 | 0, {}, {}});
    b.groups[1].resize(2);
    b.groups[3].push_back(cb::NetNode{0, {0, 1 | 0x8000, 2 | 0xC000}, {0x50, 0x31, 0x07}});
    if (rich) {
        b.valueA.present = true;
        b.valueA.values = {3, 7};
        b.valueA.indexWidth = 1;
        // One index per link into the two values: links 0, 1 and 2 get 3, 7 and 7.
        b.valueA.index = {0, 1, 1};
        cb::NetCodeTable codes;
        codes.linkNumbers = {1};
        codes.codes = {0x1234};
        b.codes = codes;
        cb::NetTimeTable time;
        time.records = {{(4u << 29) | (0x3Eu << 11) | 420, (4u << 29) | 720, 0}};
        time.words = {0, 0x1000 | 0, 0x8000 | 0};
        b.timeTable = time;
    }
    return b;
}

// Must stay in step with Junction(): one position for each of its four nodes and one shape for
// each of its three links. The second shape is empty, for a link without points between its ends.
cb::GeomLevelBlock JunctionGeometry() {
    cb::GeomLevelBlock g;
    g.nodes = {{4000, 50}, {10, 10}, {20, 20}, {2000, 2000}};
    g.shapes = {{{10, 0}, {10, -5}}, {}, {{-3, 4}}};
    return g;
}

void RoadLevels() {
    int n = 0;
    for (uint8_t mapType : {4, 1, 2}) {
        for (int level : {0, 3}) {
            nav::fuzz::RoadLevelInput in;
            in.level = level;
            in.mapType = mapType;
            // Only the slot of the chosen level is filled, and the counts have to agree with the
            // blocks built below.
            in.links[static_cast<size_t>(level)] = 3;
            in.nodes[static_cast<size_t>(level)] = 4;
            // Only map type 4 gets the values, codes and time table. The type also goes to the
            // builder, so it must be the one stored in the input.
            in.net = cb::BuildNetLevelBlock(Junction(mapType == 4), mapType);
            in.geom = cb::BuildGeomLevelBlock(JunctionGeometry());
            nav::fuzz::WriteSeed("road_levels", "junction" + std::to_string(n++), nav::fuzz::EncodeRoadLevel(in));
        }
    }
}

void MapHeaders() {
    cb::MapHeaderFields h;
    h.mapType = 4;
    h.codeProperties = {1, 2, 0x80, 4};
    h.zones = {cb::HeaderZone{60, true, 60, cb::ZoneRuleWord(3, 1, 6, 120), cb::ZoneRuleWord(10, 1, 6, 120)},
               cb::HeaderZone{-300, true, 60, cb::ZoneRuleWord(3, 1, 2, 120), cb::ZoneRuleWord(11, 1, 1, 60)},
               cb::HeaderZone{330, false}};
    nav::fuzz::WriteSeed("map_header", "zones", cb::BuildMapHeader(h));
    cb::HeaderCodeLists lists;
    lists.descriptors = {(2 << 12) | 0, (1 << 12) | 2, 0xFFFF};
    lists.codes = {0x11, 0x22, 0x33};
    lists.hasConditions = true;
    lists.conditionOf = {0, 1, 2};
    lists.conditions = {{{1, 2, 3}}, {{4, 5, 6}}};
    // The same header is extended, so the second seed holds the zones as well as the code lists.
    h.codeLists = lists;
    h.extended = true;
    nav::fuzz::WriteSeed("map_header", "code_lists", cb::BuildMapHeader(h));
}

void TimeDomains() {
    // Bits 1 to 5 of a weekday mask that starts at bit 11 of a time word.
    const uint32_t kMoFr = 0x3Eu << 11;
    nav::fuzz::TimeInput in;
    in.utc = 1784109600;  // a Wednesday in July, 12:00 local
    // Noon is minute 720, exactly the end minute of the first record, so the tolerance of ten
    // minutes matters there. The fourth record runs from minute 1320 to 480, that is 22:00 to
    // 08:00, across midnight.
    in.toleranceSeconds = 600;
    in.table.records = {
        {(4u << 29) | kMoFr | 420, (4u << 29) | 720, 0},
        {(1u << 29) | (26u << 22) | (7u << 18) | (1u << 11), (1u << 29) | (26u << 22) | (8u << 18) | (31u << 11) | 1439, 0},
        {(2u << 29) | (12u << 18), (2u << 29) | (12u << 18) | 1439, 0},
        {(4u << 29) | (1u << 17) | 1320, (4u << 29) | 480, 0},
        {(3u << 29) | (30u << 14) | (2u << 11) | 60, (5u << 29) | (2u << 19) | 90, 0},
        {(4u << 29) | (1u << 11), (4u << 29) | 1439, 0},
    };
    in.table.words = {0, 0x1000 | 1, 0x6000 | 5, 0x4000 | 0, 0x1000 | 0, 0x4000 | 1,
                      0x8000 | 1, 4, 3, 2, 0x8000 | 10, 0x1000 | 0x8000 | 6, 0x2000 | 5};
    nav::fuzz::WriteSeed("time_domains", "table", nav::fuzz::EncodeTime(in));
}

void StringArcs() {
    std::vector<cb::StringArcLanguage> languages(2);
    languages[0].code = "en";
    languages[0].region = "gb";
    languages[1].code = "de";
    languages[1].region = "de";
    languages[1].separator = ",";
    for (auto& l : languages) {
        for (size_t s = 0; s < l.resident.size(); ++s) {
            l.resident[s] = {l.code + " one", "two\nlines", "", "hyphen-\nated"};
        }
        // The codes are given out of ascending order, 0x0102 before 0x0001.
        l.coded = {{0x0102, "coded"}, {0x0001, "first"}};
        for (size_t d = 0; d < l.demand.size(); ++d) l.demand[d] = {l.code + " demand", "x"};
    }
    nav::fuzz::WriteSeed("string_arc", "two_languages", cb::BuildStringArc(languages));
}

void SettingsBlocks() {
    nav::Settings settings(nullptr, 88, 98, 6, 5241, 0, 1, 10, 0);
    settings.SetDefaults();  // no store: the defaults stay, nothing is saved
    settings.SetStartPin(4711);
    std::vector<uint8_t> block(nav::Settings::kBlockSize);
    settings.BuildBlock(std::span<uint8_t, nav::Settings::kBlockSize>(block.data(), block.size()));
    // Byte 0 is an index into the version table of the settings_block target, not a version: index
    // 8 is the current one and index 4 is version 6. Changing that table changes what these seeds
    // mean.
    std::vector<uint8_t> input = {8, 0};  // version 10, no edition flag
    input.insert(input.end(), block.begin(), block.end());
    nav::fuzz::WriteSeed("settings_block", "defaults", input);
    // Only the index changes; the block itself stays as built, so the same bytes are unpacked by
    // the older version's rules.
    input[0] = 4;  // version 6
    nav::fuzz::WriteSeed("settings_block", "defaults_v6", input);
}

}  // namespace

int main(int argc, char** argv) {
    // The writers pass WriteSeed() a target, a name and bytes but no directory, so they have to
    // run inside RunSeedWriter(), which is given the command line.
    return nav::fuzz::RunSeedWriter(argc, argv, [] {
        Containers();
        Layers();
        RoadLevels();
        MapHeaders();
        TimeDomains();
        StringArcs();
        SettingsBlocks();
    });
}
