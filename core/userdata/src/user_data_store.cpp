#include "nav/userdata/user_data_store.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "nav/platform/device_fs.h"

namespace nav {

platform::CriticalSection gSaveFileLock;

void LockSaveFiles() { gSaveFileLock.Enter(); }
void UnlockSaveFiles() { gSaveFileLock.Leave(); }

namespace {

constexpr uint32_t kShareReadWrite = kFileShareRead | kFileShareWrite;

FileHandle OpenSaveFile(std::string_view path, bool* readOnly) {
    // Write-through: a write the writer thread reports as done must survive
    // a power cut or a pulled card, not sit in the page cache.
    FileHandle h = FileOpen(path, kGenericRead | kGenericWrite, kShareReadWrite, kOpenAlways,
                            kFileAttributeNormal | kFileFlagWriteThrough);
    if (h != kInvalidFileHandle) return h;
    *readOnly = true;
    return FileOpen(path, kGenericRead, kFileShareRead, kOpenExisting, kFileAttributeNormal);
}

// 1 when the file is gone afterwards (a missing file counts), else 0.
int DeleteDeviceFile(std::string_view path) {
    if (path.empty()) return 1;
    const platform::ResolvedPath resolved = platform::DeviceFs::Resolve(path);
    if (!resolved.ok()) return resolved.error == ENOENT ? 1 : 0;
    std::error_code ec;
    std::filesystem::remove(resolved.host, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return 0;
    return 1;
}

}  // namespace

UserDataStore::UserDataStore() = default;

UserDataStore::~UserDataStore() {
    StopWriter();
    CloseFiles();
}

void UserDataStore::StopWriter() {
    {
        auto hold = loop_.Take();
        // A write queued before the stop is still put on the flash: the
        // caller was told it was taken. Holding the lock from the wait to
        // the request keeps a newer write from slipping in between.
        if (loop_.running()) loop_.Wait(hold, [this] { return !WriterBusy(); });
        loop_.RequestStop();
    }
    loop_.Join();
}

bool UserDataStore::WriterBusy() const {
    return loop_.state() == kRunRequested || loop_.state() == kRunRunning;
}

void UserDataStore::CloseFiles() {
    platform::CsLock files(gSaveFileLock);
    if (primary_ != kInvalidFileHandle) FileClose(primary_);
    if (backup_ != kInvalidFileHandle) FileClose(backup_);
    primary_ = kInvalidFileHandle;
    backup_ = kInvalidFileHandle;
}

bool UserDataStore::Open(std::string_view primaryPath, std::string_view backupPath) {
    {
        platform::CsLock files(gSaveFileLock);
        if (primary_ != kInvalidFileHandle) FileClose(primary_);
        if (backup_ != kInvalidFileHandle) FileClose(backup_);
        readOnly_ = false;
        backupPath_ = std::string(backupPath);
        primary_ = OpenSaveFile(primaryPath, &readOnly_);
        backup_ = OpenSaveFile(backupPath, &readOnly_);
        if (primary_ == kInvalidFileHandle) {
            DebugPrintf("UserDataStore: cannot open %.*s", static_cast<int>(primaryPath.size()),
                        primaryPath.data());
        } else if (backup_ == kInvalidFileHandle) {
            DebugPrintf("UserDataStore: cannot open %.*s", static_cast<int>(backupPath.size()),
                        backupPath.data());
        }
        if (readOnly_) {
            DebugPrintf("UserDataStore: save files are read-only, changes will not be kept");
        }
    }
    // A store reopened after DeleteFiles starts a new writer from state 0.
    if (!loop_.running()) loop_.Start([this] { WriterLoop(); });
    return primary_ != kInvalidFileHandle;
}

bool UserDataStore::ReadRecordsLocked(int first, int count) {
    platform::CsLock files(gSaveFileLock);
    for (int i = 0; i < count; ++i) {
        const int record = first + i;
        const bool isBackup = (record % 2) != 0;
        const FileHandle h = isBackup ? backup_ : primary_;
        const char* what = isBackup ? "read flash backup" : "flash";
        const int64_t offset = static_cast<int64_t>(record / 2) * kRecordSize;
        uint8_t* dst = buffer_.data() + static_cast<size_t>(i) * kRecordSize;
        if (h == kInvalidFileHandle) {
            errno = EBADF;
            LogLastError(what);
            return false;
        }
        if (FileSeek(h, offset, kFileBegin) != offset || FileRead(h, dst, kRecordSize) != kRecordSize) {
            if (errno == 0) errno = EIO;
            LogLastError(what);
            return false;
        }
    }
    return true;
}

int UserDataStore::Read(int first, int count, void* destination) {
    if (primary_ == kInvalidFileHandle || first < 0 || count <= 0 ||
        first + count > kRecordCount) {
        return -1;
    }
    auto hold = loop_.Take();
    const size_t bytes = static_cast<size_t>(count) * kRecordSize;
    if (bufferCount_ > 0 && first >= bufferFirst_ && first + count <= bufferFirst_ + bufferCount_) {
        std::memcpy(destination,
                    buffer_.data() + static_cast<size_t>(first - bufferFirst_) * kRecordSize, bytes);
        return count;
    }
    loop_.Wait(hold, [this] { return !WriterBusy(); });
    bufferFirst_ = first;
    bufferCount_ = 0;
    buffer_.resize(bytes);
    errno = 0;
    if (!ReadRecordsLocked(first, count)) return -1;
    bufferCount_ = count;
    std::memcpy(destination, buffer_.data(), bytes);
    return count;
}

int UserDataStore::Write(int first, int count, const void* source) {
    return QueueWrite(first, count, source, nullptr);
}

int UserDataStore::QueueWrite(int first, int count, const void* source, uint64_t* ticket) {
    if (primary_ == kInvalidFileHandle || readOnly_) return -1;
    if (first < 0 || count <= 0 || first + count > kRecordCount) return -1;
    auto hold = loop_.Take();
    loop_.Wait(hold, [this] { return !WriterBusy(); });
    // No writer is left to put it on the flash (the files are being
    // deleted or the store closed).
    if (loop_.stopping()) return -1;
    bufferFirst_ = first;
    const size_t bytes = static_cast<size_t>(count) * kRecordSize;
    buffer_.resize(bytes);
    std::memcpy(buffer_.data(), source, bytes);
    bufferCount_ = count;
    ++queued_;
    if (ticket != nullptr) *ticket = queued_;
    loop_.SetState(kRunRequested);
    return count;
}

bool UserDataStore::WaitWritten(uint64_t ticket) {
    auto hold = loop_.Take();
    // The writer finishes a queued write before it ends, so the stop is
    // only a guard against a writer that never ran.
    loop_.Wait(hold, [&] { return written_ >= ticket || (loop_.stopping() && !WriterBusy()); });
    const WriteOutcome& o = outcomes_[ticket % outcomes_.size()];
    // An outcome already overwritten by later writes is not known: not
    // claimed as stored.
    return o.ticket == ticket && o.stored;
}

void UserDataStore::WriterLoop() {
    auto hold = loop_.Take();
    for (;;) {
        loop_.Wait(hold, [this] { return loop_.state() == kRunRequested || loop_.stopping(); });
        if (loop_.stopping()) break;
        loop_.SetState(kRunRunning);
        const uint64_t ticket = queued_;
        hold.unlock();
        const bool stored = WriteNow();
        hold.lock();
        // The records did not all reach the files: the cache must not
        // answer for them, reads go back to what the files hold.
        if (!stored) bufferCount_ = 0;
        outcomes_[ticket % outcomes_.size()] = WriteOutcome{ticket, stored};
        written_ = ticket;
        loop_.SetState(kRunIdle);  // wakes Write, uncached reads and WaitWritten
    }
}

bool UserDataStore::WriteNow() {
    // State 2 keeps Write and uncached reads away from the buffer.
    platform::CsLock files(gSaveFileLock);
    for (int i = 0; i < bufferCount_; ++i) {
        const int record = bufferFirst_ + i;
        const FileHandle h = (record % 2) != 0 ? backup_ : primary_;
        const int64_t offset = static_cast<int64_t>(record / 2) * kRecordSize;
        const std::span<const uint8_t> src(buffer_.data() + static_cast<size_t>(i) * kRecordSize,
                                           kRecordSize);
        if (writeHook_) writeHook_(WritePoint::kBeforeRecord, record, src);
        errno = 0;
        if (h == kInvalidFileHandle || FileSeek(h, offset, kFileBegin) != offset ||
            FileWrite(h, src.data(), kRecordSize) != kRecordSize) {
            if (errno == 0) errno = EIO;
            LogLastError("flash");
            return false;
        }
        if (writeHook_) writeHook_(WritePoint::kAfterRecord, record, src);
    }
    return true;
}

int UserDataStore::DeleteFiles(std::string_view primaryPath) {
    StopWriter();
    CloseFiles();
    {
        auto hold = loop_.Take();
        bufferCount_ = 0;
    }
    platform::CsLock files(gSaveFileLock);
    if (DeleteDeviceFile(primaryPath) == 0) return 0;
    return DeleteDeviceFile(backupPath_);
}

bool UserDataStore::SaveBlock(int evenRecord, uint32_t offset, std::span<const uint8_t> block) {
    if (evenRecord < 0 || evenRecord % 2 != 0 || offset + block.size() > kRecordSize) return false;
    return UpdatePair(evenRecord, [&](std::span<uint8_t> record) {
        std::memcpy(record.data() + offset, block.data(), block.size());
        return true;
    });
}

}  // namespace nav
