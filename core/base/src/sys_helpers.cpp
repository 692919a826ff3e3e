/*
 * Provides Win32-style file, search and time calls on top of POSIX. FileOpen translates access,
 * creation and flag values into an open descriptor, which the other file calls take and FileClose
 * releases. Failed opens leave their reason in errno, where LogLastError picks it up. The time
 * functions convert between seconds since 1970 and calendar records whose years count from 1900
 * and months from 0.
 */
#include "nav/core/sys_helpers.h"
#include "nav/core/system_clock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "nav/core/civil_time.h"
#include "nav/platform/debug_out.h"
#include "nav/platform/device_fs.h"

namespace nav {

void DebugPrintf(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 511 characters and still terminated, so it is written out shortened;
    // only a negative result, a formatting error, drops the message.
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return;
    platform::DebugWrite(text);
}

void LogLastError(const char* text) {
    // Read first, before formatting has a chance to change errno.
    const int error = errno;
    DebugPrintf("%s : GetLastError no (%d)\n", text ? text : "", error);
}

// ---- Files ---------------------------------------------------------------

FileHandle FileOpen(std::string_view devicePath, uint32_t access, uint32_t /*shareMode*/,
                    uint32_t creation, uint32_t flagsAndAttributes) {
    int flags = O_CLOEXEC;
    const bool read = (access & kGenericRead) != 0;
    const bool write = (access & kGenericWrite) != 0;
    // Without write access the file is opened read-only, even when read access was not requested
    // either.
    flags |= write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
    switch (creation) {
        case kCreateNew: flags |= O_CREAT | O_EXCL; break;
        // Empties an existing file, whereas kOpenAlways keeps its content and kCreateNew fails on
        // it.
        case kCreateAlways: flags |= O_CREAT | O_TRUNC; break;
        case kOpenAlways: flags |= O_CREAT; break;
        case kOpenExisting: break;
        default: errno = EINVAL; return kInvalidFileHandle;
    }
    // Data only: the file's size and blocks are part of what is synced,
    // its times are not.
    if (flagsAndAttributes & kFileFlagWriteThrough) flags |= O_DSYNC;
    // Walked from the root's descriptor: no step can leave the root, even
    // when the tree changes while the file is opened.
    const unsigned mode = (flagsAndAttributes & kFileAttributeReadOnly) ? 0444 : 0644;
    // The mode matters only when this call creates the file; an existing one keeps its
    // permissions.
    const int fd = platform::DeviceFs::OpenFile(devicePath, flags, mode);
    if (fd < 0) return kInvalidFileHandle;
    struct stat st;
    const bool statOk = ::fstat(fd, &st) == 0;
    // POSIX lets a directory be opened for reading, so the type is checked here: a directory gives
    // EISDIR, other non-regular files EACCES.
    if (!statOk || !S_ISREG(st.st_mode)) {
        const int error = !statOk ? errno : S_ISDIR(st.st_mode) ? EISDIR : EACCES;
        ::close(fd);
        // close may overwrite errno, so the reason is put back for the caller.
        errno = error;
        return kInvalidFileHandle;
    }
    if (flagsAndAttributes & kFileFlagRandomAccess) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    } else if (flagsAndAttributes & kFileFlagSequentialScan) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    return fd;
}

bool FileClose(FileHandle handle) {
    if (handle < 0) return false;
    return ::close(handle) == 0;
}

uint32_t FileRead(FileHandle handle, void* buffer, uint32_t count) {
    if (handle < 0) return 0;
    auto* p = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        // One read may deliver less than asked, so the loop goes on until the count is met. A
        // smaller result means end of file or an error, and bytes already read still count.
        const ssize_t n = ::read(handle, p + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<uint32_t>(n);
    }
    return done;
}

