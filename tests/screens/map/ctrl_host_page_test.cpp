// The control-host page: the hosted control made over the whole screen
// with the opener's arguments, the result the opener reads in its hook on
// the page's destroy message, and the page closing with its control.
#include <gtest/gtest.h>

#include <vector>

#include "toolkit_fixture.h"
#include "nav/screens/map/browse/ctrl_host_page.h"
#include "nav/ui/page.h"

namespace nav::test {
namespace {

class FakeBrowse final : public Widget, public HostedMapBrowse {
public:
    FakeBrowse(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h, const MapBrowseArgs& a)
        : Widget(parent, x, y, w, h, true), args(a) {}
    Widget* widget() override { return this; }
    // When cancelled it returns 0 and leaves all three outputs unwritten, so whatever the page
    // held before the call is what its opener sees. Otherwise it fills all three and returns 1.
    int GetPickedPosition(LinkRef* link, int32_t* nameId, MapPoint* point) override {
        if (cancelled) return 0;
        *link = picked;
        *nameId = pickedName;
        *point = pickedPoint;
        return 1;
    }
    void ShowLinkOverlay(int32_t count, const LinkRef* links, uint16_t colour, bool arrows) override {
        // The links are copied, so a test can still read them after the caller's array is gone. A
        // count of 0 with a null pointer gives an empty overlay.
        overlay.assign(links, links + count);
        overlayColour = colour;
        overlayArrows = arrows;
    }
    MapBrowseArgs args;
    bool cancelled = false;
    LinkRef picked;
    int32_t pickedName = -1;
    MapPoint pickedPoint;
    std::vector<LinkRef> overlay;
    uint16_t overlayColour = 0;
    bool overlayArrows = false;
};

class FakePointView final : public Widget {
public:
    FakePointView(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h, MapPoint c,
                  uint32_t s, int32_t hd)
        : Widget(parent, x, y, w, h, true), centre(c), scale(s), heading(hd) {}
    MapPoint centre;
    uint32_t scale;
    int32_t heading;
};

class FakeFactory final : public MapControlFactory {
public:
    // The factory keeps a plain pointer to the control and never deletes it. Tests use it to reach
    // the control the page made. It stays null until the page asks for a control, which is why the
    // tests assert on it before the first use.
    HostedMapBrowse* CreateMapBrowse(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h,
                                     const MapBrowseArgs& args) override {
        browse = new FakeBrowse(parent, x, y, w, h, args);
        return browse;
    }
    Widget* CreatePointView(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h, MapPoint c,
                            uint32_t s, int32_t hd) override {
        view = new FakePointView(parent, x, y, w, h, c, s, hd);
        return view;
    }
    FakeBrowse* browse = nullptr;
    FakePointView* view = nullptr;
};

// What the opener reads in its hook on the page's destroy message.
struct Outcome {
    // The starting values of 9 match nothing a page reports in these tests. A test that then reads
    // 0, -1 or an empty point knows that the hook ran and copied the page's fields.
    int closes = 0;
    uint8_t cancelled = 9;
    LinkRef link{9, 9, 9};
    int32_t nameId = 9;
    MapPoint point{9, 9};

    CtrlHostPage* page = nullptr;

