// `tavrin --headless --showcase NAME` with scripted taps on every name and
// screen size: the screens against golden PNGs in tests/data/ui/showcase
// (NAV_UPDATE_GOLDENS=1 rewrites them) and the printed check lines.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "nav/cardbuilder/card_layout.h"
#include "nav/cardbuilder/image_archive_writer.h"
#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/test/temp_dir.h"
#include "nav/text/collation.h"
#include "nav/text/text.h"
#include "nav/test/wait.h"
#include "tavrin_run_support.h"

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
    static void SetUpTestSuite() { MakeDevices(false); }
    // withMap: the map built for the German region (road-name lists);
    // country: that of the places outside every country boundary.
    // cardTexts: the texts the card builder adds (the point categories'
    // names), as mkcard writes them.
    static void MakeDevices(bool withMap, const std::string& osm = NAV_DEMO_OSM, const std::string& country = "",
                            bool cardTexts = false) {
        dir_ = new nav::test::TempDir();
        const fs::path card = dir_->path() / "device" / "Storage Card";
        std::string error;
        // The demo town's map: the program stops at a card without one.
        // The list pages read its road names in the German region.
        nav::cardbuilder::OsmCardOptions options;
        if (withMap) options.region = "de";
        options.country = country;
        nav::cardbuilder::OsmBuildStats stats;
        ASSERT_TRUE(nav::cardbuilder::BuildCardFromOsm(osm, card, options, &stats, &error)) << error;
        ASSERT_TRUE(nav::cardbuilder::LayoutCard(card, {}, &error)) << error;
        ASSERT_TRUE(nav::cardbuilder::WriteCardImages(NAV_CARD_IMAGES_DIR, card, &error)) << error;
        const fs::path strings = card / "tavrin" / "app" / "string.arc";
        ASSERT_TRUE(nav::cardbuilder::WriteStringArc(strings, {NAV_CARD_TEXTS_DIR "/en.txt"}, &error,
                                                     cardTexts ? nav::cardbuilder::AddCardTexts
                                                               : std::function<void(nav::cardbuilder::StringArcLanguage*)>()))
            << error;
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
                                  std::chrono::minutes(5))) {
            // Only a hang gets here: a loaded machine slows the run, never by minutes.
            // Where every thread stands, when a debugger is at hand.
            std::string stacks;
            if (fs::exists("/usr/bin/gdb")) {
                const fs::path trace = r.folder / "hang-stacks.txt";
                const std::string command = "/usr/bin/gdb -p " + std::to_string(r.pid) +
                                            " -batch -ex 'thread apply all bt' > '" + trace.string() + "' 2>&1";
                if (std::system(command.c_str()) >= 0) {
                    std::ifstream in(trace);
                    stacks.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                }
            }
            kill(r.pid, SIGKILL);
            waitpid(r.pid, &status, 0);
            ADD_FAILURE() << c.showcase << " did not end within 5 minutes of its start\n" << stacks;
        }
        outputs_.push_back(r.out);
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
    // The output files of the cases finished, in case order.
    std::vector<fs::path> outputs_;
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
    for (const char* bad : {"nothing", "choice:0x1234", "stack:x", "msgbox:", "page:open", "skin", "list:x",
                            "list:-1", "cities:a:b", "regions:a:b", "nearby:x", "nearby:48.0,8.0:1",
                            "poinames", "poinames:", "categories:a:b"}) {
        cases.push_back({bad, "800x480", "1600 quit\n", {}, {}, 2});
    }
    RunAll(cases);
}

// The list pages, on a card with the town's map.
class ListShowcaseRun : public ShowcaseRun {
protected:
    static void SetUpTestSuite() { MakeDevices(true); }

    // The texts of the "text=" fields of the lines in output order.
    static std::vector<std::string> SelectedTexts(const std::string& output, const std::string& event) {
        std::vector<std::string> texts;
        const std::string key = "event=" + event + " ";
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);) {
            if (line.find(key) == std::string::npos) continue;
            const size_t at = line.find("text=\"");
            if (at != std::string::npos) texts.push_back(line.substr(at + 6, line.size() - at - 7));
        }
        return texts;
    }
};

TEST_F(ListShowcaseRun, RowsPageAndSelect) {
    std::vector<Case> cases;
    // Three taps on the down arrow, then the third row of the page.
    cases.push_back({"list:100", "800x480",
                     "3000 tap 760 330\n3200 tap 760 330\n3400 tap 760 330\n3600 tap 300 185\n"
                     "3800 SHOT list_800\n3900 quit\n",
                     {"list_800"},
                     {"showcase list widget=list x=0 y=52 w=800 h=428",
                      "showcase list event=scrollbar_dn_clicked index=8 first=8 scroll=9 text=\"Row 9\"",
                      "showcase list event=scrollbar_dn_clicked index=24 first=24 scroll=25 text=\"Row 25\"",
                      "showcase list event=item_selchanged index=26 first=24 scroll=27 text=\"Row 27\"",
                      "showcase list event=item_selected index=26 first=24 scroll=27 text=\"Row 27\""}});
    // Desktop keys as the toolkit's: down (12) twice, page down (21; the
    // page scrolls), return (1), escape (2).
    cases.push_back({"list:30", "480x272",
                     "3000 key 40\n3100 key 40\n3200 key 34\n3300 key 13\n3400 SHOT list_480\n3500 key 27\n"
                     "3600 quit\n",
                     {"list_480"},
                     {"showcase list widget=list x=0 y=30 w=480 h=242",
                      "showcase list event=item_selchanged index=2 first=0 scroll=10 text=\"Row 3\"",
                      "showcase list event=btn_pagedn_clicked index=2 first=0 scroll=10 text=\"Row 3\"",
                      "showcase list event=item_selected index=9 first=7 scroll=33 text=\"Row 10\"",
                      "showcase list event=esc_clicked index=9"}});
    cases.push_back({"list:5", "320x240", "3000 SHOT list_320\n3100 tap 300 220\n3500 quit\n", {"list_320"},
                     {"showcase list clicked=list.close", "showcase list closed page=list by_user=1 pages=0"}});
    RunAll(cases);
}

TEST_F(ListShowcaseRun, ShotsShowTheInputOfTheSameMoment) {
    // The steps of RowsPageAndSelect with no time between them: the window
    // only hands the input over, so each shot must wait until the program
    // has handled it and shown the result. Several runs, as a lost race
    // shows only now and then.
    std::vector<Case> cases;
    for (int run = 0; run < 2; ++run) {
        cases.push_back({"list:100", "800x480",
                         "3000 tap 760 330\n3000 tap 760 330\n3000 tap 760 330\n3000 tap 300 185\n"
                         "3000 SHOT list_800\n3100 quit\n",
                         {"list_800"},
                         {"showcase list event=item_selected index=26 first=24 scroll=27 text=\"Row 27\""}});
        cases.push_back({"list:30", "480x272",
                         "3000 key 40\n3000 key 40\n3000 key 34\n3000 key 13\n3000 SHOT list_480\n3000 key 27\n"
                         "3600 quit\n",
                         {"list_480"},
                         {"showcase list event=item_selected index=9 first=7 scroll=33 text=\"Row 10\"",
                          "showcase list event=esc_clicked index=9"}});
    }
    RunAll(cases);
}

