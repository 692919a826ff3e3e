// The dialog's whole road with a real engine on a card image, a package and
// a card folder written in the test: the first search and countdown, the
// update to its end, arrival and removal at each stage, keys and the close
// question during an update, the second run that finds the card up to date,
// a damaged package, the refused system version and the rival updater.
//
// The test's thread is the dialog's thread: it feeds ticks and
// notifications and handles what the dialog and its worker post, waiting
// for the worker's reports as they come.
#include "nav/melvorn/melvorn_dlg.h"
#include "nav/updater/disk98.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <atomic>
#include <deque>
#include <fstream>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "melvorn_fixture.h"
#include "nav/test/temp_dir.h"
#include "nav/test/wait.h"

namespace nav::melvorn {
namespace {

namespace fs = std::filesystem;
using test::MelvornPackage;
using test::MelvornTree;
using test::TempDir;

// Records what the dialog shows; answers the close question as told.
struct MdtSink : DialogSink {
    std::vector<std::string> lines;  // "1:text" / "2:text"
    std::vector<DlgState> states;
    std::vector<std::string> messages;
    std::vector<std::string> verdicts;  // "path verdict"
    std::vector<RunResult> results;
    std::vector<int> finishes;
    int asked = 0;
    bool canAsk = true;

    void StatusText(int line, const std::string& text) override {
        lines.push_back(std::to_string(line) + ":" + text);
    }
    void StateChanged(DlgState state) override { states.push_back(state); }
    void Message(const std::string& text, const std::string&) override { messages.push_back(text); }
    void FileVerified(const std::string& path, const std::string&, const std::string&, const char* verdict) override {
        verdicts.push_back(path + " " + verdict);
    }
    void RunEnded(RunResult result) override { results.push_back(result); }
    void WorkerFinished(int result) override { finishes.push_back(result); }
    bool AskClose(const std::string&, const std::string&) override {
        ++asked;
        return canAsk;
    }
    bool Shown(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
};

class MelvornDialog : public ::testing::Test {
protected:
    void SetUp() override {
        package_.Write(dir_ / "work/mapdata");
        image_ = dir_ / "disk0.img";
        card_ = dir_ / "card";
        fs::create_directories(dir_ / "proc");
    }
    void TearDown() override {
        dialog_.reset();
        updater::DestroyDisk98Ctrl();
    }

    void Plug() {
        test::MelvornDeviceImage(image_);
        fs::create_directories(card_);
    }
    void Unplug() {
        fs::remove(image_);
        fs::remove_all(card_);
    }

    // The dialog on the test's thread; true when it starts.
    bool Start(int major = 6, int minor = 1) {
        DialogConfig config;
        config.workingDirectory = (dir_ / "work").string();
        config.tickMs = 1;
        config.osMajor = major;
        config.osMinor = minor;
        config.procDir = procDir_.empty() ? (dir_ / "proc").string() : procDir_;
        updater::EngineHost host;
        if (hostTree_.empty()) {
            host.diskImages = {image_.string()};
            host.cardRoot = card_.string();
        } else {
            host.sysBlock = (hostTree_ / "sys/block").string();
            host.devDir = (hostTree_ / "dev").string();
            host.mountInfo = (hostTree_ / "mountinfo").string();
        }
        dialog_ = std::make_unique<CMelvornDlg>(config, host, &sink_, [this](DlgMsg m) { Post(std::move(m)); });
        return dialog_->OnInitDialog();
    }

    void Post(DlgMsg m) {
        if (hold_ && hold_(m)) return;
        std::lock_guard<std::mutex> lk(mutex_);
        queue_.push_back(std::move(m));
        cv_.notify_all();
    }

    // Handles what is queued now.
    void Drain() {
        for (;;) {
            DlgMsg m;
            {
                std::lock_guard<std::mutex> lk(mutex_);
                if (queue_.empty()) return;
                m = std::move(queue_.front());
                queue_.pop_front();
            }
            dialog_->Handle(m);
        }
    }

