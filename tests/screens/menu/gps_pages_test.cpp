// The GPS status and detail pages on a receiver whose fixes and blocks the
// test sets, per reader mode: the status lines, the signal bars and sky
// places on the screen, the taps that open the detail page, the detail
// lines and their order and the corner cold start (the workers' ending is
// in menu_threads_test.cpp).
#include "gps_fixture.h"

namespace nav::test {
namespace {

// Each case gives one reader mode its own raw fields and lists the lines the page must build from
// them. Speed, HDOP and altitude are cut, not rounded: 100000 metres per hour are 62.1 mph and
// show 62, while 999 show 0 km/h.
TEST_F(GpsPagesTest, StatusLinesPerReaderMode) {
    // The cases are filled by position, so a new field must be added at the same place in each
    // row. The three HDOP and three altitude fields belong to different modes and scales: tenths,
    // fifths and hundredths for HDOP, and decimetres, centimetres and millimetres for altitude.
    struct Case {
        const char* name;
        int mode;
        bool valid;
        int satellites;
        double latitude, longitude;
        int32_t speed;  // metres per hour
        uint8_t unit;
        uint8_t hdopX10, hdopX5;
        uint16_t ubxHdop;
        int32_t altitudeDm, altitudeCm, hMslMm;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"nmea", kGpsSourceNmea, true, 6, -33.5, 9.5, 50000, 0, 12, 0, 0, 1234, 0, 0,
         {"Date: 2026 03 07", "Time:  04:05:06", "Quality: Very Good(6)", "HDOP: 1,2", "Speed: 50 km/h",
          "Lat: S  33\u00B030' 0.0\"", "Lon: E 9\u00B030' 0.0\"", "Alt: 123m"}},
        {"sirf", kGpsSourceSirf, true, 5, 47.25, -1.125, 100000, 1, 0, 7, 0, 0, 12345, 0,
         {"Date: 2026 03 07", "Time:  04:05:06", "Quality: Good(5)", "HDOP: 1,4", "Speed: 62 mph",
          "Lat: N  47\u00B015' 0.0\"", "Lon: W 1\u00B0 7'30.0\"", "Alt: 123m"}},
        {"ubx", kGpsSourceUbx, false, 3, 0.0, 0.0, 3600, 2, 0, 0, 256, 0, 0, 45678,
         {"Date: 2026 03 07", "Time:  04:05:06", "Quality: Bad(3)", "HDOP: 2,5", "Speed: 2 mph",
          "Lat: N   0\u00B0 0' 0.0\"", "Lon: E 0\u00B0 0' 0.0\"", "Alt: 45m"}},
        // The receiver's other fields never leak into a mode's line.
        {"nmea negative altitude", kGpsSourceNmea, false, 0, 1.0, 2.0, 999, 0, 99, 7, 256, -57, 12345, 45678,
         {"Date: 2026 03 07", "Time:  04:05:06", "Quality: Bad(0)", "HDOP: 9,9", "Speed: 0 km/h",
          "Lat: N   1\u00B0 0' 0.0\"", "Lon: E 2\u00B0 0' 0.0\"", "Alt: -5m"}},
    };
    Screen(800, 480);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings_.SetDistanceUnit(c.unit);
        // A new receiver and page per case are needed because ShowFix waits for the date line to
        // change, and Fix() gives the same date each time. A second such fix on one page would
        // never end that wait.
        FakeGpsReceiver& receiver = Receiver(c.mode);
        UbxNavBlock nav;
        nav.dop.hDop = c.ubxHdop;
        nav.posLlh.hMsl = c.hMslMm;
        receiver.SetUbxNavBlock(nav);
        GpsStatusPage* page = OpenStatus(&receiver);
        // No fix has been delivered yet, so the line holds just its label, although the UBX block
        // is already set.
        EXPECT_EQ(Utf8(page->line(GpsStatusPage::kQuality)->text()), "Quality:");

