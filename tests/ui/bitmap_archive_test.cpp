/*
 * Builds image archives in memory, opens them through BitmapArchive and checks slots, locks,
 * refusal of damaged bytes and the pixels that Surface draws. A test usually makes a
 * ScopedArchive, opens a set by name to get a slot number, then passes that slot to drawing calls
 * on a Canvas. OpenImageSet, GetImageSize and the drawing calls find their archive through the
 * global pgBitmapArchive, so a slot means something only while the archive that gave it is
 * installed. The last group writes the card's real archives from the picture folder, and checks
 * the set lists and the writer's refusals.
 */
#include "nav/ui/bitmap_archive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <random>
#include <thread>

#include "archive_fixture.h"
#include "nav/test/temp_dir.h"
#include "surface_test_util.h"

namespace nav {
namespace {

using test::ArchiveBytes;
using test::ArchiveSet;
using test::Canvas;
using test::Rows;
using test::ScopedArchive;

// Stores v low byte first, so 0x10000 becomes 00 00 01 00. The vector is not grown: at + 3 must
// already lie inside it.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

// The kinds 0, 2, 1 of sizes 3 x 1, 1 x 1, 9 x 2 in one buffer: 16-bit
// data at even offsets, 32-bit data at multiples of 4, masks right after
// their pixels.
TEST(BitmapArchiveTest, SetBufferLayout) {
    ScopedArchive a({{"S",
                      {test::Frame16(3, 1, {1, 2, 3}), test::Frame32(1, 1, 10, 20, 30, 40),
                       test::MaskedFrame({"#........", "........#"}, 7)}}});
    const int32_t slot = a.archive().OpenSet("S");
    ASSERT_GE(slot, 0);
    LockedImageSet set(&a.archive(), slot);
    ASSERT_NE(set.get(), nullptr);
    const auto* base = reinterpret_cast<const uint8_t*>(set.get()->buffer.get());
    const auto& f = set.get()->frames;
    ASSERT_EQ(f.size(), 3u);
    // The offsets follow from the sizes. Three 16-bit pixels end at 6, which rounds up to 8 for
    // the 32-bit frame; its 4 bytes end at 12. The 9 x 2 masked frame has 18 pixels, 36 bytes, so
    // its mask starts at 48. A mask row of 9 bits takes 2 bytes, and two rows bring the total to
    // 52.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(f[0].pixels) - base, 0);
    EXPECT_EQ(f[1].bgra - base, 8);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(f[2].pixels) - base, 12);
    EXPECT_EQ(f[2].mask - base, 48);
    EXPECT_EQ(set.get()->bufferBytes, 52u);
    EXPECT_EQ(f[0].pixels[2], 3);
    EXPECT_EQ(f[1].bgra[0], 30);  // blue first
    EXPECT_EQ(f[1].bgra[3], 40);
    EXPECT_TRUE(f[2].MaskBit(0, 0));
    // Column 8 is the first bit of the row's second mask byte, so this fails if rows are taken to
    // be one byte wide.
    EXPECT_TRUE(f[2].MaskBit(8, 1));
    EXPECT_FALSE(f[2].MaskBit(1, 0));
    // The count is 1 because the LockedImageSet above still holds the set; opening alone does not
    // count as a use.
    EXPECT_EQ(a.archive().UseCount(slot), 1);
}

TEST(BitmapArchiveTest, ZeroEntriesFindNothing) {
    std::vector<uint8_t> bytes = ArchiveBytes({{"MENU", {test::Frame16(1, 1, {5})}}});
    // Byte 12 of the header holds the number of directory entries. The entry for MENU itself stays
    // in the bytes, so the lookup has to go by the count and not by what follows it.
    bytes[12] = 0;
    ScopedArchive a(bytes);
    EXPECT_EQ(a.archive().DirectoryCount(), 0);
    EXPECT_EQ(OpenImageSet("MENU"), -1);
}

TEST(BitmapArchiveTest, SixtyFifthOpenFails) {
    ScopedArchive a({{"ONE", {test::Frame16(1, 1, {5})}}});
    // Opening the same name again does not share a slot: the i-th open takes slot i until the
    // table is full.
    for (int i = 0; i < kImageSetSlots; ++i) ASSERT_EQ(OpenImageSet("ONE"), i);  // loaded each time
    EXPECT_EQ(OpenImageSet("ONE"), -1);
    // With one slot freed in the middle of a full table, the next open has just that slot to take.
    CloseImageSet(17);
    EXPECT_EQ(OpenImageSet("ONE"), 17);
}

TEST(BitmapArchiveTest, UnknownNamesAndSlots) {
    ScopedArchive a({{"Menu", {test::Frame16(1, 1, {5})}}});
    EXPECT_EQ(OpenImageSet("MENU"), -1);  // case matters
    EXPECT_EQ(OpenImageSet("Menu2"), -1);
    // Start values other than 0 show that a failed size query writes zeros and does not leave the
    // caller's variables alone.
    int32_t w = 9, h = 9;
    // The cases are a negative slot, a slot in range that nothing has opened yet, the first number
    // past the table, and one far past it.
    for (int32_t slot : {-1, 0, 64, 1000}) {
        GetImageSize(slot, 0, w, h);
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, 0);
        EXPECT_EQ(a.archive().LockSet(slot), nullptr);
        CloseImageSet(slot);  // nothing to close
    }
    const int32_t slot = OpenImageSet("Menu");
    GetImageSize(slot, 0, w, h);
    EXPECT_EQ(w, 1);
    GetImageSize(slot, 1, w, h);
    EXPECT_EQ(w, 0);
    Canvas c(4, 4);
    // The set has one frame, so -1 and 1 lie on either side of its only valid index. The third
    // call has a valid frame but no slot.
    c.surface.DrawImage(0, 0, slot, -1);
    c.surface.DrawImage(0, 0, slot, 1);
    c.surface.DrawImage(0, 0, -1, 0);
    EXPECT_EQ(c.Count(), 0);
    // A drawing call refused for its frame index must still give back its hold on the set, or a
    // later close would wait for it.
    EXPECT_EQ(a.archive().UseCount(slot), 0);
}

