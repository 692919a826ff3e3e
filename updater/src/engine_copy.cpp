// The update's writing half: deleting the card's old program folder,
// copying the package onto the card on a worker thread with progress, and
// handing the card's file system back flushed (and unmounted where the
// process may).
#include "nav/updater/update_engine.h"

#include "nav/updater/md5_digest.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace nav::updater {

namespace {

namespace fs = std::filesystem;

constexpr size_t kCopyPieceBytes = 65536;
// Progress is reported after this many pieces (and at each file's start
// and end).
constexpr int kCopyReportPieces = 5;
// The older systems' USB stacks fall behind on long writes: a pause after
// this many bytes.
constexpr uint64_t kCopySlowPauseBytes = 262144;
constexpr int kCopySlowPauseMs = 1000;
constexpr int kCopyHandBackWaitMs = 5000;
constexpr int kCopyUnmountTries = 20;
constexpr int kCopyUnmountRetryMs = 500;

bool copyIsOlderSystem() { return g_nOSKind == 1 || g_nOSKind == 2; }

// Whole percent of done in total, in 64 bits: the old program folder can
// be empty and files can be smaller than 100 bytes.
int copyPercent(uint64_t done, uint64_t total) {
    if (total == 0 || done >= total) return 100;
    if (total > UINT64_MAX / 100) return static_cast<int>(done / (total / 100));
    return static_cast<int>(done * 100 / total);
}

void copyStatus(kvx1000_callback* callback, int line, const char* text) {
    if (callback != nullptr) callback->OnStatus(line, text);
}

// "<word> <n>%%": the dialog formats the text once more, so the doubled
// sign shows as one.
void copyReportProgress(kvx1000_callback* callback, const char* word, uint64_t done, uint64_t total) {
    if (callback == nullptr) return;
    char text[64];
    std::snprintf(text, sizeof text, "%s %d%%%%", word, copyPercent(done, total));
    callback->OnStatus(1, text);
    callback->OnProgress(done, total);
}

void copySleep(EngineHost& host, int ms) {
    if (host.sleep) {
        host.sleep(ms);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

// A file without its owner's write permission is the card's read-only
// file: it gets the permission back so it can be replaced. Folders keep
// theirs.
void copyClearReadOnly(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    if ((st.st_mode & S_IWUSR) == 0) ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);
}

// A folder that exists afterwards (one already there counts).
bool copyEnsureFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    if (errno != EEXIST) return false;
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct CopyEntry {
    std::string name;
    bool folder = false;
};

bool copyIsCompanion(const std::string& name) {
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".inf") == 0;
}

// The entries of a folder in a fixed order, each folder's companions
// (".inf") after its other files: a companion vouches for its data file,
// so a run cut short leaves the part looking outdated rather than current.
std::optional<std::vector<CopyEntry>> copyListFolder(const std::string& path) {
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec) return std::nullopt;
    std::vector<CopyEntry> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return std::nullopt;
        std::error_code typeError;
        entries.push_back({it->path().filename().string(), it->is_directory(typeError)});
    }
    if (ec) return std::nullopt;
    std::sort(entries.begin(), entries.end(), [](const CopyEntry& a, const CopyEntry& b) {
        const bool ai = !a.folder && copyIsCompanion(a.name);
        const bool bi = !b.folder && copyIsCompanion(b.name);
        if (ai != bi) return bi;
        return a.name < b.name;
    });
    return entries;
}

bool copyOpensForReading(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular;
}

// Every file below a package folder opens for reading (its subfolders
// can be listed).
bool copyTreeOpens(const std::string& folder) {
    const auto entries = copyListFolder(folder);
    if (!entries) return false;
    for (const CopyEntry& e : *entries) {
        const std::string full = folder + "/" + e.name;
        if (e.folder ? !copyTreeOpens(full) : !copyOpensForReading(full)) return false;
    }
    return true;
}

// The regular files lying directly in a folder (the card takes no
// subfolders of it).
std::optional<std::vector<std::string>> copyFlatFiles(const std::string& folder) {
    const auto entries = copyListFolder(folder);
    if (!entries) return std::nullopt;
    std::vector<std::string> files;
    for (const CopyEntry& e : *entries) {
        std::error_code ec;
        if (!e.folder && fs::is_regular_file(folder + "/" + e.name, ec)) files.push_back(e.name);
    }
    return files;
}

