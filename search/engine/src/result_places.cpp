// The places in which a house number or crossing of the street lies.
#include "nav/search/engine/search_engine.h"

namespace nav::search {

int SearchEngine::CollectResultPlaces(int) { return 0; }
void SearchEngine::ShowResultPlaces() {}
int SearchEngine::SelectResultPlace(int, const char16_t*, int) { return -1; }
void SearchEngine::FreeResultPlaces() { resultPlaces_.clear(); }

}  // namespace nav::search
