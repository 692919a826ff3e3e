// The postcode table: code texts of numeric and text sets, set selection,
// numbers counted over the regions, positions and road links, the search
// of codes by typed text, and damaged tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nav/core/byte_reader.h"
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

// Region 0: the sample's numeric codes with positions and links. Region
// 1: text codes with positions but no links (bit 31 of its word clear).
// Region 2: two text codes with links after region 0's records, and a set 1.
PostcodeTableSpec LinkedPostcodes() {
    PostcodeTableSpec t = SamplePostcodes();
    PostcodeSetSpec& numbers = t.regions[0].sets[0];
    numbers.positions = {{10, 20}, {30, 40}, {0xFFFFFFFFu, 0x80000000u}};
    numbers.links = {{0x4001, 3, -2}, {0x0002, -5, 7}, {0xFFFF, 32767, -32768}};
    t.regions[1].sets[0] = Texts({"1", "12", "123", "124", "13", "2", "AB", "AB1", "AC"});
    for (uint32_t k = 0; k < 9; ++k) t.regions[1].sets[0].positions.push_back({k, 100 + k});
    t.regions[2].sets[0] = Texts({"X1", "X2"});
    t.regions[2].sets[0].links = {{0x0100, 1, 1}, {0x8200, -1, 0}};
    return t;
}

size_t LinkTableAt(size_t regions) { return ((518 + regions + 3) & ~size_t{3}) + 16 * regions + 4; }

TEST(PostcodeTable, PositionsAndLinks) {
    PostcodeCard c(cardbuilder::BuildPostcodeTableSection(LinkedPostcodes()));
    ASSERT_EQ(0, c.Open());
    ASSERT_TRUE(c.table.hasLinkTable());
    struct Case {
        int kind, region;
        uint32_t code;
        int position;  // 0 or -1
        uint32_t x, y;
        int link;  // 0 or -1
        int16_t column, row;
        uint16_t word;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 10, 20, 0, 3, -2, 0x4001},
        {0, 0, 1, 0, 30, 40, 0, -5, 7, 0x0002},
        {0, 0, 2, 0, 0xFFFFFFFFu, 0x80000000u, 0, 32767, -32768, 0xFFFF},
        {0, 0, 3, -1, 0, 0, -1, 0, 0, 0},       // past the set
        {0, 1, 8, 0, 8, 108, -1, 0, 0, 0},      // region without records
        {0, 2, 0, 0, 0, 0, 0, 1, 1, 0x0100},    // positions left empty read as zeros
        {0, 2, 1, 0, 0, 0, 0, -1, 0, 0x8200},   // records after region 0's
        {0, 2, 2, -1, 0, 0, -1, 0, 0, 0},       // past the set
        {1, 0, 0, -1, 0, 0, -1, 0, 0, 0},       // set 1 has neither
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.kind << "/" << k.region << "/" << k.code);
        ASSERT_EQ(0, c.table.SelectSet(k.kind, k.region));
        uint32_t x = 7, y = 7;
        const int p = c.table.GetCodePosition(k.code, &x, &y);
        EXPECT_EQ(k.position, p);
        if (p == 0) {
            EXPECT_EQ(k.x, x);
            EXPECT_EQ(k.y, y);
        }
        int16_t column = 9, row = 9;
        uint16_t word = 9;
        EXPECT_EQ(k.link, c.table.GetCodeLink(k.code, &column, &row, &word));
        if (k.link == 0) {
            EXPECT_EQ(k.column, column);
            EXPECT_EQ(k.row, row);
            EXPECT_EQ(k.word, word);
        }
    }

    // A table without links answers none for every code.
    PostcodeCard plain(cardbuilder::BuildPostcodeTableSection(SamplePostcodes()));
    ASSERT_EQ(0, plain.Open());
    EXPECT_FALSE(plain.table.hasLinkTable());
    ASSERT_EQ(0, plain.table.SelectSet(0, 0));
    int16_t column = 0, row = 0;
    uint16_t word = 0;
    EXPECT_EQ(-1, plain.table.GetCodeLink(0, &column, &row, &word));
    uint32_t x = 0, y = 0;
    ASSERT_EQ(0, plain.table.GetCodePosition(0, &x, &y));
}

