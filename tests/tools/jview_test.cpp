// Junction views of a card built from a small OpenStreetMap fixture: the
// records mkcard writes, the texts guidance reads for them, the junction
// folder, and the jview command.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "nav/cardbuilder/junction_folder.h"
#include "nav/cardbuilder/osm_card.h"
#include "nav/platform/device_fs.h"
#include "nav/screens/map/junction/junction_view.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

// A motorway running east with an exit to the south-east (junction:ref,
// destination, destination:ref, turn:lanes), a fork further on into two
// motorways, and a plain crossing of two untagged streets.
const char* const kFixture = R"(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6">
  <node id="1" lat="50.0130" lon="7.0130"/>
  <node id="2" lat="50.0130" lon="7.0230"/>
  <node id="3" lat="50.0130" lon="7.0430"/>
  <node id="4" lat="50.0080" lon="7.0310"/>
  <node id="5" lat="50.0160" lon="7.0580"/>
  <node id="6" lat="50.0100" lon="7.0580"/>
  <node id="10" lat="50.0230" lon="7.0130"/>
  <node id="11" lat="50.0230" lon="7.0180"/>
  <node id="12" lat="50.0230" lon="7.0230"/>
  <node id="13" lat="50.0280" lon="7.0180"/>
  <node id="14" lat="50.0180" lon="7.0180"/>
  <way id="100">
    <nd ref="1"/><nd ref="2"/><nd ref="3"/>
    <tag k="highway" v="motorway"/><tag k="oneway" v="yes"/><tag k="ref" v="A 1"/><tag k="lanes" v="3"/>
  </way>
  <way id="101">
    <nd ref="2"/><nd ref="4"/>
    <tag k="highway" v="motorway_link"/><tag k="oneway" v="yes"/>
    <tag k="junction:ref" v="12"/><tag k="destination" v="Köln;Bonn"/>
    <tag k="destination:ref" v="A 5"/><tag k="destination:ref:to" v="A 3;A 4"/>
    <tag k="turn:lanes" v="through|through;right"/>
  </way>
  <way id="102">
    <nd ref="3"/><nd ref="5"/>
    <tag k="highway" v="motorway"/><tag k="oneway" v="yes"/><tag k="destination" v="Nordstadt"/>
  </way>
  <way id="103">
    <nd ref="3"/><nd ref="6"/>
    <tag k="highway" v="motorway"/><tag k="oneway" v="yes"/><tag k="destination" v="Südstadt"/>
    <tag k="destination:ref" v="A 7"/>
  </way>
  <way id="110">
    <nd ref="10"/><nd ref="11"/><nd ref="12"/>
    <tag k="highway" v="residential"/>
  </way>
  <way id="111">
    <nd ref="13"/><nd ref="11"/><nd ref="14"/>
    <tag k="highway" v="residential"/>
  </way>
</osm>
)";

// One card is built for the whole suite and shared through static members, so a test that changes
// the card must put it back before it ends.
class JviewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        dir_->WriteFile("fixture.osm", std::string(kFixture));
        // Given in lower case, the country comes back as DE in the listing and in the template
        // file's name.
        cardbuilder::OsmCardOptions options;
        options.country = "de";
        std::string error;
        // The build fills stats_, and both junction folders are then written from
        // stats_.junctions, so this must come first.
        ASSERT_TRUE(cardbuilder::BuildCardFromOsm((*dir_ / "fixture.osm").string(), *dir_ / "card", options, &stats_,
                                                  &error))
            << error;
        const auto app = *dir_ / "card" / "tavrin" / "app";
        // One folder for each screen size, 800x480 and 320x240, both made from the same junctions.
        // The picture test checks each against its own size.
        ASSERT_TRUE(cardbuilder::WriteJunctionFolder(app / "junction800", 800, 480, stats_.junctions, &error));
        ASSERT_TRUE(cardbuilder::WriteJunctionFolder(app / "junction", 320, 240, stats_.junctions, &error));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // Joins standard output and errors in one file, so the returned text also holds messages of a
    // failed run. The value in rc is what std::system returns, which need not be the plain exit
    // code; compare it only with zero.
    static std::string Run(const std::string& args, int* rc) {
        const std::string out = (*dir_ / "out.txt").string();
        const std::string cmd = std::string(NAV_JVIEW) + " " + (*dir_ / "card").string() + " " + args + " >" + out +
                                " 2>&1";
        *rc = std::system(cmd.c_str());
        std::ifstream in(out);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // A pointer, so that the folder is created and deleted with the suite and not at program start
    // and exit.
    static test::TempDir* dir_;
    static cardbuilder::OsmBuildStats stats_;
};

test::TempDir* JviewTest::dir_ = nullptr;
cardbuilder::OsmBuildStats JviewTest::stats_;

