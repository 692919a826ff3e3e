// One route start, shared by every page that calculates a route to a
// destination and then installs it:
//
//   request (or message 6 when none can be built) -> progress page, whose
//   result (210) comes back to the owner page ->
//   failure: message 7 (cancelled), question 2 (retry without the time
//     restriction), else message 46 (an avoidance was in force), 40
//     (vehicle mode) or 8;
//   success: question 56 (restricted for the vehicle), question 55 (flagged
//     roads), the avoidance choice box (0x4000, 0x8000 or 0xC000 from the
//     route's avoidance word); each answer that changes the request
//     calculates again ->
//   accept: an active plan and own route end, the engine takes the route
//     without starting guidance, and the page's accept hook runs.
//
// The flow owns the Route of a result until the engine takes it, and the
// progress page until it destroys it; a flow destroyed mid-way cancels the
// calculation, unhooks itself, closes its boxes and frees what nobody took.
// The owner page keeps the flow for its own life (the hooks never delete
// it). The owner hides while the flow's pages and boxes show; the hooks
// showAgain and accepted bring it back.
//
// Report lines (PageReport): the result line below for every result, and
// "route page=<class> message=<n>", "question=<n>" or "choice=0x<style>"
// for every box the flow shows.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "nav/ui/widget.h"
#include "nav/ui/wnd_msg.h"

namespace nav {

class ChoiceBoxPage;
class MessageBoxPage;
class Page;
class RouteProgressPage;
class RouteRequest;
struct Route;

// The avoidances and one-shot questions of the route being started.
struct RouteQuestionState {
    uint8_t avoidFlag = 0;         // avoid flagged roads (what question 55 proposes)
    uint8_t avoidAsked = 0;        // question 55 answered for this destination
    uint8_t timeRestricted = 0;    // apply time-dependent restrictions
    uint8_t restrictionAsked = 0;  // question 56 (or its follow-up 2) answered
    uint16_t choiceStyle = 0;      // style of the last avoidance choice box
    uint16_t avoidMask = 0;        // bits 0x4000 and 0x8000
};

struct RouteStartHooks {
    // A new request from the current avoidances; null shows message 6.
    std::function<RouteRequest*(const RouteQuestionState& state)> buildRequest;
    // Names the new progress page (name, street, address, detail, title).
    std::function<void(RouteProgressPage& progress)> describe;
    // The engine holds the route (guidance not started); the progress page
    // is still open for its texts and is destroyed by the flow afterwards.
    std::function<void(RouteProgressPage* progress)> accepted;
    // A box or question closed without a new calculation: the page shows
    // again.
    std::function<void()> showAgain;
};

struct RouteStartOptions {
    const char* pageClass = "";  // for the report lines ("route page=<class> ...")
    uint8_t roadSide = 3;        // handed to the engine with the route
    // Which of the avoidances survive a closed box (the others are
    // cleared): bits of kKeep*.
    uint32_t keepOnClose = 0;
};
inline constexpr uint32_t kKeepAvoidMask = 1;
inline constexpr uint32_t kKeepAvoidFlag = 2;
inline constexpr uint32_t kKeepTimeRestricted = 4;
inline constexpr uint32_t kKeepRestrictionAsked = 8;

class RouteStartFlow final {
public:
    RouteStartFlow(Page* owner, RouteStartHooks hooks, RouteStartOptions options);
    ~RouteStartFlow();
    RouteStartFlow(const RouteStartFlow&) = delete;
    RouteStartFlow& operator=(const RouteStartFlow&) = delete;

    // Builds the request and opens the progress page (or message 6). An
    // earlier progress page is destroyed first.
    void Start();
    // The result of the owner's calculation (the hook on 210 calls it);
    // takes the route.
    void OnRouteResult(Route* route);
    // Every summary: the one-shot questions may be asked again.
    void ResetQuestions();
    // A child page of the owner closed: the avoidances not kept are cleared.
    void OnChildClosed();

