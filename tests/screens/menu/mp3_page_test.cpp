// The music player's page and its controls against a scripted player: the
// volume and seek bars as drawn, the list's paging, stop, row taps, the
// volume steps, the refresh after the player moved on by itself, the
// empty-list text and the way back to the map; and the page drawn with
// the card's "MP3" pictures at the three screen sizes (left in review/ for
// a look), every control whole on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "nav/cardbuilder/image_archive_writer.h"
#include "nav/media/media_player.h"
#include "nav/platform/device_fs.h"
#include "nav/platform/screen.h"
#include "nav/screens/menu/mp3_controls.h"
#include "nav/screens/menu/mp3_player_page.h"
#include "nav/text/text.h"
#include "nav/ui/page.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

// ---- a scripted player ---------------------------------------------------------------

// Plays nothing: the state, the times and the position are what the test
// sets, and every call the page makes is counted.
class ScriptedPlayer : public MediaPlayer {
public:
    // The base gets a default configuration; the calls overridden below answer from this class's
    // own fields, so a test sets up a situation by assigning them.
    ScriptedPlayer() : MediaPlayer(Config{}) {}
    ~ScriptedPlayer() override { list_.Clear(); }

    // Loading leaves the play state alone but makes track 0 current, so a page opened before any
    // Play already highlights its first row.
    void Load(const MediaNode& files) {
        list_.Clear();
        list_.AppendNodes(files);
        list_.SetCurrent(0);
    }

    // A negative position keeps the current track: Play(-1) on track 4 plays 4 again.
    bool Play(int position) override {
        // Counted before the empty-list check, so a refused call shows up in the count as well.
        ++plays;
        if (list_.count() == 0) {
            state = kStateStopped;
            return false;
        }
        if (position >= 0) list_.SetCurrent(position);
        state = kStatePlaying;
        return true;
    }
    // Pausing twice succeeds, but a stopped or never started player refuses. A caller that wants
    // it paused from there has to start it first.
    bool Pause() override {
        if (state != kStatePlaying && state != kStatePaused) return false;
        state = kStatePaused;
        return true;
    }
    bool Stop() override {
        state = kStateStopped;
        return true;
    }
    // Wraps at the end: with 12 tracks, 11 goes to (11 + 1) % 12 = 0. The count check comes first
    // because an empty list would divide by zero. Going through Play makes each step count as a
    // play.
    bool Next() override {
        if (list_.count() == 0) return false;
        return Play((list_.current() + 1) % list_.count());
    }
    bool Previous() override {
        if (list_.count() == 0) return false;
        // The count is added before the remainder so that the left side never turns negative: from
        // track 0 of 12 this gives (0 + 12 - 1) % 12 = 11.
        return Play((list_.current() + list_.count() - 1) % list_.count());
    }
    int GetState() override { return state; }
    int GetCurrentIndex() override { return list_.current(); }
    Playlist* GetPlaylist() override { return &list_; }
    int GetShuffle() override { return list_.orderMode(); }
    void SetShuffle(int order) override { list_.SetOrder(order); }
    // On false the four outputs are left as they were, so the caller may use them only after a
    // true answer.
    bool GetPosition(int* position, int* elapsedSeconds, int* percentOut, int* durationSeconds) override {
        if (state != kStatePlaying && state != kStatePaused) return false;
        *position = list_.current();
        *elapsedSeconds = elapsed;
        *percentOut = percent;
        *durationSeconds = duration;
        return true;
    }
    // Works only while playing; a paused player keeps its position. Apart from a test's direct
    // assignment this is the one place that changes `percent`, which the stop test relies on.
    bool Seek(int p) override {
        if (state != kStatePlaying) return false;
        percent = std::clamp(p, 0, 100);
        // Keeps the time in step with the percentage, rounding down: 40 percent of 200 seconds is
        // 80.
        elapsed = percent * duration / 100;
        return true;
    }

    int state = kStateCreated;
    int elapsed = 0;
    int percent = 0;
    // At 200 seconds one percent is two seconds.
    int duration = 200;
    // Calls to Play, including those made through Next and Previous; tests compare it before and
    // after a tap.
    int plays = 0;

private:
    Playlist list_;
};

