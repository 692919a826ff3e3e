/*
 * Lists the entries of one guide on a card, each with its position, attribute words and detail
 * texts. The command line becomes a query, then the tile index, the tile set and the feature table
 * are opened in that order, each on top of the one before. One pass over the features collects
 * positions and, for a search around a point, drops those outside the radius and sorts the rest by
 * distance. Names, words and texts are read only afterwards, for the entries that remain.
 */
#include "nav/mapdump/guide_dump.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nav/core/byte_reader.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_layer.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/search/feature_table.h"
#include "nav/search/feature_tile_set.h"
#include "nav/text/text.h"

namespace nav::mapdump {
namespace {
namespace guide_dump {

constexpr int kUsage = 2;
constexpr int kFailed = 1;

// The centre is in degrees and the radius in metres; these fields count only when near is set.
struct GuideQuery {
    int type = -1;
    bool near = false;
    double lat = 0, lon = 0, radius = 0;
};

bool ParseQuery(int argc, char** argv, GuideQuery* q) {
    if (argc < 4) return false;
    char* end = nullptr;
    const long t = std::strtol(argv[3], &end, 10);
    // The end pointer must reach the terminator, so "5x" is refused as well as an empty argument.
    // Type 4 is refused too.
    if (*argv[3] == 0 || *end != 0 || !(t == 2 || t == 3 || (t >= 5 && t <= 7))) return false;
    q->type = static_cast<int>(t);
    bool hasRadius = false;
    // Options come in name and value pairs, hence the step of two; a name without its value is a
    // usage error.
    for (int k = 4; k < argc; k += 2) {
        if (k + 1 >= argc) return false;
        const std::string a = argv[k];
        char tail = 0;
        if (a == "--near") {
            // The trailing %c catches leftovers: "52.1,4.3x" converts three items instead of two
            // and is refused. The finite test is needed because a NaN would pass both range
            // comparisons.
            if (std::sscanf(argv[k + 1], "%lf,%lf%c", &q->lat, &q->lon, &tail) != 2 || !std::isfinite(q->lat) ||
                !std::isfinite(q->lon) || std::abs(q->lat) > 90 || std::abs(q->lon) > 180) {
                return false;
            }
            q->near = true;
        } else if (a == "--radius") {
            if (std::sscanf(argv[k + 1], "%lf%c", &q->radius, &tail) != 1 || !std::isfinite(q->radius) ||
                q->radius < 0) {
                return false;
            }
            hasRadius = true;
        } else {
            return false;
        }
    }
    // A centre and a radius must come together or both be left out.
    return q->near == hasRadius;
}

std::string Escaped(std::u16string_view text) {
    std::string out;
    // Working byte by byte is enough, since the bytes of a multi-byte UTF-8 character are all 0x80
    // or above and cannot match an escaped one.
    for (const char c : Utf16ToUtf8String(text)) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '|': out += "\\|"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

// The detail records hold text types of their own, so this takes whatever offers view() and stores
// a copy that outlives the local record.
template <typename Text>
void AddText(std::vector<std::u16string>* out, const Text& t) {
    out->emplace_back(t.view());
}

// The detail record's texts in record order; false without a record.
bool DetailTexts(search::FeatureTable& table, uint32_t a, std::vector<std::u16string>* out) {
    out->clear();
    switch (table.type()) {
        case 2: {
            search::Type2Detail d;
            if (table.GetType2Detail(a, &d) != 0) return false;
            for (const auto& t : d.texts) AddText(out, t);
            for (const auto& t : d.more) AddText(out, t);
            return true;
        }
        case 3: {
            search::Type3Detail d;
            if (table.GetType3Detail(a, &d) != 0) return false;
            for (const auto& t : d.texts) AddText(out, t);
            return true;
        }
        case 5: {
            search::Type5Detail d;
            if (table.GetType5Detail(0, a, &d) != 0) return false;
            for (const auto& t : d.texts) out->push_back(t);
            return true;
        }
        case 6: {
            search::Type6Detail d;
            if (table.GetType6Detail(a, &d) != 0) return false;
            for (const auto& t : d.texts) AddText(out, t);
            return true;
        }
        case 7: {
            // The reader's structure is large: keep it off the stack.
            auto d = std::make_unique<search::Type7Detail>();
            if (table.GetType7Detail(a, d.get()) != 0) return false;
            for (const auto& t : d->texts) AddText(out, t);
            // The single texts sit between the arrays here to keep record order; moving one would
            // shift the fields of the output line.
            AddText(out, d->text14);
            for (const auto& t : d->later) AddText(out, t);
            AddText(out, d->text19);
            AddText(out, d->text20);
            return true;
        }
        default:
            return false;
    }
}

// Each type has its own count of 32-bit words, at most three, which is what the 12-byte buffer
// holds. A count of 0 marks the type whose attributes are one byte. A failed read or an unknown
// type gives "-".
std::string Words(search::FeatureTable& table, uint32_t a) {
    std::array<uint8_t, 12> fixed{};
    int words = 0;
    int rc = -1;
    switch (table.type()) {
        case 2: rc = table.GetType2Fields(a, fixed.data()), words = 3; break;
        case 3: rc = table.GetType3Fields(a, fixed.data()), words = 2; break;
        case 5: rc = table.GetType5Fields(a, fixed.data()), words = 2; break;
        case 6: rc = table.GetType6Fields(a, fixed.data()), words = 0; break;
        case 7: rc = table.GetType7Fields(a, fixed.data()), words = 1; break;
        default: break;
    }
    if (rc != 0) return "-";
    char buffer[16];
    if (words == 0) {
        std::snprintf(buffer, sizeof buffer, "0x%02x", fixed[0]);
        return buffer;
    }
    std::string out;
    for (int w = 0; w < words; ++w) {
        // Words are read as little-endian, so the bytes 01 02 00 00 print as 0x00000201.
        std::snprintf(buffer, sizeof buffer, "0x%08x", GetU32le(fixed.data() + 4 * w));
        out += (w > 0 ? "," : "") + std::string(buffer);
    }
    return out;
}

// The distance stays 0 when no centre was given, and the entries are then left in feature order.
struct GuideEntry {
    double distance = 0;
    uint32_t feature = 0;
    MapPoint point;
};

}  // namespace guide_dump
}  // namespace

int RunGuideDump(MapDb* db, int argc, char** argv, std::FILE* out) {
    using namespace guide_dump;
    GuideQuery q;
    if (!ParseQuery(argc, argv, &q)) return kUsage;
    TileIndex tileIndex;
    search::FeatureTileSet tiles;
    search::FeatureTable table;
    if (tileIndex.Open(db) != 0 || tiles.Open(db, &tileIndex, q.type) != 0 || table.Open(db, &tiles, q.type) != 0 ||
        !table.hasDetail()) {
        std::fprintf(stderr, "mapdump: the card has no guide of type %d\n", q.type);
        return kFailed;
    }
    MapPoint centre;
    // MapToGrid replaces this identity matrix with the scales at the centre; the distance uses
    // only the diagonal, m[0] for x and m[3] for y.
    double m[4] = {1, 0, 0, 1};
    if (q.near) {
        // Map units count from the map origin, so the origin must be set before this runs or the
        // centre lands in the wrong place.
        centre = MapPoint{static_cast<int32_t>(std::llround((q.lon - gMapOrigin.lonDeg) * kMapUnitsPerDegree)),
                          static_cast<int32_t>(std::llround((q.lat - gMapOrigin.latDeg) * kMapUnitsPerDegree))};
        MapToGrid(centre, m);
    }
    std::vector<GuideEntry> entries;
    for (uint32_t a = 0; a < table.featureCount(); ++a) {
        int16_t tileX = 0, tileY = 0, pointX = 0, pointY = 0;
        // A feature whose position cannot be read is left out, so the printed entry numbers can
        // have gaps.
        if (table.GetTilePosition(a, &tileX, &tileY, &pointX, &pointY) != 0) continue;
        GuideEntry e;
        e.feature = a;
        // The tile number gives the corner and the point is an offset from it, both in map units.
        e.point = MapPoint{tileX * kLevel0TileSize + pointX, tileY * kLevel0TileSize + pointY};
        if (q.near) {
            e.distance = std::hypot((static_cast<double>(e.point.x) - centre.x) * m[0],
                                    (static_cast<double>(e.point.y) - centre.y) * m[3]);
            // An entry exactly on the radius is kept.
            if (e.distance > q.radius) continue;
        }
        entries.push_back(e);
    }
    if (q.near) {
        // The stable sort leaves entries at equal distance in feature order, which keeps the
        // output repeatable.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const GuideEntry& x, const GuideEntry& y) { return x.distance < y.distance; });
    }
    std::vector<std::u16string> texts;
    for (const GuideEntry& e : entries) {
        std::array<char16_t, 256> name{};
        int length = 0;
        std::string nameText = "-";
        // The name comes from the first placement, so a feature without placements keeps "-". The
        // length is clamped to 255 to keep the view inside the 256-unit buffer.
        if (table.GetPlacementCount(e.feature) > 0 && table.GetName(e.feature, 0, &length, name.data()) == 1) {
            nameText = Escaped(std::u16string_view(name.data(), static_cast<size_t>(std::clamp(length, 0, 255))));
        }
        double lon = 0, lat = 0;
        MapToDegrees(e.point, &lon, &lat);
        std::string joined;
        if (DetailTexts(table, e.feature, &texts)) {
            // Trailing empty texts are not stored apart from the others.
            while (!texts.empty() && texts.back().empty()) texts.pop_back();
            // Empty texts in the middle keep their place, so a field's position still tells which
            // text it is: "a", "", "b", "" prints as a||b.
            for (size_t k = 0; k < texts.size(); ++k) joined += (k > 0 ? "|" : "") + Escaped(texts[k]);
        }
        std::fprintf(out, "entry=%u\tname=%s\tlat=%.5f\tlon=%.5f\twords=%s\ttexts=%s\n", e.feature, nameText.c_str(),
                     lat, lon, Words(table, e.feature).c_str(), joined.c_str());
    }
    return 0;
}

}  // namespace nav::mapdump
