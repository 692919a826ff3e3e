/*
 * Builds containers with the card builder's ContainerWriter and checks that ContainerFile reads
 * the same bytes back, in the bit-map, flagged-offset and table-free layouts. BuildThreeSections
 * supplies both the file and the page contents expected from it, and the parameterised test
 * compares them page by page. Other tests pin the header and table bytes, the writer's size limit,
 * device paths and the sharing of scratch buffers between threads. A file has to be opened before
 * its header or pages are used, and the constructor argument sets how many scratch buffers its
 * compressed reads share.
 */
#include "nav/mapdb/container_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "nav/cardbuilder/container_writer.h"
#include "nav/core/byte_reader.h"
#include "nav/platform/device_fs.h"
#include "nav/test/container_bytes.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

using cardbuilder::ContainerLayout;
using cardbuilder::ContainerOptions;
using cardbuilder::ContainerWriter;
using cardbuilder::PageCoding;
using test::NoiseBytes;
using test::PatternBytes;

struct Built {
    std::vector<std::vector<uint8_t>> sections;  // the bytes put in, padded to pages
    std::vector<uint8_t> file;
};

// Three sections: two pattern pages, one empty section, and a section of a
// pattern page, a noise page (stored plainly) and a pattern page.
Built BuildThreeSections(ContainerOptions options) {
    ContainerWriter w(options);
    // Taken from the writer, so that the same sections can be built for whatever page shift the
    // options carry.
    const size_t page = w.pageSize();
    Built b;
    b.sections.push_back(PatternBytes(1, 2 * page));
    b.sections.push_back({});
    std::vector<uint8_t> mixed = PatternBytes(2, page);
    const std::vector<uint8_t> noise = NoiseBytes(3, page);
    mixed.insert(mixed.end(), noise.begin(), noise.end());
    // Half a page, so the section ends in the middle of its third page and the writer has to pad
    // it. The file then has 2 + 0 + 3 = 5 pages.
    const std::vector<uint8_t> tail = PatternBytes(4, page / 2);
    mixed.insert(mixed.end(), tail.begin(), tail.end());
    b.sections.push_back(mixed);
    for (auto& s : b.sections) w.AddSection(s);
    // The expected bytes are padded only after the writer has taken the short section. Padding
    // them earlier would hide whether the writer fills the last page with zeros itself.
    b.sections[2].resize(3 * page, 0);
    b.file = w.Build();
    return b;
}

struct LayoutCase {
    const char* name;
    ContainerLayout layout;
    uint8_t pageShift;
    bool flagged;
    // Of the five pages only the noise page stays plain, which leaves 4. The table-free layout has
    // nowhere to mark compression, so there it is 0.
    uint64_t inflated;  // pages stored as zlib streams
};

class ContainerLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ContainerLayouts, EveryPageReadsBackAsWritten) {
    const LayoutCase& c = GetParam();
    ContainerOptions o;
    o.layout = c.layout;
    o.pageShift = c.pageShift;
    const Built b = BuildThreeSections(o);
    ContainerFile f(2);
    ASSERT_EQ(f.OpenMemory(b.file), 0);
    EXPECT_EQ(f.flaggedLayout(), c.flagged);
    EXPECT_EQ(f.header().sectionCount, 3u);
    EXPECT_EQ(f.header().pageCount, 5u);
    // Header and table are counted in units of 4096 bytes whatever the page shift: one table page
    // puts the data at 8192 even with 512-byte pages.
    EXPECT_EQ(f.pageDataStart(), (f.header().tablePages + 1) * 4096);
    const uint32_t page = f.pageSize();
    for (uint32_t s = 0; s < 3; ++s) {
        const uint32_t pages = f.header().sections[s].pageCount;
        for (uint32_t p = 0; p < pages; ++p) {
            // Filled with a value other than zero, so that a padded tail the reader did not write
            // would show up.
            std::vector<uint8_t> got(page, 0xEE);
            ASSERT_EQ(f.ReadSectionPage(s, p, 1, got.data()), 1) << s << "/" << p;
            const std::vector<uint8_t> want(b.sections[s].begin() + p * page,
                                            b.sections[s].begin() + (p + 1) * page);
            EXPECT_EQ(got, want) << s << "/" << p;
        }
        // A page number not below the section's count is out of range.
        std::vector<uint8_t> none(page);
        // For the empty section this is page 0, so a section without pages refuses its very first
        // one.
        EXPECT_EQ(f.ReadSectionPage(s, pages, 1, none.data()), -1);
    }
    // Has to come before the multi-page read below, which inflates pages again and would raise the
    // count.
    EXPECT_EQ(f.stats().pagesInflated, c.inflated);
    // Several pages in one call, clipped to what the section holds.
    std::vector<uint8_t> all(5 * page, 0);
    // Section 2 has three pages, so from page 1 on only two of the five asked for exist. The
    // return value is the number of pages read.
    ASSERT_EQ(f.ReadSectionPage(2, 1, 5, all.data()), 2);
    EXPECT_TRUE(std::equal(all.begin(), all.begin() + 2 * page, b.sections[2].begin() + page));
    EXPECT_EQ(f.ReadSectionPage(3, 0, 1, all.data()), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ContainerLayouts,
    ::testing::Values(LayoutCase{"BitMap4k", ContainerLayout::kBitMap, 12, false, 4},
                      LayoutCase{"BitMap512", ContainerLayout::kBitMap, 9, false, 4},
                      LayoutCase{"Flagged4k", ContainerLayout::kFlaggedOffset, 12, true, 4},
                      LayoutCase{"Flagged1k", ContainerLayout::kFlaggedOffset, 10, true, 4},
                      LayoutCase{"NoTable", ContainerLayout::kNoTable, 12, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ContainerFile, OnlyLayoutBytes1And2SelectFlaggedOffsets) {
    struct Row {
        int a, b;
        bool flagged;
    };
    // One matching byte is not enough: 1/0 and 0/2 each share a byte with 1/2 and still mean the
    // bit map, as does the swapped pair 2/1.
    for (const Row r : {Row{1, 2, true}, Row{2, 0, false}, Row{1, 0, false}, Row{0, 2, false},
                        Row{2, 1, false}}) {
        SCOPED_TRACE(::testing::Message() << r.a << "/" << r.b);
        ContainerOptions o;
        // The contents follow the layout the reader is expected to choose; the two overrides
        // change only the bytes that announce it.
        o.layout = r.flagged ? ContainerLayout::kFlaggedOffset : ContainerLayout::kBitMap;
        o.layoutByteA = r.a;
        o.layoutByteB = r.b;
        const Built b = BuildThreeSections(o);
        ContainerFile f(1);
        ASSERT_EQ(f.OpenMemory(b.file), 0);
        EXPECT_EQ(f.flaggedLayout(), r.flagged);
        std::vector<uint8_t> got(f.pageSize());
        // Page 1 is compressed and has an offset above zero, so taking the flag bit for part of
        // the offset, or the reverse, would make this read fail.
        ASSERT_EQ(f.ReadSectionPage(0, 1, 1, got.data()), 1);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), b.sections[0].begin() + f.pageSize()));
    }
}

TEST(ContainerFile, InTheBitMapLayoutBit31BelongsToTheOffset) {
    ContainerOptions o;
    o.layout = ContainerLayout::kFlaggedOffset;
    Built b = BuildThreeSections(o);
    // Read as the bit-map layout, the flag becomes part of a huge offset
    // and the bytes after the offsets are taken as the bit map.
    b.file[4] = 2;
    b.file[5] = 0;
    ContainerFile f(1);
    // Opening still works, since the offsets are not examined until a page is read.
    ASSERT_EQ(f.OpenMemory(b.file), 0);
    EXPECT_FALSE(f.flaggedLayout());
    std::vector<uint8_t> got(f.pageSize());
    EXPECT_EQ(f.ReadSectionPage(0, 1, 1, got.data()), -1);
}

