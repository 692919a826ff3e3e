// The stored route plans and own routes over any block: loaded from save
// files that hold the block in one or both twin records (a damaged copy is
// repaired from the good one), listed, changed and saved back, loaded once
// more; and the block decoded directly, where what a save writes must load
// to the same entries.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "nav/mapdb/geodesy.h"
#include "nav/platform/device_fs.h"
#include "nav/routing/plan/plan_lists.h"
#include "nav/userdata/user_data_store.h"
#include "search_user_inputs.h"

namespace {

constexpr size_t kRecordBytes = nav::UserDataStore::kRecordSize;
constexpr const char* kExt = "\\save\\ext";
constexpr const char* kBext = "\\save\\bext";

const std::filesystem::path& SaveFolder() {
    static const std::filesystem::path folder = [] {
        const std::filesystem::path root = nav::fuzz::ScratchFolder();
        std::filesystem::create_directories(root / "save");
        const std::vector<uint8_t> blank(2 * kRecordBytes, 0xFF);
        nav::fuzz::WriteHostFile(root / "save" / "ext", blank);
        nav::fuzz::WriteHostFile(root / "save" / "bext", blank);
        if (!nav::platform::DeviceFs::SetRoot(root)) std::abort();
        nav::gMapOrigin = nav::MapOrigin{9.5, 47.1, 950000, 4710000};
        return root / "save";
    }();
    return folder;
}

// The block as the input frames it.
std::vector<uint8_t> Block(const nav::fuzz::PlanListInput& in, const nav::BlockPlace& place) {
    std::vector<uint8_t> block(place.size, 0);
    std::copy_n(in.block.begin(), std::min(in.block.size(), block.size()), block.begin());
    if (in.frame) {
        // Versions 6 to 8 of the plans were sealed over their first 8 KB.
        const bool older = !in.ownRoutes && in.version >= 6 && in.version <= 8;
        nav::FrameBlock(std::span<uint8_t>(block.data(), older ? 8192 : block.size()), place.tag, in.version);
    }
    return block;
}

void Patch(const std::filesystem::path& path, size_t at, const std::vector<uint8_t>& bytes) {
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(at));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The block in the twins the input names, the other one blank. The rest
// of the save files stays blank: nothing but this block is ever saved.
void WriteSaveFiles(const nav::fuzz::PlanListInput& in, const nav::BlockPlace& place,
                    const std::vector<uint8_t>& block) {
    const std::vector<uint8_t> blank(block.size(), 0xFF);
    std::vector<uint8_t> damaged = block;
    damaged[block.size() / 2] ^= 0x5A;
    const size_t at = kRecordBytes + place.offset;  // records 2 and 3
    Patch(SaveFolder() / "ext", at, in.copies == 2 ? blank : block);
    Patch(SaveFolder() / "bext", at, in.copies == 1 ? blank : in.copies == 3 ? damaged : block);
}

template <typename List>
void Use(List& list) {
    for (int i = 0; i < list.count(); ++i) {
        if constexpr (requires { list.GetPlan(i); }) {
            const nav::PlanEntry* e = list.GetPlan(i);
            for (int k = 0; k < std::min<int>(e->stopCount, nav::kPlanStopSlots); ++k) {
                (void)e->stops[static_cast<size_t>(k)].text.View();
            }
            list.SetStopState(i, e->stopCount, nav::kStopReached, 0);
        } else {
            const nav::OwnRouteEntry* e = list.GetRoute(i);
            for (int k = 0; k < std::min<int>(e->pointCount, nav::kOwnRoutePointSlots); ++k) {
                (void)e->points[static_cast<size_t>(k)].name.View();
            }
            list.SetPointState(i, e->pointCount, nav::kStopReached, 0);
        }
        list.SetActive(i, 1, 0);
    }
}

// What a save writes loads to the same entries: encoding the decoded
// block twice gives the same bytes.
void CheckRoundTrip(const std::vector<uint8_t>& block, bool ownRoutes) {
    std::vector<uint8_t> once, twice;
    if (ownRoutes) {
        once = nav::EncodeOwnRouteBlock(nav::DecodeOwnRouteBlock(block.data(), block.size()));
        twice = nav::EncodeOwnRouteBlock(nav::DecodeOwnRouteBlock(once.data(), once.size()));
    } else {
        once = nav::EncodePlanBlock(nav::DecodePlanBlock(block.data(), block.size()));
        twice = nav::EncodePlanBlock(nav::DecodePlanBlock(once.data(), once.size()));
    }
    if (once != twice) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const nav::fuzz::PlanListInput in = nav::fuzz::DecodePlanList({data, size});
    const nav::BlockPlace& place = in.ownRoutes ? nav::kOwnRouteBlock : nav::kRoutePlanBlock;
    const std::vector<uint8_t> block = Block(in, place);
    CheckRoundTrip(block, in.ownRoutes);
    if (!in.store) return 0;
    WriteSaveFiles(in, place, block);

    nav::UserDataStore store;
    if (!store.Open(kExt, kBext)) return 0;
    if (in.ownRoutes) {
        nav::OwnRouteList list(&store);
        if (list.Load()) {
            Use(list);
            list.Save();
            nav::OwnRouteList again(&store);
            if (!again.Load() || again.count() != list.count()) std::abort();
        }
    } else {
        nav::RecentPlanList list(&store);
        if (list.Load()) {
            Use(list);
            list.Save();
            nav::RecentPlanList again(&store);
            if (!again.Load() || again.count() != list.count()) std::abort();
        }
    }
    return 0;
}