        GpsFix fix = Fix(c.valid, c.satellites);
        fix.latitude = c.latitude;
        fix.longitude = c.longitude;
        fix.speedMph = c.speed;
        fix.hdopX10 = c.hdopX10;
        fix.sirfHdopX5 = c.hdopX5;
        fix.altitudeDmOrNavType = c.altitudeDm;
        fix.sirfAltitudeCm = c.altitudeCm;
        ShowFix(page, &receiver, fix);
        // The expected strings are indexed by the page's line numbers, so their order must follow
        // the page's and each case needs at least kLineCount of them.
        for (int i = 0; i < GpsStatusPage::kLineCount; ++i) {
            EXPECT_EQ(Utf8(page->line(i)->text()), c.lines[static_cast<size_t>(i)]) << "line " << i;
        }
        PopPage();
        Pump();
    }
}

// ---- bars and sky --------------------------------------------------------------------

TEST(GpsStatusLayout, BarHeightsAndMeasures) {
    // The screen height alone sets the scale. A signal of 50 already fills the bar, so 25 is half
    // of it: 68 of 136 on 480 rows, 40 of 80 on 272 and 25 of 50 on 240. Stronger signals stay at
    // the full height and negative ones give 0.
    struct Case {
        int32_t signal, w, h, height;
    } cases[] = {{25, 800, 480, 68}, {60, 800, 480, 136}, {50, 800, 480, 136}, {-3, 800, 480, 0},
                 {25, 480, 272, 40}, {70, 480, 272, 80},  {25, 320, 240, 25},  {70, 320, 240, 50}};
    for (const Case& c : cases) {
        EXPECT_EQ(GpsSignalBarHeight(c.signal, c.h), c.height) << c.signal << " on " << c.h;
    }
    // The red line depends on the width too: with 272 rows it is 48 at a width of 480 but 50 at
    // 320.
    EXPECT_EQ(GpsStatusBarLayout(800, 480).redLine, 78);
    EXPECT_EQ(GpsStatusBarLayout(480, 272).redLine, 48);
    EXPECT_EQ(GpsStatusBarLayout(320, 272).redLine, 50);
    EXPECT_EQ(GpsStatusBarLayout(320, 240).redLine, 30);
}

TEST_F(GpsPagesTest, BarsAndSkyOnTheScreen) {
    Screen(800, 480);
    FakeGpsReceiver& receiver = Receiver(kGpsSourceNmea);
    // The index into entries is the satellite number, and the values are elevation, azimuth and
    // signal. Satellite 11 is listed as used in the DOP block as well, so the test shows that
    // being used does not earn a slot without a signal.
    GpsSkyTable sky;
    sky.entries[5] = {90, 0, 25};    // used: slot 0, centre of the sky
    sky.entries[7] = {0, 90, 60};    // in view: slot 1, right edge
    sky.entries[9] = {0, 0, 10};     // in view: slot 2, top edge
    sky.entries[11] = {45, 90, 0};   // no signal: neither bar nor symbol
    receiver.SetSkyTable(sky);
    GpsDopBlock dop;
    dop.satellites[0] = 5;
    dop.satellites[1] = 11;
    receiver.SetDopBlock(dop);
    GpsStatusPage* page = OpenStatus(&receiver);
    // The fix supplies the validity that the highlight of used bars depends on, so it must be
    // shown before the pixels are read.
    ShowFix(page, &receiver, Fix(true, 2));

    // Bars: x = 51 + slot * 50, bottom margin 17; a row inside each bar.
    const int32_t x0 = 51 + 2, x1 = 101 + 2, x3 = 201 + 2;
    // Rows are counted up from the bottom margin: 480 - 17 - 68 = 395 is the top row of the bar
    // and the row above it is background.
    EXPECT_EQ(At(x0, 480 - 17 - 68), kWhite565) << "used and the fix valid: highlighted, 68 high";
    EXPECT_EQ(At(x0, 480 - 17 - 69), kBlack565);
    EXPECT_EQ(At(x0, 480 - 17 - 13), kBlack565) << "a line every 13 pixels";
    EXPECT_EQ(At(x0, 480 - 17 - 14), kWhite565);
    EXPECT_EQ(At(x1, 480 - 17 - 135), kGrey565) << "60 fills the whole 136";
    EXPECT_EQ(At(x1, 480 - 17 - 136), kWhite565) << "under the outline";
    // 78 is also 6 * 13, where a dividing line would fall, so this pixel shows that the red line
    // wins over the black one.
    EXPECT_EQ(At(x1, 480 - 17 - 78), kRed565) << "the red line";
    EXPECT_EQ(At(x0, 480 - 17 - 78), kBlack565) << "no red line above a shorter bar";
    EXPECT_EQ(At(x3, 480 - 17 - 10), kBlack565) << "an empty slot";
    EXPECT_EQ(At(x3 - 2, 480 - 17 - 10), kWhite565) << "its outline";

    // Sky: centre (496 + 100, 16 + 100), R = 78.
    EXPECT_EQ(At(596, 116), kUsedColour) << "elevation 90 in the centre";
    // The distance from the centre falls evenly with elevation: 0 degrees lies 78 pixels out, 90
    // degrees at 0. Satellite 11 at 45 degrees would thus sit 39 pixels to the right, which is the
    // spot checked last.
    EXPECT_EQ(At(596 + 78, 116), kInViewColour) << "elevation 0, azimuth 90 on the right edge";
    EXPECT_EQ(At(596, 116 - 78), kInViewColour) << "azimuth 0 up";
    EXPECT_EQ(At(596 + 39, 116), kSkyColour) << "nothing for the satellite without signal";
}

