/*
 * Checks the JPEG decoder against libjpeg itself: pictures are encoded in memory, written to a
 * temporary directory, decoded to RGB565 and compared pixel by pixel with a second decode made
 * here directly through libjpeg. Cut, missing, foreign and oversized pictures must give null, and
 * a cut one must also leave no file open. A stream is decoded from its current position and stays
 * the caller's to close. Device paths are resolved below a root set through a static call, which
 * the test has to clear again.
 */
#include "nav/ui/jpeg_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include <jpeglib.h>

#include "nav/cardbuilder/image_archive_writer.h"
#include "nav/platform/device_fs.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

// A greyscale JPEG, which the card builder does not write.
std::vector<uint8_t> GreyJpeg(int32_t w, int32_t h) {
    jpeg_compress_struct info{};
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    // With a null buffer and size 0, jpeg_mem_dest lets libjpeg allocate and grow the output with
    // malloc. Both variables are final only after jpeg_finish_compress, and free releases the
    // buffer.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(w);
    info.image_height = static_cast<JDIMENSION>(h);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(w));
    while (info.next_scanline < info.image_height) {
        for (int32_t x = 0; x < w; ++x) row[static_cast<size_t>(x)] = static_cast<uint8_t>((x * 37 + info.next_scanline * 11) & 0xFF);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> bytes(out, out + size);
    free(out);
    return bytes;
}

std::vector<uint8_t> ColourJpeg(int32_t w, int32_t h) {
    std::vector<uint8_t> rgb;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            // Red rises from 0 to 255 across and green does so downwards; with w = 5, x = 2 gives
            // 510 / 4 = 127. max(1, ...) keeps a picture one pixel wide or high from dividing by
            // zero.
            rgb.push_back(static_cast<uint8_t>(x * 255 / std::max(1, w - 1)));
            rgb.push_back(static_cast<uint8_t>(y * 255 / std::max(1, h - 1)));
            rgb.push_back(static_cast<uint8_t>((x * y * 7) & 0xFF));
        }
    }
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(cardbuilder::EncodeJpeg(w, h, rgb, 85, &bytes, &error)) << error;
    return bytes;
}

// libjpeg's own RGB output of the bytes, packed to RGB565.
std::vector<uint16_t> Reference(const std::vector<uint8_t>& bytes, int32_t& w, int32_t& h) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Set after jpeg_read_header, which fills in its own default, and before
    // jpeg_start_decompress, which acts on it. A greyscale picture then comes out with three equal
    // channels too.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    w = static_cast<int32_t>(info.output_width);
    h = static_cast<int32_t>(info.output_height);
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    std::vector<uint16_t> out;
    while (info.output_scanline < info.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&info, &r, 1);
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* p = &row[static_cast<size_t>(x) * 3];
            // Low bits are cut off, not rounded, and the decoder must match that exactly: 255,
            // 128, 0 becomes 31, 32, 0, packed as 0xFC00.
            out.push_back(static_cast<uint16_t>((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3));
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return out;
}

// The count includes the descriptor that the iteration itself uses, so only the difference between
// two calls means something.
size_t OpenFiles() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

