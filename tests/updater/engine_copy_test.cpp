// The update's writing half on package and card trees in temp folders:
// deleting the old program folder, the copy worker with its progress and
// abort, the hand-back, and the meeting of the worker with the thread that
// stops it.
#include "nav/updater/update_engine.h"

#include "nav/core/md5.h"
#include "nav/test/temp_dir.h"
#include "nav/test/wait.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nav::updater {
namespace {

namespace fs = std::filesystem;
using nav::test::ReadFileBytes;
using nav::test::TempDir;

// Makes repeatable content: the same size and seed give the same bytes, so a test can build the
// expected content again instead of keeping it. The 32-bit state wraps by design, and the top byte
// is used because the low bits of such a generator repeat after short cycles.
std::vector<uint8_t> copyTestBytes(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t x = 0x9E3779B9u ^ seed;
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return bytes;
}

std::string copyTestDigest(const std::vector<uint8_t>& bytes) {
    nav::Md5 md5;
    md5.Update(bytes.data(), bytes.size());
    return nav::Md5ToHex(md5.Final());
}

// Every file below a folder, by relative path, with its bytes.
std::map<std::string, std::vector<uint8_t>> copyTestTree(const fs::path& root) {
    // A missing root gives an empty map, the same as a folder without files. Empty subfolders do
    // not show either, so comparing two trees compares files only.
    std::map<std::string, std::vector<uint8_t>> files;
    if (!fs::exists(root)) return files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = ReadFileBytes(e.path());
    }
    return files;
}

struct CopyTestStatus {
    int line;
    std::string text;
};

// Records every report; the hooks run on the reporting thread.
class CopyRecorder final : public kvx1000_callback {
public:
    void OnFinish(int result) override {
        // The hook runs before the result is recorded and without the lock, so it may call the
        // engine's Stop. A test that has waited for the latch knows that the hook has returned and
        // that finishes_ holds the result.
        if (onFinish) onFinish(result);
        {
            std::lock_guard<std::mutex> lock(m_);
            finishes_.push_back(result);
        }
        finished.CountDown();
    }
    void OnProgress(uint64_t done, uint64_t total) override {
        {
            std::lock_guard<std::mutex> lock(m_);
            progress_.emplace_back(done, total);
        }
        // Called after the lock is released: a hook may hold the worker here for a while, and the
        // test thread must still be able to read the records meanwhile.
        if (onProgress) onProgress(done, total);
    }
    void OnStatus(int line, const char* text) override {
        std::lock_guard<std::mutex> lock(m_);
        statuses_.push_back({line, text});
    }

    std::vector<int> finishes() {
        std::lock_guard<std::mutex> lock(m_);
        return finishes_;
    }
    std::vector<std::pair<uint64_t, uint64_t>> progress() {
        std::lock_guard<std::mutex> lock(m_);
        return progress_;
    }
    std::vector<std::string> lines(int line) {
        std::lock_guard<std::mutex> lock(m_);
        std::vector<std::string> out;
        for (const auto& s : statuses_) {
            if (s.line == line) out.push_back(s.text);
        }
        return out;
    }
    // The hooks are read without the lock, so they have to be set before the worker starts.
    std::function<void(int)> onFinish;
    std::function<void(uint64_t, uint64_t)> onProgress;
    // Nothing here resets the latch, so a second run needs a recorder of its own.
    nav::test::Latch finished;

private:
    std::mutex m_;
    std::vector<int> finishes_;
    std::vector<std::pair<uint64_t, uint64_t>> progress_;
    std::vector<CopyTestStatus> statuses_;
};

class EngineCopyTest : public ::testing::Test {
public:
    void SetUp() override {
        fs::create_directories(dir.path() / "pkg");
        fs::create_directories(dir.path() / "card");
        engine.packageFolder = (dir.path() / "pkg").string() + "/";
        engine.volumeRoot = (dir.path() / "card").string();
        // A card folder standing for the card, as with disk images.
        engine.host().diskImages = {(dir.path() / "card.img").string()};
        engine.host().cardRoot = engine.volumeRoot;
        // Pauses are noted instead of slept, which keeps the tests quick and lets them check the
        // lengths. The lock is needed because the worker may pause while the test thread lives on.
        engine.host().sleep = [this](int ms) {
            std::lock_guard<std::mutex> lock(sleepMutex);
            sleeps.push_back(ms);
        };
    }
    void TearDown() override {
        // The worker has to end first. It reports to the recorder, which is declared after the
        // engine and so is destroyed before it.
        engine.Stop();
        // Gives the owner full rights again, since the temp folder could not be emptied through a
        // locked subfolder.
        for (const fs::path& p : locked) fs::permissions(p, fs::perms::owner_all, fs::perm_options::add);
    }

