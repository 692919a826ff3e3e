/*
 * Edits the general settings through eight categories, shown four at a time in two groups. The
 * constructor copies the settings into values_, turning round the bytes whose sense is opposite to
 * the page's rows, and builds the widgets once. Choosing a category shows and captions the
 * controls it needs; a click on a control changes values_ and redraws the marks. Apply compares
 * values_ with the settings, writes what differs, passes some changes on to the engine, the map
 * styles and the renderer, and saves once.
 */
#include "nav/screens/menu/general_settings_page.h"

#include "nav/render/map_frame.h"
#include "nav/render/map_renderer.h"
#include "nav/routing/navi_engine.h"
#include "nav/screens/map/map_screen.h"
#include "nav/screens/map/map_screen_styles.h"
#include "nav/screens/map/navi_screen.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/display.h"
#include "nav/sound/voice_player.h"
#include "nav/text/text_table.h"
#include "nav/ui/bitmap_archive.h"
#include "nav/ui/image_button.h"
#include "nav/ui/text_button.h"
#include "nav/ui/toolkit.h"
#include "nav/userdata/settings.h"

namespace nav {

namespace {

// Indexed by category, which is group * 4 + button: button 2 of the second group is category 6,
// text 285.
constexpr int32_t kGsCategoryText[GeneralSettingsPage::kCategoryCount] = {105, 107, 106, 108, 279, 222, 285, 288};
constexpr int32_t kGsLayoutText[3] = {109, 110, 111};
// Category 2's rows: miles and yards, metric, miles and feet.
constexpr int32_t kGsUnitText[3] = {115, 114, 42};
// Matches kGsUnitText row by row, so the two must change together: row 0 stores unit 1, row 1 unit
// 0. The third row has to stay last, because ChoiceRowCount drops it by returning 2.
constexpr uint8_t kGsUnitOfRow[3] = {1, 0, 2};
constexpr int32_t kGsTimeText[2] = {116, 117};
constexpr int32_t kGsTextSizeText[3] = {280, 281, 282};
constexpr int32_t kGsOnOffText[2] = {118, 119};
constexpr int32_t kGsInfoText[2] = {112, 113};
constexpr int32_t kGsRadioFrame = 51;
constexpr int32_t kGsMarkFrame = 52;
constexpr int32_t kGsLayoutIconFrame = 66;
constexpr uint16_t kGsSilver = Display::PackColour(192, 192, 192);

// The voice-table unit flags: bit 0 metric, bit 1 miles and feet.
constexpr uint8_t kGsMetricVoice = 1;
constexpr uint8_t kGsFeetVoice = 2;

const char* GsText(int32_t id) {
    const char* t = GetText(id);
    return t != nullptr ? t : "";
}

void GsShow(Widget* w, bool show) {
    // Acts only when the state really changes, which spares widgets that already stand as wanted a
    // second Show or Hide.
    if (w == nullptr || show == (w->IsShown() != 0)) return;
    if (show) {
        w->Show();
    } else {
        w->Hide();
    }
}

void GsShowRow(const GeneralSettingsPage::Row& row, bool show) {
    GsShow(row.radio, show);
    GsShow(row.caption, show);
}

void GsMark(const GeneralSettingsPage::Row& row, bool selected) {
    if (row.radio != nullptr) row.radio->SetSelected(selected);
    if (row.caption != nullptr) row.caption->SetSelected(selected);
}

// Byte 82 keeps 0 for the normal size and 1 for the small one; the page
// orders its rows small, normal, large. The exchange is its own inverse.
uint8_t GsSwapTextSize(uint8_t size) { return size == 0 ? 1 : size == 1 ? 0 : size; }

// Icon 0 and numbers beyond 3 share the default set.
const char* GsVehicleIconSetName(uint8_t icon) {
    switch (icon) {
        case 1: return "CAR_CAR";
        case 2: return "CAR_TRUCK";
        case 3: return "CAR_RV";
        default: return "CAR_GREEN";
    }
}

// For bytes whose stored 1 means that the page's value is 0. The result is cut to 8 bits, so a
// stored 2 would give 255 and mark neither row of a pair.
uint8_t GsInverted(const Settings& s, size_t byte) { return static_cast<uint8_t>(1 - s.Main(byte)); }

}  // namespace

GeneralSettingsPage::GeneralSettingsPage(Widget* parent) : ListPage(parent, true, true) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    iconSet_ = OpenImageSet("CAR_MENU");
    if (pgSettings != nullptr) {
        const Settings& s = *pgSettings;
        values_.layout = s.Main(Settings::kMapLayout);
        values_.infoSpeed = GsInverted(s, Settings::kStatusBox);
        values_.clock24h = GsInverted(s, Settings::kClock12h);
        values_.amPmShown = GsInverted(s, Settings::kHideAmPm);
        values_.arrivalTime = GsInverted(s, Settings::kTimeBox);
        values_.unit = s.Main(Settings::kDistanceUnit);
        values_.textSize = GsSwapTextSize(s.Main(Settings::kMapViewMode));
        values_.vehicleIcon = s.Main(Settings::kVehicleIcon);
        values_.optionA = GsInverted(s, Settings::kGeneralOptionA);
        values_.optionB = GsInverted(s, Settings::kGeneralOptionB);
    }
    // The third unit row is offered only if the current voice has the flag. Without a voice player
    // it is not offered.
    feetAllowed_ = pgVoicePlayer != nullptr && (pgVoicePlayer->CurrentVoice().units & kGsFeetVoice) != 0 ? 1 : 0;
    group_ = 0;
    category_ = 0;
    Build();
    // Build has already set the first group's captions, so only the controls and marks are
    // refreshed.
    Refresh(false, true);
    // The page is not shown yet, so the refresh left the buttons alone.
    buttons[0]->SetSelected(true);
    ShowBusyIcon(false, -1, -1);
}

