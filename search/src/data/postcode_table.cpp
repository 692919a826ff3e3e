/*
 * Reads the postcode section of a map, in which a region can hold two sets of codes (kind 0 and
 * kind 1), each stored as packed numbers or as text. Open loads the region headers; SelectSet then
 * works out where one set's tables lie, and the text, position, link and search methods read that
 * set from the stream, code by code. The selection is shared state: GetNumberedCodeText replaces
 * it, so a caller working through another set must select that set again afterwards.
 */
#include "nav/search/postcode_table.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "nav/core/byte_reader.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_text.h"
#include "nav/mapdb/mapdb_errors.h"
#include "nav/text/text.h"
#include "sub_file.h"

namespace nav::search {

namespace {

constexpr uint64_t kPostcodeCountsAt = 512;
constexpr uint64_t kFlagsAt = 518;

// Bytes of one stored number for a count of digits in all.
int BytesForDigits(int digits) {
    // Each limit is the longest count of digits whose highest value still fits: 99 in one byte,
    // 9999 in two, 9999999 in three. Five digits take three bytes because 99999 is above 65535.
    if (digits < 3) return 1;
    if (digits < 5) return 2;
    if (digits < 8) return 3;
    return 4;
}

// How a typed text stands to a code, element by element (units, or code
// points where a surrogate pair is one and a lone surrogate stands for
// itself).
enum class CodeOrder { kEqual, kTypedIsShorterPrefix, kCodeIsShorterPrefix, kTypedBefore, kTypedAfter };

// Needs k inside t. It moves k on by at least one unit even when nothing was decoded, so the loop
// in CompareWithCode must end.
char32_t NextCodeElement(std::u16string_view t, size_t& k, bool units) {
    char32_t element = t[k];
    const int taken = units ? 0 : DecodeUtf16CodePoint(t.data() + k, t.size() - k, element);
    k += taken > 0 ? static_cast<size_t>(taken) : 1;
    return element;
}

// The choice of units or code points changes the order: U+1F600 against U+FF21 sorts before it by
// units (0xD83D is lower) and after it by code points.
CodeOrder CompareWithCode(std::u16string_view typed, std::u16string_view code, bool units) {
    size_t i = 0, j = 0;
    while (i < typed.size() && j < code.size()) {
        const char32_t a = NextCodeElement(typed, i, units), b = NextCodeElement(code, j, units);
        if (a != b) return a < b ? CodeOrder::kTypedBefore : CodeOrder::kTypedAfter;
    }
    // Reached only when the shared part is equal, so whatever is left on one side makes the other
    // side a prefix.
    if (i < typed.size()) return CodeOrder::kCodeIsShorterPrefix;
    if (j < code.size()) return CodeOrder::kTypedIsShorterPrefix;
    return CodeOrder::kEqual;
}

enum class CodeStep { kCollect, kSkip, kStop };

// Turns an order into an action for a scan over ascending codes. kStop relies on that sorting:
// once a code is past the text, later ones cannot match either.
CodeStep PostcodeStep(int mode, int comparison, CodeOrder o) {
    if (mode == PostcodeTable::kFindExact) {
        switch (o) {
        case CodeOrder::kEqual: return CodeStep::kCollect;
        case CodeOrder::kTypedBefore:
        case CodeOrder::kTypedIsShorterPrefix: return CodeStep::kStop;
        // A shorter code that the text begins with sorts before it: the
        // code sought may still follow (12 before 123).
        case CodeOrder::kCodeIsShorterPrefix:
        case CodeOrder::kTypedAfter: return CodeStep::kSkip;
        }
    }
    // The codes must begin with the text: typed 12 collects 12, 120 and 129, then stops at 13.
    if (comparison == PostcodeTable::kTextIsPrefix) {
        switch (o) {
        case CodeOrder::kEqual:
        case CodeOrder::kTypedIsShorterPrefix: return CodeStep::kCollect;
        case CodeOrder::kTypedBefore: return CodeStep::kStop;
        case CodeOrder::kCodeIsShorterPrefix:
        case CodeOrder::kTypedAfter: return CodeStep::kSkip;
        }
    }
    // Here the code must begin the text: typed 1234 collects 12, 123 and 1234, skips 122 and stops
    // at 12345.
    switch (o) {
    case CodeOrder::kEqual:
    case CodeOrder::kCodeIsShorterPrefix: return CodeStep::kCollect;
    case CodeOrder::kTypedBefore:
    case CodeOrder::kTypedIsShorterPrefix: return CodeStep::kStop;
    case CodeOrder::kTypedAfter: return CodeStep::kSkip;
    }
    return CodeStep::kStop;
}

}  // namespace

// Any error return leaves the reader closed. Links are optional: if their head cannot be read, the
// codes stay usable and GetCodeLink answers -1.
int PostcodeTable::Open(MapDb* db) {
    Close();
    uint8_t counts[2];
    // Cards without the table keep its section empty.
    const int opened =
        OpenSubFile(db, kSlotPostcodeTable, kMagic, kPostcodeCountsAt, counts, &stream_, &sectionBytes_);
    if (opened != 0) {
        Close();
        return opened;
    }
    const size_t r = counts[0];
    linkFlag_ = counts[1];
    width_ = MapTextDecoder(db).width();
    // Region flags, then the four word arrays and the trailer offset.
    const size_t b = (kFlagsAt + r + 3) & ~size_t{3};
    const size_t span = b - kFlagsAt + 16 * r + 4;
    try {
        std::vector<uint8_t> raw(span);
        if (!ReadExactAt(*stream_, kFlagsAt, raw.data(), raw.size())) {
            Close();
            return kMapErrFormat;
        }
        ByteReader in(raw);
        regions_.resize(r);
        for (Region& g : regions_) g.flags = in.u8();
        in.seek(b - kFlagsAt);
        // Each array runs over all regions before the next one begins, so these loops cannot be
        // merged into one.
        for (Region& g : regions_) g.descriptor[0] = in.u32le();
        for (Region& g : regions_) g.offset[0] = in.u32le();
        for (Region& g : regions_) g.descriptor[1] = in.u32le();
        for (Region& g : regions_) g.offset[1] = in.u32le();
        if (!in.ok()) {
            Close();
            return kMapErrFormat;
        }
    } catch (const std::bad_alloc&) {
        Close();
        return kMapErrNoMemory;
    }
    uint32_t before[2] = {0, 0};
    for (Region& g : regions_) {
        for (int k = 0; k < 2; ++k) {
            // Holds how many codes of kind k the earlier regions have; GetNumberedCodeText uses it
            // to turn a number that runs across regions into an index within one.
            g.before[k] = before[k];
            // At most 255 regions of 24-bit counts: no wrap.
            before[k] += g.count(k);
        }
    }
    if (linkFlag_ != 0) {
        // A table whose head does not fit has no links; records past the
        // section do not count.
        const uint64_t at = b + 16 * uint64_t{r} + 4;
        uint8_t head[4 + 4 * 255];
        if (ReadExactAt(*stream_, at, head, 4 + 4 * r)) {
            linkRecordsAt_ = at + 4 + 4 * r;
            // Counts the whole six-byte records between the head and the end of the section; zero
            // if the head already reaches the end.
            const uint64_t room = sectionBytes_ > linkRecordsAt_ ? (sectionBytes_ - linkRecordsAt_) / 6 : 0;
            linkTotal_ = static_cast<uint32_t>(std::min<uint64_t>(GetU32le(head), room));
            try {
                linkWords_.resize(r);
            } catch (const std::bad_alloc&) {
                Close();
                return kMapErrNoMemory;
            }
            for (size_t k = 0; k < r; ++k) linkWords_[k] = GetU32le(head + 4 + 4 * k);
        }
    }
    return kMapOk;
}

// The selection must be cleared too: SelectSet returns early on a matching region and kind before
// it looks at the stream.
void PostcodeTable::Close() {
    stream_.reset();
    regions_.clear();
    sectionBytes_ = 0;
    linkFlag_ = 0;
    linkRecordsAt_ = 0;
    linkTotal_ = 0;
    linkWords_.clear();
    selRegion_ = kNoRegion;
    selKind_ = -1;
    codes_ = 0;
}

// Members change only after every check has passed, so a refused call leaves the former selection
// in force. A set without codes is refused.
int PostcodeTable::SelectSet(int kind, int region) {
    if (kind != 0 && kind != 1) return -1;
    if (region == selRegion_ && kind == selKind_) return 0;
    if (!stream_ || region < 0 || region >= regionCount()) return -1;
    const Region& g = regions_[static_cast<size_t>(region)];
    // Bit 31 marks numeric codes, bits 24 to 27 give the digits before the separator, bits 28 to
    // 30 those after it, and the low 24 bits the count. So 0xB20003E8 means 1000 numeric codes of
    // 2 + 3 digits.
    const uint32_t d = g.descriptor[kind];
    const uint32_t c = d & 0xFFFFFF;
    if (c == 0) return -1;
    const bool numeric = (d & 0x80000000u) != 0;
    const int digits2 = static_cast<int>((d >> 28) & 7), digits1 = static_cast<int>((d >> 24) & 0xF);
    const uint64_t s = g.offset[kind];
    uint8_t n = 0;
    if (!ReadExactAt(*stream_, s, &n, 1)) return -1;
    uint64_t at = s + 1;
    // Two-byte initials start at an even offset, and the table of first indexes after them at a
    // multiple of four.
    if (width_ == 2 && (at & 1)) ++at;
    const uint64_t initials = at;
    at += uint64_t{n} * static_cast<uint64_t>(width_);
    at = (at + 3) & ~uint64_t{3};
    const uint64_t firsts = at;
    at += 4 * uint64_t{n};
    const uint64_t positions = at;
    // Only kind 0 has positions, eight bytes a code, which is why GetCodePosition refuses kind 1.
    if (kind == 0) at += 8 * uint64_t{c};
    uint64_t refs = 0;
    uint64_t end = at;
    if (!numeric) {
        refs = at;
        at += 4 * uint64_t{c};
        // For text codes only the start of the characters is checked here, as each reference
        // carries its own place and length; GetCodeText returns -1 if such a read fails.
        end = at;
    } else {
        end = at + uint64_t{c} * static_cast<uint64_t>(BytesForDigits(digits1 + digits2));
    }
    // A set whose tables or numbers run past the section is refused.
    if (end > sectionBytes_) return -1;
    selRegion_ = region;
    selKind_ = kind;
    dash_ = (g.flags & 0x80) != 0;
    numeric_ = numeric;
    digits1_ = digits1;
    digits2_ = digits2;
    bytesPerCode_ = BytesForDigits(digits1 + digits2);
    codes_ = c;
    groups_ = n;
    initialsAt_ = initials;
    firstsAt_ = firsts;
    positionsAt_ = positions;
    refsAt_ = refs;
    dataAt_ = at;
    return 0;
}

// Writes no terminator and cuts the text to the smaller of maxLength and kMaxCodeText. Returns the
// units written, 0 when there is no room, -1 without a selection, for an index past the set or on
// a failed read.
int PostcodeTable::GetCodeText(uint32_t i, int maxLength, char16_t* out) {
    if (!stream_ || selKind_ < 0 || i >= codes_) return -1;
    const int cap = std::min(maxLength, kMaxCodeText);
    if (cap <= 0) return 0;
    if (numeric_) {
        uint8_t b[4] = {};
        const size_t k = static_cast<size_t>(bytesPerCode_);
        if (!ReadExactAt(*stream_, dataAt_ + uint64_t{i} * k, b, k)) return -1;
        uint32_t v = 0;
        // The lowest byte is stored first, so the value is built from the last byte down.
        for (size_t j = k; j-- > 0;) v = (v << 8) | b[j];
        char text[64];
        int n = 0;
        if (digits2_ == 0) {
            n = std::snprintf(text, sizeof text, "%0*u", digits1_, v);
        } else {
            // With 2 + 3 digits, 12345 splits into 12 and 345. Zero padding keeps short values at
            // full width: 1005 becomes "01 005", or "01-005" with the dash flag.
            uint32_t scale = 1;
            for (int j = 0; j < digits2_; ++j) scale *= 10;
            n = std::snprintf(text, sizeof text, "%0*u%c%0*u", digits1_, v / scale, dash_ ? '-' : ' ', digits2_,
                              v % scale);
        }
        n = std::clamp(n, 0, std::min(cap, static_cast<int>(sizeof text) - 1));
        for (int j = 0; j < n; ++j) out[j] = static_cast<char16_t>(static_cast<unsigned char>(text[j]));
        return n;
    }
    uint8_t ref[4];
    if (!ReadExactAt(*stream_, refsAt_ + 4 * uint64_t{i}, ref, 4)) return -1;
    // The high byte is the length and the low 24 bits the start, counted in characters and
    // therefore scaled by the width.
    const uint32_t e = GetU32le(ref);
    const int n = std::min(static_cast<int>(e >> 24), cap);
    const size_t w = static_cast<size_t>(width_);
    uint8_t chars[kMaxCodeText * 2];
    if (!ReadExactAt(*stream_, dataAt_ + uint64_t{e & 0xFFFFFF} * w, chars, static_cast<size_t>(n) * w)) return -1;
    // Two-byte characters are little-endian units; one-byte ones are taken
    // as the unit of the same value.
    for (int j = 0; j < n; ++j) {
        const size_t at = static_cast<size_t>(j) * w;
        out[j] = w == 2 ? static_cast<char16_t>(chars[at] | (chars[at + 1] << 8)) : static_cast<char16_t>(chars[at]);
    }
    return n;
}

int PostcodeTable::GetCodePosition(uint32_t i, uint32_t* x, uint32_t* y) {
    if (!stream_ || selKind_ != 0 || i >= codes_) return -1;
    uint8_t b[8];
    if (!ReadExactAt(*stream_, positionsAt_ + 8 * uint64_t{i}, b, sizeof b)) return -1;
    *x = GetU32le(b);
    *y = GetU32le(b + 4);
    return 0;
}

int PostcodeTable::GetCodeLink(uint32_t i, int16_t* column, int16_t* row, uint16_t* word) {
    if (!stream_ || linkFlag_ == 0 || selKind_ != 0 || i >= codes_) return -1;
    if (static_cast<size_t>(selRegion_) >= linkWords_.size()) return -1;
    const uint32_t w = linkWords_[static_cast<size_t>(selRegion_)];
    if ((w & 0x80000000u) == 0) return -1;
    // The low 31 bits name the region's first record and its codes follow in order: word
    // 0x80000064 with i = 5 gives record 105. Bit 31 clear means the region has no links.
    const uint64_t record = uint64_t{w & 0x7FFFFFFFu} + i;
    if (record >= linkTotal_) return -1;
    uint8_t b[6];
    if (!ReadExactAt(*stream_, linkRecordsAt_ + 6 * record, b, sizeof b)) return -1;
    *word = GetU16le(b);
    *column = static_cast<int16_t>(GetU16le(b + 2));
    *row = static_cast<int16_t>(GetU16le(b + 4));
    return 0;
}

// Steps by the character width but compares only the first byte of each entry. On success first is
// the index in the set where that group of codes begins.
int PostcodeTable::FindInitial(uint8_t b, uint32_t* first) {
    if (!stream_ || selKind_ < 0) return -1;
    const size_t w = static_cast<size_t>(width_);
    uint8_t initials[255 * 2];
    const size_t n = static_cast<size_t>(groups_);
    if (!ReadExactAt(*stream_, initialsAt_, initials, n * w)) return -1;
    for (size_t k = 0; k < n; ++k) {
        if (initials[k * w] != b) continue;
        uint8_t word[4];
        if (!ReadExactAt(*stream_, firstsAt_ + 4 * k, word, sizeof word)) return -1;
        *first = GetU32le(word);
        return 0;
    }
    return -1;
}

// Needs a set chosen with SelectSet and room for maxCount indexes in out. Returns how many were
// written; a failed read ends the scan and keeps those found so far.
int PostcodeTable::FindCodes(int mode, uint32_t start, const char16_t* text, int length, int maxCount, uint32_t* out,
                             int comparison) {
    if ((mode != kFindExact && mode != kFindPrefix) || length <= 0 || maxCount <= 0) return 0;
    // The groups are keyed by the first byte of the text's UTF-8 form.
    char lead[8];
    const std::u16string_view typed(text, static_cast<size_t>(length));
    // Two units are converted so that a surrogate pair stays whole. A text starting with U+00C9
    // has the lead byte 0xC3.
    if (Utf16ToUtf8(typed.substr(0, 2), lead) == 0) return 0;
    uint32_t first = 0;
    if (FindInitial(static_cast<uint8_t>(lead[0]), &first) != 0) return 0;
    const bool units = mode == kFindPrefix && comparison == kTextIsPrefix;
    int found = 0;
    char16_t code[kMaxCodeText];
    // A caller can go on after a full batch by passing the last index plus one as start. The end
    // of the group is not tested; the sorting stops the scan.
    for (uint32_t i = std::max(first, start); i < codes_ && found < maxCount; ++i) {
        const int n = GetCodeText(i, kMaxCodeText, code);
        if (n < 0) break;
        const std::u16string_view text16(code, static_cast<size_t>(n));
        const CodeStep step = PostcodeStep(mode, comparison, CompareWithCode(typed, text16, units));
        if (step == CodeStep::kStop) break;
        if (step == CodeStep::kCollect) out[found++] = i;
    }
    return found;
}

// Finds the region by the running counts of kind 1: with 100 codes in the first region and 50 in
// the second, number 120 is index 20 of the second. Returns 0 when no region holds the number or
// the read fails.
int PostcodeTable::GetNumberedCodeText(uint32_t number, int maxLength, char16_t* out) {
    for (int r = 0; r < regionCount(); ++r) {
        const Region& g = regions_[static_cast<size_t>(r)];
        // Below before[1] the unsigned difference wraps, which the second test catches whatever
        // the count. An empty region never matches.
        if (number - g.before[1] >= g.count(1) || number < g.before[1]) continue;
        if (SelectSet(1, r) != 0) return 0;
        return std::max(0, GetCodeText(number - g.before[1], maxLength, out));
    }
    return 0;
}

}  // namespace nav::search
