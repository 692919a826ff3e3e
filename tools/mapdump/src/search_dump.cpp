/*
 * Prints a map card's regions, cities and postcodes, and the results of the name-matching helpers,
 * as lines of tab-separated key=value fields. The card commands parse their options first, then
 * open one set of readers and hand both to the dump that fits the command. The area and postcode
 * tables answer for the region or set selected last, so the dumps select before they read, and the
 * city search runs before its hits are matched to regions. The text commands work on their
 * arguments alone and need no card.
 */
#include "nav/mapdump/search_dump.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "nav/core/bit_set.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/link_places.h"
#include "nav/search/area_table.h"
#include "nav/search/code_page.h"
#include "nav/search/fold.h"
#include "nav/search/highlight.h"
#include "nav/search/name_table.h"
#include "nav/search/postcode_table.h"
#include "nav/text/collation.h"
#include "nav/text/street_types.h"
#include "nav/text/text.h"

namespace nav::mapdump {

// Returns the zero-based positions in name that HighlightTypedText marks, joined by commas, or "-"
// when it marks none, so the printed field is never empty. Marks at 0, 1 and 4 give "0,1,4".
// Positions count UTF-16 units, not UTF-8 bytes. The street dump prints its marks through this
// function too.
std::string MarkedPositions(const std::u16string& typed, const std::u16string& name) {
    BitSet marks;
    search::HighlightTypedText(typed, name, &marks);
    std::string out;
    for (size_t k = 0; k < name.size(); ++k) {
        if (!marks.Test(static_cast<uint32_t>(k))) continue;
        if (!out.empty()) out += ',';
        out += std::to_string(k);
    }
    return out.empty() ? "-" : out;
}

namespace {

// Results of the Run functions: 2 when the arguments do not form a valid command, 1 when a table
// or region cannot be used, 0 otherwise.
constexpr int kUsage = 2;
constexpr int kFailed = 1;
// Stands for a query without a region. ParseQuery also accepts 255 as a number, so "--region 255"
// means the same as leaving the option out.
constexpr int kAllRegions = 255;
// Results of one kind filter, as a form's list holds them.
constexpr int kMaxAreas = 100;
constexpr int kMaxCodes = 1000;

// The typed letters of a text: its search letters, as the forms keep them.
std::u16string TypedLetters(const std::u16string& text) {
    std::u16string out;
    for (char16_t c : text) {
        if (search::IsSearchLetter(c)) out += c;
    }
    return out;
}


bool ParseInt(const char* s, long low, long high, long* out) {
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    // The empty string needs its own test: strtol reads nothing and leaves end on the terminator,
    // which looks like a complete parse.
    if (*s == 0 || *end != 0 || v < low || v > high) return false;
    *out = v;
    return true;
}

// Options after the command: an optional TEXT and --region R.
struct Query {
    bool hasText = false;
    std::u16string text;
    int region = kAllRegions;
};

// Reads from argv[3] on, since argv[2] is the command. One TEXT is allowed, and it cannot start
// with "--"; a second one or an unknown option fails. A repeated --region overrides the earlier
// one. An empty argument still counts as TEXT, so hasText and an empty text can occur together.
bool ParseQuery(int argc, char** argv, Query* q) {
    for (int k = 3; k < argc; ++k) {
        const std::string a = argv[k];
        if (a == "--region") {
            long v = 0;
            if (k + 1 >= argc || !ParseInt(argv[k + 1], 0, 255, &v)) return false;
            q->region = static_cast<int>(v);
            ++k;
        } else if (!q->hasText && a.rfind("--", 0) != 0) {
            q->hasText = true;
            q->text = Utf8ToUtf16String(a);
        } else {
            return false;
        }
    }
    return true;
}

// The readers of the search sections.
struct SearchReaders {
    search::CodePage page;
    search::AreaTable areas;
    search::NameTable names;
    search::PostcodeTable postcodes;
    PlaceTable places;
    bool hasAreas = false, hasPostcodes = false;

