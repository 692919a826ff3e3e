// What the text layers say about a road link and a TMC location, as one
// line of TAB-separated fields: the lines of `mapdump --road-at` and
// `mapdump --tmc`, also read by the tests that compare a card with its
// source.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nav/mapdb/link_places.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/mapdb/tmc_tables.h"
#include "nav/search/map_readers.h"

namespace nav {

struct RoadAtInfo {
    LinkRef link;               // with the direction the limit and lanes are for
    int64_t way = -1;           // the link reference, -1 for none
    std::string name;           // UTF-8, empty for none
    std::vector<std::string> refs;
    int maxspeedKmh = 0;        // 0 none, -1 no limit
    int lanes = 0;
    std::string place;          // UTF-8, empty for none
    int country = -1;           // ISO 3166-1 numeric, -1 for none
};

// Reads the text layers of a link (its tile column, row and index); the
// readers are open on the map. language: the place-name language.
RoadAtInfo DescribeRoad(search::MapReaders& readers, LinkRefLayer& refs, const LinkRef& link, int language);
// link=C,R,0xWORD  way=  name=  ref=  maxspeed_kmh=  lanes=  place=  country=
std::string FormatRoadAt(const RoadAtInfo& info);

// The --address-at line for the road link nearest to p: link=C,R,0xWORD
// pct= (of p on the link)  snap=LAT,LON (that position on the link)
// address= (line breaks as " | ", "-" for none). False when no link lies
// in p's tile or the eight around it.
bool FormatAddressAt(search::MapReaders& readers, MapPoint p, int language, std::string* line);

// The current location of the table as the --tmc line: kind=  name1=
// name2=  road=  roadnum=  neg=  pos=  links=
std::string FormatTmcLocation(TmcLocationTable& table, int language);
// A point's links, one line per link group and list: "list=L tile=T
// words=0x8012,0xC013" (list 1 first); "" for other kinds.
std::string FormatTmcLinkLists(const TmcLocationTable& table);

std::string ToUtf8(const std::u16string& text);

}  // namespace nav
