// Route plans: the list of stored plans (RoutePlansPage), the plan editor
// (RoutePlanPage) with its stop popup (PlanStopPopup) and the leg-options
// box (RoutePlanCtrl), and the editor's calculation of the whole plan leg
// by leg into the itinerary that guidance follows.
//
// The editor works on its own copy of one plan entry; the stored list
// changes only when the driver saves (or when names missing from a stored
// plan were looked up on opening). The plan object that guidance drives
// (RoutePlan) takes the copy only when a calculation starts, so editing one
// plan never touches the texts of another being driven.
//
// Registered page makers (RegisterRoutePlanPages): "RoutePlansPage" and
// "RoutePlanPage" (args: stored flag, plan index).
//
// Report lines (PageReport):
//   plan editor index=<i> stored=<0|1> stops=<n> fixed=<0|1> add=<0|1>
//        save=<0|1> order=<0|1> calc=<0|1>             after every edit
//   plan leg=<k> status=<code> length_m= time_s= links=  each leg result
//   plan question=<56|55|2> answer=<0|1>
//   plan message=<6|7|8|40|46>                          a failure shown
//   plan choice=0x<style> answer=0x<a>
//   plan accepted legs=<n> length_m=<total> time_s=<total>
//
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "nav/mapdb/map_point.h"
#include "nav/routing/plan/plan_lists.h"
#include "nav/screens/route/vehicle_profile_check.h"
#include "nav/ui/page.h"
#include "nav/ui/widget.h"

namespace nav {

namespace search {
struct MapReaders;
}

class ImageButton;
class ListItem;
class MultiLineLabel;
class PlanProgressPage;
class RichList;
class TextButton;
class TextLabel;
class TextKeyboardPage;
class VehicleProfileCheck;
class RoutePlanPage;
class RoutePlanCtrl;
struct PositionRecord;
struct Route;

// The stop order the editor's order button asks for: as OptimizeStopOrder
// (0 with the order as stop indices, or -1). Replaceable for tests; an
// empty function restores OptimizeStopOrder.
using PlanStopOrderFn = std::function<int(MapPoint origin, int n, const MapPoint* stops, int* order, bool fixedLast)>;
void SetPlanStopOrderer(PlanStopOrderFn orderer);

class RoutePlansPage final : public Page {
public:
    static constexpr const char* kPageClass = "RoutePlansPage";

    explicit RoutePlansPage(Widget* parent);

    void FillList();
    void OpenPlan();
    void OpenNewPlan();
    void OpenDeletePage();

    RichList* list() const { return list_; }
    ImageButton* newButton() const { return newButton_; }
    ImageButton* deleteButton() const { return deleteButton_; }

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    void BuildLayout();
    static int32_t OnEditorClosed(void* self, const WndMsg& msg, intptr_t extra);
    static int32_t OnDeletePageClosed(void* self, const WndMsg& msg, intptr_t extra);

    TextLabel* title_ = nullptr;
    RichList* list_ = nullptr;
    ImageButton* newButton_ = nullptr;
    ImageButton* deleteButton_ = nullptr;
};

// The stop popup: six buttons along the bottom over the editor (delete,
// destination toggle, move up, move down, leg options, close).
class PlanStopPopup final : public Widget {
public:
    enum ButtonIndex { kDelete = 0, kToggle = 1, kMoveUp = 2, kMoveDown = 3, kOptions = 4, kClose = 5 };

    explicit PlanStopPopup(RoutePlanPage* editor);

    ImageButton* toggleButton() const { return toggle_; }
    ImageButton* button(int32_t index) const { return buttons_[static_cast<size_t>(index % 6)]; }

private:
    void BuildLayout();

    RoutePlanPage* editor_ = nullptr;
    ImageButton* toggle_ = nullptr;
    std::array<ImageButton*, 6> buttons_{};
};

// The options of one leg in a modal box over the darkened screen.
class RoutePlanCtrl final : public Widget {
public:
    RoutePlanCtrl(Widget* parent, uint8_t optionA, uint8_t optionB, uint8_t optionC);

    // -1 until confirmed, else 0 with the options.
    int GetResult(uint8_t* optionA, uint8_t* optionB, uint8_t* optionC) const;

    void OnToggle(int32_t index);
    void OnConfirm();

    ImageButton* toggleButton(int32_t index) const { return toggles_[static_cast<size_t>(index & 3)]; }
    TextButton* captionButton(int32_t index) const { return captions_[static_cast<size_t>(index & 3)]; }
    ImageButton* confirmButton() const { return confirm_; }
    int32_t captionCell() const { return captionCell_; }
    bool confirmed() const { return confirmed_ != 0; }
    uint8_t optionA() const { return optionA_; }
    uint8_t optionB() const { return optionB_; }
    uint8_t optionC() const { return optionC_; }
    // The box's edges and white area (left, top edge, width, white height).
    int32_t boxLeft() const;
    int32_t boxTop() const;
    int32_t boxWidth() const;
    int32_t boxHeight() const;

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    void BuildLayout();
    void ShowOptions();

