#include "nav/screens/menu/vehicle_attr_page.h"

namespace nav {

VehicleAttrPage::VehicleAttrPage(Widget* parent) : Page(parent, true, true) {}
VehicleAttrPage::~VehicleAttrPage() = default;

}  // namespace nav
