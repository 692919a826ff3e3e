// The route options page on the real UI loop: what it shows for the values
// it is opened with, the toggles, the via button that clears a set via
// point, the start button that always opens the select-a-point menu, the
// chain's answer closing every page above the page, the route menu, and the
// result: nothing for a page closed without confirmation, a copy of the
// values for a confirmed one, read any number of times and after the page is
// gone (under AddressSanitizer).
#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/platform/device_fs.h"
#include "nav/screens/route/route_options_page.h"
#include "nav/screens/route/route_options_request.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/link_ref_list.h"
#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/text_button.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {
namespace routeoptionstest {

LinkRef L(int16_t column, int16_t row, uint16_t word) { return LinkRef{column, row, word}; }

// Order counts: the same links in another order are not the same. The sizes are compared first, so
// b[i] stays in range when a is the longer list.
bool Same(const std::vector<LinkRef>& a, const std::vector<LinkRef>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!LinkRefEqual(a[i], b[i])) return false;
    return true;
}

// What the opener's destroy hook read.
struct OpenerSide {
    // Borrowed, and read by the hook, so it has to be set before the page is closed.
    RouteOptionsPage* page = nullptr;
    // 99 is neither of the two answers the tests expect (0 confirmed, -1 not confirmed), so a hook
    // that never ran cannot pass for either of them.
    int firstAnswer = 99;
    int secondAnswer = 99;
    RouteOptionsResult read;
    int hooks = 0;

    // Static because the hook is registered as a plain function with a user pointer, which carries
    // the OpenerSide. It runs on MSG_DESTROY, while the page object can still be asked for its
    // result; after the next pump the page is gone and the pointer must not be used.
    static int32_t OnClosed(void* user, const WndMsg&, intptr_t) {
        auto* self = static_cast<OpenerSide*>(user);
        ++self->hooks;
        self->firstAnswer = self->page->GetResult(&self->read);
        // A second read hands nothing over again.
        self->secondAnswer = self->page->GetResult(&self->read);
        return 0;
    }
};

class RouteOptionsTest : public ToolkitFixture {
protected:
    // Kept apart from Start so that the layout tests can run the same preparation at another
    // screen size.
    void SetUp() override { Start(800, 480); }

    // The order matters: the device root has to point into the temporary directory before the
    // archive is looked up there, and the makers are reset before the options page registers its
    // own, or the reset would remove it again.
    void Start(int32_t w, int32_t h) {
        SetUpScreen(w, h);
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        cardbuilder::StringArcLanguage en;
        en.code = "en";
        en.region = "gb";
        en.separator = ",";
        // Fills 300 entries with a dummy text, so that only the captions named below differ. A
        // further caption index has to stay under 300 or the vector must grow first.
        en.resident[0].resize(300, "t");
        en.resident[0][46] = "Route options";
        en.resident[0][80] = "Fastest";
        en.resident[0][81] = "Shortest";
        en.resident[0][82] = "Avoid motorways";
        en.resident[0][83] = "Avoid tolls";
        en.resident[0][84] = "Menu";
        en.resident[0][85] = "Via";
        en.resident[0][86] = "Start";
        en.resident[0][87] = "OK";
        root_.WriteFile("app/string.arc", cardbuilder::BuildStringArc({en}));
        // Drops a table loaded earlier, so that the texts come from the archive just written.
        FreeTextTable();
        SetStringArchivePath("\\app\\string.arc");
        SetUiLanguage(0);
        ResetPageMakers();
        RegisterRouteOptionsPage();
        for (const char* target : {"SelectPointMenu", "RouteMenuPage"}) {
            // Stands in for the real page and records how it was asked for. Both vectors grow
            // together here, so opened_[i] is the request that made openedPages_[i].
            SetPageMakerFor(target, [this](const PageRequest& request) -> Page* {
                opened_.push_back(request);
                auto* page = new Page(nullptr, true, true);
                openedPages_.push_back(page);
                return page;
            });
        }
        // The sink and the makers above capture this fixture, so TearDown has to take them away
        // before the fixture is destroyed.
        SetPageReportSink([this](std::string_view line) { lines_.emplace_back(line); });
    }

    void TearDown() override {
        // The toolkit goes down first, while the makers, the texts and the device root are still
        // in place; these are undone afterwards.
        ToolkitFixture::TearDown();
        SetPageReportSink({});
        ResetPageMakers();
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
    }

