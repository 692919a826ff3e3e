/*
 * Edits four settings in three categories: the touch beep, the guide prompts, and the weight class
 * together with a margin. The constructor copies the stored bytes into members, builds the widgets
 * once and calls Refresh, which shows the chosen category and marks the current values. Taps
 * change the members and the display, and the voice player also takes the beep at once for trial.
 * Apply writes back what differs, saves once and pops the open pages; the destructor returns the
 * beep to the stored setting.
 */
#include "nav/screens/menu/route_settings_page.h"

#include <cstdio>

#include "nav/routing/navi_engine.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/display.h"
#include "nav/shell/platform_profile.h"
#include "nav/sound/voice_player.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/text_button.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"
#include "nav/userdata/settings.h"

namespace nav {

namespace {

// Indexed by category: 0 is the beep, 1 the prompts, 2 the weight and margin. The handlers test
// these numbers directly, so the order must stay.
constexpr int32_t kRsCategoryTexts[RouteSettingsPage::kCategoryCount] = {129, 130, 58};
// Row 0 of the options takes this id and row 1 the next one, 119, so the two texts must stay
// neighbours in the table.
constexpr int32_t kRsOnText = 118;
constexpr int32_t kRsNoteTextB = 46;
constexpr int32_t kRsWeightTitleText = 239;
constexpr int32_t kRsMarginTitleText = 283;
constexpr int32_t kRsKmhText = 114;
constexpr int32_t kRsMphText = 115;
constexpr int32_t kRsCarText = 221;
constexpr int32_t kRsTruckText = 208;
constexpr int32_t kRsMotorhomeText = 238;
constexpr int32_t kRsCaravanText = 241;
constexpr int32_t kRsRadioFrame = 51;
constexpr int32_t kRsMarkFrame = 52;
constexpr int32_t kRsUpIconFrame = 54;
constexpr int32_t kRsDownIconFrame = 265;
constexpr int32_t kRsStepFrame = 180;
constexpr int32_t kRsStepPressedFrame = 188;
constexpr uint16_t kRsSilver = Display::PackColour(192, 192, 192);

const char* RsText(const char* t) { return t != nullptr ? t : ""; }

// x of the right-hand panel.
int32_t RsPanelX() {
    if (gScreenWidth == 800) return 301;
    return gScreenWidth == 480 ? 185 : 115;
}

int32_t RsFontSize() { return gScreenWidth == 800 ? 24 : 14; }

void RsShow(Widget* w, bool show) {
    // On a screen of 234 lines there is no weight title, so a null widget is let through.
    if (w == nullptr) return;
    if (show) {
        w->Show();
    } else {
        w->Hide();
    }
}

// The look of the option and weight captions and of the weight radios.
void RsCaptionLook(TextButton* b, int32_t font) {
    b->hAlign = 1;
    b->SetFont("VERA_SANS_B", font, font);
    b->captionColours[ImageButton::kNormal] = kBlack565;
    b->captionColours[ImageButton::kPressed] = kBlue565;
    b->captionColours[ImageButton::kFocused] = kBlack565;
    b->captionColours[ImageButton::kDisabled] = kGrey565;
    b->backgroundColour = kRsSilver;
    b->selectedCaptionColour = kWhite565;
    b->selectedBackgroundColour = -1;
}

// The caption of weight row j: the four truck classes, the caravan
// edition's car and the two sides of 3.5 t, or the car alone.
void RsWeightCaption(int32_t row, int32_t rowCount, bool caravan, char* out, size_t size) {
    // A single row is the car whatever the edition, so the caravan and truck forms start at row 1.
    if (row == 0 || rowCount == 1) {
        std::snprintf(out, size, "%s", RsText(GetText(kRsCarText)));
        return;
    }
    if (caravan) {
        if (row == 1) {
            std::snprintf(out, size, "%s", RsText(GetText(kRsCaravanText)));
        } else {
            std::snprintf(out, size, row == 2 ? "%s < 3.5t" : "%s > 3.5t", RsText(GetText(kRsMotorhomeText)));
        }
        return;
    }
    // Indexed by row; entry 0 is only a placeholder, since row 0 has returned above. Row 2, for
    // example, gives the truck text followed by 7.5t-12t. The table ends at row 3, so more rows
    // would need more entries.
    static constexpr const char* kTruckFormats[] = {"", "%s 3.5t-7.5t", "%s 7.5t-12t", "%s > 12t"};
    std::snprintf(out, size, kTruckFormats[row], RsText(GetText(kRsTruckText)));
}

// Without the shared state the answer is no, which gives the page its single car row.
bool RsTruckChosen() { return pgSharedState != nullptr && pgSharedState->vehicleProfileSwitch.load() != 0; }

}  // namespace

RouteSettingsPage::RouteSettingsPage(Widget* parent) : ListPage(parent, true, true) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    // Read once, so the row count and the decision to store the class rest on the same answer even
    // if the switch changes meanwhile.
    const bool truckChosen = RsTruckChosen();
    const bool truckEdition = gAppRecord.features.truck != 0;
    const bool caravanEdition = gAppRecord.features.editionQumar != 0;
    // The full set of weight rows needs both the truck edition and a chosen truck; otherwise only
    // the car row is built. weightStored_ is wider, as the caravan edition also reads and stores
    // the class.
    weightRows_ = truckEdition && truckChosen ? kMaxWeightRows : 1;
    weightStored_ = (truckEdition || caravanEdition) && truckChosen;
    // Without the program's settings the page shows a zeroed record.
    if (pgSettings != nullptr) {
        // The bytes keep the reverse of the switch: a byte of 0 gives 1, on.
        beepOn_ = static_cast<uint8_t>(1 - pgSettings->Main(Settings::kTouchBeep));
        promptsOn_ = static_cast<uint8_t>(1 - pgSettings->Main(Settings::kGuidePrompts));
        weight_ = weightStored_ ? pgSettings->Main(Settings::kTruckWeightClass) : 0;
        margin_ = pgSettings->Main(Settings::kRouteOptionB);
    }
    category_ = 0;
    Build();
    Refresh();
    ShowBusyIcon(false, -1, -1);
}

