/*
 * Checks the font manager and the text calls of a surface by what they return and by the pixels
 * they leave. A test usually puts its own manager in pgFontMgr through ScopedFonts, takes a slot
 * by font key, gives it a size or an angle, then measures or draws on a white 16-bit canvas. The
 * manager must be in place before the surface is asked for a slot. Expected values come from three
 * sources: numbers worked out by hand, the font file's own tables, and a second picture drawn
 * another way. The last test shares one manager between two threads, each with a canvas of its
 * own.
 */
#include "nav/ui/font_mgr.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <set>
#include <thread>

#include "nav/platform/debug_out.h"
#include "nav/test/temp_dir.h"
#include "nav/ui/surface_text_canvas.h"
#include "surface_test_util.h"

namespace nav {
namespace {

using test::Canvas;

const std::filesystem::path kFontFolder = "/usr/share/fonts/truetype/dejavu";
constexpr uint16_t kWhite = 0xFFFF;
constexpr uint16_t kBlackInk = 0x0000;

// A canvas with a text context, white, and a font manager installed as
// the program's for the scope.
struct TextCanvas {
    Canvas canvas;
    TextContext context;
    explicit TextCanvas(int32_t w, int32_t h) : canvas(w, h) {
        // White is the ground that Changed and ChangedBox compare with: a pixel of any other value
        // counts as ink, and white ink would go unnoticed.
        std::fill(canvas.buffer.begin(), canvas.buffer.end(), kWhite);
        // The surface is handed the addresses of the context and of the pixels, so a TextCanvas
        // must stay where it was made and its buffer must not be resized. A row takes w * 2 bytes,
        // two for each 565 pixel.
        canvas.surface.Attach(&context, canvas.buffer.data(), w, h, w * 2, 0, 0);
    }
    Surface& s() { return canvas.surface; }
    uint16_t At(int32_t x, int32_t y) const { return canvas.At(x, y); }
    int Changed() const {
        int n = 0;
        for (uint16_t p : canvas.buffer) n += p != kWhite;
        return n;
    }
};

// Swaps the global manager for the length of a scope. The earlier pointer is put back at the end,
// so nested scopes must end in the reverse order of their making.
class ScopedFonts final {
public:
    explicit ScopedFonts(FontMgrConfig config = {}) : mgr_(config) {
        previous_ = pgFontMgr;
        pgFontMgr = &mgr_;
    }
    // This body runs before mgr_ is destroyed, so pgFontMgr no longer points at the manager when
    // its fonts go.
    ~ScopedFonts() { pgFontMgr = previous_; }
    FontMgr& mgr() { return mgr_; }

private:
    FontMgr mgr_;
    FontMgr* previous_ = nullptr;
};

// Size and threshold stay at the struct's own defaults. The slot test relies on that when it
// expects a fresh slot to be 14 by 14.
FontMgrConfig Mono() {
    FontMgrConfig c;
    c.fontFolder = kFontFolder;
    return c;  // threshold never reached: every size 1-bit
}

// The threshold itself counts as anti-aliased: with 16, size 14 gives 1-bit glyphs and size 16
// grey edges. A very large threshold keeps every size used here 1-bit.
FontMgrConfig AntiAliasedFrom(int32_t threshold) {
    FontMgrConfig c = Mono();
    c.defaultSize = 16;
    c.qualityThreshold = threshold;
    return c;
}

// Widens byte by byte without decoding UTF-8, so it fits ASCII only; accented text in these tests
// is written as u"" literals. The step through unsigned char keeps a byte of 0x80 or more from
// being sign-extended to 0xFF80 and up.
std::u16string U(const char* ascii) {
    std::u16string s;
    for (const char* p = ascii; *p; ++p) s += static_cast<char16_t>(static_cast<unsigned char>(*p));
    return s;
}

// ---- Slots, sizes and angles ---------------------------------------------------------

TEST(FontMgrTest, Slots) {
    ScopedFonts f(Mono());
    FontMgr& m = f.mgr();
    // A key needs its style suffix and the exact case; a key that matches no style takes no slot.
    EXPECT_EQ(m.GetFont("VERA_SANS"), -1);
    EXPECT_EQ(m.GetFont("vera_sans_n"), -1);
    EXPECT_EQ(m.SlotCount(), 8);
    // Nine requests against eight slots: the first eight fill indices 0 to 7, and the ninth makes
    // the table grow and gets index 8.
    for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(m.GetFont(i == 0 ? "VERA_SANS_IB" : "VERA_SANS_N"), i);
    EXPECT_EQ(m.SlotCount(), 9);
    EXPECT_EQ(m.DescribeSlot(0).style, 3);
    int32_t w = 0, h = 0;
    EXPECT_TRUE(m.GetFontSize(0, w, h));
    EXPECT_EQ(w, 14);
    EXPECT_EQ(h, 14);
    // All nine slots are taken here, so the freed slot 3 is the one the next request must get
    // back, now with another style.
    m.ReleaseFont(3);
    EXPECT_EQ(m.DescribeSlot(3).style, -1);
    EXPECT_EQ(m.GetFont("VERA_SANS_B"), 3);
    // Free and never-issued slots answer -1 and index nothing.
    m.ReleaseFont(5);
    // 5 was released just above, 9 is one past the nine slots, and the rest lie far outside on
    // either side. Releasing such a slot again must change nothing.
    for (int32_t bad : {5, 9, 1000, -1, INT32_MIN}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(m.SetFontSize(bad, 16, 16), -1);
        EXPECT_EQ(m.SelectRotatedFont(bad, 30), -1);
        EXPECT_FALSE(m.GetFontSize(bad, w, h));
        EXPECT_EQ(m.FontOf(bad), nullptr);
        m.ReleaseFont(bad);
    }
}

TEST(FontMgrTest, Sizes) {
    ScopedFonts f(Mono());
    FontMgr& m = f.mgr();
    const int32_t a = m.GetFont("VERA_SANS_N");
    // The answers are 1 for a size that was set, 0 for the size the slot already has and -1 for
    // one that cannot be made. A fresh slot has 14 by 14, so 16 by 16 is a change the first time
    // only.
    EXPECT_EQ(m.SetFontSize(a, 16, 16), 1);
    EXPECT_EQ(m.SetFontSize(a, 16, 16), 0);
    int32_t w = 0, h = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m.SetFontSize(a, 16, 20), 1);  // keyed by min(w, h): never "already"
        ASSERT_TRUE(m.GetFontSize(a, w, h));
        EXPECT_EQ(w, 16);
        EXPECT_EQ(h, 16);
    }
    // The same size of a style is made once and shared by its slots.
    const int32_t b = m.GetFont("VERA_SANS_N");
    // min(20, 16) is 16, the size slot a already has, so both slots must point at the very same
    // font object.
    m.SetFontSize(b, 20, 16);
    EXPECT_EQ(m.FontOf(a), m.FontOf(b));
    // Sizes that cannot be made leave the slot without a font.
    for (auto size : {std::pair{0, 5}, std::pair{-3, -3}, std::pair{2000, 2000}}) {
        EXPECT_EQ(m.SetFontSize(a, size.first, size.second), -1);
        EXPECT_FALSE(m.GetFontSize(a, w, h));
        EXPECT_EQ(m.FontOf(a), nullptr);
    }
    // A failed size does not cost the slot its place or its style: the next size that can be made
    // gives it a font again.
    EXPECT_EQ(m.SetFontSize(a, 12, 12), 1);
}