TEST_F(ListShowcaseRun, CheckRichAndLabelPages) {
    std::vector<Case> cases;
    // Rows 51 high from y 52 + 9: a tap on the second row ticks it off
    // (it starts ticked), a second tap on it ticks it again.
    cases.push_back({"checklist", "800x480",
                     "3000 tap 300 130\n3300 tap 300 130\n3500 tap 300 240\n3700 SHOT checklist_800\n3800 quit\n",
                     {"checklist_800"},
                     {"showcase checklist index=1 ticked=0", "showcase checklist index=1 ticked=1",
                      "showcase checklist index=3 ticked=1"}});
    cases.push_back({"checklist", "480x272", "3000 SHOT checklist_480\n3100 quit\n", {"checklist_480"}, {}});
    cases.push_back({"checklist", "320x240", "3000 SHOT checklist_320\n3100 quit\n", {"checklist_320"}, {}});
    cases.push_back({"richlist", "800x480", "3000 tap 300 280\n3300 SHOT richlist_800\n3400 quit\n",
                     {"richlist_800"},
                     {"showcase richlist event=item_selected index=3 first=0 scroll=80 text=\"Werkstrasse\""}});
    cases.push_back({"richlist", "480x272", "3000 SHOT richlist_480\n3100 quit\n", {"richlist_480"}, {}});
    cases.push_back({"richlist", "320x240", "3000 SHOT richlist_320\n3100 quit\n", {"richlist_320"}, {}});
    cases.push_back({"labels", "800x480", "3000 SHOT labels_800\n3100 key 27\n3600 quit\n", {"labels_800"},
                     {"showcase labels widget=level1", "showcase labels closed page=labels by_user=0 pages=0"}});
    cases.push_back({"labels", "480x272", "3000 SHOT labels_480\n3100 quit\n", {"labels_480"}, {}});
    cases.push_back({"labels", "320x240", "3000 SHOT labels_320\n3100 quit\n", {"labels_320"}, {}});
    RunAll(cases);
}

TEST_F(ListShowcaseRun, RoadNamesComeOnceInNameOrder) {
    // Down through every row: each selection change prints the row.
    std::string script;
    for (int i = 0; i < 60; ++i) script += std::to_string(3000 + 50 * i) + " key 40\n";
    script += "6500 SHOT list_roads\n6600 quit\n";
    const Case c{"list", "800x480", script, {"list_roads"}, {"showcase list event=item_selchanged index=1 "}};
    const Running r = Start(c, 0);
    Finish(c, r);
    std::ifstream f(r.out);
    std::stringstream ss;
    ss << f.rdbuf();
    std::vector<std::string> names = SelectedTexts(ss.str(), "item_selchanged");
    ASSERT_GT(names.size(), 20u);
    // The key steps past the end print the last row again.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    // The town's names are plain Latin: the default language's order.
    for (size_t i = 1; i < names.size(); ++i) {
        EXPECT_LT(nav::CompareNames(nav::Utf8ToUtf16String(names[i - 1]), 0, nav::Utf8ToUtf16String(names[i]), 0), 0)
            << names[i - 1] << " before " << names[i];
    }
    for (const char* road : {"Ahornweg", "Bahnhofstrasse", "Lindenweg", "Wiesenweg"}) {
        EXPECT_EQ(std::count(names.begin(), names.end(), road), 1) << road;
    }
}

// Keyboards, entry pages, builders and menus, tapped in the running program.
TEST_F(ShowcaseRun, KeyboardsPagesAndMenus) {
    std::vector<Case> cases;
    // Pad keys 160 x 95 from (9, 68), 4 and 3 apart; "ft" and "in" share
    // the first unit row from x 510.
    cases.push_back({"unit:length", "800x480",
                     "3000 tap 253 115\n3200 tap 576 109\n3400 tap 417 213\n3600 tap 718 109\n4200 quit\n",
                     {},
                     {"showcase unit result=1 value=2 inches=6 decimal=0"}});
    // Alphabetical keys 78 x 80 from (5, 59): A and B on the second row;
    // OK right of the field.
    cases.push_back({"name:Old:abc", "800x480", "3000 tap 44 180\n3200 tap 123 180\n3400 tap 726 26\n4000 quit\n",
                     {},
                     {"showcase name result=\"AB\" length=2"}});
    // Items 57 high from (266, 80).
    cases.push_back({"menu", "800x480", "3000 tap 400 165\n3600 quit\n", {}, {"showcase menu selected=1"}});
    // Digit keys 117 x 56 from (5, 36): "1", then OK at the end of the
    // third row.
    cases.push_back({"keyboard-ok:digits", "480x272", "3000 tap 63 64\n3200 tap 417 178\n3600 quit\n", {},
                     {"showcase keyboard-ok text=\"1\""}});
    cases.push_back({"keyboard:250:abc", "800x480", "3000 tap 44 268\n3600 quit\n", {},
                     {"showcase keyboard layout=4 text=\"A\""}});
    // The first grid item, then the second tab.
    cases.push_back({"topmenu", "800x480", "3000 tap 94 159\n3300 tap 300 30\n3600 quit\n", {},
                     {"showcase grid tab=0 page=0 index=0", "showcase topmenu current=1"}});
    cases.push_back({"keypad", "800x480", "3000 tap 103 122\n3600 quit\n", {}, {"showcase keypad clicked=button0"}});
    for (const char* bad : {"keyboard:x", "unit:area", "options:0", "housenumber", "keyboard-ok:words"}) {
        cases.push_back({bad, "800x480", "1600 quit\n", {}, {}, 2});
    }
    RunAll(cases);
}

