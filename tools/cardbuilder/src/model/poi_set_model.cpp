// Point-of-interest sets from an extract: the objects a set's tags take,
// cut into the set's own tiles, named in the code page that holds their
// name, listed in name order and indexed by the first letters of their
// words as the point name search looks them up.
#include "nav/cardbuilder/osm_poi_sets.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "nav/cardbuilder/container_writer.h"
#include "nav/cardbuilder/poi_file_writers.h"
#include "nav/cardbuilder/poi_set_writer.h"
#include "nav/text/collation.h"
#include "nav/text/text.h"

namespace nav::cardbuilder {

// Named apart from the library's other files, which share unity builds.
namespace poi_set_model {
namespace {

constexpr int32_t kPoiSetTile = 4000;  // level-0 tile, 1e-5 degree
// A name reference holds six bits of length.
constexpr size_t kPoiSetNameMax = 63;
constexpr size_t kPoiSetTextMax = 255;
constexpr uint32_t kEntrySeveralWords = 1u << 31;
constexpr uint32_t kEntryStartsRun = 1u << 29;

int32_t FloorDiv(int64_t v, int32_t d) {
    int64_t q = v / d;
    if (v % d != 0 && v < 0) --q;
    return static_cast<int32_t>(q);
}

std::string_view Tag(const TagList& tags, std::string_view key) {
    for (const auto& [k, v] : tags) {
        if (k == key) return v;
    }
    return {};
}

// The first of the keys that the object carries with a value.
std::string_view FirstTag(const TagList& tags, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
        const std::string_view v = Tag(tags, key);
        if (!v.empty()) return v;
    }
    return {};
}

// The set's name is a file name in the card's set folder: nothing that
// leads out of it or that a file system reads as more than a name.
bool PlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    }
    return true;
}

// Byte of each character a single-byte code page holds, from its decoder.
using Encoder = std::unordered_map<char16_t, uint8_t>;

Encoder Invert(const std::array<char16_t, 256>& decoded) {
    Encoder e;
    // Byte 0 would end the text; the first byte of a character wins.
    for (int b = 1; b < 256; ++b) e.emplace(decoded[static_cast<size_t>(b)], static_cast<uint8_t>(b));
    return e;
}

std::array<uint8_t, 256> AllBytes() {
    std::array<uint8_t, 256> bytes{};
    for (int b = 0; b < 256; ++b) bytes[static_cast<size_t>(b)] = static_cast<uint8_t>(b);
    return bytes;
}

const std::array<Encoder, kCodePageCount>& NameEncoders() {
    static const std::array<Encoder, kCodePageCount> encoders = [] {
        std::array<Encoder, kCodePageCount> out;
        const std::array<uint8_t, 256> bytes = AllBytes();
        for (int page = 0; page < kCodePageCount; ++page) {
            std::array<char16_t, 256> decoded{};
            CodePageToUtf16(page, bytes, decoded);
            out[static_cast<size_t>(page)] = Invert(decoded);
        }
        return out;
    }();
    return encoders;
}

const Encoder& TextEncoder() {
    static const Encoder encoder = [] {
        std::array<char16_t, 256> decoded{};
        DefaultCodePageToUtf16(AllBytes(), decoded);
        return Invert(decoded);
    }();
    return encoder;
}

