// Window drawing operations, panels, static texts, labels and push buttons.
#include <gtest/gtest.h>

#include <string>

#include "nav/ui/panel.h"
#include "nav/ui/text_controls.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

// ---- Window drawing operations -----------------------------------------------

using DrawingTest = ToolkitFixture;

// Each drawing call must return 1 and put its colour at one probed pixel. The cases draw on
// separate parts of a single window, so one case cannot paint the pixel another one checks.
TEST_F(DrawingTest, ColouredOperationsDrawInTheWindowColour) {
    const uint16_t id = mgr_->CreateWindow(kRootWindowId, 100, 50, 60, 40, true);
    WmSetColour(id, 0xF81F);
    const PixelPoint line[2] = {{0, 30}, {20, 30}};
    // The points are passed as a parameter because a lambda without captures, which is what
    // converts to the plain function pointer in draw, cannot read the local array.
    struct Case {
        const char* name;
        int32_t (*draw)(uint16_t id, const PixelPoint* line);
        int32_t probeX, probeY;  // in the window
        uint16_t expected;
    } cases[] = {
        {"SetPixel", [](uint16_t w, const PixelPoint*) { return WmSetPixel(w, 1, 1); }, 1, 1, 0xF81F},
        {"DrawHLine", [](uint16_t w, const PixelPoint*) { return WmDrawHLine(w, 2, 9, 3); }, 9, 3, 0xF81F},
        {"DrawVLine", [](uint16_t w, const PixelPoint*) { return WmDrawVLine(w, 12, 2, 6); }, 12, 6, 0xF81F},
        {"FillRect", [](uint16_t w, const PixelPoint*) { return WmFillRect(w, 20, 10, 5, 5); }, 24, 14, 0xF81F},
        {"DrawRect", [](uint16_t w, const PixelPoint*) { return WmDrawRect(w, 30, 10, 8, 8); }, 30, 17, 0xF81F},
        {"FillRectAlpha", [](uint16_t w, const PixelPoint*) { return WmFillRectAlpha(w, 40, 10, 4, 4, 1, 1); },
         41, 11, 0xF81F},
        // The polyline takes its own colour, not the window's.
        {"DrawPolyline",
         [](uint16_t w, const PixelPoint* l) { return WmDrawPolyline(w, 2, l, 0x001F, 1, 0); }, 10, 30,
         0x001F},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.draw(id, line), 1) << c.name;
        // Drawing takes window coordinates while At reads the screen, so the window origin (100,
        // 50) is added. The FillRect probe (24, 14) is read at (124, 64): the last pixel of a 5 by
        // 5 box starting at (20, 10), which shows that the box is filled up to its far corner.
        EXPECT_EQ(At(100 + c.probeX, 50 + c.probeY), c.expected) << c.name;
    }
}

// The font and the image set are obtained while the window still exists, because the same requests
// answer -1 afterwards. Calls that draw or measure report failure as 0, while calls that hand out
// a slot or change a font size report it as -1, since 0 is a valid slot.
TEST_F(DrawingTest, MissingWindowsDrawNothingAndAnswerZeroOrMinusOne) {
    const uint16_t id = mgr_->CreateWindow(kRootWindowId, 10, 10, 50, 50, true);
    const int32_t font = WmGetFont(id, "VERA_SANS_N");
    ASSERT_GE(font, 0);
    const int32_t set = WmOpenImageSet(id, "COMMON");
    ASSERT_GE(set, 0);
    mgr_->DestroyWindow(id);
    Pump();
    // The copy is taken after the pump, so whatever the removal itself repaints is already in it
    // and a later difference can only come from the calls below.
    const std::vector<uint16_t> before = pixels_;
    int32_t w = 7, h = 7;
    EXPECT_EQ(WmDrawText(id, 0, 0, "Hello", 5, font), 0);
    EXPECT_EQ(WmFillRect(id, 0, 0, 20, 20), 0);
    EXPECT_EQ(WmDrawImage(id, 0, 0, set, 0), 0);
    EXPECT_EQ(WmMeasureText(id, "Hello", 5, font, &w, &h), 0);
    EXPECT_EQ(WmGetFont(id, "VERA_SANS_N"), -1);
    EXPECT_EQ(WmSetFontSize(id, font, 10, 10), -1);
    EXPECT_EQ(WmOpenImageSet(id, "MENU"), -1);
    EXPECT_EQ(pixels_, before);
    // Released through the screen: the slot and the set are free again.
    WmReleaseFont(id, font);
    EXPECT_EQ(fonts_->DescribeSlot(font).style, -1);
    WmCloseImageSet(id, set);
    EXPECT_EQ(archive_->archive().LockSet(set), nullptr);
}

