/*
 * Checks the progress bar, the label and the off-screen drawing context by the pixels they leave
 * on the test screen. A test creates a control, pumps messages until its first painting is done,
 * changes something and compares 16-bit pixels with the colours expected at each place. To learn
 * whether a control painted at all, a test first covers its area with a colour that no control
 * uses and then looks whether the cover is whole. Text is measured separately in the same face and
 * size, which gives the columns where its ink may lie.
 */
#include "nav/updater/controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "toolkit_fixture.h"

namespace nav::updater {
namespace {

constexpr COLORREF kCtltBarColour = 0x4EB200;  // the dialog's green
constexpr COLORREF kCtltWhite = Rgb(255, 255, 255);
constexpr int32_t kCtltX = 20;
constexpr int32_t kCtltY = 30;
// Laid over the screen under a control: it survives exactly when the
// control does not repaint.
constexpr uint16_t kCtltSmudge = 0xF81F;

// The horizontal extent of what differs from the bar's plain fill.
struct CtltInk {
    // The limits start inverted so that the first differing pixel sets both. With no such pixel
    // they stay as they are and pixels is 0.
    int32_t left = INT32_MAX;
    int32_t right = -1;
    int32_t pixels = 0;
};

class UpdaterControls : public test::ToolkitFixture {
protected:
    CTextProgressCtrl* Bar(int32_t w, int32_t h, uint32_t style = kPbsSmooth) {
        auto* bar = new CTextProgressCtrl(nullptr, kCtltX, kCtltY, w, h, style);
        bar->SetBarColor(kCtltBarColour);
        bar->SetBkColor(kCtltWhite);
        bar->SetRange32(0, 1000);
        bar->Show();
        // The painting caused by Show must be over before a test smudges the screen, or a late
        // paint would pass for a repaint.
        Pump();
        return bar;
    }

    void Smudge(int32_t w, int32_t h) {
        for (int32_t y = 0; y < h; ++y) {
            // Writes straight into the screen's memory, so the control is not told and has no
            // reason to paint. The coordinates are the control's own, shifted by its place on the
            // screen.
            for (int32_t x = 0; x < w; ++x) pixels_[static_cast<size_t>(kCtltY + y) * width_ + kCtltX + x] = kCtltSmudge;
        }
    }
    bool Smudged(int32_t w, int32_t h) const {
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                if (Local(x, y) != kCtltSmudge) return false;
            }
        }
        return true;
    }
    uint16_t Local(int32_t x, int32_t y) const { return At(kCtltX + x, kCtltY + y); }

    // The text's width and height in the font the controls make.
    void Measure(const std::string& text, const char* key, int32_t size, int32_t* w, int32_t* h) {
        // Key and size must be those of the control under test, or the centred position worked out
        // from the width is wrong. The font taken here is given back after measuring.
        const int32_t f = fonts_->GetFont(key);
        fonts_->SetFontSize(f, size, size);
        screen_.MeasureText(text.data(), static_cast<int32_t>(text.size()), f, *w, *h);
        fonts_->ReleaseFont(f);
    }

    // A bar w x h split at `split`: bar colour left of it, white right of it.
    CtltInk InkOnBar(int32_t w, int32_t h, int32_t split) const {
        const uint16_t bar = ColorRefTo565(kCtltBarColour);
        CtltInk ink;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                // Only what differs from the ground on its own side of the split counts as ink.
                // That finds text drawn white over the bar and in the bar's colour beyond it.
                if (Local(x, y) == (x < split ? bar : kWhite565)) continue;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ++ink.pixels;
            }
        }
        return ink;
    }
};