// Both routes lead to the tests folder first: the parent of the data folder when NAV_TEST_DATA is
// set, otherwise two levels up from this source file. The pictures are then found beside it, under
// tools.
std::filesystem::path ImagesDir() {
    const char* data = std::getenv("NAV_TEST_DATA");
    const std::filesystem::path tests =
        data != nullptr ? std::filesystem::path(data) / ".." : std::filesystem::path(__FILE__).parent_path() / ".." / "..";
    return tests / ".." / "tools" / "cardbuilder" / "images";
}

// The card's "MP3" set of one layout folder.
ArchiveSet CardMp3Set(const std::string& layout) {
    std::vector<cardbuilder::SetListEntry> lists;
    std::string error;
    EXPECT_TRUE(cardbuilder::ReadSetLists(ImagesDir(), &lists, &error)) << error;
    // Dropped before loading, so that only the pictures of this one set are read.
    std::erase_if(lists, [](const cardbuilder::SetListEntry& e) { return e.name != "MP3"; });
    std::vector<ArchiveSet> sets;
    EXPECT_TRUE(cardbuilder::LoadLayoutSets(ImagesDir(), layout, lists, &sets, &error)) << error;
    // When loading fails, the expectations above have already recorded it; an empty set under the
    // same name lets the caller carry on.
    return sets.empty() ? ArchiveSet{"MP3", {}} : sets.front();
}

// Each test picks its screen size itself, through Screen or CardScreen, and fills the scripted
// player through Tracks. Pages are opened on that player, driven by posted messages and taps, and
// judged by widget state or by pixels.
class Mp3Test : public ToolkitFixture {
protected:
    ~Mp3Test() override { tree_.FreeTree(); }
    // Left empty because the size is not known yet; Screen does the setting up.
    void SetUp() override {}
    void TearDown() override {
        // A test that never made a screen has no archive, and then there is no toolkit to take
        // down. The device root is cleared either way, since it is set statically and would
        // otherwise still point at this test's folder in the next one.
        if (archive_ != nullptr) ToolkitFixture::TearDown();
        platform::DeviceFs::ClearRoot();
    }

    // A screen with the fixture's sets and `mp3` as "MP3".
    void Screen(int32_t w, int32_t h, const ArchiveSet& mp3) {
        SetUpScreen(w, h);
        std::vector<ArchiveSet> sets = FixtureSets();
        sets.push_back(mp3);
        // Released first on purpose: with the assignment alone the new archive would be
        // constructed while the old one still existed, and the old one's destructor would run
        // last.
        archive_.reset();
        archive_ = std::make_unique<ScopedArchive>(sets);
        // Opened again for each screen, after the archive that holds these sets is in place.
        gMenuImageSet = OpenImageSet("MENU");
        gCommonImageSet = OpenImageSet("COMMON");
    }
    // There are two picture folders for three sizes: widths below 800, the 320 screen included,
    // use the "480" one.
    void CardScreen(int32_t w, int32_t h) { Screen(w, h, CardMp3Set(w >= 800 ? "800" : "480")); }

    // A music folder of `count` tracks "track00" ... in the player's list.
    void Tracks(int count) {
        // A failed assertion here leaves only this helper; the calling test goes on with whatever
        // the player holds.
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        std::filesystem::create_directories(root_.path() / "music");
        for (int i = 0; i < count; ++i) {
            char name[32];
            // Two digits keep the order of the names equal to the order of the numbers, so row
            // texts can be predicted from the index.
            std::snprintf(name, sizeof name, "track%02d.mp3", i);
            // One byte is enough, as the scripted player never reads a file.
            std::ofstream(root_.path() / "music" / name) << "x";
        }
        ASSERT_TRUE(tree_.ScanFolder("\\music", u"music"));
        MediaNode files;
        tree_.CollectFiles(&files, true);
        player_.Load(files);
    }

    // The page is made with new and not deleted by the tests; Destroy followed by Pump takes it
    // away. Pumping here lets the page finish showing before a test looks at it.
    Mp3PlayerPage* Open() {
        auto* page = new Mp3PlayerPage(nullptr, &player_);
        page->Show();
        Pump();
        return page;
    }

