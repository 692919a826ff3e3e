// What each vehicle the card serves may drive, from a way's access and
// one-way tags: cards built from a fixture of one tagged way per case,
// each between two open streets, routed across the way in both directions
// by car, caravan and truck.
#include <gtest/gtest.h>

#include <string>

#include "nav/cardbuilder/osm_card.h"
#include "nav/route/route_command.h"
#include "nav/test/data_path.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

using route::GeoPoint;
using route::RouteCommand;
using route::SnappedPoint;
using route::Vehicle;

// The tagged way of case k runs from 8.0015 to 8.0030 east at latitude
// 48.0 + k x 0.002, between two open streets.
double CaseLat(int k) { return 48.0 + k * 0.002; }

struct AccessCase {
    int k;
    const char* tags;
    // Per vehicle: "both", "east" (along the way), "west" or "none".
    const char* car;
    const char* caravan;
    const char* truck;
    bool through;  // open to through traffic (else destination only)
};

// The most specific tag that speaks for a vehicle wins: motorcar for
// cars; hgv for trucks; for caravans every reading of a car with a
// caravan and of a motorhome must let it pass.
constexpr AccessCase kCases[] = {
    {1, "no access tags", "both", "both", "both", true},
    {2, "motor_vehicle=no motorcar=yes motorcycle=yes", "both", "none", "none", true},
    {3, "access=no", "none", "none", "none", true},
    {4, "hgv=no", "both", "both", "none", true},
    {5, "motorcar=no hgv=yes", "none", "none", "both", true},
    {6, "oneway=yes", "east", "east", "east", true},
    {7, "oneway=-1", "west", "west", "west", true},
    {8, "oneway=yes oneway:hgv=no", "east", "east", "both", true},
    {9, "hgv:backward=no", "both", "both", "east", true},
    {10, "motor_vehicle:forward=no", "west", "west", "west", true},
    {11, "vehicle:backward=no motorcar:backward=yes", "both", "east", "east", true},
    {12, "access=private", "both", "both", "both", false},
    {13, "access=private motorcar=yes", "both", "both", "both", true},
    {14, "motor_vehicle=agricultural", "none", "none", "none", true},
    {15, "oneway=yes oneway:motor_vehicle=no", "both", "both", "both", true},
    {16, "motorhome=no", "both", "none", "both", true},
    {17, "highway=motorway", "east", "east", "east", true},
    {18, "oneway=yes motorcar:forward=no", "none", "none", "east", true},
    {19, "access=yes vehicle=yes motor_vehicle=no", "none", "none", "none", true},
    {20, "trailer=no", "both", "none", "both", true},
    {21, "access=no motor_vehicle=permissive", "both", "both", "both", true},
    {22, "motor_vehicle=destination", "both", "both", "both", false},
    {23, "access=customers", "both", "both", "both", false},
    {24, "route=ferry motor_vehicle=no motorcar=yes", "both", "none", "none", true},
};

class VehicleAccessTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        cardbuilder::OsmCardOptions options;
        cardbuilder::OsmBuildStats stats;
        std::string error;
        built_ = cardbuilder::BuildCardFromOsm(test::DataPath("osm/vehicle_access.osm"), dir_->path(), options,
                                               &stats, &error);
        EXPECT_TRUE(built_) << error;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    // Whether the vehicle gets a route from one open street to the other
    // over the case's way.
    static bool Routes(RouteCommand& cmd, int k, bool east, Vehicle::Kind kind) {
        const GeoPoint west{CaseLat(k), 8.00075}, eastEnd{CaseLat(k), 8.00375};
        SnappedPoint a, b;
        EXPECT_TRUE(cmd.Snap(east ? west : eastEnd, &a));
        EXPECT_TRUE(cmd.Snap(east ? eastEnd : west, &b));
        Vehicle v;
        v.kind = kind;
        return cmd.Run({a, b}, v).status == 0;
    }

    static test::TempDir* dir_;
    static bool built_;
};

test::TempDir* VehicleAccessTest::dir_ = nullptr;
bool VehicleAccessTest::built_ = false;

TEST_F(VehicleAccessTest, EachVehicleDrivesWhatItsTagsAllow) {
    ASSERT_TRUE(built_);
    RouteCommand cmd;
    ASSERT_EQ(cmd.Open(dir_->path().string()), "");
    auto seen = [&](int k, Vehicle::Kind kind) -> std::string {
        const bool east = Routes(cmd, k, true, kind);
        const bool west = Routes(cmd, k, false, kind);
        return east && west ? "both" : east ? "east" : west ? "west" : "none";
    };
    for (const AccessCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << "case " << c.k << ": " << c.tags);
        EXPECT_EQ(seen(c.k, Vehicle::kCar), c.car);
        EXPECT_EQ(seen(c.k, Vehicle::kCaravan), c.caravan);
        EXPECT_EQ(seen(c.k, Vehicle::kTruck), c.truck);

        SnappedPoint mid;
        ASSERT_TRUE(cmd.Snap({CaseLat(c.k), 8.00225}, &mid));
        ASSERT_EQ(cmd.view().LoadTile(mid.link.column, mid.link.row), 0);
        LinkAttributes a;
        cmd.view().GetLinkAttributes(mid.link.index(), &a);
        EXPECT_EQ((a.attrByte & 0x08) != 0, c.through);
    }
}

}  // namespace
}  // namespace nav
