// The guidance information of every link (turn pairs, speed limits,
// conditions, signposts, lanes, junction views) over a card whose
// guidance layer is edited.
#include <cstddef>
#include <cstdint>

#include "map_texts_inputs.h"

namespace {
constexpr nav::fuzz::maptexts::Section kSections[] = {nav::fuzz::maptexts::Section::kGuidance};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return nav::fuzz::maptexts::Run({data, size}, kSections, &nav::fuzz::maptexts::QueryGuidance);
}
