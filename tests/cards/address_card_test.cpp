// The address card reads back, through the readers the engine uses, as
// its header describes it: a fixture that drifted from its description
// would let the engine tests built on it pass or fail for the wrong
// reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "nav/mapdb/link_names.h"
#include "nav/test/address_card.h"

namespace nav::test {
namespace {

// GoogleTest builds a new fixture object for each test, so each starts on a freshly opened card.
// The readers keep state between calls (selected region, current street, loaded tile), and none of
// it carries over from one test to the next.
class AddressCardTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests use the readers
    // without checking again that the card opened.
    void SetUp() override { ASSERT_EQ(card_.Open(), 0); }

    // The street's links as the street table lists them.
    std::vector<LinkRef> TableLinks(std::u16string_view street) {
        search::StreetLinks links;
        EXPECT_EQ(card_.streets.SelectRegion(0), 0);
        // The read also makes this street the current one in card_.streets. The house-number calls
        // take no street and answer for the one read last.
        card_.streets.ReadStreetLinks(card_.Street(street), &links);
        std::vector<LinkRef> out;
        // lists[t] holds the links of tiles[t]. Flattening keeps tile order, then list order, and
        // the comparison with FixtureLinks goes position by position, so the order counts.
        for (size_t t = 0; t < links.tiles.size(); ++t) {
            for (uint16_t l : links.lists[t]) out.push_back({links.tiles[t].column, links.tiles[t].row, l});
        }
        return out;
    }

    // The fixture's links of a street (Link until it answers none).
    std::vector<LinkRef> FixtureLinks(std::u16string_view street) {
        std::vector<LinkRef> out;
        for (int k = 0;; ++k) {
            const LinkRef l = card_.Link(street, k);
            // The word 0xFFFF is the loop's one way out. k counts up from 0, so the result holds
            // the links in the order in which card_.Link numbers them.
            if (l.word == 0xFFFF) return out;
            out.push_back(l);
        }
    }