    // Handles messages as they arrive until `done` holds.
    bool PumpUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + test::kWaitTimeout;
        for (;;) {
            Drain();
            if (done()) return true;
            std::unique_lock<std::mutex> lk(mutex_);
            if (!cv_.wait_until(lk, deadline, [&] { return !queue_.empty(); })) return done();
        }
    }

    void Send(DlgMsg::Kind kind, const std::string& volume = {}) {
        DlgMsg m;
        m.kind = kind;
        m.volume = volume;
        dialog_->Handle(m);
        Drain();
    }
    void Tick(int n = 1) {
        for (int i = 0; i < n; ++i) Send(DlgMsg::kTimer);
    }
    void Key(uint32_t key, bool alt = false) {
        DlgMsg m;
        m.kind = DlgMsg::kKeyDown;
        m.value = static_cast<int32_t>(key);
        m.alt = alt;
        dialog_->Handle(m);
    }
    bool RunOver() { return PumpUntil([&] { return !sink_.results.empty(); }); }

    TempDir dir_;
    MelvornPackage package_;
    fs::path image_;
    fs::path card_;
    std::string procDir_;
    // A /sys/block, /dev and mount table of the test's own in place of the
    // disk image; empty: the image.
    fs::path hostTree_;
    // Sees the worker's reports first; true when it has queued one itself.
    std::function<bool(DlgMsg&)> hold_;
    MdtSink sink_;
    std::unique_ptr<CMelvornDlg> dialog_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<DlgMsg> queue_;
};

TEST_F(MelvornDialog, DevicePresentAtStartCountsDownAndUpdatesByItself) {
    Plug();
    ASSERT_TRUE(Start());
    EXPECT_EQ(dialog_->statusText(1), "Please switch on your device and connect it");
    EXPECT_TRUE(dialog_->pictureShown());
    EXPECT_FALSE(dialog_->statusLinesShown());

    Tick();  // the first tick searches
    EXPECT_EQ(dialog_->state(), DlgState::kCountingDown);
    EXPECT_EQ(dialog_->countdown(), kCountdownTicks);
    EXPECT_EQ(dialog_->statusText(1), "Please wait searching for Device.");
    EXPECT_FALSE(dialog_->pictureShown());
    // The engine forgets the device until the countdown's end.
    EXPECT_FALSE(dialog_->deviceRecorded());

    Tick(9);
    // A dot more on each side at every tick.
    EXPECT_EQ(dialog_->statusText(2), std::string(19, '.'));
    EXPECT_EQ(dialog_->state(), DlgState::kCountingDown);
    Tick();
    ASSERT_TRUE(RunOver());
    EXPECT_TRUE(sink_.Shown("1:Device Detected ! (serial No. MV2026AB"));
    EXPECT_TRUE(sink_.Shown("2:Checking writable-sd."));
    EXPECT_TRUE(sink_.Shown("1:Updating 0%"));
    EXPECT_EQ(sink_.results, std::vector<RunResult>{RunResult::kCompleted});
    EXPECT_EQ(sink_.finishes, std::vector<int>{0});
    EXPECT_EQ(dialog_->statusText(1), "Update has completed !");
    EXPECT_EQ(dialog_->statusText(2), "Please disconnect your Device from your PC.");
    EXPECT_EQ(dialog_->progressPos(), kProgressRange);
    EXPECT_EQ(MelvornTree(card_), MelvornTree(dir_ / "work/mapdata"));
    EXPECT_EQ(sink_.verdicts.size(), 6u);
    for (const std::string& v : sink_.verdicts) EXPECT_NE(v.find(" ok"), std::string::npos) << v;
    EXPECT_EQ(sink_.states, (std::vector<DlgState>{DlgState::kWaiting, DlgState::kCountingDown, DlgState::kUpdating,
                                                   DlgState::kFinished}));

    // Unplugged and plugged again: a new run finds the card up to date
    // and writes nothing.
    const auto before = MelvornTree(card_);
    fs::rename(card_, dir_ / "card-away");
    Send(DlgMsg::kRemoval, card_.string());
    Tick();
    fs::rename(dir_ / "card-away", card_);
    Send(DlgMsg::kArrival, card_.string());
    Tick(kCountdownTicks);
    ASSERT_TRUE(PumpUntil([&] { return sink_.results.size() == 2; }));
    EXPECT_EQ(sink_.results.back(), RunResult::kUpToDate);
    EXPECT_EQ(dialog_->statusText(2), "Already your Device is Up-to-date.");
    EXPECT_EQ(MelvornTree(card_), before);
}

TEST_F(MelvornDialog, WithoutDeviceThePictureStaysUntilAVolumeArrives) {
    ASSERT_TRUE(Start());
    Tick(5);
    EXPECT_EQ(dialog_->state(), DlgState::kWaiting);
    EXPECT_TRUE(dialog_->pictureShown());
    EXPECT_EQ(dialog_->idleTicks(), 5);

    Plug();
    Send(DlgMsg::kArrival, card_.string());
    EXPECT_EQ(dialog_->state(), DlgState::kCountingDown);
    EXPECT_EQ(dialog_->driveIndex(), card_.string());
    Tick(kCountdownTicks);
    ASSERT_TRUE(RunOver());
    EXPECT_EQ(sink_.results.back(), RunResult::kCompleted);
}

TEST_F(MelvornDialog, RemovalDuringTheCountdownShowsNothingUntilItsEnd) {
    Plug();
    ASSERT_TRUE(Start());
    Tick(3);
    Unplug();
    // The engine has no volume yet: nothing to compare the removal with.
    Send(DlgMsg::kRemoval, card_.string());
    EXPECT_EQ(dialog_->statusText(1), "Please wait searching for Device.");
    Tick(kCountdownTicks - 3);
    EXPECT_EQ(dialog_->statusText(2), std::string(19, '.'));
    Tick();
    EXPECT_EQ(dialog_->state(), DlgState::kNotDetected);
    EXPECT_EQ(dialog_->statusText(1), "Device has not been detected please");
    EXPECT_EQ(dialog_->statusText(2), "disconnect and reconnect your Device.");
    EXPECT_TRUE(sink_.results.empty());
}

// The worker is held at its first copied piece until the test has acted.
class MelvornDialogHeld : public MelvornDialog {
protected:
    void SetUp() override {
        MelvornDialog::SetUp();
        Plug();
        ASSERT_TRUE(Start());
        // The first progress of the copy itself holds the worker in its
        // report until the test lets it go or the dialog stops it.
        hold_ = [this](DlgMsg& m) {
            if (m.kind != DlgMsg::kWorkerProgress || m.done == 0 || held_.exchange(true)) return false;
            {
                std::lock_guard<std::mutex> lk(mutex_);
                queue_.push_back(m);
                cv_.notify_all();
            }
            CMelvornDlg* dialog = dialog_.get();
            test::WaitUntil([&] { return released_.load() || dialog->engine().abort.load() != 0; });
            return true;
        };
        Tick(1 + kCountdownTicks);
        ASSERT_TRUE(PumpUntil([&] { return held_.load(); }));
        ASSERT_EQ(dialog_->state(), DlgState::kUpdating);
        ASSERT_TRUE(dialog_->workerActive());
    }
    void TearDown() override {
        released_ = true;
        MelvornDialog::TearDown();
    }

