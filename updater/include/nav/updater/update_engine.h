// Melvorn's update engine: finds the navigation device's storage card
// among the host's removable disks, reads its device record, compares the
// card's versions with the update package's, proves the package's data
// files with MD5, deletes the card's old program folder and copies the
// package onto the card on a worker thread, reporting through
// kvx1000_callback.
//
// On this host the engine's disks are the removable whole disks of
// /sys/block with 512-byte logical sectors (PhysicalDrive0..15 in name
// order), or image files given in their place; the card's "drive letter"
// is the mounted volume of the identified disk (or a card folder given with
// the images). Paths inside the package and on the card are relative and
// written with '/'.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nav::updater {

// ---- Platform kind ---------------------------------------------------------------------------

// 1 Windows 98, 2 Windows Me, 3 the NT family; 0 before CheckOSVersion.
extern int g_nOSKind;
extern int g_bIsNT;

// Decides the platform kind from a version (the host's stand-in for the
// Windows version: --os-version, 6.1 by default). On an unsupported
// version the message goes to `message` and the answer is 0.
int CheckOSVersion(int major, int minor, const std::function<void(const std::string&)>& message);
int GetOSKind();

// ---- Reporting -----------------------------------------------------------------------------------

// How the engine's steps talk to the dialog. Every status text is a
// printf-style format that the dialog formats once more. The copy worker
// calls these directly on its own thread: they must return without
// waiting for the thread that may be calling Stop (which waits for the
// worker), or the two wait for each other.
class kvx1000_callback {
public:
    virtual ~kvx1000_callback() = default;
    // The worker's end: 0 done, 1 stopped by the abort flag, -1 failed.
    virtual void OnFinish(int result) = 0;
    virtual void OnProgress(uint64_t done, uint64_t total) = 0;
    virtual void OnStatus(int line, const char* text) = 0;
};

// ---- Component table -----------------------------------------------------------------------------

struct ComponentEntry {
    static constexpr size_t kTextSize = 33;
    char path[kTextSize] = {};
    char packageRegion[kTextSize] = {};
    char cardRegion[kTextSize] = {};
    char packageVersion[kTextSize] = {};
    char cardVersion[kTextSize] = {};
    char md5sum[kTextSize] = {};
    uint64_t size = 0;
    int32_t needsUpdate = 0;
    int32_t present = 0;
};

inline constexpr int kComponentCount = 24;

// Rows of the component table (the constructor fills their paths).
enum ComponentRow : int {
    kRowProgram = 0, kRowProgramInf = 1, kRowBitmap = 2, kRowBitmapInf = 3, kRowBitmap800 = 4,
    kRowBitmap800Inf = 5, kRowString = 6, kRowStringInf = 7, kRowVoice = 8, kRowVoiceInf = 9,
    kRowFirstLibrary = 10, kRowLastLibrary = 14, kRowLogo = 15, kRowLogo800 = 16, kRowUpidb = 17,
    kRowMap = 18, kRowMapInf = 19, kRowPictures1 = 20, kRowPictures1Inf = 21, kRowPictures2 = 22,
    kRowPictures2Inf = 23,
};

// What the engine finds the host through; the dialog (or a test) fills it.
struct EngineHost {
    // Image files standing in for the disks (disk n = image n); empty: the
    // host's removable disks.
    std::vector<std::string> diskImages;
    // The card's volume when disks are images (its "drive letter").
    std::string cardRoot;
    // Where the host's disks are listed and opened (tests point them at a
    // tree of their own).
    std::string sysBlock = "/sys/block";
    std::string devDir = "/dev";
    std::string mountInfo = "/proc/self/mountinfo";
    // Message boxes of the engine; none: standard error. Like the status
    // texts, each is a printf-style format the host formats once more, so
    // a percent sign of a path inside it comes doubled.
    std::function<void(const std::string&)> message;
    // The engine's pauses (lock retries, the hand-back's wait, the slow
    // copy of the older systems), in milliseconds; tests scale them.
    std::function<void(int ms)> sleep;
    // Told of every package file the verification reads: its path, the
    // digest read ("" when it could not be read), the digest expected and
    // the verdict ("ok", "mismatch" or "unreadable").
    std::function<void(const std::string& path, const std::string& md5, const std::string& expected,
                       const char* verdict)>
        verified;
};

