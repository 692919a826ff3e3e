// The stopover, amenity, contact and club-site guides of cards built from
// OpenStreetMap (feature types 3, 5, 6 and 7), read back with the search's
// readers and filters and with mapdump --guide; the filter texts of the
// card's text archive against the bits the card builder sets; the fuel
// stations of a real extract.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/campsite_guide.h"
#include "model/osm_guides.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_layer.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/mapdump/guide_dump.h"
#include "nav/search/category_index.h"
#include "nav/search/feature_table.h"
#include "nav/search/feature_tile_set.h"
#include "nav/search/workers/poi_rows.h"
#include "nav/test/data_path.h"
#include "nav/test/osm_text_card.h"
#include "nav/test/real_extracts.h"
#include "nav/test/run_command.h"
#include "nav/text/text.h"
#include "osm/osm_values.h"

namespace nav {
namespace {

// Names and texts come off the card as UTF-16, while the expected values in these tests are UTF-8
// literals, so the conversion has to happen before any comparison.
std::string GuidesUtf8(std::u16string_view text) { return Utf16ToUtf8String(text); }

// One guide's readers on a card.
struct GuideTables {
    // Opened before the table, which is then opened with this member's address. Being declared
    // first, it is also destroyed after the table.
    search::FeatureTileSet tiles;
    search::FeatureTable table;
};

// A card built from an OSM file together with opened readers for its guides. Build must have
// returned true before the other methods are used: they go through Table(), whose guides.at()
// throws std::out_of_range for a type that was not opened.
struct GuidesCard : test::OsmTextCardFile {
    // Lets the base class build and open the card, then opens the tile index, and with it the tile
    // set and table of each guide type. The order matters, since each step is handed the object
    // opened before it. A false return can leave guides partly filled, so callers wrap this in
    // ASSERT_TRUE.
    bool Build(const std::string& osm) {
        // Has to be set before BuildAndOpen, which does the building.
        withPoints = true;
        std::string error;
        if (!BuildAndOpen(osm, "", true, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        if (tileIndex.Open(&db) != 0) return false;
        for (const int type : {3, 5, 6, 7}) {
            // Kept on the heap so that the tile set's address, given to table.Open below, stays
            // valid: moving the unique_ptr into the map does not move the object it owns.
            auto t = std::make_unique<GuideTables>();
            // The short circuit keeps the table from being opened on a tile set that failed to
            // open.
            if (t->tiles.Open(&db, &tileIndex, type) != 0 || t->table.Open(&db, &t->tiles, type) != 0) {
                ADD_FAILURE() << "type " << type << " does not open";
                return false;
            }
            guides[type] = std::move(t);
        }
        return true;
    }
    search::FeatureTable& Table(int type) { return guides.at(type)->table; }
    // GetName reports success with 1, unlike the readers here that return 0. A failed read gives
    // "?", which then shows up as an unexpected name in the set comparisons instead of ending the
    // test. The string is cut by the returned length, not by a terminator.
    std::string Name(int type, uint32_t a) {
        std::array<char16_t, 256> name{};
        int length = 0;
        if (Table(type).GetName(a, 0, &length, name.data()) != 1) return "?";
        return GuidesUtf8(std::u16string_view(name.data(), static_cast<size_t>(length)));
    }
    // Scans from entry 0 and returns the first match, or -1 when there is none. Callers must test
    // for a negative result before converting it to an entry number, as -1 would turn into
    // 4294967295. Names are looked up per type because "Stellplatz Au" is both a stopover (3) and
    // a club site (7).
    int FeatureNamed(int type, const std::string& name) {
        for (uint32_t a = 0; a < Table(type).featureCount(); ++a) {
            if (Name(type, a) == name) return static_cast<int>(a);
        }
        return -1;
    }
    // Being a set, this merges entries of equal name, so a doubled entry does not show here; the
    // on-card counts compared next to it cover that case.
    std::set<std::string> Names(int type) {
        std::set<std::string> out;
        for (uint32_t a = 0; a < Table(type).featureCount(); ++a) out.insert(Name(type, a));
        return out;
    }
    // The detail texts as the pages number them (amenity: 1 to 21 at 0 to 20).
    std::vector<std::string> Texts(int type, uint32_t a) {
        // Collects the texts in page order, so that a position in the vector can serve as the key
        // of GuideEntryCase::texts. The readers are checked with EXPECT because gtest's ASSERT
        // macros can't be used in a function that returns a value; after a failed read the
        // function still returns what the detail holds.
        std::vector<std::string> out;
        search::FeatureTable& t = Table(type);
        if (type == 3) {
            search::Type3Detail d;
            EXPECT_EQ(0, t.GetType3Detail(a, &d));
            for (const auto& x : d.texts) out.push_back(GuidesUtf8(x.view()));
        } else if (type == 5) {
            search::Type5Detail d;
            EXPECT_EQ(0, t.GetType5Detail(0, a, &d));
            for (const auto& x : d.texts) out.push_back(GuidesUtf8(x));
        } else if (type == 6) {
            search::Type6Detail d;
            EXPECT_EQ(0, t.GetType6Detail(a, &d));
            for (const auto& x : d.texts) out.push_back(GuidesUtf8(x.view()));
        } else {
            // The club site's texts are spread over several members. Pushing them in this order
            // puts text n at position n - 1: text14 at 13, text19 at 18 and text20 at 19, which is
            // where kEntryCases expects them.
            auto d = std::make_unique<search::Type7Detail>();
            EXPECT_EQ(0, t.GetType7Detail(a, d.get()));
            for (const auto& x : d->texts) out.push_back(GuidesUtf8(x.view()));
            out.push_back(GuidesUtf8(d->text14.view()));
            for (const auto& x : d->later) out.push_back(GuidesUtf8(x.view()));
            out.push_back(GuidesUtf8(d->text19.view()));
            out.push_back(GuidesUtf8(d->text20.view()));
        }
        return out;
    }
    // The attribute words (the contacts' flag byte as word 0).
    std::array<uint32_t, 2> Words(int type, uint32_t a) {
        // Zeroed first, so bytes that a reader does not fill count as clear bits.
        std::array<uint8_t, 8> f{};
        search::FeatureTable& t = Table(type);
        const int rc = type == 3   ? t.GetType3Fields(a, f.data())
                       : type == 5 ? t.GetType5Fields(a, f.data())
                       : type == 6 ? t.GetType6Fields(a, f.data())
                                   : t.GetType7Fields(a, f.data());
        EXPECT_EQ(0, rc);
        // Puts a word together from four bytes, lowest first: D0 00 00 FA becomes 0xFA0000D0. The
        // top byte is cast to uint32_t before the shift, because a byte of 0x80 or more shifted by
        // 24 would not fit a signed int.
        auto word = [&f](size_t w) {
            return f[4 * w] | f[4 * w + 1] << 8 | f[4 * w + 2] << 16 | static_cast<uint32_t>(f[4 * w + 3]) << 24;
        };
        // The unused word is returned as 0, so that the four types compare against the same
        // two-word array and the expected second word of types 6 and 7 is 0.
        if (type == 6) return {f[0], 0};
        if (type == 7) return {word(0), 0};
        return {word(0), word(1)};
    }

    // Declared before guides, so the readers opened on it are destroyed first.
    TileIndex tileIndex;
    // Keyed by feature type: 3 stopovers, 5 amenities, 6 contacts, 7 club sites.
    std::map<int, std::unique_ptr<GuideTables>> guides;
};

// Shares one card among the tests of the suite, so the extract is built into a card once. The
// tests must leave the card's layers as they are; the test that renumbers them builds a card of
// its own.
class OsmGuides : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        card_ = new GuidesCard();
        ASSERT_TRUE(card_->Build(test::DataPath("osm/guides.osm")));
    }
    static void TearDownTestSuite() {
        delete card_;
        card_ = nullptr;
    }
    static GuidesCard* card_;
};

GuidesCard* OsmGuides::card_ = nullptr;

TEST_F(OsmGuides, TheMapHeaderAnnouncesEveryGuideGroup) {
    // The mask below picks bits 31, 30, 28, 27 and 26 and leaves bit 29 out. The expected value
    // has 31 and 30 clear and 28, 27 and 26 set, which by the two opposite rules means that the
    // five groups are present.
    const MapHeader* header = GetMapHeader(&card_->db);
    ASSERT_NE(header, nullptr);
    // Groups 1 and 2 are there while their bits are clear, 3 to 5 while
    // theirs are set.
    EXPECT_EQ(0x1C000000u, header->featureFlags() & 0xDC000000u);
    for (const int type : {3, 5, 6, 7}) {
        EXPECT_EQ(type, card_->Table(type).type());
        EXPECT_TRUE(card_->Table(type).hasDetail()) << type;
    }
}

// What one entry of guides.osm must look like on the card. The type and name find the entry; the
// remaining fields are compared with what the readers return.
struct GuideEntryCase {
    int type;
    const char* name;
    uint16_t code;
    // In degrees, compared with a tolerance of 2e-5 because the card stores positions in its own
    // map units.
    double lat, lon;
    // As Words() returns them. For the stopover "Stellplatz Au", 0xD9000000 is bits 31, 30, 28, 27
    // and 24, and 0x0120C0C0 is bits 24 and 21, a fee value of 3 shifted left by 14 (0xC000) and
    // 12 places shifted left by 4 (0xC0).
    std::array<uint32_t, 2> words;
    std::map<size_t, const char*> texts;  // the others are empty
};

// Words as mkcard --help numbers the bits: stopover W1 toilets 31, shower
// 30, power 28, dump 27, dog 24; W2 coins 24, visa 21, fee "no" (3) in
// bits 14-15, 12 places in 4-13. Amenity W1 shop 31, car wash 30, air 29,
// toilets 28, atm 27, hgv 25, diesel 7, lpg 6, adblue 4. Contact flags
// sales 0x80, service 0x40, parts 0x20, around the clock 0x10. Club site
// fee 31, shop 29, pool 28, shower 27, restaurant 24, toilets 21, dog 18,
// internet 16, tents 13, caravans 12, power 10, dump 9, laundry 8.
const GuideEntryCase kEntryCases[] = {
    {3, "Stellplatz Au", 106, 47.051, 9.020, {0xD9000000u, 0x0120C0C0u},
     {{0, "Gemeinde Vaduz"}, {2, "9490 Vaduz"}, {3, "Landstrasse 40"}, {5, "Beside the river"},
      {6, "+423 232 00 01"}, {8, "https://au.example"}, {9, "24/7"}}},
    // Named by its brand; fee yes (2).
    {3, "Aire Rhein", 111, 47.049, 9.030, {0, 0x8000u}, {}},
    {5, "Tankstelle Vaduz", 109, 47.051, 9.040, {0xFA0000D0u, 0},
     {{1, "9490 Vaduz"}, {2, "Landstrasse 5"}, {4, "+423 232 00 02"}, {19, "Mo-Su 06:00-22:00"}}},
    // Named by its operator; shop=no sets nothing.
    {5, "Rheintal Energie", 109, 47.049, 9.045, {0, 0}, {{0, "Rheintal Energie"}}},
    {6, "Autohaus Frick", 160, 47.051, 9.055, {0x80u, 0}, {{10, "+423 232 00 04"}}},
    {6, "Garage Beck", 114, 47.049, 9.060, {0x50u, 0},
     {{1, "Repairs of every make"}, {5, "24/7"}, {9, "+423 232 00 03"}}},
    // Named by its brand before its operator.
    {6, "Teilehof", 161, 47.051, 9.065, {0x20u, 0}, {{0, "Teilehof AG"}}},
    {6, "Nutzfahrzeuge Marxer", 162, 47.049, 9.070, {0x80u, 0}, {}},
    {7, "Stellplatz Au", 106, 47.051, 9.020, {0x08240600u, 0},
     {{0, "24/7"}, {1, "Landstrasse 40"}, {2, "9490 Vaduz"}, {8, "+423 232 00 01"}, {9, "https://au.example"},
      {10, "12"}, {13, "Gemeinde Vaduz"}, {18, "Beside the river"}, {19, "Stellplatz Au (caravan site)"}}},
    {7, "Camping Rheinau", 105, 47.051, 9.080, {0xB1013100u, 0},
     {{10, "80"}, {11, "info@rheinau.example"}, {14, "25 EUR a night"},
      {18, "Quiet site by the Rhine | open all year"}, {19, "Camping Rheinau (camp site)"}}},
};

TEST_F(OsmGuides, EachRuleGivesItsEntryWordsAndTexts) {
    for (const GuideEntryCase& c : kEntryCases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.name);
        const int found = card_->FeatureNamed(c.type, c.name);
        // Fatal, because the cast on the next line would turn -1 into a huge entry number.
        ASSERT_GE(found, 0);
        const auto a = static_cast<uint32_t>(found);
        search::FeatureTable& t = card_->Table(c.type);
        EXPECT_EQ(c.code, t.ReadCode(a));
        int16_t tileX = 0, tileY = 0, pointX = 0, pointY = 0;
        ASSERT_EQ(0, t.GetTilePosition(a, &tileX, &tileY, &pointX, &pointY));
        double lon = 0, lat = 0;
        // An entry's position is its tile's number times the tile size plus the offset inside the
        // tile. MapToDegrees hands back longitude first, then latitude.
        MapToDegrees(MapPoint{tileX * kLevel0TileSize + pointX, tileY * kLevel0TileSize + pointY}, &lon, &lat);
        EXPECT_NEAR(c.lat, lat, 2e-5);
        // 2e-5 degrees is roughly two metres of latitude.
        EXPECT_NEAR(c.lon, lon, 2e-5);
        EXPECT_EQ(c.words, card_->Words(c.type, a));
        const std::vector<std::string> texts = card_->Texts(c.type, a);
        // Goes through the texts read, not the texts expected: a position that the case does not
        // list must be empty, so a text put into the wrong field fails as well.
        for (size_t k = 0; k < texts.size(); ++k) {
            const auto want = c.texts.find(k);
            EXPECT_EQ(want == c.texts.end() ? "" : want->second, texts[k]) << "text " << k;
        }
    }
}

TEST_F(OsmGuides, ObjectsWithoutAnyNameAndOtherParkingsStayOut) {
    EXPECT_EQ((std::set<std::string>{"Stellplatz Au", "Aire Rhein"}), card_->Names(3));
    EXPECT_EQ((std::set<std::string>{"Tankstelle Vaduz", "Rheintal Energie"}), card_->Names(5));
    EXPECT_EQ((std::set<std::string>{"Autohaus Frick", "Garage Beck", "Teilehof", "Nutzfahrzeuge Marxer"}),
              card_->Names(6));
    EXPECT_EQ((std::set<std::string>{"Stellplatz Au", "Camping Rheinau"}), card_->Names(7));
    std::map<int, std::array<size_t, 3>> counts;  // objects, unnamed, on the card
    // A type missing from the statistics reads as {0, 0, 0} through operator[] below and so fails
    // its comparison. In these rows the objects split into unnamed ones and ones on the card: the
    // amenities' 3 are 1 unnamed and 2 on the card.
    for (const auto& g : card_->stats.guides) counts[g.type] = {g.objects, g.unnamed, g.onCard};
    EXPECT_EQ((std::array<size_t, 3>{2, 0, 2}), counts[3]);
    EXPECT_EQ((std::array<size_t, 3>{3, 1, 2}), counts[5]);
    EXPECT_EQ((std::array<size_t, 3>{4, 0, 4}), counts[6]);
    EXPECT_EQ((std::array<size_t, 3>{2, 0, 2}), counts[7]);
}

// A filter chosen on a guide's page asks for a tag of the extract.
TEST_F(OsmGuides, TheGuideFiltersPassTheTaggedEntries) {
    // One choice on a filter page: the bits asked for in the two attribute words and the names of
    // the entries that must remain. Zero masks ask for nothing and let both amenities through,
    // while bit 5 is clear in 0xFA0000D0, so the cng case passes none.
    struct FilterCase {
        int type;
        std::array<uint32_t, 2> masks;
        std::set<std::string> passing;
    };
    const FilterCase cases[] = {
        {3, {1u << 31, 0}, {"Stellplatz Au"}},                          // toilets
        {3, {0, 1u << 21}, {"Stellplatz Au"}},                          // visa
        {5, {1u << 31, 0}, {"Tankstelle Vaduz"}},                       // shop
        {5, {1u << 5, 0}, {}},                                          // cng=no
        {5, {0, 0}, {"Tankstelle Vaduz", "Rheintal Energie"}},          // nothing asked
        {6, {0x10u, 0}, {"Garage Beck"}},                               // around the clock
        {6, {0x80u, 0}, {"Autohaus Frick", "Nutzfahrzeuge Marxer"}},    // sales
        {7, {1u << 31 | 1u << 13, 0}, {"Camping Rheinau"}},             // fee and tents
        {7, {1u << 21, 0}, {"Stellplatz Au"}},                          // toilets
    };
    for (const FilterCase& c : cases) {
        search::AttributeFilter filter;
        // The filter's kind is the feature type's own number for the four guides.
        filter.kind = static_cast<uint8_t>(c.type == 3 ? 3 : c.type == 5 ? 5 : c.type == 6 ? 6 : 7);
        filter.masks[0] = c.masks[0];
        filter.masks[1] = c.masks[1];
        std::set<std::string> passing;
        for (uint32_t a = 0; a < card_->Table(c.type).featureCount(); ++a) {
            if (search::PassesAttributeFilter(card_->Table(c.type), filter, a)) passing.insert(card_->Name(c.type, a));
        }
        EXPECT_EQ(c.passing, passing) << "type " << c.type << " mask 0x" << std::hex << c.masks[0] << ",0x"
                                      << c.masks[1];
    }
}

// Each guide's category index holds its kinds, numbered as the points of
// interest are, and each entry stands under its kind's item in its tile.
TEST_F(OsmGuides, CategoryIndexesHoldTheKindsAndTheTilesFileTheEntries) {
    const std::map<int, std::vector<uint16_t>> codes = {
        {3, {106, 111}}, {5, {109}}, {6, {114, 160, 161, 162}}, {7, {105, 106}}};
    for (const auto& [type, kinds] : codes) {
        SCOPED_TRACE(type);
        search::CategoryIndex categories;
        ASSERT_EQ(0, categories.Load(&card_->db, type, {}));
        ASSERT_EQ(kinds.size(), categories.keyCount());
        for (uint16_t k = 0; k < categories.keyCount(); ++k) {
            EXPECT_EQ(kinds[k], categories.KeyCode(k));
            // The first kind owns two items and each later kind one, with no gaps: for the
            // contacts, 114 has items 0 and 1, 160 has item 2, 161 item 3 and 162 item 4.
            uint16_t count = 0, first = 0;
            ASSERT_EQ(0, categories.GetItemRange(k, &count, &first));
            EXPECT_EQ(k == 0 ? 2 : 1, count);
            EXPECT_EQ(k == 0 ? 0 : k + 1, first);
        }
        search::FeatureTable& table = card_->Table(type);
        search::FeatureTileSet& tiles = card_->guides.at(type)->tiles;
        for (uint32_t a = 0; a < table.featureCount(); ++a) {
            uint32_t group = 0, firstFeature = 0;
            // Gives the entry's tile group and the number of the first entry in it. GetPoint below
            // counts inside the tile, hence a - firstFeature.
            ASSERT_EQ(0, table.GetTileGroup(a, &group, &firstFeature));
            // The tile must be loaded first: FindItem, GetPoint and GetItemPoint take no tile
            // number and answer for the loaded one.
            ASSERT_EQ(0, tiles.LoadTileNo(static_cast<int32_t>(group)));
            uint16_t count = 0, first = 0;
            ASSERT_EQ(0, categories.GetItemRange(categories.FindKey(table.ReadCode(a)), &count, &first));
            // Entries are filed under the last item of their kind's range: item 1 for the first
            // kind, whose range is 0 to 1, and the single item for the others. 0xFFFF means that
            // the tile has no such item.
            const uint16_t at = tiles.FindItem(static_cast<uint16_t>(first + count - 1));
            ASSERT_NE(0xFFFF, at) << card_->Name(type, a);
            int16_t x = 0, y = 0, ix = 0, iy = 0;
            ASSERT_EQ(0, tiles.GetPoint(a - firstFeature, &x, &y));
            bool under = false;
            // Walks the item's points until GetItemPoint returns non-zero at the end of its list
            // or a match is found. An item yields coordinates and not entry numbers, so the entry
            // is recognised by its position in the tile.
            for (uint32_t j = 0; tiles.GetItemPoint(at, j, &ix, &iy) == 0 && !under; ++j) under = ix == x && iy == y;
            EXPECT_TRUE(under) << card_->Name(type, a);
        }
    }
}

// Runs the guide dump on a database that is already open, returning the output and leaving the
// exit code in rc. The lambda passes the database directly, so the word "card" just fills the
// place of the card argument. The arguments are taken by value because the command's leading words
// are inserted in front of them.
std::string GuideDumpOn(MapDb& db, std::vector<std::string> args, int* rc) {
    args.insert(args.begin(), {"mapdump", "card", "--guide"});
    auto command = [&](int argc, char** argv, std::FILE* out) { return mapdump::RunGuideDump(&db, argc, argv, out); };
    return test::RunCommand(args, command, rc);
}

TEST_F(OsmGuides, MapdumpListsAGuidesEntries) {
    int rc = -1;
    const std::string all = GuideDumpOn(card_->db, {"6"}, &rc);
    EXPECT_EQ(0, rc);
    // The entry number depends on the card's order, so it is looked up instead of written into the
    // expected line. In that line empty texts keep their separators, which puts "24/7" at position
    // 5 and the telephone number at 9. The line ends there although contacts have a text 10, as
    // "Autohaus Frick" shows, so trailing empty texts are left off.
    const int beck = card_->FeatureNamed(6, "Garage Beck");
    ASSERT_GE(beck, 0);
    EXPECT_NE(std::string::npos,
              all.find("entry=" + std::to_string(beck) +
                       "\tname=Garage Beck\tlat=47.04900\tlon=9.06000\twords=0x50\ttexts=|Repairs of every make"
                       "||||24/7||||+423 232 00 03\n"))
        << all;
    // One line per contact and no heading line.
    EXPECT_EQ(4, std::count(all.begin(), all.end(), '\n'));

    // Nearest first within the radius; "|" in a text escaped.
    const std::string near = GuideDumpOn(card_->db, {"7", "--near", "47.0510,9.0790", "--radius", "500"}, &rc);
    EXPECT_EQ(0, rc);
    EXPECT_EQ(0u, near.find("entry=")) << near;
    EXPECT_NE(std::string::npos, near.find("name=Camping Rheinau\tlat=47.05100\tlon=9.08000\twords=0xb1013100\t"));
    EXPECT_NE(std::string::npos, near.find("|Quiet site by the Rhine \\| open all year|Camping Rheinau (camp site)\n"));
    EXPECT_EQ(1, std::count(near.begin(), near.end(), '\n')) << near;

    // Amenities print both attribute words, the second even when it is zero; the contact and
    // club-site lines above carry one.
    const std::string words = GuideDumpOn(card_->db, {"5", "--near", "47.051,9.040", "--radius", "10"}, &rc);
    EXPECT_NE(std::string::npos, words.find("\twords=0xfa0000d0,0x00000000\t")) << words;

    // Usage errors exit with 2, as opposed to 1 for a card that lacks the guide. The cases are two
    // numbers that are no guide type, no type at all, --near and --radius each without the other,
    // and a position that can't be parsed.
    const std::vector<std::vector<std::string>> bad = {{"4"},
                                                       {"8"},
                                                       {},
                                                       {"5", "--near", "47,9"},
                                                       {"5", "--radius", "10"},
                                                       {"5", "--near", "x", "--radius", "1"}};
    for (const std::vector<std::string>& args : bad) {
        GuideDumpOn(card_->db, args, &rc);
        EXPECT_EQ(2, rc) << testing::PrintToString(args);
    }
}

TEST(OsmGuidesDump, ACardWithoutTheGuideExitsOne) {
    // A card of its own: the renumbering below changes the layers of this database and would take
    // the guides away from the tests that share card_.
    GuidesCard card;
    ASSERT_TRUE(card.Build(test::DataPath("osm/guides.osm")));
    // Numbered as a map without optional groups: no guide is there.
    NumberMapLayers(card.db.layers(), 4, true, false, false, false, false, false);
    int rc = -1;
    const std::string out = GuideDumpOn(card.db, {"5"}, &rc);
    EXPECT_EQ(1, rc);
    EXPECT_EQ("", out);
}

// ---- The filter texts of the text archive ----

// The filter pages' categories: item j of a category is bit `first` - j of
// its word (club sites: the listed bit), shown with the listed text.
struct FilterCategory {
    // Which 32-bit attribute word the category's bits lie in; 0 and unused where bits is filled.
    int word;
    // The bit of item 0 within that word. The following items count down from it.
    int first;
    std::vector<int> texts;
    // Where this is filled it needs one bit per text, as both lists are indexed by the same item
    // number. The empty default lets the other two tables leave it out.
    std::vector<int> bits = {};  // club sites
};

// The first row runs from bit 63 (text 51) down to bit 53 (text 52). Rows in the same word must
// not overlap: word 0 is divided into 31-29, 28-19 and 18-0, and word 1 into 31-21, 20-12, 11-3
// and 2-1. A text added to or dropped from the middle of a row shifts the bits of the items after
// it.
const std::vector<FilterCategory> kCampsiteFilter = {
    {1, 31, {51, 53, 49, 48, 47, 50, 44, 43, 46, 45, 52}},
    {0, 31, {128, 127, 96}},
    {0, 18, {66, 78, 65, 67, 33, 76, 34, 35, 36, 149, 40, 41, 42, 39, 85, 86, 87, 37, 38}},
    {1, 20, {150, 133, 131, 132, 72, 30, 10, 28, 27}},
    {1, 11, {80, 11, 68, 79, 93, 14, 15, 12, 13}},
    {0, 28, {29, 1, 94, 144, 145, 146, 147, 148, 89, 0}},
    {1, 2, {151, 141}},
    {2, 31, {17, 16, 21, 155, 26, 18, 20, 19, 25, 23, 24}},
    {2, 20, {58, 62, 60, 136, 63, 152, 59}},
};
// In the row that starts at bit 7, text 39 belongs to diesel (7), 42 to lpg (6), 43 to cng (5) and
// 38 to adblue (4). Bits 18, 17 and 0 of the first word belong to no item.
const std::vector<FilterCategory> kAmenityFilter = {
    {0, 31, {44, 45, 46}},
    {0, 28, {9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
    {1, 31, {19, 20, 21, 22, 23, 24, 25, 26, 27}},
    {0, 16, {28, 29, 30, 31}},
    {0, 12, {32, 33, 34, 35, 36}},
    {0, 7, {39, 42, 43, 38, 41, 37, 40}},
    {1, 22, {48, 52, 53, 49, 50, 51, 56, 54, 55}},
};
// The bits follow no countdown here, so they are listed: the first item shows text 7 and stands
// for bit 21, toilets.
const std::vector<FilterCategory> kClubFilter = {
    {0, 0, {7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, {21, 27, 25, 10, 9, 8, 14, 16, 22, 23}},
    {0, 0, {17, 18, 19, 20, 32, 33, 34, 35}, {28, 7, 6, 29, 26, 24, 20, 15}},
    {0, 0, {21, 22, 23, 24, 25, 26, 38, 39}, {13, 12, 11, 18, 17, 19, 5, 4}},
};

// Climbs two levels from the test data directory to reach tools/cardbuilder/texts, so
// NAV_TEST_DATA must name a directory two levels below the source root, as tests/data is. Without
// the variable the path is relative to the working directory.
std::filesystem::path CardTextsDir() {
    const char* data = std::getenv("NAV_TEST_DATA");
    return std::filesystem::path(data ? data : "tests/data") / ".." / ".." / "tools" / "cardbuilder" / "texts";
}

// For each item of the filter: its text must be given exactly when the
// card builder sets its bit.
void ExpectItemTextsNameTheBits(const std::vector<std::string>& section, const std::vector<FilterCategory>& filter,
                                const std::set<int>& setBits, const char* what) {
    // A number past the end of the section counts as an empty text, so a shorter section means
    // unnamed items and not a read out of bounds.
    auto text = [&section](int n) { return static_cast<size_t>(n) < section.size() ? section[n] : std::string(); };
    for (size_t c = 0; c < filter.size(); ++c) {
        const FilterCategory& cat = filter[c];
        for (size_t j = 0; j < cat.texts.size(); ++j) {
            // Bits are numbered through the words: item 1 of the amenity category {1, 31} is 32 +
            // 31 - 1 = bit 62, shown with text 20. A listed bit is taken as it stands.
            const int bit = cat.bits.empty() ? 32 * cat.word + cat.first - static_cast<int>(j) : cat.bits[j];
            // Checks both directions: a bit that the builder sets without a text fails, and so
            // does a text for a bit that is never set.
            EXPECT_EQ(setBits.count(bit) != 0, !text(cat.texts[j]).empty())
                << what << " category " << c << " item " << j << " bit " << bit << " text " << cat.texts[j];
        }
    }
}

TEST(OsmGuideTexts, EachFilterItemIsNamedExactlyWhenItsBitIsSet) {
    std::set<int> campsiteBits, amenityBits, clubBits;
    // The bits come from the card builder's own attribute tables, so a newly added attribute fails
    // here until its filter item has a text in the three languages.
    for (const auto& a : cardbuilder::CampsiteAttributes()) campsiteBits.insert(a.bit);
    for (const auto& a : cardbuilder::OsmGuideOfType(5)->attributes) amenityBits.insert(a.bit);
    for (const auto& a : cardbuilder::OsmGuideOfType(7)->attributes) clubBits.insert(a.bit);
    for (const char* language : {"en", "fr", "de"}) {
        SCOPED_TRACE(language);
        cardbuilder::StringArcLanguage lang;
        std::string error;
        ASSERT_TRUE(cardbuilder::ReadTextSource(CardTextsDir() / (std::string(language) + ".txt"), &lang, &error))
            << error;
        ExpectItemTextsNameTheBits(lang.demand[4], kCampsiteFilter, campsiteBits, "campsites");
        ExpectItemTextsNameTheBits(lang.demand[5], kAmenityFilter, amenityBits, "amenities");
        ExpectItemTextsNameTheBits(lang.demand[7], kClubFilter, clubBits, "club sites");
        // The stopover's payments (W2 bits 24 down to 16, texts 172 to
        // 180) and the contacts' services (flag bits 7 to 4, texts 1 to 4).
        std::set<int> payments;
        // Attribute bits count through both words, so 48 is bit 16 of W2. Visa, bit 53, becomes 21
        // here and is named by text 172 + 24 - 21 = 175.
        for (const auto& a : cardbuilder::OsmGuideOfType(3)->attributes) {
            if (a.bit >= 48) payments.insert(a.bit - 32);
        }
        // Covers the whole range, including bits the builder does not set, whose texts must then
        // be empty.
        for (int bit = 24; bit >= 16; --bit) {
            const size_t n = static_cast<size_t>(172 + 24 - bit);
            EXPECT_EQ(payments.count(bit) != 0, n < lang.demand[4].size() && !lang.demand[4][n].empty()) << bit;
        }
        // Bit 7 maps to text 1 and bit 4 to text 4. This runs over the builder's attributes alone:
        // what it sets must be named.
        for (const auto& a : cardbuilder::OsmGuideOfType(6)->attributes) {
            const size_t n = static_cast<size_t>(8 - a.bit);
            EXPECT_TRUE(n < lang.demand[6].size() && !lang.demand[6][n].empty()) << a.bit;
        }
    }
}

// ---- A real extract ----

// Every named fuel station on the card has the shop bit exactly when the
// extract tags it with a shop.

TEST(OsmGuidesReal, AndorrasFuelStationsWithAShopHaveTheShopBit) {
    GuidesCard c;
    ASSERT_TRUE(c.Build(test::RealExtractPath("andorra.osm.pbf")));
    const cardbuilder::OsmGuide& amenity = *cardbuilder::OsmGuideOfType(5);
    // withShop counts named stations of the extract that carry a shop, found on the card or not;
    // checked counts the card entries that were matched and compared.
    size_t withShop = 0, checked = 0;
    for (const cardbuilder::OsmPoint& p : c.points.points) {
        // Category 0 means that the tags do not make the point an amenity of this guide.
        if (cardbuilder::GuideCategoryOfTags(amenity, p.tags) == 0) continue;
        std::string name = cardbuilder::Trim(cardbuilder::TagValue(p.tags, "name"));
        // A station without a name tag is looked for under its fallback name, and one that has
        // neither is passed over because such objects are not put on the card.
        if (name.empty()) name = cardbuilder::GuideFallbackName(p.tags);
        if (name.empty()) continue;
        const std::string shop = cardbuilder::Trim(cardbuilder::TagValue(p.tags, "shop"));
        // shop=no counts as no shop, the same rule the "Rheintal Energie" case checks.
        const bool hasShop = !shop.empty() && shop != "no";
        withShop += hasShop ? 1 : 0;
        // The entry of that name at that point.
        for (uint32_t a = 0; a < c.Table(5).featureCount(); ++a) {
            int16_t tileX = 0, tileY = 0, pointX = 0, pointY = 0;
            if (c.Name(5, a) != name || c.Table(5).GetTilePosition(a, &tileX, &tileY, &pointX, &pointY) != 0) {
                continue;
            }
            double lon = 0, lat = 0;
            MapToDegrees(MapPoint{tileX * kLevel0TileSize + pointX, tileY * kLevel0TileSize + pointY}, &lon, &lat);
            // The extract's coordinates are in units of 1e-5 degrees, so the tolerance is two
            // units each way.
            if (std::abs(lat - p.lat * 1e-5) > 2e-5 || std::abs(lon - p.lon * 1e-5) > 2e-5) continue;
            // Bit 31 of the first word is the amenity's shop bit.
            EXPECT_EQ(hasShop, (c.Words(5, a)[0] >> 31) != 0) << name;
            ++checked;
        }
    }
    // The extract tags no station's shop today: then none has the bit.
    EXPECT_GT(checked, 0u);
    std::printf("andorra.osm.pbf: %zu fuel stations checked, %zu with a shop\n", checked, withShop);
}

}  // namespace
}  // namespace nav
