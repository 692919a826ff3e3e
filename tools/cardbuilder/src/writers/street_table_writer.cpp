// The street table section and the house-number encoders.
//
// Layout written (offsets from the section start):
//     0 name (16)  16 u16 0x2000  512 u32 C  516 u32 P  520 u32 L  524 u32 0
//   528 u16 T  530 u16 0  532 byte R  533 7 zero bytes
//   540 R u32 region block offsets (all bits set: no block)
//       (C + P) x 6 place records; four-aligned (C + P) u32 place list
//       starts; L u16 place-street groups; four-aligned R u32 region first
//       streets; R u32 trie roots (0xFFFFFFFF: none) and the tries, each
//       four-aligned; then per region its block (origin, street record
//       offsets) and its street records.
//
// Number data: a pair byte Q per set (bits 7-6, 3-2 the stored parity of
// each side, 5-4, 1-0 the size codes), each range either headless form 1
// (size code V) or a head byte (form << 4 | V on map types 1 and 4,
// form << 3 | V on map type 2) and the form's payload; on map type 2 a
// range of stored parity 3 is followed by its extension list.
#include "nav/cardbuilder/street_table_writer.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <map>
#include <utility>

#include "nav/core/check.h"
#include "writers/byte_sink.h"

namespace nav::cardbuilder {

namespace {

// Fills every offset slot at first; a slot that is never patched keeps it and means there is
// nothing there.
constexpr uint32_t kNoOffset = 0xFFFFFFFFu;
constexpr uint32_t kLinkMask = 0x3FFF;
// Set kinds run from 0 to 4 and appear at most once each.
constexpr int kMaxSetsA = 5;
// Map type 2 counts sets in three bits.
constexpr int kMaxCountB = 7;
constexpr size_t kMaxText = 15;

// The two variants differ in head bytes, set bytes and extension lists; on a map type that is in
// neither, number data are refused.
bool VariantA(int mapType) { return mapType == 1 || mapType == 4; }
bool VariantB(int mapType) { return mapType == 2; }

// The fewest bytes that hold v (0 for 0).
int BytesOf(uint32_t v) {
    int n = 0;
    while (v) {
        ++n;
        v >>= 8;
    }
    return n;
}

void PutN(ByteSink& s, uint32_t v, int bytes) {
    // Four bytes are tested first because shifting a 32-bit value by 32 is undefined. With 0 bytes
    // only the value 0 passes and nothing is written, which is how zero parts disappear from the
    // forms below.
    NAV_CHECK_MSG(bytes >= 0 && bytes <= 4 && (bytes == 4 || v >> (8 * bytes) == 0),
                  "a number does not fit its byte count");
    for (int k = 0; k < bytes; ++k) s.u8(v >> (8 * k));
}

// The direction letters and lists the forms index.
int NsewIndex(char c) {
    switch (c) {
        case 'N': return 0;
        case 'S': return 1;
        case 'E': return 2;
        case 'W': return 3;
        default: NAV_CHECK_MSG(false, "a direction is one of N, S, E, W");
    }
    return 0;
}

// The inverse of NsewIndex, used by form 20 to check a direction against its sub-kind; both must
// keep the same order.
constexpr char kNsew[] = {'N', 'S', 'E', 'W'};

int PairIndex(char a, char b) {
    // The position in this table is the three-bit code that forms 4 and 21 store, so the order is
    // part of the format. 'S' with 'E' gives 3; a pair such as 'N' with 'S' is not listed and
    // fails.
    static constexpr char kPairs[8][2] = {{'N', 'W'}, {'N', 'E'}, {'S', 'W'}, {'S', 'E'},
                                          {'E', 'S'}, {'E', 'N'}, {'W', 'N'}, {'W', 'S'}};
    for (int i = 0; i < 8; ++i) {
        if (kPairs[i][0] == a && kPairs[i][1] == b) return i;
    }
    NAV_CHECK_MSG(false, "no such direction pair");
    return 0;
}

// SEP: '-', '/', ' ', and 3 for no mark.
int SepIndex(char c) {
    // The codes fit two bits. A letter fails here, so form 13, which allows letters, sorts them
    // out before it calls this.
    switch (c) {
        case '-': return 0;
        case '/': return 1;
        case ' ': return 2;
        case 0: return 3;
        default: NAV_CHECK_MSG(false, "a separator mark is '-', '/' or ' '");
    }
    return 3;
}

bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }

// A five-bit letter field ('A' + field).
uint32_t LetterBits(char c) {
    NAV_CHECK_MSG(IsLetter(c), "a letter field holds 'A' to 'Z'");
    return static_cast<uint32_t>(c - 'A');
}

// A number with its high bits in a field of fieldBits bits and the rest
// in the fewest bytes: the byte count, 0 to 3.
int SplitBytes(uint32_t v, int fieldBits) {
    // The first byte count whose remaining high part fits the field wins. With a 6-bit field, 63
    // needs no byte and 300 needs one, as 300 >> 8 is 1.
    for (int g = 0; g <= 3; ++g) {
        if ((static_cast<uint64_t>(v) >> (8 * g)) < (uint64_t{1} << fieldBits)) return g;
    }
    NAV_CHECK_MSG(false, "a number too large for its field and three bytes");
    return 3;
}

// The byte e of forms 16 and 17 (bits 7-6 the byte count, 5-0 the high
// bits) and the number after it.
void PutExtraE(ByteSink& s, uint32_t extra) {
    // An extra of 300 becomes 0x41 (one byte, high bits 1) and then 0x2C. An extra below 64 sits
    // in e alone.
    const int g = SplitBytes(extra, 6);
    s.u8(static_cast<uint32_t>(g) << 6 | static_cast<uint32_t>(static_cast<uint64_t>(extra) >> (8 * g)));
    PutN(s, g == 0 ? 0 : extra & ((uint32_t{1} << (8 * g)) - 1), g);
}

// The width V of a range's varying numbers: as given, or the fewest bytes
// (1 to 3) that hold both ends.
int RangeWidth(const HouseRangeSpec& r) {
    if (r.size != 0) {
        NAV_CHECK(r.size <= 3);
        return r.size;
    }
    // Even the range 0 to 0 takes one byte per end. Numbers over 24 bits are clamped to width 3
    // here and then fail in PutN.
    return std::clamp(BytesOf(std::max(r.first, r.last)), 1, 3);
}

// Forms 10 to 12 have no payload and form 22 holds texts, so neither has a width to work out.
bool HasNumbers(int form) { return (form >= 1 && form <= 9) || (form >= 13 && form <= 21); }

// Form 1 without a head takes its coding from its size code; with a head
// the same payload follows the head byte.
int Form1Width(const HouseRangeSpec& r) {
    // The relative and zero codings exist only under size code 3. Their first byte has bit 7 set,
    // which the f byte of a plain size 3 range never has, and that tells them apart.
    if (r.form1 != HouseRangeSpec::Form1::kPlain) {
        NAV_CHECK(r.size == 0 || r.size == 3);
        return 3;
    }
    if (r.size != 0) {
        NAV_CHECK(r.size <= 3);
        return r.size;
    }
    const uint32_t lo = std::min(r.first, r.last), hi = std::max(r.first, r.last);
    if (hi <= 0xFF) return 1;
    // Size 2 needs the lower end in 15 bits and a step of at most 255, so 302 to 310 takes it. The
    // range 100 to 900 has a step of 800 and falls through to size 3.
    if (lo <= 0x7FFF && hi - lo <= 0xFF) return 2;
    return 3;
}

// Writes form 1 without its head byte, so the same bytes serve the headless case, where v stands
// in Q, and the case with a head. v must come from Form1Width.
void PutForm1(ByteSink& s, const HouseRangeSpec& r, int v, bool secondSide) {
    switch (r.form1) {
        case HouseRangeSpec::Form1::kRelative: {
            NAV_CHECK_MSG(secondSide, "the relative coding is of the second side only");
            NAV_CHECK(std::abs(r.relativeFirst) <= 3 && std::abs(r.relativeLast) <= 3);
            // Two signs and two magnitudes up to 3 share the byte: first +2 and last -1 give 0x99.
            // A negative zero does not occur, since the sign bits are set only below 0.
            s.u8(0x80u | (r.relativeFirst < 0 ? 0x20u : 0u) | (r.relativeLast < 0 ? 0x10u : 0u) |
                 static_cast<uint32_t>(std::abs(r.relativeFirst)) << 2 |
                 static_cast<uint32_t>(std::abs(r.relativeLast)));
            return;
        }
        case HouseRangeSpec::Form1::kZero:
            s.u8(0xC0);
            return;
        case HouseRangeSpec::Form1::kPlain:
            break;
    }
    const bool descending = r.first > r.last;
    const uint32_t lo = std::min(r.first, r.last), hi = std::max(r.first, r.last);
    switch (v) {
        // Both ends are stored as they are, so a descending range needs no mark; the other sizes
        // store the lower end and a step and must flag the direction.
        case 1:
            PutN(s, r.first, 1);
            PutN(s, r.last, 1);
            return;
        case 2:
            NAV_CHECK_MSG(lo <= 0x7FFF && hi - lo <= 0xFF, "form 1 size 2 holds a 15-bit end and a step of 255");
            // 310 down to 302 gives the step 8 and the word 0x812E: the descending bit and the
            // lower end 302.
            s.u8(hi - lo);
            s.u16((descending ? 0x8000u : 0u) | lo);
            return;
        default: {
            // f: bit 6 descending, bits 3-2 the bytes of the step, 1-0 of the base.
            const uint32_t d = hi - lo;
            // A zero step or base takes no bytes at all. 70000 to 70010 gives f = 0x07, then one
            // step byte 0x0A and the three base bytes 70 11 01.
            const int db = BytesOf(d), bb = BytesOf(lo);
            NAV_CHECK_MSG(db <= 3 && bb <= 3, "form 1 size 3 holds 24-bit numbers");
            s.u8((descending ? 0x40u : 0u) | static_cast<uint32_t>(db) << 2 | static_cast<uint32_t>(bb));
            PutN(s, d, db);
            PutN(s, lo, bb);
            return;
        }
    }
}

// The payload of a range of form 2 to 22 (after its head byte), V the
// width of its varying numbers.
void PutPayload(ByteSink& s, const HouseRangeSpec& r, int v) {
    // Writes both ends in v bytes each, first end first. PutItem depends on forms 16, 17 and 19 to
    // 21 finishing with this, so nothing may be written after it in those forms.
    auto ends = [&] {
        PutN(s, r.first, v);
        PutN(s, r.last, v);
    };
    switch (r.form) {
        case 2:
            // The direction code takes the top two bits, which leaves 14 for the block; form 4
            // spends three bits on a pair and has 13 left.
            NAV_CHECK(r.block <= 0x3FFF);
            s.u16(static_cast<uint32_t>(NsewIndex(r.dir)) << 14 | r.block);
            ends();
            return;
        case 3:
            NAV_CHECK(r.flag <= 1);
            s.u8(LetterBits(r.letter) << 3 | uint32_t{r.flag} << 2);
            ends();
            return;
        case 4:
            NAV_CHECK(r.block <= 0x1FFF);
            s.u16(static_cast<uint32_t>(PairIndex(r.dir, r.dir2)) << 13 | r.block);
            ends();
            return;
        case 5: {
            // The top three bits of each end go to b; V holds the rest.
            NAV_CHECK_MSG(r.letter == 'E' || r.letter == 'W', "form 5 letters are E and W");
            const int width = v;
            NAV_CHECK(width >= 1 && width <= 3);
            // With width 1, 700 to 260 under 'E' gives the byte 0x11 (high parts 2 and 1), then
            // 0xBC and 0x04. One byte per end thus reaches 2047.
            const uint64_t hiFirst = uint64_t{r.first} >> (8 * width), hiLast = uint64_t{r.last} >> (8 * width);
            NAV_CHECK_MSG(hiFirst <= 7 && hiLast <= 7, "form 5 ends too large for their width");
            const uint32_t mask = (uint32_t{1} << (8 * width)) - 1;
            s.u8((r.letter == 'W' ? 0x80u : 0u) | static_cast<uint32_t>(hiFirst) << 3 |
                 static_cast<uint32_t>(hiLast));
            PutN(s, r.first & mask, width);
            PutN(s, r.last & mask, width);
            return;
        }
        case 6:
            ends();
            return;
        case 7:
            // The flag takes bit 15, the width field bits 14-12 and the block the low 12.
            NAV_CHECK(r.block <= 0xFFF && r.width <= 7 && r.flag <= 1);
            s.u16(uint32_t{r.flag} << 15 | uint32_t{r.width} << 12 | r.block);
            ends();
            return;
        case 8:
        case 9: {
            // The stored length may exceed the 15 bytes kept (the reader cuts it).
            NAV_CHECK(r.text.size() <= 0xFF);
            s.u8(static_cast<uint32_t>(r.text.size()));
            const size_t kept = std::min(r.text.size(), kMaxText);
            for (size_t k = 0; k < kept; ++k) s.u8(static_cast<uint8_t>(r.text[k]));
            ends();
            return;
        }
        case 10:
        case 11:
        case 12:
            return;
        case 13: {
            // One end has a letter mark, the other a separator (or none)
            // with the part after it; bit 6 set when the letter is last.
            const bool letterLast = IsLetter(r.lastMark);
            const char letter = letterLast ? r.lastMark : r.firstMark;
            const char sep = letterLast ? r.firstMark : r.lastMark;
            const uint32_t part = letterLast ? r.firstPart : r.lastPart;
            NAV_CHECK_MSG((letterLast ? r.lastPart : r.firstPart) == 0, "form 13 has one part");
            // The part has its top six bits in the word itself and up to three further bytes after
            // it. 'B' on the first end and '-' with part 5 on the last give the word 0x0805 and no
            // extra byte.
            const int g = SplitBytes(part, 6);
            s.u16(LetterBits(letter) << 11 | static_cast<uint32_t>(g) << 9 |
                  static_cast<uint32_t>(SepIndex(sep)) << 7 | (letterLast ? 0x40u : 0u) |
                  static_cast<uint32_t>(uint64_t{part} >> (8 * g)));
            PutN(s, g == 0 ? 0 : part & ((uint32_t{1} << (8 * g)) - 1), g);
            ends();
            return;
        }
        case 14: {
            // k: bits 7-6 and 5-4 the bytes of the last and first part,
            // 3-2 and 1-0 their separators; a mark needs at least a byte.
            const int fb = r.firstMark ? std::max(1, BytesOf(r.firstPart)) : BytesOf(r.firstPart);
            const int lb = r.lastMark ? std::max(1, BytesOf(r.lastPart)) : BytesOf(r.lastPart);
            NAV_CHECK(fb <= 3 && lb <= 3);
            const uint32_t fs = fb ? static_cast<uint32_t>(SepIndex(r.firstMark)) : 0u;
            const uint32_t ls = lb ? static_cast<uint32_t>(SepIndex(r.lastMark)) : 0u;
            // Here each part follows its own number, so the payload does not end in two plain
            // numbers; PutItem therefore has its own code for form 14.
            s.u8(static_cast<uint32_t>(lb) << 6 | static_cast<uint32_t>(fb) << 4 | ls << 2 | fs);
            PutN(s, r.first, v);
            PutN(s, r.firstPart, fb);
            PutN(s, r.last, v);
            PutN(s, r.lastPart, lb);
            return;
        }
        case 15: {
            // Letter marks only. f bits 7-3 a letter, 2-1 which ends it
            // marks; bit 0: a second letter in g for two different marks.
            NAV_CHECK_MSG(r.firstPart == 0 && r.lastPart == 0, "form 15 marks are letters");
            const char a = r.firstMark, b = r.lastMark;
            NAV_CHECK((a == 0 || IsLetter(a)) && (b == 0 || IsLetter(b)));
            // Marks 'A' and 'C' give 0x03 and 0x10. Two equal marks need only one byte, with both
            // end bits set and bit 0 clear, and without marks the byte is 0.
            if (a && b && a != b) {
                s.u8(LetterBits(a) << 3 | 1u << 1 | 1u);
                s.u8(LetterBits(b) << 3);
            } else if (a && b) {
                s.u8(LetterBits(a) << 3 | 3u << 1);
            } else if (a) {
                s.u8(LetterBits(a) << 3 | 1u << 1);
            } else if (b) {
                s.u8(LetterBits(b) << 3 | 2u << 1);
            } else {
                s.u8(0);
            }
            ends();
            return;
        }
        case 16:
            NAV_CHECK(r.sub <= 7);
            s.u8(uint32_t{r.sub} << 5 | LetterBits(r.letter));
            // The sub-kind decides what stands between the head and the numbers: a second letter
            // for 2, an extra number for 3 to 5. For other sub-kinds letter2 and extra are
            // ignored.
            if (r.sub == 2) s.u8(LetterBits(r.letter2) << 3);
            if (r.sub >= 3 && r.sub <= 5) PutExtraE(s, r.extra);
            // Sub-kinds 6 and 7: nothing between the head and the numbers.
            ends();
            return;
        case 17:
            NAV_CHECK(r.sub <= 7);
            s.u8(uint32_t{r.sub} << 5 | LetterBits(r.letter));
            if (r.sub >= 2 && r.sub <= 4) s.u8(LetterBits(r.letter2) << 3);
            if (r.sub == 5) PutExtraE(s, r.extra);
            if (r.sub == 6) {
                // This extra has no high bits in the head: the byte count is in bits 2-1 beside
                // the letter, and 0 takes no bytes.
                const int k = BytesOf(r.extra);
                NAV_CHECK(k <= 3);
                s.u8(LetterBits(r.letter2) << 3 | static_cast<uint32_t>(k) << 1);
                PutN(s, r.extra, k);
            }
            // Sub-kind 7: nothing between the head and the numbers.
            ends();
            return;
        case 18:
            NAV_CHECK(r.sub <= 1);
            // One sub-kind bit and three five-bit letters fill the 16 bits exactly, so all three
            // letters are required.
            s.u16(uint32_t{r.sub} << 15 | LetterBits(r.letter) << 10 | LetterBits(r.letter2) << 5 |
                  LetterBits(r.letter3));
            ends();
            return;
        case 19: {
            NAV_CHECK(r.sub <= 7);
            // The low five bits change meaning with the sub-kind: a letter for 1, a small number
            // for 2, the byte count of the extra for 3, and 0 for the others.
            uint32_t low = 0;
            if (r.sub == 1) low = LetterBits(r.letter);
            if (r.sub == 2) {
                NAV_CHECK(r.extra <= 0x1F);
                low = r.extra;
            }
            const int k = r.sub == 3 ? BytesOf(r.extra) : 0;
            if (r.sub == 3) low = static_cast<uint32_t>(k);
            s.u8(uint32_t{r.sub} << 5 | low);
            if (r.sub == 3) PutN(s, r.extra, k);
            ends();
            return;
        }
        case 20: {
            NAV_CHECK(r.sub <= 15 && r.width <= 7);
            const int sub = r.sub;
            // Three runs of sub-kinds, from 1, 5 and 11, each go through N, S, E, W, so the
            // sub-kind already tells the direction. It is not written again, only checked:
            // sub-kind 7 requires 'E'.
            if (sub >= 1 && sub <= 4) NAV_CHECK(r.dir == kNsew[sub - 1]);
            if (sub >= 5 && sub <= 8) NAV_CHECK(r.dir == kNsew[sub - 5]);
            if (sub >= 11 && sub <= 14) NAV_CHECK(r.dir == kNsew[sub - 11]);
            const bool hasExtra = (sub >= 5 && sub <= 8) || sub == 10 || sub == 15;
            // Sub-kinds without an extra number insist that it is 0, so that a value which would
            // not be written is noticed.
            NAV_CHECK(hasExtra ? r.extra <= 0xFFFF : r.extra == 0);
            // Bit 3 of the head chooses two bytes over one. An extra of 0 still takes a byte,
            // unlike in forms that store a byte count.
            const int k = r.extra > 0xFF ? 2 : 1;
            s.u8(static_cast<uint32_t>(sub) << 4 | (k == 2 ? 8u : 0u) | r.width);
            if (hasExtra) PutN(s, r.extra, k);
            ends();
            return;
        }
        case 21: {
            NAV_CHECK(r.sub <= 7 && r.width <= 7 && r.width2 <= 7);
            const uint32_t sub = r.sub;
            // The sub-kind sits in bits 15-13 and decides how the other 13 bits are divided.
            uint32_t w = sub << 13;
            int extraBytes = 0;
            switch (sub) {
                case 0:
                case 1:
                case 2:
                    // The letter is in bits 12-8 and the width in 7-5. The low five bits then hold
                    // width2 and a byte count for sub-kind 1, or a second letter for sub-kind 2.
                    w |= LetterBits(r.letter) << 8 | uint32_t{r.width} << 5;
                    if (sub == 1) {
                        extraBytes = BytesOf(r.extra);
                        NAV_CHECK(extraBytes <= 3);
                        w |= uint32_t{r.width2} << 2 | static_cast<uint32_t>(extraBytes);
                    }
                    if (sub == 2) w |= LetterBits(r.letter2);
                    break;
                case 3:
                case 4:
                case 5:
                    NAV_CHECK(r.extra <= 0x3FF);
                    // The pair code takes bits 12-10 and the extra the low ten, so no bytes of the
                    // extra follow the word.
                    w |= static_cast<uint32_t>(PairIndex(r.dir, r.dir2)) << 10 | r.extra;
                    break;
                case 6:
                    extraBytes = BytesOf(r.extra);
                    NAV_CHECK(extraBytes <= 3);
                    w |= static_cast<uint32_t>(NsewIndex(r.dir)) << 11 | static_cast<uint32_t>(NsewIndex(r.dir2)) << 9 |
                         uint32_t{r.width} << 5 | uint32_t{r.width2} << 2 | static_cast<uint32_t>(extraBytes);
                    break;
                default:
                    break;
            }
            s.u16(w);
            if (sub == 1 || sub == 6) PutN(s, r.extra, extraBytes);
            ends();
            return;
        }
        case 22: {
            NAV_CHECK(r.sub <= 7);
            // Texts are encoded first because the word stores the number of codes, not of
            // characters: "105" is three characters but two codes.
            const std::vector<uint8_t> fixed = EncodeNumberText(r.fixedText);
            const std::vector<uint8_t> a = EncodeNumberText(r.firstText);
            const std::vector<uint8_t> b = EncodeNumberText(r.lastText);
            NAV_CHECK_MSG(fixed.size() <= 15 && a.size() <= 15 && b.size() <= 15, "form 22 texts of 15 codes at most");
            s.u16(uint32_t{r.sub} << 13 | static_cast<uint32_t>(fixed.size()) << 8 |
                  static_cast<uint32_t>(a.size()) << 4 | static_cast<uint32_t>(b.size()));
            s.bytes(fixed);
            s.bytes(a);
            s.bytes(b);
            return;
        }
        default:
            // Forms outside 1 to 22 (damage tests): the head alone.
            return;
    }
}

// The largest form a head byte holds: four bits on map types 1 and 4,
// five on map type 2.
int MaxHeadForm(int mapType) { return VariantB(mapType) ? 31 : 15; }

// The width goes into the low two bits on both variants. Form 2 with width 1 gives 0x21 on map
// types 1 and 4 and 0x11 on map type 2. Forms from 16 up fit only map type 2.
uint8_t HeadByte(int form, int v, int mapType) {
    NAV_CHECK_MSG(form >= 0 && form <= MaxHeadForm(mapType), "the form does not fit the head byte of the map type");
    NAV_CHECK(v >= 0 && v <= 3);
    return static_cast<uint8_t>(VariantB(mapType) ? form << 3 | v : form << 4 | v);
}

// The width written into a head byte.
int HeadWidth(const HouseRangeSpec& r) {
    if (r.form == 1) return Form1Width(r);
    // Form 5 keeps three high bits of each end outside its width.
    if (r.form == 5 && r.size == 0) return std::max({1, SplitBytes(r.first, 3), SplitBytes(r.last, 3)});
    if (HasNumbers(r.form)) return RangeWidth(r);
    NAV_CHECK(r.size <= 3);
    // Forms without numbers take the size as given, since nothing in them depends on it.
    return r.size;
}

// One extension item's payload (its head, when its own, written before).
void PutItem(ByteSink& s, const HouseRangeSpec& item, int form, int v) {
    switch (form) {
        case 1:
            PutN(s, item.first, v);
            return;
        case 14: {
            // k & 3: 0 '-', 1 '/', 2 none; bits 5-4 the bytes of the part.
            int sep = 2;
            if (item.firstMark == '-') sep = 0;
            if (item.firstMark == '/') sep = 1;
            NAV_CHECK_MSG(item.firstMark == 0 || sep != 2, "an item's separator is '-' or '/'");
            const int pb = BytesOf(item.firstPart);
            NAV_CHECK(pb <= 3);
            s.u8(static_cast<uint32_t>(pb) << 4 | static_cast<uint32_t>(sep));
            PutN(s, item.first, v);
            PutN(s, item.firstPart, pb);
            return;
        }
        case 15:
            s.u8(LetterBits(item.firstMark) << 3);
            PutN(s, item.first, v);
            return;
        case 16:
        case 17:
        case 19:
        case 20:
        case 21: {
            // The range form's own head and sub-kind part, then one number:
            // written as a range and cut before its second number.
            HouseRangeSpec r = item;
            r.form = static_cast<uint8_t>(form);
            // A last end of 0 fits any width, so PutPayload accepts it and writes exactly v zero
            // bytes at the end, which are cut off again.
            r.last = 0;
            ByteSink t;
            PutPayload(t, r, v);
            std::vector<uint8_t> bytes = t.take();
            NAV_CHECK(bytes.size() >= static_cast<size_t>(v));
            bytes.resize(bytes.size() - static_cast<size_t>(v));
            s.bytes(bytes);
            return;
        }
        case 18:
            NAV_CHECK(item.sub <= 1);
            s.u16(uint32_t{item.sub} << 15 | LetterBits(item.letter) << 10 | LetterBits(item.letter2) << 5 |
                  LetterBits(item.letter3));
            PutN(s, item.first, v);
            return;
        case 22: {
            const std::vector<uint8_t> codes = EncodeNumberText(item.firstText);
            NAV_CHECK(codes.size() <= 15);
            // The code count sits in the upper four bits. No number follows, so v has no effect on
            // this form's payload.
            s.u8(static_cast<uint32_t>(codes.size()) << 4);
            s.bytes(codes);
            return;
        }
        default:
            return;
    }
}

int ItemWidth(const HouseRangeSpec& item) {
    if (item.size) {
        NAV_CHECK(item.size <= 3);
        return item.size;
    }
    return std::clamp(BytesOf(item.first), 1, 3);
}

// Writes the list that follows a range of stored parity 3 on map type 2. The items have either a
// head each or one head for all.
void PutExtensionList(ByteSink& s, const HouseRangeSpec& r) {
    NAV_CHECK(r.listParity <= 3);
    const size_t n = r.items.size();
    NAV_CHECK(n <= 0xFF);
    // Up to 15 items the count is in the low four bits; above that bit 4 is set and a byte
    // follows. Three items with list parity 1 and own heads give 0x43; twenty give 0x50 and 0x14.
    const bool countByte = n > 15;
    // An empty list cannot share a head, as the form is taken from items[0].
    const bool shared = r.sharedHead && n > 0;
    s.u8(uint32_t{r.listParity} << 6 | (shared ? 0x20u : 0u) | (countByte ? 0x10u : 0u) |
         (countByte ? 0u : static_cast<uint32_t>(n)));
    if (countByte) s.u8(static_cast<uint32_t>(n));
    int sharedWidth = 0;
    if (shared) {
        for (const HouseRangeSpec& item : r.items) {
            NAV_CHECK_MSG(item.form == r.items[0].form, "items under one head share their form");
            // One head means one width, so the widest item sets it and smaller numbers are padded
            // with zero bytes.
            sharedWidth = std::max(sharedWidth, ItemWidth(item));
        }
        s.u8(HeadByte(r.items[0].form, sharedWidth, 2));
    }
    for (const HouseRangeSpec& item : r.items) {
        const int v = shared ? sharedWidth : ItemWidth(item);
        if (!shared) s.u8(HeadByte(item.form, v, 2));
        PutItem(s, item, item.form, v);
    }
}

// One range after Q; the size code it takes in Q.
int RangeSizeCode(const HouseRangeSpec& r) {
    // A headless form 1 has a width of 1 to 3, so a size code of 0 is free to mean that a head
    // byte follows.
    if (r.form == 1 && !r.head) return Form1Width(r);
    return 0;
}

// Writes a single side, which must have a parity; EncodeRangePair skips a side of parity 0. Head
// and payload have to use the same v, because the head is where a reader gets the width from.
void PutRange(ByteSink& s, const HouseRangeSpec& r, int mapType, bool secondSide) {
    NAV_CHECK(r.parity >= 1 && r.parity <= 3);
    if (r.form == 1) {
        const int v = Form1Width(r);
        if (r.head) s.u8(HeadByte(1, v, mapType));
        PutForm1(s, r, v, secondSide);
    } else {
        NAV_CHECK_MSG(r.form1 == HouseRangeSpec::Form1::kPlain, "the relative and zero codings are form 1's");
        const int v = HeadWidth(r);
        s.u8(HeadByte(r.form, v, mapType));
        PutPayload(s, r, v);
    }
    // The list is written whenever the parity is 3, even with no items: it then is a single byte
    // with count 0. Leaving it out would shift everything after it.
    if (VariantB(mapType) && r.parity == 3) {
        PutExtensionList(s, r);
    } else {
        NAV_CHECK_MSG(r.items.empty(), "extension lists are of map type 2 ranges of stored parity 3");
    }
}

}  // namespace