    // Stands in for a timer: the message is posted to the widget's window and the queue is run at
    // once, so a test decides exactly when a refresh or an animation step happens.
    void Tick(Widget* w, uint32_t type) {
        WndMsg m;
        m.type = type;
        m.windowId = w->windowId();
        WmPostMessage(&m);
        Pump();
    }

    // Aims at the middle as the widget is placed now, so the tests hold for any layout.
    void Click(Widget* w) { Tap(w->x() + w->width() / 2, w->y() + w->height() / 2); }

    static std::string Text(const std::u16string& s) { return Utf16ToUtf8String(s); }
    // Rows past the end of the list come back as empty strings, so the result has kRowCount
    // entries whatever the list's length.
    std::vector<std::string> RowTexts(Mp3PlayerPage* page) {
        std::vector<std::string> out;
        for (int i = 0; i < Mp3PlayerPage::kRowCount; ++i) out.push_back(Text(page->row(i)->text()));
        return out;
    }
    // The first highlighted row, or -1 when the current track is not among those shown.
    int HighlightedRow(Mp3PlayerPage* page) {
        for (int i = 0; i < Mp3PlayerPage::kRowCount; ++i) {
            if (page->row(i)->highlighted()) return i;
        }
        return -1;
    }

    TempDir root_;
    MediaNode tree_;
    ScriptedPlayer player_;
};

// Solid frames for probing the bars: segment empty 37 and full 38, the
// seek fill 39 / 40 and its track 41..43.
ArchiveSet ProbeMp3Set() {
    // Each frame is filled with the colour of its own number, so reading one pixel tells which
    // frame was drawn there. Only the frames the tests probe are given a picture.
    ArchiveSet set{"MP3", std::vector<ArchiveFrame>(51)};
    set.frames[37] = SolidFrame(6, 10, FrameColour(37));
    set.frames[38] = SolidFrame(6, 10, FrameColour(38));
    set.frames[39] = SolidFrame(1, 4, FrameColour(39));
    set.frames[40] = SolidFrame(1, 4, FrameColour(40));
    set.frames[41] = SolidFrame(2, 8, FrameColour(41));
    set.frames[42] = SolidFrame(1, 8, FrameColour(42));
    set.frames[43] = SolidFrame(2, 8, FrameColour(43));
    // For the animation cell, which takes its frames from the same set.
    for (int f : {0, 1, 2}) set.frames[static_cast<size_t>(f)] = SolidFrame(8, 8, FrameColour(f));
    return set;
}

// ---- the controls ----------------------------------------------------------------------

