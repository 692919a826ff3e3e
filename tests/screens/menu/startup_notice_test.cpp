// The start-up notices on the three screen sizes: the OK button and body
// layout, the body string per edition, the choice writing the vehicle-mode
// flag before the opener hears of the close, and the data-update marker
// (its parser, and the message it brings, once per page).
#include "nav/screens/menu/startup_notice.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/core/shared_state.h"
#include "nav/platform/device_fs.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/message_box.h"
#include "nav/ui/text_button.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

// Frame 155 is drawn at this size, so the choice rows' positions follow from it: rows 30 + 10 = 40
// apart, captions at x 30 + 55 = 85.
constexpr int32_t kRadioSize = 30;

// What the opener's hook saw.
struct CloseRecord {
    int calls = 0;
    intptr_t extra = 0;
    uint32_t type = 0;
    // Stays -1 if the hook was not called or there was no shared state, which sets it apart from
    // the flag's own 0 and 1.
    int vehicleMode = -1;
    static int32_t Hook(void* user, const WndMsg& msg, intptr_t extra) {
        auto* r = static_cast<CloseRecord*>(user);
        // Tests that don't care about the close pass a null opener but still give this hook.
        if (r == nullptr) return 0;
        ++r->calls;
        r->extra = extra;
        r->type = msg.type;
        // Read during the call and not after it, so a page that stored its choice after telling
        // the opener would leave the earlier value here.
        if (pgSharedState != nullptr) r->vehicleMode = pgSharedState->vehicleProfileSwitch.load();
        return 0;
    }
};

// SetUp prepares the globals but no screen; a test calls Screen for that, and may pair it with
// CloseScreen to go through several sizes. GoogleTest makes a new object for each test, so the
// shared state and the device root start fresh.
class StartupNoticeTest : public ToolkitFixture {
protected:
    void SetUp() override {
        gAppRecord.Reset();
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        previousState_ = pgSharedState;
        pgSharedState = &state_;
    }
    void TearDown() override {
        // The parser tests open no screen, and the looping tests have closed theirs by now, so
        // there may be nothing to take down.
        if (registry_ != nullptr) CloseScreen();
        // The global must let go of state_ before this object, and state_ with it, is destroyed.
        pgSharedState = previousState_;
        gAppRecord.Reset();
        platform::DeviceFs::ClearRoot();
    }
    // Pages go first, while the toolkit they stand on is still there, and the texts they show go
    // last.
    void CloseScreen() {
        while (GetPageCount() > 0) PopPage();
        // The qualified name matters: a plain TearDown() would reach the override above, which
        // calls CloseScreen again without end.
        ToolkitFixture::TearDown();
        FreeTextTable();
        SetStringArchivePath("");
    }

    // The fixture's "MENU" with the radio frame; the notice texts, with
    // the OK caption given.
    void Screen(int32_t w, int32_t h, const std::string& okCaption = "OK") {
        SetUpScreen(w, h);
        std::vector<ArchiveSet> sets = FixtureSets();
        // Index 155 needs 156 entries. Those between the fixture's own frames and 155 are
        // default-made and serve to give the radio frame its number.
        sets[0].frames.resize(156);
        sets[0].frames[155] = SolidFrame(kRadioSize, kRadioSize, FrameColour(155));
        // Without this reset, make_unique would build the new archive while the old one still
        // lived, and the old one's destructor would run after the new one's constructor.
        archive_.reset();
        archive_ = std::make_unique<ScopedArchive>(sets);
        // The global image sets came from the archive just replaced, so both are opened again from
        // the new one before any page uses them.
        gMenuImageSet = OpenImageSet("MENU");
        gCommonImageSet = OpenImageSet("COMMON");
        (new Widget(nullptr, 0, 0, w, h, true))->Show();
        Pump();

        cardbuilder::StringArcLanguage en;
        en.code = "en";
        en.region = "gb";
        // One more than the highest id set below, 241. Ids not set stay empty texts.
        en.resident[0].resize(242);
        en.resident[0][59] = "Notice";
        en.resident[0][162] = okCaption;
        en.resident[0][208] = "Truck";
        en.resident[0][221] = "Car";
        en.resident[0][238] = "Motorhome";
        en.resident[0][241] = "Caravan";
        en.resident[3].resize(54);
        en.resident[3][53] = "Update ready";
        // Two centred lines, the second half as wide.
        en.demand[0] = {"MMMMMMMM\nMMMM", "MMMMMMMM\nMMMM", "", "MMMMMMMM\nMMMM", "MMMMMMMM\nMMMM",
                        "MMMMMMMM\nMMMM"};
        // The same file under two names: a path below the temporary root here, a device path in
        // the next line. It has to exist before the language is chosen, 0 being the one language
        // written.
        root_.WriteFile("app/string.arc", cardbuilder::BuildStringArc({en}));
        SetStringArchivePath("\\app\\string.arc");
        SetUiLanguage(0);
    }

