// findaddr run in the test's process: usage and card errors, the regions,
// city lists, a city and its parts on a card built from a small extract
// (the street town of two countries with a village name three times), the
// recent choices kept in save files, and every city of two real extracts
// found by its first four letters.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/findaddr/find_addr.h"
#include "findaddr_run.h"
#include "nav/search/area_table.h"
#include "nav/search/engine/city_lister.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/fold.h"
#include "nav/test/real_extracts.h"
#include "nav/test/key_value_lines.h"
#include "nav/test/run_command.h"
#include "nav/test/street_town.h"
#include "nav/test/temp_dir.h"
#include "nav/test/text_card.h"
#include "nav/text/text.h"

namespace nav {
namespace {

using namespace findaddr_run;
using Line = test::KeyValueLine;

// The street town with three villages named Neudorf (two in Liechtenstein,
// one in Switzerland) and a suburb.
std::string TownWithVillages() {
    std::string osm = test::MakeStreetTown().osm;
    const std::string extra =
        "<node id=\"900001\" lat=\"47.080\" lon=\"9.500\"><tag k=\"place\" v=\"village\"/>"
        "<tag k=\"name\" v=\"Neudorf\"/></node>\n"
        "<node id=\"900002\" lat=\"47.100\" lon=\"9.520\"><tag k=\"place\" v=\"village\"/>"
        "<tag k=\"name\" v=\"Neudorf\"/></node>\n"
        "<node id=\"900003\" lat=\"47.090\" lon=\"9.550\"><tag k=\"place\" v=\"village\"/>"
        "<tag k=\"name\" v=\"Neudorf\"/></node>\n"
        "<node id=\"900004\" lat=\"47.095\" lon=\"9.505\"><tag k=\"place\" v=\"suburb\"/>"
        "<tag k=\"name\" v=\"Birkenhain\"/></node>\n";
    const size_t at = osm.find("<node");
    osm.insert(at == std::string::npos ? osm.rfind("</osm>") : at, extra);
    return osm;
}

class FindAddrTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir();
        const std::filesystem::path osm = dir_->WriteFile("town.osm", TownWithVillages());
        cardbuilder::OsmBuildStats stats;
        built_ = BuildCard(osm.string(), Card(), &stats, true);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(built_); }
    static std::filesystem::path Card() { return dir_->path() / "card"; }

    static test::TempDir* dir_;
    static bool built_;
};

test::TempDir* FindAddrTest::dir_ = nullptr;
bool FindAddrTest::built_ = false;

TEST_F(FindAddrTest, UsageErrorsExitTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {},                                      // no step
        {"--cities"},                            // no text
        {"--short", "--regions"},                // --short without --cities
        {"--parts", "--cities", "N"},            // --parts without --city
        {"--city", "Neudorf", "--city-part", "x"},
        {"--city", "Neudorf", "--city-part", "-1"},
        {"--regions", "--bogus"},
        {"--region"},
        {"--state", "", "--recent"},
    };
    for (const auto& args : cases) {
        const Result r = FindAddr(Card(), args);
        EXPECT_EQ(r.rc, 2) << testing::PrintToString(args);
        EXPECT_TRUE(r.text.empty()) << r.text;
        EXPECT_NE(r.err.find("usage: findaddr"), std::string::npos) << r.err;
    }
    // A card that cannot be read is a usage error too.
    const Result missing = FindAddr(dir_->path() / "none", {"--regions"});
    EXPECT_EQ(missing.rc, 2);
    EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;
}

TEST_F(FindAddrTest, CardWithoutAreaTableExitsTwoWithTheReason) {
    // A road map with its character table and nothing of the search.
    test::TextCard bare;
    bare.AddTile(0, 0, 1);
    ASSERT_EQ(bare.Open(), 0);
    const Result r = FindAddr(bare.dir / "text.zfs", {"--regions"});
    EXPECT_EQ(r.rc, 2);
    EXPECT_TRUE(r.text.empty());
    EXPECT_NE(r.err.find("the card has no search data; rebuild it with mkcard"), std::string::npos) << r.err;
}

