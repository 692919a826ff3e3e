/*
 * Collects the tiles of a road map and assembles the sections of its container. AddTile enters a
 * tile in the index and stores its net and geometry blocks per level under the number the index
 * returns; the raw setters put ready-made bytes in such a place. BuildContainer then writes
 * header, character table, index, five net levels and five geometry levels, followed by the extra
 * layer sections. It works on copies of the layers, so a writer can be built more than once.
 */
#include "nav/cardbuilder/road_map_writer.h"

#include <algorithm>
#include <string>

#include "nav/core/check.h"

namespace nav::cardbuilder {

namespace {

std::array<BlockLayerWriter, 5> Layers(const char* prefix) {
    return {BlockLayerWriter(std::string(prefix) + "0"), BlockLayerWriter(std::string(prefix) + "1"),
            BlockLayerWriter(std::string(prefix) + "2"), BlockLayerWriter(std::string(prefix) + "3"),
            BlockLayerWriter(std::string(prefix) + "4")};
}

}  // namespace

RoadMapWriter::RoadMapWriter(MapHeaderFields header, ContainerOptions options)
    : header_(std::move(header)), options_(std::move(options)), net_(Layers("roadnet")),
      geom_(Layers("roadgeo")) {}

uint32_t RoadMapWriter::AddTile(const RoadTileBlocks& tile) {
    const uint32_t n = index_.AddTile(tile.record);
    for (size_t k = 0; k < 5; ++k) {
        // A level without links gets no block, and its entries in tile.net and tile.geom are not
        // looked at.
        if (tile.record.linkCounts[k] == 0) continue;
        net_[k].SetBlock(n, BuildNetLevelBlock(tile.net[k], header_.mapType));
        geom_[k].SetBlock(n, BuildGeomLevelBlock(tile.geom[k]));
        size_t points = 0;
        for (const auto& s : tile.geom[k].shapes) points += s.size();
        // The cast loses nothing, because BuildGeomLevelBlock has just checked that the points of
        // the block number at most 65535.
        maxShapes_[k] = static_cast<uint16_t>(std::max<size_t>(maxShapes_[k], points));
    }
    return n;
}

// The level indexes an array of five, so it must be 0 to 4.
void RoadMapWriter::SetRawNetBlock(uint32_t tileNo, int level, std::vector<uint8_t> bytes) {
    net_[static_cast<size_t>(level)].SetBlock(tileNo, std::move(bytes));
}

void RoadMapWriter::SetRawGeomBlock(uint32_t tileNo, int level, std::vector<uint8_t> bytes) {
    // Raw bytes are not parsed, so their shape points do not enter maxShapes_.
    geom_[static_cast<size_t>(level)].SetBlock(tileNo, std::move(bytes));
}

void RoadMapWriter::SetLayerSection(uint32_t section, std::vector<uint8_t> bytes) {
    // Setting a section again replaces its bytes. BuildContainer uses these bytes for section 1
    // and for sections after the geometry levels; the numbers between them are filled from the
    // writer's own data.
    layerSections_[section] = std::move(bytes);
}

ContainerWriter RoadMapWriter::BuildContainer() const {
    ContainerWriter w(options_);
    std::string error;
    NAV_CHECK_MSG(BuildContainer(&w, &error), error.c_str());
    return w;
}

bool RoadMapWriter::BuildContainer(ContainerWriter* out, std::string* error) const {
    ContainerWriter w(options_);
    auto layerBytes = [&](uint32_t section) -> std::vector<uint8_t> {
        const auto it = layerSections_.find(section);
        return it == layerSections_.end() ? std::vector<uint8_t>{} : it->second;
    };
    std::vector<uint8_t> bytes;
    w.AddSection(BuildMapHeader(header_));
    w.AddSection(layerBytes(1));  // character table
    if (!index_.Build(&bytes, error)) return false;
    w.AddSection(bytes);
    for (size_t k = 0; k < 5; ++k) {
        // SetSpecificHeader would change the stored layer, which this const method may not do,
        // hence the copy.
        BlockLayerWriter layer = net_[k];
        layer.SetSpecificHeader(NetLevelHeader());
        if (!layer.Build(&bytes, error)) return false;
        w.AddSection(bytes);
    }
    for (size_t k = 0; k < 5; ++k) {
        BlockLayerWriter layer = geom_[k];
        // The header carries the largest point total of any one block that AddTile put in this
        // level.
        layer.SetSpecificHeader(GeomLevelHeader(maxShapes_[k]));
        if (!layer.Build(&bytes, error)) return false;
        w.AddSection(bytes);
    }
    // At least kRoadMapSections sections are written, and more if a higher number was set. Numbers
    // in between without bytes become empty sections, so that later ones keep their place.
    const uint32_t count = std::max<uint32_t>(
        kRoadMapSections, layerSections_.empty() ? 0 : layerSections_.rbegin()->first + 1);
    while (w.sectionCount() < count) w.AddSection(layerBytes(w.sectionCount()));
    *out = std::move(w);
    // *out is assigned only here; an earlier failure leaves the caller's container alone.
    return true;
}

bool RoadMapWriter::WriteFile(const std::filesystem::path& path, std::string* error) const {
    ContainerWriter w;
    // The reason goes to a local string first because error may be null here.
    std::string why;
    if (!BuildContainer(&w, &why)) {
        if (error) *error = "cannot write " + path.string() + ": " + why;
        return false;
    }
    return w.WriteFile(path, error);
}

}  // namespace nav::cardbuilder