    // The page is still alive while its destroy hooks run.
    static int32_t OnPageDestroyed(void* user, const WndMsg&, intptr_t) {
        // The fields are copied here because the page can't be read once it has closed. The count
        // of calls shows that the page was destroyed once and not twice.
        auto* self = static_cast<Outcome*>(user);
        CtrlHostPage* page = self->page;
        ++self->closes;
        self->cancelled = page->cancelled;
        self->link = page->pickedLink;
        self->nameId = page->pickedNameId;
        self->point = page->pickedPoint;
        return 0;
    }
    // Must be called before the destroy message is handled, or the hook misses it and closes stays
    // 0. The page pointer is stored first because the hook reads the result through it.
    void Watch(CtrlHostPage* p) {
        page = p;
        p->AddMessageHook(MSG_DESTROY, this, &OnPageDestroyed, 0);
    }
};

class CtrlHostPageTest : public ToolkitFixture {
protected:
    void SetUp() override {
        SetUpScreen(480, 272);
        // The factory is set globally and points to a member of this fixture, so TearDown has to
        // take it back before the fixture dies.
        SetMapControlFactory(&factory);
    }
    void TearDown() override {
        // The factory goes first, so nothing done while closing can reach it. Pages a test left
        // open are popped next, while the outcome their hooks write to still exists and before the
        // toolkit itself is torn down.
        SetMapControlFactory(nullptr);
        while (GetPageCount() > 0) PopPage();
        ToolkitFixture::TearDown();
    }
    // Opens a page on a browse control and pumps the messages, so that on return the control
    // exists and is shown. The hook is added before Show, so no way of closing can go unseen.
    CtrlHostPage* OpenBrowse() {
        MapBrowseArgs args;
        // Each argument differs from the others, so two fields swapped on the way to the control
        // would show.
        args.mode = 2;
        args.pickKind = 4;
        args.centre = MapPoint{120, -45};
        args.scale = 20000;
        args.heading = 30;
        args.searchEnabled = true;
        args.resultExtra = 77;
        auto* page = new CtrlHostPage(nullptr, args);
        outcome.Watch(page);
        page->Show();
        Pump();
        return page;
    }
    FakeFactory factory;
    Outcome outcome;
};

TEST_F(CtrlHostPageTest, TheControlCoversTheScreenWithTheOpenersArguments) {
    CtrlHostPage* page = OpenBrowse();
    ASSERT_NE(factory.browse, nullptr);
    EXPECT_EQ(page->control(), factory.browse);
    EXPECT_EQ(GetTopPage(), page);
    WndRect r;
    factory.browse->GetRect(&r);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.width, 480);
    EXPECT_EQ(r.height, 272);
    EXPECT_EQ(factory.browse->args.mode, 2);
    EXPECT_EQ(factory.browse->args.pickKind, 4);
    EXPECT_EQ(factory.browse->args.centre, (MapPoint{120, -45}));
    EXPECT_EQ(factory.browse->args.scale, 20000u);
    EXPECT_EQ(factory.browse->args.heading, 30);
    EXPECT_TRUE(factory.browse->args.searchEnabled);
    EXPECT_EQ(factory.browse->args.resultExtra, 77);
    // The control needs the focus, since keys such as Back are handled through it.
    EXPECT_EQ(page->focusedChild(), factory.browse);
    EXPECT_TRUE(factory.browse->IsShown());
    EXPECT_FALSE(busyOn_);
    // Fresh result fields.
    EXPECT_EQ(page->cancelled, 0);
    EXPECT_EQ(page->pickedNameId, -1);
    EXPECT_EQ(page->pickedPoint, MapPoint{});
    EXPECT_EQ(page->pickedLink.word, 0);
}

TEST_F(CtrlHostPageTest, TheCloseButtonGivesCancelledAndUntouchedFields) {
    OpenBrowse();
    factory.browse->cancelled = true;
    factory.browse->picked = LinkRef{1, 1, 5};  // never read
    // Destroying the control stands for its close button: the page has to notice, ask the control
    // for its result and then close itself during the pump.
    factory.browse->Destroy();
    Pump();
    EXPECT_EQ(outcome.closes, 1);
    EXPECT_EQ(outcome.cancelled, 1);
    // The hook has replaced the 9s with the page's own starting values, because a cancelled
    // control wrote nothing over them.
    EXPECT_EQ(outcome.nameId, -1);
    EXPECT_EQ(outcome.point, MapPoint{});
    EXPECT_EQ(outcome.link.column, 0);
    EXPECT_EQ(outcome.link.row, 0);
    EXPECT_EQ(outcome.link.word, 0);
    EXPECT_EQ(GetPageCount(), 0);
}

TEST_F(CtrlHostPageTest, AnUnnamedRoadGivesNameIdMinusOneWithItsLink) {
    OpenBrowse();
    // The negative column and a word with its top bit set check that neither loses its sign or
    // width on the way: held in a signed 16-bit field, 0x8012 would read back negative.
    factory.browse->picked = LinkRef{-3, 7, 0x8012};
    factory.browse->pickedName = -1;
    factory.browse->pickedPoint = MapPoint{-500, 800};
    factory.browse->Destroy();
    Pump();
    EXPECT_EQ(outcome.closes, 1);
    // The name is -1 here and after a cancel alike, so an opener has to look at the cancelled flag
    // to tell an unnamed road from no pick.
    EXPECT_EQ(outcome.cancelled, 0);
    EXPECT_EQ(outcome.nameId, -1);
    EXPECT_EQ(outcome.link.column, -3);
    EXPECT_EQ(outcome.link.row, 7);
    EXPECT_EQ(outcome.link.word, 0x8012);
    EXPECT_EQ(outcome.point, (MapPoint{-500, 800}));
}

TEST_F(CtrlHostPageTest, TheBackKeyOnTheControlClosesWithTheResult) {
    OpenBrowse();
    factory.browse->picked = LinkRef{2, 2, 0x4001};
    factory.browse->pickedName = 314;
    WndMsg back;
    back.type = MSG_KEYDOWN;
    back.param2 = kKeyBack;
    // The key is addressed to the control's window, not the page's, so this covers the path from a
    // key on the child to the page closing with the pick.
    back.windowId = factory.browse->windowId();
    registry_->Dispatch(back);
    Pump();
    EXPECT_EQ(outcome.closes, 1);
    EXPECT_EQ(outcome.cancelled, 0);
    EXPECT_EQ(outcome.nameId, 314);
    EXPECT_EQ(outcome.link.word, 0x4001);
    EXPECT_EQ(GetPageCount(), 0);
}

TEST_F(CtrlHostPageTest, LinkOverlayGoesToTheControl) {
    CtrlHostPage* page = OpenBrowse();
    // Both links share column and row and differ only in their word, so reading the second one
    // checks the count and the order.
    const LinkRef links[] = {{1, 2, 0x8003}, {1, 2, 0x8004}};
    page->ShowLinkOverlay(2, links, 0xF800, true);
    ASSERT_EQ(factory.browse->overlay.size(), 2u);
    EXPECT_EQ(factory.browse->overlay[1].word, 0x8004);
    EXPECT_EQ(factory.browse->overlayColour, 0xF800);
    EXPECT_TRUE(factory.browse->overlayArrows);
}

TEST_F(CtrlHostPageTest, ClosingThePointViewClosesThePageWithoutResult) {
    // This constructor takes a centre, scale and heading in place of browse arguments, and the
    // page then hosts a point view and has no browse control.
    auto* page = new CtrlHostPage(nullptr, MapPoint{10, 20}, 5000, 90);
    outcome.Watch(page);
    page->Show();
    Pump();
    ASSERT_NE(factory.view, nullptr);
    EXPECT_EQ(factory.view->centre, (MapPoint{10, 20}));
    EXPECT_EQ(factory.view->scale, 5000u);
    EXPECT_EQ(factory.view->heading, 90);
    EXPECT_EQ(page->browse(), nullptr);
    page->ShowLinkOverlay(0, nullptr, 0, false);  // no browse control: nothing
    factory.view->Destroy();
    Pump();
    EXPECT_EQ(outcome.closes, 1);
    // A point view has no pick to ask for, so closing it is not a cancel: the flag stays 0 and the
    // name stays -1.
    EXPECT_EQ(outcome.cancelled, 0);
    EXPECT_EQ(outcome.nameId, -1);
    EXPECT_EQ(GetPageCount(), 0);
}

TEST_F(CtrlHostPageTest, WithoutAControlThePageClosesAsCancelled) {
    SetMapControlFactory(nullptr);
    auto* page = new CtrlHostPage(nullptr, MapBrowseArgs{});
    // The page is watched only after its constructor has returned and is never shown, yet the hook
    // must still count one close. The page therefore has to put off closing until messages are
    // pumped; closing inside the constructor would leave closes at 0.
    outcome.Watch(page);
    Pump();
    EXPECT_EQ(outcome.closes, 1);
    EXPECT_EQ(outcome.cancelled, 1);
    EXPECT_EQ(GetPageCount(), 0);
}

}  // namespace
}  // namespace nav::test