TEST_F(Mp3Test, VolumeBarFillsOneSegmentPerTenAndTakesTheEndsFromThePen) {
    Screen(480, 272, ProbeMp3Set());
    auto* page = new Page(nullptr, false, true);
    // Ten segments and nine gaps make 10 * 6 + 9 * 2 = 78, the bar's width; it covers columns 20
    // to 97.
    const int32_t set = OpenImageSet("MP3");
    // Ten segments of 6 two pixels apart.
    auto* bar = new Mp3VolumeBar(page, 20, 40, 78, 10, set, 37, true);
    page->Show();
    bar->Show();
    // A segment fills only when its ten are complete: 9 lights none, 10 lights one and 55 lights
    // five.
    const struct {
        int value;
        int full;
    } cases[] = {{0, 0}, {9, 0}, {10, 1}, {55, 5}, {100, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        bar->SetValue(c.value);
        bar->Invalidate();
        Pump();
        for (int i = 0; i < 10; ++i) {
            // Segments start every 8 pixels, 6 wide plus the gap of 2; adding 3 lands inside the
            // segment rather than in the gap, and row 45 is halfway down the bar.
            EXPECT_EQ(At(20 + i * 8 + 3, 45), FrameColour(i < c.full ? 38 : 37)) << "segment " << i;
        }
    }
    // Values beyond the range are held at 100 rather than kept.
    bar->SetValue(250);
    EXPECT_EQ(bar->value(), 100);
    ClickCounter clicks;
    clicks.Watch(bar);
    Tap(20, 45);
    EXPECT_EQ(bar->value(), 0);
    // The last column, 97. Plain proportion would give 77 * 100 / 78 = 98, so this checks that the
    // pen can really reach the full volume.
    Tap(20 + 77, 45);
    EXPECT_EQ(bar->value(), 100);
    EXPECT_EQ(clicks.clicks, 2);
    CloseImageSet(set);
}

TEST_F(Mp3Test, SeekBarDrawsPositionPercentOfItsColumns) {
    Screen(480, 272, ProbeMp3Set());
    auto* page = new Page(nullptr, false, true);
    const int32_t set = OpenImageSet("MP3");
    // At 100 pixels wide one percent is one column, so the filled columns can be compared with the
    // position directly.
    auto* bar = new Mp3Slider(page, 10, 50, 100, 8, set, 39, true);
    bar->trackFrame = 41;
    page->Show();
    bar->Show();
    // The fill is centred on the bar's height: rows 52..55, the first
    // column one lower.
    auto filled = [&] {
        // Both fill frames count, so the test does not depend on which of them draws a given
        // column.
        int n = 0;
        for (int x = 0; x < 100; ++x) {
            const uint16_t c = At(10 + x, 54);
            if (c == FrameColour(39) || c == FrameColour(40)) ++n;
        }
        return n;
    };
    for (const auto& [pos, columns] : std::vector<std::pair<int, int>>{{0, 0}, {37, 37}, {100, 100}, {140, 100}}) {
        SCOPED_TRACE(pos);
        // None of the cases uses -1, so SetPos meets a changed position each time, even for 0.
        bar->position = -1;
        bar->SetPos(pos);
        Pump();
        EXPECT_EQ(filled(), columns);
    }
    // Row 51 lies above the fill, so the track shows here although the last case filled the bar
    // completely.
    EXPECT_EQ(At(10, 51), FrameColour(41));   // the track's left end
    EXPECT_EQ(At(109, 51), FrameColour(43));  // and its right end
    // A release reports where it landed; the shown position stays.
    ClickCounter clicks;
    clicks.Watch(bar);
    bar->SetPos(0);
    Tap(10 + 75, 54);
    EXPECT_EQ(clicks.clicks, 1);
    EXPECT_EQ(bar->clickedPercent, 75);
    EXPECT_EQ(bar->position, 0);
    CloseImageSet(set);
}

TEST_F(Mp3Test, AnimationCellCyclesAllButTheLastAndSurvivesASingleFrame) {
    Screen(480, 272, ProbeMp3Set());
    auto* page = new Page(nullptr, false, true);
    const int32_t set = OpenImageSet("MP3");
    auto* cell = new Mp3ImageCtrl(page, 0, 0, 8, 8, set, true);
    page->Show();
    cell->Show();
    // The last entry is the resting picture: ticks alternate between the first two, and
    // StopAnimation shows the third.
    const int32_t three[] = {0, 1, 2};
    cell->SetFrames(3, three);
    std::vector<int32_t> seen;
    for (int i = 0; i < 4; ++i) {
        Tick(cell, kMp3AnimationMessage);
        seen.push_back(cell->CurrentFrame());
    }
    // The cell starts on entry 0, so the first tick already moves it to 1.
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 0, 1, 0}));
    cell->StopAnimation();
    Pump();
    EXPECT_EQ(cell->CurrentFrame(), 2);
    EXPECT_EQ(At(3, 3), FrameColour(2));

    // With one entry, "all but the last" leaves nothing to cycle through, and a step must not
    // divide by that zero. The entry is 1 so that the frame number differs from its place in the
    // list, 0.
    const int32_t one[] = {1};
    cell->SetFrames(1, one);
    Tick(cell, kMp3AnimationMessage);
    Tick(cell, kMp3AnimationMessage);
    EXPECT_EQ(cell->CurrentFrame(), 1);
    CloseImageSet(set);
}

// ---- the page ----------------------------------------------------------------------------

