#include "nav/search/engine/search_engine.h"

namespace nav::search {

// Placeholder: replaced by the real operations.
void SearchEngine::ListPlaces(bool, bool) {}
void SearchEngine::ListPlacesMatching(const char16_t*, int) {}
void SearchEngine::MatchPlaceInput(bool, const char16_t*, int) {}
void SearchEngine::FreePlaces() {}
int SearchEngine::SelectPlace(int) { return -1; }
int SearchEngine::GetSelectedPlace(uint16_t*, int*, std::u16string*) { return -1; }

}  // namespace nav::search