std::optional<std::string> copyDigestOfFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    MD5 md5;
    std::vector<uint8_t> buffer(kCopyPieceBytes);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        md5.update(buffer.data(), static_cast<size_t>(n));
    }
    ::close(fd);
    md5.finalize();
    return md5.hex_digest();
}

// The data rows proven by the package check, with their companions and
// the condition under which they were proven.
struct CopyVerifiedRow {
    int data;
    int companion;
    int presentRow;  // -1: no presence condition
};
constexpr CopyVerifiedRow kCopyVerifiedRows[] = {
    {kRowProgram, kRowProgramInf, -1},     {kRowBitmap, kRowBitmapInf, -1},
    {kRowBitmap800, kRowBitmap800Inf, -1}, {kRowString, kRowStringInf, -1},
    {kRowVoice, kRowVoiceInf, -1},         {kRowMap, kRowMapInf, -1},
    {kRowPictures1, kRowPictures1Inf, kRowPictures1Inf},
    {kRowPictures2, kRowPictures2Inf, kRowPictures2Inf},
};

}  // namespace

// ---- Deleting ---------------------------------------------------------------------------------

int CUpdateEngine::DeleteOldData(kvx1000_callback* cb) {
    {
        std::lock_guard<std::mutex> lock(workerMutex_);
        if (worker.joinable()) return 0;
    }
    callback = cb;
    if (volumeRoot.empty() || packageFolder.empty()) return 0;

    // The old program goes only once everything that replaces it can be
    // read: a package that cannot be copied leaves the device as it was.
    const std::string package = packageFolder;
    if (!copyTreeOpens(package + "tavrin/app")) return 0;
    for (int row : {static_cast<int>(kRowLogo), static_cast<int>(kRowLogo800)}) {
        const ComponentEntry& e = components[row];
        if (e.needsUpdate && e.present && !copyOpensForReading(package + e.path)) return 0;
    }
    if (components[kRowUpidb].present) {
        const std::string upidb = package + components[kRowUpidb].path;
        const auto files = copyFlatFiles(upidb);
        if (!files) return 0;
        for (const std::string& name : *files) {
            if (!copyOpensForReading(upidb + "/" + name)) return 0;
        }
    }
    if (components[kRowMap].needsUpdate) {
        if (!copyOpensForReading(package + components[kRowMap].path) ||
            !copyOpensForReading(package + components[kRowMapInf].path)) {
            return 0;
        }
    }

    const std::string cardApp = volumeRoot + "/tavrin/app";
    uint64_t size = 0;
    GetFolderSize(cardApp, &size);
    oldDataSize = size;
    copyStatus(callback, 2, "Deleting old data.");
    uint64_t done = 0;
    DeleteFolder(cardApp, &done);  // what stays is written over
    return 1;
}

int CUpdateEngine::DeleteFolder(const std::string& path, uint64_t* done) {
    if (path.size() < 7) return 0;
    copyReportProgress(callback, "Deleted", *done, oldDataSize);
    const auto entries = copyListFolder(path);
    if (!entries) return 0;
    for (const CopyEntry& e : *entries) {
        const std::string full = path + "/" + e.name;
        struct stat st {};
        if (::lstat(full.c_str(), &st) != 0) continue;
        // A link is removed, never followed: its target is not the card's.
        if (S_ISDIR(st.st_mode)) {
            DeleteFolder(full, done);
            continue;
        }
        copyClearReadOnly(full);
        ::unlink(full.c_str());
        if (S_ISREG(st.st_mode)) *done += static_cast<uint64_t>(st.st_size);
        copyReportProgress(callback, "Deleted", *done, oldDataSize);
    }
    if (::rmdir(path.c_str()) != 0) return 0;
    copyReportProgress(callback, "Deleted", *done, oldDataSize);
    return 1;
}

// ---- The worker ---------------------------------------------------------------------------------

int CUpdateEngine::StartUpdateThread(kvx1000_callback* cb) {
    std::lock_guard<std::mutex> lock(workerMutex_);
    if (worker.joinable()) return 0;
    callback = cb;
    try {
        // Holding the lock until `worker` is set keeps a Stop from the
        // worker's first report from seeing an empty field.
        worker = std::thread([this] { UpdateProc(); });
    } catch (const std::system_error&) {
        return 0;
    }
    return 1;
}

