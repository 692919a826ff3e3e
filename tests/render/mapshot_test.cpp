// mapshot: its exit codes and printed lines, on the demo town's card and
// on a road map without display layers.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "nav/cardbuilder/image_archive_writer.h"
#include "nav/cardbuilder/osm_card.h"
#include "nav/core/md5.h"
#include "nav/shell/display.h"
#include "nav/test/data_path.h"
#include "nav/test/real_extracts.h"
#include "nav/test/temp_dir.h"
#include "mapshot_run.h"

namespace nav {
namespace {

using test::Mapshot;
using test::ReadRgb;
using test::ToolRun;

class MapshotTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir();
        std::string error;
        cardbuilder::OsmCardOptions options;
        built_ = cardbuilder::BuildCardFromOsm(NAV_DEMO_OSM, dir_->path() / "card", options, nullptr, &error);
        buildError_ = error;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string Card() { return (dir_->path() / "card").string(); }
    static std::string Out(const char* name) { return (dir_->path() / name).string(); }

    static test::TempDir* dir_;
    static bool built_;
    static std::string buildError_;
};

test::TempDir* MapshotTest::dir_ = nullptr;
bool MapshotTest::built_ = false;
std::string MapshotTest::buildError_;

TEST_F(MapshotTest, BadArgumentsExitTwo) {
    const std::string card = Card();
    const std::string cases[] = {
        "",
        card + " out.png",
        card + " --center 48.01,8.0 --size 800x480 out.png",                        // no scale
        card + " --center 48.01,8.0 --scale 1 --denominator 5000 --size 800x480 out.png",
        card + " --center 48.01 --scale 1 --size 800x480 out.png",
        card + " --center 48.01,8.0 --scale 0 --size 800x480 out.png",
        card + " --center 48.01,8.0 --scale 1 --size 800 out.png",
        card + " --center 48.01,8.0 --scale 1 --size 0x480 out.png",
        card + " --center 48.01,8.0 --scale 1 --size 800x480 --scheme 9 out.png",
        card + " --center 48.01,8.0 --scale 1 --size 800x480 --north-up --heading 30 out.png",
        card + " --center 48.01,8.0 --scale 1 --size 800x480 --bogus out.png",
        card + " --center 48.01,8.0 --scale 1 --size 800x480 --text-size 3 out.png",
        card + " --center 48.01,8.0 --scale 1 --size 800x480",  // no output
    };
    for (const std::string& args : cases) EXPECT_EQ(Mapshot(args).code, 2) << args;
}

TEST_F(MapshotTest, UnreadableCardExitsOne) {
    const ToolRun r = Mapshot(Out("nothing-here") + " --center 48.01,8.0 --scale 1 --size 320x240 " +
                          Out("a.png"));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(Out("a.png")));
}

