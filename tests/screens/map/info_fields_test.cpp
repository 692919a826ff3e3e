// The information bar: speed and clock texts, remaining and arrival times,
// the client box's shift, the clock when the vehicle's link gives no local
// time, and the road text kept from the last valid link.
#include <gtest/gtest.h>

#include <algorithm>

#include "nav/screens/map/widgets/info_fields.h"
#include "recording_drawer.h"

namespace nav {
namespace {

constexpr int kCommon = 3, kDeco = 4;

// Gives the drawer the picture sizes the bar lays itself out by. The sign frame's width of 88
// returns in the x sums of the client box test, and its height of 70 in the y of the road text.
test::RecordingMapDrawer Drawer() {
    test::RecordingMapDrawer d;
    d.imageSizes[{kCommon, kInfoSignFrame}] = {88, 70};
    for (int f = 28; f <= 33; ++f) d.imageSizes[{kCommon, f}] = {6, 70};
    return d;
}

// Builds a clock that ignores the place and date it is asked about and gives a fixed time.
// Returning true tells the bar that the time is known.
LocalTimeFn At(int hour, int minute) {
    return [hour, minute](int, int, int, int, int, int* h, int* m, int* wd) {
        *h = hour;
        *m = minute;
        *wd = 3;
        return true;
    };
}

// The common starting point: no route, no clock box and 10:00 at the vehicle. Each test changes
// only the fields it is about.
InfoFieldsInput Input() {
    InfoFieldsInput in;
    in.commonSet = kCommon;
    in.mapDecoSet = kDeco;
    in.localTimeAtVehicle = At(10, 0);
    in.texts.am = "AM";
    in.texts.pm = "PM";
    in.texts.kmh = "km/h";
    in.texts.mph = "mph";
    in.texts.remaining = "left";
    const char* dirs[8] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    for (int k = 0; k < 8; ++k) in.texts.directions[k] = dirs[k];
    return in;
}

// Compares the whole string, so padding counts: " 50" is found only if the leading blank was drawn
// too.
bool HasText(const test::RecordingMapDrawer& d, const std::string& s) {
    for (const auto& c : d.calls)
        if ((c.op == "text" || c.op == "textrect" || c.op == "textrectw") && c.text == s) return true;
    return false;
}

// One row of the table: set changes a fresh input, and every text in shows must then be drawn.
struct Case {
    const char* what;
    std::function<void(InfoFieldsInput&)> set;
    std::vector<std::string> shows;
};

// Speeds are in metres per hour. 50000 gives 50, padded to three places; 1000000 would need four
// digits and shows 0 instead. 96561 is just over 60 miles of 1609.344 m. Heading 338 lies past
// 337.5, where the north sector begins, and 225 / 45 = 5 picks SW.
TEST(InfoFields, Texts) {
    const Case cases[] = {
        {"speed in km/h", [](InfoFieldsInput& in) { in.speedMetresPerHour = 50000; }, {" 50", "km/h"}},
        {"1000 km/h or more", [](InfoFieldsInput& in) { in.speedMetresPerHour = 1000000; }, {"  0"}},
        {"speed in mph", [](InfoFieldsInput& in) { in.speedMetresPerHour = 96561; in.distanceUnit = 1; }, {" 60", "mph"}},
        {"clock, 24 hours", [](InfoFieldsInput& in) { in.clockBox = true; in.localTimeAtVehicle = At(14, 5); },
         {"14:05"}},
        {"clock, 12 hours at midnight", [](InfoFieldsInput& in) { in.clockBox = true; in.clock12h = true; in.localTimeAtVehicle = At(0, 7); },
         {"12:07", "AM"}},
        {"direction", [](InfoFieldsInput& in) { in.heading = 338; }, {"N"}},
        {"direction south-west", [](InfoFieldsInput& in) { in.heading = 225; }, {"SW"}},
        {"59 s remaining shows 0:01", [](InfoFieldsInput& in) { in.hasRoute = true; in.remainingTimeBox = true; in.remainingTime = 59; },
         {" 0:01", "left"}},
        {"100 hours or more", [](InfoFieldsInput& in) { in.hasRoute = true; in.remainingTimeBox = true; in.remainingTime = 360000; },
         {"100 h"}},
        {"arrival past midnight wraps", [](InfoFieldsInput& in) {
             // 840 s is 14 whole minutes, and the bar counts one more, just as 59 s shows as 0:01.
             // So 23:50 plus 15 minutes wraps to 00:05.
             in.hasRoute = true; in.remainingTime = 840; in.localTimeAtDestination = At(23, 50); },
         {"00:05"}},
        {"arrival past midnight, 12 hours", [](InfoFieldsInput& in) {
             // The same sum on the 12-hour clock: hour 0 is written as 12, and the half of the day
             // is taken after the wrap, so it is AM.
             in.hasRoute = true; in.clock12h = true; in.remainingTime = 840; in.localTimeAtDestination = At(23, 50); },
         {"12:05", "AM"}},
    };
    for (const Case& c : cases) {
        InfoFieldsInput in = Input();
        c.set(in);
        test::RecordingMapDrawer d = Drawer();
        // A new bar for each case, because a bar keeps its road text from one draw to the next.
        InfoBar bar;
        bar.Draw(d, in);
        for (const std::string& s : c.shows) EXPECT_TRUE(HasText(d, s)) << c.what << ": " << s;
    }
}

TEST(InfoFields, ClockWithoutTheSpeedAndInRedWhileSpeeding) {
    InfoFieldsInput in = Input();
    in.clockBox = true;
    in.speeding = 1;
    in.speedMetresPerHour = 50000;
    test::RecordingMapDrawer d = Drawer();
    InfoBar().Draw(d, in);
    EXPECT_FALSE(HasText(d, " 50"));
    // The same input without the clock box brings the speed back. A second drawer keeps its calls
    // apart from those of the first draw.
    in.clockBox = false;
    test::RecordingMapDrawer speed = Drawer();
    InfoBar().Draw(speed, in);
    for (const auto& c : speed.Of("text")) {
        if (c.text == " 50") {
            EXPECT_EQ(PackRgb565(255, 0, 0), c.colour);
        }
    }
}

// The vehicle's link gives no time before the first valid link: the clock
// shows the program's own local time, not 00:00.
TEST(InfoFields, ClockFallsBackToTheProgramsLocalTime) {
    InfoFieldsInput in = Input();
    in.clockBox = true;
    // Returns false without writing the hour or minute, so the bar must not use them.
    in.localTimeAtVehicle = [](int, int, int, int, int, int*, int*, int*) { return false; };
    in.programLocalTime = At(14, 30);
    test::RecordingMapDrawer d = Drawer();
    // Draw also returns the time it settled on, which has to be the one on the screen.
    const InfoBar::LocalTime t = InfoBar().Draw(d, in);
    EXPECT_TRUE(HasText(d, "14:30"));
    EXPECT_EQ(14, t.hour);
    EXPECT_EQ(30, t.minute);
}

TEST(InfoFields, ClientBoxShiftsTheStatusIcons) {
    for (const bool client : {false, true}) {
        InfoFieldsInput in = Input();
        in.clientActive = client;
        in.hasRoute = true;
        in.linkValid = true;
        in.currentRoadText = [](int) { return std::u16string(u"Ringstrasse"); };
        // Stays at -1 if the bar never calls back for the status icons.
        int iconX = -1;
        in.drawStatusIcons = [&](int x, int) { iconX = x; };
        test::RecordingMapDrawer d = Drawer();
        InfoBar().Draw(d, in);
        // The status icons start at 730 without the client box and at 658 with it.
        EXPECT_EQ(client ? 800 - 140 - 2 : 800 - 70, iconX);
        // The road text's clip ends 2 pixels inside its box, clear of the
        // status box and, while it is there, of the client box.
        bool seen = false;
        for (const auto& c : d.Of("textrectw"))
            if (c.text == "Ringstrasse") {
                seen = true;
                // The box ends at 726, or 72 further left at 654 with the client box. The text
                // starts at 278, so its clip is 446 or 374 wide.
                const int boxRight = 88 + 100 + 80 + 4 + (client ? 454 - 72 : 454);
                EXPECT_EQ(boxRight - 2 - (88 + 100 + 80 + 10), c.w);
                EXPECT_EQ(88 + 100 + 80 + 10, c.x);
            }
        EXPECT_TRUE(seen);
        bool clientIcon = false;
        for (const auto& c : d.Of("image")) clientIcon |= c.set == kDeco && c.frame == kClientIconFrame;
        EXPECT_EQ(client, clientIcon);
    }
}

TEST(InfoFields, RoadTextStaysWhileTheLinkIsNotValid) {
    InfoFieldsInput in = Input();
    in.linkValid = true;
    in.currentRoadText = [](int limit) {
        EXPECT_EQ(800 - 160, limit);
        return std::u16string(u"Ringstrasse");
    };
    // Both draws use one bar, since the text to be kept is stored in it.
    InfoBar bar;
    test::RecordingMapDrawer first = Drawer();
    bar.Draw(first, in);
    in.linkValid = false;
    // If the bar asked for the text while the link is not valid, it would draw this one.
    in.currentRoadText = [](int) { return std::u16string(u"wrong"); };
    test::RecordingMapDrawer second = Drawer();
    bar.Draw(second, in);
    EXPECT_TRUE(HasText(second, "Ringstrasse"));
    // Without a route the road text sits in the middle of its box.
    for (const auto& c : second.Of("textrectw")) {
        if (c.text == "Ringstrasse") {
            EXPECT_EQ(480 - 70 + 21, c.y);
        }
    }
}

TEST(InfoFields, ArrivalPhaseShowsNoRouteFields) {
    InfoFieldsInput in = Input();
    in.hasRoute = true;
    in.arrivalPhase = 2;
    in.remainingTimeBox = true;
    // 600 s would show as 0:11, ten whole minutes and one more, so that is the text that must be
    // missing.
    in.remainingTime = 600;
    in.remainingDistance = 15;
    test::RecordingMapDrawer d = Drawer();
    InfoBar().Draw(d, in);
    EXPECT_FALSE(HasText(d, " 0:11"));
}

}  // namespace
}  // namespace nav
