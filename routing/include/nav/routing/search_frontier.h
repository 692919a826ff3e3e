// One direction of the route search: best-first (A*) expansion over
// directed links with an open heap, a closed set in a node table, a
// straight-line estimate to the nearest target tile, and link, turn and
// restriction costs from the search parameters.
//
// Thread: a frontier and its road access belong to the route worker's
// thread; the partner frontier handed to Step is only read.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "nav/routing/link_set.h"
#include "nav/routing/node_table.h"
#include "nav/routing/open_heap.h"
#include "nav/routing/poi_link_layer.h"
#include "nav/routing/restriction_checks.h"
#include "nav/routing/road_access.h"
#include "nav/routing/search_params.h"

namespace nav {

struct RouteCostTables;

// The largest r with r * r <= value.
uint32_t IntSqrt(uint32_t value);

class SearchFrontier final {
public:
    SearchFrontier() = default;
    SearchFrontier(const SearchFrontier&) = delete;
    SearchFrontier& operator=(const SearchFrontier&) = delete;

    // Node table on the road access with the two arenas (either may be
    // null), and a heap of the given capacity. 0 or -104.
    int Open(RoadAccess* access, uint32_t heapCapacity, MemArena* arenaA, MemArena* arenaB);
    // As Open, for the search for places along a route: the place layer
    // and the off-route distance at which expansion stops.
    int OpenAlongRoute(RoadAccess* access, PoiLinkLayer* layer, uint32_t distanceLimit,
                       uint32_t heapCapacity, MemArena* arenaA, MemArena* arenaB);
    void Close();

    // Resets and pushes the start links: 0, -202 (heap full) or -104.
    int Start(SearchParams* params, bool forward);
    // One pop and expansion: 0, -201 (open list empty) or -205 (overflow
    // cost), or -104 when the popped link cannot be recorded.
    int Step(LinkRef* link, uint32_t* g, uint32_t* distance, bool* met,
             const SearchFrontier* other);
    uint32_t Estimate(int16_t tileX, int16_t tileY);
    // The route's remaining links as start links, by distance along it.
    // 0, -202 or -104.
    int StartAlongRoute(SearchParams* params);
    // One pop and plain distance-ordered expansion: 0 or -201; *found when
    // the link has places in the layer.
    int StepAlongRoute(LinkRef* link, uint32_t* g, uint32_t* distance, bool* found);
    // 1 when a kind-1 link sequence leads from one link straight into the
    // next (both in driving order).
    int HasSequenceTo(const LinkRef& from, const LinkRef& to);

    // Recomputed cost of a whole path (forward order) and its seconds.
    uint32_t PathCost(int n, const LinkRef* path, uint32_t* seconds);
    // 1 when the joined path may pass the joint after link b.
    int CheckJoin(int n, const LinkRef* path, int b, uint8_t restrictionState);

    NodeTable& nodeTable() { return nodeTable_; }
    const NodeTable& nodeTable() const { return nodeTable_; }
    OpenHeap& heap() { return heap_; }
    RoadAccess* access() const { return access_; }
    bool forward() const { return forward_; }
    uint8_t levelLimit() const { return levelLimit_; }
    uint32_t initialEstimate() const { return initialEstimate_; }
    uint32_t bestEstimate() const { return bestEstimate_; }
    uint32_t levelCount(int level) const { return levelCount_[level]; }
    // Tile number of the last reported link.
    int32_t lastTile() const { return lastTile_; }
    // The old route a detour search looks for (built by Start from the
    // rejoin target); null when there is none or it was dropped.
    RouteTailSet* rejoinSet() { return rejoinSet_.get(); }
    // From now until the next Start the frontier meets its partner again
    // instead of the old route.
    void DropRejoinSet() { rejoinSet_.reset(); }

private:
    struct LinkCost {
        uint64_t base = 0;
        uint64_t time = 0;
    };
    LinkCost BaseCost(const LinkAttributes& a, int level, uint32_t lengthPlusOne) const;
    uint64_t Multipliers(uint64_t h, const LinkAttributes& a, const ArmMarks& m, uint16_t index,
                         const LinkRef& link);
    uint32_t SignFactor(const LinkAttributes& a, const LinkRef& link);
    bool IsPenalised(const LinkRef& link) const;
    bool IsExcluded(const LinkRef& link) const;
    // The parameters' penalised links as a set: a detour avoids thousands
    // of links and every relaxed link is looked up.
    void IndexPenalisedLinks();
    uint32_t CurrentTime(uint32_t timeUnits) const;
    int CheckArm(const LinkRef& link, const LinkAttributes& a, uint32_t distance,
                 uint8_t* state, uint32_t timeUnits, ArmMarks* marks);
    void ComputeScales();
    // Link sequences (formats 1 and 4): whether a kind-0 sequence's entry
    // applies to this search, the arms that continue a sequence from the
    // popped link, and the verdict on an arm that ends one.
    bool SequenceApplies(const RoadNetLevel* level, uint16_t code, int position, uint32_t time,
                         int valueA) const;
    uint32_t CollectArmMask(const SearchEntry& e, const LinkStepRecord& rec, int armCount);
    // -1 skip the arm, 1 avoid surcharge, 0 nothing.
    int CheckArmSequence(const SearchEntry& e, const LinkRef& arm, uint32_t time);
    // Manoeuvres over several links (restriction format 2): a U-turn
    // through the connector links of a dual carriageway costs one U-turn.
    struct Crossing {
        int arm = -1;
        bool uTurn = false;
        uint16_t turnPath = 0;
        uint16_t key = 0;
    };
    Crossing TraceCrossing(const LinkRef& popped, const LinkStepRecord& rec, int j);
    // The arm's turn path from the popped one (or a traced crossing), its
    // turn code, and the cost adjustment once the manoeuvre is complete.
    int64_t TurnPathCost(uint16_t* turnPath, uint16_t key, uint16_t arrival, uint8_t levelBit) const;
    bool IsConnector(const LinkStepRecord& rec, int k);
    bool SequenceForbids(uint32_t restrictionWord, const RoadNetLevel* level, int valueA,
                         uint32_t time, uint8_t state) const;
    // A step buffer as long as the level's longest link sequence, and its
    // length.
    LinkRef* SequenceBuffer(const RoadNetLevel* level, int* size);

    RoadAccess* access_ = nullptr;
    PoiLinkLayer* placeLayer_ = nullptr;
    uint32_t distanceLimit_ = 0;
    NodeTable nodeTable_;
    OpenHeap heap_;
    SearchParams* params_ = nullptr;
    std::unordered_set<uint64_t> penalised_;
    bool penalisedIndexed_ = false;  // else the list is scanned
    std::unique_ptr<RouteTailSet> rejoinSet_;
    bool forward_ = true;
    std::array<uint32_t, 5> levelCount_{};
    uint8_t levelLimit_ = 4;
    bool leftStart_ = false;
    bool accessZone_ = false;
    bool accessSurcharged_ = false;
    uint32_t metresPerColumn_ = 1;
    uint32_t metresPerRow_ = 1;
    bool estimateCached_ = false;
    int16_t cachedTileX_ = 0, cachedTileY_ = 0;
    uint32_t cachedEstimate_ = 0;
    uint32_t initialEstimate_ = 0;
    uint32_t bestEstimate_ = 0;
    int32_t lastTile_ = -1;
    std::vector<LinkRef> sequenceRefs_;
    std::vector<int32_t> sequenceTiles_;
};

}  // namespace nav
