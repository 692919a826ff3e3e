// The positioning thread on a real receiver reading a pseudo-terminal: it
// takes the receiver's fixes, and the tracker can be deleted while its
// thread waits for the next fix that never comes.
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "nav/core/system_clock.h"
#include "nav/platform/host_gps_hooks.h"
#include "nav/platform/serial_port.h"
#include "nav/positioning/gps_receiver.h"
#include "nav/positioning/position_tracker.h"
#include "nav/test/gps_frames.h"
#include "nav/test/wait.h"

namespace nav {
namespace {

using namespace std::chrono_literals;

class CountingSink final : public PositionEventSink {
public:
    void PostPositionEvent(const PositionEvent&) override {
        std::lock_guard<std::mutex> g(m);
        ++count;
    }
    int Count() {
        std::lock_guard<std::mutex> g(m);
        return count;
    }
    std::mutex m;
    int count = 0;
};

TEST(PositionTrackerReceiver, TakesFixesAndStopsWhileWaiting) {
    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    platform::SetSerialPortMapping("COM7:", name);
    platform::ResetHostHooks();
    GpsReceiverConfig c;
    c.source = kGpsSourceNmea;
    c.portName = "COM7:";
    c.chipKind = kChipSt;
    c.readTimeoutMs = 50;
    auto receiver = std::make_unique<GpsReceiver>(false, c);
    ASSERT_TRUE(test::WaitUntil([&] { return receiver->IsReaderRunning(); }));

    CountingSink sink;
    auto tracker = std::make_unique<PositionTracker>();
    tracker->SetGpsSource(receiver.get());
    tracker->SetEventSink(&sink);
    tracker->SetPositionEvent(PositionEvent{kMsgPositionUpdate, 1, 0});
    ASSERT_EQ(tracker->Start(nullptr, MapPoint{}), 1);
    const std::string rmc = test::NmeaSentence("$GPRMC,123456,A,5231.200,N,01324.300,E,010.0,090.0,210624,,");
    // Sent again now and then until a position event comes, so the test
    // does not depend on when the reader and the tracker take their first
    // bytes.
    int looks = 0;
    test::WaitUntil([&] {
        if (sink.Count() > 0) return true;
        if (looks++ % 200 == 0) (void)!write(master, rmc.data(), rmc.size());
        return false;
    });
    EXPECT_GE(sink.Count(), 1);
    MatchedPosition p;
    tracker->GetMatchedPosition(&p);
    EXPECT_NEAR(p.fix.latitude, 52.52, 1e-6);

    // No more fixes: the thread is waiting. Deleting the tracker ends and
    // joins it before the matcher goes; the receiver outlives it.
    const auto t0 = std::chrono::steady_clock::now();
    tracker.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
    receiver.reset();
    close(master);
    close(slave);
    platform::ClearSerialPortMappings();
    platform::ResetHostHooks();
    ResetClockService();
}

}  // namespace
}  // namespace nav
