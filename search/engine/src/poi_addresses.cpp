#include <algorithm>
#include <utility>

#include "nav/search/engine/search_engine.h"
#include "nav/search/workers/address_workers.h"

namespace nav::search {

std::unique_ptr<SearchWorker>& SearchEngine::AddressWorkerOf(WorkerKind kind) {
    if (kind == WorkerKind::kPoiAddress) return poiAddressWorker_;
    if (kind == WorkerKind::kCategoryAddress) return categoryAddressWorker_;
    return nameAddressWorker_;
}

void SearchEngine::StartAddressWorker(WorkerKind kind, std::vector<int32_t> ids, uint32_t target,
                                      uint32_t messageType) {
    if (!IsAddressKind(kind)) return;
    std::unique_ptr<SearchWorker>& slot = AddressWorkerOf(kind);
    if (slot) {
        // The old list's thread ends before the new one starts.
        slot->Quit();
        slot->StopAddresses();
        slot.reset();
    }
    if (std::none_of(ids.begin(), ids.end(), [](int32_t id) { return id != -1; })) return;

    AddressWorkerParams params;
    params.target = static_cast<uint16_t>(target & 0xFFFF);
    params.messageType = messageType;
    params.mapDb = readers_.db;
    params.nameLanguage = language_;
    params.nameCase = nameCase_;
    if (kind == WorkerKind::kCategoryAddress) {
        params.setBOrFilterKind = filter_.kind;
    } else if (kind == WorkerKind::kFeatureAddress) {
        params.setBOrFilterKind = setB_ != 0 ? 1 : 0;
    }
    params.ids = std::move(ids);
    auto worker = std::make_unique<SearchWorker>(kind);
    // A worker whose thread did not start shows no addresses: the slot
    // stays empty, so hold and resume find nothing to drive.
    if (StartAddressThread(worker.get(), std::move(params)) != 0) return;
    slot = std::move(worker);
}

}  // namespace nav::search
