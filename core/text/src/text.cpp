/*
 * Converts text between UTF-16 and UTF-8, cuts it at character boundaries, compares UTF-16 text
 * and lower-cases single code points. The code point routines return how many units or bytes they
 * took or wrote, and 0 when a sequence fails their checks or the room is too small. The buffer
 * converters loop over them and stop at the first 0, keeping what was converted so far. The string
 * versions allocate for the worst case and shrink to the returned length.
 */
#include "nav/text/text.h"

#include <cstddef>
#include <cstdint>

namespace nav {

int DecodeUtf16CodePoint(const char16_t* units, size_t count, char32_t& cp) {
    if (count < 1) return 0;
    const char16_t u = units[0];
    if (u < 0xD800 || u > 0xDFFF) {
        cp = u;
        return 1;
    }
    if (u > 0xDBFF || count < 2) return 0;  // lone low, or high at the end
    const char16_t low = units[1];
    if (low < 0xDC00 || low > 0xDFFF) return 0;
    // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
    return 2;
}

int EncodeUtf16CodePoint(char32_t cp, char16_t* out, size_t room) {
    if (room < 1) return 0;
    if (cp < 0x10000) {
        out[0] = static_cast<char16_t>(cp);
        return 1;
    }
    if (room < 2) return 0;
    out[0] = static_cast<char16_t>(0xD800 | (((cp - 0x10000) >> 10) & 0x3FF));
    // Subtracting 0x10000 would not change the low ten bits, so cp is masked as it is.
    out[1] = static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
    return 2;
}

int DecodeUtf8CodePoint(const char* bytes, size_t length, char32_t& cp) {
    if (length < 1) return 0;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    const unsigned lead = b[0];
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    size_t extra;
    char32_t value;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        value = lead & 0x07;
    } else {
        return 0;  // continuation byte as lead, or 0xF8 and above
    }
    // Checked before the loop, so a sequence cut off by the end of the text is refused without
    // reading past it.
    if (length < 1 + extra) return 0;
    for (size_t i = 1; i <= extra; ++i) {
        if ((b[i] & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes (3 << 6) | 0x29 =
        // 0xE9.
        value = (value << 6) | (b[i] & 0x3F);
    }
    cp = value;
    return static_cast<int>(1 + extra);
}

int EncodeUtf8CodePoint(char32_t cp, char* out, size_t room) {
    auto* o = reinterpret_cast<unsigned char*>(out);
    if (cp < 0x80) {
        if (room < 1) return 0;
        o[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        if (room < 2) return 0;
        o[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        o[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        if (room < 3) return 0;
        o[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        o[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        o[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 3;
    }
    if (room < 4) return 0;
    o[0] = static_cast<unsigned char>(0xF0 | ((cp >> 18) & 7));
    o[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
    o[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    o[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 4;
}

size_t Utf16ToUtf8(std::u16string_view text, std::span<char> out) {
    if (out.empty()) return 0;
    size_t in = 0;
    size_t written = 0;
    while (in < text.size()) {
        char32_t cp = 0;
        const int taken = DecodeUtf16CodePoint(text.data() + in, text.size() - in, cp);
        if (taken == 0) break;
        const int put = EncodeUtf8CodePoint(cp, out.data() + written, out.size() - written);
        // A character that would fill the buffer is dropped: its place
        // holds the terminator.
        if (put == 0 || written + static_cast<size_t>(put) >= out.size()) break;
        written += static_cast<size_t>(put);
        in += static_cast<size_t>(taken);
    }
    // The loop keeps written below out.size(), so there is always room for this zero.
    out[written] = '\0';
    return written;
}

std::string Utf16ToUtf8String(std::u16string_view text) {
    // Three bytes a unit at most (a surrogate pair takes four for two),
    // and the converter's terminating zero.
    std::string out(3 * text.size() + 1, '\0');
    out.resize(Utf16ToUtf8(text, out));
    return out;
}

std::u16string Utf8ToUtf16String(std::string_view text) {
    // One unit a byte is enough: sequences of up to three bytes give one unit, four bytes give
    // two. The extra unit is for the terminator, which the resize drops again.
    std::u16string out(text.size() + 1, u'\0');
    out.resize(Utf8ToUtf16(text, out));
    return out;
}

std::string_view CutUtf8(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // text[n] is the first byte left out, and it exists because the text is longer than maxBytes.
    // Cutting 61 C3 A9 to 2 bytes finds A9 there, steps back to C3 and keeps only 61.
    size_t n = maxBytes;
    // Back to the lead byte of the sequence the cut would split.
    while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

std::u16string_view CutUtf16(std::u16string_view text, size_t maxUnits) {
    if (text.size() <= maxUnits) return text;
    size_t n = maxUnits;
    // A high surrogate as the last unit kept would lose its partner, so it goes too and the result
    // is one unit shorter than maxUnits.
    if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    return text.substr(0, n);
}

size_t Utf8ToUtf16(std::string_view text, std::span<char16_t> out) {
    if (out.empty()) return 0;
    size_t in = 0;
    size_t written = 0;
    while (in < text.size()) {
        char32_t cp = 0;
        const int taken = DecodeUtf8CodePoint(text.data() + in, text.size() - in, cp);
        if (taken == 0) break;
        const int put = EncodeUtf16CodePoint(cp, out.data() + written, out.size() - written);
        if (put == 0 || written + static_cast<size_t>(put) >= out.size()) break;
        written += static_cast<size_t>(put);
        in += static_cast<size_t>(taken);
    }
    out[written] = u'\0';
    return written;
}

// Orders by unit value, so surrogate pairs sort before units from 0xE000 up; CompareUtf16N
// compares whole code points and places them after.
int CompareU16Arrays(std::u16string_view a, std::u16string_view b) {
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

int CompareU16ArraysN(std::u16string_view a, std::u16string_view b, size_t n) {
    size_t common = a.size() < b.size() ? a.size() : b.size();
    if (common > n) common = n;
    for (size_t i = 0; i < common; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    // Equal if both reach the limit; otherwise the shorter sorts first. With lengths 2 and 5 and n
    // = 4, a equal start gives -1.
    if ((a.size() >= n && b.size() >= n) || a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

int CompareUtf16N(std::u16string_view a, std::u16string_view b, size_t n) {
    // Signed, so that a surrogate pair taken with one unit of limit left
    // ends the walk instead of lifting the limit.
    ptrdiff_t limit = n > size_t(PTRDIFF_MAX) ? PTRDIFF_MAX : static_cast<ptrdiff_t>(n);
    size_t ia = 0;
    size_t ib = 0;
    while (ia < a.size() && ib < b.size()) {
        if (limit <= 0) return 0;
        char32_t ca = 0;
        char32_t cb = 0;
        const int ta = DecodeUtf16CodePoint(a.data() + ia, a.size() - ia, ca);
        const int tb = DecodeUtf16CodePoint(b.data() + ib, b.size() - ib, cb);
        // From here on only the number of units left on each side decides.
        if (ta == 0 || tb == 0) break;
        if (ca != cb) return ca < cb ? -1 : 1;
        ia += static_cast<size_t>(ta);
        ib += static_cast<size_t>(tb);
        // Equal code points take equally many units, so ta stands for both sides.
        limit -= ta;
    }
    if (limit <= 0) return 0;
    const ptrdiff_t leftA = static_cast<ptrdiff_t>(a.size() - ia);
    const ptrdiff_t leftB = static_cast<ptrdiff_t>(b.size() - ib);
    const ptrdiff_t diff = leftA - leftB;
    // The result is the difference in remaining units, not just a sign; clamping keeps the
    // narrowing from changing its sign.
    return diff < 0 ? (diff < INT32_MIN ? INT32_MIN : static_cast<int>(diff))
                    : (diff > INT32_MAX ? INT32_MAX : static_cast<int>(diff));
}

char32_t ToLowerCodePoint(char32_t cp) {
    const auto in = [cp](char32_t lo, char32_t hi) { return cp >= lo && cp <= hi; };
    // 0xD7, the multiplication sign, lies between the two Latin ranges and has to stay out of
    // them.
    if (in(0x41, 0x5A) || in(0xC0, 0xD6) || in(0xD8, 0xDE) || in(0x410, 0x42F)) return cp + 0x20;
    // In these ranges the capital is even and its small letter comes next; in the ranges below the
    // capital is odd, as in 0x139 to 0x13A. Testing the parity leaves small letters unchanged.
    if (cp % 2 == 0 && (in(0x100, 0x12E) || in(0x132, 0x136) || in(0x14A, 0x176) ||
                        in(0x200, 0x21A) || in(0x48A, 0x4BE) || in(0x4D0, 0x4F8))) {
        return cp + 1;
    }
    if (cp % 2 == 1 && (in(0x139, 0x147) || in(0x179, 0x17D) || in(0x4C1, 0x4CD))) return cp + 1;
    if (in(0x400, 0x40F)) return cp + 0x50;
    if (cp == 0x130) return 0x69;
    if (cp == 0x178) return 0xFF;
    // This small letter comes after the pairs 0x4C1 to 0x4CE, not next to its capital.
    if (cp == 0x4C0) return 0x4CF;
    return cp;
}

}  // namespace nav
