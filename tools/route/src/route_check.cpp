/*
 * Compares the routes of the route search with a reference search of its own over the same map.
 * Opening loads the map into flat arrays of links and moves between them, priced with the same
 * cost tables the search is given. For a pair of points the reference finds its cheapest path, the
 * search is run on the same points, and its route is priced again link by link, which gives a
 * legality verdict and a cost ratio. Given ways from an extract, the shortest lengths are compared
 * too. Pairs are drawn from a seed, and the results are summed up and printed.
 */
#include "nav/route/route_check.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <queue>
#include <random>

#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/road_view.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/routing/restriction_checks.h"
#include "nav/routing/road_network_access.h"
#include "nav/routing/route.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/routing/route_request.h"
#include "nav/routing/route_search.h"
#include "nav/route/osm_reference.h"

namespace nav::route {

namespace {

// Exchanges codes 1 and 7, 2 and 6, 3 and 5, and leaves 0, 4 and 8 to 11 as they are. TurnCost
// looks codes up here for links that have levelBit set.
constexpr uint8_t kMirrorTurn[12] = {0, 7, 6, 5, 4, 3, 2, 1, 8, 9, 10, 11};
// Stands for "not reached" in dist and for "no such move" in CostOfPath. Costs are compared with
// it and never added to it.
constexpr uint64_t kNone = UINT64_MAX;
// Access-network states of a path: not yet in it, in it, in it and
// already charged the one-time surcharge for leaving it.
constexpr int kZones = 3;

// Whatever is not exactly kDirEndToStart falls into slot 0, so callers pass a single direction,
// not a mask of both.
int DirSlot(uint16_t dir) { return dir == kDirEndToStart ? 1 : 0; }
uint16_t SlotDir(int slot) { return slot == 1 ? kDirEndToStart : kDirStartToEnd; }

// Percent of a start link still to drive, and of a target link driven, as
// the search driver turns waypoint positions into them.
int32_t StartValue(uint16_t dir, int32_t p) { return dir == kDirEndToStart ? p : 100 - p; }
// The percent counts from the link's start node. For a point at 30, a start going start to end has
// 70 percent left to drive, and a target reached that way has 30 percent driven. Going end to
// start the two figures change places.
int32_t TargetValue(uint16_t dir, int32_t p) { return dir == kDirStartToEnd ? p : 100 - p; }

}  // namespace

// Holds the open map, the graph built from it and the tables of the reference search. A link id is
// its place in links, and a state is 2 x id + direction slot. The reference search adds the access
// zone to that, so its tables have kZones entries for each state.
struct RouteCheck::Impl {
    struct Link {
        int32_t tileNo = -1;
        int16_t column = 0, row = 0;
        uint16_t index = 0;
        uint16_t length = 0;
        uint16_t permissions = 0;
        uint8_t levelBit = 0;
        uint8_t level = 0;
        uint32_t factor = 0;
        int32_t sx = 0, sy = 0, ex = 0, ey = 0;  // start and end node, map units
        // Per direction slot (0: start to end, 1: end to start).
        bool allowed[2] = {false, false};
        // The access flag the restriction check gives for this direction. Enter moves between the
        // zones by it.
        bool access[2] = {false, false};
        // Product of the factors that depend only on the link and direction, worked out once so
        // that Enter has just the metres and the zone to add.
        uint64_t multiplier[2] = {1, 1};
        // When false, driving this link after an access link neither costs anything extra nor
        // changes the zone.
        bool exitCounts = true;
    };
    // A move from one directed link into the next: the state entered, and the turn code at the
    // node between them. The state it leaves is not stored, as it follows from the range in
    // edgeFirst.
    struct Edge {
        uint32_t state = 0;
        uint8_t code = 0;
    };

    ContainerFile file{1};
    bool fileOpen = false;
    MapDb db;
    bool dbOpen = false;
    RoadView view;
    std::unique_ptr<RoadNetworkAccess> access;
    std::unique_ptr<RouteCostTables> tables;
    std::unique_ptr<RouteSearch> search;
    int format = 0;
    Vehicle vehicle;
    SearchParams params;

    std::vector<Link> links;
    // Has one entry more than there are tiles, so that tile t owns the ids from tileBase[t] up to
    // tileBase[t + 1]. A tile that could not be loaded has an empty range.
    std::vector<uint32_t> tileBase;            // first link id of each tile number
    std::map<std::pair<int16_t, int16_t>, int32_t> tileOf;
    // Has one entry more than there are states. The moves of state s are edges[edgeFirst[s]] up
    // to, but without, edges[edgeFirst[s + 1]].
    std::vector<uint32_t> edgeFirst;           // per state, into edges
    std::vector<Edge> edges;
    std::vector<uint32_t> drivable;            // link ids
    // Runs parallel to drivable and rises strictly, since links of length 0 are left out.
    // DrawPairs searches it to pick links in proportion to their length.
    std::vector<double> drivableWeight;        // cumulative metres
    uint64_t cheapestPerMetre = 0;             // of any link the vehicle may drive
    // Cosine of the latitude of the map's origin, used for the whole map by Metres.
    double cosLat = 1;
    // The link ends at each node position: link id x 2, + 1 for the end
    // node.
    std::map<std::pair<int32_t, int32_t>, std::vector<uint32_t>> nodeEnds;
    WaypointSnapOptions snap;
    const OsmReference* osm = nullptr;
    // Search tables of Reference, kept between pairs.
    mutable std::vector<uint64_t> dist;
    mutable std::vector<uint32_t> parent;
    // The entries of dist and parent the last search wrote, so that the next one resets those
    // alone. As these tables change inside const methods, two searches must not run on one object
    // at the same time.
    mutable std::vector<uint32_t> touched;

    // Takes things down in the reverse of the order Open set them up: the search and the access
    // object hold pointers to the database and the view, the view reads the database, and the
    // database reads the file. The flags keep a database or file that Open never got open from
    // being closed.
    ~Impl() {
        search.reset();
        access.reset();
        view.Close();
        if (dbOpen) db.Close();
        if (fileOpen) file.Close();
    }

