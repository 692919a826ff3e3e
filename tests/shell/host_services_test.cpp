// The host services by platform, on the recording host stand-in: what
// reaches the host's drivers, registry, windows and programs.
#include "nav/shell/host_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>

#include "nav/platform/audio_out.h"
#include "nav/platform/debug_out.h"
#include "nav/platform/device_fs.h"
#include "nav/platform/host_device.h"
#include "nav/platform/host_stand_in.h"
#include "nav/platform/registry.h"
#include "nav/shell/platform_profile.h"
#include "nav/userdata/settings.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

using platform::RegRoot;

// Googletest builds a new fixture object for each test, so root_ and host_ start fresh. The host
// configuration, gAppRecord, gPlatformCode and the device root are globals that outlive the
// object, which is why SetUp publishes them and TearDown puts them back.
class HostServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes googletest skip the test body, so no test goes on to read or
        // write device files under a root that was not set.
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        platform::SetHostConfig(host_);
        ResetHostServices();
    }
    // TearDown runs before the members are destroyed, so the device root is cleared while the
    // directory of root_ still exists.
    void TearDown() override {
        ResetHostServices();
        platform::SetHostConfig({});
        gAppRecord.Reset();
        gPlatformCode = 0;
        platform::DeviceFs::ClearRoot();
    }
    // Edits add up: host_ keeps what earlier calls changed, and SetPlatform does not touch it. A
    // test that needs a setting gone again must undo it with a further call, as the mixer test
    // does with mixerRefuses.
    void Configure(const std::function<void(platform::HostConfig&)>& edit) {
        edit(host_);
        platform::SetHostConfig(host_);
    }
    // Turns the running test into one for another platform, so a single test can walk through a
    // table of codes. The code is stored after the record's Reset and before the profile and the
    // message numbers are loaded. The fixture's host_ stays as it is.
    void SetPlatform(int32_t code) {
        gAppRecord.Reset();
        gPlatformCode = code;
        gAppRecord.platformCode = code;
        LoadPlatformProfile();
        ApplyPlatformMessages();
        ResetHostServices();
        // Last, so that lines logged by the calls above are not counted as results of the test. A
        // log that does not exist yet is no error for remove.
        std::filesystem::remove(root_.path() / "host_events.log");
    }
    // Reads the log without emptying it: lines pile up until SetPlatform or the test removes the
    // file. In the platform 10 mute test the line from level 50 is still the one counted after
    // level 70.
    std::vector<std::string> Events() { return platform::ReadHostEvents(); }

    test::TempDir root_;
    platform::HostConfig host_;
};

// Each platform has its own driver and its own scale. Platform 2 counts to 20, so 100 gives 20, 50
// gives 10 and 5 gives 2. Platforms 10 and 13 take tens rounded down, 75 giving 7 and 9 giving 0.
// On platform 5 the number falls as the level rises, from 95 at 0 to 70 at 30.
TEST_F(HostServicesTest, BacklightByPlatform) {
    struct Row {
        int32_t code;
        int level;
        const char* event;  // empty: nothing reaches the host
    };
    const Row rows[] = {
        {2, 5, "BAK1: write 2"},          {2, 100, "BAK1: write 20"},
        {2, 50, "BAK1: write 10"},        {4, 0, "BKL1: ioctl 0x00220004 1"},
        {4, 25, "BKL1: ioctl 0x00220004 2"}, {4, 30, "BKL1: ioctl 0x00220004 5"},
        {5, 0, "bkl1: ioctl 0x00321008 95"}, {5, 30, "bkl1: ioctl 0x00321008 70"},
        {6, 55, "BKL1: ioctl 0x00220008 32"}, {12, 100, "BKL1: ioctl 0x00220008 64"},
        {10, 75, "BKL1: ioctl 0x00222A58 7"}, {13, 9, "BKL1: ioctl 0x00222A58 0"},
        {1, 50, ""},  // no backlight control on platform 1
        {3, 50, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.code) + " level " + std::to_string(r.level));
        SetPlatform(r.code);
        SetBacklightLevel(r.level);
        const auto events = Events();
        if (*r.event == '\0') {
            EXPECT_TRUE(events.empty());
        } else {
            // Comparing the whole list also fails a row that reaches the host twice.
            EXPECT_EQ(events, std::vector<std::string>({r.event}));
        }
    }
}