TEST_F(ShowcaseRun, StartupNotices) {
    std::vector<Case> cases;
    // OK at the right edge, 20 pixels in: 200 x 60 at y 350 on 800 wide.
    cases.push_back({"notice", "800x480", "3000 SHOT notice_800\n3100 tap 680 380\n3600 quit\n", {"notice_800"},
                     {"showcase notice widget=ok x=580 y=350 w=200 h=60", "showcase notice clicked=ok",
                      "showcase notice closed vehicle=0 pages=0"}});
    cases.push_back({"notice", "480x272", "3000 SHOT notice_480\n3100 quit\n", {"notice_480"},
                     {"showcase notice widget=ok x=310 y=200 w=150 h=49"}});
    cases.push_back({"notice", "320x240", "3000 SHOT notice_320\n3100 quit\n", {"notice_320"},
                     {"showcase notice widget=ok x=210 y=180 w=90 h=49"}});
    // The second caption chosen, then OK: vehicle mode off.
    cases.push_back({"choicenotice", "800x480", "3000 tap 150 390\n3300 SHOT choicenotice_800\n3400 tap 680 380\n3900 quit\n",
                     {"choicenotice_800"},
                     {"showcase choicenotice widget=choice0 x=50 y=320 w=40 h=40",
                      "showcase choicenotice widget=caption1 x=95 y=373 w=300 h=40",
                      "showcase choicenotice clicked=caption1", "showcase choicenotice closed vehicle=0 pages=0"}});
    // OK without a choice: vehicle mode on.
    cases.push_back({"choicenotice", "480x272", "3000 SHOT choicenotice_480\n3100 tap 385 224\n3600 quit\n",
                     {"choicenotice_480"},
                     {"showcase choicenotice widget=choice1 x=50 y=230 w=30 h=30",
                      "showcase choicenotice closed vehicle=1 pages=0"}});
    cases.push_back({"choicenotice", "320x240", "3000 SHOT choicenotice_320\n3100 quit\n", {"choicenotice_320"},
                     {"showcase choicenotice widget=choice0 x=50 y=160 w=30 h=30"}});
    cases.push_back({"notice:x", "800x480", "1600 quit\n", {}, {}, 2});
    RunAll(cases);
}

// Streets in every script of the keyboards, on a card of their own.
class KeyboardShowcaseRun : public ShowcaseRun {
protected:
    static void SetUpTestSuite() {
        osmDir_ = new nav::test::TempDir();
        const fs::path osm = osmDir_->path() / "scripts.osm";
        std::ofstream f(osm);
        f << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\" generator=\"test\">\n"
             "  <bounds minlat=\"48.000\" minlon=\"8.000\" maxlat=\"48.010\" maxlon=\"8.020\"/>\n";
        const char* streets[] = {"Тверская", "Витоша", "Љубљанска", "Ѓорче Петров", "Ερμού", "Rue de l'Église"};
        for (int i = 0; i < 6; ++i) {
            for (int j = 0; j < 2; ++j) {
                f << "  <node id=\"" << (i * 2 + j + 1) << "\" version=\"1\" lat=\"48.00" << (i + 1)
                  << "\" lon=\"8.0" << (j + 1) << "\"/>\n";
            }
        }
        for (int i = 0; i < 6; ++i) {
            f << "  <way id=\"" << (i + 1) << "\" version=\"1\">\n    <nd ref=\"" << (i * 2 + 1)
              << "\"/>\n    <nd ref=\"" << (i * 2 + 2)
              << "\"/>\n    <tag k=\"highway\" v=\"residential\"/>\n    <tag k=\"name\" v=\""
              << (std::string(streets[i]) == "Rue de l'Église" ? "Rue de l&apos;Église" : streets[i])
              << "\"/>\n  </way>\n";
        }
        f << "</osm>\n";
        f.close();
        MakeDevices(false, osm.string());
    }
    static void TearDownTestSuite() {
        ShowcaseRun::TearDownTestSuite();
        delete osmDir_;
        osmDir_ = nullptr;
    }
    static nav::test::TempDir* osmDir_;
};

nav::test::TempDir* KeyboardShowcaseRun::osmDir_ = nullptr;

TEST_F(KeyboardShowcaseRun, WordsTypedOnTheCountriesKeyboards) {
    std::vector<Case> cases;
    // Russian keys 65 x 78 from (5, 150): T on the third row at (499, 347),
    // then В, Е on the second and Р on the third.
    cases.push_back({"keyboard:643", "800x480",
                     "3000 tap 499 347\n3200 tap 170 268\n3400 tap 368 268\n3600 tap 368 347\n"
                     "3800 SHOT keyboard_ru_800\n4000 quit\n",
                     {},
                     {"showcase keyboard layout=8 text=\"Т\"", "showcase keyboard layout=8 text=\"ТВЕР\""}});
    // The same word on a 320 x 240 screen: Russian keys 25 x 36 from (5, 84),
    // twelve across and every one of them on the screen.
    cases.push_back({"keyboard:643", "320x240",
                     "3000 tap 199 176\n3200 tap 69 139\n3400 tap 147 139\n3600 tap 147 176\n"
                     "3800 SHOT keyboard_ru_320\n4000 quit\n",
                     {"keyboard_ru_320"},
                     {"showcase keyboard layout=8 text=\"ТВЕР\""}});
    // Greek keys 78 x 78: Ε and Ρ on the second row, Μ on the fourth.
    cases.push_back({"keyboard:300", "800x480", "3000 tap 123 268\n3200 tap 202 268\n3400 tap 518 426\n3800 quit\n",
                     {},
                     {"showcase keyboard layout=13 text=\"ΕΡΜ\""}});
    // Bulgarian, Serbian and Macedonian Cyrillic and the Latin keys of a
    // French card, at the key centres of the 800 x 480 layouts.
    cases.push_back({"keyboard:100", "800x480", "3000 tap 565 347\n3200 tap 235 268\n3400 tap 433 347\n3800 quit\n",
                     {},
                     {"text=\"ВИТ\""}});
    cases.push_back({"keyboard:688", "800x480", "3000 tap 37 268\n3200 tap 433 268\n3400 tap 301 426\n3800 quit\n",
                     {},
                     {"text=\"ЉУБ\""}});
    cases.push_back({"keyboard:807", "800x480", "3000 tap 763 268\n3800 quit\n", {}, {"text=\"Ѓ\""}});
    cases.push_back({"keyboard:250", "800x480", "3000 tap 281 268\n3200 tap 518 268\n3400 tap 202 268\n3800 quit\n",
                     {},
                     {"text=\"RUE\""}});
    RunAll(cases);
}

