/*
 * Lays out and pages through headed text, shows a JPEG picture over the whole screen, and puts the
 * text view on a description page with its own paging boxes. Text enters the view as items
 * carrying a font and a kind. A paint cuts the items from topItem and topPiece onwards into pieces
 * that fit the width, and records in nextItem and nextPiece where it ran out of room. Paging
 * copies that mark into the top position and repaints, so it relies on a layout having run before.
 * Both fonts must be set, or nothing is laid out.
 */
#include "nav/screens/destination/info_text_view.h"

#include <algorithm>
#include <any>
#include <utility>

#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/jpeg_decoder.h"
#include "nav/ui/list_page.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"

#include "page_texts.h"

namespace nav {

namespace {
namespace info_text {

constexpr char16_t kCr = 13;
// Cell size given to the base class's own font, which headings and body text do not use.
constexpr int32_t kOwnCell = 6;
// Pixels left between icons, between rows of icons and below the last row.
constexpr int32_t kIconGap = 2;

// A match that would run past length counts as no match, so callers can test near the end of the
// text without a check of their own.
bool StartsWith(const char16_t* text, int32_t length, int32_t at, std::u16string_view what) {
    if (at < 0 || at + static_cast<int32_t>(what.size()) > length) return false;
    return std::u16string_view(text + at, what.size()) == what;
}

// Where the next occurrence of what ends (one past it), or -1.
int32_t EndOf(const char16_t* text, int32_t length, int32_t from, std::u16string_view what) {
    const std::u16string_view all(text, static_cast<size_t>(length));
    const size_t found = all.find(what, static_cast<size_t>(from));
    return found == std::u16string_view::npos ? -1 : static_cast<int32_t>(found + what.size());
}

// The size of a JPEG stream from its frame header, read within limit
// bytes from the current position; the position is left where it was.
bool PeekJpegSize(std::FILE* f, int64_t limit, int32_t* w, int32_t* h) {
    const long start = std::ftell(f);
    if (start < 0) return false;
    int64_t left = limit;
    // Reads one byte and charges it to left, so the scan sees EOF at limit even when the file goes
    // on behind it.
    auto next = [&]() -> int {
        if (left <= 0) return EOF;
        --left;
        return std::fgetc(f);
    };
    bool found = false;
    // Without the start-of-image marker FF D8 the stream is refused at once.
    if (next() == 0xFF && next() == 0xD8) {
        for (;;) {
            int c = next();
            if (c != 0xFF) break;
            // Any number of FF fill bytes may stand before a marker code, so they are skipped
            // until the code itself turns up.
            do c = next(); while (c == 0xFF);
            // End of image (D9) or start of scan (DA) before a frame header means there is no size
            // to be had from the headers.
            if (c == EOF || c == 0xD9 || c == 0xDA) break;
            const int hi = next(), lo = next();
            if (hi == EOF || lo == EOF) break;
            // The stored length includes its own two bytes: 00 11 is 17, which leaves 15 bytes of
            // segment.
            const int32_t segment = (hi << 8 | lo) - 2;
            if (segment < 0) break;
            // C0 to CF are frame headers except for C4 (Huffman tables), C8 (reserved) and CC
            // (arithmetic coding conditioning), which share the range but hold no size.
            const bool frame = c >= 0xC0 && c <= 0xCF && c != 0xC4 && c != 0xC8 && c != 0xCC;
            if (frame) {
                // The declarators are evaluated in order, so the bytes land as precision, height
                // and then width, high byte first: 01 E0 gives 1 << 8 | 224 = 480.
                const int p = next(), y1 = next(), y0 = next(), x1 = next(), x0 = next();
                if (p == EOF || y1 == EOF || y0 == EOF || x1 == EOF || x0 == EOF) break;
                *h = y1 << 8 | y0;
                *w = x1 << 8 | x0;
                found = true;
                break;
            }
            // Seeking beyond the end of a file does not fail by itself, so the segment is held
            // against the remaining budget first.
            if (segment > left) break;
            if (std::fseek(f, segment, SEEK_CUR) != 0) break;
            left -= segment;
        }
    }
    // The scan may have hit the end of the file; the flag is cleared and the position put back so
    // that the caller can decode from the same stream.
    std::clearerr(f);
    std::fseek(f, start, SEEK_SET);
    return found;
}

}  // namespace info_text
}  // namespace

// ---- InfoTextView -------------------------------------------------------------------------

InfoTextView::InfoTextView(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h)
    : StaticText(parent, x, y, w, h, u"", 0, false) {
    StaticText::SetFontSize(info_text::kOwnCell, info_text::kOwnCell);
}

InfoTextView::~InfoTextView() {
    if (headingFont >= 0) ReleaseFont(headingFont);
    if (bodyFont >= 0) ReleaseFont(bodyFont);
}

// Replaces the handle in one slot, headingFont or bodyFont; a negative handle means no font. Items
// of that slot's kind which were added earlier are switched to the new handle, because the one
// they held has been released. Blank lines carry font_ and are left alone.
void InfoTextView::TakeFont(int32_t* slot, const char* name, int32_t cellWidth, int32_t cellHeight) {
    if (*slot >= 0) ReleaseFont(*slot);
    *slot = GetFont(name);
    if (*slot >= 0) Widget::SetFontSize(*slot, cellWidth, cellHeight);
    // Items keep the font they were added in.
    for (Item& item : items_)
        if (item.kind != LineKind::kBlank && (slot == &headingFont) == (item.kind == LineKind::kHeading))
            item.font = *slot;
}

void InfoTextView::SetHeadingFont(const char* name, int32_t cellWidth, int32_t cellHeight) {
    TakeFont(&headingFont, name, cellWidth, cellHeight);
}

void InfoTextView::SetBodyFont(const char* name, int32_t cellWidth, int32_t cellHeight) {
    TakeFont(&bodyFont, name, cellWidth, cellHeight);
}

void InfoTextView::AddItem(int32_t font, LineKind kind, std::u16string text) {
    items_.push_back(Item{font, kind, std::move(text)});
}

void InfoTextView::AddHeading(const char* text) {
    if (text == nullptr) return;
    std::u16string wide = Utf8ToUtf16String(text);
    // Too long a heading is cut, while an empty one adds no item and so takes up no line.
    wide.assign(CutUtf16(wide, kMaxHeadingUnits));
    if (wide.empty()) return;
    AddItem(headingFont, LineKind::kHeading, std::move(wide));
}

void InfoTextView::AddLine(const char* label, const char16_t* text, int32_t length) {
    if (text == nullptr || length <= 0) return;
    std::u16string line = label != nullptr ? Utf8ToUtf16String(label) : std::u16string();
    line.append(text, static_cast<size_t>(length));
    // The label counts towards the limit, and a line that reaches it is dropped whole instead of
    // being cut.
    if (static_cast<int32_t>(line.size()) >= kMaxLineUnits) return;
    AddItem(bodyFont, LineKind::kText, std::move(line));
}

void InfoTextView::AddLineUtf8(const char* label, const char* text) {
    if (text == nullptr) return;
    const std::u16string wide = Utf8ToUtf16String(text);
    // One unit below the limit, because AddLine refuses a line of exactly kMaxLineUnits units.
    const std::u16string_view cut = CutUtf16(wide, kMaxLineUnits - 1);
    if (!cut.empty()) AddLine(label, cut.data(), static_cast<int32_t>(cut.size()));
}

// Uses font_, so the height of the gap follows the base class's cell and not the heading or body
// font.
void InfoTextView::AddBlankLine() { AddItem(font_, LineKind::kBlank, u" "); }

// Turns a small set of tags into plain text with carriage returns, which CutPieces later treats as
// line ends. For example "<p>Hi<br />x</p>" becomes "Hi", CR, "x", CR, CR: the opening tag
// vanishes, the break gives one CR and the closing tag two, the second of which makes an empty
// line. Tags are matched exactly and in lower case.
std::u16string InfoTextView::StripMarkup(const char16_t* text, int32_t length) {
    using info_text::StartsWith;
    std::u16string out;
    int32_t i = 0;
    while (i < length) {
        if (text[i] != u'<') {
            out += text[i++];
            continue;
        }
        const int32_t at = i + 1;
        // Must come before the plain "p>" test below, which would match these paragraphs too and
        // keep their content.
        if (StartsWith(text, length, at, u"p><") || StartsWith(text, length, at, u"p>&")) {
            // A paragraph that opens with a tag or an entity is dropped
            // whole; one never closed runs to the end.
            const int32_t end = info_text::EndOf(text, length, at + 2, u"/p>");
            i = end < 0 ? length : end;
        } else if (StartsWith(text, length, at, u"p>")) {
            i = at + 2;
        } else if (StartsWith(text, length, at, u"/p>")) {
            out += info_text::kCr;
            out += info_text::kCr;
            i = at + 3;
        } else if (StartsWith(text, length, at, u"br />")) {
            out += info_text::kCr;
            i = at + 5;
        } else if (StartsWith(text, length, at, u"/a>")) {
            i = at + 3;
        } else if (StartsWith(text, length, at, u"a")) {
            // Drops the opening tag with its attributes up to '>', while the link's text stays.
            // The test looks at the first letter alone, so any other tag starting with "a" goes
            // the same way.
            const int32_t end = info_text::EndOf(text, length, at, u">");
            i = end < 0 ? length : end;
        } else if (StartsWith(text, length, at, u"em>")) {
            i = at + 3;
        } else if (StartsWith(text, length, at, u"/em>")) {
            i = at + 4;
        } else if (StartsWith(text, length, at, u"strong>")) {
            i = at + 7;
        } else if (StartsWith(text, length, at, u"/strong>")) {
            i = at + 8;
        } else {
            // Only the '<' is copied and the scan moves on by one, so a tag not listed above, such
            // as <b>, appears as ordinary text.
            out += text[i++];
        }
    }
    // The limit applies to the stripped text, so removed tags do not use it up.
    out.assign(CutUtf16(out, kMaxLineUnits));
    return out;
}

void InfoTextView::AddMarkup(const char16_t* text, int32_t length) {
    if (text == nullptr || length <= 0) return;
    std::u16string stripped = StripMarkup(text, length);
    if (!stripped.empty()) AddItem(bodyFont, LineKind::kText, std::move(stripped));
}

void InfoTextView::SetIcons(int32_t placement, int32_t count, const int32_t* frames) {
    iconPlacement = placement;
    // A negative count is taken as zero and leaves the list empty.
    icons_.assign(frames, frames + std::max(count, 0));
}

// Forgets where the last layout stopped. Callers that still need the mark must copy it into
// topItem and topPiece first.
void InfoTextView::ClearNextPage() {
    nextItem = 0;
    nextPiece = 0;
    stopped_ = false;
}

int32_t InfoTextView::CellHeight(int32_t font) {
    int32_t w = 0, h = 0;
    GetFontSize(font, &w, &h);
    return h;
}

// Splits an item into pieces, each an offset and a length within item.text, at most kMaxPieces of
// them. With wordWrap set, lines break at the last space or comma that fits, and otherwise between
// any two characters. If each character is 10 wide and w is 45, "ab cd" measures 50: the space at
// 2 was noted as a break, so the pieces are 0..2 and 3..5, and the space itself is dropped.
std::vector<InfoTextView::Piece> InfoTextView::CutPieces(const Item& item, int32_t w) {
    const char16_t* text = item.text.data();
    const auto n = static_cast<int32_t>(item.text.size());
    std::vector<Piece> out;
    auto width = [&](int32_t a, int32_t b) {
        int32_t mw = 0, mh = 0;
        MeasureTextW(text + a, b - a, item.font, &mw, &mh);
        return mw;
    };
    // Strictly less: a piece exactly as wide as the view does not fit.
    auto fits = [&](int32_t a, int32_t b) { return width(a, b) < w; };
    auto emit = [&](int32_t a, int32_t b) {
        if (static_cast<int32_t>(out.size()) < kMaxPieces) out.push_back(Piece{a, b - a});
    };
    // A word with no break before it that is wider than the view is cut
    // after its last character that fits (at least one, so the cut always
    // moves on).
    auto longest = [&](int32_t a, int32_t limit) {
        // Bisects for the largest end that fits. mid is rounded up so that lo = mid always makes
        // progress. With a = 0, limit = 8 and four characters fitting, mid runs 5, 3, 4 and the
        // result is 4.
        int32_t lo = a + 1, hi = limit;
        while (lo < hi) {
            const int32_t mid = (lo + hi + 1) / 2;
            if (fits(a, mid)) lo = mid;
            else hi = mid - 1;
        }
        return lo;
    };
    const bool wrap = wordWrap != 0;
    // breakEnd is where the line would end at the last usable break, breakNext where the following
    // line would start; breakEnd is -1 while the current line has none.
    int32_t start = 0, breakEnd = -1, breakNext = -1;
    int32_t i = 0;
    while (i < n && static_cast<int32_t>(out.size()) < kMaxPieces) {
        const char16_t c = text[i];
        if (!wrap) {
            if (c == info_text::kCr) {
                emit(start, i);
                // Two returns in a row yield an empty piece here, which Layout draws as an empty
                // line.
                start = ++i;
            } else if (i > start && !fits(start, i + 1)) {
                // i stays put, so the character that did not fit is looked at again as the first
                // of the new line. There i equals start and it is accepted whatever its width,
                // which keeps the loop moving.
                emit(start, i);
                start = i;
            } else {
                ++i;
            }
            continue;
        }
        if (c != u' ' && c != u',' && c != info_text::kCr) {
            ++i;
            continue;
        }
        // A comma stays on the line it ends, so it is measured with it; a space or return is left
        // out.
        const int32_t end = c == u',' ? i + 1 : i;
        if (fits(start, end)) {
            if (c == info_text::kCr) {
                emit(start, i);
                start = ++i;
                // The old break lies before the new start and would produce a piece of negative
                // length if it were kept.
                breakEnd = -1;
            } else {
                breakEnd = end;
                breakNext = ++i;
            }
            continue;
        }
        // The word ending here is too wide for the line. i is not advanced, so the same separator
        // is tested again against the shorter line that starts after the cut.
        if (breakEnd >= 0) {
            emit(start, breakEnd);
            start = breakNext;
            breakEnd = -1;
        } else {
            const int32_t cut = longest(start, end);
            emit(start, cut);
            start = cut;
        }
    }
    // The text after the last separator has not been measured yet; it may need one more break at
    // breakEnd, or several hard cuts.
    while (start < n && static_cast<int32_t>(out.size()) < kMaxPieces) {
        if (!wrap || fits(start, n)) {
            emit(start, n);
            break;
        }
        if (breakEnd >= 0) {
            emit(start, breakEnd);
            start = breakNext;
            breakEnd = -1;
            continue;
        }
        const int32_t cut = longest(start, n);
        emit(start, cut);
        start = cut;
    }
    return out;
}

// Draws the icons in rows and moves *y below them, or leaves it alone if none was drawn. With w =
// 100 and icons 40 wide, the first two start at 0 and 42; a third at 84 would end at 124, so it
// begins a new row.
void InfoTextView::DrawIcons(int32_t x, int32_t* y, int32_t w) {
    if (iconSet < 0) return;
    int32_t cx = x, cy = *y, rowBottom = *y;
    bool any = false;
    for (int32_t frame : icons_) {
        if (frame < 0) continue;
        int32_t iw = 0, ih = 0;
        GetImageSize(iconSet, frame, &iw, &ih);
        // The first icon is placed even if it is wider than the view, since a new row would give
        // it no more space.
        if (any && cx + iw > x + w) {
            cx = x;
            cy += ih + info_text::kIconGap;
        }
        DrawImage(cx, cy, iconSet, frame);
        drawnIcons_.push_back(frame);
        rowBottom = std::max(rowBottom, cy + ih);
        cx += iw + info_text::kIconGap;
        any = true;
    }
    if (any) *y = rowBottom + info_text::kIconGap;
}

// Draws one page starting at topItem and topPiece and records what was shown. topPiece counts
// pieces as cut for the present width and font, so it means the same place only while these stay
// unchanged.
void InfoTextView::Layout(int32_t x, int32_t y, int32_t w, int32_t h) {
    laidOut_.clear();
    drawnIcons_.clear();
    arrowShown_ = false;
    if (headingFont < 0 || bodyFont < 0) return;
    nextItem = 0;
    nextPiece = 0;
    stopped_ = false;
    int32_t aw = 0, ah = 0;
    GetImageSize(gMenuImageSet, kArrowFrame, &aw, &ah);

    int32_t cy = y;
    if (iconPlacement < 0) DrawIcons(x, &cy, w);
    SetColour(textColour);
    const auto count = static_cast<int32_t>(items_.size());
    for (int32_t k = std::max(topItem, 0); k < count && !stopped_; ++k) {
        Item& item = items_[static_cast<size_t>(k)];
        const bool last = k == count - 1;
        // Blank lines are not tested against the bottom edge; they just move cy, and the next text
        // piece makes the test.
        if (item.kind == LineKind::kBlank || item.text == u" ") {
            laidOut_.push_back(LaidOutLine{LineKind::kBlank, {}, cy});
            cy += CellHeight(item.font) + 1;
            atEnd = last ? 1 : 0;
            atTop = k == 0 ? 1 : 0;
            continue;
        }
        const std::vector<Piece> pieces = CutPieces(item, w);
        const int32_t lineHeight = CellHeight(item.font) + 2;
        const auto pieceCount = static_cast<int32_t>(pieces.size());
        // The number of lines that fit in the strip the arrow would cover, used below to decide
        // whether the rest can be finished on this page.
        int32_t fit = lineHeight > 0 ? ah / lineHeight : 0;
        if (fit >= 4) fit = 5;
        for (int32_t p = k == topItem ? std::max(topPiece, 0) : 0; p < pieceCount; ++p) {
            bool stop = false;
            // Once cy enters the arrow's strip, the page goes on only if the rest fits there. With
            // y = 0, h = 200, lines of 20 and an arrow of 40, fit is 2 and the strip begins above
            // 140: at 160 two remaining lines are drawn at 160 and 180, while three stop the page.
            // Each later item counts as one line, however many pieces it has.
            if (paging != 0 && cy > y + h - lineHeight - ah) {
                const int32_t remaining = pieceCount - p + (count - 1 - k);
                stop = remaining > fit;
            }
            if (!stop && cy > y + h - lineHeight) stop = true;
            if (stop) {
                nextItem = k;
                nextPiece = p;
                stopped_ = true;
                break;
            }
            const Piece& piece = pieces[static_cast<size_t>(p)];
            DrawTextInRectW(x, cy, w, h, item.text.data() + piece.start, piece.length, item.font);
            laidOut_.push_back(LaidOutLine{item.kind, item.text.substr(static_cast<size_t>(piece.start),
                                                                       static_cast<size_t>(piece.length)),
                                           cy});
            cy += lineHeight;
            // Rewritten for each line, so after the loop it tells whether the last line drawn was
            // the end of the text; PageForward relies on that.
            atEnd = last && p == pieceCount - 1 ? 1 : 0;
            atTop = k == 0 && p == 0 ? 1 : 0;
        }
    }
    // The arrow also appears on a last page that is not the first, where it leads back to the
    // start.
    if (paging != 0 && (stopped_ || topItem > 0 || topPiece > 0)) {
        SetEnabled(true);
        DrawImage(x + w / 2 - aw / 2, y + h - ah - 2, gMenuImageSet,
                  arrowPressed != 0 ? kArrowPressedFrame : kArrowFrame);
        arrowShown_ = true;
    }
    if (iconPlacement > 0) DrawIcons(x, &cy, w);
}

int32_t InfoTextView::OnPaint(const WndMsg&) {
    WndRect r;
    GetRect(&r);
    Layout(r.x, r.y, r.width, r.height);
    return 0;
}

bool InfoTextView::InArrowBox(int32_t px, int32_t py) const {
    int32_t aw = 0, ah = 0;
    WmGetImageSize(windowId(), gMenuImageSet, kArrowFrame, &aw, &ah);
    // The box is centred like the drawn arrow but reaches 10 pixels further to each side: for a
    // width of 300 and an arrow of 40 it spans 120 to 180.
    const int32_t cx = width() / 2;
    return px >= cx - (aw / 2 + 10) && px <= cx + (aw / 2 + 10) && py >= height() - ah - 10 && py <= height();
}

void InfoTextView::ClearToBack() {
    SetColour(backColour);
    FillRect(0, 0, std::max(width() - 5, 0), height());
}

int32_t InfoTextView::OnPenDown(const WndMsg& msg) {
    InputFeedback(msg);
    if (InArrowBox(msg.x, msg.y)) arrowPressed = 1;
    Invalidate();
    return 0;
}

int32_t InfoTextView::OnPenUp(const WndMsg& msg) {
    InputFeedback(msg);
    if (InArrowBox(msg.x, msg.y)) {
        if (arrowPressed != 0) {
            // From the last page the arrow goes back to the first.
            topItem = stopped_ ? nextItem : 0;
            topPiece = stopped_ ? nextPiece : 0;
            ClearNextPage();
            ClearToBack();
        }
        arrowPressed = 0;
    }
    Invalidate();
    return 0;
}

void InfoTextView::PageForward() {
    if (atEnd != 0) return;
    // A single earlier position is remembered, not a full history. Going back from the fourth page
    // shows the third, and going back once more shows the first, because PageBack resets the pair
    // to zero.
    prevItem = topItem;
    prevPiece = topPiece;
    topItem = stopped_ ? nextItem : 0;
    topPiece = stopped_ ? nextPiece : 0;
    ClearNextPage();
    ClearToBack();
    Invalidate();
}

void InfoTextView::PageBack() {
    if (atTop != 0) {
        ClearNextPage();
        return;
    }
    const bool fromFirst = prevItem == 0 && prevPiece == 0;
    topItem = prevItem;
    topPiece = prevPiece;
    prevItem = 0;
    prevPiece = 0;
    if (fromFirst) ClearNextPage();
    ClearToBack();
    Invalidate();
}

// ---- PictureCtrl --------------------------------------------------------------------------

void PictureDisplaySize(int32_t pw, int32_t ph, int32_t W, int32_t H, int32_t* w, int32_t* h, bool* scaled) {
    *scaled = false;
    *w = pw;
    *h = ph;
    if (pw <= 0 || ph <= 0 || W <= 0 || H <= 0) return;
    // Each side is limited separately: 1000 by 300 on an 800 by 480 screen becomes 800 by 300.
    if (pw > W || ph > H) {
        *w = std::min(pw, W);
        *h = std::min(ph, H);
        *scaled = true;
        return;
    }
    // Smaller pictures grow, keeping their proportions, until they touch a box of the screen's
    // shape. On 800 by 480 the box is 600 by 360; a 300 by 200 picture could grow 2 times in width
    // but 1.8 times in height, so it becomes 540 by 360. One that already reaches the box on
    // either side keeps its size.
    const double bw = W == 800 ? 600.0 : W - 60.0;
    const double bh = H * bw / W;
    if (pw >= bw || ph >= bh) return;
    if (bw / pw >= bh / ph) {
        *h = static_cast<int32_t>(bh);
        *w = static_cast<int32_t>(pw * bh / ph);
    } else {
        *w = static_cast<int32_t>(bw);
        *h = static_cast<int32_t>(ph * bw / pw);
    }
    *scaled = true;
}

PictureCtrl::PictureCtrl(Widget* parent, std::FILE* file, int64_t entryBytes)
    : Widget(parent, 0, 0, gScreenWidth, gScreenHeight, true) {
    if (file == nullptr) return;
    // The header's size is checked against the entry and the maximum
    // before the decoder allocates for it: a damaged picture shows black.
    int64_t limit = entryBytes;
    // The bytes left in the file cap entryBytes, and an entryBytes of zero or less stands for the
    // whole rest. The position is restored because the header scan starts from it.
    const long here = std::ftell(file);
    if (here >= 0 && std::fseek(file, 0, SEEK_END) == 0) {
        const long end = std::ftell(file);
        std::fseek(file, here, SEEK_SET);
        const int64_t rest = end - here;
        limit = limit > 0 ? std::min(limit, rest) : rest;
    }
    int32_t pw = 0, ph = 0;
    if (limit <= 0 || !info_text::PeekJpegSize(file, limit, &pw, &ph)) return;
    // The product is formed in 64 bits, since two 16-bit sides can exceed the 32-bit range.
    if (pw <= 0 || ph <= 0 || int64_t{pw} * ph > kMaxPicturePixels) return;
    int32_t dw = 0, dh = 0;
    pixels_ = DecodeJpegStream(file, dw, dh);
    // OnPaint takes its row stride from pictureWidth, so a decoded size that differs from the
    // header's is rejected.
    if (!pixels_ || dw != pw || dh != ph) {
        pixels_.reset();
        return;
    }
    pictureWidth = pw;
    pictureHeight = ph;
    bool stretched = false;
    PictureDisplaySize(pw, ph, width(), height(), &shownWidth, &shownHeight, &stretched);
    scaled = stretched ? 1 : 0;
}

PictureCtrl::~PictureCtrl() = default;

int32_t PictureCtrl::OnPaint(const WndMsg&) {
    SetColour(kBlack565);
    FillRect(0, 0, width(), height());
    if (!pixels_) return 0;
    const int32_t x = (width() - shownWidth) / 2;
    const int32_t y = (height() - shownHeight) / 2;
    if (scaled != 0) {
        // The stride is in bytes, two for each 16-bit pixel.
        StretchPixels(x, y, shownWidth, shownHeight, 0, 0, pictureWidth, pictureHeight, pixels_.get(),
                      pictureWidth * 2);
    } else {
        CopyPixels(x, y, 0, 0, pictureWidth, pictureHeight, pixels_.get(), pictureWidth * 2);
    }
    return 0;
}

int32_t PictureCtrl::OnPenDown(const WndMsg& msg) {
    InputFeedback(msg);
    Destroy();
    return 0;
}

// ---- PoiDescriptionPage -------------------------------------------------------------------

namespace {
namespace poi_description {

constexpr const char* kPageClass = "PoiDescriptionPage";
constexpr int32_t kDescSection = 7;
constexpr int32_t kSummaryText7 = 40;
constexpr int32_t kDescriptionText7 = 41;
constexpr int32_t kCloseText = 60;
constexpr int32_t kLogoFrame = 285;
constexpr int32_t kUpArrowFrame = 156;
constexpr int32_t kDownArrowFrame = 158;
constexpr int32_t kUpBoxFrame = 160;
constexpr int32_t kDownBoxFrame = 166;
constexpr int32_t kPressedBoxFrame = 172;
constexpr int32_t kPressedSideFrame = 178;
constexpr uint16_t kBarGrey565 = 0xCE79;  // 206, 206, 206

PoiDescriptionPage* Self(void* user) { return static_cast<PoiDescriptionPage*>(user); }

void OnCloseClicked(void* user, const char*, void*, intptr_t) { Self(user)->Destroy(); }

// A missing text becomes an empty string, for which AddHeading adds nothing.
std::string Demand7(int32_t id) {
    const char* t = GetDemandText7(id);
    return t != nullptr ? t : "";
}

}  // namespace poi_description
}  // namespace

PoiDescriptionPage::PoiDescriptionPage(Widget* parent, const char16_t* title, int32_t titleLength)
    : Page(parent, false, true) {
    DestBusy(true);
    // Held for the life of the page and given back in the destructor, so the two calls must stay
    // paired.
    AcquireTextSection(poi_description::kDescSection);
    const int32_t W = width();
    const int32_t H = height();
    const bool big = W == 800;
    const int32_t fontSize = big ? 24 : 14;
    const int32_t bodySize = big ? 22 : 12;
    const int32_t row = gUiRowHeight(H);
    barWidth = W > 480 ? 71 : 41;
    barTop = 1;
    // Screen heights other than 480 and 272 get no paging boxes: with a height of 0, DrawBox stops
    // early and OnPenDown ignores the bar.
    boxHeight = H == 480 ? 213 : (H == 272 ? 120 : 0);
    barHeight = 2 * boxHeight + 1;

    titleLabel = big ? new TextLabel(this, 70, 6, 660, 46, title, std::max(titleLength, 0))
                     : new TextLabel(this, 60, 6, W - 120, 30, title, std::max(titleLength, 0));
    titleLabel->SetFont("VERA_SANS_B", fontSize, fontSize);
    titleLabel->textColour = kBlack565;
    titleLabel->backgroundColour = poi_description::kBarGrey565;
    titleLabel->Show();

    // On 800 by 480 this gives 46 + 16 + 20 = 82, on 480 by 272 just 46.
    const int32_t vy = 46 + (big ? 16 : 0) + (H == 480 ? 20 : 0);
    view = new InfoTextView(this, big ? 13 : 12, vy, W - barWidth - 30, H - row - vy - 10);
    view->SetHeadingFont("VERA_SANS_B", bodySize, bodySize);
    view->SetBodyFont("VERA_SANS_N", bodySize, bodySize);
    view->SetWordWrap(true);
    view->Show();

    bottomButton = MakeStandardButton(this, 1, H - row, W - 2, row, 3, fontSize);
    bottomButton->SetText(DestText(poi_description::kCloseText), nullptr);
    bottomButton->AddEventHandler("clicked", this, &poi_description::OnCloseClicked, 0);
    bottomButton->Show();
    AddChild(bottomButton);
    DestBusy(false);
}

PoiDescriptionPage::~PoiDescriptionPage() { ReleaseTextSection(poi_description::kDescSection); }

// Appends to what the view already holds, so a second call adds to the first. Only the description
// is stripped of markup; the summary is shown as given.
void PoiDescriptionPage::SetTexts(const char16_t* summary, int32_t summaryLength, const char16_t* description,
                                  int32_t descriptionLength) {
    if (summary != nullptr && summaryLength > 0) {
        view->AddHeading(poi_description::Demand7(poi_description::kSummaryText7).c_str());
        view->AddLine(nullptr, summary, summaryLength);
        view->AddBlankLine();
        view->AddBlankLine();
    }
    if (description != nullptr && descriptionLength > 0) {
        view->AddHeading(poi_description::Demand7(poi_description::kDescriptionText7).c_str());
        view->AddMarkup(description, descriptionLength);
    }
    view->Invalidate();
}

void PoiDescriptionPage::DrawBox(int32_t x, int32_t y, bool up, bool pressed) {
    // First of six consecutive frames; the pressed set is shared by both boxes, and just the arrow
    // tells them apart.
    const int32_t first = pressed ? poi_description::kPressedBoxFrame
                                  : (up ? poi_description::kUpBoxFrame : poi_description::kDownBoxFrame);
    // Frames: top-left, top edge, top-right, bottom-left, bottom edge,
    // bottom-right; the interior is black.
    int32_t cw = 0, ch = 0;
    GetImageSize(gMenuImageSet, first, &cw, &ch);
    SetColour(kBlack565);
    FillRect(x, y, barWidth, boxHeight);
    if (boxHeight <= 0) return;
    int32_t tw = 0, th = 0;
    GetImageSize(gMenuImageSet, first + 2, &tw, &th);
    // The edge is stretched over the full width first, and the corners are then drawn over its
    // ends.
    DrawImageInRect(x, y, barWidth, ch, gMenuImageSet, first + 1);
    DrawImage(x, y, gMenuImageSet, first);
    DrawImage(x + barWidth - tw, y, gMenuImageSet, first + 2);
    int32_t bw = 0, bh = 0;
    GetImageSize(gMenuImageSet, first + 5, &bw, &bh);
    DrawImageInRect(x, y + boxHeight - bh, barWidth, bh, gMenuImageSet, first + 4);
    DrawImage(x, y + boxHeight - bh, gMenuImageSet, first + 3);
    DrawImage(x + barWidth - bw, y + boxHeight - bh, gMenuImageSet, first + 5);
    if (pressed) {
        int32_t sw = 0, sh = 0;
        GetImageSize(gMenuImageSet, poi_description::kPressedSideFrame, &sw, &sh);
        DrawImageInRect(x, y + ch, sw, std::max(boxHeight - ch - bh, 0), gMenuImageSet,
                        poi_description::kPressedSideFrame);
        DrawImageInRect(x + barWidth - sw, y + ch, sw, std::max(boxHeight - ch - bh, 0), gMenuImageSet,
                        poi_description::kPressedSideFrame + 1);
    }
    const int32_t arrow = (up ? poi_description::kUpArrowFrame : poi_description::kDownArrowFrame) + (pressed ? 1 : 0);
    int32_t aw = 0, ah = 0;
    GetImageSize(gMenuImageSet, arrow, &aw, &ah);
    DrawImage(x + (barWidth - aw) / 2, y + (boxHeight - ah) / 2, gMenuImageSet, arrow);
}

int32_t PoiDescriptionPage::OnPaint(const WndMsg& msg) {
    Panel::OnPaint(msg);
    DrawSkinFrame(this, 0);
    const int32_t W = width();
    SetColour(poi_description::kBarGrey565);
    if (W == 800) FillRect(6, 6, 788, 50);
    else FillRect(5, 6, W - 10, 30);
    DrawImage(20, 7, gMenuImageSet, poi_description::kLogoFrame);
    const int32_t x = W - barWidth - 1;
    DrawBox(x, barTop, true, upPressed != 0);
    // One pixel row separates the boxes: with a height of 213 the upper covers 1 to 213 and the
    // lower 215 to 427, matching the ranges in OnPenDown.
    DrawBox(x, barTop + boxHeight + 1, false, downPressed != 0);
    return 0;
}

int32_t PoiDescriptionPage::OnPenDown(const WndMsg& msg) {
    InputFeedback(msg);
    const int32_t x = width() - barWidth - 1;
    if (boxHeight > 0 && msg.x >= x && msg.x < x + barWidth) {
        if (msg.y >= barTop && msg.y < barTop + boxHeight) upPressed = 1;
        else if (msg.y > barTop + boxHeight && msg.y <= barTop + 2 * boxHeight) downPressed = 1;
    }
    Invalidate();
    return 0;
}

int32_t PoiDescriptionPage::OnPenUp(const WndMsg&) {
    // The box marked on pen down decides the move; the place of release is not looked at.
    if (upPressed != 0) view->PageBack();
    if (downPressed != 0) view->PageForward();
    upPressed = 0;
    downPressed = 0;
    Invalidate();
    return 0;
}

void RegisterPoiDescriptionPage() {
    SetPageMakerFor(poi_description::kPageClass, [](const PageRequest& request) -> Page* {
        // The pointer form of any_cast yields null for a different type instead of throwing, so
        // such a request gets no page.
        const auto* data = std::any_cast<PoiDescriptionRequest>(&request.data);
        if (data == nullptr) return nullptr;
        auto* page = new PoiDescriptionPage(nullptr, data->title.data(), static_cast<int32_t>(data->title.size()));
        page->SetTexts(data->summary.data(), static_cast<int32_t>(data->summary.size()), data->description.data(),
                       static_cast<int32_t>(data->description.size()));
        return page;
    });
}

}  // namespace nav
