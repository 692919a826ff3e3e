/*
 * Builds a card of five by five tiles around the origin, with features to be found by distance,
 * name and category, and adds a separate POI set to it. One list of points feeds the feature
 * table, the tiles and the name index, so a feature's number is its position in that list. The
 * constructor only fills in the sections; Open moves the map origin to zero, opens the card and
 * its readers, and then builds the POI set in memory and attaches it. The destructor undoes this
 * in reverse and puts the origin back.
 */
#include "nav/test/nearby_card.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <string>
#include <utility>

#include "nav/cardbuilder/category_writers.h"
#include "nav/cardbuilder/container_writer.h"
#include "nav/cardbuilder/feature_table_writer.h"
#include "nav/cardbuilder/name_index_writer.h"
#include "nav/cardbuilder/poi_file_writers.h"
#include "nav/core/byte_reader.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/test/search_card.h"

namespace nav::test {
namespace {

// Feature group 0 in the numbering of the text cards.
constexpr uint32_t kNcSecTiles = 24;
constexpr uint32_t kNcSecTable = 25;
constexpr uint32_t kNcSecNames = 26;
constexpr uint32_t kNcSecCategories = 27;
constexpr int kNcTileMin = -2;
constexpr int kNcTileMax = 2;
constexpr int kNcSide = kNcTileMax - kNcTileMin + 1;
// The POI set's origin: map tile (-2, -2) is its tile (0, 0).
constexpr int32_t kNcSetOffset = -2;

// Numbers run row by row from the lower left tile: (-2, -2) is 0, (0, 0) is 12 and (1, 0) is 13.
uint32_t NcTileNumber(int x, int y) { return static_cast<uint32_t>((y - kNcTileMin) * kNcSide + (x - kNcTileMin)); }

std::vector<uint8_t> NcBytes(std::string_view s) { return {s.begin(), s.end()}; }

std::vector<NearbyCardPoint> NcPoints() {
    std::vector<NearbyCardPoint> out;
    // Café numbers run on through all tiles, so no two cafés share a name.
    int cafe = 1;
    for (int y = kNcTileMin; y <= kNcTileMax; ++y) {
        for (int x = kNcTileMin; x <= kNcTileMax; ++x) {
            // Points of one item must be added one after another within a tile, because the
            // constructor starts a new item whenever the item number changes.
            auto add = [&](int16_t cx, int16_t cy, uint16_t item, uint16_t category, std::u16string name) {
                out.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y), cx, cy, item, category,
                               std::move(name), 0});
            };
            if (x == 0 && y == 0) {
                add(2050, 2000, 0, kNearbyCustoms, u"ZOLL");
                add(2100, 2000, 1, kNearbyFood, u"ADLER");
                add(2000, 2300, 1, kNearbyFood, u"BAEREN");
                add(2000, 1700, 1, kNearbyFood, u"OLD MILL");
                add(2000, 1650, 1, kNearbyFood, u"MILL HOUSE");
                add(2500, 2500, 1, kNearbyFood, u"KRONE");
                // The same name at the same place as the entry before, but under another item and
                // category. The constructor makes both entries share one stored name.
                add(2500, 2500, 2, kNearbyHotels, u"KRONE");
                add(1600, 2000, 2, kNearbyHotels, u"POST HOTEL");
                add(3900, 3900, 2, kNearbyHotels, u"FERN");
            }
            // The second FERN lies just over the tile edge from the first one's column, so this
            // pair with a shared name is spread over two tiles.
            if (x == 1 && y == 0) add(100, 2000, 2, kNearbyHotels, u"FERN");
            for (int i = 0; i < kNearbyCafesPerTile; ++i) {
                const std::string n = std::to_string(cafe++);
                // Five cafés to a row, 800 units apart: the one with i 7 stands at (1800, 1000).
                add(static_cast<int16_t>(200 + 800 * (i % 5)), static_cast<int16_t>(200 + 800 * (i / 5)), 3,
                    kNearbyCafes, u"CAFE " + std::u16string(n.begin(), n.end()));
            }
        }
    }
    // Numbers are given once the list is complete. As the loops go tile by tile, the features of a
    // tile have consecutive numbers.
    for (size_t k = 0; k < out.size(); ++k) out[k].feature = static_cast<uint32_t>(k);
    return out;
}

