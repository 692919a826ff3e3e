// Damaged and truncated containers: every one gives an error code or a
// failed read, never a crash or an overrun (the sanitizers watch).
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "nav/cardbuilder/container_writer.h"
#include "nav/cardbuilder/layer_writer.h"
#include "nav/core/byte_reader.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/map_layer.h"
#include "nav/mapdb/mapdb_errors.h"
#include "nav/platform/debug_out.h"
#include "nav/test/named_code.h"
#include "nav/test/container_bytes.h"
#include "nav/test/temp_dir.h"

// A refused multi-terabyte allocation must come back as null so the -104
// path can be tested under the sanitizers too.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }

namespace nav {
namespace {

using cardbuilder::ContainerLayout;
using cardbuilder::ContainerOptions;
using cardbuilder::ContainerWriter;
using MapCode = test::NamedCode<MapErrorName>;

// A bit-map container of two sections of two pages (512 bytes each), the
// first section plain noise, the second zlib.
std::vector<uint8_t> GoodFile(ContainerLayout layout = ContainerLayout::kBitMap) {
    // The offsets used by the damage below follow from these sizes. Header and page table take
    // 4096 bytes each, so page data starts at 8192. Four 4-byte page offsets stand at 4096 to
    // 4108, and the bit map follows at 4096 + 16. Section 1 starts with page 2, at 8192 + 1024,
    // because the two noise pages before it are stored plainly.
    ContainerOptions o;
    o.layout = layout;
    o.pageShift = 9;
    ContainerWriter w(o);
    w.AddSection(test::NoiseBytes(1, 1024));
    w.AddSection(test::PatternBytes(2, 1024));
    return w.Build();
}

// Not bounds-checked: the caller must make sure that f holds at least at + 4 bytes.
void Put32(std::vector<uint8_t>& f, size_t at, uint32_t v) { PutU32le(f.data() + at, v); }

struct OpenCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    int expected;
};

TEST(ContainerErrors, DamagedHeadersAreRefused) {
    // The section table starts at 536 with 16 bytes per entry, so 222 entries end at 4088 and 223
    // would end at 4104, past the 4096-byte header. With 1000 pages the offsets take 4000 bytes
    // and the bit map 125, more than one table page; with 1024 the offsets alone fill it. Sums
    // must not wrap in 32 bits: first page 0xFFFFFFFF plus 2 pages gives 1, which would look like
    // a valid end below the page count of 4.
    const std::vector<OpenCase> cases = {
        {"empty file", [](auto& f) { f.clear(); }, -101},
        {"short header", [](auto& f) { f.resize(4095); }, -101},
        {"bad magic at 0", [](auto& f) { f[0] ^= 1; }, -101},
        {"bad magic at 4092", [](auto& f) { f[4095] ^= 0x80; }, -101},
        {"no sections", [](auto& f) { Put32(f, 512, 0); }, -101},
        {"section table past the header", [](auto& f) { Put32(f, 512, 223); }, -101},
        {"page shift 32", [](auto& f) { Put32(f, 520, 32); }, -101},
        {"page shift low byte 200", [](auto& f) { Put32(f, 520, 0x1C8); }, -101},
        {"offsets and bit map overflow T pages", [](auto& f) { Put32(f, 516, 1000); }, -101},
        {"table pages beyond the file", [](auto& f) { Put32(f, 524, 50); }, -101},
        {"table pages wrap 32 bits", [](auto& f) { Put32(f, 524, 0xFFFFFFFF); }, -101},
        {"offsets fill T pages, bit map past them", [](auto& f) { Put32(f, 516, 1024); }, -101},
        {"section beyond the page count", [](auto& f) { Put32(f, 536 + 16, 3); }, -101},
        {"section first page wraps", [](auto& f) { Put32(f, 536, 0xFFFFFFFF); }, -101},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so that damage does not add up from one case to the next.
        std::vector<uint8_t> file = GoodFile();
        c.damage(file);
        // Capture has to be on before the open, because the refusal is logged during it.
        platform::SetDebugCapture(20);
        ContainerFile f(1);
        EXPECT_EQ(MapCode{f.OpenMemory(file, "bad.zfs")}, MapCode{c.expected});
        EXPECT_FALSE(f.isOpen());
        // Every refusal names the file in the debug log.
        EXPECT_NE(platform::GetDebugCapture().find("bad.zfs"), std::string::npos);
        platform::SetDebugCapture(0);
    }
}

TEST(ContainerErrors, TableFreeFileMayNotClaimMorePagesThanItHolds) {
    ContainerOptions o;
    o.layout = ContainerLayout::kNoTable;
    o.pageShift = 9;
    ContainerWriter w(o);
    w.AddSection(test::PatternBytes(1, 1024));
    std::vector<uint8_t> file = w.Build();
    // The page count and the section's own count are raised together, so the section still fits
    // the header and only the file size can give the claim away: three pages would end at 4096 +
    // 1536 = 5632, but the file has 5120 bytes.
    Put32(file, 516, 3);
    Put32(file, 536 + 4, 3);
    ContainerFile f(1);
    EXPECT_EQ(f.OpenMemory(file), -101);
}

TEST(ContainerErrors, MissingFileIsLoggedAndGives105) {
    test::TempDir dir;
    platform::SetDebugCapture(10);
    ContainerFile f(1);
    EXPECT_EQ(f.OpenHostFile(dir / "none.zfs"), -105);
    EXPECT_NE(platform::GetDebugCapture().find("none.zfs : GetLastError no ("), std::string::npos);
    platform::SetDebugCapture(0);
    EXPECT_EQ(f.OpenHostFile(dir.path()), -105);  // a folder is no file
    EXPECT_EQ(f.OpenSource(nullptr, "none"), -105);
}

TEST(ContainerErrors, UnallocatableTableGives104) {
    // Pages of 2 GiB and 100000 scratch buffers: more than the address space.
    std::vector<uint8_t> file = GoodFile();
    // 31 is the largest shift the header check lets through, as 32 gives -101. 2^31 bytes times
    // 100000 buffers is about 2.1e14 bytes.
    Put32(file, 520, 31);
    // With no pages in the header or in either section, the huge page size contradicts nothing
    // else, and the open gets as far as the allocation instead of stopping at -101.
    Put32(file, 516, 0);
    Put32(file, 536 + 4, 0);
    Put32(file, 536 + 16, 0);
    Put32(file, 536 + 20, 0);
    ContainerFile f(100000);
    EXPECT_EQ(f.OpenMemory(file), -104);
}

struct ReadCase {
    const char* name;
    ContainerLayout layout;
    std::function<void(std::vector<uint8_t>&)> damage;
    // The page counts from the start of its section: section 1, page 1 is page 3 of the file, with
    // its offset at 4096 + 12.
    uint32_t section, page;
};

TEST(ContainerErrors, DamagedPagesFailTheRead) {
    const uint32_t dataStart = 8192;
    // A page's stored size is the next page's offset minus its own; the last page ends at the
    // end-of-data field at 528. Moving one entry therefore changes the size of a page: 513 at 4096
    // + 4 makes page 0 one byte too long, 500 makes it 12 bytes short, and 10 at 528 ends the last
    // page before it begins.
    const std::vector<ReadCase> cases = {
        {"offsets run backwards", ContainerLayout::kBitMap,
         [](auto& f) { Put32(f, 4096 + 4, 2000); }, 0, 1},
        {"stored page larger than a page", ContainerLayout::kBitMap,
         [](auto& f) { Put32(f, 4096 + 4, 513); }, 0, 0},
        {"zlib stream larger than a page", ContainerLayout::kBitMap,
         [](auto& f) {
             // Both ends of page 1 move, so its offsets still run forwards but span 600 bytes,
             // more than the 512 of a page.
             Put32(f, 4096 + 4, 600);
             Put32(f, 4096 + 8, 1200);
             f[4096 + 16] |= 1;
         },
         0, 1},
        {"broken zlib stream", ContainerLayout::kBitMap,
         [dataStart](auto& f) { f[dataStart + 1024 + 2] ^= 0xFF; }, 1, 0},
        {"compressed flag on a plain page", ContainerLayout::kBitMap,
         [](auto& f) { f[4096 + 16] |= 1; }, 0, 0},
        {"page data cut off", ContainerLayout::kBitMap, [](auto& f) { f.resize(f.size() - 3); }, 1, 1},
        {"end of data before the last page", ContainerLayout::kBitMap,
         [](auto& f) { Put32(f, 528, 10); }, 1, 1},
        {"flagged: page beyond the end of the file", ContainerLayout::kFlaggedOffset,
         [](auto& f) {
             // Bit 31 is the compression flag, which leaves the offset 0x7FFFFF00. The end-of-data
             // field is set 100 bytes above it, so the size looks plausible and only the position
             // is wrong.
             Put32(f, 4096 + 12, 0xFFFFFF00);
             Put32(f, 528, 0x7FFFFF00 + 100);
         },
         1, 1},
        {"flagged: inflated page too big", ContainerLayout::kFlaggedOffset,
         [](auto& f) { Put32(f, 520, 8); }, 1, 0},
        // A page that does not fill its 512 bytes would leave the end of
        // the caller's buffer (a cache block) holding an older page.
        {"plain page shorter than a page", ContainerLayout::kBitMap,
         [](auto& f) { Put32(f, 4096 + 4, 500); }, 0, 0},
        {"zlib stream of less than a page", ContainerLayout::kBitMap,
         [dataStart](auto& f) {
             // The last stream is replaced by a valid one that inflates to 256 bytes. The
             // end-of-data field is moved to match, so nothing but the inflated size is at fault.
             const uint32_t at = ByteReader(f.data(), f.size()).u32leAt(4096 + 12);
             const std::vector<uint8_t> half = test::PatternBytes(3, 256);
             const std::vector<uint8_t> z = cardbuilder::DeflatePage(half);
             f.resize(dataStart + at);
             f.insert(f.end(), z.begin(), z.end());
             Put32(f, 528, at + static_cast<uint32_t>(z.size()));
         },
         1, 1},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = GoodFile(c.layout);
        c.damage(file);
        ContainerFile f(1);
        // The open has to succeed: page offsets are judged when a page is read, not here.
        ASSERT_EQ(f.OpenMemory(file), 0);
        std::vector<uint8_t> page(512, 0);
        EXPECT_EQ(f.ReadSectionPage(c.section, c.page, 1, page.data()), -1);
    }
}

// A plain page needs no scratch buffer, while a zlib page does. With none to wait for, the read
// has to fail at once or it would hang.
TEST(ContainerErrors, ZeroScratchBuffersFailCompressedReadsInsteadOfWaiting) {
    ContainerFile f(0);
    ASSERT_EQ(f.OpenMemory(GoodFile()), 0);
    std::vector<uint8_t> page(512);
    EXPECT_EQ(f.ReadSectionPage(0, 0, 1, page.data()), 1);   // plain
    EXPECT_EQ(f.ReadSectionPage(1, 0, 1, page.data()), -1);  // zlib
}

// Random damage anywhere in a small map: opening and reading every page,
// layer block and tile must end in error codes, never in a crash or an
// access outside a buffer (the sanitizers check the latter).
TEST(ContainerErrors, RandomDamageNeverCrashes) {
    cardbuilder::BlockLayerWriter layer("layer");
    // Block numbers run from 0 to 703 in steps of 37, leaving gaps for the lookups below to miss.
    for (uint32_t t = 0; t < 20; ++t) layer.SetBlock(t * 37, test::PatternBytes(t, 8 + 24 * t));
    cardbuilder::TileIndexWriter tiles;
    for (int16_t t = 0; t < 20; ++t) tiles.AddTile({static_cast<int16_t>(t % 5), static_cast<int16_t>(t / 5), {}, {}});
    std::vector<std::vector<uint8_t>> goods;
    for (const ContainerLayout l :
         {ContainerLayout::kBitMap, ContainerLayout::kFlaggedOffset, ContainerLayout::kNoTable}) {
        ContainerOptions o;
        o.layout = l;
        o.pageShift = 9;
        ContainerWriter w(o);
        w.AddSection(tiles.Build());
        w.AddSection(layer.Build());
        w.AddSection(test::NoiseBytes(9, 700));
        goods.push_back(w.Build());
    }
    // A fixed seed gives the same damage in each run, so a failure can be repeated.
    std::mt19937 rng(99);
    int layersRead = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> file = goods[static_cast<size_t>(round) % goods.size()];
        const int kind = static_cast<int>(rng() % 3);
        if (kind == 0) {
            file.resize(rng() % file.size());
        } else {
            // Header and table bytes are where damage steers the reader.
            const size_t span = kind == 1 ? std::min<size_t>(file.size(), 8192) : file.size();
            // Bytes may be hit twice or get their old value back, so a round can leave the file
            // nearly whole.
            for (int k = 0; k < 4; ++k) file[rng() % span] = static_cast<uint8_t>(rng());
        }
        ContainerFile f(1);
        if (f.OpenMemory(file) != 0) continue;
        // Sized from the header just opened, as damage may have changed the page shift.
        std::vector<uint8_t> page(f.pageSize());
        for (uint32_t s = 0; s < f.header().sectionCount; ++s) {
            for (uint32_t p = 0; p < f.header().sections[s].pageCount; ++p) {
                // The result is ignored on purpose: a page may read or fail, as long as it stays
                // inside the buffer.
                f.ReadSectionPage(s, p, 1, page.data());
            }
        }
        MapDb db;
        if (db.Open(&f, 1 << 16) != 0) continue;
        TileIndex index;
        index.OpenSection(&db, 0);
        MapLayer l;
        if (l.OpenIndexed(&index, &db, 1, false) != 0) continue;
        ++layersRead;
        // Steps of 7 from -1 meet the stored blocks 111, 370 and 629, many gaps, and numbers
        // beyond the last block.
        for (int32_t t = -1; t < 800; t += 7) l.LoadBlock(t, 0, 0);
        for (int32_t t = -1; t < 25; ++t) l.LoadTileNo(t);
        for (int32_t x = -1; x < 6; ++x) index.FindTile(x, 2);
    }
    // Most damage leaves the file open: the readers behind it were tried.
    EXPECT_GT(layersRead, 100);
}

}  // namespace
}  // namespace nav
