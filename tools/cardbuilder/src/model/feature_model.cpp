// The points of an OSM card, by feature type: the points of interest
// (type 0), every object of the category table, the campsite guide
// (type 2) and the other guides (types 3, 5, 6 and 7). Each point stands
// in the tile of its position on the nearest link there, with its names,
// code text and phone (and a guide point with its attribute words and
// detail texts); the tile set that places them, the name index by city,
// region and category, and the category index.
// Every type goes through the same steps; only their plans differ.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>

#include "nav/cardbuilder/category_writers.h"
#include "nav/cardbuilder/feature_table_writer.h"
#include "nav/cardbuilder/name_index_writer.h"
#include "nav/cardbuilder/poi_link_writer.h"
#include "nav/search/fold.h"
#include "nav/text/text.h"
#include "model/campsite_guide.h"
#include "model/osm_guides.h"
#include "model/poi_categories.h"
#include "model/text_layers.h"
#include "osm/osm_values.h"

namespace nav::cardbuilder {

namespace {

constexpr size_t kMaxFeaturePlacements = 15;
// A placement stores its length in a byte.
constexpr size_t kMaxFeatureNameChars = 255;
constexpr size_t kMaxCodeText = 16;
// Longer texts are no phone number; the shown record holds 20.
constexpr size_t kMaxPhoneChars = 32;

// A map unit is 1e-5 degree; north-south that is 1.11 m, east-west as
// much once scaled by the latitude's cosine.
constexpr double kMetresPerUnit = 1.1132;
// How far a point's link may lie from it: the street of its addr:street;
// and a named road where the nearest link has none (the larger of the
// two figures). Hotels and restaurants on real extracts sit behind
// unnamed driveways and car parks: a named road 40 m off gave the street
// for four in five of them, 150 m for nineteen in twenty.
constexpr double kAddressStreetMetres = 150;
constexpr double kNamedRoadMetres = 150;
constexpr double kNamedRoadFactor = 2;

// Side codes of a link word: a point left of the link's direction lies on
// its first side.
constexpr uint8_t kFirstSideCode = 2;
constexpr uint8_t kSecondSideCode = 1;

int32_t FloorDiv(int32_t v, int32_t step) {
    const int32_t q = v / step;
    return (v % step != 0 && v < 0) ? q - 1 : q;
}

// `ref` when it is 1 to 16 printable ASCII characters, else "".
std::string FeatureCodeText(const TagList& tags) {
    const std::string ref = Trim(TagValue(tags, "ref"));
    if (ref.empty() || ref.size() > kMaxCodeText) return "";
    for (const char c : ref) {
        if (c < 0x20 || c > 0x7E) return "";
    }
    return ref;
}

// The first number of phone (else contact:phone), keeping the characters
// a phone field stores; runs of spaces become one.
std::string FeaturePhone(const TagList& tags) {
    std::string value = TagValue(tags, "phone");
    if (Trim(value).empty()) value = TagValue(tags, "contact:phone");
    const std::vector<std::string> items = SplitList(value);
    if (items.empty()) return "";
    std::string out;
    for (const char c : items.front()) {
        const char kept = (c == '\t') ? ' ' : c;
        if (std::string_view("0123456789- ()+").find(kept) == std::string_view::npos) continue;
        if (kept == ' ' && (out.empty() || out.back() == ' ')) continue;
        out.push_back(kept);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    if (out.size() > kMaxPhoneChars) out.resize(kMaxPhoneChars);
    return out.find_first_of("0123456789") == std::string::npos ? "" : out;
}

// A name cut to what a placement holds, never inside a surrogate pair.
std::u16string PlacementText(const std::string& utf8) {
    std::u16string t = Utf8ToUtf16String(Trim(utf8));
    if (t.size() > kMaxFeatureNameChars) {
        size_t n = kMaxFeatureNameChars;
        if (t[n - 1] >= 0xD800 && t[n - 1] <= 0xDBFF) --n;
        t.resize(n);
    }
    return t;
}

struct PlacedFeature {
    size_t source = 0;  // index into the feature sources
    uint32_t tileNo = 0;
    int32_t x = 0, y = 0;  // map units from the map origin
    int32_t column = 0, row = 0;
    int piece = -1;
    uint8_t side = 0;
    int item = 0;
    int region = 0;
    int city = -1;
};

}  // namespace

// What sets one feature type apart from another: its sections, its
// category items and tree, and (for a guide) the detail block of each
// point.
struct FeatureTypePlan {
    int type = 0;
    std::string title, tilesName, tableName, namesName;
    uint32_t tilesSection = 0, tableSection = 0, namesSection = 0, categoriesSection = 0;
    // The places-on-links layer of the type's points (0: none).
    uint32_t linksSection = 0;
    std::function<int(uint16_t code)> itemOf;
    CategoryIndexSpec categories;
    // A guide's fixed fields and texts from the point's tags and its first
    // name; none for the types without detail blocks.
    std::function<void(const OsmPoint& point, const std::string& name, FeatureSpec* spec)> details;
};

struct FeatureTypeCounts {
    size_t features = 0, unplaced = 0, entries = 0;
};

std::vector<std::pair<int, uint8_t>> TextLayers::PointNames(const TagList& tags, const std::string& fallback) {
    std::vector<std::pair<int, uint8_t>> names;
    std::vector<std::u16string> held;
    auto add = [&](int language, const std::string& utf8, uint8_t nameClass) {
        if (names.size() >= kMaxFeaturePlacements) return;
        std::u16string text = PlacementText(utf8);
        if (text.empty()) return;
        // An alternative name that repeats one already placed adds
        // nothing; names in other languages differ from the name by
        // their choice.
        if (nameClass != 0 && std::find(held.begin(), held.end(), text) != held.end()) return;
        held.push_back(text);
        names.emplace_back(chars_.Add(language, text), nameClass);
    };
    const std::string& name = TagValue(tags, "name");
    add(0, Trim(name).empty() ? fallback : name, 0);
    for (const auto& [language, text] : NameAlternatives(tags)) add(language, text, 0);
    for (const char* key : {"alt_name", "short_name"}) {
        for (const std::string& item : SplitList(TagValue(tags, key))) add(0, item, 1);
    }
    return names;
}

void TextLayers::PreparePoints() {
    featureSources_.clear();
    campsiteSources_.clear();
    campsiteObjects_ = 0;
    campsitesUnnamed_ = 0;
    guideSources_.assign(OsmGuides().size(), {});
    if (pointSet_ == nullptr) return;
    for (size_t k = 0; k < pointSet_->points.size(); ++k) {
        const TagList& tags = pointSet_->points[k].tags;
        const uint16_t category = PoiCategoryOfTags(tags);
        if (category != 0) featureSources_.push_back({k, category, PointNames(tags, "")});
        if (const uint16_t kind = CampsiteCategoryOfTags(tags); kind != 0) {
            ++campsiteObjects_;
            // A campsite that is also a point of interest under its own
            // name shares that point's texts.
            const std::string fallback = Trim(TagValue(tags, "name")).empty() ? GuideFallbackName(tags) : "";
            FeatureSource f{k, kind,
                            category != 0 && fallback.empty() ? featureSources_.back().names
                                                              : PointNames(tags, fallback)};
            // Every list of the guide shows names: a point without one
            // could never be listed.
            if (f.names.empty()) {
                ++campsitesUnnamed_;
                continue;
            }
            campsiteSources_.push_back(std::move(f));
        }
        for (size_t g = 0; g < OsmGuides().size(); ++g) {
            const uint16_t kind = GuideCategoryOfTags(OsmGuides()[g], tags);
            if (kind == 0) continue;
            GuideSources& guide = guideSources_[g];
            ++guide.objects;
            const std::string fallback = Trim(TagValue(tags, "name")).empty() ? GuideFallbackName(tags) : "";
            FeatureSource f{k, kind,
                            category != 0 && fallback.empty() ? featureSources_.back().names
                                                              : PointNames(tags, fallback)};
            if (f.names.empty()) {
                ++guide.unnamed;
                continue;
            }
            guide.sources.push_back(std::move(f));
        }
    }
}

void TextLayers::BuildPoints(const std::vector<PieceTrace>& trace, RoadMapWriter* writer, OsmBuildStats* stats) {
    FeatureTypePlan points;
    points.type = 0;
    points.title = "points of interest";
    points.tilesName = "poitiles";
    points.tableName = "features";
    points.namesName = "poinames";
    points.tilesSection = TextSections::kFeatureTiles;
    points.tableSection = TextSections::kFeatures;
    points.namesSection = TextSections::kFeatureNames;
    points.categoriesSection = TextSections::kCategories;
    points.linksSection = TextSections::kPoiLinks;
    points.itemOf = &PoiCategoryItem;
    points.categories = PoiCategoryIndexSpec();
    const FeatureTypeCounts pois = BuildFeatureType(points, featureSources_, trace, writer);

    if (stats) stats->campsitePictures.clear();
    FeatureTypePlan guide;
    guide.type = kCampsiteGuideType;
    guide.title = "campsites";
    guide.tilesName = "campsitetiles";
    guide.tableName = "campsites";
    guide.namesName = "campsitenames";
    guide.tilesSection = TextSections::kGuideTiles;
    guide.tableSection = TextSections::kGuideFeatures;
    guide.namesSection = TextSections::kGuideNames;
    guide.categoriesSection = TextSections::kGuideCategories;
    guide.itemOf = &CampsiteCategoryItem;
    guide.categories = CampsiteCategoryIndexSpec();
    guide.details = [stats](const OsmPoint& point, const std::string& name, FeatureSpec* spec) {
        CampsitePictureRef picture;
        const bool pictured = CampsitePictureOf(point, &picture);
        spec->fixed = CampsiteFixedBytes(CampsiteAttributeWords(point.tags));
        spec->texts = CampsiteDetailTexts(point.tags, name, pictured ? picture.key : "");
        if (pictured && stats) stats->campsitePictures.push_back(std::move(picture));
    };
    const FeatureTypeCounts campsites = BuildFeatureType(guide, campsiteSources_, trace, writer);
    // The group's fifth section is not read; it is there so that the
    // container holds every section the numbering names.
    writer->SetLayerSection(TextSections::kGuideSpare, {});

    // The other guides, one group each after the campsites' in feature-type
    // order, written whether or not the extract has points for them: the
    // map header announces every group.
    if (stats) stats->guides.clear();
    for (size_t g = 0; g < OsmGuides().size() && g < guideSources_.size(); ++g) {
        const OsmGuide& kind = OsmGuides()[g];
        const uint32_t first = TextSections::GuideGroupFirst(static_cast<int>(g) + 1);
        const std::string prefix(kind.prefix);
        FeatureTypePlan plan;
        plan.type = kind.type;
        plan.title = std::string(kind.title);
        plan.tilesName = prefix + "tiles";
        plan.tableName = prefix + "table";
        plan.namesName = prefix + "names";
        plan.tilesSection = first;
        plan.tableSection = first + 1;
        plan.namesSection = first + 2;
        plan.categoriesSection = first + 3;
        plan.itemOf = [&kind](uint16_t code) { return GuideCategoryItem(kind, code); };
        plan.categories = GuideCategoryIndexSpec(kind);
        plan.details = [&kind](const OsmPoint& point, const std::string& name, FeatureSpec* spec) {
            spec->fixed = GuideFixedBytes(kind, point.tags);
            spec->texts = GuideDetailTexts(kind, point.tags, name);
        };
        const FeatureTypeCounts counts = BuildFeatureType(plan, guideSources_[g].sources, trace, writer);
        writer->SetLayerSection(first + 4, {});
        if (stats) {
            stats->guides.push_back({kind.type, guideSources_[g].objects, guideSources_[g].unnamed, counts.features,
                                     counts.unplaced, counts.entries});
        }
    }

    if (stats) {
        stats->pointObjects = featureSources_.size();
        stats->features = pois.features;
        stats->featuresUnplaced = pois.unplaced;
        stats->featureEntries = pois.entries;
        stats->campsiteObjects = campsiteObjects_;
        stats->campsitesUnnamed = campsitesUnnamed_;
        stats->campsites = campsites.features;
        stats->campsitesUnplaced = campsites.unplaced;
        stats->campsiteEntries = campsites.entries;
    }
}

FeatureTypeCounts TextLayers::BuildFeatureType(const FeatureTypePlan& plan, const std::vector<FeatureSource>& sources,
                                               const std::vector<PieceTrace>& trace, RoadMapWriter* writer) {
    const std::vector<Piece>& pieces = *pieces_;
    const auto& all = places_.places();
    std::map<std::pair<int32_t, int32_t>, uint32_t> tileOf;  // (column, row)
    std::vector<std::vector<int>> tilePieces(tileLinks_.size());
    for (size_t p = 0; p < pieces.size(); ++p) {
        if (trace[p].tileNo < 0) continue;
        const auto tileNo = static_cast<uint32_t>(trace[p].tileNo);
        tileOf[{pieces[p].column, pieces[p].row}] = tileNo;
        if (tileNo < tilePieces.size()) tilePieces[tileNo].push_back(static_cast<int>(p));
    }
    std::vector<int> cityOf(all.size(), -1);
    for (size_t c = 0; c < cityPlaces_.size(); ++c) cityOf[cityPlaces_[c]] = static_cast<int>(c);
    auto cityAbove = [&](int place) {
        for (int q = place, guard = 0; q >= 0 && guard < 64; q = all[static_cast<size_t>(q)].parent, ++guard) {
            if (cityOf[static_cast<size_t>(q)] >= 0) return cityOf[static_cast<size_t>(q)];
        }
        return -1;
    };

    // The names a road shows in an address row (its name, a name in
    // another language, its number), folded for comparing with a point's
    // addr:street.
    std::vector<bool> roadNamed(roads_.roads.size(), false);
    std::vector<std::u16string> roadName(roads_.roads.size());
    for (size_t r = 0; r < roads_.roads.size() && r < roadTexts_.size(); ++r) {
        const RoadTexts& t = roadTexts_[r];
        roadNamed[r] = t.name >= 0 || !t.alternatives.empty() || !t.refs.empty();
        roadName[r] = Utf8ToUtf16String(Trim(roads_.roads[r].name));
    }

    // Each point onto a link of its own tile, on the side it lies; a point
    // in a tile without roads has no link to hold it. The link is the one
    // a driver looks for: the street of the point's addr:street when it
    // runs near; else, when the nearest link has no name (a service road,
    // a track, whose address row would show the places alone), a named
    // road not far beyond it; else the nearest.
    struct LinkCandidate {
        int piece = -1;
        double metres = std::numeric_limits<double>::max();
        uint8_t side = 0;
    };
    std::vector<PlacedFeature> placed;
    size_t unplaced = 0;
    for (size_t s = 0; s < sources.size(); ++s) {
        const OsmPoint& pt = pointSet_->points[sources[s].point];
        PlacedFeature f;
        f.source = s;
        f.x = pt.lon - originLon_;
        f.y = pt.lat - originLat_;
        f.column = FloorDiv(f.x, kTile);
        f.row = FloorDiv(f.y, kTile);
        const auto tile = tileOf.find({f.column, f.row});
        if (tile == tileOf.end() || tile->second >= tilePieces.size()) {
            ++unplaced;
            continue;
        }
        f.tileNo = tile->second;
        const double kx = std::cos((pt.lat * 1e-5) * M_PI / 180);
        const std::u16string street = Utf8ToUtf16String(Trim(TagValue(pt.tags, "addr:street")));
        LinkCandidate nearest, nearestNamed, nearestStreet;
        for (const int p : tilePieces[f.tileNo]) {
            const Piece& piece = pieces[static_cast<size_t>(p)];
            const std::vector<Pt>& pts = piece.pts;
            LinkCandidate c;
            for (size_t k = 0; k + 1 < pts.size(); ++k) {
                const double ax = pts[k].x * kx, ay = pts[k].y, bx = pts[k + 1].x * kx, by = pts[k + 1].y;
                const double px = f.x * kx, py = f.y;
                const double dx = bx - ax, dy = by - ay;
                const double len2 = dx * dx + dy * dy;
                const double t = len2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0) : 0.0;
                const double qx = ax + dx * t - px, qy = ay + dy * t - py;
                const double d = std::sqrt(qx * qx + qy * qy) * kMetresPerUnit;
                if (d < c.metres) {
                    c.metres = d;
                    c.piece = p;
                    c.side = dx * (py - ay) - dy * (px - ax) >= 0 ? kFirstSideCode : kSecondSideCode;
                }
            }
            if (c.piece < 0) continue;
            const auto road = static_cast<size_t>(piece.road);
            if (c.metres < nearest.metres) nearest = c;
            if (road < roadNamed.size() && roadNamed[road] && c.metres < nearestNamed.metres) nearestNamed = c;
            if (!street.empty() && road < roadName.size() && c.metres < nearestStreet.metres &&
                search::CompareFolded(street, roadName[road]) == 0) {
                nearestStreet = c;
            }
        }
        LinkCandidate chosen = nearest;
        const bool nearestNamedToo = nearest.piece >= 0 && nearest.piece == nearestNamed.piece;
        if (nearestStreet.piece >= 0 && nearestStreet.metres <= kAddressStreetMetres) {
            chosen = nearestStreet;
        } else if (!nearestNamedToo && nearestNamed.piece >= 0 &&
                   nearestNamed.metres <= std::max(kNamedRoadMetres, kNamedRoadFactor * nearest.metres)) {
            chosen = nearestNamed;
        }
        f.piece = chosen.piece;
        f.side = chosen.side;
        if (f.piece < 0) {
            ++unplaced;
            continue;
        }
        const auto piece = static_cast<size_t>(f.piece);
        f.item = plan.itemOf(sources[s].category);
        f.region = pieceRegions_[piece];
        const int sideIndex = f.side == kFirstSideCode ? 0 : 1;
        f.city = cityAbove(sides_[piece][static_cast<size_t>(sideIndex)]);
        if (f.city < 0) f.city = cityAbove(sides_[piece][static_cast<size_t>(1 - sideIndex)]);
        placed.push_back(f);
    }
    // Features go tile by tile, and by category item within a tile.
    std::stable_sort(placed.begin(), placed.end(), [](const PlacedFeature& a, const PlacedFeature& b) {
        if (a.tileNo != b.tileNo) return a.tileNo < b.tileNo;
        return a.item < b.item;
    });