TEST_F(DrawingTest, WidgetDrawingOnADestroyedWindowAnswersZero) {
    auto* w = new Widget(nullptr, 0, 0, 100, 40, true);
    const int32_t font = w->GetFont("VERA_SANS_N");
    EXPECT_EQ(w->DrawText(0, 0, "Hi", 2, font), 1);
    w->ReleaseFont(font);
    // The id is saved before Destroy because w must not be touched once the pump has deleted the
    // widget.
    const uint16_t id = w->windowId();
    w->Destroy();  // deleted by the pump; the id is dead
    Pump();
    EXPECT_EQ(WmDrawText(id, 0, 0, "Hi", 2, font), 0);
}

// Passing -1 for both coordinates asks for centring. The expected (380, 220) is where a 40 by 40
// picture lies in the middle of 800 by 480: (800 - 40) / 2 and (480 - 40) / 2. Every call, the
// hiding one included, presents exactly once, hence before + 3 after three calls.
TEST_F(DrawingTest, BusyIconIsCentredAndPresentedAtOnce) {
    EXPECT_EQ(Widget::SetBusyImage(gCommonImageSet, 0), 1);
    const int before = presents_;
    Widget::ShowBusyIcon(true, -1, -1);
    EXPECT_EQ(presents_, before + 1);
    EXPECT_TRUE(busyOn_);
    EXPECT_EQ(busyX_, 380);
    EXPECT_EQ(busyY_, 220);
    // Never drawn into the back buffer.
    EXPECT_EQ(At(400, 240), 0x1234);
    Widget::ShowBusyIcon(true, 5, 6);
    EXPECT_EQ(busyX_, 5);
    EXPECT_EQ(busyY_, 6);
    Widget::ShowBusyIcon(false, 0, 0);
    EXPECT_EQ(presents_, before + 3);
    EXPECT_FALSE(busyOn_);
    // Hiding ignores the 0, 0 it was given and puts the stored position back to -1.
    EXPECT_EQ(mgr_->Busy().x, -1);
    EXPECT_EQ(mgr_->Busy().y, -1);
}

// ---- Panel -----------------------------------------------------------------------

class PanelTest : public ToolkitFixture {
protected:
    // A panel with three children; `disabled` (0..2 or -1) made disabled.
    void Make(int disabled = -1, bool allDisabled = false) {
        panel_ = new Panel(nullptr, 0, 0, 300, 200, true);
        for (int i = 0; i < 3; ++i) {
            // allDisabled wins over the index; with the default -1 no index matches and all three
            // children are enabled.
            const bool on = !allDisabled && i != disabled;
            // The children are stacked at y 10, 60 and 110, each 40 high, which leaves the panel
            // free to the right of x 110.
            children_[i] = new Widget(panel_, 10, 10 + 50 * i, 100, 40, on);
            // Having the panel as parent is separate from being in its list of children; the tests
            // move the focus through this list.
            panel_->AddChild(children_[i]);
        }
        panel_->Show();
        Pump();
    }
    // The key goes to the panel's own window, whichever child has the focus, because the panel is
    // what moves the focus. The pump afterwards lets the move take effect before a test reads
    // Focus().
    void PanelKey(uint32_t code) {
        WndMsg m;
        m.type = MSG_KEYDOWN;
        m.windowId = panel_->windowId();
        m.param2 = code;
        registry_->Dispatch(m);
        Pump();
    }
    uint16_t Focus() { return mgr_->FocusWindowId(); }

    Panel* panel_ = nullptr;
    Widget* children_[3] = {};
};

// Codes 11 and 12 step forward and 10 and 13 step back. From child 2, code 12 wraps to 0, 10 wraps
// back to 2, 13 goes to 1 and 11 returns to 2.
TEST_F(PanelTest, FocusWrapsAroundTheList) {
    Make();
    EXPECT_EQ(Focus(), children_[0]->windowId());
    ASSERT_EQ(panel_->FocusChild(children_[2]), 1);
    Pump();
    PanelKey(12);
    EXPECT_EQ(Focus(), children_[0]->windowId());
    PanelKey(10);
    EXPECT_EQ(Focus(), children_[2]->windowId());
    PanelKey(13);
    EXPECT_EQ(Focus(), children_[1]->windowId());
    PanelKey(11);
    EXPECT_EQ(Focus(), children_[2]->windowId());
}

