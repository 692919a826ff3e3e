/*
 * Tests the simulated tuner from the bottom up: the radio with its band and clock, the device
 * layer that turns a driver's waits into steps of that clock, the parsers for kind names and
 * module scripts, and a complete paced run. Time in these tests moves only when something advances
 * it, so positions in the group stream and step counts can be stated exactly. Threads appear in
 * two places, one moving the clock under a waiter and one playing the driver that a run has to
 * hold and release.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "nav/core/sys_helpers.h"
#include "nav/platform/device_pacer.h"
#include "sim_device.h"

namespace nav::tunersim {
namespace {

constexpr int64_t kRadioStartUnix = 1767225600;
constexpr int64_t kRadioStartUs = kRadioStartUnix * 1000000;

// One station for each situation: 900 has signal and groups, 950 has groups but no signal, 1000
// has signal but no groups. Block D numbers the groups of 900, so a test can tell which one is on
// the air.
Band ThreeStations() {
    Band b;
    SimStation a;
    a.frequency = 900;
    a.level = 5;
    for (uint16_t k = 0; k < 3; ++k) a.groups.push_back(RdsGroup{{0xD301, 0x0000, 0x0000, k}, {}});
    SimStation silent;
    silent.frequency = 950;
    silent.level = 0;
    // Given groups on purpose: when 950 reports no RDS, the cause is its level of 0.
    silent.groups = a.groups;
    SimStation plain;
    plain.frequency = 1000;
    plain.level = 8;
    b.stations = {a, silent, plain};
    return b;
}

TEST(SimRadio, SeeksToStationsWithSignalAndWrapsAtTheEdges) {
    struct Case {
        uint16_t from;
        bool up;
        uint16_t to;
        bool wrapped;
    } const cases[] = {
        {875, true, 900, false},   {900, true, 1000, false}, {950, true, 1000, false},
        {1000, true, 900, true},   {1080, true, 900, true},  {1000, false, 900, false},
        {950, false, 900, false},  {900, false, 1000, true}, {875, false, 1000, true},
    };
    for (const Case& c : cases) {
        SimRadio radio(ThreeStations(), true, kRadioStartUnix);
        radio.Tune(c.from);
        // Starts as the opposite of the expected value, so a Seek that never writes the flag fails
        // the case.
        bool wrapped = !c.wrapped;
        EXPECT_TRUE(radio.Seek(c.up, &wrapped));
        EXPECT_EQ(radio.frequency(), c.to) << c.from << (c.up ? " up" : " down");
        EXPECT_EQ(wrapped, c.wrapped) << c.from << (c.up ? " up" : " down");
    }
}

TEST(SimRadio, SeekOnASilentBandKeepsTheFrequency) {
    Band b;
    b.stations.push_back(SimStation{930, 0, {}});
    SimRadio radio(b, true, kRadioStartUnix);
    radio.Tune(1001);
    bool wrapped = true;
    EXPECT_FALSE(radio.Seek(true, &wrapped));
    // The flag was preset to true, so a failed seek must clear it as well as leave the radio on
    // 1001.
    EXPECT_FALSE(wrapped);
    EXPECT_EQ(radio.frequency(), 1001);
}

TEST(SimRadio, TuneClampsAndLevelFollowsTheStation) {
    SimRadio radio(ThreeStations(), true, kRadioStartUnix);
    struct Case {
        uint16_t tune, expect;
        uint8_t level;
        bool rds;
    } const cases[] = {
        {900, 900, 5, true}, {950, 950, 0, false}, {1000, 1000, 8, false},
        {901, 901, 0, false}, {100, 875, 0, false}, {2000, 1080, 0, false},
    };
    for (const Case& c : cases) {
        radio.Tune(c.tune);
        EXPECT_EQ(radio.frequency(), c.expect);
        EXPECT_EQ(radio.Level(), c.level) << c.tune;
        // RDS needs both signal and groups, and GroupNow must agree with HasRds: 950 fails for its
        // level, 1000 for its missing groups, 901 because no station is there.
        EXPECT_EQ(radio.HasRds(), c.rds) << c.tune;
        RdsGroup g;
        EXPECT_EQ(radio.GroupNow(&g), c.rds) << c.tune;
    }
}

TEST(SimRadio, GroupStreamFollowsTheClock) {
    SimRadio radio(ThreeStations(), true, kRadioStartUnix);
    radio.Tune(900);
    EXPECT_EQ(radio.NowUs(), kRadioStartUs);
    std::vector<uint16_t> seen;
    for (int k = 0; k < 5; ++k) {
        RdsGroup g;
        ASSERT_TRUE(radio.GroupNow(&g));
        seen.push_back(g.block[3]);
        radio.Advance(kGroupPeriodUs);
    }
    // The three groups repeat in a loop, so the fourth period brings number 0 again.
    EXPECT_EQ(seen, (std::vector<uint16_t>{0, 1, 2, 0, 1}));
    // Ten seconds on: 114 groups later.
    SimRadio later(ThreeStations(), true, kRadioStartUnix);
    later.Tune(900);
    later.Advance(10000000);
    RdsGroup g;
    ASSERT_TRUE(later.GroupNow(&g));
    // 10 s divided by periods of about 87.7 ms gives 114 whole periods, and 114 % 3 = 0.
    EXPECT_EQ(g.block[3], 114 % 3);
    EXPECT_EQ(later.NowUs(), kRadioStartUs + 10000000);
}

TEST(SimRadio, WaitUntilWakesWhenTheClockGetsThere) {
    SimRadio radio(ThreeStations(), true, kRadioStartUnix);
    EXPECT_TRUE(radio.WaitUntil(kRadioStartUs, 0));
    // One microsecond ahead is already too far: nobody advances the clock, so the wait has to run
    // out.
    EXPECT_FALSE(radio.WaitUntil(kRadioStartUs + 1, 1));
    std::thread mover([&] {
        for (int k = 0; k < 100; ++k) radio.Advance(100000);
    });
    // The mover adds 100 steps of 100000 us, which reaches the target exactly. EXPECT is needed
    // here, because an ASSERT would leave the test before join, and destroying a joinable
    // std::thread ends the program.
    EXPECT_TRUE(radio.WaitUntil(kRadioStartUs + 10000000, 60000));
    mover.join();
    EXPECT_EQ(radio.NowUs(), kRadioStartUs + 10000000);
}

// A device that has something for the driver on the n-th step.
class CountingDevice final : public SimDevice {
public:
    CountingDevice(SimRadio& radio, const SimOptions& options, int deliverOn)
        : SimDevice(radio, options), deliverOn_(deliverOn) {}
    bool Install(std::string*) override { return true; }
    void Uninstall() override {}
    bool Step() override {
        ++steps;
        // The length is passed explicitly since the bytes include a zero, which would end a C
        // string early. Logging one command a step lets the test compare command count and step
        // count.
        LogCommand(HexBytes(reinterpret_cast<const uint8_t*>("\xFF\x73\xCD\x00\x73"), 5));
        // steps is at least 1 by now, so a deliverOn of 0 means that nothing is ever delivered.
        return steps == deliverOn_;
    }
    int steps = 0;

private:
    int deliverOn_;
};

TEST(SimDevice, BeforeWaitStepsOnePeriodAtATime) {
    struct Case {
        int deliverOn;
        uint32_t timeoutMs;
        bool result;
        int steps;
    } const cases[] = {
        {1, 100, true, 1},   // due at the first period
        {3, 1000, true, 3},  // due after three periods
        {0, 100, false, 2},  // 2 x 87.7 ms reach 100 ms
        {0, 0, false, 1},    // a zero wait still looks once
        {20, 1000, false, 12},
    };
    for (const Case& c : cases) {
        SimRadio radio(Band{}, true, kRadioStartUnix);
        SimOptions options;
        std::vector<std::string> log;
        options.commandLog = [&](const std::string& s) { log.push_back(s); };
        CountingDevice device(radio, options, c.deliverOn);
        // The wait ends with the first step that delivers, or once whole periods cover the
        // timeout. For 1000 ms, 11 periods make about 965 ms and 12 about 1053 ms, so the device
        // stops after 12 steps and a delivery due on step 20 is not reached.
        EXPECT_EQ(device.BeforeWait(c.timeoutMs), c.result) << c.deliverOn << "/" << c.timeoutMs;
        EXPECT_EQ(device.steps, c.steps) << c.deliverOn << "/" << c.timeoutMs;
        // The clock moves by whole periods and may pass the timeout: a 100 ms wait takes it about
        // 175 ms on.
        EXPECT_EQ(radio.NowUs(), kRadioStartUs + c.steps * kGroupPeriodUs);
        EXPECT_EQ(device.commandCount(), static_cast<uint64_t>(c.steps));
        ASSERT_EQ(log.size(), static_cast<size_t>(c.steps));
        EXPECT_EQ(log[0], "FF 73 CD 00 73");
    }
}

TEST(SimDevice, SleepMovesTheClock) {
    SimRadio radio(Band{}, true, kRadioStartUnix);
    SimOptions options;
    CountingDevice device(radio, options, 0);
    device.Sleep(1000);
    device.Sleep(10);
    // Unlike a wait, Sleep moves the clock by exactly the time asked, 1000 + 10 ms, without
    // rounding to periods or stepping the device.
    EXPECT_EQ(radio.NowUs(), kRadioStartUs + 1010000);
    EXPECT_EQ(device.steps, 0);
}

TEST(SimKindNames, ParseEveryKind) {
    struct Case {
        const char* name;
        bool ok;
        SimKind kind;
    } const cases[] = {
        {"serial", true, SimKind::kSerial}, {"module", true, SimKind::kSirf},
        {"port", true, SimKind::kPort},     {"port-cmd", true, SimKind::kPortCmd},
        {"words", true, SimKind::kWords},   {"library", true, SimKind::kLibrary},
        {"Serial", false, SimKind::kSerial}, {"", false, SimKind::kSerial},
    };
    for (const Case& c : cases) {
        SimKind kind = SimKind::kSerial;
        EXPECT_EQ(ParseSimKind(c.name, &kind), c.ok) << c.name;
        // For refused names the kind in the table is only a filler and is not compared. Matching
        // is case-sensitive, as "Serial" shows.
        if (c.ok) {
            EXPECT_EQ(kind, c.kind) << c.name;
        }
    }
}

TEST(ModuleScriptFile, ParsesEventsAndTheStation) {
    ModuleScript s;
    std::string error;
    ASSERT_TRUE(ParseModuleScript("# module\n"
                                  "station 0x3F1 12 Radio  Andorra \n"
                                  "1767225610.5 12345 101,0x66 1 8 2 3 5\n"
                                  "1767225620 7 1 0 8 0 0 5\n",
                                  &s, &error))
        << error;
    EXPECT_EQ(s.frequency, 0x3F1);
    EXPECT_EQ(s.health, 12);
    // The name is the rest of the line: the double space inside it stays, the blank at the end
    // goes.
    EXPECT_EQ(s.stationName, "Radio  Andorra");
    ASSERT_EQ(s.events.size(), 2u);
    EXPECT_DOUBLE_EQ(s.events[0].time, 1767225610.5);
    EXPECT_EQ(s.events[0].location, 12345);
    EXPECT_EQ(s.events[0].events[0], 101);
    EXPECT_EQ(s.events[0].events[1], 0x66);
    // Event places that the line leaves unused read as 0. The list takes decimal and hex numbers
    // side by side.
    EXPECT_EQ(s.events[0].events[2], 0);
    EXPECT_EQ(s.events[0].direction, 1);
    EXPECT_EQ(s.events[0].country, 8);
    EXPECT_EQ(s.events[0].extent, 2);
    EXPECT_EQ(s.events[0].duration, 3);
    EXPECT_EQ(s.events[0].ltn, 5);

    const char* bad[] = {
        "10 1 2 3 4 5 6\n",          // a field missing
        "10 1 1,2,3,4,5,6 0 8 0 0 5\n",  // six events
        "10 70000 1 0 8 0 0 5\n",    // location beyond 16 bits
        "10 1 1 0 256 0 0 5\n",      // country beyond 8 bits
        "x 1 1 0 8 0 0 5\n",         // no time
        "station 900\n",             // no health
    };
    for (const char* text : bad) {
        EXPECT_FALSE(ParseModuleScript(text, &s, &error)) << text;
        // Each text has its fault on its first line, so the error must begin with "1: ". The
        // script object is reused, and its contents after a failure are not looked at.
        EXPECT_EQ(error.rfind("1: ", 0), 0u) << error;
    }
}

// A paced run: the program clock and the pacer are the simulation's while
// it runs; RunUntil holds the driver's thread at the end, Resume lets it
// go; the destructor gives both back.
TEST(TunerSimRun, PacedRunOwnsTheClockAndHoldsTheDriverAtTheEnd) {
    SimOptions options;
    options.startUnix = kRadioStartUnix;
    // The driver thread below starts before RunUntil sets the end: held
    // from the start, it cannot run the clock on in the meantime.
    options.holdAtStart = true;
    std::string error;
    auto sim = TunerSim::Start(SimKind::kLibrary, Band{}, options, &error);
    ASSERT_NE(sim, nullptr) << error;
    EXPECT_EQ(sim->NowMs(), kRadioStartUnix * 1000);
    EXPECT_EQ(GetUnixTime(nullptr), static_cast<uint32_t>(kRadioStartUnix));
    // The clock and the pacer belong to the whole program, so a second run is refused with an
    // error while the first one lives.
    EXPECT_EQ(TunerSim::Start(SimKind::kLibrary, Band{}, options, &error), nullptr);
    EXPECT_FALSE(error.empty());

    std::atomic<bool> stop{false};
    std::atomic<int> pauses{0};
    std::thread driver([&] {
        while (!stop.load()) {
            // Each paced pause moves the simulated clock by 100 ms instead of really sleeping, and
            // it is also the point where the run can hold this thread.
            platform::PacedSleep(100);
            pauses.fetch_add(1);
        }
    });
    ASSERT_TRUE(sim->RunUntil((kRadioStartUnix + 10) * 1000, 60000));
    // Held at its first pause at or past the end: it is still, and the
    // clock stands.
    const int64_t end = sim->NowMs();
    EXPECT_GE(end, (kRadioStartUnix + 10) * 1000);
    EXPECT_LE(end, (kRadioStartUnix + 10) * 1000 + 100);
    // If the clock stands at 10000 ms, 100 pauses must have been counted. The count follows the
    // pause, so the driver has to be held on entering the next one, before that pause moves the
    // clock.
    EXPECT_EQ(pauses.load(), static_cast<int>((end - kRadioStartUnix * 1000) / 100));
    EXPECT_EQ(GetUnixTime(nullptr), static_cast<uint32_t>(kRadioStartUnix + 10));
    // stop is set before Resume, so the released driver finishes its pause and leaves the loop.
    // Joining it before the reset below ensures that it makes no paced call while the run is being
    // taken down.
    stop.store(true);
    sim->Resume();
    driver.join();
    EXPECT_FALSE(platform::PaceBeforeWait(0));  // the module's wait: nothing comes
    sim.reset();
    EXPECT_TRUE(platform::PaceBeforeWait(0));   // no pacer any more
    // The real clock is back, so this check relies on the machine's date lying after the simulated
    // end.
    EXPECT_GT(GetUnixTime(nullptr), static_cast<uint32_t>(kRadioStartUnix + 10));
}

}  // namespace
}  // namespace nav::tunersim
