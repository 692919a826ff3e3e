// The receiver with a receiver attached: a pseudo-terminal stands for the
// serial line, the test writes the receiver's side.
#include "nav/positioning/gps_receiver.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "nav/core/system_clock.h"
#include "nav/platform/host_gps_hooks.h"
#include "nav/platform/serial_port.h"
#include "nav/test/gps_frames.h"
#include "nav/test/temp_dir.h"
#include "nav/test/wait.h"
#include "gps_commands.h"

namespace nav {
namespace {

using namespace std::chrono_literals;
using test::NmeaSentence;
using test::PayloadWriter;
using test::WaitUntil;

// Time stands still unless a test writes here, so a change of the program's clock comes from a
// received fix and not from time passing.
int64_t gHostMs = 0;
int64_t FakeHostClock() { return gHostMs; }

// Measures on the steady clock, which the clock setting under test does not touch. The cast drops
// fractions: 99.9 ms reads as 99.
int64_t ElapsedMs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now() - since)
        .count();
}

// Runs a real GpsReceiver against a pseudo-terminal. The receiver opens the slave side by its
// mapped port name, while the test writes and reads the master side. The fixture holds a slave
// descriptor of its own as well, so the terminal does not hang up when one receiver closes it and
// the next opens it.
class PtyReceiverTest : public testing::Test {
protected:
    void SetUp() override {
        char name[128] = {};
        ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
        // Without O_NONBLOCK a write to a full terminal would block inside SendBytes instead of
        // returning to its poll.
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        platform::SetSerialPortMapping("COM7:", name);
        // A date far from those in the test sentences, so a clock set from a fix can be told from
        // one left alone by its year.
        gHostMs = SystemTimeToMs(SystemTime{2026, 12, 0, 14, 9, 0, 0, 0});
        SetHostClockSource(&FakeHostClock);
        ResetClockService();
        platform::ResetHostHooks();
        // gSunState is a global that outlives the receiver. Each test starts from day, 1, and
        // TearDown puts that back.
        gSunState.store(1);
    }

    void TearDown() override {
        // The receiver goes first, while the terminal, the port mapping and the clock source that
        // its reader uses still exist.
        receiver_.reset();
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
        platform::ClearSerialPortMappings();
        platform::ResetHostHooks();
        SetHostClockSource(nullptr);
        ResetClockService();
        gSunState.store(1);
    }

    static GpsReceiverConfig Config(int source, int chip = kChipSt, int method = kColdStartCommand) {
        GpsReceiverConfig c;
        c.source = source;
        c.portName = "COM7:";
        c.baudRate = 9600;
        c.chipKind = chip;
        c.coldStartMethod = method;
        // A short read timeout keeps the reader coming back from an idle line quickly; the test of
        // Stop raises it on purpose.
        c.readTimeoutMs = 50;
        return c;
    }

    // Builds the new receiver before the old one is destroyed, because make_unique runs before the
    // assignment. A test that starts several in a row must reset receiver_ first, or two would
    // share the port. The assertion leaves this helper, not the calling test.
    void Start(const GpsReceiverConfig& c, bool sun = true) {
        receiver_ = std::make_unique<GpsReceiver>(sun, c);
        ASSERT_TRUE(WaitUntil([&] { return receiver_->IsReaderRunning(); }));
    }

    void Send(const std::string& s) { SendBytes({s.begin(), s.end()}); }
    // Returns when the terminal has taken the last byte, which may be before the reader has parsed
    // it. Tests therefore wait for a visible result afterwards.
    void SendBytes(const std::vector<uint8_t>& b) {
        size_t done = 0;
        while (done < b.size()) {
            // A write may take part of the data; done remembers how far it got and the next round
            // goes on from there.
            const ssize_t n = write(master_, b.data() + done, b.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
            } else {
                // The terminal's buffer is full: wait until the reader makes room.
                pollfd p{master_, POLLOUT, 0};
                poll(&p, 1, 100);
            }
        }
    }

