/*
 * Checks how the last known position is stored and found again, in the ring files pos and bpos and
 * in the two blocks of the flash store. The tests build records byte by byte with helpers of their
 * own, put them below a temporary device root, ask for the start position and compare the point
 * and the bytes left on disk. Logger tests queue fixes in a fake receiver, wait until they are
 * taken and let the logger go before they check the stored result. The stores sit behind free
 * functions and stay open between calls, so closing them stands for a restart.
 */
#include "nav/positioning/last_position.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "nav/mapdb/geodesy.h"
#include "nav/platform/debug_out.h"
#include "nav/platform/device_fs.h"
#include "nav/positioning/gps_receiver.h"
#include "nav/test/temp_dir.h"
#include "nav/test/wait.h"

namespace nav {
namespace {

// A pos/bpos record written out by hand: two words and their complements.
std::vector<uint8_t> Rec(int32_t lonE6, int32_t latE6) {
    // The words are longitude, latitude, ~longitude, ~latitude, each with its least significant
    // byte first. For 1000000 (0x000F4240) bytes 0 to 3 are 40 42 0F 00 and bytes 8 to 11 are BF
    // BD F0 FF.
    std::vector<uint8_t> r(16);
    const uint32_t w[4] = {static_cast<uint32_t>(lonE6), static_cast<uint32_t>(latE6),
                           ~static_cast<uint32_t>(lonE6), ~static_cast<uint32_t>(latE6)};
    for (int i = 0; i < 16; ++i) r[i] = static_cast<uint8_t>(w[i / 4] >> (8 * (i % 4)));
    return r;
}

// A flash record by hand: 24 + 24 bits, the two top nibbles, 7 x byte 0.
std::vector<uint8_t> FlashRec(int32_t lonE5, int32_t latE5) {
    // Unsigned copies keep the two's complement bits of a negative value, so the shifts work on
    // plain bits and the nibble of bits 24 to 27 carries the sign.
    const uint32_t x = static_cast<uint32_t>(lonE5), y = static_cast<uint32_t>(latE5);
    std::vector<uint8_t> r = {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16),
                              uint8_t(y), uint8_t(y >> 8), uint8_t(y >> 16),
                              uint8_t(((x >> 24) & 0xF) | (((y >> 24) & 0xF) << 4)), 0};
    r[7] = static_cast<uint8_t>(7 * r[0]);
    return r;
}

// Expected points come from the conversion itself instead of written-out map units, so the tests
// do not depend on the size of a unit.
MapPoint Map(double lon, double lat) {
    MapPoint p;
    DegreesToMap(lon, lat, &p);
    return p;
}

// Positions that went through a record lose at most the last map unit to
// the cut of their stored form.
#define EXPECT_NEAR_POINT(a, b)                   \
    do {                                          \
        const MapPoint pa = (a), pb = (b);        \
        EXPECT_NEAR(pa.x, pb.x, 1);               \
        EXPECT_NEAR(pa.y, pb.y, 1);               \
    } while (0)

GpsFix Fix(double lon, double lat, uint32_t valid = 1) {
    GpsFix f;
    f.valid = valid;
    f.longitude = lon;
    f.latitude = lat;
    return f;
}

// Hands out queued fixes; waits are bounded like the real receiver's.
class FakeReceiver final : public GpsReceiver {
public:
    FakeReceiver() : GpsReceiver(false, Config()) {}
    // Static because the argument of the base constructor is made before the FakeReceiver exists;
    // a test with a plain GpsReceiver uses the same settings.
    static GpsReceiverConfig Config() {
        GpsReceiverConfig c;
        c.source = -1;  // no reader thread
        return c;
    }
    void Push(const GpsFix& f) {
        std::lock_guard l(m_);
        q_.push_back(f);
        cv_.notify_all();
    }
    // Returns 1 with the oldest queued fix, or 0 at the timeout with fix and sequence untouched.
    // The call is counted under the lock before it waits, and the lock is given up only by waiting
    // or returning, so a test that sees Waits() > 0 knows that the logger has got as far as its
    // wait.
    int WaitFix(int, GpsFix* fix, uint32_t* sequence, uint32_t timeoutMs) override {
        std::unique_lock l(m_);
        ++waits_;
        // The predicate lets a fix that was queued earlier return at once and sends a spurious
        // wake-up back to waiting.
        if (!cv_.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return !q_.empty(); })) {
            return 0;
        }
        *fix = q_.front();
        // A fix counts as taken when it is handed over, which is before the logger has judged or
        // written it. Taken() alone therefore does not tell that a record is in the store.
        q_.pop_front();
        ++*sequence;
        ++taken_;
        return 1;
    }
    int ReadFix(int lastValid, GpsFix* fix, uint32_t* sequence, int*) override {
        // 0xFFFFFFFF milliseconds are about 49.7 days, in effect a wait without end.
        return WaitFix(lastValid, fix, sequence, 0xFFFFFFFFu);
    }
    size_t Taken() {
        std::lock_guard l(m_);
        return taken_;
    }
    // Calls of WaitFix so far, the one waiting now included.
    size_t Waits() {
        std::lock_guard l(m_);
        return waits_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<GpsFix> q_;
    size_t taken_ = 0;
    size_t waits_ = 0;
};

