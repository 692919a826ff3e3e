// The nearby-objects page on the real loop with the virtual clock, over a
// small grid card and a collector that only does what the test says:
// how a run ends (the 200th row, the 51st tick, a done collector, the
// close button) with the bar, the timer and the collector as they must be
// then; nothing starting while the route worker has a request pending;
// a row's position page with the feature's title and phone, and the
// collector resumed when it closes, but never one whose run has ended.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "nav/core/shared_state.h"
#include "nav/platform/device_fs.h"
#include "nav/screens/destination/location_detail_page.h"
#include "nav/screens/destination/nearby_collector.h"
#include "nav/screens/destination/nearby_objects_page.h"
#include "nav/screens/route/route_services.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/feature_table.h"
#include "nav/test/route_card.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/info_labels.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/text_label.h"
#include "nav/ui/ui_clock.h"
#include "nav/ui/wnd_mgr.h"
#include "nav/userdata/settings.h"
#include "page_test_fakes.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {
namespace nearbypage {

// What the page asked of its collector; the rows it adds go into the
// page's list through the attached view, as the real collector's do.
struct CollectorLog {
    int starts = 0, stops = 0, cancels = 0, pauses = 0, resumes = 0;
    uint16_t category = 0;
    bool done = false;
};

// Stands in for the collector without a thread: it counts the page's calls in the log, and rows
// come in only when the page hands it a posted feature through AddRow. The log is not owned and
// must outlive the collector.
class ScriptedCollector final : public NearbyCollector {
public:
    explicit ScriptedCollector(CollectorLog* log) : log_(log) {}
    // AttachView passes ownership of the view here, so a view that was never detached is deleted
    // with the collector.
    ~ScriptedCollector() override { delete view_; }

    // Keeps the category alone. The other arguments are ignored, so no engine, tables or arenas
    // are needed behind them.
    int Init(const std::array<uint16_t, 5>&, int32_t, uint16_t categoryCode, MapDb*, search::FeatureTable*,
             search::CategoryIndex*, const RouteCostTables*, NaviEngine*, MemArena*, MemArena*, uint16_t,
             uint32_t) override {
        log_->category = categoryCode;
        return 0;
    }
    void Start() override { ++log_->starts; }
    int AttachView(search::ResultView* view) override {
        view_ = view;
        return 1;
    }
    // Deletes the view only if it is the attached one. Clearing view_ keeps the destructor from
    // deleting it a second time, and makes a later AddRow skip the list.
    int DetachView(search::ResultView* view) override {
        if (view == view_) {
            delete view_;
            view_ = nullptr;
        }
        return 0;
    }
    // Gives the same made-up record for each row added so far, apart from the name, which carries
    // the zero-based row: row 1 reads "ADLER 1". The feature number of the hit plays no part. A
    // row outside the hits gives -1.
    int ReadRecord(int32_t row, search::FeatureRecord* out) override {
        if (row < 0 || row >= static_cast<int32_t>(hits_.size())) return -1;
        *out = search::FeatureRecord{};
        out->tileX = 0;
        out->tileY = 0;
        out->link = 0;
        out->pointX = 2100;
        out->pointY = 2000;
        out->side = 2;
        const std::u16string name = u"ADLER " + Utf8ToUtf16String(std::to_string(row));
        std::copy(name.begin(), name.end(), out->name.begin());
        // The copy writes no terminator, so the length field says where the name ends.
        out->nameLength = static_cast<uint8_t>(name.size());
        const std::u16string phone = u"+49 30 1234567";
        std::copy(phone.begin(), phone.end(), out->phone.begin());
        out->phoneLength = static_cast<uint8_t>(phone.size());
        return 0;
    }
    int Cancel() override {
        ++log_->cancels;
        return 0;
    }
    int Stop() override {
        ++log_->stops;
        return 0;
    }
    void Pause() override { ++log_->pauses; }
    void Resume() override { ++log_->resumes; }
    bool IsDone() override { return log_->done; }
    // With no worker thread there is never anything to wait for.
    bool IsBusy() override { return false; }
    // Takes each hit, with no duplicate check and no 200-row limit, so an end at the 200th row
    // must come from the page. The list text counts from one: the first hit shows "row 1" while
    // its record is row 0.
    int AddRow(const NearbyRowReaders&, int, bool, const NearbyHit& hit) override {
        hits_.push_back(hit);
        if (view_ != nullptr) view_->SetChildTextUtf8(0, ("row " + std::to_string(hits_.size())).c_str(), nullptr);
        return 0;
    }

private:
    CollectorLog* log_;
    search::ResultView* view_ = nullptr;
    std::vector<NearbyHit> hits_;
};

// A route worker that does nothing but report the pending kind a test sets. The default 0 lets a
// run start; the value must be set before the page opens.
class PendingWorker final : public RouteCalculator {
public:
    int Request(int32_t, RouteRequest*, uint16_t, uint32_t, uint16_t) override { return 0; }
    int Cancel() override { return 0; }
    int32_t GetPendingKind() override { return pending; }
    int32_t pending = 0;
};

class NearbyObjectsPageTest : public ToolkitFixture {
protected:
    void SetUp() override {
        SetUpScreen(800, 480);
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        cardbuilder::StringArcLanguage en = TestLanguage("m");
        en.resident[2] = {"unnamed road", "", "Position", "", "", "", "", "Unknown address"};
        InstallStringArc(root_, en);
        // The map origin is a global, so its value from before the card is opened is kept and put
        // back in TearDown.
        savedOrigin_ = gMapOrigin;
        grid_ = MakeGrid(3, 3);
        ASSERT_TRUE(card_.Open(grid_.g));
        RoutePageServices s;
        s.db = &card_.db();
        s.worker = &worker_;
        s.settings = &settings_;
        s.state = &state_;
        SetRoutePageServices(s);
        SetPageReportSink([this](std::string_view line) { lines_.emplace_back(line); });
        // Each page gets a collector of its own, but all of them write to the fixture's one log.
        NearbyObjectsPage::SetCollectorMaker(
            [this] { return std::unique_ptr<NearbyCollector>(new ScriptedCollector(&log_)); });
    }

