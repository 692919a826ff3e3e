// findpoi on the demo town's card (built as mkcard builds it, with the
// point set Food of its restaurants and cafes): its usage and exit codes,
// the category list, a category typed or given by key, the one pass
// nearest first with distances and labels, the stepped search by name,
// the name search of the region with positions, details and the list
// worker's type-ahead, the point set, and a batch answering as single
// runs do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "findpoi_run.h"
#include "nav/search/fold.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text.h"

namespace nav::findpoi_demo {

using namespace findpoi_run;

namespace {

// The demo town's named points (tagged positions).
struct DemoPoi {
    const char* name;
    double lat, lon;
    int category;
};
constexpr DemoPoi kLinde{"Hotel zur Linde", 48.0134, 7.9975, 101};
constexpr DemoPoi kKrone{"Gasthof Krone", 48.0082, 8.0090, 101};
constexpr DemoPoi kHirsch{"Zum Goldenen Hirsch", 48.0162, 7.9940, 88};
constexpr DemoPoi kRatskeller{"Ratskeller", 48.0130, 8.0050, 88};

class FindPoiDemoCard : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir();
        cardbuilder::OsmCardOptions options;
        options.region = "de";
        options.country = "de";
        cardbuilder::OsmPoiSetRequest food;
        std::string error;
        built_ = cardbuilder::ParsePoiSetRequest("Food:amenity=restaurant|amenity=cafe", &food, &error);
        options.poiSets.push_back(food);
        built_ = built_ && BuildPoiCard(NAV_DEMO_OSM, Card(), options);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(built_); }
    static std::filesystem::path Card() { return dir_->path() / "card"; }

    static double RowMetres(const Line& row, const DemoPoi& p) {
        return Metres(std::stod(row.at("lat")), std::stod(row.at("lon")), p.lat, p.lon);
    }
    // The row whose name begins with the point's name and that lies within
    // 30 m of it; null when none does.
    static const Line* RowOf(const std::vector<Line>& rows, const DemoPoi& p) {
        for (const Line& r : rows) {
            if (r.at("lat") == "-") continue;
            const std::u16string name = Utf8ToUtf16String(r.at("name"));
            if (search::CompareFoldedPrefix(Utf8ToUtf16String(p.name), name) == 0 && RowMetres(r, p) <= 30) return &r;
        }
        return nullptr;
    }
    static std::string Dump(const Result& r) { return r.text + r.err; }

    static test::TempDir* dir_;
    static bool built_;
};

test::TempDir* FindPoiDemoCard::dir_ = nullptr;
bool FindPoiDemoCard::built_ = false;

TEST_F(FindPoiDemoCard, UsageAndUnreadableInputAnswerTwo) {
    const std::string card = Card().string();
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--near", "48.0,8.0"},                                    // no card
        {card},                                                    // no search
        {card, "--near", "48.0"},                                  // no longitude
        {card, "--near", "91,8"},                                  // no latitude
        {card, "--name"},                                          // no text
        {card, "--limit", "5", "--name", "Rats"},                  // a limit without --near
        {card, "--near", "48.0,8.0", "--radius", "0"},             // a radius out of range
        {card, "--near", "48.0,8.0", "--radius", "61"},
        {card, "--pages", "2", "--name", "Rats"},                  // pages without --near
        {card, "--near", "48.0,8.0", "--name", "R", "--pages", "21"},
        {card, "--near", "48.0,8.0", "--region", "0"},             // a region near a point
        {card, "--categories", "--near", "48.0,8.0"},              // two searches
        {card, "--source", "Food", "--name", "R"},                 // not set:NAME
        {card, "--source", "set:../Food", "--name", "R"},          // a name that is a path
        {card, "--source", "set:Food", "--category", "88", "--name", "R"},
        {card, "--guide", "4", "--name", "C"},                     // no such guide type
        {card, "--filter", "1", "--name", "C"},                    // a filter without a guide
        {card, "--guide", "2", "--filter", "1,2,3,4", "--name", "C"},
        {card, "--guide", "2", "--filter", "x", "--name", "C"},
        {card, "--keystrokes", "--near", "48.0,8.0"},              // nothing typed
        {card, "--batch", "q.txt", "--name", "R"},                 // a batch takes no search
    };
    for (const auto& args : bad) {
        std::vector<std::string> argv = args;
        const std::filesystem::path first = args.empty() ? std::filesystem::path() : std::filesystem::path(args[0]);
        if (!args.empty()) argv.erase(argv.begin());
        const Result r = FindPoi(first, argv);
        EXPECT_EQ(r.rc, 2) << testing::PrintToString(args);
        EXPECT_NE(r.err.find("usage: findpoi"), std::string::npos) << testing::PrintToString(args);
    }
    // A card that does not open and a set the card lacks. Every card holds
    // every guide, empty where the extract has none of its objects.
    const Result missing = FindPoi(dir_->path() / "nothing", {"--name", "R"});
    EXPECT_EQ(missing.rc, 2);
    EXPECT_FALSE(missing.err.empty());
    const Result noSet = FindPoi(Card(), {"--source", "set:Fuel", "--name", "R"});
    EXPECT_EQ(noSet.rc, 2);
    EXPECT_NE(noSet.err.find("no point set \"Fuel\""), std::string::npos) << noSet.err;
    const Result clubSites = FindPoi(Card(), {"--guide", "7", "--name", "C"});
    EXPECT_EQ(clubSites.rc, 0) << clubSites.err;
    EXPECT_EQ(clubSites.err.find("no guide"), std::string::npos) << clubSites.err;
}

