// `tavrin --headless --showcase NAME` with scripted taps on every name and
// screen size: the screens against golden PNGs in tests/data/ui/showcase
// (NAV_UPDATE_GOLDENS=1 rewrites them) and the printed check lines.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "nav/cardbuilder/card_layout.h"
#include "nav/cardbuilder/image_archive_writer.h"
#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/test/temp_dir.h"
#include "nav/test/wait.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const fs::path kGoldens = fs::path(NAV_TEST_DATA_DIR) / "ui" / "showcase";

bool Updating() {
    const char* v = std::getenv("NAV_UPDATE_GOLDENS");
    return v != nullptr && std::string(v) == "1";
}

struct Case {
    std::string showcase;
    std::string screen;  // WxH
    std::string script;  // lines; "SHOT name" stands for "shot <tmp>/name.png"
    std::vector<std::string> shots;
    std::vector<std::string> lines;  // expected among the output
    int exitCode = 0;
};

// The card every run starts on: the required files, the image archives
// and the English texts.
class ShowcaseRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new nav::test::TempDir();
        const fs::path card = dir_->path() / "device" / "Storage Card";
        std::string error;
        // The demo town's map: the program stops at a card without one.
        nav::cardbuilder::OsmCardOptions options;
        nav::cardbuilder::OsmBuildStats stats;
        ASSERT_TRUE(nav::cardbuilder::BuildCardFromOsm(NAV_DEMO_OSM, card, options, &stats, &error)) << error;
        ASSERT_TRUE(nav::cardbuilder::LayoutCard(card, {}, &error)) << error;
        ASSERT_TRUE(nav::cardbuilder::WriteCardImages(NAV_CARD_IMAGES_DIR, card, &error)) << error;
        const fs::path strings = card / "tavrin" / "app" / "string.arc";
        ASSERT_TRUE(nav::cardbuilder::WriteStringArc(strings, {NAV_CARD_TEXTS_DIR "/en.txt"}, &error)) << error;
        for (const char* f : {"app/string.arc", "app/bitmap.arc", "app/bitmap.800.arc"}) {
            ASSERT_TRUE(nav::cardbuilder::WriteInfFor(card / "tavrin" / f, {}, &error)) << error;
        }
        // One device per run at a time: a second start on a device hands
        // over to the first and ends.
        for (int i = 1; i < kParallel; ++i) {
            fs::copy(dir_->path() / "device", dir_->path() / ("device" + std::to_string(i)),
                     fs::copy_options::recursive);
        }
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    struct Running {
        pid_t pid = -1;
        fs::path out;
        fs::path folder;
    };

    static constexpr int kParallel = 4;

    Running Start(const Case& c, size_t index) {
        const std::string device = index % kParallel == 0 ? "device" : "device" + std::to_string(index % kParallel);
        Running r;
        r.folder = dir_->path() / ("run" + std::to_string(serial_++));
        fs::create_directories(r.folder);
        std::string script;
        std::istringstream in(c.script);
        for (std::string line; std::getline(in, line);) {
            const size_t at = line.find("SHOT ");
            if (at != std::string::npos) {
                line = line.substr(0, at) + "shot " + (r.folder / (line.substr(at + 5) + ".png")).string();
            }
            script += line + "\n";
        }
        const fs::path scriptFile = r.folder / "script.txt";
        std::ofstream(scriptFile) << script;
        r.out = r.folder / "out.txt";
        std::vector<std::string> args = {NAV_TAVRIN_EXE, "--root", (dir_->path() / device).string(),
                                         "--headless", "--screen=" + c.screen, "--script",
                                         scriptFile.string(), "--showcase", c.showcase};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, r.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        EXPECT_EQ(posix_spawn(&r.pid, argv[0], &fa, nullptr, argv.data(), environ), 0) << index;
        posix_spawn_file_actions_destroy(&fa);
        return r;
    }

    void Finish(const Case& c, const Running& r) {
        int status = 0;
        if (!nav::test::WaitUntil([&] { return waitpid(r.pid, &status, WNOHANG) == r.pid; },
                                  std::chrono::seconds(60))) {
            kill(r.pid, SIGKILL);
            waitpid(r.pid, &status, 0);
            ADD_FAILURE() << c.showcase << " did not end in time";
        }
        std::ifstream f(r.out);
        std::stringstream ss;
        ss << f.rdbuf();
        const std::string output = ss.str();
        const std::string what = c.showcase + " on " + c.screen;
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.exitCode) << what << "\n" << output;
        for (const std::string& line : c.lines) {
            EXPECT_NE(output.find(line), std::string::npos) << what << ": no line '" << line << "'\n"
                                                                 << output;
        }
        for (const std::string& shot : c.shots) {
            const fs::path made = r.folder / (shot + ".png");
            const fs::path golden = kGoldens / (shot + ".png");
            ASSERT_TRUE(fs::exists(made)) << what << ": " << shot << "\n" << output;
            if (Updating()) {
                fs::create_directories(kGoldens);
                fs::copy_file(made, golden, fs::copy_options::overwrite_existing);
                continue;
            }
            int32_t w1 = 0, h1 = 0, w2 = 0, h2 = 0;
            std::vector<uint8_t> a, b;
            std::string error;
            ASSERT_TRUE(nav::cardbuilder::ReadPngRgba(made, &w1, &h1, &a, &error)) << error;
            ASSERT_TRUE(nav::cardbuilder::ReadPngRgba(golden, &w2, &h2, &b, &error)) << shot << ": " << error;
            EXPECT_EQ(w1, w2) << shot;
            EXPECT_EQ(h1, h2) << shot;
            size_t differing = 0;
            for (size_t i = 0; i < std::min(a.size(), b.size()); i += 4) {
                differing += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
            }
            EXPECT_EQ(differing, 0u) << shot << " differs from its golden (see " << made << ")";
        }
    }

    // Runs the cases four at a time, each on its own device.
    void RunAll(const std::vector<Case>& cases) {
        for (size_t i = 0; i < cases.size(); i += kParallel) {
            std::vector<Running> batch;
            for (size_t j = i; j < std::min(cases.size(), i + kParallel); ++j) batch.push_back(Start(cases[j], j));
            for (size_t j = 0; j < batch.size(); ++j) Finish(cases[i + j], batch[j]);
        }
    }

    static nav::test::TempDir* dir_;
    static int serial_;
};

