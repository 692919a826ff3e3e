// The links of the selected street in the chosen city.
#include "nav/search/engine/search_engine.h"

namespace nav::search {

void SearchEngine::BuildAreaList() {}
LinkRef SearchEngine::ChooseStreetPosition() { return {}; }
int SearchEngine::ReadAllStreetLinks(int, uint8_t, int32_t, int32_t, std::vector<LinkRef>*) { return 0; }
void SearchEngine::KeepLinksInArea(int, int, int32_t, const std::vector<LinkRef>&, std::vector<LinkRef>*) {}
int SearchEngine::CollectLinksOfArea(int, uint8_t, int32_t, int32_t, std::vector<LinkRef>*) { return 0; }
int SearchEngine::CollectAllStreetLinks(uint8_t, int32_t, std::vector<LinkRef>*) { return 0; }
int SearchEngine::CollectStreetLinks() { return -1; }
int SearchEngine::KeepLinksOfPlace(uint8_t, int32_t, std::vector<LinkRef>*) { return 0; }
int SearchEngine::KeepLinksOfPlaceSides(int32_t, std::vector<LinkRef>*) { return 0; }
int SearchEngine::KeepLinksOfPostcode(int32_t, std::vector<LinkRef>*) { return 0; }
void SearchEngine::NarrowStreetBits(const std::vector<LinkRef>&) {}

}  // namespace nav::search
