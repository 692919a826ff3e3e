/*
 * Checks the system helpers against fixed tables and real files: binary search, calendar
 * conversion, the host clock, bounded debug output, file access by device path, and the shared
 * state's starting values. The file tests run on a fixture that points DeviceFs at a fresh
 * temporary directory, so a path such as \save\ext lands there and the result can be compared
 * through std::filesystem. Debug capture, the device root and the walk hook are settings of the
 * whole process, so each test that changes one puts it back before it ends.
 */
#include "nav/core/sys_helpers.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <vector>

#include "nav/core/shared_state.h"
#include "nav/platform/debug_out.h"
#include "nav/platform/device_fs.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

// ---- Binary search -----------------------------------------------------

struct Record {
    // The key must stay the first member: CompareU16Keys gets only a void pointer to the record
    // and knows nothing of this type.
    uint16_t key;
    uint16_t payload;
};

// Global because the comparer is passed as a plain function pointer and cannot carry state; a test
// has to reset it before counting.
int gCompareCalls = 0;
int CountingCompare(const void* a, const void* b) {
    ++gCompareCalls;
    return CompareU16Keys(a, b);
}

TEST(BinarySearch, CountZeroNeverCompares) {
    gCompareCalls = 0;
    const Record key{5, 0};
    // The array may be null when the count is 0; the counter then shows that no element was looked
    // at.
    EXPECT_EQ(BinarySearch(&key, nullptr, 0, sizeof(Record), CountingCompare), nullptr);
    EXPECT_EQ(gCompareCalls, 0);
}

TEST(BinarySearch, FindsEveryKeyAndNoGap) {
    // Odd keys only, so every even key is a miss before, between or after.
    for (size_t n = 1; n <= 17; ++n) {
        // Sizes 1 to 17 take in powers of two and their neighbours, where the halving of a range
        // most easily goes wrong by one.
        std::vector<Record> recs;
        for (size_t i = 0; i < n; ++i) recs.push_back({static_cast<uint16_t>(2 * i + 1), static_cast<uint16_t>(i)});
        for (uint16_t k = 0; k <= 2 * n + 1; ++k) {
            SCOPED_TRACE(testing::Message() << "n=" << n << " key=" << k);
            const Record key{k, 0};
            const auto* hit = static_cast<const Record*>(
                BinarySearch(&key, recs.data(), recs.size(), sizeof(Record), CompareU16Keys));
            // For n = 3 the keys are 1, 3, 5 and the probes run from 0 to 7. Key 5 must hit
            // recs[2], while 7 is odd but past the last key, hence the second condition.
            if (k % 2 == 1 && k < 2 * n) {
                ASSERT_NE(hit, nullptr);
                EXPECT_EQ(hit, &recs[(k - 1) / 2]);
            } else {
                EXPECT_EQ(hit, nullptr);
            }
        }
    }
}

TEST(BinarySearch, CompareU16KeysSpansFullRange) {
    const Record lo{0, 0}, hi{0xFFFF, 0};
    // The result is the plain difference, so it needs more than 16 bits: -65535 cut to 16 bits
    // would become 1 and turn the order round.
    EXPECT_EQ(CompareU16Keys(&lo, &hi), -0xFFFF);
    EXPECT_EQ(CompareU16Keys(&hi, &lo), 0xFFFF);
    // 0x8000 and 0xFFFF would be negative as signed 16-bit values and sort before 1; the search
    // finds the last record only if keys compare as unsigned.
    const Record recs[] = {{1, 0}, {0x8000, 1}, {0xFFFF, 2}};
    EXPECT_EQ(BinarySearch(&hi, recs, 3, sizeof(Record), CompareU16Keys), &recs[2]);
}

// ---- Time --------------------------------------------------------------

