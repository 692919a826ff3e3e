// Builds the text sections of an OSM card: before the tiles are cut into
// levels it registers every text in the character table and says what the
// road levels must carry (tunnel bits, fork marks, the time domains of
// conditional limits); afterwards it writes the character table, names,
// places, link references, guidance information and TMC tables from the
// piece -> link numbering.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/link_extras.h"
#include "nav/cardbuilder/search_writers.h"
#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/osm_places.h"
#include "nav/cardbuilder/osm_points.h"
#include "model/road_tiler.h"
#include "model/text_model.h"
#include "model/tmc_plan.h"

namespace nav::cardbuilder {

// The section numbers of the text layers in a card of map type 4 without
// optional feature groups (the TMC tables where extended layers are
// numbered).
struct TextSections {
    static constexpr uint32_t kCodePage = 1;
    static constexpr uint32_t kGuidance = 13;
    static constexpr uint32_t kPlaces = 14;
    static constexpr uint32_t kPostcodes = 15;
    static constexpr uint32_t kLinkNames = 16;
    static constexpr uint32_t kLinkRefs = 17;
    static constexpr uint32_t kRoadNames = 18;
    static constexpr uint32_t kPlaceTable = 19;
    static constexpr uint32_t kNameTable = 20;
    static constexpr uint32_t kPostcodeTable = 21;
    static constexpr uint32_t kAreaTable = 22;
    static constexpr uint32_t kStreetTable = 23;
    // Feature type 0: the points of interest.
    static constexpr uint32_t kFeatureTiles = 24;
    static constexpr uint32_t kFeatures = 25;
    static constexpr uint32_t kFeatureNames = 26;
    static constexpr uint32_t kCategories = 27;
    // The places on the links (place kind 0): the points of interest.
    static constexpr uint32_t kPoiLinks = 28;
    static constexpr uint32_t kAux = 29;
    static constexpr uint32_t kTmcLocations = 32;
    static constexpr uint32_t kTmcTexts = 33;
    // Feature type 2, the campsite guide: the first optional group, after
    // the TMC tables (the map header says the group is there).
    static constexpr uint32_t kGuideTiles = 34;
    static constexpr uint32_t kGuideFeatures = 35;
    static constexpr uint32_t kGuideNames = 36;
    static constexpr uint32_t kGuideCategories = 37;
    static constexpr uint32_t kGuideSpare = 38;
    // The groups of feature types 3, 5, 6 and 7 follow, five sections each.
    static constexpr uint32_t kGuideGroupSections = 5;
    static constexpr uint32_t GuideGroupFirst(int group) { return kGuideTiles + kGuideGroupSections * group; }
};

// How a feature type is written (feature_model.cpp), and what came of it.
struct FeatureTypePlan;
struct FeatureTypeCounts;

// A road's texts, registered in the character table.
struct RoadTexts {
    int name = -1;
    std::vector<int> alternatives;                // name:<lang> differing from name
    std::vector<std::pair<int, uint8_t>> refs;    // text, direction code (1 E .. 5 W)
    int exit = -1;                                // junction:ref
    int sign = -1;                                // the signpost's items, one slot
    std::vector<std::u16string> signExit, signRefs, signDestinations, signTo;
    std::vector<uint8_t> signRefCodes, signToCodes;  // direction codes of signRefs, signTo
};

// A fork: the in piece (driven forward or backward) and its out arms.
struct ForkSpec {
    int piece = 0;
    bool forward = true;
    std::vector<Arm> outs;
};

class TextLayers final {
public:
    // points: the objects that may become points of interest (those of
    // the category table do), none when null.
    TextLayers(const OsmRoadSet& roads, const OsmPlaceSet& places, const std::string& fallbackCountry,
               const OsmPointSet* points = nullptr);

    void Prepare(const std::vector<Piece>& pieces, const std::vector<Crossing>& crossings, int32_t originLon,
                 int32_t originLat);
    const std::vector<PieceExtras>& extras() const { return extras_; }
    std::vector<uint8_t> SlotLanguages() const { return chars_.SlotLanguages(); }
    // A neutral-language text as one-byte codes of the character table
    // (after Prepare); false when the table cannot hold it whole.
    bool EncodeText(const std::string& utf8, int* slot, std::vector<uint8_t>* codes) const {
        return chars_.EncodeWhole(0, Utf8ToUtf16String(utf8), slot, codes);
    }

