// The dialog's window on a headless screen: where its controls are, what
// the boxes drawn over it answer, and the pictures' fitting.
#include "nav/melvorn/dialog_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <string>

#include "nav/platform/screen.h"
#include "nav/updater/controls.h"

namespace nav::melvorn {
namespace {

// Each test drives a real window on a headless screen of the dialog's size and reads the result
// back as pixels. What the window reports to the dialog collects in posted_, which nothing handles
// here, so a test sees the bare messages.
class DialogWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        screen_ = platform::CreateHeadlessScreen(kDialogWidth, kDialogHeight);
        window_ = std::make_unique<DialogWindow>(*screen_, [this](DlgMsg m) { posted_.push_back(std::move(m)); });
        ASSERT_TRUE(window_->Init());
    }
    // The window refers to the screen and its callback writes to posted_. Left to the members'
    // reverse order of destruction, posted_ would go before the window.
    void TearDown() override { window_.reset(); }

    uint16_t At(int32_t x, int32_t y) {
        int32_t w = 0, h = 0;
        const auto frame = screen_->LastFrame(&w, &h);
        return frame.at(static_cast<size_t>(y) * w + x);
    }
    // Lit pixels of a rectangle of the last frame.
    int Lit(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        // x1 and y1 are exclusive, and any pixel other than black counts as lit. The rectangle
        // must lie inside the frame, since the index is not checked.
        int32_t w = 0, h = 0;
        const auto frame = screen_->LastFrame(&w, &h);
        int n = 0;
        for (int32_t y = y0; y < y1; ++y) {
            for (int32_t x = x0; x < x1; ++x) n += frame[static_cast<size_t>(y) * w + x] != 0 ? 1 : 0;
        }
        return n;
    }

    std::unique_ptr<platform::ScreenBackend> screen_;
    std::unique_ptr<DialogWindow> window_;
    std::deque<DlgMsg> posted_;
};

TEST_F(DialogWindowTest, StatusLinesReplaceThePictureWhereTheTemplatePutsThem) {
    window_->PictureShown(true);
    EXPECT_GT(Lit(16, 240, 604, 318), 1000);
    window_->PictureShown(false);
    window_->StatusLinesShown(true);
    window_->StatusText(1, "Device disconnected !");
    window_->StatusText(2, "");
    EXPECT_EQ(Lit(16, 240, 604, 318), 0);
    // Line 1 at 34,88 (234 x 12 units), centred: nothing at its ends.
    EXPECT_GT(Lit(68, 176, 536, 200), 100);
    // A template unit is two pixels here: 34,88 becomes 68,176, and 234 x 12 becomes 468 x 24,
    // ending at 536,200.
    EXPECT_EQ(Lit(68, 176, 150, 200), 0);
    EXPECT_EQ(Lit(72, 210, 540, 234), 0);
    // Half of the 1000-step range: 100 pixels into the bar is filled, 400 pixels in is still
    // white.
    window_->Progress(500, 1, 2);
    EXPECT_EQ(At(68 + 100, 122), updater::ColorRefTo565(0x4EB200));
    EXPECT_EQ(At(68 + 400, 122), 0xFFFF);
}

TEST_F(DialogWindowTest, CloseQuestionAnswersThroughTheDialogsQueue) {
    struct Case {
        bool tap;
        uint32_t key;
        int32_t x, y;
        int32_t answer;
    };
    // The box's buttons: Yes left of the middle, No right of it.
    const int32_t buttonsY = 60 + (kDialogHeight - 120) - 30 - 12 + 15;
    // Return counts as No, like Escape; of these cases just Y and the left button answer 1.
    for (const Case& c : {Case{false, 'Y', 0, 0, 1}, Case{false, 'N', 0, 0, 0}, Case{false, kVkReturn, 0, 0, 0},
                          Case{false, kVkEscape, 0, 0, 0}, Case{true, 0, kDialogWidth / 2 - 50, buttonsY, 1},
                          Case{true, 0, kDialogWidth / 2 + 50, buttonsY, 0}}) {
        // All cases share one window, so the queue is emptied to let the size check below count
        // this case's answer alone.
        posted_.clear();
        EXPECT_TRUE(window_->AskClose(kCloseQuestion, kDialogCaption));
        EXPECT_TRUE(window_->BoxShown());
        EXPECT_EQ(window_->BoxText(), kCloseQuestion);
        // For a look at the box when NAV_MELVORN_SHOTS_DIR names a folder.
        if (const char* keep = std::getenv("NAV_MELVORN_SHOTS_DIR"); keep != nullptr && *keep != '\0') {
            window_->SaveShot(std::string(keep) + "/close-question.png");
        }
        if (c.tap) {
            EXPECT_TRUE(window_->Tap(c.x, c.y));
        } else {
            EXPECT_TRUE(window_->Key(c.key));
        }
        EXPECT_FALSE(window_->BoxShown()) << c.key << " " << c.x;
        ASSERT_EQ(posted_.size(), 1u);
        EXPECT_EQ(posted_[0].kind, DlgMsg::kCloseAnswer);
        EXPECT_EQ(posted_[0].value, c.answer) << c.key << " " << c.x;
    }
    // Without a box the window leaves keys and taps to the dialog.
    EXPECT_FALSE(window_->Key(kVkReturn));
    EXPECT_FALSE(window_->Tap(10, 10));
}

TEST_F(DialogWindowTest, MessagesAndTheAboutBoxQueueAndCloseWithOk) {
    bool closed = false;
    window_->SetOnBoxClosed([&] { closed = true; });
    window_->Message("first", kRivalCaption);
    window_->AboutBox();
    EXPECT_EQ(window_->BoxText(), "first");
    window_->Key(kVkReturn);
    if (const char* keep = std::getenv("NAV_MELVORN_SHOTS_DIR"); keep != nullptr && *keep != '\0') {
        window_->SaveShot(std::string(keep) + "/about.png");
    }
    EXPECT_EQ(window_->BoxText(), kAboutText);
    // Closing the first box brings up the queued one, so the callback has to wait until no box is
    // left.
    EXPECT_FALSE(closed);
    window_->Key(kVkSpace);
    EXPECT_FALSE(window_->BoxShown());
    EXPECT_TRUE(closed);
    // Unlike the close question, these boxes have no answer for the dialog.
    EXPECT_TRUE(posted_.empty());
}

TEST(DialogPictures, FittingKeepsTheShapeAndNeverEnlarges) {
    Picture565 wide{657, 171, std::vector<uint16_t>(657 * 171, 0xFFFF)};
    // The width is the tighter limit: 584/657 is 8/9, and 171 * 8/9 gives 152, within the 172
    // allowed.
    const Picture565 fitted = FitPicture(wide, 584, 172);
    EXPECT_EQ(fitted.width, 584);
    EXPECT_EQ(fitted.height, 152);
    EXPECT_EQ(fitted.pixels.front(), 0xFFFF);
    const Picture565 small = FitPicture({10, 5, std::vector<uint16_t>(50, 0x1234)}, 100, 100);
    EXPECT_EQ(small.width, 10);
    EXPECT_EQ(small.height, 5);
    // An empty picture has no proportions to keep and comes back empty.
    EXPECT_TRUE(FitPicture({}, 10, 10).pixels.empty());
}

}  // namespace
}  // namespace nav::melvorn
