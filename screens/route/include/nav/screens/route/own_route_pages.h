// Own routes: the list of recorded own routes (OwnRoutePage), which records
// a new one on the browse map, calculates a chosen one leg by leg and sums
// it up; and the delete page shared with the route plans (RouteDeletePage).
//
// Registered page makers (RegisterOwnRoutePages): "OwnRoutePage" and
// "RouteDeletePage" (arg: mode 0 route plans, 1 own routes).
//
// Report lines (PageReport):
//   own leg=<k> status=<code> length_m=
//   own accepted legs=<n> length_m=<total>
//   delete mode=<0|1> removed=<i>,...
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "nav/ui/page.h"

namespace nav {

class ImageButton;
class RichList;
class TextLabel;
struct Route;

class OwnRoutePage final : public Page {
public:
    static constexpr const char* kPageClass = "OwnRoutePage";
    explicit OwnRoutePage(Widget* parent);
    ~OwnRoutePage() override;
};

class RouteDeletePage final : public Page {
public:
    static constexpr const char* kPageClass = "RouteDeletePage";
    RouteDeletePage(Widget* parent, int32_t mode);
};

void RegisterOwnRoutePages();

}  // namespace nav