    std::array<ImageButton*, 4> toggles_{};
    std::array<TextButton*, 4> captions_{};
    ImageButton* confirm_ = nullptr;
    TextLabel* title_ = nullptr;
    uint8_t confirmed_ = 0;
    uint8_t optionA_ = 0;
    uint8_t optionB_ = 0;
    uint8_t optionC_ = 0;
    int32_t captionCell_ = 0;
};

class RoutePlanPage final : public Page {
public:
    static constexpr const char* kPageClass = "RoutePlanPage";

    RoutePlanPage(Widget* parent, uint8_t stored, int32_t planIndex);
    ~RoutePlanPage() override;

    // ---- Editing ----
    void Fill();
    // True when a stop's missing name was filled in from its address.
    bool FillStops();
    void OnRename();
    void OnNameEntered(TextKeyboardPage* keyboard);
    void OnChooseStart();
    void OnAddStop();
    // The select-a-point menu closed (its destroy hook).
    void OnPointMenuClosed();
    void OnPointChosen(intptr_t which, const PositionRecord& record);
    static void PointChosenEvent(void* page, const char* name, void* payload, intptr_t which);
    void OnStopSelected();
    void OnPopupHidden();
    void OnDeleteStop();
    void OnToggleDestination();
    void OnMoveUp();
    void OnMoveDown();
    void OnStopOptions();
    void OnStopOptionsClosed(RoutePlanCtrl* box);
    void OnOptimize();
    void OnSave();
    void SwapStops(int32_t a, int32_t b);
    // The start's and each stop's address texts as the editor shows them;
    // the calculation hands them to the plan object once it holds the plan.
    const std::u16string& startText() const;
    const std::u16string& stopText(int stop) const;

    // ---- Calculation ----
    void OnCalculateClicked();
    void OnCalculate();
    void OnLegResult(Route* route);
    void OnRestrictionAnswer(bool yes);
    void OnFeatureAnswer(bool yes);
    void OnAvoidChoice(uint16_t answer);
    void StartPlan(bool afterQuestion);
    void ResetAttempt();
    // A leg is being calculated, or a question, box or the itinerary of the
    // calculation is open.
    bool calculating() const { return legHooked_ || calcChild_ != nullptr; }
    Page* calcChild() const { return calcChild_; }
    bool restrictionFound() const { return restrictionFound_ != 0; }
    bool restrictionQuestionAsked() const { return restrictionQuestionAsked_ != 0; }
    bool featureQuestionPending() const { return featureQuestionPending_ != 0; }
    bool featureQuestionAnswered() const { return featureQuestionAnswered_ != 0; }
    bool avoidRestrictedChosen() const { return avoidRestrictedChosen_ != 0; }
    bool avoidFlaggedChosen() const { return avoidFlaggedChosen_ != 0; }

    // For the tests and the script's page step.
    const PlanEntry& plan() const { return *plan_; }
    // The editor's copy, for the calculation and the tests.
    PlanEntry& planCopy() { return *plan_; }
    int32_t pageDepth() const { return pageDepth_; }
    // The leg-options box while it is open.
    RoutePlanCtrl* optionsBox() const { return optionsBox_; }
    // The stop the popup acts on (the list's selection), -1 none.
    int32_t selectedStop() const;
    // The "plan editor ..." line of the state now.
    std::string EditorLine() const;
    int32_t planIndex() const { return planIndex_; }
    bool stored() const { return stored_ != 0; }
    bool changed() const { return changed_ != 0; }
    RichList* stopList() const { return stopList_; }
    TextLabel* titleLabel() const { return title_; }
    MultiLineLabel* startBox() const { return startBox_; }
    PlanStopPopup* popup() const { return popup_; }
    ImageButton* addButton() const { return add_; }
    ImageButton* saveButton() const { return save_; }
    ImageButton* orderButton() const { return order_; }
    ImageButton* calculateButton() const { return calculate_; }
    PlanProgressPage* progressPage() const { return progress_; }
    uint16_t avoidMask() const { return avoidMask_; }
    uint16_t featureStyle() const { return featureStyle_; }

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    void BuildLayout();
    void ReportEditor() const;
    search::MapReaders* Readers();
    // True when the plan object (services' plan) holds this very plan, so
    // that its texts may follow the editor's.
    bool PlanObjectHoldsThis() const;
    void HandTextsToPlanObject();
    void OpenPointMenu(intptr_t which);
    void ShowStart();
    void ShowPlanName();
    void MarkEdited();
    void UpdateToggleIcon();
    ListItem* MakeStopRow(const PlanStop& stop, const std::u16string& address) const;
    static int32_t OnPointMenuClosedHook(void* self, const WndMsg& msg, intptr_t extra);
    static int32_t OnKeyboardClosedHook(void* self, const WndMsg& msg, intptr_t extra);
    static int32_t OnOptionsClosedHook(void* self, const WndMsg& msg, intptr_t extra);
    static int32_t OnPopupHiddenHook(void* self, const WndMsg& msg, intptr_t extra);

