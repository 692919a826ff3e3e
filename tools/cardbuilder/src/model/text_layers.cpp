#include "model/text_layers.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "nav/cardbuilder/junction_folder.h"
#include "nav/cardbuilder/layer_writer.h"
#include "nav/cardbuilder/search_writers.h"
#include "nav/search/fold.h"
#include "nav/cardbuilder/text_countries.h"
#include "model/display_labels.h"
#include "osm/osm_values.h"

namespace nav::cardbuilder {

namespace {

bool AllDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The stored form of a region's codes: numbers when every code is digits
// of one length (at most nine); two-part numbers when every code is
// digits, one separator ("-" or a space, the same for all) and digits of
// fixed lengths (at most nine in all, seven in the second part); else
// texts. flags gets bit 7 for a "-" separator.
void ChoosePostcodeForm(const std::vector<std::string>& codes, PostcodeSetSpec* set, uint8_t* flags) {
    set->numeric = false;
    set->digits1 = set->digits2 = 0;
    if (codes.empty()) return;
    const std::string& first = codes.front();
    if (first.size() <= 9 && std::all_of(codes.begin(), codes.end(), [&](const std::string& c) {
            return c.size() == first.size() && AllDigits(c);
        })) {
        set->numeric = true;
        set->digits1 = static_cast<int>(first.size());
        return;
    }
    const size_t sep = first.find_first_of("- ");
    if (sep == std::string::npos || sep == 0 || sep + 1 >= first.size()) return;
    const char separator = first[sep];
    const size_t d1 = sep, d2 = first.size() - sep - 1;
    if (d1 + d2 > 9 || d2 > 7) return;
    for (const std::string& c : codes) {
        if (c.size() != first.size() || c[sep] != separator || !AllDigits(std::string_view(c).substr(0, d1)) ||
            !AllDigits(std::string_view(c).substr(sep + 1))) {
            return;
        }
    }
    set->numeric = true;
    set->digits1 = static_cast<int>(d1);
    set->digits2 = static_cast<int>(d2);
    if (separator == '-') *flags |= 0x80;
}

// Trie paths hold at most this many codes; the next one is kept as the
// path's tail token.
constexpr size_t kTriePathCodes = 12;
constexpr uint16_t kTrieSecondKindFlag = 0x8000;

// Place levels (place byte bits 0-2) and the flags the address search
// reads: a name entry's flags (named in address texts; a top place that
// a road through several places is split by) and the place byte's mark
// of a place that tells same-named streets apart.
constexpr int kMunicipalityLevel = 3;
constexpr int kDistrictLevel = 4;
constexpr uint16_t kNamedInAddresses = 0x40;
constexpr uint16_t kTopPlace = 0x20;
constexpr uint8_t kQualifyingPlace = 0x08;

// The place byte of each place: its level, and the qualifying mark on the
// smallest places that tell same-named streets apart: every district, and
// every municipality that is not divided into districts. A municipality
// with districts stays unmarked, so that a name standing for streets in
// two of its districts is asked about instead of taken whole.
std::vector<uint8_t> PlaceBytes(const std::vector<PlaceModel::Place>& places) {
    std::vector<bool> divided(places.size(), false);
    for (const PlaceModel::Place& p : places) {
        if (p.level != kDistrictLevel || p.parent < 0) continue;
        const size_t up = static_cast<size_t>(p.parent);
        if (places[up].level == kMunicipalityLevel) divided[up] = true;
    }
    std::vector<uint8_t> out;
    out.reserve(places.size());
    for (size_t k = 0; k < places.size(); ++k) {
        const int level = places[k].level;
        const bool qualifies = level == kDistrictLevel || (level == kMunicipalityLevel && !divided[k]);
        out.push_back(static_cast<uint8_t>((level & 7) | (qualifies ? kQualifyingPlace : 0)));
    }
    return out;
}

// The name flags of each place: municipalities are named in address texts;
// they are the top places a road through several places is split by, and
// so is a district that lies in no municipality (on a card of one city's
// districts the districts are its cities).
std::vector<uint16_t> PlaceNameFlags(const std::vector<PlaceModel::Place>& places) {
    std::vector<uint16_t> out;
    out.reserve(places.size());
    for (const PlaceModel::Place& p : places) {
        bool inMunicipality = false;
        for (int up = p.parent, guard = 0; up >= 0 && guard <= static_cast<int>(places.size()) && !inMunicipality;
             up = places[static_cast<size_t>(up)].parent, ++guard) {
            inMunicipality = places[static_cast<size_t>(up)].level == kMunicipalityLevel;
        }
        uint16_t flags = 0;
        if (p.level == kMunicipalityLevel) flags = kNamedInAddresses | kTopPlace;
        if (p.level == kDistrictLevel && !inMunicipality) flags = kTopPlace;
        out.push_back(flags);
    }
    return out;
}

}  // namespace

// name:<lang> tags of an element that differ from its name, with their
// language numbers (in tag order, one per language).
std::vector<std::pair<int, std::string>> NameAlternatives(const TagList& tags) {
    const std::string& name = TagValue(tags, "name");
    std::vector<std::pair<int, std::string>> out;
    for (const auto& [k, v] : tags) {
        if (k.rfind("name:", 0) != 0 || v.empty() || v == name) continue;
        const int lang = LanguageNumber(k.substr(5));
        if (lang < 0) continue;
        bool seen = false;
        for (const auto& o : out) seen = seen || o.first == lang;
        if (!seen) out.emplace_back(lang, v);
    }
    return out;
}

std::vector<std::string> SplitList(const std::string& value) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at <= value.size()) {
        size_t semi = value.find(';', at);
        if (semi == std::string::npos) semi = value.size();
        const std::string item = Trim(value.substr(at, semi - at));
        if (!item.empty()) out.push_back(item);
        at = semi + 1;
    }
    return out;
}

