// Link names and road names: blocks and records written with the card
// builder's writers and read back, with the edge cases of both formats.
#include <gtest/gtest.h>

#include <array>

#include "nav/core/byte_reader.h"
#include "nav/mapdb/link_names.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/road_texts.h"
#include "nav/test/text_card.h"

namespace nav {
namespace {

using cardbuilder::LinkNameEntry;
using cardbuilder::NameAttributes;
using cardbuilder::RoadNameRecord;

// Small helper functions make road name records and link name entries, NamesCard writes them to a
// card, and the tests read them back through the two layers. A link entry refers to its road name
// by the record's offset in the name section, so that section has to be built before the entries
// that use it. Tests that need other data replace sections or header fields after construction,
// which must happen before the card is opened. Later tests check display text, short forms and
// case folding.
RoadNameRecord Record(std::u16string_view text, int slot = 0, int nameClass = 0) {
    RoadNameRecord r;
    r.text = test::FixtureCodes(text);
    r.length = static_cast<int>(r.text.size());
    // The code page slot sits in the low bits and the name class in the top two: slot 0 with class
    // 1 gives 0x40, slot 1 with class 0 gives 0x01.
    r.codePage = static_cast<uint8_t>(slot | (nameClass << 6));
    return r;
}

// The id is a record offset taken from RoadNameSection::offsets, not a record number. A direction
// of 0 is read back as kDirMask, and 1 as kDirEndToStart.
LinkNameEntry Name(uint32_t id, int kind, bool flag3 = true, int direction = 0) {
    LinkNameEntry e;
    e.id = id;
    e.attributes = NameAttributes(kind, flag3, direction);
    return e;
}

// The label is stored as a number and comes back as decimal text, so 1207 is read as "1207".
LinkNameEntry NumberLabel(uint32_t number, uint8_t kind) {
    LinkNameEntry e;
    e.label = true;
    e.labelKind = kind;
    e.number = number;
    return e;
}

// The text goes into the block's shared character pool instead of the entry itself.
LinkNameEntry PoolLabel(const std::string& text) {
    LinkNameEntry e;
    e.label = true;
    e.poolText = true;
    e.text = text;
    return e;
}

// Holds a complete card with both name layers. The layers are declared after the card they read
// from, so they are destroyed before it.
struct NamesCard {
    test::TextCard card;
    cardbuilder::RoadNameSection names;
    LinkNameLayer links;
    RoadNameLayer roads;