TEST(FontMgrTest, RotatedFontsByAngle) {
    ScopedFonts f(Mono());
    FontMgr& m = f.mgr();
    const int32_t a = m.GetFont("VERA_SANS_B");
    const int32_t b = m.GetFont("VERA_SANS_N");
    struct Case {
        int32_t angle;
        int32_t index;
    };
    // The index is the angle brought into 0 to 359 and divided by 5, rounding down, which gives 72
    // fonts. 367 becomes 7 and so index 1; -1 becomes 359 and so 71. INT32_MIN leaves -128 after
    // whole turns, which is 232 and index 46; INT32_MAX leaves 127 and index 25.
    for (const Case& c : {Case{0, 0}, Case{4, 0}, Case{5, 1}, Case{367, 1}, Case{359, 71},
                          Case{-5, 71}, Case{-1, 71}, Case{-365, 71}, Case{720, 0},
                          Case{INT32_MIN, 46}, Case{INT32_MAX, 25}}) {
        SCOPED_TRACE(c.angle);
        // Selecting answers 1 each time, even when the index stays the same, as it does over the
        // four cases in a row that end at 71.
        EXPECT_EQ(m.SelectRotatedFont(a, c.angle), 1);
        const FontMgr::SlotInfo info = m.DescribeSlot(a);
        EXPECT_TRUE(info.rotated);
        EXPECT_EQ(info.rotatedIndex, c.index);
        EXPECT_TRUE(info.hasFont);
        int32_t angle = 0;
        EXPECT_NE(m.FontOf(a, &angle), nullptr);
        // The angle comes back as it was asked for, neither wrapped nor cut to a step: 367 stays
        // 367 although font 1 is used.
        EXPECT_EQ(angle, c.angle);
    }
    // Every rotated slot shows the last angle selected.
    m.SelectRotatedFont(b, 90);
    EXPECT_EQ(m.DescribeSlot(a).rotatedIndex, 18);
    EXPECT_EQ(m.FontOf(a), m.FontOf(b));
    // Rotated slots have the rotated size until their size is set again.
    int32_t w = 0, h = 0;
    // Unlike an upright slot, which shrinks to the smaller side, a rotated one reports both
    // numbers as they were set, 18 and 20.
    m.SetRotatedFontSize(18, 20);
    ASSERT_TRUE(m.GetFontSize(a, w, h));
    EXPECT_EQ(w, 18);
    EXPECT_EQ(h, 20);
    EXPECT_EQ(m.DescribeSlot(a).rotatedIndex, 0);  // back to angle 0
    EXPECT_EQ(m.SetFontSize(a, 18, 20), 0);
    // A size other than the rotated one takes the slot out of rotation, back to the style it was
    // issued with, here 1 for bold.
    EXPECT_EQ(m.SetFontSize(a, 14, 14), 1);
    EXPECT_FALSE(m.DescribeSlot(a).rotated);
    EXPECT_EQ(m.DescribeSlot(a).style, 1);
}