    fs::path pkg(const std::string& rel) const { return dir.path() / "pkg" / rel; }
    fs::path card(const std::string& rel) const { return dir.path() / "card" / rel; }

    void writePackage(const std::string& rel, const std::vector<uint8_t>& bytes) { dir.WriteFile("pkg/" + rel, bytes); }
    void writeCard(const std::string& rel, const std::vector<uint8_t>& bytes) { dir.WriteFile("card/" + rel, bytes); }

    // A verified data row with its companion (as the package check leaves it).
    void packageDataRow(int dataRow, int infRow, const std::vector<uint8_t>& bytes) {
        const std::string digest = copyTestDigest(bytes);
        writePackage(engine.components[dataRow].path, bytes);
        // The companion is 52 bytes long: 12 for the version line and 40 for the digest line, tabs
        // and line ends included. These bytes count in the totals too.
        writePackage(engine.components[infRow].path, "version\t2.0\nmd5sum\t" + digest + "\n");
        engine.components[dataRow].needsUpdate = 1;
        engine.components[infRow].needsUpdate = 1;
        // The digest goes into the table as well as into the file, because the finished card copy
        // is compared with the table's value.
        std::snprintf(engine.components[infRow].md5sum, ComponentEntry::kTextSize, "%s", digest.c_str());
    }
    void writePackage(const std::string& rel, const std::string& text) {
        writePackage(rel, std::vector<uint8_t>(text.begin(), text.end()));
    }

    // What the version check would have totalled.
    uint64_t packageTotal() {
        uint64_t total = 0;
        // The program folder counts whole, whatever the rows say, because it is copied whole.
        for (const auto& [rel, bytes] : copyTestTree(pkg("tavrin/app"))) total += bytes.size();
        // A logo counts only when its update is asked for; being present in the package is not
        // enough.
        for (int row : {kRowLogo, kRowLogo800}) {
            if (engine.components[row].needsUpdate) total += fs::file_size(pkg(engine.components[row].path));
        }
        if (engine.components[kRowUpidb].present) {
            // Lists the folder itself and not its subfolders, as the copy does; a nested file
            // counted here would keep the progress from reaching the total.
            for (const auto& e : fs::directory_iterator(pkg("upidb"))) {
                if (e.is_regular_file()) total += e.file_size();
            }
        }
        if (engine.components[kRowMap].needsUpdate) {
            total += fs::file_size(pkg("tavrin/db/navimap.zfs")) + fs::file_size(pkg("tavrin/db/navimap.inf"));
        }
        return total;
    }

    // DeleteOldData, then the worker to its end.
    int runUpdate() {
        // Set before anything runs, because the copy reports its progress against this total.
        engine.totalBytes = packageTotal();
        // The codes from -100 down to -103 name the step that failed and stay apart from the
        // engine's own results in these tests, which are 0 for done, 1 for aborted and -1 for
        // failed.
        if (!engine.DeleteOldData(&recorder)) return -100;
        if (!engine.StartUpdateThread(&recorder)) return -101;
        if (!recorder.finished.Wait()) return -102;
        const auto f = recorder.finishes();
        return f.empty() ? -103 : f.back();
    }

    void lock(const fs::path& p, fs::perms perms) {
        fs::permissions(p, perms);
        locked.push_back(p);
    }

    // Declared first so that the folder is removed last, after the engine that works in it.
    TempDir dir;
    CUpdateEngine engine;
    CopyRecorder recorder;
    std::mutex sleepMutex;
    std::vector<int> sleeps;
    std::vector<fs::path> locked;
};

// Root passes over file permissions, so tests that lock a file or folder prove nothing when run as
// root.
bool copyTestIsRoot() { return ::geteuid() == 0; }

