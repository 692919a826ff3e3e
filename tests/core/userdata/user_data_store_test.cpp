#include "nav/userdata/user_data_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "nav/userdata/settings.h"
#include "store_fixture.h"

namespace nav {
namespace {

using test::kBextPath;
using test::kExtPath;
using test::kRecordBytes;

std::vector<uint8_t> Pattern(size_t records, uint8_t seed) {
    std::vector<uint8_t> v(records * kRecordBytes);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 16));
    return v;
}

// A small framed block of our own at the home-office place, carrying one
// counter: enough to see whose update survived.
std::vector<uint8_t> CounterBlock(uint32_t value) {
    std::vector<uint8_t> b(kHomeOfficeBlock.size, 0);
    std::memcpy(b.data() + 26, &value, 4);
    FrameBlock(b, kHomeOfficeBlock.tag);
    return b;
}

int LoadCounter(UserDataStore& store, uint32_t* value) {
    std::vector<uint8_t> b(kHomeOfficeBlock.size);
    const int v = LoadBlock(store, kHomeOfficeBlock, BlockVersions{}, b);
    if (v >= 0) std::memcpy(value, b.data() + 26, 4);
    return v;
}

class UserDataStoreTest : public test::StoreFixture {};

TEST_F(UserDataStoreTest, WrittenRecordsAreReadBackBeforeTheyReachTheFiles) {
    const auto data = Pattern(2, 3);
    {
        UserDataStore store;
        ASSERT_TRUE(store.Open(kExtPath, kBextPath));
        // Another thread holds the files: the writer cannot put anything
        // on them yet. (Held apart from this thread, which takes the
        // store's lock, to keep the store's lock order.)
        std::atomic<int> phase{0};
        std::thread holder([&] {
            LockSaveFiles();
            phase = 1;
            while (phase.load() != 2) std::this_thread::yield();
            UnlockSaveFiles();
        });
        while (phase.load() != 1) std::this_thread::yield();
        ASSERT_EQ(store.Write(2, 2, data.data()), 2);
        std::vector<uint8_t> back(2 * kRecordBytes);
        EXPECT_EQ(store.Read(2, 2, back.data()), 2);
        EXPECT_EQ(back, data);
        std::vector<uint8_t> rec3(kRecordBytes);
        EXPECT_EQ(store.Read(3, 1, rec3.data()), 1);
        EXPECT_TRUE(std::equal(rec3.begin(), rec3.end(), data.begin() + kRecordBytes));
        EXPECT_EQ(FileRecord(2), std::vector<uint8_t>(kRecordBytes, 0xFF));  // not yet on the files
        phase = 2;
        holder.join();

        // Record 0 is outside the buffer: the read waits for the write and
        // then goes to the files.
        std::vector<uint8_t> rec0(kRecordBytes);
        EXPECT_EQ(store.Read(0, 1, rec0.data()), 1);
        EXPECT_EQ(rec0, std::vector<uint8_t>(kRecordBytes, 0xFF));
        EXPECT_EQ(FileRecord(2), std::vector<uint8_t>(data.begin(), data.begin() + kRecordBytes));
        EXPECT_EQ(FileRecord(3), std::vector<uint8_t>(data.begin() + kRecordBytes, data.end()));
    }
}

TEST_F(UserDataStoreTest, WriteQueuedAtShutDownIsWrittenBeforeTheStoreCloses) {
    for (uint8_t round = 0; round < 20; ++round) {
        const auto data = Pattern(2, round);
        {
            UserDataStore store;
            ASSERT_TRUE(store.Open(kExtPath, kBextPath));
            ASSERT_EQ(store.Write(0, 2, data.data()), 2);
        }  // destroyed while the write may still be queued
        ASSERT_EQ(FileRecord(0), std::vector<uint8_t>(data.begin(), data.begin() + kRecordBytes))
            << "round " << int(round);
        ASSERT_EQ(FileRecord(1), std::vector<uint8_t>(data.begin() + kRecordBytes, data.end()));
    }
}

// The store's handles on both save files write through: once the writer
// reports a save as stored it is on the storage, not in the page cache.
TEST_F(UserDataStoreTest, SaveFilesAreOpenedWriteThrough) {
    UserDataStore store;
    ASSERT_TRUE(store.Open(kExtPath, kBextPath));
    ASSERT_FALSE(store.IsReadOnly());
    for (const auto& file : {Ext(), Bext()}) {
        SCOPED_TRACE(file.string());
        const std::filesystem::path target = std::filesystem::canonical(file);
        int handles = 0;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
            std::error_code linkError;
            if (std::filesystem::read_symlink(e.path(), linkError) != target || linkError) continue;
            const int status = ::fcntl(std::stoi(e.path().filename().string()), F_GETFL);
            EXPECT_EQ(status & O_DSYNC, O_DSYNC);
            ++handles;
        }
        EXPECT_EQ(handles, 1);
    }
    ASSERT_TRUE(store.SaveBlock(0, kHomeOfficeBlock.offset, CounterBlock(9)));
    uint32_t counter = 0;
    std::memcpy(&counter, FileRecord(1).data() + kHomeOfficeBlock.offset + 26, 4);
    EXPECT_EQ(counter, 9u);
}

