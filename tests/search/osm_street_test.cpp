// The street table of cards built from OpenStreetMap, read back through
// the table reader: the streets of each region, city and postcode area,
// the street-name trie, and every address's house number found where it
// stands along its street, on a generated town and on real extracts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "nav/cardbuilder/osm_card.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/road_view.h"
#include "nav/mapdb/link_names.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdump/house_number_pick.h"
#include "nav/mapdump/street_dump.h"
#include "nav/search/area_table.h"
#include "nav/search/code_page.h"
#include "nav/search/fold.h"
#include "nav/search/house_number_table.h"
#include "nav/test/osm_text_card.h"
#include "nav/test/real_extracts.h"
#include "nav/test/run_command.h"
#include "nav/test/street_town.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text.h"

namespace nav {
namespace {

using mapdump::HouseNumberPick;

constexpr double kPi = 3.14159265358979323846;

// Metres between two points (flat earth, fine for a few kilometres).
double Metres(test::LonLat a, test::LonLat b) {
    const double kx = 111320.0 * std::cos(a.lat * kPi / 180);
    return std::hypot((b.lon - a.lon) * kx, (b.lat - a.lat) * 111320.0);
}

// The point of a polyline nearest p.
test::LonLat Project(test::LonLat p, const std::vector<test::LonLat>& line, double* metres) {
    const double kx = 111320.0 * std::cos(p.lat * kPi / 180), ky = 111320.0;
    test::LonLat best = line.front();
    *metres = Metres(p, best);
    for (size_t k = 1; k < line.size(); ++k) {
        const double ax = (line[k - 1].lon - p.lon) * kx, ay = (line[k - 1].lat - p.lat) * ky;
        const double dx = (line[k].lon - line[k - 1].lon) * kx, dy = (line[k].lat - line[k - 1].lat) * ky;
        const double len2 = dx * dx + dy * dy;
        const double t = len2 > 0 ? std::clamp(-(ax * dx + ay * dy) / len2, 0.0, 1.0) : 0;
        const double d = std::hypot(ax + t * dx, ay + t * dy);
        if (d < *metres) {
            *metres = d;
            best = {line[k - 1].lon + t * (line[k].lon - line[k - 1].lon),
                    line[k - 1].lat + t * (line[k].lat - line[k - 1].lat)};
        }
    }
    return best;
}

std::u16string Folded(const std::string& text) {
    const std::u16string t = Utf8ToUtf16String(text);
    std::u16string out(t.size() * 2, u'\0');
    out.resize(search::FoldText(t, out.data()));
    return out;
}

// A card with its street table open.
struct OsmStreetCard : test::OsmTextCardFile {
    search::CodePage page;
    search::AreaTable areas;
    search::HouseNumberTable table;

