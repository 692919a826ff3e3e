/*
 * Checks the request and reply protocol by which another program steers the navigation, first as
 * plain calls and then over the real queues. Request and Destination build the bytes, Handle
 * passes them straight to HandleMessage and returns the reply and the action, and FakeEngine takes
 * the place of the route engine. A destination moves in a fixed order: kept as pending, taken up
 * with TakeUpDestination, then settled by ResetAndReport or put back by ClearTakenUp. The live
 * tests write to the request queue and read the answers of the server begun by Start, so they wait
 * for its effects.
 */
#include "nav/shell/client_queue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "nav/core/shared_state.h"
#include "nav/mapdb/geodesy.h"
#include "nav/platform/device_fs.h"
#include "nav/platform/p2p_queue.h"
#include "nav/test/wait.h"

namespace nav {
namespace {

using Bytes = std::vector<uint8_t>;

// The route engine reduced to a flag, a count and a fixed time. The flag is atomic because the
// live tests set it from the test thread while a started queue holds this host.
class FakeEngine final : public ClientRouteHost {
public:
    bool HasRoute() override { return route.load(); }
    // Drops the flag as well as counting, so a second 'T' finds no route and the count stays at 1.
    void ClearRoute() override {
        route = false;
        ++clears;
    }
    int64_t RemainingSeconds() override { return remaining; }
    std::atomic<bool> route{false};
    std::atomic<int> clears{0};
    // Seconds left to drive; the arrival times expected below are the clock plus these 600.
    int64_t remaining = 600;
};

// The buffer is cut to the length BuildClientRequest returns. 32 bytes are enough: the longest
// request here, a destination, takes 8 of header, 20 of payload and 2 of checksum.
Bytes Request(char command, uint16_t seq, const uint8_t* payload = nullptr) {
    Bytes b(32);
    b.resize(BuildClientRequest(command, seq, payload, b.data(), b.size()));
    return b;
}

// The payload holds x in bytes 0 to 7, y in 8 to 15 and the id in 16 to 19. Coordinates are
// millionths of a degree: 42.5e6 is 42.5 degrees.
Bytes Destination(double x, double y, int32_t id, uint16_t seq = 9) {
    uint8_t p[20];
    std::memcpy(p, &x, 8);
    std::memcpy(p + 8, &y, 8);
    std::memcpy(p + 16, &id, 4);
    return Request('R', seq, p);
}

// Calls HandleMessage on the test's own thread, with no server involved. A request that gets no
// reply comes back as an empty vector, so len has to be set to 0 in that case too.
Bytes Handle(ClientQueue& q, const Bytes& req, ClientAction* action = nullptr) {
    uint8_t reply[32];
    size_t len = 99;
    const ClientAction a = q.HandleMessage(req.data(), req.size(), reply, sizeof reply, &len);
    if (action) *action = a;
    return Bytes(reply, reply + len);
}

// The status is the little-endian word at byte 6. A reply too short to hold one gives 0xFFFF,
// which cannot pass for the 0 of success.
uint16_t Status(const Bytes& r) { return r.size() >= 8 ? static_cast<uint16_t>(r[6] | r[7] << 8) : 0xFFFF; }
// Reads a reply's payload word; the payload starts at byte 10. There is no length check, so the
// reply must hold at least at + 4 bytes.
int32_t Word(const Bytes& r, size_t at) {
    int32_t v = 0;
    std::memcpy(&v, r.data() + at, 4);
    return v;
}

// A refusal echoes as much of the request as arrived: the 3-byte runt gets its command back with
// sequence 0, the empty message gets zeros for both. Status 3 answers a wrong length or checksum,
// 1 a wrong magic, an unknown command or an unusable destination, and 5 a status request while
// there is no route.
TEST(ClientQueue, RequestBytesToReplyBytes) {
    struct Case {
        const char* what;
        Bytes request;
        Bytes reply;  // empty: no reply
    };
    // Little-endian words: magic, command, sequence, payload length, then the payload and the
    // checksum. The checksum is the plain sum of the bytes before it: 0xF0 + 0x43 + 0x07 = 0x13A,
    // stored as 3A 01.
    Bytes good = {0xF0, 0x00, 0x43, 0x00, 0x07, 0x00, 0x00, 0x00, 0x3A, 0x01};
    Bytes badSum = good;
    badSum[8] = 0x3B;
    Bytes badMagic = good;
    badMagic[0] = 0xF1;
    badMagic[8] = 0x3B;  // the sum fits, the magic does not
    // The sum is right (0xF0 + 0x43 + 0x07 + 0x07 = 0x141), so what gets this refused is the
    // length field, which claims 7 bytes that are not there.
    Bytes oddPayload = {0xF0, 0x00, 0x43, 0x00, 0x07, 0x00, 0x07, 0x00, 0x41, 0x01};
    // Only the high checksum byte is missing, so command and sequence can still be echoed.
    Bytes runt9(good.begin(), good.begin() + 9);
    Bytes runtPayload = Destination(1e6, 2e6, 5);
    runtPayload.resize(28);  // the checksum's bytes never came
    // Replies put the status before the payload length, which makes an empty one 12 bytes. For the
    // status request without a route the payload is -1, four bytes of 0xFF, and the sum is 0xF0 +
    // 0x53 + 3 + 5 + 4 + 0x3FC = 0x54B.
    const Case cases[] = {
        {"the documented check", good,
         {0xF0, 0x00, 0x43, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3A, 0x01}},
        {"checksum byte changed", badSum,
         {0xF0, 0x00, 0x43, 0x00, 0x07, 0x00, 0x03, 0x00, 0x00, 0x00, 0x3D, 0x01}},
        {"magic F1", badMagic,
         {0xF0, 0x00, 0x43, 0x00, 0x07, 0x00, 0x01, 0x00, 0x00, 0x00, 0x3B, 0x01}},
        {"payload length 7", oddPayload,
         {0xF0, 0x00, 0x43, 0x00, 0x07, 0x00, 0x03, 0x00, 0x00, 0x00, 0x3D, 0x01}},
        {"runt of 9 bytes", runt9,
         {0xF0, 0x00, 0x43, 0x00, 0x07, 0x00, 0x03, 0x00, 0x00, 0x00, 0x3D, 0x01}},
        {"runt of 3 bytes", Bytes(good.begin(), good.begin() + 3),
         {0xF0, 0x00, 0x43, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x36, 0x01}},
        {"runt destination", runtPayload,
         {0xF0, 0x00, 0x52, 0x00, 0x09, 0x00, 0x03, 0x00, 0x00, 0x00, 0x4E, 0x01}},
        {"empty message", Bytes{},
         {0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0xF3, 0x00}},
        {"unknown command", Request('Q', 1),
         {0xF0, 0x00, 0x51, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x43, 0x01}},
        {"version", Request('V', 2),
         {0xF0, 0x00, 0x56, 0x00, 0x02, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x5D, 0x00, 0xA9, 0x01}},
        {"status without a route", Request('S', 3),
         {0xF0, 0x00, 0x53, 0x00, 0x03, 0x00, 0x05, 0x00, 0x04, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x4B, 0x05}},
        {"non-finite destination", Destination(std::numeric_limits<double>::quiet_NaN(), 1e6, 4, 1),
         {0xF0, 0x00, 0x52, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x44, 0x01}},
        {"destination off the globe", Destination(1e6, 91e6, 4, 1),
         {0xF0, 0x00, 0x52, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x44, 0x01}},
        {"infinite destination", Destination(std::numeric_limits<double>::infinity(), 1e6, 4, 1),
         {0xF0, 0x00, 0x52, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x44, 0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new engine and queue for each row, so that no destination or route carries over into
        // the next.
        FakeEngine engine;
        ClientQueue q;
        q.SetRouteHost(&engine);
        ClientAction action;
        EXPECT_EQ(Handle(q, c.request, &action), c.reply);
        EXPECT_EQ(action, ClientAction::kNone);
        EXPECT_FALSE(q.pending());
    }
}

// HandleMessage only names the action and leaves it to its caller, which can then send the reply
// first.
TEST(ClientQueue, WindowCommandsActAfterTheirReply) {
    ClientQueue q;
    const std::pair<char, ClientAction> cases[] = {
        {'B', ClientAction::kHide}, {'F', ClientAction::kFront}, {'X', ClientAction::kQuit},
        {'C', ClientAction::kNone}};
    for (auto [cmd, want] : cases) {
        ClientAction a;
        const Bytes r = Handle(q, Request(cmd, 1), &a);
        EXPECT_EQ(a, want) << cmd;
        EXPECT_EQ(Status(r), 0) << cmd;
        EXPECT_EQ(r.size(), 12u);
    }
    // A request that fails its checks does nothing.
    Bytes bad = Request('X', 1);
    // Flips a bit in the checksum's high byte. The command still reads as 'X', so a quit here
    // would mean the action was chosen before the check.
    bad.back() ^= 1;
    ClientAction a;
    EXPECT_EQ(Status(Handle(q, bad, &a)), 3);
    EXPECT_EQ(a, ClientAction::kNone);
}

TEST(ClientQueue, ClearsTheUsersOwnRouteButReportsNoIdForIt) {
    FakeEngine engine;
    SharedState state;
    ClientQueue q;
    q.SetRouteHost(&engine);
    q.SetSharedState(&state);
    // Set on the engine directly, without a destination request, so the queue has no id to give.
    // Status is still 0, as a route exists; only the id is -1.
    engine.route = true;  // the user's own route
    Bytes s = Handle(q, Request('S', 1));
    EXPECT_EQ(Status(s), 0);
    EXPECT_EQ(Word(s, 10), -1);
    // The reply to 'U' carries two words, 12 + 8 = 20 bytes: the route id at 10 and the arrival
    // time at 14.
    Bytes u = Handle(q, Request('U', 2));
    ASSERT_EQ(u.size(), 20u);
    EXPECT_EQ(Word(u, 10), -1);
    EXPECT_EQ(Word(u, 14), -1);  // no clock yet
    Bytes t = Handle(q, Request('T', 3));
    EXPECT_EQ(Status(t), 0);
    EXPECT_EQ(Word(t, 10), -1);
    EXPECT_EQ(engine.clears.load(), 1);
    EXPECT_FALSE(engine.route.load());
    // Nothing left to clear.
    Handle(q, Request('T', 4));
    EXPECT_EQ(engine.clears.load(), 1);
}

TEST(ClientQueue, DestinationTakenUpIsReportedWithItsIdAndArrival) {
    // With the origin at 0,0 the map points below are the plain converted coordinates: 1.5e6
    // millionths of a degree become 150000 map units, a tenth.
    SetMapOrigin(0, 0);
    FakeEngine engine;
    SharedState state;
    ClientQueue q;
    q.SetRouteHost(&engine);
    q.SetSharedState(&state);
    ClientAction a;
    EXPECT_TRUE(Handle(q, Destination(1.5e6, 42.5e6, 77), &a).size() == 12);
    EXPECT_EQ(a, ClientAction::kDestinationKept);
    EXPECT_TRUE(q.pending());
    MapPoint p{};
    ASSERT_TRUE(q.TakeUpDestination(&p));
    EXPECT_NEAR(p.x, 150000, 1);
    EXPECT_NEAR(p.y, 4250000, 1);
    EXPECT_FALSE(q.TakeUpDestination(&p));  // once
    // Another destination while this one is on screen: no reply at all.
    EXPECT_TRUE(Handle(q, Destination(2e6, 42e6, 78), &a).empty());
    EXPECT_EQ(a, ClientAction::kDestinationIgnored);

    // The route has to exist before ResetAndReport, which then turns the destination taken up into
    // the client's current route and frees the queue for another.
    engine.route = true;
    q.ResetAndReport();
    EXPECT_FALSE(q.pending());
    EXPECT_FALSE(q.takenUp());
    EXPECT_TRUE(q.clientRouteActive());
    EXPECT_EQ(q.currentRouteId(), 77);
    EXPECT_EQ(Word(Handle(q, Request('S', 5)), 10), 77);

    // 1990-01-01 00:01:00 is 86460 s after the epoch of the protocol.
    state.year = 1990;
    state.month = 1;
    state.day = 1;
    state.hour = 0;
    state.minute = 1;
    state.second = 0;
    Bytes u = Handle(q, Request('U', 6));
    EXPECT_EQ(Word(u, 10), 77);
    EXPECT_EQ(Word(u, 14), 86460 + 600);
    // 'T' still names the route it clears, and the client route is over after it.
    EXPECT_EQ(Word(Handle(q, Request('T', 7)), 10), 77);
    EXPECT_FALSE(q.clientRouteActive());
}

// Despite its name GetRemainingTime gives the arrival, in seconds since 1989-12-31 00:00:00, or -1
// if there is no route or the clock is incomplete. Zero is a valid hour, minute and second but not
// a valid month or day.
TEST(ClientQueue, ArrivalNeedsAWholeClock) {
    struct Case {
        int32_t y, mo, d, h, mi, s;
        int32_t want;
    };
    const Case cases[] = {
        {1989, 12, 31, 0, 0, 0, -1},  // not after the epoch
        {1989, 12, 31, 0, 0, 1, 1 + 600},
        {0, 1, 1, 0, 0, 0, -1},
        {2024, 0, 1, 0, 0, 0, -1},
        {2024, 1, 0, 0, 0, 0, -1},
        {2024, 1, 1, -1, 0, 0, -1},
        {2024, 1, 1, 0, -1, 0, -1},
        {2024, 1, 1, 0, 0, -1, -1},
        {2000, 3, 1, 12, 0, 0, static_cast<int32_t>(SecondsSince1989(2000, 3, 1, 12, 0, 0) + 600)},
    };
    FakeEngine engine;
    engine.route = true;
    SharedState state;
    ClientQueue q;
    q.SetRouteHost(&engine);
    q.SetSharedState(&state);
    for (const Case& c : cases) {
        state.year = c.y;
        state.month = c.mo;
        state.day = c.d;
        state.hour = c.h;
        state.minute = c.mi;
        state.second = c.s;
        EXPECT_EQ(q.GetRemainingTime(), c.want) << c.y << "-" << c.mo << "-" << c.d;
    }
    // These two fix SecondsSince1989 by hand, since the last row above takes its expected value
    // from that same function. The second spans 1990, 1991 and the leap year 1992: 1096 days and
    // one second.
    EXPECT_EQ(SecondsSince1989(1990, 1, 1, 0, 0, 0), 86400);
    EXPECT_EQ(SecondsSince1989(1992, 12, 31, 0, 0, 1), (365 * 2 + 366) * 86400LL + 1);
    // The clock still holds the last row's full date, so the -1 comes from the missing route.
    engine.route = false;
    EXPECT_EQ(q.GetRemainingTime(), -1);
}

// Through the queues, as another program sees it.
class ClientQueueLive : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep runs at the same time out of each other's folder.
        root_ = std::filesystem::temp_directory_path() /
                ("navtest-client-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(root_);
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_));
        // Opened from the client's side: the request queue for writing, the reply queue for
        // reading.
        ASSERT_TRUE(toNavi_.Open(ClientQueue::kRequestQueue, false));
        ASSERT_TRUE(fromNavi_.Open(ClientQueue::kReplyQueue, true));
    }
    void TearDown() override {
        // The handles are closed before the queues are removed, and the folder goes last.
        toNavi_.Close();
        fromNavi_.Close();
        platform::P2PQueue::Remove(ClientQueue::kRequestQueue);
        platform::P2PQueue::Remove(ClientQueue::kReplyQueue);
        platform::DeviceFs::ClearRoot();
        std::filesystem::remove_all(root_);
    }
    // Gives an empty vector on a timeout or a failed read. With a short wait it is also used to
    // show that no reply came.
    Bytes Next(uint32_t ms = 5000) {
        if (!fromNavi_.WaitReadable(ms)) return {};
        uint8_t buf[256];
        size_t len = 0;
        if (!fromNavi_.Read(buf, sizeof buf, &len)) return {};
        return Bytes(buf, buf + len);
    }
    std::filesystem::path root_;
    MsgQueue toNavi_;
    MsgQueue fromNavi_;
};

TEST_F(ClientQueueLive, AReplacedDestinationIsNeverAnswered) {
    SetMapOrigin(0, 0);
    FakeEngine engine;
    std::atomic<int> actions{0};
    {
        ClientQueue q;
        q.SetRouteHost(&engine);
        q.SetWindowAction([&](ClientAction a) {
            if (a == ClientAction::kFront) ++actions;
        });
        ASSERT_TRUE(q.Start());
        const Bytes first = Destination(1e6, 42e6, 1, 11);
        const Bytes second = Destination(1.1e6, 42.1e6, 2, 12);
        ASSERT_TRUE(toNavi_.Write(first.data(), first.size()));
        ASSERT_TRUE(toNavi_.Write(second.data(), second.size()));
        // Sent last on purpose: requests are served in order, so if the first reply is this one,
        // both destinations have been handled without an answer.
        const Bytes f = Request('F', 13);
        ASSERT_TRUE(toNavi_.Write(f.data(), f.size()));
        const Bytes front = Next();
        ASSERT_EQ(front.size(), 12u);
        EXPECT_EQ(front[4], 13);  // the destinations were not answered
        // The action follows the reply, so it may not have run yet when the reply is read.
        EXPECT_TRUE(test::WaitUntil([&] { return actions.load() == 1; }));
        ASSERT_TRUE(q.pending());
        MapPoint p{};
        ASSERT_TRUE(q.TakeUpDestination(&p));
        // 1.1e6 became 110000: the second destination took the place of the first.
        EXPECT_NEAR(p.x, 110000, 1);
        engine.route = true;
        q.ResetAndReport();
        const Bytes kept = Next();
        ASSERT_EQ(kept.size(), 12u);
        EXPECT_EQ(kept[2], 'R');
        // The held reply carries the sequence of the second request, 12; nothing is sent for 11.
        EXPECT_EQ(kept[4], 12);
        EXPECT_EQ(Status(kept), 0);
        EXPECT_EQ(q.currentRouteId(), 2);
        EXPECT_TRUE(Next(200).empty());
        // The server waits without limit: the destructor must still end it.
    }
}

TEST_F(ClientQueueLive, AFailedRouteLeavesTheRequestPending) {
    FakeEngine engine;
    ClientQueue q;
    q.SetRouteHost(&engine);
    ASSERT_TRUE(q.Start());
    const Bytes r = Destination(1e6, 42e6, 5, 1);
    ASSERT_TRUE(toNavi_.Write(r.data(), r.size()));
    ASSERT_TRUE(test::WaitUntil([&] { return q.pending(); }));
    MapPoint p{};
    ASSERT_TRUE(q.TakeUpDestination(&p));
    // Puts the destination back to pending without a reply, so the client goes on waiting and the
    // same request can be taken up again.
    q.ClearTakenUp();
    EXPECT_TRUE(q.pending());
    EXPECT_FALSE(q.takenUp());
    EXPECT_TRUE(Next(200).empty());
    ASSERT_TRUE(q.TakeUpDestination(&p));
}

}  // namespace
}  // namespace nav
