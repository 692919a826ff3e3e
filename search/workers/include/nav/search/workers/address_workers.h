// The address workers of the point lists: for each row id (a POI record
// number or a feature index) the road and places where the point lies,
// posted in pages of six rows (the address protocol of SearchWorker).
#pragma once

#include <cstddef>
#include <cstdint>

#include "nav/mapdb/tile_grid.h"
#include "nav/search/workers/search_worker.h"

namespace nav {
class LinkNameLayer;
class LinkPlaceLayer;
class PlaceTable;
class RoadNameLayer;
class RoadView;
}  // namespace nav

namespace nav::search {

class NameTable;

// Row texts, like a page's row buffers, hold at most kAddressRowUnits
// units; an address (road name and places) is cut at kAddressTextUnits.
inline constexpr int32_t kAddressTextUnits = 254;
// A link without names is followed along its road to a named piece for at
// most this many steps (a ring of unnamed pieces ends there).
inline constexpr int kAddressRoadSteps = 64;

// Start the worker's thread on the kind's routine, with readers of its own
// on params.mapDb (opened on the thread, closed when it ends). A reader
// that cannot be opened leaves the rows it is needed for empty; the pages
// are posted all the same.
//   POI addresses (worker kind kPoiAddress): ids are record numbers of the
//   POI file of extra file 0; the nearest road to each POI.
//   Category and feature addresses (kCategoryAddress, kFeatureAddress):
//   ids are feature indexes of the feature type params.setBOrFilterKind;
//   the road link each feature names.
// 0, or -1 when the worker's kind does not match or its thread did not
// start (SearchWorker::StartAddresses).
int32_t StartPoiAddressThread(SearchWorker* worker, AddressWorkerParams params);
int32_t StartCategoryAddressThread(SearchWorker* worker, AddressWorkerParams params);
int32_t StartFeatureAddressThread(SearchWorker* worker, AddressWorkerParams params);
// The Start of the worker's kind (-1 for a list kind).
int32_t StartAddressThread(SearchWorker* worker, AddressWorkerParams params);

// The nearest road link to the point (px, py) map units inside level-0
// tile (column, row), looked for in that tile and the eight around it; of
// links at the same distance the one of the tile searched later wins
// (within a tile the lower link index). 0 with the link (no direction
// bits), -1 when none of the nine tiles has a link.
int NearestLinkAround(int16_t column, int16_t row, int32_t px, int32_t py, RoadView& roads, LinkRef* out);

// The address text of a link into out (kAddressRowUnits units): the road
// name of the link, or of the first named piece its road reaches backwards
// across tile edges (at most kAddressRoadSteps steps), then ", " and each
// named place of that piece's side from the lowest upward, cut at
// kAddressTextUnits units. Its length; 0 when there is neither a road name
// nor a named place.
int FormatLinkAddress(LinkPlaceLayer& linkPlaces, PlaceTable& places, NameTable& names, LinkNameLayer& linkNames,
                      RoadView& roads, RoadNameLayer& roadNames, const LinkRef& link, uint8_t language,
                      uint8_t nameCase, char16_t* out);

// The row form of a road name (record offset nameId): leading affix, the
// street type shortened, core, suffix and trailing affix, each piece only
// where it fits in capacity units. Class-0 names are folded as
// FoldNameCase(nameCase). Its length; 0 for the no-name ids.
int FormatRowRoadName(RoadNameLayer& roadNames, uint8_t nameCase, int64_t nameId, char16_t* out, int capacity);

// FoldRoadName with the name-case flag given (1: names keep their stored
// case, nothing changes): the threads never read the program's switch,
// which a page may flip while they run.
void FoldNameCase(uint8_t nameCase, char16_t* text, size_t length, bool allLower);

}  // namespace nav::search
