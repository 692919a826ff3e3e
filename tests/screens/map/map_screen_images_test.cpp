// The card's pictures of the map screen: every frame the screen draws is
// in both archives, and the sizes agree with the places the screen's code
// gives them (the guidance panel's placements, the bar items' rectangles).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "nav/cardbuilder/image_archive_writer.h"
#include "nav/platform/byte_source.h"
#include "nav/screens/map/panel_rules.h"
#include "nav/ui/bitmap_archive.h"

namespace nav {
namespace {

struct Size {
    int32_t w = 0, h = 0;
    bool operator==(const Size&) const = default;
};

// One layout's archive of the map screen's sets, built from the image
// folder as the card builder builds it, once for all tests.
class LayoutArchive {
public:
    static LayoutArchive& For(bool big) {
        static LayoutArchive small(false), large(true);
        return big ? large : small;
    }

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

    Size FrameSize(const char* set, int32_t frame) {
        BitmapArchive* saved = pgBitmapArchive;
        pgBitmapArchive = &archive_;
        const int32_t slot = OpenImageSet(set);
        Size s;
        if (slot >= 0) {
            GetImageSize(slot, frame, s.w, s.h);
            CloseImageSet(slot);
        }
        pgBitmapArchive = saved;
        return s;
    }

private:
    explicit LayoutArchive(bool big) {
        std::string error;
        std::vector<cardbuilder::SetListEntry> list;
        std::vector<cardbuilder::ArchiveSet> sets;
        std::vector<uint8_t> bytes;
        const std::filesystem::path images = NAV_CARD_IMAGES_DIR;
        ok_ = cardbuilder::ReadSetLists(images, &list, &error);
        const std::vector<std::string> wanted = {"SERVICE", "SVC234", "CAR_GREEN", "CAR_CAR", "CAR_TRUCK",
                                                 "CAR_RV", "MAPDECO", "COMMON", "RTTIMER"};
        std::erase_if(list, [&](const cardbuilder::SetListEntry& e) {
            return std::find(wanted.begin(), wanted.end(), e.name) == wanted.end();
        });
        ok_ = ok_ && cardbuilder::LoadLayoutSets(images, big ? "800" : "480", list, &sets, &error) &&
              cardbuilder::EncodeImageArchive(sets, &bytes, &error) &&
              archive_.OpenSource(std::make_unique<platform::MemoryByteSource>(std::move(bytes)));
        error_ = error;
    }

    BitmapArchive archive_;
    bool ok_ = false;
    std::string error_;
};

std::vector<int32_t> Range(int32_t first, int32_t last) {
    std::vector<int32_t> out;
    for (int32_t f = first; f <= last; ++f) out.push_back(f);
    return out;
}

std::vector<int32_t> Join(std::initializer_list<std::vector<int32_t>> parts) {
    std::vector<int32_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The arrow numbers the panel has a placement for.
std::vector<int32_t> PlacedArrows() {
    std::vector<int32_t> out;
    for (int32_t icon = 0; icon < 100; ++icon) {
        int32_t x = 0, y = 0;
        if (ArrowPlacement(icon, true, &x, &y)) out.push_back(icon);
    }
    return out;
}

TEST(MapScreenImages, EveryFrameTheScreenDrawsIsThere) {
    const std::vector<int32_t> panel = Join({PlacedArrows(), Range(65, 87)});
    const std::vector<int32_t> vehicle = Range(0, 58);
    struct Case {
        const char* set;
        std::vector<int32_t> frames;
    };
    const Case cases[] = {
        {"SERVICE", panel},
        {"SVC234", panel},
        {"CAR_GREEN", vehicle},
        {"CAR_CAR", vehicle},
        {"CAR_TRUCK", vehicle},
        {"CAR_RV", vehicle},
        {"MAPDECO", Join({Range(0, 12), {15}, Range(29, 37)})},
        {"COMMON", Join({Range(1, 16), Range(24, 27)})},
        {"RTTIMER", Range(0, 6)},
    };
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "800" : "480");
        LayoutArchive& a = LayoutArchive::For(big);
        ASSERT_TRUE(a.ok()) << a.error();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.set);
            for (int32_t f : c.frames) {
                const Size s = a.FrameSize(c.set, f);
                EXPECT_GT(s.w, 0) << "frame " << f;
                EXPECT_GT(s.h, 0) << "frame " << f;
            }
        }
    }
}