TEST_F(MapshotTest, DrawsTheDemoTownAndPrintsItsSetUp) {
    ASSERT_TRUE(built_) << buildError_;
    const ToolRun r = Mapshot(Card() + " --center 48.01,8.0 --scale 2 --size 800x480 " + Out("flat.png"));
    ASSERT_EQ(r.code, 0) << r.out;
    // 2 m a pixel at 4429.1339 pixels a metre: 1:8,858, which is 1.9999 m a pixel.
    EXPECT_EQ(r.out.rfind("scale=8858 ppm=4429.1339 mpp=1.9999 m_per_unit=", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(" detail=0 heading=0 view=flat anchor=400,240 tiles="), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\ncorners="), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(Out("flat.png")));

    const ToolRun t = Mapshot(Card() + " --center 48.01,8.0 --denominator 20000 --size 480x272 --tilt --heading 90 " +
                          Out("tilted.png"));
    ASSERT_EQ(t.code, 0) << t.out;
    EXPECT_EQ(t.out.rfind("scale=20000 ppm=2952.7559 mpp=6.7733 ", 0), 0u) << t.out;
    EXPECT_NE(t.out.find(" heading=90 view=tilted anchor=240,181 "), std::string::npos) << t.out;
}

// The demo town's nodes and named ways, read from its OSM text.
struct TownText {
    std::map<long long, std::pair<double, double>> nodes;  // lat, lon
    std::map<std::string, std::vector<std::vector<long long>>> ways;  // by name
    std::map<std::string, std::pair<double, double>> places;
};

std::string Attr(const std::string& line, const std::string& key) {
    const size_t at = line.find(" " + key + "=\"");
    if (at == std::string::npos) return "";
    const size_t from = at + key.size() + 3;
    return line.substr(from, line.find('"', from) - from);
}

TownText ReadTown(const std::string& path) {
    TownText t;
    std::ifstream in(path);
    std::string line, name, place, ref;
    long long node = -1;
    std::vector<long long> refs;
    bool inWay = false;
    while (std::getline(in, line)) {
        if (line.find("<node ") != std::string::npos) {
            node = std::stoll(Attr(line, "id"));
            t.nodes[node] = {std::stod(Attr(line, "lat")), std::stod(Attr(line, "lon"))};
            name.clear();
            place.clear();
        } else if (line.find("<way ") != std::string::npos) {
            inWay = true;
            refs.clear();
            name.clear();
            ref.clear();
        } else if (line.find("<nd ") != std::string::npos) {
            refs.push_back(std::stoll(Attr(line, "ref")));
        } else if (line.find("<tag ") != std::string::npos) {
            if (Attr(line, "k") == "name") name = Attr(line, "v");
            if (Attr(line, "k") == "place") place = Attr(line, "v");
            if (Attr(line, "k") == "ref") ref = Attr(line, "v");
            if (!inWay && !name.empty() && !place.empty()) t.places[name] = t.nodes[node];
        } else if (line.find("</way>") != std::string::npos) {
            if (!name.empty()) t.ways[name].push_back(refs);
            // Road numbers name their road too, with or without a direction.
            for (size_t from = 0; !ref.empty() && from <= ref.size();) {
                size_t to = ref.find(';', from);
                if (to == std::string::npos) to = ref.size();
                const std::string number = ref.substr(from, to - from);
                t.ways[number].push_back(refs);
                if (number.size() > 2 && number[number.size() - 2] == ' ')
                    t.ways[number.substr(0, number.size() - 2)].push_back(refs);
                from = to + 1;
            }
            inWay = false;
        }
    }
    return t;
}

struct LabelItem {
    std::string kind, text;
    int x = 0, y = 0, w = 0, h = 0;
};

std::vector<LabelItem> ReadItems(const std::string& path) {
    std::vector<LabelItem> items;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        LabelItem i;
        char kind[16] = {};
        int cls = 0, angle = 0;
        if (std::sscanf(line.c_str(), "item kind=%15s class=%d x=%d y=%d w=%d h=%d angle=%d", kind, &cls, &i.x, &i.y,
                        &i.w, &i.h, &angle) != 7)
            continue;
        i.kind = kind;
        const size_t q = line.find("text=\"");
        i.text = line.substr(q + 6, line.size() - q - 7);
        items.push_back(i);
    }
    return items;
}

// On the demo card, north up: the labels placed never overlap, a road's
// label lies on a road of that name and a place's label on its place.
TEST_F(MapshotTest, LabelsOutNameRoadsAndPlacesWhereTheyAre) {
    ASSERT_TRUE(built_) << buildError_;
    const TownText town = ReadTown(NAV_DEMO_OSM);
    const struct {
        const char* center;
        int denominator;
    } views[] = {{"48.0132,7.9937", 5000}, {"48.0132,7.9937", 10000}, {"48.013,8.0", 40000}};
    int roads = 0, places = 0;
    for (const auto& v : views) {
        const std::string labels = Out("labels.txt");
        const ToolRun r = Mapshot(Card() + " --center " + v.center + " --denominator " +
                                  std::to_string(v.denominator) + " --size 800x480 --labels-out " + labels + " " +
                                  Out("labels.png"));
        ASSERT_EQ(r.code, 0) << r.out;
        double lat[4], lon[4];
        const size_t at = r.out.find("corners=");
        ASSERT_EQ(std::sscanf(r.out.c_str() + at, "corners=%lf,%lf %lf,%lf %lf,%lf %lf,%lf", &lat[0], &lon[0], &lat[1],
                              &lon[1], &lat[2], &lon[2], &lat[3], &lon[3]),
                  8);
        // Corners 0 top-left, 2 bottom-right of the flat north-up frame.
        auto pixel = [&](std::pair<double, double> ll) {
            return std::pair<double, double>{(ll.second - lon[0]) / (lon[2] - lon[0]) * 800,
                                             (ll.first - lat[0]) / (lat[2] - lat[0]) * 480};
        };
        const std::vector<LabelItem> items = ReadItems(labels);
        for (size_t a = 0; a < items.size(); ++a) {
            for (size_t b = a + 1; b < items.size(); ++b) {
                const LabelItem &p = items[a], &q = items[b];
                if (p.kind == "shield" || q.kind == "shield") continue;
                const bool overlap = std::min(p.x + p.w, q.x + q.w) >= std::max(p.x, q.x) &&
                                     std::min(p.y + p.h, q.y + q.h) >= std::max(p.y, q.y);
                EXPECT_FALSE(overlap) << p.text << " / " << q.text << " at 1:" << v.denominator;
            }
        }
        for (const LabelItem& i : items) {
            if (i.kind == "place") {
                ++places;
                ASSERT_TRUE(town.places.count(i.text)) << i.text;
                const auto [px, py] = pixel(town.places.at(i.text));
                EXPECT_NEAR(px, i.x + i.w / 2.0, 4) << i.text;
                EXPECT_NEAR(py, i.y + i.h / 2.0, 4) << i.text;
            } else if (i.kind == "road") {
                ++roads;
                ASSERT_TRUE(town.ways.count(i.text)) << i.text;
                // Some segment of a way of that name crosses the label's box.
                bool crosses = false;
                for (const auto& way : town.ways.at(i.text)) {
                    for (size_t k = 0; k + 1 < way.size() && !crosses; ++k) {
                        const auto a = pixel(town.nodes.at(way[k])), b = pixel(town.nodes.at(way[k + 1]));
                        for (int s = 0; s <= 100 && !crosses; ++s) {
                            const double x = a.first + (b.first - a.first) * s / 100;
                            const double y = a.second + (b.second - a.second) * s / 100;
                            crosses = x >= i.x - 2 && x <= i.x + i.w + 2 && y >= i.y - 2 && y <= i.y + i.h + 2;
                        }
                    }
                }
                EXPECT_TRUE(crosses) << i.text << " at 1:" << v.denominator;
            }
        }
    }
    EXPECT_GE(roads, 5);
    EXPECT_GE(places, 3);
}

// The map screen's text sizes reach the labels: size 2 (24 pixels on the
// 800-wide screen) makes every place label taller than size 1 (16).
TEST_F(MapshotTest, TextSizeSetsTheLabelFonts) {
    ASSERT_TRUE(built_) << buildError_;
    std::map<std::string, int> heights[2];
    for (int k = 0; k < 2; ++k) {
        const std::string labels = Out("sized.txt");
        const ToolRun r = Mapshot(Card() + " --center 48.0132,7.9937 --denominator 10000 --size 800x480 --text-size " +
                                  std::to_string(k + 1) + " --labels-out " + labels + " " + Out("sized.png"));
        ASSERT_EQ(r.code, 0) << r.out;
        for (const LabelItem& i : ReadItems(labels))
            if (i.kind == "place") heights[k][i.text] = i.h;
    }
    int compared = 0;
    for (const auto& [text, h] : heights[0]) {
        if (!heights[1].count(text)) continue;
        EXPECT_GT(heights[1].at(text), h) << text;
        ++compared;
    }
    EXPECT_GE(compared, 1);
}


// The MD5 of a PNG's RGB pixels, empty when it cannot be read.
std::string PixelDigest(const std::string& path) {
    const std::vector<uint8_t> pixels = ReadRgb(path);
    if (pixels.empty()) return "";
    Md5 md5;
    md5.Update(pixels.data(), pixels.size());
    static const char* kHex = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : md5.Final()) {
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    return hex;
}

// Pixels of a map colour, as the screenshot conversion writes it.
int CountColour(const std::vector<uint8_t>& rgb, int r, int g, int b) {
    const uint16_t c = Display::PackColour(r, g, b);
    const uint8_t er = static_cast<uint8_t>(((c >> 11) & 0x1F) * 255 / 31);
    const uint8_t eg = static_cast<uint8_t>(((c >> 5) & 0x3F) * 255 / 63);
    const uint8_t eb = static_cast<uint8_t>((c & 0x1F) * 255 / 31);
    int n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) n += rgb[i] == er && rgb[i + 1] == eg && rgb[i + 2] == eb;
    return n;
}