    // The toolkit goes down first, while the services, the report sink and the texts are still
    // installed. The collector maker and the sink capture this fixture, so they must be cleared
    // before it is destroyed.
    void TearDown() override {
        ToolkitFixture::TearDown();
        NearbyObjectsPage::SetCollectorMaker({});
        SetPageReportSink({});
        ResetPageMakers();
        SetRoutePageServices(RoutePageServices{});
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
        gMapOrigin = savedOrigin_;
    }

    // Pumps after Show, so that the messages of opening are handled before a test looks at the
    // page.
    NearbyObjectsPage* Open() {
        page_ = new NearbyObjectsPage(nullptr, nullptr, u"Hotels", 6);
        page_->Show();
        Pump();
        return page_;
    }

    // A reached feature as the collector's worker posts it.
    void Post(uint32_t feature, uint32_t metres) {
        WndMsg m;
        m.type = NearbyObjectsPage::kObjectMessage;
        m.windowId = page_->windowId();
        m.param1 = feature;
        m.param2 = metres;
        // Goes through the message queue and not straight to AddRow, so the page's own handling of
        // a feature is what gets tested.
        ASSERT_NE(WmPostMessage(&m), 0);
        Pump();
    }

    // Advances one timer period at a time and pumps after each, so the page has handled one tick
    // before the next falls due.
    void Tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            clock_.Advance(NearbyObjectsPage::kProgressMs);
            Pump();
        }
    }

    std::vector<std::string> Lines(std::string_view prefix) const { return LinesStartingWith(lines_, prefix); }

    // The run has ended as every end leaves it: bar at 0, no timer,
    // collector stopped once.
    void ExpectEnded(const char* reason, int rows) {
        EXPECT_EQ(page_->titleLabel->percent, 0);
        EXPECT_EQ(page_->timerSlot(), -1);
        EXPECT_EQ(clock_.TimerCount(), 0);
        // Comparing the whole list also shows that the end was reported just once. The count of
        // stops is not checked here; tests with the scripted collector compare log_.stops
        // themselves.
        EXPECT_EQ(Lines("nearby end"),
                  std::vector<std::string>{"nearby end rows=" + std::to_string(rows) + " reason=" + reason});
    }

    // Declared before scopedClock_, which holds its address, so it is built first and destroyed
    // last.
    VirtualUiClock clock_;
    ScopedUiClock scopedClock_{&clock_};
    TempDir root_;
    Grid grid_;
    RouteCard card_;
    MapOrigin savedOrigin_;
    PendingWorker worker_;
    Settings settings_{nullptr, 88, 98, 6, 5241, 0, 1, 10, 0};
    SharedState state_;
    CollectorLog log_;
    std::vector<std::string> lines_;
    NearbyObjectsPage* page_ = nullptr;
};

