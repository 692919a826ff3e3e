/*
 * Builds a small invented address map of two road tiles and hands out the numbers tests need to
 * check answers on it. Constant tables of places, streets, nodes and links are the main source:
 * the constructor turns them into card sections, and most lookup methods at the end search the
 * same tables, so expected and stored numbers agree. References between tables are plain row
 * positions, so moving a row changes what other rows mean. The constructor only fills the card;
 * Open must return 0 before the readers given out by Readers can answer.
 */
#include "nav/test/address_card.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "nav/cardbuilder/search_writers.h"
#include "nav/cardbuilder/street_table_writer.h"
#include "nav/cardbuilder/text_writers.h"
#include "nav/core/check.h"
#include "nav/test/region_card.h"

namespace nav::test {

namespace {

using cardbuilder::HouseRangeSpec;
using cardbuilder::HouseSetSpec;
using cardbuilder::LinkNumbersSpec;
using cardbuilder::NameTrieEntry;

// ---- The scenario, as the header describes it ----

struct AddrPlace {
    const char16_t* name;
    // Row of the enclosing place in kAddrPlaces, -1 for the country at the top.
    int32_t parent;
    uint8_t byte;
    uint16_t flags;  // 16-bit value of its name entry
};

// A place's number is its row here, and Place returns it. Parents are rows too: North End names 1,
// Alton, and Old Town names 4, Berwick, so a place inserted in the middle means renumbering the
// parents behind it.
constexpr AddrPlace kAddrPlaces[] = {
    {u"Ruritania", -1, 0x00, 0x40}, {u"Alton", 0, 0x0B, 0x60},    {u"North End", 1, 0x0C, 0x40},
    {u"South End", 1, 0x0C, 0x40},  {u"Berwick", 0, 0x03, 0x60},  {u"Old Town", 4, 0x0C, 0x40},
    {u"New Town", 4, 0x0C, 0x40},
};

// Street index = position (alphabetical); class of the name.
struct AddrStreet {
    const char16_t* name;
    // Shifted into the top two bits of the record's codePage byte, so it must stay within 0 to 3.
    uint8_t nameClass;
};

constexpr AddrStreet kAddrStreets[] = {
    {u"A1", 2},        {u"Border Way", 0}, {u"Cross Road", 0}, {u"Far Lane", 0},
    {u"High Street", 0}, {u"Long Road", 0}, {u"Mill Lane", 0}, {u"Station Road", 0},
    {u"Water Lane", 0},
};
// These must match the rows of kAddrStreets. The same number picks the road name record, the
// street spec and the trie entry, so a street inserted in the middle shifts them together.
constexpr uint32_t kA1 = 0, kBorderWay = 1, kCrossRoad = 2, kFarLane = 3, kHighStreet = 4, kLongRoad = 5,
                   kMillLane = 6, kStationRoad = 7, kWaterLane = 8;
constexpr uint32_t kStreetCount = std::size(kAddrStreets);

// Nodes: tile, position in the tile, and for a tile-edge node the link it
// goes on as in the neighbouring tile (-1 for a real node).
struct AddrNode {
    int tile;
    // Map units inside the tile. A tile is 4000 wide: Y lies at x 4000 in the first tile and at x
    // 0 in the second.
    uint16_t x, y;
    int edgeLink;  // index into kAddrLinks
};

// Node ids.
enum : int {
    // kAddrNodes is indexed by these ids, so both must keep the same order. Y has two ids, one for
    // each tile that meets there.
    kNodeX, kNodeH0a, kNodeH1b, kNodeC0a, kNodeC1b, kNodeM0a, kNodeM0b, kNodeM1a, kNodeM1b, kNodeB0a, kNodeB0b,
    kNodeL0a, kNodeY0, kNodeU0a, kNodeU0b, kNodeY1, kNodeZ, kNodeF0b,
    kNodeS0a, kNodeS0b, kNodeS1a, kNodeS1b, kNodeW0a, kNodeW0b, kNodeW1a, kNodeW1b
};

// Links: tile, index in its tile, start and end node, street names (-1
// none), side places (layer A) and postcode areas (layer B).
struct AddrLink {
    int tile;
    // Within a tile these must run from 0 without gaps: AddrRoadTiles appends the link data in
    // this order and stores no number with it.
    uint16_t index;
    int start, end;
    std::array<int, 2> streets;
    int32_t place1, place2;
    int32_t post1, post2;
};

// Positions in the postcode list the constructor builds. Position 0 is the bare AL1, which no link
// carries.
constexpr int32_t kPcNorth = 1, kPcSouth = 2, kPcBerwick = 3;

// H1 and B0 are the rows whose two sides differ: H1 only in postcode, B0 in place and postcode. C1
// is the one link with two streets, and U0 the one without a street.
constexpr AddrLink kAddrLinks[] = {
    {0, 0, kNodeH0a, kNodeX, {kHighStreet, -1}, kAddrNorthEnd, kAddrNorthEnd, kPcNorth, kPcNorth},      // H0
    {0, 1, kNodeX, kNodeH1b, {kHighStreet, -1}, kAddrSouthEnd, kAddrSouthEnd, kPcSouth, kPcNorth},      // H1
    {0, 2, kNodeC0a, kNodeX, {kCrossRoad, -1}, kAddrNorthEnd, kAddrNorthEnd, kPcNorth, kPcNorth},       // C0
    {0, 3, kNodeX, kNodeC1b, {kCrossRoad, kA1}, kAddrNorthEnd, kAddrNorthEnd, kPcNorth, kPcNorth},      // C1
    {0, 4, kNodeM0a, kNodeM0b, {kMillLane, -1}, kAddrNorthEnd, kAddrNorthEnd, kPcNorth, kPcNorth},      // M0
    {0, 5, kNodeM1a, kNodeM1b, {kMillLane, -1}, kAddrSouthEnd, kAddrSouthEnd, kPcSouth, kPcSouth},      // M1
    {0, 6, kNodeB0a, kNodeB0b, {kBorderWay, -1}, kAddrNorthEnd, kAddrSouthEnd, kPcNorth, kPcSouth},     // B0
    {0, 7, kNodeL0a, kNodeY0, {kLongRoad, -1}, kAddrNorthEnd, kAddrNorthEnd, kPcNorth, kPcNorth},       // L0
    {0, 8, kNodeU0a, kNodeU0b, {-1, -1}, kAddrNorthEnd, kAddrNorthEnd, kPcNorth, kPcNorth},             // U0
    {1, 0, kNodeY1, kNodeZ, {kLongRoad, -1}, kAddrOldTown, kAddrOldTown, kPcBerwick, kPcBerwick},       // L1
    {1, 1, kNodeZ, kNodeF0b, {kFarLane, -1}, kAddrOldTown, kAddrOldTown, kPcBerwick, kPcBerwick},       // F0
    {1, 2, kNodeS0a, kNodeS0b, {kStationRoad, -1}, kAddrOldTown, kAddrOldTown, kPcBerwick, kPcBerwick}, // S0
    {1, 3, kNodeS1a, kNodeS1b, {kStationRoad, -1}, kAddrNewTown, kAddrNewTown, kPcBerwick, kPcBerwick}, // S1
    {1, 4, kNodeW0a, kNodeW0b, {kWaterLane, -1}, kAddrBerwick, kAddrBerwick, kPcBerwick, kPcBerwick},   // W0
    {1, 5, kNodeW1a, kNodeW1b, {kWaterLane, -1}, kAddrOldTown, kAddrOldTown, kPcBerwick, kPcBerwick},   // W1
};
// Rows of kAddrLinks, not link numbers inside a tile: L1 is row 9 but link 0 of its tile.
constexpr int kLinkH0 = 0, kLinkH1 = 1, kLinkC0 = 2, kLinkL0 = 7, kLinkL1 = 9;

constexpr AddrNode kAddrNodes[] = {
    {0, 1000, 1000, -1},  // X
    {0, 700, 1000, -1},   {0, 1300, 1000, -1}, {0, 1000, 700, -1}, {0, 1000, 1300, -1},
    {0, 500, 2000, -1},   {0, 800, 2000, -1},  {0, 1500, 2000, -1}, {0, 1800, 2000, -1},
    {0, 1000, 2500, -1},  {0, 1400, 2500, -1}, {0, 3500, 1000, -1},
    {0, 4000, 1000, kLinkL1},  // Y on the east edge of tile (0,0)
    {0, 700, 1100, -1},   {0, 1000, 1100, -1},
    {1, 0, 1000, kLinkL0},  // Y on the west edge of tile (1,0)
    {1, 500, 1000, -1},   // Z
    {1, 500, 1500, -1},
    {1, 1500, 2000, -1},  {1, 1900, 2000, -1}, {1, 2500, 2000, -1}, {1, 2900, 2000, -1},  // S0, S1
    {1, 1500, 3000, -1},  {1, 1900, 3000, -1}, {1, 2500, 3000, -1}, {1, 2900, 3000, -1},  // W0, W1
};

// The position here is the tile number on the card, because the tiles are added in this order; the
// block maps of the link layers use it as their key.
constexpr std::array<std::pair<int16_t, int16_t>, 2> kTiles = {{{0, 0}, {1, 0}}};

// The callers below pair parity 1 with odd ends (101 to 199), 2 with even ends (102 to 198) and 3
// with the run 1 to 99.
HouseRangeSpec AddrRange(uint8_t parity, uint32_t first, uint32_t last) {
    HouseRangeSpec r;
    r.form = 1;
    r.parity = parity;
    r.first = first;
    r.last = last;
    return r;
}

// Gives a link a single set that holds one range for each side.
LinkNumbersSpec AddrNumbers(HouseRangeSpec first, HouseRangeSpec second) {
    LinkNumbersSpec link;
    HouseSetSpec set;
    set.firstSide = first;
    set.secondSide = second;
    link.sets.push_back(set);
    return link;
}

// Road tiles: every link on level 0, nodes numbered by group (edge nodes,
// dead ends, then junctions by arm count), tile by tile.
std::vector<cardbuilder::RoadTileBlocks> AddrRoadTiles() {
    std::vector<cardbuilder::RoadTileBlocks> tiles;
    for (size_t t = 0; t < kTiles.size(); ++t) {
        cardbuilder::RoadTileBlocks tile;
        tile.record.column = kTiles[t].first;
        tile.record.row = kTiles[t].second;
        // Arms of each node of the tile, in link order.
        std::map<int, std::vector<int>> arms;
        std::vector<int> links;
        // Rows of one tile stand in index order, so a node's arms come out by ascending link
        // number: X gets H0, H1, C0, C1.
        for (size_t l = 0; l < std::size(kAddrLinks); ++l) {
            const AddrLink& k = kAddrLinks[l];
            if (static_cast<size_t>(k.tile) != t) continue;
            links.push_back(static_cast<int>(l));
            arms[k.start].push_back(static_cast<int>(l));
            arms[k.end].push_back(static_cast<int>(l));
        }
        // The arrays filled below are positional: the n-th value appended has to belong to link n
        // of the tile.
        std::sort(links.begin(), links.end(),
                  [](int a, int b) { return kAddrLinks[a].index < kAddrLinks[b].index; });
        // A tile-edge node is group 0 although one link touches it here; any other node's group is
        // its arm count. In the first tile Y is in group 0, the far end of H0 in group 1 and X in
        // group 4.
        auto groupOf = [&arms](int n) {
            return kAddrNodes[n].edgeLink >= 0 ? 0 : static_cast<int>(arms[n].size());
        };
        std::vector<int> nodes;
        for (const auto& [n, a] : arms) nodes.push_back(n);
        // A stable sort keeps ascending node ids inside a group, so the numbering is the same on
        // each run. In the first tile Y becomes node 0 and X, with the most arms, node 14, the
        // last of 15.
        std::stable_sort(nodes.begin(), nodes.end(), [&](int a, int b) { return groupOf(a) < groupOf(b); });
        std::map<int, uint16_t> nodeIndex;
        for (size_t k = 0; k < nodes.size(); ++k) nodeIndex[nodes[k]] = static_cast<uint16_t>(k);

        cardbuilder::NetLevelBlock& b = tile.net[0];
        cardbuilder::GeomLevelBlock& geo = tile.geom[0];
        tile.record.linkCounts[0] = static_cast<uint16_t>(links.size());
        tile.record.nodeCounts[0] = static_cast<uint16_t>(nodes.size());
        for (int l : links) {
            const AddrLink& k = kAddrLinks[l];
            const AddrNode& s = kAddrNodes[k.start];
            const AddrNode& e = kAddrNodes[k.end];
            // Adding the two differences gives the true distance only because each link runs
            // parallel to an axis. H0 spans 300 units across and none down, which makes 333
            // metres.
            const int dx = static_cast<int>(s.x) - e.x, dy = static_cast<int>(s.y) - e.y;
            // Metres: a map unit is 1e-5 degree, about 1.11 m near the origin.
            const auto metres = static_cast<uint16_t>((std::abs(dx) + std::abs(dy)) * 111 / 100);
            // The top two bits of the word are set beside the length, so a length has to stay
            // below 0x4000 (16384). The longest links here span 500 units, 555 metres.
            b.lengths.push_back(static_cast<uint16_t>(metres | 0xC000));
            b.startNodes.push_back(nodeIndex[k.start]);
            b.endNodes.push_back(nodeIndex[k.end]);
            b.attrs.push_back(static_cast<uint8_t>(5 << 5));
            // Shapes are matched to links by position, so a link without shape points still needs
            // its empty entry.
            geo.shapes.emplace_back();
        }
        int maxGroup = 1;
        for (int n : nodes) maxGroup = std::max(maxGroup, groupOf(n));
        // Groups are indexed by arm count with 0 for edge nodes, hence one more than the highest.
        // In the first tile groups 2 and 3 exist but stay empty.
        b.groups.assign(static_cast<size_t>(maxGroup) + 1, {});
        for (int n : nodes) {
            const AddrNode& node = kAddrNodes[n];
            cardbuilder::NetNode out;
            const int grp = groupOf(n);
            if (grp == 0) {
                const AddrLink& on = kAddrLinks[node.edgeLink];
                const int16_t col = kTiles[static_cast<size_t>(on.tile)].first;
                // The entry joins the neighbour's link number with a bit for the side it lies on.
                // Y in the first tile goes on east as L1, link 0, and gives 0x0000; Y in the
                // second goes back west as L0, link 7, and gives 0x4007.
                const uint16_t side = col > tile.record.column ? 0 : 0x4000;
                out.edgeEntry = static_cast<uint16_t>(on.index | side);
            } else if (grp >= 2) {
                for (int l : arms[n]) out.arms.push_back(kAddrLinks[l].index);
                // One code for each ordered pair of different arms: 12 at X with four arms, 2 at Z
                // with two. Dead ends get neither arms nor turns.
                out.turns.assign(static_cast<size_t>(grp * (grp - 1)), 4);
            }
            b.groups[static_cast<size_t>(grp)].push_back(out);
            // Nodes are visited in sorted order, so each position lands under the number nodeIndex
            // gave the node and the links' start and end numbers fit it.
            geo.nodes.push_back({node.x, node.y});
        }
        b.valueA.single = 0;
        b.valueB.single = 0;
        tiles.push_back(std::move(tile));
    }
    return tiles;
}

}  // namespace

AddressCard::AddressCard(const AddressCardOptions& options) : options_(options) {
    NAV_CHECK(options.areaMode < 4);

    // Name texts in alphabetical order; name k is place k.
    std::vector<std::u16string> texts;
    for (const AddrPlace& p : kAddrPlaces) texts.emplace_back(p.name);
    // Sorting separates text numbers from place numbers: Ruritania is place 0 but text 5, Alton
    // place 1 but text 0. Whatever refers to a text goes through textOf for that reason.
    std::sort(texts.begin(), texts.end());
    // Pass only names from kAddrPlaces: an unknown text gives texts.size(), a number past the last
    // text, and no error.
    auto textOf = [&texts](std::u16string_view t) {
        return static_cast<uint32_t>(std::find(texts.begin(), texts.end(), t) - texts.begin());
    };
    cardbuilder::NameTableSpec names;
    for (const std::u16string& t : texts) {
        cardbuilder::NameTableText x;
        x.chars = FixtureCodes(t);
        x.length = static_cast<int>(t.size());
        names.texts.push_back(std::move(x));
    }
    cardbuilder::PlaceTableSpec table;
    // A country option of 0xFFFF leaves the card without a country entry.
    if (options.country != 0xFFFF) table.countries.push_back({options.country, 0, 0});
    table.withRelated = true;
    for (size_t k = 0; k < std::size(kAddrPlaces); ++k) {
        const AddrPlace& p = kAddrPlaces[k];
        names.names.push_back({{0, 0, textOf(p.name)}});
        table.nameFlags.push_back(p.flags);
        // Each place forms a group of its own, so group, name and place numbers are equal
        // throughout this table.
        table.groupIndex.push_back(static_cast<uint32_t>(k));
        table.groups.push_back(static_cast<uint32_t>(k));
        table.related.push_back(p.parent >= 0 ? static_cast<uint32_t>(p.parent) : 0xFFFFFFFFu);
        table.placeNames.push_back(static_cast<uint32_t>(k));
        table.parents.push_back(p.parent >= 0 ? static_cast<uint32_t>(p.parent) : 0xFFFFFFFFu);
        table.placeBytes.push_back(p.byte);
    }

    // Area table: Alton of two areas (North End, South End), Berwick of
    // one area of two place words.
    cardbuilder::AreaTableSpec areas;
    areas.mode = options.areaMode;
    areas.regionKeys = {{static_cast<uint32_t>(kAddrRuritania)}};
    areas.placeWords = {static_cast<uint32_t>(kAddrNorthEnd), static_cast<uint32_t>(kAddrSouthEnd),
                        static_cast<uint32_t>(kAddrBerwick), static_cast<uint32_t>(kAddrOldTown),
                        static_cast<uint32_t>(kAddrNewTown)};
    areas.explicitRefs = true;
    // The top byte counts place words and the rest is the first word's position in placeWords. The
    // third value covers three words from position 2: Berwick, Old Town and New Town.
    areas.placeRefs = {(1u << 24) | 0, (1u << 24) | 1, (3u << 24) | 2};
    const std::array<std::pair<const char16_t*, uint32_t>, 3> entries = {
        {{u"Alton", 0}, {u"Alton", 1}, {u"Berwick", 2}}};
    areas.tries.resize(2);
    for (size_t e = 0; e < entries.size(); ++e) {
        cardbuilder::AreaEntrySpec x;
        x.text = textOf(entries[e].first);
        // The reference picks an element of placeRefs. Both Alton entries share one text but lead
        // to different areas, so a search for Alton has two entries to deal with.
        x.reference = entries[e].second;
        areas.entries.push_back(x);
        for (NameTrieEntry& t : SearchCardTriePaths(entries[e].first, static_cast<uint32_t>(e))) {
            // Both tries list the same paths. The copy has to come before the move, which gives up
            // the path's contents.
            areas.tries[0].push_back(t);
            areas.tries[1].push_back(std::move(t));
        }
    }

    // Road names, one record per street.
    std::vector<cardbuilder::RoadNameRecord> records;
    for (uint32_t s = 0; s < kStreetCount; ++s) {
        cardbuilder::RoadNameRecord r;
        r.text = FixtureCodes(kAddrStreets[s].name);
        r.length = static_cast<int>(r.text.size());
        r.codePage = static_cast<uint8_t>(kAddrStreets[s].nameClass << 6);
        // Ties the name to street s of region 0, the only region of the street table built below.
        r.regions = {{0, s}};
        records.push_back(std::move(r));
    }
    const cardbuilder::RoadNameSection roadNameSection = cardbuilder::BuildRoadNameSection(records, 1);
    // The offset of a street's record serves as its name id. The link names need these ids, so the
    // name section is built before them.
    nameIds_ = roadNameSection.offsets;

    // Link names and link places, tile by tile.
    std::vector<cardbuilder::LinkNameTile> nameTiles(kTiles.size());
    std::vector<std::vector<std::vector<uint32_t>>> layerA(kTiles.size()), layerB(kTiles.size());
    for (const AddrLink& l : kAddrLinks) {
        const auto t = static_cast<size_t>(l.tile);
        const size_t need = static_cast<size_t>(l.index) + 1;
        // Grown before any name is added, so a link without streets, such as U0, still keeps an
        // empty slot at its own number.
        if (nameTiles[t].links.size() < need) nameTiles[t].links.resize(need);
        if (layerA[t].size() < need) layerA[t].resize(need);
        if (layerB[t].size() < need) layerB[t].resize(need);
        for (int s : l.streets) {
            if (s < 0) continue;
            cardbuilder::LinkNameEntry n;
            n.id = nameIds_[static_cast<size_t>(s)];
            n.attributes = cardbuilder::NameAttributes(0, false);
            nameTiles[t].links[l.index].push_back(n);
        }
        for (auto [layer, first, second] : {std::tuple{&layerA, l.place1, l.place2},
                                            std::tuple{&layerB, l.post1, l.post2}}) {
            // A value shared by both sides is stored once with both side bits, a differing pair as
            // two entries. H1 gets South End once in layer A, but postcode 2 for the first side
            // and 1 for the second in layer B.
            std::vector<uint32_t>& list = (*layer)[t][l.index];
            if (first == second) {
                list.push_back(static_cast<uint32_t>(first) | cardbuilder::kPlaceFirstSide |
                               cardbuilder::kPlaceSecondSide);
            } else {
                list.push_back(static_cast<uint32_t>(first) | cardbuilder::kPlaceFirstSide);
                list.push_back(static_cast<uint32_t>(second) | cardbuilder::kPlaceSecondSide);
            }
        }
    }
    // C0 also carries a number label whose number is Far Lane's record
    // offset: a reader that took a label's word for a name id would meet
    // Far Lane at X.
    cardbuilder::LinkNameEntry label;
    label.label = true;
    label.number = nameIds_[kFarLane];
    nameTiles[static_cast<size_t>(kAddrLinks[kLinkC0].tile)].links[kAddrLinks[kLinkC0].index].push_back(label);
    std::map<uint32_t, std::vector<uint8_t>> nameBlocks, aBlocks, bBlocks;
    for (size_t t = 0; t < kTiles.size(); ++t) {
        nameBlocks[static_cast<uint32_t>(t)] = cardbuilder::BuildLinkNameBlock(nameTiles[t]);
        aBlocks[static_cast<uint32_t>(t)] = cardbuilder::BuildLinkEntryBlock(layerA[t], cardbuilder::kNoPlaceId);
        bBlocks[static_cast<uint32_t>(t)] = cardbuilder::BuildLinkEntryBlock(layerB[t], cardbuilder::kNoPlaceId);
    }

    // Street table: links tile by tile, ascending; numbers on High Street.
    cardbuilder::StreetTableSpec streetSpec;
    streetSpec.mapType = 4;
    streetSpec.totalStreets = kStreetCount;
    cardbuilder::StreetRegionSpec region;
    region.origin = std::make_pair(int16_t{0}, int16_t{0});
    for (uint32_t s = 0; s < kStreetCount; ++s) {
        cardbuilder::StreetSpec spec;
        for (size_t t = 0; t < kTiles.size(); ++t) {
            cardbuilder::StreetTileSpec tile{kTiles[t].first, kTiles[t].second, {}};
            for (const AddrLink& l : kAddrLinks) {
                // A link counts for either of its names, so C1 is listed under Cross Road and
                // under A1.
                if (static_cast<size_t>(l.tile) == t && (l.streets[0] == static_cast<int>(s) ||
                                                         l.streets[1] == static_cast<int>(s))) {
                    tile.links.push_back(l.index);
                }
            }
            std::sort(tile.links.begin(), tile.links.end());
            // Tiles without a link of the street are left out. Long Road keeps two, link 7 in the
            // first and link 0 in the second; High Street keeps only the first.
            if (!tile.links.empty()) spec.tiles.push_back(tile);
        }
        if (s == kHighStreet) {
            // The two entries follow the order of the street's links: the first belongs to H0, the
            // second to H1. Another link on High Street would shift this pairing.
            spec.numbers = {AddrNumbers(AddrRange(3, 1, 99), AddrRange(2, 2, 20)),
                            AddrNumbers(AddrRange(1, 101, 199), AddrRange(2, 102, 198))};
        }
        region.streets.push_back(std::move(spec));
        for (NameTrieEntry& t : SearchCardTriePaths(kAddrStreets[s].name, s)) region.trie.push_back(std::move(t));
    }
    streetSpec.regions = {region};
    // Takes a row of kAddrLinks and converts it to tile and link number; a negative row makes an
    // entry without a position.
    auto place = [](int link, std::vector<uint32_t> streets) {
        cardbuilder::StreetPlaceSpec p;
        if (link >= 0) {
            const AddrLink& l = kAddrLinks[link];
            p.hasPosition = true;
            p.column = kTiles[static_cast<size_t>(l.tile)].first;
            p.row = kTiles[static_cast<size_t>(l.tile)].second;
            p.link = l.index;
        }
        p.streets = std::move(streets);
        return p;
    };
    // Streets with at least one link side in the area, by ascending street number. Border Way has
    // a side in each half of Alton and Long Road crosses the tile edge, so both appear in two
    // lists. They are kept by hand and must follow changes to kAddrLinks.
    const std::vector<uint32_t> north = {kA1, kBorderWay, kCrossRoad, kHighStreet, kLongRoad, kMillLane};
    const std::vector<uint32_t> south = {kBorderWay, kHighStreet, kMillLane};
    const std::vector<uint32_t> berwick = {kFarLane, kLongRoad, kStationRoad, kWaterLane};
    // In the order of the area references above: North End, South End, Berwick.
    streetSpec.cities = {place(kLinkC0, north), place(kLinkH1, south), place(kLinkL1, berwick)};
    // In the order of the postcode list, so that kPcNorth, kPcSouth and kPcBerwick are positions
    // here. The bare AL1 comes first, without a position or streets. The area lists fit because
    // the postcodes divide the streets the same way.
    streetSpec.postcodes = {place(-1, {}), place(kLinkH0, north), place(kLinkH1, south), place(kLinkL1, berwick)};

    // Postcodes: the same four codes in both sets, positions in set 0.
    cardbuilder::PostcodeTableSpec postcodeSpec;
    cardbuilder::PostcodeRegionSpec pcRegion;
    pcRegion.flags = 0x01;
    pcRegion.sets[0].codes = {"AL1", "AL1 1AA", "AL1 2BB", "BW2 3CC"};
    // Map units counted on across tiles: 650, 2000 is the middle of M0, 1650, 2000 that of M1. The
    // last is the middle of F0, at x 500 in the second tile, so 4000 + 500 = 4500.
    pcRegion.sets[0].positions = {{0, 0}, {650, 2000}, {1650, 2000}, {4500, 1250}};
    pcRegion.sets[1].codes = pcRegion.sets[0].codes;
    postcodeSpec.regions = {pcRegion};

    // The section numbers used below are those of a map of type 4, the type the street table is
    // also built for.
    card.header.mapType = 4;
    // Added in kTiles order, which gives the tiles the numbers the name and place blocks were
    // keyed with.
    for (cardbuilder::RoadTileBlocks& t : AddrRoadTiles()) card.AddRawTile(std::move(t));
    card.SetSection(kSecCodePage, cardbuilder::BuildCodePageSection(SearchCardCodePage(2)));
    card.SetSection(kSecPlaceTable, cardbuilder::BuildPlaceTableSection(table));
    card.SetSection(kSecNameTable, cardbuilder::BuildNameTableSection(names));
    card.SetSection(kSecAreaTable, cardbuilder::BuildAreaTableSection(areas));
    card.SetSection(kSecPostcodeTable, cardbuilder::BuildPostcodeTableSection(postcodeSpec));
    card.SetSection(kSecRoadNames, roadNameSection.bytes);
    card.SetSection(kSecLinkNames, BlockSection("linknames", 0x2000, cardbuilder::LinkNameLayerHeader(2), nameBlocks));
    card.SetSection(kSecPlaces, BlockSection("places", 0x2000, {}, aBlocks));
    card.SetSection(kSecPostcodes, BlockSection("postcodes", 0x2000, {}, bBlocks));
    card.SetSection(kSecStreetTable, cardbuilder::BuildStreetTableSection(streetSpec));
}

// Closes in the reverse order of Open, so the link layers go before the tile index they were
// opened on. It also runs after an Open that stopped early.
AddressCard::~AddressCard() {
    roads.Close();
    linkPlacesB.Close();
    linkPlacesA.Close();
    linkNames.Close();
    tileIndex.Close();
    streets.Close();
    roadNames.Close();
}

int AddressCard::Open() {
    // Pages of 256 bytes: every section spans several, so reads cross them.
    card.pageShift = 8;
    // This call writes the card, so the page size must be set before it. From here on a failed
    // step skips the later ones, and its error is what the caller gets.
    int err = OpenSearchReaders();
    MapDb* db = &card.db();
    if (err == 0) err = roadNames.Open(db);
    // Needs the character table from OpenSearchReaders and the name count from roadNames, so it
    // can't move ahead of either.
    if (err == 0) err = streets.Open(db, &page, roadNames.nameCount());
    if (err == 0) err = tileIndex.Open(db);
    if (err == 0) err = linkNames.Open(&tileIndex, db);
    if (err == 0) err = linkPlacesA.Open(&tileIndex, db, 1);
    if (err == 0) err = linkPlacesB.Open(&tileIndex, db, 0);
    if (err == 0) err = roads.Open(db);
    return err;
}

// Hands out pointers to this card's own members, so the result must not be used after the card is
// gone.
search::AddressReaders AddressCard::Readers() {
    search::AddressReaders r;
    r.db = &card.db();
    r.places = &places;
    r.names = &names;
    r.areas = &areas;
    r.postcodes = &postcodes;
    r.roadNames = &roadNames;
    r.streets = &streets;
    r.linkNames = &linkNames;
    r.roads = &roads;
    r.linkPlacesA = &linkPlacesA;
    r.linkPlacesB = &linkPlacesB;
    return r;
}

// Exact match, capitals included; -1 when the scenario has no such place.
int32_t AddressCard::Place(std::u16string_view name) const {
    for (size_t k = 0; k < std::size(kAddrPlaces); ++k) {
        if (name == kAddrPlaces[k].name) return static_cast<int32_t>(k);
    }
    return -1;
}

// Gives the area entry, not the place number: Berwick is entry 2 but place 4. Alton has entries 0
// and 1 and answers with the first.
int32_t AddressCard::City(std::u16string_view name) const {
    if (name == u"Alton") return 0;
    if (name == u"Berwick") return 2;
    return -1;
}

int32_t AddressCard::Street(std::u16string_view name) const {
    for (uint32_t s = 0; s < kStreetCount; ++s) {
        if (name == kAddrStreets[s].name) return static_cast<int32_t>(s);
    }
    return -1;
}

// The offset of the street's road name record, as the link names store it; -1 for an unknown
// street.
int32_t AddressCard::NameId(std::u16string_view name) const {
    const int32_t s = Street(name);
    return s < 0 ? -1 : static_cast<int32_t>(nameIds_[static_cast<size_t>(s)]);
}

// The k-th link of a street, counted from 0 across both tiles: Long Road gives link 7 of the first
// tile for 0 and link 0 of the second for 1. An unknown street must not enter the loop, since its
// -1 would match the -1 that marks an unused name slot in the links.
LinkRef AddressCard::Link(std::u16string_view street, int k) const {
    const int32_t s = Street(street);
    int seen = 0;
    // Street-table order: tile by tile, ascending link numbers.
    for (size_t t = 0; s >= 0 && t < kTiles.size(); ++t) {
        std::vector<uint16_t> links;
        for (const AddrLink& l : kAddrLinks) {
            if (static_cast<size_t>(l.tile) == t && (l.streets[0] == s || l.streets[1] == s)) links.push_back(l.index);
        }
        std::sort(links.begin(), links.end());
        for (uint16_t index : links) {
            // Only the bare link number is returned, without direction bits; a caller that needs a
            // direction has to add it.
            if (seen++ == k) return LinkRef{kTiles[t].first, kTiles[t].second, index};
        }
    }
    // Link number 0xFFFF marks an unknown street or a k outside the street's links.
    return LinkRef{0, 0, 0xFFFF};
}

int32_t AddressCard::Postcode(std::u16string_view code) const {
    // Repeats the codes given to the postcode table in the constructor; both lists must change
    // together, as the position is the answer.
    constexpr std::array<std::u16string_view, 4> kCodes = {u"AL1", u"AL1 1AA", u"AL1 2BB", u"BW2 3CC"};
    for (size_t k = 0; k < kCodes.size(); ++k) {
        if (code == kCodes[k]) return static_cast<int32_t>(k);
    }
    return -1;
}

}  // namespace nav::test