// --truck: the limits of the demo town's streets (road level 4, signed
// from 1:2,500 on) stand as signs at the start nodes of their links, with
// their values: Rosenweg under the railway (3.5 m, 7.5 t first), Am Steg
// (3.2 m, 12 t) and Wiesenweg (2.2 m wide); signs of links in the frame's
// tiles but off the picture are placed too (and clipped).
TEST_F(MapshotTest, TruckShowsSignsBesideTheLimitedWays) {
    ASSERT_TRUE(built_) << buildError_;
    const TownText town = ReadTown(NAV_DEMO_OSM);
    // Rosenweg's limited piece, Am Steg, Wiesenweg (width and length);
    // Schulstrasse, closed to lorries, and Bergstrasse's grade.
    const long long limitedNodes[] = {1031, 1043, 1003, 54001, 54002, 1011, 1023, 1035, 1047, 1059, 1071, 1083,
                                      1095, 1107, 1008, 1020, 1032, 1044, 1056, 1068, 1080, 1092, 1104, 1037,
                                      1038, 1039, 1040, 1041, 1042, 1043, 1045, 1046, 1047, 1048};
    std::map<std::string, int> texts;
    for (const char* center : {"48.0102,8.0012", "48.0040,7.9920"}) {
        const std::string labels = Out("truck.txt");
        const std::string common = Card() + " --center " + center + " --denominator 2500 --size 800x480 --labels-out " +
                                   labels + " ";
        ToolRun r = Mapshot(common + Out("plain.png"));
        ASSERT_EQ(r.code, 0) << r.out;
        for (const LabelItem& i : ReadItems(labels)) EXPECT_NE(i.kind, "sign") << "signs only in truck editions";
        r = Mapshot(common + "--truck " + Out("truck.png"));
        ASSERT_EQ(r.code, 0) << r.out;
        double lat[4], lon[4];
        const size_t at = r.out.find("corners=");
        ASSERT_EQ(std::sscanf(r.out.c_str() + at, "corners=%lf,%lf %lf,%lf %lf,%lf %lf,%lf", &lat[0], &lon[0], &lat[1],
                              &lon[1], &lat[2], &lon[2], &lat[3], &lon[3]),
                  8);
        auto pixel = [&](long long node) {
            const auto ll = town.nodes.at(node);
            return std::pair<double, double>{(ll.second - lon[0]) / (lon[2] - lon[0]) * 800,
                                             (ll.first - lat[0]) / (lat[2] - lat[0]) * 480};
        };
        for (const LabelItem& i : ReadItems(labels)) {
            if (i.kind != "sign") continue;
            ++texts[i.text];
            // Off the picture the corners' linear measure is too coarse.
            if (i.x < 0 || i.y < 0 || i.x > 800 || i.y > 480) continue;
            // The first sign is centred on the node, the second beside it
            // to the right.
            bool beside = false;
            for (long long n : limitedNodes) {
                const auto [px, py] = pixel(n);
                const double cx = i.x + i.w / 2.0, cy = i.y + i.h / 2.0;
                beside = beside || (std::abs(cy - py) <= 3 && cx >= px - 3 && cx <= px + i.w + 3);
            }
            EXPECT_TRUE(beside) << i.text << " at " << i.x << "," << i.y << " near " << center;
        }
    }
    EXPECT_GE(texts["3.5"], 1);
    EXPECT_GE(texts["7.5"], 1);
    EXPECT_GE(texts["3.2"], 1);
    EXPECT_GE(texts["2.2"], 1);
}

