// The name trie: the writer's layout, walks over typed text (multi-code
// characters and tokens, leaves before the text ends, children counted
// from count bytes), the group readers, matching codes inside a name, the
// capped sorted insert, and damaged tries.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "nav/cardbuilder/search_writers.h"
#include "nav/core/byte_reader.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_text.h"
#include "nav/search/code_page.h"
#include "nav/search/name_trie.h"
#include "nav/test/text_card.h"

namespace nav::search {
namespace {
// Own names: the test sources of this folder are compiled together.
namespace name_trie_test {

using cardbuilder::BuildNameTrie;
using cardbuilder::CodeDescriptor;
using cardbuilder::CodePageSpec;
using cardbuilder::NameTrieEntry;

// Search codes of the fixture table: digits 1 to 10, letters 11 to 36.
uint8_t C(char c) { return static_cast<uint8_t>(c >= '0' && c <= '9' ? 1 + (c - '0') : 11 + (c - 'A')); }
std::vector<uint8_t> Codes(std::string_view s) {
    std::vector<uint8_t> out;
    for (char c : s) out.push_back(C(c));
    return out;
}

// The fixture table with ß (S and one further S) and row 0's tokens.
CodePageSpec SpecWithTokens(std::vector<std::vector<uint8_t>> tokens) {
    CodePageSpec s = test::FixtureCodePage(1);
    s.expansion = {C('S')};
    s.groups[0].push_back({u'ß', 0, CodeDescriptor(C('S'), 0, 1)});
    s.tokens = {std::move(tokens)};
    return s;
}

// A root table of one u32 per trie, then the tries at multiples of 4;
// an empty trie has no root.
std::vector<uint8_t> TrieSection(const std::vector<std::vector<uint8_t>>& tries) {
    std::vector<uint8_t> out(4 * tries.size());
    for (size_t r = 0; r < tries.size(); ++r) {
        uint32_t at = NameIndexCursor::kNoRoot;
        if (!tries[r].empty()) {
            out.resize((out.size() + 3) & ~size_t{3});
            at = static_cast<uint32_t>(out.size());
            out.insert(out.end(), tries[r].begin(), tries[r].end());
        }
        PutU32le(&out[4 * r], at);
    }
    return out;
}

struct TrieCard {
    test::TextCard card;
    CodePage page;
    std::unique_ptr<MapStream> stream;
    NameIndexCursor cursor;

