// The character table: opening through MapDb::Open, decoding, encoding
// typed characters and matching tokens, with damaged tables.
#include <gtest/gtest.h>

#include <functional>

#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/mapdb_errors.h"
#include "nav/search/code_page.h"
#include "nav/test/named_code.h"
#include "nav/test/text_card.h"

namespace nav::search {
namespace {

using cardbuilder::CodeDescriptor;
using cardbuilder::CodePageKey;
using cardbuilder::CodePageSpec;
using MapCode = test::NamedCode<MapErrorName>;

uint16_t CodeOf(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<uint16_t>(11 + (c - u'A')) : 1; }

// Two decode-table slots, two groups over three region rows, and tokens
// (a), (a, b), (a, b, c) in row 0; 'ß' is S with two further codes.
CodePageSpec Spec() {
    CodePageSpec s = test::FixtureCodePage(2);
    s.expansion = {99, CodeOf(u'S'), CodeOf(u'S')};
    std::vector<CodePageKey> latin;
    for (char16_t c = u'A'; c <= u'Z'; ++c) latin.push_back({c, 0, CodeDescriptor(CodeOf(c))});
    latin.push_back({u'ß', 0, CodeDescriptor(CodeOf(u'S'), 1, 2)});
    std::vector<CodePageKey> digits;
    for (char16_t c = u'0'; c <= u'9'; ++c) digits.push_back({c, 0, CodeDescriptor(static_cast<uint16_t>(1 + (c - u'0')))});
    s.groups = {latin, digits};
    s.rowGroups = {0, 1, 0};
    const uint8_t a = static_cast<uint8_t>(CodeOf(u'A')), b = static_cast<uint8_t>(CodeOf(u'B')),
                  c = static_cast<uint8_t>(CodeOf(u'C'));
    s.tokens = {{{a}, {a, b}, {a, b, c}}, {}, {{b}}};
    return s;
}

std::vector<CodedChar> Typed(std::u16string_view text) {
    std::vector<CodedChar> out(text.size());
    for (size_t k = 0; k < text.size(); ++k) out[k].ch = text[k];
    return out;
}

struct CodePageCard {
    test::TextCard card;
    CodePage page;
    explicit CodePageCard(const std::vector<uint8_t>& section) {
        card.header.codeProperties = {0, 7};
        card.AddTile(0, 0, 1);
        card.SetSection(test::kSecCodePage, section);
    }
    int Open() {
        const int err = card.Open();
        return err != 0 ? err : page.Open(&card.db(), false);
    }
};

TEST(CodePage, MapDbOpensItsCharacterTable) {
    {
        CodePageCard c(cardbuilder::BuildCodePageSection(Spec()));
        EXPECT_EQ(MapCode{c.card.Open()}, MapCode{kMapOk});
        EXPECT_NE(GetNameCharacters(&c.card.db()), nullptr);
    }
    {
        std::vector<uint8_t> bad = cardbuilder::BuildCodePageSection(Spec());
        bad[16] = 0x01;  // magic
        CodePageCard c(bad);
        EXPECT_EQ(MapCode{c.card.Open()}, MapCode{kMapErrFormat});
    }
    {
        // A card of the time before character tables: the section is empty.
        CodePageCard c({});
        EXPECT_EQ(MapCode{c.card.Open()}, MapCode{kMapErrFormat});
    }
    {
        // The numbering names no section for the table.
        test::TextCard card;
        card.AddTile(0, 0, 1);
        ASSERT_EQ(card.Open(false, false), 0);
        MapDb db;
        ContainerFile f(1);
        ASSERT_EQ(f.OpenHostFile(card.dir / "text.zfs"), 0);
        RegisterCodePagePart();
        EXPECT_EQ(MapCode{db.Open(&f, 1 << 20)}, MapCode{kMapErrMissing});
        SetMapDbPartFactory(MapDbPartKind::kCodePage, nullptr);
    }
}

TEST(CodePage, DecodesThroughSharedAndSlotTables) {
    CodePageCard c(cardbuilder::BuildCodePageSection(Spec()));
    ASSERT_EQ(c.Open(), 0);
    EXPECT_EQ(c.page.languageSlots(), 2);
    const std::vector<uint8_t> codes = {1, 34, 95, 96, 103, 0, 104, 255};
    char16_t out[8];
    c.page.Decode(codes, out, 1);
    EXPECT_EQ(std::u16string(out, 5), u" A~äç");
    // Code 0, codes past the slot's table: no character.
    EXPECT_EQ(out[5], kUndecodable);
    EXPECT_EQ(out[6], kUndecodable);
    EXPECT_EQ(out[7], kUndecodable);
    c.page.Decode(codes, out, 5);  // a slot past the map's languages
    EXPECT_EQ(out[1], u'A');
    EXPECT_EQ(out[3], kUndecodable);

    // A map whose names are one-byte codes without tables.
    CodePageSpec plainSpec = Spec();
    plainSpec.decodeTables = false;
    CodePageCard plain(cardbuilder::BuildCodePageSection(plainSpec));
    plain.card.header.nameForm = 2;
    ASSERT_EQ(plain.Open(), 0);
    plain.page.Decode(codes, out, 0);
    EXPECT_EQ(out[1], 34);
    EXPECT_EQ(out[7], 255);
}

TEST(CodePage, EncodesTypedCharacters) {
    CodePageCard c(cardbuilder::BuildCodePageSection(Spec()));
    ASSERT_EQ(c.Open(), 0);
    auto typed = Typed(u"Aßé");
    EXPECT_EQ(c.page.EncodeChars(typed.data(), 3), -1);  // no region yet
    ASSERT_EQ(c.page.SelectRegion(CodePage::kNoRow), 0);
    EXPECT_EQ(c.page.selectedRow(), 2);
    ASSERT_EQ(c.page.EncodeChars(typed.data(), 3), 0);
    EXPECT_EQ(typed[0].count, 1);
    EXPECT_EQ(typed[0].codes[0], CodeOf(u'A'));
    // Two further codes: three in all.
    ASSERT_EQ(typed[1].count, 3);
    EXPECT_EQ(typed[1].codes[0], CodeOf(u'S'));
    EXPECT_EQ(typed[1].codes[1], CodeOf(u'S'));
    EXPECT_EQ(typed[1].codes[2], CodeOf(u'S'));
    // Not a key: folded to E.
    EXPECT_EQ(typed[2].codes[0], CodeOf(u'E'));
    auto bad = Typed(u"A%");
    EXPECT_EQ(c.page.EncodeChars(bad.data(), 2), -1);
    EXPECT_EQ(c.page.EncodeChars(typed.data(), 0), -1);
    // Row 1 has the digits' group: letters are not in it.
    ASSERT_EQ(c.page.SelectRegion(1), 0);
    EXPECT_EQ(c.page.EncodeChars(typed.data(), 1), -1);
    EXPECT_EQ(c.page.SelectRegion(3), -1);
    EXPECT_EQ(c.page.selectedRow(), 1);
}

TEST(CodePage, TokenWalk) {
    CodePageCard c(cardbuilder::BuildCodePageSection(Spec()));
    ASSERT_EQ(c.Open(), 0);
    ASSERT_EQ(c.page.SelectRegion(0), 0);
    struct Row {
        std::u16string typed;
        std::vector<std::pair<int, int>> matches;  // token, codes consumed
    } rows[] = {
        {u"AB", {{2, 2}, {1, 2}}},  // (a, b, c) goes on, (a, b) stops; (a) is not met
        {u"A", {{2, 1}, {1, 1}, {0, 1}}},
        {u"ABCD", {{2, 3}}},
        {u"B", {}},
        {u"AC", {{0, 1}}},  // (a) is a prefix of the typed text
        {u"ß", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.typed.size());
        auto typed = Typed(r.typed);
        TokenMatch m;
        ASSERT_EQ(c.page.MatchTokens(typed.data(), static_cast<int>(typed.size()), &m), 0);
        ASSERT_EQ(m.count, r.matches.size());
        for (size_t k = 0; k < r.matches.size(); ++k) {
            EXPECT_EQ(m.tokens[k], r.matches[k].first);
            EXPECT_EQ(m.consumed[k], r.matches[k].second);
        }
    }
    // A token of no codes fits nothing (a trie walk on it would descend
    // without consuming), and the walk goes on past it. The walk over a
    // code sequence gives what the walk over the text gives.
    CodePageSpec empty = Spec();
    empty.tokens[0].push_back({});
    CodePageCard e(cardbuilder::BuildCodePageSection(empty));
    ASSERT_EQ(e.Open(), 0);
    ASSERT_EQ(e.page.SelectRegion(0), 0);
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.typed.size());
        auto typed = Typed(r.typed);
        TokenMatch m;
        ASSERT_EQ(e.page.MatchTokens(typed.data(), static_cast<int>(typed.size()), &m), 0);
        ASSERT_EQ(m.count, r.matches.size());
        if (r.typed == u"ß") continue;
        std::vector<uint16_t> seq;
        for (char16_t ch : r.typed) seq.push_back(CodeOf(ch));
        TokenMatch byCodes;
        ASSERT_EQ(e.page.MatchTokenCodes(seq.data(), static_cast<int>(seq.size()), &byCodes), 0);
        ASSERT_EQ(byCodes.count, r.matches.size());
        for (size_t k = 0; k < r.matches.size(); ++k) {
            EXPECT_EQ(byCodes.tokens[k], r.matches[k].first);
            EXPECT_EQ(byCodes.consumed[k], r.matches[k].second);
        }
    }
    TokenMatch none;
    const uint16_t zero = 0;
    ASSERT_EQ(e.page.MatchTokenCodes(&zero, 1, &none), 0);
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(e.page.MatchTokenCodes(&zero, 0, &none), -1);