// A truck map with the cameras: Am Steg's footbridge has both a height
// sign and the camera layer's low-bridge icon on one node; the sign with
// its height shows, the icon gives way.
TEST(MapshotTruckTest, LowBridgeIconGivesWayToTheHeightSign) {
    test::TempDir dir;
    const std::filesystem::path card = dir.path() / "card";
    std::string error;
    ASSERT_TRUE(cardbuilder::BuildCardFromOsm(NAV_DEMO_OSM, card, {}, nullptr, &error)) << error;
    // The program's images: the camera icons have their size.
    ASSERT_TRUE(cardbuilder::WriteCardImages(NAV_CARD_IMAGES_DIR, card, &error)) << error;
    const std::string labels = (dir.path() / "steg.txt").string();
    const ToolRun r = Mapshot(card.string() + " --center 48.0044,7.9912 --denominator 2500 --size 800x480 --truck" +
                              " --cameras --labels-out " + labels + " " + (dir.path() / "steg.png").string());
    ASSERT_EQ(r.code, 0) << r.out;
    int heightSigns = 0;
    for (const LabelItem& i : ReadItems(labels)) {
        if (i.kind == "sign" && i.text == "3.2") ++heightSigns;
        if (i.kind == "camera") ADD_FAILURE() << "camera icon at " << i.x << "," << i.y << " " << i.w << "x" << i.h;
    }
    EXPECT_EQ(heightSigns, 1);
    // Without the signs the icons are there.
    const ToolRun plain = Mapshot(card.string() + " --center 48.0044,7.9912 --denominator 2500 --size 800x480" +
                                  " --cameras --labels-out " + labels + " " + (dir.path() / "plain.png").string());
    ASSERT_EQ(plain.code, 0) << plain.out;
    int icons = 0;
    for (const LabelItem& i : ReadItems(labels)) icons += i.kind == "camera" && i.w > 0 ? 1 : 0;
    EXPECT_EQ(icons, 2);
}