TEST(BitmapArchiveTest, NoArchive) {
    // The global is put back at the end, so whatever was installed before is there again for later
    // tests.
    BitmapArchive* saved = pgBitmapArchive;
    pgBitmapArchive = nullptr;
    EXPECT_EQ(OpenImageSet("MENU"), -1);
    CloseImageSet(0);
    Canvas c(4, 4);
    c.surface.DrawImage(0, 0, 0, 0);
    EXPECT_EQ(c.Count(), 0);
    pgBitmapArchive = saved;
    BitmapArchive missing;
    // A failed open leaves the object usable: it then acts as an archive without sets.
    EXPECT_FALSE(missing.OpenHostFile("/nonexistent/bitmap.arc"));
    EXPECT_EQ(missing.OpenSet("MENU"), -1);
}

TEST(BitmapArchiveTest, DirectoryBeyondItsBytesIsCut) {
    std::vector<ArchiveSet> sets;
    // 68 entries are the most that fit, since 16 header bytes and 68 * 60 entry bytes make exactly
    // 4096.
    for (int i = 0; i < 68; ++i) sets.push_back({"S" + std::to_string(i), {test::Frame16(1, 1, {uint16_t(i)})}});
    std::vector<uint8_t> bytes = ArchiveBytes(sets);
    bytes[12] = 255;  // more entries than 4096 bytes hold
    ScopedArchive a(bytes);
    EXPECT_EQ(a.archive().DirectoryCount(), 68);
    EXPECT_GE(OpenImageSet("S67"), 0);
    // A file that ends inside its directory.
    std::vector<uint8_t> shortFile(bytes.begin(), bytes.begin() + 16 + 60 * 3 + 30);
    // The cut leaves 16 + 180 + 30 = 226 bytes: three whole entries and half of a fourth, which is
    // not counted. While b is in scope it is the installed archive, so the OpenImageSet below asks
    // b and not a.
    ScopedArchive b(shortFile);
    EXPECT_EQ(b.archive().DirectoryCount(), 3);
    EXPECT_EQ(OpenImageSet("S0"), -1);  // its set lies beyond the end
}

TEST(BitmapArchiveTest, NameWithoutItsZeroEndsAtByte52) {
    // The name field is 52 bytes wide, so 51 characters and the zero fill it exactly.
    const std::string longName(51, 'N');
    std::vector<uint8_t> bytes = ArchiveBytes({{longName, {test::Frame16(1, 1, {5})}}});
    bytes[16 + 51] = 'X';  // the terminating zero overwritten
    ScopedArchive a(bytes);
    // With the zero gone the stored name is all 52 bytes. The comparison must stop there and not
    // run on into the set's offset, which starts at byte 52 of the entry.
    EXPECT_EQ(OpenImageSet(longName), -1);
    EXPECT_GE(OpenImageSet(longName + "X"), 0);
}