    // Records: "Hauptstrasse", "B 31" (class 1), "Grand-Rue" (slot 1),
    // "Rue Blanche" with a 3-character prefix, a record with a second
    // part, a record too short for its prefix and suffix.
    explicit NamesCard(const std::vector<std::vector<LinkNameEntry>>& tileLinks = {}) {
        // The position in this list is the slot number passed to Record: slot 1 is French, slot 2
        // the language with second parts. The code page section below is built for the same three
        // slots.
        card.header.codeProperties = {0, 7, 34};  // neutral, French, a language with second parts
        card.SetSection(test::kSecCodePage, cardbuilder::BuildCodePageSection(test::FixtureCodePage(3)));
        std::vector<RoadNameRecord> records = {Record(u"Hauptstrasse"), Record(u"B 31", 0, 1), Record(u"Grand-Rue", 1)};
        RoadNameRecord prefixed = Record(u"RueBlanche E");
        // The low bits hold the length and 0x40 says that no separator follows: 0x43 is 3
        // characters without one.
        prefixed.prefix = 0x43;   // "Rue", no separator after it
        prefixed.suffix = 0x01;   // "E", a separator before it
        // One nibble for each end: 3 is the leading NE, 0xB the trailing W.
        prefixed.affixes = 0x3B;  // NE ... W
        records.push_back(prefixed);
        RoadNameRecord second = Record(u"Main", 2);
        second.hasSecondPart = true;
        second.secondPart = test::FixtureCodes(u"Extra");
        second.secondCount = 5;
        records.push_back(second);
        RoadNameRecord shortRecord = Record(u"ab");
        // Prefix 5 plus suffix 4 claims more than the two characters present, which would make the
        // core length negative if it were not limited.
        shortRecord.prefix = 0x05;
        shortRecord.suffix = 0x04;
        records.push_back(shortRecord);
        names = cardbuilder::BuildRoadNameSection(records, 1);
        card.SetSection(test::kSecRoadNames, names.bytes);
        // A card without link data still gets one link with no names, so that tile 0/0 exists and
        // can be loaded.
        card.AddTile(0, 0, static_cast<int>(std::max<size_t>(tileLinks.size(), 1)));
        cardbuilder::LinkNameTile tile;
        tile.links = tileLinks;
        // Keeps the link count of the block equal to the count given to AddTile.
        tile.links.resize(std::max<size_t>(tileLinks.size(), 1));
        card.SetSection(test::kSecLinkNames,
                        test::BlockSection("linknames", 0x2000, cardbuilder::LinkNameLayerHeader(3),
                                           {{0, cardbuilder::BuildLinkNameBlock(tile)}}));
    }
    // The card has to be open before the layers, and both layers are opened before tile 0/0 is
    // loaded. The first step that fails ends the chain and gives false.
    bool Open() {
        if (card.Open() != 0) return false;
        return links.Open(&card.tiles(), &card.db()) == 0 && roads.Open(&card.db()) == 0 &&
               links.LoadTile(LinkRef{0, 0, 0}) == 0;
    }
};

TEST(LinkNames, CountsKindsLabelsAndCapacity) {
    // This first card only supplies record offsets. The second one writes the same records, so the
    // offsets hold there too and can be used in its link entries.
    NamesCard c;
    const uint32_t main = c.names.offsets[0], ref = c.names.offsets[1], fr = c.names.offsets[2];
    LinkNameEntry nibble = Name(ref, 0, true, 1);
    nibble.hasNibble = true;
    nibble.nibble = 0x20;
    NamesCard m({{},
                 {Name(main, 0), Name(fr, 1, false), NumberLabel(1207, 5)},
                 {PoolLabel("0123456789"), PoolLabel("abc")},
                 {nibble, Name(main, 2)},
                 {NumberLabel(3, 1), Name(fr, 1), Name(main, 0)}});
    ASSERT_TRUE(m.Open());
    EXPECT_EQ(m.links.maxNames(), 3);
    EXPECT_EQ(m.links.CountNames(0), 0);
    EXPECT_EQ(m.links.CountNames(1), 3);

    LinkName out[4];
    // Three names exist but there is room for one, so the return value is the number written, not
    // the number present.
    EXPECT_EQ(m.links.GetNames(1, out, 1), 1);  // the capacity cuts
    ASSERT_EQ(m.links.GetNames(1, out, 4), 3);
    EXPECT_EQ(out[0].id, main);
    EXPECT_EQ(out[0].kind, 0);
    EXPECT_EQ(out[0].flag3, 1);
    EXPECT_EQ(out[0].direction, kDirMask);
    EXPECT_EQ(out[0].invertedFlag4, 1);
    EXPECT_EQ(out[1].kind, 1);
    EXPECT_EQ(out[1].flag3, 0);
    EXPECT_EQ(out[2].label, 1);
    // Labels report kind 255, which keeps them apart from the kinds 0, 1 and 2 of real names.
    EXPECT_EQ(out[2].kind, 255);
    EXPECT_EQ(out[2].labelKind, 5);
    EXPECT_EQ(out[2].labelText, "1207");

    ASSERT_EQ(m.links.GetNames(2, out, 4), 2);
    // Ten characters fill pool positions 0 to 9, so the next label must start at 10; a wrong start
    // or length would show in either text.
    EXPECT_EQ(out[0].labelText, "0123456789");
    EXPECT_EQ(out[1].labelText, "abc");  // the three pool bytes at 10

    ASSERT_EQ(m.links.GetNames(3, out, 4), 2);
    EXPECT_EQ(out[0].direction, kDirEndToStart);
    // The stored byte 0x20 splits into 2 and 0. An entry without the extra byte, like the next
    // one, reads as 0.
    EXPECT_EQ(out[0].highNibble, 2);
    EXPECT_EQ(out[0].lowNibble, 0);
    EXPECT_EQ(out[1].highNibble, 0);
    EXPECT_EQ(m.links.HasKind2Name(3), 1);
    EXPECT_EQ(m.links.HasKind2Name(1), 0);

    // The preferred name: kind 0, else the first that is not a label.
    struct Row {
        // Link 4 lists a label and a kind 1 name before its kind 0 name, so only a search by kind
        // reaches main. Link 0 has no names and gives -1.
        uint16_t link;
        bool prefer;
        // Signed and 64 bits wide, so -1 for "no name" cannot collide with a 32-bit id.
        int64_t id;
    } rows[] = {{1, false, main}, {1, true, main}, {4, true, main}, {0, true, -1}, {3, true, ref}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.link);
        EXPECT_EQ(GetLinkNameId(m.links, LinkRef{0, 0, r.link}, 5, r.prefer), r.id);
    }
    // Link 1 has three names, but with a count of 0 none of them is considered.
    EXPECT_EQ(GetLinkNameId(m.links, LinkRef{0, 0, 1}, 0, true), -1);
    // Outside the tile: no names.
    EXPECT_EQ(m.links.CountNames(9), 0);
}

TEST(LinkNames, LinkIndexPastTheEntriesReadsNoNames) {
    // Two empty links register the tile with a link count of 2, so link 1 is inside the tile and
    // only its entry position is out of range. The block written here is replaced below.
    NamesCard c(std::vector<std::vector<LinkNameEntry>>(2));
    // E = 2 entries, index width 4: link 0 at entry 0, link 1 at entry 9.
    std::vector<uint8_t> block = {2, 0, 4, 0x08, 0x08, 0, 0, 0};
    const uint32_t id = c.names.offsets[0];
    for (uint32_t e : {id, id}) {
        // The ids are stored low byte first.
        for (int k = 0; k < 4; ++k) block.push_back(static_cast<uint8_t>(e >> (8 * k)));
    }
    // Two 4-bit positions share this byte: the low nibble 0 belongs to link 0, the high nibble 9
    // to link 1.
    block.push_back(0x90);
    c.card.SetSection(test::kSecLinkNames,
                      test::BlockSection("linknames", 0x2000, cardbuilder::LinkNameLayerHeader(1), {{0, block}}));
    ASSERT_TRUE(c.Open());
    LinkName out[2];
    EXPECT_EQ(c.links.CountNames(0), 1);
    // Position 9 lies past the two entries, so counting, reading, the kind test and the id lookup
    // must all treat the link as having no names.
    EXPECT_EQ(c.links.CountNames(1), 0);
    EXPECT_EQ(c.links.GetNames(1, out, 2), 0);
    EXPECT_EQ(c.links.HasKind2Name(1), 0);
    EXPECT_EQ(GetLinkNameId(c.links, LinkRef{0, 0, 1}, 2, true), -1);
}

TEST(LinkNames, DamagedBlocksGiveAnErrorOrNoNames) {
    NamesCard base;
    cardbuilder::LinkNameTile tile;
    tile.links = {{Name(base.names.offsets[0], 0), PoolLabel("xyz")}, {}};
    const std::vector<uint8_t> good = cardbuilder::BuildLinkNameBlock(tile);
    // Each pass damages the card in two ways at the same position: tile 0/0 gets the block with
    // one byte overwritten, tile 1/0 only the bytes before that position. At 0 the second block is
    // empty.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        for (const uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x7F}}) {
            SCOPED_TRACE(cut);
            std::vector<uint8_t> block = good;
            block[cut] = value;
            NamesCard c;
            c.card.AddTile(1, 0, 2);
            c.card.SetSection(test::kSecLinkNames,
                              test::BlockSection("linknames", 0x2000, {3}, {{0, block}, {1, {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)}}}));
            // The steps are done singly because NamesCard::Open would also demand that tile 0/0
            // loads, and here that load may fail.
            ASSERT_EQ(c.card.Open(), 0);
            ASSERT_EQ(c.links.Open(&c.card.tiles(), &c.card.db()), 0);
            for (int16_t col : {0, 1}) {
                // An error is an accepted outcome. Only when the load succeeds must the reads
                // below end properly and stay within the capacity.
                if (c.links.LoadTile(LinkRef{col, 0, 0}) != 0) continue;
                LinkName out[8];
                // Index 2 is past the two links in the block, so an outside index is tried on
                // damaged data as well.
                for (uint32_t link = 0; link < 3; ++link) {
                    const int n = c.links.GetNames(link, out, 8);
                    EXPECT_LE(n, 8);
                    c.links.HasKind2Name(link);
                }
            }
        }
    }
}