    // Fires the event on the widget itself instead of sending a press at its position, then pumps
    // so that posted work, such as a page closing, is done before the caller checks anything.
    void Click(Widget* w) {
        w->FireEvent("clicked", nullptr);
        Pump();
    }

    // Through the registry, as the openers make it.
    RouteOptionsPage* Open(const RouteOptionsRequest& request) {
        PageRequest r;
        r.target = "RouteOptionsPage";
        r.opener = "Test";
        // The any holds a copy of the request. The copy has its own via list but shares the result
        // object, which is how a test can still read the result through its own pointer after the
        // page is gone.
        r.data = request;
        auto* page = dynamic_cast<RouteOptionsPage*>(MakePage(r));
        // EXPECT and not ASSERT, since ASSERT returns without a value and this function returns a
        // pointer. The callers therefore check for null themselves.
        EXPECT_NE(page, nullptr);
        if (page != nullptr) page->Show();
        Pump();
        return page;
    }

    // The select-a-point menu's chain answering with these links.
    void AnswerChain(const PageRequest& menuRequest, const std::vector<LinkRef>& links) {
        // The pointer form of any_cast gives null for another type instead of throwing, so a wrong
        // request fails the next check.
        const auto* q = std::any_cast<SelectPointMenuRequest>(&menuRequest.data);
        ASSERT_NE(q, nullptr);
        // The list lives only for this call. The tests look at the page's links after it has
        // returned, so the page must have copied them by then.
        LinkRefList list;
        list.Assign(static_cast<int32_t>(links.size()), links.data());
        // Calls the handler as the last page of the chain would. The extra value taken from the
        // request is what tells the page whether the via or the start point was chosen.
        q->callback(q->user, "pos_selected", &list, q->extra);
        Pump();
    }

    TempDir root_;
    // A recorded page can make this vector reallocate, so a pointer into a request's data is good
    // only until the next click that opens something.
    std::vector<PageRequest> opened_;
    // Not owned: an entry dangles once its page has been closed and deleted.
    std::vector<Page*> openedPages_;
    std::vector<std::string> lines_;
};

// ---- What the page shows --------------------------------------------------------------

TEST_F(RouteOptionsTest, ShowsTheValuesItIsOpenedWith) {
    struct Case {
        uint8_t routeMenu, a;
        int8_t b, c;
        uint8_t d, via, start;
        bool kind0, kind1, bOn, cOn, menuEnabled, menuMark, viaMark, startMark;
    };
    // The second row, for example: route menu 1, A 1, B 1, C 0, D 1, via 1, start 0. So kind 1 is
    // lit and kind 0 is not, B is on, C is off, the menu button is enabled and marked, via is
    // marked and start is not.
    const Case cases[] = {
        {1, 0, 0, 0, 0, 0, 0, true, false, false, false, true, false, false, false},
        {1, 1, 1, 0, 1, 1, 0, false, true, true, false, true, true, true, false},
        // Any option A but 0 shows route kind 1.
        {1, 7, 0, 1, 0, 0, 1, false, true, false, true, true, false, false, true},
        // Without the route menu the button is disabled but still marks option D.
        {0, 0, 0, 0, 1, 0, 0, true, false, false, false, false, true, false, false},
    };
    for (const Case& k : cases) {
        RouteOptionsRequest rq;
        rq.routeMenu = k.routeMenu;
        rq.optionA = k.a;
        rq.optionB = k.b;
        rq.optionC = k.c;
        rq.optionD = k.d;
        rq.viaFlag = k.via;
        // Given in every row, also where the via flag is 0. Those rows expect no mark, so the mark
        // has to follow the flag and not the list.
        rq.viaLinks = {L(1, 1, 0x8001)};
        rq.startFlag = k.start;
        RouteOptionsPage* page = Open(rq);
        ASSERT_NE(page, nullptr);
        // Puts four inputs into one number to tell the rows apart: the rows give 100, 1111, 7100
        // and 10.
        SCOPED_TRACE(static_cast<int>(k.a) * 1000 + k.routeMenu * 100 + k.d * 10 + k.via);
        // An option has two buttons, the toggle and its caption, which must agree. Indexes 0 and 1
        // are the two route kinds, 2 is option B and 3 is option C.
        EXPECT_EQ(page->toggleButton(0)->selected, k.kind0);
        EXPECT_EQ(page->captionButton(0)->selected, k.kind0);
        EXPECT_EQ(page->toggleButton(1)->selected, k.kind1);
        EXPECT_EQ(page->captionButton(1)->selected, k.kind1);
        EXPECT_EQ(page->toggleButton(2)->selected, k.bOn);
        EXPECT_EQ(page->captionButton(2)->selected, k.bOn);
        EXPECT_EQ(page->toggleButton(3)->selected, k.cOn);
        EXPECT_EQ(page->captionButton(3)->selected, k.cOn);
        EXPECT_EQ(page->menuButton(0)->enabled(), k.menuEnabled);
        EXPECT_EQ(page->menuButton(0)->selected, k.menuMark);
        EXPECT_EQ(page->menuButton(1)->selected, k.viaMark);
        EXPECT_EQ(page->menuButton(2)->selected, k.startMark);
        page->Destroy();
        Pump();
    }
}

