// The receiver module link: the start thread's tries and its error box,
// the location tables given to the library once, events read from the
// library's buffer into the TMC manager, the status texts, the manager
// going while messages arrive, and the simulated module end to end.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nav/platform/device_pacer.h"
#include "nav/platform/gps_tmc_library.h"
#include "nav/traffic/gps_tmc_link.h"
#include "nav/traffic/tmc_mgr.h"
#include "nav/tunersim/tuner_sim.h"

namespace {

using nav::GpsTmcEvent;
using nav::platform::GpsTmcLibrary;

// A scripted library: fails its first inits, hands out one buffer.
class FakeLibrary final : public GpsTmcLibrary {
public:
    // Counts the call before testing it, so with failures = 3 calls 1 to 3 return -1 and the
    // fourth succeeds. A failed init leaves sink as it was.
    int InitV4(WindowSink window, int, int, int) override {
        std::lock_guard lk(m);
        ++inits;
        if (failures < 0 || inits <= failures) return -1;
        sink = std::move(window);
        return 0;
    }
    // Copies the values, so tests can compare the list after the caller's array has gone.
    void DefineValidLtns(const uint16_t* values, int count) override {
        std::lock_guard lk(m);
        defined.push_back(std::vector<uint16_t>(values, values + count));
    }
    // Logs the parameters even when there is no event, and keeps them lParam first, the reverse of
    // the order in Handle(). An event copies the whole buffer, so out needs room for
    // kEventBufferSize bytes.
    int ReadTmcData(int64_t lParam, uint8_t* out, uint64_t wParam) override {
        std::lock_guard lk(m);
        reads.push_back({lParam, static_cast<int64_t>(wParam)});
        if (!hasEvent) return 0;
        std::memcpy(out, buffer, sizeof buffer);
        return 1;
    }
    // A negative frequency stands for "nothing tuned": the call returns 0 and leaves *f untouched.
    int GetTunerFrequency(int* f) override {
        if (frequency < 0) return 0;
        *f = frequency;
        return 1;
    }
    int GetRdsHealth() override { return health; }
    // Without a station both outputs stay unwritten. Otherwise name must have room for the
    // station's characters plus the closing zero.
    int GetRdsStation(uint16_t* word, char16_t* name) override {
        if (station.empty()) return 0;
        *word = 1;
        size_t n = 0;
        for (; n < station.size(); ++n) name[n] = station[n];
        name[n] = 0;
        return 1;
    }
    void Uninit() override { ++uninits; }

    // Stores the low byte first: 4321 is 0x10E1, so Put16(116, 4321) writes E1 at 116 and 10 at
    // 117.
    void Put16(size_t at, uint16_t v) {
        buffer[at] = static_cast<uint8_t>(v & 0xFF);
        buffer[at + 1] = static_cast<uint8_t>(v >> 8);
    }

    // Guards the state that InitV4, DefineValidLtns and ReadTmcData touch, since the link may call
    // them from its start thread or from a test's window thread.
    std::mutex m;
    int failures = 0;  // -1: every init fails
    int inits = 0;
    int uninits = 0;
    WindowSink sink;
    std::vector<std::vector<uint16_t>> defined;
    std::vector<std::pair<int64_t, int64_t>> reads;
    bool hasEvent = false;
    uint8_t buffer[kEventBufferSize] = {};
    int frequency = -1;
    int health = 0;
    std::u16string station;
};

// A manager with a fixed service list that keeps what it is given.
class RecordingMgr final : public nav::TmcMgr {
public:
    // Logs each capacity asked for, even a refused one. A buffer that is too small gets -1 and no
    // partial list, which tells the caller to come back with a larger one.
    int GetServiceTables(uint8_t* countries, uint8_t* tables, int capacity) override {
        capacities.push_back(capacity);
        if (capacity < static_cast<int>(services.size())) return -1;
        for (size_t k = 0; k < services.size(); ++k) {
            countries[k] = services[k].first;
            tables[k] = services[k].second;
        }
        return static_cast<int>(services.size());
    }
    // Locked because the window thread of ManagerDeletedWhileEventsArrive calls this. The record
    // is copied, so it stays valid after the message is done.
    bool AddRdsMessage(const GpsTmcEvent& record) override {
        std::lock_guard lk(m);
        records.push_back(record);
        return true;
    }