TEST(RoadNames, NameClassesTwoAndThreeOnlyOnTheRecordRead) {
    NamesCard c;
    c.names = cardbuilder::BuildRoadNameSection(
        {Record(u"Main"), Record(u"A 7", 0, 1), Record(u"12", 0, 2), Record(u"E 45", 0, 3)}, 1);
    c.card.SetSection(test::kSecRoadNames, c.names.bytes);
    // Nothing read yet (and a closed layer): neither class.
    EXPECT_FALSE(IsNameClass2(c.roads));
    EXPECT_FALSE(IsNameClass3(c.roads));
    ASSERT_TRUE(c.Open());
    // The expectations below are for a map of type 4, so that is confirmed first.
    ASSERT_EQ(GetMapHeader(&c.card.db())->mapType(), 4);
    const struct {
        uint32_t id;
        bool two, three;
    } cases[] = {{0, false, false}, {1, false, false}, {2, true, false}, {3, false, true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.id);
        ASSERT_EQ(c.roads.ReadById(k.id), 0);
        EXPECT_EQ(IsNameClass2(c.roads), k.two);
        EXPECT_EQ(IsNameClass3(c.roads), k.three);
    }
}

TEST(RoadNames, RecordsPartsAffixesAndSecondParts) {
    NamesCard c(std::vector<std::vector<LinkNameEntry>>(1));
    ASSERT_TRUE(c.Open());
    EXPECT_EQ(c.roads.nameCount(), 6u);
    ASSERT_EQ(c.roads.ReadById(0), 0);
    EXPECT_EQ(c.roads.Text(), u"Hauptstrasse");
    EXPECT_EQ(c.roads.nameClass(), 0);
    // ReadAt takes a byte offset as stored in link entries, while ReadById takes the running
    // number of the record.
    ASSERT_EQ(c.roads.ReadAt(c.names.offsets[1]), 0);
    EXPECT_EQ(c.roads.Text(), u"B 31");
    EXPECT_EQ(c.roads.nameClass(), 1);
    ASSERT_EQ(c.roads.ReadById(2), 0);
    EXPECT_EQ(c.roads.Text(), u"Grand-Rue");
    EXPECT_EQ(c.roads.codePage(), 1);

    // Prefix byte 0x43: three characters and the core right after them.
    ASSERT_EQ(c.roads.ReadById(3), 0);
    int start = 0;
    // The text has 12 characters. Taking away the prefix (3, no separator), the suffix (1) and its
    // separator (1) leaves 7, and the core starts at 3.
    EXPECT_EQ(c.roads.GetCoreLength(&start), 7);
    EXPECT_EQ(start, 3);
    char16_t core[16];
    ASSERT_EQ(c.roads.GetNameText(start, 7, core), 7);
    EXPECT_EQ(std::u16string(core, 7), u"Blanche");
    bool noSeparator = true;
    EXPECT_EQ(c.roads.GetSuffixInfo(&noSeparator, &start), 1);
    EXPECT_FALSE(noSeparator);
    EXPECT_EQ(start, 11);
    EXPECT_STREQ(GetDirectionAffix(c.roads.affixByte() >> 4), "NE");
    EXPECT_STREQ(GetDirectionAffix(c.roads.affixByte() & 0xF), "W");

    // A slot whose language carries a second part.
    ASSERT_EQ(c.roads.ReadById(4), 0);
    char16_t second[256];
    int secondCount = 0;
    ASSERT_EQ(c.roads.GetNameText(0, 4, core, &secondCount, second), 4);
    EXPECT_EQ(std::u16string(core, 4), u"Main");
    EXPECT_EQ(std::u16string(second, static_cast<size_t>(secondCount)), u"Extra");

    // Prefix 5 and suffix 4 on a text of 2: the core is empty, not negative.
    ASSERT_EQ(c.roads.ReadById(5), 0);
    EXPECT_EQ(c.roads.GetCoreLength(&start), 0);
    EXPECT_EQ(c.roads.GetNameText(start, 99, core), 0);

    // Six records have numbers 0 to 5, so 6 is the first invalid one. The failed read also drops
    // the record held before, so old text cannot be taken for the new result.
    EXPECT_EQ(c.roads.ReadById(6), -1);
    EXPECT_FALSE(c.roads.hasRecord());
    // An offset this close to the 32-bit limit would wrap round if a length were added to it.
    EXPECT_EQ(c.roads.ReadAt(0xFFFFFFF0u), -1);
}

