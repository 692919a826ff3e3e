/*
 * Runs a page for typing a house number: the constructor has the engine find the street's numbers,
 * picks a keyboard layout from the result, and builds the entry field, a hint with the number
 * ranges and the keys below it. Clicks reach static handlers that pass the key's index to a
 * member, which sends a key code to the field or starts a search. A search result of 0 destroys
 * the page, -1 shows a message, and other results leave it as it is. The captions and the field's
 * keyboard mode both follow the member layout, so a change to it must reach both.
 */
#include <algorithm>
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

// Key caption tables of the large letter keyboards (slots 44 to 83) and the
// small pages; "<" is the backspace key.
constexpr const char* kHouseLatinA[40] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0",
                                          "A", "B", "C", "D", "E", "F", "G", "H", "I", "J",
                                          "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T",
                                          "U", "V", "W", "X", "Y", "Z", "OK", "-", " ", "<"};
// OK, dash, space and backspace keep positions 36 to 39 in both letter tables, because PressLetter
// and BuildKeyRows go by index and not by caption.
constexpr const char* kHouseLatinB[40] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0",
                                          "Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P",
                                          "A", "S", "D", "F", "G", "H", "J", "K", "L", "Z",
                                          "X", "C", "V", "B", "N", "M", "OK", "-", " ", "<"};
constexpr const char* kHouseDigits[14] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0",
                                          "-", "OK", " ", "<"};
// The null entry is the search key, index 26 here and 10 in the digit table; Caption gives it text
// 60.
constexpr const char* kSmallLetterCaptions[29] = {
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", nullptr, "123", "<"};
constexpr const char* kSmallDigitCaptions[15] = {"1", "2", "3", "4", "5", "6", "7", "8",
                                                 "9", "0", nullptr, "-", " ", "ABC", "<"};

void Caption(ImageButton* key, const char* caption) {
    if (key == nullptr) return;
    if (caption != nullptr && std::strcmp(caption, "<") == 0) {
        key->SetIcon(49, 50);
        return;
    }
    key->SetText(caption != nullptr ? caption : GetText(60), nullptr);
}

// The hint label's place and the keys below it, by screen.
struct HintLook {
    // Pixels throughout. The two key heights are upper limits, which BuildKeyRows lowers when the
    // hint has grown.
    int32_t labelY, labelHeight, fontCell, smallestCell;
    int32_t keysY, letterHeight, digitHeight;
};
HintLook HintLookFor(int32_t width, int32_t height) {
    if (width == 800) return {58, 58, 20, 14, 120, 63, 84};
    if (width == 480) return {35, 40, 14, 10, 77, 37, 47};
    // On a screen 240 high, four rows of 37 plus one pixel each end at 83 + 4 * 38 = 235.
    // digitHeight is 0 because both small key sets use letterHeight.
    return {36, 42, 14, 10, 83, height > 240 ? 44 : height == 240 ? 37 : 36, 0};
}

// The hint in lines that fit `width`: its own line breaks are kept and a
// longer line breaks after the ", " between two ranges (a single range
// wider than the label stays whole on its line).
std::u16string WrapHint(Widget* label, int32_t font, const std::u16string& text, int32_t width,
                        int32_t* height) {
    auto measure = [&](const std::u16string& line, int32_t* h) {
        int32_t w = 0;
        *h = 0;
        label->MeasureTextW(line.data(), static_cast<int32_t>(line.size()), font, &w, h);
        return w;
    };
    std::u16string out;
    *height = 0;
    size_t start = 0;
    // The test is <= so that an empty text, or one ending in a line break, still yields a last
    // empty line with a height.
    while (start <= text.size()) {
        const size_t nl = text.find(u'\n', start);
        const size_t end = nl == std::u16string::npos ? text.size() : nl;
        std::u16string line;
        size_t at = start;
        while (at < end) {
            size_t cut = text.find(u", ", at);
            if (cut == std::u16string::npos || cut >= end) cut = end;
            const std::u16string piece = text.substr(at, cut - at);
            int32_t h = 0;
            // With room for two ranges, "1-9, 11-19, 21-29" gives "1-9, 11-19," and then "21-29".
            // The check for an empty line keeps an overwide first range from putting a blank line
            // before itself.
            if (!line.empty() && measure(line + u", " + piece, &h) > width) {
                out += line + u",\n";
                measure(line, &h);
                *height += h;
                line = piece;
            } else {
                line = line.empty() ? piece : line + u", " + piece;
            }
            at = cut == end ? end : cut + 2;
        }
        int32_t h = 0;
        // An empty line is measured as a space so that it still adds a line's height.
        measure(line.empty() ? u" " : line, &h);
        *height += h;
        out += line;
        if (nl == std::u16string::npos) break;
        out += u'\n';
        start = nl + 1;
    }
    return out;
}

}  // namespace

