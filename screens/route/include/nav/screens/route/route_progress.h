// The pages shown while the route worker calculates: RouteProgressPage for
// one route, PlanProgressPage for a route plan leg by leg, and
// NextStopCtrl, the choice over the map of where a driven plan goes on.
//
// A progress page hands its request to the worker on its first paint (the
// request is the worker's from then on) and shows the worker's progress
// (211). It never closes itself: the owner gets the result (210, or 213 in
// mode 1) and destroys the page. Cancel asks the worker to stop and hides
// the page; the owner then gets -203.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "nav/ui/page.h"
#include "nav/ui/widget.h"

namespace nav {

class ImageButton;
class InfoLabel;
class LevelBar;
class MultiLineLabel;
class RouteRequest;
class TextLabel;

class RouteProgressPage final : public Page {
public:
    // mode 0: worker kind 1, result 210; mode 1: kind 2, result 213 (the
    // map screen's recalculations). Takes the request (null allowed: the
    // page then sends nothing).
    RouteProgressPage(Widget* parent, uint16_t ownerWindow, RouteRequest* request, int32_t mode);
    ~RouteProgressPage() override;

    void SetNameText(const char16_t* text, int32_t length);
    void SetNameTextA(const char* text);
    void SetStreetText(const char16_t* text, int32_t length);
    void SetStreetTextA(const char* text);
    void SetAddressText(const char16_t* text, int32_t length);
    void SetDetailText(const char16_t* text, int32_t length);
    void SetTitleText(const char16_t* text, int32_t length);

    // The title when one was set, else the second text.
    const char16_t* GetStreetText() const;
    int32_t GetStreetLength() const;
    const std::u16string& nameText() const { return nameText_; }

    bool requestPending() const { return requestPending_; }
    int32_t mode() const { return mode_; }
    LevelBar* levelBar() const { return levelBar_; }
    TextLabel* titleLabel() const { return titleLabel_; }
    InfoLabel* detailLabel() const { return detailLabel_; }
    // The cancel button's action: the worker stops, the page hides.
    void Cancel();

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    static int32_t OnProgress(void* self, const WndMsg& msg, intptr_t extra);
    static void OnCancelClicked(void* self, const char* name, void* payload, intptr_t extra);

    LevelBar* levelBar_ = nullptr;
    TextLabel* titleLabel_ = nullptr;
    InfoLabel* detailLabel_ = nullptr;
    bool requestPending_ = true;
    uint16_t ownerWindow_ = 0;
    RouteRequest* request_ = nullptr;  // ours until handed to the worker
    bool titleSet_ = false;
    std::u16string nameText_;
    std::u16string secondText_;
    std::u16string titleText_;
    int32_t mode_ = 0;
};

class PlanProgressPage final : public Page {
public:
    PlanProgressPage(Widget* parent, uint16_t ownerWindow, RouteRequest* firstLeg, int32_t mode);
    ~PlanProgressPage() override;

    // The next leg's request: handed to the worker on the next paint.
    int SetPlan(RouteRequest* request);
    void SetStopText(int32_t stopIndex, const char16_t* name, int32_t nameLength, const char16_t* address,
                     int32_t addressLength);

    int32_t stopIndex() const { return stopIndex_; }
    bool requestPending() const { return requestPending_; }
    LevelBar* legBar() const { return legBar_; }
    LevelBar* totalBar() const { return totalBar_; }
    MultiLineLabel* stopLabel() const { return stopLabel_; }
    void Cancel();

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    static int32_t OnProgress(void* self, const WndMsg& msg, intptr_t extra);
    static void OnCancelClicked(void* self, const char* name, void* payload, intptr_t extra);

    TextLabel* titleLabel_ = nullptr;
    LevelBar* legBar_ = nullptr;
    LevelBar* totalBar_ = nullptr;
    MultiLineLabel* stopLabel_ = nullptr;
    bool requestPending_ = true;
    uint16_t ownerWindow_ = 0;
    RouteRequest* request_ = nullptr;
    int32_t mode_ = 0;
    int32_t stopIndex_ = 0;
    int32_t font_ = -1;
};

// Full-screen choice over the map: on to the first open stop of the active
// plan (result 0), to the one after (1), or cancel (2). The owner reads
// result() in its destroy hook.
class NextStopCtrl final : public Widget {
public:
    static constexpr int32_t kNextStop = 0;
    static constexpr int32_t kStopAfter = 1;
    static constexpr int32_t kCancel = 2;

    explicit NextStopCtrl(Widget* parent);

    int32_t result() const { return result_; }
    int32_t buttonCount() const { return buttonCount_; }

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    static void OnClicked(void* self, const char* name, void* payload, intptr_t result);

    int32_t result_ = kCancel;
    int32_t buttonCount_ = 3;
};

// A progress page holds a request for its next paint (any thread): the
// worker is idle, yet a calculation is under way.
bool AnyRouteRequestWaiting();

// Makes these pages the ones the map screen opens for its recalculations
// (see nav/screens/map/route_calc_pages.h). The program calls it once at
// start, before the map screen offers a route.
void InstallRouteCalcPages();

}  // namespace nav
