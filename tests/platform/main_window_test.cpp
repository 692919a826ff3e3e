#include "nav/platform/host_stand_in.h"
#include "nav/platform/main_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "nav/platform/device_fs.h"
#include "nav/platform/host_device.h"
#include "nav/platform/screen.h"
#include "nav/test/temp_dir.h"
#include "nav/test/wait.h"

namespace nav::platform {
namespace {

using K = WindowMessageKind;

// A window procedure that records what it gets and behaves like the
// program's: close destroys, destroy quits. Other threads may ask what it
// has seen while the loop runs.
struct Recorder {
    std::vector<WindowMessage> got;
    int quitCode = 5;
    WindowProc Proc() {
        return [this](MainWindow& w, const WindowMessage& m) -> intptr_t {
            {
                std::lock_guard lk(mutex);
                got.push_back(m);
            }
            if (m.kind == K::kClose) w.Destroy();
            if (m.kind == K::kDestroy) w.PostQuitMessage(quitCode);
            return 0;
        };
    }
    std::vector<K> Kinds() const {
        std::lock_guard lk(mutex);
        std::vector<K> k;
        for (const auto& m : got) k.push_back(m.kind);
        return k;
    }
    bool Saw(K kind) const {
        const std::vector<K> k = Kinds();
        return std::find(k.begin(), k.end(), kind) != k.end();
    }
    mutable std::mutex mutex;
};

std::unique_ptr<MainWindow> Headless(const std::string& script, Recorder& rec,
                                     InstanceGuard* guard = nullptr) {
    MainWindowOptions o;
    o.headless = true;
    o.width = 480;
    o.height = 272;
    o.guard = guard;
    std::string error;
    EXPECT_TRUE(EventScript::Parse(script, o.script, &error)) << error;
    return MainWindow::Create(o, rec.Proc());
}

TEST(MainWindowTest, ScriptFeedsTheProcedureInOrder) {
    Recorder rec;
    auto w = Headless(
        "# a session\n"
        "0 tap 10 20\n"
        "5 down 1 2\n"
        "5 move 3 4\n"
        "6 up 3 4\n"
        "10 key 13\n"
        "12 activate 0\n"
        "15 msg MAIN_WINDOW_TEST 7 -1\n"
        "16 suspend\n"
        "17 resume\n"
        "20 quit\n",
        rec);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->HasDesktopWindow());
    EXPECT_EQ(w->screen().Width(), 480);
    EXPECT_EQ(w->RunMessageLoop(), 5);

    const std::vector<K> want = {K::kPaint,   K::kPenDown,     K::kPenUp,       K::kPenDown,
                                 K::kPenMove, K::kPenUp,       K::kKeyDown,     K::kKeyUp,
                                 K::kActivate, K::kHostMessage, K::kPowerSuspend,
                                 K::kPowerResume, K::kClose,   K::kDestroy};
    ASSERT_EQ(rec.Kinds(), want);
    EXPECT_EQ(rec.got[1].x, 10);
    EXPECT_EQ(rec.got[1].y, 20);
    EXPECT_TRUE(rec.got[4].penPressed);
    EXPECT_EQ(rec.got[6].key, 13u);
    EXPECT_FALSE(rec.got[8].active);
    EXPECT_EQ(rec.got[9].message, RegisterWindowMessage("MAIN_WINDOW_TEST"));
    EXPECT_EQ(rec.got[9].wParam, 7u);
    EXPECT_EQ(rec.got[9].lParam, -1);
    EXPECT_TRUE(w->IsDestroyed());
}

TEST(MainWindowTest, InputAfterDestroyIsNotDelivered) {
    // Destroyed on close, but the quit comes later from another thread:
    // the script input in between must not reach the procedure.
    std::vector<K> kinds;
    test::Latch destroyed;
    MainWindowOptions o;
    o.headless = true;
    ASSERT_TRUE(EventScript::Parse("0 quit\n1 tap 5 5\n2 key 13\n", o.script, nullptr));
    auto w = MainWindow::Create(o, [&](MainWindow& win, const WindowMessage& m) -> intptr_t {
        kinds.push_back(m.kind);
        if (m.kind == K::kClose) win.Destroy();
        if (m.kind == K::kDestroy) destroyed.CountDown();
        return 0;
    });
    ASSERT_NE(w, nullptr);
    std::thread ender([&] {
        EXPECT_TRUE(destroyed.Wait());
        // Gives the script's later steps time to come due. Their coming due
        // cannot be seen from outside; the expectation holds either way
        // (steps not yet due are never delivered), the pause only makes
        // the dropped-input path the one taken.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        w->PostMessage(WindowMessage{});  // dropped too
        w->PostQuitMessage(9);
    });
    EXPECT_EQ(w->RunMessageLoop(), 9);
    ender.join();
    EXPECT_EQ(kinds, (std::vector<K>{K::kPaint, K::kClose, K::kDestroy}));
}

TEST(MainWindowTest, InputDueTogetherWithTheDestroyIsNotDelivered) {
    // The close and the tap come due in the same pass of the loop: the
    // window is gone as soon as the procedure destroys it, before the
    // loop gets round to sending kDestroy.
    Recorder rec;
    auto w = Headless("0 quit\n0 tap 5 5\n0 key 13\n", rec);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->RunMessageLoop(), 5);
    EXPECT_EQ(rec.Kinds(), (std::vector<K>{K::kPaint, K::kClose, K::kDestroy}));
}