// A beep tried out but not applied goes back to the stored setting; after
// apply the stored setting is the new one.
RouteSettingsPage::~RouteSettingsPage() {
    if (pgVoicePlayer != nullptr && pgSettings != nullptr) {
        pgVoicePlayer->SetTouchBeepOn(pgSettings->Main(Settings::kTouchBeep) == 0);
    }
}

int32_t RouteSettingsPage::OnPaint(const WndMsg& msg) {
    ListPage::OnPaint(msg);
    DrawListPanel(this);
    return 0;
}

// ---- Layout --------------------------------------------------------------------------

void RouteSettingsPage::Build() {
    BuildOptionList(this, kCategoryCount, kRsCategoryTexts, 1);
    for (int32_t c = 0; c < kCategoryCount; ++c) {
        buttons[c]->AddEventHandler("clicked", this, &RouteSettingsPage::CategoryClicked, c);
    }
    mainButton->AddEventHandler("clicked", this, &RouteSettingsPage::ApplyClicked, 0);

    BuildOptionRows();
    const int32_t W = gScreenWidth, H = gScreenHeight;
    const bool wide = W == 800;
    const int32_t E = RsPanelX();
    // The panel is stacked downwards, each part placed by the height of the one before. At 800 by
    // 480 with one weight row, the title (28) and the row (42) start at 10, so below is 80, the
    // note runs from 90 to 220 and the margin controls start at 230.
    const int32_t below = BuildWeightRows(wide ? 10 : 6);

    // The note, 10 pixels apart from a single weight row.
    const int32_t gap = weightRows_ == kMaxWeightRows ? 0 : 10;
    const int32_t noteH = H == 480 ? 130 : H == 234 ? 49 : 70;
    note_ = new TextLabel(this, E, below + gap, W - E - 10, noteH, RsText(GetTextB(kRsNoteTextB)));
    const int32_t noteFont = wide ? 16 : 10;
    note_->SetFont("VERA_SANS_B", noteFont, noteFont);
    note_->textColour = kBlack565;
    note_->backgroundColour = kRsSilver;
    note_->align = 1;
    note_->SetSpinMode(wide ? 1 : 2);

    BuildMarginControls(below + 2 * gap + noteH);
}

