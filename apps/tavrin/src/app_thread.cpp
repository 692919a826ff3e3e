#include "nav/app/app_thread.h"

#include <cctype>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "app_objects.h"
#include "nav/app/library_config.h"
#include "nav/platform/audio_out.h"
#include "nav/shell/host_services.h"
#include "nav/sound/sound_imp.h"
#include "nav/sound/voice_player.h"
#include "nav/userdata/settings.h"
#include "display_resources.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/display.h"
#include "nav/shell/platform_profile.h"
#include "nav/core/shared_state.h"
#include "nav/core/sys_helpers.h"
#include "nav/platform/main_window.h"
#include "nav/platform/screen.h"
#include "nav/ui/bitmap_archive.h"
#include "nav/ui/surface.h"
#include "nav/ui/toolkit.h"
#include "showcase.h"
#include "nav/ui/widget.h"
#include "nav/ui/widget_registry.h"
#include "nav/ui/wnd_mgr.h"
#include "nav/ui/wnd_msg.h"

namespace nav::app {

namespace {

bool gStopRequested = false;  // guarded by UiObjectsMutex()
SoundOptions gSoundOptions;   // set before the thread starts

// The toolkit's own quit: key 90 reaches the focus window as MSG_QUIT,
// and there always is a focus window (the root at least).
void PostQuitToUi() { pgWndMgr->PostKey(1, 0, kKeyQuit); }

}  // namespace

std::mutex& UiObjectsMutex() {
    static std::mutex m;
    return m;
}

void RequestAppStop() {
    std::lock_guard lk(UiObjectsMutex());
    gStopRequested = true;
    if (pgWndMgr != nullptr) {
        PostQuitToUi();
    }
}

void ResetAppStop() {
    std::lock_guard lk(UiObjectsMutex());
    gStopRequested = false;
}

void SetSoundOptions(const SoundOptions& options) { gSoundOptions = options; }

namespace {

// The recording sink for --wav, the device otherwise; without a device
// (or headless) a sink that paces the output as a device would.
std::unique_ptr<platform::AudioOut> CreateAudioDevice() {
    if (gSoundOptions.wavPath.empty() && !gSoundOptions.headless) {
        if (auto device = platform::CreateSdlAudioOut()) return device;
        DebugPrintf("no audio device: sound goes nowhere");
    }
    return platform::CreateHeadlessAudioOut({platform::SinkPace::kRealTime, nullptr, gSoundOptions.wavPath});
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The voice choice at start: the user's voice when it exists, else the
// first voice of the map's region, else voice 0.
void SelectVoice(VoicePlayer& player) {
    int voice = pgSettings ? pgSettings->Main(19) : 0;
    const bool chosen = pgSettings && pgSettings->Main(18) != 0;
    if (!chosen || voice >= player.voiceCount()) {
        voice = 0;
        for (int v = 0; v < player.voiceCount(); ++v) {
            if (EqualNoCase(player.Voice(v).region, MapRegion())) {
                voice = v;
                break;
            }
        }
        if (pgSettings) pgSettings->SetVoice(static_cast<uint8_t>(voice));
    }
    player.SetVoice(voice);
}

void PlayTouchBeep() {
    if (pgVoicePlayer != nullptr) pgVoicePlayer->PlayTouchBeep();
}

// Stands for the map screen until there is one: it takes the screen's
// taps and answers them with the touch beep.
class BlankScreen final : public Widget {
public:
    BlankScreen(int32_t width, int32_t height) : Widget(nullptr, 0, 0, width, height, true) {
        set_feedback(true);
    }

protected:
    int32_t Feedback() override {
        PlayClickSound();
        return 0;
    }
};

// Shows the display's frame with the busy icon over a copy of it, so the
// icon never lands in the back buffer the screens draw into.
void PresentDisplay(Display& display, const BusyIndicator& busy, bool on, int32_t x, int32_t y) {
    if (!on || (x == -1 && y == -1) || busy.imageSet < 0 || display.Screen() == nullptr) {
        display.Flush();
        return;
    }
    const int32_t w = display.Width(), h = display.Height();
    std::vector<uint16_t> frame(display.Pixels(), display.Pixels() + static_cast<size_t>(w) * h);
    Surface over;
    over.Attach(nullptr, frame.data(), w, h, w * 2, 0, 0);
    over.DrawImage(x, y, busy.imageSet, busy.frame);
    display.Screen()->Present(frame.data(), w, h, w);
}

// The part of the application's run that exists so far: the sound output
// and the voice player, the shared state, the window manager over the
// display, the widget registry and the loop.
void RunApplication(Display& display) {
    auto sound = std::make_unique<SoundImp>(CreateAudioDevice(), SoundOutputConfigFromProfile());
    sound->SetActivityCallback(OnMediaFocus);
    pSoundImp = sound.get();
    auto voice = std::make_unique<VoicePlayer>(VoicePlayerConfigFromProfile());
    voice->AttachSoundOutput(sound.get());
    voice->OpenArchive(gAppRecord.paths.voiceArc, pgSettings ? pgSettings->Main(19) : 0);
    pgVoicePlayer = voice.get();
    // The stored byte is inverted: 0 means on. Applied either way, so a
    // beep the user switched off stays off.
    voice->SetTouchBeepOn(pgSettings == nullptr || pgSettings->Main(29) == 0);
    SelectVoice(*voice);
    SetClickSoundHook(PlayTouchBeep);

    auto sharedState = std::make_unique<SharedState>();
    pgSharedState = sharedState.get();

    // The window manager draws straight into the display's back buffer;
    // presenting is the window thread's job (the desktop window must be
    // drawn from there), so the UI thread only asks for a paint.
    Surface screen;
    screen.Attach(DisplayTextContext(), display.Pixels(), display.Width(), display.Height(),
                  display.PitchBytes(), 0, 0);
    platform::MainWindow* window = gAppRecord.mainWindow;
    auto wndMgr = std::make_unique<WndMgr>();
    WndMgr* mgr = wndMgr.get();
    wndMgr->Init(
        [&display, window, mgr](bool busyOn, int32_t busyX, int32_t busyY) {
            if (IsWindowThread()) {
                PresentDisplay(display, mgr->Busy(), busyOn, busyX, busyY);
            } else if (window != nullptr) {
                window->Invalidate();
            }
        },
        &screen);
    auto registry = std::make_unique<WidgetRegistry>();
    {
        std::lock_guard lk(UiObjectsMutex());
        pgWndMgr = wndMgr.get();
        WmAttach(wndMgr.get());
        if (gStopRequested) {
            PostQuitToUi();
        }
    }
    // The toolkit's screen and the image sets of every page.
    gScreenWidth = display.Width();
    gScreenHeight = display.Height();
    gMenuImageSet = OpenImageSet("MENU");
    gCommonImageSet = OpenImageSet("COMMON");
    (new BlankScreen(display.Width(), display.Height()))->Show();
    OpenShowcase();
    DebugPrintf("application thread: window manager ready (%dx%d)", display.Width(),
                display.Height());
    // First paint of the empty screen.
    if (window != nullptr) window->Invalidate();

    RunMessageLoop(registry.get());
    gShuttingDown.store(1);
    DebugPrintf("application thread: message loop ended");

    // Reverse order of creation; the voice player goes before the sound
    // output it writes to, both once no tap can reach them.
    SetClickSoundHook(nullptr);
    pgVoicePlayer = nullptr;
    voice.reset();
    pSoundImp = nullptr;
    sound.reset();
    registry->DestroyAll();
    CloseImageSet(gMenuImageSet);
    CloseImageSet(gCommonImageSet);
    gMenuImageSet = -1;
    gCommonImageSet = -1;
    {
        std::lock_guard lk(UiObjectsMutex());
        WmDetach();
        pgWndMgr = nullptr;
    }
    registry.reset();
    wndMgr.reset();
    pgSharedState = nullptr;
    sharedState.reset();
}

}  // namespace

uint32_t AppThreadProc(void* arg) {
    auto* display = static_cast<Display*>(arg);
    if (display != nullptr) {
        RunApplication(*display);
    }
    if (gAppRecord.mainWindow != nullptr) {
        gAppRecord.mainWindow->Destroy();
    }
    return 0;
}

}  // namespace nav::app
