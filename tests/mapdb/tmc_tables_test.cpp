// TMC location and text tables written with the card builder and read
// back, and the locale table.
#include <gtest/gtest.h>

#include "nav/mapdb/mapdb_errors.h"
#include "nav/mapdb/tmc_tables.h"
#include "nav/test/named_code.h"
#include "nav/test/text_card.h"

namespace nav {
namespace {

using cardbuilder::TmcLinearRecord;
using cardbuilder::TmcNameRef;
using MapCode = test::NamedCode<MapErrorName>;

// Table 58 x 64 + 1 in languages 9 (German, default), 0 and 7 (French):
// a road (linear 0, "A 81") with a segment (linear 1) without a number, a
// point on the segment with links in two tiles, a point without linear
// references and without names, an area; table 7 with one point.
cardbuilder::TmcSpec Spec(uint16_t version) {
    // The bits of a name reference's mask follow the order of t.languages: 0x80 is the first
    // language (9), 0x40 the second (0), 0x20 the third (7). One string is stored for each set
    // bit, starting at the given index. So TmcNameRef(2, 0xA0) covers string 2 in German and
    // string 3 in French, and nothing for language 0.
    cardbuilder::TmcSpec s;
    s.version = version;
    s.stringsA = {"A 81", std::string(255, 'x')};
    s.stringsB = {"Autobahn", "Autoroute", "Kreuz Nord", "Noeud Nord", "Hessen", "Nur Deutsch"};
    cardbuilder::TmcTableSpec t;
    t.code = 58 * 64 + 1;
    t.languages = {9, 0, 7};
    // A position in t.languages, not a language code: 0 selects code 9 here, although 0 is also a
    // listed code.
    t.defaultLanguage = 0;
    // 0xFFFF and 0xFFFFFFFF stand for "none" throughout: the first for codes and indices, the
    // second for name references.
    t.areas = {{100, 0xFFFF, 1, 2, TmcNameRef(4, 0x80)}};
    // Linear fields in order: parent linear, number in stringsA, road name, first name, second
    // name. Linear 1 has only a parent and a first name, so its road name and number have to come
    // from linear 0.
    t.linears = {{200, TmcLinearRecord(0xFFFF, 0, TmcNameRef(0, 0xA0), 0xFFFFFFFF, 0xFFFFFFFF)},
                 {201, TmcLinearRecord(0, 0xFFFF, 0xFFFFFFFF, TmcNameRef(2, 0xA0), 0xFFFFFFFF)}};
    cardbuilder::TmcPointSpec p;
    p.code = 300;
    p.negative = 299;
    p.positive = 301;
    p.firstName = TmcNameRef(2, 0xA0);  // German and French
    p.linear1 = 0xFFFF;
    p.linear2 = 1;
    p.groups = {{3, {0x8001, 0x4002}, {true, false}}, {4, {0x8000}, {true}}};
    cardbuilder::TmcPointSpec q;
    q.code = 150;
    q.firstName = TmcNameRef(5, 0x20);  // French only
    q.secondName = 0xFFFFFFFF;
    // Points and tables are deliberately given out of code order (300 before 150, table 3713
    // before 7); the tests expect both to read back ascending.
    t.points = {p, q};
    cardbuilder::TmcTableSpec u;
    u.code = 7;
    cardbuilder::TmcPointSpec r;
    r.code = 1;
    r.groups = {{9, {0x8003}, {false}}};
    u.points = {r};
    s.tables = {t, u};
    return s;
}

// The sections must be in the card before Open. The card is declared ahead of the table that is
// opened on its database, so it is destroyed after it.
struct TmcCard {
    test::TextCard card;
    TmcLocationTable table;
    explicit TmcCard(const std::vector<uint8_t>& section, const std::vector<uint8_t>& texts = {}) {
        card.AddTile(0, 0, 1);
        card.SetSection(test::kSecTmcLocations, section);
        card.SetSection(test::kSecTmcTexts, texts);
    }
    int Open() {
        const int err = card.Open(true);
        // A card error is returned as it is, and the table is then not opened at all.
        return err != 0 ? err : table.Open(&card.db());
    }
};

TEST(TmcLocationTable, FindsLocationsOfEachKindInBothVersions) {
    for (const uint16_t version : {uint16_t{0x2000}, uint16_t{0x2002}}) {
        SCOPED_TRACE(version);
        TmcCard c(cardbuilder::BuildTmcLocationSection(Spec(version)));
        ASSERT_EQ(MapCode{c.Open()}, MapCode{kMapOk});
        ASSERT_EQ(c.table.tables().size(), 2u);
        EXPECT_EQ(c.table.tables()[0].code, 7);

        EXPECT_EQ(c.table.FindLocation(58 * 64 + 1, 300), 0);
        const TmcLocation& l = c.table.current();
        // Kinds: 0 is a point, 1 a linear, 2 an area.
        EXPECT_EQ(l.kind, 0);
        EXPECT_EQ(l.negative, 299);
        EXPECT_EQ(l.positive, 301);
        const auto groups = c.table.LinkGroups();
        ASSERT_EQ(groups.size(), 2u);
        EXPECT_EQ(groups[0].tile, 3u);
        EXPECT_EQ(groups[0].words, (std::vector<uint16_t>{0x8001, 0x4002}));
        EXPECT_EQ(groups[0].directions, (std::vector<uint8_t>{1, 0}));
        EXPECT_EQ(groups[1].words, (std::vector<uint16_t>{0x8000}));

        // Names: present in languages 9 and 7; 0 falls back to the default.
        std::u16string text;
        EXPECT_GT(c.table.GetPrimaryName(9, &text), 0);
        EXPECT_EQ(text, u"Kreuz Nord");
        EXPECT_GT(c.table.GetPrimaryName(7, &text), 0);
        EXPECT_EQ(text, u"Noeud Nord");
        // Two different ways to the default: language 0 is listed but its mask bit 0x40 is clear
        // in 0xA0, while 12 below is not listed at all.
        EXPECT_GT(c.table.GetPrimaryName(0, &text), 0);
        EXPECT_EQ(text, u"Kreuz Nord");
        EXPECT_GT(c.table.GetPrimaryName(12, &text), 0);
        EXPECT_EQ(text, u"Kreuz Nord");
        // The first linear reference is none: names come from the second.
        EXPECT_GT(c.table.GetLinearFirstName(9, &text), 0);
        EXPECT_EQ(text, u"Kreuz Nord");
        EXPECT_EQ(c.table.GetLinearSecondName(9, &text), -1);
        // The segment has no road name or number: its parent road's.
        EXPECT_GT(c.table.GetLinearRoadName(7, &text), 0);
        // The path is point 300, linear 1 (no road name), parent linear 0 with reference (0,
        // 0xA0). French is the second language present there, so string 0 + 1 is read.
        EXPECT_EQ(text, u"Autoroute");
        std::string number;
        EXPECT_GT(c.table.GetRoadNumber(&number), 0);
        EXPECT_EQ(number, "A 81");

        ASSERT_EQ(c.table.FindLocation(58 * 64 + 1, 100), 0);
        EXPECT_EQ(c.table.current().kind, 2);
        EXPECT_EQ(c.table.GetLinearFirstName(9, &text), -1);
        EXPECT_EQ(c.table.GetRoadNumber(&number), -1);
        ASSERT_EQ(c.table.FindLocation(58 * 64 + 1, 200), 0);
        EXPECT_EQ(c.table.current().kind, 1);
        // Only points carry link groups; a linear gives an empty list, not an error.
        EXPECT_TRUE(c.table.LinkGroups().empty());

        ASSERT_EQ(c.table.FindLocation(7, 1), 0);
        ASSERT_EQ(c.table.LinkGroups().size(), 1u);
        EXPECT_EQ(c.table.LinkGroups()[0].tile, 9u);
        // A missing code in an existing table and a missing table give the same result.
        EXPECT_EQ(c.table.FindLocation(7, 2), kTmcNotFound);
        EXPECT_EQ(c.table.FindLocation(8, 1), kTmcNotFound);
    }
}

TEST(TmcLocationTable, PresenceMaskAndMissingLanguages) {
    TmcCard c(cardbuilder::BuildTmcLocationSection(Spec(0x2002)));
    ASSERT_EQ(c.Open(), 0);
    ASSERT_EQ(c.table.FindLocation(58 * 64 + 1, 300), 0);
    std::u16string text;
    // Mask 0xA0: languages 0 (code 9) and 2 (code 7); language 2 reads the
    // string after the first.
    EXPECT_EQ(c.table.GetText(TmcNameRef(2, 0xA0), 7, &text), 10);
    EXPECT_EQ(text, u"Noeud Nord");
    EXPECT_EQ(c.table.GetText(TmcNameRef(2, 0xA0), 0, &text), 10);
    EXPECT_EQ(text, u"Kreuz Nord");
    // Only French present: asked in German (the default too) there is no
    // string of this location to read.
    EXPECT_EQ(c.table.GetText(TmcNameRef(5, 0x20), 9, &text), -1);
    // The string offset counts the present languages before the wanted one, not its position in
    // the list. With mask 0x20 nothing precedes French, so string 5 itself is read; with 0xA0
    // German precedes it, hence the offset of 1 above.
    EXPECT_EQ(c.table.GetText(TmcNameRef(5, 0x20), 7, &text), 11);
    EXPECT_EQ(c.table.GetText(0xFFFFFFFF, 9, &text), -1);
}

TEST(TmcLocationTable, StringsAndMemorySearch) {
    TmcCard c(cardbuilder::BuildTmcLocationSection(Spec(0x2002)));
    ASSERT_EQ(c.Open(), 0);
    char b[256];
    // The size includes the terminator, so 255 characters need 256 bytes. The raw string reads
    // report failure as 0, whereas GetText gives -1.
    EXPECT_EQ(c.table.GetStringA(1, b, 255), 0);  // 255 bytes do not fit 255
    EXPECT_EQ(c.table.GetStringA(1, b, 256), 255);
    EXPECT_EQ(c.table.GetStringA(2, b, 256), 0);
    EXPECT_EQ(c.table.GetStringB(3, b, 256), 10);
    uint32_t count = 0;
    std::vector<uint16_t> codes;
    ASSERT_EQ(c.table.GetCodes(58 * 64 + 1, &count, &codes), 0);
    // Points, linears and areas share one ascending code list: 2 + 2 + 1.
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(codes, (std::vector<uint16_t>{100, 150, 200, 201, 300}));
    for (uint16_t code : codes) {
        SCOPED_TRACE(code);
        ASSERT_EQ(c.table.FindLocation(58 * 64 + 1, code, codes), 0);
        // A copy, because the next FindLocation replaces the current location.
        const TmcLocation memory = c.table.current();
        // Moves the current location to another table, so that the comparison below cannot pass on
        // what the search through codes left behind.
        ASSERT_EQ(c.table.FindLocation(7, 1), 0);
        ASSERT_EQ(c.table.FindLocation(58 * 64 + 1, code), 0);
        EXPECT_EQ(c.table.current().index, memory.index);
        EXPECT_EQ(c.table.current().kind, memory.kind);
    }
    // 151 lies between 150 and 200, so the search has to fail inside the list and not just at its
    // end.
    EXPECT_EQ(c.table.FindLocation(58 * 64 + 1, 151, codes), kTmcNotFound);
}

TEST(TmcLocationTable, PointDataLongerThanTheBufferReadsNone) {
    std::vector<uint8_t> section = cardbuilder::BuildTmcLocationSection(Spec(0x2002));
    // The low byte comes first, so 04 00 makes the size 4. The location is still found; only its
    // point data, and with it the link groups, is dropped.
    section[528] = 4;  // a point-data buffer too small for the points' data
    section[529] = 0;
    TmcCard c(section);
    ASSERT_EQ(c.Open(), 0);
    ASSERT_EQ(c.table.FindLocation(58 * 64 + 1, 300), 0);
    EXPECT_TRUE(c.table.current().pointData.empty());
    EXPECT_TRUE(c.table.LinkGroups().empty());
}

TEST(TmcLocationTable, OpenErrorsAndDamage) {
    {
        // An empty section is a format error; a card without numbered TMC slots, further down,
        // gives the missing error instead.
        TmcCard c({});
        EXPECT_EQ(MapCode{c.Open()}, MapCode{kMapErrFormat});
    }
    {
        std::vector<uint8_t> s = cardbuilder::BuildTmcLocationSection(Spec(0x2002));
        s[16] = 0x01;
        TmcCard c(s);
        EXPECT_EQ(MapCode{c.Open()}, MapCode{kMapErrFormat});
    }
    {
        test::TextCard card;
        card.AddTile(0, 0, 1);
        ASSERT_EQ(card.Open(false), 0);  // the TMC slots are not numbered
        TmcLocationTable t;
        EXPECT_EQ(MapCode{t.Open(&card.db())}, MapCode{kMapErrMissing});
    }
    // Every byte damaged: errors or no data, nothing outside the section.
    const std::vector<uint8_t> good = cardbuilder::BuildTmcLocationSection(Spec(0x2002));
    // Each round damages a single byte of a fresh copy, at offsets 512, 515, 518 and so on; the
    // first 512 bytes stay intact.
    for (size_t k = 512; k < good.size(); k += 3) {
        std::vector<uint8_t> s = good;
        // XOR with a nonzero value changes the byte whatever it held.
        s[k] ^= 0xA5;
        TmcCard c(s);
        if (c.Open() != 0) continue;
        for (uint16_t table : {uint16_t{58 * 64 + 1}, uint16_t{7}}) {
            for (uint16_t code : {1, 100, 150, 200, 201, 300}) {
                if (c.table.FindLocation(table, code) != 0) continue;
                std::u16string text;
                std::string number;
                // Results are ignored, since a value and an error are equally acceptable on
                // damaged data; the calls only have to return.
                c.table.GetPrimaryName(9, &text);
                c.table.GetLinearRoadName(9, &text);
                c.table.GetRoadNumber(&number);
                c.table.LinkGroups();
            }
        }
    }
}

TEST(TmcTextTable, OddAndEvenSlotCounts) {
    for (const size_t slots : {size_t{1}, size_t{2}, size_t{3}}) {
        SCOPED_TRACE(slots);
        cardbuilder::TmcTextSpec spec;
        spec.codes = {11, 22, 33};
        // The default block takes the first slot without a language byte, so n slots need n - 1
        // bytes. 0x89 is language 9 with the bit for its own character table; 7 has none.
        for (size_t s = 1; s < slots; ++s) spec.slotLanguages.push_back(static_cast<uint8_t>(s == 1 ? 0x89 : 7));
        spec.texts = {{"a", "bb", "ccc"}};
        TmcCard c(cardbuilder::BuildTmcLocationSection(Spec(0x2002)), cardbuilder::BuildTmcTextSection(spec));
        ASSERT_EQ(c.Open(), 0);
        TmcTextTable t;
        ASSERT_EQ(t.Open(&c.card.db()), 0);
        EXPECT_EQ(t.slotCount(), slots);
        EXPECT_EQ(t.codes(), (std::vector<uint16_t>{11, 22, 33}));
        // The number of language bytes shifts what follows, so the entries need padding to stay
        // aligned. With three slots, two language bytes from 515 lead to codes at 518, and 3 x 2
        // bytes later the entries start at 524.
        EXPECT_EQ(t.entriesAt() % 4, 0u);
        // One 1024-byte table for the default block, and one more once the 0x89 slot exists; the
        // third slot adds none.
        const uint32_t tables = slots >= 2 ? 2 : 1;
        EXPECT_EQ(t.textDataAt() - t.characterTablesAt(), 1024 * tables);
    }
}

TEST(LookupLocaleIndex, Rows) {
    struct Row {
        const char* language;
        const char* country;
        int index;
    } rows[] = {{"EN", "US", 11}, {"en", "gb", 0}, {"du", "BE", 20}, {"Es", "uS", 12}, {"xx", "yy", 0}, {"de", "at", 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.language << "-" << r.country);
        // Case does not matter in either part. Unmatched pairs such as xx-yy give 0, the same as
        // en-gb, so 0 alone does not tell a match from the fallback.
        EXPECT_EQ(LookupLocaleIndex(r.language, r.country), r.index);
    }
}

}  // namespace
}  // namespace nav