TEST_F(Mp3Test, TwelveTracksPageByFive) {
    CardScreen(480, 272);
    Tracks(12);
    Mp3PlayerPage* page = Open();
    EXPECT_EQ(RowTexts(page), (std::vector<std::string>{"track00", "track01", "track02", "track03", "track04"}));
    // Track 0 is current from loading alone; nothing has been played yet.
    EXPECT_EQ(HighlightedRow(page), 0);
    Click(page->button(Mp3PlayerPage::kPageDown));
    EXPECT_EQ(RowTexts(page), (std::vector<std::string>{"track05", "track06", "track07", "track08", "track09"}));
    // Paging moves the view and not the current track, so the highlight disappears with track 0
    // and returns when its page does.
    EXPECT_EQ(HighlightedRow(page), -1);
    Click(page->button(Mp3PlayerPage::kPageDown));
    EXPECT_EQ(RowTexts(page), (std::vector<std::string>{"track10", "track11", "", "", ""}));
    // A further page would start at 15, past the 12 tracks, so the view stays at 10.
    Click(page->button(Mp3PlayerPage::kPageDown));
    EXPECT_EQ(page->top(), 10);
    Click(page->button(Mp3PlayerPage::kPageUp));
    EXPECT_EQ(page->top(), 5);
    Click(page->button(Mp3PlayerPage::kPageUp));
    EXPECT_EQ(page->top(), 0);
    EXPECT_EQ(HighlightedRow(page), 0);
    Click(page->button(Mp3PlayerPage::kPageUp));
    EXPECT_EQ(page->top(), 0);
}

TEST_F(Mp3Test, StopRewindsAndLeavesThePlayerPaused) {
    CardScreen(480, 272);
    Tracks(3);
    struct Case {
        const char* name;
        int state;
    };
    for (const Case& c : {Case{"playing", MediaPlayer::kStatePlaying}, Case{"stopped", MediaPlayer::kStateStopped},
                          Case{"never played", MediaPlayer::kStateCreated}}) {
        SCOPED_TRACE(c.name);
        // The page is opened on a playing track at 40 percent so that there is something to
        // rewind; the case's own state is set only after the page has shown it.
        player_.state = MediaPlayer::kStatePlaying;
        player_.percent = 40;
        player_.elapsed = 80;
        Mp3PlayerPage* page = Open();
        Tick(page, kMp3RefreshMessage);
        EXPECT_EQ(page->seekBar()->position, 40);
        player_.state = c.state;
        Click(page->button(Mp3PlayerPage::kStop));
        // The player seeks only while playing and pauses only when playing or paused. Ending
        // paused at 0 from the stopped or created state therefore needs a Play, then the seek,
        // then the pause, in that order.
        EXPECT_EQ(player_.state, MediaPlayer::kStatePaused);
        EXPECT_EQ(player_.percent, 0);
        EXPECT_EQ(page->seekBar()->position, 0);
        EXPECT_EQ(Text(page->elapsedLabel()->text()), "00:00");
        EXPECT_FALSE(page->playingFlag());
        // Taken away before the next case opens its own page on the same player.
        page->Destroy();
        Pump();
    }
}

TEST_F(Mp3Test, TappingTheShownTrackDoesNotRestartIt) {
    CardScreen(480, 272);
    Tracks(6);
    player_.Play(2);
    Mp3PlayerPage* page = Open();
    Tick(page, kMp3RefreshMessage);
    EXPECT_EQ(HighlightedRow(page), 2);
    // Read after the test's own Play, so that only what the taps cause is measured.
    const int plays = player_.plays;
    Click(page->row(2));
    EXPECT_EQ(player_.plays, plays);
    EXPECT_EQ(player_.GetCurrentIndex(), 2);
    Click(page->row(4));
    EXPECT_EQ(player_.plays, plays + 1);
    EXPECT_EQ(player_.GetCurrentIndex(), 4);
    EXPECT_EQ(HighlightedRow(page), 4);
    // A row past the list's end plays nothing.
    Click(page->button(Mp3PlayerPage::kPageDown));
    // Six tracks: the second page starts at 5, so row 3 would be track 8, which does not exist.
    Click(page->row(3));
    EXPECT_EQ(player_.plays, plays + 1);
}