    // Returns -1 for a tile that was not loaded or an index past the tile's links, so callers must
    // test the sign before using the id. It relies on the links of a tile lying in index order:
    // with tileBase 500 for the tile, index 12 is id 512.
    int64_t LinkId(const LinkRef& l) const {
        auto it = tileOf.find({l.column, l.row});
        if (it == tileOf.end()) return -1;
        const uint32_t t = static_cast<uint32_t>(it->second);
        const uint32_t id = tileBase[t] + l.index();
        if (id >= tileBase[t + 1]) return -1;
        return id;
    }
    // Dividing a state by 2 gives the link id back, and its lowest bit gives the slot. Link 7
    // driven end to start is state 15.
    static uint32_t State(uint32_t id, uint16_t dir) { return 2 * id + static_cast<uint32_t>(DirSlot(dir)); }
    LinkRef RefOf(uint32_t state) const {
        const Link& l = links[state / 2];
        return LinkRef{l.column, l.row, static_cast<uint16_t>(l.index | SlotDir(static_cast<int>(state & 1)))};
    }

    // Copies the weights for the vehicle from the shared cost tables into params. The cost mode
    // and the vehicle class must be settled before, since they choose the table and the access
    // charges. ReadTileLinks needs the result.
    void FillParams() {
        const bool heavy = IsHeavyCostMode(params.costMode);
        const uint32_t* w = tables->Table(heavy ? 2 : 0);
        for (int i = 0; i < 360; ++i) {
            params.costTable[static_cast<size_t>(i)] = w[kCostFactors + i];
            params.timeTable[static_cast<size_t>(i)] = w[kCostTimeFactors + i];
        }
        for (int i = 0; i < 12; ++i) params.turnCost[static_cast<size_t>(i)] = w[kCostTurn + i];
        params.unmarkedFactor = w[kCostUnmarked];
        params.notAllowedStartFactor = w[kCostNotAllowedStart];
        const bool classes = format == kFormatDimensions || format == kFormatTimed;
        if (classes && params.vehicleProfile.classCode != kNoVehicleClass) {
            // With a vehicle class on these formats, a factor of 1 and a surcharge of 0 make
            // leaving the access network free. The zones are still tracked, but no longer change a
            // cost.
            params.accessExitFactor = 1;
            params.accessExitSurcharge = 0;
        } else {
            params.accessExitFactor = w[kCostAccessExit];
            params.accessExitSurcharge = w[kCostAvoid];
        }
        // The nine kind factors lie in three separate runs of the table: kinds 0 to 4, kinds 5 to
        // 7, and kind 8 alone.
        for (int k = 0; k < 5; ++k) params.kindFactors[static_cast<size_t>(k)] = w[389 + k];
        for (int k = 0; k < 3; ++k) params.kindFactors[static_cast<size_t>(5 + k)] = w[399 + k];
        params.kindFactors[8] = w[405];
        params.timeScale = w[kCostTimeScale];
    }

    // Attributes, rules and multipliers of every link of the current tile.
    void ReadTileLinks(int32_t tileNo) {
        // Appends one Link for each index, also for links the vehicle may not drive. Skipping any
        // would shift the ids after it and break the sum of tileBase and index that LinkId relies
        // on.
        const uint32_t count = view.linksLoaded();
        for (uint32_t i = 0; i < count; ++i) {
            Link l;
            l.tileNo = tileNo;
            l.column = view.tileColumn();
            l.row = view.tileRow();
            l.index = static_cast<uint16_t>(i);
            const RoadNetLevel* level = view.NetLevelForLink(i);
            LinkAttributes a;
            view.GetLinkAttributes(i, &a);
            // One word carries both values: the low part is the length in metres, and the
            // direction bits are the directions open to traffic.
            l.length = a.lengthWord & kLinkIndexMask;
            l.permissions = a.lengthWord & kDirMask;
            l.levelBit = a.levelBit;
            // The level is held within 0 to 4 before it becomes part of the index into costTable.
            const int lv = std::clamp(view.LevelOfLink(i), 0, 4);
            l.level = static_cast<uint8_t>(lv);
            l.factor = params.costTable[static_cast<size_t>(
                FactorIndex(a.attrByte & 1, lv, (a.attrByte >> 5) + 1, a.endNodeBits & 3))];
            l.exitCounts = params.refuseMarkedLinks || !a.bitD;
            const MapPoint sp = view.GetNodePosition(view.GetLinkStartNode(i));
            const MapPoint ep = view.GetNodePosition(view.GetLinkEndNode(i));
            l.sx = sp.x;
            l.sy = sp.y;
            l.ex = ep.x;
            l.ey = ep.y;
            // The two directions are checked separately, because restrictions, access flag and
            // flagged ends can differ between them.
            for (int slot = 0; slot < 2; ++slot) {
                const uint16_t dir = SlotDir(slot);
                ArmContext ctx;
                ctx.level = level;
                ctx.attrs = &a;
                ctx.travelDir = dir;
                ctx.linkIndex = static_cast<uint16_t>(i);
                ctx.valueA = level ? level->GetLinkValueA(static_cast<uint16_t>(i | dir)) : 0;
                uint8_t state = kStatePassAllowed;
                ArmMarks marks;
                // The restriction check also fills marks, which the access flag and the multiplier
                // below read, so it has to come first. The link's own direction bits are tested in
                // addition to it.
                l.allowed[slot] = level && CheckArmRestrictions(params, ctx, true, 0, &state, &marks) != 0 &&
                                  (l.permissions & dir) != 0;
                l.access[slot] = marks.accessFlag;
                uint64_t m = 1;
                if (!marks.accessFlag && l.exitCounts) m *= params.accessExitFactor;
                if ((a.endNodeBits & dir & kDirMask) || marks.kind4) m *= params.flaggedLinkFactor;
                if (a.attrByte & 0x01) m *= params.classBit0Factor;
                // Links without this attribute bit cost more. A link with bitD set gets a plain 2
                // instead of the table's factor, unless marked links are refused.
                if (!(a.attrByte & 0x02)) m *= (!params.refuseMarkedLinks && a.bitD) ? 2 : params.unmarkedFactor;
                const int kind = access->RoadKind(static_cast<uint16_t>(i));
                // Kinds outside 0 to 8 have no factor and leave the multiplier as it is.
                if (kind >= 0 && kind < 9) m *= params.kindFactors[static_cast<size_t>(kind)];
                l.multiplier[slot] = m;
            }
            links.push_back(l);
        }
    }

