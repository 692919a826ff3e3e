/*
 * Picks the name id of a link and turns such an id into text in the caller's buffer. Each job
 * first loads what it reads from, the link's tile or the name record, and the reads after it
 * depend on that. The text is assembled as direction affix, prefix, core, suffix and second
 * direction affix, with the street type shortened on request and each stored part case-folded by
 * itself. Folding follows a process-wide setting unless the caller passes its own.
 */
#include "nav/mapdb/road_texts.h"

#include <algorithm>
#include <atomic>
#include <string_view>
#include <vector>

#include "nav/mapdb/link_names.h"
#include "nav/mapdb/map_header.h"
#include "nav/text/street_types.h"
#include "nav/text/text.h"

namespace nav {

namespace {

std::atomic<bool> gKeepNameCase{true};

bool IsSeparator(char16_t c) { return c == u' ' || c == u'(' || c == u',' || c == u'-'; }

}  // namespace

// Returns -1 when count is not positive, the tile does not load or the link has no names. Without
// prefer the first name wins. With it, an unlabelled name of kind 0 comes first, then an
// unlabelled name of another kind; a link with only labelled names gives -1.
int64_t GetLinkNameId(LinkNameLayer& layer, const LinkRef& link, int count, bool prefer) {
    if (count <= 0 || layer.LoadTile(link) != 0) return -1;
    std::vector<LinkName> names(static_cast<size_t>(count));
    const int n = layer.GetNames(link.index(), names.data(), count);
    if (n <= 0) return -1;
    if (!prefer) return names[0].id;
    for (int k = 0; k < n; ++k) {
        if (!names[static_cast<size_t>(k)].label && names[static_cast<size_t>(k)].kind == 0) {
            return names[static_cast<size_t>(k)].id;
        }
    }
    for (int k = 0; k < n; ++k) {
        if (!names[static_cast<size_t>(k)].label) return names[static_cast<size_t>(k)].id;
    }
    return -1;
}

void SetKeepNameCase(bool keep) { gKeepNameCase.store(keep); }
bool KeepNameCase() { return gKeepNameCase.load(); }

void FoldRoadName(char16_t* text, size_t length, bool allLower) {
    FoldRoadName(text, length, allLower, KeepNameCase());
}

// Lowers the text in place except for the first character of each word, which stays as stored and
// is not raised: "MAIN STREET-WEST" becomes "Main Street-West", or "main street-west" with
// allLower.
void FoldRoadName(char16_t* text, size_t length, bool allLower, bool keepCase) {
    if (keepCase) return;
    size_t k = allLower ? 0 : 1;
    bool wordStart = false;
    for (; k < length; ++k) {
        const char16_t c = text[k];
        if (IsSeparator(c)) {
            if (!allLower) wordStart = true;
            continue;
        }
        if (wordStart) {
            wordStart = false;
            continue;
        }
        const char32_t lower = ToLowerCodePoint(c);
        // A lower form beyond one UTF-16 unit is skipped, so the text keeps its length.
        if (lower < 0x10000) text[k] = static_cast<char16_t>(lower);
    }
}

namespace {

// Copies an affix (plain ASCII) to out; its length.
int PutAffix(const char* text, char16_t* out) {
    int n = 0;
    for (; text[n] != 0; ++n) out[n] = static_cast<char16_t>(static_cast<unsigned char>(text[n]));
    return n;
}

// Shortens the street type of the record's prefix, count characters at
// text, in place in the language of the record's slot, zeroing what it
// frees; its new length, or -1 (text untouched) when nothing changed or
// the short form does not fit room characters.
int ShortenStreetType(const RoadNameLayer& names, char16_t* text, int count, int room) {
    const uint8_t language = NameLanguageOfSlot(names.header(), names.codePage());
    if (language >= kStreetTypeTableCount || count <= 0) return -1;
    char utf8[kRoadTextMax];
    const size_t bytes = Utf16ToUtf8(std::u16string_view(text, static_cast<size_t>(count)), utf8);
    const int shortBytes = AbbreviateStreetType(language, utf8, static_cast<int>(bytes), sizeof utf8);
    if (shortBytes == static_cast<int>(bytes)) return -1;
    char16_t wide[kRoadTextMax];
    const size_t units = Utf8ToUtf16(std::string_view(utf8, static_cast<size_t>(shortBytes)), wide);
    // Clamped because a negative room, cast to size_t, would become huge and let a form of any
    // length pass.
    if (units > static_cast<size_t>(std::max(room, 0))) return -1;
    std::copy(wide, wide + units, text);
    if (units < static_cast<size_t>(count)) std::fill(text + units, text + count, char16_t{0});
    return static_cast<int>(units);
}

}  // namespace

namespace {

int BuildRoadNameText(bool keepCase, RoadNameLayer& names, bool withAffixes, bool shortForm, bool byNumber,
                      int64_t nameId, char16_t* out, int capacity, uint8_t* parts, int* secondCount,
                      char16_t* secondOut);

}  // namespace

int GetRoadNameText(RoadNameLayer& names, bool withAffixes, bool shortForm, bool byNumber, int64_t nameId,
                    char16_t* out, int capacity, uint8_t* parts, int* secondCount, char16_t* secondOut) {
    return BuildRoadNameText(KeepNameCase(), names, withAffixes, shortForm, byNumber, nameId, out, capacity, parts,
                             secondCount, secondOut);
}

int GetRoadNameTextKeepCase(bool keepCase, RoadNameLayer& names, bool withAffixes, bool shortForm, bool byNumber,
                            int64_t nameId, char16_t* out, int capacity) {
    return BuildRoadNameText(keepCase, names, withAffixes, shortForm, byNumber, nameId, out, capacity, nullptr,
                             nullptr, nullptr);
}

namespace {

// Returns the number of characters written, 0 when the id is out of range or the record cannot be
// read. Go by that count, as a terminating zero is not guaranteed. The plain path cuts the text at
// capacity, while the assembled path leaves out a part that does not fit and still tries the next.
int BuildRoadNameText(bool keepCase, RoadNameLayer& names, bool withAffixes, bool shortForm, bool byNumber,
                      int64_t nameId, char16_t* out, int capacity, uint8_t* parts, int* secondCount,
                      char16_t* secondOut) {
    // Start and length pairs: 0 and 1 for the leading affix, 2 and 3 for the trailing one, 4 and 5
    // for the prefix. Cleared before the checks, so a failed call or an absent part reads as zero.
    if (parts) std::fill(parts, parts + 6, uint8_t{0});
    // Catches the -1 of GetLinkNameId before the cast would turn it into a large unsigned number.
    if (nameId < 0 || nameId >= kNoNameId || capacity <= 0) return 0;
    const auto n = static_cast<uint32_t>(nameId);
    if ((byNumber ? names.ReadById(n) : names.ReadAt(n)) != 0) return 0;
    const bool fold = names.nameClass() == 0;
    const bool both = secondCount != nullptr && secondOut != nullptr;

    if (!withAffixes && !parts && !shortForm) {
        // Decoded whole (records hold at most 255 characters), handed out
        // as far as the capacity goes.
        char16_t whole[kRoadTextMax];
        int k = names.GetNameText(0, std::min(names.length(), kRoadTextMax), whole, both ? secondCount : nullptr,
                                  both ? secondOut : nullptr);
        k = std::min(k, capacity);
        std::copy(whole, whole + k, out);
        if (fold) FoldRoadName(out, static_cast<size_t>(k), false, keepCase);
        return k;
    }

    std::fill(out, out + capacity, char16_t{0});
    int r = 0;
    char16_t affix[8];
    if (withAffixes) {
        const int len = PutAffix(GetDirectionAffix(names.affixByte() >> 4), affix);
        if (len > 0 && capacity >= len + 1) {
            std::copy(affix, affix + len, out);
            out[len] = u' ';
            r = len + 1;
            if (parts) {
                parts[0] = 0;
                parts[1] = static_cast<uint8_t>(r);
            }
        }
    }
    // The low six bits are the prefix length and 0x40 means no separator follows: 0x46 is six
    // characters joined to the core, 0x06 six characters and a separator.
    const int p = names.prefixByte() & 0x3F;
    const bool prefixJoined = (names.prefixByte() & 0x40) != 0;
    // The full prefix is decoded into out before it is shortened, so the stored length must fit.
    if (p > 0 && capacity >= r + p + 1) {
        int got = names.GetNameText(0, p, out + r);
        int partLength = p;
        if (shortForm) {
            // The short form may be a character longer than the stored word;
            // it is taken only when it leaves room for the separator.
            const int q = ShortenStreetType(names, out + r, got, capacity - r - (prefixJoined ? 0 : 1));
            if (q >= 0) got = partLength = q;
        }
        if (parts) {
            parts[4] = static_cast<uint8_t>(r);
            parts[5] = static_cast<uint8_t>(partLength + (prefixJoined ? 0 : 1));
        }
        if (fold) FoldRoadName(out + r, static_cast<size_t>(got), false, keepCase);
        r += got;
        // The separator is the character stored after the prefix, not a fixed space, so it is read
        // at p even if the prefix was shortened.
        if (!prefixJoined) r += names.GetNameText(p, 1, out + r);
    }
    int start = 0;
    const int k = names.GetCoreLength(&start);
    if (k > 0 && capacity >= r + k + 1) {
        const int got = names.GetNameText(start, k, out + r, both ? secondCount : nullptr, both ? secondOut : nullptr);
        if (fold) FoldRoadName(out + r, static_cast<size_t>(got), false, keepCase);
        r += got;
    }
    bool noSeparator = false;
    const int s = names.GetSuffixInfo(&noSeparator, &start);
    if (s > 0 && capacity >= r + s + 1) {
        // The suffix separator is stored just before the suffix; start > 0 keeps the read inside
        // the record.
        if (!noSeparator && start > 0) r += names.GetNameText(start - 1, 1, out + r);
        const int got = names.GetNameText(start, s, out + r);
        if (fold) FoldRoadName(out + r, static_cast<size_t>(got), false, keepCase);
        r += got;
    }
    // With r = 11 and the affix "N", the space goes to 11 and the letter to 12; parts gets 12 and
    // 1, and r ends at 13. Unlike the leading affix's length, this one does not count the space.
    if (withAffixes) {
        const int len = PutAffix(GetDirectionAffix(names.affixByte() & 0xF), affix);
        if (len > 0 && capacity >= r + len + 1) {
            out[r] = u' ';
            if (parts) {
                parts[2] = static_cast<uint8_t>(r + 1);
                parts[3] = static_cast<uint8_t>(len);
            }
            std::copy(affix, affix + len, out + r + 1);
            r += len + 1;
        }
    }
    return r;
}

}  // namespace

}  // namespace nav
