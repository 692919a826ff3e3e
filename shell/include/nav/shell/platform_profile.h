// The application record and the platform profile: which host device we
// run on, and everything that differs between devices.
//
// Detection table (build configuration). DetectPlatform reads the host's
// platform type and OEM string and compares them exactly (case-sensitive):
//
//   platform type "NAVIGATION", OEM model string, in this order:
//     row  OEM string        code      row  OEM string        code
//      1   "TAVRIN-NAV-P1"     1        9   "TAVRIN-NAV-P7"     7
//      2   "TAVRIN-NAV-P2"     2       10   "TAVRIN-NAV-P12"   12
//      3   "TAVRIN-NAV-M3"    -3       11   "TAVRIN-NAV-P4"     4
//      4   "TAVRIN-NAV-M2"    -2       12   "TAVRIN-NAV-P8"     8
//      5   "TAVRIN-NAV-P3"     3       13   "TAVRIN-NAV-P9"     9
//      6   "TAVRIN-NAV-M5"    -5       14   "TAVRIN-NAV-P10"   10
//      7   "TAVRIN-NAV-P5"     5       15   "TAVRIN-NAV-P13"   13
//      8   "TAVRIN-NAV-P6"     6       16   "TAVRIN-NAV-P11"   11
//
//   other platform types, each with the one OEM string that belongs to it:
//     platform type        OEM string              code
//     "TAVRIN-BOARD-A"     "TAVRIN-BOARD-A-OEM"     -4
//     "TAVRIN-BOARD-B"     "TAVRIN-BOARD-B-OEM"     -6
//     "TAVRIN-REFBOARD"    "TAVRIN-REFBOARD-OEM"     2
//     "PocketPC"           "TAVRIN-EMULATOR"        -1
//     "TAVRIN-BOARD-E"     "TAVRIN-BOARD-E-OEM"     -7
//
//   any platform type other than "NAVIGATION" with the OEM string of row 2
//   ("TAVRIN-NAV-P2") gives 2; everything else is unsupported (0).
//
// Threads: DetectPlatform, LoadPlatformProfile and the Apply* calls run
// once on the window thread before any other thread exists; afterwards the
// record is read without locks. The few values that keep changing at run
// time (window inactive, touch beep, muted, phone-link and call state) are
// atomics.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "nav/positioning/positioning_config.h"