TEST_F(FindAddrTest, RegionsAreTheCountriesByTheirCodedNames) {
    const Result r = FindAddr(Card(), {"--regions"});
    ASSERT_EQ(r.rc, 0) << r.err;
    ASSERT_EQ(r.lines.size(), 2u) << r.text;
    // Sorted by name: Liechtenstein (438), then Switzerland (756), the
    // English names of the coded texts rather than the boundaries' own.
    EXPECT_EQ(r.lines[0].at("row"), "0");
    EXPECT_EQ(r.lines[0].at("code"), "438");
    EXPECT_EQ(r.lines[0].at("name"), "Liechtenstein");
    EXPECT_EQ(r.lines[1].at("row"), "1");
    EXPECT_EQ(r.lines[1].at("code"), "756");
    EXPECT_EQ(r.lines[1].at("name"), "Switzerland");
    EXPECT_NE(r.lines[0].at("region"), r.lines[1].at("region"));
}

TEST_F(FindAddrTest, CitiesOfEveryRegionWithoutARegionAndOfOneWithIt) {
    const Result regions = FindAddr(Card(), {"--regions"});
    ASSERT_EQ(regions.lines.size(), 2u);
    const std::string li = regions.lines[0].at("region");
    const std::string ch = regions.lines[1].at("region");

    const Result all = FindAddr(Card(), {"--cities", "neud"});
    ASSERT_EQ(all.rc, 0) << all.err;
    std::multiset<std::string> seen;
    for (const Line& l : all.lines) {
        EXPECT_EQ(l.at("name"), "Neudorf");
        seen.insert(l.at("region"));
    }
    EXPECT_EQ(seen.count(ch), 1u) << all.text;
    EXPECT_GE(seen.count(li), 1u) << all.text;

    // By number and by name (folded): only that region's Neudorf.
    for (const std::string& region : {ch, std::string("SWITZERLAND"), std::string("switzerland")}) {
        const Result one = FindAddr(Card(), {"--region", region, "--cities", "Neud"});
        ASSERT_EQ(one.rc, 0) << region << one.err;
        ASSERT_EQ(one.lines.size(), 1u) << one.text;
        EXPECT_EQ(one.lines[0].at("region"), ch);
    }
    const Result unknown = FindAddr(Card(), {"--region", "Atlantis", "--cities", "Neud"});
    EXPECT_EQ(unknown.rc, 1);
    EXPECT_NE(unknown.err.find("no region matches \"Atlantis\""), std::string::npos) << unknown.err;

    // Type-ahead: at most two rows, the typed letters' cities.
    const Result typeAhead = FindAddr(Card(), {"--cities", "Birk", "--short"});
    ASSERT_EQ(typeAhead.rc, 0) << typeAhead.err;
    ASSERT_EQ(typeAhead.lines.size(), 1u) << typeAhead.text;
    EXPECT_EQ(typeAhead.lines[0].at("name"), "Birkenhain");
    EXPECT_EQ(typeAhead.lines[0].at("region"), li);
    const Result many = FindAddr(Card(), {"--cities", "N", "--short"});
    EXPECT_EQ(many.lines.size(), 2u) << many.text;

    // An empty text: the first cities (nothing is recent yet).
    const Result first = FindAddr(Card(), {"--cities", ""});
    ASSERT_EQ(first.rc, 0) << first.err;
    EXPECT_GE(first.lines.size(), 4u) << first.text;
}

TEST_F(FindAddrTest, NoMatchExitsOneAndNamesTheText) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--cities", "Xyzzy"},
                                                 std::vector<std::string>{"--cities", "Xyzzy", "--short"},
                                                 std::vector<std::string>{"--city", "Xyzzy"},
                                                 std::vector<std::string>{"--cities", "--- ..."}}) {
        const Result r = FindAddr(Card(), args);
        EXPECT_EQ(r.rc, 1) << args[1];
        EXPECT_TRUE(r.text.empty()) << r.text;
        EXPECT_NE(r.err.find("no city matches \"" + args[1] + "\""), std::string::npos) << r.err;
    }
    // A name that only begins a city's name selects nothing.
    EXPECT_EQ(FindAddr(Card(), {"--city", "Neu"}).rc, 1);
}

