#include "sized_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_SIZES_H

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nav {

namespace {

FT_Library Lib(const FontLibrary& l) { return static_cast<FT_Library>(l.handle()); }
FT_Face Face(const FontFace& f) { return static_cast<FT_Face>(f.handle()); }

FT_Fixed ToFixed(double v) { return static_cast<FT_Fixed>(std::lround(v * 65536.0)); }

// Pixels from 26.6 fixed point, rounded.
int32_t Round26(FT_Pos v) { return static_cast<int32_t>((v + 32) >> 6); }

}  // namespace

// ---- Library and faces ----------------------------------------------------------------

std::shared_ptr<FontLibrary> FontLibrary::Create() {
    std::shared_ptr<FontLibrary> lib(new FontLibrary);
    FT_Library handle = nullptr;
    if (FT_Init_FreeType(&handle) != 0) return nullptr;
    lib->library_ = handle;
    return lib;
}

FontLibrary::~FontLibrary() {
    if (library_ != nullptr) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

std::shared_ptr<FontFace> FontFace::Open(std::shared_ptr<FontLibrary> library,
                                         const std::filesystem::path& file, bool embolden,
                                         bool slant) {
    if (!library) return nullptr;
    std::shared_ptr<FontFace> face(new FontFace);
    face->library_ = library;
    FT_Face handle = nullptr;
    {
        std::lock_guard lk(library->lock());
        if (FT_New_Face(Lib(*library), file.c_str(), 0, &handle) != 0) return nullptr;
    }
    face->face_ = handle;
    if (!FT_IS_SCALABLE(handle) || handle->units_per_EM == 0) return nullptr;  // dropped by ~FontFace
    face->embolden_ = embolden;
    face->slant_ = slant;
    face->unitsPerEm_ = handle->units_per_EM;
    return face;
}

FontFace::~FontFace() {
    if (face_ != nullptr) {
        std::lock_guard lk(library_->lock());
        FT_Done_Face(static_cast<FT_Face>(face_));
    }
}

// ---- Sized fonts -------------------------------------------------------------------

std::shared_ptr<SizedFont> SizedFont::Make(std::shared_ptr<FontFace> face, int32_t size,
                                           int32_t angle, bool antiAliased) {
    if (!face || size < 1 || size > kMaxFontSize) return nullptr;
    std::shared_ptr<SizedFont> font(new SizedFont);
    font->face_ = face;
    font->size_ = size;
    font->angle_ = ((angle % 360) + 360) % 360 / 5 * 5;
    font->antiAliased_ = antiAliased;
    std::lock_guard lk(face->lock());
    FT_Face f = Face(*face);
    FT_Size ftSize = nullptr;
    if (FT_New_Size(f, &ftSize) != 0) return nullptr;
    font->ftSize_ = ftSize;
    if (FT_Activate_Size(ftSize) != 0 ||
        FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(size)) != 0) {
        return nullptr;  // ~SizedFont drops the size
    }
    font->ascender_ = Round26(ftSize->metrics.ascender);
    font->descender_ = Round26(-ftSize->metrics.descender);
    if (face->emboldened()) font->emboldenPixels_ = std::max(1, (size + 12) / 24);
    return font;
}

SizedFont::~SizedFont() {
    if (ftSize_ != nullptr) {
        std::lock_guard lk(face_->lock());
        FT_Done_Size(static_cast<FT_Size>(ftSize_));
    }
}

const Glyph& SizedFont::GlyphOf(char32_t codePoint) const {
    std::lock_guard cache(cacheLock_);
    auto it = glyphs_.find(codePoint);
    if (it != glyphs_.end()) return *it->second;

    auto glyph = std::make_unique<Glyph>();
    {
        std::lock_guard lk(face_->lock());
        FT_Face f = Face(*face_);
        FT_Activate_Size(static_cast<FT_Size>(ftSize_));
        const FT_UInt index = FT_Get_Char_Index(f, codePoint);

        // The advance from the font file, scaled and rounded: text widths
        // follow the file, whatever the hinting does to the outlines.
        FT_Fixed advanceUnits = 0;
        if (FT_Get_Advance(f, index, FT_LOAD_NO_SCALE, &advanceUnits) == 0) {
            const int64_t upem = face_->unitsPerEm();
            glyph->advance = static_cast<int32_t>((int64_t{advanceUnits} * size_ + upem / 2) / upem);
        }
        glyph->advance += emboldenPixels_;

        FT_Int32 flags = FT_LOAD_NO_BITMAP;
        if (angle_ != 0) {
            flags |= FT_LOAD_NO_HINTING;  // hinting does not survive a rotation
        } else {
            flags |= antiAliased_ ? FT_LOAD_TARGET_LIGHT : FT_LOAD_TARGET_MONO;
        }
        if (FT_Load_Glyph(f, index, flags) == 0 && f->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
            FT_Outline* outline = &f->glyph->outline;
            if (face_->slanted()) {
                FT_Matrix shear{0x10000, ToFixed(0.2), 0, 0x10000};
                FT_Outline_Transform(outline, &shear);
            }
            if (emboldenPixels_ > 0) FT_Outline_EmboldenXY(outline, emboldenPixels_ * 64, 0);
            if (angle_ != 0) {
                // Counter-clockwise on the screen is counter-clockwise in
                // FreeType's upward y as well.
                const double a = angle_ * std::numbers::pi / 180.0;
                FT_Matrix turn{ToFixed(std::cos(a)), ToFixed(-std::sin(a)), ToFixed(std::sin(a)),
                               ToFixed(std::cos(a))};
                FT_Outline_Transform(outline, &turn);
            }
            const FT_Render_Mode mode = antiAliased_ ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO;
            if (FT_Render_Glyph(f->glyph, mode) == 0) {
                const FT_Bitmap& b = f->glyph->bitmap;
                if (b.pitch > 0 && b.buffer != nullptr &&
                    (b.pixel_mode == FT_PIXEL_MODE_MONO || b.pixel_mode == FT_PIXEL_MODE_GRAY)) {
                    glyph->mono = b.pixel_mode == FT_PIXEL_MODE_MONO;
                    glyph->left = f->glyph->bitmap_left;
                    glyph->top = f->glyph->bitmap_top;
                    glyph->width = static_cast<int32_t>(b.width);
                    glyph->rows = static_cast<int32_t>(b.rows);
                    glyph->pitch = b.pitch;
                    glyph->bits.assign(b.buffer, b.buffer + static_cast<size_t>(b.pitch) * b.rows);
                }
            }
        }
    }
    const Glyph& out = *glyph;
    glyphs_.emplace(codePoint, std::move(glyph));
    return out;
}

void SizedFont::Measure(const char16_t* text, int32_t length, int32_t& w, int32_t& h) const {
    w = 0;
    h = 0;
    if (text == nullptr || length <= 0) return;
    int64_t width = 0;
    for (int32_t i = 0; i < length;) width += GlyphOf(NextCodePoint(text, length, i)).advance;
    w = static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX));
    h = ascender_ + descender_;
}