// Code 11 from child 0 would land on the disabled child 1. The move is dropped; it does not skip
// ahead to child 2, although that one is enabled.
TEST_F(PanelTest, ADisabledChildStopsTheMove) {
    Make(1);
    EXPECT_EQ(Focus(), children_[0]->windowId());
    PanelKey(11);
    EXPECT_EQ(Focus(), children_[0]->windowId());
    EXPECT_EQ(panel_->focusedChild(), children_[0]);
}

// With no child able to take the focus, the panel's window holds it and focusedChild() stays null,
// so callers must allow for null.
TEST_F(PanelTest, AllChildrenDisabledLeaveTheFocusOnThePanel) {
    Make(-1, true);
    EXPECT_EQ(Focus(), panel_->windowId());
    EXPECT_EQ(panel_->focusedChild(), nullptr);
}

TEST_F(PanelTest, ShowingAgainReturnsToTheLastFocusedChild) {
    Make();
    ASSERT_EQ(panel_->FocusChild(children_[1]), 1);
    Pump();
    panel_->Hide();
    Pump();
    // The focus is moved away on purpose; otherwise it could simply have stayed on child 1 and the
    // check after Show would prove nothing.
    WmSetFocus(kRootWindowId);
    Pump();
    panel_->Show();
    Pump();
    EXPECT_EQ(Focus(), children_[1]->windowId());
}

TEST_F(PanelTest, WithoutChildrenArrowsDoNothingAndBackCloses) {
    panel_ = new Panel(nullptr, 0, 0, 300, 200, true);
    panel_->Show();
    Pump();
    for (uint32_t k : {10u, 11u, 12u, 13u}) PanelKey(k);
    EXPECT_EQ(Focus(), panel_->windowId());
    // The id is read before code 2 is sent, since that key closes the panel and the pointer is
    // then no longer usable.
    const uint16_t id = panel_->windowId();
    PanelKey(2);
    EXPECT_EQ(registry_->FindByWindow(id), nullptr);
}

// With escape closing switched off, code 2 must leave the panel registered under its window id.
TEST_F(PanelTest, BackKeptWhenEscapeDoesNotClose) {
    Make();
    panel_->set_escape_closes(false);
    PanelKey(2);
    EXPECT_EQ(registry_->FindByWindow(panel_->windowId()), panel_);
}

// The probe (250, 150) lies right of the children, which end before x 110, so it shows the panel's
// own background.
TEST_F(PanelTest, PaintsWhite) {
    Make(-1, true);
    EXPECT_EQ(At(250, 150), 0xFFFF);
}

// ---- Text parts ------------------------------------------------------------------

TEST(TextPartsTest, MainPart) {
    // The second and third values bound the main part: 3 and 7 give start 3 and length 7 - 3 = 4.
    // A third value of 0 means the part runs to the end of the text. In the last row the start is
    // 2 + 1 = 3, which leaves 9 - 3 = 6.
    struct Case {
        TextParts parts;
        int32_t length, start, mainLength;
    } cases[] = {
        {{0, 3, 7, 2, 0, 0}, 9, 3, 4},
        {{0, 0, 0, 0, 0, 0}, 9, 0, 9},
        {{0, 0, 6, 3, 0, 0}, 9, 0, 6},
        {{0, 2, 0, 0, 2, 1}, 9, 3, 6},
    };
    for (const Case& c : cases) {
        const MainPart m = MainPartOf(&c.parts, c.length);
        EXPECT_EQ(m.start, c.start);
        EXPECT_EQ(m.length, c.mainLength);
    }
    // Without any parts the whole text is the main part.
    EXPECT_EQ(MainPartOf(nullptr, 5).length, 5);
}

// ---- Push buttons ------------------------------------------------------------------

class PushButtonTest : public ToolkitFixture {
protected:
    // The base set-up runs first because the widget below needs the toolkit it builds.
    void SetUp() override {
        ToolkitFixture::SetUp();
        // The screen under the buttons: the root takes no pen input.
        (new Widget(nullptr, 0, 0, 800, 480, true))->Show();
        Pump();
    }
    // Every button covers x 100 to 199 and y 100 to 139, so the tests tap its middle at (150,
    // 120). The caller destroys it before making another on the same spot.
    PushButton* Make(const char* text, bool enabled = true) {
        auto* b = new PushButton(nullptr, 100, 100, 100, 40, text, enabled);
        b->Show();
        clicks_.Watch(b);
        Pump();
        return b;
    }
    ClickCounter clicks_;
};

