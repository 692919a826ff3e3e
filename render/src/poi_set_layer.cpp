/*
 * Opens the POI set in the database's extra file as a drawable layer and keeps index, reader and
 * icon together until Close. Callers hold only the reader's address, which Close and Icon use as
 * the key to find the layer again.
 */
#include "nav/render/poi_set_layer.h"

#include <algorithm>
#include <new>

#include "nav/mapdb/map_db.h"
#include "nav/mapdb/poi_sets.h"
#include "nav/search/poi_files.h"

namespace nav {

struct PoiSetLayerOpener::Layer {
    search::PoiTileIndex index;
    search::PoiTileReader reader;  // reads through index: closed first
    PoiIcon icon;

    ~Layer() { reader.Close(); }
};

PoiSetLayerOpener::PoiSetLayerOpener(const PoiSetList* userSets, const PoiSetList* guideSets)
    : userSets_(userSets), guideSets_(guideSets) {}

PoiSetLayerOpener::~PoiSetLayerOpener() = default;

PoiTileReader* PoiSetLayerOpener::Open(MapDb& db) {
    ContainerFile* file = db.extraFile(0);
    if (file == nullptr) return nullptr;
    std::unique_ptr<Layer> layer(new (std::nothrow) Layer);
    // The index must open before the reader, which is given its address. On a failure the
    // unique_ptr frees the half-open layer.
    if (!layer || layer->index.Open(&db, 0) != 0 || layer->reader.Open(&layer->index, &db, 0) != 0) return nullptr;
    for (const PoiSetList* list : {userSets_, guideSets_}) {
        // The first list whose open set is this very file supplies the icon, user sets before
        // guide sets.
        if (list != nullptr && list->openSet() == file) {
            layer->icon = list->currentIcon();
            break;
        }
    }
    try {
        layers_.push_back(std::move(layer));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // Each layer has its own heap block, so this address stays good while layers_ grows, until
    // Close erases the layer.
    return &layers_.back()->reader;
}

void PoiSetLayerOpener::Close(PoiTileReader* reader) {
    std::erase_if(layers_, [&](const std::unique_ptr<Layer>& l) { return &l->reader == reader; });
}

const PoiIcon* PoiSetLayerOpener::Icon(const PoiTileReader* reader) const {
    for (const std::unique_ptr<Layer>& l : layers_) {
        if (&l->reader != reader) continue;
        const PoiIcon& icon = l->icon;
        const size_t pixels = size_t{icon.width} * icon.height;
        // An icon with fewer stored pixels than width times height counts as none, so a caller can
        // read the full rectangle.
        if (icon.present == 0 || pixels == 0 || icon.pixels.size() < pixels) return nullptr;
        return &icon;
    }
    return nullptr;
}

}  // namespace nav