    bool Build(const std::string& osm) {
        std::string error;
        if (!BuildAndOpen(osm, "", false, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        return page.Open(&db, false) == 0 && areas.Open(&db, &page) == 0 &&
               table.Open(&db, &page, readers.roadNames.nameCount()) == 0;
    }
    ~OsmStreetCard() {
        table.Close();
        areas.Close();
        page.Close();
    }

    std::string StreetName(int32_t street) {
        if (readers.roadNames.ReadById(static_cast<uint32_t>(street)) != 0) return "";
        return Utf16ToUtf8String(readers.roadNames.Text());
    }
    // The streets of every region whose names fold equal to name, as
    // (region, street).
    std::vector<std::pair<int, int32_t>> StreetsNamed(const std::string& name) {
        if (byName_.empty()) {
            for (int r = 0; r < table.regionCount(); ++r) {
                if (table.SelectRegion(r) != 0) continue;
                int32_t first = 0, count = 0;
                table.GetRegionStreets(&first, &count);
                for (int32_t s = first; s < first + count; ++s) byName_[Folded(StreetName(s))].emplace_back(r, s);
            }
        }
        const auto it = byName_.find(Folded(name));
        return it == byName_.end() ? std::vector<std::pair<int, int32_t>>{} : it->second;
    }
    // The streets of a place (SelectPlaceStreets), by name.
    std::multiset<std::string> PlaceStreets(int region, bool city, int32_t place) {
        std::multiset<std::string> out;
        if (table.SelectPlaceStreets(region, city, place) != 0) return out;
        int32_t street = -1, start = 0;
        for (int step = 0; table.NextStreet(start, step, &street) == 0; ++step) {
            out.insert(StreetName(street));
            start = street + 1;
        }
        return out;
    }
    // The city numbers whose area-table names are name.
    std::set<uint32_t> CitiesNamed(const std::string& name) {
        std::set<uint32_t> out;
        for (uint32_t e = 0; e < areas.areaCount(); ++e) {
            search::AreaTable::Area a;
            if (areas.GetAreaEntry(e, &a) != 0) continue;
            uint32_t first = 0;
            const int n = readers.placeNames.GetTextRange(a.text, &first);
            std::u16string text(static_cast<size_t>(std::max(n, 0)), u'\0');
            readers.placeNames.ReadText(first, a.slot, n, text.data());
            if (Utf16ToUtf8String(text) == name) out.insert(a.reference);
        }
        return out;
    }
    // The point a pick names: percent along its link.
    test::LonLat PickPoint(const HouseNumberPick& p) {
        uint16_t segment = 0;
        MapPoint point;
        EXPECT_TRUE(MeasureAlongLink(readers.roads, p.link, p.percent, &segment, &point));
        test::LonLat out;
        MapToDegrees(point, &out.lon, &out.lat);
        return out;
    }
    // The streets a typed name finds in a region, by kind.
    std::set<std::string> FindStreets(int region, const std::string& typed, int kind) {
        std::vector<search::CodedChar> chars;
        for (char16_t c : Utf8ToUtf16String(typed)) {
            if (!search::IsSearchLetter(c)) continue;
            search::CodedChar cc;
            cc.ch = c;
            chars.push_back(cc);
        }
        EXPECT_EQ(0, table.SelectPlaceStreets(region, true, -1));
        BitSet found;
        found.SetRange(0, table.totalStreets());
        table.FindStreetsByName(readers.roadNames, kind, static_cast<int>(chars.size()), chars.data(), -1, &found,
                                nullptr, nullptr);
        std::set<std::string> out;
        for (uint32_t s = 0; s < table.totalStreets(); ++s) {
            if (found.Test(s)) out.insert(StreetName(static_cast<int32_t>(s)));
        }
        return out;
    }

    // Where a typed number lies on the streets named street: the best
    // pick over those streets (a match in the exact mode first) and, for
    // it, the metres from the point of its percent to target.
    struct Found {
        HouseNumberPick pick;
        double metres = 1e9;
    };
    Found Locate(const std::string& street, const std::string& typed, test::LonLat target) {
        Found best;
        for (const auto& [region, index] : StreetsNamed(street)) {
            const HouseNumberPick p = mapdump::PickHouseNumber(table, region, index, typed);
            if (p.kind == HouseNumberPick::kNone) continue;
            const bool exactMode = p.kind == HouseNumberPick::kExact || p.kind == HouseNumberPick::kInexact;
            const bool bestExact =
                best.pick.kind == HouseNumberPick::kExact || best.pick.kind == HouseNumberPick::kInexact;
            const double metres = Metres(PickPoint(p), target);
            if (best.pick.kind == HouseNumberPick::kNone || (exactMode && !bestExact) ||
                (exactMode == bestExact && metres < best.metres)) {
                best.pick = p;
                best.metres = metres;
            }
        }
        return best;
    }

    // The link of the streets named street nearest a point, with the
    // side the point lies on (2 the first, left of the link's direction;
    // 1 the second), as the picks name sides.
    struct NearLink {
        LinkRef link;
        int side = 0;
        double metres = 1e9;
    };
    NearLink NearestLink(const std::string& street, test::LonLat p) {
        NearLink best;
        const double kx = 111320.0 * std::cos(p.lat * kPi / 180), ky = 111320.0;
        for (const auto& rs : StreetsNamed(street)) {
            for (const auto& [link, line] : Lines(rs.first, rs.second)) {
                for (size_t k = 1; k < line.size(); ++k) {
                    const double ax = (line[k - 1].lon - p.lon) * kx, ay = (line[k - 1].lat - p.lat) * ky;
                    const double dx = (line[k].lon - line[k - 1].lon) * kx, dy = (line[k].lat - line[k - 1].lat) * ky;
                    const double len2 = dx * dx + dy * dy;
                    const double t = len2 > 0 ? std::clamp(-(ax * dx + ay * dy) / len2, 0.0, 1.0) : 0;
                    const double d = std::hypot(ax + t * dx, ay + t * dy);
                    if (d < best.metres) {
                        best.metres = d;
                        best.link = link;
                        // The point is left of the segment when (d x (p - a)) > 0.
                        best.side = dx * -ay - dy * -ax >= 0 ? 2 : 1;
                    }
                }
            }
        }
        return best;
    }

private:
    // The links of a street with their lines, cached.
    const std::vector<std::pair<LinkRef, std::vector<test::LonLat>>>& Lines(int region, int32_t street) {
        auto& lines = lines_[{region, street}];
        if (!lines.empty() || table.SelectRegion(region) != 0) return lines;
        search::StreetLinks links;
        table.ReadStreetLinks(street, &links);
        for (size_t t = 0; t < links.tiles.size(); ++t) {
            for (uint16_t n : links.lists[t]) {
                const LinkRef ref{links.tiles[t].column, links.tiles[t].row, n};
                std::vector<DegreePoint> pts;
                if (readers.roads.LoadTile(ref.column, ref.row) != 0) continue;
                readers.roads.GetLinkPolylineDegrees(ref.index(), &pts);
                std::vector<test::LonLat> line;
                for (const DegreePoint& d : pts) line.push_back({d.lonDeg, d.latDeg});
                lines.emplace_back(ref, std::move(line));
            }
        }
        return lines;
    }

    std::map<std::u16string, std::vector<std::pair<int, int32_t>>> byName_;
    std::map<std::pair<int, int32_t>, std::vector<std::pair<LinkRef, std::vector<test::LonLat>>>> lines_;
};

bool InExactMode(const HouseNumberPick& p) {
    return p.kind == HouseNumberPick::kExact || p.kind == HouseNumberPick::kInexact;
}

// ---- The generated town ----

class StreetTownCard : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        town_ = new test::StreetTown(test::MakeStreetTown());
        dir_ = new test::TempDir();
        const std::string path = (*dir_ / "town.osm").string();
        std::ofstream(path) << town_->osm;
        card_ = new OsmStreetCard();
        ASSERT_TRUE(card_->Build(path));
    }
    static void TearDownTestSuite() {
        delete card_;
        delete dir_;
        delete town_;
        card_ = nullptr;
        dir_ = nullptr;
        town_ = nullptr;
    }
    // The street's line in the town.
    static const std::vector<test::LonLat>& Line(const std::string& name) {
        for (const test::TownStreet& s : town_->streets) {
            if (s.name == name) return s.points;
        }
        ADD_FAILURE() << name;
        return town_->streets.front().points;
    }
    // Every number is found in the exact mode on the link of its street
    // nearest its point, on the side it stands on, within 40 m of its
    // point projected on the street; answers how many were at an end
    // number.
    static size_t ExpectFoundWhereTheyStand(const std::vector<test::TownAddress>& list) {
        size_t atEnds = 0;
        for (const test::TownAddress& a : list) {
            if (a.typed.empty()) continue;
            SCOPED_TRACE(a.street + " " + a.tagged + " typed " + a.typed);
            double off = 0;
            const test::LonLat projected = Project(a.point, Line(a.street), &off);
            const OsmStreetCard::Found f = card_->Locate(a.street, a.typed, projected);
            EXPECT_TRUE(InExactMode(f.pick)) << mapdump::HouseNumberPickName(f.pick.kind);
            EXPECT_LT(f.metres, 40.0);
            const OsmStreetCard::NearLink near = card_->NearestLink(a.street, a.point);
            EXPECT_EQ(near.link.column, f.pick.link.column);
            EXPECT_EQ(near.link.row, f.pick.link.row);
            EXPECT_EQ(near.link.index(), f.pick.link.index());
            EXPECT_EQ(near.side, f.pick.side);
            atEnds += f.pick.kind == HouseNumberPick::kExact ? 1 : 0;
        }
        return atEnds;
    }

