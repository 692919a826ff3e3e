// The extra point layer of a POI set: the set that the map database holds
// as its extra file, read through its tile index, and drawn with the set's
// own icon.
//
// The renderer opens and closes the layer while it is idle; the render
// thread then reads the layer and its icon alone. The icon is copied when
// the layer opens, so that the lists may change their names and icons (or
// be cleared) while the map draws.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "nav/render/map_renderer.h"

namespace nav {

class PoiSetList;

class PoiSetLayerOpener final : public ExtraLayerOpener {
public:
    // The lists whose open set can be the extra file (either may be null;
    // not owned, and read only inside Open).
    PoiSetLayerOpener(const PoiSetList* userSets, const PoiSetList* guideSets);
    ~PoiSetLayerOpener() override;
    PoiSetLayerOpener(const PoiSetLayerOpener&) = delete;
    PoiSetLayerOpener& operator=(const PoiSetLayerOpener&) = delete;

    // The layer of the database's extra file 0, with the icon of the list
    // whose open set that file is (none when neither list's is). Null when
    // there is no extra file or it is not a POI set.
    PoiTileReader* Open(MapDb& db) override;
    void Close(PoiTileReader* reader) override;
    // Null for a layer without a loaded icon.
    const PoiIcon* Icon(const PoiTileReader* reader) const override;

    int32_t openLayers() const { return static_cast<int32_t>(layers_.size()); }

private:
    struct Layer;

    const PoiSetList* userSets_;
    const PoiSetList* guideSets_;
    std::vector<std::unique_ptr<Layer>> layers_;
};

}  // namespace nav
