// The route record: trimming of the first and last links to the driven
// parts, and the shared restriction link set on freeing.
#include <gtest/gtest.h>

#include "nav/routing/route.h"
#include "nav/routing/route_request.h"

namespace nav {
namespace {

LinkRef Link(uint16_t index, uint16_t dir) { return LinkRef{0, 0, static_cast<uint16_t>(index | dir)}; }

TEST(RouteRecordTest, TrimsFirstAndLastLinkByTheUsedCandidates) {
    struct Row {
        const char* what;
        uint16_t firstDir, lastDir;
        int32_t originP, destinationP;
        uint16_t firstLength, lastLength;
    };
    const Row rows[] = {
        {"forward links", kDirStartToEnd, kDirStartToEnd, 30, 40, 140, 80},
        {"backward links", kDirEndToStart, kDirEndToStart, 30, 40, 60, 120},
        {"no direction gives 0", 0, 0, 30, 40, 0, 0},
        {"position past the end", kDirStartToEnd, kDirStartToEnd, 150, 150, 0, 200},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        RouteRequest* rq = RouteRequest::Create();
        // The origin's first candidate is another link: the first equal one counts.
        rq->SetOrigin(Link(9, kDirStartToEnd), 99);
        rq->AddOriginCandidates(1, std::vector<LinkRef>{Link(1, r.firstDir)}.data(), &r.originP);
        rq->SetDestination(Link(2, r.lastDir), r.destinationP);
        Route* route = CreateRoute(rq);
        route->links = {Link(1, r.firstDir), Link(5, kDirStartToEnd), Link(2, r.lastDir)};
        route->instructions.resize(3);
        for (auto& in : route->instructions) in.length = 200;
        TrimRouteEnds(route);
        EXPECT_EQ(route->instructions[0].length, r.firstLength);
        EXPECT_EQ(route->instructions[1].length, 200);
        EXPECT_EQ(route->instructions[2].length, r.lastLength);
        FreeRoute(route);
    }
}

// A route on one link keeps the part between the two positions (trimming
// the one instruction as origin and then again as destination would keep
// 80 % of 70 % of the link for 20 to 70).
TEST(RouteRecordTest, SingleLinkRouteKeepsThePartBetweenTheTwoPositions) {
    const struct {
        uint16_t dir;
        int32_t from, to;
        uint16_t length;
    } cases[] = {
        {kDirStartToEnd, 20, 70, 50},
        {kDirEndToStart, 70, 20, 50},
        {kDirStartToEnd, 0, 100, 100},
        {kDirStartToEnd, 40, 40, 0},
        {kDirStartToEnd, 70, 20, 0},  // out of order: nothing to drive, never negative
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dir << " " << c.from << " " << c.to);
        RouteRequest* rq = RouteRequest::Create();
        rq->SetOrigin(Link(1, c.dir), c.from);
        rq->SetDestination(Link(1, c.dir), c.to);
        Route* route = CreateRoute(rq);
        route->links = {Link(1, c.dir)};
        route->instructions.resize(1);
        route->instructions[0].length = 100;
        TrimRouteEnds(route);
        EXPECT_EQ(route->instructions[0].length, c.length);
        FreeRoute(route);
    }
}

TEST(RouteRecordTest, UnknownEndCandidateKeepsTheLength) {
    RouteRequest* rq = RouteRequest::Create();
    rq->SetOrigin(Link(7, kDirStartToEnd), 20);
    rq->SetDestination(Link(8, kDirStartToEnd), 70);
    Route* route = CreateRoute(rq);
    route->links = {Link(1, kDirStartToEnd), Link(2, kDirStartToEnd)};
    route->instructions.resize(2);
    route->instructions[0].length = route->instructions[1].length = 100;
    TrimRouteEnds(route);
    EXPECT_EQ(route->instructions[0].length, 100);
    EXPECT_EQ(route->instructions[1].length, 100);
    FreeRoute(route);
}

// Counts deletions of the shared set.
class CountedSet final : public LinkSet {
public:
    explicit CountedSet(int* deleted) : deleted_(deleted) {}
    ~CountedSet() override { ++*deleted_; }

private:
    int* deleted_;
};

TEST(RouteRecordTest, FreeingDropsOneReferenceOfTheBlockingRestrictionSet) {
    int deleted = 0;
    auto* set = new CountedSet(&deleted);
    set->AddRef();
    set->AddRef();  // another holder
    Route* route = CreateCancelledRoute(RouteRequest::Create());
    route->blockingRestriction = new RestrictionHit();
    route->blockingRestriction->exemptLinks = set;
    FreeRoute(route);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(set->refCount, 1);

    route = CreateRoute(nullptr);
    route->blockingRestriction = new RestrictionHit();
    route->blockingRestriction->exemptLinks = set;
    FreeRoute(route);
    EXPECT_EQ(deleted, 1);
    FreeRoute(nullptr);
}

}  // namespace
}  // namespace nav
