// Reading the house numbers of a street's links: the number sets of each
// flagged link, their range pairs, the 22 range forms in both codings and
// the extension lists of map type 2.
//
// Decoding and skipping walk the same layouts through one walker, so the
// two always agree on sizes (a skip reads only the bytes that decide
// them). Form 17 sub-kind 7 and form 16 sub-kinds 6 and 7 have no byte
// between the head and the numbers, in ranges and extension items alike.
#include <algorithm>
#include <cstring>

#include "nav/search/house_number_table.h"

namespace nav::search {

namespace {

constexpr char kSeparators[4] = {'-', '/', ' ', 0};
constexpr char kDirections[4] = {'N', 'S', 'E', 'W'};
// Indexed by a three-bit field of forms 4 and 21, so the order of the pairs is part of the data
// format.
constexpr char kDirectionPairs[8][2] = {{'N', 'W'}, {'N', 'E'}, {'S', 'W'}, {'S', 'E'},
                                        {'E', 'S'}, {'E', 'N'}, {'W', 'N'}, {'W', 'S'}};
// Two flags share the extension word with the position of an extension list, which takes the lower
// 30 bits.
constexpr uint32_t kSetFlagFirst = 1u << 30;
constexpr uint32_t kSetFlagSecond = 1u << 31;
constexpr uint32_t kSetFlags = kSetFlagFirst | kSetFlagSecond;

// The mask lets callers pass a wider word and have only its low five bits used: 0 is 'A' and 25 is
// 'Z'.
char Letter(uint32_t v) { return static_cast<char>('A' + (v & 0x1F)); }

// Appends the characters of one form-22 text code (at most the room left).
void AppendTextCode(uint8_t c, char* text, int* length) {
    char chars[2] = {};
    int n = 0;
    // With the top bit set the code is a number, and 100 to 109 keep a leading zero: 0x85 gives
    // "5", 0xAA gives "42" and 0xE9 gives "05". Values from 110 on add nothing.
    if (c & 0x80) {
        const int v = c & 0x7F;
        if (v < 10) {
            chars[n++] = static_cast<char>('0' + v);
        } else if (v < 100) {
            chars[n++] = static_cast<char>('0' + v / 10);
            chars[n++] = static_cast<char>('0' + v % 10);
        } else if (v < 110) {
            chars[n++] = '0';
            chars[n++] = static_cast<char>('0' + (v - 100));
        }
    } else if (c < 26) {
        chars[n++] = static_cast<char>('A' + c);
    } else if (c < 29) {
        chars[n++] = "-/ "[c - 26];
    }
    // The closing zero goes behind the last character, so the buffer needs kTextMax + 1 bytes.
    for (int i = 0; i < n && *length < HouseNumberRange::kTextMax; ++i) text[(*length)++] = chars[i];
    text[*length] = 0;
}

// A walk over number data from a section position. Size-deciding bytes
// are always read; numbers only when decoding (else their last byte is
// checked to lie in the section). The first read that runs out of the
// section ends the walk: every later read gives 0 and at() is -1.
class NumberWalk final {
public:
    // A negative position starts the walk as already failed, so the -1 of an earlier step can be
    // passed on without a test.
    NumberWalk(HouseNumberTable& table, int64_t at, bool decode)
        : table_(table), at_(at), ok_(at >= 0), decode_(decode) {}

    bool ok() const { return ok_; }
    bool decoding() const { return decode_; }
    int64_t at() const { return ok_ ? at_ : -1; }