TEST(JpegTest, DecodesAsLibjpegDoes) {
    test::TempDir dir;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // None of the sizes is a multiple of the 8-pixel JPEG block, so partly filled blocks at the
    // edges are decoded as well.
    const Case cases[] = {{"4 x 4 colour", ColourJpeg(4, 4)},
                          {"37 x 23 colour", ColourJpeg(37, 23)},
                          {"greyscale as RGB", GreyJpeg(19, 9)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = dir.WriteFile("p.jpg", c.bytes);
        int32_t w = 0, h = 0, rw = 0, rh = 0;
        std::string why;
        std::unique_ptr<uint16_t[]> pixels = DecodeJpegHostFile(path, w, h, &why);
        ASSERT_NE(pixels, nullptr) << why;
        const std::vector<uint16_t> want = Reference(c.bytes, rw, rh);
        ASSERT_EQ(w, rw);
        ASSERT_EQ(h, rh);
        EXPECT_EQ(std::vector<uint16_t>(pixels.get(), pixels.get() + size_t(w) * size_t(h)), want);
    }
}

TEST(JpegTest, TruncatedPictureGivesNullAndClosesTheFile) {
    test::TempDir dir;
    const std::vector<uint8_t> whole = ColourJpeg(64, 48);
    const size_t before = OpenFiles();
    // The cuts leave half the picture, all but the two-byte end marker, three bytes and nothing.
    // libjpeg by itself only warns when the data ends early and pads the rest, so the decoder has
    // to turn that into a failure.
    for (size_t cut : {whole.size() / 2, whole.size() - 2, size_t{3}, size_t{0}}) {
        SCOPED_TRACE(cut);
        const auto path = dir.WriteFile("cut.jpg", std::vector<uint8_t>(whole.begin(), whole.begin() + cut));
        // Starting at 7 shows that a failed decode writes the zeros itself.
        int32_t w = 7, h = 7;
        std::string why;
        EXPECT_EQ(DecodeJpegHostFile(path, w, h, &why), nullptr);
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, 0);
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(OpenFiles(), before);
    }
}

TEST(JpegTest, RefusedPictures) {
    test::TempDir dir;
    int32_t w = 0, h = 0;
    std::string why;
    EXPECT_EQ(DecodeJpegHostFile(dir / "none.jpg", w, h, &why), nullptr);
    EXPECT_EQ(DecodeJpegHostFile(dir.WriteFile("bmp.jpg", std::string("BM not a JPEG at all")), w, h, &why), nullptr);
    // A header claiming a picture beyond the cap is refused before any
    // pixel is allocated.
    std::vector<uint8_t> big = ColourJpeg(16, 16);
    // After the two marker bytes come the length at +2, the precision at +4, then height at +5 and
    // width at +7, high byte first. Only the high bytes are replaced; the low ones keep 0x10 from
    // 16, so each side reads 0x2010 = 8208.
    for (size_t i = 0; i + 9 < big.size(); ++i) {
        if (big[i] == 0xFF && big[i + 1] == 0xC0) {  // start of frame
            big[i + 5] = 0x20;  // height 8192
            big[i + 7] = 0x20;  // width 8192
            break;
        }
    }
    EXPECT_EQ(DecodeJpegHostFile(dir.WriteFile("big.jpg", big), w, h, &why), nullptr);
    EXPECT_EQ(why, "picture too large");
    EXPECT_EQ(DecodeJpegStream(nullptr, w, h, &why), nullptr);
}

TEST(JpegTest, StreamDecodesFromItsPositionAndStaysOpen) {
    test::TempDir dir;
    std::vector<uint8_t> bytes = {'j', 'u', 'n', 'k'};
    const std::vector<uint8_t> picture = ColourJpeg(5, 3);
    bytes.insert(bytes.end(), picture.begin(), picture.end());
    const auto path = dir.WriteFile("at4.bin", bytes);
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 4, SEEK_SET);
    int32_t w = 0, h = 0;
    EXPECT_NE(DecodeJpegStream(f, w, h), nullptr);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(std::fseek(f, 0, SEEK_SET), 0);  // still open
    std::fclose(f);
}

TEST(JpegTest, DevicePath) {
    test::TempDir dir;
    // Stored in mixed case and asked for in lower case with backslashes, so the lookup has to
    // ignore case and translate the separators.
    dir.WriteFile("Card/db/logo/LOGO.JPG", ColourJpeg(8, 8));
    ASSERT_TRUE(platform::DeviceFs::SetRoot(dir.path()));
    int32_t w = 0, h = 0;
    EXPECT_NE(DecodeJpegFile("\\card\\db\\logo\\logo.jpg", w, h), nullptr);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(DecodeJpegFile("\\card\\db\\logo\\none.jpg", w, h), nullptr);
    platform::DeviceFs::ClearRoot();
}

}  // namespace
}  // namespace nav
