#include "model/street_numbers.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "nav/cardbuilder/osm_places.h"
#include "nav/search/fold.h"
#include "nav/text/text.h"

namespace nav::cardbuilder {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLatinLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The digits at the front of a text; false past the largest number.
bool LeadingNumber(std::string_view s, size_t* at, uint32_t* value) {
    uint64_t v = 0;
    const size_t from = *at;
    while (*at < s.size() && IsDigit(s[*at])) {
        v = v * 10 + static_cast<uint64_t>(s[*at] - '0');
        if (v > kLargestHouseNumber) return false;
        ++*at;
    }
    *value = static_cast<uint32_t>(v);
    return *at > from;
}

std::string_view TrimView(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The folded letters of a name: the key names compare equal by.
std::u16string FoldKey(const std::string& name) {
    const std::u16string text = Utf8ToUtf16String(name);
    std::u16string out(text.size() * 2, u'\0');
    out.resize(search::FoldText(text, out.data()));
    if (out.size() > search::kCompareLetters) out.resize(search::kCompareLetters);
    return out;
}

// The number range of one side's plain numbers: parity by theirs, first
// the number at the link's start end. A reader places the numbers of a
// range evenly along the link, so a side whose houses stand at one end
// would read them all at its middle: the range is stretched at either end
// over numbers the street does not have (never one it has elsewhere, nor
// past its highest number, so that a number past the street's end still
// finds its last one), as far as that brings each number nearer its
// house. Numbers typed between two that exist then lead to where they
// would stand rather than to nothing.
HouseRangeSpec PlainRange(std::vector<SideNumber> numbers, double linkMetres, const std::set<uint32_t>* street) {
    std::sort(numbers.begin(), numbers.end(),
              [](const SideNumber& a, const SideNumber& b) { return a.item.number < b.item.number; });
    HouseRangeSpec r;
    r.form = 1;
    bool odd = true, even = true;
    for (const SideNumber& n : numbers) {
        odd = odd && n.item.number % 2 == 1;
        even = even && n.item.number % 2 == 0;
    }
    r.parity = odd ? 1 : even ? 2 : 3;
    const uint32_t low = numbers.front().item.number, high = numbers.back().item.number;
    // Which end the low numbers lie at: the lower half against the upper
    // half (a stray number at either end does not turn the range round).
    const size_t half = numbers.size() / 2;
    double lower = 0, upper = 0;
    for (size_t k = 0; k < half; ++k) {
        lower += numbers[k].at;
        upper += numbers[numbers.size() - 1 - k].at;
    }
    bool lowAtStart = lower <= upper;
    uint32_t first = low, last = high;
    if (street && !street->empty() && linkMetres > 0) {
        const uint32_t step = r.parity == 3 ? 1 : 2;
        // How far each end may stretch, in steps.
        auto room = [&](bool down) {
            int steps = 0;
            uint32_t n = down ? low : high;
            while (steps < kMaxStretchSteps) {
                if (down ? n <= step : n + step > *street->rbegin()) break;
                n = down ? n - step : n + step;
                if (street->count(n)) break;
                ++steps;
            }
            return steps;
        };
        const int below = room(true), above = room(false);
        // The metres between each number's house and where a reader puts
        // it, with a metre for each number made up.
        auto cost = [&](int x, int y, bool ascending) {
            const uint32_t lo = low - static_cast<uint32_t>(x) * step;
            const double slots = static_cast<double>((high - lo) / step + static_cast<uint32_t>(y) + 2);
            double sum = x + y;
            for (const SideNumber& n : numbers) {
                double share = static_cast<double>((n.item.number - lo) / step + 1) / slots;
                if (!ascending) share = 1 - share;
                sum += std::abs(share * linkMetres - std::clamp(n.at, 0.0, linkMetres));
            }
            return sum;
        };
        double best = -1;
        int bestX = 0, bestY = 0;
        for (const bool ascending : {lowAtStart, !lowAtStart}) {
            for (int x = 0; x <= below; ++x) {
                for (int y = 0; y <= above; ++y) {
                    const double c = cost(x, y, ascending);
                    if (best < 0 || c < best - 1e-9) {
                        best = c;
                        bestX = x;
                        bestY = y;
                        lowAtStart = ascending;
                    }
                }
            }
        }
        first = low - static_cast<uint32_t>(bestX) * step;
        last = high + static_cast<uint32_t>(bestY) * step;
    }
    r.first = lowAtStart ? first : last;
    r.last = lowAtStart ? last : first;
    return r;
}

// A lettered number as a range of its own: both ends the number with its
// letter. The stored parity of map type 4 has no code for "the ends
// only"; with equal ends "all" holds just that number.
HouseRangeSpec LetterRange(const HouseNumberItem& item) {
    HouseRangeSpec r;
    r.form = 15;
    r.parity = 3;
    r.first = r.last = item.number;
    r.firstMark = r.lastMark = item.mark;
    return r;
}

HouseRangeSpec NoRange() {
    HouseRangeSpec r;
    r.parity = 0;
    return r;
}

}  // namespace

HouseNumberReading ReadHouseNumber(std::string_view text, std::vector<HouseNumberItem>* out) {
    out->clear();
    const std::string_view s = TrimView(text);
    size_t at = 0;
    uint32_t number = 0;
    if (!LeadingNumber(s, &at, &number)) return HouseNumberReading::kNone;
    if (at == s.size()) {
        out->push_back({number, 0});
        return HouseNumberReading::kPlain;
    }
    // "12a", "12 A": one Latin letter, upper case as the mark.
    size_t k = at;
    while (k < s.size() && s[k] == ' ') ++k;
    if (k + 1 == s.size() && IsLatinLetter(s[k])) {
        const char c = s[k];
        out->push_back({number, static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c)});
        return HouseNumberReading::kPlain;
    }
    // "5-7": both numbers.
    if (s[at] == '-') {
        size_t j = at + 1;
        uint32_t second = 0;
        if (LeadingNumber(s, &j, &second) && j == s.size()) {
            out->push_back({number, 0});
            if (second != number) out->push_back({second, 0});
            return HouseNumberReading::kPlain;
        }
    }
    out->push_back({number, 0});
    return HouseNumberReading::kSimplified;
}