TEST_F(EngineCopyTest, UpdateCopiesTheLayoutWithProgressAgainstTheTotal) {
    packageDataRow(kRowProgram, kRowProgramInf, copyTestBytes(200000, 1));
    packageDataRow(kRowBitmap, kRowBitmapInf, copyTestBytes(70, 2));
    writePackage("tavrin/app/nrvzlib.dll", copyTestBytes(1 << 20, 3));
    writePackage("tavrin/app/skins/night/a.png", copyTestBytes(5000, 4));
    writePackage("logo.jpg", copyTestBytes(900, 5));
    engine.components[kRowLogo].needsUpdate = 1;
    engine.components[kRowLogo].present = 1;
    writePackage("logo.800.jpg", copyTestBytes(100, 6));  // the card has one: not asked for
    engine.components[kRowLogo800].present = 1;
    writePackage("upidb/fuel.poi", copyTestBytes(3000, 7));
    writePackage("upidb/parking.poi", copyTestBytes(10, 8));
    writePackage("upidb/nested/deeper.poi", copyTestBytes(10, 9));
    engine.components[kRowUpidb].present = 1;
    packageDataRow(kRowMap, kRowMapInf, copyTestBytes(300000, 10));

    // The two files of the old program folder add up to 4000 + 1000 = 5000 bytes, the total that
    // the deletion reports below must carry.
    writeCard("tavrin/app/old.dll", copyTestBytes(4000, 11));
    writeCard("tavrin/app/oldskins/x.png", copyTestBytes(1000, 12));
    writeCard("logo.800.jpg", copyTestBytes(50, 13));
    // The package has no such file: the points folder is added to, not replaced, so this one must
    // outlive the update.
    writeCard("upidb/mine.poi", copyTestBytes(20, 14));

    ASSERT_EQ(runUpdate(), 0);
    EXPECT_EQ(recorder.finishes(), std::vector<int>{0});

    // The program folder is the package's exactly; the rest as asked.
    EXPECT_EQ(copyTestTree(card("tavrin/app")), copyTestTree(pkg("tavrin/app")));
    EXPECT_EQ(ReadFileBytes(card("logo.jpg")), ReadFileBytes(pkg("logo.jpg")));
    EXPECT_EQ(ReadFileBytes(card("logo.800.jpg")), copyTestBytes(50, 13));
    EXPECT_EQ(ReadFileBytes(card("upidb/fuel.poi")), ReadFileBytes(pkg("upidb/fuel.poi")));
    EXPECT_EQ(ReadFileBytes(card("upidb/parking.poi")), ReadFileBytes(pkg("upidb/parking.poi")));
    EXPECT_TRUE(fs::exists(card("upidb/mine.poi")));
    EXPECT_FALSE(fs::exists(card("upidb/nested")));
    EXPECT_EQ(ReadFileBytes(card("tavrin/db/navimap.zfs")), ReadFileBytes(pkg("tavrin/db/navimap.zfs")));
    EXPECT_EQ(ReadFileBytes(card("tavrin/db/navimap.inf")), ReadFileBytes(pkg("tavrin/db/navimap.inf")));

    // Deleting runs against the old folder's size, copying against the
    // update's total; both end at 100 percent and never go back.
    const uint64_t total = engine.totalBytes;
    const auto progress = recorder.progress();
    ASSERT_FALSE(progress.empty());
    uint64_t last = 0;
    bool copying = false;
    uint64_t copiedEnd = 0;
    for (const auto& [done, of] : progress) {
        // The first report that carries the update's total marks the change from deleting to
        // copying, where the count starts again from zero. This works because that total is not
        // 5000.
        if (of == total && !copying) {
            copying = true;
            last = 0;
        }
        if (copying) {
            EXPECT_EQ(of, total);
            copiedEnd = done;
        } else {
            EXPECT_EQ(of, 5000u);
        }
        EXPECT_GE(done, last);
        last = done;
    }
    EXPECT_EQ(copiedEnd, total);
    const auto line1 = recorder.lines(1);
    // These literals are compared as they stand and not used as formats, so the reported text
    // itself carries both percent signs.
    EXPECT_EQ(line1.front(), "Deleted 0%%");
    EXPECT_NE(std::find(line1.begin(), line1.end(), "Deleted 100%%"), line1.end());
    EXPECT_NE(std::find(line1.begin(), line1.end(), "Updating 0%%"), line1.end());
    EXPECT_EQ(line1.back(), "Updating 100%%");
    const auto line2 = recorder.lines(2);
    EXPECT_EQ(line2.front(), "Deleting old data.");
    EXPECT_EQ(line2.back(), "Do not disconnect.");
}

