// Pages, the page stack, the text-fitting service and the skin frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nav/ui/image_button.h"
#include "nav/ui/page.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

// Where deleted pages leave their names. It is global because a page's destructor has no other way
// to reach the fixture, and null while no page test is running.
std::vector<std::string>* gClosed = nullptr;

// A page that notes its deletion.
class NotedPage : public Page {
public:
    NotedPage(std::string name, bool withClose = false)
        : Page(nullptr, withClose, true), name_(std::move(name)) {}
    // Runs when the object is really deleted, which can be later than its removal from the page
    // stack. The tests use this to tell the two apart.
    ~NotedPage() override {
        if (gClosed != nullptr) gClosed->push_back(name_);
    }

private:
    std::string name_;
};

class PageTest : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        gClosed = &closed_;
    }
    void TearDown() override {
        while (GetPageCount() > 0) PopPage();
        // Popped pages are deleted here and still write to closed_, so gClosed may be cleared only
        // after this call.
        Pump();
        gClosed = nullptr;
        ToolkitFixture::TearDown();
    }
    // Returns the pages from bottom to top, so the last one is the top page. Names start again at
    // p0 on each call.
    std::vector<NotedPage*> Open(int n) {
        std::vector<NotedPage*> pages;
        for (int i = 0; i < n; ++i) {
            pages.push_back(new NotedPage("p" + std::to_string(i)));
            pages.back()->Show();
        }
        Pump();
        return pages;
    }
    std::vector<std::string> closed_;
};

TEST_F(PageTest, TheArrayGrowsOnePushBeforeItIsFull) {
    EXPECT_EQ(GetPageCapacity(), 0);
    // The array grows in steps of 5 as soon as a push fills it: the fifth page makes it 10 and the
    // tenth makes it 15, so a free slot is left after every push.
    const std::vector<int> capacities = {5, 5, 5, 5, 10, 10, 10, 10, 10, 15};
    for (size_t i = 0; i < capacities.size(); ++i) {
        // The constructor alone puts the page on the stack; Show isn't needed for that. TearDown
        // pops these pages.
        new NotedPage("p");
        EXPECT_EQ(GetPageCapacity(), capacities[i]) << i;
        EXPECT_EQ(GetPageCount(), static_cast<int>(i + 1));
    }
}

TEST_F(PageTest, ClosingAMiddlePageKeepsTheOrder) {
    std::vector<NotedPage*> p = Open(4);
    p[1]->Destroy();
    Pump();
    EXPECT_EQ(closed_, std::vector<std::string>{"p1"});
    EXPECT_EQ(GetPageCount(), 3);
    EXPECT_EQ(GetTopPage(), p[3]);
    // The gap left by p1 is closed, so p2 now sits directly below p3 and p0 below p2.
    EXPECT_EQ(GetPageBelowTop(), p[2]);
    PopPage();
    PopPage();
    EXPECT_EQ(GetTopPage(), p[0]);
    EXPECT_EQ(GetPageBelowTop(), nullptr);
}

TEST_F(PageTest, UnwindingToADepthAndToZero) {
    Open(3);
    // Remembers the depth of 3 so that only the two pages opened next are unwound.
    const int depth = GetPageCount();
    Open(2);
    while (GetPageCount() > depth) PopPage();
    Pump();
    // Pages go from the top down, so the later one is deleted first. Both names belong to the
    // second Open.
    EXPECT_EQ(closed_, (std::vector<std::string>{"p1", "p0"}));  // the two opened last
    EXPECT_EQ(GetPageCount(), 3);
    while (GetPageCount() > depth) PopPage();  // the same depth: nothing
    Pump();
    EXPECT_EQ(closed_.size(), 2u);
    while (GetPageCount() != 0) PopPage();
    // Emptying the stack gives the array back at once, though the last three pages are deleted
    // only by the Pump below.
    EXPECT_EQ(GetPageCapacity(), 0);
    EXPECT_EQ(GetTopPage(), nullptr);
    Pump();
    EXPECT_EQ(closed_.size(), 5u);
}

