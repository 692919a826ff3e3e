// The last-route block over any bytes, framed and sealed or as it comes:
// the record the map screen offers to resume at start-up.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "nav/screens/map/last_route_record.h"
#include "nav/userdata/user_data_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::vector<uint8_t> block(nav::kLastRouteBlockSize, 0);
    std::copy_n(data + 1, std::min(size - 1, block.size()), block.begin());
    if (data[0] & 1) nav::FrameBlock(block, nav::kLastRouteBlock.tag);
    nav::LastRouteRecord record;
    const bool read = nav::ReadLastRouteRecord(block.data(), block.size(), &record);
    // A refused record offers nothing; a read one keeps its links within
    // their slots.
    if (!read && (record.kind != 0 || !record.viaLinks.empty())) std::abort();
    if (read && (record.excludedLinks.size() > nav::kLastRouteExcludedSlots ||
                 record.viaLinks.size() > nav::kLastRouteViaSlots ||
                 record.detourLinks.size() > nav::kLastRouteViaSlots)) {
        std::abort();
    }
    nav::ReadLastRouteRecord(block.data(), block.size() - 1, &record);
    return 0;
}