    static test::StreetTown* town_;
    static test::TempDir* dir_;
    static OsmStreetCard* card_;
};

test::StreetTown* StreetTownCard::town_ = nullptr;
test::TempDir* StreetTownCard::dir_ = nullptr;
OsmStreetCard* StreetTownCard::card_ = nullptr;

TEST_F(StreetTownCard, TheSummaryCountsEveryAddress) {
    const cardbuilder::OsmBuildStats& s = card_->stats;
    // 78 on Lindenstrasse and its "5-7", 12a and 31 B; six ends of
    // interpolation ways; 12 + 7 + 8 on the others; the street that does
    // not exist, the house with a place only and the one without a digit.
    EXPECT_EQ(81u + 6u + 27u + 2u, s.addresses);
    EXPECT_EQ(3u, s.addressesUnplaced);
    EXPECT_EQ(s.addresses - 3, s.addressesPlaced);
    EXPECT_EQ(2u, s.addressesSimplified);  // 4bis, 7 с1
    EXPECT_EQ(3u, s.interpolations);
    EXPECT_EQ(0u, s.interpolationsSkipped);
    EXPECT_EQ(town_->interpolated.size(), s.interpolatedNumbers);
    EXPECT_EQ(1u, s.numbersLeftOver);  // 20e
    // Two regions: Grenzweg has a street in each.
    EXPECT_EQ(7u, s.streetRecords);
    EXPECT_EQ(2, card_->table.regionCount());
}

TEST_F(StreetTownCard, EveryAddressIsFoundWhereItStands) {
    const size_t atEnds = ExpectFoundWhereTheyStand(town_->addresses);
    // The numbers at the ends of a link's ranges match exactly, the
    // others inside them; both kinds occur.
    EXPECT_GT(atEnds, 20u);
    ExpectFoundWhereTheyStand(town_->interpolated);
}

TEST_F(StreetTownCard, SidesOtherSideAndNearest) {
    // Lindenstrasse runs east: odd numbers on its north (first) side.
    const auto odd = card_->Locate("Lindenstrasse", "21", town_->streets[0].points.front());
    ASSERT_TRUE(InExactMode(odd.pick));
    EXPECT_EQ(2, odd.pick.side);
    const auto even = card_->Locate("Lindenstrasse", "22", town_->streets[0].points.front());
    ASSERT_TRUE(InExactMode(even.pick));
    EXPECT_EQ(1, even.pick.side);
    // Birkenweg has odd numbers only (1 to 79).
    const auto streets = card_->StreetsNamed("Birkenweg");
    ASSERT_EQ(1u, streets.size());
    const auto [region, index] = streets.front();
    EXPECT_EQ(HouseNumberPick::kOtherSide, mapdump::PickHouseNumber(card_->table, region, index, "4").kind);
    const HouseNumberPick past = mapdump::PickHouseNumber(card_->table, region, index, "201");
    EXPECT_EQ(HouseNumberPick::kNearest, past.kind);
    EXPECT_EQ("79", past.nearest);
    // "12a" is stored with its letter, and read back as written.
    const auto letter = card_->Locate("Lindenstrasse", "12A", town_->streets[0].points.front());
    EXPECT_EQ(HouseNumberPick::kExact, letter.pick.kind);
    EXPECT_EQ(15, letter.pick.range.form);
    EXPECT_EQ('A', letter.pick.range.firstMark);
}

TEST_F(StreetTownCard, StreetsLinksAndTiles) {
    OsmStreetCard& c = *card_;
    // Lindenstrasse: five links (the tile edge cuts one), in two tiles.
    const auto linden = c.StreetsNamed("Lindenstrasse");
    ASSERT_EQ(1u, linden.size());
    ASSERT_EQ(0, c.table.SelectRegion(linden[0].first));
    search::StreetLinks links;
    EXPECT_EQ(2, c.table.ReadStreetLinks(linden[0].second, &links));
    EXPECT_EQ(5u, links.linkCount());
    EXPECT_TRUE(c.table.streetHasNumbers());
    // Grenzweg: a street in each country, a link in each.
    const auto grenz = c.StreetsNamed("Grenzweg");
    ASSERT_EQ(2u, grenz.size());
    EXPECT_EQ(0, grenz[0].first);
    EXPECT_EQ(1, grenz[1].first);
    for (const auto& [region, index] : grenz) {
        ASSERT_EQ(0, c.table.SelectRegion(region));
        EXPECT_EQ(1, c.table.ReadStreetLinks(index, &links));
        EXPECT_EQ(1u, links.linkCount());
    }
    // Its numbers stay in their country: 9 only on the Swiss street.
    EXPECT_TRUE(InExactMode(mapdump::PickHouseNumber(c.table, 1, grenz[1].second, "9")));
    EXPECT_FALSE(InExactMode(mapdump::PickHouseNumber(c.table, 0, grenz[0].second, "9")));
}

TEST_F(StreetTownCard, CitiesAndPostcodesListTheirStreets) {
    OsmStreetCard& c = *card_;
    const std::set<uint32_t> lindach = c.CitiesNamed("Lindach"), rheinau = c.CitiesNamed("Rheinau");
    ASSERT_EQ(1u, lindach.size());
    ASSERT_EQ(1u, rheinau.size());
    using Names = std::multiset<std::string>;
    EXPECT_EQ((Names{"Ahornallee", "Birkenweg", "Grenzweg", "Lindenstrasse", "Obere Gasse", "Untere Gasse"}),
              c.PlaceStreets(0, true, static_cast<int32_t>(*lindach.begin())));
    EXPECT_EQ((Names{"Grenzweg"}), c.PlaceStreets(1, true, static_cast<int32_t>(*rheinau.begin())));
    // Postcodes over all regions: 9490 and 9491 (Liechtenstein's).
    EXPECT_EQ(2u, c.table.postcodeCount());
    EXPECT_EQ((Names{"Birkenweg", "Lindenstrasse", "Untere Gasse"}), c.PlaceStreets(0, false, 0));
    EXPECT_EQ((Names{"Ahornallee", "Obere Gasse"}), c.PlaceStreets(0, false, 1));
    // Each place's position is a link of one of its streets.
    struct Place {
        int region;
        bool city;
        int32_t place;
    } places[] = {{0, true, static_cast<int32_t>(*lindach.begin())},
                  {1, true, static_cast<int32_t>(*rheinau.begin())},
                  {0, false, 0},
                  {0, false, 1}};
    for (const Place& p : places) {
        SCOPED_TRACE(std::to_string(p.region) + " " + std::to_string(p.place));
        LinkRef link;
        ASSERT_EQ(0, c.table.GetPlaceLink(p.city, p.place, &link));
        bool found = false;
        ASSERT_EQ(0, c.table.SelectPlaceStreets(p.region, p.city, p.place));
        std::vector<int32_t> streets;
        int32_t street = -1, start = 0;
        for (int step = 0; c.table.NextStreet(start, step, &street) == 0; ++step) {
            streets.push_back(street);
            start = street + 1;
        }
        for (int32_t s : streets) {
            int32_t ordinal = -1;
            c.table.FindLinkInStreet(p.region, s, link, &ordinal);
            found = found || ordinal >= 0;
        }
        EXPECT_TRUE(found);
    }
}

// What mapdump prints for a street: its line, the number ranges of its
// links and where typed numbers lie; the errors of each command.
TEST_F(StreetTownCard, MapdumpStreetCommands) {
    auto run = [&](std::vector<std::string> args, int* rc) {
        std::vector<std::string> all = {"mapdump", "card"};
        all.insert(all.end(), args.begin(), args.end());
        return test::RunCommand(
            all, [&](int argc, char** argv, std::FILE* out) { return mapdump::RunStreetDump(&card_->db, argc, argv, out); },
            rc);
    };
    auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
    int rc = 0;
    const std::string all = run({"--streets"}, &rc);
    EXPECT_EQ(0, rc);
    EXPECT_EQ(7, lines(all)) << all;
    EXPECT_NE(std::string::npos, all.find("\tname=Lindenstrasse\ttiles=")) << all;
    const std::string found = run({"--streets", "birk"}, &rc);
    EXPECT_EQ(1, lines(found)) << found;
    EXPECT_NE(std::string::npos, found.find("\tname=Birkenweg\t")) << found;
    EXPECT_NE(std::string::npos, found.find("\tkind=1\tmarks=0,1,2,3\n")) << found;
    EXPECT_EQ(2, lines(run({"--streets", "grenzweg"}, &rc)));  // one in each country
    // Birkenweg: odd numbers 1 to 79 on one side of its links.
    const std::string ranges = run({"--housenumbers", "birkenweg"}, &rc);
    EXPECT_EQ(0, rc);
    EXPECT_GE(lines(ranges), 4) << ranges;
    EXPECT_NE(std::string::npos, ranges.find("\tset=0\tside=")) << ranges;
    EXPECT_NE(std::string::npos, ranges.find("\tform=1\tparity=1\tfirst=1\t")) << ranges;
    // A typed number as the search engine places it: in a range on one
    // side, or without a side (the other side of the street, the nearest
    // number), with the street's ranges as the form's hint prints them.
    struct Typed {
        std::string street, number, match, side;
    } typed[] = {
        {"Birkenweg", "1", "exact", ""},
        {"Lindenstrasse", "21", "exact", "2"},  // odd numbers on the first side
        {"Lindenstrasse", "22", "exact", "1"},
        {"Lindenstrasse", "12a", "exact", ""},
        {"Birkenweg", "4", "approximate", "3"},  // odd numbers only
        {"Birkenweg", "201", "approximate", "3"},
        {"Birkenweg", "x", "none", ""},
    };
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.street + " " + t.number);
        const std::string line = run({"--housenumber", t.street, t.number}, &rc);
        EXPECT_EQ(0, rc);
        EXPECT_EQ(0u, line.find("match=" + t.match + "\tstreet=")) << line;
        if (!t.side.empty()) {
            EXPECT_NE(std::string::npos, line.find("\tside=" + t.side + "\t")) << line;
        }
        EXPECT_EQ(t.match == "none", line.find("\tlink=") == std::string::npos) << line;
        if (t.street == "Birkenweg") {
            EXPECT_NE(std::string::npos, line.find("\tranges=[1 ~ 79]\n")) << line;
        }
    }
    // Past the last number: where the last number (79) lies.
    auto where = [](const std::string& line) {
        const size_t at = line.find("\tlat=");
        return at == std::string::npos ? std::string() : line.substr(at, line.find("\tranges=") - at);
    };
    const std::string last = where(run({"--housenumber", "Birkenweg", "79"}, &rc));
    EXPECT_FALSE(last.empty());
    EXPECT_EQ(last, where(run({"--housenumber", "Birkenweg", "201"}, &rc)));
    EXPECT_EQ(0, rc);
    struct Failure {
        std::vector<std::string> args;
        int rc;
    } failures[] = {
        {{"--housenumber", "Nowhere Street", "1"}, 1},
        {{"--housenumbers", "Birkenweg", "--city", "Atlantis"}, 1},
        {{"--streets", "--postcode", "0000"}, 1},
        {{"--streets", "--region", "9"}, 1},
        {{"--housenumber", "Birkenweg"}, 2},
        {{"--streets", "--city", "A", "--postcode", "1"}, 2},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.args[0] + " " + f.args[1]);
        run(f.args, &rc);
        EXPECT_EQ(f.rc, rc);
    }
}