// With a host backlight device configured, the level is scaled to that device's own maximum. Level
// 100 is 20 on the scale of platform 2 and arrives here as 1000 of 1000.
TEST_F(HostServicesTest, BacklightFollowsAHostBacklightDevice) {
    const auto dir = root_.path() / "sys-backlight";
    root_.WriteFile("sys-backlight/max_brightness", "1000\n");
    Configure([&](platform::HostConfig& h) { h.backlightDevice = dir.string(); });
    SetPlatform(2);
    SetBacklightLevel(100);
    std::ifstream in(dir / "brightness");
    // Stays 0 if the brightness file was never written, so a missing write fails the comparison.
    int value = 0;
    in >> value;
    EXPECT_EQ(value, 1000);
    // A driver that is not there does not open: nothing happens.
    Configure([&](platform::HostConfig& h) { h.drivers = {"BKL1:"}; });
    // Platform 2 writes to BAK1:, as the table test shows, and the driver list now holds just
    // BKL1:.
    SetPlatform(2);
    SetBacklightLevel(50);
    EXPECT_TRUE(Events().empty());
}

// Two volumes are kept here. The system volume moves in steps of 6553 per started ten, so 45
// counts as five steps, 32765 or 0x7FFD. gOutputVolume follows the exact percentage. Both carry
// the same 16-bit value in the low and the high half.
TEST_F(HostServicesTest, VolumeOnPlatformMinus5FollowsTheTableByTens) {
    SetPlatform(-5);
    SetVolumeLevel(45);
    EXPECT_EQ(platform::GetSystemVolume(), 0x7FFD7FFDu);
    // 65535 * 45 / 100 is 29490.75, cut to 29490.
    EXPECT_EQ(gOutputVolume.load(), 29490u | (29490u << 16));
    EXPECT_EQ(Events(), std::vector<std::string>({"send * 0x0432 1 0"}));
    SetVolumeLevel(150);  // as 100
    // Ten steps of 6553 make 65530, or 0xFFFA, so the system volume at full stays just under the
    // 0xFFFF that gOutputVolume reaches.
    EXPECT_EQ(platform::GetSystemVolume(), 0xFFFAFFFAu);
    EXPECT_EQ(gOutputVolume.load(), 0xFFFFFFFFu);
    SetVolumeLevel(0);
    EXPECT_EQ(platform::GetSystemVolume(), 0u);
    SetVolumeLevel(1);
    // Level 1 already takes a whole step, 0x1999: tens are rounded up, and silence is left to
    // level 0.
    EXPECT_EQ(platform::GetSystemVolume(), 0x19991999u);
}

// On this platform muting sets gOutputVolume to 0 and marks outputMuted. A level set meanwhile is
// remembered and comes into force with the unmute, so the sound returns at 70 and not at the 50
// that was heard before.
TEST_F(HostServicesTest, MutingOnPlatform10KeepsTheLevelSetWhileMuted) {
    SetPlatform(10);
    // 65535 * 50 / 100 and 65535 * 70 / 100, each with its half cut off, in both halves of the
    // word.
    const uint32_t v50 = 32767u | (32767u << 16), v70 = 45874u | (45874u << 16);
    SetVolumeLevel(50);
    EXPECT_EQ(gOutputVolume.load(), v50);
    // The message number belongs to the platform's table, so the expected text is built from the
    // record after SetPlatform has filled it.
    const std::string launcher = "send * 0x" + [] {
        char b[8];
        std::snprintf(b, sizeof b, "%04X", gAppRecord.messages.launcherOrBeep);
        return std::string(b);
    }();
    EXPECT_EQ(Events(), std::vector<std::string>({launcher + " 201 50"}));
    SetVolumeMute(true);
    EXPECT_EQ(gOutputVolume.load(), 0u);
    EXPECT_EQ(gAppRecord.outputMuted.load(), 1);
    SetVolumeLevel(70);
    EXPECT_EQ(gOutputVolume.load(), 0u);
    // Still the single line from level 50: neither the mute nor the level set while muted sent the
    // launcher anything.
    EXPECT_EQ(Events().size(), 1u);
    SetVolumeMute(false);
    EXPECT_EQ(gOutputVolume.load(), v70);
    EXPECT_EQ(gAppRecord.outputMuted.load(), 0);
}

