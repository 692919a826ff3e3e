#include "nav/text/text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "compare_sign.h"

namespace nav {
namespace {

std::string Hex(std::u16string_view s) {
    std::string out;
    char buf[8];
    for (char16_t c : s) {
        snprintf(buf, sizeof buf, "%04X ", unsigned(c));
        out += buf;
    }
    return out;
}

// --- UTF-16 -> UTF-8 ----------------------------------------------------------

struct ToUtf8Case {
    const char* name;
    std::u16string in;
    size_t bufferSize;
    std::string expected;  // bytes before the terminator
};

TEST(Utf16ToUtf8, ConvertsAndStopsWithTerminatorInside) {
    const ToUtf8Case cases[] = {
        {"ascii", u"Abc", 16, "Abc"},
        {"e-acute fits with terminator", u"\u00E9", 3, "\xC3\xA9"},
        {"e-acute would fill the buffer", u"\u00E9", 2, ""},
        {"stops before the filling char", u"a\u00E9b", 3, "a"},
        {"ascii that fills is dropped", u"abcd", 4, "abc"},
        {"three-byte char", u"\u20AC", 4, "\xE2\x82\xAC"},
        {"pair D83D DE00 is U+1F600", u"\xD83D\xDE00", 5, "\xF0\x9F\x98\x80"},
        {"pair D840 DC00 is U+20000", u"\xD840\xDC00", 5, "\xF0\xA0\x80\x80"},
        {"four bytes need room for five", u"\xD83D\xDE00", 4, ""},
        {"lone low surrogate stops", u"A\xDC00" u"B", 16, "A"},
        {"high surrogate at the end stops", u"AB\xD83D", 16, "AB"},
        {"high surrogate without low stops", u"A\xD83D" u"B", 16, "A"},
        {"zero unit is converted, not an end", std::u16string(u"a\0b", 3), 16, std::string("a\0b", 3)},
        {"terminator only", u"", 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> buf(c.bufferSize, '\x7F');
        const size_t n = Utf16ToUtf8(c.in, buf);
        ASSERT_EQ(n, c.expected.size());
        EXPECT_EQ(std::string(buf.data(), n), c.expected);
        EXPECT_EQ(buf[n], '\0');
    }
}

TEST(Utf16ToUtf8, EmptyBufferGetsNothing) {
    EXPECT_EQ(Utf16ToUtf8(u"abc", std::span<char>()), 0u);
}

// --- UTF-8 -> UTF-16 ----------------------------------------------------------

struct ToUtf16Case {
    const char* name;
    std::string in;
    size_t bufferSize;
    std::u16string expected;
};

TEST(Utf8ToUtf16, ConvertsAndStopsAtInvalidInput) {
    const ToUtf16Case cases[] = {
        {"mixed widths", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 16, u"a\u00E9\u20AC\xD83D\xDE00"},
        {"U+20000", "\xF0\xA0\x80\x80", 16, u"\xD840\xDC00"},
        {"stray continuation byte", "ab\x80" "c", 16, u"ab"},
        {"lead 0xF8", "a\xF8\x88\x80\x80\x80", 16, u"a"},
        {"lead 0xFF", "a\xFF", 16, u"a"},
        {"missing continuation", "a\xC3" "b", 16, u"a"},
        {"truncated at the end", "a\xE2\x82", 16, u"a"},
        {"wrong second continuation", "a\xE2\x82z", 16, u"a"},
        // Accepted as they come: overlong forms and encoded surrogates.
        {"overlong slash", "\xC0\xAF", 16, u"/"},
        {"overlong three-byte A", "\xE0\x81\x81", 16, u"A"},
        {"encoded surrogate", "\xED\xA0\x80", 16, u"\xD800"},
        {"pair would fill the buffer", "a\xF0\x9F\x98\x80", 3, u"a"},
        {"pair with room", "a\xF0\x9F\x98\x80", 4, u"a\xD83D\xDE00"},
        {"unit that fills is dropped", "abc", 3, u"ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char16_t> buf(c.bufferSize, u'\x7F');
        const size_t n = Utf8ToUtf16(c.in, buf);
        ASSERT_EQ(n, c.expected.size());
        EXPECT_EQ(Hex(std::u16string_view(buf.data(), n)), Hex(c.expected));
        EXPECT_EQ(buf[n], u'\0');
    }
}

TEST(Utf8ToUtf16, EmptyBufferGetsNothing) {
    EXPECT_EQ(Utf8ToUtf16("abc", std::span<char16_t>()), 0u);
}

// The string forms hold the whole text however wide its characters are in
// the other form (three bytes a BMP unit, four a surrogate pair), and stop
// where the input stops decoding.
TEST(Utf8Utf16, StringFormsHoldTheWholeText) {
    const std::u16string wide = u"\u20AC\u20AC\U0001F600a\u00DF";
    const std::string narrow = "\xE2\x82\xAC\xE2\x82\xAC\xF0\x9F\x98\x80" "a\xC3\x9F";
    EXPECT_EQ(Utf16ToUtf8String(wide), narrow);
    EXPECT_EQ(Utf8ToUtf16String(narrow), wide);
    EXPECT_EQ(Utf8ToUtf16String("ab\xFF" "cd"), u"ab");
    EXPECT_EQ(Utf16ToUtf8String(u""), "");
}

// Every scalar value of the BMP and a spread of supplementary ones survive
// UTF-16 -> UTF-8 -> UTF-16, and the UTF-8 has the standard length.
TEST(Utf8Utf16, RoundTripOfEveryBmpCharacterAndSupplementarySamples) {
    std::vector<char32_t> cps;
    for (char32_t cp = 1; cp < 0x10000; ++cp) {
        if (cp < 0xD800 || cp > 0xDFFF) cps.push_back(cp);
    }
    for (char32_t cp = 0x10000; cp <= 0x10FFFF; cp += 0x1234) cps.push_back(cp);
    cps.push_back(0x10FFFF);
    for (char32_t cp : cps) {
        char16_t u16[3] = {};
        const int units = EncodeUtf16CodePoint(cp, u16, 2);
        ASSERT_EQ(units, cp < 0x10000 ? 1 : 2);
        char u8[8] = {};
        const size_t bytes = Utf16ToUtf8(std::u16string_view(u16, size_t(units)), u8);
        const size_t expectedBytes = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        ASSERT_EQ(bytes, expectedBytes) << std::hex << uint32_t(cp);
        char16_t back[4] = {};
        ASSERT_EQ(Utf8ToUtf16(std::string_view(u8, bytes), back), size_t(units)) << std::hex << uint32_t(cp);
        char32_t decoded = 0;
        ASSERT_EQ(DecodeUtf16CodePoint(back, size_t(units), decoded), units);
        ASSERT_EQ(decoded, cp);
    }
}

TEST(CodePointHelpers, RoomAndCountLimits) {
    char16_t u16[2] = {};
    EXPECT_EQ(EncodeUtf16CodePoint(0x41, u16, 0), 0);
    EXPECT_EQ(EncodeUtf16CodePoint(0x1F600, u16, 1), 0);
    char u8[4] = {};
    EXPECT_EQ(EncodeUtf8CodePoint(0x41, u8, 0), 0);
    EXPECT_EQ(EncodeUtf8CodePoint(0x7FF, u8, 1), 0);
    EXPECT_EQ(EncodeUtf8CodePoint(0xFFFF, u8, 2), 0);
    EXPECT_EQ(EncodeUtf8CodePoint(0x10000, u8, 3), 0);
    EXPECT_EQ(EncodeUtf8CodePoint(0x10000, u8, 4), 4);
    char32_t cp = 0;
    const char16_t pair[] = {0xD83D, 0xDE00};
    EXPECT_EQ(DecodeUtf16CodePoint(pair, 0, cp), 0);
    EXPECT_EQ(DecodeUtf16CodePoint(pair, 1, cp), 0);
    EXPECT_EQ(DecodeUtf8CodePoint("\xC3\xA9", 0, cp), 0);
    EXPECT_EQ(DecodeUtf8CodePoint("\xC3\xA9", 1, cp), 0);
    EXPECT_EQ(DecodeUtf8CodePoint("\xC3\xA9", 2, cp), 2);
    EXPECT_EQ(cp, char32_t(0xE9));
}

// --- Code pages -----------------------------------------------------------------

enum class Page { kWin1252, kIso8859_2, kIso8859_13, kWin1251 };

constexpr std::array<Page, kCodePageCount> kExpectedPages = {
    Page::kWin1252,    Page::kWin1252,    Page::kWin1252,   Page::kIso8859_2,   // 0..3
    Page::kWin1252,    Page::kWin1252,    Page::kWin1252,   Page::kWin1252,     // 4..7
    Page::kWin1252,    Page::kWin1252,    Page::kIso8859_2, Page::kWin1252,     // 8..11
    Page::kWin1252,    Page::kWin1252,    Page::kIso8859_2, Page::kWin1252,     // 12..15
    Page::kWin1252,    Page::kWin1252,    Page::kIso8859_2, Page::kIso8859_13,  // 16..19
    Page::kIso8859_13, Page::kWin1252,    Page::kIso8859_2, Page::kIso8859_2,   // 20..23
    Page::kWin1251,                                                             // 24
};

std::array<char16_t, 256> DecodeAll(int codePage) {
    std::array<uint8_t, 256> bytes{};
    for (int i = 0; i < 256; ++i) bytes[size_t(i)] = uint8_t(i);
    std::array<char16_t, 256> out{};
    CodePageToUtf16(codePage, bytes, out);
    return out;
}

// The byte decoded by glibc's iconv, nullopt when iconv calls it invalid.
std::optional<char16_t> IconvDecode(const char* charset, uint8_t byte) {
    iconv_t cd = iconv_open("UTF-16LE", charset);
    if (cd == iconv_t(-1)) return std::nullopt;
    char in[1] = {char(byte)};
    unsigned char out[8] = {};
    char* inp = in;
    char* outp = reinterpret_cast<char*>(out);
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    const size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    iconv_close(cd);
    if (r == size_t(-1) || sizeof out - outLeft != 2) return std::nullopt;
    return char16_t(out[0] | (out[1] << 8));
}

struct PageOracle {
    Page page;
    int codePage;  // an index that uses this page
    const char* charset;
    std::vector<uint8_t> undefinedBytes;  // iconv rejects them
    char16_t undefinedGives;              // 0: the byte itself
};

TEST(CodePages, EveryByteMatchesIconvExceptUndefinedBytes) {
    const PageOracle oracles[] = {
        {Page::kWin1252, 0, "CP1252", {0x81, 0x8D, 0x8F, 0x90, 0x9D}, 0x0001},
        {Page::kIso8859_2, 3, "ISO-8859-2", {}, 0},
        {Page::kIso8859_13, 19, "ISO-8859-13", {}, 0},
        {Page::kWin1251, 24, "CP1251", {0x98}, 0},
    };
    for (const auto& o : oracles) {
        SCOPED_TRACE(o.charset);
        iconv_t probe = iconv_open("UTF-16LE", o.charset);
        ASSERT_NE(probe, iconv_t(-1)) << "iconv lacks " << o.charset;
        iconv_close(probe);
        const auto decoded = DecodeAll(o.codePage);
        for (int b = 0; b < 256; ++b) {
            const auto byte = uint8_t(b);
            const std::optional<char16_t> expected = IconvDecode(o.charset, byte);
            const bool undefined = std::find(o.undefinedBytes.begin(), o.undefinedBytes.end(), byte) !=
                                   o.undefinedBytes.end();
            if (undefined) {
                EXPECT_FALSE(expected.has_value()) << "byte " << b << " is defined after all";
                EXPECT_EQ(decoded[byte], o.undefinedGives ? o.undefinedGives : char16_t(byte)) << "byte " << b;
            } else {
                ASSERT_TRUE(expected.has_value()) << "byte " << b;
                EXPECT_EQ(decoded[byte], *expected) << "byte " << b;
            }
        }
    }
}

TEST(CodePages, IndexTablePicksTheHandlerOfEachIndex) {
    // Bytes 0x80, 0xA1 and 0xC0 tell the four handlers apart.
    auto signature = [](Page p) -> std::array<char16_t, 3> {
        switch (p) {
            case Page::kWin1252: return {0x20AC, 0x00A1, 0x00C0};
            case Page::kIso8859_2: return {0x0080, 0x0104, 0x0154};
            case Page::kIso8859_13: return {0x0080, 0x201D, 0x0104};
            case Page::kWin1251: return {0x0402, 0x040E, 0x0410};
        }
        return {};
    };
    for (int index = 0; index < kCodePageCount; ++index) {
        SCOPED_TRACE(index);
        const auto all = DecodeAll(index);
        const auto want = signature(kExpectedPages[size_t(index)]);
        EXPECT_EQ(all[0x80], want[0]);
        EXPECT_EQ(all[0xA1], want[1]);
        EXPECT_EQ(all[0xC0], want[2]);
        // Same page, same bytes everywhere: compare with the reference index.
        const int reference = kExpectedPages[size_t(index)] == Page::kWin1252     ? 0
                              : kExpectedPages[size_t(index)] == Page::kIso8859_2 ? 3
                              : kExpectedPages[size_t(index)] == Page::kIso8859_13 ? 19
                                                                                  : 24;
        EXPECT_EQ(all, DecodeAll(reference));
        for (int b = 0; b < 0x80; ++b) EXPECT_EQ(all[size_t(b)], char16_t(b));
    }
}

TEST(CodePages, SpotValuesDefaultAndUnknownIndex) {
    EXPECT_EQ(DecodeAll(24)[0xC0], 0x0410);
    EXPECT_EQ(DecodeAll(24)[0xFF], 0x044F);
    EXPECT_EQ(DecodeAll(3)[0xE9], 0x00E9);
    EXPECT_EQ(DecodeAll(0)[0x80], 0x20AC);

    const std::array<uint8_t, 4> bytes = {'N', 0x80, 0xE9, 0x8D};
    std::array<char16_t, 5> out{};
    out.fill(0x7777);
    DefaultCodePageToUtf16(bytes, out);
    EXPECT_EQ(Hex({out.data(), 5}), Hex(u"N\u20AC\u00E9\u0001\u7777"));  // no terminator

    // An index outside the table (from a damaged file) decodes as the default.
    EXPECT_EQ(DecodeAll(25), DecodeAll(0));
    EXPECT_EQ(DecodeAll(-1), DecodeAll(0));
    EXPECT_EQ(DecodeAll(255), DecodeAll(0));
}

// --- Comparisons ----------------------------------------------------------------

struct CompareCase {
    std::u16string a;
    std::u16string b;
    size_t n;
    int expected;
};

TEST(CompareU16Arrays, UnitOrderThenLength) {
    const CompareCase cases[] = {
        {u"abc", u"abc", 0, 0},   {u"abc", u"abd", 0, -1}, {u"abd", u"abc", 0, 1},
        {u"ab", u"abc", 0, -1},   {u"abc", u"ab", 0, 1},   {u"", u"", 0, 0},
        {u"b", u"abc", 0, 1},     {u"\xFF5E", u"\xD83D\xDE00", 0, 1},  // unsigned units
        {u"\x0001", u"\xFFFF", 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Hex(c.a) + "| " + Hex(c.b));
        EXPECT_EQ(CompareU16Arrays(c.a, c.b), c.expected);
    }
}

TEST(CompareU16ArraysN, LimitAndLengthRule) {
    const CompareCase cases[] = {
        {u"abc", u"abc", 5, 0},   {u"abc", u"abcd", 5, -1}, {u"abcd", u"abc", 5, 1},
        {u"abc", u"abcd", 3, 0},  {u"abc", u"abcd", 4, -1}, {u"abx", u"aby", 2, 0},
        {u"abx", u"aby", 3, -1},  {u"ab", u"abc", 0, 0},    {u"a", u"abc", 2, -1},
        {u"abcdef", u"abcxyz", 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Hex(c.a) + "| " + Hex(c.b) + "n=" + std::to_string(c.n));
        EXPECT_EQ(CompareU16ArraysN(c.a, c.b, c.n), c.expected);
    }
}

using test::Sign;

TEST(CompareUtf16N, CodePointOrderWithinTheLimit) {
    const CompareCase cases[] = {
        {u"abc", u"abc", 10, 0},
        {u"abc", u"abd", 3, -1},
        {u"abc", u"abd", 2, 0},
        {u"abd", u"abc", 3, 1},
        {u"", u"abc", 0, 0},
        {u"abc", u"abd", 0, 0},
        // By code point: U+1F600 sorts after U+FF5E although its first unit
        // is smaller.
        {u"\xFF5E", u"\xD83D\xDE00", 5, -1},
        {u"\xD83D\xDE00", u"\xFF5E", 5, 1},
        // Limit not reached: the units left decide.
        {u"ab", u"abc", 5, -1},
        {u"abcd", u"ab", 5, 1},
        // Limit reached by a's units.
        {u"abcd", u"ab", 2, 0},
        // A pair taken with one unit of limit left ends the walk.
        {u"x\xD83D\xDE00" u"a", u"x\xD83D\xDE00" u"b", 2, 0},
        {u"x\xD83D\xDE00" u"a", u"x\xD83D\xDE00" u"b", 4, -1},
        // A side that stops decoding ends the walk; the rest lengths decide.
        {u"a\xDC00", u"a\xDC00", 5, 0},
        {u"a\xDC00x", u"a\xDC00", 5, 1},
        {u"a\xDC00", u"a\xDC00xy", 5, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Hex(c.a) + "| " + Hex(c.b) + "n=" + std::to_string(c.n));
        EXPECT_EQ(Sign(CompareUtf16N(c.a, c.b, c.n)), c.expected);
    }
    EXPECT_EQ(CompareUtf16N(u"a\xDC00xyz", u"a\xDC00", 9), 3);
}

// --- Lower case ---------------------------------------------------------------

TEST(ToLowerCodePoint, RuleTable) {
    struct Row {
        char32_t in;
        char32_t out;
    };
    const Row rows[] = {
        // Rule 1: +0x20.
        {0x41, 0x61}, {0x5A, 0x7A}, {0x40, 0x40}, {0x5B, 0x5B}, {0x61, 0x61},
        {0xC0, 0xE0}, {0xD6, 0xF6}, {0xD7, 0xD7}, {0xD8, 0xF8}, {0xDE, 0xFE}, {0xDF, 0xDF},
        {0x410, 0x430}, {0x42F, 0x44F}, {0x430, 0x430},
        // Rule 2: even +1.
        {0x100, 0x101}, {0x101, 0x101}, {0x12E, 0x12F}, {0x132, 0x133}, {0x136, 0x137},
        {0x138, 0x138}, {0x14A, 0x14B}, {0x176, 0x177}, {0x200, 0x201}, {0x218, 0x219},
        {0x21A, 0x21B}, {0x21C, 0x21C}, {0x48A, 0x48B}, {0x4BE, 0x4BF}, {0x4D0, 0x4D1},
        {0x4F8, 0x4F9}, {0x4FA, 0x4FA},
        // Rule 3: odd +1.
        {0x139, 0x13A}, {0x147, 0x148}, {0x13A, 0x13A}, {0x149, 0x149}, {0x179, 0x17A},
        {0x17D, 0x17E}, {0x17F, 0x17F}, {0x4C1, 0x4C2}, {0x4CD, 0x4CE}, {0x4CE, 0x4CE},
        // Rule 4: +0x50.
        {0x400, 0x450}, {0x401, 0x451}, {0x40F, 0x45F},
        // Rule 5: single values.
        {0x130, 0x69}, {0x178, 0xFF}, {0x4C0, 0x4CF},
        // Rule 6: unchanged.
        {0x131, 0x131}, {0x3A3, 0x3A3}, {0x1E9E, 0x1E9E}, {0xFF21, 0xFF21},
        // Beyond 16 bits nothing is cut off.
        {0x1F600, 0x1F600}, {0x10400, 0x10400},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(uint32_t(ToLowerCodePoint(r.in)), uint32_t(r.out)) << std::hex << uint32_t(r.in);
    }
}

}  // namespace
}  // namespace nav
