// The junction-view folder of a card: per country a template document
// with its pictures, and per junction shape the day and night background
// and the overlays of the two sides, drawn here from the shape measured
// in the OpenStreetMap geometry.
//
//   <folder>/cfg/GMS_<CC>.cfg.xml and cfg/GMS_<CC>.<picture>.png
//   <folder>/DAY.EU/GJV_<code>.png, GJV_<code>_L.png, GJV_<code>_R.png
//   <folder>/NIGHT.EU/... the same at night
//
// Pictures are the card builder's own schematic artwork (no photographs),
// 8-bit RGB, overlays 8-bit RGBA, all exactly screen-sized.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace nav::cardbuilder {

// What a junction looks like from the driver's seat, as far as OSM says.
struct JunctionShape {
    char kind = 'S';       // 'E' an exit, 'F' a fork, 'S' another signposted junction
    char side = 'R';       // where the branch taken goes: 'L' or 'R'
    int lanesBefore = 2;   // 1..4 on the way in
    int lanesAfter = 1;    // 1..3 on the branch taken
    int branchLanes = 2;   // 0..4 on the way straight on (the carriageway an exit leaves)
    friend auto operator<=>(const JunctionShape&, const JunctionShape&) = default;
};

struct JunctionFolderPlan {
    std::vector<JunctionShape> shapes;  // picture code n = shapes[n]
    std::set<std::string> countries;    // document names: GB, SW, DE ...
    size_t views = 0;                   // records written

    // The code of a shape (added when new): three characters of
    // [0-9A-Z]; empty when all 46656 codes are taken.
    std::string CodeOf(const JunctionShape& shape);
};

// The picture code of index n: base 36, three digits.
std::string JunctionPictureCode(size_t n);
// The document name of an ISO country as the guidance spells it (SE is
// SW, UK is GB, PR is PT), upper case.
std::string JunctionDocumentCountry(const std::string& iso);

// The word a junction document replaces by the pictogram of an OSM
// destination:symbol value ("airport", "ferry", "centre"), in a language
// of the card's numbering (0 English, 2 Catalan, 7 French, 9 German, 11
// Italian, 15 Spanish); null when the document has none for it.
const char* DestinationSymbolWord(std::string_view symbol, int language);

// Writes the folder for a screen of width x height. False with a message.
bool WriteJunctionFolder(const std::filesystem::path& folder, int width, int height, const JunctionFolderPlan& plan,
                         std::string* error);

}  // namespace nav::cardbuilder
