// The name table: variant choice by language and class, texts and second
// texts, and damaged tables.
#include <gtest/gtest.h>

#include "nav/mapdb/mapdb_errors.h"
#include "nav/search/name_table.h"
#include "nav/test/text_card.h"

namespace nav::search {
namespace {

using cardbuilder::NameTableSpec;
using cardbuilder::NameTableText;

// The length is taken from the converted codes, not from the literal, so it cannot disagree with
// the characters stored.
NameTableText Text(std::u16string_view t) {
    NameTableText x;
    x.chars = test::FixtureCodes(t);
    x.length = static_cast<int>(x.chars.size());
    return x;
}

// Slots: 0 German (9), 1 neutral (0), 2 English (30), 3 a language with
// second texts (34).
NameTableSpec SampleNames() {
    NameTableSpec s;
    s.texts = {Text(u"München"), Text(u"Muenchen"), Text(u"Munich"), Text(u"abcdefghijklmnopqrstuvwxy"),
               Text(u"Main"), Text(u"Main")};
    // Texts 4 and 5 have the same characters, so only the second text tells them apart: four codes
    // here, a flag with nothing behind it for text 5.
    s.texts[4].hasSecond = true;
    s.texts[4].second = test::FixtureCodes(u"Zwei");
    s.texts[4].secondLength = 4;
    s.texts[5].hasSecond = true;  // stored second length 0
    // Each variant is {class, language slot, text index}: {1, 2, 2} is class 1, slot 2 (English),
    // texts[2] "Munich". The tests address names by their position in this list.
    s.names = {
        {{0, 0, 0}, {0, 1, 1}, {1, 2, 2}},  // (class 0, German), (neutral), (class 1, English)
        {},                                 // no variants
        {{3, 1, 3}},                        // one variant, class 3
        {{0, 3, 4}, {2, 3, 5}},
    };
    return s;
}

struct NameCard {
    test::TextCard card;
    NameTable table;
    // Takes raw section bytes rather than a spec, so a test can damage them first.
    explicit NameCard(const std::vector<uint8_t>& section) {
        // The order defines the slots that the variants refer to, so it must stay in step with
        // SampleNames.
        card.header.codeProperties = {9, 0, 30, 34};
        card.SetSection(test::kSecCodePage, cardbuilder::BuildCodePageSection(test::FixtureCodePage(4)));
        card.AddTile(0, 0, 1);
        card.SetSection(test::kSecNameTable, section);
    }
    // The table reads through the card's database, so the card has to open first; its error takes
    // precedence.
    int Open() {
        const int err = card.Open();
        return err != 0 ? err : table.Open(&card.db());
    }
};

TEST(NameTable, ChoosesTheVariantByLanguageAndClass) {
    NameCard c(cardbuilder::BuildNameTableSection(SampleNames()));
    ASSERT_EQ(c.Open(), 0);
    struct Row {
        int filter;
        int language;
        std::u16string text;
    } rows[] = {
        {NameTable::kAnyClass, 30, u"Munich"},   // exact language
        {NameTable::kAnyClass, 7, u"Muenchen"},  // French: the neutral text
        {1, 7, u"Munich"},                       // class 1 only: the first that qualifies
        {NameTable::kAnyClass, 9, u"München"},
        {2, 9, u""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.filter << " " << r.language);
        std::u16string text;
        int code = -1;
        uint32_t first = 0;
        const int chosen = c.table.ReadVariantText(0, r.filter, r.language, 64, &text, &code, &first);
        // An empty expected text stands for "no variant qualifies", which returns 0.
        EXPECT_EQ(chosen, r.text.empty() ? 0 : 1);
        EXPECT_EQ(text, r.text);
    }
    int slot = 0;
    uint32_t first = 0;
    EXPECT_EQ(c.table.ReadEntry(1, 9, &slot, &first), 0);  // no variants
    EXPECT_EQ(c.table.ReadEntry(99, 9, &slot, &first), 0);
    std::u16string text;
    uint8_t category = 9;
    uint32_t index = 0;
    // Here the result is the length after cutting, "Munich" to 4, while ReadVariantText returns 1
    // for a variant found. The category is the class of the chosen variant.
    EXPECT_EQ(c.table.ReadName(0, 30, 4, &text, &category, &index), 4);
    EXPECT_EQ(text, u"Muni");
    EXPECT_EQ(category, 1);
    EXPECT_EQ(index, 0u);
    // Cut to the maximum.
    int code = 0;
    ASSERT_EQ(c.table.ReadVariantText(2, NameTable::kAnyClass, 0, 10, &text, &code, &first), 1);
    EXPECT_EQ(text, u"abcdefghij");
}

TEST(NameTable, SecondTextsAndClass3) {
    NameCard c(cardbuilder::BuildNameTableSection(SampleNames()));
    ASSERT_EQ(c.Open(), 0);
    uint32_t first = 0;
    const int length = c.table.GetTextRange(4, &first);
    ASSERT_EQ(length, 4);
    char16_t out[8], second[256];
    int secondLength = -1;
    // The second argument is the language slot: 3 has second texts, so "Zwei" is read along with
    // "Main".
    ASSERT_EQ(c.table.ReadText(first, 3, length, out, &secondLength, second), 4);
    EXPECT_EQ(std::u16string(out, 4), u"Main");
    EXPECT_EQ(std::u16string(second, static_cast<size_t>(secondLength)), u"Zwei");
    c.table.GetTextRange(5, &first);
    c.table.ReadText(first, 3, 4, out, &secondLength, second);
    EXPECT_EQ(secondLength, 0);
    // A slot without second texts reads none.
    c.table.GetTextRange(4, &first);
    // Same characters as the first read; only the slot differs, and it alone suppresses "Zwei".
    c.table.ReadText(first, 1, 4, out, &secondLength, second);
    EXPECT_EQ(secondLength, 0);

    int slot = -1;
    // Arguments are text index, then name. Text 3 is class 3 in name 2, yet the answer is 0
    // because the name has no other variant.
    EXPECT_EQ(c.table.IsVariantClass3(3, 2, &slot), 0);  // a single variant is not read
    EXPECT_EQ(c.table.IsVariantClass3(5, 3, &slot), 0);  // class 2
    // The slot comes from the variant that matched text 5, even though its class gives 0.
    EXPECT_EQ(slot, 3);
    EXPECT_EQ(c.table.IsVariantClass3(9, 3, &slot), 0);
    // Name 4 is past the four names: -1, unlike the 0 for text 9, which name 3 does not list.
    EXPECT_EQ(c.table.IsVariantClass3(0, 4, &slot), -1);
}

TEST(NameTable, DamagedTables) {
    NameTableSpec s = SampleNames();
    std::vector<uint8_t> bytes = cardbuilder::BuildNameTableSection(s);
    // A variant naming a text past the table, a text past the characters.
    const size_t variants = 528 + 4 * s.names.size();
    // Overwrites the text index of name 0's German variant with 0xFFFF.
    bytes[variants + 0] = 0xFF;
    bytes[variants + 1] = 0xFF;
    // The names hold 3 + 0 + 1 + 2 = 6 variants of four bytes each. Text 3, damaged next, is the
    // only one name 2 uses.
    const size_t texts = variants + 4 * 6;
    bytes[texts + 4 * 3 + 2] = 0x7F;
    NameCard c(bytes);
    // Bad entries do not stop the table from opening; they show up only when read.
    ASSERT_EQ(c.Open(), 0);
    std::u16string text;
    int code = 0;
    uint32_t first = 0;
    c.table.ReadVariantText(0, 0, 9, 64, &text, &code, &first);
    EXPECT_TRUE(text.empty());
    // The variant still counts as chosen, so a result of 1 does not promise a non-empty text.
    EXPECT_EQ(c.table.ReadVariantText(2, NameTable::kAnyClass, 0, 64, &text, &code, &first), 1);
    EXPECT_TRUE(text.empty());

    // Built afresh from the spec, so the count is the only damage.
    std::vector<uint8_t> huge = cardbuilder::BuildNameTableSection(s);
    huge[515] = 0x7F;  // N past the section
    NameCard h(huge);
    EXPECT_EQ(h.Open(), kMapErrFormat);
    NameCard none(std::vector<uint8_t>{});
    EXPECT_EQ(none.Open(), kMapErrFormat);
}

}  // namespace
}  // namespace nav::search
