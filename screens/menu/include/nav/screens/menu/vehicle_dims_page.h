// Placeholder: filled in by the editor's change.
#pragma once

#include <cstdint>

#include "nav/ui/page.h"

namespace nav {

class VehicleDimsPage : public Page {
public:
    static constexpr int32_t kNewMode = 1;
    static constexpr int32_t kEditMode = 2;

    VehicleDimsPage(Widget* parent, int32_t mode, int32_t index);
    ~VehicleDimsPage() override;
};

}  // namespace nav