    FeatureTableSpec table;
    table.name = plan.tableName;
    table.title = plan.title;
    table.type = plan.type;
    table.mapType = 4;
    table.width = 1;
    table.groupCount = static_cast<uint32_t>(tileLinks_.size());
    std::map<uint32_t, FeatureTileSpec> tiles;
    // Each point on its link, numbered as the table numbers it and filed
    // under its item, which the search along a route filters by.
    std::vector<PoiLinkEntry> onLinks;
    for (size_t a = 0; a < placed.size(); ++a) {
        const PlacedFeature& f = placed[a];
        const FeatureSource& src = sources[f.source];
        const TagList& tags = pointSet_->points[src.point].tags;
        FeatureSpec spec;
        spec.group = f.tileNo;
        spec.category = src.category;
        spec.link = static_cast<uint16_t>(trace[static_cast<size_t>(f.piece)].link & 0x3FFF);
        spec.side = f.side;
        spec.code = FeatureCodeText(tags);
        spec.phone = FeaturePhone(tags);
        for (const auto& [text, nameClass] : src.names) {
            FeatureNameSpec name;
            name.slot = static_cast<uint8_t>(chars_.SlotOf(text) & 0x3F);
            name.nameClass = nameClass;
            name.chars = chars_.Codes(text);
            spec.names.push_back(std::move(name));
        }
        if (plan.details) {
            const std::string first = src.names.empty() ? "" : Utf16ToUtf8String(chars_.TextOf(src.names[0].first));
            plan.details(pointSet_->points[src.point], first, &spec);
        }
        onLinks.push_back({f.tileNo, spec.link, static_cast<uint32_t>(a), static_cast<uint16_t>(f.item)});
        table.features.push_back(std::move(spec));

        auto [it, fresh] = tiles.try_emplace(f.tileNo);
        FeatureTileSpec& tile = it->second;
        if (fresh) tile.firstFeature = static_cast<uint32_t>(a);
        const auto point = static_cast<uint32_t>(tile.points.size());
        if (tile.items.empty() || tile.items.back().key != f.item) {
            tile.items.push_back({static_cast<uint16_t>(f.item), point});
        }
        tile.points.push_back({static_cast<int16_t>(f.x - f.column * kTile), static_cast<int16_t>(f.y - f.row * kTile)});
    }