// The browse map on the demo town's card. The screenshots are written by
// the runs (CI artefacts), not compared against goldens.
TEST_F(ShowcaseRun, BrowseMapDragPickPreviewAndReturn) {
    std::vector<Case> cases;
    // On Kirchgasse at 1:5000: a tap on the centre names the street, a
    // 200-pixel drag to the left, then the close button (bottom right).
    const std::string drag = "3000 tap 400 240\n3400 SHOT browse_pick_800\n3600 down 400 200\n3700 move 300 200\n"
                             "3800 move 200 200\n3900 up 200 200\n5200 SHOT browse_drag_800\n5400 tap 770 445\n"
                             "5800 quit\n";
    cases.push_back({"browse:0:48.0092,8.0050:5000", "800x480", drag, {},
                     {"showcase browse view scale=5000 ",
                      "name=\"Kirchgasse\"", "showcase browse closed cancelled=1"}});
    // Mode 2 on 480x272: tap, the action button, its second entry.
    cases.push_back({"browse:2:48.0092,8.0050:5000", "480x272",
                     "3000 tap 240 136\n3300 SHOT browse_pick_480\n3500 tap 388 252\n3900 tap 386 182\n4400 quit\n",
                     {},
                     {"name=\"Kirchgasse\"", "showcase browse pos_selected choice=1",
                      "showcase browse closed cancelled=0"}});
    // Mode 1 opens the position page of pick kind 4 (reported, closed at once).
    cases.push_back({"browse:1:48.0092,8.0050:5000", "800x480", "3000 tap 645 445\n3400 tap 640 324\n3800 quit\n",
                     {},
                     {"showcase browse pick", "showcase browse open page=position"}});
    cases.push_back({"linkset:48.0092,7.9875:48.0092,8.0125", "800x480", "3000 SHOT linkset_800\n3400 quit\n", {},
                     {"chains=1"}});
    cases.push_back({"linkset:48.0092,7.9875:48.0092,8.0125", "480x272", "3000 SHOT linkset_480\n3400 quit\n", {},
                     {"chains=1"}});
    cases.push_back({"pointview:48.0092,8.0050:5000", "480x272", "3000 tap 240 136\n3300 SHOT pointview_480\n3600 quit\n",
                     {}, {}});
    for (const char* bad : {"browse", "browse:5", "browse:0:91,8", "pointview", "linkset:48,8"})
        cases.push_back({bad, "800x480", "1600 quit\n", {}, {}, 2});
    RunAll(cases);

    // The drag moved the view 200 pixels east: 200 x 5000 / 2952.7559 m.
    ASSERT_FALSE(outputs_.empty());
    std::ifstream f(outputs_[0]);
    double firstLon = 0, lastLon = 0, lat = 0;
    int views = 0;
    for (std::string line; std::getline(f, line);) {
        const size_t at = line.find("showcase browse view scale=5000 ");
        if (at == std::string::npos) continue;
        const size_t l = line.find("lon=");
        const double lon = std::stod(line.substr(l + 4));
        lat = std::stod(line.substr(line.find("lat=") + 4));
        if (views++ == 0) firstLon = lon;
        lastLon = lon;
    }
    ASSERT_GE(views, 2);
    const double metres = (lastLon - firstLon) * 111320.0 * std::cos(lat * M_PI / 180);
    EXPECT_NEAR(metres, 200 * 5000 / 2952.7559, 3.0);
}

// Drawing an own route on the demo town's card: a point on Kirchgasse
// west of the start picked and added (the first point, its marker), a
// point on Tannenweg added (a leg), the shot, then undo. The screenshots are CI artefacts.
TEST_F(ShowcaseRun, BrowseMapDrawsAnOwnRoute) {
    std::vector<Case> cases;
    cases.push_back({"browse:4:48.0092,8.0050:5000", "800x480",
                     "3000 tap 300 240\n3400 tap 458 445\n3800 tap 453 180\n4200 tap 458 445\n"
                     "6500 SHOT ownroute_800\n6800 tap 275 445\n7300 quit\n",
                     {},
                     {"showcase ownroute first lat=48.009", "showcase ownroute leg n=1 status=0 ",
                      "showcase ownroute undo points=1 legs=0", "showcase browse closed cancelled=0"}});
    cases.push_back({"browse:4:48.0092,8.0050:5000", "480x272",
                     "3000 tap 180 136\n3400 tap 275 252\n3800 tap 293 76\n4200 tap 275 252\n"
                     "6500 SHOT ownroute_480\n6800 tap 165 252\n7300 quit\n",
                     {},
                     {"showcase ownroute first lat=48.009", "showcase ownroute leg n=1 status=0 ",
                      "showcase ownroute undo points=1 legs=0"}});
    RunAll(cases);
}

// The drawing's route button: the own route's summary over the drawing,
// with its mini map on the drawing's renderer.
TEST_F(ShowcaseRun, TheOwnRoutesSummaryOpensFromTheDrawing) {
    std::vector<Case> cases;
    cases.push_back({"browse:4:48.0092,8.0050:5000", "800x480",
                     "3000 tap 300 240\n3400 tap 458 445\n3800 tap 453 180\n4200 tap 458 445\n"
                     "6000 tap 640 445\n7000 SHOT ownroute_summary_800\n7300 quit\n",
                     {"ownroute_summary_800"},
                     {"showcase ownroute leg n=1 status=0 ", "showcase browse open page=route_summary"}});
    cases.push_back({"browse:4:48.0092,8.0050:5000", "480x272",
                     "3000 tap 180 136\n3400 tap 275 252\n3800 tap 293 76\n4200 tap 275 252\n"
                     "6000 tap 385 252\n7000 SHOT ownroute_summary_480\n7300 quit\n",
                     {"ownroute_summary_480"},
                     {"showcase ownroute leg n=1 status=0 ", "showcase browse open page=route_summary"}});
    RunAll(cases);
}


// The destination search pages: an engine on the running card fills the
// list (child 1 of its result view), and each row comes as a check line.
struct SearchRow {
    std::string text, qualifier, highlight;
    int id = -1;
};

std::vector<SearchRow> SearchRows(const fs::path& out, const std::string& showcase) {
    std::vector<SearchRow> rows;
    std::ifstream f(out);
    std::stringstream ss;
    ss << f.rdbuf();
    for (const std::string& line : tavrin_test::Lines(ss.str(), "showcase " + showcase + " row=")) {
        const tavrin_test::Fields fields = tavrin_test::ParseState(line);
        SearchRow row{fields.at("text"), fields.at("qualifier"), fields.at("highlight")};
        if (fields.count("id") != 0) row.id = std::atoi(fields.at("id").c_str());
        rows.push_back(row);
    }
    return rows;
}

// The demo town as scripts/run-demo.sh builds it (German region and
// country): one region, its town, villages and districts as cities.
class CitySearchShowcaseRun : public ShowcaseRun {
protected:
    static void SetUpTestSuite() { MakeDevices(true, NAV_DEMO_OSM, "de"); }
};

