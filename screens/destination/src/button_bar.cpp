/*
 * Shows a list of items as pages of two-column image buttons, with an up and a down arrow box on
 * the right that turn the pages. The buttons are built once and reused: a change of page or items
 * decides how many are shown and copies the current page's items into them. A button click or an
 * arrow release comes back through a handler, updates the selection or page first and then fires
 * an event for the owner. Painting draws the frame and arrows and refreshes the buttons from the
 * items again.
 */
#include "nav/screens/destination/button_bar.h"

#include <algorithm>

#include "nav/ui/image_button.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/toolkit.h"

namespace nav {

namespace {
namespace button_bar {

constexpr const char* kFont = "VERA_SANS_B";
constexpr uint16_t kButtonFill = 0x9492;  // 146, 144, 145

// Only a width of exactly 800 picks the large metrics; every other width gets the small ones.
bool Wide() { return gScreenWidth == 800; }
int32_t FontSize() { return Wide() ? 24 : 14; }

// The skin of the bar's frame: corners and the edges repeated between them.
constexpr int32_t kTopLeft = 17, kTop = 18, kTopRight = 19, kLeft = 20, kRight = 21;
constexpr int32_t kBottomLeft = 22, kBottom = 23, kBottomRight = 24;
// The arrow boxes' edging: top-left, top, top-right, bottom-left, bottom,
// bottom-right; the pressed look adds a left and a right side.
constexpr int32_t kUpEdging = 160, kDownEdging = 166, kPressedEdging = 172;
constexpr int32_t kPressedLeft = 178, kPressedRight = 179;

// Origin of the first button, button size, and the distance from one column or row to the next,
// gap included.
struct Geometry {
    int32_t x0, y0, w, h, columnStep, rowStep;
};

// Eight buttons a page get lower rows with tighter gaps than any other count. On the small layout,
// eight give a height of 46 and a row step of 49, so the fourth row ends at 10 + 3 * 49 + 46 =
// 203.
Geometry ButtonGeometry(int32_t perPage) {
    const bool eight = perPage == 8;
    if (Wide()) {
        const int32_t h = eight ? 78 : 82;
        return {14, 20, 350, h, 356, h + (eight ? 6 : 10)};
    }
    const int32_t h = eight ? 46 : 48;
    return {7, 10, 213, h, 216, h + (eight ? 3 : 5)};
}

}  // namespace button_bar
}  // namespace

// At least one item a page is enforced because the paging code divides by perPage_. The scroll
// sizes are set before BuildButtons, which subtracts scrollWidth_ to find the room for the
// columns.
ButtonBar::ButtonBar(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height, int32_t imageSet,
                     int32_t itemsPerPage, bool enabled)
    : Widget(parent, x, y, width, height, enabled), perPage_(std::max(itemsPerPage, 1)), imageSet_(imageSet) {
    const bool wide = button_bar::Wide();
    scrollWidth_ = wide ? 71 : 41;
    arrowHeight_ = wide ? 187 : (perPage_ == 8 ? 105 : 86);
    // Two arrow boxes and the one-pixel gap between them: 105 high each gives 211.
    scrollHeight_ = 2 * arrowHeight_ + 1;
    upWidth_ = downWidth_ = scrollWidth_;
    upHeight_ = downHeight_ = arrowHeight_;
    items_.reserve(static_cast<size_t>(capacity_));
    BuildButtons();
}

// The buttons are child windows and go with the bar's window; the items
// are the bar's own (unique_ptr).
ButtonBar::~ButtonBar() = default;

void ButtonBar::BuildButtons() {
    button_bar::Geometry g = button_bar::ButtonGeometry(perPage_);
    // On a bar narrower than the 480-wide screen's the two columns would
    // cover the scroll column and its arrows could not be pressed: the
    // buttons narrow, keeping their margin and gap.
    const int32_t room = width() - scrollWidth_ - 1 - g.x0;
    const int32_t gap = g.columnStep - g.w;
    // Small layout, bar 400 wide: room is 400 - 41 - 1 - 7 = 351, less than 216 + 213. The width
    // becomes (351 - 3 - 7) / 2 = 170 and the step 173, so the second column ends at 350, left of
    // the scroll column at 358.
    if (g.columnStep + g.w > room) {
        g.w = std::max((room - gap - g.x0) / 2, 1);
        g.columnStep = g.w + gap;
    }
    buttons_.assign(static_cast<size_t>(perPage_), nullptr);
    for (int32_t i = 0; i < perPage_; ++i) {
        // Buttons fill row by row: i = 5 lands in the right column of the third row.
        const int32_t bx = g.x0 + (i % 2) * g.columnStep;
        const int32_t by = g.y0 + (i / 2) * g.rowStep;
        auto* b = new ImageButton(this, bx, by, g.w, g.h, imageSet_, 3, true);
        b->SetImages(kButtonFrame, kButtonPressedFrame, kButtonFrame, kButtonFrame);
        b->SetTextColours(button_bar::kButtonFill, button_bar::kButtonFill, button_bar::kButtonFill,
                          button_bar::kButtonFill);
        b->SetFont(button_bar::kFont, button_bar::FontSize(), button_bar::FontSize());
        b->captionColours[ImageButton::kNormal] = kWhite565;
        b->captionColours[ImageButton::kPressed] = kBlue565;
        b->captionColours[ImageButton::kFocused] = kWhite565;
        b->captionColours[ImageButton::kDisabled] = kGrey565;
        b->backgroundColour = kWhite565;
        // The handler gets the button's place on the page, not an item index; the page is added at
        // click time, so the handlers stay valid when the page turns.
        b->AddEventHandler("clicked", this, &OnButtonClicked, i);
        buttons_[static_cast<size_t>(i)] = b;
    }
}

ImageButton* ButtonBar::button(int32_t i) const {
    return i >= 0 && i < perPage_ ? buttons_[static_cast<size_t>(i)] : nullptr;
}

// Takes ownership of the item and clears its selection; null adds nothing. Returns the resulting
// item count. While repaint is off the item is stored but the buttons stay as they were.
int32_t ButtonBar::AddItem(ColourListItem* item) {
    if (item == nullptr) return itemCount();
    item->SetSelected(false);
    // This only moves the bar's own figure; the vector grows by itself.
    if (itemCount() >= capacity_) capacity_ += kGrowth;
    items_.emplace_back(item);
    if (repaint_) {
        ShowPage();
        Invalidate();
    }
    return itemCount();
}

ColourListItem* ButtonBar::GetItem(int32_t index) const {
    // Callers index from events and scripts; an index outside is answered,
    // not trusted.
    if (index < 0 || index >= itemCount()) return nullptr;
    return items_[static_cast<size_t>(index)].get();
}

// Turn it off around a run of AddItem calls to avoid a refresh for each one; turning it on again
// refreshes once for the whole run.
void ButtonBar::SetRepaint(bool on) {
    repaint_ = on;
    if (on) {
        ShowPage();
        Invalidate();
    }
}

// With 19 items at 8 a page, q = 2 and r = 3: pages 0 and 1 use 8 buttons, page 2 uses 3. An empty
// bar gives 0, which hides every button.
int32_t ButtonBar::ButtonsShown() const {
    const int32_t q = itemCount() / perPage_;
    const int32_t r = itemCount() % perPage_;
    return page_ == q ? r : perPage_;
}

// Needed after any change of page_ or of the item count, as painting alone refreshes the button
// contents but not which buttons are visible.
void ButtonBar::ShowPage() {
    const int32_t inUse = ButtonsShown();
    for (int32_t i = 0; i < perPage_; ++i) {
        ImageButton* b = buttons_[static_cast<size_t>(i)];
        if (i < inUse) {
            b->Show();
        } else {
            b->Hide();
        }
    }
    UpdateButtons();
}

// Direction 1 goes back and 2 goes forward, both stopping at the ends; any other value just shows
// the current page again. At 8 a page, 16 items end on page 1 and 17 on page 2.
void ButtonBar::ScrollPage(int32_t direction) {
    const int32_t q = itemCount() / perPage_;
    const int32_t r = itemCount() % perPage_;
    if (direction == 1) {
        if (page_ != 0) --page_;
    } else if (direction == 2) {
        // A full last page is page q - 1; an empty bar has only page 0.
        const int32_t last = r != 0 ? q : std::max(q - 1, 0);
        if (page_ < last) ++page_;
    }
    ShowPage();
}

// Copies ticks, colours and captions from the items of the current page. It also runs at the end
// of each paint, so a change made directly to an item shows up once the bar is invalidated.
void ButtonBar::UpdateButtons() {
    const bool wide = button_bar::Wide();
    for (int32_t i = 0; i < perPage_; ++i) {
        const int32_t index = page_ * perPage_ + i;
        ColourListItem* item = GetItem(index);
        // Places past the last item keep their old contents; ShowPage has hidden those buttons.
        if (item == nullptr) continue;
        ImageButton* b = buttons_[static_cast<size_t>(i)];
        b->SetBadge(kBadgeFrame, wide ? 10 : 7, wide ? 25 : 14);
        b->SetSelectedMark(kSelectedMarkFrame, wide ? 14 : 7, wide ? 30 : 14);
        b->SetSelected(item->ticked != 0);
        b->SetFont(button_bar::kFont, button_bar::FontSize(), button_bar::FontSize());
        b->captionColours[ImageButton::kNormal] = static_cast<uint16_t>(item->painterWords[1]);
        b->captionColours[ImageButton::kPressed] = static_cast<uint16_t>(item->painterWords[2]);
        b->captionColours[ImageButton::kFocused] = static_cast<uint16_t>(item->painterWords[3]);
        b->captionColours[ImageButton::kDisabled] = kGrey565;
        b->backgroundColour = kWhite565;
        b->hAlign = 1;
        b->SetTextIndent(wide ? 47 : 27);
        b->SetTextW(item->text(), item->length(), nullptr);
        b->Invalidate();
    }
}

// The event carries no index, so selected_ must be set before it fires for a handler to find the
// new choice. The item's tick is left alone.
void ButtonBar::OnItemClicked(int32_t indexOnPage) {
    const int32_t index = page_ * perPage_ + indexOnPage;
    if (index >= itemCount()) return;
    selected_ = index;
    Invalidate();
    FireEvent("bb_item_selected", nullptr);
}

void ButtonBar::OnButtonClicked(void* bar, const char*, void*, intptr_t indexOnPage) {
    static_cast<ButtonBar*>(bar)->OnItemClicked(static_cast<int32_t>(indexOnPage));
}

// ---- Pen ---------------------------------------------------------------------------

int32_t ButtonBar::ArrowAt(int32_t px, int32_t py, bool entering) const {
    WndRect r;
    GetRect(&r);
    if (!(r.x + r.width - scrollWidth_ < px && px < r.x + r.width)) return 0;
    // The pen coming back is taken one pixel short of each box's bottom.
    const int32_t top = r.y + 1;
    const int32_t tighter = entering ? 1 : 0;
    if (top < py && py < top + arrowHeight_ - tighter) return 1;
    if (top + scrollHeight_ - arrowHeight_ < py && py < top + scrollHeight_ - tighter) return 2;
    return 0;
}

// Pressing an arrow only marks it and repaints; the page turns on release.
int32_t ButtonBar::OnPenDown(const WndMsg& msg) {
    InputFeedback(msg);
    pressed_ = true;
    const int32_t arrow = ArrowAt(msg.x, msg.y, false);
    if (arrow == 0) return 0;
    upPressed_ = arrow == 1;
    downPressed_ = arrow == 2;
    Invalidate();
    return 0;
}

int32_t ButtonBar::OnPenEnter(const WndMsg& msg) {
    const int32_t arrow = ArrowAt(msg.x, msg.y, true);
    if (arrow == 0) return 0;
    upPressed_ = arrow == 1;
    downPressed_ = arrow == 2;
    Invalidate();
    return 0;
}

// Clearing both flags cancels the press: a release after the pen has left turns no page.
int32_t ButtonBar::OnPenLeave(const WndMsg&) {
    pressed_ = false;
    upPressed_ = downPressed_ = false;
    Invalidate();
    return 0;
}

// Goes by the flags set on press or entry, not by where the pen is lifted.
int32_t ButtonBar::OnPenUp(const WndMsg&) {
    pressed_ = false;
    if (!upPressed_ && !downPressed_) return 0;
    // Saved because the flags are cleared before the page turns and the event fires, so a handler
    // already sees the arrow released.
    const bool up = upPressed_;
    upPressed_ = downPressed_ = false;
    Invalidate();
    if (up) {
        if (page_ != 0) --page_;
        ShowPage();
        // Both events fire even when the page was already the first or last and did not change.
        FireEvent("bb_scrollbar_up_clicked", nullptr);
    } else {
        ScrollPage(2);
        FireEvent("bb_scrollbar_dn_clicked", nullptr);
    }
    return 0;
}

// ---- Painting ----------------------------------------------------------------------

void ButtonBar::DrawArrowBox(int32_t x, int32_t top, bool down, bool pressed) {
    // An edging is six consecutive images, top row then bottom row, so first + 3 below starts the
    // bottom row.
    const int32_t normal = down ? button_bar::kDownEdging : button_bar::kUpEdging;
    const int32_t first = pressed ? button_bar::kPressedEdging : normal;
    const int32_t w = down ? downWidth_ : upWidth_;
    const int32_t h = down ? downHeight_ : upHeight_;
    int32_t cw = 0, ch = 0;  // the corner pieces
    // The top-left piece's size stands for all four corners, so the edging images must share it.
    GetImageSize(imageSet_, first, &cw, &ch);
    auto edgeRow = [&](int32_t rowY, int32_t left) {
        DrawImage(x, rowY, imageSet_, left);
        int32_t j = cw;
        // The middle piece is drawn again at every pixel, so its own width does not matter.
        for (; j < w - cw; ++j) DrawImage(x + j, rowY, imageSet_, left + 1);
        DrawImage(x + j, rowY, imageSet_, left + 2);
    };
    edgeRow(top, first);
    SetColour(kBlack565);
    FillRect(x, top + ch, w, h - 2 * ch);
    if (pressed) {
        int32_t sw = 0, sh = 0;
        GetImageSize(imageSet_, button_bar::kPressedRight, &sw, &sh);
        for (int32_t row = top + ch; row < top + h - ch; ++row) {
            DrawImage(x, row, imageSet_, button_bar::kPressedLeft);
            DrawImage(x + w - sw, row, imageSet_, button_bar::kPressedRight);
        }
    }
    edgeRow(top + h - ch, first + 3);
    // The pressed icon directly follows the normal one in the image set.
    const int32_t icon = (down ? downIcon_ : upIcon_) + (pressed ? 1 : 0);
    int32_t iw = 0, ih = 0;
    GetImageSize(imageSet_, icon, &iw, &ih);
    DrawImage(x + (w - iw) / 2, top + (h - ih) / 2, imageSet_, icon);
}

int32_t ButtonBar::OnPaint(const WndMsg&) {
    if (!IsShown()) return 0;
    WndRect r;
    GetRect(&r);
    const int32_t x = r.x, y = r.y, w = r.width, h = r.height;
    SetColour(kWhite565);
    FillRect(x, y, w - scrollWidth_, h);

    // The frame: corners, then the edges repeated between them.
    int32_t tlW = 0, tlH = 0, trW = 0, trH = 0, blW = 0, blH = 0, brW = 0, brH = 0;
    GetImageSize(imageSet_, button_bar::kTopLeft, &tlW, &tlH);
    GetImageSize(imageSet_, button_bar::kTopRight, &trW, &trH);
    GetImageSize(imageSet_, button_bar::kBottomLeft, &blW, &blH);
    GetImageSize(imageSet_, button_bar::kBottomRight, &brW, &brH);
    int32_t topW = 0, topH = 0, leftW = 0, leftH = 0, rightW = 0, rightH = 0, bottomW = 0, bottomH = 0;
    GetImageSize(imageSet_, button_bar::kTop, &topW, &topH);
    GetImageSize(imageSet_, button_bar::kLeft, &leftW, &leftH);
    GetImageSize(imageSet_, button_bar::kRight, &rightW, &rightH);
    GetImageSize(imageSet_, button_bar::kBottom, &bottomW, &bottomH);
    // The loops step by the image size, so a size of 0 would never end; such an edge is skipped.
    if (topW > 0) {
        for (int32_t i = x + tlW; i < x + w - trW; i += topW) DrawImage(i, y, imageSet_, button_bar::kTop);
    }
    if (bottomW > 0) {
        for (int32_t i = x + blW; i < x + w - brW; i += bottomW) {
            DrawImage(i, y + h - bottomH, imageSet_, button_bar::kBottom);
        }
    }
    if (leftH > 0) {
        for (int32_t j = y + tlH; j < y + h - blH; j += leftH) DrawImage(x, j, imageSet_, button_bar::kLeft);
    }
    if (rightH > 0) {
        for (int32_t j = y + trH; j < y + h - brH; j += rightH) {
            DrawImage(x + w - rightW, j, imageSet_, button_bar::kRight);
        }
    }
    // Corners come after the edges because the last repeated piece can run into a corner's area,
    // which the corner then covers.
    DrawImage(x, y, imageSet_, button_bar::kTopLeft);
    DrawImage(x + w - trW, y, imageSet_, button_bar::kTopRight);
    DrawImage(x, y + h - blH, imageSet_, button_bar::kBottomLeft);
    DrawImage(x + w - brW, y + h - brH, imageSet_, button_bar::kBottomRight);

    // The scroll bar: the up box, one pixel, the down box.
    const int32_t sx = x + w - scrollWidth_ - 1;
    const int32_t sy = y + 1;
    DrawArrowBox(sx, sy, false, upPressed_);
    DrawArrowBox(sx, sy + scrollHeight_ - downHeight_, true, downPressed_);
    UpdateButtons();
    return 0;
}

}  // namespace nav
