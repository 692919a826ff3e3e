// Placeholder: filled in by the profile pages' change.
#pragma once

#include "nav/ui/page.h"

namespace nav {

class VehicleAttrPage : public Page {
public:
    explicit VehicleAttrPage(Widget* parent);
    ~VehicleAttrPage() override;
};

}  // namespace nav
