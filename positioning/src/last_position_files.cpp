// Last-position records and the file store (pos, bpos).
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "nav/positioning/positioning_config.h"
#include "nav/core/byte_reader.h"
#include "nav/core/sys_helpers.h"
#include "nav/userdata/user_data_store.h"
#include "nav/mapdb/geodesy.h"
#include "nav/platform/device_fs.h"
#include "nav/positioning/last_position.h"
#include "last_position_internal.h"

namespace nav {

namespace {
LastPositionConfig gLastPositionConfig;
}

// GetLastPositionConfig hands out a reference to this one object, so a later call here changes
// what its holders see.
void SetLastPositionConfig(const LastPositionConfig& config) { gLastPositionConfig = config; }
const LastPositionConfig& GetLastPositionConfig() { return gLastPositionConfig; }

namespace {

// Guarded by gSaveFileLock.
struct FileStoreState {
    FileHandle pos = kInvalidFileHandle;
    FileHandle bpos = kInvalidFileHandle;
    // Slot for the next record in pos, from 0 to kPosRingRecords - 1. Zero means the next log call
    // starts a new lap and blanks the file.
    int ringIndex = 0;
    MapPoint lastLogged;
};
FileStoreState gFiles;

// Writes the low byte first whatever the host's byte order, as DecodePosRecord reads it back with
// i32le.
void PutI32(uint8_t* p, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

// Cuts toward zero instead of rounding: 121.4737019 scaled by 1e6 gives 121473701. The limits are
// tested before the cast because converting a double outside the int32 range is undefined.
int32_t CutScaled(double degrees, double scale) {
    const double v = std::trunc(degrees * scale);
    if (!(v >= -2147483648.0)) return INT32_MIN;  // also NaN
    if (v > 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(v);
}

bool AllFF(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (p[i] != 0xFF) return false;
    }
    return true;
}

// Fallback for when no usable record is found.
MapPoint DefaultStartPoint() {
    MapPoint p;
    DegreesToMap(Cfg().mapDefaultX, Cfg().mapDefaultY, &p);
    return p;
}

// Creates the file if it does not exist. A failure is logged and passed on as the invalid handle,
// which WriteAt and ReadAt both accept.
FileHandle OpenPositionFile(const std::string& path) {
    const FileHandle h = FileOpen(path, kGenericRead | kGenericWrite,
                                  kFileShareRead | kFileShareWrite, kOpenAlways, kFileAttributeNormal);
    if (h == kInvalidFileHandle) LogLastError(path.c_str());
    return h;
}

// True just when the whole block was written; an invalid handle counts as a failed write.
bool WriteAt(FileHandle h, int64_t offset, const void* data, uint32_t n) {
    return h != kInvalidFileHandle && FileSeek(h, offset, kFileBegin) == offset &&
           FileWrite(h, data, n) == n;
}

// Reads up to n bytes at offset; what the file does not hold reads 0xFF
// (not yet written).
void ReadAt(FileHandle h, int64_t offset, uint8_t* out, size_t n) {
    std::memset(out, 0xFF, n);
    if (h == kInvalidFileHandle || FileSeek(h, offset, kFileBegin) != offset) return;
    FileRead(h, out, static_cast<uint32_t>(n));
}

// Answers 1 when the file is gone afterwards, so an empty path or a missing file is a success too.
int DeleteDevicePath(const std::string& path) {
    if (path.empty()) return 1;
    const platform::ResolvedPath resolved = platform::DeviceFs::Resolve(path);
    if (!resolved.ok()) return resolved.error == ENOENT ? 1 : 0;
    std::error_code ec;
    // Removing a file that does not exist sets no error code, so this also ends in 1.
    std::filesystem::remove(resolved.host, ec);
    return ec ? 0 : 1;
}

}  // namespace

// ---- Records ----------------------------------------------------------------

void EncodePosRecord(double longitude, double latitude, uint8_t out[kPosRecordSize]) {
    // The record is x, y and their complements, four bytes each. A longitude of 1.0 becomes
    // 1000000, stored as 40 42 0F 00 with the complement BF BD F0 FF.
    const int32_t x = CutScaled(longitude, 1e6);
    const int32_t y = CutScaled(latitude, 1e6);
    PutI32(out, x);
    PutI32(out + 4, y);
    PutI32(out + 8, ~x);
    PutI32(out + 12, ~y);
}

// On failure the two outputs are left as they were.
bool DecodePosRecord(const uint8_t rec[kPosRecordSize], int32_t* lonE6, int32_t* latE6) {
    ByteReader r(rec, kPosRecordSize);
    const int32_t x = r.i32le();
    const int32_t y = r.i32le();
    // The complements reject blank records as well as torn ones: in a record of 0xFF bytes x reads
    // as -1, whose complement is 0, not the stored -1. A record of zeros fails in the same way.
    if (r.i32le() != ~x || r.i32le() != ~y) return false;
    // The map limits are cut like the stored values, so a position exactly on the edge still
    // passes.
    if (x < CutScaled(Cfg().mapMinX, 1e6) || x > CutScaled(Cfg().mapMaxX, 1e6) ||
        y < CutScaled(Cfg().mapMinY, 1e6) || y > CutScaled(Cfg().mapMaxY, 1e6)) {
        return false;
    }
    *lonE6 = x;
    *latE6 = y;
    return true;
}

MapPoint MicroDegToMap(int32_t x, int32_t y) {
    MapPoint p;
    DegreesToMap(x / 1e6, y / 1e6, &p);
    return p;
}

// ---- File store ---------------------------------------------------------------

bool OpenLastPosFiles() {
    platform::CsLock files(gSaveFileLock);
    // Just a handle that is not open yet is opened, so the call can be repeated, also to retry
    // after one file failed.
    if (gFiles.pos == kInvalidFileHandle) gFiles.pos = OpenPositionFile(Cfg().posPath);
    if (gFiles.bpos == kInvalidFileHandle) gFiles.bpos = OpenPositionFile(Cfg().backupPosPath);
    return gFiles.pos != kInvalidFileHandle && gFiles.bpos != kInvalidFileHandle;
}

void CloseLastPosFiles() {
    platform::CsLock files(gSaveFileLock);
    if (gFiles.pos != kInvalidFileHandle) FileClose(gFiles.pos);
    if (gFiles.bpos != kInvalidFileHandle) FileClose(gFiles.bpos);
    gFiles.pos = kInvalidFileHandle;
    gFiles.bpos = kInvalidFileHandle;
}

MapPoint ReadLastPos() {
    platform::CsLock files(gSaveFileLock);
    // Uses a handle of its own and does not create the file. If it is missing, ReadAt leaves the
    // record at 0xFF, decoding fails and the default start is answered.
    const FileHandle h = FileOpen(Cfg().posPath, kGenericRead, kFileShareRead | kFileShareWrite,
                                  kOpenExisting, kFileAttributeNormal);
    uint8_t rec[kPosRecordSize];
    ReadAt(h, 0, rec, sizeof rec);
    if (h != kInvalidFileHandle) FileClose(h);
    int32_t x = 0, y = 0;
    if (DecodePosRecord(rec, &x, &y)) return MicroDegToMap(x, y);
    return DefaultStartPoint();
}

// Finds the last known position and prepares the ring for logging. Either record 0 alone counts,
// as SaveLastPos writes it, or the whole ring is examined and ringIndex is set to the slot where
// LogPositionToFiles goes on.
MapPoint GetStartPosition() {
    if (Cfg().startFromFirstRecord) {
        const MapPoint p = ReadLastPos();
        platform::CsLock files(gSaveFileLock);
        gFiles.lastLogged = p;
        return p;
    }
    MapPoint found = DefaultStartPoint();
    platform::CsLock files(gSaveFileLock);
    gFiles.lastLogged = found;
    gFiles.ringIndex = 0;
    // Takes gSaveFileLock again on the same thread, so that lock has to allow re-entry.
    OpenLastPosFiles();
    if (gFiles.pos == kInvalidFileHandle) return found;

    std::vector<uint8_t> ring(kPosFileSize);
    ReadAt(gFiles.pos, 0, ring.data(), ring.size());
    ByteReader ringBytes(ring.data(), ring.size());
    const RecordArray records = ringBytes.records(kPosRingRecords, kPosRecordSize);
    const auto record = [&records](int k) { return records[static_cast<size_t>(k)].data(); };
    // Counts the unbroken run of good records from the start; since a lap fills the slots in
    // order, the last of the run is the newest.
    int n = 0;
    int32_t x = 0, y = 0;
    while (n < kPosRingRecords && DecodePosRecord(record(n), &x, &y)) ++n;

    if (n == kPosRingRecords) {
        DecodePosRecord(record(n - 1), &x, &y);
        found = MicroDegToMap(x, y);
        // The lap is complete, so the next record starts a new one.
        gFiles.ringIndex = 0;
    } else if (n > 0) {
        DecodePosRecord(record(n - 1), &x, &y);
        found = MicroDegToMap(x, y);
        // A damaged tail makes the next lap start at record 0.
        const size_t tail = static_cast<size_t>(n) * kPosRecordSize;
        // With 5 good records and nothing but 0xFF behind them, logging goes on in slot 5.
        gFiles.ringIndex = AllFF(&ring[tail], ring.size() - tail) ? n : 0;
    } else {
        // Record 0 lost (a crash during the lap's 0xFF overwrite): bpos
        // holds the first record of the lap.
        std::vector<uint8_t> backup(kPosFileSize);
        ReadAt(gFiles.bpos, 0, backup.data(), backup.size());
        // The backup counts just when it holds a single record. A file of one record passes,
        // because ReadAt fills the missing rest with 0xFF.
        if (DecodePosRecord(backup.data(), &x, &y) &&
            AllFF(backup.data() + kPosRecordSize, backup.size() - kPosRecordSize)) {
            found = MicroDegToMap(x, y);
            // Remains of the old lap must go before record 0 is restored, or the next start would
            // count them as part of the new lap.
            if (!AllFF(ring.data(), ring.size())) {
                const std::vector<uint8_t> blank(kPosFileSize, 0xFF);
                WriteAt(gFiles.pos, 0, blank.data(), static_cast<uint32_t>(blank.size()));
            }
            WriteAt(gFiles.pos, 0, backup.data(), kPosRecordSize);
            // This completes the interrupted start of the lap: record 0 is back in place and the
            // next one belongs in slot 1. Without a usable backup the default point and index 0
            // remain.
            gFiles.ringIndex = 1;
        }
    }
    gFiles.lastLogged = found;
    return found;
}

void GetStartPositionXY(int32_t& east, int32_t& north) {
    const MapPoint p = GetStartPosition();
    east = p.x;
    north = p.y;
}

// Replaces record 0 alone and moves neither the ring index nor lastLogged. It is the counterpart
// of ReadLastPos.
void SaveLastPos(double longitude, double latitude) {
    uint8_t rec[kPosRecordSize];
    EncodePosRecord(longitude, latitude, rec);
    // Taken although this handle is its own: the logger may be rewriting
    // the whole of pos at the start of a lap.
    platform::CsLock files(gSaveFileLock);
    const FileHandle h = FileOpen(Cfg().posPath, kGenericRead | kGenericWrite,
                                  kFileShareRead | kFileShareWrite, kOpenAlways, kFileAttributeNormal);
    if (h == kInvalidFileHandle) {
        LogLastError(Cfg().posPath.c_str());
        return;
    }
    const bool ok = WriteAt(h, 0, rec, sizeof rec);
    FileClose(h);
    if (ok) DebugPrintf("in Navi::last pos save OK\r\n");
}

int DeleteLastPosFiles() {
    // Both handles are closed before the files are removed. This call takes and releases the lock
    // itself.
    CloseLastPosFiles();
    platform::CsLock files(gSaveFileLock);
    // Both results are fetched before they are combined, so a failure on the first file does not
    // keep the second from being tried.
    const int a = DeleteDevicePath(Cfg().posPath);
    const int b = DeleteDevicePath(Cfg().backupPosPath);
    return a && b ? 1 : 0;
}

// Leaves bpos and the ring index alone. Until OpenLastPosFiles runs again the pos handle is
// invalid and logged records do not reach that file.
int DeletePosFile() {
    platform::CsLock files(gSaveFileLock);
    if (gFiles.pos != kInvalidFileHandle) FileClose(gFiles.pos);
    gFiles.pos = kInvalidFileHandle;
    return DeleteDevicePath(Cfg().posPath);
}

int GetPosRingIndex() {
    platform::CsLock files(gSaveFileLock);
    return gFiles.ringIndex;
}

MapPoint GetLastLoggedPosition() {
    platform::CsLock files(gSaveFileLock);
    return gFiles.lastLogged;
}

// Adds one record to the ring in pos. The caller supplies the position both in degrees for the
// file and as a map point for GetLastLoggedPosition.
void LogPositionToFiles(double longitude, double latitude, MapPoint point) {
    uint8_t rec[kPosRecordSize];
    EncodePosRecord(longitude, latitude, rec);
    platform::CsLock files(gSaveFileLock);
    // Kept in memory whether or not the files are open.
    gFiles.lastLogged = point;
    if (gFiles.ringIndex == 0) {
        // A new lap: bpos keeps its first record while pos is blanked, so
        // a crash in between loses nothing.
        WriteAt(gFiles.bpos, 0, rec, sizeof rec);
        const std::vector<uint8_t> blank(kPosFileSize, 0xFF);
        // The blanking lets GetStartPosition tell new records from those of the last lap, since
        // the unused slots read as 0xFF.
        WriteAt(gFiles.pos, 0, blank.data(), static_cast<uint32_t>(blank.size()));
    }
    // The offset is the slot times the record size: slot 3 with 16-byte records starts at byte 48.
    WriteAt(gFiles.pos, static_cast<int64_t>(gFiles.ringIndex) * kPosRecordSize, rec, sizeof rec);
    // After the last slot the index returns to 0, which makes the next call begin a new lap.
    gFiles.ringIndex = (gFiles.ringIndex + 1) % kPosRingRecords;
}

}  // namespace nav