namespace nav {

class Display;
namespace platform {
class MainWindow;
}

// ---------------------------------------------------------------------
// Data-file paths. Every path is a device path ("\<root>\tavrin\...") in
// UTF-8; empty until BuildDataPaths fills it. Slots keep the numbers the
// rest of the program uses for them (see PathBySlot).
struct DataPaths {
    std::string stringInf;          // 28
    std::string programFile;        // 29
    std::string clubImgArc;         // 30
    std::string mapZfs;             // 31
    std::string motorhomeInf;       // 32
    std::string stringArc;          // 33
    std::string gpsLog;             // 34
    std::string backupPos;          // 35 bpos
    std::string partnerImgArc;      // 36
    std::string golfDb;             // 37
    std::string clubImgInf;         // 38
    std::string updateFolder;       // 39
    std::string itisXml;            // 40
    std::string campImgInf;         // 41
    std::string saveExt;            // 42
    std::string saveBext;           // 43
    std::string motorhomeZfs;       // 44
    std::string systemInf;          // 45
    std::string programInf;         // 46
    std::string logo;               // 47
    std::string junctionFolder;     // 48
    std::string campImgArc;         // 49
    std::string warnInf;            // 50
    std::string golfInf;            // 51
    std::string voiceArc;           // 52
    std::string partnerImgFolder;   // 53
    std::string bitmapArc;          // 54
    std::string musicFolder;        // 55
    std::string pos;                // 56
    std::string mapInf;             // 57
    std::string voiceInf;           // 58
    std::string bitmapInf;          // 59
    std::string partnerImgInf;      // 60
    std::string campImgFolder;      // 61
    std::string warnDb;             // 62
    std::string clubImgFolder;      // 63
    std::string upiFolder;          // 64
    // No slot: the map matcher's tuning file, in the data folder on every
    // platform so that one card serves them all.
    std::string matchConfig;
};

inline constexpr int kFirstPathSlot = 28;
inline constexpr int kLastPathSlot = 64;

// Window message numbers, fixed or registered, by platform. 0 = unused.
struct PlatformMessages {
    uint32_t phoneLinkOff = 0;          // 66
    uint32_t phoneLinkLanguage = 0;     // 67
    uint32_t attachVolume = 0;          // 69
    uint32_t mediaGraphEvent = 0;       // 96 (1124 once the window exists)
    uint32_t phoneLinkShowHide = 0;     // 111
    uint32_t voiceGuidance = 0;         // 112
    uint32_t phoneLinkOn = 0;           // 116
    uint32_t bluetoothLanguage = 0;     // 118
    uint32_t mapTopmost = 0;            // 121
    uint32_t naviToLauncher = 0;        // 123
    uint32_t phoneCallStatus = 0;       // 124
    uint32_t shellQuit = 0;             // 125
    uint32_t mapStatus = 0;             // 126
    uint32_t phoneGetCallStatus = 0;    // 127
    uint32_t launcherOrBeep = 0;        // 128
    uint32_t hostQuit = 0;              // 130
    uint32_t deviceChange = 0;          // 131
    uint32_t mapQuit = 0;               // 132
    uint32_t powerBroadcast = 0;        // 133
};

inline constexpr uint32_t kMediaGraphEventMessage = 1124;

// Which last-position store the device uses; the positioning layer puts
// the matching routines into HostCallbacks::startPosition/positionLogger.

// How the device reaches a phone; the host-integration layer fills the
// phone-link callbacks to match.
enum class PhoneLinkKind : uint8_t {
    kNone,
    kStorageFolderProgram,  // phone-link program in the device's storage folder
    kHostBluetoothManager,  // the host's Bluetooth manager
    kAppFolderProgram,      // phone-link program in the host's application folder
    kHostBluetoothSuite,    // the host's Bluetooth suite
    kRegistryState,         // Bluetooth state read from the host's settings
};

// Calls into the host's programs and into the last-position store. Empty
// functions mean "not on this device"; callers skip them.
struct HostCallbacks {
    std::function<void()> startPhoneLink;                  // 74
    std::function<void(int)> showPhoneLink;                // 75
    std::function<int()> phoneLinkState;                   // 76
    std::function<void(int)> setPhoneLinkLanguage;         // 77
    // 79-84: e-book reader, music player, photo viewer, video player,
    // calculator, unit converter.
    std::array<std::function<void()>, 6> companionPrograms;
    std::array<std::function<void()>, 6> games;            // 85-90
    std::function<void(int)> setShellLanguage;             // 91
    std::function<void()> launchService;                   // 92
    std::function<void(int32_t& east, int32_t& north)> startPosition;  // 101
    uint32_t (*positionLogger)(void* gpsReceiver) = nullptr;           // 102
};

// What the profile says about the host's programs; the callbacks above
// are attached by the host-integration layer from these.
struct HostPrograms {
    PhoneLinkKind phoneLink = PhoneLinkKind::kNone;
    bool hostSettingsLanguage = false;  // language through the host's settings manager
    bool companionPrograms = false;
    bool games = false;
    bool shellLanguage = false;
    bool serviceProgram = false;
};

// Feature bytes: 0 or 1 unless said otherwise. The numbers are the byte
// offsets other parts of the program know them by (FeatureByte).
struct FeatureBytes {
    uint8_t phoneLink = 0;        // 292 phone program entry
    uint8_t games = 0;            // 312 games entry
    uint8_t usbMode = 0;          // 372 USB mode entry
    uint8_t golf = 0;             // 373 golf entry
    uint8_t tmc = 0;              // 374 TMC manager and tuner
    uint8_t musicPlayer = 0;      // 375
    uint8_t earlyLogo = 0;        // 376 logo before the settings load
    uint8_t touchCalibration = 0; // 388 touch calibration entry
    uint8_t backlight = 0;        // 389 backlight control available
    uint8_t brightDay = 0;        // 396 day brightness up to 100
    uint8_t exitEntry = 0;        // 397 exit entry
    uint8_t noPowerStatus = 0;    // 398
    uint8_t mapScreen399 = 0;     // 399 map screen behaviour
    uint8_t resumeRoute = 0;      // 400 the last route's guiding flag is kept
    uint8_t gpsSetup = 0;         // 412 GPS set-up variant (0, 1 or 2)
    uint8_t countdown = 0;        // 432 countdown reminder (every positive code)
    uint8_t junctionViews = 0;    // 433
    uint8_t truck = 0;            // 434 truck edition
    // 435-439: edition bytes the map may clear.
    uint8_t editionQumar = 0;     // 435 camping guides (the caravan edition of the profile pages)
    uint8_t guideA = 0;           // 436 second guide
    uint8_t guideB = 0;           // 437 third guide
    uint8_t editionZevrik = 0;    // 438
    uint8_t editionCaravan = 0;   // 439 guide sets; also the second POI set list
    uint8_t poiSetLists = 0;      // 440
    uint8_t clientQueues = 0;     // 441
};

struct BatteryThresholds {
    uint8_t warning = 15;       // 104: map screen warns below this
    uint8_t full = 75;          // 105
    uint8_t threeQuarter = 50;  // 106
    uint8_t half = 25;          // 107 (below: the low icon)
};

// The application record. One instance, gAppRecord.
struct AppRecord {
    DataPaths paths;
    PlatformMessages messages;
    HostCallbacks callbacks;
    HostPrograms hostPrograms;
    FeatureBytes features;
    BatteryThresholds battery;

