/*
 * Builds a small in-memory map for point name searches and opens the readers over it. One list of
 * points feeds the feature table, the name index and the tile, so a position in that list means
 * the same point in all three. A second container holds a set of POIs grouped by search key and is
 * attached to the database as its extra file. Construction only prepares the region card; Open
 * adds the sections, opens the database and then the readers. Set, Poi and Readers hand out
 * pointers into the card, which must outlive them.
 */
#include "nav/test/poi_name_card.h"

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "nav/cardbuilder/category_writers.h"
#include "nav/cardbuilder/container_writer.h"
#include "nav/cardbuilder/feature_table_writer.h"
#include "nav/cardbuilder/name_index_writer.h"
#include "nav/cardbuilder/poi_file_writers.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/test/search_card.h"
#include "nav/test/text_card.h"
#include "nav/text/collation.h"

namespace nav::test {
namespace {

// Row code under which the name index files every entry a second time, next to the row of its own
// category.
constexpr uint16_t kPoiCardAllCodes = 0xFFFF;
constexpr int kPoiCardPageShift = 8;

struct PoiCardName {
    const char16_t* text;
    uint8_t nameClass;
};

struct PoiCardPoint {
    std::vector<PoiCardName> names;
    uint16_t category;
    int16_t x, y;
    // Picks one of the two area rows of the name index, so it must be 0 or 1.
    uint32_t areaRow;
};

// The order is shared data: the position of a point is its feature and its tile point, and its
// names, counted through, are the index entries. They run from 0 (Alpenhaus) to 7 (the long name),
// with Seeblick as 4 and its second name Bergblick as 5.
std::vector<PoiCardPoint> PoiCardPoints() {
    return {
        {{{u"Alpenhaus", 0}}, 21, 10, 20, 0},
        {{{u"Bergsee", 0}}, 22, 40, 20, 1},
        {{{u"Berghof", 0}}, 21, 12, 30, 1},
        {{{u"Bergwald", 3}}, 21, 14, 30, 1},
        {{{u"Seeblick", 0}, {u"Bergblick", 1}}, 30, 50, 60, 1},
        {{{u"Alm", 0}, {kPoiNameCardLongName, 1}}, 30, 70, 60, 1},
    };
}

cardbuilder::FeatureTableSpec PoiCardTable() {
    cardbuilder::FeatureTableSpec s;
    s.type = 0;
    s.title = "point names";
    s.groupCount = 1;
    for (const PoiCardPoint& p : PoiCardPoints()) {
        cardbuilder::FeatureSpec f;
        f.group = 0;
        f.category = p.category;
        for (const PoiCardName& n : p.names) {
            cardbuilder::FeatureNameSpec name;
            name.nameClass = n.nameClass;
            name.chars = FixtureCodes(n.text);
            f.names.push_back(name);
        }
        s.features.push_back(std::move(f));
    }
    return s;
}

cardbuilder::NameIndexSpec PoiCardNameIndex() {
    cardbuilder::NameIndexSpec s;
    // The count is a constant while the loop below numbers the names itself, so a name added to
    // the points needs the constant changed with it.
    s.entryCount = kPoiNameCardEntries;
    s.regionFirst = {0};
    std::map<uint16_t, std::vector<uint32_t>> region;
    std::array<std::map<uint16_t, std::vector<uint32_t>>, 2> areas;
    std::vector<cardbuilder::NameTrieEntry> trie;
    uint32_t entry = 0;
    for (const PoiCardPoint& p : PoiCardPoints()) {
        for (const PoiCardName& n : p.names) {
            // Each entry lands in four rows: all codes and its own category, once for the region
            // and once for its area. Category 21 gets entries 0, 2 and 3 in the region, but in
            // area 0 just entry 0.
            region[kPoiCardAllCodes].push_back(entry);
            region[p.category].push_back(entry);
            areas[p.areaRow][kPoiCardAllCodes].push_back(entry);
            areas[p.areaRow][p.category].push_back(entry);
            for (auto& t : SearchCardTriePaths(n.text, entry)) trie.push_back(std::move(t));
            ++entry;
        }
    }
    // The map hands the codes over in ascending order, which puts the all-codes row 0xFFFF last.
    // Entries within a row ascend because they were pushed in counting order.
    auto rows = [](const std::map<uint16_t, std::vector<uint32_t>>& m) {
        std::vector<cardbuilder::NameIndexRowCode> out;
        for (const auto& [code, entries] : m) out.push_back({code, entries});
        return out;
    };
    s.regionRows = {rows(region)};
    s.areaRows = {rows(areas[0]), rows(areas[1])};
    s.tries = {trie};
    return s;
}

std::map<uint32_t, cardbuilder::FeatureTileSpec> PoiCardTiles() {
    cardbuilder::FeatureTileSpec t;
    t.firstFeature = 0;
    t.items = {{0, 0}};
    for (const PoiCardPoint& p : PoiCardPoints()) t.points.push_back({p.x, p.y});
    return {{0, t}};
}

std::vector<uint8_t> PoiCardBytes(const std::string& s) { return {s.begin(), s.end()}; }

// Takes 0 to 84: up to 79 the names are "Berg 00" to "Berg 79", and from 80 on they come from the
// later names, so 83 is "Alte Bruecke". A higher position would read past that table.
std::string PoiCardPoiName(int position) {
    if (position < 80) {
        return std::string("Berg ") + static_cast<char>('0' + position / 10) + static_cast<char>('0' + position % 10);
    }
    static const char* const kLater[] = {"Xenia", "Bad Quelle", "Bach", "Alte Bruecke", "Zoo"};
    return kLater[position - 80];
}

// The record, tile point and list item of a POI share its position p, and the groups refer to it
// by that number in the low bits of their words.
cardbuilder::PoiSetSpec PoiCardSet() {
    cardbuilder::PoiSetSpec s;
    s.identifier = "point names";
    cardbuilder::PoiSetTile tile;
    tile.x = 0;
    tile.y = 0;
    tile.firstRecord = 0;
    cardbuilder::PoiSetGroup b;
    for (int p = 0; p < kPoiNameCardPois; ++p) {
        tile.points.push_back({static_cast<int16_t>(p), static_cast<int16_t>(p)});
        cardbuilder::PoiSetRecord r;
        r.tile = 0;
        r.entry = static_cast<uint16_t>(p);
        r.name = PoiCardBytes(PoiCardPoiName(p));
        s.records.push_back(r);
        s.list.push_back({static_cast<uint32_t>(p), r.name});
        // The skip comes after the point, record and list item are stored, so the last POI exists
        // in full and is merely absent from the B groups.
        if (p == kPoiNameCardPois - 1) continue;  // "Zoo" only under Z
        uint32_t word = static_cast<uint32_t>(p);
        // Position 83 is picked here and has a space in its name, so its word is 0xA0000053; 82,
        // "Bach", meets neither test and stays 0x52.
        if (p == 0 || p == 80 || p == 83) word |= 0x20000000u;
        if (PoiCardPoiName(p).find(' ') != std::string::npos) word |= 0x80000000u;
        b.entries.push_back(word);
    }
    s.tiles = {tile};
    std::array<uint8_t, 4> keys{};
    const size_t n = GetSearchKeys(u"B", keys);
    for (size_t k = 0; k < n; ++k) {
        // A letter may have several search keys, so the same entries are repeated under each. Bit
        // 0x80 of a key becomes the group's flag and the masked value its key.
        cardbuilder::PoiSetGroup g = b;
        g.key = keys[k] & kSearchKeyPrimaryMask;
        g.flag = (keys[k] & 0x80) != 0;
        s.groups.push_back(g);
    }
    // "Alte Bruecke" under every key of "A": one POI found by two keys.
    std::array<uint8_t, 4> aKeys{};
    const size_t na = GetSearchKeys(u"A", aKeys);
    for (size_t k = 0; k < na; ++k) {
        cardbuilder::PoiSetGroup g;
        g.key = aKeys[k] & kSearchKeyPrimaryMask;
        g.flag = (aKeys[k] & 0x80) != 0;
        g.entries = {83u | 0x20000000u | 0x80000000u};
        s.groups.push_back(g);
    }
    std::array<uint8_t, 4> zKeys{};
    if (GetSearchKeys(u"Z", zKeys) > 0) {
        cardbuilder::PoiSetGroup z;
        z.key = zKeys[0] & kSearchKeyPrimaryMask;
        z.flag = (zKeys[0] & 0x80) != 0;
        // Unlike the B groups, this one lists positions in descending order, and it uses just the
        // first key of "Z". POIs 83 and 5 are listed here although their names begin with other
        // letters.
        z.entries = {84u | 0x20000000u, 83u | 0x40000000u, 5u | 0x40000000u};
        s.groups.push_back(z);
    }
    return s;
}

// With one named region, Texas and the places under it are the only rows of the place fixture
// written.
RegionCardOptions PoiCardRegionOptions() {
    RegionCardOptions o;
    o.regions = 1;
    return o;
}

}  // namespace

// parent and subKeys are positions in keys, not codes: keys 1 and 2 (codes 21 and 22) hang under
// key 0 (code 20), so reordering the list at the end breaks the links. Codes 21, 22 and 30 are the
// ones the points use.
cardbuilder::CategoryIndexSpec PoiCardCategories() {
    cardbuilder::CategoryIndexSpec s;
    cardbuilder::CategoryKeySpec k20;
    k20.code = 20;
    k20.subKeys = {1, 2};
    cardbuilder::CategoryKeySpec k21;
    k21.code = 21;
    k21.parent = 0;
    k21.items = 1;
    cardbuilder::CategoryKeySpec k22;
    k22.code = 22;
    k22.parent = 0;
    k22.items = 1;
    cardbuilder::CategoryKeySpec k30;
    k30.code = 30;
    k30.items = 1;
    s.keys = {k20, k21, k22, k30};
    return s;
}

PoiNameCard::PoiNameCard() : region(PoiCardRegionOptions()) {}

// The extra file is detached here because set_ is destroyed after this body and the database was
// given a plain pointer to it. This also runs after a failed Open, when some readers were never
// opened; extraSet_ limits the detach to a file that was really set.
PoiNameCard::~PoiNameCard() {
    poiDetails.Close();
    poiFile.Close();
    poiTiles.Close();
    poiIndex.Close();
    categories.Close();
    names.Close();
    table.Close();
    tiles.Close();
    if (extraSet_) region.db().SetExtraFile(nullptr, 0);
}

// Returns 0 or the first error, leaving the later readers unopened. The page shift and the four
// feature sections must be on the card before region.Open.
int PoiNameCard::Open() {
    TextCard& card = region.card;
    card.pageShift = kPoiCardPageShift;
    LayerNumbering numbering;
    NumberMapLayers(numbering, 4, false, false, false, false, false, false);
    card.SetSection(numbering.Section(kSlotFeatureGroup0), cardbuilder::BuildFeatureTileSetSection(PoiCardTiles()));
    card.SetSection(numbering.Section(kSlotFeatureGroup0 + 1), cardbuilder::BuildFeatureTableSection(PoiCardTable()));
    card.SetSection(numbering.Section(kSlotFeatureGroup0 + 2),
                    cardbuilder::BuildNameIndexSection(PoiCardNameIndex()));
    card.SetSection(numbering.Section(kSlotFeatureGroup0 + 3),
                    cardbuilder::BuildCategoryIndexSection(PoiCardCategories()));
    int err = region.Open();
    if (err != 0) return err;
    MapDb* db = &region.db();
    err = tiles.Open(db, &card.tiles(), 0);
    if (err == 0) err = table.Open(db, &tiles, 0);
    if (err == 0) err = categories.Load(db, 0, search::CategoryValueTables{});
    if (err == 0) err = names.Open(db, 0, &region.page);
    if (err != 0) return err;

    const cardbuilder::PoiSetSections sections = cardbuilder::BuildPoiSetSections(PoiCardSet());
    cardbuilder::ContainerOptions options;
    options.pageShift = kPoiCardPageShift;
    cardbuilder::ContainerWriter w(options);
    w.AddSection(sections.tileIndex);
    w.AddSection(sections.poiFile);
    w.AddSection(sections.details);
    w.AddSection(sections.blocks);
    set_ = std::make_unique<ContainerFile>(1);
    if ((err = set_->OpenMemory(w.Build(), "names.upi")) != 0) return err;
    if ((err = db->SetExtraFile(set_.get(), 1 << 20)) != 0) return err;
    extraSet_ = true;
    // The order follows the dependencies: the tiles are opened on the index, and the POI file on
    // the tiles.
    err = poiIndex.Open(db, 0);
    if (err == 0) err = poiTiles.Open(&poiIndex, db, 0);
    if (err == 0) err = poiFile.Open(db, 0, &poiTiles);
    if (err == 0) err = poiDetails.Open(db, 0);
    return err;
}

search::FeatureSet PoiNameCard::Set() {
    search::FeatureSet s;
    s.names = &names;
    s.features = &table;
    s.categories = &categories;
    s.tiles = &tiles;
    return s;
}

search::PoiReaders PoiNameCard::Poi() {
    search::PoiReaders p;
    p.details = &poiDetails;
    p.file = &poiFile;
    p.tiles = &poiTiles;
    return p;
}

// setA and setB both describe the same point readers; places, names, areas and postcodes come from
// the region card.
search::AddressReaders PoiNameCard::Readers() {
    search::AddressReaders r;
    r.db = &region.db();
    r.places = &region.places;
    r.names = &region.names;
    r.areas = &region.areas;
    r.postcodes = &region.postcodes;
    r.setA = Set();
    r.setB = Set();
    return r;
}

}  // namespace nav::test