TEST_F(JviewTest, ListGivesTheTagsOfEverySignpostedJunction) {
    int rc = 0;
    const std::string out = Run("--list", &rc);
    ASSERT_EQ(rc, 0) << out;
    // The semicolons of the OSM destination and destination:ref:to tags become bars here. The link
    // drops south from an eastbound motorway, hence side R and the _R template.
    EXPECT_NE(out.find("side=R country=DE template=EXIT_A_R exit=\"12\" br=\"A 5\" dest=\"Köln|Bonn\" to=\"A 3|A 4\""),
              std::string::npos)
        << out;
    // Each arm of the fork gets its own view: way 102 climbs north and is the left one, way 103
    // falls south and is the right one. Way 102 has no destination:ref, so its br field is empty.
    EXPECT_NE(out.find("template=BIF_A_L exit=\"\" br=\"\" dest=\"Nordstadt\""), std::string::npos) << out;
    EXPECT_NE(out.find("template=BIF_A_R exit=\"\" br=\"A 7\" dest=\"Südstadt\""), std::string::npos) << out;
    // Three views, none at the untagged crossing.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3) << out;
    // The builder's own count must agree with the listing: one exit and two fork arms.
    EXPECT_EQ(stats_.junctions.views, 3u);
}

TEST_F(JviewTest, DocumentsReadAndPicturesAreScreenSized) {
    // The loaders take device paths with backslashes, which resolve below this root, here the card
    // itself.
    ASSERT_TRUE(platform::DeviceFs::SetRoot(*dir_ / "card"));
    for (const auto& [folder, w, h] : {std::tuple{"junction800", 800, 480}, std::tuple{"junction", 320, 240}}) {
        const std::string base = std::string("\\tavrin\\app\\") + folder;
        JunctionTemplateSet set;
        // Success is 0 for this loader but 1 for LoadPngPicture below, so the two checks can't be
        // swapped.
        ASSERT_EQ(LoadJunctionTemplates(&set, base + "\\cfg\\GMS_DE.cfg.xml"), 0);
        EXPECT_EQ(set.country, "DE");
        for (const char* name : {"EXIT_A_R", "EXIT_A_L", "BIF_A_L", "BIF_A_R", "SON_A"}) {
            EXPECT_NE(FindJunctionTemplate(set, name), nullptr) << name;
        }
        ASSERT_NE(MatchRouteNumber(set, "A 5"), nullptr);
        // Each shape has six files per folder: for day and for night, a base picture and a left
        // and a right overlay under the same code.
        for (size_t k = 0; k < stats_.junctions.shapes.size(); ++k) {
            const std::string code = "GJV_" + cardbuilder::JunctionPictureCode(k);
            for (const char* day : {"DAY.EU", "NIGHT.EU"}) {
                JunctionPicture pic;
                ASSERT_EQ(LoadPngPicture(base + "\\" + day + "\\" + code + ".png", &pic), 1) << code;
                EXPECT_EQ(pic.width, w);
                EXPECT_EQ(pic.height, h);
                EXPECT_EQ(pic.channels, 3);
                for (const char* side : {"_L", "_R"}) {
                    ASSERT_EQ(LoadPngPicture(base + "\\" + day + "\\" + code + side + ".png", &pic), 1);
                    EXPECT_EQ(pic.width, w);
                    // The overlays have a fourth channel for transparency, since they are laid
                    // over the three-channel base picture.
                    EXPECT_EQ(pic.channels, 4);
                }
            }
        }
    }
    platform::DeviceFs::ClearRoot();
}

TEST_F(JviewTest, ShowComposesAndNamesWhatIsMissing) {
    int rc = 0;
    const std::string png = (*dir_ / "view.png").string();
    std::string out = Run("--show 1 --out " + png, &rc);
    ASSERT_EQ(rc, 0) << out;
    // The root is the temporary folder this time, not the card, because the picture was written
    // beside the card.
    ASSERT_TRUE(platform::DeviceFs::SetRoot(dir_->path()));
    JunctionPicture pic;
    ASSERT_EQ(LoadPngPicture("\\view.png", &pic), 1);
    EXPECT_EQ(pic.width, 800);
    EXPECT_EQ(pic.height, 480);
    // Writes over the same file, so a width of 320 also proves that this second run produced the
    // picture.
    out = Run("--show 1 --night --screen 320x240 --out " + png, &rc);
    ASSERT_EQ(rc, 0) << out;
    ASSERT_EQ(LoadPngPicture("\\view.png", &pic), 1);
    EXPECT_EQ(pic.width, 320);
    platform::DeviceFs::ClearRoot();

    // Takes the template file out of the card to see that the error names it. The checks up to the
    // move back are EXPECT, not ASSERT, so a failed one still lets the shared card be restored.
    std::filesystem::rename(*dir_ / "card/tavrin/app/junction800/cfg/GMS_DE.cfg.xml", *dir_ / "moved.xml");
    out = Run("--show 1 --out " + png, &rc);
    EXPECT_NE(rc, 0);
    EXPECT_NE(out.find("GMS_DE.cfg.xml"), std::string::npos) << out;
    std::filesystem::rename(*dir_ / "moved.xml", *dir_ / "card/tavrin/app/junction800/cfg/GMS_DE.cfg.xml");
    // The card holds only three views, so number 9 must be refused.
    out = Run("--show 9 --out " + png, &rc);
    EXPECT_NE(rc, 0);
}

}  // namespace
}  // namespace nav
