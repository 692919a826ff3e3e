// Placeholder: filled in by the profile pages' change.
#pragma once

#include <cstdint>

#include "nav/ui/page.h"

namespace nav {

class VehicleProfilesPage : public Page {
public:
    VehicleProfilesPage(Widget* parent, int32_t selectIndex);
    ~VehicleProfilesPage() override;
};

class VehicleSummaryPage : public Page {
public:
    VehicleSummaryPage(Widget* parent, int32_t fromMainMenu);
    ~VehicleSummaryPage() override;
};

}  // namespace nav
