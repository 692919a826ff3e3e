// The voice-language index of a language and country pair, as the map's
// location tables number them (21 rows; no match gives 0).
//
// The map database keeps the same table for its TMC texts; once it has
// one, this private copy goes and the voice player asks the map's.
#pragma once

#include <string_view>

namespace nav::sound_detail {

int LookupLocaleIndex(std::string_view language, std::string_view country);

}  // namespace nav::sound_detail
