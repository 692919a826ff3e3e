// Link places, link references, the place table and the auxiliary section
// written with the card builder and read back.
#include <gtest/gtest.h>

#include "nav/mapdb/link_dialling_code.h"
#include "nav/mapdb/link_places.h"
#include "nav/mapdb/mapdb_errors.h"
#include "nav/test/named_code.h"
#include "nav/test/text_card.h"

namespace nav {
namespace {

using MapCode = test::NamedCode<MapErrorName>;

using cardbuilder::kPlaceFirstSide;
using cardbuilder::kPlaceSecondSide;

// Places: 0 country (276), 1 region of level 1, 2 city of level 3, 3
// district of level 4; 4 a second country (826, miles per hour).
cardbuilder::PlaceTableSpec Places(uint16_t version = 0x2000) {
    cardbuilder::PlaceTableSpec t;
    t.version = version;
    t.countries = {{276, 49, 0}, {826, 44, 0x0800 | 0x1008}};
    // Countries are places 0 and 1, then region, city, district.
    const std::vector<uint32_t> parents = {0xFFFFFFFF, 0xFFFFFFFF, 0, 2, 3};
    const std::vector<uint8_t> levels = {0, 0, 1, 3, 4};
    for (uint32_t p = 0; p < parents.size(); ++p) {
        t.nameFlags.push_back(levels[p] == 3 ? 0x40 : 0);
        t.groupIndex.push_back(p);
        t.groups.push_back(p);
        t.placeNames.push_back(p);
        t.parents.push_back(parents[p]);
        t.placeBytes.push_back(levels[p]);
    }
    t.withValues = true;
    t.values = {10, 11, 12, 13, 14};
    t.withRelated = true;
    if (version == 0x2002) {
        t.related = {0xFFFFFFFF, 0xF0000003, 2, 1, 0, 7};  // A + X with X = 1
    } else {
        t.related = {0xFFFFFFFF, 3, 2, 1, 0};
    }
    return t;
}

struct PlaceCard {
    test::TextCard card;
    LinkPlaceLayer places;
    LinkPlaceLayer postcodes;
    LinkRefLayer refs;
    PlaceTable table;