int CUpdateEngine::UpdateProc() {
    {
        std::lock_guard<std::mutex> lock(workerMutex_);
        copyRunningOn_ = std::this_thread::get_id();
    }
    kvx1000_callback* const cb = callback;
    const std::string package = packageFolder;
    const std::string card = volumeRoot;

    const auto finish = [&](int result) {
        {
            std::lock_guard<std::mutex> lock(workerMutex_);
            copyRunningOn_ = std::thread::id();
        }
        // Nothing of the engine is touched after this report: the
        // receiver may stop and reset the engine, or destroy it.
        if (cb != nullptr) cb->OnFinish(result);
        return result;
    };

    if (card.empty()) return finish(-1);
    if (!copyEnsureFolder(card + "/tavrin") || !copyEnsureFolder(card + "/tavrin/app")) return finish(-1);

    uint64_t done = 0;
    if (!CopyFolder("tavrin/app", &done)) return finish(-1);

    for (int row : {static_cast<int>(kRowLogo), static_cast<int>(kRowLogo800)}) {
        if (abort.load() != 0) break;
        const ComponentEntry& e = components[row];
        if (!e.needsUpdate || !e.present) continue;
        copyStatus(cb, 2, "Do not disconnect.");
        if (!CopyFileWithProgress(card + "/" + e.path, package + e.path, &done)) return finish(-1);
    }

    if (abort.load() == 0 && components[kRowUpidb].present) {
        copyStatus(cb, 2, "Do not disconnect.");
        const std::string rel = components[kRowUpidb].path;
        // Only the files lying directly in the folder belong on the card;
        // a subfolder there is left behind rather than failing the run.
        const auto files = copyFlatFiles(package + rel);
        if (!files || !copyEnsureFolder(card + "/" + rel)) return finish(-1);
        for (const std::string& name : *files) {
            if (abort.load() != 0) break;
            if (!CopyFileWithProgress(card + "/" + rel + "/" + name, package + rel + "/" + name, &done)) {
                return finish(-1);
            }
        }
    }

    if (abort.load() == 0 && components[kRowMap].needsUpdate) {
        if (!copyEnsureFolder(card + "/tavrin/db")) return finish(-1);
        for (int row : {static_cast<int>(kRowMap), static_cast<int>(kRowMapInf)}) {
            copyStatus(cb, 2, "Do not disconnect.");
            const std::string rel = components[row].path;
            if (!CopyFileWithProgress(card + "/" + rel, package + rel, &done)) return finish(-1);
        }
    }

    if (abort.load() != 0) return finish(1);

    // The package's digests proved what was read; the card's copies are
    // compared with the same digests, so a bad write does not pass as a
    // finished update.
    for (const CopyVerifiedRow& v : kCopyVerifiedRows) {
        if (!components[v.data].needsUpdate) continue;
        if (v.presentRow >= 0 && !components[v.presentRow].present) continue;
        const std::string cardFile = card + "/" + components[v.data].path;
        const auto digest = copyDigestOfFile(cardFile);
        const char* expected = components[v.companion].md5sum;
        if (!digest || std::strlen(expected) < 32 || digest->compare(0, 32, expected, 32) != 0) {
            // Without its companion the part reads as outdated, so the next
            // run copies it again.
            ::unlink((card + "/" + components[v.companion].path).c_str());
            return finish(-1);
        }
    }
    return finish(abort.load() != 0 ? 1 : 0);
}

int CUpdateEngine::CopyFolder(const std::string& rel, uint64_t* done) {
    const std::string source = packageFolder + rel;
    const std::string destination = volumeRoot + "/" + rel;
    const auto entries = copyListFolder(source);
    if (!entries) return 0;
    for (const CopyEntry& e : *entries) {
        if (abort.load() != 0) return 1;
        if (e.folder) {
            if (!copyEnsureFolder(destination + "/" + e.name)) return 0;
            if (!CopyFolder(rel + "/" + e.name, done)) return 0;
            continue;
        }
        copyStatus(callback, 2, "Do not disconnect.");
        if (!CopyFileWithProgress(destination + "/" + e.name, source + "/" + e.name, done)) return 0;
    }
    return 1;
}

