/*
 * Tests the BMP reader in two ways. Files laid out byte by byte pin down single rules of the
 * format and can hold headers that contradict their data; files from the card builder's writer are
 * read back, and then damaged at random. A load answers 0 or -1, and after a refusal the image has
 * no pixels, even if it held a picture before. Pixels() keeps the row order of the file, while
 * ToRgb565() gives the top row first, so the checks differ with the call they use.
 */
#include "nav/core/bmp_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "nav/cardbuilder/bmp_writer.h"
#include "nav/platform/device_fs.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

// A BMP laid out by hand: headers, colour table (b, g, r, 0 per entry) and
// the pixel bytes as given.
struct RawBmp {
    // Stored low byte first, this gives the letters "BM" at the start of the file.
    uint16_t type = 0x4D42;
    int32_t width = 1;
    int32_t height = 1;
    uint16_t planes = 1;
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t coloursUsed = 0;
    std::vector<uint32_t> palette;  // 0xRRGGBB
    std::vector<uint8_t> data;

    // Writes a 14-byte file header and a 40-byte info header, 54 bytes in all, then the table and
    // the data. Nothing is padded or checked against the width, so a test has to supply whole rows
    // itself. The file size and the pixel offset are written as 0, which means a load that
    // succeeds has found the pixels without them.
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> b;
        auto u16 = [&](uint32_t v) {
            b.push_back(static_cast<uint8_t>(v));
            b.push_back(static_cast<uint8_t>(v >> 8));
        };
        auto u32 = [&](uint32_t v) {
            u16(v & 0xFFFF);
            u16(v >> 16);
        };
        u16(type);
        u32(0);
        u16(0);
        u16(0);
        u32(0);
        u32(40);
        u32(static_cast<uint32_t>(width));
        // The cast keeps the bit pattern, so a height of -2 is stored as 0xFFFFFFFE and reads back
        // as negative.
        u32(static_cast<uint32_t>(height));
        u16(planes);
        u16(bits);
        u32(compression);
        u32(0);
        u32(0);
        u32(0);
        // 0 asks for the full table of the bit depth, 2 entries for 1 bit or 16 for 4 bits; tests
        // with a shorter table give its size.
        u32(coloursUsed);
        u32(0);
        for (uint32_t c : palette) {
            b.push_back(static_cast<uint8_t>(c));
            b.push_back(static_cast<uint8_t>(c >> 8));
            b.push_back(static_cast<uint8_t>(c >> 16));
            b.push_back(0);
        }
        b.insert(b.end(), data.begin(), data.end());
        return b;
    }
};

BmpColour Rgb(uint8_t r, uint8_t g, uint8_t b) { return BmpColour{0, r, g, b}; }

// Entry 3, for example, is 0x300030. Entry 0 is black, the same as a pixel that was never written.
std::vector<uint32_t> Palette16() {
    std::vector<uint32_t> p;
    for (uint32_t i = 0; i < 16; ++i) p.push_back(i * 0x100000 + i * 0x10);  // distinct red and blue
    return p;
}

BmpColour Entry(uint32_t c) {
    return Rgb(static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c));
}

// Three pixels take 9 bytes, and rows are filled up to a multiple of 4, so the second row starts
// at byte 12.
TEST(BmpImageTest, TwentyFourBitsThreeWideReadsTwelveBytesARow) {
    RawBmp raw;
    raw.width = 3;
    raw.height = 2;
    // Bottom row first: blue, green, red bytes, then three padding bytes.
    raw.data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE,
                10, 11, 12, 13, 14, 15, 16, 17, 18, 0xEE, 0xEE, 0xEE};
    BmpImage img;
    ASSERT_EQ(img.LoadBytes(raw.Bytes()), 0);
    ASSERT_EQ(img.Pixels().size(), 6u);
    EXPECT_EQ(img.Pixels()[0], Rgb(3, 2, 1));
    EXPECT_EQ(img.Pixels()[2], Rgb(9, 8, 7));
    // The first pixel of the second row: reading on without skipping the padding would give 0xEE
    // bytes here.
    EXPECT_EQ(img.Pixels()[3], Rgb(12, 11, 10));
    EXPECT_EQ(img.Pixels()[5], Rgb(18, 17, 16));
    EXPECT_FALSE(img.TopDown());
    // A byte short of the second row's padding: the picture is refused.
    raw.data.pop_back();
    EXPECT_EQ(img.LoadBytes(raw.Bytes()), -1);
    // The same object held six pixels a moment ago; a refused load must not leave them behind.
    EXPECT_TRUE(img.Pixels().empty());
}