TEST_F(NearbyObjectsPageTest, StartsTheCollectorAndTheBarAndReportsEachRow) {
    Open();
    EXPECT_EQ(log_.starts, 1);
    EXPECT_GE(page_->timerSlot(), 0);
    EXPECT_EQ(clock_.TimerCount(), 1);
    EXPECT_EQ(pgNearbyCollector, page_->collector());
    EXPECT_TRUE(page_->titleLabel->percentBar);
    Post(17, 950);
    Post(4, 1200);
    EXPECT_EQ(page_->resultList->GetCount(), 2);
    const std::vector<std::string> rows = Lines("nearby row=");
    ASSERT_EQ(rows.size(), 2u);
    // rfind with position 0 matches only at the start of the line, so the address text after the
    // prefix is left open. The labels are cut, not rounded: 950 m gives 0.9 km and 1200 m gives 1
    // km.
    EXPECT_EQ(rows[0].rfind("nearby row=0 feature=17 dist_m=950 label=\"[0.9km]\" name=\"ADLER 0\" address=\"", 0), 0u)
        << rows[0];
    EXPECT_EQ(rows[1].rfind("nearby row=1 feature=4 dist_m=1200 label=\"[ 1km ]\" name=\"ADLER 1\"", 0), 0u)
        << rows[1];
    page_->Destroy();
    Pump();
    EXPECT_EQ(pgNearbyCollector, nullptr);
}

TEST_F(NearbyObjectsPageTest, TheTwoHundredthRowEndsTheRunAtOnce) {
    Open();
    Tick(3);  // the bar has moved
    // Each tick adds 2 percent, so three ticks give 6.
    ASSERT_EQ(page_->titleLabel->percent, 6);
    // Features 0 to 198 make 199 rows, one short of the limit, so the run must still be going.
    for (uint32_t i = 0; i < 199; ++i) Post(i, 100 + i);
    EXPECT_EQ(log_.stops, 0);
    EXPECT_GE(page_->timerSlot(), 0);
    Post(199, 400);
    EXPECT_EQ(log_.stops, 1);
    ExpectEnded("rows200", 200);
    EXPECT_EQ(Lines("nearby row=").size(), 200u);
    // The bar no longer moves.
    Tick(5);
    EXPECT_EQ(page_->titleLabel->percent, 0);
    EXPECT_EQ(log_.stops, 1);
}

// At 2 percent a tick the bar shows 98 after 49 ticks and 100 after 50. Reaching 100 does not end
// the run; the next tick does.
TEST_F(NearbyObjectsPageTest, FiftyTicksShowAHundredAndTheFiftyFirstEndsTheRun) {
    Open();
    Tick(49);
    EXPECT_EQ(page_->titleLabel->percent, 98);
    Tick();
    EXPECT_EQ(page_->titleLabel->percent, 100);
    EXPECT_EQ(log_.stops, 0);
    EXPECT_TRUE(Lines("nearby end").empty());
    Tick();
    EXPECT_EQ(log_.stops, 1);
    ExpectEnded("ticks", 0);
    Tick(10);
    EXPECT_EQ(log_.stops, 1);
}

TEST_F(NearbyObjectsPageTest, ADoneCollectorEndsTheRunOnTheNextTick) {
    Open();
    Post(3, 60);
    Tick(2);
    EXPECT_EQ(page_->titleLabel->percent, 4);
    // Setting the flag tells the page nothing by itself. It is seen on the following tick, which
    // ends the run instead of moving the bar from 4 to 6.
    log_.done = true;
    Tick();
    EXPECT_EQ(log_.stops, 1);
    ExpectEnded("done", 1);
}

TEST_F(NearbyObjectsPageTest, APendingRouteRequestStartsNothing) {
    worker_.pending = 1;
    Open();
    EXPECT_EQ(log_.starts, 0);
    EXPECT_EQ(page_->timerSlot(), -1);
    EXPECT_EQ(clock_.TimerCount(), 0);
    // More than the 51 ticks that would end a run, so a timer started by mistake would show up
    // here.
    Tick(60);
    EXPECT_EQ(page_->titleLabel->percent, 0);
    EXPECT_EQ(log_.stops, 0);
    EXPECT_EQ(page_->resultList->GetCount(), 0);
    // Nothing was started, so nothing ends: closing only cancels.
    page_->OnCloseClicked();
    Pump();
    EXPECT_TRUE(Lines("nearby end").empty());
}

