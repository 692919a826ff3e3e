// Power loss during saves: a child process saves the settings and a
// counter block of records 0/1 in turn, and its writer stops it dead at a
// chosen test point of a chosen save: between the two mirrored records
// (a torn pair), after both, or part-way through one record. Afterwards
// every block must load as its new or previous value, never as garbage
// and never as "damaged in both copies", and the loads must leave the
// twins equal again. The rounds are counted, never timed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <random>

#include "nav/userdata/settings.h"
#include "nav/userdata/user_data_store.h"
#include "store_fixture.h"

namespace nav {
namespace {

using test::kBextPath;
using test::kExtPath;

std::vector<uint8_t> RepeatedCounterBlock(uint32_t value) {
    std::vector<uint8_t> b(kHomeOfficeBlock.size, 0);
    // The counter repeated over the content: a torn block cannot pass as
    // a whole one even if its CRC happened to match.
    for (size_t at = 26; at + 4 <= b.size() - 2; at += 4) std::memcpy(b.data() + at, &value, 4);
    FrameBlock(b, kHomeOfficeBlock.tag);
    return b;
}

bool LoadRepeatedCounter(UserDataStore& store, uint32_t* value) {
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
// (the tuner frequency carries the value) and the counter block in turn,
// each in one write of the record pair; the hook ends it.
[[noreturn]] void SaveForever(int fd, uint32_t start, UserDataStore::WriteHook hook) {
    UserDataStore store;
    store.SetWriteHook(std::move(hook));
    if (!store.Open(kExtPath, kBextPath)) ::_exit(3);
    Settings settings(&store, 88, 98, 6, 5241, 0, 1, 10, 0);
    if (!settings.Load()) ::_exit(4);
    for (uint32_t v = start;; ++v) {
        if (::write(fd, &v, sizeof v) != sizeof v) ::_exit(5);
        settings.SetTuner(0, static_cast<uint16_t>(v));
        if (!settings.Save()) ::_exit(6);
        if (!store.SaveBlock(0, kHomeOfficeBlock.offset, RepeatedCounterBlock(v))) ::_exit(7);
    }
}

// Where the child's writer stops: in the pair write of save `save` (1 the
// child's first), at `record` (0 or 1), after it or part-way through it
// (the first `prefix` bytes written).
struct Cut {
    enum Kind { kAfterRecord, kInsideRecord } kind;
    int save;
    int record;
    size_t prefix;
};

// Blocks and values after save n of a round starting at `start`: odd
// saves carry the settings of start + (n - 1) / 2, even ones the counter
// of start + (n - 2) / 2.
struct Values {
    uint16_t tuner;
    uint32_t counter;
};
Values AfterSave(int n, uint32_t start, Values before) {
    Values v = before;
    if (n >= 1) v.tuner = static_cast<uint16_t>(start + static_cast<uint32_t>(n - 1) / 2);
    if (n >= 2) v.counter = start + static_cast<uint32_t>(n - 2) / 2;
    return v;
}

class PowerLossTest : public test::StoreFixture {};

TEST_F(PowerLossTest, EveryBlockIsItsNewOrPreviousValueAfterAKill) {
    {
        UserDataStore store;
        ASSERT_TRUE(store.Open(kExtPath, kBextPath));
        Settings settings(&store, 88, 98, 6, 5241, 0, 1, 10, 0);
        ASSERT_TRUE(settings.SetDefaults());
        ASSERT_TRUE(store.SaveBlock(0, kHomeOfficeBlock.offset, RepeatedCounterBlock(0)));
    }
    std::mt19937 rng(20261214);
    constexpr int kRounds = 24;
    uint32_t last = 0;  // the highest value announced so far
    uint32_t lastCounter = 0;
    uint16_t lastTuner = 0;
    {
        UserDataStore store;
        ASSERT_TRUE(store.Open(kExtPath, kBextPath));
        Settings settings = MakeSettings(&store);
        ASSERT_TRUE(settings.Load());
        lastTuner = settings.TunerFrequency();
    }
    // Every value a child saves differs from the one before it.
    last = std::max<uint32_t>(last, lastTuner);
    int rounds = 0;
    int tornPairs = 0;
    int repaired = 0;
    for (; rounds < kRounds; ++rounds) {
        // In turn: a torn pair, a whole pair, a record cut part-way. The
        // cuts fall mostly inside the two blocks (counter at 0, settings at
        // 0x2000), some behind them.
        Cut cut{};
        cut.save = 1 + static_cast<int>(rng() % 6);
        switch (rounds % 3) {
        case 0: cut = {Cut::kAfterRecord, cut.save, 0, 0}; break;
        case 1: cut = {Cut::kAfterRecord, cut.save, 1, 0}; break;
        default: cut = {Cut::kInsideRecord, cut.save, static_cast<int>(rng() % 2), 1 + rng() % 0x4800};
        }
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const uint32_t start = last + 1;
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            int pairs = 0;
            SaveForever(fds[1], start,
                        [&](UserDataStore::WritePoint point, int record, std::span<const uint8_t> bytes) {
                            if (record == 0 && point == UserDataStore::WritePoint::kBeforeRecord) ++pairs;
                            if (pairs != cut.save || record != cut.record) return;
                            if (cut.kind == Cut::kInsideRecord &&
                                point == UserDataStore::WritePoint::kBeforeRecord) {
                                PatchFile(record, 0, {bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(cut.prefix)});
                                ::raise(SIGKILL);
                            }
                            if (cut.kind == Cut::kAfterRecord &&
                                point == UserDataStore::WritePoint::kAfterRecord) {
                                ::raise(SIGKILL);
                            }
                        });
        }
        ::close(fds[1]);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "child ended on its own with " << WEXITSTATUS(status);

        uint32_t announced = last;  // the last value the child began to save
        uint32_t v = 0;
        while (::read(fds[0], &v, sizeof v) == sizeof v) announced = v;
        ::close(fds[0]);

        SCOPED_TRACE(testing::Message() << "round " << rounds << " announced " << announced << " save "
                                        << cut.save << " record " << cut.record << " prefix " << cut.prefix);
        const bool twinsDiffer = FileRecord(0) != FileRecord(1);
        if (cut.kind == Cut::kAfterRecord && cut.record == 0) {
            // The kill fell between the two mirrored writes.
            EXPECT_TRUE(twinsDiffer) << "no torn pair";
            tornPairs += twinsDiffer ? 1 : 0;
        }
        uint32_t counter = 0;
        uint16_t tuner = 0;
        {
            UserDataStore store;
            ASSERT_TRUE(store.Open(kExtPath, kBextPath));
            Settings settings = MakeSettings(&store);
            ASSERT_TRUE(settings.Load()) << "settings lost";
            ASSERT_TRUE(LoadRepeatedCounter(store, &counter)) << "counter block lost or torn";
            tuner = settings.TunerFrequency();
        }
        // The loads repaired the torn twin (the store is closed, so the
        // repairs are on the files).
        EXPECT_EQ(FileRecord(0), FileRecord(1)) << "twins still differ after the loads";
        repaired += twinsDiffer && FileRecord(0) == FileRecord(1) ? 1 : 0;

        // A save starts only when the one before the previous is on the
        // flash, so a block holds the value it had before the round or one
        // of the last three values the child began.
        auto allowed = [&](uint32_t value, uint32_t before) {
            if (value == before) return true;
            return value >= start && value <= announced && value + 2 >= announced;
        };
        EXPECT_TRUE(allowed(counter, lastCounter)) << "counter " << counter;
        bool tunerOk = tuner == lastTuner;
        for (uint32_t w = start; w <= announced; ++w) {
            tunerOk |= tuner == static_cast<uint16_t>(w) && w + 2 >= announced;
        }
        EXPECT_TRUE(tunerOk) << "tuner " << tuner;

        // Exactly: the values of the cut save once its even record holds the
        // changed block whole, else those of the save before.
        const Values before{lastTuner, lastCounter};
        Values want = AfterSave(cut.save, start, before);
        if (cut.kind == Cut::kInsideRecord && cut.record == 0) {
            const BlockPlace& changed = cut.save % 2 ? kSettingsBlock : kHomeOfficeBlock;
            if (cut.prefix < changed.offset + changed.size) want = AfterSave(cut.save - 1, start, before);
        }
        EXPECT_EQ(counter, want.counter);
        EXPECT_EQ(tuner, want.tuner);

        lastCounter = counter;
        lastTuner = tuner;
        last = std::max({last, counter, announced});
    }
    EXPECT_GE(rounds, 10);
    // Kills between the two copies of a save happened, and the loads took
    // the good copy and repaired the other.
    EXPECT_GT(tornPairs, 0);
    EXPECT_GE(repaired, tornPairs);
    RecordProperty("torn_pairs", tornPairs);
    std::printf("power loss: %d rounds, %d torn pairs, %d repaired\n", rounds, tornPairs, repaired);
    EXPECT_GT(last, 0u);
}

}  // namespace
}  // namespace nav
