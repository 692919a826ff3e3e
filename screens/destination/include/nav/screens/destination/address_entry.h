// Forms that end in a position rather than a route:
//   AddressEntryScreen     the address form (mode 2: region, city, street,
//                          house number or crossing, name) that stores the
//                          address as home, office or a new memo (storage
//                          kind 1, 2, other) and fires "fav_selected";
//   AddressEntryAltScreen  the same with a postcode (mode 3);
//   PickPositionPage       the address form in a picking mode (4 city, 5
//                          postcode, 6 city without house number, 7 the
//                          same confirmed by the bottom button) that fires
//                          "pos_selected" with a PositionRecord (selection
//                          flag 1), a point (mode 7) or a one-link list.
//
// Registered page makers (RegisterAddressEntryPages):
// "AddressEntryScreen" and "AddressEntryAltScreen" (args storage kind),
// "PickPositionPage" (args mode, selection flag; or a BrowsePageRequest
// with the mode in pageMode); a ResultBinding in the request's data (or
// the browse request's) is the receiver.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "nav/screens/destination/search_form.h"

namespace nav {

namespace search {
class AreaTable;
class PostcodeTable;
class SearchEngine;
}  // namespace search

class AddressEntryScreen : public SearchFormScreen {
public:
    static constexpr int32_t kFullMessage = 12;

    AddressEntryScreen(Widget* parent, int32_t storageKind, void* user, EventHandlerFn callback, intptr_t extra);
    ~AddressEntryScreen() override;

    // Row 4 is the name row.
    void OnRowTapped(int row) override;
    void OpenPostcodeList();
    void OpenStreetList();
    void OnWholeRegionClicked();
    void OnNameClicked();
    void OnStoreClicked();
    static int32_t OnPostcodeClosed(void* form, const WndMsg& msg, intptr_t page);
    static int32_t OnStreetClosed(void* form, const WndMsg& msg, intptr_t page);
    static int32_t OnNameEntered(void* form, const WndMsg& msg, intptr_t page);
    // False when the result position cannot be settled (message 3 shown).
    bool SettleResultPosition();
    // False when nothing was stored (the memo list was full: message 12).
    bool StoreEntry(const char16_t* name, int32_t nameLength, MapPoint point);

protected:
    AddressEntryScreen(Widget* parent, int32_t mode, int32_t storageKind, void* user, EventHandlerFn callback,
                       intptr_t extra);

private:
    void Bind();

    // The map point the result position was settled on (shown point of
    // the result link), where the entry is stored.
    MapPoint settledPoint_;
};

class AddressEntryAltScreen final : public AddressEntryScreen {
public:
    AddressEntryAltScreen(Widget* parent, int32_t storageKind, void* user, EventHandlerFn callback, intptr_t extra);
};

class PickPositionPage final : public SearchFormScreen {
public:
    // Modes 4, 6 and 7; tables null: the page opens its own.
    static PickPositionPage* PickPositionPageWithTables(Widget* parent, search::AreaTable* areas,
                                                        search::PostcodeTable* postcodes, uint8_t selectionFlag,
                                                        int32_t mode, void* user, EventHandlerFn callback,
                                                        intptr_t extra);
    // Mode 5 (postcode).
    PickPositionPage(Widget* parent, search::AreaTable* areas, search::PostcodeTable* postcodes,
                     uint8_t selectionFlag, void* user, EventHandlerFn callback, intptr_t extra);
    ~PickPositionPage() override;

    void OnStreetClicked();
    void OnStreetClickedPostcode();
    void OnNumberClicked();
    void OnWholeRegionClicked();
    void OnPostcodeClicked();
    void OnConfirm();
    void OnConfirmPostcode();
    static int32_t OnStreetClosed(void* form, const WndMsg& msg, intptr_t page);
    static int32_t OnStreetClosedPostcode(void* form, const WndMsg& msg, intptr_t page);
    static int32_t OnNumberClosed(void* form, const WndMsg& msg, intptr_t page);
    static int32_t OnPostcodeClosed(void* form, const WndMsg& msg, intptr_t page);

    uint8_t ownTables = 0;

private:
    struct Owned;
    PickPositionPage(Widget* parent, int32_t mode, search::AreaTable* areas, search::PostcodeTable* postcodes,
                     uint8_t selectionFlag, void* user, EventHandlerFn callback, intptr_t extra);
    // Both confirms; the postcode form keeps a postcode's own position
    // when no street was chosen.
    void Confirm(bool postcode);
    std::unique_ptr<Owned> owned_;
};

void RegisterAddressEntryPages();

}  // namespace nav
