// The address text of a road link: its street name (with a house number),
// its postcode and the named places above it, laid out as the link's
// country does it.
//
// Thread: the readers' thread (the user-interface thread for the shared
// set).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "nav/mapdb/map_point.h"
#include "nav/mapdb/tile_grid.h"

namespace nav::search {

struct MapReaders;

// Address texts hold at most this many characters.
inline constexpr size_t kAddressTextMax = 256;
// The entry of the text table's section B that names the street of a road
// without a usable name in a route plan's address lines: the plan editor
// and the map screen resuming a plan must give a point the same lines.
inline constexpr int kUnnamedRoadTextB = 0;

struct AddressRequest {
    std::string_view house;     // UTF-8, may be empty
    std::string_view fallback;  // UTF-8: the street of a link without a usable name
    // With several names: the first whose text begins with match is the
    // street (its id comes back); otherwise the first that is not a label.
    std::u16string_view match;
    // Split: the street alone in the first line, the postcode and places
    // (each followed by ',') in the second.
    bool split = false;
    int language = 0;  // of the place names
    // Road names as the program's name-case switch says (-1), or folded to
    // title case (0) or kept as stored (1) whatever the switch says.
    int8_t keepCase = -1;
};

struct AddressText {
    std::u16string first;   // lines end at character 13
    std::u16string second;  // split mode only
    int64_t chosenId = -1;  // set when a name was chosen by its match
};

// The address of link (direction bits tell the side its places and
// postcode are read from). The street is read from the link's named piece
// across tile edges; the postcode comes from the readers' postcode layer
// and table when they show postcodes; the place walk stops after the
// table's place count. 0.
int GetLinkAddressText(MapReaders& r, const LinkRef& link, const AddressRequest& request, AddressText* out);

// The split address of a point chosen by one of its road's names, as a
// route plan keeps its points: the street (with house) first, the postcode
// and places second. The road is link, or without one (null) the road the
// point snaps to. nameId (-1: none) is the name the point was chosen by and
// picks the street among the road's names; fallback (UTF-8) is the street
// of a road without a usable name. 0, or -1 (out left empty) when the roads
// are not open or the point is off every road.
int GetPointAddressText(MapReaders& r, MapPoint point, const LinkRef* link, int64_t nameId, std::string_view house,
                        std::string_view fallback, AddressText* out);

}  // namespace nav::search