// Digits are paired from the left. "105" gives 0x8A for 10 and 0x85 for 5, and "007" gives 0xE4
// for 00 and 0x87 for 7, so leading zeros survive. Bit 7 marks numbers; letters and marks stay
// below 29.
std::vector<uint8_t> EncodeNumberText(const std::string& text) {
    std::vector<uint8_t> out;
    const auto digit = [&](size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
    for (size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        if (digit(k)) {
            const uint32_t d = static_cast<uint32_t>(c - '0');
            if (digit(k + 1)) {
                const uint32_t e = static_cast<uint32_t>(text[k + 1] - '0');
                // "0d" has its own codes: 10 to 99 cannot start with a zero.
                out.push_back(static_cast<uint8_t>(0x80 | (d == 0 ? 100 + e : d * 10 + e)));
                // The second digit is already in the code, so it is stepped over.
                ++k;
            } else {
                out.push_back(static_cast<uint8_t>(0x80 | d));
            }
        } else if (IsLetter(c)) {
            out.push_back(static_cast<uint8_t>(c - 'A'));
        } else if (c == '-') {
            out.push_back(26);
        } else if (c == '/') {
            out.push_back(27);
        } else if (c == ' ') {
            out.push_back(28);
        } else {
            NAV_CHECK_MSG(false, "number texts hold digits, 'A' to 'Z', '-', '/' and ' '");
        }
    }
    return out;
}

// No byte of the number data names a position (an extension list is found
// where it lies), so the position given changes nothing written.
std::vector<uint8_t> EncodeRangePair(const HouseRangeSpec& firstSide, const HouseRangeSpec& secondSide, int mapType,
                                     uint32_t /*at*/) {
    NAV_CHECK_MSG(VariantA(mapType) || VariantB(mapType), "number data exist on map types 1, 2 and 4");
    NAV_CHECK(firstSide.parity <= 3 && secondSide.parity <= 3);
    const int c1 = firstSide.parity ? RangeSizeCode(firstSide) : 0;
    const int c2 = secondSide.parity ? RangeSizeCode(secondSide) : 0;
    ByteSink s;
    // Parities 1 and 2 with headless one-byte ranges on both sides give 0x59. A side of parity 0
    // leaves its four bits at 0 and writes nothing further.
    s.u8(uint32_t{firstSide.parity} << 6 | static_cast<uint32_t>(c1) << 4 | uint32_t{secondSide.parity} << 2 |
         static_cast<uint32_t>(c2));
    if (firstSide.parity) PutRange(s, firstSide, mapType, false);
    if (secondSide.parity) PutRange(s, secondSide, mapType, true);
    return s.take();
}

std::vector<uint8_t> EncodeLinkNumbers(const LinkNumbersSpec& link, int mapType, bool setKindByte, uint32_t at) {
    // Ready-made bytes are passed on unchecked, set bytes included, so they must already suit the
    // map type.
    if (!link.raw.empty()) return link.raw;
    ByteSink s;
    if (VariantA(mapType)) {
        NAV_CHECK_MSG(!link.countByte, "set-count bytes are of map type 2");
        if (setKindByte) {
            NAV_CHECK(link.sets.size() <= kMaxSetsA);
            uint32_t kinds = 0;
            int previous = -1;
            for (const HouseSetSpec& set : link.sets) {
                // previous starts at -1, so kind 0 passes as the first. Ascending order matters
                // because a reader sees only the bits and must match them to the sets in order.
                NAV_CHECK_MSG(set.kind <= 4 && set.kind > previous, "set kinds ascend, each once");
                previous = set.kind;
                // Kind 0 is the top bit: kinds 0 and 3 give 0x90.
                kinds |= 0x80u >> set.kind;
            }
            s.u8(kinds);
        } else {
            // Without the byte nothing could tell the number or the kind of the sets.
            NAV_CHECK_MSG(link.sets.size() == 1 && link.sets[0].kind == 0,
                          "a link without a set-kind byte has one set of kind 0");
        }
        // Map types 1 and 4 have no place for flags, so a set that carries some is refused instead
        // of losing them.
        for (const HouseSetSpec& set : link.sets) NAV_CHECK(set.flags == 0);
    } else if (VariantB(mapType)) {
        if (link.countByte) {
            NAV_CHECK(link.sets.size() <= kMaxCountB && link.countOverride <= kMaxCountB);
            // A negative override means the true number of sets. An override changes the count
            // byte and the number of flag bytes, while the sets written below stay the same.
            const uint32_t c =
                link.countOverride >= 0 ? static_cast<uint32_t>(link.countOverride) : static_cast<uint32_t>(link.sets.size());
            s.u8(c);
            // Four flag bits per set, the even sets in the low half.
            for (uint32_t b = 0; b < (c + 1) / 2; ++b) {
                uint32_t byte = 0;
                for (uint32_t half = 0; half < 2; ++half) {
                    const size_t i = 2 * b + half;
                    if (i < link.sets.size()) {
                        NAV_CHECK(link.sets[i].flags <= 0xF);
                        byte |= uint32_t{link.sets[i].flags} << (4 * half);
                    }
                }
                s.u8(byte);
            }
        } else {
            NAV_CHECK_MSG(link.sets.size() == 1 && link.sets[0].flags == 0,
                          "a link without a set-count byte has one set without flags");
        }
        for (const HouseSetSpec& set : link.sets) NAV_CHECK(set.kind == 0);
    } else {
        NAV_CHECK_MSG(false, "number data exist on map types 1, 2 and 4");
    }
    for (const HouseSetSpec& set : link.sets) {
        s.bytes(EncodeRangePair(set.firstSide, set.secondSide, mapType, at + static_cast<uint32_t>(s.pos())));
    }
    return s.take();
}

namespace {

// Tile coding of a street: 0 the origin alone, 1 byte deltas, 2 three
// bytes with 11-bit magnitudes, 3 absolute.
int TileCodingFor(const StreetSpec& street, int16_t ox, int16_t oy) {
    int best = 1;
    // Coding 0 stores no tile at all, so it works only for a street whose one tile is the region's
    // origin.
    if (street.tiles.size() == 1 && street.tiles[0].column == ox && street.tiles[0].row == oy) return 0;
    for (const StreetTileSpec& t : street.tiles) {
        const int dx = t.column - ox, dy = t.row - oy;
        // The coding only ever rises: max keeps an earlier 3 from falling back to 2.
        if (dx < -128 || dx > 127 || dy < -128 || dy > 127) best = std::max(best, 2);
        if (std::abs(dx) > 0x7FF || std::abs(dy) > 0x7FF) best = 3;
    }
    return best;
}

// The deltas count from the region's origin, so ox and oy must be the values stored in the region
// block.
void PutTile(ByteSink& s, int coding, const StreetTileSpec& t, int16_t ox, int16_t oy) {
    const int dx = t.column - ox, dy = t.row - oy;
    switch (coding) {
        case 1:
            NAV_CHECK_MSG(dx >= -128 && dx <= 127 && dy >= -128 && dy <= 127, "tile coding 1 holds byte deltas");
            s.u8(static_cast<uint32_t>(dx) & 0xFF);
            s.u8(static_cast<uint32_t>(dy) & 0xFF);
            return;
        case 2: {
            const uint32_t mx = static_cast<uint32_t>(std::abs(dx)), my = static_cast<uint32_t>(std::abs(dy));
            NAV_CHECK_MSG(mx <= 0x7FF && my <= 0x7FF, "tile coding 2 holds deltas up to 2047");
            s.u8(mx & 0xFF);
            s.u8(my & 0xFF);
            // Signs are kept apart from the magnitudes: dx -300 and dy 5 give 2C 05 09, where 0x08
            // is the sign of dx and 1 its high bits.
            s.u8((dy < 0 ? 0x80u : 0u) | (my >> 8) << 4 | (dx < 0 ? 0x08u : 0u) | (mx >> 8));
            return;
        }
        case 3:
            s.u16(static_cast<uint16_t>(t.column));
            s.u16(static_cast<uint16_t>(t.row));
            return;
        default:
            NAV_CHECK_MSG(t.column == ox && t.row == oy, "tile coding 0 is the region's origin tile alone");
            return;
    }
}

// The record of one street at the sink's end.
void PutStreet(ByteSink& s, const StreetSpec& street, int16_t ox, int16_t oy, int mapType) {
    const size_t n = street.tiles.size();
    // A negative tileCoding, countBytes or linkCountBytes asks for a value chosen from the data; a
    // value given is used if it can hold them.
    const int coding = street.tileCoding >= 0 ? street.tileCoding : TileCodingFor(street, ox, oy);
    NAV_CHECK(coding <= 3);
    if (coding == 0) NAV_CHECK_MSG(n == 1, "tile coding 0 has one tile");
    int countBytes = street.countBytes;
    // A single tile needs no count. A street without tiles still gets one count byte, holding 0.
    if (countBytes < 0) countBytes = n == 1 ? 0 : std::max(1, BytesOf(static_cast<uint32_t>(n)));
    NAV_CHECK(countBytes <= 3);
    if (countBytes == 0) NAV_CHECK_MSG(n == 1, "a street without a tile count has one tile");
    size_t total = 0;
    uint32_t widest = 0;
    for (const StreetTileSpec& t : street.tiles) {
        total += t.links.size();
        widest = std::max(widest, static_cast<uint32_t>(t.links.size()));
    }
    int linkBytes = street.linkCountBytes;
    // One width serves all tiles, so the tile with the most links decides it.
    if (linkBytes < 0) linkBytes = widest <= 0xFF ? 1 : 2;
    NAV_CHECK(linkBytes == 1 || linkBytes == 2);
    NAV_CHECK_MSG(widest < (1u << (8 * linkBytes)), "a tile's link count does not fit");
    const bool numbered = !street.numbers.empty();
    // Entries line up with the links in tile order, and a link without numbers has an empty entry,
    // so the totals must agree.
    if (numbered) NAV_CHECK_MSG(street.numbers.size() == total, "one number entry per link of the street");

    s.u8(static_cast<uint32_t>(coding) << 6 | (numbered ? 0x20u : 0u) | (linkBytes == 1 ? 0x10u : 0u) |
         static_cast<uint32_t>(countBytes) << 2);
    if (countBytes > 0) PutN(s, static_cast<uint32_t>(n), countBytes);
    if (coding != 0) {
        for (const StreetTileSpec& t : street.tiles) PutTile(s, coding, t, ox, oy);
    } else {
        PutTile(s, 0, street.tiles[0], ox, oy);
    }
    // The counts of all tiles come before the first link, so a reader knows the total before it
    // meets the links.
    for (const StreetTileSpec& t : street.tiles) PutN(s, static_cast<uint32_t>(t.links.size()), linkBytes);
    for (const StreetTileSpec& t : street.tiles) {
        // The sum starts again at 0 in each tile, so the first link is stored as its full number.
        uint32_t previous = 0;
        bool firstLink = true;
        for (uint16_t link : t.links) {
            NAV_CHECK_MSG(link <= kLinkMask, "link numbers have 14 bits");
            // The first link is exempt so that link 0 is allowed; after it, equal numbers fail
            // like descending ones.
            NAV_CHECK_MSG(firstLink || link > previous, "a tile's link numbers ascend");
            const uint32_t delta = link - previous;
            // Links 5 and 300 give 0x05, then the delta 295 as 0xA7 0x02: the low seven bits with
            // bit 7 set, then the rest. Link numbers have 14 bits, so the rest always fits a byte.
            // wideDeltas takes the long form for small deltas too.
            if (delta < 0x80 && !street.wideDeltas) {
                s.u8(delta);
            } else {
                s.u8(0x80u | (delta & 0x7F));
                s.u8(delta >> 7);
            }
            previous = link;
            firstLink = false;
        }
    }
    if (!numbered) return;

    // F and the bitmaps.
    bool setKinds = false;
    bool second = false;
    if (VariantA(mapType)) {
        if (street.setKindBytes >= 0) {
            setKinds = street.setKindBytes != 0;
        } else {
            for (const auto& link : street.numbers) {
                // Raw entries cannot be inspected and do not influence the choice.
                if (!link || !link->raw.empty()) continue;
                // One link with several sets, or with a kind other than 0, gives all encoded links
                // of the street the set-kind byte, because the flag is stored once per street.
                if (link->sets.size() != 1 || link->sets[0].kind != 0) setKinds = true;
            }
        }
    } else if (VariantB(mapType)) {
        for (const auto& link : street.numbers) second = second || (link && link->countByte);
    }
    // The same bit has two meanings: set-kind bytes on map types 1 and 4, a second bitmap on map
    // type 2.
    s.u8(setKinds || second ? 0x80u : 0u);
    const size_t bitmapBytes = (total + 7) / 8;
    std::vector<uint8_t> first(bitmapBytes, 0), counts(bitmapBytes, 0);
    for (size_t k = 0; k < total; ++k) {
        if (!street.numbers[k]) continue;
        // Bit k stands for the k-th link of the street, counted across tiles, with link 0 in the
        // lowest bit.
        first[k / 8] = static_cast<uint8_t>(first[k / 8] | 1u << (k % 8));
        if (street.numbers[k]->countByte) counts[k / 8] = static_cast<uint8_t>(counts[k / 8] | 1u << (k % 8));
    }
    s.bytes(first);
    // The second bitmap marks the links that start with a set-count byte. If no link does, it is
    // left out and the flag above stays clear.
    if (second) s.bytes(counts);
    for (const auto& link : street.numbers) {
        if (!link) continue;
        s.bytes(EncodeLinkNumbers(*link, mapType, setKinds, static_cast<uint32_t>(s.pos())));
    }
}

// The lowest tile (by column, then row) of the region's streets.
std::pair<int16_t, int16_t> LowestTile(const StreetRegionSpec& region) {
    bool any = false;
    std::pair<int16_t, int16_t> lowest{0, 0};
    for (const StreetSpec& street : region.streets) {
        if (!street.present) continue;
        for (const StreetTileSpec& t : street.tiles) {
            const std::pair<int16_t, int16_t> tile{t.column, t.row};
            // Pairs compare by column first and then row. The flag any is needed because the
            // initial 0, 0 could be lower than every real tile; it is returned only when the
            // region has no tiles.
            if (!any || tile < lowest) lowest = tile;
            any = true;
        }
    }
    return lowest;
}

}  // namespace

// Builds the whole section front to back in one sink. Tables whose offsets are not yet known are
// filled with kNoOffset and patched once the data are placed, so the offsets count from the start
// of the section.
std::vector<uint8_t> BuildStreetTableSection(const StreetTableSpec& spec) {
    const size_t r = spec.regions.size();
    NAV_CHECK_MSG(r <= 0xFF, "a street table holds at most 255 regions");
    const size_t places = spec.cities.size() + spec.postcodes.size();

    // Place street lists: ascending, grouped by their high halves.
    std::vector<uint32_t> listStarts;
    std::vector<uint16_t> listUnits;
    const auto addList = [&](const StreetPlaceSpec& place) {
        // Starts count 16-bit units, not bytes. A place without streets adds none and so has the
        // same start as the place after it.
        listStarts.push_back(static_cast<uint32_t>(listUnits.size()));
        std::vector<uint32_t> streets = place.streets;
        std::sort(streets.begin(), streets.end());
        NAV_CHECK_MSG(std::adjacent_find(streets.begin(), streets.end()) == streets.end(),
                      "a place lists a street once");
        for (size_t k = 0; k < streets.size();) {
            // A group is the high half, a count and the low halves. Streets 5, 7 and 65538 become
            // 0, 2, 5, 7, 1, 1, 2. Sorting beforehand brings equal high halves together.
            const uint32_t high = streets[k] >> 16;
            size_t end = k;
            while (end < streets.size() && streets[end] >> 16 == high && end - k < 0xFFFF) ++end;
            listUnits.push_back(static_cast<uint16_t>(high));
            // The loop stopped at 65535 streets so that the count fits here; a longer run goes on
            // in another group with the same high half.
            listUnits.push_back(static_cast<uint16_t>(end - k));
            for (; k < end; ++k) listUnits.push_back(static_cast<uint16_t>(streets[k] & 0xFFFF));
        }
    };
    // Cities come before postcodes here and in the place records below, so one index serves both
    // tables.
    for (const StreetPlaceSpec& p : spec.cities) addList(p);
    for (const StreetPlaceSpec& p : spec.postcodes) addList(p);

    // Region street ranges.
    std::vector<uint32_t> regionCounts(r, 0);
    for (size_t k = 0; k < r; ++k) {
        const uint32_t first = spec.regions[k].firstStreet;
        // A region reaches up to the first street of the next, the last one up to totalStreets.
        // Regions starting at 0 and 40 with 100 streets in total hold 40 and 60.
        const uint32_t end = k + 1 < r ? spec.regions[k + 1].firstStreet : spec.totalStreets;
        NAV_CHECK_MSG(end >= first, "regions follow each other in street order");
        regionCounts[k] = end - first;
        // Fewer streets than the range holds are fine; the remaining slots keep kNoOffset.
        NAV_CHECK_MSG(spec.regions[k].streets.size() <= regionCounts[k], "more streets than the region's range");
    }

    int largest = spec.largestTiles;
    // A negative value asks for the count to be taken from the streets that are present.
    if (largest < 0) {
        largest = 0;
        for (const StreetRegionSpec& region : spec.regions) {
            for (const StreetSpec& street : region.streets) {
                if (street.present) largest = std::max(largest, static_cast<int>(street.tiles.size()));
            }
        }
    }
    NAV_CHECK(largest <= 0xFFFF);

    ByteSink s;
    SectionHead(s, spec.name.c_str(), 0x2000);
    s.u32(static_cast<uint32_t>(spec.cities.size()));
    s.u32(static_cast<uint32_t>(spec.postcodes.size()));
    s.u32(static_cast<uint32_t>(listUnits.size()));
    s.u32(0);
    s.u16(static_cast<uint32_t>(largest));
    s.u16(0);
    s.u8(static_cast<uint32_t>(r));
    s.zeros(7);
    // The position is remembered because the blocks come last and their offsets are patched in
    // from here.
    const size_t blockOffsets = s.pos();
    for (size_t k = 0; k < r; ++k) s.u32(kNoOffset);
    const auto putPlace = [&](const StreetPlaceSpec& p) {
        if (!p.hasPosition) {
            // A place without a position still takes its six bytes, so that records can be found
            // by index.
            s.zeros(6);
            return;
        }
        NAV_CHECK(p.link <= kLinkMask);
        s.u16(static_cast<uint16_t>(p.column));
        s.u16(static_cast<uint16_t>(p.row));
        s.u16(p.link);
    };
    for (const StreetPlaceSpec& p : spec.cities) putPlace(p);
    for (const StreetPlaceSpec& p : spec.postcodes) putPlace(p);
    s.align(4);
    NAV_CHECK(listStarts.size() == places);
    for (uint32_t start : listStarts) s.u32(start);
    for (uint16_t unit : listUnits) s.u16(unit);
    s.align(4);
    for (const StreetRegionSpec& region : spec.regions) s.u32(region.firstStreet);

    // The trie roots and tries; equal tries once.
    const size_t roots = s.pos();
    for (size_t k = 0; k < r; ++k) s.u32(kNoOffset);
    WriteTries(s, roots, r, [&](size_t k) { return BuildNameTrie(spec.regions[k].trie); });

    // Region blocks, each followed by its street records.
    for (size_t k = 0; k < r; ++k) {
        const StreetRegionSpec& region = spec.regions[k];
        if (!region.hasBlock) continue;
        // Without a given origin the lowest tile is used, which leaves no negative deltas within
        // the region. A given origin may lie anywhere the chosen tile coding can reach.
        const auto [ox, oy] = region.origin ? *region.origin : LowestTile(region);
        // Padding must come before the position is recorded, or the offset would point at the
        // padding bytes.
        s.align(4);
        s.put32At(blockOffsets + 4 * k, static_cast<uint32_t>(s.pos()));
        s.u16(static_cast<uint16_t>(ox));
        s.u16(static_cast<uint16_t>(oy));
        const size_t offsets = s.pos();
        // The table has a slot for each street number of the region's range, not just for the
        // streets supplied.
        for (uint32_t i = 0; i < regionCounts[k]; ++i) s.u32(kNoOffset);
        for (size_t i = 0; i < region.streets.size(); ++i) {
            // An absent street keeps kNoOffset in its slot, while the index i still moves on, so
            // later streets stay at their own numbers.
            if (!region.streets[i].present) continue;
            s.put32At(offsets + 4 * i, static_cast<uint32_t>(s.pos()));
            PutStreet(s, region.streets[i], ox, oy, spec.mapType);
        }
    }
    // Offsets were cast to 32 bits on the way, and 0xFFFFFFFF is taken as the mark for none, so
    // the section must stay below it.
    NAV_CHECK_MSG(s.pos() < 0xFFFFFFFFu, "a street table fits 32-bit offsets");
    return s.take();
}

}  // namespace nav::cardbuilder
