// Assembles a road map container: the map header in section 0, an empty
// character table section, the tile index, five road-network and five
// road-geometry level sections, and empty sections for the layers later
// builders fill, numbered as a map of type 1 or 4 without optional
// groups expects.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "nav/cardbuilder/container_writer.h"
#include "nav/cardbuilder/layer_writer.h"
#include "nav/cardbuilder/road_block_writer.h"

namespace nav::cardbuilder {

// Feature-flag bits that say the optional feature groups 1 and 2 are
// absent (groups 3 to 5 are absent while their bits are clear).
inline constexpr uint32_t kNoOptionalGroups = 0xC0000000u;
// The bit of those that says group 1 (feature type 2) is absent.
inline constexpr uint32_t kGuideType2Absent = 0x80000000u;
// Group 2 (feature type 3) is absent while this bit is set; groups 3 to 5
// (types 5, 6 and 7) are present while theirs are.
inline constexpr uint32_t kGuideType3Absent = 0x40000000u;
inline constexpr uint32_t kGuideTypes567Present = 0x1C000000u;
inline constexpr uint32_t kRoadMapSections = 32;

struct RoadTileBlocks {
    TileRecord record;
    std::array<NetLevelBlock, 5> net;
    std::array<GeomLevelBlock, 5> geom;
};

class RoadMapWriter final {
public:
    RoadMapWriter(MapHeaderFields header, ContainerOptions options);

    // Tiles are numbered in the order they are added; the record's counts
    // must match the blocks. Answers the tile number.
    uint32_t AddTile(const RoadTileBlocks& tile);
    // Raw blocks for damaged-card tests: replaces one level's block.
    void SetRawNetBlock(uint32_t tileNo, int level, std::vector<uint8_t> bytes);
    void SetRawGeomBlock(uint32_t tileNo, int level, std::vector<uint8_t> bytes);

    // The bytes of a section that the road map leaves empty (the text
    // layers); a section past the road map's count adds sections up to it.
    void SetLayerSection(uint32_t section, std::vector<uint8_t> bytes);

    // The container; false (with the reason in *error) when a section is
    // more than the format can address.
    bool BuildContainer(ContainerWriter* out, std::string* error) const;
    // The same for maps known to fit; a refusal aborts.
    ContainerWriter BuildContainer() const;
    // Writes the map file; false with *error when it cannot be built or
    // written.
    bool WriteFile(const std::filesystem::path& path, std::string* error) const;

private:
    MapHeaderFields header_;
    ContainerOptions options_;
    TileIndexWriter index_;
    std::array<BlockLayerWriter, 5> net_;
    std::array<BlockLayerWriter, 5> geom_;
    std::array<uint16_t, 5> maxShapes_{};
    std::map<uint32_t, std::vector<uint8_t>> layerSections_;
};

}  // namespace nav::cardbuilder
