// The `open` script step: a page of the page table opened over the map
// screen as its opener would open it, for pages whose opener is not built
// yet. The step notes the page count, makes the page with its number
// arguments and a result binding of its own, counts it as a page over the
// map and shows it. The binding prints the result the page fires
// ("fav_selected" or "pos_selected") and pops the chain back to the noted
// count, as an opener's receiver does.
//
// The window thread posts the step (PostOpenRequest); the user-interface
// thread answers it in a hook on the script step window (the map screen).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nav/ui/wnd_msg.h"

namespace nav {
class LinkRefList;
struct PositionPoint;
struct PositionRecord;
}  // namespace nav

namespace nav::app {

// The step's application message (param1 unused: the request waits in a
// queue of its own).
inline constexpr uint32_t kMsgOpenStep = 239;

// "PAGE ARG..." as the script parser gives it. Any thread; false when
// there is no map screen to open it over.
bool PostOpenRequest(const std::string& request, int64_t timeMs);

int32_t OnOpenStep(void* user, const WndMsg& msg, intptr_t extra);
// Drops requests an earlier run posted but never answered.
void ForgetOpenRequests();

// The page and arguments an `open` step names.
struct OpenTarget {
    std::string page;
    std::vector<int32_t> args;
    // The nearby list's category: a key or a text.
    std::string text;
};
// From "PAGE ARG..."; false for no name, more than six arguments or an
// argument that is no number. "NearbyObjectsPage CATEGORY" keeps the rest
// of the line as its text; "GuideListPage KIND W1,W2,W3" takes the comma
// list as further numbers.
bool ParseOpenTarget(std::string_view request, OpenTarget* out);

// Which "pos_selected" payload the page fires, by the selection kind its
// arguments ask for.
enum class PosForm { kPoint, kRecord, kLinks };
PosForm PosFormOf(const OpenTarget& target);
// The storage kind the arguments give the page; 0 when they give none.
int32_t StorageKindOf(const OpenTarget& target);

// The result lines. `from` is the class of the page that fired; the
// list form's position is given apart (a link list has no point):
// `listPoint` false prints lat=- lon=-.
std::string FavSelectedLine(std::string_view from, int32_t kind);
std::string PosSelectedPointLine(std::string_view from, const PositionPoint& point);
std::string PosSelectedRecordLine(std::string_view from, const PositionRecord& record);
std::string PosSelectedLinksLine(std::string_view from, const LinkRefList& links, bool listPoint, double lat,
                                 double lon);

}  // namespace nav::app