TEST(FontMgrTest, RotatedBox) {
    int32_t c[8];
    // The point is the box's centre, and the leading is taken off the height: half of 40 is 20,
    // half of 16 - 2 is 7, so x runs from 80 to 120 and y from 43 to 57. Corners are listed from
    // the text's top left, then top right, bottom right and bottom left.
    RotatedTextBox(100, 50, 40, 16, 2, 0, c);
    EXPECT_EQ(std::vector<int32_t>(c, c + 8), (std::vector<int32_t>{80, 43, 120, 43, 120, 57, 80, 57}));
    // A quarter turn counter-clockwise: the long side stands upright.
    RotatedTextBox(100, 50, 40, 16, 2, 90, c);
    EXPECT_EQ(std::vector<int32_t>(c, c + 8), (std::vector<int32_t>{93, 70, 93, 30, 107, 30, 107, 70}));
    // The angle counts in steps of 5 degrees, any turn.
    int32_t d[8];
    // 369 is 9 degrees past a full turn and falls to the step at 5; -355 is 5 itself. Both must
    // give the same box.
    RotatedTextBox(100, 50, 40, 16, 2, 365 + 4, c);
    RotatedTextBox(100, 50, 40, 16, 2, -355, d);
    EXPECT_EQ(std::vector<int32_t>(c, c + 8), std::vector<int32_t>(d, d + 8));

    // On a surface: the slot's measured extent and leading at its angle.
    ScopedFonts f(Mono());
    TextCanvas t(10, 10);
    const int32_t slot = t.s().GetFont("VERA_SANS_N");
    // The size has to come before the angle: setting the rotated size puts the rotated fonts back
    // to angle 0.
    t.s().SetRotatedFontSize(16, 16);
    t.s().SetFontAngle(slot, 30);
    const std::u16string text = U("Main Street");
    PixelPoint first;
    t.s().GetRotatedTextBox(200, 100, text.data(), static_cast<int32_t>(text.size()), slot, first, c);
    int32_t w = 0, h = 0;
    t.s().MeasureTextW(text.data(), static_cast<int32_t>(text.size()), slot, w, h);
    FontMetrics metrics;
    ASSERT_TRUE(GetFontMetrics(slot, metrics));
    // The expected box is built from the separately measured extent and the font's leading, so
    // measuring, metrics and box must agree with each other.
    RotatedTextBox(200, 100, w, h, metrics.internalLeading, 30, d);
    EXPECT_EQ(std::vector<int32_t>(c, c + 8), std::vector<int32_t>(d, d + 8));
    EXPECT_EQ(first.x, c[0]);
    EXPECT_EQ(first.y, c[1]);
    // An empty text has no box: all eight numbers are written as 0, and none is left over from the
    // call before.
    t.s().GetRotatedTextBox(200, 100, text.data(), 0, slot, first, c);
    EXPECT_EQ(std::vector<int32_t>(c, c + 8), std::vector<int32_t>(8, 0));
}

// ---- Measuring ---------------------------------------------------------------------

// Advance widths straight from the font file's tables: the horizontal
// metrics hold numberOfHMetrics advances, later glyphs take the last.
struct FileAdvances {
    // Both handles are owned here and freed in the destructor, so the struct must not be copied:
    // the copies would free them twice.
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    std::vector<uint8_t> hhea, hmtx;
    uint16_t upem = 0;

    explicit FileAdvances(const std::filesystem::path& file) {
        FT_Init_FreeType(&lib);
        FT_New_Face(lib, file.c_str(), 0, &face);
        hhea = Table(TTAG_hhea);
        hmtx = Table(TTAG_hmtx);
        upem = face->units_per_EM;
    }
    ~FileAdvances() {
        // The face goes first, because closing the library also frees the faces it still holds.
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
    }
    // The table is asked for twice: with no buffer and a length of 0 FreeType only reports the
    // size, and the second call fills a buffer of that size.
    std::vector<uint8_t> Table(FT_ULong tag) {
        FT_ULong length = 0;
        FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length);
        std::vector<uint8_t> t(length);
        FT_Load_Sfnt_Table(face, tag, 0, t.data(), &length);
        return t;
    }
    int32_t Pixels(char16_t ch, int32_t size) const {
        const FT_UInt glyph = FT_Get_Char_Index(face, ch);
        // The count is the big-endian number in bytes 34 and 35 of the hhea table. The clamp on
        // the next line needs it to be at least 1, since 0 - 1u would wrap round.
        const uint16_t metrics = static_cast<uint16_t>(hhea[34] << 8 | hhea[35]);
        const size_t entry = std::min<size_t>(glyph, metrics - 1u);
        // An hmtx entry is four bytes, a big-endian advance followed by a side bearing, hence the
        // factor 4 and the two bytes read.
        const uint32_t advance = static_cast<uint32_t>(hmtx[4 * entry] << 8 | hmtx[4 * entry + 1]);
        // Scales font units to pixels and rounds to the nearest. With 2048 units per em, an
        // advance of 1229 at size 16 gives (19664 + 1024) / 2048 = 10.
        return static_cast<int32_t>((int64_t{advance} * size + upem / 2) / upem);
    }
};

