/*
 * Exercises a named one-way message channel built on POSIX message queues, opening its read end
 * (true) and write end (false) in one process and checking what reaches the other side. A
 * QueueName supplies a private name and is declared before the ends, so it is destroyed after them
 * and its removal comes last. Next to the queue lives a companion shared-memory object with the
 * suffix ".ends", created and removed along with it. Tests that need a raw or foreign view go
 * round the class with mq_open and shm_open on the same system name.
 */
#include "nav/platform/p2p_queue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <mqueue.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "nav/platform/device_fs.h"
#include "nav/platform/sync.h"
#include "nav/platform/thread.h"
#include "nav/test/wait.h"

namespace nav::platform {
namespace {

// The process id and a counter keep names apart between test processes running at once and between
// queues of one process. Copying is deleted because a copy's destructor would remove the queue
// while the original still uses it.
class QueueName final {
public:
    QueueName() {
        static std::atomic<int> counter{0};
        name_ = "navtest-p2p-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        // A killed run can leave its queue behind and process ids are reused, so the name is
        // cleared before use as well as after.
        P2PQueue::Remove(name_.c_str());
    }
    ~QueueName() { P2PQueue::Remove(name_.c_str()); }
    QueueName(const QueueName&) = delete;
    QueueName& operator=(const QueueName&) = delete;
    const char* c_str() const { return name_.c_str(); }
    // This is the system name only while no device root is set. Under a root MapName adds a dot
    // and a suffix, so ask MapName there.
    std::string os() const { return "/" + name_; }

private:
    std::string name_;
};

TEST(P2PQueue, MapNameAcceptsOnlyPlainNames) {
    struct Case {
        const char* name;
        std::string os;  // empty: refused
    };
    // Both strings must outlive the table below, which keeps only their c_str() pointers. They sit
    // on either side of the limit: kMaxNameLength characters pass, one more is refused.
    const std::string longest(P2PQueue::kMaxNameLength, 'q');
    const std::string tooLong(P2PQueue::kMaxNameLength + 1, 'q');
    const Case cases[] = {
        {"ClientToNaviQueue", "/ClientToNaviQueue"},
        {"NaviToClientQueue", "/NaviToClientQueue"},
        {"a-Z_09", "/a-Z_09"},
        {longest.c_str(), "/" + longest},
        {nullptr, ""},
        {"", ""},
        {"/abs", ""},
        {"a/b", ""},
        {"..", ""},
        {".", ""},
        {"../etc/passwd", ""},
        {"with space", ""},
        {"tab\there", ""},
        {"dot.name", ""},
        {"new\nline", ""},
        {"\xc3\xa9t\xc3\xa9", ""},
        {tooLong.c_str(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        // The marker text proves that a refusal leaves the caller's string as it was instead of
        // clearing it.
        std::string os = "untouched";
        if (c.os.empty()) {
            EXPECT_FALSE(P2PQueue::MapName(c.name, &os));
            EXPECT_EQ(os, "untouched");
            // Open must refuse the same names as MapName, even with creation of a read end
            // requested.
            EXPECT_EQ(P2PQueue::Open(c.name, true), nullptr);
        } else {
            EXPECT_TRUE(P2PQueue::MapName(c.name, &os));
            EXPECT_EQ(os, c.os);
        }
    }
}

// Two programs on different device roots never meet in one queue, while
// two on the same root (whatever path names it) do.
TEST(P2PQueue, NamesAreScopedByTheDeviceRoot) {
    namespace fs = std::filesystem;
    const fs::path base = fs::temp_directory_path() / ("navtest-p2p-roots-" + std::to_string(getpid()));
    fs::create_directories(base / "a");
    fs::create_directories(base / "b");
    QueueName name;
    std::string osA, osA2, osB;
    ASSERT_TRUE(DeviceFs::SetRoot(base / "a"));
    ASSERT_TRUE(P2PQueue::MapName(name.c_str(), &osA));
    // The path b/../a names the same directory as a, so the mapping must depend on the resolved
    // directory and not on its spelling. Directory b has to exist for the path to resolve.
    ASSERT_TRUE(DeviceFs::SetRoot(base / "b" / ".." / "a"));
    ASSERT_TRUE(P2PQueue::MapName(name.c_str(), &osA2));
    // Opened while root a is current, this end stays on a's queue when the root changes to b
    // below.
    auto readerA = P2PQueue::Open(name.c_str(), true);
    ASSERT_TRUE(DeviceFs::SetRoot(base / "b"));
    ASSERT_TRUE(P2PQueue::MapName(name.c_str(), &osB));
    auto writerB = P2PQueue::Open(name.c_str(), false);
    ASSERT_NE(readerA, nullptr);
    ASSERT_NE(writerB, nullptr);
    // The reader on root a is no reader for root b.
    EXPECT_FALSE(writerB->HasReader());
    EXPECT_FALSE(writerB->Write("x", 1));
    // Names follow the current root, so cleanup runs once here for b and again below for a. The
    // destructor of QueueName runs after ClearRoot and would reach neither.
    P2PQueue::Remove(name.c_str());
    DeviceFs::ClearRoot();
    EXPECT_EQ(osA, osA2);
    EXPECT_NE(osA, osB);
    // Searching backwards from position 0 finds the text only at the very start, so this is a
    // starts-with check: system name, dot, then the root's suffix.
    EXPECT_EQ(osA.rfind(name.os() + ".", 0), 0u) << osA;
    readerA.reset();
    ASSERT_TRUE(DeviceFs::SetRoot(base / "a"));
    P2PQueue::Remove(name.c_str());
    DeviceFs::ClearRoot();
    fs::remove_all(base);
}

TEST(P2PQueue, CreatesOwnerOnlyQueueAndCompanion) {
    QueueName name;
    mode_t old = umask(0);  // the mode must not rely on the umask
    auto q = P2PQueue::Open(name.c_str(), true);
    // Restored before the first assertion, since a failing ASSERT returns at once and would leave
    // the whole process with umask 0.
    umask(old);
    ASSERT_NE(q, nullptr);

    mqd_t raw = mq_open(name.os().c_str(), O_RDONLY);
    ASSERT_NE(raw, static_cast<mqd_t>(-1));
    // On Linux a message queue descriptor is a file descriptor, so fstat can report its mode and
    // owner.
    struct stat st {};
    ASSERT_EQ(fstat(raw, &st), 0);
    // The mask strips the file type bits and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, geteuid());
    struct mq_attr attr {};
    ASSERT_EQ(mq_getattr(raw, &attr), 0);
    EXPECT_EQ(attr.mq_msgsize, 256);
    mq_close(raw);

    // The companion is checked separately because it is an object of its own, with its own
    // permissions.
    int ends = shm_open((name.os() + ".ends").c_str(), O_RDONLY, 0);
    ASSERT_GE(ends, 0);
    ASSERT_EQ(fstat(ends, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    close(ends);
}

// A queue someone else prepared must not be used: others could read our
// messages or inject their own, or the sizes would not fit.
TEST(P2PQueue, RefusesForeignQueues) {
    // Each row breaks one requirement and keeps the others, so a refusal can be put down to that
    // one property.
    struct Case {
        const char* what;
        mode_t mode;
        long msgSize;
    };
    const Case cases[] = {
        {"open to others", 0666, 256},
        {"open to group", 0620, 256},
        {"other message size", 0600, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QueueName name;
        struct mq_attr attr {};
        // mq_open rejects a creation request whose maximum message count or size is not positive,
        // so both are filled in.
        attr.mq_maxmsg = 4;
        attr.mq_msgsize = c.msgSize;
        // Without this a common umask of 022 would turn mode 0620 into 0600, and the group case
        // would test an acceptable queue.
        mode_t old = umask(0);
        // O_EXCL guarantees that the queue is the one made here with this mode and size, not one
        // already present.
        mqd_t raw = mq_open(name.os().c_str(), O_RDWR | O_CREAT | O_EXCL, c.mode, &attr);
        umask(old);
        ASSERT_NE(raw, static_cast<mqd_t>(-1));
        EXPECT_EQ(P2PQueue::Open(name.c_str(), true), nullptr);
        EXPECT_EQ(P2PQueue::Open(name.c_str(), false), nullptr);
        mq_close(raw);
    }
}

TEST(P2PQueue, RefusesCompanionOpenToOthers) {
    QueueName name;
    mode_t old = umask(0);
    // Only the companion exists beforehand. The queue itself has no flaw, so the refusal has to
    // come from the companion's mode.
    int fd = shm_open((name.os() + ".ends").c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
    umask(old);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(P2PQueue::Open(name.c_str(), true), nullptr);
    close(fd);
}

TEST(P2PQueue, CountsEveryReadEnd) {
    QueueName name;
    auto w = P2PQueue::Open(name.c_str(), false);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->HasReader());
    auto r1 = P2PQueue::Open(name.c_str(), true);
    auto r2 = P2PQueue::Open(name.c_str(), true);
    ASSERT_NE(r1, nullptr);
    ASSERT_NE(r2, nullptr);
    EXPECT_TRUE(w->HasReader());
    // Close answers 1 on success. One reader remains, so the write end must still see a reader.
    EXPECT_EQ(r1->Close(), 1);
    EXPECT_TRUE(w->HasReader());
    // Destroying an end without calling Close has to count as closing it.
    r2.reset();
    EXPECT_FALSE(w->HasReader());
    EXPECT_FALSE(w->Write("x", 1));
}

TEST(P2PQueue, ClosedEndNeitherReadsNorWrites) {
    QueueName name;
    auto r = P2PQueue::Open(name.c_str(), true);
    auto w = P2PQueue::Open(name.c_str(), false);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(w, nullptr);
    // A delivered message makes the later failed Read meaningful: it fails because the end is
    // closed, not for want of anything ever written.
    ASSERT_TRUE(w->Write("m", 1));
    EXPECT_EQ(w->Close(), 1);
    EXPECT_FALSE(w->Write("n", 1));
    EXPECT_EQ(r->Close(), 1);
    char buf[8];
    // A non-zero start value shows that a failed Read sets the length to 0.
    size_t len = 5;
    EXPECT_FALSE(r->Read(buf, sizeof buf, &len));
    EXPECT_EQ(len, 0u);
    EXPECT_FALSE(r->WaitReadable(kInfinite));  // closed: does not block
}

TEST(P2PQueue, MessageLongerThanBufferIsDroppedWhole) {
    QueueName name;
    auto r = P2PQueue::Open(name.c_str(), true);
    auto w = P2PQueue::Open(name.c_str(), false);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->Write("0123456789", 10));
    ASSERT_TRUE(w->Write("ok", 2));
    char buf[4];
    size_t len = 7;
    // Ten bytes do not fit into four. The message is consumed although the read fails, so the next
    // Read yields "ok" and not a remainder such as "4567".
    EXPECT_FALSE(r->Read(buf, sizeof buf, &len));
    EXPECT_EQ(len, 0u);
    ASSERT_TRUE(r->Read(buf, sizeof buf, &len));
    EXPECT_EQ(std::string(buf, len), "ok");
}

TEST(P2PQueue, EmptyMessagePasses) {
    QueueName name;
    auto r = P2PQueue::Open(name.c_str(), true);
    auto w = P2PQueue::Open(name.c_str(), false);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->Write(nullptr, 0));
    char buf[4];
    size_t len = 3;
    // The return value alone tells an empty message from a failure, as the length is 0 in both
    // cases.
    EXPECT_TRUE(r->Read(buf, sizeof buf, &len));
    EXPECT_EQ(len, 0u);
}

TEST(P2PQueue, FullQueueRefusesWithoutBlocking) {
    QueueName name;
    auto r = P2PQueue::Open(name.c_str(), true);
    auto w = P2PQueue::Open(name.c_str(), false);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(w, nullptr);
    int sent = 0;
    // The reader must stay open or Write would refuse for that reason. The cap of 1000 ends the
    // loop should the queue never report itself full.
    while (sent < 1000 && w->Write("m", 1)) {
        ++sent;
    }
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, 1000);
    char buf[4];
    size_t len = 0;
    ASSERT_TRUE(r->Read(buf, sizeof buf, &len));
    EXPECT_TRUE(w->Write("n", 1));  // room again
}

TEST(P2PQueue, MessagesOfAnEarlierSessionAreDiscarded) {
    QueueName name;
    {
        auto r = P2PQueue::Open(name.c_str(), true);
        auto w = P2PQueue::Open(name.c_str(), false);
        ASSERT_NE(r, nullptr);
        ASSERT_NE(w, nullptr);
        // Leaving this block closes both ends with the message unread, which ends the session.
        ASSERT_TRUE(w->Write("stale", 5));
    }
    auto r = P2PQueue::Open(name.c_str(), true);
    ASSERT_NE(r, nullptr);
    char buf[8];
    size_t len = 0;
    EXPECT_FALSE(r->Read(buf, sizeof buf, &len));
}

TEST(P2PQueue, MessagesSurviveWhileAnyEndStaysOpen) {
    QueueName name;
    // This write end stays open for the whole test, so the reader leaving below does not end the
    // session.
    auto w = P2PQueue::Open(name.c_str(), false);
    ASSERT_NE(w, nullptr);
    {
        auto r = P2PQueue::Open(name.c_str(), true);
        ASSERT_NE(r, nullptr);
        ASSERT_TRUE(w->Write("pending", 7));
    }
    // A second reader must find the message its predecessor left, so opening a read end may not
    // drain a queue that is in use.
    auto r = P2PQueue::Open(name.c_str(), true);
    ASSERT_NE(r, nullptr);
    char buf[8];
    size_t len = 0;
    ASSERT_TRUE(r->Read(buf, sizeof buf, &len));
    EXPECT_EQ(std::string(buf, len), "pending");
}

TEST(P2PQueue, LastEndRemovesTheQueue) {
    QueueName name;
    std::string osName;
    ASSERT_TRUE(P2PQueue::MapName(name.c_str(), &osName));
    // Probing with mq_open and not with P2PQueue::Open keeps the check from adding an end or
    // creating the queue it looks for.
    auto exists = [&] {
        const mqd_t q = mq_open(osName.c_str(), O_RDONLY | O_NONBLOCK);
        if (q == static_cast<mqd_t>(-1)) return false;
        mq_close(q);
        return true;
    };
    auto w = P2PQueue::Open(name.c_str(), false);
    auto r = P2PQueue::Open(name.c_str(), true);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(r, nullptr);
    w.reset();
    EXPECT_TRUE(exists()) << "an end is still open";
    r->Close();  // as the program's queue objects end, before the destructor
    EXPECT_FALSE(exists());
    // Destroying an end that is already closed must do no further harm.
    r.reset();
    const int companion = shm_open((osName + ".ends").c_str(), O_RDONLY, 0);
    EXPECT_LT(companion, 0);
    if (companion >= 0) close(companion);
    // A new session starts on a fresh queue.
    auto again = P2PQueue::Open(name.c_str(), true);
    EXPECT_NE(again, nullptr);
}

TEST(P2PQueue, WaitReadableSeesWaitingMessageAndInterrupt) {
    QueueName name;
    auto r = P2PQueue::Open(name.c_str(), true);
    auto w = P2PQueue::Open(name.c_str(), false);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->WaitReadable(kInfinite));  // a write end never waits
    ASSERT_TRUE(w->Write("m", 1));
    EXPECT_TRUE(r->WaitReadable(kInfinite));
    EXPECT_TRUE(r->WaitReadable(0));  // still waiting: not consumed

    auto r2 = P2PQueue::Open(name.c_str(), true);
    ASSERT_NE(r2, nullptr);
    // r2 shares the queue, so drain it first and then block.
    char buf[4];
    size_t len = 0;
    ASSERT_TRUE(r2->Read(buf, sizeof buf, &len));
    // Three states: -1 while the wait is running, 0 for a wait that ended without a message, 1 for
    // a message.
    std::atomic<int> result{-1};
    std::atomic<int> waiterId{0};
    Thread t;
    ASSERT_TRUE(t.Start([&] {
        waiterId = test::ThisThreadId();
        result = r2->WaitReadable(kInfinite) ? 1 : 0;
        return 0u;
    }));
    // The id must be published before the blocked check can look at the right thread. These are
    // EXPECTs so that a failure still reaches Interrupt and Join; the thread uses locals of this
    // function by reference.
    EXPECT_TRUE(test::WaitUntil([&] { return waiterId != 0; }));
    EXPECT_TRUE(test::WaitUntilBlocked(waiterId));
    EXPECT_EQ(result, -1);
    // Interrupt ends an infinite wait with false, since the queue is still empty.
    r2->Interrupt();
    t.Join();
    EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace nav::platform