// The highest bit of a byte is the leftmost pixel. The second byte gives its top two bits, 0 and
// 1; its other six bits and the two 0xAA bytes are padding and must have no effect.
TEST(BmpImageTest, OneBitTenWideTakesEightPixelsThenTwo) {
    RawBmp raw;
    raw.bits = 1;
    raw.width = 10;
    raw.height = 1;
    raw.palette = {0x000000, 0xFFFFFF};
    raw.data = {0b10110000, 0b01111111, 0xAA, 0xAA};  // 4 bytes a row
    BmpImage img;
    ASSERT_EQ(img.LoadBytes(raw.Bytes()), 0);
    const std::vector<int> want = {1, 0, 1, 1, 0, 0, 0, 0, 0, 1};
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(img.Pixels()[i], want[i] ? Rgb(255, 255, 255) : Rgb(0, 0, 0));
    }
}

TEST(BmpImageTest, EightAndSixteenBitRows) {
    RawBmp eight;
    eight.bits = 8;
    eight.width = 2;
    eight.height = 1;
    // With the table size given, the pixels start after three entries. A reader that assumed 256
    // entries would look for them far beyond the end of this file.
    eight.coloursUsed = 3;
    eight.palette = {0x112233, 0x445566, 0x778899};
    eight.data = {2, 1, 0, 0};
    BmpImage img;
    ASSERT_EQ(img.LoadBytes(eight.Bytes()), 0);
    EXPECT_EQ(img.Palette().size(), 3u);
    EXPECT_EQ(img.Pixels()[0], Entry(0x778899));
    EXPECT_EQ(img.Pixels()[1], Entry(0x445566));

    RawBmp sixteen;
    sixteen.bits = 16;
    sixteen.width = 1;
    sixteen.height = 1;
    // 5-5-5 with bit 15 set (ignored): red 31, green 0, blue 1.
    const uint16_t v = 0x8000 | (31 << 10) | 1;
    sixteen.data = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), 0, 0};
    ASSERT_EQ(img.LoadBytes(sixteen.Bytes()), 0);
    // Five bits are widened by a shift of 3, without filling the low bits: 31 becomes 0xF8, not
    // 0xFF, and 1 becomes 8.
    EXPECT_EQ(img.Pixels()[0], Rgb(0xF8, 0, 8));
}

// The position is one running pixel count, not a row and a column. Five repeated and five absolute
// pixels make 10, the delta adds 2 + 1 * 10 = 12 and the last run 3, so 25 of the 30 pixels are
// covered. An end of line does not move the position.
TEST(BmpImageTest, RleCommandsOfTheFourBitForm) {
    RawBmp raw;
    raw.bits = 4;
    raw.compression = 2;
    raw.width = 10;
    raw.height = 3;
    raw.palette = Palette16();
    raw.data = {
        5, 0x12,                 // entries 1, 2, 1, 2, 1
        0, 5, 0x34, 0x56, 0x70, 0x00,  // absolute run of 5: 4 bytes read (3 padded to 4)
        0, 2, 2, 1,              // delta: 2 + 10 pixels of entry 0
        0, 0,                    // end of line: nothing
        3, 0xFF,                 // 15, 15, 15
        0, 1,                    // end of picture
    };
    BmpImage img;
    ASSERT_EQ(img.LoadBytes(raw.Bytes()), 0);
    const std::vector<uint32_t> p = Palette16();
    const std::vector<int> want = {1, 2, 1, 2, 1, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0,
                                   0, 0, 0, 0, 0, 0, 0, 15, 15, 15};
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(img.Pixels()[i], Entry(p[static_cast<size_t>(want[i])]));
    }
    // The pixels the picture ended before stay black.
    EXPECT_EQ(img.Pixels()[29], Rgb(0, 0, 0));
}