TEST_F(CitySearchShowcaseRun, TownCitiesWithQualifiersAndTypedLetters) {
    std::vector<Case> cases;
    cases.push_back({"cities", "800x480", "3000 SHOT cities_800\n3100 quit\n", {"cities_800"},
                     {"showcase cities widget=cities x=0 y=52 w=800 h=428", "showcase cities region=0 rows="}});
    // Both words of Vieille-Ville start with "vi": one row all the same.
    cases.push_back({"cities:vi", "480x272", "3000 SHOT cities_vi_480\n3100 quit\n", {"cities_vi_480"},
                     {"showcase cities region=0 rows=2"}});
    cases.push_back({"cities:ki", "320x240", "3000 SHOT cities_ki_320\n3100 quit\n", {"cities_ki_320"},
                     {"showcase cities region=0 rows=1"}});
    cases.push_back({"cities:zz", "800x480", "3000 quit\n", {}, {"showcase cities region=0 rows=0"}});
    RunAll(cases);
    ASSERT_EQ(outputs_.size(), cases.size());

    // Without a text: the first cities of the region, each with the name
    // of the place it lies in, nothing marked.
    const std::vector<SearchRow> all = SearchRows(outputs_[0], "cities");
    EXPECT_GE(all.size(), 10u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Altstadt", " (Lindenau)"},
        {"Auenheim", " (Germany)"},
        {"Bahnhofsviertel", " (Lindenau)"},
        {"Quartier de la Gare", " (Lindenau)"},
        {"Rheinfeld", " (Germany)"},
    };
    for (const auto& [text, qualifier] : expected) {
        const auto it = std::find_if(all.begin(), all.end(), [&](const SearchRow& r) { return r.text == text; });
        ASSERT_NE(it, all.end()) << text;
        EXPECT_EQ(it->qualifier, qualifier) << text;
    }
    for (const SearchRow& r : all) EXPECT_EQ(r.highlight, "") << r.text;
    // The town's node inside its boundary of the same name is no second
    // Lindenau.
    EXPECT_EQ(1, std::count_if(all.begin(), all.end(), [](const SearchRow& r) { return r.text == "Lindenau"; }));

    const std::vector<SearchRow> vi = SearchRows(outputs_[1], "cities");
    ASSERT_EQ(vi.size(), 2u);
    EXPECT_EQ(vi[0].text, "Vieille-Ville");
    EXPECT_EQ(vi[1].text, "Ville-Est");
    EXPECT_NE(vi[0].id, vi[1].id);
    for (const SearchRow& r : vi) EXPECT_EQ(r.highlight, "Vi") << r.text;

    const std::vector<SearchRow> ki = SearchRows(outputs_[2], "cities");
    ASSERT_EQ(ki.size(), 1u);
    EXPECT_EQ(ki[0].text, "Kirchviertel");
    EXPECT_EQ(ki[0].qualifier, " (Lindenau)");
    EXPECT_EQ(ki[0].highlight, "Ki");
    // The typed letters are red on the shot: in the first row (27 high
    // from 30 + 5), on its left where the name starts; nowhere below it.
    tavrin_test::Png shot;
    std::string error;
    ASSERT_TRUE(nav::cardbuilder::ReadPngRgba(outputs_[2].parent_path() / "cities_ki_320.png", &shot.width,
                                              &shot.height, &shot.rgba, &error))
        << error;
    ASSERT_EQ(shot.width, 320);
    int inRow = 0, below = 0;
    for (int32_t y = 35; y < 200; ++y) {
        for (int32_t x = 0; x < 270; ++x) {
            if (shot.Red(x, y)) ++(y < 62 ? inRow : below);
        }
    }
    EXPECT_GT(inRow, 20);
    EXPECT_EQ(below, 0);
}

// The address showcases on the demo town (German region and country): the
// street keyboard, the street cities of a street that splits and the
// house-number page, each on the engine's street worker.
class StreetShowcaseRun : public ShowcaseRun {
protected:
    static void SetUpTestSuite() { MakeDevices(true, NAV_DEMO_OSM, "de"); }

    static std::string Output(const fs::path& out) {
        std::ifstream f(out);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }

    // The rows the keyboard's list `child` (0 the match list, 1 the full
    // list) shows for the typed text after its last page: text and
    // highlighted letters.
    static std::vector<std::pair<std::string, std::string>> StreetRows(const std::string& output,
                                                                       const std::string& typed, int child) {
        std::vector<std::pair<std::string, std::string>> rows;
        bool inBlock = false;
        const std::string rowKey = child == 0 ? "showcase keyboard match=" : "showcase keyboard row=";
        for (const std::string& line : tavrin_test::Lines(output, "showcase keyboard ")) {
            const tavrin_test::Fields f = tavrin_test::ParseState(line);
            if (f.count("child") != 0) {
                inBlock = f.at("text") == typed && f.at("child") == std::to_string(child);
                if (inBlock) rows.clear();
            } else if (inBlock && line.rfind(rowKey, 0) == 0) {
                rows.emplace_back(f.at("text"), f.at("highlight"));
            } else {
                inBlock = false;
            }
        }
        return rows;
    }
};

using RowList = std::vector<std::pair<std::string, std::string>>;

TEST_F(StreetShowcaseRun, TypedLettersListTheCardsStreets) {
    std::vector<Case> cases;
    // Keys 79 x 79 from (5, 150): L on the third row, E and R on the
    // second; then the list button right of the match list.
    cases.push_back({"keyboard:276", "800x480",
                     "3000 tap 676 347\n3200 tap 202 268\n3400 tap 281 268\n3600 SHOT keyboard_ler_800\n"
                     "3700 quit\n",
                     {"keyboard_ler_800"},
                     {"showcase keyboard region=0 streets=1", "showcase keyboard layout=5 text=\"LER\""}});
    // Keys 47 wide from x 5 on 480 x 272.
    cases.push_back({"keyboard:276", "480x272",
                     "3000 tap 402 194\n3200 tap 120 149\n3400 tap 167 149\n3600 SHOT keyboard_ler_480\n"
                     "3700 quit\n",
                     {"keyboard_ler_480"},
                     {"showcase keyboard layout=5 text=\"LER\""}});
    cases.push_back({"keyboard:276", "320x240", "3000 tap 139 176\n3200 SHOT keyboard_g_320\n3300 quit\n",
                     {"keyboard_g_320"},
                     {"showcase keyboard layout=5 text=\"G\""}});
    // L, the full list, back to the keys, then the backspace: the first
    // streets again.
    cases.push_back({"keyboard:276", "800x480",
                     "3000 tap 676 347\n3200 tap 755 100\n3400 SHOT keyboard_list_800\n3500 tap 755 26\n"
                     "3700 tap 676 426\n3900 quit\n",
                     {},
                     {"showcase keyboard layout=5 text=\"\""}});
    RunAll(cases);
    ASSERT_EQ(outputs_.size(), cases.size());

    const std::string ler = Output(outputs_[0]);
    EXPECT_EQ(StreetRows(ler, "L", 0), (RowList{{"Lerchenweg", "L"}, {"Lindenweg", "L"}}));
    EXPECT_EQ(StreetRows(ler, "LER", 0), (RowList{{"Lerchenweg", "Ler"}}));
    EXPECT_EQ(StreetRows(Output(outputs_[1]), "LER", 0), (RowList{{"Lerchenweg", "Ler"}}));
    // The match list holds two rows: the first two streets beginning so.
    const RowList g = StreetRows(Output(outputs_[2]), "G", 0);
    ASSERT_EQ(g.size(), 2u);
    for (const auto& [text, highlight] : g) {
        EXPECT_EQ(text.substr(0, 1), "G");
        EXPECT_EQ(highlight, "G");
    }

    const std::string list = Output(outputs_[3]);
    const RowList all = StreetRows(list, "L", 1);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].first, "Lerchenweg");
    EXPECT_EQ(all[1].first, "Lindenweg");
    // Nothing typed: the first streets of the card, nothing marked.
    const RowList first = StreetRows(list, "", 0);
    ASSERT_EQ(first.size(), 2u);
    for (const auto& row : first) EXPECT_EQ(row.second, "") << row.first;
}