// The card's warning points over the map, as the map screen's camera
// painter draws them: centred on their points up to 1:25,000, none above,
// none without --cameras.
TEST(MapshotCameraTest, CamerasStandOnTheirPointsUpToTheLargestScale) {
    test::TempDir dir;
    std::string error;
    ASSERT_TRUE(cardbuilder::BuildCardFromOsm(test::DataPath("osm/cameras.osm"), dir.path() / "card", {}, nullptr,
                                              &error))
        << error;
    ASSERT_TRUE(cardbuilder::WriteCardImages(NAV_CARD_IMAGES_DIR, dir.path() / "card", &error)) << error;
    const std::string labels = (dir.path() / "labels.txt").string();
    // The first point: the enforcement relation's camera, at its road node.
    const std::string common =
        (dir.path() / "card").string() + " --center 48.1000,8.1020 --size 800x480 --labels-out " + labels + " ";
    auto cameras = [&labels] {
        std::vector<LabelItem> found;
        for (const LabelItem& i : ReadItems(labels)) {
            if (i.kind == "camera") found.push_back(i);
        }
        return found;
    };
    ToolRun r = Mapshot(common + "--denominator 10000 --cameras " + (dir.path() / "a.png").string());
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out.rfind("cameras=18\n", 0), 0u) << r.out;
    const std::vector<LabelItem> shown = cameras();
    ASSERT_FALSE(shown.empty());
    bool centred = false;
    for (const LabelItem& i : shown) {
        EXPECT_GT(i.w, 0) << "the icon has its size";
        centred = centred || (std::abs(i.x + i.w / 2 - 400) <= 1 && std::abs(i.y + i.h / 2 - 240) <= 1);
    }
    EXPECT_TRUE(centred) << shown.size() << " cameras, none at the centre";

    r = Mapshot(common + "--denominator 30000 --cameras " + (dir.path() / "b.png").string());
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(cameras().empty()) << "above 1:25,000";
    r = Mapshot(common + "--denominator 10000 " + (dir.path() / "c.png").string());
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(cameras().empty()) << "without --cameras";
    EXPECT_EQ(r.out.find("cameras="), std::string::npos);
}

// Andorra la Vella from the real extract: buildings, the river, a park,
// residential land and the main roads are on the map where the source has
// them (the extract holds no coast and no railway).
TEST(MapshotRealExtractTest, AndorraLaVellaShowsItsFeatures) {
    test::TempDir dir;
    std::string error;
    ASSERT_TRUE(cardbuilder::BuildCardFromOsm(test::RealExtractPath("andorra.osm.pbf"), dir.path() / "card",
                                              cardbuilder::OsmCardOptions{}, nullptr, &error))
        << error;
    const std::string out = (dir.path() / "andorra.png").string();
    const ToolRun r = Mapshot((dir.path() / "card").string() +
                              " --center 42.5075,1.5218 --denominator 5000 --size 800x480 " + out);
    ASSERT_EQ(r.code, 0) << r.out;
    const std::vector<uint8_t> rgb = ReadRgb(out);
    ASSERT_EQ(rgb.size(), 800u * 480u * 3u);
    const struct {
        const char* what;
        int r, g, b;
    } features[] = {
        {"buildings", 221, 221, 221}, {"river", 70, 177, 193},       {"park", 201, 228, 197},
        {"residential", 255, 229, 199}, {"main road", 1, 161, 1},    {"road outline", 0, 75, 0},
        {"background", 110, 230, 120},
    };
    for (const auto& f : features) EXPECT_GT(CountColour(rgb, f.r, f.g, f.b), 200) << f.what;
}

