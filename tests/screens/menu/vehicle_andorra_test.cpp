// Vehicle profiles on the card built from the Andorra extract, in a truck
// edition driving in vehicle mode: a profile typed on the editor's unit
// keyboard reaches the route search in the units it was typed in, the
// extract's only height limit (the Envalira tunnel, tagged 4.3 m) keeps a
// truck typed 4.2 m or 4.3 m and refuses one typed 4.4 m, and the main
// menu resumes the last route through the profile summary, calculated by
// the route worker with the current profile.
//
// The extract's tunnel is a dead end: nothing joins its eastern portal, so
// no route can pass through it, and a route that enters it ends in it (the
// search lets the links at a route's ends through, restricted or not). The
// tunnel is therefore judged on its own restriction entries, as the
// search's vehicle check judges every restricted link after the first.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nav/core/app_messages.h"
#include "nav/core/shared_state.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/road_net_level.h"
#include "nav/mapdb/road_view.h"
#include "nav/routing/plan/recent_lists.h"
#include "nav/routing/restriction_checks.h"
#include "nav/routing/route_worker.h"
#include "nav/routing/waypoint_candidates.h"
#include "nav/screens/menu/main_menu.h"
#include "nav/screens/menu/menu_pages.h"
#include "nav/screens/menu/pin_keypad.h"
#include "nav/screens/menu/value_button.h"
#include "nav/screens/menu/vehicle_dims_page.h"
#include "nav/screens/menu/vehicle_profile_pages.h"
#include "nav/screens/route/route_progress.h"
#include "nav/screens/route/route_services.h"
#include "nav/shell/platform_profile.h"
#include "nav/test/real_extracts.h"
#include "nav/test/wait.h"
#include "nav/ui/entry_pages.h"
#include "nav/ui/image_button.h"
#include "nav/ui/page_makers.h"
#include "menu_route_card.h"
#include "pin_splash.h"
#include "vehicle_page_fixture.h"

namespace nav::test {
namespace {
namespace vehicleandorra {

// Keys of the unit keyboard: digits 0..9 at 0..9 ('1'..'9', then '0'), the
// point at 10; metres at 14 on the length pad, tonnes at 12 on the weight
// pad.
constexpr int32_t kKeyPoint = 10;
constexpr int32_t kKeyMetres = 14;
constexpr int32_t kKeyTonnes = 12;

// The tunnel's middle and the two ends of the last route: the Soldeu side
// of the pass and Pas de la Casa.
constexpr double kTunnelLon = 1.7157, kTunnelLat = 42.5440;
constexpr double kWestLon = 1.6875, kWestLat = 42.5580;
constexpr double kEastLon = 1.7322, kEastLat = 42.5480;

struct AndorraCard : MenuRouteCard {
    AndorraCard() {
        // The card has no character table: a part factory another suite of
        // this binary registered must not read one.
        SetMapDbPartFactory(MapDbPartKind::kCodePage, nullptr);
        ok = Build(RealExtractPath("andorra.osm.pbf"));
        if (!ok) {
            why = "card not built or opened";
            return;
        }
        ok = At(kTunnelLon, kTunnelLat, &tunnel) && At(kWestLon, kWestLat, &west) && At(kEastLon, kEastLat, &east);
        if (!ok) why += ": no link near a point";
    }
    bool At(double lon, double lat, LinkRef* out) {
        MapPoint p;
        DegreesToMap(lon, lat, &p);
        const std::vector<WaypointCandidate> found = FindWaypointCandidates(view, p);
        if (found.empty() || found.front().metres > 60) {
            why += " at " + std::to_string(lon) + "," + std::to_string(lat);
            return false;
        }
        *out = LinkRef{found.front().link.column, found.front().link.row, found.front().link.index()};
        return true;
    }

    LinkRef tunnel, west, east;
    bool ok = false;
    std::string why;
};

AndorraCard* gAndorra = nullptr;

class VehicleAndorraTest : public VehiclePageFixture {
protected:
    static void SetUpTestSuite() {
        if (gAndorra == nullptr) gAndorra = new AndorraCard;
    }

    void SetUp() override {
        VehiclePageFixture::SetUp();
        ASSERT_TRUE(gAndorra != nullptr && gAndorra->ok) << (gAndorra != nullptr ? gAndorra->why : "");
        savedTruck_ = gAppRecord.features.truck;
        gAppRecord.features.truck = 1;
        SetCaravan(false);
        SetRegion("eu");
        SetSettingsMapRegion("eu");
    }
    void TearDown() override {
        if (engine_ != nullptr) engine_->StopGuidance();
        ResetMenuPageMakers();
        SetRoutePageServices({});
        VehiclePageFixture::TearDown();
        calculator_.reset();
        worker_.reset();
        engine_.reset();
        gAppRecord.features.truck = savedTruck_;
    }

