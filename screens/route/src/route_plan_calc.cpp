// The plan editor's calculate action: the plan object plans every leg from
// the editor's copy, the legs are calculated one after the other on the
// route worker behind the plan progress page, the questions about the
// finished legs may start a new pass with one more avoidance, and the
// accepted plan's first leg goes to the engine before the itinerary opens.
//
// Who owns what: a leg's request goes from the plan to the progress page to
// the worker; each result comes back as 210 on the editor and goes to the
// plan. Leg 0's route is the one the engine will drive, so the plan does
// not own it: until the engine takes it, the editor does (legsHeld_), and
// every path that ends an attempt without installing it frees it.
#include <algorithm>
#include <cstdio>
#include <string>

#include "nav/core/app_messages.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/plan/route_plan.h"
#include "nav/routing/route.h"
#include "nav/routing/route_request.h"
#include "nav/routing/routing_errors.h"
#include "nav/screens/route/itinerary_page.h"
#include "nav/screens/route/route_plan_pages.h"
#include "nav/screens/route/route_progress.h"
#include "nav/screens/route/route_services.h"
#include "nav/screens/route/route_start_flow.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/toolkit.h"
#include "nav/ui/widget_registry.h"

namespace nav {

namespace {
namespace plan_calc {

constexpr int32_t kOneButtonStyle = 1;
constexpr int32_t kTwoButtonStyle = 2;
constexpr int32_t kCompactQuestionStyle = 5;
constexpr int32_t kCompactWidth = -1;
constexpr int32_t kFittedWidth = 0;
constexpr int32_t kRouteKind = 1;
constexpr uint16_t kAvoidBits = ChoiceBoxPage::kBoth;
// The engine counts the stops from 1: leg 0 ends at stop 1.
constexpr uint8_t kFirstStopNumber = 1;

const RoutePageServices& Services() { return GetRoutePageServices(); }

RoutePlanPage* AsEditor(void* self) { return static_cast<RoutePlanPage*>(self); }

// A page of the calculation still stands. At shut-down the registry deletes
// every widget without their destroy hooks, the later ones (the progress
// page, the boxes) before the editor: only the registry knows which are
// gone.
bool CalcPageAlive(const Widget* page, uint16_t window) { return WidgetStillOpen(page, window); }

void ReportLeg(int leg, int32_t status, uint32_t length, uint32_t time, uint32_t links) {
    char line[128];
    std::snprintf(line, sizeof line, "plan leg=%d status=%d length_m=%u time_s=%u links=%u", leg, status, length,
                  time, links);
    PageReport(line);
}

void ReportAnswer(int32_t question, bool yes) {
    char line[64];
    std::snprintf(line, sizeof line, "plan question=%d answer=%d", question, yes ? 1 : 0);
    PageReport(line);
}

// The plan object's copy of the editor's plan: not active until the
// driver accepts it, every stop open.
PlanEntry CalculationCopy(const PlanEntry& edited) {
    PlanEntry copy = edited;
    copy.active = 0;
    for (PlanStop& s : copy.stops) s.state = kStopOpen;
    return copy;
}

}  // namespace plan_calc
}  // namespace


// ---- Starting --------------------------------------------------------------------------

void RoutePlanPage::OnCalculateClicked() {
    Hide();
    if (!plan_ || plan_->stopCount == 0) {
        Show();
        return;
    }
    if (VehicleProfileCheck::Needed()) {
        Widget::ShowBusyIcon(false, -1, -1);
        vehicleCheck_.Start(this, kPageClass, [this](bool confirmed) {
            if (confirmed) {
                OnCalculate();
            } else {
                Show();
            }
        });
        return;
    }
    OnCalculate();
}

void RoutePlanPage::OnCalculate() {
    restrictionFound_ = 0;
    featureQuestionPending_ = 0;
    // The choice box offers what this pass's legs met, not an earlier pass's.
    featureStyle_ = 0;
    Hide();
    DestroyProgress();
    DropUninstalledLegs();
    RoutePlan* plan = plan_calc::Services().plan;
    // Snapping every stop takes visible time on a large map.
    Widget::SetBusyImage(gCommonImageSet, 0);
    Widget::ShowBusyIcon(true, -1, -1);
    const bool planned =
        plan != nullptr && plan_ && plan->LoadAndPlan(planIndex_, plan_calc::CalculationCopy(*plan_)) == 1;
    Widget::ShowBusyIcon(false, -1, -1);
    if (!planned) {
        if (plan != nullptr) plan->SaveToRecent();
        ShowCalcMessage(kRouteNoRequestText);
        return;
    }
    legsHeld_ = true;
    // Only now does the plan object hold this plan: its texts follow.
    const std::u16string& start = startText();
    plan->SetName(start.data(), start.size());
    for (int k = 0; k < plan_->stopCount; ++k) {
        const std::u16string& text = stopText(k);
        plan->SetStopName(k, text.data(), text.size());
    }
    SendLeg(0);
}

// Hands leg d's request to the progress page (opening it for the first
// leg) and names the stop the leg ends at.
void RoutePlanPage::SendLeg(int32_t leg) {
    RoutePlan* plan = plan_calc::Services().plan;
    if (leg > 0) plan->SetLegDepartureTime(leg);
    RouteRequest* request = leg < plan_->stopCount ? plan->ReleaseLegRequest(leg) : nullptr;
    if (request == nullptr) {
        // Nothing to calculate would leave the page waiting for ever.
        OnLegResult(nullptr);
        return;
    }
    if (progress_ == nullptr) {
        progress_ = new PlanProgressPage(nullptr, windowId(), request, 0);
        progressWindow_ = progress_->windowId();
        progress_->AddMessageHook(MSG_DESTROY, this, &RoutePlanPage::OnProgressDestroyedHook, 0);
        progress_->Show();
    } else {
        progress_->SetPlan(request);
    }
    const PlanStop& stop = plan_->stops[static_cast<size_t>(leg)];
    const std::u16string& address = plan->stopName(leg);
    progress_->SetStopText(leg, stop.name.units.data(), static_cast<int32_t>(stop.name.Length()), address.data(),
                           static_cast<int32_t>(address.size()));
    if (!legHooked_) {
        AddMessageHook(kMsgRouteCalculated, this, &RoutePlanPage::OnLegResultHook, 0);
        legHooked_ = true;
    }
}

// ---- Leg results ----------------------------------------------------------------------

int32_t RoutePlanPage::OnLegResultHook(void* self, const WndMsg& msg, intptr_t) {
    plan_calc::AsEditor(self)->OnLegResult(msg.PayloadAs<Route>());
    return 1;
}

void RoutePlanPage::OnLegResult(Route* route) {
    RoutePlan* plan = plan_calc::Services().plan;
    const int32_t status = route != nullptr ? route->status : kRouteNoMemory;
    const int leg = plan != nullptr ? plan->legsPlanned() : -1;
    if (plan == nullptr || !legsHeld_ || !plan_) {
        // The plan went from under the calculation: nothing to go on with.
        FreeRoute(route);
        UnhookLegResult();
        DestroyProgress();
        Show();
        return;
    }
    if (status != 0) {
        // No route between the nearest links: once more over every link
        // near the leg's ends, as the plan offers it.
        if (status != kRouteCancelled && status != kRouteNoMemory && progress_ != nullptr &&
            plan->RetryLegWide(leg)) {
            FreeRoute(route);
            progress_->SetPlan(plan->ReleaseLegRequest(leg));
            return;
        }
        plan_calc::ReportLeg(leg, status, 0, 0, 0);
        FreeRoute(route);
        UnhookLegResult();
        DropUninstalledLegs();
        if (status == kRouteCancelled) {
            ShowCalcMessage(kRouteCancelledText);
        } else if (avoidRestrictedChosen_ != 0) {
            // The progress page stays under the question; its answer decides.
            avoidRestrictedChosen_ = 0;
            AskQuestion(kRouteRetryUnrestrictedQuestion, plan_calc::kTwoButtonStyle, plan_calc::kFittedWidth,
                        &RoutePlanPage::OnRestrictionQuestionHook);
            return;
        } else {
            ShowCalcMessage(avoidFlaggedChosen_ != 0 || avoidMask_ != 0 ? kRouteAvoidedFailedText
                            : RouteVehicleMode()                         ? kRouteVehicleFailedText
                                                                         : kRouteFailedText);
        }
        DestroyProgress();
        featureStyle_ = 0;
        return;
    }
    if (route->restrictionFlag != 0 && restrictionQuestionAsked_ == 0 && restrictionFound_ == 0 &&
        RouteRestrictedForVehicle(*route)) {
        restrictionFound_ = 1;
    }
    if (route->featureFlag != 0 && featureQuestionAnswered_ == 0) featureQuestionPending_ = 1;
    featureStyle_ = static_cast<uint16_t>(featureStyle_ | (route->ferryMask & plan_calc::kAvoidBits));
    plan->AppendLegRoute(route, RouteVehicleMode() ? 1 : 0);
    plan_calc::ReportLeg(leg, 0, plan->legDistance(leg), plan->legTime(leg), plan->legLinks(leg));
    if (plan->legsPlanned() < plan_->stopCount) {
        SendLeg(plan->legsPlanned());
        return;
    }
    UnhookLegResult();
    AfterLastLeg();
}

// The questions come in one order: restricted roads (in vehicle mode),
// flagged roads, then the road kinds to avoid; the plan starts when none is
// left to ask.
void RoutePlanPage::AfterLastLeg() {
    if (RouteVehicleMode() && restrictionFound_ != 0) {
        AskQuestion(kRouteRestrictedRoadsQuestion, plan_calc::kCompactQuestionStyle, plan_calc::kCompactWidth,
                    &RoutePlanPage::OnRestrictionQuestionHook);
    } else {
        ContinueWithFlaggedRoads(false);
    }
}

void RoutePlanPage::ContinueWithFlaggedRoads(bool afterQuestion) {
    if (featureQuestionPending_ != 0) {
        AskQuestion(kRouteFlaggedRoadsQuestion, plan_calc::kCompactQuestionStyle, plan_calc::kCompactWidth,
                    &RoutePlanPage::OnFeatureQuestionHook);
    } else {
        ContinueWithRoadKinds(afterQuestion);
    }
}

void RoutePlanPage::ContinueWithRoadKinds(bool afterQuestion) {
    if (featureStyle_ != 0) {
        OpenChoice();
    } else {
        StartPlan(afterQuestion);
    }
}

// ---- Answers --------------------------------------------------------------------------

void RoutePlanPage::OnRestrictionAnswer(bool yes) {
    // Question 2 follows a failed pass with the avoidance in force; without
    // a box (a direct call) the flags tell the two apart as they are left.
    int32_t question = openQuestion_;
    openQuestion_ = 0;
    if (question == 0) {
        question = restrictionQuestionAsked_ == 0 || avoidRestrictedChosen_ != 0 ? kRouteRestrictedRoadsQuestion
                                                                                : kRouteRetryUnrestrictedQuestion;
    }
    plan_calc::ReportAnswer(question, yes);
    if (question == kRouteRestrictedRoadsQuestion) {
        restrictionQuestionAsked_ = 1;
        if (yes) {
            avoidRestrictedChosen_ = 1;
            DestroyProgress();
            plan_->options[1] = 1;
            OnCalculate();
        } else {
            ContinueWithFlaggedRoads(true);
        }
        return;
    }
    DestroyProgress();
    plan_->options[1] = 0;
    if (yes) {
        OnCalculate();
        return;
    }
    avoidMask_ = 0;
    avoidFlaggedChosen_ = 0;
    restrictionQuestionAsked_ = 0;
    featureStyle_ = 0;
    restrictionFound_ = 0;
    featureQuestionPending_ = 0;
    DropUninstalledLegs();
    Show();
}

void RoutePlanPage::OnFeatureAnswer(bool yes) {
    openQuestion_ = 0;
    plan_calc::ReportAnswer(kRouteFlaggedRoadsQuestion, yes);
    featureQuestionAnswered_ = 1;
    if (yes) {
        avoidFlaggedChosen_ = 1;
        DestroyProgress();
        plan_->options[2] = 1;
        OnCalculate();
    } else {
        ContinueWithRoadKinds(true);
    }
}

void RoutePlanPage::OnAvoidChoice(uint16_t answer) {
    const uint16_t next = NextAvoidMask(avoidMask_, answer);
    if (next != 0) {
        avoidMask_ = next;
        DestroyProgress();
        // The other bits of the word refuse other ferry kinds: kept.
        plan_->optionWord = static_cast<uint16_t>((plan_->optionWord & ~plan_calc::kAvoidBits) | avoidMask_);
        OnCalculate();
    } else if (answer == 0) {
        StartPlan(true);
    }
    Widget::ShowBusyIcon(false, -1, -1);
}

// ---- Accepting ------------------------------------------------------------------------

void RoutePlanPage::StartPlan(bool afterQuestion) {
    const RoutePageServices& s = plan_calc::Services();
    RoutePlan* plan = s.plan;
    Route* first = legsHeld_ && plan != nullptr && plan->currentLeg() == 0 ? plan->TakeLegRoute(0) : nullptr;
    legsHeld_ = false;
    featureStyle_ = 0;
    if (first == nullptr || !plan_) {
        // No leg to drive: the engine keeps what it has.
        FreeRoute(first);
        DestroyProgress();
        Show();
        return;
    }
    // The own route being driven ends; the plan object already holds this
    // plan in place of any other.
    EndActivePlanAndOwnRoute();
    NaviEngine* engine = s.engine;
    if (engine == nullptr || engine->SetRoute(first, false, RouteVehicleMode() ? 1 : 0, plan_->stops[0].extra,
                                              plan_calc::kFirstStopNumber, true, true) != 1) {
        FreeRoute(first);
        ShowCalcMessage(kRouteFailedText);
        DestroyProgress();
        return;
    }
    char line[128];
    std::snprintf(line, sizeof line, "plan accepted legs=%d length_m=%u time_s=%u", plan->legsPlanned(),
                  plan->totalDistance(), plan->totalTime());
    PageReport(line);

    RecentPlanList* list = plan->list();
    const int index = plan->loadedIndex();
    bool unsaved = false;
    if (list != nullptr && index >= 0 && index < list->count()) {
        if (afterQuestion) {
            list->SetOptionByte4(index, plan_->options[1]);
            list->SetPlanFlag(index, plan_->options[2]);
            list->SetOptionWord(index, plan_->optionWord);
            unsaved = true;
        }
        // One plan is driven at a time: a plan that was active before is
        // not any more.
        for (int i = 0; i < list->count(); ++i) {
            if (i != index && list->GetPlan(i)->active != 0) {
                list->SetActive(i, 0, 0);
                unsaved = true;
            }
        }
        const bool wasActive = list->GetPlan(index)->active != 0;
        list->SetActive(index, 1, 1);
        if (unsaved && wasActive) list->Save();
    }
    PlanEntry active = *plan->entry();
    active.active = 1;
    plan->LoadEntry(index, active);
    // The editor's copy follows the list, so that a later save keeps the
    // plan active.
    plan_->active = 1;
    for (PlanStop& stop : plan_->stops) stop.state = kStopOpen;

    OpenCalcChild(new ItineraryPage(nullptr), &RoutePlanPage::OnItineraryClosedHook);
    DestroyProgress();
}

void RoutePlanPage::ResetAttempt() {
    avoidMask_ = 0;
    avoidFlaggedChosen_ = 0;
    avoidRestrictedChosen_ = 0;
    restrictionQuestionAsked_ = 0;
    DestroyProgress();
    DropUninstalledLegs();
    Show();
}

// ---- Boxes and pages ------------------------------------------------------------------

void RoutePlanPage::AskQuestion(int32_t textId, int32_t style, int32_t width, MessageHookFn hook) {
    OpenCalcChild(MessageBoxPage::ById(textId, style, 0, width), hook);
    openQuestion_ = textId;
}

void RoutePlanPage::ShowCalcMessage(int32_t textId) {
    char line[48];
    std::snprintf(line, sizeof line, "plan message=%d", textId);
    PageReport(line);
    openQuestion_ = 0;
    OpenCalcChild(MessageBoxPage::ById(textId, plan_calc::kOneButtonStyle, 0, gMessageBoxWidth),
                  &RoutePlanPage::OnMessageClosedHook);
}

void RoutePlanPage::OpenChoice() {
    const uint16_t style = featureStyle_;
    featureStyle_ = 0;
    openQuestion_ = 0;
    OpenCalcChild(new ChoiceBoxPage(style), &RoutePlanPage::OnChoiceClosedHook);
}

void RoutePlanPage::OpenCalcChild(Page* page, MessageHookFn hook) {
    // One at a time: an earlier one closes unanswered.
    if (calcChild_ != nullptr) {
        Page* old = calcChild_;
        calcChild_ = nullptr;
        old->RemoveMessageHook(MSG_DESTROY, this, calcChildHook_, reinterpret_cast<intptr_t>(old));
        old->Destroy();
    }
    Hide();
    page->Show();
    page->AddMessageHook(MSG_DESTROY, this, hook, reinterpret_cast<intptr_t>(page));
    calcChild_ = page;
    calcChildWindow_ = page->windowId();
    calcChildHook_ = hook;
}

void RoutePlanPage::TakeCalcChild() {
    calcChild_ = nullptr;
    calcChildHook_ = nullptr;
}

int32_t RoutePlanPage::OnMessageClosedHook(void* self, const WndMsg&, intptr_t) {
    RoutePlanPage* editor = plan_calc::AsEditor(self);
    editor->TakeCalcChild();
    editor->ResetAttempt();
    return 0;
}

int32_t RoutePlanPage::OnItineraryClosedHook(void* self, const WndMsg&, intptr_t) {
    RoutePlanPage* editor = plan_calc::AsEditor(self);
    editor->TakeCalcChild();
    editor->ResetAttempt();
    return 0;
}

int32_t RoutePlanPage::OnRestrictionQuestionHook(void* self, const WndMsg&, intptr_t box) {
    RoutePlanPage* editor = plan_calc::AsEditor(self);
    const bool yes = reinterpret_cast<MessageBoxPage*>(box)->result != 0;
    editor->TakeCalcChild();
    editor->OnRestrictionAnswer(yes);
    Widget::ShowBusyIcon(false, -1, -1);
    return 0;
}

int32_t RoutePlanPage::OnFeatureQuestionHook(void* self, const WndMsg&, intptr_t box) {
    RoutePlanPage* editor = plan_calc::AsEditor(self);
    const bool yes = reinterpret_cast<MessageBoxPage*>(box)->result != 0;
    editor->TakeCalcChild();
    editor->OnFeatureAnswer(yes);
    Widget::ShowBusyIcon(false, -1, -1);
    return 0;
}

int32_t RoutePlanPage::OnChoiceClosedHook(void* self, const WndMsg&, intptr_t box) {
    RoutePlanPage* editor = plan_calc::AsEditor(self);
    const auto* choice = reinterpret_cast<ChoiceBoxPage*>(box);
    char line[64];
    std::snprintf(line, sizeof line, "plan choice=0x%X answer=0x%X", static_cast<unsigned>(choice->choiceStyle),
                  static_cast<unsigned>(choice->answer));
    const uint16_t answer = choice->answer;
    editor->TakeCalcChild();
    PageReport(line);
    editor->OnAvoidChoice(answer);
    return 0;
}

int32_t RoutePlanPage::OnProgressDestroyedHook(void* self, const WndMsg& msg, intptr_t) {
    RoutePlanPage* editor = plan_calc::AsEditor(self);
    PlanProgressPage* page = editor->progress_;
    if (page == nullptr || page->windowId() != msg.windowId) return 0;
    // Closed by someone else (every page popped). A request it never handed
    // over goes with it, and no result will come.
    if (page->requestPending()) {
        editor->UnhookLegResult();
        editor->DropUninstalledLegs();
    }
    editor->progress_ = nullptr;
    return 0;
}

void RoutePlanPage::DestroyProgress() {
    PlanProgressPage* page = progress_;
    if (page == nullptr) return;
    progress_ = nullptr;
    page->RemoveMessageHook(MSG_DESTROY, this, &RoutePlanPage::OnProgressDestroyedHook, 0);
    page->Destroy();
}

void RoutePlanPage::UnhookLegResult() {
    if (legHooked_) RemoveMessageHook(kMsgRouteCalculated, this, &RoutePlanPage::OnLegResultHook, 0);
    legHooked_ = false;
}

// Leg 0's route, which nobody installed, is freed; the plan frees the
// later legs itself when it is planned or reset again.
void RoutePlanPage::DropUninstalledLegs() {
    if (!legsHeld_) return;
    legsHeld_ = false;
    RoutePlan* plan = plan_calc::Services().plan;
    if (plan != nullptr && plan->currentLeg() == 0) FreeRoute(plan->TakeLegRoute(0));
}

// The editor goes with its calculation open: the worker stops, the hook
// and the pages go, the leg nobody installed is freed; a result still on
// its way finds no window and the queue frees it.
void RoutePlanPage::EndCalculation() {
    if (progress_ != nullptr && !plan_calc::CalcPageAlive(progress_, progressWindow_)) progress_ = nullptr;
    if (calcChild_ != nullptr && !plan_calc::CalcPageAlive(calcChild_, calcChildWindow_)) calcChild_ = nullptr;
    if (legHooked_) {
        // Only a request handed to the worker is stopped; one never handed
        // goes with its page.
        const bool handed = progress_ == nullptr || !progress_->requestPending();
        RouteCalculator* worker = plan_calc::Services().worker;
        if (handed && worker != nullptr && worker->GetPendingKind() == plan_calc::kRouteKind) worker->Cancel();
        UnhookLegResult();
    }
    if (calcChild_ != nullptr) {
        Page* child = calcChild_;
        calcChild_ = nullptr;
        child->RemoveMessageHook(MSG_DESTROY, this, calcChildHook_, reinterpret_cast<intptr_t>(child));
        // The itinerary shows the plan now driven and stays; the questions
        // belonged to the editor's attempt.
        if (calcChildHook_ != &RoutePlanPage::OnItineraryClosedHook) child->Destroy();
        calcChildHook_ = nullptr;
    }
    DestroyProgress();
    DropUninstalledLegs();
}

RoutePlanPage::CalcEnd::~CalcEnd() {
    if (page != nullptr) page->EndCalculation();
}

}  // namespace nav
