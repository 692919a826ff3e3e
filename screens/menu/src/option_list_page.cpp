#include "nav/screens/menu/option_list_page.h"

namespace nav {

OptionListPage::OptionListPage(Widget* parent, int32_t, int32_t currentIndex)
    : Page(parent, true, true), chosen_(currentIndex) {}
OptionListPage::~OptionListPage() = default;

}  // namespace nav
