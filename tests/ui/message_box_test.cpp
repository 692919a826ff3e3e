// Message boxes and choice boxes on the three screen widths.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/platform/device_fs.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/message_box.h"
#include "nav/ui/text_label.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

// Runs each test with its own string archive on an 800x480 screen. A test can call Screen again to
// rebuild everything at another size.
class MessageBoxTest : public ToolkitFixture {
protected:
    void SetUp() override { Screen(800, 480); }
    // Close already runs the base class's TearDown, so it is not called again here. The string
    // path and the device root are global and must not leak into the next test.
    void TearDown() override {
        Close();
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
    }
    void Close() {
        // No registry means no screen is up. This is the case for the first Screen call from
        // SetUp, and it makes a repeated Close harmless.
        if (registry_ == nullptr) return;
        while (GetPageCount() > 0) PopPage();
        ToolkitFixture::TearDown();
        // Marks the screen as closed for the check at the top of Close.
        registry_.reset();
    }
    // Closes the old screen first, then builds the new one together with an archive holding the
    // few texts the boxes need. Pointers to boxes from before the call are dead afterwards.
    void Screen(int32_t w, int32_t h, const std::string& compactYes = "Yes") {
        Close();
        SetUpScreen(w, h);
        (new Widget(nullptr, 0, 0, w, h, true))->Show();
        Pump();
        cardbuilder::StringArcLanguage en;
        en.code = "en";
        en.region = "gb";
        auto& a = en.resident[0];
        // The highest slot filled below is 260, so 261 entries are needed. Slots not assigned stay
        // empty strings.
        a.resize(261);
        a[59] = "Note";
        a[60] = "OK";
        a[61] = "Cancel";
        a[118] = "Yes";
        a[119] = "No";
        a[256] = "First";
        a[257] = "Second";
        a[258] = "Both";
        a[259] = "Neither";
        a[260] = compactYes;
        auto& d = en.resident[3];
        d.resize(46);
        d[43] = "Question one?";
        d[44] = "Question two?";
        d[45] = "Which one?";
        // The texts loaded for a previous screen are dropped, so that the new archive, which may
        // have another compactYes, gets read.
        FreeTextTable();
        // Called from a test body, a failure here leaves only Screen, and the test itself goes on.
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        root_.WriteFile("app/string.arc", cardbuilder::BuildStringArc({en}));
        // The device form of the path, resolved under the root set above. It names the file just
        // written as app/string.arc.
        SetStringArchivePath("\\app\\string.arc");
        SetUiLanguage(0);
    }
    // The box is left open on the page stack. Close pops it, unless the test destroys it first.
    MessageBoxPage* Box(const char* text, int32_t style, int32_t timeout, int32_t width) {
        auto* box = new MessageBoxPage(text, style, timeout, width);
        box->Show();
        Pump();
        return box;
    }
    TempDir root_;
};

// Copies the outcome while the box still exists, since it can't be read once deleted. The object
// is the hook's user data and must outlive the box.
struct Closed {
    int calls = 0;
    // Starts at -1, a value no case expects, so a hook that never ran can't be mistaken for the
    // answer 0.
    int32_t result = -1;
    bool answered = false;
    static int32_t On(void* user, const WndMsg&, intptr_t extra) {
        auto* c = static_cast<Closed*>(user);
        ++c->calls;
        if (extra != 0) {
            auto* box = reinterpret_cast<MessageBoxPage*>(extra);
            c->result = box->result;
            c->answered = box->answered;
        }
        return 0;
    }
};

TEST_F(MessageBoxTest, StandardWidths) {
    struct Case {
        int32_t w, h, requested;
        const char* text;
        int32_t boxWidth;
    } cases[] = {
        {800, 480, 212, "Hi", 351},  {480, 272, 212, "Hi", 212}, {320, 240, 212, "Hi", 212},
        {800, 480, 800, "Hi", 720},  {800, 480, 500, "Hi", 500}, {480, 272, 480, "Hi", 432},
    };
    // The width is kept between the screen's standard, 351 or 212, and nine tenths of the screen.
    // At 800 wide, 212 is raised to 351, 500 stays, and 800 is cut to 720.
    for (const Case& c : cases) {
        Screen(c.w, c.h);
        MessageBoxPage* box = Box(c.text, 1, 0, c.requested);
        EXPECT_EQ(box->boxWidth, c.boxWidth) << c.w << " " << c.requested;
        EXPECT_EQ(box->boxX, (c.w - c.boxWidth) / 2);
        // The remembered width is the screen's standard, whatever width the box asked for.
        EXPECT_EQ(gMessageBoxWidth, c.w == 800 ? 351 : 212);
    }
}

