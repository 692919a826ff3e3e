/*
 * Builds pages for typing text with on-screen keys, for filling in one field and for showing a
 * list, and turns key clicks into changes of the entry field. A country code or the keyboard
 * setting picks layoutId, and SelectLayout replaces the keys with those of the matching builder.
 * On the entry screen a click reaches OnKey, which edits the field and hands the new text to
 * OnTextChanged, while viewMode decides whether keyboard or result list is visible. The alphabet
 * key opens an AlphabetChooser, whose choice returns through SetAlphabet. layoutId must be set
 * before SelectLayout runs.
 */
#include "nav/ui/keyboard_page.h"

#include <algorithm>

#include "nav/text/text.h"
#include "entry_keys.h"
#include "nav/ui/image_button.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/text_button.h"
#include "nav/ui/text_entry.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"
#include "page_look.h"

namespace nav {

namespace {

using detail::CaptionUnits;

int32_t FontCell() { return Wide() ? 24 : 14; }
// The list tops further down depend on this: a field placed at y = 1 takes the pixels up to 50 or
// 29, and the lists start at 51, 52 or 30.
int32_t FieldHeight() { return Wide() ? 50 : 29; }

// Rows of the full list and their height by screen height.
void ListRows(int32_t rows, int32_t* outRows, int32_t* rowHeight) {
    const int32_t H = gScreenHeight;
    *outRows = rows;
    // Only a request for 8 rows gets the lower row height. Screens neither 480 nor 272 high get
    // one row fewer than asked: 8 become 7 of 27 pixels, 189 in all.
    if (H == 480) {
        *rowHeight = rows == 8 ? 51 : 59;
    } else if (H == 272) {
        *rowHeight = rows == 8 ? 29 : 38;
    } else {
        *outRows = rows - 1;
        *rowHeight = rows == 8 ? 27 : 38;
    }
}

EditField* MakeEntryField(KeyboardPage* page, const char16_t* caption, int32_t length) {
    auto* field = new EditField(page, 1, 1, gScreenWidth - 2, FieldHeight(), caption,
                                CaptionUnits(length), true);
    field->SetFont(kBold, FontCell(), FontCell());
    field->textColour = kBlack565;
    field->backgroundColour = kWhite565;
    return field;
}

TextLabel* MakeTitle(KeyboardPage* page, int32_t width, const char16_t* caption, int32_t length) {
    auto* title = new TextLabel(page, 1, 1, width, FieldHeight(), caption, length);
    title->SetFont(kBold, FontCell(), FontCell());
    title->textColour = kBlack565;
    title->furtherColour = kGrey565;
    title->backgroundColour = kWhite565;
    title->align = 1;
    title->indentX = 0;
    title->offsetY = 0;
    title->roundFrame = true;
    return title;
}

int DefaultKeyboardSetting() { return 0; }

}  // namespace

// LatinLayout calls this without a null check, so it must always point to a function. The default
// answers 0, which selects layout 5.
int (*gKeyboardSetting)() = &DefaultKeyboardSetting;

KeySizes KeySizesFor(int32_t screenWidth, int32_t screenHeight, bool withOk) {
    const bool wide = screenWidth == 800;
    KeySizes s;
    s.x0 = 5;
    // Pages without an OK key start lower to leave room for the match list under the field; the
    // Latin pages with one need the height for a fifth row.
    s.y0 = wide ? (withOk ? 70 : 150) : (withOk ? 39 : 84);
    s.keyWidth = wide ? 78 : 46;
    s.cyrillicWidth = wide ? 65 : 38;
    // Chosen so that the rows fit: at a height of 272, four rows from 84 and five rows from 39
    // both end at 263, as 84 + 4 * 44 + 3 = 39 + 5 * 44 + 4.
    s.keyHeight = screenHeight == 480 ? 78 : screenHeight <= 240 ? (withOk ? 37 : 36) : 44;
    s.fontCell = wide ? 32 : 22;
    if (screenWidth < 480) {
        // Ten Latin or twelve Cyrillic keys across 320 pixels, and every last
        // row (at most nine Latin or ten Cyrillic widths) ends left of the
        // close button in the bottom right corner.
        s.keyWidth = 29;
        s.cyrillicWidth = 25;
        s.fontCell = 18;
    }
    return s;
}

KeyboardPage::KeyboardPage(Widget* parent, bool withCloseButton, bool enabled)
    : Page(parent, withCloseButton, enabled) {}

KeyboardPage::~KeyboardPage() = default;

// Ignores the change OnKey reports: whether it was a backspace, the new text and its length.
void KeyboardPage::OnTextChanged(bool, const char16_t*, int32_t) {}

// Setting 1 selects layout 4 with the letters in alphabetical order, any other value layout 5 with
// rows starting Q, A and Z.
uint8_t KeyboardPage::LatinLayout() { return gKeyboardSetting() == 1 ? 4 : 5; }

// The ids are those SelectLayout switches on: 688 gives 11, which BuildSerbianKeys draws. A code
// not listed gets the Latin layout of the current setting.
uint8_t KeyboardPage::LayoutForCountry(int32_t countryCode) {
    switch (countryCode) {
        case 100: return 10;
        case 807: return 12;
        case 688: return 11;
        case 300: return 13;
        case 643: return 8;
        default: return LatinLayout();
    }
}

// The inverse of kIds in SetAlphabet, used to mark the current row in the chooser. Both Latin
// layouts and any unlisted id give 0, so a new alphabet needs an entry in both places.
int32_t KeyboardPage::AlphabetIndexOf(uint8_t layoutId) {
    switch (layoutId) {
        case 8: return 5;
        case 10: return 1;
        case 11: return 2;
        case 12: return 3;
        case 13: return 4;
        default: return 0;
    }
}

// Each number must equal the keys its builder makes, since KeyPlacer stops at this count and a
// smaller one would drop the last keys. Layout 10, for example, has 10 + 1 + 11 + 1 + 11 + 1 + 10
// = 45.
int32_t KeyboardPage::KeyCountOf(uint8_t layoutId, bool withOk) {
    if (withOk) {
        switch (layoutId) {
            case 2: return 14;
            case 4:
            case 5: return 39;
            default: return 0;
        }
    }
    switch (layoutId) {
        case 4:
        case 5: return 39;
        case 8: return 46;
        case 10: return 45;
        case 11:
        case 12: return 44;
        case 13: return 38;
        default: return 0;
    }
}

// Creates two views in the same place: field, matches and keys for typing, title and results for
// the list. SelectLayout comes last because it ends by showing one view and hiding the other,
// which needs the widgets to exist.
void KeyboardPage::BuildEntryScreen(int32_t countryCode, const char16_t* caption, int32_t length,
                                    int32_t rows) {
    const bool wide = Wide();
    const int32_t W = gScreenWidth, H = gScreenHeight;
    layoutId = LayoutForCountry(countryCode);

    entryField = MakeEntryField(this, caption, length);
    entryField->SetKeyboardMode(layoutId);

    int32_t iw = 0, ih = 0;
    // Measured first, because the match list is narrowed by the button's picture width to leave
    // room for it at the right.
    GetImageSize(gMenuImageSet, 45, &iw, &ih);
    matchList = new MatchList(this, wide ? 12 : W == 480 ? 6 : 12, wide ? 62 : 40, W - iw - 20,
                              wide ? ih : 40, gMenuImageSet, 2, true);
    matchList->rowHeight = wide ? 30 : 18;
    matchList->SetFontSize(FontCell(), FontCell());
    matchList->SetHighlightColour(kBlue565);

    listButton = new ImageButton(this, W - iw - 6, wide ? 65 : 37, iw, ih, gMenuImageSet, 0, true);
    listButton->SetImages(45, 46, 45, 45);

    int32_t listRows = rows, rowHeight = 0;
    ListRows(rows, &listRows, &rowHeight);

    titleLabel = MakeTitle(this, W - 89, caption, length);

    // Ends flush with the right edge: at W = 800 the title covers x = 1 to 711 and the button 714
    // to 799.
    keyboardButton = new ImageButton(this, (W - 89) + 3, 0, 86, wide ? 50 : 30, gMenuImageSet, 3, true);
    keyboardButton->SetImages(196, 204, 196, 196);
    keyboardButton->SetTextColours(kBlack565, kBlack565, kBlack565, kBlack565);
    keyboardButton->captionColours[ImageButton::kNormal] = kWhite565;
    keyboardButton->captionColours[ImageButton::kPressed] = kBlue565;
    keyboardButton->captionColours[ImageButton::kFocused] = kWhite565;
    keyboardButton->captionColours[ImageButton::kDisabled] = kGrey565;
    keyboardButton->backgroundColour = kBlack565;
    keyboardButton->SetIcon(47, 47);

    const int32_t ly = wide ? 52 : 30;
    resultList = new ListCtrl(this, 0, ly, W, H - ly, gMenuImageSet, listRows, 1, false, true);
    resultList->rowHeight = rowHeight;
    resultList->SetFontSize(FontCell(), FontCell());
    resultList->SetHighlightColour(kBlue565);

    SelectLayout(false);
}

void KeyboardPage::BuildEntryField(const char16_t* caption, int32_t length,
                                   EventHandlerFn callback, int32_t extra, bool withLetters,
                                   int32_t separator) {
    // On a 320 by 240 screen nothing is built and entryField stays as it was; the key handlers
    // test it for null.
    if (gScreenWidth == 320 && gScreenHeight == 240) return;
    // The callback and the separator flag are stored before SelectLayout, as the OK and space keys
    // read them while being made.
    okCallback = callback;
    okExtra = extra;
    layoutId = withLetters ? LatinLayout() : 2;
    separatorFlag = static_cast<int8_t>(separator);
    entryField = MakeEntryField(this, caption, length);
    // Shown here because SelectLayout(true) returns before UpdateKeyVisibility.
    entryField->Show();
    entryField->SetKeyboardMode(layoutId);
    SelectLayout(true);
}

void KeyboardPage::BuildList(const char16_t* caption, int32_t length, int32_t rows, bool highlight) {
    const bool wide = Wide();
    const int32_t W = gScreenWidth, H = gScreenHeight;
    int32_t listRows = rows, rowHeight = 0;
    ListRows(rows, &listRows, &rowHeight);
    titleLabel = MakeTitle(this, W - 2, caption, length);
    // This page has no keys and no second view, so title and list are shown directly.
    titleLabel->Show();
    const int32_t ly = wide ? 51 : 30;
    resultList = new ListCtrl(this, 0, ly, W, H - ly, gMenuImageSet, listRows, 0, true, true);
    resultList->rowHeight = rowHeight;
    RichList::SetFonts(resultList, "VERA_SANS_IB", FontCell(), FontCell(), kGrey565, kGrey565);
    if (highlight) {
        resultList->SetHighlightMode(1, kBold, wide ? 20 : 10, wide ? 20 : 10, kGrey565);
    }
    resultList->Show();
}

void KeyboardPage::SelectLayout(bool withOk) {
    // Clears all slots and not just the first keyCount, so that a shorter new layout leaves no
    // pointer to a destroyed key behind.
    for (int i = 0; i < kMaxKeys; ++i) {
        if (keys[i] != nullptr) keys[i]->Destroy();
        keys[i] = nullptr;
    }
    keyCount = 0;
    const KeySizes s = KeySizesFor(gScreenWidth, gScreenHeight, withOk);
    // KeyPlacer takes keyCount as its limit, so it must be set before the builder runs; at 0 no
    // key would be made.
    keyCount = static_cast<uint8_t>(KeyCountOf(layoutId, withOk));
    if (withOk) {
        switch (layoutId) {
            case 4: BuildLatinKeysOkA(this, s.x0, s.y0, s.keyWidth, s.keyHeight, s.fontCell); break;
            case 5: BuildLatinKeysOkB(this, s.x0, s.y0, s.keyWidth, s.keyHeight, s.fontCell); break;
            case 2: BuildDigitKeys(this, s.x0); break;
            default: break;
        }
        // The builders have already shown these keys, and a page with an OK key has no list view
        // to switch to.
        return;
    }
    switch (layoutId) {
        case 4: BuildLatinKeysA(this, s.x0, s.y0, s.keyWidth, s.keyHeight, s.fontCell); break;
        case 5: BuildLatinKeysB(this, s.x0, s.y0, s.keyWidth, s.keyHeight, s.fontCell); break;
        case 8: BuildRussianKeys(this, s.x0, s.y0, s.cyrillicWidth, s.keyHeight, s.fontCell); break;
        case 10: BuildBulgarianKeys(this, s.x0, s.y0, s.cyrillicWidth, s.keyHeight, s.fontCell); break;
        case 11: BuildSerbianKeys(this, s.x0, s.y0, s.cyrillicWidth, s.keyHeight, s.fontCell); break;
        case 12: BuildMacedonianKeys(this, s.x0, s.y0, s.cyrillicWidth, s.keyHeight, s.fontCell); break;
        case 13: BuildGreekKeys(this, s.x0, s.y0, s.keyWidth, s.keyHeight, s.fontCell); break;
        default: break;
    }
    // Builders show every key they make, so a rebuild while the list is in view relies on this to
    // hide them again.
    UpdateKeyVisibility();
}

void KeyboardPage::UpdateKeyVisibility() {
    if (viewMode > 1) return;
    const bool keyboard = viewMode == 0;
    // Null is allowed because a page need not have all of these widgets, and a keys slot may be
    // empty.
    auto show = [](Widget* w, bool on) {
        if (w == nullptr) return;
        if (on) {
            w->Show();
        } else {
            w->Hide();
        }
    };
    show(titleLabel, !keyboard);
    show(keyboardButton, !keyboard);
    show(resultList, !keyboard);
    show(entryField, keyboard);
    show(matchList, keyboard);
    show(listButton, keyboard);
    for (int i = 0; i < keyCount; ++i) show(keys[i], keyboard);
}

void KeyboardPage::OnKey(char16_t key) {
    // A result of 0 from InputChar ends the key press here, without a call to OnTextChanged.
    if (entryField == nullptr || entryField->InputChar(key) == 0) return;
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    OnTextChanged(key == TextEntry::kBackspace, entryField->GetText(), entryField->GetLength());
    ShowBusyIcon(false, -1, -1);
}

// The click handler gets the page as a plain pointer and the character in extra, as
// KeyPlacer::Finish registered them.
void KeyboardPage::OnKeyClicked(void* page, const char*, void*, intptr_t extra) {
    static_cast<KeyboardPage*>(page)->OnKey(static_cast<char16_t>(extra));
}

// Unlike OnKey this shows no busy icon and reports no change; on pages with an OK key the text is
// acted on through okCallback.
void KeyboardPage::InsertKey(void* page, const char*, void*, intptr_t extra) {
    auto* p = static_cast<KeyboardPage*>(page);
    if (p->entryField != nullptr) p->entryField->InputChar(static_cast<char16_t>(extra));
}

void KeyboardPage::OnAlphabetKey(void* page, const char*, void*, intptr_t) {
    static_cast<KeyboardPage*>(page)->OpenAlphabetChooser();
}

// The chooser clears the page's pointer to it when it closes.
void KeyboardPage::OpenAlphabetChooser() {
    chooser = new AlphabetChooser(this, AlphabetIndexOf(layoutId));
    chooser->Show();
}

void KeyboardPage::SetAlphabet(int32_t index) {
    // Indexed by chooser row. The 0 in front is never used as an id, since row 0 asks LatinLayout
    // instead.
    static constexpr uint8_t kIds[6] = {0, 10, 11, 12, 13, 8};
    if (index < 0 || index > 5) return;
    const uint8_t id = index == 0 ? LatinLayout() : kIds[index];
    // Picking the current alphabet again keeps the existing keys.
    if (id == layoutId) return;
    layoutId = id;
    // Only layouts without an OK key have an alphabet key, hence false.
    SelectLayout(false);
}

// ---- Alphabet chooser -------------------------------------------------------------

AlphabetChooser::AlphabetChooser(KeyboardPage* page, int32_t currentIndex)
    : Widget(page, 0, 0, gScreenWidth, gScreenHeight, true), page_(page) {
    Build(currentIndex);
}

// Lays out one radio button and one caption per row in a box centred on the screen. The row number
// is passed to the click handler and on to SetAlphabet as its index, so the captions must stay in
// the order of kIds.
void AlphabetChooser::Build(int32_t current) {
    static constexpr const char* kCaptions[kRows] = {"ABC", "Bulgarian - ", "Serbian - ",
                                                      "Macedonian - ", "Greek - ", "Russian - "};
    int32_t iw = 0, ih = 0;
    GetImageSize(gMenuImageSet, 51, &iw, &ih);
    boxWidth = gScreenWidth / 2;
    boxHeight = 6 * ih;
    boxX = (gScreenWidth - boxWidth) / 2;
    boxY = (gScreenHeight - boxHeight) / 2;
    const int32_t font = Wide() ? 24 : 14;
    for (int32_t i = 0; i < kRows; ++i) {
        const int32_t y = boxY + i * ih;
        auto* radio = new ImageButton(this, boxX, y, iw, ih, gMenuImageSet, 0, true);
        radio->SetImages(51, 51, 51, 51);
        radio->SetSelectedMark(52, -1, -1);
        radio->Show();
        radio->AddEventHandler("clicked", this, &AlphabetChooser::OnButtonClicked, i);
        radios[i] = radio;

        char16_t caption[64] = {};
        size_t n = Utf8ToUtf16(kCaptions[i], std::span<char16_t>(caption, 64));
        if (i > 0) {
            // The caption ends with three sample letters: row 4 gets ΑΒΓ and the other rows after
            // the first get АБВ. The test n + 1 < 64 keeps room for the final zero.
            const char16_t first = i == 4 ? u'\u0391' : u'\u0410';
            for (int k = 0; k < 3 && n + 1 < 64; ++k) caption[n++] = static_cast<char16_t>(first + k);
        }
        auto* text = new TextButton(this, boxX + iw + 5, y, boxWidth - iw - 5, ih, caption,
                                    static_cast<int32_t>(n), true);
        text->vAlign = 1;
        text->SetFont(kBold, font, font);
        text->captionColours[0] = kBlack565;
        text->captionColours[1] = kBlue565;
        text->captionColours[2] = kBlack565;
        text->captionColours[3] = kGrey565;
        text->backgroundColour = kSilver565;
        text->selectedCaptionColour = kWhite565;
        text->selectedBackgroundColour = -1;
        text->Show();
        // The caption has the same handler and row number as its radio button, so a click on
        // either chooses the row.
        text->AddEventHandler("clicked", this, &AlphabetChooser::OnButtonClicked, i);
        captions[i] = text;
        if (i == current) {
            radio->SetSelected(true);
            text->SetSelected(true);
        }
    }
}

// Applies the choice while page_ can still be reached through self, then drops the page's pointer.
// Destroy comes last, as self must not be used after it.
void AlphabetChooser::OnButtonClicked(void* chooser, const char*, void*, intptr_t extra) {
    auto* self = static_cast<AlphabetChooser*>(chooser);
    self->page_->SetAlphabet(static_cast<int32_t>(extra));
    if (self->page_->chooser == self) self->page_->chooser = nullptr;
    self->Destroy();
}

// The order matters: the shade over the whole screen first, then the box, then its frame. The box
// reaches 3 pixels beyond the rows and the frame 2, which leaves a silver rim of one pixel outside
// the black line.
int32_t AlphabetChooser::OnPaint(const WndMsg&) {
    SetColour(kBlack565);
    FillRectAlpha(0, 0, width(), height(), 10, 100);
    SetColour(kSilver565);
    FillRect(boxX - 3, boxY - 3, boxWidth + 6, boxHeight + 6);
    SetColour(kBlack565);
    DrawRect(boxX - 2, boxY - 2, boxWidth + 4, boxHeight + 4);
    return 0;
}

// Clears the pointer also when the chooser is destroyed without a click, so the page is not left
// pointing to it.
int32_t AlphabetChooser::OnDestroy(const WndMsg& msg) {
    if (page_->chooser == this) page_->chooser = nullptr;
    return Widget::OnDestroy(msg);
}

}  // namespace nav
