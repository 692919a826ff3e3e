// The demonstration town as the address steps of the search read it: the
// place flags that tell same-named streets apart and split long roads by
// municipality, the one street whose name stands in both districts, the
// postal-code area on its links and its codes in both postcode sets, and
// a street that leaves the town for the next village.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "nav/mapdb/geodesy.h"
#include "nav/search/area_table.h"
#include "nav/search/code_page.h"
#include "nav/search/house_number_table.h"
#include "nav/test/data_path.h"
#include "nav/test/osm_text_card.h"
#include "nav/test/real_extracts.h"
#include "nav/text/text.h"

namespace nav::address_town_test {
namespace {

constexpr uint8_t kLevelBits = 0x07;
constexpr uint8_t kQualifyingBits = 0x18;  // bit 3 must be set, bit 4 clear
constexpr uint8_t kQualifying = 0x08;
constexpr uint16_t kTopPlaceFlag = 0x20;
constexpr uint16_t kNamedFlag = 0x40;

struct TownCard : test::OsmTextCardFile {
    search::CodePage page;
    search::AreaTable areas;
    search::HouseNumberTable streets;

    ~TownCard() {
        streets.Close();
        areas.Close();
        page.Close();
    }
};

class DemoTownAddressTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        card_ = new TownCard();
        std::string error;
        if (!card_->BuildAndOpen(test::DemoPath(), "de", false, &error)) {
            error_ = new std::string(error);
            return;
        }
        if (card_->page.Open(&card_->db, false) != 0 || card_->areas.Open(&card_->db, &card_->page) != 0 ||
            card_->streets.Open(&card_->db, &card_->page, card_->readers.roadNames.nameCount()) != 0) {
            error_ = new std::string("the search readers do not open");
        }
    }
    static void TearDownTestSuite() {
        delete card_;
        card_ = nullptr;
        delete error_;
        error_ = nullptr;
    }
    void SetUp() override { ASSERT_EQ(error_, nullptr) << *error_; }

    static PlaceTable& Places() { return card_->readers.placeTable; }

    static std::string PlaceName(int32_t place) {
        std::u16string text;
        card_->readers.placeNames.ReadName(static_cast<uint32_t>(Places().GetValue32(place)), 0, 256, &text);
        return Utf16ToUtf8String(text);
    }
    // Every place of a name.
    static std::vector<int32_t> PlacesNamed(const std::string& name) {
        std::vector<int32_t> out;
        for (uint32_t p = 0; p < Places().placeCount(); ++p) {
            if (PlaceName(static_cast<int32_t>(p)) == name) out.push_back(static_cast<int32_t>(p));
        }
        return out;
    }
    // The byte the street rules read for a place: that of the place its
    // name entry leads to.
    static uint8_t RuleByte(int32_t place) {
        uint8_t b = 0;
        Places().GetByte(Places().GetIndirect(Places().GetValue32(place)), &b);
        return b;
    }
    static uint16_t NameFlags(int32_t place) { return Places().GetValue16(Places().GetValue32(place), nullptr); }
    // The highest place of the chain above a place whose name entry is a
    // top place, -1 when none.
    static int32_t TopPlaceOf(int32_t place) {
        int32_t top = -1;
        for (uint32_t guard = 0; place >= 0 && guard <= Places().placeCount(); ++guard) {
            if (NameFlags(place) & kTopPlaceFlag) top = place;
            place = Places().GetParent(place);
        }
        return top;
    }

