/*
 * Runs the real player against scripted graphs, with real settings kept in save files on a
 * temporary card. Calls into the player show up as lines in the script's log, and several tests
 * compare that log in exact order. A track's end goes the other way: Raise queues an event and
 * calls the graph's notify function, the player posts its message, and OnGraphEvent, called as the
 * window thread would, reads the event and acts on it. The monitor thread that saves changed
 * settings sleeps in a hand-driven clock, so a test decides when each tick passes. A player must
 * go before the settings, clock and script it uses.
 */
#include "nav/media/media_player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_graph.h"
#include "nav/platform/device_fs.h"
#include "nav/platform/main_window.h"
#include "nav/test/temp_dir.h"
#include "nav/test/wait.h"
#include "nav/userdata/settings.h"
#include "nav/userdata/user_data_store.h"

namespace nav {
namespace {

// Handed to Open and expected back unchanged in each notification.
constexpr uint32_t kNotifyMessage = 1124;
// The graph counts time in these units, while GetPosition answers in whole seconds.
constexpr int64_t kSecond = media::kUnitsPerSecond;

// The monitor's clock, ticked by hand: Tick lets one tick pass and returns
// once the monitor has handled it (it sleeps again).
class ManualTicker final {
public:
    // Runs on the monitor's thread. It counts itself in and blocks until a grant catches up,
    // whatever the number of milliseconds asked for, so no test depends on real time.
    void Sleep(uint32_t) {
        std::unique_lock hold(m_);
        ++entered_;
        cv_.notify_all();
        cv_.wait(hold, [&] { return granted_ >= entered_ || stopping_; });
    }
    // The flag is never taken back, so after this each Sleep returns at once and the monitor can
    // run to its end.
    void Wake() {
        std::lock_guard hold(m_);
        stopping_ = true;
        cv_.notify_all();
    }
    // More entries than grants means that the monitor is asleep. Counted as entered/granted, one
    // tick goes from 1/0 (asleep) to 1/1 (let go) to 2/1 (asleep again). False means that the
    // monitor did not get to sleep within the timeout.
    bool Tick() {
        std::unique_lock hold(m_);
        if (!cv_.wait_for(hold, test::kWaitTimeout, [&] { return entered_ > granted_; })) return false;
        ++granted_;
        cv_.notify_all();
        // Straight after the grant the counts are equal, so only a new Sleep can satisfy this
        // wait. That is why a test may read the results of a tick as soon as Tick returns.
        return cv_.wait_for(hold, test::kWaitTimeout, [&] { return entered_ > granted_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    uint64_t entered_ = 0;
    uint64_t granted_ = 0;
    bool stopping_ = false;
};

// A card with a music folder, real settings over save files, the fake
// graph and a player (made by MakePlayer) whose notifications are counted.
class MediaPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        std::filesystem::create_directories(root_.path() / "save");
        std::filesystem::create_directories(root_.path() / "music");
        for (const char* f : {"ext", "bext"}) {
            // The stream is a temporary that closes at the end of the statement, so both files are
            // complete before the store opens them.
            std::ofstream(root_.path() / "save" / f, std::ios::binary) << std::string(2 * 0x10000, '\xFF');
        }
        store_ = std::make_unique<UserDataStore>();
        ASSERT_TRUE(store_->Open("\\save\\ext", "\\save\\bext"));
        // Settings is given a raw pointer to the store, so the store has to exist first and go
        // last. The saving test builds a second Settings with these same arguments.
        settings_ = std::make_unique<Settings>(store_.get(), 88, 98, 6, 5241, 0, 1, 10, 0);
        settings_->SetVolume(100);
        // With 600 seconds, one percent of the track is 6 seconds; the seek targets below are
        // worked out from this.
        script_.SetDuration(600 * kSecond);
    }
    // The order is the reverse of the set-up: the player uses the settings, and the settings use
    // the store.
    void TearDown() override {
        player_.reset();
        settings_.reset();
        store_.reset();
        platform::DeviceFs::ClearRoot();
    }

    void AddTracks(const std::vector<std::string>& names) {
        for (const std::string& n : names) root_.WriteFile("music/" + n + ".mp3", "");
    }
    static std::string PathOf(const std::string& name) { return "\\music\\" + name + ".mp3"; }

    MediaPlayer::Config MakeConfig() {
        MediaPlayer::Config c;
        c.graphs = script_.Factory();
        c.settings = settings_.get();
        // Each player has a clock of its own: a woken one stays awake.
        tickers_.push_back(std::make_unique<ManualTicker>());
        // The callbacks keep a plain pointer to the clock. It stays valid when the vector grows,
        // because only the unique_ptrs move and not the clocks they own.
        ManualTicker* ticker = tickers_.back().get();
        c.monitorSleep = [ticker](uint32_t ms) { ticker->Sleep(ms); };
        c.wakeMonitor = [ticker] { ticker->Wake(); };
        return c;
    }
    // The clock of the player configured last; earlier clocks have already been woken or belong to
    // a player on its way out.
    ManualTicker& Ticker() { return *tickers_.back(); }
    MediaPlayer& MakePlayer() {
        // The old player ends before the new one is built, so the two do not work on the same
        // settings at once and the old graph is released first. References from earlier calls are
        // dead after this.
        player_.reset();
        player_ = std::make_unique<MediaPlayer>(MakeConfig());
        player_->Open("\\music", u"music", [this](uint32_t m) {
            EXPECT_EQ(m, kNotifyMessage);
            ++notified_;
        }, kNotifyMessage);
        return *player_;
    }
    // The graph ends the file; the notify message is handled.
    void EndTrack() {
        // Raise calls the notify function on this very thread, so the count must have gone up by
        // exactly one by the time it returns.
        const int before = notified_.load();
        ASSERT_TRUE(script_.Raise(media::kEventComplete));
        EXPECT_EQ(notified_.load(), before + 1);
        // The message carries no data: the event itself waits in the graph's queue until the
        // player fetches it here.
        player_->OnGraphEvent(0, 0);
    }
    // The mode can only be stepped, in the cycle 0, 1, 2, 0. A value outside 0 to 2 would keep
    // this loop running for ever.
    void SetRepeat(int mode) {
        while (player_->GetRepeatMode() != mode) player_->CycleRepeatMode();
    }
    // The files that graphs were built for, in order.
    std::vector<std::string> Renders() {
        std::vector<std::string> out = script_.LogOf("render ");
        // Seven is the length of "render ", which leaves the bare path.
        for (std::string& line : out) line.erase(0, 7);
        return out;
    }

    test::TempDir root_;
    std::unique_ptr<UserDataStore> store_;
    std::unique_ptr<Settings> settings_;
    test::FakeGraphScript script_;
    std::vector<std::unique_ptr<ManualTicker>> tickers_;
    std::atomic<int> notified_{0};
    // Declared last and so destroyed first, while the script, the clocks and the settings are
    // still there.
    std::unique_ptr<MediaPlayer> player_;
};

// A Play that cannot render makes one attempt at the position asked for and ten more, moving on
// each time as the repeat mode allows. In mode 0, from 3 of 5, the positions are 3, 4, 0, 1, 2, 3,
// 4, 0, 1, 2, 3.
TEST_F(MediaPlayerTest, FailoverTriesElevenPositionsByRepeatMode) {
    AddTracks({"a", "b", "c", "d", "e"});
    const std::string a = PathOf("a"), b = PathOf("b"), c = PathOf("c"), d = PathOf("d"), e = PathOf("e");
    struct Row {
        int mode;
        std::vector<std::string> want;
    };
    const Row rows[] = {
        // Mode 0 wraps from the last position to 0.
        {0, {d, e, a, b, c, d, e, a, b, c, d}},
        // Modes 1 and 2 move on up to the last position and stay there.
        {1, {d, e, e, e, e, e, e, e, e, e, e}},
        {2, {d, e, e, e, e, e, e, e, e, e, e}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        // Set again for each row, because the end of the previous round made "e" playable.
        for (const char* n : {"a", "b", "c", "d", "e"}) script_.SetRender(PathOf(n), media::kCannotRender);
        MediaPlayer& p = MakePlayer();
        SetRepeat(r.mode);
        script_.ClearLog();
        EXPECT_FALSE(p.Play(3));
        EXPECT_EQ(p.GetState(), MediaPlayer::kStateStopped);
        EXPECT_EQ(Renders(), r.want);
        EXPECT_TRUE(script_.LogOf("run").empty());

        // With the next file good, the second attempt plays it.
        script_.SetRender(e, media::kPartialRender);
        // Only "e" is good now: position 3 fails, the second attempt lands on 4 and plays. All
        // three modes agree on that step.
        script_.ClearLog();
        EXPECT_TRUE(p.Play(3));
        EXPECT_EQ(p.GetState(), MediaPlayer::kStatePlaying);
        EXPECT_EQ(p.GetCurrentIndex(), 4);
        // The graph that failed on "d" must have been released, or two would be alive.
        EXPECT_EQ(script_.LiveGraphs(), 1);
    }
}

TEST_F(MediaPlayerTest, OnlyFullAndPartialRendersAndCompleteGraphsPlay) {
    AddTracks({"a"});
    struct Row {
        const char* what;
        int32_t render;
        const char* failing;
        bool plays;
    };
    // With a single track, moving on can only come back to the same file, so a refusal anywhere in
    // the build must end in the stopped state. kFalse shows that a success code is not enough:
    // only kOk and kPartialRender count.
    const Row rows[] = {
        {"ok", media::kOk, "", true},
        {"partial", media::kPartialRender, "", true},
        {"another success code", media::kFalse, "", false},
        {"level refused", media::kOk, "volume", false},
        {"no duration", media::kOk, "duration", false},
        {"no notify", media::kOk, "notify", false},
        {"run refused", media::kOk, "run", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        script_.SetRender(PathOf("a"), r.render);
        if (*r.failing) script_.Fail(r.failing);
        MediaPlayer& p = MakePlayer();
        EXPECT_EQ(p.Play(0), r.plays);
        EXPECT_EQ(p.GetState(), r.plays ? MediaPlayer::kStatePlaying : MediaPlayer::kStateStopped);
        // The failure is lifted again so that the next row meets only its own.
        if (*r.failing) script_.Fail(r.failing, false);
    }
    // No graph at all.
    script_.FailCreate(true);
    // Here the factory itself returns null, so there is no graph to render with.
    EXPECT_FALSE(MakePlayer().Play(0));
}

TEST_F(MediaPlayerTest, EmptyFolderFailsEverything) {
    MediaPlayer& p = MakePlayer();
    EXPECT_EQ(p.GetPlaylist()->count(), 0);
    EXPECT_EQ(p.GetRootFolder()->kind(), MediaNode::kFolder);
    EXPECT_FALSE(p.Play(-1));
    // A failed Play still leaves the created state behind.
    EXPECT_EQ(p.GetState(), MediaPlayer::kStateStopped);
    // Not even "create" is logged: with no track to play, no graph is asked for.
    EXPECT_TRUE(script_.Log().empty());
    EXPECT_FALSE(p.Next());
    EXPECT_FALSE(p.Previous());
    int pos = 77;
    EXPECT_FALSE(p.GetPosition(&pos, nullptr, nullptr, nullptr));
    // A failed GetPosition leaves the caller's variables as they were.
    EXPECT_EQ(pos, 77);

    // A folder that is not there gives an empty tree.
    player_ = std::make_unique<MediaPlayer>(MakeConfig());
    // Opened with an empty poster. The missing folder must leave the player usable: its lists are
    // empty and Play simply fails.
    player_->Open("\\nothing", u"music", MediaPlayer::NotifyPoster{}, kNotifyMessage);
    EXPECT_EQ(player_->GetRootFolder()->count(), 0);
    EXPECT_EQ(player_->GetFolderList()->count(), 0);
    EXPECT_FALSE(player_->Play(0));
}

TEST_F(MediaPlayerTest, CreatedStateUntilSomethingPlays) {
    AddTracks({"a", "b"});
    MediaPlayer& p = MakePlayer();
    EXPECT_EQ(p.GetState(), MediaPlayer::kStateCreated);
    EXPECT_FALSE(p.GetPosition(nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(p.Stop());
    EXPECT_FALSE(p.Pause());
    EXPECT_FALSE(p.Seek(50));
    // Calls that fail for want of a graph do not change the state.
    EXPECT_EQ(p.GetState(), MediaPlayer::kStateCreated);

    // Stop keeps the graph: Play(-1) resumes it without a new one.
    ASSERT_TRUE(p.Play(1));
    ASSERT_TRUE(p.Stop());
    EXPECT_EQ(p.GetState(), MediaPlayer::kStateStopped);
    script_.ClearLog();
    ASSERT_TRUE(p.Play(-1));
    // Neither "create" nor "render" may appear: the kept graph is asked for its state, with a 500
    // ms limit, and run again.
    EXPECT_EQ(script_.Log(), (std::vector<std::string>{"state 500", "run"}));
    ASSERT_TRUE(p.Pause());
    EXPECT_EQ(p.GetState(), MediaPlayer::kStatePaused);
}

TEST_F(MediaPlayerTest, OutputLevelFollowsMuteAndDuckAcrossGraphs) {
    AddTracks({"a", "b"});
    MediaPlayer& p = MakePlayer();
    // Set before any graph: the first graph gets them.
    p.SetMuted(true);
    p.SetDucked(true);
    // The flags were set with no graph to receive them, so the player has to keep them and apply
    // them while building this one. Muting wins over ducking.
    ASSERT_TRUE(p.Play(0));
    EXPECT_EQ(script_.LastLevel(), media::kSilentLevel);
    p.SetMuted(false);
    EXPECT_FALSE(p.IsMuted());
    EXPECT_EQ(script_.LastLevel(), media::kDuckedLevel);
    p.SetDucked(false);
    EXPECT_EQ(script_.LastLevel(), 0);
    p.SetMuted(true);
    EXPECT_TRUE(p.IsMuted());
    EXPECT_EQ(script_.LastLevel(), media::kSilentLevel);
    ASSERT_TRUE(p.Next());
    // One line per change, plus one for the new graph: silent at Play, ducked once unmuted, full
    // once no longer ducked, silent when muted again, and silent once more for the graph that Next
    // built.
    EXPECT_EQ(script_.LogOf("volume"), (std::vector<std::string>{"volume -10000", "volume -1250", "volume 0",
                                                                 "volume -10000", "volume -10000"}));
    // The device volume is not the graph's business.
    p.SetVolume(10);
    EXPECT_EQ(script_.LogOf("volume").size(), 5u);
}

TEST_F(MediaPlayerTest, SeekAndPosition) {
    AddTracks({"a", "b"});
    MediaPlayer& p = MakePlayer();
    ASSERT_TRUE(p.Play(0));
    struct Row {
        int percent;
        int64_t target;
    };
    // The percentage is clamped to 0..100 before it is applied to 600 seconds: 150 gives 600, -5
    // gives 0 and 15 gives 90. The order of the rows matters, since the last one leaves the
    // position that the checks below expect.
    for (const Row& r : {Row{50, 300 * kSecond}, Row{150, 600 * kSecond}, Row{-5, 0}, Row{15, 90 * kSecond}}) {
        SCOPED_TRACE(r.percent);
        EXPECT_TRUE(p.Seek(r.percent));
        EXPECT_EQ(script_.LogOf("seek").back(), "seek " + std::to_string(r.target));
    }
    int pos = -1, elapsed = -1, percent = -1, total = -1;
    // The script stores the target of a seek as its position, so 90 of 600 seconds comes back as
    // 15 percent.
    ASSERT_TRUE(p.GetPosition(&pos, &elapsed, &percent, &total));
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(elapsed, 90);
    EXPECT_EQ(percent, 15);
    EXPECT_EQ(total, 600);

    // Paused: no seek, the position stays; the position is still told.
    ASSERT_TRUE(p.Pause());
    const size_t seeks = script_.LogOf("seek").size();
    EXPECT_FALSE(p.Seek(80));
    EXPECT_EQ(script_.LogOf("seek").size(), seeks);
    ASSERT_TRUE(p.GetPosition(&pos, &elapsed, &percent, &total));
    EXPECT_EQ(elapsed, 90);

    // A file shorter than a second: no division by zero.
    script_.SetDuration(kSecond / 2);
    script_.SetPosition(kSecond / 4);
    // The duration is read while the graph is being built, so the short one had to be set before
    // this Play. Half a second is 0 whole seconds, and the percentage must then be 0 and not a
    // division by that total.
    ASSERT_TRUE(p.Play(1));
    ASSERT_TRUE(p.GetPosition(&pos, &elapsed, &percent, &total));
    EXPECT_EQ(percent, 0);
    EXPECT_EQ(total, 0);
    // A position the graph cannot tell: zeros.
    script_.Fail("position");
    // The call still succeeds when the graph refuses its position; only the figures fall to zero.
    ASSERT_TRUE(p.GetPosition(&pos, &elapsed, &percent, &total));
    EXPECT_EQ(elapsed, 0);
}

TEST_F(MediaPlayerTest, VolumeIsClampedAndStored) {
    MediaPlayer& p = MakePlayer();
    struct Row {
        int in;
        int want;
    };
    for (const Row& r : {Row{150, 100}, Row{-3, 0}, Row{42, 42}, Row{100, 100}, Row{0, 0}}) {
        SCOPED_TRACE(r.in);
        p.SetVolume(r.in);
        EXPECT_EQ(p.GetVolume(), r.want);
        // The settings must hold the clamped value as well, so 150 is stored as 100.
        EXPECT_EQ(settings_->Main(Settings::kVolume), r.want);
    }
}

TEST_F(MediaPlayerTest, NextAndPreviousByRepeatMode) {
    AddTracks({"a", "b", "c"});
    enum Op { kNext, kPrevious };
    struct Row {
        int mode;
        int from;
        Op op;
        bool ok;
        int to;
    };
    // Mode 0 wraps at both ends, from 2 to 0 and from 0 to 2. Modes 1 and 2 refuse to leave the
    // list, and the current index then stays where it was.
    const Row rows[] = {
        {0, 2, kNext, true, 0},  {0, 0, kPrevious, true, 2}, {0, 1, kNext, true, 2},
        {1, 2, kNext, false, 2}, {1, 0, kPrevious, false, 0}, {1, 0, kNext, true, 1},
        {2, 2, kNext, false, 2}, {2, 1, kPrevious, true, 0},  {2, 0, kPrevious, false, 0},
    };
    MediaPlayer& p = MakePlayer();
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.mode) + (r.op == kNext ? " next from " : " previous from ") +
                     std::to_string(r.from));
        SetRepeat(r.mode);
        ASSERT_TRUE(p.Play(r.from));
        script_.ClearLog();
        EXPECT_EQ(r.op == kNext ? p.Next() : p.Previous(), r.ok);
        EXPECT_EQ(p.GetCurrentIndex(), r.to);
        // A move builds exactly one graph; a refused one must not touch the graph that is playing.
        EXPECT_EQ(Renders().size(), r.ok ? 1u : 0u);
    }
}

TEST_F(MediaPlayerTest, TrackEndByRepeatMode) {
    AddTracks({"a", "b", "c"});
    MediaPlayer& p = MakePlayer();

    // Mode 0: on to the next, wrapping.
    ASSERT_TRUE(p.Play(2));
    script_.ClearLog();
    // From the last of three tracks, mode 0 goes round to position 0.
    EndTrack();
    EXPECT_EQ(p.GetCurrentIndex(), 0);
    EXPECT_EQ(Renders(), (std::vector<std::string>{PathOf("a")}));
    // Events other than the end are dropped.
    ASSERT_TRUE(script_.Raise(media::kEventUserAbort));
    p.OnGraphEvent(0, 0);
    EXPECT_EQ(p.GetCurrentIndex(), 0);

    // Mode 1: the same file again, from a fresh graph; Next still moves on.
    SetRepeat(1);
    script_.ClearLog();
    EndTrack();
    EXPECT_EQ(p.GetCurrentIndex(), 0);
    // The order is the point here. The old graph is stopped, waited for with a limit and released
    // before the next is created, and level, duration and notify are settled before "run", so an
    // end of file cannot come before there is someone to tell.
    EXPECT_EQ(script_.Log(), (std::vector<std::string>{"event 1", "stop", "wait 2000", "release", "create",
                                                       "render " + PathOf("a"), "volume 0", "duration",
                                                       "notify", "run"}));
    EXPECT_EQ(p.GetState(), MediaPlayer::kStatePlaying);
    ASSERT_TRUE(p.Next());
    EXPECT_EQ(p.GetCurrentIndex(), 1);

    // Mode 2: on to the end of the list, then stopped; Next there fails.
    SetRepeat(2);
    // Next has left the player at position 1, so this end moves it to 2 and the following one
    // finds no track after it.
    EndTrack();
    EXPECT_EQ(p.GetCurrentIndex(), 2);
    EXPECT_EQ(p.GetState(), MediaPlayer::kStatePlaying);
    EndTrack();
    EXPECT_EQ(p.GetCurrentIndex(), 2);
    EXPECT_EQ(p.GetState(), MediaPlayer::kStateStopped);
    // The script also answers kGraphStopped when no graph is live, so this says that nothing runs,
    // not that the graph was kept.
    EXPECT_EQ(script_.LiveState(), media::kGraphStopped);
    EXPECT_FALSE(p.Next());
}

TEST_F(MediaPlayerTest, TrackEndArrivesThroughTheWindowsMessageLoop) {
    AddTracks({"a", "b"});
    player_ = std::make_unique<MediaPlayer>(MakeConfig());
    MediaPlayer& p = *player_;
    std::vector<uint64_t> seen;
    platform::MainWindowOptions o;
    o.headless = true;
    std::string error;
    // Only a guard: the loop ends as soon as the second track plays.
    ASSERT_TRUE(platform::EventScript::Parse("60000 quit\n", o.script, &error)) << error;
    auto window = platform::MainWindow::Create(o, [&](platform::MainWindow& w, const platform::WindowMessage& m) {
        if (m.kind == platform::WindowMessageKind::kHostMessage && m.message == kNotifyMessage) {
            seen.push_back(m.wParam);
            p.OnGraphEvent(m.wParam, m.lParam);
            // Quitting with 0 once the second track is current, and with 1 on a close, lets the
            // loop's result tell which of the two ended it.
            if (p.GetCurrentIndex() == 1) w.PostQuitMessage(0);
        } else if (m.kind == platform::WindowMessageKind::kClose) {
            w.PostQuitMessage(1);
        }
        return intptr_t{0};
    });
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(p.Open("\\music", u"music", window.get(), kNotifyMessage), 1);
    ASSERT_TRUE(p.Play(0));
    // The decoder's thread reports the end.
    std::thread graphThread([&] { script_.Raise(media::kEventComplete); });
    EXPECT_EQ(window->RunMessageLoop(), 0);
    graphThread.join();
    // Exactly one message for one event, with nothing in its first parameter.
    EXPECT_EQ(seen, (std::vector<uint64_t>{0}));
    EXPECT_EQ(p.GetCurrentIndex(), 1);
    EXPECT_EQ(p.GetState(), MediaPlayer::kStatePlaying);
    // The player was opened with a raw pointer to the window, and the window is a local that dies
    // at the end of this body, before TearDown would destroy the player.
    player_.reset();
}

TEST_F(MediaPlayerTest, RestoresTrackOrderAndModesFromTheSettings) {
    // 130 units each, two more than the settings keep. The first 128 still tell them apart: 125
    // times x, then "AAA" or "BBB". In name order the tracks are 0 "a", 1 "bb", 2 the A name and 3
    // the B name.
    const std::u16string longA = std::u16string(125, u'x') + u"AAAAA";
    const std::u16string longB = std::u16string(125, u'x') + u"BBBBB";
    AddTracks({"a", "bb", std::string(125, 'x') + "AAAAA", std::string(125, 'x') + "BBBBB"});
    struct Row {
        std::u16string stored;
        int track;
    };
    const Row rows[] = {
        {u"bb", 1},
        {u"gone", 0},                       // no longer there
        {u"b", 0},                          // a short name matches whole only
        {longB.substr(0, 128), 3},          // a full-length name: its prefix
        {longA.substr(0, 127), 0},          // shorter than full: whole only
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.stored.begin(), r.stored.end()));
        // Written before the player is made, because the stored name is looked up when the player
        // opens the folder.
        settings_->SetMediaPath(r.stored.data(), static_cast<int>(r.stored.size()));
        MediaPlayer& p = MakePlayer();
        // The current index is a position, so it goes through the order array to give the track.
        EXPECT_EQ(p.GetPlaylist()->TrackAt(p.GetCurrentIndex()), r.track);
    }

