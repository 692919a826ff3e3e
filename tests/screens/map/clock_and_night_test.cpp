// The clock of the information bar and the colours of the night: the
// bar's clock and arrival time by the zone and the clock setting, the
// local time of the card's own zone on a real map screen, the distance
// left counted down to the arrival, and a drive after sunset, from the
// receiver's sentences to the screen, that turns the screen to night.
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "nav/core/local_time.h"
#include "nav/core/shared_state.h"
#include "nav/core/system_clock.h"
#include "nav/platform/serial_port.h"
#include "nav/positioning/gps_receiver.h"
#include "nav/positioning/position_tracker.h"
#include "nav/render/map_renderer.h"
#include "nav/routing/navi_engine.h"
#include "nav/screens/map/map_screen.h"
#include "nav/screens/map/widgets/info_fields.h"
#include "nav/shell/app_globals.h"
#include "nav/test/gps_frames.h"
#include "nav/test/wait.h"
#include "nav/text/text_table.h"
#include "nav/userdata/settings.h"
#include "recording_drawer.h"
#include "road_card_fixture.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

bool Drew(const RecordingMapDrawer& d, const std::string& s) {
    for (const auto& c : d.calls)
        if ((c.op == "text" || c.op == "textrect" || c.op == "textrectw") && c.text == s) return true;
    return false;
}

// Central European time: UTC+1, summer time from the last Sunday of March
// to the last Sunday of October, both at 02:00 standard time.
TimeDomainRecord CentralEurope() {
    TimeDomainRecord z;
    z.offsetMinutes = 60;
    z.startWeek = 45;
    z.startWeekday = 1;
    z.startMonth = 3;
    z.startMinute = 120;
    z.endWeek = 45;
    z.endWeekday = 1;
    z.endMonth = 10;
    z.endMinute = 120;
    return z;
}

// US Eastern: UTC-5, summer time from the second Sunday of March to the
// first Sunday of November.
TimeDomainRecord UsEastern() {
    TimeDomainRecord z = CentralEurope();
    z.offsetMinutes = -300;
    z.startWeek = 42;
    z.endWeek = 41;
    z.endMonth = 11;
    return z;
}

TimeDomainRecord Utc() { return TimeDomainRecord{}; }

LocalTimeFn InZone(TimeDomainRecord zone) {
    return [zone](int y, int mo, int d, int h, int mi, int* lh, int* lm, int* wd) {
        return LocalTimeFromRecord(zone, y, mo, d, h, mi, lh, lm, wd) != kLocalTimeNone;
    };
}

struct UtcTime {
    int year, month, day, hour, minute;
};

