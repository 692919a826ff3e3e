// Text labels: fitting, the comma split, bars, scrolling and flashes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "nav/ui/text_label.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

class TextLabelTest : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        (new Widget(nullptr, 0, 0, 800, 480, true))->Show();
        Pump();
    }
    // A label at (100, 100); shown and painted.
    TextLabel* Make(int32_t w, int32_t h, const char* text, int32_t size = 14) {
        auto* l = new TextLabel(nullptr, 100, 100, w, h, text);
        l->SetFontSize(l->font(), size, size);
        l->Show();
        Pump();
        return l;
    }
    // Rows and columns of the label's area with non-white pixels.
    struct Ink {
        int32_t left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
        std::vector<bool> rows;
    };
    Ink InkOf(int32_t w, int32_t h, uint16_t background = 0xFFFF) {
        Ink ink;
        ink.rows.assign(h, false);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                if (At(100 + x, 100 + y) == background) continue;
                ink.rows[y] = true;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
        }
        return ink;
    }
    std::string Text(const TextLabel* l) {
        std::string s;
        for (char16_t c : l->text()) s += static_cast<char>(c);
        return s;
    }
};

TEST_F(TextLabelTest, OneLineShrinksUntilItFitsAndTheSizeIsRestored) {
    const int32_t n = 14;
    ASSERT_GT(n * CharWidth(14), 100);
    const std::string text(static_cast<size_t>(n), 'M');
    TextLabel* l = Make(100, 30, text.c_str());
    int32_t w = 0, h = 0;
    l->GetFontSize(l->font(), &w, &h);
    EXPECT_EQ(w, 14);
    EXPECT_EQ(h, 14);
    int32_t size = 14;
    while (n * CharWidth(size) > 100) --size;
    ASSERT_GE(size, 10);
    const Ink ink = InkOf(100, 30);
    EXPECT_GE(ink.left, 0);
    EXPECT_LE(ink.right, 99);
    // Centred at the size reached: the ink spans nearly the text's width.
    EXPECT_GT(ink.right - ink.left + 1, n * CharWidth(size) - CharWidth(size));
}

TEST_F(TextLabelTest, CommaTextThatCannotShrinkEnoughSplitsIntoThreeLines) {
    TextLabel* l = Make(60, 45, "Mmmmmm, Nnnnnn, Oooooo");
    (void)l;
    const Ink ink = InkOf(60, 45);
    // Three bands of height 12, 14 pixels apart, nothing below the third.
    for (int32_t band : {0, 14, 28}) {
        bool any = false;
        for (int32_t y = band; y < band + 12; ++y) any = any || ink.rows[y];
        EXPECT_TRUE(any) << band;
    }
    for (int32_t y = 40; y < 45; ++y) EXPECT_FALSE(ink.rows[y]) << y;
    EXPECT_FALSE(ink.rows[12] && ink.rows[13]);
}

TEST_F(TextLabelTest, DrawFittedCountsLines) {
    TextLabel* l = Make(60, 45, "Mmmmmm, Nnnnnn, Oooooo");
    EXPECT_EQ(l->DrawFitted(0, 0, 60, 45), 3);
    l->SetText("Mm, Nn", nullptr);
    EXPECT_EQ(l->DrawFitted(0, 0, 60, 45), 2);
    l->SetText("NoCommaHere", nullptr);
    EXPECT_EQ(l->DrawFitted(0, 0, 60, 45), 0);
    // The size is back at 10 after a lowered line.
    l->SetText("Mmmmmmmmmmmmmmmmmmm, Nn, Oo", nullptr);
    EXPECT_EQ(l->DrawFitted(0, 0, 60, 45), 3);
    int32_t w = 0, h = 0;
    l->GetFontSize(l->font(), &w, &h);
    EXPECT_EQ(w, 10);
}

TEST_F(TextLabelTest, CentredTextWiderThanTheLabelStartsAtX) {
    // Too wide even at the smallest size: drawn from the left edge, cut.
    const std::string text(200, 'M');
    TextLabel* l = Make(100, 30, text.c_str());
    (void)l;
    const Ink ink = InkOf(100, 30);
    EXPECT_LE(ink.left, 1);
}

TEST_F(TextLabelTest, PercentBar) {
    TextLabel* l = Make(95, 20, "");
    l->percentBar = true;
    l->barColour = 0x07E0;
    l->backgroundColour = 0x0010;
    l->SetPercent(50);
    Pump();
    EXPECT_EQ(At(100 + 3, 110), 0x07E0);
    EXPECT_EQ(At(100 + 47, 110), 0x07E0);  // 3 + 45 - 1
    EXPECT_EQ(At(100 + 48, 110), 0x0010);
    EXPECT_EQ(At(100 + 1, 110), 0x0000);  // the outline
    l->SetPercent(100);
    Pump();
    EXPECT_EQ(At(100 + 90, 110), 0x07E0);  // w - 4 wide
}

