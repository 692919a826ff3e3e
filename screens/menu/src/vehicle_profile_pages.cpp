/*
 * Runs two pages for stored vehicle profiles: a list with edit, new and delete buttons, and a
 * summary of the current profile. Both build their widgets in the constructor and take their text
 * from the shared profile line helpers. Before opening another page they hide themselves and hook
 * its MSG_DESTROY; the static callback checks that the page is still on the stack, then shows it
 * again or moves on, refreshing what may have changed. Profiles live in pgSettings, which may be
 * null, and in the caravan edition each page holds text section 4 for its whole life.
 */
#include "nav/screens/menu/vehicle_profile_pages.h"

#include <array>
#include <cstdint>
#include <string>

#include "nav/screens/menu/pin_keypad.h"
#include "nav/screens/menu/vehicle_attr_page.h"
#include "nav/screens/menu/vehicle_dims_page.h"
#include "nav/screens/menu/vehicle_profile_text.h"
#include "nav/shell/display.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/info_labels.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/list_page.h"
#include "nav/ui/message_box.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"
#include "nav/userdata/settings.h"

namespace nav {

namespace {

constexpr int32_t kVpDemandSection = 4;
constexpr int32_t kVpCloseFrame = 13;
constexpr int32_t kVpTruckTitleText = 208;
constexpr int32_t kVpCaravanTitleTexts[2] = {241, 238};
constexpr int32_t kVpEditText = 50;
constexpr int32_t kVpAddText = 53;
constexpr int32_t kVpDeleteText = 49;
constexpr int32_t kVpFullMessage = 39;
constexpr int32_t kVpDeleteQuestion = 37;
constexpr int32_t kVpTwoButtons = 2;
constexpr int32_t kVpQuestionWidth = 212;
constexpr int32_t kVpSummaryCaravanTitle = 9;  // GetTextB
constexpr int32_t kVpSummaryTruckTitle = 43;   // GetTextB
constexpr int32_t kVpConfirmText = 44;
constexpr int32_t kVpApplyText = 60;
constexpr int32_t kVpProfilePinMode = 3;
constexpr uint16_t kVpPureBlue = Display::PackColour(0, 0, 255);
constexpr uint16_t kVpTitleGrey = Display::PackColour(204, 204, 204);
constexpr const char* kVpBold = "VERA_SANS_B";

std::string VpString(const char* text) { return text != nullptr ? text : ""; }

int32_t VpProfileCount() { return pgSettings != nullptr ? pgSettings->ProfileCount() : 0; }

int32_t VpCloseWidth(Widget* page) {
    int32_t w = 0, h = 0;
    page->GetImageSize(gMenuImageSet, kVpCloseFrame, &w, &h);
    return w;
}

// Without the gUiRowHeight hook the bottom row is 51 pixels high on a 480-line screen and 30 on
// others.
int32_t VpRowHeight(int32_t H) { return gUiRowHeight != nullptr ? gUiRowHeight(H) : (H == 480 ? 51 : 30); }

ImageButton* VpButton(Page* page, int32_t x, int32_t y, int32_t w, int32_t h, int32_t style, int32_t font,
                      int32_t text, EventHandlerFn onClick) {
    ImageButton* b = MakeStandardButton(page, x, y, w, h, style, font);
    b->SetText(VpString(GetText(text)).c_str(), nullptr);
    // The page itself is the handler's user value, which is why the static click handlers can cast
    // their first argument back to the page class.
    b->AddEventHandler("clicked", page, onClick, 0);
    b->Show();
    page->AddChild(b);
    return b;
}

// The profile PIN keypad let the user through: it closes itself only on
// an accepted code; its close button and the back key mark a cancel.
bool VpPinAccepted(const PinKeypadPage* keypad) { return keypad != nullptr && !keypad->closedByUser; }

}  // namespace

// ---- The profile list ---------------------------------------------------------------------

VehicleProfilesPage::VehicleProfilesPage(Widget* parent, int32_t selectIndex)
    : Page(parent, true, true), caravan_(IsCaravanEditionPages()), selectIndex_(selectIndex) {
    ShowPageBusy(true);
    // The section must be held before FillList runs, because the caravan option names come from
    // GetDemandText4. The destructor releases it under the same caravan_ test, so the two calls
    // stay balanced.
    if (caravan_) AcquireTextSection(kVpDemandSection);
    BuildLayout();
    FillList();
    ShowPageBusy(false);
}

VehicleProfilesPage::~VehicleProfilesPage() {
    if (caravan_) ReleaseTextSection(kVpDemandSection);
}

int32_t VehicleProfilesPage::OnCreate(const WndMsg& msg) {
    const int32_t r = Page::OnCreate(msg);
    // The rows already exist from the constructor; the starting selection is applied after the
    // base class has handled creation.
    list_->SetSelection(selectIndex_);
    return r;
}

void VehicleProfilesPage::BuildLayout() {
    const int32_t W = gScreenWidth, H = gScreenHeight;
    // Widths and positions depend on the screen width, but font size and row height on the screen
    // height, so the two must be kept in step for a new screen size.
    const bool wide = W == 800;
    const int32_t f = H == 480 ? 24 : 14;

    std::string caption;
    if (caravan_) {
        caption = VpString(GetText(kVpCaravanTitleTexts[0])) + "/" + VpString(GetText(kVpCaravanTitleTexts[1]));
    } else {
        caption = VpString(GetText(kVpTruckTitleText));
    }
    title_ = new TextLabel(this, 1, 1, W, wide ? 50 : 29, caption.c_str());
    title_->SetFont(kVpBold, f, f);
    title_->textColour = kBlack565;
    title_->furtherColour = kGrey565;
    title_->backgroundColour = kWhite565;
    title_->align = 1;
    title_->roundFrame = true;
    title_->Show();

    const int32_t y = wide ? 52 : 30;
    // The height leaves y pixels above and below, less one. On an 800x480 screen that is 480 - 104
    // - 1 = 375, which holds two full rows of 175.
    list_ = new ListCtrl(this, 0, y, W, H - 2 * y - 1, gMenuImageSet, 2, 0, false, true);
    list_->rowHeight = H == 480 ? 175 : H == 272 ? 96 : 77;
    list_->rowPainter = 2;
    list_->selectionBox = 1;
    // A font of -1 means that none is held; otherwise the old one is given back before its number
    // is overwritten.
    if (list_->font != -1) list_->ReleaseFont(list_->font);
    list_->font = list_->GetFont(kVpBold);
    list_->SetFontSize(f, f);
    list_->SetHighlightMode(1, kVpBold, f, f, kBlack565);
    list_->Show();
    AddChild(list_);

    const int32_t R = VpRowHeight(H);
    // Three equal buttons share what the close image leaves, with one-pixel gaps. With W = 800 and
    // an image 80 wide, b is 239, the buttons start at 1, 241 and 481, and the last ends at 720.
    const int32_t b = (W - VpCloseWidth(this) - 3) / 3;
    edit_ = VpButton(this, 1, H - R, b, R, 2, f, kVpEditText, &VehicleProfilesPage::OnEditClicked);
    add_ = VpButton(this, b + 2, H - R, b, R, 2, f, kVpAddText, &VehicleProfilesPage::OnNewClicked);
    delete_ = VpButton(this, 2 * b + 3, H - R, b, R, 2, f, kVpDeleteText, &VehicleProfilesPage::OnDeleteClicked);
}

// Rebuilds the rows from pgSettings in profile order. OnEdit and OnDelete use the selected row
// number as the profile index, so sorting or filtering here would also need a mapping there.
void VehicleProfilesPage::FillList() {
    list_->Clear();
    // Repainting is held off while rows are added and must be turned on again at the end, after
    // the last AddItem.
    list_->SetAutoRepaint(false);
    const int32_t count = VpProfileCount();
    edit_->SetEnabled(count > 0);
    const bool caravan = caravan_;
    for (int32_t i = 0; i < count; ++i) {
        const VehicleProfile* p = pgSettings->GetProfile(i);
        if (p == nullptr) continue;
        auto* row = new ProfileListItem(p->name.units.data(), static_cast<int32_t>(p->name.Length()));
        row->painterWords[1] = kVpPureBlue;
        row->painterWords[3] = kVpPureBlue;
        const std::string lines[3] = {ProfileListRowText(*p), ProfileOptionsLine(*p, caravan),
                                      ProfileOption3Line(*p, caravan)};
        for (int32_t k = 0; k < 3; ++k) {
            // A fresh buffer per line takes the UTF-16 form, and just the n converted units are
            // copied, so the zero padding does not reach the row.
            std::array<char16_t, 256> units{};
            const size_t n = Utf8ToUtf16(lines[k], units);
            row->texts[k].assign(units.data(), n);
        }
        list_->AddItem(row);
    }
    list_->SetAutoRepaint(true);
}

void VehicleProfilesPage::OnEdit() {
    const int32_t index = list_->selected;
    // Checked before Hide, so that a click without a valid selection leaves the page visible;
    // after Hide it would take a closing child page to bring it back.
    if (index < 0 || index >= VpProfileCount()) return;
    // Remembered because the list is rebuilt when the editor closes; OnEditorClosed puts the
    // selection back on this index.
    selectIndex_ = index;
    Hide();
    auto* editor = new VehicleDimsPage(nullptr, VehicleDimsPage::kEditMode, index);
    editor->Show();
    editor->AddMessageHook(MSG_DESTROY, this, &VehicleProfilesPage::OnEditorClosed,
                           reinterpret_cast<intptr_t>(editor));
}

void VehicleProfilesPage::OnNew() {
    // Hiding comes first because both paths put another page in front, either the editor or the
    // message that kMaxProfiles is reached. Each path hooks a callback that shows this page again.
    Hide();
    if (VpProfileCount() >= Settings::kMaxProfiles) {
        ShowMessageBox(kVpFullMessage, MSG_DESTROY, this, &VehicleProfilesPage::OnFullBoxClosed);
        return;
    }
    auto* editor = new VehicleDimsPage(nullptr, VehicleDimsPage::kNewMode, -1);
    editor->Show();
    editor->AddMessageHook(MSG_DESTROY, this, &VehicleProfilesPage::OnNewEditorClosed,
                           reinterpret_cast<intptr_t>(editor));
}

void VehicleProfilesPage::OnDelete() {
    Hide();
    MessageBoxPage* box = MessageBoxPage::ById(kVpDeleteQuestion, kVpTwoButtons, 0, kVpQuestionWidth);
    box->Show();
    // Nothing is deleted yet. The box travels as the hook value so that OnDeleteAnswered can read
    // its answer.
    box->AddMessageHook(MSG_DESTROY, this, &VehicleProfilesPage::OnDeleteAnswered, reinterpret_cast<intptr_t>(box));
}

void VehicleProfilesPage::OnEditClicked(void* page, const char*, void*, intptr_t) {
    static_cast<VehicleProfilesPage*>(page)->OnEdit();
}

void VehicleProfilesPage::OnNewClicked(void* page, const char*, void*, intptr_t) {
    static_cast<VehicleProfilesPage*>(page)->OnNew();
}

void VehicleProfilesPage::OnDeleteClicked(void* page, const char*, void*, intptr_t) {
    static_cast<VehicleProfilesPage*>(page)->OnDelete();
}

int32_t VehicleProfilesPage::OnEditorClosed(void* user, const WndMsg&, intptr_t) {
    auto* page = static_cast<VehicleProfilesPage*>(user);
    // The list page may have left the stack before the editor was destroyed, so the pointer is
    // tested before any member is touched.
    if (!IsPageOnStack(page)) return 0;
    page->Show();
    page->FillList();
    page->list_->SetSelection(page->selectIndex_);
    return 0;
}

int32_t VehicleProfilesPage::OnNewEditorClosed(void* user, const WndMsg&, intptr_t) {
    auto* page = static_cast<VehicleProfilesPage*>(user);
    if (!IsPageOnStack(page)) return 0;
    page->Show();
    // The list is refilled whether or not the editor added a profile; unlike after an edit, no
    // earlier selection is put back.
    page->FillList();
    return 0;
}

int32_t VehicleProfilesPage::OnFullBoxClosed(void* user, const WndMsg&, intptr_t) {
    auto* page = static_cast<VehicleProfilesPage*>(user);
    // No refill is needed here, since the full message changes no profile.
    if (IsPageOnStack(page)) page->Show();
    return 0;
}

int32_t VehicleProfilesPage::OnDeleteAnswered(void* user, const WndMsg&, intptr_t boxValue) {
    auto* page = static_cast<VehicleProfilesPage*>(user);
    if (!IsPageOnStack(page)) return 0;
    const auto* box = reinterpret_cast<const MessageBoxPage*>(boxValue);
    // Deletion needs a box that was really answered, with result 1. A box closed in another way
    // leaves the profiles alone, and the page simply returns.
    if (box != nullptr && box->answered && box->result == 1 && pgSettings != nullptr) {
        pgSettings->DeleteProfile(page->list_->selected);
        // Refilled before Show, so the deleted profile is already out of the list when the page
        // reappears.
        page->FillList();
    }
    page->Show();
    return 0;
}

// ---- The summary --------------------------------------------------------------------------

VehicleSummaryPage::VehicleSummaryPage(Widget* parent, int32_t fromMainMenu)
    : Page(parent, false, true), caravan_(IsCaravanEditionPages()), fromMainMenu_(fromMainMenu) {
    ShowPageBusy(true);
    // Taken before ShowProfile, whose options line reads caravan texts from this section, and
    // released in the destructor under the same condition.
    if (caravan_) AcquireTextSection(kVpDemandSection);
    BuildLayout();
    ShowProfile();
    ShowPageBusy(false);
}

VehicleSummaryPage::~VehicleSummaryPage() {
    if (caravan_) ReleaseTextSection(kVpDemandSection);
}

int32_t VehicleSummaryPage::OnPaint(const WndMsg& msg) { return OnPaintFramed(msg); }

void VehicleSummaryPage::BuildLayout() {
    const int32_t W = gScreenWidth, H = gScreenHeight;
    const bool wide = W == 800;
    const int32_t F = wide ? 1 : 0;
    const int32_t f = wide ? 24 : 14;

    const std::string caption = VpString(GetTextB(caravan_ ? kVpSummaryCaravanTitle : kVpSummaryTruckTitle));
    title_ = new TextLabel(this, 5 + F, 6, W - 10 - 2 * F, wide ? 50 : 33, caption.c_str());
    title_->SetFont(kVpBold, f, f);
    title_->textColour = kBlack565;
    title_->furtherColour = kGrey565;
    title_->backgroundColour = kVpTitleGrey;
    title_->align = 0;
    title_->Show();

    // The height follows H while the position follows W: 250 pixels on a 480-line screen, 100 on
    // lower ones.
    const int32_t boxHeight = H == 480 ? 250 : 100;
    box_ = new InfoLabel(this, 20, wide ? 67 : 50, W - 40, boxHeight, "");
    box_->SetFont(kVpBold, f, f);
    box_->textColour = kBlack565;
    box_->furtherColour = kGrey565;
    box_->backgroundColour = kWhite565;
    box_->noBackground = true;
    box_->Show();

    // The confirm button exists just when the page was not opened from the main menu; otherwise
    // confirm_ is not set here and the bottom row gets a second button instead.
    if (fromMainMenu_ == 0) {
        const int32_t x = wide ? 250 : (W - 180) / 2;
        // On a 480x272 screen this gives 50 + 100 + 15 = 165; at 240 lines the extra 15 is dropped
        // to save room, giving 150.
        const int32_t y = wide ? 267 : 50 + boxHeight + (H > 240 ? 15 : 0);
        const int32_t font = wide ? 26 : 16;
        confirm_ = VpButton(this, x, y, wide ? 300 : 180, wide ? 57 : 34, 3, font, kVpConfirmText,
                            &VehicleSummaryPage::OnConfirmClicked);
    }

    const int32_t R = VpRowHeight(H);
    // With W = 480 each half is 239 wide: the first runs from 1 to 240 and the second starts at
    // 241, leaving a one-pixel gap. Without the close button, the change button takes the full W -
    // 2.
    const int32_t half = (W - 2) / 2;
    change_ = VpButton(this, 1, H - R, fromMainMenu_ != 0 ? half : W - 2, R, 2, f, kVpEditText,
                       &VehicleSummaryPage::OnChangeClicked);
    if (fromMainMenu_ != 0) {
        close_ = VpButton(this, half + 2, H - R, half, R, 2, f, kVpApplyText, &VehicleSummaryPage::OnCloseClicked);
    }
}

// Fills the box from the current profile, falling back to profile 0 when the current index yields
// none. Every text slot is written on both paths, so nothing remains from the profile shown
// before.
void VehicleSummaryPage::ShowProfile() {
    const VehicleProfile* p = nullptr;
    if (pgSettings != nullptr) {
        p = pgSettings->GetProfile(pgSettings->CurrentProfile());
        if (p == nullptr) p = pgSettings->GetProfile(0);
    }
    if (p == nullptr) {
        // Opened with no profile at all: an empty box rather than stale lines.
        box_->SetTextW(u"", 0, nullptr);
        box_->SetSecondText("");
        box_->SetThirdText("", -1, -1);
        box_->SetNote0Text("");
        box_->SetNote1Text("");
    } else {
        box_->SetTextW(p->name.units.data(), static_cast<int32_t>(p->name.Length()), nullptr);
        box_->SetSecondText(ProfileLengthLine(*p).c_str());
        box_->SetThirdText(ProfileWeightLine(*p, WeightLineForm::kSummary).c_str(), -1, -1);
        box_->SetNote0Text(ProfileOptionsLine(*p, caravan_).c_str());
        box_->SetNote1Text(ProfileOption3Line(*p, caravan_).c_str());
    }
    // After the chooser closes, the page is shown before its texts are refilled, so the box needs
    // a repaint of its own.
    RepaintWidget(box_);
}

// Leads to the chooser, by way of the PIN keypad when the profile lock setting is non-zero.
// Without settings there is no lock to read and the chooser opens directly.
void VehicleSummaryPage::OnChange() {
    Hide();
    if (pgSettings == nullptr || pgSettings->Main(Settings::kProfileLock) == 0) {
        OpenChooser();
        return;
    }
    ShowPinKeypad(nullptr, kVpProfilePinMode, MSG_DESTROY, this, &VehicleSummaryPage::OnPinAnswered);
}

// Expects the page to be hidden already: OnChange hides it before either route, and OnPinAnswered
// leaves it hidden after an accepted code.
void VehicleSummaryPage::OpenChooser() {
    auto* chooser = new VehicleAttrPage(nullptr);
    chooser->Show();
    chooser->AddMessageHook(MSG_DESTROY, this, &VehicleSummaryPage::OnChooserClosed,
                            reinterpret_cast<intptr_t>(chooser));
}

void VehicleSummaryPage::OnConfirmClicked(void* page, const char*, void*, intptr_t) {
    auto* self = static_cast<VehicleSummaryPage*>(page);
    self->Hide();
    self->Destroy();
}

void VehicleSummaryPage::OnChangeClicked(void* page, const char*, void*, intptr_t) {
    static_cast<VehicleSummaryPage*>(page)->OnChange();
}

void VehicleSummaryPage::OnCloseClicked(void* page, const char*, void*, intptr_t) {
    static_cast<VehicleSummaryPage*>(page)->Destroy();
}

int32_t VehicleSummaryPage::OnPinAnswered(void* user, const WndMsg&, intptr_t keypad) {
    auto* page = static_cast<VehicleSummaryPage*>(user);
    if (!IsPageOnStack(page)) return 0;
    // The keypad counts as accepted unless the user closed it; a cancel brings the summary back
    // unchanged.
    if (!VpPinAccepted(reinterpret_cast<const PinKeypadPage*>(keypad))) {
        page->Show();
        return 0;
    }
    page->OpenChooser();
    return 0;
}

int32_t VehicleSummaryPage::OnChooserClosed(void* user, const WndMsg&, intptr_t) {
    auto* page = static_cast<VehicleSummaryPage*>(user);
    if (!IsPageOnStack(page)) return 0;
    // The chooser may have left no profiles at all. The summary then has nothing to show and
    // closes itself; otherwise it is shown and refilled, as the current profile may differ.
    if (VpProfileCount() > 0) {
        page->Show();
        page->ShowProfile();
    } else {
        page->Hide();
        page->Destroy();
    }
    return 0;
}

}  // namespace nav
