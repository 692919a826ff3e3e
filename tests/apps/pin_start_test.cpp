// A truck card locked by a start-up PIN: the program starts behind the
// keypad, a wrong code shows its box (named on the state line), the right
// one typed with taps reaches the map; the settings step reports the lock
// without ever printing the digits.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "nav/cardbuilder/card_layout.h"
#include "nav/platform/device_fs.h"
#include "nav/shell/startup.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"
#include "nav/userdata/settings.h"
#include "nav/userdata/user_data_store.h"
#include "tavrin_run_support.h"

namespace {

using namespace tavrin_test;

constexpr int32_t kPin = 3816;

fs::path LockedDevice(const fs::path& base) { return LockedStartDevice(base / "device", kPin); }

// The centre of a key of the keypad at 800x480: "1".."9", "0", 'B' for
// backspace; 'K' the OK button along the bottom.
std::string TapKey(char k) {
    if (k == 'K') return "tap 400 460";
    const int index = k == 'B' ? 10 : k == '0' ? 9 : k - '1';
    const int row = index / 4, col = index % 4;
    const int x = index == 10 ? 399 + 393 / 2 : 5 + col * 197 + 98;
    const int y = 66 + row * 113 + 56;
    return "tap " + std::to_string(x) + " " + std::to_string(y);
}

// In the script suite: the demo card is built once for both.
TEST(TavrinScript, LockedTruckCardStartsBehindTheKeypad) {
    nav::test::TempDir tmp;
    const fs::path device = LockedDevice(tmp.path());

    std::string script;
    int at = 1500;
    auto step = [&](const std::string& input, int gap = 250) {
        script += std::to_string(at) + " " + input + "\n";
        at += gap;
    };
    step("state");     // 1: behind the keypad
    step("settings");  // the lock on, a PIN set
    for (char k : std::string("1111K")) step(TapKey(k), 150);
    step("state");  // 2: the wrong-code box
    step("tap 388 240", 300);
    step("state");  // 3: the keypad again
    const std::string pin = std::to_string(kPin);
    for (char k : "B" + pin + "K") step(TapKey(k), 150);
    step("state", 600);  // 4: past the lock, the start-up choice
    step("tap 680 380", 900);
    step("state");  // 5: the map
    step("settings");
    step("quit");
    std::ofstream(tmp.path() / "script.txt") << script;

    const nav::test::ProgramRun run = nav::test::RunProgram(
        {NAV_TAVRIN_EXE, "--root", device.string(), "--headless", "--script", (tmp.path() / "script.txt").string(),
         "--screen=800x480", "--oem_info=TAVRIN-NAV-P1"},
        tmp.path() / "out.txt");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const std::vector<std::string> states = Lines(run.out, "state ");
    ASSERT_EQ(states.size(), 5u) << run.out;

    const Fields locked = ParseState(states[0]);
    EXPECT_EQ(locked.at("top"), "PinKeypadPage") << states[0];
    EXPECT_EQ(locked.at("shown"), "0");
    EXPECT_EQ(locked.count("box"), 0u);

    const Fields wrong = ParseState(states[1]);
    EXPECT_EQ(wrong.at("top"), "MessageBoxPage") << states[1];
    EXPECT_EQ(wrong.at("box"), "Wrong PIN.") << states[1];

    const Fields again = ParseState(states[2]);
    EXPECT_EQ(again.at("top"), "PinKeypadPage") << states[2];
    EXPECT_EQ(again.count("box"), 0u);

    const Fields choice = ParseState(states[3]);
    EXPECT_EQ(choice.at("top"), "ChoiceNoticePage") << states[3];

    const Fields map = ParseState(states[4]);
    EXPECT_EQ(map.at("shown"), "1") << states[4];
    EXPECT_EQ(map.at("top"), "-");

    // The settings line: every field in its form; the lock byte (47) on.
    const std::vector<std::string> settings = Lines(run.out, "settings ");
    ASSERT_EQ(settings.size(), 2u) << run.out;
    const std::regex form(
        "settings saves=[0-9]+ main=[0-9a-f]{176} start_pin=1 profile_pin=0 filters=[0-9a-f]{16} "
        "tuner=[0-9]+,[0-9]+ media=[0-9]+,[0-9]+,[0-9]+ profiles=[0-9]+ current=[0-9]+ vehicle=(-|[0-9]+(,[0-9]+){4}) "
        "backlight=-?[0-9]+ volume=[0-9]+ scheme=-?[0-9] touch_beep=[01]");
    for (const std::string& line : settings) {
        EXPECT_TRUE(std::regex_match(line, form)) << line;
        const Fields f = ParseState(line);
        EXPECT_EQ(f.at("main").substr(2 * 47, 2), "01") << line;
        EXPECT_LE(Int(f, "volume"), 100);
    }

    // The digits of the PIN appear nowhere the program writes (its log
    // included).
    const std::regex digits("(^|[^0-9.])" + pin + "([^0-9]|$)");
    EXPECT_FALSE(std::regex_search(run.out, digits)) << run.out;
}

}  // namespace
