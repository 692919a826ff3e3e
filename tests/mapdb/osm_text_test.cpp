// The text layers of cards built from OpenStreetMap: the demo town read
// back link by link and at points, and a TMC-tagged fixture.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "nav/cardbuilder/osm_card.h"
#include "nav/mapdump/link_dump.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/link_dialling_code.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/road_net_level.h"
#include "nav/mapdb/time_domain.h"
#include "nav/search/code_page.h"
#include "nav/test/data_path.h"
#include "nav/test/osm_text_card.h"
#include "nav/test/temp_dir.h"
#include "nav/mapdump/text_dump.h"

namespace nav {
namespace {

using test::DataPath;

// An OSM extract built into a card and opened with the text readers.
struct OsmTextMap : test::OsmTextCardFile {
    // The road numbers come from this layer, which is opened on top of the tile index and database
    // of the base class.
    LinkRefLayer refs;

    // BuildAndOpen has to come first: it sets up the tile index and database that refs is opened
    // on. A failed build is reported here with its text, while a failed refs.Open only returns
    // false, so callers check the result.
    bool Build(const std::string& osm, const std::string& country, bool extended) {
        std::string error;
        if (!BuildAndOpen(osm, country, extended, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        return refs.Open(&readers.tileIndex, &db) == 0;
    }
    // This body runs before the base class and its members are destroyed, so refs is closed while
    // its database still exists.
    ~OsmTextMap() { refs.Close(); }
    // Returns null for an unknown id. The pointer goes into roads.roads and holds only as long as
    // that vector is unchanged.
    const cardbuilder::OsmRoad* Way(int64_t id) const {
        for (const auto& r : roads.roads) {
            if (r.wayId == id) return &r;
        }
        return nullptr;
    }
    // At turns the point into a link, and the link is then described. The tests below use language
    // 0 for the local names and 7 for French.
    RoadAtInfo RoadAt(double lat, double lon, int language = 0) {
        return DescribeRoad(readers, refs, At(lat, lon), language);
    }
};

// The town is built at the first call and then shared by the DemoText tests. They also share its
// readers, so a test loads the tile it wants before it reads links by index. The lambda returns a
// value, which rules out ASSERT_TRUE; after a failed build the tests still get the object.
OsmTextMap& Demo() {
    static std::unique_ptr<OsmTextMap> demo = [] {
        auto m = std::make_unique<OsmTextMap>();
        EXPECT_TRUE(m->Build(DataPath("../../demo/town.osm"), "de", false));
        return m;
    }();
    return *demo;
}

// The road numbers of a ref tag: split on ';', trimmed, a trailing
// direction letter (N, E, S, W, O after a blank) taken off.
std::vector<std::string> RoadNumbers(const std::string& ref) {
    // For example "B 31 S; B 294" gives "B 31" and "B 294": the first item loses its letter, the
    // second its leading blank.
    std::vector<std::string> out;
    std::string item;
    auto flush = [&] {
        while (!item.empty() && item.back() == ' ') item.pop_back();
        while (!item.empty() && item.front() == ' ') item.erase(item.begin());
        // The length test keeps the index in range and makes sure that something is left in front
        // of the blank. A ref such as "B 31S" has no blank there and stays whole.
        if (item.size() >= 3 && item[item.size() - 2] == ' ' && std::string("NESWO").find(item.back()) != std::string::npos) {
            item.resize(item.size() - 2);
        }
        // Empty items are dropped, so "B 31;;" gives one number and an empty ref gives none.
        if (!item.empty()) out.push_back(item);
        item.clear();
    };
    for (char c : ref) {
        if (c == ';') {
            flush();
        } else {
            item += c;
        }
    }
    // The last number has no ';' behind it and is still in item.
    flush();
    return out;
}

// A missing tag and a tag with an empty value both give "", so callers can't tell them apart.
std::string Tag(const cardbuilder::OsmRoad& r, const std::string& key) {
    for (const auto& [k, v] : r.tags) {
        if (k == key) return v;
    }
    return "";
}

TEST(DemoText, EveryLinkCarriesItsWaysNameAndRefs) {
    OsmTextMap& m = Demo();
    size_t links = 0;
    // The bounds are inclusive at both ends, hence the <= in both loops.
    const TileBounds b = m.readers.tileIndex.GetBounds();
    for (int16_t row = static_cast<int16_t>(b.minRow); row <= b.maxRow; ++row) {
        for (int16_t col = static_cast<int16_t>(b.minColumn); col <= b.maxColumn; ++col) {
            // A tile that doesn't load is passed over here. If it should have held links, the
            // total compared after the loops falls short.
            if (m.readers.roads.LoadTile(col, row) != 0) continue;
            for (uint32_t i = 0; i < m.readers.roads.linksLoaded(); ++i) {
                // The link word is the bare index without direction bits, since names and refs are
                // checked for the link as a whole.
                const RoadAtInfo info = DescribeRoad(m.readers, m.refs, LinkRef{col, row, static_cast<uint16_t>(i)}, 0);
                SCOPED_TRACE(testing::Message() << col << "," << row << "," << i << " way " << info.way);
                const cardbuilder::OsmRoad* way = m.Way(info.way);
                // The way is dereferenced from here on, so a null one has to end the test.
                ASSERT_NE(way, nullptr);
                const std::vector<std::string> refs = RoadNumbers(Tag(*way, "ref"));
                EXPECT_EQ(info.refs, refs);
                const std::string name = Tag(*way, "name");
                // A way's own name comes first, then its first road number. An unnamed way with
                // the ref "B 31;B 294" must be called "B 31".
                if (!name.empty()) {
                    EXPECT_EQ(info.name, name);
                } else if (!refs.empty()) {
                    EXPECT_EQ(info.name, refs[0]);
                } else if (info.name != Tag(*way, "junction:ref")) {
                    // With neither name nor ref, the way's junction:ref is accepted as the name;
                    // failing that, the name has to be empty.
                    EXPECT_EQ(info.name, "");
                }
                ++links;
            }
        }
    }
    // The builder's own count shows that the walk over the tiles missed no link.
    EXPECT_EQ(links, m.stats.links);
    EXPECT_EQ(m.stats.boundariesSkipped, 0u);
}

TEST(DemoText, RoadAtPoints) {
    OsmTextMap& m = Demo();
    struct Row {
        double lat, lon;
        int language;
        // The expected refs are one string joined with ';', empty where the road has no number.
        std::string name, refs;
        int speed, lanes;
        std::string place;
    } rows[] = {
        {48.0100, 7.9937, 0, "Hauptstrasse", "B 31;B 294", 50, 0, "Altstadt"},
        {48.0100, 7.9937, 7, "Hauptstrasse", "B 31;B 294", 50, 0, "Vieille-Ville"},
        {48.0112, 7.9910, 0, "Bergstrasse", "", 30, 0, "Altstadt"},  // 30 driving east, 50 back
        {48.0112, 8.0100, 0, "Bergstrasse", "", 30, 0, "Oststadt"},
        {48.0250, 8.0087, 0, "Bahnhofstrasse", "", 0, 2, "Oststadt"},
        {48.0300, 7.9800, 0, "A 81", "A 81", 0, 2, "Lindenau"},
        {47.9980, 8.0000, 0, "Faehrweg", "", 0, 0, "Auenheim"},
        {48.0180, 8.0095, 7, "Bahnhofstrasse", "", 50, 0, "Ville-Est"},
        {48.0100, 8.0037, 0, "Schulstrasse", "", 0, 0, "Oststadt"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.lat << "," << r.lon << " " << r.language);
        const RoadAtInfo info = m.RoadAt(r.lat, r.lon, r.language);
        EXPECT_EQ(info.name, r.name);
        std::string refs;
        // The separator goes in front of each ref but the first, which gives the form used in the
        // table.
        for (const auto& ref : info.refs) refs += (refs.empty() ? "" : ";") + ref;
        EXPECT_EQ(refs, r.refs);
        EXPECT_EQ(info.maxspeedKmh, r.speed);
        EXPECT_EQ(info.lanes, r.lanes);
        EXPECT_EQ(info.place, r.place);
        // The card is built for one country, so the number is the same at every point.
        EXPECT_EQ(info.country, 276);
    }
    // The other direction of Bergstrasse.
    const LinkRef berg = m.At(48.0112, 7.9910);
    // GetSpeedLimit takes only an index within the loaded tile, so the link's tile has to be
    // loaded first.
    ASSERT_EQ(m.readers.guidance.LoadTile(berg), 0);
    // The table above expects 30 from the road description at this same point; asked for the
    // direction from end to start, the link gives 50.
    EXPECT_EQ(m.readers.guidance.GetSpeedLimit(berg.index(), kDirEndToStart), 50);
    EXPECT_EQ(FormatRoadAt(m.RoadAt(48.0300, 7.9800)).substr(0, 5), "link=");
}

TEST(DemoText, AddressAtPoints) {
    OsmTextMap& m = Demo();
    struct Row {
        double lat, lon;
        // The address names the town, not the district: the first point lies in Altstadt in
        // RoadAtPoints but has Lindenau here.
        std::string address;
    } rows[] = {
        {48.0100, 7.9937, "Hauptstrasse | Lindenau"},
        {48.0112, 8.0100, "Bergstrasse | Lindenau"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.lat << "," << r.lon);
        MapPoint p;
        // DegreesToMap takes the longitude first, the reverse of the order in the table.
        DegreesToMap(r.lon, r.lat, &p);
        std::string line;
        ASSERT_TRUE(FormatAddressAt(m.readers, p, 0, &line));
        EXPECT_EQ(0u, line.find("link=")) << line;
        EXPECT_NE(std::string::npos, line.find("\tpct=")) << line;
        // Only the leading digits of the snapped latitude are compared, as the nearest point on
        // the road may differ a little from the point asked for.
        EXPECT_NE(std::string::npos, line.find("\tsnap=48.0")) << line;
        // The tab in front and the newline behind make this compare the whole field, so extra text
        // on either side fails.
        EXPECT_NE(std::string::npos, line.find("\taddress=" + r.address + "\n")) << line;
    }
    // Far from every road: nothing in the nine tiles.
    MapPoint far;
    DegreesToMap(9.5, 49.5, &far);
    std::string line;
    EXPECT_FALSE(FormatAddressAt(m.readers, far, 0, &line));
}

TEST(DemoText, ForkLanesAndExitSignposts) {
    OsmTextMap& m = Demo();
    // The eastbound exit 12: the motorway forks into itself and the ramp.
    const LinkRef in = m.At(48.0300, 7.9875);
    const LinkRef on = m.At(48.0300, 7.9925);
    const LinkRef ramp = m.At(48.02960, 7.99085);
    // A link word holds an index within a tile but not the tile, so the words of in and ramp can
    // only be paired if both lie in one tile.
    ASSERT_EQ(in.column, ramp.column);
    ASSERT_EQ(m.readers.guidance.LoadTile(in), 0);
    // The low 14 bits hold the index and the top two the direction of travel.
    const uint16_t inWord = in.index() | kDirStartToEnd;
    EXPECT_TRUE(m.readers.guidance.FindTurnPair(inWord, on.index() | kDirStartToEnd));
    EXPECT_TRUE(m.readers.guidance.FindTurnPair(inWord, ramp.index() | kDirStartToEnd));
    ASSERT_EQ(m.readers.roads.LoadTileForLink(in), 0);
    // The level belongs to the tile just loaded, so it is fetched after LoadTileForLink and used
    // before another tile is loaded.
    const RoadNetLevel* level = m.readers.roads.NetLevelForLink(in.index());
    ASSERT_NE(level, nullptr);
    // The fork sets the flag on the link leading up to it. The value next to it must stay 0, which
    // shows that the flag doesn't leak into it, and the motorway beyond the fork has no flag.
    EXPECT_EQ(level->GetLinkValueAFlag(in.index()), 1);
    EXPECT_EQ(level->GetLinkValueA(inWord), 0);  // still time zone 0
    EXPECT_EQ(level->GetLinkValueAFlag(on.index()), 0);

    // Exit 12, towards B 31 south, Lindenau and Auenheim.
    ASSERT_EQ(m.readers.guidance.LoadTile(ramp), 0);
    // The junction is asked for on the ramp, with the arriving link given as tile and word. The
    // SignItem calls below name no link: they read the junction this call found, so it has to
    // succeed first.
    ASSERT_EQ(m.readers.guidance.GetJunctionInfo(ramp.index(), in.column, in.row, inWord, true), 1);
    EXPECT_EQ(m.readers.guidance.SignItemText(1, 0), u"12");
    // The first argument picks the kind of entry: 1 is the exit number, 2 the road numbers and 3
    // the places.
    ASSERT_EQ(m.readers.guidance.SignItemCount(2), 1);
    EXPECT_EQ(m.readers.guidance.SignItemText(2, 0), u"B 31");
    // The direction letter is kept apart from the road number, so the text above is "B 31" without
    // it.
    EXPECT_EQ(m.readers.guidance.SignItemLetter(2, 0), 'S');
    ASSERT_EQ(m.readers.guidance.SignItemCount(3), 2);
    EXPECT_EQ(m.readers.guidance.SignItemText(3, 0), u"Lindenau");
    EXPECT_EQ(m.readers.guidance.SignItemText(3, 1), u"Auenheim");
    // This comes after the sign checks because it asks for a junction anew. The same pair of links
    // gives none when the last argument is false.
    EXPECT_EQ(m.readers.guidance.GetJunctionInfo(ramp.index(), in.column, in.row, inWord, false), 0);
    // The ramp also carries the exit number among its names.
    ASSERT_EQ(m.readers.linkNames.LoadTile(ramp), 0);
    EXPECT_EQ(m.readers.linkNames.HasKind2Name(ramp.index()), 1);

    // Bahnhofstrasse northbound: left onto the westbound ramp, right onto
    // the eastbound one.
    const LinkRef street = m.At(48.0270, 8.0087);
    const LinkRef west = m.At(48.02910, 8.00820);
    const LinkRef east = m.At(48.02885, 8.00970);
    ASSERT_EQ(m.readers.guidance.LoadTile(street), 0);
    // The search selects the lane entries that GetMatchInfo, CopyMatchData and GetMatchItems then
    // read, so it has to run before them and on the street's own tile.
    ASSERT_EQ(m.readers.guidance.SearchLinkLanes(street.index() | kDirStartToEnd), 1);
    uint16_t dirs = 0;
    ASSERT_EQ(m.readers.guidance.GetMatchInfo(&dirs), 2);
    EXPECT_EQ(dirs, kDirStartToEnd);
    // CopyMatchData is given no size, so the array needs room for the two matches asserted above.
    LaneItem items[2];
    ASSERT_EQ(m.readers.guidance.CopyMatchData(items), 0);
    EXPECT_EQ(items[0].slots[1][1], 2);  // left, driving 0x8000
    EXPECT_EQ(items[1].slots[2][1], 2);  // right
    std::vector<std::vector<LinkRef>> to;
    ASSERT_EQ(m.readers.guidance.GetMatchItems(0, &to), 1);
    EXPECT_EQ(to[0][0].word, west.index() | kDirStartToEnd);
    // Emptied so that to[0] below can only come from the second match.
    to.clear();
    ASSERT_EQ(m.readers.guidance.GetMatchItems(1, &to), 1);
    EXPECT_EQ(to[0][0].word, east.index() | kDirStartToEnd);
}

TEST(DemoText, ConditionalLimitAndTunnel) {
    OsmTextMap& m = Demo();
    const LinkRef school = m.At(48.0100, 8.0037);
    ASSERT_EQ(m.readers.guidance.LoadTile(school), 0);
    GuidanceCondition c;
    // The condition found here carries both the limit of 30 and the time domain that says when it
    // applies.
    ASSERT_EQ(m.readers.guidance.FindCondition(school.index(), &c), 1);
    EXPECT_EQ(GuidanceInfoLayer::GetKind24Value(c), 30);
    ASSERT_NE(c.timeDomain, 0xFFFF);
    // Time domains are evaluated by the road level, so the link's tile has to be loaded in the
    // road network as well as in the guidance layer.
    ASSERT_EQ(m.readers.roads.LoadTileForLink(school), 0);
    const RoadNetLevel* level = m.readers.roads.NetLevelForLink(school.index());
    int active = 0;
    // Wednesday 08:00 and 18:00 local summer time, Sunday 10:00.
    ASSERT_EQ(level->IsTimeRestrictionActive(0, c.timeDomain, TmToSeconds({2026, 7, 15, 6, 0, 0, 3}), 0, &active), 1);
    EXPECT_EQ(active, 1);
    // The times are passed in UTC, two hours behind local summer time, so 16 here is 18:00 on the
    // road. The last field is the weekday, with Sunday as 0. The return value stays 1 even when
    // the restriction is off; the answer is in active.
    ASSERT_EQ(level->IsTimeRestrictionActive(0, c.timeDomain, TmToSeconds({2026, 7, 15, 16, 0, 0, 3}), 0, &active), 1);
    EXPECT_EQ(active, 0);
    ASSERT_EQ(level->IsTimeRestrictionActive(0, c.timeDomain, TmToSeconds({2026, 7, 19, 8, 0, 0, 0}), 0, &active), 1);
    EXPECT_EQ(active, 0);

    const LinkRef works = m.At(48.0245, 8.0170);
    ASSERT_EQ(m.readers.roads.LoadTileForLink(works), 0);
    // Only bit 0x20 is compared, so the link may have other attribute bits set.
    EXPECT_EQ(m.readers.roads.GetLinkAttrByte(works.index()) & 0x20, 0x20);
}

// A card built for a country: phone numbers on its links take the
// country's dialling code, whichever way the link is taken; built for no
// country its links lie in no place and numbers stay national.
TEST(OsmPlaces, PhoneNumbersTakeTheCardsDiallingCode) {
    struct Row {
        const char* country;
        int code;
        std::u16string_view text;
    } rows[] = {{"gb", 44, u"+44 (0)20 7946 0018"}, {"cz", 420, u"+420 (0)20 7946 0018"}, {"", 0, u"20 7946 0018"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.country);
        // The country is fixed when the card is built, so each row needs a card of its own.
        OsmTextMap m;
        ASSERT_TRUE(m.Build(DataPath("osm/crossing.osm"), r.country, false));
        const LinkRef north = m.At(48.0105, 8.0100);
        // The bare index and both directions have to find the same place, so the lookup must not
        // take the direction bits as part of the index.
        for (const uint16_t dir : {uint16_t{0}, kDirEndToStart, kDirStartToEnd}) {
            const LinkRef link{north.column, north.row, static_cast<uint16_t>(north.index() | dir)};
            LinkDiallingCode source(m.readers.places, m.readers.placeTable, link);
            EXPECT_EQ(source.DiallingCode(), r.code);
            char16_t out[40];
            // The text is read back by the returned length, not up to a terminator. The longest
            // one expected has 20 characters, half of what out holds.
            const size_t n = FormatPhoneNumber(&source, u"20 7946 0018", out);
            EXPECT_EQ(std::u16string_view(out, n), r.text);
        }
    }
}

// Postcodes from a way's own postal_code and from a postcode area reach
// the address text; a road outside every area has none. All codes are
// five digits: the table stores them as numbers.
TEST(OsmPostcodes, AddressTextsCarryThePostcode) {
    OsmTextMap m;
    ASSERT_TRUE(m.Build(DataPath("osm/postcodes.osm"), "de", false));
    ASSERT_TRUE(m.readers.postcodeTable.isOpen());
    EXPECT_TRUE(m.readers.showPostcodes);
    ASSERT_EQ(1, m.readers.postcodeTable.regionCount());
    EXPECT_EQ(0x85000002u, m.readers.postcodeTable.region(0).descriptor[1]);
    // Set 0 holds the same codes, each with a position.
    EXPECT_EQ(m.readers.postcodeTable.region(0).descriptor[1], m.readers.postcodeTable.region(0).descriptor[0]);
    struct Row {
        double lat, lon;
        // The street stands before the bar, the postcode and town after it. Where there is no
        // postcode its comma goes too.
        std::string address;
    } rows[] = {
        {50.0001, 9.0050, "Hauptstrasse | 79100, Altdorf"},
        {50.0101, 9.0200, "Bergweg | 79102, Altdorf"},
        {50.0001, 8.9800, "Feldweg | Altdorf"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.address);
        MapPoint p;
        DegreesToMap(r.lon, r.lat, &p);
        std::string line;
        ASSERT_TRUE(FormatAddressAt(m.readers, p, 0, &line));
        // Since the whole field is compared, Feldweg would fail if it were given a neighbour's
        // postcode.
        EXPECT_NE(std::string::npos, line.find("\taddress=" + r.address + "\n")) << line;
    }
}

// Codes that are not all digits are stored as texts; in gb the postcode
// follows the street on its line.
TEST(OsmPostcodes, TextCodesInTheCountrysLayout) {
    OsmTextMap m;
    ASSERT_TRUE(m.Build(DataPath("osm/lefthand_gb.osm"), "gb", false));
    ASSERT_EQ(1, m.readers.postcodeTable.regionCount());
    // The all-digit table in the test above has 0x85 in the high byte of this word; the text table
    // has nothing there.
    EXPECT_EQ(2u, m.readers.postcodeTable.region(0).descriptor[1]);
    struct Row {
        double lat, lon;
        std::string address;
    } rows[] = {
        {51.498473, -0.130000, "Whitehall, SW1A 2AA | Westminster"},
        {51.501527, -0.130000, "Haymarket, SW1Y 4HT | Westminster"},
        {51.498653, -0.115714, "Embankment | Westminster"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.address);
        MapPoint p;
        DegreesToMap(r.lon, r.lat, &p);
        std::string line;
        ASSERT_TRUE(FormatAddressAt(m.readers, p, 0, &line));
        EXPECT_NE(std::string::npos, line.find("\taddress=" + r.address + "\n")) << line;
    }
}

TEST(OsmTmc, TablesFromTaggedNodesAndWays) {
    OsmTextMap m;
    ASSERT_TRUE(m.Build(DataPath("osm/tmc.osm"), "de", true));
    // Country id 58 is RDS country code 13: service 13 << 6 | 1. The list
    // of country id 5 has no service and is left out.
    EXPECT_EQ(m.stats.tmcLocations, 4u);
    EXPECT_EQ(m.stats.tmcPoints, 3u);
    EXPECT_EQ(m.stats.tmcUnknownLists, 1u);
    TmcLocationTable t;
    // The table reads from m.db. As t is declared after m, it is destroyed first.
    ASSERT_EQ(t.Open(&m.db), 0);
    const uint16_t table = 13 * 64 + 1;
    // FindLocation makes the location current. The getters below take no location code and answer
    // for the current one, so the order of lookups and reads matters.
    ASSERT_EQ(t.FindLocation(table, 4102), 0);
    EXPECT_EQ(t.current().kind, 0);
    // The two neighbours along the road: 4101 in the negative direction and 4103 in the positive.
    EXPECT_EQ(t.current().negative, 4101);
    EXPECT_EQ(t.current().positive, 4103);
    std::u16string text;
    ASSERT_GT(t.GetPrimaryName(0, &text), 0);
    EXPECT_EQ(text, u"Ausfahrt Mitte");
    ASSERT_GT(t.GetPrimaryName(7, &text), 0);
    EXPECT_EQ(text, u"Sortie Centre");
    std::string number;
    ASSERT_GT(t.GetRoadNumber(&number), 0);
    EXPECT_EQ(number, "A 5");
    ASSERT_GT(t.GetLinearRoadName(7, &text), 0);
    EXPECT_EQ(text, u"Autoroute de la vallee");
    // The motorway is one-way: list 0 holds the link driven from 4101 to
    // the point; list 1 (from 4103, against the motorway) none.
    const std::string line = FormatTmcLocation(t, 7);
    EXPECT_EQ(line, "kind=point\tname1=Sortie Centre\tname2=-\troad=Autoroute de la vallee\troadnum=A 5\tneg=4101\t"
                    "pos=4103\tlinks=1\n");
    const auto groups = t.LinkGroups();
    // One group means that only list 0 has links; the empty list 1 gives no group.
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].words.size(), 1u);
    char lists[64];
    // Tile and link index depend on how the card was built, so the expected text is made from the
    // group itself. Its longest form has 36 characters and fits the buffer.
    std::snprintf(lists, sizeof lists, "list=0\ttile=%u\twords=0x%04X\n", groups[0].tile, groups[0].words[0]);
    EXPECT_EQ(FormatTmcLinkLists(t), lists);
    EXPECT_EQ(groups[0].words[0] & 0xC000, 0x8000);
    // Only a German name: French falls back to it.
    ASSERT_EQ(t.FindLocation(table, 4103), 0);
    ASSERT_GT(t.GetPrimaryName(7, &text), 0);
    EXPECT_EQ(text, u"Kreuz Ost");
    ASSERT_EQ(t.FindLocation(table, 4000), 0);
    EXPECT_EQ(t.current().kind, 1);
    // Both misses give the same error: a table the card doesn't have, and an unknown location in a
    // table it has.
    EXPECT_EQ(t.FindLocation(5 * 64 + 2, 7), kTmcNotFound);
    EXPECT_EQ(t.FindLocation(table, 9999), kTmcNotFound);
}

}  // namespace
}  // namespace nav
