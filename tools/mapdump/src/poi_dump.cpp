/*
 * Prints the points of interest of a map card, or of a separate set attached to it, as lines of
 * tab-separated fields. RunPoiDump parses the arguments into a PoiQuery and passes it to the dump
 * of the chosen command, which opens the readers it needs on the shared MapDb. Searches by name go
 * through the name index region by region, while searches by place visit the tiles around a circle
 * and sort what they find by distance. The map must be open and its origin set beforehand, because
 * typed degrees are converted relative to gMapOrigin. A POI set is attached to the MapDb for the
 * length of one command and detached again.
 */
#include "nav/mapdump/poi_dump.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_layer.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/mapdump/search_dump.h"
#include "nav/platform/device_fs.h"
#include "nav/search/area_table.h"
#include "nav/search/category_index.h"
#include "nav/search/code_page.h"
#include "nav/search/feature_table.h"
#include "nav/search/feature_tile_set.h"
#include "nav/search/fold.h"
#include "nav/search/name_index.h"
#include "nav/search/name_table.h"
#include "nav/search/poi_files.h"
#include "nav/text/collation.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"

namespace nav::mapdump {
namespace {

constexpr int kPoiUsage = 2;
constexpr int kPoiFailed = 1;
// Lies just above the 0 to 254 that --region accepts, so it cannot be typed as a region.
constexpr int kPoiEveryRegion = 255;
// Limits one index search, that is one pair of region and city row, and not the whole output.
constexpr int kPoiMaxFound = 1000;

// Returns the failure code so that callers can report and leave in one statement.
int RebuildPois(const char* what) {
    std::fprintf(stderr, "mapdump: the card has no %s: rebuild the card\n", what);
    return kPoiFailed;
}

// Only base 10 is read, so "0x10" stops at the x and is refused. The value is written even when
// the result is false, so callers must test the result first.
bool ParseLong(const char* text, long low, long high, long* v) {
    char* end = nullptr;
    *v = std::strtol(text, &end, 10);
    // Empty text needs its own test: strtol gives 0 for it and leaves end at the terminator, which
    // would look like a valid number.
    return *text != 0 && *end == 0 && *v >= low && *v <= high;
}

// sscanf also reads "nan" and "inf", hence the tests for finite values. As with the trailing %c,
// text after the longitude makes the call fail.
bool ParseLatLon(const char* text, double* lat, double* lon) {
    char tail = 0;
    return std::sscanf(text, "%lf,%lf%c", lat, lon, &tail) == 2 && std::isfinite(*lat) && std::isfinite(*lon) &&
           std::abs(*lat) <= 90 && std::abs(*lon) <= 180;
}

// The initial values are the defaults that apply when an option is absent. The has... flags tell a
// typed value from a default and let the parser refuse repeated options.
struct PoiQuery {
    std::string command;
    std::vector<std::string> words;  // TEXT, LAT,LON or the set's NAME
    int region = kPoiEveryRegion;
    bool hasCity = false, hasCategory = false;
    std::u16string city;
    uint16_t category = 0;
    double radius = 100;
    long max = 50;
    bool hasRadius = false, hasMax = false;
    std::string setMode;  // --list, --near or --keys
    std::string setArg;
};

// Accepts an option only under the commands that use it, so --city with --pois-near fails. A false
// result may leave the query partly filled, and the caller then drops it.
bool ParsePoiQuery(int argc, char** argv, PoiQuery* q) {
    q->command = argv[2];
    const bool pois = q->command == "--pois", near = q->command == "--pois-near", set = q->command == "--poi-set";
    for (int k = 3; k < argc; ++k) {
        const std::string a = argv[k];
        // Guards the reads of argv[k + 1]. A value option at the very end matches no branch for it
        // and falls through to the refusal.
        const bool hasValue = k + 1 < argc;
        long v = 0;
        if (a == "--region" && hasValue && pois) {
            if (!ParseLong(argv[k + 1], 0, 254, &v)) return false;
            q->region = static_cast<int>(v);
            ++k;
        } else if (a == "--city" && hasValue && pois && !q->hasCity) {
            q->hasCity = true;
            q->city = Utf8ToUtf16String(argv[++k]);
        } else if (a == "--category" && hasValue && (pois || near) && !q->hasCategory) {
            if (!ParseLong(argv[k + 1], 0, 0xFFFE, &v)) return false;
            q->hasCategory = true;
            q->category = static_cast<uint16_t>(v);
            ++k;
        } else if (a == "--radius" && hasValue && (near || set) && !q->hasRadius) {
            char* end = nullptr;
            q->radius = std::strtod(argv[k + 1], &end);
            // The first test catches an empty value, the negated comparison catches NaN, and the
            // upper bound catches infinity and limits how many tiles a search visits.
            if (*argv[k + 1] == 0 || *end != 0 || !(q->radius >= 0) || q->radius > 100000) return false;
            q->hasRadius = true;
            ++k;
        } else if (a == "--max" && hasValue && near && !q->hasMax) {
            if (!ParseLong(argv[k + 1], 0, 1000000, &q->max)) return false;
            q->hasMax = true;
            ++k;
        } else if ((a == "--list" || a == "--near" || a == "--keys") && set && q->setMode.empty()) {
            // A set query has exactly one mode; a second one finds setMode filled and is refused.
            // --list takes no value, the other two must have one.
            q->setMode = a;
            if (a != "--list") {
                if (!hasValue) return false;
                q->setArg = argv[++k];
            }
        } else if (a.rfind("--", 0) != 0) {
            // Only a double dash marks an option, so a southern point such as "-33.9,18.4" counts
            // as a word.
            q->words.push_back(a);
        } else {
            return false;
        }
    }
    if (q->command == "--categories") return q->words.empty();
    if (pois) return q->words.size() <= 1;
    if (near) return q->words.size() == 1;
    // Also refuses commands that are none of the four known ones.
    if (!set || q->words.size() != 1 || q->setMode.empty()) return false;
    // A radius has a meaning only for --near; with --list or --keys it is an error.
    return q->setMode == "--near" || !q->hasRadius;
}

// Text of at most `length` UTF-16 units.
std::string Utf8(const char16_t* text, int length) {
    // A negative length gives empty text. The caller must make sure that the buffer holds the
    // length it passes.
    return Utf16ToUtf8String(std::u16string(text, static_cast<size_t>(std::max(length, 0))));
}

// The dash keeps a column from being empty, so the fields of a line stay easy to split.
std::string Field(const std::string& text) { return text.empty() ? "-" : text; }

std::string LatLon(MapPoint p) {
    double lon = 0, lat = 0;
    MapToDegrees(p, &lon, &lat);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "lat=%.5f\tlon=%.5f", lat, lon);
    return buffer;
}

// Typed degrees go to the nearest map unit: 47.001 is 47.000999... in
// binary and would truncate to the unit below.
MapPoint TypedPoint(double lat, double lon) {
    return MapPoint{static_cast<int32_t>(std::llround((lon - gMapOrigin.lonDeg) * kMapUnitsPerDegree)),
                    static_cast<int32_t>(std::llround((lat - gMapOrigin.latDeg) * kMapUnitsPerDegree))};
}

// Joins a tile number and a position inside the tile into map units: tile 2 with position 30 is 2
// * kLevel0TileSize + 30.
MapPoint TilePoint(int32_t tileX, int32_t tileY, int16_t pointX, int16_t pointY) {
    return MapPoint{tileX * kLevel0TileSize + pointX, tileY * kLevel0TileSize + pointY};
}

// The readers of the card's points (feature type 0).
struct PoiReaders {
    TileIndex tileIndex;
    search::FeatureTileSet tiles;
    search::FeatureTable features;
    search::CategoryIndex categories;
    search::CodePage page, areaPage;
    search::NameIndex index;
    search::AreaTable areas;
    search::NameTable names;
};

// The order matters: the tile set is opened on the tile index and the feature table on the tile
// set. These readers are passed one another's addresses, so a PoiReaders should stay where it was
// opened and not be copied. The result is 0 or an exit code whose message is already printed.
int OpenFeatures(MapDb* db, PoiReaders& r) {
    if (r.tileIndex.Open(db) != 0 || r.tiles.Open(db, &r.tileIndex, 0) != 0 ||
        r.features.Open(db, &r.tiles, 0) != 0) {
        return RebuildPois("point features");
    }
    if (r.categories.Load(db, 0, {}) != 0) return RebuildPois("point categories");
    return 0;
}

// Takes the name of the feature's first placement. The length is held to 255 so that it cannot run
// past the 256-unit buffer.
std::string FeatureName(search::FeatureTable& features, uint32_t a) {
    std::array<char16_t, 256> name{};
    int length = 0;
    if (features.GetPlacementCount(a) <= 0 || features.GetName(a, 0, &length, name.data()) != 1) return "-";
    return Field(Utf8(name.data(), std::min(length, 255)));
}

// The category's key followed by every key below it; empty for an
// unknown code.
std::vector<uint16_t> CategoryKeys(search::CategoryIndex& categories, uint16_t code) {
    const uint16_t key = categories.FindKey(code);
    if (key == search::CategoryIndex::kNone) return {};
    std::vector<uint16_t> keys{key};
    // Position 1 leaves the key itself in front. Should the call report nothing or an error,
    // max(n, 1) still keeps that one key, so an empty result means only an unknown code.
    const int n = categories.CollectSubtree(key, 1, &keys);
    keys.resize(static_cast<size_t>(std::max(n, 1)));
    return keys;
}

int UnknownCategory(uint16_t code) {
    std::fprintf(stderr, "mapdump: no category %u\n", code);
    return kPoiFailed;
}

// Loads the text archive of the card, when it has one, for the category
// names.
bool LoadCardTexts(const std::filesystem::path& card) {
    // Changes process-wide state, namely the device root, the archive path and the text table.
    // After a true result the caller must call FreeCardTexts.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(card / "tavrin" / "app" / "string.arc", ec)) return false;
    if (!platform::DeviceFs::SetRoot(card / "tavrin")) return false;
    SetStringArchivePath("\\app\\string.arc");
    SetUiLanguage(0);
    if (pgTextTable == nullptr) return false;
    // The category names: groups, categories and finer classes.
    for (int section = 1; section <= 3; ++section) AcquireTextSection(section);
    return true;
}

// Undoes LoadCardTexts in reverse: the sections go before the table that holds them, and the
// device root is cleared last.
void FreeCardTexts() {
    for (int section = 1; section <= 3; ++section) ReleaseTextSection(section);
    FreeTextTable();
    SetStringArchivePath("");
    platform::DeviceFs::ClearRoot();
}

// Prints one line for each category key. Missing texts are no failure; the names then show as
// dashes.
int DumpCategories(MapDb* db, const std::filesystem::path& card, std::FILE* out) {
    PoiReaders r;
    if (const int rc = OpenFeatures(db, r); rc != 0) return rc;
    const bool texts = LoadCardTexts(card);
    // One counter for each 16-bit code, so any category code can index it without a range test.
    std::vector<uint32_t> perCode(0x10000, 0);
    // A single pass over the features replaces a scan for each category. A feature counts under
    // its own code only, so a parent's number does not include its subcategories.
    for (uint32_t a = 0; a < r.features.featureCount(); ++a) ++perCode[r.features.ReadCode(a)];
    for (uint32_t k = 0; k < r.categories.keyCount(); ++k) {
        const uint16_t code = r.categories.KeyCode(k);
        const uint16_t parent = r.categories.GetParentIndex(k);
        const std::string parentText =
            parent == search::CategoryIndex::kNone ? "-" : std::to_string(r.categories.KeyCode(parent));
        const char* name = texts ? GetCategoryText(code) : nullptr;
        uint16_t items = 0, first = 0;
        if (r.categories.GetItemRange(k, &items, &first) != 0) items = 0;
        std::fprintf(out, "code=%u\tparent=%s\tname=%s\titems=%u\tfeatures=%u\n", code, parentText.c_str(),
                     name && *name ? name : "-", items, perCode[code]);
    }
    // Done after the loop, since the names are looked up and printed while the texts are loaded.
    if (texts) FreeCardTexts();
    return 0;
}

// Goes from the area to its text number and slot, from the text number to a range, and from the
// range to the characters. A failure at any step gives an empty name.
std::u16string AreaName(PoiReaders& r, uint32_t area) {
    uint32_t text = 0, first = 0;
    int nameClass = 0, slot = 0;
    bool flag = false;
    if (r.areas.GetArea(area, &text, &nameClass, &slot, &flag) != 0) return {};
    const int length = r.names.GetTextRange(text, &first);
    std::u16string name(static_cast<size_t>(std::max(length, 0)), u'\0');
    // The buffer is sized for the stored length first and then cut to what ReadText reports; a
    // negative report becomes an empty name.
    if (length > 0) name.resize(static_cast<size_t>(std::max(0, r.names.ReadText(first, slot, length, name.data()))));
    return name;
}

// Leaves the line open so that the caller can add marks or just the newline. Details that cannot
// be read are shown as dashes and do not stop the line.
void PrintEntry(PoiReaders& r, uint32_t e, std::FILE* out) {
    uint32_t a = 0;
    int placement = 0, entryClass = 0, language = 0, length = 0;
    std::array<char16_t, 256> name{};
    std::string nameText = "-";
    // The entry and name calls report success with 1, whereas the position and link calls further
    // down report it with 0.
    if (r.features.GetEntry(e, &a, &placement, &entryClass) != 1) {
        std::fprintf(out, "entry=%u\tfeature=-", e);
        return;
    }
    if (r.features.GetEntryName(e, &length, name.data(), &language, &entryClass) == 1) {
        nameText = Field(Utf8(name.data(), std::min(length, 255)));
    }
    std::string where = "lat=-\tlon=-";
    int16_t tileX = 0, tileY = 0, pointX = 0, pointY = 0;
    if (r.features.GetTilePosition(a, &tileX, &tileY, &pointX, &pointY) == 0) {
        where = LatLon(TilePoint(tileX, tileY, pointX, pointY));
    }
    std::string link = "-";
    uint16_t word = 0;
    uint8_t side = 0;
    if (r.features.GetLinkWord(a, &word, &side) == 0) {
        char buffer[48];
        std::snprintf(buffer, sizeof buffer, "%d,%d,0x%04x", tileX, tileY, word);
        link = buffer;
    }
    std::array<char16_t, 20> phone{};
    std::array<char16_t, 16> code{};
    int phoneLength = 0, codeLength = 0;
    std::string phoneText = "-", codeText = "-";
    // Success here is any result from 0 up. The length is held to the 20 units of the buffer, as
    // the code below is held to its 16.
    if (r.features.GetPhone(a, &phoneLength, phone.data()) >= 0) {
        phoneText = Field(Utf8(phone.data(), std::min(phoneLength, 20)));
    }
    if (r.features.GetCode(a, &codeLength, code.data()) >= 0) {
        codeText = Field(Utf8(code.data(), std::min(codeLength, 16)));
    }
    std::fprintf(out, "entry=%u\tfeature=%u\tname=%s\tcategory=%u\t%s\tlink=%s\tside=%u\tphone=%s\tcode=%s", e, a,
                 nameText.c_str(), r.features.ReadCode(a), where.c_str(), link.c_str(), side, phoneText.c_str(),
                 codeText.c_str());
}

// Keeps the name in UTF-16, the form MarkedPositions is given together with the typed text. An
// unreadable name is empty.
std::u16string EntryName(PoiReaders& r, uint32_t e) {
    std::array<char16_t, 256> name{};
    int length = 0, language = 0, entryClass = 0;
    if (r.features.GetEntryName(e, &length, name.data(), &language, &entryClass) != 1) return {};
    return std::u16string(name.data(), static_cast<size_t>(std::clamp(length, 0, 255)));
}

// Runs the query for every pair of chosen region and city row. Without a text it lists all entries
// of the selection; with one it prints the matches and their marks.
int DumpPois(MapDb* db, const PoiQuery& q, std::FILE* out) {
    PoiReaders r;
    if (const int rc = OpenFeatures(db, r); rc != 0) return rc;
    if (r.page.Open(db, false) != 0 || r.index.Open(db, 0, &r.page) != 0) return RebuildPois("point name index");
    if (q.hasCategory && r.categories.FindKey(q.category) == search::CategoryIndex::kNone) {
        return UnknownCategory(q.category);
    }
    // The area rows of the city: the areas whose names fold equal to it.
    std::vector<int> rows{-1};
    if (q.hasCity) {
        if (r.areaPage.Open(db, false) != 0 || r.areas.Open(db, &r.areaPage) != 0 || r.names.Open(db) != 0) {
            return RebuildPois("city table");
        }
        // Drops the row -1, which is passed to the index when no city is asked for.
        rows.clear();
        // A row number is used in both the index and the area table, so it must exist in both: 10
        // rows and 12 areas give 10.
        const uint32_t count = std::min(r.index.areaRowCount(), r.areas.areaCount());
        for (uint32_t c = 0; c < count; ++c) {
            // All areas of that name are kept, not just the first, because different places can
            // share a name.
            if (search::CompareFolded(AreaName(r, c), q.city) == 0) rows.push_back(static_cast<int>(c));
        }
        if (rows.empty()) {
            std::fprintf(stderr, "mapdump: no city named so\n");
            return kPoiFailed;
        }
    }
    std::vector<int> regions;
    if (q.region == kPoiEveryRegion) {
        for (int g = 0; g < r.index.regionCount(); ++g) regions.push_back(g);
    } else if (q.region < r.index.regionCount()) {
        regions.push_back(q.region);
    } else {
        std::fprintf(stderr, "mapdump: no region %d (the card has %d)\n", q.region, r.index.regionCount());
        return kPoiFailed;
    }
    const uint16_t code = q.hasCategory ? q.category : search::NameIndex::kAllCodes;
    std::u16string text;
    std::vector<search::CodedChar> typed;
    if (!q.words.empty()) {
        text = Utf8ToUtf16String(q.words[0]);
        for (char16_t c : text) {
            // Other characters are left out of the search but stay in text, which the marks are
            // worked out from.
            if (!search::IsSearchLetter(c)) continue;
            search::CodedChar cc;
            cc.ch = c;
            typed.push_back(cc);
        }
        // Text without a single search letter finds nothing and counts as success. It must not go
        // on as an empty search, as only a missing word asks for the full list.
        if (typed.empty()) return 0;
    }
    std::vector<uint32_t> found(kPoiMaxFound);
    for (int g : regions) {
        for (int row : rows) {
            // A city row lies in one region only; the others mark nothing.
            r.page.SelectRegion(g);
            if (r.index.Select(r.categories, g, row, code) != 0) continue;
            if (q.words.empty()) {
                uint32_t last = 0;
                // Each call starts just after the entry found before. With entries 4 and 9 the
                // calls start at 0, 5 and 10, with ordinals 0, 1 and 2, and the last one ends the
                // loop.
                for (int ordinal = 0;; ++ordinal) {
                    uint32_t e = 0;
                    if (r.index.NextEntry(ordinal == 0 ? 0 : last + 1, ordinal, &e) != 0) break;
                    PrintEntry(r, e, out);
                    std::fputc('\n', out);
                    last = e;
                }
                continue;
            }
            // The buffer is used anew for each pair, so two regions can print up to 2000 lines
            // between them. A negative result prints nothing.
            const int n = r.index.SearchSorted(r.features, static_cast<int>(typed.size()), typed.data(), kPoiMaxFound,
                                               found.data());
            for (int k = 0; k < n; ++k) {
                const uint32_t e = found[static_cast<size_t>(k)];
                PrintEntry(r, e, out);
                std::fprintf(out, "\tmarks=%s\n", MarkedPositions(text, EntryName(r, e)).c_str());
            }
        }
    }
    return 0;
}

// A point found near the query point.
struct NearPoint {
    double distance = 0;
    uint32_t id = 0;  // feature or record
    MapPoint point;
};

// The tiles (column, row) of the square around the circle.
struct TileRange {
    // The initial values describe an empty range: with x1 below x0 the tile loops do not run.
    int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
};

// m[0] and m[3] are metres for one map unit along x and y, so dividing turns the radius into
// units: 100 m at 0.5 is 200 units. The lower limit of 1e-9 prevents a division by zero.
TileRange TilesAround(MapPoint centre, double radius, const double m[4]) {
    const double dx = radius / std::max(m[0], 1e-9), dy = radius / std::max(m[3], 1e-9);
    // Rounds down rather than towards zero, so a point just below 0 falls into tile -1 and not
    // into tile 0.
    auto tile = [](double v) { return static_cast<int32_t>(std::floor(v / kLevel0TileSize)); };
    return {tile(centre.x - dx), tile(centre.y - dy), tile(centre.x + dx), tile(centre.y + dy)};
}

// Treats the surroundings as flat, using the scales taken at the query point. With both scales
// 0.5, a point 300 and 400 units away is 150 m and 200 m off, which makes 250 m. The conversion to
// double comes before the subtraction so that distant points cannot overflow int32_t.
double Distance(MapPoint a, MapPoint b, const double m[4]) {
    return std::hypot((static_cast<double>(b.x) - a.x) * m[0], (static_cast<double>(b.y) - a.y) * m[3]);
}

// Equal distances are ordered by id, which keeps the output the same from run to run. Cutting
// comes after sorting, so the nearest points are the ones kept.
void SortNear(std::vector<NearPoint>* points, size_t max) {
    std::sort(points->begin(), points->end(), [](const NearPoint& a, const NearPoint& b) {
        return a.distance != b.distance ? a.distance < b.distance : a.id < b.id;
    });
    if (points->size() > max) points->resize(max);
}

int DumpPoisNear(MapDb* db, const PoiQuery& q, std::FILE* out) {
    double lat = 0, lon = 0;
    // The point is checked before any reader is opened, so a mistyped one is reported as a usage
    // error.
    if (!ParseLatLon(q.words[0].c_str(), &lat, &lon)) return kPoiUsage;
    PoiReaders r;
    if (const int rc = OpenFeatures(db, r); rc != 0) return rc;
    // The category's items: its own and those of every category below.
    std::vector<uint16_t> items;
    if (q.hasCategory) {
        const std::vector<uint16_t> keys = CategoryKeys(r.categories, q.category);
        if (keys.empty()) return UnknownCategory(q.category);
        for (uint16_t key : keys) {
            uint16_t count = 0, first = 0;
            if (r.categories.GetItemRange(key, &count, &first) != 0) continue;
            // The items of a key are consecutive: first 12 with count 3 gives 12, 13 and 14.
            for (uint32_t i = 0; i < count; ++i) items.push_back(static_cast<uint16_t>(first + i));
        }
    }
    const MapPoint centre = TypedPoint(lat, lon);
    double m[4];
    MapToGrid(centre, m);
    const TileRange range = TilesAround(centre, q.radius, m);
    std::vector<NearPoint> near;
    // Works on the tile loaded last, so it must be called only after a successful LoadTileAt. The
    // point number is local to that tile; with firstFeature 500, point 7 is feature 507.
    auto take = [&](uint32_t point) {
        int16_t x = 0, y = 0;
        if (r.tiles.GetPoint(point, &x, &y) != 0) return;
        const MapPoint p = TilePoint(r.tiles.tileColumn(), r.tiles.tileRow(), x, y);
        const double d = Distance(centre, p, m);
        // The tiles cover a square around the circle, so points in its corners have to be dropped
        // here.
        if (d <= q.radius) near.push_back({d, r.tiles.firstFeature() + point, p});
    };
    for (int32_t y = range.y0; y <= range.y1; ++y) {
        for (int32_t x = range.x0; x <= range.x1; ++x) {
            // A tile that cannot be loaded is passed over, as the square may reach beyond the
            // card's points.
            if (r.tiles.LoadTileAt(x, y) != 0) continue;
            if (!q.hasCategory) {
                for (uint32_t p = 0; p < r.tiles.pointCount(); ++p) take(p);
                continue;
            }
            for (uint16_t item : items) {
                // Translates the card-wide item to its place in this tile. Its points form one
                // run, from ItemFirstPoint on.
                const uint16_t k = r.tiles.FindItem(item);
                if (k == search::FeatureTileSet::kNoItem) continue;
                const uint32_t first = r.tiles.ItemFirstPoint(k);
                for (uint32_t j = 0; j < r.tiles.ItemPointCount(k); ++j) take(first + j);
            }
        }
    }
    SortNear(&near, static_cast<size_t>(q.max));
    for (const NearPoint& p : near) {
        std::fprintf(out, "dist_m=%.1f\tfeature=%u\tname=%s\tcategory=%u\t%s\n", p.distance, p.id,
                     FeatureName(r.features, p.id).c_str(), r.features.ReadCode(p.id), LatLon(p.point).c_str());
    }
    return 0;
}

}  // namespace

