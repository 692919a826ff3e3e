// What the map holds about one road link, gathered from the road view and
// written as text: length, directions, class, nodes, shape, the arms at
// both ends, vehicle limits and access codes. Used by mapdump and by the
// tests that compare a built card with its source.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nav/mapdb/map_point.h"
#include "nav/mapdb/road_net_level.h"
#include "nav/mapdb/road_view.h"

namespace nav {

struct LinkDump {
    LinkRef ref;
    int level = -1;
    uint16_t length = 0;       // metres
    uint16_t permissions = 0;  // 0x8000 start to end, 0x4000 end to start
    int roadClass = 0;
    bool motorway = false;
    uint8_t attrByte = 0;
    uint8_t extraAttr = 0;     // geometry attribute byte (roundabout, ramp)
    uint16_t ferryBits = 0;
    int importance = 0;
    uint16_t startNode = 0;
    uint16_t endNode = 0;
    std::vector<MapPoint> points;  // map points, start node first, end node last
    std::vector<RestrictionEntry> restrictionsForward;
    std::vector<RestrictionEntry> restrictionsBackward;
    struct Code {
        uint16_t linkWord = 0;
        uint16_t code = 0;
        int timeExpression = -1;
    };
    std::vector<Code> codes;
    LinkStepRecord atEnd;    // arms met driving start to end
    LinkStepRecord atStart;  // arms met driving end to start
    int atEndResult = -1;
    int atStartResult = -1;
};

// 0, or -1 when the link is not in the map.
int DumpLink(RoadView& view, const LinkRef& ref, LinkDump* out);
std::string FormatLinkDump(const LinkDump& d);
// A restriction code as text ("height 3.50 m", "hazardous goods banned").
std::string DescribeRestriction(uint32_t code);

// The link nearest to a map point among the tiles around it: false when no
// link is near. distance in map units.
bool FindNearestLink(RoadView& view, MapPoint p, LinkRef* out, double* distance);

}  // namespace nav
