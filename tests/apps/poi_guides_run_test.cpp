// Points of interest and guides in headless runs of the program on a card
// of Andorra, the vehicle crawling out of Andorra la Vella:
// - the map's hotels near here within 30 miles, nearest first, each with an
//   address, the first routed to;
// - the campsite guide near here: its named camp sites, the first one's
//   detail page titled with its name;
// - the fuel guide with the shop filter: only stations tagged with a shop.
// Pictures of each page at every screen size.
//
// NAV_POI_GUIDES_SHOTS_DIR, when set, receives the pictures and what the
// runs printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "nav/cardbuilder/osm_points.h"
#include "nav/cardbuilder/picture_archive_writer.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"
#include "tavrin_run_support.h"

namespace {
namespace poi_guides_run {

using namespace tavrin_test;

constexpr const char* kOem = "TAVRIN-NAV-M3";
const char* const kAndorraLaVella = "42.5063,1.5218";
const char* const kEncamp = "42.5347,1.5800";

struct Place {
    std::string name;
    double lat = 0, lon = 0;
    bool shop = false;
};

// The extract's points of one tag, named by name, brand or operator.
std::vector<Place> ExtractPlaces(const std::string& key, const std::string& value) {
    nav::cardbuilder::OsmPointFilter filter;
    filter.keys = {key};
    filter.keep = [key, value](const nav::cardbuilder::TagList& tags) {
        for (const auto& [k, v] : tags) {
            if (k == key && v == value) return true;
        }
        return false;
    };
    nav::cardbuilder::OsmPointSet set;
    std::string error;
    EXPECT_TRUE(nav::cardbuilder::ReadOsmPoints(ExtractPath("andorra.osm.pbf"), filter, &set, &error)) << error;
    std::vector<Place> places;
    for (const auto& p : set.points) {
        Place pl;
        std::string brand, op;
        for (const auto& [k, v] : p.tags) {
            if (k == "name") pl.name = v;
            if (k == "brand") brand = v;
            if (k == "operator") op = v;
            if (k == "shop") pl.shop = true;
        }
        if (pl.name.empty()) pl.name = !brand.empty() ? brand : op;
        if (pl.name.empty()) continue;
        pl.lat = p.lat * 1e-5;
        pl.lon = p.lon * 1e-5;
        places.push_back(pl);
    }
    return places;
}

// A picture for each club site of the extract (its name with ".jpg" is
// its key), so that the detail page's Photos button has one to show.
void ClubPictures(const fs::path& device) {
    std::vector<uint8_t> jpeg;
    std::string error;
    ASSERT_TRUE(nav::cardbuilder::EncodeDemoPicture(nav::cardbuilder::DemoPicture::kLake, &jpeg, &error)) << error;
    std::vector<nav::cardbuilder::PictureArchiveKey> keys;
    std::set<std::string> seen;
    for (const char* kind : {"camp_site", "caravan_site"}) {
        for (const Place& p : ExtractPlaces("tourism", kind)) {
            std::string folded = p.name;
            std::transform(folded.begin(), folded.end(), folded.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (seen.insert(folded).second) keys.push_back({p.name + ".jpg", 0});
        }
    }
    ASSERT_FALSE(keys.empty());
    std::vector<uint8_t> arc;
    ASSERT_TRUE(nav::cardbuilder::EncodePictureArchive(nav::cardbuilder::PictureArchiveForm::kClub, keys, {jpeg},
                                                       false, &arc, &error))
        << error;
    std::ofstream(device / "Storage Card" / "tavrin" / "app" / "tesmoimg.arc", std::ios::binary)
        .write(reinterpret_cast<const char*>(arc.data()), static_cast<std::streamsize>(arc.size()));
}

void Keep(const fs::path& file) { KeepFile(file, "NAV_POI_GUIDES_SHOTS_DIR"); }

// The rows of one list (the first by default) of the page dump that
// starts at `from` in the output.
std::vector<Fields> RowsOfPage(const std::string& out, size_t from, int list = 0) {
    const size_t next = out.find("page t=", from + 1);
    std::vector<Fields> rows;
    for (const std::string& l : Lines(out.substr(from, next == std::string::npos ? std::string::npos : next - from),
                                      "row list=" + std::to_string(list) + " "))
        rows.push_back(ParseState(l));
    return rows;
}

TEST(PoiGuidesRun, HotelsNearHereAGuidesCampsiteAndFuelWithAShop) {
    nav::test::TempDir tmp;
    const std::vector<Place> hotels = ExtractPlaces("tourism", "hotel");
    const std::vector<Place> campsites = ExtractPlaces("tourism", "camp_site");
    const std::vector<Place> fuel = ExtractPlaces("amenity", "fuel");
    ASSERT_GE(hotels.size(), 40u);
    ASSERT_FALSE(campsites.empty());
    ASSERT_GE(fuel.size(), 3u);
    const std::vector<ScreenSize> sizes = {{800, 480}, {480, 272}, {320, 240}};
    std::vector<std::future<nav::test::ProgramRun>> runs;
    std::vector<fs::path> shotDirs;
    for (const ScreenSize& size : sizes) {
        fs::path log;
        const std::string name = "poi-" + size.Name();
        const fs::path device =
            SlowDriveDevice(tmp.path(), ExtractPath("andorra.osm.pbf"), "eu", name, kAndorraLaVella, kEncamp, &log);
        const fs::path shots = tmp.path() / ("shots-" + size.Name());
        fs::create_directories(shots);
        shotDirs.push_back(shots);
        auto shot = [&](const std::string& what) {
            return "shot " + (shots / ("poi-" + size.Name() + "-" + what + ".png")).string();
        };
        StepScript s(300);
        s.At(1500, "press text:162").Then("idle").Then("state");
        // The map's points: near here, 30 miles, the hotels.
        s.Then("open PoiResultsPage 0", 500).Then(shot("1-results"), 300).Then("press text:5", 500);
        s.Then(shot("2-radius"), 300).Then("press text:60", 500).Then("type HOTEL", 300).Then("idle");
        s.Then("press \"Hotel(Lodging)\"", 500).Then("idle").Then("page", 1500).Then(shot("3-hotels"), 300);
        s.Then("press row:0", 500).Then("press text:44", 500).Then("idle").Then("press text:76", 500);
        s.Then("state", 1000);
        // The campsite guide near here, its first site's page.
        s.Then("open NearbyPoiListPage 2 " + std::string(kAndorraLaVella), 1000).Then("idle").Then("page", 1500);
        s.Then("press row:0", 500).Then("page", 800).Then(shot("4-campsite"), 300);
        // The fuel guide, only stations with a shop (word 1, bit 31).
        s.Then("open NearbyPoiListPage 4 " + std::string(kAndorraLaVella) + " 5 0x80000000", 1000).Then("idle");
        s.Then("page", 1500).Then(shot("5-fuel"), 300);
        s.Then("quit", 1000);
        runs.push_back(std::async(std::launch::async, [&tmp, device, log, size, s, name] {
            return RunWithLog(tmp.path(), device, log, size, s, name, kOem, {"--feature=435:1", "--feature=437:1"});
        }));
    }
    for (size_t k = 0; k < runs.size(); ++k) {
        SCOPED_TRACE(sizes[k].Name());
        const nav::test::ProgramRun run = runs[k].get();
        Keep(tmp.path() / ("poi-" + sizes[k].Name() + ".out"));
        for (const auto& f : fs::directory_iterator(shotDirs[k])) Keep(f.path());
        ASSERT_EQ(run.exitCode, 0) << run.out;
        EXPECT_TRUE(Unanswered(run.out).empty()) << run.out;
        EXPECT_TRUE(Lines(run.out, "missing page=").empty()) << run.out;
        const Fields start = ParseState(Lines(run.out, "state ").at(0));
        const double lat0 = Num(start, "lat"), lon0 = Num(start, "lon");

        // The hotels: named hotels of the extract, nearest first, each
        // with an address.
        const std::vector<std::string> pages = Lines(run.out, "page t=");
        ASSERT_GE(pages.size(), 4u) << run.out;
        EXPECT_NE(pages[0].find("class=NearbyPoiListPage"), std::string::npos) << pages[0];
        const std::vector<Fields> rows = RowsOfPage(run.out, run.out.find(pages[0]));
        ASSERT_GE(rows.size(), 5u) << run.out;
        // The extract's hotels as points: a hotel drawn as a building
        // outline is a point of the card but not of this reading, so a few
        // rows may go unmatched; the matched ones keep the order.
        double last = 0;
        size_t matched = 0;
        for (const Fields& r : rows) {
            SCOPED_TRACE(r.at("text"));
            EXPECT_FALSE(r.at("sub").empty());
            double nearest = 1e12;
            for (const Place& h : hotels) {
                if (h.name == r.at("text")) nearest = std::min(nearest, MetresBetween(lat0, lon0, h.lat, h.lon));
            }
            if (nearest > 1e11) continue;
            ++matched;
            // Hotels of one name may stand apart; a row is never far
            // nearer than the one before it.
            EXPECT_GE(nearest + 150.0, last);
            last = std::max(last, nearest);
        }
        EXPECT_GE(matched * 10, rows.size() * 9) << matched << " of " << rows.size();
        // The first routed to.
        const std::vector<std::string> routes = Lines(run.out, "route page=");
        ASSERT_FALSE(routes.empty()) << run.out;
        const Fields to = ParseState(routes.back());
        double best = 1e12;
        for (const Place& h : hotels) {
            if (h.name == rows[0].at("text")) best = std::min(best, MetresFrom(to.at("to"), h.lat, h.lon));
        }
        EXPECT_LT(best, 60.0) << routes.back();

        // The campsite guide: named sites of the extract; the first one's
        // detail page.
        EXPECT_NE(pages[1].find("class=NearbyPoiListPage"), std::string::npos) << pages[1];
        const std::vector<Fields> sites = RowsOfPage(run.out, run.out.find(pages[1]));
        ASSERT_FALSE(sites.empty()) << run.out;
        for (const Fields& r : sites) {
            EXPECT_TRUE(std::any_of(campsites.begin(), campsites.end(),
                                    [&](const Place& c) { return c.name == r.at("text"); }))
                << r.at("text");
        }
        const std::vector<std::string> details = Lines(run.out, "detail kind=2 ");
        ASSERT_EQ(details.size(), 1u) << run.out;
        EXPECT_EQ(ParseState(details[0]).at("title"), sites[0].at("text"));

        // Fuel with a shop: every row a station the extract tags with one.
        const std::vector<std::string> searches = Lines(run.out, "nearby search kind=4 ");
        ASSERT_EQ(searches.size(), 1u) << run.out;
        EXPECT_NE(searches[0].find("criteria=5:0x80000000,"), std::string::npos) << searches[0];
        // The stations of the extract that are named and tagged with a
        // shop, and no other (Andorra's named stations carry no shop tag:
        // the filtered list is then empty, where the unfiltered one is not).
        std::multiset<std::string> want, got;
        for (const Place& f : fuel) {
            if (f.shop) want.insert(f.name);
        }
        for (const Fields& r : RowsOfPage(run.out, run.out.find(pages.back()))) got.insert(r.at("text"));
        EXPECT_EQ(got, want);
    }
}

// The guide pages a driver meets, opened by the script for their pictures:
// the fuel guide's results page and amenities page, the campsite filter's
// categories, the stopover filter's icons, and a club site's and a
// contact's detail page from their lists near here.
TEST(PoiGuidesRun, TheGuidePagesAtEverySize) {
    nav::test::TempDir tmp;
    const std::vector<ScreenSize> sizes = {{800, 480}, {480, 272}, {320, 240}};
    std::vector<std::future<nav::test::ProgramRun>> runs;
    std::vector<fs::path> shotDirs;
    for (const ScreenSize& size : sizes) {
        fs::path log;
        const std::string name = "guides-" + size.Name();
        const fs::path device =
            SlowDriveDevice(tmp.path(), ExtractPath("andorra.osm.pbf"), "eu", name, kAndorraLaVella, kEncamp, &log);
        ClubPictures(device);
        const fs::path shots = tmp.path() / ("shots-" + size.Name());
        fs::create_directories(shots);
        shotDirs.push_back(shots);
        auto shot = [&](const std::string& what) {
            return "shot " + (shots / ("guides-" + size.Name() + "-" + what + ".png")).string();
        };
        StepScript s(300);
        s.At(1500, "press text:162").Then("idle");
        // Each page closed (the back key) before the next opens.
        s.Then("open PoiResultsPage 4", 500).Then(shot("1-fuel-results"), 300).Then("key 27", 300);
        s.Then("open AmenitiesPage 4", 500).Then("idle").Then(shot("2-fuel-amenities"), 500).Then("key 27", 300);
        s.Then("open AmenityFilterPage 2", 500).Then(shot("3-campsite-filter"), 300).Then("key 27", 300);
        s.Then("open AmenityFilterPage 3", 500).Then(shot("4-stopover-filter"), 300).Then("key 27", 300);
        s.Then("open AmenityBrowserPage 2 0", 500).Then("page", 300).Then(shot("4-campsite-browser"), 300);
        s.Then("key 27", 300);
        s.Then("open NearbyPoiListPage 6 " + std::string(kAndorraLaVella) + " 5", 500).Then("idle");
        s.Then("press row:0", 1000).Then("page", 800).Then(shot("5-club-site"), 300);
        // Its picture over the whole screen (a tap closes it), then its
        // description (the icon button beside Photos).
        s.Then("press ctl:4", 500).Then(shot("5-club-picture"), 800).Then("tap 10 10", 300);
        s.Then("press ctl:5", 500).Then("page", 500).Then(shot("5-club-description"), 300).Then("key 27", 300);
        s.Then("key 27", 300).Then("key 27", 300);
        s.Then("open NearbyPoiListPage 5 " + std::string(kAndorraLaVella) + " 5", 500).Then("idle");
        s.Then("press row:0", 1000).Then("page", 800).Then(shot("6-contact"), 300);
        s.Then("quit", 1000);
        runs.push_back(std::async(std::launch::async, [&tmp, device, log, size, s, name] {
            return RunWithLog(tmp.path(), device, log, size, s, name, kOem, {"--feature=435:1", "--feature=437:1"});
        }));
    }
    for (size_t k = 0; k < runs.size(); ++k) {
        SCOPED_TRACE(sizes[k].Name());
        const nav::test::ProgramRun run = runs[k].get();
        Keep(tmp.path() / ("guides-" + sizes[k].Name() + ".out"));
        for (const auto& f : fs::directory_iterator(shotDirs[k])) Keep(f.path());
        ASSERT_EQ(run.exitCode, 0) << run.out;
        EXPECT_TRUE(Unanswered(run.out).empty()) << run.out;
        EXPECT_TRUE(Lines(run.out, "missing page=").empty()) << run.out;
        std::vector<std::string> opened;
        for (const std::string& l : Lines(run.out, "open page=")) opened.push_back(l.substr(0, l.find(" t=")));
        EXPECT_EQ(opened, (std::vector<std::string>{"open page=PoiResultsPage", "open page=AmenitiesPage",
                                                    "open page=AmenityFilterPage", "open page=AmenityFilterPage",
                                                    "open page=AmenityBrowserPage", "open page=NearbyPoiListPage",
                                                    "open page=NearbyPoiListPage"}))
            << run.out;
        // A club site and a contact of the extract, each on its page.
        EXPECT_EQ(Lines(run.out, "detail kind=6 ").size(), 1u) << run.out;
        EXPECT_EQ(Lines(run.out, "detail kind=5 ").size(), 1u) << run.out;
        const std::vector<std::string> pages = Lines(run.out, "page t=");
        ASSERT_EQ(pages.size(), 4u) << run.out;
        // The browser's rows with their ticks, none ticked yet.
        EXPECT_NE(pages[0].find("class=AmenityBrowserPage"), std::string::npos) << pages[0];
        EXPECT_NE(run.out.find(" mark=0"), std::string::npos) << run.out;
        EXPECT_NE(pages[1].find("class=GuideSetDetailPage"), std::string::npos) << pages[1];
        EXPECT_NE(pages[2].find("class=PoiDescriptionPage"), std::string::npos) << pages[2];
        EXPECT_NE(pages[3].find("class=ContactDetailPage"), std::string::npos) << pages[3];
        // The club site's picture is on the card, and its button opened it
        // over the whole screen.
        const std::vector<std::string> club = Lines(run.out, "detail kind=6 ");
        ASSERT_EQ(club.size(), 1u);
        EXPECT_NE(club[0].find(" picture=1"), std::string::npos) << club[0];
        {
            int32_t w = 0, h = 0;
            std::vector<uint8_t> rgba;
            std::string error;
            const fs::path file = shotDirs[k] / ("guides-" + sizes[k].Name() + "-5-club-picture.png");
            ASSERT_TRUE(nav::cardbuilder::ReadPngRgba(file, &w, &h, &rgba, &error)) << error;
            ASSERT_EQ(w, sizes[k].w);
            ASSERT_EQ(h, sizes[k].h);
            // The screen's middle shows the picture's middle.
            const std::vector<uint8_t> drawn = nav::cardbuilder::DrawDemoPicture(nav::cardbuilder::DemoPicture::kLake);
            const size_t mid = (static_cast<size_t>(nav::cardbuilder::kDemoPictureHeight / 2) *
                                    nav::cardbuilder::kDemoPictureWidth +
                                nav::cardbuilder::kDemoPictureWidth / 2) * 3;
            const size_t centre = (static_cast<size_t>(h / 2) * w + w / 2) * 4;
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(rgba[centre + c], drawn[mid + c], 24) << file;
        }
    }
}

// Neither extract has a stopover, so the demo town's caravan site gets its
// amenities here: its detail page, opened from the stopover guide's list
// near it, shows the logo, the count and fee lines, the amenities' icons
// and the payment list.
TEST(PoiGuidesRun, AStopoverWithItsAmenitiesAtEverySize) {
    nav::test::TempDir tmp;
    std::ifstream in(NAV_DEMO_OSM, std::ios::binary);
    std::string town((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string site = "<tag k=\"tourism\" v=\"caravan_site\"/>";
    const size_t at = town.find(site);
    ASSERT_NE(at, std::string::npos);
    town.insert(at + site.size(),
                "<tag k=\"toilets\" v=\"yes\"/><tag k=\"shower\" v=\"hot\"/><tag k=\"power_supply\" v=\"yes\"/>"
                "<tag k=\"dog\" v=\"leashed\"/><tag k=\"capacity\" v=\"40\"/><tag k=\"fee\" v=\"yes\"/>"
                "<tag k=\"payment:coins\" v=\"yes\"/><tag k=\"payment:visa\" v=\"yes\"/>");
    const fs::path osm = tmp.path() / "town-stopover.osm";
    std::ofstream(osm, std::ios::binary) << town;

    const std::vector<ScreenSize> sizes = {{800, 480}, {480, 272}, {320, 240}};
    std::vector<std::future<nav::test::ProgramRun>> runs;
    for (const ScreenSize& size : sizes) {
        fs::path log;
        const std::string name = "stopover-" + size.Name();
        const fs::path device = SlowDriveDevice(tmp.path(), osm.string(), "de", name, "48.0255,8.0087",
                                                "48.0300,8.0180", &log);
        StepScript s(300);
        s.At(1500, "press text:162").Then("idle");
        // The guide's results page opens the guide's pictures for the pages
        // over it.
        s.Then("open PoiResultsPage 3", 500).Then("open NearbyPoiListPage 3 48.0153,8.0144 3", 500).Then("idle");
        s.Then("press row:0", 1000).Then("page", 800);
        s.Then("shot " + (tmp.path() / (name + ".png")).string(), 300).Then("quit", 1000);
        runs.push_back(std::async(std::launch::async, [&tmp, device, log, size, s, name] {
            return RunWithLog(tmp.path(), device, log, size, s, name, kOem, {"--feature=436:1"});
        }));
    }
    for (size_t k = 0; k < runs.size(); ++k) {
        SCOPED_TRACE(sizes[k].Name());
        const nav::test::ProgramRun run = runs[k].get();
        const std::string name = "stopover-" + sizes[k].Name();
        Keep(tmp.path() / (name + ".out"));
        Keep(tmp.path() / (name + ".png"));
        ASSERT_EQ(run.exitCode, 0) << run.out;
        EXPECT_TRUE(Unanswered(run.out).empty()) << run.out;
        const std::vector<std::string> detail = Lines(run.out, "detail kind=3 ");
        ASSERT_EQ(detail.size(), 1u) << run.out;
        EXPECT_NE(detail[0].find("title=\"Wohnmobilplatz Auenheim\""), std::string::npos) << detail[0];
        const std::vector<std::string> pages = Lines(run.out, "page t=");
        ASSERT_EQ(pages.size(), 1u) << run.out;
        // Toilets, showers, hook-ups and dogs: W1 bits 31, 30, 28 and 24,
        // frames 2 + (31 - bit).
        EXPECT_NE(pages[0].find("class=StopoverDetailPage"), std::string::npos) << pages[0];
        EXPECT_NE(pages[0].find(" icons=2,3,5,9"), std::string::npos) << pages[0];
        std::set<std::string> left, right;
        for (const Fields& r : RowsOfPage(run.out, run.out.find(pages[0]), 0)) left.insert(r.at("text"));
        for (const Fields& r : RowsOfPage(run.out, run.out.find(pages[0]), 1)) right.insert(r.at("text"));
        EXPECT_EQ(left.count("Places: P40"), 1u) << run.out;
        EXPECT_EQ(right.count("Payment: Coins/Visa"), 1u) << run.out;
    }
}

}  // namespace poi_guides_run
}  // namespace
