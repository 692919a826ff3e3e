// The truck look-ahead: the vehicle restrictions the map stores per road
// link (dimension and weight limits, hazardous-goods bans, bans for a
// vehicle class, warning signs) that lie ahead of the vehicle within
// 1200 m, in the order found, each with its distance. Along the route
// being guided it walks the route's links; without one it explores the
// roads that continue the current road over its junctions: straight-on
// arms, the way around a roundabout and off it onto the road of the same
// name, never a minor side road at a crossing.
//
// Restriction code (the map's 32-bit word): bits 0-3 kind, bit 4 imperial
// units, bit 5 time-dependent, bits 6-7 applicability (6 set, 7 clear: a
// ban for the vehicle class), bits 8-15 a sub-type (the sign type of kind
// 12; bits 12-15 also a qualifier of kind 0), bits 16-29 the limit value,
// bits 30-31 a further qualifier of kind 0. Kinds 0-4 measure limits (1
// and 2 weights; 0, 3 and 4 dimensions), 5 hazardous-goods class, 6 a
// plain ban, 12 a warning sign, 13 no restriction.
//
// The list is rebuilt only when the search starts from another link; on
// the same link a new offset only moves the read position, reading no map.
// Distances handed out are the offset plus the entry's stored distance.
//
// Thread: one thread at a time (the restriction warner's, under its state
// lock). It reads the map only through the views it is given, which it
// leaves on whatever tile it read last; the route is the caller's and must
// outlive its use (SetRoute(nullptr) before it is freed).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "nav/mapdb/tile_grid.h"

namespace nav {

class LinkNameLayer;
class RoadGeometry;
class RoadNetwork;
struct Route;

class RestrictionLookAhead final {
public:
    // One restriction found ahead. (mapdb's RestrictionEntry is the map's
    // raw code and value pair; this one places it on the road.)
    struct RestrictionEntry {
        int16_t column = 0;   // tile of the restricted link
        int16_t row = 0;
        uint16_t link = 0;    // link index with the direction of travel
        int32_t distance = 0; // metres: stored relative to the offset, handed out with it added
        uint32_t code = 0;    // the map's restriction code
        uint32_t value = 0;   // the map's second value of the restriction
        // The restriction's condition record, high part first: (first << 8
        // | second, third); 0xFFFF, 0 when it has none.
        std::array<uint16_t, 2> extra{0xFFFF, 0};
        uint8_t number = 0;   // its place among the link's restrictions
    };

    static constexpr int kMaxEntries = 50;
    // Metres of road searched beyond the current link.
    static constexpr int32_t kSearchMetres = 1200;
    // The explored paths are at most this many links deep; with every link
    // recorded at its distance a path never circles, so this only guards
    // the walk against maps of long chains of very short links.
    static constexpr int kMaxDepth = 1024;

    RestrictionLookAhead();
    ~RestrictionLookAhead();
    RestrictionLookAhead(const RestrictionLookAhead&) = delete;
    RestrictionLookAhead& operator=(const RestrictionLookAhead&) = delete;

    // Keeps the route (null: none) and forgets the list.
    void SetRoute(const Route* route);
    bool HasRoute() const { return route_ != nullptr; }
    const Route* route() const { return route_; }

    // From the current link (word with direction, its tile), the index of
    // that link in the route, and the offset (metres left to the end of
    // the current link; negative counts as 0). 1 with the first entry
    // whose distance is positive on a reused list, or entry 0 of a new one;
    // 0 when no route is set or nothing was found.
    int SearchOnRoute(RoadNetwork& net, RoadGeometry& geo, uint16_t link, int16_t column, int16_t row,
                      int32_t routeIndex, int32_t offset, RestrictionEntry* out);
    // The same without a route (a route that was set is dropped). names
    // may be null: every road then has no name.
    int SearchAhead(RoadNetwork& net, RoadGeometry& geo, LinkNameLayer* names, uint16_t link, int16_t column,
                    int16_t row, int32_t offset, RestrictionEntry* out);

    // 1 with entry 0 (read position back to 0), 0 when the list is empty.
    int First(RestrictionEntry* out);
    // 1 with the entry after the read position, which advances; 0 after
    // the last.
    int Next(RestrictionEntry* out);

    int entryCount() const { return count_; }
    int readPosition() const { return readPos_; }
    int32_t offset() const { return offset_; }
    // Entry k as stored (distance without the offset); k below entryCount.
    const RestrictionEntry& entry(int k) const { return entries_[static_cast<size_t>(k)]; }

    // The road level (0 most important to 4) of a link; loads its tile
    // into the network view. -1 when the tile cannot be loaded or does not
    // hold the link.
    static int RoadLevelOf(RoadNetwork& net, const LinkRef& link);

private:
    // What a path hands down its junctions.
    struct PathFlags {
        bool enteredRing = false;   // a kind-1 road entered from another road
        bool compareNames = false;  // a kind-1 road left: only the same road name goes on
    };
    // One junction of the explored path whose arms are being tried.
    struct Frame;

    // True when the list may grow (below the cap).
    bool room() const { return count_ < kMaxEntries; }
    void Forget();
    void Rebuild(const LinkRef& start, int32_t offset);
    int Reuse(int32_t offset, RestrictionEntry* out);
    // Appends unless an entry has the code already; false when full.
    bool AddEntry(const LinkRef& link, int32_t distance, uint32_t code, uint32_t value,
                  std::array<uint16_t, 2> extra, uint8_t number);
    // The link's own restrictions at a distance; loads its tile. False
    // when the list is full.
    bool AddLinkRestrictions(RoadNetwork& net, const LinkRef& link, int32_t distance);
    // The current link's restrictions (distance 0 or minus its length).
    void AddCurrentLink(RoadNetwork& net, const LinkRef& link);
    // 1 when the link was reached before at no greater distance; else
    // records (or lowers) its distance and answers 0.
    int MarkVisited(const LinkRef& link, int32_t distance);
    // The name id of the road the link belongs to (through unnamed links
    // that continue it over tile edges); 0 for none.
    uint32_t RoadNameOf(LinkNameLayer* names, RoadNetwork& net, const LinkRef& link);
    // Depth first from the junction at the end of the link, reached at the
    // distance: every arm that continues the road, to 1200 m.
    void ExpandFrom(RoadNetwork& net, RoadGeometry& geo, LinkNameLayer* names, const LinkRef& link,
                    int32_t distance, PathFlags flags);
    RestrictionEntry Handed(int k) const;

    bool cached_ = false;
    LinkRef key_;
    std::vector<RestrictionEntry> entries_;  // kMaxEntries, allocated once
    uint8_t count_ = 0;
    uint8_t readPos_ = 0;
    int32_t offset_ = 0;
    // Every link explored, by tile and link word, with the least distance
    // at its end it was reached with.
    std::unordered_map<uint64_t, int32_t> visited_;
    std::vector<Frame> frames_;
    uint32_t roadName_ = 0;
    const Route* route_ = nullptr;
};

}  // namespace nav
