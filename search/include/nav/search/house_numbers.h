// House numbers along one side of a road link, as the street table stores
// them: a range of numbers in one of 22 number forms (a plain 12, grid
// addresses N64W23810, block and house 12-5, letter suffixes 12A, free
// texts), what its ends print as, and the test of a typed number against
// it.
//
// Forms and their fixed fields:
//    1 plain number; 2 block, dir, n (12N5); 3 letter, n (B9; flag: the
//    shorter end is zero-filled to the longer); 4 dir, block, dir2, n;
//    5 n, letter (E or W); 6 n at least three digits; 7 block '-' n
//    (width: zero fill of n; flag: a leading 0); 8 text n; 9 text '-' n;
//   10-12 no numbers; 13-15 n with a mark (letter or separator and part)
//    per end; 16-21 letters, separators, directions and an extra number
//    in the pattern the sub-kind names; 22 texts (fixedText, firstText,
//    lastText).
// Parity: 0 none, 1 odd, 2 even, 3 all, 4 only the two end numbers.
//
// Positions along a link run from 0 at the range's first end to 100 at its
// last end; the card builder writes the first end at the link's start.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nav::search {

struct HouseNumberRange {
    static constexpr int kTextMax = 15;

    uint8_t form = 0;    // 1 to 22, 0 no range
    uint8_t parity = 0;  // 0 to 4
    // Bits 0-29 the section position of the range's extension list (0
    // none); bits 30 and 31 the set flags of map type 2 cards.
    uint32_t extension = 0;

    uint32_t first = 0, last = 0;
    uint16_t block = 0;
    char letter = 0, letter2 = 0, letter3 = 0;
    char sep = 0;
    char dir = 0, dir2 = 0;
    uint8_t width = 0, width2 = 0;
    uint8_t flag = 0;
    uint8_t sub = 0;
    uint32_t extra = 0;
    uint8_t textLength = 0;        // forms 8 and 9
    char text[kTextMax + 1] = {};  // terminated
    char firstMark = 0, lastMark = 0;
    uint32_t firstPart = 0, lastPart = 0;
    char fixedText[kTextMax + 1] = {};  // form 22, terminated
    char firstText[kTextMax + 1] = {};
    char lastText[kTextMax + 1] = {};

    static constexpr uint32_t kExtensionPositionMask = 0x3FFFFFFF;
    uint32_t extensionPosition() const { return extension & kExtensionPositionMask; }

    // The smaller and larger end number: true for forms 1 to 9 and 13 to
    // 21; form 22 answers true and writes nothing; others false.
    bool GetEnds(uint32_t* lower, uint32_t* upper) const;
    // first = lower, last = upper on the forms GetEnds reads (form 22:
    // true, nothing written).
    bool SetEnds(uint32_t lower, uint32_t upper);
    // Same form and fixed parts: the two differ at most in their numbers.
    static bool SameForm(const HouseNumberRange& a, const HouseNumberRange& b);
    // Prints the first end into firstOut and the last into lastOut, each
    // cut to size bytes and terminated (size at least 1). False, both
    // empty, for no range, parity 0 and forms 10 to 12.
    bool Format(char* firstOut, char* lastOut, size_t size) const;
};

// The house numbers of one link: up to five number sets, each a range per
// side of the road (first side: left of the link's stored direction).
struct LinkNumberBlock {
    static constexpr int kMaxSets = 5;
    uint8_t setCount = 0;
    uint8_t kinds[kMaxSets] = {};  // stored, not used by the search
    HouseNumberRange firstSide[kMaxSets];
    HouseNumberRange secondSide[kMaxSets];
};

// ---- Matching a typed house number ----

enum HouseNumberMatchMode { kMatchExact = 0, kMatchOtherSide = 1, kMatchNearest = 2 };
// The distance of a match that is not at an end number.
inline constexpr int32_t kNotAtEnd = 0xFFFF;
// Digit groups longer than this never match.
inline constexpr int kMaxDigitGroup = 15;

// The numeric test of n against a range's ends by mode: true on a match
// with the position (0 to 100 from the first end); mode 0 sets the
// distance to 0 at an end number, mode 2 the distance (nearest - n, cut
// to the 32-bit range) and the nearest number. Distance and nearest may
// be null.
bool LocateInRange(uint64_t n, int parity, uint32_t first, uint32_t last, int* position, int mode,
                   int32_t* distance, uint64_t* nearest);
bool LocateExact(uint64_t n, int parity, uint32_t first, uint32_t last, int* position, int32_t* distance);
bool LocateNearest(uint64_t n, int parity, uint32_t first, uint32_t last, int* position, int32_t* distance,
                   uint64_t* nearest);

// After an exact match at an end number (distance 0) of forms 13 to 21:
// whether the typed text is that end as the range writes it. The first
// end gives position 0, the last 100, and 50 whenever both end numbers
// are equal; when neither is written so the distance becomes kNotAtEnd.
// Nothing for other modes, other distances and other forms.
void RefineEndMatch(bool matched, const char* typed, int typedLength, const HouseNumberRange& range, int* position,
                    int mode, int32_t* distance);

}  // namespace nav::search