    std::atomic<bool> held_{false};
    std::atomic<bool> released_{false};
};

TEST_F(MelvornDialogHeld, RemovalStopsTheWorkerAndSaysDisconnected) {
    Unplug();
    Send(DlgMsg::kRemoval, card_.string());
    ASSERT_TRUE(RunOver());
    EXPECT_EQ(sink_.results.back(), RunResult::kFailed);
    EXPECT_FALSE(dialog_->workerActive());
    EXPECT_FALSE(dialog_->deviceRecorded());
    ASSERT_EQ(sink_.finishes.size(), 1u);
    EXPECT_NE(sink_.finishes[0], 0);
    EXPECT_TRUE(sink_.Shown("1:Device disconnected !"));
}

TEST_F(MelvornDialogHeld, KeysAndASecondVolumeChangeNothingAndCloseAsksFirst) {
    const std::string line1 = dialog_->statusText(1);
    for (uint32_t key : {kVkReturn, kVkEscape, kVkSpace}) {
        EXPECT_TRUE(CMelvornDlg::PreTranslateKey(key, false));
        Key(key);
    }
    EXPECT_TRUE(CMelvornDlg::PreTranslateKey(kVkF4, true));
    EXPECT_FALSE(CMelvornDlg::PreTranslateKey('A', false));
    Send(DlgMsg::kArrival, (dir_ / "other-stick").string());
    EXPECT_EQ(dialog_->countdown(), 0);
    EXPECT_EQ(dialog_->state(), DlgState::kUpdating);

    Send(DlgMsg::kClose);
    EXPECT_EQ(sink_.asked, 1);
    DlgMsg no;
    no.kind = DlgMsg::kCloseAnswer;
    no.value = 0;
    dialog_->Handle(no);
    EXPECT_FALSE(dialog_->ended());
    EXPECT_TRUE(dialog_->workerActive());

    Send(DlgMsg::kClose);
    EXPECT_EQ(sink_.asked, 2);
    DlgMsg yes = no;
    yes.value = 1;
    dialog_->Handle(yes);
    EXPECT_TRUE(dialog_->ended());
    EXPECT_EQ(dialog_->lastResult(), RunResult::kFailed);
    // The worker has gone: its end is already queued.
    EXPECT_FALSE(dialog_->engine().worker.joinable());
}

TEST_F(MelvornDialog, CloseWithoutDeviceEndsAtOnce) {
    ASSERT_TRUE(Start());
    Send(DlgMsg::kClose);
    EXPECT_EQ(sink_.asked, 0);
    EXPECT_TRUE(dialog_->ended());
}

TEST_F(MelvornDialog, DamagedPackageFailsCheckingDataAndLeavesTheCardAsItWas) {
    MelvornPackage damaged = package_;
    damaged.damagedMap = true;
    damaged.version = "3";
    damaged.Write(dir_ / "work/mapdata");
    Plug();
    MelvornPackage::WriteAt(card_ / "tavrin/app/tavrin.exe", "old program");
    MelvornPackage::WriteAt(card_ / "tavrin/app/tavrin.inf", "version\t1\r\nmd5sum\tx\r\n");
    const auto before = MelvornTree(card_);
    ASSERT_TRUE(Start());
    Tick(1 + kCountdownTicks);
    ASSERT_TRUE(RunOver());
    EXPECT_EQ(sink_.results.back(), RunResult::kFailed);
    EXPECT_EQ(dialog_->statusText(1), "Update has failed !!! (checking data)");
    EXPECT_EQ(dialog_->statusText(2), "This Application is Invalid-Application.");
    EXPECT_EQ(sink_.verdicts.back(), "tavrin/db/navimap.zfs mismatch");
    EXPECT_EQ(MelvornTree(card_), before);
}

TEST_F(MelvornDialog, OlderSystemsWaitForTheVolumeToArriveAndReadThroughTheSectorReader) {
    Plug();
    ASSERT_TRUE(Start(4, 10));
    Tick();
    // Found by the first search, but with no volume named: no countdown.
    EXPECT_EQ(dialog_->state(), DlgState::kWaiting);
    EXPECT_EQ(dialog_->countdown(), 0);
    Send(DlgMsg::kArrival, card_.string());
    Tick(kCountdownTicks);
    ASSERT_TRUE(RunOver());
    EXPECT_EQ(sink_.results.back(), RunResult::kCompleted);
    EXPECT_EQ(dialog_->driveIndex(), card_.string());
    EXPECT_EQ(MelvornTree(card_), MelvornTree(dir_ / "work/mapdata"));
    dialog_.reset();
    updater::DestroyDisk98Ctrl();
    ASSERT_EQ(updater::CheckOSVersion(6, 1, {}), 1);
}

TEST_F(MelvornDialog, SystemVersionTable) {
    struct Case {
        int major, minor;
        bool starts;
    };
    for (const Case& c : {Case{6, 1, true}, Case{5, 1, true}, Case{4, 10, true}, Case{6, 2, false},
                          Case{4, 0, false}}) {
        sink_.messages.clear();
        EXPECT_EQ(Start(c.major, c.minor), c.starts) << c.major << "." << c.minor;
        if (!c.starts) {
            ASSERT_EQ(sink_.messages.size(), 1u);
            const std::string numbers =
                "[Major=" + std::to_string(c.major) + ", Mimor=" + std::to_string(c.minor) + "]";
            EXPECT_NE(sink_.messages[0].find(numbers), std::string::npos) << sink_.messages[0];
        }
        dialog_.reset();
        updater::DestroyDisk98Ctrl();
    }
    ASSERT_EQ(updater::CheckOSVersion(6, 1, {}), 1);
}

TEST_F(MelvornDialog, RivalUpdaterOfTheSameUserIsEndedEvenWhenItIgnoresTheRequest) {
    struct Case {
        bool ignoresTerm;
        int endedBy;
    };
    int n = 0;
    for (const Case& c : {Case{false, SIGTERM}, Case{true, SIGKILL}}) {
        SCOPED_TRACE(c.ignoresTerm ? "ignores SIGTERM" : "honours SIGTERM");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // An ignored signal stays ignored across exec.
            if (c.ignoresTerm) ::signal(SIGTERM, SIG_IGN);
            ::execl("/bin/sleep", "PellumUpdater.exe", "60", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Its name is in place once the program has started.
        ASSERT_TRUE(test::WaitUntil([&] {
            std::ifstream in("/proc/" + std::to_string(child) + "/cmdline");
            std::string argv0;
            std::getline(in, argv0, '\0');
            return argv0 == "PellumUpdater.exe";
        }));
        // Only the test's own children are visible to this search.
        const fs::path proc = dir_ / ("someproc" + std::to_string(n++));
        fs::create_directories(proc);
        fs::create_directory_symlink("/proc/" + std::to_string(child), proc / std::to_string(child));
        procDir_ = proc.string();
        sink_.messages.clear();
        ASSERT_TRUE(Start());
        Tick();
        int status = 0;
        const bool ended = test::WaitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; });
        if (!ended) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        ASSERT_TRUE(ended);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), c.endedBy);
        ASSERT_EQ(sink_.messages.size(), 1u);
        EXPECT_EQ(sink_.messages[0], kRivalMessage);
        dialog_.reset();
    }
}