std::vector<NameTrieEntry> NameTriePaths(std::u16string_view text, uint32_t entry,
                                         const std::vector<uint16_t>& tokenCodes) {
    auto tokenOf = [&](uint16_t code) {
        return static_cast<uint16_t>(std::lower_bound(tokenCodes.begin(), tokenCodes.end(), code) - tokenCodes.begin());
    };
    std::vector<NameTrieEntry> out;
    std::vector<size_t> words;
    const std::vector<uint16_t> codes = SearchCodes(text, &words);
    for (size_t w = 0; w < words.size(); ++w) {
        NameTrieEntry t;
        t.entry = entry;
        t.flags = w == 0 ? 0 : kTrieSecondKindFlag;
        const size_t from = words[w];
        const size_t to = std::min(codes.size(), from + kTriePathCodes);
        for (size_t i = from; i < to; ++i) t.labels.push_back(tokenOf(codes[i]));
        t.tailToken = to < codes.size() ? tokenOf(codes[to]) : -1;
        if (!t.labels.empty()) out.push_back(std::move(t));
    }
    return out;
}

std::pair<std::string, uint8_t> SplitDirection(const std::string& ref) {
    const std::string t = Trim(ref);
    const size_t space = t.find_last_of(' ');
    if (space != std::string::npos && space + 2 == t.size()) {
        static const char kLetters[] = "ENOSW";
        const char* at = std::strchr(kLetters, t.back());
        if (at && *at) return {Trim(t.substr(0, space)), static_cast<uint8_t>(at - kLetters + 1)};
    }
    return {t, 0};
}

namespace {

// Implicit limits ("DE:urban", "walk"): the value of the legal default the
// tag names, in km/h unless marked mph; 255 is no general limit.
struct ImplicitSpeed {
    const char* tag;
    int value;
    bool mph;
};

constexpr ImplicitSpeed kImplicitSpeeds[] = {
    {"walk", 7, false},           {"AT:urban", 50, false},       {"AT:rural", 100, false},
    {"AT:trunk", 100, false},     {"AT:motorway", 130, false},   {"BE:urban", 50, false},
    {"BE:rural", 90, false},      {"BE:motorway", 120, false},   {"CH:urban", 50, false},
    {"CH:rural", 80, false},      {"CH:trunk", 100, false},      {"CH:motorway", 120, false},
    {"CZ:urban", 50, false},      {"CZ:rural", 90, false},       {"CZ:motorway", 130, false},
    {"DE:living_street", 7, false}, {"DE:urban", 50, false},     {"DE:rural", 100, false},
    {"DE:bicycle_road", 30, false}, {"DE:motorway", 255, false}, {"DK:urban", 50, false},
    {"DK:rural", 80, false},      {"DK:motorway", 130, false},   {"ES:urban", 50, false},
    {"ES:rural", 90, false},      {"ES:motorway", 120, false},   {"FR:urban", 50, false},
    {"FR:rural", 80, false},      {"FR:motorway", 130, false},   {"GB:nsl_single", 60, true},
    {"GB:nsl_dual", 70, true},    {"GB:motorway", 70, true},     {"IT:urban", 50, false},
    {"IT:rural", 90, false},      {"IT:trunk", 110, false},      {"IT:motorway", 130, false},
    {"NL:urban", 50, false},      {"NL:rural", 80, false},       {"NL:trunk", 100, false},
    {"NL:motorway", 130, false},  {"PL:urban", 50, false},       {"PL:rural", 90, false},
    {"PL:motorway", 140, false},
};

}  // namespace

bool SpeedStatedInMph(const std::string& raw) {
    const std::string s = Trim(raw);
    for (const ImplicitSpeed& k : kImplicitSpeeds) {
        if (s == k.tag) return k.mph;
    }
    return s.size() > 3 && s.compare(s.size() - 3, 3, "mph") == 0;
}

uint8_t SpeedInUnit(const std::string& raw, bool mph) {
    std::string s = Trim(raw);
    if (s == "none") return 255;
    for (const ImplicitSpeed& k : kImplicitSpeeds) {
        if (s != k.tag) continue;
        if (k.value == 255) return 255;
        s = std::to_string(k.value) + (k.mph ? " mph" : "");
        break;
    }
    if (s.empty() || !std::isdigit(static_cast<unsigned char>(s[0]))) return 0;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    const std::string unit = Trim(end);
    double value = 0;
    if (unit.empty() || unit == "km/h" || unit == "kmh") {
        value = mph ? v / 1.609344 : v;
    } else if (unit == "mph") {
        value = mph ? v : v * 1.609344;
    } else {
        return 0;
    }
    const long r = std::lround(value);
    return r <= 0 ? 0 : static_cast<uint8_t>(std::min<long>(r, 253));
}

std::vector<std::pair<std::string, std::vector<TimeWindow>>> ParseConditionalValues(const std::string& text) {
    std::vector<std::pair<std::string, std::vector<TimeWindow>>> out;
    // Clauses are separated by ';' outside parentheses.
    int depth = 0;
    size_t start = 0;
    for (size_t k = 0; k <= text.size(); ++k) {
        const char c = k < text.size() ? text[k] : ';';
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (c != ';' || depth > 0) continue;
        const std::string clause = Trim(text.substr(start, k - start));
        start = k + 1;
        const size_t at = clause.find('@');
        if (at == std::string::npos) continue;
        std::string value = Trim(clause.substr(0, at));
        // The window parser reads "no @ (...)": the same condition with
        // the value set aside.
        auto windows = ParseConditionalNo("no @ " + Trim(clause.substr(at + 1)));
        if (!windows.empty()) out.emplace_back(std::move(value), std::move(windows));
    }
    return out;
}

TextLayers::TextLayers(const OsmRoadSet& roads, const OsmPlaceSet& places, const std::string& fallbackCountry,
                       const OsmPointSet* points)
    : roads_(roads), placeSet_(places), pointSet_(points) {
    places_.Build(places, fallbackCountry);
    postcodeAreas_.Build(places);
    BuildRegions();
}

