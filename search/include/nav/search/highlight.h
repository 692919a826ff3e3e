// Which characters of a result row's name match what the user typed: both
// texts are folded (fold.h), so case, accents, look-alike scripts, spaces
// and punctuation do not matter, and the typed letters are looked for as
// runs of the name's letters.
//
// Thread: pure functions; any thread, each caller on its own sets.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "nav/core/bit_set.h"
#include "nav/search/fold.h"

namespace nav::search {

// Search letters beyond this many, of the name and of the typed text (or
// of one typed word), are never matched.
inline constexpr size_t kHighlightEntries = 128;

// Ranges out to the name's positions 0 .. name.size() - 1 (no range for an
// empty name), all clear, and marks the characters that match: first the
// typed letters as one run of the name's letters, and when that fails each
// typed word on its own, later words never reusing what earlier ones took.
// Nothing is marked for an empty typed text.
void HighlightTypedText(std::u16string_view typed, std::u16string_view name, BitSet* out);

// Looks for the first run of consecutive name entries whose letters equal
// the typed text's letters. The scan only moves forward: a partial match
// that fails restarts the typed text at the entry where it failed. An
// entry takes part only when the run covers all its letters. With
// continuation, entries already in matched may not be reused. On success
// adds the run's entries to matched and answers true; a typed text without
// letters succeeds with an empty run.
bool MatchFoldedRun(std::u16string_view typed, std::span<const FoldEntry> name, BitSet* matched,
                    bool continuation);

}  // namespace nav::search