TEST(RoadNames, DisplayTextKeepsWithinTheCapacity) {
    NamesCard c(std::vector<std::vector<LinkNameEntry>>(1));
    ASSERT_TRUE(c.Open());
    struct Case {
        int64_t id;
        bool byNumber, affixes, withParts;
        int capacity;
        std::u16string text;
        // Three pairs of start and length: leading affix, trailing affix, prefix. In "NE
        // RueBlanche E W" they are 0 and 3 (with its separator), 16 and 1, then 3 and 3.
        std::array<uint8_t, 6> parts;
    };
    const int64_t offsetB31 = c.names.offsets[1];
    // Text built from parts leaves out a part that does not fit, so "Hauptstrasse" at capacity 10
    // gives nothing. Without parts and affixes the same name is cut to "Hauptstras". The flag
    // byNumber tells whether the id is a record number or an offset.
    const Case cases[] = {
        // Leading affix, prefix without separator, core, suffix, trailing affix.
        {3, true, true, true, 256, u"NE RueBlanche E W", {0, 3, 16, 1, 3, 3}},
        {3, true, false, true, 256, u"RueBlanche E", {0, 0, 0, 0, 0, 3}},
        // The core does not fit: the parts that do stay.
        {3, true, true, true, 10, u"NE Rue E W", {0, 3, 9, 1, 3, 3}},
        {0, true, true, true, 10, u"", {0, 0, 0, 0, 0, 0}},
        // The whole text, cut at the capacity.
        {0, true, false, false, 256, u"Hauptstrasse", {}},
        {0, true, false, false, 10, u"Hauptstras", {}},
        {offsetB31, false, false, false, 256, u"B 31", {}},
        {-1, true, false, false, 256, u"", {}},
        {kNoNameId, true, true, true, 256, u"", {}},
        {99, true, false, false, 256, u"", {}},
    };
    for (const Case& k : cases) {
        std::u16string out(300, u'#');
        std::array<uint8_t, 6> parts;
        // The filler shows that the parts are written even when the text is empty, as the expected
        // zeros require.
        parts.fill(0xEE);
        const int n = GetRoadNameText(c.roads, k.affixes, false, k.byNumber, k.id, out.data(), k.capacity,
                                      k.withParts ? parts.data() : nullptr);
        ASSERT_EQ(static_cast<int>(k.text.size()), n) << k.id << " " << k.capacity;
        EXPECT_EQ(k.text, out.substr(0, static_cast<size_t>(n))) << k.id << " " << k.capacity;
        // The buffer is longer than any capacity used, and whatever lies past the capacity must
        // keep its filler.
        EXPECT_EQ(std::u16string(300 - static_cast<size_t>(k.capacity), u'#'),
                  out.substr(static_cast<size_t>(k.capacity)))
            << k.id << " " << k.capacity;
        if (k.withParts) {
            EXPECT_EQ(k.parts, parts) << k.id << " " << k.capacity;
        }
    }
    // The second part of the core.
    char16_t text[256], second[256];
    int secondCount = 0;
    ASSERT_EQ(4, GetRoadNameText(c.roads, false, false, true, 4, text, 256, nullptr, &secondCount, second));
    EXPECT_EQ(std::u16string(second, static_cast<size_t>(secondCount)), u"Extra");
}