int32_t ShowPageHook(void* page, const WndMsg&, intptr_t) {
    if (page != nullptr) static_cast<Widget*>(page)->Show();
    return 0;
}

// The order matters: the engine searches before AllNumbersExact is asked, layout is set before
// Build hands it to the entry field, and the hint is placed before the key rows, since its lower
// edge decides where they start.
SearchKeyboardPage::SearchKeyboardPage(Widget* parent, HouseNumberSearch* searchEngine,
                                       const char16_t* caption, int32_t length)
    : Page(parent, true, true), engine(searchEngine) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    if (closeButton() != nullptr) {
        closeButton()->AddEventHandler("clicked", this, &SearchKeyboardPage::OnCloseClicked, 0);
    }
    // The field starts with the caller's caption. On the large keyboards the first character key
    // clears it, while OK pressed first searches for it as it stands.
    preFilled = true;
    largeScreen = gScreenWidth == 480 || gScreenWidth == 800;
    engine->FindHouseNumber();
    const bool exact = engine->AllNumbersExact();
    if (largeScreen) {
        // Layout 2 is the digit keyboard, 0 the small letter page and 5 the large one with the Q
        // row; other values on a large screen use the alphabetical table.
        layout = exact ? 2 : KeyboardPage::LatinLayout();
    } else {
        layout = exact ? 2 : 0;
    }
    Build(caption, length);
    engine->AttachView(this);

    char ranges[256] = {};
    engine->FormatNumberRanges(GetTextB(11), ranges, sizeof ranges);
    // Ends the text inside the buffer whatever was written, because the conversions below read up
    // to a zero.
    ranges[sizeof ranges - 1] = 0;
    if (largeScreen) {
        // The no-match message keeps its own copy, cut to the buffer.
        rangesLength = static_cast<int32_t>(Utf8ToUtf16(ranges, std::span<char16_t>(rangesText)));
    }
    // The keys take the room the hint leaves.
    BuildKeyRows(ShowHint(ranges));
    BuildKeys();
    ShowBusyIcon(false, -1, -1);
}