TEST_F(Mp3Test, VolumeStepsByFiveWithinTheEnds) {
    CardScreen(480, 272);
    Tracks(1);
    // The steps that would overshoot stop at the end: 3 - 5 gives 0 and 98 + 5 gives 100. The case
    // from 50 shows the plain step.
    const struct {
        int start;
        int button;
        int expected;
    } cases[] = {{3, Mp3PlayerPage::kVolumeDown, 0},
                 {98, Mp3PlayerPage::kVolumeUp, 100},
                 {0, Mp3PlayerPage::kVolumeDown, 0},
                 {100, Mp3PlayerPage::kVolumeUp, 100},
                 {50, Mp3PlayerPage::kVolumeUp, 55}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        // Set before opening, because the bar is expected to show the volume without waiting for a
        // refresh.
        player_.SetVolume(c.start);
        Mp3PlayerPage* page = Open();
        EXPECT_EQ(page->volumeBar()->value(), c.start);
        Click(page->button(c.button));
        EXPECT_EQ(player_.GetVolume(), c.expected);
        EXPECT_EQ(page->volumeBar()->value(), c.expected);
        page->Destroy();
        Pump();
    }
}

TEST_F(Mp3Test, TrackThatAdvancedByItselfShowsOnTheNextRefresh) {
    CardScreen(480, 272);
    Tracks(12);
    player_.Play(4);
    player_.elapsed = 199;
    player_.duration = 200;
    player_.percent = 99;
    Mp3PlayerPage* page = Open();
    Tick(page, kMp3RefreshMessage);
    EXPECT_EQ(Text(page->titleLabel()->text()), "track04");
    EXPECT_EQ(HighlightedRow(page), 4);
    EXPECT_TRUE(page->playingFlag());

    // The player moves on between two ticks of the page.
    player_.GetPlaylist()->SetCurrent(5);
    // Changing the playlist directly, not through Play, imitates a player that reached the end of
    // a track without any call from the page.
    player_.elapsed = 0;
    player_.percent = 0;
    player_.duration = 61;
    Tick(page, kMp3RefreshMessage);
    EXPECT_EQ(Text(page->titleLabel()->text()), "track05");
    // Rows 0 to 4 do not reach track 5, so the list scrolls just far enough: the top becomes 1 and
    // the track sits in row 5 - 1 = 4.
    EXPECT_EQ(page->top(), 1);
    EXPECT_EQ(HighlightedRow(page), 4);
    EXPECT_EQ(Text(page->row(4)->text()), "track05");
    EXPECT_EQ(Text(page->elapsedLabel()->text()), "00:00");
    // 61 seconds carry over into one minute and one second.
    EXPECT_EQ(Text(page->totalLabel()->text()), "|01:01");
    EXPECT_EQ(page->seekBar()->position, 0);

    // Stopping elsewhere brings back the play look.
    player_.state = MediaPlayer::kStateStopped;
    // The page learns of the stop from the player's state on this tick; no button was pressed.
    Tick(page, kMp3RefreshMessage);
    EXPECT_FALSE(page->playingFlag());
    EXPECT_FALSE(page->animation()->animating());
}

TEST_F(Mp3Test, EmptyListSaysSoOnce) {
    CardScreen(480, 272);
    Tracks(0);
    Mp3PlayerPage* page = Open();
    Tick(page, kMp3RefreshMessage);
    EXPECT_EQ(Text(page->titleLabel()->text()), Mp3PlayerPage::kEmptyListText);
    EXPECT_EQ(Text(page->elapsedLabel()->text()), "00:00");
    EXPECT_EQ(Text(page->totalLabel()->text()), "|00:00");
    EXPECT_EQ(page->rowCount(), -1);
    // A marker: if the next refresh wrote the empty-list text again, it would be overwritten.
    page->titleLabel()->SetText("other");
    Tick(page, kMp3RefreshMessage);
    EXPECT_EQ(Text(page->titleLabel()->text()), "other");
    // The buttons keep working against a player that answers false.
    Click(page->button(Mp3PlayerPage::kNext));
    Click(page->button(Mp3PlayerPage::kPageDown));
    EXPECT_EQ(RowTexts(page), (std::vector<std::string>{"", "", "", "", ""}));
}