TEST(UnixTime, BreakAndMakeAgree) {
    // Months count from 0, years from 1900 and week days from Sunday as 0. The rows are
    // 1970-01-01, the leap day 2000-02-29, the last second of 2099, 1900-01-01 and 1601-01-01,
    // whose year field is 1601 - 1900 = -299.
    const struct {
        int64_t t;
        CalendarRecord c;  // second, minute, hour, monthDay, month, year, weekDay
    } rows[] = {
        {0, {0, 0, 0, 1, 0, 70, 4}},
        {951782400, {0, 0, 0, 29, 1, 100, 2}},
        {4102444799, {59, 59, 23, 31, 11, 199, 4}},
        {-2208988800, {0, 0, 0, 1, 0, 0, 1}},
        {-11644473600, {0, 0, 0, 1, 0, -299, 1}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.t);
        CalendarRecord c;
        // A value no row contains, so a year left unwritten is noticed.
        c.year = 12345;
        ASSERT_EQ(BreakUnixTime(r.t, &c), &c);
        if (r.t != -11644473600) {
            EXPECT_EQ(c.year, r.c.year);
        } else {
            EXPECT_EQ(c.year, 0);  // before 1900: clamped
        }
        EXPECT_EQ(c.second, r.c.second);
        EXPECT_EQ(c.minute, r.c.minute);
        EXPECT_EQ(c.hour, r.c.hour);
        EXPECT_EQ(c.monthDay, r.c.monthDay);
        EXPECT_EQ(c.month, r.c.month);
        EXPECT_EQ(c.weekDay, r.c.weekDay);
        // Converts the row's own record and not c: in the last row c.year was clamped to 0, which
        // would give a time in 1900, while MakeUnixTime accepts -299.
        EXPECT_EQ(MakeUnixTime(r.c), r.t);
    }
}

TEST(UnixTime, YearsBefore1900BecomeYear1900) {
    CalendarRecord c;
    ASSERT_NE(BreakUnixTime(-2208988801, &c), nullptr);  // 1899-12-31 23:59:59, Sunday
    // Only the year is clamped; month, day and week day still describe the last day of 1899, so
    // this record does not convert back to the same time.
    EXPECT_EQ(c.year, 0);
    EXPECT_EQ(c.month, 11);
    EXPECT_EQ(c.monthDay, 31);
    EXPECT_EQ(c.weekDay, 0);
    EXPECT_EQ(BreakUnixTime(-11644473601, &c), nullptr);  // 1600: outside the calendar
}

TEST(UnixTime, MakeRefusesFieldsOutOfRange) {
    // Each row breaks a single field and keeps the rest valid, so a refusal can be traced to that
    // field.
    const CalendarRecord bad[] = {
        {0, 0, 0, 1, 12, 100, 0},   // month 12
        {0, 0, 0, 29, 1, 101, 0},   // 2001-02-29
        {0, 0, 0, 0, 0, 100, 0},    // day 0
        {0, 0, 24, 1, 0, 100, 0},   // hour 24
        {60, 0, 0, 1, 0, 100, 0},   // second 60
        {0, 0, 0, 1, 0, -301, 0},   // 1599
    };
    for (const auto& c : bad) EXPECT_EQ(MakeUnixTime(c), -1);
    // 2000-02-29 was a Tuesday, day 2; the 6 given here does not change the result.
    EXPECT_EQ(MakeUnixTime({0, 0, 0, 29, 1, 100, 6}), 951782400);  // day of week ignored
}

TEST(UnixTime, NowFromHostClock) {
    uint32_t stored = 0;
    const uint32_t now = GetUnixTime(&stored);
    EXPECT_EQ(now, stored);
    EXPECT_NE(now, kUnixTimeFailed);
    const int64_t host = static_cast<int64_t>(std::time(nullptr));
    // The two clock reads happen one after the other and may straddle a second, so a small gap is
    // allowed. The subtraction is done in signed 64 bits and cannot wrap when now is the later
    // one.
    EXPECT_LE(std::llabs(host - now), 2);
    EXPECT_NE(GetUnixTime(nullptr), kUnixTimeFailed);
}

// ---- Debug output -----------------------------------------------------