TEST_F(StreetTownCard, StreetNamesByFirstAndLaterWords) {
    using Names = std::set<std::string>;
    struct Row {
        std::string typed;
        int kind, region;
        Names names;
    } rows[] = {
        {"lin", 1, 0, {"Lindenstrasse"}},
        {"gas", 1, 0, {}},
        {"gas", 2, 0, {"Obere Gasse", "Untere Gasse"}},
        {"gas", 0, 0, {"Obere Gasse", "Untere Gasse"}},
        {"obere g", 1, 0, {"Obere Gasse"}},
        {"gren", 1, 0, {"Grenzweg"}},
        {"gren", 1, 1, {"Grenzweg"}},
        {"lin", 1, 1, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed + " kind " + std::to_string(r.kind) + " region " + std::to_string(r.region));
        EXPECT_EQ(r.names, card_->FindStreets(r.region, r.typed, r.kind));
    }
}

// ---- Real extracts ----

// What a driver types for a tagged number: "12", "12A" (one Latin
// letter, upper case), both numbers of "5-7", else its leading number.
std::vector<std::string> TypedFor(const std::string& tagged) {
    std::string t = tagged;
    while (!t.empty() && t.front() == ' ') t.erase(t.begin());
    while (!t.empty() && t.back() == ' ') t.pop_back();
    size_t k = 0;
    while (k < t.size() && std::isdigit(static_cast<unsigned char>(t[k]))) ++k;
    if (k == 0) return {};
    const std::string digits = t.substr(0, k);
    std::string rest = t.substr(k);
    const size_t letter = rest.find_first_not_of(' ');
    if (letter != std::string::npos && letter + 1 == rest.size() && std::isalpha(static_cast<unsigned char>(rest[letter])) &&
        static_cast<unsigned char>(rest[letter]) < 0x80) {
        return {digits + static_cast<char>(std::toupper(static_cast<unsigned char>(rest[letter])))};
    }
    if (rest.size() > 1 && rest[0] == '-' && std::all_of(rest.begin() + 1, rest.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        })) {
        return {digits, rest.substr(1)};
    }
    return {std::to_string(std::stoul(digits))};
}