GeneralSettingsPage::~GeneralSettingsPage() {
    // The icon images draw from this set, so it stays open as long as the page; a negative handle
    // is not closed.
    if (iconSet_ >= 0) CloseImageSet(iconSet_);
}

int32_t GeneralSettingsPage::OnPaint(const WndMsg& msg) {
    ListPage::OnPaint(msg);
    DrawListPanel(this);
    return 0;
}

// ---- Layout --------------------------------------------------------------------------

void GeneralSettingsPage::Build() {
    BuildOptionList(this, kCategoryCount, kGsCategoryText, 1);
    for (int32_t i = 0; i < 4; ++i) {
        buttons[i]->AddEventHandler("clicked", this, &GeneralSettingsPage::CategoryClicked, i);
    }
    // Both arrows lead to the same handler: with two groups, going up or down ends in the other
    // one.
    upButton->AddEventHandler("clicked", this, &GeneralSettingsPage::ArrowClicked, 0);
    downButton->AddEventHandler("clicked", this, &GeneralSettingsPage::ArrowClicked, 1);
    mainButton->AddEventHandler("clicked", this, &GeneralSettingsPage::ApplyClicked, 0);

    const int32_t W = gScreenWidth, H = gScreenHeight;
    const bool wide = W == 800;
    const int32_t d = wide ? 301 : W == 480 ? 185 : 115;
    const int32_t captionW = wide ? 300 : 200;
    const int32_t captionH = wide ? 40 : 20;
    int32_t w51 = 0, h51 = 0;
    GetImageSize(gMenuImageSet, kGsRadioFrame, &w51, &h51);

    const int32_t yc = wide ? 93 : H == 272 ? 55 : 40;
    const int32_t p = wide ? 85 : 50;
    // These rows are shared by the six categories of plain choices, so they start with empty
    // captions; ShowCategoryControls fills in the texts.
    for (int32_t k = 0; k < kChoiceRows; ++k) {
        choices_[k] = BuildRadioRow(d, yc + k * p, captionW, captionH, "", &GeneralSettingsPage::ChoiceClicked, k);
    }

    const int32_t yi = wide ? 76 : H == 272 ? 45 : 25;
    const int32_t q = wide ? 68 : 40;
    for (int32_t j = 0; j < 2; ++j) {
        info_[j] = BuildRadioRow(d, yi + j * q, captionW, captionH, GsText(kGsInfoText[j]),
                                 &GeneralSettingsPage::InfoClicked, j);
    }
    // Below the two info rows: at a width of 800 that is 76 + 136 + 17 = 229, and the AM/PM row
    // follows at 297.
    const int32_t yk = yi + 2 * q + (wide ? 17 : 10);
    const char* clockCaptions[2] = {"24H", "12H"};
    // The two clock rows stand side by side. On the wide screen the step is the radio plus 90, and
    // a 68-pixel caption starting 5 after the radio leaves a gap of 17.
    for (int32_t k = 0; k < 2; ++k) {
        clock_[k] = BuildRadioRow(d + k * (w51 + (wide ? 90 : 60)), yk, wide ? 68 : 40, captionH, clockCaptions[k],
                                  &GeneralSettingsPage::ClockClicked, k);
    }
    amPm_ = BuildRadioRow(d, yk + (wide ? 68 : 40), captionW, captionH, "AM/PM", &GeneralSettingsPage::AmPmClicked, 0);

    const int32_t iconStep = wide ? 100 : 60;
    // Two columns filled downwards: icon 1 is below icon 0, and icon 2 starts the right column at
    // the top.
    for (int32_t l = 0; l < kIconCount; ++l) {
        const int32_t rx = l < 2 ? d : d + 2 * w51 + 90;
        const int32_t ry = l % 2 == 0 ? yc : yc + iconStep;
        auto* radio = new ImageButton(this, rx, ry, w51, h51, gMenuImageSet, 0, true);
        radio->SetImages(kGsRadioFrame, kGsRadioFrame, kGsRadioFrame, kGsRadioFrame);
        radio->SetSelectedMark(kGsMarkFrame, -1, -1);
        radio->AddEventHandler("clicked", this, &GeneralSettingsPage::IconClicked, l);
        auto* image = new TextButton(this, rx + w51 + 5, wide ? ry : ry - 5, 90, 51, nullptr, 0, true);
        image->noBackground = true;
        // The pictures are three frames apart in the set: icon 2 shows frame 6.
        image->SetImage(iconSet_, 3 * l);
        image->AddEventHandler("clicked", this, &GeneralSettingsPage::IconClicked, l);
        icons_[l] = Row{radio, image};
    }
}

