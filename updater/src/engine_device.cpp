// The engine as a whole (fields, construction, reset), the platform kind,
// and the search for the device's card among the host's disks.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "nav/updater/disk98.h"
#include "nav/updater/update_engine.h"

namespace nav::updater {

int g_nOSKind = 0;
int g_bIsNT = 0;

namespace {

namespace fs = std::filesystem;

// PhysicalDrive0 to PhysicalDrive15.
constexpr int kDevMaxDisks = 16;
constexpr int kDevSector = 512;
constexpr size_t kDevSerialOffset = 24;
constexpr size_t kDevSerialLength = 8;

// The card paths of the component table, relative to the card root and to
// the package folder.
constexpr const char* kDevComponentPaths[kComponentCount] = {
    "tavrin/app/tavrin.exe",
    "tavrin/app/tavrin.inf",
    "tavrin/app/bitmap.arc",
    "tavrin/app/bitmap.inf",
    "tavrin/app/bitmap.800.arc",
    "tavrin/app/bitmap.800.inf",
    "tavrin/app/string.arc",
    "tavrin/app/string.inf",
    "tavrin/app/voice.arc",
    "tavrin/app/voice.inf",
    "tavrin/app/nrvspeex.dll",
    "tavrin/app/nrvzlib.dll",
    "tavrin/app/nrvjpeg.dll",
    "tavrin/app/nrvlibpng.dll",
    "tavrin/app/gpstmc.dll",
    "logo.jpg",
    "logo.800.jpg",
    "upidb",
    "tavrin/db/navimap.zfs",
    "tavrin/db/navimap.inf",
    "tavrin/app/qumarimg.arc",
    "tavrin/app/qumarimg.inf",
    "tavrin/app/prumimg.arc",
    "tavrin/app/prumimg.inf",
};

// First line of a small sysfs attribute, without its line end.
std::string DevReadAttr(const fs::path& p) {
    std::ifstream in(p);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// The removable whole disks with 512-byte logical sectors, in name order:
// the host's PhysicalDrive0, 1, ...
std::vector<std::string> DevRemovableDisks(const EngineHost& host) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(host.sysBlock, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const fs::path dir = fs::path(host.sysBlock) / name;
        if (DevReadAttr(dir / "removable") != "1") continue;
        if (DevReadAttr(dir / "queue" / "logical_block_size") != "512") continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    if (names.size() > static_cast<size_t>(kDevMaxDisks)) names.resize(kDevMaxDisks);
    return names;
}

// The sysfs name of disk n (scanned disks only); empty when none.
std::string DevDiskName(const EngineHost& host, int n) {
    if (n < 0 || !host.diskImages.empty()) return {};
    const auto names = DevRemovableDisks(host);
    return static_cast<size_t>(n) < names.size() ? names[static_cast<size_t>(n)] : std::string();
}

uint32_t DevLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Reads exactly one sector at `offset`; false on a short or failed read.
bool DevReadSector(CUpdateEngine& engine, int handle, int64_t offset, uint8_t* out) {
    if (engine.SeekDisk(handle, offset, 0) != offset) return false;
    return engine.ReadDisk(handle, out, kDevSector) == kDevSector;
}

// mountinfo writes blanks, tabs, newlines and backslashes in paths as \ooo.
std::string DevUnescape(const std::string& s) {
    auto octal = [&](size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '7'; };
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            out.push_back(static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

}  // namespace

// ---- Host disks --------------------------------------------------------------------------------

std::string HostDiskPath(const EngineHost& host, int n) {
    if (n < 0) return {};
    if (!host.diskImages.empty()) {
        return static_cast<size_t>(n) < host.diskImages.size() ? host.diskImages[static_cast<size_t>(n)]
                                                               : std::string();
    }
    const std::string name = DevDiskName(host, n);
    return name.empty() ? std::string() : host.devDir + "/" + name;
}

int OpenHostDisk(const EngineHost& host, int n) {
    const std::string path = HostDiskPath(host, n);
    if (path.empty()) return -1;
    // Identification only reads: the card is never opened for writing here.
    int fd;
    do {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// ---- Platform kind -----------------------------------------------------------------------------

int CheckOSVersion(int major, int minor, const std::function<void(const std::string&)>& message) {
    g_nOSKind = 0;
    g_bIsNT = 0;
    if ((major == 6 && (minor == 0 || minor == 1)) || major == 5) {
        g_nOSKind = 3;
        g_bIsNT = 1;
        return 1;
    }
    if (major == 4 && minor == 10) {
        g_nOSKind = 1;
        return 1;
    }
    if (major == 4 && minor == 90) {
        g_nOSKind = 2;
        return 1;
    }
    char text[256];
    std::snprintf(text, sizeof text,
                  "This Program running only follow versions.\nWindows 98\nWindows me\nWindows 2000\nWindows xp\n"
                  "Windows 2003\nWindows Vista\nThis Windows Ver. [Major=%d, Mimor=%d]",
                  major, minor);
    if (message) {
        message(text);
    } else {
        std::fprintf(stderr, "%s\n", text);
    }
    return 0;
}

int GetOSKind() { return g_nOSKind; }

// ---- The engine --------------------------------------------------------------------------------

CUpdateEngine::CUpdateEngine() {
    for (int i = 0; i < kComponentCount; ++i) {
        std::snprintf(components[static_cast<size_t>(i)].path, ComponentEntry::kTextSize, "%s", kDevComponentPaths[i]);
    }
    Reset();
}

CUpdateEngine::~CUpdateEngine() {
    // The dialog stops the engine before it goes; a worker still attached
    // here would end the process with its handle, so it is stopped the
    // usual way instead.
    if (worker.joinable()) Stop();
    DestroyDisk98Ctrl();
}

void CUpdateEngine::Reset() {
    found = 0;
    diskIndex = -1;
    volumeRoot.clear();
    for (auto& c : components) c.needsUpdate = 0;
    for (int row : {kRowLogo, kRowLogo800, kRowUpidb, kRowPictures1Inf, kRowPictures2Inf}) {
        components[static_cast<size_t>(row)].present = 0;
    }
    totalBytes = 0;
    abort = 0;
    // The worker's handle is let go by Stop (joined, or detached on the
    // worker itself) before it resets the engine.
}

int CUpdateEngine::FindDevice() {
    if (found) return 0;
    return SearchDevice();
}

int CUpdateEngine::SearchDevice() {
    for (int n = 0; n < kDevMaxDisks; ++n) {
        const int handle = OpenDisk(n);
        if (handle < 0) continue;
        const int ok = CheckSystem(handle);
        CloseDisk(handle);
        if (ok) {
            diskIndex = n;
            found = 1;
            return 1;
        }
    }
    std::fputs("cannot found device !!\n", stderr);
    return 0;
}

int CUpdateEngine::OpenDisk(int n) {
    if (g_bIsNT) return OpenHostDisk(host_, n);
    return g_pDisk98 ? g_pDisk98->OpenDrive(n) : -1;
}

void CUpdateEngine::CloseDisk(int handle) {
    if (handle < 0) return;
    if (g_bIsNT) {
        close(handle);
    } else if (g_pDisk98) {
        g_pDisk98->CloseDrive(handle);
    }
}

int64_t CUpdateEngine::SeekDisk(int handle, int64_t offset, int origin) {
    if (origin < 0 || origin > 2) return -1;
    if (g_bIsNT) {
        static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
        const off_t pos = lseek(handle, static_cast<off_t>(offset), kWhence[origin]);
        return pos < 0 ? -1 : static_cast<int64_t>(pos);
    }
    return g_pDisk98 ? g_pDisk98->Seek(handle, offset, origin + 1) : -1;
}

int64_t CUpdateEngine::ReadDisk(int handle, void* buffer, int64_t bytes) {
    if (bytes < 0) return -1;
    if (g_bIsNT) {
        ssize_t n;
        do {
            n = read(handle, buffer, static_cast<size_t>(bytes));
        } while (n < 0 && errno == EINTR);
        return n < 0 ? -1 : static_cast<int64_t>(n);
    }
    int64_t got = 0;
    if (!g_pDisk98 || !g_pDisk98->Read(handle, buffer, bytes, &got)) return -1;
    return got;
}

int CUpdateEngine::CheckSystem(int handle) {
    // The older systems' sector reader opens any disk whose fourth entry is
    // not empty: the table is checked here on every system, so that no
    // other disk is ever taken for the card and written to.
    uint8_t mbr[kDevSector] = {};
    if (!DevReadSector(*this, handle, 0, mbr)) return 0;
    if (mbr[510] != 0x55 || mbr[511] != 0xAA) return 0;
    uint64_t end = 0;
    for (int i = 0; i < 4; ++i) {
        const uint8_t* e = mbr + 446 + 16 * i;
        const uint8_t type = e[4];
        const uint32_t start = DevLe32(e + 8);
        const uint32_t count = DevLe32(e + 12);
        // The card has exactly four primary partitions: an empty slot, an
        // extended partition (more entries behind it) or a GPT disk is not
        // the card.
        if (type == 0 || count == 0) return 0;
        if (type == 0x05 || type == 0x0F || type == 0x85 || type == 0xEE) return 0;
        // Cards past 4 GiB: the end is formed in 64 bits so that the rear
        // copy is looked for where it is, not at a wrapped position.
        if (i == 3) end = static_cast<uint64_t>(start) + count;
    }
    return ReadSystemInfo(handle, end);
}

int CUpdateEngine::ReadSystemInfo(int handle, uint64_t end) {
    std::array<uint8_t, kDevSector> front{};
    std::array<uint8_t, kDevSector> rear{};
    const bool frontOk = DevReadSector(*this, handle, kDevSector, front.data());
    bool rearOk = false;
    // A disk shorter than two sectors has no rear copy.
    if (end >= 2 && end - 2 <= static_cast<uint64_t>(INT64_MAX / kDevSector)) {
        rearOk = DevReadSector(*this, handle, static_cast<int64_t>((end - 2) * kDevSector), rear.data());
    }
    if (frontOk) {
        deviceRecord = front;
        recordCopy = 1;
    } else if (rearOk) {
        deviceRecord = rear;
        recordCopy = 2;
    } else {
        return 0;
    }
    endSector = end;
    return 1;
}

const char* CUpdateEngine::GetSerialText() {
    if (!found) return nullptr;
    std::memcpy(serialText, deviceRecord.data() + kDevSerialOffset, kDevSerialLength);
    serialText[kDevSerialLength] = '\0';
    return serialText;
}

namespace {

// The reachable mount points of a disk's own volume (the whole disk or one
// of its partitions mounted at its root), in mount-table order.
std::vector<std::string> DevMountsOfDisk(const EngineHost& host, const std::string& name) {
    std::vector<std::string> mounts;
    // The disk's own device number and those of its partitions.
    std::set<std::string> numbers;
    std::set<std::string> sources;
    const fs::path diskDir = fs::path(host.sysBlock) / name;
    auto addDevice = [&](const std::string& dev, const fs::path& dir) {
        const std::string number = DevReadAttr(dir / "dev");
        if (!number.empty()) numbers.insert(number);
        sources.insert(host.devDir + "/" + dev);
    };
    addDevice(name, diskDir);
    std::error_code ec;
    for (fs::directory_iterator it(diskDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string part = it->path().filename().string();
        if (part.rfind(name, 0) != 0 || part == name) continue;
        std::error_code probe;
        if (!fs::exists(it->path() / "partition", probe) && !fs::exists(it->path() / "dev", probe)) continue;
        addDevice(part, it->path());
    }

    std::ifstream in(host.mountInfo);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;) f.push_back(w);
        // id parent major:minor root mount-point options [optional...] - type source ...
        const auto dash = std::find(f.begin(), f.end(), "-");
        if (f.size() < 5 || dash == f.end() || dash - f.begin() < 6) continue;
        const std::string source = (f.end() - dash > 2) ? DevUnescape(*(dash + 2)) : std::string();
        if (!numbers.count(f[2]) && !sources.count(source)) continue;
        // A bind mount of a folder inside the card is not its volume.
        if (DevUnescape(f[3]) != "/") continue;
        const std::string mountPoint = DevUnescape(f[4]);
        // A mount that cannot be reached is passed over; a later mount of
        // the same card may still be.
        struct stat st {};
        if (stat(mountPoint.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        mounts.push_back(mountPoint);
    }
    return mounts;
}

}  // namespace

std::vector<std::string> RemovableVolumes(const EngineHost& host) {
    std::vector<std::string> volumes;
    if (!host.diskImages.empty()) {
        std::error_code ec;
        if (!host.cardRoot.empty() && fs::is_directory(host.cardRoot, ec)) volumes.push_back(host.cardRoot);
        return volumes;
    }
    for (const std::string& name : DevRemovableDisks(host)) {
        for (std::string& mount : DevMountsOfDisk(host, name)) {
            if (std::find(volumes.begin(), volumes.end(), mount) == volumes.end()) volumes.push_back(std::move(mount));
        }
    }
    return volumes;
}

std::string CUpdateEngine::FindDriveLetter() {
    if (!g_bIsNT || !found || diskIndex == -1) return {};
    if (!host_.diskImages.empty()) return host_.cardRoot;

    const std::string name = DevDiskName(host_, diskIndex);
    if (name.empty()) return {};
    const auto mounts = DevMountsOfDisk(host_, name);
    return mounts.empty() ? std::string() : mounts.front();
}

namespace {

// A mount point as written in different places ("/media/card/" and
// "/media/card" are one volume).
std::string DevSameVolume(const std::string& root) {
    std::string p = fs::path(root).lexically_normal().string();
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// The volume itself takes writes: a card that is not locked may still be
// mounted read-only, or its root be closed to this user.
bool DevVolumeWritable(const std::string& root) {
    struct statvfs vfs {};
    if (statvfs(root.c_str(), &vfs) != 0) return false;
    if ((vfs.f_flag & ST_RDONLY) != 0) return false;
    return access(root.c_str(), W_OK) == 0;
}

}  // namespace

int CUpdateEngine::IsDeviceVolume(const std::string& root) {
    if (!found || diskIndex == -1 || root.empty()) return 0;
    std::vector<std::string> volumes;
    if (!host_.diskImages.empty()) {
        if (!host_.cardRoot.empty()) volumes.push_back(host_.cardRoot);
    } else {
        // The older systems' reader opens the same host disks by the same
        // numbers, so the disk index names the disk on every kind.
        const std::string name = DevDiskName(host_, diskIndex);
        if (name.empty()) return 0;
        volumes = DevMountsOfDisk(host_, name);
    }
    const std::string wanted = DevSameVolume(root);
    for (const std::string& v : volumes) {
        if (DevSameVolume(v) == wanted) return 1;
    }
    return 0;
}

int CUpdateEngine::IsWritable() {
    if (!found) return 0;
    // What the update writes is the chosen volume, not the raw disk; it
    // does so on every system, while the lock can be read only on the NT
    // family.
    if (!volumeRoot.empty() && !DevVolumeWritable(volumeRoot)) return 0;
    if (!g_bIsNT) return 1;
    const int handle = OpenDisk(diskIndex);
    if (handle < 0) return 0;
    CloseDisk(handle);
    if (!host_.diskImages.empty()) {
        // An image stands for a card whose lock is its write permission.
        const std::string path = HostDiskPath(host_, diskIndex);
        const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return 0;
        close(fd);
    } else {
        const std::string name = DevDiskName(host_, diskIndex);
        if (name.empty()) return 0;
        if (DevReadAttr(fs::path(host_.sysBlock) / name / "ro") != "0") return 0;
    }
    return 1;
}

}  // namespace nav::updater