    std::string displayName;        // 70, empty = none
    std::string logoKey = "LOGO";   // 71
    int logoFrame = 0;              // 72
    int backlightSteps = 0;         // 98
    LastPositionStore lastPositionStore = LastPositionStore::kFiles;

    int screenWidth = 0;            // 129 (gScreenWidth)
    int screenHeight = 0;           // 113
    platform::MainWindow* mainWindow = nullptr;  // 95 and 120 (gMainWnd)
    Display* display = nullptr;                  // 119
    int32_t platformCode = 0;                    // 140

    // Written by the window thread and the host integration, read by the
    // user-interface thread.
    std::atomic<int32_t> phoneLinkState{-1};     // 114
    std::atomic<int32_t> callState{0};           // 122
    std::atomic<uint8_t> windowInactive{0};      // 553 gWindowInactive
    std::atomic<uint8_t> touchBeep{0};           // 554
    std::atomic<uint8_t> outputMuted{0};         // 555

    // The path of a slot 28..64; nullptr for any other number.
    std::string* PathBySlot(int slot);
    const std::string* PathBySlot(int slot) const;

    // A feature byte by its number (292..441 above); nullopt for a number
    // that is no feature byte.
    std::optional<uint8_t> FeatureByte(int offset) const;
    bool SetFeatureByte(int offset, uint8_t value);

    bool Is800x480() const { return screenWidth == 800 && screenHeight == 480; }

    // Back to the state before start-up (tests, and a second run in one
    // process).
    void Reset();
};

extern AppRecord gAppRecord;
extern int32_t gPlatformCode;   // 0 = unsupported
extern uint8_t gDefaultVolume;  // settings default volume, 50 unless the profile says

// GPS receiver settings for the GPS reader.
extern int gGpsSource;               // 1 = NMEA
extern std::string gGpsPortName;     // "COM7:" unless the profile says
extern uint32_t gGpsBaudRate;        // 9600 unless the profile says
extern int gGpsChipKind;             // receiver command family, 0 default

// The code for two reported strings (nullopt = the query failed, giving 0).
int32_t DetectPlatformCode(const std::optional<std::string>& platformType,
                           const std::optional<std::string>& oemInfo);
// Asks the host for the two strings and sets gPlatformCode and word 140.
void DetectPlatform();

bool IsPlatform1();
bool IsPlatform3();
bool IsPlatform5();
bool IsPlatform6();
bool IsPlatform7();
bool IsPlatform8();
bool IsPlatform9();
bool IsPlatform10();
bool IsPlatform11();
bool IsPlatform12();
bool IsPlatform13();
bool IsPlatformMinus5();

// Fills the profile part of gAppRecord, gDefaultVolume and gSetsTimeZone
// for gPlatformCode. Call once, after screenWidth/screenHeight are set
// (the logo frame depends on them).
void LoadPlatformProfile();

// Where the save files and the position files go, and whether warn.db,
// golf.db, upidb, update and the logo sit under the data folder.
// Empty folder = the data folder's own "save" folder.
struct StorageFolders {
    std::string saveFolder;
    std::string positionFolder;
    bool placeUnderDataFolder = false;
};
StorageFolders GetStorageFolders(int32_t platformCode);

// The device's own storage folder on the platform that names one.
inline constexpr std::string_view kDeviceStorageFolder = "\\Device Storage";

// Sets the platform's fixed and registered message numbers in
// gAppRecord.messages (registered ones through the host's registry of
// message names).
void ApplyPlatformMessages();

// Sets gGpsSource, gGpsPortName, gGpsBaudRate and gGpsChipKind.
void ApplyGpsSettings();

// True when the last-position files must exist: the device uses the file
// store with its logger, or it is one of the platforms that save the
// position on suspend.
bool NeedsPositionFiles();

}  // namespace nav
