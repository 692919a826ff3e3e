// The vehicle-profile check that guards a route start in vehicle-profile
// mode on a device with the truck feature: the profile summary when profiles
// exist, else (after the PIN keypad when the profiles are locked) the editor
// for a new profile followed by the summary. The pages belong to the menus
// and open through the page registry; a page that cannot open counts as
// closed by its button.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "nav/ui/widget.h"

namespace nav {

class Page;

class VehicleProfileCheck final {
public:
    // The vehicle-profile mode of the shared state: routes for the
    // profile's vehicle.
    static bool ModeOn();
    // Whether a route start has to confirm the profile first.
    static bool Needed();
    // Whether routes in this mode avoid flagged roads from the start (the
    // device lacks the feature that lets the driver decide).
    static bool AvoidsFlaggedRoads();

    // Opens the first page over the hidden owner. done(true) when a profile
    // was confirmed and still exists; done(false) when a page was closed by
    // its button (the owner shows again).
    void Start(Page* owner, std::string opener, std::function<void(bool confirmed)> done);

private:
    enum class Step : intptr_t { kSummary, kPin, kDims };
    void Open(Step step);
    void Closed(Step step, bool byButton);
    static int32_t OnPageClosed(void* check, const WndMsg& msg, intptr_t page);

    Page* owner_ = nullptr;
    std::string opener_;
    std::function<void(bool)> done_;
    Step step_ = Step::kSummary;
};

}  // namespace nav