    // Works in two passes. The first reads the links of all tiles and settles their ids, and only
    // then can the second store moves, because an arm may lie in a tile with a higher number.
    // Returns an empty string on success.
    std::string Build() {
        const int32_t tiles = static_cast<int32_t>(view.tileCount());
        tileBase.assign(static_cast<size_t>(tiles) + 1, 0);
        for (int32_t t = 0; t < tiles; ++t) {
            tileBase[static_cast<size_t>(t)] = static_cast<uint32_t>(links.size());
            // A tile that does not load is passed over here and stays out of tileOf, so moves into
            // it are dropped later. In the second pass a failure is an error, as that tile's links
            // already have ids.
            if (view.LoadTileNo(t) != 0) continue;
            tileOf[{view.tileColumn(), view.tileRow()}] = t;
            ReadTileLinks(t);
        }
        // Closes the range of the last tile. LinkId and the check of armId read tileBase one place
        // past the tile they look at.
        tileBase[static_cast<size_t>(tiles)] = static_cast<uint32_t>(links.size());
        // The moves from each directed link: the arms at the node it
        // reaches, with their turn codes, as the map's stepping gives them.
        edgeFirst.assign(2 * links.size() + 1, 0);
        for (uint32_t id = 0; id < links.size(); ++id) {
            const Link& l = links[id];
            if (view.LoadTileNo(l.tileNo) != 0) return "tile " + std::to_string(l.tileNo) + " cannot be read";
            for (int slot = 0; slot < 2; ++slot) {
                // Set before any of the skips below, so a directed link without a usable step gets
                // an empty range instead of a wrong one.
                edgeFirst[2 * id + static_cast<uint32_t>(slot)] = static_cast<uint32_t>(edges.size());
                LinkStepRecord rec;
                if (view.NextRoadLink(static_cast<uint16_t>(l.index | SlotDir(slot)), true, &rec) != 0) continue;
                // A step that reports no arms still has its first slot looked at, and the code and
                // direction test below decides whether it holds a move. The upper limit keeps the
                // index inside the record's arrays.
                const int n = rec.armCount == 0 ? 1 : std::min<int>(rec.armCount, kMaxStepArms);
                auto t = tileOf.find({rec.column, rec.row});
                if (t == tileOf.end()) continue;
                for (int k = 0; k < n; ++k) {
                    const uint16_t arm = rec.arms[static_cast<size_t>(k)];
                    const uint8_t code = rec.turnCodes[static_cast<size_t>(k)];
                    if (code == 0 || !(arm & kDirMask)) continue;
                    // The arms belong to the tile named in the step record, which need not be the
                    // tile of the link being left. The base therefore comes from t and not from
                    // l.tileNo.
                    const uint32_t armId = tileBase[static_cast<size_t>(t->second)] + (arm & kLinkIndexMask);
                    if (armId >= tileBase[static_cast<size_t>(t->second) + 1]) continue;
                    edges.push_back({State(armId, arm & kDirMask), code});
                }
            }
        }
        edgeFirst[2 * links.size()] = static_cast<uint32_t>(edges.size());
        double run = 0;
        cheapestPerMetre = UINT64_MAX;
        for (const Link& l : links)
            for (int slot = 0; slot < 2; ++slot)
                if (l.allowed[slot]) cheapestPerMetre = std::min(cheapestPerMetre, l.factor * l.multiplier[slot]);
        // Without any drivable direction the minimum would stay at its start value. Zero makes
        // Estimate return 0, which turns the search into a plain cheapest-first one.
        if (cheapestPerMetre == UINT64_MAX) cheapestPerMetre = 0;
        for (uint32_t id = 0; id < links.size(); ++id) {
            const Link& l = links[id];
            // Links closed to the vehicle are entered too. Ends sorts them out later by their
            // allowed flags.
            nodeEnds[{l.sx, l.sy}].push_back(2 * id);
            nodeEnds[{l.ex, l.ey}].push_back(2 * id + 1);
            // A link without length would add an equal entry to the running sum, which a draw by
            // length could never pick.
            if (!(l.allowed[0] || l.allowed[1]) || l.length == 0) continue;
            run += l.length;
            drivable.push_back(id);
            drivableWeight.push_back(run);
        }
        return {};
    }

    // Cost of driving `metres` of a directed link entered in access state
    // zone; the state after it in *next.
    uint64_t Enter(uint32_t state, uint32_t metres, int zone, int* next) const {
        const Link& l = links[state / 2];
        const int slot = static_cast<int>(state & 1);
        // One metre is added, so even a part of 0 metres costs something. With a factor of 10, a
        // multiplier of 2 and 99 metres this gives 10 x 100 x 2 = 2000.
        uint64_t w = uint64_t{l.factor} * (metres + 1) * l.multiplier[slot];
        *next = zone;
        // Zone 0 turns to 1 on the first access link. The first counting link outside then pays
        // the factor and the surcharge and moves on to zone 2. From there links outside pay the
        // factor alone, and coming back to an access link does not bring the surcharge back.
        if (l.access[slot]) {
            if (zone == 0) *next = 1;
        } else if (zone > 0 && l.exitCounts) {
            w *= params.accessExitFactor;
            if (zone == 1) {
                w += params.accessExitSurcharge;
                *next = 2;
            }
        }
        return w;
    }
    // The code belongs to the move out of `from`, so that link decides whether it is mirrored.
    // Code 14 is taken as 2, and on a link with levelBit set as 6.
    uint32_t TurnCost(uint32_t from, uint8_t code) const {
        const uint8_t c = code % 12;
        return params.turnCost[links[from / 2].levelBit ? kMirrorTurn[c] : c];
    }
    // Whole metres, rounded down: 33 percent of 150 metres is 49. The length is widened first, and
    // a 16-bit length times 100 fits easily.
    uint32_t Part(uint32_t state, int32_t value) const {
        return uint32_t{links[state / 2].length} * static_cast<uint32_t>(std::clamp(value, 0, 100)) / 100;
    }
    // Start (or target) states of a road point with their driven metres:
    // from its search candidates, else from its link; for the reference
    // also from its exact ends, so that it finds a path whenever one
    // leaves the node or any link the search was offered.
    std::vector<std::pair<uint32_t, uint32_t>> Ends(const RoadPoint& p, bool start, bool reference) const {
        // The result may be empty, which the callers take as no path. States come in the order
        // they are offered, exact ends first.
        std::vector<std::pair<uint32_t, uint32_t>> out;
        auto add = [&](const LinkRef& link, uint16_t dir, int32_t percent) {
            const int64_t id = LinkId(link);
            if (id < 0) return;
            const uint32_t s = State(static_cast<uint32_t>(id), dir);
            // Directions the vehicle may not drive are dropped here, so neither a start nor a
            // target can lie on one.
            if (!links[s / 2].allowed[DirSlot(dir)]) return;
            const uint32_t metres = Part(s, start ? StartValue(dir, percent) : TargetValue(dir, percent));
            // A state offered twice is kept once with the fewer metres: 40 and then 25 metres on
            // the same state leave 25.
            for (auto& [t, m] : out) {
                if (t != s) continue;
                m = std::min(m, metres);
                return;
            }
            out.push_back({s, metres});
        };
        if (reference)
            for (const WaypointCandidate& c : p.exact) add(c.link, c.link.direction(), c.percent);
        for (const WaypointCandidate& c : p.candidates) add(c.link, c.link.direction(), c.percent);
        // The link itself counts only when nothing better was offered. Exact ends hold it back for
        // the reference alone, so CostOfPath, which does not use them, still gets the link's own
        // directions.
        if (p.candidates.empty() && (p.exact.empty() || !reference))
            for (uint16_t dir : {kDirStartToEnd, kDirEndToStart})
                if (p.directions & dir) add(p.link, dir, p.percent);
        return out;
    }

