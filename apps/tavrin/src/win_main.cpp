#include "nav/app/win_main.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "app_objects.h"
#include "display_resources.h"
#include "gps_log_replay.h"
#include "open_step.h"
#include "script_steps.h"
#include "showcase.h"
#include "tmc_reception.h"
#include "nav/app/app_thread.h"
#include "nav/app/library_config.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/display.h"
#include "nav/shell/host_services.h"
#include "nav/shell/navi_window.h"
#include "nav/shell/platform_profile.h"
#include "nav/shell/startup.h"
#include "nav/core/app_messages.h"
#include "nav/core/sys_helpers.h"
#include "nav/core/worker_thread.h"
#include "nav/text/text.h"
#include "nav/media/media_player.h"
#include "nav/media/player_slot.h"
#include "nav/platform/close_signals.h"
#include "nav/platform/device_fs.h"
#include "nav/platform/host_device.h"
#include "nav/platform/main_window.h"
#include "nav/platform/screen.h"
#include "nav/platform/serial_port.h"
#include "nav/positioning/gps_receiver.h"
#include "nav/positioning/last_position.h"
#include "nav/sound/voice_player.h"
#include "nav/traffic/gps_tmc_link.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/wnd_mgr.h"

namespace nav::app {

namespace {

std::thread::id gWindowThreadId;

// The window a termination signal closes; null while there is none. A
// signal before the window exists closes it as soon as it does.
std::mutex gSignalMutex;
platform::MainWindow* gSignalWindow = nullptr;
bool gSignalPending = false;

void PostClose(platform::MainWindow& window) {
    platform::WindowMessage close;
    close.kind = platform::WindowMessageKind::kClose;
    window.PostMessage(close);
}

// "\<root>\tavrin" from "\<root>\tavrin\db\navimap.zfs".
std::string DataFolderOf(const std::string& mapPath) {
    const size_t db = mapPath.rfind("\\db\\");
    return db == std::string::npos ? mapPath : mapPath.substr(0, db);
}

// The display as the window thread may use it: cleared before it goes.
std::mutex gDisplayMutex;
Display* gDisplayForWindow = nullptr;

void LogDataPaths() {
    DebugPrintf("data folder: %s", DataFolderOf(gAppRecord.paths.mapZfs).c_str());
    for (int slot = 28; slot <= 64; ++slot) {
        const std::string* path = gAppRecord.PathBySlot(slot);
        if (path != nullptr && !path->empty()) {
            DebugPrintf("path %d: %s", slot, path->c_str());
        }
    }
}

NaviWindowHooks MakeHooks() {
    NaviWindowHooks hooks;
    // Once the window manager runs, its thread draws into the back buffer
    // at any time: the window shows the last frame it finished.
    hooks.presentWindowManager = [] {
        {
            std::lock_guard lk(UiObjectsMutex());
            if (pgWndMgr == nullptr) return false;
        }
        ShowFrontFrame();
        return true;
    };
    hooks.flushDisplay = [] {
        std::lock_guard lk(gDisplayMutex);
        if (gDisplayForWindow != nullptr) gDisplayForWindow->Flush();
    };
    hooks.postPen = [](PenAction action, int32_t x, int32_t y, bool pressed) {
        std::lock_guard lk(UiObjectsMutex());
        if (pgWndMgr == nullptr) return false;
        switch (action) {
            case PenAction::kDown: pgWndMgr->PostPen(1, 0, 0, x, y); break;
            case PenAction::kUp: pgWndMgr->PostPen(0, 0, 0, x, y); break;
            case PenAction::kMove: pgWndMgr->PostPen(pressed ? 1 : 0, 1, 0, x, y); break;
        }
        return true;
    };
    hooks.touchBeep = [] {
        if (pgVoicePlayer != nullptr) pgVoicePlayer->PlayTouchBeep();
    };
    hooks.postKey = [](uint32_t key, bool down) {
        std::lock_guard lk(UiObjectsMutex());
        if (pgWndMgr == nullptr) return false;
        pgWndMgr->PostKey(down ? 1 : 0, 0, key);
        return true;
    };
    // To the root window: the map screen hooks it whichever page is on top.
    hooks.deviceResumed = [] {
        std::lock_guard lk(UiObjectsMutex());
        if (pgWndMgr == nullptr) return;
        WndMsg msg;
        msg.type = kMsgDeviceResumed;
        msg.windowId = kRootWindowId;
        pgWndMgr->PostMessage(msg);
    };
    hooks.resumeTuner = [] { ResumeTmcTuner(); };
    // The device is about to sleep: the last valid fix is where the next
    // start begins. The file is written off the lock.
    hooks.saveLastPosition = [] {
        GpsFix fix;
        bool have = false;
        {
            std::lock_guard lk(UiObjectsMutex());
            have = pgGpsReceiver != nullptr && pgGpsReceiver->GetFix(1, &fix);
        }
        if (have) SaveLastPos(fix.longitude, fix.latitude);
    };
    // The settings belong to the user-interface thread: the change is
    // made there.
    hooks.attachVolume = [] {
        std::lock_guard lk(UiObjectsMutex());
        if (pgWndMgr == nullptr) return;
        WndMsg msg;
        msg.type = kMsgAttachHostVolume;
        msg.windowId = kRootWindowId;
        pgWndMgr->PostMessage(msg);
    };
    // The music graph's events: drained on this thread, as they arrive.
    hooks.mediaGraphEvent = [](uint32_t, uint64_t wParam) {
        WithMediaPlayer([wParam](MediaPlayer& player) { player.OnGraphEvent(wParam, 0); });
        return true;
    };
    hooks.receiverModule = [](uint32_t message, uint64_t wParam, int64_t lParam) {
        return HandleReceiverModuleMessage(message, wParam, lParam);
    };
    hooks.closeReceiverModule = [] { CloseGpsTmc(); };
    return hooks;
}

}  // namespace

bool IsWindowThread() { return std::this_thread::get_id() == gWindowThreadId; }

std::mutex& DisplayDrawMutex() { return gDisplayMutex; }

int WinMain(const LaunchOptions& options) {
    gWindowThreadId = std::this_thread::get_id();
    ResetAppStop();
    // SIGINT and SIGTERM close the window as the user's close does. Taken
    // before any other thread starts (the log replay, the window's own),
    // so every thread inherits the blocked signals.
    {
        std::lock_guard lk(gSignalMutex);
        gSignalWindow = nullptr;
        gSignalPending = false;
    }
    auto closeSignals = std::make_unique<platform::CloseSignals>([](int signal) {
        DebugPrintf("signal %d: closing the main window", signal);
        std::lock_guard lk(gSignalMutex);
        gSignalPending = true;
        if (gSignalWindow != nullptr) PostClose(*gSignalWindow);
    });
    if (!platform::DeviceFs::SetRoot(options.deviceRoot)) {
        DebugPrintf("cannot use %s as the device root", options.deviceRoot.c_str());
        return 2;
    }
    std::string error;
    if (!platform::LoadHostConfig(options.hostArgs, &error)) {
        DebugPrintf("host configuration: %s", error.c_str());
        return 2;
    }

    platform::InstanceGuard guard;
    switch (RunStartupSteps(guard)) {
        case StartupResult::kContinue: break;
        case StartupResult::kSecondInstance:
        case StartupResult::kUnsupported:
        case StartupResult::kNoDataFolder: return 0;
    }
    for (const auto& [byte, value] : options.features) gAppRecord.SetFeatureByte(byte, static_cast<uint8_t>(value));
    ConfigureLibrariesFromProfile();
    AttachHostCallbacks();
    // The receiver behind the profile's GPS port: a log replayed through a
    // pseudo-terminal, or the terminal the host configuration names.
    GpsLogReplay replay;
    replay.SetPaced(!options.shotsDir.empty());
    if (!options.gpsLog.empty()) {
        if (!replay.Start(options.gpsLog, options.gpsRate, gGpsPortName, &error)) {
            DebugPrintf("GPS log: %s", error.c_str());
            return 2;
        }
    } else if (!platform::GetHostConfig().gpsDevice.empty()) {
        platform::SetSerialPortMapping(gGpsPortName, platform::GetHostConfig().gpsDevice);
    }
    DebugPrintf("platform %d, screen %dx%d", static_cast<int>(gPlatformCode),
                gAppRecord.screenWidth, gAppRecord.screenHeight);
    LogDataPaths();

    SetNaviWindowHooks(MakeHooks());

    platform::MainWindowOptions windowOptions;
    windowOptions.headless = options.headless;
    windowOptions.width = gAppRecord.screenWidth;
    windowOptions.height = gAppRecord.screenHeight;
    windowOptions.guard = &guard;
    if (!options.scriptText.empty() &&
        !platform::EventScript::Parse(options.scriptText, windowOptions.script, &error)) {
        DebugPrintf("input script: %s", error.c_str());
        return 2;
    }
    // The script's times count from the moment the program takes input
    // (or shows its fatal screen), however long the start takes.
    windowOptions.scriptWaitsForStart = true;
    // The script's state step is the program's: the map screen answers it.
    auto proc = [](platform::MainWindow& w, const platform::WindowMessage& m) -> intptr_t {
        if (m.kind == platform::WindowMessageKind::kState) {
            if (!PostStateRequest(m.x)) std::printf("state t=%d shown=0 pages=0 top=-\n", m.x);
            std::fflush(stdout);
            return 0;
        }
        if (m.kind == platform::WindowMessageKind::kSettings) {
            if (!PostSettingsRequest(m.x)) std::printf("settings none\n");
            std::fflush(stdout);
            return 0;
        }
        if (m.kind == platform::WindowMessageKind::kAnswer) {
            if (!PostAnswerRequest(m.x)) std::printf("answer none\n");
            std::fflush(stdout);
            return 0;
        }
        if (m.kind == platform::WindowMessageKind::kMenu) {
            if (!PostMenuRequest(m.x)) std::printf("menu none\n");
            std::fflush(stdout);
            return 0;
        }
        if (m.kind == platform::WindowMessageKind::kIdle) {
            WaitRouteCalculations();
            std::printf("idle t=%d\n", m.x);
            std::fflush(stdout);
            return 0;
        }
        if (m.kind == platform::WindowMessageKind::kRouteFile) {
            if (!PostRouteRequest(m.path, m.x != 0)) std::printf("route file=%s none\n", m.path.c_str());
            std::fflush(stdout);
            return 0;
        }
        if (m.kind == platform::WindowMessageKind::kOpen) {
            if (!PostOpenRequest(m.path, m.x)) std::printf("open none\n");
            std::fflush(stdout);
            return 0;
        }
        if (m.kind == platform::WindowMessageKind::kPage) {
            if (!PostPageRequest(m.x)) std::printf("page t=%d class=- pages=0\n", m.x);
            std::fflush(stdout);
            return 0;
        }
        if (m.kind == platform::WindowMessageKind::kPress) {
            if (!PostPressRequest(m.path)) std::printf("press %s none\n", m.path.c_str());
            std::fflush(stdout);
            return 0;
        }
        if (m.kind == platform::WindowMessageKind::kType) {
            if (!PostTypeRequest(m.path)) {
                // Nothing shows a keyboard: the first character has no key.
                char32_t c = 0;
                int n = DecodeUtf8CodePoint(m.path.data(), m.path.size(), c);
                std::string first = m.path.substr(0, n > 0 ? static_cast<size_t>(n) : 1);
                if (first == "\"" || first == "\\") first.insert(0, "\\");
                std::printf("type \"%s\" no key\n", first.c_str());
            }
            std::fflush(stdout);
            return 0;
        }
        return NaviWndProc(w, m);
    };
    std::unique_ptr<platform::MainWindow> window = platform::MainWindow::Create(windowOptions, proc);
    if (!window) {
        return 16;
    }
    gAppRecord.mainWindow = window.get();

    auto display = std::make_unique<Display>();
    if (!display->Init(&window->screen(), gAppRecord.screenWidth, gAppRecord.screenHeight)) {
        gAppRecord.mainWindow = nullptr;
        return 1;
    }
    auto displayResources = std::make_unique<DisplayResources>();
    {
        std::lock_guard lk(gDisplayMutex);
        gDisplayForWindow = display.get();
    }
    gAppRecord.display = display.get();
    gAppRecord.messages.mediaGraphEvent = kMediaGraphEventMessage;
    NotifyLauncherStarted();

    SetSoundOptions({options.headless, options.wavPath});
    SetStartViewMode(options.viewMode);
    DriveRequest drive;
    drive.stops = options.stops;
    drive.shotsDir = options.shotsDir;
    drive.replay = options.gpsLog.empty() ? nullptr : &replay;
    SetDriveRequest(drive);
    SetShowcase(options.showcase);
    {
        std::lock_guard lk(gSignalMutex);
        gSignalWindow = window.get();
        if (gSignalPending) PostClose(*window);
    }
    // What the pages report goes to the script's output beside the steps'
    // own lines, each line as it comes.
    if (!options.scriptText.empty()) {
        SetPageReportSink([](std::string_view line) {
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        });
    }
    // The FM tuner behind the platform's tuner device, when the host
    // configuration names a band for it; it outlives the driver. A band
    // that cannot be played leaves the device without a tuner.
    if (!StartSimulatedTuner(&error)) DebugPrintf("%s", error.c_str());
    WorkerThread appThread;
    const bool appStarted = appThread.Start(&AppThreadProc, display.get());
    if (!appStarted) {
        // Without its application thread the program could show nothing
        // and never quit by itself: end instead of leaving a dead window.
        DebugPrintf("cannot start the application thread");
        window->Destroy();
    }

    window->RunMessageLoop();

    // The window may have gone at the host's request while the application
    // thread still runs: stop it and wait, so nothing it owns outlives it
    // or is deleted under it.
    RequestAppStop();
    appThread.Join();
    // The application thread deletes the driver with its objects; one it
    // left (a start that never got so far) goes here.
    DeleteTmcTuner();
    StopSimulatedTuner();
    {
        std::lock_guard lk(gSignalMutex);
        gSignalWindow = nullptr;
    }

    if (!options.screenshotPath.empty()) {
        display->Flush();
        if (window->screen().SavePng(options.screenshotPath)) {
            DebugPrintf("screen saved to %s", options.screenshotPath.c_str());
        } else {
            DebugPrintf("cannot save the screen to %s", options.screenshotPath.c_str());
        }
    }
    {
        std::lock_guard lk(gDisplayMutex);
        gDisplayForWindow = nullptr;
    }
    gAppRecord.display = nullptr;
    displayResources.reset();
    display.reset();
    SetNaviWindowHooks({});
    SetPageReportSink({});
    gAppRecord.mainWindow = nullptr;
    window.reset();
    NotifyLauncherStopped();
    DebugPrintf("Before ExitProcess");
    return appStarted ? 0 : 1;
}

}  // namespace nav::app
