/*
 * Turns names into collation elements of three weights (primary, secondary, tertiary) and uses
 * them to sort names and to match typed text against them. CollateChar reads one character or
 * sequence, trying the language's own table before the default one. The cursors hand out the
 * elements in the order Settle, Current, Advance, and the compare functions walk two cursors in
 * step. Matching adds the further readings of kAltRules, and MatchFrom tries each against its own
 * copy of the name's cursor. GetSearchKeys reduces the first typed letter to its primary weights
 * under every language.
 */
#include "nav/text/collation.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>

#include "collation_tables.h"

namespace nav {
namespace {

using collation::CodeRange;
using collation::Table;

// Each place of a sequence lists two accepted characters, and either one fits.
bool Accepts(const char16_t (&accept)[2], char16_t c) { return c == accept[0] || c == accept[1]; }

// The range holding ch, or nullptr.
const CodeRange* FindRange(std::span<const CodeRange> ranges, char16_t ch) {
    // Finds the first range that starts after ch, so only the range before it can hold ch. This
    // needs the ranges sorted by their first code and not overlapping. With ranges 0x41..0x5A and
    // 0x61..0x7A, code 0x5B lands on the second, steps back to the first and fails the check
    // against its last code.
    const auto it = std::upper_bound(ranges.begin(), ranges.end(), ch,
                                     [](char16_t c, const CodeRange& r) { return c < r.first; });
    // ch lies below the first range, or there are no ranges; stepping back from here would leave
    // the span.
    if (it == ranges.begin()) return nullptr;
    const CodeRange& r = *(it - 1);
    return ch <= r.last ? &r : nullptr;
}

// One table's reading of ch: the characters consumed, 0 when the table has
// no element for it.
int LookUp(const Table& table, char16_t ch, char16_t c1, char16_t c2, CollationElements& out) {
    // The longest reading is tried first, since a shorter one would split a sequence into separate
    // letters. A zero c1 or c2 means the text ends there, so sequences needing that character are
    // not tried.
    if (c1 != 0 && c2 != 0) {
        for (const auto& seq : table.sequences3) {
            if (Accepts(seq.accept[0], ch) && Accepts(seq.accept[1], c1) && Accepts(seq.accept[2], c2)) {
                out = {seq.element, {}, {}};
                return 3;
            }
        }
    }
    if (c1 != 0) {
        for (const auto& seq : table.sequences2) {
            if (Accepts(seq.accept[0], ch) && Accepts(seq.accept[1], c1)) {
                out = {seq.element, {}, {}};
                return 2;
            }
        }
    }
    if (const CodeRange* r = FindRange(table.singleRanges, ch)) {
        // The ranges share one element array, and offset is where this range's part begins: the
        // third code of a range with offset 10 reads element 12.
        const CollationElement& e = table.singleElements[r->offset + (ch - r->first)];
        // A primary of 0 marks a code inside a range that has no single element. It falls through
        // to the expansions instead of ending the search.
        if (e.primary != 0) {
            out = {e, {}, {}};
            return 1;
        }
    }
    if (const CodeRange* r = FindRange(table.expansionRanges, ch)) {
        // Expansions are stored as pairs, hence the doubling: offset 10 and the fourth code of the
        // range give entries 26 and 27. The third element of the result stays empty and ends the
        // run for the cursors.
        const size_t at = 2 * (r->offset + size_t(ch - r->first));
        if (table.expansionElements[at].primary != 0) {
            out = {table.expansionElements[at], table.expansionElements[at + 1], {}};
            return 1;
        }
    }
    return 0;
}

// Walks one name element by element; holds at most the two elements of the
// current character.
class NameCursor {
public:
    // Keeps a view, so the caller's text must outlive the cursor and its copies. No element is
    // loaded yet; the first Settle does that.
    NameCursor(std::u16string_view text, uint8_t language) : text_(text), language_(language) {}

    // Moves to the next element, skipping characters without one; false
    // when the name has no element left.
    bool Settle() {
        // An empty element means the current character is used up, or that nothing was read yet.
        // The loop moves on by at least one character each time, as CollateChar never answers 0,
        // and so it ends. Calling Settle again without Advance changes nothing, and after the end
        // it keeps answering false.
        while (elements_[index_].primary == 0) {
            pos_ += consumed_;
            if (pos_ >= text_.size()) return false;
            // Characters past the end are passed as 0, which CollateChar takes as no following
            // character.
            const char16_t c1 = pos_ + 1 < text_.size() ? text_[pos_ + 1] : 0;
            const char16_t c2 = pos_ + 2 < text_.size() ? text_[pos_ + 2] : 0;
            consumed_ = static_cast<size_t>(CollateChar(language_, text_[pos_], c1, c2, elements_));
            index_ = 0;
        }
        return true;
    }

