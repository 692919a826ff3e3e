// The closed set of one direction of the route search: per touched tile, a
// closed bit per link and direction and the arrival code (4-bit arm indexes)
// with which each closed link was reached. Paths are rebuilt by walking the
// codes back to a start link.
//
// Thread: belongs to its search frontier, one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "nav/mapdb/tile_grid.h"
#include "nav/routing/mem_arena.h"
#include "nav/routing/routing_errors.h"

namespace nav {

// How the walk back steps across a node. The search's road view does this
// through its level tiles; tests give a plain graph.
class ArmStepper {
public:
    virtual ~ArmStepper() = default;
    // The arm with index `arm` at the node where travel along `link` ends
    // (forward true) or where it began (forward false), as a link with the
    // direction of travel, and the tile number of that link. 0 or a map
    // reader error.
    virtual int StepArm(const LinkRef& link, int32_t tileNo, bool forward, int arm, LinkRef* out,
                        int32_t* outTileNo) = 0;
};

class NodeTable final {
public:
    NodeTable() = default;
    ~NodeTable();
    NodeTable(const NodeTable&) = delete;
    NodeTable& operator=(const NodeTable&) = delete;

    // tileCount of the map's tile index; two code slots per link unless the
    // restriction format is 2. Arenas may be null. 0 or -104.
    int Open(int32_t tileCount, int restrictionFormat, MemArena* arenaA, MemArena* arenaB);
    // With arena A: 1 takes the tile bit map and tile map from it, 0 gives
    // them back. 0, or -104 when the arena cannot hold them.
    int UseArena(int flag);
    void Reset();
    // Registers (if new) and selects the tile; neededLinks = the link count
    // of the levels the search loaded. 0 or -104.
    int AddTile(int32_t tileNo, uint32_t neededLinks);
    int SelectTile(int32_t tileNo);
    int EnsureLink(uint16_t linkWord);
    // Closes the link on the selected tile with its arrival code. 0, or -104
    // when the code area cannot be had (never written past the arena).
    int Close(uint16_t linkWord, uint16_t arrivalCode);
    int IsClosed(int32_t tileNo, uint16_t linkWord) const;
    // The arrival code of a closed link in a registered tile; 0 otherwise.
    uint16_t CodeOf(int32_t tileNo, uint16_t linkWord) const;

    // The path from a start link to `link` (driving order: the forward table
    // ends with `link`, the backward table starts with it). Count, -104,
    // -1 for a broken chain, or the stepper's error.
    int ExtractPath(const LinkRef& link, int32_t tileNo, bool reverse, ArmStepper& stepper,
                    std::vector<LinkRef>* path) const;
    // Links back to the start link, which is stored in *start.
    int TraceToStart(const LinkRef& link, int32_t tileNo, bool reverse, ArmStepper& stepper,
                     LinkRef* start, int32_t* startTileNo) const;
    // 1 when links 1..n-1 are the links recorded behind links 0..n-2.
    int VerifyPath(int n, const LinkRef* links, const int32_t* tileNos, bool reverse,
                   ArmStepper& stepper, uint16_t firstCode) const;

    uint8_t nibbles() const { return nibbles_; }
    bool twoSlotFormat() const { return nibbles_ == 2; }
    int32_t selectedTile() const { return selectedTile_; }
    uint16_t selectedLinks() const { return selectedLinks_; }
    int32_t recordCount() const { return recordCount_; }
    uint32_t arenaUsed() const { return arenaUsed_; }
    uint32_t arenaCapacity() const { return arenaCapacity_; }
    // Bytes the table holds now: tile maps, records and code arena.
    size_t BytesHeld() const;

private:
    int AllocateCodes();
    void Select(int32_t record);
    template <typename Visit>
    int Walk(const LinkRef& link, int32_t tileNo, bool reverse, ArmStepper& stepper,
             Visit&& visit) const;

    uint8_t nibbles_ = 4;
    int32_t tileCount_ = 0;
    uint8_t* tileBits_ = nullptr;
    int32_t* tileMap_ = nullptr;
    std::vector<uint8_t> heapTileBits_;
    std::vector<int32_t> heapTileMap_;
    int32_t recordCapacity_ = 0;
    int32_t recordCount_ = 0;
    std::vector<int32_t> recordOffset_;
    std::vector<uint16_t> recordLinks_;
    uint32_t arenaCapacity_ = 0;
    uint32_t arenaUsed_ = 0;
    uint8_t* codeArena_ = nullptr;
    std::vector<uint8_t> heapCodes_;
    int32_t selectedTile_ = -1;
    int32_t selectedRecord_ = -1;
    uint16_t selectedLinks_ = 0;
    uint8_t* selectedCodes_ = nullptr;
    uint8_t* selectedClosed_ = nullptr;
    uint32_t closedCount_ = 0;
    MemArena* arenaA_ = nullptr;
    MemArena* arenaB_ = nullptr;
    bool tilesFromArena_ = false;
};

}  // namespace nav
