// The street step: street lists, pages of the street worker, selection.
#include "nav/search/engine/search_engine.h"
#include "nav/search/workers/street_worker.h"

namespace nav::search {

void SearchEngine::ListStreetsStart() {}
void SearchEngine::ListStreets(const char16_t*, int, uint32_t, uint32_t) {}
int SearchEngine::MatchStreetInput(bool, int, const char16_t*, int, uint32_t, uint32_t) { return 0; }
int SearchEngine::SelectStreet(int) { return -1; }
int SearchEngine::GetSelectedStreet(StreetRecord*, std::vector<LinkRef>*) { return -1; }
int SearchEngine::GetStreetText(std::u16string*) { return -1; }
int SearchEngine::GetStreetId(int32_t*) { return -1; }
int SearchEngine::SetStreet(const StreetRecord&, const LinkRef&, uint8_t) { return 0; }
int SearchEngine::CancelStreetList() { return 0; }
int SearchEngine::ShowStreetPage(int, const StreetPageMessage&, const char16_t*, int) { return 0; }
int SearchEngine::StartStreetWorker() { return 0; }
bool SearchEngine::IsStreetWorkerBusy() { return false; }
int SearchEngine::StopStreetWorker() { return 0; }
int SearchEngine::CancelStreetWorker() { return 0; }
int SearchEngine::LocateCity() { return 0; }
bool SearchEngine::CityHasStreets() { return false; }

}  // namespace nav::search
