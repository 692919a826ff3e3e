// Start-up on the device's file system: finding the data folder on the
// storage roots, the data-file paths of the application record, and the
// save files.
//
// A storage root is a folder at the top of the device ("\Storage Card");
// its data folder is "\<root>\tavrin" with the sub-folders app, db, save
// and log. Paths are device paths in UTF-8 and go through the device file
// system mapper, so names keep every character of the card.
//
// Threads: start-up runs on the window thread before other threads exist.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "nav/shell/platform_profile.h"

namespace nav {

namespace platform {
class InstanceGuard;
}

inline constexpr uint64_t kSaveFileBytes = 0x20000;      // ext, bext
inline constexpr uint64_t kPositionFileBytes = 0x10000;  // pos, bpos

// "\" + root + "\tavrin" + relative.
std::string MakeProgramPath(std::string_view root, std::string_view relative);
// "\" + root + relative.
std::string MakeRootPath(std::string_view root, std::string_view relative);
// folder + relative.
std::string JoinPath(std::string_view folder, std::string_view relative);

// True when "\<root>\tavrin" + relative is an existing regular file.
bool ProgramFileExists(std::string_view root, std::string_view relative);

// True when the storage root holds a usable data folder: app\voice.arc,
// app\string.arc, db\navimap.zfs and, on an 800 x 480 screen, both
// app\bitmap.800.arc and app\bitmap.arc. On platforms 3 and 8 a qualifying
// folder also gets its save folder created. Reads the screen size and the
// platform code from the application record.
bool IsDataFolder(std::string_view root);

// Fills the data-file paths of gAppRecord for the storage root, except the
// save and position files. placeUnderDataFolder puts warn.db, golf.db,
// upidb, update and the logo under the data folder's db folder instead of
// the root of the card.
void BuildDataPaths(std::string_view root, bool placeUnderDataFolder);

// Scans the storage roots in name order (the host's own order is
// arbitrary) and takes the first that IsDataFolder accepts: builds its
// paths and the save (ext, bext) and position (pos, bpos) paths, in the
// given folders when they are not empty, else in the data folder's save
// folder. False when no root qualifies.
bool FindDataFolder(std::string_view saveFolder, std::string_view positionFolder,
                    bool placeUnderDataFolder);
inline bool FindDataFolder(const StorageFolders& folders) {
    return FindDataFolder(folders.saveFolder, folders.positionFolder,
                          folders.placeUnderDataFolder);
}

// Makes the file at least sizeBytes long: a missing or short file is
// extended with 0xFF bytes and keeps what it held; a file of exactly that
// size is not opened; a longer one is left as it is. True when the file
// now has at least sizeBytes.
bool EnsureSaveFiles(const std::string& devicePath, uint64_t sizeBytes);

// The save files of a start: ext and bext always, pos and bpos when
// NeedsPositionFiles(), at the paths FindDataFolder set. Their folders
// are part of the device or the card; on the host they are created when
// missing.
void EnsureAllSaveFiles();

// Creates every missing folder along a device path. False when one cannot
// be made.
bool EnsureDeviceFolder(std::string_view devicePath);

enum class StartupResult {
    kContinue,        // go on: create the main window
    kSecondInstance,  // another copy runs and was told to come to the front: exit 0
    kUnsupported,     // "Unsupported System" was shown: exit 0
    kNoDataFolder,    // "check storage card" was shown: exit 0
};

// The start-up before the main window exists, in order: the instance
// guard (a second copy stops here without touching any file), platform
// detection, the touch calibration (platform 2), the screen size, the
// platform profile, the data folder and every data path, the platform's
// message numbers, the GPS settings and the save files. Needs the device
// root and the host configuration set. Window thread, once.
StartupResult RunStartupSteps(platform::InstanceGuard& guard);

}  // namespace nav
