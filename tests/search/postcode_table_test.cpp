// The postcode table: code texts of numeric and text sets, set selection,
// numbers counted over the regions, and damaged tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nav/mapdb/mapdb_errors.h"
#include "nav/search/postcode_table.h"
#include "nav/test/text_card.h"

namespace nav::search {
namespace {

using cardbuilder::PostcodeSetSpec;
using cardbuilder::PostcodeTableSpec;

PostcodeSetSpec Numeric(int d1, int d2, std::vector<std::string> codes) {
    PostcodeSetSpec s;
    s.numeric = true;
    s.digits1 = d1;
    s.digits2 = d2;
    s.codes = std::move(codes);
    return s;
}

PostcodeSetSpec Texts(std::vector<std::string> codes) {
    PostcodeSetSpec s;
    s.codes = std::move(codes);
    return s;
}

// Region 0: set 0 four and three digits joined by "-" (flags bit 7), set
// 1 five digits. Region 1: set 0 empty, set 1 four and three digits joined
// by a space. Region 2: set 1 texts.
PostcodeTableSpec SamplePostcodes() {
    PostcodeTableSpec t;
    t.regions.resize(3);
    t.regions[0].flags = 0x81;
    t.regions[0].sets[0] = Numeric(4, 3, {"0000-005", "1234-567", "9999-999"});
    t.regions[0].sets[1] = Numeric(5, 0, {"00123", "79100", "99999"});
    t.regions[1].flags = 0x00;
    t.regions[1].sets[1] = Numeric(4, 3, {"1234 567"});
    t.regions[2].sets[1] = Texts({"AB1 2CD", "EC1A", "SW1A 2AA"});
    return t;
}

struct PostcodeCard {
    test::TextCard card;
    PostcodeTable table;
    explicit PostcodeCard(std::vector<uint8_t> section, bool present = true) {
        card.AddTile(0, 0, 1);
        if (present) card.SetSection(test::kSecPostcodeTable, std::move(section));
    }
    int Open() {
        const int err = card.Open();
        return err != 0 ? err : table.Open(&card.db());
    }
};

std::u16string CodeText(PostcodeTable& t, uint32_t i, int max = 256) {
    char16_t buf[256];
    const int n = t.GetCodeText(i, max, buf);
    return n < 0 ? u"<none>" : std::u16string(buf, static_cast<size_t>(n));
}

TEST(PostcodeTable, CodeTexts) {
    PostcodeCard c(cardbuilder::BuildPostcodeTableSection(SamplePostcodes()));
    ASSERT_EQ(0, c.Open());
    ASSERT_EQ(3, c.table.regionCount());
    struct Case {
        int kind, region;
        uint32_t code;
        int max;
        std::u16string text;
    };
    const Case cases[] = {
        {0, 0, 0, 256, u"0000-005"},  // leading zeros in both parts
        {0, 0, 1, 256, u"1234-567"},
        {0, 0, 2, 256, u"9999-999"},
        {0, 0, 3, 256, u"<none>"},    // past the set
        {1, 0, 0, 256, u"00123"},     // one part of five digits
        {1, 0, 1, 256, u"79100"},
        {1, 0, 1, 3, u"791"},         // the caller's room
        {1, 1, 0, 256, u"1234 567"},  // region without bit 7: a space
        {1, 2, 0, 256, u"AB1 2CD"},
        {1, 2, 2, 256, u"SW1A 2AA"},
        {1, 2, 2, 4, u"SW1A"},
        {1, 2, 3, 256, u"<none>"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.kind << "/" << k.region << "/" << k.code);
        ASSERT_EQ(0, c.table.SelectSet(k.kind, k.region));
        EXPECT_EQ(k.text, CodeText(c.table, k.code, k.max));
    }
}

TEST(PostcodeTable, SetSelection) {
    PostcodeCard c(cardbuilder::BuildPostcodeTableSection(SamplePostcodes()));
    ASSERT_EQ(0, c.Open());
    EXPECT_EQ(-1, c.table.SelectSet(0, 1));  // empty set
    EXPECT_EQ(-1, c.table.SelectSet(2, 0));  // no such kind
    EXPECT_EQ(-1, c.table.SelectSet(1, 3));  // no such region
    // A refused selection leaves the current one as it was.
    ASSERT_EQ(0, c.table.SelectSet(1, 0));
    EXPECT_EQ(-1, c.table.SelectSet(0, 1));
    EXPECT_EQ(u"00123", CodeText(c.table, 0));
    // Five-digit numbers take three bytes each: the set's region record
    // says so through its descriptor.
    EXPECT_EQ(0x85000003u, c.table.region(0).descriptor[1]);
    EXPECT_EQ(0x01u, c.table.region(2).flags);
}

TEST(PostcodeTable, NumbersCountedOverTheRegions) {
    PostcodeCard c(cardbuilder::BuildPostcodeTableSection(SamplePostcodes()));
    ASSERT_EQ(0, c.Open());
    const char16_t* expected[] = {u"00123", u"79100", u"99999", u"1234 567", u"AB1 2CD", u"EC1A", u"SW1A 2AA", u""};
    for (uint32_t n = 0; n < 8; ++n) {
        char16_t buf[256];
        const int k = c.table.GetNumberedCodeText(n, 256, buf);
        EXPECT_EQ(std::u16string(expected[n]), std::u16string(buf, static_cast<size_t>(k))) << n;
    }
    char16_t buf[4];
    EXPECT_EQ(0, c.table.GetNumberedCodeText(0xFFFFFFFFu, 4, buf));
}

TEST(PostcodeTable, DamagedTablesAreRefused) {
    const std::vector<uint8_t> good = cardbuilder::BuildPostcodeTableSection(SamplePostcodes());
    {
        PostcodeCard c(good, false);
        EXPECT_EQ(kMapErrMissing, c.Open());
    }
    {
        std::vector<uint8_t> bytes = good;
        bytes[16] = 0x01;  // magic
        PostcodeCard c(bytes);
        EXPECT_EQ(kMapErrFormat, c.Open());
    }
    {
        // 255 regions: their arrays would run past the section's page.
        std::vector<uint8_t> bytes = good;
        bytes[512] = 255;
        PostcodeCard c(bytes);
        EXPECT_EQ(kMapErrFormat, c.Open());
        EXPECT_EQ(-1, c.table.SelectSet(1, 0));
    }
    {
        // Region 2's text set placed near the end of 32 bits, region 0's
        // numbers given a count far beyond the section.
        std::vector<uint8_t> bytes = good;
        const size_t words = (518 + 3 + 3) & ~size_t{3};
        const size_t set1Offset2 = words + 4 * (3 * 3 + 2);
        bytes[set1Offset2 + 3] = 0xFF;
        const size_t set0Desc0 = words;
        bytes[set0Desc0 + 2] = 0x7F;
        PostcodeCard c(bytes);
        ASSERT_EQ(0, c.Open());
        EXPECT_EQ(-1, c.table.SelectSet(1, 2));
        EXPECT_EQ(-1, c.table.SelectSet(0, 0));
        char16_t buf[8];
        EXPECT_EQ(-1, c.table.GetCodeText(0, 8, buf));
        EXPECT_EQ(0, c.table.GetNumberedCodeText(4, 8, buf));
        // The sound sets still read.
        ASSERT_EQ(0, c.table.SelectSet(1, 1));
        EXPECT_EQ(u"1234 567", CodeText(c.table, 0));
    }
}

}  // namespace
}  // namespace nav::search
