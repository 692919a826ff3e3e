/*
 * Lists a card's streets and house-number ranges, and finds where a typed number lies on a named
 * street. A command line becomes a query, the query's city or postcode becomes a set of streets in
 * each region, and the commands print those streets or go on to their links. The street table
 * keeps a current region, selection and street, so a region is selected before its streets are
 * read, and a street's links are read before its numbers. Numbers are matched in two ways:
 * directly on the table's ranges, or through the search engine driven step by step as a form would
 * drive it.
 */
#include "nav/mapdump/street_dump.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "nav/core/bit_set.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/link_names.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_view.h"
#include "nav/mapdump/house_number_pick.h"
#include "nav/mapdump/search_dump.h"
#include "nav/search/area_table.h"
#include "nav/search/code_page.h"
#include "nav/search/engine/city_lister.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/fold.h"
#include "nav/search/house_number_table.h"
#include "nav/search/map_readers.h"
#include "nav/search/name_table.h"
#include "nav/search/postcode_table.h"
#include "nav/search/workers/street_worker.h"
#include "nav/text/text.h"

namespace nav::mapdump {

const char* HouseNumberPickName(HouseNumberPick::Kind kind) {
    switch (kind) {
        case HouseNumberPick::kExact: return "exact";
        case HouseNumberPick::kInexact: return "inexact";
        case HouseNumberPick::kOtherSide: return "other-side";
        case HouseNumberPick::kNearest: return "nearest";
        case HouseNumberPick::kNone: break;
    }
    return "none";
}

// Walks the street's ranges in up to three modes and returns the first kind that succeeds: an
// exact match, the other side of the street, then the nearest number. The kind stays kNone for an
// empty number, a region that cannot be selected, or a street without links or numbers. The calls
// on the table build on each other: region, street links, then link numbers.
HouseNumberPick PickHouseNumber(search::HouseNumberTable& table, int region, int32_t street, const std::string& typed) {
    HouseNumberPick none;
    if (typed.empty() || table.SelectRegion(region) != 0) return none;
    search::StreetLinks links;
    if (table.ReadStreetLinks(street, &links) <= 0 || !table.streetHasNumbers()) return none;
    // The street's links in table order, with their tiles.
    std::vector<LinkRef> refs;
    for (size_t t = 0; t < links.tiles.size(); ++t) {
        for (uint16_t n : links.lists[t]) {
            // The position in refs is the link's ordinal, which runs on across tiles: if the first
            // tile has 3 links, the second tile's first link is ordinal 3. ReadLinkNumbers takes
            // this ordinal. The mask keeps only the link index from the stored word.
            refs.push_back(LinkRef{links.tiles[t].column, links.tiles[t].row, static_cast<uint16_t>(n & kLinkIndexMask)});
        }
    }
    std::vector<std::pair<uint32_t, search::LinkNumberBlock>> blocks;
    for (uint32_t k = 0; k < refs.size(); ++k) {
        search::LinkNumberBlock block;
        // Links without numbers are left out, so each block carries its ordinal; its place in
        // blocks would not lead back to the right link in refs.
        if (table.ReadLinkNumbers(k, &block)) blocks.emplace_back(k, block);
    }
    const char* text = typed.c_str();
    // Tries every range in one mode; keep says whether a match is taken
    // (and may end the walk by answering true).
    auto walk = [&](int mode, auto keep) {
        for (const auto& [k, block] : blocks) {
            for (int s = 0; s < block.setCount; ++s) {
                for (int side = 0; side < 2; ++side) {
                    const search::HouseNumberRange& range = side == 0 ? block.firstSide[s] : block.secondSide[s];
                    // Form 0 marks a side that has no range.
                    if (range.form == 0) continue;
                    int position = 0;
                    int32_t distance = search::kNotAtEnd;
                    search::HouseNumberRange nearest;
                    // Only a result of 1 is a match; other values move on to the next range.
                    if (table.MatchNumber(text, range, &position, mode, &distance, &nearest) != 1) continue;
                    HouseNumberPick p;
                    p.ordinal = k;
                    p.link = refs[k];
                    p.percent = position;
                    // The numbering is crosswise: the block's first side is reported as 2 and its
                    // second side as 1.
                    p.side = side == 0 ? 2 : 1;
                    p.range = range;
                    // Only the nearest mode uses the range in nearest. Format writes both of its
                    // ends, and the first is taken as the number found.
                    if (mode == search::kMatchNearest) {
                        char first[64], last[64];
                        if (nearest.Format(first, last, sizeof first)) p.nearest = first;
                    }
                    // Returning from the lambda leaves all three loops at once.
                    if (keep(p, distance)) return;
                }
            }
        }
    };
    HouseNumberPick exact, inside;
    walk(search::kMatchExact, [&](HouseNumberPick& p, int32_t distance) {
        // A match at distance 0 ends the walk. Any other match in this mode is only remembered,
        // and only the first, because a later range may still give distance 0.
        if (distance == 0) {
            exact = p;
            exact.kind = HouseNumberPick::kExact;
            return true;
        }
        if (inside.kind == HouseNumberPick::kNone) {
            inside = p;
            inside.kind = HouseNumberPick::kInexact;
        }
        return false;
    });
    if (exact.kind != HouseNumberPick::kNone) return exact;
    if (inside.kind != HouseNumberPick::kNone) return inside;
    HouseNumberPick other;
    walk(search::kMatchOtherSide, [&](HouseNumberPick& p, int32_t) {
        other = p;
        other.kind = HouseNumberPick::kOtherSide;
        return true;
    });
    if (other.kind != HouseNumberPick::kNone) return other;
    HouseNumberPick nearest;
    int64_t best = -1;
    walk(search::kMatchNearest, [&](HouseNumberPick& p, int32_t distance) {
        // Widened to 64 bits before abs, since the lowest 32-bit value has no positive counterpart
        // in 32 bits.
        const int64_t d = std::abs(int64_t{distance});
        // The sign of the distance is ignored and ties keep the earlier range: distances -4, 2, -2
        // choose the second. A best of -1 means nothing has been found yet, which no real distance
        // can equal.
        if (best < 0 || d < best) {
            best = d;
            nearest = p;
            nearest.kind = HouseNumberPick::kNearest;
        }
        return false;
    });
    return nearest;
}

namespace {

constexpr int kStreetUsage = 2;
constexpr int kStreetFailed = 1;
// Stands for a query without --region. ParseStreetQuery accepts numbers only up to 254, so this
// value cannot be typed.
constexpr int kEveryRegion = 255;

int RebuildStreets(const char* what) {
    std::fprintf(stderr, "mapdump: the card has no %s: rebuild the card\n", what);
    return kStreetFailed;
}

struct StreetQuery {
    std::string command;
    std::vector<std::string> words;  // TEXT, or STREET [NUMBER]
    bool hasCity = false, hasPostcode = false;
    std::u16string city, postcode;
    int region = kEveryRegion;
};

// Sorts the arguments into options and plain words, then checks the number of words for the
// command. An option without its value, a second --city or --postcode, or --postcode with a
// command other than --streets falls through to the last branch and fails. A second --region
// replaces the first.
bool ParseStreetQuery(int argc, char** argv, StreetQuery* q) {
    q->command = argv[2];
    for (int k = 3; k < argc; ++k) {
        const std::string a = argv[k];
        const bool hasValue = k + 1 < argc;
        if (a == "--region" && hasValue) {
            char* end = nullptr;
            const long v = std::strtol(argv[k + 1], &end, 10);
            if (*argv[k + 1] == 0 || *end != 0 || v < 0 || v > 254) return false;
            q->region = static_cast<int>(v);
            ++k;
        } else if (a == "--city" && hasValue && !q->hasCity) {
            q->hasCity = true;
            // The value is taken whatever it looks like, even if it starts with "--", and is
            // skipped by the loop.
            q->city = Utf8ToUtf16String(argv[++k]);
        } else if (a == "--postcode" && hasValue && !q->hasPostcode && q->command == "--streets") {
            q->hasPostcode = true;
            q->postcode = Utf8ToUtf16String(argv[++k]);
        } else if (a.rfind("--", 0) != 0) {
            q->words.push_back(a);
        } else {
            return false;
        }
    }
    // A query is narrowed by a city or by a postcode, not by both; RegionPlaces looks at only one
    // of them.
    if (q->hasCity && q->hasPostcode) return false;
    if (q->command == "--streets") return q->words.size() <= 1;
    if (q->command == "--housenumbers") return q->words.size() == 1;
    // Any command other than the two above needs STREET and NUMBER, and RunStreetDump sends it to
    // DumpHouseNumber.
    return q->words.size() == 2;
}

// The readers the street commands use; the areas and postcodes only for
// --city and --postcode.
struct StreetReaders {
    // The street table is opened with page and the area table with areaPage.
    search::CodePage page, areaPage;
    RoadNameLayer roadNames;
    search::HouseNumberTable streets;
    search::AreaTable areas;
    search::NameTable names;
    search::PostcodeTable postcodes;
    RoadView view;
};

// ReadById loads the name into the shared layer and Text returns what was loaded last, so the
// result is handed back by value. A negative street or a failed read gives an empty name.
std::u16string StreetName(StreetReaders& r, int32_t street) {
    if (street < 0 || r.roadNames.ReadById(static_cast<uint32_t>(street)) != 0) return {};
    return r.roadNames.Text();
}

// Finds the area's text and slot, then reads that text from the name table. An unknown entry, an
// empty text or a failed read gives an empty string, which callers compare like any other name.
std::u16string AreaText(StreetReaders& r, uint32_t entry) {
    uint32_t text = 0, first = 0;
    int nameClass = 0, slot = 0;
    bool flag = false;
    if (r.areas.GetArea(entry, &text, &nameClass, &slot, &flag) != 0) return {};
    const int length = r.names.GetTextRange(text, &first);
    std::u16string out(static_cast<size_t>(std::max(length, 0)), u'\0');
    if (length > 0) out.resize(static_cast<size_t>(std::max(0, r.names.ReadText(first, slot, length, out.data()))));
    return out;
}

// The places to select in a region: -1 (the whole region), the cities
// whose names fold equal to the query's city, or its postcode's number.
// Empty when the region has none of them.
std::vector<std::pair<bool, int32_t>> RegionPlaces(StreetReaders& r, const StreetQuery& q, int region) {
    // The flag tells a city (true) from a postcode (false), in the form SelectPlaceStreets takes.
    // The whole region is written as true with -1.
    std::vector<std::pair<bool, int32_t>> out;
    if (q.hasCity) {
        if (r.areas.SelectRegion(region) != 0) return out;
        uint32_t first = 0, count = 0;
        r.areas.GetRegionRange(&first, &count);
        for (uint32_t k = 0; k < count; ++k) {
            const int64_t entry = r.areas.GetEntryAt(first + k);
            if (entry < 0 || search::CompareFolded(AreaText(r, static_cast<uint32_t>(entry)), q.city) != 0) continue;
            search::AreaTable::Area a;
            if (r.areas.GetAreaEntry(static_cast<uint32_t>(entry), &a) != 0) continue;
            const std::pair<bool, int32_t> place{true, static_cast<int32_t>(a.reference)};
            // Several area entries can lead to the same reference; it is kept once so that its
            // streets are not selected twice.
            if (std::find(out.begin(), out.end(), place) == out.end()) out.push_back(place);
        }
        return out;
    }
    if (q.hasPostcode) {
        // The regions come from the street table, so one of them may lie beyond the postcode
        // table's count.
        if (region >= r.postcodes.regionCount() || r.postcodes.SelectSet(1, region) != 0) return out;
        uint32_t hit = 0;
        if (r.postcodes.FindCodes(search::PostcodeTable::kFindExact, 0, q.postcode.data(),
                                  static_cast<int>(q.postcode.size()), 1, &hit, 0) > 0) {
            // The index found counts within the region. Adding before[1] gives the place number:
            // 500 before the region and hit 7 make 507.
            out.emplace_back(false, static_cast<int32_t>(r.postcodes.region(region).before[1] + hit));
        }
        return out;
    }
    out.emplace_back(true, -1);
    return out;
}

// The streets of a region that the query's places hold, ascending.
std::vector<int32_t> RegionStreets(StreetReaders& r, const StreetQuery& q, int region, bool* anyPlace) {
    std::vector<int32_t> out;
    // Sets *anyPlace once a place is found and never clears it, so one flag passed through several
    // regions tells a city that does not exist from one that has no streets.
    for (const auto& [city, place] : RegionPlaces(r, q, region)) {
        *anyPlace = true;
        if (r.streets.SelectPlaceStreets(region, city, place) != 0) continue;
        // The selection belongs to the table and the next SelectPlaceStreets works on it again, so
        // its streets are copied to out before the next place.
        const BitSet& sel = r.streets.selection();
        if (!sel.HasRange()) continue;
        for (uint32_t s = sel.Lowest(); s <= sel.Highest() && s < sel.High(); ++s) {
            if (sel.Test(s)) out.push_back(static_cast<int32_t>(s));
        }
    }
    // unique removes only neighbours, so the list is sorted first. Places holding 3, 5 and 5, 7
    // give 3, 5, 7.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}


std::string LinkText(const LinkRef& link) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%d,%d,0x%04x", link.column, link.row, link.word);
    return buffer;
}

// Formats a position as the two fields lat and lon. MapToDegrees fills the longitude first, while
// the output puts the latitude first.
std::string Where(MapPoint p) {
    double lon = 0, lat = 0;
    MapToDegrees(p, &lon, &lat);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "lat=%.5f\tlon=%.5f", lat, lon);
    return buffer;
}

// Prints one street without a newline, so that a search can add its kind and marks. The position
// is the midpoint of the street's first link; it stays "-" when the street has no links or the
// road view is not open.
void PrintStreet(StreetReaders& r, int region, int32_t street, std::FILE* out) {
    search::StreetLinks links;
    const int tiles = r.streets.ReadStreetLinks(street, &links);
    const uint32_t count = links.linkCount();
    uint32_t numbered = 0;
    // LinkHasNumbers takes no street: k is an ordinal in the street that ReadStreetLinks has just
    // read.
    for (uint32_t k = 0; k < count; ++k) numbered += r.streets.LinkHasNumbers(k) ? 1 : 0;
    std::string where = "lat=-\tlon=-";
    if (tiles > 0 && !links.lists.empty() && !links.lists[0].empty()) {
        const LinkRef first{links.tiles[0].column, links.tiles[0].row,
                            static_cast<uint16_t>(links.lists[0][0] & kLinkIndexMask)};
        if (r.view.isOpen()) where = Where(GetLinkMidpoint(r.view, first));
    }
    std::fprintf(out, "street=%d\tregion=%d\tname=%s\ttiles=%d\tlinks=%u\tnumbered=%u\t%s", street, region,
                 Utf16ToUtf8String(StreetName(r, street)).c_str(), tiles, count, numbered, where.c_str());
}

// Without TEXT it prints the streets of the query's places. With TEXT it searches the names in
// each region twice, once per kind, and limits the hits to those places.
int DumpStreets(StreetReaders& r, const StreetQuery& q, const std::vector<int>& regions, std::FILE* out) {
    bool anyPlace = false;
    for (int g : regions) {
        std::vector<int32_t> list = RegionStreets(r, q, g, &anyPlace);
        if (q.words.empty()) {
            for (int32_t s : list) {
                PrintStreet(r, g, s, out);
                std::fputc('\n', out);
            }
            continue;
        }
        // The selection is the query's places (the last one selected
        // when there are several: the filter holds them all).
        BitSet within;
        int32_t first = 0, count = 0;
        if (r.streets.SelectRegion(g) != 0 || r.streets.GetRegionStreets(&first, &count) != 0 || count <= 0) continue;
        within.SetRange(static_cast<uint32_t>(first), static_cast<uint32_t>(first + count));
        // The filter spans the region's street ids, from first to first + count - 1, but has a bit
        // set only for streets of the query's places.
        for (int32_t s : list) within.Set(static_cast<uint32_t>(s));
        // RegionStreets left the last place selected. Selecting the whole region again leaves the
        // narrowing to the filter, so streets of the earlier places are not lost.
        r.streets.SelectPlaceStreets(g, true, -1);
        const std::u16string text = Utf8ToUtf16String(q.words[0]);
        std::vector<search::CodedChar> typed;
        for (char16_t c : text) {
            if (!search::IsSearchLetter(c)) continue;
            search::CodedChar cc;
            cc.ch = c;
            typed.push_back(cc);
        }
        // A text with no search letter finds nothing in the region; it does not turn into a full
        // list.
        if (typed.empty()) continue;
        BitSet found;
        found.SetRange(static_cast<uint32_t>(first), static_cast<uint32_t>(first + count));
        for (int kind = 1; kind <= 2; ++kind) {
            BitSet before;
            // The hits of both kinds gather in found, so a copy from before the search shows which
            // ones are new. If kind 1 found 210 and kind 2 adds 220, the second round prints only
            // 220, with kind=2.
            BitSet::Assign(&before, found);
            r.streets.FindStreetsByName(r.roadNames, kind, static_cast<int>(typed.size()), typed.data(), -1, &found,
                                        &within, nullptr);
            for (uint32_t s = static_cast<uint32_t>(first); s < static_cast<uint32_t>(first + count); ++s) {
                if (!found.Test(s) || before.Test(s)) continue;
                PrintStreet(r, g, static_cast<int32_t>(s), out);
                std::fprintf(out, "\tkind=%d\tmarks=%s\n", kind,
                             MarkedPositions(text, StreetName(r, static_cast<int32_t>(s))).c_str());
            }
        }
    }
    // Reported only when no region had the place. A known city or postcode without matching
    // streets prints nothing and counts as success.
    if (!anyPlace && (q.hasCity || q.hasPostcode)) {
        std::fprintf(stderr, "mapdump: no %s named so\n", q.hasCity ? "city" : "postcode");
        return kStreetFailed;
    }
    return 0;
}

// The streets STREET names in each region: (region, street) pairs.
int NamedStreets(StreetReaders& r, const StreetQuery& q, const std::vector<int>& regions,
                 std::vector<std::pair<int, int32_t>>* out) {
    const std::string& word = q.words[0];
    bool anyPlace = false;
    for (int g : regions) {
        for (int32_t s : RegionStreets(r, q, g, &anyPlace)) {
            bool named = false;
            // "#" and digits name a street by its id, compared as text: "#123" finds street 123,
            // "#0123" does not. A lone "#" is compared as a name.
            if (word.size() > 1 && word[0] == '#') {
                named = word.substr(1) == std::to_string(s);
            } else {
                named = search::CompareFolded(StreetName(r, s), Utf8ToUtf16String(word)) == 0;
            }
            if (named) out->emplace_back(g, s);
        }
    }
    // Only the city needs a test here, because the parser allows --postcode with --streets alone.
    if (!anyPlace && q.hasCity) {
        std::fprintf(stderr, "mapdump: no city named so\n");
        return kStreetFailed;
    }
    if (out->empty()) {
        std::fprintf(stderr, "mapdump: no street\n");
        return kStreetFailed;
    }
    return 0;
}

// Prints one line for each range found on the streets that STREET names. Streets and links without
// numbers add no line.
int DumpHouseNumbers(StreetReaders& r, const StreetQuery& q, const std::vector<int>& regions, std::FILE* out) {
    std::vector<std::pair<int, int32_t>> streets;
    if (const int rc = NamedStreets(r, q, regions, &streets); rc != 0) return rc;
    for (const auto& [g, s] : streets) {
        search::StreetLinks links;
        // The streets may come from different regions, so the region is selected anew for each
        // one.
        if (r.streets.SelectRegion(g) != 0 || r.streets.ReadStreetLinks(s, &links) <= 0) continue;
        uint32_t k = 0;
        for (size_t t = 0; t < links.tiles.size(); ++t) {
            for (uint16_t n : links.lists[t]) {
                const LinkRef link{links.tiles[t].column, links.tiles[t].row, static_cast<uint16_t>(n & kLinkIndexMask)};
                search::LinkNumberBlock block;
                if (r.streets.ReadLinkNumbers(k, &block)) {
                    for (int set = 0; set < block.setCount; ++set) {
                        for (int side = 0; side < 2; ++side) {
                            const search::HouseNumberRange& range = side == 0 ? block.firstSide[set] : block.secondSide[set];
                            char first[64], last[64];
                            // Format fills both buffers with one size argument, so the two must
                            // stay equally large.
                            if (range.form == 0 || !range.Format(first, last, sizeof first)) continue;
                            std::fprintf(out,
                                         "street=%d\tlink=%s\tordinal=%u\tset=%d\tside=%s\tform=%d\tparity=%d\tfirst=%s\t"
                                         "last=%s\n",
                                         s, LinkText(link).c_str(), k, set, side == 0 ? "first" : "second", range.form,
                                         range.parity, first, last);
                        }
                    }
                }
                // Counts links without numbers as well; skipping them would shift the ordinals,
                // and later links would be read with the wrong numbers.
                ++k;
            }
        }
    }
    return 0;
}

// How the engine placed a typed number: in a range on one side of the
// street (its exact stage, side 1 or 2), or without a side (the other
// side of the street or the nearest number that exists, side 3).
enum class EnginePlacement { kExact, kApproximate, kNone };

const char* EnginePlacementName(EnginePlacement p) {
    switch (p) {
        case EnginePlacement::kExact: return "exact";
        case EnginePlacement::kApproximate: return "approximate";
        case EnginePlacement::kNone: break;
    }
    return "none";
}

struct EngineNumber {
    EnginePlacement placement = EnginePlacement::kNone;
    LinkRef link;
    int percent = 0;
    int side = 0;
    std::string ranges;  // the street's ranges as the keyboard's hint prints them
};

// The engine of a house-number form over the dump's readers: no window,
// no store, a view without controls (the engine keeps its row ids all
// the same).
class NumberEngine {
public:
    // Hands the engine pointers to the dump's own readers and to a second set opened here, so the
    // StreetReaders must outlive this object. Readers_ is opened first because the isOpen tests
    // below decide which tables are passed; a table that is not there is passed as null.
    NumberEngine(MapDb* db, StreetReaders& r, bool withAreas) : r_(r), engine_(nullptr) {
        readers_.Open(db);
        engine_.Init(0, 1, db->mainFile() ? db->mainFile()->header().regionCode : std::string(), {}, {});
        search::AddressReaders a;
        a.db = db;
        a.places = readers_.placeTable.isOpen() ? &readers_.placeTable : nullptr;
        a.names = &readers_.placeNames;
        a.areas = withAreas ? &r.areas : nullptr;
        a.postcodes = readers_.postcodeTable.isOpen() ? &readers_.postcodeTable : nullptr;
        a.roadNames = &r.roadNames;
        a.linkNames = &readers_.linkNames;
        a.linkPlacesA = &readers_.places;
        a.linkPlacesB = &readers_.postcodes;
        a.streets = &r.streets;
        a.roads = &readers_.roads;
        engine_.AttachAddressData(a);
        engine_.AttachView(new search::ResultView());
    }

