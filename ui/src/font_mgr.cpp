/*
 * Keeps the fonts of the interface and lends them out through numbered slots. GetFont ties a slot
 * to a style, the size and rotation calls change what it shows, and FontOf hands the current font
 * to drawing code. Upright fonts are made on first use and shared by the slots of a style, while
 * all rotated slots share one angle and size. One lock guards slots, sizes and the rotated state;
 * fonts are passed as shared pointers, so a drawer's font outlives a change of the slot.
 */
#include "nav/ui/font_mgr.h"

#include <algorithm>

#include "nav/core/sys_helpers.h"
#include "nav/mapdb/geodesy.h"
#include "sized_font.h"

namespace nav {

FontMgr* pgFontMgr = nullptr;

namespace {

struct StyleFile {
    const char* key;
    const char* file;
    bool bold;
    bool italic;
};

constexpr StyleFile kStyles[kFontStyleCount] = {
    {"VERA_SANS_N", "DejaVuSans.ttf", false, false},
    {"VERA_SANS_B", "DejaVuSans-Bold.ttf", true, false},
    {"VERA_SANS_I", "DejaVuSans-Oblique.ttf", false, true},
    {"VERA_SANS_IB", "DejaVuSans-BoldOblique.ttf", true, true},
};

// A starting size only; GetFont appends a slot when all are taken.
constexpr int32_t kInitialSlots = 8;
constexpr int32_t kSlotFontSize = 14;

// Maps any angle, negative ones included, to a 5 degree step from 0 to 71: 47 gives 9, and -10
// becomes 350 and gives 70.
int32_t RotatedIndexOf(int32_t angle) { return ((angle % 360) + 360) % 360 / 5; }

}  // namespace

int32_t FontStyleOfKey(std::string_view key) {
    for (int32_t i = 0; i < kFontStyleCount; ++i) {
        if (key == kStyles[i].key) return i;
    }
    return -1;
}

FontMgrConfig LayoutFontConfig(int32_t screenWidth, int32_t screenHeight) {
    FontMgrConfig c;
    // With both values at 16, rotated fonts are anti-aliased on this screen, while the 14 unit
    // font of a new slot is not.
    if (screenWidth == 800 && screenHeight == 480) {
        c.defaultSize = 16;
        c.qualityThreshold = 16;
    }
    return c;
}

// Writes the corners as x, y pairs, starting from the unrotated top left and going on to top
// right, bottom right and bottom left. The box is centred on cx, cy and its height is reduced by
// the leading.
void RotatedTextBox(int32_t cx, int32_t cy, int32_t w, int32_t h, int32_t leading, int32_t angle,
                    int32_t corners[8]) {
    const int32_t hw = w / 2;
    const int32_t hh = (h - leading) / 2;
    // Rounds down to the same 5 degree step the rotated fonts use, so the box matches the drawn
    // text.
    const int32_t a5 = ((angle % 360) + 360) % 360 / 5 * 5;
    // Sine and cosine are 16.16 fixed point, and the shift below removes the fraction. With w 100,
    // h 24, leading 4 and angle 90, the first offset (-50, -10) lands at cx - 10, cy + 50: the
    // text runs upwards.
    const auto c = static_cast<int64_t>(CosDeg(-a5) * 65536.0);
    const auto s = static_cast<int64_t>(SinDeg(-a5) * -65536.0);
    const int32_t offsets[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    for (int k = 0; k < 4; ++k) {
        const int64_t dx = offsets[k][0], dy = offsets[k][1];
        corners[2 * k] = cx + static_cast<int32_t>((dx * c + dy * s) >> 16);
        corners[2 * k + 1] = cy + static_cast<int32_t>((dy * c - dx * s) >> 16);
    }
}

struct FontMgr::Impl {
    struct Style {
        std::shared_ptr<FontFace> face;
        std::vector<std::shared_ptr<SizedFont>> sizes;  // made once, never dropped
    };
    struct Slot {
        bool used = false;
        // Kept while the slot is rotated, so that SetFontSize can return to the upright style.
        int32_t style = -1;
        bool rotated = false;                // shows the shared rotated entry
        std::shared_ptr<SizedFont> font;     // when not rotated
    };

    FontMgrConfig config;
    std::shared_ptr<FontLibrary> library;
    Style styles[kFontStyleCount];
    mutable std::mutex lock;
    std::vector<Slot> slots;
    // The rotated entry all rotated slots share: they show the last angle
    // selected.
    int32_t rotatedAngle = 0;
    int32_t rotatedWidth = 0;
    int32_t rotatedHeight = 0;
    int32_t rotatedIndex = 0;
    std::shared_ptr<SizedFont> rotatedFonts[kRotatedFontCount];

    // Decided by the configured default size, not by the current rotated size.
    bool RotatedAntiAliased() const { return config.defaultSize >= config.qualityThreshold; }

    // The style's font of size min(w, h), made on first use. Lock held.
    std::shared_ptr<SizedFont> SizedFontOf(int32_t style, int32_t w, int32_t h) {
        // Fonts have a single size, so a request for 20 by 16 yields the font of size 16.
        const int32_t s = std::min(w, h);
        Style& st = styles[style];
        for (const auto& f : st.sizes) {
            if (f->size() == s) return f;
        }
        auto made = SizedFont::Make(st.face, s, 0, s >= config.qualityThreshold);
        // A failed attempt is not stored, so the next request tries again.
        if (made) st.sizes.push_back(made);
        return made;
    }

    // The rotated font of the current index, made on first use. Lock held.
    const std::shared_ptr<SizedFont>& RotatedFont() {
        std::shared_ptr<SizedFont>& f = rotatedFonts[rotatedIndex];
        // The width plays no part in making the font; it is only reported and compared.
        if (!f && rotatedHeight > 0) {
            f = SizedFont::Make(styles[0].face, rotatedHeight, rotatedIndex * 5, RotatedAntiAliased());
        }
        return f;
    }

    // Null for an index out of range and for a slot that is not in use. The pointer goes stale
    // when GetFont grows the vector, so it is used only under the lock.
    Slot* SlotAt(int32_t index) {
        if (index < 0 || index >= static_cast<int32_t>(slots.size())) return nullptr;
        Slot& s = slots[static_cast<size_t>(index)];
        return s.used ? &s : nullptr;
    }
    const Slot* SlotAt(int32_t index) const { return const_cast<Impl*>(this)->SlotAt(index); }
};

FontMgr::FontMgr(const FontMgrConfig& config) : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    m.config = config;
    m.library = FontLibrary::Create();
    const std::filesystem::path regularFile = config.fontFolder / kStyles[0].file;
    // Opened before the other styles because they fall back on it.
    m.styles[0].face = FontFace::Open(m.library, regularFile, false, false);
    if (!m.styles[0].face) {
        DebugPrintf("fonts: cannot read %s", regularFile.c_str());
    }
    for (int32_t i = 1; i < kFontStyleCount; ++i) {
        const std::filesystem::path file = config.fontFolder / kStyles[i].file;
        m.styles[i].face = FontFace::Open(m.library, file, false, false);
        if (m.styles[i].face) continue;
        if (m.styles[0].face) {
            // A face of its own (own lock and sizes) on the regular file.
            m.styles[i].face =
                FontFace::Open(m.library, regularFile, kStyles[i].bold, kStyles[i].italic);
            DebugPrintf("fonts: %s missing, %s drawn from the regular face", file.c_str(),
                        kStyles[i].key);
        } else {
            DebugPrintf("fonts: %s missing, %s not drawn", file.c_str(), kStyles[i].key);
        }
    }
    m.rotatedWidth = config.defaultSize;
    m.rotatedHeight = config.defaultSize;
    m.RotatedFont();
    m.slots.resize(kInitialSlots);
}

FontMgr::~FontMgr() = default;

bool FontMgr::HasFaces() const { return impl_->styles[0].face != nullptr; }

// Takes the lowest free slot and returns its index, or -1 for an unknown key. The index is
// returned even if no font could be made; the slot's font is then null.
int32_t FontMgr::GetFont(std::string_view key) {
    const int32_t style = FontStyleOfKey(key);
    if (style < 0) return -1;
    Impl& m = *impl_;
    std::lock_guard lk(m.lock);
    auto free = std::find_if(m.slots.begin(), m.slots.end(), [](const auto& s) { return !s.used; });
    if (free == m.slots.end()) free = m.slots.insert(m.slots.end(), Impl::Slot{});
    free->used = true;
    free->style = style;
    free->rotated = false;
    free->font = m.SizedFontOf(style, kSlotFontSize, kSlotFontSize);
    return static_cast<int32_t>(free - m.slots.begin());
}

void FontMgr::ReleaseFont(int32_t index) {
    std::lock_guard lk(impl_->lock);
    // Only the slot's share is dropped; the style keeps the font for later requests.
    if (Impl::Slot* s = impl_->SlotAt(index)) *s = Impl::Slot{};
}

// Returns 0 if nothing changes, 1 if the slot got a font for the new size and -1 if it has none or
// the index is bad.
int32_t FontMgr::SetFontSize(int32_t index, int32_t w, int32_t h) {
    Impl& m = *impl_;
    std::lock_guard lk(m.lock);
    Impl::Slot* s = m.SlotAt(index);
    if (s == nullptr) return -1;
    if (s->rotated) {
        // A rotated slot stays rotated when the shared size already matches; any other size turns
        // it upright again.
        if (m.RotatedFont() && m.rotatedWidth == w && m.rotatedHeight == h) return 0;
    } else if (s->font && s->font->size() == w && s->font->size() == h) {
        return 0;
    }
    s->rotated = false;
    s->font = m.SizedFontOf(s->style, w, h);
    return s->font ? 1 : -1;
}

bool FontMgr::GetFontSize(int32_t index, int32_t& w, int32_t& h) const {
    const Impl& m = *impl_;
    std::lock_guard lk(m.lock);
    w = 0;
    h = 0;
    const Impl::Slot* s = m.SlotAt(index);
    if (s == nullptr) return false;
    if (s->rotated) {
        w = m.rotatedWidth;
        h = m.rotatedHeight;
        return true;
    }
    if (!s->font) return false;
    // Reports the size of the font in use, which is the smaller of the two values once asked for.
    w = h = s->font->size();
    return true;
}

int32_t FontMgr::SelectRotatedFont(int32_t index, int32_t angle) {
    Impl& m = *impl_;
    std::lock_guard lk(m.lock);
    Impl::Slot* s = m.SlotAt(index);
    if (s == nullptr) return -1;
    // The angle is shared, so this also turns every other slot that is already rotated.
    m.rotatedAngle = angle;
    m.rotatedIndex = RotatedIndexOf(angle);
    m.RotatedFont();
    s->rotated = true;
    s->font.reset();
    return 1;
}

int32_t FontMgr::SetRotatedFontSize(int32_t w, int32_t h) {
    Impl& m = *impl_;
    std::lock_guard lk(m.lock);
    // Drawers holding an old rotated font keep it until they are done.
    for (auto& f : m.rotatedFonts) f.reset();
    // Slots that are rotated now show angle 0 until SelectRotatedFont is called again.
    m.rotatedAngle = 0;
    m.rotatedIndex = 0;
    m.rotatedWidth = w;
    m.rotatedHeight = h;
    m.RotatedFont();
    return 1;
}

std::shared_ptr<const SizedFont> FontMgr::FontOf(int32_t index, int32_t* angle) const {
    Impl& m = *impl_;
    std::lock_guard lk(m.lock);
    if (angle) *angle = 0;
    const Impl::Slot* s = m.SlotAt(index);
    if (s == nullptr) return nullptr;
    if (s->rotated) {
        // The exact angle selected is reported, though the font itself is made for the 5 degree
        // step below it.
        if (angle) *angle = m.rotatedAngle;
        return m.rotatedFonts[m.rotatedIndex];
    }
    return s->font;
}

FontMgr::SlotInfo FontMgr::DescribeSlot(int32_t index) const {
    const Impl& m = *impl_;
    std::lock_guard lk(m.lock);
    SlotInfo info;
    const Impl::Slot* s = m.SlotAt(index);
    if (s == nullptr) return info;
    info.style = s->style;
    info.rotated = s->rotated;
    info.rotatedIndex = m.rotatedIndex;
    info.hasFont = s->rotated ? m.rotatedFonts[m.rotatedIndex] != nullptr : s->font != nullptr;
    return info;
}

int32_t FontMgr::SlotCount() const {
    std::lock_guard lk(impl_->lock);
    return static_cast<int32_t>(impl_->slots.size());
}

bool GetFontMetrics(int32_t index, FontMetrics& metrics) {
    metrics = {};
    if (pgFontMgr == nullptr) return false;
    std::shared_ptr<const SizedFont> font = pgFontMgr->FontOf(index);
    if (!font) return false;
    metrics.size = font->size();
    metrics.ascender = font->ascender();
    metrics.descender = font->descender();
    // What the line height has beyond the nominal size: ascender 15, descender 4 and size 16 give
    // 3. The descender counts as a positive distance.
    metrics.internalLeading = font->ascender() + font->descender() - font->size();
    metrics.antiAliased = font->antiAliased();
    return true;
}

}  // namespace nav
