// Crossing streets of the selected street.
#include "nav/search/engine/search_engine.h"

namespace nav::search {

void SearchEngine::FindCrossings() {}
void SearchEngine::ShowCrossings() {}
void SearchEngine::ListCrossings(const char16_t*, int) {}
void SearchEngine::MatchCrossingInput(bool, const char16_t*, int) {}
int SearchEngine::SelectCrossing(int) { return -1; }
int SearchEngine::GetCrossingResult(LinkRef*, std::u16string*) { return -1; }
void SearchEngine::FreeCrossings() {
    crossingLinks_.clear();
    crossingNodes_.clear();
    crossingRows_.clear();
    chosenCrossing_ = -1;
    crossStreetNameId_ = -1;
}

}  // namespace nav::search