std::optional<LinkNumbersSpec> LinkNumbersOf(const std::array<std::vector<SideNumber>, 2>& sides, double linkMetres,
                                             const std::set<uint32_t>* streetNumbers, size_t* leftOver) {
    std::array<std::vector<SideNumber>, 2> plain;
    std::array<std::vector<HouseNumberItem>, 2> letters;
    for (size_t s = 0; s < 2; ++s) {
        for (const SideNumber& n : sides[s]) {
            if (n.item.mark == 0) {
                plain[s].push_back(n);
            } else if (std::find(letters[s].begin(), letters[s].end(), n.item) == letters[s].end()) {
                letters[s].push_back(n.item);
            }
        }
        std::sort(letters[s].begin(), letters[s].end());
    }
    LinkNumbersSpec link;
    if (!plain[0].empty() || !plain[1].empty()) {
        HouseSetSpec set;
        set.firstSide = plain[0].empty() ? NoRange() : PlainRange(plain[0], linkMetres, streetNumbers);
        set.secondSide = plain[1].empty() ? NoRange() : PlainRange(plain[1], linkMetres, streetNumbers);
        link.sets.push_back(std::move(set));
    }
    const size_t pairs = std::max(letters[0].size(), letters[1].size());
    for (size_t k = 0; k < pairs; ++k) {
        if (link.sets.size() == static_cast<size_t>(5)) {
            *leftOver += (k < letters[0].size() ? 1 : 0) + (k < letters[1].size() ? 1 : 0);
            continue;
        }
        HouseSetSpec set;
        set.firstSide = k < letters[0].size() ? LetterRange(letters[0][k]) : NoRange();
        set.secondSide = k < letters[1].size() ? LetterRange(letters[1][k]) : NoRange();
        link.sets.push_back(std::move(set));
    }
    if (link.sets.empty()) return std::nullopt;
    for (size_t k = 0; k < link.sets.size(); ++k) link.sets[k].kind = static_cast<uint8_t>(k);
    return link;
}

StreetPieces::StreetPieces(const OsmRoadSet& roads, const std::vector<Piece>& pieces, const std::vector<bool>& usable,
                           int32_t originLon, int32_t originLat)
    : pieces_(pieces), originLon_(originLon), originLat_(originLat) {
    std::unordered_map<std::string, std::u16string> keys;
    for (size_t p = 0; p < pieces.size(); ++p) {
        if (!usable[p]) continue;
        const OsmRoad& r = roads.roads[static_cast<size_t>(pieces[p].road)];
        const std::string& name = TagValue(r.tags, "name");
        if (name.empty()) continue;
        byName_[name].push_back(static_cast<int>(p));
        auto [it, isNew] = keys.emplace(name, std::u16string());
        if (isNew) it->second = FoldKey(name);
        if (!it->second.empty()) byFolded_[it->second].push_back(static_cast<int>(p));
    }
}