// The characters of a UTF-8 text, a character beyond 16 bits standing as
// one '?' (no code page holds it).
std::u16string Characters(std::string_view utf8) {
    const std::u16string units = Utf8ToUtf16String(utf8);
    std::u16string out;
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            ++i;
            out.push_back(u'?');
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            out.push_back(u'?');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::vector<uint8_t> Encode(const Encoder& encoder, std::u16string_view text, size_t max) {
    std::vector<uint8_t> out;
    for (char16_t c : text) {
        if (out.size() == max) break;
        const auto it = encoder.find(c);
        out.push_back(it != encoder.end() ? it->second : static_cast<uint8_t>('?'));
    }
    return out;
}

// A point's name in the first code page that holds all of it (page 0,
// with '?' for what it lacks, when none does).
struct EncodedName {
    uint8_t codePage = 0;
    std::vector<uint8_t> bytes;
    std::u16string text;  // as the readers decode the bytes
};

EncodedName EncodeName(std::string_view utf8) {
    std::u16string chars = Characters(utf8);
    if (chars.size() > kPoiSetNameMax) chars.resize(kPoiSetNameMax);
    const auto& encoders = NameEncoders();
    EncodedName out;
    for (int page = 0; page < kCodePageCount; ++page) {
        const Encoder& e = encoders[static_cast<size_t>(page)];
        if (std::all_of(chars.begin(), chars.end(), [&](char16_t c) { return e.count(c) != 0; })) {
            out.codePage = static_cast<uint8_t>(page);
            break;
        }
    }
    out.bytes = Encode(encoders[out.codePage], chars, kPoiSetNameMax);
    out.text.resize(out.bytes.size());
    CodePageToUtf16(out.codePage, out.bytes, out.text);
    return out;
}

std::vector<uint8_t> EncodeText(std::string_view utf8) {
    return Encode(TextEncoder(), Characters(utf8), kPoiSetTextMax);
}

// The eight detail texts: street and number, postcode, city, phone,
// website, opening hours, operator, e-mail.
std::array<std::vector<uint8_t>, 8> DetailTexts(const TagList& tags) {
    const std::string_view street = Tag(tags, "addr:street"), number = Tag(tags, "addr:housenumber");
    std::string address(street);
    if (!street.empty() && !number.empty()) address += ' ';
    address += number;
    return {EncodeText(address),
            EncodeText(Tag(tags, "addr:postcode")),
            EncodeText(Tag(tags, "addr:city")),
            EncodeText(FirstTag(tags, {"phone", "contact:phone"})),
            EncodeText(FirstTag(tags, {"website", "contact:website"})),
            EncodeText(Tag(tags, "opening_hours")),
            EncodeText(Tag(tags, "operator")),
            EncodeText(FirstTag(tags, {"email", "contact:email"}))};
}

// Word starts as the point name search walks them: the name's start and
// every character after a space.
std::vector<size_t> WordStarts(std::u16string_view name) {
    std::vector<size_t> starts;
    if (name.empty()) return starts;
    starts.push_back(0);
    for (size_t i = 1; i < name.size(); ++i) {
        if (name[i - 1] == u' ') starts.push_back(i);
    }
    return starts;
}

// The detail group of the word at `start`: the primary weight of its
// first letter under the name's language, flagged when every reading of
// that letter, in any language, is a letter of its own, as the keys of a
// typed letter are. Nothing for a word without a letter.
std::optional<std::pair<uint8_t, bool>> GroupOfWord(std::u16string_view name, size_t start, uint8_t language) {
    size_t pos = start;
    for (; pos < name.size(); ++pos) {
        const char16_t c1 = pos + 1 < name.size() ? name[pos + 1] : 0;
        const char16_t c2 = pos + 2 < name.size() ? name[pos + 2] : 0;
        CollationElements elements{};
        CollateChar(language, name[pos], c1, c2, elements);
        if (elements[0].primary != 0) break;
    }
    if (pos >= name.size()) return std::nullopt;
    const char16_t c1 = pos + 1 < name.size() ? name[pos + 1] : 0;
    const char16_t c2 = pos + 2 < name.size() ? name[pos + 2] : 0;
    MatchWays ways;
    MatchWayLengths consumed;
    GetMatchAlternatives(language, name[pos], c1, c2, ways, consumed);
    const auto key = static_cast<uint8_t>(ways[0][0].primary & kSearchKeyPrimaryMask);
    if (key == 0) return std::nullopt;
    bool flag = ways[0][0].secondary != 1;
    std::array<uint8_t, 64> keys{};
    const size_t n = GetSearchKeys(name.substr(pos), keys);
    for (size_t k = 0; k < n; ++k) {
        if ((keys[k] & kSearchKeyPrimaryMask) == key) flag = (keys[k] & kSearchKeyOwnLetter) != 0;
    }
    return std::make_pair(key, flag);
}

struct SetPoint {
    int32_t tileX = 0, tileY = 0;  // the main map's tiles
    int16_t pointX = 0, pointY = 0;
    size_t source = 0;  // in the point set
};

bool WriteOneSet(const OsmPointSet& points, const OsmPoiSetRequest& request, int32_t mapOriginLon,
                 int32_t mapOriginLat, const std::filesystem::path& folder, size_t* count, std::string* error) {
    std::vector<SetPoint> taken;
    for (size_t i = 0; i < points.points.size(); ++i) {
        const OsmPoint& p = points.points[i];
        if (!PoiSetMatches(request, p.tags)) continue;
        if (request.inside && !request.inside(p.lon, p.lat)) continue;
        const int64_t x = int64_t{p.lon} - mapOriginLon, y = int64_t{p.lat} - mapOriginLat;
        SetPoint s;
        s.tileX = FloorDiv(x, kPoiSetTile);
        s.tileY = FloorDiv(y, kPoiSetTile);
        s.pointX = static_cast<int16_t>(x - int64_t{s.tileX} * kPoiSetTile);
        s.pointY = static_cast<int16_t>(y - int64_t{s.tileY} * kPoiSetTile);
        s.source = i;
        taken.push_back(s);
    }
    // The set's origin is the lower left of its own tiles; records go tile
    // by tile, rows from the south, columns from the west.
    int32_t originX = 0, originY = 0;
    if (!taken.empty()) {
        originX = taken[0].tileX;
        originY = taken[0].tileY;
        for (const SetPoint& s : taken) {
            originX = std::min(originX, s.tileX);
            originY = std::min(originY, s.tileY);
        }
    }
    for (const SetPoint& s : taken) {
        if (s.tileX - originX > 0x7FFF || s.tileY - originY > 0x7FFF) {
            *error = "poi set " + request.name + ": its points spread over more tiles than a set can number";
            return false;
        }
    }
    std::stable_sort(taken.begin(), taken.end(), [](const SetPoint& a, const SetPoint& b) {
        return a.tileY != b.tileY ? a.tileY < b.tileY : a.tileX < b.tileX;
    });

    PoiSetSpec spec;
    std::vector<EncodedName> names;
    std::vector<bool> named;
    for (const SetPoint& s : taken) {
        const auto x = static_cast<int16_t>(s.tileX - originX), y = static_cast<int16_t>(s.tileY - originY);
        if (spec.tiles.empty() || spec.tiles.back().x != x || spec.tiles.back().y != y) {
            PoiSetTile t;
            t.x = x;
            t.y = y;
            t.firstRecord = static_cast<uint32_t>(spec.records.size());
            spec.tiles.push_back(t);
        }
        PoiSetTile& tile = spec.tiles.back();
        if (tile.points.size() == 0xFFFF) {
            *error = "poi set " + request.name + ": more than 65535 points in one tile";
            return false;
        }
        const TagList& tags = points.points[s.source].tags;
        // A set lists every object it takes; one without a name is known
        // by its brand or operator, else listed without a name.
        EncodedName name = EncodeName(FirstTag(tags, {"name", "brand", "operator"}));
        PoiSetRecord r;
        r.tile = static_cast<uint32_t>(spec.tiles.size() - 1);
        r.entry = static_cast<uint16_t>(tile.points.size());
        r.codePage = name.codePage;
        r.name = name.bytes;
        r.texts = DetailTexts(tags);
        tile.points.push_back({s.pointX, s.pointY});
        spec.records.push_back(std::move(r));
        names.push_back(std::move(name));
    }

    std::vector<uint32_t> order(spec.records.size());
    for (size_t r = 0; r < order.size(); ++r) order[r] = static_cast<uint32_t>(r);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return CompareNames(names[a].text, names[a].codePage, names[b].text, names[b].codePage) < 0;
    });
    // Groups by key, a key's plain group before its flagged one (a search
    // for the plain letter takes the key's first group).
    std::map<std::pair<uint8_t, bool>, std::vector<uint32_t>> groups;
    for (size_t p = 0; p < order.size(); ++p) {
        const uint32_t r = order[p];
        spec.list.push_back({r, spec.records[r].name});
        const EncodedName& name = names[r];
        const std::vector<size_t> starts = WordStarts(name.text);
        std::set<std::pair<uint8_t, bool>> keys;
        for (size_t start : starts) {
            if (const auto g = GroupOfWord(name.text, start, name.codePage)) keys.insert(*g);
        }
        const uint32_t word = (starts.size() > 1 ? kEntrySeveralWords : 0u) | kEntryStartsRun |
                              uint32_t{name.codePage} << 24 | static_cast<uint32_t>(p);
        for (const auto& k : keys) groups[k].push_back(word);
    }
    if (groups.size() > 255) {
        *error = "poi set " + request.name + ": names start with more letters than a set can index";
        return false;
    }
    for (auto& [k, entries] : groups) {
        PoiSetGroup g;
        g.key = k.first;
        g.flag = k.second;
        g.entries = std::move(entries);
        spec.groups.push_back(std::move(g));
    }

    ContainerOptions options;
    options.originLon = options.lowerLeftLon = mapOriginLon + originX * kPoiSetTile;
    options.originLat = options.lowerLeftLat = mapOriginLat + originY * kPoiSetTile;
    int32_t lastX = 0, lastY = 0;
    for (const PoiSetTile& t : spec.tiles) {
        lastX = std::max<int32_t>(lastX, t.x);
        lastY = std::max<int32_t>(lastY, t.y);
    }
    options.upperRightLon = options.lowerLeftLon + (lastX + 1) * kPoiSetTile;
    options.upperRightLat = options.lowerLeftLat + (lastY + 1) * kPoiSetTile;
    const PoiSetSections sections = BuildPoiSetSections(spec);
    ContainerWriter writer(options);
    writer.AddSection(sections.tileIndex);
    writer.AddSection(sections.poiFile);
    writer.AddSection(sections.details);
    writer.AddSection(sections.blocks);
    std::string why;
    if (!writer.WriteFile(folder / (request.name + ".upi"), &why)) {
        *error = "poi set " + request.name + ": " + why;
        return false;
    }
    const BmpPicture icon = request.hasIcon ? request.icon : PoiSetIconForName(request.name);
    if (!WritePoiSetIcon(folder, request.name, icon, &why)) {
        *error = "poi set " + request.name + ": " + why;
        return false;
    }
    *count = spec.records.size();
    return true;
}

}  // namespace
}  // namespace poi_set_model

