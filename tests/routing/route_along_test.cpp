// The search for places along a route through the route search: places
// reported with their road distance and the route link where the way to
// them leaves the route, the category filter, a cancel, and the failures
// of opening and of a missing cost table.
#include <gtest/gtest.h>

#include <tuple>

#include "nav/cardbuilder/layer_writer.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/routing/route_request.h"
#include "nav/routing/route_search.h"
#include "nav/test/graph_card.h"
#include "side_road.h"

namespace nav {
namespace {

using test::PlaceBlock;
using test::SideRoad;

// One call of the callback. A negative place stands for a link without places, so tests must
// filter these before they look at distances or leaving links.
struct Report {
    int32_t place;
    uint32_t distance;
    int leavingIndex;  // -1 when none was given
};

struct Collector {
    std::vector<Report> reports;
    // Counts the places still let through before the cancel: 0 cancels at the first place, and a
    // negative value never cancels.
    int cancelAfterPlaces = -1;
};

// The report is stored before the cancel is decided, so the place that triggers the cancel is
// still in the list. Links without places neither cancel nor use up the count.
int Collect(void* arg, int32_t place, uint32_t distance, const LinkRef* leaving) {
    auto* c = static_cast<Collector*>(arg);
    c->reports.push_back({place, distance, leaving ? leaving->index() : -1});
    if (place >= 0 && c->cancelAfterPlaces >= 0) {
        if (c->cancelAfterPlaces == 0) return kRouteCancelled;
        --c->cancelAfterPlaces;
    }
    return 0;
}

class RouteAlongTest : public ::testing::Test {
protected:
    // The place layer has to be added before the card is opened from the container. Its section
    // number is known only from AddSection and is entered in the layer table after opening, where
    // the search for kind 0 finds it.
    void SetUp() override {
        cardbuilder::ContainerWriter c = test::GraphToCard(graph_).BuildContainer();
        cardbuilder::BlockLayerWriter places("places", 0x2000);
        places.SetBlock(0, PlaceBlock());
        const uint32_t section = c.AddSection(places.Build());
        ASSERT_TRUE(card_.Open(c));
        card_.db().layers().slots[143] = static_cast<uint8_t>(section);
        request_ = RouteRequest::Create();
        // The route is given as four origin links in travel order, so a leaving index of 1 means
        // its second link.
        for (int i = 0; i < 4; ++i) request_->SetOrigin(graph_.Ref(i, kDirStartToEnd), 100);
    }
    void TearDown() override {
        RouteRequest::Free(request_);
    }
    std::vector<int32_t> Places(const Collector& c) {
        std::vector<int32_t> out;
        for (const Report& r : c.reports)
            if (r.place >= 0) out.push_back(r.place);
        return out;
    }

    test::TestGraph graph_ = SideRoad();
    test::GraphCard card_;
    // The searches receive only a plain pointer to these tables. They are locals of the test
    // bodies and thus gone before the fixture frees its members.
    std::unique_ptr<RouteCostTables> tables_ = BuildRouteCostTables(nullptr);
    RouteRequest* request_ = nullptr;
};

TEST_F(RouteAlongTest, ReportsPlacesWithDistanceAndLeavingLink) {
    std::unique_ptr<RouteSearch> s;
    ASSERT_EQ(RouteSearch::CreatePrepared(&card_.db(), 0, 0, nullptr, 1000, 2, tables_.get(),
                                          nullptr, nullptr, &s), 0);
    Collector c;
    EXPECT_EQ(s->RunGuarded(*request_, Collect, &c, true), 0);
    const std::vector<int32_t> places = Places(c);
    // This has to stop the test, because the slice below reads three elements and the later
    // find_if result is dereferenced without a check.
    ASSERT_GE(places.size(), 3u);
    EXPECT_EQ(std::vector<int32_t>(places.begin(), places.begin() + 3), (std::vector<int32_t>{101, 102, 103}));
    for (const Report& r : c.reports) {
        if (r.place < 0) continue;
        EXPECT_EQ(r.leavingIndex, 1);  // the way leaves the route at the end of link 1
    }
    const Report first = *std::find_if(c.reports.begin(), c.reports.end(),
                                       [](const Report& r) { return r.place >= 0; });
    EXPECT_EQ(first.distance, 200u + 40u + 30u);
    EXPECT_GT(c.reports.size(), places.size());  // links without places come as -1

    // The same search runs a second time, now with the last argument false: the callback then gets
    // no leaving link, which Collect records as -1.
    Collector quiet;
    EXPECT_EQ(s->RunGuarded(*request_, Collect, &quiet, false), 0);
    for (const Report& r : quiet.reports) EXPECT_EQ(r.leavingIndex, -1);
}

TEST_F(RouteAlongTest, CategoryFilterAndCancel) {
    const uint16_t filter[1] = {9};
    std::unique_ptr<RouteSearch> s;
    ASSERT_EQ(RouteSearch::CreatePrepared(&card_.db(), 0, 1, filter, 1000, 2, tables_.get(),
                                          nullptr, nullptr, &s), 0);
    Collector c;
    EXPECT_EQ(s->RunGuarded(*request_, Collect, &c, false), 0);
    const std::vector<int32_t> places = Places(c);
    // Without this the loop below would pass on an empty list and prove nothing about the filter.
    ASSERT_FALSE(places.empty());
    for (int32_t p : places) EXPECT_EQ(p, 102);

    std::unique_ptr<RouteSearch> all;
    ASSERT_EQ(RouteSearch::CreatePrepared(&card_.db(), 0, 0, nullptr, 1000, 2, tables_.get(),
                                          nullptr, nullptr, &all), 0);
    Collector cancel;
    cancel.cancelAfterPlaces = 0;
    // A cancel from the callback ends the run as a success: the answer is 0, not kRouteCancelled.
    EXPECT_EQ(all->RunGuarded(*request_, Collect, &cancel, false), 0);
    EXPECT_EQ(Places(cancel), (std::vector<int32_t>{101}));
    EXPECT_EQ(cancel.reports.back().place, 101);  // nothing after the cancel
}

TEST_F(RouteAlongTest, FailuresAreAnswered) {
    std::unique_ptr<RouteSearch> s;
    // No place layer of kind 1 on the card: every search answers it.
    const int rc = RouteSearch::CreatePrepared(&card_.db(), 1, 0, nullptr, 1000, 2, tables_.get(),
                                               nullptr, nullptr, &s);
    EXPECT_EQ(rc, -105);
    // A failed creation still hands out a search object, and running it answers the same -105
    // without calling the callback.
    ASSERT_NE(s, nullptr);
    Collector c;
    EXPECT_EQ(s->RunGuarded(*request_, Collect, &c, false), -105);
    EXPECT_TRUE(c.reports.empty());

    ASSERT_EQ(RouteSearch::CreatePrepared(&card_.db(), 0, 0, nullptr, 1000, 1, tables_.get(),
                                          nullptr, nullptr, &s), 0);
    // The change stays within this test, since each test gets its own fixture and request. The
    // collector is still empty from the failed run, so the last check covers both.
    request_->costMode = 5;  // heavy tables 2 and 3 are not open with n = 1
    EXPECT_EQ(s->RunGuarded(*request_, Collect, &c, false), kRouteNoRoute);
    EXPECT_TRUE(c.reports.empty());
}

}  // namespace
}  // namespace nav