    explicit PlaceCard(const std::vector<std::vector<uint32_t>>& links, const cardbuilder::PlaceTableSpec& spec = Places()) {
        card.AddTile(0, 0, static_cast<int>(links.size()));
        const auto block = cardbuilder::BuildLinkEntryBlock(links, cardbuilder::kNoPlaceId);
        card.SetSection(test::kSecPlaces, test::BlockSection("places", 0x2000, {}, {{0, block}}));
        card.SetSection(test::kSecPostcodes, test::BlockSection("postcodes", 0x2000, {}, {{0, block}}));
        std::vector<std::vector<uint32_t>> refLinks;
        for (size_t k = 0; k < links.size(); ++k) refLinks.push_back({static_cast<uint32_t>(5000 + k)});
        if (!refLinks.empty()) refLinks.back() = {};  // the last link has none
        card.SetSection(test::kSecLinkRefs,
                        test::BlockSection("linkrefs", 0x2000, {7},
                                           {{0, cardbuilder::BuildLinkEntryBlock(refLinks, 0xFFFFFFFF, false)}}));
        card.SetSection(test::kSecPlaceTable, cardbuilder::BuildPlaceTableSection(spec));
        card.SetSection(test::kSecAux, cardbuilder::BuildNaviAuxSection(0x2002, 0x12345678, 9));
    }
    bool Open() {
        return card.Open() == 0 && places.Open(&card.tiles(), &card.db(), 1) == 0 &&
               postcodes.Open(&card.tiles(), &card.db(), 0) == 0 && refs.Open(&card.tiles(), &card.db()) == 0 &&
               table.Open(&card.db()) == 0 && places.LoadTile(LinkRef{0, 0, 0}) == 0 &&
               postcodes.LoadTile(LinkRef{0, 0, 0}) == 0 && refs.LoadTile(LinkRef{0, 0, 0}) == 0;
    }
};

TEST(LinkPlaces, SidesOfEachLink) {
    PlaceCard c({{3 | kPlaceFirstSide | kPlaceSecondSide},
                 {3 | kPlaceFirstSide},
                 {2 | kPlaceSecondSide, 3 | kPlaceFirstSide},
                 {},
                 {5 | kPlaceFirstSide, cardbuilder::kNoPlaceId | kPlaceSecondSide, 9 | kPlaceSecondSide}});
    ASSERT_TRUE(c.Open());
    struct Row {
        uint32_t link;
        int32_t first, second;
    } rows[] = {{0, 3, 3}, {1, 3, -1}, {2, 3, 2}, {3, -1, -1}, {4, 5, -1}, {9, -1, -1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.link);
        int32_t first = 0, second = 0;
        c.places.GetPlaces(r.link, &first, &second);
        EXPECT_EQ(first, r.first);
        EXPECT_EQ(second, r.second);
    }
    // The none place is written but not counted: 9 takes its place.
    int32_t a[4], b[4];
    ASSERT_EQ(c.places.GetPlacesEx(4, a, b, 4), 1);
    EXPECT_EQ(a[0], 5);
    EXPECT_EQ(b[0], 9);
    EXPECT_EQ(c.places.GetPlacesEx(4, a, b, 1), -1);
    ASSERT_EQ(c.places.GetPlacesEx(2, a, b, 4), 1);
    EXPECT_EQ(a[0], 3);
    EXPECT_EQ(b[0], 2);

    uint32_t ref = 0;
    EXPECT_EQ(c.refs.GetRef(1, &ref), 1);
    EXPECT_EQ(ref, 5001u);
    EXPECT_EQ(c.refs.GetRef(4, &ref), 1);
    EXPECT_EQ(ref, 0xFFFFFFFFu);
    EXPECT_EQ(c.refs.GetRef(7, &ref), 0);
    EXPECT_EQ(ref, 0xFFFFFFFFu);
    EXPECT_EQ(c.refs.option(), 7);
}

TEST(LinkPlaces, MatchPlaceUpTheChainAndOnPostcodes) {
    // Link 0: the district on the first side, the city on the second;
    // link 1: the city on both.
    PlaceCard c({{4 | kPlaceFirstSide, 3 | kPlaceSecondSide}, {3 | kPlaceFirstSide | kPlaceSecondSide}});
    ASSERT_TRUE(c.Open());
    struct Row {
        int level;
        int32_t place;
        uint32_t link;
        int found;
        uint16_t sides;
    } rows[] = {
        {0, 0, 0, 1, 0xC000},  // both sides lie in the country
        {3, 3, 0, 1, 0xC000},  // the district's city on the first side, the city itself on the second
        {4, 4, 0, 1, 0x4000},
        {1, 1, 0, 0, 0},       // place 1 is the other country, not a region
        {1, 2, 1, 1, 0xC000},
        {0, 1, 1, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.level << " " << r.place << " " << r.link);
        uint16_t sides = 0;
        EXPECT_EQ(c.places.MatchPlace(c.table, r.level, r.place, r.link, &sides), r.found);
        if (r.found) {
            EXPECT_EQ(sides, r.sides);
        }
    }
    uint16_t sides = 0;
    // The postcode instance compares ids only.
    EXPECT_EQ(c.postcodes.MatchPlace(c.table, 0, 0, 0, &sides), 0);
    EXPECT_EQ(c.postcodes.MatchPlace(c.table, 0, 3, 0, &sides), 1);
    EXPECT_EQ(sides, 0x8000);
}

TEST(LinkPlaces, WidthZeroAndEmptyBlocks) {
    // One entry list for every link: the block is written with width 0.
    PlaceCard c({{3 | kPlaceFirstSide}, {3 | kPlaceFirstSide}, {3 | kPlaceFirstSide}});
    ASSERT_TRUE(c.Open());
    for (uint32_t link = 0; link < 3; ++link) {
        int32_t first = 0, second = 0;
        c.places.GetPlaces(link, &first, &second);
        EXPECT_EQ(first, 3);
    }
    PlaceCard empty({});
    empty.card.AddTile(1, 0, 2);
    empty.card.SetSection(test::kSecPlaces, test::BlockSection("places", 0x2000, {}, {{0, {0, 0, 0, 0}}}));
    ASSERT_EQ(empty.card.Open(), 0);
    ASSERT_EQ(empty.places.Open(&empty.card.tiles(), &empty.card.db(), 1), 0);
    ASSERT_EQ(empty.places.LoadTile(LinkRef{0, 0, 0}), 0);
    int32_t first = 0, second = 0;
    empty.places.GetPlaces(0, &first, &second);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(second, -1);
    // A tile without a block in the layer.
    EXPECT_EQ(empty.places.LoadTile(LinkRef{1, 0, 0}), -1);
    EXPECT_EQ(empty.places.LoadTile(LinkRef{5, 5, 0}), -1);
}

// A phone number on a link takes the code of the country beside it: the
// side its direction points to, else the other side.
TEST(LinkPlaces, DiallingCodeOfTheLinksSide) {
    // Link 0: the district (in country 0, code 49) on the first side and
    // country 1 (code 44) on the second; link 1: country 1 on the second
    // side only; link 2: no place.
    PlaceCard c({{4 | kPlaceFirstSide, 1 | kPlaceSecondSide}, {1 | kPlaceSecondSide}, {}});
    ASSERT_TRUE(c.Open());
    struct Row {
        LinkRef link;
        int code;
        std::u16string_view text;
    } rows[] = {
        {{0, 0, 0x4000}, 49, u"+49 (0)30 1234"}, {{0, 0, 0x8000}, 44, u"+44 (0)30 1234"},
        {{0, 0, 0xC000}, 49, u"+49 (0)30 1234"}, {{0, 0, 0x0000}, 49, u"+49 (0)30 1234"},
        {{0, 0, 0x4001}, 44, u"+44 (0)30 1234"}, {{0, 0, 0x8001}, 44, u"+44 (0)30 1234"},
        {{0, 0, 0x4002}, 0, u"30 1234"},         {{0, 0, 0x8009}, 0, u"30 1234"},
        {{5, 5, 0x4000}, 0, u"30 1234"},  // a tile the map does not have
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.link.column << "," << r.link.row << "," << std::hex << r.link.word);
        LinkDiallingCode source(c.places, c.table, r.link);
        EXPECT_EQ(source.DiallingCode(), r.code);
        char16_t out[32];
        const size_t n = FormatPhoneNumber(&source, u"30 1234", out);
        EXPECT_EQ(std::u16string_view(out, n), r.text);
    }
}

// Without the place layer or table, or with a place block that does not
// parse, the code cannot be read (also when asked again while the damaged
// block stays current) and the number stays national.
TEST(LinkPlaces, DiallingCodeWhenPlacesCannotBeRead) {
    enum Damage { kNoPlaceLayer, kNoPlaceTable, kBadBlock };
    for (const Damage damage : {kNoPlaceLayer, kNoPlaceTable, kBadBlock}) {
        SCOPED_TRACE(damage);
        std::vector<uint8_t> block =
            cardbuilder::BuildLinkEntryBlock({{0 | kPlaceFirstSide}, {1 | kPlaceFirstSide}}, cardbuilder::kNoPlaceId);
        if (damage == kBadBlock) block[0] = 0xFF;  // more entries than the block holds
        test::TextCard card;
        card.AddTile(0, 0, 2);
        if (damage != kNoPlaceLayer) {
            card.SetSection(test::kSecPlaces, test::BlockSection("places", 0x2000, {}, {{0, block}}));
        }
        if (damage != kNoPlaceTable) card.SetSection(test::kSecPlaceTable, cardbuilder::BuildPlaceTableSection(Places()));
        ASSERT_EQ(card.Open(), 0);
        LinkPlaceLayer places;
        PlaceTable table;
        EXPECT_EQ(places.Open(&card.tiles(), &card.db(), 1) == 0, damage != kNoPlaceLayer);
        EXPECT_EQ(table.Open(&card.db()) == 0, damage != kNoPlaceTable);
        LinkDiallingCode source(places, table, LinkRef{0, 0, 0x4001});
        EXPECT_EQ(source.DiallingCode(), -1);
        EXPECT_EQ(source.DiallingCode(), -1);
        char16_t out[32];
        const size_t n = FormatPhoneNumber(&source, u"30 1234", out);
        EXPECT_EQ(std::u16string_view(out, n), u"30 1234");
    }
}

TEST(PlaceTable, VersionsCountriesAndNameEntries) {
    for (const uint16_t version : {uint16_t{0x2000}, uint16_t{0x2002}}) {
        SCOPED_TRACE(version);
        PlaceCard c(std::vector<std::vector<uint32_t>>(1), Places(version));
        ASSERT_TRUE(c.Open());
        EXPECT_EQ(c.table.countryCount(), 2);
        EXPECT_EQ(c.table.CountryCode(1), 826);
        EXPECT_EQ(c.table.DiallingCode(0), 49);
        EXPECT_EQ((c.table.CountryFlags(1) >> 10) & 3, 2);
        EXPECT_EQ(c.table.CountryCode(2), 0);
        EXPECT_EQ(c.table.GetParent(4), 3);
        EXPECT_EQ(c.table.GetParent(0), -1);
        EXPECT_EQ(c.table.GetParent(5), -1);
        EXPECT_EQ(GetTopPlace(c.table, 4), 0);
        EXPECT_EQ(GetTopPlace(c.table, 1), 1);  // a place without parent is its own top
        EXPECT_EQ(GetTopPlace(c.table, -1), 255);
        uint8_t b = 0;
        c.table.GetByte(3, &b);
        EXPECT_EQ(b, 3);
        uint16_t flags = 0;
        EXPECT_EQ(c.table.GetValue16(3, &flags), 0x40);
        EXPECT_EQ(c.table.GetValue32(4), 4);
        EXPECT_EQ(c.table.GetValue32(-1), -1);
        EXPECT_EQ(c.table.GetIndirect(3), 3);
        EXPECT_EQ(c.table.GetOptionalA(0), -1);
        EXPECT_EQ(c.table.GetOptionalA(1), 3);  // 0x2002 keeps the low 28 bits
        EXPECT_EQ(c.table.GetOptionalB(2), 12);
        EXPECT_EQ(c.table.GetOptionalB(99), -1);
    }
}

TEST(PlaceTable, ParentCycleEndsTheWalks) {
    cardbuilder::PlaceTableSpec spec = Places();
    spec.parents = {0xFFFFFFFF, 0xFFFFFFFF, 4, 2, 3};  // 2 -> 4 -> 3 -> 2
    spec.placeBytes = {0, 0, 3, 3, 4};
    PlaceCard c({{4 | kPlaceFirstSide}}, spec);
    ASSERT_TRUE(c.Open());
    EXPECT_LT(GetTopPlace(c.table, 4), 5);
    uint16_t sides = 0;
    EXPECT_EQ(c.places.MatchPlace(c.table, 0, 0, 0, &sides), 0);
    EXPECT_EQ(c.places.MatchPlace(c.table, 2, 0, 0, &sides), 0);
}

TEST(PlaceTable, OpenErrors) {
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
        int error;
    } rows[] = {
        {"no section", {}, kMapErrFormat},
        {"version", cardbuilder::BuildPlaceTableSection(Places(0x2001)), kMapErrFormat},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.what);
        test::TextCard card;
        card.AddTile(0, 0, 1);
        card.SetSection(test::kSecPlaceTable, r.bytes);
        ASSERT_EQ(card.Open(), 0);
        PlaceTable t;
        EXPECT_EQ(MapCode{t.Open(&card.db())}, MapCode{r.error});
    }
    // Counts that run past the section.
    cardbuilder::PlaceTableSpec spec = Places();
    std::vector<uint8_t> bytes = cardbuilder::BuildPlaceTableSection(spec);
    bytes[516] = 0xFF;
    bytes[517] = 0xFF;
    test::TextCard card;
    card.AddTile(0, 0, 1);
    card.SetSection(test::kSecPlaceTable, bytes);
    ASSERT_EQ(card.Open(), 0);
    PlaceTable t;
    EXPECT_EQ(MapCode{t.Open(&card.db())}, MapCode{kMapErrFormat});
}

