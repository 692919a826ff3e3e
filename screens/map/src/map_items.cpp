/*
 * Draws the small controls that lie over the map and turns pen events on them into state. Show
 * makes an item visible with its press state reset, Draw paints from that state, and TrackPress or
 * HandlePen updates it. The icon and label items share one press tracker, while the volume bar,
 * button bar and clock keep a table of rectangles relative to their own corner and look up the one
 * under the pen. The volume bar passes its changes on to the host itself; the button bar and the
 * clock leave the tapped index in button_.
 */
#include "nav/screens/map/map_items.h"

#include <cstdio>
#include <cstring>

#include "nav/shell/display.h"
#include "nav/shell/host_services.h"

namespace nav {
namespace {

// The bar counts levels 0 to 10 and the host gets ten times that, so 7 is sent as 70.
constexpr int kMaxLevel = 10;

// Where an image of the frame's size lands, centred in a larger rectangle.
void CentredPosition(Widget* w, const ScreenItem& item, int32_t set, int32_t frame, int32_t* x,
                     int32_t* y) {
    // An image as large as the item or larger starts at the item's own corner instead of being
    // shifted left or up. A 40 pixel wide image in a 100 pixel wide item is drawn 30 pixels in.
    int32_t iw = 0, ih = 0;
    w->GetImageSize(set, frame, &iw, &ih);
    *x = item.x() + (iw < item.width() ? (item.width() - iw) / 2 : 0);
    *y = item.y() + (ih < item.height() ? (item.height() - ih) / 2 : 0);
}

// Returns 1 only for a press inside the item. A release is a click when the press began inside and
// the pen is still inside; a release with no press before it leaves the click flag as it was.
int TrackItemPress(const ScreenItem& item, bool* pressed, bool* clicked, bool down, int32_t x,
                   int32_t y) {
    const bool inside = PointInRect({item.x(), item.y(), item.width(), item.height()}, x, y);
    if (down) {
        *clicked = false;
        *pressed = inside;
        return inside ? 1 : 0;
    }
    if (*pressed) *clicked = inside;
    *pressed = false;
    return 0;
}

// The first match in table order wins, so the order of the table is also the button's index; -1
// means none.
int32_t FirstHit(const ItemRect* rects, int count, int32_t x, int32_t y) {
    for (int i = 0; i < count; ++i) {
        if (PointInRect(rects[i], x, y)) return i;
    }
    return -1;
}

}  // namespace

// The right and bottom edges are excluded: x 5 with width 10 covers 5 to 14, so adjoining areas
// never both match. A width or height of zero matches nothing.
bool PointInRect(const ItemRect& r, int32_t px, int32_t py) {
    return px >= r.x && px < r.x + r.width && py >= r.y && py < r.y + r.height;
}

// ---- IconItem ---------------------------------------------------------------

void IconItem::Show() {
    ScreenItem::Show();
    pressed_ = false;
    clicked_ = false;
}

void IconItem::Draw() {
    Widget* w = owner();
    if (!visible() || set_ < 0 || w == nullptr) return;
    if (frame_ < 0 || second_ < 0) return;
    int32_t x = 0, y = 0;
    // The mode decides what second_ means. In mode 0 it is the pressed image; otherwise it is the
    // shape drawn in black two pixels lower right as a shadow, and the pressed image is the one
    // after frame_.
    if (mode_ == 0) {
        const int32_t f = pressed_ ? second_ : frame_;
        CentredPosition(w, *this, set_, f, &x, &y);
        w->DrawImage(x, y, set_, f);
        return;
    }
    CentredPosition(w, *this, set_, frame_, &x, &y);
    w->DrawImageTinted(x + 2, y + 2, set_, second_, Display::PackColour(0, 0, 0), 100, 100);
    w->DrawImage(x, y, set_, pressed_ ? frame_ + 1 : frame_);
}

int IconItem::TrackPress(bool down, int32_t x, int32_t y) {
    return TrackItemPress(*this, &pressed_, &clicked_, down, x, y);
}

// ---- LabelItem --------------------------------------------------------------

void LabelItem::Show() {
    ScreenItem::Show();
    pressed_ = false;
    clicked_ = false;
}

void LabelItem::Draw() {
    Widget* w = owner();
    if (!visible() || set_ < 0 || frame_ < 0 || w == nullptr) return;
    const int32_t f = pressed_ ? frame_ + 1 : frame_;
    int32_t x = 0, y = 0;
    CentredPosition(w, *this, set_, f, &x, &y);
    w->DrawImage(x, y, set_, f);
}

int LabelItem::TrackPress(bool down, int32_t x, int32_t y) {
    return TrackItemPress(*this, &pressed_, &clicked_, down, x, y);
}

// ---- VolumeBarItem ----------------------------------------------------------

VolumeBarItem::VolumeBarItem(Widget* owner, int32_t x, int32_t y, int32_t width, int32_t height,
                             int32_t screenWidth, int32_t commonSet, int32_t decoSet)
    : ScreenItem(owner, x, y, width, height),
      wide_(screenWidth == 800),
      common_(commonSet),
      deco_(decoSet) {
    // Mute, minus and plus, in the order that Draw and the switch in HandlePen rely on. The places
    // are relative to the item's corner.
    if (wide_) {
        buttons_ = {ItemRect{17, 10, 53, 68}, ItemRect{93, 14, 49, 49}, ItemRect{320, 14, 49, 49}};
    } else {
        buttons_ = {ItemRect{10, 10, 32, 39}, ItemRect{55, 14, 30, 30}, ItemRect{200, 14, 30, 30}};
    }
}

void VolumeBarItem::Show() {
    ScreenItem::Show();
    pressed_ = false;
    button_ = -1;
}

// The division comes first, so the part of the track that does not divide by ten is lost: a track
// of 215 at level 3 gives 21 * 3 = 63. The top level is handled apart so that it fills all 215 and
// does not stop at 210.
int32_t VolumeBarItem::BarLength(int32_t level, int32_t track) {
    if (level <= 0) return 0;
    if (level >= kMaxLevel) return track;
    return track / kMaxLevel * level;
}

void VolumeBarItem::Draw() {
    Widget* w = owner();
    if (!visible() || w == nullptr) return;
    w->SetColour(Display::PackColour(0, 0, 0));
    w->FillRect(x(), y(), width(), height());
    const ItemRect& mute = buttons_[0];
    const ItemRect& minus = buttons_[1];
    const ItemRect& plus = buttons_[2];
    w->DrawImage(x() + mute.x, y() + mute.y, common_, muted_ ? 3 : 1);
    w->DrawImage(x() + minus.x, y() + minus.y, deco_, button_ == 1 ? 12 : 11);
    w->DrawImage(x() + plus.x, y() + plus.y, deco_, button_ == 2 ? 10 : 9);

    const int32_t tx = x() + minus.x + minus.width + 7;
    const int32_t ty = y() + minus.y - 5;
    const int32_t track = TrackLength();
    int32_t capW = 0, trackH = 0;
    w->GetImageSize(common_, 24, &capW, &trackH);
    w->DrawImage(tx, ty, common_, 24);
    // The middle image is repeated at each column between the caps, and i then holds the place of
    // the right cap. A track too short for a middle puts that cap directly after the left one.
    int32_t i = capW;
    for (; i < track - capW; ++i) w->DrawImage(tx + i, ty, common_, 25);
    w->DrawImage(tx + i, ty, common_, 26);

    const int32_t bar = BarLength(level_, track);
    if (bar > 0) {
        static constexpr uint8_t kRamp[9][3] = {
            {255, 123, 118}, {255, 116, 111}, {255, 109, 104}, {255, 101, 93}, {255, 88, 82},
            {255, 76, 71},   {255, 58, 52},   {255, 42, 35},   {255, 21, 17},
        };
        // Nine shaded rows from ty + 1 to ty + 9; the plain red rows go on from ty + 10, so the
        // two loops must be changed together.
        for (int r = 0; r < 9; ++r) {
            w->SetColour(Display::PackColour(kRamp[r][0], kRamp[r][1], kRamp[r][2]));
            w->DrawHLine(tx, tx + bar, ty + 1 + r);
        }
        w->SetColour(Display::PackColour(255, 0, 0));
        for (int32_t row = ty + 10; row <= ty + trackH - 2; ++row) w->DrawHLine(tx, tx + bar, row);
    }
    // The dashed mark of the usual level.
    w->SetColour(Display::PackColour(255, 255, 255));
    const int32_t mx = tx + (wide_ ? 83 : 50);
    const int32_t limit = ty + trackH - 5;
    // A dash starts every five rows, and the last one is a row shorter.
    for (int32_t dy = ty + 2; dy < limit; dy += 5) {
        const bool last = dy + 5 >= limit;
        w->DrawVLine(mx, dy, dy + (last ? 2 : 3));
    }
}

// A press anywhere on the bar is taken and answers 1, but a button acts on release, by the place
// where the pen is lifted. An event outside the bar drops the press without acting.
int VolumeBarItem::HandlePen(bool down, int32_t px, int32_t py) {
    if (!PointInRect({x(), y(), width(), height()}, px, py)) {
        pressed_ = false;
        button_ = -1;
        return 0;
    }
    const int32_t rx = px - x();
    const int32_t ry = py - y();
    if (down) {
        pressed_ = true;
        const int32_t hit = FirstHit(buttons_.data(), 3, rx, ry);
        // A press between the buttons keeps the former index, so the highlight does not flicker
        // while the pen slides.
        if (hit >= 0) button_ = hit;
        return 1;
    }
    pressed_ = false;
    const int32_t hit = FirstHit(buttons_.data(), 3, rx, ry);
    switch (hit) {
        case 0:
            muted_ = !muted_;
            SetVolumeMute(muted_);
            break;
        case 1:
            if (level_ > 0) --level_;
            // Sent even when the level is already at its end, so a tap on minus at level 0 sends 0
            // again.
            SetVolumeLevel(level_ * 10);
            break;
        case 2:
            if (level_ < kMaxLevel) ++level_;
            SetVolumeLevel(level_ * 10);
            break;
        default:
            break;
    }
    button_ = -1;
    return 0;
}

// ---- ButtonBarItem ----------------------------------------------------------

ButtonBarItem::ButtonBarItem(Widget* owner, int32_t x, int32_t y, int32_t width, int32_t height,
                             int32_t screenWidth, int32_t commonSet)
    : ScreenItem(owner, x, y, width, height), wide_(screenWidth == 800), common_(commonSet) {
    // The lowered buttons' tap areas end with the bar (70 and 39 rows),
    // not over the map below it.
    if (wide_) {
        buttons_ = {ItemRect{19, 1, 53, 68}, ItemRect{115, 10, 54, 60}, ItemRect{215, 10, 55, 60},
                    ItemRect{307, 1, 54, 68}, ItemRect{403, 1, 53, 68}};
    } else {
        buttons_ = {ItemRect{15, 0, 32, 39}, ItemRect{79, 7, 33, 32}, ItemRect{143, 7, 40, 32},
                    ItemRect{207, 0, 33, 39}, ItemRect{271, 0, 32, 39}};
    }
    // Without an owner there is no font, and Draw then leaves out the view mode text.
    if (owner != nullptr) {
        font_ = owner->GetFont("VERA_SANS_B");
        const int32_t size = wide_ ? 30 : 20;
        if (font_ >= 0) owner->SetFontSize(font_, size, size);
    }
}

ButtonBarItem::~ButtonBarItem() {
    // The owner must still be alive when the bar goes, since the font is handed back through it.
    if (owner() != nullptr && font_ >= 0) owner()->ReleaseFont(font_);
}

void ButtonBarItem::Show() {
    ScreenItem::Show();
    pressed_ = false;
    button_ = -1;
}

// The index is that of the button whose picture shows the state. Button 1 has no state, so 1 and
// unknown indices are ignored.
void ButtonBarItem::SetState(int which, int32_t value) {
    switch (which) {
        case 0: state0_ = value != 0; break;
        case 2: viewMode_ = value; break;
        case 3: state3_ = value != 0; break;
        case 4: state4_ = value != 0; break;
        default: break;
    }
}

void ButtonBarItem::Draw() {
    Widget* w = owner();
    if (!visible() || w == nullptr) return;
    w->SetColour(Display::PackColour(0, 0, 0));
    w->FillRect(x(), y(), width(), height());
    w->SetColour(Display::PackColour(129, 129, 129));
    const int32_t step = wide_ ? 96 : 64;
    const int32_t bottom = y() + (wide_ ? 67 : 37);
    for (int i = 1; i <= 4; ++i) w->DrawVLine(x() + i * step, y() + 2, bottom);
    auto on = [this](int i) { return pressed_ && button_ == i; };
    auto at = [&](int i, int32_t frame) {
        w->DrawImage(x() + buttons_[static_cast<size_t>(i)].x, y() + buttons_[static_cast<size_t>(i)].y,
                     common_, frame);
    };
    // Frames come in pairs, normal then pressed, with the pair chosen by the state: button 0 draws
    // 1 or 2 when its state is set and 3 or 4 when it is not.
    at(0, state0_ ? (on(0) ? 2 : 1) : (on(0) ? 4 : 3));
    at(1, on(1) ? 6 : 5);
    at(3, state3_ ? (on(3) ? 8 : 7) : (on(3) ? 10 : 9));
    at(4, state4_ ? (on(4) ? 12 : 11) : (on(4) ? 14 : 13));
    if (font_ >= 0) {
        const char* text = viewMode_ == 0 ? "2D" : viewMode_ == 1 ? "3D" : "N";
        // The single letter is narrower than the two-character texts and is moved right to make up
        // for it.
        const int32_t shift = viewMode_ == 2 ? 8 : 0;
        w->SetColour(on(2) ? Display::PackColour(0, 136, 255) : Display::PackColour(255, 255, 255));
        const ItemRect& b = buttons_[2];
        w->DrawText(x() + b.x + shift, y() + b.y, text, static_cast<int32_t>(std::strlen(text)), font_);
    }
}

int ButtonBarItem::HandlePen(bool down, int32_t px, int32_t py) {
    if (!PointInRect({x(), y(), width(), height()}, px, py)) {
        button_ = -1;
        pressed_ = false;
        return 0;
    }
    const int32_t hit = FirstHit(buttons_.data(), 5, px - x(), py - y());
    if (down) {
        if (hit >= 0) button_ = hit;
        pressed_ = button_ >= 0;
    } else {
        // After a release button_ names the button under the pen, or -1, while pressed_ is already
        // false; Draw needs both for a highlight.
        button_ = hit;
        pressed_ = false;
    }
    return pressed_ ? 1 : 0;
}

// ---- ClockItem --------------------------------------------------------------

ClockItem::ClockItem(Widget* owner, int32_t x, int32_t y, int32_t width, int32_t height,
                     int32_t screenWidth, int32_t timerSet)
    : ScreenItem(owner, x, y, width, height), set_(timerSet) {
    // The upper half is the time and the lower half is split in three. At 96 by 64 the second
    // button starts at 64 / 2 = 32 down and 96 / 3 = 32 across; pixels left over by the division
    // belong to no button.
    areas_[0] = {0, 0, width, height / 2};
    for (int i = 1; i <= 3; ++i) {
        areas_[static_cast<size_t>(i)] = {(i - 1) * (width / 3), height / 2, width / 3, height / 2};
    }
    if (owner != nullptr) {
        font_ = owner->GetFont("VERA_SANS_B");
        const int32_t size = screenWidth == 800 ? 30 : 20;
        if (font_ >= 0) owner->SetFontSize(font_, size, size);
    }
}

ClockItem::~ClockItem() {
    if (owner() != nullptr && font_ >= 0) owner()->ReleaseFont(font_);
}

void ClockItem::Show() {
    ScreenItem::Show();
    pressed_ = false;
    button_ = -1;
}

void ClockItem::Draw() {
    Widget* w = owner();
    if (!visible() || w == nullptr) return;
    // The background image is drawn once for each column to fill the width.
    for (int32_t i = 0; i < width(); ++i) w->DrawImage(x() + i, y(), set_, 0);
    if (font_ >= 0) {
        char text[16];
        // 125 minutes are shown as 02:05.
        std::snprintf(text, sizeof text, "%02d:%02d", minutes_ / 60, minutes_ % 60);
        w->SetColour(Display::PackColour(255, 255, 255));
        const ItemRect& t = areas_[0];
        w->DrawTextInRect(x() + t.x, y() + t.y, t.width, t.height, text,
                          static_cast<int32_t>(std::strlen(text)), font_);
    }
    if (!expanded_) return;
    // Indexed by area, so entry 0 only fills the place of the time, which has no icon.
    static constexpr int32_t kIcons[4] = {0, 3, 4, 5};
    for (int i = 1; i <= 3; ++i) {
        const ItemRect& b = areas_[static_cast<size_t>(i)];
        w->DrawImage(x() + b.x, y() + b.y, set_, pressed_ && button_ == i ? 2 : 1);
        const int32_t icon = i == 1 && paused_ ? 6 : kIcons[i];
        w->DrawImage(x() + b.x, y() + b.y, set_, icon);
    }
}

int ClockItem::HandlePen(bool down, int32_t px, int32_t py) {
    if (!PointInRect({x(), y(), width(), height()}, px, py)) {
        button_ = -1;
        pressed_ = false;
        return 0;
    }
    // Collapsed, only the time area can be hit; the three areas below it are neither drawn nor
    // tested.
    const int count = expanded_ ? 4 : 1;
    const int32_t hit = FirstHit(areas_.data(), count, px - x(), py - y());
    if (down) {
        if (hit >= 0) button_ = hit;
        pressed_ = button_ >= 0;
        return pressed_ ? 1 : 0;
    }
    button_ = hit;
    pressed_ = false;
    // Only the first button changes the item itself. The index of the others stays in button_.
    if (hit == 1) paused_ = !paused_;
    return 0;
}

}  // namespace nav