// Makes the placement of entry `to` name the characters of entry `from`.
void NcShareName(std::vector<uint8_t>* table, const cardbuilder::FeatureTableLayout& layout, uint32_t from,
                 uint32_t to) {
    // A placement takes six bytes, and its last four are copied from one entry to the other. The
    // first two stay as they are, so entry `to` keeps its own value there.
    const size_t a = layout.placementsAt + 6 * size_t{from} + 2;
    const size_t b = layout.placementsAt + 6 * size_t{to} + 2;
    PutU32le(&(*table)[b], GetU32le(&(*table)[a]));
}

cardbuilder::PoiSetSpec NcPoiSet(bool unnamedPoi) {
    cardbuilder::PoiSetSpec s;
    s.identifier = "nearby";
    std::vector<std::array<int16_t, 2>> centreTile = {{2600, 2000}, {2200, 2000}, {2000, 2400}};
    // These three lists run in parallel, one element per record, with the records of the first
    // tile before those of the second. The entry number starts again at 0 in each tile.
    std::vector<const char*> names = {"ALPHA", "ALPHA", "BETA", "ALPHA", "GAMMA"};
    std::vector<uint32_t> tiles = {0, 0, 0, 1, 1};
    std::vector<uint16_t> entries = {0, 1, 2, 0, 1};
    if (unnamedPoi) {
        // Record 2, without a name, right before BETA's record.
        centreTile.insert(centreTile.begin() + 2, {1900, 2000});
        names.insert(names.begin() + 2, "");
        tiles.insert(tiles.begin() + 2, 0);
        // The extra record moves BETA to entry 3 of its tile, while the second tile still counts
        // from 0.
        entries = {0, 1, 2, 3, 0, 1};
    }
    // Taken after the insertion, so it is 4 with the unnamed record and 3 without.
    const uint32_t secondTileFirst = static_cast<uint32_t>(centreTile.size());
    s.tiles = {
        {2, 2, true, 0, centreTile, 0},
        {3, 2, true, secondTileFirst, {{100, 2000}, {500, 2000}}, 0},
    };
    for (size_t k = 0; k < names.size(); ++k) {
        cardbuilder::PoiSetRecord r;
        r.tile = tiles[k];
        r.entry = entries[k];
        r.name = NcBytes(names[k]);
        s.records.push_back(r);
    }
    // The list in name order: the unnamed first, then by name.
    std::vector<uint32_t> order(names.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = static_cast<uint32_t>(k);
    // The names are C strings, so they are compared as std::string; comparing the pointers would
    // order them by address. Equal names keep their record order: without the unnamed record the
    // list is 0, 1, 3, 2, 4.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return std::string(names[a]) < std::string(names[b]); });
    for (uint32_t k : order) {
        std::string lower = names[k];
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        s.list.push_back({k, NcBytes(lower)});
    }
    return s;
}

// The set writer stores each record's name on its own: the records of
// equal names are made to share the first one's, as a set that stores
// each name once has them.
void NcShareRecordNames(const cardbuilder::PoiSetSpec& spec, std::vector<uint8_t>* file) {
    std::vector<uint32_t> refs;
    size_t offset = 0;
    for (const auto& r : spec.records) {
        // A reference has the name's length in the top six bits and its offset below. The first
        // ALPHA is 0x14000000 and the second, five bytes on, 0x14000005. Names must therefore be
        // shorter than 64 bytes.
        refs.push_back(static_cast<uint32_t>(r.name.size() << 26 | offset));
        offset += r.name.size();
    }
    std::vector<uint8_t> pattern(refs.size() * 4);
    for (size_t k = 0; k < refs.size(); ++k) PutU32le(&pattern[4 * k], refs[k]);
    // The references are found by searching for their whole run as bytes, which relies on the
    // writer storing them one after another in record order. If the run isn't there, the file
    // stays unchanged.
    const auto at = std::search(file->begin(), file->end(), pattern.begin(), pattern.end());
    if (at == file->end()) return;
    const size_t base = static_cast<size_t>(at - file->begin());
    for (size_t k = 0; k < refs.size(); ++k) {
        for (size_t j = 0; j < k; ++j) {
            // The first record with an equal name gives its reference to the later ones, so all
            // three ALPHA records end up with 0x14000000. Records without a name keep their own
            // reference.
            if (!spec.records[k].name.empty() && spec.records[j].name == spec.records[k].name) {
                PutU32le(&(*file)[base + 4 * k], refs[j]);
                break;
            }
        }
    }
}

}  // namespace