void TextLayers::BuildRegions() {
    regions_.clear();
    const auto& all = places_.places();
    for (size_t k = 0; k < places_.countries().size(); ++k) {
        SearchRegion r;
        r.place = static_cast<int>(k);
        r.country = places_.countries()[k].code;
        r.name = TagValue(all[k].tags, "name");
        regions_.push_back(std::move(r));
    }
    if (!regions_.empty()) return;
    // No country at all: the extract's largest named place names its one
    // region; among places without an area a town comes before a suburb,
    // and the first one read before the others.
    SearchRegion r;
    std::pair<double, bool> best;
    for (size_t k = 0; k < all.size(); ++k) {
        if (TagValue(all[k].tags, "name").empty()) continue;
        const std::pair<double, bool> key{all[k].size, all[k].level == 3};
        if (r.place < 0 || key > best) {
            best = key;
            r.place = static_cast<int>(k);
        }
    }
    if (r.place >= 0) r.name = TagValue(all[static_cast<size_t>(r.place)].tags, "name");
    regions_.push_back(std::move(r));
}

int TextLayers::CountryRegion(int place) const {
    const int c = place >= 0 ? places_.CountryOf(place) : -1;
    return c >= 0 && static_cast<size_t>(c) < regions_.size() ? c : -1;
}

int TextLayers::RegionOfPlace(int place) const { return std::max(CountryRegion(place), 0); }

void TextLayers::Prepare(const std::vector<Piece>& pieces, const std::vector<Crossing>& crossings, int32_t originLon,
                         int32_t originLat) {
    pieces_ = &pieces;
    crossings_ = &crossings;
    originLon_ = originLon;
    originLat_ = originLat;
    graph_ = std::make_unique<RoadGraph>(roads_, pieces, originLat);

    // Direction codes of road numbers from the roles of route relations.
    std::multimap<int64_t, const OsmRouteMember*> routeRoles;
    for (const OsmRouteMember& m : roads_.routeMembers) routeRoles.emplace(m.wayId, &m);
    auto RouteDirectionCode = [&](const OsmRoad& road, const std::string& number) -> uint8_t {
        const auto [from, to] = routeRoles.equal_range(road.wayId);
        for (auto it = from; it != to; ++it)
            if (it->second->ref == number) return it->second->code;
        return 0;
    };
    roadTexts_.assign(roads_.roads.size(), {});
    for (size_t ri = 0; ri < roads_.roads.size(); ++ri) {
        const OsmRoad& r = roads_.roads[ri];
        RoadTexts& t = roadTexts_[ri];
        const std::string& name = TagValue(r.tags, "name");
        if (!name.empty()) t.name = chars_.Add(0, Utf8ToUtf16String(name));
        for (const auto& [lang, text] : NameAlternatives(r.tags)) t.alternatives.push_back(chars_.Add(lang, Utf8ToUtf16String(text)));
        // International numbers (int_ref) are further road numbers of the way.
        for (const char* key : {"ref", "int_ref"}) {
            for (const std::string& ref : SplitList(TagValue(r.tags, key))) {
                auto [number, code] = SplitDirection(ref);
                if (code == 0) code = RouteDirectionCode(r, number);
                if (!number.empty()) t.refs.emplace_back(chars_.Add(0, Utf8ToUtf16String(number)), code);
            }
        }
        const std::string exit = Trim(TagValue(r.tags, "junction:ref"));
        // The exit number is the link's shield: a name there is no number.
        if (IsRoadNumber(exit)) t.exit = chars_.Add(0, Utf8ToUtf16String(exit));
        // Signposts of the junction where the way begins. A ramp without
        // its own exit number takes the one of the junction node it leaves.
        std::string signExit = exit;
        if (signExit.empty() && r.ramp && !r.nodes.empty()) {
            const auto it = roads_.junctionRefs.find(r.nodes.front());
            if (it != roads_.junctionRefs.end()) signExit = Trim(it->second);
        }
        auto destinations = SplitList(TagValue(r.tags, "destination"));
        const auto destinationRefs = SplitList(TagValue(r.tags, "destination:ref"));
        const auto toRefs = SplitList(TagValue(r.tags, "destination:ref:to"));
        const auto symbols = SplitList(TagValue(r.tags, "destination:symbol"));
        if (r.forward && (!signExit.empty() || !destinations.empty() || !destinationRefs.empty() || !toRefs.empty() ||
                          !symbols.empty())) {
            // Signs speak the language of the country they stand in, so the
            // junction documents find their pictogram words.
            const int language = SignLanguageAt(r.coords.front().first, r.coords.front().second);
            // A pictogram is drawn where its word stands: each symbol adds
            // the word as its own destination unless one already holds it.
            for (const std::string& symbol : symbols) {
                const char* word = DestinationSymbolWord(symbol, language);
                if (word == nullptr) continue;
                const bool held = std::any_of(destinations.begin(), destinations.end(), [&](const std::string& d) {
                    return d.find(word) != std::string::npos;
                });
                if (!held) destinations.emplace_back(word);
            }
            std::u16string all;
            if (!signExit.empty()) t.signExit.push_back(Utf8ToUtf16String(signExit));
            for (const std::string& d : destinationRefs) {
                const auto [number, code] = SplitDirection(d);
                t.signRefs.push_back(Utf8ToUtf16String(number));
                t.signRefCodes.push_back(code);
            }
            for (const std::string& d : destinations) t.signDestinations.push_back(Utf8ToUtf16String(d));
            for (const std::string& d : toRefs) {
                const auto [number, code] = SplitDirection(d);
                t.signTo.push_back(Utf8ToUtf16String(number));
                t.signToCodes.push_back(code);
            }
            for (const auto* list : {&t.signExit, &t.signRefs, &t.signDestinations, &t.signTo}) {
                for (const auto& item : *list) all += item;
            }
            if (!all.empty()) t.sign = chars_.Add(language, all);
        }
    }
    placeTexts_.assign(places_.places().size(), {});
    for (size_t k = 0; k < places_.places().size(); ++k) {
        const TagList& tags = places_.places()[k].tags;
        const std::string& name = TagValue(tags, "name");
        if (!name.empty()) placeTexts_[k].push_back(chars_.Add(0, Utf8ToUtf16String(name)));
        for (const auto& [lang, text] : NameAlternatives(tags)) placeTexts_[k].push_back(chars_.Add(lang, Utf8ToUtf16String(text)));
    }
    PreparePoints();
    chars_.Assign();

    extras_.assign(pieces.size(), {});
    sides_.assign(pieces.size(), {-1, -1});
    pieceRegions_.assign(pieces.size(), 0);
    postcodeSides_.assign(pieces.size(), {});
    forks_.clear();
    for (size_t p = 0; p < pieces.size(); ++p) {
        const OsmRoad& r = graph_->RoadOf(static_cast<int>(p));
        const std::string& tunnel = TagValue(r.tags, "tunnel");
        if (tunnel == "yes" || tunnel == "building_passage" || tunnel == "avalanche_protector" ||
            TagValue(r.tags, "covered") == "yes") {
            extras_[p].geometryBits |= 0x20;
        }
        for (const auto& [value, windows] : ParseConditionalValues(TagValue(r.tags, "maxspeed:conditional"))) {
            extras_[p].timeDomains.push_back(windows);
        }
        const auto left = SidePoint(pieces[p], true);
        const auto right = SidePoint(pieces[p], false);
        sides_[p] = {places_.PlaceAt(left.first, left.second), places_.PlaceAt(right.first, right.second)};
        // A link belongs to the country of its first side, else of its
        // second.
        const int first = CountryRegion(sides_[p][0]);
        pieceRegions_[p] = first >= 0 ? first : RegionOfPlace(sides_[p][1]);
        extras_[p].region = static_cast<uint8_t>(std::min(pieceRegions_[p], 127));
        const std::string own = RoadPostcode(r.tags);
        postcodeSides_[p] = {own.empty() ? postcodeAreas_.CodeAt(left.first, left.second) : own,
                             own.empty() ? postcodeAreas_.CodeAt(right.first, right.second) : own};
        // Forks: a node of more than two arms where the links on are
        // two or three near-straight ways in the same tile.
        for (const bool forward : {true, false}) {
            if (!(forward ? r.forward : r.backward)) continue;
            const auto& arms = graph_->ArmsAt(static_cast<int>(p), forward);
            if (arms.size() <= 2) continue;
            std::vector<Arm> outs;
            bool ok = true;
            for (const Arm& a : arms) {
                if (a.piece == static_cast<int>(p) || !graph_->Leaves(a)) continue;
                // A way a car may not take on (closed, private or access
                // only) or the aisle of a car park splits no road: keeping
                // to one side of it means nothing to the driver.
                const OsmRoad& branch = graph_->RoadOf(a.piece);
                if (branch.noMotor || branch.accessOnly || TagValue(branch.tags, "service") == "parking_aisle") continue;
                const Piece& q = pieces[static_cast<size_t>(a.piece)];
                const int sector = graph_->Sector(static_cast<int>(p), forward, a);
                if (sector < 3 || sector > 5 || q.column != pieces[p].column || q.row != pieces[p].row) ok = false;
                outs.push_back(a);
            }
            if (ok && (outs.size() == 2 || outs.size() == 3)) {
                forks_.push_back({static_cast<int>(p), forward, outs});
                extras_[p].forkIn = true;
            }
        }
    }
}