    // The first `count` bytes the receiver sent (fewer when time ran out);
    // what it sent after them stays unread, however early it came.
    std::vector<uint8_t> Received(size_t count) {
        std::vector<uint8_t> out;
        const auto t0 = std::chrono::steady_clock::now();
        while (out.size() < count && ElapsedMs(t0) < test::kWaitTimeout.count()) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            uint8_t buf[256];
            // Asks for no more than is still missing, so a later call starts exactly at the byte
            // after this one's last.
            const ssize_t n = read(master_, buf, std::min(sizeof buf, count - out.size()));
            if (n > 0) out.insert(out.end(), buf, buf + n);
        }
        return out;
    }

    // The count runs on over the life of one receiver, so a caller that sends several sentences
    // passes a running total, not the number of new fixes.
    bool WaitForFixCount(uint32_t n) {
        return WaitUntil([&] { return receiver_->GetFixCount() >= n; });
    }

    // -1 marks a descriptor that was not opened, so TearDown skips it when openpty failed.
    int master_ = -1;
    int slave_ = -1;
    std::unique_ptr<GpsReceiver> receiver_;
};

const char* kRmcBerlinNoon = "$GPRMC,123456,A,5231.200,N,01324.300,E,010.0,090.0,210624,,";

TEST_F(PtyReceiverTest, NmeaFixesStatusBlocksAndClock) {
    Start(Config(kGpsSourceNmea));
    // RMC is sent last because it is the sentence that yields the fix. Once ReadFix returns, the
    // three before it have been parsed, and the blocks below can be read without a further wait.
    Send(NmeaSentence("$GPGGA,123456,5231.200,N,01324.300,E,1,09,0.8,41.2,M,,M,,") +
         NmeaSentence("$GPGSA,A,3,04,05,,09,,,,,,,,,1.5,0.8,1.2") +
         NmeaSentence("$GPGSV,2,1,08,04,63,055,44,05,22,158,39,09,38,286,41,12,55,219,45") +
         NmeaSentence(kRmcBerlinNoon));
    GpsFix fix;
    // Goes in as the number of the last fix the caller has seen and comes back as the number of
    // the one delivered; 0 means none so far.
    uint32_t seq = 0;
    ASSERT_EQ(receiver_->ReadFix(0, &fix, &seq), 1);
    EXPECT_EQ(seq, 1u);
    EXPECT_EQ(fix.valid, 1u);
    EXPECT_NEAR(fix.latitude, 52.52, 1e-9);
    EXPECT_NEAR(fix.longitude, 13.405, 1e-9);
    EXPECT_EQ(fix.satellitesUsed, 9);
    // Tenths of a metre: 41.2 m from the GGA sentence gives 412.
    EXPECT_EQ(fix.altitudeDmOrNavType, 412);
    // Metres per hour: 10 knots times 1852.
    EXPECT_EQ(fix.speedMph, 18520);

    GpsDopBlock dop;
    receiver_->GetDopBlock(&dop);
    EXPECT_EQ(dop.fixType, 3);
    EXPECT_EQ(dop.pdopX10, 15);
    GpsSkyTable sky;
    receiver_->GetSkyTable(&sky);
    // The count is the one announced in the GSV header, although this first of two messages lists
    // just four satellites.
    EXPECT_EQ(sky.inView, 8);
    // The table is indexed by satellite number: 12 is the last satellite in the sentence, with
    // elevation 55, azimuth 219 and signal 45.
    EXPECT_EQ(sky.entries[12], (GpsSkyEntry{55, 219, 45}));

    // The program's clock now reads the fix time.
    SystemTime now;
    GetSystemTimeUtc(&now);
    // The third field is the day of the week, 5 for Friday, and has to be worked out, since RMC
    // carries only the date.
    EXPECT_EQ(now, (SystemTime{2024, 6, 5, 21, 12, 34, 56, 0}));

    GpsFix last;
    // Reading with 0 does not use the fix up: a call with 1 still gets an equal copy.
    EXPECT_TRUE(receiver_->GetFix(1, &last));
    EXPECT_EQ(last, fix);
}