    // The road-name record (its section offset) of each road's name, after
    // Write; 0xFFFFFFFF for a road without one.
    const std::vector<uint32_t>& roadNameOffsets() const { return roadNameOffsets_; }

    // The TMC tables to write (none when null; the plan must outlive
    // Write) and the folder of the event texts ("" the builder's own).
    void SetTmc(const TmcPlan* plan, std::string eventTextsDir) {
        tmcPlan_ = plan;
        eventTextsDir_ = std::move(eventTextsDir);
    }

    // Every text section into the writer.
    void Write(const std::vector<PieceTrace>& trace, RoadMapWriter* writer, OsmBuildStats* stats);

    // The search regions: one per country of the place table, in its
    // order (search region r is place-table region r); without a country
    // one region named after the extract's largest place.
    struct SearchRegion {
        int place = -1;         // its place (the country), -1 none
        uint16_t country = 0;   // ISO 3166-1 numeric, 0 unknown
        std::string name;
    };
    const std::vector<SearchRegion>& regions() const { return regions_; }

private:
    void BuildRegions();
    // The region of a place's country, -1 when it has none.
    int CountryRegion(int place) const;
    // The region of a place (its country's), 0 when it has none.
    int RegionOfPlace(int place) const;
    // The city table from the places and their name-table texts.
    void BuildCities(const std::vector<std::vector<std::pair<uint32_t, int>>>& placeTexts, RoadMapWriter* writer,
                     OsmBuildStats* stats);
    void BuildNames(const std::vector<PieceTrace>& trace, RoadMapWriter* writer, size_t* names);
    void BuildPlaces(const std::vector<PieceTrace>& trace, RoadMapWriter* writer, OsmBuildStats* stats);
    void BuildPostcodes(const std::vector<PieceTrace>& trace, RoadMapWriter* writer, OsmBuildStats* stats);
    // The street table (street_table_model.cpp): the streets BuildNames
    // numbered with their links and the house numbers of the extract's
    // addresses, the streets and position link of every city and postcode
    // area, and a street-name trie per region.
    void BuildStreetTable(const std::vector<PieceTrace>& trace, RoadMapWriter* writer, OsmBuildStats* stats);
    void BuildGuidance(const std::vector<PieceTrace>& trace, RoadMapWriter* writer, OsmBuildStats* stats);
    // The points of interest and the campsite guide (feature_model.cpp):
    // PreparePoints registers their names before the character table is
    // assigned; BuildPoints writes each type's feature table, tile set,
    // name index and category index.
    void PreparePoints();
    void BuildPoints(const std::vector<PieceTrace>& trace, RoadMapWriter* writer, OsmBuildStats* stats);
    // The names of a point (text, class) in placement order: its name
    // (else the fallback), its name:<lang>, then alt_name and short_name.
    std::vector<std::pair<int, uint8_t>> PointNames(const TagList& tags, const std::string& fallback);
    struct FeatureSource;
    FeatureTypeCounts BuildFeatureType(const FeatureTypePlan& plan, const std::vector<FeatureSource>& sources,
                                       const std::vector<PieceTrace>& trace, RoadMapWriter* writer);
    void BuildTmc(const std::vector<PieceTrace>& trace, RoadMapWriter* writer, OsmBuildStats* stats);
    // The lane entry of a piece driven forward or backward, when its way
    // tags lanes for that direction.
    bool LaneEntryFor(int piece, bool forward, const std::vector<PieceTrace>& trace, LaneEntry* out) const;
    // The piece's middle point moved 5 m to its left (first side) or right.
    std::pair<int32_t, int32_t> SidePoint(const Piece& p, bool left) const;
    // The language number of the signs at a point (1e-5 degree): that of
    // its country, 0 when none is known.
    int SignLanguageAt(int32_t lon, int32_t lat) const;
    // The country's flags of a piece (from its places), 0 when none.
    uint16_t CountryFlagsOf(int piece) const;
    // The ISO alpha-2 code of a piece's country (upper case), "" none.
    std::string CountryCodeOf(int piece) const;
    // The junction-view record of the signposted junction from arm
    // `before` onto piece `after` (junction_views.cpp); false when the
    // junction gets none.
    bool JunctionViewFor(int after, const Arm& before, const std::vector<PieceTrace>& trace,
                         JunctionFolderPlan* plan, JunctionViewRecord* out) const;

