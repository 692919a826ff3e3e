/*
 * Shows a tickable list of traffic message categories and keeps the choice in the settings. Fill
 * builds entries_ and the list rows from the stored flags in one shared order, so a row number is
 * also an index into entries_. Taps change only the ticks of the rows; Apply compares them with
 * entries_ and touches the settings only when at least one differs. The second button hides this
 * page behind a status page, and a hook on that page's destruction brings this one back.
 */
#include "nav/screens/menu/tmc_filter_page.h"

#include "nav/screens/menu/tmc_status_page.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/list_page.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"
#include "nav/userdata/settings.h"

namespace nav {

namespace {

constexpr const char* kTfBold = "VERA_SANS_B";
constexpr int kTfTitleText = 202;
constexpr int kTfStatusText = 206;
constexpr int kTfApplyText = 60;
constexpr int kTfAllText = 39;
constexpr int32_t kTfCloseFrame = 13;
constexpr uint16_t kTfTitleGrey = 0xC618;  // 192, 192, 192

// The rows below "all": category key (= flag index), symbol frame and the
// name's number in the third text section. Categories 7 and 8 have no row
// of their own: the event list files them under 6.
struct TfCategoryRow {
    uint8_t key;
    int32_t icon;
    int text;
};
// Entry 0 is the "all" row, so entry i is built from element i - 1, and the order here is the
// order on the screen. Too many rows fail to compile, but too few would leave zeroed elements that
// appear as extra rows for category 0.
constexpr TfCategoryRow kTfCategoryRows[TmcFilterPage::kEntryCount - 1] = {
    {4, 145, 36}, {6, 147, 37}, {1, 142, 38}, {2, 143, 39}, {3, 144, 40}, {5, 150, 41}, {0, 150, 42},
};

// Constructing a std::string from a null pointer is undefined, so a missing text becomes an empty
// one.
std::string TfText(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

TmcFilterPage::TmcFilterPage(Page* parent) : Page(parent, true, true) {
    ShowPageBusy(true);
    const int32_t W = width(), H = height();
    const bool wide = W == 800;
    const int32_t font = wide ? 24 : 14;

    const int32_t titleH = wide ? 50 : 25;
    title_ = new TextLabel(this, wide ? 6 : 5, 6, wide ? W - 12 : W - 10, titleH, GetText(kTfTitleText));
    title_->SetFont(kTfBold, font, font);
    title_->textColour = kBlack565;
    title_->furtherColour = kGrey565;
    title_->backgroundColour = kTfTitleGrey;
    title_->Show();

    // The list gets what is left between the title and the bottom strip. At 800x480 that is 480 -
    // 56 - 58 = 366, enough for five rows of 70; at a height of 272 it is 272 - 31 - 36 = 205,
    // enough for five rows of 38.
    const int32_t listH = H - (titleH + 6) - (wide ? 58 : 36);
    list_ = new IconList(this, 6, wide ? 56 : 31, W - 6, listH, gMenuImageSet, H >= 272 ? 5 : 4, true);
    list_->rowHeight = H == 480 ? 70 : H == 272 ? 38 : 39;
    list_->SetFontSize(font, font);
    list_->AddEventHandler("item_selected", this, &TmcFilterPage::OnItemSelected, 0);
    list_->Show();
    AddChild(list_);

    int32_t closeW = 0, closeH = 0;
    GetImageSize(gMenuImageSet, kTfCloseFrame, &closeW, &closeH);
    // Both buttons share the width that the close image leaves. With W = 480 and an image 60 wide
    // each gets (480 - 60 - 3) / 2 = 208: the first starts at 1, the second at 210, and they stay
    // clear of the image's 60 pixels.
    const int32_t buttonW = (W - closeW - 3) / 2;
    const int32_t buttonH = gUiRowHeight(H);
    statusButton_ = MakeStandardButton(this, 1, H - closeH, buttonW, buttonH, 2, font);
    statusButton_->SetText(GetText(kTfStatusText), nullptr);
    statusButton_->AddEventHandler("clicked", this, &TmcFilterPage::OnStatusClicked, 0);
    statusButton_->Show();
    AddChild(statusButton_);
    applyButton_ = MakeStandardButton(this, buttonW + 2, H - closeH, buttonW, buttonH, 2, font);
    applyButton_->SetText(GetText(kTfApplyText), nullptr);
    applyButton_->AddEventHandler("clicked", this, &TmcFilterPage::OnApplyClicked, 0);
    applyButton_->Show();
    AddChild(applyButton_);

    Fill();
    ShowPageBusy(false);
}

TmcFilterPage::~TmcFilterPage() = default;

void TmcFilterPage::Fill() {
    const int flagCount = Settings::kFilterCount;
    // A stored flag of zero gives a ticked row, and so does having no settings at all. An index
    // past the stored flags gives an unticked row instead of an out-of-range read.
    auto shownOf = [flagCount](int index) -> uint8_t {
        if (index >= flagCount) return 0;
        return pgSettings == nullptr || pgSettings->CategoryFlag(index) == 0 ? 1 : 0;
    };

    // The "all" row keeps a flag of its own (the last one), which the event
    // list's filter does not read.
    Entry& all = entries_[0];
    all.key = kAllKey;
    all.flagIndex = static_cast<uint8_t>(flagCount - 1);
    all.shown = shownOf(all.flagIndex);
    // The negative frame also makes the loop below pass -1 in place of the image set.
    all.iconFrame = -1;
    all.text = TfText(GetText(kTfAllText));
    for (int i = 1; i < kEntryCount; ++i) {
        const TfCategoryRow& row = kTfCategoryRows[i - 1];
        Entry& e = entries_[static_cast<size_t>(i)];
        e.key = row.key;
        e.flagIndex = row.key;
        e.shown = shownOf(e.flagIndex);
        e.iconFrame = row.icon;
        e.text = TfText(GetTextB(row.text));
    }

    list_->SetAutoRepaint(false);
    // Old rows go first, otherwise a second Fill would append a duplicate set and break the match
    // between rows and entries_.
    list_->Clear();
    for (const Entry& e : entries_) {
        list_->AddItem(new ColourListItem(e.shown, e.iconFrame >= 0 ? gMenuImageSet : -1, e.iconFrame,
                                          e.text.c_str(), kBlack565, kBlue565, kBlack565));
    }
    list_->SetAutoRepaint(true);
}

// A missing list, a missing row or a row of another type counts as unticked, so callers need no
// check of their own.
int32_t TmcFilterPage::RowChecked(int32_t index) const {
    const auto* row = list_ != nullptr ? dynamic_cast<const ColourListItem*>(list_->GetItem(index)) : nullptr;
    return row != nullptr && row->ticked != 0 ? 1 : 0;
}

void TmcFilterPage::SetRowChecked(int32_t index, int32_t checked) {
    if (auto* row = dynamic_cast<ColourListItem*>(list_->GetItem(index))) row->ticked = checked != 0 ? 1 : 0;
}

// Keeps the "all" row in step with the others. With everything ticked, a tap on row 3 clears rows
// 3 and 0; a second tap ticks row 3 again, the loop finds no unticked row, and row 0 is ticked
// too.
void TmcFilterPage::ToggleRow(int32_t index) {
    if (index < 0 || index >= list_->GetCount()) return;
    // Read before any change, because the loop below starts by rewriting row 0 and still needs its
    // old value for the rest.
    const int32_t allWas = RowChecked(0);
    if (index == 0) {
        for (int32_t i = 0; i < list_->GetCount(); ++i) SetRowChecked(i, allWas != 0 ? 0 : 1);
    } else {
        SetRowChecked(index, RowChecked(index) != 0 ? 0 : 1);
        if (allWas != 0) {
            SetRowChecked(0, 0);
        } else {
            bool every = true;
            for (int32_t i = 1; i < list_->GetCount() && every; ++i) every = RowChecked(i) != 0;
            if (every) SetRowChecked(0, 1);
        }
    }
    list_->Invalidate();
}

void TmcFilterPage::Apply() {
    ShowPageBusy(true);
    bool changed = false;
    for (int i = 0; i < kEntryCount; ++i) {
        Entry& e = entries_[static_cast<size_t>(i)];
        const auto now = static_cast<uint8_t>(RowChecked(i));
        if (now != e.shown) {
            e.shown = now;
            changed = true;
        }
    }
    // Without settings the ticks are dropped, but the pages still close.
    if (changed && pgSettings != nullptr) {
        for (const Entry& e : entries_) pgSettings->SetCategoryFlag(e.flagIndex, e.shown);
        pgSettings->Save();
    }
    while (GetPageCount() > 0) PopPage();
    ShowPageBusy(false);
}

void TmcFilterPage::OpenStatus() {
    if (status_ != nullptr) return;
    Hide();
    status_ = new TmcStatusPage(nullptr);
    status_->Show();
    // This hook resets status_. Without it the pointer would outlive the page, and the check at
    // the top would stop the page from being opened again.
    status_->AddMessageHook(MSG_DESTROY, this, &TmcFilterPage::OnStatusClosed, 0);
}

int32_t TmcFilterPage::OnStatusClosed(void* page, const WndMsg&, intptr_t) {
    auto* self = static_cast<TmcFilterPage*>(page);
    self->status_ = nullptr;
    // The status page's own button closes every page, this one included:
    // only a page still open comes back.
    if (IsPageOnStack(self)) self->Show();
    return 0;
}

// The hook holds a plain pointer to this page. If this page goes first, the hook has to be taken
// off, or the status page would later call into a destroyed object.
int32_t TmcFilterPage::OnDestroy(const WndMsg& msg) {
    if (status_ != nullptr) {
        status_->RemoveMessageHook(MSG_DESTROY, this, &TmcFilterPage::OnStatusClosed, 0);
        status_ = nullptr;
    }
    return Page::OnDestroy(msg);
}

int32_t TmcFilterPage::OnPaint(const WndMsg& msg) {
    Panel::OnPaint(msg);
    // Drawn after the panel so that its background does not cover the frame.
    DrawSkinFrame(this, 0);
    return 0;
}

void TmcFilterPage::OnItemSelected(void* page, const char*, void*, intptr_t) {
    auto* self = static_cast<TmcFilterPage*>(page);
    self->ToggleRow(self->list_->selected);
}

void TmcFilterPage::OnStatusClicked(void* page, const char*, void*, intptr_t) {
    static_cast<TmcFilterPage*>(page)->OpenStatus();
}

void TmcFilterPage::OnApplyClicked(void* page, const char*, void*, intptr_t) {
    static_cast<TmcFilterPage*>(page)->Apply();
}

}  // namespace nav