    uint16_t codes[8];
    EXPECT_EQ(c.page.GetToken(1, codes), 2);
    EXPECT_EQ(codes[1], CodeOf(u'B'));
    EXPECT_EQ(c.page.GetToken(3, codes), 255);
    ASSERT_EQ(c.page.SelectRegion(1), 0);
    EXPECT_EQ(c.page.GetToken(0, codes), 255);
}

TEST(CodePage, DamagedTables) {
    struct Row {
        const char* what;
        std::function<void(CodePageSpec&, std::vector<uint8_t>&)> damage;
        int open;
    };
    const Row rows[] = {
        {"a decode table start past the characters",
         [](CodePageSpec&, std::vector<uint8_t>& b) { b[32 + 2] = 0xFF; }, kMapErrFormat},
        {"a group start past the keys",
         [](CodePageSpec& s, std::vector<uint8_t>& b) {
             // The group starts follow the decode tables and the row bytes.
             size_t total = 0;
             for (const auto& t : s.tables) total += t.size();
             const size_t a = 32 + 2 * s.tables.size() + 2 * total;
             const size_t d = (a + s.rowGroups.size() + 1) & ~size_t{1};
             b[d + 2] = 0xFF;
             b[d + 3] = 0x7F;
         },
         kMapErrFormat},
        {"counts past the section", [](CodePageSpec&, std::vector<uint8_t>& b) { b[18] = 0xFF; b[19] = 0xFF; },
         kMapErrFormat},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        CodePageSpec s = Spec();
        std::vector<uint8_t> bytes = cardbuilder::BuildCodePageSection(s);
        r.damage(s, bytes);
        CodePageCard c(bytes);
        EXPECT_EQ(MapCode{c.card.Open()}, MapCode{r.open});
    }
    // A token offset past the token area: the row cannot be selected.
    CodePageSpec s = Spec();
    std::vector<uint8_t> bytes = cardbuilder::BuildCodePageSection(s);
    size_t total = 0, keys = 0;
    for (const auto& t : s.tables) total += t.size();
    for (const auto& g : s.groups) keys += g.size();
    const size_t a = 32 + 2 * s.tables.size() + 2 * total;
    const size_t d = (a + s.rowGroups.size() + 1) & ~size_t{1};
    const size_t e = d + 2 * s.groups.size() + 6 * keys;
    const size_t w = (e + 2 * s.expansion.size() + 2 * s.rowGroups.size() + 3) & ~size_t{3};
    bytes[w] = 0xF0;
    bytes[w + 1] = 0xFF;
    bytes[w + 2] = 0xFF;
    CodePageCard c(bytes);
    ASSERT_EQ(c.Open(), 0);
    EXPECT_EQ(c.page.SelectRegion(0), -1);
    EXPECT_EQ(c.page.SelectRegion(1), 0);
    // An expansion index past the expansion codes: the character cannot
    // be encoded.
    CodePageSpec ex = Spec();
    ex.groups[0].back().descriptor = CodeDescriptor(CodeOf(u'S'), 2, 3);
    CodePageCard x(cardbuilder::BuildCodePageSection(ex));
    ASSERT_EQ(x.Open(), 0);
    ASSERT_EQ(x.page.SelectRegion(0), 0);
    auto typed = Typed(u"ß");
    EXPECT_EQ(x.page.EncodeChars(typed.data(), 1), -1);
}

}  // namespace
}  // namespace nav::search
