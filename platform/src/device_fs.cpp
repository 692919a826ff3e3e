#include "nav/platform/device_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <deque>
#include <mutex>

namespace nav::platform {

namespace fs = std::filesystem;

namespace {

std::mutex gRootMutex;
fs::path gRoot;  // canonical, empty when unset

fs::path CurrentRoot() {
    std::lock_guard lk(gRootMutex);
    return gRoot;
}

char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    }
    return true;
}

// UTF-16 units the path needs on the device: one per code point, two for
// those beyond the basic plane (4-byte UTF-8 sequences).
size_t Utf16Units(std::string_view s) {
    size_t units = 0;
    for (unsigned char c : s) {
        if ((c & 0xC0) != 0x80) units += (c >= 0xF0) ? 2 : 1;
    }
    return units;
}

bool EntryExists(const fs::path& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

// The name in dir that equals want: exact first, else ignoring ASCII case,
// the byte-wise smallest among several.
std::optional<std::string> FindName(const fs::path& dir, const std::string& want) {
    if (EntryExists(dir / want)) return want;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* e = ::readdir(d)) {
        std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        if (EqualsIgnoringAsciiCase(name, want) && (!best || name < *best)) {
            best = std::string(name);
        }
    }
    ::closedir(d);
    return best;
}

bool IsInside(const fs::path& p, const fs::path& root) {
    auto pi = p.begin();
    for (auto ri = root.begin(); ri != root.end(); ++ri, ++pi) {
        if (pi == p.end() || *pi != *ri) return false;
    }
    return true;
}

// The existing entry's real location, when it lies inside the root.
ResolvedPath Confine(const fs::path& p, const fs::path& root) {
    std::error_code ec;
    fs::path real = fs::canonical(p, ec);
    if (ec) return {{}, EACCES};  // a symlink leading nowhere
    if (!IsInside(real, root)) return {{}, EACCES};
    return {real, 0};
}

// Splits a device path into its names, applying "." and "..". False when
// the path climbs above the root or holds a NUL byte.
bool SplitDevicePath(std::string_view path, std::vector<std::string>& parts, int& error) {
    if (path.find('\0') != std::string_view::npos) {
        error = EINVAL;
        return false;
    }
    if (Utf16Units(path) >= kMaxDevicePathUnits) {
        error = ENAMETOOLONG;
        return false;
    }
    size_t i = 0;
    while (i <= path.size()) {
        size_t end = path.find_first_of("\\/", i);
        if (end == std::string_view::npos) end = path.size();
        std::string_view name = path.substr(i, end - i);
        if (name == "..") {
            if (parts.empty()) {
                error = EACCES;
                return false;
            }
            parts.pop_back();
        } else if (!name.empty() && name != ".") {
            parts.emplace_back(name);
        }
        i = end + 1;
    }
    return true;
}

ResolvedPath ResolveImpl(std::string_view devicePath, bool forCreate) {
    fs::path root = CurrentRoot();
    if (root.empty()) return {{}, ENOENT};
    std::vector<std::string> parts;
    int error = 0;
    if (!SplitDevicePath(devicePath, parts, error)) return {{}, error};
    if (forCreate && parts.empty()) return {{}, EINVAL};

    fs::path host = root;
    for (size_t k = 0; k < parts.size(); ++k) {
        const bool last = k + 1 == parts.size();
        std::optional<std::string> found = FindName(host, parts[k]);
        if (!found) {
            if (!(forCreate && last)) return {{}, ENOENT};
            // A new file: its directory must still be inside the root.
            ResolvedPath dir = Confine(host, root);
            if (!dir.ok()) return dir;
            return {dir.host / parts[k], 0};
        }
        host /= *found;
    }
    return Confine(host, root);
}

// ---- Walking from the root's descriptor ----

std::atomic<void (*)(void*)> gWalkHook{nullptr};
std::atomic<void*> gWalkHookArg{nullptr};

// Symlinks one walk follows at most, as the host's own resolution does.
constexpr int kMaxLinks = 40;