    // The street chosen as a form chooses it, in the region and (when
    // given) the city, then the typed number matched on its links.
    EngineNumber Match(int region, const StreetQuery& q, int32_t street, const std::u16string& typed) {
        EngineNumber out;
        // The same engine serves one street after another, so the city chosen for the previous
        // street is dropped first.
        engine_.ResetCity();
        engine_.SetRegion(static_cast<uint8_t>(region));
        if (q.hasCity && !SelectCity(region, q.city)) return out;
        // Instead of running a search, a page with a single entry is put into the street list. The
        // wanted street is then row 0, whatever other streets share its name.
        engine_.ListStreetsStart();
        search::StreetPageMessage page;
        page.pass = 1;
        page.count = 1;
        page.indexes.assign(1, street);
        page.text = StreetName(r_, street);
        page.textLength = static_cast<int32_t>(page.text.size());
        engine_.ShowStreetPage(1, page, page.text.data(), page.textLength);
        const int selected = engine_.SelectStreet(0);
        // A negative result is a failure, 1 asks for a choice among cities and 2 for a choice
        // among parts; otherwise the street is ready for a number.
        if (selected < 0) return out;
        // A street that splits: its first street-city or part row.
        if (selected == 1) {
            engine_.ShowStreetCities();
            if (engine_.SelectStreetCity(0, nullptr, 0) != 0) return out;
        } else if (selected == 2) {
            engine_.ShowStreetParts();
            if (engine_.SelectStreetPart(0) != 0) return out;
        }
        // The ranges are collected before the number is matched, so they are filled in even when
        // the match fails, and DumpHouseNumber can print them with match=none.
        engine_.CollectNumberRanges();
        char hint[512] = {};
        engine_.FormatNumberRanges(nullptr, hint, sizeof hint, 1);
        out.ranges = hint;
        if (engine_.MatchHouseNumber(typed.data(), static_cast<int>(typed.size()), 0) != 0) return out;
        std::u16string number;
        uint8_t side = 0;
        engine_.GetHouseNumberResult(&out.link, &number, &side);
        // Keeps only the link index, as in the links that the other commands print.
        out.link.word = static_cast<uint16_t>(out.link.word & kLinkIndexMask);
        out.percent = engine_.resultPercent();
        out.side = side;
        out.placement = side == 1 || side == 2 ? EnginePlacement::kExact : EnginePlacement::kApproximate;
        return out;
    }

private:
    // The city as the city list gives it when the user picks it: its row
    // holds the region's first area entry of that name (the engine takes
    // every area sharing the name).
    bool SelectCity(int region, const std::u16string& name) {
        // Looks through the region's area list for the first name that folds equal, puts that
        // entry into row 0 of an emptied city list and selects the row. Later entries are not
        // tried if the selection fails. Without a city list or a matching area the answer is
        // false, and Match then reports no placement.
        search::CityLister* cities = engine_.GetCityList();
        if (!cities || r_.areas.SelectRegion(region) != 0) return false;
        uint32_t first = 0, count = 0;
        r_.areas.GetRegionRange(&first, &count);
        for (uint32_t k = 0; k < count; ++k) {
            const int64_t entry = r_.areas.GetEntryAt(first + k);
            if (entry < 0 || search::CompareFolded(AreaText(r_, static_cast<uint32_t>(entry)), name) != 0) continue;
            cities->ClearRows(0);
            cities->SetRow(0, 0, static_cast<int32_t>(entry));
            return engine_.SelectCity(0, name.data(), static_cast<int>(name.size())) == 0;
        }
        return false;
    }

