// The settings pages' display choices on the map: every byte the
// navigation screen takes, taken again when asked; the map screen takes
// them when it is built and again when a page over it closes; the warning
// panel's bridge-height unit read at every draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "nav/core/shared_state.h"
#include "nav/render/map_renderer.h"
#include "nav/screens/map/map_screen.h"
#include "nav/screens/map/navi_screen.h"
#include "nav/screens/map/widgets/warning_panel.h"
#include "nav/ui/page.h"
#include "nav/userdata/settings.h"
#include "recording_drawer.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

// The main-record byte as the settings pages store it: the setters of the
// inverted bytes take the shown value.
void PutByte(Settings& s, size_t byte, uint8_t value) {
    switch (byte) {
        case Settings::kStatusBox: s.SetStatusBoxMode(static_cast<uint8_t>(1 - value)); break;
        case Settings::kDistanceUnit: s.SetDistanceUnit(value); break;
        case Settings::kTimeBox: s.SetTimeDisplayMode(static_cast<uint8_t>(1 - value)); break;
        case Settings::kClock12h: s.SetClock24h(static_cast<uint8_t>(1 - value)); break;
        case Settings::kHideAmPm: s.SetAmPm(static_cast<uint8_t>(1 - value)); break;
        case Settings::kVehicleIcon: s.SetVehicleIcon(value); break;
        case Settings::kCameraOptionC: s.SetCameraOptionC(static_cast<uint8_t>(1 - value)); break;
        case Settings::kGeneralOptionA: s.SetGeneralOptionA(static_cast<uint8_t>(1 - value)); break;
        default: FAIL() << "no setter for byte " << byte;
    }
    ASSERT_EQ(s.Main(byte), value) << "byte " << byte;
}

// What the screen shows by the bytes.
struct Shown {
    bool clockBox, remainingTime, twelveHour, noAmPm;
    uint8_t unit, icon;
    bool laneBarOff = false;
};

void ExpectShown(const NaviScreen& screen, const Shown& want) {
    const NaviScreenOptions& o = screen.options();
    EXPECT_EQ(o.clockBox, want.clockBox);
    EXPECT_EQ(o.remainingTime, want.remainingTime);
    EXPECT_EQ(o.twelveHour, want.twelveHour);
    EXPECT_EQ(o.noAmPm, want.noAmPm);
    EXPECT_EQ(o.distanceUnit, want.unit);
    // The information bar, the speed sign and the warning panel count in
    // the map widget's unit.
    EXPECT_EQ(screen.distanceUnit, want.unit);
    EXPECT_EQ(o.vehicleIcon, want.icon);
    EXPECT_EQ(o.laneBarOff, want.laneBarOff);
}

// Options opposite to what the default settings say, so that every field
// the settings do not reach shows.
NaviScreenOptions OppositeOptions() {
    NaviScreenOptions o;
    o.clockBox = true;
    o.remainingTime = true;
    o.twelveHour = true;
    o.noAmPm = true;
    o.distanceUnit = 2;
    o.vehicleIcon = 3;
    o.laneBarOff = true;
    return o;
}

std::vector<ArchiveSet> SettingsSets() {
    std::vector<ArchiveSet> sets = FixtureSets();
    sets.push_back({"MAPDECO", SolidFrames(64, 10, 10)});
    sets.push_back({"WARN", SolidFrames(55, 30, 30)});
    sets.push_back({"SERVICE", SolidFrames(110, 8, 8)});
    sets.push_back({"CAR_GREEN", SolidFrames(59, 20, 20)});
    return sets;
}

class MapSettingsTest : public ToolkitFixture {
protected:
    void SetUp() override {
        SetUpScreen(800, 480);
        archive_.reset();
        archive_ = std::make_unique<ScopedArchive>(SettingsSets());
        gMenuImageSet = OpenImageSet("MENU");
        gCommonImageSet = OpenImageSet("COMMON");
        gMapDecoImageSet = OpenImageSet("MAPDECO");
        gWarnIconSet = OpenImageSet("WARN");
        gServiceIconSet = OpenImageSet("SERVICE");
        settings_.SetDefaults();
    }
    void TearDown() override {
        if (map_ != nullptr) {
            while (map_->mapRenderer()->IsBusy()) std::this_thread::yield();
        }
        ToolkitFixture::TearDown();
        gMapDecoImageSet = gWarnIconSet = gServiceIconSet = -1;
    }
    NaviScreen* Navi(const NaviScreenOptions& o) {
        auto* screen = new NaviScreen(nullptr, 0, 0, 800, 480, nullptr, nullptr, nullptr, o);
        screen->Show();
        Pump();
        return screen;
    }
    MapScreen* Map() {
        MapScreenServices s;
        s.state = &state_;
        s.settings = &settings_;
        s.clock = [] { return int64_t{1000}; };
        map_ = new MapScreen(nullptr, 800, 480, {1000, 1000}, std::move(s), OppositeOptions());
        map_->Show();
        Pump();
        return map_;
    }
    // The texts a low bridge of 3.5 m puts on the panel.
    static std::vector<std::string> BridgeTexts(NaviScreen* screen) {
        screen->warningShown = 1;
        screen->warningType = 22;
        screen->warningValue = 3.5f;
        screen->warningValueImperial = 0;
        RecordingMapDrawer d;
        screen->set_drawer(&d);
        screen->DrawWarningPanel(0, 1, 0);
        screen->set_drawer(nullptr);
        std::vector<std::string> texts;
        for (const DrawCall& c : d.calls)
            if (c.op == "text" || c.op == "textrect") texts.push_back(c.text);
        return texts;
    }
    static bool Has(const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    }

