// The speed cameras and warning points of cards built from OpenStreetMap:
// mkcard on a fixture with one case a road, read back with mapdump
// --cameras as the warner reads the file; a card without cameras; and the
// cameras of the Andorra extract.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "nav/cardbuilder/osm_card.h"
#include "nav/platform/device_fs.h"
#include "nav/test/real_extracts.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"
#include "nav/traffic/camera_warner.h"

namespace nav {
namespace {
namespace osm_cameras_test {

namespace fs = std::filesystem;

std::string DataPath(const std::string& rel) {
    const char* root = std::getenv("NAV_TEST_DATA");
    return std::string(root ? root : "tests/data") + "/" + rel;
}

// Metres between two points, on a sphere.
double DistanceMetres(double lat1, double lon1, double lat2, double lon2) {
    const double rad = M_PI / 180;
    const double a = std::pow(std::sin((lat2 - lat1) * rad / 2), 2) +
                     std::cos(lat1 * rad) * std::cos(lat2 * rad) * std::pow(std::sin((lon2 - lon1) * rad / 2), 2);
    return 2 * 6371000 * std::asin(std::sqrt(a));
}

std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(OsmCameras, EveryCaseOfTheFixtureAsTheWarnerReadsIt) {
    const test::TempDir dir;
    const fs::path card = dir.path() / "card";
    const test::ProgramRun built =
        test::RunProgram({NAV_MKCARD_EXE, "--voices=none", DataPath("osm/cameras.osm"), card.string()},
                         dir.path() / "mkcard.txt");
    ASSERT_EQ(built.exitCode, 0) << built.out;
    EXPECT_NE(built.out.find("mkcard: warning points: 8 cameras, 1 sections, 2 red-light, 3 school zones, 3 low "
                             "bridges\n"),
              std::string::npos)
        << built.out;
    // Both places the program may look hold the same file.
    const std::string dataCopy = Bytes(card / "tavrin" / "db" / "warn.db");
    EXPECT_EQ(Bytes(card / "warn.db"), dataCopy);
    EXPECT_TRUE(fs::is_regular_file(card / "warn.inf"));
    EXPECT_TRUE(fs::is_regular_file(card / "tavrin" / "db" / "warn.inf"));

    const test::ProgramRun r = test::RunProgram({NAV_MAPDUMP_EXE, card.string(), "--cameras"},
                                                dir.path() / "cameras.txt", test::ErrorOutput::kApart);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out,
              // A relation: at its from node, the bearing from -> to (east),
              // its own limit; its camera is no lone camera.
              "camera lat=48.10000 lon=8.10200 type=1 sub=0 dir=7 value=70 unit=1\n"
              // Section control: start and end, the limit of the relation.
              "camera lat=48.11000 lon=8.10000 type=3 sub=1 dir=7 value=90 unit=1\n"
              "camera lat=48.11000 lon=8.10400 type=3 sub=2 dir=7 value=90 unit=1\n"
              // Red light at its device facing S, the road's limit; with
              // speed at the from node, the relation's 90 degrees.
              "camera lat=48.11205 lon=8.10100 type=25 sub=0 dir=5 value=50 unit=1\n"
              "camera lat=48.11200 lon=8.10200 type=16 sub=0 dir=7 value=50 unit=1\n"
              // Lone cameras: NE with its own limit, 270 degrees and forward
              // with the road's.
              "camera lat=48.10205 lon=8.10100 type=1 sub=0 dir=8 value=60 unit=1\n"
              "camera lat=48.10205 lon=8.10300 type=1 sub=0 dir=3 value=50 unit=1\n"
              "camera lat=48.10195 lon=8.10150 type=1 sub=0 dir=7 value=50 unit=1\n"
              // On a node of an eastward road in mph, backward.
              "camera lat=48.10400 lon=8.10200 type=1 sub=0 dir=3 value=30 unit=2\n"
              // The one-way road's direction (west).
              "camera lat=48.10605 lon=8.10300 type=1 sub=0 dir=3 value=40 unit=1\n"
              // Nothing known.
              "camera lat=48.10805 lon=8.10100 type=1 sub=0 dir=9 value=0 unit=0\n"
              // Mapped twice, written once.
              "camera lat=48.12205 lon=8.10200 type=1 sub=0 dir=7 value=50 unit=1\n"
              // School zones: the node, then the two entries of the road
              // crossing the area (not where the one-way road leaves it).
              "camera lat=48.11450 lon=8.10400 type=5 sub=0 dir=9 value=0 unit=0\n"
              "camera lat=48.11400 lon=8.10150 type=5 sub=0 dir=9 value=0 unit=0\n"
              "camera lat=48.11400 lon=8.10300 type=5 sub=0 dir=9 value=0 unit=0\n"
              // Low clearances: 3.8 m entered from both ends, 12'6" one way;
              // 5.2 m is none.
              "camera lat=48.11600 lon=8.10000 type=22 sub=0 dir=7 value=3.8 unit=1\n"
              "camera lat=48.11600 lon=8.10400 type=22 sub=0 dir=3 value=3.8 unit=1\n"
              "camera lat=48.11800 lon=8.10000 type=22 sub=0 dir=7 value=12.5 unit=2\n"
              "points=18 low_bridges=1 version=1\n");
}

TEST(OsmCameras, AnExtractWithoutCamerasGetsAnEmptyDatabase) {
    const test::TempDir dir;
    std::string error;
    ASSERT_TRUE(cardbuilder::BuildCardFromOsm(DataPath("osm/bend.osm"), dir.path(), {}, nullptr, &error)) << error;
    for (const fs::path& file : {dir.path() / "warn.db", dir.path() / "tavrin" / "db" / "warn.db"}) {
        SCOPED_TRACE(file.string());
        EXPECT_EQ(Bytes(file), "");
        EXPECT_TRUE(fs::is_regular_file(fs::path(file).replace_extension(".inf")));
    }
}

TEST(OsmCameras, DirectionCodesAreTheNearestOfEight) {
    const struct {
        double degrees;
        uint8_t code;
    } cases[] = {{0, 1}, {22, 1}, {23, 8}, {45, 8}, {90, 7}, {135, 6}, {180, 5}, {225, 4},
                 {270, 3}, {315, 2}, {337, 2}, {338, 1}, {359.9, 1}, {-90, 3}, {450, 7}};
    for (const auto& c : cases) EXPECT_EQ(cardbuilder::DirectionCodeOf(c.degrees), c.code) << c.degrees;
}

// The extract's seven highway=speed_camera nodes (the last two with
// maxspeed=60), as an osmium read of the file lists them.
TEST(OsmCameras, AndorraCardHoldsEveryCameraOfItsExtract) {
    const struct {
        double lat, lon;
        int limit;  // 0: any
    } nodes[] = {
        {42.5231888, 1.5616078, 0}, {42.4466400, 1.4822200, 0}, {42.5218800, 1.5593700, 0},
        {42.5456400, 1.7299100, 0}, {42.5524500, 1.5084600, 0}, {42.5480000, 1.6980900, 60},
        {42.5071200, 1.5375000, 60},
    };
    const test::TempDir dir;
    std::string error;
    ASSERT_TRUE(cardbuilder::BuildCardFromOsm(test::RealExtractPath("andorra.osm.pbf"), dir.path(), {}, nullptr,
                                              &error))
        << error;
    ASSERT_TRUE(platform::DeviceFs::SetRoot(dir.path()));
    CameraWarner warner;
    const int read = warner.ReadDatabase("\\tavrin\\db\\warn.db");
    platform::DeviceFs::ClearRoot();
    ASSERT_EQ(read, 1);
    const int32_t count = warner.GetPointCount();
    for (const auto& n : nodes) {
        SCOPED_TRACE(testing::Message() << n.lat << "," << n.lon);
        double best = 1e9;
        WarnPoint nearest;
        WarnPoint p;
        for (int32_t i = 0; i < count && warner.GetRecord(i, &p); ++i) {
            if (p.type != 1) continue;
            const double d = DistanceMetres(n.lat, n.lon, p.latitude * 1e-5, p.longitude * 1e-5);
            if (d < best) {
                best = d;
                nearest = p;
            }
        }
        EXPECT_LT(best, 15);
        if (n.limit != 0) {
            EXPECT_EQ(nearest.value, static_cast<uint32_t>(n.limit * 100));
            EXPECT_EQ(nearest.unit, 1);
        }
    }
}

}  // namespace osm_cameras_test
}  // namespace
}  // namespace nav
