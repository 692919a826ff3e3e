// A small card for the address texts of point rows: road tiles whose links
// carry names and place chains, a POI set as extra file 0 and a feature
// table of type 0, written with the card builder's low-level writers in
// pages of 256 bytes (the readers' walks cross pages).
//
// Roads (level 0; tile numbers in this order; positions are tile offsets,
// x east, y north; every link straight and open both ways):
//   t0 (0,0): 0 Mill Lane   (1000,500)-(1000,1500)  places: North End
//             1 High Street (1400,500)-(1400,1500)  places: North End
//             2 Border Way  (1000,3500)-(1400,3500) places: Twice
//   (1,0): no tile
//   t1 (2,0): 0 Station Road (3600,500)-(3600,1500) places: Silent
//   t2 (3,0): 0 Water Lane   (0,500)-(0,1500), on the west edge; places:
//             Marked
//   t3 (4,0): 0 Long Road (2000,1000) to the east edge (4000,1000), where
//             it goes on as t4's link; first side Old Town, second side
//             North End
//   t4 (5,0): 0 no name, from the west edge (0,1000) to (2000,1000);
//             places: Elsewhere
//   t5 (6,0), t6 (7,0), t7 (7,1), t8 (6,1): a ring of four links without
//             names around the tiles' common corner, each starting on the
//             edge where the one before ends; places: Ringtown
//   t9 (0,5): 0 "R" x 240 (100,1000)-(900,1000), 1 "S" x 254
//             (100,2000)-(900,2000), 2 "T" x 255 (100,3000)-(900,3000);
//             places: the 200-letter place "L" x 200
// Unless said otherwise a link's place is on both sides.
//
// Places (parent; 16-bit value of the name entry; byte):
//   0 Ruritania -1 0x40 0;  1 Alton 0 0x40 0;  2 North End 1 0x40 0;
//   3 Quiet -1 0x00 0;  4 Silent 3 0x00 0 (no place of the chain is named);
//   5 Inner 1 0x00 0;  6 Marked 5 0x40 0x10 (Inner then counts by its byte
//   alone);  7 Berwick 0 0x40 0;  8 Old Town 7 0x40 0;  9 Elsewhere -1
//   0x40 0;  10 Ringtown -1 0x40 0;  11 "L" x 200 -1 0x40 0;  12 Twice 13
//   0x40 0x10;  13 Again 1 0x00 0x10 (two marks in a row).
//
// Road names (record offsets by NameId): the road names above, class 0,
// and for the row format: "AVENUE FOCH" (street type of 6), "RueBlanche
// E" (street type "Rue" without separator, suffix "E" with a separator,
// affixes NE and W), "ParkwegN" (suffix "N" without separator), "MAIN
// STREET", and "A1" of class 2.
//
// POI set (extra file 0; its corner one tile east of the map's, so set
// tile x = map tile x - 1). Records (map tile, point):
//   0 (0,0) (1200,1000): Mill Lane and High Street 200 units away
//   1 (0,0) (1300,1000): High Street nearer
//   2 (1,0) (200,1000): no road in its tile: High Street of t0
//   3 (2,0) (3800,1000): Station Road (own tile) and Water Lane (next
//     tile) 200 units away
//   4 (10,10) (2000,2000): no road in nine tiles
//   5 (5,0) (1000,1100): the unnamed link of t4
//   6 (6,0) (3500,3400): the ring
//   7 (0,5) (500,1100): the 240-letter road
//
// Feature table, type 0 (feature: tile number, link): 0 t0 2 (Border
// Way); 1 t4 0 (no name); 2 t5 0 (the ring); 3 t9 1 ("S" x 254).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nav/mapdb/container_file.h"
#include "nav/mapdb/link_names.h"
#include "nav/mapdb/link_places.h"
#include "nav/mapdb/map_layer.h"
#include "nav/mapdb/road_view.h"
#include "nav/search/name_table.h"
#include "nav/test/text_card.h"

namespace nav::test {

// Address texts the card gives (place names in its only language).
inline constexpr std::u16string_view kPaMillLane = u"Mill Lane, North End, Alton, Ruritania";
inline constexpr std::u16string_view kPaHighStreet = u"High Street, North End, Alton, Ruritania";
inline constexpr std::u16string_view kPaBorderWay = u"Border Way, Alton, Ruritania";
inline constexpr std::u16string_view kPaStationRoad = u"Station Road";
inline constexpr std::u16string_view kPaWaterLane = u"Water Lane, Inner, Alton, Ruritania";
inline constexpr std::u16string_view kPaLongRoad = u"Long Road, North End, Alton, Ruritania";
inline constexpr std::u16string_view kPaLongRoadFirstSide = u"Long Road, Old Town, Berwick, Ruritania";
inline constexpr std::u16string_view kPaRing = u"Ringtown";

struct PoiAddressCardOptions {
    bool poiSet = true;    // the POI set as extra file 0
    bool features = true;  // the feature table of type 0
};

class PoiAddressCard final {
public:
    explicit PoiAddressCard(const PoiAddressCardOptions& options = {});
    ~PoiAddressCard();
    PoiAddressCard(const PoiAddressCard&) = delete;
    PoiAddressCard& operator=(const PoiAddressCard&) = delete;

    // Writes and opens the card and the readers below: 0 or the first
    // error.
    int Open();
    MapDb& db() { return card.db(); }

    // The record offset of a road name record (-1 for none).
    int64_t NameId(std::u16string_view text) const;

    TextCard card;
    // Readers for direct calls, on the test's thread.
    RoadView roads;
    TileIndex tileIndex;
    LinkNameLayer linkNames;
    LinkPlaceLayer linkPlaces;
    PlaceTable places;
    search::NameTable names;
    RoadNameLayer roadNames;

private:
    PoiAddressCardOptions options_;
    std::vector<std::u16string> roadTexts_;
    std::vector<uint32_t> roadIds_;
    std::unique_ptr<ContainerFile> set_;
    bool setAttached_ = false;
};

}  // namespace nav::test