    // Valid only after Settle has answered true. The reference points into the cursor, and a later
    // Settle may overwrite what it shows.
    const CollationElement& Current() const { return elements_[index_]; }
    // Only steps the index; the next character is read by the following Settle. The empty element
    // after the last one keeps the index inside the array.
    void Advance() { ++index_; }

private:
    std::u16string_view text_;
    uint8_t language_;
    // Start of the character or sequence that elements_ came from. It moves past it by consumed_
    // only when the elements run out.
    size_t pos_ = 0;
    size_t consumed_ = 0;
    size_t index_ = 0;
    CollationElements elements_{};
};

// The NameCursor of CompareNames, which sorts long lists: a character that the
// name's own table cannot take comes straight from the default table's
// direct index, without the sequence scans and binary searches; any other
// goes through CollateChar. Reads the same elements as NameCursor.
class SortCursor {
public:
    // Scans the language's own table once, so that Settle can decide for each character with a few
    // comparisons whether that table matters. A language without an own table reads everything
    // from the direct index.
    SortCursor(std::u16string_view text, uint8_t language)
        : text_(text), language_(language), own_(collation::LanguageTable(language)) {
        if (own_ != nullptr) NoteOwnReach(*own_);
    }

    bool Settle() {
        while (elements_[index_].primary == 0) {
            pos_ += consumed_;
            if (pos_ >= text_.size()) return false;
            const char16_t ch = text_[pos_];
            index_ = 0;
            // Nothing in the own table can begin with ch, so the default reading is final. The
            // shortcut agrees with CollateChar only while the direct index holds all that the
            // default table would answer for a single character, and that table needs no
            // sequences.
            if (own_ == nullptr || !OwnMayTake(ch)) {
                consumed_ = 1;
                if (ch < collation::kDirectCodes) {
                    const collation::DirectEntry& d = collation::kDefaultDirect[ch];
                    // Only two elements are written. The third is still empty, because every
                    // result of CollateChar leaves it so, and it ends a two-element expansion.
                    elements_[0] = d.elements[0];
                    elements_[1] = d.elements[1];
                } else {
                    // No direct entry, so the character is skipped. The second element may be left
                    // from an earlier character, but the loop sees the empty first one and reads
                    // on before reaching it.
                    elements_[0] = {};
                }
                continue;
            }
            const char16_t c1 = pos_ + 1 < text_.size() ? text_[pos_ + 1] : 0;
            const char16_t c2 = pos_ + 2 < text_.size() ? text_[pos_ + 2] : 0;
            // The own table may still turn ch down, in which case CollateChar falls back to the
            // default table itself. Only this path can consume more than one character.
            consumed_ = static_cast<size_t>(CollateChar(language_, ch, c1, c2, elements_));
        }
        return true;
    }

    const CollationElement& Current() const { return elements_[index_]; }
    void Advance() { ++index_; }

private:
    // What the own table may take, over-approximated: the codes between its
    // lowest and highest single or expansion code, and the letters (either
    // case) that begin a sequence.
    void NoteOwnReach(const collation::Table& table) {
        const auto noteFirst = [this](char16_t c) {
            // Setting bit 0x20 folds an ASCII capital to its small letter, so C and c share bit 2.
            // A sequence beginning with anything but an ASCII letter sets sequenceOther_, which
            // sends every character of the name through CollateChar.
            const auto lower = char16_t(c | 0x20);
            if (c < 0x80 && lower >= u'a' && lower <= u'z') {
                sequenceLetters_ |= uint32_t{1} << (lower - u'a');
            } else {
                sequenceOther_ = true;
            }
        };
        for (const auto& seq : table.sequences3) {
            noteFirst(seq.accept[0][0]);
            noteFirst(seq.accept[0][1]);
        }
        for (const auto& seq : table.sequences2) {
            noteFirst(seq.accept[0][0]);
            noteFirst(seq.accept[0][1]);
        }
        // The first and last range give the reach of the table only because the ranges are sorted.
        for (const auto ranges : {table.singleRanges, table.expansionRanges}) {
            if (ranges.empty()) continue;
            lowest_ = std::min(lowest_, ranges.front().first);
            highest_ = std::max(highest_, ranges.back().last);
        }
    }