// Only the content of the card is prepared here, and nothing is opened until Open is called.
NearbyCard::NearbyCard(bool unnamedPoi) : points_(NcPoints()), unnamedPoi_(unnamedPoi) {
    card.pageShift = 8;
    card.header.mapType = 4;
    card.header.codeProperties = {9};
    card.SetSection(kSecCodePage, cardbuilder::BuildCodePageSection(SearchCardCodePage(3)));
    for (int y = kNcTileMin; y <= kNcTileMax; ++y) {
        for (int x = kNcTileMin; x <= kNcTileMax; ++x) card.AddTile(static_cast<int16_t>(x), static_cast<int16_t>(y), 1);
    }

    // Features and tiles.
    cardbuilder::FeatureTableSpec table;
    table.groupCount = kNcSide * kNcSide;
    std::map<uint32_t, cardbuilder::FeatureTileSpec> tileSpecs;
    for (const NearbyCardPoint& p : points_) {
        cardbuilder::FeatureSpec f;
        f.group = NcTileNumber(p.tileX, p.tileY);
        f.category = p.category;
        cardbuilder::FeatureNameSpec n;
        n.chars = FixtureCodes(p.name);
        // These two names get classes of their own; the other features keep the default class.
        if (p.name == u"OLD MILL") n.nameClass = 2;
        if (p.name == u"MILL HOUSE") n.nameClass = 3;
        f.names.push_back(n);
        table.features.push_back(f);
        cardbuilder::FeatureTileSpec& t = tileSpecs[f.group];
        // The first point of a tile sets its first feature. Readers can count on from there only
        // because points_ holds each tile's features in one run.
        if (t.points.empty()) t.firstFeature = p.feature;
        if (t.items.empty() || t.items.back().key != p.item) {
            // An item records how many points came before it, so this must happen before the point
            // itself is added.
            t.items.push_back({p.item, static_cast<uint32_t>(t.points.size())});
        }
        t.points.push_back({p.cellX, p.cellY});
    }
    cardbuilder::FeatureTableLayout layout;
    std::vector<uint8_t> tableBytes = cardbuilder::BuildFeatureTableSection(table, &layout);
    // Each feature has exactly one name, so feature numbers serve as name entry numbers too. The
    // sharing changes the built bytes and has to come before they are moved into the card.
    const std::vector<uint32_t> krone = EntriesNamed(u"KRONE");
    NcShareName(&tableBytes, layout, krone[0], krone[1]);
    const std::vector<uint32_t> fern = EntriesNamed(u"FERN");
    NcShareName(&tableBytes, layout, fern[0], fern[1]);
    card.SetSection(kNcSecTable, std::move(tableBytes));
    card.SetSection(kNcSecTiles, cardbuilder::BuildFeatureTileSetSection(tileSpecs));

    cardbuilder::CategoryIndexSpec categorySpec;
    // Keys refer to each other by position: food names 3, the cafés, and the cafés name 1, food.
    // Reordering the list means changing both numbers.
    categorySpec.keys = {{kNearbyCustoms, 0xFFFF, {}, 1},
                         {kNearbyFood, 0xFFFF, {3}, 1},
                         {kNearbyHotels, 0xFFFF, {}, 1},
                         {kNearbyCafes, 1, {}, 1}};
    card.SetSection(kNcSecCategories, cardbuilder::BuildCategoryIndexSection(categorySpec));

    // Two regions of names, each with its trie.
    regionSplit_ = static_cast<uint32_t>(points_.size() / 2);
    cardbuilder::NameIndexSpec index;
    index.entryCount = static_cast<uint32_t>(points_.size());
    index.regionFirst = {0, regionSplit_};
    index.regionRows.resize(2);
    index.tries.resize(2);
    for (int r = 0; r < 2; ++r) {
        cardbuilder::NameIndexRowCode all;
        const uint32_t first = index.regionFirst[static_cast<size_t>(r)];
        const uint32_t end = r == 0 ? regionSplit_ : index.entryCount;
        std::map<uint16_t, cardbuilder::NameIndexRowCode> byCode;
        for (uint32_t e = first; e < end; ++e) {
            all.entries.push_back(e);
            // The first entry of a category creates its row, and the map keeps the rows in order
            // of their codes.
            byCode[points_[e].category].code = points_[e].category;
            byCode[points_[e].category].entries.push_back(e);
            // Trie paths count entries from the start of their region, while the rows above hold
            // numbers for the whole card. Entry regionSplit_ is therefore entry 0 in the second
            // trie.
            for (auto& path : SearchCardTriePaths(points_[e].name, e - first)) {
                index.tries[static_cast<size_t>(r)].push_back(std::move(path));
            }
        }
        // The row of all entries comes before the rows by category and keeps its default code.
        index.regionRows[static_cast<size_t>(r)].push_back(all);
        for (auto& [code, row] : byCode) index.regionRows[static_cast<size_t>(r)].push_back(row);
    }
    card.SetSection(kNcSecNames, cardbuilder::BuildNameIndexSection(index));
}