// A 4 x 2 run-length picture of black and red with the given commands.
RawBmp RleFourByTwo(std::vector<uint8_t> data) {
    RawBmp raw;
    raw.bits = 8;
    raw.compression = 1;
    raw.width = 4;
    raw.height = 2;
    // Two entries follow the headers, matching coloursUsed, so the commands begin right after
    // them.
    raw.coloursUsed = 2;
    raw.palette = {0x000000, 0xFF0000};
    raw.data = std::move(data);
    return raw;
}

TEST(BmpImageTest, RlePastThePictureStopsAtItsEnd) {
    RawBmp raw = RleFourByTwo({255, 1, 255, 1, 0, 1});  // 510 pixels for 8
    BmpImage img;
    ASSERT_EQ(img.LoadBytes(raw.Bytes()), 0);
    ASSERT_EQ(img.Pixels().size(), 8u);
    for (const BmpColour& c : img.Pixels()) EXPECT_EQ(c, Rgb(255, 0, 0));
    // An absolute run and a delta that run past it as well.
    raw.data = {0, 10, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1};
    ASSERT_EQ(img.LoadBytes(raw.Bytes()), 0);
    // The delta asks for 9 + 9 * 4 = 45 pixels of entry 0 and is cut at 8, which leaves the whole
    // picture black.
    raw.data = {0, 2, 9, 9, 0, 1};
    ASSERT_EQ(img.LoadBytes(raw.Bytes()), 0);
    EXPECT_EQ(img.Pixels()[7], Rgb(0, 0, 0));
}

// A full picture is not enough for success: commands are read on until the end of picture, and
// data that runs out before it is refused. The run {8, 1} already fills all 4 x 2 pixels, so the
// cases that start with it differ just in what follows.
TEST(BmpImageTest, RleDataMustEndWithTheEndOfPicture) {
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        int result;
    };
    const Case cases[] = {
        {"filled, then the end", {8, 1, 0, 1}, 0},
        {"filled, an end of line, then the end", {8, 1, 0, 0, 0, 1}, 0},
        {"filled and no end", {8, 1}, -1},
        {"filled, then a run past it and no end", {8, 1, 4, 0}, -1},
        {"cut inside the last command", {8, 1, 0}, -1},
        {"not filled and no end", {3, 1}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BmpImage img;
        EXPECT_EQ(img.LoadBytes(RleFourByTwo(c.data).Bytes()), c.result);
    }
}

// Index 200 in a table of two entries gives black and the load still succeeds. Without the check
// it would read behind the table.
TEST(BmpImageTest, ColourIndexBeyondTheTableIsBlack) {
    RawBmp raw;
    raw.bits = 8;
    raw.width = 2;
    raw.height = 1;
    raw.coloursUsed = 2;
    raw.palette = {0x00FF00, 0x0000FF};
    raw.data = {1, 200, 0, 0};
    BmpImage img;
    ASSERT_EQ(img.LoadBytes(raw.Bytes()), 0);
    EXPECT_EQ(img.Pixels()[0], Rgb(0, 0, 255));
    EXPECT_EQ(img.Pixels()[1], Rgb(0, 0, 0));
}

// The rest is a valid picture of one pixel, three colour bytes and one of padding, so the type
// word is the one thing that could cause a refusal.
TEST(BmpImageTest, TypeWordIsNotChecked) {
    RawBmp raw;
    raw.type = 0x1234;
    raw.data = {1, 2, 3, 0};
    BmpImage img;
    EXPECT_EQ(img.LoadBytes(raw.Bytes()), 0);
}

TEST(BmpImageTest, NegativeHeightIsTopDown) {
    RawBmp raw;
    raw.width = 1;
    raw.height = -2;
    // Each row is blue, green, red and one padding byte, so 0, 0, 255 is red.
    raw.data = {0, 0, 255, 0, 255, 0, 0, 0};  // top red, then blue
    BmpImage img;
    ASSERT_EQ(img.LoadBytes(raw.Bytes()), 0);
    EXPECT_TRUE(img.TopDown());
    // The sign is split off: Height() is positive, and TopDown() carries the direction.
    EXPECT_EQ(img.Height(), 2);
    EXPECT_EQ(img.ToRgb565(), (std::vector<uint16_t>{0xF800, 0x001F}));
    raw.height = 2;  // the same rows bottom-up
    ASSERT_EQ(img.LoadBytes(raw.Bytes()), 0);
    // Read bottom-up, the red row that comes first in the file is the lowest one, so it comes last
    // in the output.
    EXPECT_EQ(img.ToRgb565(), (std::vector<uint16_t>{0x001F, 0xF800}));
}

