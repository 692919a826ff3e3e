// Point-of-interest sets from an OpenStreetMap extract: "<NAME>.upi" in
// the card's upidb folder, in the POI-index form, with its icon
// "<NAME>.bmp", holding the extract's objects that carry one of the set's
// tags.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "nav/cardbuilder/bmp_writer.h"
#include "nav/cardbuilder/osm_points.h"

namespace nav::cardbuilder {

// One tag of a set; value "*" takes every value but "no".
struct PoiSetTagRule {
    std::string key;
    std::string value;
};

struct OsmPoiSetRequest {
    std::string name;  // the file name without ".upi"
    std::vector<PoiSetTagRule> rules;
    bool hasIcon = false;  // icon below; else one made from the name
    BmpPicture icon;
    // Only the objects of this country (ISO 3166-1 alpha-2, lower case);
    // "" takes every country. The card build sets `inside` from it.
    std::string country;
    std::function<bool(int32_t lon, int32_t lat)> inside;  // empty: everywhere
};

// "NAME:KEY=VALUE[|KEY=VALUE...]". False with a message for a malformed
// text or a name that is no plain file name.
bool ParsePoiSetRequest(const std::string& text, OsmPoiSetRequest* out, std::string* error);

// The club's guide sets: "Brisel_EU" of every camp site and caravan site,
// "Halvek_UK" of those in the United Kingdom; each with its own icon.
std::vector<OsmPoiSetRequest> GuideSetRequests();

// Whether an object with these tags belongs to the set.
bool PoiSetMatches(const OsmPoiSetRequest& request, const TagList& tags);

struct OsmPoiSetStats {
    std::string name;
    size_t points = 0;
};

// Writes each set into CARD_DIR/upidb from the points (read with a filter
// that keeps at least every object the sets take). mapOriginLon/Lat: the
// main map's origin (1e-5 degree, on the level-0 tile grid). False with
// a message.
bool WriteOsmPoiSets(const OsmPointSet& points, const std::vector<OsmPoiSetRequest>& requests,
                     int32_t mapOriginLon, int32_t mapOriginLat, const std::filesystem::path& cardDir,
                     std::vector<OsmPoiSetStats>* stats, std::string* error);

}  // namespace nav::cardbuilder