TEST(DebugPrintf, FormatsAndBoundsTo512Bytes) {
    platform::SetDebugCapture(4);
    DebugPrintf("route %d of %s", 3, "five");
    DebugPrintf("%s", std::string(2000, 'x').c_str());
    // LogLastError reports errno, so it is set directly before the call; ENOENT is the 2 expected
    // in the log.
    errno = ENOENT;
    LogLastError("open map");
    const std::string log = platform::GetDebugCapture();
    platform::SetDebugCapture(0);
    EXPECT_NE(log.find("route 3 of five\n"), std::string::npos);
    // The 512 bytes include the terminator, which leaves 511 of the 2000 characters. The newline
    // that ends each entry comes on top of them, and the next check rules out a longer run.
    EXPECT_NE(log.find("\n" + std::string(511, 'x') + "\n"), std::string::npos);
    EXPECT_EQ(log.find(std::string(512, 'x')), std::string::npos);
    EXPECT_NE(log.find("open map : GetLastError no (2)"), std::string::npos) << log;
}

// ---- Files -------------------------------------------------------------

class FileTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform::DeviceFs::SetRoot(dir_.path())); }
    // Runs before dir_ is destroyed, so DeviceFs never keeps a root that has been deleted.
    void TearDown() override { platform::DeviceFs::ClearRoot(); }
    test::TempDir dir_;
};

TEST_F(FileTest, GetFileSizeByName) {
    dir_.WriteFile("Tavrin/DB/warn.db", std::string(1234, 'w'));
    // The file was written as Tavrin/DB/warn.db: every part of a device path is matched without
    // regard to case.
    EXPECT_EQ(GetFileSizeByName("\\tavrin\\db\\WARN.DB"), 1234);
    EXPECT_EQ(GetFileSizeByName("\\tavrin\\db\\missing.db"), -1);
    EXPECT_EQ(GetFileSizeByName("\\tavrin\\db"), -1);  // a directory
}

TEST_F(FileTest, WriteSeekReadRoundTrip) {
    // The parent has to exist beforehand, since FileOpen creates a file but no folders.
    std::filesystem::create_directories(dir_ / "Tavrin/save");
    FileHandle f = FileOpen("\\TAVRIN\\SAVE\\NewFile.Dat", kGenericRead | kGenericWrite, 0,
                            kCreateNew, kFileAttributeNormal);
    ASSERT_NE(f, kInvalidFileHandle);
    EXPECT_EQ(FileWrite(f, "hello world", 11), 11u);
    EXPECT_EQ(FileSeek(f, 6, kFileBegin), 6);
    // Zeroed so that the 5 bytes read are followed by a terminator for the string comparison.
    char buf[16] = {};
    EXPECT_EQ(FileRead(f, buf, sizeof buf), 5u);  // stops at the end
    EXPECT_STREQ(buf, "world");
    EXPECT_EQ(FileRead(f, buf, sizeof buf), 0u);
    // Seeking answers the new position from the start: 11 - 5 = 6, then 6 + 1 = 7. The origin 9 is
    // none of the three known ones and gives -1.
    EXPECT_EQ(FileSeek(f, -5, kFileEnd), 6);
    EXPECT_EQ(FileSeek(f, 1, kFileCurrent), 7);
    EXPECT_EQ(FileSeek(f, 0, 9), -1);
    EXPECT_TRUE(FileClose(f));
    // The new name is kept as written, inside the existing parent.
    EXPECT_TRUE(std::filesystem::exists(dir_ / "Tavrin/save/NewFile.Dat"));
    EXPECT_EQ(test::ReadFileBytes(dir_ / "Tavrin/save/NewFile.Dat").size(), 11u);
}

