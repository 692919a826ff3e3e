// The last-route and recent-destination blocks over any bytes, framed and
// sealed or as they come: the records resumed and listed at start-up.
//
// Input: byte 0 bit 0 frames and seals the block, bit 1 picks the
// recent-destination block (else the last route), bits 4-7 the version
// the frame writes (0: the current one); the block's bytes follow.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "nav/mapdb/geodesy.h"
#include "nav/routing/plan/recent_lists.h"
#include "nav/userdata/user_data_store.h"

namespace {

constexpr size_t kFuzzBlockSize = 8192;
using FuzzBlock = std::span<uint8_t, kFuzzBlockSize>;
using FuzzConstBlock = std::span<const uint8_t, kFuzzBlockSize>;

// A block that parsed must build a block that parses to the same block:
// what a save writes loads back unchanged.
void FuzzLastRoute(const std::vector<uint8_t>& block) {
    nav::LastRoute last(nullptr);
    if (!last.ParseBlock(FuzzConstBlock(block.data(), kFuzzBlockSize))) {
        // A refused block leaves nothing behind.
        if (last.record().kind != 0 || !last.record().viaLinks.empty() || !last.MapRegion().empty()) std::abort();
        return;
    }
    const nav::LastRouteRec& r = last.record();
    if (r.excludedLinks.size() > nav::LastRouteRec::kMaxExcluded || r.viaLinks.size() > nav::LastRouteRec::kMaxLinks ||
        r.extraLinks.size() > nav::LastRouteRec::kMaxLinks || r.houseNumberLen > 20 || r.destName.Length() > 30 ||
        r.startName.Length() > 30) {
        std::abort();
    }
    std::vector<uint8_t> first(kFuzzBlockSize), second(kFuzzBlockSize);
    last.BuildBlock(FuzzBlock(first.data(), kFuzzBlockSize));
    nav::LastRoute again(nullptr);
    if (!again.ParseBlock(FuzzConstBlock(first.data(), kFuzzBlockSize))) std::abort();
    again.BuildBlock(FuzzBlock(second.data(), kFuzzBlockSize));
    if (first != second) std::abort();
}

void FuzzRecentDest(const std::vector<uint8_t>& block) {
    nav::RecentDestList list(nullptr);
    if (!list.ParseBlock(FuzzConstBlock(block.data(), kFuzzBlockSize))) {
        if (list.count() != 0) std::abort();
        return;
    }
    if (list.count() < 0 || list.count() > nav::RecentDestList::kCapacity) std::abort();
    for (int i = 0; i < list.count(); ++i) {
        const nav::RecentDestEntry* e = list.GetItem(i);
        if (e == nullptr || e->name.Length() == 0 || e->name.Length() > 30 || e->houseNumberLen > 20) std::abort();
    }
    std::vector<uint8_t> first(kFuzzBlockSize), second(kFuzzBlockSize);
    list.BuildBlock(FuzzBlock(first.data(), kFuzzBlockSize));
    nav::RecentDestList again(nullptr);
    if (!again.ParseBlock(FuzzConstBlock(first.data(), kFuzzBlockSize))) std::abort();
    if (again.count() != list.count()) std::abort();
    again.BuildBlock(FuzzBlock(second.data(), kFuzzBlockSize));
    if (first != second) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const bool originSet = [] {
        nav::SetMapOrigin(9.5, 47.1);
        return true;
    }();
    (void)originSet;
    const bool recent = (data[0] & 2) != 0;
    std::vector<uint8_t> block(kFuzzBlockSize, 0);
    std::copy_n(data + 1, std::min(size - 1, block.size()), block.begin());
    if (data[0] & 1) {
        const uint8_t version = static_cast<uint8_t>(data[0] >> 4);
        nav::FrameBlock(block, recent ? nav::kRecentDestBlock.tag : nav::kLastRouteBlock.tag,
                        version != 0 ? version : nav::kBlockVersion);
    }
    if (recent) {
        FuzzRecentDest(block);
    } else {
        FuzzLastRoute(block);
    }
    return 0;
}