TEST_F(RouteOptionsTest, TogglesWriteOnlyZeroOrOneAndInvertTheOptions) {
    RouteOptionsRequest rq;
    // Neither 0 nor 1, so the clicks below show that a toggle writes its own value: A goes from 9
    // to 0, then to 1.
    rq.optionA = 9;
    RouteOptionsPage* page = Open(rq);
    ASSERT_NE(page, nullptr);
    Click(page->captionButton(0));
    EXPECT_EQ(page->optionA(), 0);
    EXPECT_TRUE(page->toggleButton(0)->selected);
    EXPECT_FALSE(page->toggleButton(1)->selected);
    Click(page->toggleButton(1));
    EXPECT_EQ(page->optionA(), 1);
    EXPECT_FALSE(page->captionButton(0)->selected);
    EXPECT_TRUE(page->captionButton(1)->selected);

    // B goes from 0 to 1 by the toggle and back to 0 by the caption: both buttons invert the same
    // value.
    Click(page->toggleButton(2));
    EXPECT_EQ(page->optionB(), 1);
    EXPECT_TRUE(page->captionButton(2)->selected);
    Click(page->captionButton(2));
    EXPECT_EQ(page->optionB(), 0);
    EXPECT_FALSE(page->toggleButton(2)->selected);
    Click(page->captionButton(3));
    EXPECT_EQ(page->optionC(), 1);
    EXPECT_TRUE(page->toggleButton(3)->selected);
    // The clicks on B and C left the route kind alone.
    EXPECT_EQ(page->optionA(), 1);
}

// ---- Via and start ----------------------------------------------------------------------

TEST_F(RouteOptionsTest, TheViaButtonClearsASetViaWithoutOpeningTheMenu) {
    RouteOptionsRequest rq;
    rq.viaFlag = 1;
    rq.viaLinks = {L(2, 3, 0x8004), L(2, 3, 0x4004)};
    RouteOptionsPage* page = Open(rq);
    ASSERT_NE(page, nullptr);
    Click(page->menuButton(1));
    EXPECT_TRUE(opened_.empty());
    EXPECT_EQ(page->viaFlag(), 0);
    EXPECT_FALSE(page->menuButton(1)->selected);
    EXPECT_TRUE(page->IsShown());

    // Now unset: the menu opens, asking for a link list, with the page's
    // handler and the via kind, and the page waits hidden.
    const int depth = GetPageCount();
    Click(page->menuButton(1));
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].target, "SelectPointMenu");
    EXPECT_EQ(opened_[0].argCount, 1);
    EXPECT_EQ(opened_[0].args[0], 0);
    const auto* q = std::any_cast<SelectPointMenuRequest>(&opened_[0].data);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->user, static_cast<void*>(page));
    EXPECT_EQ(q->extra, RouteOptionsPage::kViaPoint);
    // The page's depth equals the page count taken while it was on top. That is the count the
    // stack has to return to when an answer arrives.
    EXPECT_EQ(page->pageDepth(), depth);
    EXPECT_FALSE(page->IsShown());

    // The via point is bound on the menu itself too.
    LinkRefList list;
    const LinkRef one = L(4, 4, 0x8009);
    list.Assign(1, &one);
    // This event carries no extra value, unlike the callback in the request, so the binding on the
    // menu has to know by itself that the via point is meant.
    openedPages_[0]->FireEvent("pos_selected", &list);
    Pump();
    EXPECT_EQ(GetPageCount(), depth);
    EXPECT_TRUE(Same(page->viaLinks(), {one}));
    EXPECT_TRUE(page->IsShown());
}

