// What an OpenStreetMap extract says about the look of the map beyond its
// roads: areas (land use, green, water, piers, buildings; closed ways and
// multipolygons), lines (boundaries, rivers, streams, railways) and the
// sea, closed from the coastline along the extract's bounds. The display
// layers of the card are cut from these and from the routing roads.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace nav::cardbuilder {

struct OsmPlaceSet;
struct OsmRoadSet;
struct Piece;

using DisplayCoords = std::vector<std::pair<int32_t, int32_t>>;  // lon, lat in 1e-5 degree

struct OsmDisplayArea {
    int type = 0;                     // area type of the display layer
    std::vector<DisplayCoords> rings;  // outer rings and their holes, closed
};
struct OsmDisplayLine {
    int type = 0;
    DisplayCoords points;
};

struct OsmDisplaySet {
    std::vector<OsmDisplayArea> areas;
    std::vector<OsmDisplayLine> lines;
    std::vector<DisplayCoords> coastline;  // ways tagged natural=coastline, land on the left
    // The extract's bounds (from its header, else from its nodes).
    int32_t minLon = 0, minLat = 0, maxLon = 0, maxLat = 0;
    bool hasBounds = false;
};

// Area types (land use, green, water, piers, buildings) and line types.
inline constexpr int kAreaSea = 1;
inline constexpr int kAreaPier = 2;
inline constexpr int kAreaBuilding = 12;
inline constexpr int kAreaWater = 14;
inline constexpr int kLineBoundary = 0;

// The area type of an area's tags, -1 for none.
int DisplayAreaType(const std::vector<std::pair<std::string, std::string>>& tags);
// The line type of a way's tags, -1 for none.
int DisplayLineType(const std::vector<std::pair<std::string, std::string>>& tags);
// The tables of both, for --help.
std::string DisplayTypeTables();

// Reads areas, lines and coastline (two passes over the file). False with
// a message.
bool ReadOsmDisplay(const std::string& path, OsmDisplaySet* out, std::string* error);

// The sea: the coastline joined into chains, cut at the bounds and closed
// along them with the land on the left, islands as holes of the sea around
// them; where no coast crosses the bounds, the coastline nearest to them
// tells whether the whole extract is sea. A chain ending inside the bounds
// is carried straight on to the nearest border, and without bounds the
// coastline's extent stands in: the sea is built all the same, but the
// answer is false with what was mended in *warning. True with no areas
// when there is no coastline.
bool CloseSea(const OsmDisplaySet& set, std::vector<OsmDisplayArea>* sea, std::string* warning);

struct DisplayBuildStats {
    std::array<size_t, 64> areaRecords{};
    std::array<size_t, 4> lineRecords{};
    std::array<size_t, 5> roadRecords{};  // by display level 0..4 (level 0 none)
    size_t placeLabels = 0;           // place nodes labelled
    size_t placeLabelsUncodable = 0;  // left out: the character table cannot hold the name
    size_t roadLabels = 0;            // coarse-layer road numbers, all levels
    std::vector<std::string> warnings;
};

// A label text as one-byte codes of the card's character table and its
// language slot; false when the table cannot hold it.
using DisplayTextEncoder = std::function<bool(const std::string& utf8, int* slot, std::vector<uint8_t>* codes)>;

// What the labels of the display layers come from; either may be missing.
struct DisplayLabelSource {
    const OsmRoadSet* roads = nullptr;
    // The road-name record of each road's name (0xFFFFFFFF none).
    const std::vector<uint32_t>* roadNameIds = nullptr;
    DisplayTextEncoder encode;
};

// The two display-layer sections: areas and lines from the set (with the
// sea), boundaries and place labels from the places, roads and their
// numbers from the routing road pieces. Coordinates relative to the map
// origin. False with a message.
bool BuildDisplaySections(const OsmDisplaySet& set, const OsmPlaceSet* places, const std::vector<Piece>& pieces,
                          int32_t originLon, int32_t originLat, std::vector<uint8_t>* roadSection,
                          std::vector<uint8_t>* areaSection, DisplayBuildStats* stats, std::string* error,
                          const DisplayLabelSource& labels = {});

}  // namespace nav::cardbuilder