    // Playing a long name keeps its first 128 units, which find it again.
    ASSERT_TRUE(player_->Play(2));
    char16_t stored[MediaBlock::kMaxPathUnits];
    // The returned length is what marks the end of the name; the string below is built from it and
    // not from a terminator.
    ASSERT_EQ(settings_->GetMediaPath(stored), 128);
    EXPECT_EQ(std::u16string(stored, 128), longA.substr(0, 128));

    // Order 1 shuffles with the stored track current; repeat byte 7 is
    // ignored, 2 is taken; the volume comes back.
    settings_->SetMediaModes(1, 7);
    settings_->SetVolume(33);
    MediaPlayer& p = MakePlayer();
    EXPECT_EQ(p.GetShuffle(), 1);
    EXPECT_EQ(p.GetRepeatMode(), 0);
    // The name stored by Play(2) above wins over the shuffle: track 2 is current wherever it was
    // moved to.
    EXPECT_EQ(p.GetPlaylist()->TrackAt(p.GetCurrentIndex()), 2);
    for (int pos = 0; pos < 4; ++pos) EXPECT_NE(p.GetPlaylist()->TrackAt(pos), pos);
    EXPECT_EQ(p.GetVolume(), 33);
    settings_->SetMediaModes(0, 2);
    EXPECT_EQ(MakePlayer().GetRepeatMode(), 2);