TEST_F(PtyReceiverTest, SentencesWithWrongChecksumsNeitherFixNorSetTheClock) {
    Start(Config(kGpsSourceNmea));
    // Line noise in the date field: 2031 instead of 2024.
    std::string noisy = NmeaSentence(kRmcBerlinNoon);
    // The replacement has the same length and leaves the old checksum in place, so the sentence is
    // well formed apart from the mismatch.
    noisy.replace(noisy.find(",210624"), 7, ",210631");
    Send(noisy);
    Send(test::NmeaSentenceBadChecksum("$GPRMC,000000,V,,,,,,,010130,,"));
    Send("$GPRMC,000001,V,,,,,,,010130,,\r\n");  // no checksum at all
    // A good sentence as an end marker. Sentences are handled in order, so once its fix type 2
    // shows, the three bad ones have been dealt with and the zero counts below mean something.
    Send(NmeaSentence("$GPGSA,A,2,,,,,,,,,,,,,9.9,9.9,9.9"));
    ASSERT_TRUE(WaitUntil([&] {
        GpsDopBlock d;
        receiver_->GetDopBlock(&d);
        return d.fixType == 2;
    }));
    EXPECT_EQ(receiver_->GetFixCount(), 0u);
    // The sentence without a checksum counts as an error too.
    EXPECT_EQ(receiver_->GetNmeaChecksumErrors(), 3u);
    EXPECT_EQ(GetClockSetCount(), 0u);
    SystemTime now;
    GetSystemTimeUtc(&now);
    EXPECT_EQ(now.year, 2026);
}

TEST_F(PtyReceiverTest, ClockIsSetOnceFromAnInvalidFixThenByHour) {
    Start(Config(kGpsSourceNmea));
    struct Step {
        const char* body;
        uint32_t clockSets;
    } steps[] = {
        {"$GPRMC,081500,V,,,,,,,170509,,", 1},  // year 2009: set once
        {"$GPRMC,081501,V,,,,,,,170509,,", 1},
        {"$GPRMC,081502,A,5231.200,N,01324.300,E,0,0,170509,,", 2},  // first valid fix
        {"$GPRMC,081503,A,5231.200,N,01324.300,E,0,0,170509,,", 2},  // same hour
        {"$GPRMC,091503,A,5231.200,N,01324.300,E,0,0,170509,,", 3},  // the hour differs
    };
    // Sentences with status V raise the fix count as well, so the total grows by one per step.
    uint32_t count = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.body);
        Send(NmeaSentence(s.body));
        ASSERT_TRUE(WaitForFixCount(++count));
        // Read straight after the fix count has moved, so the receiver must set the clock before
        // it counts the fix; the other order would make this check fail now and then.
        EXPECT_EQ(GetClockSetCount(), s.clockSets);
    }
    SystemTime now;
    GetSystemTimeUtc(&now);
    EXPECT_EQ(now.hour, 9);
}

// SetUp leaves the state at day, so the first night fix is a change. ReadFix reports a change with
// the fix that caused it, and the next fix reads 0 again.
TEST_F(PtyReceiverTest, DayStateFollowsTheSunAndIsReportedOnce) {
    Start(Config(kGpsSourceNmea));
    struct Step {
        const char* time;
        int sunState;
        int changed;
    } steps[] = {
        {"010000", 0, 1},  // 01:00 UTC in Berlin in June: night
        {"010300", 0, 0},  // within five minutes nothing is recomputed
        {"120500", 1, 1},
        {"120600", 1, 0},
    };
    GpsFix fix;
    uint32_t seq = 0;
    uint32_t count = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.time);
        Send(NmeaSentence(std::string("$GPRMC,") + s.time +
                          ",A,5231.200,N,01324.300,E,0,0,210624,,"));
        // Waits for the fix before looking at the global, which the reader thread writes.
        ASSERT_TRUE(WaitForFixCount(++count));
        EXPECT_EQ(gSunState.load(), s.sunState);
        int changed = -1;
        // seq still holds the previous fix's number, so this call returns the new fix at once.
        ASSERT_EQ(receiver_->ReadFix(0, &fix, &seq, &changed), 1);
        EXPECT_EQ(changed, s.changed);
        EXPECT_EQ(seq, count);
    }
}