// Each case starts from a valid picture of one pixel, changes it and expects -1. The cases that
// need run-length data bring their own table and commands.
TEST(BmpImageTest, RefusedHeaders) {
    struct Case {
        const char* what;
        void (*damage)(RawBmp&);
    };
    // The lowest height is a case of its own because INT32_MIN has no positive counterpart in 32
    // bits, so negating it would overflow. The oversized table covers a size of four bytes an
    // entry that no longer fits in 32 bits.
    const Case cases[] = {
        {"two planes", [](RawBmp& r) { r.planes = 2; }},
        {"32 bits", [](RawBmp& r) { r.bits = 32; }},
        {"3 bits", [](RawBmp& r) { r.bits = 3; }},
        {"compressed 24 bits", [](RawBmp& r) { r.compression = 1; }},
        {"width 0", [](RawBmp& r) { r.width = 0; }},
        {"negative width", [](RawBmp& r) { r.width = -3; }},
        {"height 0", [](RawBmp& r) { r.height = 0; }},
        {"lowest height", [](RawBmp& r) { r.height = INT32_MIN; }},
        {"above the pixel cap", [](RawBmp& r) { r.width = 5000; r.height = 5000; }},
        {"colour table larger than the file",
         [](RawBmp& r) { r.bits = 8; r.coloursUsed = 0xFFFFFFFF; }},
        {"RLE top-down",
         [](RawBmp& r) {
             r.bits = 8;
             r.compression = 1;
             r.coloursUsed = 1;
             r.palette = {0};
             r.height = -1;
             // One pixel and the end of picture: the commands are complete for this size, which
             // leaves the negative height as the reason to refuse.
             r.data = {1, 0, 0, 1};
         }},
        {"RLE without its end",
         [](RawBmp& r) {
             r.bits = 8;
             r.compression = 1;
             r.coloursUsed = 1;
             r.palette = {0};
             r.width = 4;
             // Two of four pixels and no end command.
             r.data = {2, 0};
         }},
        {"rows short", [](RawBmp& r) { r.width = 2; r.data = {1, 2, 3}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawBmp raw;
        raw.data = {1, 2, 3, 0};
        c.damage(raw);
        BmpImage img;
        EXPECT_EQ(img.LoadBytes(raw.Bytes()), -1);
        EXPECT_TRUE(img.Pixels().empty());
        // The size from a refused header must not stay visible either.
        EXPECT_EQ(img.Width(), 0);
    }
    BmpImage img;
    // One byte less than the 54 bytes of the two headers.
    const std::vector<uint8_t> shortHeader(53, 0);
    EXPECT_EQ(img.LoadBytes(shortHeader), -1);
}

// Bits are rounded up to whole bytes and then to a multiple of 4: nine pixels of 4 bits are 36
// bits, 5 bytes, so 8. A depth the reader does not support gives -1.
TEST(BmpImageTest, RowBytes) {
    EXPECT_EQ(BmpImage::RowBytes(1, 10), 4);
    EXPECT_EQ(BmpImage::RowBytes(4, 9), 8);
    EXPECT_EQ(BmpImage::RowBytes(8, 5), 8);
    EXPECT_EQ(BmpImage::RowBytes(16, 3), 8);
    EXPECT_EQ(BmpImage::RowBytes(24, 3), 12);
    EXPECT_EQ(BmpImage::RowBytes(32, 3), -1);
}

// Every form the builder writes reads back as the picture it was given.
TEST(BmpImageTest, WriterFormsReadBack) {
    // A fixed seed gives the same pictures in each run, so a failure can be repeated.
    std::mt19937 rng(7);
    struct Form {
        int bits;
        cardbuilder::BmpCoding coding;
        bool topDown;
    };
    const Form forms[] = {
        {1, cardbuilder::BmpCoding::kPlain, false}, {1, cardbuilder::BmpCoding::kPlain, true},
        {4, cardbuilder::BmpCoding::kPlain, false}, {4, cardbuilder::BmpCoding::kRle, false},
        {8, cardbuilder::BmpCoding::kPlain, true},  {8, cardbuilder::BmpCoding::kRle, false},
        {16, cardbuilder::BmpCoding::kPlain, false}, {24, cardbuilder::BmpCoding::kPlain, false},
        {24, cardbuilder::BmpCoding::kPlain, true},
    };
    for (const Form& f : forms) {
        // These widths give rows with and without padding, and at 1 and 4 bits also rows that end
        // inside a byte.
        for (int32_t width : {1, 3, 10, 17}) {
            SCOPED_TRACE(testing::Message() << f.bits << " bits, RLE " << (f.coding == cardbuilder::BmpCoding::kRle)
                                            << ", top-down " << f.topDown << ", width " << width);
            const int32_t height = 5;
            const size_t colours = f.bits <= 8 ? (size_t{1} << f.bits) : 4096;
            std::vector<uint32_t> choices;
            for (size_t i = 0; i < colours; ++i) {
                // 16 bits keep 5 bits a channel.
                choices.push_back(static_cast<uint32_t>(rng()) & (f.bits == 16 ? 0xF8F8F8 : 0xFFFFFF));
            }
            cardbuilder::BmpPicture pic{width, height, {}};
            for (int32_t i = 0; i < width * height; ++i) {
                // Runs as well as changes, so both RLE forms are used.
                const bool repeat = i > 0 && rng() % 3 != 0;
                pic.rgb.push_back(repeat ? pic.rgb.back() : choices[rng() % choices.size()]);
            }
            cardbuilder::BmpOptions options;
            options.bitsPerPixel = f.bits;
            options.coding = f.coding;
            options.topDown = f.topDown;
            options.palette = f.bits <= 8 ? choices : std::vector<uint32_t>{};
            if (f.bits <= 8) {
                // The table must hold each colour once.
                std::sort(options.palette.begin(), options.palette.end());
                // unique drops equal neighbours, which is why the table is sorted first. The new
                // order does no harm, as the pixels are given as colours and not as indices.
                options.palette.erase(std::unique(options.palette.begin(), options.palette.end()),
                                      options.palette.end());
            }
            std::vector<uint8_t> bytes;
            std::string error;
            ASSERT_TRUE(cardbuilder::EncodeBmp(pic, options, &bytes, &error)) << error;
            BmpImage img;
            ASSERT_EQ(img.LoadBytes(bytes), 0);
            ASSERT_EQ(img.Width(), width);
            ASSERT_EQ(img.Height(), height);
            const std::vector<uint16_t> got = img.ToRgb565();
            for (size_t i = 0; i < got.size(); ++i) {
                // The picture is given top row first and ToRgb565() answers in that order, so one
                // index serves both directions of the file.
                const uint32_t c = pic.rgb[i];
                // Keeps the upper 5, 6 and 5 bits of red, green and blue: 0xFF8040 becomes 31, 32
                // and 8, which is 0xFC08.
                const uint16_t want = static_cast<uint16_t>((((c >> 16) & 0xFF) >> 3) << 11 |
                                                            (((c >> 8) & 0xFF) >> 2) << 5 | (c & 0xFF) >> 3);
                ASSERT_EQ(got[i], want) << "pixel " << i;
            }
        }
    }
}

TEST(BmpImageTest, WriterRefusesWhatTheFormCannotHold) {
    cardbuilder::BmpPicture pic{2, 1, {0x000000, 0x010101}};
    cardbuilder::BmpOptions options;
    std::vector<uint8_t> bytes;
    std::string error;
    options.bitsPerPixel = 1;
    pic.rgb = {0, 1};
    EXPECT_TRUE(cardbuilder::EncodeBmp(pic, options, &bytes, &error));
    pic = {3, 1, {0, 1, 2}};
    EXPECT_FALSE(cardbuilder::EncodeBmp(pic, options, &bytes, &error));  // three colours in 1 bit
    // At 24 bits the three colours are no obstacle, so this refusal comes from the run-length
    // coding.
    options.bitsPerPixel = 24;
    options.coding = cardbuilder::BmpCoding::kRle;
    EXPECT_FALSE(cardbuilder::EncodeBmp(pic, options, &bytes, &error));
    options.bitsPerPixel = 32;
    // Back to plain rows, so that the depth of 32 bits is what gets refused.
    options.coding = cardbuilder::BmpCoding::kPlain;
    EXPECT_FALSE(cardbuilder::EncodeBmp(pic, options, &bytes, &error));
}

// Damaged files never read outside their bytes (run under AddressSanitizer)
// and load whole or not at all.
TEST(BmpImageTest, RandomDamageIsRefusedOrReadWithinBounds) {
    std::mt19937 rng(11);
    std::vector<std::vector<uint8_t>> seeds;
    for (int bits : {1, 4, 8, 16, 24}) {
        for (bool rle : {false, true}) {
            // Run-length coding exists for 4 and 8 bits, which makes seven seed files in all.
            if (rle && bits != 4 && bits != 8) continue;
            cardbuilder::BmpPicture pic{9, 7, {}};
            // Runs of five pixels against a width of 9, so that runs also cross the row ends.
            for (int i = 0; i < 63; ++i) pic.rgb.push_back((i / 5) % 2 ? 0xFF0000 : 0x00FF00);
            cardbuilder::BmpOptions options;
            options.bitsPerPixel = bits;
            options.coding = rle ? cardbuilder::BmpCoding::kRle : cardbuilder::BmpCoding::kPlain;
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(cardbuilder::EncodeBmp(pic, options, &bytes, nullptr));
            seeds.push_back(bytes);
        }
    }
    int loaded = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = seeds[rng() % seeds.size()];
        const int hits = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < hits; ++k) bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
        // One round in four also cuts the file. The new length is below the old one and may be 0.
        if (rng() % 4 == 0) bytes.resize(rng() % bytes.size());
        BmpImage img;
        const int rc = img.LoadBytes(bytes);
        ASSERT_TRUE(rc == 0 || rc == -1);
        if (rc == 0) {
            ++loaded;
            // A changed byte may hit padding, a colour or the size itself, so a load may still
            // succeed; then the pixel count must match the size that was read. The factors are
            // widened first, so the product is not formed in 32 bits.
            ASSERT_EQ(img.Pixels().size(), size_t(img.Width()) * size_t(img.Height()));
            ASSERT_LE(img.Pixels().size(), size_t(kMaxBmpPixels));
        } else {
            ASSERT_TRUE(img.Pixels().empty());
        }
    }
    // If every damaged file were refused, the checks on loaded pictures would never have run.
    EXPECT_GT(loaded, 0);
}

TEST(BmpImageTest, LoadsFromTheDeviceAndFailsOnAMissingFile) {
    test::TempDir dir;
    cardbuilder::BmpPicture pic{2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}};
    std::filesystem::create_directories(dir / "Icons");
    ASSERT_TRUE(cardbuilder::WriteBmpFile(dir / "Icons/Camp.bmp", pic, {}, nullptr));
    ASSERT_TRUE(platform::DeviceFs::SetRoot(dir.path()));
    BmpImage img;
    // The file was written as Icons/Camp.bmp: case does not matter and backslashes separate the
    // parts.
    EXPECT_EQ(img.Load("\\icons\\camp.bmp"), 0);  // names as on a FAT card
    EXPECT_EQ(img.ToRgb565(), (std::vector<uint16_t>{0xF800, 0x07E0, 0x001F, 0xFFFF}));
    EXPECT_EQ(img.Load("\\icons\\none.bmp"), -1);
    // A path that climbs above the root gives the same -1 as a missing file.
    EXPECT_EQ(img.Load("\\..\\outside.bmp"), -1);
    // The root is set for the whole process and not for this image, so it is taken back before the
    // temporary directory goes away.
    platform::DeviceFs::ClearRoot();
}

}  // namespace
}  // namespace nav