    TrieCard(const CodePageSpec& spec, const std::vector<std::vector<uint8_t>>& tries) {
        card.AddTile(0, 0, 1);
        card.SetSection(test::kSecCodePage, cardbuilder::BuildCodePageSection(spec));
        card.SetSection(test::kSecAux, TrieSection(tries));
    }
    ~TrieCard() {
        cursor.Free();
        CloseMapStream(stream);
    }
    // Opens the card, selects row 0 and region 0.
    int Open() {
        if (const int err = card.Open(); err != 0) return err;
        if (page.Open(&card.db(), false) != 0 || page.SelectRegion(0) != 0) return -1;
        stream = OpenMapStream(&card.db(), test::kSecAux);
        if (!stream) return -2;
        cursor.Init(0);
        cursor.SetSource(stream.get(), SectionBytesOf(*stream));
        return cursor.SetRegion(0, 0) == 0 ? 0 : -3;
    }
};

// Typed text encoded under row 0 and spread to one entry per code.
std::vector<CodedChar> Entries(const CodePage& page, std::u16string_view text) {
    std::vector<CodedChar> typed(text.size());
    for (size_t k = 0; k < text.size(); ++k) typed[k].ch = text[k];
    EXPECT_EQ(page.EncodeChars(typed.data(), static_cast<int>(typed.size())), 0);
    std::vector<CodedChar> out(4 * text.size());
    out.resize(static_cast<size_t>(ExpandTypedCodes(typed.data(), static_cast<int>(typed.size()), out.data(),
                                                    static_cast<int>(out.size()))));
    return out;
}

// Every entry listed at a position, ascending, with its attribute.
struct Listed {
    std::vector<uint32_t> entries;
    std::vector<uint16_t> attributes;
};
Listed ListAt(NameIndexCursor& cursor, uint32_t position) {
    Listed l;
    uint32_t start = 0, size = 0;
    cursor.GetEntryGroups(position, &start, &size);
    // Exactly the room a group may need: a longer read is an overrun.
    static std::vector<uint16_t> lows(kTrieMaxGroup), attrs(kTrieMaxGroup);
    for (uint32_t at = start; at < start + size;) {
        uint32_t high = 0;
        const int n = cursor.ReadGroupWithAttributes(at, &high, lows.data(), attrs.data());
        if (n < 0) break;
        for (int i = 0; i < n; ++i) {
            l.entries.push_back(static_cast<uint32_t>(cursor.firstEntry()) + (high << 16) + lows[static_cast<size_t>(i)]);
            l.attributes.push_back(attrs[static_cast<size_t>(i)]);
        }
        at += static_cast<uint32_t>(n) + 2;
    }
    return l;
}

struct Hit {
    std::vector<uint32_t> entries;  // listed at the position reached
    int tag = 0;
    bool early = false;
    bool operator==(const Hit&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Hit& h) {
    os << "{";
    for (uint32_t e : h.entries) os << e << " ";
    return os << "tag " << h.tag << (h.early ? " ended early}" : "}");
}

std::vector<Hit> Walk(TrieCard& c, std::u16string_view text, int max = kTrieMaxResults) {
    const std::vector<CodedChar> entries = Entries(c.page, text);
    std::vector<uint32_t> out(static_cast<size_t>(std::max(max, 0)));
    const int n = c.cursor.Search(c.page, static_cast<int>(entries.size()), entries.data(), max, out.data());
    std::vector<Hit> hits;
    for (int i = 0; i < n; ++i) {
        const uint32_t r = out[static_cast<size_t>(i)];
        hits.push_back({ListAt(c.cursor, TrieResultPosition(r)).entries, TrieResultTag(r), (r & kTrieEndedEarly) != 0});
    }
    return hits;
}

NameTrieEntry Path(std::vector<uint16_t> labels, uint32_t entry, int tail = -1, uint16_t flags = 0) {
    NameTrieEntry e;
    e.labels = std::move(labels);
    e.entry = entry;
    e.tailToken = tail;
    e.flags = flags;
    return e;
}

TEST(NameTrieWriter, LaysOutPositionsGroupsAndAttributes) {
    // Root children by label (1, 3); 3 has one child, followed by no
    // start of its own: the count goes into the count bytes.
    const std::vector<uint8_t> b = BuildNameTrie({
        Path({3}, 0x10005),
        Path({3, 1}, 2, 7, 0x8000),
        Path({1}, 0x20000, 4),
    });
    const std::vector<uint32_t> words = {
        12, 3, 2,                      // G, K, root children
        1 | 3u << 16, 1,               // labels 1, 3, 1 and padding to four
        0xFFFFFF, 2, 0x01FFFFFF,       // child starts with count bytes 0, 1
        0, 3, 9,                       // group starts
    };
    ASSERT_EQ(b.size(), 4 * words.size() + 4 * 12);
    for (size_t k = 0; k < words.size(); ++k) EXPECT_EQ(GetU32le(&b[4 * k]), words[k]) << "word " << k;
    const std::vector<uint16_t> groups = {
        2, 0, 0,                       // position 0: entry 0x20000
        0, 0, 2, 1, 0, 5,              // position 1: entries 2 and 0x10005, one group per high part
        0, 0, 2,                       // position 2: entry 2
    };
    const std::vector<uint16_t> attributes = {
        0, 0, 4 << 5,                  // the path ends: the name's next token
        0, 0, 0x8000 | 1 << 5, 0, 0, 0x4000,  // inner: flags and the next label; a whole name
        0, 0, 0x8000 | 7 << 5,
    };
    const size_t g = 4 * words.size();
    for (size_t k = 0; k < groups.size(); ++k) {
        EXPECT_EQ(GetU16le(&b[g + 2 * k]), groups[k]) << "group unit " << k;
        EXPECT_EQ(GetU16le(&b[g + 24 + 2 * k]), attributes[k]) << "attribute unit " << k;
    }
    EXPECT_TRUE(BuildNameTrie({}).empty());
}

TEST(NameTrieWriter, SplitsGroupsAtSixtyFiveThousandLows) {
    std::vector<NameTrieEntry> many(65537, Path({0}, 7));
    const std::vector<uint8_t> b = BuildNameTrie(many);
    const size_t groups = 12 + 4 + 8;  // head, one label padded, one child start, one group start
    EXPECT_EQ(GetU32le(&b[0]), 65536u + 2 + 1 + 2);
    EXPECT_EQ(GetU16le(&b[groups + 2]), 0xFFFF);
    EXPECT_EQ(GetU16le(&b[groups + 2 * (65536 + 2) + 2]), 0);

    // The reader takes the full group whole.
    TrieCard c(SpecWithTokens({{C('A')}}), {b});
    ASSERT_EQ(c.Open(), 0);
    const Listed l = ListAt(c.cursor, 0);
    EXPECT_EQ(l.entries.size(), 65537u);
    EXPECT_TRUE(std::all_of(l.entries.begin(), l.entries.end(), [](uint32_t e) { return e == 7; }));
}

// Row 0's tokens for the walks.
enum Tok : uint16_t { tA, tAB, tABC, tB, tE, tHAN, tN, tS, tSEN, tSS, tSTRASSE };
CodePageSpec WalkSpec() {
    return SpecWithTokens({Codes("A"), Codes("AB"), Codes("ABC"), Codes("B"), Codes("E"), Codes("HAN"), Codes("N"),
                           Codes("S"), Codes("SEN"), Codes("SS"), Codes("STRASSE")});
}
std::vector<NameTrieEntry> WalkNames() {
    return {
        Path({tA}, 1),
        Path({tAB}, 2),
        Path({tABC}, 3),
        Path({tA, tB}, 4),
        Path({tHAN}, 5, tSEN),  // "Han Sen": the trie keeps the first word
        Path({tSS, tE}, 6),     // "ße"
        Path({tS}, 7),
        Path({tSEN}, 8),
        Path({tSTRASSE, tN}, 9),
        Path({tSTRASSE}, 10),
        Path({tHAN}, 11),
    };
}

TEST(NameTrieCursor, Walks) {
    TrieCard c(WalkSpec(), {BuildNameTrie(WalkNames()), {}});
    ASSERT_EQ(c.Open(), 0);
    struct Case {
        std::u16string typed;
        std::vector<Hit> hits;
    };
    const Case cases[] = {
        // One character: every root child whose token starts with it.
        {u"S", {{{9, 10}, 0, false}, {{6}, 0, false}, {{8}, 0, false}, {{7}, 0, false}}},
        // (a, b, c) and (a, b) both take the text; (a) is not met, so
        // the path (a)(b) is not walked.
        {u"AB", {{{3}, 1, false}, {{2}, 1, false}}},
        {u"A", {{{3}, 0, false}, {{2}, 0, false}, {{1, 4}, 0, false}}},
        {u"AX", {}},
        {u"Q", {}},
        // The leaf ends before the text does.
        {u"HANSEN", {{{5, 11}, 2, true}}},
        {u"HA", {{{5, 11}, 1, false}}},
        // ß is two entries, typed or stored.
        {u"ß", {{{6}, 1, false}}},
        {u"ßE", {{{6}, 2, false}}},
        {u"SSE", {{{6}, 2, false}}},
        // A token of seven codes: the text ends inside it, at its end, or
        // goes on to a child.
        // (s) takes one code as well, and is a leaf.
        {u"STRAß", {{{9, 10}, 5, false}, {{7}, 0, true}}},
        {u"STRASSE", {{{9, 10}, 6, false}}},
        {u"STRASSEN", {{{9}, 7, false}}},
        {u"STRAßEN", {{{9}, 7, false}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.typed.begin(), k.typed.end()));
        EXPECT_EQ(Walk(c, k.typed), k.hits);
    }
    // The next word's token at the leaf, or the whole name to check.
    const std::vector<Hit> han = Walk(c, u"HANS");
    ASSERT_EQ(han.size(), 1u);
    {
        const std::vector<CodedChar> e = Entries(c.page, u"HANS");
        uint32_t r = 0;
        ASSERT_EQ(c.cursor.Search(c.page, static_cast<int>(e.size()), e.data(), 1, &r), 1);
        const Listed l = ListAt(c.cursor, TrieResultPosition(r));
        ASSERT_EQ(l.entries, (std::vector<uint32_t>{5, 11}));
        EXPECT_EQ(TrieAttributeToken(l.attributes[0]), tSEN);
        EXPECT_EQ(l.attributes[1], kTrieCheckWholeName);
        EXPECT_EQ(c.cursor.groupWord(), 0u);
    }
    // The maximum bounds the results; no typed text, no results.
    EXPECT_EQ(Walk(c, u"S", 2).size(), 2u);
    EXPECT_TRUE(Walk(c, u"S", 0).empty());
    uint32_t none = 0;
    EXPECT_EQ(c.cursor.Search(c.page, 0, nullptr, 10, &none), 0);

    // A region whose root is 0xFFFFFFFF: no trie, nothing read.
    EXPECT_EQ(c.cursor.SetRegion(1, 0), -1);
    EXPECT_FALSE(c.cursor.hasRegion());
    EXPECT_TRUE(Walk(c, u"S").empty());
    uint32_t high = 0, start = 9, size = 9;
    std::vector<uint16_t> lows(kTrieMaxGroup);
    EXPECT_EQ(c.cursor.ReadGroup(0, &high, lows.data()), -1);
    c.cursor.GetEntryGroups(0, &start, &size);
    EXPECT_EQ(size, 0u);
    // Back on region 0 a walk starts afresh.
    ASSERT_EQ(c.cursor.SetRegion(0, 0), 0);
    EXPECT_EQ(Walk(c, u"ßE"), (std::vector<Hit>{{{6}, 2, false}}));
}

// Tokens (x, y) for codes x, y from 1 to 20 ("0" to "9", "A" to "J"):
// token (x - 1) * 20 + (y - 1).
CodePageSpec GridSpec() {
    std::vector<std::vector<uint8_t>> tokens;
    for (uint8_t x = 1; x <= 20; ++x) {
        for (uint8_t y = 1; y <= 20; ++y) tokens.push_back({x, y});
    }
    return SpecWithTokens(std::move(tokens));
}
std::u16string GridText(uint16_t token) {
    auto ch = [](int code) { return static_cast<char16_t>(code <= 10 ? u'0' + (code - 1) : u'A' + (code - 11)); };
    return {ch(token / 20 + 1), ch(token % 20 + 1)};
}
// 300 root children; position 0 has 258 children (300 to 557) and is
// followed by a leaf; position 2 has one child after them, whose label
// no child of position 0 has.
std::vector<NameTrieEntry> GridNames() {
    std::vector<NameTrieEntry> names;
    for (uint16_t t = 0; t < 300; ++t) names.push_back(Path({t}, t));
    for (uint16_t t = 0; t < 258; ++t) names.push_back(Path({0, t}, 1000u + t));
    names.push_back(Path({2, 299}, 2000));
    return names;
}

TEST(NameTrieCursor, CountsChildrenFromCountBytes) {
    const std::vector<uint8_t> trie = BuildNameTrie(GridNames());
    const size_t k = 559, q = (12 + 2 * k + 3) & ~size_t{3};
    ASSERT_EQ(GetU32le(&trie[4]), k);
    EXPECT_EQ(GetU32le(&trie[q]), 300u | 0x01u << 24);
    EXPECT_EQ(GetU32le(&trie[q + 4]), 0xFFFFFFu | 0x02u << 24);
    EXPECT_EQ(GetU32le(&trie[q + 8]), 558u);

    TrieCard c(GridSpec(), {trie});
    ASSERT_EQ(c.Open(), 0);
    // The last of the 258 children, whose position is 557.
    const std::u16string last = GridText(0) + GridText(257);
    EXPECT_EQ(Walk(c, last), (std::vector<Hit>{{{1257}, 3, false}}));
    {
        const std::vector<CodedChar> e = Entries(c.page, last);
        uint32_t r = 0;
        ASSERT_EQ(c.cursor.Search(c.page, 4, e.data(), 1, &r), 1);
        EXPECT_EQ(TrieResultPosition(r), 557u);
    }
    EXPECT_EQ(Walk(c, GridText(2) + GridText(299)), (std::vector<Hit>{{{2000}, 3, false}}));
    // Position 558 follows the 258 children but is not one of them.
    EXPECT_TRUE(Walk(c, GridText(0) + GridText(299)).empty());
    // One character left at the second level: the children whose token
    // starts with it (tokens 240 to 259; children up to 257).
    const std::vector<Hit> third = Walk(c, GridText(0) + u"C");
    ASSERT_EQ(third.size(), 18u);
    for (size_t i = 0; i < third.size(); ++i) {
        EXPECT_EQ(third[i], (Hit{{static_cast<uint32_t>(1257 - i)}, 2, false}));
    }
    // Past a leaf of the root.
    EXPECT_EQ(Walk(c, GridText(299) + u"0"), (std::vector<Hit>{{{299}, 1, true}}));
}

TEST(NameTrieCursor, TagsOnlyWhatTheResultWordHolds) {
    // A path of 19 seven-code tokens; 130 typed codes would end inside
    // the last one with tag 129, which the word's 7 bits cannot hold.
    TrieCard c(SpecWithTokens({Codes("AAAAAAA")}), {BuildNameTrie({Path(std::vector<uint16_t>(19, 0), 1)})});
    ASSERT_EQ(c.Open(), 0);
    EXPECT_EQ(Walk(c, std::u16string(126, u'A')), (std::vector<Hit>{{{1}, 125, false}}));
    EXPECT_TRUE(Walk(c, std::u16string(130, u'A')).empty());
}

TEST(NameTrie, ExpandTypedCodes) {
    std::vector<CodedChar> typed(2);
    typed[0].ch = u'ß';
    typed[0].count = 2;
    typed[0].codes = {29, 29};
    typed[1].ch = u'E';
    typed[1].count = 1;
    typed[1].codes = {15};
    CodedChar out[4];
    ASSERT_EQ(ExpandTypedCodes(typed.data(), 2, out, 4), 3);
    EXPECT_EQ(out[1].ch, u'ß');
    EXPECT_EQ(out[1].count, 1);
    EXPECT_EQ(out[1].codes[0], 29);
    EXPECT_EQ(out[2].codes[0], 15);
    EXPECT_EQ(ExpandTypedCodes(typed.data(), 2, out, 2), 2);
}

TEST(NameTrie, MatchCodesInName) {
    CodePage page;
    test::TextCard card;
    card.AddTile(0, 0, 1);
    card.SetSection(test::kSecCodePage, cardbuilder::BuildCodePageSection(SpecWithTokens({})));
    ASSERT_EQ(card.Open(), 0);
    ASSERT_EQ(page.Open(&card.db(), false), 0);
    ASSERT_EQ(page.SelectRegion(0), 0);
    auto encode = [&](std::u16string_view s) {
        std::vector<CodedChar> out(s.size());
        for (size_t k = 0; k < s.size(); ++k) out[k].ch = s[k];
        if (!s.empty()) {
            EXPECT_EQ(page.EncodeChars(out.data(), static_cast<int>(out.size())), 0);
        }
        return out;
    };
    struct Case {
        std::u16string typed, name;  // search letters only
        int result, position;
    };
    const Case cases[] = {
        {u"ANS", u"HANSEN", 3, 4},  // also "Han Sen", once its space is dropped
        {u"AN", u"AAN", 2, 3},      // first code equal, second not: the run starts later
        {u"SEN", u"HANSEN", 3, 6},
        {u"SEX", u"HANSEN", -1, 6},
        {u"ß", u"STRASSE", 1, 6},
        {u"SS", u"STRAßE", 2, 5},
        {u"SE", u"STRAßE", -1, 6},  // the run would start inside ß
        {u"HANSENS", u"HANSEN", -1, 6},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.typed.begin(), k.typed.end()) + " in " + std::string(k.name.begin(), k.name.end()));
        const auto t = encode(k.typed);
        const auto n = encode(k.name);
        int position = -1;
        EXPECT_EQ(MatchCodesInName(static_cast<int>(t.size()), t.data(), static_cast<int>(n.size()), n.data(),
                                   &position),
                  k.result);
        EXPECT_EQ(position, k.position);
    }
}

TEST(NameTrie, InsertSortedCapped) {
    // A collector stops once it holds m: 9, 4, 7 kept, 2 never offered.
    uint32_t a[4] = {};
    int n = 0;
    for (uint32_t v : {9u, 4u, 7u, 2u}) {
        if (n == 3) break;
        n = InsertSortedCapped(3, n, a, v);
    }
    EXPECT_EQ(std::vector<uint32_t>(a, a + n), (std::vector<uint32_t>{4, 7, 9}));
    // Full: a smaller value pushes out the largest, a larger one is not kept.
    EXPECT_EQ(InsertSortedCapped(3, 3, a, 10), 3);
    EXPECT_EQ(std::vector<uint32_t>(a, a + 3), (std::vector<uint32_t>{4, 7, 9}));
    EXPECT_EQ(InsertSortedCapped(3, 3, a, 2), 3);
    EXPECT_EQ(std::vector<uint32_t>(a, a + 4), (std::vector<uint32_t>{2, 4, 7, 0}));
    // No limit.
    std::vector<uint32_t> b(6);
    n = 0;
    for (uint32_t v : {9u, 4u, 7u, 2u, 7u}) n = InsertSortedCapped(-1, n, b.data(), v);
    EXPECT_EQ(std::vector<uint32_t>(b.begin(), b.begin() + n), (std::vector<uint32_t>{2, 4, 7, 7, 9}));
    EXPECT_EQ(InsertSortedCapped(0, 0, b.data(), 1), 0);
}

// Results of every walk over a damaged trie stay inside what was asked
// and inside the trie; reading their groups stays inside the buffers.
void WalkDamaged(TrieCard& c, uint32_t k, const std::vector<std::u16string>& texts) {
    for (const std::u16string& t : texts) {
        for (int max : {3, kTrieMaxResults}) {
            const std::vector<CodedChar> e = Entries(c.page, t);
            std::vector<uint32_t> out(static_cast<size_t>(max));
            const int n = c.cursor.Search(c.page, static_cast<int>(e.size()), e.data(), max, out.data());
            ASSERT_GE(n, 0);
            ASSERT_LE(n, max);
            for (int i = 0; i < n; ++i) {
                const uint32_t r = out[static_cast<size_t>(i)];
                EXPECT_LT(TrieResultPosition(r), k);
                EXPECT_LT(TrieResultTag(r), static_cast<int>(e.size()));
                ListAt(c.cursor, TrieResultPosition(r));
            }
        }
    }
}

TEST(NameTrieCursor, DamagedTries) {
    const std::vector<uint8_t> good = BuildNameTrie(GridNames());
    const uint32_t k = GetU32le(&good[4]), g = GetU32le(&good[0]);
    const size_t q = (12 + 2 * size_t{k} + 3) & ~size_t{3};
    const size_t starts = q + 4 * size_t{k}, groups = q + 8 * size_t{k};
    struct Row {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        bool region;  // the trie can still be selected
        int64_t badGroup = -1;  // a position whose first group reads as -1
    };
    const Row rows[] = {
        {"K past the section", [](std::vector<uint8_t>& b) { PutU32le(&b[4], 0xFFFFFF); }, false},
        {"G past the section", [](std::vector<uint8_t>& b) { PutU32le(&b[0], 0xFFFFFFF0u); }, false},
        {"more root children than positions", [](std::vector<uint8_t>& b) { PutU32le(&b[8], 0xFFFFFFFFu); }, true},
        {"a child start past K", [&](std::vector<uint8_t>& b) { PutU32le(&b[q], k + 5); }, true},
        {"count bytes past K", [&](std::vector<uint8_t>& b) { b[q + 3] = 0xFF; b[q + 7] = 0xFF; }, true},
        {"child starts running backwards", [&](std::vector<uint8_t>& b) { PutU32le(&b[q + 4], 5); }, true},
        // Every even position has the root's children as its own.
        {"children pointing back at the root's", [&](std::vector<uint8_t>& b) {
             for (uint32_t p = 0; p < k; ++p) PutU32le(&b[q + 4 * p], p % 2 == 0 ? 0 : 300);
         }, true},
        {"a group start past G", [&](std::vector<uint8_t>& b) { PutU32le(&b[starts + 4], g + 100); }, true},
        {"group starts running backwards", [&](std::vector<uint8_t>& b) { PutU32le(&b[starts + 8], 0); }, true},
        {"a group count past G", [&](std::vector<uint8_t>& b) { PutU16le(&b[groups + 2], 0xFFFF); }, true, 0},
        {"a last group count past G", [&](std::vector<uint8_t>& b) {
             const uint32_t last = GetU32le(&b[starts + 4 * (size_t{k} - 1)]);
             PutU16le(&b[groups + 2 * size_t{last} + 2], 3);
         }, true, k - 1},
        // Siblings that share a label fill the scratch slots.
        {"every label the same", [&](std::vector<uint8_t>& b) {
             for (uint32_t p = 0; p < k; ++p) PutU16le(&b[12 + 2 * p], 0);
         }, true},
    };
    const std::vector<std::u16string> texts = {u"0", u"00", u"000", u"00C", u"00CH", u"0000000", std::u16string(200, u'0'),
                                               u"CH"};
    std::vector<std::vector<uint8_t>> tries = {good};  // region 0 opens the card
    for (const Row& r : rows) {
        std::vector<uint8_t> b = good;
        r.damage(b);
        tries.push_back(std::move(b));
    }
    TrieCard c(GridSpec(), tries);
    ASSERT_EQ(c.Open(), 0);
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].what);
        ASSERT_EQ(c.cursor.SetRegion(static_cast<int>(i) + 1, 0) == 0, rows[i].region);
        WalkDamaged(c, k, texts);
        if (rows[i].badGroup >= 0) {
            uint32_t start = 0, size = 0, high = 0;
            c.cursor.GetEntryGroups(static_cast<uint32_t>(rows[i].badGroup), &start, &size);
            std::vector<uint16_t> lows(kTrieMaxGroup);
            EXPECT_EQ(c.cursor.ReadGroup(start, &high, lows.data()), -1);
        }
    }
    // The shared label: one token meets all 300 root children, but the
    // walk holds no more than its slots.
    ASSERT_EQ(c.cursor.SetRegion(static_cast<int>(std::size(rows)), 0), 0);
    EXPECT_EQ(Walk(c, u"00").size(), static_cast<size_t>(NameIndexCursor::kSlots));
    // A root table entry past the section; a region past the root table.
    EXPECT_EQ(c.cursor.SetRegion(1 << 20, 0), -1);
    c.cursor.Init(c.stream ? SectionBytesOf(*c.stream) - 2 : 0);
    c.cursor.SetSource(c.stream.get(), SectionBytesOf(*c.stream));
    EXPECT_EQ(c.cursor.SetRegion(0, 0), -1);
}

TEST(NameTrieCursor, RandomlyDamagedTries) {
    const std::vector<uint8_t> good = BuildNameTrie(WalkNames());
    std::mt19937 random(46);
    std::vector<std::vector<uint8_t>> tries;
    for (int i = 0; i < 400; ++i) {
        std::vector<uint8_t> b = good;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int f = 0; f < flips; ++f) b[random() % b.size()] = static_cast<uint8_t>(random());
        tries.push_back(std::move(b));
    }
    TrieCard c(WalkSpec(), tries);
    ASSERT_EQ(c.Open(), 0);
    const std::vector<std::u16string> texts = {u"S", u"AB", u"A", u"HANSEN", u"ßE", u"STRAßEN", u"STRASSESTRASSE"};
    for (size_t i = 0; i < tries.size(); ++i) {
        SCOPED_TRACE(i);
        if (c.cursor.SetRegion(static_cast<int>(i), 0) != 0) continue;
        WalkDamaged(c, GetU32le(&tries[i][4]) & kTriePositionMask, texts);
    }
}

}  // namespace name_trie_test
}  // namespace
}  // namespace nav::search
