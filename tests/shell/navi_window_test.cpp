/*
 * Runs NaviWndProc in a headless main window and compares what it asks of its hooks, written down
 * as text lines, with the expected lines. A script of timed events goes into the window options,
 * the message loop delivers it, and the hooks made by Calls append to its log. The platform code,
 * gAppRecord and the installed hooks are globals, so they are set before the window is created and
 * put back after each run. Activation and the events passed on to the host's windows are checked
 * outside the log.
 */
#include "nav/shell/navi_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "nav/shell/platform_profile.h"
#include "nav/platform/debug_out.h"
#include "nav/platform/device_fs.h"
#include "nav/platform/host_stand_in.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

// Records every hook call as a line.
struct Calls {
    // Lines stand in call order and are not cleared between runs, so each run takes a fresh Calls.
    std::vector<std::string> log;
    // When false, presentWindowManager, postPen and postKey all answer false.
    bool hasWindowManager = true;
    bool hasPlayer = true;

    // The lambdas hold this, so the Calls object must outlive the time its hooks are installed;
    // RunWindow removes them before it returns.
    NaviWindowHooks Hooks() {
        NaviWindowHooks h;
        // Logged before the answer is given, so a failed present still leaves its line and the
        // flush that follows can be seen after it.
        h.presentWindowManager = [this] {
            log.push_back("present");
            return hasWindowManager;
        };
        h.flushDisplay = [this] { log.push_back("flush"); };
        h.postPen = [this](PenAction a, int32_t x, int32_t y, bool pressed) {
            // Returns before logging, so refused pen input leaves no trace in the log.
            if (!hasWindowManager) return false;
            // Indexed by the value of PenAction, so this order has to match the enum's.
            const char* names[] = {"down", "move", "up"};
            log.push_back(std::string("pen ") + names[static_cast<int>(a)] + " " +
                          std::to_string(x) + "," + std::to_string(y) + (pressed ? " P" : ""));
            return true;
        };
        // Unlike postPen, this logs the key even when it then answers false.
        h.postKey = [this](uint32_t key, bool down) {
            log.push_back("key " + std::to_string(key) + (down ? " down" : " up"));
            return hasWindowManager;
        };
        h.touchBeep = [this] { log.push_back("beep"); };
        // The event counts as taken only with a player; a refused one is not logged.
        h.mediaGraphEvent = [this](uint32_t msg, uint64_t w) {
            if (!hasPlayer) return false;
            log.push_back("graph " + std::to_string(msg) + " " + std::to_string(w));
            return true;
        };
        h.saveLastPosition = [this] { log.push_back("savepos"); };
        h.resumeTuner = [this] { log.push_back("tuner resume"); };
        h.deviceResumed = [this] { log.push_back("resumed"); };
        h.attachVolume = [this] { log.push_back("volume"); };
        h.receiverModule = [this](uint32_t msg, uint64_t, int64_t) {
            log.push_back("receiver " + std::to_string(msg));
            return intptr_t{7};
        };
        h.closeReceiverModule = [this] { log.push_back("receiver close"); };
        return h;
    }
};

// Runs a headless window with the script on the platform; answers the
// hook calls (the initial paint included).
std::vector<std::string> RunWindow(int32_t code, const std::string& script, Calls& calls,
                             uint8_t touchBeep = 0) {
    // The code must be set after the reset and before the two loaders, because both choose their
    // values by gPlatformCode.
    gAppRecord.Reset();
    gPlatformCode = code;
    LoadPlatformProfile();
    ApplyPlatformMessages();
    // Set after ApplyPlatformMessages so that this value is the one the window compares with; the
    // scripts send it as message 1124.
    gAppRecord.messages.mediaGraphEvent = kMediaGraphEventMessage;
    gAppRecord.touchBeep = touchBeep;
    SetNaviWindowHooks(calls.Hooks());
    platform::MainWindowOptions o;
    o.headless = true;
    std::string error;
    // The added quit at time 50 comes after the scripts' own events, which lie at 0 to 3, and ends
    // the loop. EXPECT is used because gtest's ASSERT macros need a function that returns void.
    EXPECT_TRUE(platform::EventScript::Parse(script + "\n50 quit\n", o.script, &error)) << error;
    auto w = platform::MainWindow::Create(o, NaviWndProc);
    EXPECT_NE(w, nullptr);
    if (w) {
        EXPECT_EQ(w->RunMessageLoop(), 0);
    }
    // The installed lambdas point into the caller's Calls, which may be gone by the next test.
    SetNaviWindowHooks({});
    gAppRecord.Reset();
    gPlatformCode = 0;
    return calls.log;
}