// The name in the folder that equals want, as FindName does.
std::optional<std::string> FindNameAt(int dirFd, const std::string& want) {
    struct stat st;
    if (::fstatat(dirFd, want.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return want;
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return std::nullopt;
    DIR* d = ::fdopendir(listFd);
    if (!d) {
        ::close(listFd);
        return std::nullopt;
    }
    std::optional<std::string> best;
    while (const dirent* e = ::readdir(d)) {
        std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        if (EqualsIgnoringAsciiCase(name, want) && (!best || name < *best)) best = std::string(name);
    }
    ::closedir(d);
    return best;
}

// The names of a symlink's target relative to the root, or nothing when
// an absolute target lies outside it.
std::optional<std::vector<std::string>> RootRelative(const fs::path& target, const fs::path& root) {
    fs::path normal = target.lexically_normal();
    if (!IsInside(normal, root)) {
        // The root may be reached through other links (the root itself is
        // canonical); where the target really lies is then walked again.
        std::error_code ec;
        normal = fs::weakly_canonical(target, ec);
        if (ec || !IsInside(normal, root)) return std::nullopt;
    }
    std::vector<std::string> names;
    for (const fs::path& part : normal.lexically_relative(root)) {
        if (part != "." && !part.empty()) names.push_back(part.string());
    }
    return names;
}

// The folders of one walk, the root first; closes them at the end.
class FolderChain {
public:
    ~FolderChain() {
        for (int fd : fds_) ::close(fd);
    }
    bool OpenRoot(const fs::path& root) {
        const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        fds_.push_back(fd);
        return true;
    }
    int top() const { return fds_.back(); }
    void Push(int fd) { fds_.push_back(fd); }
    bool Pop() {
        if (fds_.size() <= 1) return false;
        ::close(fds_.back());
        fds_.pop_back();
        return true;
    }
    void BackToRoot() {
        while (Pop()) {
        }
    }

private:
    std::vector<int> fds_;
};

int Fail(int error) {
    errno = error;
    return -1;
}

void CallWalkHook() {
    if (void (*hook)(void*) = gWalkHook.load()) hook(gWalkHookArg.load());
}

int OpenWalk(std::string_view devicePath, int flags, mode_t mode) {
    const fs::path root = CurrentRoot();
    if (root.empty()) return Fail(ENOENT);
    std::vector<std::string> parts;
    int error = 0;
    if (!SplitDevicePath(devicePath, parts, error)) return Fail(error);
    const bool create = (flags & O_CREAT) != 0;
    if (create && parts.empty()) return Fail(EINVAL);
    FolderChain chain;
    if (!chain.OpenRoot(root)) return Fail(ENOENT);

    std::deque<std::string> names(parts.begin(), parts.end());
    int links = 0;
    bool lastFromLink = false;  // the last name comes from a symlink's target
    while (!names.empty()) {
        const std::string name = names.front();
        names.pop_front();
        const bool last = names.empty();
        if (name.empty() || name == ".") {
            if (last) return ::openat(chain.top(), ".", flags | O_NOFOLLOW | O_CLOEXEC, mode);
            continue;
        }
        if (name == "..") {  // only a symlink's target climbs
            if (!chain.Pop()) return Fail(EACCES);
            if (last) return ::openat(chain.top(), ".", flags | O_NOFOLLOW | O_CLOEXEC, mode);
            continue;
        }
        const std::optional<std::string> found = FindNameAt(chain.top(), name);
        CallWalkHook();
        if (!found) {
            if (!(create && last) || lastFromLink) return Fail(ENOENT);
            // A name planted meanwhile is not followed: O_NOFOLLOW refuses
            // a symlink, O_EXCL (when asked) an existing file.
            return ::openat(chain.top(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
        }
        const int fd = last ? ::openat(chain.top(), found->c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode)
                            : ::openat(chain.top(), found->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            if (last) return fd;
            chain.Push(fd);
            continue;
        }
        // Opening without following failed: a symlink (as found, or put
        // there since) is read and its target walked, anything else fails.
        const int openError = errno;
        struct stat st;
        if (::fstatat(chain.top(), found->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
            return Fail(openError);
        }
        if (++links > kMaxLinks) return Fail(ELOOP);
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlinkat(chain.top(), found->c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<size_t>(n) >= target.size()) return Fail(EACCES);
        target.resize(static_cast<size_t>(n));
        std::vector<std::string> next;
        if (target.front() == '/') {
            std::optional<std::vector<std::string>> inside = RootRelative(target, root);
            if (!inside) return Fail(EACCES);
            next = std::move(*inside);
            chain.BackToRoot();
        } else {
            for (const fs::path& part : fs::path(target)) next.push_back(part.string());
        }
        if (last) lastFromLink = true;
        names.insert(names.begin(), next.begin(), next.end());
        if (names.empty()) return ::openat(chain.top(), ".", flags | O_NOFOLLOW | O_CLOEXEC, mode);
    }
    // The root itself.
    return ::openat(chain.top(), ".", flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

}  // namespace

bool DeviceFs::SetRoot(const fs::path& hostDir) {
    std::error_code ec;
    fs::path real = fs::canonical(hostDir, ec);
    if (ec || !fs::is_directory(real, ec)) return false;
    std::lock_guard lk(gRootMutex);
    gRoot = std::move(real);
    return true;
}

void DeviceFs::ClearRoot() {
    std::lock_guard lk(gRootMutex);
    gRoot.clear();
}

fs::path DeviceFs::GetRoot() {
    return CurrentRoot();
}

ResolvedPath DeviceFs::Resolve(std::string_view devicePath) {
    return ResolveImpl(devicePath, false);
}

ResolvedPath DeviceFs::ResolveForCreate(std::string_view devicePath) {
    return ResolveImpl(devicePath, true);
}

int DeviceFs::OpenFile(std::string_view devicePath, int flags, unsigned mode) {
    return OpenWalk(devicePath, flags, static_cast<mode_t>(mode));
}

void DeviceFs::SetWalkHookForTest(void (*hook)(void* arg), void* arg) {
    gWalkHookArg.store(arg);
    gWalkHook.store(hook);
}

std::optional<std::vector<DeviceDirEntry>> DeviceFs::ListDirectory(std::string_view devicePath) {
    ResolvedPath dir = Resolve(devicePath);
    if (!dir.ok()) return std::nullopt;
    fs::path root = CurrentRoot();
    DIR* d = ::opendir(dir.host.c_str());
    if (!d) return std::nullopt;
    std::vector<DeviceDirEntry> out;
    while (const dirent* e = ::readdir(d)) {
        std::string name(e->d_name);
        if (name == "." || name == "..") continue;
        // Follow symlinks that stay inside; the others could not be opened.
        if (!Confine(dir.host / name, root).ok()) continue;
        struct stat st;
        if (::stat((dir.host / name).c_str(), &st) != 0) continue;
        DeviceDirEntry entry;
        entry.name = std::move(name);
        entry.isDirectory = S_ISDIR(st.st_mode);
        entry.sizeBytes = entry.isDirectory ? 0 : static_cast<uint64_t>(st.st_size);
        struct stat lst;
        entry.isSymlink = ::lstat((dir.host / entry.name).c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
        out.push_back(std::move(entry));
    }
    ::closedir(d);
    std::sort(out.begin(), out.end(),
              [](const DeviceDirEntry& a, const DeviceDirEntry& b) { return a.name < b.name; });
    return out;
}

}  // namespace nav::platform
