/*
 * Builds and runs two keyboard pages: one for typing a text, one for typing a number with a unit.
 * Each page creates its keys once, and each key carries its index as the extra value of its click
 * handler. A static handler turns the click back into a member call, which either sends a key
 * number to the shared edit field, changes the shown key group or ends the entry. On the text
 * page, the page mode, the field's keyboard mode and the visible captions have to change together.
 * Results are stored in members before Destroy; a refused entry hides the page, opens a message
 * box and keeps the page.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "entry_keys.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/entry_pages.h"
#include "nav/ui/keyboard_page.h"
#include "nav/ui/message_box.h"
#include "nav/ui/text_entry.h"
#include "nav/ui/text_label.h"
#include "page_look.h"

namespace nav {

namespace {

using detail::CaptionUnits;
using detail::KeyRow;
using detail::MakeKey;

// Bounds both the converted title buffer and, less one, the text a page starts with.
constexpr int32_t kTitleUnits = 256;

// Null text gives an empty string, so callers can pass titles and table texts without a check. The
// result holds at most kTitleUnits units, because the conversion writes into a buffer of that
// size.
std::u16string FromUtf8(const char* text) {
    char16_t buffer[kTitleUnits] = {};
    const size_t n = text != nullptr ? Utf8ToUtf16(text, std::span<char16_t>(buffer)) : 0;
    return std::u16string(buffer, n);
}

// A null caption selects the icon frames 49 and 50 in place of text, which is how the tables below
// mark backspace. Other captions must end in a zero unit, since their length is measured here.
void SetCaption(ImageButton* key, const char16_t* caption) {
    if (caption == nullptr) {
        key->SetIcon(49, 50);
    } else {
        key->SetTextW(caption, static_cast<int32_t>(std::char_traits<char16_t>::length(caption)),
                      nullptr);
    }
}

// Null slots are skipped, so a group can be switched even when some of its keys do not exist.
void ShowGroup(ImageButton* const* keys, int32_t n, bool on) {
    for (int32_t i = 0; i < n; ++i) {
        if (keys[i] == nullptr) continue;
        if (on) {
            keys[i]->Show();
        } else {
            keys[i]->Hide();
        }
    }
}

// Captions; null is the backspace key.
constexpr const char16_t* kSmallLetters[29] = {
    u"A", u"B", u"C", u"D", u"E", u"F", u"G", u"H", u"I", u"J", u"K", u"L", u"M", u"N", u"O",
    u"P", u"Q", u"R", u"S", u"T", u"U", u"V", u"W", u"X", u"Y", u"Z", u" ", u"123", nullptr};
// The position in the table is the key index OnDigitKey gets: "1" is index 0, "0" is index 9, and
// 10 to 12 are "&", the switch to letters and backspace.
constexpr const char16_t* kSmallDigits[13] = {u"1", u"2", u"3", u"4", u"5", u"6",   u"7",
                                              u"8", u"9", u"0", u"&", u"ABC", nullptr};
// Digits take 0 to 9 and letters 10 to 35 in alphabetical order. The last four entries, 36 to 39,
// are "&", the switch to accented letters, space and backspace; OnLatinKey tests for the last
// three by number.
constexpr const char16_t* kLatinA[40] = {
    u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"0", u"A", u"B", u"C", u"D",
    u"E", u"F", u"G", u"H", u"I", u"J", u"K", u"L", u"M", u"N", u"O", u"P", u"Q", u"R",
    u"S", u"T", u"U", u"V", u"W", u"X", u"Y", u"Z", u"&", u"ÄËÖ", u" ", nullptr};
// The same 40 keys in QWERTY order. The last four entries stay at the same indexes as in kLatinA,
// so OnLatinKey can serve both tables.
constexpr const char16_t* kLatinB[40] = {
    u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"0", u"Q", u"W", u"E", u"R",
    u"T", u"Y", u"U", u"I", u"O", u"P", u"A", u"S", u"D", u"F", u"G", u"H", u"J", u"K",
    u"L", u"Z", u"X", u"C", u"V", u"B", u"N", u"M", u"&", u"ÄËÖ", u" ", nullptr};

}  // namespace

// ---- Text keyboard page -----------------------------------------------------------

TextKeyboardPage::TextKeyboardPage(Widget* parent, const char* title, const char16_t* text,
                                   int32_t length)
    : Page(parent, true, true) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    const std::u16string t = FromUtf8(title);
    SetText(t.data(), static_cast<int32_t>(t.size()), text, length);
    ShowBusyIcon(false, -1, -1);
}

// Decides which key groups Build creates: the Latin and accented groups here, the small letter and
// digit groups otherwise. BuildKeys asks again and touches only the groups of that answer.
bool TextKeyboardPage::Large() const { return gScreenWidth == 480 || gScreenWidth == 800; }

void TextKeyboardPage::SetText(const char16_t* title, int32_t titleLength, const char16_t* text,
                               int32_t length) {
    // The mode has to be set before Build, which takes key widths, row starts and the field's
    // keyboard mode from it. BuildKeys comes last because it writes captions on keys Build has
    // created.
    mode = Large() ? KeyboardPage::LatinLayout() : 0;
    // Marks the starting text as a suggestion: OK accepts it as it is, while the first typed key
    // replaces it.
    preFilled = true;
    Build(title, titleLength, text, length);
    BuildKeys();
    // Stays 0 until OnOk stores a text, so a zero length means that nothing was entered.
    resultLength = 0;
}

// Removes one pair of markers and keeps the character between them. With "A&pB&C" the marker
// starts at 1 and closes at 4, and the result is "ABC".
std::u16string TextKeyboardPage::StripMarkup(const char16_t* text, int32_t length) {
    std::u16string s(text, static_cast<size_t>(std::max(length, 0)));
    // The test i + 1 < size covers the read of the next unit and also ends the loop at once for an
    // empty string.
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] != u'&') continue;
        const char16_t x = s[i + 1];
        if (x != u'p' && x != u'b' && x != u's') continue;
        // Only a whole "&xC&" is markup; the text around it stays.
        if (i + 3 < s.size() && s[i + 3] == u'&') {
            // The closing unit goes first. Erasing the two leading units first would shift it to
            // another position.
            s.erase(i + 3, 1);
            s.erase(i, 2);
        }
        // The first "&" followed by p, b or s ends the search, whether or not it was closed. Other
        // "&" units are passed over, so a plain "&" in a name does not stop the scan.
        break;
    }
    return s;
}

// Creates the child widgets for one of two layouts. Large screens show the title inside the edit
// field; small ones use a separate label above it. Captions for the character keys are left to
// BuildKeys.
void TextKeyboardPage::Build(const char16_t* title, int32_t titleLength, const char16_t* text,
                             int32_t length) {
    const bool wide = gScreenWidth == 800;
    const int32_t W = gScreenWidth, H = gScreenHeight;
    // The name as the page keeps it: at most 255 units.
    const int32_t n = text != nullptr ? std::clamp(length, 0, kTitleUnits - 1) : 0;
    const std::u16string initial(text != nullptr ? text : u"", static_cast<size_t>(n));
    const int32_t c = wide ? 146 : 86;
    // The title area and the OK key share the top row with one-pixel gaps. At width 480, c is 86
    // and d is 391: the title covers 1 to 391, OK starts at 393 and ends at 478.
    const int32_t d = W - c - 3;
    const int32_t fieldH = wide ? 50 : 29;
    const int32_t font = wide ? 24 : 14;

    if (Large()) {
        entryField = new EditField(this, 1, 1, d, fieldH, title, CaptionUnits(titleLength), true);
        entryField->SetFont(kBold, font, font);
        entryField->textColour = kBlack565;
        entryField->backgroundColour = kWhite565;
        entryField->Show();
        entryField->SetKeyboardMode(mode);
        // The markers are taken out before the field gets the name, so its length has to be read
        // again from the stripped string and not from n.
        const std::u16string name = StripMarkup(initial.data(), n);
        entryField->SetTextW(name.data(), static_cast<int32_t>(name.size()));
    } else {
        titleLabel = new TextLabel(this, 1, 1, d, 29, title, titleLength);
        titleLabel->SetFont(kBold, 14, 14);
        titleLabel->textColour = kBlack565;
        titleLabel->furtherColour = kGrey565;
        titleLabel->backgroundColour = kWhite565;
        titleLabel->align = 1;
        titleLabel->indentX = 0;
        titleLabel->offsetY = 0;
        titleLabel->roundFrame = true;
        titleLabel->Show();
    }

    okButton = new ImageButton(this, d + 2, 1, c, fieldH, gMenuImageSet, 3, true);
    okButton->SetImages(196, 204, 196, 196);
    okButton->SetTextColours(kBlack565, kBlack565, kBlack565, kBlack565);
    okButton->SetText(GetText(48), nullptr);
    okButton->SetFont(kBold, font, font);
    okButton->captionColours[ImageButton::kNormal] = kWhite565;
    okButton->captionColours[ImageButton::kPressed] = kBlue565;
    okButton->captionColours[ImageButton::kFocused] = kWhite565;
    okButton->captionColours[ImageButton::kDisabled] = kGrey565;
    okButton->backgroundColour = kBlack565;
    okButton->Show();
    // The page is registered as the handler's object, so the static function can cast the pointer
    // back. The extra value is not used for this key.
    okButton->AddEventHandler("clicked", this, &TextKeyboardPage::OnOkClicked, 0);

    // Letters and digits are laid over the same area from (5, 83). Both groups exist from the
    // start and ShowGroup decides which one is visible.
    if (!Large()) {
        entryField = new EditField(this, 12, 38, 260, 40, nullptr, 0, true);
        entryField->SetFont(kBold, font, font);
        entryField->textColour = kBlack565;
        entryField->backgroundColour = kWhite565;
        entryField->frame = false;
        entryField->SetKeyboardMode(mode);
        entryField->SetTextW(initial.data(), n);
        entryField->Show();

        const int32_t h = H > 240 ? 44 : H == 240 ? 37 : 36;
        KeyRow row{5, 83, h};
        for (int32_t i = 0; i < kSmallLetterKeys; ++i) {
            // Three rows of eight letters, then Y, Z, space, the switch key and backspace. The
            // last two get fixed starts: 122 + 77 is 199, one pixel short of backspace at 200.
            if (i == 8 || i == 16 || i == 24) row.Next(5);
            int32_t kw = 38;
            if (i == 27) {
                row.x = 122;
                kw = 77;
            } else if (i == 28) {
                row.x = 200;
                kw = 70;
            }
            letterKeys[i] = MakeKey(this, row.x, row.y, kw, h, 22);
            letterKeys[i]->AddEventHandler("clicked", this, &TextKeyboardPage::OnLetterClicked, i);
            row.Advance(kw);
        }
        row = KeyRow{5, 83, h};
        for (int32_t i = 0; i < kSmallDigitKeys; ++i) {
            // Three digits to a row. From index 9 on, the last row holds four keys of widths 80,
            // 40, 72 and 70.
            if (i == 3 || i == 6 || i == 9) row.Next(5);
            const int32_t kw = i == 9 ? 80 : i == 10 ? 40 : i == 11 ? 72 : i == 12 ? 70 : 103;
            digitKeys[i] = MakeKey(this, row.x, row.y, kw, h, 22);
            digitKeys[i]->AddEventHandler("clicked", this, &TextKeyboardPage::OnDigitClicked, i);
            row.Advance(kw);
        }
        // The Latin and accented keys are not created on this path, so code that uses them has to
        // check the layout or the mode first.
        return;
    }

    // Ten keys make a full row: 10 * 46 is 460 of 480 pixels, and 10 * 78 is 780 of 800.
    const int32_t w0 = wide ? 78 : 46;
    const int32_t h = wide ? 80 : H > 240 ? 44 : H == 240 ? 37 : 36;
    const int32_t y0 = wide ? 59 : 38;
    const int32_t cell = wide ? 32 : 22;
    const int32_t half = w0 / 2;
    const int32_t x0 = 5;
    // Latin keys of the page's first arrangement; the widths and starts
    // follow the mode, captions come with BuildKeys.
    const bool qwerty = mode == 5;
    // Each entry is the index of a row's first key, and the sixth closes the last row. QWERTY rows
    // hold 10, 10, 9, 8 and 3 keys; the alphabetical ones hold 10, 10, 10, 8 and 2.
    const int32_t firsts[6] = {0, 10, 20, qwerty ? 29 : 30, qwerty ? 37 : 38, 40};
    // QWERTY rows are staggered: the third starts half a key to the right, the fourth a whole key
    // and the fifth one and a half.
    const int32_t starts[5] = {x0, x0, qwerty ? x0 + half : x0, qwerty ? x0 + w0 : x0,
                               qwerty ? x0 + w0 + half : x0};
    KeyRow row{x0, y0, h};
    for (int32_t r = 0; r < 5; ++r) {
        if (r > 0) row.Next(starts[r]);
        row.x = starts[r];
        for (int32_t i = firsts[r]; i < firsts[r + 1]; ++i) {
            int32_t kw = w0;
            if (qwerty) {
                // The wide keys of the last QWERTY row are counted in half keys. At w0 = 46, half
                // is 23, which gives 70 pixels for the switch key and 140 each for space and
                // backspace.
                if (i == 37) kw = 3 * half + 1;
                if (i == 38 || i == 39) kw = 6 * half + 2;
            } else {
                // Wide keys span several columns plus the pixels between them. At w0 = 46 the
                // switch key is 3 * 46 + 2 = 140 wide, which fills the row after seven single
                // keys.
                if (i == 37) kw = 3 * w0 + 2;
                if (i == 38) kw = 5 * w0 + 4;
                if (i == 39) kw = 4 * w0 + 3;
            }
            latinKeys[i] = MakeKey(this, row.x, row.y, kw, h, cell);
            latinKeys[i]->AddEventHandler("clicked", this, &TextKeyboardPage::OnLatinClicked, i);
            row.Advance(kw);
        }
    }
    // The accented keys start at the same corner as the Latin ones, ten to a row, all of single
    // width.
    row = KeyRow{x0, y0, h};
    for (int32_t i = 0; i < kAccentedKeys; ++i) {
        if (i > 0 && i % 10 == 0) row.Next(x0);
        accentedKeys[i] = MakeKey(this, row.x, row.y, w0, h, cell);
        accentedKeys[i]->AddEventHandler("clicked", this, &TextKeyboardPage::OnAccentedClicked, i);
        row.Advance(w0);
    }
}

// Captions the group that belongs to the current mode and hides the other one. Call it after each
// change of mode; it neither creates nor moves keys.
void TextKeyboardPage::BuildKeys() {
    if (Large()) {
        if (mode == 6) {
            ShowGroup(latinKeys, kLatinKeys, false);
            static constexpr char16_t kTail[5] = {u'(', u')', u'-', u'.', u'@'};
            for (int32_t i = 0; i < kAccentedKeys; ++i) {
                // The second unit stays zero, so the single character is a terminated string that
                // SetCaption can measure.
                char16_t c[2] = {0, 0};
                // Index 0 to 8 give "1" to "9" and 9 gives "0". Then 10 to 40 take the accented
                // letters from entry 0 on, 41 to 45 the five signs of kTail, and 46 is the space.
                if (i < 10) {
                    c[0] = static_cast<char16_t>(i == 9 ? u'0' : u'1' + i);
                } else if (i <= 40) {
                    c[0] = kAccentedLetters[i - 10];
                } else if (i <= 45) {
                    c[0] = kTail[i - 41];
                } else if (i == 46) {
                    c[0] = u' ';
                }
                if (i == 47) {
                    SetCaption(accentedKeys[i], u"ABC");
                } else {
                    SetCaption(accentedKeys[i], i == 48 ? nullptr : c);
                }
            }
            ShowGroup(accentedKeys, kAccentedKeys, true);
        } else {
            ShowGroup(accentedKeys, kAccentedKeys, false);
            // Only mode 5 uses the QWERTY captions. This has to agree with the row lengths Build
            // chose, which test the same number.
            const char16_t* const* table = mode == 5 ? kLatinB : kLatinA;
            for (int32_t i = 0; i < kLatinKeys; ++i) SetCaption(latinKeys[i], table[i]);
            ShowGroup(latinKeys, kLatinKeys, true);
        }
        return;
    }
    if (mode == 0) {
        for (int32_t i = 0; i < kSmallLetterKeys; ++i) SetCaption(letterKeys[i], kSmallLetters[i]);
        ShowGroup(letterKeys, kSmallLetterKeys, true);
        ShowGroup(digitKeys, kSmallDigitKeys, false);
    } else {
        ShowGroup(letterKeys, kSmallLetterKeys, false);
        for (int32_t i = 0; i < kSmallDigitKeys; ++i) SetCaption(digitKeys[i], kSmallDigits[i]);
        ShowGroup(digitKeys, kSmallDigitKeys, true);
    }
}

// Works once per starting text: the flag drops on the first call, and later keys add to what was
// typed. OnDigitKey does not call it, because the switch key that leads there goes through
// OnLetterKey, which has cleared by then.
void TextKeyboardPage::ClearPreFilled() {
    if (!preFilled) return;
    entryField->Clear();
    preFilled = false;
}

// Clicks are ignored unless the letter group is active. Every letter key, including the switch and
// backspace, first drops the suggested text.
void TextKeyboardPage::OnLetterKey(int32_t index) {
    if (mode != 0) return;
    ClearPreFilled();
    if (index >= 0 && index <= 25) {
        // The field receives a position, not a character, so its keyboard mode must match the
        // captions shown.
        entryField->PressKey(static_cast<uint32_t>(index));
    } else if (index == 26) {
        entryField->PressKey(TextEntry::kKeySpace);
    } else if (index == 27) {
        mode = 2;
        entryField->SetKeyboardMode(2);
        BuildKeys();
    } else if (index == 28) {
        entryField->PressKey(TextEntry::kKeyBackspace);
    }
}

// Accepts clicks only in mode 2. Positions 0 to 9 go to the field unchanged, while "&" at position
// 10 is sent as key 11.
void TextKeyboardPage::OnDigitKey(int32_t index) {
    if (mode != 2) return;
    if (index >= 0 && index <= 9) {
        entryField->PressKey(static_cast<uint32_t>(index));
    } else if (index == 10) {
        entryField->PressKey(11);
    } else if (index == 11) {
        mode = 0;
        entryField->SetKeyboardMode(0);
        BuildKeys();
    } else if (index == 12) {
        entryField->PressKey(TextEntry::kKeyBackspace);
    }
}

void TextKeyboardPage::OnLatinKey(int32_t index) {
    if (mode == 0 || mode == 2) return;
    // Changing to the accented group is not typing, so the suggested text survives it;
    // OnAccentedKey makes the same exception for its way back.
    if (index != 37) ClearPreFilled();
    if (index == 37) {
        mode = 6;
        entryField->SetKeyboardMode(6);
        BuildKeys();
    } else if (index == 38) {
        entryField->PressKey(TextEntry::kKeySpace);
    } else if (index == 39) {
        entryField->PressKey(TextEntry::kKeyBackspace);
    } else {
        entryField->PressKey(static_cast<uint32_t>(index));
    }
}

void TextKeyboardPage::OnAccentedKey(int32_t index) {
    if (index != 47) ClearPreFilled();
    if (index == 47) {
        // The layout is asked for again rather than remembered from before the switch, and
        // BuildKeys takes its captions from the answer.
        mode = KeyboardPage::LatinLayout();
        entryField->SetKeyboardMode(mode);
        BuildKeys();
    } else if (index == 46) {
        entryField->PressKey(TextEntry::kKeySpace);
    } else if (index == 48) {
        entryField->PressKey(TextEntry::kKeyBackspace);
    } else {
        entryField->PressKey(static_cast<uint32_t>(index));
    }
}

// An empty field is refused: the page stays alive, hidden, and is handed to the message box
// together with ShowPageHook. Otherwise the text is copied out and the page ends.
void TextKeyboardPage::OnOk() {
    Hide();
    const int32_t n = entryField->GetLength();
    if (n == 0) {
        ShowMessageBox(33, MSG_DESTROY, this, &ShowPageHook);
        return;
    }
    // Longer text is cut to leave room for the closing zero. The length is narrowed to eight bits,
    // so kResultUnits - 1 must not exceed 255.
    resultLength = static_cast<uint8_t>(std::min(n, kResultUnits - 1));
    std::copy(entryField->GetText(), entryField->GetText() + resultLength, resultText);
    resultText[resultLength] = 0;
    // Must come after the copy, which still reads from the page's edit field.
    Destroy();
}

// The pointer and the index are those given to AddEventHandler in Build. The cast holds only while
// these handlers are registered with a TextKeyboardPage as their object.
void TextKeyboardPage::OnLetterClicked(void* page, const char*, void*, intptr_t extra) {
    static_cast<TextKeyboardPage*>(page)->OnLetterKey(static_cast<int32_t>(extra));
}
void TextKeyboardPage::OnDigitClicked(void* page, const char*, void*, intptr_t extra) {
    static_cast<TextKeyboardPage*>(page)->OnDigitKey(static_cast<int32_t>(extra));
}
void TextKeyboardPage::OnLatinClicked(void* page, const char*, void*, intptr_t extra) {
    static_cast<TextKeyboardPage*>(page)->OnLatinKey(static_cast<int32_t>(extra));
}
void TextKeyboardPage::OnAccentedClicked(void* page, const char*, void*, intptr_t extra) {
    static_cast<TextKeyboardPage*>(page)->OnAccentedKey(static_cast<int32_t>(extra));
}
void TextKeyboardPage::OnOkClicked(void* page, const char*, void*, intptr_t) {
    static_cast<TextKeyboardPage*>(page)->OnOk();
}

int32_t TextKeyboardPage::OnPaint(const WndMsg& msg) {
    Page::OnPaint(msg);
    // Drawn after the base page, so the frame lies on top of what that painted.
    DrawSkinFrame(this, 7);
    return 0;
}

// ---- Unit keyboard page -------------------------------------------------------------

UnitKeyboardPage::UnitKeyboardPage(Widget* parent, int32_t kind, const char* caption)
    : Page(parent, true, true), unitKind(kind) {
    // unitKind is already set by the initializer list here, and Build needs it for the number and
    // meaning of the unit keys.
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    const std::u16string c = FromUtf8(caption);
    Build(c.data(), static_cast<int32_t>(c.size()));
    ShowBusyIcon(false, -1, -1);
}

// Keys 0 to 11 form the number pad and the rest the unit column. Kind 1 has ft, in, m, none and OK
// at 12 to 16; other kinds have tonnes at 12 and none at 13. OnUnitKey relies on these indexes.
void UnitKeyboardPage::Build(const char16_t* caption, int32_t length) {
    const bool wide = gScreenWidth == 800;
    const int32_t W = gScreenWidth, H = gScreenHeight;
    entryField = new EditField(this, 1, 1, W - 2, wide ? 50 : 29, caption, CaptionUnits(length), true);
    entryField->SetFont(kBold, wide ? 24 : 14, wide ? 24 : 14);
    entryField->textColour = kBlack565;
    entryField->backgroundColour = kWhite565;
    entryField->Show();
    entryField->SetKeyboardMode(2);
    keyCount = unitKind == 1 ? 17 : 14;

    // Below 480 pixels the unit column keeps room for its captions and
    // the digit keys narrow; the 480 layout would put it off the screen.
    const bool narrow = !wide && W < 480;
    const int32_t kw = wide ? 160 : narrow ? 52 : 91;
    const int32_t kh = wide ? 95 : H > 240 ? 53 : H == 240 ? 46 : 45;
    const int32_t y0 = wide ? 68 : 40;
    const int32_t cell = wide ? 32 : 22;
    static constexpr const char16_t* kPad[12] = {u"1", u"2", u"3", u"4", u"5", u"6",
                                                 u"7", u"8", u"9", u"0", u".", nullptr};
    KeyRow row{9, y0, kh, 4, 3};
    for (int32_t i = 0; i < 12; ++i) {
        if (i > 0 && i % 3 == 0) row.Next(9);
        keys[i] = MakeKey(this, row.x, row.y, kw, kh, cell);
        SetCaption(keys[i], kPad[i]);
        keys[i]->Show();
        keys[i]->AddEventHandler("clicked", this, &UnitKeyboardPage::OnPadClicked, i);
        row.Advance(kw);
    }

    const int32_t ux = wide ? 510 : narrow ? 180 : 306;
    // On narrow screens the column takes what is left, less a margin: at width 320 it is 132 wide
    // and runs from 180 to 311.
    const int32_t uw = wide ? 275 : narrow ? W - 188 : 162;
    const int32_t unitCell = narrow ? 16 : cell;
    const int32_t uh = kh - 12;
    int32_t y = y0;
    const std::u16string none = FromUtf8(GetText(220));
    const std::u16string ok = FromUtf8(GetText(60));
    const std::u16string tonnes = FromUtf8(GetText(43));
    for (int32_t i = 12; i < keyCount; ++i) {
        int32_t x = ux, w = uw;
        if (unitKind == 1 && (i == 12 || i == 13)) {
            // The ft and in keys share one row with a gap of 10. With uw = 162 each is 76 wide,
            // and the second starts at 306 + 76 + 10 = 392.
            w = (uw - 10) / 2;
            if (i == 13) x = ux + w + 10;
        }
        ImageButton* key = MakeKey(this, x, y, w, uh, unitCell);
        std::u16string caption;
        if (unitKind == 1) {
            caption = i == 12 ? u"ft" : i == 13 ? u"in" : i == 14 ? u"m" : i == 15 ? none : ok;
        } else {
            caption = i == 12 ? tonnes : none;
        }
        key->SetTextW(caption.data(), static_cast<int32_t>(caption.size()), nullptr);
        key->Show();
        // The ft key types into the field and leaves the page open, so inches can follow. The
        // other unit keys end the entry.
        if (unitKind == 1 && i == 12) {
            key->AddEventHandler("clicked", this, &UnitKeyboardPage::OnPadClicked, i);
        } else {
            key->AddEventHandler("clicked", this, &UnitKeyboardPage::OnUnitClicked, i);
        }
        keys[i] = key;
        // y stays put after the ft key, so that the in key lands beside it.
        if (!(unitKind == 1 && i == 12)) y += uh + 5;
    }
}

// Digits keep their index as key number; the decimal point, backspace and ft keys are translated.
// The tests read index, not key, so one translation cannot trigger another.
void UnitKeyboardPage::OnKeyClicked(int32_t index) {
    uint32_t key = static_cast<uint32_t>(index);
    if (index == 10) key = 17;
    if (index == 11) key = TextEntry::kKeyBackspace;
    if (index == 12) key = 18;
    entryField->PressKey(key);
}

// Returns -1 for text that does not read, 1 if it holds a foot mark and 0 for a plain number.
// "5'11" gives value 5, inches 11 and 1; "12.5" gives value 12.5 and 0. The members are written
// only on success, so a failed call leaves them as they were.
int32_t UnitKeyboardPage::ParseValue() {
    const char16_t* text = entryField->GetText();
    const int32_t n = std::min(entryField->GetLength(), 255);
    double v = 0;
    // 64 bits let the next digit be added before the range check, as ten times the largest int
    // plus 9 still fits.
    int64_t inchesValue = 0;
    bool dec = false, feet = false;
    int32_t k = 0;
    for (int32_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (c >= u'0' && c <= u'9') {
            const int32_t digit = c - u'0';
            // Digits after the separator are added to v like the others and counted; the loop
            // below moves the point back. "12.5" collects 125 with k = 1.
            if (dec) ++k;
            if (feet) {
                inchesValue = 10 * inchesValue + digit;
                // Inches beyond what the result holds do not read.
                if (inchesValue > INT32_MAX) return -1;
            } else {
                v = 10 * v + digit;
            }
        } else if (c == u',' || c == u'.') {
            // A second separator makes the text unreadable, but one after the foot mark just ends
            // the reading: "5'11.5" gives 5 feet and 11 inches.
            if (dec) return -1;
            if (feet) break;
            dec = true;
        } else if (c == u'\'') {
            if (feet) return -1;
            feet = true;
            // Feet with a fraction take no inches: "5.5'6" stops at the mark and gives 5.5 and 0.
            if (dec) break;
        } else {
            return -1;
        }
    }
    for (int32_t i = 0; dec && i < k; ++i) v *= 0.1;
    decimal = dec;
    value = v;
    inches = static_cast<int32_t>(inchesValue);
    return feet ? 1 : 0;
}

// Keys that need a number are parsed first, and an empty or unreadable field opens the message box
// and keeps the page. The none keys skip parsing, so they work with any field content.
void UnitKeyboardPage::OnUnitKey(int32_t index) {
    Hide();
    // Index 12 arrives here only for tonnes, because the ft key of kind 1 is wired to the pad
    // handler.
    const bool validated = index == 12 || index == 14 || index == 16 || (unitKind == 1 && index == 13);
    int32_t r = 0;
    if (validated) {
        r = entryField->GetLength() == 0 ? -1 : ParseValue();
        if (r == -1) {
            ShowMessageBox(38, MSG_DESTROY, this, &ShowPageHook);
            return;
        }
    }
    if (unitKind == 1) {
        if (index == 13) {
            // Without a foot mark the in key takes the number as inches: "70" gives inches 70 and
            // value 0. With one, as in "5'11", both parts are already split.
            if (r == 0) {
                // The whole number is inches; beyond what an int holds it does not read.
                if (value > INT32_MAX) {
                    ShowMessageBox(38, MSG_DESTROY, this, &ShowPageHook);
                    return;
                }
                inches = static_cast<int32_t>(value);
                value = 0;
            }
            resultUnit = 1;
        } else if (index == 14) {
            resultUnit = 0;
        } else if (index == 15) {
            resultUnit = 2;
            inches = 0;
            value = 0;
        } else if (index == 16) {
            // OK names no unit itself, so it keeps the entry only when a foot mark supplied one. A
            // plain number ends like the none key, with unit 2 and zeros.
            if (r == 1) {
                resultUnit = 1;
            } else {
                resultUnit = 2;
                inches = 0;
                value = 0;
            }
        }
    } else {
        if (index == 12) {
            resultUnit = 0;
        } else if (index == 13) {
            resultUnit = 2;
            value = 0;
        }
    }
    // Reached only by accepted entries, after value, inches and resultUnit are final.
    Destroy();
}

void UnitKeyboardPage::OnPadClicked(void* page, const char*, void*, intptr_t extra) {
    static_cast<UnitKeyboardPage*>(page)->OnKeyClicked(static_cast<int32_t>(extra));
}
void UnitKeyboardPage::OnUnitClicked(void* page, const char*, void*, intptr_t extra) {
    static_cast<UnitKeyboardPage*>(page)->OnUnitKey(static_cast<int32_t>(extra));
}

int32_t UnitKeyboardPage::OnPaint(const WndMsg& msg) {
    Page::OnPaint(msg);
    DrawSkinFrame(this, 7);
    return 0;
}

}  // namespace nav
