// Melvorn on real data: a package made of the program folder and the map
// of a card the card builder made from the Andorra extract, copied onto an
// empty card; a second run that finds it up to date; and a package with
// one byte of its map changed, which must fail before anything is deleted.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "melvorn_fixture.h"
#include "nav/test/real_extracts.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"

namespace nav::test {
namespace {

namespace fs = std::filesystem;

// Keeps the lines that begin with the prefix, in output order. An empty prefix matches every line,
// which is how md5sum's output is split.
std::vector<std::string> MatLines(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    }
    return lines;
}

// Reads one value from a line of key=value words. The key needs a space before it, so a line's
// first word is not found, and a value containing spaces is cut at the first one. A missing key
// gives an empty string.
std::string MatField(const std::string& line, const std::string& key) {
    const size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return {};
    // The 2 covers the leading space and the equals sign: with " path=" found at 6, the value
    // starts at 12. For the last field the second find fails, and substr then runs to the line's
    // end.
    const size_t start = at + key.size() + 2;
    return line.substr(start, line.find(' ', start) - start);
}

// Every file below a folder with its modification time.
std::map<std::string, fs::file_time_type> MatTimes(const fs::path& root) {
    std::map<std::string, fs::file_time_type> times;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file()) times[fs::relative(e.path(), root).string()] = e.last_write_time();
    }
    return times;
}

// Rewrites a companion's version line.
void MatSetVersion(const fs::path& inf, const std::string& version) {
    // The whole text is in memory before WriteAt replaces the same file.
    std::ifstream in(inf, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string out;
    std::istringstream lines(text.str());
    for (std::string line; std::getline(lines, line);) {
        // getline removes only the newline, so a CRLF line still ends in a carriage return, which
        // has to be put back after the new version.
        if (line.rfind("version", 0) == 0) line = "version\t" + version + (line.back() == '\r' ? "\r" : "");
        out += line + "\n";
    }
    MelvornPackage::WriteAt(inf, out);
}

// The card is built once for the suite because both tests can start from the same result. Each
// test then gets its own copy of the package, a disk image and an empty card folder, so it may
// alter them without affecting the other.
class MelvornAndorra : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        const ProgramRun made = RunProgram({NAV_MKCARD_EXE, "--quiet", RealExtractPath("andorra.osm.pbf"),
                                            (dir_->path() / "built").string()},
                                           dir_->path() / "mkcard.txt");
        ASSERT_EQ(made.exitCode, 0) << made.out;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(dir_, nullptr);
        ::setenv("XDG_RUNTIME_DIR", dir_->path().c_str(), 1);
        // The package: the program folder whole and the map with its
        // companion, as the card builder wrote them.
        const fs::path built = dir_->path() / "built";
        pkg_ = run_.path() / "mapdata";
        // This also creates the tavrin folder, which the recursive copy below needs as an existing
        // parent.
        fs::create_directories(pkg_ / "tavrin/db");
        fs::copy(built / "tavrin/app", pkg_ / "tavrin/app", fs::copy_options::recursive);
        for (const char* f : {"navimap.zfs", "navimap.inf"}) fs::copy_file(built / "tavrin/db" / f, pkg_ / "tavrin/db" / f);
        image_ = MelvornDeviceImage(run_.path() / "disk.img", "ANDORRA1");
        card_ = run_.path() / "card";
        fs::create_directories(card_);
    }
    void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }

    // Runs the updater as a separate process on this test's image, card and package. Each call
    // needs its own output name to keep the earlier run's file.
    ProgramRun Update(const std::string& name) {
        return RunProgram({NAV_MELVORN_EXE, "--cli", "--disk", image_, "--card-root", card_.string(), "--package",
                           pkg_.string(), "--tick-ms", "2"},
                          run_.path() / name, ErrorOutput::kApart);
    }

    static TempDir* dir_;
    TempDir run_;
    fs::path pkg_;
    std::string image_;
    fs::path card_;
};

TempDir* MelvornAndorra::dir_ = nullptr;