TEST_F(FindPoiDemoCard, NothingNearAnswersOneAndNamesTheSearch) {
    // 15 km east of the town: no point within the default 10 km.
    const Result r = FindPoi(Card(), {"--near", "48.0130,8.2100"});
    EXPECT_EQ(r.rc, 1) << Dump(r);
    EXPECT_NE(r.err.find("no points \"*\" within 10 km"), std::string::npos) << r.err;
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.back().at("rows"), "0");
}

TEST_F(FindPoiDemoCard, CategoriesAreSortedAfterTheAnyRowWithTheirGroups) {
    const Result r = FindPoi(Card(), {"--categories"});
    ASSERT_EQ(r.rc, 0) << Dump(r);
    ASSERT_GE(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[0].at("category"), "0");
    EXPECT_EQ(r.lines[0].at("parent"), "-");
    std::set<std::string> keys;
    for (size_t i = 1; i < r.lines.size(); ++i) {
        const Line& l = r.lines[i];
        keys.insert(l.at("category"));
        EXPECT_LT(std::atoi(l.at("category").c_str()), 10001) << l.at("text");
        if (i > 1) {
            EXPECT_LE(search::CompareFolded(Utf8ToUtf16String(r.lines[i - 1].at("text")),
                                            Utf8ToUtf16String(l.at("text"))),
                      0)
                << r.lines[i - 1].at("text") << " before " << l.at("text");
        }
        if (l.at("category") == "88") {
            EXPECT_EQ(l.at("parent"), "1");
        }
        if (l.at("category") == "101") {
            EXPECT_EQ(l.at("parent"), "3");
        }
    }
    EXPECT_TRUE(keys.count("88") && keys.count("101")) << r.text;
}

TEST_F(FindPoiDemoCard, TheOnePassListsNearestFirstWithDistancesAndLabels) {
    const Result r = FindPoi(Card(), {"--near", LatLon(kLinde.lat, kLinde.lon)});
    ASSERT_EQ(r.rc, 0) << Dump(r);
    const std::vector<Line> rows = Rows(r.lines);
    ASSERT_GE(rows.size(), 4u) << r.text;
    EXPECT_EQ(r.lines.back().at("rows"), std::to_string(rows.size()));
    EXPECT_EQ(r.lines.back().at("more"), "0");
    EXPECT_EQ(rows[0].at("name"), kLinde.name);
    EXPECT_EQ(rows[0].at("category"), "101");
    EXPECT_EQ(rows[0].at("label"), "[0.0km]");
    double last = 0;
    for (const Line& row : rows) {
        ASSERT_NE(row.at("distance_m"), "-") << r.text;
        const double d = std::stod(row.at("distance_m"));
        EXPECT_GE(d, last) << row.at("name");
        last = d;
        // The row's position lies at its distance from the centre.
        EXPECT_NEAR(Metres(std::stod(row.at("lat")), std::stod(row.at("lon")), kLinde.lat, kLinde.lon), d, 10)
            << row.at("name");
        EXPECT_LE(d, 10000);
    }
    // Distance labels as the list shows them: under a kilometre with one
    // decimal, from one kilometre whole.
    for (const Line& row : rows) {
        const double d = std::stod(row.at("distance_m"));
        char expected[32];
        if (d < 1000) {
            std::snprintf(expected, sizeof expected, "[%.1fkm]", d * 0.001);
        } else {
            std::snprintf(expected, sizeof expected, "[ %dkm ]", static_cast<int>(d * 0.001));
        }
        EXPECT_EQ(row.at("label"), expected) << row.at("name");
    }
}