TEST(TextTest, WidthsAreTheFontFilesAdvances) {
    ScopedFonts f(AntiAliasedFrom(16));
    TextCanvas t(10, 10);
    const std::u16string text = u"Tavrin Nävigation 0123 ŁŻ,.;!";
    struct Face {
        const char* key;
        const char* file;
    };
    for (const Face& face : {Face{"VERA_SANS_N", "DejaVuSans.ttf"}, Face{"VERA_SANS_B", "DejaVuSans-Bold.ttf"},
                             Face{"VERA_SANS_I", "DejaVuSans-Oblique.ttf"}}) {
        const FileAdvances file(kFontFolder / face.file);
        const int32_t slot = t.s().GetFont(face.key);
        for (int32_t size : {10, 14, 16, 24, 32}) {
            SCOPED_TRACE(testing::Message() << face.key << " " << size);
            t.s().SetFontSize(slot, size, size);
            int32_t want = 0;
            // Each advance is rounded before it is added, and nothing is taken off between pairs.
            // The measured width must therefore be a plain sum of whole-pixel advances, without
            // kerning.
            for (char16_t ch : text) want += file.Pixels(ch, size);
            int32_t w = 0, h = 0;
            t.s().MeasureTextW(text.data(), static_cast<int32_t>(text.size()), slot, w, h);
            EXPECT_EQ(w, want);
            FontMetrics m;
            ASSERT_TRUE(GetFontMetrics(slot, m));
            EXPECT_EQ(h, m.ascender + m.descender);
            // The size asked for covers the cell without its leading, so whatever ascender and
            // descender add beyond the size is the internal leading.
            EXPECT_EQ(m.internalLeading, h - size);
            EXPECT_GE(m.internalLeading, 0);
            EXPECT_EQ(m.antiAliased, size >= 16);
        }
    }
}

