// Text conversion between UTF-8, UTF-16 and code points, the single-byte
// code pages of the map's name indexes, and comparisons of 16-bit texts.
//
// Inside the program text is UTF-8; towards the system, the fonts and the
// stored records it is UTF-16 with an explicit length (a zero unit is an
// ordinary unit, nothing stops at it). Every function here is pure: no
// state, no allocation, no locks; any thread may call them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace nav {

// --- One code point at a time --------------------------------------------
// Each answers the number of units or bytes taken or written, 0 for "none":
// the converters stop at the first 0.

// Decodes one code point from `count` UTF-16 units. A lone low surrogate,
// a high surrogate without its low one, or a high surrogate as the last
// unit gives 0.
int DecodeUtf16CodePoint(const char16_t* units, size_t count, char32_t& cp);

// Writes `cp` as one unit (below 0x10000) or a surrogate pair; 0 when the
// room is too small. Values above 0x10FFFF are not rejected: their bits
// past the pair's 20 are dropped.
int EncodeUtf16CodePoint(char32_t cp, char16_t* out, size_t room);

// Decodes one UTF-8 sequence of 1 to 4 bytes from `length` bytes. A stray
// continuation byte, a lead of 0xF8 or more, or a missing or wrong
// continuation gives 0. Overlong forms and encoded surrogates are accepted
// as they come.
int DecodeUtf8CodePoint(const char* bytes, size_t length, char32_t& cp);

// Writes `cp` as 1 to 4 UTF-8 bytes; 0 when the room is too small.
int EncodeUtf8CodePoint(char32_t cp, char* out, size_t room);

// --- Converters ------------------------------------------------------------
// Both convert from the start and stop at the end of the input, at the first
// sequence that does not decode, or at the first character that would fill
// the output. They answer the units or bytes written and always write a
// terminating zero inside the output after them; an empty output gets
// nothing and answers 0.

size_t Utf16ToUtf8(std::u16string_view text, std::span<char> out);
size_t Utf8ToUtf16(std::string_view text, std::span<char16_t> out);
// The whole text, as far as it decodes, in a string of its own.
std::string Utf16ToUtf8String(std::u16string_view text);
std::u16string Utf8ToUtf16String(std::string_view text);

// Cuts that never split a character: the longest prefix of at most
// maxBytes bytes that does not end inside a UTF-8 sequence, and of at most
// maxUnits units that does not end on a lone high surrogate.
std::string_view CutUtf8(std::string_view text, size_t maxBytes);
std::u16string_view CutUtf16(std::u16string_view text, size_t maxUnits);

// --- Code pages --------------------------------------------------------------
// The code-page index (0..24) comes from the map's search index files; every
// byte gives exactly one unit and no terminator is written. `out` must hold
// bytes.size() units. An index outside 0..24 decodes as Windows-1252.
inline constexpr int kCodePageCount = 25;

void CodePageToUtf16(int codePage, std::span<const uint8_t> bytes, std::span<char16_t> out);
// The same with Windows-1252 for every byte.
void DefaultCodePageToUtf16(std::span<const uint8_t> bytes, std::span<char16_t> out);

// --- Comparisons -------------------------------------------------------------

// Unit by unit (unsigned); with no difference the shorter text is smaller.
// Answers -1, 0 or 1.
int CompareU16Arrays(std::u16string_view a, std::u16string_view b);

// The same over at most n units: equal when no unit differs and either both
// lengths reach n or the lengths are equal. Answers -1, 0 or 1.
int CompareU16ArraysN(std::u16string_view a, std::u16string_view b, size_t n);

// By code point over at most n units of a (a surrogate pair counts 2). When
// a side stops decoding, or the limit is not reached, the difference of the
// units left decides: negative, 0 or positive.
int CompareUtf16N(std::u16string_view a, std::u16string_view b, size_t n);

// The lower-case form of a code point for name matching: Basic Latin,
// Latin-1, Latin Extended-A, the comma-below letters and Cyrillic; anything
// else comes back unchanged.
char32_t ToLowerCodePoint(char32_t cp);

}  // namespace nav
