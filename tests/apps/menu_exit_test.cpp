// The main menu's exit entry ending a headless run of the program on the
// demonstration card: the map's menu, the tab that holds the entry, the
// entry, then the question's first button; the program ends by itself with
// exit code 0 before the script's later steps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "nav/cardbuilder/card_layout.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"
#include "tavrin_run_support.h"

namespace {

using namespace tavrin_test;

class MenuExitRun : public ::testing::Test {
protected:
    void SetUp() override {
        device_ = tmp_.path() / "device";
        PutCardOnDevice(Card(NAV_DEMO_OSM, "de", Voices::kNone), device_);
    }

    // Platform 1 has the exit entry; its start-up notice closes with the
    // OK button, and a tap on the map opens the menu.
    nav::test::ProgramRun Run(const std::string& steps, const std::string& name) {
        const std::string script = "900 tap 680 380\n1500 tap 400 250\n" + steps;
        std::ofstream(tmp_.path() / (name + ".txt")) << script;
        return nav::test::RunProgram({NAV_TAVRIN_EXE, "--root", device_.string(), "--headless", "--script",
                                      (tmp_.path() / (name + ".txt")).string(), "--screen=800x480",
                                      "--platform_type=NAVIGATION", "--oem_info=TAVRIN-NAV-P1"},
                                     tmp_.path() / (name + ".out"), nav::test::ErrorOutput::kApart);
    }

    nav::test::TempDir tmp_;
    fs::path device_;
};

TEST_F(MenuExitRun, ExitEntryEndsTheProgramWithCodeZero) {
    // On an 800x480 screen: the third tab (x 491 to 721 from y 9), the
    // first entry of its grid (the exit), then the question's first button
    // (a centred box of the standard width, under one or two text lines).
    const nav::test::ProgramRun run =
        Run("2100 state\n2200 tap 606 40\n2600 tap 95 150\n3000 state\n3100 tap 311 250\n"
            "6000 state\n6100 quit\n",
            "exit");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    const std::vector<std::string> lines = Lines(run.out, "state ");
    ASSERT_EQ(lines.size(), 2u) << "the program ended before its last state step\n" << run.out;
    EXPECT_EQ(ParseState(lines[0]).at("top"), "MainMenuPage") << lines[0];
    const Fields asked = ParseState(lines[1]);
    EXPECT_EQ(asked.at("top"), "MessageBoxPage") << lines[1];
    EXPECT_FALSE(asked.at("box").empty()) << lines[1];
}

}  // namespace
