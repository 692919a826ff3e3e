// Puts the pieces of each tile on their levels: link and node numbering,
// node groups with arms ordered by bearing, turn tables with the turn
// restrictions, attributes, vehicle limits, access codes and time bans.
#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/restriction_codes.h"
#include "model/road_tiler.h"

namespace nav::cardbuilder {

namespace {

// Value table B holds each link's search region: one value for the level
// when all its links share a region, else an index of up to 3 bits into
// the level's regions (a level with more than eight keeps the first eight
// and gives the others the first).
void SetRegionValues(const std::vector<uint8_t>& regions, NetValueTable* t) {
    // First-seen order decides which regions survive the cut to eight, and it makes entry 0 the
    // region of the level's first link, so that is the value the surplus regions fall back to.
    std::vector<uint8_t> distinct;
    for (uint8_t r : regions) {
        if (std::find(distinct.begin(), distinct.end(), r) == distinct.end()) distinct.push_back(r);
    }
    // A level without regions, or with one shared by its links, needs no index; the single value
    // stands for every link, and it is 0 when the list is empty.
    if (distinct.size() <= 1) {
        t->present = false;
        t->single = distinct.empty() ? 0 : distinct[0];
        return;
    }
    if (distinct.size() > 8) distinct.resize(8);
    t->present = true;
    t->values = distinct;
    // The width is the least that can number the values kept: 1 bit for two, 2 bits for three or
    // four, 3 bits for five to eight. Regions 5, 5, 9, 2 give values {5, 9, 2}, width 2 and
    // indexes 0, 0, 1, 2.
    t->indexWidth = distinct.size() <= 2 ? 1 : distinct.size() <= 4 ? 2 : 3;
    t->index.clear();
    for (uint8_t r : regions) {
        const auto it = std::find(distinct.begin(), distinct.end(), r);
        t->index.push_back(it == distinct.end() ? 0 : static_cast<uint32_t>(it - distinct.begin()));
    }
}

constexpr size_t kMaxArms = 14;
// Link and node numbers share 16-bit words with two flag bits, which leaves 14 bits for the number
// itself. This limit is on the count, so the highest number in use is 16382.
constexpr uint32_t kMaxIndexes = 0x3FFF;

// One end of a link as seen from its node. A link that starts and ends at the same node gives that
// node two arms.
struct NodeArm {
    int link = 0;       // tile link index
    bool atStart = false;
    double bearing = 0;
    bool leave = false;   // the link may be driven away from the node
    bool arrive = false;  // ... and towards it
    // Recomputed from leave and arrive for inner nodes with two or more arms, then cleared by turn
    // restrictions. For edge nodes and dead ends the default stays and is not written out.
    bool uTurn = true;
};

struct Node {
    EndKey key;
    Pt pos;
    bool edge = false;
    // Index into the crossings list for an edge node, taken from its key's id; -1 for other nodes.
    int crossing = -1;
    std::vector<NodeArm> arms;
    // Starts at the least important level and is lowered to the most important level among the
    // node's arms.
    int level = 4;
    int index = 0;  // tile-wide
};

struct TileLinks {
    int32_t column = 0, row = 0;
    std::vector<int> pieces;  // in link order
};

// Turns an angle from TurnAngle into a turn code: 4 is straight on, 3 down to 1 are ever sharper
// lefts, 5 up to 7 ever sharper rights. -90 gives 2, 20 still gives 4, and straight back, which
// TurnAngle returns as -180, gives 1. Code 0 is never returned, because the turn tables use it for
// a move that is not possible.
uint8_t Sector(double angle) {
    const double a = std::fabs(angle);
    if (a <= 20) return 4;
    const bool left = angle < 0;
    if (a <= 60) return left ? 3 : 5;
    if (a <= 135) return left ? 2 : 6;
    return left ? 1 : 7;
}

// The vehicle mask of a link-code entry has a bit per route cost mode:
// cars search in modes 0 to 2 (1 is the relaxed second pass), caravans in
// 4 and trucks in 5. Mode 3, a heavy class that OSM has no key for, may go
// only where every vehicle may.
struct ModeGroup {
    uint16_t mask;
    uint8_t dirs;  // kAlongWay, kAgainstWay
};

// Uses the same two top bits as the direction flags in the link lengths: bit 15 along the way, bit
// 14 against it. The low 14 bits stay free for the link number.
uint16_t DirWord(uint8_t dirs) {
    return static_cast<uint16_t>(((dirs & kAlongWay) ? 0x8000 : 0) | ((dirs & kAgainstWay) ? 0x4000 : 0));
}

// Entries for the vehicles that may drive the link in fewer directions
// than the link allows: kind 0 with the directions they may drive, then
// kind 1 for those that may not drive it at all (the search reads a
// link's entries in kind order).
void AddVehicleCodes(const OsmRoad& r, uint16_t idx, std::vector<std::pair<uint16_t, uint16_t>>* codes,
                     std::vector<uint16_t>* codeTimes) {
    const uint8_t link = static_cast<uint8_t>((r.forward ? kAlongWay : 0) | (r.backward ? kAgainstWay : 0));
    const uint8_t car = r.vehicleDirs[kRoadCar];
    const uint8_t caravan = r.vehicleDirs[kRoadCaravan];
    const uint8_t truck = r.vehicleDirs[kRoadTruck];
    // Mode 3 gets the directions common to the three vehicle kinds, so a ban on one of them bans
    // it too.
    const ModeGroup groups[] = {{0x07, car}, {0x08, static_cast<uint8_t>(car & caravan & truck)}, {0x10, caravan},
                                {0x20, truck}};
    uint16_t closed = 0;
    std::vector<ModeGroup> fewer;
    for (const ModeGroup& g : groups) {
        // Vehicles with no direction left are gathered into one closing entry; those whose
        // directions equal the link's need no entry, since the link's own flags already say it.
        if (g.dirs == 0) {
            closed |= g.mask;
        } else if (g.dirs != link) {
            // Groups with the same directions share an entry. On a two-way link that cars and
            // caravans may drive only along the way and trucks both ways, modes 0 to 4 merge into
            // one entry with mask 0x1F, as mode 3 follows the stricter vehicles.
            auto same = std::find_if(fewer.begin(), fewer.end(), [&](const ModeGroup& f) { return f.dirs == g.dirs; });
            if (same != fewer.end()) {
                same->mask |= g.mask;
            } else {
                fewer.push_back(g);
            }
        }
    }
    for (const ModeGroup& f : fewer) {
        codes->push_back({static_cast<uint16_t>(idx | DirWord(f.dirs)), f.mask});
        // Each code gets its partner in codeTimes at the same position; the two lists must grow
        // together, because the code table pairs them by index later.
        codeTimes->push_back(0xFFFF);
    }
    if (closed != 0) {
        // A ban names both directions whatever the link allows. If only trucks are shut out,
        // closed is 0x08 | 0x20 and the code word becomes 0x1028, mode 3 going with the trucks.
        codes->push_back({static_cast<uint16_t>(idx | 0xC000), static_cast<uint16_t>(0x1000 | closed)});
        codeTimes->push_back(0xFFFF);
    }
}

}  // namespace

// Works in two passes over the tiles. The first groups the pieces and fixes each piece's link
// number; the second builds nodes, turn tables and level blocks. The first must be complete before
// the second begins, since an edge node stores the link number of the piece in the neighbouring
// tile. Levels must be final on entry because they decide the numbering. extras, trace, stats and
// progress may be empty, but error must point to a string. On failure, tiles already handed to the
// writer stay there.
bool BuildTiles(const OsmRoadSet& set, const std::vector<Piece>& pieces, const std::vector<Crossing>& crossings,
                int32_t originLat, RoadMapWriter* writer, OsmBuildStats* stats, const ProgressFn& progress,
                std::string* error, const std::vector<PieceExtras>* extras, std::vector<PieceTrace>* trace) {
    if (trace) trace->assign(pieces.size(), PieceTrace{});
    // Tiles in row-major order, links by level then by piece.
    std::map<std::pair<int32_t, int32_t>, TileLinks> tiles;
    for (size_t p = 0; p < pieces.size(); ++p) {
        // The row comes first in the key, so walking the map gives row-major order without a
        // separate sort.
        TileLinks& t = tiles[{pieces[p].row, pieces[p].column}];
        t.column = pieces[p].column;
        t.row = pieces[p].row;
        t.pieces.push_back(static_cast<int>(p));
    }
    std::vector<int> linkOf(pieces.size(), -1);
    for (auto& [key, t] : tiles) {
        // Sorting by level makes each level's links one unbroken run of numbers; the stable sort
        // keeps piece order within a level, so the same input gives the same numbering.
        std::stable_sort(t.pieces.begin(), t.pieces.end(), [&](int a, int b) {
            return pieces[static_cast<size_t>(a)].level < pieces[static_cast<size_t>(b)].level;
        });
        if (t.pieces.size() > kMaxIndexes) {
            *error = "tile " + std::to_string(t.column) + "/" + std::to_string(t.row) + " has more than 16383 links";
            return false;
        }
        // The number is local to the piece's own tile, and linkOf is indexed by the piece's place
        // in the whole list.
        for (size_t k = 0; k < t.pieces.size(); ++k) linkOf[static_cast<size_t>(t.pieces[k])] = static_cast<int>(k);
        // The tile record stores column and row as 16-bit signed values, so a larger number would
        // wrap and put the tile elsewhere.
        if (t.column < -32768 || t.column > 32767 || t.row < -32768 || t.row > 32767) {
            *error = "the map is too large for 16-bit tile numbers";
            return false;
        }
    }
    // The map holds pointers into set.restrictions, which stays unchanged during the build.
    // Several restrictions may share one via node.
    std::unordered_map<int64_t, std::vector<const OsmTurnRestriction*>> byVia;
    for (const auto& r : set.restrictions) byVia[r.viaNode].push_back(&r);
    // Keyed by relation id, so list entries that come from the same relation are counted as
    // applied once.
    std::unordered_map<int64_t, bool> restrictionUsed;

    size_t done = 0;
    for (auto& entry : tiles) {
        // A named reference: lambdas below capture it.
        auto& t = entry.second;
        if (progress && (++done % 16) == 0) progress("tiles", done, tiles.size());
        const int32_t x0 = t.column * kTile, y0 = t.row * kTile;
        const size_t n = t.pieces.size();
        auto road = [&](int link) -> const OsmRoad& {
            return set.roads[static_cast<size_t>(pieces[static_cast<size_t>(t.pieces[static_cast<size_t>(link)])].road)];
        };
        auto piece = [&](int link) -> const Piece& { return pieces[static_cast<size_t>(t.pieces[static_cast<size_t>(link)])]; };

        // Nodes and their arms.
        std::map<EndKey, int> nodeOf;
        std::vector<Node> nodes;
        std::vector<int> startNode(n), endNode(n);
        int64_t extra = 0;
        for (int l = 0; l < static_cast<int>(n); ++l) {
            const Piece& pc = piece(l);
            for (int side = 0; side < 2; ++side) {
                const bool atStart = side == 0;
                const EndKey k = atStart ? pc.start : pc.end;
                auto it = nodeOf.find(k);
                if (it == nodeOf.end()) {
                    Node nd;
                    nd.key = k;
                    // The first link end seen with a key gives the node its position; later ends
                    // with the same key just add arms.
                    nd.pos = atStart ? pc.pts.front() : pc.pts.back();
                    nd.edge = k.kind == EndKind::kEdge;
                    // The two pieces of a crossing lie in different tiles, so an edge node has a
                    // single arm in this tile. The edge entry code below relies on that when it
                    // reads arms[0].
                    nd.crossing = nd.edge ? static_cast<int>(k.id) : -1;
                    it = nodeOf.emplace(k, static_cast<int>(nodes.size())).first;
                    nodes.push_back(nd);
                }
                const OsmRoad& r = road(l);
                NodeArm a;
                a.link = l;
                a.atStart = atStart;
                a.bearing = ArmBearing(pc, atStart, originLat);
                // Leaving from a link's start means driving along the way, leaving from its end
                // means driving against it. A one-way link open along the way can therefore be
                // left onto at its start arm and arrived from at its end arm, not the reverse.
                a.leave = atStart ? r.forward : r.backward;
                a.arrive = atStart ? r.backward : r.forward;
                nodes[static_cast<size_t>(it->second)].arms.push_back(a);
                (atStart ? startNode : endNode)[static_cast<size_t>(l)] = it->second;
            }
        }
        // More arms than a step record holds: the extra ones end apart.
        for (size_t i = 0; i < nodes.size(); ++i) {
            // Arms are still in link order here, and links are sorted by level, so taking from the
            // back cuts off the least important ones first. A node with 16 arms loses two, each to
            // a dead-end node at the same position. This must come before the sort by bearing.
            while (!nodes[i].edge && nodes[i].arms.size() > kMaxArms) {
                Node lone;
                // Negative ids keep these nodes apart from the synthetic ends made by CutRoads,
                // which count up from 1.
                lone.key = {EndKind::kSynthetic, -(++extra)};
                lone.pos = nodes[i].pos;
                lone.arms.push_back(nodes[i].arms.back());
                nodes[i].arms.pop_back();
                // The link's end has to follow its arm: it is pointed at the index the lone node
                // will take when it is appended just below.
                const NodeArm& a = lone.arms[0];
                (a.atStart ? startNode : endNode)[static_cast<size_t>(a.link)] = static_cast<int>(nodes.size());
                nodes.push_back(lone);
                if (stats) ++stats->armsCut;
            }
        }
        for (Node& nd : nodes) {
            // The order of the arms now becomes the order of rows and columns in the turn table
            // and of the arm words in the block, so it must not change after this.
            std::stable_sort(nd.arms.begin(), nd.arms.end(),
                             [](const NodeArm& a, const NodeArm& b) { return a.bearing < b.bearing; });
            for (const NodeArm& a : nd.arms) nd.level = std::min(nd.level, piece(a.link).level);
        }
        // Numbering: level by level, group by group.
        std::array<std::vector<int>, 5> levelNodes;
        for (size_t i = 0; i < nodes.size(); ++i) levelNodes[static_cast<size_t>(nodes[i].level)].push_back(static_cast<int>(i));
        // The group number is the count of arms, with 0 kept for edge nodes and 1 for dead ends.
        auto group = [&](const Node& nd) { return nd.edge ? 0 : static_cast<int>(nd.arms.size()); };
        int next = 0;
        for (auto& list : levelNodes) {
            std::stable_sort(list.begin(), list.end(), [&](int a, int b) {
                return group(nodes[static_cast<size_t>(a)]) < group(nodes[static_cast<size_t>(b)]);
            });
            // Numbers run on across levels. If level 0 has two edge nodes, a dead end and a
            // four-way crossing, they get 0, 1, 2 and 3, and the next level's first node gets 4.
            // The blocks below list nodes in this same order.
            for (int i : list) nodes[static_cast<size_t>(i)].index = next++;
        }
        if (nodes.size() > kMaxIndexes) {
            *error = "tile " + std::to_string(t.column) + "/" + std::to_string(t.row) + " has more than 16383 nodes";
            return false;
        }

        // Turn tables, with the restrictions at the node.
        std::vector<std::vector<std::vector<uint8_t>>> turns(nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i) {
            Node& nd = nodes[i];
            const size_t g = nd.arms.size();
            // Edge nodes go on into the neighbouring tile and dead ends have no other arm, so
            // neither has a turn table.
            if (nd.edge || g < 2) continue;
            auto& tt = turns[i];
            tt.assign(g, std::vector<uint8_t>(g, 0));
            for (size_t a = 0; a < g; ++a) {
                // A U-turn needs both directions on the same link; restrictions can then take it
                // away but never give it back.
                nd.arms[a].uTurn = nd.arms[a].leave && nd.arms[a].arrive;
                for (size_t b = 0; b < g; ++b) {
                    // Moves that one-way rules forbid stay 0, and so does the diagonal, because a
                    // U-turn is held as a flag on the arm.
                    if (a == b || !nd.arms[a].arrive || !nd.arms[b].leave) continue;
                    tt[a][b] = Sector(TurnAngle(nd.arms[a].bearing, nd.arms[b].bearing));
                }
            }
            // Synthetic ids are counters of their own and could equal an OSM node id by chance, so
            // they must not be looked up among the via nodes.
            if (nd.key.kind != EndKind::kReal) continue;
            auto it = byVia.find(nd.key.id);
            if (it == byVia.end()) continue;
            std::vector<TurnArm> turnArms;
            // Built in the order of nd.arms, so the arm indexes that PlaceRestriction returns fit
            // the turn table and nd.arms directly.
            for (const NodeArm& a : nd.arms) turnArms.push_back({road(a.link).wayId, a.bearing});
            for (const OsmTurnRestriction* r : it->second) {
                const PlacedRestriction placed = PlaceRestriction(*r, turnArms);
                // Restrictions can only remove moves, so several at one node add up and their
                // order does not matter.
                for (auto [a, b] : placed.banned) tt[a][b] = 0;
                for (size_t a : placed.noUTurn) nd.arms[a].uTurn = false;
                if (placed.applied) restrictionUsed[r->relationId] = true;
            }
        }

        // The blocks of each level.
        RoadTileBlocks blocks;
        blocks.record.column = static_cast<int16_t>(t.column);
        blocks.record.row = static_cast<int16_t>(t.row);
        for (int l = 0; l < static_cast<int>(n); ++l) ++blocks.record.linkCounts[static_cast<size_t>(piece(l).level)];
        for (size_t lv = 0; lv < 5; ++lv) blocks.record.nodeCounts[lv] = static_cast<uint16_t>(levelNodes[lv].size());

        for (size_t lv = 0; lv < 5; ++lv) {
            // Nothing is lost by skipping here: a node takes its level from one of its own links,
            // so a level without links has no nodes either.
            if (blocks.record.linkCounts[lv] == 0) continue;
            NetLevelBlock& b = blocks.net[lv];
            GeomLevelBlock& geo = blocks.geom[lv];
            std::vector<LinkRestrictions> restricted;
            // Links of a level are consecutive, so the first one met is the lowest number.
            int firstLink = -1;  // tile-wide index of the level's first link
            std::vector<std::pair<uint16_t, uint16_t>> codes;
            std::vector<uint16_t> codeTimes;  // expression per code, 0xFFFF none
            NetTimeTable time;
            std::vector<uint16_t> forkLinks;
            std::vector<uint8_t> regions;  // per link of the level
            for (int l = 0; l < static_cast<int>(n); ++l) {
                const OsmRoad& r = road(l);
                const Piece& pc = piece(l);
                // The loop passes over the whole tile, yet idx stays tile-wide; the lists filled
                // below hold one entry per link of this level, in link order.
                if (static_cast<size_t>(pc.level) != lv) continue;
                const uint16_t idx = static_cast<uint16_t>(l);
                if (firstLink < 0) firstLink = l;
                uint16_t perm = 0;
                if (r.forward) perm |= 0x8000;
                if (r.backward) perm |= 0x4000;
                // The length is rounded to metres and capped at 16383 so that it cannot spill into
                // the direction bits. 1234.6 m, open along the way only, gives 1235 | 0x8000 =
                // 0x84D3.
                b.lengths.push_back(static_cast<uint16_t>(std::min<long>(std::lround(pc.metres), 0x3FFF)) | perm);
                b.startNodes.push_back(static_cast<uint16_t>(nodes[static_cast<size_t>(startNode[static_cast<size_t>(l)])].index |
                                                             (r.railFerry ? 0x8000 : r.ferry ? 0x4000 : 0)));
                // The two bits above the node number hold the importance, so just values 0 to 3
                // come through the 16-bit cast.
                b.endNodes.push_back(static_cast<uint16_t>(nodes[static_cast<size_t>(endNode[static_cast<size_t>(l)])].index |
                                                           (r.importance << 14)));
                // The class takes the top three bits, counted from zero: class 1 gives 0x00, class
                // 3 gives 0x40, and class 8 is the last that fits.
                uint8_t attr = static_cast<uint8_t>((r.roadClass - 1) << 5);
                if (r.motorway) attr |= 0x01;
                if (!r.accessOnly && r.highway != "service") attr |= 0x02;
                // Bit 3 marks the network open to through traffic: the search
                // charges for entering a link without it after it used one
                // with it, so destination-only roads stay at the route's ends.
                if (!r.accessOnly) attr |= 0x08;
                if (r.limits.any()) attr |= 0x10;
                b.attrs.push_back(attr);
                AddVehicleCodes(r, idx, &codes, &codeTimes);
                if (!r.motorBan.empty()) {
                    // The expression is named by the index of its first word, so this must be read
                    // before the windows are added.
                    const uint16_t expr = static_cast<uint16_t>(time.words.size());
                    for (size_t w = 0; w < r.motorBan.size(); ++w) {
                        const TimeWindow& tw = r.motorBan[w];
                        int duration = tw.endMinute - tw.startMinute;
                        // A window that ends at or before its start runs past midnight. From 22:00
                        // to 06:00 is 360 - 1320 = -960, which becomes 480 minutes; equal times
                        // mean a full day.
                        if (duration <= 0) duration += 1440;
                        // Each window adds one word that points to its record, and 0x1000 says
                        // that another word of the same expression follows. Two windows starting
                        // at record 5 give 0x1005 and 6.
                        time.words.push_back(static_cast<uint16_t>(time.records.size() | (w + 1 < r.motorBan.size() ? 0x1000 : 0)));
                        time.records.push_back({(4u << 29) | (uint32_t{tw.dayMask} << 11) | tw.startMinute,
                                                (4u << 29) | static_cast<uint32_t>(duration), 0});
                    }
                    // The ban names both directions and its mask 0x3F covers modes 0 to 5; the
                    // time expression pushed next ties it to its hours.
                    codes.push_back({static_cast<uint16_t>(idx | 0xC000), 0x9000 | 0x3F});
                    codeTimes.push_back(expr);
                }
                const PieceExtras* more = extras ? &(*extras)[static_cast<size_t>(t.pieces[static_cast<size_t>(l)])] : nullptr;
                if (more) {
                    for (const auto& windows : more->timeDomains) {
                        const uint16_t expr = static_cast<uint16_t>(time.words.size());
                        for (size_t w = 0; w < windows.size(); ++w) {
                            const TimeWindow& tw = windows[w];
                            int duration = tw.endMinute - tw.startMinute;
                            if (duration <= 0) duration += 1440;
                            time.words.push_back(static_cast<uint16_t>(time.records.size() | (w + 1 < windows.size() ? 0x1000 : 0)));
                            time.records.push_back({(4u << 29) | (uint32_t{tw.dayMask} << 11) | tw.startMinute,
                                                    (4u << 29) | static_cast<uint32_t>(duration), 0});
                        }
                        // The caller learns where each domain's expression begins. The index
                        // counts within this level's time table, so it is meaningful only together
                        // with the piece's tile and level.
                        if (trace) (*trace)[static_cast<size_t>(t.pieces[static_cast<size_t>(l)])].domains.push_back(expr);
                    }
                    if (more->forkIn) forkLinks.push_back(idx);
                    if (!more->restrictAlong.empty() || !more->restrictAgainst.empty()) {
                        restricted.push_back({idx, more->restrictAlong, more->restrictAgainst});
                    }
                }
                regions.push_back(more ? static_cast<uint8_t>(more->region & 0x7F) : 0);
                // Geometry: the link's kind and ramp mark, steps of at most 127.
                uint8_t ga = r.roundabout ? 1 : 0;
                // A roundabout keeps kind 1 even when the extras name another kind.
                if (!r.roundabout && more) ga = more->kind & 0x0F;
                if (r.ramp) ga |= 0x10;
                if (more) ga |= more->geometryBits;
                geo.attrBytes.push_back(ga);
                geo.bitA.push_back(more && more->divided ? 1 : 0);
                // Bit set B marks the same carriageways of dual roads for the
                // network's readers (the speed-limit tables tell dual roads).
                b.bitB.push_back(more && more->divided ? 1 : 0);
                b.levelBits.push_back(more && more->leftHand ? 1 : 0);
                std::vector<std::pair<int8_t, int8_t>> steps;
                Pt at = pc.pts.front();
                // The first and last points are left out because they are nodes, whose positions
                // go into geo.nodes.
                for (size_t k = 1; k + 1 < pc.pts.size(); ++k) {
                    const Pt q = pc.pts[k];
                    // The longer axis decides how many parts a step needs. From (0, 0) to (300,
                    // 10) takes ceil(300 / 127) = 3 parts and gives (100, 3), (100, 4), (100, 3).
                    // Each in-between point is rounded from the whole distance, so rounding errors
                    // do not add up and the last part lands exactly on the shape point.
                    const int parts = std::max(1, static_cast<int>(std::ceil(std::max(std::abs(q.x - at.x), std::abs(q.y - at.y)) / 127.0)));
                    Pt prev = at;
                    for (int s = 1; s <= parts; ++s) {
                        const Pt m{at.x + static_cast<int32_t>(std::lround((q.x - at.x) * double(s) / parts)),
                                   at.y + static_cast<int32_t>(std::lround((q.y - at.y) * double(s) / parts))};
                        steps.push_back({static_cast<int8_t>(m.x - prev.x), static_cast<int8_t>(m.y - prev.y)});
                        prev = m;
                    }
                    at = q;
                }
                geo.shapes.push_back(std::move(steps));
            }
            while (!geo.attrBytes.empty() && geo.attrBytes.back() == 0) geo.attrBytes.pop_back();
            // A set without a single mark is left empty instead of being stored as zeros.
            if (std::none_of(geo.bitA.begin(), geo.bitA.end(), [](uint8_t v) { return v != 0; })) geo.bitA.clear();
            if (std::none_of(b.bitB.begin(), b.bitB.end(), [](uint8_t v) { return v != 0; })) b.bitB.clear();
            // One driving side for the whole level is a flag, not a set.
            if (std::all_of(b.levelBits.begin(), b.levelBits.end(), [&](uint8_t v) { return v == b.levelBits.front(); })) {
                b.levelBitDefault = b.levelBits.empty() ? 0 : b.levelBits.front();
                b.levelBits.clear();
            }
            size_t total = 0;
            for (const auto& s : geo.shapes) total += s.size();
            if (total > 0xFFFF) {
                *error = "tile " + std::to_string(t.column) + "/" + std::to_string(t.row) + " level " +
                         std::to_string(lv) + " has more than 65535 shape points";
                return false;
            }
            // Node groups of this level.
            int maxGroup = 1;
            for (int i : levelNodes[lv]) maxGroup = std::max(maxGroup, group(nodes[static_cast<size_t>(i)]));
            // One slot per arm count from 0 up to the largest on this level; groups 0 and 1 exist
            // even when they hold no node.
            b.groups.assign(static_cast<size_t>(maxGroup) + 1, {});
            for (int i : levelNodes[lv]) {
                const Node& nd = nodes[static_cast<size_t>(i)];
                NetNode out;
                if (nd.edge) {
                    const Crossing& c = crossings[static_cast<size_t>(nd.crossing)];
                    // The crossing's step is given from the ending piece to the starting one, so
                    // the tile with the starting piece has to turn its sign. With dc = 1 the
                    // ending side writes 0x0000 and the number of the starting link, the other
                    // side 0x4000 and the number of the ending link.
                    const bool ending = nd.arms[0].atStart == false;
                    const int dc = ending ? c.dc : -c.dc;
                    const int dr = ending ? c.dr : -c.dr;
                    const int other = linkOf[static_cast<size_t>(ending ? c.starting : c.ending)];
                    // The top two bits name the neighbour: east, west, south and north as 0 to 3.
                    // CutRoads steps along one axis at a time, so dr matters only when dc is 0.
                    uint16_t nb = dc > 0 ? 0x0000 : dc < 0 ? 0x4000 : dr < 0 ? 0x8000 : 0xC000;
                    out.edgeEntry = static_cast<uint16_t>(nb | (other & 0x3FFF));
                } else if (nd.arms.size() >= 2) {
                    const size_t g = nd.arms.size();
                    for (const NodeArm& a : nd.arms) out.arms.push_back(static_cast<uint16_t>(a.link | (a.uTurn ? 0x8000 : 0)));
                    const auto& tt = turns[static_cast<size_t>(i)];
                    for (size_t a = 0; a < g; ++a) {
                        for (size_t c = 0; c < g; ++c) {
                            // Rows go by arriving arm and skip the arm itself, so g arms give g *
                            // (g - 1) entries. Three arms give 0-1, 0-2, 1-0, 1-2, 2-0, 2-1.
                            if (c != a) out.turns.push_back(tt[a][c]);
                        }
                    }
                }
                b.groups[static_cast<size_t>(group(nd))].push_back(std::move(out));
                // Positions count from the tile's corner. A crossing on the far edge lies at 4000,
                // just outside the tile's own 0 to 3999, and still passes the clamp unchanged.
                geo.nodes.push_back({static_cast<uint16_t>(std::clamp(nd.pos.x - x0, 0, 4095)),
                                     static_cast<uint16_t>(std::clamp(nd.pos.y - y0, 0, 4095))});
            }
            if (!restricted.empty() &&
                !SetLevelRestrictions(std::move(restricted), static_cast<uint16_t>(firstLink), &b, error)) {
                *error = "tile " + std::to_string(t.column) + "/" + std::to_string(t.row) + " level " +
                         std::to_string(lv) + ": " + *error;
                return false;
            }
            if (!codes.empty()) {
                NetCodeTable c;
                for (size_t k = 0; k < codes.size(); ++k) {
                    c.linkNumbers.push_back(codes[k].first);
                    c.codes.push_back(codes[k].second);
                    // Table C lists just the codes with a time expression, each by its position in
                    // the code list, so unconditional entries take no room there.
                    if (codeTimes[k] != 0xFFFF) c.tableC.push_back({static_cast<uint16_t>(k), codeTimes[k]});
                }
                c.withTableC = !c.tableC.empty();
                b.codes = c;
            }
            if (!time.records.empty()) b.timeTable = time;
            if (!forkLinks.empty()) {
                // Value A stays the time zone (0) in both directions; bit 7
                // marks the links that enter a fork.
                b.valueA.present = true;
                b.valueA.values = {0x00, 0x80, 0x00};
                b.valueA.indexWidth = 1;
                b.valueA.index.assign(blocks.record.linkCounts[lv], 0);
                int k = 0;
                // forkLinks holds tile-wide numbers while the index list counts within the level,
                // so k moves on for each link of this level. Links 40 to 42 with a fork at 41 give
                // 0, 1, 0.
                for (int l = 0; l < static_cast<int>(n); ++l) {
                    if (static_cast<size_t>(piece(l).level) != lv) continue;
                    if (std::find(forkLinks.begin(), forkLinks.end(), static_cast<uint16_t>(l)) != forkLinks.end()) {
                        b.valueA.index[static_cast<size_t>(k)] = 1;
                    }
                    ++k;
                }
            }
            SetRegionValues(regions, &b.valueB);
        }
        const uint32_t tileNo = writer->AddTile(blocks);
        if (trace) {
            for (int l = 0; l < static_cast<int>(n); ++l) {
                PieceTrace& pt = (*trace)[static_cast<size_t>(t.pieces[static_cast<size_t>(l)])];
                // The fields are set one by one because the domains of this trace were already
                // collected while the blocks were filled.
                pt.tileNo = static_cast<int32_t>(tileNo);
                pt.link = l;
                pt.level = piece(l).level;
            }
        }
        if (stats) {
            stats->links += n;
            stats->nodes += nodes.size();
        }
    }
    if (stats) {
        stats->tiles = tiles.size();
        stats->restrictionsApplied = restrictionUsed.size();
        // Restrictions that were dropped before the build are added to those that found no from
        // arm at a node with a turn table.
        stats->restrictionsSkipped = set.skippedRestrictions + set.restrictions.size() - restrictionUsed.size();
    }
    return true;
}

}  // namespace nav::cardbuilder
