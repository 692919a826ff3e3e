// The roundabout arrow from the guidance's own junction bytes: a route
// through a drawn roundabout is guided up to it, and the manoeuvre the
// engine hands on gives the panel an arrow towards the exit taken, that
// exit's number and the exits passed before it, on right- and left-hand
// cards alike.
#include <gtest/gtest.h>

#include <string>

#include "guidance_fixture.h"
#include "nav/mapdb/road_net_level.h"
#include "nav/routing/manoeuvre.h"
#include "nav/screens/map/navi_state.h"

namespace nav {
namespace {

using guidetest::Card;
using guidetest::Map;
using guidetest::P;
using guidetest::Road;

// A ring of radius 40 m entered from the south with arms east, north and
// west; the ring runs anticlockwise, or clockwise on a left-hand card.
Card& Ring(bool leftHand) {
    static Card* right = nullptr;
    static Card* left = nullptr;
    Card*& card = leftHand ? left : right;
    if (card == nullptr) {
        const std::vector<int> ring = leftHand ? std::vector<int>{1, 4, 3, 2, 1} : std::vector<int>{1, 2, 3, 4, 1};
        card = new Card({{1, {0, -40}}, {2, {40, 0}}, {3, {0, 40}}, {4, {-40, 0}}, {10, {0, -900}}, {11, {600, 0}},
                         {12, {0, 600}}, {13, {-600, 0}}},
                        {Road(ring, "primary", {{"junction", "roundabout"}}), Road({10, 1}), Road({2, 11}),
                         Road({3, 12}), Road({4, 13})},
                        leftHand ? "gb" : "");
    }
    return *card;
}

TEST(RoundaboutPanelTest, GuidedRoundaboutGetsItsArrowAndExit) {
    struct Case {
        bool leftHand;
        P to;
        int exit;
        int direction;  // sixteenths of the ring from the entry
    };
    const Case cases[] = {
        {false, {500, 0}, 1, 4},  {false, {0, 500}, 2, 8},  {false, {-500, 0}, 3, 12},
        {true, {-500, 0}, 1, 4},  {true, {0, 500}, 2, 8},   {true, {500, 0}, 3, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.leftHand ? "left-hand" : "right-hand") << " exit " << c.exit);
        Card& card = Ring(c.leftHand);
        ASSERT_TRUE(card.ok());
        RoutePtr route = card.Calc({{0, -800}, c.to});
        ASSERT_TRUE(route);
        GuideState g(false);
        guidetest::Recorder rec;
        g.SetPromptSink(&rec);
        g.SetStartPromptSwitch(false);
        GuideReaders readers;
        readers.text.roads = &card.cmd().view();
        ASSERT_EQ(0, g.Init(readers, 0, kSideUnknown, 0, route.get(), true, true));
        g.OnFix(Map({0, -360}), 0, 50000);
        ASSERT_GE(g.manoeuvreCount(), 1);
        const ManoeuvreRecord& m = g.manoeuvre(0);
        ASSERT_EQ(kInstrRoundaboutEnter, m.code());

        // The side bit as the screen takes it from the manoeuvre's link.
        ManeuverView v;
        RoadView& roads = card.cmd().view();
        const LinkRef& link = route->links[static_cast<size_t>(m.linkIndex)];
        ASSERT_EQ(0, roads.LoadTileForLink(link));
        const RoadNetLevel* level = roads.NetLevelForLink(link.index());
        ASSERT_NE(level, nullptr);
        v.sideBit = static_cast<uint8_t>(level->GetLinkLevelBit(link.index()) == 1);
        EXPECT_EQ(v.sideBit, c.leftHand ? 1 : 0);
        ChooseManeuverIcon(&v, m);

        const int first = v.sideBit ? 28 : 46;
        EXPECT_NEAR(v.icon, first + c.direction - 1, 1);
        EXPECT_EQ(v.exitNumber, c.exit);
        // The exits passed, nearest straight on first, then the entry.
        ASSERT_EQ(v.armCount, c.exit - 1 + (c.exit > 1 ? 1 : 0));
        if (c.exit > 1) {
            EXPECT_EQ(v.arms[static_cast<size_t>(v.armCount - 1)], 0);
        }
    }
}

}  // namespace
}  // namespace nav