TEST_F(GpsPagesTest, UbxAndSirfBarsTakeTheirSlots) {
    Screen(480, 272);
    // UBX: channel 13 (used) moves into the first free slot, 2.
    FakeGpsReceiver& ubx = Receiver(kGpsSourceUbx);
    UbxNavBlock nav;
    // The count must reach past index 13 for that channel to be read. Channels 2 to 12 keep their
    // defaults and have no signal, which leaves slot 2 free.
    nav.svInfo.numCh = 14;
    nav.svInfo.channels[0] = {0, 3, 0, 0, 20, 30, 40, 0};
    // The third value is the flags field, and its lowest bit marks the channel as used. No fix is
    // delivered to this receiver, so the highlight checked below comes from the channel data
    // alone.
    nav.svInfo.channels[1] = {1, 4, 1, 0, 25, 0, 0, 0};
    nav.svInfo.channels[13] = {13, 9, 1, 0, 50, 10, 10, 0};
    ubx.SetUbxNavBlock(nav);
    GpsStatusPage* page = OpenStatus(&ubx);
    // Bars at x = 30 + slot * 30, bottom 10; 25 -> 40, 50 -> 80, 20 -> 32.
    EXPECT_EQ(At(30 + 2, 272 - 10 - 32), kGrey565);
    // A full bar is 80 high here, so signal 20 gives 80 * 20 / 50 = 32 and row 33 is already
    // background.
    EXPECT_EQ(At(30 + 2, 272 - 10 - 33), kBlack565);
    EXPECT_EQ(At(60 + 2, 272 - 10 - 40), kWhite565) << "used: highlighted";
    EXPECT_EQ(At(90 + 2, 272 - 10 - 79), kWhite565) << "channel 13 in slot 2";
    EXPECT_EQ(At(90 + 2, 272 - 10 - 48), kRed565);
    PopPage();
    Pump();

    // SiRF: a used channel by the fix's mask.
    FakeGpsReceiver& sirf = Receiver(kGpsSourceSirf);
    SirfTrackerTable table;
    table.channelCount = 2;
    table.channels[0].satellite = 4;
    table.channels[0].cn0Average = 25;
    table.channels[1].satellite = 6;
    table.channels[1].cn0Average = 25;
    sirf.SetSirfTracker(table);
    page = OpenStatus(&sirf);
    GpsFix fix = Fix(true, 1);
    // Bit n - 1 stands for satellite n, so bit 5 marks satellite 6. Its bar in slot 1 is
    // highlighted while satellite 4 in slot 0 stays grey: the slots follow the table's order, not
    // use.
    fix.sirfSatelliteList = 1u << 5;
    ShowFix(page, &sirf, fix);
    EXPECT_EQ(At(30 + 2, 272 - 10 - 39), kGrey565);
    EXPECT_EQ(At(60 + 2, 272 - 10 - 39), kWhite565);
}