    // The player's own changes reach the media block.
    player_->SetShuffle(1);
    player_->CycleRepeatMode();
    EXPECT_EQ(settings_->GetMediaBlock().playOrder, 1);
    // The player came up in mode 2, and one step from there wraps to 0.
    EXPECT_EQ(settings_->GetMediaBlock().repeatMode, 0);
}

TEST_F(MediaPlayerTest, MonitorSavesOnTheFourthTickAfterAChange) {
    MediaPlayer& p = MakePlayer();
    const uint32_t base = settings_->SavesWritten();
    ASSERT_TRUE(Ticker().Tick());
    ASSERT_TRUE(Ticker().Tick());
    // Opening a player is no change: two ticks pass and nothing is written.
    EXPECT_EQ(settings_->SavesWritten(), base);

    p.SetVolume(40);
    ASSERT_TRUE(Ticker().Tick());  // sees the change
    // The tick that sees the change only starts the countdown. Three more pass without a write and
    // the next one saves, which makes five ticks from SetVolume to the save.
    for (int tick = 1; tick <= 3; ++tick) {
        ASSERT_TRUE(Ticker().Tick());
        EXPECT_EQ(settings_->SavesWritten(), base) << tick;
    }
    ASSERT_TRUE(Ticker().Tick());
    EXPECT_EQ(settings_->SavesWritten(), base + 1);
    // One change gives one save; further ticks must not write again.
    for (int tick = 0; tick < 6; ++tick) ASSERT_TRUE(Ticker().Tick());
    EXPECT_EQ(settings_->SavesWritten(), base + 1);

    // A change during the countdown starts it again.
    p.CycleRepeatMode();
    ASSERT_TRUE(Ticker().Tick());
    ASSERT_TRUE(Ticker().Tick());
    p.SetShuffle(1);
    // The first of these four sees the shuffle and starts over, the other three count. Without the
    // restart, the countdown begun by the repeat change would have saved on the third.
    for (int tick = 0; tick < 4; ++tick) ASSERT_TRUE(Ticker().Tick());
    EXPECT_EQ(settings_->SavesWritten(), base + 1);
    ASSERT_TRUE(Ticker().Tick());
    EXPECT_EQ(settings_->SavesWritten(), base + 2);

    // What was saved is what a fresh load reads.
    Settings reread(store_.get(), 88, 98, 6, 5241, 0, 1, 10, 0);
    // A second Settings on the same store sees only what was really written, not the values the
    // player's own object holds in memory.
    ASSERT_TRUE(reread.Load());
    EXPECT_EQ(reread.Main(Settings::kVolume), 40);
    EXPECT_EQ(reread.GetMediaBlock().playOrder, 1);
    EXPECT_EQ(reread.GetMediaBlock().repeatMode, 1);
}

TEST_F(MediaPlayerTest, DestroyingEndsTheGraphWithABoundedWait) {
    AddTracks({"a"});
    MediaPlayer& p = MakePlayer();
    ASSERT_TRUE(p.Play(0));
    script_.ClearLog();
    player_.reset();
    // The player's end must not depend on the graph finishing: it stops the graph, waits at most
    // 2000 ms and then lets it go.
    EXPECT_EQ(script_.Log(), (std::vector<std::string>{"stop", "wait 2000", "release"}));
    EXPECT_EQ(script_.LiveGraphs(), 0);
}

// The three threads that share the player really meet: the UI thread
// plays, skips and asks for the position, the window thread handles the
// graph's notify messages, the sound thread ducks, and the graph's own
// thread ends tracks.
TEST(MediaPlayerThreads, UiWindowAndSoundThreadsShareThePlayer) {
    test::TempDir root;
    ASSERT_TRUE(platform::DeviceFs::SetRoot(root.path()));
    for (const char* n : {"a", "b", "c", "d"}) root.WriteFile(std::string("music/") + n + ".mp3", "");
    test::FakeGraphScript script;
    script.SetDuration(100 * kSecond);
    // One of the four files cannot be played, so moving on to another track also happens while the
    // other threads are at work.
    script.SetRender("\\music\\c.mp3", media::kCannotRender);
    // Declared before the player, like the script, because the callbacks hold references to both
    // and the player calls them until it is destroyed.
    ManualTicker ticker;
    MediaPlayer::Config config;
    config.graphs = script.Factory();
    config.monitorSleep = [&](uint32_t ms) { ticker.Sleep(ms); };
    config.wakeMonitor = [&] { ticker.Wake(); };
    auto player = std::make_unique<MediaPlayer>(std::move(config));

    std::mutex m;
    std::condition_variable cv;
    std::deque<uint32_t> posted;
    bool done = false;
    player->Open("\\music", u"music", [&](uint32_t msg) {
        std::lock_guard hold(m);
        posted.push_back(msg);
        cv.notify_all();
    }, kNotifyMessage);

    std::atomic<int> handled{0};
    std::thread window([&] {
        std::unique_lock hold(m);
        while (true) {
            cv.wait(hold, [&] { return done || !posted.empty(); });
            // The wait ends on done or on a message, so the thread leaves only once the queue is
            // empty and every message posted before done has been handled.
            if (posted.empty()) break;
            posted.pop_front();
            // The queue's lock is let go while the player works. The poster takes the same lock,
            // so holding it here would block the graph's thread and could deadlock if the player
            // posts under a lock of its own.
            hold.unlock();
            player->OnGraphEvent(0, 0);
            ++handled;
            hold.lock();
        }
    });
    std::atomic<bool> uiDone{false};
    std::thread sound([&] {
        // Runs as long as the UI loop does and for at least 200 rounds, so the threads overlap
        // even if that loop finishes early.
        for (int i = 0; !uiDone.load() || i < 200; ++i) player->SetDucked(i % 2 == 0);
    });
    std::thread graph([&] {
        for (int i = 0; !uiDone.load() || i < 200; ++i) {
            // One event in five is an abort, which the player drops; the others end the track.
            // Raise returns false between two graphs, and that is no failure here.
            script.Raise(i % 5 == 0 ? media::kEventUserAbort : media::kEventComplete);
            std::this_thread::yield();
        }
    });
    // The results of Play, Next and the rest are not checked, since another thread may change the
    // track in between. Only what holds in any order is: a reported position lies in 0..3.
    for (int i = 0; i < 300; ++i) {
        player->Play(i % 4);
        player->Next();
        int pos = 0, elapsed = 0, percent = 0, total = 0;
        if (player->GetPosition(&pos, &elapsed, &percent, &total)) {
            EXPECT_GE(pos, 0);
            EXPECT_LT(pos, 4);
        }
        player->Previous();
        if (i % 7 == 0) player->SetShuffle(i % 2);
        if (i % 11 == 0) player->CycleRepeatMode();
        if (i % 13 == 0) player->Pause();
        player->Seek(i % 101);
        player->SetMuted(i % 3 == 0);
    }
    // The order of the shutdown matters: the threads that can cause messages are joined first, and
    // only then is the window thread told to finish, so nothing is posted after it has gone.
    uiDone = true;
    sound.join();
    graph.join();
    {
        std::lock_guard hold(m);
        done = true;
        cv.notify_all();
    }
    window.join();
    EXPECT_GT(handled.load(), 0);
    // One or none: whichever thread replaced the graph last, the earlier ones must all have been
    // released.
    EXPECT_LE(script.LiveGraphs(), 1);

    // Whatever the order, the last flags decide the level.
    player->SetMuted(false);
    player->SetDucked(true);
    player->SetShuffle(0);
    // The order is sequential again, so position 0 is "a", which renders. Unmuted and ducked, its
    // graph must be given the ducked level.
    ASSERT_TRUE(player->Play(0));
    EXPECT_EQ(script.LastLevel(), media::kDuckedLevel);
    // Destroyed by hand so that the release can be counted, and while the card's root is still
    // set.
    player.reset();
    EXPECT_EQ(script.LiveGraphs(), 0);
    platform::DeviceFs::ClearRoot();
}

}  // namespace
}  // namespace nav
