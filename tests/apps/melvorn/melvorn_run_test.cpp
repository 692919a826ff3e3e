// Melvorn as a program: its arguments and exit codes, --md5 against
// md5sum, the command line's report of a whole update, a device that
// arrives while it waits, the single instance, the window's pictures at
// each state, and a package made from the Andorra extract's card.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "melvorn_fixture.h"
#include "nav/melvorn/dialog_window.h"
#include "nav/test/real_extracts.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"
#include "nav/test/wait.h"

namespace nav::test {
namespace {

namespace fs = std::filesystem;

// Each test starts the Melvorn executable as a child process and judges it from outside, by exit
// code, captured report, files left on the card folder or PNG shots. The fixture writes a fresh
// package per test, and Plug makes the device appear before or during a run. Report text is picked
// by line prefix here and split by MrtFields; shots pass through MrtReadShot into MrtShot, whose
// checks sample fixed window positions. Exit code 0 also covers a silent second copy and an
// unsupported system; 1 is a failure, 2 a usage error, 3 no device.
std::vector<std::string> MrtLines(const std::string& text, const std::string& prefix = "") {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    }
    return lines;
}

// A report line's fields: key=value, values without blanks.
std::map<std::string, std::string> MrtFields(const std::string& line) {
    std::map<std::string, std::string> fields;
    std::istringstream in(line);
    for (std::string word; in >> word;) {
        // Only the first '=' splits, and words without one, such as the leading kind, are skipped.
        // A quoted text with blanks is cut at its first blank, so such lines are compared whole
        // instead.
        const size_t eq = word.find('=');
        if (eq != std::string::npos) fields[word.substr(0, eq)] = word.substr(eq + 1);
    }
    return fields;
}

// md5sum's own lines for the files.
std::string MrtMd5sum(const std::vector<std::string>& files, const fs::path& outFile) {
    std::vector<std::string> args = {"/usr/bin/md5sum"};
    args.insert(args.end(), files.begin(), files.end());
    // Errors are kept apart so that only digest lines reach the comparison.
    const ProgramRun run = RunProgram(args, outFile, ErrorOutput::kApart);
    EXPECT_EQ(run.exitCode, 0);
    return run.out;
}

// After SetUp the package exists but the image and card folder don't, so a test that never calls
// Plug runs without a device.
class MelvornRun : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test's own lock: runs of other tests beside it are other
        // users' copies as far as the single instance goes.
        fs::create_directories(dir_ / "runtime");
        ::setenv("XDG_RUNTIME_DIR", (dir_ / "runtime").c_str(), 1);
        package_.Write(dir_ / "pkg");
        image_ = dir_ / "disk0.img";
        card_ = dir_ / "card";
    }
    // The variable belongs to the whole process, so a later test would otherwise inherit this
    // test's folder.
    void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }

    // The card folder starts empty, which is why the report shows card=- and the whole package
    // gets copied.
    void Plug() {
        MelvornDeviceImage(image_);
        fs::create_directories(card_);
    }

    // The default name matters: two tests open out.txt or out.txt.err by that name themselves.
    ProgramRun Run(std::vector<std::string> extra, const std::string& name = "out.txt") {
        std::vector<std::string> args = {NAV_MELVORN_EXE, "--cli", "--disk", image_.string(), "--card-root",
                                         card_.string(), "--package", (dir_ / "pkg").string(), "--tick-ms", "2"};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunProgram(args, dir_ / name, ErrorOutput::kApart);
    }

    TempDir dir_;
    MelvornPackage package_;
    fs::path image_;
    fs::path card_;
};

TEST_F(MelvornRun, ArgumentsThatMakeNoRunAreUsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},           {"--tick-ms", "0"},          {"--tick-ms", "fast"}, {"--wait"},
        {"--os-version", "6"}, {"--os-version", "six.one"}, {"--md5"},             {"--card-root", "x"},
    };
    // Errors are captured with the output here, so the usage text is found whichever stream
    // carries it.
    for (const auto& c : cases) {
        std::vector<std::string> args = {NAV_MELVORN_EXE};
        args.insert(args.end(), c.begin(), c.end());
        const ProgramRun run = RunProgram(args, dir_ / "usage.txt", ErrorOutput::kWithOutput);
        EXPECT_EQ(run.exitCode, 2) << c[0];
        EXPECT_NE(run.out.find("usage: melvorn"), std::string::npos) << c[0];
    }
}

