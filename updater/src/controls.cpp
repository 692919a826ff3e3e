/*
 * Draws two text-bearing controls, a static label and a progress bar that can show text over its
 * fill, on top of the Widget layer. Each control keeps a LogFont and the font slot made from it;
 * changing the font releases the old slot and asks for another, and the destructor releases the
 * last one. The label paints straight through its widget. The bar turns its position into a
 * fraction of its range, paints fill, rest and text into a CMemDC, and the pixels reach the window
 * when that object is destroyed.
 */
#include "nav/updater/controls.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace nav::updater {

namespace {

// The sign of the height is dropped, so -12 and 12 both give 12. A height of 0 takes the negated
// default height, which therefore has to be stored as a negative number.
int32_t CtlEmSize(const LogFont& font) {
    const int32_t h = font.height < 0 ? -font.height : font.height;
    return h == 0 ? -kDefaultGuiFont.height : h;
}

const char* CtlFaceKey(const LogFont& font) {
    return font.weight >= 700 ? "VERA_SANS_B" : "VERA_SANS_N";
}

// The returned slot is the caller's to release. A negative slot means no font was obtained, so
// owners test font_ >= 0 before ReleaseFont.
int32_t CtlMakeFont(Widget& widget, const LogFont& font) {
    const int32_t slot = widget.GetFont(CtlFaceKey(font));
    if (slot >= 0) widget.SetFontSize(slot, CtlEmSize(font), CtlEmSize(font));
    return slot;
}

WndRect CtlIntersect(const WndRect& a, const WndRect& b) {
    const int32_t left = std::max(a.x, b.x);
    const int32_t top = std::max(a.y, b.y);
    const int32_t right = std::min(a.x + a.width, b.x + b.width);
    const int32_t bottom = std::min(a.y + a.height, b.y + b.height);
    // Rectangles that merely touch count as disjoint and give the empty result, so callers need to
    // test only the width. For example, x 0 width 10 against x 8 width 10 leaves x 8 width 2.
    if (right <= left || bottom <= top) return {};
    return {left, top, right - left, bottom - top};
}

bool CtlWindowExists(uint16_t id) {
    WndMgr* mgr = pgWndMgrApi.load();
    return mgr != nullptr && id != 0 && mgr->FindForDrawing(id) != nullptr;
}

// Positions move by steps and deltas the caller chooses; keep the sum a
// valid int32 instead of overflowing.
int32_t CtlSaturatingAdd(int32_t a, int32_t b) {
    // One operand is widened before the addition, so INT32_MAX plus 1 is formed exactly and then
    // clamped back to INT32_MAX.
    const int64_t sum = int64_t{a} + b;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

// The text with its cell's top-left at (x, y), only where it falls inside
// `area` of the surface.
void CtlDrawClippedText(Surface& surface, const WndRect& area, int32_t x, int32_t y,
                        const std::string& text, int32_t font, uint16_t colour) {
    // Cutting the area to the surface first keeps the view below inside the surface's pixels; the
    // text position is then made relative to the view's corner.
    const WndRect r = CtlIntersect(area, {0, 0, surface.width, surface.height});
    if (r.width <= 0) return;
    Surface view;
    if (!surface.MakeView(view, r.x, r.y, r.width, r.height)) return;
    // DrawText puts the cell's top one pixel above the y it is given.
    view.DrawText(x - r.x, y - r.y + 1, text.data(), static_cast<int32_t>(text.size()), font, colour);
    view.Free();
}

}  // namespace

uint16_t ColorRefTo565(COLORREF colour) {
    // The lowest byte is passed first and the top byte is ignored: 0x00FF8040 passes 64, 128, 255.
    // kClrDefault has no special meaning here, so Paint replaces it beforehand.
    return PackRgb565(static_cast<int32_t>(colour & 0xFF), static_cast<int32_t>((colour >> 8) & 0xFF),
                      static_cast<int32_t>((colour >> 16) & 0xFF));
}

// ---- CMemDC ------------------------------------------------------------------------------------

CMemDC::CMemDC(uint16_t windowId, const WndRect& clip) : windowId_(windowId), clip_(clip) {
    // A rejected clip leaves no pixel buffer, so the destructor copies nothing back.
    if (clip.x < 0 || clip.y < 0 || clip.width <= 0 || clip.height <= 0) {
        clip_ = {};
        return;
    }
    // The buffer reaches from the window's origin, so drawing keeps the
    // window's coordinates; only the clip rectangle is copied back.
    const int32_t w = clip.x + clip.width;
    const int32_t h = clip.y + clip.height;
    // A clip at (10, 5) of 20 by 8 needs a buffer of 30 by 13. The nothrow form yields null when
    // memory is short, which leads to the fallback below.
    pixels_.reset(new (std::nothrow) uint16_t[static_cast<size_t>(w) * static_cast<size_t>(h)]());
    if (pixels_ != nullptr) {
        pitch_ = w;
        surface_.Attach(&text_, pixels_.get(), w, h, w * 2, 0, 0);
        return;
    }
    // Without a buffer, drawing goes directly to the window's own surface. pixels_ stays null, so
    // the destructor has no copy to make.
    WndMgr* mgr = pgWndMgrApi.load();
    WindowNode* node = mgr != nullptr ? mgr->FindForDrawing(windowId) : nullptr;
    if (node != nullptr) node->surface.MakeView(surface_, 0, 0, node->surface.width, node->surface.height);
}

CMemDC::~CMemDC() {
    if (pixels_ != nullptr) {
        // The copy uses the same coordinates in buffer and window, and the pitch is given in
        // bytes, two per pixel.
        WmCopyPixels(windowId_, clip_.x, clip_.y, clip_.x, clip_.y, clip_.width, clip_.height,
                     pixels_.get(), pitch_ * 2);
    }
    surface_.Free();
}

// ---- CLabel ------------------------------------------------------------------------------------

CLabel::CLabel(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height, const char* text)
    : Widget(parent, x, y, width, height, false), text_(text != nullptr ? text : "") {
    font_ = CtlMakeFont(*this, logFont_);
}

CLabel::~CLabel() {
    if (font_ >= 0) ReleaseFont(font_);
}

CLabel& CLabel::SetTextColor(COLORREF colour) {
    textColour_ = colour;
    return *this;
}

CLabel& CLabel::SetBkColor(COLORREF colour) {
    bkColour_ = colour;
    return *this;
}

CLabel& CLabel::SetFontBold(bool bold) {
    // 700 is the threshold CtlFaceKey tests, so these two weights select the two faces.
    logFont_.weight = bold ? 700 : 400;
    ReconstructFont();
    return *this;
}

CLabel& CLabel::SetFontSize(int32_t size) {
    logFont_.height = -size;
    ReconstructFont();
    return *this;
}

void CLabel::ReconstructFont() {
    if (font_ >= 0) ReleaseFont(font_);
    font_ = CtlMakeFont(*this, logFont_);
}

void CLabel::SetWindowText(const char* text) {
    const char* t = text != nullptr ? text : "";
    if (text_ == t) return;
    text_ = t;
    Invalidate();
}

int32_t CLabel::OnPaint(const WndMsg&) {
    SetColour(ColorRefTo565(bkColour_));
    FillRect(0, 0, width(), height());
    if (text_.empty()) return 0;
    const int32_t length = static_cast<int32_t>(text_.size());
    int32_t w = 0, h = 0;
    MeasureText(text_.data(), length, font_, &w, &h);
    int32_t x = 0;
    // With a label 100 wide and text 40 wide, centring starts at 30 and right alignment at 60.
    // Text wider than the label gets a negative x.
    if (align == kSsCenter) x = (width() - w) / 2;
    if (align == kSsRight) x = width() - w;
    SetColour(ColorRefTo565(textColour_));
    // The cell's top at the label's top, as a static text lays out its first line.
    DrawText(x, 1, text_.data(), length, font_);
    return 0;
}

// ---- CTextProgressCtrl ----------------------------------------------------------------------

CTextProgressCtrl::CTextProgressCtrl(Widget* parent, int32_t x, int32_t y, int32_t width,
                                     int32_t height, uint32_t style)
    : Widget(parent, x, y, width, height, false), style_(style), clientWidth_(width),
      clientHeight_(height) {
    font_ = CtlMakeFont(*this, logFont_);
}

CTextProgressCtrl::~CTextProgressCtrl() {
    if (font_ >= 0) ReleaseFont(font_);
}

int32_t CTextProgressCtrl::SetRange(uint16_t lower, uint16_t upper) { return SetRange32(lower, upper); }

int32_t CTextProgressCtrl::SetRange32(int32_t lower, int32_t upper) {
    // The position is neither clamped to the new range nor is a repaint requested; Fraction does
    // the clamping when the bar is next drawn.
    lower_ = lower;
    upper_ = upper;
    return 0;
}

int32_t CTextProgressCtrl::GetRange(bool lower, PbRange* range) const {
    if (range != nullptr) {
        range->low = lower_;
        range->high = upper_;
    }
    return lower ? lower_ : upper_;
}

double CTextProgressCtrl::Fraction() const {
    // An empty or inverted range counts as no progress, which also keeps the division below from
    // having a zero divisor.
    if (upper_ <= lower_) return 0.0;
    // A position outside the range shows an empty or a full bar; the raw
    // quotient could reach widths no int holds.
    const double f = (static_cast<double>(position_) - lower_) / (static_cast<double>(upper_) - lower_);
    return std::clamp(f, 0.0, 1.0);
}

int32_t CTextProgressCtrl::FilledWidth() const { return static_cast<int32_t>(Fraction() * clientWidth_); }

int32_t CTextProgressCtrl::SetPos(int32_t position) {
    // Without a live window the position stays unchanged and -1 is returned, also through
    // OffsetPos and StepIt.
    if (!CtlWindowExists(windowId())) return -1;
    const int32_t old = position_;
    position_ = position;
    const int32_t filled = FilledWidth();
    // Small moves cost no drawing: in a bar 100 wide with range 0 to 1000, positions 500 and 505
    // both fill 50 pixels. The width is remembered even while the bar is hidden.
    if (filled != lastFilledWidth_) {
        lastFilledWidth_ = filled;
        if (IsShown()) Paint();
    }
    return old;
}

int32_t CTextProgressCtrl::OffsetPos(int32_t delta) { return SetPos(CtlSaturatingAdd(position_, delta)); }

int32_t CTextProgressCtrl::SetStep(int32_t step) {
    const int32_t old = step_;
    step_ = step;
    return old;
}

int32_t CTextProgressCtrl::StepIt() { return SetPos(CtlSaturatingAdd(position_, step_)); }

COLORREF CTextProgressCtrl::SetBarColor(COLORREF colour) {
    Invalidate();
    const COLORREF old = barColour_;
    barColour_ = colour;
    return old;
}

COLORREF CTextProgressCtrl::SetBkColor(COLORREF colour) {
    Invalidate();
    const COLORREF old = bkColour_;
    bkColour_ = colour;
    return old;
}

COLORREF CTextProgressCtrl::SetTextColor(COLORREF colour) {
    Invalidate();
    const COLORREF old = textColour_;
    textColour_ = colour;
    return old;
}

void CTextProgressCtrl::SetShowText(bool show) {
    const int32_t flag = show ? 1 : 0;
    if (flag != showText_) Invalidate();
    showText_ = flag;
}

void CTextProgressCtrl::SetWindowText(const char* text) {
    const char* t = text != nullptr ? text : "";
    if (text_ == t) return;
    text_ = t;
    Invalidate();
}

int32_t CTextProgressCtrl::GetWindowText(char* buffer, int32_t size) const {
    if (buffer == nullptr || size <= 0) return 0;
    // One byte is kept for the terminator: ten bytes of text in a buffer of 8 give 7 bytes, and 7
    // is returned.
    const int32_t n = std::min(size - 1, static_cast<int32_t>(text_.size()));
    std::memcpy(buffer, text_.data(), static_cast<size_t>(n));
    buffer[n] = '\0';
    return n;
}

void CTextProgressCtrl::OnSize(int32_t width, int32_t height) {
    clientWidth_ = std::max(0, width);
    clientHeight_ = std::max(0, height);
    // No computed fill width is negative after the clamping above, so -1 makes the next successful
    // SetPos count as a change.
    lastFilledWidth_ = -1;
}

void CTextProgressCtrl::SetFont(const LogFont& font) {
    logFont_ = font;
    if (font_ >= 0) ReleaseFont(font_);
    font_ = CtlMakeFont(*this, logFont_);
    Invalidate();
}

int32_t CTextProgressCtrl::OnPaint(const WndMsg&) {
    Paint();
    return 0;
}

void CTextProgressCtrl::Paint() {
    // With an empty range nothing is drawn, not even the background.
    if (lower_ >= upper_) return;
    const uint16_t bar = ColorRefTo565(barColour_ == kClrDefault ? kSysColorHighlight : barColour_);
    const uint16_t back = ColorRefTo565(bkColour_ == kClrDefault ? kSysColorWindow : bkColour_);
    const double f = Fraction();

    WndRect visible;
    GetRect(&visible);
    const WndRect client{0, 0, clientWidth_, clientHeight_};
    const WndRect clip = CtlIntersect(visible, client);
    if (clip.width <= 0) return;

    // The pixels are copied to the window when dc goes out of scope, so the early return for a bar
    // without text still shows the bar.
    CMemDC dc(windowId(), clip);
    Surface& s = dc.surface();
    WndRect filled, empty;
    const bool vertical = (style_ & kPbsVertical) != 0;
    if (vertical) {
        // A vertical bar fills from the bottom: at a quarter of a height of 80, y is 60 and the
        // lowest 20 rows are filled.
        const int32_t y = client.height - static_cast<int32_t>(f * client.height);
        filled = {0, y, client.width, client.height - y};
        empty = {0, 0, client.width, y};
    } else {
        // The two rectangles share the edge x, so together they cover the client area without gap
        // or overlap.
        const int32_t x = static_cast<int32_t>(client.width * f);
        filled = {0, 0, x, client.height};
        empty = {x, 0, client.width - x, client.height};
    }
    s.FillRect(filled.x, filled.y, filled.width, filled.height, bar);
    s.FillRect(empty.x, empty.y, empty.width, empty.height, back);

    if (showText_ == 0 || vertical) return;
    std::string text = text_;
    if (text.empty()) {
        char percent[16];
        // The percentage is cut, not rounded, so 100% appears only when the fraction reaches 1.
        std::snprintf(percent, sizeof percent, "%d%%", static_cast<int>(f * 100));
        text = percent;
    }
    int32_t w = 0, h = 0;
    s.MeasureText(text.data(), static_cast<int32_t>(text.size()), font_, w, h);
    const int32_t x = (client.width - w) / 2;
    const int32_t y = (client.height - h) / 2;
    // Over the bar the text takes the background's colour and over the
    // rest the bar's, so it stays readable where the bar ends inside it.
    const uint16_t onBar = textColour_ == kClrDefault ? back : ColorRefTo565(textColour_);
    const uint16_t onBack = textColour_ == kClrDefault ? bar : ColorRefTo565(textColour_);
    // The same text is drawn twice at one position, each time clipped to its own part, so a letter
    // crossing the bar's edge changes colour there.
    CtlDrawClippedText(s, filled, x, y, text, font_, onBar);
    CtlDrawClippedText(s, empty, x, y, text, font_, onBack);
}

}  // namespace nav::updater