TEST_F(StreetShowcaseRun, StreetCitiesOfAStreetThatSplits) {
    std::vector<Case> cases;
    for (const char* screen : {"800x480", "480x272", "320x240"}) {
        const std::string shot = std::string("streetcities_") + std::string(screen).substr(0, 3);
        cases.push_back({"streetcities:Lerchenweg:Lindenau", screen, "3000 SHOT " + shot + "\n3100 quit\n", {shot},
                         {"showcase streetcities region=0 city=\"Lindenau\"",
                          "showcase streetcities street=\"Lerchenweg\" selected=1 rows=2"}});
    }
    cases.push_back({"streetcities:Nirgendwo", "800x480", "3000 quit\n", {},
                     {"showcase streetcities street=\"\" selected=-1 rows=0"}});
    cases.push_back({"streetcities:Lerchenweg:Atlantis", "800x480", "3000 quit\n", {},
                     {"showcase streetcities error=\"no city Atlantis\""}});
    for (const char* bad : {"streetcities", "streetcities:", "streetcities:a:b:c", "streetcities:a:"}) {
        cases.push_back({bad, "800x480", "1600 quit\n", {}, {}, 2});
    }
    RunAll(cases);
    ASSERT_GE(outputs_.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const std::vector<SearchRow> rows = SearchRows(outputs_[i], "streetcities");
        ASSERT_EQ(rows.size(), 2u) << cases[i].screen;
        EXPECT_EQ(rows[0].text, "Altstadt");
        EXPECT_EQ(rows[1].text, "Oststadt");
    }
}

TEST_F(StreetShowcaseRun, HouseNumbersOnTheChosenStreet) {
    std::vector<Case> cases;
    for (const char* screen : {"800x480", "480x272", "320x240"}) {
        const std::string shot = std::string("housenumber_") + std::string(screen).substr(0, 3);
        cases.push_back({"housenumber:Gartenstrasse", screen, "3000 SHOT " + shot + "\n3100 quit\n", {shot},
                         {"showcase housenumber street=\"Gartenstrasse\" selected=0",
                          "showcase housenumber ranges=\"", "[1 ~ 24], [9A ~ 9A], [8B ~ 8B]\"\n"}});
    }
    // The street splits in the town: its first district, whose numbers
    // are all digits (keys 196 x 100 from (5, 60)): "2", then OK.
    cases.push_back({"housenumber:Lerchenweg:Lindenau", "800x480",
                     "3000 SHOT housenumber_district_800\n3100 tap 299 160\n3300 tap 694 330\n3800 quit\n",
                     {"housenumber_district_800"},
                     {"showcase housenumber part=\"Altstadt\" rc=0", "[2 ~ 4]\"\n",
                      "showcase housenumber result=0 text=\"2\" number=\"2\"",
                      "showcase housenumber closed page=housenumber by_user=0 pages=0"}});
    cases.push_back({"housenumber:Nirgendwo", "800x480", "3000 quit\n", {},
                     {"showcase housenumber error=\"no street Nirgendwo\""}});
    for (const char* bad : {"housenumber", "housenumber:", "housenumber:a:b:c"}) {
        cases.push_back({bad, "800x480", "1600 quit\n", {}, {}, 2});
    }
    RunAll(cases);
}

// The point searches on the demo town (German region and country): its
// hotels, restaurants, fuel stations and campsites, named in several
// languages.
class PointShowcaseRun : public ShowcaseRun {
protected:
    static void SetUpTestSuite() { MakeDevices(true, NAV_DEMO_OSM, "de", true); }

    static std::string Output(const fs::path& out) {
        std::ifstream f(out);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }

    struct PointRow {
        std::string text, label, address, highlight;
        int icon = -1;
    };

    // The rows of the lines "showcase NAME KEY=I ...", in output order.
    static std::vector<PointRow> PointRows(const std::string& output, const std::string& showcase,
                                           const std::string& key) {
        std::vector<PointRow> rows;
        for (const std::string& line : tavrin_test::Lines(output, "showcase " + showcase + " " + key + "=")) {
            const tavrin_test::Fields f = tavrin_test::ParseState(line);
            rows.push_back({f.at("text"), f.at("label"), f.at("address"), f.at("highlight"),
                            std::atoi(f.at("icon").c_str())});
        }
        return rows;
    }

    // A distance label in metres: "[0.4km]" 400, "[ 1km ]" 1000; -1 for
    // any other form.
    static double LabelMetres(const std::string& label) {
        double v = 0;
        char tail[8] = {};
        if (std::sscanf(label.c_str(), "[%lfkm%7s", &v, tail) == 2 && std::string(tail) == "]" &&
            label.size() == 7 && label[2] == '.') {
            return v * 1000;
        }
        int whole = 0;
        if (std::sscanf(label.c_str(), "[ %dkm %7s", &whole, tail) == 2 && std::string(tail) == "]" &&
            label.rfind("[ ", 0) == 0 && label.find("km ]") == label.size() - 4) {
            return whole * 1000.0;
        }
        return -1;
    }
};

