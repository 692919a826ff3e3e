// Own routes: the list of recorded own routes (OwnRoutePage), which records
// a new one on the browse map, calculates a chosen one leg by leg and sums
// it up; and the delete page shared with the route plans (RouteDeletePage).
//
// The legs go to the route worker one after the other, each result (210)
// back on the list page, which asks for the next. The page owns each
// result until the own route takes it, and the first leg until the engine
// takes it. A page that goes while its legs are calculated stops the
// worker and leaves no own route half active; a late result reaches a
// window that is gone and is freed with it.
//
// Deleting an entry the plan object or the own-route object holds ends it
// first (an active one as stopping the route does); an entry that goes
// before the held one moves the held index down with it.
//
// Registered page makers (RegisterOwnRoutePages): "OwnRoutePage" and
// "RouteDeletePage" (arg: mode 0 route plans, 1 own routes).
//
// Report lines (PageReport):
//   own leg=<k> status=<code> length_m=<m>
//   own accepted legs=<n> length_m=<total>
//   delete mode=<0|1> removed=<i>,...   (indexes before the delete, ascending)
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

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

    // One row per stored own route; record off with a full list, delete off
    // with an empty one.
    void FillList();
    // The map-browse host in own-route recording mode; the list is built
    // again when it closes.
    void OpenRecorder();
    void OpenDeletePage();
    // Loads the chosen own route and asks the worker for its first leg.
    void OnRouteChosen();
    // The result of one leg (the hook on 210 calls it); takes the route.
    void OnCalculate(Route* route);

    TextLabel* title() const { return title_; }
    RichList* list() const { return list_; }
    ImageButton* recordButton() const { return recordButton_; }
    ImageButton* deleteButton() const { return deleteButton_; }
    // Legs are being calculated.
    bool calculating() const { return legHooked_; }
    // The page opened on top of this one and not yet closed (recorder,
    // delete page, message box, summary); null for none.
    Page* openChild() const { return child_; }

private:
    static int32_t OnLegHook(void* self, const WndMsg& msg, intptr_t extra);
    static int32_t OnChildClosedHook(void* self, const WndMsg& msg, intptr_t extra);
    void BuildLayout();
    // Hands the own route's next leg to the worker; false when there is no
    // request or the worker refuses it.
    bool AskNextLeg();
    // A leg failed or could not be asked for: the own route is stored back
    // inactive, no own route stays active, and the page shows again.
    void FailCalculation();
    void Unhook();
    // Frees the first leg while nobody else took it.
    void DropCurrentLegRoute();
    // Opens a child page (hidden page, hook on its destroy message).
    void OpenChild(Page* child, int32_t kind);
    void OnChildClosed(int32_t kind);

    TextLabel* title_ = nullptr;
    RichList* list_ = nullptr;
    ImageButton* recordButton_ = nullptr;
    ImageButton* deleteButton_ = nullptr;
    bool legHooked_ = false;
    Page* child_ = nullptr;
    uint16_t childWindow_ = 0;
    int32_t childKind_ = 0;
};

class RouteDeletePage final : public Page {
public:
    static constexpr const char* kPageClass = "RouteDeletePage";
    static constexpr int32_t kPlans = 0;
    static constexpr int32_t kOwnRoutes = 1;

    RouteDeletePage(Widget* parent, int32_t mode);
    ~RouteDeletePage() override;

    // One unticked row per stored entry; the delete button off.
    void FillList();
    void OnToggleRow();
    // Asks message 37; OnDeleteAnswer takes its answer.
    void OnDelete();
    void OnDeleteAnswer(int32_t answer);

    // Entries were deleted (read by the opener).
    bool changed() const { return changed_ != 0; }
    int32_t mode() const { return mode_; }
    TextLabel* title() const { return title_; }
    RichList* list() const { return list_; }
    ImageButton* deleteButton() const { return deleteButton_; }
    // The tick of a row (0 outside the rows).
    int32_t ticked(int32_t row) const;
    // The confirmation box while it is open.
    Page* openBox() const { return box_; }

private:
    static int32_t OnBoxClosedHook(void* self, const WndMsg& msg, intptr_t extra);
    void BuildLayout();
    int32_t TickedCount() const;
    void RemoveTicked();

    TextLabel* title_ = nullptr;
    RichList* list_ = nullptr;
    ImageButton* deleteButton_ = nullptr;
    uint8_t changed_ = 0;
    int32_t mode_ = 0;
    Page* box_ = nullptr;
    uint16_t boxWindow_ = 0;
};

void RegisterOwnRoutePages();

}  // namespace nav