// Returns the first y below the hint. A smaller font changes the line breaks, so the text is
// wrapped anew at each size until it fits. On an 800 wide screen cells 20 down to 14 are tried,
// and a label that did not grow gives 58 + 58 + 2 = 118.
int32_t SearchKeyboardPage::ShowHint(const char* text) {
    const HintLook look = HintLookFor(gScreenWidth, gScreenHeight);
    const std::u16string hint = Utf8ToUtf16String(text);
    // Room for the rounded margins on both sides.
    const int32_t width = rangesLabel->width() - 12;
    std::u16string wrapped = hint;
    int32_t height = 0;
    for (int32_t cell = look.fontCell; cell >= look.smallestCell; --cell) {
        rangesLabel->SetFont(kBold, cell, cell);
        wrapped = WrapHint(rangesLabel, rangesLabel->ownFont, hint, width, &height);
        if (height + rangesLabel->offsetY <= look.labelHeight) break;
    }
    // Still too long at the smallest size: the label grows downwards, but
    // leaves every key row at least kMinKeyHeight pixels.
    const int32_t rows = largeScreen && layout != 2 ? 5 : 4;
    // This is the height formula of BuildKeyRows solved backwards: a label this high puts top at
    // gScreenHeight - 1 - rows * (kMinKeyHeight + 1), which gives keys of exactly kMinKeyHeight.
    // rows must match the row counts used there.
    const int32_t most = gScreenHeight - 1 - rows * (kMinKeyHeight + 1) - look.labelY - 2;
    const int32_t needed = height + rangesLabel->offsetY;
    const int32_t labelHeight =
        needed <= look.labelHeight ? look.labelHeight : std::min(needed + 2, most);
    if (labelHeight != rangesLabel->height()) {
        // A new label starts with the largest font, so the smallest is set again below. The label
        // grows after the loop has run out of sizes, so that is the size the text was wrapped for.
        rangesLabel->Destroy();
        rangesLabel = MakeHintLabel(labelHeight);
        rangesLabel->SetFont(kBold, look.smallestCell, look.smallestCell);
    }
    rangesLabel->SetTextW(wrapped.data(), static_cast<int32_t>(wrapped.size()), nullptr);
    return rangesLabel->y() + rangesLabel->height() + 2;
}

TextLabel* SearchKeyboardPage::MakeHintLabel(int32_t height) {
    const HintLook look = HintLookFor(gScreenWidth, gScreenHeight);
    auto* label = new TextLabel(this, 5, look.labelY, gScreenWidth - 10, height, "");
    label->SetFont(kBold, look.fontCell, look.fontCell);
    label->align = 0;
    label->indentX = 0;
    label->offsetY = largeScreen ? 1 : 4;
    label->textColour = kBlack565;
    label->furtherColour = kGrey565;
    label->backgroundColour = 0xC618;
    label->Show();
    return label;
}

void SearchKeyboardPage::Build(const char16_t* caption, int32_t length) {
    const bool wide = gScreenWidth == 800;
    const int32_t W = gScreenWidth, H = gScreenHeight;
    entryField = new EditField(this, 1, 1, W - 2, wide ? 50 : 29, caption, CaptionUnits(length), false);
    entryField->SetFont(kBold, wide ? 24 : 14, wide ? 24 : 14);
    entryField->textColour = kBlack565;
    entryField->backgroundColour = kWhite565;
    entryField->Show();
    // The field gets key positions, and position 0 is "1" on one layout and "A" on another, so its
    // mode has to follow layout.
    entryField->SetKeyboardMode(layout);

    if (largeScreen) entryField->SetMaxLength(32);
    // The street's ranges over the keys, on every screen.
    rangesLabel = MakeHintLabel(HintLookFor(W, H).labelHeight);
}

