/*
 * Turns the host's two identification strings into one signed platform code, then fills the global
 * application record and a few globals with what that code implies. DetectPlatform has to run
 * first, because the loading and applying functions read gPlatformCode, and a code of 0 gets
 * nothing but defaults. The screen size must also be in the record before LoadPlatformProfile asks
 * whether the screen is 800x480. Tables of member pointers give the record's paths and feature
 * bytes a second way in, by number.
 */
#include "nav/shell/platform_profile.h"

#include "nav/core/local_time.h"

#include <initializer_list>

#include "nav/platform/host_device.h"
#include "platform_codes.h"

namespace nav {

AppRecord gAppRecord;
// 0 means no known platform. Negative codes are as valid as positive ones, so a test for support
// has to compare with 0 and not look at the sign.
int32_t gPlatformCode = 0;
uint8_t gDefaultVolume = 50;
int gGpsSource = 0;
std::string gGpsPortName = "COM7:";
uint32_t gGpsBaudRate = 9600;
int gGpsChipKind = 0;

namespace {

struct PathSlotEntry {
    int slot;
    std::string DataPaths::*member;
};

constexpr PathSlotEntry kPathSlots[] = {
    {28, &DataPaths::stringInf},      {29, &DataPaths::programFile},
    {30, &DataPaths::clubImgArc},     {31, &DataPaths::mapZfs},
    {32, &DataPaths::motorhomeInf},   {33, &DataPaths::stringArc},
    {34, &DataPaths::gpsLog},         {35, &DataPaths::backupPos},
    {36, &DataPaths::partnerImgArc},  {37, &DataPaths::golfDb},
    {38, &DataPaths::clubImgInf},     {39, &DataPaths::updateFolder},
    {40, &DataPaths::itisXml},        {41, &DataPaths::campImgInf},
    {42, &DataPaths::saveExt},        {43, &DataPaths::saveBext},
    {44, &DataPaths::motorhomeZfs},   {45, &DataPaths::systemInf},
    {46, &DataPaths::programInf},     {47, &DataPaths::logo},
    {48, &DataPaths::junctionFolder}, {49, &DataPaths::campImgArc},
    {50, &DataPaths::warnInf},        {51, &DataPaths::golfInf},
    {52, &DataPaths::voiceArc},       {53, &DataPaths::partnerImgFolder},
    {54, &DataPaths::bitmapArc},      {55, &DataPaths::musicFolder},
    {56, &DataPaths::pos},            {57, &DataPaths::mapInf},
    {58, &DataPaths::voiceInf},       {59, &DataPaths::bitmapInf},
    {60, &DataPaths::partnerImgInf},  {61, &DataPaths::campImgFolder},
    {62, &DataPaths::warnDb},         {63, &DataPaths::clubImgFolder},
    {64, &DataPaths::upiFolder},
};
// Checks the count only: slots 28 to 64 need 64 - 28 + 1 = 37 entries. A repeated number beside a
// gap would still compile, and PathBySlot would return the first of the pair.
static_assert(std::size(kPathSlots) == kLastPathSlot - kFirstPathSlot + 1);

// The offset is only a search key. The byte is reached through the member pointer, so reordering
// FeatureBytes does not disturb the lookup.
struct FeatureEntry {
    int offset;
    uint8_t FeatureBytes::*member;
};

constexpr FeatureEntry kFeatureBytes[] = {
    {292, &FeatureBytes::phoneLink},    {312, &FeatureBytes::games},
    {372, &FeatureBytes::usbMode},  {373, &FeatureBytes::golf},
    {374, &FeatureBytes::tmc},          {375, &FeatureBytes::musicPlayer},
    {376, &FeatureBytes::earlyLogo},    {388, &FeatureBytes::touchCalibration},
    {389, &FeatureBytes::backlight},    {396, &FeatureBytes::brightDay},
    {397, &FeatureBytes::exitEntry},  {398, &FeatureBytes::noPowerStatus},
    {399, &FeatureBytes::mapScreen399}, {400, &FeatureBytes::resumeRoute},
    {412, &FeatureBytes::gpsSetup},     {432, &FeatureBytes::countdown},
    {433, &FeatureBytes::junctionViews},{434, &FeatureBytes::truck},
    {435, &FeatureBytes::editionQumar},   {436, &FeatureBytes::guideA},
    {437, &FeatureBytes::guideB},   {438, &FeatureBytes::editionZevrik},
    {439, &FeatureBytes::editionCaravan},   {440, &FeatureBytes::poiSetLists},
    {441, &FeatureBytes::clientQueues},
};

// Detection strings, in the order they are compared (see the header).
struct ModelRow {
    const char* oem;
    int32_t code;
};
// DetectPlatformCode also reads the second row by its index, so TAVRIN-NAV-P2 has to keep that
// place. DisplayNameFor searches the table by code, which is unambiguous because no code occurs
// twice.
constexpr ModelRow kNavigationModels[] = {
    {"TAVRIN-NAV-P1", 1},   {"TAVRIN-NAV-P2", 2},   {"TAVRIN-NAV-M3", -3},
    {"TAVRIN-NAV-M2", -2},  {"TAVRIN-NAV-P3", 3},   {"TAVRIN-NAV-M5", -5},
    {"TAVRIN-NAV-P5", 5},   {"TAVRIN-NAV-P6", 6},   {"TAVRIN-NAV-P7", 7},
    {"TAVRIN-NAV-P12", 12}, {"TAVRIN-NAV-P4", 4},   {"TAVRIN-NAV-P8", 8},
    {"TAVRIN-NAV-P9", 9},   {"TAVRIN-NAV-P10", 10}, {"TAVRIN-NAV-P13", 13},
    {"TAVRIN-NAV-P11", 11},
};
constexpr const char* kNavigationPlatformType = "NAVIGATION";

struct BoardRow {
    const char* platformType;
    const char* oem;
    int32_t code;
};
// A board matches only when both strings do. The reference board shares code 2 with TAVRIN-NAV-P2
// and so gets the same profile, display name included; the codes of the other boards are not in
// kNavigationModels and get an empty name.
constexpr BoardRow kBoards[] = {
    {"TAVRIN-BOARD-A", "TAVRIN-BOARD-A-OEM", -4},
    {"TAVRIN-BOARD-B", "TAVRIN-BOARD-B-OEM", -6},
    {"TAVRIN-REFBOARD", "TAVRIN-REFBOARD-OEM", 2},
    {"PocketPC", "TAVRIN-EMULATOR", -1},
    {"TAVRIN-BOARD-E", "TAVRIN-BOARD-E-OEM", -7},
};

}  // namespace

// The pointer leads into the record itself, so writing through it changes the path in use. A
// number outside the table, such as 27 or 65, gives null.
std::string* AppRecord::PathBySlot(int slot) {
    for (const auto& e : kPathSlots) {
        if (e.slot == slot) return &(paths.*e.member);
    }
    return nullptr;
}

// The cast lets both overloads share one search: the non-const one modifies nothing itself, and
// the result goes out as const again.
const std::string* AppRecord::PathBySlot(int slot) const {
    return const_cast<AppRecord*>(this)->PathBySlot(slot);
}

// An empty result means the offset is unknown, which a plain 0 could not tell apart from a feature
// that is off.
std::optional<uint8_t> AppRecord::FeatureByte(int offset) const {
    for (const auto& e : kFeatureBytes) {
        if (e.offset == offset) return features.*e.member;
    }
    return std::nullopt;
}

// The value is stored as given, since not every feature is a mere switch: gpsSetup also takes 2.
// An unknown offset changes nothing and gives false.
bool AppRecord::SetFeatureByte(int offset, uint8_t value) {
    for (const auto& e : kFeatureBytes) {
        if (e.offset == offset) {
            features.*e.member = value;
            return true;
        }
    }
    return false;
}

// Clears the record only. gPlatformCode keeps its value, so the two codes can differ after a reset
// until DetectPlatform runs again.
void AppRecord::Reset() {
    paths = {};
    messages = {};
    callbacks = {};
    hostPrograms = {};
    features = {};
    battery = {};
    displayName.clear();
    logoKey = "LOGO";
    logoFrame = 0;
    backlightSteps = 0;
    lastPositionStore = LastPositionStore::kFiles;
    screenWidth = 0;
    screenHeight = 0;
    mainWindow = nullptr;
    display = nullptr;
    platformCode = 0;
    phoneLinkState = -1;
    callState = 0;
    windowInactive = 0;
    touchBeep = 0;
    outputMuted = 0;
}

// Compares exactly, and gives 0 when either string is absent or nothing matches. For example,
// PocketPC with TAVRIN-EMULATOR gives -1, PocketPC with TAVRIN-NAV-P2 matches no board but gives 2
// through the last test, and PocketPC with TAVRIN-NAV-P6 gives 0.
int32_t DetectPlatformCode(const std::optional<std::string>& platformType,
                           const std::optional<std::string>& oemInfo) {
    if (!platformType || !oemInfo) return 0;
    if (*platformType == kNavigationPlatformType) {
        for (const auto& row : kNavigationModels) {
            if (*oemInfo == row.oem) return row.code;
        }
        // The NAVIGATION type is settled here: an unlisted model is unsupported and does not go on
        // to the board rows.
        return 0;
    }
    for (const auto& board : kBoards) {
        if (*platformType == board.platformType && *oemInfo == board.oem) return board.code;
    }
    // The second row's model reports itself under whatever platform type
    // its firmware build carries, including those of the boards above.
    if (*oemInfo == kNavigationModels[1].oem) return kNavigationModels[1].code;
    return 0;
}

void DetectPlatform() {
    std::string type;
    std::string oem;
    std::optional<std::string> t;
    std::optional<std::string> o;
    // A failed query leaves its optional empty, so DetectPlatformCode answers 0 instead of
    // comparing a string the host never supplied.
    if (platform::GetPlatformTypeString(type)) t = type;
    if (platform::GetOemInfoString(oem)) o = oem;
    gPlatformCode = DetectPlatformCode(t, o);
    gAppRecord.platformCode = gPlatformCode;
}

// These tests read the global, so they all answer false until DetectPlatform has found a code.
bool IsPlatform1() { return gPlatformCode == 1; }
bool IsPlatform3() { return gPlatformCode == 3; }
bool IsPlatform5() { return gPlatformCode == 5; }
bool IsPlatform6() { return gPlatformCode == 6; }
bool IsPlatform7() { return gPlatformCode == 7; }
bool IsPlatform8() { return gPlatformCode == 8; }
bool IsPlatform9() { return gPlatformCode == 9; }
bool IsPlatform10() { return gPlatformCode == 10; }
bool IsPlatform11() { return gPlatformCode == 11; }
bool IsPlatform12() { return gPlatformCode == 12; }
bool IsPlatform13() { return gPlatformCode == 13; }
bool IsPlatformMinus5() { return gPlatformCode == -5; }

namespace {

// Assigns every byte that kFeatureBytes lists, so nothing survives from an earlier code or an
// earlier SetFeatureByte call. A new feature needs a line here as well as its table entry.
void LoadFeatureBytes(int32_t code, FeatureBytes& f) {
    auto on = [code](std::initializer_list<int32_t> codes) -> uint8_t {
        return CodeIn(code, codes) ? 1 : 0;
    };
    const uint8_t positive = code > 0 ? 1 : 0;
    f.phoneLink = on({2, 5, 6, 7, 11, 12});
    f.games = on({6, 7, 11, 12});
    f.usbMode = on({6, 7, 11, 12});
    f.golf = on({2, -2});
    f.tmc = on({1, 2, 5, 6, 7, 9, 10, 11, 12, 13, -4, -5, -6});
    f.musicPlayer = on({2, -1, -2});
    f.earlyLogo = on({2});
    f.touchCalibration = on({3, 5, 6, 7, 9, 11, 12});
    // These are exactly the codes that get a nonzero backlightSteps in LoadPlatformProfile, so
    // change both places together.
    f.backlight = on({2, 4, 5, 6, 7, 9, 10, 11, 12, 13});
    f.brightDay = on({6, 7, 9, 10, 11, 12, 13});
    f.exitEntry = on({1, 10, 13, -1, -3, -4, -5, -6, -7});
    f.noPowerStatus = on({3, 8, -5});
    f.mapScreen399 = on({5});
    f.resumeRoute = on({1, 4, 5, 10, 13});
    // Unlike the other bytes set here, this one has three values: 2 for code 3, 1 for code 5 and 0
    // for the rest.
    f.gpsSetup = code == 3 ? 2 : code == 5 ? 1 : 0;
    f.countdown = positive;
    f.junctionViews = on({1, 6, 7, 8, 9, 10, 11, 12, 13});
    f.truck = positive;  // negative codes never get truck screens
    f.editionQumar = 0;
    f.guideA = 0;
    f.guideB = 0;
    f.editionZevrik = 0;
    f.editionCaravan = 0;
    f.poiSetLists = positive;
    f.clientQueues = on({1, 6, 7, 11, 12});
}

// The display names shown on the about page.
const char* DisplayNameFor(int32_t code) {
    for (const auto& row : kNavigationModels) {
        if (row.code == code) return row.oem;
    }
    return "";
}

}  // namespace

// Sets the common defaults first and lets the switch override them, so a case lists only what
// differs and a repeated call starts afresh. Code 8, for instance, changes just the logo frame and
// keeps volume 50 and 0 backlight steps.
void LoadPlatformProfile() {
    const int32_t code = gPlatformCode;
    AppRecord& r = gAppRecord;

    r.lastPositionStore = LastPositionStore::kFiles;
    r.logoKey = "LOGO";
    r.logoFrame = 0;
    r.battery = BatteryThresholds{15, 75, 50, 25};
    r.backlightSteps = 0;
    r.hostPrograms = {};
    r.displayName = DisplayNameFor(code);
    LoadFeatureBytes(code, r.features);
    gDefaultVolume = 50;
    gSetsTimeZone = CodeIn(code, {1, 10, 13, -1}) ? 1 : 0;

    // Used by codes 1, 2, 10 and 13 alone; the other cases name a fixed frame whatever the screen
    // size.
    const int bigScreenFrame = r.Is800x480() ? 3 : 4;
    switch (code) {
    case 1:
        r.logoFrame = bigScreenFrame;
        r.battery = {20, 81, 71, 51};
        gDefaultVolume = 100;
        break;
    case 2:
        r.logoFrame = bigScreenFrame;
        r.battery = {20, 75, 50, 25};
        r.backlightSteps = 20;
        r.hostPrograms.phoneLink = PhoneLinkKind::kStorageFolderProgram;
        // With this store NeedsPositionFiles answers false, so startup creates no position files
        // for code 2.
        r.lastPositionStore = LastPositionStore::kFlash;
        break;
    case 3:
        r.logoKey = "LOGO_BOX";
        r.logoFrame = 2;
        break;
    case 4:
        r.logoKey = "LOGO_OEM";
        r.logoFrame = 2;
        r.battery = {10, 75, 50, 25};
        r.backlightSteps = 4;
        break;
    case 5:
        r.logoFrame = 4;
        r.battery = {20, 81, 71, 51};
        r.backlightSteps = 20;
        r.hostPrograms.phoneLink = PhoneLinkKind::kHostBluetoothManager;
        r.hostPrograms.hostSettingsLanguage = true;
        gDefaultVolume = 100;
        break;
    case 6:
    case 7:
        r.logoFrame = 4;
        r.backlightSteps = 10;
        r.hostPrograms.phoneLink = PhoneLinkKind::kAppFolderProgram;
        r.hostPrograms.companionPrograms = true;
        r.hostPrograms.games = true;
        r.hostPrograms.shellLanguage = true;
        r.hostPrograms.serviceProgram = true;
        gDefaultVolume = 75;
        break;
    case 8:
        r.logoFrame = 4;
        break;
    case 9:
        r.logoFrame = 4;
        r.backlightSteps = 10;
        r.hostPrograms.phoneLink = PhoneLinkKind::kHostBluetoothSuite;
        gDefaultVolume = 75;
        break;
    case 10:
    case 13:
        r.logoFrame = bigScreenFrame;
        r.battery = {21, 51, 41, 31};
        r.backlightSteps = 10;
        r.hostPrograms.phoneLink = PhoneLinkKind::kRegistryState;
        gDefaultVolume = 100;
        break;
    // Same settings as codes 6 and 7 except for the kind of phone link.
    case 11:
    case 12:
        r.logoFrame = 4;
        r.backlightSteps = 10;
        r.hostPrograms.phoneLink = PhoneLinkKind::kHostBluetoothSuite;
        r.hostPrograms.companionPrograms = true;
        r.hostPrograms.games = true;
        r.hostPrograms.shellLanguage = true;
        r.hostPrograms.serviceProgram = true;
        gDefaultVolume = 75;
        break;
    case -5:
        r.logoFrame = 0;
        break;
    // The remaining negative codes, among them the emulator's -1, run on the defaults set above.
    default:
        break;
    }
}

// An empty folder stands for the \save folder inside the data folder, which FindDataFolder fills
// in once it knows the root. The flag, set for code -5 alone, moves the files that otherwise lie
// on the card's root into db.
StorageFolders GetStorageFolders(int32_t code) {
    if (CodeIn(code, {1, 5, 10, 13})) return {"\\Temp", "\\Temp", false};
    // The second text is a placeholder and not a real folder: code 2 keeps its position in flash,
    // so EnsureAllSaveFiles creates nothing under it.
    if (code == 2) return {std::string(kDeviceStorageFolder), "\\Save Folder is unused.", false};
    if (code == 3) return {"", "\\My Flash Disk", false};
    if (code == 4) return {"\\ResidentFlash", "\\ResidentFlash", false};
    if (CodeIn(code, {6, 7, 9, 11, 12})) return {"\\ResidentFlash2\\APP", "\\ResidentFlash2\\APP", false};
    if (code == -5) return {"", "\\My Flash Disk", true};
    return {"", "", false};
}

// Writes only the fields the current code uses and clears none, so fields left over from another
// code go away only through AppRecord::Reset.
void ApplyPlatformMessages() {
    const int32_t code = gPlatformCode;
    PlatformMessages& m = gAppRecord.messages;
    if (code == 1) m.naviToLauncher = platform::RegisterWindowMessage("WM_NAVI_TO_LAUNCHER");
    if (code == 3 || code == -5) {
        m.powerBroadcast = 536;
        m.deviceChange = 537;
    }
    if (code == 5) {
        m.shellQuit = 4032;
        // Codes 10 and 13 fill this same field from a different message name, so its meaning
        // depends on the platform.
        m.launcherOrBeep = platform::RegisterWindowMessage("WM_QOR_BEEP_CHANGE");
    }
    if (CodeIn(code, {6, 7, 9, 11, 12})) m.hostQuit = 30583;
    if (CodeIn(code, {9, 11, 12})) {
        m.bluetoothLanguage = 11234;
        m.phoneLinkOff = 11042;
        m.phoneLinkOn = 11043;
    }
    if (code == 10 || code == 13) {
        m.launcherOrBeep = platform::RegisterWindowMessage("RWM_NAVI_TO_LAUNCHER");
    }
    if (code == -5) {
        m.mapStatus = 1169;
        m.mapQuit = 1153;
        m.attachVolume = 1074;
        m.mapTopmost = 1152;
        m.voiceGuidance = 1168;
    }
}

// Starts from COM7 at 9600 and lets each branch change only what differs: code 3 ends at COM7 with
// 38400, code 6 at COM1 with 9600, code -4 at COM1 with 38400.
void ApplyGpsSettings() {
    const int32_t code = gPlatformCode;
    gGpsSource = 1;
    gGpsPortName = "COM7:";
    gGpsBaudRate = 9600;
    if (CodeIn(code, {1, 5, 10, 13})) {
        gGpsChipKind = 3;
    } else if (code == 2) {
        gGpsPortName = "COM6:";
        gGpsBaudRate = 115200;
        gGpsChipKind = 2;
    } else if (code == 3) {
        gGpsBaudRate = 38400;
    } else if (CodeIn(code, {6, 7, 8, 9, 11, 12, -3, -6})) {
        gGpsPortName = "COM1:";
    } else if (code == -4) {
        gGpsPortName = "COM1:";
        gGpsBaudRate = 38400;
    }
}

// Needs the store that LoadPlatformProfile chose. The two code tests keep the answer true for 3
// and -5 even if their store were changed.
bool NeedsPositionFiles() {
    return gAppRecord.lastPositionStore == LastPositionStore::kFiles || gPlatformCode == 3 ||
           gPlatformCode == -5;
}

}  // namespace nav
