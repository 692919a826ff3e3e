// Placeholder: replaced by the pick-position page.
#include "nav/screens/destination/address_entry.h"

namespace nav {

struct PickPositionPage::Owned {};

PickPositionPage* PickPositionPage::PickPositionPageWithTables(Widget* parent, search::AreaTable* areas,
                                                               search::PostcodeTable* postcodes,
                                                               uint8_t selectionFlag, int32_t mode, void* user,
                                                               EventHandlerFn callback, intptr_t extra) {
    return new PickPositionPage(parent, mode, areas, postcodes, selectionFlag, user, callback, extra);
}
PickPositionPage::PickPositionPage(Widget* parent, search::AreaTable* areas, search::PostcodeTable* postcodes,
                                   uint8_t selectionFlag, void* user, EventHandlerFn callback, intptr_t extra)
    : PickPositionPage(parent, 5, areas, postcodes, selectionFlag, user, callback, extra) {}
PickPositionPage::PickPositionPage(Widget* parent, int32_t mode, search::AreaTable*, search::PostcodeTable*,
                                   uint8_t, void*, EventHandlerFn, intptr_t)
    : SearchFormScreen(parent, mode) {}
PickPositionPage::~PickPositionPage() = default;
void PickPositionPage::OnStreetClicked() {}
void PickPositionPage::OnStreetClickedPostcode() {}
void PickPositionPage::OnNumberClicked() {}
void PickPositionPage::OnWholeRegionClicked() {}
void PickPositionPage::OnPostcodeClicked() {}
void PickPositionPage::OnConfirm() {}
void PickPositionPage::OnConfirmPostcode() {}
int32_t PickPositionPage::OnStreetClosed(void*, const WndMsg&, intptr_t) { return 0; }
int32_t PickPositionPage::OnStreetClosedPostcode(void*, const WndMsg&, intptr_t) { return 0; }
int32_t PickPositionPage::OnNumberClosed(void*, const WndMsg&, intptr_t) { return 0; }
int32_t PickPositionPage::OnPostcodeClosed(void*, const WndMsg&, intptr_t) { return 0; }

void RegisterAddressEntryPages() {}

}  // namespace nav
