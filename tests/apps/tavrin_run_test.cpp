// Whole runs of the program on a device folder, as a user starts it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "nav/cardbuilder/card_layout.h"
#include "nav/test/temp_dir.h"
#include "nav/test/wait.h"

extern char** environ;

namespace {

struct RunResult {
    int exitCode = -1;
    std::string output;
};

class Process {
public:
    Process(std::vector<std::string> args, const std::filesystem::path& outFile)
        : outFile_(outFile) {
        args.insert(args.begin(), NAV_TAVRIN_EXE);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        EXPECT_EQ(posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
    }

    // Waits at most timeout; a run that hangs is killed and fails the test.
    RunResult Wait(std::chrono::seconds timeout = std::chrono::seconds(30)) {
        RunResult r;
        int status = 0;
        if (!nav::test::WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, timeout)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            ADD_FAILURE() << "the program did not end in time";
        }
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream f(outFile_);
        std::ostringstream ss;
        ss << f.rdbuf();
        r.output = ss.str();
        return r;
    }

private:
    pid_t pid_ = -1;
    std::filesystem::path outFile_;
};

RunResult RunTavrin(const std::vector<std::string>& args, const nav::test::TempDir& tmp,
              const std::string& name = "out.txt") {
    Process p(args, tmp / name);
    return p.Wait();
}

class TavrinRun : public ::testing::Test {
protected:
    void SetUp() override {
        device_ = tmp_.path() / "device";
        std::filesystem::create_directories(device_);
    }
    void LayOutCard(const std::string& root = "Storage Card") {
        std::string error;
        ASSERT_TRUE(nav::cardbuilder::LayoutCard(device_ / root, {}, &error)) << error;
    }
    std::string WriteScript(const std::string& text) {
        return tmp_.WriteFile("script.txt", text).string();
    }

    nav::test::TempDir tmp_;
    std::filesystem::path device_;
};

TEST_F(TavrinRun, StartsOnTheCardTakesATapAndQuitsCleanly) {
    LayOutCard();
    const std::string shot = (tmp_.path() / "screen.png").string();
    RunResult r = RunTavrin({"--root", device_.string(), "--headless", "--script",
                       WriteScript("100 tap 120 80\n300 quit\n"), "--screenshot", shot},
                      tmp_);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("data folder: \\Storage Card\\tavrin"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("path 31: \\Storage Card\\tavrin\\db\\navimap.zfs"), std::string::npos);
    EXPECT_NE(r.output.find("message loop ended"), std::string::npos);
    EXPECT_NE(r.output.find("Before ExitProcess"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(shot));
    // The save files were made and padded.
    EXPECT_EQ(std::filesystem::file_size(device_ / "Temp" / "ext"), 0x20000u);
}

TEST_F(TavrinRun, MissingCardSaysCheckStorageCardAndEndsWithZero) {
    RunResult r = RunTavrin({"--root", device_.string(), "--headless"}, tmp_);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("check storage card"), std::string::npos) << r.output;
}

TEST_F(TavrinRun, UnknownDeviceIsUnsupported) {
    LayOutCard();
    RunResult r = RunTavrin({"--root", device_.string(), "--headless", "--platform_type=TOASTER",
                       "--oem_info=NOBODY"},
                      tmp_);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("Unsupported System"), std::string::npos) << r.output;
}

TEST_F(TavrinRun, SecondStartHandsOverAndEndsWithoutTouchingFiles) {
    LayOutCard();
    Process first({"--root", device_.string(), "--headless", "--script",
                   WriteScript("4000 quit\n")},
                  tmp_.path() / "first.txt");
    // Wait until the first copy holds its guard: it makes the save files
    // only after taking the lock and opening its request channel.
    const auto ext = device_ / "Temp" / "ext";
    ASSERT_TRUE(nav::test::WaitUntil([&] { return std::filesystem::exists(ext); }));
    RunResult second = RunTavrin({"--root", device_.string(), "--headless"}, tmp_, "second.txt");
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.output.find("data folder"), std::string::npos) << second.output;
    RunResult r = first.Wait();
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST_F(TavrinRun, BadArgumentsAreRefused) {
    RunResult r = RunTavrin({"--no-such-option"}, tmp_);
    EXPECT_EQ(r.exitCode, 2);
    RunResult help = RunTavrin({"--help"}, tmp_, "help.txt");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("--screenshot"), std::string::npos);
}

}  // namespace
