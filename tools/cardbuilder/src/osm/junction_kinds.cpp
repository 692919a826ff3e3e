#include "osm/junction_kinds.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace nav::cardbuilder {

namespace {

bool SameRoad(const OsmRoad& a, const OsmRoad& b) {
    return (!a.name.empty() && a.name == b.name) || (!a.ref.empty() && a.ref == b.ref);
}

bool IsLinkRoad(const OsmRoad& r) {
    return r.highway.size() > 5 && r.highway.compare(r.highway.size() - 5, 5, "_link") == 0;
}

bool OneWay(const OsmRoad& r) { return r.forward != r.backward; }

}  // namespace

bool DrivesOnLeft(const std::string& country) {
    static const std::set<std::string> kLeft = {"gb", "uk", "ie", "im", "je", "gg", "mt", "cy", "au", "nz",
                                                "jp", "in", "za", "ie", "hk", "mo", "sg", "my", "th", "id"};
    std::string c = country;
    for (char& ch : c) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return kLeft.count(c) != 0;
}

void MarkJunctionLayout(const OsmRoadSet& set, const std::vector<Piece>& pieces,
                        const std::vector<std::pair<uint32_t, uint32_t>>& dualHalves, bool leftHand,
                        std::vector<PieceExtras>* extras) {
    extras->resize(pieces.size());
    auto road = [&](size_t p) -> const OsmRoad& { return set.roads[static_cast<size_t>(pieces[p].road)]; };
    std::vector<uint8_t> half(pieces.size(), 0);
    for (const auto& [a, b] : dualHalves) {
        if (a < half.size()) half[a] = 1;
        if (b < half.size()) half[b] = 1;
    }
    // The pieces met at each real node.
    std::map<int64_t, std::vector<size_t>> at;
    for (size_t p = 0; p < pieces.size(); ++p) {
        if (pieces[p].start.kind == EndKind::kReal) at[pieces[p].start.id].push_back(p);
        if (pieces[p].end.kind == EndKind::kReal) at[pieces[p].end.id].push_back(p);
    }
    auto others = [&](size_t p, const EndKey& k) {
        std::vector<size_t> out;
        if (k.kind != EndKind::kReal) return out;
        for (size_t q : at[k.id])
            if (q != p) out.push_back(q);
        return out;
    };
    // A slip lane is a link road that touches no motorway at either end of
    // its way.
    std::vector<int8_t> slip(set.roads.size(), -1);
    for (size_t p = 0; p < pieces.size(); ++p) {
        const OsmRoad& r = road(p);
        PieceExtras& e = (*extras)[p];
        e.leftHand = leftHand;
        // Only one-way carriageways: a trunk road on one two-way carriageway
        // is not divided.
        e.divided = !r.ferry && OneWay(r) && ((r.motorway && !r.ramp) || r.highway == "trunk" || half[p]);
        if (r.circular && !r.roundabout) e.kind = 2;
        if (IsLinkRoad(r) && r.highway != "motorway_link") {
            int8_t& s = slip[static_cast<size_t>(pieces[p].road)];
            if (s < 0) {
                s = 1;
                for (int64_t node : {r.nodes.front(), r.nodes.back()})
                    for (size_t q : at[node])
                        if (road(q).motorway && !road(q).ramp) s = 0;
            }
            if (s == 1) e.kind = 3;
        }
    }
    for (size_t p = 0; p < pieces.size(); ++p) {
        const OsmRoad& r = road(p);
        PieceExtras& e = (*extras)[p];
        if (e.kind != 0 || r.roundabout || pieces[p].metres > kShortConnectorMetres) continue;
        const std::vector<size_t> from = others(p, pieces[p].start), to = others(p, pieces[p].end);
        if (from.empty() || to.empty()) continue;
        // Inside a crossing of divided roads: a short one-way piece of one
        // carriageway between the carriageways of another divided road.
        auto crossesOther = [&](const std::vector<size_t>& arms) {
            for (size_t q : arms)
                if (half[q] && !SameRoad(road(q), r)) return true;
            return false;
        };
        if (OneWay(r) && half[p] && crossesOther(from) && crossesOther(to)) {
            e.kind = 6;
            continue;
        }
        // A crossover: a short piece from one carriageway of a divided road
        // to the other, not itself part of that road.
        if (half[p]) continue;
        bool crossover = false;
        for (size_t a : from) {
            for (size_t b : to) {
                if (!half[a] || !half[b] || road(a).wayId == road(b).wayId || !SameRoad(road(a), road(b))) continue;
                if (SameRoad(r, road(a))) continue;
                crossover = true;
            }
        }
        if (crossover) e.kind = 8;
    }
}

}  // namespace nav::cardbuilder
