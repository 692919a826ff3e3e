// The older systems' sector reader. On platform kinds 1 and 2 the engine
// reads the card's sectors through this reader instead of opening the disk
// itself: disks are numbered the BIOS way (0x80 + n), the disk's size is
// taken from the fourth entry of its partition table, seeks are clamped to
// the disk and only whole sectors are read. Here it reads the same disks as
// the engine (the image files or the removable disks of the host), so it is
// usable as soon as it exists.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "nav/updater/update_engine.h"

namespace nav::updater {

// The host's disk n (image n, or the n-th removable whole disk with
// 512-byte sectors) opened read-only; -1 when there is no such disk or it
// cannot be opened.
int OpenHostDisk(const EngineHost& host, int n);
// Where disk n is read from (the image, or /dev/<name>); empty when none.
std::string HostDiskPath(const EngineHost& host, int n);

class KpDisk98Ctrl {
public:
    static constexpr int kSectorSize = 512;

    explicit KpDisk98Ctrl(EngineHost host);
    virtual ~KpDisk98Ctrl();
    KpDisk98Ctrl(const KpDisk98Ctrl&) = delete;
    KpDisk98Ctrl& operator=(const KpDisk98Ctrl&) = delete;

    // No open disk: size 0, drive -1, position 0.
    void Init();
    // 1 when the reader is usable and `handle` is -1 or the open disk's.
    int IsOpen(int handle = -1) const;
    // Makes BIOS disk 0x80 + n the open disk; its handle, or -1 when sector
    // 0 cannot be read or the fourth partition entry is empty.
    int OpenDrive(int n);
    // Lets go of the open disk (the handle is no longer valid).
    void CloseDrive(int handle);
    // Origin 1 from sector 0, 2 from the current sector; the position is
    // kept within the disk. The byte position, or -1.
    int64_t Seek(int handle, int64_t offset, int origin);
    // Reads bytes / 512 whole sectors at the position (which stays where it
    // is) into `buffer`; 1 with `*read` set, or 0.
    int Read(int handle, void* buffer, int64_t bytes, int64_t* read);

    uint64_t diskSize() const { return diskSize_; }
    int drive() const { return drive_; }
    int64_t position() const { return position_; }

private:
    void Message(const char* text) const;

    EngineHost host_;
    int handle_ = -1;
    // Sectors of the open disk: the end of its fourth partition entry.
    uint64_t diskSize_ = 0;
    std::array<uint8_t, kSectorSize> sector0_{};
    int drive_ = -1;
    int64_t position_ = 0;
};

// The one reader of the older systems; null on the NT family.
extern KpDisk98Ctrl* g_pDisk98;

// On kinds 1 and 2 without a reader: creates it over `host`'s disks and
// answers whether it is usable; otherwise 1.
int CreateDisk98Ctrl(const EngineHost& host);
int DestroyDisk98Ctrl();

}  // namespace nav::updater
