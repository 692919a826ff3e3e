// The four list workers of the point searches. Each Start stores the
// context in the worker and starts its thread with readers of its own on
// the map; requests then go through SearchWorker::PostListRequest and each
// answer is one list page (list_page.h) with the two best ids.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "nav/search/workers/list_page.h"
#include "nav/search/workers/nearby_walk.h"
#include "nav/search/workers/poi_rows.h"
#include "nav/search/workers/search_worker.h"

namespace nav::search {

// The declarations of each routine's Start follow here.

// The nearby worker (kind kNearby) on params' mapDb (feature set B with
// setB, else A), categoryKey (a category code, 0xFFFF or -1 none), miles,
// centreX/centreY and centreTileX/centreTileY, and the category numbering:
// per request the request's rows (2) nearest points whose names begin
// with its text, within radius steps of 10 to 50 km (or miles); the page's
// ids are their entries. 0, or -1 for another kind or a thread that did
// not start.
int32_t StartNearbySearchThread(SearchWorker* worker, const ListWorkerParams& params);

// ---- Point names and guide points (name_list_threads.cpp) ----
// Called on the worker's thread at each cancel check of a search (before
// each key, entry or area), before the state is read. For tests and
// measurements.
using ListCheckObserver = std::function<void()>;

// The POI name list (kind kPoiNameList) on the map's POI set (extra file
// 0): the request's text matched by name key, two matches per run, the
// smallest list positions, each once. Uses params.mapDb. 0 or -1 as
// SearchWorker::StartList.
int32_t StartPoiNameList(SearchWorker& worker, const ListWorkerParams& params, ListCheckObserver observer = {});
// The feature name list (kind kFeatureNameList): feature type 1 with
// params.setB, else 0, in params.region (low 7 bits), the areas given
// (empty: -1 alone without a city, else the city's same-named area
// entries) and params.categoryKey (0xFFFF, or -1, none).
int32_t StartFeatureNameList(SearchWorker& worker, const ListWorkerParams& params, std::vector<int32_t> areas,
                             ListCheckObserver observer = {});
// The guide name list (kind kCategoryList) on feature type filter.kind:
// every entry matching the text, without category, whose feature passes
// the filter. Areas as StartFeatureNameList.
int32_t StartCategoryList(SearchWorker& worker, const ListWorkerParams& params, const AttributeFilter& filter,
                          std::vector<int32_t> areas, ListCheckObserver observer = {});

}  // namespace nav::search