// The campsite of the Liechtenstein extract (Mittagspitze, 47.0863 9.5271)
// is in the campsite and club-site guides: with them on its mark stands on
// its point, and nothing else of the frame changes.
TEST(MapshotRealExtractTest, GuideObjectsStandOnTheirPoints) {
    test::TempDir dir;
    std::string error;
    ASSERT_TRUE(cardbuilder::BuildCardFromOsm(test::RealExtractPath("liechtenstein.osm.pbf"), dir.path() / "card",
                                              cardbuilder::OsmCardOptions{}, nullptr, &error))
        << error;
    ASSERT_TRUE(cardbuilder::WriteCardImages(NAV_CARD_IMAGES_DIR, dir.path() / "card", &error)) << error;
    const std::string view = (dir.path() / "card").string() + " --center 47.0863,9.5271 --scale 2 --size 800x480 ";
    const std::string plain = (dir.path() / "plain.png").string();
    const std::string guides = (dir.path() / "guides.png").string();
    ASSERT_EQ(Mapshot(view + plain).code, 0);
    ASSERT_EQ(Mapshot(view + "--guides " + guides).code, 0);
    const std::vector<uint8_t> a = ReadRgb(plain);
    const std::vector<uint8_t> b = ReadRgb(guides);
    ASSERT_EQ(a.size(), 800u * 480u * 3u);
    ASSERT_EQ(b.size(), a.size());
    int near = 0, far = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 800; ++x) {
            const size_t at = (static_cast<size_t>(y) * 800 + static_cast<size_t>(x)) * 3;
            if (a[at] == b[at] && a[at + 1] == b[at + 1] && a[at + 2] == b[at + 2]) continue;
            (std::abs(x - 400) <= 12 && std::abs(y - 240) <= 12 ? near : far) += 1;
        }
    }
    EXPECT_GE(near, 40);
    EXPECT_EQ(far, 0);
}

// Coastal fixtures: the sea is drawn in the water colour, by day and by
// night, at the detail levels of 1:20,000 to 1:1,000,000, and the land
// (headland, island, the coast's land side) is not; the lake on the land
// stays water.
TEST(MapshotCoastTest, DrawsTheSeaInTheWaterColour) {
    const std::filesystem::path osm = std::filesystem::path(NAV_FIXTURE_OSM).parent_path().parent_path() / "data" / "osm";
    struct Probe {
        double lat, lon;
        bool water;
        int upTo;  // the largest denominator it is far enough from a coast at
    };
    const struct {
        const char* file;
        std::vector<Probe> probes;
    } fixtures[] = {
        // In from the west, out through the south twice round a headland,
        // out to the east; an island in the eastern sea, a lake inland.
        {"coast_bay.osm",
         {{54.015, 10.02, true, 1000000}, {54.005, 10.092, true, 250000}, {54.025, 10.07, true, 250000},
          {54.025, 10.03, true, 250000}, {54.045, 10.03, false, 1000000}, {54.035, 10.05, false, 250000},
          {54.010, 10.05, false, 250000}, {54.015, 10.08, false, 250000}, {54.044, 10.075, true, 250000}}},
        // No bounds, the coast cut short inside the extent at both ends.
        {"coast_cut.osm",
         {{54.010, 10.05, true, 1000000}, {54.020, 10.005, true, 250000}, {54.022, 10.05, true, 50000},
          {54.045, 10.05, false, 1000000}, {54.030, 10.005, false, 250000}, {54.035, 10.05, false, 250000}}},
        // An island in open water.
        {"coast_island.osm",
         {{54.008, 10.05, true, 1000000}, {54.050, 10.09, true, 250000}, {54.030, 10.025, true, 50000},
          {54.025, 10.04, false, 250000}, {54.035, 10.06, false, 250000}}},
    };
    const struct {
        int denominator;
        bool night;
    } views[] = {{20000, false}, {50000, false}, {250000, false}, {1000000, false}, {50000, true}, {250000, true}};
    constexpr int kW = 800, kH = 480;
    for (const auto& f : fixtures) {
        test::TempDir dir;
        std::string error;
        ASSERT_TRUE(cardbuilder::BuildCardFromOsm((osm / f.file).string(), dir.path() / "card",
                                                  cardbuilder::OsmCardOptions{}, nullptr, &error))
            << f.file << ": " << error;
        for (const auto& v : views) {
            const std::string out = (dir.path() / "coast.png").string();
            const ToolRun r = Mapshot((dir.path() / "card").string() + " --center 54.03,10.05 --denominator " +
                                      std::to_string(v.denominator) + " --size 800x480" +
                                      (v.night ? " --scheme night " : " ") + out);
            ASSERT_EQ(r.code, 0) << r.out;
            const std::vector<uint8_t> rgb = ReadRgb(out);
            ASSERT_EQ(rgb.size(), size_t{kW} * kH * 3);
            double lat[4], lon[4];
            ASSERT_EQ(std::sscanf(r.out.c_str() + r.out.find("corners="), "corners=%lf,%lf %lf,%lf %lf,%lf %lf,%lf",
                                  &lat[0], &lon[0], &lat[1], &lon[1], &lat[2], &lon[2], &lat[3], &lon[3]),
                      8);
            const uint16_t c = v.night ? Display::PackColour(53, 98, 130) : Display::PackColour(154, 242, 255);
            const uint8_t wr = static_cast<uint8_t>(((c >> 11) & 0x1F) * 255 / 31);
            const uint8_t wg = static_cast<uint8_t>(((c >> 5) & 0x3F) * 255 / 63);
            const uint8_t wb = static_cast<uint8_t>((c & 0x1F) * 255 / 31);
            int checked = 0;
            for (const Probe& p : f.probes) {
                if (v.denominator > p.upTo) continue;
                const int x = static_cast<int>((p.lon - lon[0]) / (lon[2] - lon[0]) * kW);
                const int y = static_cast<int>((p.lat - lat[0]) / (lat[2] - lat[0]) * kH);
                if (x < 0 || y < 0 || x >= kW || y >= kH) continue;
                const uint8_t* px = &rgb[(size_t{static_cast<size_t>(y)} * kW + static_cast<size_t>(x)) * 3];
                const bool isWater = px[0] == wr && px[1] == wg && px[2] == wb;
                EXPECT_EQ(isWater, p.water) << f.file << " 1:" << v.denominator << (v.night ? " night" : "") << " at "
                                            << p.lat << "," << p.lon << " (pixel " << x << "," << y << ")";
                ++checked;
            }
            EXPECT_GE(checked, 1) << f.file << " 1:" << v.denominator;
        }
    }
}

