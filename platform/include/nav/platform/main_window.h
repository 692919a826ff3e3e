// The program's one main window and its event source: turns desktop input
// (SDL) or a test script into window messages for a window procedure.
//
// Threads: Create, RunMessageLoop and the window procedure belong to the
// window thread. Destroy, PostMessage, PostQuitMessage, Invalidate, Show and
// BringToFront may be called from any thread; they take effect on the
// window thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nav::platform {

class InstanceGuard;
class ScreenBackend;

inline constexpr const char* kMainWindowClass = "Drenka";
inline constexpr const char* kMainWindowTitle = "Drenka";

enum class WindowMessageKind {
    kPaint,
    kPenDown,        // x, y
    kPenMove,        // x, y, penPressed
    kPenUp,          // x, y
    kKeyDown,        // key: a device key code (see DeviceKeyFromSdl)
    kKeyUp,
    kClose,          // the user or the host asks the window to close
    kDestroy,        // the window is being destroyed (Destroy was called)
    kActivate,       // active: false when the window lost the front
    kPowerSuspend,   // lParam 0 from the device; 1 marks the program's own echo
    kPowerResume,
    kHostMessage,    // message, wParam, lParam: a host window message
    kScreenshot,     // path: a script's request; the window saves the screen itself
    kPowerSource,    // x: 1 on mains, 0 on battery; y: charge percent (a script's
                     // request; the window sets the simulated power source itself)
    kState,          // x: the script step's time in ms; the program prints its state line
    kSettings,       // x: the script step's time in ms; the program prints its settings line
    kMenu,           // x: the script step's time in ms; the program prints the open menu
    kAnswer,         // x: 1 or 2; the program answers its top message box with that button
    kPage,           // x: the script step's time in ms; the program prints its top page's controls
    kPress,          // path: the target; the program taps the control it names
    kType,           // path: the text (UTF-8); the program presses the keys that enter it
    kIdle,           // x: the script step's time in ms; the program waits for its route
                     // calculations to end and their results to be handled
    kOpen,           // x: the script step's time in ms; path: "PAGE ARG..." (single blanks);
                     // the program opens that registered page over its map screen
    kRouteFile,      // path: a file; x: 1 for the alternative route; the program writes the route
};

struct WindowMessage {
    WindowMessageKind kind = WindowMessageKind::kPaint;
    int32_t x = 0;
    int32_t y = 0;
    bool penPressed = false;
    uint32_t key = 0;
    bool active = true;
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
    std::string path;
};

class MainWindow;
// Answers the message's result (0 when handled, as the device's window
// procedures do).
using WindowProc = std::function<intptr_t(MainWindow&, const WindowMessage&)>;

// Device key codes the desktop keys become.
namespace key {
inline constexpr uint32_t kBack = 0x08;
inline constexpr uint32_t kReturn = 0x0D;
inline constexpr uint32_t kEscape = 0x1B;
inline constexpr uint32_t kSpace = 0x20;
inline constexpr uint32_t kPageUp = 0x21;
inline constexpr uint32_t kPageDown = 0x22;
inline constexpr uint32_t kEnd = 0x23;
inline constexpr uint32_t kHome = 0x24;
inline constexpr uint32_t kLeft = 0x25;
inline constexpr uint32_t kUp = 0x26;
inline constexpr uint32_t kRight = 0x27;
inline constexpr uint32_t kDown = 0x28;
inline constexpr uint32_t kDelete = 0x2E;
inline constexpr uint32_t kF1 = 0x70;      // F1..F11: 0x70..0x7A
inline constexpr uint32_t kHardKey = 225;  // the device's hardware button (desktop F12)
}  // namespace key

// Desktop key -> device key code: Backspace, Return/keypad Enter, Escape,
// Space, Page Up/Down, End, Home, the arrows and Delete as above; letters
// a-z -> 'A'-'Z'; digits -> '0'-'9'; F1..F11 -> 0x70..0x7A; F12 -> 225.
// 0 for any other key (not passed on). sdlKeycode is an SDL_Keycode.
uint32_t DeviceKeyFromSdl(int32_t sdlKeycode);