    // May say yes wrongly, never no wrongly. A wrong yes costs a full look-up with the same
    // result; a wrong no would give the character its default weight and break the sort order.
    // With own ranges at 0xC4..0xC5 and 0xD8, code 0xC7 is such a wrong yes.
    bool OwnMayTake(char16_t ch) const {
        if (ch >= lowest_ && ch <= highest_) return true;
        if (sequenceOther_) return true;
        const auto lower = char16_t(ch | 0x20);
        return ch < 0x80 && lower >= u'a' && lower <= u'z' && ((sequenceLetters_ >> (lower - u'a')) & 1) != 0;
    }

    std::u16string_view text_;
    uint8_t language_;
    const collation::Table* own_;
    uint32_t sequenceLetters_ = 0;  // bit per letter a..z
    bool sequenceOther_ = false;
    // The starting limits are crossed, so a table without ranges takes no code by this test.
    char16_t lowest_ = 0xFFFF;
    char16_t highest_ = 0;
    size_t pos_ = 0;
    size_t consumed_ = 0;
    size_t index_ = 0;
    CollationElements elements_{};
};

}  // namespace

// Answers how many characters were read, at least 1. A character that neither table knows gives
// empty elements and counts as 1, which makes the cursors skip it. The own table wins even when it
// only has a single element where the default table has a longer sequence.
int CollateChar(uint8_t language, char16_t ch, char16_t c1, char16_t c2, CollationElements& out) {
    if (const Table* own = collation::LanguageTable(language)) {
        if (const int n = LookUp(*own, ch, c1, c2, out)) return n;
    }
    if (const int n = LookUp(collation::DefaultTable(), ch, c1, c2, out)) return n;
    out = {};
    return 1;
}

// The first element that differs decides, and its weights are compared in the order primary,
// secondary, tertiary. At the accent level an early accent difference therefore outranks a later
// letter difference, unlike in CompareNames. Each name is read with the table of its own language.
int CompareNamesAtLevel(std::u16string_view a, uint8_t languageA, std::u16string_view b,
                        uint8_t languageB, int level) {
    NameCursor ca(a, languageA);
    NameCursor cb(b, languageB);
    for (;;) {
        const bool hasA = ca.Settle();
        const bool hasB = cb.Settle();
        if (!hasA || !hasB) {
            // Both names ended together, so they are equal at this level. Otherwise the one that
            // ran out first sorts first.
            if (hasA == hasB) return 0;
            return hasA ? 1 : -1;
        }
        const CollationElement& ea = ca.Current();
        const CollationElement& eb = cb.Current();
        if (ea.primary != eb.primary) return ea.primary - eb.primary;
        if (ea.secondary != eb.secondary) return ea.secondary - eb.secondary;
        if (level >= kCollateAccents && ea.tertiary != eb.tertiary) return ea.tertiary - eb.tertiary;
        ca.Advance();
        cb.Advance();
    }
}

int CompareNames(std::u16string_view a, uint8_t languageA, std::u16string_view b,
                 uint8_t languageB) {
    // Both levels in one walk: the accent level stops at the first element
    // that differs in any weight, and when the letters are equal to the end
    // only tertiaries can differ, so the first tertiary difference seen is
    // its answer.
    SortCursor ca(a, languageA);
    // Like ca, this has its own language, since the two names of a list may come from different
    // ones.
    SortCursor cb(b, languageB);
    int accents = 0;
    for (;;) {
        const bool hasA = ca.Settle();
        const bool hasB = cb.Settle();
        if (!hasA || !hasB) {
            // A longer run of letters outranks accents: a remembered tertiary difference is
            // dropped here when one name has elements left.
            if (hasA != hasB) return hasA ? 1 : -1;
            break;
        }
        const CollationElement& ea = ca.Current();
        const CollationElement& eb = cb.Current();
        if (ea.primary != eb.primary) return ea.primary - eb.primary;
        if (ea.secondary != eb.secondary) return ea.secondary - eb.secondary;
        // Only the first accent difference is kept, and it waits until all letters have proved
        // equal. A tertiary difference at the first letter loses to a primary difference at the
        // fourth.
        if (accents == 0) accents = ea.tertiary - eb.tertiary;
        ca.Advance();
        cb.Advance();
    }
    if (accents != 0) return accents;
    // Reached when the names differ at most in characters without elements or in different
    // spellings of the same elements. The shorter text goes first, then the code units decide, so
    // with one language only identical texts answer 0 and the sort order is fixed.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return int(a[i]) - int(b[i]);
    }
    return 0;
}

// --- Matching what the driver types ---------------------------------------------