// Frames of the fixture town are exact (no text is drawn yet): any change
// of the drawing shows here. A deliberate change prints the new digests.
TEST(MapshotGoldenTest, FixtureTownFrames) {
    test::TempDir dir;
    std::string error;
    ASSERT_TRUE(cardbuilder::BuildCardFromOsm(NAV_FIXTURE_OSM, dir.path() / "card",
                                              cardbuilder::OsmCardOptions{}, nullptr, &error))
        << error;
    const struct {
        const char* args;
        const char* digest;
    } cases[] = {
        {"--denominator 2500 --size 320x240", "14fe705bbb34f4f8c37e8d33afe6da3f"},
        {"--denominator 10000 --size 320x240", "15d671d3fb2d3f23b79985cd143f127f"},
        {"--denominator 50000 --size 320x240", "bf0403279686391a8799eccb689d174f"},
        {"--denominator 10000 --size 320x240 --tilt --heading 30", "c0f1bea736b02173d914ed094a57806d"},
    };
    for (const auto& c : cases) {
        const std::string out = (dir.path() / "frame.png").string();
        const ToolRun r = Mapshot((dir.path() / "card").string() + " --center 47.0018,9.0026 " + c.args + " " + out);
        ASSERT_EQ(r.code, 0) << c.args;
        EXPECT_EQ(PixelDigest(out), c.digest) << c.args;
    }
}


// ---- Labels at overview scales and the texts of shields ----------------------------

// Any two of the listed boxes overlap (touching counts, as for the placing).
std::string FirstOverlapOfLabels(const std::vector<LabelItem>& items) {
    for (size_t a = 0; a < items.size(); ++a) {
        for (size_t b = a + 1; b < items.size(); ++b) {
            const LabelItem &p = items[a], &q = items[b];
            if (std::min(p.x + p.w, q.x + q.w) >= std::max(p.x, q.x) &&
                std::min(p.y + p.h, q.y + q.h) >= std::max(p.y, q.y))
                return p.text + " / " + q.text;
        }
    }
    return "";
}

// A road number reads "E 43", "A13", "CG-2" or "6007": it holds a digit and
// no word of four letters or more, as a street's name does.
bool LooksLikeRoadNumber(const std::string& text) {
    bool digit = false;
    size_t letters = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : ' ';
        if (c == ' ') {
            if (letters >= 4) return false;
            letters = 0;
        } else if (c >= '0' && c <= '9') {
            digit = true;
            letters = 0;
        } else {
            ++letters;
        }
    }
    return digit;
}

// Labels in boxes (shields, road-number records, the coarse layer's own
// texts) hold road numbers only.
bool IsBoxedLabel(const std::string& line) {
    char kind[16] = {};
    int cls = 0;
    if (std::sscanf(line.c_str(), "item kind=%15s class=%d", kind, &cls) != 2) return false;
    return std::string(kind) == "shield" || cls == 1 || cls == 2 || cls >= 0x80;
}

std::vector<std::pair<std::string, std::string>> BoxedTexts(const std::string& path) {
    std::vector<std::pair<std::string, std::string>> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!IsBoxedLabel(line)) continue;
        const size_t q = line.find("text=\"");
        out.push_back({line, line.substr(q + 6, line.size() - q - 7)});
    }
    return out;
}