int CUpdateEngine::CopyFileWithProgress(const std::string& destination, const std::string& source,
                                        uint64_t* done) {
    if (abort.load() != 0) return 1;
    std::FILE* in = std::fopen(source.c_str(), "rb");
    if (in == nullptr) return 0;
    copyClearReadOnly(destination);
    if (::unlink(destination.c_str()) != 0 && errno != ENOENT) {
        std::fclose(in);
        return 0;
    }
    std::FILE* out = std::fopen(destination.c_str(), "wb");
    if (out == nullptr) {
        std::fclose(in);
        return 0;
    }
    const uint64_t pauseLimit = copyIsOlderSystem() ? kCopySlowPauseBytes : 0;

    copyReportProgress(callback, "Updating", *done, totalBytes);
    std::vector<uint8_t> buffer(kCopyPieceBytes);
    uint64_t sincePause = 0;
    int pieces = 0;
    bool ok = true;
    while (abort.load() == 0) {
        const size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
        if (n == 0) {
            // A read error is no end of file: the copy would be short.
            ok = std::ferror(in) == 0;
            break;
        }
        if (std::fwrite(buffer.data(), 1, n, out) != n) {
            ok = false;
            break;
        }
        if (pauseLimit != 0) {
            sincePause += n;
            if (sincePause >= pauseLimit) {
                sincePause = 0;
                copySleep(host_, kCopySlowPauseMs);
            }
        }
        *done += n;
        if (++pieces % kCopyReportPieces == 0) copyReportProgress(callback, "Updating", *done, totalBytes);
    }
    std::fclose(in);
    // Written data the card never took (a full card shows here) is a
    // failed copy too.
    if (std::fclose(out) != 0) ok = false;
    if (!ok) return 0;
    copyReportProgress(callback, "Updating", *done, totalBytes);
    return 1;
}

// ---- Handing the card back ------------------------------------------------------------------

int CUpdateEngine::FinishUpdate() {
    if (copyIsOlderSystem()) {
        // Those systems had no hand-back but the wait; the flush costs
        // nothing and keeps the card safe to unplug.
        if (!volumeRoot.empty()) {
            const int fd = ::open(volumeRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd >= 0) {
                ::syncfs(fd);
                ::close(fd);
            }
        }
        copySleep(host_, kCopyHandBackWaitMs);
        return 1;
    }
    if (ReleaseVolume()) return 1;
    copySleep(host_, kCopyHandBackWaitMs);
    return 0;
}

int CUpdateEngine::ReleaseVolume() {
    if (volumeRoot.empty()) return 0;
    const int fd = ::open(volumeRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    const bool flushed = ::syncfs(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!flushed || !closed) return 0;

    // A card folder given in place of a disk is only flushed; so is a
    // volume that is not the identified disk's own mount.
    if (!host_.diskImages.empty()) return 1;
    const std::string mount = FindDriveLetter();
    if (mount.empty() || mount != volumeRoot) return 1;
    for (int attempt = 0; attempt < kCopyUnmountTries; ++attempt) {
        if (::umount2(volumeRoot.c_str(), 0) == 0) return 1;
        // Without the right to unmount, the flush is the whole hand-back.
        if (errno == EPERM) return 1;
        if (errno != EBUSY) return 0;
        copySleep(host_, kCopyUnmountRetryMs);
    }
    return 0;
}

// ---- Stopping ---------------------------------------------------------------------------------

void CUpdateEngine::Stop() {
    abort.store(1);
    std::thread finished;
    {
        std::lock_guard<std::mutex> lock(workerMutex_);
        // From a report in the middle of the copy the abort flag is all:
        // the worker ends at its next piece and reports OnFinish, whose
        // receiver stops the engine then.
        if (copyRunningOn_ == std::this_thread::get_id()) return;
        if (worker.joinable()) {
            if (worker.get_id() == std::this_thread::get_id()) {
                // OnFinish on the worker itself: it cannot wait for its own
                // end; it touches nothing of the engine after that report.
                worker.detach();
            } else {
                finished = std::move(worker);
            }
        }
    }
    // The worker's reports go straight to the callback, so it sees the flag
    // at its next piece and ends without waiting for this thread.
    if (finished.joinable()) finished.join();
    std::lock_guard<std::mutex> lock(workerMutex_);
    Reset();
}

}  // namespace nav::updater
