// The list from which one choice of a vehicle-profile option is picked:
// option 1 (the vehicle kind), option 2 (the region's vehicle class) or
// option 3 (the hazardous load). A tap marks a row; the OK button closes
// the page, and the opener reads chosenIndex() unless the page was left
// with its close button (closedByUser), which keeps the old choice.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "nav/ui/page.h"

namespace nav {

class IconList;
class ImageButton;
class TextLabel;

class OptionListPage : public Page {
public:
    // listType 0..2 (kOptionList1..3); currentIndex is the row of the
    // current choice (-1 none).
    OptionListPage(Widget* parent, int32_t listType, int32_t currentIndex);
    ~OptionListPage() override;

    int32_t chosenIndex() const { return chosen_; }
    int32_t listType() const { return listType_; }
    IconList* list() const { return list_; }
    TextLabel* title() const { return title_; }
    ImageButton* okButton() const { return okButton_; }
    // Whether a row shows the chosen mark (false outside the rows).
    bool RowMarked(int32_t row) const;

    // The list's "item_selected": the selected row becomes the choice.
    void OnItemSelected();

protected:
    int32_t OnCreate(const WndMsg& msg) override;
    int32_t OnPaint(const WndMsg& msg) override;

private:
    void BuildLayout();
    void FillList();
    void SetRowMark(int32_t row, bool on);
    static void OnRowEvent(void* page, const char* name, void* payload, intptr_t extra);
    static void OnOkEvent(void* page, const char* name, void* payload, intptr_t extra);

    int32_t listType_;
    int32_t chosen_ = -1;
    bool caravan_ = false;
    bool northAmerica_ = false;
    TextLabel* title_ = nullptr;
    IconList* list_ = nullptr;
    ImageButton* okButton_ = nullptr;
};

}  // namespace nav