TEST_F(RouteOptionsTest, TheChainsAnswerClosesEveryPageAboveAndTakesTheWholeViaListOrTheFirstStartLink) {
    RouteOptionsRequest rq;
    rq.startFlag = 1;
    rq.start = L(1, 1, 0x0001);
    RouteOptionsPage* page = Open(rq);
    ASSERT_NE(page, nullptr);
    const int depth = GetPageCount();

    const std::vector<LinkRef> via = {L(5, 6, 0x8010), L(5, 6, 0x4010), L(5, 7, 0x8002)};
    Click(page->menuButton(1));
    ASSERT_EQ(opened_.size(), 1u);
    // Two pages down the chain.
    new Page(nullptr, true, true);
    new Page(nullptr, true, true);
    // The menu and the two pages above. Constructing a Page already puts it on the stack, so the
    // bare new is enough.
    ASSERT_EQ(GetPageCount(), depth + 3);
    AnswerChain(opened_[0], via);
    EXPECT_EQ(GetPageCount(), depth);
    EXPECT_EQ(GetTopPage(), page);
    EXPECT_EQ(page->viaFlag(), 1);
    EXPECT_TRUE(Same(page->viaLinks(), via));
    EXPECT_TRUE(page->menuButton(1)->selected);
    EXPECT_TRUE(page->IsShown());

    // The start button opens the menu even with a start set; the new start
    // replaces the old one with its first link.
    Click(page->menuButton(2));
    ASSERT_EQ(opened_.size(), 2u);
    const auto* q = std::any_cast<SelectPointMenuRequest>(&opened_[1].data);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->extra, RouteOptionsPage::kStartPoint);
    // Of the two links the start keeps the one with word 0x8003; the second is dropped.
    AnswerChain(opened_[1], {L(8, 9, 0x8003), L(8, 9, 0x4003)});
    EXPECT_EQ(GetPageCount(), depth);
    EXPECT_EQ(page->startFlag(), 1);
    EXPECT_TRUE(LinkRefEqual(page->startLink(), L(8, 9, 0x8003)));
    EXPECT_TRUE(page->menuButton(2)->selected);
    // Choosing a start must not touch the via list taken before.
    EXPECT_TRUE(Same(page->viaLinks(), via));

    // An answer without links chooses nothing.
    Click(page->menuButton(2));
    ASSERT_EQ(opened_.size(), 3u);
    // The pages above still close, but the start stays at 8,9,0x8003 from the previous answer.
    AnswerChain(opened_[2], {});
    EXPECT_EQ(GetPageCount(), depth);
    EXPECT_TRUE(LinkRefEqual(page->startLink(), L(8, 9, 0x8003)));
    EXPECT_TRUE(page->IsShown());
}

TEST_F(RouteOptionsTest, AMenuThatClosesShowsThePageAgainAndAMissingOneNeverHidesIt) {
    RouteOptionsRequest rq;
    rq.routeMenu = 1;
    RouteOptionsPage* page = Open(rq);
    ASSERT_NE(page, nullptr);
    Click(page->menuButton(0));
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].target, "RouteMenuPage");
    EXPECT_EQ(opened_[0].opener, "RouteOptionsPage");
    EXPECT_FALSE(page->IsShown());
    openedPages_[0]->Destroy();
    Pump();
    EXPECT_TRUE(page->IsShown());

    // An empty maker makes the target unknown, so the click below opens nothing and the page has
    // no closing menu to bring it back.
    SetPageMakerFor("SelectPointMenu", {});
    Click(page->menuButton(2));
    // Compares the whole list, so opening the page and the route menu earlier must not have
    // reported anything either.
    EXPECT_EQ(lines_, std::vector<std::string>{"missing page=SelectPointMenu from=RouteOptionsPage"});
    EXPECT_TRUE(page->IsShown());
    EXPECT_EQ(page->startFlag(), 0);
}

// ---- The result --------------------------------------------------------------------------

