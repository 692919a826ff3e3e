#include "nav/screens/menu/vehicle_profile_pages.h"

namespace nav {

VehicleProfilesPage::VehicleProfilesPage(Widget* parent, int32_t) : Page(parent, true, true) {}
VehicleProfilesPage::~VehicleProfilesPage() = default;
VehicleSummaryPage::VehicleSummaryPage(Widget* parent, int32_t) : Page(parent, false, true) {}
VehicleSummaryPage::~VehicleSummaryPage() = default;

}  // namespace nav