TEST_F(UpdaterControls, BarRepaintsOnlyWhenTheFilledWidthChanges) {
    const uint16_t green = ColorRefTo565(kCtltBarColour);
    CTextProgressCtrl* bar = Bar(233, 20);
    // Without text the pixels read below are plain fill.
    bar->SetShowText(false);
    Pump();

    // The first position paints although nothing is filled: no width was painted yet.
    Smudge(233, 20);
    EXPECT_EQ(bar->SetPos(0), 0);
    EXPECT_EQ(Local(0, 0), kWhite565);
    EXPECT_EQ(Local(232, 19), kWhite565);

    Smudge(233, 20);
    // The filled width is 233 * pos / 1000 in whole pixels: position 4 gives 0.93, so 0, and
    // position 5 gives 1.17, so 1. Positions 1 to 4 therefore paint nothing, though each is stored
    // and answered by the next call.
    for (int32_t pos = 1; pos <= 4; ++pos) {
        SCOPED_TRACE(pos);
        EXPECT_EQ(bar->SetPos(pos), pos - 1);
        EXPECT_TRUE(Smudged(233, 20));
    }
    EXPECT_EQ(bar->SetPos(5), 4);
    for (int32_t y = 0; y < 20; ++y) {
        EXPECT_EQ(Local(0, y), green);
        EXPECT_EQ(Local(1, y), kWhite565);
        EXPECT_EQ(Local(232, y), kWhite565);
    }

    bar->SetPos(1000);
    EXPECT_EQ(Local(232, 10), green);
    EXPECT_EQ(At(kCtltX + 233, kCtltY + 10), 0x1234) << "nothing beyond the control";
}

TEST_F(UpdaterControls, TextChangesColourWhereTheBarEnds) {
    const uint16_t green = ColorRefTo565(kCtltBarColour);
    CTextProgressCtrl* bar = Bar(233, 24);
    bar->SetPos(500);  // 116 pixels filled
    const int32_t split = 116;

    int32_t w = 0, h = 0;
    Measure("50%", "VERA_SANS_N", 11, &w, &h);
    const int32_t left = (233 - w) / 2;
    // The split must fall inside the text; otherwise one of the two ink counts below would be zero
    // without saying anything about the colour change.
    ASSERT_LT(left, split);
    ASSERT_GT(left + w, split);
    // White ink over the bar, green ink over the rest, nothing else anywhere.
    int32_t whiteOnBar = 0, greenOnBack = 0;
    for (int32_t y = 0; y < 24; ++y) {
        for (int32_t x = 0; x < 233; ++x) {
            const uint16_t p = Local(x, y);
            ASSERT_TRUE(p == green || p == kWhite565) << x << "," << y;
            const bool inText = x >= left && x < left + w;
            if (!inText) {
                EXPECT_EQ(p, x < split ? green : kWhite565) << x << "," << y;
                continue;
            }
            if (x < split && p == kWhite565) ++whiteOnBar;
            if (x >= split && p == green) ++greenOnBack;
        }
    }
    EXPECT_GT(whiteOnBar, 0);
    EXPECT_GT(greenOnBack, 0);

    // A window text replaces the percentage.
    bar->SetWindowText("Copying files");
    Pump();
    int32_t tw = 0, th = 0;
    Measure("Copying files", "VERA_SANS_N", 11, &tw, &th);
    // The position has not changed, so the fill still ends at 116 and only the text differs from
    // before.
    const CtltInk ink = InkOnBar(233, 24, split);
    const int32_t textLeft = (233 - tw) / 2;
    EXPECT_GE(ink.left, textLeft);
    EXPECT_LT(ink.right, textLeft + tw);
    EXPECT_LT(ink.left, left) << "wider than the percentage";
    EXPECT_GT(ink.right, left + w);

    // A text colour of its own is used on both sides.
    const uint16_t red = ColorRefTo565(Rgb(255, 0, 0));
    bar->SetTextColor(Rgb(255, 0, 0));
    Pump();
    int32_t redLeft = 0, redRight = 0;
    for (int32_t y = 0; y < 24; ++y) {
        for (int32_t x = 0; x < 233; ++x) {
            const uint16_t p = Local(x, y);
            ASSERT_TRUE(p == green || p == kWhite565 || p == red) << x << "," << y;
            if (p == red) ++(x < split ? redLeft : redRight);
        }
    }
    EXPECT_GT(redLeft, 0);
    EXPECT_GT(redRight, 0);
}