TEST_F(UserDataStoreTest, FailedBackupReadIsLoggedAndTheNextReadTriesTheFilesAgain) {
    UserDataStore store;
    ASSERT_TRUE(store.Open(kExtPath, kBextPath));
    std::filesystem::resize_file(Bext(), 0);
    std::vector<uint8_t> rec(kRecordBytes);
    EXPECT_EQ(store.Read(1, 1, rec.data()), -1);
    EXPECT_NE(platform::GetDebugCapture().find("read flash backup : GetLastError no"),
              std::string::npos);

    std::filesystem::resize_file(Bext(), 2 * kRecordBytes);
    EXPECT_EQ(store.Read(1, 1, rec.data()), 1);
    EXPECT_EQ(rec, std::vector<uint8_t>(kRecordBytes, 0));  // the regrown file reads zero
}

TEST_F(UserDataStoreTest, StoreWithoutFilesRefusesEverything) {
    UserDataStore store;
    std::vector<uint8_t> rec(kRecordBytes);
    EXPECT_EQ(store.Read(0, 1, rec.data()), -1);
    EXPECT_EQ(store.Write(0, 1, rec.data()), -1);
    EXPECT_FALSE(store.Open("\\nofolder\\ext", "\\nofolder\\bext"));
    EXPECT_EQ(store.Read(0, 1, rec.data()), -1);
}

TEST_F(UserDataStoreTest, DeleteFilesRemovesBothAndSucceedsWhenNoneExist) {
    {
        UserDataStore store;
        ASSERT_TRUE(store.Open(kExtPath, kBextPath));
        const auto data = Pattern(1, 9);
        ASSERT_EQ(store.Write(0, 1, data.data()), 1);
        EXPECT_EQ(store.DeleteFiles(kExtPath), 1);
        EXPECT_FALSE(std::filesystem::exists(Ext()));
        EXPECT_FALSE(std::filesystem::exists(Bext()));
        std::vector<uint8_t> rec(kRecordBytes);
        EXPECT_EQ(store.Read(0, 1, rec.data()), -1);
    }
    UserDataStore none;
    EXPECT_EQ(none.DeleteFiles(kExtPath), 1);
}

TEST_F(UserDataStoreTest, StoreReopenedAfterDeleteFilesPutsItsWritesOnTheFiles) {
    const auto before = Pattern(2, 4);
    const auto pair0 = Pattern(2, 21);
    const auto pair2 = Pattern(2, 38);
    auto store = std::make_unique<UserDataStore>();
    ASSERT_TRUE(store->Open(kExtPath, kBextPath));
    ASSERT_EQ(store->Write(0, 2, before.data()), 2);
    ASSERT_EQ(store->DeleteFiles(kExtPath), 1);
    ASSERT_TRUE(store->Open(kExtPath, kBextPath));  // both files made anew, empty
    ASSERT_EQ(store->Write(0, 2, pair0.data()), 2);
    // The second write waits until the first is on the files: without a
    // running writer it would wait for ever, so it runs beside the test,
    // on state of its own that outlives the test if it never returns.
    struct Second {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        int written = 0;
        std::vector<uint8_t> data;
    };
    auto second = std::make_shared<Second>();
    second->data = pair2;
    std::thread writer([second, s = store.get()] {
        const int n = s->Write(2, 2, second->data.data());
        std::lock_guard<std::mutex> g(second->m);
        second->written = n;
        second->done = true;
        second->cv.notify_all();
    });
    {
        std::unique_lock<std::mutex> g(second->m);
        if (!second->cv.wait_for(g, std::chrono::seconds(20), [&] { return second->done; })) {
            ADD_FAILURE() << "the second write never returned: no writer after the reopen";
            writer.detach();
            (void)store.release();  // the stuck write still uses it
            return;
        }
    }
    writer.join();
    EXPECT_EQ(second->written, 2);
    store.reset();  // puts the second write on the files
    EXPECT_EQ(FileRecord(0), std::vector<uint8_t>(pair0.begin(), pair0.begin() + kRecordBytes));
    EXPECT_EQ(FileRecord(1), std::vector<uint8_t>(pair0.begin() + kRecordBytes, pair0.end()));
    EXPECT_EQ(FileRecord(2), std::vector<uint8_t>(pair2.begin(), pair2.begin() + kRecordBytes));
    EXPECT_EQ(FileRecord(3), std::vector<uint8_t>(pair2.begin() + kRecordBytes, pair2.end()));
    UserDataStore reader;
    ASSERT_TRUE(reader.Open(kExtPath, kBextPath));
    std::vector<uint8_t> back(2 * kRecordBytes);
    EXPECT_EQ(reader.Read(2, 2, back.data()), 2);
    EXPECT_EQ(back, pair2);
}