TEST_F(PageTest, PopOnAnEmptyStackChangesNothing) {
    EXPECT_EQ(PopPage(), 0);
    EXPECT_EQ(GetPageCount(), 0);
    EXPECT_EQ(GetPageCapacity(), 0);
}

TEST_F(PageTest, APoppedPageDeletedLaterLeavesNewerPagesAlone) {
    std::vector<NotedPage*> p = Open(2);
    // Takes p1 off the stack now but leaves its deletion to the next Pump. After that Pump p[1]
    // dangles.
    EXPECT_EQ(PopPage(), 1);
    // Pushed before the popped page's destroy message is dispatched.
    auto* later = new NotedPage("later");
    EXPECT_EQ(GetTopPage(), later);
    Pump();
    EXPECT_EQ(closed_, std::vector<std::string>{"p1"});
    EXPECT_EQ(GetPageCount(), 2);
    // The new page took the slot p1 had. Had the late deletion removed a page by position, this
    // one would have been lost.
    EXPECT_EQ(GetTopPage(), later);
    EXPECT_EQ(GetPageBelowTop(), p[0]);
}

TEST_F(PageTest, BackKeyClosesOnlyThroughPageAddChild) {
    auto* page = new NotedPage("page");
    auto* hooked = new Widget(page, 10, 10, 50, 50, true);
    auto* plain = new Widget(page, 100, 10, 50, 50, true);
    page->AddChild(hooked);
    // Calls the base class version directly, which skips what Page::AddChild adds for the back
    // key.
    page->Panel::AddChild(plain);
    page->Show();
    Pump();
    WndMsg back;
    back.type = MSG_KEYDOWN;
    back.param2 = kKeyBack;
    // The window id picks the widget that receives the key, so the same message can be sent first
    // to one child and then to the other.
    back.windowId = plain->windowId();
    registry_->Dispatch(back);
    Pump();
    EXPECT_TRUE(closed_.empty());
    back.windowId = hooked->windowId();
    registry_->Dispatch(back);
    Pump();
    EXPECT_EQ(closed_, std::vector<std::string>{"page"});
    EXPECT_EQ(GetPageCount(), 0);
}

TEST_F(PageTest, CloseButtonSitsInTheCornerAndSetsClosedByUser) {
    (new Widget(nullptr, 0, 0, 800, 480, true))->Show();
    auto* page = new NotedPage("page", true);
    page->Show();
    Pump();
    ASSERT_NE(page->closeButton(), nullptr);
    // 800 - 30 = 770 and 480 - 26 = 454 give the button's first pixel; the next check is its last.
    EXPECT_EQ(At(770, 454), FrameColour(13));  // 30 x 26 in the corner
    EXPECT_EQ(At(799, 479), FrameColour(13));
    page->SetCloseButtonState(false);
    EXPECT_FALSE(page->closeButton()->enabled());
    page->SetCloseButtonState(true);
    static bool byUser = false;
    page->AddMessageHook(MSG_DESTROY, nullptr,
                         [](void*, const WndMsg& m, intptr_t extra) -> int32_t {
                             (void)m;
                             // The flag has to be read in the destroy hook, because the page is
                             // gone once the release has been handled.
                             byUser = reinterpret_cast<Page*>(extra)->closedByUser;
                             return 0;
                         },
                         reinterpret_cast<intptr_t>(page));
    PenDown(785, 467);
    EXPECT_EQ(At(785, 467), FrameColour(14));
    PenUp(785, 467);
    EXPECT_TRUE(byUser);
    EXPECT_EQ(closed_, std::vector<std::string>{"page"});
}

