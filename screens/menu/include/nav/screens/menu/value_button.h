// The button of the vehicle-profile editor: a caption on its left (the
// button's own text, in its state colours) and a value text on its right,
// on a strip of image frames in four looks (normal, pressed, focused,
// disabled).
//
// A strip with base frame B: B the left end of the caption area, B + 1 the
// caption body (tiled), B + 2 the value body (tiled), B + 3 the right end.
// A button without a caption area (caption width 0) starts with its
// left-cap frame instead of B and B + 1.
//
// Texts too wide for their area are drawn in a narrower font cell; the
// font's size is back where it was after every paint.
//
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "nav/ui/text_controls.h"

namespace nav {

class ValueButton : public Button {
public:
    enum Look { kNormal = 0, kPressed = 1, kFocused = 2, kDisabled = 3 };

    // No caption text yet; no strip (-1) and left caps 0 until set.
    ValueButton(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height, int32_t captionWidth,
                int32_t imageSet, bool enabled);
    ~ValueButton() override;

    // The strip's first frame by look (-1: no strip); repaints.
    void SetFrames(int32_t normal, int32_t pressed, int32_t focused, int32_t disabled);
    // The left caps of a button without a caption area; repaints.
    void SetCapFrames(int32_t normal, int32_t pressed, int32_t focused, int32_t disabled);
    // Only for a left-aligned caption (hAlign 1).
    void SetCaptionInset(int32_t value);
    // Keep a copy of the value (none for length 0); no repaint.
    void SetValueTextW(const char16_t* text, int32_t length);
    void SetValueText(const char* text);
    void SetValueColours(uint16_t normal, uint16_t pressed, uint16_t focused, uint16_t disabled);

    const std::u16string& valueText() const { return value_; }
    int32_t captionWidth() const { return captionWidth_; }
    // The look the button shows now.
    Look CurrentLook() const;

    void DrawContent(int32_t x, int32_t y, int32_t width, int32_t height) override;

    int32_t imageSet;
    std::array<int32_t, 4> frameBases{-1, -1, -1, -1};
    std::array<int32_t, 4> capFrames{0, 0, 0, 0};
    std::array<uint16_t, 4> valueColours{0, 0, 0, 0};
    bool noBackground = false;
    int32_t captionInset = 0;

private:
    void DrawStrip(int32_t x, int32_t y, int32_t base, int32_t cap);
    // Narrows the font cell until the text is at most `limit` wide (not
    // below the smallest cell); the cell it started at.
    void NarrowFont(int32_t font, const char16_t* text, int32_t length, int32_t limit, int32_t* cellWidth,
                    int32_t* cellHeight);
    int32_t FrameWidth(int32_t frame);

    int32_t captionWidth_;
    std::u16string value_;
};

}  // namespace nav
