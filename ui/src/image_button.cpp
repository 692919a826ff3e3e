/*
 * Paints a button from numbered images in one set, with an optional icon, caption, badge and
 * selection mark. The setters store frame numbers and colours, and some also ask for a repaint. On
 * a paint message CurrentLook reduces the button's state to one of four looks, which index the
 * frame, fill and caption colour arrays. DrawContent then paints from back to front, so the order
 * of its steps decides what covers what.
 */
#include "nav/ui/image_button.h"

#include "nav/ui/toolkit.h"

namespace nav {

ImageButton::ImageButton(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                         int32_t set, int32_t style, bool enabled)
    : Button(parent, x, y, width, height, static_cast<const char*>(nullptr), enabled),
      imageSet(set),
      frameStyle(style) {}

// A frame of -1 leaves out the background for that look. With frame style 1 the number is the
// first of three consecutive images, with style 2 of five and with style 3 of eight.
void ImageButton::SetImages(int32_t normal, int32_t pressed, int32_t focused, int32_t disabled) {
    frames[kNormal] = normal;
    frames[kPressed] = pressed;
    frames[kFocused] = focused;
    frames[kDisabled] = disabled;
    Invalidate();
}

// These colours fill the inside of frame styles 2 and 3; DrawCaption takes its colour from
// captionColours. No repaint is requested here.
void ImageButton::SetTextColours(uint16_t normal, uint16_t pressed, uint16_t focused,
                                 uint16_t disabled) {
    fills[kNormal] = normal;
    fills[kPressed] = pressed;
    fills[kFocused] = focused;
    fills[kDisabled] = disabled;
}

void ImageButton::SetIcon(int32_t frame, int32_t pressedFrame) {
    iconFrame = frame;
    // A negative pressedFrame means the image right after the normal one, so icon images can be
    // stored in pairs.
    pressedIconFrame = pressedFrame < 0 ? frame + 1 : pressedFrame;
    Invalidate();
}

void ImageButton::SetSelected(bool on) {
    selected = on;
    Invalidate();
}

// The position is passed to DrawImage as given, without adding the button's own x and y. A -1 in
// either coordinate centres the mark on the button instead.
void ImageButton::SetSelectedMark(int32_t frame, int32_t x, int32_t y) {
    selectedMarkFrame = frame;
    selectedMarkX = x;
    selectedMarkY = y;
}

void ImageButton::SetBadge(int32_t frame, int32_t x, int32_t y) {
    badgeFrame = frame;
    badgeX = x;
    badgeY = y;
}

void ImageButton::SetTextIndent(int32_t pixels) {
    // The indent is ignored unless hAlign is already 1, so the alignment has to be set first.
    if (hAlign == 1) captionIndent = pixels;
}

void ImageButton::SetEntryLook(bool on) {
    entryLook = on;
    Invalidate();
}

// The order is the priority: a disabled button looks disabled even when latched, and a press
// without focus looks normal.
ImageButton::Look ImageButton::CurrentLook() const {
    if (!enabled()) return kDisabled;
    if (latched || (focused() && pressed())) return kPressed;
    if (focused()) return kFocused;
    return kNormal;
}

int32_t ImageButton::OnPaint(const WndMsg&) {
    if (!IsShown() || invisible) return 0;
    WndRect r;
    GetRect(&r);
    DrawContent(r.x, r.y, r.width, r.height);
    return 0;
}

void ImageButton::DrawCentred(int32_t x, int32_t y, int32_t width, int32_t height, int32_t set,
                              int32_t frame) {
    int32_t fw = 0, fh = 0;
    GetImageSize(set, frame, &fw, &fh);
    // An image larger than the area starts at its left or top edge instead of at a negative
    // offset. An image 20 wide in an area 50 wide is moved by 15.
    const int32_t dx = fw < width ? x + (width - fw) / 2 : x;
    const int32_t dy = fh < height ? y + (height - fh) / 2 : y;
    DrawImage(dx, dy, set, frame);
}

void ImageButton::DrawBackground(int32_t x, int32_t y, int32_t width, int32_t height, int32_t f,
                                 uint16_t fill) {
    if (f == -1) return;
    auto size = [this](int32_t frame, int32_t* w, int32_t* h) {
        *w = 0;
        *h = 0;
        GetImageSize(imageSet, frame, w, h);
    };
    switch (frameStyle) {
        case 0: DrawCentred(x, y, width, height, imageSet, f); break;
        case 1: {
            int32_t w0, h0, w1, h1;
            size(f, &w0, &h0);
            size(f + 1, &w1, &h1);
            DrawImage(x, y, imageSet, f);
            int32_t off = w0;
            // A middle of width 0 would never advance.
            if (w1 > 0) {
                // The right end goes where the tiles stop, so it is flush when w1 divides width -
                // 2 * w0. With width 100, w0 10 and w1 20, tiles start at 10, 30, 50 and 70 and
                // the end piece at 90.
                for (; off < width - w0; off += w1) DrawImage(x + off, y, imageSet, f + 1);
            }
            DrawImage(x + off, y, imageSet, f + 2);
            break;
        }
        case 2:
        case 3: {
            int32_t w0, top, w2, h2, side, h3;
            size(f, &w0, &top);
            size(f + 2, &w2, &h2);
            size(f + 3, &side, &h3);
            DrawImage(x, y, imageSet, f);
            int32_t off = w0;
            // The edge image is repeated at every pixel, so any width works. The right corner is
            // placed as if it were as wide as the left one.
            for (; off < width - w0; ++off) DrawImage(x + off, y, imageSet, f + 1);
            DrawImage(x + off, y, imageSet, f + 2);
            int32_t bottom = 0, w5 = 0;
            if (frameStyle == 3) size(f + 5, &w5, &bottom);
            SetColour(fill);
            // The fill runs to the lower edge even in style 3, where the bottom images are drawn
            // over it afterwards. The side images stop above them, as bottom is 0 in style 2.
            FillRect(x + side, y + top, width - 2 * side, height - top);
            if (top < height) {
                for (int32_t row = y + top; row < y + height - bottom; ++row) {
                    DrawImage(x, row, imageSet, f + 3);
                    DrawImage(x + width - side, row, imageSet, f + 4);
                }
            }
            if (frameStyle == 3) {
                const int32_t by = y + height - bottom;
                DrawImage(x, by, imageSet, f + 5);
                int32_t boff = w5;
                for (; boff < width - w5; ++boff) DrawImage(x + boff, by, imageSet, f + 6);
                DrawImage(x + boff, by, imageSet, f + 7);
            }
            break;
        }
        default: break;
    }
}

void ImageButton::DrawCaption(int32_t x, int32_t y, int32_t width, int32_t height, Look look) {
    const int32_t font = ownFont != -1 ? ownFont : font_;
    SetColour(captionColours[look]);
    if (!hasParts) {
        const int32_t lineY =
            DrawTextLines(x + captionIndent, y, width - captionIndent - 3, height, font);
        if (multiLine && markerFrame != -1) {
            // The image at markerFrame itself is not used here: pressed takes the next one and
            // other states the one after. Being latched does not count as pressed, unlike in
            // CurrentLook.
            const int32_t marker =
                (enabled() && focused() && pressed()) ? markerFrame + 1 : markerFrame + 2;
            DrawImage(x + captionIndent + 50, lineY, imageSet, marker);
        }
        if (entryLook) {
            int32_t tw = 0, th = 0;
            MeasureTextW(text_.data(), length(), font, &tw, &th);
            SetColour(captionColours[look]);
            // Two lines, one under the other, form a cursor just after the text.
            DrawHLine(x + tw + 7, x + tw + 15, y + th + 8);
            DrawHLine(x + tw + 7, x + tw + 15, y + th + 9);
        }
        return;
    }
    // The whole text is measured in the main font, and that size sets the alignment even when
    // prefix or suffix use other fonts.
    int32_t tw = 0, th = 0;
    MeasureTextW(text_.data(), length(), font, &tw, &th);
    DrawPartedText(this, AlignTextX(x, width, tw), AlignTextY(y, height, th), text_.data(),
                   length(), parts, mainPart, {prefixFont, prefixColour},
                   {font, captionColours[look]}, {suffixFont, suffixColour});
}

void ImageButton::DrawContent(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!painting) return;
    const Look look = CurrentLook();
    if (!noBackground) {
        SetColour(backgroundColour);
        FillRect(x, y, width, height);
    }
    DrawBackground(x, y, width, height, frames[look], fills[look]);
    if (iconFrame != -1) {
        const int32_t set = iconSet > 0 ? iconSet : imageSet;
        DrawCentred(x, y, width, height, set, look == kPressed ? pressedIconFrame : iconFrame);
    }
    // This grey area covers the frame and icon except for a border of 2 pixels, so it has to come
    // before the caption.
    if (entryLook) {
        SetColour(kEntryGrey565);
        FillRect(x + 2, y + 2, width - 4, height - 4);
    }
    if (!text_.empty()) {
        DrawCaption(x, y, width, height, look);
    } else if (entryLook) {
        const int32_t font = ownFont != -1 ? ownFont : font_;
        int32_t zw = 0, zh = 0;
        // With no text, a zero is measured to put the cursor at the height it has below a typed
        // digit.
        const char16_t zero = u'0';
        MeasureTextW(&zero, 1, font, &zw, &zh);
        SetColour(captionColours[look]);
        DrawHLine(x + 6, x + 14, y + zh + 8);
        DrawHLine(x + 6, x + 14, y + zh + 9);
    }
    if (badgeFrame != -1) DrawImage(badgeX, badgeY, imageSet, badgeFrame);
    if (selected) {
        if (selectedMarkFrame == -1) {
            // Without a mark image, two nested rectangles make a red border 2 pixels thick.
            SetColour(kRed565);
            DrawRect(x + 1, y + 1, width - 2, height - 2);
            DrawRect(x + 2, y + 2, width - 4, height - 4);
        } else if (selectedMarkX == -1 || selectedMarkY == -1) {
            DrawCentred(x, y, width, height, imageSet, selectedMarkFrame);
        } else {
            DrawImage(selectedMarkX, selectedMarkY, imageSet, selectedMarkFrame);
        }
    }
}

}  // namespace nav