// A click needs press and release on the button, and leaving in between does no harm if the pen
// comes back. With keys, the release must carry the same code as the press: 1 followed by 2 gives
// no click.
TEST_F(PushButtonTest, PressAndClick) {
    struct Step {
        char kind;  // d down, u up, m move, k key down, K key up
        // For the key steps x holds the key code and y is unused.
        int32_t x, y;
    };
    struct Case {
        const char* name;
        bool enabled;
        std::vector<Step> steps;
        int clicks;
    } cases[] = {
        {"down up", true, {{'d', 150, 120}, {'u', 150, 120}}, 1},
        {"down leave enter up", true,
         {{'d', 150, 120}, {'m', 400, 300}, {'m', 150, 120}, {'u', 150, 120}}, 1},
        {"down leave up outside", true, {{'d', 150, 120}, {'m', 400, 300}, {'u', 400, 300}}, 0},
        {"key 1 then key 2 up", true, {{'k', 1, 0}, {'K', 2, 0}}, 0},
        {"key 1 down and up", true, {{'k', 1, 0}, {'K', 1, 0}}, 1},
        {"disabled", false, {{'d', 150, 120}, {'u', 150, 120}}, 0},
    };
    for (const Case& c : cases) {
        PushButton* b = Make("OK", c.enabled);
        // One counter serves all the buttons of the test, so it starts again for each case.
        clicks_.clicks = 0;
        WndMsg key;
        key.windowId = b->windowId();
        for (const Step& s : c.steps) {
            switch (s.kind) {
                case 'd': PenDown(s.x, s.y); break;
                case 'u': PenUp(s.x, s.y); break;
                case 'm': PenMove(s.x, s.y); break;
                case 'k':
                case 'K':
                    key.type = s.kind == 'k' ? MSG_KEYDOWN : MSG_KEYUP;
                    key.param2 = static_cast<uint32_t>(s.x);
                    registry_->Dispatch(key);
                    Pump();
                    break;
            }
        }
        EXPECT_EQ(clicks_.clicks, c.clicks) << c.name;
        // The button must end up released in the cases without a click too.
        EXPECT_FALSE(b->pressed()) << c.name;
        b->Destroy();
        Pump();
    }
}

TEST_F(PushButtonTest, DisabledPressIsRefusedButAButtonStillClicksAudibly) {
    // A static can be used by the hook lambda without a capture. It keeps its value if the test
    // runs again in the same process, which is why it is set to 0 separately.
    static int beeps = 0;
    beeps = 0;
    SetClickSoundHook([] { ++beeps; });
    // Gives Button an empty content routine, so the press behaviour is tested on the base class
    // without PushButton's drawing.
    struct Plain : Button {
        using Button::Button;
        void DrawContent(int32_t, int32_t, int32_t, int32_t) override {}
    };
    auto* b = new Plain(nullptr, 10, 10, 80, 30, "B", false);
    b->Show();
    clicks_.Watch(b);
    Pump();
    PenDown(20, 20);
    EXPECT_FALSE(b->pressed());
    PenUp(20, 20);
    EXPECT_EQ(clicks_.clicks, 0);
    // One press and release on a disabled button sounds once, though no click is reported.
    EXPECT_EQ(beeps, 1);
    // The hook outlives the test unless it is removed.
    SetClickSoundHook(nullptr);
}

// In a box 100 wide, a text of 40 is centred at (100 - 40) / 2 = 30, left aligned at a margin of
// 2, and right aligned at 100 - 40 - 2 = 58. An unknown value such as 7 falls back to x itself.
TEST_F(PushButtonTest, Alignment) {
    PushButton* b = Make("X");
    struct Case {
        int32_t hAlign, x;
    } cases[] = {{0, 30}, {1, 2}, {2, 58}, {7, 0}};
    for (const Case& c : cases) {
        b->hAlign = c.hAlign;
        EXPECT_EQ(b->AlignTextX(0, 100, 40), c.x) << c.hAlign;
    }
    b->hAlign = 0;
    EXPECT_EQ(b->AlignTextX(10, 100, 120), 10);  // wider than the box: at x
    b->hAlign = 2;
    EXPECT_EQ(b->AlignTextX(10, 100, 120), 10);
    // Vertically, 0 centres: (60 - 20) / 2 = 20. Value 1 puts the text at the top of the box.
    struct YCase {
        int32_t vAlign, y;
    } ycases[] = {{0, 20}, {3, 10}, {1, 0}};
    for (const YCase& c : ycases) {
        b->vAlign = c.vAlign;
        EXPECT_EQ(b->AlignTextY(0, 60, 20), c.y) << c.vAlign;
    }
}