nav::test::TempDir* ShowcaseRun::dir_ = nullptr;
int ShowcaseRun::serial_ = 0;

TEST_F(ShowcaseRun, MessageBoxes) {
    std::vector<Case> cases;
    for (int style = 0; style <= 5; ++style) {
        const std::string shot = "msgbox_style" + std::to_string(style);
        // Style 0 has no button: it closes by its time-out.
        const std::string spec = style == 0   ? "msgbox:43:0:5000"
                                 : style == 5 ? "msgbox:44:5:0:-1"
                                              : "msgbox:45:" + std::to_string(style) + ":0:0";
        cases.push_back({spec, "800x480", "3000 SHOT " + shot + "\n7000 quit\n", {shot},
                         {style == 0 ? "showcase msgbox result=1 answered=1" : "showcase msgbox widget=button0"}});
    }
    // The second button answers 0, the first 1.
    // Two lines: the box top at 70 + 10 x 5, the buttons 40 + 5 + 2 x 30 + 10 below it.
    cases.push_back({"msgbox:44:2", "800x480", "3000 tap 460 250\n4000 quit\n", {},
                     {"showcase msgbox widget=button0 x=245 y=235 w=132 h=47",
                      "showcase msgbox widget=button1 x=401 y=235 w=132 h=47",
                      "showcase msgbox clicked=button1", "showcase msgbox result=0 answered=1"}});
    cases.push_back({"msgbox:Plain \"quoted\" text:1", "480x272", "3000 SHOT msgbox_480\n3100 tap 240 150\n4000 quit\n",
                     {"msgbox_480"}, {"showcase msgbox result=1 answered=1"}});
    cases.push_back({"msgbox:43:2", "320x240", "3000 SHOT msgbox_320\n3100 quit\n", {"msgbox_320"},
                     {"showcase msgbox widget=button1 x=167 y=150 w=78 h=28"}});
    cases.push_back({"msgbox:43:5:0:-1", "480x272", "3000 SHOT msgbox_compact_480\n3100 quit\n",
                     {"msgbox_compact_480"}, {}});
    cases.push_back({"msgbox:43:5:0:-1", "320x240", "3000 SHOT msgbox_compact_320\n3100 quit\n",
                     {"msgbox_compact_320"}, {}});
    RunAll(cases);
}