int TextLayers::SignLanguageAt(int32_t lon, int32_t lat) const {
    const int place = places_.PlaceAt(lon, lat);
    const int c = place >= 0 ? places_.CountryOf(place) : -1;
    if (c < 0) return 0;
    const uint16_t numeric = places_.countries()[static_cast<size_t>(c)].code;
    for (const CountryInfo& info : CountryTable()) {
        if (info.numeric == numeric && numeric != 0) return CountryLanguage(info.alpha2);
    }
    return 0;
}

std::pair<int32_t, int32_t> TextLayers::SidePoint(const Piece& p, bool left) const {
    // The middle of the polyline and the direction of its segment there.
    double half = p.metres / 2;
    size_t k = 1;
    for (; k + 1 < p.pts.size(); ++k) {
        const double step = Metres(p.pts[k - 1], p.pts[k], originLat_);
        if (half <= step) break;
        half -= step;
    }
    const Pt a = p.pts[k - 1], b = p.pts[std::min(k, p.pts.size() - 1)];
    const double lat = (a.y + originLat_) * 1e-5 * M_PI / 180;
    const double kx = 1.11319 * std::cos(lat), ky = 1.11132;  // metres per map unit
    double dx = (b.x - a.x) * kx, dy = (b.y - a.y) * ky;
    const double len = std::sqrt(dx * dx + dy * dy);
    double t = len > 0 ? half / len : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double mx = a.x + (b.x - a.x) * t, my = a.y + (b.y - a.y) * t;
    if (len == 0) {
        dx = 1;
        dy = 0;
    } else {
        dx /= len;
        dy /= len;
    }
    // Left of the stored direction: (-dy, dx); right: (dy, -dx); 5 m.
    const double nx = left ? -dy : dy, ny = left ? dx : -dx;
    const double x = mx + 5 * nx / kx, y = my + 5 * ny / ky;
    return {static_cast<int32_t>(std::lround(x)) + originLon_, static_cast<int32_t>(std::lround(y)) + originLat_};
}

uint16_t TextLayers::CountryFlagsOf(int piece) const {
    for (int side : sides_[static_cast<size_t>(piece)]) {
        const int c = side >= 0 ? places_.CountryOf(side) : -1;
        if (c >= 0) return places_.countries()[static_cast<size_t>(c)].flags;
    }
    return 0;
}

