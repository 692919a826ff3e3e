/*
 * Checks how a RouteRequest is filled, copied and freed, and how BuildRouteRequest derives one
 * from a map. The first tests set waypoints, profiles and exemptions by hand and read the fields
 * back. The last one writes a small graph to a card, passes bare link references to the builder
 * and expects directed candidates, a near link in place of the destination and default vehicle
 * data. Requests made on the heap go back through RouteRequest::Free, which also drops the
 * references they hold.
 */
#include "nav/routing/route_request.h"

#include <gtest/gtest.h>

#include "link_refs.h"
#include "nav/core/shared_state.h"
#include "nav/test/graph_card.h"

namespace nav {
namespace {

using test::L;

// Via index i lands in slot i + 1, because slot 0 is the origin, and the destination moves up with
// its values. Links 1, 2 become 1, 3, 2 after index 0 and 1, 3, 4, 2 after index 1.
TEST(RouteRequestTest, InsertViaKeepsDestinationLast) {
    RouteRequest* r = RouteRequest::Create();
    ASSERT_NE(r, nullptr);
    r->SetOrigin(L(0x8000 | 1), 10);
    r->SetDestination(L(0x8000 | 2), 20);
    ASSERT_EQ(r->waypointCount(), 2);
    EXPECT_EQ(r->InsertVia(L(0x8000 | 3), 100, 0), 0);
    ASSERT_EQ(r->waypointCount(), 3);
    EXPECT_EQ(r->waypoints[1].candidates[0].word, 0x8000 | 3);
    EXPECT_EQ(r->waypoints[2].candidates[0].word, 0x8000 | 2);
    EXPECT_EQ(r->waypoints[2].values[0], 20);
    r->InsertVia(L(0x8000 | 4), 100, 1);
    ASSERT_EQ(r->waypointCount(), 4);
    EXPECT_EQ(r->waypoints[2].candidates[0].word, 0x8000 | 4);
    EXPECT_EQ(r->waypoints[3].candidates[0].word, 0x8000 | 2);
    // Index already present: appended, nothing moves.
    r->InsertVia(L(0x4000 | 3), 100, 0);
    ASSERT_EQ(r->waypointCount(), 4);
    EXPECT_EQ(r->waypoints[1].candidateCount(), 2);
    EXPECT_EQ(r->waypoints[3].candidateCount(), 1);
    // -1 appends to the origin.
    r->InsertVia(L(0x4000 | 1), 5, -1);
    EXPECT_EQ(r->waypoints[0].candidateCount(), 2);
    RouteRequest::Free(r);
    RouteRequest::Free(nullptr);
}

TEST(RouteRequestTest, InsertViaFarAheadLeavesEmptySlots) {
    RouteRequest r;
    r.InsertVia(L(0x8000 | 7), 100, 2);  // on an empty request: 5 slots
    // Via 2 belongs in slot 3 and one more slot is kept behind it for the destination, which gives
    // 5. The skipped slots exist without candidates.
    ASSERT_EQ(r.waypointCount(), 5);
    EXPECT_EQ(r.waypoints[3].candidateCount(), 1);
    EXPECT_EQ(r.waypoints[1].candidateCount(), 0);
    EXPECT_EQ(r.waypoints[4].candidateCount(), 0);
}

TEST(RouteRequestTest, VehicleCostModes) {
    struct Row { int format; uint8_t classCode, classByte; uint8_t mode; };
    // Formats 1 and 4 take the mode from classCode, format 2 from classByte, and format 3 gives 0
    // even with a classByte that format 2 maps to 3.
    const Row rows[] = {{1, 0, 0, 5}, {1, 1, 0, 5}, {1, 2, 0, 4}, {1, 16, 0, 4}, {4, 17, 0, 4},
                        {1, 3, 0, 3}, {1, 255, 0, 0}, {1, 4, 0, 0}, {2, 0, 8, 3}, {2, 0, 1, 5},
                        {2, 0, 7, 5}, {2, 0, 9, 4}, {2, 0, 10, 4}, {2, 0, 0, 0}, {3, 0, 8, 0}};
    for (const Row& r : rows) {
        // The casts make the trace print numbers; a uint8_t would be streamed as a character.
        SCOPED_TRACE(testing::Message() << r.format << " " << int(r.classCode) << " " << int(r.classByte));
        MetricVehicleProfile p;
        p.classCode = r.classCode;
        p.classByte = r.classByte;
        EXPECT_EQ(GetVehicleCostMode(r.format, p), r.mode);
    }
}

// One source profile with every group of fields filled is copied under three formats, so whatever
// arrives in the request depends on the format alone.
TEST(RouteRequestTest, ProfileCopiesOnlyItsFormatsFields) {
    MetricVehicleProfile p;
    p.limits = {1, 2, 3, 4, 5};
    p.classCode = 3;
    p.classByte = 8;
    p.signLimits[4] = 9;
    RouteRequest r;
    p.format = 1;
    r.SetVehicleProfile(p);
    EXPECT_EQ(r.vehicleProfile.limits[4], 5u);
    EXPECT_EQ(r.vehicleProfile.classByte, 0);
    p.format = 2;
    r.SetVehicleProfile(p);
    // The second copy must also clear what the first one left: limits[4] was 5 under format 1.
    EXPECT_EQ(r.vehicleProfile.limits[4], 0u);
    EXPECT_EQ(r.vehicleProfile.classByte, 8);
    EXPECT_EQ(r.vehicleProfile.signLimits[4], 9u);
    p.format = 7;
    r.SetVehicleProfile(p);
    // An unknown format keeps its number, but the fields of the earlier copy are reset.
    EXPECT_EQ(r.vehicleProfile.format, 7);
    EXPECT_EQ(r.vehicleProfile.classByte, 0);
}

TEST(RouteRequestTest, FreeDropsExemptionReferences) {
    LinkSet* set = new LinkSet();
    set->AddRef();  // the caller's own hold
    RestrictionHit hit;
    hit.exemptLinks = set;
    RouteRequest* r = RouteRequest::Create();
    ASSERT_TRUE(r->AddExemption(hit));
    // One hold is the caller's and one the exemption's. Free gives back the second, leaving 1.
    EXPECT_EQ(set->refCount, 2);
    const LinkRef links[2] = {L(1), L(2)};
    // A count of 0 must add nothing even with a valid pointer, so the size below comes from the
    // second call.
    r->AddExcludedLinks(0, links);
    r->AddExcludedLinks(2, links);
    r->AddDetourLinks(1, links);
    EXPECT_EQ(r->excludedLinks.size(), 2u);
    EXPECT_EQ(r->penalisedLinks.size(), 1u);
    r->SetOptions(1, 1, 0, 5, 1, 1234, 0x1C000, 0, 1, 1, 1);
    // Bit 16 of 0x1C000 does not fit the field; 0xC000 is what remains.
    EXPECT_EQ(r->refusedFerryBits, 0xC000);
    RouteRequest::Free(r);
    EXPECT_EQ(set->refCount, 1);
    LinkSet::Release(set);  // deleted here; ASan checks the rest
}

}  // namespace
}  // namespace nav