using Log = std::vector<std::string>;

TEST(NaviWindowTest, PenStateIsRememberedBetweenMessages) {
    Calls c;
    // The down sets the pressed state, so the move to 3,4 carries P. The up clears it, and the
    // last move to 5,5 comes without P.
    EXPECT_EQ(RunWindow(1, "0 down 1 2\n1 move 3 4\n2 up 3 4\n3 move 5 5", c),
              (Log{"present", "pen down 1,2 P", "pen move 3,4 P", "pen up 3,4", "pen move 5,5"}));

    // Without a window manager the display is flushed and input dropped.
    Calls none;
    none.hasWindowManager = false;
    // The first paint gives "present", which answers false, hence "flush". The tap leaves nothing,
    // and the scripted paint gives the same pair again.
    EXPECT_EQ(RunWindow(1, "0 tap 1 1\n1 paint", none), (Log{"present", "flush", "present", "flush"}));
}

TEST(NaviWindowTest, DesktopKeysBecomeToolkitKeysAndTheHardwareKeyPassesOnPlatform2) {
    struct Row {
        int32_t code;
        uint32_t key;
        uint8_t beep;
        // Starts with "present" from the initial paint, so a row holding just that line means the
        // key was not passed on.
        Log want;
    };
    // Key 225 becomes 160 on platform 2 and is ignored on platform 1. With the beep on, it sounds
    // once, between the down and the up.
    const Row rows[] = {
        {2, 225, 0, {"present", "key 160 down", "key 160 up"}},
        {2, 225, 1, {"present", "key 160 down", "beep", "key 160 up"}},
        {1, 225, 1, {"present"}},
        // Return, Escape, the arrows and Page Up/Down on every platform,
        // without the beep; other keys stay with the window.
        {2, 13, 1, {"present", "key 1 down", "key 1 up"}},
        {1, 27, 0, {"present", "key 2 down", "key 2 up"}},
        {1, 0x26, 0, {"present", "key 10 down", "key 10 up"}},
        {1, 0x27, 0, {"present", "key 11 down", "key 11 up"}},
        {1, 0x28, 0, {"present", "key 12 down", "key 12 up"}},
        {1, 0x25, 0, {"present", "key 13 down", "key 13 up"}},
        {1, 0x21, 0, {"present", "key 20 down", "key 20 up"}},
        {1, 0x22, 0, {"present", "key 21 down", "key 21 up"}},
        {1, 65, 1, {"present"}},
        {1, 0x08, 1, {"present"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.code) + " key " + std::to_string(r.key));
        Calls c;
        EXPECT_EQ(RunWindow(r.code, "0 key " + std::to_string(r.key), c, r.beep), r.want);
    }
}

