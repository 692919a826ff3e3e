// Diagnostics, device files, binary search and Unix time.
//
// All of these are reentrant. File paths are device paths (UTF-8, see
// nav/platform/device_fs.h) and never reach outside the device root.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nav {

// Formats into 512 bytes (longer output is cut) and writes one line to
// the debug output.
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "<text> : GetLastError no (<errno>)".
void LogLastError(const char* text);

// ---- Files ---------------------------------------------------------------

using FileHandle = int;
inline constexpr FileHandle kInvalidFileHandle = -1;

// Access.
inline constexpr uint32_t kGenericRead = 0x80000000u;
inline constexpr uint32_t kGenericWrite = 0x40000000u;
// Share modes. Accepted for the callers' sake; the host does not lock
// files against each other.
inline constexpr uint32_t kFileShareRead = 0x1;
inline constexpr uint32_t kFileShareWrite = 0x2;
// Creation dispositions.
inline constexpr uint32_t kCreateNew = 1;     // fails when the file exists
inline constexpr uint32_t kCreateAlways = 2;  // creates or truncates
inline constexpr uint32_t kOpenExisting = 3;  // fails when it does not exist
inline constexpr uint32_t kOpenAlways = 4;    // opens or creates
// Flags and attributes. Read-only applies to newly created files;
// write-through makes every completed write reach the storage before it
// returns (a write that cannot is reported as failed); the others are
// hints.
inline constexpr uint32_t kFileAttributeReadOnly = 0x1;
inline constexpr uint32_t kFileAttributeNormal = 0x80;
inline constexpr uint32_t kFileFlagWriteThrough = 0x80000000u;
inline constexpr uint32_t kFileFlagRandomAccess = 0x10000000u;
inline constexpr uint32_t kFileFlagSequentialScan = 0x08000000u;
// Seek origins.
inline constexpr int kFileBegin = 0;
inline constexpr int kFileCurrent = 1;
inline constexpr int kFileEnd = 2;

// Opens a regular file; kInvalidFileHandle (errno set) on failure, also for
// a directory, an unknown disposition or a path of 260 UTF-16 units or more.
FileHandle FileOpen(std::string_view devicePath, uint32_t access, uint32_t shareMode,
                    uint32_t creation, uint32_t flagsAndAttributes);
bool FileClose(FileHandle handle);
// The number of bytes transferred; 0 on failure. Reads stop early only at
// the end of the file.
uint32_t FileRead(FileHandle handle, void* buffer, uint32_t count);
uint32_t FileWrite(FileHandle handle, const void* data, uint32_t count);
// The new position, or -1.
int64_t FileSeek(FileHandle handle, int64_t offset, int origin);
// The size in bytes, or -1 when the file cannot be opened or sized.
int64_t GetFileSizeByName(std::string_view devicePath);

// ---- Searching -----------------------------------------------------------

using CompareFn = int (*)(const void* key, const void* element);

// Binary search over count sorted elements of elementSize bytes; the
// matching element or null. compare(key, element) < 0 means the key sorts
// before the element.
const void* BinarySearch(const void* key, const void* array, size_t count, size_t elementSize,
                         CompareFn compare);
// For records that begin with a 16-bit key: key(a) - key(b).
int CompareU16Keys(const void* a, const void* b);

// ---- Time ----------------------------------------------------------------

// The calendar record of the time functions.
struct CalendarRecord {
    int32_t second = 0;
    int32_t minute = 0;
    int32_t hour = 0;
    int32_t monthDay = 0;  // 1..31
    int32_t month = 0;     // 0..11
    int32_t year = 0;      // years since 1900
    int32_t weekDay = 0;   // 0 Sunday .. 6 Saturday
};

inline constexpr uint32_t kUnixTimeFailed = 0xFFFFFFFFu;

// Current UTC seconds since 1970-01-01, also stored through out when given;
// kUnixTimeFailed when the clock cannot be read or does not fit.
uint32_t GetUnixTime(uint32_t* out);
// The record read as UTC (weekDay ignored); -1 when a field is out of
// range (month 0..11, day within the month, hour 0..23, minute and second
// 0..59) or the date lies before 1601 or after 30827.
int64_t MakeUnixTime(const CalendarRecord& record);
// Fills out and answers it; years before 1900 become 1900. Null when the
// time lies outside 1601..30827.
CalendarRecord* BreakUnixTime(int64_t unixSeconds, CalendarRecord* out);

}  // namespace nav