    SharedState state_;
    Settings settings_{nullptr, 88, 98, 6, 5241, 0, 1, 10, 0};
    MapScreen* map_ = nullptr;
};

// Each byte of the general settings page, alone over the defaults, and
// what the screen takes from it.
TEST_F(MapSettingsTest, EachByteReachesTheScreen) {
    const Shown defaults{false, false, false, false, 1, 0};
    const struct {
        const char* what;
        size_t byte;  // 0: none
        uint8_t value;
        Shown want;
    } cases[] = {
        {"defaults: speed, arrival, 24 hours, yards, the arrow", 0, 0, defaults},
        {"byte 21 = 1: the clock box", Settings::kStatusBox, 1, {true, false, false, false, 1, 0}},
        {"byte 24 = 1: the remaining time", Settings::kTimeBox, 1, {false, true, false, false, 1, 0}},
        {"byte 39 = 1: the 12-hour clock", Settings::kClock12h, 1, {false, false, true, false, 1, 0}},
        {"byte 40 = 1: no AM/PM", Settings::kHideAmPm, 1, {false, false, false, true, 1, 0}},
        {"byte 23 = 0: metres", Settings::kDistanceUnit, 0, {false, false, false, false, 0, 0}},
        {"byte 23 = 2: feet", Settings::kDistanceUnit, 2, {false, false, false, false, 2, 0}},
        {"byte 85 = 2: the truck picture", Settings::kVehicleIcon, 2, {false, false, false, false, 1, 2}},
        {"byte 86 = 1: no lane arrows", Settings::kGeneralOptionA, 1, {false, false, false, false, 1, 0, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        settings_.SetDefaults();
        if (c.byte != 0) PutByte(settings_, c.byte, c.value);
        NaviScreen* screen = Navi(OppositeOptions());
        screen->ApplySettings(&settings_);
        ExpectShown(*screen, c.want);
        // Taken again: back to the defaults.
        settings_.SetDefaults();
        screen->ApplySettings(&settings_);
        ExpectShown(*screen, defaults);
        screen->Destroy();
        Pump();
    }
}

// Without settings the screen keeps the options it was made with.
TEST_F(MapSettingsTest, NoSettingsKeepTheOptions) {
    NaviScreen* screen = Navi(OppositeOptions());
    screen->ApplySettings(nullptr);
    ExpectShown(*screen, {true, true, true, true, 2, 3, true});
    EXPECT_TRUE(Has(BridgeTexts(screen), "3.5m"));
}

// The map screen takes the bytes when it is built, not the options the
// program made before; a page closing over it brings in what changed
// while it was open, and nothing changes while it is open.
TEST_F(MapSettingsTest, TheMapTakesTheSettingsWhenBuiltAndWhenAPageCloses) {
    PutByte(settings_, Settings::kStatusBox, 1);
    PutByte(settings_, Settings::kClock12h, 1);
    PutByte(settings_, Settings::kDistanceUnit, 0);
    PutByte(settings_, Settings::kVehicleIcon, 1);
    MapScreen* map = Map();
    ExpectShown(*map, {true, false, true, false, 0, 1});

    Page* page = map->OpenPageOverMap([] { return new Page(nullptr, true, true); });
    ASSERT_NE(page, nullptr);
    Pump();
    PutByte(settings_, Settings::kStatusBox, 0);
    PutByte(settings_, Settings::kTimeBox, 1);
    PutByte(settings_, Settings::kClock12h, 0);
    PutByte(settings_, Settings::kHideAmPm, 1);
    PutByte(settings_, Settings::kDistanceUnit, 2);
    PutByte(settings_, Settings::kVehicleIcon, 3);
    ExpectShown(*map, {true, false, true, false, 0, 1});
    page->Destroy();
    Pump();
    EXPECT_EQ(map->pagesOpen(), 0);
    ExpectShown(*map, {false, true, false, true, 2, 3});
}

// Byte 37 as the speed-camera page stores it, read at every draw: no
// page close or apply is needed for the next panel to show the new unit.
TEST_F(MapSettingsTest, TheBridgeHeightUnitIsReadAtEveryDraw) {
    NaviScreen* screen = Navi(NaviScreenOptions{});
    screen->ApplySettings(&settings_);
    const struct {
        uint8_t byte37;
        const char* shows;
        const char* notShown;
    } rows[] = {{1, "3.5m", "11ft"}, {0, "11ft", "3.5m"}, {1, "3.5m", "11ft"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "byte 37 = " << int{r.byte37});
        PutByte(settings_, Settings::kCameraOptionC, r.byte37);
        const std::vector<std::string> texts = BridgeTexts(screen);
        EXPECT_TRUE(Has(texts, r.shows));
        EXPECT_FALSE(Has(texts, r.notShown));
    }
}

}  // namespace
}  // namespace nav::test