// The display's day or night from a fix anywhere: east of 90 degrees the
// sunrise falls before midnight UTC, and beyond the polar circles a day
// may have neither sunrise nor sunset; each answer is taken, whatever the
// state was before.
TEST_F(PtyReceiverTest, DayStateFromAFixAnywhere) {
    // Times are UTC. Sydney at 22:00 on 10 December is at 09:00 on the 11th by local summer time,
    // so the sunrise that counts belongs to the next local date.
    const struct {
        const char* place;
        double lat, lon;
        const char* time;
        const char* date;
        int sunState;
    } rows[] = {
        {"Vaduz, December evening", 47.14, 9.52, "193000", "101225", 0},
        {"Campo Grande, evening", -20.47, -54.62, "233000", "101225", 0},
        {"Sydney, morning", -33.87, 151.21, "220000", "101225", 1},
        {"Sydney, evening", -33.87, 151.21, "100000", "101225", 0},
        {"Tokyo, evening", 35.68, 139.69, "120000", "101225", 0},
        {"Honolulu, after sunset", 21.31, -157.86, "040000", "101225", 0},
        {"Tromso, polar night at noon", 69.65, 18.96, "110000", "101225", 0},
        {"Tromso, midnight sun", 69.65, 18.96, "230000", "210625", 1},
    };
    // Turns decimal degrees into the NMEA form of whole degrees followed by minutes, with the sign
    // as a letter. 47.14 with two digits gives 4708.4000,N and -54.62 with three gives
    // 05437.2000,W; %07.4f keeps the zero in front of 8.4.
    auto angle = [](double v, int digits, char pos, char neg) {
        const double a = std::fabs(v);
        const int whole = static_cast<int>(a);
        char s[40];
        std::snprintf(s, sizeof s, "%0*d%07.4f,%c", digits, whole, (a - whole) * 60, v < 0 ? neg : pos);
        return std::string(s);
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.place);
        // A new receiver per row has no earlier fix, so the five-minute limit on recomputing
        // cannot hold the answer back. The old one is gone before the global is written, so its
        // reader cannot overwrite the value.
        receiver_.reset();
        // Starts from the opposite of the expected answer, so a row passes only if the receiver
        // really writes the state.
        gSunState.store(1 - r.sunState);
        Start(Config(kGpsSourceNmea));
        Send(NmeaSentence(std::string("$GPRMC,") + r.time + ",A," + angle(r.lat, 2, 'N', 'S') + "," +
                          angle(r.lon, 3, 'E', 'W') + ",0,0," + r.date + ",,"));
        ASSERT_TRUE(WaitForFixCount(1));
        EXPECT_EQ(gSunState.load(), r.sunState);
    }
}

TEST_F(PtyReceiverTest, StopJoinsWhileTheReaderWaitsOnThePort) {
    GpsReceiverConfig c = Config(kGpsSourceNmea);
    // Half a minute, far beyond the one second allowed below: Stop can meet that limit only by
    // waking the read, not by letting it run out.
    c.readTimeoutMs = 30000;
    // Taken before Start, so that the ids missing from this list are those of the receiver's
    // threads.
    const std::vector<int> before = test::ThreadIds();
    Start(c);
    // The reader is inside its read once every new thread sleeps.
    for (int id : test::ThreadIds()) {
        if (std::find(before.begin(), before.end(), id) == before.end()) {
            ASSERT_TRUE(test::WaitUntilBlocked(id));
        }
    }
    const auto t0 = std::chrono::steady_clock::now();
    receiver_->Stop();
    EXPECT_LT(ElapsedMs(t0), 1000);
    EXPECT_FALSE(receiver_->IsReaderRunning());

    // Restart runs the reader again with everything cleared.
    ASSERT_EQ(receiver_->Restart(), 0);
    ASSERT_TRUE(WaitUntil([&] { return receiver_->IsReaderRunning(); }));
    Send(NmeaSentence(kRmcBerlinNoon));
    // One new sentence is enough for a count of 1.
    ASSERT_TRUE(WaitForFixCount(1));
}