// Without a category the pass takes every category's points: the hotel,
// the fuel station and the restaurants of the town.
TEST_F(FindPoiDemoCard, TheOnePassWithoutCategoryListsEveryCategory) {
    const Result r = FindPoi(Card(), {"--near", LatLon(kLinde.lat, kLinde.lon)});
    ASSERT_EQ(r.rc, 0) << Dump(r);
    const std::vector<Line> rows = Rows(r.lines);
    for (const DemoPoi& p : {kKrone, kHirsch, kRatskeller}) {
        const Line* row = RowOf(rows, p);
        ASSERT_NE(row, nullptr) << p.name << "\n" << r.text;
        EXPECT_NEAR(std::stod(row->at("distance_m")), Metres(kLinde.lat, kLinde.lon, p.lat, p.lon), 10) << p.name;
        EXPECT_EQ(row->at("category"), std::to_string(p.category));
    }
}

TEST_F(FindPoiDemoCard, ACategoryByKeyOrTypedNarrowsThePass) {
    for (const std::string category : {"88", "Restaurant"}) {
        const Result r = FindPoi(Card(), {"--near", LatLon(kLinde.lat, kLinde.lon), "--category", category});
        ASSERT_EQ(r.rc, 0) << category << "\n" << Dump(r);
        const std::vector<Line> rows = Rows(r.lines);
        for (const Line& row : rows) EXPECT_EQ(row.at("category"), "88") << category << " " << row.at("name");
        EXPECT_NE(RowOf(rows, kHirsch), nullptr) << category << "\n" << r.text;
        EXPECT_NE(RowOf(rows, kRatskeller), nullptr) << category << "\n" << r.text;
    }
    const Result none = FindPoi(Card(), {"--near", LatLon(kLinde.lat, kLinde.lon), "--category", "Zzzz"});
    EXPECT_EQ(none.rc, 1);
    EXPECT_NE(none.err.find("no category matches \"Zzzz\""), std::string::npos) << none.err;
}

TEST_F(FindPoiDemoCard, TheSteppedSearchFindsANameNearAPoint) {
    double lat = 0, lon = 0;
    North(kKrone.lat, kKrone.lon, 300, &lat, &lon);
    const Result r = FindPoi(Card(), {"--near", LatLon(lat, lon), "--name", "Gasthof"});
    ASSERT_EQ(r.rc, 0) << Dump(r);
    const std::vector<Line> rows = Rows(r.lines);
    ASSERT_FALSE(rows.empty());
    const Line* row = RowOf(rows, kKrone);
    ASSERT_NE(row, nullptr) << r.text;
    EXPECT_NEAR(std::stod(row->at("distance_m")), 300, 10);
    EXPECT_EQ(r.lines.back().at("more"), "0");
    const Result none = FindPoi(Card(), {"--near", LatLon(lat, lon), "--name", "Zzzz"});
    EXPECT_EQ(none.rc, 1);
    EXPECT_NE(none.err.find("no points \"Zzzz\" within"), std::string::npos) << none.err;
}

TEST_F(FindPoiDemoCard, TheRegionsNameSearchGivesPositionsDetailsAndTypeAhead) {
    const Result r = FindPoi(Card(), {"--name", "Hotel zur", "--details", "--keystrokes"});
    ASSERT_EQ(r.rc, 0) << Dump(r);
    const std::vector<Line> rows = Rows(r.lines);
    const Line* row = RowOf(rows, kLinde);
    ASSERT_NE(row, nullptr) << r.text;
    EXPECT_EQ(row->at("distance_m"), "-");
    EXPECT_EQ(row->at("category"), "101");
    // Its phone among its details.
    bool phone = false;
    for (const Line& l : r.lines) {
        if (l.count("detail") && l.at("detail") == row->at("rank") && l.at("text") == "+49 7641 1234") phone = true;
    }
    EXPECT_TRUE(phone) << r.text;
    // A line per typed letter; from "H" on the hotel is among the two best.
    std::vector<Line> typed;
    for (const Line& l : r.lines) {
        if (l.count("typed")) typed.push_back(l);
    }
    ASSERT_EQ(typed.size(), std::string("Hotel zur").size()) << r.text;
    EXPECT_EQ(typed.back().at("typed"), "Hotel zur");
    EXPECT_TRUE(typed.back().at("row0").rfind("Hotel zur Linde", 0) == 0 ||
                typed.back().at("row1").rfind("Hotel zur Linde", 0) == 0)
        << r.text;
}

