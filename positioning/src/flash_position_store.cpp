// The flash store of the last position on the host's flash driver "SFL1:".
//
// The driver is stood in for by an image file "\SFL1" in the device root:
// four equal blocks (the image size / 4), answering the driver's two
// device controls: 0xFF5C3794 (block size) and 0xFF5C3798 (erase block).
// Records are read and written at block x size + offset, as on the host.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "nav/core/byte_reader.h"
#include "nav/core/sys_helpers.h"
#include "nav/positioning/positioning_config.h"
#include "nav/mapdb/geodesy.h"
#include "nav/positioning/last_position.h"
#include "last_position_internal.h"

namespace nav {

namespace {

constexpr const char* kFlashImagePath = "\\SFL1";
constexpr uint32_t kIoctlBlockSize = 0xFF5C3794u;
constexpr uint32_t kIoctlEraseBlock = 0xFF5C3798u;
constexpr int kImageBlocks = 4;
// Blocks are read and erased in pieces of this size (a whole number of
// records): a block may be as large as 4 GiB.
constexpr uint32_t kChunkBytes = 4096;
static_assert(kChunkBytes % kFlashRecordSize == 0);

class FlashDriver {
public:
    bool Open() {
        handle_ = FileOpen(kFlashImagePath, kGenericRead | kGenericWrite,
                           kFileShareRead | kFileShareWrite, kOpenExisting, kFileAttributeNormal);
        if (handle_ == kInvalidFileHandle) return false;
        const int64_t size = FileSeek(handle_, 0, kFileEnd);
        const int64_t block = size > 0 ? size / kImageBlocks : 0;
        // The driver answers a block size in 32 bits: an image with larger
        // blocks gets no answer rather than a size cut to 32 bits.
        blockBytes_ = block <= int64_t{0xFFFFFFFF} ? static_cast<uint32_t>(block) : 0;
        return true;
    }
    void Close() {
        if (handle_ != kInvalidFileHandle) FileClose(handle_);
        handle_ = kInvalidFileHandle;
    }
    bool IsOpen() const { return handle_ != kInvalidFileHandle; }

