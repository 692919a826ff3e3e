/*
 * Builds a small synthetic map card with places, road names and links, optionally with features
 * and an attached POI set, and opens the readers for it. The tables from Places(), RoadNames() and
 * Tiles() refer to each other by position, and the constructor turns them into card sections.
 * Open() then opens the card, attaches the set and opens the readers; the destructor closes the
 * readers and detaches the set. The position of a tile in Tiles() is also its key in the name,
 * place and feature blocks, so reordering a table changes what the others refer to.
 */
#include "nav/test/poi_address_card.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>
#include <map>
#include <utility>

#include "nav/cardbuilder/category_writers.h"
#include "nav/cardbuilder/container_writer.h"
#include "nav/cardbuilder/feature_table_writer.h"
#include "nav/cardbuilder/poi_file_writers.h"
#include "nav/cardbuilder/text_writers.h"
#include "nav/mapdb/container_file.h"

namespace nav::test {

namespace {

constexpr uint32_t kSecFeatureTiles0 = 24;
constexpr uint32_t kSecFeatureTable0 = 25;

struct PaPlace {
    std::u16string name;
    int32_t parent;
    uint16_t flags;  // 16-bit value of its name entry
    uint8_t byte;
};

// Each value is the row of that place in Places(); a place added or moved here must be added or
// moved there too.
enum : int32_t {
    kRuritania, kAlton, kNorthEnd, kQuiet, kSilent, kInner, kMarked, kBerwick, kOldTown, kElsewhere, kRingtown,
    kLongPlace, kTwice, kAgain
};

// Parents form chains: Marked lies in Inner, Inner in Alton and Alton in Ruritania, with Inner at
// flags 0 between two places at 0x40. A parent may stand further down, as Again does for Twice.
std::vector<PaPlace> Places() {
    return {
        {u"Ruritania", -1, 0x40, 0},     {u"Alton", kRuritania, 0x40, 0}, {u"North End", kAlton, 0x40, 0},
        {u"Quiet", -1, 0x00, 0},         {u"Silent", kQuiet, 0x00, 0},    {u"Inner", kAlton, 0x00, 0},
        {u"Marked", kInner, 0x40, 0x10}, {u"Berwick", kRuritania, 0x40, 0}, {u"Old Town", kBerwick, 0x40, 0},
        {u"Elsewhere", -1, 0x40, 0},     {u"Ringtown", -1, 0x40, 0},      {std::u16string(200, u'L'), -1, 0x40, 0},
        {u"Twice", kAgain, 0x40, 0x10},  {u"Again", kAlton, 0x00, 0x10},
    };
}

struct PaRoadName {
    std::u16string text;
    uint8_t prefix = 0x40, suffix = 0x40, affixes = 0, nameClass = 0;
};

// Links refer to these by row. Rows 9 to 13, from AVENUE FOCH on, are on no link in Tiles(), so
// they are reached by their id, as from NameId().
std::vector<PaRoadName> RoadNames() {
    return {
        {u"Mill Lane"},   {u"High Street"}, {u"Border Way"},  {u"Station Road"},
        {u"Water Lane"},  {u"Long Road"},   {std::u16string(240, u'R')}, {std::u16string(254, u'S')},
        {std::u16string(255, u'T')},
        {u"AVENUE FOCH", 0x06},
        {u"RueBlanche E", 0x43, 0x01, 0x3B},
        {u"ParkwegN", 0x40, 0x41},
        {u"MAIN STREET"},
        {u"A1", 0x40, 0x40, 0, 2},
    };
}

// A node: position in its tile, and for a node on a tile edge the entry of
// the neighbour's link it goes on as (link index | 0x0000 east, 0x4000
// west, 0x8000 south, 0xC000 north); 0xFFFF for other nodes.
struct PaNode {
    uint16_t x, y;
    uint16_t edge = 0xFFFF;
};

struct PaLink {
    PaNode start, end;
    int name;  // index in RoadNames(), -1 none
    int32_t first, second;
};

struct PaTile {
    int16_t column, row;
    std::vector<PaLink> links;
};

constexpr int kMill = 0, kHigh = 1, kBorder = 2, kStation = 3, kWater = 4, kLong = 5, kR240 = 6, kS254 = 7,
              kT255 = 8;

// A tile is 4000 units wide and high, so x 4000 in one is x 0 in its eastern neighbour. Long Road
// leaves (4,0) at (4000, 1000) with 0x0000, link 0 to the east, and (5,0) takes it up at (0, 1000)
// with 0x4000, link 0 to the west. Edge entries must come in such matching pairs, as in the ring
// tiles.
std::vector<PaTile> Tiles() {
    auto plain = [](uint16_t x, uint16_t y) { return PaNode{x, y, 0xFFFF}; };
    return {
        {0, 0,
         {{plain(1000, 500), plain(1000, 1500), kMill, kNorthEnd, kNorthEnd},
          {plain(1400, 500), plain(1400, 1500), kHigh, kNorthEnd, kNorthEnd},
          {plain(1000, 3500), plain(1400, 3500), kBorder, kTwice, kTwice}}},
        {2, 0, {{plain(3600, 500), plain(3600, 1500), kStation, kSilent, kSilent}}},
        {3, 0, {{plain(0, 500), plain(0, 1500), kWater, kMarked, kMarked}}},
        {4, 0, {{plain(2000, 1000), PaNode{4000, 1000, 0x0000}, kLong, kOldTown, kNorthEnd}}},
        {5, 0, {{PaNode{0, 1000, 0x4000}, plain(2000, 1000), -1, kElsewhere, kElsewhere}}},
        // The ring around the corner of (6,0), (7,0), (7,1) and (6,1).
        {6, 0, {{PaNode{3000, 4000, 0xC000}, PaNode{4000, 3000, 0x0000}, -1, kRingtown, kRingtown}}},
        {7, 0, {{PaNode{0, 3000, 0x4000}, PaNode{1000, 4000, 0xC000}, -1, kRingtown, kRingtown}}},
        {7, 1, {{PaNode{1000, 0, 0x8000}, PaNode{0, 1000, 0x4000}, -1, kRingtown, kRingtown}}},
        {6, 1, {{PaNode{4000, 1000, 0x0000}, PaNode{3000, 0, 0x8000}, -1, kRingtown, kRingtown}}},
        {0, 5,
         {{plain(100, 1000), plain(900, 1000), kR240, kLongPlace, kLongPlace},
          {plain(100, 2000), plain(900, 2000), kS254, kLongPlace, kLongPlace},
          {plain(100, 3000), plain(900, 3000), kT255, kLongPlace, kLongPlace}}},
    };
}

// Every node its own (no junctions): edge nodes in group 0, dead ends in
// group 1.
cardbuilder::RoadTileBlocks RoadTile(const PaTile& t) {
    cardbuilder::RoadTileBlocks tile;
    tile.record.column = t.column;
    tile.record.row = t.row;
    cardbuilder::NetLevelBlock& b = tile.net[0];
    cardbuilder::GeomLevelBlock& geo = tile.geom[0];
    std::vector<PaNode> edges, ends;
    for (const PaLink& l : t.links) {
        for (const PaNode& n : {l.start, l.end}) (n.edge != 0xFFFF ? edges : ends).push_back(n);
    }
    // Numbers run through the edge nodes first, then the dead ends: in tile (4,0) the edge node is
    // 0 and the dead end 1. Nodes are matched by position, so two nodes of one group in a tile
    // must not share a position.
    auto indexOf = [&](const PaNode& n) {
        const std::vector<PaNode>& group = n.edge != 0xFFFF ? edges : ends;
        const size_t base = n.edge != 0xFFFF ? 0 : edges.size();
        for (size_t k = 0; k < group.size(); ++k) {
            if (group[k].x == n.x && group[k].y == n.y) return static_cast<uint16_t>(base + k);
        }
        return uint16_t{0};
    };
    for (const PaLink& l : t.links) {
        const int dx = static_cast<int>(l.start.x) - l.end.x, dy = static_cast<int>(l.start.y) - l.end.y;
        // Adds both axes and multiplies by 1.11: a straight link of 1000 units gives 1110, a ring
        // link of 1000 by 1000 gives 2220. The most a tile allows, 8880, stays below 0x4000 and so
        // clear of the two bits set by 0xC000.
        const auto metres = static_cast<uint16_t>((std::abs(dx) + std::abs(dy)) * 111 / 100);
        b.lengths.push_back(static_cast<uint16_t>(metres | 0xC000));
        b.startNodes.push_back(indexOf(l.start));
        b.endNodes.push_back(indexOf(l.end));
        b.attrs.push_back(static_cast<uint8_t>(5 << 5));
        geo.shapes.emplace_back();
    }
    b.groups.assign(2, {});
    // Nodes and their positions are added in the order indexOf() counts, edge nodes before dead
    // ends; otherwise links would start and end at the wrong nodes.
    for (const PaNode& n : edges) {
        cardbuilder::NetNode out;
        out.edgeEntry = n.edge;
        b.groups[0].push_back(out);
        geo.nodes.push_back({n.x, n.y});
    }
    for (const PaNode& n : ends) {
        b.groups[1].push_back(cardbuilder::NetNode{});
        geo.nodes.push_back({n.x, n.y});
    }
    b.valueA.single = 0;
    b.valueB.single = 0;
    tile.record.linkCounts[0] = static_cast<uint16_t>(t.links.size());
    tile.record.nodeCounts[0] = static_cast<uint16_t>(edges.size() + ends.size());
    return tile;
}

// The POI set: records by map tile and point; the set's tiles are one
// column west of the map's.
cardbuilder::PoiSetSpec PoiSet() {
    struct Poi {
        int16_t column, row, x, y;
    };
    // Point 0 is 200 units from both Mill Lane and High Street, point 1 only 100 from High Street.
    // Point 3 is 200 from Station Road in its own tile and also 200 from Water Lane across the
    // tile edge. Point 4 lies in a tile without roads.
    const std::array<Poi, 8> pois = {{{0, 0, 1200, 1000},
                                      {0, 0, 1300, 1000},
                                      {1, 0, 200, 1000},
                                      {2, 0, 3800, 1000},
                                      {10, 10, 2000, 2000},
                                      {5, 0, 1000, 1100},
                                      {6, 0, 3500, 3400},
                                      {0, 5, 500, 1100}}};
    cardbuilder::PoiSetSpec s;
    s.identifier = "address pois";
    for (size_t r = 0; r < pois.size(); ++r) {
        const Poi& p = pois[r];
        const int16_t x = static_cast<int16_t>(p.column - 1), y = p.row;
        auto tile = std::find_if(s.tiles.begin(), s.tiles.end(),
                                 [&](const cardbuilder::PoiSetTile& t) { return t.x == x && t.y == y; });
        if (tile == s.tiles.end()) {
            cardbuilder::PoiSetTile t;
            t.x = x;
            t.y = y;
            // The record number equals firstRecord plus entry only while the points of one tile
            // stand next to each other in pois: points 0 and 1 share a tile and get entries 0 and
            // 1.
            t.firstRecord = static_cast<uint32_t>(r);
            s.tiles.push_back(t);
            // The push_back may have moved the tiles in memory, so the iterator is taken anew.
            tile = s.tiles.end() - 1;
        }
        cardbuilder::PoiSetRecord rec;
        rec.tile = static_cast<uint32_t>(tile - s.tiles.begin());
        rec.entry = static_cast<uint16_t>(tile->points.size());
        tile->points.push_back({p.x, p.y});
        const std::string name = "poi " + std::to_string(r);
        rec.name.assign(name.begin(), name.end());
        s.records.push_back(rec);
        s.list.push_back({static_cast<uint32_t>(r), rec.name});
    }
    return s;
}

}  // namespace

PoiAddressCard::PoiAddressCard(const PoiAddressCardOptions& options) : options_(options) {
    const std::vector<PaPlace> places = Places();
    std::vector<std::u16string> texts;
    for (const PaPlace& p : places) texts.push_back(p.name);
    // Names refer to texts by sorted position, which differs from the row of the place: Ruritania
    // is row 0 but text 11.
    std::sort(texts.begin(), texts.end());
    cardbuilder::NameTableSpec nameSpec;
    for (const std::u16string& t : texts) {
        cardbuilder::NameTableText x;
        x.chars = FixtureCodes(t);
        x.length = static_cast<int>(t.size());
        nameSpec.texts.push_back(std::move(x));
    }
    cardbuilder::PlaceTableSpec table;
    table.withRelated = true;
    for (size_t k = 0; k < places.size(); ++k) {
        const PaPlace& p = places[k];
        const auto text = static_cast<uint32_t>(std::find(texts.begin(), texts.end(), p.name) - texts.begin());
        // Names, groups and places run one to one here, so place k has name k and group k.
        nameSpec.names.push_back({{0, 0, text}});
        table.nameFlags.push_back(p.flags);
        table.groupIndex.push_back(static_cast<uint32_t>(k));
        table.groups.push_back(static_cast<uint32_t>(k));
        const uint32_t parent = p.parent >= 0 ? static_cast<uint32_t>(p.parent) : 0xFFFFFFFFu;
        table.related.push_back(parent);
        table.placeNames.push_back(static_cast<uint32_t>(k));
        table.parents.push_back(parent);
        table.placeBytes.push_back(p.byte);
    }

    std::vector<cardbuilder::RoadNameRecord> records;
    for (const PaRoadName& n : RoadNames()) {
        cardbuilder::RoadNameRecord r;
        r.text = FixtureCodes(n.text);
        r.length = static_cast<int>(n.text.size());
        r.prefix = n.prefix;
        r.suffix = n.suffix;
        r.affixes = n.affixes;
        // The class takes the top two bits: class 2 of A1 gives 0x80, and the bits below stay 0.
        r.codePage = static_cast<uint8_t>(n.nameClass << 6);
        records.push_back(std::move(r));
        roadTexts_.push_back(n.text);
    }
    const cardbuilder::RoadNameSection roadSection = cardbuilder::BuildRoadNameSection(records, 1);
    // The offset of a record in the section serves as its id on the links, so the section has to
    // be built before the link name blocks.
    roadIds_ = roadSection.offsets;

    const std::vector<PaTile> tiles = Tiles();
    std::map<uint32_t, std::vector<uint8_t>> nameBlocks, placeBlocks;
    for (size_t t = 0; t < tiles.size(); ++t) {
        card.AddRawTile(RoadTile(tiles[t]));
        cardbuilder::LinkNameTile names;
        std::vector<std::vector<uint32_t>> sides;
        for (const PaLink& l : tiles[t].links) {
            // Added even for a link without a name, so that the position in the list stays the
            // link index.
            names.links.emplace_back();
            if (l.name >= 0) {
                cardbuilder::LinkNameEntry n;
                n.id = roadIds_[static_cast<size_t>(l.name)];
                n.attributes = cardbuilder::NameAttributes(0, false);
                names.links.back().push_back(n);
            }
            std::vector<uint32_t> list;
            // A place on both sides gets one entry with both side bits, otherwise there are two
            // entries: Long Road has Old Town on the first side and North End on the second.
            if (l.first == l.second) {
                list.push_back(static_cast<uint32_t>(l.first) | cardbuilder::kPlaceFirstSide |
                               cardbuilder::kPlaceSecondSide);
            } else {
                list.push_back(static_cast<uint32_t>(l.first) | cardbuilder::kPlaceFirstSide);
                list.push_back(static_cast<uint32_t>(l.second) | cardbuilder::kPlaceSecondSide);
            }
            sides.push_back(std::move(list));
        }
        nameBlocks[static_cast<uint32_t>(t)] = cardbuilder::BuildLinkNameBlock(names);
        placeBlocks[static_cast<uint32_t>(t)] = cardbuilder::BuildLinkEntryBlock(sides, cardbuilder::kNoPlaceId);
    }

    card.header.mapType = 4;
    // Slot 0 in English, whose street types have short forms.
    card.header.codeProperties = {0};
    card.SetSection(kSecCodePage, cardbuilder::BuildCodePageSection(FixtureCodePage(1)));
    card.SetSection(kSecPlaceTable, cardbuilder::BuildPlaceTableSection(table));
    card.SetSection(kSecNameTable, cardbuilder::BuildNameTableSection(nameSpec));
    card.SetSection(kSecRoadNames, roadSection.bytes);
    card.SetSection(kSecLinkNames, BlockSection("linknames", 0x2000, cardbuilder::LinkNameLayerHeader(2), nameBlocks));
    card.SetSection(kSecPlaces, BlockSection("places", 0x2000, {}, placeBlocks));

    if (options_.features) {
        // Feature: tile number and link.
        const std::array<std::pair<uint32_t, uint16_t>, 4> features = {{{0, 2}, {4, 0}, {5, 0}, {9, 1}}};
        // The tile numbers above are positions in Tiles(): {0, 2} is Border Way, {4, 0} the
        // unnamed link of (5,0), {5, 0} the ring link of (6,0) and {9, 1} the 254-letter road of
        // (0,5).
        cardbuilder::FeatureTableSpec spec;
        spec.groupCount = static_cast<uint32_t>(tiles.size());
        std::map<uint32_t, cardbuilder::FeatureTileSpec> featureTiles;
        for (size_t f = 0; f < features.size(); ++f) {
            cardbuilder::FeatureSpec x;
            x.group = features[f].first;
            x.link = features[f].second;
            cardbuilder::FeatureNameSpec name;
            name.chars = FixtureCodes(u"point " + std::u16string(1, static_cast<char16_t>(u'0' + f)));
            x.names = {name};
            spec.features.push_back(x);
            cardbuilder::FeatureTileSpec& tile = featureTiles[x.group];
            // Set by the first feature of a tile; later ones only add points, so the features of
            // one tile belong next to each other in the list.
            if (tile.points.empty()) tile.firstFeature = static_cast<uint32_t>(f);
            tile.points.push_back({100, 100});
        }
        card.SetSection(kSecFeatureTiles0, cardbuilder::BuildFeatureTileSetSection(featureTiles));
        card.SetSection(kSecFeatureTable0, cardbuilder::BuildFeatureTableSection(spec));
    }
}

// Readers close in the reverse of their opening order, so linkNames and linkPlaces go before the
// tileIndex they were given. The database holds a plain pointer to set_, so the set is detached
// here, while it still exists.
PoiAddressCard::~PoiAddressCard() {
    roadNames.Close();
    names.Close();
    places.Close();
    linkPlaces.Close();
    linkNames.Close();
    tileIndex.Close();
    roads.Close();
    if (setAttached_) card.db().SetExtraFile(nullptr, 0);
}

// Each step runs only while err is 0, so the first error is returned and the later readers are not
// opened. tileIndex comes before linkNames and linkPlaces, which get a pointer to it.
int PoiAddressCard::Open() {
    card.pageShift = 8;
    int err = card.Open();
    MapDb* db = &card.db();
    if (err == 0 && options_.poiSet) {
        const cardbuilder::PoiSetSections s = cardbuilder::BuildPoiSetSections(PoiSet());
        cardbuilder::ContainerOptions options;
        options.pageShift = 8;
        // Belongs with the column - 1 in PoiSet(): the origin moves by one tile width of 4000 and
        // the tile numbers drop by one, so change both together.
        options.lowerLeftLon = 4000;
        cardbuilder::ContainerWriter w(options);
        w.AddSection(s.tileIndex);
        w.AddSection(s.poiFile);
        w.AddSection(s.details);
        w.AddSection(s.blocks);
        set_ = std::make_unique<ContainerFile>(1);
        err = set_->OpenMemory(w.Build(), "set.upi");
        if (err == 0) err = db->SetExtraFile(set_.get(), 1 << 20);
        setAttached_ = err == 0;
    }
    if (err == 0) err = roads.Open(db);
    if (err == 0) err = tileIndex.Open(db);
    if (err == 0) err = linkNames.Open(&tileIndex, db);
    if (err == 0) err = linkPlaces.Open(&tileIndex, db, 1);
    if (err == 0) err = places.Open(db);
    if (err == 0) err = names.Open(db);
    if (err == 0) err = roadNames.Open(db);
    return err;
}

// Compares with the text as written in RoadNames(), letter case included, and gives -1 when there
// is no such name.
int64_t PoiAddressCard::NameId(std::u16string_view text) const {
    for (size_t k = 0; k < roadTexts_.size(); ++k) {
        if (roadTexts_[k] == text) return roadIds_[k];
    }
    return -1;
}

}  // namespace nav::test
