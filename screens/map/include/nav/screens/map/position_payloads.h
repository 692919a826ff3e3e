// How a page hands a chosen or stored location back to the page that
// wanted it, across a chain of pages.
//
// The opener passes a result binding (user data, callback, extra value)
// down the chain; every page keeps it and registers it under
// "pos_selected" or "fav_selected" on the next page it opens, so that the
// last page fires straight to the receiver at the start of the chain. A
// null callback means nobody receives the result.
//
// "pos_selected" payloads (owned by the firing page, valid only during the
// call; the receiver copies what it keeps). The receiver knows which form
// to expect from the selection kind it passed down:
//   PositionPoint    a map point;
//   PositionRecord   point, road name id, link, name and house number;
//   LinkRefList      the road link(s) of the chosen position, freed by the
//                    firing page right after the event;
//   MapPickPayload   the map-browse control's own pick (choice, point, link).
// "fav_selected" always carries a null payload: a home, office or memo
// entry has just been stored and saved.
//
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>

#include "nav/core/bit_set.h"
#include "nav/mapdb/map_point.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/screens/map/browse/map_browse_ctrl.h"
#include "nav/ui/link_ref_list.h"
#include "nav/ui/widget.h"

namespace nav {

inline constexpr const char* kPosSelectedEvent = "pos_selected";
inline constexpr const char* kFavSelectedEvent = "fav_selected";

struct ResultBinding {
    void* user = nullptr;
    EventHandlerFn callback = nullptr;
    intptr_t extra = 0;

    bool empty() const { return callback == nullptr; }
    // Registers the binding under the event on the next page of the chain
    // (nothing for an empty binding).
    void BindTo(Widget* page, const char* event) const {
        if (page != nullptr && callback != nullptr) page->AddEventHandler(event, user, callback, extra);
    }
};

// Point form.
struct PositionPoint {
    int32_t x = 0;  // east
    int32_t y = 0;  // north
};

// Position record form.
struct PositionRecord {
    static constexpr size_t kHouseNumberBytes = 20;

    int32_t x = 0;
    int32_t y = 0;
    int32_t nameId = -1;  // the road's name id, -1 none
    LinkRef link;
    // Bit 7 of the length byte: the name is a title of its own rather than
    // an address text.
    ShortName name;
    uint8_t houseNumberLength = 0;  // at most 20
    std::array<char, kHouseNumberBytes> houseNumber{};  // UTF-8, zero after the text
};

// Map pick form (fired by the map-browse control).
using MapPickPayload = BrowsePosSelected;

}  // namespace nav