    // Metres between two map points, as the card builder measures links.
    double Metres(int32_t ax, int32_t ay, int32_t bx, int32_t by) const {
        // Positions are in map units of 1e-5 degree, so 100 units northwards are 111.132 metres,
        // and eastwards the same count shrinks with the cosine.
        const double dx = (bx - ax) * 1.11319 * cosLat, dy = (by - ay) * 1.11132;
        return std::sqrt(dx * dx + dy * dy);
    }
    // A lower bound of the cost from the end of a state to the target link:
    // the straight line to the link, less its length, at the cheapest cost
    // per metre of the map (a tenth off for the rounding of positions).
    uint64_t Estimate(uint32_t s, const std::vector<const Link*>& targets, bool byLength) const {
        // The distance is measured from the node the state drives towards: the start node when the
        // link is driven backwards, the end node otherwise.
        const Link& l = links[s / 2];
        const bool back = (s & 1) != 0;
        double d = -1;
        for (const Link* target : targets) {
            const double t = Metres(back ? l.sx : l.ex, back ? l.sy : l.ey, target->sx, target->sy) -
                             target->length - 2;
            d = d < 0 ? t : std::min(d, t);
        }
        // For a single target 1000 metres away with a link of 300, the distance is 698, and by
        // length the estimate is 628. A distance that is not positive gives 0, since a negative
        // value would wrap around in the unsigned cost.
        return d > 0 ? static_cast<uint64_t>(d * 0.9 * static_cast<double>(byLength ? 1 : cheapestPerMetre)) : 0;
    }

    // The cheapest path by the search's cost, or with byLength the shortest
    // by the card's link lengths (every rule of the card kept, no costs).
    bool Reference(const RoadPoint& from, const RoadPoint& to, uint64_t* cost, std::vector<LinkRef>* path,
                   bool byLength = false) const {
        // By length each link costs its metres and the zone stays 0, so only one of the three zone
        // entries of a state is used.
        auto enter = [&](uint32_t state, uint32_t metres, int zone, int* next) -> uint64_t {
            if (!byLength) return Enter(state, metres, zone, next);
            *next = 0;
            return metres;
        };
        auto turnCost = [&](uint32_t state, uint8_t code) -> uint64_t { return byLength ? 0 : TurnCost(state, code); };
        const auto starts = Ends(from, true, true);
        const auto targets = Ends(to, false, true);
        const size_t n = 2 * links.size() * kZones;
        // The big tables are filled once, on the first search. Later searches clear only what the
        // one before touched, which keeps a run over many pairs from paying for the whole map each
        // time.
        if (dist.size() != n) {
            dist.assign(n, kNone);
            parent.assign(n, UINT32_MAX);
        }
        for (uint32_t k : touched) {
            dist[k] = kNone;
            parent[k] = UINT32_MAX;
        }
        touched.clear();
        // This has to come before the search, as Estimate needs at least one target to measure to.
        // No starts need no test: the queue stays empty and the result is false.
        if (targets.empty()) return false;
        std::vector<const Link*> targetLinks;
        for (auto [t, metres] : targets) targetLinks.push_back(&links[t / 2]);
        // Best first by cost so far plus the estimate (A*): the estimate
        // never exceeds the true rest, so the first path found is cheapest.
        struct Item {
            uint64_t f, g;  // cost with the estimate, cost so far
            uint32_t k;     // state and zone
            bool operator>(const Item& o) const { return f > o.f; }
        };
        std::priority_queue<Item, std::vector<Item>, std::greater<>> q;
        // Records a cheaper way to an entry and queues it. The older queue item stays behind and
        // is recognised later by its outdated cost. Equal costs are refused, so loops without cost
        // cannot go round forever.
        auto reach = [&](uint32_t k, uint64_t g, uint32_t from) {
            if (g >= dist[k]) return;
            if (dist[k] == kNone) touched.push_back(k);
            dist[k] = g;
            parent[k] = from;
            q.push({g + Estimate(k / kZones, targetLinks, byLength), g, k});
        };
        // The start link is charged for the part still to drive only. UINT32_MAX as parent marks
        // the beginning of the path, where the walk back ends.
        for (auto [s, metres] : starts) {
            int z = 0;
            const uint64_t c = enter(s, metres, 0, &z);
            reach(s * kZones + static_cast<uint32_t>(z), c, UINT32_MAX);
        }
        uint64_t best = kNone;
        uint32_t bestFrom = UINT32_MAX, bestTarget = 0;
        while (!q.empty()) {
            const Item top = q.top();
            q.pop();
            const uint64_t f = top.f, d = top.g;
            const uint32_t k = top.k;
            if (d != dist[k]) continue;
            // Items come out by rising f, so once f reaches the best complete path, nothing left
            // in the queue can promise a cheaper one.
            if (f >= best) break;
            const uint32_t s = k / kZones;
            const int zone = static_cast<int>(k % kZones);
            if (!links[s / 2].allowed[s & 1]) continue;
            for (uint32_t e = edgeFirst[s]; e < edgeFirst[s + 1]; ++e) {
                const Edge& edge = edges[e];
                const Link& next = links[edge.state / 2];
                if (!next.allowed[edge.state & 1]) continue;
                const uint64_t turn = turnCost(s, edge.code);
                // A target is only met by a move into it, so a path has at least two links, even
                // when start and target share one. The link is charged for its driven part here,
                // and it is also entered in full below, because a path to another target may run
                // on through it.
                for (auto [t, metres] : targets) {
                    if (t != edge.state) continue;
                    int z = 0;
                    const uint64_t c = d + turn + enter(t, metres, zone, &z);
                    if (c < best) {
                        best = c;
                        // The target's own state is kept apart from the parent chain: parent holds
                        // the way to the link driven in full, while the path found ends part of
                        // the way along it.
                        bestFrom = k;
                        bestTarget = t;
                    }
                }
                int z = 0;
                const uint64_t c = d + turn + enter(edge.state, next.length, zone, &z);
                reach(edge.state * kZones + static_cast<uint32_t>(z), c, k);
            }
        }
        if (best == kNone) return false;
        *cost = best;
        if (path) {
            path->clear();
            // Collected from the target back to the start, then turned round.
            path->push_back(RefOf(bestTarget));
            for (uint32_t k = bestFrom; k != UINT32_MAX; k = parent[k]) path->push_back(RefOf(k / kZones));
            std::reverse(path->begin(), path->end());
        }
        return true;
    }