// The volumes a card could be on now: the mount points of the host's
// removable disks, or with images the card folder when it is there.
std::vector<std::string> RemovableVolumes(const EngineHost& host);

class CUpdateEngine {
public:
    CUpdateEngine();
    ~CUpdateEngine();
    CUpdateEngine(const CUpdateEngine&) = delete;
    CUpdateEngine& operator=(const CUpdateEngine&) = delete;

    EngineHost& host() { return host_; }

    // ---- Device search and identification ----
    void Reset();
    int FindDevice();
    int SearchDevice();
    // A read-only descriptor of disk n, or -1.
    int OpenDisk(int n);
    void CloseDisk(int handle);
    int64_t SeekDisk(int handle, int64_t offset, int origin);
    int64_t ReadDisk(int handle, void* buffer, int64_t bytes);
    // The disk's partition layout (a valid MBR with exactly four entries, no
    // extended or GPT-protective one) and its device record.
    int CheckSystem(int handle);
    int ReadSystemInfo(int handle, uint64_t endSector);
    // The 8 serial characters, or null without a device.
    const char* GetSerialText();
    // The identified disk's volume (its mount point, or the card folder
    // given with images); empty when none.
    std::string FindDriveLetter();
    // 1 when `root` is a volume of the identified disk (with images: the
    // card folder). A volume learned from an arrival may belong to another
    // removable disk; nothing may be written there.
    int IsDeviceVolume(const std::string& root);
    // Once a volume is chosen, that volume takes writes (on every system);
    // on the NT family the identified disk is not locked either.
    int IsWritable();

    // ---- Versions and verification ----
    int ReadInfFile(const std::string& path, char* version, size_t versionSize, char* md5sum, size_t md5Size,
                    char* region, size_t regionSize);
    int GetDBInfo();
    int GetUpdateDBInfo();
    int CheckVersion(int* resultCode);
    int VerifyUpdateData(kvx1000_callback* callback);
    int VerifyFile(const std::string& path, const char* expected);
    int GetFileLength(const std::string& path, uint64_t* size);
    int GetFolderSize(const std::string& path, uint64_t* size);

    // ---- Deleting, copying, handing the volume back ----
    int DeleteOldData(kvx1000_callback* callback);
    int DeleteFolder(const std::string& path, uint64_t* done);
    int StartUpdateThread(kvx1000_callback* callback);
    int UpdateProc();
    int CopyFolder(const std::string& rel, uint64_t* done);
    int CopyFileWithProgress(const std::string& destination, const std::string& source, uint64_t* done);
    int FinishUpdate();
    int ReleaseVolume();
    void Stop();

    // ---- Fields ----
    std::array<uint8_t, 512> deviceRecord{};
    char serialText[20] = {};
    // The package folder, ending in '/'.
    std::string packageFolder;
    int32_t found = 0;
    int32_t diskIndex = -1;
    // Where the device record was read: the end sector of the disk's fourth
    // partition entry, and the copy taken (1 front, 2 rear; 0 none).
    uint64_t endSector = 0;
    int32_t recordCopy = 0;
    // The card's volume; empty for none (the letter index 255).
    std::string volumeRoot;
    kvx1000_callback* callback = nullptr;
    std::atomic<int32_t> abort{0};
    std::thread worker;
    std::array<ComponentEntry, kComponentCount> components{};
    uint64_t totalBytes = 0;
    uint64_t oldDataSize = 0;

private:
    EngineHost host_;
    // Guards `worker` between the thread that starts or stops the copy and
    // the worker itself (which may call Stop from OnFinish), and keeps the
    // resets of two Stops apart.
    std::mutex workerMutex_;
    // The thread inside UpdateProc until it reports its end: a Stop from
    // one of its reports only raises the abort flag.
    std::thread::id copyRunningOn_;
};

}  // namespace nav::updater