void TextLayers::Write(const std::vector<PieceTrace>& trace, RoadMapWriter* writer, OsmBuildStats* stats) {
    tileLinks_.clear();
    for (const PieceTrace& t : trace) {
        if (t.tileNo < 0) continue;
        if (tileLinks_.size() <= static_cast<size_t>(t.tileNo)) tileLinks_.resize(static_cast<size_t>(t.tileNo) + 1, 0);
        tileLinks_[static_cast<size_t>(t.tileNo)] =
            std::max(tileLinks_[static_cast<size_t>(t.tileNo)], static_cast<uint32_t>(t.link + 1));
    }
    writer->SetLayerSection(TextSections::kCodePage, BuildCodePageSection(chars_.Spec(static_cast<int>(regions_.size()))));
    size_t names = 0;
    BuildNames(trace, writer, &names);
    BuildPlaces(trace, writer, stats);
    BuildStreetTable(trace, writer, stats);
    BuildPoints(trace, writer, stats);
    BuildGuidance(trace, writer, stats);
    BuildTmc(trace, writer, stats);
    writer->SetLayerSection(TextSections::kAux, BuildNaviAuxSection());
    if (stats) {
        stats->searchRegions = regions_.size();
        stats->streetNames = streetNames_;
        if (places_.countries().empty()) stats->regionNamedAfter = regions_[0].name;
        stats->names = names;
        stats->places = places_.places().size();
        stats->boundariesSkipped = placeSet_.boundariesSkipped;
        stats->uncodable = chars_.uncodable();
        stats->forks = forks_.size();
    }
}

void TextLayers::BuildNames(const std::vector<PieceTrace>& trace, RoadMapWriter* writer, size_t* count) {
    std::vector<RoadNameRecord> records;
    std::vector<int> recordText;  // the text each record was made from
    std::map<std::pair<uint8_t, std::vector<uint8_t>>, uint32_t> known;
    auto recordOf = [&](int text, int nameClass) -> uint32_t {
        RoadNameRecord r;
        r.text = chars_.Codes(text);
        r.length = static_cast<int>(std::min<size_t>(r.text.size(), 255));
        r.text.resize(static_cast<size_t>(r.length));
        r.codePage = static_cast<uint8_t>(chars_.SlotOf(text) | (nameClass << 6));
        const auto [it, isNew] = known.emplace(std::make_pair(r.codePage, r.text), static_cast<uint32_t>(records.size()));
        if (isNew) {
            records.push_back(std::move(r));
            recordText.push_back(text);
        }
        return it->second;
    };
    struct Entry {
        uint32_t record;
        uint8_t attributes;
        uint8_t nibble;
    };
    std::vector<std::vector<Entry>> roadEntries(roads_.roads.size());
    std::vector<int> exitRecord(roads_.roads.size(), -1);
    std::vector<int64_t> nameRecord(roads_.roads.size(), -1);  // the record of each road's name
    for (size_t ri = 0; ri < roadTexts_.size(); ++ri) {
        const RoadTexts& t = roadTexts_[ri];
        if (t.name >= 0) {
            nameRecord[ri] = recordOf(t.name, 0);
            roadEntries[ri].push_back({static_cast<uint32_t>(nameRecord[ri]), NameAttributes(0, true), 0});
        }
        for (int alt : t.alternatives) roadEntries[ri].push_back({recordOf(alt, 0), NameAttributes(1, false), 0});
        for (const auto& [ref, code] : t.refs) {
            roadEntries[ri].push_back({recordOf(ref, 1), NameAttributes(0, true), static_cast<uint8_t>(code << 4)});
        }
        if (t.exit >= 0) exitRecord[ri] = static_cast<int>(recordOf(t.exit, 2));
    }
    // Street indexes: first the records that name no street (road and exit
    // numbers, names only given in another language), then region by
    // region the names of its links in folded order; a name used in two
    // regions has an index in each.
    const size_t regionCount = regions_.size();
    std::vector<std::set<uint32_t>> regionStreets(regionCount);
    for (size_t p = 0; p < pieces_->size(); ++p) {
        if (trace[p].tileNo < 0) continue;
        const int64_t rec = nameRecord[static_cast<size_t>((*pieces_)[p].road)];
        if (rec >= 0) regionStreets[static_cast<size_t>(pieceRegions_[p])].insert(static_cast<uint32_t>(rec));
    }
    std::vector<bool> isStreet(records.size(), false);
    for (const auto& set : regionStreets) {
        for (uint32_t rec : set) isStreet[rec] = true;
    }
    std::vector<uint32_t> streetRecords;
    for (uint32_t rec = 0; rec < records.size(); ++rec) {
        if (!isStreet[rec]) streetRecords.push_back(rec);
    }
    size_t streets = 0;
    regionStreetRecords_.assign(regionCount, {});
    regionFirstStreet_.assign(regionCount, 0);
    for (size_t r = 0; r < regionCount; ++r) {
        regionFirstStreet_[r] = static_cast<uint32_t>(streetRecords.size());
        std::vector<uint32_t> list(regionStreets[r].begin(), regionStreets[r].end());
        std::stable_sort(list.begin(), list.end(), [&](uint32_t a, uint32_t b) {
            return search::CompareFolded(chars_.TextOf(recordText[a]), chars_.TextOf(recordText[b])) < 0;
        });
        for (uint32_t rec : list) {
            records[rec].regions.push_back({static_cast<uint8_t>(std::min<size_t>(r, 127)),
                                            static_cast<uint32_t>(streetRecords.size())});
            streetRecords.push_back(rec);
        }
        regionStreetRecords_[r] = list;
        streets += list.size();
    }
    streetNames_ = streets;
    roadNameRecord_ = nameRecord;
    recordText_ = recordText;
    totalStreets_ = static_cast<uint32_t>(streetRecords.size());
    const RoadNameSection section = BuildRoadNameSection(records, streetRecords, 1);
    *count = records.size();
    roadNameOffsets_.assign(roadTexts_.size(), 0xFFFFFFFFu);
    for (size_t ri = 0; ri < roadTexts_.size(); ++ri) {
        if (nameRecord[ri] >= 0) roadNameOffsets_[ri] = section.offsets[static_cast<size_t>(nameRecord[ri])];
    }

    std::vector<LinkNameTile> tiles(tileLinks_.size());
    for (size_t t = 0; t < tiles.size(); ++t) tiles[t].links.resize(tileLinks_[t]);
    uint8_t maxNames = 0;
    for (size_t p = 0; p < pieces_->size(); ++p) {
        const PieceTrace& tr = trace[p];
        if (tr.tileNo < 0) continue;
        const Piece& pc = (*pieces_)[p];
        const OsmRoad& r = roads_.roads[static_cast<size_t>(pc.road)];
        std::vector<LinkNameEntry>& list = tiles[static_cast<size_t>(tr.tileNo)].links[static_cast<size_t>(tr.link)];
        for (const Entry& e : roadEntries[static_cast<size_t>(pc.road)]) {
            LinkNameEntry n;
            n.id = section.offsets[e.record];
            n.attributes = e.attributes;
            n.hasNibble = e.nibble != 0;
            n.nibble = e.nibble;
            list.push_back(n);
        }
        // The exit number belongs to the link that leaves the junction.
        const bool first = pc.start.kind == EndKind::kReal && pc.start.id == r.nodes.front();
        if (first && exitRecord[static_cast<size_t>(pc.road)] >= 0) {
            LinkNameEntry n;
            n.id = section.offsets[static_cast<size_t>(exitRecord[static_cast<size_t>(pc.road)])];
            n.attributes = NameAttributes(2, true);
            list.push_back(n);
        }
        maxNames = static_cast<uint8_t>(std::max<size_t>(maxNames, list.size()));
    }
    BlockLayerWriter layer("linknames");
    layer.SetSpecificHeader(LinkNameLayerHeader(maxNames));
    for (size_t t = 0; t < tiles.size(); ++t) layer.SetBlock(static_cast<uint32_t>(t), BuildLinkNameBlock(tiles[t]));
    writer->SetLayerSection(TextSections::kLinkNames, layer.Build());
    writer->SetLayerSection(TextSections::kRoadNames, section.bytes);
}