// A host with a removable stick (sdb: not the card, its partition mounted,
// files of its own on it) and the card (sdc) whose volume is not mounted.
class MelvornDialogHostDisks : public MelvornDialog {
protected:
    void SetUp() override {
        MelvornDialog::SetUp();
        hostTree_ = dir_ / "host";
        AddDisk("sdb", "8:16");
        AddDisk("sdc", "8:32");
        fs::create_directories(hostTree_ / "dev");
        // An ordinary stick: one partition.
        test::DevtImage stick;
        stick.parts = {test::DevtPart{0x0C, 1, 2000}, test::DevtPart{0, 0, 0}, test::DevtPart{0, 0, 0},
                       test::DevtPart{0, 0, 0}};
        stick.size = test::kDevtMiB;
        test::DevtWriteImage(hostTree_ / "dev/sdb", stick);
        test::MelvornDeviceImage(hostTree_ / "dev/sdc");
        stick_ = dir_ / "stick";
        MelvornPackage::WriteAt(stick_ / "tavrin/app/tavrin.exe", "the stick's own program");
        MelvornPackage::WriteAt(stick_ / "photos/a.jpg", "a photo");
        fs::create_directories(card_);
    }

    // A removable disk with 512-byte sectors and one partition (number
    // minor + 1).
    void AddDisk(const std::string& name, const std::string& number) {
        const std::string base = "host/sys/block/" + name + "/";
        dir_.WriteFile(base + "removable", "1\n");
        dir_.WriteFile(base + "queue/logical_block_size", "512\n");
        dir_.WriteFile(base + "dev", number + "\n");
        dir_.WriteFile(base + "ro", "0\n");
        const std::string major = number.substr(0, number.find(':'));
        const int minor = std::stoi(number.substr(number.find(':') + 1));
        dir_.WriteFile(base + name + "1/dev", major + ":" + std::to_string(minor + 1) + "\n");
        dir_.WriteFile(base + name + "1/partition", "1\n");
    }