TEST_F(MelvornAndorra, CopiesTheCardBuildersPackageThenFindsItUpToDate) {
    const ProgramRun first = Update("first.txt");
    ASSERT_EQ(first.exitCode, 0) << first.out;
    EXPECT_EQ(MatLines(first.out, "result=").at(0).rfind("result=completed", 0), 0u);

    // Every verdict is md5sum's.
    const auto verdicts = MatLines(first.out, "verify ");
    // Without a minimum, the loops below would pass on an empty list.
    ASSERT_GE(verdicts.size(), 6u);
    std::vector<std::string> files;
    for (const std::string& v : verdicts) {
        EXPECT_EQ(MatField(v, "verdict"), "ok") << v;
        files.push_back((pkg_ / MatField(v, "path")).string());
    }
    // md5sum prints one line per argument in the order given, so line i belongs to verdict i; the
    // digest is its first 32 characters.
    std::vector<std::string> args = {"/usr/bin/md5sum"};
    args.insert(args.end(), files.begin(), files.end());
    const ProgramRun md5sum = RunProgram(args, run_.path() / "md5sum.txt", ErrorOutput::kApart);
    ASSERT_EQ(md5sum.exitCode, 0);
    const auto sums = MatLines(md5sum.out, "");
    ASSERT_EQ(sums.size(), verdicts.size());
    for (size_t i = 0; i < sums.size(); ++i) {
        EXPECT_EQ(MatField(verdicts[i], "md5"), sums[i].substr(0, 32)) << verdicts[i];
        EXPECT_EQ(MatField(verdicts[i], "expected"), sums[i].substr(0, 32)) << verdicts[i];
    }
    EXPECT_EQ(MelvornTree(card_), MelvornTree(pkg_));

    // Times are compared as well as contents, because rewriting a file with the same bytes would
    // leave the tree equal.
    const auto before = MatTimes(card_);
    const ProgramRun second = Update("second.txt");
    ASSERT_EQ(second.exitCode, 0) << second.out;
    EXPECT_EQ(MatLines(second.out, "result=").at(0),
              "result=up-to-date status1=\"Update has completed !\" status2=\"Already your Device is Up-to-date.\"");
    for (const std::string& row : MatLines(second.out, "row ")) EXPECT_EQ(MatField(row, "update"), "0") << row;
    EXPECT_TRUE(MatLines(second.out, "verify ").empty());
    EXPECT_EQ(MatTimes(card_), before);
    EXPECT_EQ(MelvornTree(card_), MelvornTree(pkg_));
}

TEST_F(MelvornAndorra, OneByteChangedInTheMapFailsCheckingDataAndLeavesTheCard) {
    // A good update first, so that the card holds files the damaged package could harm.
    ASSERT_EQ(Update("first.txt").exitCode, 0);
    const auto cardBefore = MelvornTree(card_);
    const auto timesBefore = MatTimes(card_);

    // A newer package whose map lost its integrity after its digest was taken.
    for (const auto& e : fs::recursive_directory_iterator(pkg_)) {
        // With unchanged versions the updater would report the card up to date and verify nothing.
        // The digests in the companions stay as they were.
        if (e.path().extension() == ".inf") MatSetVersion(e.path(), "2");
    }
    {
        // The inner block closes the stream, so the changed byte is in the file before the updater
        // reads it.
        std::fstream map(pkg_ / "tavrin/db/navimap.zfs", std::ios::in | std::ios::out | std::ios::binary);
        map.seekg(1000);
        char c = 0;
        map.read(&c, 1);
        // Reading moved the position to 1001. Going back overwrites the same byte and keeps the
        // file's length.
        map.seekp(1000);
        // Flipping one bit changes the byte whatever its value, for example 0x41 to 0x61.
        c = static_cast<char>(c ^ 0x20);
        map.write(&c, 1);
    }
    const ProgramRun run = Update("damaged.txt");
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_EQ(MatLines(run.out, "result=").at(0),
              "result=failed status1=\"Update has failed !!! (checking data)\" status2=\"This Application is "
              "Invalid-Application.\"");
    // The space ending the prefix makes the path match whole.
    const auto mapVerdict = MatLines(run.out, "verify path=tavrin/db/navimap.zfs ");
    ASSERT_EQ(mapVerdict.size(), 1u);
    EXPECT_EQ(MatField(mapVerdict[0], "verdict"), "mismatch");
    EXPECT_NE(MatField(mapVerdict[0], "md5"), MatField(mapVerdict[0], "expected"));
    EXPECT_EQ(MelvornTree(card_), cardBefore);
    // Equal times show that the files were not even rewritten with their old contents.
    EXPECT_EQ(MatTimes(card_), timesBefore);
}

}  // namespace
}  // namespace nav::test