    AddressCard card_;
};

TEST_F(AddressCardTest, PlacesCarryTheirParentsBytesAndFlags) {
    // parent is a place index, with -1 for no parent. Counting the rows below from 0, North End's
    // parent 1 is Alton and Old Town's parent 4 is Berwick.
    struct Row {
        const char16_t* name;
        int32_t parent;
        uint8_t byte;
        uint16_t flags;
    };
    const Row rows[] = {
        {u"Ruritania", -1, 0x00, 0x40}, {u"Alton", 0, 0x0B, 0x60}, {u"North End", 1, 0x0C, 0x40},
        {u"South End", 1, 0x0C, 0x40},  {u"Berwick", 0, 0x03, 0x60}, {u"Old Town", 4, 0x0C, 0x40},
        {u"New Town", 4, 0x0C, 0x40},
    };
    PlaceTable& p = card_.places;
    // The loop looks places up by name and would not notice an extra one; the count does.
    ASSERT_EQ(p.placeCount(), std::size(rows));
    for (const Row& r : rows) {
        const int32_t k = card_.Place(r.name);
        SCOPED_TRACE(k);
        ASSERT_GE(k, 0);
        EXPECT_EQ(p.GetParent(k), r.parent);
        // 0xFF is no row's byte, so a call that leaves the output unwritten fails the comparison.
        // The flags start at 0 for the same reason.
        uint8_t byte = 0xFF;
        p.GetByte(k, &byte);
        EXPECT_EQ(byte, r.byte);
        // The value must equal the place's own index and lead back to it through GetIndirect. The
        // flags and the name are then read with v, not k, as their readers take the value.
        const int32_t v = p.GetValue32(k);
        EXPECT_EQ(v, k);
        EXPECT_EQ(p.GetIndirect(v), k);
        uint16_t flags = 0;
        p.GetValue16(v, &flags);
        EXPECT_EQ(flags, r.flags);
        // The name reads back through the name table.
        std::u16string name;
        card_.names.ReadName(static_cast<uint32_t>(v), 0, 64, &name);
        EXPECT_EQ(name, r.name);
    }
    ASSERT_EQ(p.countryCount(), 1);
    EXPECT_EQ(p.CountryCode(0), 276);
}

TEST(AddressCardOptionsTest, CountryCodeAndAreaMode) {
    // The options go in when the card is built, so this test makes its own cards instead of using
    // the fixture's. The first option shows up as the country code, the second as the area mode.
    AddressCard uk({826, 2});
    ASSERT_EQ(uk.Open(), 0);
    EXPECT_EQ(uk.places.CountryCode(0), 826);
    EXPECT_EQ(uk.areas.mode(), 2);
    // The code 0xFFFF gives a card whose country list is empty, while its seven places stay as
    // they are.
    AddressCard none({0xFFFF, 0});
    ASSERT_EQ(none.Open(), 0);
    EXPECT_EQ(none.places.countryCount(), 0);
    EXPECT_EQ(none.places.placeCount(), 7u);
}

TEST_F(AddressCardTest, AltonIsACityOfTwoAreasAndBerwickOfOne) {
    search::AreaTable& a = card_.areas;
    ASSERT_EQ(a.SelectRegion(0), 0);
    std::vector<uint32_t> refs;
    ASSERT_EQ(a.ListSameName(static_cast<uint32_t>(card_.City(u"Alton")), &refs), 2);
    EXPECT_EQ(refs, (std::vector<uint32_t>{0, 1}));
    // refs still holds 0 and 1 from Alton here. Expecting just 2 afterwards also checks that the
    // call replaces the vector's content instead of adding to it.
    ASSERT_EQ(a.ListSameName(static_cast<uint32_t>(card_.City(u"Berwick")), &refs), 1);
    EXPECT_EQ(refs, (std::vector<uint32_t>{2}));
    struct Row {
        uint32_t reference;
        std::vector<uint32_t> places;
    };
    // The references are those listed for the two cities above, and the places are indexes into
    // the place table. Alton's areas 0 and 1 hold one place each, 2 and 3; Berwick's area 2 holds
    // 4, 5 and 6.
    const Row rows[] = {{0, {2}}, {1, {3}}, {2, {4, 5, 6}}};
    for (const Row& r : rows) {
        // There is room for four places where three is the longest list expected, so one place too
        // many shows in n. The kinds start at 9 so that the expected 0 has to be written by the
        // call.
        uint32_t indexes[4] = {};
        uint8_t kinds[4] = {9, 9, 9, 9};
        const int n = a.GetPlaces(r.reference, indexes, kinds, 4);
        ASSERT_EQ(n, static_cast<int>(r.places.size()));
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(indexes[k], r.places[static_cast<size_t>(k)]);
            EXPECT_EQ(kinds[k], 0);
        }
    }
}

TEST_F(AddressCardTest, RoadNamesAreTheStreetIndexes) {
    RoadNameLayer& n = card_.roadNames;
    const char16_t* streets[] = {u"A1",        u"Border Way", u"Cross Road",   u"Far Lane",  u"High Street",
                                 u"Long Road", u"Mill Lane",  u"Station Road", u"Water Lane"};
    ASSERT_EQ(n.nameCount(), std::size(streets));
    for (const char16_t* s : streets) {
        const int32_t k = card_.Street(s);
        ASSERT_GE(k, 0);
        // A street has two numbers, its index k and its name id. The checks go from k to id and
        // back to k, so both directions of the mapping have to agree.
        const int32_t id = card_.NameId(s);
        EXPECT_EQ(n.NameIdOf(static_cast<uint32_t>(k)), id);
        EXPECT_EQ(n.GetStreetIndex(0, static_cast<uint32_t>(id)), k);
        // ReadAt makes this name the layer's current one; Text and IsNameClass2 below take no id
        // and answer for it.
        ASSERT_EQ(n.ReadAt(static_cast<uint32_t>(id)), 0);
        EXPECT_EQ(n.Text(), s);
        // The string_view makes this a comparison of the text; two plain char16_t pointers would
        // compare addresses. A1 is the one name expected to be of class 2.
        EXPECT_EQ(IsNameClass2(n), s == std::u16string_view(u"A1"));
    }
}

