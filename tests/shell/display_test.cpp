/*
 * Checks how 16-bit RGB565 colours are packed, expanded to 8 bits a channel and carried from the
 * Display back buffer to a screen and into a PNG. Init gives Display its buffer and, if there is
 * one, the screen that Flush presents to; the screen keeps a copy of the last good frame for
 * LastFrame and SavePng. ReadPng decodes the saved file independently, so the whole path can be
 * compared pixel by pixel. The last tests take the screen backends alone, including the choice
 * between a window and the headless screen.
 */
#include "nav/shell/display.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "nav/platform/screen.h"
#include "nav/platform/sdl_window.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

// Size and format as stored in the file, with the decoded pixels. After a failed ReadPng the
// fields may be partly filled.
struct PngImage {
    int width = 0;
    int height = 0;
    int bitDepth = 0;
    int colourType = 0;
    std::vector<uint8_t> rgb;  // 3 bytes a pixel, rows packed
};

// Reads an 8-bit RGB PNG back with libpng; false on any error.
bool ReadPng(const std::string& path, PngImage& out) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, so a failure in any later read call
    // also ends in this branch. The pointers are not changed between here and the final cleanup,
    // which keeps their values valid after the jump.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    // No libpng conversions are requested, so depth and colour type are those of the file itself.
    out.bitDepth = png_get_bit_depth(png, info);
    out.colourType = png_get_color_type(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    // png_read_row writes rowBytes bytes at each call, so the buffer must have its full size
    // first. An 8-bit RGB row takes 3 bytes a pixel.
    out.rgb.assign(rowBytes * static_cast<size_t>(out.height), 0);
    for (int row = 0; row < out.height; ++row) png_read_row(png, &out.rgb[row * rowBytes], nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return true;
}

// The low bits are cut off, not rounded: 7,3,7 is below one step in each channel and gives 0,
// while 8,4,8 gives 0x0821. For 0,136,255 green is 136 >> 2 = 34, or 0x440 once shifted, and blue
// is 31, together 0x045F.
TEST(DisplayTest, PackColourKeepsTopBitsOfEachChannel) {
    struct Case {
        int r, g, b;
        uint16_t expected;
    };
    const Case cases[] = {
        {255, 255, 255, 0xFFFF}, {64, 64, 64, 0x4208}, {255, 0, 0, 0xF800},
        {0, 255, 0, 0x07E0},     {0, 0, 255, 0x001F},  {7, 3, 7, 0x0000},
        {8, 4, 8, 0x0821},       {0, 136, 255, 0x045F}, {128, 128, 128, 0x8410},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
        EXPECT_EQ(Display::PackColour(c.r, c.g, c.b), c.expected);
    }
}

// Entries are i * 255 / 31 for red and blue and i * 255 / 63 for green, cut to whole numbers: 16
// gives 131.6 and so 131, green 32 gives 129.5 and so 129. Rounding would break these values.
TEST(DisplayTest, ExpansionTablesScaleToFullRange) {
    Display display;
    EXPECT_EQ(display.RedTable()[0], 0);
    EXPECT_EQ(display.RedTable()[16], 131);
    EXPECT_EQ(display.RedTable()[31], 255);
    EXPECT_EQ(display.BlueTable()[1], 8);
    EXPECT_EQ(display.BlueTable()[31], 255);
    EXPECT_EQ(display.GreenTable()[1], 4);
    EXPECT_EQ(display.GreenTable()[32], 129);
    EXPECT_EQ(display.GreenTable()[63], 255);
    // Expanding and packing again gives the same colour for every value.
    for (uint32_t c = 0; c <= 0xFFFF; ++c) {
        // The loop counter is wider than the colour because a 16-bit one would wrap to 0 after
        // 0xFFFF and never end.
        const uint16_t colour = static_cast<uint16_t>(c);
        ASSERT_EQ(Display::PackColour(display.ExpandRed(colour), display.ExpandGreen(colour),
                                      display.ExpandBlue(colour)),
                  colour);
    }
}

TEST(DisplayTest, InitRefusesEmptySizeAndFlushNeedsScreen) {
    Display display;
    EXPECT_EQ(display.Pixels(), nullptr);
    EXPECT_FALSE(display.Flush());
    EXPECT_FALSE(display.Init(nullptr, 0, 10));
    EXPECT_FALSE(display.Init(nullptr, 10, -1));
    // A null screen is accepted, and the refused sizes before it do no harm. The buffer can be
    // drawn into, but Flush still fails at the end.
    ASSERT_TRUE(display.Init(nullptr, 4, 3));
    EXPECT_EQ(display.PitchBytes(), 8);
    // Index 11 is the last pixel of 4 x 3.
    EXPECT_EQ(display.Pixels()[11], 0);  // cleared
    EXPECT_FALSE(display.Flush());
}

// Every RGB565 value drawn into the back buffer, flushed to the headless
// screen and saved: the PNG holds the expanded channels, and packing them
// again gives back the drawn value.
TEST(DisplayTest, FlushedFrameSurvivesPngRoundTrip) {
    // Display is handed a plain pointer while the test owns the screen, which is declared first
    // and so outlives it.
    auto screen = platform::CreateHeadlessScreen(256, 256);
    Display display;
    ASSERT_TRUE(display.Init(screen.get(), 256, 256));
    // 256 x 256 pixels are exactly the 65536 values of 16 bits, so each pixel's index is its
    // colour.
    for (uint32_t i = 0; i < 256 * 256; ++i) display.Pixels()[i] = static_cast<uint16_t>(i);
    ASSERT_TRUE(display.Flush());

    test::TempDir dir;
    const std::string path = (dir / "frame.png").string();
    ASSERT_TRUE(screen->SavePng(path));
    PngImage image;
    ASSERT_TRUE(ReadPng(path, image));
    EXPECT_EQ(image.width, 256);
    EXPECT_EQ(image.height, 256);
    EXPECT_EQ(image.bitDepth, 8);
    EXPECT_EQ(image.colourType, PNG_COLOR_TYPE_RGB);
    for (uint32_t i = 0; i < 256 * 256; ++i) {
        const uint16_t colour = static_cast<uint16_t>(i);
        // The index works across row ends because rows are packed: 256 * 3 = 768 bytes each.
        const uint8_t* px = &image.rgb[i * 3];
        ASSERT_EQ(px[0], display.ExpandRed(colour)) << i;
        ASSERT_EQ(px[1], display.ExpandGreen(colour)) << i;
        ASSERT_EQ(px[2], display.ExpandBlue(colour)) << i;
        ASSERT_EQ(Display::PackColour(px[0], px[1], px[2]), colour) << i;
    }
}

TEST(ScreenBackendTest, PresentHonoursPitchAndKeepsLastFrame) {
    auto screen = platform::CreateHeadlessScreen(2, 2);
    int32_t w = -1, h = -1;
    // Without a frame the size is set to 0 as well, replacing the -1.
    EXPECT_TRUE(screen->LastFrame(&w, &h).empty());
    EXPECT_EQ(w, 0);

    // Rows 3 pixels apart, 2 shown: the third pixel of each row is padding.
    const uint16_t pixels[] = {1, 2, 0xDEAD, 3, 4, 0xBEEF};
    ASSERT_TRUE(screen->Present(pixels, 2, 2, 3));
    EXPECT_EQ(screen->LastFrame(&w, &h), (std::vector<uint16_t>{1, 2, 3, 4}));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);

    // An inconsistent frame is refused and the last one kept.
    EXPECT_FALSE(screen->Present(pixels, 3, 2, 2));
    EXPECT_FALSE(screen->Present(nullptr, 2, 2, 2));
    EXPECT_FALSE(screen->Present(pixels, 0, 2, 2));
    EXPECT_EQ(screen->LastFrame(nullptr, nullptr), (std::vector<uint16_t>{1, 2, 3, 4}));
}

