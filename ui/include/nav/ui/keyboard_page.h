// The full-screen text-entry pages of the destination search: an entry
// field over an on-screen keyboard of one of the layouts below, a short
// match list and a full result list between which the page switches, and
// the alphabet chooser that switches the keyboard between Latin, Cyrillic
// and Greek.
//
// Layout ids (also the entry field's keyboard mode; ids above 6 have no
// key map there, the keys enter their characters themselves):
//   2 digits, "-", OK (14 keys)      4 Latin alphabetical (39)
//   5 Latin QWERTY (39)               8 Russian (46)
//   10 Bulgarian (45)                 11 Serbian (44)
//   12 Macedonian (44)                13 Greek (38)
// Layouts 2, 4 and 5 also come with an OK key (BuildEntryField).
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "nav/ui/page.h"
#include "nav/ui/widget.h"

namespace nav {

// The user's keyboard setting (1: Latin keys in alphabetical order, else
// QWERTY), read each time a Latin layout is chosen; the application points
// it at its settings.
extern int (*gKeyboardSetting)();

class EditField;
class ImageButton;
class ListCtrl;
class MatchList;
class TextButton;
class TextLabel;
class AlphabetChooser;

class KeyboardPage : public Page {
public:
    static constexpr int kMaxKeys = 46;
    static constexpr int kSavedTextUnits = 64;

    KeyboardPage(Widget* parent, bool withCloseButton, bool enabled);
    ~KeyboardPage() override;

    // Called after every accepted key with the whole current text;
    // isDelete when that key was the backspace.
    virtual void OnTextChanged(bool isDelete, const char16_t* text, int32_t length);

    // Entry field, keyboard without OK key, match list, full list and the
    // two view buttons; the layout from the ISO 3166-1 numeric country.
    void BuildEntryScreen(int32_t countryCode, const char16_t* caption, int32_t length,
                          int32_t rows);
    // Entry field and a keyboard with an OK key bound to okCallback (user
    // data the page); nothing at all on 320x240 screens.
    void BuildEntryField(const char16_t* caption, int32_t length, EventHandlerFn okCallback,
                         int32_t okExtra, bool withLetters, int32_t separatorFlag);
    // Only a title label and the full list.
    void BuildList(const char16_t* caption, int32_t length, int32_t rows, bool highlight);

    void SelectLayout(bool withOk);
    void UpdateKeyVisibility();
    void OnKey(char16_t key);

    void OpenAlphabetChooser();
    void SetAlphabet(int32_t index);

    static void OnKeyClicked(void* page, const char* name, void* payload, intptr_t extra);
    static void InsertKey(void* page, const char* name, void* payload, intptr_t extra);
    static void OnAlphabetKey(void* page, const char* name, void* payload, intptr_t extra);

    // The layout of a country (4 or 5 by the keyboard setting for Latin).
    static uint8_t LayoutForCountry(int32_t countryCode);
    // 4 when the keyboard setting is alphabetical, else 5.
    static uint8_t LatinLayout();
    // The chooser row of a layout id and back.
    static int32_t AlphabetIndexOf(uint8_t layoutId);

    // Keys of a layout (0 for an id without one).
    static int32_t KeyCountOf(uint8_t layoutId, bool withOk);

    TextLabel* titleLabel = nullptr;
    EditField* entryField = nullptr;
    MatchList* matchList = nullptr;
    ImageButton* listButton = nullptr;
    ImageButton* keyboardButton = nullptr;
    ListCtrl* resultList = nullptr;
    ImageButton* keys[kMaxKeys] = {};
    uint8_t keyCount = 0;
    EventHandlerFn okCallback = nullptr;
    int32_t okExtra = 0;
    uint8_t viewMode = 0;
    // Kept for the derived pages.
    int32_t textLength = 0;
    int32_t searchedLength = -1;
    char16_t searchedText[kSavedTextUnits] = {};
    uint8_t layoutId = 5;
    int32_t separatorFlag = 0;
    // The chooser while it is open.
    AlphabetChooser* chooser = nullptr;
};

// Key geometry of a screen variant.
struct KeySizes {
    int32_t x0 = 5;
    int32_t y0 = 0;
    int32_t keyWidth = 0;   // Latin and Greek
    int32_t cyrillicWidth = 0;
    int32_t keyHeight = 0;
    int32_t fontCell = 0;
};
KeySizes KeySizesFor(int32_t screenWidth, int32_t screenHeight, bool withOk);

// The layout builders: page->keyCount keys from (x0, y0).
void BuildLatinKeysOkA(KeyboardPage* page, int32_t x0, int32_t y0, int32_t w0, int32_t keyHeight,
                       int32_t fontCell);
void BuildLatinKeysOkB(KeyboardPage* page, int32_t x0, int32_t y0, int32_t w0, int32_t keyHeight,
                       int32_t fontCell);
void BuildDigitKeys(KeyboardPage* page, int32_t x0);
void BuildLatinKeysA(KeyboardPage* page, int32_t x0, int32_t y0, int32_t w0, int32_t keyHeight,
                     int32_t fontCell);
void BuildLatinKeysB(KeyboardPage* page, int32_t x0, int32_t y0, int32_t w0, int32_t keyHeight,
                     int32_t fontCell);
void BuildBulgarianKeys(KeyboardPage* page, int32_t x0, int32_t y0, int32_t w0, int32_t keyHeight,
                        int32_t fontCell);
void BuildSerbianKeys(KeyboardPage* page, int32_t x0, int32_t y0, int32_t w0, int32_t keyHeight,
                      int32_t fontCell);
void BuildMacedonianKeys(KeyboardPage* page, int32_t x0, int32_t y0, int32_t w0,
                         int32_t keyHeight, int32_t fontCell);
void BuildGreekKeys(KeyboardPage* page, int32_t x0, int32_t y0, int32_t w0, int32_t keyHeight,
                    int32_t fontCell);
void BuildRussianKeys(KeyboardPage* page, int32_t x0, int32_t y0, int32_t w0, int32_t keyHeight,
                      int32_t fontCell);

// The overlay of six rows (Latin, Bulgarian, Serbian, Macedonian, Greek,
// Russian), each a radio button and a text button; choosing a row sets the
// page's alphabet and closes the chooser.
class AlphabetChooser : public Widget {
public:
    static constexpr int kRows = 6;

    AlphabetChooser(KeyboardPage* page, int32_t currentIndex);

    static void OnButtonClicked(void* chooser, const char* name, void* payload, intptr_t extra);

    ImageButton* radios[kRows] = {};
    TextButton* captions[kRows] = {};
    int32_t boxX = 0;
    int32_t boxY = 0;
    int32_t boxWidth = 0;
    int32_t boxHeight = 0;

protected:
    int32_t OnPaint(const WndMsg& msg) override;
    int32_t OnDestroy(const WndMsg& msg) override;

private:
    void Build(int32_t current);

    KeyboardPage* page_;
};

}  // namespace nav