TEST_F(PageTest, FitFontToText) {
    auto* page = new NotedPage("fit");
    // One pixel wider than ten characters, since a text must be narrower than the box to be left
    // alone.
    page->SetFitBox(10 * CharWidth(20) + 1, 30);
    page->SelectFitFont("VERA_SANS_N", 20, 20);
    int32_t w = 0, h = 0;
    const std::string fits = "MMMMMMMMMM";
    page->FitFontToText(fits.data(), static_cast<int32_t>(fits.size()), &w, &h);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 20);
    // The second line is the longer one: its width decides.
    const std::string two = "MMMMM\nMMMMMMMMMMMM";
    int32_t need = 0;
    while (12 * CharWidth(20 - need) >= page->fitWidth) ++need;
    page->FitFontToText(two.data(), static_cast<int32_t>(two.size()), &w, &h);
    EXPECT_EQ(w, 20 - need);
    EXPECT_EQ(h, 20);
    int32_t fw = 0, fh = 0;
    page->GetFontSize(page->fitFont, &fw, &fh);
    // Trying narrower cells changes the page's fit font itself, so its size must be back at 20
    // afterwards.
    EXPECT_EQ(fw, 20);  // restored
    // Exactly as wide as the box still shrinks.
    page->SetFitBox(10 * CharWidth(20), 30);
    page->FitFontToText(fits.data(), static_cast<int32_t>(fits.size()), &w, &h);
    EXPECT_LT(w, 20);
    // Nothing fits a box of 0: the cell stops at the smallest width.
    page->SetFitBox(0, 30);
    page->FitFontToText(fits.data(), static_cast<int32_t>(fits.size()), &w, &h);
    EXPECT_EQ(w, kSmallestCellWidth);
    int32_t mw = 0, mh = 0;
    page->SetFitBox(5, 30);
    page->MeasureFitText(fits.data(), 3, &mw, &mh);
    // Measuring reports the text's own width without limiting it to the box of 5, while the height
    // is that of the box.
    EXPECT_EQ(mw, 3 * CharWidth(20));
    EXPECT_EQ(mh, 30);
    page->ReleaseFitFont();
    EXPECT_EQ(page->fitFont, -1);
    EXPECT_EQ(page->fitWidth, 0);
}

// ---- Skin frames -------------------------------------------------------------------

class SkinTest : public ToolkitFixture {
protected:
    // Closes the current screen before opening the next, so canvas_ has to be set again after each
    // call.
    void Screen(int32_t w, int32_t h) {
        TearDown();
        SetUpScreen(w, h);
    }
    // A window the size of the screen that paints nothing itself.
    Widget* Canvas() {
        auto* w = new Widget(nullptr, 0, 0, width_, height_, true);
        w->Show();
        Pump();
        return w;
    }
    struct Probe {
        int32_t x, y, frame;  // frame -1: untouched, -2: black fill
    };
    // Fills the whole screen with a marker colour and draws one style over it, so a pixel that
    // still has the marker was not touched. The drawing goes straight to the screen without a
    // Pump. canvas_ must be set first.
    void Check(int32_t style, const std::vector<Probe>& probes) {
        std::fill(pixels_.begin(), pixels_.end(), 0x1234);
        DrawSkinFrame(canvas_, style);
        for (const Probe& p : probes) {
            const uint16_t expected =
                p.frame == -1 ? 0x1234 : (p.frame == -2 ? kBlack565 : FrameColour(p.frame));
            EXPECT_EQ(At(p.x, p.y), expected)
                << "style " << style << " at " << p.x << "," << p.y << " frame " << p.frame;
        }
    }
    Widget* canvas_ = nullptr;
};

