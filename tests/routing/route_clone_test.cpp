// A route's copy stands on its own: freeing either the original or the copy
// leaves the other whole (under AddressSanitizer a shared part would show),
// and shared exempt-link sets count one holder more while both live.
#include <gtest/gtest.h>

#include "nav/routing/link_set.h"
#include "nav/routing/route.h"
#include "nav/routing/route_request.h"

namespace nav {
namespace {
namespace route_clone_test {

LinkRef L(int16_t column, int16_t row, uint16_t word) { return LinkRef{column, row, word}; }

// A route with every part a copy must carry: request with a rejoin target
// and an exemption, a blocking restriction, guidance bytes.
Route* FullRoute(LinkSet* shared) {
    RouteRequest* rq = RouteRequest::Create();
    rq->SetOrigin(L(1, 2, 0x8001), 30);
    rq->SetDestination(L(1, 3, 0x4002), 70);
    rq->SetOptions(2, 1, 1, 3, 1, 1234, 0x4000, 1, 1, 1, 1);
    rq->AddExcludedLink(L(9, 9, 9));
    rq->rejoin = new RejoinTarget;
    rq->rejoin->distanceLimit = 500;
    rq->rejoin->links = {L(4, 4, 0x8004)};
    RestrictionHit hit;
    hit.hitLink = L(5, 5, 0x8005);
    hit.exemptLinks = shared;
    EXPECT_TRUE(rq->AddExemption(hit));
    Route* r = CreateRoute(rq);
    r->links = {L(1, 2, 0x8001), L(1, 3, 0x4002)};
    r->instructions.resize(2);
    r->instructions[0].code = 5;
    r->instructions[1].code = kInstrDestination;
    r->instructions[1].length = 77;
    r->waypointLinkIndex = {0, 1};
    r->ferryMask = kFerryBoat;
    r->lastFlag = 1;
    r->extra = {1, 2, 3};
    r->travelTime = 321;
    r->blockingRestriction = new RestrictionHit;
    r->blockingRestriction->entryWordA = 42;
    r->blockingRestriction->exemptLinks = shared;
    shared->AddRef();
    return r;
}

TEST(RouteCloneTest, TheCopyOwnsEveryPartAndOutlivesTheOriginal) {
    auto* shared = new LinkSet;
    shared->AddRef();  // the test's own reference
    Route* original = FullRoute(shared);
    const int32_t before = shared->refCount;
    Route* copy = CloneRoute(*original);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(shared->refCount, before + 2);  // the copy's exemption and restriction
    ASSERT_NE(copy->request, nullptr);
    EXPECT_NE(copy->request.get(), original->request.get());
    ASSERT_NE(copy->request->rejoin, nullptr);
    EXPECT_NE(copy->request->rejoin, original->request->rejoin);
    ASSERT_NE(copy->blockingRestriction, nullptr);
    EXPECT_NE(copy->blockingRestriction, original->blockingRestriction);

    FreeRoute(original);
    EXPECT_EQ(shared->refCount, before);
    // Everything read after the original is gone.
    ASSERT_EQ(copy->linkCount(), 2);
    EXPECT_TRUE(LinkRefEqual(copy->links[1], L(1, 3, 0x4002)));
    EXPECT_EQ(copy->instructions[0].code, 5);
    EXPECT_EQ(copy->instructions[1].length, 77);
    EXPECT_EQ(copy->waypointLinkIndex, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(copy->ferryMask, kFerryBoat);
    EXPECT_EQ(copy->lastFlag, 1);
    EXPECT_EQ(copy->extra, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(copy->travelTime, 321u);
    EXPECT_EQ(copy->blockingRestriction->entryWordA, 42u);
    const RouteRequest& rq = *copy->request;
    ASSERT_EQ(rq.waypointCount(), 2);
    EXPECT_EQ(rq.waypoints[0].values, (std::vector<int32_t>{30}));
    EXPECT_TRUE(LinkRefEqual(rq.waypoints[1].candidates[0], L(1, 3, 0x4002)));
    EXPECT_EQ(rq.routeType, 2);
    EXPECT_EQ(rq.departureTime, 1234u);
    EXPECT_EQ(rq.refusedFerryBits, 0x4000);
    ASSERT_EQ(rq.excludedLinks.size(), 1u);
    EXPECT_EQ(rq.rejoin->distanceLimit, 500u);
    ASSERT_EQ(rq.rejoin->links.size(), 1u);
    ASSERT_EQ(rq.exemptions.size(), 1u);
    EXPECT_EQ(rq.exemptions[0].exemptLinks, shared);

    FreeRoute(copy);
    EXPECT_EQ(shared->refCount, 1);
    LinkSet::Release(shared);
}

TEST(RouteCloneTest, ARouteWithoutRequestOrRestriction) {
    Route* bare = CreateRoute(nullptr);
    bare->status = -5;
    Route* copy = CloneRoute(*bare);
    FreeRoute(bare);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->status, -5);
    EXPECT_EQ(copy->request, nullptr);
    EXPECT_EQ(copy->blockingRestriction, nullptr);
    FreeRoute(copy);
}

}  // namespace route_clone_test
}  // namespace
}  // namespace nav
