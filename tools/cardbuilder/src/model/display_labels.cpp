#include "model/display_labels.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <string>
#include <unordered_map>

#include "model/text_layers.h"

namespace nav::cardbuilder {

namespace {

// Map units per pixel at the finest scale of each coarse level (as the
// road simplification).
double UnitsPerPixel(int level) { return kFinestScale[level] / 4429.1339 / 1.11319; }
// A road number goes on polylines at least this many pixels long.
constexpr double kMinLabelPixels = 150;

// The tile of a map point at a level and the point in its units.
DisplayTileKey TileOf(int level, int64_t x, int64_t y, DisplayPoint* p) {
    const int64_t unit = Unit(level);
    const int64_t size = kTilePoints * unit;
    const int64_t c = FloorDiv(x, size), r = FloorDiv(y, size);
    p->x = static_cast<uint16_t>(std::clamp<int64_t>((x - c * size) / unit, 0, kTilePoints - 1));
    p->y = static_cast<uint16_t>(std::clamp<int64_t>((y - r * size) / unit, 0, kTilePoints - 1));
    return {level, static_cast<int32_t>(c), static_cast<int32_t>(r)};
}

bool IsNumberedHighway(const std::string& h) { return h == "motorway" || h == "trunk" || h == "primary"; }

// The road numbers of a way, each once: its ref and int_ref items without
// their direction letter. Own texts are single bytes, so numbers beyond
// ASCII stay off.
std::vector<std::string> RoadNumbersOf(const OsmRoad& r) {
    std::vector<std::string> items = SplitList(r.ref);
    for (const std::string& i : SplitList(TagValue(r.tags, "int_ref"))) items.push_back(i);
    std::vector<std::string> out;
    for (const std::string& item : items) {
        const std::string number = SplitDirection(item).first;
        if (!IsRoadNumber(number) ||
            std::any_of(number.begin(), number.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) ||
            std::find(out.begin(), out.end(), number) != out.end())
            continue;
        out.push_back(number);
    }
    return out;
}

// Where along its polyline the n-th number of a road goes: the numbers of
// one road share its pieces, so each takes its own spot, away from the
// name a quarter along.
double NumberFraction(size_t n) {
    static constexpr double kAlong[] = {0.5, 0.7, 0.85, 0.6, 0.8, 0.9};
    return kAlong[std::min<size_t>(n, std::size(kAlong) - 1)];
}

double Length(const std::vector<Pt>& line) {
    double n = 0;
    for (size_t i = 1; i < line.size(); ++i)
        n += std::hypot(double(line[i].x - line[i - 1].x), double(line[i].y - line[i - 1].y));
    return n;
}

// The point a fraction of the way along a polyline.
Pt PointAlong(const std::vector<Pt>& line, double fraction) {
    const double half = Length(line) * fraction;
    double walked = 0;
    for (size_t i = 1; i < line.size(); ++i) {
        const double step = std::hypot(double(line[i].x - line[i - 1].x), double(line[i].y - line[i - 1].y));
        if (walked + step >= half && step > 0) {
            const double t = (half - walked) / step;
            return Pt{static_cast<int32_t>(std::lround(line[i - 1].x + t * (line[i].x - line[i - 1].x))),
                      static_cast<int32_t>(std::lround(line[i - 1].y + t * (line[i].y - line[i - 1].y)))};
        }
        walked += step;
    }
    return line.front();
}

}  // namespace

bool IsRoadNumber(const std::string& text) {
    if (text.empty() || text.size() > 16) return false;
    bool digit = false;
    size_t letters = 0;  // of the word in hand, while it holds no digit
    bool wordHasDigit = false;
    for (size_t i = 0; i <= text.size(); ++i) {
        const unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
        if (c == ' ') {
            if (!wordHasDigit && letters >= 4) return false;
            letters = 0;
            wordHasDigit = false;
        } else if (c >= '0' && c <= '9') {
            digit = wordHasDigit = true;
        } else if (std::isalpha(c) || c >= 0x80) {
            ++letters;
        }
    }
    return digit;
}

int PlaceLabelClass(const std::string& place) {
    if (place == "city") return 1;
    if (place == "town") return 2;
    if (place == "village" || place == "suburb") return 3;
    if (place == "quarter" || place == "neighbourhood" || place == "hamlet") return 4;
    return 0;
}

int PlaceLabelTopLevel(int labelClass) {
    switch (labelClass) {
        case 1: return 3;
        case 2: return 2;
        case 3: return 1;
        case 4: return 0;
        default: return -1;
    }
}

void AddPlaceLabels(const OsmPlaceSet& places, int32_t originLon, int32_t originLat,
                    const DisplayTextEncoder& encode, std::map<DisplayTileKey, AreaBlockContent>* tiles,
                    DisplayBuildStats* stats) {
    for (const OsmPlaceNode& node : places.placeNodes) {
        const int labelClass = PlaceLabelClass(node.place);
        const std::string& name = TagValue(node.tags, "name");
        if (labelClass == 0 || name.empty()) continue;
        int slot = 0;
        std::vector<uint8_t> codes;
        if (!encode(name, &slot, &codes) || codes.size() > 255) {
            ++stats->placeLabelsUncodable;
            continue;
        }
        ++stats->placeLabels;
        for (int level = 0; level <= PlaceLabelTopLevel(labelClass); ++level) {
            DisplayPlaceLabel label;
            label.labelClass = static_cast<uint8_t>(labelClass);
            label.codePage = static_cast<uint8_t>(slot);
            label.text.assign(codes.begin(), codes.end());
            const DisplayTileKey key =
                TileOf(level, int64_t{node.lon} - originLon, int64_t{node.lat} - originLat, &label.point);
            (*tiles)[key].labels.push_back(std::move(label));
        }
    }
}

namespace {

// Polylines of pieces sharing a key, joined where exactly two of them meet;
// fn(line, most important level of its pieces, first piece).
template <typename Fn>
void JoinedLines(const std::vector<Piece>& pieces, const std::vector<size_t>& ids, Fn fn) {
    auto key = [](const Pt& p) { return (int64_t{p.x} << 32) ^ static_cast<uint32_t>(p.y); };
    std::unordered_multimap<int64_t, size_t> ends;
    for (size_t i : ids) {
        ends.insert({key(pieces[i].pts.front()), i});
        ends.insert({key(pieces[i].pts.back()), i});
    }
    std::unordered_map<size_t, char> used;
    auto other = [&](const Pt& at, size_t self) -> size_t {
        if (ends.count(key(at)) != 2) return SIZE_MAX;
        auto [lo, hi] = ends.equal_range(key(at));
        for (auto it = lo; it != hi; ++it)
            if (it->second != self && !used[it->second]) return it->second;
        return SIZE_MAX;
    };
    for (size_t i : ids) {
        if (used[i]) continue;
        used[i] = 1;
        std::vector<Pt> line = pieces[i].pts;
        int group = pieces[i].level;
        for (int dir = 0; dir < 2; ++dir) {
            for (size_t n = other(line.back(), i); n != SIZE_MAX; n = other(line.back(), n)) {
                used[n] = 1;
                group = std::min(group, pieces[n].level);
                std::vector<Pt> next = pieces[n].pts;
                if (!(next.front() == line.back())) std::reverse(next.begin(), next.end());
                line.insert(line.end(), next.begin() + 1, next.end());
                if (line.front() == line.back()) break;
            }
            std::reverse(line.begin(), line.end());
        }
        fn(line, group, i);
    }
}

}  // namespace

void AddCoarseRoadLabels(const OsmRoadSet& roads, const std::vector<uint32_t>* nameIds,
                         const std::vector<Piece>& pieces,
                         std::map<DisplayTileKey, RoadBlockContent>* tiles, DisplayBuildStats* stats) {
    std::map<std::string, std::vector<size_t>> byRef;
    std::map<std::string, size_t> refSlot;  // the number's lowest place in its roads' lists
    std::map<uint32_t, std::vector<size_t>> byName;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        if (p.road < 0 || static_cast<size_t>(p.road) >= roads.roads.size() || p.pts.size() < 2 || p.level > 3)
            continue;
        const OsmRoad& r = roads.roads[static_cast<size_t>(p.road)];
        if (!IsNumberedHighway(r.highway)) continue;
        const std::vector<std::string> numbers = RoadNumbersOf(r);
        for (size_t k = 0; k < numbers.size(); ++k) {
            byRef[numbers[k]].push_back(i);
            const auto [at, isNew] = refSlot.emplace(numbers[k], k);
            if (!isNew) at->second = std::min(at->second, k);
        }
        // A name that only repeats a number is not shown twice.
        if (nameIds && static_cast<size_t>(p.road) < nameIds->size() &&
            (*nameIds)[static_cast<size_t>(p.road)] != 0xFFFFFFFFu && r.name != r.ref &&
            std::find(numbers.begin(), numbers.end(), r.name) == numbers.end())
            byName[(*nameIds)[static_cast<size_t>(p.road)]].push_back(i);
    }
    // One label per level that draws the road (as the road lines), on
    // polylines long enough at that level; the two carriageways of a road
    // and pieces joined apart share one label where they lie close.
    std::map<std::pair<int, std::string>, std::vector<Pt>> placed;  // (level, text or name) -> points
    auto place = [&](const std::vector<Pt>& line, int group, double fraction, const DisplayRoadLabel& proto) {
        const double length = Length(line);
        const Pt at = PointAlong(line, fraction);
        const std::string what = proto.kind == DisplayRoadLabel::Kind::kText ? proto.text : "#" + std::to_string(proto.nameId);
        for (int level = 1; level < kLevels && group <= kLevels - 1 - level; ++level) {
            const double room = kMinLabelPixels * UnitsPerPixel(level);
            if (length < room) continue;
            std::vector<Pt>& same = placed[{level, what}];
            if (std::any_of(same.begin(), same.end(),
                            [&](const Pt& p) { return std::hypot(double(p.x - at.x), double(p.y - at.y)) < room; }))
                continue;
            same.push_back(at);
            DisplayRoadLabel label = proto;
            RoadBlockContent& block = (*tiles)[TileOf(level, at.x, at.y, &label.position)];
            if (block.labels.size() >= 255) continue;
            block.labels.push_back(std::move(label));
            ++stats->roadLabels;
        }
    };
    for (const auto& [ref, ids] : byRef) {
        DisplayRoadLabel proto;
        proto.kind = DisplayRoadLabel::Kind::kText;
        proto.text = ref.substr(0, 63);
        const double along = NumberFraction(refSlot[ref]);
        JoinedLines(pieces, ids,
                    [&](const std::vector<Pt>& line, int group, size_t) { place(line, group, along, proto); });
    }
    for (const auto& [id, ids] : byName) {
        DisplayRoadLabel proto;
        proto.kind = DisplayRoadLabel::Kind::kNameRef;
        proto.nameId = id;
        JoinedLines(pieces, ids, [&](const std::vector<Pt>& line, int group, size_t) { place(line, group, 0.25, proto); });
    }
}

}  // namespace nav::cardbuilder