namespace {

// A further reading that a language gives a typed letter.
struct AltWay {
    // Unused places are empty, and their primary of 0 ends the reading.
    std::array<CollationElement, 3> elements;  // primary 0 ends early
    // The typed characters this reading covers, which may differ from its number of elements: one
    // element can stand for two letters, and two elements for two letters read apart.
    uint8_t consumed;
};

// What may follow the typed letter: a letter (either case), or one of these.
constexpr char kAltAnyNext = '*';
// Tested as a following character of 0, the value passed when the typed text has run out.
constexpr char kAltEndNext = '$';    // the typed text ends
constexpr char kAltOtherNext = '+';  // any character the rules before did not take

// The further ways of one typed letter in one context. For a language and
// letter the first rule whose context fits wins, so a rule for "anything
// else" follows the rules for particular letters.
struct AltRule {
    // One rule can serve several languages; a language matches when its bit is set.
    uint32_t languages;  // bit per language index
    char letter;         // upper case
    char next1;
    char next2;
    // One place fewer than kMaxMatchWays, because the ordinary reading from CollateChar always
    // takes the first.
    std::array<AltWay, kMaxMatchWays - 1> ways;  // consumed 0 ends early
};

// Sets one bit per index, so indexes 3 and 5 give 8 + 32 = 40. An index must stay below 32 to fit
// the mask.
constexpr uint32_t AltLangs(std::initializer_list<int> languages) {
    uint32_t mask = 0;
    for (int l : languages) mask |= uint32_t{1} << l;
    return mask;
}

// The casts are needed: braces do not accept an int parameter for an eight-bit weight without
// them.
constexpr CollationElement AltEl(int p, int s, int t) { return {int8_t(p), int8_t(s), int8_t(t)}; }

// The single-element form covers one typed character unless told otherwise; the longer forms must
// state their length.
constexpr AltWay AltOf(CollationElement a, uint8_t consumed = 1) { return {{a, {}, {}}, consumed}; }
constexpr AltWay AltOf(CollationElement a, CollationElement b, uint8_t consumed) {
    return {{a, b, {}}, consumed};
}
constexpr AltWay AltOf(CollationElement a, CollationElement b, CollationElement c, uint8_t consumed) {
    return {{a, b, c}, consumed};
}

// The languages in one mask share all their further readings. A language in none of these masks
// has only the ordinary one.
constexpr uint32_t kAltIberian = AltLangs({kNameLangBasque, kNameLangGalician, kNameLangSpanish});
constexpr uint32_t kAltCzech = AltLangs({kNameLangCzech});
constexpr uint32_t kAltDanish = AltLangs({kNameLangDanish, kNameLangNorwegian});
constexpr uint32_t kAltSwedish = AltLangs({kNameLangFinnish, kNameLangSwedish});
constexpr uint32_t kAltHungarian = AltLangs({kNameLangHungarian});
constexpr uint32_t kAltSlovak = AltLangs({kNameLangSlovak});
constexpr uint32_t kAltWelsh = AltLangs({kNameLangWelsh});
constexpr uint32_t kAltPolish = AltLangs({kNameLangPolish});
constexpr uint32_t kAltLithuanian = AltLangs({kNameLangLithuanian});
constexpr uint32_t kAltLatvian = AltLangs({kNameLangLatvian});
constexpr uint32_t kAltEstonian = AltLangs({kNameLangEstonian});
constexpr uint32_t kAltRomanian = AltLangs({kNameLangRomanian});
constexpr uint32_t kAltSlovenian = AltLangs({kNameLangSlovenian});

// A tertiary of 0 matches any accent.
constexpr AltRule kAltRules[] = {
    {kAltIberian, 'N', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(15, 2, 0))}},

    {kAltCzech, 'C', kAltEndNext, kAltAnyNext, {AltOf(AltEl(9, 2, 0)), AltOf(AltEl(4, 5, 0))}},
    {kAltCzech, 'C', 'H', kAltAnyNext,
     {AltOf(AltEl(4, 1, 0), AltEl(9, 1, 0), 2), AltOf(AltEl(4, 5, 0), AltEl(9, 1, 0), 2),
      AltOf(AltEl(4, 5, 0))}},
    {kAltCzech, 'C', kAltOtherNext, kAltAnyNext, {AltOf(AltEl(4, 5, 0))}},
    {kAltCzech, 'R', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(19, 3, 0))}},
    {kAltCzech, 'S', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(20, 6, 0))}},
    {kAltCzech, 'Z', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(27, 11, 0))}},

    // A lone A does not read as the AA letter (27.4.2): that takes both.
    {kAltDanish, 'A', kAltEndNext, kAltAnyNext,
     {AltOf(AltEl(27, 2, 1)), AltOf(AltEl(27, 2, 2)), AltOf(AltEl(27, 4, 1))}},
    {kAltDanish, 'A', 'A', kAltAnyNext,
     {AltOf(AltEl(2, 1, 0), AltEl(2, 1, 0), 2), AltOf(AltEl(27, 2, 2)), AltOf(AltEl(27, 4, 1))}},
    {kAltDanish, 'A', 'E', kAltAnyNext,
     {AltOf(AltEl(27, 2, 0), 2), AltOf(AltEl(27, 2, 2)), AltOf(AltEl(27, 4, 1))}},
    {kAltDanish, 'A', kAltOtherNext, kAltAnyNext, {AltOf(AltEl(27, 2, 2)), AltOf(AltEl(27, 4, 1))}},
    {kAltDanish, 'O', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(27, 3, 0))}},
    {kAltDanish, 'U', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(26, 1, 4))}},

    {kAltSwedish, 'A', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(27, 5, 0)), AltOf(AltEl(27, 4, 0))}},
    {kAltSwedish, 'O', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(27, 6, 0))}},
    {kAltSwedish, 'U', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(26, 1, 4))}},

    {kAltHungarian, 'C', kAltEndNext, kAltAnyNext, {AltOf(AltEl(4, 3, 0))}},
    {kAltHungarian, 'C', 'S', kAltAnyNext, {AltOf(AltEl(4, 1, 0), AltEl(20, 1, 0), 2)}},
    {kAltHungarian, 'D', kAltEndNext, kAltAnyNext, {AltOf(AltEl(5, 4, 0)), AltOf(AltEl(5, 6, 0))}},
    {kAltHungarian, 'D', 'Z', 'S',
     {AltOf(AltEl(5, 4, 0), AltEl(20, 1, 0), 3), AltOf(AltEl(5, 1, 0), AltEl(27, 8, 0), 3),
      AltOf(AltEl(5, 1, 0), AltEl(27, 1, 0), AltEl(20, 1, 0), 3),
      AltOf(AltEl(5, 1, 0), AltEl(27, 1, 0), 2)}},
    {kAltHungarian, 'D', 'Z', kAltEndNext,
     {AltOf(AltEl(5, 6, 0), 2), AltOf(AltEl(5, 1, 0), AltEl(27, 1, 0), 2)}},
    {kAltHungarian, 'D', 'Z', kAltOtherNext, {AltOf(AltEl(5, 1, 0), AltEl(27, 1, 0), 2)}},
    {kAltHungarian, 'G', kAltEndNext, kAltAnyNext, {AltOf(AltEl(8, 4, 0))}},
    {kAltHungarian, 'G', 'Y', kAltAnyNext, {AltOf(AltEl(8, 1, 0), AltEl(26, 1, 0), 2)}},
    {kAltHungarian, 'L', kAltEndNext, kAltAnyNext, {AltOf(AltEl(13, 4, 0))}},
    {kAltHungarian, 'L', 'Y', kAltAnyNext, {AltOf(AltEl(13, 1, 0), AltEl(26, 1, 0), 2)}},
    {kAltHungarian, 'N', kAltEndNext, kAltAnyNext, {AltOf(AltEl(15, 4, 0))}},
    {kAltHungarian, 'N', 'Y', kAltAnyNext, {AltOf(AltEl(15, 1, 0), AltEl(26, 1, 0), 2)}},
    {kAltHungarian, 'S', kAltEndNext, kAltAnyNext, {AltOf(AltEl(20, 3, 0))}},
    {kAltHungarian, 'S', 'Z', kAltAnyNext, {AltOf(AltEl(20, 1, 0), AltEl(27, 1, 0), 2)}},
    {kAltHungarian, 'T', kAltEndNext, kAltAnyNext, {AltOf(AltEl(21, 3, 0))}},
    {kAltHungarian, 'T', 'Y', kAltAnyNext, {AltOf(AltEl(21, 1, 0), AltEl(26, 1, 0), 2)}},
    {kAltHungarian, 'Z', kAltEndNext, kAltAnyNext, {AltOf(AltEl(27, 8, 0))}},
    {kAltHungarian, 'Z', 'S', kAltAnyNext, {AltOf(AltEl(27, 1, 0), AltEl(20, 1, 0), 2)}},
    {kAltHungarian, 'O', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(16, 3, 0))}},
    {kAltHungarian, 'U', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(22, 2, 0))}},

    {kAltSlovak, 'C', kAltEndNext, kAltAnyNext, {AltOf(AltEl(9, 2, 0))}},
    {kAltSlovak, 'C', 'H', kAltAnyNext, {AltOf(AltEl(4, 1, 0), AltEl(9, 1, 0), 2)}},

    {kAltWelsh, 'C', kAltEndNext, kAltAnyNext, {AltOf(AltEl(4, 2, 1))}},
    {kAltWelsh, 'D', kAltEndNext, kAltAnyNext, {AltOf(AltEl(5, 2, 1))}},
    {kAltWelsh, 'F', kAltEndNext, kAltAnyNext, {AltOf(AltEl(7, 2, 1))}},
    {kAltWelsh, 'N', kAltEndNext, kAltAnyNext, {AltOf(AltEl(8, 2, 1))}},
    {kAltWelsh, 'L', kAltEndNext, kAltAnyNext, {AltOf(AltEl(13, 2, 1))}},
    {kAltWelsh, 'P', kAltEndNext, kAltAnyNext, {AltOf(AltEl(17, 2, 1))}},
    {kAltWelsh, 'R', kAltEndNext, kAltAnyNext, {AltOf(AltEl(19, 2, 1))}},
    {kAltWelsh, 'T', kAltEndNext, kAltAnyNext, {AltOf(AltEl(21, 2, 1))}},
    {kAltWelsh, 'C', 'H', kAltAnyNext, {AltOf(AltEl(4, 1, 0), AltEl(9, 1, 0), 2)}},
    {kAltWelsh, 'D', 'D', kAltAnyNext, {AltOf(AltEl(5, 1, 0), AltEl(5, 1, 0), 2)}},
    {kAltWelsh, 'F', 'F', kAltAnyNext, {AltOf(AltEl(7, 1, 0), AltEl(7, 1, 0), 2)}},
    {kAltWelsh, 'N', 'G', kAltAnyNext, {AltOf(AltEl(15, 1, 0), AltEl(8, 1, 0), 2)}},
    {kAltWelsh, 'L', 'L', kAltAnyNext, {AltOf(AltEl(13, 1, 0), AltEl(13, 1, 0), 2)}},
    {kAltWelsh, 'P', 'H', kAltAnyNext, {AltOf(AltEl(17, 1, 0), AltEl(9, 1, 0), 2)}},
    {kAltWelsh, 'R', 'R', kAltAnyNext, {AltOf(AltEl(19, 1, 0), AltEl(19, 1, 0), 2)}},
    {kAltWelsh, 'T', 'H', kAltAnyNext, {AltOf(AltEl(21, 1, 0), AltEl(9, 1, 0), 2)}},

    {kAltPolish, 'A', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(2, 4, 0))}},
    {kAltPolish, 'C', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(4, 6, 0))}},
    {kAltPolish, 'E', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(6, 3, 0))}},
    {kAltPolish, 'L', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(13, 6, 0))}},
    {kAltPolish, 'N', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(15, 5, 0))}},
    {kAltPolish, 'O', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(16, 2, 0))}},
    {kAltPolish, 'S', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(20, 4, 0))}},
    {kAltPolish, 'Z', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(27, 9, 0)), AltOf(AltEl(27, 10, 0))}},

    {kAltLithuanian, 'C', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(4, 5, 0))}},
    {kAltLithuanian, 'S', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(20, 6, 0))}},
    {kAltLithuanian, 'Y', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(26, 1, 0))}},
    {kAltLithuanian, 'Z', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(27, 11, 0))}},

    {kAltLatvian, 'C', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(4, 5, 0))}},
    {kAltLatvian, 'G', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(8, 6, 0))}},
    {kAltLatvian, 'K', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(12, 2, 0))}},
    {kAltLatvian, 'L', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(13, 5, 0))}},
    {kAltLatvian, 'N', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(15, 6, 0))}},
    {kAltLatvian, 'S', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(20, 6, 0))}},
    {kAltLatvian, 'Z', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(27, 11, 0))}},

    {kAltEstonian, 'A', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(24, 11, 0))}},
    {kAltEstonian, 'S', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(20, 6, 0))}},
    {kAltEstonian, 'U', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(24, 13, 0))}},
    {kAltEstonian, 'W', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(24, 1, 0))}},
    {kAltEstonian, 'O', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(24, 10, 0)), AltOf(AltEl(24, 12, 0))}},
    {kAltEstonian, 'Z', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(27, 1, 0)), AltOf(AltEl(20, 21, 0))}},

    {kAltRomanian, 'A', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(2, 2, 0)), AltOf(AltEl(2, 3, 0))}},
    {kAltRomanian, 'I', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(10, 3, 0))}},
    {kAltRomanian, 'S', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(20, 7, 0))}},
    {kAltRomanian, 'T', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(21, 4, 0))}},

    {kAltSlovenian, 'C', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(4, 5, 0))}},
    {kAltSlovenian, 'S', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(20, 6, 0))}},
    {kAltSlovenian, 'Z', kAltAnyNext, kAltAnyNext, {AltOf(AltEl(27, 11, 0))}},
};