// The name must be a single path component, because DumpPoiSet joins it to the card's folder.
// Separators, a colon, the two dot names and an embedded zero would break that rule, and an empty
// name would leave only the extension.
bool SafeSetName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

namespace {

// The name ends at the first zero or, when the array is full, at its end.
std::string RecordName(const search::PoiRecord& rec) {
    size_t n = 0;
    while (n < rec.name.size() && rec.name[n] != 0) ++n;
    return Utf16ToUtf8String(std::u16string(rec.name.data(), n));
}

// Walks the set in list order, which GetListRecord maps to record numbers. Positions without a
// record are skipped.
int DumpSetList(SetReaders& s, std::FILE* out) {
    for (uint32_t p = 0; p < s.file.count(); ++p) {
        uint32_t record = 0;
        if (s.file.GetListRecord(p, &record) != 1) continue;
        search::PoiRecord rec;
        if (s.file.ReadRecord(record, &rec) != 1) {
            // An unreadable record still gets a line with all its fields, so the gap shows in the
            // output.
            std::fprintf(out, "position=%u\trecord=%u\tname=-\tlat=-\tlon=-\ttexts=-\n", p, record);
            continue;
        }
        std::string texts;
        for (int t = 0; t < search::kPoiTextCount; ++t) {
            const auto& chars = rec.texts[static_cast<size_t>(t)];
            size_t n = 0;
            while (n < chars.size() && chars[n] != 0) ++n;
            // Empty texts keep their bar, so a text can be told by its place: "a||c" has an empty
            // second one.
            if (t > 0) texts += '|';
            texts += Utf16ToUtf8String(std::u16string(chars.data(), n));
        }
        std::fprintf(out, "position=%u\trecord=%u\tname=%s\t%s\ttexts=%s\n", p, record, Field(RecordName(rec)).c_str(),
                     LatLon(TilePoint(rec.x, rec.y, rec.pointX, rec.pointY)).c_str(), texts.c_str());
    }
    return 0;
}

// Searches like DumpPoisNear, but in the tiles of the attached set, and prints record numbers in
// the feature field. The category is a dash.
int DumpSetNear(MapDb* db, SetReaders& s, const PoiQuery& q, std::FILE* out) {
    double lat = 0, lon = 0;
    if (!ParseLatLon(q.setArg.c_str(), &lat, &lon)) return kPoiUsage;
    const MapPoint centre = TypedPoint(lat, lon);
    double m[4];
    MapToGrid(centre, m);
    const TileRange range = TilesAround(centre, q.radius, m);
    int32_t offsetX = 0, offsetY = 0;
    db->GetExtraFileOffset(0, &offsetX, &offsetY);
    std::vector<NearPoint> near;
    for (int32_t y = range.y0; y <= range.y1; ++y) {
        for (int32_t x = range.x0; x <= range.x1; ++x) {
            // The set numbers its tiles from its own origin.
            if (s.tiles.LoadTileAt(x - offsetX, y - offsetY) != 0 || s.tiles.firstRecord() == search::kPoiNoRecord) {
                continue;
            }
            for (uint32_t i = 0; i < s.tiles.entryCount(); ++i) {
                int16_t px = 0, py = 0;
                if (s.tiles.GetEntry(i, &px, &py) != 0) continue;
                const MapPoint p = TilePoint(x, y, px, py);
                const double d = Distance(centre, p, m);
                // Entries follow the tile's first record, so this sum is the record number that
                // ReadRecord takes below.
                if (d <= q.radius) near.push_back({d, s.tiles.firstRecord() + i, p});
            }
        }
    }
    // The limit is fixed because --max is accepted only with --pois-near.
    SortNear(&near, 50);
    for (const NearPoint& p : near) {
        search::PoiRecord rec;
        const std::string name = s.file.ReadRecord(p.id, &rec) == 1 ? Field(RecordName(rec)) : "-";
        std::fprintf(out, "dist_m=%.1f\tfeature=%u\tname=%s\tcategory=-\t%s\n", p.distance, p.id, name.c_str(),
                     LatLon(p.point).c_str());
    }
    return 0;
}

// Each byte from GetSearchKeys holds a primary key and a flag bit. They are split here because
// FindGroup takes them as separate arguments.
int DumpSetKeys(SetReaders& s, const std::string& text, std::FILE* out) {
    uint8_t keys[28];
    const size_t n = GetSearchKeys(Utf8ToUtf16String(text), keys);
    for (size_t k = 0; k < n; ++k) {
        const bool flag = (keys[k] & kSearchKeyOwnLetter) != 0;
        const uint32_t key = keys[k] & kSearchKeyPrimaryMask;
        std::fprintf(out, "key=%u\tflag=%d\tentries=%u\n", key, flag ? 1 : 0, s.details.FindGroup(key, flag ? 1 : 0));
    }
    return 0;
}

int DumpPoiSet(MapDb* db, const std::filesystem::path& card, const PoiQuery& q, std::FILE* out) {
    const std::string& name = q.words[0];
    // Checks the point before any file is touched, so a mistyped one gives the usage result even
    // when the set does not exist.
    if (q.setMode == "--near") {
        double lat = 0, lon = 0;
        if (!ParseLatLon(q.setArg.c_str(), &lat, &lon)) return kPoiUsage;
    }
    // Must outlive its use by db, which is given the bare pointer below.
    auto set = std::make_unique<ContainerFile>(1);
    std::error_code ec;
    const std::filesystem::path path = card / "upidb" / (name + ".upi");
    // The name is tested first, and the short circuit keeps a refused name from reaching the file
    // system.
    if (!SafeSetName(name) || !std::filesystem::is_regular_file(path, ec) || set->OpenHostFile(path) != 0) {
        std::fprintf(stderr, "mapdump: no POI set %s\n", name.c_str());
        return kPoiFailed;
    }
    if (db->SetExtraFile(set.get(), 1 << 20) != 0) {
        std::fprintf(stderr, "mapdump: the POI set %s cannot be opened: rebuild the card\n", name.c_str());
        return kPoiFailed;
    }
    int rc = 0;
    {
        // The readers live in their own block, so they are closed and destroyed before the set is
        // detached from db.
        SetReaders s;
        if (!s.Open(db)) {
            rc = RebuildPois("readable POI set");
        } else if (q.setMode == "--list") {
            rc = DumpSetList(s, out);
        } else if (q.setMode == "--near") {
            rc = DumpSetNear(db, s, q, out);
        } else {
            rc = DumpSetKeys(s, q.setArg, out);
        }
        s.Close();
    }
    // Detaches the set before it is freed on return; otherwise db would be left with a dangling
    // pointer. The branches above store their result in rc instead of returning, so that this line
    // is reached.
    db->SetExtraFile(nullptr, 0);
    return rc;
}

}  // namespace

// Prints no usage text of its own; a result of 2 tells the caller that the arguments were wrong.
// The parser lets only four commands through, so the last return can stand for --poi-set without a
// test.
int RunPoiDump(MapDb* db, int argc, char** argv, std::FILE* out) {
    PoiQuery q;
    if (argc < 3 || !ParsePoiQuery(argc, argv, &q)) return kPoiUsage;
    const std::filesystem::path card = argv[1];
    if (q.command == "--categories") return DumpCategories(db, card, out);
    if (q.command == "--pois") return DumpPois(db, q, out);
    if (q.command == "--pois-near") return DumpPoisNear(db, q, out);
    return DumpPoiSet(db, card, q, out);
}

}  // namespace nav::mapdump