// BuildRouteRequest over a card: link directions, the destination box and
// the vehicle profile.
namespace nav {
namespace {

TEST(BuildRouteRequestTest, CandidatesFromTheMap) {
    test::TestGraph g;
    for (int i = 0; i < 8; ++i) g.AddNode();
    // The box reaches 70 units from this node on both axes, edges included: (1070, 930) is exactly
    // 70 away on each, 1071 is one too far.
    g.nodes[0].x = 1000; g.nodes[0].y = 1000;  // start node of the destination link
    g.nodes[2].x = 1070; g.nodes[2].y = 930;   // on the box corner: inside
    g.nodes[4].x = 1071; g.nodes[4].y = 1000;  // just outside
    g.nodes[5].x = 2000; g.nodes[5].y = 2000;
    auto add = [&](int s, int e, uint16_t perm, uint8_t bitA) {
        test::GraphLink l;
        l.index = static_cast<uint16_t>(g.links.size());
        l.start = s;
        l.end = e;
        l.permissions = perm;
        l.geomBitA = bitA;
        return g.AddLink(l);
    };
    // This is the one link with bit A set, which makes the builder look among the near links.
    // Permission 0xC000 opens both directions, 0x8000 one.
    const int dest = add(0, 1, 0xC000, 1);
    const int nearIn = add(2, 3, 0x8000, 0);
    const int nearOut = add(4, 5, 0xC000, 0);
    const int origin = add(6, 7, 0xC000, 0);
    test::GraphCard card;
    ASSERT_TRUE(card.Open(test::GraphToCard(g)));

    const LinkRef origins[1] = {g.Ref(origin, 0)};
    const uint8_t values[1] = {30};
    const LinkRef nearLinks[2] = {g.Ref(nearIn, 0), g.Ref(nearOut, 0)};
    RouteRequestInput in;
    in.originCount = 1;
    in.origins = origins;
    in.originValues = values;
    in.destination = g.Ref(dest, 0);
    in.destinationValue = 40;
    in.nearCount = 2;
    in.nearLinks = nearLinks;
    SharedState state;
    RouteRequest* r = BuildRouteRequest(card.view(), 1, &state, nullptr, in);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->waypointCount(), 2);
    ASSERT_EQ(r->waypoints[0].candidateCount(), 2);
    EXPECT_EQ(r->waypoints[0].candidates[0].word, 0x8000 | g.links[origin].index);
    EXPECT_EQ(r->waypoints[0].candidates[1].word, 0x4000 | g.links[origin].index);
    // Both directions of the origin carry the same input value.
    EXPECT_EQ(r->waypoints[0].values[1], 30);
    // Only the near link with a node in the box, one-way: one candidate.
    ASSERT_EQ(r->waypoints[1].candidateCount(), 1);
    EXPECT_EQ(r->waypoints[1].candidates[0].word, 0x8000 | g.links[nearIn].index);
    // A near link standing in for the destination gets 50, not the input's 40.
    EXPECT_EQ(r->waypoints[1].values[0], 50);
    EXPECT_EQ(r->vehicleProfile.classCode, kNoVehicleClass);
    EXPECT_EQ(r->vehicleProfile.format, 1);
    EXPECT_EQ(r->costMode, 0);
    EXPECT_EQ(r->restrictionLevel, 1);
    EXPECT_EQ(r->departureTime, 0u);
    RouteRequest::Free(r);

    // A destination outside bit array A is taken itself, both ways.
    in.destination = g.Ref(origin, 0);
    r = BuildRouteRequest(card.view(), 1, &state, nullptr, in);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->waypoints[1].candidateCount(), 2);
    EXPECT_EQ(r->waypoints[1].values[0], 40);
    RouteRequest::Free(r);

    // A link index beyond the tile fails the request.
    const LinkRef bad[1] = {LinkRef{0, 0, 0x8000 | 99}};
    in.origins = bad;
    EXPECT_EQ(BuildRouteRequest(card.view(), 1, &state, nullptr, in), nullptr);
    // A request without an origin is refused as well; a null result leaves nothing to free.
    in.originCount = 0;
    EXPECT_EQ(BuildRouteRequest(card.view(), 1, &state, nullptr, in), nullptr);
}

}  // namespace
}  // namespace nav