// Totals under 100 bytes, and none at all, still read as whole percents.
TEST_F(EngineCopyTest, PercentagesOfTinyAndEmptyTotals) {
    // The total is 40 + 10 = 50 bytes. The program goes first and gives 10 of 50, so 20 percent;
    // its companion brings the rest. Were the companion copied first, 80 would appear instead. A
    // total under 100 also rules out dividing it by 100 beforehand, which would give zero.
    writePackage("tavrin/app/tavrin.inf", std::string(40, 'v'));
    writePackage("tavrin/app/tavrin.exe", copyTestBytes(10, 1));
    fs::create_directories(card("tavrin/app"));  // empty: the old size is 0

    ASSERT_EQ(runUpdate(), 0);
    EXPECT_EQ(recorder.lines(1), (std::vector<std::string>{"Deleted 100%%", "Deleted 100%%", "Updating 0%%",
                                                            "Updating 20%%", "Updating 20%%", "Updating 100%%"}));
}

TEST_F(EngineCopyTest, AbortDuringAWriteLeavesItPartialAndSkipsTheRest) {
    // Large enough to be written in many blocks, so that the abort comes while most of the file is
    // still to be copied.
    const auto big = copyTestBytes(8 << 20, 1);
    writePackage("tavrin/app/a_big.bin", big);
    writePackage("tavrin/app/b_later.bin", copyTestBytes(1000, 2));
    writePackage("logo.jpg", copyTestBytes(900, 3));
    engine.components[kRowLogo].needsUpdate = 1;
    engine.components[kRowLogo].present = 1;
    writePackage("upidb/fuel.poi", copyTestBytes(300, 4));
    engine.components[kRowUpidb].present = 1;
    packageDataRow(kRowMap, kRowMapInf, copyTestBytes(3000, 5));
    // The first report from inside the big file raises the flag.
    recorder.onProgress = [this](uint64_t done, uint64_t total) {
        // Runs on the worker. Comparing the total leaves out the reports of the deletion, and done
        // > 0 makes sure that something has been written.
        if (total == engine.totalBytes && done > 0) engine.abort.store(1);
    };

    ASSERT_EQ(runUpdate(), 1);
    const uint64_t partial = fs::file_size(card("tavrin/app/a_big.bin"));
    EXPECT_GT(partial, 0u);
    EXPECT_LT(partial, big.size());
    // The flag is looked at between blocks of 65536 bytes, so what is left on the card is a whole
    // number of blocks and an exact beginning of the source.
    EXPECT_EQ(partial % 65536, 0u);
    const auto written = ReadFileBytes(card("tavrin/app/a_big.bin"));
    EXPECT_TRUE(std::equal(written.begin(), written.end(), big.begin()));
    for (const char* later : {"tavrin/app/b_later.bin", "logo.jpg", "upidb/fuel.poi", "tavrin/db/navimap.zfs",
                              "tavrin/db/navimap.inf"}) {
        EXPECT_FALSE(fs::exists(card(later))) << later;
    }
}

TEST_F(EngineCopyTest, ReadOnlyCardFilesAreReplaced) {
    writePackage("tavrin/app/tavrin.exe", copyTestBytes(3000, 1));
    writePackage("logo.jpg", copyTestBytes(900, 2));
    engine.components[kRowLogo].needsUpdate = 1;
    engine.components[kRowLogo].present = 1;
    packageDataRow(kRowMap, kRowMapInf, copyTestBytes(5000, 3));
    // The program file goes away with the old folder, but the logo and the map are still there
    // when the copy reaches them. Without write permission they cannot simply be opened for
    // writing.
    for (const char* rel : {"tavrin/app/tavrin.exe", "logo.jpg", "tavrin/db/navimap.zfs"}) {
        writeCard(rel, copyTestBytes(10, 9));
        fs::permissions(card(rel), fs::perms::owner_read | fs::perms::group_read);
    }

    ASSERT_EQ(runUpdate(), 0);
    for (const char* rel : {"tavrin/app/tavrin.exe", "logo.jpg", "tavrin/db/navimap.zfs"}) {
        EXPECT_EQ(ReadFileBytes(card(rel)), ReadFileBytes(pkg(rel))) << rel;
    }
}

