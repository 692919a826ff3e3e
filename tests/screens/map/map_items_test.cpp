// The items over the map: the half-open rectangle test, press tracking,
// the volume bar's lengths and buttons, the button bar's pressed index and
// frames, the clock's buttons; drawn into a fixture screen and probed.
#include "nav/screens/map/map_items.h"

#include <gtest/gtest.h>

#include <memory>

#include "nav/shell/display.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

// Builds archive sets in which a probed pixel tells which frame was drawn. Frames the tests do not
// need stay 1x1 in colour 0. The others get colours that keep the sets apart: COMMON frame f uses
// FrameColour(f), MAPDECO adds 100 and RTTIMER adds 200, so 111 means MAPDECO frame 11.
std::vector<ArchiveSet> ItemSets() {
    ArchiveSet common{"COMMON", {}};
    common.frames.resize(27, SolidFrame(1, 1, 0));
    for (int f = 1; f <= 14; ++f) common.frames[static_cast<size_t>(f)] = SolidFrame(30, 30, FrameColour(f));
    common.frames[24] = SolidFrame(4, 20, FrameColour(24));
    common.frames[25] = SolidFrame(1, 20, FrameColour(25));
    common.frames[26] = SolidFrame(4, 20, FrameColour(26));
    ArchiveSet deco{"MAPDECO", {}};
    deco.frames.resize(13, SolidFrame(1, 1, 0));
    for (int f = 9; f <= 12; ++f) deco.frames[static_cast<size_t>(f)] = SolidFrame(20, 20, FrameColour(f + 100));
    ArchiveSet timer{"RTTIMER", {SolidFrame(1, 40, FrameColour(200))}};
    for (int f = 1; f <= 6; ++f) timer.frames.push_back(SolidFrame(20, 20, FrameColour(200 + f)));
    return {FixtureSets()[0], common, deco, timer};
}

// Puts the archive from ItemSets in place of the base fixture's and shows an owner for the items
// to draw on. The owner starts at 0, 0, so item positions and probed pixels use the same
// coordinates.
class MapItemsTest : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        // Assigning alone would construct the new ScopedArchive before destroying the old one; the
        // reset makes the old one go first.
        archive_.reset();
        archive_ = std::make_unique<ScopedArchive>(ItemSets());
        // Sets are looked up by name in the current archive, so the slots are opened only after
        // the swap.
        gCommonImageSet = OpenImageSet("COMMON");
        deco_ = OpenImageSet("MAPDECO");
        timer_ = OpenImageSet("RTTIMER");
        owner_ = new Widget(nullptr, 0, 0, 800, 480, true);
        owner_->Show();
        Pump();
    }
    Widget* owner_ = nullptr;
    int32_t deco_ = -1;
    int32_t timer_ = -1;
};