// Covers a consumer asleep inside ReadFix when the reader ends: it must wake and return 0, yet
// still receive the last valid fix.
TEST_F(PtyReceiverTest, AWaitingConsumerIsReleasedWhenTheReaderStops) {
    Start(Config(kGpsSourceNmea));
    Send(NmeaSentence(kRmcBerlinNoon));
    ASSERT_TRUE(WaitForFixCount(1));
    int result = -1;
    GpsFix fix;
    // Atomic because this thread polls it while the consumer writes it. result and fix can be
    // plain variables, as they are read after join.
    std::atomic<int> consumerId{0};
    std::thread consumer([&] {
        uint32_t seq = 1;  // already has the current fix: waits
        consumerId = test::ThisThreadId();
        result = receiver_->ReadFix(0, &fix, &seq);
    });
    ASSERT_TRUE(WaitUntil([&] { return consumerId != 0; }));
    // Stop has to come after the consumer has really gone to sleep; otherwise ReadFix could find
    // the reader already stopped and the wake-up would go untested.
    ASSERT_TRUE(test::WaitUntilBlocked(consumerId));
    receiver_->Stop();
    consumer.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(fix.valid, 1u);  // the last valid fix
}

TEST_F(PtyReceiverTest, WaitFixTimesOutWithoutCopying) {
    Start(Config(kGpsSourceNmea));
    GpsFix fix;
    // A marker that no sentence here produces: if it is still 77 after the timeout, nothing was
    // copied.
    fix.course = 77;
    uint32_t seq = 0;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(receiver_->WaitFix(0, &fix, &seq, 100), 0);
    // Allows 10 ms below the limit for timer and rounding differences.
    EXPECT_GE(ElapsedMs(t0), 90);
    EXPECT_EQ(fix.course, 77);
    Send(NmeaSentence(kRmcBerlinNoon));
    // seq is still 0 after the timeout, so the first fix counts as new however early it arrives.
    EXPECT_EQ(receiver_->WaitFix(1, &fix, &seq, 3000), 1);
    EXPECT_EQ(fix.course, 90);
}

// Without a reader WaitFix still ends within its limit, so a consumer
// that waits in slices (the position logger) sees its own stop in time.
TEST(GpsReceiverNoPort, WaitFixWithoutAReaderEndsWithinItsLimit) {
    GpsReceiverConfig c;
    c.portName = "COM5:";  // mapped to nothing: the reader ends at once
    GpsReceiver receiver(false, c);
    const auto t0 = std::chrono::steady_clock::now();
    while (receiver.IsReaderRunning() && ElapsedMs(t0) < 3000) std::this_thread::sleep_for(2ms);
    ASSERT_FALSE(receiver.IsReaderRunning());
    for (uint32_t limit : {0u, 100u, 250u}) {
        SCOPED_TRACE(limit);
        GpsFix fix;
        // A number ahead of the fixes received, which is none, must not make the call return 1.
        uint32_t seq = 5;
        const auto t1 = std::chrono::steady_clock::now();
        EXPECT_EQ(receiver.WaitFix(1, &fix, &seq, limit), 0);
        // The 400 ms on top are slack for a busy machine; a limit of 0 must come back within them
        // too.
        EXPECT_LT(ElapsedMs(t1), static_cast<int64_t>(limit) + 400);
    }
}