void TextLayers::BuildPlaces(const std::vector<PieceTrace>& trace, RoadMapWriter* writer, OsmBuildStats* stats) {
    std::vector<std::vector<std::vector<uint32_t>>> placeTiles(tileLinks_.size());
    std::vector<std::vector<std::vector<uint32_t>>> refTiles(tileLinks_.size());
    for (size_t t = 0; t < tileLinks_.size(); ++t) {
        placeTiles[t].resize(tileLinks_[t]);
        refTiles[t].resize(tileLinks_[t]);
    }
    for (size_t p = 0; p < pieces_->size(); ++p) {
        const PieceTrace& tr = trace[p];
        if (tr.tileNo < 0) continue;
        const auto [first, second] = sides_[p];
        std::vector<uint32_t>& list = placeTiles[static_cast<size_t>(tr.tileNo)][static_cast<size_t>(tr.link)];
        if (first >= 0 && first == second) {
            list.push_back(static_cast<uint32_t>(first) | kPlaceFirstSide | kPlaceSecondSide);
        } else {
            if (first >= 0) list.push_back(static_cast<uint32_t>(first) | kPlaceFirstSide);
            if (second >= 0) list.push_back(static_cast<uint32_t>(second) | kPlaceSecondSide);
        }
        const int64_t way = roads_.roads[static_cast<size_t>((*pieces_)[p].road)].wayId;
        refTiles[static_cast<size_t>(tr.tileNo)][static_cast<size_t>(tr.link)] = {
            way >= 0 && way <= 0xFFFFFFFEll ? static_cast<uint32_t>(way) : 0xFFFFFFFFu};
    }
    BlockLayerWriter placeLayer("places");
    BlockLayerWriter refLayer("linkrefs");
    refLayer.SetSpecificHeader({0});
    for (size_t t = 0; t < tileLinks_.size(); ++t) {
        placeLayer.SetBlock(static_cast<uint32_t>(t), BuildLinkEntryBlock(placeTiles[t], kNoPlaceId));
        refLayer.SetBlock(static_cast<uint32_t>(t), BuildLinkEntryBlock(refTiles[t], 0xFFFFFFFFu, false));
    }
    writer->SetLayerSection(TextSections::kPlaces, placeLayer.Build());
    BuildPostcodes(trace, writer, stats);
    writer->SetLayerSection(TextSections::kLinkRefs, refLayer.Build());

    PlaceTableSpec table;
    table.countries = places_.countries();
    NameTableSpec names;
    const auto& all = places_.places();
    std::map<std::pair<int, std::vector<uint8_t>>, uint32_t> textIndex;
    std::vector<std::vector<std::pair<uint32_t, int>>> placeTextIndex(all.size());  // name-table text, text id
    const std::vector<uint8_t> placeBytes = PlaceBytes(all);
    const std::vector<uint16_t> nameFlags = PlaceNameFlags(all);
    for (size_t k = 0; k < all.size(); ++k) {
        const PlaceModel::Place& pl = all[k];
        table.nameFlags.push_back(nameFlags[k]);
        table.groupIndex.push_back(static_cast<uint32_t>(k));
        table.groups.push_back(static_cast<uint32_t>(k));
        table.placeNames.push_back(static_cast<uint32_t>(k));
        table.parents.push_back(pl.parent >= 0 ? static_cast<uint32_t>(pl.parent) : 0xFFFFFFFFu);
        table.placeBytes.push_back(placeBytes[k]);
        std::vector<NameTableVariant> variants;
        for (int text : placeTexts_[k]) {
            // Equal texts share their entry, so that places of one name
            // read as one name (the city list lists them together).
            std::vector<uint8_t> codes = chars_.Codes(text);
            codes.resize(std::min<size_t>(codes.size(), 255));
            const int slot = chars_.SlotOf(text);
            const auto [it, isNew] = textIndex.emplace(std::make_pair(slot, codes), static_cast<uint32_t>(names.texts.size()));
            if (isNew) {
                NameTableText nt;
                nt.length = static_cast<int>(codes.size());
                nt.chars = std::move(codes);
                names.texts.push_back(std::move(nt));
            }
            variants.push_back({0, static_cast<uint8_t>(slot), it->second});
            placeTextIndex[k].emplace_back(it->second, text);
        }
        names.names.push_back(std::move(variants));
    }
    writer->SetLayerSection(TextSections::kPlaceTable, BuildPlaceTableSection(table));
    writer->SetLayerSection(TextSections::kNameTable, BuildNameTableSection(names));
    BuildCities(placeTextIndex, writer, stats);
}

