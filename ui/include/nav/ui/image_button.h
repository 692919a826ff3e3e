// The skinned button of every page: a Button whose picture is assembled
// from frames of an image set (usually "MENU"), in four looks (normal,
// pressed, focused, disabled), with an optional icon, a caption with text
// parts, a selected mark, a badge and an entry-field look.
#pragma once

#include <cstdint>

#include "nav/ui/text_controls.h"

namespace nav {

class ImageButton : public Button {
public:
    enum Look { kNormal = 0, kPressed = 1, kFocused = 2, kDisabled = 3 };

    ImageButton(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                int32_t imageSet, int32_t frameStyle, bool enabled);

    void SetImages(int32_t normal, int32_t pressed, int32_t focused, int32_t disabled);
    // The inner fills of frame styles 2 and 3.
    void SetTextColours(uint16_t normal, uint16_t pressed, uint16_t focused, uint16_t disabled);
    void SetIconSet(int32_t set) { iconSet = set; }
    // A negative pressed frame means frame + 1.
    void SetIcon(int32_t frame, int32_t pressedFrame);
    void SetSelected(bool on);
    void SetSelectedMark(int32_t frame, int32_t x, int32_t y);
    void SetBadge(int32_t frame, int32_t x, int32_t y);
    // Paints nothing from now on; input still works.
    void SetInvisible() { invisible = true; }
    // Only for a left-aligned caption.
    void SetTextIndent(int32_t pixels);
    void SetEntryLook(bool on);

    // The look the button shows now.
    Look CurrentLook() const;

    void DrawContent(int32_t x, int32_t y, int32_t width, int32_t height) override;

    int32_t imageSet;
    int32_t frameStyle;
    int32_t frames[4] = {-1, -1, -1, -1};
    uint16_t fills[4] = {0xF800, 0xF800, 0xF800, 0xF800};
    int32_t iconSet = -1;
    int32_t iconFrame = -1;
    int32_t pressedIconFrame = -1;
    int32_t markerFrame = -1;
    bool selected = false;
    int32_t selectedMarkFrame = -1;
    int32_t selectedMarkX = -1;
    int32_t selectedMarkY = -1;
    int32_t badgeFrame = -1;
    int32_t badgeX = -1;
    int32_t badgeY = -1;
    bool noBackground = false;
    int32_t captionIndent = 0;
    bool latched = false;
    bool invisible = false;
    bool entryLook = false;

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    void DrawBackground(int32_t x, int32_t y, int32_t width, int32_t height, int32_t f,
                        uint16_t fill);
    void DrawCentred(int32_t x, int32_t y, int32_t width, int32_t height, int32_t set,
                     int32_t frame);
    void DrawCaption(int32_t x, int32_t y, int32_t width, int32_t height, Look look);
};

}  // namespace nav
