// Which TMC messages lie on a road link in a direction: road links (tile
// number, link index, direction bit 14) mapped to the messages whose
// resolved link groups hold them. One index per message database, shared
// by its stores; it does not own the messages.
//
// Layout: 4096 buckets by tile number & 0x0FFF, each an array of tile
// entries sorted by tile number >> 12; each tile entry an array of link
// entries sorted by (link index, bit 14, message address). Bit 15 of a
// link word takes no part in order or equality. Tile entries stay once
// made (they may fall to zero links). The last tile found is cached.
//
// Thread: no lock of its own; every call runs under the message
// database's lock.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace nav {

class TmcMessage;

class TmcLocationIndex {
public:
    struct LinkEntry {
        uint16_t word = 0;  // link index, bit 14 direction, bit 15 as stored
        TmcMessage* message = nullptr;
    };

    TmcLocationIndex() = default;
    virtual ~TmcLocationIndex() = default;
    TmcLocationIndex(const TmcLocationIndex&) = delete;
    TmcLocationIndex& operator=(const TmcLocationIndex&) = delete;

    // The cost factor (in eighths) of the link for the highest delay class
    // among its messages not expired at time.
    virtual int GetCostFactor(int32_t tile, int roadKind, uint16_t link, int directionBit, uint32_t time);
    virtual int CostFactorFor(int delayClass, int roadKind) const;
    virtual void FreeAll();

    // Pairs (word, message) merged in; pairs already held are skipped.
    // The words may come in any order. Answers the number added.
    int AddLinks(int32_t tile, std::span<const uint16_t> words, TmcMessage* message);
    // The pairs removed; answers their number.
    int RemoveLinks(int32_t tile, std::span<const uint16_t> words, TmcMessage* message);
    // Every entry of the tile with that link index and direction bit (any
    // message), in array order; empty when the tile or link is not held.
    // The pointers stay valid until the next change of the index.
    void FindLocations(int32_t tile, uint16_t link, int directionBit, std::vector<const LinkEntry*>* out);

    int32_t linkCount() const { return linkCount_; }
    int32_t tileCount() const { return tileCount_; }

private:
    struct TileEntry {
        uint16_t key = 0;  // tile number >> 12
        std::vector<LinkEntry> links;
    };
    TileEntry* FindTile(int32_t tile);
    TileEntry* GetOrAddTile(int32_t tile);

    int32_t cachedTile_ = -1;
    TileEntry* cachedEntry_ = nullptr;
    int32_t linkCount_ = 0;
    int32_t tileCount_ = 0;
    std::array<std::vector<TileEntry>, 4096> buckets_;
    std::vector<const LinkEntry*> results_;
};

}  // namespace nav
