// The small operations through which the program touches its host device:
// backlight, volume and mute, power status, notices to the launcher, the
// touch-beep switch, the phone link, language hand-over, the host's
// programs and the touch calibration in flash. Each is selected by
// gPlatformCode; on a platform a table does not name, an operation does
// nothing. All are best effort: a missing device, library, window or
// registry value makes them do nothing (or answer the value given).
//
// The host's side (drivers, registry, windows, programs, power) is the
// stand-in of platform/host_stand_in.h and platform/registry.h.
//
// Threads: volume, mute and backlight on the user-interface thread;
// OnMediaFocus and NotifyVoiceGuidance on the sound output's thread; the
// values they share are atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace nav {

class Settings;
class UserDataStore;

// The wave-out volume the sound output applies (left in the low half,
// right in the high half); full at start.
extern std::atomic<uint32_t> gOutputVolume;
// The last volume value set while muted or on the platforms that use
// gOutputVolume (record word 141); restored by unmuting.
extern std::atomic<uint32_t> gSavedVolume;

// Language numbers handed to the host, by UI language index 0..12 (13 or
// more: 2057, or "English.xml").
int SettingsManagerLanguage(int uiLanguage);  // platform 5
int PhoneLinkLanguage(int uiLanguage);        // platforms 2, 6, 7
int BluetoothSuiteLanguage(int uiLanguage);   // platforms 9, 11, 12
std::string ShellLanguageFile(int uiLanguage);  // platforms 6, 7, 11, 12

// ---- Backlight, volume, power -------------------------------------------
void SetBacklightLevel(int level);
// The level of the last SetBacklightLevel call, -1 before the first.
int LastBacklightLevel();
// The host library's volume; 0 without it. Percent: times 10.
int32_t GetOemVolume();
int32_t GetOemVolumePercent();
void SetVolumeLevel(int level);
// On the platforms that mute through the system mixer the muted byte
// follows only a mixer change that took: a mixer that refuses leaves the
// program knowing it is still audible (or still silent).
void SetVolumeMute(bool mute);
// The host changed its volume (platform -5): ten times the host library's
// volume becomes the settings volume, which is then applied. User-interface
// thread: the settings are that thread's.
void AttachHostVolume(Settings& settings);
int IsExternalPowerOn();
int GetBatteryPercent();

// ---- Notices ---------------------------------------------------------------
// The sound output's activity callback: 0 playing, 1 idle. (The music
// player it ducks does not exist yet.)
void OnMediaFocus(int flag);
void NotifyVoiceGuidance(int kind);
void NotifyNaviStatus(int running);
// The launcher hears that the navigator started (platforms 10 and 13) and
// that it stopped (platforms 1 and -5).
void NotifyLauncherStarted();
void NotifyLauncherStopped();
void PostLauncherMessage();
void SendLauncherExit();
void BroadcastOemNotice(int level);
void SetTouchBeepSetting(bool on);
// Deletes the last-position files and then both save files of the store
// (which is unusable afterwards; null skips it).
void ResetUserData(UserDataStore* store);

// ---- Phone link and Bluetooth ----------------------------------------------
void StartHandsFreeFromStorage();
void StartHandsFreeFromFlash();
void ShowHandsFree(int show);
int GetHandsFreeCallState();
void SetHandsFreeLanguage(int uiLanguage);
void ActivateBluetoothManager();
int QueryBluetoothState();
void SetSettingsManagerLanguage(int uiLanguage);
void StartBluetoothSuite();
void ShowBluetoothSuite();
void SetBluetoothSuiteLanguage(int uiLanguage);
int GetHandsFreeState();
int GetCachedBluetoothState();

// ---- Host programs ---------------------------------------------------------
// The companion programs (0 e-book reader, 1 music player, 2 photo viewer,
// 3 video player, 4 calculator, 5 unit converter) and the six games, each
// started with the host's launch token (host.ini launch_token) as its
// whole command line; true when it started.
bool LaunchCompanionProgram(int index);
bool LaunchGame(int index);
bool LaunchServiceProgram();
void SetShellLanguage(int uiLanguage);

// ---- Touch calibration (platform 2) ----------------------------------------
bool IsTouchCalibrationStored();
void StoreTouchCalibration();
// At start-up on platform 2: without a valid calibration in flash the host
// calibrates the screen and the result is stored. A device without the
// flash is left alone: nothing could be stored, so every start would ask
// again.
void CheckTouchCalibration();

// Fills gAppRecord.callbacks (phone link, companion programs, games, shell
// language, service program) for gPlatformCode and the profile's host
// programs.
void AttachHostCallbacks();

// Back to the state before start-up (tests): volumes full, the device's
// mixer, first-call flags and the hand-over flag cleared.
void ResetHostServices();

}  // namespace nav
