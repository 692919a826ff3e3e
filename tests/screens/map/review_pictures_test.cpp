// Pictures of the information bar and the warning panel drawn with the
// card's images and FreeType text on the three screen sizes, written to
// review/ beside the test for a look (the checks are in the other tests).
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "card_image_archive.h"
#include "nav/cardbuilder/image_archive_writer.h"
#include "nav/platform/byte_source.h"
#include "nav/screens/map/widgets/info_fields.h"
#include "nav/screens/map/widgets/warning_panel.h"
#include "nav/ui/bitmap_archive.h"
#include "nav/ui/font_mgr.h"
#include "review_png.h"

namespace nav {
namespace {

using test::WritePng;

// Renders the warning panel and then the information bar into one pixel buffer for each of four
// screen sizes, and saves each buffer as a PNG. Each pass opens the images for its width, sets up
// fonts and a surface over the buffer, fills both inputs with fixed sample values, draws and
// writes the file. The font manager is reached through a global pointer, which is set before fonts
// are requested and cleared before the manager goes out of scope.
TEST(ReviewPictures, InfoBarAndWarningPanel) {
    struct Size {
        int w, h;
    };
    const std::filesystem::path dir = std::filesystem::current_path() / "review";
    std::filesystem::create_directories(dir);
    for (const Size s : {Size{800, 480}, Size{480, 272}, Size{320, 240}, Size{320, 234}}) {
        std::string error;
        test::CardImageArchive archive;
        ASSERT_TRUE(archive.Open(s.w, &error)) << error;
        FontMgr fonts(LayoutFontConfig(s.w, s.h));
        // Skipping returns from the whole test, and does so before the global pointer is set, so
        // it never points to a destroyed manager.
        if (!fonts.HasFaces()) GTEST_SKIP() << "no DejaVu fonts installed";
        pgFontMgr = &fonts;
        // The buffer starts as one plain background colour and is declared before the surface that
        // draws into it, so it outlives it.
        std::vector<uint16_t> px(static_cast<size_t>(s.w) * static_cast<size_t>(s.h), PackRgb565(214, 226, 206));
        TextContext text;
        Surface surface;
        // The fifth argument is the row length in bytes: 800 pixels of 16 bits make 1600.
        surface.Attach(&text, px.data(), s.w, s.h, s.w * 2, 0, 0);
        SurfaceDrawer d(surface);
        const bool wide = s.w == 800;

        WarningPanelInput panel;
        panel.screenWidth = s.w;
        panel.screenHeight = s.h;
        panel.margin = wide ? 97 : 53;
        panel.font = surface.GetFont("VERA_SANS_B");
        // The archive is opened by width alone, which is the same for both 320-wide screens, so
        // the 234-high one is told apart by set name.
        panel.warnSet = OpenImageSet(s.h == 234 ? "WARN234" : "WARN");
        panel.frameSet = OpenImageSet(s.h == 234 ? "SVC234" : "SERVICE");
        panel.commonSet = OpenImageSet("COMMON");
        panel.restrictionActive = 1;
        // Puts 380 in the upper sixteen bits and leaves the lower sixteen at 0.
        panel.restrictionFlags = 0u | (380u << 16);
        panel.restrictionDistance = 450;
        panel.muted = true;
        panel.texts.near = "near";
        for (int k = 0; k < 23; ++k) panel.texts.cameraNames[k] = "Low bridge";
        DrawWarningPanel(d, panel, 0, true, false);

        InfoFieldsInput bar;
        bar.width = s.w;
        bar.height = s.h;
        bar.commonSet = panel.commonSet;
        for (int k = 0; k < 8; ++k) {
            bar.fonts[static_cast<size_t>(k)] = surface.GetFont("VERA_SANS_B");
            // The eight sizes run from 12 to 40 on the wide screen (12 + 7 * 4) and from 8 to 22
            // on the others (8 + 7 * 2).
            const int size = (wide ? 12 : 8) + k * (wide ? 4 : 2);
            surface.SetFontSize(bar.fonts[static_cast<size_t>(k)], size, size);
        }
        bar.speedMetresPerHour = 87000;
        bar.heading = 80;
        bar.hasRoute = true;
        bar.remainingDistance = 12400;
        bar.remainingTime = 1500;
        bar.remainingTimeBox = true;
        bar.linkValid = true;
        bar.currentRoadText = [](int) { return std::u16string(u"Gewerbestraße L 51"); };
        // A fixed 14:25 keeps the picture independent of when the test runs.
        bar.localTimeAtVehicle = [](int, int, int, int, int, int* h, int* m, int* wd) {
            *h = 14, *m = 25, *wd = 2;
            return true;
        };
        bar.texts.kmh = "km/h";
        bar.texts.remaining = "left";
        const char* dirs[8] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
        for (int k = 0; k < 8; ++k) bar.texts.directions[k] = dirs[k];
        // Nothing is cleared after the panel, so both end up in the same picture.
        InfoBar().Draw(d, bar);

        const std::filesystem::path file = dir / ("panel_infobar_" + std::to_string(s.w) + "x" + std::to_string(s.h) + ".png");
        WritePng(file, px, s.w, s.h);
        EXPECT_TRUE(std::filesystem::exists(file));
        surface.Free();
        pgFontMgr = nullptr;
    }
}

}  // namespace
}  // namespace nav
