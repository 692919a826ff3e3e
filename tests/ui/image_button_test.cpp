// Image buttons, by pixel probes on the fixture "MENU" set.
#include <gtest/gtest.h>

#include "nav/ui/image_button.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

class ImageButtonTest : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        (new Widget(nullptr, 0, 0, 800, 480, true))->Show();
        Pump();
    }
    // A 40 x 30 button at (100, 100): backgrounds 110 normal and focused,
    // 111 pressed, 14 (30 x 26) disabled, centred (style 0); icon 120.
    ImageButton* Make(bool enabled = true) {
        // The frame is centred at 100 + (40 - 12) / 2 = 114 and 100 + (30 - 12) / 2 = 109, so the
        // background probe below is its very first pixel. The icon is centred likewise, at 116 and
        // 111.
        auto* b = new ImageButton(nullptr, 100, 100, 40, 30, gMenuImageSet, 0, enabled);
        b->SetImages(110, 111, 110, 14);
        b->backgroundColour = 0x0001;
        b->SetIcon(120, -1);
        b->Show();
        clicks_.Watch(b);
        Pump();
        return b;
    }
    // Inside the background frame (12 x 12 centred at 114..125, 109..120),
    // outside the 8 x 8 icon (116..123, 111..118).
    uint16_t Background() const { return At(114, 109); }
    uint16_t Icon() const { return At(120, 115); }

    ClickCounter clicks_;
};

TEST_F(ImageButtonTest, LooksFollowTheState) {
    ImageButton* b = Make();
    EXPECT_EQ(Background(), FrameColour(110));
    EXPECT_EQ(Icon(), FrameColour(120));
    EXPECT_EQ(At(101, 101), 0x0001);  // the background colour around the frame
    PenDown(120, 115);
    EXPECT_EQ(b->CurrentLook(), ImageButton::kPressed);
    EXPECT_EQ(Background(), FrameColour(111));
    EXPECT_EQ(Icon(), FrameColour(121));  // icon + 1
    PenMove(400, 300);  // slid off: focused, no longer pressed
    EXPECT_EQ(b->CurrentLook(), ImageButton::kFocused);
    EXPECT_EQ(Icon(), FrameColour(120));
    PenUp(400, 300);
    EXPECT_EQ(clicks_.clicks, 0);
}

TEST_F(ImageButtonTest, DisabledLookAndNoPress) {
    // Frame 14 is 30 x 26, so it covers 105..134 by 102..127 and the background probe at (114,
    // 109) falls on it too.
    ImageButton* b = Make(false);
    EXPECT_EQ(Background(), FrameColour(14));
    PenDown(120, 115);
    EXPECT_FALSE(b->pressed());
    EXPECT_EQ(Background(), FrameColour(14));
    PenUp(120, 115);
    EXPECT_EQ(clicks_.clicks, 0);
}

TEST_F(ImageButtonTest, LatchedShowsThePressedLookUntouched) {
    ImageButton* b = Make();
    b->latched = true;
    // latched is set as a plain field, so the repaint has to be asked for. No pen event takes
    // part, which shows that the pressed look and icon 121 come from the field alone.
    b->Invalidate();
    Pump();
    EXPECT_EQ(Background(), FrameColour(111));
    EXPECT_EQ(Icon(), FrameColour(121));
}

TEST_F(ImageButtonTest, InvisiblePaintsNothingButClicks) {
    auto* b = new ImageButton(nullptr, 300, 300, 40, 30, gMenuImageSet, 0, true);
    b->SetImages(110, 111, 110, 122);
    b->SetInvisible();
    clicks_.Watch(b);
    // Make is not used here because this pixel has to be read before the button is shown. Frame
    // 110 would cover 314..325 by 309..320, so the probe sits where a painted background would
    // show.
    const uint16_t under = At(320, 315);
    b->Show();
    Pump();
    EXPECT_EQ(At(320, 315), under);
    Tap(320, 315);
    EXPECT_EQ(At(320, 315), under);
    EXPECT_EQ(clicks_.clicks, 1);
}

