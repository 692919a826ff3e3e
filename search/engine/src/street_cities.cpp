// The street detail lists: street cities and street parts.
#include "nav/search/engine/search_engine.h"

namespace nav::search {

void SearchEngine::ShowStreetCities() {}
int SearchEngine::SelectStreetCity(int, const char16_t*, int) { return -1; }
void SearchEngine::FreeStreetCities() { streetCities_.clear(); streetCityRows_.clear(); }
void SearchEngine::ShowStreetParts() {}
int SearchEngine::SelectStreetPart(int) { return -1; }
void SearchEngine::FreeStreetParts() { streetParts_.clear(); }

}  // namespace nav::search