// Creates and places the keys; captions come from BuildKeys. A large top moves the keys down and
// makes them shorter.
void SearchKeyboardPage::BuildKeyRows(int32_t top) {
    const bool wide = gScreenWidth == 800;
    HintLook look = HintLookFor(gScreenWidth, gScreenHeight);
    // Rows below `top`, no taller than the screen's own key rows.
    auto fit = [&](int32_t height, int32_t rows) {
        // Each row takes its height plus one pixel. At 480 high with five rows, top 118 allows 361
        // / 5 - 1 = 71, so 63 stays; top 200 allows 279 / 5 - 1 = 54, or kMinKeyHeight if that is
        // more.
        return std::max(kMinKeyHeight, std::min(height, (gScreenHeight - 1 - top) / rows - 1));
    };
    look.keysY = std::max(look.keysY, top);
    look.letterHeight = fit(look.letterHeight, largeScreen ? 5 : 4);
    look.digitHeight = fit(look.digitHeight, 4);
    auto bind = [this](ImageButton* key, EventHandlerFn fn, intptr_t index) {
        key->AddEventHandler("clicked", this, fn, index);
    };
    if (largeScreen && layout == 2) {
        const int32_t w = wide ? 196 : 117;
        const int32_t h = look.digitHeight;
        KeyRow row{5, look.keysY, h};
        for (int32_t i = 0; i < 14; ++i) {
            if (i == 4 || i == 8 || i == 12) row.Next(5);
            // The space key spans two digit keys and a pixel between them: 2 * 196 + 1 = 393, or 2
            // * 117 + 1 = 235.
            const int32_t kw = i == 12 ? (wide ? 393 : 235) : i == 13 ? (wide ? 316 : 186) : w;
            ImageButton* key = MakeKey(this, row.x, row.y, kw, h, wide ? 32 : 22);
            keys[kLargeDigits + i] = key;
            if (i == 11) {
                bind(key, &SearchKeyboardPage::OnOkClicked, 0);
            } else {
                bind(key, &SearchKeyboardPage::OnPressDigitClicked, i);
            }
            key->Show();
            row.Advance(kw);
        }
    } else if (largeScreen) {
        const int32_t w = wide ? 77 : 46;
        const int32_t h = look.letterHeight;
        // Layout 5 has nine letters in the third row and seven plus OK in the fourth, with rows
        // indented by 23 pixels more each from the third on. The other layout has ten, then six
        // plus OK, all starting at 5.
        const bool qwerty = layout == 5;
        // Row starts and the first key of each row; widths in pixels on every screen.
        const int32_t firsts[6] = {0, 10, 20, qwerty ? 29 : 30, 37, 40};
        const int32_t starts[5] = {5, 5, qwerty ? 28 : 5, qwerty ? 51 : 5, qwerty ? 74 : 5};
        KeyRow row{5, look.keysY, h};
        for (int32_t r = 0; r < 5; ++r) {
            if (r > 0) row.Next(starts[r]);
            row.x = starts[r];
            for (int32_t i = firsts[r]; i < firsts[r + 1]; ++i) {
                int32_t kw = w;
                if (i == 36) kw = qwerty ? 70 : 187;
                if (i == 37) kw = 46;
                if (i == 38) kw = qwerty ? 165 : 187;
                if (i == 39) kw = qwerty ? 140 : 187;
                ImageButton* key = MakeKey(this, row.x, row.y, kw, h, wide ? 32 : 22);
                keys[kLargeLetters + i] = key;
                if (i == 36) {
                    bind(key, &SearchKeyboardPage::OnOkClicked, 0);
                } else {
                    bind(key, &SearchKeyboardPage::OnPressLetterClicked, i);
                }
                key->Show();
                row.Advance(kw);
            }
        }
    } else {
        const int32_t h = look.letterHeight;
        // Both small key sets are built once and lie over each other, which is why the row goes
        // back to the top for the digits; BuildKeys shows one set and hides the other.
        KeyRow row{5, look.keysY, h};
        for (int32_t i = 0; i < 29; ++i) {
            if (i == 8 || i == 16 || i == 24) row.Next(5);
            const int32_t kw = i == 26 ? 60 : i == 27 ? 65 : i == 28 ? 60 : 38;
            ImageButton* key = MakeKey(this, row.x, row.y, kw, h, 22);
            keys[kSmallLetters + i] = key;
            bind(key, &SearchKeyboardPage::OnLetterClicked, i);
            row.Advance(kw);
        }
        row = KeyRow{5, look.keysY, h};
        for (int32_t i = 0; i < 15; ++i) {
            if (i == 4 || i == 8 || i == 11) row.Next(5);
            int32_t kw = 77;
            if (i == 10) {
                // The search key fills the last two columns: it starts at 5 + 2 * 78 = 161 and is
                // 2 * 77 + 1 = 155 wide.
                row.x = 161;
                kw = 155;
            } else if (i == 11) {
                kw = 38;
            } else if (i == 12) {
                row.x = 44;
            } else if (i == 14) {
                kw = 70;
            }
            ImageButton* key = MakeKey(this, row.x, row.y, kw, h, 22);
            keys[kSmallDigits + i] = key;
            bind(key, &SearchKeyboardPage::OnDigitClicked, i);
            row.Advance(kw);
        }
    }
}