    // Prices a given path by the same Enter and TurnCost the reference uses, so that the two costs
    // can be compared. False means the path breaks a rule: an unknown link, a start or end that
    // was not offered, a closed direction, or two links with no move between them.
    bool CostOfPath(const RoadPoint& from, const RoadPoint& to, const std::vector<LinkRef>& path,
                    uint64_t* cost) const {
        if (path.size() < 2) return false;
        std::vector<uint32_t> states;
        for (const LinkRef& l : path) {
            const int64_t id = LinkId(l);
            if (id < 0 || !(l.direction() == kDirStartToEnd || l.direction() == kDirEndToStart)) return false;
            states.push_back(State(static_cast<uint32_t>(id), l.direction()));
        }
        uint32_t first = 0, last = 0;
        bool startOk = false, targetOk = false;
        // The exact ends are left out here, because a route may only begin and end where its
        // request allowed it to.
        for (auto [s, metres] : Ends(from, true, false))
            if (s == states.front()) {
                startOk = true;
                first = metres;
            }
        for (auto [s, metres] : Ends(to, false, false))
            if (s == states.back()) {
                targetOk = true;
                last = metres;
            }
        if (!startOk || !targetOk) return false;
        int zone = 0;
        uint64_t sum = Enter(states[0], first, 0, &zone);
        for (size_t i = 1; i < states.size(); ++i) {
            const uint32_t s = states[i - 1], t = states[i];
            if (!links[t / 2].allowed[t & 1]) return false;
            uint64_t turn = kNone;
            // Two links can be joined by more than one move, as when both their ends meet. The
            // path does not say which was meant, so the cheapest counts.
            for (uint32_t e = edgeFirst[s]; e < edgeFirst[s + 1]; ++e)
                if (edges[e].state == t) turn = std::min<uint64_t>(turn, TurnCost(s, edges[e].code));
            if (turn == kNone) return false;
            int z = 0;
            // Only the first and the last link are charged in part. The zone is carried from link
            // to link, as the charge for leaving the access network depends on what was driven
            // before.
            sum += turn + Enter(t, i + 1 == states.size() ? last : links[t / 2].length, zone, &z);
            zone = z;
        }
        *cost = sum;
        return true;
    }

    // Fills in link, percent, directions and position, and leaves exact and candidates alone. It
    // loads the link's tile into the shared view, so a caller must not count on the tile that was
    // loaded before.
    bool PointOn(const LinkRef& ref, int32_t percent, RoadPoint* out) {
        const int64_t id = LinkId(ref);
        if (id < 0) return false;
        const Link& l = links[static_cast<size_t>(id)];
        out->link = LinkRef{l.column, l.row, l.index};
        out->percent = percent;
        // A link without direction bits is offered both ways. Whether the vehicle may drive it is
        // settled later in Ends.
        out->directions = l.permissions ? l.permissions : kDirMask;
        out->where = {};
        std::vector<MapPoint> line;
        // The point is still usable for the search when its shape cannot be read, so this is no
        // failure. Only the position keeps its default.
        if (view.LoadTileNo(l.tileNo) != 0 || view.GetLinkPolyline(l.index, &line) < 1) return true;
        double total = 0;
        for (size_t k = 1; k < line.size(); ++k)
            total += std::hypot(double(line[k].x - line[k - 1].x), double(line[k].y - line[k - 1].y));
        // Walks the shape until the wanted distance is used up. With pieces of 30 and 70 units and
        // 50 percent, 30 of the 50 go on the first piece, and the point lies 20/70 along the
        // second.
        double want = total * percent / 100.0, x = line[0].x, y = line[0].y;
        for (size_t k = 1; k < line.size(); ++k) {
            const double len = std::hypot(double(line[k].x - line[k - 1].x), double(line[k].y - line[k - 1].y));
            // The test for a length above zero avoids dividing by it where a point is repeated. If
            // rounding lets the walk run past the end, x and y are left on the last point.
            if (want <= len && len > 0) {
                x = line[k - 1].x + (line[k].x - line[k - 1].x) * want / len;
                y = line[k - 1].y + (line[k].y - line[k - 1].y) * want / len;
                break;
            }
            want -= len;
            x = line[k].x;
            y = line[k].y;
        }
        const MapPoint mp{static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))};
        MapToDegrees(mp, &out->where.lon, &out->where.lat);
        return true;
    }
};

