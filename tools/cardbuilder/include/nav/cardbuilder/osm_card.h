// Builds a storage card from an OpenStreetMap extract: the road map
// (navimap.zfs) with the road network and geometry of all five levels and
// the map header, and the other card files laid out by LayoutCard.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "nav/cardbuilder/junction_folder.h"
#include "nav/cardbuilder/osm_display.h"
#include "nav/cardbuilder/osm_places.h"
#include "nav/cardbuilder/osm_points.h"
#include "nav/cardbuilder/osm_poi_sets.h"
#include "nav/cardbuilder/osm_roads.h"
#include "nav/cardbuilder/osm_warnings.h"
#include "nav/cardbuilder/picture_archive_writer.h"
#include "nav/cardbuilder/road_block_writer.h"
#include "nav/cardbuilder/road_map_writer.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/cardbuilder/tmc_services.h"

namespace nav::cardbuilder {

enum class DstRule { kNone, kEu, kUs };

struct OsmCardOptions {
    // Two-letter region of the map header (which sets the units the
    // application starts with: miles in "gb", "eu" and "na"), of the zone
    // rule and of the .inf files. "" takes the extract's country
    // (BuildCardFromOsm, see CardRegionOf).
    std::string region = "eu";
    // The map header's region when it differs from region ("" = region).
    std::string headerRegion;
    std::string version = "1";
    bool autoZone = true;          // zone from the region (and longitude)
    int zoneOffsetMinutes = 60;    // east of UTC, when not automatic
    DstRule dst = DstRule::kEu;
    // The country (ISO 3166-1 alpha-2) of places outside every country
    // boundary; "" for none.
    std::string country;
    // Point-of-interest sets written into the card's upidb folder.
    std::vector<OsmPoiSetRequest> poiSets;
    // A program build for app/tavrin.exe ("" writes the stand-in text).
    std::filesystem::path program;
    ProgressFn progress;
    // The TMC location tables' services and the synthesised table.
    TmcCardOptions tmc;
};

// The vehicle restrictions of the road links: the roads (ways, or their
// parts inside the extract) that have each, the hazard nodes placed, and
// the links and codes (per direction of travel) written.
struct RestrictionBuildStats {
    size_t limitRoads = 0;   // posted limits and hazmat=no
    size_t banRoads = 0;     // closed to trucks where cars may drive
    size_t gradeRoads = 0;   // steep grades
    size_t hazardRoads = 0;  // hazards of the way
    size_t hazardNodes = 0;  // hazards of a node on a link's end or inside it
    size_t links = 0;
    size_t codes = 0;
};

struct OsmBuildStats {
    size_t roads = 0;
    size_t links = 0;
    size_t nodes = 0;
    size_t tiles = 0;
    size_t restrictionsApplied = 0;
    size_t restrictionsSkipped = 0;
    size_t armsCut = 0;  // arms beyond 14 at one node, left as dead ends
    size_t promoted = 0;      // links raised to a more important level
    size_t pairedHalves = 0;  // of these, for the other half of a dual carriageway
    int zoneOffsetMinutes = 0;
    DstRule dst = DstRule::kNone;
    // The map header's region, and the country it was taken from when the
    // options left the region to the extract ("" when it could not tell).
    std::string region;
    std::string detectedCountry;
    // Text layers.
    size_t names = 0;              // road name records
    size_t places = 0;
    size_t boundariesSkipped = 0;  // boundary relations not assembled
    size_t uncodable = 0;          // characters stored as '?'
    size_t signposts = 0;
    size_t laneEntries = 0;
    size_t forks = 0;
    size_t tmcLocations = 0;
    size_t tmcPoints = 0;
    size_t tmcUnknownLists = 0;  // tagged location lists without a service id
    std::vector<std::string> tmcTextFilesMissing;  // event text files that could not be read
    // Search sections.
    size_t searchRegions = 0;
    size_t cities = 0;             // areas of the city table (one per city)
    size_t cityNames = 0;          // area entries (one per distinct name)
    size_t postcodes = 0;          // codes over all regions
    size_t streetNames = 0;        // street indexes of named streets
    // Addresses and house numbers (the street table).
    size_t addresses = 0;            // nodes and buildings with addr:housenumber
    size_t addressesPlaced = 0;      // on a link of the street they name
    size_t addressesUnplaced = 0;    // no number, no addr:street or no such road within 200 m
    size_t addressesSimplified = 0;  // of the placed, read by their leading number
    size_t interpolations = 0;       // addr:interpolation ways that gave numbers
    size_t interpolationsSkipped = 0;
    size_t interpolatedNumbers = 0;
    size_t numbersLeftOver = 0;      // lettered numbers past a link's five sets
    size_t numberedLinks = 0;
    size_t streetRecords = 0;        // streets with links
    // Points of interest (the feature table of type 0).
    size_t pointObjects = 0;         // objects with a tag of the category table
    size_t features = 0;             // of these, on the card
    size_t featuresUnplaced = 0;     // in a tile without roads, or outside the map
    size_t featureEntries = 0;       // name placements
    // The campsite guide (the feature table of type 2).
    size_t campsiteObjects = 0;      // tourism=camp_site and caravan_site objects
    size_t campsitesUnnamed = 0;     // of these, without name, brand or operator
    size_t campsites = 0;            // of the named, on the card
    size_t campsitesUnplaced = 0;    // of the named, in a tile without roads
    size_t campsiteEntries = 0;      // name placements
    // The pictures of the guide's points on the card, in table order
    // (app/qumarimg.arc).
    std::vector<CampsitePictureRef> campsitePictures;
    // The other guides (feature types 3, 5, 6 and 7), as the campsite
    // guide's counts.
    struct GuideStats {
        int type = 0;
        size_t objects = 0, unnamed = 0, onCard = 0, unplaced = 0, entries = 0;
    };
    std::vector<GuideStats> guides;
    std::vector<OsmPoiSetStats> poiSets;
    // No country: the one search region is named after the largest place.
    std::string regionNamedAfter;
    // Junction views: the shapes and countries the junction folder draws.
    JunctionFolderPlan junctions;
    // Display layers.
    DisplayBuildStats display;
    // The points of warn.db.
    WarnBuildStats warnings;
    RestrictionBuildStats restrictions;
};

// The regions of a card whose options leave them to the extract, from the
// extract's country (ExtractCountry; "" unknown): the region of the map
// header, the zone rule and the .inf files is the country's code, "na" for
// the United States; a card of no known country starts metric (header
// region "xx") and keeps the region "eu" for its zone and .inf files. The
// country of places outside every boundary becomes the country found
// unless the options name one.
OsmCardOptions CardRegionOf(const OsmCardOptions& options, const std::string& country);

// The map header of a road map with one time zone.
MapHeaderFields RoadMapHeader(int zoneOffsetMinutes, DstRule dst);
// The zone the options ask for at a longitude (1e-5 degree).
void ChooseZone(const OsmCardOptions& options, int32_t centreLon, int* offsetMinutes, DstRule* dst);

// Cuts the roads into tiles and levels and adds them to a writer made for
// them (header and container options filled in), with the text layers
// from the roads' tags and the places (none when null). False with a
// message. The display layers come from the roads, the places' boundaries
// and the display features (areas and lines; none when null). The
// points of interest come from the points of the category table (none
// when null).
bool BuildRoadMap(const OsmRoadSet& roads, const OsmCardOptions& options, std::unique_ptr<RoadMapWriter>* out,
                  OsmBuildStats* stats, std::string* error, const OsmPlaceSet* places = nullptr,
                  const OsmDisplaySet* display = nullptr, const OsmPointSet* points = nullptr);

// The vehicle restrictions' part of mkcard --help, with the hazard table.
std::string RoadRestrictionsHelp();
// The campsite guide's part of mkcard --help: its objects, detail texts
// and the tags of its attribute bits.
std::string CampsiteGuideHelp();
// The other guides' part (types 3, 5, 6 and 7): objects, attribute bits
// and detail texts.
std::string OsmGuidesHelp();
// The objects of an extract that may become points: those of the point
// categories and those the sets take.
OsmPointFilter CardPointFilter(const std::vector<OsmPoiSetRequest>& sets);

// Completes a text archive's language from the card builder's tables
// where its source leaves them out: on-demand sections 1 and 2 (when
// empty) get the names of the point categories, the coded section the
// names of the countries by ISO 3166-1 numeric code; in the language's
// names, English for a language without them.
void AddCardTexts(StringArcLanguage* language);

// Reads the extract, writes CARD_DIR/tavrin/db/navimap.zfs, the warning
// database warn.db (in tavrin/db and at the card's root) and lays out the
// rest of the card, with the campsite guide's pictures in
// tavrin/app/qumarimg.arc when the guide has points. False with a message.
bool BuildCardFromOsm(const std::string& input, const std::filesystem::path& cardDir,
                      const OsmCardOptions& options, OsmBuildStats* stats, std::string* error);

}  // namespace nav::cardbuilder
