// The guidance-info layer (slot 128, versions 0x2000, 0x2002, 0x2004):
// per tile, turn pairs that mark forks, per-direction speed limits,
// signposts with their sign texts, lanes with their directions and
// connections, junction-view picture references and conditional records.
//
// Block of a tile (offsets from the block start; "align n" counts from it;
// total = the tile's link count; w(n) = binary digits of n, 2 for n = 0):
//    0 byte part flags: bit 7 index array, bit 6 turn pairs, bit 0 speed
//      limits, bit 1 signposts, bit 2 lanes, bit 3 extra part
//    1 u32 L: the lane part starts at 4 + L (the extra part too when
//      there are no lanes)
//    5 the parts of bits 7, 6, 0, 1 in this order:
//      index array: align 2, u16 n, n x u16 (not read)
//      turn pairs: align 2, u16 n, n x (u16 in word, u16 out word), n bytes
//      speed limits: byte S (0x2000: one more byte), S value pairs
//        (0x8000 value, 0x4000 value), packed per-link pair index of w(S)
//        bits (S = no value)
//      signposts: align 2, u16 (bit 15 record words, bits 0-14 R), u16 T,
//        [align 4, R x u32 record words], R x 12-byte records sorted by
//        link, T bytes sign data, [align 2 for 2-byte characters] texts
//        up to the lane (or extra) part.
//    lanes (4 + L, align 2): u16 x 6 (N1 | bit 15 tail, N2 .. N6),
//      N1 x 10-byte entries sorted by link, N2 x u16 lane list, N3 lane
//      values (0x2004: align 4, u32; else u16), N4 x u16 direction-record
//      list, N5 slot-mask bytes, align 4, N5 x u32 direction records,
//      N6 x u32 connection words, [u16 N7, 2 x N7 x u16]
//    extra: byte F; F bit 1 junction views: align 2, u16 V (bits 0-13),
//      u16 F1, u16 M, u16 D, packed start index of M entries of w(V) bits
//      (all ones: none), align 2, map types 1 and 4: V x 22 bytes, type
//      2: V x 20 bytes and D bytes; F bit 2 conditional records: align 2,
//      u16 (bit 15 time-domain map, bits 0-14 C), u16 F2, u16 K, C x u16
//      descriptors, C x (value A, value B), packed record index of K
//      entries of w(C) bits, [align 2, u16 Z, Z x u16 record numbers, Z x
//      u16 time-domain numbers].
// Signpost record: u16 link after, i8 column and i8 row offset of the link
// before, u16 link word before, u16 sign data position, u16 text position
// (characters), u16 counts (bits 8-9 group 1, 6-7 group 2, 3-5 group 3,
// 0-2 group 4, 10-15 code page; 3 resp. 7 = count in an escape byte).
// Lane entry: u16 link word, u16 counts (bits 11-15 lanes, 6-10 direction
// records, 0-5 connection records), u16 first lane, u16 first direction
// record, u16 first connection word.
//
// Every count and position read from a block is checked against the part
// that holds it: a damaged block gives -101 from LoadTile or no data from a
// query, never a read outside the block.
//
// Thread: a reader belongs to one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "nav/core/byte_reader.h"
#include "nav/mapdb/link_table_layer.h"
#include "nav/mapdb/map_text.h"

namespace nav {

// A conditional record (FindCondition / NextCondition).
struct GuidanceCondition {
    uint16_t number = 0;
    uint16_t descriptor = 0;  // bit 15 time domain, bit 14 more for the link
    uint8_t valueA = 0;
    uint8_t valueB = 0;
    uint16_t timeDomain = 0xFFFF;  // 0xFFFF none
};

// One lane of the current lane match (CopyMatchData): its value and 8
// slots of (valid, direction bits >> 14).
struct LaneItem {
    uint32_t value = 0;
    std::array<std::array<uint8_t, 2>, 8> slots{};
};

// The 15 output bytes of a junction view.
using JunctionView = std::array<uint8_t, 15>;

class GuidanceInfoLayer final : public LinkTableLayer {
public:
    GuidanceInfoLayer() = default;
    ~GuidanceInfoLayer() override = default;

    // Slot 128: 0, -105 or -101 (a version other than 0x2000, 0x2002,
    // 0x2004). Takes the map type and the name decoding from the database.
    int Open(TileIndex* index, MapDb* db);

    // ---- Turn pairs ----
    // True when the pair (in, out) of whole link words is in the tile's
    // table; its byte into pairByte when asked.
    bool FindTurnPair(uint16_t inWord, uint16_t outWord, uint8_t* pairByte = nullptr) const;

    // ---- Speed limits ----
    // The value for direction 0x8000 or 0x4000; 0 for none and for the
    // words 0 and 0xC000.
    uint8_t GetSpeedLimit(uint32_t link, uint16_t direction) const;

    // ---- Conditional records ----
    int FindCondition(uint32_t link, GuidanceCondition* out) const;
    int NextCondition(GuidanceCondition* inOut) const;
    static uint8_t GetKind24Value(const GuidanceCondition& r);

