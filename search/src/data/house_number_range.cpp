// The ends of a house-number range, whether two ranges differ only in their
// numbers, and how each end prints for the driver.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "nav/search/house_numbers.h"

namespace nav::search {

namespace {

// Room for one printed end before it is cut to the caller's size: the
// longest end (form 22's two texts, or a form 21 end with two numbers and
// its letters) is far below this.
constexpr size_t kHnPrintRoom = 96;

// Tells GetEnds and SetEnds whether the ends can be handled as plain numbers. Forms 10 to 12 fail,
// and so does form 22, whose ends are texts; both callers deal with form 22 before they ask here.
bool HnHasNumericEnds(int form) { return (form >= 1 && form <= 9) || (form >= 13 && form <= 21); }

// Decides how forms 13 to 15 join a mark to the number. One of these marks goes between number and
// part, so 12, '/' and 3 print as 12/3; another nonzero mark is a suffix and the part is dropped,
// so 12 with 'A' prints as 12A.
bool HnIsSeparatorMark(char mark) { return mark == '-' || mark == '/' || mark == ' '; }

// Prints with a pattern made from a template and the zero-fill width(s):
// "%%0%uu" with width 3 becomes "%03u". The templates are our own
// constants and the widths are 0 to 7, so the made pattern is always one
// of a small known set.
template <typename... Args>
void HnPrintTemplate(char* out, const char* templ, unsigned width, Args... args) {
    // The longest pattern made here is about ten characters, such as %c%u%c%03u. A new template
    // must stay below this room, since snprintf would cut the pattern without a word.
    char pattern[32];
    std::snprintf(pattern, sizeof pattern, templ, width);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(out, kHnPrintRoom, pattern, args...);
#pragma GCC diagnostic pop
}

template <typename... Args>
void HnPrintTemplate2(char* out, const char* templ, unsigned width1, unsigned width2, Args... args) {
    // The widths fill the template from left to right: %%0%uu%%c%%0%uu with 2 and 3 becomes
    // %02u%c%03u. So width1 must belong to the number that is printed first.
    char pattern[32];
    std::snprintf(pattern, sizeof pattern, templ, width1, width2);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(out, kHnPrintRoom, pattern, args...);
#pragma GCC diagnostic pop
}

// One end of the range: n is the end's number; mark and part only for
// forms 13 to 15; text only for form 22.
void HnPrintEnd(const HouseNumberRange& r, unsigned n, char mark, unsigned part, const char* text, char* out) {
    // The inner switches have default branches that print nothing; this keeps the result an empty
    // string there instead of whatever the buffer held.
    out[0] = '\0';
    const unsigned block = r.block;
    const unsigned extra = r.extra;
    const unsigned width = r.width;
    const unsigned width2 = r.width2;
    switch (r.form) {
        case 1:
            std::snprintf(out, kHnPrintRoom, "%u", n);
            break;
        case 2:
            std::snprintf(out, kHnPrintRoom, "%u%c%u", block, r.dir, n);
            break;
        case 3:
            std::snprintf(out, kHnPrintRoom, "%c%u", r.letter, n);
            break;
        case 4:
            std::snprintf(out, kHnPrintRoom, "%c%u%c%u", r.dir, block, r.dir2, n);
            break;
        case 5:
            std::snprintf(out, kHnPrintRoom, "%u%c", n, r.letter);
            break;
        case 6:
            // The number gets at least one leading zero and at least three digits: 7 prints as
            // 007, 42 as 042 and 123 as 0123.
            if (n < 100) {
                std::snprintf(out, kHnPrintRoom, "%03u", n);
            } else {
                std::snprintf(out, kHnPrintRoom, "0%u", n);
            }
            break;
        case 7: {
            const char* templ;
            // The flag puts a zero before the block, but only from 10 up: with width 3, block 12
            // and number 5 print as 012-005, while block 9 prints as 9-005.
            if (r.flag != 0 && block > 9) {
                templ = r.width > 1 ? "0%%u-%%0%uu" : "0%%u-%%u";
            } else {
                templ = r.width > 1 ? "%%u-%%0%uu" : "%%u-%%u";
            }
            // For width 0 or 1 the chosen template has no place for the width. The formatting call
            // ignores the surplus argument, so one call serves all four templates.
            HnPrintTemplate(out, templ, width, block, n);
            break;
        }
        case 8:
            // The length becomes a minimum field width, not a cut: length 3 with the text A and
            // number 7 prints two blanks and then A7.
            HnPrintTemplate(out, "%%%us%%u", r.textLength, r.text, n);
            break;
        case 9:
            HnPrintTemplate(out, "%%%us-%%u", r.textLength, r.text, n);
            break;
        case 13:
        case 14:
        case 15:
            if (mark == 0) {
                std::snprintf(out, kHnPrintRoom, "%u", n);
            } else if (HnIsSeparatorMark(mark)) {
                std::snprintf(out, kHnPrintRoom, "%u%c%u", n, mark, part);
            } else {
                std::snprintf(out, kHnPrintRoom, "%u%c", n, mark);
            }
            break;
        case 16:
            // Sub-form 5 is the one case here with the range's number in front: letter N, extra
            // 12, separator '-' and number 7 give 7-12N, where sub-form 4 gives 12N-7.
            switch (r.sub) {
                case 0: std::snprintf(out, kHnPrintRoom, "%c%c%u", r.letter, r.sep, n); break;
                case 1: std::snprintf(out, kHnPrintRoom, "%c%c%c%u", r.letter, r.letter, r.sep, n); break;
                case 2: std::snprintf(out, kHnPrintRoom, "%c%c%c%u", r.letter, r.letter2, r.sep, n); break;
                case 3: std::snprintf(out, kHnPrintRoom, "%c%u%c%u", r.letter, extra, r.sep, n); break;
                case 4: std::snprintf(out, kHnPrintRoom, "%u%c%c%u", extra, r.letter, r.sep, n); break;
                case 5: std::snprintf(out, kHnPrintRoom, "%u%c%u%c", n, r.sep, extra, r.letter); break;
                default: break;
            }
            break;
        case 17:
            switch (r.sub) {
                case 0: std::snprintf(out, kHnPrintRoom, "%c%u", r.letter, n); break;
                case 1: std::snprintf(out, kHnPrintRoom, "%c%c%u", r.letter, r.letter, n); break;
                case 2: std::snprintf(out, kHnPrintRoom, "%c%c%u", r.letter, r.letter2, n); break;
                case 3: std::snprintf(out, kHnPrintRoom, "%u%c%c", n, r.letter, r.letter2); break;
                case 4: std::snprintf(out, kHnPrintRoom, "%c%u%c", r.letter, n, r.letter2); break;
                case 5: std::snprintf(out, kHnPrintRoom, "%u%c%u", extra, r.letter, n); break;
                case 6: std::snprintf(out, kHnPrintRoom, "%u%c%c%u", extra, r.letter, r.letter2, n); break;
                // The letter stands in the thousands place, so 12045 with W prints as 12W045.
                // Without the fill to three digits the last part would read 45 and the number
                // could not be told from the text.
                case 7: std::snprintf(out, kHnPrintRoom, "%u%c%03u", n / 1000, r.letter, n % 1000); break;
                default: break;
            }
            break;
        case 18:
            if (r.sub == 0) {
                std::snprintf(out, kHnPrintRoom, "%c%c%u%c", r.letter, r.letter2, n, r.letter3);
            } else {
                std::snprintf(out, kHnPrintRoom, "%c%c%c%u", r.letter, r.letter2, r.letter3, n);
            }
            break;
        case 19:
            switch (r.sub) {
                case 0: std::snprintf(out, kHnPrintRoom, "%c%u", r.sep, n); break;
                case 1: std::snprintf(out, kHnPrintRoom, "%c%c%u", r.sep, r.letter, n); break;
                case 2:
                // Sub-forms 2 and 3 print alike, yet SameForm still keeps them apart because it
                // compares sub.
                case 3: std::snprintf(out, kHnPrintRoom, "%c%u%c%u", r.sep, extra, r.sep, n); break;
                default: break;
            }
            break;
        case 20:
            // The sub-forms fall into bands that share one layout, and the tests must stay in
            // rising order because each relies on the ones before it. With width 3, extra 5, dir N
            // and number 7, sub-forms 5 to 8 print 5N007.
            if (r.sub == 0) {
                HnPrintTemplate(out, "%%0%uu", width, n);
            } else if (r.sub <= 4) {
                HnPrintTemplate(out, "%%c%%0%uu", width, r.dir, n);
            } else if (r.sub <= 8) {
                HnPrintTemplate(out, "%%u%%c%%0%uu", width, extra, r.dir, n);
            } else if (r.sub == 9) {
                HnPrintTemplate(out, "%%c%%0%uu", width, r.sep, n);
            } else if (r.sub == 10) {
                HnPrintTemplate(out, "%%c%%u%%c%%0%uu", width, r.sep, extra, r.sep, n);
            } else if (r.sub <= 14) {
                HnPrintTemplate(out, "%%c%%c%%0%uu", width, r.sep, r.dir, n);
            } else {
                HnPrintTemplate(out, "%%u%%c%%0%uu", width, extra, r.sep, n);
            }
            break;
        case 21:
            switch (r.sub) {
                case 0: HnPrintTemplate(out, "%%c%%0%uu", width, r.letter, n); break;
                // The width2 value fills the extra number and width fills the range's own number:
                // widths 2 and 3 with extra 5, letter N and number 7 give 05N007.
                case 1: HnPrintTemplate2(out, "%%0%uu%%c%%0%uu", width2, width, extra, r.letter, n); break;
                case 2: HnPrintTemplate(out, "%%c%%c%%0%uu", width, r.letter, r.letter2, n); break;
                case 3:
                case 4:
                case 5: HnPrintTemplate(out, "%%c%%u%%c%%0%uu", width, r.dir, extra, r.dir2, n); break;
                case 6:
                    HnPrintTemplate2(out, "%%c%%0%uu%%c%%0%uu", width2, width, r.dir, extra, r.dir2, n);
                    break;
                default: break;
            }
            break;
        case 22:
            if (r.sub == 0 || r.sub == 2) {
                // The fixed text goes in front for sub-forms 0 and 2 and behind for 1 and 3; the
                // number n plays no part in this form.
                std::snprintf(out, kHnPrintRoom, "%s%s", r.fixedText, text);
            } else if (r.sub == 1 || r.sub == 3) {
                std::snprintf(out, kHnPrintRoom, "%s%s", text, r.fixedText);
            } else {
                std::snprintf(out, kHnPrintRoom, "%s", text);
            }
            break;
        default:
            break;
    }
}

// Form 3 with its flag: the shorter text gets zeros right after its letter
// until both are as long (B9 and B123 print as B009 and B123).
void HnZeroFillAfterLetter(char* a, char* b) {
    const size_t la = std::strlen(a), lb = std::strlen(b);
    // Equal lengths need no fill, and an empty text has no letter to put zeros after.
    if (la == lb || la == 0 || lb == 0) return;
    char* shorter = la < lb ? a : b;
    const size_t ls = std::min(la, lb), fill = std::max(la, lb) - ls;
    if (ls + fill >= kHnPrintRoom) return;
    // The digits must move before the zeros are written, or the zeros would overwrite them. For B9
    // against B123, ls is 2 and fill is 2: the 9 and its terminator go to index 3, then indexes 1
    // and 2 become zeros.
    std::memmove(shorter + 1 + fill, shorter + 1, ls);  // the digits and the terminator
    std::memset(shorter + 1, '0', fill);
}

void HnCopyCut(char* out, const char* text, size_t size) {
    // The size must be at least 1, since size - 1 would wrap at 0; Format turns 0 away before it
    // gets here.
    const size_t n = std::min(std::strlen(text), size - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

}  // namespace

bool HouseNumberRange::GetEnds(uint32_t* lower, uint32_t* upper) const {
    // Form 22 succeeds without writing lower or upper, so a caller must not read them for that
    // form. The other forms give the ends in rising order, whichever way the range runs: 20 down
    // to 2 gives 2 and 20.
    if (form == 22) return true;
    if (!HnHasNumericEnds(form)) return false;
    *lower = std::min(first, last);
    *upper = std::max(first, last);
    return true;
}

bool HouseNumberRange::SetEnds(uint32_t lower, uint32_t upper) {
    if (form == 22) return true;
    if (!HnHasNumericEnds(form)) return false;
    // The ends are stored as given, without sorting. Writing back what GetEnds returned therefore
    // turns a falling range into a rising one.
    first = lower;
    last = upper;
    return true;
}

// Compares the fixed parts that belong to the form and leaves out first, last and parity, so
// ranges that differ in their numbers still match.
bool HouseNumberRange::SameForm(const HouseNumberRange& a, const HouseNumberRange& b) {
    if (a.form != b.form) return false;
    switch (a.form) {
        case 1:
        case 6:
            return true;
        case 2:
            return a.block == b.block && a.dir == b.dir;
        case 3:
        case 5:
            return a.letter == b.letter;
        case 4:
            return a.block == b.block && a.dir == b.dir && a.dir2 == b.dir2;
        case 7:
            return a.block == b.block;
        case 8:
        case 9: {
            // The cap keeps the comparison within kTextMax bytes even if the stored length is
            // larger. Using a's length for both is right because memcmp runs only once the lengths
            // have proved equal.
            const size_t n = std::min<size_t>(a.textLength, kTextMax);
            return a.textLength == b.textLength && std::memcmp(a.text, b.text, n) == 0;
        }
        case 16:
        case 17:
        case 19:
            // These forms share one test although not each of them prints every field; form 17
            // prints no separator, for instance, but a different one still keeps two ranges apart.
            return a.sub == b.sub && a.sep == b.sep && a.letter == b.letter && a.letter2 == b.letter2 &&
                   a.extra == b.extra;
        case 18:
            return a.sub == b.sub && a.letter == b.letter && a.letter2 == b.letter2 && a.letter3 == b.letter3;
        case 20:
            return a.sub == b.sub && a.sep == b.sep && a.dir == b.dir && a.width == b.width && a.extra == b.extra;
        case 21:
            return a.sub == b.sub && a.letter == b.letter && a.letter2 == b.letter2 && a.dir == b.dir &&
                   a.dir2 == b.dir2 && a.width == b.width && a.width2 == b.width2 && a.extra == b.extra;
        default:
            // Forms 10 to 15 and 22 carry their fixed parts per end (marks,
            // texts), so two of them are never taken as one.
            return false;
    }
}

bool HouseNumberRange::Format(char* firstOut, char* lastOut, size_t size) const {
    // With size 0 not even a terminator fits, so the buffers stay untouched; the later failures
    // leave both as empty strings.
    if (size == 0) return false;
    firstOut[0] = '\0';
    lastOut[0] = '\0';
    if (form == 0 || form > 22 || parity == 0 || (form >= 10 && form <= 12)) return false;
    // Both ends are printed at full length first, because the zero fill compares their lengths.
    // Cutting them to the caller's size earlier could hide the difference.
    char a[kHnPrintRoom], b[kHnPrintRoom];
    HnPrintEnd(*this, first, firstMark, firstPart, firstText, a);
    HnPrintEnd(*this, last, lastMark, lastPart, lastText, b);
    if (form == 3 && flag != 0) HnZeroFillAfterLetter(a, b);
    HnCopyCut(firstOut, a, size);
    HnCopyCut(lastOut, b, size);
    return true;
}

}  // namespace nav::search