// A radio button and its caption, both hidden until a category shows
// them; both send the handler the same extra.
GeneralSettingsPage::Row GeneralSettingsPage::BuildRadioRow(int32_t x, int32_t y, int32_t captionW, int32_t captionH,
                                                            const char* text, EventHandlerFn handler,
                                                            intptr_t extra) {
    const int32_t font = gScreenWidth == 800 ? 24 : 14;
    int32_t w51 = 0, h51 = 0;
    GetImageSize(gMenuImageSet, kGsRadioFrame, &w51, &h51);
    auto* radio = new ImageButton(this, x, y, w51, h51, gMenuImageSet, 0, true);
    radio->SetImages(kGsRadioFrame, kGsRadioFrame, kGsRadioFrame, kGsRadioFrame);
    radio->SetSelectedMark(kGsMarkFrame, -1, -1);
    radio->AddEventHandler("clicked", this, handler, extra);

    auto* caption = new TextButton(this, x + w51 + 5, y + 5, captionW, captionH, text, true);
    caption->hAlign = 1;
    caption->SetFont("VERA_SANS_B", font, font);
    caption->captionColours[ImageButton::kNormal] = kBlack565;
    caption->captionColours[ImageButton::kPressed] = kBlue565;
    caption->captionColours[ImageButton::kFocused] = kBlack565;
    caption->captionColours[ImageButton::kDisabled] = kGrey565;
    caption->backgroundColour = kGsSilver;
    caption->selectedCaptionColour = kWhite565;
    caption->selectedBackgroundColour = -1;
    caption->AddEventHandler("clicked", this, handler, extra);
    return Row{radio, caption};
}