    std::mutex m;
    std::vector<std::pair<uint8_t, uint8_t>> services;
    std::vector<int> capacities;
    std::vector<GpsTmcEvent> records;
};

// Pauses recorded, none taken.
class RecordingPacer final : public nav::platform::DevicePacer {
public:
    bool BeforeWait(uint32_t) override { return false; }
    // Returns at once, so the half-second pauses of the start tries can be checked without the
    // test taking that long.
    void Sleep(uint32_t ms) override {
        std::lock_guard lk(m);
        sleeps.push_back(ms);
    }
    std::mutex m;
    std::vector<uint32_t> sleeps;
};

class GpsTmcLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        nav::platform::SetDevicePacer(&pacer);
        nav::platform::SetGpsTmcLibrary(&library);
        nav::pgTmcMgr = &manager;
    }
    // The link closes first, while the library, manager and pacer it may still use are installed.
    // The pointers are cleared before the fixture's members are destroyed.
    void TearDown() override {
        nav::CloseGpsTmc();
        nav::pgTmcMgr = nullptr;
        nav::platform::SetGpsTmcLibrary(nullptr);
        nav::platform::SetDevicePacer(nullptr);
    }
    intptr_t Handle(uint32_t message, uint64_t wParam = 0, int64_t lParam = 0) {
        // No test expects -7 from a handled message, so a handler that takes the message but
        // forgets to set the result shows up in the caller's check.
        intptr_t result = -7;
        EXPECT_TRUE(nav::HandleGpsTmcMessage(message, wParam, lParam, &result)) << message;
        return result;
    }

    RecordingPacer pacer;
    FakeLibrary library;
    RecordingMgr manager;
};

struct StartCase {
    int failures;     // of the library; -1: all; -2: no library
    int inits;
    int result;
    // Number of 500 ms sleeps expected, which counts one after the last failed try as well.
    size_t pauses;
    bool box;
};

TEST_F(GpsTmcLinkTest, StartTriesFourTimesHalfASecondApartThenShowsTheBox) {
    // With 3 failures, three tries fail with a pause after each and the fourth succeeds: 4 inits,
    // 3 pauses. With 4, the last failure is followed by a pause too. Without a library nothing is
    // called, yet the four pauses and the box still come. That row stays last: it leaves the
    // library pointer null, not aimed at a destroyed local, when TearDown closes the link.
    const StartCase cases[] = {
        {0, 1, 1, 0, false},
        {3, 4, 1, 3, false},
        {4, 4, -1, 4, true},
        {-1, 4, -1, 4, true},
        {-2, 0, -1, 4, true},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE("failures " + std::to_string(c.failures));
        // A fresh library per case starts the counters at zero. It must outlive the CloseGpsTmc()
        // at the end of the loop body.
        FakeLibrary lib;
        lib.failures = c.failures;
        nav::platform::SetGpsTmcLibrary(c.failures == -2 ? nullptr : &lib);
        {
            std::lock_guard lk(pacer.m);
            // The pacer belongs to the fixture and would otherwise carry pauses over from the case
            // before.
            pacer.sleeps.clear();
        }
        ::testing::internal::CaptureStderr();
        nav::OpenGpsTmc([](uint32_t, uint64_t, int64_t) {});
        // The start thread produces the error text, the init count and the pauses, so they are
        // read only after this wait.
        const int result = nav::WaitGpsTmcOpen();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(nav::GpsTmcOpenResult(), c.result);
        EXPECT_EQ(lib.inits, c.inits);
        // The parentheses matter: they build c.pauses copies of 500, and an empty list for 0.
        EXPECT_EQ(pacer.sleeps, std::vector<uint32_t>(c.pauses, 500));
        EXPECT_EQ(err.find("TAVRIN: TMC Open Error") != std::string::npos, c.box) << err;
        nav::CloseGpsTmc();
        // One Uninit is expected even when every init failed; only a missing library gets none.
        EXPECT_EQ(lib.uninits, c.failures == -2 ? 0 : 1);
    }
}

