// The feature table against its writer: placements of one and of three
// names, entries, link words and side codes, packed phones, code texts,
// names cut to the longest length, second texts cut to the caller's room,
// positions through the tile set, the detail blocks of the guide types,
// the magic of type 1 with its tail, and damaged sections.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nav/cardbuilder/category_writers.h"
#include "nav/cardbuilder/container_writer.h"
#include "nav/cardbuilder/feature_table_writer.h"
#include "nav/cardbuilder/road_map_writer.h"
#include "nav/core/byte_reader.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/mapdb_errors.h"
#include "nav/search/feature_table.h"
#include "nav/search/feature_tile_set.h"
#include "nav/test/container_bytes.h"
#include "nav/test/text_card.h"

namespace nav::search::feature_table_test {
namespace {

using cardbuilder::FeatureNameSpec;
using cardbuilder::FeatureSpec;
using cardbuilder::FeatureTableLayout;
using cardbuilder::FeatureTableSpec;
using cardbuilder::FeatureTileSpec;

// Sections of the feature group of type 0 in the text cards, and of the
// first optional group (the guide types) or of type 1 on a map of type 2.
constexpr uint32_t kSecTiles0 = 24;
constexpr uint32_t kSecTable0 = 25;
// Guide types and type 1 share these two section numbers, so a card built here carries one or the
// other.
constexpr uint32_t kSecTilesOptional = 32;
constexpr uint32_t kSecTableOptional = 33;
// The slot whose language (code 34) carries second texts.
constexpr uint8_t kSecondSlot = 3;

// Builds a name in the codes of the fixture's code page, since the writer takes character codes
// and not text. The slot selects the language through the header's codeProperties.
FeatureNameSpec Name(std::u16string_view text, uint8_t slot = 0, uint8_t nameClass = 0) {
    FeatureNameSpec n;
    n.slot = slot;
    n.nameClass = nameClass;
    n.chars = test::FixtureCodes(text);
    return n;
}

// Uses the length the call under test has filled in, so no terminator is relied on. A negative
// length would become a huge size; pass only one that was set.
std::u16string Text(const char16_t* units, int length) { return std::u16string(units, static_cast<size_t>(length)); }

// Five features on two tiles: 0 one name; 1 three names (the second
// French, the third an alternative of class 1); 2 none; 3 a 70-letter
// name; 4 a name with a second text.
FeatureTableSpec SampleSpec() {
    FeatureTableSpec s;
    s.title = "sample points";
    // Features 0 and 1 belong to group 0, features 2 to 4 to group 1. SampleTiles must split them
    // at the same place, or the positions come out wrong.
    s.groupCount = 2;
    // Shorter than the 70 letters of feature 3, so that one name has to be cut.
    s.longestName = 60;
    FeatureSpec f0;
    f0.category = 100;
    f0.link = 5;
    f0.side = 1;
    f0.code = "A1";
    f0.phone = "+0435";
    f0.names = {Name(u"Adler")};
    FeatureSpec f1;
    f1.category = 120;
    f1.link = 7;
    f1.side = 2;
    f1.phone = "071 22-33 (0)";
    // The first name of feature 1 takes placement 1, after Adler at 0, so its three names are
    // placements 1, 2 and 3.
    f1.names = {Name(u"Baeren"), Name(u"Ours brun", 1), Name(u"BB", 0, 1)};
    FeatureSpec f2;
    f2.group = 1;
    f2.category = 200;
    // The largest link that fits the 14 link bits; with side 3 the stored word has all 16 bits
    // set.
    f2.link = 0x3FFF;
    f2.side = 3;
    FeatureSpec f3;
    f3.group = 1;
    f3.category = 100;
    f3.names = {Name(std::u16string(70, u'x'))};
    FeatureSpec f4;
    f4.group = 1;
    f4.category = 300;
    f4.code = "Z-12";
    f4.names = {Name(u"Biel", kSecondSlot)};
    // The second text goes with slot 3, whose entry in codeProperties is 34. Another slot would
    // not bring it out.
    f4.names[0].hasSecond = true;
    f4.names[0].second = test::FixtureCodes(u"Bienne");
    s.features = {f0, f1, f2, f3, f4};
    return s;
}

// A feature's point is found by its distance from firstFeature: feature 3 less 2 gives point 1 of
// the second tile, 31 and 41.
std::map<uint32_t, FeatureTileSpec> SampleTiles() {
    FeatureTileSpec t0;
    t0.firstFeature = 0;
    t0.points = {{10, 20}, {11, 21}};
    FeatureTileSpec t1;
    t1.firstFeature = 2;
    t1.points = {{30, 40}, {31, 41}, {32, 42}};
    t1.items = {{4, 0}, {9, 2}};
    return {{0, t0}, {1, t1}};
}

// A card with a tile set and a table opened on it. The card is declared first and so destroyed
// last, after the two that were opened on it.
struct FeatureCard {
    test::TextCard card;
    FeatureTileSet tiles;
    FeatureTable table;