// Here the level goes to the system volume and gOutputVolume stays at full. Unmuting must bring
// back 60 percent, 65535 * 60 / 100 = 39321, without the level being set again.
TEST_F(HostServicesTest, OtherPlatformsMuteTheSystemVolume) {
    SetPlatform(2);
    SetVolumeLevel(60);
    const uint32_t v60 = 39321u | (39321u << 16);
    EXPECT_EQ(platform::GetSystemVolume(), v60);
    EXPECT_EQ(gOutputVolume.load(), 0xFFFFFFFFu);
    SetVolumeMute(true);
    EXPECT_EQ(platform::GetSystemVolume(), 0u);
    SetVolumeMute(false);
    EXPECT_EQ(platform::GetSystemVolume(), v60);
}

// The muted byte follows the mixer: a mute or unmute the mixer refused
// leaves the byte as it was, so later levels are applied (or kept for the
// unmute) as the sound really is. Platforms with an output volume of their
// own never ask the mixer.
TEST_F(HostServicesTest, MutedByteChangesOnlyWhenTheMixerTookTheChange) {
    const uint32_t v30 = 19660u | (19660u << 16), v60 = 39321u | (39321u << 16);
    // startMuted and mute are the state before and the change asked for, and refuse makes the
    // mixer turn that change down. muted and systemVolume are what must hold right afterwards,
    // with level 60 set before.
    struct Row {
        int32_t code;
        bool startMuted, mute, refuse;
        uint8_t muted;
        uint32_t systemVolume;
    };
    const Row rows[] = {
        {2, false, true, false, 1, 0u},
        {2, false, true, true, 0, v60},
        {2, true, false, false, 0, v60},
        {2, true, false, true, 1, 0u},
        {6, false, true, true, 0, v60},
        {10, false, true, true, 1, 0xFFFFFFFFu},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.code << (r.mute ? " mute" : " unmute")
                                        << (r.refuse ? " refused" : ""));
        SetPlatform(r.code);
        SetVolumeLevel(60);
        // The starting mute is done while the mixer still accepts changes. With the refusal
        // already on, the rows that test an unmute would not begin muted.
        if (r.startMuted) SetVolumeMute(true);
        Configure([&](platform::HostConfig& h) { h.mixerRefuses = r.refuse; });
        SetVolumeMute(r.mute);
        EXPECT_EQ(gAppRecord.outputMuted.load(), r.muted);
        EXPECT_EQ(platform::GetSystemVolume(), r.systemVolume);
        // The refusal covers just the one change under test. The level and the unmute that follow
        // must get through to show which state the byte left behind.
        Configure([](platform::HostConfig& h) { h.mixerRefuses = false; });
        SetVolumeLevel(30);
        // Platform 10 puts its level into gOutputVolume, so the system volume says nothing about
        // level 30 there.
        if (r.code == 10) continue;
        // If the byte says muted, level 30 is only remembered and the volume stays 0. Otherwise it
        // is applied at once, as 19660 in each half.
        EXPECT_EQ(platform::GetSystemVolume(), r.muted ? r.systemVolume : v30);
        if (r.muted) {
            SetVolumeMute(false);
            // The unmute brings the level set last, 30, and not the 60 from before the mute.
            EXPECT_EQ(platform::GetSystemVolume(), v30);
        }
    }
}