// ---- taps and buttons ---------------------------------------------------------------

TEST_F(GpsPagesTest, FourTapsOnTheSkyOpenTheDetailPage) {
    Screen(800, 480);
    FakeGpsReceiver& receiver = Receiver(kGpsSourceNmea);
    GpsStatusPage* page = OpenStatus(&receiver);

    for (int i = 0; i < 3; ++i) Tap(600, 100);
    EXPECT_EQ(page->tapCount(), 3);
    Tap(450, 10);  // off the sky
    EXPECT_EQ(page->tapCount(), 0);
    // The sky starts at x = 496, and a tap on the bound itself counts as a miss, which resets the
    // count like any other.
    Tap(496, 100);  // on its left bound: outside
    EXPECT_EQ(page->tapCount(), 0);
    // Three more taps do not open the page, so the three before the miss were really dropped and
    // not just hidden from tapCount().
    for (int i = 0; i < 3; ++i) Tap(600, 100);
    EXPECT_EQ(page->detailPage(), nullptr);
    Tap(600, 100);
    ASSERT_NE(page->detailPage(), nullptr);
    EXPECT_EQ(GetTopPage(), page->detailPage());
    EXPECT_EQ(page->IsShown(), 0);
    EXPECT_EQ(page->tapCount(), 0);

    // Closing the detail page must clear the status page's pointer to it and show the status page
    // again; otherwise the status page would stay hidden with a stale pointer.
    PopPage();
    Pump();
    EXPECT_EQ(page->detailPage(), nullptr);
    EXPECT_NE(page->IsShown(), 0);
    EXPECT_EQ(GetTopPage(), page);
}

TEST_F(GpsPagesTest, ColdStartButtonAndCornerTaps) {
    Screen(800, 480);
    FakeGpsReceiver& receiver = Receiver(kGpsSourceNmea);
    GpsStatusPage* status = OpenStatus(&receiver);
    // The button and the corner taps both end in the coldStart callback from Source(), so
    // coldStarts_ is one running total for the two pages.
    Tap(670 + 62, 480 - 137 + 28);
    EXPECT_EQ(coldStarts_, 1);
    PopPage();
    Pump();

    auto* detail = new GpsDetailPage(nullptr, Source(&receiver));
    detail->Show();
    Pump();
    (void)status;
    Tap(300, 300);  // the counter lives for the whole program: start from 0
    for (int i = 0; i < 3; ++i) Tap(10, 40);
    // x = 60 lies outside the corner and throws away the three taps before it. Without that reset
    // the next tap at (49, 0) would be the fourth and start the receiver too early.
    Tap(60, 10);
    for (int i = 0; i < 3; ++i) Tap(49, 0);
    EXPECT_EQ(coldStarts_, 1);
    // The fourth tap in a row fires. Together with (49, 0) it shows that 0 and 49 both still
    // belong to the corner on either axis.
    Tap(0, 49);
    EXPECT_EQ(coldStarts_, 2);
    // Firing sets the count back to zero, so three further taps are not enough for another start.
    for (int i = 0; i < 3; ++i) Tap(5, 5);
    EXPECT_EQ(coldStarts_, 2);
}

// ---- detail page ---------------------------------------------------------------------

class GpsDetailLinesTest : public GpsPagesTest {
protected:
    // The fix must be delivered before this call, because BuildLines() gives nothing without a
    // valid one. The lines are returned by value and can be checked after the page has closed.
    std::vector<GpsDetailLine> Lines(FakeGpsReceiver* receiver) {
        auto* page = new GpsDetailPage(nullptr, Source(receiver));
        page->Show();
        Pump();
        std::vector<GpsDetailLine> lines = page->BuildLines();
        PopPage();
        Pump();
        return lines;
    }
    static std::vector<std::string> Texts(const std::vector<GpsDetailLine>& lines) {
        std::vector<std::string> t;
        for (const GpsDetailLine& l : lines) t.push_back(l.text);
        return t;
    }
};

