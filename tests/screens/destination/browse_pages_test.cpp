// The pages the browse controls open through the destination screens'
// opener: each reaches the page table by its class name, is shown, and
// gives the control back exactly once when it has gone, saying whether it
// was left by its close button; a page that is not built is reported and
// gives the control back at once.
#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "nav/screens/destination/browse_pages.h"
#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"
#include "toolkit_fixture.h"

namespace nav {
namespace {

struct ClosedLog {
    std::vector<bool> cancelled;
    static void On(void* user, bool cancelled) { static_cast<ClosedLog*>(user)->cancelled.push_back(cancelled); }
};

class BrowsePagesTest : public test::ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        ResetPageMakers();
        SetPageReportSink([this](std::string_view line) { reports_.emplace_back(line); });
    }
    void TearDown() override {
        SetPageReportSink({});
        ResetPageMakers();
        ToolkitFixture::TearDown();
    }

    // A maker of plain pages for `target` that keeps what it was asked.
    void Serve(const std::string& target) {
        SetPageMakerFor(target, [this](const PageRequest& r) -> Page* {
            asked_.push_back(r);
            made_ = new Page(nullptr, false, true);
            return made_;
        });
    }

    std::vector<std::string> reports_;
    std::vector<PageRequest> asked_;
    Page* made_ = nullptr;
    ClosedLog log_;
};

TEST_F(BrowsePagesTest, ThePositionPageGivesTheControlBackOnceWhenItGoes) {
    Serve("PositionPage");
    for (const bool byButton : {false, true}) {
        SCOPED_TRACE(byButton ? "close button" : "closed by the page");
        log_.cancelled.clear();
        BrowsePageRequest request;
        request.kind = BrowsePageKind::kPosition;
        request.point = MapPoint{1234, -5678};
        request.nameId = 77;
        GetDestinationBrowseOpener()->Open(request, &ClosedLog::On, &log_);
        Pump();
        ASSERT_NE(made_, nullptr);
        EXPECT_NE(made_->IsShown(), 0);
        EXPECT_TRUE(log_.cancelled.empty());  // not while the page is open
        const auto* sent = std::any_cast<BrowsePageRequest>(&asked_.back().data);
        ASSERT_NE(sent, nullptr);
        EXPECT_EQ(sent->point.x, 1234);
        EXPECT_EQ(sent->point.y, -5678);
        EXPECT_EQ(sent->nameId, 77);
        EXPECT_EQ(asked_.back().opener, "MapBrowseCtrl");
        made_->closedByUser = byButton;
        made_->Destroy();
        Pump();
        EXPECT_EQ(log_.cancelled, std::vector<bool>{byButton});
    }
    EXPECT_TRUE(reports_.empty());
}

TEST_F(BrowsePagesTest, APageNotBuiltIsReportedAndGivesTheControlBackAtOnce) {
    BrowsePageRequest request;
    request.kind = BrowsePageKind::kHomeOffice;
    GetDestinationBrowseOpener()->Open(request, &ClosedLog::On, &log_);
    EXPECT_EQ(log_.cancelled, std::vector<bool>{true});
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(reports_[0], "missing page=HomeOfficePage from=MapBrowseCtrl");
}

// The keypad and the vehicle pages take their numbers as the menu gives
// them: the keypad's mode, the editor's profile index.
TEST_F(BrowsePagesTest, TheKeypadAndTheProfileEditorTakeTheRequestsNumbers) {
    struct Case {
        BrowsePageKind kind;
        const char* target;
        int32_t pageMode;
        std::vector<int32_t> args;
    };
    const Case cases[] = {
        {BrowsePageKind::kPinKeypad, "PinKeypadPage", 3, {3}},
        {BrowsePageKind::kVehicleDims, "VehicleDimsPage", -1, {1, -1}},
        {BrowsePageKind::kVehicleSummary, "VehicleSummaryPage", 0, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        Serve(c.target);
        BrowsePageRequest request;
        request.kind = c.kind;
        request.pageMode = c.pageMode;
        GetDestinationBrowseOpener()->Open(request, &ClosedLog::On, &log_);
        ASSERT_FALSE(asked_.empty());
        const PageRequest& r = asked_.back();
        EXPECT_EQ(r.target, c.target);
        ASSERT_EQ(r.argCount, static_cast<int32_t>(c.args.size()));
        for (size_t i = 0; i < c.args.size(); ++i) EXPECT_EQ(r.args[i], c.args[i]) << i;
        made_->Destroy();
        Pump();
    }
    EXPECT_EQ(log_.cancelled.size(), 3u);
}

// A point handed to the map screen (a client's) opens the position page on
// that point; without a maker nothing opens and the map comes back.
TEST_F(BrowsePagesTest, TheMapScreensPositionPageIsThePointsPositionPage) {
    MapScreen::PageRequest request;
    request.point = MapPoint{-4200, 99};
    EXPECT_EQ(MakeMapScreenPositionPage(request), nullptr);
    EXPECT_EQ(reports_, std::vector<std::string>{"missing page=PositionPage from=MapScreen"});
    Serve("PositionPage");
    Page* page = MakeMapScreenPositionPage(request);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page, made_);
    const auto* point = std::any_cast<MapPoint>(&asked_.back().data);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->x, -4200);
    EXPECT_EQ(point->y, 99);
    page->Destroy();
    Pump();
}

}  // namespace
}  // namespace nav