TEST(TextTest, Utf8IsCutAt255Units) {
    ScopedFonts f(Mono());
    TextCanvas t(10, 10);
    const int32_t slot = t.s().GetFont("VERA_SANS_N");
    const std::u16string a255(255, u'a');
    int32_t w255 = 0, w254 = 0, w = 0, h = 0;
    t.s().MeasureTextW(a255.data(), 255, slot, w255, h);
    t.s().MeasureTextW(a255.data(), 254, slot, w254, h);
    const std::string long8(300, 'a');
    // 300 letters must measure like the first 255. The widths for 255 and 254 units are taken
    // through the UTF-16 call, which serves as the yardstick.
    t.s().MeasureText(long8.data(), static_cast<int32_t>(long8.size()), slot, w, h);
    EXPECT_EQ(w, w255);
    // A pair that would take units 255 and 256 is left out whole.
    const std::string pair = std::string(254, 'a') + "\xF0\x9F\x98\x80";
    t.s().MeasureText(pair.data(), static_cast<int32_t>(pair.size()), slot, w, h);
    EXPECT_EQ(w, w254);
    // With no text the height is 0 as well, not the height of an empty line.
    t.s().MeasureText(pair.data(), 0, slot, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

// ---- Drawing ---------------------------------------------------------------------------

struct Box {
    // Starts inside out, so the first pixel found sets all four sides. If none is found, x0 stays
    // greater than x1, which is how a caller can tell an empty picture.
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
};

// Both ends are inclusive: a single changed pixel gives x0 equal to x1, and the true width is x1 -
// x0 + 1.
Box ChangedBox(const TextCanvas& t) {
    Box b;
    for (int32_t y = 0; y < t.canvas.h; ++y) {
        for (int32_t x = 0; x < t.canvas.w; ++x) {
            if (t.At(x, y) == kWhite) continue;
            b.x0 = std::min(b.x0, x);
            b.y0 = std::min(b.y0, y);
            b.x1 = std::max(b.x1, x);
            b.y1 = std::max(b.y1, y);
        }
    }
    return b;
}

TEST(TextTest, PixelsStayInsideTheExtent) {
    ScopedFonts f(AntiAliasedFrom(16));
    const std::u16string text = U("Hamburg 0123 xyz gjq");
    for (const char* key : {"VERA_SANS_N", "VERA_SANS_B"}) {
        for (int32_t size : {10, 12, 14, 16, 20, 24, 32}) {
            SCOPED_TRACE(testing::Message() << key << " " << size);
            TextCanvas t(400, 80);
            const int32_t slot = t.s().GetFont(key);
            t.s().SetFontSize(slot, size, size);
            int32_t w = 0, h = 0;
            t.s().MeasureTextW(text.data(), static_cast<int32_t>(text.size()), slot, w, h);
            t.s().DrawTextW(20, 21, text.data(), static_cast<int32_t>(text.size()), slot, kBlackInk);
            const Box b = ChangedBox(t);
            // An empty picture must stop the test here, since the subtractions below would
            // overflow on the box's starting values.
            ASSERT_LE(b.x0, b.x1);
            // The cell's top is y - 1 = 20; glyphs may reach one pixel past
            // their advance box sideways.
            EXPECT_GE(b.x0, 20 - 1);
            EXPECT_LE(b.x1, 20 + w);
            EXPECT_GE(b.y0, 20);
            // The cell's rows are 20 to 20 + h - 1, so there is no spare row below, unlike the
            // spare column allowed on either side.
            EXPECT_LT(b.y1, 20 + h);
            // and fill most of it
            EXPECT_GT(b.x1 - b.x0, w * 9 / 10);
            EXPECT_GT(b.y1 - b.y0, h / 2);
            // The set of values in the buffer tells the two kinds of glyph apart: 1-bit drawing
            // leaves ink and ground alone, while anti-aliasing adds blends of the two.
            std::set<uint16_t> colours(t.canvas.buffer.begin(), t.canvas.buffer.end());
            if (size < 16) {
                EXPECT_EQ(colours, (std::set<uint16_t>{kBlackInk, kWhite}));  // 1-bit glyphs
            } else {
                EXPECT_GT(colours.size(), 4u);  // grey edges
            }
        }
    }
}

TEST(TextTest, ClippedTextIsExactlyThePartInsideTheRectangle) {
    ScopedFonts f(AntiAliasedFrom(16));
    const std::u16string text = U("Clipped Text Wg");
    TextCanvas whole(240, 60), clipped(240, 60);
    for (TextCanvas* t : {&whole, &clipped}) {
        const int32_t slot = t->s().GetFont("VERA_SANS_B");
        t->s().SetFontSize(slot, 24, 24);
        if (t == &whole) {
            // This rectangle reaches far beyond the 240 by 60 canvas, so only the canvas edge
            // could cut the text. It gives the full picture to compare with.
            t->s().DrawTextInRectW(10, 10, 1000, 1000, text.data(), static_cast<int32_t>(text.size()), slot, kBlackInk);
        } else {
            t->s().DrawTextInRectW(10, 10, 60, 12, text.data(), static_cast<int32_t>(text.size()), slot, kBlackInk);
        }
    }
    int inside = 0;
    for (int32_t y = 0; y < 60; ++y) {
        for (int32_t x = 0; x < 240; ++x) {
            // The clipped draw starts at 10, 10 with 60 by 12 pixels, so it may touch columns 10
            // to 69 and rows 10 to 21.
            const bool inRect = x >= 10 && x < 70 && y >= 10 && y < 22;
            if (inRect) {
                ASSERT_EQ(clipped.At(x, y), whole.At(x, y)) << x << "," << y;
                inside += whole.At(x, y) != kWhite;
            } else {
                ASSERT_EQ(clipped.At(x, y), kWhite) << x << "," << y;
            }
        }
    }
    // Two blank pictures would match as well, so some ink has to lie inside the rectangle.
    EXPECT_GT(inside, 20);
    // The plain draw is the same text one pixel higher; the UTF-8 clipped
    // draw one pixel lower.
    TextCanvas plain(240, 60), utf8(240, 60);
    const int32_t p = plain.s().GetFont("VERA_SANS_B");
    plain.s().SetFontSize(p, 24, 24);
    plain.s().DrawTextW(10, 11, text.data(), static_cast<int32_t>(text.size()), p, kBlackInk);
    EXPECT_EQ(plain.canvas.buffer, whole.canvas.buffer);
    const int32_t u = utf8.s().GetFont("VERA_SANS_B");
    utf8.s().SetFontSize(u, 24, 24);
    utf8.s().DrawTextInRect(10, 9, 1000, 1000, "Clipped Text Wg", 15, u, kBlackInk);
    EXPECT_EQ(utf8.canvas.buffer, whole.canvas.buffer);
}

TEST(TextTest, HaloRingsTheText) {
    ScopedFonts f(Mono());
    const std::u16string text = U("Halo 42");
    TextCanvas alone(120, 40), halo(120, 40);
    // Text and halo have colours that differ from each other and from the ground, so each pixel
    // shows which of the three it belongs to.
    const uint16_t kText = 0xF800, kHalo = 0x001F;
    for (TextCanvas* t : {&alone, &halo}) {
        const int32_t slot = t->s().GetFont("VERA_SANS_N");
        t->s().SetFontSize(slot, 14, 14);
        if (t == &alone) {
            // The halo draws without the plain draw's one-pixel lift.
            t->s().DrawTextW(10, 11, text.data(), static_cast<int32_t>(text.size()), slot, kText);
        } else {
            t->s().DrawHaloTextW(10, 10, text.data(), static_cast<int32_t>(text.size()), slot, kText, kHalo);
        }
    }
    int ring = 0;
    // The outermost rows and columns are left out, so the look one pixel around never leaves the
    // canvas.
    for (int32_t y = 1; y < 39; ++y) {
        for (int32_t x = 1; x < 119; ++x) {
            bool near = false;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) near |= alone.At(x + dx, y + dy) == kText;
            }
            // The order of the choice matters: a text pixel keeps its colour even next to other
            // text, a pixel touching text on a side or a corner gets the halo, and the rest stays
            // ground. This exact rule needs 1-bit glyphs, whose edges do not blend.
            const uint16_t want = alone.At(x, y) == kText ? kText : near ? kHalo : kWhite;
            ASSERT_EQ(halo.At(x, y), want) << x << "," << y;
            ring += want == kHalo;
        }
    }
    EXPECT_GT(ring, 50);
}