// Each platform stores the switch in its own place: a byte of the record on platform 1, different
// registry values on 2, 3, 5 and 6, and nothing that reaches the host on 8.
TEST_F(HostServicesTest, TouchBeepSwitchByPlatform) {
    Configure([](platform::HostConfig& h) { h.oemVolume = 7; });
    SetPlatform(1);
    SetTouchBeepSetting(true);
    EXPECT_EQ(gAppRecord.touchBeep.load(), 1);
    SetTouchBeepSetting(false);
    EXPECT_EQ(gAppRecord.touchBeep.load(), 0);

    // The stored number has no common meaning across platforms. Switching on writes 0 to Screen
    // here, while platform 6 writes 2 for on and 0 for off to the same value.
    SetPlatform(2);
    SetTouchBeepSetting(true);
    EXPECT_EQ(platform::RegGetDword(RegRoot::kCurrentUser, "ControlPanel\\Volume", "Screen"), 0u);
    EXPECT_EQ(Events(), std::vector<std::string>({"apply sound settings"}));

    SetPlatform(3);
    SetTouchBeepSetting(true);
    EXPECT_EQ(platform::RegGetDword(RegRoot::kCurrentUser, "Software\\OEM\\Sound", "Mute"), 1u);
    EXPECT_EQ(Events(), std::vector<std::string>({"SetWavClick 0"}));

    SetPlatform(5);
    SetTouchBeepSetting(true);
    EXPECT_EQ(platform::RegGetDword(RegRoot::kLocalMachine, "\\SOFTWARE\\Norvel\\Tavrin", "Beep"), 1u);
    // Fatal, because the next two lines index the list.
    ASSERT_EQ(Events().size(), 2u);
    EXPECT_EQ(Events()[0], "apply sound settings");
    // rfind with position 0 tests for a prefix. The message number after it comes from the
    // platform's table and is left out of the comparison.
    EXPECT_EQ(Events()[1].rfind("post * 0x", 0), 0u);

    SetPlatform(6);
    SetTouchBeepSetting(true);
    EXPECT_EQ(platform::RegGetDword(RegRoot::kCurrentUser, "ControlPanel\\Volume", "Screen"), 2u);
    SetTouchBeepSetting(false);
    EXPECT_EQ(platform::RegGetDword(RegRoot::kCurrentUser, "ControlPanel\\Volume", "Screen"), 0u);

    SetPlatform(8);
    SetTouchBeepSetting(true);
    EXPECT_TRUE(Events().empty());
}

// The companion programs number the same language differently, so the tables are not
// interchangeable: index 12 is 2067 for the settings manager and 1043 for the phone link.
TEST_F(HostServicesTest, LanguageTables) {
    EXPECT_EQ(SettingsManagerLanguage(0), 2057);
    EXPECT_EQ(SettingsManagerLanguage(12), 2067);
    EXPECT_EQ(PhoneLinkLanguage(5), 2057);
    EXPECT_EQ(PhoneLinkLanguage(12), 1043);
    EXPECT_EQ(BluetoothSuiteLanguage(0), 1033);
    EXPECT_EQ(BluetoothSuiteLanguage(11), 1045);
    EXPECT_EQ(ShellLanguageFile(5), "Finland.xml");
    EXPECT_EQ(ShellLanguageFile(10), "Portuguess.xml");
    // 13 is the first index past the tables, 40 lies far beyond and -1 below. All three fall back
    // to 2057 or English.xml. For the Bluetooth suite this is not the first entry, since index 0
    // gives 1033 there.
    for (int out : {13, 40, -1}) {
        EXPECT_EQ(SettingsManagerLanguage(out), 2057);
        EXPECT_EQ(PhoneLinkLanguage(out), 2057);
        EXPECT_EQ(BluetoothSuiteLanguage(out), 2057);
        EXPECT_EQ(ShellLanguageFile(out), "English.xml");
    }
    // The setters store the table's entry and not the index: 2 becomes German.xml, and 5 below
    // becomes 1035.
    SetShellLanguage(2);
    EXPECT_EQ(platform::RegGetString(RegRoot::kCurrentUser, "\\OEM\\ShellEx", "Language"), "German.xml");
    SetSettingsManagerLanguage(5);
    EXPECT_EQ(platform::RegGetDword(RegRoot::kLocalMachine, "\\SOFTWARE\\QOR_SettingManager", "Language"),
              1035u);
}

