// The re-check of a finished route: the first link whose vehicle limit
// forbids the truck and may be waived, within the distance limit.
#include <gtest/gtest.h>

#include "nav/mapdb/road_view.h"
#include "nav/routing/restriction_checks.h"
#include "nav/routing/road_network_access.h"
#include "nav/routing/route.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/test/route_card.h"

namespace nav {
namespace {

constexpr uint16_t F = kDirStartToEnd;

struct Limit {
    int link;
    uint32_t word;
};

void LimitOnLink(int level, int16_t, int16_t, cardbuilder::NetLevelBlock* b, void* arg) {
    if (level != 0) return;
    const Limit& l = *static_cast<Limit*>(arg);
    b->bitF.assign(b->lengths.size(), 0);
    b->bitF[static_cast<size_t>(l.link)] = 1;
    cardbuilder::NetDictionary d;
    d.linkNumbers = {static_cast<uint16_t>(0xC000 | l.link)};
    d.records = {l.word};
    b->dictionary = d;
}

TEST(RouteRestrictionsTest, FirstWaivableLimitThatForbidsTheVehicle) {
    const uint32_t hard = 3u | kLimitApplies | kLimitWarnOnly | (380u << 16);  // 3.8 m
    struct Row {
        const char* what;
        uint32_t word;
        int costMode;
        uint32_t heightCm;
        uint32_t distanceLimit;
        int found;
    };
    const Row rows[] = {
        {"waivable limit, 4 m truck", hard | kLimitWaivable, 5, 400, 10000, 1},
        {"limit that cannot be waived", hard, 5, 400, 10000, 0},
        {"car", hard | kLimitWaivable, 0, 400, 10000, 0},
        {"truck below the limit", hard | kLimitWaivable, 5, 350, 10000, 0},
        {"distance limit 0 checks nothing", hard | kLimitWaivable, 5, 400, 0, 0},
        {"limit reached before the link", hard | kLimitWaivable, 5, 400, 100, 0},
        {"limit just past the first link", hard | kLimitWaivable, 5, 400, 101, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        test::Grid grid = test::MakeGrid(4, 1);
        Limit limit{grid.East(1, 0), r.word};
        test::RouteCard card;
        ASSERT_TRUE(card.Open(grid.g, LimitOnLink, &limit));
        RoadView view;
        ASSERT_EQ(view.Open(&card.db()), 0);
        RoadNetworkAccess access(&view);
        MetricVehicleProfile p;
        p.format = 1;
        p.classCode = 0;
        p.limits = {1000, 1200, 0, r.heightCm, 250};
        const std::vector<LinkRef> links = {grid.g.Ref(grid.East(0, 0), F), grid.g.Ref(grid.East(1, 0), F),
                                            grid.g.Ref(grid.East(2, 0), F)};
        auto tables = BuildRouteCostTables(nullptr);
        int index = -1;
        uint16_t code = 0;
        uint8_t value = 9;
        EXPECT_EQ(FindRestrictedLinkOnRoute(access, p, r.costMode, 3, links.data(), r.distanceLimit,
                                            1700000000u, 600, &index, &code, &value, tables.get()),
                  r.found);
        if (r.found) {
            EXPECT_EQ(index, 1);
            EXPECT_EQ(code, static_cast<uint16_t>(r.word));
            EXPECT_EQ(value, 0);
        }
        // A link in a tile the map does not have ends the walk with 0.
        const std::vector<LinkRef> away = {LinkRef{40, 40, F}, links[1]};
        EXPECT_EQ(FindRestrictedLinkOnRoute(access, p, r.costMode, 2, away.data(), r.distanceLimit, 0,
                                            600, &index, &code, &value, nullptr),
                  0);
        view.Close();
    }
}

}  // namespace
}  // namespace nav
