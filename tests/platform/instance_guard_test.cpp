/*
 * Starts instance guards on a temporary device root and checks that the first one becomes the
 * owner and that a second start in another process hands it a request. A line goes from
 * SendHostRequestLine to the guard, where WaitRequest reports it and TakeRequests returns the
 * parsed requests in order. Further tests call the parser directly and check the registry of
 * window message names that "msg" lines rely on. The fixture sets the root first, since the
 * control file lies in it.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "nav/platform/device_fs.h"
#include "nav/platform/host_device.h"
#include "nav/test/temp_dir.h"

namespace nav::platform {
namespace {

class InstanceGuardTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(DeviceFs::SetRoot(root_.path())); }
    void TearDown() override { DeviceFs::ClearRoot(); }
    test::TempDir root_;
};

TEST_F(InstanceGuardTest, SecondStartSignalsTheFirstAndExitsZero) {
    InstanceGuard first;
    ASSERT_EQ(first.Acquire(), InstanceGuard::Outcome::kFirst);
    EXPECT_TRUE(first.TakeRequests().empty());

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        InstanceGuard second;
        // _exit skips destructors and exit handlers, so the child does not tear down the fixture
        // it shares with the parent. The outcome travels back as the exit code, 3 for a wrong one.
        _exit(second.Acquire() == InstanceGuard::Outcome::kSecondSignaled ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The exit code has a meaning only if the child ended normally and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    ASSERT_TRUE(first.WaitRequest(5000));
    std::vector<HostRequest> got = first.TakeRequests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, HostRequestKind::kBringToFront);
}

TEST_F(InstanceGuardTest, ANewRunTakesOverAfterTheFirstEnds) {
    {
        // The inner block ends the first guard, which frees the place for the next.
        InstanceGuard first;
        ASSERT_EQ(first.Acquire(), InstanceGuard::Outcome::kFirst);
    }
    // A stale plain file where the FIFO goes must not confuse the next run.
    root_.WriteFile("tavrin.ctl", "junk");
    // With no guard running, the plain file must not pass for a listener.
    EXPECT_FALSE(SendHostRequestLine("front"));
    InstanceGuard next;
    ASSERT_EQ(next.Acquire(), InstanceGuard::Outcome::kFirst);
    EXPECT_TRUE(SendHostRequestLine("suspend"));
    ASSERT_TRUE(next.WaitRequest(1000));
    auto got = next.TakeRequests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, HostRequestKind::kSuspend);
}

TEST_F(InstanceGuardTest, BadLinesAreDroppedGoodOnesKept) {
    InstanceGuard g;
    ASSERT_EQ(g.Acquire(), InstanceGuard::Outcome::kFirst);
    // Registered before the line is sent, because a name in a "msg" line is only looked up.
    const uint32_t id = RegisterWindowMessage("GUARD_TEST_MSG");
    // True means that the line was handed over, not that it was understood; it is dropped when the
    // guard parses it.
    EXPECT_TRUE(SendHostRequestLine("bogus"));
    EXPECT_FALSE(SendHostRequestLine(std::string(300, 'x')));
    // A line break inside would make two requests out of one, so it is refused at sending.
    EXPECT_FALSE(SendHostRequestLine("front\nfront"));
    EXPECT_TRUE(SendHostRequestLine("msg GUARD_TEST_MSG 3 -4"));
    EXPECT_TRUE(SendHostRequestLine("resume"));
    ASSERT_TRUE(g.WaitRequest(1000));
    auto got = g.TakeRequests();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, HostRequestKind::kMessage);
    EXPECT_EQ(got[0].message, id);
    EXPECT_EQ(got[0].wParam, 3u);
    EXPECT_EQ(got[0].lParam, -4);
    EXPECT_EQ(got[1].kind, HostRequestKind::kResume);
}

TEST(HostRequestTest, ParsesControlLines) {
    const uint32_t known = RegisterWindowMessage("HOST_REQ_KNOWN");
    struct Row {
        const char* line;
        bool ok;
        HostRequestKind kind;
        uint32_t message;
    };
    // Blanks and a carriage return around a word are ignored, but its case counts. A "msg" line
    // needs exactly a message and two whole numbers.
    const Row rows[] = {
        {"front", true, HostRequestKind::kBringToFront, 0},
        {" suspend\r", true, HostRequestKind::kSuspend, 0},
        {"resume", true, HostRequestKind::kResume, 0},
        {"msg 1153 0 0", true, HostRequestKind::kMessage, 1153},
        {"msg HOST_REQ_KNOWN 1 2", true, HostRequestKind::kMessage, known},
        // Names from outside are looked up, never registered.
        {"msg HOST_REQ_NEVER_REGISTERED 1 2", false, {}, 0},
        {"msg 1153 0", false, {}, 0},
        {"msg 1153 0 0 0", false, {}, 0},
        {"msg 1153 x 0", false, {}, 0},
        {"Front", false, {}, 0},
        {"", false, {}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        HostRequest out;
        ASSERT_EQ(ParseHostRequest(r.line, out), r.ok);
        if (!r.ok) continue;
        EXPECT_EQ(out.kind, r.kind);
        EXPECT_EQ(out.message, r.message);
    }
    // The refused line above must not have added the name; 0 means unknown.
    EXPECT_EQ(FindWindowMessage("HOST_REQ_NEVER_REGISTERED"), 0u);
}

TEST(RegisterWindowMessageTest, StableIdsPerName) {
    const uint32_t a = RegisterWindowMessage("REG_TEST_A");
    const uint32_t b = RegisterWindowMessage("REG_TEST_B");
    // Windows gives registered messages ids from 0xC000 up, clear of the numbers a program picks
    // itself, such as 1153.
    EXPECT_GE(a, 0xC000u);
    EXPECT_NE(a, b);
    EXPECT_EQ(RegisterWindowMessage("REG_TEST_A"), a);
    EXPECT_EQ(RegisteredMessageName(b), "REG_TEST_B");
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
    // The host's own names are registered when its configuration is set.
    HostConfig c;
    c.hostMessages = {"REG_TEST_HOST"};
    SetHostConfig(c);
    EXPECT_NE(FindWindowMessage("REG_TEST_HOST"), 0u);
    // The configuration is shared by the process, so the default one is put back for later tests.
    SetHostConfig(HostConfig{});
}

}  // namespace
}  // namespace nav::platform
