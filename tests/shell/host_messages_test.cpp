/*
 * Checks how messages from the host system turn into actions on each platform, and how the startup
 * steps choose a platform and prepare its files. Both work on process-wide state, gAppRecord and
 * gPlatformCode, which the tests put back when they finish. For messages, SetPlatform fills the
 * record with the numbers a platform uses and HandleHostMessage looks them up there. For startup,
 * Configure writes a host.ini describing a device, LayoutCard builds the card, and RunStartupSteps
 * runs under an InstanceGuard on a temporary device root.
 */
#include "nav/shell/host_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "nav/shell/platform_profile.h"
#include "nav/shell/startup.h"
#include "nav/cardbuilder/card_layout.h"
#include "nav/platform/debug_out.h"
#include "nav/platform/device_fs.h"
#include "nav/platform/host_device.h"
#include "nav/platform/host_stand_in.h"
#include "nav/platform/registry.h"
#include "nav/shell/host_services.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

using A = HostAction;

// The order matters: Reset empties the record, and ApplyPlatformMessages then fills in the message
// numbers for the code just set. Anything a test writes into the record by hand has to come after
// this call.
void SetPlatform(int32_t code) {
    gAppRecord.Reset();
    gPlatformCode = code;
    ApplyPlatformMessages();
}

// The same number can mean different things: 1153 closes the window on platform -5 but is left to
// the default on 5, and 4032 closes it on 5 but not on 8.
TEST(HostMessagesTest, ActionsByPlatform) {
    struct Row {
        int32_t code;
        uint32_t message;
        uint64_t wParam;
        int64_t lParam;
        A action;
        const char* debugLine;  // nullptr: none expected
    };
    const Row rows[] = {
        {-5, 536, 4, 0, A::kPowerBroadcast, nullptr},
        {3, 536, 7, 0, A::kPowerBroadcast, nullptr},
        {3, 537, 0x8004, 0, A::kDestroyWindow, "in Navi::WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE"},
        {-5, 537, 0x8000, 0, A::kAnswered, nullptr},
        {-5, 1152, 0, 0, A::kHideWindow, "in Navi::WM_MAP_TOPMOST, HIDE_TOPMOST"},
        {-5, 1152, 1, 0, A::kShowWindow, "in Navi::WM_MAP_TOPMOST, SHOWUP_TOMOST"},
        {-5, 1152, 2, 0, A::kAnswered, nullptr},
        {-5, 1153, 0, 0, A::kDestroyWindow, "in Navi::WM_MAP_QUIT"},
        {-5, 1074, 0, 0, A::kAttachVolume, "in Navi::WM_ATTACH_VOLUME In"},
        {-5, 1074, 1, 0, A::kAnswered, "in Navi::WM_ATTACH_VOLUME In"},
        {5, 4032, 0, 0, A::kDestroyWindow, nullptr},
        {6, 30583, 0, 0, A::kDestroyWindow, nullptr},
        {12, 30583, 0, 0, A::kDestroyWindow, nullptr},
        {11, 12345, 0, 0, A::kReceiverModule, nullptr},
        // Numbers of other platforms mean nothing here.
        {1, 536, 4, 0, A::kDefault, nullptr},
        {1, 30583, 0, 0, A::kDefault, nullptr},
        {5, 1153, 0, 0, A::kDefault, nullptr},
        {8, 4032, 0, 0, A::kDefault, nullptr},
        // An unset slot (0) never matches message 0.
        {4, 0, 0, 0, A::kDefault, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.code) + " msg " + std::to_string(r.message));
        SetPlatform(r.code);
        // Capture is started anew for each row and read before it is switched off, so a line can
        // only come from this one message.
        platform::SetDebugCapture(10);
        EXPECT_EQ(HandleHostMessage(r.message, r.wParam, r.lParam), r.action);
        const std::string log = platform::GetDebugCapture();
        platform::SetDebugCapture(0);
        if (r.debugLine) {
            EXPECT_NE(log.find(r.debugLine), std::string::npos) << log;
        } else {
            // A row without a debug line demands silence, not just the absence of a known text.
            EXPECT_EQ(log, "");
        }
    }
    // Later tests in the same process would otherwise start with the last row's platform.
    gAppRecord.Reset();
    gPlatformCode = 0;
}