    StreetReaders& r_;
    search::MapReaders readers_;
    // Declared after readers_ and therefore destroyed before it, while the readers it has pointers
    // to still exist.
    search::SearchEngine engine_;
};

// Matches the number on every street that STREET names and prints one line for the best answer. A
// number that fits nowhere is also a valid answer: it prints match=none and returns 0.
int DumpHouseNumber(MapDb* db, StreetReaders& r, const StreetQuery& q, const std::vector<int>& regions,
                    bool withAreas, std::FILE* out) {
    std::vector<std::pair<int, int32_t>> streets;
    if (const int rc = NamedStreets(r, q, regions, &streets); rc != 0) return rc;
    // The forms' keyboard types capitals: "12a" is typed as 12A.
    std::string typed = q.words[1];
    for (char& c : typed) {
        // Changes only ASCII letters; the bytes of other UTF-8 characters lie outside a..z and
        // stay as they are.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    const std::u16string typed16 = Utf8ToUtf16String(typed);
    NumberEngine engine(db, r, withAreas);
    // The best answer over the streets of that name: by placement, then
    // the first street.
    EngineNumber best;
    // The list is not empty here, because NamedStreets returns an error when it finds no street.
    int32_t bestStreet = streets.front().second;
    std::string firstRanges;
    for (const auto& [g, s] : streets) {
        EngineNumber n = engine.Match(g, q, s, typed16);
        // Copied before n may be moved from below. It keeps the first ranges found for the case
        // that no street takes the number.
        if (firstRanges.empty()) firstRanges = n.ranges;
        // Relies on the order of the enumerators: exact is less than approximate, which is less
        // than none. The strict comparison keeps the earlier street on a tie, so approximate,
        // exact, exact ends with the second street.
        if (n.placement < best.placement) {
            best = std::move(n);
            bestStreet = s;
        }
    }
    if (best.placement == EnginePlacement::kNone) {
        std::fprintf(out, "match=none\tstreet=%d\tranges=%s\n", bestStreet,
                     firstRanges.empty() ? "-" : firstRanges.c_str());
        return 0;
    }
    std::string where = "lat=-\tlon=-";
    uint16_t segment = 0;
    MapPoint point;
    // The percent is turned into a point along the link. If the view is closed or the measuring
    // fails, the position stays "-" and the match is printed all the same.
    if (r.view.isOpen() && MeasureAlongLink(r.view, best.link, best.percent, &segment, &point)) where = Where(point);
    std::fprintf(out, "match=%s\tstreet=%d\tlink=%s\tpercent=%d\tside=%d\t%s\tranges=%s\n",
                 EnginePlacementName(best.placement), bestStreet, LinkText(best.link).c_str(), best.percent, best.side,
                 where.c_str(), best.ranges.empty() ? "-" : best.ranges.c_str());
    return 0;
}

}  // namespace

// Parses the query, opens the readers it needs, works out the regions and runs the command. Tables
// that a command cannot do without stop it with a message; the others may be missing.
int RunStreetDump(MapDb* db, int argc, char** argv, std::FILE* out) {
    StreetQuery q;
    if (!ParseStreetQuery(argc, argv, &q)) return kStreetUsage;
    StreetReaders r;
    if (r.page.Open(db, false) != 0 || r.roadNames.Open(db) != 0) return RebuildStreets("character table or road names");
    // Comes after the page and the road names, since it takes the page and the number of names.
    if (r.streets.Open(db, &r.page, r.roadNames.nameCount()) != 0) return RebuildStreets("street table");
    // The house-number engine reads the cities too, when the card has them.
    const bool withAreas = (q.hasCity || q.command == "--housenumber") && r.areaPage.Open(db, false) == 0 &&
                           r.areas.Open(db, &r.areaPage) == 0 && r.names.Open(db) == 0;
    // Only --city makes a missing city table an error; a plain --housenumber query goes on with an
    // engine that has no areas.
    if (q.hasCity && !withAreas) return RebuildStreets("city table");
    if (q.hasPostcode && r.postcodes.Open(db) != 0) return RebuildStreets("postcode table");
    // The result is not needed here: the places that use the view ask isOpen and print "-" for the
    // position without it.
    r.view.Open(db);
    std::vector<int> regions;
    if (q.region == kEveryRegion) {
        // The street table sets the number of regions for these commands, also when the areas or
        // postcodes are open.
        for (int g = 0; g < r.streets.regionCount(); ++g) regions.push_back(g);
    } else if (q.region < r.streets.regionCount()) {
        regions.push_back(q.region);
    } else {
        std::fprintf(stderr, "mapdump: no region %d (the card has %d)\n", q.region, r.streets.regionCount());
        return kStreetFailed;
    }
    if (q.command == "--streets") return DumpStreets(r, q, regions, out);
    if (q.command == "--housenumbers") return DumpHouseNumbers(r, q, regions, out);
    return DumpHouseNumber(db, r, q, regions, withAreas, out);
}

}  // namespace nav::mapdump
