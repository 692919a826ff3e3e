// The test of one typed house number against one range of a link side:
// whether the text is a number of the range written in the range's form,
// where along the link it lies, and in the nearest mode which number of
// the range comes closest.
#include <algorithm>
#include <cstring>
#include <limits>

#include "nav/search/house_number_table.h"
#include "nav/search/house_numbers.h"

namespace nav::search {

namespace {

bool HmIsDigit(char c) { return c >= '0' && c <= '9'; }

char HmUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool HmIsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// One digit group from *at up to the first non-digit: false when it is
// empty or longer than the longest group a house number may have. Groups
// are kept in 64 bits, so no typed number wraps into a stored one.
bool HmDigitGroup(const char* t, size_t len, size_t* at, uint64_t* value) {
    size_t k = *at;
    uint64_t v = 0;
    while (k < len && HmIsDigit(t[k])) {
        if (k - *at >= static_cast<size_t>(kMaxDigitGroup)) return false;
        v = v * 10 + static_cast<uint64_t>(t[k] - '0');
        ++k;
    }
    if (k == *at) return false;
    *at = k;
    *value = v;
    return true;
}

// Digits only from at to the end (none gives 0).
bool HmDigitsToEnd(const char* t, size_t len, size_t at, uint64_t* value) {
    if (at == len) {
        *value = 0;
        return true;
    }
    return HmDigitGroup(t, len, &at, value) && at == len;
}

// A typed pattern, element by element.
enum HmElementKind : uint8_t {
    kHmChar,    // this character exactly
    kHmUpper,   // this character, the typed one taken in upper case
    kHmSep,     // the separator ('~' too where extension items allow it)
    kHmFixed,   // a digit group of this value
    kHmNumber,  // the varying number
};

struct HmElement {
    HmElementKind kind;
    uint32_t value;
};

struct HmPattern {
    HmElement el[6];
    int count = 0;
    void Add(HmElementKind kind, uint32_t value) { el[count++] = HmElement{kind, value}; }
    void Char(char c) { Add(kHmChar, static_cast<unsigned char>(c)); }
};

// Runs a pattern from the first typed character. With trailingFree, text
// after a varying number that ends the pattern is not looked at;
// otherwise the pattern must take the whole text.
bool HmRunPattern(const char* t, size_t len, const HmPattern& p, char sep, bool tildeSep, bool trailingFree,
                  uint64_t* n) {
    size_t at = 0;
    bool haveN = false;
    for (int k = 0; k < p.count; ++k) {
        const HmElement& e = p.el[k];
        switch (e.kind) {
            case kHmChar:
                if (at >= len || static_cast<unsigned char>(t[at]) != e.value) return false;
                ++at;
                break;
            case kHmUpper:
                if (at >= len || static_cast<unsigned char>(HmUpper(t[at])) != e.value) return false;
                ++at;
                break;
            case kHmSep:
                if (at >= len || sep == 0 || !(t[at] == sep || (tildeSep && t[at] == '~'))) return false;
                ++at;
                break;
            case kHmFixed: {
                uint64_t v = 0;
                if (!HmDigitGroup(t, len, &at, &v) || v != e.value) return false;
                break;
            }
            case kHmNumber:
                if (!HmDigitGroup(t, len, &at, n)) return false;
                haveN = true;
                break;
        }
    }
    const bool endsInNumber = p.count > 0 && p.el[p.count - 1].kind == kHmNumber;
    if (at != len && !(trailingFree && endsInNumber)) return false;
    return haveN;
}

// The typed pattern of forms 16 to 21 by sub-kind; false for sub-kinds
// that print nothing.
bool HmDecoratedPattern(const HouseNumberRange& r, HmPattern* p) {
    const uint32_t extra = r.extra;
    switch (r.form) {
        case 16:
            switch (r.sub) {
                case 0: p->Char(r.letter); p->Add(kHmSep, 0); p->Add(kHmNumber, 0); return true;
                case 1: p->Char(r.letter); p->Char(r.letter); p->Add(kHmSep, 0); p->Add(kHmNumber, 0); return true;
                case 2: p->Char(r.letter); p->Char(r.letter2); p->Add(kHmSep, 0); p->Add(kHmNumber, 0); return true;
                case 3: p->Char(r.letter); p->Add(kHmFixed, extra); p->Add(kHmSep, 0); p->Add(kHmNumber, 0); return true;
                case 4: p->Add(kHmFixed, extra); p->Char(r.letter); p->Add(kHmSep, 0); p->Add(kHmNumber, 0); return true;
                case 5: p->Add(kHmNumber, 0); p->Add(kHmSep, 0); p->Add(kHmFixed, extra); p->Char(r.letter); return true;
                default: return false;
            }
        case 17:
            switch (r.sub) {
                case 0: p->Char(r.letter); p->Add(kHmNumber, 0); return true;
                case 1: p->Char(r.letter); p->Char(r.letter); p->Add(kHmNumber, 0); return true;
                case 2: p->Char(r.letter); p->Char(r.letter2); p->Add(kHmNumber, 0); return true;
                case 3: p->Add(kHmNumber, 0); p->Char(r.letter); p->Char(r.letter2); return true;
                case 4: p->Char(r.letter); p->Add(kHmNumber, 0); p->Char(r.letter2); return true;
                case 5: p->Add(kHmFixed, extra); p->Char(r.letter); p->Add(kHmNumber, 0); return true;
                case 6: p->Add(kHmFixed, extra); p->Char(r.letter); p->Char(r.letter2); p->Add(kHmNumber, 0); return true;
                default: return false;  // sub-kind 7 has its own reading
            }
        case 18:
            if (r.sub == 0) {
                p->Char(r.letter); p->Char(r.letter2); p->Add(kHmNumber, 0); p->Char(r.letter3);
            } else {
                p->Char(r.letter); p->Char(r.letter2); p->Char(r.letter3); p->Add(kHmNumber, 0);
            }
            return true;
        case 19:
            switch (r.sub) {
                case 0: p->Add(kHmSep, 0); p->Add(kHmNumber, 0); return true;
                case 1: p->Add(kHmSep, 0); p->Char(r.letter); p->Add(kHmNumber, 0); return true;
                case 2:
                case 3: p->Add(kHmSep, 0); p->Add(kHmFixed, extra); p->Add(kHmSep, 0); p->Add(kHmNumber, 0); return true;
                default: return false;
            }
        case 20:
            if (r.sub == 0) {
                p->Add(kHmNumber, 0);
            } else if (r.sub <= 4) {
                p->Char(r.dir); p->Add(kHmNumber, 0);
            } else if (r.sub <= 8) {
                p->Add(kHmFixed, extra); p->Char(r.dir); p->Add(kHmNumber, 0);
            } else if (r.sub == 9) {
                p->Add(kHmSep, 0); p->Add(kHmNumber, 0);
            } else if (r.sub == 10) {
                p->Add(kHmSep, 0); p->Add(kHmFixed, extra); p->Add(kHmSep, 0); p->Add(kHmNumber, 0);
            } else if (r.sub <= 14) {
                p->Add(kHmSep, 0); p->Char(r.dir); p->Add(kHmNumber, 0);
            } else {
                p->Add(kHmFixed, extra); p->Add(kHmSep, 0); p->Add(kHmNumber, 0);
            }
            return true;
        case 21:
            switch (r.sub) {
                case 0: p->Char(r.letter); p->Add(kHmNumber, 0); return true;
                case 1: p->Add(kHmFixed, extra); p->Char(r.letter); p->Add(kHmNumber, 0); return true;
                case 2: p->Char(r.letter); p->Char(r.letter2); p->Add(kHmNumber, 0); return true;
                case 3:
                case 4:
                case 5:
                case 6: p->Char(r.dir); p->Add(kHmFixed, extra); p->Char(r.dir2); p->Add(kHmNumber, 0); return true;
                default: return false;
            }
        default:
            return false;
    }
}

// Form 17 sub-kind 7 (12A034): D1, the letter, D2 with n = D1 x 1000 + D2
// inside the range's ends, whichever way round they are stored. D2 is the
// last three digits of n, so a larger group is another number.
bool HmBlockThousands(const char* t, size_t len, const HouseNumberRange& r, uint64_t* n) {
    size_t at = 0;
    uint64_t high = 0, low = 0;
    if (!HmDigitGroup(t, len, &at, &high)) return false;
    if (at >= len || t[at] != r.letter) return false;
    ++at;
    if (!HmDigitGroup(t, len, &at, &low) || low >= 1000) return false;
    const uint64_t v = high * 1000 + low;
    if (v < std::min(r.first, r.last) || v > std::max(r.first, r.last)) return false;
    *n = v;
    return true;
}

// Forms 8 and 9: the text (then '-' for form 9) and the trailing digits.
bool HmTextThenNumber(const char* t, size_t len, const HouseNumberRange& r, uint64_t* n) {
    size_t j = len;
    while (j > 0 && HmIsDigit(t[j - 1])) --j;
    const size_t textLength = std::min<size_t>(r.textLength, HouseNumberRange::kTextMax);
    const size_t prefix = textLength + (r.form == 9 ? 1 : 0);
    if (j != prefix || std::memcmp(t, r.text, textLength) != 0) return false;
    if (r.form == 9 && t[textLength] != '-') return false;
    size_t at = j;
    return HmDigitGroup(t, len, &at, n) && at == len;
}

// Forms 13 to 15: the leading digits, then nothing, one letter as the last
// character, or '-' or '/' and digits only.
bool HmMarkedNumber(const char* t, size_t len, uint64_t* n) {
    size_t at = 0;
    if (!HmDigitGroup(t, len, &at, n)) return false;
    if (at == len) return true;
    if (t[at] >= 'A' && t[at] <= 'Z') return at + 1 == len;
    uint64_t part = 0;
    if (t[at] == '-' || t[at] == '/') return HmDigitsToEnd(t, len, at + 1, &part);
    return false;
}

// The varying number of the typed text read by the range's pattern (forms
// 1 to 21); tildeSep lets '~' stand where the pattern has its separator.
bool HmReadTyped(const char* t, size_t len, const HouseNumberRange& r, bool tildeSep, uint64_t* n) {
    HmPattern p;
    switch (r.form) {
        case 1:
        case 6:
            p.Add(kHmNumber, 0);
            return HmRunPattern(t, len, p, 0, false, false, n);
        case 2:
            p.Add(kHmFixed, r.block); p.Add(kHmUpper, static_cast<unsigned char>(r.dir)); p.Add(kHmNumber, 0);
            return HmRunPattern(t, len, p, 0, false, false, n);
        case 3:
            p.Add(kHmUpper, static_cast<unsigned char>(r.letter)); p.Add(kHmNumber, 0);
            return HmRunPattern(t, len, p, 0, false, false, n);
        case 4:
            p.Add(kHmUpper, static_cast<unsigned char>(r.dir)); p.Add(kHmFixed, r.block);
            p.Add(kHmUpper, static_cast<unsigned char>(r.dir2)); p.Add(kHmNumber, 0);
            return HmRunPattern(t, len, p, 0, false, false, n);
        case 5:
            p.Add(kHmNumber, 0); p.Add(kHmUpper, static_cast<unsigned char>(r.letter));
            return HmRunPattern(t, len, p, 0, false, false, n);
        case 7:
            p.Add(kHmFixed, r.block); p.Char('-'); p.Add(kHmNumber, 0);
            return HmRunPattern(t, len, p, 0, false, false, n);
        case 8:
        case 9:
            return HmTextThenNumber(t, len, r, n);
        case 13:
        case 14:
        case 15:
            return HmMarkedNumber(t, len, n);
        case 16:
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: {
            if (r.form <= 18 && std::all_of(t, t + len, HmIsDigit)) return false;
            if (r.form == 17 && r.sub == 7) return HmBlockThousands(t, len, r, n);
            if (!HmDecoratedPattern(r, &p)) return false;
            return HmRunPattern(t, len, p, r.sep, tildeSep, true, n);
        }
        default:
            return false;  // forms 10 to 12 carry no numbers
    }
}

// The value of a form 22 end text (its leading digits), when it has one
// that an end number can hold.
bool HmTextValue(const char* text, uint32_t* value) {
    const size_t len = std::strlen(text);
    size_t at = 0;
    uint64_t v = 0;
    if (!HmDigitGroup(text, len, &at, &v) || v > std::numeric_limits<uint32_t>::max()) return false;
    *value = static_cast<uint32_t>(v);
    return true;
}

bool HmStartsWith(const char* t, size_t len, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return n <= len && std::memcmp(t, prefix, n) == 0;
}

// Form 22 sub-kinds 2 and 3: one typed letter c between the two end
// letters.
bool HmLetterBetween(char c, const HouseNumberRange& r, int* position, int32_t* distance) {
    if (std::strlen(r.firstText) != 1 || std::strlen(r.lastText) != 1) return false;
    const char a = r.firstText[0], b = r.lastText[0];
    if (!HmIsLetter(a) || !HmIsLetter(b)) return false;
    const char lo = std::min(a, b), hi = std::max(a, b);
    if (c < lo || c > hi) return false;
    int p = 0;
    if (lo != hi) {
        p = (c - lo) * 100 / (hi - lo);
        if (b < a) p = 100 - p;
    }
    if (position != nullptr) *position = p;
    if (distance != nullptr && (c == a || c == b)) *distance = 0;
    return true;
}

// Form 22 (texts). Answers 1 or 0 as MatchNumber does.
int HmMatchTexts(const char* t, size_t len, const HouseNumberRange& r, int* position, int mode,
                 int32_t* distance, HouseNumberRange* nearest) {
    uint64_t n = 0;
    switch (r.sub) {
        case 0: {
            const size_t k = std::strlen(r.fixedText);
            if (!HmStartsWith(t, len, r.fixedText)) return 0;
            size_t at = k;
            if (!HmDigitGroup(t, len, &at, &n) || at != len) return 0;
            break;
        }
        case 1: {
            size_t at = 0;
            if (!HmDigitGroup(t, len, &at, &n)) return 0;
            if (len - at < 2 || !HmStartsWith(t + at, len - at, r.fixedText)) return 0;
            break;
        }
        case 2: {
            const size_t k = std::strlen(r.fixedText);
            if (len != k + 1 || !HmStartsWith(t, len, r.fixedText)) return 0;
            return HmLetterBetween(t[k], r, position, distance) ? 1 : 0;
        }
        case 3:
            if (len < 1 || !HmStartsWith(t + 1, len - 1, r.fixedText)) return 0;
            return HmLetterBetween(t[0], r, position, distance) ? 1 : 0;
        case 4:
            // The typed text is the beginning of an end text.
            if (len <= HouseNumberRange::kTextMax && std::strncmp(t, r.firstText, len) == 0) {
                if (position != nullptr) *position = 0;
                return 1;
            }
            if (len <= HouseNumberRange::kTextMax && std::strncmp(t, r.lastText, len) == 0) {
                if (position != nullptr) *position = 100;
                return 1;
            }
            return 0;
        default:
            return 0;
    }
    uint32_t first = 0, last = 0;
    if (!HmTextValue(r.firstText, &first) || !HmTextValue(r.lastText, &last)) return 0;
    uint64_t near = n;
    if (!LocateInRange(n, r.parity, first, last, position, mode, distance, &near)) return 0;
    if (nearest != nullptr) *nearest = r;
    return 1;
}

// Whether the typed text is one end of a form 13 to 15 range as written:
// the end number alone, with its letter, or with its separator and part.
bool HmEndWritten(const char* t, size_t len, uint32_t number, char mark, uint32_t part) {
    size_t at = 0;
    uint64_t v = 0;
    if (!HmDigitGroup(t, len, &at, &v) || v != number) return false;
    if (mark == 0) return at == len;
    if (mark == '-' || mark == '/' || mark == ' ') {
        uint64_t p = 0;
        return at < len && t[at] == mark && HmDigitsToEnd(t, len, at + 1, &p) && p == part;
    }
    return at + 1 == len && t[at] == mark;
}

// One item of an extension list (ReadExtensionItem's record): the typed
// text is that single number written in the item's form.
bool HmItemMatches(const char* t, size_t len, int form, const HouseNumberRange& item) {
    uint64_t v = 0;
    switch (form) {
        case 1: {
            size_t at = 0;
            return HmDigitGroup(t, len, &at, &v) && at == len && v == item.first;
        }
        case 14: {
            if (item.firstMark != '-' && item.firstMark != '/') return false;
            size_t at = 0;
            uint64_t part = 0;
            return HmDigitGroup(t, len, &at, &v) && v == item.first && at < len && t[at] == item.firstMark &&
                   HmDigitsToEnd(t, len, at + 1, &part) && part == item.firstPart;
        }
        case 15: {
            size_t at = 0;
            return item.firstMark != 0 && HmDigitGroup(t, len, &at, &v) && v == item.first && at + 1 == len &&
                   t[at] == item.firstMark;
        }
        case 16:
        case 17:
        case 18:
        case 19:
        case 21:
            return HmReadTyped(t, len, item, false, &v) && v == item.first;
        case 20:
            // Lists write '~' where the ranges print '-'; both are taken.
            return HmReadTyped(t, len, item, true, &v) && v == item.first;
        case 22:
            return !std::all_of(t, t + len, HmIsDigit) && len <= HouseNumberRange::kTextMax &&
                   std::strncmp(t, item.firstText, len) == 0;
        default:
            return false;
    }
}

int HmStep(int parity) { return parity == 1 || parity == 2 ? 2 : 1; }

// Positions count from the first end, whichever way round the ends lie.
int HmFromFirst(uint64_t p, uint32_t first, uint32_t last) {
    const int v = static_cast<int>(p);
    return last < first ? 100 - v : v;
}

// to - from, held to the 32-bit range.
int32_t HmSaturatedDifference(uint64_t to, uint64_t from) {
    constexpr uint64_t kMax = std::numeric_limits<int32_t>::max();
    if (to >= from) return static_cast<int32_t>(std::min(to - from, kMax));
    const uint64_t below = from - to;
    return below > kMax ? std::numeric_limits<int32_t>::min() : -static_cast<int32_t>(below);
}

bool HmLocateOtherSide(uint64_t n, int parity, uint32_t first, uint32_t last, int* position) {
    const uint64_t lo = std::min(first, last), hi = std::max(first, last);
    if (n > hi + 1) return false;
    uint64_t m = 0;
    if (parity == 1) {
        if (n % 2 == 1 || n == 0) return false;
        m = n - 1;
    } else if (parity == 2) {
        if (n % 2 == 0) return false;
        m = n + 1;
    } else {
        return false;
    }
    if (m < lo || m > hi) return false;
    const uint64_t p = (((m - lo) / 2 + 1) * 100) / ((hi - lo) / 2 + 2);
    if (position != nullptr) *position = HmFromFirst(p, first, last);
    return true;
}

}  // namespace

bool LocateExact(uint64_t n, int parity, uint32_t first, uint32_t last, int* position, int32_t* distance) {
    if (parity < 1 || parity > 4) return false;
    if ((parity == 1 && n % 2 == 0) || (parity == 2 && n % 2 == 1)) return false;
    const uint64_t lo = std::min(first, last), hi = std::max(first, last);
    if (n < lo || n > hi) return false;
    const uint64_t d = static_cast<uint64_t>(HmStep(parity));
    const uint64_t count = (hi - lo) / d;
    const uint64_t p = (((n - lo) / d) * 100 + 100) / (count + 2);
    if (n == first || n == last) {
        if (distance != nullptr) *distance = 0;
    } else if (parity == 4) {
        return false;  // only the two end numbers exist
    }
    if (position != nullptr) *position = HmFromFirst(p, first, last);
    return true;
}

bool LocateNearest(uint64_t n, int parity, uint32_t first, uint32_t last, int* position, int32_t* distance,
                   uint64_t* nearest) {
    if (parity < 1 || parity > 3) return false;
    const uint64_t lo = std::min(first, last), hi = std::max(first, last);
    uint64_t e = n;
    if (parity == 1 && n % 2 == 0) e = n + 1;
    if (parity == 2 && n % 2 == 1) e = n + 1;
    // Past the high end the nearest is that end (and n + 1 cannot wrap).
    const uint64_t f = n >= hi ? hi : std::clamp(e, lo, hi);
    const uint64_t d = static_cast<uint64_t>(HmStep(parity));
    const uint64_t count = (hi - lo) / d;
    const uint64_t p = (((f - lo) / d) * 100 + 100) / (count + 2);
    if (position != nullptr) *position = HmFromFirst(p, first, last);
    if (distance != nullptr) *distance = HmSaturatedDifference(f, n);
    if (nearest != nullptr) *nearest = f;
    return true;
}

bool LocateInRange(uint64_t n, int parity, uint32_t first, uint32_t last, int* position, int mode,
                   int32_t* distance, uint64_t* nearest) {
    switch (mode) {
        case kMatchExact: return LocateExact(n, parity, first, last, position, distance);
        case kMatchOtherSide: return HmLocateOtherSide(n, parity, first, last, position);
        case kMatchNearest: return LocateNearest(n, parity, first, last, position, distance, nearest);
        default: return false;
    }
}

void RefineEndMatch(bool matched, const char* typed, int typedLength, const HouseNumberRange& range, int* position,
                    int mode, int32_t* distance) {
    if (!matched || mode != kMatchExact || distance == nullptr || *distance != 0 || typedLength <= 0) return;
    const size_t len = static_cast<size_t>(typedLength);
    bool firstFits = false, lastFits = false;
    if (range.form >= 13 && range.form <= 15) {
        firstFits = HmEndWritten(typed, len, range.first, range.firstMark, range.firstPart);
        lastFits = !firstFits && HmEndWritten(typed, len, range.last, range.lastMark, range.lastPart);
    } else if (range.form >= 16 && range.form <= 21) {
        char a[64], b[64];
        if (!range.Format(a, b, sizeof a)) return;
        firstFits = std::strncmp(typed, a, len) == 0;
        lastFits = !firstFits && std::strncmp(typed, b, len) == 0;
    } else {
        return;
    }
    // The same numbering as LocateInRange: the first end is at 0.
    int p = 0;
    if (firstFits || lastFits) {
        p = range.first == range.last ? 50 : (firstFits ? 0 : 100);
        if (position != nullptr) *position = p;
    } else {
        *distance = kNotAtEnd;
    }
}

bool HouseNumberTable::MatchExtension(const char* typed, uint32_t extension, int* position) {
    const uint32_t at = extension & HouseNumberRange::kExtensionPositionMask;
    if (at == 0 || typed == nullptr || typed[0] == '\0') return false;
    const size_t len = std::strlen(typed);
    int64_t p = at;
    uint8_t head = 0;
    if (!ReadByte(p++, &head)) return false;
    uint32_t count = head & 0x0F;
    if ((head & 0x10) != 0) {
        uint8_t c = 0;
        if (!ReadByte(p++, &c)) return false;
        count = c;
    }
    const bool shared = (head & 0x20) != 0;
    uint8_t itemHead = 0;
    if (shared && !ReadByte(p++, &itemHead)) return false;
    for (uint32_t index = 0; index < count; ++index) {
        if (!shared && !ReadByte(p++, &itemHead)) return false;
        const int form = itemHead >> 3;
        HouseNumberRange item;
        const int64_t next = ReadExtensionItem(p, form, itemHead & 3, &item);
        if (next < 0) return false;
        if (HmItemMatches(typed, len, form, item)) {
            if (position != nullptr) *position = static_cast<int>((index + 1) * 100 / (count + 1));
            return true;
        }
        p = next;
    }
    return false;
}

int HouseNumberTable::MatchNumber(const char* typed, const HouseNumberRange& range, int* position, int mode,
                                  int32_t* distance, HouseNumberRange* nearest) {
    if (range.form == 0 || range.parity == 0 || typed == nullptr || typed[0] == '\0') return 0;
    if (distance != nullptr) *distance = kNotAtEnd;
    const size_t len = std::strlen(typed);
    if (mode == kMatchExact && range.extensionPosition() != 0 && MatchExtension(typed, range.extension, position)) {
        if (distance != nullptr) *distance = 0;
        return 1;
    }
    if (range.form == 22) return HmMatchTexts(typed, len, range, position, mode, distance, nearest);
    uint64_t n = 0;
    if (!HmReadTyped(typed, len, range, false, &n)) return 0;
    uint64_t near = n;
    const bool matched = LocateInRange(n, range.parity, range.first, range.last, position, mode, distance, &near);
    if (matched && nearest != nullptr) {
        *nearest = range;
        const auto end = static_cast<uint32_t>(std::min<uint64_t>(near, std::numeric_limits<uint32_t>::max()));
        nearest->SetEnds(end, end);
    }
    if (range.form >= 13) RefineEndMatch(matched, typed, static_cast<int>(len), range, position, mode, distance);
    return matched ? 1 : 0;
}

}  // namespace nav::search