// The city table: every named town, village, hamlet, district and suburb
// (places of levels 3 and 4) is city i, its place word i (kind 0, the
// place); each distinct text of its names is one area entry of its
// region. Entries run region by region in folded order, so equal names
// stand together; each region gets a trie, and the root one of all.
void TextLayers::BuildCities(const std::vector<std::vector<std::pair<uint32_t, int>>>& placeTexts, RoadMapWriter* writer,
                             OsmBuildStats* stats) {
    const auto& all = places_.places();
    const std::vector<uint16_t> tokenCodes = chars_.TokenCodes();
    struct Candidate {
        uint32_t text;
        int textId;
        uint32_t city;
        int region;
    };
    AreaTableSpec spec;
    std::vector<Candidate> candidates;
    cityPlaces_.clear();
    auto isCity = [&](size_t k) { return (all[k].level == 3 || all[k].level == 4) && !placeTexts[k].empty(); };
    for (size_t k = 0; k < all.size(); ++k) {
        if (!isCity(k)) continue;
        // A town's node inside the boundary of the same name marks that
        // city's centre: it is no second city.
        bool centre = false;
        if (all[k].node) {
            const std::string& name = TagValue(all[k].tags, "name");
            for (int q = places_.PlaceAt(all[k].lon, all[k].lat), guard = 0; q >= 0 && guard < 64;
                 q = all[static_cast<size_t>(q)].parent, ++guard) {
                const auto& area = all[static_cast<size_t>(q)];
                centre = centre || (!area.node && isCity(static_cast<size_t>(q)) && TagValue(area.tags, "name") == name);
            }
        }
        if (centre) continue;
        const uint32_t city = static_cast<uint32_t>(spec.placeWords.size());
        spec.placeWords.push_back(static_cast<uint32_t>(k) & 0xFFFFFF);
        cityPlaces_.push_back(static_cast<uint32_t>(k));
        std::vector<std::u16string> seen;
        for (const auto& [text, id] : placeTexts[k]) {
            const std::u16string& t = chars_.TextOf(id);
            if (std::find(seen.begin(), seen.end(), t) != seen.end()) continue;
            seen.push_back(t);
            candidates.push_back({text, id, city, RegionOfPlace(static_cast<int>(k))});
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
        if (a.region != b.region) return a.region < b.region;
        const int folded = search::CompareFolded(chars_.TextOf(a.textId), chars_.TextOf(b.textId));
        if (folded != 0) return folded < 0;
        if (a.text != b.text) return a.text < b.text;
        return a.city < b.city;
    });
    const size_t regionCount = regions_.size();
    spec.regionKeys.resize(regionCount);
    for (size_t r = 0; r < regionCount; ++r) {
        spec.regionKeys[r] = {regions_[r].place >= 0 ? static_cast<uint32_t>(regions_[r].place) : 0u};
    }
    // A city belongs to the region whose keys hold it or a place above
    // it: places outside every country (all of them on a card without
    // countries) stand at the top themselves, so they are keys of the
    // region they count to.
    for (size_t k = 0; k < all.size(); ++k) {
        if (all[k].parent >= 0 || CountryRegion(static_cast<int>(k)) >= 0) continue;
        auto& keys = spec.regionKeys[static_cast<size_t>(RegionOfPlace(static_cast<int>(k)))];
        if (std::find(keys.begin(), keys.end(), static_cast<uint32_t>(k)) == keys.end()) {
            keys.push_back(static_cast<uint32_t>(k));
        }
    }
    spec.regionLists.resize(regionCount);
    spec.tries.resize(regionCount + 1);
    for (const Candidate& c : candidates) {
        const uint32_t entry = static_cast<uint32_t>(spec.entries.size());
        AreaEntrySpec e;
        e.text = c.text;
        e.slot = static_cast<uint8_t>(chars_.SlotOf(c.textId));
        e.reference = c.city;
        spec.entries.push_back(e);
        spec.regionLists[static_cast<size_t>(c.region)].push_back(entry);
        for (NameTrieEntry& t : NameTriePaths(chars_.TextOf(c.textId), entry, tokenCodes)) {
            spec.tries[static_cast<size_t>(c.region)].push_back(t);
            spec.tries[regionCount].push_back(std::move(t));
        }
    }
    writer->SetLayerSection(TextSections::kAreaTable, BuildAreaTableSection(spec));
    if (stats) {
        stats->cities = spec.placeWords.size();
        stats->cityNames = spec.entries.size();
    }
}

