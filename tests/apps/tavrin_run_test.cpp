// Whole runs of the program on a device folder, as a user starts it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "nav/cardbuilder/card_layout.h"
#include "nav/cardbuilder/voice_arc_writer.h"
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

// 16-bit samples of a WAV file written by the program (44-byte header).
std::vector<int16_t> WavSamples(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> s;
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0) return s;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
        s.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    }
    return s;
}

TEST_F(TavrinRun, ATapWritesTheTouchBeepIntoTheRecording) {
    LayOutCard();
    // A voice archive whose touch beep is a 50 ms tone.
    nav::cardbuilder::VoiceArcContent voices;
    std::vector<int16_t> beep(800);
    for (size_t i = 0; i < beep.size(); ++i) beep[i] = static_cast<int16_t>(12000 * std::sin(i * 0.7));
    voices.segments = {beep};
    voices.voices.push_back({"en", "gb", 1, {{"touch_beep", {0}}}});
    std::string error;
    const auto arc = device_ / "Storage Card" / "tavrin" / "app" / "voice.arc";
    ASSERT_TRUE(nav::cardbuilder::WriteVoiceArc(arc, voices, &error)) << error;
    ASSERT_TRUE(nav::cardbuilder::WriteInfFor(arc, {}, &error)) << error;

    const auto wav = tmp_.path() / "sound.wav";
    RunResult r = RunTavrin({"--root", device_.string(), "--headless", "--wav", wav.string(), "--script",
                             WriteScript("2000 tap 120 80\n3000 quit\n")},
                            tmp_);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const auto s = WavSamples(wav);
    // One playback buffer: 4608 stereo frames, the beep (a quarter of its
    // level) in the first 800, left equal to right.
    ASSERT_EQ(s.size(), 2u * 4608u) << r.output;
    size_t last = 0;
    for (size_t f = 0; f < 4608; ++f) {
        ASSERT_EQ(s[2 * f], s[2 * f + 1]) << f;
        if (s[2 * f] != 0) last = f;
    }
    EXPECT_GE(last, 700u);
    EXPECT_LT(last, 800u);

    // Without a tap the recording stays empty.
    RunResult quiet = RunTavrin({"--root", device_.string(), "--headless", "--wav", wav.string(), "--script",
                                 WriteScript("300 quit\n")},
                                tmp_, "quiet.txt");
    EXPECT_EQ(quiet.exitCode, 0) << quiet.output;
    EXPECT_TRUE(WavSamples(wav).empty());
}

TEST_F(TavrinRun, BadArgumentsAreRefused) {
    RunResult r = RunTavrin({"--no-such-option"}, tmp_);
    EXPECT_EQ(r.exitCode, 2);
    RunResult help = RunTavrin({"--help"}, tmp_, "help.txt");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("--screenshot"), std::string::npos);
}

}  // namespace