    // A map of type 4 with the type-0 group (or the guide type's group).
    explicit FeatureCard(std::vector<uint8_t> section, int type = 0) {
        // Indexed by name slot: slot 1 has language 9 and slot 3 has 34, the values the tag checks
        // expect.
        card.header.codeProperties = {0, 9, 30, 34};
        card.SetSection(test::kSecCodePage, cardbuilder::BuildCodePageSection(test::FixtureCodePage(4)));
        // The two tiles belong to groups 0 and 1 in this order, so features 0 and 1 lie on tile 3,
        // 4 and the others on tile 5, 6.
        card.AddTile(3, 4, 1);
        card.AddTile(5, 6, 1);
        const bool guide = type != 0;
        // The flags tell the reader which optional group the card has. Types 2 and 3 use one bit
        // alone, types 5 to 7 add theirs to kNoOptionalGroups; in each case the group is found at
        // sections 32 and 33.
        if (type == 2) card.header.featureFlags = 0x40000000u;
        if (type == 3) card.header.featureFlags = 0x80000000u;
        if (type == 5) card.header.featureFlags = cardbuilder::kNoOptionalGroups | 0x10000000u;
        if (type == 6) card.header.featureFlags = cardbuilder::kNoOptionalGroups | 0x08000000u;
        if (type == 7) card.header.featureFlags = cardbuilder::kNoOptionalGroups | 0x04000000u;
        card.SetSection(guide ? kSecTilesOptional : kSecTiles0, cardbuilder::BuildFeatureTileSetSection(SampleTiles()));
        card.SetSection(guide ? kSecTableOptional : kSecTable0, std::move(section));
    }
    // Pass the type given to the constructor, or the sections and flags will not match. Card, tile
    // set and table open in this order, each needing the one before. The tile set is only
    // expected, because ASSERT cannot be used in a function that returns a value.
    int Open(int type = 0) {
        const int err = card.Open();
        if (err != 0) return err;
        EXPECT_EQ(tiles.Open(&card.db(), &card.tiles(), type), 0);
        return table.Open(&card.db(), &tiles, type);
    }
};

TEST(FeatureTable, OnePlacementKeepsItsIndexThreeUseTheLists) {
    FeatureTableLayout layout;
    const auto bytes = cardbuilder::BuildFeatureTableSection(SampleSpec(), &layout);
    // Only the feature of three names uses list words.
    EXPECT_EQ(GetU32le(&bytes[516]), 3u);
    FeatureCard c(bytes);
    ASSERT_EQ(c.Open(), 0);
    FeatureTable& t = c.table;
    EXPECT_EQ(t.featureCount(), 5u);
    // The names of the five features add up: 1 + 3 + 0 + 1 + 1 = 6 placements.
    EXPECT_EQ(t.placementCount(), 6u);
    // Only the 13 characters of the title are compared, so nothing is assumed about the bytes
    // after them.
    char title[16];
    t.CopyId(title);
    EXPECT_EQ(std::string(title, 13), "sample points");

    EXPECT_EQ(t.GetPlacementCount(0), 1);
    EXPECT_EQ(t.GetPlacementIndex(0, 0), 0);
    EXPECT_EQ(t.GetPlacementCount(1), 3);
    // Fifteen entries are enough for any feature, as a placement word keeps the count in its top
    // four bits.
    uint32_t placements[15] = {};
    ASSERT_EQ(t.GetPlacements(1, placements), 3);
    EXPECT_EQ(std::vector<uint32_t>(placements, placements + 3), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(t.GetPlacementIndex(1, 3), -1);
    EXPECT_EQ(t.GetPlacementCount(2), 0);
    // A feature without names differs between the two calls: the count is 0, but asking for the
    // placements answers -1. Feature 5 does not exist, so there the count is -1 as well.
    EXPECT_EQ(t.GetPlacements(2, placements), -1);
    EXPECT_EQ(t.GetPlacementCount(5), -1);

    int language = -1;
    // The answer is the name's class, and the slot's language comes back through the pointer. A
    // class of 255 means there is no such name or feature.
    EXPECT_EQ(t.GetPlacementTag(1, 1, &language), 0);
    EXPECT_EQ(language, 9);
    EXPECT_EQ(t.GetPlacementTag(1, 2, &language), 1);
    EXPECT_EQ(t.GetPlacementTag(1, 3, &language), 255);
    EXPECT_EQ(t.GetPlacementTag(9, 0, &language), 255);

    // Every entry leads back to its feature and placement.
    for (uint32_t e = 0; e < t.placementCount(); ++e) {
        uint32_t feature = 0;
        int n = 0, cls = 0;
        ASSERT_EQ(t.GetEntry(e, &feature, &n, &cls), 1);
        // Checks both directions against each other: entry to feature and name number, and from
        // there back to the same entry.
        EXPECT_EQ(t.GetPlacementIndex(feature, n), static_cast<int64_t>(e));
    }
    uint32_t feature = 0;
    int n = 0, cls = 0;
    // Entries run 0 for feature 0, 1 to 3 for feature 1, then 4 and 5. Entry 3 is therefore the
    // third name of feature 1, the one of class 1.
    ASSERT_EQ(t.GetEntry(3, &feature, &n, &cls), 1);
    EXPECT_EQ(feature, 1u);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(cls, 1);
    EXPECT_EQ(t.GetEntry(6, &feature, &n, &cls), -1);

    char16_t name[256];
    int length = -1;
    ASSERT_EQ(t.GetName(1, 1, &length, name), 1);
    EXPECT_EQ(Text(name, length), u"Ours brun");
    // n equal to the count: 1 with length 0.
    length = -1;
    EXPECT_EQ(t.GetName(1, 3, &length, name), 1);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(t.GetName(5, 0, &length, name), -1);
    ASSERT_EQ(t.GetEntryName(2, &length, name, &language, &cls), 1);
    EXPECT_EQ(Text(name, length), u"Ours brun");
    EXPECT_EQ(language, 9);
    EXPECT_EQ(cls, 0);
    EXPECT_EQ(t.GetEntryName(6, &length, name, &language, &cls), -1);
    uint32_t first = 99;
    // Three answers to tell apart: 1 for a name found, 0 for a name number past the count, -1 for
    // a feature past the table.
    EXPECT_EQ(t.GetPlacement(0, 0, &first), 1);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(t.GetPlacement(0, 1, &first), 0);
    EXPECT_EQ(t.GetPlacement(5, 0, &first), -1);
}

TEST(FeatureTable, LongNameIsCutToTheLongestLength) {
    FeatureCard c(cardbuilder::BuildFeatureTableSection(SampleSpec()));
    ASSERT_EQ(c.Open(), 0);
    // The limit comes from the section and not from the caller, whose buffer of 256 would hold all
    // 70 letters.
    EXPECT_EQ(c.table.longestName(), 60);
    char16_t name[256];
    int length = 0;
    ASSERT_EQ(c.table.GetName(3, 0, &length, name), 1);
    EXPECT_EQ(Text(name, length), std::u16string(60, u'x'));
}

TEST(FeatureTable, SecondTextFitsTheCallersRoom) {
    FeatureCard c(cardbuilder::BuildFeatureTableSection(SampleSpec()));
    ASSERT_EQ(c.Open(), 0);
    char16_t name[256];
    int length = 0, secondLength = -1;
    std::vector<char16_t> second(6, u'#');
    // The room of 6 is exactly the length of Bienne, so the text must come out whole.
    ASSERT_EQ(c.table.GetName(4, 0, &length, name, &secondLength, second.data(), 6), 1);
    EXPECT_EQ(Text(name, length), u"Biel");
    EXPECT_EQ(Text(second.data(), secondLength), u"Bienne");
    // A room of 3 gets 3 units and nothing is written beyond them (the
    // vector's bounds are checked by the address sanitizer).
    std::vector<char16_t> small(3);
    ASSERT_EQ(c.table.GetName(4, 0, &length, name, &secondLength, small.data(), 3), 1);
    EXPECT_EQ(Text(small.data(), secondLength), u"Bie");
    // Without both second outs no second text is read.
    secondLength = -1;
    // The length was set to -1 before, so the 0 shows that the call writes it even with a null
    // buffer and a room of 6.
    ASSERT_EQ(c.table.GetName(4, 0, &length, name, &secondLength, nullptr, 6), 1);
    EXPECT_EQ(secondLength, 0);
}

TEST(FeatureTable, LinkWordsGiveTheirSideCodes) {
    FeatureTableLayout layout;
    auto bytes = cardbuilder::BuildFeatureTableSection(SampleSpec(), &layout);
    // The link words follow the category codes at the end of the per-feature
    // tables: 548 + 4P + 12N + 2N.
    const size_t links = 548 + 4 * 2 + 12 * 5 + 2 * 5;
    // With two groups and five features the link words begin at 548 + 8 + 60 + 10 = 626. The 12
    // bytes a feature are its code word, phone start and placement word.
    EXPECT_EQ(GetU16le(&bytes[links]), 0x8005u);  // link 5, side 1
    EXPECT_EQ(GetU16le(&bytes[links + 2]), 0x4007u);  // link 7, side 2
    struct Case {
        uint16_t word;
        uint16_t link;
        uint8_t side;
    };
    // The top two bits hold the side in swapped order: bit 15 counts 1 and bit 14 counts 2. So
    // 0x8005 is link 5 on side 1, 0x4005 is side 2 and 0xC005 side 3.
    const Case cases[] = {{0x8005, 5, 1}, {0x4005, 5, 2}, {0xC005, 5, 3}, {0x0005, 5, 0}, {0x3FFF, 0x3FFF, 0}};
    for (size_t k = 0; k < std::size(cases); ++k) {
        // The low byte goes first, as the section is little-endian. The five cases overwrite the
        // link words of the five features, so the case number is also the feature number.
        bytes[links + 2 * k] = static_cast<uint8_t>(cases[k].word);
        bytes[links + 2 * k + 1] = static_cast<uint8_t>(cases[k].word >> 8);
    }
    FeatureCard c(bytes);
    ASSERT_EQ(c.Open(), 0);
    for (size_t k = 0; k < std::size(cases); ++k) {
        uint16_t link = 0;
        // Starts at 9, which two bits cannot give, so a side that was never written is noticed.
        uint8_t side = 9;
        ASSERT_EQ(c.table.GetLinkWord(static_cast<uint32_t>(k), &link, &side), 0);
        EXPECT_EQ(link, cases[k].link) << k;
        EXPECT_EQ(side, cases[k].side) << k;
    }
    uint16_t link = 0;
    uint8_t side = 0;
    EXPECT_EQ(c.table.GetLinkWord(5, &link, &side), -1);
}

TEST(FeatureTable, PhoneBytesAndCodeTexts) {
    FeatureTableLayout layout;
    const auto bytes = cardbuilder::BuildFeatureTableSection(SampleSpec(), &layout);
    // "+0435": the later plus half-byte is the filler before the last digit.
    ASSERT_GE(bytes.size(), layout.phoneAreaAt + 3);
    // The low half-byte comes first: 0x0E is the plus and 0, 0x34 is 4 and 3, 0x5E is the filler
    // and 5. Five characters would leave half a byte over, so the filler brings them to three full
    // bytes.
    EXPECT_EQ(bytes[layout.phoneAreaAt], 0x0E);
    EXPECT_EQ(bytes[layout.phoneAreaAt + 1], 0x34);
    EXPECT_EQ(bytes[layout.phoneAreaAt + 2], 0x5E);
    FeatureCard c(bytes);
    ASSERT_EQ(c.Open(), 0);
    char16_t text[20];
    int length = -1;
    ASSERT_EQ(c.table.GetPhone(0, &length, text), 0);
    EXPECT_EQ(Text(text, length), u"+0435");
    // Thirteen characters, again an odd number, take 7 bytes. Spaces, hyphens and brackets survive
    // the packing.
    ASSERT_EQ(c.table.GetPhone(1, &length, text), 0);
    EXPECT_EQ(Text(text, length), u"071 22-33 (0)");
    // A feature without a phone succeeds with length 0; only a feature past the table answers -1.
    // GetCode behaves the same way below.
    ASSERT_EQ(c.table.GetPhone(2, &length, text), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(c.table.GetPhone(5, &length, text), -1);

    char16_t code[16];
    ASSERT_EQ(c.table.GetCode(0, &length, code), 0);
    EXPECT_EQ(Text(code, length), u"A1");
    ASSERT_EQ(c.table.GetCode(4, &length, code), 0);
    EXPECT_EQ(Text(code, length), u"Z-12");
    ASSERT_EQ(c.table.GetCode(1, &length, code), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(c.table.GetCode(5, &length, code), -1);
}

TEST(FeatureTable, CodesOfOtherTypesAreCutTo16) {
    FeatureTableSpec spec = SampleSpec();
    // The type has to agree in three places: in the spec for the writer, in the card for its flags
    // and sections, and in Open.
    spec.type = 3;
    spec.features[0].code = "ABCDEFGHIJKLMNOPQRSTU";  // 21
    FeatureCard c(cardbuilder::BuildFeatureTableSection(spec), 3);
    ASSERT_EQ(c.Open(3), 0);
    char16_t code[16];
    int length = 0;
    ASSERT_EQ(c.table.GetCode(0, &length, code), 0);
    // The section holds 21 letters, and the reader stops at the 16 that the caller's buffer has
    // room for.
    EXPECT_EQ(Text(code, length), u"ABCDEFGHIJKLMNOP");
}

TEST(FeatureTable, PositionsRecordsAndCategoryCodes) {
    FeatureCard c(cardbuilder::BuildFeatureTableSection(SampleSpec()));
    ASSERT_EQ(c.Open(), 0);
    FeatureTable& t = c.table;
    uint32_t group = 9, first = 9;
    // Feature 3 lies in group 1, which starts at feature 2. Both outs begin at 9, so a missing
    // write would show.
    ASSERT_EQ(t.GetTileGroup(3, &group, &first), 0);
    EXPECT_EQ(group, 1u);
    EXPECT_EQ(first, 2u);
    EXPECT_EQ(t.GetTileGroup(5, &group, &first), -1);

    int16_t tx = 0, ty = 0, px = 0, py = 0;
    // The tile comes from the group and the point from the place within it: 3 - 2 = 1, the second
    // point of tile 5, 6.
    ASSERT_EQ(t.GetTilePosition(3, &tx, &ty, &px, &py), 0);
    EXPECT_EQ(tx, 5);
    EXPECT_EQ(ty, 6);
    EXPECT_EQ(px, 31);
    EXPECT_EQ(py, 41);
    uint16_t link = 0;
    ASSERT_EQ(t.GetPosition(1, &tx, &ty, &link), 0);
    EXPECT_EQ(tx, 3);
    EXPECT_EQ(ty, 4);
    EXPECT_EQ(link, 7u);
    EXPECT_EQ(t.GetTilePosition(5, &tx, &ty, &px, &py), -1);

    FeatureRecord r;
    // The second argument picks the name, here the French one. Position, link, side and phone
    // belong to the feature and do not depend on it.
    ASSERT_EQ(t.ReadRecord(1, 1, &r), 1);
    EXPECT_EQ(r.tileX, 3);
    EXPECT_EQ(r.pointX, 11);
    EXPECT_EQ(r.pointY, 21);
    EXPECT_EQ(r.link, 7u);
    EXPECT_EQ(r.side, 2u);
    EXPECT_EQ(Text(r.name.data(), r.nameLength), u"Ours brun");
    EXPECT_EQ(Text(r.phone.data(), r.phoneLength), u"071 22-33 (0)");
    EXPECT_EQ(t.ReadRecord(7, 0, &r), -1);
    ShortFeatureRecord s;
    ASSERT_EQ(t.ReadShortRecord(4, 0, &s), 1);
    // Feature 4 is the third of group 1, so it has that tile's third point, 32 and 42.
    EXPECT_EQ(s.pointX, 32);
    EXPECT_EQ(Text(s.name.data(), s.nameLength), u"Biel");

    EXPECT_EQ(t.ReadCode(0), 100u);
    EXPECT_EQ(t.ReadCode(4), 300u);
    // A missing feature gives 0xFFFF here and not -1, as the answer is itself an unsigned code.
    EXPECT_EQ(t.ReadCode(5), 0xFFFFu);

    // No detail block on type 0.
    uint8_t fields[12];
    EXPECT_EQ(t.GetType2Fields(0, fields), -1);
    Type7Detail d7;
    EXPECT_EQ(t.GetType7Detail(0, &d7), -1);
}

TEST(FeatureTable, OpenRefusesOtherTypesAndMagics) {
    {
        FeatureCard c(cardbuilder::BuildFeatureTableSection(SampleSpec()));
        ASSERT_EQ(c.Open(), 0);
        // The table is already open for type 0; the refusal must come from the type itself, since
        // card and tile set are in order.
        EXPECT_EQ(c.table.Open(&c.card.db(), &c.tiles, 4), kMapErrMissing);
        EXPECT_EQ(c.table.Open(&c.card.db(), &c.tiles, 8), kMapErrMissing);
        // The guide groups are absent on this card.
        EXPECT_EQ(c.table.Open(&c.card.db(), &c.tiles, 2), kMapErrMissing);
    }
    FeatureTableSpec spec = SampleSpec();
    spec.magic = 0x2002;  // type 1 only
    FeatureCard c(cardbuilder::BuildFeatureTableSection(spec));
    // Opens the card alone, because the refusal is expected from the table's own section. No tile
    // set is needed to reach it.
    ASSERT_EQ(c.card.Open(), 0);
    EXPECT_EQ(c.table.Open(&c.card.db(), nullptr, 0), kMapErrFormat);
}

TEST(FeatureTable, TypeOneWithItsMagicAndTailOnMapsOfType2) {
    FeatureTableSpec spec = SampleSpec();
    spec.type = 1;
    spec.mapType = 2;
    spec.magic = 0x2002;
    spec.tailFlags = 0xA5;
    for (auto& f : spec.features) f.tailValue = 0xBEEF;
    // Built by hand, because FeatureCard leaves the map type alone and has no case for type 1.
    // Code page, languages and tiles repeat what it sets up.
    test::TextCard card;
    card.header.mapType = 2;
    card.header.codeProperties = {0, 9, 30, 34};
    card.SetSection(test::kSecCodePage, cardbuilder::BuildCodePageSection(test::FixtureCodePage(4)));
    card.AddTile(3, 4, 1);
    card.AddTile(5, 6, 1);
    // Slots 174 and 175 on a map of type 2.
    card.SetSection(32, cardbuilder::BuildFeatureTileSetSection(SampleTiles()));
    FeatureTableLayout layout;
    const auto bytes = cardbuilder::BuildFeatureTableSection(spec, &layout);
    // The tail follows the phone area (3 + 7 bytes): two bytes a feature
    // and the flags.
    ASSERT_EQ(bytes.size(), layout.phoneAreaAt + 10 + 5 * 2 + 1);
    // The phones take 3 and 7 bytes, so the tail values start 10 bytes into the area. Five values
    // of two bytes and one flag byte make a tail of 11.
    EXPECT_EQ(GetU16le(&bytes[layout.phoneAreaAt + 10]), 0xBEEFu);
    EXPECT_EQ(bytes.back(), 0xA5);
    card.SetSection(33, bytes);
    ASSERT_EQ(card.Open(), 0);
    FeatureTileSet tiles;
    ASSERT_EQ(tiles.Open(&card.db(), &card.tiles(), 1), 0);
    FeatureTable t;
    ASSERT_EQ(t.Open(&card.db(), &tiles, 1), 0);
    EXPECT_EQ(t.magic(), 0x2002);
    FeatureRecord r;
    ASSERT_EQ(t.ReadRecord(4, 0, &r), 1);
    EXPECT_EQ(Text(r.name.data(), r.nameLength), u"Biel");
    // Maps of type 2 keep no code texts for type 1.
    EXPECT_EQ(r.codeLength, 0);
    // Counts that claim more than the section holds are refused.
    auto counted = bytes;
    // Turns the feature count of 5 into 65535, as 512 and 513 are its two low bytes. The tables
    // for so many features cannot fit the section, and Open must notice before reading them.
    counted[512] = 0xFF;
    counted[513] = 0xFF;
    test::TextCard card3;
    card3.header.mapType = 2;
    card3.SetSection(33, counted);
    ASSERT_EQ(card3.Open(), 0);
    FeatureTable t2;
    EXPECT_EQ(t2.Open(&card3.db(), nullptr, 1), kMapErrFormat);
}

// A POI set in the feature-table form: section 2 of extra file 0, its
// names decoded with the set's own character table.
TEST(FeatureTable, PoiSetTypeReadsExtraFileWithItsOwnCharacters) {
    FeatureTableSpec spec = SampleSpec();
    spec.type = FeatureTable::kPoiSetType;
    // Lower case on purpose: the result shows which character table was used. The card's own would
    // give "biel", the set's gives "BIEL".
    spec.features[0].names = {Name(u"biel")};
    // Type 128 keeps 25-bit code offsets and 7-bit lengths.
    spec.features[4].code = "ABCDEFGHIJKLMNOPQRS";
    // A copy of the fixture's page whose first table turns a to z into capitals; all other
    // characters stay as they were.
    cardbuilder::CodePageSpec own = test::FixtureCodePage(4);
    for (char16_t& c : own.tables[0]) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    }
    cardbuilder::ContainerWriter w;
    // The order gives the section numbers: code page 0, tile set 1 and feature table 2, where the
    // reader looks for them.
    w.AddSection(cardbuilder::BuildCodePageSection(own));
    w.AddSection(cardbuilder::BuildFeatureTileSetSection(SampleTiles()));
    w.AddSection(cardbuilder::BuildFeatureTableSection(spec));
    test::TextCard card;
    card.header.codeProperties = {0, 9, 30, 34};
    card.SetSection(test::kSecCodePage, cardbuilder::BuildCodePageSection(test::FixtureCodePage(4)));
    card.AddTile(3, 4, 1);
    ASSERT_EQ(card.Open(), 0);
    FeatureTable t;
    EXPECT_EQ(t.Open(&card.db(), nullptr, FeatureTable::kPoiSetType), kMapErrMissing);  // no set open
    ContainerFile extra(1);
    ASSERT_EQ(extra.OpenHostFile(test::WriteContainer(card.dir, "set.upi", w)), 0);
    ASSERT_EQ(card.db().SetExtraFile(&extra, 1 << 20), 0);
    ASSERT_EQ(t.Open(&card.db(), nullptr, FeatureTable::kPoiSetType), 0);
    char16_t text[256];
    int length = 0;
    ASSERT_EQ(t.GetName(0, 0, &length, text), 1);
    EXPECT_EQ(Text(text, length), u"BIEL");
    // The section holds all 19 letters, as type 128 has 7 bits for the length; the reader still
    // gives no more than 16.
    ASSERT_EQ(t.GetCode(4, &length, text), 0);
    EXPECT_EQ(Text(text, length), u"ABCDEFGHIJKLMNOP");
    EXPECT_EQ(t.ReadCode(4), 300u);
    // Without a tile set there are no positions.
    int16_t tx = 0, ty = 0, px = 0, py = 0;
    EXPECT_EQ(t.GetTilePosition(0, &tx, &ty, &px, &py), -1);
    // The extra file was declared after the card and the table and so is destroyed before them.
    // The table is closed and the card's pointer cleared first, so that neither is left with a
    // file that is gone.
    t.Close();
    card.db().SetExtraFile(nullptr, 0);
}

// ---- Detail blocks ----

std::string Utf8Of(size_t bytes, char c) { return std::string(bytes, c); }

TEST(FeatureTable, Type7Text19IsCutTo2500Characters) {
    FeatureTableSpec spec = SampleSpec();
    spec.type = 7;
    for (auto& f : spec.features) f.fixed = {1, 2, 3, 4};
    // Twenty slots, of which most stay empty. An empty text still keeps its place, so later texts
    // are found under their own numbers.
    std::vector<std::string> texts(20);
    texts[0] = "first";
    texts[13] = "Strasse";
    texts[16] = "seventeen";
    texts[18] = Utf8Of(3000, 'q');  // text 19
    texts[19] = "last";             // text 20
    spec.features[2].texts = texts;
    spec.features[1].texts = {"other"};
    FeatureCard c(cardbuilder::BuildFeatureTableSection(spec), 7);
    ASSERT_EQ(c.Open(7), 0);
    ASSERT_TRUE(c.table.hasDetail());
    auto d = std::make_unique<Type7Detail>();
    ASSERT_EQ(c.table.GetType7Detail(2, d.get()), 0);
    EXPECT_EQ(d->texts[0].view(), u"first");
    EXPECT_EQ(d->text14.view(), u"Strasse");
    // The later texts begin with text 15, so entry 2 is text 17, which is texts[16] in the spec.
    EXPECT_EQ(d->later[2].view(), u"seventeen");
    EXPECT_EQ(d->text19.length, 2500);
    EXPECT_EQ(d->text19.view(), std::u16string(2500, u'q'));
    // The offset still advances over all 3000 bytes.
    EXPECT_EQ(d->text20.view(), u"last");
    // Reads into the same object again, so the texts of feature 2 must be replaced. Feature 1 gave
    // only one text.
    ASSERT_EQ(c.table.GetType7Detail(1, d.get()), 0);
    EXPECT_EQ(d->texts[0].view(), u"other");
    uint8_t fields[4] = {};
    ASSERT_EQ(c.table.GetType7Fields(3, fields), 0);
    EXPECT_EQ(fields[3], 4);
    EXPECT_EQ(c.table.GetType7Fields(5, fields), -1);
    // Feature 3 exists, but the calls of another type are refused on a table of type 7.
    EXPECT_EQ(c.table.GetType6Fields(3, fields), -1);
    Type6Detail d6;
    EXPECT_EQ(c.table.GetType6Detail(0, &d6), -1);
}

// A five-language text's variants: "<text>-<language>".
std::vector<std::string> Type5Texts(const std::string& stem) {
    // Fills the list in the order the texts are stored. Texts 1, 3, 4, 7 and 21 have one form and
    // the other sixteen have five, so 5 + 16 * 5 = 85 strings come out for 21 texts.
    std::vector<std::string> out;
    auto one = [&](int k) { out.push_back(stem + std::to_string(k)); };
    auto five = [&](int k) {
        for (int v = 0; v < 5; ++v) out.push_back(stem + std::to_string(k) + "-" + std::to_string(v));
    };
    one(1);
    five(2);
    one(3);
    one(4);
    five(5);
    five(6);
    one(7);
    for (int k = 8; k <= 20; ++k) five(k);
    one(21);
    return out;
}

TEST(FeatureTable, Type5ReadsOneLanguageAcrossAPageEdge) {
    FeatureTableSpec spec = SampleSpec();
    spec.type = 5;
    std::vector<std::string> texts = Type5Texts("t");
    ASSERT_EQ(texts.size(), static_cast<size_t>(cardbuilder::FeatureDetailTextCount(5)));
    spec.features[3].texts = texts;
    // Find where the text area starts, then pad feature 1's texts so that
    // the third variant of text 2 of feature 3 crosses a page edge.
    FeatureTableLayout layout;
    // Built only to learn where the text area starts; the section itself is thrown away.
    cardbuilder::BuildFeatureTableSection(spec, &layout);
    test::TextCard probe;
    ASSERT_EQ(probe.Open(), 0);
    const size_t page = probe.db().mainFile()->pageSize();
    // Text 1 and the variants 0 and 1 of text 2 come first, then "t2-2".
    const size_t before = texts[0].size() + texts[1].size() + texts[2].size();
    // Place of "t2-2" without padding: "t1", "t2-0" and "t2-1" put it 2 + 4 + 4 = 10 bytes into
    // the text area.
    const size_t at = layout.textAt + before;
    const size_t edge = (at / page + 1) * page;
    const size_t pad = edge - at - 2;  // two bytes of "t2-2" before the edge
    // The padding is given to feature 1, whose texts are stored before those of feature 3 and push
    // them back by as many bytes. It is cut into pieces of at most 255 bytes, each used as one
    // text.
    std::vector<std::string> filler;
    for (size_t left = pad; left > 0;) {
        const size_t n = std::min<size_t>(left, 255);
        filler.push_back(std::string(n, 'f'));
        left -= n;
    }
    // The pieces take up text slots of feature 1, so there may be no more of them than the 85 the
    // type has.
    ASSERT_LE(filler.size(), texts.size());
    spec.features[1].texts = filler;
    FeatureCard c(cardbuilder::BuildFeatureTableSection(spec, &layout), 5);
    ASSERT_EQ(c.Open(5), 0);
    // Checks with the layout of the second build that the third byte of "t2-2" falls on a multiple
    // of the page size. Otherwise the test would pass without reading across an edge.
    ASSERT_EQ((layout.textAt + pad + before + 2) % page, 0u);

    Type5Detail d;
    // The language comes first and the feature second. A text with five forms gives the one asked
    // for, "t2-2", and a text with one form gives that for any language.
    ASSERT_EQ(c.table.GetType5Detail(2, 3, &d), 0);
    EXPECT_EQ(d.language, 2);
    EXPECT_EQ(d.texts[0], u"t1");
    EXPECT_EQ(d.texts[1], u"t2-2");
    EXPECT_EQ(d.lengths[1], 4);
    EXPECT_EQ(d.texts[2], u"t3");
    EXPECT_EQ(d.texts[4], u"t5-2");
    EXPECT_EQ(d.texts[19], u"t20-2");
    EXPECT_EQ(d.texts[20], u"t21");
    ASSERT_EQ(c.table.GetType5Detail(4, 3, &d), 0);
    EXPECT_EQ(d.texts[19], u"t20-4");
    // A feature without texts has only empty ones.
    ASSERT_EQ(c.table.GetType5Detail(0, 0, &d), 0);
    EXPECT_TRUE(std::all_of(d.texts.begin(), d.texts.end(), [](const auto& s) { return s.empty(); }));
    // The first call fails on the language, as only 0 to 4 exist, the second on the feature.
    EXPECT_EQ(c.table.GetType5Detail(5, 3, &d), -1);
    EXPECT_EQ(c.table.GetType5Detail(2, 5, &d), -1);
}

TEST(FeatureTable, Types2And3And6Details) {
    struct Case {
        int type;
        size_t fixed;
    };
    // The number beside each type is the size of its fixed fields in bytes; the last of them is
    // read back below to show that all were taken.
    for (const Case k : {Case{2, 12}, Case{3, 8}, Case{6, 1}}) {
        SCOPED_TRACE(k.type);
        FeatureTableSpec spec = SampleSpec();
        spec.type = k.type;
        const int count = cardbuilder::FeatureDetailTextCount(k.type);
        std::vector<std::string> texts;
        // Each text starts with its own number and is then filled far past the limits, so a result
        // shows both which text was read and where it was cut.
        for (int j = 0; j < count; ++j) texts.push_back("x" + std::to_string(j + 1) + std::string(120, 'y'));
        // Five bytes but three characters: the reader decodes UTF-8, and its lengths count units
        // and not bytes.
        texts[1] = "\xC3\xA9t\xC3\xA9";  // UTF-8
        spec.features[4].texts = texts;
        spec.features[4].fixed.assign(k.fixed, 7);
        spec.features[4].byte4 = 0x11;
        spec.features[4].word12 = 0x1234;
        spec.features[4].byte16 = 0x22;
        FeatureCard c(cardbuilder::BuildFeatureTableSection(spec), k.type);
        ASSERT_EQ(c.Open(k.type), 0);
        uint8_t fields[12] = {};
        if (k.type == 2) {
            ASSERT_EQ(c.table.GetType2Fields(4, fields), 0);
            EXPECT_EQ(fields[11], 7);
            Type2Detail d;
            ASSERT_EQ(c.table.GetType2Detail(4, &d), 0);
            // The first field comes from byte4 of the spec. These three values are set for each
            // type but compared for type 2 only.
            EXPECT_EQ(d.first, 0x11);
            EXPECT_EQ(d.word12, 0x1234);
            EXPECT_EQ(d.byte16, 0x22);
            EXPECT_EQ(d.texts[0].length, 64);  // text 1: 64 units
            EXPECT_EQ(d.texts[1].view(), u"été");
            EXPECT_EQ(d.texts[2].length, 32);
            // The further texts begin with text 7, so entry 8 is text 15. Its limit is 32 units:
            // the 3 of "x15" and 29 letters.
            EXPECT_EQ(d.more[8].view(), (u"x15" + std::u16string(29, u'y')));
        } else if (k.type == 3) {
            ASSERT_EQ(c.table.GetType3Fields(4, fields), 0);
            EXPECT_EQ(fields[7], 7);
            Type3Detail d;
            ASSERT_EQ(c.table.GetType3Detail(4, &d), 0);
            EXPECT_EQ(d.texts[1].view(), u"été");
            // The limit here is 100 units: the 3 of "x12" and 97 letters. Type 6 cuts its text 11
            // at the same length.
            EXPECT_EQ(d.texts[11].view(), (u"x12" + std::u16string(97, u'y')));
        } else {
            ASSERT_EQ(c.table.GetType6Fields(4, fields), 0);
            EXPECT_EQ(fields[0], 7);
            Type6Detail d;
            ASSERT_EQ(c.table.GetType6Detail(4, &d), 0);
            EXPECT_EQ(d.texts[1].view(), u"été");
            EXPECT_EQ(d.texts[10].view(), (u"x11" + std::u16string(97, u'y')));
        }
    }
}

// ---- Damage ----

TEST(FeatureTable, DamagedCountsAndOffsetsStayInside) {
    FeatureTableSpec spec = SampleSpec();
    spec.type = 7;
    spec.features[2].texts = {"first", "second"};
    FeatureTableLayout layout;
    const auto good = cardbuilder::BuildFeatureTableSection(spec, &layout);
    // The placement words follow the group starts, the code words and the phone starts: 548 + 8 +
    // 20 + 20 = 596.
    const size_t words = 548 + 4 * 2 + 8 * 5;  // placement words
    struct Damage {
        const char* what;
        size_t at;
        uint32_t value;
        int open;  // Open's answer
    };
    // Each row overwrites four bytes of a good section. The first four make a count claim more
    // than the section holds, which Open refuses. The others damage one value that is only met
    // when it is read, so Open succeeds.
    const Damage damages[] = {
        {"features", 512, 0x40000000u, kMapErrFormat},
        {"placements", 520, 0x10000000u, kMapErrFormat},
        {"groups", 544, 0xFFFFFFFFu, kMapErrFormat},
        {"name characters", 528, 0xFFFFFFF0u, kMapErrFormat},
        {"list word past X", words + 4, 3u << 28 | 2, 0},
        {"placement past M", layout.listsAt, 0x0FFFFFFF, 0},
        {"first character", layout.placementsAt + 2, 0xFFFFFFF0u, 0},
        {"name length", layout.placementsAt, 0xFF00u, 0},
        {"code offset", 548 + 8, 2u << 27 | 0x07FFFFFF, 0},
        {"phone start", 548 + 8 + 20, 0xFFFFFF00u, 0},
        {"group start", 548, 0xFFFFFFFFu, 0},
        {"text offset", layout.recordsAt + 2 * 28, 0xFFFFFF00u, 0},
        {"text 19 length", layout.recordsAt + 2 * 28 + 22, 0xFFFFu, 0},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        auto bytes = good;
        ASSERT_LE(d.at + 4, bytes.size());
        // Writes the value low byte first. All four bytes are replaced, so neighbouring values in
        // the same word change too.
        bytes[d.at] = static_cast<uint8_t>(d.value);
        bytes[d.at + 1] = static_cast<uint8_t>(d.value >> 8);
        bytes[d.at + 2] = static_cast<uint8_t>(d.value >> 16);
        bytes[d.at + 3] = static_cast<uint8_t>(d.value >> 24);
        FeatureCard c(bytes, 7);
        ASSERT_EQ(c.Open(7), d.open);
        if (d.open != 0) continue;
        FeatureTable& t = c.table;
        char16_t name[256], second[8];
        int length = 0, secondLength = 0, language = 0, cls = 0;
        // Runs one past the last feature, 5, and the inner loop one past the most names, so that
        // missing items are asked for as well as damaged ones.
        for (uint32_t a = 0; a < 6; ++a) {
            uint32_t placements[15];
            t.GetPlacements(a, placements);
            for (int n = 0; n < 4; ++n) {
                // The answer is not compared, since damage may give either success or failure.
                // What must hold is that no length exceeds its limit: 60 for the name, and the
                // caller's room for the second text.
                t.GetName(a, n, &length, name, &secondLength, second, 8);
                EXPECT_LE(length, 60);
                EXPECT_LE(secondLength, 8);
            }
            FeatureRecord r;
            t.ReadRecord(a, 0, &r);
            EXPECT_LE(r.phoneLength, 20);
            EXPECT_LE(r.codeLength, 16);
            auto d7 = std::make_unique<Type7Detail>();
            t.GetType7Detail(a, d7.get());
            EXPECT_LE(d7->text19.length, 2500);
            t.ReadCode(a);
        }
        for (uint32_t e = 0; e < 7; ++e) t.GetEntryName(e, &length, name, &language, &cls, &secondLength, second, 8);
    }
}

// Values that point past their tables but still into the section read as
// nothing, not as the neighbouring table's bytes.
TEST(FeatureTable, ValuesPastTheirTablesReadAsNone) {
    FeatureTableSpec spec = SampleSpec();
    spec.type = 7;
    spec.features[2].texts = {"first", "second"};
    FeatureTableLayout layout;
    const auto good = cardbuilder::BuildFeatureTableSection(spec, &layout);
    const size_t words = 548 + 4 * 2 + 8 * 5;
    // Stores a 32-bit value low byte first, as the section's words are read.
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) b[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
    };
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        std::function<void(FeatureTable&)> check;
    };
    // Shared by the checks, which hold them by reference, so they must be declared before the
    // table and outlive it.
    char16_t name[256];
    int length = -1;
    const Case cases[] = {
        // Feature 1's lists start at word 2 of 3: its second name is past X.
        {"list word past X", words + 4, 3u << 28 | 2,
         [](FeatureTable& t) {
             // The list words hold 1, 2 and 3, so word 2 gives placement 3. The next name would
             // need word 3, and there are only three words.
             EXPECT_EQ(t.GetPlacementIndex(1, 0), 3);  // list word 2
             EXPECT_EQ(t.GetPlacementIndex(1, 1), -1);
         }},
        {"placement past M", layout.listsAt, 0x0FFFFFFF,
         [](FeatureTable& t) { EXPECT_EQ(t.GetPlacementIndex(1, 0), -1); }},
        // Placement 0 claims 255 characters, more than the table holds.
        {"name past the characters", layout.placementsAt, 0x0000FF00u,
         [&](FeatureTable& t) {
             // The name exists but its characters do not, so the answer is still 1 with length 0
             // and not an error.
             EXPECT_EQ(t.GetName(0, 0, &length, name), 1);
             EXPECT_EQ(length, 0);
         }},
        // Feature 0's code at 5 of the 6 code bytes, 2 long.
        {"code past its area", 548 + 8, 2u << 27 | 5,
         [&](FeatureTable& t) {
             // A code word has its length above 27 bits of offset. Here 5 + 2 = 7 passes the 6
             // bytes of "A1" and "Z-12".
             EXPECT_EQ(t.GetCode(0, &length, name), 0);
             EXPECT_EQ(length, 0);
         }},
        // Feature 1's phone starts after feature 2's.
        {"phone start past the next", 548 + 8 + 20 + 4, 12,
         [&](FeatureTable& t) {
             // A phone ends where the next one starts. Feature 2 starts at 3 + 7 = 10, so a start
             // of 12 leaves nothing to read.
             EXPECT_EQ(t.GetPhone(1, &length, name), 0);
             EXPECT_EQ(length, 0);
         }},
        {"text offset past the section", layout.recordsAt + 2 * 28, 0x7FFFFF00u,
         [](FeatureTable& t) {
             auto d = std::make_unique<Type7Detail>();
             ASSERT_EQ(t.GetType7Detail(2, d.get()), 0);
             EXPECT_EQ(d->texts[0].length, 0);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto bytes = good;
        put32(bytes, k.at, k.value);
        FeatureCard c(bytes, 7);
        // Every one of these sections opens: a bad value inside a table is found only when that
        // value is used.
        ASSERT_EQ(c.Open(7), 0);
        k.check(c.table);
    }
}

TEST(FeatureTable, RandomDamageStaysInside) {
    FeatureTableSpec spec = SampleSpec();
    spec.type = 5;
    spec.features[3].texts = Type5Texts("d");
    const auto good = cardbuilder::BuildFeatureTableSection(spec);
    // A fixed seed makes each run damage the same bytes, so a failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&]() {
        seed = seed * 1103515245u + 12345u;
        // Drops the low eight bits, which repeat after short periods in a generator of this kind.
        // The unsigned product wraps by definition.
        return seed >> 8;
    };
    for (int round = 0; round < 40; ++round) {
        auto bytes = good;
        for (int k = 0; k < 12; ++k) {
            // Leaves the first 512 bytes alone, so the damage falls on the counts and tables that
            // follow them.
            const size_t at = 512 + next() % (bytes.size() - 512);
            bytes[at] = static_cast<uint8_t>(next());
        }
        FeatureCard c(bytes, 5);
        // A refused section is a good outcome too; only those that open are read further.
        if (c.Open(5) != 0) continue;
        FeatureTable& t = c.table;
        // The count may itself be damaged and very large, so at most eight features are read. The
        // results are not compared: the reads only have to stay inside, which a sanitizer build
        // watches.
        for (uint32_t a = 0; a < std::min<uint32_t>(t.featureCount(), 8); ++a) {
            FeatureRecord r;
            t.ReadRecord(a, 0, &r);
            Type5Detail d;
            t.GetType5Detail(1, a, &d);
            uint8_t fields[8];
            t.GetType5Fields(a, fields);
        }
        char16_t name[256], second[4];
        int length = 0, secondLength = 0, language = 0, cls = 0;
        for (uint32_t e = 0; e < std::min<uint32_t>(t.placementCount(), 8); ++e) {
            t.GetEntryName(e, &length, name, &language, &cls, &secondLength, second, 4);
        }
    }
}

}  // namespace
}  // namespace nav::search::feature_table_test