TEST_F(FileTest, CreationDispositions) {
    dir_.WriteFile("save/ext", std::string("0123456789"));
    const uint32_t rw = kGenericRead | kGenericWrite;
    // Create-new refuses an existing file, also under another case.
    EXPECT_EQ(FileOpen("\\SAVE\\EXT", rw, 0, kCreateNew, 0), kInvalidFileHandle);
    // Open-always keeps the contents; create-always empties the same file.
    FileHandle f = FileOpen("\\save\\EXT", rw, 0, kOpenAlways, 0);
    ASSERT_NE(f, kInvalidFileHandle);
    // Seeking to the end answers the length, here 10 for kept contents and 0 further down for an
    // emptied file.
    EXPECT_EQ(FileSeek(f, 0, kFileEnd), 10);
    FileClose(f);
    f = FileOpen("\\save\\EXT", rw, 0, kCreateAlways, 0);
    ASSERT_NE(f, kInvalidFileHandle);
    EXPECT_EQ(FileSeek(f, 0, kFileEnd), 0);
    FileClose(f);
    // The file was opened as EXT, yet no second file of that spelling appeared beside ext.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "save/EXT"));
    // Open-existing needs the file; open-always makes it.
    EXPECT_EQ(FileOpen("\\save\\bext", kGenericRead, kFileShareRead, kOpenExisting, 0), kInvalidFileHandle);
    EXPECT_EQ(errno, ENOENT);
    f = FileOpen("\\save\\bext", rw, 0, kOpenAlways, 0);
    EXPECT_NE(f, kInvalidFileHandle);
    FileClose(f);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "save/bext"));
    // An unknown disposition, a missing parent and a directory all fail.
    EXPECT_EQ(FileOpen("\\save\\ext", rw, 0, 5, 0), kInvalidFileHandle);
    EXPECT_EQ(FileOpen("\\nofolder\\x", rw, 0, kCreateAlways, 0), kInvalidFileHandle);
    EXPECT_EQ(FileOpen("\\save", kGenericRead, 0, kOpenExisting, 0), kInvalidFileHandle);
}

// Write-through asks the system for synced data writes on that handle
// only; every other flag leaves writes to the page cache.
TEST_F(FileTest, WriteThroughFlagMakesWritesSynced) {
    dir_.WriteFile("save/ext", std::string(16, '\xFF'));
    const uint32_t rw = kGenericRead | kGenericWrite;
    struct Case {
        uint32_t access, creation, flags;
        bool synced;
    };
    // The cases share one file and run in order. They cover write-through with each of three
    // dispositions and next to another flag, then flags that must not switch it on.
    const Case cases[] = {
        {rw, kOpenAlways, kFileAttributeNormal | kFileFlagWriteThrough, true},
        {rw, kOpenExisting, kFileFlagWriteThrough, true},
        {kGenericWrite, kCreateAlways, kFileFlagWriteThrough | kFileFlagRandomAccess, true},
        {rw, kOpenAlways, kFileAttributeNormal, false},
        {rw, kOpenExisting, kFileFlagRandomAccess | kFileFlagSequentialScan, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " " << c.creation);
        const FileHandle f = FileOpen("\\save\\ext", c.access, 0, c.creation, c.flags);
        ASSERT_NE(f, kInvalidFileHandle);
        // The handle is used as a plain file descriptor here, so the kernel itself can be asked
        // which mode the open produced.
        const int status = ::fcntl(f, F_GETFL);
        ASSERT_NE(status, -1);
        EXPECT_EQ((status & O_DSYNC) == O_DSYNC, c.synced);
        EXPECT_EQ(FileWrite(f, "abcd", 4), 4u);
        EXPECT_TRUE(FileClose(f));
    }
}

TEST_F(FileTest, ReadOnlyHandleCannotWriteAndPathsStayInside) {
    dir_.WriteFile("a.txt", std::string("abc"));
    FileHandle f = FileOpen("a.txt", kGenericRead, kFileShareRead, kOpenExisting, 0);
    ASSERT_NE(f, kInvalidFileHandle);
    EXPECT_EQ(FileWrite(f, "x", 1), 0u);
    FileClose(f);
    EXPECT_EQ(FileRead(kInvalidFileHandle, &f, 1), 0u);
    EXPECT_FALSE(FileClose(kInvalidFileHandle));
    // a.txt does exist in the root, so the failure shows that a path climbing above the root is
    // refused and not cut back to the root.
    EXPECT_EQ(FileOpen("\\..\\a.txt", kGenericRead, 0, kOpenExisting, 0), kInvalidFileHandle);
    EXPECT_EQ(FileOpen("\\..\\evil.txt", kGenericWrite, 0, kCreateAlways, 0), kInvalidFileHandle);
    EXPECT_FALSE(std::filesystem::exists(dir_.path().parent_path() / "evil.txt"));
    // 260 UTF-16 units are too many for the device.
    EXPECT_EQ(FileOpen("\\" + std::string(259, 'n'), kGenericWrite, 0, kCreateAlways, 0),
              kInvalidFileHandle);
}