    // ---- Editing state ----
    RichList* stopList_ = nullptr;
    TextLabel* title_ = nullptr;
    MultiLineLabel* startBox_ = nullptr;
    PlanStopPopup* popup_ = nullptr;
    ImageButton* rename_ = nullptr;
    ImageButton* startButton_ = nullptr;
    ImageButton* add_ = nullptr;
    ImageButton* save_ = nullptr;
    ImageButton* order_ = nullptr;
    ImageButton* calculate_ = nullptr;
    std::unique_ptr<PlanEntry> plan_;
    int32_t planIndex_ = -1;
    uint8_t stored_ = 0;
    int32_t pageDepth_ = 0;
    uint8_t changed_ = 0;
    // The start's and the stops' address lines as shown; handed to the plan
    // object only while it holds this plan (never to another being driven).
    std::u16string startText_;
    std::array<std::u16string, kPlanStopSlots> stopTexts_;
    std::unique_ptr<search::MapReaders> readers_;
    int32_t optionsStop_ = -1;  // the stop whose leg options box is open
    RoutePlanCtrl* optionsBox_ = nullptr;
    uint16_t optionsBoxWindow_ = 0;

    // ---- Calculation state ----
    uint8_t avoidFlaggedChosen_ = 0;
    uint8_t featureQuestionPending_ = 0;
    uint8_t featureQuestionAnswered_ = 0;
    uint8_t avoidRestrictedChosen_ = 0;
    uint8_t restrictionFound_ = 0;
    uint8_t restrictionQuestionAsked_ = 0;
    uint16_t featureStyle_ = 0;
    uint16_t avoidMask_ = 0;
    PlanProgressPage* progress_ = nullptr;
    uint16_t progressWindow_ = 0;
    VehicleProfileCheck vehicleCheck_;
    bool legHooked_ = false;     // the event-210 hook is on the editor
    bool legsHeld_ = false;      // the plan object holds this editor's legs, leg 0 not installed
    // The one question, box or itinerary of the calculation that is open,
    // hooked on its destroy; the question it asks (0 for none).
    Page* calcChild_ = nullptr;
    uint16_t calcChildWindow_ = 0;
    MessageHookFn calcChildHook_ = nullptr;
    int32_t openQuestion_ = 0;

    void SendLeg(int32_t leg);
    void AfterLastLeg();
    // The next question of the attempt from the flagged roads on, or from
    // the road kinds on; afterQuestion as StartPlan takes it.
    void ContinueWithFlaggedRoads(bool afterQuestion);
    void ContinueWithRoadKinds(bool afterQuestion);
    void AskQuestion(int32_t textId, int32_t style, int32_t width, MessageHookFn hook);
    void ShowCalcMessage(int32_t textId);
    void OpenChoice();
    void OpenCalcChild(Page* page, MessageHookFn hook);
    void TakeCalcChild();
    void DestroyProgress();
    void UnhookLegResult();
    void DropUninstalledLegs();
    void EndCalculation();
    static int32_t OnLegResultHook(void* self, const WndMsg& msg, intptr_t extra);
    static int32_t OnProgressDestroyedHook(void* self, const WndMsg& msg, intptr_t extra);
    static int32_t OnMessageClosedHook(void* self, const WndMsg& msg, intptr_t extra);
    static int32_t OnRestrictionQuestionHook(void* self, const WndMsg& msg, intptr_t extra);
    static int32_t OnFeatureQuestionHook(void* self, const WndMsg& msg, intptr_t extra);
    static int32_t OnChoiceClosedHook(void* self, const WndMsg& msg, intptr_t extra);
    static int32_t OnItineraryClosedHook(void* self, const WndMsg& msg, intptr_t extra);

    // Last member, so that it goes first: a calculation still running when
    // the editor goes is stopped while the editor's other members stand.
    struct CalcEnd {
        RoutePlanPage* page;
        ~CalcEnd();
    } calcEnd_{this};
};

void RegisterRoutePlanPages();

}  // namespace nav