TEST_F(UserDataStoreTest, FrameCheckRejectsEachDamage) {
    const auto good = CounterBlock(5);
    ASSERT_EQ(CheckBlockFrame(good, kHomeOfficeBlock.tag, {}), 10);
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
    };
    const Case cases[] = {
        {"tag", 3, 0x0E}, {"marker", 22, 0x07}, {"byte 24", 24, 0x03},
        {"version", 25, 0x03}, {"content", 1000, 0x55}, {"crc", kHomeOfficeBlock.size - 1, 0x01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bad = good;
        bad[c.at] ^= c.value;
        EXPECT_EQ(CheckBlockFrame(bad, kHomeOfficeBlock.tag, {}), -1);
    }
    // An older version named by the owner passes without byte 24.
    auto old = good;
    old[24] = 7;
    old[25] = 5;
    SealBlock(old);
    const uint8_t olderVersions[] = {5};
    EXPECT_EQ(CheckBlockFrame(old, kHomeOfficeBlock.tag, {10, olderVersions}), 5);
    EXPECT_EQ(CheckBlockFrame(old, kHomeOfficeBlock.tag, {}), -1);
}

class MirrorRecoveryTest : public test::StoreFixture,
                           public ::testing::WithParamInterface<int> {};

// A damaged copy (even or odd) is replaced by its twin at the next load.
TEST_P(MirrorRecoveryTest, DamagedCopyIsRepairedFromItsTwin) {
    const int damaged = GetParam();
    {
        UserDataStore store;
        ASSERT_TRUE(store.Open(kExtPath, kBextPath));
        ASSERT_TRUE(store.SaveBlock(0, kHomeOfficeBlock.offset, CounterBlock(77)));
    }
    PatchFile(damaged, kHomeOfficeBlock.offset + 500, {0x12, 0x34});
    ASSERT_NE(FileRecord(0), FileRecord(1));

    {
        UserDataStore store;
        ASSERT_TRUE(store.Open(kExtPath, kBextPath));
        uint32_t value = 0;
        EXPECT_EQ(LoadCounter(store, &value), 10);
        EXPECT_EQ(value, 77u);
    }
    EXPECT_EQ(FileRecord(0), FileRecord(1));
}

INSTANTIATE_TEST_SUITE_P(EvenAndOdd, MirrorRecoveryTest, ::testing::Values(0, 1));

TEST_F(UserDataStoreTest, BothCopiesDamagedGivesDefaultsAndALogLine) {
    {
        UserDataStore store;
        ASSERT_TRUE(store.Open(kExtPath, kBextPath));
        Settings settings(&store, 88, 98, 6, 5241, 0, 1, 10, 0);
        settings.SetVolume(33);
        ASSERT_TRUE(settings.Save());
    }
    PatchFile(0, kSettingsBlock.offset + 46, {0x22});
    PatchFile(1, kSettingsBlock.offset + 8190, {0x00, 0x00});

    UserDataStore store;
    ASSERT_TRUE(store.Open(kExtPath, kBextPath));
    Settings settings(&store, 88, 98, 6, 5241, 0, 1, 10, 0);
    EXPECT_FALSE(settings.Load());
    EXPECT_NE(platform::GetDebugCapture().find("NORVELCFG CONFIGURE\" is damaged in both copies"),
              std::string::npos);
    ASSERT_TRUE(settings.SetDefaults());
    EXPECT_EQ(settings.Main(Settings::kVolume), DefaultVolume());
    std::vector<uint8_t> rec(kRecordBytes);
    ASSERT_EQ(store.Read(2, 1, rec.data()), 1);  // waits for the save to finish
    EXPECT_EQ(FileRecord(0), FileRecord(1));
    const auto rec0 = FileRecord(0);
    std::vector<uint8_t> block(rec0.begin() + kSettingsBlock.offset,
                               rec0.begin() + kSettingsBlock.offset + 8192);
    EXPECT_EQ(CheckBlockFrame(block, kSettingsBlock.tag, {}), 10);
}