// Halo text is drawn from rings kept with the glyphs; it must look as the
// text laid eight times one pixel around in the halo colour and then once
// in its own: the same pixels for 1-bit glyphs, within the rounding of
// the 565 fields where anti-aliased edges blend, upright and rotated, over
// a ground of many colours, with tight glyphs and clipped at the edges.
TEST(TextTest, HaloLooksLikeEightCopiesAround) {
    const struct {
        const char* what;
        int32_t threshold, size, angle, x, y;
        const char* key;
        const char* text;
        int32_t tolerance;  // per 565 field; 0: every pixel the same
    } cases[] = {
        {"1-bit", 16777216, 14, 0, 10, 10, "VERA_SANS_N", "Wavy llama rnmw 42", 0},
        {"1-bit, small and tight", 16777216, 9, 0, 10, 10, "VERA_SANS_B", "mm rn WW ff", 0},
        {"anti-aliased", 16, 16, 0, 10, 10, "VERA_SANS_N", "Wavy llama rnmw 42", 2},
        {"anti-aliased bold", 16, 24, 0, 10, 10, "VERA_SANS_B", "Halo Road 7", 2},
        {"1-bit rotated", 16777216, 14, 30, 40, 90, "VERA_SANS_N", "Ring Road 9", 0},
        {"anti-aliased rotated", 16, 16, 135, 150, 60, "VERA_SANS_N", "Ring Road 9", 2},
        {"clipped at the edges", 16, 20, 0, -7, -9, "VERA_SANS_N", "Edge gq", 2},
        {"clipped, rotated", 16777216, 14, 300, 170, -10, "VERA_SANS_N", "Edge gq", 0},
    };
    const uint16_t kText = 0x0000, kHalo = 0xFFFF;
    // The colour changes with the position, so blending against the wrong ground shows up. Pixel
    // (10, 20), for example, is made from 70, 200 and 90, each kept within 0 to 255.
    auto ground = [](int32_t x, int32_t y) {
        return PackRgb565(x * 7 % 256, (y * 5 + 100) % 256, (x + y) * 3 % 256);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FontMgrConfig config = AntiAliasedFrom(c.threshold);
        // A rotated slot takes the rotated size, not its upright one, and SetRotatedFontSize is
        // not called here. The manager's default is therefore set to the case's size as well.
        config.defaultSize = c.size;
        ScopedFonts f(config);
        const std::u16string text = U(c.text);
        const auto n = static_cast<int32_t>(text.size());
        TextCanvas eight(180, 100), halo(180, 100);
        for (TextCanvas* t : {&eight, &halo}) {
            for (int32_t y = 0; y < 100; ++y) {
                for (int32_t x = 0; x < 180; ++x) *t->s().PixelAt(x, y) = ground(x, y);
            }
            const int32_t slot = t->s().GetFont(c.key);
            t->s().SetFontSize(slot, c.size, c.size);
            if (c.angle != 0) t->s().SetFontAngle(slot, c.angle);
            if (t == &halo) {
                t->s().DrawHaloTextW(c.x, c.y, text.data(), n, slot, kText, kHalo);
                continue;
            }
            // The plain draw lifts the text by one pixel.
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    if (dx != 0 || dy != 0) t->s().DrawTextW(c.x + dx, c.y + dy + 1, text.data(), n, slot, kHalo);
                }
            }
            t->s().DrawTextW(c.x, c.y + 1, text.data(), n, slot, kText);
        }
        int inked = 0;
        for (int32_t y = 0; y < 100; ++y) {
            for (int32_t x = 0; x < 180; ++x) {
                const uint16_t a = eight.At(x, y), b = halo.At(x, y);
                // Counts the reference pixels that differ from the ground, so a case whose text
                // falls wholly off the canvas cannot pass as equal.
                inked += a != ground(x, y);
                if (a == b) continue;
                // Compares red, green and blue by themselves, as 5, 6 and 5 bits. 0xFFFF against
                // 0xFFDF is one step of green, within a tolerance of 2, though the plain numbers
                // differ by 32.
                const int32_t dr = std::abs((a >> 11) - (b >> 11)), dg = std::abs(((a >> 5) & 63) - ((b >> 5) & 63)),
                              db = std::abs((a & 31) - (b & 31));
                ASSERT_LE(std::max({dr, dg, db}), c.tolerance) << x << "," << y << ": " << a << " / " << b;
            }
        }
        EXPECT_GT(inked, 150);
    }
}

TEST(TextTest, RotationTurnsCounterClockwiseAboutTheCellsTopLeft) {
    ScopedFonts f(AntiAliasedFrom(16));
    const std::u16string text = U("Ring Road");
    TextCanvas t(200, 200);
    const int32_t slot = t.s().GetFont("VERA_SANS_N");
    t.s().SetRotatedFontSize(16, 16);
    t.s().SetFontAngle(slot, 90);
    int32_t w = 0, h = 0;
    // The extent is measured along the text, not on the screen: at 90 degrees w is still the
    // length of the run, and below it bounds the picture's height.
    t.s().MeasureTextW(text.data(), static_cast<int32_t>(text.size()), slot, w, h);
    t.s().DrawTextW(100, 151, text.data(), static_cast<int32_t>(text.size()), slot, kBlackInk);
    // Reference (100, 150): the text runs upwards, its cell to the right.
    const Box b = ChangedBox(t);
    EXPECT_GE(b.x0, 100 - 1);
    EXPECT_LE(b.x1, 100 + h);
    EXPECT_GE(b.y0, 150 - w - 1);
    EXPECT_LE(b.y1, 150 + 1);
    // The ink must be nearly as tall as the text is long, which upright text would not be.
    EXPECT_GT(b.y1 - b.y0, w * 9 / 10);
    // Half a turn: upside down to the left of and above the point.
    TextCanvas u(200, 200);
    const int32_t s2 = u.s().GetFont("VERA_SANS_N");
    u.s().SetRotatedFontSize(16, 16);
    u.s().SetFontAngle(s2, 180);
    u.s().DrawTextW(150, 101, text.data(), static_cast<int32_t>(text.size()), s2, kBlackInk);
    const Box c = ChangedBox(u);
    EXPECT_GE(c.x0, 150 - w - 1);
    EXPECT_LE(c.x1, 150 + 1);
    EXPECT_GE(c.y0, 100 - h);
    EXPECT_LE(c.y1, 100 + 1);
}