    void Press(const Widget* w) {
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->IsShown());
        TapCentre(w);
    }
    // Types a number on the unit keyboard the button opens and ends it with
    // the unit key.
    void TypeValue(VehicleDimsPage* editor, VehicleDimsPage::Slot slot, const std::string& typed, int32_t unitKey) {
        Press(editor->button(slot));
        auto* keyboard = dynamic_cast<UnitKeyboardPage*>(GetTopPage());
        ASSERT_NE(keyboard, nullptr);
        for (char c : typed) Press(keyboard->keys[c == '.' ? kKeyPoint : c == '0' ? 9 : c - '1']);
        Press(keyboard->keys[unitKey]);
        ASSERT_EQ(GetTopPage(), editor);
    }
    // A new profile typed on the editor as the driver types it, saved, and
    // made the current one.
    void TypeProfile(const std::string& height, const std::string& weight) {
        auto* editor = new VehicleDimsPage(nullptr, VehicleDimsPage::kNewMode, -1);
        editor->Show();
        Pump();
        TypeValue(editor, VehicleDimsPage::kLength1, height, kKeyMetres);
        TypeValue(editor, VehicleDimsPage::kWeight1, weight, kKeyTonnes);
        Press(editor->saveButton());
        Pump();
        ASSERT_EQ(GetPageCount(), 0);
        ASSERT_TRUE(settings_->SetCurrentProfile(settings_->ProfileCount() - 1));
    }
    MetricVehicleProfile Current() {
        MetricVehicleProfile m;
        EXPECT_TRUE(settings_->GetCurrentProfileMetric(&m));
        m.format = static_cast<uint8_t>(gAndorra->header->mapType());
        return m;
    }

    // Whether the search's vehicle check lets the profile over the link in
    // a direction, as for any restricted link after the first on the way.
    static bool Passes(const LinkRef& link, uint16_t direction, const MetricVehicleProfile& profile,
                       int* entries) {
        EXPECT_EQ(gAndorra->view.LoadTileForLink(link), 0);
        const RoadNetLevel* level = gAndorra->view.NetLevelForLink(link.index());
        EXPECT_NE(level, nullptr);
        if (level == nullptr) return false;
        RestrictionEntry e[32];
        const int n = level->GetLinkRestrictions(static_cast<uint16_t>(link.index() | direction), 32, e, nullptr);
        *entries = n;
        uint8_t state = kStatePassedOnce;
        return CheckVehicleLimits(n, e, profile, &state, false, false, level, 0, 0) != 0;
    }

    void MakeRouting() {
        worker_ = std::make_unique<RouteWorker>(&PostRouteWorkerMessage);
        calculator_ = std::make_unique<RouteWorkerCalculator>(*worker_);
        RoutePageServices pages;
        pages.worker = calculator_.get();
        SetRoutePageServices(pages);
        ContainerFile* files[] = {&gAndorra->file};
        ASSERT_TRUE(worker_->Start(files, 1, gAndorra->db.layers(), gAndorra->tables.get()));
        engine_ = std::make_unique<WatchedEngine>();
        engine_->SetFixSource(&fixes_);
        ASSERT_EQ(0, engine_->Open(false, &gAndorra->db, gAndorra->tables.get(), 26.0));
    }

    // The main menu in vehicle mode over the card, with a last route from
    // the Soldeu side of the pass to Pas de la Casa.
    MainMenuPage* MakeMenu() {
        state_.vehicleProfileSwitch.store(1);
        store_ = std::make_unique<UserDataStore>();
        EXPECT_TRUE(store_->Open(kExtPath, kBextPath));
        last_ = std::make_unique<LastRoute>(store_.get());
        LastRouteRec& r = last_->record();
        r.kind = 1;
        r.startLink = gAndorra->west;
        r.destLink = gAndorra->east;
        r.destCode = 50;
        r.roadSide = 1;
        SetShortName(&r.startName, u"Soldeu", 6, 0);
        SetShortName(&r.destName, u"Pas de la Casa", 14, 0);
        MainMenuServices s;
        s.engine = engine_.get();
        s.worker = worker_.get();
        s.state = &state_;
        s.settings = settings_.get();
        s.db = &gAndorra->db;
        s.lastRoute = last_.get();
        auto* menu = new MainMenuPage(nullptr, s);
        menu->Show();
        Pump();
        return menu;
    }
    // Waits for the route the menu hands the engine.
    void WaitForRoute() {
        ASSERT_TRUE(WaitUntil([&] {
            Pump();
            return engine_->installs > 0;
        }));
        EXPECT_EQ(engine_->lastSelector, 1);
        ASSERT_FALSE(engine_->lastLinks.empty());
        EXPECT_TRUE(SameLink(engine_->lastLinks.back(), gAndorra->east));
    }