    // The one street of the region named name (a failure when not one).
    static int32_t StreetNamed(const std::string& name) {
        int32_t found = -1, first = 0, count = 0;
        EXPECT_EQ(card_->streets.SelectRegion(0), 0);
        card_->streets.GetRegionStreets(&first, &count);
        for (int32_t s = first; s < first + count; ++s) {
            if (card_->readers.roadNames.ReadById(static_cast<uint32_t>(s)) != 0) continue;
            if (Utf16ToUtf8String(card_->readers.roadNames.Text()) != name) continue;
            EXPECT_EQ(found, -1) << name << " is more than one street";
            found = s;
        }
        EXPECT_NE(found, -1) << name;
        return found;
    }
    static std::vector<LinkRef> StreetLinks(int32_t street) {
        std::vector<LinkRef> out;
        search::StreetLinks links;
        EXPECT_GT(card_->streets.ReadStreetLinks(street, &links), 0);
        for (size_t t = 0; t < links.tiles.size(); ++t) {
            for (uint16_t n : links.lists[t]) out.push_back({links.tiles[t].column, links.tiles[t].row, n});
        }
        return out;
    }
    // A link's first- and second-side entry in a link-place layer.
    static std::pair<int32_t, int32_t> Sides(LinkPlaceLayer& layer, const LinkRef& link) {
        int32_t first = -1, second = -1;
        EXPECT_EQ(layer.LoadTile(link), 0);
        layer.GetPlaces(link.index(), &first, &second);
        return {first, second};
    }
    static std::vector<DegreePoint> Line(const LinkRef& link) {
        std::vector<DegreePoint> pts;
        EXPECT_EQ(card_->readers.roads.LoadTile(link.column, link.row), 0);
        card_->readers.roads.GetLinkPolylineDegrees(link.index(), &pts);
        return pts;
    }
    static std::string CodeOfNumber(int32_t number) {
        char16_t text[search::PostcodeTable::kMaxCodeText];
        const int n = card_->readers.postcodeTable.GetNumberedCodeText(static_cast<uint32_t>(number),
                                                                       search::PostcodeTable::kMaxCodeText, text);
        return Utf16ToUtf8String(std::u16string(text, static_cast<size_t>(std::max(n, 0))));
    }
    // The town itself: the area above its districts.
    static int32_t Town() {
        const std::vector<int32_t> old = PlacesNamed("Altstadt");
        return old.size() == 1 ? Places().GetParent(old.front()) : -1;
    }
    static bool InTown(int32_t place) {
        for (uint32_t guard = 0; place >= 0 && guard <= Places().placeCount(); ++guard) {
            if (place == Town()) return true;
            place = Places().GetParent(place);
        }
        return false;
    }

    static TownCard* card_;
    static std::string* error_;
};

TownCard* DemoTownAddressTest::card_ = nullptr;
std::string* DemoTownAddressTest::error_ = nullptr;