TEST_F(RouteOptionsTest, ClosingWithoutConfirmingKeepsTheOpenersValuesEvenAfterAViaWasChosen) {
    RouteOptionsRequest rq;
    rq.optionA = 1;
    rq.optionB = 1;
    rq.viaFlag = 1;
    rq.viaLinks = {L(3, 3, 0x8001), L(3, 3, 0x4001)};
    const std::vector<LinkRef> openersList = rq.viaLinks;
    // A second owner of the result, taken before the page opens, so it can be read after the page
    // has closed.
    const std::shared_ptr<RouteOptionsResult> shared = rq.result;
    RouteOptionsPage* page = Open(rq);
    ASSERT_NE(page, nullptr);
    OpenerSide opener;
    opener.page = page;
    page->AddMessageHook(MSG_DESTROY, &opener, &OpenerSide::OnClosed, 0);

    Click(page->toggleButton(0));
    Click(page->menuButton(1));  // clears the via
    Click(page->menuButton(1));  // and chooses another
    ASSERT_EQ(opened_.size(), 1u);
    AnswerChain(opened_[0], {L(9, 9, 0x8007)});
    // The page did take the new via point, so only the missing confirmation keeps it from the
    // opener.
    ASSERT_EQ(page->viaLinks().size(), 1u);

    // Filled beforehand to show that an unconfirmed read leaves the caller's list as it was.
    opener.read.viaLinks = openersList;
    Click(page->closeButton());
    ASSERT_EQ(opener.hooks, 1);
    EXPECT_EQ(opener.firstAnswer, -1);
    EXPECT_EQ(opener.secondAnswer, -1);
    EXPECT_TRUE(Same(opener.read.viaLinks, openersList));
    EXPECT_EQ(shared->status, -1);
    EXPECT_TRUE(shared->viaLinks.empty());
    EXPECT_TRUE(Same(rq.viaLinks, openersList));
    // B was 1 when the page opened, yet the line says b=0: without confirmation none of the page's
    // values reach the shared result. A start that is not set prints as a dash.
    EXPECT_EQ(RouteOptionsResultLine(*shared), "options result=-1 a=0 b=0 c=0 d=0 via=0 start=-");
}

TEST_F(RouteOptionsTest, AConfirmedResultIsACopyThatSurvivesRepeatedReadsAndThePage) {
    RouteOptionsRequest rq;
    rq.optionA = 0;
    rq.optionC = 1;
    rq.optionD = 1;
    rq.viaFlag = 1;
    rq.viaLinks = {L(3, 3, 0x8001), L(3, 3, 0x4001)};
    const std::shared_ptr<RouteOptionsResult> shared = rq.result;
    RouteOptionsPage* page = Open(rq);
    ASSERT_NE(page, nullptr);
    OpenerSide opener;
    opener.page = page;
    page->AddMessageHook(MSG_DESTROY, &opener, &OpenerSide::OnClosed, 0);
    // The opener's previous list, replaced by the read.
    opener.read.viaLinks = {L(0, 0, 1), L(0, 0, 2), L(0, 0, 3)};

    Click(page->toggleButton(1));
    // Two clicks are needed: the first only clears the via point the page was opened with, the
    // second opens the menu as opened_[0].
    Click(page->menuButton(1));
    Click(page->menuButton(1));
    const std::vector<LinkRef> chosen = {L(6, 2, 0x8011), L(6, 2, 0x4011)};
    AnswerChain(opened_[0], chosen);
    Click(page->menuButton(2));
    AnswerChain(opened_[1], {L(7, 1, 0x4005)});

    Click(page->confirmButton());
    ASSERT_EQ(opener.hooks, 1);
    EXPECT_EQ(opener.firstAnswer, 0);
    EXPECT_EQ(opener.secondAnswer, 0);
    Pump();  // the page is deleted by now
    // The copy read in the hook and the shared object must hold the same values, though they are
    // separate objects.
    for (const RouteOptionsResult* r : {&opener.read, shared.get()}) {
        EXPECT_EQ(r->status, 0);
        EXPECT_EQ(r->optionA, 1);
        EXPECT_EQ(r->optionC, 1);
        EXPECT_EQ(r->optionD, 1);
        EXPECT_EQ(r->viaFlag, 1);
        EXPECT_TRUE(Same(r->viaLinks, chosen));
        EXPECT_EQ(r->startFlag, 1);
        EXPECT_TRUE(LinkRefEqual(r->start, L(7, 1, 0x4005)));
    }
    // The opener's own list was never the page's.
    EXPECT_TRUE(Same(rq.viaLinks, {L(3, 3, 0x8001), L(3, 3, 0x4001)}));
    // Makes the opener's copy three links long. The line below still says via=2, so the shared
    // list is not the same storage.
    opener.read.viaLinks.push_back(L(1, 2, 3));
    EXPECT_EQ(RouteOptionsResultLine(*shared), "options result=0 a=1 b=0 c=1 d=1 via=2 start=7,1,0x4005");
    ReportRouteOptionsResult(*shared);
    // The report goes through the page report sink, the same way as the missing-page line.
    EXPECT_EQ(lines_.back(), "options result=0 a=1 b=0 c=1 d=1 via=2 start=7,1,0x4005");
}