TEST_F(FindAddrTest, CityOfSeveralPartsListsAndSelectsThem) {
    const Result regions = FindAddr(Card(), {"--regions"});
    ASSERT_EQ(regions.lines.size(), 2u);
    const std::string li = regions.lines[0].at("region");

    const Result r = FindAddr(Card(), {"--region", li, "--city", "neudorf", "--parts"});
    ASSERT_EQ(r.rc, 0) << r.err;
    ASSERT_EQ(r.lines.size(), 3u) << r.text;
    EXPECT_EQ(r.lines[0].at("city"), "Neudorf");
    EXPECT_EQ(r.lines[0].at("region"), li);
    EXPECT_EQ(r.lines[0].at("parts"), "2");
    for (int k = 1; k <= 2; ++k) {
        EXPECT_EQ(r.lines[static_cast<size_t>(k)].at("part"), std::to_string(k - 1));
        EXPECT_EQ(r.lines[static_cast<size_t>(k)].at("name"), "Neudorf");
    }

    // Each part selects its own area; a part outside the list selects
    // nothing.
    std::set<std::string> areas;
    for (int k = 0; k < 2; ++k) {
        const Result part = FindAddr(Card(), {"--region", li, "--city", "Neudorf", "--city-part", std::to_string(k)});
        ASSERT_EQ(part.rc, 0) << part.err;
        ASSERT_EQ(part.lines.size(), 2u) << part.text;
        EXPECT_EQ(part.lines[1].at("selected"), std::to_string(k));
        EXPECT_EQ(part.lines[1].at("name"), "Neudorf");
        areas.insert(part.lines[1].at("area"));
    }
    EXPECT_EQ(areas.size(), 2u);
    const Result outside = FindAddr(Card(), {"--region", li, "--city", "Neudorf", "--city-part", "2"});
    EXPECT_EQ(outside.rc, 1);
    EXPECT_NE(outside.err.find("no part 2 of \"Neudorf\""), std::string::npos) << outside.err;

    // A city of one place is one part.
    const Result single = FindAddr(Card(), {"--city", "Birkenhain", "--parts"});
    ASSERT_EQ(single.rc, 0) << single.err;
    EXPECT_EQ(single.lines[0].at("parts"), "1");
    EXPECT_EQ(single.lines.size(), 2u) << single.text;
}

TEST_F(FindAddrTest, StateKeepsTheChosenCityAcrossRuns) {
    test::TempDir state;
    const std::string dir = (state.path() / "save").string();
    // Nothing stored: nothing restored, and the in-memory store of a run
    // without --state keeps nothing.
    const Result before = FindAddr(Card(), {"--state", dir, "--recent"});
    ASSERT_EQ(before.rc, 0) << before.err;
    ASSERT_EQ(before.lines.size(), 1u);
    EXPECT_EQ(before.lines[0].at("restored"), "1");
    EXPECT_EQ(before.lines[0].at("city"), "-");

    ASSERT_EQ(FindAddr(Card(), {"--city", "Birkenhain"}).rc, 0);
    EXPECT_EQ(FindAddr(Card(), {"--state", dir, "--recent"}).lines[0].at("city"), "-");

    const Result chosen = FindAddr(Card(), {"--state", dir, "--city", "Birkenhain"});
    ASSERT_EQ(chosen.rc, 0) << chosen.err;
    const Result after = FindAddr(Card(), {"--state", dir, "--recent"});
    ASSERT_EQ(after.rc, 0) << after.err;
    ASSERT_EQ(after.lines.size(), 1u);
    EXPECT_EQ(after.lines[0].at("restored"), "2");
    EXPECT_EQ(after.lines[0].at("city").rfind("Birkenhain", 0), 0u) << after.text;
    EXPECT_EQ(after.lines[0].at("region"), chosen.lines[0].at("region"));

    // The recent city heads the list of an empty text.
    const Result list = FindAddr(Card(), {"--state", dir, "--cities", ""});
    ASSERT_EQ(list.rc, 0) << list.err;
    EXPECT_EQ(list.lines[0].at("name"), "Birkenhain") << list.text;
}

TEST_F(FindAddrTest, SameCardAndArgumentsGiveTheSameLines) {
    const std::vector<std::string> args = {"--regions", "--cities", "", "--city", "Neudorf", "--parts"};
    const Result a = FindAddr(Card(), args);
    const Result b = FindAddr(Card(), args);
    ASSERT_EQ(a.rc, 0) << a.err;
    EXPECT_EQ(a.text, b.text);
}

// ---- Real data ----