// Districts and undivided municipalities tell same-named streets apart; a
// municipality divided into districts does not (its districts do), yet it
// is the top place a road through several places is split by.
TEST_F(DemoTownAddressTest, PlaceFlags) {
    const int32_t town = Town();
    ASSERT_GE(town, 0);
    EXPECT_EQ(PlaceName(town), "Lindenau");
    const struct {
        std::string name;
        int32_t place;
        uint8_t level;
        bool qualifying, top;
    } cases[] = {
        {"Lindenau (boundary)", town, 3, false, true},
        {"Altstadt", PlacesNamed("Altstadt").at(0), 4, true, false},
        {"Oststadt", PlacesNamed("Oststadt").at(0), 4, true, false},
        {"Bahnhofsviertel (suburb node)", PlacesNamed("Bahnhofsviertel").at(0), 4, true, false},
        {"Auenheim (village node)", PlacesNamed("Auenheim").at(0), 3, true, true},
        {"Eckhof (hamlet node)", PlacesNamed("Eckhof").at(0), 3, true, true},
        {"the country", 0, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The street rules reach a place's byte through its name entry.
        EXPECT_EQ(Places().GetIndirect(Places().GetValue32(c.place)), c.place);
        EXPECT_EQ(RuleByte(c.place) & kLevelBits, c.level);
        EXPECT_EQ((RuleByte(c.place) & kQualifyingBits) == kQualifying, c.qualifying);
        EXPECT_EQ((NameFlags(c.place) & kTopPlaceFlag) != 0, c.top);
        EXPECT_EQ((NameFlags(c.place) & kNamedFlag) != 0, c.level == 3);
    }
    // Both districts and the suburb lie in the town.
    for (const char* d : {"Altstadt", "Oststadt", "Bahnhofsviertel"}) {
        EXPECT_EQ(Places().GetParent(PlacesNamed(d).at(0)), town) << d;
    }
}

// Lerchenweg, one dead end in each district: one street of the table,
// listed among the town's streets, whose links lie on both sides in one
// of the two districts each, both of them qualifying.
TEST_F(DemoTownAddressTest, OneStreetNameInTwoDistricts) {
    const int32_t street = StreetNamed("Lerchenweg");
    ASSERT_GE(street, 0);
    std::set<std::string> districts;
    for (const LinkRef& link : StreetLinks(street)) {
        const auto [first, second] = Sides(card_->readers.places, link);
        EXPECT_EQ(first, second);
        ASSERT_GE(first, 0);
        EXPECT_EQ(RuleByte(first) & kQualifyingBits, kQualifying) << PlaceName(first);
        EXPECT_EQ(Places().GetParent(first), Town());
        districts.insert(PlaceName(first));
    }
    EXPECT_EQ(districts, (std::set<std::string>{"Altstadt", "Oststadt"}));

    // The town's streets hold it once.
    std::set<uint32_t> towns;
    for (uint32_t e = 0; e < card_->areas.areaCount(); ++e) {
        search::AreaTable::Area a;
        if (card_->areas.GetAreaEntry(e, &a) != 0) continue;
        uint32_t index = 0;
        uint8_t kind = 0;
        if (card_->areas.GetPlaces(a.reference, &index, &kind, 1) == 1 && kind == 0 &&
            static_cast<int32_t>(index) == Town()) {
            towns.insert(a.reference);
        }
    }
    ASSERT_EQ(towns.size(), 1u);
    ASSERT_EQ(card_->streets.SelectPlaceStreets(0, true, static_cast<int32_t>(*towns.begin())), 0);
    int listed = 0;
    int32_t s = -1, start = 0;
    for (int step = 0; card_->streets.NextStreet(start, step, &s) == 0; ++step) {
        listed += s == street;
        start = s + 1;
    }
    EXPECT_EQ(listed, 1);
}

// The postal-code area 79123 lies on both sides of the eastern Lerchenweg
// (layer B), not on the western one; both codes, 79123 (area and
// addresses) and 79117 (addresses only), stand in set 1 and in set 0 with
// the middle of their addresses as position and a link.
TEST_F(DemoTownAddressTest, PostcodeAreaAndCodes) {
    for (const LinkRef& link : StreetLinks(StreetNamed("Lerchenweg"))) {
        const auto [place, ignored] = Sides(card_->readers.places, link);
        const auto [first, second] = Sides(card_->readers.postcodes, link);
        if (PlaceName(place) == "Oststadt") {
            EXPECT_EQ(CodeOfNumber(first), "79123");
            EXPECT_EQ(second, first);
        } else {
            EXPECT_EQ(first, -1);
            EXPECT_EQ(second, -1);
        }
    }

    search::PostcodeTable& table = card_->readers.postcodeTable;
    ASSERT_EQ(table.regionCount(), 1);
    const struct {
        std::string code;
        double lon, lat;  // the middle of its addresses
    } codes[] = {{"79117", 7.9885, 48.0223}, {"79123", 8.0064, 48.0223}};
    for (int set : {1, 0}) {
        ASSERT_EQ(table.SelectSet(set, 0), 0) << set;
        ASSERT_EQ(table.region(0).count(set), 2u);
        for (uint32_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(codes[i].code + " in set " + std::to_string(set));
            char16_t text[search::PostcodeTable::kMaxCodeText];
            const int n = table.GetCodeText(i, search::PostcodeTable::kMaxCodeText, text);
            EXPECT_EQ(Utf16ToUtf8String(std::u16string(text, static_cast<size_t>(std::max(n, 0)))), codes[i].code);
            if (set == 1) continue;
            uint32_t x = 0, y = 0;
            ASSERT_EQ(table.GetCodePosition(i, &x, &y), 0);
            const double lon = (static_cast<int32_t>(x) + card_->file.header().originLon) * 1e-5;
            const double lat = (static_cast<int32_t>(y) + card_->file.header().originLat) * 1e-5;
            EXPECT_NEAR(lon, codes[i].lon, 2e-5);
            EXPECT_NEAR(lat, codes[i].lat, 2e-5);
            LinkRef link;
            uint16_t word = 0;
            ASSERT_EQ(table.GetCodeLink(i, &link.column, &link.row, &word), 0);
            link.word = word;
            if (codes[i].code == "79123") {
                EXPECT_EQ(CodeOfNumber(Sides(card_->readers.postcodes, link).first), "79123");
            }
        }
    }
}

// Faehrweg leaves the town and meets Auweg by the village Auenheim: the
// two streets share an end outside the town, and Faehrweg runs through two
// top places, the town and the village.
TEST_F(DemoTownAddressTest, CrossingOutsideTheTown) {
    const std::vector<LinkRef> ferryRoad = StreetLinks(StreetNamed("Faehrweg"));
    const std::vector<LinkRef> meadowRoad = StreetLinks(StreetNamed("Auweg"));
    // Where they meet (a tile edge may cut a street there: one point).
    std::set<std::pair<long, long>> meetings;
    for (const LinkRef& a : ferryRoad) {
        const std::vector<DegreePoint> la = Line(a);
        for (const LinkRef& b : meadowRoad) {
            const std::vector<DegreePoint> lb = Line(b);
            for (const DegreePoint& p : {la.front(), la.back()}) {
                for (const DegreePoint& q : {lb.front(), lb.back()}) {
                    if (std::abs(p.lonDeg - q.lonDeg) > 2e-5 || std::abs(p.latDeg - q.latDeg) > 2e-5) continue;
                    meetings.insert({std::lround(p.lonDeg * 1e4), std::lround(p.latDeg * 1e4)});
                    for (const LinkRef& l : {a, b}) {
                        const auto [first, second] = Sides(card_->readers.places, l);
                        for (int32_t side : {first, second}) {
                            if (side < 0) continue;
                            EXPECT_FALSE(InTown(side)) << PlaceName(side);
                            EXPECT_EQ(PlaceName(side), "Auenheim");
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(meetings, (std::set<std::pair<long, long>>{{80000, 479960}}));

    std::set<std::string> tops;
    for (const LinkRef& l : ferryRoad) {
        const auto [first, second] = Sides(card_->readers.places, l);
        for (int32_t side : {first, second}) {
            if (side >= 0 && TopPlaceOf(side) >= 0) tops.insert(PlaceName(TopPlaceOf(side)));
        }
    }
    EXPECT_EQ(tops, (std::set<std::string>{"Auenheim", "Lindenau"}));
}

// On the real extracts: the qualifying mark and the top-place flag stand
// where the street rules look for them, and every code of set 0 has its
// position within the card and a link.
class RealAddressPlaces : public ::testing::TestWithParam<const char*> {};

TEST_P(RealAddressPlaces, FlagsAndPostcodePositions) {
    TownCard card;
    std::string error;
    ASSERT_TRUE(card.BuildAndOpen(test::RealExtractPath(GetParam()), "", false, &error)) << error;
    PlaceTable& places = card.readers.placeTable;
    const int32_t count = static_cast<int32_t>(places.placeCount());
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    std::vector<bool> divided(static_cast<size_t>(count), false);
    for (int32_t p = 0; p < count; ++p) {
        ASSERT_EQ(places.GetIndirect(places.GetValue32(p)), p);
        places.GetByte(p, &bytes[static_cast<size_t>(p)]);
    }
    auto levelOf = [&](int32_t p) { return bytes[static_cast<size_t>(p)] & kLevelBits; };
    for (int32_t p = 0; p < count; ++p) {
        const int32_t up = places.GetParent(p);
        if (levelOf(p) == 4 && up >= 0 && levelOf(up) == 3) divided[static_cast<size_t>(up)] = true;
    }
    size_t qualifying = 0, tops = 0, municipalities = 0, districts = 0;
    for (int32_t p = 0; p < count; ++p) {
        const uint8_t b = bytes[static_cast<size_t>(p)];
        const int level = b & kLevelBits;
        const bool q = (b & kQualifyingBits) == kQualifying;
        const bool top = (places.GetValue16(places.GetValue32(p), nullptr) & kTopPlaceFlag) != 0;
        municipalities += level == 3;
        districts += level == 4;
        qualifying += q;
        tops += top;
        EXPECT_EQ(q, level == 4 || (level == 3 && !divided[static_cast<size_t>(p)])) << p;
        // A district is a top place only where no municipality holds it
        // (a card of one city's districts).
        bool inMunicipality = false;
        for (int32_t up = places.GetParent(p), guard = 0; up >= 0 && guard <= count;
             up = places.GetParent(up), ++guard) {
            inMunicipality = inMunicipality || levelOf(up) == 3;
        }
        EXPECT_EQ(top, level == 3 || (level == 4 && !inMunicipality)) << p;
    }

    search::PostcodeTable& codes = card.readers.postcodeTable;
    size_t positioned = 0, total = 0;
    for (int r = 0; r < codes.regionCount(); ++r) {
        if (codes.SelectSet(0, r) != 0) continue;
        for (uint32_t i = 0; i < codes.region(r).count(0); ++i) {
            ++total;
            uint32_t x = 0, y = 0;
            int16_t column = 0, row = 0;
            uint16_t word = 0;
            if (codes.GetCodePosition(i, &x, &y) != 0) continue;
            const double lon = (static_cast<int32_t>(x) + card.file.header().originLon) * 1e-5;
            const double lat = (static_cast<int32_t>(y) + card.file.header().originLat) * 1e-5;
            // Every extract lies within a degree of its card's origin.
            EXPECT_NEAR(lon, card.file.header().originLon * 1e-5, 1.0);
            EXPECT_NEAR(lat, card.file.header().originLat * 1e-5, 1.0);
            EXPECT_EQ(codes.GetCodeLink(i, &column, &row, &word), 0) << i;
            ++positioned;
        }
    }
    EXPECT_EQ(positioned, total);
    std::printf("%s: %d places, %zu municipalities, %zu districts, %zu qualifying, %zu top places; "
                "%zu postcodes in set 0, %zu with positions; %zu addresses with a postcode\n",
                GetParam(), count, municipalities, districts, qualifying, tops, total, positioned,
                card.places.addressPostcodes.size());
}

INSTANTIATE_TEST_SUITE_P(Extracts, RealAddressPlaces,
                         ::testing::Values("liechtenstein.osm.pbf", "andorra.osm.pbf", "campo-grande.osm.pbf"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             return test::RealExtractTestName(i.param);
                         });

}  // namespace
}  // namespace nav::address_town_test