TEST_F(PointShowcaseRun, NearbyPointsNearestFirstWithLabelsAndAddressesByPage) {
    std::vector<Case> cases;
    for (const char* screen : {"800x480", "480x272", "320x240"}) {
        const std::string shot = std::string("nearby_") + std::string(screen).substr(0, 3);
        cases.push_back({"nearby", screen, "3000 SHOT " + shot + "\n3100 quit\n", {shot},
                         {"showcase nearby addresses first=0 rows=6 more=1\n",
                          "showcase nearby addresses first=0 rows=0 more=0\n"}});
    }
    // 30 km north of the town: nothing within 10 km, no address pages.
    cases.push_back({"nearby:48.28,8.0", "800x480", "3000 quit\n", {}, {"showcase nearby rows=0 shown=0\n"}});
    RunAll(cases);
    ASSERT_EQ(outputs_.size(), cases.size());

    // From the middle of the town (the distances from the OSM positions):
    // each name of a point at its distance, nearest first, the names of
    // one point in the order the card gives them; the fuel station
    // without a name is no row.
    struct Expected {
        const char* name;
        const char* label;
        const char* address;  // the road at the point and the town
    };
    const Expected expected[] = {
        {"Hotel zur Linde", "[0.2km]", "Marktstrasse, Lindenau"},  // 192 m
        {"Hôtel du Tilleul", "[0.2km]", "Marktstrasse, Lindenau"},
        {"Ratskeller", "[0.4km]", "Marktstrasse, Lindenau"},  // 373 m
        {"Town Hall Cellar", "[0.4km]", "Marktstrasse, Lindenau"},
        {"Zum Goldenen Hirsch", "[0.6km]", "Hauptstrasse, Lindenau"},  // 572 m
        {"Au Cerf d'Or", "[0.6km]", "Hauptstrasse, Lindenau"},
        {"Gasthof Krone", "[0.9km]", "Bahnhofstrasse, Lindenau"},  // 858 m
        {"Crown Inn", "[0.9km]", "Bahnhofstrasse, Lindenau"},
        {"Tankstelle Hauptstrasse", "[0.9km]", "Hauptstrasse, Lindenau"},  // 947 m
        {"Main Street Filling Station", "[0.9km]", "Hauptstrasse, Lindenau"},
        {"Wohnmobilplatz Auenheim", "[ 1km ]", "Uferweg, Lindenau"},  // 1104 m
        {"Aire de camping-cars d'Auenheim", "[ 1km ]", "Uferweg, Lindenau"},
        {"Camping am See", "[ 1km ]", "Am Steg, Lindenau"},  // 1242 m
        {"Camping du Lac", "[ 1km ]", "Am Steg, Lindenau"},
        // The golf course west of the town, by the motorway.
        {"Golfclub Lindenau", "[ 2km ]", "A 81, Lindenau"},
    };
    for (size_t run = 0; run < 3; ++run) {
        SCOPED_TRACE(cases[run].screen);
        const std::string output = Output(outputs_[run]);
        const std::vector<PointRow> rows = PointRows(output, "nearby", "row");
        const std::vector<PointRow> listed = PointRows(output, "nearby", "listed");
        // The rows as listed, and again once every address has come.
        ASSERT_EQ(rows.size(), listed.size());
        ASSERT_EQ(rows.size(), std::size(expected));
        double last = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            const double metres = LabelMetres(rows[i].label);
            EXPECT_GE(metres, 0) << rows[i].label;
            EXPECT_GE(metres, last) << rows[i].text << " " << rows[i].label;
            last = std::max(last, metres);
            EXPECT_EQ(rows[i].text, listed[i].text);
            EXPECT_EQ(listed[i].address, "") << "an address before its page came: " << listed[i].text;
            EXPECT_NE(rows[i].address, "") << rows[i].text;
            EXPECT_EQ(rows[i].highlight, "") << rows[i].text;
        }
        for (const Expected& e : expected) {
            const auto it = std::find_if(rows.begin(), rows.end(), [&](const PointRow& r) { return r.text == e.name; });
            ASSERT_NE(it, rows.end()) << e.name;
            EXPECT_EQ(it->label, e.label) << e.name;
            EXPECT_EQ(it->address, e.address) << e.name;
        }
        std::vector<std::string> order;
        for (const PointRow& r : rows) {
            const auto it = std::find_if(std::begin(expected), std::end(expected),
                                         [&](const Expected& e) { return r.text == e.name; });
            if (it != std::end(expected)) order.push_back(r.text);
        }
        ASSERT_EQ(order.size(), std::size(expected));
        for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], expected[i].name);
        // The addresses come in pages of six rows, each after the one
        // before it, then the final message.
        size_t at = 0;
        for (const char* page : {"first=0 rows=6 more=1", "first=6 rows=6 more=1", "first=12 rows=3 more=1",
                                 "first=0 rows=0 more=0"}) {
            const size_t found = output.find(std::string("showcase nearby addresses ") + page + "\n", at);
            ASSERT_NE(found, std::string::npos) << page;
            at = found + 1;
        }
    }
}

TEST_F(PointShowcaseRun, PointNamesTypedLetterByLetterThenListedWithAddresses) {
    std::vector<Case> cases;
    cases.push_back({"poinames:Ho", "800x480", "3000 SHOT poinames_ho_800\n3100 quit\n", {"poinames_ho_800"},
                     {"showcase poinames region=0 first=2\n", "showcase poinames typed=\"H\" rows=2\n",
                      "showcase poinames typed=\"Ho\" rows=2\n", "showcase poinames list text=\"Ho\" rows=2\n"}});
    cases.push_back({"poinames:C", "480x272", "3000 SHOT poinames_c_480\n3100 quit\n", {"poinames_c_480"},
                     {"showcase poinames typed=\"C\" rows=2\n"}});
    cases.push_back({"poinames:Ra", "320x240", "3000 SHOT poinames_ra_320\n3100 quit\n", {"poinames_ra_320"},
                     {"showcase poinames list text=\"Ra\" rows=1\n"}});
    cases.push_back({"poinames:Zz", "800x480", "3000 quit\n", {},
                     {"showcase poinames typed=\"Zz\" rows=0\n", "showcase poinames list text=\"Zz\" rows=0\n"}});
    RunAll(cases);
    ASSERT_EQ(outputs_.size(), cases.size());

    // Each typed prefix: the worker's two best, the prefix marked.
    const std::string ho = Output(outputs_[0]);
    const std::vector<PointRow> matches = PointRows(ho, "poinames", "match");
    // The first two rows of the region, then two for "H" and two for "Ho".
    ASSERT_EQ(matches.size(), 6u);
    for (size_t i = 2; i < 6; ++i) EXPECT_EQ(matches[i].text.substr(0, 1), "H") << matches[i].text;
    for (size_t i = 4; i < 6; ++i) {
        EXPECT_GE(matches[i].highlight.size(), 2u) << matches[i].text;
        EXPECT_EQ(matches[i].text.rfind(matches[i].highlight, 0), 0u) << matches[i].text;
    }
    // The full list: both names of the hotel, the letters marked, and the
    // road and town under each once its page has come.
    const std::vector<PointRow> rows = PointRows(ho, "poinames", "row");
    ASSERT_EQ(rows.size(), 2u);
    std::vector<std::string> names = {rows[0].text, rows[1].text};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Hotel zur Linde", "Hôtel du Tilleul"}));
    for (const PointRow& r : rows) {
        EXPECT_NE(r.address.find("Lindenau"), std::string::npos) << r.text << ": " << r.address;
        EXPECT_EQ(r.label, "") << r.text;
    }
    for (const PointRow& r : PointRows(ho, "poinames", "listed")) EXPECT_EQ(r.address, "") << r.text;

    const std::vector<PointRow> ra = PointRows(Output(outputs_[2]), "poinames", "row");
    ASSERT_EQ(ra.size(), 1u);
    EXPECT_EQ(ra[0].text, "Ratskeller");
    EXPECT_EQ(ra[0].highlight, "Ra");
    EXPECT_EQ(ra[0].address, "Marktstrasse, Lindenau");
    EXPECT_TRUE(PointRows(Output(outputs_[3]), "poinames", "row").empty());
}