bool StreetPieces::Find(const std::string& street, int32_t lon, int32_t lat, double maxMetres, Hit* hit) const {
    if (street.empty()) return false;
    const auto tagged = byName_.find(street);
    if (tagged != byName_.end() && Nearest(tagged->second, lon, lat, maxMetres, hit)) return true;
    const std::u16string key = FoldKey(street);
    if (key.empty()) return false;
    const auto folded = byFolded_.find(key);
    return folded != byFolded_.end() && Nearest(folded->second, lon, lat, maxMetres, hit);
}

double StreetPieces::Length(int piece) const {
    const std::vector<Pt>& pts = pieces_[static_cast<size_t>(piece)].pts;
    if (pts.empty()) return 0;
    const double lat = originLat_ + pts[pts.size() / 2].y;
    const double kx = 1.11319 * std::cos(lat * 1e-5 * M_PI / 180), ky = 1.11132;
    double length = 0;
    for (size_t k = 1; k < pts.size(); ++k) {
        length += std::hypot((pts[k].x - pts[k - 1].x) * kx, (pts[k].y - pts[k - 1].y) * ky);
    }
    return length;
}

bool StreetPieces::Nearest(const std::vector<int>& candidates, int32_t lon, int32_t lat, double maxMetres,
                           Hit* hit) const {
    // Metres per map unit at the point's latitude.
    const double kx = 1.11319 * std::cos(lat * 1e-5 * M_PI / 180), ky = 1.11132;
    const double px = (lon - originLon_) * kx, py = (lat - originLat_) * ky;
    bool found = false;
    for (int p : candidates) {
        const std::vector<Pt>& pts = pieces_[static_cast<size_t>(p)].pts;
        double along = 0;
        for (size_t k = 1; k < pts.size(); ++k) {
            const double ax = pts[k - 1].x * kx, ay = pts[k - 1].y * ky;
            const double dx = pts[k].x * kx - ax, dy = pts[k].y * ky - ay;
            const double len2 = dx * dx + dy * dy;
            const double len = std::sqrt(len2);
            double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
            t = std::clamp(t, 0.0, 1.0);
            const double d = std::hypot(ax + t * dx - px, ay + t * dy - py);
            if (d <= maxMetres && (!found || d < hit->distance)) {
                found = true;
                hit->piece = p;
                hit->distance = d;
                hit->at = along + t * len;
                // Left of the stored direction is the first side; a point
                // on the line itself goes to it too.
                hit->side = dx * (py - ay) - dy * (px - ax) >= 0 ? 0 : 1;
            }
            along += len;
        }
    }
    return found;
}

std::vector<std::pair<uint32_t, std::pair<int32_t, int32_t>>> InterpolatedNumbers(
    const std::vector<std::pair<int32_t, int32_t>>& points, size_t from, size_t to, uint32_t a, uint32_t b,
    const std::string& kind) {
    std::vector<std::pair<uint32_t, std::pair<int32_t, int32_t>>> out;
    if (to <= from || to >= points.size() || a == b) return out;
    const uint32_t low = std::min(a, b), high = std::max(a, b);
    if (high - low > 2 * kMaxInterpolated) return out;
    const int step = kind == "all" ? 1 : 2;
    uint32_t n = low + 1;
    if (step == 2 && (n % 2 == 1) != (kind == "odd")) ++n;
    if ((high - low) / static_cast<uint32_t>(step) > kMaxInterpolated) return out;
    // Lengths along the way in units scaled by latitude (only shares count).
    const double kx = std::cos(points[from].second * 1e-5 * M_PI / 180);
    std::vector<double> along(1, 0);
    for (size_t k = from + 1; k <= to; ++k) {
        along.push_back(along.back() + std::hypot((points[k].first - points[k - 1].first) * kx,
                                                  points[k].second - points[k - 1].second));
    }
    for (; n < high; n += static_cast<uint32_t>(step)) {
        const double share = (static_cast<double>(n) - a) / (static_cast<double>(b) - a);
        const double target = share * along.back();
        size_t k = 1;
        while (k + 1 < along.size() && along[k] < target) ++k;
        const double seg = along[k] - along[k - 1];
        const double t = seg > 0 ? (target - along[k - 1]) / seg : 0;
        const auto& p = points[from + k - 1];
        const auto& q = points[from + k];
        out.push_back({n,
                       {static_cast<int32_t>(std::lround(p.first + t * (q.first - p.first))),
                        static_cast<int32_t>(std::lround(p.second + t * (q.second - p.second)))}});
    }
    return out;
}

}  // namespace nav::cardbuilder