// ---- Refresh ---------------------------------------------------------------------------

int32_t GeneralSettingsPage::ChoiceRowCount() const {
    // Decides both how many rows are shown and which clicks OnChoice accepts. Categories 1 and 5
    // return 0 because they have controls of their own.
    switch (category_) {
        case 0:
        case 4: return 3;
        case 2: return feetAllowed_ != 0 ? 3 : 2;
        case 3:
        case 6:
        case 7: return 2;
        default: return 0;
    }
}

void GeneralSettingsPage::Refresh(bool captionsChanged, bool categoryChanged) {
    // The two flags follow the size of the change: another group needs new captions, another
    // category new controls, a new value the marks alone, which are redrawn in any case.
    if (captionsChanged) {
        for (int32_t i = 0; i < 4; ++i) buttons[i]->SetText(GsText(kGsCategoryText[group_ * 4 + i]), nullptr);
    }
    if (categoryChanged) {
        for (int32_t i = 0; i < 4; ++i) {
            if (buttons[i]->IsShown() != 0) buttons[i]->SetSelected(group_ * 4 + i == category_);
        }
        ShowCategoryControls();
    }
    ShowCategoryValues();
}

void GeneralSettingsPage::ShowCategoryControls() {
    const int32_t rows = ChoiceRowCount();
    // Every category with choice rows captions them with its own texts.
    const int32_t* texts = nullptr;
    // The switch has to cover each category for which ChoiceRowCount is not 0; a missing one would
    // leave texts null and the caption loop below would read through it.
    switch (category_) {
        case 0: texts = kGsLayoutText; break;
        case 2: texts = kGsUnitText; break;
        case 3: texts = kGsTimeText; break;
        case 4: texts = kGsTextSizeText; break;
        case 6:
        case 7: texts = kGsOnOffText; break;
        default: break;
    }
    for (int32_t k = 0; k < rows; ++k) choices_[k].caption->SetText(GsText(texts[k]), nullptr);
    if (category_ == 0) {
        // Row 2 is shared, so the layout icon has to be taken off again for the other categories.
        choices_[2].caption->SetTrailingIcon(gMenuImageSet, kGsLayoutIconFrame);
    } else {
        choices_[2].caption->SetTrailingIcon(-1, -1);
    }
    // Runs over all the rows, so those the category does not use are hidden again.
    for (int32_t k = 0; k < kChoiceRows; ++k) GsShowRow(choices_[k], k < rows);

    const bool clockCategory = category_ == 1;
    for (const Row& r : info_) GsShowRow(r, clockCategory);
    for (const Row& r : clock_) GsShowRow(r, clockCategory);
    GsShowRow(amPm_, clockCategory);
    for (const Row& r : icons_) GsShowRow(r, category_ == 5);
}

void GeneralSettingsPage::ShowCategoryValues() {
    const Values& v = values_;
    switch (category_) {
        case 0:
        case 4: {
            // Both categories show three rows numbered as the value is, so the row is compared
            // with it directly. For the text size this holds since values_ keeps the swapped form.
            const uint8_t chosen = category_ == 0 ? v.layout : v.textSize;
            for (int32_t k = 0; k < kChoiceRows; ++k) GsMark(choices_[k], chosen == k);
            break;
        }
        case 1:
            // The info rows count 0 and 1 like the value, while the clock rows run the other way:
            // row 0, 24H, stands for 1.
            GsMark(info_[0], v.infoSpeed == 0);
            GsMark(info_[1], v.infoSpeed == 1);
            GsMark(clock_[0], v.clock24h == 1);
            GsMark(clock_[1], v.clock24h == 0);
            GsMark(amPm_, v.amPmShown == 1);
            break;
        case 2:
            // A unit the rows shown do not offer leaves every row clear.
            for (int32_t k = 0; k < ChoiceRowCount(); ++k) GsMark(choices_[k], v.unit == kGsUnitOfRow[k]);
            break;
        case 3:
        case 6:
        case 7: {
            // These three are yes or no values: the first row stands for 1 and the second for 0.
            const uint8_t on = category_ == 3 ? v.arrivalTime : category_ == 6 ? v.optionA : v.optionB;
            GsMark(choices_[0], on == 1);
            GsMark(choices_[1], on == 0);
            break;
        }
        case 5:
            for (int32_t l = 0; l < kIconCount; ++l) icons_[l].radio->SetSelected(v.vehicleIcon == l);
            break;
        default: break;
    }
}

