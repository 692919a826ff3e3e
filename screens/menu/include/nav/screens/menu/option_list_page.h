// Placeholder: filled in by the editor's change.
#pragma once

#include <cstdint>

#include "nav/ui/page.h"

namespace nav {

class OptionListPage : public Page {
public:
    OptionListPage(Widget* parent, int32_t listType, int32_t currentIndex);
    ~OptionListPage() override;

    int32_t chosenIndex() const { return chosen_; }

private:
    int32_t chosen_ = -1;
};

}  // namespace nav