// The letter in either case (ASCII only).
bool IsAltLetter(char16_t c, char upper) { return c == char16_t(upper) || c == char16_t(upper + 0x20); }

// The other-character test accepts any character, even one that has a rule of its own. It is the
// order of the rules that keeps Czech C followed by H away from the general rule for C.
bool AltNextFits(char want, char16_t c) {
    switch (want) {
        case kAltAnyNext: return true;
        case kAltEndNext: return c == 0;
        case kAltOtherNext: return c != 0;
        default: return IsAltLetter(c, want);
    }
}

const AltRule* FindAltRule(uint8_t language, char16_t ch, char16_t c1, char16_t c2) {
    // Checked before the shift, which is undefined for counts of 32 or more.
    if (language > kNameLangCyrillic) return nullptr;
    const uint32_t bit = uint32_t{1} << language;
    for (const AltRule& rule : kAltRules) {
        // The first fit ends the search, so a rule placed after a more general one for the same
        // letter and language would not be reached.
        if ((rule.languages & bit) != 0 && IsAltLetter(ch, rule.letter) && AltNextFits(rule.next1, c1) &&
            AltNextFits(rule.next2, c2)) {
            return &rule;
        }
    }
    return nullptr;
}

// Matches the rest of `typed` from `pos` against `name`, starting with the
// elements of `way` (read from pos, consuming `wayLength` typed characters).
// `name` is a copy: each way of an ambiguous typed character walks the name
// on its own.
int MatchFrom(std::u16string_view typed, size_t pos, const MatchWay& startWay, size_t wayLength,
              NameCursor name, uint8_t language) {
    MatchWay way = startWay;
    size_t index = 0;
    for (;;) {
        // The current reading is used up: step over the characters it covered and read the next
        // one. Typed characters without an element give an empty reading and are passed over by
        // the same loop.
        while (way[index].primary == 0) {
            pos += wayLength;
            // All typed text has matched, and what is left of the name does not matter. This is
            // what makes it a prefix match.
            if (pos >= typed.size()) return 0;
            const char16_t c1 = pos + 1 < typed.size() ? typed[pos + 1] : 0;
            const char16_t c2 = pos + 2 < typed.size() ? typed[pos + 2] : 0;
            MatchWays ways;
            MatchWayLengths lengths;
            const int count = GetMatchAlternatives(language, typed[pos], c1, c2, ways, lengths);
            // Every reading continues with the rest of the typed text by itself, as readings may
            // cover different numbers of characters. The name's cursor is passed by value, so a
            // failed reading leaves it in place for the next. The work can multiply with each
            // ambiguous letter.
            if (count > 1) {
                bool anyPositive = false;
                for (int i = 0; i < count; ++i) {
                    const int r = MatchFrom(typed, pos, ways[size_t(i)], size_t(lengths[size_t(i)]), name, language);
                    // One matching reading is enough. If none matches, the answer is 1 when at
                    // least one reading sorts after the name and -1 when all sort before it.
                    if (r == 0) return 0;
                    anyPositive = anyPositive || r > 0;
                }
                return anyPositive ? 1 : -1;
            }
            // A single reading needs no recursion; the loop goes on with it in place.
            way = ways[0];
            wayLength = size_t(lengths[0]);
            index = 0;
        }
        if (!name.Settle()) return 1;  // the typed text is longer than the name
        const CollationElement& t = way[index];
        const CollationElement& n = name.Current();
        if (t.primary != n.primary) return t.primary - n.primary;
        if (t.secondary != n.secondary) return t.secondary - n.secondary;
        // A typed tertiary of 0 leaves the accent open. Typed N in Spanish also reads as 15.2.0: a
        // name element 15.2.1 passes, while 15.1.1 fails on the secondary and answers 2 - 1 = 1.
        if (t.tertiary != 0 && t.tertiary != n.tertiary) return t.tertiary - n.tertiary;
        ++index;
        name.Advance();
    }
}

}  // namespace

