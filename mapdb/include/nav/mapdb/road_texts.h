// Small helpers of the road texts that the screens, guidance and search
// share: the preferred name of a link, and the display case of road names.
#pragma once

#include <cstddef>
#include <cstdint>

#include "nav/mapdb/tile_grid.h"

namespace nav {

class LinkNameLayer;
class RoadNameLayer;

// Loads the link's tile in the layer and reads its first count names:
// without prefer the first name's id (which may be the no-name id); with
// it the first name of kind 0, else the first that is not a label, else
// -1. -1 when count is 0 or the tile does not load.
int64_t GetLinkNameId(LinkNameLayer& layer, const LinkRef& link, int count, bool prefer);

// The name-case switch: while it is on (the default), road names keep
// their stored case and FoldRoadName leaves them alone. Any thread may
// read it; the program sets it.
void SetKeepNameCase(bool keep);
bool KeepNameCase();

// Changes a road name in place for display. allLower false: the first
// character and every character after a blank, '(', ',' or '-' keep their
// case, the others are lower-cased (a text of one character stays as it
// is); allLower true: every character but those separators is lowered.
void FoldRoadName(char16_t* text, size_t length, bool allLower);
// The same with the switch given instead of read (keepCase true: nothing
// changes), for threads that must not see it flip while they run.
void FoldRoadName(char16_t* text, size_t length, bool allLower, bool keepCase);

// The display text of a road name (by number, or by record offset) into
// out, never more than capacity characters, and the count written; 0 for
// the no-name ids (-1, kNoNameId) and a record that cannot be read.
// Without affixes and parts: the whole text, cut at capacity. Otherwise
// the text is built of leading affix and space, prefix and its separator,
// core, separator and suffix, space and trailing affix, each left out when
// it does not fit (with room for one more character). parts (6 bytes)
// receives leading affix start and length with its space, trailing affix
// start and length, prefix start and length with its separator. The second
// part of the core goes to secondOut (256 characters) and its count to
// secondCount when both are given. With shortForm the street type of the
// prefix is shortened by the tables of the name's language (AbbreviateStreetType,
// nav/text/street_types.h), the text then always built of its parts;
// without it the prefix stays as stored.
inline constexpr int kRoadTextMax = 256;
int GetRoadNameText(RoadNameLayer& names, bool withAffixes, bool shortForm, bool byNumber, int64_t nameId,
                    char16_t* out, int capacity, uint8_t* parts = nullptr, int* secondCount = nullptr,
                    char16_t* secondOut = nullptr);
// GetRoadNameText with the name-case switch given (as FoldRoadName's).
int GetRoadNameTextKeepCase(bool keepCase, RoadNameLayer& names, bool withAffixes, bool shortForm, bool byNumber,
                            int64_t nameId, char16_t* out, int capacity);

}  // namespace nav
