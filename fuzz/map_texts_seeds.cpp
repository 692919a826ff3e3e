// fuzz_seeds_map_texts OUT: writes the seed inputs of the text-layer
// targets into OUT/<target>/: for every section a target edits and every
// card variant, the card as written, the section's (or each tile block's)
// own bytes laid over it, and the bytes the writers give the same section
// or block elsewhere (another variant, another tile).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_inputs.h"
#include "map_texts_inputs.h"

namespace {

namespace fs = std::filesystem;
namespace mt = nav::fuzz::maptexts;
using mt::Section;



mt::Edit Replace(size_t section, int variant, uint8_t place, const std::vector<uint8_t>& data) {
    mt::Edit e;
    e.section = static_cast<uint8_t>(section);
    e.variant = static_cast<uint8_t>(variant);
    e.place = place;
    e.mode = mt::Mode::kCutAndAppend;
    e.offset = 0;
    e.data = data;
    return e;
}

void Target(const std::string& target, const std::vector<Section>& sections) {
    int n = 0;
    auto put = [&](const mt::Edit& e) { nav::fuzz::WriteSeed(target, "seed" + std::to_string(n++), mt::EncodeEdit(e)); };
    for (size_t k = 0; k < sections.size(); ++k) {
        const Section s = sections[k];
        for (int v = 0; v < mt::kVariants; ++v) {
            mt::Edit sound;
            sound.section = static_cast<uint8_t>(k);
            sound.variant = static_cast<uint8_t>(v);
            sound.foldNames = v == 0;
            put(sound);
            const int other = (v + 1) % mt::kVariants;
            if (!mt::IsBlockLayer(s)) {
                put(Replace(k, v, 0, mt::SectionBytes(v, s)));
                put(Replace(k, v, 0, mt::SectionBytes(other, s)));
                continue;
            }
            for (size_t t = 0; t < mt::kTiles.size(); ++t) {
                const auto& own = mt::BlockBytes(v, s, t);
                if (own.empty()) continue;
                const auto place = static_cast<uint8_t>(t + 1);
                put(Replace(k, v, place, own));
                put(Replace(k, v, place, mt::BlockBytes(other, s, t)));
                // The block of another tile, whose link count differs.
                put(Replace(k, v, place, mt::BlockBytes(v, s, (t + 1) % mt::kTiles.size())));
            }
        }
    }
}

void TextFields() {
    const std::vector<std::string> lines = {std::string("\x02,;") + "12.5,abc;-3.1.4,, +7",
                                            std::string("\x01\t") + "\t 1\t2.25\t\tx.5",
                                            std::string("\x00", 1) + " -0.0001"};
    int n = 0;
    for (const std::string& l : lines) {
        nav::fuzz::WriteSeed("text_fields", "seed" + std::to_string(n++), std::vector<uint8_t>(l.begin(), l.end()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    return nav::fuzz::RunSeedWriter(argc, argv, [] {
        Target("link_names", {Section::kLinkNames, Section::kRoadNames});
        Target("link_places",
               {Section::kPlaces, Section::kPostcodes, Section::kLinkRefs, Section::kPlaceTable, Section::kAux});
        Target("guidance_info", {Section::kGuidance});
        Target("tmc_tables", {Section::kTmcLocations, Section::kTmcTexts});
        TextFields();
    });
}
