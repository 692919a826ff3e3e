#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <utility>

#include "nav/drivesim/drive.h"

namespace nav::drivesim {

namespace {

constexpr double kCityMetresPerDegLat = 111320.0;
constexpr double kCityPi = 3.14159265358979323846;
constexpr GeoPos kCityBase{20.0, 40.0};

constexpr int kColumns = 40;      // north-south streets
constexpr int kRows = 40;         // east-west streets
// Blocks wide and narrow by turns, give or take kJitterM: the streets
// either side of a narrow block run 20 to 28 m apart.
constexpr double kWideM = 48;
constexpr double kNarrowM = 24;
constexpr double kJitterM = 4;
constexpr int kAvenueRow = 20;       // the dual carriageway
constexpr double kAvenueHalfM = 12.5;  // its halves 25 m apart
constexpr int kUnderpassColumn = 26;  // dips under the avenue
constexpr double kUnderpassM = 45;    // tunnel half length
constexpr double kSideRoadM = 20;     // the side roads beside the underpass
constexpr int kTunnelRow = 9;         // a tunnel 22 m north of this row
constexpr double kTunnelOffsetM = 22;
constexpr int kTunnelFrom = 5, kTunnelTo = 19;  // between these columns
constexpr double kRampM = 40;

struct Way {
    std::vector<long> nodes;
    std::vector<std::pair<std::string, std::string>> tags;
};

class CityWriter {
public:
    // The node at a point, shared by every way that passes it: a junction.
    long Junction(double x, double y) {
        const std::pair<long, long> key{std::lround(x * 10), std::lround(y * 10)};
        const auto it = junctions_.find(key);
        if (it != junctions_.end()) return it->second;
        const long id = Fresh(x, y);
        junctions_[key] = id;
        return id;
    }
    // A node of one way alone: roads crossing there do not meet.
    long Fresh(double x, double y) {
        points_.push_back({x, y});
        return static_cast<long>(points_.size());
    }
    void Add(std::vector<long> nodes, std::vector<std::pair<std::string, std::string>> tags) {
        ways_.push_back(Way{std::move(nodes), std::move(tags)});
    }
    std::string Xml() const {
        std::string out =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!-- A dense town written by the drive generator for the matching check: a grid of short links "
            "(blocks of 24 and 48 m by turns, so that many streets run 20 to 28 m apart) of one-way and two-way "
            "streets, a dual carriageway with halves 25 m apart, an underpass with side roads 20 m either side, "
            "and a tunnel 22 m beside a street, under the streets it crosses. -->\n"
            "<osm version=\"0.6\" generator=\"drivesim\">\n";
        const double mx = kCityMetresPerDegLat * std::cos(kCityBase.lat * kCityPi / 180);
        char buf[160];
        for (size_t i = 0; i < points_.size(); ++i) {
            std::snprintf(buf, sizeof buf, "  <node id=\"%zu\" lat=\"%.7f\" lon=\"%.7f\"/>\n", i + 1,
                          kCityBase.lat + points_[i].second / kCityMetresPerDegLat, kCityBase.lon + points_[i].first / mx);
            out += buf;
        }
        for (size_t w = 0; w < ways_.size(); ++w) {
            std::snprintf(buf, sizeof buf, "  <way id=\"%zu\">\n", w + 1);
            out += buf;
            for (long n : ways_[w].nodes) {
                std::snprintf(buf, sizeof buf, "    <nd ref=\"%ld\"/>\n", n);
                out += buf;
            }
            for (const auto& [k, v] : ways_[w].tags) out += "    <tag k=\"" + k + "\" v=\"" + v + "\"/>\n";
            out += "  </way>\n";
        }
        out += "</osm>\n";
        return out;
    }

private:
    std::vector<std::pair<double, double>> points_;
    std::map<std::pair<long, long>, long> junctions_;
    std::vector<Way> ways_;
};

using Tags = std::vector<std::pair<std::string, std::string>>;

Tags Street(const std::string& kind, const std::string& name, int oneWay) {
    Tags t{{"highway", kind}, {"name", name}};
    if (oneWay != 0) t.emplace_back("oneway", "yes");
    return t;
}

// A way through the points; a way whose direction is -1 runs from the last
// point to the first.
void AddRun(CityWriter* city, std::vector<long> nodes, int direction, Tags tags) {
    if (direction < 0) std::reverse(nodes.begin(), nodes.end());
    city->Add(std::move(nodes), std::move(tags));
}

}  // namespace

std::string DenseCityOsm() {
    // The layout is fixed: mt19937's output is the same everywhere (its
    // distributions are not, so they are not used).
    std::mt19937 rng(44);
    auto gap = [&](int k) {
        return (k % 2 != 0 ? kWideM : kNarrowM) + static_cast<double>(rng() % 801) / 100.0 - kJitterM;
    };
    // Room beside the underpass for its side roads, beside the avenue for
    // its halves, and beside the tunnel.
    std::vector<double> xs(kColumns), ys(kRows);
    for (int i = 1; i < kColumns; ++i) {
        double g = gap(i);
        if (i == kUnderpassColumn || i == kUnderpassColumn + 1) g = std::max(g, 3 * kSideRoadM);
        xs[static_cast<size_t>(i)] = xs[static_cast<size_t>(i) - 1] + g;
    }
    for (int j = 1; j < kRows; ++j) {
        double g = gap(j);
        if (j == kAvenueRow || j == kAvenueRow + 1) g = std::max(g, kWideM) + kAvenueHalfM;
        if (j == kTunnelRow + 1) g = std::max(g, kWideM);
        ys[static_cast<size_t>(j)] = ys[static_cast<size_t>(j) - 1] + g;
    }
    const double avenueY = ys[kAvenueRow];
    const double tunnelY = ys[kTunnelRow] + kTunnelOffsetM;
    const double underX = xs[kUnderpassColumn];

    CityWriter city;
    // The east-west rows the north-south streets meet, in order.
    std::vector<double> rowYs;
    for (int j = 0; j < kRows; ++j) {
        if (j == kAvenueRow) {
            rowYs.push_back(avenueY - kAvenueHalfM);
            rowYs.push_back(avenueY + kAvenueHalfM);
        } else {
            rowYs.push_back(ys[static_cast<size_t>(j)]);
        }
    }
    // North-south streets: every fourth two-way, the others one-way, by
    // turns north and south.
    auto columnTags = [](int i, const std::string& name) {
        return i % 4 == 0 ? Street("tertiary", name, 0) : Street("residential", name, 1);
    };
    auto columnDirection = [](int i) { return i % 4 == 0 ? 1 : (i % 2 == 0 ? 1 : -1); };
    for (int i = 0; i < kColumns; ++i) {
        const double x = xs[static_cast<size_t>(i)];
        const std::string name = "North Street " + std::to_string(i + 1);
        std::vector<double> meets = rowYs;
        if (i == kTunnelFrom || i == kTunnelTo) meets.push_back(tunnelY);
        std::sort(meets.begin(), meets.end());
        if (i == kUnderpassColumn) {
            // Down before the avenue and up after it, with no junction
            // with either half.
            std::vector<long> south, north;
            for (double y : meets) {
                if (y < avenueY - kUnderpassM) south.push_back(city.Junction(x, y));
                if (y > avenueY + kUnderpassM) north.push_back(city.Junction(x, y));
            }
            const long in = city.Junction(x, avenueY - kUnderpassM);
            const long out = city.Junction(x, avenueY + kUnderpassM);
            south.push_back(in);
            north.insert(north.begin(), out);
            Tags tunnel = columnTags(i, name);
            tunnel.emplace_back("tunnel", "yes");
            tunnel.emplace_back("layer", "-1");
            AddRun(&city, south, columnDirection(i), columnTags(i, name));
            AddRun(&city, {in, city.Fresh(x, avenueY - kAvenueHalfM), city.Fresh(x, avenueY + kAvenueHalfM), out},
                   columnDirection(i), tunnel);
            AddRun(&city, north, columnDirection(i), columnTags(i, name));
            continue;
        }
        std::vector<long> nodes;
        for (double y : meets) nodes.push_back(city.Junction(x, y));
        AddRun(&city, nodes, columnDirection(i), columnTags(i, name));
    }
    // East-west rows: every third two-way, the others one-way by turns
    // east and west; the avenue in two one-way halves, eastbound on the
    // south side.
    std::vector<double> columnXs(xs.begin(), xs.end());
    columnXs.push_back(underX - kSideRoadM);
    columnXs.push_back(underX + kSideRoadM);
    std::sort(columnXs.begin(), columnXs.end());
    auto rowNodes = [&](double y, bool sideRoads) {
        std::vector<long> nodes;
        for (double x : columnXs) {
            const bool side = std::fabs(std::fabs(x - underX) - kSideRoadM) < 0.01;
            if (side && !sideRoads) continue;
            if (std::fabs(x - underX) < 0.01 && std::fabs(y - avenueY) < kUnderpassM) continue;
            nodes.push_back(city.Junction(x, y));
        }
        return nodes;
    };
    for (int j = 0; j < kRows; ++j) {
        const double y = ys[static_cast<size_t>(j)];
        const std::string name = "East Street " + std::to_string(j + 1);
        const bool nearAvenue = std::abs(j - kAvenueRow) <= 1;
        if (j == kAvenueRow) {
            AddRun(&city, rowNodes(y - kAvenueHalfM, true), 1, Street("primary", name, 1));
            AddRun(&city, rowNodes(y + kAvenueHalfM, true), -1, Street("primary", name, 1));
            continue;
        }
        const Tags tags = j % 3 == 0 ? Street("tertiary", name, 0) : Street("residential", name, 1);
        AddRun(&city, rowNodes(y, nearAvenue), j % 3 == 0 ? 1 : (j % 2 == 0 ? 1 : -1), tags);
    }
    // The side roads beside the underpass, two-way, from the row before
    // the avenue to the row after it.
    for (const double side : {-kSideRoadM, kSideRoadM}) {
        std::vector<long> nodes;
        for (double y : rowYs) {
            if (y < ys[kAvenueRow - 1] - 0.01 || y > ys[kAvenueRow + 1] + 0.01) continue;
            nodes.push_back(city.Junction(underX + side, y));
        }
        AddRun(&city, nodes, 1, Street("residential", side < 0 ? "West Side Road" : "East Side Road", 0));
    }
    // The tunnel: a ramp down from one street, under the streets between,
    // and a ramp up to the other.
    {
        const double x0 = xs[kTunnelFrom], x1 = xs[kTunnelTo];
        const long a = city.Junction(x0, tunnelY);
        const long b = city.Fresh(x0 + kRampM, tunnelY);
        const long c = city.Fresh(x1 - kRampM, tunnelY);
        const long d = city.Junction(x1, tunnelY);
        Tags open = Street("secondary", "Tunnel Road", 0);
        Tags covered = open;
        covered.emplace_back("tunnel", "yes");
        covered.emplace_back("layer", "-1");
        city.Add({a, b}, open);
        std::vector<long> under{b};
        // A shape point under each street it passes, none shared.
        for (int i = kTunnelFrom + 1; i < kTunnelTo; ++i) under.push_back(city.Fresh(xs[static_cast<size_t>(i)], tunnelY));
        under.push_back(c);
        city.Add(under, covered);
        city.Add({c, d}, open);
    }
    return city.Xml();
}

}  // namespace nav::drivesim
