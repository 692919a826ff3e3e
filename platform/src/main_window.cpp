/*
 * Runs a window's message loop: posted messages, host requests, desktop input and the steps of a
 * timed text script become window messages for one procedure. Parsing turns the script text into
 * steps, which reach the window through its options. Other threads only queue work or set flags
 * under the mutex and wake the loop; the loop itself calls the procedure and shows, hides or
 * raises the SDL window. The loop ends when an exit code has been posted, not when the window is
 * destroyed, so somebody still has to post one after kDestroy.
 */
#include "nav/platform/main_window.h"

#include <SDL.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "nav/platform/debug_out.h"
#include "nav/platform/host_device.h"
#include "nav/platform/host_stand_in.h"
#include "nav/platform/screen.h"
#include "nav/platform/sdl_window.h"
#include "nav/platform/sync.h"

namespace nav::platform {

namespace {

// How long the loop sleeps between looks at the desktop, the control
// channel and the script when nothing is queued.
constexpr uint32_t kIdleWaitMs = 10;

// Script steps that act on what the screen shows.
bool IsScriptInput(WindowMessageKind kind) {
    switch (kind) {
        case WindowMessageKind::kPenDown:
        case WindowMessageKind::kPenMove:
        case WindowMessageKind::kPenUp:
        case WindowMessageKind::kKeyDown:
        // kKeyUp is not in the list because the loop looks only at a step's first message, and a
        // parsed key step begins with kKeyDown.
        case WindowMessageKind::kHostMessage: return true;
        default: return false;
    }
}

WindowMessage Msg(WindowMessageKind kind) {
    WindowMessage m;
    m.kind = kind;
    return m;
}

WindowMessage PenMsg(WindowMessageKind kind, int32_t x, int32_t y, bool pressed) {
    WindowMessage m = Msg(kind);
    m.x = x;
    m.y = y;
    m.penPressed = pressed;
    return m;
}

WindowMessage KeyMsg(WindowMessageKind kind, uint32_t code) {
    WindowMessage m = Msg(kind);
    m.key = code;
    return m;
}

bool IsDecimal(std::string_view s) {
    // Six digits at most, so an accepted number is no larger than 999999 and fits 32 bits. Signs
    // and blanks are refused.
    return !s.empty() && s.size() <= 6 && s.find_first_not_of("0123456789") == std::string_view::npos;
}

bool IsDegrees(std::string_view s, double limit) {
    if (s.empty()) return false;
    // strtod needs a terminated string, which a string_view does not promise.
    const std::string text(s);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // The end pointer must reach the end of the text, so "47.5x" fails. strtod also accepts nan
    // and inf, which isfinite turns away.
    return end == text.c_str() + text.size() && std::isfinite(v) && std::fabs(v) <= limit;
}

// The targets a press step names; the program looks them up.
bool IsPressTarget(std::string_view t) {
    if (t == "ok" || t == "list" || t == "traffic") return true;
    // rfind with position 0 looks only at the start, so it is a prefix test.
    if (t.rfind("text:", 0) == 0) return IsDecimal(t.substr(5));
    if (t.rfind("row:", 0) == 0) return IsDecimal(t.substr(4));
    if (t.rfind("item:", 0) == 0) return IsDecimal(t.substr(5));
    if (t.rfind("bar:", 0) == 0) return IsDecimal(t.substr(4));
    if (t.rfind("ctl:", 0) == 0) return IsDecimal(t.substr(4));
    // Three characters are the two quotes and at least one between them, so an empty label is
    // refused. A further quote inside is refused too.
    if (t.size() >= 3 && t.front() == '"' && t.back() == '"') {
        return t.substr(1, t.size() - 2).find('"') == std::string_view::npos;
    }
    if (t.rfind("map:", 0) == 0) {
        const std::string_view ll = t.substr(4);
        // Splits at the first comma: "map:47.5,19.25" gives 47.5 and 19.25. A second comma ends up
        // in the longitude, where IsDegrees rejects it.
        const size_t comma = ll.find(',');
        return comma != std::string_view::npos && IsDegrees(ll.substr(0, comma), 90) &&
               IsDegrees(ll.substr(comma + 1), 180);
    }
    return false;
}

}  // namespace

// Looks in the table first, then maps the consecutive ranges by offset. 0 means the key has no
// device code, and TranslateSdlEvent then drops the event.
uint32_t DeviceKeyFromSdl(int32_t sdlKeycode) {
    struct Row {
        SDL_Keycode sdl;
        uint32_t device;
    };
    static constexpr Row kKeys[] = {
        {SDLK_BACKSPACE, key::kBack}, {SDLK_RETURN, key::kReturn},   {SDLK_KP_ENTER, key::kReturn},
        {SDLK_ESCAPE, key::kEscape},  {SDLK_SPACE, key::kSpace},     {SDLK_PAGEUP, key::kPageUp},
        {SDLK_PAGEDOWN, key::kPageDown}, {SDLK_END, key::kEnd},      {SDLK_HOME, key::kHome},
        {SDLK_LEFT, key::kLeft},      {SDLK_UP, key::kUp},           {SDLK_RIGHT, key::kRight},
        {SDLK_DOWN, key::kDown},      {SDLK_DELETE, key::kDelete},   {SDLK_F12, key::kHardKey},
    };
    // The table comes before the ranges; F12 has its own entry here, which is why the function key
    // range below stops at F11.
    for (const Row& r : kKeys) {
        if (r.sdl == sdlKeycode) return r.device;
    }
    if (sdlKeycode >= SDLK_a && sdlKeycode <= SDLK_z) {
        // Letters map to upper-case codes whatever the shift state: SDLK_c is two past SDLK_a and
        // gives 'C'.
        return static_cast<uint32_t>('A' + (sdlKeycode - SDLK_a));
    }
    if (sdlKeycode >= SDLK_0 && sdlKeycode <= SDLK_9) {
        return static_cast<uint32_t>('0' + (sdlKeycode - SDLK_0));
    }
    if (sdlKeycode >= SDLK_F1 && sdlKeycode <= SDLK_F11) {
        // Relies on the device codes following each other as SDL's do: F3 gives kF1 + 2.
        return key::kF1 + static_cast<uint32_t>(sdlKeycode - SDLK_F1);
    }
    return 0;
}

// ---------------------------------------------------------------- script

void EventScript::Add(uint32_t atMs, std::vector<WindowMessage> messages) {
    // The order is not checked here. The loop looks only at the next undelivered step, so steps
    // have to be added with times that do not go down, or a late one holds back those behind it.
    steps_.push_back(ScriptStep{atMs, std::move(messages)});
}

// Reads one step per line as '<ms> <action> ...' and stops at the first bad line. The steps gather
// in a local script that is moved to out only at the end, so a failed parse leaves out as it was.
// error may be null.
bool EventScript::Parse(std::string_view text, EventScript& out, std::string* error) {
    EventScript script;
    int lineNo = 0;
    uint32_t lastMs = 0;
    // Returns false so that a caller can report and leave in one statement. It captures lineNo by
    // reference and so names the line being read.
    auto fail = [&](const std::string& why) {
        if (error) *error = "script line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // The last line may lack a newline; then the whole rest is taken off and the loop ends.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        ++lineNo;
        // Splitting into words eats up line, but press and type need the text with its original
        // blanks.
        const std::string_view fullLine = line;
        std::vector<std::string_view> words;
        while (!line.empty()) {
            // Carriage return counts as a blank, so files with CRLF line ends parse as well.
            size_t start = line.find_first_not_of(" \t\r");
            if (start == std::string_view::npos) break;
            line.remove_prefix(start);
            size_t end = line.find_first_of(" \t\r");
            words.push_back(line.substr(0, end));
            line.remove_prefix(end == std::string_view::npos ? line.size() : end);
        }
        // The line was already counted, so blank and comment lines keep the numbers in error
        // messages right. A '#' marks a comment only at the start of the first word.
        if (words.empty() || words[0].front() == '#') continue;
        auto num = [](std::string_view s, auto& v) {
            // The whole word has to be used up, so "12ms" fails, as does a value that overflows
            // the type of v. An unsigned v also refuses a minus sign.
            auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
            return ec == std::errc() && p == s.data() + s.size();
        };
        uint32_t atMs = 0;
        if (words.size() < 2 || !num(words[0], atMs)) return fail("expected '<ms> <action>'");
        // Equal times are allowed; such steps run in the order of the file.
        if (atMs < lastMs) return fail("time goes backwards");
        lastMs = atMs;
        const std::string_view action = words[1];
        const size_t args = words.size() - 2;
        std::vector<WindowMessage> msgs;
        if (action == "tap" || action == "down" || action == "move" || action == "up") {
            int32_t x = 0, y = 0;
            if (args != 2 || !num(words[2], x) || !num(words[3], y)) return fail("expected X Y");
            if (action == "tap") {
                // Both messages go into one step, so no other script step can come between pen
                // down and pen up.
                msgs.push_back(PenMsg(WindowMessageKind::kPenDown, x, y, true));
                msgs.push_back(PenMsg(WindowMessageKind::kPenUp, x, y, false));
            } else if (action == "down") {
                msgs.push_back(PenMsg(WindowMessageKind::kPenDown, x, y, true));
            } else if (action == "move") {
                msgs.push_back(PenMsg(WindowMessageKind::kPenMove, x, y, true));
            } else {
                msgs.push_back(PenMsg(WindowMessageKind::kPenUp, x, y, false));
            }
        } else if (action == "key") {
            uint32_t code = 0;
            if (args != 1 || !num(words[2], code)) return fail("expected a key code");
            msgs.push_back(KeyMsg(WindowMessageKind::kKeyDown, code));
            msgs.push_back(KeyMsg(WindowMessageKind::kKeyUp, code));
        } else if (action == "activate") {
            if (args != 1 || (words[2] != "0" && words[2] != "1")) return fail("expected 0 or 1");
            WindowMessage m = Msg(WindowMessageKind::kActivate);
            m.active = words[2] == "1";
            msgs.push_back(m);
        } else if (action == "suspend" && args == 0) {
            // Actions that test args == 0 in their condition do not match when more words follow,
            // so "suspend now" ends as an unknown action.
            msgs.push_back(Msg(WindowMessageKind::kPowerSuspend));
        } else if (action == "resume" && args == 0) {
            msgs.push_back(Msg(WindowMessageKind::kPowerResume));
        } else if (action == "paint" && args == 0) {
            msgs.push_back(Msg(WindowMessageKind::kPaint));
        } else if (action == "shot") {
            if (args != 1) return fail("expected a file");
            WindowMessage m = Msg(WindowMessageKind::kScreenshot);
            // The words are views into the caller's text, so the message needs its own copy.
            m.path = std::string(words[2]);
            msgs.push_back(m);
        } else if (action == "power") {
            int32_t percent = -1;
            if (args != 2 || (words[2] != "ac" && words[2] != "battery") || !num(words[3], percent) ||
                percent < 0 || percent > 100) {
                return fail("expected ac|battery PERCENT");
            }
            WindowMessage m = Msg(WindowMessageKind::kPowerSource);
            // Carried in the coordinate fields: x is 1 for ac and 0 for battery, y is the
            // percentage. The loop's deliver turns them back into a power status.
            m.x = words[2] == "ac" ? 1 : 0;
            m.y = percent;
            msgs.push_back(m);
        } else if (action == "state" && args == 0) {
            WindowMessage m = Msg(WindowMessageKind::kState);
            // The step's script time travels in x; for this kind it is not a coordinate.
            m.x = static_cast<int32_t>(atMs);
            msgs.push_back(m);
        } else if (action == "settings" && args == 0) {
            WindowMessage m = Msg(WindowMessageKind::kSettings);
            m.x = static_cast<int32_t>(atMs);
            msgs.push_back(m);
        } else if (action == "menu" && args == 0) {
            WindowMessage m = Msg(WindowMessageKind::kMenu);
            m.x = static_cast<int32_t>(atMs);
            msgs.push_back(m);
        } else if (action == "answer") {
            if (args != 1 || (words[2] != "1" && words[2] != "2")) return fail("expected 1 or 2");
            WindowMessage m = Msg(WindowMessageKind::kAnswer);
            m.x = words[2] == "1" ? 1 : 2;
            msgs.push_back(m);
        } else if (action == "idle" && args == 0) {
            WindowMessage m = Msg(WindowMessageKind::kIdle);
            m.x = static_cast<int32_t>(atMs);
            msgs.push_back(m);
        } else if (action == "open") {
            // A class name, then the page's number arguments.
            const auto name = args >= 1 ? words[2] : std::string_view();
            // The casts to unsigned char matter: isalpha and isalnum are undefined for a negative
            // char.
            const bool named = !name.empty() && std::isalpha(static_cast<unsigned char>(name[0])) != 0 &&
                               std::all_of(name.begin(), name.end(), [](char c) {
                                   return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
                               });
            // args counts the page name too, so 7 is the name and six numbers.
            if (!named || args > 7) return fail("expected PAGE and at most six numbers");
            WindowMessage m = Msg(WindowMessageKind::kOpen);
            m.x = static_cast<int32_t>(atMs);
            m.path = std::string(name);
            // Numbers (written back in plain decimal, or as given in hex), or
            // comma lists of numbers and degrees (filter words, a point);
            // the page's opener takes the lists apart.
            auto isHex = [](std::string_view w) {
                uint32_t u = 0;
                // "0x" alone is too short. from_chars does not take the prefix in base 16, so it
                // is checked here and skipped below; the digits must fit 32 bits.
                if (w.size() <= 2 || w[0] != '0' || (w[1] != 'x' && w[1] != 'X')) return false;
                auto [p, ec] = std::from_chars(w.data() + 2, w.data() + w.size(), u, 16);
                return ec == std::errc() && p == w.data() + w.size();
            };
            // The path collects the name and the arguments with single blanks between them: "open
            // Foo 007 0x1F 3,4.5" gives "Foo 7 0x1F 3,4.5".
            for (size_t i = 3; i < words.size(); ++i) {
                std::string_view w = words[i];
                int32_t v = 0;
                if (w.find(',') == std::string_view::npos) {
                    if (num(w, v)) {
                        m.path += " " + std::to_string(v);
                    } else if (isHex(w)) {
                        m.path += " " + std::string(w);
                    } else {
                        return fail("expected PAGE and at most six numbers");
                    }
                    continue;
                }
                while (true) {
                    // find gives npos when no comma is left; min turns that into the length, so
                    // the last part is the rest and the test below ends the loop.
                    const size_t comma = std::min(w.find(','), w.size());
                    const std::string_view part = w.substr(0, comma);
                    // An empty part, as in "3,,4" or after a final comma, fails all three tests
                    // and so fails the line.
                    if (!num(part, v) && !isHex(part) && !IsDegrees(part, 180))
                        return fail("expected PAGE and at most six numbers");
                    if (comma == w.size()) break;
                    w.remove_prefix(comma + 1);
                }
                m.path += " " + std::string(words[i]);
            }
            msgs.push_back(m);
        } else if (action == "route") {
            if (args < 1 || args > 2 || (args == 2 && words[3] != "alt")) return fail("expected a file and alt or nothing");
            WindowMessage m = Msg(WindowMessageKind::kRouteFile);
            m.path = std::string(words[2]);
            m.x = args == 2 ? 1 : 0;
            msgs.push_back(m);
        } else if (action == "page" && args == 0) {
            WindowMessage m = Msg(WindowMessageKind::kPage);
            m.x = static_cast<int32_t>(atMs);
            msgs.push_back(m);
        } else if (action == "press" || action == "type") {
            // The words after the action as written, blanks and all.
            std::string_view rest = fullLine.substr(static_cast<size_t>(action.data() + action.size() - fullLine.data()));
            // action is a view into the same buffer as fullLine, so the pointer difference above
            // is the offset just past the action. Lines are cut at '\n' only, which leaves the
            // '\r' of a CRLF file to be removed here.
            if (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
            const size_t start = rest.find_first_not_of(" \t");
            rest = start == std::string_view::npos ? std::string_view() : rest.substr(start);
            WindowMessage m = Msg(action == "press" ? WindowMessageKind::kPress : WindowMessageKind::kType);
            // For type, trailing blanks are part of the text and stay. For press they are trimmed,
            // as the target has to match exactly.
            if (action == "type") {
                if (rest.empty()) return fail("expected a text");
            } else {
                const size_t end = rest.find_last_not_of(" \t");
                rest = end == std::string_view::npos ? std::string_view() : rest.substr(0, end + 1);
                if (!IsPressTarget(rest)) return fail("expected text:N, \"LABEL\", row:N, item:N, ok, list, traffic, map:LAT,LON, bar:N or ctl:N");
            }
            m.path = std::string(rest);
            msgs.push_back(m);
        } else if (action == "quit" && args == 0) {
            msgs.push_back(Msg(WindowMessageKind::kClose));
        } else if (action == "msg") {
            WindowMessage m = Msg(WindowMessageKind::kHostMessage);
            if (args != 3) return fail("expected NAME|NUMBER WPARAM LPARAM");
            // A word that is not a number is taken as a message name and registered. The number 0
            // is refused below just like a failed registration.
            if (!num(words[2], m.message)) m.message = RegisterWindowMessage(words[2]);
            if (m.message == 0 || !num(words[3], m.wParam) || !num(words[4], m.lParam)) {
                return fail("bad message");
            }
            msgs.push_back(m);
        } else {
            return fail("unknown action '" + std::string(action) + "'");
        }
        script.Add(atMs, std::move(msgs));
    }
    out = std::move(script);
    return true;
}

// ---------------------------------------------------------------- window

struct MainWindow::Impl {
    // A member type, not a file-local one: Impl has external linkage and
    // holds a queue of them.
    enum class WindowCommand { kShow, kHide, kRaise };

    WindowProc proc;
    MainWindowOptions options;
    std::unique_ptr<ScreenBackend> screen;
    SDL_Window* sdlWindow = nullptr;
    uint32_t sdlWindowId = 0;

    // Guards the fields from posted to quitCode, and the two marked below. It is not held while
    // the procedure or the settle hook runs, so both may call back into the window.
    std::mutex m;
    std::condition_variable cv;
    std::deque<WindowMessage> posted;
    std::deque<WindowCommand> commands;
    // A flag and not a queue entry: several Invalidate calls before the next pass give one paint.
    bool paintPending = false;
    // Set by the request; destroyed follows once the procedure has had kDestroy. The loop compares
    // the two to deliver it a single time.
    bool destroyRequested = false;
    bool destroyed = false;
    // Optional because 0 is a valid exit code and cannot stand for "not quitting".
    std::optional<int> quitCode;

    // Left button state from the last desktop event, so that a motion event can tell a drag from a
    // hover. Script steps do not change it.
    bool penDown = false;
    // Index of the next undelivered step. It is not reset when the loop ends, so a later run goes
    // on from here.
    size_t scriptNext = 0;
    std::optional<uint64_t> scriptStartMs;  // under m
    std::function<void()> settleHook;       // under m
};

MainWindow::MainWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

MainWindow::~MainWindow() {
    // Takes back the parent set in Create before impl_ and its screen are destroyed.
    if (impl_->sdlWindow) SetMessageBoxParent(nullptr);
}

std::unique_ptr<MainWindow> MainWindow::Create(const MainWindowOptions& options, WindowProc proc) {
    auto impl = std::make_unique<Impl>();
    impl->proc = std::move(proc);
    impl->options = options;
    impl->screen = CreateScreenBackend(!options.headless, options.title, options.width,
                                       options.height);
    if (!impl->screen) return nullptr;
    // Null when there is no desktop window; the loop tests this pointer to choose between SDL
    // calls and headless behaviour.
    impl->sdlWindow = GetSdlWindow(*impl->screen);
    impl->sdlWindowId = GetSdlWindowId(*impl->screen);
    if (impl->sdlWindow) SetMessageBoxParent(impl->sdlWindow);
    // The first pass of the loop paints without anyone calling Invalidate.
    impl->paintPending = true;
    return std::unique_ptr<MainWindow>(new MainWindow(std::move(impl)));
}

ScreenBackend& MainWindow::screen() { return *impl_->screen; }

bool MainWindow::HasDesktopWindow() const { return impl_->sdlWindow != nullptr; }

void MainWindow::PostQuitMessage(int exitCode) {
    {
        std::lock_guard lk(impl_->m);
        // The first exit code wins; later calls do not change it.
        if (!impl_->quitCode) impl_->quitCode = exitCode;
    }
    impl_->cv.notify_all();
}

// Only records the request, so it may be called from inside the procedure. The loop delivers
// kDestroy on its next pass, and until then deliver already holds back other messages.
void MainWindow::Destroy() {
    {
        std::lock_guard lk(impl_->m);
        if (impl_->destroyRequested) return;
        impl_->destroyRequested = true;
    }
    impl_->cv.notify_all();
}

bool MainWindow::IsDestroyed() const {
    std::lock_guard lk(impl_->m);
    // True from the request on, even before the procedure has seen kDestroy.
    return impl_->destroyRequested;
}

void MainWindow::PostMessage(const WindowMessage& message) {
    {
        std::lock_guard lk(impl_->m);
        impl_->posted.push_back(message);
    }
    impl_->cv.notify_all();
}

void MainWindow::Invalidate() {
    {
        std::lock_guard lk(impl_->m);
        impl_->paintPending = true;
    }
    impl_->cv.notify_all();
}

void MainWindow::Show(bool visible) {
    {
        std::lock_guard lk(impl_->m);
        // Queued and not done here, so that the SDL window calls stay on the loop's thread and
        // keep the order in which they were asked for.
        impl_->commands.push_back(visible ? Impl::WindowCommand::kShow : Impl::WindowCommand::kHide);
    }
    impl_->cv.notify_all();
}

void MainWindow::StartScript() {
    {
        std::lock_guard lk(impl_->m);
        // Only the first call starts the clock; a later one would otherwise shift the steps still
        // to come. It matters only with scriptWaitsForStart set.
        if (!impl_->scriptStartMs) impl_->scriptStartMs = MonotonicMs();
    }
    impl_->cv.notify_all();
}

void MainWindow::SetSettleHook(std::function<void()> hook) {
    std::lock_guard lk(impl_->m);
    impl_->settleHook = std::move(hook);
}

void MainWindow::BringToFront() {
    {
        std::lock_guard lk(impl_->m);
        impl_->commands.push_back(Impl::WindowCommand::kRaise);
    }
    impl_->cv.notify_all();
}

namespace {

// Desktop event -> window message; false when the event is not for us.
bool TranslateSdlEvent(const SDL_Event& e, uint32_t windowId, bool& penDown, WindowMessage& out) {
    switch (e.type) {
    case SDL_QUIT:
        out = Msg(WindowMessageKind::kClose);
        return true;
    case SDL_APP_WILLENTERBACKGROUND:
        out = Msg(WindowMessageKind::kPowerSuspend);
        return true;
    case SDL_APP_DIDENTERFOREGROUND:
        out = Msg(WindowMessageKind::kPowerResume);
        return true;
    case SDL_WINDOWEVENT:
        // Events of other SDL windows are refused, here and for mouse and keys below.
        if (e.window.windowID != windowId) return false;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
            out = Msg(WindowMessageKind::kPaint);
            return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            out = Msg(WindowMessageKind::kActivate);
            out.active = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
            return true;
        case SDL_WINDOWEVENT_CLOSE:
            out = Msg(WindowMessageKind::kClose);
            return true;
        default:
            return false;
        }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e.button.windowID != windowId || e.button.button != SDL_BUTTON_LEFT) return false;
        // Kept for the motion events that follow: they carry no message of their own about the
        // button, so penPressed comes from here.
        penDown = e.type == SDL_MOUSEBUTTONDOWN;
        out = PenMsg(penDown ? WindowMessageKind::kPenDown : WindowMessageKind::kPenUp, e.button.x,
                     e.button.y, penDown);
        return true;
    case SDL_MOUSEMOTION:
        if (e.motion.windowID != windowId) return false;
        // Delivered with the button up as well; penPressed tells the two apart.
        out = PenMsg(WindowMessageKind::kPenMove, e.motion.x, e.motion.y, penDown);
        return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        if (e.key.windowID != windowId) return false;
        const uint32_t code = DeviceKeyFromSdl(e.key.keysym.sym);
        if (code == 0) return false;
        out = KeyMsg(e.type == SDL_KEYDOWN ? WindowMessageKind::kKeyDown : WindowMessageKind::kKeyUp,
                     code);
        return true;
    }
    default:
        return false;
    }
}

}  // namespace

