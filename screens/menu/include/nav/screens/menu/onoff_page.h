// The one-question settings pages: a list page with one category button
// naming the setting, two radio rows on the grey panel (row 0 "on", text
// 118; row 1 "off", text 119) and the apply button. A page binds its
// question: the category caption, a reader of the stored byte, the setter
// that stores a new choice and the focused caption colour of the rows.
// Every bound byte is kept inverted (0: the first row), so the page's
// value is 1 - the byte.
//
// Nothing is stored until apply; apply stores and saves only a choice
// that differs from the stored byte and then closes every page. The close
// button and the back key destroy the page alone.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "nav/ui/list_page.h"
#include "nav/ui/widget.h"

namespace nav {

class ImageButton;
class Settings;
class TextButton;

// Two radio rows captioned with texts 118 and 119, as the one-question
// pages and their sisters with more sections lay them out: "MENU" frame 51
// with the selected mark 52, the caption beside the radio button. Both
// controls of row k send "clicked" with extra k to the handler.
struct OnOffRows {
    ImageButton* radios[2] = {nullptr, nullptr};
    TextButton* captions[2] = {nullptr, nullptr};

    // Row 0 selected when on is 1, row 1 when it is 0.
    void ShowChoice(uint8_t on);
};

// The standard place of the pair: one row under the other on the right
// of the category buttons.
OnOffRows BuildOnOffRows(ListPage* page, uint16_t focusedCaptionColour, void* user,
                         EventHandlerFn onRow);

class OnOffPage : public ListPage {
public:
    struct Binding {
        int32_t categoryText = 0;
        // The stored byte: 0 the first row.
        uint8_t (*readStored)(const Settings& settings) = nullptr;
        // Stores the choice (1: the first row); the setter keeps 1 - on.
        void (*store)(Settings& settings, uint8_t on) = nullptr;
        uint16_t focusedCaptionColour = 0;
    };

    // The program's settings (pgSettings); without them the page shows the
    // first row and apply only closes the pages.
    OnOffPage(Widget* parent, const Binding& binding);
    ~OnOffPage() override;

    // The handler of both rows: row 0 chooses on, row 1 off.
    void Choose(int32_t row);
    // The apply button.
    void Apply();

    uint8_t on() const { return on_; }
    const OnOffRows& rows() const { return rows_; }

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    static void OnRow(void* page, const char* name, void* payload, intptr_t row);
    static void OnApply(void* page, const char* name, void* payload, intptr_t extra);

    Binding binding_;
    OnOffRows rows_;
    uint8_t on_ = 1;
};

// Whether the restriction warner announces the commoner warning signs
// (types 2, 3 and 11): settings byte 46, Settings::SetCameraFilter.
class WarningFilterPage final : public OnOffPage {
public:
    explicit WarningFilterPage(Widget* parent);
};

// The map screen's automatic zoom: settings byte 26, Settings::SetAutoZoom.
class AutoZoomPage final : public OnOffPage {
public:
    explicit AutoZoomPage(Widget* parent);
};

// The layout of the text-entry keyboards: settings byte 38,
// Settings::SetKeyboardLayout.
class KeyboardLayoutPage final : public OnOffPage {
public:
    explicit KeyboardLayoutPage(Widget* parent);
};

}  // namespace nav
