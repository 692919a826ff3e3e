/*
 * Drives the host device for the navigator: backlight, volume, power status, touch calibration,
 * and the messages and program starts that reach the launcher and phone programs. Many functions
 * branch on gPlatformCode and do nothing on a platform they don't serve. AttachHostCallbacks puts
 * the phone functions of the current platform into gAppRecord.callbacks, so the platform code and
 * the hostPrograms flags must be set before it runs. Volume and mute share gOutputVolume,
 * gSavedVolume and gAppRecord.outputMuted, while phone states come back through fields that
 * HandleHostMessage fills.
 */
#include "nav/shell/host_services.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "nav/core/sys_helpers.h"
#include "nav/media/media_player.h"
#include "nav/media/player_slot.h"
#include "nav/platform/audio_out.h"
#include "nav/platform/debug_out.h"
#include "nav/platform/host_device.h"
#include "nav/platform/host_stand_in.h"
#include "nav/platform/registry.h"
#include "nav/platform/sync.h"
#include "nav/positioning/last_position.h"
#include "nav/shell/platform_profile.h"
#include "nav/userdata/settings.h"
#include "nav/userdata/user_data_store.h"

namespace nav {

// Holds one 16-bit level in both halves, the form BothHalves builds; the starting value equals
// level 100.
std::atomic<uint32_t> gOutputVolume{0xFFFFFFFFu};
// The level to return to when the mute ends, in the same two-half form.
std::atomic<uint32_t> gSavedVolume{0};

namespace {

using platform::RegRoot;

// What the host's programs and windows are called on the devices of the
// profile.
constexpr const char* kPhoneLinkTitle = "PhoneLink";
constexpr const char* kPhoneLinkShowHide = "WM_PHONELINK_SHOWHIDE";
constexpr const char* kPhoneLinkGetCallStatus = "WM_PHONELINK_GETCALLSTATUS";
constexpr const char* kPhoneLinkCallStatus = "WM_PHONELINK_CALLSTATUS";
constexpr const char* kPhoneLinkLanguage = "WM_PHONELINK_LANGUAGE";
constexpr const char* kBluetoothSuiteTray = "BtSuiteTray";
constexpr const char* kBluetoothSuiteMain = "BtSuite";
// Platform 3's own key of the touch-click setting.
constexpr const char* kPlatform3SoundKey = "Software\\OEM\\Sound";
// The navigator's window class, handed to the phone-link program.
constexpr const char* kWindowClass = "Drenka";
// The position is the index LaunchCompanionProgram takes, so reordering the names changes which
// program each callback starts.
constexpr const char* kCompanionNames[6] = {"ebook", "music", "photo", "video", "calculator", "converter"};
constexpr const char* kFlashImage = "\\SFL1";
constexpr int kFlashImageBlocks = 4;  // the flash stand-in's image holds four blocks

constexpr int kUiLanguages = 13;
// This table and the three after it share one index, the UI language, and must keep the same
// order. They differ in what each program accepts: index 5 gives 1035 here but 2057 for the phone
// link, and index 12 gives 2067 here but 1043 in the other two number tables.
constexpr std::array<int, kUiLanguages> kSettingsManagerLanguages = {
    2057, 1036, 1031, 1043, 1053, 1035, 1030, 3082, 1040, 1044, 2070, 1045, 2067};
constexpr std::array<int, kUiLanguages> kPhoneLinkLanguages = {
    2057, 1036, 1031, 1043, 1053, 2057, 1030, 3082, 1040, 2057, 2057, 2057, 1043};
constexpr std::array<int, kUiLanguages> kBluetoothSuiteLanguages = {
    1033, 1036, 1031, 1043, 1053, 1035, 1030, 3082, 1040, 1044, 2070, 1045, 1043};
constexpr std::array<const char*, kUiLanguages> kShellLanguageFiles = {
    "English.xml", "French.xml",  "German.xml",     "English.xml", "English.xml",
    "Finland.xml", "English.xml", "Spanish.xml",    "Italian.xml", "English.xml",
    "Portuguess.xml", "Poland.xml", "English.xml"};

// Set once the phone-link program has accepted the window class, so that GetHandsFreeCallState
// does not hand it over on every poll.
std::atomic<bool> gHandedOver{false};
std::atomic<bool> gHandsFreeFirstCall{true};
std::atomic<bool> gCachedBluetoothFirstCall{true};

// An index outside 0 to 12 falls back to 2057 for every table, including the Bluetooth suite's,
// which has 1033 at index 0.
int Pick(const std::array<int, kUiLanguages>& table, int ui) {
    return ui >= 0 && ui < kUiLanguages ? table[static_cast<size_t>(ui)] : 2057;
}

bool OnPlatform(std::initializer_list<int> codes) {
    for (int c : codes) {
        if (gPlatformCode == c) return true;
    }
    return false;
}

// Scales a level of 0 to 100 to 16 bits and repeats it in the upper half. Level 50 gives 50 *
// 65535 / 100 = 32767, so the result is 0x7FFF7FFF. The caller clamps the level first; a larger
// one would spill out of the lower half.
uint32_t BothHalves(int level) {
    const uint32_t v = static_cast<uint32_t>(level) * 65535u / 100u;
    return v | (v << 16);
}

// Platform -5's system volume by tens of the level.
uint32_t SystemVolumeStep(int level) {
    static constexpr uint32_t kSteps[] = {0x19991999u, 0x33323332u, 0x4CCB4CCBu, 0x66646664u, 0x7FFD7FFDu,
                                          0x99969996u, 0xB32FB32Fu, 0xCCC8CCC8u, 0xE661E661u, 0xFFFAFFFAu};
    // Level 0 has no entry of its own. From 1 on, each ten levels share a step: 1 to 10 take index
    // 0, 55 takes index 5 and 100 takes index 9. A level above 100 would read past the table,
    // which SetVolumeLevel prevents by clamping.
    if (level <= 0) return 0;
    return kSteps[(level - 1) / 10];
}

// On these platforms the volume lives in gOutputVolume and the system volume is left alone.
// Platform -5 is not listed because it sets both and is tested separately.
bool UsesOutputVolume() { return OnPlatform({1, 3, 4, 8, 10, 13, -2, -3}); }

// Gives 0, the first entry of the language tables, while no settings exist.
int UiLanguage() { return pgSettings ? pgSettings->Main(17) : 0; }

bool StartProgram(const std::string& path, const std::vector<std::string>& args) {
    return platform::StartHostProgram(path, args);
}

// Fills the slots used for talking to the phone-link program. Until phoneCallStatus is registered
// its slot may be 0, and HandleHostMessage then ignores call states.
void RegisterPhoneLinkMessages() {
    gAppRecord.messages.phoneLinkShowHide = platform::RegisterWindowMessage(kPhoneLinkShowHide);
    gAppRecord.messages.phoneGetCallStatus = platform::RegisterWindowMessage(kPhoneLinkGetCallStatus);
    gAppRecord.messages.phoneCallStatus = platform::RegisterWindowMessage(kPhoneLinkCallStatus);
    gAppRecord.messages.phoneLinkLanguage = platform::RegisterWindowMessage(kPhoneLinkLanguage);
}

void StartHandsFree(const std::string& path) {
    // A running program is recognised by its window title and not started twice; the messages are
    // registered in either case, since this process needs their numbers too.
    if (!platform::HostWindowExists(kPhoneLinkTitle)) StartProgram(path, {"-h"});
    RegisterPhoneLinkMessages();
}

// The flash stand-in: an image file of four equal blocks.
class Flash {
public:
    Flash() {
        // Opens only an existing image, so on a device without one ok() stays false and nothing is
        // created.
        handle_ = FileOpen(kFlashImage, kGenericRead | kGenericWrite, kFileShareRead | kFileShareWrite,
                           kOpenExisting, kFileAttributeNormal);
        if (handle_ != kInvalidFileHandle) {
            const int64_t size = FileSeek(handle_, 0, kFileEnd);
            // A failed seek or an empty image leaves the block size at 0, which EraseBlock0
            // refuses and StoreTouchCalibration treats as too small.
            block_ = size > 0 ? static_cast<uint32_t>(size / kFlashImageBlocks) : 0;
        }
    }
    ~Flash() {
        if (handle_ != kInvalidFileHandle) FileClose(handle_);
    }
    bool ok() const { return handle_ != kInvalidFileHandle; }
    uint32_t blockBytes() const { return block_; }
    uint32_t ReadAt(int64_t at, void* out, uint32_t n) {
        // A failed seek reports 0 bytes read, so callers need only compare the count with what
        // they asked for.
        return FileSeek(handle_, at, kFileBegin) == at ? FileRead(handle_, out, n) : 0;
    }
    bool WriteAt(int64_t at, const void* data, uint32_t n) {
        return FileSeek(handle_, at, kFileBegin) == at && FileWrite(handle_, data, n) == n;
    }
    bool EraseBlock0() {
        if (block_ == 0) return false;
        // Fills the block with 0xFF, the value of erased flash. Everything in the block is lost,
        // so the caller must have read it beforehand.
        const std::vector<uint8_t> blank(block_, 0xFF);
        return WriteAt(0, blank.data(), block_);
    }

private:
    FileHandle handle_ = kInvalidFileHandle;
    uint32_t block_ = 0;
};

}  // namespace

int SettingsManagerLanguage(int ui) { return Pick(kSettingsManagerLanguages, ui); }
int PhoneLinkLanguage(int ui) { return Pick(kPhoneLinkLanguages, ui); }
int BluetoothSuiteLanguage(int ui) { return Pick(kBluetoothSuiteLanguages, ui); }
std::string ShellLanguageFile(int ui) {
    return ui >= 0 && ui < kUiLanguages ? kShellLanguageFiles[static_cast<size_t>(ui)] : "English.xml";
}

namespace {
std::atomic<int> gLastBacklightLevel{-1};
}  // namespace

int LastBacklightLevel() { return gLastBacklightLevel.load(); }

void SetBacklightLevel(int level) {
    // Remembered even where the device has no backlight control, so LastBacklightLevel returns the
    // last request and not what the hardware shows. It is -1 until the first request.
    gLastBacklightLevel.store(level);
    if (!gAppRecord.features.backlight) return;
    switch (gPlatformCode) {
        case 2: {
            // Twenty steps with a floor of 2: level 50 gives 10, while level 5 would give 1 and is
            // raised to 2.
            const int steps = std::clamp(level * 20 / 100, 2, 20);
            platform::DriverWrite32("BAK1:", static_cast<uint32_t>(steps));
            break;
        }
        case 4: {
            // Only the exact levels 0, 25, 50 and 75 have their own value; any other, such as 30
            // or 100, becomes 5.
            const uint32_t v = level == 0 ? 1 : level == 25 ? 2 : level == 50 ? 3 : level == 75 ? 4 : 5;
            platform::DriverIoControl32("BKL1:", 0x220004, v);
            break;
        }
        case 5:
            // This driver counts the other way round: level 100 sends 0 and level 50 sends 50.
            // Level 0 sends 95 instead of 100.
            platform::DriverIoControl32("bkl1:", 0x321008, static_cast<uint32_t>(level == 0 ? 95 : 100 - level));
            break;
        case 6:
        case 7:
        case 9:
        case 11:
        case 12:
            // The integer division drops the units before scaling, so 30 to 39 all give 3 * 6.4 =
            // 19.2, sent as 19, and level 100 gives 64.
            platform::DriverIoControl32("BKL1:", 0x220008, static_cast<uint32_t>((level / 10) * 6.4));
            break;
        case 10:
        case 13:
            platform::DriverIoControl32("BKL1:", 0x222A58, static_cast<uint32_t>(level / 10));
            break;
        default:
            break;
    }
}

// Reads as 0 when the host library gives no volume, so a caller can't tell that case from silence.
int32_t GetOemVolume() { return platform::HostLibraryGetVolume().value_or(0); }
int32_t GetOemVolumePercent() { return GetOemVolume() * 10; }

void SetVolumeLevel(int level) {
    level = std::clamp(level, 0, 100);
    const uint32_t v = BothHalves(level);
    // While muted, a new level is only saved; SetVolumeMute(false) applies it later. Writing it to
    // the output here would end the mute without clearing the flag.
    if (gAppRecord.outputMuted) {
        gSavedVolume = v;
        return;
    }
    if (gPlatformCode == -5) {
        gOutputVolume = v;
        platform::SetSystemVolume(SystemVolumeStep(level));
        // wParam 1 tells this apart from the host's own request, which comes with 0 and makes
        // HandleHostMessage ask for AttachHostVolume.
        platform::SendHostMessage("*", gAppRecord.messages.attachVolume, 1, 0);
        platform::DebugWrite("WM_ATTACH_VOLUME");
    } else if (UsesOutputVolume()) {
        // Keeps the saved level in step with the output, so that muting and unmuting returns to
        // the level set last.
        gSavedVolume = v;
        gOutputVolume = v;
        if (OnPlatform({10, 13})) platform::SendHostMessage("*", gAppRecord.messages.launcherOrBeep, 201, level);
    } else {
        platform::SetSystemVolume(v);
    }
}

void AttachHostVolume(Settings& settings) {
    // The host counts in tenths of the settings' scale: 7 becomes 70, and anything above 10 is
    // held at 100. The level goes through the settings first and is then read back, so the stored
    // and the applied volume agree.
    settings.SetVolume(static_cast<uint8_t>(std::clamp<int32_t>(10 * GetOemVolume(), 0, 100)));
    SetVolumeLevel(settings.Main(Settings::kVolume));
}

// Mutes in one of two ways. Where gOutputVolume is in use it is zeroed and later refilled from
// gSavedVolume; elsewhere the system volume is read, saved and set to 0.
void SetVolumeMute(bool mute) {
    if (UsesOutputVolume() || gPlatformCode == -5) {
        if (mute) {
            gOutputVolume = 0;
            gAppRecord.outputMuted = 1;
        } else {
            gOutputVolume = gSavedVolume.load();
            gAppRecord.outputMuted = 0;
        }
        return;
    }
    if (mute) {
        gSavedVolume = platform::GetSystemVolume();
        // The flag follows the call's success, so a refused change leaves outputMuted describing
        // what is really in effect.
        if (platform::SetSystemVolume(0)) gAppRecord.outputMuted = 1;
    } else {
        if (platform::SetSystemVolume(gSavedVolume.load())) gAppRecord.outputMuted = 0;
    }
}

int IsExternalPowerOn() {
    // A device that can't report its power counts as externally powered, while GetBatteryPercent
    // returns 0 for it; a caller should not read that 0 as an empty battery.
    if (gAppRecord.features.noPowerStatus) return 1;
    return platform::GetHostPowerStatus().acLineStatus != 0 ? 1 : 0;
}

int GetBatteryPercent() {
    if (gAppRecord.features.noPowerStatus) return 0;
    return platform::GetHostPowerStatus().batteryPercent;
}

void OnMediaFocus(int flag) {
    // The music gives way while a prompt or a sound plays.
    WithMediaPlayer([flag](MediaPlayer& player) { player.SetDucked(flag == 0); });
    if (gPlatformCode == 1) {
        // Flag 0 means a sound begins and sends 9011; any other flag sends 9012, which
        // NotifyLauncherStopped also posts so the launcher is not left waiting for the end.
        platform::PostHostMessage("*", gAppRecord.messages.naviToLauncher, flag == 0 ? 9011 : 9012, 0);
    }
}

void NotifyVoiceGuidance(int kind) {
    if (OnPlatform({10, 13})) {
        // Kind 1 sends 101, kind 3 sends 200 and all others 102.
        const uint64_t w = kind == 1 ? 101 : kind == 3 ? 200 : 102;
        platform::SendHostMessage("*", gAppRecord.messages.launcherOrBeep, w, 0);
    } else if (gPlatformCode == -5 && kind != 3) {
        // The receiver's values are inverted: kind 1 sends 0 and the others send 1. Kind 3 has no
        // counterpart here and is filtered out above.
        platform::SendHostMessage("*", gAppRecord.messages.voiceGuidance, kind == 1 ? 0 : 1, 0);
        platform::DebugWrite("WM_MAP_VOICE_GUIDANCE");
    }
}

void NotifyNaviStatus(int running) {
    if (gPlatformCode != -5) return;
    // Also inverted: running sends 0, and every value other than 1 sends 1.
    platform::SendHostMessage("*", gAppRecord.messages.mapStatus, running == 1 ? 0 : 1, 0);
    platform::DebugWrite("WM_MAP_STATUS");
}

void NotifyLauncherStarted() {
    if (OnPlatform({10, 13})) platform::PostHostMessage("*", gAppRecord.messages.launcherOrBeep, 1, 0);
}

void NotifyLauncherStopped() {
    if (gPlatformCode == 1) {
        platform::PostHostMessage("*", gAppRecord.messages.naviToLauncher, 9012, 0);
        platform::PostHostMessage("*", gAppRecord.messages.naviToLauncher, 9002, 0);
    } else if (gPlatformCode == -5) {
        NotifyNaviStatus(0);
    }
}

void PostLauncherMessage() {
    if (OnPlatform({10, 13})) platform::PostHostMessage("*", gAppRecord.messages.launcherOrBeep, 0xFFFF, 0);
}

void SendLauncherExit() {
    if (OnPlatform({10, 13})) platform::SendHostMessage("*", gAppRecord.messages.launcherOrBeep, 2, 0);
}

void BroadcastOemNotice(int level) {
    // Posts for levels 0 to 9 but not for 10; the message number is fixed, not taken from a
    // registered slot.
    if (gPlatformCode == 5 && level < 10) platform::PostHostMessage("*", 4032, 1, 0);
}

void SetTouchBeepSetting(bool on) {
    switch (gPlatformCode) {
        case 1:
        case 4:
        case 10:
        case 13:
            // No registry value is written on these platforms; the choice lives in the shared
            // record alone.
            gAppRecord.touchBeep = on ? 1 : 0;
            break;
        case 2:
            platform::RegSetDword(RegRoot::kCurrentUser, "ControlPanel\\Volume", "Screen", 0);
            platform::ApplyHostSoundSettings();
            break;
        case 3:
            platform::RegSetDword(RegRoot::kCurrentUser, kPlatform3SoundKey, "Mute", 1);
            platform::HostLibrarySetWavClick(0);
            break;
        case 5:
            platform::RegSetDword(RegRoot::kLocalMachine, "\\SOFTWARE\\Norvel\\Tavrin", "Beep", on ? 1 : 0);
            platform::ApplyHostSoundSettings();
            // Comes after the registry write, so a receiver that reads the key finds the new
            // value. This slot serves the launcher on platforms 10 and 13 and the beep notice
            // here.
            platform::PostHostMessage("*", gAppRecord.messages.launcherOrBeep, 0, 0);
            break;
        case 6:
        case 7:
        case 9:
        case 11:
        case 12:
            platform::RegSetDword(RegRoot::kCurrentUser, "ControlPanel\\Volume", "Screen", on ? 2 : 0);
            platform::ApplyHostSoundSettings();
            break;
        default:
            break;
    }
}

void ResetUserData(UserDataStore* store) {
    if (gPlatformCode == 3) {
        DeletePosFile();
    } else {
        DeleteLastPosFiles();
    }
    // The store may be null, in which case only the position files go.
    if (store) store->DeleteFiles(gAppRecord.paths.saveExt);
}

void StartHandsFreeFromStorage() {
    StartHandsFree(std::string(kDeviceStorageFolder) + "\\phone_link.exe");
}

void StartHandsFreeFromFlash() { StartHandsFree(platform::GetHostConfig().ProgramPath("phone_link")); }

void ShowHandsFree(int show) {
    platform::SendHostMessage("*", gAppRecord.messages.phoneLinkShowHide, static_cast<uint64_t>(show), 0);
}

// Polled for the call state. Until the hand-over succeeds, each call tries again as long as the
// phone-link window exists; the poll that succeeds also asks for the current status, sends the
// language and waits 100 ms. The answer arrives as a window message that HandleHostMessage stores
// in callState.
int GetHandsFreeCallState() {
    if (!gHandedOver && platform::HostWindowExists(kPhoneLinkTitle)) {
        // Two 200-byte fields, each holding the window class as UTF-16.
        std::vector<uint8_t> data(400, 0);
        for (size_t field = 0; field < 2; ++field) {
            // Writes only the low byte of each 16-bit unit; the zeroed buffer supplies the high
            // bytes and the terminator. The six letters take bytes 0 to 11 and 200 to 211.
            for (size_t i = 0; kWindowClass[i] != '\0'; ++i) data[field * 200 + 2 * i] = static_cast<uint8_t>(kWindowClass[i]);
        }
        if (platform::SendHostCopyData(kPhoneLinkTitle, 11024, data)) {
            gHandedOver = true;
            platform::SendHostMessage(kPhoneLinkTitle, gAppRecord.messages.phoneGetCallStatus, 0, 0);
            SetHandsFreeLanguage(UiLanguage());
            platform::SleepMs(100);
        }
    }
    // Reduces the program's states to three results: 1 stays 1, 2 to 4 become 2, and everything
    // else, including 0, becomes -1.
    const int state = gAppRecord.callState;
    if (state == 1) return 1;
    if (state >= 2 && state <= 4) return 2;
    return -1;
}

void SetHandsFreeLanguage(int uiLanguage) {
    platform::SendHostMessage(kPhoneLinkTitle, gAppRecord.messages.phoneLinkLanguage,
                              static_cast<uint64_t>(PhoneLinkLanguage(uiLanguage)), 0);
}

void ActivateBluetoothManager() {
    platform::RegSetDword(RegRoot::kLocalMachine, "\\SOFTWARE\\Bluetooth", "Activate", 1);
    StartProgram(platform::GetHostConfig().ProgramPath("bt_manager"), {});
}

// Uses the same numbers as the launcher's phone state: 4 connected, 3 on without a phone, -1 off.
// A missing value counts as 0, so an absent Enable reads as off.
int QueryBluetoothState() {
    if (platform::RegGetDword(RegRoot::kLocalMachine, "\\SOFTWARE\\Bluetooth", "Enable").value_or(0) != 1) {
        return -1;
    }
    return platform::RegGetDword(RegRoot::kLocalMachine, "\\SOFTWARE\\Bluetooth", "Connected").value_or(0) == 1 ? 4
                                                                                                            : 3;
}

void SetSettingsManagerLanguage(int uiLanguage) {
    platform::RegSetDword(RegRoot::kLocalMachine, "\\SOFTWARE\\QOR_SettingManager", "Language",
                          static_cast<uint32_t>(SettingsManagerLanguage(uiLanguage)));
}

void StartBluetoothSuite() { StartProgram(platform::GetHostConfig().ProgramPath("bt_suite"), {}); }

void ShowBluetoothSuite() { platform::PostHostMessage(kBluetoothSuiteTray, 273, 32774, 0); }

void SetBluetoothSuiteLanguage(int uiLanguage) {
    // The language travels in lParam with wParam 0, unlike the phone link, which takes it in
    // wParam.
    platform::PostHostMessage(kBluetoothSuiteMain, gAppRecord.messages.bluetoothLanguage, 0,
                              BluetoothSuiteLanguage(uiLanguage));
}

int GetHandsFreeState() {
    // The first call turns an unset state into -1 but keeps a 1, since the link message may have
    // arrived before anyone asked. The exchange lets exactly one caller do this.
    if (gHandsFreeFirstCall.exchange(false) && gAppRecord.phoneLinkState != 1) gAppRecord.phoneLinkState = -1;
    return gAppRecord.phoneLinkState;
}

int GetCachedBluetoothState() {
    if (gCachedBluetoothFirstCall.exchange(false)) {
        gAppRecord.phoneLinkState = -1;
        // The registry is read just once. After that the value changes through the launcher's
        // messages, which HandleHostMessage stores in the same field with the same numbers.
        gAppRecord.phoneLinkState = QueryBluetoothState();
    }
    return gAppRecord.phoneLinkState;
}

bool LaunchCompanionProgram(int index) {
    if (index < 0 || index >= 6) return false;
    const platform::HostConfig host = platform::GetHostConfig();
    return StartProgram(host.ProgramPath(kCompanionNames[index]), {host.launchToken});
}

bool LaunchGame(int index) {
    if (index < 0 || index >= 6) return false;
    const platform::HostConfig host = platform::GetHostConfig();
    // Program names count from 1: index 0 starts game1 and index 5 starts game6.
    return StartProgram(host.ProgramPath("game" + std::to_string(index + 1)), {host.launchToken});
}

bool LaunchServiceProgram() { return StartProgram(platform::GetHostConfig().ProgramPath("service"), {}); }

void SetShellLanguage(int uiLanguage) {
    platform::RegSetString(RegRoot::kCurrentUser, "\\OEM\\ShellEx", "Language", ShellLanguageFile(uiLanguage));
}

// Looks for a zero-terminated ASCII text of 16-bit units at offset 256, where
// StoreTouchCalibration puts it. Erased flash reads as 0xFFFF, which is above 127 and gives false.
// The bytes 35 00 00 00 make one character and a terminator and give true, while a leading zero
// unit is an empty text and gives false.
bool IsTouchCalibrationStored() {
    Flash flash;
    if (!flash.ok()) return false;
    uint8_t bytes[256];
    if (flash.ReadAt(256, bytes, sizeof bytes) != sizeof bytes) return false;
    for (int i = 0; i < 128; ++i) {
        const uint16_t unit = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        if (unit == 0) return i > 0;
        if (unit > 127) return false;
    }
    return false;
}

void StoreTouchCalibration() {
    const auto value =
        platform::RegQueryBytes(RegRoot::kLocalMachine, "\\Hardware\\DeviceMap\\Touch", "CalibrationData");
    if (!value) {
        platform::ShowMessageBox("RegQueryValueEx : failed", "CalibrationData", platform::kMbTopmost);
        return;
    }
    uint8_t calibration[256];
    // Pads a short value with 0xFF, so the unused rest looks like erased flash; a longer value is
    // cut at 256 bytes.
    std::memset(calibration, 0xFF, sizeof calibration);
    std::memcpy(calibration, value->data(), std::min(value->size(), sizeof calibration));

    Flash flash;
    if (!flash.ok()) return;
    const uint32_t block = flash.blockBytes();
    if (block < 256 + sizeof calibration) return;  // the value would not fit the block
    std::vector<uint8_t> bytes(block);
    // Erasing after a short read would lose the rest of the block.
    if (flash.ReadAt(0, bytes.data(), block) != block) {
        platform::DebugWrite("SFL1: short read; touch calibration not stored");
        return;
    }
    // Changes only bytes 256 to 511 of the copy. The whole block has to be erased and written
    // back, so its other content survives through this buffer alone.
    std::memcpy(bytes.data() + 256, calibration, sizeof calibration);
    if (flash.EraseBlock0()) flash.WriteAt(0, bytes.data(), block);
}

void CheckTouchCalibration() {
    if (gPlatformCode != 2) return;
    {
        // Tests for the image in a scope of its own, so this handle is closed before the functions
        // below open theirs. Without an image the user is not sent to calibrate, since the result
        // could not be kept.
        Flash flash;
        if (!flash.ok()) return;
    }
    if (IsTouchCalibrationStored()) return;
    platform::HostLibraryTouchCalibrate();
    StoreTouchCalibration();
}

// Installs the functions that fit the platform and leaves other callbacks as they are, so a caller
// has to expect empty ones. On platforms 10 and 13, for example, only the phone state is set.
void AttachHostCallbacks() {
    HostCallbacks& cb = gAppRecord.callbacks;
    switch (gPlatformCode) {
        case 2:
            cb.startPhoneLink = StartHandsFreeFromStorage;
            cb.showPhoneLink = ShowHandsFree;
            cb.phoneLinkState = GetHandsFreeCallState;
            cb.setPhoneLinkLanguage = SetHandsFreeLanguage;
            break;
        case 5:
            // Nothing needs starting in advance on platform 5, but the callback is filled so that
            // it can be called; the manager starts when it is shown.
            cb.startPhoneLink = [] {};
            cb.showPhoneLink = [](int) { ActivateBluetoothManager(); };
            cb.phoneLinkState = QueryBluetoothState;
            cb.setPhoneLinkLanguage = SetSettingsManagerLanguage;
            break;
        case 6:
        case 7:
            cb.startPhoneLink = StartHandsFreeFromFlash;
            cb.showPhoneLink = ShowHandsFree;
            cb.phoneLinkState = GetHandsFreeCallState;
            cb.setPhoneLinkLanguage = SetHandsFreeLanguage;
            break;
        case 9:
        case 11:
        case 12:
            cb.startPhoneLink = StartBluetoothSuite;
            cb.showPhoneLink = [](int) { ShowBluetoothSuite(); };
            cb.phoneLinkState = GetHandsFreeState;
            cb.setPhoneLinkLanguage = SetBluetoothSuiteLanguage;
            break;
        case 10:
        case 13:
            cb.phoneLinkState = GetCachedBluetoothState;
            break;
        default:
            break;
    }
    const HostPrograms& programs = gAppRecord.hostPrograms;
    for (int i = 0; i < 6; ++i) {
        // The index is captured by value, so each callback keeps its own number after the loop
        // ends.
        if (programs.companionPrograms) cb.companionPrograms[static_cast<size_t>(i)] = [i] { LaunchCompanionProgram(i); };
        if (programs.games) cb.games[static_cast<size_t>(i)] = [i] { LaunchGame(i); };
    }
    if (programs.shellLanguage) cb.setShellLanguage = SetShellLanguage;
    if (programs.serviceProgram) cb.launchService = [] { LaunchServiceProgram(); };
}

// Returns this file's own state to its starting values and sets the system volume to full.
// gAppRecord is not touched, so outputMuted and the phone states keep their values.
void ResetHostServices() {
    gLastBacklightLevel = -1;
    gOutputVolume = 0xFFFFFFFFu;
    gSavedVolume = 0;
    platform::SetSystemVolume(0xFFFFFFFFu);
    gHandedOver = false;
    gHandsFreeFirstCall = true;
    gCachedBluetoothFirstCall = true;
}

}  // namespace nav
