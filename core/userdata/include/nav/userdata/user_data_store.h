// The mirrored user-data store: four 64 KB records over the two save files
// (ext and bext), a one-range cache, and a writer thread that puts writes
// on the flash while the caller goes on. Every owner of remembered data
// keeps it as a framed block at a fixed place of a record pair; its saves
// (SaveBlock, UpdatePair) wait for their write so that they can say
// whether it was stored.
//
// Record i lives in file i mod 2 (0 ext, 1 bext) at (i / 2) x 64 KB.
// Records 0/1 and 2/3 are twin copies: even = primary, odd = backup.
//
// Threads: any thread may call Read, Write and the block helpers. Lock
// order: the update lock (block read-modify-write), then the store's
// lock, then gSaveFileLock. The writer thread takes the store's lock only
// for its state and gSaveFileLock while it writes.
//
// Test points: SetWriteHook lets a test stop the writer before or after
// any record it writes, to show what a power loss at that moment leaves
// in the files. Without a hook the writer pays one test of an empty
// function object per record.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nav/core/service_loop.h"
#include "nav/core/sys_helpers.h"
#include "nav/platform/sync.h"

namespace nav {

// The one lock around every access to the save files and the
// last-position files.
extern platform::CriticalSection gSaveFileLock;
void LockSaveFiles();
void UnlockSaveFiles();

class UserDataStore final {
public:
    static constexpr uint32_t kRecordSize = 0x10000;
    static constexpr int kRecordCount = 4;

    // Where the writer calls the write hook, for each record of a write
    // in order (the even record of a pair first).
    enum class WritePoint : uint8_t {
        // Nothing of the record is written yet. A hook that writes a prefix
        // of the bytes itself and then ends the process stands for a loss
        // inside the record's write.
        kBeforeRecord,
        // The record is written; for the first of a pair, its twin is not.
        kAfterRecord,
    };
    using WriteHook =
        std::function<void(WritePoint point, int record, std::span<const uint8_t> bytes)>;

    UserDataStore();
    // Writes a write that is still queued, then ends the writer thread and
    // closes the files.
    ~UserDataStore();
    UserDataStore(const UserDataStore&) = delete;
    UserDataStore& operator=(const UserDataStore&) = delete;

    uint32_t GetRecordSize() const { return kRecordSize; }
    // count on success, -1 on failure; fills count x record size bytes.
    int Read(int first, int count, void* destination);
    // count when queued, -1 when refused (no files, read-only). Returns
    // before anything reaches the flash. A write that then fails on the
    // files is logged, and its records leave the cache: reads answer what
    // the files hold, not what was asked to be stored.
    int Write(int first, int count, const void* source);
    // 1 when both files are gone (deleted or missing), else 0. The store
    // is unusable afterwards.
    int DeleteFiles(std::string_view primaryPath);
    // Opens both files (read-only where writing is refused) and starts the
    // writer thread. False when the primary file cannot be opened.
    bool Open(std::string_view primaryPath, std::string_view backupPath);

    // A test point: called on the writer thread, the save-file lock held.
    // Set before Open (the writer reads it without a lock).
    void SetWriteHook(WriteHook hook) { writeHook_ = std::move(hook); }

    bool IsReadOnly() const { return readOnly_; }
    bool IsOpen() const { return primary_ != kInvalidFileHandle; }

    // Puts `block` at `offset` of the even record and writes both twins in
    // one write. The read-modify-write runs under the update lock, so two
    // threads saving different blocks of one pair keep both changes.
    // Waits until the write has been put on the files (or failed there):
    // false when the even record cannot be read, or the write is refused
    // or fails.
    bool SaveBlock(int evenRecord, uint32_t offset, std::span<const uint8_t> block);

    // Runs fn on a copy of the even record (both records' worth: fn may
    // change the first half; it is then copied over the second) under the
    // update lock and writes the pair when fn answers true. True only when
    // both records reached the files.
    template <typename Fn>
    bool UpdatePair(int evenRecord, Fn&& fn);

    // Serialises block read-modify-writes; taken by SaveBlock, UpdatePair
    // and LoadBlock's repairs.
    platform::CriticalSection& UpdateLock() { return updateLock_; }

private:
    // Write that also hands out the write's ticket for WaitWritten.
    int QueueWrite(int first, int count, const void* source, uint64_t* ticket);
    // Waits for the write of the ticket to finish: true when every record
    // of it reached the files.
    bool WaitWritten(uint64_t ticket);
    void WriterLoop();
    // With the store's lock: a write is queued or being written.
    bool WriterBusy() const;
    // False when a record could not be put on the files (logged).
    bool WriteNow();
    bool ReadRecordsLocked(int first, int count);
    // Asks the writer thread to end and joins it; any thread but the writer.
    void StopWriter();
    void CloseFiles();

