#include "nav/search/engine/search_engine.h"

namespace nav::search {

// Placeholder: replaced by the real address workers.
std::unique_ptr<SearchWorker>& SearchEngine::AddressWorkerOf(WorkerKind kind) {
    if (kind == WorkerKind::kPoiAddress) return poiAddressWorker_;
    if (kind == WorkerKind::kCategoryAddress) return categoryAddressWorker_;
    return nameAddressWorker_;
}

void SearchEngine::StartAddressWorker(WorkerKind kind, std::vector<int32_t>, uint32_t, uint32_t) {
    AddressWorkerOf(kind).reset();
}

}  // namespace nav::search
