// The search sections of cards built from OpenStreetMap, read back as the
// destination forms read them: regions, cities, postcodes and street
// indexes on a two-country fixture, every city of real extracts found by
// what a driver types, and the mapdump commands that show them.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "nav/cardbuilder/osm_card.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/link_names.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_net_level.h"
#include "nav/mapdb/road_texts.h"
#include "nav/mapdump/link_dump.h"
#include "nav/mapdump/search_dump.h"
#include "nav/search/area_table.h"
#include "nav/search/code_page.h"
#include "nav/search/fold.h"
#include "nav/search/map_readers.h"
#include "nav/test/data_path.h"
#include "nav/test/osm_text_card.h"
#include "nav/test/run_command.h"
#include "nav/test/real_extracts.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text.h"

namespace nav {
namespace {

// An extract built into a card and opened with the search readers.
struct SearchCard : test::OsmTextCardFile {
    search::CodePage page;
    search::AreaTable areas;

    bool Build(const std::string& osm, const std::string& country) {
        std::string error;
        if (!BuildAndOpen(osm, country, false, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        return page.Open(&db, false) == 0 && areas.Open(&db, &page) == 0;
    }
    ~SearchCard() {
        areas.Close();
        page.Close();
    }

    // The region a link's value B gives.
    int RegionOfLink(const LinkRef& ref) {
        if (readers.roads.LoadTileForLink(ref) != 0) return -1;
        const RoadNetLevel* level = readers.roads.NetLevelForLink(ref.word & 0x3FFF);
        return level ? level->GetLinkValueB(ref.word) : -1;
    }
    std::u16string AreaName(uint32_t entry) {
        uint32_t text = 0, first = 0;
        int nameClass = 0, slot = 0;
        bool flag = false;
        if (areas.GetArea(entry, &text, &nameClass, &slot, &flag) != 0) return {};
        const int n = readers.placeNames.GetTextRange(text, &first);
        std::u16string out(static_cast<size_t>(n), u'\0');
        readers.placeNames.ReadText(first, slot, n, out.data());
        return out;
    }
    // The areas SearchAreas finds for the typed letters of a text.
    std::vector<uint32_t> Search(const std::u16string& typed, int kind, int region) {
        std::vector<search::CodedChar> chars;
        for (char16_t c : typed) {
            if (!search::IsSearchLetter(c)) continue;
            search::CodedChar cc;
            cc.ch = c;
            chars.push_back(cc);
        }
        EXPECT_EQ(0, areas.SelectRegion(region));
        std::vector<uint32_t> out(512);
        const int n = areas.SearchAreas(readers.placeNames, kind, static_cast<int>(chars.size()), chars.data(), 512,
                                        out.data());
        out.resize(static_cast<size_t>(std::max(n, 0)));
        return out;
    }
    std::set<std::string> SearchNames(const std::string& typed, int kind, int region) {
        std::set<std::string> out;
        for (uint32_t e : Search(Utf8ToUtf16String(typed), kind, region)) out.insert(Utf16ToUtf8String(AreaName(e)));
        return out;
    }
};

// The fixture's two countries are the card's two regions, in the place
// table's order; links, cities, postcodes and street names each belong
// to the region of their country.
TEST(OsmSearch, TwoCountriesAreTwoRegions) {
    SearchCard c;
    ASSERT_TRUE(c.Build(test::DataPath("osm/regions.osm"), ""));
    EXPECT_EQ(2u, c.stats.searchRegions);
    ASSERT_EQ(2, c.readers.placeTable.countryCount());
    ASSERT_EQ(2, c.areas.regionCount());
    EXPECT_EQ(0, c.areas.mode());
    for (int r = 0; r < 2; ++r) EXPECT_EQ(static_cast<uint32_t>(r), c.areas.GetAreaKey(r)) << r;
    EXPECT_EQ(438, c.readers.placeTable.CountryCode(0));
    EXPECT_EQ(756, c.readers.placeTable.CountryCode(1));
    // The character table has a row per region and one for all.
    EXPECT_EQ(3, c.page.rowCount());

    // Value B of each Landstrasse is its country's region.
    EXPECT_EQ(0, c.RegionOfLink(c.At(47.05, 9.05)));
    EXPECT_EQ(1, c.RegionOfLink(c.At(47.05, 9.15)));

    // Cities by region, as typed: the first letters of the name (kind 1)
    // or of a later word (kind 2); ß typed as SS and stored as ß.
    struct Row {
        std::string typed;
        int kind, region;
        std::set<std::string> names;
    } rows[] = {
        {"buc", 1, 0, {"Buchs"}},
        {"buc", 1, 1, {"Buchs"}},
        {"BUC", 1, 255, {"Buchs"}},
        {"va", 1, 0, {"Vaduz"}},
        {"va", 1, 1, {}},
        {"dor", 2, 0, {"Schaan Dorf"}},
        {"dor", 1, 0, {}},
        {"vil", 2, 0, {"Schaan Village"}},
        {"gross", 1, 1, {"Großdorf"}},
        {"großd", 1, 1, {"Großdorf"}},
        {"nor", 2, 1, {"Sankt Peter Nord"}},
        {"pet", 2, 255, {"Sankt Peter Nord"}},
        {"sankt peter", 1, 1, {"Sankt Peter Nord"}},
        {"x", 1, 255, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed + " kind " + std::to_string(r.kind) + " region " + std::to_string(r.region));
        EXPECT_EQ(r.names, c.SearchNames(r.typed, r.kind, r.region));
    }
    // Both Buchs read as one name only within a region: the root lists
    // two areas.
    EXPECT_EQ(2u, c.Search(u"buchs", 1, 255).size());

    // Postcodes: per region, with positions and the links that carry them.
    search::PostcodeTable& pc = c.readers.postcodeTable;
    ASSERT_EQ(2, pc.regionCount());
    struct Code {
        int region;
        uint32_t index;
        std::string text;
        double lat, lon;  // the middle of its addresses
    } codes[] = {
        {0, 0, "9490", 47.0500, 9.0510},
        {0, 1, "9494", 47.0805, 9.0300},
        {1, 0, "9470", 47.05035, 9.1525},
    };
    for (const Code& k : codes) {
        SCOPED_TRACE(k.text);
        ASSERT_EQ(0, pc.SelectSet(0, k.region));
        char16_t text[64];
        const int n = pc.GetCodeText(k.index, 64, text);
        EXPECT_EQ(k.text, Utf16ToUtf8String(std::u16string_view(text, static_cast<size_t>(std::max(n, 0)))));
        uint32_t x = 0, y = 0;
        ASSERT_EQ(0, pc.GetCodePosition(k.index, &x, &y));
        double lon = 0, lat = 0;
        MapToDegrees(MapPoint{static_cast<int32_t>(x), static_cast<int32_t>(y)}, &lon, &lat);
        EXPECT_NEAR(k.lat, lat, 2e-5);
        EXPECT_NEAR(k.lon, lon, 2e-5);
        LinkRef link;
        ASSERT_EQ(0, pc.GetCodeLink(k.index, &link.column, &link.row, &link.word));
        EXPECT_EQ(k.region, c.RegionOfLink(link));
        EXPECT_EQ(0x01, pc.region(k.region).flags & 0x01);
    }
    // Bahnhofstrasse carries 9470, the code's number over set 1 of all
    // regions (2), which the address text prints.
    EXPECT_EQ(2u, pc.region(1).before[1]);
    char16_t numbered[16];
    const int n = pc.GetNumberedCodeText(2, 16, numbered);
    EXPECT_EQ("9470", Utf16ToUtf8String(std::u16string_view(numbered, static_cast<size_t>(std::max(n, 0)))));

    // Street indexes: Landstrasse has one in each region, Feldweg only in
    // Liechtenstein's, Bahnhofstrasse only in Switzerland's; each index
    // reads back its name.
    RoadNameLayer& names = c.readers.roadNames;
    struct Street {
        std::string name;
        double lat, lon;
        bool inRegion[2];
    } streets[] = {
        {"Landstrasse", 47.05, 9.05, {true, true}},
        {"Landstrasse", 47.05, 9.18, {true, true}},
        {"Feldweg", 47.08, 9.03, {true, false}},
        {"Bahnhofstrasse", 47.04, 9.15, {false, true}},
    };
    std::set<int32_t> seen;
    for (const Street& st : streets) {
        SCOPED_TRACE(st.name);
        const int64_t id = GetLinkNameId(c.readers.linkNames, c.At(st.lat, st.lon), 4, true);
        ASSERT_GE(id, 0);
        int32_t previous = -1;
        for (int r = 0; r < 2; ++r) {
            const int32_t index = names.GetStreetIndex(r, static_cast<uint32_t>(id));
            if (!st.inRegion[r]) {
                EXPECT_EQ(-1, index) << r;
                continue;
            }
            ASSERT_GE(index, 0) << r;
            EXPECT_GT(index, previous);  // region 0's streets come first
            previous = index;
            ASSERT_EQ(0, names.ReadById(static_cast<uint32_t>(index)));
            EXPECT_EQ(st.name, Utf16ToUtf8String(names.Text()));
            seen.insert(index);
        }
    }
    EXPECT_EQ(4u, seen.size());  // two Landstrasse, Feldweg, Bahnhofstrasse
    EXPECT_EQ(4u, c.stats.streetNames);
}

// An extract without any country still searches: one region of country
// 0, named after its largest place.
TEST(OsmSearch, NoCountryGivesOneRegionNamedAfterTheLargestPlace) {
    SearchCard c;
    ASSERT_TRUE(c.Build(test::DataPath("osm/postcodes.osm"), ""));
    EXPECT_EQ(1u, c.stats.searchRegions);
    EXPECT_EQ("Altdorf", c.stats.regionNamedAfter);
    ASSERT_EQ(1, c.areas.regionCount());
    EXPECT_EQ(std::set<std::string>{"Altdorf"}, c.SearchNames("alt", 1, 0));
    EXPECT_EQ(1, c.readers.postcodeTable.regionCount());
}

// Every named town, village, hamlet and suburb of a real extract is a
// city found by the first three letters of its name and, with several
// words, by those of each later word; every postcode has a position in
// the card and a link.
void CheckRealExtract(const std::string& file, size_t expectedCities) {
    SearchCard c;
    ASSERT_TRUE(c.Build(test::RealExtractPath(file), ""));
    ASSERT_EQ(static_cast<int>(c.readers.placeTable.countryCount() ? c.readers.placeTable.countryCount() : 1),
              c.areas.regionCount());
    size_t cities = 0;
    for (const cardbuilder::OsmPlaceNode& n : c.places.placeNodes) {
        static const std::set<std::string> kLevels = {"city", "town", "village", "hamlet", "isolated_dwelling",
                                                      "suburb", "quarter", "neighbourhood", "borough"};
        std::string name;
        for (const auto& [k, v] : n.tags) {
            if (k == "name") name = v;
        }
        if (name.empty() || !kLevels.count(n.place)) continue;
        ++cities;
        SCOPED_TRACE(name);
        const std::u16string text = Utf8ToUtf16String(name);
        // The words of the name, as runs of search letters.
        std::vector<std::u16string> words(1);
        for (char16_t ch : text) {
            if (search::IsSearchLetter(ch)) {
                words.back() += ch;
            } else if (!words.back().empty()) {
                words.emplace_back();
            }
        }
        if (words.back().empty()) words.pop_back();
        ASSERT_FALSE(words.empty());
        for (size_t w = 0; w < words.size(); ++w) {
            const std::u16string typed = words[w].substr(0, 3);
            bool found = false;
            for (uint32_t e : c.Search(typed, w == 0 ? 1 : 2, 255)) found = found || c.AreaName(e) == text;
            EXPECT_TRUE(found) << "word " << w << " typed " << Utf16ToUtf8String(typed);
        }
    }
    EXPECT_EQ(expectedCities, cities);
    search::PostcodeTable& pc = c.readers.postcodeTable;
    for (int r = 0; r < pc.regionCount(); ++r) {
        if (pc.region(r).count(0) == 0) continue;
        ASSERT_EQ(0, pc.SelectSet(0, r));
        for (uint32_t i = 0; i < pc.region(r).count(0); ++i) {
            uint32_t x = 0, y = 0;
            EXPECT_EQ(0, pc.GetCodePosition(i, &x, &y)) << i;
            LinkRef link;
            ASSERT_EQ(0, pc.GetCodeLink(i, &link.column, &link.row, &link.word)) << i;
            EXPECT_EQ(r, c.RegionOfLink(link)) << i;
        }
    }
}

TEST(OsmSearch, EveryCityOfAndorra) { CheckRealExtract("andorra.osm.pbf", 60); }

TEST(OsmSearch, EveryTownOfLiechtenstein) { CheckRealExtract("liechtenstein.osm.pbf", 23); }

TEST(OsmSearch, EverySuburbOfCampoGrande) { CheckRealExtract("campo-grande.osm.pbf", 80); }


// The mapdump commands print what the forms would show.
std::string Dump(const std::vector<std::string>& args, int* rc) {
    std::vector<std::string> all = {"mapdump"};
    all.insert(all.end(), args.begin(), args.end());
    return test::RunCommand(all, mapdump::RunTextDump, rc);
}

TEST(MapdumpSearch, TextCommands) {
    struct Row {
        std::vector<std::string> args;
        int rc;
        std::string out;
    } rows[] = {
        {{"--text", "fold", "St. Pölten"}, 0, "letters=STPOLTEN\n"},
        {{"--text", "compare", "Straße", "STRASSE"}, 0, "folded=0\tprefix=0\tnames=-1\n"},
        {{"--text", "compare", "Ber", "Berlin"}, 0, "folded=-1\tprefix=0\tnames=-1\n"},
        {{"--text", "prefix", "C", "ČÁSLAV", "3"}, 0, "match=1\n"},
        {{"--text", "prefix", "MAINS", "MAIN", "0"}, 0, "match=0\n"},
        {{"--text", "keys", "A"}, 0, "keys=2,24*,27*\n"},
        {{"--text", "keys", ".-"}, 0, "keys=\n"},
        {{"--text", "highlight", "MAIN ST", "Main Street"}, 0, "marks=0,1,2,3,5,6\n"},
        {{"--text", "highlight", "xyz", "Main Street"}, 0, "marks=-\n"},
        {{"--text", "abbrev", "22", "ALEEA ROZELOR"}, 0, "text=ALLEE. ROZELOR\tlength=14\n"},
        {{"--text", "abbrev", "0", "AVENUES"}, 0, "text=AVENUES\tlength=7\n"},
        {{"--text", "nonsense", "x"}, 2, ""},
        {{"--text", "abbrev", "x", "AVENUE"}, 2, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.args[1]);
        int rc = 0;
        EXPECT_EQ(r.out, Dump(r.args, &rc));
        EXPECT_EQ(r.rc, rc);
    }
}

// The card commands on the two-country fixture.
TEST(MapdumpSearch, CardCommands) {
    SearchCard c;
    ASSERT_TRUE(c.Build(test::DataPath("osm/regions.osm"), ""));
    auto run = [&](std::vector<std::string> args, int* rc) {
        std::vector<std::string> all = {"mapdump", "card"};
        all.insert(all.end(), args.begin(), args.end());
        return test::RunCommand(
            all, [&](int argc, char** argv, std::FILE* out) { return mapdump::RunSearchDump(&c.db, argc, argv, out); },
            rc);
    };
    int rc = 0;
    EXPECT_EQ("region=0\tcountry=438\tname=Liechtenstein\tcities=4\tpostcodes=2\tflags=0x01\n"
              "region=1\tcountry=756\tname=Schweiz\tcities=3\tpostcodes=1\tflags=0x01\n",
              run({"--regions"}, &rc));
    EXPECT_EQ(0, rc);
    const std::string cities = run({"--cities", "--region", "1"}, &rc);
    EXPECT_EQ(0, rc);
    EXPECT_NE(std::string::npos, cities.find("\tregion=1\tname=Großdorf\t")) << cities;
    EXPECT_EQ(3, std::count(cities.begin(), cities.end(), '\n')) << cities;
    EXPECT_EQ("area=6\tregion=1\tname=Sankt Peter Nord\tplace=6\tref=4\tsame=1\tkind=2\tmarks=12,13,14\n",
              run({"--cities", "nor"}, &rc));
    const std::string codes = run({"--postcodes", "94"}, &rc);
    EXPECT_EQ(0, rc);
    EXPECT_EQ(3, std::count(codes.begin(), codes.end(), '\n')) << codes;
    EXPECT_NE(std::string::npos, codes.find("code=9470\tregion=1\tindex=0\tnumber=2\t")) << codes;
    const std::string exact = run({"--postcodes", "9494", "--region", "0"}, &rc);
    EXPECT_NE(std::string::npos, exact.find("code=9494\tregion=0\tindex=1\tnumber=1\t")) << exact;
    EXPECT_NE(std::string::npos, exact.find("\tmatch=exact\n")) << exact;
    run({"--cities", "--region", "7"}, &rc);
    EXPECT_EQ(1, rc);
    run({"--regions", "x"}, &rc);
    EXPECT_EQ(2, rc);
}

}  // namespace
}  // namespace nav