    RouteQuestionState& state() { return state_; }
    const RouteQuestionState& state() const { return state_; }
    void SetRoadSide(uint8_t side) { options_.roadSide = side; }
    uint8_t roadSide() const { return options_.roadSide; }
    RouteProgressPage* progressPage() const { return progress_; }
    // A calculation, question or box of the flow is open.
    bool busy() const;

private:
    static int32_t OnResultHook(void* self, const WndMsg& msg, intptr_t extra);
    static int32_t OnBoxClosedHook(void* self, const WndMsg& msg, intptr_t extra);
    static int32_t OnRestrictionQuestionHook(void* self, const WndMsg& msg, intptr_t extra);
    static int32_t OnAvoidQuestionHook(void* self, const WndMsg& msg, intptr_t extra);
    static int32_t OnChoiceHook(void* self, const WndMsg& msg, intptr_t extra);
    static int32_t OnProgressDestroyedHook(void* self, const WndMsg& msg, intptr_t extra);

    void ContinueFromAvoidQuestion();  // check b onwards
    void ContinueFromChoice();         // check c onwards
    void Accept();
    void DestroyProgress();
    void UnhookResult();
    void ShowBox(int32_t textId);
    void ShowQuestion(int32_t textId, int32_t style, int32_t width, MessageHookFn hook);
    void ShowChoice(uint16_t style);
    void OpenBox(Page* box, MessageHookFn hook);
    Page* TakeBox(intptr_t box);
    void Report(const char* what, int32_t value, bool hex = false);

    Page* owner_;
    RouteStartHooks hooks_;
    RouteStartOptions options_;
    RouteQuestionState state_;
    RouteProgressPage* progress_ = nullptr;
    uint16_t progressWindow_ = 0;
    Route* route_ = nullptr;       // a result waiting for an answer
    Page* openBox_ = nullptr;      // a box or question of the flow, hooked
    uint16_t openBoxWindow_ = 0;
    MessageHookFn openBoxHook_ = nullptr;
    int32_t openQuestion_ = 0;     // the text of the open question, 0 for none
    // The request of the calculation in hand, only compared: a result for
    // an older request is stale.
    const RouteRequest* expectedRequest_ = nullptr;
    bool resultHooked_ = false;
};

// What the other calculations that ask the same questions share with the
// flow (the route plan's legs): the texts of its boxes and questions, and
// its rules.
inline constexpr int32_t kRouteNoRequestText = 6;
inline constexpr int32_t kRouteCancelledText = 7;
inline constexpr int32_t kRouteFailedText = 8;
inline constexpr int32_t kRouteVehicleFailedText = 40;
inline constexpr int32_t kRouteAvoidedFailedText = 46;
inline constexpr int32_t kRouteRetryUnrestrictedQuestion = 2;
inline constexpr int32_t kRouteFlaggedRoadsQuestion = 55;
inline constexpr int32_t kRouteRestrictedRoadsQuestion = 56;
// Routes are calculated for the vehicle profile (the shared state's
// switch).
bool RouteVehicleMode();
// The departure time restrictions are checked at: now when the clock was
// set from GPS, else 0 (no time known).
uint32_t RouteDepartureTime();
// The route passes a link closed to its request's vehicle (no limit on the
// links looked at).
bool RouteRestrictedForVehicle(const Route& route);
// The avoid mask after the choice box answered (0x4000, 0x8000 or 0xC000
// added to what was chosen before); 0 for any other answer.
uint16_t NextAvoidMask(uint16_t mask, uint16_t answer);
// The choice box style for the road features a route met (its avoidance
// word), 0 for none.
uint16_t AvoidChoiceStyle(uint16_t featureMask);
// A new route ends whatever plan or own route was being driven (both
// marked inactive in their lists, saved).
void EndActivePlanAndOwnRoute();

// The line a page's route result prints: "route page=<class> status=<code>
// length_m= time_s= links= from=<lat>,<lon> to=<lat>,<lon> side=<n>".
void ReportRouteResult(const char* pageClass, const Route* route, uint8_t side);

}  // namespace nav
