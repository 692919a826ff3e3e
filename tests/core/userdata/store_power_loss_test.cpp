// Power loss during saves: a child process saves two blocks of records 0/1
// as fast as it can and is killed at a random moment; afterwards every
// block must load as its new or one of its previous values, never as
// garbage and never as "damaged in both copies".
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <random>
#include <thread>

#include "nav/userdata/settings.h"
#include "nav/userdata/user_data_store.h"
#include "store_fixture.h"

namespace nav {
namespace {

using test::kBextPath;
using test::kExtPath;

std::vector<uint8_t> CounterBlock(uint32_t value) {
    std::vector<uint8_t> b(kHomeOfficeBlock.size, 0);
    // The counter repeated over the content: a torn block cannot pass as
    // a whole one even if its CRC happened to match.
    for (size_t at = 26; at + 4 <= b.size() - 2; at += 4) std::memcpy(b.data() + at, &value, 4);
    FrameBlock(b, kHomeOfficeBlock.tag);
    return b;
}

bool LoadCounter(UserDataStore& store, uint32_t* value) {
    std::vector<uint8_t> b(kHomeOfficeBlock.size);
    if (LoadBlock(store, kHomeOfficeBlock, BlockVersions{}, b) < 0) return false;
    std::memcpy(value, b.data() + 26, 4);
    for (size_t at = 26; at + 4 <= b.size() - 2; at += 4) {
        if (std::memcmp(b.data() + at, value, 4) != 0) return false;
    }
    return true;
}

Settings MakeSettings(UserDataStore* store) {
    return Settings(store, 88, 98, 6, 5241, 0, 1, 10, 0);
}

// The child: announces each value on the pipe before it saves it, settings
// (the tuner frequency carries the value) and the counter block in turn.
[[noreturn]] void SaveForever(int fd, uint32_t start) {
    UserDataStore store;
    if (!store.Open(kExtPath, kBextPath)) ::_exit(3);
    Settings settings(&store, 88, 98, 6, 5241, 0, 1, 10, 0);
    if (!settings.Load()) ::_exit(4);
    for (uint32_t v = start;; ++v) {
        if (::write(fd, &v, sizeof v) != sizeof v) ::_exit(5);
        settings.SetTuner(0, static_cast<uint16_t>(v));
        if (!settings.Save()) ::_exit(6);
        if (!store.SaveBlock(0, kHomeOfficeBlock.offset, CounterBlock(v))) ::_exit(7);
    }
}

class PowerLossTest : public test::StoreFixture {};

TEST_F(PowerLossTest, EveryBlockIsItsNewOrPreviousValueAfterAKill) {
    {
        UserDataStore store;
        ASSERT_TRUE(store.Open(kExtPath, kBextPath));
        Settings settings(&store, 88, 98, 6, 5241, 0, 1, 10, 0);
        ASSERT_TRUE(settings.SetDefaults());
        ASSERT_TRUE(store.SaveBlock(0, kHomeOfficeBlock.offset, CounterBlock(0)));
    }
    std::mt19937 rng(20261214);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    uint32_t last = 0;  // the highest value announced so far
    uint32_t lastCounter = 0;
    uint16_t lastTuner = 0;
    int rounds = 0;
    int twinsDiffered = 0;
    for (; rounds < 200 && std::chrono::steady_clock::now() < deadline; ++rounds) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const uint32_t start = last + 1;
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            SaveForever(fds[1], start);
        }
        ::close(fds[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(300 + rng() % 8000));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "child ended on its own with " << WEXITSTATUS(status);

        uint32_t announced = last;  // the last value the child began to save
        uint32_t v = 0;
        while (::read(fds[0], &v, sizeof v) == sizeof v) announced = v;
        ::close(fds[0]);

        SCOPED_TRACE(testing::Message() << "round " << rounds << " announced " << announced);
        if (FileRecord(0) != FileRecord(1)) ++twinsDiffered;
        UserDataStore store;
        ASSERT_TRUE(store.Open(kExtPath, kBextPath));
        Settings settings = MakeSettings(&store);
        ASSERT_TRUE(settings.Load()) << "settings lost";
        uint32_t counter = 0;
        ASSERT_TRUE(LoadCounter(store, &counter)) << "counter block lost or torn";
        // A save starts only when the one before the previous is on the
        // flash, so a block holds the value it had before the round or one
        // of the last three values the child began.
        auto allowed = [&](uint32_t value, uint32_t before) {
            if (value == before) return true;
            return value >= start && value <= announced && value + 2 >= announced;
        };
        EXPECT_TRUE(allowed(counter, lastCounter)) << "counter " << counter;
        const uint16_t tuner = settings.TunerFrequency();
        bool tunerOk = tuner == lastTuner;
        for (uint32_t w = start; w <= announced; ++w) {
            tunerOk |= tuner == static_cast<uint16_t>(w) && w + 2 >= announced;
        }
        EXPECT_TRUE(tunerOk) << "tuner " << tuner;
        lastCounter = counter;
        lastTuner = tuner;
        last = std::max({last, counter, announced});
        // The loads repaired any torn twin; the next round starts from it.
    }
    EXPECT_GE(rounds, 10);
    // How often a kill fell between the two copies of a save (the loads
    // then took the good copy and repaired the other).
    RecordProperty("twins_differed", twinsDiffered);
    std::printf("power loss: %d rounds, %d with differing twins\n", rounds, twinsDiffered);
    EXPECT_GT(last, 0u);
}

}  // namespace
}  // namespace nav