// The writer refuses page data its offsets cannot address rather than cut
// the offsets (in the flagged layout bit 31 is the compression flag). The
// real limits, 2 GiB and 4 GiB - 1, are forced down to four noise pages.
TEST(ContainerWriterLimits, PageDataBeyondTheLimitIsRefusedAndNothingWritten) {
    struct Case {
        ContainerLayout layout;
        uint64_t limit;
        size_t pages;
        bool written;
    };
    // The limit itself is still allowed: four pages of 512 bytes make 2048, which passes at 2048
    // and fails at 2047. The table-free layout has no offsets, yet keeps to the limit as well.
    const Case cases[] = {
        {ContainerLayout::kFlaggedOffset, 4 * 512, 4, true},
        {ContainerLayout::kFlaggedOffset, 4 * 512, 5, false},
        {ContainerLayout::kBitMap, 4 * 512, 4, true},
        {ContainerLayout::kBitMap, 4 * 512 - 1, 4, false},
        {ContainerLayout::kNoTable, 4 * 512, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.layout) << " " << c.limit << " " << c.pages);
        ContainerOptions o;
        o.layout = c.layout;
        o.pageShift = 9;
        o.dataLimit = c.limit;
        ContainerWriter w(o);
        // Pages stored plainly make the data size exact; compressed pages would slip under the
        // limit.
        w.AddSection(NoiseBytes(5, c.pages * 512));  // noise stays plain
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_EQ(w.Build(&bytes, &error), c.written) << error;
        test::TempDir dir;
        // WriteFile has to refuse by itself and must not leave an empty or partial file behind,
        // which the next line checks.
        EXPECT_EQ(w.WriteFile(dir / "map.zfs", &error), c.written);
        EXPECT_EQ(std::filesystem::exists(dir / "map.zfs"), c.written);
        if (c.written) {
            ContainerFile f(1);
            ASSERT_EQ(f.OpenMemory(bytes), 0);
            std::vector<uint8_t> got(512);
            // The last page is the one closest to the limit, so its offset is the largest the file
            // needs.
            EXPECT_EQ(f.ReadSectionPage(0, static_cast<uint32_t>(c.pages - 1), 1, got.data()), 1);
        } else {
            EXPECT_NE(error.find("holds at most " + std::to_string(c.limit)), std::string::npos) << error;
        }
    }
}

TEST(ContainerFile, PageTableBytesMatchTheFormat) {
    // Two pages: a zlib page and a plain noise page, bit-map layout.
    ContainerOptions o;
    o.pageShift = 9;
    ContainerWriter w(o);
    std::vector<uint8_t> bytes = PatternBytes(5, 512);
    const std::vector<uint8_t> noise = NoiseBytes(6, 512);
    bytes.insert(bytes.end(), noise.begin(), noise.end());
    w.AddSection(bytes);
    const std::vector<uint8_t> file = w.Build();
    // Computed with the writer's own function instead of a fixed number, because the compressed
    // size may differ between zlib versions.
    const uint32_t zlibSize = static_cast<uint32_t>(cardbuilder::DeflatePage(PatternBytes(5, 512)).size());
    ASSERT_EQ(file.size(), 8192 + zlibSize + 512);
    EXPECT_EQ(GetU32le(file.data() + 512), 1u);        // sections
    EXPECT_EQ(GetU32le(file.data() + 516), 2u);        // pages
    EXPECT_EQ(GetU32le(file.data() + 520), 9u);        // page shift
    EXPECT_EQ(GetU32le(file.data() + 524), 1u);        // table pages
    EXPECT_EQ(GetU32le(file.data() + 528), zlibSize + 512);
    EXPECT_EQ(GetU32le(file.data() + 4096), 0u);       // offset of page 0
    EXPECT_EQ(GetU32le(file.data() + 4100), zlibSize);  // offset of page 1
    EXPECT_EQ(file[4104], 0x01);                       // only page 0 compressed
    EXPECT_EQ(file[8192], 0x78);                       // zlib stream header

    // Read back from a host file as the tools and the device do.
    test::TempDir dir;
    const auto path = dir.WriteFile("two.zfs", file);
    ContainerFile f(1);
    ASSERT_EQ(f.OpenHostFile(path), 0);
    EXPECT_TRUE(f.IsPageCompressed(0));
    EXPECT_FALSE(f.IsPageCompressed(1));
    // Offset of page 1 minus offset of page 0.
    EXPECT_EQ(f.GetPageSpan(0), zlibSize);
    // The last page takes its size from the end-of-data field.
    EXPECT_EQ(f.GetPageSpan(1), 512);
}