    // Fails only for the tables that the commands share. The area and postcode tables are
    // optional: their flags let each dump report its own missing table while the others still
    // work. The page is opened first because areas.Open takes it.
    int Open(MapDb* db) {
        if (page.Open(db, false) != 0 || names.Open(db) != 0 || places.Open(db) != 0) return -1;
        hasAreas = areas.Open(db, &page) == 0;
        hasPostcodes = postcodes.Open(db) == 0;
        return 0;
    }
    // The area table decides the number of regions when it is there, and the postcode table is
    // asked only without it. The two counts may differ, so code that uses one table with the
    // other's region numbers has to check the range itself.
    int regionCount() const {
        return hasAreas ? areas.regionCount() : hasPostcodes ? postcodes.regionCount() : 0;
    }
};

int Rebuild(const char* what) {
    std::fprintf(stderr, "mapdump: the card has no %s: rebuild the card\n", what);
    return kFailed;
}

// Goes from the area entry to its text number and slot, then from the text to its position and
// length in the name table. An entry that cannot be read gives an empty name.
std::u16string AreaName(SearchReaders& r, uint32_t entry) {
    uint32_t text = 0, first = 0;
    int nameClass = 0, slot = 0;
    bool flag = false;
    if (r.areas.GetArea(entry, &text, &nameClass, &slot, &flag) != 0) return {};
    const int length = r.names.GetTextRange(text, &first);
    std::u16string out(static_cast<size_t>(length), u'\0');
    // The buffer has the announced length; it is cut to the count ReadText returns, and a negative
    // result leaves the name empty.
    if (length > 0) out.resize(static_cast<size_t>(std::max(0, r.names.ReadText(first, slot, length, out.data()))));
    return out;
}

std::u16string PlaceName(SearchReaders& r, int32_t place) {
    // A negative place, or a place whose value is negative, has no name entry and yields the empty
    // string.
    const int32_t e = place >= 0 ? r.places.GetValue32(place) : -1;
    std::u16string name;
    if (e >= 0) r.names.ReadName(static_cast<uint32_t>(e), 0, 255, &name);
    return name;
}

int DumpRegions(SearchReaders& r, std::FILE* out) {
    if (!r.hasAreas) return Rebuild("city table");
    for (int g = 0; g < r.areas.regionCount(); ++g) {
        const uint32_t key = r.areas.GetAreaKey(g);
        const uint16_t code = r.places.CountryCode(g);
        r.areas.SelectRegion(g);
        uint32_t first = 0, count = 0;
        r.areas.GetRegionRange(&first, &count);
        int codes = 0;
        uint8_t flags = 0;
        // Without a postcode table, or for a region beyond its count, the row still appears, with
        // postcodes=0 and flags=0x00.
        if (r.hasPostcodes && g < r.postcodes.regionCount()) {
            codes = static_cast<int>(r.postcodes.region(g).count(1));
            flags = r.postcodes.region(g).flags;
        }
        const std::string country = code == 0 || code == 0xFFFF ? "-" : std::to_string(code);
        // A region without a key gets an empty name; the key must not reach PlaceName as if it
        // were a place number.
        const std::u16string name =
            key == search::AreaTable::kNoKey ? std::u16string() : PlaceName(r, static_cast<int32_t>(key));
        std::fprintf(out, "region=%d\tcountry=%s\tname=%s\tcities=%u\tpostcodes=%d\tflags=0x%02x\n", g,
                     country.c_str(), Utf16ToUtf8String(name).c_str(), count, codes, flags);
    }
    return 0;
}

// Leaves the line open, without a newline, so that DumpCities can either end it or add the kind
// and marks of a search hit. One place is enough for the output, so GetPlaces gets room for just
// one.
void PrintArea(SearchReaders& r, int region, uint32_t entry, std::FILE* out) {
    search::AreaTable::Area a;
    r.areas.GetAreaEntry(entry, &a);
    uint32_t index = 0;
    uint8_t kind = 0;
    const int places = r.areas.GetPlaces(a.reference, &index, &kind, 1);
    std::vector<uint32_t> same;
    const int sameCount = r.areas.ListSameName(entry, &same);
    std::fprintf(out, "area=%u\tregion=%d\tname=%s\tplace=%s\tref=%u\tsame=%d", entry, region,
                 Utf16ToUtf8String(AreaName(r, entry)).c_str(), places > 0 ? std::to_string(index).c_str() : "-", a.reference,
                 sameCount);
}

// The regions a query covers: one, or all of them in order.
bool QueryRegions(const SearchReaders& r, const Query& q, std::vector<int>* out) {
    // At least one region is listed for a query over all of them, even when the count is zero; the
    // dumps skip it if it cannot be selected.
    const int count = std::max(r.regionCount(), 1);
    if (q.region == kAllRegions) {
        for (int g = 0; g < count; ++g) out->push_back(g);
        return true;
    }
    // Regions count from zero: on a card with 3 regions, 2 is the last valid number and 3 is
    // refused with a message.
    if (q.region >= r.regionCount()) {
        std::fprintf(stderr, "mapdump: no region %d (the card has %d)\n", q.region, r.regionCount());
        return false;
    }
    out->push_back(q.region);
    return true;
}

// Calls visit(region, area) for every area of each region's part of the
// region entry list, in list order; the region is selected meanwhile.
template <typename Visit>
void ForEachRegionArea(SearchReaders& r, const std::vector<int>& regions, Visit visit) {
    for (int g : regions) {
        if (r.areas.SelectRegion(g) != 0) continue;
        uint32_t first = 0, count = 0;
        r.areas.GetRegionRange(&first, &count);
        for (uint32_t k = 0; k < count; ++k) {
            const int64_t entry = r.areas.GetEntryAt(first + k);
            // The entry is read as a signed 64-bit value, so a negative result can mean "no entry"
            // without taking a number away from the 32-bit entries.
            if (entry >= 0) visit(g, static_cast<uint32_t>(entry));
        }
    }
}

// Without TEXT it lists the areas of the regions asked for. With TEXT it searches once per kind
// filter, gathers the hits, finds the region of each, and only then prints.
int DumpCities(SearchReaders& r, const Query& q, std::FILE* out) {
    if (!r.hasAreas) return Rebuild("city table");
    std::vector<int> regions;
    if (!QueryRegions(r, q, &regions)) return kFailed;
    if (!q.hasText) {
        ForEachRegionArea(r, regions, [&](int g, uint32_t entry) {
            PrintArea(r, g, entry, out);
            std::fputc('\n', out);
        });
        return 0;
    }
    const std::u16string typed = TypedLetters(q.text);
    std::vector<search::CodedChar> chars(typed.size());
    for (size_t k = 0; k < typed.size(); ++k) chars[k].ch = typed[k];
    // With all regions the root trie answers, as the forms search before
    // a region is chosen.
    if (r.areas.SelectRegion(q.region) != 0) return kFailed;
    std::vector<std::pair<uint32_t, int>> hits;  // area, kind filter
    // A text without any search letter skips the search altogether, so the command prints nothing
    // and still succeeds.
    for (int kind = 1; kind <= 2 && !typed.empty(); ++kind) {
        std::vector<uint32_t> found(kMaxAreas);
        const int n = r.areas.SearchAreas(r.names, kind, static_cast<int>(chars.size()), chars.data(), kMaxAreas,
                                          found.data());
        for (int k = 0; k < n; ++k) {
            const uint32_t entry = found[static_cast<size_t>(k)];
            // An area that both kinds find is kept once, under the kind that found it first.
            const bool shown = std::any_of(hits.begin(), hits.end(), [&](const auto& h) { return h.first == entry; });
            if (!shown) hits.emplace_back(entry, kind);
        }
    }
    // Each area names the region whose list holds it.
    std::vector<int> regionOf(r.areas.areaCount(), q.region == kAllRegions ? 0 : q.region);
    // This walk changes the selected region, so it has to come after the search, which depends on
    // the selection made above. An area listed in several regions ends up with the last of them.
    ForEachRegionArea(r, regions, [&](int g, uint32_t entry) {
        if (entry < regionOf.size()) regionOf[entry] = g;
    });
    for (const auto& [entry, kind] : hits) {
        const int region = entry < regionOf.size() ? regionOf[entry] : 0;
        // The walk left some other region selected; PrintArea should read the area with its own
        // region current.
        r.areas.SelectRegion(region);
        PrintArea(r, region, entry, out);
        // The marks are computed from TEXT as given, not from the filtered letters used for the
        // search.
        std::fprintf(out, "\tkind=%d\tmarks=%s\n", kind, MarkedPositions(q.text, AreaName(r, entry)).c_str());
    }
    return 0;
}

int DumpPostcodes(SearchReaders& r, const Query& q, std::FILE* out) {
    if (!r.hasPostcodes) return Rebuild("postcode table");
    std::vector<int> regions;
    if (!QueryRegions(r, q, &regions)) return kFailed;
    for (int g : regions) {
        // QueryRegions may have counted regions by the area table, so the number is checked here
        // against the postcode table before it is used.
        if (g >= r.postcodes.regionCount() || r.postcodes.SelectSet(0, g) != 0) continue;
        const uint32_t codes = r.postcodes.region(g).count(0);
        std::vector<uint32_t> list;
        std::vector<bool> exact;
        if (!q.hasText) {
            for (uint32_t i = 0; i < codes; ++i) list.push_back(i);
            exact.assign(list.size(), false);
        } else {
            std::vector<uint32_t> found(kMaxCodes);
            const int n = r.postcodes.FindCodes(search::PostcodeTable::kFindPrefix, 0, q.text.data(),
                                                static_cast<int>(q.text.size()), kMaxCodes, found.data(), 0);
            list.assign(found.begin(), found.begin() + std::max(n, 0));
            uint32_t hit = 0;
            // A second lookup, with room for one result, finds the code that equals TEXT. Rows of
            // the prefix list with that index get match=exact; with no exact hit, no row is
            // marked.
            const int e = r.postcodes.FindCodes(search::PostcodeTable::kFindExact, 0, q.text.data(),
                                                static_cast<int>(q.text.size()), 1, &hit, 0);
            for (uint32_t i : list) exact.push_back(e > 0 && i == hit);
        }
        for (size_t k = 0; k < list.size(); ++k) {
            const uint32_t i = list[k];
            char16_t text[search::PostcodeTable::kMaxCodeText];
            const int length = r.postcodes.GetCodeText(i, search::PostcodeTable::kMaxCodeText, text);
            uint32_t x = 0, y = 0;
            // The placeholder has the same two fields as a real position, which keeps the columns
            // aligned when a code has none.
            std::string where = "lat=-\tlon=-";
            if (r.postcodes.GetCodePosition(i, &x, &y) == 0) {
                double lon = 0, lat = 0;
                MapToDegrees(MapPoint{static_cast<int32_t>(x), static_cast<int32_t>(y)}, &lon, &lat);
                char buffer[64];
                std::snprintf(buffer, sizeof buffer, "lat=%.5f\tlon=%.5f", lat, lon);
                where = buffer;
            }
            int16_t column = 0, row = 0;
            uint16_t word = 0;
            char link[48] = "-";
            if (r.postcodes.GetCodeLink(i, &column, &row, &word) == 0) {
                std::snprintf(link, sizeof link, "%d,%d,0x%04x", column, row, word);
            }
            // The index counts within the region, while number adds the count in before[1]: with
            // 500 there, index 7 prints number=507. The street dump selects a postcode's streets
            // by that same sum.
            std::fprintf(out, "code=%s\tregion=%d\tindex=%u\tnumber=%u\t%s\tlink=%s%s\n",
                         Utf16ToUtf8String(std::u16string_view(text, static_cast<size_t>(std::max(length, 0)))).c_str(), g, i,
                         r.postcodes.region(g).before[1] + i, where.c_str(), link, exact[k] ? "\tmatch=exact" : "");
        }
    }
    return 0;
}

// Reduces a comparison result to -1, 0 or 1, so the output shows the order and not the size of the
// value returned.
int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

}  // namespace

// Needs argv[2], the command. Bad options are refused before the card is opened, but an unknown
// command is noticed only after the readers have opened. The region list takes neither TEXT nor a
// region.
int RunSearchDump(MapDb* db, int argc, char** argv, std::FILE* out) {
    const std::string what = argv[2];
    Query q;
    if (!ParseQuery(argc, argv, &q) || (what == "--regions" && (q.hasText || q.region != kAllRegions))) {
        return kUsage;
    }
    SearchReaders r;
    if (r.Open(db) != 0) return Rebuild("character, name or place table");
    if (what == "--regions") return DumpRegions(r, out);
    if (what == "--cities") return DumpCities(r, q, out);
    if (what == "--postcodes") return DumpPostcodes(r, q, out);
    return kUsage;
}

int RunTextDump(int argc, char** argv, std::FILE* out) {
    if (argc < 4) return kUsage;
    const std::string cmd = argv[2];
    auto arg = [&](int k) { return Utf8ToUtf16String(argv[k]); };
    if (cmd == "fold" && argc == 4) {
        const std::u16string text = arg(3);
        // Gives FoldText room for two units per input unit, then cuts the string to the length it
        // returns.
        std::u16string folded(2 * text.size(), u'\0');
        folded.resize(search::FoldText(text, folded.data()));
        std::fprintf(out, "letters=%s\n", Utf16ToUtf8String(folded).c_str());
        return 0;
    }
    if (cmd == "compare" && (argc == 5 || argc == 7)) {
        long la = 0, lb = 0;
        // The language numbers come as a pair or not at all; left out, both are 0. They affect
        // only the names field.
        if (argc == 7 && (!ParseInt(argv[5], 0, 255, &la) || !ParseInt(argv[6], 0, 255, &lb))) return kUsage;
        const std::u16string a = arg(3), b = arg(4);
        std::fprintf(out, "folded=%d\tprefix=%d\tnames=%d\n", Sign(search::CompareFolded(a, b)),
                     Sign(search::CompareFoldedPrefix(a, b)),
                     Sign(CompareNames(a, static_cast<uint8_t>(la), b, static_cast<uint8_t>(lb))));
        return 0;
    }
    if (cmd == "prefix" && argc == 6) {
        long lang = 0;
        if (!ParseInt(argv[5], 0, 255, &lang)) return kUsage;
        // MatchNamePrefix returns 0 for a match, so the result is turned round to print 1 for yes.
        std::fprintf(out, "match=%d\n", MatchNamePrefix(arg(3), arg(4), static_cast<uint8_t>(lang)) == 0 ? 1 : 0);
        return 0;
    }
    if (cmd == "keys" && argc == 4) {
        uint8_t keys[28];
        const int n = static_cast<int>(GetSearchKeys(arg(3), keys));
        std::string list;
        for (int k = 0; k < n; ++k) {
            if (!list.empty()) list += ',';
            // The low seven bits are the key and the top bit becomes a star: 0x83 prints as "3*".
            list += std::to_string(keys[k] & 0x7F);
            if (keys[k] & 0x80) list += '*';
        }
        std::fprintf(out, "keys=%s\n", list.c_str());
        return 0;
    }
    if (cmd == "highlight" && argc == 5) {
        std::fprintf(out, "marks=%s\n", MarkedPositions(arg(3), arg(4)).c_str());
        return 0;
    }
    if (cmd == "abbrev" && argc == 5) {
        long index = 0;
        if (!ParseInt(argv[3], 0, 255, &index)) return kUsage;
        std::string text = argv[4];
        // At most 255 bytes fit, because copy adds no terminator and the last zero of the 256-byte
        // buffer has to end the string.
        if (text.size() > 255) return kUsage;
        char buffer[256] = {};
        text.copy(buffer, text.size());
        const int length = AbbreviateStreetType(static_cast<unsigned>(index), buffer, static_cast<int>(text.size()),
                                                sizeof buffer);
        std::fprintf(out, "text=%s\tlength=%d\n", buffer, length);
        return 0;
    }
    return kUsage;
}

}  // namespace nav::mapdump
