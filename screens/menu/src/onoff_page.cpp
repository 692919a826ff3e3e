/*
 * Offers a two-row on/off choice for a single setting and writes it back when confirmed. A Binding
 * supplies the title text, a reader for the stored byte and a writer, so the pages at the end
 * differ just in what they pass in. The constructor turns the stored byte into on_, a tap on a row
 * goes through OnRow() to Choose(), and the main button goes through OnApply() to Apply(), which
 * saves and leaves. Row 0 means on and row 1 off, while the stored byte is the reverse of on_.
 */
#include "nav/screens/menu/onoff_page.h"

#include "nav/shell/display.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/text_button.h"
#include "nav/ui/toolkit.h"
#include "nav/userdata/settings.h"

namespace nav {

namespace {

constexpr int32_t kOnOffRadioFrame = 51;
constexpr int32_t kOnOffMarkFrame = 52;
constexpr int32_t kOnOffOnText = 118;
constexpr int32_t kOnOffWarningFilterText = 223;
constexpr int32_t kOnOffAutoZoomText = 22;
constexpr int32_t kOnOffKeyboardText = 161;
constexpr uint16_t kOnOffSilver = Display::PackColour(192, 192, 192);

const char* OnOffText(int32_t id) {
    // A missing text becomes an empty string, so the caption is built from a valid pointer.
    const char* t = GetText(id);
    return t != nullptr ? t : "";
}

}  // namespace

void OnOffRows::ShowChoice(uint8_t on) {
    for (int32_t row = 0; row < 2; ++row) {
        // Row 0 is selected for on = 1 and row 1 for on = 0. Any other value selects neither: a
        // stored byte of 2 wraps to on = 255, and the last test keeps row 1 from being marked for
        // it.
        const bool selected = (row == 0) == (on == 1) && on <= 1;
        if (radios[row] != nullptr) radios[row]->SetSelected(selected);
        if (captions[row] != nullptr) captions[row]->SetSelected(selected);
    }
}

OnOffRows BuildOnOffRows(ListPage* page, uint16_t focusedCaptionColour, void* user, EventHandlerFn onRow) {
    const int32_t W = gScreenWidth, H = gScreenHeight;
    const bool wide = W == 800;
    int32_t radioW = 0, radioH = 0;
    page->GetImageSize(gMenuImageSet, kOnOffRadioFrame, &radioW, &radioH);
    // Three layouts: 800 wide, 480 wide and the rest. The row start also looks at the height, so a
    // 272-line screen begins at 55 and a lower one at 40.
    const int32_t x = wide ? 301 : W == 480 ? 185 : 115;
    const int32_t firstY = wide ? 93 : H == 272 ? 55 : 40;
    const int32_t step = wide ? 85 : 50;
    const int32_t font = wide ? 24 : 14;

    OnOffRows rows;
    for (int32_t row = 0; row < 2; ++row) {
        const int32_t y = firstY + row * step;
        auto* radio = new ImageButton(page, x, y, radioW, radioH, gMenuImageSet, 0, true);
        radio->SetImages(kOnOffRadioFrame, kOnOffRadioFrame, kOnOffRadioFrame, kOnOffRadioFrame);
        radio->SetSelectedMark(kOnOffMarkFrame, -1, -1);
        radio->Show();
        // Circle and caption carry the same handler and row number, so a tap on either makes the
        // same choice.
        radio->AddEventHandler("clicked", user, onRow, row);
        rows.radios[row] = radio;

        // The off text has to follow the on text in the table, because row 1 asks for id 118 + 1.
        auto* caption = new TextButton(page, x + radioW + 5, y + 5, wide ? 300 : 200, wide ? 40 : 20,
                                       OnOffText(kOnOffOnText + row), true);
        caption->hAlign = 1;
        caption->SetFont("VERA_SANS_B", font, font);
        caption->captionColours[ImageButton::kNormal] = kBlack565;
        caption->captionColours[ImageButton::kPressed] = kBlue565;
        caption->captionColours[ImageButton::kFocused] = focusedCaptionColour;
        caption->captionColours[ImageButton::kDisabled] = kGrey565;
        caption->backgroundColour = kOnOffSilver;
        caption->selectedCaptionColour = kWhite565;
        caption->selectedBackgroundColour = -1;
        caption->Show();
        caption->AddEventHandler("clicked", user, onRow, row);
        rows.captions[row] = caption;
    }
    return rows;
}

OnOffPage::OnOffPage(Widget* parent, const Binding& binding) : ListPage(parent, true, true), binding_(binding) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);

    // Without settings or a reader the byte counts as 0, which shows the option as on. A stored 1
    // gives on_ = 0.
    const uint8_t stored =
        pgSettings != nullptr && binding_.readStored != nullptr ? binding_.readStored(*pgSettings) : 0;
    on_ = static_cast<uint8_t>(1 - stored);

    const int32_t categoryIds[] = {binding_.categoryText};
    BuildOptionList(this, 1, categoryIds, 1);
    mainButton->AddEventHandler("clicked", this, &OnOffPage::OnApply, 0);

    rows_ = BuildOnOffRows(this, binding_.focusedCaptionColour, this, &OnOffPage::OnRow);
    rows_.ShowChoice(on_);
    ShowBusyIcon(false, -1, -1);
}