TEST(MainWindowTest, OtherThreadsPostPaintAndDestroy) {
    Recorder rec;
    rec.quitCode = 0;
    auto w = Headless("", rec);
    ASSERT_NE(w, nullptr);
    WindowMessage custom;
    custom.kind = K::kHostMessage;
    custom.message = 1153;
    std::thread poster([&] {
        w->PostMessage(custom);
        w->Invalidate();
        w->Show(false);
        w->BringToFront();
        // The loop has handled what was posted, and painted.
        EXPECT_TRUE(test::WaitUntil([&] { return rec.Saw(K::kHostMessage) && rec.Saw(K::kPaint); }));
        w->Destroy();  // as the application thread does at its end
        w->Destroy();  // a second destroy does nothing
    });
    EXPECT_EQ(w->RunMessageLoop(), 0);
    poster.join();
    std::vector<K> kinds = rec.Kinds();
    ASSERT_GE(kinds.size(), 3u);
    // Paints come when nothing else waits, so the posted message may go
    // first; but there is a paint, and the destroy is last.
    EXPECT_GE(std::count(kinds.begin(), kinds.end(), K::kPaint), 1);
    EXPECT_EQ(kinds.back(), K::kDestroy);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), K::kDestroy), 1);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), K::kHostMessage), 1);
}

TEST(MainWindowTest, HostRequestsBecomeMessages) {
    test::TempDir root;
    ASSERT_TRUE(DeviceFs::SetRoot(root.path()));
    InstanceGuard guard;
    ASSERT_EQ(guard.Acquire(), InstanceGuard::Outcome::kFirst);
    Recorder rec;
    auto w = Headless("", rec, &guard);
    ASSERT_NE(w, nullptr);
    std::thread host([&] {
        EXPECT_TRUE(SendHostRequestLine("front"));
        EXPECT_TRUE(SendHostRequestLine("msg 1169 1 0"));
        EXPECT_TRUE(SendHostRequestLine("suspend"));
        // The close goes after the requests have become messages.
        EXPECT_TRUE(test::WaitUntil([&] { return rec.Saw(K::kPowerSuspend); }));
        WindowMessage close;
        close.kind = K::kClose;
        w->PostMessage(close);
    });
    w->RunMessageLoop();
    host.join();
    DeviceFs::ClearRoot();
    const std::vector<K> want = {K::kPaint, K::kActivate, K::kHostMessage, K::kPowerSuspend,
                                 K::kClose, K::kDestroy};
    ASSERT_EQ(rec.Kinds(), want);
    EXPECT_TRUE(rec.got[1].active);
    EXPECT_EQ(rec.got[2].message, 1169u);
    EXPECT_EQ(rec.got[2].wParam, 1u);
}