// The class name is handed over while the call state is being polled, but not before the phone
// link's window exists, and then a single time however often the state is asked for.
TEST_F(HostServicesTest, ThePhoneLinkGetsTheWindowClassOnce) {
    SetPlatform(2);
    gAppRecord.callState = 3;
    EXPECT_EQ(GetHandsFreeCallState(), 2);  // no phone-link window yet: no hand-over
    EXPECT_TRUE(Events().empty());
    Configure([](platform::HostConfig& h) { h.windows = {"PhoneLink"}; });
    StartHandsFreeFromStorage();  // registers its messages
    // Four polls, so that a hand-over repeated on each poll would show up as more than one copy.
    for (int i = 0; i < 4; ++i) GetHandsFreeCallState();
    int copies = 0;
    for (const std::string& e : Events()) {
        if (e.rfind("copydata PhoneLink 11024 400 ", 0) == 0) {
            ++copies;
            // 29 is the length of the prefix matched above; the payload follows it as two hex
            // digits per byte.
            const std::string hex = e.substr(29);
            EXPECT_EQ(hex.substr(0, 12 * 2), "4400720065006e006b006100");  // "Drenka"
            // Digit 400 is byte 200, the middle of the 400-byte block. Both halves begin with the
            // same six UTF-16 letters, 12 bytes or 24 digits each.
            EXPECT_EQ(hex.substr(400, 12 * 2), "4400720065006e006b006100");
        }
    }
    EXPECT_EQ(copies, 1);
    // States 2, 3 and 4 all read as 2 for the caller, 1 stays 1, and 0 and 5 give -1.
    for (auto [state, expected] : {std::pair{1, 1}, {2, 2}, {4, 2}, {5, -1}, {0, -1}}) {
        gAppRecord.callState = state;
        EXPECT_EQ(GetHandsFreeCallState(), expected) << state;
    }
}

// Without the registry values the state is -1. Enable alone gives 3, and Connected on top of it
// gives 4.
TEST_F(HostServicesTest, BluetoothStateFromTheRegistry) {
    SetPlatform(10);
    EXPECT_EQ(QueryBluetoothState(), -1);
    platform::RegSetDword(RegRoot::kLocalMachine, "\\SOFTWARE\\Bluetooth", "Enable", 1);
    EXPECT_EQ(QueryBluetoothState(), 3);
    platform::RegSetDword(RegRoot::kLocalMachine, "\\SOFTWARE\\Bluetooth", "Connected", 1);
    // The query before returned 3, so the Connected value written since then has been taken into
    // account.
    EXPECT_EQ(GetCachedBluetoothState(), 4);
    gAppRecord.phoneLinkState = 3;  // the launcher's later word
    // The registry still describes state 4, so the 3 can come only from phoneLinkState in the
    // record, which takes precedence.
    EXPECT_EQ(GetCachedBluetoothState(), 3);
}

// The flash block is the file SFL1 in the device root; writing it replaces the whole block.
void WriteFlashImage(const test::TempDir& root, std::vector<uint8_t> image) { root.WriteFile("SFL1", image); }

// Low byte first, high byte 0, so A becomes 41 00. No terminator is added: callers that need one
// append a zero character to the string, which turns into two zero bytes.
std::vector<uint8_t> Utf16(const std::string& s) {
    std::vector<uint8_t> b;
    for (char c : s) {
        b.push_back(static_cast<uint8_t>(c));
        b.push_back(0);
    }
    return b;
}

