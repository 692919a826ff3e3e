/*
 * Hands values from the app record and the program's globals to the libraries that need them. The
 * first two functions both read the last-position configuration, change their own fields and set
 * it back, so neither undoes the other's part; the paths must be known before the first and the
 * map's bounds before the second. The other three build a new structure for the caller and change
 * no global.
 */
#include "nav/app/library_config.h"

#include "nav/positioning/positioning_config.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/host_services.h"
#include "nav/shell/lifecycle_rules.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text_table.h"
#include "nav/ui/keyboard_page.h"
#include "nav/ui/list_page.h"
#include "nav/userdata/settings.h"

namespace nav::app {

void ConfigureLibrariesFromProfile() {
    gUiRowHeight = &GetUiRowHeight;
    // The setting is looked up at each call, so later changes show, and 0 is the answer while
    // there are no settings.
    gKeyboardSetting = [] { return pgSettings != nullptr ? static_cast<int>(pgSettings->Main(Settings::kKeyboard)) : 0; };
    SetStringArchivePath(gAppRecord.paths.stringArc);
    SetDefaultVolume(gDefaultVolume);

    LastPositionConfig positions = GetLastPositionConfig();
    positions.posPath = gAppRecord.paths.pos;
    positions.backupPosPath = gAppRecord.paths.backupPos;
    positions.startFromFirstRecord = gPlatformCode == 3;
    // The address goes over, not the value, so a shutdown that begins later is seen.
    positions.shuttingDown = &gShuttingDown;
    SetLastPositionConfig(positions);
}

void ConfigureLibrariesForMap() {
    SetSettingsMapRegion(MapRegion());

    LastPositionConfig positions = GetLastPositionConfig();
    positions.mapMinX = gMapMinX;
    positions.mapMinY = gMapMinY;
    positions.mapMaxX = gMapMaxX;
    positions.mapMaxY = gMapMaxY;
    positions.mapDefaultX = gMapDefaultX;
    positions.mapDefaultY = gMapDefaultY;
    SetLastPositionConfig(positions);
}

GpsReceiverConfig GpsReceiverConfigFromProfile() {
    GpsReceiverConfig c;
    c.source = gGpsSource;
    c.portName = gGpsPortName;
    c.baudRate = gGpsBaudRate;
    c.chipKind = gGpsChipKind;
    c.coldStartMethod = gAppRecord.features.gpsSetup;
    c.sbasOn = gGpsSbasOn != 0;
    c.sirfNmeaSetup = gGpsSirfNmeaSetup != 0;
    c.sharedState = pgSharedState;
    return c;
}

SoundOutputConfig SoundOutputConfigFromProfile() {
    SoundOutputConfig c;
    c.platformCode = gPlatformCode;
    c.outputVolume = &gOutputVolume;
    c.notifyVoiceGuidance = NotifyVoiceGuidance;
    return c;
}

VoicePlayerConfig VoicePlayerConfigFromProfile() {
    VoicePlayerConfig c;
    c.platformCode = gPlatformCode;
    c.touchBeepSetting = SetTouchBeepSetting;
    return c;
}

}  // namespace nav::app