    // The white pixels' column range in rows [y0, y1) left of column x1;
    // {-1, -1} when there are none.
    std::pair<int32_t, int32_t> WhiteSpan(int32_t y0, int32_t y1, int32_t x1) const {
        // -1 marks "none yet". Rows are scanned one after another, so a later row may still move
        // either end: white at columns 7 to 9 in one row and 4 to 5 in the next gives {4, 9}.
        int32_t lo = -1, hi = -1;
        for (int32_t y = y0; y < y1; ++y) {
            for (int32_t x = 0; x < x1; ++x) {
                // Just the exact white counts; a pixel blended with the background is passed over.
                if (At(x, y) != kWhite565) continue;
                if (lo < 0 || x < lo) lo = x;
                hi = std::max(hi, x);
            }
        }
        // Both ends are inclusive: the second is the last white column, not the one after it. An
        // empty row range gives {-1, -1} too.
        return {lo, hi};
    }

    // These outlive TearDown, which still uses the root's and the state's globals.
    TempDir root_;
    SharedState state_;
    SharedState* previousState_ = nullptr;
};

// The button's numbers are y, least width, height and font size; the body's are font size and
// first y. 640x480 gets the button of the 320 wide screen but a body at 50: the 25 of 320x240
// already has the low-screen lift of 25 in it, while that button is not lifted. In these cases the
// caravan flag changes the body on the 480 wide screens and nothing else.
TEST(StartupNoticeLayout, OkButtonAndBodyPerScreen) {
    const struct {
        int32_t w, h;
        bool caravan;
        NoticeButtonLayout ok;
        NoticeBodyLayout body;
    } cases[] = {
        {800, 480, false, {350, 200, 60, 30}, {20, 80}},
        {800, 480, true, {350, 200, 60, 30}, {20, 80}},
        {480, 272, false, {200, 150, 49, 20}, {15, 60}},
        {480, 272, true, {200, 150, 49, 20}, {13, 35}},
        // Low screens: the button 30 pixels higher, the body 25.
        {480, 240, false, {170, 150, 49, 20}, {15, 35}},
        {480, 234, true, {170, 150, 49, 20}, {13, 10}},
        {320, 240, false, {180, 90, 49, 14}, {13, 25}},
        {320, 240, true, {180, 90, 49, 14}, {13, 25}},
        {640, 480, false, {180, 90, 49, 14}, {13, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " caravan=" << c.caravan);
        const NoticeButtonLayout ok = NoticeOkLayout(c.w, c.h);
        EXPECT_EQ(ok.y, c.ok.y);
        EXPECT_EQ(ok.minWidth, c.ok.minWidth);
        EXPECT_EQ(ok.height, c.ok.height);
        EXPECT_EQ(ok.fontSize, c.ok.fontSize);
        const NoticeBodyLayout body = NoticeBodyLayoutFor(c.w, c.h, c.caravan);
        EXPECT_EQ(body.fontSize, c.body.fontSize);
        EXPECT_EQ(body.y0, c.body.y0);
    }
}

// The vehicle byte gates the other two: with it 0, setting both editions still gives 8. With it 1,
// the caravan byte outranks the qumar byte, so both together give 12 and not 11.
TEST(StartupNoticeLayout, BodyStringPerEdition) {
    // Feature bytes: 434 vehicle functions, 435 and 439 the editions.
    const struct {
        uint8_t truck, qumar, caravan;
        int32_t at320, at480, at800;
    } cases[] = {
        {0, 0, 0, 7, 8, 8},  {0, 1, 1, 7, 8, 8},  {1, 0, 0, 7, 10, 10},
        {1, 1, 0, 7, 11, 11}, {1, 0, 1, 7, 12, 12}, {1, 1, 1, 7, 12, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.truck} << int{c.qumar} << int{c.caravan});
        // This test runs without the fixture, so it clears the global record itself, before each
        // case and once more at the end for the tests that follow.
        gAppRecord.Reset();
        gAppRecord.SetFeatureByte(434, c.truck);
        gAppRecord.SetFeatureByte(435, c.qumar);
        gAppRecord.SetFeatureByte(439, c.caravan);
        // A 320 wide screen gives the first argument back whatever the bytes. The wider ones add
        // 1, 3, 4 or 5; no case adds 2, and the third of the six bodies written in Screen is
        // empty.
        EXPECT_EQ(NoticeBodyIndex(7, 320), c.at320);
        EXPECT_EQ(NoticeBodyIndex(7, 480), c.at480);
        EXPECT_EQ(NoticeBodyIndex(7, 800), c.at800);
    }
    gAppRecord.Reset();
}

