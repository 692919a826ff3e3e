/*
 * Builds the restriction records of each link piece, one list per direction of travel, from its
 * road's posted limits, truck permission, way signs and hazard nodes. A first pass notes where
 * each road's hazard nodes lie. A second pass takes the pieces in order, gathers codes in a shared
 * list and two one-way lists, then merges them into the extras entry with the piece's index. The
 * totals for the summary are collected on the way, and a separate function returns the help text
 * that describes the result.
 */
#include "model/road_restrictions.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_set>

namespace nav::cardbuilder {

namespace {
namespace road_restrictions {

// Searches the whole list before appending, so codes keep the order of their first insertion and a
// repeat is dropped.
void AddOnce(std::vector<RestrictionRecord>* list, uint32_t code) {
    const RestrictionRecord r{code, 0};
    if (std::find(list->begin(), list->end(), r) == list->end()) list->push_back(r);
}

// The directions a link may be driven by some vehicle (its travel
// permissions).
uint8_t LinkDirs(const OsmRoad& r) {
    // A one-way road yields a single bit. With neither flag set the result is 0, which makes every
    // code masked by it drop out.
    return static_cast<uint8_t>((r.forward ? kAlongWay : 0) | (r.backward ? kAgainstWay : 0));
}

// Hazard nodes of one road: where they lie (map units from the origin)
// and their sign types.
struct NodeHazard {
    // Compared for exact equality with piece points, so the origin passed in must be the one the
    // pieces were shifted by.
    Pt at;
    // Points into the set's hazard map, so the set must stay unchanged while these entries are in
    // use.
    const std::vector<uint8_t>* types = nullptr;
    int64_t node = 0;
};

}  // namespace road_restrictions
}  // namespace

// Expects one extras entry per piece, at least two points in every piece, and road indices that
// are valid in the set.
void AddRoadRestrictions(const OsmRoadSet& set, const std::vector<Piece>& pieces, int32_t originLon,
                         int32_t originLat, std::vector<PieceExtras>* extras, RestrictionBuildStats* stats) {
    using namespace road_restrictions;
    *stats = {};
    std::map<int, std::vector<NodeHazard>> hazardsOf;  // road -> its hazard nodes
    if (!set.hazardNodes.empty()) {
        for (size_t ri = 0; ri < set.roads.size(); ++ri) {
            const OsmRoad& r = set.roads[ri];
            if (r.ferry) continue;
            for (size_t k = 0; k < r.nodes.size(); ++k) {
                auto it = set.hazardNodes.find(r.nodes[k]);
                if (it == set.hazardNodes.end()) continue;
                // A closed road that meets the node twice gets two entries; AddOnce later keeps
                // their codes from doubling.
                hazardsOf[static_cast<int>(ri)].push_back(
                    {{r.coords[k].first - originLon, r.coords[k].second - originLat}, &it->second, r.nodes[k]});
            }
        }
    }
    // Sets, because several pieces may come from one road and each road or node must count once.
    std::unordered_set<int> limitRoads, banRoads, gradeRoads, hazardRoads;
    std::unordered_set<int64_t> placedNodes;
    for (size_t p = 0; p < pieces.size(); ++p) {
        const Piece& pc = pieces[p];
        const OsmRoad& r = set.roads[static_cast<size_t>(pc.road)];
        const uint8_t linkDirs = LinkDirs(r);
        // Both directions first: a reader of both gets them once.
        std::vector<RestrictionRecord> both;
        // Limits go straight to the shared list without the direction mask. A zero value means no
        // such limit, and the hazmat ban carries 0 because it has no measure.
        if (r.limits.any()) {
            if (r.limits.heightCm) AddOnce(&both, PostedLimitCode(kRestrictHeight, r.limits.heightCm));
            if (r.limits.weight10Kg) AddOnce(&both, PostedLimitCode(kRestrictWeight, r.limits.weight10Kg));
            if (r.limits.axleLoad10Kg) AddOnce(&both, PostedLimitCode(kRestrictAxleLoad, r.limits.axleLoad10Kg));
            if (r.limits.widthCm) AddOnce(&both, PostedLimitCode(kRestrictWidth, r.limits.widthCm));
            if (r.limits.lengthCm) AddOnce(&both, PostedLimitCode(kRestrictLength, r.limits.lengthCm));
            if (r.limits.hazmatBanned) AddOnce(&both, PostedLimitCode(kRestrictHazmat, 0));
            limitRoads.insert(pc.road);
        }
        std::vector<RestrictionRecord> along, against;
        // Trims the directions to the drivable ones, then picks the list. On a road open only
        // along its way, a sign for both directions shrinks to kAlongWay and lands in the along
        // list; if nothing remains, the code is dropped.
        auto add = [&](uint8_t dirs, uint32_t code) {
            dirs &= linkDirs;
            if (dirs == (kAlongWay | kAgainstWay)) {
                AddOnce(&both, code);
            } else if (dirs == kAlongWay) {
                AddOnce(&along, code);
            } else if (dirs == kAgainstWay) {
                AddOnce(&against, code);
            }
        };
        // A ban for trucks where cars or caravans may drive: a road closed to
        // every vehicle needs none.
        const uint8_t others = r.vehicleDirs[kRoadCar] | r.vehicleDirs[kRoadCaravan];
        // With cars allowed both ways and trucks only along, clearing the truck bit leaves
        // kAgainstWay, so the ban applies to that direction alone.
        const uint8_t banned = static_cast<uint8_t>(others & ~r.vehicleDirs[kRoadTruck] & linkDirs);
        if (banned != 0) {
            add(banned, VehicleBanCode());
            banRoads.insert(pc.road);
        }
        for (const RoadSign& s : r.signs) {
            // Skipping here, not just inside add, keeps a road out of the counts when its sign
            // faces no drivable direction.
            if ((s.dirs & linkDirs) == 0) continue;
            add(s.dirs, WarningSignCode(static_cast<WarningSignType>(s.type), s.value));
            (s.type == kSignClimb || s.type == kSignDescent ? gradeRoads : hazardRoads).insert(pc.road);
        }
        // A node's hazard lies ahead of the travel that enters it: at the
        // piece's end along it, at its start against it, both ways inside.
        auto found = hazardsOf.find(pc.road);
        if (found != hazardsOf.end()) {
            // Where two pieces of a road drawn in the same direction meet at the node, the first
            // ends there and gets kAlongWay, the second starts there and gets kAgainstWay. A loop
            // starting and ending at the node gets both.
            for (const NodeHazard& h : found->second) {
                uint8_t dirs = 0;
                if (pc.pts.back() == h.at) dirs |= kAlongWay;
                if (pc.pts.front() == h.at) dirs |= kAgainstWay;
                // The search leaves out both end points, and its end iterator means not found. A
                // two-point piece has an empty range, so it never matches here.
                if (dirs == 0 && std::find(pc.pts.begin() + 1, pc.pts.end() - 1, h.at) != pc.pts.end() - 1) {
                    dirs = kAlongWay | kAgainstWay;
                }
                if ((dirs & linkDirs) == 0) continue;
                for (uint8_t type : *h.types) add(dirs, WarningSignCode(static_cast<WarningSignType>(type), 0));
                // Reached only when a drivable direction enters the node; the id keeps a node
                // shared by several pieces or roads at one count.
                placedNodes.insert(h.node);
            }
        }
        PieceExtras& e = (*extras)[p];
        // Assignment replaces whatever these two lists held before.
        e.restrictAlong = both;
        e.restrictAgainst = both;
        // A code can enter a one-way list first and the shared list later, for example from a
        // forward sign followed by one for both directions. Without this check it would be written
        // twice.
        for (const RestrictionRecord& x : along) {
            if (std::find(both.begin(), both.end(), x) == both.end()) e.restrictAlong.push_back(x);
        }
        for (const RestrictionRecord& x : against) {
            if (std::find(both.begin(), both.end(), x) == both.end()) e.restrictAgainst.push_back(x);
        }
        if (!e.restrictAlong.empty() || !e.restrictAgainst.empty()) {
            ++stats->links;
            // A code for both directions counts twice, once per list.
            stats->codes += e.restrictAlong.size() + e.restrictAgainst.size();
        }
    }
    stats->limitRoads = limitRoads.size();
    stats->banRoads = banRoads.size();
    stats->gradeRoads = gradeRoads.size();
    // Covers roads with hazard signs on the way itself; hazards on nodes show up only in the node
    // count.
    stats->hazardRoads = hazardRoads.size();
    stats->hazardNodes = placedNodes.size();
}

std::string RoadRestrictionsHelp() {
    std::string types;
    // The hazard lines come from the rule table, so a new rule appears in the help by itself. A
    // sign type with no name below prints with an empty one.
    for (const HazardSignRule& rule : HazardSignRules()) {
        const char* sign = rule.type == kSignCurves          ? "curves"
                           : rule.type == kSignAnimals       ? "animal crossing"
                           : rule.type == kSignFallingRocks  ? "falling rocks"
                           : rule.type == kSignSideWinds     ? "side winds"
                           : rule.type == kSignSlippery      ? "slippery road"
                                                             : "";
        char line[96];
        // The value is padded to 22 columns to line up the numbers; snprintf would cut a line too
        // long for the buffer, losing its newline.
        std::snprintf(line, sizeof line, "             hazard=%-22s %2u %s\n", rule.value, unsigned{rule.type}, sign);
        types += line;
    }
    // Apart from the hazard lines this text is fixed, so changes to the codes or their bit layout
    // must be repeated here by hand.
    return "           Vehicle restrictions (the restriction dictionary of each road\n"
           "           level; a link's list for each direction of travel, code bits\n"
           "           0-3 kind, 6 applies, 8-15 sub-type, 16-29 value):\n"
           "             maxheight, maxweight, maxaxleload, maxwidth, maxlength,\n"
           "             hazmat=no: kinds 0 to 5 with sub-kind 1 (a posted limit),\n"
           "             centimetres or tens of kilograms, both directions;\n"
           "             a direction open to cars or caravans but closed to trucks\n"
           "             (hgv=no, or a more general key that hgv does not reopen):\n"
           "             kind 6 with bit 6 and sub-kind 1 (drawn as a sign), value 0,\n"
           "             beside the link code that closes it to cost mode 5;\n"
           "             warning signs, kind 12 with the sign type in bits 8-15, no\n"
           "             bit 6 or 7, on car roads (not ferries):\n"
           "             incline of 8% or more (\"12%\", \"-10 %\", degrees converted;\n"
           "             positive climbs from the way's first node; \"up\", \"down\"\n"
           "             without a grade give none): type 6 for the direction that\n"
           "             climbs, 7 for the one that descends, the grade in hundredths\n"
           "             of a percent as the value;\n"
           "             hazard (both directions), hazard:forward, hazard:backward on\n"
           "             the way, and hazard on its nodes (on each link that enters\n"
           "             the node, for that direction of travel; both directions on\n"
           "             the link a node lies inside), value 0, by value (';' lists\n"
           "             several; other values, school_zone among them, give none):\n" +
           types +
           "           The summary counts the roads with each, the hazard nodes placed\n"
           "           and the links and codes written.\n";
}

}  // namespace nav::cardbuilder