TEST(PostcodeTable, LinkTableLayout) {
    // Written from the format: a total, one word per region, the records.
    const std::vector<uint8_t> b = cardbuilder::BuildPostcodeTableSection(LinkedPostcodes());
    ASSERT_EQ(1, b[513]);
    const size_t l = LinkTableAt(3);
    const auto u32 = [&](size_t at) { return GetU32le(&b[at]); };
    EXPECT_EQ(5u, u32(l));
    EXPECT_EQ(0x80000000u, u32(l + 4));
    EXPECT_EQ(0u, u32(l + 8));
    EXPECT_EQ(0x80000003u, u32(l + 12));
    const std::vector<uint8_t> lastRecord(b.begin() + static_cast<long>(l + 16 + 24),
                                          b.begin() + static_cast<long>(l + 16 + 30));
    EXPECT_EQ((std::vector<uint8_t>{0x00, 0x82, 0xFF, 0xFF, 0x00, 0x00}), lastRecord);
    // The sets follow the table.
    EXPECT_LE(l + 16 + 30, u32(((518 + 3 + 3) & ~size_t{3}) + 4 * 3));
}

TEST(PostcodeTable, FindInitial) {
    PostcodeCard c(cardbuilder::BuildPostcodeTableSection(LinkedPostcodes()));
    ASSERT_EQ(0, c.Open());
    uint32_t first = 99;
    EXPECT_EQ(-1, c.table.FindInitial('1', &first));  // nothing selected
    struct Case {
        int region;
        char initial;
        int result;
        uint32_t first;
    };
    const Case cases[] = {
        {1, '1', 0, 0}, {1, '2', 0, 5}, {1, 'A', 0, 6}, {1, 'B', -1, 0}, {1, 0, -1, 0},
        {0, '0', 0, 0}, {0, '1', 0, 1}, {0, '9', 0, 2}, {0, '-', -1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.region << "/" << k.initial);
        ASSERT_EQ(0, c.table.SelectSet(0, k.region));
        first = 99;
        EXPECT_EQ(k.result, c.table.FindInitial(static_cast<uint8_t>(k.initial), &first));
        if (k.result == 0) {
            EXPECT_EQ(k.first, first);
        }
    }
}

using PostcodeHits = std::vector<uint32_t>;

PostcodeHits FindPostcodes(PostcodeTable& t, int mode, int comparison, std::u16string_view text, uint32_t start = 0,
                           int max = 70) {
    uint32_t out[80];
    const int n = t.FindCodes(mode, start, text.data(), static_cast<int>(text.size()), max, out, comparison);
    return n < 0 ? PostcodeHits{999} : PostcodeHits(out, out + n);
}

