// Whether a street name stands for several streets of the city.
#include "nav/search/engine/search_engine.h"

namespace nav::search {

int SearchEngine::StreetSplitsInCity(int, int32_t, std::vector<LinkRef>*) { return 0; }
int SearchEngine::StreetSplitsInArea(int, int32_t, int32_t, std::vector<LinkRef>*) { return 0; }
bool SearchEngine::LinksInSeveralPlaces(const std::vector<LinkRef>&) { return false; }
int SearchEngine::StreetSpansPlaces() { return 0; }

}  // namespace nav::search
