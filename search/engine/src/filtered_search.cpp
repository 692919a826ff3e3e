#include "nav/search/engine/search_engine.h"

namespace nav::search {

// Placeholder: replaced by the real operations.
int SearchEngine::StartCategorySearch(const AttributeFilter&) { return -1; }
void SearchEngine::ListCategoryNames(int, const char16_t*, uint32_t, uint32_t) {}
void SearchEngine::CancelCategorySearch() {}
void SearchEngine::MatchCategoryInput(int, const char16_t*, int, uint32_t, uint32_t) {}
void SearchEngine::ShowCategoryPage(const ListPage&, const char16_t*, int) {}
int SearchEngine::StartCategoryWorker() { return -1; }
bool SearchEngine::IsCategoryWorkerBusy() { return false; }
int SearchEngine::StopCategoryWorker() { return -1; }
bool SearchEngine::IsCategoryListBusy() { return false; }
int SearchEngine::QuitCategoryWorker() { return -1; }
int SearchEngine::ResumeCategoryAddresses() { return -1; }
int SearchEngine::HoldCategoryAddresses() { return -1; }

}  // namespace nav::search