// Large screens need this once. On small ones it runs again after a switch key, and layout must
// already hold the new value.
void SearchKeyboardPage::BuildKeys() {
    if (largeScreen) {
        if (layout == 2) {
            for (int32_t i = 0; i < 14; ++i) Caption(keys[kLargeDigits + i], kHouseDigits[i]);
        } else {
            const char* const* table = layout == 5 ? kHouseLatinB : kHouseLatinA;
            for (int32_t i = 0; i < 40; ++i) Caption(keys[kLargeLetters + i], table[i]);
        }
        return;
    }
    const bool letters = layout == 0;
    for (int32_t i = 0; i < 29; ++i) {
        ImageButton* key = keys[kSmallLetters + i];
        if (letters) {
            Caption(key, kSmallLetterCaptions[i]);
            key->Show();
        } else {
            key->Hide();
        }
    }
    for (int32_t i = 0; i < 15; ++i) {
        ImageButton* key = keys[kSmallDigits + i];
        if (!letters) {
            Caption(key, kSmallDigitCaptions[i]);
            key->Show();
        } else {
            key->Hide();
        }
    }
}

// The match runs within this call, between showing and hiding the busy icon. Callers act on 0 and
// on -1, which means no match.
int32_t SearchKeyboardPage::Search(const char16_t* text, int32_t length) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    const int32_t r = engine->MatchHouseNumber(text, length);
    ShowBusyIcon(false, -1, -1);
    return r;
}

void SearchKeyboardPage::ClearPreFilled() {
    if (!preFilled) return;
    entryField->Clear();
    preFilled = false;
}

void SearchKeyboardPage::PressLetter(int32_t index) {
    ClearPreFilled();
    const uint32_t key = index == 37   ? TextEntry::kKeyDash
                         : index == 38 ? TextEntry::kKeySpace
                         : index == 39 ? TextEntry::kKeyBackspace
                                       : static_cast<uint32_t>(index);
    entryField->PressKey(key);
}

void SearchKeyboardPage::PressDigit(int32_t index) {
    ClearPreFilled();
    const uint32_t key = index == 12   ? TextEntry::kKeySpace
                         : index == 13 ? TextEntry::kKeyBackspace
                                       : static_cast<uint32_t>(index);
    entryField->PressKey(key);
}

void SearchKeyboardPage::SearchSmall() {
    const int32_t r = Search(entryField->GetText(), entryField->GetLength());
    if (r == -1) {
        rangesLabel->FlashText(GetTextB(12));
    } else if (r == 0) {
        Destroy();
    }
}

// Positions 0 to 25 are A to Z and go on unchanged. Unlike PressLetter and PressDigit, the small
// pages do not call ClearPreFilled, so typing adds to the text given at the start.
void SearchKeyboardPage::OnLetterKey(int32_t index) {
    if (index >= 0 && index <= 25) {
        entryField->PressKey(static_cast<uint32_t>(index));
    } else if (index == 26) {
        SearchSmall();
    } else if (index == 27) {
        layout = 2;
        entryField->SetKeyboardMode(2);
        BuildKeys();
    } else if (index == 28) {
        entryField->PressKey(TextEntry::kKeyBackspace);
    }
}

