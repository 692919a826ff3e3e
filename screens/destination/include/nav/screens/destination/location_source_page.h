// The two menus that ask how a location is to be found, and hand their
// opener's result binding down to the page chosen:
//   LocationSourcePage  storing a location as home, office or a new memo
//                       (storage kind 1, 2, 3): the address form, the
//                       postcode form, the location form, the recent
//                       destinations and the map around the vehicle; the
//                       chain ends in "fav_selected";
//   SelectPointMenu     choosing a position for another page: the two
//                       pick-position forms, the location form, the
//                       recent destinations and, for selection kind 1 (a
//                       PositionRecord, else a one-link LinkRefList), the
//                       favourites; the chain ends in "pos_selected".
// Both stay open, hidden, while the chain runs and show again when its
// first page closes. The pages of the chain open through the page registry
// (the pick-position forms directly when the opener hands its own search
// tables, which the registry cannot carry).
//
// An opener that passes no binding and hooks the menu's own event instead
// (the main menu) is served too: the menu then hands down a binding of its
// own that fires the event on the menu.
//
// Registered page makers (RegisterLocationMenus): "LocationSourcePage" (arg
// storage kind; a ResultBinding in the data) and "SelectPointMenu" (arg
// selection kind; a SelectPointMenuRequest or a ResultBinding in the data).
//
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>

#include "nav/screens/map/position_payloads.h"
#include "nav/ui/keyboard_page.h"
#include "nav/ui/page.h"

namespace nav {

class ImageButton;

namespace search {
class AreaTable;
class PostcodeTable;
}  // namespace search

class LocationSourcePage final : public Page {
public:
    static constexpr const char* kPageClass = "LocationSourcePage";
    static constexpr int32_t kButtonCount = 5;

    LocationSourcePage(Widget* parent, int32_t storageKind, void* user, EventHandlerFn callback, intptr_t extra);

    // Index 0 address form, 1 postcode form, 2 location form, 3 recent
    // destinations, 4 the map around the vehicle.
    void OnChoose(int32_t index);

    int32_t buttonCount() const { return kButtonCount; }
    ImageButton* button(int32_t index) const;
    // The fitted caption size of every button.
    int32_t fontSize() const { return fontSize_; }

    int32_t storageKind = 3;
    ResultBinding binding;

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    // The binding the chain gets: the opener's, else one that fires
    // "fav_selected" on this menu.
    ResultBinding ChainBinding();

    std::array<ImageButton*, kButtonCount> buttons_{};
    int32_t fontSize_ = 0;
};

class SelectPointMenu final : public KeyboardPage {
public:
    static constexpr const char* kPageClass = "SelectPointMenu";

    SelectPointMenu(Widget* parent, search::AreaTable* areaTable, search::PostcodeTable* postcodeTable,
                    uint8_t selectionKind, void* user, EventHandlerFn callback, intptr_t extra);

    // Index 0 address form, 1 postcode form, 2 location form, 3 recent
    // destinations, 4 favourites (selection kind 1 only).
    void OnChoose(int32_t index);

    // Four buttons, five with selection kind 1.
    int32_t buttonCount() const { return buttonCount_; }
    ImageButton* button(int32_t index) const;
    int32_t fontSize() const { return fontSize_; }

    search::AreaTable* areaTable = nullptr;
    search::PostcodeTable* postcodeTable = nullptr;
    uint8_t selectionKind = 0;
    ResultBinding binding;

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    ResultBinding ChainBinding();
    void OpenPickForm(bool postcode, const ResultBinding& chain);

    std::array<ImageButton*, 5> buttons_{};
    int32_t buttonCount_ = 0;
    int32_t fontSize_ = 0;
};

void RegisterLocationMenus();

}  // namespace nav
