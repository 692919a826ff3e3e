/*
 * Draws the face of a button as an outline, an image, or a caption with optional icons and
 * separately styled parts. The setters record what to show, and DrawContent then picks one form in
 * a fixed order: outline first, then the images, then the caption. Caption layout, font fitting
 * and the pressed state come from the button classes in text_controls.cpp. Colours and fonts are
 * chosen at each paint from the current state, so a change shows at the next repaint.
 */
#include "nav/ui/text_button.h"

#include "nav/ui/toolkit.h"

namespace nav {

// A null caption forces the length to 0, whatever the caller passed.
TextButton::TextButton(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                       const char16_t* caption, int32_t length, bool enabled)
    : Button(parent, x, y, width, height, caption, caption != nullptr ? length : 0, enabled) {
    SetDefaults();
}

TextButton::TextButton(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                       const char* caption, bool enabled)
    : Button(parent, x, y, width, height, caption, enabled) {
    SetDefaults();
}

// The caption colours are indexed by state: 0 for idle, 1 for focused and pressed, 2 for focused,
// 3 for disabled.
void TextButton::SetDefaults() {
    captionColours[0] = kBlack565;
    captionColours[1] = kBlack565;
    captionColours[2] = kBlack565;
    captionColours[3] = kGrey565;
    backgroundColour = kWhite565;
    prefixColour = kBlack565;
    suffixColour = kBlack565;
}

// The icon and image setters do not ask for a repaint, unlike SetSelected.
void TextButton::SetLeftIcon(int32_t set, int32_t frame) { leftIcon = {set, frame}; }
void TextButton::SetTrailingIcon(int32_t set, int32_t frame) { trailingIcon = {set, frame}; }
void TextButton::SetImage(int32_t set, int32_t frame) { image = {set, frame}; }

// In this style the image is the mark shown while the button is selected, and the caption is not
// drawn.
void TextButton::SetOutlineStyle(int32_t set, int32_t frame) {
    outlineStyle = true;
    image = {set, frame};
}

void TextButton::SetSelected(bool on) {
    selected = on;
    Invalidate();
}

void TextButton::DrawUnderline(int32_t x, int32_t y, int32_t width, int32_t height) {
    SetColour(kBlack565);
    DrawHLine(x, x + width - 1, y + height - 1);
}

// An image larger than the box gets a negative offset and sticks out evenly on both sides.
void TextButton::DrawCentredImage(int32_t x, int32_t y, int32_t width, int32_t height,
                                  int32_t set, int32_t frame) {
    int32_t iw = 0, ih = 0;
    GetImageSize(set, frame, &iw, &ih);
    DrawImage(x + (width - iw) / 2, y + (height - ih) / 2, set, frame);
}

void TextButton::DrawContent(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!painting) return;
    const int32_t font = ownFont != -1 ? ownFont : font_;
    uint16_t colour;
    // Disabled wins over focus, and the pressed colour needs focus as well.
    if (!enabled()) {
        colour = captionColours[3];
    } else if (focused()) {
        colour = pressed() ? captionColours[1] : captionColours[2];
    } else {
        colour = captionColours[0];
    }

    if (outlineStyle) {
        SetColour(kWhite565);
        FillRect(x + 2, y + 2, width - 4, height - 4);
        SetColour(kBlack565);
        DrawRoundRect(x, y, width, height);
        if (selected && image.IsSet()) DrawCentredImage(x, y, width, height, image.set, image.frame);
        return;
    }

    uint16_t face = backgroundColour;
    // Selection replaces the colour chosen above, even that of a disabled button. -1 lies outside
    // the 16-bit colours and means that the normal face stays.
    if (selected) {
        if (selectedBackgroundColour != -1) face = static_cast<uint16_t>(selectedBackgroundColour);
        colour = selectedCaptionColour;
    }
    if (!noBackground) {
        SetColour(face);
        FillRect(x, y, width, height);
        if (underline) DrawUnderline(x, y, width, height);
    }
    if (leftIcon.IsSet()) DrawImage(x + 1, y + 2, leftIcon.set, leftIcon.frame);
    // The first image that is set wins and ends the drawing, so a caption shows up only when all
    // three are unset.
    if (centredImageA.IsSet()) {
        DrawCentredImage(x, y, width, height, centredImageA.set,
                         centredImageA.frame + (Pressing() ? 1 : 0));
        return;
    }
    if (centredImageB.IsSet()) {
        DrawCentredImage(x, y, width, height, centredImageB.set,
                         centredImageB.frame + (Pressing() ? 1 : 0));
        return;
    }
    if (image.IsSet()) {
        // The frames follow each other as normal, pressed, disabled: with image.frame = 10 these
        // are 10, 11 and 12. Disabled is tested first.
        const int32_t frame = image.frame + (!enabled() ? 2 : Pressing() ? 1 : 0);
        DrawCentredImage(x, y, width, height, image.set, frame);
        return;
    }
    if (text_.empty()) return;
    SetColour(colour);
    if (!hasParts) {
        const int32_t lineY = DrawTextLines(x + 4, y, width - 8, height, font);
        // The icon is placed from the width of the whole caption, which fits a single line, so
        // captions with a line break get none. lineY puts it level with the text.
        if (trailingIcon.IsSet() && text_.find(u'\n') == std::u16string::npos) {
            int32_t tw = 0, th = 0;
            MeasureTextW(text_.data(), length(), font, &tw, &th);
            const int32_t frame = trailingIcon.frame + ((selected || Pressing()) ? 2 : 0);
            DrawImage(x + tw + 6, lineY, trailingIcon.set, frame);
        }
        return;
    }
    int32_t tw = 0, th = 0;
    // Alignment uses the whole text measured in the main font, even where the prefix or suffix has
    // a font of its own.
    MeasureTextW(text_.data(), length(), font, &tw, &th);
    const int32_t px = AlignTextX(x + 4, width - 8, tw);
    const int32_t py = AlignTextY(y, height, th);
    DrawPartedText(this, px, py, text_.data(), length(), parts, mainPart,
                   {prefixFont != -1 ? prefixFont : font, prefixColour}, {font, colour},
                   {suffixFont != -1 ? suffixFont : font, suffixColour});
}

}  // namespace nav
