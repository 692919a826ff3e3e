/*
 * Drives MsgQueue within one thread, between threads and between processes, and comes back to one
 * rule from several sides: a write succeeds only while a reader has the same queue open. Each test
 * creates its QueueName first, so the queue objects declared after it are destroyed before the
 * name is removed. Tests of a blocked wait first make sure that the waiter really sleeps, then act
 * from outside. The fork tests order the steps of parent and child through pipes, and hold a
 * ChildGuard so that a failed assertion leaves no process behind.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include "nav/core/msg_queue.h"
#include "nav/platform/p2p_queue.h"
#include "nav/platform/sync.h"
#include "nav/platform/thread.h"
#include "nav/test/wait.h"

namespace nav {
namespace {

// A queue name of this test process alone, removed from the system at the
// end of the test.
class QueueName final {
public:
    // The process id separates test programs running side by side and the counter separates names
    // within one, as in navtest-mq-4711-0 and navtest-mq-4711-1. Remove clears a queue left under
    // the same name by an earlier process that had this id and died before its destructor ran.
    QueueName() {
        static std::atomic<int> counter{0};
        name_ = "navtest-mq-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        platform::P2PQueue::Remove(name_.c_str());
    }
    ~QueueName() { platform::P2PQueue::Remove(name_.c_str()); }
    QueueName(const QueueName&) = delete;
    QueueName& operator=(const QueueName&) = delete;
    const char* c_str() const { return name_.c_str(); }

private:
    std::string name_;
};

// Kills and reaps a child that a failed assertion left behind.
struct ChildGuard {
    pid_t pid = -1;
    ~ChildGuard() {
        // Only a positive id names a single child: kill with 0 or -1 would signal many processes.
        // A test that has reaped its child sets pid back to -1, since the system may give the old
        // id to another process.
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

std::string ReadString(MsgQueue& q) {
    char buf[MsgQueue::kMaxMessage];
    size_t len = 0;
    if (!q.Read(buf, sizeof buf, &len)) {
        return "<none>";
    }
    return std::string(buf, len);
}

TEST(MsgQueue, WriteWithoutReaderFailsAndSendsNothing) {
    QueueName name;
    MsgQueue writer;
    ASSERT_TRUE(writer.Open(name.c_str(), false));
    EXPECT_FALSE(writer.Write("lost", 4));

    MsgQueue reader;
    ASSERT_TRUE(reader.Open(name.c_str(), true));
    EXPECT_EQ(ReadString(reader), "<none>");  // the dropped message never arrives
    // The same writer now succeeds without being reopened, so the presence of a reader is judged
    // at each write and not once at open.
    EXPECT_TRUE(writer.Write("kept", 4));
    EXPECT_EQ(ReadString(reader), "kept");
}

TEST(MsgQueue, ReadOnEmptyOrClosedAnswersFalseWithLengthZero) {
    QueueName name;
    MsgQueue reader;
    char buf[16];
    // 99 is a marker: finding 0 afterwards proves that the failed Read stored the length itself.
    size_t len = 99;
    EXPECT_FALSE(reader.Read(buf, sizeof buf, &len));  // nothing open
    EXPECT_EQ(len, 0u);
    ASSERT_TRUE(reader.Open(name.c_str(), true));
    len = 99;
    EXPECT_FALSE(reader.Read(buf, sizeof buf, &len));
    EXPECT_EQ(len, 0u);
}

TEST(MsgQueue, CloseAnswersOneAndWriteOnClosedFails) {
    QueueName name;
    MsgQueue q;
    EXPECT_EQ(q.Close(), 1);  // nothing open
    ASSERT_TRUE(q.Open(name.c_str(), false));
    EXPECT_TRUE(q.IsOpen());
    EXPECT_EQ(q.Close(), 1);
    EXPECT_FALSE(q.IsOpen());
    EXPECT_FALSE(q.Write("x", 1));
}

TEST(MsgQueue, OpenOnOpenQueueClosesTheOldEndFirst) {
    QueueName first;
    QueueName second;
    MsgQueue reader;
    MsgQueue writerFirst;
    MsgQueue writerSecond;
    ASSERT_TRUE(reader.Open(first.c_str(), true));
    ASSERT_TRUE(writerFirst.Open(first.c_str(), false));
    ASSERT_TRUE(writerSecond.Open(second.c_str(), false));
    // Stays unread in the first queue, so reading "c" below also shows that nothing is carried
    // over when the reader moves to another queue.
    EXPECT_TRUE(writerFirst.Write("a", 1));

    ASSERT_TRUE(reader.Open(second.c_str(), true));
    EXPECT_FALSE(writerFirst.Write("b", 1));  // the old read end is gone
    EXPECT_TRUE(writerSecond.Write("c", 1));
    EXPECT_EQ(ReadString(reader), "c");

    EXPECT_FALSE(reader.Open("no/such", true));  // a failed open still closed the old end
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_FALSE(writerSecond.Write("d", 1));
}

TEST(MsgQueue, MessagesUpTo256BytesPass) {
    QueueName name;
    MsgQueue reader;
    MsgQueue writer;
    ASSERT_TRUE(reader.Open(name.c_str(), true));
    ASSERT_TRUE(writer.Open(name.c_str(), false));
    std::string full(MsgQueue::kMaxMessage, 'x');
    // Distinct end bytes make a message that was cut or shifted at either end compare unequal.
    full.front() = 'A';
    full.back() = 'Z';
    std::string tooLong(MsgQueue::kMaxMessage + 1, 'y');
    EXPECT_FALSE(writer.Write(tooLong.data(), tooLong.size()));
    EXPECT_TRUE(writer.Write(full.data(), full.size()));
    EXPECT_EQ(ReadString(reader), full);
    EXPECT_EQ(ReadString(reader), "<none>");  // the long one sent nothing
}

TEST(MsgQueue, RoundTripBetweenThreadsThroughWaitReadable) {
    QueueName name;
    MsgQueue reader;
    MsgQueue writer;
    ASSERT_TRUE(reader.Open(name.c_str(), true));
    ASSERT_TRUE(writer.Open(name.c_str(), false));
    EXPECT_FALSE(reader.WaitReadable(0));

    std::string got;
    std::atomic<int> waiterId{0};
    platform::Thread t;
    ASSERT_TRUE(t.Start([&] {
        waiterId = test::ThisThreadId();
        if (reader.WaitReadable(10000)) {
            got = ReadString(reader);
        }
        return 0u;
    }));
    // A write made before the thread sleeps would let WaitReadable find the message at once and
    // leave the wake-up untested. The id has to be published first because WaitUntilBlocked takes
    // it; 0 means the thread has not run yet.
    EXPECT_TRUE(test::WaitUntil([&] { return waiterId != 0; }));
    EXPECT_TRUE(test::WaitUntilBlocked(waiterId));
    // The waiting thread must not hold the object's lock.
    EXPECT_TRUE(reader.IsOpen());
    ASSERT_TRUE(writer.Write("hello", 5));
    t.Join();
    // The plain string needs no lock: the thread wrote it before it ended, and Join orders that
    // before this read.
    EXPECT_EQ(got, "hello");
}

TEST(MsgQueue, WaitReadableTimesOut) {
    QueueName name;
    MsgQueue reader;
    ASSERT_TRUE(reader.Open(name.c_str(), true));
    uint64_t start = platform::MonotonicMs();
    EXPECT_FALSE(reader.WaitReadable(50));
    // Leaves 5 ms of slack below the requested 50 for rounding in the clock and the timer.
    EXPECT_GE(platform::MonotonicMs() - start, 45u);
}

TEST(MsgQueue, CloseWakesABlockedWaitReadable) {
    QueueName name;
    MsgQueue reader;
    ASSERT_TRUE(reader.Open(name.c_str(), true));
    std::atomic<int> result{-1};
    std::atomic<int> waiterId{0};
    platform::Thread t;
    ASSERT_TRUE(t.Start([&] {
        waiterId = test::ThisThreadId();
        // No writer exists and the wait has no limit, so Close has to end it; if it did not, Join
        // below would hang.
        result = reader.WaitReadable(platform::kInfinite) ? 1 : 0;
        return 0u;
    }));
    EXPECT_TRUE(test::WaitUntil([&] { return waiterId != 0; }));
    EXPECT_TRUE(test::WaitUntilBlocked(waiterId));
    EXPECT_EQ(reader.Close(), 1);
    t.Join();
    EXPECT_EQ(result, 0);
}

// The child reads one request and answers it over a second queue, so the
// message crosses the process boundary both ways; then it dies and the
// parent's writes fail again.
TEST(MsgQueue, RoundTripWithChildProcessAndReaderDeath) {
    QueueName toChild;
    QueueName toParent;
    MsgQueue request;
    MsgQueue reply;
    ASSERT_TRUE(request.Open(toChild.c_str(), false));
    // Opened before the fork, so the child's answer is sure to find a reader.
    ASSERT_TRUE(reply.Open(toParent.c_str(), true));
    int ready[2];
    int finish[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(finish), 0);

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(ready[0]);
        // Without this close the child would hold a write end of its own pipe, and its read of
        // finish[0] would never see the end of file if the parent died.
        close(finish[1]);
        // The exit code tells how far the child came: 1 when a queue did not open or the ready
        // byte was not sent, 2 when no request was read, 3 when the answer was not written, 0 when
        // all went well.
        int rc = 1;
        {
            MsgQueue in;
            MsgQueue out;
            if (in.Open(toChild.c_str(), true) && out.Open(toParent.c_str(), false)) {
                char c = 'r';
                rc = write(ready[1], &c, 1) == 1 ? 2 : 1;
                char buf[MsgQueue::kMaxMessage];
                size_t len = 0;
                if (in.WaitReadable(10000) && in.Read(buf, sizeof buf, &len)) {
                    std::string answer = "re:" + std::string(buf, len);
                    rc = out.Write(answer.data(), answer.size()) ? 0 : 3;
                }
                // Stay attached until the parent has seen the reader.
                [[maybe_unused]] ssize_t n = read(finish[0], &c, 1);
            }
        }
        // The inner block has already destroyed in and out. _exit skips the destructors of the
        // objects copied by the fork, among them the QueueNames, which would remove queues the
        // parent still uses.
        _exit(rc);
    }
    ChildGuard guard{pid};
    // With the parent's copy closed, a child that exits before sending its byte makes the read
    // below return 0 instead of blocking.
    close(ready[1]);
    close(finish[0]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_TRUE(request.Write("ping", 4));
    EXPECT_TRUE(reply.WaitReadable(10000));
    EXPECT_EQ(ReadString(reply), "re:ping");
    // The child never reads this message; the write passes because the child still has its read
    // end open while it waits on the finish pipe.
    EXPECT_TRUE(request.Write("while alive", 11));

    ASSERT_EQ(write(finish[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    guard.pid = -1;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(request.Write("after death", 11));
    close(ready[0]);
    close(finish[1]);
}

// A reader killed without closing anything stops counting as well.
TEST(MsgQueue, KilledReaderNoLongerCounts) {
    QueueName name;
    MsgQueue writer;
    ASSERT_TRUE(writer.Open(name.c_str(), false));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        auto* in = new MsgQueue();  // never closed: the kill ends it
        // Sends a byte in both cases, so the parent's read returns and a failed open shows up as
        // 'f'.
        char c = in->Open(name.c_str(), true) ? 'r' : 'f';
        [[maybe_unused]] ssize_t n = write(ready[1], &c, 1);
        for (;;) {
            pause();
        }
    }
    ChildGuard guard{pid};
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'r');
    EXPECT_TRUE(writer.Write("x", 1));
    kill(pid, SIGKILL);
    // kill only sends the signal. Waiting until the process has ended keeps the next write from
    // still finding a live reader.
    ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
    guard.pid = -1;
    EXPECT_FALSE(writer.Write("y", 1));
    close(ready[0]);
    close(ready[1]);
}

}  // namespace
}  // namespace nav