TEST_F(GpsTmcLinkTest, TablesGoToTheLibraryOnceInItsPacking) {
    // More services than the first buffer holds: the buffers grow.
    for (int k = 0; k < 300; ++k) {
        // Countries run 1 to 15 and tables 0 to 63, so each fits its byte. The last service, k =
        // 299, is country 15, table 43, packed as 15 * 256 + 43 = 3883.
        manager.services.push_back({static_cast<uint8_t>(1 + k % 15), static_cast<uint8_t>(k % 64)});
    }
    nav::OpenGpsTmc({});
    ASSERT_EQ(nav::WaitGpsTmcOpen(), 1);
    EXPECT_EQ(Handle(nav::kGpsTmcMsgWantTables), 1);
    // The repeat is still answered with 1, but must not reach the library or the manager again.
    EXPECT_EQ(Handle(nav::kGpsTmcMsgWantTables), 1);
    ASSERT_EQ(library.defined.size(), 1u);
    // 256 entries are too few for 300 services and get -1; the doubled 512 fit. A third entry
    // would mean that the second request had asked the manager again.
    EXPECT_EQ(manager.capacities, (std::vector<int>{256, 512}));
    const std::vector<uint16_t>& values = library.defined[0];
    ASSERT_EQ(values.size(), 300u);
    for (size_t k = 0; k < values.size(); ++k) {
        EXPECT_EQ(values[k], (manager.services[k].first << 8) + manager.services[k].second) << k;
    }
    // A new open asks again.
    nav::CloseGpsTmc();
    nav::OpenGpsTmc({});
    ASSERT_EQ(nav::WaitGpsTmcOpen(), 1);
    Handle(nav::kGpsTmcMsgWantTables);
    EXPECT_EQ(library.defined.size(), 2u);
}

TEST_F(GpsTmcLinkTest, BufferWithThreeEventsGivesThreeRecords) {
    library.hasEvent = true;
    // One location is shared by all events in the buffer. The words from 118 to 126 are event
    // slots, and the zeros at 120 and 124 are gaps to skip, not the end of the list: 101, 0, 701,
    // 0, 1478 gives three records.
    library.Put16(116, 4321);
    library.Put16(118, 101);
    library.Put16(120, 0);
    library.Put16(122, 701);
    library.Put16(124, 0);
    library.Put16(126, 1478);
    // These single bytes are common to the whole buffer, so the same direction, country, extent,
    // duration and table are expected in all three records.
    library.buffer[152] = 1;
    library.buffer[154] = 12;
    library.buffer[155] = 3;
    library.buffer[156] = 7;
    library.buffer[158] = 10;
    for (const uint32_t message : {nav::kGpsTmcMsgEvent, nav::kGpsTmcMsgEventUpdate}) {
        SCOPED_TRACE(message);
        manager.records.clear();
        EXPECT_EQ(Handle(message, 55, 66), 1);
        ASSERT_EQ(manager.records.size(), 3u);
        const uint16_t codes[] = {101, 701, 1478};
        for (size_t k = 0; k < 3; ++k) {
            const GpsTmcEvent& r = manager.records[k];
            EXPECT_EQ(r.event, codes[k]);
            EXPECT_EQ(r.location, 4321);
            EXPECT_EQ(r.direction, 1);
            EXPECT_EQ(r.country, 12);
            EXPECT_EQ(r.extent, 3);
            EXPECT_EQ(r.duration, 7);
            EXPECT_EQ(r.table, 10);
        }
    }
    // The library gets the message's parameters back.
    EXPECT_EQ(library.reads.back(), (std::pair<int64_t, int64_t>{66, 55}));
    // A buffer without an event gives nothing.
    library.hasEvent = false;
    manager.records.clear();
    // The message still counts as handled, with result 1, although nothing was stored.
    EXPECT_EQ(Handle(nav::kGpsTmcMsgEvent), 1);
    EXPECT_TRUE(manager.records.empty());
}