// The clock box and the arrival time: local in the zone, on the 12- or
// 24-hour clock, and an AM or PM only after a 12-hour time.
TEST(BarClock, LocalTimeByZoneAndClockSetting) {
    const struct {
        const char* what;
        TimeDomainRecord zone;
        UtcTime utc;
        bool twelveHour, noAmPm;
        uint32_t remaining;  // s; 0: the clock box, else the arrival time
        const char* shows;
        const char* suffix;  // "" for none
    } rows[] = {
        {"winter evening, 24 hours", CentralEurope(), {2025, 12, 10, 19, 30}, false, false, 0, "20:30", ""},
        {"summer evening, 24 hours", CentralEurope(), {2025, 6, 10, 17, 33}, false, false, 0, "19:33", ""},
        {"summer evening, 12 hours", CentralEurope(), {2025, 6, 10, 17, 33}, true, false, 0, "07:33", "PM"},
        {"12 hours without AM/PM", CentralEurope(), {2025, 6, 10, 17, 33}, true, true, 0, "07:33", ""},
        {"past local midnight, 12 hours", CentralEurope(), {2025, 12, 10, 23, 30}, true, false, 0, "12:30", "AM"},
        {"the day summer time begins", CentralEurope(), {2025, 3, 30, 1, 0}, false, false, 0, "03:00", ""},
        {"an hour before it", CentralEurope(), {2025, 3, 30, 0, 59}, false, false, 0, "01:59", ""},
        {"UTC in the morning, 12 hours", Utc(), {2025, 12, 10, 8, 3}, true, false, 0, "08:03", "AM"},
        {"west of UTC, the evening before", UsEastern(), {2025, 7, 1, 2, 0}, false, false, 0, "22:00", ""},
        {"arrival, winter, 24 hours", CentralEurope(), {2025, 12, 10, 7, 55}, false, false, 480, "09:04", ""},
        {"arrival, summer, 12 hours", CentralEurope(), {2025, 6, 10, 17, 30}, true, false, 420, "07:38", "PM"},
        {"arrival past midnight, 24 hours", CentralEurope(), {2025, 12, 10, 22, 55}, false, false, 600, "00:06", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        InfoFieldsInput in;
        in.texts.am = "AM";
        in.texts.pm = "PM";
        in.texts.kmh = "km/h";
        in.texts.remaining = "left";
        in.year = r.utc.year;
        in.month = r.utc.month;
        in.day = r.utc.day;
        in.hour = r.utc.hour;
        in.minute = r.utc.minute;
        in.clock12h = r.twelveHour;
        in.hideAmPm = r.noAmPm;
        in.localTimeAtVehicle = InZone(r.zone);
        in.clockBox = r.remaining == 0;
        if (r.remaining != 0) {
            in.hasRoute = true;
            in.remainingTime = r.remaining;
            in.remainingDistance = 5000;
            in.localTimeAtDestination = InZone(r.zone);
        }
        RecordingMapDrawer d;
        InfoBar().Draw(d, in);
        EXPECT_TRUE(Drew(d, r.shows)) << r.shows;
        EXPECT_EQ(Drew(d, "AM"), std::string(r.suffix) == "AM");
        EXPECT_EQ(Drew(d, "PM"), std::string(r.suffix) == "PM");
    }
}

// Near the destination the distance left stays in its field, in the small
// unit, down to the arrival; at the arrival the route's figures go.
TEST(BarClock, DistanceLeftCountsDownToTheArrival) {
    const struct {
        int unit;
        int metres;
        int phase;
        const char* number;  // "" for no distance at all
        const char* unitText;
    } rows[] = {
        {0, 1500, 0, "1.5", "km"}, {0, 120, 1, " 120", "m"}, {0, 49, 1, "  49", "m"},   {0, 21, 1, "  21", "m"},
        {1, 45, 1, "  49", "yd"},  {2, 30, 1, "  98", "ft"}, {1, 3125, 0, "1.94", "mi"}, {0, 15, 2, "", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.metres << " m, unit " << r.unit << ", phase " << r.phase);
        InfoFieldsInput in;
        in.hasRoute = true;
        in.arrivalPhase = r.phase;
        in.distanceUnit = static_cast<uint8_t>(r.unit);
        in.remainingDistance = r.metres;
        in.remainingTimeBox = true;
        in.remainingTime = 30;
        RecordingMapDrawer d;
        InfoBar().Draw(d, in);
        if (*r.number == '\0') {
            EXPECT_FALSE(Drew(d, " 0:01"));
            EXPECT_FALSE(Drew(d, "  15"));
            continue;
        }
        EXPECT_TRUE(Drew(d, r.number));
        EXPECT_TRUE(Drew(d, r.unitText));
    }
}

// A card whose text table lacks the speed units (or has none) still shows
// the speed with its unit.
TEST(BarClock, SpeedUnitsWithoutTheCardsTexts) {
    ASSERT_EQ(pgTextTable, nullptr);
    const InfoFieldsTexts t = InfoTextsOfProgram();
    EXPECT_EQ(t.kmh, "km/h");
    EXPECT_EQ(t.mph, "mph");
}

// ---- On a map screen over a card -------------------------------------------

class GuidedEngine final : public NaviEngine {
public:
    bool HasRoute() override { return true; }
    bool IsGuiding() override { return false; }
    int32_t GetArrivalPhase() override { return 0; }
    std::vector<LinkRef> GetDestinationLinks() override { return {destination}; }
    LinkRef destination;
};

std::vector<ArchiveSet> ClockScreenSets() {
    std::vector<ArchiveSet> sets = FixtureSets();
    ArchiveSet deco{"MAPDECO", {}};
    for (int f = 0; f <= 37; ++f) deco.frames.push_back(SolidFrame(12, 12, FrameColour(f + 300)));
    ArchiveSet car{"CAR_GREEN", {}};
    for (int f = 0; f < 59; ++f) car.frames.push_back(SolidFrame(20, 20, 0xF800));
    sets.push_back(deco);
    sets.push_back(ArchiveSet{"SERVICE", {SolidFrame(1, 1, 0), SolidFrame(16, 16, 0x1111)}});
    sets.push_back(car);
    return sets;
}

// A receiver's position in NMEA's degrees and minutes.
std::string NmeaAngle(double degrees, int degreeDigits) {
    const double a = std::fabs(degrees);
    const int whole = static_cast<int>(a);
    char s[32];
    std::snprintf(s, sizeof s, "%0*d%07.4f", degreeDigits, whole, (a - whole) * 60);
    return s;
}

class ClockScreen : public ToolkitFixture, public RoadCardFixture {
protected:
    void SetUp() override {
        // A card of German roads: the builder gives it Central European
        // time with the EU's summer time.
        ASSERT_TRUE(Build({{0, 600, {{"highway", "residential"}, {"name", "Marktstrasse"}}},
                           {400, 600, {{"highway", "residential"}}}},
                          "DE"));
        previousState_ = pgSharedState;
        pgSharedState = &state_;
        gSunState.store(1);
    }
    void TearDown() override {
        receiver_.reset();
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
        platform::ClearSerialPortMappings();
        SetHostClockSource(nullptr);
        ResetClockService();
        if (screen_ != nullptr) {
            while (screen_->mapRenderer()->IsBusy()) std::this_thread::yield();
        }
        ToolkitFixture::TearDown();
        pgSharedState = previousState_;
        gSunState.store(1);
    }
    void Make(NaviScreenOptions o, PositionTracker* tracker = nullptr) {
        SetUpScreen(800, 480);
        archive_.reset();
        archive_ = std::make_unique<ScopedArchive>(ClockScreenSets());
        gMenuImageSet = OpenImageSet("MENU");
        gCommonImageSet = OpenImageSet("COMMON");
        settings_.SetDefaults();
        state_.dayFlag.store(1);
        MapScreenServices s;
        s.db = &db();
        s.engine = &engine_;
        s.tracker = tracker;
        s.state = &state_;
        s.settings = &settings_;
        s.clock = [] { return int64_t{1000}; };
        screen_ = new MapScreen(nullptr, 800, 480, RoadCardFixture::At(100, 600), std::move(s), o);
        screen_->Show();
        Pump();
    }
    RecordingMapDrawer Bar(const UtcTime& t, uint32_t remaining) {
        RecordingMapDrawer d;
        screen_->set_drawer(&d);
        screen_->DrawInfoFields(0, t.year, t.month, t.day, t.hour, t.minute, 7, 80, 0, 4000, remaining);
        screen_->set_drawer(nullptr);
        return d;
    }

    // A receiver on a pseudo-terminal, as the program reads it.
    void StartReceiver() {
        char name[128] = {};
        ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        platform::SetSerialPortMapping("COM7:", name);
        GpsReceiverConfig c;
        c.source = kGpsSourceNmea;
        c.portName = "COM7:";
        c.baudRate = 9600;
        c.chipKind = kChipSt;
        c.readTimeoutMs = 50;
        receiver_ = std::make_unique<GpsReceiver>(true, c);
        ASSERT_TRUE(WaitUntil([&] { return receiver_->IsReaderRunning(); }));
    }
    // One fix of the drive: the receiver's sentence at (east, north) of
    // the card, the fix through the tracker as its thread hands it on.
    void Fix(const std::string& hhmmss, const std::string& ddmmyy, double east, double north) {
        const double lat = kLat + north / 111320.0, lon = kLon + east / MetresPerLon();
        const std::string body = "$GPRMC," + hhmmss + ",A," + NmeaAngle(lat, 2) + ",N," + NmeaAngle(lon, 3) +
                                 ",E,20.0,90.0," + ddmmyy + ",,";
        const std::string s = NmeaSentence(body);
        ASSERT_EQ(write(master_, s.data(), s.size()), static_cast<ssize_t>(s.size()));
        ASSERT_TRUE(WaitUntil([&] { return receiver_->GetFixCount() >= fixes_ + 1; }));
        ++fixes_;
        GpsFix fix;
        int changed = 0;
        ASSERT_EQ(receiver_->ReadFix(0, &fix, &sequence_, &changed), 1);
        tracker_.HandleFix(fix, changed);
    }

    GuidedEngine engine_;
    SharedState state_;
    SharedState* previousState_ = nullptr;
    Settings settings_{nullptr, 88, 98, 6, 5241, 0, 1, 10, 0};
    MapScreen* screen_ = nullptr;
    int master_ = -1, slave_ = -1;
    std::unique_ptr<GpsReceiver> receiver_;
    PositionTracker tracker_;
    uint32_t fixes_ = 0, sequence_ = 0;
};

// The bar reads the time where the vehicle is and where it arrives from
// the card's zone, not from the program's own clock.
TEST_F(ClockScreen, BarShowsTheCardZonesLocalTime) {
    Make(NaviScreenOptions{});
    // The first box on the clock, as the general settings page stores it.
    settings_.SetStatusBoxMode(0);
    screen_->ApplySettings(&settings_);
    ASSERT_TRUE(screen_->mapRenderer()->ready());
    screen_->roadLink = Near(100, 600);
    screen_->roadLinkValid = 1;
    engine_.destination = Near(500, 600);
    const struct {
        UtcTime utc;
        uint32_t remaining;
        const char* clock;
        const char* arrival;
    } rows[] = {
        {{2025, 12, 10, 19, 30}, 420, "20:30", "20:38"},
        {{2025, 7, 4, 6, 3}, 3000, "08:03", "08:54"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.clock);
        const RecordingMapDrawer d = Bar(r.utc, r.remaining);
        EXPECT_TRUE(Drew(d, r.clock));
        EXPECT_TRUE(Drew(d, r.arrival));
        EXPECT_EQ(state_.localHour.load(), std::atoi(r.clock));
    }
}

// A drive on a winter evening after sunset, with another reader of the
// tracker beside the map screen (the route request of a drive, a client's
// take-up) that asks for the position before the screen does: the screen
// turns to the night colours all the same. The same drive at noon stays
// in day colours.
struct DriveCase {
    const char* start;  // hhmm UTC on 10 December
    bool night;
};

class NightDrive : public ClockScreen, public ::testing::WithParamInterface<DriveCase> {};

TEST_P(NightDrive, ScreenFollowsTheSunOfTheDrive) {
    ASSERT_EQ(tracker_.Setup(&db(), RoadCardFixture::At(100, 600)), 1);
    settings_.SetDisplayMode(2, true);
    Make(NaviScreenOptions{}, &tracker_);
    StartReceiver();
    for (int k = 0; k < 6; ++k) {
        char t[8];
        std::snprintf(t, sizeof t, "%s%02d", GetParam().start, k * 5);
        Fix(t, "101225", 50 + 20 * k, 600);
        MatchedPosition elsewhere;
        tracker_.GetMatchedPosition(&elsewhere);
        screen_->OnPositionUpdate();
        Pump();
    }
    const bool night = GetParam().night;
    EXPECT_EQ(state_.dayFlag.load(), night ? 0 : 1);
    EXPECT_EQ(screen_->dayState(), night ? 0 : 1);
    EXPECT_EQ(settings_.Main(Settings::kDisplayMode), night ? 0x82 : 0x02);
}

INSTANTIATE_TEST_SUITE_P(Evening, NightDrive,
                         ::testing::Values(DriveCase{"1930", true}, DriveCase{"1130", false}),
                         [](const ::testing::TestParamInfo<DriveCase>& i) {
                             return std::string(i.param.night ? "after_sunset" : "at_noon");
                         });

}  // namespace
}  // namespace nav::test