TEST(BitmapArchiveTest, DamagedSetsAreRefused) {
    // The undamaged archive that each case copies. In the set, the frame count is at offset 0, and
    // the first frame's kind, width and height are at 4, 8 and 12.
    const std::vector<uint8_t> good =
        ArchiveBytes({{"S", {test::Frame16(2, 2, {1, 2, 3, 4}), test::MaskedFrame({"#.#"}, 9)}}});
    const size_t set = 16 + 60;  // the only set follows the directory
    // The damage functions are plain function pointers, so the lambdas cannot capture; the set's
    // offset reaches them as an argument.
    struct Case {
        const char* what;
        void (*damage)(std::vector<uint8_t>&, size_t set);
    };
    const Case cases[] = {
        {"frame count beyond the file", [](std::vector<uint8_t>& b, size_t s) { PutU32(b, s, 3); }},
        {"huge frame count", [](std::vector<uint8_t>& b, size_t s) { PutU32(b, s, 0xFFFFFFFF); }},
        {"unknown kind", [](std::vector<uint8_t>& b, size_t s) { PutU32(b, s + 4, 3); }},
        {"width beyond the file", [](std::vector<uint8_t>& b, size_t s) { PutU32(b, s + 8, 200); }},
        {"sizes whose product wraps 32 bits",
         [](std::vector<uint8_t>& b, size_t s) {
             // 0x10000 * 0x10000 is 2^32, which is 0 in 32 bits. A size check done in 32 bits
             // would find that the frame needs no bytes and let it through.
             PutU32(b, s + 8, 0x10000);
             PutU32(b, s + 12, 0x10000);
         }},
        {"largest sizes", [](std::vector<uint8_t>& b, size_t s) {
             // Read as signed 32-bit numbers both sizes are -1, and their product is 1, so a check
             // on the product alone would not catch them.
             PutU32(b, s + 8, 0xFFFFFFFF);
             PutU32(b, s + 12, 0xFFFFFFFF);
         }},
        {"kind 2 needs twice the bytes", [](std::vector<uint8_t>& b, size_t s) { PutU32(b, s + 4, 2); }},
        {"mask cut off", [](std::vector<uint8_t>& b, size_t) { b.pop_back(); }},
        {"set offset beyond the file", [](std::vector<uint8_t>& b, size_t) { PutU32(b, 16 + 52, 1u << 30); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        c.damage(bytes, set);
        ScopedArchive a(bytes);
        EXPECT_EQ(OpenImageSet("S"), -1);
    }
    // The untouched bytes do load, which shows that the refusals above come from the damage and
    // not from the base archive.
    ScopedArchive a(good);
    EXPECT_GE(OpenImageSet("S"), 0);
}

// Damaged archives give -1 or sets whose every frame draws without a read
// outside the loaded bytes (AddressSanitizer watches).
TEST(BitmapArchiveTest, RandomDamage) {
    const std::vector<uint8_t> good = ArchiveBytes(
        {{"A", {test::Frame16(3, 2, {1, 2, 3, 4, 5, 6}), test::Frame32(2, 2, 1, 2, 3, 200)}},
         {"B", {test::MaskedFrame({"#..#", ".##.", "####"}, 0x1234), test::Frame16(1, 1, {7})}}});
    // The fixed seed gives the same damage on each run, so a failing round can be repeated.
    std::mt19937 rng(5);
    int loaded = 0;
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> bytes = good;
        const int hits = 1 + static_cast<int>(rng() % 3);
        // Hits land past the 16 header bytes, in the directory or the set data, so the damage
        // reaches the entry and frame checks.
        for (int k = 0; k < hits; ++k) bytes[16 + rng() % (bytes.size() - 16)] = static_cast<uint8_t>(rng());
        // About one round in five also cuts the file at a random length, which may fall inside the
        // header or leave no bytes at all.
        if (rng() % 5 == 0) bytes.resize(rng() % bytes.size());
        ScopedArchive a(bytes);
        for (const char* name : {"A", "B"}) {
            const int32_t slot = OpenImageSet(name);
            if (slot < 0) continue;
            ++loaded;
            // The test's own hold on the set lasts while the drawing calls below use the same
            // slot; holds are counted, so they do not shut each other out.
            LockedImageSet set(&a.archive(), slot);
            Canvas c(12, 12);
            for (size_t f = 0; f < set.get()->frames.size(); ++f) {
                const int32_t frame = static_cast<int32_t>(f);
                c.surface.DrawImage(1, 1, slot, frame);
                // Two columns hang over the left edge here, so the clipped path runs as well as
                // the plain one.
                c.surface.DrawImage(-2, 9, slot, frame);
                c.surface.DrawImageGray(1, 1, slot, frame);
                c.surface.DrawImageAlpha(1, 1, slot, frame, 1, 2);
                c.surface.DrawImageTinted(1, 1, slot, frame, 0xFFFF, 1, 2);
                c.surface.DrawImageInRect(0, 0, 7, 5, slot, frame);
                c.surface.FillImageSpan(0, 11, 3, slot, frame);
            }
        }
    }
    // Guards against an empty test: if nearly all damaged archives were refused, the drawing calls
    // above would hardly run.
    EXPECT_GT(loaded, 100);
}

TEST(BitmapArchiveTest, CloseWaitsForADrawingCall) {
    ScopedArchive a({{"S", {test::Frame16(1, 1, {5})}}});
    const int32_t slot = OpenImageSet("S");
    std::atomic<bool> closed{false};
    // Declared outside the block because it can be joined only after the block has let go of the
    // set; a join inside would wait forever.
    std::thread closer;
    {
        LockedImageSet drawing(&a.archive(), slot);  // a drawing call holds the set
        ASSERT_NE(drawing.get(), nullptr);
        closer = std::thread([&] {
            CloseImageSet(slot);
            closed = true;
        });
        // Gives the closer time to reach its wait. If that thread starts late, closed is still
        // false, so a slow machine does not make the check fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(closed.load());
        EXPECT_EQ(drawing.Frame(0)->pixels[0], 5);  // still there
    }
    closer.join();
    EXPECT_TRUE(closed.load());
    EXPECT_EQ(a.archive().LockSet(slot), nullptr);
}

TEST(BitmapArchiveTest, DrawingAndClosingFromTwoThreads) {
    ScopedArchive a({{"S", {test::Frame16(2, 2, {1, 2, 3, 4}), test::MaskedFrame({"##", "#."}, 3)}}});
    std::atomic<bool> stop{false};
    // The drawer keeps trying slots 0 to 3 while the main thread opens and closes. Most of these
    // slots are not open at a given moment, and drawing from them has to do nothing.
    std::thread drawer([&] {
        Canvas c(8, 8);
        while (!stop) {
            for (int32_t slot = 0; slot < 4; ++slot) {
                c.surface.DrawImage(0, 0, slot, 0);
                c.surface.DrawImageAlpha(1, 1, slot, 1, 1, 2);
            }
        }
    });
    for (int round = 0; round < 200; ++round) {
        const int32_t slot = OpenImageSet("S");
        ASSERT_GE(slot, 0);
        CloseImageSet(slot);
    }
    stop = true;
    drawer.join();
    // Each hold taken during the race must have been given back, including those of calls that met
    // a slot being closed.
    for (int32_t slot = 0; slot < kImageSetSlots; ++slot) EXPECT_EQ(a.archive().UseCount(slot), 0);
}

// ---- Drawing ------------------------------------------------------------------

TEST(ImageDrawingTest, GrayPixel) {
    // Luma 74 keeps its upper 5, 6 and 5 bits: 74 >> 3 = 9, 74 >> 2 = 18 and 9 again, which pack
    // to 0x4A49. White and black must come back unchanged.
    EXPECT_EQ(GrayPixel565(0xF800), 0x4A49);  // Y = 74
    EXPECT_EQ(GrayPixel565(0xFFFF), 0xFFFF);
    EXPECT_EQ(GrayPixel565(0x0000), 0x0000);
}

TEST(ImageDrawingTest, GrayFrameHalfOutsideTheView) {
    ScopedArchive a({{"G", {test::Frame16(4, 2, std::vector<uint16_t>(8, 0xF800)),
                            test::MaskedFrame({"#.##", "##.#"}, 0xF800)}}});
    const int32_t slot = OpenImageSet("G");
    for (int32_t frame : {0, 1}) {
        SCOPED_TRACE(frame);
        Canvas c(6, 3);
        c.surface.DrawImageGray(3, 1, slot, frame);
        // At x = 3 on a canvas 6 wide, three of the frame's four columns show. The masked rows
        // "#.##" and "##.#" therefore end as "#.#" and "##.".
        const Rows want = frame == 0 ? Rows{"......", "...###", "...###"} : Rows{"......", "...#.#", "...##."};
        EXPECT_EQ(c.Picture(), want);
        EXPECT_EQ(c.At(3, 1), 0x4A49);
    }
}

TEST(ImageDrawingTest, ThirtyTwoBitFrames) {
    ScopedArchive a({{"A", {test::Frame32(2, 1, 0, 0, 0, 128), test::Frame32(1, 1, 0, 0, 0, 0),
                            test::Frame32(3, 3, 255, 0, 0, 255)}}});
    const int32_t slot = OpenImageSet("A");
    Canvas c(4, 4);
    std::fill(c.buffer.begin(), c.buffer.end(), 0xFFFF);
    c.surface.DrawImage(0, 0, slot, 0);
    // d + ((s - d) * 128) / 255 from d = 248, 252, 248.
    EXPECT_EQ(c.At(0, 0), PackRgb565(124, 126, 124));
    c.surface.DrawImage(0, 1, slot, 1);
    EXPECT_EQ(c.At(0, 1), 0xFFFF);  // alpha 0 leaves the pixel
    // An override of num * 255 / den replaces the frame's own alpha.
    c.surface.DrawImageAlpha(2, 2, slot, 2, 1, 2);  // 127
    // With alpha 127, red is 248 + 7 * 127 / 255 = 251, green 252 - 125 = 127 and blue 248 - 123 =
    // 125, each division rounding towards zero. The frame's own alpha of 255 would have given pure
    // red.
    EXPECT_EQ(c.At(2, 2), PackRgb565(248 + (255 - 248) * 127 / 255, 252 - 252 * 127 / 255, 248 - 248 * 127 / 255));
    EXPECT_EQ(c.At(3, 3), c.At(2, 2));
    // Clipped at the top-left: the frame's left column and top row are cut.
    Canvas d(2, 2);
    // The 3 x 3 frame shifted by -1 in both directions covers the 2 x 2 canvas with its last two
    // columns and rows.
    d.surface.DrawImage(-1, -1, slot, 2);
    EXPECT_EQ(d.At(0, 0), 0xF800);
    EXPECT_EQ(d.At(1, 1), 0xF800);
}

TEST(ImageDrawingTest, MaskedFramesInsideAndClippedAgree) {
    const test::ArchiveFrame f = test::MaskedFrame({"#..#", ".##.", "#..#"}, 0x07E0);
    ScopedArchive a({{"M", {f}}});
    const int32_t slot = OpenImageSet("M");
    Canvas inside(6, 5);
    inside.surface.DrawImage(1, 1, slot, 0);
    EXPECT_EQ(inside.Picture(), (Rows{"......", ".#..#.", "..##..", ".#..#.", "......"}));
    Canvas clipped(6, 5);
    Surface view;
    ASSERT_TRUE(clipped.surface.MakeView(view, 2, 0, 3, 3));
    // The view starts at canvas column 2, so x = -1 in it is canvas column 1, the same place as in
    // the first drawing. Only canvas columns 2 to 4 and rows 0 to 2 may change: the left column
    // and the bottom row of the frame are lost, and the mask must be read from its second bit on.
    view.DrawImage(-1, 1, slot, 0);
    EXPECT_EQ(clipped.Picture(), (Rows{"......", "....#.", "..##..", "......", "......"}));
}

TEST(ImageDrawingTest, ScaledTiledAndSpans) {
    ScopedArchive a({{"T", {test::Frame16(2, 2, {1, 2, 3, 4}), test::MaskedFrame({"#.", ".#"}, 9)}}});
    const int32_t slot = OpenImageSet("T");
    Canvas c(5, 3);
    c.surface.TileImage(slot, 0);
    EXPECT_EQ(c.At(0, 0), 1);
    // Tiles repeat every 2 pixels from the canvas origin: (4, 2) falls on tile pixel (0, 0), which
    // is 1, and (3, 1) on (1, 1), which is 4.
    EXPECT_EQ(c.At(4, 2), 1);
    EXPECT_EQ(c.At(3, 1), 4);
    Canvas s(4, 4);
    s.surface.DrawImageInRect(0, 0, 4, 4, slot, 0);
    // Doubling the size turns each source pixel into a 2 x 2 block, so (1, 1) still shows source
    // pixel (0, 0) and (2, 1) shows (1, 0).
    EXPECT_EQ(s.At(1, 1), 1);
    EXPECT_EQ(s.At(2, 1), 2);
    EXPECT_EQ(s.At(3, 3), 4);
    Canvas m(4, 4);
    m.surface.DrawImageInRect(0, 0, 4, 4, slot, 1);
    EXPECT_EQ(m.Picture(), (Rows{"##..", "##..", "..##", "..##"}));
    Canvas span(6, 2);
    span.surface.FillImageSpan(5, 1, 1, slot, 0);  // ends in either order
    EXPECT_EQ(span.Picture(), (Rows{"......", ".#####"}));
    // The pattern is anchored at the canvas origin and not at the span's start: (1, 1) takes tile
    // pixel (1, 1), and (2, 1) takes (0, 1). Spans on neighbouring rows thus join into one even
    // pattern.
    EXPECT_EQ(span.At(1, 1), 4);
    EXPECT_EQ(span.At(2, 1), 3);
    Canvas bg(3, 3);
    bg.surface.FillBackground(0x1111, kFillModeImage, slot, 0);
    EXPECT_EQ(bg.At(2, 2), 1);
    // Without the image mode the slot and frame are ignored and the plain colour is painted.
    bg.surface.FillBackground(0x1111, 0, slot, 0);
    EXPECT_EQ(bg.At(2, 2), 0x1111);
}

// ---- The card's archives ------------------------------------------------------

std::string ImagesDir() { return NAV_CARD_IMAGES_DIR; }

TEST(CardImagesTest, EveryFrameOfBothArchivesDraws) {
    test::TempDir dir;
    std::string error;
    ASSERT_TRUE(cardbuilder::WriteCardImages(ImagesDir(), dir.path(), &error)) << error;
    std::vector<cardbuilder::SetListEntry> list;
    ASSERT_TRUE(cardbuilder::ReadSetLists(ImagesDir(), &list, &error)) << error;

    struct Layout {
        const char* file;
        int32_t w, h;
    };
    // Both archives come from the same set lists, so they must agree in sets, frame indexes and
    // kinds; the pictures differ in size.
    for (const Layout& layout : {Layout{"bitmap.arc", 480, 272}, Layout{"bitmap.800.arc", 800, 480}}) {
        SCOPED_TRACE(layout.file);
        BitmapArchive archive;
        ASSERT_TRUE(archive.OpenHostFile(dir / ("tavrin/app/" + std::string(layout.file))));
        EXPECT_EQ(archive.DirectoryCount(), static_cast<int32_t>(list.size()));
        for (const auto& entry : list) {
            SCOPED_TRACE(entry.name);
            const int32_t slot = archive.OpenSet(entry.name);
            ASSERT_GE(slot, 0);
            {
                // This hold has to end before CloseSet below, because closing waits until nobody
                // uses the set. The inner block sees to that.
                LockedImageSet set(&archive, slot);
                // The frame count is the highest listed index plus one, as indexes may have gaps:
                // a set listing 1, 3, 5 and 9 has 10 frames.
                ASSERT_EQ(set.get()->frames.size(), static_cast<size_t>(entry.frames.back().index + 1));
                BitmapArchive* saved = pgBitmapArchive;
                // DrawImage looks its slot up in the global archive, so this local one must be
                // installed before the slot can be drawn.
                pgBitmapArchive = &archive;
                for (const auto& sf : entry.frames) {
                    const ImageFrame* f = set.Frame(sf.index);
                    ASSERT_NE(f, nullptr);
                    EXPECT_EQ(f->kind, sf.kind) << sf.picture;
                    ASSERT_GT(f->width, 0);
                    Canvas c(layout.w, layout.h);
                    // Almost black but not 0, so that black pixels in a picture also count as a
                    // change.
                    const uint16_t background = 0x0841;
                    std::fill(c.buffer.begin(), c.buffer.end(), background);
                    c.surface.DrawImage(0, 0, slot, sf.index);
                    int changed = 0;
                    for (int32_t y = 0; y < f->height && y < c.h; ++y) {
                        for (int32_t x = 0; x < f->width && x < c.w; ++x) changed += c.At(x, y) != background;
                    }
                    EXPECT_GT(changed, 0) << sf.picture;
                    // Every frame also draws clipped at each edge.
                    c.surface.DrawImage(-f->width / 2, -f->height / 2, slot, sf.index);
                    c.surface.DrawImage(c.w - f->width / 2, c.h - f->height / 2, slot, sf.index);
                }
                pgBitmapArchive = saved;
            }
            // Freeing the slot after each set keeps one slot in use at a time, so a list with more
            // sets than there are slots can still be walked through.
            archive.CloseSet(slot);
        }
    }
    // The close button sits in the corner at each layout's size; the logos
    // fill the screen.
    BitmapArchive small, big;
    small.OpenHostFile(dir / "tavrin/app/bitmap.arc");
    big.OpenHostFile(dir / "tavrin/app/bitmap.800.arc");
    BitmapArchive* saved = pgBitmapArchive;
    int32_t w = 0, h = 0;
    // The slot comes from small directly but GetImageSize asks the global archive, so the two have
    // to be the same object; the same goes for big below.
    pgBitmapArchive = &small;
    GetImageSize(small.OpenSet("MENU"), 13, w, h);
    EXPECT_EQ(w, 44);
    EXPECT_EQ(h, 36);
    GetImageSize(small.OpenSet("LOGO"), 4, w, h);
    EXPECT_EQ(w, 480);
    pgBitmapArchive = &big;
    GetImageSize(big.OpenSet("MENU"), 13, w, h);
    EXPECT_EQ(w, 72);
    EXPECT_EQ(h, 60);
    GetImageSize(big.OpenSet("LOGO_BOX"), 2, w, h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 480);
    pgBitmapArchive = saved;
    // file_size throws if the file is absent, which fails the test as well, so this checks both
    // that the file exists and that it is not empty.
    EXPECT_TRUE(std::filesystem::file_size(dir / "tavrin/db/logo/logo.jpg") > 0);
    EXPECT_TRUE(std::filesystem::file_size(dir / "tavrin/db/logo/logo.800.jpg") > 0);
}

// The cases below spoil the pictures they are given, so they work on a copy. The target directory
// is created if needed, but its parent must exist.
void CopyImages(const std::filesystem::path& to) {
    std::filesystem::copy(ImagesDir(), to, std::filesystem::copy_options::recursive);
}

TEST(CardImagesTest, ABadSourceIsNamedAndNothingIsWritten) {
    test::TempDir dir;
    CopyImages(dir / "images");
    const std::filesystem::path arc = dir / "card/tavrin/app/bitmap.arc";
    std::filesystem::create_directories(arc.parent_path());
    // Stands for the output of an earlier run. Its exact bytes are compared after each case, to
    // show that a failed write does not replace or shorten it.
    std::ofstream(arc) << "earlier archive";
    struct Case {
        // The field named is text that the error must contain, so that the user learns which
        // source to mend.
        const char* what;
        std::function<void(const std::filesystem::path&)> damage;
        const char* named;
    };
    const Case cases[] = {
        {"a PNG that is not one",
         [](const std::filesystem::path& images) { std::ofstream(images / "800/close.png") << "not a picture"; },
         "800/close.png"},
        {"a missing picture",
         [](const std::filesystem::path& images) { std::filesystem::remove(images / "480/busy.png"); },
         "480/busy.png"},
        {"a set list error",
         [](const std::filesystem::path& images) { std::ofstream(images / "sets.txt", std::ios::app) << "\n5 7 close\n"; },
         "sets.txt"},
        {"a masked frame with soft alpha",
         [](const std::filesystem::path& images) {
             // The product mark has soft edges: as kind 1 it is refused.
             std::ofstream(images / "sets.txt", std::ios::app) << "\nset SOFT\n0 1 mark_product\n";
         },
         "mark_product.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir work;
        CopyImages(work / "images");
        c.damage(work / "images");
        std::string error;
        // The sources are fresh for each case but the target is shared. The first case spoils just
        // an 800 picture, and still the 480 archive must stay as it was: sources have to be
        // checked before the first output is replaced.
        EXPECT_FALSE(cardbuilder::WriteCardImages(work / "images", dir / "card", &error));
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
        EXPECT_EQ(test::ReadFileBytes(arc), (std::vector<uint8_t>{'e', 'a', 'r', 'l', 'i', 'e', 'r', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e'}));
        EXPECT_FALSE(std::filesystem::exists(dir / "card/tavrin/app/bitmap.800.arc"));
        EXPECT_FALSE(std::filesystem::exists(dir / "card/tavrin/db/logo/logo.jpg"));
    }
}

TEST(CardImagesTest, SetListErrors) {
    // A list has lines "set NAME", each followed by frame lines of index, kind and picture name.
    const char* bad[] = {
        "0 0 close\n",                       // a frame before any set
        "set A\nset A\n",                    // a set twice
        "set A\n3 0 x\n2 0 y\n",             // indexes must rise
        "set A\n3 9 x\n",                    // no kind 9
        "set A\n3 0 ../x\n",                 // plain names only
        "set A B\n",
        "set A\nx 0 y\n",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        std::vector<cardbuilder::SetListEntry> list;
        std::string error;
        EXPECT_FALSE(cardbuilder::ParseSetList(text, &list, &error));
        EXPECT_NE(error.find("line"), std::string::npos);
    }
    std::vector<cardbuilder::SetListEntry> list;
    // Comment and blank lines are skipped, a set's first index need not be 0, and the error
    // pointer may be null, at least when the text is good.
    ASSERT_TRUE(cardbuilder::ParseSetList("# c\nset A\n2 1 x\n\nset B\n0 2 y\n", &list, nullptr));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].frames[0].index, 2);
    EXPECT_EQ(list[1].frames[0].kind, 2u);
}

TEST(CardImagesTest, LaterSetListsAddFramesAndNewSets) {
    test::TempDir dir;
    std::ofstream(dir / "sets.txt") << "set A\n1 0 a1\n5 0 a5\nset B\n0 0 b0\n";
    std::ofstream(dir / "sets-zz.txt") << "set C\n2 1 c2\n";
    // This list reopens set A from sets.txt. Its frames 3 and 9 have to be merged in by index,
    // between and after 1 and 5, because the rest of the code relies on rising indexes.
    std::ofstream(dir / "sets-map.txt") << "set A\n3 1 a3\n9 2 a9\n";
    std::ofstream(dir / "other.txt") << "set D\n0 0 d0\n";  // not a set list
    std::vector<cardbuilder::SetListEntry> list;
    std::string error;
    ASSERT_TRUE(cardbuilder::ReadSetLists(dir.path(), &list, &error)) << error;
    // Set D is missing from the result, since other.txt does not have the name of a set list.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "A");
    EXPECT_EQ(list[1].name, "B");
    EXPECT_EQ(list[2].name, "C");
    std::vector<int> indexes;
    for (const auto& f : list[0].frames) indexes.push_back(f.index);
    EXPECT_EQ(indexes, (std::vector<int>{1, 3, 5, 9}));
    EXPECT_EQ(list[0].frames[1].picture, "a3");

    // A frame given twice names both lists.
    std::ofstream(dir / "sets-zz.txt", std::ios::app) << "set A\n5 0 again\n";
    EXPECT_FALSE(cardbuilder::ReadSetLists(dir.path(), &list, &error));
    EXPECT_NE(error.find("sets.txt"), std::string::npos) << error;
    EXPECT_NE(error.find("sets-zz.txt"), std::string::npos) << error;
    // An error inside a later list names that list.
    std::ofstream(dir / "sets-zz.txt") << "3 0 x\n";
    EXPECT_FALSE(cardbuilder::ReadSetLists(dir.path(), &list, &error));
    EXPECT_NE(error.find("sets-zz.txt"), std::string::npos) << error;
}

TEST(CardImagesTest, ArchiveWriterLimits) {
    // One set more than the 68 that the directory can hold.
    std::vector<ArchiveSet> sets(69, ArchiveSet{"S", {}});
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(cardbuilder::EncodeImageArchive(sets, &bytes, &error));
    // 52 characters would leave no room for the terminating zero in the 52-byte name field, while
    // 51 just fit. A set without frames is accepted.
    EXPECT_FALSE(cardbuilder::EncodeImageArchive({{std::string(52, 'N'), {}}}, &bytes, &error));
    EXPECT_TRUE(cardbuilder::EncodeImageArchive({{std::string(51, 'N'), {}}}, &bytes, &error));
    // Three pixels for a 2 x 2 frame: the writer compares the pixel count with the sizes, so a
    // wrong count is refused before it can reach an archive.
    cardbuilder::ArchiveFrame wrong = test::Frame16(2, 2, {1, 2, 3});
    EXPECT_FALSE(cardbuilder::EncodeImageArchive({{"S", {wrong}}}, &bytes, &error));
}

}  // namespace
}  // namespace nav