TEST_F(RouteOptionsTest, NumberArgumentsAloneOpenThePage) {
    PageRequest r;
    r.target = "RouteOptionsPage";
    // Four of these numbers are 1, and the checks below find four values set: the route menu, A, C
    // and D. With no data in the request there is no via list.
    r.args = {1, 1, 0, 1, 1, 0};
    r.argCount = 6;
    auto* page = dynamic_cast<RouteOptionsPage*>(MakePage(r));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->optionA(), 1);
    EXPECT_EQ(page->optionC(), 1);
    EXPECT_TRUE(page->menuButton(0)->enabled());
    EXPECT_TRUE(page->menuButton(0)->selected);
    EXPECT_FALSE(page->menuButton(1)->selected);
    RouteOptionsResult out;
    // Asked while the page is still open and unconfirmed, which answers the same as closing
    // without confirmation.
    EXPECT_EQ(page->GetResult(&out), -1);
}

// ---- Layout ------------------------------------------------------------------------------

struct LayoutCase {
    int32_t w, h;
    // The expected pixels of the confirm button and of the first bottom button; step is the
    // distance between the left edges of two neighbouring bottom buttons.
    int32_t confirmX, confirmY, confirmW, confirmH, bottomX, bottomY, bottomW, bottomH, step;
};

// Found by GoogleTest through the argument's namespace, so it has to stay beside LayoutCase.
// Without it a failing case is printed as raw bytes.
void PrintTo(const LayoutCase& k, std::ostream* os) { *os << k.w << "x" << k.h; }

class RouteOptionsLayoutTest : public RouteOptionsTest, public ::testing::WithParamInterface<LayoutCase> {
protected:
    // Replaces the 800x480 start instead of adding to it, so the screen is set up once, at the
    // size of the case.
    void SetUp() override { Start(GetParam().w, GetParam().h); }
};

TEST_P(RouteOptionsLayoutTest, TheBottomRowSitsUnderTheConfirmButton) {
    const LayoutCase& k = GetParam();
    RouteOptionsPage* page = Open(RouteOptionsRequest{});
    ASSERT_NE(page, nullptr);
    const ImageButton* ok = page->confirmButton();
    EXPECT_EQ(ok->x(), k.confirmX);
    EXPECT_EQ(ok->y(), k.confirmY);
    EXPECT_EQ(ok->width(), k.confirmW);
    EXPECT_EQ(ok->height(), k.confirmH);
    for (int32_t i = 0; i < 3; ++i) {
        const ImageButton* b = page->menuButton(i);
        // At 800x480 the left edges are 187, 323 and 459. The last button ends at 459 + 130 = 589,
        // inside the screen, and the step of 136 leaves 6 pixels between buttons.
        EXPECT_EQ(b->x(), k.bottomX + i * k.step);
        EXPECT_EQ(b->y(), k.bottomY);
        EXPECT_EQ(b->width(), k.bottomW);
        EXPECT_EQ(b->height(), k.bottomH);
        EXPECT_LE(b->x() + b->width(), k.w);
        EXPECT_LE(b->y() + b->height(), k.h);
    }
    // "Avoid motorways" does not fit its caption box at the initial size.
    EXPECT_LT(page->captionCell(), k.w >= 800 ? 24 : 14);
    // Shrinking the caption to fit must stop at a size that can still be drawn.
    EXPECT_GT(page->captionCell(), 0);
}

// In the three rows the confirm button ends above the bottom row: 250 + 57 = 307 against 337, 135
// + 34 = 169 against 179, and 125 + 30 = 155 against 165.
INSTANTIATE_TEST_SUITE_P(Screens, RouteOptionsLayoutTest,
                         ::testing::Values(LayoutCase{800, 480, 265, 250, 270, 57, 187, 337, 130, 107, 136},
                                           LayoutCase{480, 272, 160, 135, 160, 34, 110, 179, 76, 63, 82},
                                           LayoutCase{320, 240, 80, 125, 160, 30, 11, 165, 76, 60, 82}));

}  // namespace routeoptionstest
}  // namespace
}  // namespace nav::test