TEST_F(UpdaterControls, VerticalBarFillsFromTheBottomWithoutText) {
    const uint16_t green = ColorRefTo565(kCtltBarColour);
    CTextProgressCtrl* bar = Bar(20, 100, kPbsSmooth | kPbsVertical);
    // With a range of 100 on a bar 100 pixels high each step is one row, so position 30 fills rows
    // 70 to 99.
    bar->SetRange32(0, 100);
    // Text is still switched on here, so the plain fill found below shows that the vertical style
    // itself leaves it out.
    ASSERT_TRUE(bar->showText());
    bar->SetPos(30);
    Pump();
    for (int32_t y = 0; y < 100; ++y) {
        for (int32_t x = 0; x < 20; ++x) {
            ASSERT_EQ(Local(x, y), y < 70 ? kWhite565 : green) << x << "," << y;
        }
    }
}

TEST_F(UpdaterControls, ResizeMakesTheNextPositionRepaint) {
    const uint16_t green = ColorRefTo565(kCtltBarColour);
    CTextProgressCtrl* bar = Bar(233, 20);
    bar->SetShowText(false);
    bar->SetPos(500);  // 116 pixels
    Smudge(233, 20);
    // 233 * 501 / 1000 is 116.7 and 233 * 502 / 1000 is 116.97; both are cut to 116, so neither
    // position changes the filled width by itself.
    bar->SetPos(501);  // still 116
    EXPECT_TRUE(Smudged(233, 20));

    // The size is the same as before: the call alone makes the bar forget which width it last
    // painted.
    bar->OnSize(233, 20);
    bar->SetPos(502);  // still 116, but painted
    EXPECT_EQ(Local(115, 5), green);
    EXPECT_EQ(Local(116, 5), kWhite565);

    // A narrower client: the bar is laid out in it, the rest of the window is left alone.
    Smudge(233, 20);
    bar->OnSize(100, 20);
    // Now laid out in 100 pixels, 100 * 502 / 1000 gives 50 filled columns, 0 to 49.
    bar->SetPos(502);
    EXPECT_EQ(Local(49, 5), green);
    EXPECT_EQ(Local(50, 5), kWhite565);
    EXPECT_EQ(Local(99, 5), kWhite565);
    EXPECT_EQ(Local(150, 5), kCtltSmudge);
}

TEST_F(UpdaterControls, ProgressMessagesAnswerAsTheyStore) {
    CTextProgressCtrl* bar = Bar(233, 20);
    EXPECT_EQ(bar->SetRange(10, 60), 0);
    PbRange range;
    EXPECT_EQ(bar->GetRange(true, &range), 10);
    EXPECT_EQ(bar->GetRange(false, nullptr), 60);
    EXPECT_EQ(range.low, 10);
    EXPECT_EQ(range.high, 60);

    bar->SetPos(20);
    // Each setter answers the value it replaces: the step was 1, StepIt answers 20 and moves to
    // 25, and OffsetPos answers 25 and moves back to 22.
    EXPECT_EQ(bar->SetStep(5), 1);
    EXPECT_EQ(bar->StepIt(), 20);
    EXPECT_EQ(bar->OffsetPos(-3), 25);
    EXPECT_EQ(bar->GetPos(), 22);
    EXPECT_EQ(bar->SetBarColor(Rgb(1, 2, 3)), kCtltBarColour);
    EXPECT_EQ(bar->SetTextColor(Rgb(4, 5, 6)), kClrDefault);

    // The copy always ends in a terminating zero.
    bar->SetWindowText("Updating");
    char text[5];
    // Filled with a letter first, so that a missing terminator would show. Five bytes hold four
    // characters and the zero, and the answer counts only the characters.
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(bar->GetWindowText(text, sizeof text), 4);
    EXPECT_STREQ(text, "Upda");
    char whole[32];
    EXPECT_EQ(bar->GetWindowText(whole, sizeof whole), 8);
    EXPECT_STREQ(whole, "Updating");

    // Its window destroyed (the object goes with the next dispatch).
    bar->Destroy();
    // No Pump may come between Destroy and this call, since dispatching would delete the object
    // that is being asked.
    EXPECT_EQ(bar->SetPos(30), -1);
}