TEST_F(ImageButtonTest, SelectedWithoutMarkIsARedDoubleFrame) {
    ImageButton* b = Make();
    b->SetSelected(true);
    Pump();
    // The frame is inset by one pixel and two pixels thick: columns 101 and 102 are red, while 100
    // outside and 103 inside keep the background colour.
    EXPECT_EQ(At(100, 110), 0x0001);
    EXPECT_EQ(At(101, 110), kRed565);
    EXPECT_EQ(At(102, 110), kRed565);
    EXPECT_EQ(At(103, 110), 0x0001);
    EXPECT_EQ(At(120, 101), kRed565);
    EXPECT_EQ(At(120, 102), kRed565);
    EXPECT_EQ(At(138, 120), kRed565);  // right edge: x + 1 + width - 2 - 1
    EXPECT_EQ(At(137, 120), kRed565);
    // A mark frame instead: centred when its position is -1.
    b->SetSelectedMark(122, -1, -1);
    b->Invalidate();
    Pump();
    // The mark takes the place of the red frame, so column 101 is background again.
    EXPECT_EQ(At(101, 110), 0x0001);
    EXPECT_EQ(At(120, 115), FrameColour(122));
}

TEST_F(ImageButtonTest, StyleOneRepeatsTheMiddle) {
    // Left cap 10, middle 8, right cap 10 wide (frames 90, 91, 92).
    auto* b = new ImageButton(nullptr, 0, 200, 100, 12, gMenuImageSet, 1, true);
    b->SetImages(90, 90, 90, 90);
    b->Show();
    Pump();
    EXPECT_EQ(At(0, 205), FrameColour(90));
    EXPECT_EQ(At(9, 205), FrameColour(90));
    // Caps of 10 leave 100 - 20 = 80 pixels, filled by ten 8-pixel tiles that start at 10, 18 and
    // so on to 82; the last covers 82..89.
    for (int32_t x = 10; x <= 82; x += 8) EXPECT_EQ(At(x, 205), FrameColour(91)) << x;
    EXPECT_EQ(At(89, 205), FrameColour(91));
    EXPECT_EQ(At(90, 205), FrameColour(92));
    EXPECT_EQ(At(99, 205), FrameColour(92));
}

TEST_F(ImageButtonTest, StyleThreeEdgesAndInnerFill) {
    // Top 100..102 (caps 6 x 4, middle 1 x 4), sides 3 x 1, bottom 105..107 (5 high).
    auto* b = new ImageButton(nullptr, 200, 200, 50, 30, gMenuImageSet, 3, true);
    // Frame 100 is the first of eight: 100..102 along the top, 103 and 104 for the left and right
    // sides, 105..107 along the bottom. With 6-pixel caps the top middle runs over x 206..243, and
    // the 5-pixel bottom edge starts at 200 + 30 - 5 = 225.
    b->SetImages(100, 100, 100, 100);
    b->SetTextColours(0x1111, 0x2222, 0x3333, 0x4444);
    b->Show();
    Pump();
    EXPECT_EQ(At(200, 200), FrameColour(100));
    EXPECT_EQ(At(206, 200), FrameColour(101));
    EXPECT_EQ(At(243, 200), FrameColour(101));
    EXPECT_EQ(At(244, 200), FrameColour(102));
    EXPECT_EQ(At(200, 210), FrameColour(103));
    EXPECT_EQ(At(249, 210), FrameColour(104));
    EXPECT_EQ(At(210, 210), 0x1111);
    EXPECT_EQ(At(200, 225), FrameColour(105));
    EXPECT_EQ(At(220, 229), FrameColour(106));
    EXPECT_EQ(At(247, 229), FrameColour(107));
    EXPECT_EQ(At(200, 224), FrameColour(103));  // sides stop above the bottom edge
}

TEST_F(ImageButtonTest, EntryLookAndBadge) {
    ImageButton* b = Make();
    // The offsets 30 and 0 put the 8 x 8 badge at 130..137 by 100..107.
    b->SetBadge(120, 30, 0);
    b->SetEntryLook(true);
    Pump();
    EXPECT_EQ(At(103, 103), kEntryGrey565);
    EXPECT_EQ(At(131, 101), FrameColour(120));  // the badge over it
}

TEST_F(ImageButtonTest, IndentOnlyForALeftAlignedCaption) {
    ImageButton* b = Make();
    // hAlign must be 1 before the call: with the value left by Make the indent stays 0, and the
    // same call takes effect only afterwards.
    b->SetTextIndent(12);
    EXPECT_EQ(b->captionIndent, 0);
    b->hAlign = 1;
    b->SetTextIndent(12);
    EXPECT_EQ(b->captionIndent, 12);
}

}  // namespace
}  // namespace nav::test