TEST_F(MessageBoxTest, SizedToTheText) {
    const int32_t cw = CharWidth(24);
    // The count is rounded up past 700 pixels. If a character were 12 wide, 59 of them would make
    // 708, and the 40 for margins would bring that to 748, over the limit of 720.
    const std::string wide(static_cast<size_t>(700 / cw + 1), 'M');  // 700 and more
    MessageBoxPage* box = Box((std::string("a\n") + wide).c_str(), 1, 0, 0);
    EXPECT_EQ(box->boxWidth, 720);
    box->Destroy();
    Pump();
    const std::string narrow(10, 'M');
    box = Box(narrow.c_str(), 1, 0, 0);
    // A width of 0 asks for the text's width plus 40, but never less than the standard 351.
    EXPECT_EQ(box->boxWidth, std::max(351, 10 * cw + 40));
}

TEST_F(MessageBoxTest, NineLinesShowSeven) {
    for (auto [w, h, top, lineH] : {std::tuple{800, 480, 70, 30}, std::tuple{480, 272, 25, 20}}) {
        Screen(w, h);
        MessageBoxPage* box = Box("1\n2\n3\n4\n5\n6\n7\n8\n9", 1, 0, 212);
        // Lines past the seventh are dropped, and the label is exactly seven lines high: 210
        // pixels on the large screen, 140 on the small one.
        EXPECT_EQ(box->lineCount, 7);
        EXPECT_EQ(box->boxTop, top);
        EXPECT_EQ(box->textLabel->height(), 7 * lineH);
        box = Box("one line", 1, 0, 212);
        // A shorter box starts lower: one line moves the top from 70 to 130, and from 25 to 85.
        EXPECT_EQ(box->boxTop, top + 60);
    }
}

TEST_F(MessageBoxTest, ButtonsOfTheStandardLayout) {
    Screen(800, 480);
    MessageBoxPage* box = Box("Hi", 2, 0, 212);
    ASSERT_NE(box->buttons[0], nullptr);
    ASSERT_NE(box->buttons[1], nullptr);
    // y = top + H55 + 5 + L + pad; x0 = x + 21 and x0 + 156.
    EXPECT_EQ(box->buttons[0]->y(), 130 + 20 + 5 + 30 + 10);
    EXPECT_EQ(box->buttons[0]->x(), box->boxX + 21);
    EXPECT_EQ(box->buttons[1]->x(), box->boxX + 21 + 156);
    EXPECT_EQ(box->buttons[0]->width(), 132);
    box = Box("Hi", 3, 0, 212);
    // Style 3 has one button, so the second pointer stays null and must be checked before use.
    // Style 0 below has no button at all.
    EXPECT_EQ(box->buttons[1], nullptr);
    EXPECT_EQ(box->buttons[0]->x(), box->boxX + 21 + 76);
    box->SetButtonText(0, "Go");
    EXPECT_EQ(box->buttons[0]->length(), 2);
    Screen(320, 240);
    box = Box("Hi", 2, 0, 212);
    EXPECT_EQ(box->buttons[1]->x() - box->buttons[0]->x(), 92);
    EXPECT_EQ(box->buttons[0]->height(), 28);
    box = Box("Hi", 0, 0, 212);
    EXPECT_EQ(box->buttons[0], nullptr);
}

TEST_F(MessageBoxTest, AnswersByButtonAndTimeout) {
    struct Case {
        int32_t style, timeout;
        int tapButton;  // -1: wait for the time-out
        int32_t result;
    } cases[] = {{2, 0, 0, 1}, {2, 0, 1, 0}, {1, 300, -1, 1}, {2, 30000, 1, 0}};
    // Button 0 answers 1 and button 1 answers 0. Running out of time counts as an answer of 1.
    for (const Case& c : cases) {
        Closed closed;
        ShowMessageBoxEx(44, c.style, c.timeout, 212, MSG_DESTROY, &closed, &Closed::On);
        Pump();
        MessageBoxPage* box = static_cast<MessageBoxPage*>(GetTopPage());
        if (c.tapButton >= 0) {
            ImageButton* b = box->buttons[c.tapButton];
            Tap(b->x() + 5, b->y() + 5);
        } else {
            const auto start = std::chrono::steady_clock::now();
            // Ticks are delivered by Pump, so the loop has to keep pumping. After five seconds it
            // gives up, and the check on calls fails instead of the test hanging.
            while (closed.calls == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                Pump();
            }
        }
        EXPECT_EQ(closed.calls, 1);
        EXPECT_EQ(closed.result, c.result) << c.style << " " << c.tapButton;
        EXPECT_TRUE(closed.answered);
        EXPECT_EQ(GetPageCount(), 0);
    }
}

TEST_F(MessageBoxTest, ClosedOtherwiseKeepsResultZeroAndStopsTheTimer) {
    Closed closed;
    // Long enough that a loaded machine still closes the box before it
    // times out.
    ShowMessageBoxEx(44, 1, 600, 212, MSG_DESTROY, &closed, &Closed::On);
    Pump();
    // Popping closes the box without any button or time-out, so answered stays false and result
    // keeps its initial 0.
    PopPage();
    Pump();
    EXPECT_EQ(closed.calls, 1);
    EXPECT_EQ(closed.result, 0);
    EXPECT_FALSE(closed.answered);
    // 800 ms is past the 600 ms time-out, so a timer left running would have come due by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    Pump();  // no tick reaches a gone box
    EXPECT_EQ(closed.calls, 1);
}

