// How the result lists take in a page of addresses from the search worker,
// which looks them up while the list is already on screen.
#pragma once

#include <cstdint>
#include <string_view>

#include "nav/search/engine/result_view.h"
#include "nav/search/workers/search_worker.h"
#include "nav/ui/list_box.h"

namespace nav {

// Each address becomes the second text of its row in the view's list
// `child`; the list paints once, when all are in. A row keeps its text when
// its address is empty, and the view passes over rows the list no longer
// has.
inline void ShowAddressRows(ListBox* list, search::ResultView* view, int32_t child, const search::AddressPage& rows) {
    list->SetAutoRepaint(false);
    for (int32_t i = 0; i < rows.rowCount && i < search::kAddressPageRows; ++i) {
        const std::u16string_view text = rows.rows->Row(i);
        if (text.empty()) continue;
        view->SetRowSubText(child, static_cast<int32_t>(rows.firstRow) + i, text.data(),
                            static_cast<int32_t>(text.size()));
    }
    list->SetAutoRepaint(true);
}

}  // namespace nav