TEST(MainWindowTest, ShotSavesWhatAPaintPresents) {
    // The procedure presents a frame of one colour on each paint, as the
    // program does; the shot paints first, then keeps that frame.
    test::TempDir dir;
    const std::string file = (dir.path() / "shot.png").string();
    MainWindowOptions o;
    o.headless = true;
    o.width = 4;
    o.height = 2;
    std::string error;
    ASSERT_TRUE(EventScript::Parse("5 shot " + file + "\n10 quit\n", o.script, &error)) << error;
    int paints = 0;
    std::vector<WindowMessageKind> kinds;
    auto w = MainWindow::Create(o, [&](MainWindow& win, const WindowMessage& m) -> intptr_t {
        kinds.push_back(m.kind);
        if (m.kind == K::kPaint) {
            const std::vector<uint16_t> frame(8, static_cast<uint16_t>(0xF800 * (++paints % 2)));
            win.screen().Present(frame.data(), 4, 2, 4);
        }
        if (m.kind == K::kClose) win.Destroy();
        if (m.kind == K::kDestroy) win.PostQuitMessage(0);
        return 0;
    });
    ASSERT_NE(w, nullptr);
    w->RunMessageLoop();
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), K::kScreenshot), 0);
    ASSERT_EQ(paints, 2);  // the first paint, then the shot's
    ASSERT_TRUE(std::filesystem::exists(file));
    const auto bytes = test::ReadFileBytes(file);
    EXPECT_GT(bytes.size(), 8u);
}

TEST(MainWindowTest, ScriptStepsWaitForTheProgramToSettle) {
    // The program handles input on a thread of its own: the settle hook is
    // where the window waits for it, after the earlier steps were handed
    // over and before each input, shot and state step's own delivery (and
    // a shot's paint and save).
    test::TempDir dir;
    const std::string file = (dir.path() / "shot.png").string();
    MainWindowOptions o;
    o.headless = true;
    o.width = 4;
    o.height = 2;
    std::string error;
    ASSERT_TRUE(EventScript::Parse("5 tap 1 1\n5 shot " + file + "\n5 key 1\n5 state\n10 quit\n", o.script,
                                   &error))
        << error;
    std::vector<std::string> seen;
    bool savedBeforeSettled = true;
    std::unique_ptr<MainWindow> w;
    w = MainWindow::Create(o, [&](MainWindow& win, const WindowMessage& m) -> intptr_t {
        switch (m.kind) {
        case K::kPaint: {
            seen.push_back("paint");
            const std::vector<uint16_t> frame(8, 0xF800);
            win.screen().Present(frame.data(), 4, 2, 4);
            break;
        }
        case K::kPenDown: seen.push_back("down"); break;
        case K::kPenUp: seen.push_back("up"); break;
        case K::kKeyDown: seen.push_back("key"); break;
        case K::kState: seen.push_back("state"); break;
        case K::kClose: win.Destroy(); break;
        case K::kDestroy: win.PostQuitMessage(0); break;
        default: break;
        }
        return 0;
    });
    ASSERT_NE(w, nullptr);
    const std::thread::id windowThread = std::this_thread::get_id();
    bool onWindowThread = true;
    w->SetSettleHook([&] {
        onWindowThread = onWindowThread && std::this_thread::get_id() == windowThread;
        if (seen.size() == 4) savedBeforeSettled = std::filesystem::exists(file);
        seen.push_back("settle");
    });
    w->RunMessageLoop();
    EXPECT_TRUE(onWindowThread);
    EXPECT_FALSE(savedBeforeSettled);
    EXPECT_TRUE(std::filesystem::exists(file));
    // The first paint is due at once; the steps follow in order.
    EXPECT_EQ(seen, (std::vector<std::string>{"paint", "settle", "down", "up", "settle", "paint", "settle", "key",
                                              "settle", "state"}));
}