OnOffPage::~OnOffPage() = default;

int32_t OnOffPage::OnPaint(const WndMsg& msg) {
    ListPage::OnPaint(msg);
    DrawListPanel(this);
    return 0;
}

void OnOffPage::Choose(int32_t row) {
    // Other row numbers are ignored, so on_ becomes 1 or 0 here and nothing else.
    if (row != 0 && row != 1) return;
    on_ = static_cast<uint8_t>(1 - row);
    rows_.ShowChoice(on_);
}

void OnOffPage::Apply() {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    // Without settings or with an incomplete binding nothing is written, yet the pages still
    // close.
    if (pgSettings != nullptr && binding_.readStored != nullptr && binding_.store != nullptr) {
        // The byte keeps 1 - on.
        if (on_ != static_cast<uint8_t>(1 - binding_.readStored(*pgSettings))) {
            // Reached only when the choice differs from the stored byte, which spares a save when
            // OK is pressed unchanged. The comparison is made in eight bits because on_ was
            // wrapped the same way. The writer receives on_ itself, not the reversed byte.
            binding_.store(*pgSettings, on_);
            pgSettings->Save();
        }
    }
    while (GetPageCount() > 0) PopPage();
    ShowBusyIcon(false, -1, -1);
}

void OnOffPage::OnRow(void* page, const char*, void*, intptr_t row) {
    static_cast<OnOffPage*>(page)->Choose(static_cast<int32_t>(row));
}

void OnOffPage::OnApply(void* page, const char*, void*, intptr_t) { static_cast<OnOffPage*>(page)->Apply(); }

// ---- Warning filter --------------------------------------------------------------------

WarningFilterPage::WarningFilterPage(Widget* parent)
    : OnOffPage(parent, Binding{kOnOffWarningFilterText,
                                [](const Settings& s) { return s.Main(Settings::kCameraFilter); },
                                [](Settings& s, uint8_t on) { s.SetCameraFilter(on); }, kBlack565}) {}

// ---- Automatic zoom and keyboard layout --------------------------------------------------

AutoZoomPage::AutoZoomPage(Widget* parent)
    : OnOffPage(parent, Binding{kOnOffAutoZoomText, [](const Settings& s) { return s.Main(Settings::kAutoZoom); },
                                [](Settings& s, uint8_t on) { s.SetAutoZoom(on); }, kBlack565}) {}

// Works like the other two pages, but its focused caption turns white where theirs stays black.
KeyboardLayoutPage::KeyboardLayoutPage(Widget* parent)
    : OnOffPage(parent, Binding{kOnOffKeyboardText, [](const Settings& s) { return s.Main(Settings::kKeyboard); },
                                [](Settings& s, uint8_t on) { s.SetKeyboardLayout(on); }, kWhite565}) {}

}  // namespace nav
