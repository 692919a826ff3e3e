#include "nav/cardbuilder/category_writers.h"

#include "nav/cardbuilder/layer_writer.h"
#include "nav/core/check.h"
#include "writers/byte_sink.h"

namespace nav::cardbuilder {

std::vector<uint8_t> BuildCategoryIndexSection(const CategoryIndexSpec& spec) {
    const size_t k = spec.keys.size();
    size_t s = 0, items = 0;
    for (const CategoryKeySpec& key : spec.keys) {
        s += key.subKeys.size();
        items += key.items;
    }
    NAV_CHECK(k < 0x10000 && s < 0x10000 && items < 0x10000);
    ByteSink out;
    SectionHead(out, spec.name.c_str(), 0x2000);
    out.u16(static_cast<uint32_t>(k));
    out.u16(static_cast<uint32_t>(s));
    out.u16(static_cast<uint32_t>(items));
    for (const CategoryKeySpec& key : spec.keys) out.u16(key.code);
    for (const CategoryKeySpec& key : spec.keys) out.u16(key.parent);
    size_t start = 0;
    for (const CategoryKeySpec& key : spec.keys) {
        out.u16(static_cast<uint32_t>(start));
        start += key.subKeys.size();
    }
    for (const CategoryKeySpec& key : spec.keys) {
        for (uint16_t sub : key.subKeys) out.u16(sub);
    }
    start = 0;
    for (const CategoryKeySpec& key : spec.keys) {
        out.u16(static_cast<uint32_t>(start));
        start += key.items;
    }
    return out.take();
}

std::vector<uint8_t> BuildFeatureTileBlock(const FeatureTileSpec& tile) {
    NAV_CHECK(tile.items.size() < 0x10000);
    ByteSink out;
    out.u32(static_cast<uint32_t>(tile.points.size()));
    out.u32(tile.firstFeature);
    out.u16(static_cast<uint32_t>(tile.items.size()));
    out.u16(0);
    for (const FeatureTileItemSpec& item : tile.items) out.u32(item.firstPoint);
    for (const FeatureTileItemSpec& item : tile.items) out.u16(item.key);
    for (const FeaturePointSpec& p : tile.points) {
        out.u16(static_cast<uint16_t>(p.x));
        out.u16(static_cast<uint16_t>(p.y));
    }
    return out.take();
}

std::vector<uint8_t> BuildFeatureTileSetSection(const std::map<uint32_t, FeatureTileSpec>& tiles,
                                                const std::string& name) {
    BlockLayerWriter layer(name, 0x2000);
    for (const auto& [tileNo, tile] : tiles) layer.SetBlock(tileNo, BuildFeatureTileBlock(tile));
    return layer.Build();
}

}  // namespace nav::cardbuilder