namespace {

// Lays one glyph's coverage at its top-left (gx, gy): full coverage
// stores the colour, partial coverage blends it into the pixel.
void PutGlyph(Surface& s, const Glyph& g, int64_t gx, int64_t gy, uint16_t colour,
              const TextClip& clip) {
    const int32_t cr = ExpandRed8(colour), cg = ExpandGreen8(colour), cb = ExpandBlue8(colour);
    const int64_t r0 = std::max<int64_t>(0, clip.y0 - gy);
    const int64_t r1 = std::min<int64_t>(g.rows, clip.y1 - gy);
    const int64_t c0 = std::max<int64_t>(0, clip.x0 - gx);
    const int64_t c1 = std::min<int64_t>(g.width, clip.x1 - gx);
    if (r0 >= r1 || c0 >= c1) return;
    for (int64_t r = r0; r < r1; ++r) {
        const uint8_t* row = g.bits.data() + r * g.pitch;
        // From the first visible column: no pointer is formed outside the view.
        uint16_t* out = s.PixelAt(static_cast<int32_t>(gx + c0), static_cast<int32_t>(gy + r));
        for (int64_t c = c0; c < c1; ++c, ++out) {
            if (g.mono) {
                if (row[c >> 3] & (0x80 >> (c & 7))) *out = colour;
                continue;
            }
            const int32_t cover = row[c];
            if (cover == 0) continue;
            if (cover == 255) {
                *out = colour;
                continue;
            }
            const uint16_t d = *out;
            const int32_t dr = ExpandRed8(d), dg = ExpandGreen8(d), db = ExpandBlue8(d);
            *out = PackRgb565(dr + (cr - dr) * cover / 255, dg + (cg - dg) * cover / 255,
                                db + (cb - db) * cover / 255);
        }
    }
}

// An RGB565 pixel with its fields spread apart in 64 bits (blue from bit
// 0, green from 21, red from 42), so that one multiplication weighs all
// three by up to 256 without their carrying into each other.
constexpr uint64_t kSpreadFields = (uint64_t{0x1F} << 42) | (uint64_t{0x3F} << 21) | 0x1F;
inline uint64_t Spread565(uint16_t c) {
    return (uint64_t{c & 0xF800u} << 31) | (uint64_t{c & 0x07E0u} << 16) | (c & 0x001Fu);
}
inline uint16_t Gather565(uint64_t v) {
    return static_cast<uint16_t>(((v >> 31) & 0xF800) | ((v >> 16) & 0x07E0) | (v & 0x001F));
}

// Lays a ring's 8-bit coverage at its top-left (gx, gy) like PutGlyph, but
// blends in the 565 fields at once: rings are most of what halo text
// blends, and their edges need no more than the 5 or 6 bits a field has.
void PutRing(Surface& s, const Glyph& g, int64_t gx, int64_t gy, uint16_t colour, const TextClip& clip) {
    const uint64_t c64 = Spread565(colour);
    const int64_t r0 = std::max<int64_t>(0, clip.y0 - gy);
    const int64_t r1 = std::min<int64_t>(g.rows, clip.y1 - gy);
    const int64_t c0 = std::max<int64_t>(0, clip.x0 - gx);
    const int64_t c1 = std::min<int64_t>(g.width, clip.x1 - gx);
    if (r0 >= r1 || c0 >= c1) return;
    for (int64_t r = r0; r < r1; ++r) {
        const uint8_t* row = g.bits.data() + r * g.pitch;
        uint16_t* out = s.PixelAt(static_cast<int32_t>(gx + c0), static_cast<int32_t>(gy + r));
        for (int64_t c = c0; c < c1; ++c, ++out) {
            const uint32_t cover = row[c];
            if (cover == 0) continue;
            if (cover == 255) {
                *out = colour;
                continue;
            }
            const uint64_t a = cover + (cover >> 7);  // 1..255 to 1..256
            *out = Gather565(((c64 * a + Spread565(*out) * (256 - a)) >> 8) & kSpreadFields);
        }
    }
}

// The clip within the surface; false when nothing of it is left.
bool ClipToView(const Surface& surface, const TextClip& in, TextClip& out) {
    if (surface.pixels == nullptr) return false;
    out = {std::max(in.x0, 0), std::max(in.y0, 0), std::min(in.x1, surface.width),
           std::min(in.y1, surface.height)};
    return out.x0 < out.x1 && out.y0 < out.y1;
}

// Walks the text's glyphs (as `lookup` gives them) with the pen on the
// baseline: put(glyph, penX, penY) for each.
template <typename Put>
void ForEachGlyph(const SizedFont& font, const Glyph& (SizedFont::*lookup)(char32_t) const, int32_t x,
                  int32_t y, const char16_t* text, int32_t length, Put&& put) {
    const double a = font.angle() * std::numbers::pi / 180.0;
    const double cosA = std::cos(a), sinA = std::sin(a);
    const int32_t ascender = font.ascender();
    int64_t pen = 0;
    for (int32_t i = 0; i < length;) {
        const Glyph& g = (font.*lookup)(NextCodePoint(text, length, i));
        // The pen on the baseline: the cell's top-left turned about itself.
        int64_t ox, oy;
        if (font.angle() == 0) {
            ox = x + pen;
            oy = int64_t{y} + ascender;
        } else {
            ox = x + std::llround(static_cast<double>(pen) * cosA + ascender * sinA);
            oy = y + std::llround(-static_cast<double>(pen) * sinA + ascender * cosA);
        }
        put(g, ox, oy);
        pen += g.advance;
    }
}

// The ring of a glyph. Each pixel takes the coverage of the glyph one
// pixel off in each of the eight directions, combined as eight
// successive blends would: what is left uncovered is the product of what
// each leaves. The glyph's own pixel does not count, as the text is laid
// over it anyway, and where the glyph covers its pixel fully the ring is
// left out: the text replaces it there. A 1-bit glyph gives a ring of
// full coverage only.
std::unique_ptr<Glyph> MakeHalo(const Glyph& g) {
    auto halo = std::make_unique<Glyph>();
    halo->advance = g.advance;
    if (g.width <= 0 || g.rows <= 0) return halo;
    halo->left = g.left - 1;
    halo->top = g.top + 1;
    halo->width = g.width + 2;
    halo->rows = g.rows + 2;
    halo->pitch = halo->width;
    halo->bits.assign(static_cast<size_t>(halo->pitch) * static_cast<size_t>(halo->rows), 0);
    auto cover = [&g](int32_t r, int32_t c) -> int32_t {
        if (r < 0 || r >= g.rows || c < 0 || c >= g.width) return 0;
        const uint8_t* row = g.bits.data() + static_cast<size_t>(r) * static_cast<size_t>(g.pitch);
        if (g.mono) return (row[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0;
        return row[c];
    };
    for (int32_t r = 0; r < halo->rows; ++r) {
        for (int32_t c = 0; c < halo->width; ++c) {
            // Halo pixel (r, c) lies over glyph pixel (r - 1, c - 1).
            if (cover(r - 1, c - 1) == 255) continue;
            int32_t uncovered = 255;
            for (int32_t dy = -1; dy <= 1 && uncovered > 0; ++dy) {
                for (int32_t dx = -1; dx <= 1 && uncovered > 0; ++dx) {
                    if (dx == 0 && dy == 0) continue;
                    uncovered = (uncovered * (255 - cover(r - 1 - dy, c - 1 - dx)) + 127) / 255;
                }
            }
            halo->bits[static_cast<size_t>(r) * static_cast<size_t>(halo->pitch) + static_cast<size_t>(c)] =
                static_cast<uint8_t>(255 - uncovered);
        }
    }
    return halo;
}

}  // namespace

const Glyph& SizedFont::HaloOf(char32_t codePoint) const {
    {
        std::lock_guard cache(cacheLock_);
        auto it = halos_.find(codePoint);
        if (it != halos_.end()) return *it->second;
    }
    // Made outside the lock; should another drawer make it meanwhile, its
    // ring stays and this one is dropped.
    std::unique_ptr<Glyph> halo = MakeHalo(GlyphOf(codePoint));
    std::lock_guard cache(cacheLock_);
    return *halos_.try_emplace(codePoint, std::move(halo)).first->second;
}

void SizedFont::Draw(Surface& surface, int32_t x, int32_t y, const char16_t* text, int32_t length,
                     uint16_t colour, const TextClip& clipIn) const {
    TextClip clip;
    if (text == nullptr || length <= 0 || !ClipToView(surface, clipIn, clip)) return;
    ForEachGlyph(*this, &SizedFont::GlyphOf, x, y, text, length, [&](const Glyph& g, int64_t ox, int64_t oy) {
        if (g.width > 0 && g.rows > 0) PutGlyph(surface, g, ox + g.left, oy - g.top, colour, clip);
    });
}

void SizedFont::DrawHalo(Surface& surface, int32_t x, int32_t y, const char16_t* text, int32_t length,
                         uint16_t colour, uint16_t haloColour, const TextClip& clipIn) const {
    TextClip clip;
    if (text == nullptr || length <= 0 || !ClipToView(surface, clipIn, clip)) return;
    ForEachGlyph(*this, &SizedFont::HaloOf, x, y, text, length, [&](const Glyph& g, int64_t ox, int64_t oy) {
        if (g.width > 0 && g.rows > 0) PutRing(surface, g, ox + g.left, oy - g.top, haloColour, clip);
    });
    Draw(surface, x, y, text, length, colour, clip);
}

}  // namespace nav