uint32_t FileWrite(FileHandle handle, const void* data, uint32_t count) {
    if (handle < 0) return 0;
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t done = 0;
    while (done < count) {
        // Partial writes are continued, so a result below count means that an error or a
        // zero-length write stopped it, for example on a full disk.
        const ssize_t n = ::write(handle, p + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<uint32_t>(n);
    }
    return done;
}

int64_t FileSeek(FileHandle handle, int64_t offset, int origin) {
    if (handle < 0) return -1;
    int whence;
    switch (origin) {
        case kFileBegin: whence = SEEK_SET; break;
        case kFileCurrent: whence = SEEK_CUR; break;
        case kFileEnd: whence = SEEK_END; break;
        default: errno = EINVAL; return -1;
    }
    const off_t pos = ::lseek(handle, static_cast<off_t>(offset), whence);
    return pos < 0 ? -1 : static_cast<int64_t>(pos);
}

int64_t GetFileSizeByName(std::string_view devicePath) {
    const FileHandle f =
        FileOpen(devicePath, kGenericRead, kFileShareRead, kOpenExisting, kFileAttributeNormal);
    if (f == kInvalidFileHandle) return -1;
    struct stat st;
    const int64_t size = ::fstat(f, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
    FileClose(f);
    return size;
}

// ---- Searching -----------------------------------------------------------

const void* BinarySearch(const void* key, const void* array, size_t count, size_t elementSize,
                         CompareFn compare) {
    const auto* base = static_cast<const uint8_t*>(array);
    // Signed bounds: hi goes to -1 when the key sorts before element 0.
    int64_t lo = 0;
    int64_t hi = static_cast<int64_t>(count) - 1;
    while (lo <= hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        const void* element = base + static_cast<size_t>(mid) * elementSize;
        // The key is always the first argument, and the array must be ascending under compare.
        // Among equal elements the one returned is whichever the halving meets first.
        const int c = compare(key, element);
        if (c < 0) {
            hi = mid - 1;
        } else if (c > 0) {
            lo = mid + 1;
        } else {
            return element;
        }
    }
    return nullptr;
}

int CompareU16Keys(const void* a, const void* b) {
    uint16_t ka;
    uint16_t kb;
    // Each argument starts with its 16-bit key; memcpy reads it at any alignment. The int
    // difference stays within -65535 to 65535 and cannot overflow.
    std::memcpy(&ka, a, sizeof ka);
    std::memcpy(&kb, b, sizeof kb);
    return static_cast<int>(ka) - static_cast<int>(kb);
}

// ---- Time ----------------------------------------------------------------

namespace {

// The calendar range the device's time conversions accept.
constexpr int64_t kFirstYear = 1601;
constexpr int64_t kLastYear = 30827;

}  // namespace

uint32_t GetUnixTime(uint32_t* out) {
    // The program's clock, which GPS time may have set, not the host's.
    SystemTime now;
    GetSystemTimeUtc(&now);
    const int64_t seconds = SystemTimeToMs(now) / 1000;
    uint32_t result = kUnixTimeFailed;
    // The failure value itself is excluded, so a returned time is never mistaken for it; times
    // before 1970 fail as well.
    if (seconds >= 0 && seconds < static_cast<int64_t>(kUnixTimeFailed)) {
        result = static_cast<uint32_t>(seconds);
    }
    if (out) *out = result;
    return result;
}

int64_t MakeUnixTime(const CalendarRecord& r) {
    const int64_t year = int64_t{r.year} + 1900;
    // The month is tested before DaysInMonth uses it, and the order of these conditions must keep
    // that. Second 60 is refused, so leap seconds have no representation.
    if (year < kFirstYear || year > kLastYear || r.month < 0 || r.month > 11 ||
        r.monthDay < 1 || r.monthDay > civil::DaysInMonth(year, r.month + 1) || r.hour < 0 ||
        r.hour > 23 || r.minute < 0 || r.minute > 59 || r.second < 0 || r.second > 59) {
        return -1;
    }
    const int64_t days = civil::DaysFromCivil(year, r.month + 1, r.monthDay);
    // For example, 2 January 1970 at 00:00:01 is 1 * 86400 + 1 = 86401.
    return days * 86400 + r.hour * 3600 + r.minute * 60 + r.second;
}

CalendarRecord* BreakUnixTime(int64_t unixSeconds, CalendarRecord* out) {
    if (!out) return nullptr;
    // Rounding down keeps the seconds within 0 to 86399 before 1970 too: -1 gives day -1 and
    // second 86399, which is 23:59:59 on 31 December 1969.
    const int64_t days = civil::FloorDiv(unixSeconds, 86400);
    const int64_t secs = unixSeconds - days * 86400;
    int64_t y;
    int m, d;
    civil::CivilFromDays(days, &y, &m, &d);
    // Checked before the first store, so a year out of range leaves the record untouched.
    if (y < kFirstYear || y > kLastYear) return nullptr;
    out->second = static_cast<int32_t>(secs % 60);
    out->minute = static_cast<int32_t>(secs / 60 % 60);
    out->hour = static_cast<int32_t>(secs / 3600);
    out->monthDay = d;
    out->month = m - 1;
    // Years 1601 to 1899 are all stored as 0, the same as 1900, so MakeUnixTime cannot restore
    // such a time.
    out->year = static_cast<int32_t>(y < 1900 ? 0 : y - 1900);
    out->weekDay = civil::WeekdayFromDays(days);
    return out;
}

}  // namespace nav