    // ---- Signposts ----
    // 1 when a signpost record of the link exists (the first one becomes
    // current), else 0.
    int FindRecord(uint32_t linkAfter);
    // With first set: the first signpost of the pair (link after in this
    // tile, the link before by tile and word); without: the next signpost
    // of the same pair after the current one. 1 with it current and its
    // sign data decoded, else 0.
    int GetJunctionInfo(uint32_t linkAfter, int column, int row, uint16_t wordBefore, bool first);
    // The current signpost (after GetJunctionInfo answered 1).
    uint32_t recordWord() const { return sign_.word; }
    int signCodePage() const { return sign_.codePage; }
    // Items of group 1 to 4.
    int SignItemCount(int group) const;
    std::u16string SignItemText(int group, int item) const;
    // 'E', 'N', 'O', 'S', 'W' for items of groups 2 and 4 that carry one,
    // else 0.
    char SignItemLetter(int group, int item) const;
    // Bits 6-7 of a group-3 item's length byte.
    int SignItemFlag(int item) const;

    // ---- Lanes ----
    // 1 when the tile has a lane entry for the link (it becomes the
    // current lane match), else 0.
    int SearchLinkPair(uint32_t link);
    // The same, preferring among the link's entries one that applies to
    // the direction of the word.
    int SearchLinkLanes(uint16_t linkWord);
    // Lanes of the current match and its direction bits.
    int GetMatchInfo(uint16_t* directions) const;
    // One item per lane: 0, or -1 when the match has no lanes. items must
    // hold GetMatchInfo's count.
    int CopyMatchData(LaneItem* items) const;
    static int MatchesDirections(uint16_t linkWord, const LaneItem& item);
    // The connection records of a lane: per record the links its lanes
    // lead onto. Answers the number appended.
    int GetMatchItems(int lane, std::vector<std::vector<LinkRef>>* out) const;

    // ---- Junction views ----
    // 0 with the view's bytes, or -1. Maps of type 2 keep their records in
    // a layout no one decodes: -1 there.
    int GetJunctionView(const LinkRef& before, const LinkRef& after, JunctionView* out) const;

    int mapType() const { return mapType_; }

protected:
    int Parse() override;
    void ClearParts() override;

private:
    struct SignState {
        int64_t record = -1;
        uint32_t word = 0xFFFFFFFFu;
        std::array<int, 4> counts{};
        int codePage = 0;
        std::array<std::span<const uint8_t>, 4> lengths{};
        std::span<const uint8_t> bits;
        std::array<size_t, 4> textAt{};  // character offsets in the text area
    };
    struct LaneMatch {
        uint16_t directions = 0;
        int lanes = 0, dirRecords = 0, connections = 0;
        uint32_t firstLane = 0, firstDir = 0, firstConn = 0;
    };

    int ParseLanes(ByteReader& r);
    int ParseExtra(ByteReader& r);
    bool DecodeSign(size_t record);
    void FillCondition(uint16_t n, GuidanceCondition* r) const;
    uint32_t LaneValue(uint32_t index) const;
    void MatchEntry(size_t e);

    int mapType_ = 0;
    MapTextDecoder decoder_;

    std::span<const uint8_t> indexArray_;
    RecordArray pairs_;
    std::span<const uint8_t> pairBytes_;
    uint8_t speedCount_ = 0;
    bool hasSpeed_ = false;
    std::span<const uint8_t> speedPairs_;
    std::span<const uint8_t> speedIndex_;
    unsigned speedWidth_ = 0;

    bool hasWords_ = false;
    LeArray<uint32_t> recordWords_;
    RecordArray signRecords_;
    std::span<const uint8_t> signData_;
    std::span<const uint8_t> signText_;
    SignState sign_;

    RecordArray laneEntries_;
    LeArray<uint16_t> laneList_;
    LeArray<uint16_t> laneValues16_;
    LeArray<uint32_t> laneValues32_;
    LeArray<uint16_t> dirList_;
    std::span<const uint8_t> slotMasks_;
    LeArray<uint32_t> dirRecords_;
    LeArray<uint32_t> connWords_;
    LaneMatch lane_;

    uint16_t viewCount_ = 0, viewFirst_ = 0, viewCovered_ = 0;
    unsigned viewWidth_ = 0;
    std::span<const uint8_t> viewIndex_;
    RecordArray views_;
    std::span<const uint8_t> viewData_;

    uint16_t condCount_ = 0, condFirst_ = 0, condCovered_ = 0;
    unsigned condWidth_ = 0;
    LeArray<uint16_t> condDescriptors_;
    std::span<const uint8_t> condValues_;
    std::span<const uint8_t> condIndex_;
    LeArray<uint16_t> condRecordNumbers_;
    LeArray<uint16_t> condDomains_;
};

// Binary digits of a count, 2 for 0: the width of the packed per-link
// indexes of the guidance block.
unsigned GuidanceIndexWidth(uint32_t count);

}  // namespace nav
