// The full-screen pages that ask the user for one value: a house number of
// the chosen street (checked against the street's ranges by the search),
// a free name, and a vehicle dimension or weight with its unit. The opener
// hooks the page's destroy message and reads the result there, unless the
// page was closed by its close button (Page::closedByUser).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "nav/ui/page.h"

namespace nav {

class EditField;
class ImageButton;
class TextLabel;

// Shows the page given as user data again: the hook of a message box's
// destroy message opened over a hidden page.
int32_t ShowPageHook(void* page, const WndMsg& msg, intptr_t extra);

// What the house-number page needs of the search engine: the ranges of
// the selected street and the match of a typed number.
class HouseNumberSearch {
public:
    virtual ~HouseNumberSearch() = default;
    // Prepares the ranges of the selected street.
    virtual void FindHouseNumber() = 0;
    // True when every range is plainly numeric (digits are enough).
    virtual bool AllNumbersExact() = 0;
    // The UTF-8 text of the ranges after the heading, at most size - 1
    // bytes and terminated; its length in bytes.
    virtual size_t FormatNumberRanges(const char* heading, char* out, size_t size) = 0;
    // -1 when the text is empty or no range holds the number; 0 when it
    // matched (the engine stored the result and freed the ranges).
    virtual int32_t MatchHouseNumber(const char16_t* text, int32_t length) = 0;
    virtual void FreeHouseNumbers() = 0;
    // The page's result view: attached when the page is built, detached
    // (and dropped by the engine) when it is destroyed.
    virtual void AttachView(Page* page) = 0;
    virtual void DetachView(Page* page) = 0;
};

class SearchKeyboardPage : public Page {
public:
    static constexpr int kKeySlots = 98;
    static constexpr int kSmallLetters = 0;    // 29 keys
    static constexpr int kSmallDigits = 29;    // 15 keys
    static constexpr int kLargeLetters = 44;   // 40 keys
    static constexpr int kLargeDigits = 84;    // 14 keys
    static constexpr int kRangesUnits = 64;

    SearchKeyboardPage(Widget* parent, HouseNumberSearch* engine, const char16_t* caption,
                       int32_t length);

    void Build(const char16_t* caption, int32_t length);
    void BuildKeys();
    int32_t Search(const char16_t* text, int32_t length);
    void PressLetter(int32_t index);
    void PressDigit(int32_t index);
    void OnLetterKey(int32_t index);
    void OnDigitKey(int32_t index);
    void OnOkKey();
    // The no-match message: the ranges with their first two commas as
    // line breaks (at most three lines).
    static std::u16string RangesMessage(const char16_t* ranges, int32_t length);

    EditField* entryField = nullptr;
    TextLabel* rangesLabel = nullptr;
    ImageButton* keys[kKeySlots] = {};
    HouseNumberSearch* engine;
    uint8_t layout = 0;
    char16_t rangesText[kRangesUnits] = {};
    int32_t rangesLength = 0;
    bool preFilled = true;
    bool largeScreen = false;

protected:
    int32_t OnDestroy(const WndMsg& msg) override;
    int32_t OnPaint(const WndMsg& msg) override;

private:
    static void OnPressLetterClicked(void* page, const char* name, void* payload, intptr_t extra);
    static void OnPressDigitClicked(void* page, const char* name, void* payload, intptr_t extra);
    static void OnOkClicked(void* page, const char* name, void* payload, intptr_t extra);
    static void OnLetterClicked(void* page, const char* name, void* payload, intptr_t extra);
    static void OnDigitClicked(void* page, const char* name, void* payload, intptr_t extra);
    static void OnCloseClicked(void* page, const char* name, void* payload, intptr_t extra);
    void SearchSmall();
    void ClearPreFilled();
    // The engine's hint in the label, wrapped (and its font made smaller,
    // and the label taller) until it fits; the top of the key rows.
    int32_t ShowHint(const char* text);
    TextLabel* MakeHintLabel(int32_t height);
    // The keys of every layout, from `top` down.
    void BuildKeyRows(int32_t top);
    static constexpr int32_t kMinKeyHeight = 26;
};

class TextKeyboardPage : public Page {
public:
    static constexpr int kSmallLetterKeys = 29;
    static constexpr int kSmallDigitKeys = 13;
    static constexpr int kLatinKeys = 40;
    static constexpr int kAccentedKeys = 49;
    static constexpr int kResultUnits = 128;

    // The UTF-8 title and the current name.
    TextKeyboardPage(Widget* parent, const char* title, const char16_t* text, int32_t length);

    void SetText(const char16_t* title, int32_t titleLength, const char16_t* text, int32_t length);
    void Build(const char16_t* title, int32_t titleLength, const char16_t* text, int32_t length);
    void BuildKeys();
    void OnLetterKey(int32_t index);
    void OnDigitKey(int32_t index);
    void OnLatinKey(int32_t index);
    void OnAccentedKey(int32_t index);
    void OnOk();
    // The initial name without its markup: a "&x" (x one of p, b, s)
    // followed by one character and a closing "&" is taken out with the
    // ampersands, keeping that character; anything else stays as it is.
    static std::u16string StripMarkup(const char16_t* text, int32_t length);

    EditField* entryField = nullptr;
    TextLabel* titleLabel = nullptr;
    ImageButton* okButton = nullptr;
    ImageButton* letterKeys[kSmallLetterKeys] = {};
    ImageButton* digitKeys[kSmallDigitKeys] = {};
    ImageButton* latinKeys[kLatinKeys] = {};
    ImageButton* accentedKeys[kAccentedKeys] = {};
    uint8_t mode = 0;
    bool preFilled = true;
    char16_t resultText[kResultUnits] = {};
    uint8_t resultLength = 0;

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    static void OnLetterClicked(void* page, const char* name, void* payload, intptr_t extra);
    static void OnDigitClicked(void* page, const char* name, void* payload, intptr_t extra);
    static void OnLatinClicked(void* page, const char* name, void* payload, intptr_t extra);
    static void OnAccentedClicked(void* page, const char* name, void* payload, intptr_t extra);
    static void OnOkClicked(void* page, const char* name, void* payload, intptr_t extra);
    void ClearPreFilled();
    bool Large() const;
};

class UnitKeyboardPage : public Page {
public:
    static constexpr int kMaxKeys = 17;

    // unitKind 1 length (metres, or feet and inches), 2 weight (tonnes).
    UnitKeyboardPage(Widget* parent, int32_t unitKind, const char* caption);

    void Build(const char16_t* caption, int32_t length);
    // Over the field's text: 1 with a feet mark, 0 without, -1 when it does
    // not read; stores the decimal flag, value and inches.
    int32_t ParseValue();
    void OnKeyClicked(int32_t index);
    void OnUnitKey(int32_t index);

    EditField* entryField = nullptr;
    ImageButton* keys[kMaxKeys] = {};
    int32_t keyCount = 0;
    int32_t unitKind;
    double value = 0;
    // 0 metric, 1 feet and inches, 2 no value.
    int32_t resultUnit = 2;
    bool decimal = false;
    int32_t inches = 0;

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    static void OnPadClicked(void* page, const char* name, void* payload, intptr_t extra);
    static void OnUnitClicked(void* page, const char* name, void* payload, intptr_t extra);
};

}  // namespace nav
