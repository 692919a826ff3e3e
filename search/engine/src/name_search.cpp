#include "nav/search/engine/search_engine.h"

#include "nav/search/feature_table.h"
#include "nav/search/poi_files.h"

namespace nav::search {

// Placeholder: replaced by the real operations.
int SearchEngine::StartNameSearch(int, int32_t) { return -1; }
void SearchEngine::ListNames(int, int, const char16_t*, uint32_t, uint32_t) {}
void SearchEngine::MatchNameInput(int, int, const char16_t*, int, uint32_t, uint32_t) {}
int SearchEngine::SelectNameRow(int) { return -1; }
int SearchEngine::GetNamePosition(FeatureRecord*) { return -1; }
void SearchEngine::CancelNameSearch(int) {}
void SearchEngine::ShowNamePage(int, const ListPage&, const char16_t*, int) {}
int SearchEngine::StartNameWorker(int) { return -1; }
bool SearchEngine::IsNameWorkerBusy(int) { return false; }
int SearchEngine::StopNameWorker(int) { return -1; }
bool SearchEngine::IsNameListBusy(int) { return false; }
int SearchEngine::QuitNameWorker(int) { return -1; }
int SearchEngine::ResumeNameAddresses(int) { return -1; }
int SearchEngine::HoldNameAddresses(int) { return -1; }

}  // namespace nav::search
