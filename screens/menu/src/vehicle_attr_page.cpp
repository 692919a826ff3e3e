/*
 * Lets the user look through the stored vehicle profiles and choose the current one. The
 * constructor builds a list, a detail box and two buttons, then fills them from pgSettings. The
 * parts are linked by selected_: list events update it, and ShowDetails and the OK handler read
 * it. Moving through the list leaves the settings alone until OK is clicked. The other button
 * hides this page and opens a VehicleProfilesPage, whose destruction brings this one back with
 * fresh contents, or closes it when no profile is left.
 */
#include "nav/screens/menu/vehicle_attr_page.h"

#include <string>

#include "nav/screens/menu/vehicle_profile_pages.h"
#include "nav/screens/menu/vehicle_profile_text.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/info_labels.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/list_page.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/toolkit.h"
#include "nav/userdata/settings.h"

namespace nav {

namespace {

constexpr int32_t kVaDemandSection = 4;
constexpr int32_t kVaCloseFrame = 13;
constexpr int32_t kVaProfilesText = 219;
constexpr int32_t kVaOkText = 60;
constexpr const char* kVaBold = "VERA_SANS_B";

std::string VaString(const char* text) { return text != nullptr ? text : ""; }

int32_t VaProfileCount() { return pgSettings != nullptr ? pgSettings->ProfileCount() : 0; }

ImageButton* VaButton(Page* page, int32_t x, int32_t y, int32_t w, int32_t h, int32_t font, int32_t text,
                      EventHandlerFn onClick) {
    ImageButton* b = MakeStandardButton(page, x, y, w, h, 2, font);
    b->SetText(VaString(GetText(text)).c_str(), nullptr);
    b->AddEventHandler("clicked", page, onClick, 0);
    b->Show();
    page->AddChild(b);
    return b;
}

}  // namespace

VehicleAttrPage::VehicleAttrPage(Widget* parent) : Page(parent, true, true), caravan_(IsCaravanEditionPages()) {
    ShowPageBusy(true);
    // The section is taken before the layout and the details ask for texts. The destructor gives
    // it back under the same flag, which keeps the two calls paired.
    if (caravan_) AcquireTextSection(kVaDemandSection);
    selected_ = pgSettings != nullptr ? pgSettings->CurrentProfile() : -1;
    BuildLayout();
    FillList();
    ShowDetails();
    ShowPageBusy(false);
}

VehicleAttrPage::~VehicleAttrPage() {
    if (caravan_) ReleaseTextSection(kVaDemandSection);
}

int32_t VehicleAttrPage::OnCreate(const WndMsg& msg) {
    const int32_t r = Page::OnCreate(msg);
    list_->SetSelection(selected_);
    return r;
}

int32_t VehicleAttrPage::OnPaint(const WndMsg& msg) { return OnPaintFramed(msg); }

void VehicleAttrPage::BuildLayout() {
    const int32_t W = gScreenWidth, H = gScreenHeight;
    const int32_t listFont = H == 480 ? 24 : 14;
    const int32_t f = W == 800 ? 24 : 14;

    const int32_t L = H == 480 ? 252 : H > 240 ? 150 : 120;
    list_ = new ListCtrl(this, 0, 0, W, L, gMenuImageSet, 3, 2, false, true);
    list_->rowHeight = H == 480 ? 80 : H == 272 ? 43 : 35;
    list_->selectionBox = 1;
    if (list_->font != -1) list_->ReleaseFont(list_->font);
    list_->font = list_->GetFont(kVaBold);
    list_->SetFontSize(listFont, listFont);
    RichList::SetFonts(list_, "VERA_SANS_IB", listFont, listFont, kGrey565, kGrey565);
    // The scrollbar events can share this handler because it reads the selection from the list and
    // ignores the event's own arguments.
    for (const char* event : {"item_selected", "scrollbar_up_clicked", "scrollbar_dn_clicked"}) {
        list_->AddEventHandler(event, this, &VehicleAttrPage::OnSelectionChanged, 0);
    }
    list_->Show();
    AddChild(list_);

    const int32_t gap = H == 480 ? 20 : caravan_ ? 10 : 5;
    const int32_t y = L + gap;
    // At 800 by 480 the list takes 252 pixels and the gap 20, so the box starts at 272 and gets
    // 480 - 272 - 58 = 150 pixels of height.
    const int32_t h = W == 800 ? H - y - 58 : H == 234 ? 197 - y : H - y - 42;
    box_ = new InfoLabel(this, 20, y, W - 40, h, "");
    box_->SetFont(kVaBold, f, f);
    box_->textColour = kBlack565;
    box_->furtherColour = kGrey565;
    box_->backgroundColour = kWhite565;
    box_->noBackground = false;
    box_->Show();

    int32_t closeW = 0, closeH = 0;
    GetImageSize(gMenuImageSet, kVaCloseFrame, &closeW, &closeH);
    const int32_t R = gUiRowHeight != nullptr ? gUiRowHeight(H) : (H == 480 ? 51 : 30);
    // Two equal buttons with one free pixel before, between and after them, and the close frame's
    // width left over on the right. For W = 480 and a frame 47 wide, b is 215: the buttons cover 1
    // to 215 and 217 to 431, and the last 47 pixels start at 433.
    const int32_t b = (W - closeW - 3) / 2;
    profiles_ = VaButton(this, 1, H - R, b, R, f, kVaProfilesText, &VehicleAttrPage::OnProfilesClicked);
    ok_ = VaButton(this, b + 2, H - R, b, R, f, kVaOkText, &VehicleAttrPage::OnOkClicked);
}

void VehicleAttrPage::FillList() {
    // Reading the current profile again drops a row the user had moved to without confirming it
    // with OK.
    selected_ = pgSettings != nullptr ? pgSettings->CurrentProfile() : -1;
    list_->Clear();
    list_->SetAutoRepaint(false);
    const int32_t count = VaProfileCount();
    for (int32_t i = 0; i < count; ++i) {
        const VehicleProfile* p = pgSettings->GetProfile(i);
        if (p == nullptr) continue;
        list_->AddItem(new ListItem(p->name.units.data(), static_cast<int32_t>(p->name.Length())));
    }
    list_->SetAutoRepaint(true);
}

void VehicleAttrPage::ShowDetails() {
    // With no profile selected or found, the box keeps the texts it had.
    if (selected_ < 0 || pgSettings == nullptr) return;
    const VehicleProfile* p = pgSettings->GetProfile(selected_);
    if (p == nullptr) return;
    box_->SetText(ProfileLengthLine(*p).c_str(), nullptr);
    box_->SetSecondText(ProfileWeightLine(*p, WeightLineForm::kSummary).c_str());
    box_->SetThirdText(ProfileOptionsLine(*p, caravan_).c_str(), -1, -1);
    box_->SetNote0Text(ProfileOption3Line(*p, caravan_).c_str());
    RepaintWidget(box_);
}

void VehicleAttrPage::OnSelectionChanged(void* user, const char*, void*, intptr_t) {
    auto* page = static_cast<VehicleAttrPage*>(user);
    // The row number serves directly as the profile index, both for GetProfile and for
    // SetCurrentProfile, so the rows have to keep the order of the settings.
    page->selected_ = page->list_->selected;
    page->ShowDetails();
}

void VehicleAttrPage::OnProfilesClicked(void* user, const char*, void*, intptr_t) {
    auto* page = static_cast<VehicleAttrPage*>(user);
    page->Hide();
    auto* profiles = new VehicleProfilesPage(nullptr, page->selected_);
    profiles->Show();
    profiles->AddMessageHook(MSG_DESTROY, page, &VehicleAttrPage::OnProfilesClosed,
                             reinterpret_cast<intptr_t>(profiles));
}

int32_t VehicleAttrPage::OnProfilesClosed(void* user, const WndMsg&, intptr_t) {
    auto* page = static_cast<VehicleAttrPage*>(user);
    // This page can have left the stack while the other one was open, so the check comes before
    // any use of it.
    if (!IsPageOnStack(page)) return 0;
    if (VaProfileCount() > 0) {
        page->Show();
        page->FillList();
        // FillList has just cleared the list and set selected_ again, so the selection can only be
        // applied after it.
        page->list_->SetSelection(page->selected_);
        page->ShowDetails();
    } else {
        page->Hide();
        page->Destroy();
    }
    return 0;
}

void VehicleAttrPage::OnOkClicked(void* user, const char*, void*, intptr_t) {
    auto* page = static_cast<VehicleAttrPage*>(user);
    ShowPageBusy(true);
    // The list only holds existing profiles, but a stale index must never
    // become the current one.
    if (page->selected_ >= 0 && page->selected_ < VaProfileCount() && pgSettings != nullptr) {
        pgSettings->SetCurrentProfile(page->selected_);
    }
    // An index out of range leaves the current profile as it was, and the page closes all the
    // same.
    page->Hide();
    page->Destroy();
    ShowPageBusy(false);
}

}  // namespace nav
