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
//   plan choice=0x<style> answer=0x<a>
//   plan accepted legs=<n> length_m=<total> time_s=<total>
//
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "nav/routing/plan/plan_lists.h"
#include "nav/ui/page.h"
#include "nav/ui/widget.h"

namespace nav {

class ImageButton;
class MultiLineLabel;
class PlanProgressPage;
class RichList;
class TextButton;
class TextLabel;
class VehicleProfileCheck;
struct PositionRecord;
struct Route;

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

// The stop popup: six buttons along the bottom over the editor.
class PlanStopPopup final : public Widget {
public:
    explicit PlanStopPopup(Widget* editor);

    ImageButton* toggleButton() const { return toggle_; }
    ImageButton* button(int32_t index) const { return buttons_[static_cast<size_t>(index % 6)]; }

private:
    void BuildLayout();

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
    void OnChooseStart();
    void OnAddStop();
    void OnPointChosen(intptr_t which, const PositionRecord& record);
    static void PointChosenEvent(void* page, const char* name, void* payload, intptr_t which);
    void OnStopSelected();
    void OnDeleteStop();
    void OnToggleDestination();
    void OnMoveUp();
    void OnMoveDown();
    void OnStopOptions();
    void OnOptimize();
    void OnSave();
    void SwapStops(int32_t a, int32_t b);

    // ---- Calculation ----
    void OnCalculateClicked();
    void OnCalculate();
    void OnLegResult(Route* route);
    void OnRestrictionAnswer(bool yes);
    void OnFeatureAnswer(bool yes);
    void OnAvoidChoice(uint16_t answer);
    void StartPlan(bool afterQuestion);
    void ResetAttempt();

    // For the tests and the script's page step.
    const PlanEntry& plan() const { return *plan_; }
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
};

void RegisterRoutePlanPages();

}  // namespace nav