// A calibration counts as stored when the 256 bytes at offset 256 hold a text that is not empty
// and ends within its 128 units. The block must reach byte 512 for that, which the 300-byte image
// does not.
TEST_F(HostServicesTest, TouchCalibrationCheck) {
    struct Row {
        const char* name;
        std::vector<uint8_t> at256;  // written at offset 256 of a 4 KB image
        size_t imageSize;
        bool stored;
    };
    // 128 letters take exactly 256 bytes and fill the area to its last unit, leaving no room for a
    // terminator.
    std::vector<uint8_t> letters = Utf16(std::string(128, 'A'));
    std::vector<uint8_t> high = Utf16("ABC");
    high[1] = 0x01;  // first unit 0x0141
    const Row rows[] = {
        {"a text with its terminator", Utf16(std::string("512 300 12") + '\0'), 4096, true},
        {"first unit above 127", high, 4096, false},
        {"terminator first", {0, 0, 'A', 0}, 4096, false},
        {"no terminator in 128 units", letters, 4096, false},
        {"image too short for 256 bytes", {}, 300, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Filled with 0xFF and not with zeros, so a text is terminated only where the row itself
        // supplies the zero unit.
        std::vector<uint8_t> image(r.imageSize, 0xFF);
        for (size_t i = 0; i < r.at256.size() && 256 + i < image.size(); ++i) image[256 + i] = r.at256[i];
        WriteFlashImage(root_, image);
        EXPECT_EQ(IsTouchCalibrationStored(), r.stored);
    }
    std::filesystem::remove(root_.path() / "SFL1");
    EXPECT_FALSE(IsTouchCalibrationStored());
}

// Only bytes 256 to 511 may change. The value has 8 characters and a terminator, 18 bytes in
// UTF-16, so it occupies 256 to 273 and the remainder up to 511 becomes 0xFF.
TEST_F(HostServicesTest, StoringTheCalibrationKeepsTheRestOfTheBlock) {
    SetPlatform(2);
    std::vector<uint8_t> image(4 * 1024);
    // 7 is odd, so 256 neighbouring bytes all differ, and data moved by a few bytes shows up in
    // the comparison.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7);
    WriteFlashImage(root_, image);
    platform::RegSetString(RegRoot::kLocalMachine, "\\Hardware\\DeviceMap\\Touch", "CalibrationData", "10 20 30");
    StoreTouchCalibration();
    const auto after = test::ReadFileBytes(root_.path() / "SFL1");
    // Fatal, because the loop reads after at each index of image.
    ASSERT_EQ(after.size(), image.size());
    const auto value = Utf16(std::string("10 20 30") + '\0');
    for (size_t i = 0; i < image.size(); ++i) {
        uint8_t expected = image[i];
        if (i >= 256 && i < 512) expected = i - 256 < value.size() ? value[i - 256] : 0xFF;
        ASSERT_EQ(after[i], expected) << "byte " << i;
    }
    EXPECT_TRUE(IsTouchCalibrationStored());

    // A block too small for the value is left alone, as is everything
    // when the registry has no value.
    std::vector<uint8_t> small(4 * 300, 0x5A);
    WriteFlashImage(root_, small);
    StoreTouchCalibration();
    // 0x5A occurs neither in the value nor in the 0xFF filling, so even a partial write would be
    // seen.
    EXPECT_EQ(test::ReadFileBytes(root_.path() / "SFL1"), small);
    platform::RegDeleteValue(RegRoot::kLocalMachine, "\\Hardware\\DeviceMap\\Touch", "CalibrationData");
    WriteFlashImage(root_, image);
    platform::SetDebugCapture(0);
    StoreTouchCalibration();
    EXPECT_EQ(test::ReadFileBytes(root_.path() / "SFL1"), image);
}

// The folder follows the Linux power supply layout: one directory per supply, with its type and
// either online or capacity.
TEST_F(HostServicesTest, PowerFromAFakePowerSupplyFolder) {
    const auto ps = root_.path() / "power";
    root_.WriteFile("power/AC/type", "Mains\n");
    root_.WriteFile("power/AC/online", "1\n");
    root_.WriteFile("power/BAT0/type", "Battery\n");
    root_.WriteFile("power/BAT0/capacity", "77\n");
    Configure([&](platform::HostConfig& h) { h.powerSupply = ps.string(); });
    SetPlatform(1);
    EXPECT_EQ(IsExternalPowerOn(), 1);
    EXPECT_EQ(GetBatteryPercent(), 77);
    root_.WriteFile("power/AC/online", "0\n");
    // Found without a new SetPlatform: the files are read again on each call.
    EXPECT_EQ(IsExternalPowerOn(), 0);
    std::filesystem::remove_all(ps / "BAT0");
    // 255 stands for a battery level that could not be read, apart from the real range of 0 to
    // 100.
    EXPECT_EQ(GetBatteryPercent(), 255);
    SetPlatform(3);  // no power status: external power, battery 0
    // The online file still says 0, so the answer on platform 3 does not come from the folder.
    EXPECT_EQ(IsExternalPowerOn(), 1);
    EXPECT_EQ(GetBatteryPercent(), 0);
}

// The program must receive the token as one argument, exactly as configured. A shell script stands
// in for the program and writes down what it was given.
TEST_F(HostServicesTest, CompanionProgramsGetTheLaunchTokenAsTheirWholeCommandLine) {
    const auto out = root_.path() / "args.txt";
    // The script ends each argument with a bar. A token that arrives whole gives one added bar,
    // and one split in two would give two.
    root_.WriteFile("Windows/ebook.exe", "#!/bin/sh\nprintf '%s|' \"$@\" > '" + out.string() + "'\n");
    // Without the execute bit the host could not start the script.
    chmod((root_.path() / "Windows/ebook.exe").c_str(), 0700);
    SetPlatform(6);
    AttachHostCallbacks();
    ASSERT_TRUE(gAppRecord.callbacks.companionPrograms[0]);
    EXPECT_TRUE(LaunchCompanionProgram(0));
    // The output file is read only after the programs are reaped; earlier it might be missing or
    // incomplete.
    EXPECT_EQ(platform::ReapHostPrograms(true), 0u);
    std::ifstream in(out);
    std::string args;
    std::getline(in, args);
    EXPECT_EQ(args, "_Q#M%R_B7T3V9_&Z|");
    EXPECT_EQ(Events(), std::vector<std::string>({"spawn \\Windows\\ebook.exe _Q#M%R_B7T3V9_&Z"}));

    // A token full of shell syntax. If it passed through a shell on the way, it would be expanded
    // or split and would not come out letter for letter.
    Configure([](platform::HostConfig& h) { h.launchToken = "$(touch x) ;|"; });
    EXPECT_TRUE(LaunchCompanionProgram(0));
    EXPECT_EQ(platform::ReapHostPrograms(true), 0u);
    std::ifstream in2(out);
    std::getline(in2, args);
    // The last bar is the script's own, the one before it belongs to the token.
    EXPECT_EQ(args, "$(touch x) ;||");
    EXPECT_FALSE(std::filesystem::exists(root_.path() / "x"));
    EXPECT_FALSE(LaunchGame(0));  // no such program on the host
}

// The same kind has different numbers by platform: kind 1 is 101 on platform 10 and 0 on platform
// -5. Kind 3 is 200 on platform 10 and sends nothing on -5.
TEST_F(HostServicesTest, VoiceGuidanceAndMediaFocusNotices) {
    struct Row {
        int32_t code;
        int kind;
        const char* tail;  // end of the event line, empty for none
    };
    const Row rows[] = {{10, 1, " 101 0"}, {10, 3, " 200 0"}, {13, 0, " 102 0"}, {-5, 1, " 0 0"},
                        {-5, 0, " 1 0"},   {-5, 3, ""},       {2, 1, ""}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.code) + " kind " + std::to_string(r.kind));
        SetPlatform(r.code);
        NotifyVoiceGuidance(r.kind);
        const auto events = Events();
        if (*r.tail == '\0') {
            EXPECT_TRUE(events.empty());
        } else {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].rfind("send * ", 0), 0u);
            // Start and end of the line are compared separately, since the message number between
            // them comes from the platform's table.
            EXPECT_EQ(events[0].substr(events[0].size() - std::strlen(r.tail)), r.tail);
        }
    }
    SetPlatform(1);
    OnMediaFocus(0);
    OnMediaFocus(1);
    const auto events = Events();
    ASSERT_EQ(events.size(), 2u);
    // Focus 0 is reported as 9011 and focus 1 as 9012, in the order of the calls.
    EXPECT_NE(events[0].find(" 9011 0"), std::string::npos);
    EXPECT_NE(events[1].find(" 9012 0"), std::string::npos);
}