// Frame sizes (fixture): 13 30x26, 17 9x11, 18 1x7, 19 12x13, 20 5x6,
// 21 4x6, 22 8x10, 23 1x5, 24 10x9, 28 14x15.
TEST_F(SkinTest, StylesOn480x272) {
    Screen(480, 272);
    canvas_ = Canvas();
    // Closed sides from 11 in steps of 6 below 230: the bottom row at 233.
    Check(0, {{0, 0, 17}, {9, 0, 18}, {467, 0, 18}, {468, 0, 19}, {0, 11, 20}, {475, 11, 21},
              {0, 232, 20}, {0, 233, 22}, {8, 238, 23}, {469, 238, 23}, {470, 233, 24},
              {479, 241, 24}, {0, 243, -1}, {100, 100, -1}});
    // Down to the page bottom: sides below 256, bottom row at 257.
    Check(2, {{0, 256, 20}, {0, 257, 22}, {470, 257, 24}, {100, 262, 23}, {0, 267, -1}});
    // Open: left below 261, right below 257, corner 28 at the screen corner.
    Check(1, {{476, 11, 21}, {0, 260, 20}, {0, 261, 22}, {466, 257, 28}, {479, 271, 28},
              {8, 266, 23}, {465, 266, 23}, {476, 251, 21}, {475, 251, -1}});
    // Style 5 leaves the top 30 rows alone, so its sides start at 30 + 11 = 41, but its bottom row
    // is where style 0 has it.
    Check(5, {{0, 29, -1}, {0, 30, 17}, {9, 30, 18}, {0, 41, 20}, {0, 233, 22}});
    // Style 7 has the top of style 5 and the corner of style 1, with the inside filled black.
    Check(7, {{100, 100, -2}, {8, 100, -2}, {0, 30, 17}, {0, 41, 20}, {466, 257, 28},
              {100, 29, -1}});
    Check(8, {{100, 100, -2}, {0, 257, 22}, {470, 257, 24}});
    Check(10, {{0, 87, -1}, {0, 88, 17}, {100, 120, -2}});
    // These numbers have no frame and must leave the screen as it was.
    for (int32_t style : {3, 4, 6, 11, -1}) Check(style, {{0, 0, -1}, {100, 100, -1}});
}

TEST_F(SkinTest, DividerOfStyleNine) {
    Screen(480, 272);
    // A Page instead of a plain canvas, because dividerX belongs to Page.
    auto* page = new Page(nullptr, false, true);
    page->Show();
    Pump();
    page->dividerX = 224;
    canvas_ = page;
    // From 0 + 7 - 6 = 1 every 6 below 272 + 6 - 7 - 26 = 245; the bottom
    // row (rows 238..242 of frame 23) is drawn over it.
    Check(9, {{224, 1, 20}, {228, 100, 20}, {224, 244, 20}, {224, 240, 23}, {0, 233, 22}});
}

TEST_F(SkinTest, StyleTenTopDependsOnTheScreen) {
    Screen(480, 234);
    // The top of style 10 is 72 at a height of 234, 88 at 272 and 150 at 480. Styles 5 and 7 share
    // 30 on the small screen but differ by one row here.
    canvas_ = Canvas();
    Check(10, {{0, 71, -1}, {0, 72, 17}});
    Screen(800, 480);
    canvas_ = Canvas();
    Check(10, {{0, 149, -1}, {0, 150, 17}});
    Check(5, {{0, 53, 17}});
    Check(7, {{0, 52, 17}});
}

TEST_F(SkinTest, WithoutTheImageSetEveryStyleEnds) {
    // Edge frames of size 0 give the side loops no step: they must not spin.
    canvas_ = Canvas();
    const int32_t menu = gMenuImageSet;
    gMenuImageSet = -1;
    // There is nothing to probe: the test passes if every call returns. The button drawn below has
    // no image set either.
    for (int32_t style : {0, 1, 2, 5, 7, 8, 9, 10}) DrawSkinFrame(canvas_, style);
    auto* b = new ImageButton(nullptr, 0, 0, 100, 20, -1, 1, true);
    b->SetImages(90, 90, 90, 90);
    b->Show();
    Pump();
    // The image set is global, so it is put back for the tests that follow.
    gMenuImageSet = menu;
}

TEST_F(SkinTest, NarrowWidgetStillGetsBothCorners) {
    auto* w = new Widget(nullptr, 0, 0, 15, 100, true);
    w->Show();
    Pump();
    canvas_ = w;
    // The corners are 9 and 12 wide and need 21 pixels where there are only 15. Column 9 must
    // still show the right one.
    Check(2, {{0, 0, 17}, {9, 0, 19}});
}

}  // namespace
}  // namespace nav::test
