// The last-position store: recent positions kept across restarts so the
// map opens where the vehicle was. Two variants, chosen by the platform
// profile: the file store (pos and bpos in the save folder) and the flash
// store on the host's flash driver "SFL1:".
//
// pos: 65536 bytes, a ring of 4096 16-byte records written from record 0;
// bytes not yet written in the current lap are 0xFF. bpos: the first
// record of the current lap at offset 0, the rest 0xFF.
//   record: i32 longitude x 1e6, i32 latitude x 1e6 (fraction cut),
//           ~longitude word, ~latitude word (little-endian). Valid when
//           both complements match and the point lies within the map's
//           bounds (bounds included).
//
// Flash store: blocks 2 and 3 of the driver, each a run of 8-byte records
// from its start, unwritten bytes 0xFF.
//   record: low 24 bits of longitude x 1e5, low 24 bits of latitude x 1e5,
//           one byte with bits 24-27 of longitude (low nibble) and of
//           latitude (high nibble), check byte = 7 x byte 0 mod 256.
//
// Threads: the file store's handles, ring index and last logged position
// are shared by the start-up and the logger thread under gSaveFileLock.
// The flash store has its own lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "nav/positioning/positioning_config.h"
#include "nav/core/service_loop.h"
#include "nav/mapdb/map_point.h"

namespace nav {

class GpsReceiver;
struct GpsFix;

inline constexpr int kPosRingRecords = 4096;
inline constexpr size_t kPosRecordSize = 16;
inline constexpr size_t kPosFileSize = kPosRingRecords * kPosRecordSize;
inline constexpr size_t kFlashRecordSize = 8;
inline constexpr int kFlashFirstBlock = 2;  // the store uses blocks 2 and 3

// ---- Records --------------------------------------------------------------

void EncodePosRecord(double longitude, double latitude, uint8_t out[kPosRecordSize]);
// Complements and map bounds; the values in millionths of a degree.
bool DecodePosRecord(const uint8_t rec[kPosRecordSize], int32_t* lonE6, int32_t* latE6);
// 1e-6 degrees to a map point.
MapPoint MicroDegToMap(int32_t x, int32_t y);

// Values in 1e-5 degree (28-bit signed).
void EncodeFlashRecord(int32_t lonE5, int32_t latE5, uint8_t out[kFlashRecordSize]);
bool DecodeFlashRecord(const uint8_t rec[kFlashRecordSize], int32_t* lonE5, int32_t* latE5);

// ---- File store -------------------------------------------------------------

// Opens pos and bpos (from the application record) where they are not
// open; logs a file that cannot be opened. True when both are open.
bool OpenLastPosFiles();
void CloseLastPosFiles();
// The start position: the last valid record of the ring (restoring a lost
// record 0 from bpos), else the map's default point. Also sets the ring
// index and the last logged position. On platform 3: ReadLastPos.
MapPoint GetStartPosition();
// The profile's start-position callback form.
void GetStartPositionXY(int32_t& east, int32_t& north);
// Record 0 of pos when valid, else the map's default point.
MapPoint ReadLastPos();
// Writes one record at offset 0 of pos through a handle of its own.
void SaveLastPos(double longitude, double latitude);
// 1 when both files are gone afterwards (a missing file counts).
int DeleteLastPosFiles();
int DeletePosFile();

// The record number the next logged position goes to.
int GetPosRingIndex();
MapPoint GetLastLoggedPosition();

// ---- Flash store ----------------------------------------------------------

bool OpenFlashStore();
void CloseFlashStore();
bool EraseFlashBlock(int block);  // 0 = driver block 2, 1 = block 3
// Record count, or -1 read error, -2 empty block, -3 damaged block; the
// last valid position through the outputs (0, 0 when none).
int ReadFlashBlock(int block, int32_t* lonE5, int32_t* latE5);
// 1 when the 8 bytes were written.
int WriteFlashRecord(int block, uint32_t offset, int32_t lonE5, int32_t latE5);
// 1 when a position was found; also chooses the current block and count.
int LoadFlashPosition(int32_t* lonE5, int32_t* latE5);
void SaveFlashPosition(int32_t lonE5, int32_t latE5);
MapPoint GetFlashStartPosition();
void GetFlashStartPositionXY(int32_t& east, int32_t& north);
// The current block (0 or 1) and its record count, for tests.
int GetFlashCurrentBlock();
int GetFlashRecordCount();

// ---- Logger -------------------------------------------------------------------

// What the logger keeps between fixes: positions 50 m apart are logged,
// distances measured on a local metric grid re-centred every 10 km.
class PositionTrail final {
public:
    explicit PositionTrail(LastPositionStore store);
    // True when the fix was logged (valid and 50 m or more from the last
    // logged position).
    bool Offer(const GpsFix& fix);

private:
    void SetOrigin(MapPoint origin);
    LastPositionStore store_;
    MapPoint origin_;
    double metresPerUnit_[4] = {1, 0, 0, 1};
};

// The position logger thread, owned by whoever starts it (the application
// thread) and joined by Stop or the destructor: it waits for fixes with a
// bounded wait, so a stop is seen within a quarter second and the thread
// never outlives the receiver it reads.
class PositionLogger final {
public:
    PositionLogger(GpsReceiver* receiver, LastPositionStore store);
    ~PositionLogger();
    PositionLogger(const PositionLogger&) = delete;
    PositionLogger& operator=(const PositionLogger&) = delete;

    bool Start();
    void Stop();
    bool Running() const { return loop_.running(); }

private:
    void Run();

    GpsReceiver* receiver_;
    LastPositionStore store_;
    ServiceLoop loop_;
};

}  // namespace nav
