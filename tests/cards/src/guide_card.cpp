/*
 * Builds a card on which every guide type has the same five features, and opens a set of readers
 * for each type. The types share their tiles, names and categories, while fixed bytes and texts
 * depend on the type. GuideText produces each text from its numbers, so tests can work out what a
 * record should hold. Open first puts all sections on the card, then opens the region and last the
 * readers, each group at the same position as its type in kGuideTypes.
 */
#include "nav/test/guide_card.h"

#include <string>
#include <utility>
#include <vector>

#include "nav/cardbuilder/category_writers.h"
#include "nav/cardbuilder/feature_table_writer.h"
#include "nav/cardbuilder/name_index_writer.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/test/poi_name_card.h"
#include "nav/test/search_card.h"
#include "nav/test/text_card.h"

namespace nav::test {

namespace {

constexpr uint32_t kGuideFlags = 0x1C000000u;  // guide groups 1 to 5 present
constexpr uint16_t kGuideAllCodes = 0xFFFF;
// Pages of 256 bytes; PlaceLongVariant works out the page edge from this same value.
constexpr int kGuidePageShift = 8;
// Type 5, feature 2, text 2, variant 2: stored text 3 of its record.
constexpr size_t kGuideLongVariantAt = 3;
constexpr size_t kGuideLongVariantBytes = 200;

struct GuidePoint {
    const char16_t* name;
    const char16_t* alternative;  // class 1, or null
    uint8_t nameClass;
    uint16_t category;
    uint32_t tile;
    int16_t x, y;
    uint16_t link;
    uint8_t side;
};

// The order matters: features of a tile stand together, and inside it those of one category.
// GuideTiles repeats the positions, and GuideNameIndex lists name entries by number, so a change
// here must be made there too. The six names are entries 0 to 5, with Lakeview as 4 and Waldrand
// as 5.
constexpr GuidePoint kGuidePoints[kGuideFeatures] = {
    {u"Alpenblick", nullptr, 0, 21, 0, 10, 20, 0, 0}, {u"Bergsee", nullptr, 0, 22, 0, 40, 20, 0, 1},
    {u"Berghof", nullptr, 0, 21, 1, 12, 30, 1, 2},    {u"Seeblick", u"Lakeview", 0, 30, 1, 50, 60, 0, 3},
    {u"Waldrand", nullptr, 3, 30, 1, 70, 60, 1, 0},
};

size_t GuideGroup(int type) {
    for (size_t g = 0; g < kGuideTypes.size(); ++g) {
        if (kGuideTypes[g] == type) return g;
    }
    // An unknown type gives the number of types, which is not a valid group.
    return kGuideTypes.size();
}

// The stored texts of a record in the order of their lengths.
std::vector<std::string> GuideRecordTexts(int type, int feature) {
    std::vector<std::string> out;
    // The last feature has no texts, which gives each type a record without any.
    if (feature >= 4) return out;
    if (type != 5) {
        const int count = cardbuilder::FeatureDetailTextCount(type);
        for (int k = 1; k <= count; ++k) out.push_back(GuideText(type, feature, k));
        return out;
    }
    auto one = [&](int k) { out.push_back(GuideText(5, feature, k)); };
    // A text with variants takes five places in a row, so type 5 stores 5 single texts and 16
    // times 5 variants, 85 in all. kGuideLongVariantAt counts places in this order: text 1 is at 0
    // and the variants of text 2 are at 1 to 5.
    auto five = [&](int k) {
        for (int v = 0; v < 5; ++v) out.push_back(GuideText(5, feature, k, v));
    };
    one(1);
    five(2);
    one(3);
    one(4);
    five(5);
    five(6);
    one(7);
    for (int k = 8; k <= 20; ++k) five(k);
    one(21);
    return out;
}

// The number of fixed bytes depends on the type alone; the feature picks the words they are taken
// from.
std::vector<uint8_t> GuideFixed(int type, int feature) {
    size_t size = 0;
    switch (type) {
        case 2: size = 12; break;
        case 3:
        case 5: size = 8; break;
        case 6: size = 1; break;
        default: size = 4; break;
    }
    std::vector<uint8_t> out;
    for (uint32_t w : kGuideWords[static_cast<size_t>(feature)]) {
        // Words are laid out lowest byte first. The resize below then cuts them to the type's size
        // or fills up with zeros, so type 6 keeps just the lowest byte of the first word.
        for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(w >> (8 * b)));
    }
    out.resize(size);
    return out;
}

cardbuilder::FeatureTableSpec GuideTableSpec(int type) {
    cardbuilder::FeatureTableSpec s;
    s.type = type;
    s.title = "guide type " + std::to_string(type);
    s.groupCount = 2;
    for (int f = 0; f < kGuideFeatures; ++f) {
        const GuidePoint& p = kGuidePoints[f];
        cardbuilder::FeatureSpec spec;
        spec.group = p.tile;
        spec.category = p.category;
        spec.link = p.link;
        spec.side = p.side;
        cardbuilder::FeatureNameSpec name;
        name.nameClass = p.nameClass;
        name.chars = FixtureCodes(p.name);
        spec.names.push_back(name);
        // The alternative follows the main name directly, which gives it the next entry number, as
        // GuideNameIndex counts them.
        if (p.alternative) {
            cardbuilder::FeatureNameSpec alt;
            alt.nameClass = 1;
            alt.chars = FixtureCodes(p.alternative);
            spec.names.push_back(alt);
        }
        spec.fixed = GuideFixed(type, f);
        spec.texts = GuideRecordTexts(type, f);
        // Each field starts from its own base, so a mixed-up field or feature shows in the value:
        // feature 3 has 13, 23, 1003, 2003 and 33.
        if (type == 2) {
            spec.byte4 = static_cast<uint8_t>(10 + f);
            spec.byte11 = static_cast<uint8_t>(20 + f);
            spec.word12 = static_cast<uint16_t>(1000 + f);
            spec.word14 = static_cast<uint16_t>(2000 + f);
            spec.byte16 = static_cast<uint8_t>(30 + f);
        }
        s.features.push_back(std::move(spec));
    }
    return s;
}

// Puts type 5's long variant across a page edge by padding feature 1's
// first text: false when no padding of at most 255 bytes does.
bool PlaceLongVariant(cardbuilder::FeatureTableSpec* spec) {
    const size_t page = size_t{1} << kGuidePageShift;
    cardbuilder::FeatureTableLayout layout;
    // This build serves only to learn where the texts begin; its bytes are dropped. The text sizes
    // before the long variant are then added to that offset.
    cardbuilder::BuildFeatureTableSection(*spec, &layout);
    size_t at = layout.textAt;
    for (int f = 0; f < 2; ++f) {
        for (const std::string& t : spec->features[static_cast<size_t>(f)].texts) at += t.size();
    }
    for (size_t i = 0; i < kGuideLongVariantAt; ++i) at += spec->features[2].texts[i].size();
    // It crosses when its first byte lies more than (page - length) into a page.
    const size_t into = at % page;
    // With pages of 256 bytes and a text of 200, need is 57: a text at 56 ends on the page's last
    // byte, and one at 57 runs over by a byte.
    const size_t need = page - kGuideLongVariantBytes + 1;
    if (into >= need) return true;
    std::string& pad = spec->features[1].texts[0];
    // For a text that starts 20 bytes into a page, 37 bytes are added. The padded text is then
    // longer than what GuideText returns for type 5, feature 1, text 1.
    pad.append(need - into, 'x');
    return pad.size() <= 255;
}

cardbuilder::NameIndexSpec GuideNameIndex() {
    cardbuilder::NameIndexSpec s;
    s.entryCount = kGuideEntries;
    s.regionFirst = {0};
    // The region's rows cover all six entries, first under the code for all and then by category.
    // The area rows split the same entries by tile, 0 and 1 in the first tile and 2 to 5 in the
    // second.
    s.regionRows = {{{kGuideAllCodes, {0, 1, 2, 3, 4, 5}}, {21, {0, 2}}, {22, {1}}, {30, {3, 4, 5}}}};
    s.areaRows = {
        {{kGuideAllCodes, {0, 1}}, {21, {0}}, {22, {1}}},
        {{kGuideAllCodes, {2, 3, 4, 5}}, {21, {2}}, {30, {3, 4, 5}}},
    };
    std::vector<cardbuilder::NameTrieEntry> trie;
    uint32_t entry = 0;
    for (const GuidePoint& p : kGuidePoints) {
        // All paths of one name carry the same entry number, and the count moves on once per name,
        // not once per path.
        for (auto& t : SearchCardTriePaths(p.name, entry++)) trie.push_back(std::move(t));
        if (p.alternative) {
            for (auto& t : SearchCardTriePaths(p.alternative, entry++)) trie.push_back(std::move(t));
        }
    }
    s.tries = {trie};
    return s;
}

std::map<uint32_t, cardbuilder::FeatureTileSpec> GuideTiles() {
    cardbuilder::FeatureTileSpec t0;
    t0.firstFeature = 0;
    t0.items = {{0, 0}, {1, 1}};
    t0.points = {{10, 20}, {40, 20}};
    cardbuilder::FeatureTileSpec t1;
    t1.firstFeature = 2;
    // An item holds its key and the position of its first point. Here key 0 has the first point
    // and key 2 the other two, and the tile's points are features 2, 3 and 4.
    t1.items = {{0, 0}, {2, 1}};
    t1.points = {{12, 30}, {50, 60}, {70, 60}};
    return {{0, t0}, {1, t1}};
}

RegionCardOptions GuideRegionOptions() {
    RegionCardOptions o;
    o.regions = 1;
    return o;
}

}  // namespace