TEST_F(AddressCardTest, StreetTableListsTheLinksOfEachStreet) {
    const char16_t* streets[] = {u"A1",        u"Border Way", u"Cross Road",   u"Far Lane",  u"High Street",
                                 u"Long Road", u"Mill Lane",  u"Station Road", u"Water Lane"};
    for (const char16_t* s : streets) {
        const std::vector<LinkRef> table = TableLinks(s), fixture = FixtureLinks(s);
        // Equal sizes must be certain before the loop, which indexes both vectors with one k.
        ASSERT_EQ(table.size(), fixture.size());
        for (size_t k = 0; k < table.size(); ++k) EXPECT_TRUE(LinkRefEqual(table[k], fixture[k]));
    }
    // Long Road crosses from tile (0,0) into tile (1,0).
    const std::vector<LinkRef> longRoad = FixtureLinks(u"Long Road");
    ASSERT_EQ(longRoad.size(), 2u);
    EXPECT_EQ(longRoad[0].column, 0);
    EXPECT_EQ(longRoad[1].column, 1);
    // The ordinal counts from 0: the link asked for is High Street's link 1, and 1 must come back.
    // Starting at -1 shows that the call wrote it.
    int32_t ordinal = -1;
    EXPECT_EQ(card_.streets.FindLinkInStreet(0, card_.Street(u"High Street"), card_.Link(u"High Street", 1),
                                             &ordinal),
              2);
    EXPECT_EQ(ordinal, 1);
}

TEST_F(AddressCardTest, HighStreetCarriesItsHouseNumbers) {
    // Called for its effect, not its result: it makes High Street the current street, which
    // streetHasNumbers, LinkHasNumbers and ReadLinkNumbers then refer to.
    TableLinks(u"High Street");
    ASSERT_TRUE(card_.streets.streetHasNumbers());
    struct Side {
        uint8_t parity;
        uint32_t first, last;
    };
    // Indexed by link, then by side. Link 1, for example, has 101 to 199 with parity 1 on its
    // first side and 102 to 198 with parity 2 on its second.
    const Side expected[2][2] = {{{3, 1, 99}, {2, 2, 20}}, {{1, 101, 199}, {2, 102, 198}}};
    for (uint32_t k = 0; k < 2; ++k) {
        ASSERT_TRUE(card_.streets.LinkHasNumbers(k));
        search::LinkNumberBlock block;
        ASSERT_TRUE(card_.streets.ReadLinkNumbers(k, &block));
        ASSERT_EQ(block.setCount, 1);
        // Entry 0 is enough because setCount was just found to be 1. The pointers lead into block
        // and are good for this pass of the loop only.
        const search::HouseNumberRange* sides[2] = {&block.firstSide[0], &block.secondSide[0]};
        for (int s = 0; s < 2; ++s) {
            EXPECT_EQ(sides[s]->form, 1);
            EXPECT_EQ(sides[s]->parity, expected[k][s].parity);
            EXPECT_EQ(sides[s]->first, expected[k][s].first);
            EXPECT_EQ(sides[s]->last, expected[k][s].last);
        }
    }
    // Reading another street must replace the state left by High Street, so the answer turns from
    // true to false.
    TableLinks(u"Cross Road");
    EXPECT_FALSE(card_.streets.streetHasNumbers());
}