    uint8_t Byte() {
        uint8_t v = 0;
        if (ok_ && !table_.ReadByte(at_, &v)) ok_ = false;
        if (ok_) ++at_;
        return ok_ ? v : 0;
    }
    uint32_t U16() {
        uint32_t v = 0;
        if (ok_ && !table_.ReadUnsigned(at_, 2, &v)) ok_ = false;
        if (ok_) at_ += 2;
        return ok_ ? v : 0;
    }
    // A number of n bytes. Counts above four come only from form 19's
    // five-bit byte count: all its bytes are consumed and the low four
    // kept.
    uint32_t Number(int n) {
        // A width of 0 is a valid number of 0 that takes no bytes.
        if (!ok_ || n <= 0) return 0;
        uint32_t v = 0;
        if (decode_) {
            if (!table_.ReadUnsigned(at_, std::min(n, 4), &v)) ok_ = false;
        }
        // Moves past the whole number and checks that its last byte exists. For a number of 6
        // bytes, the low four are read and all six are passed.
        Skip(n);
        return ok_ ? v : 0;
    }
    // Passes n bytes that must lie in the section.
    void Skip(int n) {
        if (!ok_ || n <= 0) return;
        uint8_t last = 0;
        // If the last byte can be read, those before it lie in the section too, so one read is
        // enough.
        if (!table_.ReadByte(at_ + n - 1, &last)) {
            ok_ = false;
            return;
        }
        at_ += n;
    }

private:
    HouseNumberTable& table_;
    int64_t at_;
    bool ok_;
    bool decode_;
};

// The fixed part of forms 16 to 21 (the head's own byte or word and what
// its sub-kind adds), shared by ranges and extension items.
void PatternPart(NumberWalk& w, int form, HouseNumberRange* r) {
    // The same code runs when skipping. Numbers then come out as 0, but the bytes taken are the
    // same, and the skipping callers throw the range away.
    switch (form) {
        case 16: {
            const uint8_t g = w.Byte();
            r->letter = Letter(g);
            r->sub = g >> 5;
            r->sep = '-';
            if (r->sub == 2) {
                r->letter2 = Letter(w.Byte() >> 3);
            } else if (r->sub >= 3 && r->sub <= 5) {
                // The top two bits say how many number bytes follow, and the low six bits are
                // added above them: 0x41 followed by 0x05 is 5 + 256 = 261.
                const uint8_t e = w.Byte();
                const int n = e >> 6;
                r->extra = w.Number(n) + (uint32_t{e & 0x3Fu} << (8 * n));
            }
            break;
        }
        case 17: {
            // Unlike form 16, this form sets no separator, and its second letter belongs to
            // sub-kinds 2 to 4 and 6.
            const uint8_t h = w.Byte();
            r->letter = Letter(h);
            r->sub = h >> 5;
            if (r->sub >= 2 && r->sub <= 4) {
                r->letter2 = Letter(w.Byte() >> 3);
            } else if (r->sub == 5) {
                const uint8_t e = w.Byte();
                const int n = e >> 6;
                r->extra = w.Number(n) + (uint32_t{e & 0x3Fu} << (8 * n));
            } else if (r->sub == 6) {
                // Letter and byte count share this byte: 0x0A is the letter 'B' with a number of
                // one byte behind it.
                const uint8_t b = w.Byte();
                r->letter2 = Letter(b >> 3);
                r->extra = w.Number((b >> 1) & 3);
            }
            break;
        }
        case 18: {
            // Three letters of five bits under a one-bit sub-kind: 0x0443 is 'B', 'C', 'D' with
            // sub-kind 0.
            const uint32_t u = w.U16();
            r->letter = Letter(u >> 10);
            r->letter2 = Letter(u >> 5);
            r->letter3 = Letter(u);
            r->sub = static_cast<uint8_t>(u >> 15);
            break;
        }
        case 19: {
            // The sub-kind decides what the low five bits are: a letter, the number itself, or the
            // count of number bytes that follow.
            const uint8_t l = w.Byte();
            r->sub = l >> 5;
            r->sep = '-';
            if (r->sub == 1) {
                r->letter = Letter(l);
            } else if (r->sub == 2) {
                r->extra = l & 0x1F;
            } else if (r->sub == 3) {
                r->extra = w.Number(l & 0x1F);
            }
            break;
        }
        case 20: {
            // Bits 0 to 2 are the width, bit 3 picks a number of one or two bytes and the top half
            // is the sub-kind. 0x6B is sub-kind 6 with width 3: direction 'S' and a two-byte
            // number.
            const uint8_t m = w.Byte();
            r->width = m & 7;
            r->sub = m >> 4;
            const int k = (m & 0x08) ? 2 : 1;
            const int sub = r->sub;
            // Only sub-kinds 5 to 8, 10 and 15 take number bytes, so a change to these groups also
            // changes how far a skip moves.
            if (sub >= 1 && sub <= 4) {
                r->dir = kDirections[sub - 1];
            } else if (sub >= 5 && sub <= 8) {
                r->dir = kDirections[sub - 5];
                r->extra = w.Number(k);
            } else if (sub == 9) {
                r->sep = '-';
            } else if (sub == 10 || sub == 15) {
                r->sep = '-';
                r->extra = w.Number(k);
            } else if (sub >= 11 && sub <= 14) {
                r->dir = kDirections[sub - 11];
                r->sep = '-';
            }
            break;
        }
        case 21: {
            // The top three bits are the sub-kind, and it decides how the other 13 bits are cut
            // up.
            const uint32_t v = w.U16();
            r->sub = static_cast<uint8_t>(v >> 13);
            switch (r->sub) {
                case 0:
                case 1:
                case 2:
                    // The letter is in bits 8 to 12 and the width in bits 5 to 7. The low five
                    // bits are free for the sub-kind: a second width and a byte count in 1, a
                    // second letter in 2.
                    r->letter = Letter(v >> 8);
                    r->width = (v >> 5) & 7;
                    if (r->sub == 1) {
                        r->width2 = (v >> 2) & 7;
                        r->extra = w.Number(v & 3);
                    } else if (r->sub == 2) {
                        r->letter2 = Letter(v);
                    }
                    break;
                case 3:
                case 4:
                case 5:
                    // The number sits in the low ten bits, up to 1023, so no bytes follow the
                    // word.
                    r->dir = kDirectionPairs[(v >> 10) & 7][0];
                    r->dir2 = kDirectionPairs[(v >> 10) & 7][1];
                    r->extra = v & 0x3FF;
                    break;
                case 6:
                    r->dir = kDirections[(v >> 11) & 3];
                    r->dir2 = kDirections[(v >> 9) & 3];
                    r->width = (v >> 5) & 7;
                    r->width2 = (v >> 2) & 7;
                    r->extra = w.Number(v & 3);
                    break;
                default:
                    break;
            }
            break;
        }
        default:
            break;
    }
}

// k text codes into text (up to 15 characters kept, all codes consumed).
void TextCodes(NumberWalk& w, int k, char* text) {
    // Each code is one byte, so a skip can pass them at once and leaves text untouched.
    if (!w.decoding()) {
        w.Skip(k);
        return;
    }
    int length = 0;
    text[0] = 0;
    for (int i = 0; i < k; ++i) {
        const uint8_t c = w.Byte();
        // Byte gives 0 after the end of the section, and 0 would be read as the letter 'A', so the
        // loop must stop first.
        if (!w.ok()) break;
        AppendTextCode(c, text, &length);
    }
}

// The payload of a range of a form and number width; form 1 without a
// head byte too. reference: the first-side range for form 1's relative
// coding (numbers of 0 without one).
void RangePayload(NumberWalk& w, int form, int v, HouseNumberRange* r, const HouseNumberRange* reference) {
    // Forms that leave the switch with break go on to the two plain numbers at the end. Forms that
    // return have read their numbers themselves or have none, so swapping break and return changes
    // the size of the range.
    switch (form) {
        case 1:
            if (v == 1) {
                r->first = w.Byte();
                r->last = w.Byte();
            } else if (v == 2) {
                // Three bytes hold one end and the distance to the other. Bit 15 of the word tells
                // which end is stored: distance 4 with word 0x8064 is a range from 104 down to
                // 100, and with 0x0064 from 100 up to 104.
                const uint32_t c = w.Byte();
                const uint32_t word = w.U16();
                if (word & 0x8000) {
                    r->last = word & 0x7FFF;
                    r->first = r->last + c;
                } else {
                    r->first = word & 0x7FFF;
                    r->last = r->first + c;
                }
            } else if (v == 3) {
                // The first byte selects the coding: below 0x80 a distance and a base number,
                // below 0xC0 small steps from the reference range, and above that a range of zeros
                // with no more bytes.
                const uint8_t f = w.Byte();
                if (f < 0x80) {
                    // The distance is stored before the base, so the order of these two reads
                    // matters. Bytes 0x05, 10, 100 give 100 to 110, and 0x45 in front of the same
                    // numbers gives 110 to 100.
                    const uint32_t d = w.Number((f >> 2) & 3);
                    const uint32_t base = w.Number(f & 3);
                    r->first = f < 0x40 ? base : base + d;
                    r->last = f < 0x40 ? base + d : base;
                } else if (f < 0xC0) {
                    const uint32_t refFirst = reference ? reference->first : 0;
                    const uint32_t refLast = reference ? reference->last : 0;
                    // Each end moves by 0 to 3, with its own sign bit. Against a reference of 10
                    // to 20, 0x96 gives 11 to 18.
                    const uint32_t df = (f >> 2) & 3, dl = f & 3;
                    r->first = (f & 0x20) ? refFirst - df : refFirst + df;
                    r->last = (f & 0x10) ? refLast - dl : refLast + dl;
                } else {
                    r->first = r->last = 0;
                }
            }
            // V 0 (a head byte's width of 0): two numbers of no bytes.
            return;
        case 2: {
            // The block number takes the low 14 bits, and the top two choose one of four
            // directions.
            const uint32_t word = w.U16();
            r->block = word & 0x3FFF;
            r->dir = kDirections[word >> 14];
            break;
        }
        case 3: {
            const uint8_t b = w.Byte();
            r->letter = Letter(b >> 3);
            r->flag = (b >> 2) & 1;
            break;
        }
        case 4: {
            // Three bits for a direction pair leave 13 bits for the block number.
            const uint32_t word = w.U16();
            r->dir = kDirectionPairs[word >> 13][0];
            r->dir2 = kDirectionPairs[word >> 13][1];
            r->block = word & 0x1FFF;
            break;
        }
        case 5: {
            // Holds three extra high bits for each number. With v = 1 the bytes 0x8A, 0x10, 0x20
            // give 'W', 16 + 256 = 272 and 32 + 512 = 544.
            const uint8_t b = w.Byte();
            r->letter = (b & 0x80) ? 'W' : 'E';
            const uint32_t high = uint32_t{1} << (8 * v);
            r->first = w.Number(v) + ((b >> 3) & 7) * high;
            r->last = w.Number(v) + (b & 7) * high;
            return;
        }
        case 6:
            break;
        case 7: {
            const uint32_t word = w.U16();
            r->width = (word >> 12) & 7;
            r->block = word & 0xFFF;
            r->flag = static_cast<uint8_t>(word >> 15);
            break;
        }
        case 8:
        case 9: {
            // Both branches below pass the same n bytes, and the two plain numbers follow the
            // text.
            const int n = std::min<int>(w.Byte(), HouseNumberRange::kTextMax);
            r->textLength = static_cast<uint8_t>(n);
            if (w.decoding()) {
                for (int i = 0; i < n; ++i) r->text[i] = static_cast<char>(w.Byte());
                r->text[n] = 0;
            } else {
                w.Skip(n);
            }
            break;
        }
        // These forms take no bytes at all behind the head.
        case 10:
        case 11:
        case 12:
            return;
        case 13: {
            // Packs a letter, a byte count, a separator, the end to be marked and six high bits of
            // the part. 0x0AC1 followed by 0x05 puts '/' and part 261 on the first number and the
            // letter 'B' on the last.
            const uint32_t t = w.U16();
            const int g = (t >> 9) & 3;
            const uint32_t x = w.Number(g) + ((t & 0x3F) << (8 * g));
            const char letter = Letter(t >> 11);
            const char sep = kSeparators[(t >> 7) & 3];
            if (t & 0x40) {
                r->firstMark = sep;
                r->firstPart = x;
                r->lastMark = letter;
            } else {
                r->firstMark = letter;
                r->lastMark = sep;
                r->lastPart = x;
            }
            break;
        }
        case 14: {
            // The numbers are stored as first, its part, last, its part, so these four reads must
            // keep that order. A part of no bytes also has no separator.
            const uint8_t k = w.Byte();
            const int firstPartBytes = (k >> 4) & 3, lastPartBytes = k >> 6;
            r->first = w.Number(v);
            r->firstMark = firstPartBytes != 0 ? kSeparators[k & 3] : 0;
            r->firstPart = w.Number(firstPartBytes);
            r->last = w.Number(v);
            r->lastMark = lastPartBytes != 0 ? kSeparators[(k >> 2) & 3] : 0;
            r->lastPart = w.Number(lastPartBytes);
            return;
        }
        case 15: {
            // Bit 0 says whether a second letter byte follows. With one letter, the two bits of
            // how choose the ends that get it, and 3 marks both; with two letters, how 1 puts the
            // first byte's letter on the first number and how 2 swaps them.
            const uint8_t f = w.Byte();
            const int how = (f >> 1) & 3;
            if (f & 1) {
                // Read before how is looked at, because the byte is there even for values of how
                // that set no mark.
                const uint8_t g = w.Byte();
                if (how == 1) {
                    r->firstMark = Letter(f >> 3);
                    r->lastMark = Letter(g >> 3);
                } else if (how == 2) {
                    r->firstMark = Letter(g >> 3);
                    r->lastMark = Letter(f >> 3);
                }
            } else {
                const char c = Letter(f >> 3);
                if (how & 1) r->firstMark = c;
                if (how & 2) r->lastMark = c;
            }
            break;
        }
        case 16:
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            PatternPart(w, form, r);
            break;
        case 22: {
            // Three four-bit counts give the lengths of the fixed, first and last texts, which
            // follow in that order.
            const uint32_t a = w.U16();
            r->sub = static_cast<uint8_t>(a >> 13);
            const int k1 = (a >> 8) & 15, k2 = (a >> 4) & 15, k3 = a & 15;
            if (r->sub >= 4) {
                // From sub-kind 4 on the first group of codes is not kept, but its bytes still
                // have to be passed to reach the next text.
                w.Skip(k1);
            } else {
                TextCodes(w, k1, r->fixedText);
            }
            TextCodes(w, k2, r->firstText);
            TextCodes(w, k3, r->lastText);
            return;
        }
        default:
            // Forms outside 1 to 22 have no numbers and no payload.
            return;
    }
    r->first = w.Number(v);
    r->last = w.Number(v);
}

// The payload of an extension item: one number instead of two.
void ItemPayload(NumberWalk& w, int form, int v, HouseNumberRange* item) {
    // first and last both get the one number, so an item can be read like a range of a single
    // house. Forms that are not listed here take no bytes.
    switch (form) {
        case 1:
            break;
        case 14: {
            // The number comes before its part, as in a range, but the two mark bits have their
            // own meaning here: 0 is '-' and 1 is '/', and others give no mark.
            const uint8_t k = w.Byte();
            item->first = item->last = w.Number(v);
            item->firstMark = (k & 3) == 0 ? '-' : (k & 3) == 1 ? '/' : 0;
            item->firstPart = w.Number((k >> 4) & 3);
            return;
        }
        case 15:
            item->firstMark = Letter(w.Byte() >> 3);
            break;
        case 16:
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            PatternPart(w, form, item);
            break;
        case 22: {
            // The count of codes is in the upper half of the byte.
            const uint8_t b = w.Byte();
            TextCodes(w, b >> 4, item->firstText);
            return;
        }
        default:
            return;
    }
    item->first = item->last = w.Number(v);
}

}  // namespace

bool HouseNumberTable::ReadByte(int64_t position, uint8_t* value) {
    return position >= 0 && Read(static_cast<uint64_t>(position), value, 1);
}

// Little-endian, with missing high bytes taken as 0 since the buffer starts out zeroed. *value
// changes only on success.
bool HouseNumberTable::ReadUnsigned(int64_t position, int n, uint32_t* value) {
    if (n < 0 || n > 4 || position < 0) return false;
    uint8_t b[4] = {};
    if (!Read(static_cast<uint64_t>(position), b, static_cast<size_t>(n))) return false;
    *value = b[0] | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    return true;
}

// Gives true only when at least one set was read. On every failure setCount is 0, so the caller
// can rely on the count as well as on the result.
bool HouseNumberTable::ReadLinkNumbers(uint32_t k, LinkNumberBlock* out) {
    out->setCount = 0;
    if (!(mapType_ == 1 || mapType_ == 2 || mapType_ == 4)) return false;
    if (numberData_ == kNoPosition || !LinkHasNumbers(k)) return false;
    const int64_t at = FindLinkNumbers(k);
    // Data that runs out of the section ends the link's numbers.
    if (at < 0 || ReadNumberSets(at, out, variantB() && LinkHasSetByte(k)) < 0) {
        out->setCount = 0;
        return false;
    }
    return out->setCount >= 1;
}

// There is no table of positions: the numbers of link k are found by skipping those of the links
// before it, so the cost grows with k. Any wrong size in a skip would shift all later links.
int64_t HouseNumberTable::FindLinkNumbers(uint32_t k) {
    if (numberData_ == kNoPosition) return -1;
    int64_t at = static_cast<int64_t>(numberData_);
    for (uint32_t j = 0; j < k && at >= 0; ++j) {
        // A link without the flag has no bytes in the data and must not be skipped over.
        if (LinkHasNumbers(j)) at = SkipNumberSets(at, LinkHasSetByte(j));
    }
    return at;
}

// The sets begin with a byte of kinds, with a count and flags, or directly with a single range
// pair. Returns the position behind the last pair; setCount is written only after every pair was
// read.
int64_t HouseNumberTable::ReadNumberSets(int64_t position, LinkNumberBlock* block, bool hasSetByte) {
    *block = LinkNumberBlock{};
    NumberWalk w(*this, position, true);
    int sets = 1;
    int stored = 1;
    if (variantA() && setKindBytes_) {
        const uint8_t b = w.Byte();
        sets = 0;
        for (int kind = 0; kind < 5; ++kind) {
            // The top bit stands for kind 0: 0xA0 means two sets, of kinds 0 and 2, in that order.
            if (b & (0x80 >> kind)) block->kinds[sets++] = static_cast<uint8_t>(kind);
        }
        stored = sets;
    } else if (hasSetByte) {
        stored = w.Byte() & 7;
        // Sets past the fifth are passed over, their flags with them.
        sets = std::min(stored, static_cast<int>(LinkNumberBlock::kMaxSets));
        uint8_t flags[4] = {};
        // One flag byte serves two sets, so 5 sets have 3 flag bytes; the largest count, 7, needs
        // all four elements.
        for (int i = 0; i < (stored + 1) / 2; ++i) flags[i] = w.Byte();
        for (int i = 0; i < sets; ++i) {
            // Even sets use the lower half of the byte and odd sets the upper. The low two bits of
            // f go to the first side and the high two to the second, so 9 sets the first flag
            // there and the second flag here. They must be stored before the ranges are read, as
            // ReadRangePair carries them over.
            const int f = (flags[i / 2] >> (i % 2 == 0 ? 0 : 4)) & 15;
            uint32_t& a = block->firstSide[i].extension;
            uint32_t& b = block->secondSide[i].extension;
            if (f & 1) a |= kSetFlagFirst;
            if (f & 2) a |= kSetFlagSecond;
            if (f & 4) b |= kSetFlagFirst;
            if (f & 8) b |= kSetFlagSecond;
        }
    }
    int64_t at = w.at();
    for (int i = 0; i < stored && at >= 0; ++i) {
        // Sets that have no place in the block are still passed, so the returned position is
        // right.
        at = i < sets ? ReadRangePair(at, &block->firstSide[i], &block->secondSide[i]) : SkipRangePair(at);
    }
    if (at < 0) return -1;
    block->setCount = static_cast<uint8_t>(sets);
    return at;
}

// The first byte holds parity and size code for both sides: 0x59 is parity 1 and size 1 for the
// first, parity 2 and size 1 for the second. A parity of 0 means that the side has no bytes.
int64_t HouseNumberTable::ReadRangePair(int64_t position, HouseNumberRange* firstSide, HouseNumberRange* secondSide) {
    uint8_t q = 0;
    if (!ReadByte(position, &q)) return -1;
    int64_t at = position + 1;
    // Each side starts from an empty range but keeps the set flags read
    // before it.
    const auto reset = [](HouseNumberRange* r, int parity) {
        const uint32_t flags = r->extension & kSetFlags;
        *r = HouseNumberRange{};
        r->extension = flags;
        r->parity = static_cast<uint8_t>(parity);
    };
    reset(firstSide, q >> 6);
    reset(secondSide, (q >> 2) & 3);
    if (firstSide->parity != 0) at = ReadRange(at, firstSide, nullptr, (q >> 4) & 3);
    // Comes after the first side because its range may be stored as steps from that one.
    if (at >= 0 && secondSide->parity != 0) at = ReadRange(at, secondSide, firstSide, q & 3);
    return at;
}

// Size codes 1 to 3 mean form 1 with that number width and no head byte. Size code 0 puts a head
// byte in front that names form and width.
int64_t HouseNumberTable::ReadRange(int64_t position, HouseNumberRange* range, const HouseNumberRange* reference,
                                    int sizeCode) {
    NumberWalk w(*this, position, true);
    int form = 1, v = sizeCode;
    if (sizeCode == 0) {
        const uint8_t head = w.Byte();
        v = head & 3;
        // The form has four bits in variant A and five in variant B. In neither variant it becomes
        // 0, which has no payload.
        form = variantA() ? head >> 4 : variantB() ? head >> 3 : 0;
    }
    range->form = static_cast<uint8_t>(form);
    RangePayload(w, form, v, range, reference);
    // Must run before the parity is translated below, because it looks for the stored value 3.
    int64_t at = ReadExtensionRef(w.at(), range);
    if (at < 0) return -1;
    if (variantB()) {
        // Variant B does not store odd and even apart: stored 1 becomes 1 or 2 after the first
        // number, so 101 gives 1 and 100 gives 2. Stored 2 and 3 move up to 3 and 4.
        switch (range->parity) {
            case 1:
                range->parity = (range->first & 1) ? 1 : 2;
                break;
            case 2:
                range->parity = 3;
                break;
            case 3:
                range->parity = 4;
                break;
            default:
                break;
        }
    }
    return at;
}

// Only variant B ranges with stored parity 3 have an extension list; for others the position comes
// back unchanged.
int64_t HouseNumberTable::ReadExtensionRef(int64_t position, HouseNumberRange* range) {
    if (position < 0) return -1;
    if (!variantB() || range->parity != 3) return position;
    int items = 0;
    return SkipExtension(position, range, &items);
}

// Walks over a list and notes in range where it begins. The first byte holds the parity, a
// shared-head bit, a long-count bit and a count up to 15: 0x63 is parity 1 and three items with a
// shared head. range and itemCount may be null.
int64_t HouseNumberTable::SkipExtension(int64_t position, HouseNumberRange* range, int* itemCount) {
    NumberWalk w(*this, position, false);
    const uint8_t x = w.Byte();
    int count = x & 15;
    // The long count replaces the short one and reaches 255.
    if (x & 0x10) count = w.Byte();
    const bool shared = (x & 0x20) != 0;
    uint8_t head = shared ? w.Byte() : 0;
    int64_t at = w.at();
    for (int i = 0; i < count && at >= 0; ++i) {
        // Without a shared head each item has its own, so it is read again on every turn.
        if (!shared) {
            if (!ReadByte(at, &head)) return -1;
            ++at;
        }
        at = SkipExtensionItem(at, head >> 3, head & 3);
    }
    if (at < 0) return -1;
    if (itemCount) *itemCount = count;
    if (range) {
        // Replaces the 3 that only announced the list with the parity the list itself gives.
        range->parity = x >> 6;
        // Positions are kept in 30 bits; a list past them cannot be named.
        if (count > 0 && static_cast<uint64_t>(position) <= HouseNumberRange::kExtensionPositionMask) {
            range->extension =
                (range->extension & ~HouseNumberRange::kExtensionPositionMask) | static_cast<uint32_t>(position);
        }
    }
    return at;
}

// Runs the same payload code as ReadExtensionItem into a scratch range, so both move equally far.
int64_t HouseNumberTable::SkipExtensionItem(int64_t position, int form, int sizeCode) {
    NumberWalk w(*this, position, false);
    HouseNumberRange scratch;
    ItemPayload(w, form, sizeCode, &scratch);
    return w.at();
}

// position must be behind the item's head byte, as form and size code come from the caller.
int64_t HouseNumberTable::ReadExtensionItem(int64_t position, int form, int sizeCode, HouseNumberRange* item) {
    *item = HouseNumberRange{};
    item->form = static_cast<uint8_t>(form);
    NumberWalk w(*this, position, true);
    ItemPayload(w, form, sizeCode, item);
    return w.at();
}

// Must take the same bytes as ReadNumberSets for the same link.
int64_t HouseNumberTable::SkipNumberSets(int64_t position, bool hasSetByte) {
    NumberWalk w(*this, position, false);
    int pairs = 1;
    if (variantA() && setKindBytes_) {
        const uint8_t b = w.Byte();
        pairs = 0;
        // Counts the top five bits, one pair for each kind present.
        for (int kind = 0; kind < 5; ++kind) pairs += (b >> (7 - kind)) & 1;
    } else if (hasSetByte) {
        pairs = w.Byte() & 7;
        w.Skip((pairs + 1) / 2);
    }
    int64_t at = w.at();
    for (int i = 0; i < pairs && at >= 0; ++i) at = SkipRangePair(at);
    return at;
}

int64_t HouseNumberTable::SkipRangePair(int64_t position) {
    uint8_t q = 0;
    if (!ReadByte(position, &q)) return -1;
    int64_t at = position + 1;
    // The bit fields are those of ReadRangePair, and here too a side with parity 0 has no bytes.
    if (q >> 6) at = SkipRange(at, q >> 6, (q >> 4) & 3);
    if (at >= 0 && ((q >> 2) & 3)) at = SkipRange(at, (q >> 2) & 3, q & 3);
    return at;
}

int64_t HouseNumberTable::SkipRange(int64_t position, int storedParity, int sizeCode) {
    NumberWalk w(*this, position, false);
    int form = 1, v = sizeCode;
    if (sizeCode == 0) {
        const uint8_t head = w.Byte();
        v = head & 3;
        form = variantA() ? head >> 4 : variantB() ? head >> 3 : 0;
    }
    HouseNumberRange scratch;
    // No reference is needed: the relative coding takes no further bytes, and the values are
    // thrown away.
    RangePayload(w, form, v, &scratch, nullptr);
    int64_t at = w.at();
    // The stored parity is passed in by the caller because the scratch range has none, and without
    // this step the walk would stop in front of the list.
    if (at >= 0 && variantB() && storedParity == 3) at = SkipExtension(at, nullptr, nullptr);
    return at;
}

}  // namespace nav::search
