/*
 * Leads the user through the vehicle profile pages and reports through a callback whether a
 * profile exists at the end. Start picks the first page; each page's destroy message leads to
 * Closed, which opens the next one or ends the chain: PIN, dimensions, summary. One set of members
 * holds step, owner and callback, so an object runs one chain at a time and must outlive the page
 * it has open.
 */
#include "nav/screens/route/vehicle_profile_check.h"

#include <utility>

#include "nav/core/shared_state.h"
#include "nav/screens/route/route_services.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/platform_profile.h"
#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"
#include "nav/userdata/settings.h"

namespace nav {

namespace {
namespace vehicle_check {

constexpr int32_t kSummaryArg = 0;
constexpr int32_t kEditorArg = 1;
constexpr int32_t kNewProfile = -1;
constexpr int32_t kPinProfileMode = 3;

bool ProfilesExist() {
    const Settings* settings = GetRoutePageServices().settings;
    return settings != nullptr && settings->ProfileCount() > 0;
}

}  // namespace vehicle_check
}  // namespace

bool VehicleProfileCheck::ModeOn() {
    const SharedState* state = GetRoutePageServices().state;
    return state != nullptr && state->vehicleProfileSwitch.load() != 0;
}

bool VehicleProfileCheck::Needed() { return gAppRecord.features.truck != 0 && ModeOn(); }

// Unlike Needed, this ignores the truck feature: with truck 0, editionQumar 0 and the switch on,
// Needed is false and this is true.
bool VehicleProfileCheck::AvoidsFlaggedRoads() { return gAppRecord.features.editionQumar == 0 && ModeOn(); }

void VehicleProfileCheck::Start(Page* owner, std::string opener, std::function<void(bool)> done) {
    owner_ = owner;
    opener_ = std::move(opener);
    done_ = std::move(done);
    const Settings* settings = GetRoutePageServices().settings;
    if (vehicle_check::ProfilesExist()) {
        Open(Step::kSummary);
    } else if (settings != nullptr && settings->Main(Settings::kProfileLock) != 0) {
        // The lock matters only while there is no profile; with null settings the chain starts at
        // the dimensions page.
        Open(Step::kPin);
    } else {
        Open(Step::kDims);
    }
}

void VehicleProfileCheck::Open(Step step) {
    PageRequest request;
    request.owner = owner_;
    request.opener = opener_;
    switch (step) {
        case Step::kSummary:
            request.target = "VehicleSummaryPage";
            request.args[0] = vehicle_check::kSummaryArg;
            request.argCount = 1;
            break;
        case Step::kPin:
            request.target = "PinKeypadPage";
            request.args[0] = vehicle_check::kPinProfileMode;
            request.argCount = 1;
            break;
        case Step::kDims:
            request.target = "VehicleDimsPage";
            request.args[0] = vehicle_check::kEditorArg;
            request.args[1] = vehicle_check::kNewProfile;
            request.argCount = 2;
            break;
    }
    Page* page = MakePage(request);
    if (page == nullptr) {
        // A page that can't be made counts as closed by the user, so done_ gets false, possibly
        // before Start has returned.
        Closed(step, true);
        return;
    }
    // The hook receives the page but not its step, so step_ must name the page now open.
    step_ = step;
    page->Show();
    page->AddMessageHook(MSG_DESTROY, this, &VehicleProfileCheck::OnPageClosed, reinterpret_cast<intptr_t>(page));
}

int32_t VehicleProfileCheck::OnPageClosed(void* check, const WndMsg&, intptr_t page) {
    // The closing page is still whole while its destroy message is handled.
    auto* self = static_cast<VehicleProfileCheck*>(check);
    self->Closed(self->step_, reinterpret_cast<const Page*>(page)->closedByUser);
    return 0;
}

void VehicleProfileCheck::Closed(Step step, bool byButton) {
    if (byButton) {
        if (done_) done_(false);
        return;
    }
    switch (step) {
        case Step::kPin:
            Open(Step::kDims);
            return;
        case Step::kDims:
            Open(Step::kSummary);
            return;
        case Step::kSummary:
            // Counted afresh, because the summary also follows a dimensions page that left no
            // profile behind; the result is then false.
            if (done_) done_(vehicle_check::ProfilesExist());
            return;
    }
}

}  // namespace nav