// The save folder is swapped for a symlink out of the root while the file
// is being opened: the file is neither read nor created outside.
TEST_F(FileTest, AFolderSwappedForASymlinkWhileOpeningStaysInside) {
    dir_.WriteFile("save/ext", std::string("inside"));
    test::TempDir outside;
    // The same relative file exists outside, so following the link would open it successfully; a
    // missing target would hide the mistake.
    outside.WriteFile("save/ext", std::string("outside"));
    struct Swap {
        std::filesystem::path folder, target;
        bool done = false;
    } swap{dir_ / "save", outside / "save"};
    struct Case {
        uint32_t access, creation;
        const char* path;
    };
    for (const Case c : {Case{kGenericRead, kOpenExisting, "\\save\\ext"},
                         Case{kGenericWrite, kCreateAlways, "\\save\\new"}}) {
        SCOPED_TRACE(c.path);
        swap.done = false;
        // The hook is a plain function pointer, so the lambda captures nothing and reaches the
        // swap data through the void argument.
        platform::DeviceFs::SetWalkHookForTest(
            [](void* arg) {
                Swap& s = *static_cast<Swap*>(arg);
                // The swap may happen once per open: on a second call save is already the link,
                // and renaming would move the link instead of the folder.
                if (s.done) return;
                s.done = true;
                std::filesystem::rename(s.folder, std::filesystem::path(s.folder).concat(".moved"));
                std::filesystem::create_directory_symlink(s.target, s.folder);
            },
            &swap);
        errno = 0;
        const FileHandle f = FileOpen(c.path, c.access, 0, c.creation, 0);
        // Saved at once, because the calls that follow may change errno.
        const int error = errno;
        platform::DeviceFs::SetWalkHookForTest(nullptr, nullptr);
        EXPECT_TRUE(swap.done);
        EXPECT_EQ(f, kInvalidFileHandle);
        EXPECT_EQ(error, EACCES);
        if (f != kInvalidFileHandle) FileClose(f);
        EXPECT_FALSE(std::filesystem::exists(outside / "save/new"));
        // Removes the link itself and not the folder it points to; the real folder then gets its
        // name back for the next case.
        std::filesystem::remove(swap.folder);
        std::filesystem::rename(std::filesystem::path(swap.folder).concat(".moved"), swap.folder);
    }
}

// ---- Shared state ------------------------------------------------------

TEST(SharedState, ConstructedDayAndInfoFlagsSetLinksPackSigned) {
    SharedState s;
    EXPECT_EQ(s.dayFlag.load(), 1);
    EXPECT_EQ(s.infoFlag.load(), 1);
    EXPECT_EQ(s.pagesOverMap.load(), 0);
    EXPECT_EQ(s.currentLink.Load(), StateLinkRef{});
    // Negative numbers, the lowest 16-bit value and a third field with its top bit set would show
    // a sign spilling into a neighbouring field when the link is packed.
    const StateLinkRef link{-3, -32768, 0xC123};
    s.currentLink.Store(link);
    s.candidates[6].Store({32767, -1, 0x4001});
    // Read back after the store to candidates[6], so it also shows that the two links do not share
    // storage.
    EXPECT_EQ(s.currentLink.Load(), link);
    // The extra parentheses keep the macro from splitting the braces at their commas.
    EXPECT_EQ(s.candidates[6].Load(), (StateLinkRef{32767, -1, 0x4001}));
}

}  // namespace
}  // namespace nav