TEST(ContainerFile, TableFreeFileReadsPlainPagesAt4096) {
    ContainerOptions o;
    o.layout = ContainerLayout::kNoTable;
    o.pageShift = 10;
    ContainerWriter w(o);
    // 3000 bytes fill two pages of 1024 and 952 bytes of a third, which is padded to make 3072.
    w.AddSection(PatternBytes(7, 3000));
    const std::vector<uint8_t> raw = w.Build();
    ASSERT_EQ(raw.size(), 4096u + 3 * 1024);
    // No scratch buffers are needed, because this layout has no compressed pages.
    ContainerFile f(0);
    ASSERT_EQ(f.OpenMemory(raw), 0);
    EXPECT_EQ(f.header().tablePages, 0u);
    EXPECT_EQ(f.pageDataStart(), 4096u);
    std::vector<uint8_t> got(1024);
    ASSERT_EQ(f.ReadSectionPage(0, 2, 1, got.data()), 1);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), raw.begin() + 4096 + 2048));
}

TEST(ContainerFile, HeaderFieldsAreDecoded) {
    ContainerOptions o;
    o.regionCode = "eu";
    // The values of the fields set here all differ, and some are negative, so swapped fields or a
    // lost sign would be noticed.
    o.editionTag = "Q7310E4F-2";
    o.defaultPlace = 77;
    o.originLon = -500000;
    o.originLat = 4500000;
    o.lowerLeftLon = -1000;
    o.lowerLeftLat = 2000;
    o.upperRightLon = 3000;
    o.upperRightLat = 4000;
    o.startLon = 5;
    o.startLat = -6;
    ContainerWriter w(o);
    w.AddSection(PatternBytes(1, 10));
    ContainerFile f(1);
    ASSERT_EQ(f.OpenMemory(w.Build()), 0);
    const ContainerHeader& h = f.header();
    EXPECT_EQ(h.layoutA, 2);
    EXPECT_EQ(h.layoutB, 0);
    EXPECT_EQ(h.regionCode, "eu");
    EXPECT_EQ(h.editionTag, "Q7310E4F-2");
    EXPECT_EQ(h.defaultPlace, 77u);
    EXPECT_EQ(h.originLon, -500000);
    EXPECT_EQ(h.originLat, 4500000);
    EXPECT_EQ(h.lowerLeftLon, -1000);
    EXPECT_EQ(h.upperRightLat, 4000);
    EXPECT_EQ(h.startLat, -6);
    EXPECT_EQ(f.headerBytes().size(), 4096u);
}

TEST(ContainerFile, OpensDevicePathsUnderTheRoot) {
    test::TempDir dir;
    ContainerWriter w;
    w.AddSection(PatternBytes(1, 100));
    dir.WriteFile("Tavrin/DB/navimap.zfs", w.Build());
    // The root is shared by the whole process: it must be set before a device path is opened and
    // cleared afterwards, or later tests would resolve their paths under a deleted folder.
    ASSERT_TRUE(platform::DeviceFs::SetRoot(dir.path()));
    ContainerFile f(1);
    // Backslashes and a different letter case must still find the file written above.
    EXPECT_EQ(f.Open("\\tavrin\\db\\NAVIMAP.ZFS"), 0);
    ContainerFile g(1);
    EXPECT_EQ(g.Open("\\tavrin\\db\\missing.zfs"), -105);
    platform::DeviceFs::ClearRoot();
}

TEST(ContainerFile, ThreadsShareOneScratchBuffer) {
    test::TempDir dir;
    ContainerOptions o;
    o.pageShift = 10;
    ContainerWriter w(o);
    std::vector<uint8_t> bytes;
    for (uint32_t p = 0; p < 16; ++p) {
        const auto page = PatternBytes(p, 1024);
        bytes.insert(bytes.end(), page.begin(), page.end());
    }
    w.AddSection(bytes);
    // One scratch buffer for four threads, so compressed reads have to take turns. Two threads
    // using it at once would mix up their pages.
    ContainerFile f(1);
    ASSERT_EQ(f.OpenHostFile(test::WriteContainer(dir, "s.zfs", w)), 0);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::vector<uint8_t> got(1024);
            for (int i = 0; i < 200; ++i) {
                // Each thread starts one page further on, so that threads in step read different
                // pages and a mix-up gives wrong bytes.
                const uint32_t p = static_cast<uint32_t>((i + t) % 16);
                if (f.ReadSectionPage(0, p, 1, got.data()) != 1 || got != PatternBytes(p, 1024)) ++wrong;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    // 4 threads times 200 reads. Each read inflates its page again, as this class keeps no
    // inflated pages.
    EXPECT_EQ(f.stats().pagesInflated, 800u);
}

}  // namespace
}  // namespace nav