TEST(RoadNames, ShortFormShortensTheStreetTypeInTheNameLanguage) {
    NamesCard c;
    // Slots: English, French, a language past the tables, Romanian.
    c.card.header.codeProperties = {0, 7, 34, 22};
    c.card.SetSection(test::kSecCodePage, cardbuilder::BuildCodePageSection(test::FixtureCodePage(4)));
    // The prefix byte marks how much of the text is the street type; 0x06 covers "AVENUE", with a
    // separator after it.
    auto prefixed = [](std::u16string_view text, int slot, uint8_t prefix) {
        RoadNameRecord r = Record(text, slot);
        r.prefix = prefix;
        return r;
    };
    c.names = cardbuilder::BuildRoadNameSection({prefixed(u"AVENUE FOCH", 0, 0x06),
                                                 prefixed(u"RUE DE LA PAIX", 1, 0x03),
                                                 prefixed(u"RUEBLANCHE", 1, 0x43),  // no separator
                                                 prefixed(u"AVENUE FOCH", 2, 0x06),
                                                 prefixed(u"ALEEA ROZELOR", 3, 0x05),
                                                 prefixed(u"Avenue Foch", 0, 0x06),
                                                 prefixed(u"AVENUE", 0, 0x40),   // no prefix
                                                 prefixed(u"AVENUE X", 0, 0x06)},
                                                1);
    c.card.SetSection(test::kSecRoadNames, c.names.bytes);
    ASSERT_TRUE(c.Open());
    const struct {
        int64_t id;
        bool shortForm;
        int capacity;
        std::u16string text;
        // "AV. " counts 4, but "R." before "BLANCHE" counts 2 because that record has no
        // separator.
        uint8_t prefixLength;  // with its separator
    } cases[] = {
        {0, false, 256, u"AVENUE FOCH", 7},
        {0, true, 256, u"AV. FOCH", 4},
        {1, true, 256, u"R. DE LA PAIX", 3},
        {2, true, 256, u"R.BLANCHE", 2},
        {3, true, 256, u"AVENUE FOCH", 7},  // no table for the language
        {4, true, 256, u"ALLEE. ROZELOR", 7},
        // The longer short form is taken only with room for its separator.
        {4, true, 7, u"ALLEE. ", 7},
        {4, true, 6, u"ALEEA ", 6},
        {5, true, 256, u"Avenue Foch", 7},  // the tables are upper case
        {6, true, 256, u"AVENUE", 0},       // only the prefix is shortened
        {7, true, 256, u"AV. X", 4},        // shorter than the word alone: no stale letters
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.id << " " << k.shortForm << " " << k.capacity);
        std::u16string out(300, u'#');
        std::array<uint8_t, 6> parts{};
        const int n = GetRoadNameText(c.roads, false, k.shortForm, true, k.id, out.data(), k.capacity,
                                      parts.data());
        ASSERT_EQ(static_cast<int>(k.text.size()), n);
        EXPECT_EQ(k.text, out.substr(0, static_cast<size_t>(n)));
        EXPECT_EQ(k.prefixLength, parts[5]);
        // The space between the end of the text and the capacity must be zero. "AV. X" is shorter
        // than "AVENUE", so letters left from the long word would be found here.
        EXPECT_EQ(std::u16string(static_cast<size_t>(k.capacity - n), u'\0'),
                  out.substr(static_cast<size_t>(n), static_cast<size_t>(k.capacity - n)));
        EXPECT_EQ(std::u16string(300 - static_cast<size_t>(k.capacity), u'#'),
                  out.substr(static_cast<size_t>(k.capacity)));
    }
    // Without parts or affixes the text is still built with the short form.
    char16_t text[256];
    ASSERT_EQ(8, GetRoadNameText(c.roads, false, true, true, 0, text, 256));
    EXPECT_EQ(std::u16string(text, 8), u"AV. FOCH");
    // Affixes are requested, but the record has none, so nothing is added to the 13 characters.
    ASSERT_EQ(13, GetRoadNameText(c.roads, true, true, true, 1, text, 256));
    EXPECT_EQ(std::u16string(text, 13), u"R. DE LA PAIX");
}