TEST_F(UpdaterControls, LabelPaintsInItsColoursAndFont) {
    auto* plain = new CLabel(nullptr, kCtltX, 200, 100, 20, "");
    plain->Show();
    Pump();
    EXPECT_EQ(At(kCtltX + 50, 210), ColorRefTo565(kSysColorButtonFace));

    // As the dialog sets its status lines.
    auto* label = new CLabel(nullptr, kCtltX, kCtltY, 300, 24, "Device Detected !");
    label->align = kSsCenter;
    label->SetBkColor(0).SetTextColor(0xFFFFFF).SetFontBold(true).SetFontSize(18);
    label->Show();
    Pump();

    const FontMgr::SlotInfo slot = fonts_->DescribeSlot(label->font());
    EXPECT_EQ(slot.style, 1) << "bold face";
    int32_t fw = 0, fh = 0;
    ASSERT_TRUE(fonts_->GetFontSize(label->font(), fw, fh));
    EXPECT_EQ(fh, 18);

    int32_t w = 0, h = 0;
    Measure("Device Detected !", "VERA_SANS_B", 18, &w, &h);
    const int32_t left = (300 - w) / 2;
    CtltInk ink;
    for (int32_t y = 0; y < 24; ++y) {
        for (int32_t x = 0; x < 300; ++x) {
            const uint16_t p = Local(x, y);
            ASSERT_TRUE(p == kWhite565 || p == kBlack565) << x << "," << y;
            if (p != kWhite565) continue;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
        }
    }
    // The measured width includes blank space beside the outer letters, so the ink may start up to
    // two columns inside the box and end up to seven columns before its last one.
    EXPECT_GE(ink.left, left);
    EXPECT_LE(ink.left, left + 2);
    EXPECT_LT(ink.right, left + w);
    EXPECT_GT(ink.right, left + w - 8);

    // A new text repaints; the same text changes nothing.
    label->SetWindowText("Device disconnected !");
    Pump();
    EXPECT_EQ(label->windowText(), "Device disconnected !");
    Smudge(300, 24);
    label->SetWindowText("Device disconnected !");
    Pump();
    EXPECT_TRUE(Smudged(300, 24));
}

TEST_F(UpdaterControls, MemDcShowsNothingUntilItGoesThenOnlyItsRectangle) {
    auto* target = new CLabel(nullptr, kCtltX, kCtltY, 40, 40, "");
    target->Show();
    Pump();
    Smudge(40, 40);
    {
        // The inner scope matters: the drawing reaches the window when dc is destroyed, so the
        // smudge is checked before the closing brace and the result after it.
        CMemDC dc(target->windowId(), {5, 5, 10, 10});
        ASSERT_TRUE(dc.offScreen());
        // Fills more than the context's rectangle on purpose. Coordinates are the window's, and
        // only columns and rows 5 to 14 may arrive on the screen.
        dc.surface().FillRect(0, 0, 40, 40, 0x001F);
        EXPECT_TRUE(Smudged(40, 40));
    }
    for (int32_t y = 0; y < 40; ++y) {
        for (int32_t x = 0; x < 40; ++x) {
            const bool inside = x >= 5 && x < 15 && y >= 5 && y < 15;
            ASSERT_EQ(Local(x, y), inside ? 0x001F : kCtltSmudge) << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace nav::updater