// Used satellites come first, then the others, each group by falling signal. Satellite 21 with
// signal 12 therefore stands above satellite 5 with 40.
TEST_F(GpsDetailLinesTest, NmeaUsedFirstThenEveryOtherNumber) {
    Screen(800, 480);
    FakeGpsReceiver& receiver = Receiver(kGpsSourceNmea);
    GpsSkyTable sky;
    const int used[] = {3, 8, 12, 17, 21, 25, 30};
    const int usedSnr[] = {20, 45, 33, 41, 12, 38, 27};
    const int others[] = {1, 5, 14, 19, 28};
    const int otherSnr[] = {15, 40, 9, 22, 31};
    GpsDopBlock dop;
    for (int i = 0; i < 7; ++i) {
        sky.entries[static_cast<size_t>(used[i])] = {static_cast<uint8_t>(10 + i), static_cast<int16_t>(100 + i),
                                                     static_cast<uint8_t>(usedSnr[i])};
        // The DOP block is what makes a satellite used; the sky table only holds its place and
        // signal.
        dop.satellites[static_cast<size_t>(i)] = static_cast<uint8_t>(used[i]);
    }
    for (int i = 0; i < 5; ++i) {
        sky.entries[static_cast<size_t>(others[i])] = {5, 7, static_cast<uint8_t>(otherSnr[i])};
    }
    receiver.SetSkyTable(sky);
    receiver.SetDopBlock(dop);
    GpsFix fix = Fix(true, 7);
    fix.detailKind = kGpsDetailNmeaGga;
    fix.hdopX10 = 13;
    fix.course = 270;
    fix.speedMph = 72500;
    fix.longitude = 1.5;
    fix.latitude = 42.25;
    receiver.Deliver(fix);

    const std::vector<GpsDetailLine> lines = Lines(&receiver);
    // Three heading lines are followed by one line for each satellite number from 1 to 32,
    // including those without a signal.
    ASSERT_EQ(lines.size(), 3u + 32u);
    EXPECT_EQ(lines[0].text, "Health : 1    # of Sat : 7");
    EXPECT_EQ(lines[1].text, "X,Y : (1.500000, 42.250000)");
    // The detail page keeps the decimal point even though the fixture's language sets a comma.
    // 72500 metres per hour are cut to 72.
    EXPECT_EQ(lines[2].text, "2026/3/7 04:05:06  270\u00B0  72kph  HDOP : 1.3");
    EXPECT_EQ(lines[0].colour, kBlack565);
    const std::vector<std::string> expectHead = {
        "08 : O  45 a101 e11", "17 : O  41 a103 e13", "25 : O  38 a105 e15", "12 : O  33 a102 e12",
        "30 : O  27 a106 e16", "03 : O  20 a100 e10", "21 : O  12 a104 e14",
        "05 : X  40 a007 e05", "28 : X  31 a007 e05", "19 : X  22 a007 e05", "01 : X  15 a007 e05",
        "14 : X  09 a007 e05"};
    std::set<int> numbers;
    for (size_t i = 3; i < lines.size(); ++i) {
        // Lines are 14 pixels apart, so the last of the 32 starts at 43 + 14 * 31 = 477, still on
        // the 480-row screen.
        EXPECT_EQ(lines[i].y, 43 + 14 * static_cast<int32_t>(i - 3));
        EXPECT_EQ(lines[i].colour, 0x0010) << "navy";
        if (i - 3 < expectHead.size()) {
            EXPECT_EQ(lines[i].text, expectHead[i - 3]);
        } else {
            EXPECT_NE(lines[i].text.find(" : X  00 a000 e00"), std::string::npos) << lines[i].text;
        }
        numbers.insert(std::stoi(lines[i].text.substr(0, 2)));
    }
    // 32 lines with 32 different numbers between 1 and 32 mean that none is missing and none is
    // listed twice.
    EXPECT_EQ(numbers.size(), 32u);
    EXPECT_EQ(*numbers.begin(), 1);
    EXPECT_EQ(*numbers.rbegin(), 32);
}

