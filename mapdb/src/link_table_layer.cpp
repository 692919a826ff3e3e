#include "nav/mapdb/link_table_layer.h"

#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/mapdb_errors.h"

namespace nav {

int LinkTableLayer::OpenLayer(TileIndex* index, MapDb* db, int slot, uint16_t minVersion, uint16_t maxVersion) {
    ClearParts();
    parsed_ = false;
    total_ = 0;
    index_ = index;
    if (!db || !index) return kMapErrMissing;
    const uint8_t section = db->layers().Section(slot);
    if (section == LayerNumbering::kAbsent) return kMapErrMissing;
    const int err = OpenIndexed(index, db, section, false);
    if (err != 0) {
        // A section that is not a block layer keeps no stream: the layer
        // reads as not open rather than as tiles without blocks.
        Close();
        return err;
    }
    const uint16_t v = version();
    if (v < minVersion || v > maxVersion) {
        Close();
        return kMapErrFormat;
    }
    return kMapOk;
}

int LinkTableLayer::LoadTile(const LinkRef& ref) {
    if (!index_ || !stream()) return -1;
    if (currentTile() >= 0 && ref.column == tileColumn() && ref.row == tileRow()) return parsed_ ? 0 : -1;
    const int32_t t = index_->FindTile(ref.column, ref.row);
    if (t < 0) return -1;
    return LoadTileNo(t);
}

int LinkTableLayer::LoadTileNo(int32_t tileNo) {
    if (tileNo == currentTile()) return parsed_ ? 0 : -1;
    ClearParts();
    parsed_ = false;
    total_ = 0;
    const int err = MapLayer::LoadTileNo(tileNo);
    if (err != 0) {
        // A tile the index does not hold leaves the old one current, but
        // its parse is gone: forget it.
        if (currentTile() != tileNo) LoadBlock(-1, 0, 0);
        return err;
    }
    for (uint16_t n : linkCounts()) total_ += n;
    if (Parse() != 0) {
        ClearParts();
        return kMapErrFormat;
    }
    parsed_ = true;
    return kMapOk;
}

}  // namespace nav