TEST(TextTest, NothingWithoutFontsOrTextContext) {
    const std::u16string text = U("Nothing");
    {
        // The pointer is cleared by hand because ScopedFonts would install a manager. It is put
        // back at the end of the block for whatever runs next.
        FontMgr* saved = pgFontMgr;
        pgFontMgr = nullptr;
        TextCanvas t(100, 30);
        EXPECT_EQ(t.s().GetFont("VERA_SANS_N"), -1);
        EXPECT_EQ(t.s().SetFontSize(0, 14, 14), -1);
        EXPECT_EQ(t.s().SetFontAngle(0, 5), -1);
        EXPECT_EQ(t.s().SetRotatedFontSize(14, 14), -1);
        // Starting at 1 shows that the call writes 0 itself and does not merely leave the
        // variables alone.
        int32_t w = 1, h = 1;
        t.s().MeasureTextW(text.data(), 7, 0, w, h);
        EXPECT_EQ(w + h, 0);
        t.s().DrawTextW(5, 5, text.data(), 7, 0, kBlackInk);
        EXPECT_EQ(t.Changed(), 0);
        pgFontMgr = saved;
    }
    ScopedFonts f(Mono());
    Canvas bare(100, 30);  // no text context
    std::fill(bare.buffer.begin(), bare.buffer.end(), kWhite);
    // Slots belong to the manager, so one is issued even here; measuring and drawing also need the
    // context and must do nothing without it.
    const int32_t slot = bare.surface.GetFont("VERA_SANS_N");
    EXPECT_GE(slot, 0);
    bare.surface.DrawTextW(5, 5, text.data(), 7, slot, kBlackInk);
    bare.surface.DrawHaloTextW(5, 5, text.data(), 7, slot, kBlackInk, kBlackInk);
    int32_t w = 1, h = 1;
    bare.surface.MeasureTextW(text.data(), 7, slot, w, h);
    EXPECT_EQ(w + h, 0);
    for (uint16_t p : bare.buffer) ASSERT_EQ(p, kWhite);
}

TEST(TextTest, MissingStylesAreDrawnFromTheRegularFace) {
    test::TempDir dir;
    std::filesystem::copy_file(kFontFolder / "DejaVuSans.ttf", dir / "DejaVuSans.ttf");
    // Capturing has to start before the manager is made: its messages about missing styles are
    // read straight after the constructor, before any slot is asked for.
    platform::SetDebugCapture(50);
    FontMgrConfig config = Mono();
    config.fontFolder = dir.path();
    ScopedFonts f(config);
    const std::string log = platform::GetDebugCapture();
    platform::SetDebugCapture(0);
    EXPECT_NE(log.find("VERA_SANS_B drawn from the regular face"), std::string::npos) << log;
    EXPECT_NE(log.find("VERA_SANS_IB drawn from the regular face"), std::string::npos) << log;
    const std::u16string text = U("Synthesised");
    std::vector<std::vector<uint16_t>> pictures;
    std::vector<int32_t> widths;
    for (const char* key : {"VERA_SANS_N", "VERA_SANS_B", "VERA_SANS_I", "VERA_SANS_IB"}) {
        TextCanvas t(200, 40);
        const int32_t slot = t.s().GetFont(key);
        t.s().SetFontSize(slot, 16, 16);
        t.s().DrawTextW(5, 5, text.data(), static_cast<int32_t>(text.size()), slot, kBlackInk);
        EXPECT_GT(t.Changed(), 100) << key;
        int32_t w = 0, h = 0;
        t.s().MeasureTextW(text.data(), static_cast<int32_t>(text.size()), slot, w, h);
        pictures.push_back(t.canvas.buffer);
        widths.push_back(w);
    }
    // The widths stand in the order of the keys above: regular, bold, italic, and both. Thickening
    // makes each text wider, while slanting must leave the advances alone.
    EXPECT_GT(widths[1], widths[0]);  // emboldened
    EXPECT_EQ(widths[2], widths[0]);  // slanted only
    EXPECT_NE(pictures[2], pictures[0]);
    // Both of these pictures are emboldened, so a difference between them has to come from the
    // slant.
    EXPECT_NE(pictures[3], pictures[1]);
}

TEST(TextTest, NoFontAtAllDrawsNothing) {
    test::TempDir dir;
    FontMgrConfig config = Mono();
    // The folder exists but is empty, so no face can be loaded, not even the regular one that
    // stands in for missing styles.
    config.fontFolder = dir.path();
    ScopedFonts f(config);
    EXPECT_FALSE(f.mgr().HasFaces());
    TextCanvas t(100, 30);
    const int32_t slot = t.s().GetFont("VERA_SANS_N");
    EXPECT_GE(slot, 0);  // a font key still gets its slot
    EXPECT_EQ(t.s().SetFontSize(slot, 16, 16), -1);
    const std::u16string text = U("None");
    int32_t w = 1, h = 1;
    t.s().MeasureTextW(text.data(), 4, slot, w, h);
    EXPECT_EQ(w + h, 0);
    // Turning the slot must not bring a font into being either; the draw after it still leaves the
    // canvas white.
    t.s().SetFontAngle(slot, 45);
    t.s().DrawTextW(5, 5, text.data(), 4, slot, kBlackInk);
    EXPECT_EQ(t.Changed(), 0);
}

