// The TMC location table (every table, location, name, road and link
// group) and the TMC text table over a card with one of them edited.
#include <cstddef>
#include <cstdint>

#include "map_texts_inputs.h"

namespace {
constexpr nav::fuzz::maptexts::Section kSections[] = {nav::fuzz::maptexts::Section::kTmcLocations,
                                                      nav::fuzz::maptexts::Section::kTmcTexts};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return nav::fuzz::maptexts::Run({data, size}, kSections, &nav::fuzz::maptexts::QueryTmc);
}
