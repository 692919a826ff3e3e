// The campsite guide of cards built from OpenStreetMap (feature type 2),
// read back with the search's readers: each point's names, position, link
// and side, category, attribute words and detail texts; the name index by
// region and city; the category index and the tile set's items.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "model/campsite_guide.h"
#include "model/osm_guides.h"
#include "osm/osm_values.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_layer.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/search/area_table.h"
#include "nav/search/category_index.h"
#include "nav/search/code_page.h"
#include "nav/search/feature_table.h"
#include "nav/search/feature_tile_set.h"
#include "nav/search/name_index.h"
#include "nav/search/name_table.h"
#include "nav/test/data_path.h"
#include "nav/test/osm_text_card.h"
#include "nav/test/real_extracts.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text.h"

namespace nav {
namespace {

constexpr double kGuidePi = 3.14159265358979323846;

double GuideMetres(double lat1, double lon1, double lat2, double lon2) {
    const double kx = 111320.0 * std::cos(lat1 * kGuidePi / 180);
    return std::hypot((lon2 - lon1) * kx, (lat2 - lat1) * 111320.0);
}

std::string Utf8Of(std::u16string_view text) { return Utf16ToUtf8String(text); }

// A card with its points, opened with the numbering of a map whose
// optional groups follow the TMC tables, and the guide's readers.
struct GuideCard : test::OsmTextCardFile {
    bool Build(const std::string& osm) {
        withPoints = true;
        std::string error;
        if (!BuildAndOpen(osm, "", true, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        return tileIndex.Open(&db) == 0 && tiles.Open(&db, &tileIndex, 2) == 0 &&
               table.Open(&db, &tiles, 2) == 0 && categories.Load(&db, 2, {}) == 0 && page.Open(&db, false) == 0 &&
               index.Open(&db, 2, &page) == 0;
    }

    std::string Name(uint32_t a, int n = 0) {
        std::array<char16_t, 256> name{};
        int length = 0;
        if (table.GetName(a, n, &length, name.data()) != 1) return "?";
        return Utf8Of(std::u16string_view(name.data(), static_cast<size_t>(length)));
    }
    std::string EntryName(uint32_t e) {
        std::array<char16_t, 256> name{};
        int length = 0, language = 0, entryClass = 0;
        if (table.GetEntryName(e, &length, name.data(), &language, &entryClass) != 1) return "?";
        return Utf8Of(std::u16string_view(name.data(), static_cast<size_t>(length)));
    }
    // The names of the entries a selection marks.
    std::set<std::string> Marked() {
        std::set<std::string> out;
        uint32_t e = 0;
        for (int ordinal = 0; index.NextEntry(ordinal == 0 ? 0 : e + 1, ordinal, &e) == 0; ++ordinal) {
            out.insert(EntryName(e));
        }
        return out;
    }
    // The names of the region's entries that begin with the typed text.
    std::set<std::string> Typed(int region, const std::u16string& text) {
        std::vector<search::CodedChar> typed;
        for (const char16_t c : text) {
            search::CodedChar cc;
            cc.ch = c;
            typed.push_back(cc);
        }
        page.SelectRegion(region);
        std::set<std::string> out;
        if (index.Select(categories, region, -1, search::NameIndex::kAllCodes) != 0) return out;
        std::vector<uint32_t> found(70);
        const int n = index.SearchSorted(table, static_cast<int>(typed.size()), typed.data(), 70, found.data());
        for (int k = 0; k < n; ++k) out.insert(EntryName(found[static_cast<size_t>(k)]));
        return out;
    }

    TileIndex tileIndex;
    search::FeatureTileSet tiles;
    search::FeatureTable table;
    search::CategoryIndex categories;
    search::CodePage page;
    search::NameIndex index;
};

class CampsiteGuide : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        card_ = new GuideCard();
        ASSERT_TRUE(card_->Build(test::DataPath("osm/campsites.osm")));
    }
    static void TearDownTestSuite() {
        delete card_;
        card_ = nullptr;
    }
    // The feature named so, -1 when the guide has none.
    static int FeatureNamed(const std::string& name) {
        for (uint32_t a = 0; a < card_->table.featureCount(); ++a) {
            if (card_->Name(a) == name) return static_cast<int>(a);
        }
        return -1;
    }
    static GuideCard* card_;
};

GuideCard* CampsiteGuide::card_ = nullptr;

struct GuideCase {
    const char* name;
    uint16_t category;
    double lat, lon;   // the tagged point, or the centre of the outline
    const char* side;  // of the eastward road: north is its first side (2)
    std::array<uint32_t, 3> words;
    // Detail texts 1 to 6: name, phone, street and number, postcode and
    // city, website, opening hours.
    std::array<const char*, 6> texts;
};

// Attribute bits as mkcard --help numbers them: toilets 0, shower 1,
// drinking_water 2, power_supply 3, internet_access 4,
// sanitary_dump_station 5, bbq 7; tents 32, caravans 33, motorhome 34,
// dog 37; permanent_camping 65, nudism 67. Values "no" set nothing.
const GuideCase kGuideCases[] = {
    {"Camping Mittagspitze",
     105,
     47.0510,
     9.0300,
     "2",
     {0x1Bu, 0x23u, 0u},
     {"Camping Mittagspitze", "+423 232 23 63", "Landstrasse 12", "9490 Vaduz", "https://mittagspitze.example",
      "Apr-Oct 08:00-20:00"}},
    {"Wohnmobilstellplatz Rhein",
     106,
     47.0492,
     9.1503,
     "1",
     {0x2Cu, 0x4u, 0x2u},
     {"Wohnmobilstellplatz Rhein", "+41 81 756 00 00", "", "9470 Buchs", "https://rhein.example", ""}},
    // Named by its operator; its opening hours (301 bytes) cut to the 64
    // characters the record shows.
    {"Gemeinde Vaduz",
     105,
     47.0495,
     9.0700,
     "1",
     {0x80u, 0x1u, 0x8u},
     {"Gemeinde Vaduz", "", "", "", "", "Mo 08:00-12:00,13:00-18:00; Tu 08:00-12:00,13:00-18:00; We 08:00"}},
};

TEST_F(CampsiteGuide, TheMapHeaderNamesTheGuideGroup) {
    const MapHeader* header = GetMapHeader(&card_->db);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(0u, header->featureFlags() & 0x80000000u);
    EXPECT_EQ(2, card_->table.type());
    EXPECT_TRUE(card_->table.hasDetail());
    char title[17] = {};
    card_->table.CopyId(title);
    EXPECT_STREQ("campsites", title);
}

TEST_F(CampsiteGuide, EveryNamedSiteWithItsPlaceLinkAttributesAndDetails) {
    const cardbuilder::OsmBuildStats& s = card_->stats;
    EXPECT_EQ(4u, s.campsiteObjects);
    // The site with neither name, brand nor operator stays out of the
    // guide, yet remains a point of interest.
    EXPECT_EQ(1u, s.campsitesUnnamed);
    EXPECT_EQ(3u, s.campsites);
    EXPECT_EQ(0u, s.campsitesUnplaced);
    EXPECT_EQ(4u, s.pointObjects);
    ASSERT_EQ(3u, card_->table.featureCount());
    for (const GuideCase& c : kGuideCases) {
        SCOPED_TRACE(c.name);
        const int found = FeatureNamed(c.name);
        ASSERT_GE(found, 0);
        const auto a = static_cast<uint32_t>(found);
        EXPECT_EQ(1, card_->table.GetPlacementCount(a));
        EXPECT_EQ(c.category, card_->table.ReadCode(a));

        int16_t tileX = 0, tileY = 0, pointX = 0, pointY = 0;
        ASSERT_EQ(0, card_->table.GetTilePosition(a, &tileX, &tileY, &pointX, &pointY));
        double lon = 0, lat = 0;
        MapToDegrees(MapPoint{tileX * kLevel0TileSize + pointX, tileY * kLevel0TileSize + pointY}, &lon, &lat);
        EXPECT_LT(GuideMetres(c.lat, c.lon, lat, lon), 1.5);

        uint16_t link = 0;
        uint8_t side = 0;
        ASSERT_EQ(0, card_->table.GetLinkWord(a, &link, &side));
        EXPECT_EQ(c.side, std::to_string(side));
        const LinkRef nearest = card_->At(c.lat, c.lon);
        EXPECT_EQ(nearest.column, tileX);
        EXPECT_EQ(nearest.row, tileY);
        EXPECT_EQ(nearest.index(), link);

        std::array<uint8_t, 12> fixed{};
        ASSERT_EQ(0, card_->table.GetType2Fields(a, fixed.data()));
        for (size_t w = 0; w < 3; ++w) {
            const uint32_t word = fixed[4 * w] | fixed[4 * w + 1] << 8 | fixed[4 * w + 2] << 16 |
                                  static_cast<uint32_t>(fixed[4 * w + 3]) << 24;
            EXPECT_EQ(c.words[w], word) << "word " << w;
        }

        search::Type2Detail detail;
        ASSERT_EQ(0, card_->table.GetType2Detail(a, &detail));
        for (size_t k = 0; k < 6; ++k) EXPECT_EQ(c.texts[k], Utf8Of(detail.texts[k].view())) << "text " << k + 1;
        // Text 13 is the picture key (picture_archive_test.cpp).
        for (size_t k = 0; k < detail.more.size(); ++k) {
            if (k + 7 != 13) {
                EXPECT_EQ(0, detail.more[k].length) << "text " << k + 7;
            }
        }
        EXPECT_EQ(0, detail.first);
    }
}

TEST_F(CampsiteGuide, NameIndexFindsEachSiteInItsRegionAndCity) {
    GuideCard& c = *card_;
    ASSERT_EQ(2, c.index.regionCount());
    // The regions follow the place table's countries; find Liechtenstein's
    // by its camp site.
    std::array<std::set<std::string>, 2> listed;
    for (int r = 0; r < 2; ++r) {
        ASSERT_EQ(0, c.index.Select(c.categories, r, -1, search::NameIndex::kAllCodes));
        listed[static_cast<size_t>(r)] = c.Marked();
    }
    const int li = listed[0].count("Camping Mittagspitze") ? 0 : 1;
    const int ch = 1 - li;
    EXPECT_EQ((std::set<std::string>{"Camping Mittagspitze", "Gemeinde Vaduz"}), listed[static_cast<size_t>(li)]);
    EXPECT_EQ((std::set<std::string>{"Wohnmobilstellplatz Rhein"}), listed[static_cast<size_t>(ch)]);

    // Typed: a later word's start finds a name too; the other region's
    // sites are not found.
    EXPECT_EQ((std::set<std::string>{"Camping Mittagspitze"}), c.Typed(li, u"camp"));
    EXPECT_EQ((std::set<std::string>{"Camping Mittagspitze"}), c.Typed(li, u"mitt"));
    EXPECT_EQ((std::set<std::string>{"Gemeinde Vaduz"}), c.Typed(li, u"vad"));
    EXPECT_TRUE(c.Typed(li, u"wohn").empty());
    EXPECT_EQ((std::set<std::string>{"Wohnmobilstellplatz Rhein"}), c.Typed(ch, u"rhe"));
    EXPECT_TRUE(c.Typed(ch, u"camp").empty());

    // By category: the caravan site alone under 106.
    ASSERT_EQ(0, c.index.Select(c.categories, ch, -1, cardbuilder::kCaravanSiteCode));
    EXPECT_EQ((std::set<std::string>{"Wohnmobilstellplatz Rhein"}), c.Marked());
    ASSERT_EQ(0, c.index.Select(c.categories, li, -1, cardbuilder::kCaravanSiteCode));
    EXPECT_TRUE(c.Marked().empty());

    // By city: the rows of the city table, each site in its town's.
    search::CodePage areaPage;
    search::AreaTable areas;
    search::NameTable names;
    ASSERT_EQ(0, areaPage.Open(&c.db, false));
    ASSERT_EQ(0, areas.Open(&c.db, &areaPage));
    ASSERT_EQ(0, names.Open(&c.db));
    std::set<std::string> inVaduz, inBuchs;
    for (uint32_t row = 0; row < c.index.areaRowCount() && row < areas.areaCount(); ++row) {
        uint32_t text = 0, first = 0;
        int nameClass = 0, slot = 0;
        bool flag = false;
        ASSERT_EQ(0, areas.GetArea(row, &text, &nameClass, &slot, &flag));
        const int length = names.GetTextRange(text, &first);
        std::u16string city(static_cast<size_t>(std::max(length, 0)), u'\0');
        if (length > 0) city.resize(static_cast<size_t>(std::max(0, names.ReadText(first, slot, length, city.data()))));
        for (int r = 0; r < 2; ++r) {
            if (c.index.Select(c.categories, r, static_cast<int>(row), search::NameIndex::kAllCodes) != 0) continue;
            for (const std::string& n : c.Marked()) (Utf8Of(city) == "Vaduz" ? inVaduz : inBuchs).insert(n);
        }
    }
    EXPECT_EQ((std::set<std::string>{"Camping Mittagspitze", "Gemeinde Vaduz"}), inVaduz);
    EXPECT_EQ((std::set<std::string>{"Wohnmobilstellplatz Rhein"}), inBuchs);
}

TEST_F(CampsiteGuide, CategoriesAndTileItems) {
    GuideCard& c = *card_;
    ASSERT_EQ(2, c.categories.keyCount());
    EXPECT_EQ(cardbuilder::kCampsiteCode, c.categories.KeyCode(0));
    EXPECT_EQ(cardbuilder::kCaravanSiteCode, c.categories.KeyCode(1));
    // Numbered as the points of interest are: the first key also holds
    // the unused item 0, the categories take items 1 and 2.
    for (uint16_t k = 0; k < 2; ++k) {
        uint16_t count = 0, first = 0;
        ASSERT_EQ(0, c.categories.GetItemRange(k, &count, &first));
        EXPECT_EQ(k == 0 ? 2 : 1, count);
        EXPECT_EQ(k == 0 ? 0 : 2, first);
        EXPECT_EQ(search::CategoryIndex::kNone, c.categories.GetParentIndex(k));
    }
    // Each point lies under its category's item in its tile.
    for (uint32_t a = 0; a < c.table.featureCount(); ++a) {
        SCOPED_TRACE(c.Name(a));
        uint32_t group = 0, firstFeature = 0;
        ASSERT_EQ(0, c.table.GetTileGroup(a, &group, &firstFeature));
        ASSERT_EQ(0, c.tiles.LoadTileNo(static_cast<int32_t>(group)));
        // A category's points stand in the last item of its range.
        uint16_t count = 0, first = 0;
        ASSERT_EQ(0, c.categories.GetItemRange(c.categories.FindKey(c.table.ReadCode(a)), &count, &first));
        const uint16_t at = c.tiles.FindItem(static_cast<uint16_t>(first + count - 1));
        ASSERT_NE(0xFFFF, at);
        int16_t x = 0, y = 0, ix = 0, iy = 0;
        ASSERT_EQ(0, c.tiles.GetPoint(a - firstFeature, &x, &y));
        bool under = false;
        for (uint32_t j = 0; c.tiles.GetItemPoint(at, j, &ix, &iy) == 0 && !under; ++j) under = ix == x && iy == y;
        EXPECT_TRUE(under);
    }
}

// A guide point is stored on the road a driver looks for, as a point of
// interest is: the camp site nearer an unnamed service road (8 m) than to
// Hauptstrasse (22 m) holds Hauptstrasse, on its north side.
TEST(CampsiteGuideLink, ANamedRoadBeforeANearerUnnamedOne) {
    GuideCard c;
    ASSERT_TRUE(c.Build(test::DataPath("osm/poi_links.osm")));
    ASSERT_EQ(1u, c.table.featureCount());
    ASSERT_EQ("Am Hof", c.Name(0));
    int16_t tileX = 0, tileY = 0, pointX = 0, pointY = 0;
    ASSERT_EQ(0, c.table.GetTilePosition(0, &tileX, &tileY, &pointX, &pointY));
    uint16_t link = 0;
    uint8_t side = 0;
    ASSERT_EQ(0, c.table.GetLinkWord(0, &link, &side));
    const LinkRef haupt = c.At(47.1000, 9.5005);
    const LinkRef service = c.At(47.1004, 9.5010);
    ASSERT_NE(haupt.index(), service.index());
    EXPECT_EQ(haupt.column, tileX);
    EXPECT_EQ(haupt.row, tileY);
    EXPECT_EQ(haupt.index(), link);
    EXPECT_EQ(2, side);
}

// The attribute words follow the values each bit lists, and nothing else.
TEST(CampsiteAttributes, BitsByValue) {
    const struct {
        cardbuilder::TagList tags;
        std::array<uint32_t, 3> words;
    } cases[] = {
        {{}, {0, 0, 0}},
        {{{"toilets", "yes"}, {"shower", "yes"}}, {0x3u, 0, 0}},
        {{{"toilets", "no"}, {"shower", "cold"}, {"dog", "no"}}, {0, 0, 0}},
        {{{"internet_access", "wifi"}, {"dog", "yes"}}, {0x10u, 0x20u, 0}},
        {{{"backcountry", "yes"}, {"group_only", "yes"}}, {0, 0, 0x5u}},
        {{{"shop", "yes"}, {"shop", "supermarket"}}, {0x800u, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.words, cardbuilder::CampsiteAttributeWords(c.tags));
    // Bits are numbered once: each bit one attribute.
    std::set<int> bits;
    for (const cardbuilder::CampsiteAttribute& a : cardbuilder::CampsiteAttributes()) {
        EXPECT_TRUE(bits.insert(a.bit).second) << a.bit;
        EXPECT_LT(a.bit, 96);
    }
}

// The real extracts' guides hold every named site of the extract that
// lies in a tile with roads.
TEST(CampsiteGuideReal, LiechtensteinAndAndorra) {
    for (const char* file : {"liechtenstein.osm.pbf", "andorra.osm.pbf"}) {
        SCOPED_TRACE(file);
        GuideCard c;
        ASSERT_TRUE(c.Build(test::RealExtractPath(file)));
        size_t named = 0;
        for (const cardbuilder::OsmPoint& p : c.points.points) {
            if (cardbuilder::CampsiteCategoryOfTags(p.tags) == 0) continue;
            std::string name = cardbuilder::Trim(cardbuilder::TagValue(p.tags, "name"));
            if (name.empty()) name = cardbuilder::GuideFallbackName(p.tags);
            if (name.empty()) continue;
            ++named;
            bool there = false;
            for (uint32_t a = 0; a < c.table.featureCount(); ++a) {
                int16_t tileX = 0, tileY = 0, pointX = 0, pointY = 0;
                if (c.table.GetTilePosition(a, &tileX, &tileY, &pointX, &pointY) != 0) continue;
                double lon = 0, lat = 0;
                MapToDegrees(MapPoint{tileX * kLevel0TileSize + pointX, tileY * kLevel0TileSize + pointY}, &lon,
                             &lat);
                there = there || (c.Name(a) == name && GuideMetres(p.lat * 1e-5, p.lon * 1e-5, lat, lon) < 1.5);
            }
            EXPECT_TRUE(there) << name;
        }
        EXPECT_EQ(named, c.stats.campsites + c.stats.campsitesUnplaced);
        EXPECT_EQ(c.stats.campsites, c.table.featureCount());
        std::printf("%s: %zu campsite objects, %zu named, %zu in the guide\n", file, c.stats.campsiteObjects, named,
                    c.stats.campsites);
    }
}

}  // namespace
}  // namespace nav