class RealStreets : public ::testing::Test {
protected:
    static OsmStreetCard* Card(const std::string& file) {
        static std::map<std::string, std::unique_ptr<OsmStreetCard>> cards;
        auto& c = cards[file];
        if (!c) {
            c = std::make_unique<OsmStreetCard>();
            EXPECT_TRUE(c->Build(test::RealExtractPath(file)));
        }
        return c.get();
    }

    // The lines of the card's roads named (folding equal to) a name.
    static std::vector<std::vector<test::LonLat>> RoadLines(OsmStreetCard& c, const std::string& name) {
        std::vector<std::vector<test::LonLat>> out;
        const std::u16string key = Folded(name);
        for (const cardbuilder::OsmRoad& r : c.roads.roads) {
            if (r.name.empty() || Folded(r.name) != key) continue;
            std::vector<test::LonLat> line;
            for (const auto& [lon, lat] : r.coords) line.push_back({lon * 1e-5, lat * 1e-5});
            if (!line.empty()) out.push_back(std::move(line));
        }
        return out;
    }

    // Of the addresses whose street names a road of the card within 200
    // m, each number typed: how many are found in the exact mode on the
    // link of their street nearest their point, on the side they stand
    // on; how many of those at an end number; and how many within 40 m of
    // their point.
    struct AddressCheck {
        size_t near = 0, onLink = 0, atEnds = 0, within40 = 0;
    };
    static AddressCheck CheckAddresses(OsmStreetCard& c) {
        AddressCheck out;
        for (const cardbuilder::OsmAddress& a : c.places.addresses) {
            if (a.street.empty()) continue;
            const test::LonLat point{a.lon * 1e-5, a.lat * 1e-5};
            const OsmStreetCard::NearLink link = c.NearestLink(a.street, point);
            if (link.metres > 200) continue;
            for (const std::string& typed : TypedFor(a.number)) {
                ++out.near;
                const OsmStreetCard::Found f = c.Locate(a.street, typed, point);
                const bool onLink = InExactMode(f.pick) && f.pick.link.column == link.link.column &&
                                    f.pick.link.row == link.link.row && f.pick.link.index() == link.link.index() &&
                                    f.pick.side == link.side;
                out.onLink += onLink ? 1 : 0;
                out.atEnds += onLink && f.pick.kind == HouseNumberPick::kExact ? 1 : 0;
                out.within40 += InExactMode(f.pick) && f.metres < 40 ? 1 : 0;
            }
        }
        return out;
    }

