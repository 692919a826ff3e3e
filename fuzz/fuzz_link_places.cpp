// The places and postcode areas beside every link, the link references,
// the place table and the auxiliary section, over a card with one of them
// edited.
#include <cstddef>
#include <cstdint>

#include "map_texts_inputs.h"

namespace {
using nav::fuzz::maptexts::Section;
constexpr Section kSections[] = {Section::kPlaces, Section::kPostcodes, Section::kLinkRefs, Section::kPlaceTable,
                                 Section::kAux};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return nav::fuzz::maptexts::Run({data, size}, kSections, &nav::fuzz::maptexts::QueryPlaces);
}
