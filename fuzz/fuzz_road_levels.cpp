// The road levels over any level block: one level of a one-tile map holds
// the fuzzed network and geometry blocks (the tile record's counts fuzzed
// too), read through the road view as the matcher and the route search
// read it: links, nodes and their arms, attributes and restrictions,
// sequences, time restrictions, node positions and shapes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_inputs.h"
#include "nav/mapdb/road_net_level.h"
#include "nav/mapdb/road_view.h"

namespace {

void ReadLevel(const nav::RoadNetLevel& level, uint32_t link) {
    const uint16_t word = static_cast<uint16_t>(link | 0x8000);
    nav::RestrictionEntry entries[16];
    nav::RestrictionCondition conditions[16];
    level.GetLinkRestrictions(word, 16, entries, conditions);
    level.GetLinkValueA(word);
    level.GetLinkValueB(word);
    level.GetLinkValueP(link);
    level.GetLinkLevelBit(link);
    int first = 0;
    const int codes = level.GetLinkCodes(link, &first);
    for (int k = 0; k < codes && k < 16; ++k) {
        uint16_t linkWord = 0, code = 0;
        level.GetRestrictionEntry(static_cast<uint32_t>(first + k), &linkWord, &code);
    }
    nav::LinkRef refs[8];
    for (bool forward : {true, false}) {
        int pos = -1;
        for (int n = 0; n < 8; ++n) {
            int steps = 0;
            uint32_t v32 = 0;
            uint16_t v16 = 0;
            if (!level.FindLinkEntries(word, forward, &steps, refs, 8, &v32, &v16, &pos)) break;
        }
    }
    for (uint32_t x = 0; x < 4 && x < level.timeWordCount(); ++x) {
        int active = 0;
        level.IsTimeRestrictionActive(0, x, 1784109600, 0, &active);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const nav::fuzz::RoadLevelInput in = nav::fuzz::DecodeRoadLevel({data, size});
    nav::fuzz::OpenedMap map;
    if (!map.Open(nav::fuzz::RoadMapFile(in))) return 0;
    nav::RoadView view;
    if (view.Open(&map.db()) != 0) return 0;
    if (view.LoadTile(0, 0) != 0) return 0;
    const uint32_t links = std::min<uint32_t>(view.linksLoaded(), 2048);
    std::vector<nav::MapPoint> line;
    for (uint32_t i = 0; i < links; ++i) {
        view.GetLinkLength(i);
        view.GetLinkOneWay(i);
        view.GetLinkClass(i);
        view.IsLinkFlag0(i);
        nav::LinkAttributes attributes;
        view.GetLinkAttributes(i, &attributes);
        for (uint16_t node : {view.GetLinkStartNode(i), view.GetLinkEndNode(i)}) view.GetNodePosition(node);
        view.GetLinkAttrByte(i);
        view.IsLinkInBitSetA(i);
        view.GetLinkPolyline(i, &line);
        const uint16_t word = static_cast<uint16_t>(i | 0x8000);
        for (bool forward : {true, false}) {
            nav::LinkStepRecord step;
            view.NextRoadLink(word, forward, &step);
            for (int arm = 0; arm < 16; ++arm) {
                nav::LinkRef out;
                view.NextRoadLinkEx(word, forward, arm, &out);
            }
        }
        if (const nav::RoadNetLevel* level = view.NetLevelForLink(i)) ReadLevel(*level, i);
    }
    view.Close();
    return 0;
}