TEST_F(FindPoiDemoCard, ThePointSetListsItsNamesOnceAtTheirNearest) {
    const Result r = FindPoi(Card(), {"--near", LatLon(kLinde.lat, kLinde.lon), "--source", "set:Food"});
    ASSERT_EQ(r.rc, 0) << Dump(r);
    const std::vector<Line> rows = Rows(r.lines);
    std::set<std::string> names;
    double last = 0;
    for (const Line& row : rows) {
        EXPECT_TRUE(names.insert(row.at("name")).second) << row.at("name") << " twice";
        EXPECT_EQ(row.at("category"), "-");
        const double d = std::stod(row.at("distance_m"));
        EXPECT_GE(d, last);
        last = d;
    }
    EXPECT_NE(RowOf(rows, kHirsch), nullptr) << r.text;
    EXPECT_NE(RowOf(rows, kRatskeller), nullptr) << r.text;
    EXPECT_EQ(RowOf(rows, kLinde), nullptr) << "a hotel in the set of restaurants\n" << r.text;
    // Narrowed by a name: the pass keeps the names with a word beginning
    // with it.
    const Result named =
        FindPoi(Card(), {"--near", LatLon(kLinde.lat, kLinde.lon), "--source", "set:Food", "--name", "gold"});
    ASSERT_EQ(named.rc, 0) << Dump(named);
    const std::vector<Line> one = Rows(named.lines);
    ASSERT_EQ(one.size(), 1u) << named.text;
    EXPECT_NE(RowOf(one, kHirsch), nullptr) << named.text;
}

// The campsites of the town as guide type 2: both sites near the lake,
// with their detail texts; a filter asking for every attribute keeps none.
TEST_F(FindPoiDemoCard, TheCampsiteGuideNearAPointWithDetailsAndFilters) {
    constexpr DemoPoi kCamping{"Camping am See", 48.0034, 7.9915, 105};
    const Result r = FindPoi(Card(), {"--guide", "2", "--near", LatLon(kCamping.lat, kCamping.lon), "--details"});
    ASSERT_EQ(r.rc, 0) << Dump(r);
    const std::vector<Line> rows = Rows(r.lines);
    const Line* row = RowOf(rows, kCamping);
    ASSERT_NE(row, nullptr) << r.text;
    EXPECT_LT(std::stod(row->at("distance_m")), 5);
    bool website = false;
    for (const Line& l : r.lines) {
        if (l.count("detail") && l.at("detail") == row->at("rank") && l.at("text") == "https://camping-see.example") {
            website = true;
        }
    }
    EXPECT_TRUE(website) << r.text;
    const Result none = FindPoi(Card(), {"--guide", "2", "--filter", "0xFFFFFFFF,0xFFFFFFFF,0xFFFFFFFF", "--near",
                                         LatLon(kCamping.lat, kCamping.lon)});
    EXPECT_EQ(none.rc, 1) << Dump(none);
    const Result named = FindPoi(Card(), {"--guide", "2", "--name", "Camping"});
    ASSERT_EQ(named.rc, 0) << Dump(named);
    EXPECT_NE(RowOf(Rows(named.lines), kCamping), nullptr) << named.text;
}

TEST_F(FindPoiDemoCard, ABatchAnswersAsSingleRunsDo) {
    const std::vector<std::vector<std::string>> queries = {
        {"--near", LatLon(kLinde.lat, kLinde.lon), "--limit", "3"},
        {"--name", "Ratskeller"},
        {"--near", LatLon(kLinde.lat, kLinde.lon), "--source", "set:Food"},
        {"--near", "48.0130,8.2100"},
        {"--near", LatLon(kLinde.lat, kLinde.lon), "--category", "101"},
    };
    const std::vector<BatchAnswer> answers = FindPoiBatch(Card(), dir_->path() / "batch.txt", queries);
    ASSERT_EQ(answers.size(), queries.size());
    for (size_t q = 0; q < queries.size(); ++q) {
        const Result single = FindPoi(Card(), queries[q]);
        EXPECT_EQ(answers[q].rc, single.rc) << q;
        EXPECT_EQ(answers[q].lines, single.lines) << q;
    }
    EXPECT_EQ(Rows(answers[0].lines).size(), 3u);
    EXPECT_EQ(answers[3].rc, 1);
}

}  // namespace
}  // namespace nav::findpoi_demo
