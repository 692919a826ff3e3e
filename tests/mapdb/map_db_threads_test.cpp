// Many readers on one database: each page is read and inflated once while
// cached, and every thread sees the right bytes.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstring>
#include <thread>
#include <vector>

#include "nav/cardbuilder/container_writer.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/map_db.h"
#include "nav/test/container_bytes.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

constexpr uint32_t kThreadsPage = 4096;
constexpr int kThreads = 8;

std::filesystem::path BuildPages(const test::TempDir& dir, uint32_t pages, uint8_t shift = 12) {
    cardbuilder::ContainerOptions o;
    o.pageShift = shift;
    cardbuilder::ContainerWriter w(o);
    std::vector<uint8_t> bytes;
    for (uint32_t p = 0; p < pages; ++p) {
        const auto page = test::PatternBytes(p, size_t{1} << shift);
        bytes.insert(bytes.end(), page.begin(), page.end());
    }
    w.AddSection(bytes);
    return test::WriteContainer(dir, "map.zfs", w);
}

TEST(MapDbThreads, SamePageByEightThreadsIsInflatedOnce) {
    // Large pages take long enough to inflate that the threads meet on
    // the page being filled.
    constexpr uint32_t kBigPage = 1u << 16;
    test::TempDir dir;
    ContainerFile file(4);
    ASSERT_EQ(file.OpenHostFile(BuildPages(dir, 4, 16)), 0);
    const std::vector<uint8_t> want = test::PatternBytes(2, kBigPage);
    for (int round = 0; round < 20; ++round) {
        MapDb db;
        ASSERT_EQ(db.Open(&file, 8 * kBigPage), 0);
        const uint64_t before = file.stats().pagesInflated;
        std::barrier start(kThreads);
        std::atomic<int> wrong{0};
        std::atomic<int> fresh{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                start.arrive_and_wait();
                bool isNew = false;
                uint8_t* p = db.FetchMainPage(0, 2, nullptr, &isNew);
                if (!p || std::memcmp(p, want.data(), kBigPage) != 0) ++wrong;
                if (isNew) ++fresh;
                db.ReleaseMainPage(p);
            });
        }
        for (auto& t : threads) t.join();
        EXPECT_EQ(wrong.load(), 0);
        EXPECT_EQ(fresh.load(), kThreads);  // each got a user of its own
        EXPECT_EQ(file.stats().pagesInflated - before, 1u);
    }
}

TEST(MapDbThreads, ReadersOnASmallCacheAlwaysSeeTheirPage) {
    test::TempDir dir;
    constexpr uint32_t kPages = 24;
    ContainerFile file(2);
    ASSERT_EQ(file.OpenHostFile(BuildPages(dir, kPages)), 0);
    MapDb db;
    // Fewer blocks than pages and than threads x pages held: pages are
    // recycled while others are being read.
    ASSERT_EQ(db.Open(&file, 12 * kThreadsPage), 0);
    std::vector<std::vector<uint8_t>> want;
    for (uint32_t p = 0; p < kPages; ++p) want.push_back(test::PatternBytes(p, kThreadsPage));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            auto s = OpenMapStream(&db, 0);
            uint32_t x = static_cast<uint32_t>(t) * 2654435761u;
            std::vector<uint8_t> buf(300);
            for (int i = 0; i < 400; ++i) {
                x = x * 1664525u + 1013904223u;
                const uint32_t at = (x >> 8) % (kPages * kThreadsPage - 300);
                s->position = at;
                if (s->Read(buf.data(), buf.size()) != buf.size()) {
                    ++wrong;  // only possible when every block is held
                    continue;
                }
                for (size_t k = 0; k < buf.size(); ++k) {
                    const uint32_t o = at + static_cast<uint32_t>(k);
                    if (buf[k] != want[o / kThreadsPage][o % kThreadsPage]) {
                        ++wrong;
                        break;
                    }
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace nav