    // The driver's device control: false when it does not answer.
    bool IoControl(uint32_t code, uint32_t block, uint32_t* out) {
        if (handle_ == kInvalidFileHandle || block >= kImageBlocks || blockBytes_ == 0) return false;
        if (code == kIoctlBlockSize) {
            *out = blockBytes_;
            return true;
        }
        if (code == kIoctlEraseBlock) {
            uint8_t blank[kChunkBytes];
            std::memset(blank, 0xFF, sizeof blank);
            const int64_t at = static_cast<int64_t>(block) * blockBytes_;
            if (FileSeek(handle_, at, kFileBegin) != at) return false;
            for (uint32_t done = 0; done < blockBytes_;) {
                const uint32_t n = std::min<uint32_t>(kChunkBytes, blockBytes_ - done);
                if (FileWrite(handle_, blank, n) != n) return false;
                done += n;
            }
            return true;
        }
        return false;
    }
    bool ReadAt(int64_t at, void* out, uint32_t n) {
        return FileSeek(handle_, at, kFileBegin) == at && FileRead(handle_, out, n) == n;
    }
    bool WriteAt(int64_t at, const void* data, uint32_t n) {
        return FileSeek(handle_, at, kFileBegin) == at && FileWrite(handle_, data, n) == n;
    }

private:
    FileHandle handle_ = kInvalidFileHandle;
    uint32_t blockBytes_ = 0;
};

struct FlashState {
    std::recursive_mutex lock;
    FlashDriver driver;
    bool open = false;
    uint32_t blockSize = 0;
    int current = 0;  // 0 = driver block 2, 1 = block 3
    int count = 0;
    MapPoint lastLogged;
};
FlashState gFlash;

int64_t BlockOffset(int block) {
    return static_cast<int64_t>(kFlashFirstBlock + block) * gFlash.blockSize;
}

int32_t SignExtend28(uint32_t v) {
    v &= 0x0FFFFFFFu;
    return (v & 0x08000000u) ? static_cast<int32_t>(v) - (1 << 28) : static_cast<int32_t>(v);
}

}  // namespace

void EncodeFlashRecord(int32_t lonE5, int32_t latE5, uint8_t out[kFlashRecordSize]) {
    const uint32_t x = static_cast<uint32_t>(lonE5);
    const uint32_t y = static_cast<uint32_t>(latE5);
    out[0] = static_cast<uint8_t>(x);
    out[1] = static_cast<uint8_t>(x >> 8);
    out[2] = static_cast<uint8_t>(x >> 16);
    out[3] = static_cast<uint8_t>(y);
    out[4] = static_cast<uint8_t>(y >> 8);
    out[5] = static_cast<uint8_t>(y >> 16);
    out[6] = static_cast<uint8_t>(((x >> 24) & 0x0F) | (((y >> 24) & 0x0F) << 4));
    out[7] = static_cast<uint8_t>(7 * out[0]);
}

// Record: u24 low bits of x, u24 low bits of y, the top nibbles of x
// (bits 0-3) and y (4-7), and 7 x byte 0 as a check.
bool DecodeFlashRecord(const uint8_t rec[kFlashRecordSize], int32_t* lonE5, int32_t* latE5) {
    ByteReader r(rec, kFlashRecordSize);
    const uint32_t xLow = r.u24le();
    const uint32_t yLow = r.u24le();
    const uint32_t high = r.u8();
    if (r.u8() != static_cast<uint8_t>(7 * (xLow & 0xFF))) return false;
    *lonE5 = SignExtend28(xLow | ((high & 0x0Fu) << 24));
    *latE5 = SignExtend28(yLow | ((high >> 4) << 24));
    return true;
}

bool OpenFlashStore() {
    std::lock_guard guard(gFlash.lock);
    if (gFlash.open) return true;
    if (!gFlash.driver.Open()) {
        LogLastError("SFL1:");
        return false;
    }
    uint32_t a = 0, b = 0;
    if (!gFlash.driver.IoControl(kIoctlBlockSize, kFlashFirstBlock, &a) ||
        !gFlash.driver.IoControl(kIoctlBlockSize, kFlashFirstBlock + 1, &b) || a != b ||
        a < kFlashRecordSize) {
        gFlash.driver.Close();
        return false;
    }
    gFlash.blockSize = a;
    gFlash.open = true;
    return true;
}

void CloseFlashStore() {
    std::lock_guard guard(gFlash.lock);
    gFlash.driver.Close();
    gFlash.open = false;
    gFlash.blockSize = 0;
    gFlash.current = 0;
    gFlash.count = 0;
}

bool EraseFlashBlock(int block) {
    std::lock_guard guard(gFlash.lock);
    if (!gFlash.open || block < 0 || block > 1) return false;
    uint32_t unused = 0;
    return gFlash.driver.IoControl(kIoctlEraseBlock, static_cast<uint32_t>(kFlashFirstBlock + block),
                                   &unused);
}

int ReadFlashBlock(int block, int32_t* lonE5, int32_t* latE5) {
    std::lock_guard guard(gFlash.lock);
    *lonE5 = 0;
    *latE5 = 0;
    if (!gFlash.open || block < 0 || block > 1) return -1;
    // Records from the start of the block while they decode, then bytes
    // not yet written (0xFF) to its end; read piece by piece.
    const uint32_t size = gFlash.blockSize;
    const uint32_t capacity = size / kFlashRecordSize;
    uint8_t piece[kChunkBytes];
    uint32_t n = 0;
    bool decoding = true;
    for (uint32_t at = 0; at < size;) {
        const uint32_t length = std::min<uint32_t>(kChunkBytes, size - at);
        if (!gFlash.driver.ReadAt(BlockOffset(block) + at, piece, length)) return -1;
        uint32_t i = 0;
        for (; decoding && i + kFlashRecordSize <= length; i += kFlashRecordSize) {
            int32_t x = 0, y = 0;
            if (!DecodeFlashRecord(piece + i, &x, &y)) {
                decoding = false;
                break;
            }
            *lonE5 = x;
            *latE5 = y;
            if (++n == capacity) return static_cast<int>(n);
        }
        for (; i < length; ++i) {
            if (piece[i] != 0xFF) return n == 0 ? -3 : 0;
        }
        at += length;
    }
    return n == 0 ? -2 : static_cast<int>(n);
}

int WriteFlashRecord(int block, uint32_t offset, int32_t lonE5, int32_t latE5) {
    std::lock_guard guard(gFlash.lock);
    if (!gFlash.open || block < 0 || block > 1 || offset + kFlashRecordSize > gFlash.blockSize) {
        return 0;
    }
    uint8_t rec[kFlashRecordSize];
    EncodeFlashRecord(lonE5, latE5, rec);
    return gFlash.driver.WriteAt(BlockOffset(block) + offset, rec, kFlashRecordSize) ? 1 : 0;
}

int LoadFlashPosition(int32_t* lonE5, int32_t* latE5) {
    std::lock_guard guard(gFlash.lock);
    int32_t x[2] = {0, 0}, y[2] = {0, 0};
    const int r2 = ReadFlashBlock(0, &x[0], &y[0]);
    const int r3 = ReadFlashBlock(1, &x[1], &y[1]);
    const bool pick3 = (r2 < 0 && r3 >= 0) || (r2 == 0 && r3 > 0) || (r2 > 0 && r3 > 0 && r3 < r2);
    const int chosen = pick3 ? 1 : 0;
    const int other = 1 - chosen;
    const int rc = pick3 ? r3 : r2;
    const int ro = pick3 ? r2 : r3;
    int found = 0;
    if (rc >= 0) {
        *lonE5 = x[chosen];
        *latE5 = y[chosen];
        found = 1;
    }
    if (ro != -2) EraseFlashBlock(other);
    if (rc > 0) {
        gFlash.current = chosen;
        gFlash.count = rc;
    } else {
        gFlash.current = other;
        gFlash.count = 0;
        if (rc == 0 && WriteFlashRecord(other, 0, x[chosen], y[chosen]) == 1) gFlash.count = 1;
        EraseFlashBlock(chosen);
    }
    return found;
}

void SaveFlashPosition(int32_t lonE5, int32_t latE5) {
    std::lock_guard guard(gFlash.lock);
    if (!gFlash.open) {
        if (!OpenFlashStore()) return;
        int32_t x = 0, y = 0;
        LoadFlashPosition(&x, &y);
    }
    const int capacity = static_cast<int>(gFlash.blockSize / kFlashRecordSize);
    if (gFlash.count < capacity) {
        if (WriteFlashRecord(gFlash.current, static_cast<uint32_t>(gFlash.count * kFlashRecordSize),
                             lonE5, latE5) == 1) {
            ++gFlash.count;
        }
        return;
    }
    // Full: the record starts the other block before this one is erased,
    // so one block always holds a position.
    const int other = 1 - gFlash.current;
    WriteFlashRecord(other, 0, lonE5, latE5);
    EraseFlashBlock(gFlash.current);
    gFlash.current = other;
    gFlash.count = 1;
}

MapPoint GetFlashStartPosition() {
    std::lock_guard guard(gFlash.lock);
    MapPoint p;
    DegreesToMap(Cfg().mapDefaultX, Cfg().mapDefaultY, &p);
    int32_t x = 0, y = 0;
    if (OpenFlashStore() && LoadFlashPosition(&x, &y) == 1) {
        const double lon = x / 1e5;
        const double lat = y / 1e5;
        if (lon > Cfg().mapMinX && lon < Cfg().mapMaxX && lat > Cfg().mapMinY && lat < Cfg().mapMaxY) {
            DegreesToMap(lon, lat, &p);
        }
    }
    gFlash.lastLogged = p;
    return p;
}

void GetFlashStartPositionXY(int32_t& east, int32_t& north) {
    const MapPoint p = GetFlashStartPosition();
    east = p.x;
    north = p.y;
}

MapPoint GetFlashLastLogged() {
    std::lock_guard guard(gFlash.lock);
    return gFlash.lastLogged;
}

void SetFlashLastLogged(MapPoint point) {
    std::lock_guard guard(gFlash.lock);
    gFlash.lastLogged = point;
}

int GetFlashCurrentBlock() {
    std::lock_guard guard(gFlash.lock);
    return gFlash.current;
}

int GetFlashRecordCount() {
    std::lock_guard guard(gFlash.lock);
    return gFlash.count;
}

}  // namespace nav
