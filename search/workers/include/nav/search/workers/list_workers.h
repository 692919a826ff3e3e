// The four list workers of the point searches. Each Start stores the
// context in the worker and starts its thread with readers of its own on
// the map; requests then go through SearchWorker::PostListRequest and each
// answer is one list page (list_page.h) with the two best ids.
#pragma once

#include <cstdint>
#include <vector>

#include "nav/search/workers/list_page.h"
#include "nav/search/workers/nearby_walk.h"
#include "nav/search/workers/poi_rows.h"
#include "nav/search/workers/search_worker.h"

namespace nav::search {

// The declarations of each routine's Start follow here.

}  // namespace nav::search