TEST(HostMessagesTest, PhoneLinkAndCallState) {
    SetPlatform(9);
    EXPECT_EQ(HandleHostMessage(11043, 0, 0), A::kAnswered);
    EXPECT_EQ(gAppRecord.phoneLinkState, 1);
    EXPECT_EQ(HandleHostMessage(11042, 0, 0), A::kAnswered);
    EXPECT_EQ(gAppRecord.phoneLinkState, -1);

    SetPlatform(10);
    // The number is read from the record, and it must not be 0, since an unset slot matches
    // nothing and the checks below would test the wrong path.
    const uint32_t launcher = gAppRecord.messages.launcherOrBeep;
    ASSERT_NE(launcher, 0u);
    struct Row {
        int64_t lParam;
        int32_t state;
    };
    // The upper half of lParam must be 1 for a link: then a lower half of 1 gives state 4, and 0
    // or 2 gives 3. With an upper half of 0 or 2 the state is -1 whatever the 1 below it says.
    for (const Row& r : {Row{0x00010001, 4}, Row{0x00010000, 3}, Row{0x00010002, 3},
                         Row{0x00000001, -1}, Row{0x00020001, -1}}) {
        SCOPED_TRACE(r.lParam);
        // A value no row expects, so a message that left the state alone would show.
        gAppRecord.phoneLinkState = 99;
        EXPECT_EQ(HandleHostMessage(launcher, 5011, r.lParam), A::kAnswered);
        EXPECT_EQ(gAppRecord.phoneLinkState, r.state);
    }
    // The same message with another wParam is a different order: 99 closes the window, 1 is merely
    // answered.
    EXPECT_EQ(HandleHostMessage(launcher, 99, 0), A::kDestroyWindow);
    EXPECT_EQ(HandleHostMessage(launcher, 1, 0), A::kAnswered);

    // The call state is set on the platforms whose phone link reports it.
    SetPlatform(6);
    gAppRecord.messages.phoneCallStatus = 0xC123;
    EXPECT_EQ(HandleHostMessage(0xC123, 3, 0), A::kCallStateStored);
    EXPECT_EQ(gAppRecord.callState, 3);
    SetPlatform(1);
    // Same number as on platform 6, set again because SetPlatform cleared it. The message falls
    // through to the default and the call state stays 0.
    gAppRecord.messages.phoneCallStatus = 0xC123;
    EXPECT_EQ(HandleHostMessage(0xC123, 5, 0), A::kDefault);
    EXPECT_EQ(gAppRecord.callState, 0);

    // Platforms 10 and 13 record that the window lost activation; platform 1 leaves the flag at 0.
    // Activation brings it to 0 in each case.
    for (int32_t code : {10, 13, 1}) {
        SetPlatform(code);
        NoteWindowActivation(false);
        EXPECT_EQ(gAppRecord.windowInactive, code == 1 ? 0 : 1) << code;
        NoteWindowActivation(true);
        EXPECT_EQ(gAppRecord.windowInactive, 0);
    }
    gAppRecord.Reset();
    gPlatformCode = 0;
}

class StartupStepsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        gAppRecord.Reset();
        gPlatformCode = 0;
    }
    void TearDown() override {
        // The host configuration is process-wide too, so it goes back to its defaults here.
        platform::SetHostConfig(platform::HostConfig{});
        platform::DeviceFs::ClearRoot();
        gAppRecord.Reset();
        gPlatformCode = 0;
    }
    // May be called several times in a test: each call replaces host.ini and loads the settings
    // again.
    void Configure(const std::string& ini) {
        root_.WriteFile("host.ini", ini);
        std::string error;
        ASSERT_TRUE(platform::LoadHostConfig({}, &error)) << error;
    }
    test::TempDir root_;
};

// An empty host.ini gives the default device: platform 1 with an 800x480 screen, hence the bitmap
// archive with 800 in its name.
TEST_F(StartupStepsTest, FullStartOnTheDefaultDevice) {
    Configure("");
    ASSERT_TRUE(cardbuilder::LayoutCard(root_ / "Storage Card", {}, nullptr));
    // Stays alive to the end of the test, since it is what makes the second start below a second
    // instance.
    platform::InstanceGuard guard;
    ASSERT_EQ(RunStartupSteps(guard), StartupResult::kContinue);
    EXPECT_EQ(gPlatformCode, 1);
    EXPECT_EQ(gAppRecord.screenWidth, 800);
    EXPECT_EQ(gAppRecord.screenHeight, 480);
    EXPECT_EQ(gAppRecord.logoFrame, 3);
    EXPECT_NE(gAppRecord.messages.naviToLauncher, 0u);
    EXPECT_EQ(gGpsChipKind, 3);
    EXPECT_EQ(gAppRecord.paths.bitmapArc, "\\Storage Card\\tavrin\\app\\bitmap.800.arc");
    EXPECT_EQ(std::filesystem::file_size(root_ / "Temp/ext"), kSaveFileBytes);
    EXPECT_EQ(std::filesystem::file_size(root_ / "Temp/bpos"), kPositionFileBytes);

    // A second start while this one runs changes nothing on the card.
    std::filesystem::remove(root_ / "Temp/ext");
    platform::InstanceGuard second;
    EXPECT_EQ(RunStartupSteps(second), StartupResult::kSecondInstance);
    EXPECT_FALSE(std::filesystem::exists(root_ / "Temp/ext"));
    // The refused start leaves exactly one request with the running instance.
    ASSERT_TRUE(guard.WaitRequest(2000));
    EXPECT_EQ(guard.TakeRequests().size(), 1u);
}