TEST(GpsReceiverNoPort, ReadFixSleepsAndAnswersZero) {
    GpsReceiverConfig c;
    c.portName = "COM5:";  // mapped to nothing
    GpsReceiver receiver(false, c);
    GpsFix fix;
    // Both variables start with values other than their defaults, to show that ReadFix clears
    // them. WaitFix, by contrast, leaves the caller's fix alone when it has nothing to deliver.
    fix.valid = 1;
    uint32_t seq = 5;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(receiver.ReadFix(0, &fix, &seq), 0);
    // The call takes about a second even with no reader, so a consumer that loops on it does not
    // spin.
    EXPECT_GE(ElapsedMs(t0), 950);
    EXPECT_EQ(fix, GpsFix{});
    EXPECT_EQ(seq, 0u);
    EXPECT_FALSE(receiver.IsReaderRunning());
}

// With the command method the chip kind decides which text goes out on the line. The two host
// methods go through the platform instead, and are recognised by the entries they leave in the
// host call log.
TEST_F(PtyReceiverTest, ColdStartsByMethodAndChip) {
    struct Row {
        const char* name;
        int method, chip;
        std::string sent;
        std::vector<std::string> hostCalls;
    } rows[] = {
        {"st command", kColdStartCommand, kChipSt, "$PSTMCOLD\r\n", {}},
        {"pgnvs command", kColdStartCommand, kChipPgnvs, "$PGNVS,RSET,COLD*48\r\n", {}},
        {"sirf command", kColdStartCommand, kChipSirf, "$PSRF101,0,0,0,96000,0,0,12,8*13\r\n", {}},
        {"host library", kColdStartHostLibrary, kChipSt, "",
         {"Call SystemControl.dll GpsColdStart"}},
        {"host driver", kColdStartHostDriver, kChipSt, "",
         {"RegQuery Drivers\\BuiltIn\\GPS Index", "Open COM4:", "IoControl COM4: 0x1B20B0"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Clears the previous row's state, so that a call found in the log belongs to this row.
        platform::ResetHostHooks();
        platform::SetHostLibraryExport("SystemControl.dll", "GpsColdStart", true);
        // The index becomes the device name: 4 makes the driver method open COM4:.
        platform::SetHostRegistryDword("Drivers\\BuiltIn\\GPS", "Index", 4);
        platform::SetHostControlDevice("COM4:", true);
        Start(Config(kGpsSourceNmea, r.chip, r.method));
        // Fills the DOP block first. Without this the check that it has been emptied would pass
        // before the cold start did anything.
        Send(NmeaSentence("$GPGSA,A,3,04,05,,09,,,,,,,,,1.5,0.8,1.2"));
        ASSERT_TRUE(WaitUntil([&] {
            GpsDopBlock d;
            receiver_->GetDopBlock(&d);
            return d.fixType == 3;
        }));
        receiver_->RequestColdStart();
        if (!r.sent.empty()) {
            const std::vector<uint8_t> got = Received(r.sent.size());
            EXPECT_EQ(std::string(got.begin(), got.end()), r.sent);
        }
        // The status pages see the blocks emptied.
        EXPECT_TRUE(WaitUntil([&] {
            GpsDopBlock d;
            receiver_->GetDopBlock(&d);
            return d == GpsDopBlock{};
        }));
        const std::vector<std::string> log = platform::GetHostCallLog();
        for (const std::string& call : r.hostCalls) {
            // Looks for each expected call by itself; further entries and their order are not
            // checked.
            EXPECT_NE(std::find(log.begin(), log.end(), call), log.end()) << call;
        }
        // Frees the port before the next row's receiver opens it.
        receiver_.reset();
    }
}

TEST_F(PtyReceiverTest, UbloxReceiverGetsItsPortConfigurationAndColdStart) {
    Start(Config(kGpsSourceNmea, kChipUblox));
    // The start-up command carries the baud rate from Config, 9600. It has to be read off the line
    // here, or it would stand in front of the cold start frame.
    const std::string pubx = "$PUBX,41,1,0003,0002,9600,0*15\r\n";
    std::vector<uint8_t> got = Received(pubx.size());
    EXPECT_EQ(std::string(got.begin(), got.end()), pubx);
    receiver_->RequestColdStart();
    got = Received(12);
    EXPECT_EQ(got, (std::vector<uint8_t>{0xB5, 0x62, 0x06, 0x04, 0x04, 0x00, 0xFF, 0xFF, 0x02,
                                         0x00, 0x0E, 0x61}));
}

TEST_F(PtyReceiverTest, SirfBinaryReceiver) {
    Start(Config(kGpsSourceSirf));
    PayloadWriter geo(91);
    // The first byte is the message number, 41. Numbers are big-endian, and the position is in
    // units of 1e-7 degrees: 525200000 is 52.52. The satellite count is at offset 88.
    geo.U8(0, 41).Be16(3, 4).Be16(11, 2024).U8(13, 6).U8(14, 21).U8(15, 12).U8(16, 0);
    geo.Be32(23, 525200000).Be32(27, 134050000).U8(88, 8).U8(89, 5);
    std::vector<uint8_t> version = PayloadWriter().U8(0, 6).Text(1, "SIRF-TEST 2.0").bytes();
    PayloadWriter tracker(188);
    tracker.U8(0, 4).U8(7, 12).U8(8, 17);
    std::vector<uint8_t> bad = test::SirfFrame(geo.bytes());
    // Four bytes of start mark and length precede the payload, so this is payload byte 26, the
    // last of the latitude. The checksum no longer matches.
    bad[30] ^= 0xFF;  // damaged in transit: dropped
    std::vector<uint8_t> stream = bad;
    // The position message goes last, so the version and tracker blocks are filled by the time its
    // fix arrives.
    for (const auto& f : {test::SirfFrame(version), test::SirfFrame(tracker.bytes()),
                          test::SirfFrame(geo.bytes())}) {
        stream.insert(stream.end(), f.begin(), f.end());
    }
    SendBytes(stream);
    GpsFix fix;
    uint32_t seq = 0;
    ASSERT_EQ(receiver_->ReadFix(1, &fix, &seq), 1);
    // Had the damaged copy been accepted, the good one would have been the second fix.
    EXPECT_EQ(seq, 1u);
    EXPECT_NEAR(fix.longitude, 13.405, 1e-9);
    EXPECT_EQ(fix.satellitesUsed, 8);
    SirfInfoBlock info;
    receiver_->GetStatusBlock(&info);
    EXPECT_STREQ(info.softwareVersion.data(), "SIRF-TEST 2.0");
    SirfTrackerTable table;
    receiver_->GetSatellites(&table);
    EXPECT_EQ(table.channels[0].satellite, 17);
    SystemTime now;
    GetSystemTimeUtc(&now);
    EXPECT_EQ(now.year, 2024);

    // A cold start sends the binary set-up, each command twice.
    receiver_->RequestColdStart();
    std::array<uint8_t, kGpsCommandBufferSize> init{};
    const int n = BuildSirfInitDataSource(init);
    // 33 bytes per frame, 25 of payload and 8 around it, so 66 for the pair.
    const std::vector<uint8_t> got = Received(2 * n);
    ASSERT_EQ(got.size(), static_cast<size_t>(2 * n));
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + n, init.begin()));
    EXPECT_TRUE(std::equal(got.begin() + n, got.end(), init.begin()));
}