std::string GuideText(int type, int feature, int k, int variant) {
    if (feature >= 4) return "";
    std::string s = "T" + std::to_string(type) + "F" + std::to_string(feature) + "K" + std::to_string(k);
    // A negative variant leaves the suffix off: type 5, feature 1, text 2 is T5F1K2, and its
    // variant 3 is T5F1K2-3.
    if (variant >= 0) s += "-" + std::to_string(variant);
    if (type == 5 && feature == 2 && k == 2 && variant == 2) s.resize(kGuideLongVariantBytes, 'x');
    // At 300 bytes this text is longer than a page, so it can't fit in one wherever it starts.
    if (type == 7 && feature == 0 && k == 19) s.resize(300, 'x');
    return s;
}

GuideCard::GuideCard() : region(GuideRegionOptions()) {
    for (auto& r : readers_) r = std::make_unique<GuideReaders>();
}

// The table was opened on the tiles and the names on the region's page, so the tiles close after
// the table, and all of them before the region member is destroyed.
GuideCard::~GuideCard() {
    for (auto& r : readers_) {
        r->categories.Close();
        r->names.Close();
        r->table.Close();
        r->tiles.Close();
    }
}

// The type must be one of kGuideTypes, because the group found for it is used as an index without
// a check.
GuideReaders& GuideCard::Readers(int type) { return *readers_[GuideGroup(type)]; }