// A headless run's input: steps at given times after the loop starts, fed
// in order. Text form, one step a line ('#' comments):
//   <ms> tap X Y          pen down and up at X,Y
//   <ms> down X Y | move X Y | up X Y
//   <ms> key CODE         key down and up (device key code)
//   <ms> activate 0|1
//   <ms> suspend | resume
//   <ms> msg NAME|NUMBER WPARAM LPARAM
//   <ms> paint
//   <ms> shot FILE        the screen as PNG at that moment (after a paint)
//   <ms> state            the program prints its state line (kState)
//   <ms> settings         the program prints its settings line (kSettings)
//   <ms> menu             the program prints the open main menu's lines (kMenu)
//   <ms> answer 1|2       the program answers its top message box with its first
//                         or second button (kAnswer)
//   <ms> page             the program prints its top page's controls (kPage)
//   <ms> press TARGET     the program taps the control TARGET names (kPress):
//                         text:N, "LABEL" (blanks allowed inside the quotes),
//                         row:N, item:N, ok, list, map:LAT,LON or bar:N
//   <ms> type TEXT        the program presses the shown keyboard's keys for
//                         TEXT, the rest of the line (kType)
//   <ms> idle             the program waits until no route is being calculated
//                         and every result has been handled (kIdle)
//   <ms> open PAGE ARG... the program opens the page registered as PAGE over
//                         its map screen with up to six number arguments, as
//                         the page's opener would, and receives its result
//                         (kOpen)
//   <ms> route FILE [alt] the program writes its current route (or with alt
//                         its alternative) as a GeoJSON feature (kRouteFile)
//   <ms> quit             the user closes the window
// Times must not decrease.
struct ScriptStep {
    uint32_t atMs = 0;
    std::vector<WindowMessage> messages;  // delivered one after the other
};

class EventScript final {
public:
    static bool Parse(std::string_view text, EventScript& out, std::string* error);
    void Add(uint32_t atMs, std::vector<WindowMessage> messages);
    const std::vector<ScriptStep>& steps() const { return steps_; }

private:
    std::vector<ScriptStep> steps_;
};

struct MainWindowOptions {
    bool headless = false;  // no desktop window even when one could open
    int32_t width = 800;
    int32_t height = 480;
    std::string title = kMainWindowTitle;  // the desktop window's caption
    EventScript script;     // headless input
    // The script's clock starts at StartScript instead of with the loop, so
    // its times count from the moment the program is ready for input.
    bool scriptWaitsForStart = false;
    // Listens for the host's requests (bring to front, power, messages);
    // null for none. Must outlive the window.
    InstanceGuard* guard = nullptr;
};

class MainWindow final {
public:
    // Creates the window (a desktop window, or headless when asked or when
    // none can open) and schedules its first paint. Null when no screen at
    // all can be made.
    static std::unique_ptr<MainWindow> Create(const MainWindowOptions& options, WindowProc proc);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // The screen frames are presented on; lives as long as the window.
    ScreenBackend& screen();
    bool HasDesktopWindow() const;

    // Delivers messages to the window procedure until PostQuitMessage;
    // answers its code. Window thread only.
    int RunMessageLoop();
    // Ends the loop (normally from the procedure's kDestroy handler). The
    // first code wins.
    void PostQuitMessage(int exitCode);

    // Destroys the window: the procedure gets kDestroy on the window
    // thread. Later calls do nothing.
    void Destroy();
    bool IsDestroyed() const;
    // Queues a message for the procedure.
    void PostMessage(const WindowMessage& message);
    // Schedules one paint (several requests give one paint).
    void Invalidate();
    void Show(bool visible);
    void BringToFront();
    // Starts the script's clock (scriptWaitsForStart); later calls do
    // nothing. Any thread.
    void StartScript();
    // Called on the window thread before a script's shot, state or input
    // step is delivered: returns once the program has handled what the
    // steps before it delivered and presented the frame that shows it, so
    // the step does not race the program's own threads. It must not wait for anything the
    // window thread does. Null for none. Any thread.
    void SetSettleHook(std::function<void()> hook);

private:
    struct Impl;
    explicit MainWindow(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace nav::platform