TEST(MainWindowTest, PowerStepsSetTheSimulatedSourceAtTheirTime) {
    std::vector<HostPowerStatus> seen;
    MainWindowOptions o;
    o.headless = true;
    std::string error;
    ASSERT_TRUE(EventScript::Parse("5 power battery 15\n6 key 1\n10 power ac 100\n11 key 2\n20 quit\n",
                                   o.script, &error))
        << error;
    std::vector<K> kinds;
    auto w = MainWindow::Create(o, [&](MainWindow& win, const WindowMessage& m) -> intptr_t {
        kinds.push_back(m.kind);
        if (m.kind == K::kKeyDown) seen.push_back(GetHostPowerStatus());
        if (m.kind == K::kClose) win.Destroy();
        if (m.kind == K::kDestroy) win.PostQuitMessage(0);
        return 0;
    });
    ASSERT_NE(w, nullptr);
    w->RunMessageLoop();
    ClearSimulatedPowerStatus();
    // Nothing of the steps themselves reaches the program.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), K::kPowerSource), 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].acLineStatus, 0);
    EXPECT_EQ(seen[0].batteryPercent, 15);
    EXPECT_EQ(seen[1].acLineStatus, 1);
    EXPECT_EQ(seen[1].batteryPercent, 100);
}

TEST(MainWindowTest, StateStepsReachTheProgramWithTheirScriptTime) {
    MainWindowOptions o;
    o.headless = true;
    std::string error;
    ASSERT_TRUE(EventScript::Parse("5 state\n30 state\n40 quit\n", o.script, &error)) << error;
    std::vector<int32_t> times;
    auto w = MainWindow::Create(o, [&](MainWindow& win, const WindowMessage& m) -> intptr_t {
        if (m.kind == K::kState) times.push_back(m.x);
        if (m.kind == K::kClose) win.Destroy();
        if (m.kind == K::kDestroy) win.PostQuitMessage(0);
        return 0;
    });
    ASSERT_NE(w, nullptr);
    w->RunMessageLoop();
    EXPECT_EQ(times, (std::vector<int32_t>{5, 30}));
}

TEST(EventScriptTest, RejectsBadLines) {
    const char* bad[] = {
        "tap 1 2\n",          "10 tap 1\n",       "10 tap 1 2 3\n", "10 key x\n",
        "10 jump\n",          "10 activate 2\n",  "10 msg 5 1\n",   "20 paint\n10 paint\n",
        "10 quit now\n",     "10 shot\n",       "10 shot a b\n",
        "10 power ac\n",      "10 power mains 5\n", "10 power ac 101\n", "10 power battery -1\n",
        "10 state now\n",    "10 settings all\n",  "10 open\n",        "10 open Page one\n",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EventScript s;
        std::string error;
        EXPECT_FALSE(EventScript::Parse(text, s, &error));
        EXPECT_NE(error.find("script line"), std::string::npos);
    }
}

TEST(DeviceKeyTest, DesktopKeysMapToDeviceCodes) {
    struct Row {
        SDL_Keycode sdl;
        uint32_t device;
    };
    const Row rows[] = {
        {SDLK_RETURN, 0x0D}, {SDLK_KP_ENTER, 0x0D}, {SDLK_ESCAPE, 0x1B}, {SDLK_LEFT, 0x25},
        {SDLK_UP, 0x26},     {SDLK_RIGHT, 0x27},    {SDLK_DOWN, 0x28},   {SDLK_a, 'A'},
        {SDLK_z, 'Z'},       {SDLK_0, '0'},         {SDLK_9, '9'},       {SDLK_F1, 0x70},
        {SDLK_F11, 0x7A},    {SDLK_F12, 225},       {SDLK_LSHIFT, 0},    {SDLK_CAPSLOCK, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.sdl);
        EXPECT_EQ(DeviceKeyFromSdl(r.sdl), r.device);
    }
}

}  // namespace
}  // namespace nav::platform
