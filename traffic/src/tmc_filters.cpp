// The two filters the event list and the map screen share: which events
// the user wants to see, and which indexed links matter to a route.
#include "nav/traffic/tmc_location_index.h"
#include "nav/traffic/tmc_mgr.h"
#include "nav/userdata/settings.h"

namespace nav {

namespace {

constexpr int kTmcFilterExtremelyUrgent = 2;
// The light and medium congestion categories share the congestion filter.
constexpr int kTmcFilterLastOwn = 6;
constexpr int kTmcFilterLastCategory = 8;
constexpr uint16_t kTmcFilterLinkMask = 0x3FFF;
constexpr uint16_t kTmcFilterLinkBit15 = 0x8000;

}  // namespace

bool IsTmcEventShown(const TmcMessage& message) {
    if (message.urgency() == kTmcFilterExtremelyUrgent) return true;
    const int category = message.GetEventCategory();
    if (category < 0 || category > kTmcFilterLastCategory) return false;
    if (pgSettings == nullptr) return true;
    const int filter = category > kTmcFilterLastOwn ? kTmcFilterLastOwn : category;
    if (filter >= Settings::kFilterCount) return false;
    return pgSettings->CategoryFlag(filter) == 0;
}

bool IsTmcLinkRelevant(RoadView& view, int32_t tile, const TmcLocationIndex::LinkEntry& entry) {
    if (entry.message != nullptr && entry.message->extent() == 0) return true;
    if ((entry.word & kTmcFilterLinkBit15) == 0) return true;
    if (view.LoadTileNo(tile) != 0) return false;
    const uint8_t attributes = view.GetLinkAttrByte(entry.word & kTmcFilterLinkMask);
    if ((attributes & 0x0F) == 1) return false;
    if ((attributes & 0x02) != 0 || (attributes & 0x08) != 0) return false;
    return true;
}

}  // namespace nav