TEST_F(EngineCopyTest, AnEmptyPointFolderIsPresentAndCopiesNothing) {
    writePackage("tavrin/app/tavrin.exe", copyTestBytes(3000, 1));
    fs::create_directories(pkg("upidb"));
    engine.components[kRowUpidb].present = 1;

    ASSERT_EQ(runUpdate(), 0);
    // The flag says that the folder exists, not that it holds files, so the folder is created on
    // the card even with nothing to put in it.
    EXPECT_TRUE(fs::is_directory(card("upidb")));
    EXPECT_TRUE(fs::is_empty(card("upidb")));
}

TEST_F(EngineCopyTest, AFolderThatCannotBeRemovedIsWrittenOver) {
    if (copyTestIsRoot()) GTEST_SKIP() << "running as root: folder permissions do not stop removal";
    writePackage("tavrin/app/tavrin.exe", copyTestBytes(3000, 1));
    writeCard("tavrin/app/tavrin.exe", copyTestBytes(100, 2));
    writeCard("tavrin/app/stale.dll", copyTestBytes(100, 3));
    writeCard("tavrin/app/kept/inside.dat", copyTestBytes(100, 4));
    // Without write permission on the folder its file cannot be removed, and so neither can the
    // folder nor the program folder above it. The update must still go through and answer 0.
    lock(card("tavrin/app/kept"), fs::perms::owner_read | fs::perms::owner_exec);

    ASSERT_EQ(runUpdate(), 0);
    EXPECT_FALSE(fs::exists(card("tavrin/app/stale.dll")));
    EXPECT_TRUE(fs::exists(card("tavrin/app/kept/inside.dat")));
    EXPECT_EQ(ReadFileBytes(card("tavrin/app/tavrin.exe")), ReadFileBytes(pkg("tavrin/app/tavrin.exe")));
}