// Liechtenstein at about 1:70,000 (16 m a pixel on 800 x 480), flat and
// tilted: no two labels placed overlap (the coarse layer's road names
// once went over the town names), and whatever sits in a box is a number.
TEST(MapshotRealExtractTest, LiechtensteinLabelsAtOverviewScaleNeverOverlap) {
    test::TempDir dir;
    std::string error;
    ASSERT_TRUE(cardbuilder::BuildCardFromOsm(test::RealExtractPath("liechtenstein.osm.pbf"), dir.path() / "card",
                                              cardbuilder::OsmCardOptions{}, nullptr, &error))
        << error;
    const char* views[] = {"--center 47.14,9.52", "--center 47.14,9.52 --tilt", "--center 47.2,9.54",
                           "--center 47.2,9.54 --tilt", "--center 47.06,9.51", "--center 47.17,9.5 --heading 40"};
    size_t placed = 0;
    for (const char* view : views) {
        const std::string labels = (dir.path() / "labels.txt").string();
        const ToolRun r = Mapshot((dir.path() / "card").string() + " " + view + " --scale 16 --size 800x480 --labels-out " +
                                  labels + " " + (dir.path() / "li.png").string());
        ASSERT_EQ(r.code, 0) << view;
        ASSERT_NE(r.out.find("scale=70866"), std::string::npos) << r.out;
        const std::vector<LabelItem> items = ReadItems(labels);
        placed += items.size();
        EXPECT_EQ(FirstOverlapOfLabels(items), "") << view;
        for (const auto& [line, text] : BoxedTexts(labels)) EXPECT_TRUE(LooksLikeRoadNumber(text)) << line;
    }
    EXPECT_GE(placed, 20u);
}

// An exit number that is a street's name gives no shield; the road's name
// still shows, and real numbers keep theirs.
TEST(MapshotLabelTest, ShieldsHoldRoadNumbersOnly) {
    test::TempDir dir;
    const double lat = 43.74, lon = 7.42;
    auto node = [&](int id, double east, double north) {
        char s[160];
        std::snprintf(s, sizeof s, "  <node id=\"%d\" version=\"1\" lat=\"%.7f\" lon=\"%.7f\"/>\n", id,
                      lat + north / 111320.0, lon + east / (111320.0 * std::cos(lat * M_PI / 180)));
        return std::string(s);
    };
    auto way = [](int id, int a, int b, const std::vector<std::pair<std::string, std::string>>& tags) {
        std::string s = "  <way id=\"" + std::to_string(id) + "\" version=\"1\">\n    <nd ref=\"" + std::to_string(a) +
                        "\"/>\n    <nd ref=\"" + std::to_string(b) + "\"/>\n";
        for (const auto& [k, v] : tags) s += "    <tag k=\"" + k + "\" v=\"" + v + "\"/>\n";
        return s + "  </way>\n";
    };
    std::string osm = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n";
    osm += node(3, -300, 0) + node(4, 300, 0) + node(5, -300, -200) + node(6, 300, -200);
    osm += way(12, 3, 4, {{"highway", "primary"}, {"name", "Avenue Princesse Grace"}, {"junction:ref", "Rue du Mont Agel"}});
    osm += way(13, 5, 6, {{"highway", "primary"}, {"ref", "D 6007;E 80"}, {"junction:ref", "12"}});
    osm += "</osm>\n";
    std::ofstream(dir.path() / "mc.osm") << osm;
    std::string error;
    ASSERT_TRUE(cardbuilder::BuildCardFromOsm((dir.path() / "mc.osm").string(), dir.path() / "card",
                                              cardbuilder::OsmCardOptions{}, nullptr, &error))
        << error;
    const std::string labels = (dir.path() / "labels.txt").string();
    const ToolRun r = Mapshot((dir.path() / "card").string() + " --center 43.74,7.42 --denominator 5000 --size 800x480 "
                              "--labels-out " + labels + " " + (dir.path() / "mc.png").string());
    ASSERT_EQ(r.code, 0) << r.out;
    std::vector<std::string> boxed;
    for (const auto& [line, text] : BoxedTexts(labels)) {
        EXPECT_TRUE(LooksLikeRoadNumber(text)) << line;
        boxed.push_back(text);
    }
    std::sort(boxed.begin(), boxed.end());
    EXPECT_EQ(boxed, (std::vector<std::string>{"12", "D 6007"})) << r.out;
    std::ifstream in(labels);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all.find("Mont Agel"), std::string::npos) << all;
    EXPECT_NE(all.find("Avenue Princesse Grace"), std::string::npos) << all;
}

}  // namespace
}  // namespace nav
