// The text operations of a surface, through the program's font manager.
#include <algorithm>
#include <array>

#include "nav/text/text.h"
#include "nav/ui/font_mgr.h"
#include "nav/ui/surface.h"
#include "sized_font.h"

namespace nav {

namespace {

// UTF-8 texts are converted into 256 units: at most 255 and the zero.
constexpr size_t kTextUnits = 256;

// The buffer lives inside the object, so converting a text for one call needs no heap allocation.
// `length` counts UTF-16 units, not characters.
struct Utf16Text {
    std::array<char16_t, kTextUnits> units{};
    int32_t length = 0;
};

// A null text or a length of 0 or less gives an empty result, so the UTF-8 functions below can
// pass their arguments on without testing them.
Utf16Text Convert(const char* text, int32_t length) {
    Utf16Text out;
    if (text != nullptr && length > 0) {
        out.length = static_cast<int32_t>(
            Utf8ToUtf16(std::string_view(text, static_cast<size_t>(length)), out.units));
    }
    return out;
}

bool CanDraw(const Surface& s) { return pgFontMgr != nullptr && s.textContext != nullptr; }

// Gives null when there is no font manager or the surface has no text context, and callers then do
// nothing. The shared pointer keeps the font alive for the length of the caller's drawing, and
// `angle` may be left out when it is not wanted.
std::shared_ptr<const SizedFont> FontFor(const Surface& s, int32_t index, int32_t* angle = nullptr) {
    if (!CanDraw(s)) return nullptr;
    return pgFontMgr->FontOf(index, angle);
}

// The last two fields are the right and bottom edges rather than a size, as the clip in
// DrawTextInRectW shows. They equal width and height here because the view starts at 0.
TextClip WholeView(const Surface& s) { return {0, 0, s.width, s.height}; }

}  // namespace

// -1 stands for "no font", both without a manager and for a null key.
int32_t Surface::GetFont(const char* key) {
    return pgFontMgr != nullptr && key != nullptr ? pgFontMgr->GetFont(key) : -1;
}

void Surface::ReleaseFont(int32_t index) {
    if (pgFontMgr != nullptr) pgFontMgr->ReleaseFont(index);
}

int32_t Surface::SetFontSize(int32_t index, int32_t w, int32_t h) {
    return pgFontMgr != nullptr ? pgFontMgr->SetFontSize(index, w, h) : -1;
}

// The results are zeroed first so the caller has defined values even without a font manager.
void Surface::GetFontSize(int32_t index, int32_t& w, int32_t& h) {
    w = 0;
    h = 0;
    if (pgFontMgr != nullptr) pgFontMgr->GetFontSize(index, w, h);
}

int32_t Surface::SetFontAngle(int32_t index, int32_t angle) {
    return pgFontMgr != nullptr ? pgFontMgr->SelectRotatedFont(index, angle) : -1;
}

int32_t Surface::SetRotatedFontSize(int32_t w, int32_t h) {
    return pgFontMgr != nullptr ? pgFontMgr->SetRotatedFontSize(w, h) : -1;
}

// The size stays 0 by 0 for an empty text or when no font can be had.
void Surface::MeasureTextW(const char16_t* text, int32_t length, int32_t index, int32_t& w,
                           int32_t& h) {
    w = 0;
    h = 0;
    if (length <= 0) return;
    if (auto font = FontFor(*this, index)) font->Measure(text, length, w, h);
}

void Surface::MeasureText(const char* text, int32_t length, int32_t index, int32_t& w,
                          int32_t& h) {
    const Utf16Text t = Convert(text, length);
    MeasureTextW(t.units.data(), t.length, index, w, h);
}

// The text is drawn one pixel above the given y. The rectangle and halo functions pass y on
// unchanged, so the same y gives a different baseline there.
void Surface::DrawTextW(int32_t x, int32_t y, const char16_t* text, int32_t length,
                        int32_t index, uint16_t colour) {
    if (auto font = FontFor(*this, index)) {
        font->Draw(*this, x, y - 1, text, length, colour, WholeView(*this));
    }
}

void Surface::DrawText(int32_t x, int32_t y, const char* text, int32_t length, int32_t index,
                       uint16_t colour) {
    const Utf16Text t = Convert(text, length);
    DrawTextW(x, y, t.units.data(), t.length, index, colour);
}

void Surface::DrawTextInRectW(int32_t x, int32_t y, int32_t w, int32_t h, const char16_t* text,
                              int32_t length, int32_t index, uint16_t colour) {
    if (w <= 0 || h <= 0) return;
    if (auto font = FontFor(*this, index)) {
        // The edges are summed in 64 bits and capped, since x + w may pass the 32-bit range: x =
        // 2147483000 with w = 1000 ends at 2147483647. A wrapped sum would put the right edge left
        // of x.
        const TextClip clip{x, y, static_cast<int32_t>(std::min<int64_t>(int64_t{x} + w, INT32_MAX)),
                            static_cast<int32_t>(std::min<int64_t>(int64_t{y} + h, INT32_MAX))};
        font->Draw(*this, x, y, text, length, colour, clip);
    }
}

void Surface::DrawTextInRect(int32_t x, int32_t y, int32_t w, int32_t h, const char* text,
                             int32_t length, int32_t index, uint16_t colour) {
    const Utf16Text t = Convert(text, length);
    // The UTF-8 form lies one pixel lower than the UTF-16 form, and the clip moves down with the
    // text.
    DrawTextInRectW(x, y + 1, w, h, t.units.data(), t.length, index, colour);
}

void Surface::DrawHaloTextW(int32_t x, int32_t y, const char16_t* text, int32_t length,
                            int32_t index, uint16_t colour, uint16_t haloColour) {
    // Each glyph's ring is kept beside the glyph: one pass for the rings and
    // one for the text instead of the text drawn nine times.
    if (auto font = FontFor(*this, index)) {
        font->DrawHalo(*this, x, y, text, length, colour, haloColour, WholeView(*this));
    }
}

void Surface::DrawHaloText(int32_t x, int32_t y, const char* text, int32_t length, int32_t index,
                           uint16_t colour, uint16_t haloColour) {
    const Utf16Text t = Convert(text, length);
    DrawHaloTextW(x, y, t.units.data(), t.length, index, colour, haloColour);
}

// Writes four corner pairs as x, y, x, y and so on, and repeats the first pair in `first`. All
// outputs are zeroed up front, so a missing font or empty text leaves zeros and not old values.
void Surface::GetRotatedTextBox(int32_t cx, int32_t cy, const char16_t* text, int32_t length,
                                int32_t index, PixelPoint& first, int32_t corners[8]) {
    first = {};
    for (int k = 0; k < 8; ++k) corners[k] = 0;
    int32_t angle = 0;
    auto font = FontFor(*this, index, &angle);
    if (!font || length <= 0 || text == nullptr) return;
    int32_t w = 0, h = 0;
    font->Measure(text, length, w, h);
    // The part of the measured height that goes beyond the font's own size; the box calculation
    // takes it separately from h.
    const int32_t leading = h - font->size();
    RotatedTextBox(cx, cy, w, h, leading, angle, corners);
    first = {corners[0], corners[1]};
}

}  // namespace nav
