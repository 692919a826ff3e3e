// The route menu during guidance: a column of large buttons that change the
// route being driven: a detour around a road ahead ("DetourRoadsPage"), a
// detour around the next stretch of a chosen length ("AvoidDistancePage"),
// the traffic events ("TmcEventPage", only while a traffic-message manager
// exists) and the cancellation of a detour, a new calculation from the
// vehicle's place on the route to the remaining stops without the detour
// links.
//
// Sub-pages open through the page registry; the menu hides while one of
// them, the progress page or a message box is open and shows again when it
// closes, with the cancel-detour button enabled only when there is no route
// or the route was calculated with detour links.
//
// The cancel's result: -203 shows message 7, any other failure message 8
// (the engine's route untouched); a route replaces the current leg's sums
// of an active plan or own route, goes to the engine without starting
// guidance (stop index: that leg, else 0) and "DestConfirmPage" opens with
// the last route's texts (number arguments only, as the main menu's route
// information opens it); its destruction starts guidance.
//
// Report lines (PageReport): the request's "detour request kind=cancel ..."
// line when it goes to the progress page, "route page=RouteMenuPage
// message=<n>" for a failure's box.
//
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "nav/ui/page.h"

namespace nav {

class ImageButton;
class RouteProgressPage;
struct Route;

class RouteMenuPage final : public Page {
public:
    static constexpr const char* kPageClass = "RouteMenuPage";

    explicit RouteMenuPage(Widget* parent);
    ~RouteMenuPage() override;

    void OpenDetourRoads();
    void OpenAvoidDistance();
    void OpenTmcEvents();
    // Cancel detour: nothing without a current route.
    void OnReplan();
    // The cancel's calculation came back (takes the route).
    void OnReplanResult(Route* route);
    // A sub-page, the confirmation or a message box closed.
    void OnChildClosed();

    // Three buttons, or four with the traffic-message manager.
    int32_t buttonCount() const { return buttonCount_; }
    ImageButton* button(int32_t index) const;
    ImageButton* cancelDetourButton() const;
    RouteProgressPage* progressPage() const { return progress_; }
    // The widest caption decides the buttons' common width and left edge.
    int32_t buttonWidth() const { return buttonWidth_; }
    int32_t buttonLeft() const { return buttonLeft_; }

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    void BuildLayout();
    void UpdateCancelState();
    void OpenSubPage(const char* target);
    void ShowFailure(int32_t messageId);
    void DestroyProgress();
    void UnhookResult();
    void OpenConfirmation();

    std::array<ImageButton*, 4> buttons_{};
    int32_t buttonCount_ = 0;
    bool withTmc_ = false;
    int32_t buttonWidth_ = 0;
    int32_t buttonLeft_ = 0;
    RouteProgressPage* progress_ = nullptr;
    uint16_t progressWindow_ = 0;
    bool resultHooked_ = false;
};

// Whether the traffic-message manager exists, asked whenever the menu picks
// its buttons. None set (the program's case): whether the program's manager
// (pgTmcMgr) exists.
void SetRouteMenuTmcProbe(std::function<bool()> probe);

// Makes "RouteMenuPage" (no arguments) and "RouteTotalsPage" (the title as
// std::u16string in PageRequest::data) pages the registry opens.
void RegisterRouteMenuPages();

}  // namespace nav