// The first four search letters of a name and what stands between them.
std::string FirstFourLetters(const std::u16string& name) {
    int letters = 0;
    for (size_t k = 0; k < name.size(); ++k) {
        if (search::IsSearchLetter(name[k]) && ++letters == 4) return Utf16ToUtf8String(name.substr(0, k + 1));
    }
    return Utf16ToUtf8String(name);
}

// Every place that the card builder makes a city is found by --cities
// with its first four letters within the 70 rows, and --city selects it.
void ExpectEveryCityFound(const std::string& file) {
    test::TempDir dir;
    const std::filesystem::path card = dir.path() / "card";
    cardbuilder::OsmBuildStats stats;
    ASSERT_TRUE(BuildCard(test::RealExtractPath(file), card, &stats, false));
    ASSERT_GT(stats.cities, 0u);

    // Every name of every city of the card's area table, as the engine
    // writes its row.
    struct Name {
        std::string text;
        uint32_t city;
    };
    std::vector<Name> names;
    {
        findaddr::AddressForm form;
        std::string error;
        ASSERT_EQ(form.Open(card, &error), 0) << error;
        form.Start(nullptr);
        search::AreaTable* areas = form.engine().GetAreaTable();
        for (int g = 0; g < areas->regionCount(); ++g) {
            ASSERT_EQ(areas->SelectRegion(g), 0);
            uint32_t first = 0, count = 0;
            areas->GetRegionRange(&first, &count);
            for (uint32_t k = 0; k < count; ++k) {
                const int64_t entry = areas->GetEntryAt(first + k);
                ASSERT_GE(entry, 0);
                search::AreaTable::Area a;
                areas->GetAreaEntry(static_cast<uint32_t>(entry), &a);
                std::u16string name, qualifier;
                search::CityLister* lister = form.engine().GetCityList();
                ASSERT_EQ(lister->GetCityTexts(static_cast<uint32_t>(entry), &name, &qualifier), 0);
                names.push_back({Utf16ToUtf8String(name), a.reference});
            }
        }
    }
    std::set<uint32_t> cities, found;
    for (const Name& n : names) cities.insert(n.city);
    EXPECT_EQ(cities.size(), stats.cities);
    EXPECT_EQ(names.size(), stats.cityNames);
    // The places the test must see among them: Andorra's seven parishes,
    // Campo Grande's 80 suburbs and neighbourhoods.
    if (file == "andorra.osm.pbf") {
        for (const char* parish : {"Andorra la Vella", "Canillo", "Encamp", "Escaldes-Engordany", "La Massana",
                                   "Ordino", "Sant Julià de Lòria"}) {
            bool present = false;
            for (const Name& n : names) present = present || n.text == parish;
            EXPECT_TRUE(present) << parish;
        }
    } else {
        EXPECT_EQ(cities.size(), 80u);
    }

    std::vector<std::string> missed;
    for (const Name& n : names) {
        const std::string typed = FirstFourLetters(Utf8ToUtf16String(n.text));
        const Result list = FindAddr(card, {"--cities", typed});
        bool listed = false;
        for (const Line& l : list.lines) listed = listed || l.at("name") == n.text;
        EXPECT_LE(list.lines.size(), 70u);
        const Result chosen = FindAddr(card, {"--city", n.text});
        // A chosen city brings its region, on a card without a country
        // too (its places outside every country are the region's keys).
        const bool selected = chosen.rc == 0 && !chosen.lines.empty() &&
                              search::CompareFolded(Utf8ToUtf16String(chosen.lines[0].at("city")),
                                                    Utf8ToUtf16String(n.text)) == 0 &&
                              chosen.lines[0].at("region") != "-";
        if (listed && selected) {
            found.insert(n.city);
        } else {
            missed.push_back(n.text + " (typed \"" + typed + "\", listed " + (listed ? "yes" : "no") + ", selected " +
                             (selected ? "yes" : "no") + ")");
        }
    }
    EXPECT_TRUE(missed.empty()) << testing::PrintToString(missed);
    EXPECT_EQ(found.size(), cities.size());
    std::printf("%s: %zu cities, %zu names, all found by their first four letters: %s\n", file.c_str(), cities.size(),
                names.size(), missed.empty() ? "yes" : "no");
}

TEST(RealCities, Andorra) { ExpectEveryCityFound("andorra.osm.pbf"); }

TEST(RealCities, CampoGrande) { ExpectEveryCityFound("campo-grande.osm.pbf"); }

}  // namespace
}  // namespace nav
