// A device root with a junction folder, the junction bitmap of a chosen
// screen and the monospaced stand-in fonts, for the junction-view tests.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nav/platform/device_fs.h"
#include "nav/screens/map/junction/junction_view.h"
#include "nav/test/temp_dir.h"
#include "nav/ui/font_mgr.h"

namespace nav::test {

// The grey of the junction bitmaps the tests write.
inline const uint16_t kGrey = PackRgb565(96, 96, 96);

// A PNG as it is stored, with nothing converted. rows holds height rows of equal length, so its
// size must be a multiple of height, and height must be at least 1, because WritePngSpec divides
// by it.
struct PngSpec {
    int width = 1, height = 1;
    int colourType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    std::vector<uint8_t> rows;  // packed rows as stored
    std::vector<png_color> palette;
};

// Answers false if the file cannot be opened or libpng reports an error; in the second case a
// part-written file stays on disk. The parent folder must exist.
inline bool WritePngSpec(const std::filesystem::path& path, const PngSpec& s) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, so this stands before the first writing call.
    // png, info and f are not changed afterwards and still hold good for the cleanup.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(s.width), static_cast<png_uint_32>(s.height), s.bitDepth,
                 s.colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
    png_write_info(png, info);
    // The row length comes from the data, not from width and depth: a 3 x 2 RGB picture has 18
    // bytes, so row 1 starts at byte 9.
    const size_t stride = s.rows.size() / static_cast<size_t>(s.height);
    for (int r = 0; r < s.height; ++r) {
        png_write_row(png, const_cast<png_bytep>(s.rows.data() + static_cast<size_t>(r) * stride));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return true;
}

// A w x h 8-bit picture, RGB or RGBA, from a colour function.
inline PngSpec Picture(int w, int h, bool alpha, const std::function<std::array<uint8_t, 4>(int, int)>& at) {
    PngSpec s;
    s.width = w;
    s.height = h;
    s.colourType = alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const auto c = at(x, y);
            // Without alpha the fourth byte is left out, as an RGB row has three bytes a pixel.
            s.rows.insert(s.rows.end(), c.begin(), c.begin() + (alpha ? 4 : 3));
        }
    }
    return s;
}

inline PngSpec Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    return Picture(w, h, false, [=](int, int) { return std::array<uint8_t, 4>{r, g, b, 255}; });
}

// Changes state of the whole process, namely the device root, pgFontMgr and the junction buffers,
// so two of these tests cannot run at once in one process.
class JunctionFixture : public ::testing::Test {
protected:
    // Runs once a test: on a second call create_symlink would throw, as the links are there
    // already. A fixture for another size overrides SetUp.
    void SetUpScreen(int32_t w, int32_t h) {
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        std::filesystem::create_directories(root_ / "jv" / "cfg");
        std::filesystem::create_directories(root_ / "jv" / "DAY.EU");
        std::filesystem::create_directories(root_ / "jv" / "NIGHT.EU");
        // Every character of these faces has the same advance, which lets CharWidth measure a
        // single letter. create_symlink succeeds even if the target is not installed.
        const std::filesystem::path dejavu = "/usr/share/fonts/truetype/dejavu";
        std::filesystem::create_symlink(dejavu / "DejaVuSansMono.ttf", fontDir_ / "DejaVuSans.ttf");
        std::filesystem::create_symlink(dejavu / "DejaVuSansMono-Bold.ttf", fontDir_ / "DejaVuSans-Bold.ttf");
        FontMgrConfig config;
        config.fontFolder = fontDir_.path();
        fonts_ = std::make_unique<FontMgr>(config);
        previousFonts_ = pgFontMgr;
        pgFontMgr = fonts_.get();
        ASSERT_TRUE(CreateJunctionViewBuffers(w, h, &context_));
        screen_.folder = "\\jv";
        screen_.normalFont = fonts_->GetFont("VERA_SANS_N");
        screen_.boldFont = fonts_->GetFont("VERA_SANS_B");
    }
    void SetUp() override { SetUpScreen(800, 480); }
    // The global pointer is put back before fonts_ is destroyed, so that it does not dangle.
    void TearDown() override {
        FreeJunctionViewBuffers();
        pgFontMgr = previousFonts_;
        fonts_.reset();
        platform::DeviceFs::ClearRoot();
    }

