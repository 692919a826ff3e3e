/*
 * Checks what follows from the platform code: its detection from the two strings the device
 * reports, the profile loaded into gAppRecord, and the storage folders, GPS settings and message
 * numbers. Most tests walk a table of codes, set gPlatformCode, call a loader and compare the
 * globals it wrote. The loaders read the code from the global, and the profile also reads the
 * screen size from the record, so both must be in place before the call. The last test checks that
 * path slots map to separate fields of the same record.
 */
#include "nav/shell/platform_profile.h"

#include <gtest/gtest.h>

#include <set>

#include "nav/core/local_time.h"
#include "nav/platform/host_device.h"

namespace nav {
namespace {

// Code 0 is left out, as detection gives it for unsupported devices.
const int32_t kAllCodes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13,
                             -1, -2, -3, -4, -5, -6, -7};

// The size goes in after the reset and before the load, because the logo frame is chosen from it.
void LoadFor(int32_t code, int width = 800, int height = 480) {
    gAppRecord.Reset();
    gPlatformCode = code;
    gAppRecord.screenWidth = width;
    gAppRecord.screenHeight = height;
    LoadPlatformProfile();
}

TEST(DetectPlatformTest, CodesFromReportedStrings) {
    struct Row {
        // An empty optional stands for a query that failed, which differs from an answer that
        // matches no row.
        std::optional<std::string> type, oem;
        int32_t code;
    };
    // Most codes need both strings to match. TAVRIN-NAV-P2 wins by itself, so with TAVRIN-BOARD-A
    // it gives 2 and not -4. It still needs some answer for the type: with none the code is 0.
    const Row rows[] = {
        {"NAVIGATION", "TAVRIN-NAV-P1", 1},    {"NAVIGATION", "TAVRIN-NAV-P2", 2},
        {"NAVIGATION", "TAVRIN-NAV-M3", -3},   {"NAVIGATION", "TAVRIN-NAV-M2", -2},
        {"NAVIGATION", "TAVRIN-NAV-P3", 3},    {"NAVIGATION", "TAVRIN-NAV-M5", -5},
        {"NAVIGATION", "TAVRIN-NAV-P5", 5},    {"NAVIGATION", "TAVRIN-NAV-P6", 6},
        {"NAVIGATION", "TAVRIN-NAV-P7", 7},    {"NAVIGATION", "TAVRIN-NAV-P12", 12},
        {"NAVIGATION", "TAVRIN-NAV-P4", 4},    {"NAVIGATION", "TAVRIN-NAV-P8", 8},
        {"NAVIGATION", "TAVRIN-NAV-P9", 9},    {"NAVIGATION", "TAVRIN-NAV-P10", 10},
        {"NAVIGATION", "TAVRIN-NAV-P13", 13},  {"NAVIGATION", "TAVRIN-NAV-P11", 11},
        {"TAVRIN-BOARD-A", "TAVRIN-BOARD-A-OEM", -4},
        {"TAVRIN-BOARD-B", "TAVRIN-BOARD-B-OEM", -6},
        {"TAVRIN-REFBOARD", "TAVRIN-REFBOARD-OEM", 2},
        {"PocketPC", "TAVRIN-EMULATOR", -1},
        {"TAVRIN-BOARD-E", "TAVRIN-BOARD-E-OEM", -7},
        // Unknown model on a navigation device: unsupported.
        {"NAVIGATION", "TAVRIN-NAV-P99", 0},
        // Comparisons are exact.
        {"NAVIGATION", "tavrin-nav-p1", 0},    {"navigation", "TAVRIN-NAV-P1", 0},
        {"NAVIGATION", "TAVRIN-NAV-P1 ", 0},
        // A board type needs its own OEM string.
        {"TAVRIN-BOARD-A", "TAVRIN-BOARD-B-OEM", 0}, {"PocketPC", "TAVRIN-NAV-P1", 0},
        // The second row's model under any platform type.
        {"PocketPC", "TAVRIN-NAV-P2", 2},      {"TAVRIN-BOARD-A", "TAVRIN-NAV-P2", 2},
        {"SomethingElse", "TAVRIN-NAV-P2", 2}, {"SomethingElse", "TAVRIN-EMULATOR", 0},
        // A failed query leaves the code at 0.
        {std::nullopt, "TAVRIN-NAV-P2", 0},    {"NAVIGATION", std::nullopt, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE((r.type ? *r.type : "<none>") + " / " + (r.oem ? *r.oem : "<none>"));
        EXPECT_EQ(DetectPlatformCode(r.type, r.oem), r.code);
    }
}

TEST(DetectPlatformTest, ReadsTheHostsStrings) {
    platform::HostConfig config;
    config.platformType = "NAVIGATION";
    config.oemInfo = "TAVRIN-NAV-M5";
    platform::SetHostConfig(config);
    DetectPlatform();
    EXPECT_EQ(gPlatformCode, -5);
    // The code is kept in two places, the global and the record, and detection has to write both.
    EXPECT_EQ(gAppRecord.platformCode, -5);
    EXPECT_TRUE(IsPlatformMinus5());
    EXPECT_FALSE(IsPlatform5());

    config.oemInfo = "";  // the device does not answer
    platform::SetHostConfig(config);
    // The -5 from the first detection is still in place here, so a failed query must overwrite it
    // with 0 and not just return.
    DetectPlatform();
    EXPECT_EQ(gPlatformCode, 0);
    // The host config is global, so the default one is put back for the tests that follow.
    platform::SetHostConfig(platform::HostConfig{});
}

TEST(PlatformProfileTest, FeatureBytesFollowTheTable) {
    struct Row {
        int offset;
        // The codes on which the byte is 1; on every other code in kAllCodes it must read 0. An
        // empty set therefore means 0 throughout.
        std::set<int32_t> codes;
    };
    const std::set<int32_t> positive = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    const Row rows[] = {
        {292, {2, 5, 6, 7, 11, 12}},
        {312, {6, 7, 11, 12}},
        {372, {6, 7, 11, 12}},
        {373, {2, -2}},
        {374, {1, 2, 5, 6, 7, 9, 10, 11, 12, 13, -4, -5, -6}},
        {375, {2, -1, -2}},
        {376, {2}},
        {388, {3, 5, 6, 7, 9, 11, 12}},
        {389, {2, 4, 5, 6, 7, 9, 10, 11, 12, 13}},
        {396, {6, 7, 9, 10, 11, 12, 13}},
        {397, {1, 10, 13, -1, -3, -4, -5, -6, -7}},
        {398, {3, 8, -5}},
        {399, {5}},
        {400, {1, 4, 5, 10, 13}},
        {432, positive},
        {433, {1, 6, 7, 8, 9, 10, 11, 12, 13}},
        {434, positive},
        {435, {}}, {436, {}}, {437, {}}, {438, {}}, {439, {}},
        {440, positive},
        {441, {1, 6, 7, 11, 12}},
    };
    for (int32_t code : kAllCodes) {
        LoadFor(code);
        for (const Row& r : rows) {
            SCOPED_TRACE("code " + std::to_string(code) + " byte " + std::to_string(r.offset));
            // FeatureByte returns an optional, and an empty one equals neither 0 nor 1, so an
            // offset it does not know fails here on every code.
            EXPECT_EQ(gAppRecord.FeatureByte(r.offset), r.codes.count(code) ? 1 : 0);
        }
        SCOPED_TRACE("code " + std::to_string(code));
        // This byte takes three values, 2 on code 3, 1 on code 5 and 0 elsewhere, so it cannot sit
        // in the table of flags above.
        EXPECT_EQ(gAppRecord.FeatureByte(412), code == 3 ? 2 : code == 5 ? 1 : 0);
    }
    // An offset without a feature byte gives an empty optional, so it can be told apart from a
    // feature that is off.
    EXPECT_FALSE(gAppRecord.FeatureByte(300).has_value());
}

TEST(PlatformProfileTest, NegativeCodesClearTheTruckByteLeftFromBefore) {
    for (int32_t code : kAllCodes) {
        gAppRecord.Reset();
        // Planted between the reset and the load. LoadFor cannot be used here, because it resets
        // the record just before loading and leaves no room for this step.
        gAppRecord.features.truck = 1;  // left over from an earlier profile
        gPlatformCode = code;
        LoadPlatformProfile();
        SCOPED_TRACE(code);
        // The load has to write the 0 itself for negative codes; leaving the field alone would
        // keep the planted 1.
        EXPECT_EQ(gAppRecord.features.truck, code > 0 ? 1 : 0);
    }
}

TEST(PlatformProfileTest, ThresholdsVolumesAndLogo) {
    struct Row {
        int32_t code;
        BatteryThresholds battery;
        int backlightSteps;
        uint8_t volume;
        uint8_t timeZone;
        const char* logoKey;
        // The frame at LoadFor's default size. Codes with 3 here get another frame at other sizes,
        // which the next test covers.
        int logoFrame800x480;
        LastPositionStore store;
    };
    const BatteryThresholds def{15, 75, 50, 25};
    const auto files = LastPositionStore::kFiles;
    const Row rows[] = {
        {1, {20, 81, 71, 51}, 0, 100, 1, "LOGO", 3, files},
        {2, {20, 75, 50, 25}, 20, 50, 0, "LOGO", 3, LastPositionStore::kFlash},
        {3, def, 0, 50, 0, "LOGO_BOX", 2, files},
        {4, {10, 75, 50, 25}, 4, 50, 0, "LOGO_OEM", 2, files},
        {5, {20, 81, 71, 51}, 20, 100, 0, "LOGO", 4, files},
        {6, def, 10, 75, 0, "LOGO", 4, files},
        {7, def, 10, 75, 0, "LOGO", 4, files},
        {8, def, 0, 50, 0, "LOGO", 4, files},
        {9, def, 10, 75, 0, "LOGO", 4, files},
        {10, {21, 51, 41, 31}, 10, 100, 1, "LOGO", 3, files},
        {11, def, 10, 75, 0, "LOGO", 4, files},
        {12, def, 10, 75, 0, "LOGO", 4, files},
        {13, {21, 51, 41, 31}, 10, 100, 1, "LOGO", 3, files},
        {-1, def, 0, 50, 1, "LOGO", 0, files},
        {-2, def, 0, 50, 0, "LOGO", 0, files},
        {-3, def, 0, 50, 0, "LOGO", 0, files},
        {-4, def, 0, 50, 0, "LOGO", 0, files},
        {-5, def, 0, 50, 0, "LOGO", 0, files},
        {-6, def, 0, 50, 0, "LOGO", 0, files},
        {-7, def, 0, 50, 0, "LOGO", 0, files},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        // A profile loaded before must not leak into this one.
        LoadFor(2);
        // LoadFor resets gAppRecord, but gDefaultVolume and gSetsTimeZone lie outside it and keep
        // their values until the load writes them. In the first row they have to go from the 50
        // and 0 of code 2 to 100 and 1.
        LoadFor(r.code);
        EXPECT_EQ(gAppRecord.battery.warning, r.battery.warning);
        EXPECT_EQ(gAppRecord.battery.full, r.battery.full);
        EXPECT_EQ(gAppRecord.battery.threeQuarter, r.battery.threeQuarter);
        EXPECT_EQ(gAppRecord.battery.half, r.battery.half);
        EXPECT_EQ(gAppRecord.backlightSteps, r.backlightSteps);
        EXPECT_EQ(gDefaultVolume, r.volume);
        EXPECT_EQ(gSetsTimeZone, r.timeZone);
        EXPECT_EQ(gAppRecord.logoKey, r.logoKey);
        EXPECT_EQ(gAppRecord.logoFrame, r.logoFrame800x480);
        EXPECT_EQ(gAppRecord.lastPositionStore, r.store);
    }
}

TEST(PlatformProfileTest, LogoFrameThreeOnlyOnExactly800x480) {
    struct Size {
        int w, h, frame;
    };
    // 800x600 shares only the width and 1024x480 only the height with the special size, and both
    // give 4, so the two dimensions must match together.
    const Size sizes[] = {{800, 480, 3}, {800, 600, 4}, {480, 272, 4}, {320, 240, 4}, {1024, 480, 4}};
    // These are the codes with frame 3 in the table of the test above.
    for (int32_t code : {1, 2, 10, 13}) {
        for (const Size& s : sizes) {
            SCOPED_TRACE(std::to_string(code) + " at " + std::to_string(s.w) + "x" +
                         std::to_string(s.h));
            LoadFor(code, s.w, s.h);
            EXPECT_EQ(gAppRecord.logoFrame, s.frame);
        }
    }
    // The exact size is not enough by itself: code 5 keeps frame 4 at 800x480.
    LoadFor(5, 800, 480);
    EXPECT_EQ(gAppRecord.logoFrame, 4);
}

TEST(PlatformProfileTest, StorageFoldersGpsAndMessages) {
    struct Row {
        int32_t code;
        const char* save;
        const char* position;
        bool placement;
        const char* port;
        uint32_t baud;
        int chip;  // -1: unchanged
    };
    const Row rows[] = {
        {1, "\\Temp", "\\Temp", false, "COM7:", 9600, 3},
        {2, "\\Device Storage", "\\Save Folder is unused.", false, "COM6:", 115200, 2},
        {3, "", "\\My Flash Disk", false, "COM7:", 38400, -1},
        {4, "\\ResidentFlash", "\\ResidentFlash", false, "COM7:", 9600, -1},
        {6, "\\ResidentFlash2\\APP", "\\ResidentFlash2\\APP", false, "COM1:", 9600, -1},
        {8, "", "", false, "COM1:", 9600, -1},
        {-4, "", "", false, "COM1:", 38400, -1},
        {-5, "", "\\My Flash Disk", true, "COM7:", 9600, -1},
        {-7, "", "", false, "COM7:", 9600, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        // Takes the code as an argument, while ApplyGpsSettings below reads gPlatformCode, so the
        // row's code is handed over in both ways.
        StorageFolders f = GetStorageFolders(r.code);
        EXPECT_EQ(f.saveFolder, r.save);
        EXPECT_EQ(f.positionFolder, r.position);
        EXPECT_EQ(f.placeUnderDataFolder, r.placement);
        gPlatformCode = r.code;
        // Planted values that no row expects from the settings. A chip kind still at 77 shows it
        // was left alone, as on code 3; code 1 must turn it into 3. The "X" likewise shows a port
        // name that was not written.
        gGpsChipKind = 77;
        gGpsPortName = "X";
        ApplyGpsSettings();
        EXPECT_EQ(gGpsSource, 1);
        EXPECT_EQ(gGpsPortName, r.port);
        EXPECT_EQ(gGpsBaudRate, r.baud);
        EXPECT_EQ(gGpsChipKind, r.chip < 0 ? 77 : r.chip);
    }

    gAppRecord.Reset();
    gPlatformCode = -5;
    ApplyPlatformMessages();
    // A reference into the global record, not a copy, so the checks after each later reset and
    // ApplyPlatformMessages see the new numbers.
    const PlatformMessages& m = gAppRecord.messages;
    EXPECT_EQ(m.mapStatus, 1169u);
    EXPECT_EQ(m.mapQuit, 1153u);
    EXPECT_EQ(m.attachVolume, 1074u);
    EXPECT_EQ(m.powerBroadcast, 536u);
    EXPECT_EQ(m.mapTopmost, 1152u);
    EXPECT_EQ(m.voiceGuidance, 1168u);
    EXPECT_EQ(m.deviceChange, 537u);
    EXPECT_EQ(m.naviToLauncher, 0u);

    gAppRecord.Reset();
    gPlatformCode = 1;
    ApplyPlatformMessages();
    // A registered number is handed out at run time and is the same for the same name, so the test
    // registers the name again and compares. Windows gives such numbers from 0xC000 upwards, clear
    // of the fixed ones checked here.
    EXPECT_EQ(m.naviToLauncher, platform::RegisterWindowMessage("WM_NAVI_TO_LAUNCHER"));
    EXPECT_GE(m.naviToLauncher, 0xC000u);

    gAppRecord.Reset();
    gPlatformCode = 11;
    ApplyPlatformMessages();
    EXPECT_EQ(m.hostQuit, 30583u);
    EXPECT_EQ(m.bluetoothLanguage, 11234u);
    EXPECT_EQ(m.phoneLinkOff, 11042u);
    EXPECT_EQ(m.phoneLinkOn, 11043u);
    gAppRecord.Reset();
    gPlatformCode = 0;
}

TEST(AppRecordTest, PathSlotsAreDistinctFields) {
    gAppRecord.Reset();
    // Holds the addresses of the fields. An insert that finds its address already there means two
    // slots share one string, and writing one path would overwrite the other.
    std::set<const std::string*> seen;
    for (int slot = kFirstPathSlot; slot <= kLastPathSlot; ++slot) {
        std::string* p = gAppRecord.PathBySlot(slot);
        // Stops the test at a null, which would otherwise go into the set as if it were a field.
        ASSERT_NE(p, nullptr) << slot;
        EXPECT_TRUE(seen.insert(p).second) << slot;
    }
    // Numbers outside the range on either side must give null and not a neighbouring field.
    EXPECT_EQ(gAppRecord.PathBySlot(27), nullptr);
    EXPECT_EQ(gAppRecord.PathBySlot(65), nullptr);
    // Two slots are tied to their fields by name, since the loop above would not notice fields
    // that had changed places.
    EXPECT_EQ(gAppRecord.PathBySlot(31), &gAppRecord.paths.mapZfs);
    EXPECT_EQ(gAppRecord.PathBySlot(42), &gAppRecord.paths.saveExt);
}

}  // namespace
}  // namespace nav
