#include "nav/cardbuilder/osm_card.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <system_error>

#include "nav/cardbuilder/card_layout.h"
#include "nav/cardbuilder/golf_db_writer.h"
#include "nav/cardbuilder/osm_golf.h"
#include "osm/junction_kinds.h"
#include "model/osm_guides.h"
#include "model/poi_categories.h"
#include "model/road_restrictions.h"
#include "model/road_tiler.h"
#include "model/text_layers.h"

namespace nav::cardbuilder {

namespace {

// The road and area display layers of a map of type 1 or 4.
constexpr uint32_t kRoadDisplaySection = 30;
constexpr uint32_t kAreaDisplaySection = 31;

int32_t FloorTo(int32_t v, int32_t step) {
    const int32_t q = v / step;
    return (v % step != 0 && v < 0 ? q - 1 : q) * step;
}

bool OneOf(const std::string& v, std::initializer_list<const char*> list) {
    for (const char* s : list) {
        if (v == s) return true;
    }
    return false;
}

// The options with a region: the asked one, else the extract's country's
// (which *country receives, "" when the extract does not tell). A region
// asked without a country (a continent such as eu) still gives the places
// outside every country boundary the extract's country: an extract whose
// boundary relations are cut holds no country of its own otherwise.
OsmCardOptions ResolveRegion(const OsmCardOptions& asked, const OsmRoadSet& roads, const OsmPlaceSet* places,
                             std::string* country) {
    country->clear();
    if (!asked.region.empty()) {
        OsmCardOptions o = asked;
        if (o.country.empty() && places) {
            std::string code = ExtractCountry(*places, roads);
            for (char& ch : code) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            o.country = code;
        }
        return o;
    }
    if (places) *country = ExtractCountry(*places, roads);
    if (country->empty()) *country = asked.country;
    return CardRegionOf(asked, *country);
}

}  // namespace

OsmPointFilter CardPointFilter(const std::vector<OsmPoiSetRequest>& sets) {
    OsmPointFilter filter;
    auto addKey = [&filter](std::string_view key) {
        if (std::find(filter.keys.begin(), filter.keys.end(), key) == filter.keys.end()) filter.keys.emplace_back(key);
    };
    for (const PoiTagRule& rule : PoiTagRules()) addKey(rule.key);
    for (const std::string_view key : GuideKeys()) addKey(key);
    for (const OsmPoiSetRequest& set : sets) {
        for (const PoiSetTagRule& rule : set.rules) addKey(rule.key);
    }
    filter.keep = [sets](const TagList& tags) {
        if (PoiCategoryOfTags(tags) != 0 || AnyGuideTakes(tags)) return true;
        return std::any_of(sets.begin(), sets.end(), [&](const OsmPoiSetRequest& s) { return PoiSetMatches(s, tags); });
    };
    return filter;
}

MapHeaderFields RoadMapHeader(int offset, DstRule dst) {
    MapHeaderFields h;
    h.name = "osm roads";
    h.mapType = 4;
    h.nameForm = 0;
    h.featureFlags = kNoOptionalGroups;
    // The extended part marks a map that carries truck attributes.
    h.extended = true;
    HeaderZone z;
    z.offsetMinutes = static_cast<int16_t>(offset);
    if (dst == DstRule::kEu) {
        // Both changes at 01:00 UTC, given in local standard time.
        const int minute = ((60 + offset) % 1440 + 1440) % 1440;
        z.hasRule = true;
        z.startRule = ZoneRuleWord(3, 1, 6, minute);
        z.endRule = ZoneRuleWord(10, 1, 6, minute);
    } else if (dst == DstRule::kUs) {
        // 02:00 local: the end is 01:00 in standard time.
        z.hasRule = true;
        z.startRule = ZoneRuleWord(3, 1, 2, 120);
        z.endRule = ZoneRuleWord(11, 1, 1, 60);
    }
    h.zones = {z};
    return h;
}

OsmCardOptions CardRegionOf(const OsmCardOptions& options, const std::string& country) {
    OsmCardOptions o = options;
    if (!o.region.empty()) return o;
    if (country.empty()) {
        o.region = "eu";
        o.headerRegion = "xx";
        return o;
    }
    std::string code = country;
    for (char& ch : code) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    o.region = code == "us" ? "na" : code == "uk" ? "gb" : code;
    o.headerRegion.clear();
    if (o.country.empty()) o.country = code;
    return o;
}

void ChooseZone(const OsmCardOptions& o, int32_t centreLon, int* offset, DstRule* dst) {
    if (!o.autoZone) {
        *offset = o.zoneOffsetMinutes;
        *dst = o.dst;
        return;
    }
    const std::string& r = o.region;
    if (OneOf(r, {"gb", "uk", "ie", "pt", "is"})) {
        *offset = 0;
        *dst = r == "is" ? DstRule::kNone : DstRule::kEu;
    } else if (OneOf(r, {"fi", "ee", "lv", "lt", "ro", "bg", "gr", "ua", "cy", "md"})) {
        *offset = 120;
        *dst = DstRule::kEu;
    } else if (OneOf(r, {"us", "na", "ca"})) {
        *offset = static_cast<int>(std::lround(centreLon * 1e-5 / 15.0)) * 60;
        *dst = DstRule::kUs;
    } else if (OneOf(r, {"eu", "ad", "al", "at", "ba", "be", "ch", "cz", "de", "dk", "es", "fr", "gi", "hr",
                         "hu", "it", "li", "lu", "mc", "me", "mk", "mt", "nl", "no", "pl", "rs", "se", "si",
                         "sk", "sm", "va", "xk"})) {
        *offset = 60;  // Central European countries and "eu"
        *dst = DstRule::kEu;
    } else {
        // Elsewhere (and for "xx", no country) the hour of the longitude.
        *offset = static_cast<int>(std::lround(centreLon * 1e-5 / 15.0)) * 60;
        *dst = DstRule::kNone;
    }
}

bool BuildRoadMap(const OsmRoadSet& roads, const OsmCardOptions& asked, std::unique_ptr<RoadMapWriter>* out,
                  OsmBuildStats* stats, std::string* error, const OsmPlaceSet* places,
                  const OsmDisplaySet* display, const OsmPointSet* points) {
    OsmBuildStats local;
    if (!stats) stats = &local;
    *stats = {};
    const OsmCardOptions options = ResolveRegion(asked, roads, places, &stats->detectedCountry);
    stats->roads = roads.roads.size();
    // The origin sits on a tile corner below and left of every road, so
    // that tile columns and rows start at 0.
    const int32_t originLon = FloorTo(roads.minLon, kTile);
    const int32_t originLat = FloorTo(roads.minLat, kTile);
    std::vector<Piece> pieces;
    std::vector<Crossing> crossings;
    if (options.progress) options.progress("cutting", 0, roads.roads.size());
    const OsmPlaceSet noPlaces;
    // TMC points are decided first: their nodes become link ends.
    const TmcPlan tmc = PlanTmc(roads, places ? *places : noPlaces, options.tmc);
    stats->tmcUnknownLists = tmc.unknownLists;
    CutRoads(roads, originLon, originLat, &pieces, &crossings, tmc.splitNodes);
    LevelBalanceStats levels;
    BalanceLevels(roads, &pieces, originLat, &levels, options.progress);
    stats->promoted = levels.promoted;
    stats->pairedHalves = levels.pairedHalves;
    TextLayers text(roads, places ? *places : noPlaces, options.country, points);
    text.SetTmc(&tmc, options.tmc.eventTextsDir);
    text.Prepare(pieces, crossings, originLon, originLat);

    int offset = 0;
    DstRule dst = DstRule::kNone;
    ChooseZone(options, (roads.minLon + roads.maxLon) / 2, &offset, &dst);
    stats->zoneOffsetMinutes = offset;
    stats->dst = dst;
    ContainerOptions c;
    c.regionCode = options.headerRegion.empty() ? options.region : options.headerRegion;
    stats->region = c.regionCode;
    c.editionTag = "OSM1";
    c.originLon = originLon;
    c.originLat = originLat;
    c.lowerLeftLon = originLon;
    c.lowerLeftLat = originLat;
    c.upperRightLon = roads.maxLon;
    c.upperRightLat = roads.maxLat;
    c.startLon = (roads.minLon + roads.maxLon) / 2;
    c.startLat = (roads.minLat + roads.maxLat) / 2;
    MapHeaderFields header = RoadMapHeader(offset, dst);
    // The text layers write the campsite guide as the first optional
    // group (feature type 2).
    header.featureFlags &= ~kGuideType2Absent;
    // and the other guides the next four (types 3, 5, 6 and 7).
    header.featureFlags &= ~kGuideType3Absent;
    header.featureFlags |= kGuideTypes567Present;
    // Names are one-byte codes through the character table, one slot per
    // language.
    header.nameForm = 1;
    header.codeProperties = text.SlotLanguages();
    auto writer = std::make_unique<RoadMapWriter>(header, c);
    std::vector<PieceExtras> extras = text.extras();
    const std::string country = options.country.empty() ? options.region : options.country;
    MarkJunctionLayout(roads, pieces, levels.dualHalves, DrivesOnLeft(country), &extras);
    AddRoadRestrictions(roads, pieces, originLon, originLat, &extras, &stats->restrictions);
    std::vector<PieceTrace> trace;
    if (!BuildTiles(roads, pieces, crossings, originLat, writer.get(), stats, options.progress, error,
                    &extras, &trace)) {
        return false;
    }
    text.Write(trace, writer.get(), stats);
    const OsmDisplaySet noDisplay;
    std::vector<uint8_t> roadSection, areaSection;
    DisplayLabelSource labels;
    labels.roads = &roads;
    labels.roadNameIds = &text.roadNameOffsets();
    labels.encode = [&text](const std::string& utf8, int* slot, std::vector<uint8_t>* codes) {
        return text.EncodeText(utf8, slot, codes);
    };
    if (!BuildDisplaySections(display ? *display : noDisplay, places, pieces, originLon, originLat, &roadSection,
                              &areaSection, &stats->display, error, labels)) {
        return false;
    }
    writer->SetLayerSection(kRoadDisplaySection, std::move(roadSection));
    writer->SetLayerSection(kAreaDisplaySection, std::move(areaSection));
    *out = std::move(writer);
    return true;
}

bool BuildCardFromOsm(const std::string& input, const std::filesystem::path& cardDir, const OsmCardOptions& options,
                      OsmBuildStats* stats, std::string* error) {
    OsmRoadSet roads;
    if (!ReadOsmRoads(input, &roads, error, options.progress)) return false;
    OsmPlaceSet places;
    if (options.progress) options.progress("places", 0, 0);
    if (!ReadOsmPlaces(input, &places, error)) return false;
    OsmDisplaySet display;
    if (options.progress) options.progress("display", 0, 0);
    if (!ReadOsmDisplay(input, &display, error)) return false;
    OsmPointSet points;
    if (options.progress) options.progress("points", 0, 0);
    if (!ReadOsmPoints(input, CardPointFilter(options.poiSets), &points, error)) return false;
    std::string country;
    const OsmCardOptions o = ResolveRegion(options, roads, &places, &country);
    std::unique_ptr<RoadMapWriter> writer;
    // The guide's pictures are written with the card's other files.
    OsmBuildStats ownStats;
    if (stats == nullptr) stats = &ownStats;
    if (!BuildRoadMap(roads, o, &writer, stats, error, &places, &display, &points)) return false;
    if (stats) stats->detectedCountry = country;
    const std::filesystem::path db = cardDir / "tavrin" / "db";
    std::error_code ec;
    std::filesystem::create_directories(db, ec);
    if (ec) {
        *error = "cannot create " + db.string() + ": " + ec.message();
        return false;
    }
    if (options.progress) options.progress("writing", 0, 0);
    if (!writer->WriteFile(db / "navimap.zfs", error)) return false;
    if (!o.poiSets.empty()) {
        if (options.progress) options.progress("poi sets", 0, 0);
        std::vector<OsmPoiSetStats> sets;
        // The card's own country, however the region was come by.
        std::string own = !o.country.empty() ? o.country : country;
        for (char& ch : own) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        std::vector<OsmPoiSetRequest> requests = o.poiSets;
        for (OsmPoiSetRequest& r : requests) {
            if (!r.country.empty()) r.inside = CountryTest(places, r.country, own);
        }
        if (!WriteOsmPoiSets(points, requests, FloorTo(roads.minLon, kTile), FloorTo(roads.minLat, kTile), cardDir,
                             &sets, error)) {
            return false;
        }
        if (stats) stats->poiSets = std::move(sets);
    }
    LayoutOptions layout;
    layout.version = o.version;
    layout.region = o.region;
    layout.program = o.program;
    if (options.progress) options.progress("warnings", 0, 0);
    OsmWarningSet warnings;
    if (!ReadOsmWarnings(input, &warnings, error)) return false;
    // Both places the program looks, by platform; a card without cameras
    // still gets the file, with no points.
    const std::vector<std::string> warnLines = WarnDbLines(BuildWarnPoints(warnings, roads, &stats->warnings));
    if (!WriteWarnDb(db / "warn.db", warnLines, layout, error) ||
        !WriteWarnDb(cardDir / "warn.db", warnLines, layout, error)) {
        return false;
    }
    if (options.progress) options.progress("golf", 0, 0);
    OsmGolfSet golf;
    if (!ReadOsmGolf(input, &golf, error)) return false;
    // Both places the program looks, by platform; an extract without a
    // course gives no file (and a rebuilt card keeps no stale one).
    const std::vector<GolfDbCourse> courses = BuildGolfCourses(golf);
    for (const std::filesystem::path& golfDb : {db / "golf.db", cardDir / "golf.db"}) {
        if (courses.empty()) {
            std::filesystem::remove(golfDb, ec);
        } else if (!WriteGolfDb(golfDb, courses, error)) {
            return false;
        }
    }
    if (!LayoutCard(cardDir, layout, error)) return false;
    if (stats->campsitePictures.empty()) return true;
    const char* archive = PictureArchiveFileName(PictureArchiveForm::kCampsite);
    return WriteCampsitePictureArchive(stats->campsitePictures, cardDir / "tavrin" / "app" / archive, error);
}

}  // namespace nav::cardbuilder