TEST(ScreenBackendTest, SavePngFailsWithoutFrameOrWritablePath) {
    test::TempDir dir;
    auto screen = platform::CreateHeadlessScreen(2, 1);
    EXPECT_FALSE(screen->SavePng((dir / "none.png").string()));
    // A refused save must not leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "none.png"));
    const uint16_t pixels[] = {0xF800, 0x001F};
    ASSERT_TRUE(screen->Present(pixels, 2, 1, 2));
    // The parent folder does not exist and is not created. The frame is kept, so the next save
    // succeeds.
    EXPECT_FALSE(screen->SavePng((dir / "missing" / "frame.png").string()));
    EXPECT_TRUE(screen->SavePng((dir / "frame.png").string()));
}

TEST(ScreenBackendTest, FactoryFallsBackToHeadless) {
    auto plain = platform::CreateScreenBackend(false, "Tavrin", 32, 24);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->HasWindow());
    EXPECT_EQ(plain->Width(), 32);
    EXPECT_EQ(plain->Height(), 24);
    EXPECT_EQ(platform::GetSdlWindow(*plain), nullptr);
    EXPECT_EQ(platform::GetSdlWindowId(*plain), 0u);

    // A dummy video driver means no display: no window is even tried.
    const char* old = std::getenv("SDL_VIDEODRIVER");
    // Copied at once, since the pointer from getenv may no longer be valid after setenv.
    const std::string saved = old ? old : "";
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    auto preferred = platform::CreateScreenBackend(true, "Tavrin", 32, 24);
    EXPECT_EQ(platform::CreateWindowScreen("Tavrin", 32, 24), nullptr);
    // Restored before the assertion below, which would leave the test early and keep the dummy
    // driver set for later ones. A variable that was not set is removed, not set to an empty text.
    if (old)
        setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_VIDEODRIVER");
    ASSERT_NE(preferred, nullptr);
    EXPECT_FALSE(preferred->HasWindow());
}

}  // namespace
}  // namespace nav