TEST_F(AddressCardTest, PlacesOfTheStreetTable) {
    search::HouseNumberTable& t = card_.streets;
    ASSERT_EQ(t.cityCount(), 3u);
    ASSERT_EQ(t.postcodeCount(), 4u);
    struct Row {
        // Cities and postcodes are numbered separately, each from 0, so place means nothing
        // without this flag: city 1 and postcode 1 have different street lists.
        bool city;
        int32_t place;
        std::vector<const char16_t*> streets;
        const char16_t* positionStreet;  // its first link is the position; null none
        // Which link of positionStreet gives the position, counted from 0. It need not be the
        // first: city 1 lies at High Street's link 1.
        int positionLink;
    };
    // City 0 and postcode 1 have the same six streets but different positions, Cross Road's link 0
    // and High Street's link 0. Postcode 0 has no streets, and its position reads as the all-zero
    // link.
    const Row rows[] = {
        {true, 0, {u"A1", u"Border Way", u"Cross Road", u"High Street", u"Long Road", u"Mill Lane"}, u"Cross Road", 0},
        {true, 1, {u"Border Way", u"High Street", u"Mill Lane"}, u"High Street", 1},
        {true, 2, {u"Far Lane", u"Long Road", u"Station Road", u"Water Lane"}, u"Long Road", 1},
        {false, 0, {}, nullptr, 0},
        {false, 1, {u"A1", u"Border Way", u"Cross Road", u"High Street", u"Long Road", u"Mill Lane"}, u"High Street",
         0},
        {false, 2, {u"Border Way", u"High Street", u"Mill Lane"}, u"High Street", 1},
        {false, 3, {u"Far Lane", u"Long Road", u"Station Road", u"Water Lane"}, u"Long Road", 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.place);
        ASSERT_EQ(t.SelectPlaceStreets(0, r.city, r.place), 0);
        std::vector<int32_t> want;
        for (const char16_t* s : r.streets) want.push_back(card_.Street(s));
        // The rows name the streets, while the selection is read in rising index order, so the
        // wanted indexes are sorted to match.
        std::sort(want.begin(), want.end());
        std::vector<int32_t> got;
        // Nine is the card's number of streets, so this covers each street's bit in the selection.
        for (int32_t s = 0; s < 9; ++s) {
            if (t.selection().Test(static_cast<uint32_t>(s))) got.push_back(s);
        }
        EXPECT_EQ(got, want);
        // Starts as a link that no row expects, so postcode 0's all-zero position has to be
        // written by the call.
        LinkRef at{7, 7, 7};
        ASSERT_EQ(t.GetPlaceLink(r.city, r.place, &at), 0);
        const LinkRef expect = r.positionStreet ? card_.Link(r.positionStreet, r.positionLink) : LinkRef{0, 0, 0};
        EXPECT_TRUE(LinkRefEqual(at, expect));
    }
}