TEST_F(MelvornRun, DigestsAgreeWithMd5sum) {
    const fs::path empty = dir_.WriteFile("empty file", std::string());
    // Three sizes exercise the digest: 400000 bytes are exactly 6250 blocks of 64, the empty file
    // has none, and the 52-byte companion fits one block with its padding. The blank in a name
    // checks that names are printed unchanged.
    const std::vector<std::string> files = {(dir_ / "pkg/tavrin/db/navimap.zfs").string(), empty.string(),
                                            (dir_ / "pkg/tavrin/app/voice.inf").string()};
    std::vector<std::string> args = {NAV_MELVORN_EXE, "--md5"};
    args.insert(args.end(), files.begin(), files.end());
    const ProgramRun run = RunProgram(args, dir_ / "md5.txt", ErrorOutput::kApart);
    EXPECT_EQ(run.exitCode, 0);
    // The whole text is compared, so digest, spacing, names and file order must all match.
    EXPECT_EQ(run.out, MrtMd5sum(files, dir_ / "md5sum.txt"));

    const ProgramRun missing =
        RunProgram({NAV_MELVORN_EXE, "--md5", (dir_ / "none").string()}, dir_ / "md5.txt", ErrorOutput::kApart);
    EXPECT_EQ(missing.exitCode, 1);
}

TEST_F(MelvornRun, ReportsAWholeUpdateInOrder) {
    Plug();
    const ProgramRun run = Run({});
    // Stops here on failure, since the checks below index into report lines that a failed run may
    // not have.
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const auto lines = MrtLines(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(),
              "result=completed status1=\"Update has completed !\" status2=\"Please disconnect your Device from your "
              "PC.\"");

    // The kinds of line in the order they first come.
    std::vector<std::string> order;
    for (const std::string& line : lines) {
        // The kind ends at the first blank or '=': "status line=1" gives "status" and
        // "result=completed" gives "result". Later repeats of a kind don't alter the order.
        const std::string kind = line.substr(0, line.find_first_of(" ="));
        if (std::find(order.begin(), order.end(), kind) == order.end()) order.push_back(kind);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"status", "device", "volume", "row", "progress", "verify", "finish",
                                               "result"}));

    const auto device = MrtFields(MrtLines(run.out, "device ").at(0));
    EXPECT_EQ(device.at("disk"), "0");
    EXPECT_EQ(device.at("serial"), "MV2026AB");
    EXPECT_EQ(device.at("copy"), "front");
    EXPECT_EQ(device.at("end_sector"), "16384");
    EXPECT_EQ(MrtLines(run.out, "volume ").at(0), "volume root=" + card_.string());
    // The package holds only 12 files, six data files with their companions, so rows also cover
    // files that neither side has, such as logo.jpg.
    EXPECT_EQ(MrtLines(run.out, "row ").size(), 24u);
    // The blank after the number keeps a prefix from matching longer numbers, as "row 1" would
    // match row 18.
    EXPECT_EQ(MrtLines(run.out, "row 18 ").at(0), "row 18 path=tavrin/db/navimap.zfs card=- package=2 update=1");
    EXPECT_EQ(MrtLines(run.out, "row 15 ").at(0), "row 15 path=logo.jpg card=- package=- update=0");
    // The loop can't pass for lack of lines, because the order check above already demands a
    // verify line.
    for (const std::string& v : MrtLines(run.out, "verify ")) {
        const auto f = MrtFields(v);
        EXPECT_EQ(f.at("verdict"), "ok") << v;
        EXPECT_EQ(f.at("md5"), f.at("expected")) << v;
    }
    // Positions change at every line, and the last reaches the end.
    const auto progress = MrtLines(run.out, "progress ");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(MrtFields(progress.back()).at("pos"), "1000");
    // The worker's percent texts pass the second formatting with one sign.
    EXPECT_NE(run.out.find("status line=1 text=\"Updating 0%\""), std::string::npos);
    EXPECT_EQ(run.out.find("%%"), std::string::npos);
    EXPECT_EQ(MrtLines(run.out, "finish ").at(0), "finish result=0");
    // Paths and bytes must both match, so the companions have to arrive too and no extra file may
    // stay on the card.
    EXPECT_EQ(MelvornTree(card_), MelvornTree(dir_ / "pkg"));
}

TEST_F(MelvornRun, NoDeviceWithinTheWaitEndsWithThree) {
    const ProgramRun run = Run({"--wait", "5"});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(MrtLines(run.out).back(),
              "result=no-device status1=\"Please switch on your device and connect it\" status2=\"to your PC using a "
              "USB.\"");
}

