// The routing check: random pairs of road points on a card, each routed by
// the route search and by an exact reference, a plain Dijkstra over the
// card's whole road graph (every level, no hierarchy) with the search's
// one-way, turn and vehicle rules and its cost table. The reference reads
// the card only through the map readers, so it checks what the card says
// as well as what the search makes of it.
//
// Cost is the search's path cost (the cost by which a leg search chooses
// among its paths): link factor x (metres + 1) with the link multipliers,
// the turn costs and the access-network surcharge; the level-change costs
// and the estimate, which only steer the search, are left out. The route
// found by the search is costed with the same function, so a ratio below 1
// can only come from a route that breaks a rule of the card.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "nav/mapdb/tile_grid.h"
#include "nav/route/route_command.h"

namespace nav::route {

// A position on a link: percent from its start node, with the travel
// directions the route request offers there (as the route command's
// snapping gives them).
//
// A point placed at a node, or a few metres beside one, also carries the
// waypoint candidates the snapping found around it (the route search's
// start or destination) and, as `exact`, the links that meet at the node
// with their ends there: the reference starts from (or arrives on) both,
// so a route must be found whenever a path leaves or reaches the node or
// any link the search was offered. Empty lists stand for the link alone.
struct RoadPoint {
    LinkRef link;  // no direction bits
    int32_t percent = 50;
    uint16_t directions = 0;
    GeoPoint where;
    std::vector<WaypointCandidate> candidates;
    std::vector<WaypointCandidate> exact;
};

// Where the check places its road points: inside links (1 to 99 % along),
// exactly on a node where links meet, or a few metres from such a node in
// a random direction.
enum class Placement { kOnLink, kAtNode, kNearNode };

struct CheckPair {
    RoadPoint from;
    RoadPoint to;
    int status = 0;             // of the route search
    bool referenceFound = false;
    uint64_t referenceCost = 0;
    bool legal = true;          // the search's route keeps the card's rules
    uint64_t routeCost = 0;     // the search's route, costed by the reference
    double ratio = 0;           // routeCost / referenceCost
    int routeLinks = 0;
    std::string referenceLevels;  // road levels along the reference path, run by run
    uint32_t routeMetres = 0;   // the search's route
    // Against the OpenStreetMap reference, where the check has one: the
    // shortest path's metres there and over the card's graph (every rule
    // of the card kept), and their ratio (0 without both).
    bool osmChecked = false;
    bool osmFound = false;
    double osmMetres = 0;
    uint32_t cardMetres = 0;
    double osmRatio = 0;
};

struct RouteCheckSummary {
    int pairs = 0;
    int routed = 0;
    int referenceRouted = 0;
    int within = 0;   // routes within kCheckRatio x the reference cost
    int illegal = 0;  // routes that break a rule of the card
    double worstRatio = 0;
    // With the OpenStreetMap reference: the pairs it connects, those of
    // them the card does not (no route, or no path over its graph), and
    // those whose shortest path over the card is longer than kCheckRatio x
    // the extract's.
    bool osm = false;
    int osmRouted = 0;
    int osmOnly = 0;
    int overOsm = 0;
    double worstOsmRatio = 0;
    std::vector<CheckPair> details;
};

inline constexpr double kCheckRatio = 1.35;

// "pairs=40 routed=40 reference_routed=40 within_1.35=39 worst_ratio=1.52
// illegal=0", with the OpenStreetMap reference followed by
// "osm_routed=38 osm_only=0 over_osm_1.35=0 worst_osm_ratio=1.21"
std::string FormatCheckSummary(const RouteCheckSummary& s);
// One line per pair that missed: the two points, the search's status and
// both costs (and the metres of the route and of the OpenStreetMap path).
void PrintCheckMisses(const RouteCheckSummary& s, FILE* out);

class OsmReference;

class RouteCheck {
public:
    RouteCheck();
    ~RouteCheck();
    RouteCheck(const RouteCheck&) = delete;
    RouteCheck& operator=(const RouteCheck&) = delete;

    // Opens the card (a card folder or its navimap.zfs) and reads its road
    // graph. Empty on success, else the reason.
    std::string Open(const std::string& card, const Vehicle& vehicle = {});
    // Links in the graph, and those the vehicle may drive in some
    // direction (where road points are drawn).
    size_t linkCount() const;
    size_t drivableLinks() const;

    // n pairs from the seed: the same card, n, seed and placement give the
    // same pairs.
    RouteCheckSummary Run(int n, uint32_t seed, Placement placement = Placement::kOnLink);
    // One pair, as the route command routes it: from and to the points'
    // close candidates where the reference finds a path between them, else
    // from and to all their candidates (the pair's points say which).
    CheckPair RunPair(const RoadPoint& from, const RoadPoint& to);
    // The pairs Run would check, drawn along the roads by length, on
    // links the vehicle may drive, never twice the same link in a pair.
    // At or near nodes, the two points share no link.
    std::vector<std::pair<RoadPoint, RoadPoint>> DrawPairs(int n, uint32_t seed,
                                                           Placement placement = Placement::kOnLink);
    // The route search's snapping options for points at or near nodes.
    void SetSnapOptions(const WaypointSnapOptions& options);
    // Also checks every pair against the ways of the extract the card was
    // built from (null: not); the reference must outlive the runs.
    void SetOsmReference(const OsmReference* osm);
    // The route search alone (for timing): its status, and the route's
    // link count in *links.
    int RouteOnly(const RoadPoint& from, const RoadPoint& to, int* links = nullptr);

    // The reference alone: the cheapest cost between two road points (from
    // their exact ends and search candidates where they have them) and its
    // path (links in driving order); false when there is none.
    bool Reference(const RoadPoint& from, const RoadPoint& to, uint64_t* cost,
                   std::vector<LinkRef>* path = nullptr) const;
    // The reference's cost of a path between two road points (from their
    // search candidates where they have them); false when
    // the path breaks a rule of the card (a turn, direction or vehicle rule,
    // or links that do not follow one another).
    bool CostOfPath(const RoadPoint& from, const RoadPoint& to, const std::vector<LinkRef>& path,
                    uint64_t* cost) const;
    // The road point at a link (no direction bits) and percent.
    bool PointOn(const LinkRef& link, int32_t percent, RoadPoint* out);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace nav::route
