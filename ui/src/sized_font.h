// FreeType faces and the fonts made from them: one face, size and angle
// each, with its glyphs rendered once and kept.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "nav/ui/font_mgr.h"

namespace nav {

// The FreeType library: faces are made and dropped under its lock.
class FontLibrary final {
public:
    static std::shared_ptr<FontLibrary> Create();
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    void* handle() const { return library_; }
    std::mutex& lock() { return lock_; }

private:
    FontLibrary() = default;
    void* library_ = nullptr;  // FT_Library
    std::mutex lock_;
};

// One TrueType face. Every FreeType call on it runs under its lock.
class FontFace final {
public:
    // Null when the file cannot be read as a scalable face. A synthesised
    // face draws the file's outlines emboldened and/or slanted.
    static std::shared_ptr<FontFace> Open(std::shared_ptr<FontLibrary> library,
                                          const std::filesystem::path& file, bool embolden,
                                          bool slant);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    void* handle() const { return face_; }  // FT_Face
    std::mutex& lock() { return lock_; }
    bool emboldened() const { return embolden_; }
    bool slanted() const { return slant_; }
    int32_t unitsPerEm() const { return unitsPerEm_; }

private:
    FontFace() = default;
    std::shared_ptr<FontLibrary> library_;
    void* face_ = nullptr;
    std::mutex lock_;
    bool embolden_ = false;
    bool slant_ = false;
    int32_t unitsPerEm_ = 0;
};

// A rendered glyph: coverage rows and where they go relative to the pen
// position on the baseline (top counts upwards).
struct Glyph {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t rows = 0;
    int32_t pitch = 0;       // bytes a row
    bool mono = false;       // 1 bit a pixel, leftmost in the top bit; else 0..255
    int32_t advance = 0;     // pixels the pen moves on (before rotation)
    std::vector<uint8_t> bits;
};

struct TextClip {
    int32_t x0, y0, x1, y1;  // view pixels, x1 and y1 excluded
};

class SizedFont final {
public:
    // Null when the size cannot be made (1 to kMaxFontSize pixels).
    static std::shared_ptr<SizedFont> Make(std::shared_ptr<FontFace> face, int32_t size,
                                           int32_t angle, bool antiAliased);
    ~SizedFont();
    SizedFont(const SizedFont&) = delete;
    SizedFont& operator=(const SizedFont&) = delete;

    int32_t size() const { return size_; }
    int32_t angle() const { return angle_; }
    int32_t ascender() const { return ascender_; }
    int32_t descender() const { return descender_; }
    bool antiAliased() const { return antiAliased_; }

    // Width (sum of advances) and height (ascender + descender) of UTF-16
    // text.
    void Measure(const char16_t* text, int32_t length, int32_t& w, int32_t& h) const;
    // Draws the text with its cell's top-left at (x, y), clipped.
    void Draw(Surface& surface, int32_t x, int32_t y, const char16_t* text, int32_t length,
              uint16_t colour, const TextClip& clip) const;
    // The same text over a one-pixel ring in the halo colour: every
    // glyph's ring first, then the text, so that no ring covers a
    // neighbouring glyph.
    void DrawHalo(Surface& surface, int32_t x, int32_t y, const char16_t* text, int32_t length,
                  uint16_t colour, uint16_t haloColour, const TextClip& clip) const;

    // The glyph of a code point, rendered on first use; never null.
    const Glyph& GlyphOf(char32_t codePoint) const;
    // The ring around that glyph, made from it on first use: 8-bit
    // coverage one pixel larger on every side, each pixel what the glyph
    // laid eight times one pixel off in every direction would cover of it.
    const Glyph& HaloOf(char32_t codePoint) const;

private:
    SizedFont() = default;

    std::shared_ptr<FontFace> face_;
    void* ftSize_ = nullptr;  // FT_Size of this font, on face_
    int32_t size_ = 0;
    int32_t angle_ = 0;       // 0 to 355, a multiple of 5
    int32_t ascender_ = 0;
    int32_t descender_ = 0;
    int32_t emboldenPixels_ = 0;
    bool antiAliased_ = false;
    mutable std::mutex cacheLock_;
    mutable std::unordered_map<char32_t, std::unique_ptr<Glyph>> glyphs_;
    mutable std::unordered_map<char32_t, std::unique_ptr<Glyph>> halos_;  // under cacheLock_ too
};

inline constexpr int32_t kMaxFontSize = 1024;

// Steps through UTF-16 code points; an unpaired surrogate gives U+FFFD.
inline char32_t NextCodePoint(const char16_t* text, int32_t length, int32_t& i) {
    const char16_t u = text[i++];
    if (u >= 0xD800 && u <= 0xDBFF && i < length && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
        return 0x10000 + ((char32_t{u} - 0xD800) << 10) + (text[i++] - 0xDC00);
    }
    if (u >= 0xD800 && u <= 0xDFFF) return 0xFFFD;
    return u;
}

}  // namespace nav