TEST_F(MelvornRun, ADeviceThatArrivesWhileWaitingIsUpdated) {
    ProgramRun run;
    // The long wait keeps the program searching until Plug is called. The thread writes run, so
    // nothing may read it before the join.
    std::thread program([&] { run = Run({"--wait", "100000"}); });
    const fs::path out = dir_ / "out.txt";
    // Polls the output file while the program is still writing it; the text looked for is the
    // second line of the connect message.
    const bool waiting = WaitUntil([&] {
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        return text.str().find("to your PC using a USB.") != std::string::npos;
    });
    // Plugs in even if the message never came, so that the program can find a device and end. The
    // assertion waits until after the join, because returning with a joinable thread would
    // terminate the test process.
    Plug();
    program.join();
    ASSERT_TRUE(waiting);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("status line=1 text=\"Please wait searching for Device.\""), std::string::npos);
    EXPECT_EQ(MrtLines(run.out).back().rfind("result=completed", 0), 0u);
}

TEST_F(MelvornRun, ASecondCopyEndsWithoutAWord) {
    const std::string lockPath = (dir_ / "runtime/_Pemlo_Mutex_Instance_").string();
    // The test holds the lock through its own descriptor until the run is over, so the program
    // meets a lock that is already taken.
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    // With a device present, an untouched card shows that the lock stopped the update, not a
    // missing device.
    Plug();
    const ProgramRun run = Run({});
    ::close(fd);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fs::exists(card_ / "tavrin"));
}

TEST_F(MelvornRun, UnsupportedSystemEndsAfterItsMessage) {
    Plug();
    const ProgramRun run = Run({"--os-version", "6.2"});
    EXPECT_EQ(run.exitCode, 0);
    // Run keeps errors apart, in a file named after the output with .err added.
    std::ifstream err(dir_ / "out.txt.err");
    std::stringstream text;
    text << err.rdbuf();
    // The expected text must keep the spelling the program prints.
    EXPECT_NE(text.str().find("This Windows Ver. [Major=6, Mimor=2]"), std::string::npos) << text.str();
    EXPECT_FALSE(fs::exists(card_ / "tavrin"));
}

// ---- Pictures -------------------------------------------------------------------------------------

// A shot as 8-bit colours.
struct MrtShot {
    nav::melvorn::Picture565 picture;
    std::array<int, 3> At(int x, int y) const {
        // Pixels are stored row by row with 5 bits of red, 6 of green and 5 of blue, each scaled
        // to 0..255: 0x07E0 gives {0, 255, 0}. Coordinates aren't checked, so callers must stay
        // inside the picture.
        const uint16_t p = picture.pixels[static_cast<size_t>(y) * picture.width + x];
        return {(p >> 11) * 255 / 31, ((p >> 5) & 63) * 255 / 63, (p & 31) * 255 / 31};
    }
    bool Green(int x, int y) const {
        const auto c = At(x, y);
        // After scaling, this admits red up to 4 of 31, green from 38 of 63 and blue up to 14 of
        // 31.
        return c[0] < 40 && c[1] > 150 && c[2] < 120;
    }
    bool White(int x, int y) const {
        const auto c = At(x, y);
        return c[0] > 230 && c[1] > 230 && c[2] > 230;
    }
    // Pixels brighter than mid-grey in a rectangle.
    int Bright(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            // The right and bottom edges are excluded. The three channels are summed against 384,
            // so pure green at 255 doesn't count as bright.
            for (int x = x0; x < x1; ++x) n += At(x, y)[0] + At(x, y)[1] + At(x, y)[2] > 3 * 128 ? 1 : 0;
        }
        return n;
    }
};

MrtShot MrtReadShot(const fs::path& path) {
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    MrtShot shot;
    // Expectations are used because an ASSERT can't leave a function that returns a value.
    EXPECT_TRUE(nav::melvorn::DecodePicture(bytes.data(), bytes.size(), &shot.picture)) << path;
    EXPECT_EQ(shot.picture.width, 620);
    EXPECT_EQ(shot.picture.height, 320);
    // A shot that didn't decode becomes a black one of full size, so the test has already failed
    // but its pixel checks can still index.
    if (shot.picture.pixels.empty()) shot.picture = {620, 320, std::vector<uint16_t>(620 * 320)};
    return shot;
}