// FitFont returns how many sizes it had to go down and puts the font back to the size it was
// given, so measuring never changes what is drawn later. A text must be narrower than the box, not
// equal to it, hence the + 1 in the widths.
TEST_F(PushButtonTest, FitFontStepsAndRestores) {
    PushButton* b = Make("MMMMMMMMMM");
    const int32_t f = b->font();
    b->SetFontSize(f, 20, 20);
    int32_t lines = 0;
    // Room for the whole text: no step, the font stays as it is.
    EXPECT_EQ(b->FitFont(10 * CharWidth(20) + 1, 40, f, 20, 20, &lines), 0);
    EXPECT_EQ(lines, 1);
    // Room only at the third size below: three steps, then back to 20.
    int32_t expected = 0;
    while (10 * CharWidth(20 - expected) >= 10 * CharWidth(17) + 1) ++expected;
    ASSERT_EQ(expected, 3) << "the stand-in face's advances changed";
    // Ten letters at sizes 20, 19 and 18 are too wide for a box made for size 17, so three steps
    // are taken.
    EXPECT_EQ(b->FitFont(10 * CharWidth(17) + 1, 40, f, 20, 20, &lines), 3);
    int32_t w = 0, h = 0;
    b->GetFontSize(f, &w, &h);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 20);
    // A box no text fits: the loop ends at the smallest cell width.
    EXPECT_EQ(b->FitFont(0, 40, f, 20, 20, &lines), 20 - kSmallestCellWidth);
    b->GetFontSize(f, &w, &h);
    EXPECT_EQ(w, 20);
}

// All lines share one font size. The first line fits at 20, the six-letter line forces the steps,
// and the shorter third line starts from that smaller size and adds none. The result is therefore
// the steps of the widest line, not a sum over the lines.
TEST_F(PushButtonTest, MultiLineFittingCarriesTheStepsOver) {
    PushButton* b = Make("MM\nMMMMMM\nMMM");
    const int32_t f = b->font();
    b->SetFontSize(f, 20, 20);
    int32_t lines = 0;
    const int32_t avail = 6 * CharWidth(18) + 1;
    int32_t expected = 0;
    while (6 * CharWidth(20 - expected) >= avail) ++expected;
    EXPECT_EQ(b->FitFont(avail, 90, f, 20, 20, &lines), expected);
    EXPECT_EQ(lines, 3);
}

TEST_F(PushButtonTest, LineLayout) {
    PushButton* b = Make("AB\nCD");
    const int32_t f = b->font();
    b->SetFontSize(f, 20, 20);
    EXPECT_EQ(b->DrawTextLines(0, 0, 200, 60, f), 30);  // lines at 5 and 30
    b->SetText("AB\nCD\nEF");
    Pump();
    EXPECT_EQ(b->DrawTextLines(0, 0, 200, 90, f), 60);  // lines at 10, 35 and 60
    b->SetText("AB\nCD\n");
    Pump();
    EXPECT_EQ(b->DrawTextLines(0, 0, 200, 90, f), 60);  // the line after the last feed
    b->SetText("AB\nCD\nEF");
    Pump();
    // Three lines of 20 need 60 and only 40 are there, so they are set without a gap at 100, 120
    // and 140 and run past the box.
    EXPECT_EQ(b->DrawTextLines(0, 100, 200, 40, f), 140);  // too low: pitch h0 from the top
}

// Pressing swaps the light and dark edge colours, so the same two pixels are read before and
// during the press. The button's bottom row is y 139.
TEST_F(PushButtonTest, PictureShowsPressAndFocus) {
    PushButton* b = Make("");
    // Idle: white light side at (101, 101), black dark side at the bottom.
    EXPECT_EQ(At(101, 101), 0xFFFF);
    EXPECT_EQ(At(150, 139), 0x0000);
    PenDown(150, 120);
    EXPECT_TRUE(b->pressed());
    EXPECT_EQ(At(101, 101), 0x0000);
    EXPECT_EQ(At(150, 139), 0xFFFF);
    EXPECT_EQ(At(150, 104), 0x0000);  // the focus frame
    PenUp(150, 120);
}

// The line count is the number of line feeds plus one and is worked out again by SetText. The text
// is neither shown nor pumped here, so both values must be right at once.
TEST_F(PushButtonTest, StaticTextCountsLines) {
    auto* t = new StaticText(nullptr, 0, 0, 100, 30, "a\nb\nc", true);
    EXPECT_EQ(t->lineCount(), 3);
    t->SetText("one");
    EXPECT_EQ(t->lineCount(), 1);
    EXPECT_EQ(t->length(), 3);
}

}  // namespace
}  // namespace nav::test
