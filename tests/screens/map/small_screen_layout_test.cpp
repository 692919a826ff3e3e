// The bottom bar on each screen size drawn with the card's images and the
// real FreeType faces, its texts kept as rectangles: every text inside
// the screen, and every clipped text's clip as high as its face (ascent
// and descent), so letters with descenders are whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "nav/cardbuilder/image_archive_writer.h"
#include "nav/platform/byte_source.h"
#include "nav/screens/map/widgets/info_fields.h"
#include "nav/screens/map/widgets/map_drawer.h"
#include "nav/ui/bitmap_archive.h"
#include "nav/ui/font_mgr.h"

namespace nav {
namespace {

struct SmallTextBox {
    int x, y, w, h;  // the clip
    int textHeight;  // ascent + descent of the face
    std::string what;
};

// Draws on the surface and keeps each clipped text's rectangle.
class ClipRecordingDrawer final : public MapDrawer {
public:
    explicit ClipRecordingDrawer(Surface& s) : d_(s) {}
    std::vector<SmallTextBox> boxes;
    void SetColour(uint16_t c) override { d_.SetColour(c); }
    void FillRect(int x, int y, int w, int h) override { d_.FillRect(x, y, w, h); }
    void DrawHLine(int x1, int x2, int y) override { d_.DrawHLine(x1, x2, y); }
    void DrawPolyline(const std::vector<PixelPoint>& p, uint16_t c, int w, int s) override { d_.DrawPolyline(p, c, w, s); }
    void DrawText(int x, int y, std::string_view t, int f) override { d_.DrawText(x, y, t, f); }
    void MeasureText(std::string_view t, int f, int* w, int* h) override { d_.MeasureText(t, f, w, h); }
    void DrawImage(int x, int y, int s, int f) override { d_.DrawImage(x, y, s, f); }
    void ImageSize(int s, int f, int* w, int* h) override { d_.ImageSize(s, f, w, h); }
    void DrawImageAlpha(int x, int y, int s, int f, int n, int dn) override { d_.DrawImageAlpha(x, y, s, f, n, dn); }
    void DrawImageInRect(int x, int y, int w, int h, int s, int f) override { d_.DrawImageInRect(x, y, w, h, s, f); }
    void FillRectAlpha(int x, int y, int w, int h, int n, int dn) override { d_.FillRectAlpha(x, y, w, h, n, dn); }
    void DrawRoundRect(int x, int y, int w, int h) override { d_.DrawRoundRect(x, y, w, h); }
    void DrawTextInRect(int x, int y, int w, int h, std::string_view t, int f) override {
        int tw = 0, th = 0;
        d_.MeasureText(t, f, &tw, &th);
        boxes.push_back({x, y + 1, w, h, th, std::string(t)});
        d_.DrawTextInRect(x, y, w, h, t, f);
    }
    void SetFontSize(int f, int w, int h) override { d_.SetFontSize(f, w, h); }
    void GetFontSize(int f, int* w, int* h) override { d_.GetFontSize(f, w, h); }
    int MeasureTextW(std::u16string_view t, int f) override { return d_.MeasureTextW(t, f); }
    void DrawTextInRectW(int x, int y, int w, int h, std::u16string_view t, int f) override {
        int tw = 0, th = 0;
        d_.MeasureText("Qy", f, &tw, &th);
        boxes.push_back({x, y, w, h, th, "road text"});
        d_.DrawTextInRectW(x, y, w, h, t, f);
    }

private:
    SurfaceDrawer d_;
};

TEST(SmallScreenLayout, BottomBarTextsKeepTheirDescenders) {
    struct Size {
        int w, h;
    };
    for (const Size s : {Size{800, 480}, Size{480, 272}, Size{320, 240}, Size{320, 234}}) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        std::string error;
        std::vector<cardbuilder::SetListEntry> list;
        std::vector<cardbuilder::ArchiveSet> sets;
        std::vector<uint8_t> bytes;
        const std::filesystem::path images = NAV_CARD_IMAGES_DIR;
        ASSERT_TRUE(cardbuilder::ReadSetLists(images, &list, &error)) << error;
        ASSERT_TRUE(cardbuilder::LoadLayoutSets(images, s.w == 800 ? "800" : "480", list, &sets, &error)) << error;
        ASSERT_TRUE(cardbuilder::EncodeImageArchive(sets, &bytes, &error)) << error;
        BitmapArchive archive;
        ASSERT_TRUE(archive.OpenSource(std::make_unique<platform::MemoryByteSource>(std::move(bytes))));
        pgBitmapArchive = &archive;
        FontMgr fonts(LayoutFontConfig(s.w, s.h));
        if (!fonts.HasFaces()) {
            pgBitmapArchive = nullptr;
            GTEST_SKIP() << "no DejaVu fonts installed";
        }
        pgFontMgr = &fonts;
        std::vector<uint16_t> px(static_cast<size_t>(s.w) * static_cast<size_t>(s.h), 0);
        TextContext text;
        Surface surface;
        surface.Attach(&text, px.data(), s.w, s.h, s.w * 2, 0, 0);
        ClipRecordingDrawer d(surface);

        InfoFieldsInput bar;
        bar.width = s.w;
        bar.height = s.h;
        bar.commonSet = OpenImageSet("COMMON");
        // The map widget's eight faces: 12 to 36 pixels.
        const int sizes[8] = {12, 14, 16, 20, 24, 26, 30, 36};
        for (int k = 0; k < 8; ++k) {
            bar.fonts[static_cast<size_t>(k)] = surface.GetFont("VERA_SANS_B");
            surface.SetFontSize(bar.fonts[static_cast<size_t>(k)], sizes[k], sizes[k]);
        }
        bar.heading = 80;
        bar.linkValid = true;
        bar.currentRoadText = [](int) { return std::u16string(u"Quaderstrasse"); };
        bar.texts.kmh = "km/h";
        const char* dirs[8] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
        for (int k = 0; k < 8; ++k) bar.texts.directions[k] = dirs[k];
        for (bool route : {false, true}) {
            SCOPED_TRACE(route ? "with a route" : "without a route");
            bar.hasRoute = route;
            bar.remainingDistance = 8400;
            d.boxes.clear();
            InfoBar().Draw(d, bar);
            bool sawRoad = false;
            for (const SmallTextBox& b : d.boxes) {
                SCOPED_TRACE(b.what);
                sawRoad = sawRoad || b.what == "road text";
                EXPECT_GE(b.x, 0);
                EXPECT_LE(b.x + b.w, s.w);
                EXPECT_GE(b.y, s.h - MakeInfoBarLayout(s.w, s.h).barHeight);
                EXPECT_LE(b.y + b.h, s.h);
                if (b.what == "road text") EXPECT_GE(b.h, b.textHeight) << "descenders cut";
            }
            EXPECT_TRUE(sawRoad);
        }
        surface.Free();
        pgFontMgr = nullptr;
        pgBitmapArchive = nullptr;
    }
}

}  // namespace
}  // namespace nav