// Postcodes, region by region: the codes of link sides, of addresses and
// of postcode areas, the same ascending codes in both sets. Set 0 places
// each code at the middle of its addresses, else of its links, else of
// its area, and the link table gives it the link nearest that point among
// the links carrying it (else among the region's links). The postcode
// layer numbers codes over set 1 of all regions.
void TextLayers::BuildPostcodes(const std::vector<PieceTrace>& trace, RoadMapWriter* writer, OsmBuildStats* stats) {
    struct Sum {
        int64_t lon = 0, lat = 0, n = 0;
        void Add(int32_t x, int32_t y) {
            lon += x;
            lat += y;
            ++n;
        }
        std::pair<int32_t, int32_t> Mean() const {
            return {static_cast<int32_t>(lon / n), static_cast<int32_t>(lat / n)};
        }
    };
    struct CodeInfo {
        Sum addresses, links, area;
        std::vector<size_t> pieces;
        uint32_t index = 0;  // in its region's sets
    };
    const size_t regionCount = regions_.size();
    std::vector<std::map<std::string, CodeInfo>> byRegion(regionCount);
    std::vector<std::vector<size_t>> regionPieces(regionCount);
    // A piece's middle point, absolute.
    auto middle = [&](size_t p) {
        const Piece& pc = (*pieces_)[p];
        const Pt& m = pc.pts[pc.pts.size() / 2];
        return std::make_pair(m.x + originLon_, m.y + originLat_);
    };
    for (size_t p = 0; p < pieces_->size(); ++p) {
        if (trace[p].tileNo < 0) continue;
        const size_t r = static_cast<size_t>(pieceRegions_[p]);
        regionPieces[r].push_back(p);
        for (const std::string& c : postcodeSides_[p]) {
            if (c.empty()) continue;
            CodeInfo& info = byRegion[r][c];
            if (info.pieces.empty() || info.pieces.back() != p) {
                info.pieces.push_back(p);
                const auto [x, y] = middle(p);
                info.links.Add(x, y);
            }
        }
    }
    for (const OsmPostcodePoint& a : placeSet_.addressPostcodes) {
        const std::string c = StorablePostcode(a.code);
        if (c.empty()) continue;
        byRegion[static_cast<size_t>(RegionOfPlace(places_.PlaceAt(a.lon, a.lat)))][c].addresses.Add(a.lon, a.lat);
    }
    for (const OsmArea& a : placeSet_.postcodeAreas) {
        std::string c = TagValue(a.tags, "postal_code");
        if (c.empty()) c = TagValue(a.tags, "addr:postcode");
        c = StorablePostcode(c);
        OsmBox box;
        if (c.empty() || !OuterBox(a.polygons, &box)) continue;
        const int32_t x = static_cast<int32_t>((int64_t{box.minLon} + box.maxLon) / 2);
        const int32_t y = static_cast<int32_t>((int64_t{box.minLat} + box.maxLat) / 2);
        byRegion[static_cast<size_t>(RegionOfPlace(places_.PlaceAt(x, y)))][c].area.Add(x, y);
    }

    PostcodeTableSpec table;
    table.regions.resize(regionCount);
    table.linkTable = true;
    std::vector<uint32_t> before(regionCount + 1, 0);
    postcodeNumbers_.assign(regionCount, {});
    postcodeLinks_.clear();
    for (size_t r = 0; r < regionCount; ++r) {
        PostcodeRegionSpec& region = table.regions[r];
        auto& codes = byRegion[r];
        std::vector<std::string> list;
        for (auto& [c, info] : codes) {
            info.index = static_cast<uint32_t>(list.size());
            list.push_back(c);
        }
        PostcodeSetSpec set;
        ChoosePostcodeForm(list, &set, &region.flags);
        region.flags |= 0x01;  // shown in addresses
        set.codes = list;
        region.sets[1] = set;
        for (const auto& [c, info] : codes) {
            const Sum& from = info.addresses.n ? info.addresses : info.links.n ? info.links : info.area;
            const auto [x, y] = from.Mean();
            set.positions.push_back({static_cast<uint32_t>(x - originLon_), static_cast<uint32_t>(y - originLat_)});
            // The link for the code: the nearest that carries it, else
            // the region's nearest.
            const std::vector<size_t>& near = info.pieces.empty() ? regionPieces[r] : info.pieces;
            const double cosLat = std::cos(y * 1e-5 * M_PI / 180);
            double best = -1;
            size_t chosen = 0;
            for (size_t p : near) {
                const auto [px, py] = middle(p);
                const double dx = (px - x) * cosLat, dy = py - y;
                const double d = dx * dx + dy * dy;
                if (best < 0 || d < best) {
                    best = d;
                    chosen = p;
                }
            }
            TileLink position;
            if (best >= 0) {
                const Piece& pc = (*pieces_)[chosen];
                set.links.push_back({static_cast<uint16_t>(trace[chosen].link & 0x3FFF), static_cast<int16_t>(pc.column),
                                     static_cast<int16_t>(pc.row)});
                position = {true, static_cast<int16_t>(pc.column), static_cast<int16_t>(pc.row),
                            static_cast<uint16_t>(trace[chosen].link & 0x3FFF)};
            }
            postcodeNumbers_[r][c] = before[r] + info.index;
            postcodeLinks_.push_back(position);
        }
        // A region has link records for every code or for none.
        if (set.links.size() != list.size()) set.links.clear();
        region.sets[0] = std::move(set);
        before[r + 1] = before[r] + static_cast<uint32_t>(list.size());
    }
    if (stats) stats->postcodes = before[regionCount];

    BlockLayerWriter layer("postcodes");
    std::vector<std::vector<std::vector<uint32_t>>> tiles(tileLinks_.size());
    for (size_t t = 0; t < tileLinks_.size(); ++t) tiles[t].resize(tileLinks_[t]);
    for (size_t p = 0; p < pieces_->size(); ++p) {
        const PieceTrace& tr = trace[p];
        if (tr.tileNo < 0) continue;
        const size_t r = static_cast<size_t>(pieceRegions_[p]);
        auto number = [&](const std::string& c) -> int64_t {
            if (c.empty()) return -1;
            const auto it = byRegion[r].find(c);
            return it == byRegion[r].end() ? -1 : int64_t{before[r]} + it->second.index;
        };
        const int64_t first = number(postcodeSides_[p][0]), second = number(postcodeSides_[p][1]);
        std::vector<uint32_t>& list = tiles[static_cast<size_t>(tr.tileNo)][static_cast<size_t>(tr.link)];
        if (first >= 0 && first == second) {
            list.push_back(static_cast<uint32_t>(first) | kPlaceFirstSide | kPlaceSecondSide);
        } else {
            if (first >= 0) list.push_back(static_cast<uint32_t>(first) | kPlaceFirstSide);
            if (second >= 0) list.push_back(static_cast<uint32_t>(second) | kPlaceSecondSide);
        }
    }
    for (size_t t = 0; t < tileLinks_.size(); ++t) {
        layer.SetBlock(static_cast<uint32_t>(t), BuildLinkEntryBlock(tiles[t], kNoPlaceId));
    }
    writer->SetLayerSection(TextSections::kPostcodes, layer.Build());
    writer->SetLayerSection(TextSections::kPostcodeTable, BuildPostcodeTableSection(table));
}

}  // namespace nav::cardbuilder
