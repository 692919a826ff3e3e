/*
 * Remembers which links a route search has closed and by which arms each was reached, then replays
 * those arms to rebuild a path. A tile gets a record on first use, found through a bitmap and a
 * map from tile number to record, and the record points to a slice of one shared byte arena. Close
 * writes to the selected tile, so AddTile or SelectTile must come first; IsClosed and CodeOf look
 * up by tile number and leave the selection alone. Walk turns stored codes back into links for
 * ExtractPath and TraceToStart.
 */
#include "nav/routing/node_table.h"

#include <cstring>
#include <new>

namespace nav {

namespace {

constexpr int32_t kRecordStep = 2048;
constexpr uint32_t kHeapCodeStep = 4096;

// One code byte serves both directions of a link: the high nibble with kDirStartToEnd, the low
// nibble without it.
uint8_t DirShift(uint16_t linkWord) { return (linkWord & kDirStartToEnd) ? 4 : 0; }
// Two bits per link, four links per byte. Link 5 with kDirStartToEnd gives bit 2 * 1 + 1 = 3, so
// mask 0x08 in byte 1.
uint8_t ClosedBit(uint16_t linkWord) {
    uint32_t i = linkWord & kLinkIndexMask;
    return static_cast<uint8_t>(1u << (2 * (i % 4) + ((linkWord & kDirStartToEnd) ? 1 : 0)));
}

}  // namespace

NodeTable::~NodeTable() {
    Reset();
    UseArena(0);
}

int NodeTable::Open(int32_t tileCount, int restrictionFormat, MemArena* arenaA, MemArena* arenaB) {
    tileCount_ = tileCount < 0 ? 0 : tileCount;
    // Code bytes per link. Each byte carries four bits per direction, so format 2 keeps the full
    // 16-bit arrival code and other formats its low 8 bits.
    nibbles_ = restrictionFormat == 2 ? 4 : 2;
    arenaA_ = arenaA && arenaA->base() ? arenaA : nullptr;
    arenaB_ = arenaB && arenaB->base() && arenaB->blockSize() > 0 ? arenaB : nullptr;
    // Without a first arena the tile directory lives on the heap. With one, UseArena(1) has to
    // supply it, and on a fresh table AddTile fails until then.
    if (!arenaA_) {
        try {
            heapTileBits_.assign((static_cast<size_t>(tileCount_) + 7) / 8, 0);
            heapTileMap_.assign(static_cast<size_t>(tileCount_), 0);
        } catch (const std::bad_alloc&) {
            return kRouteNoMemory;
        }
        tileBits_ = heapTileBits_.data();
        tileMap_ = heapTileMap_.data();
    }
    Reset();
    return 0;
}

int NodeTable::UseArena(int flag) {
    if (!arenaA_) return 0;
    size_t bitBytes = (static_cast<size_t>(tileCount_) + 7) / 8;
    size_t mapBytes = static_cast<size_t>(tileCount_) * 4;
    if (flag) {
        if (tilesFromArena_) return 0;
        uint8_t* bits = arenaA_->Take(static_cast<int64_t>(bitBytes));
        // A table of zero tiles asks for zero bytes, so null counts as failure only when something
        // was requested.
        if (!bits && bitBytes > 0) return kRouteNoMemory;
        uint8_t* map = arenaA_->Take(static_cast<int64_t>(mapBytes));
        if (!map && mapBytes > 0) {
            arenaA_->Give(static_cast<int64_t>(bitBytes));
            return kRouteNoMemory;
        }
        tileBits_ = bits;
        tileMap_ = reinterpret_cast<int32_t*>(map);  // arena memory is 4-aligned
        // Only the bitmap needs clearing: a map entry is read solely after its tile's bit has been
        // found set.
        if (tileBits_) std::memset(tileBits_, 0, bitBytes);
        tilesFromArena_ = true;
        recordCount_ = 0;
        selectedTile_ = -1;
        selectedRecord_ = -1;
        selectedCodes_ = selectedClosed_ = nullptr;
    } else if (tilesFromArena_) {
        // Given back in reverse order of taking.
        arenaA_->Give(static_cast<int64_t>(mapBytes));
        arenaA_->Give(static_cast<int64_t>(bitBytes));
        tileBits_ = nullptr;
        tileMap_ = nullptr;
        tilesFromArena_ = false;
        recordCount_ = 0;
        selectedTile_ = -1;
        selectedRecord_ = -1;
        selectedCodes_ = selectedClosed_ = nullptr;
    }
    return 0;
}

void NodeTable::Reset() {
    if (tileBits_) std::memset(tileBits_, 0, (static_cast<size_t>(tileCount_) + 7) / 8);
    recordCount_ = 0;
    arenaUsed_ = 0;
    closedCount_ = 0;
    if (arenaB_) {
        if (codeArena_) arenaB_->Give(arenaCapacity_);
        codeArena_ = nullptr;
        arenaCapacity_ = 0;
    } else if (!heapCodes_.empty()) {
        // Zeroed but kept for the next search. Close merges its bits with OR and counts on fresh
        // slices being empty.
        std::memset(heapCodes_.data(), 0, heapCodes_.size());
    }
    selectedTile_ = -1;
    selectedRecord_ = -1;
    selectedLinks_ = 0;
    selectedCodes_ = selectedClosed_ = nullptr;
}

// A slice holds nibbles_ bytes for each link, then the closed bits, so the link count decides
// where the bits start: byte 20 for 10 links at 2 bytes. A negative offset means no slice yet,
// shown by null pointers.
void NodeTable::Select(int32_t record) {
    selectedRecord_ = record;
    selectedLinks_ = recordLinks_[record];
    int32_t off = recordOffset_[record];
    if (off < 0) {
        selectedCodes_ = selectedClosed_ = nullptr;
    } else {
        selectedCodes_ = codeArena_ + off;
        selectedClosed_ = selectedCodes_ + static_cast<size_t>(nibbles_) * selectedLinks_;
    }
}

// Selects the tile, creating its record if needed; code bytes are taken only at the first Close.
// If the tile is already selected and has codes, neededLinks is ignored.
int NodeTable::AddTile(int32_t tileNo, uint32_t neededLinks) {
    if (!tileBits_ || !tileMap_ || tileNo < 0 || tileNo >= tileCount_) return kRouteNoMemory;
    if (neededLinks > 0x4000) neededLinks = 0x4000;
    if (tileNo == selectedTile_ && selectedCodes_) return 0;
    bool known = (tileBits_[tileNo / 8] >> (tileNo % 8)) & 1;
    int32_t record;
    if (known) {
        record = tileMap_[tileNo];
        // The link count may grow only while no slice exists; afterwards it fixes the position of
        // the closed bits.
        if (recordOffset_[record] < 0 && recordLinks_[record] < neededLinks)
            recordLinks_[record] = static_cast<uint16_t>(neededLinks);
    } else {
        if (recordCount_ >= recordCapacity_) {
            try {
                recordOffset_.resize(static_cast<size_t>(recordCapacity_) + kRecordStep);
                recordLinks_.resize(static_cast<size_t>(recordCapacity_) + kRecordStep);
            } catch (const std::bad_alloc&) {
                return kRouteNoMemory;
            }
            recordCapacity_ += kRecordStep;
        }
        record = recordCount_++;
        recordOffset_[record] = -1;
        recordLinks_[record] = static_cast<uint16_t>(neededLinks);
        tileMap_[tileNo] = record;
        tileBits_[tileNo / 8] = static_cast<uint8_t>(tileBits_[tileNo / 8] | (1u << (tileNo % 8)));
    }
    selectedTile_ = tileNo;
    Select(record);
    return 0;
}

int NodeTable::SelectTile(int32_t tileNo) {
    if (!tileBits_ || tileNo < 0 || tileNo >= tileCount_) return 0;
    if (!((tileBits_[tileNo / 8] >> (tileNo % 8)) & 1)) return 0;
    selectedTile_ = tileNo;
    Select(tileMap_[tileNo]);
    return 1;
}

// Admits a link index beyond the declared count, which works only before the slice is laid out:
// index 12 in a record of 10 links raises the count to 13.
int NodeTable::EnsureLink(uint16_t linkWord) {
    if (selectedRecord_ < 0) return 0;
    uint32_t i = linkWord & kLinkIndexMask;
    if (i < selectedLinks_) return 1;
    if (selectedCodes_) return 0;
    recordLinks_[selectedRecord_] = static_cast<uint16_t>(i + 1);
    selectedLinks_ = static_cast<uint16_t>(i + 1);
    return 1;
}

int NodeTable::AllocateCodes() {
    uint32_t links = selectedLinks_;
    // Closed bits take a quarter byte per link, rounded up: 10 links at 2 bytes need 20 + 3 = 23
    // bytes.
    uint64_t size = static_cast<uint64_t>(nibbles_) * links + (links + 3) / 4;
    uint64_t need = static_cast<uint64_t>(arenaUsed_) + size;
    if (need > arenaCapacity_) {
        if (arenaB_) {
            // One block per table. A search that outgrows it fails like a
            // full heap rather than writing past the block.
            if (!codeArena_) {
                uint8_t* block = arenaB_->Take(arenaB_->blockSize());
                if (!block) return kRouteNoMemory;
                codeArena_ = block;
                arenaCapacity_ = arenaB_->blockSize();
                std::memset(codeArena_, 0, arenaCapacity_);
            }
            if (need > arenaCapacity_) return kRouteNoMemory;
        } else {
            // Rounds up to a step strictly above the need: 5000 gives 8192, and so does exactly
            // 4096.
            uint64_t grown = (need / kHeapCodeStep + 1) * kHeapCodeStep;
            if (grown > 0xFFFFFFFFu) return kRouteNoMemory;
            try {
                heapCodes_.resize(static_cast<size_t>(grown), 0);
            } catch (const std::bad_alloc&) {
                return kRouteNoMemory;
            }
            codeArena_ = heapCodes_.data();
            arenaCapacity_ = static_cast<uint32_t>(grown);
        }
    }
    recordOffset_[selectedRecord_] = static_cast<int32_t>(arenaUsed_);
    arenaUsed_ = static_cast<uint32_t>(need);
    // Heap growth may have moved every tile's codes.
    Select(selectedRecord_);
    return 0;
}

// Marks one direction of a link closed and stores its arrival code, lowest nibble first. At 2
// bytes per link, link 3 with kDirStartToEnd and code 0x2F puts 0xF0 in byte 6 and 0x20 in byte 7.
int NodeTable::Close(uint16_t linkWord, uint16_t arrivalCode) {
    if (selectedRecord_ < 0) return kRouteNoMemory;
    uint32_t i = linkWord & kLinkIndexMask;
    if (i >= selectedLinks_ && !EnsureLink(linkWord)) return kRouteNoMemory;
    if (!selectedCodes_) {
        int rc = AllocateCodes();
        if (rc != 0) return rc;
    }
    uint8_t shift = DirShift(linkWord);
    for (int s = 0; s < nibbles_; ++s) {
        uint8_t nib = static_cast<uint8_t>((arrivalCode >> (4 * s)) & 0xF);
        // OR leaves the opposite direction's nibble untouched. A second Close of the same
        // direction would blend both codes, so close it once per search.
        selectedCodes_[i * nibbles_ + s] |= static_cast<uint8_t>(nib << shift);
    }
    selectedClosed_[i / 4] |= ClosedBit(linkWord);
    ++closedCount_;
    return 0;
}

int NodeTable::IsClosed(int32_t tileNo, uint16_t linkWord) const {
    if (!tileBits_ || tileNo < 0 || tileNo >= tileCount_) return 0;
    if (!((tileBits_[tileNo / 8] >> (tileNo % 8)) & 1)) return 0;
    int32_t r = tileMap_[tileNo];
    uint32_t i = linkWord & kLinkIndexMask;
    if (i >= recordLinks_[r] || recordOffset_[r] < 0) return 0;
    const uint8_t* closed = codeArena_ + recordOffset_[r] + static_cast<size_t>(nibbles_) * recordLinks_[r];
    return (closed[i / 4] & ClosedBit(linkWord)) ? 1 : 0;
}

// Gives 0 for a link that is not closed, but 0 can also be a stored code; ask IsClosed to tell
// them apart.
uint16_t NodeTable::CodeOf(int32_t tileNo, uint16_t linkWord) const {
    if (!IsClosed(tileNo, linkWord)) return 0;
    int32_t r = tileMap_[tileNo];
    const uint8_t* codes = codeArena_ + recordOffset_[r];
    uint32_t i = linkWord & kLinkIndexMask;
    uint8_t shift = DirShift(linkWord);
    uint16_t code = 0;
    for (int s = 0; s < nibbles_; ++s)
        code = static_cast<uint16_t>(code | (((codes[i * nibbles_ + s] >> shift) & 0xF) << (4 * s)));
    return code;
}

// A code lists up to nibbles_ arms, taken from the highest nibble down, with 0xF meaning no arm.
// At 4 bytes per link, 0xFF21 steps arm 2 and then arm 1, and only the link reached last has to be
// closed. 0xF in the lowest nibble marks the start of the search. Returns the number of links
// including the first, -1 for a broken chain, or a nonzero result of stepper or visit.
template <typename Visit>
int NodeTable::Walk(const LinkRef& link, int32_t tileNo, bool reverse, ArmStepper& stepper,
                    Visit&& visit) const {
    LinkRef cur = link;
    int32_t curTile = tileNo;
    int count = 1;
    // Each closed link appears once on a path; a longer walk means the codes
    // were damaged.
    uint64_t limit = static_cast<uint64_t>(closedCount_) + 1;
    for (;;) {
        if (!IsClosed(curTile, cur.word)) return -1;
        uint16_t code = CodeOf(curTile, cur.word);
        if ((code & 0xF) == 0xF) return count;
        for (int s = nibbles_ - 1; s >= 0; --s) {
            int arm = (code >> (4 * s)) & 0xF;
            if (arm == 0xF) continue;
            LinkRef next;
            int32_t nextTile = -1;
            int rc = stepper.StepArm(cur, curTile, reverse, arm, &next, &nextTile);
            if (rc != 0) return rc;
            cur = next;
            curTile = nextTile;
            if (static_cast<uint64_t>(++count) > limit) return -1;
            int v = visit(cur, curTile);
            if (v != 0) return v;
        }
    }
}

// Seeds the list with the given link, since Walk visits only those after it. *path is written only
// on success.
int NodeTable::ExtractPath(const LinkRef& link, int32_t tileNo, bool reverse, ArmStepper& stepper,
                           std::vector<LinkRef>* path) const {
    std::vector<LinkRef> buf;
    try {
        buf.reserve(256);
        buf.push_back(link);
    } catch (const std::bad_alloc&) {
        return kRouteNoMemory;
    }
    int n = Walk(link, tileNo, reverse, stepper, [&](const LinkRef& l, int32_t) {
        try {
            buf.push_back(l);
        } catch (const std::bad_alloc&) {
            return kRouteNoMemory;
        }
        return 0;
    });
    if (n < 0) return n;
    if (!reverse) {
        // The forward walk runs from the meeting link back to the origin.
        for (size_t a = 0, b = buf.size() - 1; a < b; ++a, --b) std::swap(buf[a], buf[b]);
    }
    *path = std::move(buf);
    return n;
}

// Keeps just the last link visited. If the given link is itself the start, visit never runs and
// that link is the answer. Either output may be null; both stay untouched on failure.
int NodeTable::TraceToStart(const LinkRef& link, int32_t tileNo, bool reverse, ArmStepper& stepper,
                            LinkRef* start, int32_t* startTileNo) const {
    LinkRef last = link;
    int32_t lastTile = tileNo;
    int n = Walk(link, tileNo, reverse, stepper, [&](const LinkRef& l, int32_t t) {
        last = l;
        lastTile = t;
        return 0;
    });
    if (n >= 0) {
        if (start) *start = last;
        if (startTileNo) *startTileNo = lastTile;
    }
    return n;
}

// Checks that links, listed in Walk order, agree with the stored codes; a list shorter than two
// passes. A nonzero firstCode replaces the code of links[0], which then needn't be closed.
int NodeTable::VerifyPath(int n, const LinkRef* links, const int32_t* tileNos, bool reverse,
                          ArmStepper& stepper, uint16_t firstCode) const {
    int i = 0;
    while (i < n - 1) {
        uint16_t code = (i == 0 && firstCode != 0) ? firstCode : CodeOf(tileNos[i], links[i].word);
        if (i != 0 || firstCode == 0) {
            if (!IsClosed(tileNos[i], links[i].word)) return 0;
        }
        if ((code & 0xF) == 0xF) return 0;
        LinkRef cur = links[i];
        int32_t curTile = tileNos[i];
        // The list may end partway through a code, hence the second condition. tileNos is used
        // only where a code begins; in between, the stepper's own tile is followed.
        for (int s = nibbles_ - 1; s >= 0 && i < n - 1; --s) {
            int arm = (code >> (4 * s)) & 0xF;
            if (arm == 0xF) continue;
            LinkRef next;
            int32_t nextTile = -1;
            if (stepper.StepArm(cur, curTile, reverse, arm, &next, &nextTile) != 0) return 0;
            if (!LinkRefEqual(next, links[i + 1])) return 0;
            ++i;
            cur = next;
            curTile = nextTile;
        }
    }
    return 1;
}

size_t NodeTable::BytesHeld() const {
    size_t tiles = tileBits_ ? (static_cast<size_t>(tileCount_) + 7) / 8 + static_cast<size_t>(tileCount_) * 4 : 0;
    return tiles + recordOffset_.size() * 4 + recordLinks_.size() * 2 + arenaCapacity_;
}

}  // namespace nav
