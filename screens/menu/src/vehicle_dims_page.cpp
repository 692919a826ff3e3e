/*
 * Edits the name, lengths, weights and options of one vehicle profile, new or stored. The changes
 * collect in working_, and the settings receive them only in Save. Each value button opens an
 * entry page in place of this one: the click handler notes the index in editing_, OpenEntry hooks
 * the page's destruction, and OnEntryClosed reads the result, stores it in working_ and updates
 * the button. Just one entry page is open at a time, tracked by entry_. Layout tables for trucks
 * and caravans decide which buttons exist.
 */
#include "nav/screens/menu/vehicle_dims_page.h"

#include <algorithm>
#include <string>

#include "nav/core/bit_set.h"
#include "nav/screens/menu/option_list_page.h"
#include "nav/screens/menu/value_button.h"
#include "nav/screens/menu/vehicle_profile_text.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/entry_pages.h"
#include "nav/ui/image_button.h"
#include "nav/ui/list_page.h"
#include "nav/ui/toolkit.h"

namespace nav {

namespace {

constexpr const char* kVdBold = "VERA_SANS_B";
constexpr int32_t kVdDemandSection = 4;
constexpr int32_t kVdButtonFrame = 151;
constexpr int32_t kVdNameCapFrame = 288;
constexpr int32_t kVdCloseFrame = 13;
constexpr int32_t kVdSaveText = 60;
constexpr int32_t kVdNameTitleText = 1;  // third section
constexpr int32_t kVdCaptionInset = 5;
constexpr int32_t kVdLengthUnits = 1;
constexpr int32_t kVdWeightUnits = 2;
// Indexed by the k of the click handlers, in the order of kVdLengthSlots. The layout tables use
// the same text ids as captions, so a changed id has to be changed there too.
constexpr int32_t kVdLengthTitles[3] = {209, 212, 214};
constexpr int32_t kVdWeightTitles[2] = {211, 216};

// One value button of a layout: column 0 or 1, row from 1, full (option)
// width or the column's, caption width on 800-wide screens and else, the
// caption's text (-1 none).
// Left and right margin of the buttons on screens narrower than 480.
constexpr int32_t kVdNarrowMargin = 8;

// A caption width of 0 means no caption area: the button then begins with the cap frame, as the
// truck's name button does.
struct VdPlace {
    VehicleDimsPage::Slot slot;
    int32_t column;
    int32_t row;
    bool full;
    int32_t captionWide;
    int32_t captionSmall;
    int32_t text;
};

constexpr VdPlace kVdTruckPlaces[] = {
    {VehicleDimsPage::kName, 0, 1, false, 0, 0, -1},
    {VehicleDimsPage::kLength1, 1, 1, false, 160, 110, 209},
    {VehicleDimsPage::kLength2, 0, 2, false, 160, 110, 212},
    {VehicleDimsPage::kWeight1, 1, 2, false, 160, 110, 211},
    {VehicleDimsPage::kLength3, 0, 3, false, 160, 110, 214},
    {VehicleDimsPage::kWeight2, 1, 3, false, 180, 140, 216},
    {VehicleDimsPage::kOption1, 0, 4, true, 264, 175, 217},
    {VehicleDimsPage::kOption2, 0, 5, true, 264, 175, 218},
    {VehicleDimsPage::kOption3, 0, 6, true, 264, 175, 287},
};

// Options 2 and 3 have no button here, which is why ShowValue and OnOptionClicked test the button
// for null.
constexpr VdPlace kVdCaravanPlaces[] = {
    {VehicleDimsPage::kName, 0, 1, true, 140, 90, 47},
    {VehicleDimsPage::kLength1, 0, 2, false, 140, 90, 209},
    {VehicleDimsPage::kLength2, 1, 2, false, 140, 90, 212},
    {VehicleDimsPage::kWeight1, 0, 3, false, 140, 90, 211},
    {VehicleDimsPage::kLength3, 1, 3, false, 140, 90, 214},
    {VehicleDimsPage::kWeight2, 0, 4, true, 264, 175, 216},
    {VehicleDimsPage::kOption1, 0, 5, true, 264, 175, 239},
};

const char* VdText(const char* text) { return text != nullptr ? text : ""; }

// Which length, weight or option a button edits.
int32_t VdIndexOf(VehicleDimsPage::Slot slot) {
    // The default covers the first length, weight and option. The name would also give 0, but
    // OnButtonEvent handles it without asking for an index.
    switch (slot) {
        case VehicleDimsPage::kLength2:
        case VehicleDimsPage::kWeight2:
        case VehicleDimsPage::kOption2: return 1;
        case VehicleDimsPage::kLength3:
        case VehicleDimsPage::kOption3: return 2;
        default: return 0;
    }
}

// The reverse of VdIndexOf: each slot must stand at the index that function returns for it, or an
// entry would show up on a different button.
constexpr VehicleDimsPage::Slot kVdLengthSlots[3] = {VehicleDimsPage::kLength1, VehicleDimsPage::kLength2,
                                                      VehicleDimsPage::kLength3};
constexpr VehicleDimsPage::Slot kVdWeightSlots[2] = {VehicleDimsPage::kWeight1, VehicleDimsPage::kWeight2};
constexpr VehicleDimsPage::Slot kVdOptionSlots[3] = {VehicleDimsPage::kOption1, VehicleDimsPage::kOption2,
                                                      VehicleDimsPage::kOption3};

}  // namespace

VehicleDimsPage::VehicleDimsPage(Widget* parent, int32_t mode, int32_t index)
    : Page(parent, true, true), mode_(mode), index_(index), caravan_(IsCaravanEditionPages()) {
    ShowPageBusy(true);
    if (caravan_) AcquireTextSection(kVdDemandSection);
    // The buttons have to exist before LoadValues writes into them.
    BuildLayout();
    LoadValues();
    ShowPageBusy(false);
}

VehicleDimsPage::~VehicleDimsPage() {
    if (caravan_) ReleaseTextSection(kVdDemandSection);
}

void VehicleDimsPage::BuildLayout() {
    const int32_t W = gScreenWidth, H = gScreenHeight;
    const bool wide = W == 800;
    const int32_t font = wide ? 24 : 14;
    int32_t frameW = 0, frameH = 0;
    GetImageSize(gMenuImageSet, kVdButtonFrame, &frameW, &frameH);
    const int32_t gap = H < 241 ? 2 : wide ? 10 : 9;
    const int32_t step = frameH + gap;
    const int32_t y0 = wide ? 30 : 11;
    const int32_t columnGap = wide ? 5 : 2;

    int32_t x0, narrowW, fullW;
    const VdPlace* places;
    size_t count;
    if (caravan_) {
        x0 = wide ? 86 : 66;
        narrowW = wide ? 300 : 172;
        fullW = wide ? 605 : 346;
        places = kVdCaravanPlaces;
        count = std::size(kVdCaravanPlaces);
    } else {
        x0 = wide ? 56 : 36;
        narrowW = wide ? 330 : 202;
        fullW = wide ? 665 : 376;
        places = kVdTruckPlaces;
        count = std::size(kVdTruckPlaces);
    }
    // The narrower layout is drawn for 480-pixel screens; below that its
    // second column and wide buttons would run off the screen, so both
    // columns share the width between the page's frame and the captions
    // shrink with them.
    const bool narrow = !wide && W < 480;
    if (narrow) {
        x0 = kVdNarrowMargin;
        narrowW = (W - 2 * kVdNarrowMargin - columnGap) / 2;
        fullW = W - 2 * kVdNarrowMargin;
    }
    // On a screen 320 wide, narrowW is (320 - 16 - 2) / 2 = 151, so x1 is 161 and the second
    // column ends at 312, which leaves a margin of 8 on the right as on the left.
    const int32_t x1 = x0 + narrowW + columnGap;

    for (size_t i = 0; i < count; ++i) {
        const VdPlace& p = places[i];
        // In the narrow case 110 * 3 / 4 gives 82 in whole numbers. A caption of 0 stays 0, which
        // the cap frame test below relies on.
        const int32_t captionW = wide ? p.captionWide : narrow ? p.captionSmall * 3 / 4 : p.captionSmall;
        auto* b = new ValueButton(this, p.column == 0 ? x0 : x1, y0 + (p.row - 1) * step, p.full ? fullW : narrowW,
                                  frameH, captionW, gMenuImageSet, true);
        // The four looks share the same frames, so a change of state shows only in the text
        // colours.
        b->SetFrames(kVdButtonFrame, kVdButtonFrame, kVdButtonFrame, kVdButtonFrame);
        if (captionW == 0) b->SetCapFrames(kVdNameCapFrame, kVdNameCapFrame, kVdNameCapFrame, kVdNameCapFrame);
        b->SetFont(kVdBold, font, font);
        b->captionColours[ValueButton::kNormal] = kWhite565;
        b->captionColours[ValueButton::kPressed] = kBlue565;
        b->captionColours[ValueButton::kFocused] = kWhite565;
        b->captionColours[ValueButton::kDisabled] = kGrey565;
        b->backgroundColour = kWhite565;
        b->SetValueColours(kBlack565, kBlue565, kBlack565, kGrey565);
        b->hAlign = 1;
        // Has to follow the hAlign line, since SetCaptionInset ignores its value for another
        // alignment.
        b->SetCaptionInset(kVdCaptionInset);
        if (p.text >= 0) b->SetText(VdText(GetText(p.text)), nullptr);
        // The slot travels as the handler's argument, so OnButtonEvent can serve all the value
        // buttons and pick the editor from it.
        b->AddEventHandler("clicked", this, &VehicleDimsPage::OnButtonEvent, p.slot);
        b->Show();
        AddChild(b);
        buttons_[static_cast<size_t>(p.slot)] = b;
    }

    int32_t closeW = 0, closeH = 0;
    GetImageSize(gMenuImageSet, kVdCloseFrame, &closeW, &closeH);
    const int32_t R = gUiRowHeight(H);
    saveButton_ = MakeStandardButton(this, 1, H - R, W - closeW - 2, R, 2, font);
    saveButton_->SetText(VdText(GetText(kVdSaveText)), nullptr);
    saveButton_->AddEventHandler("clicked", this, &VehicleDimsPage::OnSaveEvent, 0);
    saveButton_->Show();
    AddChild(saveButton_);
}

void VehicleDimsPage::ShowValue(Slot slot, const std::string& text) {
    ValueButton* b = button(slot);
    if (b == nullptr) return;
    b->SetValueText(text.c_str());
    // Setting the value text does not invalidate the button, so the repaint is asked for here.
    RepaintWidget(b);
}

void VehicleDimsPage::LoadValues() {
    if (mode_ == kNewMode) {
        const int32_t count = pgSettings != nullptr ? pgSettings->ProfileCount() : 0;
        // Only the name gets a proposal: with two stored profiles it is TRUCK 3, or CARAVAN 3 in
        // that edition. The other buttons get no value text until the user makes an entry.
        const std::u16string name = Utf8ToUtf16String(DefaultProfileName(count, caravan_));
        SetShortName(&working_.name, name.data(), static_cast<uint32_t>(name.size()), 0);
        ShowValue(kName, DefaultProfileName(count, caravan_));
        return;
    }
    const VehicleProfile* stored = pgSettings != nullptr ? pgSettings->GetProfile(index_) : nullptr;
    if (stored == nullptr) return;
    working_ = *stored;
    const std::u16string_view name = working_.name.View();
    buttons_[kName]->SetValueTextW(name.data(), static_cast<int32_t>(name.size()));
    // Stored lengths and weights are in hundredths: 410 in metres without inches shows as 4.1m on
    // the first length button and as 4.1 m on the other two.
    for (int32_t k = 0; k < 3; ++k) ShowValue(kVdLengthSlots[k], EditLengthText(working_, k));
    for (int32_t k = 0; k < 2; ++k) ShowValue(kVdWeightSlots[k], EditWeightText(ProfileWeight(working_, k)));
    for (int32_t k = 0; k < 3; ++k) ShowValue(kVdOptionSlots[k], EditOptionText(working_, k, caravan_));
}

// A set entry_ makes the click handlers refuse a second page until OnEntryClosed clears it. The
// kind goes along as the hook's argument because the plain Page pointer does not tell which type
// to cast back to.
void VehicleDimsPage::OpenEntry(Page* page, Entry kind) {
    entry_ = page;
    page->Show();
    page->AddMessageHook(MSG_DESTROY, this, &VehicleDimsPage::OnEntryClosedHook, static_cast<intptr_t>(kind));
}

void VehicleDimsPage::OnNameClicked() {
    if (entry_ != nullptr) return;
    Hide();
    const std::u16string& name = buttons_[kName]->valueText();
    OpenEntry(new TextKeyboardPage(nullptr, VdText(GetTextB(kVdNameTitleText)), name.data(),
                                   static_cast<int32_t>(name.size())),
              Entry::kName);
}

void VehicleDimsPage::OnDimensionClicked(int32_t k) {
    if (entry_ != nullptr || k < 0 || k > 2) return;
    Hide();
    // The hook carries the kind of entry but not its index, so editing_ holds the index until the
    // page closes. Weights and options do the same.
    editing_ = k;
    OpenEntry(new UnitKeyboardPage(nullptr, kVdLengthUnits, VdText(GetText(kVdLengthTitles[k]))), Entry::kLength);
}

void VehicleDimsPage::OnWeightClicked(int32_t k) {
    if (entry_ != nullptr || k < 0 || k > 1) return;
    Hide();
    editing_ = k;
    OpenEntry(new UnitKeyboardPage(nullptr, kVdWeightUnits, VdText(GetText(kVdWeightTitles[k]))), Entry::kWeight);
}

void VehicleDimsPage::OnOptionClicked(int32_t k) {
    if (entry_ != nullptr || k < 0 || k > 2 || button(kVdOptionSlots[k]) == nullptr) return;
    Hide();
    editing_ = k;
    // The profile stores codes while the list works with rows. For option 2 outside North America,
    // code 23 opens the list at row 2, and choosing row 2 stores 23 again through OptionEntryCode.
    const int32_t row = OptionCodeToEntry(k, ProfileOption(working_, k), IsNorthAmericanRegion());
    OpenEntry(new OptionListPage(nullptr, k, row), Entry::kOption);
}

void VehicleDimsPage::OnEntryClosed(Entry kind) {
    // This runs while the entry page is being destroyed, so its results are read here and the
    // pointer is not kept. Clearing entry_ ahead of the early returns matters, because a leftover
    // value would block every later click.
    Page* page = entry_;
    entry_ = nullptr;
    // Every page closing at once takes this one too: nothing to show then.
    if (!IsPageOnStack(this)) return;
    Show();
    // With closedByUser set no result is read, and both working_ and the button keep the old
    // value.
    if (page == nullptr || page->closedByUser) return;
    const int32_t k = editing_;
    switch (kind) {
        case Entry::kName: {
            const auto* keyboard = static_cast<TextKeyboardPage*>(page);
            // The profile and the button get the same shortened text, so a name longer than
            // kMaxUnits appears as it will be stored.
            const auto n = std::min<size_t>(keyboard->resultLength, ShortName::kMaxUnits);
            SetShortName(&working_.name, keyboard->resultText, static_cast<uint32_t>(n), 0);
            buttons_[kName]->SetValueTextW(keyboard->resultText, static_cast<int32_t>(n));
            RepaintWidget(buttons_[kName]);
            break;
        }
        case Entry::kLength: {
            const auto* keyboard = static_cast<UnitKeyboardPage*>(page);
            const UnitEntry e{keyboard->value, keyboard->resultUnit, keyboard->decimal, keyboard->inches};
            // An entry of 4.1 metres is stored as 410 and shown as 4.1m. Unit kind 2 resets
            // length, inches and unit to 0 and shows 0.
            StoreLengthEntry(working_, k, e);
            ShowValue(kVdLengthSlots[k], LengthEntryText(e));
            break;
        }
        case Entry::kWeight: {
            const auto* keyboard = static_cast<UnitKeyboardPage*>(page);
            const UnitEntry e{keyboard->value, keyboard->resultUnit, keyboard->decimal, keyboard->inches};
            // ProfileWeight gives access to the field inside working_, so this assignment changes
            // the copy: 7.5 is stored as 750.
            ProfileWeight(working_, k) = WeightEntryValue(e);
            ShowValue(kVdWeightSlots[k], WeightEntryText(e));
            break;
        }
        case Entry::kOption: {
            const int32_t row = static_cast<OptionListPage*>(page)->chosenIndex();
            // A negative row means nothing was chosen, so the stored code stays.
            if (row < 0) break;
            SetProfileOption(working_, k, OptionEntryCode(k, row, IsNorthAmericanRegion()));
            ShowValue(kVdOptionSlots[k], EditOptionText(working_, k, caravan_));
            break;
        }
    }
}

void VehicleDimsPage::Save() {
    ShowPageBusy(true);
    if (pgSettings != nullptr) {
        if (mode_ == kNewMode) {
            pgSettings->AddProfile(working_);
        } else {
            pgSettings->ReplaceProfile(index_, working_);
        }
    }
    Hide();
    Destroy();
    ShowPageBusy(false);
}

int32_t VehicleDimsPage::OnPaint(const WndMsg& msg) { return OnPaintFramed(msg); }

int32_t VehicleDimsPage::OnDestroy(const WndMsg& msg) {
    // An entry page that outlives this one would call back into it, so its hook has to go first.
    // The kind that was hooked is not remembered, so each one is tried; a new Entry value has to
    // be added to this list as well.
    if (entry_ != nullptr) {
        for (Entry kind : {Entry::kName, Entry::kLength, Entry::kWeight, Entry::kOption}) {
            entry_->RemoveMessageHook(MSG_DESTROY, this, &VehicleDimsPage::OnEntryClosedHook,
                                      static_cast<intptr_t>(kind));
        }
        entry_ = nullptr;
    }
    return Page::OnDestroy(msg);
}

int32_t VehicleDimsPage::OnEntryClosedHook(void* page, const WndMsg&, intptr_t kind) {
    static_cast<VehicleDimsPage*>(page)->OnEntryClosed(static_cast<Entry>(kind));
    return 0;
}

void VehicleDimsPage::OnButtonEvent(void* page, const char*, void*, intptr_t slot) {
    auto* self = static_cast<VehicleDimsPage*>(page);
    const auto s = static_cast<Slot>(slot);
    switch (s) {
        case kName: self->OnNameClicked(); break;
        case kLength1:
        case kLength2:
        case kLength3: self->OnDimensionClicked(VdIndexOf(s)); break;
        case kWeight1:
        case kWeight2: self->OnWeightClicked(VdIndexOf(s)); break;
        // The options end up here. A new slot without its own case would be treated as option 1,
        // since VdIndexOf returns 0 for it.
        default: self->OnOptionClicked(VdIndexOf(s)); break;
    }
}

void VehicleDimsPage::OnSaveEvent(void* page, const char*, void*, intptr_t) {
    static_cast<VehicleDimsPage*>(page)->Save();
}

}  // namespace nav