// Fills ways and consumed up to the answered count, which is at least 1; later entries are not
// written. The first way is the ordinary reading, the others come from the one fitting rule.
int GetMatchAlternatives(uint8_t language, char16_t ch, char16_t c1, char16_t c2, MatchWays& ways,
                         MatchWayLengths& consumed) {
    CollationElements own{};
    consumed[0] = CollateChar(language, ch, c1, c2, own);
    // The added fourth element is empty, so a way of three elements still has an end for MatchFrom
    // to stop at.
    ways[0] = {own[0], own[1], own[2], {}};
    // A plain letter typed alone matches every accented form of it.
    if (consumed[0] == 1 && own[0].primary != 0 && own[1].primary == 0 && own[0].tertiary == 1) {
        // Applies to one letter with one element and a tertiary of 1. A letter typed with an
        // accent keeps its tertiary and matches only that form.
        ways[0][0].tertiary = 0;
    }
    int count = 1;
    if (const AltRule* rule = FindAltRule(language, ch, c1, c2)) {
        for (const AltWay& alt : rule->ways) {
            // The rest of the rule's places are unused. Passing one on would give MatchFrom an
            // empty reading of length 0, and it would read the same typed character again without
            // end.
            if (alt.consumed == 0) break;
            ways[size_t(count)] = {alt.elements[0], alt.elements[1], alt.elements[2], {}};
            consumed[size_t(count)] = alt.consumed;
            ++count;
        }
    }
    return count;
}

