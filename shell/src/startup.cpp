/*
 * Takes the program from launch to a known set of data paths and save files, with RunStartupSteps
 * fixing the order. The search looks through the device's top-level folders for one that holds the
 * required program files, then writes the paths built from it into the global record, where the
 * save file step picks them up. Paths stay backslash-separated device paths throughout; DeviceFs
 * turns them into host paths just before the file system is touched.
 */
#include "nav/shell/startup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "nav/platform/debug_out.h"
#include "nav/platform/device_fs.h"
#include "nav/platform/host_device.h"
#include "nav/shell/host_services.h"

namespace nav {

using platform::DeviceFs;

// No separator is added, so the relative part must bring its own leading backslash and the root
// must have none: "Card" and "\save" give "\Card\tavrin\save".
std::string MakeProgramPath(std::string_view root, std::string_view relative) {
    std::string s = "\\";
    s += root;
    s += "\\tavrin";
    s += relative;
    return s;
}

std::string MakeRootPath(std::string_view root, std::string_view relative) {
    std::string s = "\\";
    s += root;
    s += relative;
    return s;
}

// Unlike the two builders above, this takes a folder that already starts with a backslash: "\Temp"
// and "\ext" give "\Temp\ext".
std::string JoinPath(std::string_view folder, std::string_view relative) {
    std::string s(folder);
    s += relative;
    return s;
}

// The error_code overload keeps a file system error from throwing; an unreadable entry or a
// directory simply counts as not there.
bool ProgramFileExists(std::string_view root, std::string_view relative) {
    platform::ResolvedPath p = DeviceFs::Resolve(MakeProgramPath(root, relative));
    if (!p.ok()) return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(p.host, ec);
}

// Creates the path one level at a time: "\ResidentFlash2\APP" first secures "\ResidentFlash2",
// then the folder inside it. A file in the way or a failed creation gives false, and levels
// already created stay.
bool EnsureDeviceFolder(std::string_view devicePath) {
    std::string prefix;
    size_t pos = 0;
    while (pos < devicePath.size()) {
        size_t next = devicePath.find_first_of("\\/", pos);
        if (next == std::string_view::npos) next = devicePath.size();
        std::string_view part = devicePath.substr(pos, next - pos);
        pos = next + 1;
        // Leading, doubled and trailing separators produce empty parts, which add no level.
        if (part.empty()) continue;
        prefix += '\\';
        prefix += part;
        platform::ResolvedPath existing = DeviceFs::Resolve(prefix);
        std::error_code ec;
        // Existing folders are handled before creation because create_directory returns false for
        // them, which would look like a failure below.
        if (existing.ok()) {
            if (!std::filesystem::is_directory(existing.host, ec)) return false;
            continue;
        }
        platform::ResolvedPath create = DeviceFs::ResolveForCreate(prefix);
        if (!create.ok() || !std::filesystem::create_directory(create.host, ec)) {
            platform::DebugWrite("cannot create folder " + prefix);
            return false;
        }
    }
    return true;
}

// An 800x480 screen needs both bitmap archives, while for other sizes neither is checked.
bool IsDataFolder(std::string_view root) {
    if (!ProgramFileExists(root, "\\app\\voice.arc")) return false;
    if (gAppRecord.Is800x480() && (!ProgramFileExists(root, "\\app\\bitmap.800.arc") ||
                                   !ProgramFileExists(root, "\\app\\bitmap.arc"))) {
        return false;
    }
    if (!ProgramFileExists(root, "\\app\\string.arc")) return false;
    if (!ProgramFileExists(root, "\\db\\navimap.zfs")) return false;
    // Runs only after the required files were found, so unrelated folders are left alone. The
    // result is ignored: a failed creation does not disqualify the data folder.
    if (gPlatformCode == 3 || gPlatformCode == 8) {
        EnsureDeviceFolder(MakeProgramPath(root, "\\save"));
    }
    return true;
}

// Only composes names and checks nothing on disk. The save and position paths are not set here;
// FindDataFolder adds them, since they may lie outside the data folder.
void BuildDataPaths(std::string_view root, bool placeUnderDataFolder) {
    DataPaths& p = gAppRecord.paths;
    auto prog = [root](std::string_view rel) { return MakeProgramPath(root, rel); };
    auto atRoot = [root](std::string_view rel) { return MakeRootPath(root, rel); };
    // Files that sit on the card's root unless the platform keeps them in db.
    auto placed = [&](std::string_view name) {
        // With root "Card", "\warn.db" becomes "\Card\tavrin\db\warn.db" when the flag is set and
        // "\Card\warn.db" when it is not.
        return placeUnderDataFolder ? prog(std::string("\\db") + std::string(name)) : atRoot(name);
    };
    const bool programAtTop = gPlatformCode == 3 || gPlatformCode == -5;
    const bool big = gAppRecord.Is800x480();

    p.programFile = prog(programAtTop ? "\\tavrin.exe" : "\\app\\tavrin.exe");
    p.programInf = prog(programAtTop ? "\\tavrin.inf" : "\\app\\tavrin.inf");
    p.voiceArc = prog("\\app\\voice.arc");
    p.voiceInf = prog("\\app\\voice.inf");
    p.bitmapArc = prog(big ? "\\app\\bitmap.800.arc" : "\\app\\bitmap.arc");
    p.bitmapInf = prog(big ? "\\app\\bitmap.800.inf" : "\\app\\bitmap.inf");
    p.junctionFolder = prog(big ? "\\app\\junction800" : "\\app\\junction");
    p.stringArc = prog("\\app\\string.arc");
    p.stringInf = prog("\\app\\string.inf");
    p.campImgArc = prog("\\app\\qumarimg.arc");
    p.campImgInf = prog("\\app\\qumarimg.inf");
    p.campImgFolder = prog("\\db\\qumarimg");
    p.mapZfs = prog("\\db\\navimap.zfs");
    p.mapInf = prog("\\db\\navimap.inf");
    p.partnerImgArc = prog("\\app\\prumimg.arc");
    p.partnerImgInf = prog("\\app\\prumimg.inf");
    p.partnerImgFolder = prog("\\db\\prumimg");
    p.clubImgArc = prog("\\app\\tesmoimg.arc");
    p.clubImgInf = prog("\\app\\tesmoimg.inf");
    p.clubImgFolder = prog("\\db\\tesmoimg");
    p.systemInf = prog(programAtTop ? "\\system.inf" : "\\db\\system.inf");
    p.gpsLog = prog("\\log\\gpsdata.log");
    p.motorhomeZfs = prog("\\db\\yoskarn.zfs");
    p.motorhomeInf = prog("\\db\\yoskarn.inf");
    p.warnDb = placed("\\warn.db");
    p.warnInf = placed("\\warn.inf");
    p.golfDb = placed("\\golf.db");
    p.golfInf = placed("\\golf.inf");
    p.upiFolder = placed("\\upidb");
    p.updateFolder = placed("\\update");
    // The logo cannot go through placed, because under db it has a logo folder of its own.
    if (placeUnderDataFolder) {
        p.logo = prog(big ? "\\db\\logo\\logo.800.jpg" : "\\db\\logo\\logo.jpg");
    } else {
        p.logo = atRoot(big ? "\\logo.800.jpg" : "\\logo.jpg");
    }
    p.itisXml = atRoot("\\itis.xml.gz");
    p.matchConfig = prog("\\pconfig.ini");
    p.musicFolder = atRoot("\\music");
}

// The first matching folder in listing order wins. A listing that fails and a device without a
// match both give false and leave the record's paths as they were.
bool FindDataFolder(std::string_view saveFolder, std::string_view positionFolder,
                    bool placeUnderDataFolder) {
    auto entries = DeviceFs::ListDirectory("\\");
    if (!entries) return false;
    for (const platform::DeviceDirEntry& e : *entries) {
        if (!e.isDirectory || !IsDataFolder(e.name)) continue;
        BuildDataPaths(e.name, placeUnderDataFolder);
        DataPaths& p = gAppRecord.paths;
        const std::string ownSave = MakeProgramPath(e.name, "\\save");
        // Each folder falls back on its own. Code 3 names only a position folder, so its saves go
        // to the data folder's \save and its positions to "\My Flash Disk".
        const std::string saveDir = saveFolder.empty() ? ownSave : std::string(saveFolder);
        const std::string posDir = positionFolder.empty() ? ownSave : std::string(positionFolder);
        p.saveExt = JoinPath(saveDir, "\\ext");
        p.saveBext = JoinPath(saveDir, "\\bext");
        p.pos = JoinPath(posDir, "\\pos");
        p.backupPos = JoinPath(posDir, "\\bpos");
        return true;
    }
    return false;
}

// Makes the file at least sizeBytes long and pads with 0xFF: a file of 100 bytes asked to hold 256
// gets 156 more, from offset 100 on. The parent folder must already exist.
bool EnsureSaveFiles(const std::string& devicePath, uint64_t sizeBytes) {
    platform::ResolvedPath target = DeviceFs::ResolveForCreate(devicePath);
    if (!target.ok()) return false;
    struct stat st {};
    if (stat(target.host.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return false;
        // Exactly right or longer: the store owns those bytes, leave them.
        if (static_cast<uint64_t>(st.st_size) >= sizeBytes) return true;
    }
    // Opened without O_TRUNC, so a short file keeps its contents. The size is then read again from
    // the open descriptor, because that is the file the padding goes to.
    int fd = open(target.host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        platform::DebugWrite("cannot create save file " + devicePath);
        return false;
    }
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    uint64_t have = ok ? static_cast<uint64_t>(st.st_size) : 0;
    if (ok && have < sizeBytes) {
        // Only the missing tail is written: the bytes already there are
        // never rewritten, so a failure half-way cannot damage them.
        std::vector<unsigned char> pad(static_cast<size_t>(sizeBytes - have), 0xFF);
        size_t done = 0;
        while (ok && done < pad.size()) {
            ssize_t n = pwrite(fd, pad.data() + done, pad.size() - done,
                               static_cast<off_t>(have + done));
            // An interrupted write is retried from the same place and a partial one advances by
            // what was written. A result of 0 counts as failure, so the loop cannot spin.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ok = false;
            else done += static_cast<size_t>(n);
        }
        if (ok && fsync(fd) != 0) ok = false;
    }
    close(fd);
    if (!ok) platform::DebugWrite("cannot fill save file " + devicePath);
    return ok;
}

// Failures are only logged where they occur, and startup goes on without the file.
void EnsureAllSaveFiles() {
    const DataPaths& p = gAppRecord.paths;
    auto ensure = [](const std::string& path, uint64_t size) {
        // The folder is part of the device (or of the card's layout); the
        // host may not have it yet.
        const size_t cut = path.find_last_of('\\');
        // A file directly under the device root has its only backslash at position 0 and needs no
        // folder.
        if (cut != std::string::npos && cut > 0) EnsureDeviceFolder(path.substr(0, cut));
        EnsureSaveFiles(path, size);
    };
    ensure(p.saveExt, kSaveFileBytes);
    ensure(p.saveBext, kSaveFileBytes);
    if (NeedsPositionFiles()) {
        ensure(p.pos, kPositionFileBytes);
        ensure(p.backupPos, kPositionFileBytes);
    }
}

// A second instance leaves before any state is touched. The screen size comes before the profile
// and the folder search, as both depend on it, and the save files come last because they need the
// paths and the position store.
StartupResult RunStartupSteps(platform::InstanceGuard& guard) {
    using Outcome = platform::InstanceGuard::Outcome;
    const Outcome outcome = guard.Acquire();
    if (outcome == Outcome::kSecondSignaled) return StartupResult::kSecondInstance;
    if (outcome == Outcome::kError) {
        // No lock on this device root: run unguarded rather than not at all.
        platform::DebugWrite("single-instance guard unavailable");
    }

    DetectPlatform();
    if (gPlatformCode == 0) {
        platform::ShowMessageBox("Unsupported System", "TAVRIN",
                                 platform::kMbIconHand | platform::kMbSetForeground |
                                     platform::kMbTopmost);
        return StartupResult::kUnsupported;
    }
    CheckTouchCalibration();

    platform::GetScreenSize(gAppRecord.screenWidth, gAppRecord.screenHeight);
    LoadPlatformProfile();

    const StorageFolders folders = GetStorageFolders(gPlatformCode);
    if (!FindDataFolder(folders)) {
        platform::ShowMessageBox("check storage card", "TAVRIN", platform::kMbIconHand);
        return StartupResult::kNoDataFolder;
    }
    ApplyPlatformMessages();
    ApplyGpsSettings();
    EnsureAllSaveFiles();
    return StartupResult::kContinue;
}

}  // namespace nav