TEST_F(AddressCardTest, LinkNamesAndSidePlaces) {
    struct Row {
        const char16_t* street;
        int k;
        std::vector<const char16_t*> names;
        // place1 and place2 are place indexes for the link's two sides, post1 and post2 postcode
        // indexes. The sides are independent: Border Way has place 2 on one and 3 on the other,
        // and is therefore listed under both of Alton's areas.
        int32_t place1, place2, post1, post2;
    };
    const Row rows[] = {
        {u"High Street", 0, {u"High Street"}, 2, 2, 1, 1},
        {u"High Street", 1, {u"High Street"}, 3, 3, 2, 1},
        // Then a number label (below).
        {u"Cross Road", 0, {u"Cross Road"}, 2, 2, 1, 1},
        {u"Cross Road", 1, {u"Cross Road", u"A1"}, 2, 2, 1, 1},
        {u"Mill Lane", 0, {u"Mill Lane"}, 2, 2, 1, 1},
        {u"Mill Lane", 1, {u"Mill Lane"}, 3, 3, 2, 2},
        {u"Border Way", 0, {u"Border Way"}, 2, 3, 1, 2},
        {u"Long Road", 0, {u"Long Road"}, 2, 2, 1, 1},
        {u"Long Road", 1, {u"Long Road"}, 5, 5, 3, 3},
        {u"Far Lane", 0, {u"Far Lane"}, 5, 5, 3, 3},
        {u"Station Road", 0, {u"Station Road"}, 5, 5, 3, 3},
        {u"Station Road", 1, {u"Station Road"}, 6, 6, 3, 3},
        {u"Water Lane", 0, {u"Water Lane"}, 4, 4, 3, 3},
        {u"Water Lane", 1, {u"Water Lane"}, 5, 5, 3, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.k << " of street " << card_.Street(r.street));
        const LinkRef l = card_.Link(r.street, r.k);
        // GetNames takes just the link's index within a tile, so the tile must be loaded first.
        // The two place readers each need their own LoadTile as well.
        ASSERT_EQ(card_.linkNames.LoadTile(l), 0);
        LinkName names[4];
        const int n = card_.linkNames.GetNames(l.index(), names, 4);
        // Cross Road's link 0 has one entry more than its row lists. The label comes after the
        // street names, so the loop below can compare the names from position 0.
        const bool labelled = r.street == std::u16string_view(u"Cross Road") && r.k == 0;
        ASSERT_EQ(n, static_cast<int>(r.names.size()) + (labelled ? 1 : 0));
        for (size_t k = 0; k < r.names.size(); ++k) {
            EXPECT_EQ(names[k].id, static_cast<uint32_t>(card_.NameId(r.names[k])));
            EXPECT_EQ(names[k].kind, 0);
            EXPECT_EQ(names[k].label, 0);
        }
        if (labelled) {
            // Its word holds the number, which is Far Lane's name id.
            const LinkName& label = names[r.names.size()];
            // The label's id equals Far Lane's name id, so the id alone cannot tell the two apart.
            // The label field does: it is 1 here and 0 for a street name.
            EXPECT_EQ(label.label, 1);
            EXPECT_EQ(label.labelText, std::to_string(card_.NameId(u"Far Lane")));
            EXPECT_EQ(label.id, static_cast<uint32_t>(card_.NameId(u"Far Lane")));
        }
        int32_t a = -2, b = -2;
        ASSERT_EQ(card_.linkPlacesA.LoadTile(l), 0);
        card_.linkPlacesA.GetPlaces(l.index(), &a, &b);
        EXPECT_EQ(a, r.place1);
        EXPECT_EQ(b, r.place2);
        ASSERT_EQ(card_.linkPlacesB.LoadTile(l), 0);
        // a and b still hold the place indexes here. In every row these differ from the postcode
        // indexes, so values left unwritten would fail.
        card_.linkPlacesB.GetPlaces(l.index(), &a, &b);
        EXPECT_EQ(a, r.post1);
        EXPECT_EQ(b, r.post2);
    }
    // U0, link 8 of tile (0,0): no name, in North End.
    const LinkRef u0{0, 0, 8};
    ASSERT_EQ(card_.linkNames.LoadTile(u0), 0);
    EXPECT_EQ(card_.linkNames.CountNames(8), 0);
    int32_t a = -2, b = -2;
    ASSERT_EQ(card_.linkPlacesA.LoadTile(u0), 0);
    card_.linkPlacesA.GetPlaces(8, &a, &b);
    EXPECT_EQ(a, kAddrNorthEnd);
    EXPECT_EQ(b, kAddrNorthEnd);
}

