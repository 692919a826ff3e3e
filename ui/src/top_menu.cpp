/*
 * Draws the top menu and handles its pen input, in two widgets: a bar of tabs with a close key,
 * and a paged grid of captioned icons. The bar keeps the choice in current and fires
 * "topmenu_selected", for tabs as soon as they are touched and for the close key when the pen
 * lifts or leaves. The grid collects items into pages, tracks one pressed index from pen down to
 * pen up, and then runs the item's action or turns the page. Rectangles are stored relative to the
 * widget, and painting adds the widget's origin. Each widget holds its own font from constructor
 * to destructor and draws no text without one.
 */
#include "nav/ui/top_menu.h"

#include <algorithm>
#include <cstring>

#include "nav/ui/toolkit.h"
#include "page_look.h"

namespace nav {

namespace {

// The left and top edges belong to the rectangle, the right and bottom ones do not. A rectangle
// with zero or negative size therefore contains no point.
bool Inside(const WndRect& r, int32_t x, int32_t y) {
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

// Line 1 up to the first line break, line 2 up to the next one.
void SplitLines(std::string_view text, std::string_view* first, std::string_view* second,
                bool* hasSecond) {
    // Without a line break the position is npos, and substr then returns the whole text as the
    // first line.
    const size_t nl = text.find('\n');
    *hasSecond = nl != std::string_view::npos;
    *first = text.substr(0, nl);
    *second = {};
    // Further lines are dropped: "A\nB\nC" gives "A" and "B". A break at the very end still counts
    // as two lines, the second one empty. Both results point into the given text and must be
    // copied before it goes away.
    if (*hasSecond) {
        std::string_view rest = text.substr(nl + 1);
        *second = rest.substr(0, rest.find('\n'));
    }
}

}  // namespace

// ---- Tab bar ----------------------------------------------------------------------

TopMenuTabBar::TopMenuTabBar(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h,
                             int32_t set, int32_t fontWidth, int32_t fontHeight, bool enabled)
    : Widget(parent, x, y, w, h, enabled), imageSet(set) {
    // -1 means that no font was obtained; sizing, drawing and release all test for it.
    font_ = GetFont(kBold);
    if (font_ != -1) SetFontSize(font_, fontWidth, fontHeight);
    set_feedback(true);
    const int32_t m = gScreenWidth == 800 ? 230 : gScreenWidth == 480 ? 135 : 86;
    const int32_t g = gScreenWidth == 800 ? 12 : gScreenWidth == 480 ? 7 : 3;
    int32_t tw = 0, th = 0, cw = 0, ch = 0;
    GetImageSize(gMenuImageSet, 3, &tw, &th);
    GetImageSize(gMenuImageSet, 9, &cw, &ch);
    for (int32_t i = 0; i < 4; ++i) {
        // Slots below kTabs are tabs of width m, and the one after them takes the size of the
        // close image. At width 480 the second tab starts at (135 + 7) * 1 + 7 = 149.
        rects_[i] = {(m + g) * i + 7, 9, i < kTabs ? m : cw, i < kTabs ? th : ch};
    }
}

TopMenuTabBar::~TopMenuTabBar() {
    if (font_ != -1) ReleaseFont(font_);
}

// A tab out of range or an empty text leaves the present caption alone, so a caption cannot be
// removed this way.
void TopMenuTabBar::SetTabText(int32_t tab, const char* text) {
    if (tab < 0 || tab >= kTabs || text == nullptr || *text == 0) return;
    std::string_view first, second;
    bool two = false;
    SplitLines(text, &first, &second, &two);
    // The lines are cut to kLineBytes and kept as strings, since the views end with the caller's
    // text. A caption of one line also empties a second line left from before.
    lines_[tab][0] = CutUtf8(first, kLineBytes);
    lines_[tab][1] = CutUtf8(second, kLineBytes);
}

// Returns the slot, with the close key as kClose, or -1 for the gaps and the rest of the bar.
int32_t TopMenuTabBar::HitTest(int32_t x, int32_t y) const {
    for (int32_t i = 0; i < 4; ++i) {
        if (Inside(rects_[i], x, y)) return i;
    }
    return -1;
}

// Shared by pen down and pen enter, which differ only in the input feedback. A touch beside the
// slots changes nothing.
void TopMenuTabBar::Press(const WndMsg& msg, bool withClick) {
    if (!enabled()) return;
    const int32_t hit = HitTest(msg.x, msg.y);
    if (hit < 0) return;
    // Set before the event fires, so that a handler reading current finds the new choice.
    current = hit;
    pressed = true;
    Invalidate();
    if (withClick) InputFeedback(msg);
    // Tabs report at once. The close key is only highlighted here and can still be left by moving
    // onto a tab.
    if (hit < kTabs) FireEvent("topmenu_selected", nullptr);
}

int32_t TopMenuTabBar::OnPenDown(const WndMsg& msg) {
    Press(msg, true);
    return 0;
}

int32_t TopMenuTabBar::OnPenEnter(const WndMsg& msg) {
    Press(msg, false);
    return 0;
}

// Follows the pen across the bar while it is down. Each move over a tab fires the event, even on
// the same tab, so handlers must cope with repeats. Over a gap the last choice stays.
int32_t TopMenuTabBar::OnPenMove(const WndMsg& msg) {
    if (!enabled() || !pressed) return 0;
    const int32_t hit = HitTest(msg.x, msg.y);
    if (hit < 0) return 0;
    current = hit;
    Invalidate();
    if (hit < kTabs) FireEvent("topmenu_selected", nullptr);
    return 0;
}

int32_t TopMenuTabBar::OnPenUp(const WndMsg& msg) {
    if (!enabled() || !pressed) return 0;
    pressed = false;
    const int32_t hit = HitTest(msg.x, msg.y);
    if (hit >= 0) {
        current = hit;
        // Only the close key reports on release, and only if the pen is still on it.
        if (hit == kClose) FireEvent("topmenu_selected", nullptr);
    }
    Invalidate();
    return 0;
}

int32_t TopMenuTabBar::OnPenLeave(const WndMsg&) {
    if (!enabled()) return 0;
    pressed = false;
    // The close key also reports when it is current as the pen leaves the bar; tabs do not report
    // here.
    if (current == kClose) FireEvent("topmenu_selected", nullptr);
    return 0;
}

int32_t TopMenuTabBar::OnPaint(const WndMsg&) {
    WndRect r;
    GetRect(&r);
    DrawTabs(r.x, r.y, r.width, r.height);
    return 0;
}

// The background and each tab are put together from a left end, a middle image repeated at every
// pixel column, and a right end. Captions go on top, and the close key comes last.
void TopMenuTabBar::DrawTabs(int32_t x, int32_t y, int32_t w, int32_t) {
    auto width = [this](int32_t frame) {
        int32_t fw = 0, fh = 0;
        GetImageSize(imageSet, frame, &fw, &fh);
        return fw;
    };
    const int32_t w0 = width(0), w2 = width(2);
    DrawImage(x, y, imageSet, 0);
    int32_t col = w0;
    // The step is one column, not the image width, so the middle fills any bar width exactly up to
    // the right end.
    for (; col < w - w2; ++col) DrawImage(x + col, y, imageSet, 1);
    DrawImage(x + w - w2, y, imageSet, 2);

    const int32_t m = rects_[0].width;
    const int32_t f = gScreenWidth == 800 ? 221 : gScreenWidth == 480 ? 130 : 81;
    for (int32_t i = 0; i < kTabs; ++i) {
        const WndRect& t = rects_[i];
        // Frames 6 to 8 draw the current tab and 3 to 5 the others. Positions come from the widths
        // of frames 3 and 5 in both cases, so the two sets have to match in width.
        const int32_t first = i == current ? 6 : 3;
        const int32_t tx = x + t.x, ty = y + t.y;
        DrawImage(tx, ty, imageSet, first);
        const int32_t start = tx + width(3);
        const int32_t n = f - width(5);
        for (int32_t k = 0; k < n; ++k) DrawImage(start + k, ty, imageSet, first + 1);
        // If the right end is wider than f, n is negative and no middle is drawn; the right end
        // then follows the left one directly.
        DrawImage(start + std::max(n, 0), ty, imageSet, first + 2);
        if (font_ == -1 || lines_[i][0].empty()) continue;
        SetColour(i == current ? kBlue565 : kWhite565);
        const bool two = !lines_[i][1].empty();
        // The line with more bytes is measured, and both lines start at the left edge that centres
        // it. The shorter line is not centred on its own.
        const std::string& longer =
            lines_[i][1].size() > lines_[i][0].size() ? lines_[i][1] : lines_[i][0];
        int32_t lw = 0, lh = 0;
        MeasureText(longer.data(), static_cast<int32_t>(longer.size()), font_, &lw, &lh);
        const int32_t lx = tx + (m - lw) / 2;
        int32_t y1, y2;
        if (gScreenHeight == 480) {
            // F centres a single line in the tab. Two lines move half a line up and down from
            // there: with a height of 50 and lines of 20, F is 15 and the lines start at 5 and 25.
            const int32_t F = (t.height - lh) / 2;
            y1 = two ? ty + F - lh / 2 : ty + F;
            y2 = ty + F + lh / 2;
        } else {
            y1 = two ? ty + 4 : ty + 12;
            y2 = ty + 22;
        }
        DrawText(lx, y1, lines_[i][0].data(), static_cast<int32_t>(lines_[i][0].size()), font_);
        if (two) DrawText(lx, y2, lines_[i][1].data(), static_cast<int32_t>(lines_[i][1].size()), font_);
    }
    const WndRect& c = rects_[kClose];
    DrawImage(x + c.x, y + c.y + (gScreenHeight == 480 ? 2 : 0), imageSet, current == kClose ? 10 : 9);
}

// ---- Icon grid ----------------------------------------------------------------------

void IconGridItem::Init(int32_t set, int32_t f, int32_t pf, int32_t third, int32_t fourth,
                        const char* caption, int32_t ix, int32_t iy, int32_t iw, int32_t ih,
                        uint16_t windowId, int32_t font, void* o, IconGridAction a, int32_t e) {
    imageSet = set;
    frame = f;
    pressedFrame = pf;
    thirdFrame = third;
    fourthFrame = fourth;
    x = ix;
    y = iy;
    w = iw;
    h = ih;
    owner = o;
    action = a;
    extra = e;
    state = 0;
    // Comes last because it places the lines from x, y, w and h stored above.
    WrapCaption(caption, windowId, font);
}

// Splits the caption and measures each line, then stores a rectangle for it below the icon.
// Drawing and hit testing both use these rectangles. A null caption leaves the item without lines.
void IconGridItem::WrapCaption(const char* caption, uint16_t windowId, int32_t font) {
    lines[0].clear();
    lines[1].clear();
    // Such a rectangle contains no point, so a line that does not exist cannot be hit.
    lineRects[0] = lineRects[1] = {-1, -1, -1, -1};
    lineCount = 0;
    if (caption == nullptr) return;
    std::string_view first, second;
    bool two = false;
    SplitLines(caption, &first, &second, &two);
    lineCount = two ? 2 : 1;
    lines[0] = CutUtf8(first, kLineBytes);
    if (two) lines[1] = CutUtf8(second, kLineBytes);
    for (int32_t i = 0; i < lineCount; ++i) {
        int32_t lw = 0, lh = 0;
        WmMeasureText(windowId, lines[i].data(), static_cast<int32_t>(lines[i].size()), font, &lw, &lh);
        // A single line sits 6 pixels below the icon; two lines start right at its lower edge, 14
        // pixels apart.
        const int32_t ly = two ? y + h + (i == 0 ? 0 : 14) : y + h + 6;
        // Centred on the icon, so a wide line reaches out on both sides: 100 pixels under an icon
        // of 60 start 20 to its left.
        lineRects[i] = {x + (w - lw) / 2, ly, lw, lh};
    }
}

IconGrid::IconGrid(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h, int32_t perPage,
                   int32_t fontWidth, int32_t fontHeight, bool enabled)
    : Widget(parent, x, y, w, h, enabled), itemsPerPage_(std::max(perPage, 1)) {
    // The page size was raised to at least 1 by the initializer list, so every page has a slot and
    // the arrow's index, itemsPerPage_, differs from slot 0.
    font_ = GetFont(kBold);
    if (font_ != -1) SetFontSize(font_, fontWidth, fontHeight);
    set_feedback(true);
}

IconGrid::~IconGrid() {
    if (font_ != -1) ReleaseFont(font_);
}

// Places a slot in two rows, of four columns or of three on small screens. With 7 items to a page,
// 7 / 2 is 3, so positions 0 to 3 are the upper row and 4 to 6 the lower one; the last place below
// is left for the arrow.
void IconGrid::ItemPosition(int32_t position, int32_t perPage, int32_t* x, int32_t* y) {
    const bool row2 = position > perPage / 2;
    if (gScreenWidth == 800) {
        *x = (2040 * (position % 4) + 442) / 10;
        *y = row2 ? 187 : 25;
    } else if (gScreenWidth == 480) {
        *x = 120 * (position % 4) + 26;
        if (gScreenHeight > 240) {
            *y = row2 ? 110 : 15;
        } else {
            *y = row2 ? 87 : 2;
        }
    } else {
        *x = 102 * (position % 3) + 24;
        *y = row2 ? 93 : 5;
    }
}

// The lower place of the last column, as ItemPosition would compute it: 120 * 3 + 26 = 386 at
// width 480 and 102 * 2 + 24 = 228 on small screens.
void IconGrid::ArrowPosition(int32_t* x, int32_t* y) {
    if (gScreenWidth == 800) {
        *x = 656;
        *y = 187;
    } else if (gScreenWidth == 480) {
        *x = 386;
        *y = gScreenHeight > 240 ? 110 : 90;
    } else {
        *x = 228;
        *y = 93;
    }
}

// Creates all slots at once, so that AddItem can store by position. The arrow takes the icon size
// it is given and has no action, because ActivateItem knows it by its index.
void IconGrid::NewPage(int32_t w, int32_t h, bool arrowEnabled) {
    PageRecord page;
    page.items.resize(static_cast<size_t>(itemsPerPage_));
    int32_t ax = 0, ay = 0;
    ArrowPosition(&ax, &ay);
    page.arrow.Init(gMenuImageSet, 11, 12, 11, 11, nullptr, ax, ay, w, h, windowId(), font_,
                    nullptr, nullptr, 0);
    // State 0 makes the arrow visible and touchable; with 1 it is neither drawn nor hit.
    page.arrow.state = arrowEnabled ? 0 : 1;
    pages_.push_back(std::move(page));
}

// Fills the last page and opens another when that is full. The item's size comes from its normal
// frame, and the same size serves the arrow of a new page.
void IconGrid::AddItem(int32_t position, int32_t set, int32_t frame, int32_t pressedFrame,
                       int32_t thirdFrame, int32_t fourthFrame, const char* caption, void* owner,
                       IconGridAction action, int32_t extra) {
    int32_t w = 0, h = 0;
    GetImageSize(set, frame, &w, &h);
    if (pages_.empty()) {
        NewPage(w, h, false);
    } else if (pages_.back().count >= itemsPerPage_) {
        // The first page began without an arrow, as it was the only one. Now that a second page
        // follows, it needs one; later pages get theirs on creation.
        pages_[0].arrow.state = 0;
        NewPage(w, h, true);
    }
    // Taken after NewPage, because adding a page can move the records and leave an earlier
    // reference dangling.
    PageRecord& page = pages_.back();
    // Positions come in order; one outside the page lands in the next free slot.
    const int32_t slot = position >= 0 && position < itemsPerPage_ ? position : page.count;
    int32_t x = 0, y = 0;
    ItemPosition(slot, itemsPerPage_, &x, &y);
    page.items[static_cast<size_t>(slot)].Init(set, frame, pressedFrame, thirdFrame, fourthFrame,
                                              caption, x, y, w, h, windowId(), font_, owner,
                                              action, extra);
    // Counts additions, not the highest slot. DrawItems paints slots 0 to count - 1, so positions
    // should arrive without gaps.
    ++page.count;
    CheckSmallFont();
}

// One caption line more than 50 pixels wider than its icon switches the whole grid to the smaller
// font. For an icon of 60 that starts at 111 pixels. The flag is not taken back here.
void IconGrid::CheckSmallFont() {
    if (smallFont) return;
    for (const PageRecord& page : pages_) {
        for (const IconGridItem& item : page.items) {
            for (int32_t i = 0; i < item.lineCount; ++i) {
                if (item.lineRects[i].width > item.w + 50) smallFont = true;
            }
        }
    }
}

// Replaces images and caption but keeps position, size, state and action. Returns 0 for an index
// outside the grid and 1 otherwise.
int32_t IconGrid::SetItem(int32_t page, int32_t index, int32_t set, int32_t frame,
                          int32_t pressedFrame, int32_t thirdFrame, int32_t fourthFrame,
                          const char* caption) {
    if (page < 0 || page >= pageCount() || index < 0 || index >= itemsPerPage_) return 0;
    IconGridItem& item = pages_[static_cast<size_t>(page)].items[static_cast<size_t>(index)];
    item.imageSet = set;
    item.frame = frame;
    item.pressedFrame = pressedFrame;
    item.thirdFrame = thirdFrame;
    item.fourthFrame = fourthFrame;
    item.WrapCaption(caption, windowId(), font_);
    Invalidate();
    return 1;
}

// State 1 greys an item and blocks its press. A repaint is requested only on a real change, while
// the return value 1 only says that the indexes were valid.
int32_t IconGrid::SetItemState(int32_t page, int32_t index, int32_t state) {
    if (page < 0 || page >= pageCount() || index < 0 || index >= itemsPerPage_) return 0;
    IconGridItem& item = pages_[static_cast<size_t>(page)].items[static_cast<size_t>(index)];
    if (item.state != state) {
        item.state = state;
        Invalidate();
    }
    return 1;
}

void IconGrid::NextPage() {
    // Wraps from the last page to the first. The test for zero pages keeps the remainder from
    // dividing by zero.
    currentPage = pageCount() > 0 ? (currentPage + 1) % pageCount() : 0;
    // The index belonged to the page just left and would otherwise highlight an item on the new
    // one.
    pressedIndex = -1;
    pressed = false;
    Invalidate();
}

void IconGrid::ActivateItem() {
    if (currentPage < 0 || currentPage >= pageCount() || pressedIndex < 0) return;
    // The arrow's index lies one past the last slot, so it has to be handled before the index is
    // used on items.
    if (pressedIndex == itemsPerPage_) {
        if (pageCount() > 1) NextPage();
        return;
    }
    PageRecord& page = pages_[static_cast<size_t>(currentPage)];
    IconGridItem& item = page.items[static_cast<size_t>(pressedIndex)];
    if (item.action != nullptr) item.action(item.owner, item.extra, &item);
}

// Returns a slot, itemsPerPage_ for the arrow or -1 for nothing. The arrow is tested first and so
// wins where it overlaps an item.
int32_t IconGrid::HitTest(int32_t x, int32_t y) const {
    if (currentPage < 0 || currentPage >= pageCount()) return -1;
    const PageRecord& page = pages_[static_cast<size_t>(currentPage)];
    if (page.arrow.state == 0 && Inside({page.arrow.x, page.arrow.y, page.arrow.w, page.arrow.h}, x, y)) {
        return itemsPerPage_;
    }
    for (int32_t i = 0; i < itemsPerPage_; ++i) {
        const IconGridItem& item = page.items[static_cast<size_t>(i)];
        // Skips slots that have not been filled, as they have neither image nor caption.
        if (i >= page.count && item.frame == -1 && item.lineCount == 0) continue;
        // Touching a caption line counts like touching the icon above it.
        if (Inside({item.x, item.y, item.w, item.h}, x, y) || Inside(item.lineRects[0], x, y) ||
            Inside(item.lineRects[1], x, y)) {
            return i;
        }
    }
    return -1;
}

int32_t IconGrid::OnPenDown(const WndMsg& msg) {
    if (!enabled()) return 0;
    const int32_t hit = HitTest(msg.x, msg.y);
    if (hit < 0) return 0;
    // The range test comes first because the arrow's index has no entry in items.
    if (hit < itemsPerPage_ &&
        pages_[static_cast<size_t>(currentPage)].items[static_cast<size_t>(hit)].state == 1) {
        return 0;
    }
    // startIndex keeps the item the press began on, while pressedIndex drops to -1 when the pen
    // slides off it.
    pressedIndex = startIndex = hit;
    pressed = true;
    Invalidate();
    InputFeedback(msg);
    return 0;
}

// Sliding off removes the highlight and returning to the same item restores it. Other items do not
// take over, so a press can only activate the item it began on.
int32_t IconGrid::OnPenMove(const WndMsg& msg) {
    if (!enabled() || !pressed) return 0;
    const int32_t hit = HitTest(msg.x, msg.y);
    if (pressedIndex >= 0 && hit != pressedIndex) {
        pressedIndex = -1;
        Invalidate();
    } else if (pressedIndex < 0 && hit == startIndex && startIndex >= 0) {
        pressedIndex = startIndex;
        Invalidate();
    }
    return 0;
}

int32_t IconGrid::OnPenUp(const WndMsg&) {
    if (!enabled()) return 0;
    const bool was = pressed;
    pressed = false;
    Invalidate();
    // Runs while pressedIndex is still set, since ActivateItem reads it; the reset follows. The
    // saved flag keeps a pen up without a pen down from activating anything.
    if (was && pressedIndex >= 0 && pressedIndex == startIndex) ActivateItem();
    pressedIndex = -1;
    return 0;
}

// Drops a press in progress, so the grid does not come back with an item highlighted or a release
// pending.
int32_t IconGrid::OnHide(const WndMsg& msg) {
    pressed = false;
    pressedIndex = -1;
    startIndex = -1;
    return Widget::OnHide(msg);
}

int32_t IconGrid::OnPaint(const WndMsg&) {
    WndRect r;
    GetRect(&r);
    DrawItems(r.x, r.y, r.width, r.height);
    return 0;
}

void IconGrid::DrawItems(int32_t x, int32_t y, int32_t w, int32_t h) {
    SetColour(kWhite565);
    if (gScreenWidth == 800) {
        FillRect(x, y, w, h);
    } else {
        // Below 800 pixels the fill spares the lower right corner, in the size of image 28: first
        // the full width down to that height, then a strip that ends short of it.
        int32_t fw = 0, fh = 0;
        GetImageSize(gMenuImageSet, 28, &fw, &fh);
        FillRect(x, y, w, h - fh);
        FillRect(x, y + h - fh, w - fw, fh);
    }
    // Comes after the fill, so a grid without pages still paints its background.
    if (currentPage < 0 || currentPage >= pageCount()) return;
    int32_t cw = 0, ch = 0;
    if (font_ != -1) GetFontSize(font_, &cw, &ch);
    // The size is reduced for this paint only and put back at the end. The next paint reads the
    // font's size again and would otherwise shrink it further each time.
    if (smallFont && font_ != -1) SetFontSize(font_, cw - 2, ch - 1);
    const PageRecord& page = pages_[static_cast<size_t>(currentPage)];
    for (int32_t i = 0; i < page.count && i < itemsPerPage_; ++i) {
        const IconGridItem& item = page.items[static_cast<size_t>(i)];
        uint16_t colour = kBlack565;
        // A blocked item is greyed with its text even if it is pressed. A pressed one uses the
        // same grey image, with blue text to tell them apart.
        if (item.state == 1) {
            DrawImageGray(x + item.x, y + item.y, item.imageSet, item.frame);
            colour = kGrey565;
        } else if (i == pressedIndex) {
            DrawImageGray(x + item.x, y + item.y, item.imageSet, item.frame);
            colour = kBlue565;
        } else {
            DrawImage(x + item.x, y + item.y, item.imageSet, item.frame);
        }
        if (font_ == -1) continue;
        SetColour(colour);
        for (int32_t l = 0; l < item.lineCount; ++l) {
            const WndRect& lr = item.lineRects[l];
            const std::string& text = item.lines[l];
            int32_t lx = lr.x;
            // The stored rectangle was measured in the normal size. A line that is now narrower
            // moves right by half the difference: 110 stored and 90 drawn gives 10.
            if (smallFont) {
                int32_t lw = 0, lh = 0;
                MeasureText(text.data(), static_cast<int32_t>(text.size()), font_, &lw, &lh);
                lx += std::max(0, (lr.width - lw) / 2);
            }
            // At width 800 the second line is drawn 10 pixels below its stored rectangle, which
            // makes the distance to the first 24 instead of 14.
            const int32_t ly = lr.y + (l == 1 && gScreenWidth == 800 ? 10 : 0);
            DrawText(x + lx, y + ly, text.data(), static_cast<int32_t>(text.size()), font_);
        }
    }
    if (page.arrow.state == 0) {
        const int32_t frame = pressedIndex == itemsPerPage_ ? 12 : 11;
        int32_t aw = 0, ah = 0;
        GetImageSize(page.arrow.imageSet, frame, &aw, &ah);
        // The arrow's box has the size of an icon, so the image is centred in it and stays centred
        // if the pressed frame differs in size.
        DrawImage(x + page.arrow.x + (page.arrow.w - aw) / 2, y + page.arrow.y + (page.arrow.h - ah) / 2,
                  page.arrow.imageSet, frame);
    }
    if (smallFont && font_ != -1) SetFontSize(font_, cw, ch);
}

}  // namespace nav