TEST_F(GpsTmcLinkTest, OtherLibraryMessagesAreTakenTheRestAreNot) {
    for (const uint32_t message : {nav::kGpsTmcMsgStarted, nav::kGpsTmcMsgStatus, nav::kGpsTmcMsgStation}) {
        EXPECT_EQ(Handle(message), 1);
    }
    // Refused messages must leave the result alone, so the -7 has to survive.
    for (const uint32_t message : {0u, 36864u, 36874u, 36900u, 1124u}) {
        intptr_t result = -7;
        EXPECT_FALSE(nav::HandleGpsTmcMessage(message, 0, 0, &result)) << message;
        EXPECT_EQ(result, -7);
    }
    // The three accepted messages are only acknowledged: they neither define tables nor read the
    // event buffer.
    EXPECT_TRUE(library.defined.empty());
    EXPECT_TRUE(library.reads.empty());
}

TEST_F(GpsTmcLinkTest, StationTextAndFrequency) {
    library.health = 7;
    // With no station name only the health is shown, without a leading space.
    EXPECT_EQ(nav::FormatGpsTmcStation(), "[7]");
    library.station = u"RADIO TRAFFIC";
    // The name is cut to nine characters, so "RADIO TRAFFIC" becomes "RADIO TRA"; the shorter
    // "FM4" below is neither cut nor padded.
    EXPECT_EQ(nav::FormatGpsTmcStation(), "RADIO TRA [7]");
    library.station = u"FM4";
    library.health = 12;
    EXPECT_EQ(nav::FormatGpsTmcStation(), "FM4 [12]");
    // -1 covers both a library that reports no frequency and, further down, no library at all.
    EXPECT_EQ(nav::GetGpsTmcFrequency(), -1);
    library.frequency = 1012;
    EXPECT_EQ(nav::GetGpsTmcFrequency(), 1012);
    nav::platform::SetGpsTmcLibrary(nullptr);
    EXPECT_EQ(nav::GetGpsTmcFrequency(), -1);
}

// The manager goes (as at shut-down) while the window thread reads events:
// each message either finishes with it or finds none.
TEST_F(GpsTmcLinkTest, ManagerDeletedWhileEventsArrive) {
    library.hasEvent = true;
    library.Put16(118, 101);
    library.buffer[154] = 12;
    // On the heap, so that it can be destroyed while the window thread is still running.
    auto* doomed = new RecordingMgr;
    nav::pgTmcMgr = doomed;
    std::atomic<bool> done{false};
    std::atomic<int> handled{0};
    std::thread window([&] {
        while (!done.load()) {
            intptr_t result = 0;
            nav::HandleGpsTmcMessage(nav::kGpsTmcMsgEvent, 0, 1, &result);
            handled.fetch_add(1);
        }
    });
    while (handled.load() < 50) std::this_thread::yield();
    {
        // The pointer is cleared under the link's manager lock, so no message is using the manager
        // at that moment and later ones see null. Only then is the delete below allowed; deleting
        // before the pointer is cleared would leave the window thread a dead object.
        std::lock_guard lk(nav::GpsTmcManagerLock());
        nav::pgTmcMgr = nullptr;
    }
    delete doomed;
    // Waiting for 50 more messages proves that handling goes on with no manager set.
    const int after = handled.load();
    while (handled.load() < after + 50) std::this_thread::yield();
    done.store(true);
    // The thread uses locals of this test and the fixture's library, so it must end before they
    // do.
    window.join();
}

