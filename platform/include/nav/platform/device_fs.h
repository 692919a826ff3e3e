// The device's file system on the host: the one place where device paths
// become host paths.
//
// A host directory stands for the device root "\". Device paths use
// backslashes ("\tavrin\app\voice.arc"); forward slashes are accepted too,
// and a path without a leading separator is taken from the root as well
// (the device has no current directory). Names resolve case-insensitively
// as on a FAT card: each component is taken as written when it exists,
// else the directory is scanned for a name equal to it ignoring ASCII case
// (the byte-wise smallest one when several are). Nothing outside the root
// is ever reached: ".." above the root, symlinks leading out and NUL bytes
// are refused. Files are opened with OpenFile, which walks the path from a
// descriptor of the root rather than opening a resolved host path by name,
// so a folder swapped for a symlink meanwhile cannot lead out either.
//
// Thread-safe: the root may be changed while other threads resolve paths;
// each call sees one root.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nav::platform {

// Device paths are at most this many UTF-16 units on the device, the
// terminating zero included.
inline constexpr size_t kMaxDevicePathUnits = 260;

struct ResolvedPath {
    std::filesystem::path host;  // valid only when error is 0
    int error = 0;               // errno value: ENOENT, EACCES, EINVAL, ENAMETOOLONG
    bool ok() const { return error == 0; }
};

struct DeviceDirEntry {
    std::string name;  // as stored on the host
    bool isDirectory = false;
    uint64_t sizeBytes = 0;  // 0 for directories
    bool isSymlink = false;  // the entry itself is a link (isDirectory tells its target)
};

class DeviceFs final {
public:
    DeviceFs() = delete;

    // Makes an existing host directory the device root. False (root
    // unchanged) when it is not a directory.
    static bool SetRoot(const std::filesystem::path& hostDir);
    // Back to no root: every path fails with ENOENT.
    static void ClearRoot();
    // The canonical host root, empty when none is set.
    static std::filesystem::path GetRoot();

    // The host path of an existing file or directory.
    static ResolvedPath Resolve(std::string_view devicePath);
    // The host path to create a file at: the parent must exist (resolved
    // case-insensitively); an entry that already matches the last name
    // ignoring case is reused, otherwise the name is kept as given.
    static ResolvedPath ResolveForCreate(std::string_view devicePath);

    // Opens the file at a device path: the path is walked name by name
    // from a descriptor of the root, each name looked up as Resolve does
    // and opened relative to its folder's descriptor without following a
    // symlink; a symlink met on the way is read and its target walked the
    // same way (from the root when absolute), so every step stays inside.
    // flags are open(2) flags (O_NOFOLLOW and O_CLOEXEC are added); with
    // O_CREAT a missing last name is created, as given, in its folder
    // (not through a symlink). A descriptor the caller closes, or -1 with
    // errno: ENOENT, EACCES, EINVAL, ENAMETOOLONG, ELOOP or the open's.
    static int OpenFile(std::string_view devicePath, int flags, unsigned mode = 0644);

    // Tests only: called before each name of an OpenFile walk is opened,
    // so that a test can change the tree at the worst moment. Null clears.
    static void SetWalkHookForTest(void (*hook)(void* arg), void* arg);

    // The entries of a device directory sorted by name (byte order),
    // without "." and "..", and without symlinks that lead out of the
    // root or nowhere. Empty optional when the directory does not
    // resolve or cannot be read.
    static std::optional<std::vector<DeviceDirEntry>> ListDirectory(std::string_view devicePath);
};

}  // namespace nav::platform
