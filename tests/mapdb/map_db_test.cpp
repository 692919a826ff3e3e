/*
 * Exercises the page cache of a map database and the streams reading through it, on small
 * container files written to a temporary folder. The fixture builds a main file of two sections
 * and opens a database on it; tests then fetch pages directly or through streams and check
 * content, use counts and error results. Page users are counted, so a fetch that adds a user has
 * to be matched by a release before its block can be reused. Later tests attach extra files with
 * their own sections, break a page on disk, fill the cache, and load registered parts during
 * opening.
 */
#include "nav/mapdb/map_db.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "nav/cardbuilder/container_writer.h"
#include "nav/core/byte_reader.h"
#include "nav/mapdb/container_file.h"
#include "nav/test/container_bytes.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

using cardbuilder::ContainerOptions;
using cardbuilder::ContainerWriter;

// Has to equal 1 << pageShift as set in the writers below (shift 10), because the expected words
// and cache budgets are computed from it.
constexpr uint32_t kPage = 1024;

// Section bytes whose every 4-byte word is its own offset plus a tag, so a
// read at any offset can be checked without keeping the bytes.
std::vector<uint8_t> Counting(uint32_t tag, uint32_t size) {
    // The vector starts zeroed and only whole words are filled, so a size that is no multiple of 4
    // would end in zero bytes. With tag 0x10000000, the word at offset 1024 is 0x10000400.
    std::vector<uint8_t> out(size);
    for (uint32_t i = 0; i + 4 <= size; i += 4) {
        const uint32_t v = tag + i;
        std::memcpy(out.data() + i, &v, 4);
    }
    return out;
}

class MapDbTest : public ::testing::Test {
protected:
    // Main file: section 0 (3 pages), section 1 (2 pages), both zlib.
    void SetUp() override {
        ContainerOptions o;
        o.pageShift = 10;
        ContainerWriter w(o);
        w.AddSection(Counting(0x10000000, 3 * kPage));
        w.AddSection(Counting(0x20000000, 2 * kPage));
        path_ = test::WriteContainer(dir_, "map.zfs", w);
        ASSERT_EQ(main_.OpenHostFile(path_), 0);
        ASSERT_EQ(db_.Open(&main_, 8 * kPage), 0);
    }

    // Writes a one-section container of two pages. The tag tells its bytes from those of other
    // files, and the lower left corner is what the tile offset test varies.
    std::filesystem::path Extra(const std::string& name, uint32_t tag, int32_t lowerLeftLon,
                                int32_t lowerLeftLat) {
        ContainerOptions o;
        o.pageShift = 10;
        o.lowerLeftLon = lowerLeftLon;
        o.lowerLeftLat = lowerLeftLat;
        ContainerWriter w(o);
        w.AddSection(Counting(tag, 2 * kPage));
        return test::WriteContainer(dir_, name, w);
    }

    // Members are destroyed in reverse order: the database goes first, then the file it reads
    // from, then the folder holding that file. Keep db_ declared after main_.
    test::TempDir dir_;
    std::filesystem::path path_;
    ContainerFile main_{2};
    MapDb db_;
};

