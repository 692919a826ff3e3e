// Placeholder: replaced by the coordinate page.
#include "nav/screens/destination/coordinate_entry_page.h"

namespace nav {

CoordinateParse ParseDegreeRows(const std::u16string&, const std::u16string&, bool, bool) { return {}; }
CoordinateParse ParseGridRows(const std::u16string&, const std::u16string&) { return {}; }

CoordinateEntryPage::CoordinateEntryPage(Widget* parent) : Page(parent, true, true) {}
void CoordinateEntryPage::OnHemisphere(int) {}
void CoordinateEntryPage::ActivateRow(int) {}
void CoordinateEntryPage::OnClear(int) {}
void CoordinateEntryPage::OnKey(int) {}
void CoordinateEntryPage::OnGrid() {}
void CoordinateEntryPage::OnOk() {}

void RegisterCoordinatePage() {}

}  // namespace nav