    // Every named road cars may drive lies in the street list of the
    // municipality (admin_level 8) that holds its middle point.
    static void ExpectRoadsInTheirMunicipality(OsmStreetCard& c, size_t* roads) {
        struct Municipality {
            const cardbuilder::OsmArea* area;
            std::string name;
            std::set<std::string> streets;
        };
        std::vector<Municipality> list;
        for (const cardbuilder::OsmArea& a : c.places.areas) {
            if (a.adminLevel != 8) continue;
            Municipality m{&a, cardbuilder::TagValue(a.tags, "name"), {}};
            if (m.name.empty()) continue;  // no city
            for (uint32_t city : c.CitiesNamed(m.name)) {
                for (int r = 0; r < c.table.regionCount(); ++r) {
                    for (const std::string& s : c.PlaceStreets(r, true, static_cast<int32_t>(city))) m.streets.insert(s);
                }
            }
            list.push_back(std::move(m));
        }
        auto inArea = [](const cardbuilder::OsmArea& a, int32_t x, int32_t y) {
            return cardbuilder::PolygonsContain(a.polygons, x, y);
        };
        *roads = 0;
        std::set<std::string> missing;
        for (const cardbuilder::OsmRoad& r : c.roads.roads) {
            if (r.name.empty() || r.noMotor || r.coords.size() < 2) continue;
            ++*roads;
            // The point halfway along the road.
            double total = 0;
            for (size_t k = 1; k < r.coords.size(); ++k) {
                total += std::hypot(r.coords[k].first - r.coords[k - 1].first, r.coords[k].second - r.coords[k - 1].second);
            }
            double half = total / 2;
            int32_t x = r.coords.back().first, y = r.coords.back().second;
            for (size_t k = 1; k < r.coords.size(); ++k) {
                const double step = std::hypot(r.coords[k].first - r.coords[k - 1].first,
                                               r.coords[k].second - r.coords[k - 1].second);
                if (half <= step && step > 0) {
                    x = static_cast<int32_t>(std::lround(r.coords[k - 1].first + half / step * (r.coords[k].first - r.coords[k - 1].first)));
                    y = static_cast<int32_t>(std::lround(r.coords[k - 1].second + half / step * (r.coords[k].second - r.coords[k - 1].second)));
                    break;
                }
                half -= step;
            }
            // An unnamed municipality (an area of level 8 without a name)
            // is no city: the roads in it are in none.
            bool unnamed = false;
            for (const cardbuilder::OsmArea& a : c.places.areas) {
                unnamed = unnamed || (a.adminLevel == 8 && cardbuilder::TagValue(a.tags, "name").empty() && inArea(a, x, y));
            }
            if (unnamed) continue;
            for (const Municipality& m : list) {
                if (inArea(*m.area, x, y) && !m.streets.count(r.name)) missing.insert(m.name + ": " + r.name);
            }
        }
        for (const std::string& m : missing) ADD_FAILURE() << m;
    }
};