// A widget's text runs with the project font: laid out by the font's own
// widths, so runs in text order draw exactly the whole text, and a narrow
// rectangle cuts them exactly where it cuts the whole text.
TEST(TextTest, ClippedRunsWithTheProjectFont) {
    ScopedFonts f(Mono());
    const std::u16string text = U("[A7] [N] Main Road <3 km>");
    TextRuns runs;
    // Units 0 to 4 are "[A7] ", 5 to 8 "[N] " and 18 to 24 " <3 km>". Units 9 to 17, "Main Road",
    // belong to no named run and must still be drawn between the second and the trailing one.
    runs.firstStart = 0;
    runs.firstLength = 5;
    runs.secondStart = 5;
    runs.secondLength = 4;
    runs.trailStart = 18;
    runs.trailLength = 7;
    const int32_t length = static_cast<int32_t>(text.size());
    for (const int32_t width : {1000, 150, 40}) {
        SCOPED_TRACE(width);
        TextCanvas byRuns(300, 40), whole(300, 40);
        const int32_t slot = byRuns.s().GetFont("VERA_SANS_N");
        byRuns.s().SetFontSize(slot, 16, 16);
        const int32_t wholeSlot = whole.s().GetFont("VERA_SANS_N");
        whole.s().SetFontSize(wholeSlot, 16, 16);
        SurfaceTextCanvas canvas(byRuns.s());
        const int end = DrawClippedText(canvas, &runs, 6, 8, width, 24, text, slot, kBlackInk);
        whole.s().DrawTextInRectW(6, 8, width, 24, text.data(), length, wholeSlot, kBlackInk);
        int32_t w = 0, h = 0;
        whole.s().MeasureTextW(text.data(), length, wholeSlot, w, h);
        // Makes sure that the widths 150 and 40 really cut the text; only 1000 lets all of it
        // through.
        EXPECT_GT(w, 150);
        // The end is the same for all three widths, since clipping hides pixels but does not
        // shorten the layout.
        EXPECT_EQ(end, 6 + w);  // every run advances, drawn or not
        EXPECT_EQ(canvas.MeasureText(text, slot), w);
        EXPECT_GT(byRuns.Changed(), 20);
        ASSERT_EQ(byRuns.canvas.buffer, whole.canvas.buffer);
    }
}

// The user-interface and render threads draw at once while sizes are made
// and the rotated fonts are made again under them.
TEST(TextTest, TwoThreadsDrawAtOnce) {
    ScopedFonts f(AntiAliasedFrom(16));
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread render([&] {
        TextCanvas t(300, 300);
        const int32_t slot = t.s().GetFont("VERA_SANS_N");
        const std::u16string name = U("Rotated Road Name");
        // Goes on until the other thread is done, but for at least 50 rounds, so the check on
        // rounds holds even if stop is set before this thread gets going.
        for (int i = 0; !stop || i < 50; ++i) {
            t.s().SetFontAngle(slot, i * 7);
            t.s().DrawTextW(150, 150, name.data(), static_cast<int32_t>(name.size()), slot, kBlackInk);
            PixelPoint first;
            int32_t c[8];
            // The box and the draw read the shared rotated font while the other thread may be
            // making it again, so only completion is tested here, not the numbers.
            t.s().GetRotatedTextBox(150, 150, name.data(), static_cast<int32_t>(name.size()), slot, first, c);
            t.s().SetFontAngle(slot, 0);
            ++rounds;
        }
    });
    TextCanvas t(300, 100);
    const std::u16string text = u"Ümlaut ÅØ 0123456789 ÇàéîõüÿŁ";
    for (int i = 0; i < 60; ++i) {
        const int32_t slot = t.s().GetFont(i % 2 ? "VERA_SANS_B" : "VERA_SANS_I");
        // Sizes run from 10 to 32, passing the anti-aliasing threshold at 16, so both kinds of
        // font are made while the other thread draws.
        t.s().SetFontSize(slot, 10 + i % 23, 10 + i % 23);
        t.s().DrawHaloTextW(5, 30, text.data(), static_cast<int32_t>(text.size()), slot, kBlackInk, kWhite);
        // Six of the 60 rounds make the rotated fonts again, at 12, 15, 18, 14, 17 and 13 pixels.
        if (i % 10 == 0) t.s().SetRotatedFontSize(12 + i % 7, 12 + i % 7);
        t.s().ReleaseFont(slot);
    }
    // Must come before the join, or the render loop would never end. Nothing between the thread's
    // start and the join may return early, as an ASSERT does: destroying a thread that was not
    // joined ends the program.
    stop = true;
    render.join();
    EXPECT_GE(rounds.load(), 50);
    EXPECT_GT(t.Changed(), 0);
}

}  // namespace
}  // namespace nav