TEST_F(StartupNoticeTest, PageLayoutAndPaintPerScreen) {
    const struct {
        int32_t w, h;
        // The button's right edge stands 20 pixels from the screen's: 800 - 200 - 20 = 580, 480 -
        // 150 - 20 = 310, 320 - 90 - 20 = 210.
        int32_t okX, okY, okW, okH;
        int32_t titleBar, bodySize, y0;
    } cases[] = {
        {800, 480, 580, 350, 200, 60, 40, 20, 80},
        {480, 272, 310, 200, 150, 49, 30, 15, 60},
        {320, 240, 210, 180, 90, 49, 30, 13, 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        Screen(c.w, c.h);
        ShowStartupNotice(MSG_DESTROY, nullptr, &CloseRecord::Hook, 0);
        Pump();
        auto* page = dynamic_cast<StartupNoticePage*>(GetTopPage());
        // A failed ASSERT leaves the test at once and skips the CloseScreen at the loop's end;
        // TearDown then closes the screen.
        ASSERT_NE(page, nullptr);
        const ImageButton* ok = page->okButton();
        EXPECT_EQ(ok->x(), c.okX);
        EXPECT_EQ(ok->y(), c.okY);
        EXPECT_EQ(ok->width(), c.okW);
        EXPECT_EQ(ok->height(), c.okH);
        // Having no close button and having a hidden one both pass.
        EXPECT_EQ(page->closeButton() == nullptr || !page->closeButton()->IsShown(), true);

        // The title bar's white outline: its top row is y 1, its bottom row
        // the bar's height; black between it and the body (which on a
        // screen 240 high begins inside the bar).
        EXPECT_EQ(At(2, 0), kBlack565);
        EXPECT_EQ(At(2, 1), kWhite565);
        EXPECT_EQ(At(2, c.titleBar), kWhite565);
        EXPECT_EQ(At(2, c.titleBar + 1), kBlack565);
        // On 800x480 this looks at rows 41 to 79. On 320x240 the range runs from 31 to 25, so it
        // is empty and the answer is -1 without a look.
        EXPECT_EQ(WhiteSpan(c.titleBar + 1, c.y0, c.w).first, -1);
        // Two centred lines of s pixels from y0: eight and four characters.
        const int32_t cw = CharWidth(c.bodySize);
        // The max keeps the title bar's own white out: on 320x240 the first line covers rows 25 to
        // 37, of which 31 to 37 are looked at.
        const auto first = WhiteSpan(std::max(c.y0, c.titleBar + 1), c.y0 + c.bodySize, c.w);
        const auto second = WhiteSpan(c.y0 + c.bodySize, c.y0 + 2 * c.bodySize, c.w);
        ASSERT_NE(first.first, -1);
        ASSERT_NE(second.first, -1);
        // A line of n characters, centred, begins at (w - n * cw) / 2 and ends at (w + n * cw) /
        // 2. The tolerance is needed because ink does not fill a character's cell exactly and
        // WhiteSpan's end is the last white column.
        EXPECT_NEAR(first.first, (c.w - 8 * cw) / 2, 3);
        EXPECT_NEAR(first.second, (c.w + 8 * cw) / 2, 3);
        EXPECT_NEAR(second.first, (c.w - 4 * cw) / 2, 3);
        EXPECT_NEAR(second.second, (c.w + 4 * cw) / 2, 3);
        // Nothing below the two lines down to the button.
        EXPECT_EQ(WhiteSpan(c.y0 + 2 * c.bodySize + 2, c.okY, c.w).first, -1);
        // The next size builds its screen, archive and texts anew, so this one's must be gone
        // first.
        CloseScreen();
    }
}

TEST_F(StartupNoticeTest, LongOkCaptionWidensTheButton) {
    Screen(320, 240, "Understood, go on");
    ShowStartupNotice(MSG_DESTROY, nullptr, &CloseRecord::Hook, 0);
    Pump();
    auto* page = dynamic_cast<StartupNoticePage*>(GetTopPage());
    ASSERT_NE(page, nullptr);
    const int32_t font = fonts_->GetFont("VERA_SANS_B");
    // 14 is the OK font size for a 320 wide screen, as the layout test above has it; measuring at
    // another size would give a wrong expected width.
    fonts_->SetFontSize(font, 14, 14);
    int32_t tw = 0, th = 0;
    screen_.MeasureText("Understood, go on", 17, font, tw, th);
    fonts_->ReleaseFont(font);
    // Makes sure the caption really needs more than the least width of 90; otherwise the button
    // would keep 90 and the test would show no widening.
    ASSERT_GT(tw + 10, 90);
    EXPECT_EQ(page->okButton()->width(), tw + 10);
    // The button grows to the left: its right edge stays at 300, as with a short caption.
    EXPECT_EQ(page->okButton()->x(), 320 - (tw + 10) - 20);
}

TEST_F(StartupNoticeTest, OkClosesAndTheHookHearsIt) {
    Screen(480, 272);
    // The hook writes through this pointer, so the record has to outlive the page.
    CloseRecord record;
    ShowStartupNotice(MSG_DESTROY, &record, &CloseRecord::Hook, 77);
    Pump();
    EXPECT_EQ(GetPageCount(), 1);
    EXPECT_TRUE(pgTextTable->IsLoaded(0));
    const ImageButton* ok = static_cast<StartupNoticePage*>(GetTopPage())->okButton();
    Tap(ok->x() + 10, ok->y() + 10);
    Pump();
    // Exactly one call, so a close reported twice would fail as well as one not reported.
    EXPECT_EQ(record.calls, 1);
    EXPECT_EQ(record.extra, 77);
    EXPECT_EQ(record.type, static_cast<uint32_t>(MSG_DESTROY));
    EXPECT_EQ(GetPageCount(), 0);
    // The plain notice leaves the vehicle mode alone; the bodies' section
    // is given back with the page.
    EXPECT_EQ(state_.vehicleProfileSwitch.load(), 0);
    EXPECT_FALSE(pgTextTable->IsLoaded(0));
}

TEST_F(StartupNoticeTest, ChoiceLayoutPerScreen) {
    const struct {
        int32_t w, h, y, labelW, labelH;
    } cases[] = {
        {800, 480, 320, 300, 40},
        {480, 272, 190, 180, 30},
        // The captions end 4 pixels short of the OK button beside them.
        {320, 240, 160, 121, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        Screen(c.w, c.h);
        ShowChoiceNotice(MSG_DESTROY, nullptr, &CloseRecord::Hook, 0);
        Pump();
        auto* page = dynamic_cast<ChoiceNoticePage*>(GetTopPage());
        ASSERT_NE(page, nullptr);
        for (int i = 0; i < 2; ++i) {
            // The second row lies one radio height and a gap of 10 below the first: 320 and 360 on
            // 800x480.
            const int32_t y = c.y + i * (kRadioSize + 10);
            const ImageButton* b = page->choiceButton(i);
            EXPECT_EQ(b->x(), 50);
            EXPECT_EQ(b->y(), y);
            EXPECT_EQ(b->width(), kRadioSize);
            EXPECT_EQ(b->height(), kRadioSize);
            EXPECT_EQ(b->selectedMarkFrame, 52);
            const TextButton* l = page->choiceLabel(i);
            EXPECT_EQ(l->x(), kRadioSize + 55);
            EXPECT_EQ(l->y(), y + 3);
            // On 320x240 the caption runs from 85 to 85 + 121 = 206, and the OK button begins at
            // 210. The width matters there because the rows, at 160 and 200, share their height
            // with the button at 180 to 229.
            EXPECT_EQ(l->width(), c.labelW);
            EXPECT_EQ(l->height(), c.labelH);
        }
        // The first choice is set without a tap, so OK alone is a valid answer.
        EXPECT_EQ(page->choice(), 0);
        EXPECT_TRUE(page->choiceButton(0)->selected);
        EXPECT_TRUE(page->choiceLabel(0)->selected);
        EXPECT_FALSE(page->choiceButton(1)->selected);
        CloseScreen();
    }
}

// Every control of the choice notice as a rectangle on each screen size:
// inside the screen, none over another, the captions' measured extents
// (ascent and descent of the real face) inside their buttons and the
// body's last line above the first row.
TEST_F(StartupNoticeTest, ChoiceNoticeFitsEveryScreen) {
    struct Box {
        const char* name;
        int32_t x, y, w, h;
    };
    // Boxes are half-open, so one that ends exactly at the screen's width or height is still
    // inside.
    auto inside = [](const Box& b, int32_t w, int32_t h) { return b.x >= 0 && b.y >= 0 && b.x + b.w <= w && b.y + b.h <= h; };
    // Strict comparisons: boxes that merely touch do not overlap.
    auto overlap = [](const Box& a, const Box& b) {
        return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
    };
    const struct {
        int32_t w, h;
        // The body is painted by the page and has no widget to ask, so its place is restated here
        // and must be kept in step with the layout.
        int32_t bodySize, y0, lines;  // the fixture's body: two lines
    } cases[] = {
        {800, 480, 20, 80, 2},
        {480, 272, 15, 60, 2},
        {320, 240, 13, 25, 2},
        {320, 234, 13, 25, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        Screen(c.w, c.h);
        ShowChoiceNotice(MSG_DESTROY, nullptr, &CloseRecord::Hook, 0);
        Pump();
        auto* page = dynamic_cast<ChoiceNoticePage*>(GetTopPage());
        ASSERT_NE(page, nullptr);
        auto box = [](const char* name, const Widget* w) { return Box{name, w->x(), w->y(), w->width(), w->height()}; };
        // The body's box takes the full width, so a control reaching into its rows fails wherever
        // it stands. On 320x240 it covers rows 25 to 50, well above the first radio at 160.
        const std::vector<Box> boxes = {
            box("ok", page->okButton()),          box("radio 0", page->choiceButton(0)),
            box("radio 1", page->choiceButton(1)), box("caption 0", page->choiceLabel(0)),
            box("caption 1", page->choiceLabel(1)),
            {"body", 0, c.y0, c.w, c.lines * c.bodySize},
        };
        for (size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_TRUE(inside(boxes[i], c.w, c.h)) << boxes[i].name;
            // Starting at i + 1 compares each pair once and no box with itself: 15 pairs for the
            // six boxes.
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                EXPECT_FALSE(overlap(boxes[i], boxes[j])) << boxes[i].name << " over " << boxes[j].name;
            }
        }
        // The captions in their bold face: the widest, "Truck", and the OK.
        const int32_t bold = fonts_->GetFont("VERA_SANS_B");
        // The caption's font size is restated, not read from the page; if the page's size changes,
        // this has to follow or the measured extent means nothing.
        const int32_t c16 = c.w == 800 ? 24 : 16;
        fonts_->SetFontSize(bold, c16, c16);
        int32_t tw = 0, th = 0;
        screen_.MeasureText("Truck", 5, bold, tw, th);
        EXPECT_LE(tw, page->choiceLabel(0)->width());
        EXPECT_LE(th, page->choiceLabel(0)->height());
        fonts_->ReleaseFont(bold);
        CloseScreen();
    }
}

TEST_F(StartupNoticeTest, ChoiceSetsVehicleModeBeforeTheCloseIsHeard) {
    // Taps: none (choice 0), the second caption, the second caption and
    // then the first radio button.
    const struct {
        // False in the second place means the tap goes to the radio button itself.
        std::vector<std::pair<int, bool>> taps;  // (choice, on the caption)
        int expectedChoice;
        // The flag's value before the notice, chosen as the opposite of what the choice must
        // store: choice 0 stores 1, choice 1 stores 0. A page that stored nothing, or stored too
        // late, is therefore caught in each case.
        uint8_t before;
    } cases[] = {
        {{}, 0, 0},
        {{{1, true}}, 1, 1},
        {{{1, true}, {0, false}}, 0, 0},
        {{{1, false}}, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.taps.size());
        Screen(800, 480);
        state_.vehicleProfileSwitch.store(c.before);
        // A new record per case, so the call count starts at 0. CloseScreen runs before it goes
        // out of scope.
        CloseRecord record;
        ShowChoiceNotice(MSG_DESTROY, &record, &CloseRecord::Hook, 5);
        Pump();
        auto* page = static_cast<ChoiceNoticePage*>(GetTopPage());
        for (const auto& [choice, caption] : c.taps) {
            const Widget* w = caption ? static_cast<const Widget*>(page->choiceLabel(choice))
                                      : static_cast<const Widget*>(page->choiceButton(choice));
            Tap(w->x() + 5, w->y() + 5);
            // The tap's messages must be handled before the next tap, or before the choice is
            // read.
            Pump();
        }
        ASSERT_EQ(page->choice(), c.expectedChoice);
        EXPECT_TRUE(page->choiceButton(c.expectedChoice)->selected);
        EXPECT_TRUE(page->choiceLabel(c.expectedChoice)->selected);
        // Radio button and caption of a row change together, whichever of the two was tapped, and
        // the other row loses both marks.
        EXPECT_FALSE(page->choiceButton(1 - c.expectedChoice)->selected);
        EXPECT_FALSE(page->choiceLabel(1 - c.expectedChoice)->selected);
        const ImageButton* ok = page->okButton();
        Tap(ok->x() + 10, ok->y() + 10);
        Pump();
        EXPECT_EQ(record.calls, 1);
        EXPECT_EQ(record.extra, 5);
        // The flag is the choice turned round: the first row switches the vehicle mode on, the
        // second switches it off. This is the value the hook saw, not the one left afterwards.
        EXPECT_EQ(record.vehicleMode, c.expectedChoice == 0 ? 1 : 0);
        EXPECT_EQ(GetPageCount(), 0);
        CloseScreen();
    }
}

TEST_F(StartupNoticeTest, QumarCaptionJoinsTwoWords) {
    // Set before the notice is made, since its captions are read once it is up. The vehicle byte
    // stays 0, so the joined caption does not depend on it.
    gAppRecord.SetFeatureByte(435, 1);
    Screen(480, 272);
    ShowChoiceNotice(MSG_DESTROY, nullptr, &CloseRecord::Hook, 0);
    Pump();
    auto* page = static_cast<ChoiceNoticePage*>(GetTopPage());
    // Texts 241 and 238 with a slash between them.
    EXPECT_EQ(page->choiceLabel(0)->text(), u"Caravan/Motorhome");
    EXPECT_EQ(page->choiceLabel(1)->text(), u"Car");
}

// A marker is six digits, a semicolon, six digits, a semicolon and a 1, which makes 15 bytes; what
// follows them is ignored. Each rejected case but the short ones breaks one of these places.
TEST_F(StartupNoticeTest, UpdateMarkerParser) {
    const struct {
        const char* name;
        // A std::string keeps its length, so the case with a zero byte in place of the 4 is still
        // 15 bytes long and is refused for that byte, not for being short.
        std::string bytes;
        int expected;
    } cases[] = {
        {"well-formed", "123456;654321;1", 1},
        {"longer", "000000;999999;1 and more", 1},
        {"fourteen bytes", "123456;654321;", 0},
        {"last not 1", "123456;654321;2", 0},
        {"letter among digits", "12345a;654321;1", 0},
        {"second number letter", "123456;65432x;1", 0},
        {"separator", "123456,654321;1", 0},
        {"zero byte", std::string("123456;654321;1", 15).replace(3, 1, 1, '\0'), 0},
        {"empty", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        root_.WriteFile("update", c.bytes);
        EXPECT_EQ(ParseUpdateMarker("\\update"), c.expected);
        // The check gives the parser's answer for good and bad markers alike.
        EXPECT_EQ(CheckUpdateMarker("\\update"), c.expected);
    }
    EXPECT_EQ(ParseUpdateMarker("\\missing"), 0);
    // A folder exists under its name but has no bytes to read, and counts as no marker, like the
    // missing file above.
    std::filesystem::create_directories(root_.path() / "folder");
    EXPECT_EQ(ParseUpdateMarker("\\folder"), 0);
}

TEST_F(StartupNoticeTest, ReadOnlyMarkerIsNotTaken) {
    // Root is not held back by permission bits, so the file below would open and the test would
    // fail for no fault of the parser.
    if (geteuid() == 0) GTEST_SKIP() << "root opens read-only files for writing";
    const auto path = root_.WriteFile("update", std::string("123456;654321;1"));
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    // The content is well-formed, so the 0 comes from the mode alone: the parser wants a file it
    // may also write to.
    EXPECT_EQ(ParseUpdateMarker("\\update"), 0);
}

TEST_F(StartupNoticeTest, MarkerMessageOncePerPage) {
    root_.WriteFile("update", std::string("123456;654321;1\n"));
    // Must be set before the notice is shown, as the page looks for the marker by itself while the
    // messages are pumped.
    gAppRecord.paths.updateFolder = "\\update";
    Screen(480, 272);
    CloseRecord record;
    ShowStartupNotice(MSG_DESTROY, &record, &CloseRecord::Hook, 0);
    Pump();
    // The message box has come up over the notice, which stays below it.
    ASSERT_EQ(GetPageCount(), 2);
    auto* notice = dynamic_cast<StartupNoticePage*>(GetPageBelowTop());
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->markerCheckPending());
    auto* box = dynamic_cast<MessageBoxPage*>(GetTopPage());
    ASSERT_NE(box, nullptr);
    box->Close(1);
    Pump();
    // The notice again, painted without a second look at the marker.
    EXPECT_EQ(GetPageCount(), 1);
    EXPECT_EQ(GetTopPage(), notice);
    EXPECT_TRUE(notice->IsShown());
    // Forces another paint with the marker file still in place; a page that looked again would
    // bring a second box.
    notice->Invalidate();
    Pump();
    EXPECT_EQ(GetPageCount(), 1);
    // Closing the message box is not a close of the notice, so the opener has heard nothing yet.
    EXPECT_EQ(record.calls, 0);

    // A later notice looks again; without a marker nothing comes.
    notice->Destroy();
    Pump();
    ShowStartupNotice(MSG_DESTROY, nullptr, &CloseRecord::Hook, 0);
    Pump();
    // The file is still there after the first message, so a new page finds it and brings its own
    // box: the once-only rule belongs to the page, not to the marker.
    EXPECT_EQ(GetPageCount(), 2);
    while (GetPageCount() > 0) PopPage();
    Pump();
    // Removed after the pages are gone, so the last notice is the first to look without a marker.
    std::filesystem::remove(root_.path() / "update");
    ShowStartupNotice(MSG_DESTROY, nullptr, &CloseRecord::Hook, 0);
    Pump();
    EXPECT_EQ(GetPageCount(), 1);
}

}  // namespace
}  // namespace nav::test