// Each pass takes the queued work, then host requests, desktop input and due script steps, and
// sleeps only if it found nothing to do. It returns the posted exit code.
int MainWindow::RunMessageLoop() {
    using WindowCommand = Impl::WindowCommand;
    Impl& w = *impl_;
    const uint64_t loopStartMs = MonotonicMs();
    // When the script's clock has not started, no step is due.
    auto scriptClock = [&w, loopStartMs](uint64_t* startMs) {
        if (!w.options.scriptWaitsForStart) {
            *startMs = loopStartMs;
            return true;
        }
        std::lock_guard lk(w.m);
        if (!w.scriptStartMs) return false;
        *startMs = *w.scriptStartMs;
        return true;
    };
    // Asked again between messages, because the procedure or another thread may post the exit code
    // in the middle of a pass.
    auto quitting = [&w] {
        std::lock_guard lk(w.m);
        return w.quitCode.has_value();
    };
    auto settle = [&w] {
        std::function<void()> hook;
        {
            std::lock_guard lk(w.m);
            // Copied under the lock and called without it, so the hook can post messages without
            // deadlocking on m, and SetSettleHook may replace it meanwhile.
            hook = w.settleHook;
        }
        if (hook) hook();
    };
    auto deliver = [&](const WindowMessage& msg) {
        // A destroyed window gets no more input, as on the device, where
        // destruction is immediate: input already due in the same pass
        // (script steps, posted messages) must not slip in between the
        // request and the kDestroy that the loop delivers next.
        bool gone;
        {
            std::lock_guard lk(w.m);
            gone = w.destroyRequested;
        }
        if (gone || !w.proc) return;
        if (msg.kind == WindowMessageKind::kScreenshot || msg.kind == WindowMessageKind::kState ||
            msg.kind == WindowMessageKind::kSettings || msg.kind == WindowMessageKind::kMenu ||
            msg.kind == WindowMessageKind::kAnswer || msg.kind == WindowMessageKind::kPage ||
            msg.kind == WindowMessageKind::kPress || msg.kind == WindowMessageKind::kType ||
            msg.kind == WindowMessageKind::kIdle || msg.kind == WindowMessageKind::kOpen ||
            msg.kind == WindowMessageKind::kRouteFile) {
            // The input before the step was only handed to the program:
            // what it shows and reports must be what that input did.
            settle();
        }
        if (msg.kind == WindowMessageKind::kScreenshot) {
            // What the program shows now: paint first, then keep the frame.
            w.proc(*this, Msg(WindowMessageKind::kPaint));
            if (!w.screen->SavePng(msg.path)) DebugWrite("cannot save the screen to " + msg.path);
            return;
        }
        if (msg.kind == WindowMessageKind::kPowerSource) {
            // The program reads the power source when it looks, as on the
            // device: nothing is delivered.
            HostPowerStatus status;
            // For a script step the casts lose nothing: Parse lets through only 0 or 1 here and 0
            // to 100 for the percentage.
            status.acLineStatus = static_cast<uint8_t>(msg.x);
            status.batteryPercent = static_cast<uint8_t>(msg.y);
            // Outlasts this step: GetHostPowerStatus answers with it until it is replaced or
            // cleared.
            SetSimulatedPowerStatus(status);
            return;
        }
        w.proc(*this, msg);
    };

    while (!quitting()) {
        bool busy = false;

        // Requests from other threads.
        std::deque<WindowMessage> posted;
        std::deque<WindowCommand> commands;
        bool paint = false;
        bool destroyNow = false;
        {
            std::lock_guard lk(w.m);
            // Taken out under the lock and delivered without it. What the procedure posts
            // meanwhile goes into the emptied queue and waits for the next pass, so the list being
            // walked below does not change.
            posted.swap(w.posted);
            commands.swap(w.commands);
            paint = std::exchange(w.paintPending, false);
            if (w.destroyRequested && !w.destroyed) destroyNow = true;
        }
        for (WindowCommand c : commands) {
            // Without a desktop window, hide and raise leave only a debug line and show does
            // nothing.
            if (!w.sdlWindow) {
                if (c == WindowCommand::kHide) DebugWrite("main window hidden");
                if (c == WindowCommand::kRaise) DebugWrite("main window to front");
                continue;
            }
            if (c == WindowCommand::kShow) SDL_ShowWindow(w.sdlWindow);
            if (c == WindowCommand::kHide) SDL_HideWindow(w.sdlWindow);
            if (c == WindowCommand::kRaise) {
                SDL_ShowWindow(w.sdlWindow);
                SDL_RaiseWindow(w.sdlWindow);
            }
        }
        // Calls the procedure directly, since deliver drops everything once destruction was
        // requested. The continue also discards the messages and the paint taken out in this pass.
        if (destroyNow) {
            // The procedure sees kDestroy once, then nothing more.
            if (w.proc) w.proc(*this, Msg(WindowMessageKind::kDestroy));
            std::lock_guard lk(w.m);
            w.destroyed = true;
            continue;
        }
        // The exit code is not checked between these messages: one that quits still lets the rest
        // of the batch through, unlike the desktop and script loops below.
        for (const WindowMessage& msg : posted) deliver(msg);
        // After the posted messages, so the paint shows what they changed. A paint they ask for
        // themselves comes in the next pass.
        if (paint) deliver(Msg(WindowMessageKind::kPaint));
        busy = !posted.empty() || paint || !commands.empty();

        // The host's requests.
        if (w.options.guard) {
            for (const HostRequest& r : w.options.guard->TakeRequests()) {
                busy = true;
                WindowMessage msg;
                switch (r.kind) {
                case HostRequestKind::kBringToFront:
                    // Done at once and not through the command queue, so the window is up before
                    // the procedure sees the activation.
                    if (w.sdlWindow) {
                        SDL_ShowWindow(w.sdlWindow);
                        SDL_RaiseWindow(w.sdlWindow);
                    }
                    msg = Msg(WindowMessageKind::kActivate);
                    msg.active = true;
                    break;
                case HostRequestKind::kSuspend:
                    msg = Msg(WindowMessageKind::kPowerSuspend);
                    break;
                case HostRequestKind::kResume:
                    msg = Msg(WindowMessageKind::kPowerResume);
                    break;
                case HostRequestKind::kMessage:
                    msg = Msg(WindowMessageKind::kHostMessage);
                    msg.message = r.message;
                    msg.wParam = r.wParam;
                    msg.lParam = r.lParam;
                    break;
                }
                deliver(msg);
            }
        }

        // Desktop input.
        if (w.sdlWindow) {
            SDL_Event e;
            // quitting() comes first: once an exit code is there, no further event is taken out of
            // SDL's queue.
            while (!quitting() && SDL_PollEvent(&e)) {
                WindowMessage msg;
                if (TranslateSdlEvent(e, w.sdlWindowId, w.penDown, msg)) deliver(msg);
                // Set for events that were not for us too, so the next pass looks again without
                // sleeping.
                busy = true;
            }
        }

        // Script input, due steps in order.
        const auto& steps = w.options.script.steps();
        uint64_t startMs = 0;
        const bool scriptRuns = scriptClock(&startMs);
        // Read once per pass: a step that falls due while others are delivered waits for the next
        // pass. If the clock has not started, startMs is still 0 and scriptRuns keeps the value
        // from being used.
        const uint64_t nowMs = MonotonicMs() - startMs;
        while (scriptRuns && !quitting() && w.scriptNext < steps.size() && steps[w.scriptNext].atMs <= nowMs) {
            // A script's input meets the screen the steps before it left
            // (a tap on a page finds the page open), however slow the
            // program's threads run.
            const std::vector<WindowMessage>& step = steps[w.scriptNext].messages;
            // The first message decides for the whole step. Steps that report, such as kState or
            // kScreenshot, settle inside deliver instead.
            if (!step.empty() && IsScriptInput(step.front().kind)) settle();
            for (const WindowMessage& msg : step) deliver(msg);
            ++w.scriptNext;
            busy = true;
        }

        // After any work, look again before sleeping, as the procedure may have queued more. With
        // an exit code the loop condition ends the run.
        if (busy || quitting()) continue;
        uint32_t waitMs = kIdleWaitMs;
        if (scriptRuns && w.scriptNext < steps.size()) {
            const uint64_t due = steps[w.scriptNext].atMs;
            // Sleeps no longer than the next step allows: due at 1500 with the clock at 1496 gives
            // 4 ms, due at 1600 gives the usual 10. The comparison avoids an unsigned wrap for a
            // step already due.
            waitMs = static_cast<uint32_t>(std::min<uint64_t>(waitMs, due > nowMs ? due - nowMs : 0));
        }
        if (w.sdlWindow) {
            // Waits for desktop input without taking it; posted requests
            // are seen at the latest after waitMs.
            SDL_WaitEventTimeout(nullptr, static_cast<int>(waitMs));
        } else {
            std::unique_lock lk(w.m);
            // The conditions match what a pass acts on; a new kind of request has to be added
            // here, or it waits for the timeout. The script start counts only while scriptRuns is
            // false: once the clock runs, its start time stays set and would make the test true at
            // once, turning the wait into a busy loop. Host requests are not covered and are seen
            // after waitMs.
            w.cv.wait_for(lk, std::chrono::milliseconds(waitMs), [&] {
                return !w.posted.empty() || !w.commands.empty() || w.paintPending ||
                       (w.destroyRequested && !w.destroyed) || w.quitCode.has_value() ||
                       (!scriptRuns && w.scriptStartMs.has_value());
            });
        }
    }
    std::lock_guard lk(w.m);
    // Has a value here: the loop ends only after quitting() saw one, and nothing but the reset
    // below clears it.
    const int code = *w.quitCode;
    // The next loop (a test's second run) starts afresh.
    w.quitCode.reset();
    return code;
}

}  // namespace nav::platform
