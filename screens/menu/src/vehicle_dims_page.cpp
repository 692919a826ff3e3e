#include "nav/screens/menu/vehicle_dims_page.h"

namespace nav {

VehicleDimsPage::VehicleDimsPage(Widget* parent, int32_t, int32_t) : Page(parent, true, true) {}
VehicleDimsPage::~VehicleDimsPage() = default;

}  // namespace nav
