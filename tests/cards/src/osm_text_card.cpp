/*
 * Builds a map card file from OSM text and opens it with its readers, so that links can be looked
 * up by position. BuildAndOpen() reads the OSM data, writes the card, opens it and then opens the
 * readers, and returns false at the first of these steps that fails. At() needs it to have
 * succeeded.
 */
#include "nav/test/osm_text_card.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdump/link_dump.h"
#include "nav/search/code_page.h"

namespace nav::test {

bool OsmTextCardFile::BuildAndOpen(const std::string& osm, const std::string& country, bool extended,
                                   std::string* error) {
    const std::filesystem::path path = dir / "map.zfs";
    cardbuilder::OsmCardOptions options;
    options.country = country;
    std::unique_ptr<cardbuilder::RoadMapWriter> writer;
    if (withPoints && !cardbuilder::ReadOsmPoints(osm, cardbuilder::CardPointFilter({}), &points, error)) return false;
    if (!cardbuilder::ReadOsmRoads(osm, &roads, error) || !cardbuilder::ReadOsmPlaces(osm, &places, error) ||
        !cardbuilder::BuildRoadMap(roads, options, &writer, &stats, error, &places, nullptr,
                                   withPoints ? &points : nullptr) ||
        !writer->WriteFile(path, error)) {
        return false;
    }
    RegisterMapHeaderPart();
    search::RegisterCodePagePart();
    NumberMapLayers(db.layers(), 4, extended, false, false, false, false, false);
    if (file.OpenHostFile(path) != 0 || db.Open(&file, 4 << 20) != 0) {
        *error = "the card does not open";
        return false;
    }
    // Numbers the layers again, now from the card's own header, which is at hand only after
    // db.Open().
    NumberMapLayersFor(db.layers(), *GetMapHeader(&db), extended);
    // The header counts in 1e-5 degree: 1234500 is 12.345.
    SetMapOrigin(file.header().originLon * 1e-5, file.header().originLat * 1e-5);
    if (readers.Open(&db) != 0) {
        *error = "the text readers do not open";
        return false;
    }
    return true;
}

LinkRef OsmTextCardFile::At(double lat, double lon) {
    MapPoint p;
    DegreesToMap(lon, lat, &p);
    LinkRef ref;
    double d = 0;
    // A miss marks the test as failed but does not stop it; the caller still gets ref.
    EXPECT_TRUE(FindNearestLink(readers.roads, p, &ref, &d));
    return ref;
}

}  // namespace nav::test
