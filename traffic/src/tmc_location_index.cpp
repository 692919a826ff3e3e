/*
 * Keeps, tile by tile, sorted lists that tie road link words to the traffic messages affecting
 * them, and turns a link's live messages into a route cost factor. A tile number is split into a
 * bucket and a 16-bit key, and the last tile found is remembered for the next lookup. Adding and
 * removing links both rely on the same entry order, which the lookups then search by halving. No
 * lock is taken here although lookups also write the remembered tile and the shared result list,
 * so calls on one index must not overlap.
 */
#include "nav/traffic/tmc_location_index.h"

#include <algorithm>
#include <functional>

#include "nav/traffic/tmc_message.h"

namespace nav {

namespace {

// Bit 15 of a link word is carried along but takes no part in order or
// equality.
constexpr uint16_t kIndexKeyMask = 0x7FFF;
constexpr uint16_t kIndexLinkMask = 0x3FFF;
constexpr uint16_t kIndexDirectionBit = 0x4000;

// Tile numbers whose key (tile >> 12) does not fit the 16-bit key would
// alias other tiles; they are never held.
bool IndexValidTile(int32_t tile) { return tile >= 0 && (tile >> 12) <= 0xFFFF; }

uint16_t IndexKey(uint16_t word) { return word & kIndexKeyMask; }

bool IndexEntryLess(const TmcLocationIndex::LinkEntry& a, const TmcLocationIndex::LinkEntry& b) {
    const uint16_t ka = IndexKey(a.word);
    const uint16_t kb = IndexKey(b.word);
    if (ka != kb) return ka < kb;
    // Several messages may share one link word, so the pointer breaks the tie. std::less gives a
    // total order even for unrelated objects, which a plain < on pointers does not promise.
    return std::less<const TmcMessage*>()(a.message, b.message);
}

bool IndexSameEntry(const TmcLocationIndex::LinkEntry& a, const TmcLocationIndex::LinkEntry& b) {
    return IndexKey(a.word) == IndexKey(b.word) && a.message == b.message;
}

// The words by (link index, bit 14), each link once (the first of equal
// ones keeps its bit 15).
std::vector<uint16_t> IndexSortedWords(std::span<const uint16_t> words) {
    std::vector<uint16_t> sorted(words.begin(), words.end());
    // The sort has to be stable for the first of equal words to survive: 0x8005 followed by 0x0005
    // leaves just 0x8005.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](uint16_t a, uint16_t b) { return IndexKey(a) < IndexKey(b); });
    sorted.erase(std::unique(sorted.begin(), sorted.end(),
                             [](uint16_t a, uint16_t b) { return IndexKey(a) == IndexKey(b); }),
                 sorted.end());
    return sorted;
}

// The table of cost factors (eighths) by road kind 0..4 and delay class
// 0, 2, 4, 6, 8.
constexpr int kIndexCostFactors[5][5] = {
    {8, 10, 14, 20, 28},
    {8, 10, 14, 20, 28},
    {8, 10, 13, 18, 25},
    {8, 10, 12, 17, 23},
    {8, 9, 11, 14, 18},
};

}  // namespace

// The low 12 bits pick the bucket and the rest is the key: tile 0x12345 lies in bucket 0x345 under
// key 0x12. A miss leaves the remembered tile as it was.
TmcLocationIndex::TileEntry* TmcLocationIndex::FindTile(int32_t tile) {
    if (!IndexValidTile(tile)) return nullptr;
    if (tile == cachedTile_) return cachedEntry_;
    std::vector<TileEntry>& bucket = buckets_[static_cast<size_t>(tile & 0x0FFF)];
    const uint16_t key = static_cast<uint16_t>(tile >> 12);
    auto it = std::lower_bound(bucket.begin(), bucket.end(), key,
                               [](const TileEntry& e, uint16_t k) { return e.key < k; });
    if (it == bucket.end() || it->key != key) return nullptr;
    cachedTile_ = tile;
    cachedEntry_ = &*it;
    return cachedEntry_;
}

TmcLocationIndex::TileEntry* TmcLocationIndex::GetOrAddTile(int32_t tile) {
    if (TileEntry* found = FindTile(tile)) return found;
    if (!IndexValidTile(tile)) return nullptr;
    std::vector<TileEntry>& bucket = buckets_[static_cast<size_t>(tile & 0x0FFF)];
    const uint16_t key = static_cast<uint16_t>(tile >> 12);
    auto it = std::lower_bound(bucket.begin(), bucket.end(), key,
                               [](const TileEntry& e, uint16_t k) { return e.key < k; });
    // The insertion may move the bucket's entries, the cached one among
    // them: the cache is pointed at the new entry below.
    it = bucket.insert(it, TileEntry{key, {}});
    ++tileCount_;
    cachedTile_ = tile;
    cachedEntry_ = &*it;
    return cachedEntry_;
}

int TmcLocationIndex::AddLinks(int32_t tile, std::span<const uint16_t> words, TmcMessage* message) {
    if (!message || words.empty()) return 0;
    TileEntry* entry = GetOrAddTile(tile);
    if (!entry) return 0;
    std::vector<LinkEntry>& links = entry->links;

    // Each search starts where the previous word's ended, the words being
    // in ascending order.
    std::vector<LinkEntry> added;
    // New pairs are gathered apart, because inserting into links here would invalidate this
    // iterator.
    auto from = links.begin();
    for (uint16_t word : IndexSortedWords(words)) {
        const LinkEntry pair{word, message};
        from = std::lower_bound(from, links.end(), pair, IndexEntryLess);
        // A pair already held stays untouched, including its stored bit 15, and is not counted
        // again.
        if (from != links.end() && IndexSameEntry(*from, pair)) continue;
        added.push_back(pair);
    }
    if (added.empty()) return 0;

    const auto oldSize = static_cast<std::ptrdiff_t>(links.size());
    links.insert(links.end(), added.begin(), added.end());
    // Both halves are already in entry order, the new one because its words ascend and share one
    // message, so a merge restores the order the searches need.
    std::inplace_merge(links.begin(), links.begin() + oldSize, links.end(), IndexEntryLess);
    const int count = static_cast<int>(added.size());
    linkCount_ += count;
    return count;
}

int TmcLocationIndex::RemoveLinks(int32_t tile, std::span<const uint16_t> words, TmcMessage* message) {
    if (!message || words.empty()) return 0;
    TileEntry* entry = FindTile(tile);
    if (!entry) return 0;
    std::vector<LinkEntry>& links = entry->links;

    // Matches are marked by clearing their message (no held entry has a
    // null one), then squeezed out together.
    int removed = 0;
    auto from = links.begin();
    for (uint16_t word : IndexSortedWords(words)) {
        const LinkEntry pair{word, message};
        from = std::lower_bound(from, links.end(), pair, IndexEntryLess);
        if (from == links.end() || !IndexSameEntry(*from, pair)) continue;
        from->message = nullptr;
        // Stepping past the cleared entry keeps it out of later searches, where its null message
        // would break the sort order.
        ++from;
        ++removed;
    }
    if (removed == 0) return 0;
    links.erase(std::remove_if(links.begin(), links.end(), [](const LinkEntry& e) { return e.message == nullptr; }),
                links.end());
    // A tile left without links keeps its entry and its place in tileCount_, so the remembered
    // pointer stays valid.
    linkCount_ -= removed;
    return removed;
}

// The pointers handed out lead into the tile's own list, so they hold only until links are next
// added, removed or freed.
void TmcLocationIndex::FindLocations(int32_t tile, uint16_t link, int directionBit,
                                     std::vector<const LinkEntry*>* out) {
    out->clear();
    const TileEntry* entry = FindTile(tile);
    if (!entry) return;
    const uint16_t key = static_cast<uint16_t>((link & kIndexLinkMask) | (directionBit ? kIndexDirectionBit : 0));
    const std::vector<LinkEntry>& links = entry->links;
    auto lo = std::lower_bound(links.begin(), links.end(), key,
                               [](const LinkEntry& e, uint16_t k) { return IndexKey(e.word) < k; });
    for (auto it = lo; it != links.end() && IndexKey(it->word) == key; ++it) out->push_back(&*it);
}

int TmcLocationIndex::GetCostFactor(int32_t tile, int roadKind, uint16_t link, int directionBit, uint32_t time) {
    int delayClass = 0;
    if (linkCount_ > 0) {
        FindLocations(tile, link, directionBit, &results_);
        for (const LinkEntry* e : results_) {
            // A message expiring exactly at the given time no longer counts. The worst remaining
            // delay wins: classes 4 and 6 on road kind 2 give 18 eighths, or 2.25 times the cost.
            if (e->message->expiryTime > time) delayClass = std::max(delayClass, e->message->GetDelayClass());
        }
    }
    return CostFactorFor(delayClass, roadKind);
}

int TmcLocationIndex::CostFactorFor(int delayClass, int roadKind) const {
    if (roadKind < 0 || roadKind > 4) return 0;
    if (delayClass < 0 || delayClass > 8 || delayClass % 2 != 0) return 0;
    return kIndexCostFactors[roadKind][delayClass / 2];
}

void TmcLocationIndex::FreeAll() {
    for (std::vector<TileEntry>& bucket : buckets_) {
        bucket.clear();
        bucket.shrink_to_fit();
    }
    // The remembered entry was just destroyed. FindTile rejects negative tiles before comparing,
    // so -1 can never match.
    cachedTile_ = -1;
    cachedEntry_ = nullptr;
    linkCount_ = 0;
    tileCount_ = 0;
}

}  // namespace nav