RouteCheck::RouteCheck() : impl_(std::make_unique<Impl>()) {}
RouteCheck::~RouteCheck() = default;

// Returns an empty string on success and the reason otherwise. The graph must not be used after a
// failure, as it is built in the last step.
std::string RouteCheck::Open(const std::string& card, const Vehicle& vehicle) {
    Impl& m = *impl_;
    std::filesystem::path path = card;
    // A directory is taken for a card and the map is looked up at its place inside. Any other path
    // is opened as the map itself.
    if (std::filesystem::is_directory(path)) path = path / "tavrin" / "db" / "navimap.zfs";
    int err = m.file.OpenHostFile(path);
    if (err != 0) return path.string() + ": cannot open (error " + std::to_string(err) + ")";
    m.fileOpen = true;
    RegisterMapHeaderPart();
    err = m.db.Open(&m.file, 8 << 20);
    m.dbOpen = err == 0;
    const MapHeader* header = GetMapHeader(&m.db);
    if (err != 0 || !header) return path.string() + ": not a road map (error " + std::to_string(err) + ")";
    NumberMapLayersFor(m.db.layers(), *header, false);
    m.format = header->mapType();
    if (m.format == kFormatSigns) return "maps with traffic-sign restrictions are not checked";
    SetMapOrigin(m.file.header().originLon * 1e-5, m.file.header().originLat * 1e-5);
    // Needed by Metres, and so by the estimates of the reference search.
    m.cosLat = std::cos(m.file.header().originLat * 1e-5 * M_PI / 180);
    if ((err = m.view.Open(&m.db)) != 0) return "road levels cannot be opened (error " + std::to_string(err) + ")";
    m.access = std::make_unique<RoadNetworkAccess>(&m.view);
    m.tables = BuildRouteCostTables(nullptr);
    if (!m.tables) return "out of memory";
    // The search gets a bare pointer to the tables. They stay owned by Impl and have to outlive
    // it.
    err = RouteSearch::Create(&m.db, 2, m.tables.get(), nullptr, nullptr, &m.search);
    if (err != 0) return "route search cannot be opened (error " + std::to_string(err) + ")";
    m.vehicle = vehicle;
    m.params.vehicleProfile = VehicleProfileFor(vehicle, m.format);
    m.params.costMode = GetVehicleCostMode(m.format, m.params.vehicleProfile);
    // The search drives light vehicles as cars without a vehicle class.
    if (!IsHeavyCostMode(m.params.costMode)) m.params.vehicleProfile.classCode = kNoVehicleClass;
    // The order matters: profile and cost mode choose the weights, and Build bakes those weights
    // into the factors and multipliers of the links. A later change to params would not reach
    // them.
    m.FillParams();
    return m.Build();
}

size_t RouteCheck::linkCount() const { return impl_->links.size(); }
// Links with at least one allowed direction and a length above 0. This can be less than the number
// of links a path may use.
size_t RouteCheck::drivableLinks() const { return impl_->drivable.size(); }

bool RouteCheck::Reference(const RoadPoint& from, const RoadPoint& to, uint64_t* cost,
                           std::vector<LinkRef>* path) const {
    return impl_->Reference(from, to, cost, path);
}

bool RouteCheck::CostOfPath(const RoadPoint& from, const RoadPoint& to, const std::vector<LinkRef>& path,
                            uint64_t* cost) const {
    return impl_->CostOfPath(from, to, path, cost);
}

bool RouteCheck::PointOn(const LinkRef& link, int32_t percent, RoadPoint* out) {
    return impl_->PointOn(link, percent, out);
}

