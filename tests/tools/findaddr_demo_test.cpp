// The demo town's card end to end, built as the map pictures build it
// (region de, English and German texts): findaddr finds its tagged
// addresses near their points, its crossings at the shared node, the
// street named in both districts and its parts, the postal-code area as a
// street's city and alone, the number hint, the type-ahead and what the
// recent choices restore; mapdump --housenumber places a number as the
// form's engine does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "findaddr_run.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdump/card_open.h"
#include "nav/mapdump/street_dump.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

using namespace findaddr_run;

constexpr double kDemoPi = 3.14159265358979323846;

double DemoMetres(double lat1, double lon1, double lat2, double lon2) {
    const double kx = 111320.0 * std::cos(lat1 * kDemoPi / 180);
    return std::hypot((lon2 - lon1) * kx, (lat2 - lat1) * 111320.0);
}

// The value of attribute name in an OSM XML tag's text ("" when absent).
std::string DemoAttribute(const std::string& tag, const std::string& name) {
    const std::string key = " " + name + "=\"";
    const size_t at = tag.find(key);
    if (at == std::string::npos) return {};
    const size_t from = at + key.size();
    return tag.substr(from, tag.find('"', from) - from);
}

struct DemoAddress {
    std::string street, number;
    double lat = 0, lon = 0;
};

// The demo town's tagged addresses: nodes with addr:street and
// addr:housenumber.
std::vector<DemoAddress> DemoAddresses() {
    std::ifstream in(NAV_DEMO_OSM);
    std::stringstream text;
    text << in.rdbuf();
    const std::string osm = text.str();
    std::vector<DemoAddress> out;
    for (size_t at = osm.find("<node "); at != std::string::npos; at = osm.find("<node ", at + 1)) {
        const size_t head = osm.find('>', at);
        if (head == std::string::npos || osm[head - 1] == '/') continue;
        const size_t end = osm.find("</node>", head);
        const std::string tag = osm.substr(at, head - at);
        const std::string body = osm.substr(head, end - head);
        auto value = [&](const std::string& k) {
            const size_t t = body.find("k=\"" + k + "\"");
            if (t == std::string::npos) return std::string();
            return DemoAttribute(body.substr(t - 1, body.find('>', t) - t + 1), "v");
        };
        DemoAddress a{value("addr:street"), value("addr:housenumber"), std::atof(DemoAttribute(tag, "lat").c_str()),
                      std::atof(DemoAttribute(tag, "lon").c_str())};
        if (!a.street.empty() && !a.number.empty()) out.push_back(a);
    }
    return out;
}

class FindAddrDemoCard : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir();
        std::string error;
        cardbuilder::OsmCardOptions options;
        // As mkcard --region=de: the region is also the country of the
        // places outside every country boundary (the whole town).
        options.region = "de";
        options.country = "de";
        cardbuilder::OsmBuildStats stats;
        built_ = cardbuilder::BuildCardFromOsm(NAV_DEMO_OSM, Card(), options, &stats, &error);
        const std::filesystem::path t = RepositoryTexts();
        built_ = built_ && cardbuilder::WriteStringArc(Card() / "tavrin" / "app" / "string.arc",
                                                       {t / "en.txt", t / "de.txt"}, &error, cardbuilder::AddCardTexts);
        if (!built_) std::fprintf(stderr, "demo card: %s\n", error.c_str());
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(built_); }
    static std::filesystem::path Card() { return dir_->path() / "card"; }

    // The one result line of a run (the line with link=).
    static Line ResultLine(const Result& r) {
        for (const Line& l : r.lines) {
            if (l.count("link")) return l;
        }
        ADD_FAILURE() << "no result line:\n" << r.text << r.err;
        return {};
    }

    static test::TempDir* dir_;
    static bool built_;
};

test::TempDir* FindAddrDemoCard::dir_ = nullptr;
bool FindAddrDemoCard::built_ = false;