// ---- Handlers --------------------------------------------------------------------------

void GeneralSettingsPage::OnCategory(int32_t button) {
    if (button < 0 || button >= 4) return;
    category_ = group_ * 4 + button;
    Refresh(false, true);
}

void GeneralSettingsPage::OnGroupArrow() {
    // The category moves to the first one of the other group, 4 or 0, so that it stays among the
    // four captions on the buttons.
    group_ = 1 - group_;
    category_ = group_ * 4;
    Refresh(true, true);
}

void GeneralSettingsPage::OnChoice(int32_t row) {
    // Only the rows the category shows carry a value.
    if (row < 0 || row >= ChoiceRowCount()) return;
    const auto k = static_cast<uint8_t>(row);
    switch (category_) {
        case 0: values_.layout = k; break;
        case 2: values_.unit = kGsUnitOfRow[k]; break;
        case 3: values_.arrivalTime = static_cast<uint8_t>(1 - k); break;
        case 4: values_.textSize = k; break;
        case 6: values_.optionA = static_cast<uint8_t>(1 - k); break;
        case 7: values_.optionB = static_cast<uint8_t>(1 - k); break;
        default: break;
    }
    Refresh(false, false);
}

void GeneralSettingsPage::OnInfo(int32_t row) {
    if (row != 0 && row != 1) return;
    values_.infoSpeed = static_cast<uint8_t>(row);
    Refresh(false, false);
}

void GeneralSettingsPage::OnClock(int32_t row) {
    if (row != 0 && row != 1) return;
    values_.clock24h = static_cast<uint8_t>(1 - row);
    Refresh(false, false);
}

void GeneralSettingsPage::OnAmPm() {
    // A single row that toggles: the new value is the opposite of the radio's mark, which Refresh
    // then sets from that value.
    values_.amPmShown = amPm_.radio->selected ? 0 : 1;
    Refresh(false, false);
}

void GeneralSettingsPage::OnVehicleIcon(int32_t icon) {
    if (icon < 0 || icon >= kIconCount) return;
    values_.vehicleIcon = static_cast<uint8_t>(icon);
    Refresh(false, false);
}