// "post * 0x0123 9012 0" for a message number of the platform's table.
std::string HostLine(const char* verb, uint32_t message, uint64_t wParam) {
    char number[16];
    std::snprintf(number, sizeof number, "0x%04X", message);
    return std::string(verb) + " * " + number + " " + std::to_string(wParam) + " 0";
}

TEST_F(HostServicesTest, TheLauncherHearsOfStartAndStop) {
    using Lines = std::vector<std::string>;
    struct Row {
        int32_t code;
        // Functions and not finished lists: the message numbers are loaded by SetPlatform inside
        // the loop, so the expected lines can be built only after it.
        std::function<Lines()> started;
        std::function<Lines()> stopped;
    };
    // A reference, so the functions below read the numbers of the platform set at that moment.
    const auto& m = gAppRecord.messages;
    const Row rows[] = {
        {1, [] { return Lines{}; },
         [&] { return Lines{HostLine("post", m.naviToLauncher, 9012), HostLine("post", m.naviToLauncher, 9002)}; }},
        {10, [&] { return Lines{HostLine("post", m.launcherOrBeep, 1)}; }, [] { return Lines{}; }},
        {13, [&] { return Lines{HostLine("post", m.launcherOrBeep, 1)}; }, [] { return Lines{}; }},
        // Navigation stopped: the map status with wParam 1.
        {-5, [] { return Lines{}; }, [] { return Lines{HostLine("send", 1169, 1)}; }},
        {2, [] { return Lines{}; }, [] { return Lines{}; }},
        {5, [] { return Lines{}; }, [] { return Lines{}; }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        SetPlatform(r.code);
        NotifyLauncherStarted();
        EXPECT_EQ(Events(), r.started());
        // Start and stop are compared as separate lists; with the log kept, the stop list would
        // begin with the start lines.
        std::filesystem::remove(root_.path() / "host_events.log");
        NotifyLauncherStopped();
        EXPECT_EQ(Events(), r.stopped());
    }
    // The registered numbers exist on the platforms that post them.
    SetPlatform(1);
    // The table alone would not notice a number that was never registered, as 0 would then appear
    // in both the expected and the logged line.
    EXPECT_NE(gAppRecord.messages.naviToLauncher, 0u);
    SetPlatform(10);
    EXPECT_NE(gAppRecord.messages.launcherOrBeep, 0u);
}

// The host counts its volume from 0 to 10 and the settings from 0 to 100. Host volume 4 becomes
// 40, which is four steps of 6553, or 0x6664. 26 would be 260, and cut to a byte that would leave
// 4, so it must be limited to 100 first.
TEST_F(HostServicesTest, TheHostVolumeBecomesTheSettingsVolumeAndIsApplied) {
    struct Row {
        std::optional<int32_t> hostVolume;
        uint8_t settingsVolume;
        uint32_t systemVolume;
    };
    const Row rows[] = {
        {4, 40, 0x66646664u},
        {10, 100, 0xFFFAFFFAu},
        {26, 100, 0xFFFAFFFAu},  // beyond the scale: as full, never wrapped
        {0, 0, 0u},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.hostVolume.value_or(-1));
        Configure([&](platform::HostConfig& h) { h.oemVolume = r.hostVolume; });
        SetPlatform(-5);
        Settings settings(nullptr, 88, 98, 6, 5241, 0, 1, 10, 0);
        settings.SetDefaults();
        // 55 matches none of the expected volumes, so a setting left untouched fails its row.
        settings.SetVolume(55);
        AttachHostVolume(settings);
        EXPECT_EQ(settings.Main(Settings::kVolume), r.settingsVolume);
        EXPECT_EQ(platform::GetSystemVolume(), r.systemVolume);
        // The host hears back that the volume was taken (wParam 1: no
        // answer of its own is due).
        EXPECT_EQ(Events(), std::vector<std::string>({"send * 0x0432 1 0"}));
    }
}

}  // namespace
}  // namespace nav
