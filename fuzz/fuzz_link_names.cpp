// The link names of every link and the road-name records they point at,
// over a card whose link-name layer or road-name section is edited.
#include <cstddef>
#include <cstdint>

#include "map_texts_inputs.h"

namespace {
constexpr nav::fuzz::maptexts::Section kSections[] = {nav::fuzz::maptexts::Section::kLinkNames,
                                                      nav::fuzz::maptexts::Section::kRoadNames};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return nav::fuzz::maptexts::Run({data, size}, kSections, &nav::fuzz::maptexts::QueryNames);
}
