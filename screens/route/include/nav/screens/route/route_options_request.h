// What an opener hands the route options page ("RouteOptionsPage" in the
// page registry, as PageRequest::data) and how it reads the driver's
// choice back once the page is gone.
//
// The page never touches the opener's via list: it works on the copy in
// the request. When the driver confirms, the page writes its values into
// the shared result before it destroys itself; the opener reads the result
// in its destroy hook of the page (or any time after), so nothing depends
// on the page object still standing and no array changes hands twice.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "nav/mapdb/tile_grid.h"

namespace nav {

namespace search {
class AreaTable;
class PostcodeTable;
}  // namespace search

// The driver's choice. status stays -1 while the page was not confirmed
// (closed by its close button or the back key): the opener keeps its own
// values then.
struct RouteOptionsResult {
    int32_t status = -1;
    uint8_t optionA = 0;  // route kind, 0 or 1
    int8_t optionB = 0;
    int8_t optionC = 0;
    uint8_t optionD = 0;  // returned as it came
    uint8_t viaFlag = 0;
    std::vector<LinkRef> viaLinks;  // the candidate links of the one via point
    uint8_t startFlag = 0;
    LinkRef start;  // tile and link index; its direction bits are not used
};

struct RouteOptionsRequest {
    uint8_t routeMenu = 0;  // the route-menu button is enabled
    uint8_t optionA = 0;
    int8_t optionB = 0;
    int8_t optionC = 0;
    uint8_t optionD = 0;
    uint8_t viaFlag = 0;
    std::vector<LinkRef> viaLinks;
    uint8_t startFlag = 0;
    LinkRef start;
    // Handed on to the select-a-point menu only; either may be null.
    search::AreaTable* areaTable = nullptr;
    search::PostcodeTable* postcodeTable = nullptr;
    // Filled by the page when the driver confirms; shared so that it
    // outlives the page.
    std::shared_ptr<RouteOptionsResult> result = std::make_shared<RouteOptionsResult>();
};

}  // namespace nav
