/*
 * Shows one of several option lists and lets the user tick a single entry. The constructor notes
 * the edition and region, builds title, list and OK button, then fills the list with the entry at
 * chosen_ ticked. A tap moves the tick and chosen_ together in OnItemSelected(); OK merely hides
 * and destroys the page. No setting is written here, so the result is what chosen_ and the row
 * marks say.
 */
#include "nav/screens/menu/option_list_page.h"

#include <algorithm>
#include <string>

#include "nav/screens/menu/vehicle_profile_text.h"
#include "nav/shell/display.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/list_page.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"

namespace nav {

namespace {

constexpr const char* kPlBold = "VERA_SANS_B";
constexpr int32_t kPlDemandSection = 4;
constexpr int32_t kPlCloseFrame = 13;
constexpr int32_t kPlOkText = 60;
constexpr int32_t kPlOption1Text = 217;
constexpr int32_t kPlOption1CaravanText = 239;
constexpr int32_t kPlOption2Text = 218;
constexpr int32_t kPlOption3Text = 287;
// Rows without an icon.
constexpr int32_t kPlNoIconSet = -1;
constexpr int32_t kPlNoIconFrame = 255;
// Where the list's first row starts below its top.
constexpr int32_t kPlRowsTop = 9;
constexpr uint16_t kPlTitleGrey = Display::PackColour(192, 192, 192);

const char* PlTitle(int32_t listType, bool caravan) {
    // The first option's title is the fallback for unknown list types. The caravan edition changes
    // the title of list 1 alone.
    int32_t id = kPlOption1Text;
    if (listType == kOptionList1 && caravan) id = kPlOption1CaravanText;
    if (listType == kOptionList2) id = kPlOption2Text;
    if (listType == kOptionList3) id = kPlOption3Text;
    const char* text = GetText(id);
    return text != nullptr ? text : "";
}

}  // namespace

OptionListPage::OptionListPage(Widget* parent, int32_t listType, int32_t currentIndex)
    : Page(parent, true, true),
      listType_(listType),
      chosen_(currentIndex),
      caravan_(IsCaravanEditionPages()),
      northAmerica_(IsNorthAmericanRegion()) {
    ShowPageBusy(true);
    // Acquired before the title and rows fetch their texts. The destructor tests the same stored
    // flag, so acquire and release stay paired even if the edition setting changes meanwhile.
    if (caravan_) AcquireTextSection(kPlDemandSection);
    BuildLayout();
    FillList();
    ShowPageBusy(false);
}

OptionListPage::~OptionListPage() {
    if (caravan_) ReleaseTextSection(kPlDemandSection);
}

void OptionListPage::BuildLayout() {
    const int32_t W = gScreenWidth, H = gScreenHeight;
    const bool wide = W == 800;
    const int32_t font = wide ? 24 : 14;

    title_ = new TextLabel(this, 5, 6, W - 10, wide ? 50 : 25, PlTitle(listType_, caravan_));
    title_->SetFont(kPlBold, font, font);
    title_->textColour = kBlack565;
    title_->furtherColour = kGrey565;
    title_->backgroundColour = kPlTitleGrey;
    title_->align = 0;
    title_->Show();

    const int32_t listY = wide ? 56 : 31;
    const int32_t listH = H - listY - (wide ? 59 : 36);
    // Together with the list height this decides the page length. At 272 lines the list is 272 -
    // 31 - 36 = 205 high, and (205 - 9) / 38 gives 5 rows; at 800 x 480 it is 365 high, and (365 -
    // 9) / 59 gives 6, below the limit of 7.
    const int32_t rowH = wide ? 59 : H == 272 ? 38 : 31;
    // A page never longer than the rows that fit: the list scrolls by
    // pages, and a row beyond the visible ones would never come into view.
    const int32_t perPage = std::max(1, std::min(wide ? 7 : 5, (listH - kPlRowsTop) / rowH));
    list_ = new IconList(this, 6, listY, W - 6, listH, gMenuImageSet, perPage, true);
    list_->rowHeight = rowH;
    list_->SetFontSize(font, font);
    list_->AddEventHandler("item_selected", this, &OptionListPage::OnRowEvent, 0);
    list_->Show();
    AddChild(list_);

    int32_t closeW = 0, closeH = 0;
    GetImageSize(gMenuImageSet, kPlCloseFrame, &closeW, &closeH);
    const int32_t R = gUiRowHeight(H);
    // The button sits on the bottom edge and stops short of the right side by the close picture's
    // width plus 2 pixels.
    okButton_ = MakeStandardButton(this, 1, H - R, W - closeW - 2, R, 2, font);
    okButton_->SetText(GetText(kPlOkText), nullptr);
    okButton_->AddEventHandler("clicked", this, &OptionListPage::OnOkEvent, 0);
    okButton_->Show();
    AddChild(okButton_);
}

void OptionListPage::FillList() {
    list_->Clear();
    // Repainting is held back while the rows are added, so the list is not redrawn per entry.
    list_->SetAutoRepaint(false);
    const int32_t count = OptionListCount(listType_, caravan_, northAmerica_);
    for (int32_t i = 0; i < count; ++i) {
        const std::string text = OptionEntryText(listType_, i, caravan_, northAmerica_);
        // The first argument is the tick. A chosen_ outside the list matches no index and leaves
        // every row unticked.
        list_->AddItem(new ColourListItem(i == chosen_ ? 1 : 0, kPlNoIconSet, kPlNoIconFrame, text.c_str(), kBlack565,
                                          kBlue565, kBlack565));
    }
    list_->SetAutoRepaint(true);
}

bool OptionListPage::RowMarked(int32_t row) const {
    // The cast gives null for a missing item and for one of another kind, and both count as not
    // marked.
    const auto* item = list_ != nullptr ? dynamic_cast<const ColourListItem*>(list_->GetItem(row)) : nullptr;
    return item != nullptr && item->ticked != 0;
}

void OptionListPage::SetRowMark(int32_t row, bool on) {
    if (auto* item = dynamic_cast<ColourListItem*>(list_->GetItem(row))) item->ticked = on ? 1 : 0;
}

void OptionListPage::OnItemSelected() {
    const int32_t row = list_->selected;
    if (row < 0) return;
    // The old tick goes before the new one is set. In the other order, tapping the row already
    // chosen would leave it without a tick.
    if (chosen_ >= 0) SetRowMark(chosen_, false);
    chosen_ = row;
    SetRowMark(row, true);
    list_->Invalidate();
}

int32_t OptionListPage::OnCreate(const WndMsg& msg) {
    Page::OnCreate(msg);
    // Puts the list's own selection on the ticked row, so both agree when the page opens.
    list_->SetSelection(chosen_);
    return 0;
}

int32_t OptionListPage::OnPaint(const WndMsg& msg) { return OnPaintFramed(msg); }

void OptionListPage::OnRowEvent(void* page, const char*, void*, intptr_t) {
    static_cast<OptionListPage*>(page)->OnItemSelected();
}

void OptionListPage::OnOkEvent(void* page, const char*, void*, intptr_t) {
    auto* self = static_cast<OptionListPage*>(page);
    // Destroy() comes last because the page must not be used after it.
    self->Hide();
    self->Destroy();
}

}  // namespace nav