    const OsmRoadSet& roads_;
    const OsmPlaceSet& placeSet_;
    const TmcPlan* tmcPlan_ = nullptr;
    std::string eventTextsDir_;
    const OsmPointSet* pointSet_ = nullptr;
    // The points of a feature type: the point, its category and its names
    // (text, class) in placement order.
    struct FeatureSource {
        size_t point = 0;
        uint16_t category = 0;
        std::vector<std::pair<int, uint8_t>> names;
    };
    std::vector<FeatureSource> featureSources_;   // type 0: the category table's
    std::vector<FeatureSource> campsiteSources_;  // type 2: the named campsites
    size_t campsiteObjects_ = 0, campsitesUnnamed_ = 0;
    // Types 3, 5, 6 and 7 in OsmGuides() order: the named points, the
    // objects taken and those without a name.
    struct GuideSources {
        std::vector<FeatureSource> sources;
        size_t objects = 0, unnamed = 0;
    };
    std::vector<GuideSources> guideSources_;
    PlaceModel places_;
    CharacterTable chars_;
    std::vector<RoadTexts> roadTexts_;
    std::vector<std::vector<int>> placeTexts_;  // per place: name, then alternatives
    std::vector<std::vector<int>> placeTextLanguages_;
    const std::vector<Piece>* pieces_ = nullptr;
    const std::vector<Crossing>* crossings_ = nullptr;
    std::unique_ptr<RoadGraph> graph_;
    int32_t originLon_ = 0, originLat_ = 0;
    std::vector<PieceExtras> extras_;
    std::vector<ForkSpec> forks_;
    std::vector<std::array<int, 2>> sides_;  // per piece: first, second side place
    std::vector<int> pieceRegions_;          // per piece: its search region
    PostcodeAreas postcodeAreas_;
    std::vector<std::array<std::string, 2>> postcodeSides_;  // per piece, "" none
    std::vector<uint32_t> tileLinks_;        // links per tile number
    std::vector<uint32_t> roadNameOffsets_;  // per road
    std::vector<SearchRegion> regions_;
    size_t streetNames_ = 0;
    // What BuildNames, BuildCities and BuildPostcodes decide and the street
    // table follows: the name record of each road's name (-1 none), the
    // text of each record, the records of each region's streets in street
    // index order from the region's first street index, the number of
    // street indexes; the place of each city; per region the number of
    // each postcode over all regions, and per number its link.
    std::vector<int64_t> roadNameRecord_;
    std::vector<int> recordText_;
    std::vector<std::vector<uint32_t>> regionStreetRecords_;
    std::vector<uint32_t> regionFirstStreet_;
    uint32_t totalStreets_ = 0;
    std::vector<uint32_t> cityPlaces_;
    std::vector<std::map<std::string, uint32_t>> postcodeNumbers_;
    struct TileLink {
        bool present = false;
        int16_t column = 0, row = 0;
        uint16_t link = 0;
    };
    std::vector<TileLink> postcodeLinks_;
};

// The trie paths of a name (entry as stored): from its first letter and
// from each later word's (flag bit 15), each cut after 12 codes with the
// token of the next code kept.
std::vector<NameTrieEntry> NameTriePaths(std::u16string_view text, uint32_t entry,
                                         const std::vector<uint16_t>& tokenCodes);

// The clauses of a conditional value: "50 @ (Mo-Fr 07:00-19:00); 30 @
// (22:00-06:00)": each value with its weekly windows (empty when a
// condition is not a time window).
std::vector<std::pair<std::string, std::vector<TimeWindow>>> ParseConditionalValues(const std::string& text);
// A speed in the unit of a country: 0 none, 255 no limit, else 1-253.
uint8_t SpeedInUnit(const std::string& text, bool mph);
// Whether a speed is stated in miles per hour ("30 mph", "GB:nsl_single").
bool SpeedStatedInMph(const std::string& text);
// A road number and its direction code from a trailing N, E, S, W or O.
std::pair<std::string, uint8_t> SplitDirection(const std::string& ref);
// name:<lang> tags of an element that differ from its name, with their
// language numbers (in tag order, one per language).
std::vector<std::pair<int, std::string>> NameAlternatives(const TagList& tags);
// Items of a ';'-separated tag value, trimmed, empty ones dropped.
std::vector<std::string> SplitList(const std::string& value);

}  // namespace nav::cardbuilder