TEST_F(TextLabelTest, SpinModeOneDisablesAndDrawsNoArrows) {
    TextLabel* l = Make(200, 60, "one two three four five six seven eight nine ten");
    l->SetSpinMode(1);
    Pump();
    EXPECT_FALSE(l->enabled());
    EXPECT_NE(At(100 + 199 - 8, 100 + 8), FrameColour(72));
    PenDown(100 + 195, 105);
    PenUp(100 + 195, 105);
    EXPECT_FALSE(l->upPressed);
    l->SetSpinMode(2);
    Pump();
    EXPECT_TRUE(l->enabled());
    EXPECT_EQ(At(100 + 200 - 16 - 1, 101), FrameColour(72));
    EXPECT_EQ(At(100 + 200 - 16 - 1, 100 + 60 - 14 - 1), FrameColour(74));
}

TEST_F(TextLabelTest, ScrollsOnlyWithMoreBelow) {
    // Fits in the area: the down arrow does not scroll.
    TextLabel* l = Make(200, 60, "short text");
    l->SetSpinMode(2);
    Pump();
    EXPECT_FALSE(l->moreBelow);
    Tap(100 + 195, 100 + 55);
    EXPECT_EQ(l->scrollLine, 0);
    // Many words in a low label: more below, and the down arrow scrolls.
    l->SetText("aa bb cc dd ee ff gg hh ii jj kk ll mm nn oo pp qq rr ss tt uu vv ww xx "
              "yy zz aa bb cc dd ee ff gg hh ii jj kk ll mm nn oo pp qq rr ss", nullptr);
    Pump();
    EXPECT_TRUE(l->moreBelow);
    PenDown(100 + 195, 100 + 55);
    EXPECT_TRUE(l->downPressed);
    EXPECT_EQ(At(100 + 200 - 16 - 1, 100 + 60 - 14 - 1), FrameColour(75));
    PenUp(100 + 195, 100 + 55);
    EXPECT_EQ(l->scrollLine, 1);
    Tap(100 + 195, 102);
    EXPECT_EQ(l->scrollLine, 0);
    Tap(100 + 195, 102);
    EXPECT_EQ(l->scrollLine, 0);  // not below 0
}

TEST_F(TextLabelTest, AWordWiderThanTheAreaDoesNotStallTheWrap) {
    TextLabel* l = Make(120, 200, "a MMMMMMMMMMMMMMMMMMMMMMMMMMMMMM b c");
    l->SetSpinMode(1);
    Pump();  // returns: the wrap moved past the long word
    EXPECT_FALSE(l->moreBelow);
}

TEST_F(TextLabelTest, FlashReturnsTheTextAfter1500Ms) {
    TextLabel* l = Make(200, 30, "Real");
    l->FlashText("Flash");
    EXPECT_EQ(Text(l), "Flash");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    Pump();
    EXPECT_EQ(Text(l), "Flash");
    // A second flash keeps the label's own text to return to.
    l->FlashText("Second");
    EXPECT_EQ(Text(l), "Second");
    const auto start = std::chrono::steady_clock::now();
    while (Text(l) != "Real" && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Pump();
    }
    EXPECT_EQ(Text(l), "Real");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1400));
    EXPECT_EQ(l->flashTimer, -1);
    EXPECT_FALSE(l->flashing());
}

TEST_F(TextLabelTest, DestroyedDuringAFlash) {
    TextLabel* l = Make(200, 30, "Real");
    l->FlashText("Flash");
    l->Destroy();
    Pump();  // the timer stops with the label; nothing is posted to it later
}

TEST_F(TextLabelTest, DecorationsAndRoundFrame) {
    TextLabel* l = Make(50, 30, "");
    l->darkBaseline = true;
    l->roundFrame = true;
    l->Invalidate();
    Pump();
    EXPECT_EQ(At(100, 129), 0x0000);
    EXPECT_EQ(At(100, 128), 0x0000);
    EXPECT_EQ(At(101, 110), 0x0000);  // round frame column x + 1
    EXPECT_EQ(At(103, 101), 0x0000);  // row y + 1 from x + 3
    EXPECT_EQ(At(102, 101), 0xFFFF);
}

}  // namespace
}  // namespace nav::test
