#include "nav/search/engine/search_engine.h"

#include "nav/search/feature_table.h"
#include "nav/search/poi_files.h"

namespace nav::search {

// Placeholder: replaced by the real operations.
void SearchEngine::SearchCategoryNearby(int, int, bool, MapPoint, CentreTile, const AttributeFilter&, const char16_t*, int, uint32_t, uint32_t) {}
int SearchEngine::SearchNearby(int, int32_t, int, int, bool, MapPoint, CentreTile, const char16_t*, int, uint32_t, uint32_t) { return -1; }
int SearchEngine::SelectNearbyRow(int) { return -1; }
int SearchEngine::GetNearbyPosition(FeatureRecord*) { return -1; }
int SearchEngine::GetNearbyCount() { return -1; }
void SearchEngine::CancelNearby() {}
void SearchEngine::SearchNearbyAt(int32_t, bool, MapPoint, CentreTile) {}
int SearchEngine::SearchNearbyMore(bool, bool, MapPoint, CentreTile, const char16_t*, int, const char*) { return -1; }
void SearchEngine::SearchNearbyByName(bool, MapPoint, CentreTile, const char16_t*, int, uint32_t, uint32_t) {}
void SearchEngine::ShowNearbyPage(const ListPage&, bool, MapPoint, const char16_t*, int) {}
int SearchEngine::StartNearbyWorker(bool, MapPoint, CentreTile) { return -1; }
bool SearchEngine::IsNearbyWorkerBusy() { return false; }
int SearchEngine::StopNearbyWorker() { return -1; }
std::u16string SearchEngine::GetRoadTextOfLink(int, const LinkRef&) { return {}; }

}  // namespace nav::search