TEST_F(RealStreets, Liechtenstein) {
    OsmStreetCard& c = *Card("liechtenstein.osm.pbf");
    size_t roads = 0;
    ExpectRoadsInTheirMunicipality(c, &roads);
    EXPECT_GT(roads, 1000u);
    const AddressCheck a = CheckAddresses(c);
    EXPECT_GT(a.near, 900u);
    EXPECT_GE(a.onLink * 100, a.near * 95) << a.onLink << " of " << a.near;
    // A range places its numbers evenly along the link from its first
    // end; ranges stretched over numbers the street lacks bring them near
    // their houses. One house in nine stands more than 40 m from its
    // street, so no card reaches much above 89 %; some 75 % lie within 40 m
    // of their tagged point (60 % without stretching, 35 % with the ranges
    // turned round).
    EXPECT_GE(a.within40 * 100, a.near * 72) << a.within40 << " of " << a.near;
    // The extract draws no postcode areas: a postcode's streets are those
    // its addresses stand on.
    size_t checked = 0;
    for (const cardbuilder::OsmAddress& x : c.places.addresses) {
        if (x.postcode.empty() || x.street.empty() || checked >= 50) continue;
        search::PostcodeTable& codes = c.readers.postcodeTable;
        ASSERT_EQ(0, codes.SelectSet(1, 0));
        const std::u16string code = Utf8ToUtf16String(x.postcode);
        uint32_t index = 0;
        if (codes.FindCodes(search::PostcodeTable::kFindExact, 0, code.data(), static_cast<int>(code.size()), 1,
                            &index, 0) != 1) {
            continue;
        }
        const OsmStreetCard::NearLink link = c.NearestLink(x.street, {x.lon * 1e-5, x.lat * 1e-5});
        if (link.metres > 150) continue;
        const auto streets = c.PlaceStreets(0, false, static_cast<int32_t>(codes.region(0).before[1] + index));
        EXPECT_TRUE(std::any_of(streets.begin(), streets.end(),
                                [&](const std::string& s) { return Folded(s) == Folded(x.street); }))
            << x.postcode << " " << x.street;
        ++checked;
    }
    EXPECT_EQ(50u, checked);
    const cardbuilder::OsmBuildStats& s = c.stats;
    EXPECT_EQ(s.addresses, s.addressesPlaced + s.addressesUnplaced);
    EXPECT_EQ(c.places.addresses.size(), s.addresses);
    std::printf("liechtenstein: %zu of %zu numbers on their link and side (%zu at range ends), %zu within 40 m; "
                "%zu placed, %zu unplaced, %zu simplified, %zu left over\n",
                a.onLink, a.near, a.atEnds, a.within40, s.addressesPlaced, s.addressesUnplaced,
                s.addressesSimplified, s.numbersLeftOver);
}

TEST_F(RealStreets, Andorra) {
    OsmStreetCard& c = *Card("andorra.osm.pbf");
    // Every named road cars may drive is a street of the card.
    std::set<std::string> named;
    size_t roads = 0;
    for (const cardbuilder::OsmRoad& r : c.roads.roads) {
        if (r.name.empty() || r.noMotor) continue;
        ++roads;
        named.insert(r.name);
        EXPECT_FALSE(c.StreetsNamed(r.name).empty()) << r.name;
    }
    std::printf("andorra: %zu named car roads, %zu names\n", roads, named.size());
    const AddressCheck a = CheckAddresses(c);
    EXPECT_EQ(3u, c.places.addresses.size());
    EXPECT_EQ(3u, a.near);
    EXPECT_EQ(a.near, a.onLink);
}

}  // namespace
}  // namespace nav