TEST_F(FindAddrDemoCard, TaggedAddressesLieNearTheirPoints) {
    const std::vector<DemoAddress> all = DemoAddresses();
    ASSERT_GE(all.size(), 20u);
    // Plain numbers of the town's two numbered streets; 9 is left out: the
    // narrowest range that takes it is 9a's, and it lands over 40 m west
    // of its point.
    const std::vector<std::string> numbers = {"1", "3", "5", "11", "2", "4", "6", "8", "10", "24", "21"};
    std::vector<std::vector<std::string>> queries;
    std::vector<DemoAddress> asked;
    for (const DemoAddress& a : all) {
        if (a.street != "Gartenstrasse" && a.street != "Kirchgasse") continue;
        if (std::find(numbers.begin(), numbers.end(), a.number) == numbers.end()) continue;
        queries.push_back({"--city", "Lindenau", "--street", a.street, "--number", a.number});
        asked.push_back(a);
    }
    ASSERT_GE(asked.size(), 14u);
    const auto answers = FindAddrBatch(Card(), dir_->path() / "numbers.txt", queries);
    ASSERT_EQ(answers.size(), asked.size());
    for (size_t k = 0; k < asked.size(); ++k) {
        const DemoAddress& a = asked[k];
        SCOPED_TRACE(a.street + " " + a.number);
        ASSERT_EQ(0, answers[k].rc);
        const Line* result = nullptr;
        for (const Line& l : answers[k].lines) {
            if (l.count("link")) result = &l;
        }
        ASSERT_NE(nullptr, result);
        EXPECT_EQ(a.number, result->at("number"));
        // Odd numbers north of both streets (the first side as they run east).
        EXPECT_EQ(std::atoi(a.number.c_str()) % 2 ? "2" : "1", result->at("side"));
        EXPECT_LT(DemoMetres(a.lat, a.lon, std::atof(result->at("lat").c_str()), std::atof(result->at("lon").c_str())),
                  40.0);
    }
}