TEST_F(PtyReceiverTest, UbxReceiver) {
    Start(Config(kGpsSourceUbx));
    // Numbers are little-endian here, and longitude comes before latitude. The status message,
    // 0x03, completes the fix from what the others left, so it must be last. The zero at offset 39
    // brings the version payload to 40 bytes.
    const std::vector<std::vector<uint8_t>> frames = {
        test::UbxFrame(0x01, 0x21, PayloadWriter(20).Le16(12, 2024).U8(14, 6).U8(15, 21)
                                       .U8(16, 12).U8(17, 30).U8(18, 5).bytes()),
        test::UbxFrame(0x01, 0x02, PayloadWriter(28).Le32(4, 163738000).Le32(8, 482082000)
                                       .Le32(16, 190000).bytes()),
        test::UbxFrame(0x01, 0x12, PayloadWriter(36).Le32(16, 1000).Le32(24, 9000000).bytes()),
        test::UbxFrame(0x01, 0x30, PayloadWriter(20).U8(4, 1).U8(10, 0x01).bytes()),
        test::UbxFrame(0x0A, 0x04, PayloadWriter().Text(0, "UBX-TEST").U8(39, 0).bytes()),
        test::UbxFrame(0x01, 0x03, PayloadWriter(16).U8(4, 3).bytes()),
    };
    for (const auto& f : frames) SendBytes(f);
    GpsFix fix;
    uint32_t seq = 0;
    ASSERT_EQ(receiver_->ReadFix(0, &fix, &seq), 1);
    EXPECT_EQ(fix.valid, 1u);
    EXPECT_NEAR(fix.latitude, 48.2082, 1e-9);
    EXPECT_EQ(fix.course, 90);
    // The speed is in centimetres per second: 1000 is 10 m/s, or 36000 metres per hour.
    EXPECT_EQ(fix.speedMph, 36000);
    EXPECT_EQ(fix.satellitesUsed, 1);
    EXPECT_EQ(fix.minute, 30);
    UbxNavBlock nav;
    receiver_->GetUbxNavBlock(&nav);
    EXPECT_EQ(nav.svInfo.numCh, 1);
    UbxVersionBlock ver;
    receiver_->GetUbxVersion(&ver);
    EXPECT_STREQ(ver.software.data(), "UBX-TEST");
    SystemTime now;
    GetSystemTimeUtc(&now);
    EXPECT_EQ(now, (SystemTime{2024, 6, 5, 21, 12, 30, 5, 0}));
}