TEST_F(Mp3Test, LeavingThePageClosesEveryPage) {
    CardScreen(480, 272);
    Tracks(2);
    // Both ways out are tried, since closing everything must not depend on the button's handler.
    for (const bool byButton : {true, false}) {
        SCOPED_TRACE(byButton);
        new Page(nullptr, false, true);  // the main menu under it
        Mp3PlayerPage* page = Open();
        // Also shows that the previous round left no page behind.
        ASSERT_EQ(GetPageCount(), 2);
        if (byButton) {
            Click(page->button(Mp3PlayerPage::kClose));
        } else {
            page->Destroy();
        }
        Pump();
        EXPECT_EQ(GetPageCount(), 0);
    }
}

// ---- the pictures -------------------------------------------------------------------------

TEST_F(Mp3Test, PageFitsEveryScreenAndIsLeftForReview) {
    const struct {
        int32_t w, h;
    } screens[] = {{800, 480}, {480, 272}, {320, 240}};
    const std::filesystem::path dir = std::filesystem::current_path() / "review";
    std::filesystem::create_directories(dir);
    // Once for all sizes: the list belongs to the player, not to the screen, and the teardown
    // inside the loop leaves the player and the device root alone.
    Tracks(7);
    for (const auto& s : screens) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        CardScreen(s.w, s.h);
        player_.Play(1);
        // 75 of 200 seconds is 37.5 percent, rounded down to match the value set next.
        player_.elapsed = 75;
        player_.percent = 37;
        player_.SetVolume(60);
        Mp3PlayerPage* page = Open();
        Tick(page, kMp3RefreshMessage);

        std::vector<Widget*> controls = {page->seekBar(), page->volumeBar(), page->titleLabel(),
                                         page->elapsedLabel(), page->totalLabel(), page->animation()};
        for (int i = 0; i < Mp3PlayerPage::kButtonCount; ++i) controls.push_back(page->button(i));
        for (int i = 0; i < Mp3PlayerPage::kRowCount; ++i) controls.push_back(page->row(i));
        for (size_t i = 0; i < controls.size(); ++i) {
            const Widget* c = controls[i];
            SCOPED_TRACE(i);
            EXPECT_GT(c->width(), 0);
            EXPECT_GT(c->height(), 0);
            EXPECT_GE(c->x(), 0);
            EXPECT_GE(c->y(), 0);
            EXPECT_LE(c->x() + c->width(), s.w);
            EXPECT_LE(c->y() + c->height(), s.h);
            // Comparing only with earlier controls checks each pair once.
            for (size_t k = 0; k < i; ++k) {
                const Widget* o = controls[k];
                // Two rectangles are apart when one ends where the other begins, or before, on
                // either axis. Shared edges are allowed: columns 0 to 9 and a control starting at
                // 10 do not overlap.
                const bool apart = c->x() >= o->x() + o->width() || o->x() >= c->x() + c->width() ||
                                   c->y() >= o->y() + o->height() || o->y() >= c->y() + c->height();
                EXPECT_TRUE(apart) << "control " << i << " overlaps control " << k;
            }
        }

        auto screen = platform::CreateHeadlessScreen(s.w, s.h);
        // The last argument is the row length in pixels; the picture is packed, so it equals the
        // width.
        ASSERT_TRUE(screen->Present(pixels_.data(), s.w, s.h, s.w));
        const std::string file = "mp3_page_" + std::to_string(s.w) + "x" + std::to_string(s.h) + ".png";
        EXPECT_TRUE(screen->SavePng((dir / file).string()));
        // Only the toolkit's part, so the next size starts from a fresh screen. After the last
        // round CardScreen sets one up again, which the test's own teardown then closes.
        ToolkitFixture::TearDown();
    }
    // The empty folder's text on the narrowest screen.
    CardScreen(320, 240);
    // A second player that was never loaded, so its list is empty while the fixture's still holds
    // seven tracks.
    ScriptedPlayer empty;
    auto* page = new Mp3PlayerPage(nullptr, &empty);
    page->Show();
    Pump();
    Tick(page, kMp3RefreshMessage);
    EXPECT_EQ(Text(page->titleLabel()->text()), Mp3PlayerPage::kEmptyListText);
    auto screen = platform::CreateHeadlessScreen(320, 240);
    ASSERT_TRUE(screen->Present(pixels_.data(), 320, 240, 320));
    EXPECT_TRUE(screen->SavePng((dir / "mp3_page_320x240_empty.png").string()));
}

}  // namespace
}  // namespace nav::test