TEST_F(NearbyObjectsPageTest, ARowOpensItsPositionPageAndClosingItResumesTheCollector) {
    Open();
    Post(8, 300);
    Post(9, 500);
    // Selection 1 is the second row, and its record is read by the same zero-based number, hence
    // the title "ADLER 1".
    page_->resultList->SetSelection(1);
    page_->OnItemSelected();
    Pump();
    EXPECT_EQ(log_.pauses, 1);
    EXPECT_EQ(page_->IsShown(), 0);
    auto* position = dynamic_cast<PositionPage*>(GetTopPage());
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position, page_->positionPage());
    EXPECT_EQ(position->titleLabel->text(), u"ADLER 1");
    EXPECT_NE(position->addressBox->thirdText.find(u"30 1234567"), std::u16string::npos)
        << Utf16ToUtf8String(position->addressBox->thirdText);
    // The side and the point are those ReadRecord filled in, carried unchanged to the position
    // page.
    EXPECT_EQ(position->roadSide, 2);
    EXPECT_EQ(position->point.x, 2100);
    EXPECT_EQ(position->point.y, 2000);
    position->Destroy();
    Pump();
    EXPECT_EQ(log_.resumes, 1);
    EXPECT_NE(page_->IsShown(), 0);
    EXPECT_EQ(page_->positionPage(), nullptr);
}

TEST_F(NearbyObjectsPageTest, ClosingThePositionPageAfterTheRunEndedResumesNothing) {
    Open();
    Post(8, 300);
    page_->resultList->SetSelection(0);
    page_->OnItemSelected();
    Pump();
    ASSERT_NE(page_->positionPage(), nullptr);
    // The bar runs out while the position page is open.
    Tick(51);
    // The timer goes on while the page is covered, so the run ends by ticks behind the position
    // page. Closing that page must then show the list again without a resume.
    ASSERT_EQ(log_.stops, 1);
    page_->positionPage()->Destroy();
    Pump();
    EXPECT_EQ(log_.resumes, 0);
    EXPECT_NE(page_->IsShown(), 0);
}

TEST_F(NearbyObjectsPageTest, TheCloseButtonCancelsAndEndsTheRunOnce) {
    Open();
    Post(8, 300);
    ASSERT_NE(page_->resultList->closeButton, nullptr);
    page_->resultList->closeButton->FireEvent("clicked", nullptr);
    Pump();
    EXPECT_EQ(log_.cancels, 1);
    EXPECT_EQ(Lines("nearby end"), std::vector<std::string>{"nearby end rows=1 reason=user"});
    // The page has left the stack, so the checks here use the fixture's log, lines and clock and
    // no longer page_.
    EXPECT_EQ(GetPageCount(), 0);
    EXPECT_EQ(clock_.TimerCount(), 0);
}

// The page's own collector, with no route to search from: the run starts,
// finds nothing and still goes on until the bar runs out; closing the page
// joins the worker.
TEST_F(NearbyObjectsPageTest, TheRealCollectorWithoutARouteRunsOutAndIsJoined) {
    // An empty maker undoes the one from SetUp, and the page makes its real collector. Without a
    // route that collector never reports done, which is why the reason below is "ticks" and not
    // "done".
    NearbyObjectsPage::SetCollectorMaker({});
    Open();
    ASSERT_NE(page_->collector(), nullptr);
    EXPECT_EQ(pgNearbyCollector, page_->collector());
    Tick(51);
    EXPECT_EQ(page_->resultList->GetCount(), 0);
    ExpectEnded("ticks", 0);
    page_->Destroy();
    Pump();
    EXPECT_EQ(pgNearbyCollector, nullptr);
}

TEST_F(NearbyObjectsPageTest, TheRegistryOpensThePageOnTheRequestsEngineOnly) {
    RegisterNearbyObjectsPage();
    PageRequest request;
    request.target = "NearbyObjectsPage";
    request.opener = "test";
    // Two refusals come first: a request with no data, then one whose data holds no engine.
    EXPECT_EQ(MakePage(request), nullptr);
    request.data = NearbyObjectsRequest{};
    EXPECT_EQ(MakePage(request), nullptr);

    search::SearchEngine engine(nullptr);
    uint16_t key = 0;
    // The engine's selected key is read here to compare it with the category the page passes to
    // Init.
    ASSERT_EQ(engine.GetSelectedPlace(&key, nullptr, nullptr), 0);
    request.data = NearbyObjectsRequest{&engine, u"Cafés", nullptr};
    Page* made = MakePage(request);
    auto* page = dynamic_cast<NearbyObjectsPage*>(made);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->titleLabel->text(), u"Cafés");
    EXPECT_EQ(log_.category, key);
    EXPECT_EQ(log_.starts, 1);
    // The engine is a local of this test, so the page is destroyed and pumped away before it goes
    // out of scope, not left to TearDown.
    page->Destroy();
    Pump();
}

}  // namespace nearbypage
}  // namespace
}  // namespace nav::test
