// Whether the map shows one group of POI symbols: a check list of one row
// over settings byte 76 (stored inverted: 0 shows the group) and an OK
// button. Tapping the row only flips its mark; OK stores and saves a mark
// that differs from the byte and closes this page alone, so that the POI
// display menu that opened it comes back. The close button and the back key
// discard the change.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "nav/ui/list_page.h"

namespace nav {

class PoiDisplayOptionPage final : public ListPage {
public:
    explicit PoiDisplayOptionPage(Widget* parent);
    ~PoiDisplayOptionPage() override;

    // The list's "item_selected": flips the mark of the selected row.
    void OnItemSelected();
    // The OK button.
    void Apply();

    // 1 while the row says the group is shown.
    int32_t marked() const;

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    void BuildLayout();
    void FillList();
    static void OnRowEvent(void* page, const char* name, void* payload, intptr_t extra);
    static void OnOkEvent(void* page, const char* name, void* payload, intptr_t extra);

    int32_t iconSet_ = -1;
};

}  // namespace nav