// Copies rather than casts, since a byte buffer need not be aligned for a 32-bit read. It uses the
// machine's byte order, as Counting does when writing.
uint32_t WordAt(const uint8_t* p) {
    uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

TEST_F(MapDbTest, FetchCountsUsersAndHintAddsNone) {
    bool isNew = false;
    uint8_t* p = db_.FetchMainPage(1, 1, nullptr, &isNew);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(isNew);
    EXPECT_EQ(WordAt(p), 0x20000000u + kPage);
    EXPECT_EQ(db_.MainUseCount(p), 1);
    // The hint may be any address inside a page already held. As it lies in the wanted page, the
    // caller's existing hold is reused, so p needs one release in total.
    uint8_t* q = db_.FetchMainPage(1, 1, p + 100, &isNew);
    EXPECT_EQ(q, p);
    EXPECT_FALSE(isNew);
    EXPECT_EQ(db_.MainUseCount(p), 1);
    // A hint in another page is no help: a new user of the right page.
    uint8_t* r = db_.FetchMainPage(0, 1, p, &isNew);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(isNew);
    EXPECT_EQ(WordAt(r), 0x10000000u + kPage);
    // A release also accepts an address inside the page, not just its start.
    db_.ReleaseMainPage(p + 5);
    db_.ReleaseMainPage(r);
    EXPECT_EQ(db_.MainUseCount(p), 0);
    // Three successful fetches touched two different pages, so only two were decompressed.
    EXPECT_EQ(main_.stats().pagesInflated, 2u);
    // The main file has sections 0 and 1, and section 1 has pages 0 and 1, so both requests are
    // one past the end.
    EXPECT_EQ(db_.FetchMainPage(2, 0, nullptr, &isNew), nullptr);
    EXPECT_EQ(db_.FetchMainPage(1, 2, nullptr, &isNew), nullptr);
}

TEST_F(MapDbTest, StreamReadAcrossAPageEdgeLeavesTheSecondPageCurrent) {
    auto s = OpenMapStream(&db_, 0);
    ASSERT_NE(s, nullptr);
    // From position 1016, 16 bytes take 8 from page 0 and 8 from page 1, leaving the position at
    // 1032.
    s->position = kPage - 8;
    uint8_t buf[16];
    ASSERT_EQ(s->Read(buf, sizeof buf), sizeof buf);
    EXPECT_EQ(WordAt(buf), 0x10000000u + kPage - 8);
    EXPECT_EQ(WordAt(buf + 8), 0x10000000u + kPage);
    EXPECT_EQ(s->position, kPage + 8);
    ASSERT_NE(s->currentPage(), nullptr);
    EXPECT_EQ(WordAt(s->currentPage()), 0x10000000u + kPage);
    // Reading past the section's end gives what there is.
    s->position = 3 * kPage - 4;
    // Position 3068 of 3072 leaves 4 bytes, so the short count is the only sign of the end.
    EXPECT_EQ(s->Read(buf, sizeof buf), 4u);
    CloseMapStream(s);
    EXPECT_EQ(s, nullptr);
}

TEST_F(MapDbTest, ReadAtKeepsUseCountsAndPosition) {
    auto s = OpenMapStream(&db_, 0);
    s->position = kPage + 4;
    uint8_t word[4];
    ASSERT_EQ(s->Read(word, 4), 4u);
    const uint8_t* current = s->currentPage();
    const uint8_t before = db_.MainUseCount(current);
    // Spans the page before the current one and the current one.
    std::vector<uint8_t> buf(64);
    // Covers offsets 992 to 1055, 32 bytes on each side of the page edge, while the stream itself
    // stays at 1032.
    ASSERT_EQ(s->ReadAt(buf.data(), buf.size(), kPage - 32), buf.size());
    EXPECT_EQ(WordAt(buf.data()), 0x10000000u + kPage - 32);
    EXPECT_EQ(WordAt(buf.data() + 32), 0x10000000u + kPage);
    EXPECT_EQ(s->position, kPage + 8);
    EXPECT_EQ(s->currentPage(), current);
    EXPECT_EQ(db_.MainUseCount(current), before);
    bool isNew = false;
    // A count of 1 after this fetch proves that ReadAt dropped its temporary hold on page 0.
    uint8_t* first = db_.FetchMainPage(0, 0, nullptr, &isNew);
    EXPECT_EQ(db_.MainUseCount(first), 1);  // only this fetch holds it
    db_.ReleaseMainPage(first);
}

TEST_F(MapDbTest, MapBytesInsideOnePageOnly) {
    auto s = OpenMapStream(&db_, 1);
    s->position = kPage - 8;
    // Eight bytes remain in the page, so 9 would cross the edge and 8 just fit. Mapping does not
    // advance the position.
    EXPECT_EQ(s->MapBytes(9), nullptr);
    EXPECT_EQ(s->MapBytes(0), nullptr);
    const uint8_t* p = s->MapBytes(8);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(WordAt(p), 0x20000000u + kPage - 8);
    EXPECT_EQ(db_.MainUseCount(p), 2);  // the stream and the caller
    s->ReleasePage(p);
    EXPECT_EQ(s->position, kPage - 8);

    bool isNew = false;
    EXPECT_EQ(s->MapRange(kPage - 4, 8, nullptr, &isNew), nullptr);
    const uint8_t* r = s->MapRange(kPage + 16, 8, nullptr, &isNew);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(isNew);
    EXPECT_EQ(WordAt(r), 0x20000000u + kPage + 16);
    // The hint r is in the same page, so no user is added and the single release below covers both
    // pointers.
    const uint8_t* again = s->MapRange(kPage + 64, 4, r, &isNew);
    EXPECT_FALSE(isNew);
    EXPECT_EQ(WordAt(again), 0x20000000u + kPage + 64);
    s->ReleasePage(r);
}

TEST_F(MapDbTest, StreamsOnMissingSectionsOrExtraFilesAreNull) {
    EXPECT_EQ(OpenMapStream(&db_, 2), nullptr);
    EXPECT_EQ(OpenExtraMapStream(&db_, 0, 0), nullptr);
    EXPECT_EQ(OpenMapStream(nullptr, 0), nullptr);
}

TEST_F(MapDbTest, ExtraFilesHaveKeysOfTheirOwn) {
    ContainerFile a(1), b(1);
    ASSERT_EQ(a.OpenHostFile(Extra("a.upi", 0x30000000, 0, 0)), 0);
    ASSERT_EQ(b.OpenHostFile(Extra("b.upi", 0x40000000, 0, 0)), 0);
    ContainerFile* extras[] = {&a, &b};
    MapDb db;
    // The extra cache gets an eighth of the budget: 8 blocks here.
    ASSERT_EQ(db.Open(&main_, 64 * kPage, 2, extras), 0);
    EXPECT_EQ(db.extraCount(), 2);
    auto sa = OpenExtraMapStream(&db, 0, 0);
    auto sb = OpenExtraMapStream(&db, 1, 0);
    ASSERT_NE(sa, nullptr);
    ASSERT_NE(sb, nullptr);
    EXPECT_EQ(OpenExtraMapStream(&db, 2, 0), nullptr);
    EXPECT_EQ(OpenExtraMapStream(&db, 0, 1), nullptr);
    uint8_t w[4];
    // Both files are asked for the same section and page number. By the second round both pages
    // have been loaded, so a cache key without the file would return the wrong file's bytes.
    for (int round = 0; round < 2; ++round) {
        sa->position = kPage;
        sb->position = kPage;
        ASSERT_EQ(sa->Read(w, 4), 4u);
        EXPECT_EQ(WordAt(w), 0x30000000u + kPage);
        ASSERT_EQ(sb->Read(w, 4), 4u);
        EXPECT_EQ(WordAt(w), 0x40000000u + kPage);
    }
}

TEST_F(MapDbTest, SetExtraFileKeepsOnlyTheLastOne) {
    ContainerFile a(1), b(1);
    ASSERT_EQ(a.OpenHostFile(Extra("a.upi", 0x30000000, 0, 0)), 0);
    ASSERT_EQ(b.OpenHostFile(Extra("b.upi", 0x40000000, 0, 0)), 0);
    ASSERT_EQ(db_.SetExtraFile(&a, 1 << 20), 0);
    {
        // The inner scope ends this stream before its file is replaced.
        auto s = OpenExtraMapStream(&db_, 0, 0);
        uint8_t w[4];
        ASSERT_EQ(s->Read(w, 4), 4u);
        EXPECT_EQ(WordAt(w), 0x30000000u);
    }
    ASSERT_EQ(db_.SetExtraFile(&b, 1 << 20), 0);
    EXPECT_EQ(db_.extraCount(), 1);
    EXPECT_EQ(db_.extraFile(0), &b);
    auto s = OpenExtraMapStream(&db_, 0, 0);
    uint8_t w[4];
    ASSERT_EQ(s->Read(w, 4), 4u);
    EXPECT_EQ(WordAt(w), 0x40000000u);
    EXPECT_EQ(OpenExtraMapStream(&db_, 1, 0), nullptr);
}

TEST_F(MapDbTest, ExtraFileOffsetInLevel0Tiles) {
    struct Row {
        int32_t lon, lat;
        int32_t x, y;  // preset 7: a zero difference leaves it
    };
    // The rows fit a division by slightly under 4000 units with the fraction dropped toward zero:
    // -50000 gives -12, not -13, and 3500 gives 0. That 0 is written over the preset because the
    // difference itself is not zero.
    for (const Row r : {Row{100000, -50000, 25, -12}, Row{0, 4000, 7, 1}, Row{-3999, 0, -1, 7},
                        Row{3500, 0, 0, 7},
                        Row{-8000, 123456, -2, 30}}) {
        SCOPED_TRACE(::testing::Message() << r.lon << "," << r.lat);
        ContainerFile e(1);
        ASSERT_EQ(e.OpenHostFile(Extra("e.upi", 0, r.lon, r.lat)), 0);
        ASSERT_EQ(db_.SetExtraFile(&e, 1 << 20), 0);
        int32_t x = 7, y = 7;
        db_.GetExtraFileOffset(0, &x, &y);
        EXPECT_EQ(x, r.x);
        EXPECT_EQ(y, r.y);
        // The database outlives e, so it has to let go of the file before the loop body ends.
        db_.SetExtraFile(nullptr, 0);
    }
}

TEST_F(MapDbTest, FailedReadIsNotHandedOutAsThePage) {
    // One block only: page 0 fills it, then page 1 fails to read into the
    // same block and must not come back holding page 0's bytes.
    MapDb db;
    ASSERT_EQ(db.Open(&main_, kPage), 0);
    bool isNew = false;
    uint8_t* p0 = db.FetchMainPage(0, 0, nullptr, &isNew);
    ASSERT_NE(p0, nullptr);
    db.ReleaseMainPage(p0);
    const std::vector<uint8_t> good = test::ReadFileBytes(path_);
    // The second 32-bit entry of the table at 4096 gives the start of page 1, counted from 8192.
    // Adding 2 skips the two-byte zlib header, so the flipped byte lies in the compressed data.
    const uint32_t page1At = 8192 + GetU32le(good.data() + 4096 + 4);
    test::PatchFile(path_, page1At + 2, {static_cast<uint8_t>(good[page1At + 2] ^ 0xFF)});
    EXPECT_EQ(db.FetchMainPage(0, 1, nullptr, &isNew), nullptr);
    // Asking twice matters: a block labelled as page 1 before its read failed would be found as a
    // hit here.
    EXPECT_EQ(db.FetchMainPage(0, 1, nullptr, &isNew), nullptr);
    // Once the card reads again, the page comes back right.
    test::PatchFile(path_, page1At + 2, {good[page1At + 2]});
    uint8_t* p1 = db.FetchMainPage(0, 1, nullptr, &isNew);
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(WordAt(p1), 0x10000000u + kPage);
    db.ReleaseMainPage(p1);
    // Page 0 was recycled: read again, right bytes.
    p0 = db.FetchMainPage(0, 0, nullptr, &isNew);
    ASSERT_NE(p0, nullptr);
    EXPECT_EQ(WordAt(p0 + 12), 0x10000000u + 12);
    db.ReleaseMainPage(p0);
}

TEST_F(MapDbTest, FullCacheGivesNoPageUntilOneIsReleased) {
    MapDb db;
    ASSERT_EQ(db.Open(&main_, 2 * kPage), 0);
    bool isNew = false;
    uint8_t* a = db.FetchMainPage(0, 0, nullptr, &isNew);
    uint8_t* b = db.FetchMainPage(0, 1, nullptr, &isNew);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(db.FetchMainPage(0, 2, nullptr, &isNew), nullptr);
    db.ReleaseMainPage(a);
    uint8_t* c = db.FetchMainPage(0, 2, nullptr, &isNew);
    // The released block is reused in place, so the old pointer now shows page 2. A page's address
    // must not be read after its release.
    ASSERT_EQ(c, a);
    EXPECT_EQ(WordAt(c), 0x10000000u + 2 * kPage);
    db.ReleaseMainPage(b);
    db.ReleaseMainPage(c);
}

// A part that opens a stream during its load, as the header readers do.
int gPartLoads = 0;
// The factory creates the part inside Open, so the test sets its result and reads its findings
// through these globals.
int gPartResult = 0;
uint32_t gPartWord = 0;

class ProbePart final : public MapDbPart {
public:
    // Reading section 1 here requires the main page cache to work before Open loads the parts. A
    // failed read returns -105 instead of the chosen result.
    int Load(MapDb& db) override {
        ++gPartLoads;
        auto s = OpenMapStream(&db, 1);
        if (!s || s->Read(&gPartWord, 4) != 4) return -105;
        return gPartResult;
    }
};

TEST_F(MapDbTest, OpenLoadsRegisteredPartsAndPassesTheirErrors) {
    SetMapDbPartFactory(MapDbPartKind::kCodePage, [] { return std::unique_ptr<MapDbPart>(new ProbePart); });
    for (const int result : {0, -101, -105, -104}) {
        SCOPED_TRACE(result);
        gPartLoads = 0;
        gPartResult = result;
        MapDb db;
        EXPECT_EQ(db.Open(&main_, 4 * kPage), result);
        EXPECT_EQ(gPartLoads, 1);
        EXPECT_EQ(gPartWord, 0x20000000u);
        // The part stays reachable even when its error made Open fail; Close is what removes it.
        EXPECT_NE(db.part(MapDbPartKind::kCodePage), nullptr);
        EXPECT_EQ(db.part(MapDbPartKind::kMapHeader), nullptr);
        db.Close();
        EXPECT_EQ(db.part(MapDbPartKind::kCodePage), nullptr);
    }
    // The factory is set outside any database object, so it would stay in force for later tests
    // unless cleared.
    SetMapDbPartFactory(MapDbPartKind::kCodePage, nullptr);
    MapDb db;
    gPartLoads = 0;
    EXPECT_EQ(db.Open(&main_, 4 * kPage), 0);
    EXPECT_EQ(gPartLoads, 0);
}

TEST(MapDb, OpenWithoutAnOpenMainFileGives105) {
    MapDb db;
    ContainerFile closed(1);
    EXPECT_EQ(db.Open(nullptr, 1 << 20), -105);
    EXPECT_EQ(db.Open(&closed, 1 << 20), -105);
}

}  // namespace
}  // namespace nav