// The old program is deleted only once every file that replaces it can be
// read; until then the card stays as it was.
TEST_F(EngineCopyTest, DeletingWaitsUntilEverySourceOpens) {
    struct Case {
        const char* name;
        bool needsNonRoot;
        // Breaks one thing in a freshly written package. The fixture comes in as an argument, so
        // the table's functions capture nothing.
        std::function<void(EngineCopyTest&)> spoil;
    };
    const std::vector<Case> cases = {
        {"no program folder", false, [](EngineCopyTest& t) { fs::remove_all(t.pkg("tavrin/app")); }},
        {"unreadable program file", true,
         [](EngineCopyTest& t) { t.lock(t.pkg("tavrin/app/voice.arc"), fs::perms::none); }},
        {"unlistable program subfolder", true,
         [](EngineCopyTest& t) { t.lock(t.pkg("tavrin/app/skins"), fs::perms::none); }},
        {"map asked for but missing", false,
         [](EngineCopyTest& t) {
             t.engine.components[kRowMap].needsUpdate = 1;
             fs::remove(t.pkg("tavrin/db/navimap.zfs"));
         }},
        {"logo asked for but missing", false,
         [](EngineCopyTest& t) {
             t.engine.components[kRowLogo].needsUpdate = 1;
             t.engine.components[kRowLogo].present = 1;
         }},
        {"unreadable point file", true,
         [](EngineCopyTest& t) {
             t.engine.components[kRowUpidb].present = 1;
             t.lock(t.pkg("upidb/fuel.poi"), fs::perms::none);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Passes over this case only; skipping the whole test would also lose the cases that need
        // no permissions.
        if (c.needsNonRoot && copyTestIsRoot()) {
            std::printf("skipping \"%s\": running as root, permissions do not bind\n", c.name);
            continue;
        }
        // Each case starts from cleared rows and new trees, and the spoiling comes last so that
        // nothing written afterwards undoes it.
        for (auto& row : engine.components) row.needsUpdate = row.present = 0;
        fs::remove_all(pkg(""));
        fs::remove_all(card(""));
        writePackage("tavrin/app/tavrin.exe", copyTestBytes(300, 1));
        writePackage("tavrin/app/voice.arc", copyTestBytes(300, 2));
        writePackage("tavrin/app/skins/a.png", copyTestBytes(300, 3));
        writePackage("tavrin/db/navimap.inf", std::string("version\t1\n"));
        writePackage("upidb/fuel.poi", copyTestBytes(30, 4));
        writeCard("tavrin/app/tavrin.exe", copyTestBytes(100, 5));
        c.spoil(*this);

        // The refusal has to come before the first removal: the answer is 0 and the card's old
        // program still has its own bytes.
        EXPECT_EQ(engine.DeleteOldData(&recorder), 0);
        EXPECT_EQ(ReadFileBytes(card("tavrin/app/tavrin.exe")), copyTestBytes(100, 5));
        // Unlocked here and not left to TearDown, because the next case begins by removing these
        // trees.
        for (const fs::path& p : locked) fs::permissions(p, fs::perms::owner_all, fs::perm_options::add);
        locked.clear();
    }
}

// A card copy that does not match the digest the package proved fails the
// update and loses its companion, so the next run takes the part again.
TEST_F(EngineCopyTest, ACopyThatDoesNotMatchItsDigestFails) {
    packageDataRow(kRowProgram, kRowProgramInf, copyTestBytes(3000, 1));
    // Only the table's digest is changed; the companion file in the package keeps the right one.
    // The failure below therefore shows which of the two the copy is checked against.
    std::snprintf(engine.components[kRowProgramInf].md5sum, ComponentEntry::kTextSize, "%s",
                  std::string(32, '0').c_str());

    ASSERT_EQ(runUpdate(), -1);
    // The program file stays although its digest did not match. Only the companion is removed, and
    // that is enough for the part to count as not installed.
    EXPECT_TRUE(fs::exists(card("tavrin/app/tavrin.exe")));
    EXPECT_FALSE(fs::exists(card("tavrin/app/tavrin.inf")));
}

TEST_F(EngineCopyTest, OlderSystemsPauseEveryQuarterMebibyte) {
    const int kind = g_nOSKind;
    g_nOSKind = 1;
    writePackage("tavrin/app/tavrin.exe", copyTestBytes(1 << 20, 1));
    const int result = runUpdate();
    // The kind is a global that other tests read, so it is put back before the ASSERT, which would
    // leave the function on failure.
    g_nOSKind = kind;
    ASSERT_EQ(result, 0);
    std::lock_guard<std::mutex> lock(sleepMutex);
    // One mebibyte holds four quarters, so there are four pauses of 1000 ms. Deleting adds none.
    EXPECT_EQ(sleeps, (std::vector<int>{1000, 1000, 1000, 1000}));
}

TEST_F(EngineCopyTest, HandBack) {
    struct Case {
        const char* name;
        int osKind;
        bool volumeMissing;
        int result;
        std::vector<int> sleeps;
    };
    const Case cases[] = {
        {"card folder flushed", 3, false, 1, {}},
        {"volume gone", 3, true, 0, {5000}},
        {"older system waits", 1, false, 1, {5000}},
        {"older system, volume gone", 2, true, 1, {5000}},
    };
    const int kind = g_nOSKind;
    const std::string root = engine.volumeRoot;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_nOSKind = c.osKind;
        // Points to a folder that does not exist, which is how a volume that has gone looks to the
        // engine. With kinds 1 and 2 this makes no difference: they wait 5000 ms and answer 1
        // either way.
        engine.volumeRoot = c.volumeMissing ? root + "/gone" : root;
        sleeps.clear();
        EXPECT_EQ(engine.FinishUpdate(), c.result);
        EXPECT_EQ(sleeps, c.sleeps);
    }
    // The checks in the loop are EXPECTs, so a failing case still reaches this line and the global
    // is restored.
    g_nOSKind = kind;
    engine.volumeRoot = root;
}

// ---- The worker meets the thread that stops it ----

class EngineCopyThreads : public EngineCopyTest {};

TEST_F(EngineCopyThreads, StopFromOnFinishOnTheWorkerEndsCleanlyAndAllowsANewRun) {
    writePackage("tavrin/app/tavrin.exe", copyTestBytes(300000, 1));
    engine.found = 1;
    std::thread::id finishThread;
    // This hook runs on the worker, so Stop is called by the very thread it would otherwise wait
    // for. A thread cannot join itself, yet afterwards the engine must hold no joinable worker.
    recorder.onFinish = [&](int) {
        finishThread = std::this_thread::get_id();
        EXPECT_EQ(engine.FinishUpdate(), 1);
        engine.Stop();
    };

    ASSERT_EQ(runUpdate(), 0);
    // Proves that the hook really ran on another thread. Reading finishThread here is in order
    // because runUpdate has waited for the latch, which the recorder releases after the hook.
    EXPECT_NE(finishThread, std::this_thread::get_id());
    EXPECT_FALSE(engine.worker.joinable());
    EXPECT_EQ(engine.found, 0);
    EXPECT_EQ(engine.abort.load(), 0);

    // Nothing of the first run is held: a second one starts and ends.
    CopyRecorder again;
    again.onFinish = [&](int) { engine.Stop(); };
    engine.volumeRoot = (dir.path() / "card").string();
    engine.totalBytes = packageTotal();
    // Started without deleting first, so this run copies over the files that the first one left.
    ASSERT_EQ(engine.StartUpdateThread(&again), 1);
    ASSERT_TRUE(again.finished.Wait());
    EXPECT_EQ(again.finishes(), std::vector<int>{0});
    EXPECT_FALSE(engine.worker.joinable());
}

TEST_F(EngineCopyThreads, StopFromAnotherThreadEndsTheWorkerFirst) {
    const auto big = copyTestBytes(8 << 20, 1);
    writePackage("tavrin/app/a_big.bin", big);
    writePackage("tavrin/app/b_later.bin", copyTestBytes(1000, 2));
    engine.found = 1;
    nav::test::Latch inCopy;
    // Holds the worker inside the big file until the stopping thread has
    // raised the flag (the report itself waits for nothing else).
    recorder.onProgress = [&](uint64_t done, uint64_t total) {
        // Lets through the deletion's reports, which come on the test's own thread, and all
        // reports after the first hold. Without this the hook would wait for a flag that nobody is
        // about to raise.
        if (total != engine.totalBytes || done == 0 || inCopy.IsDone()) return;
        inCopy.CountDown();
        EXPECT_TRUE(nav::test::WaitUntil([&] { return engine.abort.load() != 0; }));
    };
    engine.totalBytes = packageTotal();
    ASSERT_EQ(engine.DeleteOldData(&recorder), 1);
    ASSERT_EQ(engine.StartUpdateThread(&recorder), 1);
    ASSERT_TRUE(inCopy.Wait());

    // While the worker is held, nothing else starts.
    EXPECT_EQ(engine.StartUpdateThread(&recorder), 0);
    EXPECT_EQ(engine.DeleteOldData(&recorder), 0);
    // Stop has to raise the abort flag before it waits for the worker. In the other order the
    // worker would wait for the flag while Stop waits for the worker.
    engine.Stop();

    // Read without waiting for the latch: when Stop returns to a thread other than the worker, the
    // finish report has already been made.
    EXPECT_EQ(recorder.finishes(), std::vector<int>{1});
    EXPECT_FALSE(engine.worker.joinable());
    EXPECT_EQ(engine.found, 0);
    EXPECT_LT(fs::file_size(card("tavrin/app/a_big.bin")), big.size());
    EXPECT_FALSE(fs::exists(card("tavrin/app/b_later.bin")));
}

// The device goes while the worker is finishing: both threads stop the
// engine at once, in whichever order they meet.
TEST_F(EngineCopyThreads, TwoStopsAtTheWorkersFinishMeetWithoutWaitingForEachOther) {
    writePackage("tavrin/app/tavrin.exe", copyTestBytes(1000, 1));
    const std::string root = engine.volumeRoot;
    // Which thread gets into Stop first is up to the scheduler, so the meeting is repeated to give
    // both orders a chance.
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        CopyRecorder rec;
        nav::test::Latch inFinish;
        rec.onFinish = [&](int) {
            // Released before the worker's own Stop, so that the test thread's Stop can overlap
            // with it.
            inFinish.CountDown();
            engine.Stop();
        };
        engine.volumeRoot = root;
        engine.found = 1;
        engine.totalBytes = packageTotal();
        ASSERT_EQ(engine.StartUpdateThread(&rec), 1);
        ASSERT_TRUE(inFinish.Wait());
        engine.Stop();
        // The recorder and the latch belong to this run alone, so the worker must have made its
        // report before they go out of scope.
        ASSERT_TRUE(rec.finished.Wait());
        // The result is 0 and not 1, because both stops come after the copy has ended and its
        // result is settled.
        EXPECT_EQ(rec.finishes(), std::vector<int>{0});
        EXPECT_FALSE(engine.worker.joinable());
        EXPECT_EQ(engine.found, 0);
    }
}

}  // namespace
}  // namespace nav::updater