bool ParsePoiSetRequest(const std::string& text, OsmPoiSetRequest* out, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = "bad poi set '" + text + "': " + why;
        return false;
    };
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return fail("expected NAME:KEY=VALUE[|KEY=VALUE...]");
    OsmPoiSetRequest r;
    r.name = text.substr(0, colon);
    if (!poi_set_model::PlainFileName(r.name)) return fail("the name must be a plain file name");
    const std::string rules = text.substr(colon + 1);
    if (rules.empty()) return fail("no KEY=VALUE");
    size_t start = 0;
    while (true) {
        const size_t bar = rules.find('|', start);
        const std::string item = rules.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        const size_t eq = item.find('=');
        if (eq == std::string::npos || eq == 0 || eq + 1 == item.size()) {
            return fail("'" + item + "' is not KEY=VALUE");
        }
        r.rules.push_back({item.substr(0, eq), item.substr(eq + 1)});
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    *out = std::move(r);
    return true;
}

bool PoiSetMatches(const OsmPoiSetRequest& request, const TagList& tags) {
    for (const PoiSetTagRule& rule : request.rules) {
        for (const auto& [k, v] : tags) {
            if (k != rule.key) continue;
            if (rule.value == "*" ? v != "no" : v == rule.value) return true;
        }
    }
    return false;
}