void RouteSettingsPage::BuildOptionRows() {
    const int32_t W = gScreenWidth, H = gScreenHeight;
    const bool wide = W == 800;
    const int32_t E = RsPanelX();
    int32_t radioW = 0, radioH = 0;
    GetImageSize(gMenuImageSet, kRsRadioFrame, &radioW, &radioH);
    // The two rows stand at 93 and 178 on the wide screen, at 55 and 105 on 272 lines, otherwise
    // at 40 and 90.
    const int32_t firstY = wide ? 93 : H == 272 ? 55 : 40;
    const int32_t step = wide ? 85 : 50;
    for (int32_t row = 0; row < 2; ++row) {
        const int32_t y = firstY + row * step;
        auto* radio = new ImageButton(this, E, y, radioW, radioH, gMenuImageSet, 0, true);
        // The same frame serves all four states, so the choice shows through the selected mark
        // alone.
        radio->SetImages(kRsRadioFrame, kRsRadioFrame, kRsRadioFrame, kRsRadioFrame);
        radio->SetSelectedMark(kRsMarkFrame, -1, -1);
        radio->AddEventHandler("clicked", this, &RouteSettingsPage::OptionClicked, row);
        options_.radios[row] = radio;

        // Starts 5 pixels right of the radio and ends 15 short of the screen edge. It shares the
        // radio's handler and row, so a tap on either does the same.
        auto* caption = new TextButton(this, E + radioW + 5, y + 5, W - radioW - E - 20, radioH - 10,
                                       RsText(GetText(kRsOnText + row)), true);
        RsCaptionLook(caption, RsFontSize());
        caption->AddEventHandler("clicked", this, &RouteSettingsPage::OptionClicked, row);
        options_.captions[row] = caption;
    }
}

// The title (not on a screen of 234 lines) and the weight rows from top;
// the y below the last row.
int32_t RouteSettingsPage::BuildWeightRows(int32_t top) {
    const int32_t W = gScreenWidth, H = gScreenHeight;
    const bool wide = W == 800;
    const int32_t E = RsPanelX();
    const int32_t font = RsFontSize();
    int32_t y = top;
    if (H != 234) {
        const int32_t titleH = wide ? 28 : 18;
        weightTitle_ = BuildTitle(E, y, W - E - 10, titleH, RsText(GetText(kRsWeightTitleText)));
        y += titleH;
    }
    const int32_t rowH = wide ? 42 : 24;
    const int32_t radioW = wide ? 40 : 26;
    const bool caravan = gAppRecord.features.editionQumar != 0;
    // Only the first weightRows_ entries of both arrays are filled, so every later loop has to
    // stop there as well.
    for (int32_t row = 0; row < weightRows_; ++row) {
        const int32_t rowY = y + row * rowH;
        auto* radio = new TextButton(this, E, rowY, radioW, rowH, static_cast<const char*>(nullptr), true);
        RsCaptionLook(radio, font);
        radio->SetOutlineStyle(gMenuImageSet, kRsMarkFrame);
        radio->AddEventHandler("clicked", this, &RouteSettingsPage::WeightClicked, row);
        weightRadios_[row] = radio;

        char text[96];
        RsWeightCaption(row, weightRows_, caravan, text, sizeof text);
        auto* caption = new TextButton(this, E + radioW + 5, rowY + 5, W - radioW - E - 20, rowH - 10, text, true);
        RsCaptionLook(caption, font);
        caption->AddEventHandler("clicked", this, &RouteSettingsPage::WeightClicked, row);
        weightCaptions_[row] = caption;
    }
    return y + weightRows_ * rowH;
}