// Drawn where the panel puts them, the arrows, bases, arms and distance bar
// stay inside the panel's arrow area, in the normal and the near form.
TEST(MapScreenImages, GuidancePanelPicturesStayInThePanel) {
    for (const int32_t screenWidth : {800, 480}) {
        SCOPED_TRACE(screenWidth);
        const bool wide = screenWidth == 800;
        LayoutArchive& a = LayoutArchive::For(wide);
        ASSERT_TRUE(a.ok()) << a.error();
        const PanelLayout l = PanelLayoutFor(screenWidth);
        // Coordinates from the panel's corner (X, Y).
        const int32_t right = l.panelWidth;
        const int32_t normalBottom = l.arrowHeight;
        const int32_t nearBottom = l.textHeight - 7 + l.arrowHeight;
        auto inside = [&](const char* what, int32_t frame, int32_t x, int32_t y, bool near) {
            const Size s = a.FrameSize("SERVICE", frame);
            EXPECT_GE(x, -7) << what << " " << frame;
            EXPECT_LE(x + s.w, right) << what << " " << frame;
            EXPECT_LE(y + s.h, near ? nearBottom : normalBottom) << what << " " << frame;
        };
        for (const int32_t icon : PlacedArrows()) {
            int32_t ax = 0, ay = 0;
            ASSERT_TRUE(ArrowPlacement(icon, wide, &ax, &ay));
            inside("arrow", icon, ax - 7, ay, false);
            inside("near arrow", icon, ax - 7, ay + l.nearArrowShift, true);
        }
        for (int32_t d = 0; d < 16; ++d) {
            int32_t rx = 0, ry = 0;
            ASSERT_TRUE(ArmPlacement(d, wide, &rx, &ry));
            inside("arm", 65 + d, rx - 7, ry, false);
        }
        inside("ring", 81, (wide ? 40 : 25) + l.originX - 7, (wide ? 53 : 35) + l.originY, false);
        inside("road", 82, (wide ? 55 : 45) + l.originX - 7, (wide ? 15 : 5) + l.originY, false);
        inside("near road", 83, l.originX + 22, (wide ? 15 : 5) + l.originY + l.textHeight - 7 - 21, true);
        for (const bool near : {false, true}) {
            const int32_t frame = near ? 86 : 84;
            const Size unlit = a.FrameSize("SERVICE", frame);
            EXPECT_EQ(a.FrameSize("SERVICE", frame + 1), unlit);
            const int32_t x = DistanceBarX(screenWidth, l, near, unlit.w) - PanelLeft(screenWidth, l);
            const int32_t y = (near ? l.nearBarY : l.barY) + l.originY + 11;
            const int32_t last = y + (kDistanceSegments - 1) * (unlit.h + l.segmentGap);
            inside(near ? "near bar" : "bar", frame, x, last, near);
        }
    }
}

// The vehicle is centred by the size of the frame drawn and its shadow is
// laid 4 left and 3 up of it: frames of one view share one size, and the
// shadows have the tilted frames' size.
TEST(MapScreenImages, VehicleFramesShareTheirSizes) {
    for (bool big : {false, true}) {
        LayoutArchive& a = LayoutArchive::For(big);
        ASSERT_TRUE(a.ok()) << a.error();
        for (const char* set : {"CAR_GREEN", "CAR_CAR", "CAR_TRUCK", "CAR_RV"}) {
            SCOPED_TRACE(set);
            const Size flat = a.FrameSize(set, 0);
            const Size tilted = a.FrameSize(set, 24);
            for (int32_t f = 0; f < 24; ++f) EXPECT_EQ(a.FrameSize(set, f), flat) << f;
            for (int32_t f = 24; f <= 58; ++f) EXPECT_EQ(a.FrameSize(set, f), tilted) << f;
        }
    }
}

// The bar items draw their pictures at fixed rectangles.
TEST(MapScreenImages, BarPicturesFitTheirRectangles) {
    struct Rect {
        int32_t x, y, w, h;
    };
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "800" : "480");
        LayoutArchive& a = LayoutArchive::For(big);
        ASSERT_TRUE(a.ok()) << a.error();
        const int32_t barHeight = big ? 70 : 39;
        // The button bar's zones: sound 1-4, browse 5-6, day and night 7-10,
        // warnings 11-14, drawn at each zone's corner over the bar.
        const Rect zones[5] = {big ? Rect{19, 1, 53, 68} : Rect{15, 0, 32, 39},
                               big ? Rect{115, 10, 54, 68} : Rect{79, 7, 33, 39},
                               big ? Rect{215, 10, 55, 68} : Rect{143, 7, 40, 39},
                               big ? Rect{307, 1, 54, 68} : Rect{207, 0, 33, 39},
                               big ? Rect{403, 1, 53, 68} : Rect{271, 0, 32, 39}};
        const int zoneOf[15] = {-1, 0, 0, 0, 0, 1, 1, 3, 3, 3, 3, 4, 4, 4, 4};
        for (int32_t f = 1; f <= 14; ++f) {
            const Rect& z = zones[zoneOf[f]];
            const Size s = a.FrameSize("COMMON", f);
            EXPECT_LE(s.w, z.w) << f;
            EXPECT_LE(z.y + s.h, barHeight) << f;
        }
        // The volume bar: zoom pictures on its minus and plus buttons, the
        // track between them inside the bar.
        const Rect minus = big ? Rect{93, 14, 49, 49} : Rect{55, 14, 30, 30};
        const Rect plus = big ? Rect{320, 14, 49, 49} : Rect{200, 14, 30, 30};
        const int32_t volumeHeight = big ? 90 : 60;
        for (int32_t f = 9; f <= 12; ++f) {
            EXPECT_EQ(a.FrameSize("MAPDECO", f), (Size{minus.w, minus.h})) << f;
        }
        const Size cap = a.FrameSize("COMMON", 24);
        EXPECT_EQ(a.FrameSize("COMMON", 26), cap);
        EXPECT_EQ(a.FrameSize("COMMON", 25), (Size{1, cap.h}));
        EXPECT_LE(minus.y - 5 + cap.h, volumeHeight);
        EXPECT_LE(minus.x + minus.w + 7 + (big ? 166 : 100), plus.x);
        // The countdown clock is three button widths by two heights of
        // frame 3; its background column fills that height.
        const Size button = a.FrameSize("RTTIMER", 3);
        EXPECT_EQ(a.FrameSize("RTTIMER", 0), (Size{1, 2 * button.h}));
        for (int32_t f = 1; f <= 6; ++f) EXPECT_EQ(a.FrameSize("RTTIMER", f), button) << f;
    }
}

}  // namespace
}  // namespace nav