    void MountTable(bool cardMounted) {
        const std::string dev = (hostTree_ / "dev").string();
        std::string table = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                            "40 22 8:17 / " + stick_.string() + " rw - vfat " + dev + "/sdb1 rw\n";
        if (cardMounted) table += "41 22 8:33 / " + card_.string() + " rw - vfat " + dev + "/sdc1 rw\n";
        dir_.WriteFile("host/mountinfo", table);
    }

    fs::path stick_;
};

TEST_F(MelvornDialogHostDisks, AnotherDisksVolumeIsNeverWrittenWhileTheCardHasNoneOfItsOwn) {
    const auto stickBefore = MelvornTree(stick_);
    const auto package = MelvornTree(dir_ / "work/mapdata");
    for (const auto& [major, minor] : {std::pair{6, 1}, std::pair{4, 10}}) {
        SCOPED_TRACE(std::to_string(major) + "." + std::to_string(minor));
        sink_.results.clear();
        sink_.lines.clear();
        fs::remove_all(card_);
        fs::create_directories(card_);
        MountTable(false);
        ASSERT_TRUE(Start(major, minor));
        // The first search finds the card but no volume of it: no countdown.
        Tick();
        EXPECT_EQ(dialog_->state(), DlgState::kWaiting);

        // The stick's mount arrives: a countdown, but at its end the card is
        // not taken to be on the stick.
        Send(DlgMsg::kArrival, stick_.string());
        EXPECT_EQ(dialog_->state(), DlgState::kCountingDown);
        Tick(kCountdownTicks);
        EXPECT_EQ(dialog_->state(), DlgState::kNotDetected);
        EXPECT_EQ(dialog_->statusText(1), "Device has not been detected please");
        EXPECT_EQ(dialog_->statusText(2), "disconnect and reconnect your Device.");
        EXPECT_FALSE(dialog_->deviceRecorded());
        EXPECT_TRUE(sink_.results.empty());
        EXPECT_EQ(MelvornTree(stick_), stickBefore);

        // The card's own volume arrives: the update goes there and only there.
        MountTable(true);
        Send(DlgMsg::kArrival, card_.string());
        Tick(kCountdownTicks);
        ASSERT_TRUE(RunOver());
        EXPECT_EQ(sink_.results.back(), RunResult::kCompleted);
        EXPECT_TRUE(sink_.Shown("1:Device Detected ! (serial No. MV2026AB"));
        EXPECT_EQ(MelvornTree(card_), package);
        EXPECT_EQ(MelvornTree(stick_), stickBefore);
        dialog_.reset();
        updater::DestroyDisk98Ctrl();
    }
    ASSERT_EQ(updater::CheckOSVersion(6, 1, {}), 1);
}

TEST(MelvornDialogText, ProgressPositionsAndTheSecondFormatting) {
    struct Pos {
        uint64_t done, total;
        int32_t pos;
    };
    for (const Pos& p : {Pos{0, 0, 1000}, Pos{5, 10, 500}, Pos{999, 999, 1000}, Pos{1, 3, 333},
                         Pos{500, 1000, 500}, Pos{1999, 1999, 1000}, Pos{3000000000ull, 6000000000ull, 500},
                         Pos{6000000000ull, 6000000000ull, 1000}}) {
        EXPECT_EQ(CMelvornDlg::ProgressPosition(p.done, p.total), p.pos) << p.done << "/" << p.total;
    }
    EXPECT_EQ(CMelvornDlg::FormatNoArgs("Updating 40%%"), "Updating 40%");
    EXPECT_EQ(CMelvornDlg::FormatNoArgs("50%% of %s"), "50% of %s");
    EXPECT_EQ(CMelvornDlg::FormatNoArgs("a%"), "a%");
    EXPECT_EQ(CMelvornDlg::FormatNoArgs("GetUpdateDBInfo error (/x/100%%/y)"), "GetUpdateDBInfo error (/x/100%/y)");
}

}  // namespace
}  // namespace nav::melvorn