std::vector<OsmPoiSetRequest> GuideSetRequests() {
    std::vector<OsmPoiSetRequest> sets(2);
    const std::vector<PoiSetTagRule> sites = {{"tourism", "camp_site"}, {"tourism", "caravan_site"}};
    sets[0].name = "Halvek_UK";
    sets[0].rules = sites;
    sets[0].country = "gb";
    sets[0].hasIcon = true;
    sets[0].icon = PoiSetIcon(0x1E4FA0, 0xFFFFFF);
    sets[1].name = "Brisel_EU";
    sets[1].rules = sites;
    sets[1].hasIcon = true;
    sets[1].icon = PoiSetIcon(0xB22222, 0xFFD700);
    return sets;
}

bool WriteOsmPoiSets(const OsmPointSet& points, const std::vector<OsmPoiSetRequest>& requests,
                     int32_t mapOriginLon, int32_t mapOriginLat, const std::filesystem::path& cardDir,
                     std::vector<OsmPoiSetStats>* stats, std::string* error) {
    std::string ignored;
    std::string& why = error ? *error : ignored;
    std::set<std::string> seen;
    for (const OsmPoiSetRequest& r : requests) {
        if (!poi_set_model::PlainFileName(r.name)) {
            why = "poi set '" + r.name + "': the name must be a plain file name";
            return false;
        }
        // Two sets of one name would write one file.
        if (!seen.insert(r.name).second) {
            why = "poi set " + r.name + " given twice";
            return false;
        }
    }
    if (requests.empty()) return true;
    const std::filesystem::path folder = cardDir / "upidb";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        why = "cannot create " + folder.string() + ": " + ec.message();
        return false;
    }
    for (const OsmPoiSetRequest& r : requests) {
        size_t count = 0;
        if (!poi_set_model::WriteOneSet(points, r, mapOriginLon, mapOriginLat, folder, &count, &why)) return false;
        if (stats) stats->push_back({r.name, count});
    }
    return true;
}

}  // namespace nav::cardbuilder