// Readers close in the reverse order of Open, so each one goes before those it was opened on. This
// also runs after an Open that stopped early, so Close has to accept a reader that was never
// opened.
NearbyCard::~NearbyCard() {
    poiDetails.Close();
    poiFile.Close();
    poiTiles.Close();
    poiIndex.Close();
    names.Close();
    categories.Close();
    features.Close();
    tiles.Close();
    page.Close();
    // The database is told to drop the set before the member that owns it is destroyed.
    if (set_) card.db().SetExtraFile(nullptr, 0);
    if (originSet_) gMapOrigin = savedOrigin_;
}

std::vector<uint32_t> NearbyCard::EntriesNamed(std::u16string_view name) const {
    std::vector<uint32_t> out;
    for (const NearbyCardPoint& p : points_) {
        // Results come in rising order, which the constructor relies on when it takes the first
        // two as source and target.
        if (p.name == name) out.push_back(p.feature);
    }
    return out;
}

int NearbyCard::Open() {
    // Distances in metres depend on the program's map origin, which other
    // maps opened in the same process may have moved.
    if (!originSet_) {
        savedOrigin_ = gMapOrigin;
        originSet_ = true;
    }
    SetMapOrigin(0, 0);
    // Each step needs the ones before it, and the first error is returned at once. What is already
    // open by then is left for the destructor to close.
    if (const int e = card.Open(); e != 0) return e;
    if (const int e = page.Open(&card.db(), false); e != 0) return e;
    if (const int e = tiles.Open(&card.db(), &card.tiles(), 0); e != 0) return e;
    if (const int e = features.Open(&card.db(), &tiles, 0); e != 0) return e;
    if (const int e = categories.Load(&card.db(), 0, {}); e != 0) return e;
    if (const int e = names.Open(&card.db(), 0, &page); e != 0) return e;

    const cardbuilder::PoiSetSpec spec = NcPoiSet(unnamedPoi_);
    cardbuilder::PoiSetSections sections = cardbuilder::BuildPoiSetSections(spec);
    // The names must be shared before the sections go into the container, as this changes the
    // bytes of the POI file in place.
    NcShareRecordNames(spec, &sections.poiFile);
    cardbuilder::ContainerOptions options;
    options.lowerLeftLon = kNcSetOffset * kLevel0TileSize;
    options.lowerLeftLat = kNcSetOffset * kLevel0TileSize;
    cardbuilder::ContainerWriter w(options);
    w.AddSection(sections.tileIndex);
    w.AddSection(sections.poiFile);
    w.AddSection(sections.details);
    w.AddSection(sections.blocks);
    // This object keeps ownership while the database gets a plain pointer, so the set has to stay
    // alive until the destructor has detached it.
    set_ = std::make_unique<ContainerFile>(1);
    if (const int e = set_->OpenMemory(w.Build(), "nearby.upi"); e != 0) return e;
    if (const int e = card.db().SetExtraFile(set_.get(), 1 << 20); e != 0) return e;
    // The POI readers can open only after the extra file is attached, since they reach it through
    // the card's database.
    if (const int e = poiIndex.Open(&card.db(), 0); e != 0) return e;
    if (const int e = poiTiles.Open(&poiIndex, &card.db(), 0); e != 0) return e;
    if (const int e = poiFile.Open(&card.db(), 0, &poiTiles); e != 0) return e;
    return poiDetails.Open(&card.db(), 0);
}

}  // namespace nav::test
