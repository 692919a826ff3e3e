// The listing of stored route plans and own routes that routeplan --list
// and savedump print, one form for both:
//   plan=<i> active=<0|1> fixed=<0|1> stops=<n> name=<utf8>
//   stop=<k> lat=<deg> lon=<deg> state=<s>
//   own=<i> active=<0|1> fixed=<0|1> points=<n> name=<utf8>
//   point=<k> lat=<deg> lon=<deg> state=<s>
#pragma once

#include <cstdio>

namespace nav {
class OwnRouteList;
class RecentPlanList;
}  // namespace nav

namespace nav::route {

void PrintPlans(const RecentPlanList& plans, std::FILE* out);
void PrintOwnRoutes(const OwnRouteList& routes, std::FILE* out);

}  // namespace nav::route