namespace {

// Turns two points into a request for the search, start first. Returns null when the request
// cannot be created. The profile goes in unchanged, as the class is only dropped in the
// reference's own params.
RouteRequest* PairRequest(const RoadPoint& from, const RoadPoint& to, const Vehicle& vehicle, int format) {
    RouteRequest* rq = RouteRequest::Create();
    if (!rq) return nullptr;
    rq->SetOptions(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    rq->vehicleProfile = VehicleProfileFor(vehicle, format);
    rq->costMode = GetVehicleCostMode(format, rq->vehicleProfile);
    for (const RoadPoint* p : {&from, &to}) {
        if (!p->candidates.empty()) {
            // Snapped candidates take precedence, as they do in Ends, so that the search and
            // CostOfPath agree on where a route may begin and end.
            rq->waypoints.push_back(WaypointOf(p->candidates));
            continue;
        }
        Waypoint w;
        for (uint16_t dir : {kDirStartToEnd, kDirEndToStart}) {
            if (!(p->directions & dir)) continue;
            w.candidates.push_back(LinkRef{p->link.column, p->link.row, static_cast<uint16_t>(p->link.index() | dir)});
            // Runs parallel to candidates. Both directions get the same percent, as it counts from
            // the link's start node either way.
            w.values.push_back(p->percent);
        }
        rq->waypoints.push_back(std::move(w));
    }
    return rq;
}

}  // namespace

// Runs the search without reference or price check and returns its status. The link count is
// optional and is 0 when no route came back.
int RouteCheck::RouteOnly(const RoadPoint& from, const RoadPoint& to, int* links) {
    Impl& m = *impl_;
    RouteRequest* rq = PairRequest(from, to, m.vehicle, m.format);
    if (!rq) return kRouteNoMemory;
    Route* route = nullptr;
    const int status = m.search->RunWithArenas(rq, nullptr, nullptr, &route);
    if (links) *links = route ? route->linkCount() : 0;
    FreeRoute(route);
    return status;
}

CheckPair RouteCheck::RunPair(const RoadPoint& fromAll, const RoadPoint& toAll) {
    Impl& m = *impl_;
    CheckPair r;
    // The route command's two tries: the close candidates of each point
    // where a path leaves and reaches them, else all of them. Search and
    // reference are given the same ones, so a path the reference finds
    // from the close candidates must be found by the search from them too.
    RoadPoint from = fromAll, to = toAll;
    from.candidates = CloseCandidates(fromAll.candidates);
    to.candidates = CloseCandidates(toAll.candidates);
    std::vector<LinkRef> reference;
    r.referenceFound = m.Reference(from, to, &r.referenceCost, &reference);
    // The search below gets whichever set of candidates is current after this, and CostOfPath
    // judges the route by the same one.
    if (!r.referenceFound) {
        from = fromAll;
        to = toAll;
        r.referenceFound = m.Reference(from, to, &r.referenceCost, &reference);
    }
    r.from = from;
    r.to = to;
    // The road levels along the reference path, run by run ("4x3 2x10"),
    // tell where a search that climbs the levels had to go.
    for (size_t i = 0; i < reference.size();) {
        const int64_t id = m.LinkId(reference[i]);
        const int lv = id < 0 ? -1 : m.links[static_cast<size_t>(id)].level;
        size_t j = i;
        while (j < reference.size() && m.LinkId(reference[j]) >= 0 &&
               m.links[static_cast<size_t>(m.LinkId(reference[j]))].level == lv)
            ++j;
        // An unknown link has level -1 and is not counted by the loop above. It is taken as a run
        // of one, without which i would never move on.
        if (j == i) ++j;
        char run[32];
        std::snprintf(run, sizeof run, "%s%dx%zu", r.referenceLevels.empty() ? "" : " ", lv, j - i);
        r.referenceLevels += run;
        i = j;
    }
    RouteRequest* rq = PairRequest(from, to, m.vehicle, m.format);
    if (!rq) {
        r.status = kRouteNoMemory;
        return r;
    }
    Route* route = nullptr;
    r.status = m.search->RunWithArenas(rq, nullptr, nullptr, &route);
    if (route && r.status == 0) {
        r.routeLinks = route->linkCount();
        r.legal = m.CostOfPath(from, to, route->links, &r.routeCost);
        // The ratio keeps its default when the route is illegal, when there is no reference or
        // when its cost is 0, so it must be read together with the flags.
        if (r.legal && r.referenceFound && r.referenceCost > 0)
            r.ratio = static_cast<double>(r.routeCost) / static_cast<double>(r.referenceCost);
        for (const RouteInstruction& in : route->instructions) r.routeMetres += in.length;
    }
    FreeRoute(route);
    if (m.osm) {
        // The search weighs roads by their class, so its route may rightly
        // be longer than the shortest path; what the extract's ways tell
        // is whether the card kept them: its own shortest path must come
        // close to theirs. Metres on the card are whole, and a path of a
        // few metres is no measure of a detour.
        r.osmChecked = true;
        r.osmFound = m.osm->Shortest(from.where, to.where, &r.osmMetres);
        uint64_t metres = 0;
        // Searches once more by length alone, with its own variable for the result so that
        // referenceCost is kept. No path is asked for.
        if (m.Reference(from, to, &metres, nullptr, true)) r.cardMetres = static_cast<uint32_t>(metres);
        // The divisor is at least 10 metres: 12 metres on the card against 4 gives 1.2 and not 3.
        if (r.osmFound && r.referenceFound) r.osmRatio = r.cardMetres / std::max(r.osmMetres, 10.0);
    }
    return r;
}

void RouteCheck::SetSnapOptions(const WaypointSnapOptions& options) { impl_->snap = options; }

// The pointer is kept but not owned, so the object must live as long as pairs are run. Null turns
// the comparison off.
void RouteCheck::SetOsmReference(const OsmReference* osm) { impl_->osm = osm; }

// The same seed on the same map and standard library gives the same pairs, as all draws come from
// one generator in a fixed order. Adding or moving a draw changes the pairs that follow. Fewer
// than n may come back.
std::vector<std::pair<RoadPoint, RoadPoint>> RouteCheck::DrawPairs(int n, uint32_t seed, Placement placement) {
    Impl& m = *impl_;
    std::vector<std::pair<RoadPoint, RoadPoint>> out;
    if (m.drivable.empty()) return out;
    std::mt19937 rng(seed);
    auto drawLink = [&]() -> const Impl::Link& {
        std::uniform_real_distribution<double> along(0, m.drivableWeight.back());
        const double at = along(rng);
        // Finds the first running sum above the drawn value. With links of 100, 50 and 200 metres
        // the sums are 100, 150 and 350, and a draw of 120 picks the second. The limit below
        // covers a draw that rounds up to the total.
        const size_t k = static_cast<size_t>(
            std::upper_bound(m.drivableWeight.begin(), m.drivableWeight.end(), at) - m.drivableWeight.begin());
        return m.links[m.drivable[std::min(k, m.drivable.size() - 1)]];
    };
    auto draw = [&](RoadPoint* p) {
        const Impl::Link& l = drawLink();
        if (placement == Placement::kOnLink) {
            // Leaves out 0 and 100, which would put the point on a node.
            const int32_t percent = std::uniform_int_distribution<int32_t>(1, 99)(rng);
            PointOn(LinkRef{l.column, l.row, l.index}, percent, p);
            return;
        }
        // One end of the link, every link that meets there, and the point
        // the search snaps from: the node itself or a few metres off it.
        const bool atEnd = std::uniform_int_distribution<int>(0, 1)(rng) == 1;
        const MapPoint node{atEnd ? l.ex : l.sx, atEnd ? l.ey : l.sy};
        *p = RoadPoint();
        // Both directions of each link are entered, and Ends fits the metres to them. For a link
        // starting at the node the percent is 0, so as a start it has its whole length to drive
        // one way and nothing the other.
        for (uint32_t e : m.nodeEnds[{node.x, node.y}]) {
            const Impl::Link& k = m.links[e / 2];
            const int32_t percent = (e & 1) ? 100 : 0;
            for (uint16_t dir : {kDirStartToEnd, kDirEndToStart})
                p->exact.push_back({LinkRef{k.column, k.row, static_cast<uint16_t>(k.index | dir)}, percent, 0});
        }
        p->link = LinkRef{l.column, l.row, l.index};
        p->percent = atEnd ? 100 : 0;
        p->directions = l.permissions ? l.permissions : kDirMask;
        MapPoint at = node;
        if (placement == Placement::kNearNode) {
            double grid[4];
            MapToGrid(node, grid);
            const double metres = std::uniform_real_distribution<double>(2, 8)(rng);
            const double angle = std::uniform_real_distribution<double>(0, 2 * M_PI)(rng);
            // The divisors turn metres into map units, east by grid[0] and north by grid[3]. The
            // result is rounded to whole units, so the real offset differs slightly from the one
            // drawn.
            at.x += static_cast<int32_t>(std::lround(metres * std::sin(angle) / grid[0]));
            at.y += static_cast<int32_t>(std::lround(metres * std::cos(angle) / grid[3]));
        }
        MapToDegrees(at, &p->where.lon, &p->where.lat);
        // Snapped from the moved point, so these can differ from the links in exact. The snap
        // options have to be set before pairs are drawn.
        p->candidates = FindWaypointCandidates(m.view, at, m.snap);
    };
    // Compares links without regard to direction, and across both lists of each point. Points on
    // one link could be joined by driving along it alone, while the reference counts only paths
    // with at least one move to another directed link.
    auto shareLink = [](const RoadPoint& a, const RoadPoint& b) {
        if (LinkRefEqual(a.link, b.link)) return true;
        for (const auto* x : {&a.exact, &a.candidates})
            for (const auto* y : {&b.exact, &b.candidates})
                for (const WaypointCandidate& c : *x)
                    for (const WaypointCandidate& d : *y)
                        if (c.link.column == d.link.column && c.link.row == d.link.row &&
                            c.link.index() == d.link.index())
                            return true;
        return false;
    };
    for (int i = 0; i < n; ++i) {
        RoadPoint a, b;
        draw(&a);
        // A network of one link has no pair of two.
        for (int guard = 0; guard < 1000; ++guard) {
            draw(&b);
            if (!shareLink(a, b)) break;
        }
        // After 1000 failed draws the whole drawing stops, and the pairs found so far are
        // returned.
        if (shareLink(a, b)) break;
        out.push_back({a, b});
    }
    return out;
}

// Draws all pairs first and then runs them one by one. The details keep that order, so a pair's
// number in the printed misses is its place in the draw.
RouteCheckSummary RouteCheck::Run(int n, uint32_t seed, Placement placement) {
    RouteCheckSummary s;
    for (const auto& [a, b] : DrawPairs(n, seed, placement)) {
        CheckPair r = RunPair(a, b);
        ++s.pairs;
        if (r.status == 0) ++s.routed;
        if (r.referenceFound) ++s.referenceRouted;
        if (r.status == 0 && !r.legal) ++s.illegal;
        // Only legal routes with a reference enter the ratio figures. Illegal ones are counted on
        // their own and do not blur the worst ratio.
        if (r.status == 0 && r.legal && r.referenceFound) {
            if (r.ratio <= kCheckRatio) ++s.within;
            s.worstRatio = std::max(s.worstRatio, r.ratio);
        }
        if (r.osmChecked) {
            s.osm = true;
            if (r.osmFound) ++s.osmRouted;
            // Counts pairs joined by the extract's ways where the search or the reference on the
            // card found nothing.
            if (r.osmFound && (r.status != 0 || !r.referenceFound)) ++s.osmOnly;
            if (r.osmRatio > kCheckRatio) ++s.overOsm;
            s.worstOsmRatio = std::max(s.worstOsmRatio, r.osmRatio);
        }
        s.details.push_back(r);
    }
    return s;
}

// One line of key=value pairs without a line break at the end. The limit is printed as part of two
// of the keys, so those keys change with kCheckRatio.
std::string FormatCheckSummary(const RouteCheckSummary& s) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "pairs=%d routed=%d reference_routed=%d within_%.2f=%d worst_ratio=%.3f illegal=%d",
                  s.pairs, s.routed, s.referenceRouted, kCheckRatio, s.within, s.worstRatio, s.illegal);
    std::string out = buf;
    if (s.osm) {
        std::snprintf(buf, sizeof buf, " osm_routed=%d osm_only=%d over_osm_%.2f=%d worst_osm_ratio=%.3f", s.osmRouted,
                      s.osmOnly, kCheckRatio, s.overOsm, s.worstOsmRatio);
        out += buf;
    }
    return out;
}