void SearchKeyboardPage::OnDigitKey(int32_t index) {
    if (index >= 0 && index <= 9) {
        entryField->PressKey(static_cast<uint32_t>(index));
    } else if (index == 10) {
        SearchSmall();
    } else if (index == 11) {
        // The dash sits at 11 here because the search key holds 10, but it sends code 10, the same
        // as the dash of the large digit keyboard.
        entryField->PressKey(10);
    } else if (index == 12) {
        entryField->PressKey(TextEntry::kKeySpace);
    } else if (index == 13) {
        layout = 0;
        entryField->SetKeyboardMode(0);
        BuildKeys();
    } else if (index == 14) {
        entryField->PressKey(TextEntry::kKeyBackspace);
    }
}

// Turns the first two commas into line breaks and drops one space after each: "1-9, 11-19, 21-29,
// 31" becomes "1-9", "11-19" and "21-29, 31" on three lines.
std::u16string SearchKeyboardPage::RangesMessage(const char16_t* ranges, int32_t length) {
    std::u16string out;
    int32_t replaced = 0;
    for (int32_t i = 0; i < length; ++i) {
        const char16_t c = ranges[i];
        if (c == u',' && replaced < 2) {
            out += u'\n';
            ++replaced;
            if (i + 1 < length && ranges[i + 1] == u' ') ++i;
            continue;
        }
        out += c;
    }
    return out;
}

// Bound to the OK key of the large keyboards, the ones for which the constructor fills rangesText.
void SearchKeyboardPage::OnOkKey() {
    const int32_t r = Search(entryField->GetText(), entryField->GetLength());
    if (r == 0) {
        Destroy();
        return;
    }
    if (r != -1) return;
    // The page is hidden and not destroyed, so the entry field survives; the hook shows the page
    // again when the box is destroyed.
    Hide();
    const std::u16string message = RangesMessage(rangesText, rangesLength);
    auto* box = new MessageBoxPage(message.data(), static_cast<int32_t>(message.size()), 1, 0, 212);
    box->Show();
    box->AddMessageHook(MSG_DESTROY, this, &ShowPageHook, 0);
}

// As in the handlers below, page is the pointer given to AddEventHandler and extra the key index
// bound in BuildKeyRows.
void SearchKeyboardPage::OnPressLetterClicked(void* page, const char*, void*, intptr_t extra) {
    static_cast<SearchKeyboardPage*>(page)->PressLetter(static_cast<int32_t>(extra));
}
void SearchKeyboardPage::OnPressDigitClicked(void* page, const char*, void*, intptr_t extra) {
    static_cast<SearchKeyboardPage*>(page)->PressDigit(static_cast<int32_t>(extra));
}
void SearchKeyboardPage::OnOkClicked(void* page, const char*, void*, intptr_t) {
    static_cast<SearchKeyboardPage*>(page)->OnOkKey();
}
void SearchKeyboardPage::OnLetterClicked(void* page, const char*, void*, intptr_t extra) {
    static_cast<SearchKeyboardPage*>(page)->OnLetterKey(static_cast<int32_t>(extra));
}
void SearchKeyboardPage::OnDigitClicked(void* page, const char*, void*, intptr_t extra) {
    static_cast<SearchKeyboardPage*>(page)->OnDigitKey(static_cast<int32_t>(extra));
}
void SearchKeyboardPage::OnCloseClicked(void* page, const char*, void*, intptr_t) {
    auto* self = static_cast<SearchKeyboardPage*>(page);
    // Closing also has the engine free the house numbers; the path that ends with a match does not
    // do so here.
    self->closedByUser = true;
    self->engine->FreeHouseNumbers();
}

int32_t SearchKeyboardPage::OnDestroy(const WndMsg& msg) {
    // Detached before the base class tears the page down, so that the engine does not keep a view
    // that is gone.
    engine->DetachView(this);
    return Page::OnDestroy(msg);
}

int32_t SearchKeyboardPage::OnPaint(const WndMsg& msg) {
    Page::OnPaint(msg);
    DrawSkinFrame(this, 7);
    return 0;
}

}  // namespace nav
