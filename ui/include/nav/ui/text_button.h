// The flat, owner-drawn button of option rows and tab-like bars: a caption
// (with text parts), an icon left of it and one after it, a centred image
// in place of the caption, a selected look and an outline look.
#pragma once

#include <cstdint>

#include "nav/ui/text_controls.h"

namespace nav {

class TextButton : public Button {
public:
    // A null caption gives a button without text.
    TextButton(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
               const char16_t* caption, int32_t length, bool enabled);
    TextButton(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
               const char* caption, bool enabled);

    // Store the pair; no repaint.
    void SetLeftIcon(int32_t set, int32_t frame);
    void SetTrailingIcon(int32_t set, int32_t frame);
    void SetImage(int32_t set, int32_t frame);
    void SetOutlineStyle(int32_t set, int32_t frame);
    void SetSelected(bool on);
    void DrawUnderline(int32_t x, int32_t y, int32_t width, int32_t height);

    void DrawContent(int32_t x, int32_t y, int32_t width, int32_t height) override;

    struct ImageRef {
        int32_t set = -1;
        int32_t frame = -1;
        bool IsSet() const { return set != -1 && frame != -1; }
    };

    bool outlineStyle = false;
    bool selected = false;
    bool noBackground = false;
    bool underline = false;
    ImageRef leftIcon;
    ImageRef trailingIcon;
    ImageRef centredImageA;
    ImageRef centredImageB;
    ImageRef image;
    uint16_t selectedCaptionColour = 0x0000;
    // -1 keeps the normal background while selected.
    int32_t selectedBackgroundColour = -1;

private:
    void SetDefaults();
    void DrawCentredImage(int32_t x, int32_t y, int32_t width, int32_t height, int32_t set,
                          int32_t frame);
    bool Pressing() const { return enabled() && focused() && pressed(); }
};

}  // namespace nav
