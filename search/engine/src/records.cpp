#include "nav/search/engine/search_engine.h"

#include "nav/search/feature_table.h"
#include "nav/search/poi_files.h"

namespace nav::search {

// Placeholder: replaced by the real operations.
int SearchEngine::ReadPoiRecord(PoiRecord*) { return -1; }
int SearchEngine::ReadNearbyPoiRecord(PoiRecord*) { return -1; }
int SearchEngine::GetPoiInfo1(ShortFeatureRecord*, Type2Detail*, uint8_t*) { return -1; }
int SearchEngine::GetNearbyPoiInfo1(ShortFeatureRecord*, Type2Detail*, uint8_t*) { return -1; }
int SearchEngine::GetPoiInfo2(ShortFeatureRecord*, Type3Detail*, uint8_t*) { return -1; }
int SearchEngine::GetNearbyPoiInfo2(ShortFeatureRecord*, Type3Detail*, uint8_t*) { return -1; }
int SearchEngine::GetPoiInfo3(ShortFeatureRecord*, Type5Detail*, uint8_t*) { return -1; }
int SearchEngine::GetNearbyPoiInfo3(ShortFeatureRecord*, Type5Detail*, uint8_t*) { return -1; }
int SearchEngine::GetPoiInfo4(ShortFeatureRecord*, Type6Detail*, uint8_t*) { return -1; }
int SearchEngine::GetNearbyPoiInfo4(ShortFeatureRecord*, Type6Detail*, uint8_t*) { return -1; }
int SearchEngine::GetPoiInfo5(ShortFeatureRecord*, Type7Detail*, uint8_t*) { return -1; }
int SearchEngine::GetNearbyPoiInfo5(ShortFeatureRecord*, Type7Detail*, uint8_t*) { return -1; }

}  // namespace nav::search