// Gives each test a device root of its own with a blank pos and bpos and a known map area.
// TearDown runs before root_ is destroyed, so the stores are closed while their folder still
// exists.
class LastPositionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The root comes first because the configured paths are device paths: \save\pos becomes
        // the file save/pos below root_.
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        std::filesystem::create_directories(root_.path() / "save");
        LastPositionConfig config;
        config.posPath = "\\save\\pos";
        config.backupPosPath = "\\save\\bpos";
        // Bounds and default are whole degrees: 10 W to 20 E, 40 to 60 N, starting at 10 E, 50 N.
        // Many expected values rest on them, such as Map(10, 50) wherever no usable record is
        // found.
        config.mapMinX = -10;
        config.mapMaxX = 20;
        config.mapMinY = 40;
        config.mapMaxY = 60;
        config.mapDefaultX = 10;
        config.mapDefaultY = 50;
        SetLastPositionConfig(config);
        // 0xFF is the unwritten state. It can never pass for a record, since a word and its
        // complement cannot both be 0xFFFFFFFF.
        WritePos({});
        WriteFile("bpos", std::vector<uint8_t>(kPosFileSize, 0xFF));
        SetMapOrigin(0, 0);
        // Needed by the test that looks for the save message in the captured debug output.
        platform::SetDebugCapture(50);
    }
    void TearDown() override {
        // Files, configuration, capture and root are not members of the fixture and would carry
        // over into the next test. The stores are closed before the root they were opened under is
        // cleared.
        CloseLastPosFiles();
        CloseFlashStore();
        SetLastPositionConfig({});
        platform::SetDebugCapture(0);
        platform::DeviceFs::ClearRoot();
    }

    void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(root_.path() / "save" / name, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // pos with the given records from record 0, 0xFF after them.
    void WritePos(const std::vector<std::vector<uint8_t>>& records) {
        // Record i starts at byte i * 16. There is no bounds check, so the list may hold at most
        // as many records as the file has room for.
        std::vector<uint8_t> pos(kPosFileSize, 0xFF);
        for (size_t i = 0; i < records.size(); ++i) {
            std::copy(records[i].begin(), records[i].end(), pos.begin() + i * 16);
        }
        WriteFile("pos", pos);
    }
    std::vector<uint8_t> FileBytes(const std::string& name) {
        return test::ReadFileBytes(root_.path() / "save" / name);
    }
    // The range at to at + n must lie within bytes; a file shorter than expected is not caught
    // here.
    std::vector<uint8_t> At(const std::vector<uint8_t>& bytes, size_t at, size_t n) {
        return {bytes.begin() + at, bytes.begin() + at + n};
    }
    // Lat/lon of ring record i for the tests below: 10 + i/1000 degrees east.
    static int32_t LonOf(int i) { return 10000000 + i * 1000; }

    test::TempDir root_;
};