void RouteSettingsPage::BuildMarginControls(int32_t top) {
    const int32_t W = gScreenWidth;
    const bool wide = W == 800;
    const int32_t E = RsPanelX();
    const int32_t d = RsFontSize();
    const int32_t titleH = wide ? d + 4 : d + 2;
    marginTitle_ = BuildTitle(E, top, W - E - 10, titleH, RsText(GetText(kRsMarginTitleText)));

    const int32_t y = top + titleH;
    const int32_t boxW = wide ? 72 : 42;
    const int32_t boxH = wide ? 50 : 28;
    // Units 1 and 2 show mph; 0, other values and missing settings show km/h. Only the label
    // depends on it: margin_ itself is not converted.
    const uint8_t unit = pgSettings != nullptr ? pgSettings->Main(Settings::kDistanceUnit) : 0;
    const int32_t unitText = unit == 1 || unit == 2 ? kRsMphText : kRsKmhText;
    marginUnit_ = BuildTitle(E, y, boxW, boxH, RsText(GetText(unitText)));

    marginValue_ = new TextLabel(this, E + boxW, y, boxW, boxH, "");
    marginValue_->SetFont("VERA_SANS_B", d, d);
    marginValue_->textColour = kBlack565;
    marginValue_->backgroundColour = kWhite565;
    marginValue_->darkBaseline = true;
    ShowMargin();

    const int32_t stepW = wide ? 50 : 30;
    const int32_t stepH = wide ? 50 : 28;
    // The index serves as place, icon and direction: 0 is the up button on the left, 1 the down
    // button beside it, as OnMargin expects.
    for (int32_t i = 0; i < 2; ++i) {
        auto* b = new ImageButton(this, E + 2 * boxW + i * stepW, y, stepW, stepH, gMenuImageSet, 3, true);
        b->SetImages(kRsStepFrame, kRsStepPressedFrame, kRsStepFrame, kRsStepFrame);
        b->SetTextColours(kBlack565, kBlack565, kBlack565, kBlack565);
        b->SetIconSet(gMenuImageSet);
        const int32_t icon = i == 0 ? kRsUpIconFrame : kRsDownIconFrame;
        b->SetIcon(icon, icon);
        b->captionColours[ImageButton::kNormal] = kWhite565;
        b->captionColours[ImageButton::kPressed] = kBlue565;
        b->captionColours[ImageButton::kFocused] = kWhite565;
        b->captionColours[ImageButton::kDisabled] = kGrey565;
        b->backgroundColour = kRsSilver;
        b->AddEventHandler("clicked", this, &RouteSettingsPage::MarginClicked, i);
        marginButtons_[i] = b;
    }
}

TextLabel* RouteSettingsPage::BuildTitle(int32_t x, int32_t y, int32_t w, int32_t h, const char* text) {
    const int32_t d = RsFontSize();
    auto* label = new TextLabel(this, x, y, w, h, text);
    label->SetFont("VERA_SANS_B", d, d);
    label->textColour = kBlack565;
    label->backgroundColour = kRsSilver;
    label->align = 1;
    return label;
}

void RouteSettingsPage::ShowMargin() {
    char text[8];
    // At least two digits, so 5 shows as 05; the size given to snprintf cuts off anything longer
    // than the buffer.
    std::snprintf(text, sizeof text, "%02d", margin_);
    marginValue_->SetText(text, nullptr);
}

// The groups swap only when the other one is showing, so a refresh that
// stays within the option categories or within category 2 repaints nothing.
void RouteSettingsPage::ShowCategoryControls(bool weightAndMargin) {
    const int32_t group = weightAndMargin ? 1 : 0;
    // The first call must find shownGroup_ at neither 0 nor 1, otherwise the group out of view
    // would not be hidden after it is built.
    if (group == shownGroup_) return;
    shownGroup_ = group;
    for (int32_t row = 0; row < 2; ++row) {
        RsShow(options_.radios[row], !weightAndMargin);
        RsShow(options_.captions[row], !weightAndMargin);
    }
    RsShow(note_, weightAndMargin);
    RsShow(weightTitle_, weightAndMargin);
    for (int32_t row = 0; row < weightRows_; ++row) {
        RsShow(weightRadios_[row], weightAndMargin);
        RsShow(weightCaptions_[row], weightAndMargin);
    }
    RsShow(marginTitle_, weightAndMargin);
    RsShow(marginUnit_, weightAndMargin);
    RsShow(marginValue_, weightAndMargin);
    RsShow(marginButtons_[0], weightAndMargin);
    RsShow(marginButtons_[1], weightAndMargin);
}

// The margin is not set here, because OnMargin updates its label itself and no other tap changes
// it.
void RouteSettingsPage::Refresh() {
    for (int32_t c = 0; c < kCategoryCount; ++c) buttons[c]->SetSelected(c == category_);
    ShowCategoryControls(category_ == 2);
    if (category_ == 2) {
        for (int32_t row = 0; row < weightRows_; ++row) {
            weightRadios_[row]->SetSelected(row == weight_);
            weightCaptions_[row]->SetSelected(row == weight_);
        }
    } else {
        // Categories 0 and 1 share one pair of rows, so each change of category has to mark them
        // anew from its own value.
        options_.ShowChoice(category_ == 0 ? beepOn_ : promptsOn_);
    }
}

// ---- Handlers --------------------------------------------------------------------------

