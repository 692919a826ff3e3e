/*
 * Prints saved plans and own routes as lines of key=value text, one header line for each entry
 * followed by one line for each of its stops or points. Both printers walk their list by index and
 * share the helpers for the UTF-8 name and for the position in degrees.
 */
#include "nav/route/plan_listing.h"

#include <string>

#include "nav/mapdb/geodesy.h"
#include "nav/routing/plan/plan_lists.h"
#include "nav/text/text.h"

namespace nav::route {
namespace {

// A UTF-16 unit becomes at most three UTF-8 bytes (a surrogate pair makes four from two units), so
// Length() * 3 always holds the text. The second resize cuts the buffer to the bytes written.
std::string NameUtf8(const ShortName& name) {
    std::string out(name.Length() * 3 + 1, '\0');
    out.resize(Utf16ToUtf8(name.View(), out));
    return out;
}

void PrintPoint(std::FILE* out, const char* what, int k, MapPoint p, int state) {
    double lon = 0, lat = 0;
    MapToDegrees(p, &lon, &lat);
    std::fprintf(out, "%s=%d lat=%.6f lon=%.6f state=%d\n", what, k, lat, lon, state);
}

}  // namespace

void PrintPlans(const RecentPlanList& plans, std::FILE* out) {
    for (int i = 0; i < plans.count(); ++i) {
        const PlanEntry& e = *plans.GetPlan(i);
        std::fprintf(out, "plan=%d active=%d fixed=%d stops=%d name=%s\n", i, e.active, e.flag, e.stopCount,
                     NameUtf8(e.name).c_str());
        for (int k = 0; k < e.stopCount; ++k)
            PrintPoint(out, "stop", k, e.stops[static_cast<size_t>(k)].point, e.stops[static_cast<size_t>(k)].state);
    }
}

void PrintOwnRoutes(const OwnRouteList& routes, std::FILE* out) {
    for (int i = 0; i < routes.count(); ++i) {
        const OwnRouteEntry& e = *routes.GetRoute(i);
        std::fprintf(out, "own=%d active=%d fixed=%d points=%d name=%s\n", i, e.active, e.flag, e.pointCount,
                     NameUtf8(e.name).c_str());
        for (int k = 0; k < e.pointCount; ++k)
            PrintPoint(out, "point", k, e.points[static_cast<size_t>(k)].point, e.points[static_cast<size_t>(k)].state);
    }
}

}  // namespace nav::route