TEST_F(PtyReceiverTest, ReplaysARecordedDrive) {
    const char* data = std::getenv("NAV_TEST_DATA");
    // The recording is found through the environment; without the variable the test fails rather
    // than being skipped.
    ASSERT_NE(data, nullptr);
    const std::vector<uint8_t> log =
        test::ReadFileBytes(std::string(data) + "/positioning/drive.nmea");
    ASSERT_FALSE(log.empty());
    Start(Config(kGpsSourceNmea));
    // In bursts of uneven size, as a receiver at 9600 baud delivers them.
    size_t i = 0, burst = 1;
    while (i < log.size()) {
        const size_t n = std::min(burst, log.size() - i);
        SendBytes({log.begin() + static_cast<long>(i), log.begin() + static_cast<long>(i + n)});
        i += n;
        // Steps through sizes from 1 to 97 in a fixed order, 1, 8, 57, 12, 85 and so on, so
        // sentences are cut at many places and a failure can be repeated.
        burst = burst * 7 % 97 + 1;
        // A pause between bursts so that they reach the reader apart; the
        // outcome does not depend on its length.
        std::this_thread::sleep_for(1ms);
    }
    // Six RMC sentences, one of them damaged.
    ASSERT_TRUE(WaitForFixCount(5));
    // The log ends with the fix of 07:59:55: once it is in, every byte has
    // been read and no further fix can come.
    ASSERT_TRUE(WaitUntil([&] {
        GpsFix last;
        return receiver_->GetFix(0, &last) && last.second == 55;
    }));
    EXPECT_EQ(receiver_->GetFixCount(), 5u);
    // The damaged RMC sentence is the one checksum error; the rest of the log must pass.
    EXPECT_EQ(receiver_->GetNmeaChecksumErrors(), 1u);
    GpsFix fix;
    ASSERT_TRUE(receiver_->GetFix(0, &fix));
    EXPECT_EQ(fix.second, 55);
    // 12.35 minutes are a fraction of a degree, hence the division by 60.
    EXPECT_NEAR(fix.latitude, 48 + 12.35 / 60, 1e-9);
    EXPECT_EQ(fix.satellitesUsed, 8);
    EXPECT_EQ(fix.hdopX10, 16);
    GpsSkyTable sky;
    receiver_->GetSkyTable(&sky);
    EXPECT_EQ(sky.inView, 7);
    EXPECT_EQ(sky.entries[29], (GpsSkyEntry{41, 109, 40}));
}

}  // namespace
}  // namespace nav
