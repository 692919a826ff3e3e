// Placeholder: replaced by the address entry screens.
#include "nav/screens/destination/address_entry.h"

namespace nav {

AddressEntryScreen::AddressEntryScreen(Widget* parent, int32_t storageKind, void* user, EventHandlerFn callback,
                                       intptr_t extra)
    : AddressEntryScreen(parent, 2, storageKind, user, callback, extra) {}
AddressEntryScreen::AddressEntryScreen(Widget* parent, int32_t mode, int32_t, void*, EventHandlerFn, intptr_t)
    : SearchFormScreen(parent, mode) {}
AddressEntryScreen::~AddressEntryScreen() = default;
void AddressEntryScreen::OpenPostcodeList() {}
void AddressEntryScreen::OpenStreetList() {}
void AddressEntryScreen::OnWholeRegionClicked() {}
void AddressEntryScreen::OnNameClicked() {}
void AddressEntryScreen::OnStoreClicked() {}
int32_t AddressEntryScreen::OnPostcodeClosed(void*, const WndMsg&, intptr_t) { return 0; }
int32_t AddressEntryScreen::OnStreetClosed(void*, const WndMsg&, intptr_t) { return 0; }
int32_t AddressEntryScreen::OnNameEntered(void*, const WndMsg&, intptr_t) { return 0; }
bool AddressEntryScreen::SettleResultPosition() { return false; }
bool AddressEntryScreen::StoreEntry(const char16_t*, int32_t, MapPoint) { return false; }
void AddressEntryScreen::Bind() {}

AddressEntryAltScreen::AddressEntryAltScreen(Widget* parent, int32_t storageKind, void* user,
                                             EventHandlerFn callback, intptr_t extra)
    : AddressEntryScreen(parent, 3, storageKind, user, callback, extra) {}
}  // namespace nav