TEST(PostcodeTable, FindCodes) {
    PostcodeCard c(cardbuilder::BuildPostcodeTableSection(LinkedPostcodes()));
    ASSERT_EQ(0, c.Open());
    constexpr int kExact = PostcodeTable::kFindExact, kPrefix = PostcodeTable::kFindPrefix;
    constexpr int kBegins = PostcodeTable::kTextIsPrefix, kWithin = PostcodeTable::kCodeIsPrefix;
    struct Case {
        int region, mode, comparison;
        std::u16string text;
        uint32_t start;
        int max;
        PostcodeHits found;
    };
    // Region 1 set 0: 0 "1", 1 "12", 2 "123", 3 "124", 4 "13", 5 "2",
    // 6 "AB", 7 "AB1", 8 "AC".
    const Case cases[] = {
        {1, kExact, 0, u"12", 1, 70, {1}},   // over 12, 123: stops at 123
        {1, kExact, 0, u"123", 1, 70, {2}},  // over 12, 123: past its prefix 12
        {1, kExact, 0, u"12", 0, 70, {1}},
        {1, kExact, 0, u"123", 0, 70, {2}},  // past 1 and 12
        {1, kExact, 0, u"13", 0, 70, {4}},
        {1, kExact, 0, u"125", 0, 70, {}},
        {1, kExact, 0, u"1", 0, 70, {0}},
        {1, kExact, 0, u"12", 2, 70, {}},    // start after the code
        {1, kExact, 1, u"AB1", 0, 70, {7}},  // the comparison is for prefix mode only
        {1, kPrefix, kBegins, u"12", 0, 70, {1, 2, 3}},
        {1, kPrefix, kBegins, u"12", 0, 2, {1, 2}},
        {1, kPrefix, kBegins, u"12", 3, 70, {3}},
        {1, kPrefix, kBegins, u"1", 0, 70, {0, 1, 2, 3, 4}},
        {1, kPrefix, kBegins, u"A", 0, 70, {6, 7, 8}},
        {1, kPrefix, kBegins, u"AB", 2, 70, {6, 7}},  // the group's start is later than the start given
        {1, kPrefix, kBegins, u"1234", 0, 70, {}},
        {1, kPrefix, kWithin, u"1234", 0, 70, {0, 1, 2}},
        {1, kPrefix, kWithin, u"12", 0, 70, {0, 1}},
        {1, kPrefix, kWithin, u"12", 1, 1, {1}},
        {1, kPrefix, kWithin, u"AB12", 0, 70, {6, 7}},
        {1, kPrefix, kWithin, u"A", 0, 70, {}},
        {1, kPrefix, kBegins, u"B", 0, 70, {}},  // no group
        {1, kExact, 0, u"", 0, 70, {}},
        {1, kPrefix, kBegins, u"1", 0, 0, {}},
        {1, 2, kBegins, u"1", 0, 70, {}},
        {1, kPrefix, kBegins, u"\xD800", 0, 70, {}},  // no UTF-8 form
        {0, kExact, 0, u"1234-567", 0, 70, {1}},
        {0, kExact, 0, u"1234 567", 0, 70, {}},
        {0, kPrefix, kBegins, u"9", 0, 70, {2}},
        {0, kPrefix, kWithin, u"0000-0055", 0, 70, {0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.region << "/" << k.mode << "/" << k.comparison << "/" << k.start << "/"
                                        << std::string(k.text.begin(), k.text.end()));
        ASSERT_EQ(0, c.table.SelectSet(0, k.region));
        EXPECT_EQ(k.found, FindPostcodes(c.table, k.mode, k.comparison, k.text, k.start, k.max));
    }
}

std::string PostcodeUnits16(std::u16string_view text) {
    std::string s;
    for (char16_t u : text) {
        s.push_back(static_cast<char>(u & 0xFF));
        s.push_back(static_cast<char>(u >> 8));
    }
    return s;
}

TEST(PostcodeTable, TextCodesOfBothWidths) {
    // Characters outside ASCII: a one-byte é, and with two-byte units an
    // astral character (a surrogate pair) that sorts after U+FF21 as a
    // code point though its units sort before.
    for (int width : {1, 2}) {
        SCOPED_TRACE(width);
        PostcodeTableSpec t;
        t.width = width;
        t.regions.resize(1);
        std::vector<std::u16string> codes = {u"AB", u"A\u00E9", u"\u00E9X"};
        if (width == 2) codes = {u"AB", u"A\u00E9", u"A\uFF21", u"A\U0001F600", u"A\U0001F600B", u"\u00E9X"};
        for (const std::u16string& code : codes) {
            std::string stored;
            for (char16_t u : code) stored.push_back(static_cast<char>(u));
            t.regions[0].sets[0].codes.push_back(width == 2 ? PostcodeUnits16(code) : stored);
        }
        PostcodeCard c(cardbuilder::BuildPostcodeTableSection(t));
        if (width == 2) c.card.header.nameForm = 0;
        ASSERT_EQ(0, c.Open());
        ASSERT_EQ(0, c.table.SelectSet(0, 0));
        for (uint32_t k = 0; k < codes.size(); ++k) EXPECT_EQ(codes[k], CodeText(c.table, k));
        const uint32_t last = static_cast<uint32_t>(codes.size() - 1);
        // The group of a non-ASCII initial is found by its UTF-8 lead byte.
        EXPECT_EQ(PostcodeHits{last},
                  FindPostcodes(c.table, PostcodeTable::kFindPrefix, PostcodeTable::kTextIsPrefix, u"\u00E9"));
        EXPECT_EQ(PostcodeHits{1}, FindPostcodes(c.table, PostcodeTable::kFindExact, 0, u"A\u00E9"));
        if (width == 2) {
            EXPECT_EQ(PostcodeHits{3}, FindPostcodes(c.table, PostcodeTable::kFindExact, 0, u"A\U0001F600"));
            EXPECT_EQ((PostcodeHits{3, 4}), FindPostcodes(c.table, PostcodeTable::kFindPrefix,
                                                          PostcodeTable::kCodeIsPrefix, u"A\U0001F600BC"));
            EXPECT_EQ(PostcodeHits{2}, FindPostcodes(c.table, PostcodeTable::kFindExact, 0, u"A\uFF21"));
        }
    }
}

TEST(PostcodeTable, DamagedLinkTables) {
    const std::vector<uint8_t> good = cardbuilder::BuildPostcodeTableSection(LinkedPostcodes());
    const size_t l = LinkTableAt(3);
    struct Patch {
        size_t at;
        uint32_t value;
    };
    struct Case {
        const char* what;
        std::vector<Patch> patches;
        int region0, region2;  // GetCodeLink of code 1 of each
    };
    const Case cases[] = {
        {"sound", {}, 0, 0},
        {"total short of region 2's records", {{l, 3}}, 0, -1},
        {"no records at all", {{l, 0}}, -1, -1},
        {"first record far past the section", {{l, 0xFFFFFFFFu}, {l + 12, 0xFFFFFFF0u}}, 0, -1},
        {"first record at the largest index", {{l, 0xFFFFFFFFu}, {l + 12, 0xFFFFFFFFu}}, 0, -1},
        {"records running past the section", {{l, 0xFFFFFFFFu}, {l + 12, 0x80000000u | 100000}}, 0, -1},
        {"region word cleared", {{l + 4, 0x7FFFFFFFu}}, -1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<uint8_t> bytes = good;
        for (const Patch& p : k.patches) PutU32le(&bytes[p.at], p.value);
        PostcodeCard c(bytes);
        ASSERT_EQ(0, c.Open());
        int16_t column = 0, row = 0;
        uint16_t word = 0;
        ASSERT_EQ(0, c.table.SelectSet(0, 0));
        EXPECT_EQ(k.region0, c.table.GetCodeLink(1, &column, &row, &word));
        ASSERT_EQ(0, c.table.SelectSet(0, 2));
        EXPECT_EQ(k.region2, c.table.GetCodeLink(1, &column, &row, &word));
        // The codes themselves are untouched.
        EXPECT_EQ(u"X2", CodeText(c.table, 1));
    }
    {
        // The flag set on a section that ends before the table's words:
        // the table opens without links.
        PostcodeTableSpec t;
        t.regions.resize(2);
        std::vector<uint8_t> bytes = cardbuilder::BuildPostcodeTableSection(t);
        bytes[513] = 1;
        bytes.resize(LinkTableAt(2) + 4);
        PostcodeCard c(bytes);
        ASSERT_EQ(0, c.Open());
        EXPECT_TRUE(c.table.hasLinkTable());
        EXPECT_EQ(-1, c.table.SelectSet(0, 0));
        int16_t column = 0, row = 0;
        uint16_t word = 0;
        EXPECT_EQ(-1, c.table.GetCodeLink(0, &column, &row, &word));
    }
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