TEST_F(StartupStepsTest, StopsOnUnsupportedDeviceAndMissingCard) {
    Configure("oem_info=TAVRIN-NAV-P99\n");
    ASSERT_TRUE(cardbuilder::LayoutCard(root_ / "SD", {}, nullptr));
    {
        // The inner block releases the guard; if it were still held, the next start would end as a
        // second instance before reaching the case under test.
        platform::InstanceGuard guard;
        EXPECT_EQ(RunStartupSteps(guard), StartupResult::kUnsupported);
    }
    // The start stopped before the card's paths were filled in.
    EXPECT_TRUE(gAppRecord.paths.voiceArc.empty());

    Configure("oem_info=TAVRIN-NAV-P6\nscreen=800x480\n");
    // An 800 wide screen needs this archive, so a card without it does not count as a data folder.
    // The rest of the card stays for the 480 wide case.
    std::filesystem::remove(root_ / "SD/tavrin/app/bitmap.800.arc");
    {
        platform::InstanceGuard guard;
        EXPECT_EQ(RunStartupSteps(guard), StartupResult::kNoDataFolder);
    }
    // Nothing may be written to the device's flash when the card is refused.
    EXPECT_FALSE(std::filesystem::exists(root_ / "ResidentFlash2"));

    // The same card is fine on a smaller screen.
    Configure("oem_info=TAVRIN-NAV-P6\nscreen=480x272\n");
    platform::InstanceGuard guard;
    EXPECT_EQ(RunStartupSteps(guard), StartupResult::kContinue);
    EXPECT_TRUE(std::filesystem::exists(root_ / "ResidentFlash2/APP/ext"));
}

TEST_F(StartupStepsTest, Platform2CalibratesTheScreenWhenTheFlashHoldsNoCalibration) {
    ASSERT_TRUE(cardbuilder::LayoutCard(root_ / "SD", {}, nullptr));
    // A flash image of four 1 KB blocks; at 256 a stored calibration (a
    // short text and its terminator, 16 bits a character) or erased bytes.
    auto flash = [&](bool calibrated) {
        // Erased flash reads as 0xFF, so an image left like this holds no calibration.
        std::vector<uint8_t> image(4096, 0xFF);
        if (calibrated) {
            const std::string text = "1 2 3";
            // Runs one step past the text to write the terminator: 6 characters of 2 bytes fill
            // 256 to 267, low byte first.
            for (size_t i = 0; i <= text.size(); ++i) {
                image[256 + 2 * i] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
                image[256 + 2 * i + 1] = 0;
            }
        }
        root_.WriteFile("SFL1", image);
    };
    struct Row {
        const char* name;
        const char* oem;
        int flashState;  // -1 none, 0 erased, 1 calibrated
        bool calibrates;
    };
    const Row rows[] = {
        {"erased flash", "TAVRIN-NAV-P2", 0, true},
        {"calibrated flash", "TAVRIN-NAV-P2", 1, false},
        {"no flash: nothing could be stored", "TAVRIN-NAV-P2", -1, false},
        {"another platform", "TAVRIN-NAV-P1", 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Configure(std::string("oem_info=") + r.oem + "\n");
        // The registry holds the same calibration in each row, so it cannot be what makes the rows
        // differ: the flash and the platform decide.
        platform::RegSetString(platform::RegRoot::kLocalMachine, "\\Hardware\\DeviceMap\\Touch",
                               "CalibrationData", "7 8 9");
        // Clears what the previous row left, including the calibration that a start may have
        // stored, so that the row without flash really has none.
        std::filesystem::remove(root_ / "SFL1");
        if (r.flashState >= 0) flash(r.flashState == 1);
        // The log is emptied as well, or a calibration from an earlier row would be counted again.
        std::filesystem::remove(root_ / "host_events.log");
        {
            // The guard ends with the block, so the next row's start is again a first instance.
            platform::InstanceGuard guard;
            ASSERT_EQ(RunStartupSteps(guard), StartupResult::kContinue);
        }
        const auto events = platform::ReadHostEvents();
        const bool calibrated = std::find(events.begin(), events.end(), "TouchCalibrate") != events.end();
        EXPECT_EQ(calibrated, r.calibrates);
        if (r.calibrates) {
            // The host's new calibration is in flash: the next start asks
            // for none.
            EXPECT_TRUE(IsTouchCalibrationStored());
        }
    }
}

}  // namespace
}  // namespace nav
