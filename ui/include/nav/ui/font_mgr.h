// Fonts: four styles under the program's font keys, sizes made once and
// kept, 72 rotated fonts for road names, and the slots (small integers)
// through which widgets and painters hold a font.
//
// The faces are TrueType files read with FreeType from one folder (a host
// configuration key, by default the DejaVu folder of the Debian font
// packages):
//
//   "VERA_SANS_N"   style 0  DejaVuSans.ttf
//   "VERA_SANS_B"   style 1  DejaVuSans-Bold.ttf
//   "VERA_SANS_I"   style 2  DejaVuSans-Oblique.ttf
//   "VERA_SANS_IB"  style 3  DejaVuSans-BoldOblique.ttf
//
// A style whose file is missing is drawn from the regular face, slanted
// and emboldened (with a log line); without the regular face such a style
// has no font, draws nothing and measures 0, 0.
//
// How text is set (the stand-in for the system's text output):
// - A size s is the em size in pixels (the requested height -s).
// - The extent of a text is the sum of its characters' advances wide
//   (each the font file's advance scaled to s and rounded) and
//   ascender + descender high; the internal leading is that height - s.
// - The text cell's top is at the given y; the baseline lies the
//   ascender below it. No kerning.
// - Sizes below the quality threshold are drawn as 1-bit hinted glyphs,
//   sizes from it on with grey anti-aliasing blended into the RGB565
//   pixels. The background stays as it is.
// - Rotated fonts turn the text counter-clockwise about the cell's
//   top-left, in steps of 5 degrees.
//
// Threads: the user-interface and render threads use fonts at once. The
// manager's lock guards slots, size caches and the rotated entry and is
// held only for lookups; each face has its own lock around FreeType (its
// faces are not thread-safe), and each font's glyph cache its own. Glyphs
// are rendered once per face, size and angle.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "nav/ui/surface.h"

namespace nav {

// The stand-in for a device context: a surface draws text only when it
// has one. It carries no state; glyphs are written straight into the
// surface's pixels with a transparent background. The display's surface
// and its views share one; a thread drawing into frames of its own gives
// them their own.
struct TextContext {};

inline constexpr int32_t kFontStyleCount = 4;
inline constexpr int32_t kRotatedFontCount = 72;  // one per 5 degrees

// The font keys; -1 for any other name.
int32_t FontStyleOfKey(std::string_view key);

struct FontMgrConfig {
    std::filesystem::path fontFolder = "/usr/share/fonts/truetype/dejavu";
    // Layout values: 16 and 16 on the 800 x 480 layout, else 12 and a
    // threshold no size reaches.
    int32_t defaultSize = 12;
    int32_t qualityThreshold = 16777216;
};

// The layout values for a screen size.
FontMgrConfig LayoutFontConfig(int32_t screenWidth, int32_t screenHeight);

// One font of one face, size and angle (defined in the text code).
class SizedFont;

// The four corners of a box of w x h (internal leading l) centred on
// (cx, cy) and turned by `angle` degrees (rounded down to a multiple of
// 5), with the fixed-point rotation of the map's label placement.
void RotatedTextBox(int32_t cx, int32_t cy, int32_t w, int32_t h, int32_t leading, int32_t angle,
                    int32_t corners[8]);

class FontMgr final {
public:
    explicit FontMgr(const FontMgrConfig& config);
    ~FontMgr();
    FontMgr(const FontMgr&) = delete;
    FontMgr& operator=(const FontMgr&) = delete;

    // True when at least the regular face was read.
    bool HasFaces() const;

    // A slot bound to the key's style at size 14 x 14; -1 for a name that
    // is not a font key. The first free slot is taken, else one is added.
    int32_t GetFont(std::string_view key);
    // Frees the slot; the sizes made stay. Nothing for a slot never handed
    // out or already free.
    void ReleaseFont(int32_t index);
    // 0 when the slot's font already has that width and height, 1 when it
    // now points at the style's font of size min(w, h), -1 when that size
    // cannot be made (not 1 to 1024 pixels, or no face): the slot is then
    // left without a font. -1 for a free or unknown slot.
    int32_t SetFontSize(int32_t index, int32_t w, int32_t h);
    // The slot's current width and height; false (0, 0) without a font.
    bool GetFontSize(int32_t index, int32_t& w, int32_t& h) const;
    // Points the slot at the shared rotated entry, which now shows the
    // angle (rounded down to 5 degrees, any sign). 1, or -1 for a free or
    // unknown slot.
    int32_t SelectRotatedFont(int32_t index, int32_t angle);
    // Makes the 72 rotated fonts again at size h (width w kept for the
    // slot's size); the rotated entry returns to angle 0. 1.
    int32_t SetRotatedFontSize(int32_t w, int32_t h);

    // The slot's current font for drawing: kept alive by the caller's
    // reference even when the manager replaces it meanwhile. Null for a
    // free, unknown or fontless slot. With angle out, the slot's angle (the
    // rotated entry's for a rotated slot, else 0).
    std::shared_ptr<const SizedFont> FontOf(int32_t index, int32_t* angle = nullptr) const;

    // For checks: the slot's style (-1 when free), whether it shows the
    // rotated entry and the rotated font index 0..71 it shows.
    struct SlotInfo {
        int32_t style = -1;
        bool rotated = false;
        int32_t rotatedIndex = 0;
        bool hasFont = false;
    };
    SlotInfo DescribeSlot(int32_t index) const;
    int32_t SlotCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The program's font manager, made beside the display and deleted with it.
extern FontMgr* pgFontMgr;

// The measure of a font, for callers that place text themselves.
struct FontMetrics {
    int32_t size = 0;       // em size in pixels
    int32_t ascender = 0;   // pixels above the baseline
    int32_t descender = 0;  // pixels below it
    int32_t internalLeading = 0;
    bool antiAliased = false;
};
bool GetFontMetrics(int32_t index, FontMetrics& metrics);

}  // namespace nav