    // The writer thread and the store's lock. Run state: 0 idle, 1 a write
    // queued, 2 being written, 99 quit; the lock also guards the buffer.
    ServiceLoop loop_;
    platform::CriticalSection updateLock_;
    WriteHook writeHook_;
    FileHandle primary_ = kInvalidFileHandle;
    FileHandle backup_ = kInvalidFileHandle;
    bool readOnly_ = false;
    std::string backupPath_;
    int bufferFirst_ = 0;
    int bufferCount_ = 0;
    std::vector<uint8_t> buffer_;
    // Writes queued and finished so far (tickets), and how the last few
    // ended, for savers that wait for theirs.
    struct WriteOutcome {
        uint64_t ticket = 0;
        bool stored = false;
    };
    uint64_t queued_ = 0;
    uint64_t written_ = 0;
    std::array<WriteOutcome, 8> outcomes_{};
};

template <typename Fn>
bool UserDataStore::UpdatePair(int evenRecord, Fn&& fn) {
    platform::CsLock guard(updateLock_);
    std::vector<uint8_t> pair(2 * static_cast<size_t>(kRecordSize));
    if (Read(evenRecord, 1, pair.data()) != 1) return false;
    if (!fn(std::span<uint8_t>(pair.data(), kRecordSize))) return false;
    std::copy(pair.begin(), pair.begin() + kRecordSize, pair.begin() + kRecordSize);
    uint64_t ticket = 0;
    if (QueueWrite(evenRecord, 2, pair.data(), &ticket) != 2) return false;
    return WaitWritten(ticket);
}

// ---- Block framing -------------------------------------------------------
//
//   0  20  tag: 19 characters and a zero (compared as a zero-terminated text)
//  20   4  0x4B 0x4B 0x4B 0x4B
//  24   1  1
//  25   1  format version (10 current)
//  26 ...  content (list blocks: entry count at 26, entries from 30)
//  size-2  Crc16 of bytes 0..size-3, little-endian

inline constexpr size_t kBlockTagSize = 20;
inline constexpr size_t kBlockHeaderSize = 26;
inline constexpr uint8_t kBlockVersion = 10;
inline constexpr uint32_t kBlockMarker = 0x4B4B4B4Bu;

// Where the owners keep their blocks.
struct BlockPlace {
    int evenRecord;
    uint32_t offset;
    uint32_t size;
    const char* tag;
};
inline constexpr BlockPlace kHomeOfficeBlock{0, 0x0000, 8192, "NORVEL HOME OFFICE "};
inline constexpr BlockPlace kSettingsBlock{0, 0x2000, 8192, "NORVELCFG CONFIGURE"};
inline constexpr BlockPlace kPositionMemoBlock{0, 0x6000, 16384, "NORVELPOSITION MEMO"};
inline constexpr BlockPlace kRecentDestBlock{2, 0x0000, 8192, "NORVEL RECENT DESTN"};
inline constexpr BlockPlace kLastRouteBlock{2, 0x2000, 8192, "NORVEL RECENT PATH "};
inline constexpr BlockPlace kRecentSearchBlock{2, 0x4000, 8192, "NORVEL RECENT SEARC"};
inline constexpr BlockPlace kRoutePlanBlock{2, 0x6000, 16384, "NORVEL RECENT RPLAN"};
inline constexpr BlockPlace kOwnRouteBlock{2, 0xA000, 8192, "NORVEL OWN ROUTE   "};

// Writes tag, markers, 1 and the version into the head of the block and
// the CRC into its last two bytes. The block must hold at least 28 bytes.
void FrameBlock(std::span<uint8_t> block, std::string_view tag, uint8_t version = kBlockVersion);
// Recomputes only the CRC.
void SealBlock(std::span<uint8_t> block);

// Which versions an owner accepts: byte 24 must be 1 with byte 25 equal
// to the current version, or byte 25 must be one of `older` (byte 24 then
// unexamined).
struct BlockVersions {
    uint8_t current = kBlockVersion;
    std::span<const uint8_t> older{};
};

// The block's version when tag, markers, version and CRC hold, else -1.
int CheckBlockFrame(std::span<const uint8_t> block, std::string_view tag,
                    const BlockVersions& versions);

// The owners' load pattern: reads the even record and checks the block;
// when good, compares the odd copy and rewrites the odd record when it
// differs; when bad, the same the other way round. Fills `block` with the
// good copy and answers its version, or -1 when neither copy is good.
int LoadBlock(UserDataStore& store, const BlockPlace& place, const BlockVersions& versions,
              std::span<uint8_t> block);

// LoadBlock with the owner's own check of a copy (its version, or -1), for
// blocks whose older versions were sealed over a shorter length.
using BlockCheck = std::function<int(std::span<const uint8_t> copy)>;
int LoadBlockChecked(UserDataStore& store, const BlockPlace& place, const BlockCheck& check,
                     std::span<uint8_t> block);

}  // namespace nav