TEST_F(ShowcaseRun, ChoiceBoxes) {
    std::vector<Case> cases;
    for (const char* style : {"0x4000", "0x8000", "0xC000"}) {
        const std::string shot = std::string("choice_") + style;
        cases.push_back({std::string("choice:") + style, "800x480", "3000 SHOT " + shot + "\n3100 quit\n",
                         {shot}, {"showcase choice widget=answer0 x=200"}});
    }
    // The third answer of 0xC000 is 0xC000; the fourth of two is 0.
    cases.push_back({"choice:0xC000", "800x480", "3000 tap 400 330\n4000 quit\n", {},
                     {"showcase choice answer=0xC000"}});
    cases.push_back({"choice:0x4000", "480x272", "3000 SHOT choice_480\n3100 tap 240 160\n4000 quit\n",
                     {"choice_480"}, {"showcase choice answer=0x0000"}});
    cases.push_back({"choice:0xC000", "320x240", "3000 SHOT choice_320\n3100 quit\n", {"choice_320"}, {}});
    RunAll(cases);
}

TEST_F(ShowcaseRun, WidgetPage) {
    std::vector<Case> cases;
    // Normal; pressed (the pen held on "Night"); focused (after the tap on
    // "Style 1"); the disabled button never presses; Escape on the focused
    // button closes the page.
    cases.push_back({"page", "800x480",
                     "4000 SHOT page_normal\n4100 down 190 170\n4600 SHOT page_pressed\n4700 up 190 170\n"
                     "4800 tap 120 236\n4900 tap 120 300\n5400 SHOT page_focused\n5500 key 27\n6000 quit\n",
                     {"page_normal", "page_pressed", "page_focused"},
                     {"showcase page widget=push x=8 y=8 w=240 h=62", "showcase page widget=scroll x=533 y=74 w=240 h=340",
                      "showcase page focus=push", "showcase page focus=latch_night",
                      "showcase page clicked=latch_night", "showcase page clicked=selected",
                      "showcase page closed page=page by_user=0 pages=0"}});
    cases.push_back({"page:close", "800x480", "4000 tap 760 450\n4500 quit\n", {},
                     {"showcase page widget=page.close x=728 y=420 w=72 h=60",
                      "showcase page clicked=page.close", "showcase page closed page=page by_user=1 pages=0"}});
    cases.push_back({"page", "480x272", "4000 SHOT page_480\n4100 quit\n", {"page_480"}, {}});
    cases.push_back({"page:close", "320x240", "4000 SHOT page_320\n4100 quit\n", {"page_320"}, {}});
    RunAll(cases);
}

TEST_F(ShowcaseRun, StacksAndSkins) {
    std::vector<Case> cases;
    cases.push_back({"stack:3", "800x480", "3000 SHOT stack_800\n3100 tap 760 450\n3600 tap 760 450\n4100 quit\n",
                     {"stack_800"},
                     {"showcase stack closed page=page3 by_user=1 pages=2",
                      "showcase stack closed page=page2 by_user=1 pages=1"}});
    cases.push_back({"stack:2", "480x272", "3000 SHOT stack_480\n3100 quit\n", {"stack_480"}, {}});
    cases.push_back({"stack:2", "320x240", "3000 SHOT stack_320\n3100 quit\n", {"stack_320"}, {}});
    for (int style : {0, 1, 2, 3, 5, 7, 8, 9, 10}) {
        const std::string shot = "skin_" + std::to_string(style);
        cases.push_back({"skin:" + std::to_string(style), "800x480", "3000 SHOT " + shot + "\n3100 key 27\n3600 quit\n",
                         {shot}, {"showcase skin closed page=skin by_user=0 pages=0"}});
    }
    cases.push_back({"skin:10", "480x272", "3000 SHOT skin_10_480\n3100 quit\n", {"skin_10_480"}, {}});
    cases.push_back({"skin:2", "320x240", "3000 SHOT skin_2_320\n3100 quit\n", {"skin_2_320"}, {}});
    RunAll(cases);
}

TEST_F(ShowcaseRun, BadNamesAreRefused) {
    std::vector<Case> cases;
    for (const char* bad : {"nothing", "choice:0x1234", "stack:x", "msgbox:", "page:open", "skin"}) {
        cases.push_back({bad, "800x480", "1600 quit\n", {}, {}, 2});
    }
    RunAll(cases);
}

}  // namespace