// Keeps the shots for a look when NAV_MELVORN_SHOTS_DIR names a folder.
void MrtKeepShots(const fs::path& dir, const std::string& prefix) {
    const char* keep = std::getenv("NAV_MELVORN_SHOTS_DIR");
    if (keep == nullptr || *keep == '\0') return;
    fs::create_directories(keep);
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() == ".png") {
            // The prefix keeps the two tests' shots apart: m-02.png is kept as completed-m-02.png.
            fs::copy_file(e.path(), fs::path(keep) / (prefix + e.path().filename().string()),
                          fs::copy_options::overwrite_existing);
        }
    }
}

// The bar: 68..534 across, 112..134 down; the status lines from 176; the
// connect picture below 148.
TEST_F(MelvornRun, ShotsAtEveryStateShowWhatTheDriverReads) {
    Plug();
    fs::create_directories(dir_ / "shots");
    std::vector<std::string> args = {NAV_MELVORN_EXE, "--disk", image_.string(), "--card-root", card_.string(),
                                     "--package", (dir_ / "pkg").string(), "--tick-ms", "2", "--shot",
                                     (dir_ / "shots/m.png").string()};
    const ProgramRun run = RunProgram(args, dir_ / "shot-run.txt", ErrorOutput::kWithOutput);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    // Kept before the pixel checks, so the pictures are there to look at when one fails.
    MrtKeepShots(dir_ / "shots", "completed-");

    const MrtShot waiting = MrtReadShot(dir_ / "shots/m-01.png");
    EXPECT_GT(waiting.Bright(16, 148, 604, 318), 3000);  // the five languages
    // Row 122 lies inside the bar, and 70 and 530 lie just inside its ends.
    EXPECT_TRUE(waiting.White(70, 122));                  // an empty bar
    EXPECT_TRUE(waiting.White(530, 122));

    const MrtShot countdown = MrtReadShot(dir_ / "shots/m-02.png");
    EXPECT_GT(countdown.Bright(68, 176, 536, 200), 200);   // "Please wait searching for Device."
    EXPECT_EQ(countdown.Bright(16, 240, 604, 318), 0);     // the picture is gone

    const MrtShot copying = MrtReadShot(dir_ / "shots/m-04.png");
    EXPECT_TRUE(copying.Green(70, 122));
    // The bar is 466 wide, so four tenths is 186 and the sample falls at x = 250, four pixels
    // short of that mark. The white right end shows the copy is still under way.
    EXPECT_TRUE(copying.Green(68 + 466 * 4 / 10 - 4, 122));
    EXPECT_TRUE(copying.White(530, 122));

    const MrtShot done = MrtReadShot(dir_ / "shots/m-05.png");
    EXPECT_TRUE(done.Green(530, 122));
    EXPECT_GT(done.Bright(68, 176, 536, 200), 200);
    EXPECT_GT(done.Bright(68, 210, 536, 234), 200);
    EXPECT_TRUE(fs::exists(dir_ / "shots/m.png"));
    // Numbered shots stop at 05; the name without a number is written as well.
    EXPECT_FALSE(fs::exists(dir_ / "shots/m-06.png"));
}

TEST_F(MelvornRun, FailedRunShowsItsReasonOnTheScreen) {
    MelvornPackage damaged = package_;
    damaged.damagedMap = true;
    // Overwrites SetUp's package with the same sizes and seeds, so the only difference is one
    // flipped bit in byte 200000 of the map, whose companion still states the old digest.
    damaged.Write(dir_ / "pkg");
    Plug();
    fs::create_directories(dir_ / "shots");
    std::vector<std::string> args = {NAV_MELVORN_EXE, "--disk", image_.string(), "--card-root", card_.string(),
                                     "--package", (dir_ / "pkg").string(), "--tick-ms", "2", "--shot",
                                     (dir_ / "shots/f.png").string()};
    const ProgramRun run = RunProgram(args, dir_ / "shot-run.txt", ErrorOutput::kWithOutput);
    EXPECT_EQ(run.exitCode, 1) << run.out;
    MrtKeepShots(dir_ / "shots", "failed-");
    const MrtShot failed = MrtReadShot(dir_ / "shots/f.png");
    // Both status lines must hold text; its wording isn't read from the picture.
    EXPECT_GT(failed.Bright(68, 176, 536, 200), 200);
    EXPECT_GT(failed.Bright(68, 210, 536, 234), 200);
}

}  // namespace
}  // namespace nav::test