    uint8_t savedTruck_ = 0;
    std::unique_ptr<UserDataStore> store_;
    std::unique_ptr<LastRoute> last_;
    SharedState state_;
    NoFixes fixes_;
    std::unique_ptr<WatchedEngine> engine_;
    std::unique_ptr<RouteWorker> worker_;
    std::unique_ptr<RouteWorkerCalculator> calculator_;
};

TEST_F(VehicleAndorraTest, ATypedProfileReachesTheRouteSearchAsTyped) {
    TypeProfile("4.1", "7.5");
    const MetricVehicleProfile m = Current();
    EXPECT_EQ(m.limits[0], 410u);  // height, cm
    EXPECT_EQ(m.limits[1], 750u);  // weight, hundredths of a tonne
    EXPECT_EQ(m.limits[2], 0u);
    EXPECT_EQ(m.limits[3], 0u);
    EXPECT_EQ(m.limits[4], 0u);
    EXPECT_EQ(m.classCode, 0);
}

TEST_F(VehicleAndorraTest, TheTunnelsHeightLimitKeepsTrucksTypedUpToItsHeight) {
    struct Case {
        const char* typed;
        uint32_t cm;
        bool passes;
    };
    const Case cases[] = {{"4.2", 420, true}, {"4.3", 430, true}, {"4.4", 440, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TypeProfile(c.typed, "12");
        const MetricVehicleProfile m = Current();
        EXPECT_EQ(m.limits[0], c.cm);
        for (uint16_t direction : {kDirStartToEnd, kDirEndToStart}) {
            int entries = 0;
            EXPECT_EQ(Passes(gAndorra->tunnel, direction, m, &entries), c.passes) << direction;
            EXPECT_GT(entries, 0);
        }
    }
    // The roads to the tunnel carry no limit at all.
    TypeProfile("9", "40");
    for (const LinkRef& l : {gAndorra->west, gAndorra->east}) {
        int entries = 0;
        EXPECT_TRUE(Passes(l, kDirStartToEnd, Current(), &entries));
        EXPECT_EQ(entries, 0);
    }
}

TEST_F(VehicleAndorraTest, TheMenuResumesTheLastRouteWithTheCurrentProfile) {
    MakeRouting();
    RegisterMenuPages();
    TypeProfile("4.4", "7.5");
    MainMenuPage* menu = MakeMenu();
    menu->StopOrResumeRoute();
    Pump();
    // Before the route: the current profile, confirmed.
    auto* summary = dynamic_cast<VehicleSummaryPage*>(GetTopPage());
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->pageCloseButton(), nullptr);
    Press(summary->confirmButton());
    WaitForRoute();
    // Over the pass: the tunnel is no way to Pas de la Casa.
    for (const LinkRef& l : engine_->lastLinks) EXPECT_FALSE(SameLink(l, gAndorra->tunnel));
    PopAllPages();
}

// No profile yet and the profile lock on: the PIN, then the editor, then
// the summary of what was typed, then the route.
TEST_F(VehicleAndorraTest, WithoutAProfileTheResumeAsksThePinTheEditorAndTheSummary) {
    MakeRouting();
    RegisterMenuPages();
    settings_->SetProfileLockOn(1);
    ASSERT_TRUE(settings_->SetProfilePin(2468));
    MainMenuPage* menu = MakeMenu();
    menu->StopOrResumeRoute();
    Pump();
    auto* pad = dynamic_cast<PinKeypadPage*>(GetTopPage());
    ASSERT_NE(pad, nullptr);
    PostPinSplashEnd(pad);
    Pump();
    for (char d : std::string("2468")) pad->PressKey(d == '0' ? 9 : d - '1');
    pad->PressOk();
    Pump();
    auto* editor = dynamic_cast<VehicleDimsPage*>(GetTopPage());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->mode(), VehicleDimsPage::kNewMode);
    TypeValue(editor, VehicleDimsPage::kLength1, "4.2", kKeyMetres);
    Press(editor->saveButton());
    Pump();
    ASSERT_EQ(settings_->ProfileCount(), 1);
    EXPECT_EQ(Current().limits[0], 420u);
    auto* summary = dynamic_cast<VehicleSummaryPage*>(GetTopPage());
    ASSERT_NE(summary, nullptr);
    Press(summary->confirmButton());
    WaitForRoute();
    PopAllPages();
}

// The menu's profile entry: the editor while no profile is stored, the
// summary with its own close button once one is.
TEST_F(VehicleAndorraTest, TheProfileEntryOpensTheEditorOrTheSummary) {
    RegisterMenuPages();
    MainMenuPage* menu = MakeMenu();
    menu->OpenVehicleProfile();
    Pump();
    auto* editor = dynamic_cast<VehicleDimsPage*>(GetTopPage());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->mode(), VehicleDimsPage::kNewMode);
    EXPECT_EQ(editor->index(), -1);
    TypeValue(editor, VehicleDimsPage::kWeight1, "7.5", kKeyTonnes);
    Press(editor->saveButton());
    Pump();
    ASSERT_EQ(settings_->ProfileCount(), 1);
    EXPECT_EQ(GetTopPage(), menu);
    EXPECT_TRUE(menu->IsShown());

    menu->OpenVehicleProfile();
    Pump();
    auto* summary = dynamic_cast<VehicleSummaryPage*>(GetTopPage());
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->confirmButton(), nullptr);
    ASSERT_NE(summary->pageCloseButton(), nullptr);
    Press(summary->pageCloseButton());
    Pump();
    EXPECT_EQ(GetTopPage(), menu);
    EXPECT_TRUE(menu->IsShown());
    PopAllPages();
}

}  // namespace vehicleandorra
}  // namespace
}  // namespace nav::test