TEST_F(MessageBoxTest, ShowMessageBoxUsesTheRememberedWidth) {
    // Set to the small screens' width on purpose. On this 800 screen the box must still come out
    // at 351, and the global must be corrected with it.
    gMessageBoxWidth = 212;
    Closed closed;
    ShowMessageBox(43, MSG_DESTROY, &closed, &Closed::On);
    Pump();
    EXPECT_EQ(static_cast<MessageBoxPage*>(GetTopPage())->boxWidth, 351);
    EXPECT_EQ(gMessageBoxWidth, 351);
    PopPage();
    Pump();  // the hook's user data lives in this scope
    EXPECT_EQ(closed.calls, 1);
}

TEST_F(MessageBoxTest, CompactStyleFiveWidenedAndCentred) {
    // Caption 260 wider than 380: both buttons widened and centred.
    const std::string longYes(static_cast<size_t>(400 / CharWidth(24) + 1), 'M');
    // The captions come from the archive, so the long one takes a new screen to get in.
    Screen(800, 480, longYes);
    MessageBoxPage* box = Box("Really?", 5, 0, -1);
    EXPECT_EQ(box->captionLabel, nullptr);
    int32_t capW = static_cast<int32_t>(longYes.size()) * CharWidth(24);
    // The wider caption plus 20 sets the width of both buttons, so that they line up when stacked.
    EXPECT_EQ(box->buttons[0]->width(), capW + 20);
    EXPECT_EQ(box->buttons[0]->x(), (800 - capW - 20) / 2);
    EXPECT_EQ(box->buttons[1]->x(), box->buttons[0]->x());
    EXPECT_EQ(box->buttons[1]->y() - box->buttons[0]->y(), 57 + 16);
    // Gives (480 - 126) / 2 = 177 for the first button, and the second follows 57 + 16 = 73 lower,
    // at 250.
    EXPECT_EQ(box->buttons[0]->y(), (480 - 2 * (57 + 6)) / 2);
    // Short captions keep the layout's width.
    Screen(480, 272);
    box = Box("Really?", 5, 0, -1);
    EXPECT_EQ(box->buttons[0]->width(), 240);
    EXPECT_EQ(box->buttons[0]->x(), 120);
    // 272 * 2/7 is about 77.71; less 15 and 25 that leaves 37.71, which the cast truncates to 37.
    EXPECT_EQ(box->textLabel->y(), static_cast<int32_t>(272 * 0.2857142857142857 - 15 - 25.0));
}

TEST_F(MessageBoxTest, ChoiceAnswers) {
    struct Case {
        // Each of the two high bits offers one choice. With both set there are four buttons:
        // first, second, both and neither. The answer holds the chosen bits, so the last button
        // gives 0.
        uint16_t style;
        int buttons;
        int tap;
        uint16_t answer;
    } cases[] = {
        {0x4000, 2, 0, 0x4000}, {0x4000, 2, 1, 0},      {0x8000, 2, 0, 0x8000},
        {0xC000, 4, 0, 0x4000}, {0xC000, 4, 1, 0x8000}, {0xC000, 4, 2, 0xC000},
        {0xC000, 4, 3, 0},
    };
    for (const Case& c : cases) {
        auto* page = new ChoiceBoxPage(c.style);
        page->Show();
        Pump();
        EXPECT_EQ(page->childCount(), c.buttons);
        // Static, so that the lambda can write to it without a capture.
        static uint16_t seen = 0xFFFF;
        page->AddMessageHook(MSG_DESTROY, nullptr,
                             [](void*, const WndMsg&, intptr_t extra) -> int32_t {
                                 seen = reinterpret_cast<ChoiceBoxPage*>(extra)->answer;
                                 return 0;
                             },
                             reinterpret_cast<intptr_t>(page));
        // The buttons, top to bottom, are the page's children after the label.
        const int32_t bh = 57;
        // Two buttons start at (480 - 114 - 12) / 2 = 177, four at 216 * 3 / 4 = 162. The fourth
        // is then tapped at 162 + 3 * 73 + 10 = 391.
        const int32_t y0 = c.buttons == 4 ? (480 - 4 * bh - 36) * 3 / 4 : (480 - 2 * bh - 12) / 2;
        Tap(400, y0 + c.tap * (bh + 16) + 10);
        EXPECT_EQ(seen, c.answer) << std::hex << c.style << " " << c.tap;
        EXPECT_EQ(GetPageCount(), 0);
    }
}

TEST_F(MessageBoxTest, ChoiceBoxIsBuiltUnderTheBusyIcon) {
    // Nothing is shown or pumped between here and the check, so both presents come from the
    // constructor itself.
    const int before = presents_;
    auto* page = new ChoiceBoxPage(0x4000);
    EXPECT_EQ(presents_, before + 2);  // on, then off, each presented at once
    EXPECT_FALSE(busyOn_);
    EXPECT_EQ(mgr_->Busy().imageSet, gCommonImageSet);
    page->Destroy();
}

}  // namespace
}  // namespace nav::test