TEST_F(LastPositionTest, RecordsKeepCutMicroDegreesAndTheirComplements) {
    uint8_t rec[16];
    // Both values times 1000000 are whole numbers, so the cut to micro-degrees loses nothing and
    // the bytes can be compared exactly.
    EncodePosRecord(-0.5, 45.25, rec);
    EXPECT_EQ(std::vector<uint8_t>(rec, rec + 16), Rec(-500000, 45250000));
    // The complement of -500000 is 499999 (0x0007A11F), because ~v equals -v - 1. Bytes 8 to 11
    // hold it with the low byte first.
    EXPECT_EQ(rec[8] | rec[9] << 8 | rec[10] << 16 | rec[11] << 24, 499999);

    struct Case {
        const char* what;
        std::vector<uint8_t> rec;
        bool valid;
    };
    auto flipped = Rec(1000000, 45000000);
    // Byte 9 belongs to the longitude's complement, so the position words themselves stay good and
    // only the comparison with the complement can reject the record.
    flipped[9] ^= 0x01;
    // The bounds belong to the map: -10000000 is exactly mapMinX and passes, while one
    // micro-degree further west fails although its complements are right.
    const Case cases[] = {
        {"inside", Rec(1000000, 45000000), true},
        {"on the bounds", Rec(-10000000, 60000000), true},
        {"west of the map", Rec(-10000001, 45000000), false},
        {"longitude 181", Rec(181000000, 0), false},
        {"damaged complement", flipped, false},
        {"unwritten", std::vector<uint8_t>(16, 0xFF), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t x = 0, y = 0;
        EXPECT_EQ(DecodePosRecord(c.rec.data(), &x, &y), c.valid);
    }
}

TEST_F(LastPositionTest, TenValidRecordsGiveTheTenthAndTheRingGoesOnAtEleven) {
    std::vector<std::vector<uint8_t>> records;
    for (int i = 0; i < 10; ++i) records.push_back(Rec(LonOf(i), 50000000));
    WritePos(records);
    // The scan runs from record 0 to the first one that is not valid. The start is the last valid
    // record, here number 9 at 10.009 degrees, and the ring index is the blank slot after it.
    EXPECT_EQ(GetStartPosition(), MicroDegToMap(LonOf(9), 50000000));
    EXPECT_EQ(GetPosRingIndex(), 10);

    FakeReceiver gps;
    {
        PositionLogger logger(&gps, LastPositionStore::kFiles);
        ASSERT_TRUE(logger.Start());
        // 0.011 degree east of the start is nearly 800 m at 50 N, well past the distance below
        // which the logger skips a fix.
        gps.Push(Fix(10.02, 50.0));
        ASSERT_TRUE(test::WaitUntil([&] { return gps.Taken() >= 1; }));
    }
    const auto pos = FileBytes("pos");
    // Slot 10 begins at byte 10 * 16 = 160. The slot after it must still be blank, so exactly one
    // record was added.
    EXPECT_EQ(At(pos, 160, 16), Rec(10020000, 50000000));
    EXPECT_EQ(At(pos, 176, 16), std::vector<uint8_t>(16, 0xFF));
    EXPECT_EQ(GetPosRingIndex(), 11);
}

TEST_F(LastPositionTest, DamagedRecordEndsTheScanAndTheNextLapStartsAtZero) {
    std::vector<std::vector<uint8_t>> records;
    for (int i = 0; i < 6; ++i) records.push_back(Rec(LonOf(i), 50000000));
    // Records 4 and 5 remain valid, but the scan must not reach them: the start is record 2, at
    // 10.002 degrees.
    records[3][12] ^= 0x40;  // record 3's latitude complement
    WritePos(records);
    EXPECT_EQ(GetStartPosition(), MicroDegToMap(LonOf(2), 50000000));
    // Unlike a blank slot, a damaged one is not written to. The index goes back to 0, so the next
    // position opens a new lap.
    EXPECT_EQ(GetPosRingIndex(), 0);

    // The next lap: bpos gets its first record, pos is blanked behind it.
    FakeReceiver gps;
    {
        PositionLogger logger(&gps, LastPositionStore::kFiles);
        ASSERT_TRUE(logger.Start());
        gps.Push(Fix(11.0, 50.0));
        ASSERT_TRUE(test::WaitUntil([&] { return gps.Taken() >= 1; }));
    }
    const auto pos = FileBytes("pos");
    const auto bpos = FileBytes("bpos");
    EXPECT_EQ(At(pos, 0, 16), Rec(11000000, 50000000));
    // Blanking matters for the next start: with the old records 1 and 2 still in place, a scan
    // would run on from the new record 0 and give the stale position of record 2.
    EXPECT_EQ(At(pos, 16, kPosFileSize - 16), std::vector<uint8_t>(kPosFileSize - 16, 0xFF));
    EXPECT_EQ(At(bpos, 0, 16), Rec(11000000, 50000000));
}

TEST_F(LastPositionTest, FullRingGivesItsLastRecord) {
    std::vector<std::vector<uint8_t>> records;
    // The longitude repeats after 1000 records to stay inside the map, so the latitude grows by
    // one micro-degree a record to keep them distinct. Record 4095 is 10.095 E, 50.004095 N, while
    // record 95 shares only its longitude.
    for (int i = 0; i < kPosRingRecords; ++i) records.push_back(Rec(LonOf(i % 1000), 50000000 + i));
    WritePos(records);
    EXPECT_EQ(GetStartPosition(), MicroDegToMap(LonOf(4095 % 1000), 50000000 + 4095));
    // With no blank slot left the ring wraps, and the next record goes to slot 0.
    EXPECT_EQ(GetPosRingIndex(), 0);
}

TEST_F(LastPositionTest, LostRecordZeroIsRestoredFromBpos) {
    struct Case {
        const char* what;
        std::vector<uint8_t> posStart;  // what pos holds at its start
        std::vector<uint8_t> bpos;      // bpos record 0 (rest 0xFF)
        bool restored;
    };
    const Case cases[] = {
        {"blank pos", {}, Rec(12000000, 51000000), true},
        {"half-overwritten pos", std::vector<uint8_t>(40, 0x00), Rec(12000000, 51000000), true},
        {"bpos damaged too", {}, std::vector<uint8_t>(16, 0x00), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops what the previous case left open, so that GetStartPosition opens and scans the
        // files written below.
        CloseLastPosFiles();
        std::vector<uint8_t> pos(kPosFileSize, 0xFF);
        std::copy(c.posStart.begin(), c.posStart.end(), pos.begin() + 100);
        WriteFile("pos", pos);
        std::vector<uint8_t> bpos(kPosFileSize, 0xFF);
        std::copy(c.bpos.begin(), c.bpos.end(), bpos.begin());
        WriteFile("bpos", bpos);

        const MapPoint start = GetStartPosition();
        if (c.restored) {
            EXPECT_EQ(start, MicroDegToMap(12000000, 51000000));
            // The restored record takes slot 0 of pos, hence index 1. The checks after this one
            // ask for the record's own bytes there and for blanks in the rest of the file.
            EXPECT_EQ(GetPosRingIndex(), 1);
            const auto now = FileBytes("pos");
            EXPECT_EQ(At(now, 0, 16), c.bpos);
            EXPECT_EQ(At(now, 16, kPosFileSize - 16), std::vector<uint8_t>(kPosFileSize - 16, 0xFF));
        } else {
            // Sixteen zero bytes are no record either, as the complement of 0 is 0xFFFFFFFF. With
            // neither file usable the configured default is the start.
            EXPECT_EQ(start, Map(10, 50));
            EXPECT_EQ(GetPosRingIndex(), 0);
        }
    }
}

TEST_F(LastPositionTest, PositionOutsideTheMapGivesTheDefaultStart) {
    // The complements are right here, so it is the range check that turns the record down.
    WritePos({Rec(181000000, 0)});
    EXPECT_EQ(GetStartPosition(), Map(10, 50));
    EXPECT_EQ(GetLastLoggedPosition(), Map(10, 50));
}

TEST_F(LastPositionTest, LoggedPositionsAreRestoredAfterARestart) {
    // Asking for the start first settles the point from which the logger measures its first step,
    // here the default at 10 E, 50 N.
    EXPECT_EQ(GetStartPosition(), Map(10, 50));
    FakeReceiver gps;
    {
        PositionLogger logger(&gps, LastPositionStore::kFiles);
        ASSERT_TRUE(logger.Start());
        gps.Push(Fix(10.0, 50.0002));   // 22 m from the start: skipped
        gps.Push(Fix(10.001, 50.0));    // 71 m east: logged
        gps.Push(Fix(10.001, 50.0, 0)); // not valid: skipped
        // Distances count from the last logged position, not from the start: this fix is 21 m from
        // 10.001 but some 93 m from 10.0, and would be logged if the reference had not moved.
        gps.Push(Fix(10.0013, 50.0));   // 21 m on: skipped
        gps.Push(Fix(10.5, 50.3));      // 47 km away: logged, new grid
        gps.Push(Fix(10.5, 50.3006));   // 67 m north: logged
        ASSERT_TRUE(test::WaitUntil([&] { return gps.Taken() >= 6; }));
    }
    // Three of the six fixes are logged, so slots 0 to 2 are filled.
    EXPECT_EQ(GetPosRingIndex(), 3);

    CloseLastPosFiles();  // a new start of the program
    EXPECT_NEAR_POINT(GetStartPosition(), Map(10.5, 50.3006));
    EXPECT_EQ(GetPosRingIndex(), 3);
}

TEST_F(LastPositionTest, LoggerStopsPromptlyWhileWaitingForFixes) {
    // Held by pointers so that the test can choose the order in which receiver and logger are
    // destroyed.
    auto gps = std::make_unique<FakeReceiver>();
    auto logger = std::make_unique<PositionLogger>(gps.get(), LastPositionStore::kFiles);
    ASSERT_TRUE(logger->Start());
    // The logger's thread waits for a fix now.
    ASSERT_TRUE(test::WaitUntil([&] { return gps->Waits() > 0; }));
    const auto t0 = std::chrono::steady_clock::now();
    logger->Stop();
    EXPECT_FALSE(logger->Running());
    // Nothing is queued, so a wait of the fake receiver ends only at its timeout. The logger has
    // to ask for short waits to meet this limit.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
    // The logger outlives the receiver here, so after Stop its destructor must not touch the
    // receiver again.
    gps.reset();  // the receiver goes only after its reader has gone
    logger.reset();
}

// The same with the receiver itself, its reader not running: its waits
// return within the logger's slice.
TEST_F(LastPositionTest, LoggerStopsPromptlyWithoutAReader) {
    auto gps = std::make_unique<GpsReceiver>(false, FakeReceiver::Config());
    auto logger = std::make_unique<PositionLogger>(gps.get(), LastPositionStore::kFiles);
    ASSERT_TRUE(logger->Start());
    // This receiver has no counter of waits to watch, so a short sleep gives the logger's thread
    // time to enter one.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const auto t0 = std::chrono::steady_clock::now();
    logger->Stop();
    EXPECT_FALSE(logger->Running());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(700));
    logger.reset();
    gps.reset();
}

TEST_F(LastPositionTest, SaveOnSuspendAndPlatformThreeStart) {
    SaveLastPos(11.5, 52.25);
    EXPECT_NE(platform::GetDebugCapture().find("in Navi::last pos save OK"), std::string::npos);
    // pos was blank, so the saved position becomes record 0, which is also the one the setting
    // below reads.
    EXPECT_EQ(At(FileBytes("pos"), 0, 16), Rec(11500000, 52250000));
    LastPositionConfig platform3 = GetLastPositionConfig();
    // With this set the start comes from the first record instead of the end of the scan. Only one
    // record exists, so both ways would agree on it.
    platform3.startFromFirstRecord = true;
    SetLastPositionConfig(platform3);
    EXPECT_EQ(GetStartPosition(), MicroDegToMap(11500000, 52250000));
    EXPECT_EQ(ReadLastPos(), MicroDegToMap(11500000, 52250000));
    // pos is blanked without closing the files first, so ReadLastPos has to look at the file again
    // and may not answer from memory.
    WritePos({});
    EXPECT_EQ(ReadLastPos(), Map(10, 50));
}

TEST_F(LastPositionTest, DeletingThePositionFiles) {
    // The files are open when they are deleted, so deletion has to cope with handles still held by
    // the store.
    ASSERT_TRUE(OpenLastPosFiles());
    EXPECT_EQ(DeletePosFile(), 1);
    EXPECT_FALSE(std::filesystem::exists(root_.path() / "save" / "pos"));
    EXPECT_TRUE(std::filesystem::exists(root_.path() / "save" / "bpos"));
    // pos is already gone, and that must neither count as a failure nor keep bpos from being
    // deleted.
    EXPECT_EQ(DeleteLastPosFiles(), 1);
    EXPECT_FALSE(std::filesystem::exists(root_.path() / "save" / "bpos"));
    EXPECT_EQ(DeleteLastPosFiles(), 1);  // nothing left: still a success
}

// ---- Flash store ----------------------------------------------------------

class FlashStoreTest : public LastPositionTest {
protected:
    static constexpr size_t kBlock = 64;  // 8 records a block

    // The image: four blocks; the store uses blocks 2 and 3.
    void WriteImage(const std::vector<std::vector<uint8_t>>& block2,
                    const std::vector<std::vector<uint8_t>>& block3,
                    const std::vector<uint8_t>& junk3 = {}) {
        // The store takes a quarter of the image as its block size, so the length of the file sets
        // it: 256 bytes give blocks of 64.
        std::vector<uint8_t> img(4 * kBlock, 0xFF);
        for (size_t i = 0; i < block2.size(); ++i) {
            std::copy(block2[i].begin(), block2[i].end(), img.begin() + 2 * kBlock + i * 8);
        }
        for (size_t i = 0; i < block3.size(); ++i) {
            std::copy(block3[i].begin(), block3[i].end(), img.begin() + 3 * kBlock + i * 8);
        }
        // Junk is placed flush with the end of block 3; two bytes land at 254 and 255, inside the
        // last record slot and behind blank ones.
        std::copy(junk3.begin(), junk3.end(), img.begin() + 4 * kBlock - junk3.size());
        std::ofstream(root_.path() / "SFL1", std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));
    }
    // Takes the driver's block number. The store counts its own two blocks from 0, so its block 0
    // is Block(2) and its block 1 is Block(3).
    std::vector<uint8_t> Block(int driverBlock) {
        const auto img = test::ReadFileBytes(root_.path() / "SFL1");
        return {img.begin() + driverBlock * kBlock, img.begin() + (driverBlock + 1) * kBlock};
    }
    // Neighbours lie 100 units (0.001 degree) apart at 50 N, so the longitude read back tells
    // which record it came from: the last of Run(3, 1000000) is 1000200.
    static std::vector<std::vector<uint8_t>> Run(int n, int32_t base) {
        std::vector<std::vector<uint8_t>> v;
        for (int i = 0; i < n; ++i) v.push_back(FlashRec(base + i * 100, 5000000));
        return v;
    }
};

