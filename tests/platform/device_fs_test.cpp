/*
 * Builds a small tree in a temporary root and a second folder outside it, then checks that device
 * paths, spelt in mixed case and with either slash, lead to the right host files and not out of
 * the root. The root is static state of DeviceFs, so the fixture sets it before a test and clears
 * it afterwards. Links to the outside folder are refused with EACCES or left out of a listing,
 * while links that stay inside are followed. One test swaps folders during the walk through a
 * hook, to check that the open itself keeps to the root.
 */
#include "nav/platform/device_fs.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "nav/test/temp_dir.h"

namespace nav::platform {
namespace {

namespace fs = std::filesystem;

class DeviceFsTest : public testing::Test {
protected:
    void SetUp() override {
        root_.WriteFile("Storage Card/Tavrin/App/Voice.arc", std::string("voice"));
        root_.WriteFile("Storage Card/Tavrin/db/warn.db", std::string("1234567"));
        outside_.WriteFile("secret.txt", std::string("secret"));
        ASSERT_TRUE(DeviceFs::SetRoot(root_.path()));
    }
    void TearDown() override { DeviceFs::ClearRoot(); }

    // The expected host path with links resolved, as Resolve gives it. The path must exist, since
    // canonical throws otherwise.
    fs::path Real(const std::string& rel) const { return fs::canonical(root_ / rel); }

