// Single-byte code pages of the map's name indexes and point-of-interest
// files. Each handler decodes one byte through a table of the code page's
// upper bytes; bytes below 0x80 are ASCII in all of them.
#include <array>
#include <cstdint>
#include <span>

#include "nav/core/check.h"
#include "nav/text/text.h"

namespace nav {
namespace {

// Windows-1252, bytes 0x80..0x9F. The five bytes the code page leaves
// undefined decode as 0x0001: one unit per byte is kept, and the mark is
// no letter, so the name collation skips it.
constexpr std::array<char16_t, 32> kWin1252C1 = {
    0x20AC, 0x0001, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x0001, 0x017D, 0x0001,  // 88
    0x0001, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0001, 0x017E, 0x0178,  // 98
};

// ISO 8859-2, bytes 0xA0..0xFF.
constexpr std::array<char16_t, 96> kIso8859_2High = {
    0x00A0, 0x0104, 0x02D8, 0x0141, 0x00A4, 0x013D, 0x015A, 0x00A7,  // A0
    0x00A8, 0x0160, 0x015E, 0x0164, 0x0179, 0x00AD, 0x017D, 0x017B,  // A8
    0x00B0, 0x0105, 0x02DB, 0x0142, 0x00B4, 0x013E, 0x015B, 0x02C7,  // B0
    0x00B8, 0x0161, 0x015F, 0x0165, 0x017A, 0x02DD, 0x017E, 0x017C,  // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // F8
};

// ISO 8859-13, bytes 0xA0..0xFF.
constexpr std::array<char16_t, 96> kIso8859_13High = {
    0x00A0, 0x201D, 0x00A2, 0x00A3, 0x00A4, 0x201E, 0x00A6, 0x00A7,  // A0
    0x00D8, 0x00A9, 0x0156, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00C6,  // A8
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x201C, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00F8, 0x00B9, 0x0157, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00E6,  // B8
    0x0104, 0x012E, 0x0100, 0x0106, 0x00C4, 0x00C5, 0x0118, 0x0112,  // C0
    0x010C, 0x00C9, 0x0179, 0x0116, 0x0122, 0x0136, 0x012A, 0x013B,  // C8
    0x0160, 0x0143, 0x0145, 0x00D3, 0x014C, 0x00D5, 0x00D6, 0x00D7,  // D0
    0x0172, 0x0141, 0x015A, 0x016A, 0x00DC, 0x017B, 0x017D, 0x00DF,  // D8
    0x0105, 0x012F, 0x0101, 0x0107, 0x00E4, 0x00E5, 0x0119, 0x0113,  // E0
    0x010D, 0x00E9, 0x017A, 0x0117, 0x0123, 0x0137, 0x012B, 0x013C,  // E8
    0x0161, 0x0144, 0x0146, 0x00F3, 0x014D, 0x00F5, 0x00F6, 0x00F7,  // F0
    0x0173, 0x0142, 0x015B, 0x016B, 0x00FC, 0x017C, 0x017E, 0x2019,  // F8
};

// Windows-1251, bytes 0x80..0xBF (0xC0..0xFF are the 64 basic Cyrillic
// letters in order). 0x98, undefined there, passes through as 0x0098.
constexpr std::array<char16_t, 64> kWin1251Mid = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

// A handler decodes one byte (given a length of 1) and answers 1, or 0 when
// given nothing to decode.
using CodePageHandler = int (*)(const uint8_t* bytes, int length, char16_t* out);

int DecodeWin1252(const uint8_t* bytes, int length, char16_t* out) {
    if (length < 1) return 0;
    const uint8_t b = bytes[0];
    *out = (b >= 0x80 && b < 0xA0) ? kWin1252C1[b - 0x80] : char16_t(b);
    return 1;
}

int DecodeIso8859_2(const uint8_t* bytes, int length, char16_t* out) {
    if (length < 1) return 0;
    const uint8_t b = bytes[0];
    *out = b >= 0xA0 ? kIso8859_2High[b - 0xA0] : char16_t(b);
    return 1;
}

int DecodeIso8859_13(const uint8_t* bytes, int length, char16_t* out) {
    if (length < 1) return 0;
    const uint8_t b = bytes[0];
    *out = b >= 0xA0 ? kIso8859_13High[b - 0xA0] : char16_t(b);
    return 1;
}

int DecodeWin1251(const uint8_t* bytes, int length, char16_t* out) {
    if (length < 1) return 0;
    const uint8_t b = bytes[0];
    if (b >= 0xC0) {
        *out = static_cast<char16_t>(b + 848);  // 0x0410..0x044F
    } else {
        *out = b >= 0x80 ? kWin1251Mid[b - 0x80] : char16_t(b);
    }
    return 1;
}

// By the code-page number that the search index files give.
constexpr std::array<CodePageHandler, kCodePageCount> kCodePageHandlers = {
    DecodeWin1252,    DecodeWin1252,    DecodeWin1252,   DecodeIso8859_2,   // 0..3
    DecodeWin1252,    DecodeWin1252,    DecodeWin1252,   DecodeWin1252,     // 4..7
    DecodeWin1252,    DecodeWin1252,    DecodeIso8859_2, DecodeWin1252,     // 8..11
    DecodeWin1252,    DecodeWin1252,    DecodeIso8859_2, DecodeWin1252,     // 12..15
    DecodeWin1252,    DecodeWin1252,    DecodeIso8859_2, DecodeIso8859_13,  // 16..19
    DecodeIso8859_13, DecodeWin1252,    DecodeIso8859_2, DecodeIso8859_2,   // 20..23
    DecodeWin1251,                                                          // 24
};

void Decode(CodePageHandler handler, std::span<const uint8_t> bytes, std::span<char16_t> out) {
    NAV_CHECK(out.size() >= bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) handler(&bytes[i], 1, &out[i]);
}

}  // namespace

void CodePageToUtf16(int codePage, std::span<const uint8_t> bytes, std::span<char16_t> out) {
    // The index comes from a map file: an unknown one must not pick a
    // handler outside the table.
    const CodePageHandler handler = (codePage >= 0 && codePage < kCodePageCount)
                                        ? kCodePageHandlers[static_cast<size_t>(codePage)]
                                        : DecodeWin1252;
    Decode(handler, bytes, out);
}

void DefaultCodePageToUtf16(std::span<const uint8_t> bytes, std::span<char16_t> out) {
    Decode(DecodeWin1252, bytes, out);
}

}  // namespace nav