    // Writes a PNG under the device root; answers its device path.
    std::string Png(const std::string& rel, const PngSpec& spec) {
        std::filesystem::create_directories((root_ / rel).parent_path());
        EXPECT_TRUE(WritePngSpec(root_ / rel, spec));
        // jv/DAY.EU/a.png becomes \jv\DAY.EU\a.png. rel has no leading slash, or the path would
        // start with two backslashes.
        std::string device = "\\" + rel;
        for (char& c : device) {
            if (c == '/') c = '\\';
        }
        return device;
    }
    void Text(const std::string& rel, const std::string& text) { root_.WriteFile(rel, text); }

    uint16_t At(int32_t x, int32_t y) const { return gJunctionBitmap.At(x, y); }
    void Fill(uint16_t c) { std::fill(gJunctionBitmap.pixels.begin(), gJunctionBitmap.pixels.end(), c); }
    int Count(uint16_t c, int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
        int n = 0;
        for (int32_t y = y0; y < y1; ++y) {
            for (int32_t x = x0; x < x1; ++x) n += At(x, y) == c;
        }
        return n;
    }
    // Columns [x0, x1) of rows [y0, y1) holding a pixel other than c.
    std::pair<int32_t, int32_t> InkColumns(uint16_t background, int32_t x0, int32_t y0, int32_t x1,
                                           int32_t y1) const {
        // Both ends are inclusive and stay -1 if there is only background. Ink in columns 12 and
        // 15 of [10, 20) gives {12, 15}.
        int32_t lo = -1, hi = -1;
        for (int32_t x = x0; x < x1; ++x) {
            for (int32_t y = y0; y < y1; ++y) {
                if (At(x, y) != background) {
                    if (lo < 0) lo = x;
                    hi = x;
                    break;
                }
            }
        }
        return {lo, hi};
    }
    int32_t CharWidth(int32_t size) {
        Surface& s = gJunctionBitmap.surface;
        // The size has to be set before measuring, and it is not put back afterwards.
        s.SetFontSize(screen_.normalFont, size, size);
        int32_t w = 0, h = 0;
        s.MeasureText("M", 1, screen_.normalFont, w, h);
        return w;
    }

    TempDir root_;
    TempDir fontDir_;
    TextContext context_;
    std::unique_ptr<FontMgr> fonts_;
    FontMgr* previousFonts_ = nullptr;
    JunctionViewScreen screen_;
};

// Copies the text without a terminator; the length tells where it ends. The text must fit the
// buffer, which std::copy does not check, and 255 units, as the length is one byte.
inline void SetItem(SignpostInfo* s, int list, int item, const std::u16string& text) {
    auto& buf = s->texts.text[static_cast<size_t>(list)][static_cast<size_t>(item)];
    std::copy(text.begin(), text.end(), buf.begin());
    s->texts.length[static_cast<size_t>(list)][static_cast<size_t>(item)] = static_cast<uint8_t>(text.size());
}

// The template name goes into further, and the side letter, such as 'R', into variant as its
// character code. snprintf cuts a name too long for its array and still terminates it.
inline SignpostInfo MakeSign(const char* country, const char* tpl, char side, const char* picture = "GJV_A01") {
    SignpostInfo s;
    s.valid = 1;
    s.variant = static_cast<uint8_t>(side);
    std::snprintf(s.picture.data(), s.picture.size(), "%s", picture);
    std::snprintf(s.country.data(), s.country.size(), "%s", country);
    std::snprintf(s.further.data(), s.further.size(), "%s", tpl);
    return s;
}

}  // namespace nav::test