namespace {

// Begins with a space, or is empty when nothing was compared, so it can be put straight after the
// levels.
std::string OsmNote(const CheckPair& p) {
    if (!p.osmChecked) return {};
    char buf[96];
    if (!p.osmFound) return " osm=no";
    std::snprintf(buf, sizeof buf, " osm_m=%.0f card_m=%u route_m=%u osm_ratio=%.3f", p.osmMetres, p.cardMetres,
                  p.routeMetres, p.osmRatio);
    return buf;
}

}  // namespace

void PrintCheckMisses(const RouteCheckSummary& s, FILE* out) {
    for (size_t i = 0; i < s.details.size(); ++i) {
        const CheckPair& p = s.details[i];
        const bool routed = p.status == 0;
        // A route the extract's ways do not give is shown too: the card
        // may allow what they do not (a U-turn on the road), or the
        // extract's point may lie nearer another way.
        const bool osmMiss = p.osmChecked && (p.osmFound != (routed && p.referenceFound) || p.osmRatio > kCheckRatio);
        // A pair is passed over when search and reference agree and the extract raises nothing:
        // either both found no route, or the route is legal and within the limit. A route found
        // without a reference is printed as well.
        if (!osmMiss && routed == p.referenceFound && (!routed || (p.legal && p.ratio <= kCheckRatio))) continue;
        std::fprintf(out,
                     "pair %zu: %.6f,%.6f (link %d,%d,%d at %d%%) -> %.6f,%.6f (link %d,%d,%d at %d%%): "
                     "status=%d reference=%s cost=%llu route_cost=%llu%s ratio=%.3f levels %s%s\n",
                     i, p.from.where.lat, p.from.where.lon, p.from.link.column, p.from.link.row,
                     p.from.link.index(), p.from.percent, p.to.where.lat, p.to.where.lon, p.to.link.column,
                     p.to.link.row, p.to.link.index(), p.to.percent, p.status, p.referenceFound ? "yes" : "no",
                     static_cast<unsigned long long>(p.referenceCost), static_cast<unsigned long long>(p.routeCost),
                     routed && !p.legal ? " (breaks a rule)" : "", p.ratio, p.referenceLevels.c_str(),
                     OsmNote(p).c_str());
    }
}

}  // namespace nav::route