TEST_F(AddressCardTest, RoadsMeetWhereTheHeaderSays) {
    RoadView& v = card_.roads;
    // Loads the link's own tile and leaves the view there, so code that needs a particular tile
    // afterwards must load it again. The polyline must have two points, which makes element 0 the
    // link's start and element 1 its end.
    auto ends = [&v](const LinkRef& l) {
        EXPECT_EQ(v.LoadTile(l.column, l.row), 0);
        std::vector<MapPoint> line;
        EXPECT_EQ(v.GetLinkPolyline(l.index(), &line), 2);
        return line;
    };
    const MapPoint x{1000, 1000};
    auto same = [](MapPoint a, MapPoint b) { return a.x == b.x && a.y == b.y; };
    const std::vector<MapPoint> h0 = ends(card_.Link(u"High Street", 0)), h1 = ends(card_.Link(u"High Street", 1)),
                                c0 = ends(card_.Link(u"Cross Road", 0)), c1 = ends(card_.Link(u"Cross Road", 1));
    EXPECT_TRUE(same(h0[1], x));
    EXPECT_TRUE(same(h1[0], x));
    EXPECT_TRUE(same(c0[1], x));
    EXPECT_TRUE(same(c1[0], x));
    EXPECT_TRUE(same(h0[0], MapPoint{700, 1000}));
    // Four arms at X, reached from H0's end.
    ASSERT_EQ(v.LoadTile(0, 0), 0);
    LinkStepRecord step;
    // The link word joins the direction bit with the index in the tile, here link 0 travelled from
    // start to end. NextRoadLink uses the loaded tile, hence the LoadTile before it.
    ASSERT_EQ(v.NextRoadLink(kDirStartToEnd | 0, true, &step), 0);
    EXPECT_EQ(step.armCount, 4);
    // Long Road goes on over the tile border at Y; Far Lane meets L1 at Z.
    const std::vector<MapPoint> l0 = ends(card_.Link(u"Long Road", 0)), l1 = ends(card_.Link(u"Long Road", 1)),
                                f0 = ends(card_.Link(u"Far Lane", 0));
    EXPECT_TRUE(same(l0[1], l1[0]));
    EXPECT_TRUE(same(l1[0], MapPoint{4000, 1000}));
    EXPECT_TRUE(same(l1[1], f0[0]));
    EXPECT_TRUE(same(f0[0], MapPoint{4500, 1000}));
    // At L0's end the tile edge; the arm beyond it is L1 in tile (1,0).
    ASSERT_EQ(v.LoadTile(0, 0), 0);
    const LinkRef l0Ref = card_.Link(u"Long Road", 0);
    ASSERT_EQ(v.NextRoadLink(static_cast<uint16_t>(kDirStartToEnd | l0Ref.index()), true, &step), 0);
    EXPECT_EQ(step.armCount, 0);
    LinkRef beyond{};
    int32_t beyondTile = -1;
    // NextRoadLink finds no arms at the tile edge, so the crossing is checked with StepArm, which
    // takes the whole link reference, tile and direction included.
    ASSERT_EQ(v.StepArm(LinkRef{0, 0, static_cast<uint16_t>(kDirStartToEnd | l0Ref.index())}, 0, true, 0, &beyond,
                        &beyondTile),
              0);
    EXPECT_EQ(beyond.column, 1);
    // Compares index() instead of the word, since a word can also carry the direction bit.
    EXPECT_EQ(beyond.index(), card_.Link(u"Long Road", 1).index());
    // The two links of Mill Lane, and of Station Road, do not touch.
    for (const char16_t* street : {u"Mill Lane", u"Station Road"}) {
        const std::vector<MapPoint> first = ends(card_.Link(street, 0)), second = ends(card_.Link(street, 1));
        // Both ends of one link are held against both ends of the other, four pairs for each
        // street.
        for (const MapPoint& p : first) {
            for (const MapPoint& q : second) EXPECT_FALSE(same(p, q)) << card_.Street(street);
        }
    }
}

TEST_F(AddressCardTest, PostcodesInBothSets) {
    search::PostcodeTable& t = card_.postcodes;
    ASSERT_EQ(t.regionCount(), 1);
    EXPECT_EQ(t.region(0).flags, 0x01);
    EXPECT_FALSE(t.hasLinkTable());
    struct Row {
        const char16_t* code;
        uint32_t x, y;
    };
    const Row rows[] = {{u"AL1", 0, 0}, {u"AL1 1AA", 650, 2000}, {u"AL1 2BB", 1650, 2000}, {u"BW2 3CC", 4500, 1250}};
    for (int set = 0; set < 2; ++set) {
        ASSERT_EQ(t.SelectSet(set, 0), 0);
        for (const Row& r : rows) {
            // The index is looked up by code alone and must give the same text in both sets;
            // positions are compared in set 0 only.
            const int32_t i = card_.Postcode(r.code);
            ASSERT_GE(i, 0);
            char16_t text[32] = {};
            const int n = t.GetCodeText(static_cast<uint32_t>(i), 31, text);
            // A negative result would turn into a huge length when cast. Taken as 0 it gives an
            // empty text, and the comparison fails in the ordinary way.
            EXPECT_EQ(std::u16string(text, static_cast<size_t>(std::max(n, 0))), r.code);
            if (set == 0) {
                // x and y start at 1 so that the position 0,0 of AL1 has to come from the call.
                uint32_t x = 1, y = 1;
                t.GetCodePosition(static_cast<uint32_t>(i), &x, &y);
                EXPECT_EQ(x, r.x);
                EXPECT_EQ(y, r.y);
            }
        }
    }
}

}  // namespace
}  // namespace nav::test