TEST_F(GpsDetailLinesTest, SirfHdopAndHorizontalError) {
    Screen(800, 480);
    // The error comes in centimetres and is shown in metres with one decimal, cut off: 1205 gives
    // 12.0 and 9 gives 0.0. HDOP is in fifths, so 3 gives 0.6.
    struct Case {
        uint32_t ehpe;
        uint8_t hdopX5;
        const char* tail;
    } cases[] = {{1205, 7, "  HDOP : 1.4    EHPE : 12.0"}, {380, 10, "  HDOP : 2.0    EHPE : 3.8"},
                 {9, 3, "  HDOP : 0.6    EHPE : 0.0"}};
    for (const Case& c : cases) {
        FakeGpsReceiver& receiver = Receiver(kGpsSourceSirf);
        SirfInfoBlock info;
        const char version[] = "GSW3.5";
        // sizeof counts the terminating zero, so the copied version text ends where it should.
        std::copy(version, version + sizeof version, info.softwareVersion.begin());
        receiver.SetSirfInfo(info);
        SirfTrackerTable table;
        table.channelCount = 3;
        table.channels[0] = {4, 60, 90, 0, {}, 0, 0, 20};
        table.channels[1] = {9, 61, 91, 0, {}, 0, 0, 44};
        // A channel with satellite number 0 is still listed as long as the channel count covers
        // it.
        table.channels[2] = {0, 0, 0, 0, {}, 0, 0, 30};
        receiver.SetSirfTracker(table);
        GpsFix fix = Fix(true, 1);
        fix.detailKind = kGpsDetailSirf;
        fix.sirfHdopX5 = c.hdopX5;
        fix.sirfHorizontalErrorCm = c.ehpe;
        fix.sirfSatelliteList = 1u << 3;
        receiver.Deliver(fix);
        const std::vector<std::string> t = Texts(Lines(&receiver));
        ASSERT_EQ(t.size(), 7u);
        EXPECT_EQ(t[2], std::string("2026/3/7 04:05:06  0\u00B0  0kph") + c.tail);
        EXPECT_EQ(t[3], "ver : GSW3.5, chans : 3");
        // Unlike the NMEA list, this one goes by signal alone: 44, 30, 20. The used satellite 4,
        // marked by bit 3 of the mask, comes last, and the angles are not padded with zeros.
        EXPECT_EQ(t[4], "09 : X  44 a61 e91");
        EXPECT_EQ(t[5], "00 : X  30 a0 e0");
        EXPECT_EQ(t[6], "04 : O  20 a60 e90");
    }
}

