// The address workers of the point lists: for each row id (a POI record
// number or a feature index) the road and places where the point lies,
// posted in pages of six rows (the address protocol of SearchWorker).
#pragma once

#include <cstdint>

#include "nav/search/workers/search_worker.h"

namespace nav::search {

// The declarations of the three Start functions and of the address text
// helpers follow here.

}  // namespace nav::search
