#include "nav/cardbuilder/osm_card.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "nav/cardbuilder/card_layout.h"
#include "osm/junction_kinds.h"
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

}  // namespace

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
    } else if (r.size() == 2 && r != "xx") {
        *offset = 60;  // Central European countries and "eu"
        *dst = DstRule::kEu;
    } else {
        *offset = static_cast<int>(std::lround(centreLon * 1e-5 / 15.0)) * 60;
        *dst = DstRule::kNone;
    }
}

bool BuildRoadMap(const OsmRoadSet& roads, const OsmCardOptions& options, std::unique_ptr<RoadMapWriter>* out,
                  OsmBuildStats* stats, std::string* error, const OsmPlaceSet* places,
                  const OsmDisplaySet* display) {
    OsmBuildStats local;
    if (!stats) stats = &local;
    *stats = {};
    stats->roads = roads.roads.size();
    // The origin sits on a tile corner below and left of every road, so
    // that tile columns and rows start at 0.
    const int32_t originLon = FloorTo(roads.minLon, kTile);
    const int32_t originLat = FloorTo(roads.minLat, kTile);
    std::vector<Piece> pieces;
    std::vector<Crossing> crossings;
    if (options.progress) options.progress("cutting", 0, roads.roads.size());
    CutRoads(roads, originLon, originLat, &pieces, &crossings);
    LevelBalanceStats levels;
    BalanceLevels(roads, &pieces, originLat, &levels, options.progress);
    stats->promoted = levels.promoted;
    stats->pairedHalves = levels.pairedHalves;
    const OsmPlaceSet noPlaces;
    TextLayers text(roads, places ? *places : noPlaces, options.country);
    text.Prepare(pieces, crossings, originLon, originLat);

    int offset = 0;
    DstRule dst = DstRule::kNone;
    ChooseZone(options, (roads.minLon + roads.maxLon) / 2, &offset, &dst);
    stats->zoneOffsetMinutes = offset;
    stats->dst = dst;
    ContainerOptions c;
    c.regionCode = options.region;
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
    // Names are one-byte codes through the character table, one slot per
    // language.
    header.nameForm = 1;
    header.codeProperties = text.SlotLanguages();
    auto writer = std::make_unique<RoadMapWriter>(header, c);
    std::vector<PieceExtras> extras = text.extras();
    const std::string country = options.country.empty() ? options.region : options.country;
    MarkJunctionLayout(roads, pieces, levels.dualHalves, DrivesOnLeft(country), &extras);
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
    std::unique_ptr<RoadMapWriter> writer;
    if (!BuildRoadMap(roads, options, &writer, stats, error, &places, &display)) return false;
    const std::filesystem::path db = cardDir / "tavrin" / "db";
    std::error_code ec;
    std::filesystem::create_directories(db, ec);
    if (ec) {
        *error = "cannot create " + db.string() + ": " + ec.message();
        return false;
    }
    if (options.progress) options.progress("writing", 0, 0);
    if (!writer->WriteFile(db / "navimap.zfs", error)) return false;
    LayoutOptions layout;
    layout.version = options.version;
    layout.region = options.region;
    return LayoutCard(cardDir, layout, error);
}

}  // namespace nav::cardbuilder