// The simulated module: failed inits, the tables asked for once started,
// each scripted event reported, read and stored at its time.
TEST(GpsTmcSimulatedModule, ReportsItsEventsThroughTheLink) {
    nav::tunersim::SimOptions options;
    // Two failures put InitV4 in commands 0 to 2 and the table definition at index 3, which the
    // checks at the end rely on.
    options.moduleFailedInits = 2;
    std::string error;
    // Each event line starts with its time in seconds, then the location and the event codes. The
    // list 101,201 makes two records from one message, so two lines give three records.
    ASSERT_TRUE(nav::tunersim::ParseModuleScript("station 1012 9 TMC RADIO ONE\n"
                                                 "1767225700 4 101,201 1 12 1 7 10\n"
                                                 "1767225800 6 701 0 12 2 3 10\n",
                                                 &options.module, &error))
        << error;
    std::vector<std::string> commands;
    std::mutex commandsMutex;
    // The log and its mutex are captured by reference and declared before sim, so they outlive it.
    options.commandLog = [&](const std::string& c) {
        std::lock_guard lk(commandsMutex);
        commands.push_back(c);
    };
    auto sim = nav::tunersim::TunerSim::Start(nav::tunersim::SimKind::kLibrary, {}, options, &error);
    ASSERT_NE(sim, nullptr) << error;

    RecordingMgr manager;
    manager.services = {{12, 10}, {4, 33}};
    nav::pgTmcMgr = &manager;
    struct Posted {
        uint32_t message;
        uint64_t wParam;
        int64_t lParam;
    };
    std::mutex m;
    std::deque<Posted> queue;
    // The sink only queues; the loop below handles the messages on the test's own thread, as a
    // window would.
    nav::OpenGpsTmc([&](uint32_t message, uint64_t wParam, int64_t lParam) {
        std::lock_guard lk(m);
        queue.push_back({message, wParam, lParam});
    });
    ASSERT_EQ(nav::WaitGpsTmcOpen(), 1);
    std::vector<uint32_t> messages;
    std::vector<uint32_t> storedAt;
    for (;;) {
        Posted p;
        {
            // The lock covers just the pop. Held during handling, it would block any message the
            // handler causes to be posted from this same thread, as the sink takes m too.
            std::lock_guard lk(m);
            if (queue.empty()) break;
            p = queue.front();
            queue.pop_front();
        }
        messages.push_back(p.message);
        intptr_t result = 0;
        EXPECT_TRUE(nav::HandleGpsTmcMessage(p.message, p.wParam, p.lParam, &result));
        EXPECT_EQ(result, 1);
        // Taken after handling, so it shows the simulated time at which the event had been read
        // and stored.
        storedAt.push_back(static_cast<uint32_t>(sim->NowMs() / 1000));
    }
    EXPECT_EQ(messages, (std::vector<uint32_t>{36873, 36880, 36880}));
    // Country in the high byte, table in the low: 12 and 10 give 0x0C0A, 4 and 33 give 0x0421.
    EXPECT_EQ(sim->definedLtns(), (std::vector<uint16_t>{0x0C0A, 0x0421}));
    ASSERT_EQ(manager.records.size(), 3u);
    EXPECT_EQ(manager.records[0].location, 4);
    EXPECT_EQ(manager.records[0].event, 101);
    EXPECT_EQ(manager.records[1].event, 201);
    EXPECT_EQ(manager.records[2].location, 6);
    EXPECT_EQ(manager.records[2].event, 701);
    EXPECT_EQ(manager.records[2].extent, 2);
    EXPECT_EQ(manager.records[2].duration, 3);
    EXPECT_EQ(manager.records[2].table, 10);
    // Each event is read at its time on the simulated clock.
    EXPECT_EQ(storedAt[1], 1767225700u);
    EXPECT_EQ(storedAt[2], 1767225800u);
    EXPECT_EQ(nav::GetGpsTmcFrequency(), 1012);
    EXPECT_EQ(nav::FormatGpsTmcStation(), "TMC RADIO [9]");

    // Closed while the simulator and the manager still exist. The frequency is then -1 although
    // the simulator is still running.
    nav::CloseGpsTmc();
    nav::pgTmcMgr = nullptr;
    EXPECT_EQ(nav::GetGpsTmcFrequency(), -1);
    sim.reset();
    std::lock_guard lk(commandsMutex);
    ASSERT_GE(commands.size(), 5u);
    EXPECT_EQ(commands[0], "InitV4 6 38400 7936");
    EXPECT_EQ(commands[2], "InitV4 6 38400 7936");
    EXPECT_EQ(commands[3], "DefineValidLtns 0C0A 0421");
    // Closing must be the last thing logged, so destroying the simulator may add no command of its
    // own.
    EXPECT_EQ(commands.back(), "Uninit");
}

}  // namespace