// The set points at readers owned by this card and must not be used after the card is gone.
search::FeatureSet GuideCard::Set(int type) {
    GuideReaders& r = Readers(type);
    search::FeatureSet s;
    s.names = &r.names;
    s.features = &r.table;
    s.categories = &r.categories;
    s.tiles = &r.tiles;
    return s;
}

void GuideCard::Attach(search::SearchEngine& engine, int type) {
    engine.AttachFeatureData(&db(), Set(type), &region.places, &region.names, &region.areas, &region.postcodes,
                             nullptr, nullptr, nullptr, nullptr);
}

int GuideCard::Open() {
    TextCard& card = region.card;
    card.pageShift = kGuidePageShift;
    card.header.featureFlags = kGuideFlags;
    card.AddTile(5, 6, 2);
    LayerNumbering numbering;
    NumberMapLayers(numbering, 4, false, true, true, true, true, true);
    for (size_t g = 0; g < kGuideTypes.size(); ++g) {
        const int type = kGuideTypes[g];
        // Each type owns five slots in a row, and the first four are filled here: tiles, table,
        // names and categories. The second type therefore starts five slots after the first.
        const int slot = kSlotOptionalGroups + 5 * static_cast<int>(g);
        cardbuilder::FeatureTableSpec spec = GuideTableSpec(type);
        // -1000 marks a failure to build the test data, as opposed to an error returned by a
        // reader.
        if (type == 5 && !PlaceLongVariant(&spec)) return -1000;
        card.SetSection(numbering.Section(slot), cardbuilder::BuildFeatureTileSetSection(GuideTiles()));
        card.SetSection(numbering.Section(slot + 1), cardbuilder::BuildFeatureTableSection(spec));
        card.SetSection(numbering.Section(slot + 2), cardbuilder::BuildNameIndexSection(GuideNameIndex()));
        card.SetSection(numbering.Section(slot + 3), cardbuilder::BuildCategoryIndexSection(PoiCardCategories()));
    }
    int err = region.Open();
    if (err != 0) return err;
    MapDb* db = &region.db();
    for (size_t g = 0; g < kGuideTypes.size(); ++g) {
        const int type = kGuideTypes[g];
        GuideReaders& r = *readers_[g];
        // The table takes the tile reader, so the tiles open first. The first error skips the
        // remaining readers and is returned.
        err = r.tiles.Open(db, &card.tiles(), type);
        if (err == 0) err = r.table.Open(db, &r.tiles, type);
        if (err == 0) err = r.categories.Load(db, type, search::CategoryValueTables{});
        if (err == 0) err = r.names.Open(db, type, &region.page);
        if (err != 0) return err;
    }
    return 0;
}

}  // namespace nav::test