void RouteSettingsPage::OnCategory(int32_t category) {
    if (category < 0 || category >= kCategoryCount) return;
    category_ = category;
    Refresh();
}

void RouteSettingsPage::OnOption(int32_t row) {
    // The rows are hidden in category 2.
    if (category_ == 2 || (row != 0 && row != 1)) return;
    const auto on = static_cast<uint8_t>(1 - row);
    if (category_ == 0) {
        beepOn_ = on;
        // The beep can be tried at once, while the prompts wait for Apply to reach the engine.
        if (pgVoicePlayer != nullptr) pgVoicePlayer->SetTouchBeepOn(on != 0);
    } else {
        promptsOn_ = on;
    }
    Refresh();
}

void RouteSettingsPage::OnWeight(int32_t row) {
    // Category 2 alone shows these rows, and a row past weightRows_ has no widget to mark.
    if (category_ != 2 || row < 0 || row >= weightRows_) return;
    weight_ = static_cast<uint8_t>(row);
    Refresh();
}

void RouteSettingsPage::OnMargin(int32_t direction) {
    if (direction == 0) {
        // Steps up by one and stays at kMaxMargin; a stored value above it drops to the limit at
        // the first step up. Down stops at 0.
        margin_ = margin_ >= kMaxMargin ? kMaxMargin : static_cast<uint8_t>(margin_ + 1);
    } else if (direction == 1) {
        if (margin_ > 0) --margin_;
    } else {
        return;
    }
    ShowMargin();
}

void RouteSettingsPage::Apply() {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    if (pgSettings != nullptr) {
        Settings& s = *pgSettings;
        bool changed = false;
        // Bytes 29 and 30 keep 1 - on.
        if (beepOn_ + s.Main(Settings::kTouchBeep) != 1) {
            // The sum is 1 when nothing changed: on is 1 with a byte of 0, or off is 0 with a byte
            // of 1. Turning off a beep stored as on gives 0 + 0 and is stored. The setter takes
            // the plain on value, not the reversed byte.
            s.SetTouchBeepOn(beepOn_);
            changed = true;
        }
        if (promptsOn_ + s.Main(Settings::kGuidePrompts) != 1) {
            s.SetGuidePromptsOn(promptsOn_);
            // The engine gets the new choice at once, and the setting is stored even when there is
            // no engine.
            if (pgNaviEngine != nullptr) {
                pgNaviEngine->SetPromptPrefix(promptsOn_ != 0);
                pgNaviEngine->SetStartPrompt(promptsOn_ != 0);
            }
            changed = true;
        }
        // Only a class the page read from byte 83 goes back to it: without
        // a truck edition the page starts from the car row, and storing
        // that unasked would lose the class chosen before.
        if (weightStored_ && weight_ != s.Main(Settings::kTruckWeightClass)) {
            s.SetTruckWeightClass(weight_);
            changed = true;
        }
        if (margin_ != s.Main(Settings::kRouteOptionB)) {
            s.SetRouteOptionB(margin_);
            changed = true;
        }
        // One save covers all the changes, and with no change there is none.
        if (changed) s.Save();
    }
    while (GetPageCount() > 0) PopPage();
    ShowBusyIcon(false, -1, -1);
}

// The index registered with the widget comes back as the last argument: category, row or
// direction. The On methods check its range, so these handlers only convert it.
void RouteSettingsPage::CategoryClicked(void* page, const char*, void*, intptr_t category) {
    static_cast<RouteSettingsPage*>(page)->OnCategory(static_cast<int32_t>(category));
}

void RouteSettingsPage::OptionClicked(void* page, const char*, void*, intptr_t row) {
    static_cast<RouteSettingsPage*>(page)->OnOption(static_cast<int32_t>(row));
}

void RouteSettingsPage::WeightClicked(void* page, const char*, void*, intptr_t row) {
    static_cast<RouteSettingsPage*>(page)->OnWeight(static_cast<int32_t>(row));
}

void RouteSettingsPage::MarginClicked(void* page, const char*, void*, intptr_t direction) {
    static_cast<RouteSettingsPage*>(page)->OnMargin(static_cast<int32_t>(direction));
}

void RouteSettingsPage::ApplyClicked(void* page, const char*, void*, intptr_t) {
    static_cast<RouteSettingsPage*>(page)->Apply();
}

}  // namespace nav