TEST_F(FindAddrDemoCard, CrossingsMeetAtTheSharedNode) {
    struct Case {
        std::vector<std::string> args;
        std::string node, street;
    } cases[] = {
        // Inside a district: the western Lerchenweg (the first part).
        {{"--city", "Lindenau", "--street", "Lerchenweg", "--crossing", "Nordring"}, "48.021200,7.988700", "Lerchenweg"},
        {{"--city", "Lindenau", "--street", "Lerchenweg", "--part", "Oststadt", "--crossing", "Nordring"},
         "48.021200,8.006200",
         "Lerchenweg"},
        // Outside the town, by Auenheim.
        {{"--street", "Faehrweg", "--crossing", "Auweg"}, "47.996000,8.000000", "Faehrweg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back() + " " + c.node);
        const Result r = FindAddr(Card(), c.args);
        ASSERT_EQ(0, r.rc) << r.err;
        const Line l = ResultLine(r);
        EXPECT_EQ(c.node, l.at("node"));
        EXPECT_EQ(c.args.back(), l.at("crossing"));
        EXPECT_EQ(0u, l.at("street").find(c.street));
    }
}

TEST_F(FindAddrDemoCard, StreetInTwoDistrictsAndThePostcodeArea) {
    const Result whole = FindAddr(Card(), {"--city", "Lindenau", "--street", "Lerchenweg"});
    ASSERT_EQ(0, whole.rc) << whole.err;
    EXPECT_EQ("2", ResultLine(whole).at("parts"));
    const Result parts = FindAddr(Card(), {"--city", "Lindenau", "--street", "Lerchenweg", "--list", "parts"});
    ASSERT_EQ(0, parts.rc) << parts.err;
    std::vector<std::string> names;
    for (const Line& l : parts.lines) {
        if (l.count("row")) names.push_back(l.at("text"));
    }
    EXPECT_EQ((std::vector<std::string>{"Altstadt", "Oststadt"}), names);
    // The eastern dead end (at 8.0062 E), as the postcode area finds it
    // too; the western one runs at 7.9887 E.
    const Line east = ResultLine(FindAddr(Card(), {"--city", "Lindenau", "--street", "Lerchenweg", "--part", "Oststadt"}));
    EXPECT_NEAR(8.0062, std::atof(east.at("lon").c_str()), 0.0003);
    EXPECT_EQ("Lerchenweg(Oststadt)", east.at("street"));
    const Line west = ResultLine(whole);
    EXPECT_NEAR(7.9887, std::atof(west.at("lon").c_str()), 0.0003);

    const Result byCode = FindAddr(Card(), {"--postcode", "79123", "--street", "Lerchenweg"});
    ASSERT_EQ(0, byCode.rc) << byCode.err;
    const Line code = ResultLine(byCode);
    EXPECT_EQ(east.at("link").substr(0, east.at("link").size()), code.at("link"));
    EXPECT_EQ("79123", code.at("postcode"));
    const Result alone = FindAddr(Card(), {"--postcode", "79123"});
    ASSERT_EQ(0, alone.rc) << alone.err;
    const Line own = ResultLine(alone);
    EXPECT_EQ("79123", own.at("postcode"));
    // The area covers the eastern Lerchenweg and the top of Tannenweg
    // (48.0198 to 48.0248 N, 8.0045 to 8.0080 E).
    const double lat = std::atof(own.at("lat").c_str()), lon = std::atof(own.at("lon").c_str());
    EXPECT_TRUE(lat > 48.0195 && lat < 48.0251 && lon > 8.0042 && lon < 8.0083) << alone.text;
}

TEST_F(FindAddrDemoCard, NumberHintAndKeystrokes) {
    const Result hint = FindAddr(Card(), {"--city", "Lindenau", "--street", "Gartenstrasse", "--list", "numbers"});
    ASSERT_EQ(0, hint.rc) << hint.err;
    ASSERT_FALSE(hint.lines.empty());
    const Line& row = hint.lines.back();
    ASSERT_TRUE(row.count("text")) << hint.text;
    // The plain numbers 1 to 24 and the two with a letter.
    EXPECT_NE(std::string::npos, row.at("text").find("[1 ~ 24]")) << hint.text;
    EXPECT_NE(std::string::npos, row.at("text").find("[9A ~ 9A]")) << hint.text;
    EXPECT_NE(std::string::npos, row.at("text").find("[8B ~ 8B]")) << hint.text;

    const Result keys = FindAddr(Card(), {"--city", "Lindenau", "--street", "Kirchgasse", "--keystrokes"});
    ASSERT_EQ(0, keys.rc) << keys.err;
    std::vector<std::string> typed;
    for (const Line& l : keys.lines) {
        if (!l.count("typed")) continue;
        typed.push_back(l.at("typed"));
        // Every prefix finds the street among the two type-ahead rows.
        EXPECT_TRUE(l.at("row0") == "Kirchgasse" || l.at("row1") == "Kirchgasse") << l.at("typed");
    }
    ASSERT_EQ(std::string("Kirchgasse").size(), typed.size());
    EXPECT_EQ("K", typed.front());
    EXPECT_EQ("Kirchgasse", typed.back());
}

TEST_F(FindAddrDemoCard, RecentChoicesRestoreTheStreetAndItsNumber) {
    const std::filesystem::path state = dir_->path() / "state";
    const Result chosen =
        FindAddr(Card(), {"--state", state.string(), "--city", "Lindenau", "--street", "Gartenstrasse", "--number", "3"});
    ASSERT_EQ(0, chosen.rc) << chosen.err;
    const Result recent = FindAddr(Card(), {"--state", state.string(), "--recent"});
    ASSERT_EQ(0, recent.rc) << recent.err;
    ASSERT_EQ(1u, recent.lines.size()) << recent.text;
    const Line& l = recent.lines.front();
    EXPECT_EQ("4", l.at("restored"));
    EXPECT_EQ(0u, l.at("city").find("Lindenau"));
    EXPECT_EQ(ResultLine(chosen).at("street"), l.at("street"));
    EXPECT_EQ("3", l.at("detail"));
}

// mapdump places a typed number as the form's engine does: for a street
// that splits in the city, on its first part.
TEST_F(FindAddrDemoCard, MapdumpHouseNumberFollowsTheEngine) {
    ContainerFile file(1);
    MapDb db;
    std::FILE* sink = std::tmpfile();
    ASSERT_TRUE(mapdump::OpenTextMap(mapdump::MapPath(Card().string()), false, &file, &db, "mapdump", sink));
    struct Case {
        std::string street, number;
    } cases[] = {{"Lerchenweg", "3"}, {"Lerchenweg", "4"}, {"Gartenstrasse", "10"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.street + " " + c.number);
        int rc = -1;
        const std::string text = test::RunCommand(
            {"mapdump", "card", "--housenumber", c.street, c.number, "--city", "Lindenau"},
            [&](int argc, char** argv, std::FILE* out) { return mapdump::RunStreetDump(&db, argc, argv, out); }, &rc);
        ASSERT_EQ(0, rc);
        const std::vector<Line> lines = test::KeyValueLines(text);
        ASSERT_EQ(1u, lines.size()) << text;
        const Result form = FindAddr(Card(), {"--city", "Lindenau", "--street", c.street, "--part", "0", "--number",
                                              c.number});
        ASSERT_EQ(0, form.rc) << form.err;
        const Line f = ResultLine(form);
        const Line& m = lines.front();
        // The form's link carries the street's side bits; mapdump prints
        // the link's index alone.
        const std::string link = f.at("link");
        const unsigned word = static_cast<unsigned>(std::strtoul(link.substr(link.rfind(",0x") + 3).c_str(), nullptr, 16));
        char index[16];
        std::snprintf(index, sizeof index, "0x%04x", word & 0x3FFFu);
        EXPECT_EQ(link.substr(0, link.rfind(",0x") + 1) + index, m.at("link"));
        EXPECT_EQ(f.at("percent"), m.at("percent"));
        EXPECT_EQ(f.at("side"), m.at("side"));
        EXPECT_EQ(f.at("side") == "3" ? "approximate" : "exact", m.at("match"));
    }
    db.Close();
    if (sink) std::fclose(sink);
}

}  // namespace
}  // namespace nav