TEST_F(GpsDetailLinesTest, UbxParameterLine) {
    Screen(800, 480);
    struct Case {
        uint32_t flags;
        const char* line;
    } cases[] = {{0, ""}, {1, "Automotive 3D 1C,5.0,100m "}, {2, "AUTO "}, {3, "Automotive 3D 1C,5.0,100m AUTO "}};
    // The parameters are the same in each case and only the received flags change, so a value that
    // is set but not flagged must not appear. Bit 0 brings the navigation part, where 50 prints as
    // 5.0 and 0x1C as 1C; bit 1 brings "AUTO ".
    for (const Case& c : cases) {
        FakeGpsReceiver& receiver = Receiver(kGpsSourceUbx);
        UbxConfigBlock params;
        params.received = c.flags;
        params.nav2Byte0 = 3;
        params.nav2Bytes4To7[3] = 3;
        params.nav2Bytes12To17[5] = 0x1C;
        params.nav2Words20To26[0] = 50;
        params.nav2Words20To26[2] = 100;
        params.rxmGpsMode = 3;
        receiver.SetNavParams(params);
        UbxVersionBlock version;
        // The counts 5 and 9 take in the terminating zero of each text.
        std::copy_n("5.00", 5, version.software.begin());
        std::copy_n("00040005", 9, version.hardware.begin());
        receiver.SetUbxVersion(version);
        UbxNavBlock nav;
        nav.dop.pDop = 183;
        nav.dop.hDop = 95;
        nav.svInfo.numCh = 2;
        nav.svInfo.channels[0] = {0, 7, 0, 0, 12, 5, 45, 0};
        nav.svInfo.channels[1] = {1, 22, 1, 0, 40, -3, 300, 0};
        receiver.SetUbxNavBlock(nav);
        receiver.Deliver(Fix(true, 1));
        const std::vector<GpsDetailLine> lines = Lines(&receiver);
        ASSERT_EQ(lines.size(), 7u);
        // Both values are in hundredths and are cut to one decimal: 183 gives 1.8 and 95 gives
        // 0.9.
        EXPECT_EQ(lines[2].text, "2026/3/7 04:05:06  0\u00B0  0kph  PDOP:1.8 HDOP:0.9");
        EXPECT_EQ(lines[3].text, "SW : 5.00, HW : 00040005");
        // The parameter line keeps its place even when it is empty. The list always starts at 43 +
        // 2 * 14 = 71 and the line count stays 7.
        EXPECT_EQ(lines[4].y, 57);
        EXPECT_EQ(lines[4].text, c.line) << "flags " << c.flags;
        EXPECT_EQ(lines[5].y, 71);
        // The lowest flag bit gives the O, and the negative elevation prints as e-3 without
        // padding.
        EXPECT_EQ(lines[5].text, "22 : O  40    a300 e-3");
        EXPECT_EQ(lines[6].text, "07 : X  12    a045 e05");
    }
}

TEST_F(GpsPagesTest, DetailPageWhiteWithoutAValidFix) {
    Screen(800, 480);
    FakeGpsReceiver& receiver = Receiver(kGpsSourceNmea);
    // Looks at each pixel outside the 30 x 26 corner at the bottom right, so a single drawn dot is
    // enough to fail it.
    auto page_white = [&] {
        for (int32_t y = 0; y < 480; ++y) {
            for (int32_t x = 0; x < 800; ++x) {
                if (x >= 800 - 30 && y >= 480 - 26) continue;  // the close button
                if (At(x, y) != kWhite565) return false;
            }
        }
        return true;
    };
    auto* page = new GpsDetailPage(nullptr, Source(&receiver));
    page->Show();
    Pump();
    EXPECT_TRUE(page_white()) << "no fix at all";

    receiver.Deliver(Fix(false, 4));
    // Forces a repaint, so the check sees the page drawn after the invalid fix instead of pixels
    // left from before.
    page->Invalidate();
    Pump();
    EXPECT_TRUE(page_white()) << "an invalid fix";
    EXPECT_TRUE(page->BuildLines().empty());

    receiver.Deliver(Fix(true, 4));
    // There is no Invalidate() here on purpose of the check: only the worker's message can bring
    // the repaint. The page stays open and is closed by TearDown.
    ASSERT_TRUE(WaitUntil([&] {
        Pump();
        return !page_white();
    })) << "the worker's message repaints the page";
}

TEST_F(GpsPagesTest, MenuOpensTheStatusPage) {
    Screen(480, 272);
    FakeGpsReceiver& receiver = Receiver(kGpsSourceSirf);
    // The page made through the menu takes its receiver from this global. The old value is put
    // back at the end because the fake is destroyed with the fixture.
    GpsReceiver* previous = pgGpsReceiver;
    pgGpsReceiver = &receiver;
    // The makers are cleared before registering and again at the end, so registrations do not
    // carry over between tests.
    ResetMenuPageMakers();
    RegisterMenuPages();
    MenuPageRequest request;
    request.target = "GpsStatusPage";
    Page* page = MakeMenuPage(request);
    auto* status = dynamic_cast<GpsStatusPage*>(page);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->readerMode(), kGpsSourceSirf) << "the receiver's own mode";
    page->Show();
    Pump();
    EXPECT_TRUE(status->workerRunning());
    // The page is closed while the global still points to the fake; only then is the old receiver
    // restored.
    PopPage();
    Pump();
    ResetMenuPageMakers();
    pgGpsReceiver = previous;
}

}  // namespace
}  // namespace nav::test