TEST(PointInRectTest, HalfOpen) {
    // Covers x 10 to 14 and y 20 to 23; 10 + 5 = 15 and 20 + 4 = 24 are the first coordinates
    // outside.
    const ItemRect r{10, 20, 5, 4};
    const struct {
        int32_t x, y;
        bool in;
    } cases[] = {{10, 20, true}, {14, 23, true}, {15, 20, false}, {10, 24, false}, {9, 20, false}, {10, 19, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(PointInRect(r, c.x, c.y), c.in);
    }
}

TEST(VolumeBarTest, BarLengths) {
    // Columns are level, track length and expected length. The step is truncated before
    // multiplying: 166 / 10 = 16, so level 9 gives 9 * 16 = 144, not 149. Level 10 gives the whole
    // track, 166 rather than 160, and a negative level gives 0.
    const int32_t table[][3] = {{0, 166, 0}, {1, 166, 16}, {9, 166, 144}, {10, 166, 166},
                                {5, 100, 50}, {10, 100, 100}, {-1, 166, 0}};
    for (const auto& row : table) {
        SCOPED_TRACE(row[0]);
        EXPECT_EQ(VolumeBarItem::BarLength(row[0], row[1]), row[2]);
    }
}

TEST_F(MapItemsTest, VolumeBarDrawsItsLevel) {
    VolumeBarItem bar(owner_, 0, 100, 400, 90, 800, gCommonImageSet, deco_);
    bar.SetLevel(9);
    bar.Show();
    bar.Draw();
    // Track at x = 93 + 49 + 7, y = 100 + 14 - 5; red rows from y + 10.
    const int32_t tx = 149, ty = 109;
    const uint16_t red = Display::PackColour(255, 0, 0);
    // Level 9 lights 144 columns, offsets 0 to 143, so this is the last red one.
    EXPECT_EQ(At(tx + 143, ty + 12), red);
    EXPECT_NE(At(tx + 146, ty + 12), red);
    EXPECT_EQ(At(tx + 1, ty + 1), Display::PackColour(255, 123, 118));
    EXPECT_EQ(At(17 + 5, 110 + 5), FrameColour(1));      // speaker
    EXPECT_EQ(At(93 + 5, 114 + 5), FrameColour(111));    // minus
    EXPECT_EQ(At(320 + 5, 114 + 5), FrameColour(109));   // plus
    EXPECT_EQ(At(tx + 160, ty + 12), FrameColour(25));  // unlit track
    bar.SetLevel(10);
    bar.Draw();
    // Ten steps of 16 would light only offsets 0 to 159; red at 160 shows that the top level fills
    // the whole track.
    EXPECT_EQ(At(tx + 160, ty + 12), red);
}

TEST_F(MapItemsTest, VolumeBarButtons) {
    VolumeBarItem bar(owner_, 0, 100, 400, 90, 800, gCommonImageSet, deco_);
    bar.Show();
    // Minus at 0 and plus at 10 keep the level.
    EXPECT_EQ(bar.HandlePen(true, 100, 120), 1);
    EXPECT_EQ(bar.pressedButton(), 1);
    EXPECT_EQ(bar.HandlePen(false, 100, 120), 0);
    EXPECT_EQ(bar.level(), 0);
    bar.SetLevel(10);
    bar.HandlePen(true, 330, 120);
    bar.HandlePen(false, 330, 120);
    EXPECT_EQ(bar.level(), 10);
    bar.HandlePen(true, 100, 120);
    bar.HandlePen(false, 100, 120);
    EXPECT_EQ(bar.level(), 9);
    // Mute toggles on each pen up over it.
    bar.HandlePen(true, 20, 120);
    bar.HandlePen(false, 20, 120);
    EXPECT_TRUE(bar.muted());
    bar.HandlePen(true, 20, 120);
    bar.HandlePen(false, 20, 120);
    EXPECT_FALSE(bar.muted());
    // Inside but on no button: pressed, no button; outside: nothing.
    EXPECT_EQ(bar.HandlePen(true, 250, 180), 1);
    EXPECT_EQ(bar.pressedButton(), -1);
    EXPECT_EQ(bar.HandlePen(true, 500, 120), 0);
    EXPECT_FALSE(bar.pressed());
    // The narrow layout's buttons.
    VolumeBarItem small(owner_, 0, 0, 240, 60, 480, gCommonImageSet, deco_);
    EXPECT_EQ(small.button(2).x, 200);
    EXPECT_EQ(small.TrackLength(), 100);
}

TEST_F(MapItemsTest, ButtonBarKeepsTheLastPressedButton) {
    ButtonBarItem bar(owner_, 100, 300, 480, 70, 800, gCommonImageSet);
    bar.Show();
    EXPECT_EQ(bar.HandlePen(true, 100 + 220, 300 + 20), 1);
    EXPECT_EQ(bar.pressedButton(), 2);
    // Between buttons 0 and 1: the index stays.
    EXPECT_EQ(bar.HandlePen(true, 100 + 90, 300 + 5), 1);
    EXPECT_EQ(bar.pressedButton(), 2);
    // Pen up over button 4 names it, pressed clears.
    EXPECT_EQ(bar.HandlePen(false, 100 + 410, 300 + 10), 0);
    EXPECT_EQ(bar.pressedButton(), 4);
    // Up between buttons: none.
    bar.HandlePen(false, 100 + 90, 300 + 5);
    EXPECT_EQ(bar.pressedButton(), -1);
    // Outside.
    bar.HandlePen(true, 10, 10);
    EXPECT_EQ(bar.pressedButton(), -1);
    EXPECT_FALSE(bar.pressed());
}

TEST_F(MapItemsTest, ButtonBarFramesFollowStates) {
    ButtonBarItem bar(owner_, 0, 300, 480, 70, 800, gCommonImageSet);
    bar.Show();
    bar.Draw();
    // In state 0, unpressed, buttons 0, 1, 3 and 4 show frames 3, 5, 9 and 13. Each probe is 5
    // pixels inside the frame's corner.
    EXPECT_EQ(At(19 + 5, 301 + 5), FrameColour(3));
    EXPECT_EQ(At(115 + 5, 310 + 5), FrameColour(5));
    EXPECT_EQ(At(307 + 5, 301 + 5), FrameColour(9));
    EXPECT_EQ(At(403 + 5, 301 + 5), FrameColour(13));
    // The 30-wide fixture frames of buttons 0 and 1 end at x 48 and begin at x 115, so this pixel
    // shows the bar's own painting between them.
    EXPECT_EQ(At(96, 300 + 30), Display::PackColour(129, 129, 129));
    bar.SetState(0, 1);
    bar.SetState(3, 1);
    bar.SetState(4, 1);
    bar.HandlePen(true, 403 + 5, 301 + 5);
    bar.Draw();
    EXPECT_EQ(At(19 + 5, 301 + 5), FrameColour(1));
    EXPECT_EQ(At(307 + 5, 301 + 5), FrameColour(7));
    // Button 4 is both in state 1 and pressed, hence 12, while buttons 0 and 3 show their
    // unpressed state 1 frames.
    EXPECT_EQ(At(403 + 5, 301 + 5), FrameColour(12));
    // Button 0 pressed: its pressed frame in either state.
    bar.HandlePen(true, 19 + 5, 301 + 5);
    bar.Draw();
    EXPECT_EQ(At(19 + 5, 301 + 5), FrameColour(2));
    // Changing the state does not drop the press: the frame becomes 4, the pressed one of state 0,
    // not 3.
    bar.SetState(0, 0);
    bar.Draw();
    EXPECT_EQ(At(19 + 5, 301 + 5), FrameColour(4));
}

TEST_F(MapItemsTest, IconTracksItsPress) {
    IconItem icon(owner_, 600, 200, 60, 60);
    icon.SetImage(gCommonImageSet, 5, 6, 0);
    icon.Show();
    EXPECT_EQ(icon.TrackPress(true, 610, 210), 1);
    // 659, 259 is the last pixel inside the 60x60 icon, so this release still counts as a click;
    // 660 below is one past the edge and does not.
    EXPECT_EQ(icon.TrackPress(false, 659, 259), 0);
    EXPECT_TRUE(icon.clicked());
    EXPECT_EQ(icon.TrackPress(true, 610, 210), 1);
    icon.Draw();
    // A 30x30 frame in a 60x60 icon is inset by (60 - 30) / 2 = 15 on each side.
    EXPECT_EQ(At(600 + 15 + 1, 200 + 15 + 1), FrameColour(6));  // centred pressed frame
    icon.TrackPress(false, 660, 210);
    EXPECT_FALSE(icon.clicked());
    EXPECT_EQ(icon.TrackPress(true, 10, 10), 0);
    // Raised: shadow under, frame over it.
    icon.SetImage(gCommonImageSet, 7, 9, 1);
    icon.Draw();
    EXPECT_EQ(At(615 + 1, 215 + 1), FrameColour(7));
}

TEST_F(MapItemsTest, ClockButtons) {
    ClockItem clock(owner_, 500, 100, 150, 80, 800, timer_);
    clock.Show();
    clock.SetMinutes(125);
    // Collapsed, only the time area answers.
    EXPECT_EQ(clock.HandlePen(true, 510, 150), 0);
    EXPECT_EQ(clock.pressedButton(), -1);
    clock.ToggleExpanded();
    // The same point that was refused while collapsed now hits button 1: it is 10, 50 within the
    // clock, in the lower row that starts at 40.
    EXPECT_EQ(clock.HandlePen(true, 510, 150), 1);
    EXPECT_EQ(clock.pressedButton(), 1);
    clock.HandlePen(false, 510, 150);
    EXPECT_TRUE(clock.paused());
    // A second press and release on the same button resumes the clock, so the button is a toggle.
    clock.HandlePen(true, 510, 150);
    clock.HandlePen(false, 510, 150);
    EXPECT_FALSE(clock.paused());
    // Areas are relative to the clock, not the screen: button 3 is two 50-wide columns across and
    // one 40-high row down.
    EXPECT_EQ(clock.area(3).x, 100);
    EXPECT_EQ(clock.area(3).y, 40);
    clock.Draw();
    EXPECT_EQ(At(500 + 50 + 1, 140 + 1), FrameColour(204));  // button 2's icon
}

}  // namespace
}  // namespace nav::test