    // Entries (name placements) region by region in folded order, so that
    // the lowest entries a search keeps are the first names of the list.
    struct Entry {
        int region;
        int text;
        uint32_t feature;
        uint8_t placement;
    };
    std::vector<Entry> entries;
    for (size_t a = 0; a < placed.size(); ++a) {
        const auto& names = sources[placed[a].source].names;
        for (size_t n = 0; n < names.size(); ++n) {
            entries.push_back({placed[a].region, names[n].first, static_cast<uint32_t>(a), static_cast<uint8_t>(n)});
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (a.region != b.region) return a.region < b.region;
        const int folded = search::CompareFolded(chars_.TextOf(a.text), chars_.TextOf(b.text));
        if (folded != 0) return folded < 0;
        return a.feature != b.feature ? a.feature < b.feature : a.placement < b.placement;
    });
    const size_t regionCount = regions_.size();
    NameIndexSpec index;
    index.name = plan.namesName;
    index.entryCount = static_cast<uint32_t>(entries.size());
    index.regionFirst.assign(regionCount, 0);
    index.tries.resize(regionCount);
    std::vector<std::map<uint16_t, std::vector<uint32_t>>> cityCodes(cityPlaces_.size()), regionCodes(regionCount);
    const std::vector<uint16_t> tokenCodes = chars_.TokenCodes();
    size_t at = 0;
    for (size_t r = 0; r < regionCount; ++r) {
        while (at < entries.size() && entries[at].region < static_cast<int>(r)) ++at;
        index.regionFirst[r] = static_cast<uint32_t>(at);
    }
    for (size_t e = 0; e < entries.size(); ++e) {
        const Entry& en = entries[e];
        table.entryOrder.emplace_back(en.feature, en.placement);
        const PlacedFeature& f = placed[en.feature];
        const uint16_t code = sources[f.source].category;
        const auto entry = static_cast<uint32_t>(e);
        if (f.city >= 0) {
            cityCodes[static_cast<size_t>(f.city)][code].push_back(entry);
            cityCodes[static_cast<size_t>(f.city)][0xFFFF].push_back(entry);
        }
        const auto r = static_cast<size_t>(std::clamp(en.region, 0, static_cast<int>(regionCount) - 1));
        regionCodes[r][code].push_back(entry);
        regionCodes[r][0xFFFF].push_back(entry);
        for (NameTrieEntry& t : NameTriePaths(chars_.TextOf(en.text), entry - index.regionFirst[r], tokenCodes)) {
            index.tries[r].push_back(std::move(t));
        }
    }
    auto rowOf = [](const std::map<uint16_t, std::vector<uint32_t>>& codes) {
        std::vector<NameIndexRowCode> row;
        for (const auto& [code, list] : codes) row.push_back({code, list});
        return row;
    };
    for (const auto& codes : cityCodes) index.areaRows.push_back(rowOf(codes));
    for (const auto& codes : regionCodes) index.regionRows.push_back(rowOf(codes));

    writer->SetLayerSection(plan.tilesSection, BuildFeatureTileSetSection(tiles, plan.tilesName));
    writer->SetLayerSection(plan.tableSection, BuildFeatureTableSection(table));
    writer->SetLayerSection(plan.namesSection, BuildNameIndexSection(index));
    writer->SetLayerSection(plan.categoriesSection, BuildCategoryIndexSection(plan.categories));
    if (plan.linksSection != 0) writer->SetLayerSection(plan.linksSection, BuildPoiLinkSection(onLinks));
    FeatureTypeCounts counts;
    counts.features = placed.size();
    counts.unplaced = unplaced;
    counts.entries = entries.size();
    return counts;
}

}  // namespace nav::cardbuilder