// Two threads saving different blocks of records 0/1 at the same moment
// keep both of their values: each save reads the pair, puts its block in
// and writes the pair back, and without one lock around that the later
// writer puts back the other's old block.
TEST_F(UserDataStoreTest, ConcurrentSavesOfOneRecordPairLoseNoUpdate) {
    UserDataStore store;
    ASSERT_TRUE(store.Open(kExtPath, kBextPath));
    Settings settings(&store, 88, 98, 6, 5241, 0, 1, 10, 0);
    int lost = 0;
    for (uint16_t trial = 1; trial <= 200; ++trial) {
        std::atomic<int> ready{0};
        auto go = [&] {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
        };
        std::thread media([&] {
            const char16_t path[2] = {u'a', static_cast<char16_t>(trial)};
            settings.SetMediaPath(path, 2);
            go();
            EXPECT_TRUE(settings.Save());
        });
        go();
        EXPECT_TRUE(store.SaveBlock(0, kHomeOfficeBlock.offset, CounterBlock(trial)));
        media.join();

        uint32_t counter = 0;
        Settings reloaded(&store, 88, 98, 6, 5241, 0, 1, 10, 0);
        char16_t path[128] = {};
        if (LoadCounter(store, &counter) != 10 || counter != trial || !reloaded.Load() ||
            reloaded.GetMediaPath(path) != 2 || path[1] != static_cast<char16_t>(trial)) {
            ++lost;
        }
    }
    EXPECT_EQ(lost, 0);
}

// A save file that cannot be opened for writing: the store reads, refuses
// writes, says so once, and the settings report the failed save. Root may
// write any file, so the check runs in a child that gives up root.
TEST_F(UserDataStoreTest, ReadOnlySaveFileIsReportedNotCrashedOn) {
    {
        UserDataStore store;
        ASSERT_TRUE(store.Open(kExtPath, kBextPath));
        Settings settings(&store, 88, 98, 6, 5241, 0, 1, 10, 0);
        settings.SetVolume(44);
        ASSERT_TRUE(settings.Save());
    }
    ::chmod(root_.path().c_str(), 0755);
    ::chmod((root_.path() / "save").c_str(), 0755);
    ::chmod(Ext().c_str(), 0444);
    ::chmod(Bext().c_str(), 0666);

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(20);
        int code = 0;
        {
            UserDataStore store;
            if (!store.Open(kExtPath, kBextPath)) code = 1;
            if (!store.IsReadOnly()) code = 2;
            Settings settings(&store, 88, 98, 6, 5241, 0, 1, 10, 0);
            if (!settings.Load() || settings.Main(Settings::kVolume) != 44) code = 3;
            settings.SetVolume(45);
            if (settings.Save()) code = 4;
            std::vector<uint8_t> rec(kRecordBytes);
            if (store.Write(0, 1, rec.data()) != -1) code = 5;
            if (platform::GetDebugCapture().find("read-only") == std::string::npos) code = 6;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ::chmod(Ext().c_str(), 0644);
}

// A write that fails on the files is reported to the saver, logged, and
// not served afterwards from the cache as if it were stored: reads answer
// what the files hold. Either file may be the one that fails (the backup
// after the primary record went in).
class FailedWriteTest : public test::StoreFixture, public ::testing::WithParamInterface<int> {};

TEST_P(FailedWriteTest, IsReportedAndReadsShowTheFiles) {
    const int failing = GetParam();  // 0 the primary file, 1 the backup
    UserDataStore store;
    ASSERT_TRUE(store.Open(kExtPath, kBextPath));
    ASSERT_TRUE(store.SaveBlock(0, kHomeOfficeBlock.offset, CounterBlock(5)));
    ASSERT_EQ(FailWritesTo(failing == 0 ? Ext() : Bext()), 1);

    EXPECT_FALSE(store.SaveBlock(0, kHomeOfficeBlock.offset, CounterBlock(6)));
    EXPECT_NE(platform::GetDebugCapture().find("flash : GetLastError no"), std::string::npos);
    std::vector<uint8_t> pair(2 * kRecordBytes);
    ASSERT_EQ(store.Read(0, 2, pair.data()), 2);
    EXPECT_TRUE(std::equal(pair.begin(), pair.begin() + kRecordBytes, FileRecord(0).begin()));
    EXPECT_TRUE(std::equal(pair.begin() + kRecordBytes, pair.end(), FileRecord(1).begin()));
    // The copy on the failing file still holds the last value that was saved.
    std::vector<uint8_t> failed(kRecordBytes);
    ASSERT_EQ(store.Read(failing, 1, failed.data()), 1);
    uint32_t counter = 0;
    std::memcpy(&counter, failed.data() + kHomeOfficeBlock.offset + 26, 4);
    EXPECT_EQ(counter, 5u);
}

INSTANTIATE_TEST_SUITE_P(PrimaryAndBackup, FailedWriteTest, ::testing::Values(0, 1));

}  // namespace
}  // namespace nav
