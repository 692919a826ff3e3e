// The choice between the route being driven and an alternative that the
// opener has already handed to the navigation engine
// (NaviEngine::SetAlternativeRoute): the destination text as title, one
// button with the current route's remaining distance and time (red), one
// with the alternative's (yellow), and a pannable mini map on which the
// map's route-line painter draws both.
//
// Either button returns to the map screen; only the second makes the
// alternative the route (stored as the current leg of an active plan or
// own route, then activated). However the page goes (a button, its close
// button, unwinding), the engine drops whatever alternative is left and
// guidance starts again.
//
// Registry request: target "RouteTotalsPage", no number arguments, the
// title (the progress page's street text) as std::u16string in
// PageRequest::data; the detour pages and the traffic-event pages open it
// so.
//
// Report lines (PageReport): `totals current="<caption>"
// alternative="<caption>"` when filled, `totals choose=<0|1|close>` when
// it goes.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "nav/ui/page.h"

namespace nav {

class ImageButton;
class MiniMapCtrl;
class TextLabel;

class RouteTotalsPage final : public Page {
public:
    static constexpr const char* kPageClass = "RouteTotalsPage";
    static constexpr int32_t kKeepCurrent = 0;
    static constexpr int32_t kTakeAlternative = 1;

    RouteTotalsPage(Widget* parent, const char16_t* title, int32_t length);
    ~RouteTotalsPage() override;

    // 0 keeps the route, 1 takes the alternative; both pop every page.
    void OnChoose(int32_t button);

    // A button's caption: "123 km/02:00" from 100 km up, else "12,3 Km/00:01";
    // with miles (unit byte 1 or 2) "124 mi/.." from 100 miles up, else
    // "62,1 mi/..". Tenths truncated; minutes are seconds / 60 + 1.
    static std::string FormatCaption(int64_t metres, int64_t seconds, uint8_t distanceUnit,
                                     const std::string& decimalSeparator, const std::string& milesText);

    ImageButton* currentButton() const { return currentButton_; }
    ImageButton* alternativeButton() const { return alternativeButton_; }
    TextLabel* titleLabel() const { return titleLabel_; }
    // Null without a current route.
    MiniMapCtrl* miniMap() const { return miniMap_; }
    const std::string& currentCaption() const { return currentCaption_; }
    const std::string& alternativeCaption() const { return alternativeCaption_; }

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    void BuildLayout(const char16_t* title, int32_t length);
    void Fill();

    ImageButton* currentButton_ = nullptr;
    ImageButton* alternativeButton_ = nullptr;
    TextLabel* titleLabel_ = nullptr;
    MiniMapCtrl* miniMap_ = nullptr;
    std::string currentCaption_;
    std::string alternativeCaption_;
    const char* choice_ = "close";
};

}  // namespace nav