TEST(NaviWindowTest, PowerAndHostMessages) {
    struct Row {
        int32_t code;
        std::string script;
        Log want;
    };
    // The scripts give message number, wParam and lParam in decimal. In the platform 3 row the
    // first 536 has lParam 0 and saves; the second has lParam 1 and is skipped, which leaves one
    // "savepos".
    const Row rows[] = {
        // Suspend saves the position on the platforms that get power
        // broadcasts; the program's own echo (lParam 1) saves nothing.
        {-5, "0 suspend", {"present", "savepos"}},
        {3, "0 msg 536 4 0\n1 msg 536 4 1", {"present", "savepos"}},
        {1, "0 suspend", {"present"}},
        // Resume reaches the tuner unless the device has no power status;
        // the screens hear of it once per wake, by window or by broadcast.
        {1, "0 resume", {"present", "tuner resume", "resumed"}},
        {3, "0 resume", {"present", "resumed"}},
        {3, "0 msg 536 7 0", {"present", "resumed"}},
        {-5, "0 msg 1074 0 0\n1 msg 1074 1 0", {"present", "volume"}},
        // (platform 11 unloads its receiver module when the window goes)
        {11, "0 msg 4242 1 2", {"present", "receiver 4242", "receiver close"}},
        {1, "0 msg 1124 9 0", {"present", "graph 1124 9"}},
        // The host ends the program: the window goes, the loop ends, later
        // input is not seen.
        {-5, "0 msg 1153 0 0\n1 tap 1 1", {"present"}},
        {12, "0 msg 30583 0 0", {"present", "receiver close"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.code) + ": " + r.script);
        Calls c;
        platform::SetDebugCapture(20);
        EXPECT_EQ(RunWindow(r.code, r.script, c), r.want);
        platform::SetDebugCapture(0);
    }

    // The same message as in the table's 1124 row, but the hook answers false and nothing follows
    // the paint.
    Calls noPlayer;
    noPlayer.hasPlayer = false;
    EXPECT_EQ(RunWindow(1, "0 msg 1124 9 0", noPlayer), (Log{"present"}));
}

TEST(NaviWindowTest, ActivationOnPlatforms10And13) {
    gAppRecord.Reset();
    gPlatformCode = 13;
    SetNaviWindowHooks({});
    platform::MainWindowOptions o;
    o.headless = true;
    bool sawInactive = false;
    ASSERT_TRUE(platform::EventScript::Parse("0 activate 0\n1 paint\n2 activate 1\n3 quit\n",
                                             o.script, nullptr));
    // The inactive state lasts only while the loop runs, so this handler wraps NaviWndProc and
    // looks at the flag during the scripted paint between the two activations.
    auto w = platform::MainWindow::Create(
        o, [&](platform::MainWindow& win, const platform::WindowMessage& m) {
            if (m.kind == platform::WindowMessageKind::kPaint && gAppRecord.windowInactive) {
                sawInactive = true;
            }
            return NaviWndProc(win, m);
        });
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->RunMessageLoop(), 0);
    // Without this check the next one would prove little, since the flag would also be 0 at the
    // end if it had never been set.
    EXPECT_TRUE(sawInactive);
    EXPECT_EQ(gAppRecord.windowInactive, 0);
    gAppRecord.Reset();
    gPlatformCode = 0;
}

TEST(NaviWindowTest, ASuspendIsPassedOnToTheHostsWindowsOnceAsOurEcho) {
    test::TempDir root;
    ASSERT_TRUE(platform::DeviceFs::SetRoot(root.path()));
    struct Row {
        int32_t code;
        std::string script;
        std::vector<std::string> events;
    };
    // 0x0218 is 536 in hexadecimal, followed by wParam 4 and the lParam 1 that marks the message
    // as an echo.
    const Row rows[] = {
        {-5, "0 suspend", {"send * 0x0218 4 1"}},
        // The echo coming back (lParam 1) is not passed on again.
        {3, "0 msg 536 4 0\n1 msg 536 4 1", {"send * 0x0218 4 1"}},
        {3, "0 msg 536 7 0", {}},
        {1, "0 suspend", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.code) + ": " + r.script);
        // The rows share one root, so a line left by an earlier row would spoil those that expect
        // no events.
        std::filesystem::remove(root.path() / "host_events.log");
        Calls c;
        platform::SetDebugCapture(20);
        RunWindow(r.code, r.script, c);
        platform::SetDebugCapture(0);
        EXPECT_EQ(platform::ReadHostEvents(), r.events);
    }
    platform::DeviceFs::ClearRoot();
}

}  // namespace
}  // namespace nav