// Records written out from the format by hand: x's low 24 bits, y's low
// 24 bits (least significant byte first), x's bits 24-27 in the low nibble
// and y's in the high nibble of byte 6, and 7 x byte 0 (mod 256).
TEST_F(FlashStoreTest, RecordsPack28BitSignedValues) {
    struct Case {
        int32_t x, y;
        std::array<uint8_t, 8> bytes;
    };
    const Case cases[] = {
        // 0x100590, 0x4C4B40; 7 x 0x90 = 0x3F0
        {1050000, 5000000, {0x90, 0x05, 0x10, 0x40, 0x4B, 0x4C, 0x00, 0xF0}},
        // 0xFFFF3CB0, 0xFFFFFFFF; 7 x 0xB0 = 0x4D0
        {-50000, -1, {0xB0, 0x3C, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xD0}},
        // 0xFEED5780, 0x00895440; 7 x 0x80 = 0x380
        {-18000000, 9000000, {0x80, 0x57, 0xED, 0x40, 0x54, 0x89, 0x0E, 0x80}},
        // the 28-bit extremes 0x07FFFFFF and 0xF8000000; 7 x 0xFF = 0x6F9
        {0x07FFFFFF, -0x08000000, {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x87, 0xF9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        std::array<uint8_t, 8> rec{};
        EncodeFlashRecord(c.x, c.y, rec.data());
        // For -18000000 (0xFEED5780) the low three bytes are 80 57 ED, and the nibble E joins the
        // 0 of 9000000 to make byte 6 = 0x0E.
        EXPECT_EQ(rec, c.bytes);
        // The images of the other tests are built with the same bytes.
        EXPECT_EQ(FlashRec(c.x, c.y), std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
        int32_t bx = 0, by = 0;
        ASSERT_TRUE(DecodeFlashRecord(c.bytes.data(), &bx, &by));
        // Decoding has to extend the sign from bit 27; without that -18000000 would come back as
        // 250435456.
        EXPECT_EQ(bx, c.x);
        EXPECT_EQ(by, c.y);
        std::array<uint8_t, 8> bad = c.bytes;
        bad[7] ^= 0x01;  // check byte off by one bit
        EXPECT_FALSE(DecodeFlashRecord(bad.data(), &bx, &by));
    }
    uint8_t blank[8];
    // An erased record fails by its check byte: 7 x 0xFF = 0x6F9 leaves 0xF9, not 0xFF.
    std::memset(blank, 0xFF, 8);
    int32_t x = 0, y = 0;
    EXPECT_FALSE(DecodeFlashRecord(blank, &x, &y));
}

TEST_F(FlashStoreTest, ReadFlashBlockResults) {
    auto three = Run(3, 1000000);
    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> block3;
        std::vector<uint8_t> junk;
        int result;
        int32_t lon;
    };
    // A positive result is the number of records, with 8 for a full block. 0 means that valid
    // records are followed by something not blank; their last position is still delivered. -2 is a
    // blank block and -3 one whose first record is bad.
    const Case cases[] = {
        {"empty", {}, {}, -2, 0},
        {"damaged", {std::vector<uint8_t>(8, 0x11)}, {}, -3, 0},
        {"three then blank", three, {}, 3, 1000200},
        {"three then junk", three, {0x00, 0x12}, 0, 1000200},
        {"full", Run(8, 1000000), {}, 8, 1000700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CloseFlashStore();
        WriteImage({}, c.block3, c.junk);
        ASSERT_TRUE(OpenFlashStore());
        // Starting from -1 shows that the call sets x itself, to 0 when the block holds no
        // position.
        int32_t x = -1, y = -1;
        EXPECT_EQ(ReadFlashBlock(1, &x, &y), c.result);
        EXPECT_EQ(x, c.lon);
    }
}

// The image stands for the driver, which answers block sizes in 32 bits:
// an image of larger blocks is no store, not one whose size was cut.
TEST_F(FlashStoreTest, BlocksBeyond32BitsAreNotAStore) {
    struct Case {
        uint64_t blockBytes;
        bool opens;
    };
    // Cut to 32 bits, the first size would become 8, a believable block of one record, and the
    // second 0. The third is the largest multiple of 8 that fits, so it must open.
    for (const Case c : {Case{(uint64_t{1} << 32) + 8, false}, Case{uint64_t{1} << 32, false},
                         Case{0xFFFFFFF8u, true}}) {
        SCOPED_TRACE(c.blockBytes);
        CloseFlashStore();
        std::ofstream(root_.path() / "SFL1", std::ios::binary | std::ios::trunc).close();
        // Growing an empty file leaves holes, so nearly 16 GiB of length take hardly any disk
        // space.
        std::filesystem::resize_file(root_.path() / "SFL1", 4 * c.blockBytes);  // sparse
        EXPECT_EQ(OpenFlashStore(), c.opens);
    }
    CloseFlashStore();
    std::filesystem::remove(root_.path() / "SFL1");
}

// A block of almost 4 GiB is read piece by piece: neither its size in
// memory nor a failed allocation stands between the store and an answer.
TEST_F(FlashStoreTest, AHugeBlockIsReadWithoutHoldingIt) {
    const uint64_t blockBytes = 0xFFFFFFF8u;
    std::ofstream(root_.path() / "SFL1", std::ios::binary | std::ios::trunc).close();
    std::filesystem::resize_file(root_.path() / "SFL1", 4 * blockBytes);  // sparse zeros
    // The zeros of the sparse file would not do as damage: a record of zeros has a matching check
    // byte, 7 x 0 = 0. With 0x11 the check byte would have to be 0x77.
    const std::vector<uint8_t> damaged(8, 0x11);
    {
        std::fstream f(root_.path() / "SFL1", std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(static_cast<std::streamoff>(2 * blockBytes));
        f.write(reinterpret_cast<const char*>(damaged.data()), 8);
    }
    ASSERT_TRUE(OpenFlashStore());
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    int32_t x = -1, y = -1;
    EXPECT_EQ(ReadFlashBlock(0, &x, &y), -3);
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    // ru_maxrss is a high-water mark in kilobytes on Linux, so the difference is how far the read
    // raised the peak; 256 MiB is far below the block's 4 GiB.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "kilobytes held for the read";
    CloseFlashStore();
    std::filesystem::remove(root_.path() / "SFL1");
}

TEST_F(FlashStoreTest, FewerRecordsInBlockThreeMakeItCurrent) {
    WriteImage(Run(5, 1000000), Run(3, 1100000));
    ASSERT_TRUE(OpenFlashStore());
    int32_t x = 0, y = 0;
    // A block that has just taken over holds fewer records than the full one before it, so the
    // smaller count, 3 against 5, marks the newer block.
    ASSERT_EQ(LoadFlashPosition(&x, &y), 1);
    EXPECT_EQ(x, 1100200);
    EXPECT_EQ(GetFlashCurrentBlock(), 1);
    EXPECT_EQ(GetFlashRecordCount(), 3);
    EXPECT_EQ(Block(2), std::vector<uint8_t>(kBlock, 0xFF));  // the other block is erased

    SaveFlashPosition(1200000, 5100000);
    // Saving goes on after the three records found by the load, at byte 3 * 8 = 24 of the block.
    EXPECT_EQ(At(Block(3), 24, 8), FlashRec(1200000, 5100000));
}

TEST_F(FlashStoreTest, FullBlockContinuesInTheOtherBlock) {
    WriteImage(Run(7, 1000000), {});
    // Seven records and this one make eight. The full block stays current until another position
    // comes.
    SaveFlashPosition(1300000, 5000000);  // opens the store, fills block 2
    EXPECT_EQ(GetFlashRecordCount(), 8);
    SaveFlashPosition(1400000, 5000000);
    EXPECT_EQ(GetFlashCurrentBlock(), 1);
    EXPECT_EQ(GetFlashRecordCount(), 1);
    EXPECT_EQ(At(Block(3), 0, 8), FlashRec(1400000, 5000000));
    EXPECT_EQ(Block(2), std::vector<uint8_t>(kBlock, 0xFF));
}

TEST_F(FlashStoreTest, StartPositionFromFlash) {
    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> block2, block3;
        MapPoint expected;
    };
    // The edge does not belong to the map here: 2000000 is exactly 20 degrees, mapMaxX, and gives
    // the default, whereas a pos record on its bounds is valid.
    const Case cases[] = {
        {"inside the map", Run(2, 1500000), {}, Map(15.001, 50)},
        {"on the map's edge", {FlashRec(2000000, 5000000)}, {}, Map(10, 50)},
        {"both blocks damaged", {std::vector<uint8_t>(8, 0x11)}, {std::vector<uint8_t>(8, 0x22)},
         Map(10, 50)},
        {"nothing stored", {}, {}, Map(10, 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CloseFlashStore();
        WriteImage(c.block2, c.block3);
        EXPECT_NEAR_POINT(GetFlashStartPosition(), c.expected);
    }
    // Damaged blocks were erased.
    EXPECT_EQ(Block(2), std::vector<uint8_t>(kBlock, 0xFF));
}

TEST_F(FlashStoreTest, LoggedPositionsAreRestoredAfterARestart) {
    WriteImage({}, {});
    EXPECT_EQ(GetFlashStartPosition(), Map(10, 50));
    FakeReceiver gps;
    {
        PositionLogger logger(&gps, LastPositionStore::kFlash);
        ASSERT_TRUE(logger.Start());
        // The steps of 0.01 degree are about 700 m, so each fix is logged. Ten records do not fit
        // a block of eight, so the restart has to find the last one in the other block.
        for (int i = 1; i <= 10; ++i) gps.Push(Fix(10 + i * 0.01, 50.0));
        ASSERT_TRUE(test::WaitUntil([&] { return gps.Taken() >= 10; }));
    }
    CloseFlashStore();
    EXPECT_NEAR_POINT(GetFlashStartPosition(), Map(10.1, 50.0));
}

// The logger's first step is measured from the stored start position, on
// the metric grid of that latitude: 0.0006 degree east at 50 N is 43 m and
// is not logged (at the equator it would be 67 m); as much north is 67 m
// and goes in after the stored record.
TEST_F(FlashStoreTest, LoggerStepsFromTheStoredStartPosition) {
    WriteImage({FlashRec(1500000, 5000000)}, {});
    EXPECT_EQ(GetFlashStartPosition(), Map(15, 50));
    FakeReceiver gps;
    {
        PositionLogger logger(&gps, LastPositionStore::kFlash);
        ASSERT_TRUE(logger.Start());
        gps.Push(Fix(15.0006, 50.0));
        gps.Push(Fix(15.0, 50.0006));
        // The count begins at 1 for the stored record and reaches 2 when the northern fix is in.
        // Waiting for Taken() alone could end before that write.
        ASSERT_TRUE(test::WaitUntil([&] { return gps.Taken() >= 2 && GetFlashRecordCount() >= 2; }));
    }
    EXPECT_EQ(GetFlashRecordCount(), 2);
    std::vector<uint8_t> expected = FlashRec(1500000, 5000000);
    const std::vector<uint8_t> logged = FlashRec(1500000, 5000060);
    expected.insert(expected.end(), logged.begin(), logged.end());
    EXPECT_EQ(At(Block(2), 0, 16), expected);
}

TEST_F(FlashStoreTest, UnequalOrMissingDriverRefusesToOpen) {
    EXPECT_FALSE(OpenFlashStore());  // no image
    // Four bytes make four blocks of one byte each, while a record needs eight.
    std::ofstream(root_.path() / "SFL1", std::ios::binary) << std::string(4, '\xFF');
    EXPECT_FALSE(OpenFlashStore());  // blocks too small for one record
    EXPECT_EQ(GetFlashStartPosition(), Map(10, 50));
}

}  // namespace
}  // namespace nav