// Works without settings too, in which case it just closes the pages.
void GeneralSettingsPage::Apply() {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    if (pgSettings != nullptr) {
        Settings& s = *pgSettings;
        const Values& v = values_;
        bool changed = false;
        if (v.layout != s.Main(Settings::kMapLayout)) {
            s.SetMapLayout(v.layout);
            changed = true;
        }
        // Compared in the page's sense: a status byte of 1 reads as infoSpeed 0, so an untouched
        // value finds no difference.
        if (v.infoSpeed != GsInverted(s, Settings::kStatusBox)) {
            s.SetStatusBoxMode(v.infoSpeed);
            changed = true;
        }
        if (v.clock24h != GsInverted(s, Settings::kClock12h)) {
            s.SetClock24h(v.clock24h);
            changed = true;
        }
        if (v.amPmShown != GsInverted(s, Settings::kHideAmPm)) {
            s.SetAmPm(v.amPmShown);
            changed = true;
        }
        // A stored unit that no row offered is still equal here, and so is kept unless another row
        // was chosen.
        if (v.unit != s.Main(Settings::kDistanceUnit)) {
            s.SetDistanceUnit(v.unit);
            changed = true;
            // The voice flag as the program hands it to the engine at start.
            if (pgNaviEngine != nullptr && pgVoicePlayer != nullptr) {
                // The engine gets the unit just chosen, with the language and the voice flag taken
                // from the voice player.
                const bool metricVoice = (pgVoicePlayer->CurrentVoice().units & kGsMetricVoice) != 0;
                pgNaviEngine->SetLanguageAndUnits(pgVoicePlayer->GetLanguageIndex(), v.unit, metricVoice);
            }
        }
        if (v.arrivalTime != GsInverted(s, Settings::kTimeBox)) {
            s.SetTimeDisplayMode(v.arrivalTime);
            changed = true;
        }
        // Back to the stored numbering: row 0, small, becomes 1 and row 1, normal, becomes 0,
        // while large stays 2. The map styles below take this form too.
        const uint8_t textSize = GsSwapTextSize(v.textSize);
        if (textSize != s.Main(Settings::kMapViewMode)) {
            s.SetMapViewMode(textSize);
            changed = true;
            if (MapScreenStyles* styles = MapScreenStylesOf(); styles != nullptr) styles->SetTextSize(textSize);
        }
        if (v.vehicleIcon != s.Main(Settings::kVehicleIcon)) {
            s.SetVehicleIcon(v.vehicleIcon);
            changed = true;
            // The map draws the vehicle from this set: the new icon shows
            // on its next paint.
            if (gVehicleIconSet >= 0) nav::CloseImageSet(gVehicleIconSet);
            // The handle is global: the old set is closed before it is overwritten, or it could no
            // longer be released. Icon 2 opens CAR_TRUCK.
            gVehicleIconSet = nav::OpenImageSet(GsVehicleIconSetName(v.vehicleIcon));
        }
        if (v.optionA != GsInverted(s, Settings::kGeneralOptionA)) {
            s.SetGeneralOptionA(v.optionA);
            changed = true;
        }
        if (v.optionB != GsInverted(s, Settings::kGeneralOptionB)) {
            s.SetGeneralOptionB(v.optionB);
            changed = true;
            if (pgMapRenderer != nullptr && pgMapRenderer->frame() != nullptr) {
                // The frame takes the page's sense, 1 for on, not the inverted stored byte.
                pgMapRenderer->frame()->SetShieldOption(static_cast<int8_t>(v.optionB));
            }
        }
        // One save covers all the setters above; with no change nothing is saved.
        if (changed) s.Save();
    }
    while (GetPageCount() > 0) PopPage();
    ShowBusyIcon(false, -1, -1);
}

// These handlers are static, with the page passed as user pointer; the integer extra is the number
// given when the handler was added.
void GeneralSettingsPage::CategoryClicked(void* page, const char*, void*, intptr_t button) {
    static_cast<GeneralSettingsPage*>(page)->OnCategory(static_cast<int32_t>(button));
}

void GeneralSettingsPage::ArrowClicked(void* page, const char*, void*, intptr_t) {
    static_cast<GeneralSettingsPage*>(page)->OnGroupArrow();
}

void GeneralSettingsPage::ChoiceClicked(void* page, const char*, void*, intptr_t row) {
    static_cast<GeneralSettingsPage*>(page)->OnChoice(static_cast<int32_t>(row));
}

void GeneralSettingsPage::InfoClicked(void* page, const char*, void*, intptr_t row) {
    static_cast<GeneralSettingsPage*>(page)->OnInfo(static_cast<int32_t>(row));
}

void GeneralSettingsPage::ClockClicked(void* page, const char*, void*, intptr_t row) {
    static_cast<GeneralSettingsPage*>(page)->OnClock(static_cast<int32_t>(row));
}

void GeneralSettingsPage::AmPmClicked(void* page, const char*, void*, intptr_t) {
    static_cast<GeneralSettingsPage*>(page)->OnAmPm();
}

void GeneralSettingsPage::IconClicked(void* page, const char*, void*, intptr_t icon) {
    static_cast<GeneralSettingsPage*>(page)->OnVehicleIcon(static_cast<int32_t>(icon));
}

void GeneralSettingsPage::ApplyClicked(void* page, const char*, void*, intptr_t) {
    static_cast<GeneralSettingsPage*>(page)->Apply();
}

}  // namespace nav
