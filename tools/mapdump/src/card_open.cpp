#include "nav/mapdump/card_open.h"

#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/search/code_page.h"

namespace nav::mapdump {

std::filesystem::path MapPath(const std::string& where) {
    std::filesystem::path path = where;
    if (std::filesystem::is_directory(path)) path = path / "tavrin" / "db" / "navimap.zfs";
    return path;
}

bool OpenTextMap(const std::filesystem::path& path, bool extended, ContainerFile* f, MapDb* db, const char* tool,
                 std::FILE* err) {
    int rc = f->OpenHostFile(path);
    if (rc != 0) {
        std::fprintf(err, "%s: %s: cannot open (error %d)\n", tool, path.string().c_str(), rc);
        return false;
    }
    RegisterMapHeaderPart();
    // The character table's part is wanted for this open only, so that a
    // map without text sections opened later in the same program (the
    // route tools' cards in one test binary) still opens.
    search::RegisterCodePagePart();
    // The character table's section comes from the numbering, which holds
    // it at the same place for every map type.
    NumberMapLayers(db->layers(), 4, extended, false, false, false, false, false);
    rc = db->Open(f, 4 << 20);
    SetMapDbPartFactory(MapDbPartKind::kCodePage, nullptr);
    const MapHeader* header = GetMapHeader(db);
    if (!header) {
        std::fprintf(err, "%s: %s: not a road map (error %d)\n", tool, path.string().c_str(), rc);
        return false;
    }
    if (rc != 0) {
        std::fprintf(err, "%s: %s: the card has no character table (error %d): rebuild the card\n", tool,
                     path.string().c_str(), rc);
        return false;
    }
    NumberMapLayersFor(db->layers(), *header, extended || HasOptionalFeatureGroups(*header));
    SetMapOrigin(f->header().originLon * 1e-5, f->header().originLat * 1e-5);
    return true;
}

}  // namespace nav::mapdump