TEST(NaviAuxTable, ReadsItsValues) {
    PlaceCard c(std::vector<std::vector<uint32_t>>(1));
    ASSERT_TRUE(c.Open());
    NaviAuxTable aux;
    ASSERT_EQ(aux.Open(&c.card.db()), 0);
    EXPECT_EQ(aux.version(), 0x2002);
    EXPECT_EQ(aux.value(), 0x12345678u);
    EXPECT_EQ(aux.byte(), 9);
}

}  // namespace
}  // namespace nav

namespace nav {
namespace {

// Every byte of a place block and of the place table damaged in turn: the
// readers answer errors or no data, never outside what they read.
TEST(LinkPlaces, DamagedBlocksAndTables) {
    const std::vector<std::vector<uint32_t>> links = {{4 | kPlaceFirstSide, 3 | kPlaceSecondSide}, {2 | kPlaceFirstSide}, {}};
    const std::vector<uint8_t> good = cardbuilder::BuildLinkEntryBlock(links, cardbuilder::kNoPlaceId);
    const std::vector<uint8_t> table = cardbuilder::BuildPlaceTableSection(Places(0x2002));
    for (size_t k = 0; k < good.size() + table.size() - 512; k += 2) {
        std::vector<uint8_t> block = good;
        std::vector<uint8_t> places = table;
        if (k < good.size()) {
            block[k] ^= 0xC3;
        } else {
            places[512 + k - good.size()] ^= 0xC3;
        }
        test::TextCard card;
        card.AddTile(0, 0, 3);
        card.SetSection(test::kSecPlaces, test::BlockSection("places", 0x2000, {}, {{0, block}}));
        card.SetSection(test::kSecPlaceTable, places);
        ASSERT_EQ(card.Open(), 0);
        LinkPlaceLayer layer;
        PlaceTable t;
        ASSERT_EQ(layer.Open(&card.tiles(), &card.db(), 1), 0);
        t.Open(&card.db());
        if (layer.LoadTile(LinkRef{0, 0, 0}) != 0) continue;
        for (uint32_t link = 0; link < 4; ++link) {
            int32_t a[8], b[8];
            layer.GetPlaces(link, a, b);
            layer.GetPlacesEx(link, a, b, 8);
            uint16_t sides = 0;
            for (int level = 0; level < 5; ++level) layer.MatchPlace(t, level, 0, link, &sides);
            GetTopPlace(t, a[0]);
        }
    }
}

}  // namespace
}  // namespace nav