TEST_F(PointShowcaseRun, CategoriesInNameOrderAfterTheAnyRow) {
    std::vector<Case> cases;
    cases.push_back({"categories", "800x480", "3000 SHOT categories_800\n3100 quit\n", {"categories_800"},
                     {"showcase categories typed=\"\" rows=2\n"}});
    cases.push_back({"categories:ho", "480x272", "3000 SHOT categories_ho_480\n3100 quit\n", {"categories_ho_480"},
                     {"showcase categories typed=\"ho\" rows=2\n"}});
    cases.push_back({"categories:to", "320x240", "3000 SHOT categories_to_320\n3100 quit\n", {"categories_to_320"},
                     {"showcase categories typed=\"to\" rows=2\n"}});
    // No category begins so: the list stays at its start, nothing marked.
    cases.push_back({"categories:qq", "800x480", "3000 quit\n", {}, {"showcase categories typed=\"qq\" rows=0\n"}});
    RunAll(cases);
    ASSERT_EQ(outputs_.size(), cases.size());

    const std::vector<SearchRow> all = SearchRows(outputs_[0], "categories");
    ASSERT_GE(all.size(), 20u);
    EXPECT_EQ(all[0].text, "Any category");
    // The rest by name (letters alone, case folded), whatever order the
    // card keeps the codes in; each category followed by its parent's name.
    auto lower = [](const std::string& t) {
        std::string key;
        for (unsigned char c : t) {
            if (std::isalnum(c)) key += static_cast<char>(std::tolower(c));
        }
        return key;
    };
    for (size_t i = 2; i < all.size(); ++i) EXPECT_LE(lower(all[i - 1].text), lower(all[i].text)) << all[i].text;
    for (const char* row : {"Restaurant(Eating and drinking)", "Hotel(Lodging)", "Fuel station(Car and travel)",
                            "Campsite(Lodging)", "Lodging"}) {
        EXPECT_NE(std::find_if(all.begin(), all.end(), [&](const SearchRow& r) { return r.text == row; }), all.end())
            << row;
    }
    for (const SearchRow& r : all) EXPECT_EQ(r.highlight, "") << r.text;

    // Typed: the two rows from the first category beginning so, then the
    // list from there with the letters marked where a name begins so.
    const std::string ho = Output(outputs_[1]);
    const std::vector<SearchRow> hoList = SearchRows(outputs_[1], "categories");
    ASSERT_GE(hoList.size(), 3u);
    EXPECT_EQ(hoList[0].text, "Hospital(Health)");
    EXPECT_EQ(hoList[1].text, "Hostel(Lodging)");
    EXPECT_EQ(hoList[2].text, "Hotel(Lodging)");
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(hoList[i].highlight, "Ho") << hoList[i].text;
    EXPECT_NE(ho.find("showcase categories match=0 text=\"Hospital(Health)\" qualifier=\"\" highlight=\"Ho\""),
              std::string::npos);
    const std::vector<SearchRow> to = SearchRows(outputs_[2], "categories");
    ASSERT_GE(to.size(), 2u);
    EXPECT_EQ(to[0].text, "Tourist information(Sights and culture)");
    EXPECT_EQ(to[1].text, "Town hall(Public services)");
    // A text no category begins: the whole list, from the any row.
    const std::vector<SearchRow> qq = SearchRows(outputs_[3], "categories");
    ASSERT_EQ(qq.size(), all.size());
    EXPECT_EQ(qq[0].text, "Any category");
}

// Three countries, one search region each, built with the card builder.
class RegionSearchShowcaseRun : public ShowcaseRun {
protected:
    static void SetUpTestSuite() { MakeDevices(false, NAV_TEST_DATA_DIR "/osm/three_countries.osm"); }
};

TEST_F(RegionSearchShowcaseRun, RegionInputInNameOrderFromTheTypedText) {
    std::vector<Case> cases;
    cases.push_back({"regions", "800x480", "3000 SHOT regions_800\n3100 quit\n", {"regions_800"},
                     {"showcase regions count=3 rows=3"}});
    cases.push_back({"regions:ca", "480x272", "3000 SHOT regions_ca_480\n3100 quit\n", {"regions_ca_480"},
                     {"showcase regions count=3 rows=3"}});
    cases.push_back({"regions:de", "320x240", "3000 SHOT regions_de_320\n3100 quit\n", {"regions_de_320"},
                     {"showcase regions count=3 rows=2"}});
    cases.push_back({"regions:zz", "800x480", "3000 quit\n", {}, {"showcase regions count=3 rows=0"}});
    // No region chosen on a card of several: the cities of every region,
    // the two of one name told apart by their country.
    cases.push_back({"cities:pa", "800x480", "3000 quit\n", {}, {"showcase cities region=255 rows=2"}});
    RunAll(cases);
    ASSERT_EQ(outputs_.size(), cases.size());

    struct Expected {
        size_t run;
        std::vector<std::pair<std::string, std::string>> rows;  // text, highlight
    };
    // The rows go by name, whatever order the card keeps the names in; a
    // typed text starts the list at the first name it begins.
    const Expected table[] = {
        {0, {{"Canada", ""}, {"Deutschland", ""}, {"United States", ""}}},
        {1, {{"Canada", "Ca"}, {"Deutschland", ""}, {"United States", ""}}},
        {2, {{"Deutschland", "De"}, {"United States", ""}}},
        {3, {}},
    };
    for (const Expected& e : table) {
        const std::vector<SearchRow> rows = SearchRows(outputs_[e.run], "regions");
        ASSERT_EQ(rows.size(), e.rows.size()) << cases[e.run].showcase;
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].text, e.rows[i].first) << cases[e.run].showcase << " row " << i;
            EXPECT_EQ(rows[i].highlight, e.rows[i].second) << cases[e.run].showcase << " row " << i;
        }
    }

    const std::vector<SearchRow> paris = SearchRows(outputs_[4], "cities");
    ASSERT_EQ(paris.size(), 2u);
    std::vector<std::string> qualifiers;
    for (const SearchRow& r : paris) {
        EXPECT_EQ(r.text, "Paris");
        EXPECT_EQ(r.highlight, "Pa");
        qualifiers.push_back(r.qualifier);
    }
    std::sort(qualifiers.begin(), qualifiers.end());
    EXPECT_EQ(qualifiers, (std::vector<std::string>{" (Canada)", " (United States)"}));
}

}  // namespace