    test::TempDir root_;
    test::TempDir outside_;
};

TEST_F(DeviceFsTest, ResolvesMixedCaseAndEitherSeparator) {
    const fs::path voice = Real("Storage Card/Tavrin/App/Voice.arc");
    // Besides case and slashes, the rows cover a path without a leading separator, a doubled
    // separator, and "." and ".." steps that stay inside the root.
    for (const char* p : {"\\Storage Card\\Tavrin\\App\\Voice.arc",
                          "\\storage card\\TAVRIN\\app\\voice.ARC",
                          "/STORAGE CARD/tavrin/APP/VOICE.arc",
                          "storage card\\tavrin/app\\\\voice.arc",
                          "\\Storage Card\\.\\Tavrin\\db\\..\\App\\Voice.arc"}) {
        SCOPED_TRACE(p);
        const ResolvedPath r = DeviceFs::Resolve(p);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.host, voice);
    }
    EXPECT_EQ(DeviceFs::Resolve("\\").host, fs::canonical(root_.path()));
    EXPECT_EQ(DeviceFs::Resolve("\\storage card\\tavrin\\app\\missing.arc").error, ENOENT);
}

TEST_F(DeviceFsTest, ExactNameFirstThenSmallestCaseInsensitiveMatch) {
    // The three names differ in case alone, so this needs a host file system that tells case
    // apart. "\data.bin" matches none exactly and gets "DATA.bin", the smallest in byte order
    // because capitals sort before small letters.
    for (const char* name : {"Data.bin", "data.BIN", "DATA.bin"}) root_.WriteFile(name, std::string(name));
    const struct {
        const char* device;
        const char* host;
    } rows[] = {{"\\Data.bin", "Data.bin"}, {"\\data.BIN", "data.BIN"}, {"\\data.bin", "DATA.bin"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.device);
        EXPECT_EQ(DeviceFs::Resolve(r.device).host, Real(r.host));
    }
}

TEST_F(DeviceFsTest, RefusesClimbingOutOfRoot) {
    // What counts is the depth: "\Storage Card\Tavrin\..\..\..\x" goes two down and three up. The
    // second path gives EACCES and not ENOENT, although no "tavrin" lies directly under the root.
    for (const char* p : {"\\..\\etc\\passwd", "\\tavrin\\..\\..\\etc\\passwd", "..",
                          "/Storage Card/../../" , "\\Storage Card\\Tavrin\\..\\..\\..\\x"}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(DeviceFs::Resolve(p).error, EACCES);
        EXPECT_EQ(DeviceFs::ResolveForCreate(p).error, EACCES);
    }
    // The length of 16 keeps the zero byte inside the string: 13 characters, the zero, then "\x".
    // Without it the string would end after "Card" and name a real folder.
    EXPECT_EQ(DeviceFs::Resolve(std::string("\\Storage Card\0\\x", 16)).error, EINVAL);
}

TEST_F(DeviceFsTest, RefusesSymlinksLeadingOut) {
    fs::create_directory_symlink(outside_.path(), root_ / "linkdir");
    fs::create_symlink(outside_ / "secret.txt", root_ / "linkfile");
    // The target does not exist, so a plain look-up could take the name for a free one, and a
    // create that followed the link would make the file outside.
    fs::create_symlink(outside_ / "made-by-create.txt", root_ / "dangling");
    fs::create_directory_symlink(root_ / "Storage Card", root_ / "card");  // stays inside

    EXPECT_EQ(DeviceFs::Resolve("\\linkdir\\secret.txt").error, EACCES);
    EXPECT_EQ(DeviceFs::Resolve("\\LINKDIR").error, EACCES);
    EXPECT_EQ(DeviceFs::Resolve("\\linkfile").error, EACCES);
    EXPECT_EQ(DeviceFs::ResolveForCreate("\\linkdir\\new.txt").error, EACCES);
    EXPECT_EQ(DeviceFs::ResolveForCreate("\\linkfile").error, EACCES);
    EXPECT_EQ(DeviceFs::ResolveForCreate("\\dangling").error, EACCES);
    EXPECT_FALSE(fs::exists(outside_ / "made-by-create.txt"));

    const ResolvedPath inside = DeviceFs::Resolve("\\CARD\\tavrin\\db\\warn.db");
    ASSERT_TRUE(inside.ok());
    // The link is replaced by the folder it points to, so the same file has one host path
    // whichever way it was reached.
    EXPECT_EQ(inside.host, Real("Storage Card/Tavrin/db/warn.db"));
}

// OpenFile finds what Resolve finds, and refuses what it refuses.
TEST_F(DeviceFsTest, OpenFileWalksTheNamesResolveFinds) {
    fs::create_directory_symlink(outside_.path(), root_ / "linkdir");
    fs::create_symlink(outside_ / "secret.txt", root_ / "linkfile");
    fs::create_directory_symlink(root_ / "Storage Card", root_ / "card");  // stays inside
    // The target counts from App, the folder holding the link, so it leads to Tavrin/db. The third
    // case below passes through two links, "card" and then this one.
    fs::create_directory_symlink("../db", root_ / "Storage Card/Tavrin/App/up");  // relative, inside
    struct Case {
        const char* path;
        int flags;
        const char* content;  // null: refused with the error
        int error;
    };
    const Case cases[] = {
        {"\\storage card\\TAVRIN\\db\\WARN.DB", O_RDONLY, "1234567", 0},
        {"\\CARD\\tavrin\\db\\warn.db", O_RDONLY, "1234567", 0},
        {"\\card\\tavrin\\app\\UP\\warn.db", O_RDONLY, "1234567", 0},
        {"\\linkdir\\secret.txt", O_RDONLY, nullptr, EACCES},
        {"\\linkfile", O_RDONLY, nullptr, EACCES},
        {"\\linkdir\\new.txt", O_WRONLY | O_CREAT, nullptr, EACCES},
        {"\\Storage Card\\missing", O_RDONLY, nullptr, ENOENT},
        {"\\..\\secret.txt", O_RDONLY, nullptr, EACCES},
        {"\\Storage Card\\Tavrin\\db\\warn.db", O_WRONLY | O_CREAT | O_EXCL, nullptr, EEXIST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Cleared so that an error left by an earlier case cannot pass for this one's.
        errno = 0;
        const int fd = DeviceFs::OpenFile(c.path, c.flags);
        if (c.content == nullptr) {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(errno, c.error);
            if (fd >= 0) ::close(fd);
            continue;
        }
        ASSERT_GE(fd, 0) << errno;
        // Zeroed, and read with one byte held back, so that the text is terminated for the
        // comparison.
        char buf[32] = {};
        EXPECT_EQ(::read(fd, buf, sizeof buf - 1), static_cast<ssize_t>(std::strlen(c.content)));
        EXPECT_STREQ(buf, c.content);
        ::close(fd);
    }
    // Refusing is not enough: the create through linkdir must not have made the file before it
    // failed.
    EXPECT_FALSE(fs::exists(outside_ / "new.txt"));
    // A new file takes its name as given, in the folder found ignoring case.
    const int fd = DeviceFs::OpenFile("\\card\\TAVRIN\\app\\New.Txt", O_WRONLY | O_CREAT | O_EXCL);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_TRUE(fs::exists(root_ / "Storage Card/Tavrin/App/New.Txt"));
}

// The race that resolving first and opening by name afterwards loses: a
// folder on the path is swapped for a symlink out of the root between the
// look-up of a name and its opening. Each case swaps a folder just before
// the walk opens the given name; outside lies a tree of the same names.
TEST_F(DeviceFsTest, AFolderSwappedForASymlinkMidWalkDoesNotLeadOut) {
    // With the other file below, these give each swapped path something to find: Storage Card
    // becomes the outside folder itself, Tavrin its Tavrin and db its db. A walk that followed the
    // link would read "outside" and not merely fail with ENOENT.
    outside_.WriteFile("Tavrin/db/warn.db", std::string("outside"));
    outside_.WriteFile("db/warn.db", std::string("outside"));
    // What the hook needs, handed over by pointer: the folder to move away, where the link shall
    // point, and the hook call at which to do it.
    struct Swap {
        fs::path folder;
        fs::path target;
        int atCall;
        int calls = 0;
    };
    struct Case {
        const char* what;
        const char* folder;  // under the root
        const char* target;  // under the outside folder
        // Calls count the names of the path from 1: Storage Card is 1, Tavrin 2 and db 3.
        int atCall;
        int flags;
        const char* path;
    };
    const Case cases[] = {
        {"read, first folder", "Storage Card", "", 1, O_RDONLY, "\\Storage Card\\Tavrin\\db\\warn.db"},
        {"read, middle folder", "Storage Card/Tavrin", "Tavrin", 2, O_RDONLY, "\\Storage Card\\Tavrin\\db\\warn.db"},
        {"read, last folder", "Storage Card/Tavrin/db", "db", 3, O_RDONLY, "\\Storage Card\\Tavrin\\db\\warn.db"},
        {"create, first folder", "Storage Card", "", 1, O_WRONLY | O_CREAT, "\\Storage Card\\Tavrin\\db\\new.db"},
        {"create, last folder", "Storage Card/Tavrin/db", "db", 3, O_WRONLY | O_CREAT, "\\Storage Card\\Tavrin\\db\\new.db"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Swap swap{root_ / c.folder, outside_ / c.target, c.atCall};
        // The hook holds the address of swap, so it is taken out again before swap goes out of
        // scope.
        DeviceFs::SetWalkHookForTest(
            [](void* arg) {
                Swap& s = *static_cast<Swap*>(arg);
                // The count goes on rising after the swap, so the swap happens once even when the
                // walk calls the hook again for later names.
                if (++s.calls != s.atCall) return;
                // Moved and not deleted, which frees the name for the link and keeps the tree for
                // the next case.
                fs::rename(s.folder, fs::path(s.folder).concat(".moved"));
                fs::create_directory_symlink(s.target, s.folder);
            },
            &swap);
        errno = 0;
        const int fd = DeviceFs::OpenFile(c.path, c.flags);
        // Kept at once, as the calls that follow may change errno.
        const int error = errno;
        DeviceFs::SetWalkHookForTest(nullptr, nullptr);
        // Tells a swap that did not take place apart from an open that was refused for another
        // reason.
        ASSERT_GE(swap.calls, c.atCall) << "the walk never reached the swap";
        if (fd >= 0) {
            char buf[16] = {};
            (void)::read(fd, buf, sizeof buf - 1);
            ::close(fd);
            EXPECT_STRNE(buf, "outside") << "read a file outside the root";
        }
        EXPECT_EQ(fd, -1);
        EXPECT_EQ(error, EACCES);
        // Where new.db would land if the walk followed a swapped first folder; the next line
        // covers a swapped last folder.
        EXPECT_FALSE(fs::exists(outside_ / "Tavrin/db/new.db"));
        EXPECT_FALSE(fs::exists(outside_ / "db/new.db"));
        // Put the tree back for the next case.
        fs::remove(swap.folder);
        // The remove above took away the link itself, not the folder it points to, so the name is
        // free for the real folder.
        fs::rename(fs::path(swap.folder).concat(".moved"), swap.folder);
    }
}

TEST_F(DeviceFsTest, CreateResolvesParentsAndKeepsNewName) {
    ResolvedPath r = DeviceFs::ResolveForCreate("\\STORAGE CARD\\tavrin\\APP\\New Name.Txt");
    ASSERT_TRUE(r.ok());
    // Real is asked for the parent alone, because the new file does not exist yet.
    EXPECT_EQ(r.host, Real("Storage Card/Tavrin/App") / "New Name.Txt");
    // An existing file under another case is the one overwritten.
    r = DeviceFs::ResolveForCreate("\\storage card\\tavrin\\app\\VOICE.ARC");
    EXPECT_EQ(r.host, Real("Storage Card/Tavrin/App/Voice.arc"));
    EXPECT_EQ(DeviceFs::ResolveForCreate("\\storage card\\nofolder\\x.txt").error, ENOENT);
    // The root leaves no last name to create.
    EXPECT_EQ(DeviceFs::ResolveForCreate("\\").error, EINVAL);
}

TEST_F(DeviceFsTest, ListsDirectorySortedWithoutEscapes) {
    root_.WriteFile("b.txt", std::string("bb"));
    root_.WriteFile("A.txt", std::string("a"));
    fs::create_directory_symlink(outside_.path(), root_ / "out");
    const auto list = DeviceFs::ListDirectory("\\");
    ASSERT_TRUE(list.has_value());
    // Four entries lie in the root, but "out" leads outside and is left out. The order is by byte
    // value, 'A' before 'S' before 'b'; sorting without regard to case would put b.txt second.
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0].name, "A.txt");
    EXPECT_EQ((*list)[0].sizeBytes, 1u);
    EXPECT_EQ((*list)[1].name, "Storage Card");
    EXPECT_TRUE((*list)[1].isDirectory);
    EXPECT_EQ((*list)[2].name, "b.txt");
    EXPECT_FALSE((*list)[2].isDirectory);

    const auto db = DeviceFs::ListDirectory("storage card/TAVRIN/DB");
    ASSERT_TRUE(db.has_value());
    ASSERT_EQ(db->size(), 1u);
    EXPECT_EQ((*db)[0].sizeBytes, 7u);
    EXPECT_FALSE(DeviceFs::ListDirectory("\\nothere").has_value());
    EXPECT_FALSE(DeviceFs::ListDirectory("\\out").has_value());
}

TEST(DeviceFsRoot, NoRootNoPathsAndRootMustBeDirectory) {
    // The root is shared by the whole process, so the test starts by clearing it.
    DeviceFs::ClearRoot();
    EXPECT_EQ(DeviceFs::Resolve("\\x").error, ENOENT);
    EXPECT_TRUE(DeviceFs::GetRoot().empty());
    test::TempDir dir;
    const fs::path file = dir.WriteFile("f", std::string("x"));
    EXPECT_FALSE(DeviceFs::SetRoot(file));
    EXPECT_FALSE(DeviceFs::SetRoot(dir / "missing"));
    // The two refused calls must leave no root behind.
    EXPECT_TRUE(DeviceFs::GetRoot().empty());
    EXPECT_TRUE(DeviceFs::SetRoot(dir.path()));
    EXPECT_EQ(DeviceFs::GetRoot(), fs::canonical(dir.path()));
    DeviceFs::ClearRoot();
}

}  // namespace
}  // namespace nav::platform
