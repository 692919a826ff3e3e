// The texts that name roads on the map screens: the road under the vehicle
// for the information bar, the name of any link for pages, and the start
// links of a route from the vehicle's position.
//
// Thread: the caller's readers, on the caller's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "nav/mapdb/map_point.h"
#include "nav/mapdb/tile_grid.h"

namespace nav {

class LinkNameLayer;
class MapHeader;
class RoadNameLayer;
class RoadView;

inline constexpr int kRoadTextCapacity = 256;
// Name references of one link looked at.
inline constexpr int kMaxLinkNameRefs = 31;

// The readers a road text needs, all open on one map, and the language
// (0..24) map names are preferred in.
struct RoadTextReaders {
    RoadView* roads = nullptr;
    LinkNameLayer* linkNames = nullptr;
    RoadNameLayer* roadNames = nullptr;
    const MapHeader* header = nullptr;  // slot languages; null: none match
    int mapLanguage = 0;
};

// Width in pixels of a text in the font the information bar measures with.
using TextWidthFn = std::function<int(std::u16string_view)>;

// The road text of the information bar for the road at link: the chosen
// name, its short form when wider than widthLimit, and a direction letter
// when both codes of the reference agree (or only one is set). Writes at
// most kRoadTextCapacity units and the six part bytes; 0 when the road has
// no name to show.
int GetCurrentRoadText(const RoadTextReaders& r, const LinkRef& link, char16_t* out, int widthLimit,
                       const TextWidthFn& width, uint8_t parts[6]);

// The name of the road at link for pages, or the fallback text when it has
// none (nameId then -1). With direction the letter of the high direction
// code (the low one when the high is 0) is appended. Never more than
// kRoadTextCapacity units; parts and nameId may be null.
int GetLinkName(const RoadTextReaders& r, const LinkRef& link, char16_t* out, uint8_t* parts, int64_t* nameId,
                bool shortForm, bool direction, std::u16string_view fallback);

// The direction code (1 E, 2 N, 3 O, 4 S, 5 W) a reference's high and low
// codes give: the information bar takes them only when they agree (or one
// is 0); link names take the high code, else the low one.
int BarDirectionCode(int high, int low);
int NameDirectionCode(int high, int low);

// The fallback text of unnamed roads from the program's texts.
std::u16string UnnamedRoadText();

// Where the vehicle is: the matcher's result (type 1 or 2 when on a road,
// with its candidate links in order) and its map point.
struct VehiclePosition {
    int matchType = 0;
    std::vector<LinkRef> candidates;
    MapPoint point;
};

// Every start link goes with this position along it (per cent, the middle).
inline constexpr uint8_t kStartPercent = 50;

// The start links of a route from the vehicle: the first matched candidate
// that is not on the minor road level 4 (else the first candidate), or the
// nearest road snapped from the point, in its one-way direction or in both
// (0x8000 first). Answers how many (0, 1 or 2).
int GetRouteStartLink(RoadView& view, const VehiclePosition& pos, LinkRef out[2], uint8_t percent[2]);

}  // namespace nav
