// The lists of stored locations:
//   FavouritesPage   home, office (each only while it lies by a road of the
//                    map) and the position memos; modes 1 show (Go), 2 edit
//                    (rename or delete, add, clear all), 3 select (the
//                    position goes to the receiver as a PositionRecord);
//   RecentDestPage   the last route's destination and the recent
//                    destinations; modes 0 edit (delete, clear all), 1
//                    show, 2 store (as home, office or a new memo: storage
//                    kind 1, 2, other), 3 select (selection kind 1: a
//                    PositionRecord, else a one-link list).
//
// Registered page makers (RegisterFavouriteLists): "FavouritesPage"
// (args mode), "RecentDestPage" (args mode, storage kind, selection kind);
// a ResultBinding in the request's data is the receiver of modes 2 and 3.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "nav/screens/map/position_payloads.h"
#include "nav/ui/list_page.h"

namespace nav {

class ImageButton;

class FavouritesPage final : public ListPage {
public:
    static constexpr int32_t kShow = 1;
    static constexpr int32_t kEdit = 2;
    static constexpr int32_t kSelect = 3;

    FavouritesPage(Widget* parent, int32_t mode, const ResultBinding& binding);

    void Fill();
    void OnRowSelected(int32_t row);
    void OnAdd();
    void OnClearAll();
    int32_t RowCount() const;

    int32_t mode = kShow;
    int32_t pageMark = 0;
    ResultBinding binding;
    ImageButton* addButton = nullptr;
    ImageButton* clearButton = nullptr;
    // Whether the home and office rows are listed (they shift the memo rows).
    bool homeListed = false;
    bool officeListed = false;
};

class RecentDestPage final : public ListPage {
public:
    static constexpr int32_t kEdit = 0;
    static constexpr int32_t kShow = 1;
    static constexpr int32_t kStore = 2;
    static constexpr int32_t kSelect = 3;

    RecentDestPage(Widget* parent, int32_t mode, int32_t storageKind, uint8_t selectionKind,
                   const ResultBinding& binding);

    void Fill();
    void OnRowSelected(int32_t row);
    void OnClearAll();
    int32_t RowCount() const;

    int32_t mode = kShow;
    int32_t storageKind = 0;
    uint8_t selectionKind = 0;
    int32_t pageMark = 0;
    ResultBinding binding;
    ImageButton* clearButton = nullptr;
};

void RegisterFavouriteLists();

}  // namespace nav