TEST(RoadNames, FoldForDisplay) {
    struct Row {
        std::u16string in;
        bool allLower;
        std::u16string out;
    } rows[] = {
        {u"HAUPTSTRASSE", false, u"Hauptstrasse"},
        {u"RUE DE LA GARE-EST (NORD),OST", false, u"Rue De La Gare-Est (Nord),Ost"},
        {u"RUE DE LA GARE", true, u"rue de la gare"},
        {u"Ä", false, u"Ä"},
        {u"ÄRGER", true, u"ärger"},
    };
    // The setting is held outside FoldRoadName and would affect each call, so it is set before the
    // rows run.
    SetKeepNameCase(false);
    for (const Row& r : rows) {
        std::u16string t = r.in;
        // Folding works in place and keeps the length. Without allLower, a letter after a space,
        // hyphen, bracket or comma stays upper case.
        FoldRoadName(t.data(), t.size(), r.allLower);
        EXPECT_EQ(t, r.out);
    }
    SetKeepNameCase(true);
    std::u16string kept = u"HAUPTSTRASSE";
    // Keeping the case wins over allLower, so the text is left unchanged.
    FoldRoadName(kept.data(), kept.size(), true);
    EXPECT_EQ(kept, u"HAUPTSTRASSE");
}

}  // namespace
}  // namespace nav