// Answers 0 when the name begins with the typed text in at least one reading, also when nothing
// with an element was typed. Otherwise the sign tells which side sorts first, positive when the
// typed text comes after the name. The empty way of length 0 makes MatchFrom start by reading the
// first typed character.
int MatchNamePrefix(std::u16string_view typed, std::u16string_view name, uint8_t language) {
    return MatchFrom(typed, 0, MatchWay{}, 0, NameCursor(name, language), language);
}

// Collects the primaries the typed text may begin with under any language, as the names searched
// may be in any of them. The keys come out ascending, one per primary, and at most keys.size() of
// them.
size_t GetSearchKeys(std::u16string_view typed, std::span<uint8_t> keys) {
    size_t count = 0;
    for (int language = 0; language <= kNameLangCyrillic; ++language) {
        const auto lang = uint8_t(language);
        size_t pos = 0;
        for (;;) {
            if (pos >= typed.size()) break;
            const char16_t c1 = pos + 1 < typed.size() ? typed[pos + 1] : 0;
            const char16_t c2 = pos + 2 < typed.size() ? typed[pos + 2] : 0;
            CollationElements elements{};
            const int used = CollateChar(lang, typed[pos], c1, c2, elements);
            // Stops at the first character that has an element in this language; those before it
            // are skipped, just as the name cursors skip them. The place may differ from language
            // to language.
            if (elements[0].primary != 0) break;
            pos += size_t(used);
        }
        // Nothing typed has an element in this language, so it adds no key.
        if (pos >= typed.size()) continue;
        const char16_t c1 = pos + 1 < typed.size() ? typed[pos + 1] : 0;
        const char16_t c2 = pos + 2 < typed.size() ? typed[pos + 2] : 0;
        MatchWays ways;
        MatchWayLengths lengths;
        const int n = GetMatchAlternatives(lang, typed[pos], c1, c2, ways, lengths);
        for (int i = 0; i < n; ++i) {
            const auto primary = uint8_t(ways[size_t(i)][0].primary & kSearchKeyPrimaryMask);
            // A secondary other than 1 marks a letter of its own under this primary, such as
            // 9.2.0, a further reading of Czech C.
            const bool ownLetter = ways[size_t(i)][0].secondary != 1;
            size_t at = 0;
            while (at < count && (keys[at] & kSearchKeyPrimaryMask) < primary) ++at;
            if (at < count && (keys[at] & kSearchKeyPrimaryMask) == primary) {
                // The flag stays only while every way to this primary is an own letter. One way
                // with a secondary of 1 clears it for good, since a later way to the same primary
                // does not set it again.
                if (!ownLetter) keys[at] &= kSearchKeyPrimaryMask;
                continue;
            }
            // Out of room, the smallest keys stay. Keys are only ever added,
            // so a key left out never fits later, and a key that stays has
            // been there since its primary's first way.
            if (at >= keys.size()) continue;
            // When full, the largest key is given up for the new one: with room for three, adding
            // 5 to 4, 9, 20 leaves 4, 5, 9.
            if (count == keys.size()) --count;
            // Moves from the end downwards, so no key is overwritten before it has been copied.
            for (size_t j = count; j > at; --j) keys[j] = keys[j - 1];
            keys[at] = uint8_t(primary | (ownLetter ? kSearchKeyOwnLetter : 0));
            ++count;
        }
    }
    return count;
}

}  // namespace nav
