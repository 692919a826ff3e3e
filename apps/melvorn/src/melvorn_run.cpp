/*
 * Turns command-line arguments into options, then either prints MD5 digests or runs the update
 * dialog, with a window or as a text report. RunMelvorn ties the parts together: the timer thread
 * and the dialog post messages into one locked queue, the window's message loop empties it, and
 * the dialog handles each message there. What the dialog shows or learns comes back through a
 * sink, which passes it to the printer or the window and takes the screenshots. The sink also
 * tells the run when to quit. The dialog, its view and the window must go in that order, after the
 * timer thread has been joined.
 */
#include "nav/melvorn/melvorn_run.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "nav/melvorn/dialog_window.h"
#include "nav/melvorn/melvorn_dlg.h"
#include "nav/platform/main_window.h"
#include "nav/platform/screen.h"
#include "nav/updater/md5_digest.h"

namespace nav::melvorn {

namespace {

// The loop's own wake-up: dialog messages are waiting in its queue.
constexpr uint32_t kRunWakeMessage = 0x8001;

// Takes a whole decimal number from low to high, both included, and leaves *out alone on failure.
// errno is cleared first because strtol sets it on overflow but never resets it. The test on *end
// refuses trailing text, so "12x" fails although strtol reads 12 from it.
bool RunParseInt(const std::string& text, int32_t low, int32_t high, int32_t* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// A quoted field of a report line: quotes, backslashes and line ends escaped.
std::string RunQuoted(const std::string& text) {
    // Each report entry has to stay on one line, so a line feed becomes the two characters \n. A
    // text of say "hi" with its quotes comes out as "say \"hi\"".
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The dash keeps a missing value visible as a field of its own, where an empty string would leave
// nothing after the equals sign.
std::string RunOrDash(const char* text) { return (text == nullptr || *text == '\0') ? "-" : text; }

// The command line's report: one line for each thing the dialog shows or
// learns, in the order it happens.
class RunPrinter : public DialogSink {
public:
    explicit RunPrinter(std::FILE* out) : out_(out) {}

    void StatusText(int line, const std::string& text) override {
        std::fprintf(out_, "status line=%d text=%s\n", line, RunQuoted(text).c_str());
        // Status and verdict lines are flushed at once so that a reader on a pipe sees them as
        // they happen. Progress lines may sit in the buffer until the next flush.
        std::fflush(out_);
    }
    void Progress(int32_t pos, uint64_t done, uint64_t total) override {
        std::fprintf(out_, "progress done=%llu total=%llu pos=%d\n", static_cast<unsigned long long>(done),
                     static_cast<unsigned long long>(total), pos);
    }
    void DeviceIdentified(const CUpdateEngine& engine) override {
        // A recordCopy of 2 prints as rear; any other value prints as front.
        std::fprintf(out_, "device disk=%d serial=%s copy=%s end_sector=%llu\n", engine.diskIndex, engine.serialText,
                     engine.recordCopy == 2 ? "rear" : "front", static_cast<unsigned long long>(engine.endSector));
    }
    void VolumeChosen(const std::string& root) override {
        std::fprintf(out_, "volume root=%s\n", root.c_str());
    }
    void VersionsChecked(const CUpdateEngine& engine) override {
        for (int row = 0; row < updater::kComponentCount; ++row) {
            const updater::ComponentEntry& e = engine.components[static_cast<size_t>(row)];
            std::fprintf(out_, "row %d path=%s card=%s package=%s update=%d\n", row, e.path,
                         RunOrDash(e.cardVersion).c_str(), RunOrDash(e.packageVersion).c_str(),
                         e.needsUpdate != 0 ? 1 : 0);
        }
    }
    void FileVerified(const std::string& path, const std::string& md5, const std::string& expected,
                      const char* verdict) override {
        // The temporary strings behind these c_str() calls live until the whole fprintf statement
        // ends, so the pointers hold for the call.
        std::fprintf(out_, "verify path=%s md5=%s expected=%s verdict=%s\n", path.c_str(), RunOrDash(md5.c_str()).c_str(),
                     RunOrDash(expected.c_str()).c_str(), verdict);
        std::fflush(out_);
    }
    void WorkerFinished(int result) override { std::fprintf(out_, "finish result=%d\n", result); }
    void Message(const std::string& text, const std::string& caption) override {
        // Messages go to stderr, which keeps them apart from the report lines written to out_.
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    }

private:
    // Borrowed from the caller: the printer writes to it and flushes it but never closes it.
    std::FILE* out_;
};

// Passes everything to the printer and the window, and takes the shots.
class RunSinks : public DialogSink {
public:
    // Either target may be null and is then skipped. RunMelvorn sets the printer only with --cli
    // and the window only without it.
    DialogSink* printer = nullptr;
    DialogWindow* window = nullptr;
    std::string shotBase;  // "" for none
    int shots = 0;
    // Cleared at each change to kUpdating, so every copy run gets its own picture under way.
    bool midShotTaken = false;
    // Called when a run or the dialog ends. RunMelvorn empties it before it destroys the dialog,
    // so nothing calls back into a dialog on its way out.
    std::function<void()> ended;
    CMelvornDlg* dialog = nullptr;

    void StatusText(int line, const std::string& text) override {
        each([&](DialogSink& s) { s.StatusText(line, text); });
    }
    void StatusLinesShown(bool shown) override { each([&](DialogSink& s) { s.StatusLinesShown(shown); }); }
    void PictureShown(bool shown) override { each([&](DialogSink& s) { s.PictureShown(shown); }); }
    // The position counts in thousandths, so 400 is 40 %. Steps of 380, 420 and 460 give one shot,
    // at 420. The rfind call with position 0 is a prefix test: the first status line must begin
    // with "Updating", so progress under another status text takes no picture.
    void Progress(int32_t pos, uint64_t done, uint64_t total) override {
        each([&](DialogSink& s) { s.Progress(pos, done, total); });
        // One picture of the copy under way, when it has come about 40 %.
        if (!midShotTaken && pos >= 400 && dialog != nullptr && dialog->state() == DlgState::kUpdating &&
            dialog->statusText(1).rfind("Updating", 0) == 0) {
            midShotTaken = true;
            Shot();
        }
    }
    // The window hears of the new state before the shot is taken; the other way round the picture
    // would show the state just left.
    void StateChanged(DlgState state) override {
        each([&](DialogSink& s) { s.StateChanged(state); });
        if (state == DlgState::kUpdating) midShotTaken = false;
        Shot();
    }
    void DeviceIdentified(const CUpdateEngine& e) override { each([&](DialogSink& s) { s.DeviceIdentified(e); }); }
    void VolumeChosen(const std::string& root) override { each([&](DialogSink& s) { s.VolumeChosen(root); }); }
    void VersionsChecked(const CUpdateEngine& e) override { each([&](DialogSink& s) { s.VersionsChecked(e); }); }
    void FileVerified(const std::string& path, const std::string& md5, const std::string& expected,
                      const char* verdict) override {
        each([&](DialogSink& s) { s.FileVerified(path, md5, expected, verdict); });
    }
    void WorkerFinished(int result) override { each([&](DialogSink& s) { s.WorkerFinished(result); }); }
    // The sinks are told first, because the ended callback may set the run to quit.
    void RunEnded(RunResult result) override {
        each([&](DialogSink& s) { s.RunEnded(result); });
        if (ended) ended();
    }
    // Does not go through each(): without a printer the text must still reach stderr, also when a
    // window shows it as well.
    void Message(const std::string& text, const std::string& caption) override {
        if (printer != nullptr) {
            printer->Message(text, caption);
        } else {
            std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        }
        if (window != nullptr) window->Message(text, caption);
    }
    // Without a window there is nobody to ask, and the answer is false.
    bool AskClose(const std::string& text, const std::string& caption) override {
        return window != nullptr && window->AskClose(text, caption);
    }
    void AboutBox() override {
        if (window != nullptr) window->AboutBox();
    }
    void DialogEnded() override {
        if (ended) ended();
    }

    // The counter rises before it is used, so a base of "out" gives out-01.png, then out-02.png.
    // It also rises when the file cannot be written, which leaves a gap in the numbers. The suffix
    // buffer just holds the largest int: a dash, ten digits, ".png" and the final zero make 16
    // bytes.
    void Shot() {
        if (window == nullptr || shotBase.empty()) return;
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "-%02d.png", ++shots);
        if (!window->SaveShot(shotBase + suffix)) std::fprintf(stderr, "cannot write %s%s\n", shotBase.c_str(), suffix);
    }

private:
    template <typename F>
    void each(F f) {
        // The printer comes before the window. Every notice that goes to both takes this path, so
        // a new sink method needs its own override here or it reaches neither.
        if (printer != nullptr) f(*printer);
        if (window != nullptr) f(*window);
    }
};

// Holds the instance lock for the program's life.
class InstanceLock {
public:
    // Closing the descriptor releases the flock. The kernel does the same when the process dies,
    // so a lock file left on disk does not block the next start.
    ~InstanceLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    // False when another copy holds it.
    bool Acquire() {
        const std::string path = InstanceLockPath();
        // O_CLOEXEC keeps a program started from here from inheriting the descriptor, which would
        // hold the lock beyond this process.
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        // Without a lock file there is no second copy to tell apart.
        if (fd_ < 0) return true;
        // LOCK_NB makes flock return at once instead of waiting for the other copy to end.
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
        ::close(fd_);
        // Marks the descriptor as gone, so the destructor does not close the same number a second
        // time.
        fd_ = -1;
        return false;
    }

private:
    int fd_ = -1;
};

// kNone counts as done here, as when a desktop window is closed before any run. RunMelvorn deals
// with kNone in a headless run before it calls this.
int RunExitCode(RunResult result) {
    switch (result) {
    case RunResult::kCompleted:
    case RunResult::kUpToDate:
    case RunResult::kNone: return kExitDone;
    case RunResult::kFailed: return kExitFailed;
    case RunResult::kNoDevice: return kExitNoDevice;
    }
    // Reached only by a value outside the listed cases.
    return kExitFailed;
}

}  // namespace

// The defaults and exit codes in this text are typed out, so a change to an option, its default or
// a code has to be made here too.
const char* MelvornUsage() {
    return "usage: melvorn [--cli] [--disk IMG]... [--card-root DIR] [--package DIR] [--tick-ms N]\n"
           "               [--wait TICKS] [--shot FILE.png] [--os-version M.N]\n"
           "       melvorn --md5 FILE...\n"
           "Waits for the navigation device, checks its card's versions against the update\n"
           "package (the working directory's mapdata/, or --package), proves the package's data\n"
           "with MD5 and copies the update onto the card.\n"
           "  --cli            no window: print every status, progress step and verdict\n"
           "  --disk IMG       an image file in place of the removable disks (repeatable)\n"
           "  --card-root DIR  the card's volume when the disks are images\n"
           "  --tick-ms N      the timer's period (1000); the dialog's pauses scale with it\n"
           "  --wait TICKS     give up after so many ticks without a device (30); exit 3\n"
           "  --shot FILE.png  the window at every state change (FILE-NN.png), once when the\n"
           "                   copy passes 40 %, and at the end (FILE.png)\n"
           "  --os-version M.N the system version the checks take (6.1)\n"
           "Exit: 0 completed or up to date, 1 failed, 2 usage, 3 no device.\n";
}

// On false, *error holds the reason and *o may already be partly filled, so the caller should drop
// it.
bool ParseMelvornArgs(const std::vector<std::string>& args, MelvornOptions* o, std::string* error) {
    // Steps i on to the argument it takes, so the loop does not read that value as an option. An
    // empty value counts as missing. The next argument is taken whatever it looks like: "--package
    // --cli" makes "--cli" the folder.
    auto value = [&](size_t& i, std::string* out) {
        if (i + 1 >= args.size() || args[i + 1].empty()) {
            *error = args[i] + " needs a value";
            return false;
        }
        *out = args[++i];
        return true;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string v;
        // Tested first: after --md5 every argument is a file name, even one that looks like an
        // option. Options before it are still parsed.
        if (o->md5) {
            o->md5Files.push_back(a);
        } else if (a == "--md5") {
            o->md5 = true;
        } else if (a == "--cli") {
            o->cli = true;
        } else if (a == "--disk") {
            if (!value(i, &v)) return false;
            o->disks.push_back(v);
        } else if (a == "--card-root") {
            if (!value(i, &o->cardRoot)) return false;
        } else if (a == "--package") {
            if (!value(i, &o->package)) return false;
        } else if (a == "--shot") {
            if (!value(i, &o->shot)) return false;
        } else if (a == "--tick-ms" || a == "--wait") {
            if (!value(i, &v)) return false;
            int32_t n = 0;
            // Both ranges start at 1, so a zero period or a zero wait is refused. 60000 passes for
            // --tick-ms and 60001 does not.
            if (!RunParseInt(v, 1, a == "--tick-ms" ? 60000 : 1000000, &n)) {
                *error = a + ": not a number in range: " + v;
                return false;
            }
            (a == "--tick-ms" ? o->tickMs : o->waitTicks) = n;
        } else if (a == "--os-version") {
            if (!value(i, &v)) return false;
            // Splits at the first dot: "6.1" gives 6 and 1. "6.1.2" fails because "1.2" is not a
            // whole number, and "6." fails on its empty second part.
            const size_t dot = v.find('.');
            if (dot == std::string::npos || !RunParseInt(v.substr(0, dot), 0, 1000, &o->osMajor) ||
                !RunParseInt(v.substr(dot + 1), 0, 1000, &o->osMinor)) {
                *error = "--os-version wants MAJOR.MINOR: " + v;
                return false;
            }
        } else {
            *error = "unknown argument: " + a;
            return false;
        }
    }
    // These two checks wait for the end of the loop because they depend on arguments that may come
    // in any order.
    if (o->md5 && o->md5Files.empty()) {
        *error = "--md5 needs at least one file";
        return false;
    }
    if (!o->cardRoot.empty() && o->disks.empty()) {
        *error = "--card-root goes with --disk images";
        return false;
    }
    return true;
}

// A file that cannot be opened or read is reported and skipped; the rest are still digested, and
// the return value is 1 if any failed.
int PrintFileDigests(const std::vector<std::string>& files, std::FILE* out) {
    int rc = 0;
    std::vector<unsigned char> piece(1 << 16);
    for (const std::string& file : files) {
        std::FILE* in = std::fopen(file.c_str(), "rb");
        if (in == nullptr) {
            std::fprintf(stderr, "melvorn: %s: %s\n", file.c_str(), std::strerror(errno));
            rc = 1;
            continue;
        }
        updater::MD5 digest;
        size_t n = 0;
        while ((n = std::fread(piece.data(), 1, piece.size(), in)) > 0) digest.update(piece.data(), n);
        // fread returns 0 both at the end and on an error, so ferror tells them apart. It has to
        // be asked before fclose ends the stream's life.
        const bool failed = std::ferror(in) != 0;
        std::fclose(in);
        if (failed) {
            std::fprintf(stderr, "melvorn: %s: read error\n", file.c_str());
            rc = 1;
            continue;
        }
        // The digest must be closed off before its hex form is read.
        digest.finalize();
        std::fprintf(out, "%s  %s\n", digest.hex_digest().c_str(), file.c_str());
    }
    return rc;
}

// Only an absolute XDG_RUNTIME_DIR is used, since a relative one would move the lock with the
// working directory. The /tmp name carries the user id, so each user there has a separate lock.
std::string InstanceLockPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime == '/') return std::string(runtime) + "/" + kInstanceMutexName;
    return std::string("/tmp/") + kInstanceMutexName + "." + std::to_string(::getuid());
}

int RunMelvorn(const MelvornOptions& options, std::FILE* out) {
    // Declared first and so destroyed last: the lock outlasts the dialog, the view and the window
    // on every way out.
    InstanceLock lock;
    // A second copy ends without a word.
    if (!lock.Acquire()) return kExitDone;

    // Without a window on the desktop (--cli, --shot, or no display) the
    // run ends with the update; a window stays until it is closed.
    bool headless = options.cli || !options.shot.empty();
    platform::MainWindowOptions windowOptions;
    windowOptions.headless = headless;
    windowOptions.width = kDialogWidth;
    windowOptions.height = kDialogHeight;
    windowOptions.title = kDialogCaption;

    // Guards both queue and windowPtr.
    std::mutex queueMutex;
    std::deque<DlgMsg> queue;
    // Set while the window can take a wake-up; changed under the queue's
    // lock, so a worker's last report never meets a window going away.
    platform::MainWindow* windowPtr = nullptr;
    // Queues the message first and then wakes the loop. The wake-up carries no data: one may empty
    // several messages, and a later one may find nothing. While windowPtr is null the message just
    // waits in the queue.
    auto post = [&](DlgMsg m) {
        std::lock_guard<std::mutex> lk(queueMutex);
        queue.push_back(std::move(m));
        if (windowPtr != nullptr) {
            platform::WindowMessage wake;
            wake.kind = platform::WindowMessageKind::kHostMessage;
            wake.message = kRunWakeMessage;
            windowPtr->PostMessage(wake);
        }
    };

    updater::EngineHost host;
    host.diskImages = options.disks;
    host.cardRoot = options.cardRoot;
    DialogConfig config;
    config.tickMs = options.tickMs;
    config.osMajor = options.osMajor;
    config.osMinor = options.osMinor;
    config.packageFolder = options.package;
    config.workingDirectory = std::filesystem::current_path().string();

    RunPrinter printer(out);
    RunSinks sinks;
    if (options.cli) sinks.printer = &printer;
    // "run.png" becomes "run", which gives run-01.png and so on, then run.png at the end. A name
    // of just ".png" is kept whole. With --cli the base stays empty and no shots are taken.
    if (!options.cli && !options.shot.empty()) {
        std::string base = options.shot;
        if (base.size() > 4 && base.compare(base.size() - 4, 4, ".png") == 0) base.resize(base.size() - 4);
        sinks.shotBase = base;
    }

    bool quit = false;
    RunResult finalResult = RunResult::kNone;
    std::unique_ptr<platform::MainWindow> window;
    std::unique_ptr<DialogWindow> view;
    std::unique_ptr<CMelvornDlg> dialog;
    std::vector<std::string> volumes;

    // The first result wins; later calls change nothing, so an end reported twice is harmless to
    // the exit code.
    auto finish = [&](RunResult result) {
        if (quit) return;
        quit = true;
        finalResult = result;
        if (window) window->PostQuitMessage(0);
    };
    // The pointer is still null while the dialog's constructor runs, so a call from there is
    // ignored. A desktop run waits until the dialog has ended; a headless one also stops at
    // kFinished, as nobody is there to close it.
    sinks.ended = [&] {
        if (dialog == nullptr) return;
        if (dialog->ended()) {
            finish(dialog->lastResult());
        } else if (headless && dialog->state() == DlgState::kFinished) {
            finish(dialog->lastResult());
        }
    };

    // Volumes that came or went since the last tick, handed to the dialog
    // before the tick itself.
    auto scanVolumes = [&] {
        // Compares the old and new lists: from A and B to B and C, the dialog gets a removal of A
        // and then an arrival of C. Removals go first.
        std::vector<std::string> now = updater::RemovableVolumes(host);
        for (const std::string& v : volumes) {
            if (std::find(now.begin(), now.end(), v) == now.end()) {
                DlgMsg m;
                m.kind = DlgMsg::kRemoval;
                m.volume = v;
                dialog->Handle(m);
            }
        }
        for (const std::string& v : now) {
            if (std::find(volumes.begin(), volumes.end(), v) == volumes.end()) {
                DlgMsg m;
                m.kind = DlgMsg::kArrival;
                m.volume = v;
                dialog->Handle(m);
            }
        }
        volumes = std::move(now);
    };

    auto drain = [&] {
        for (;;) {
            DlgMsg m;
            {
                // The lock covers only taking the message out. Handling it may call post, which
                // takes the same mutex, and holding it here would deadlock.
                std::lock_guard<std::mutex> lk(queueMutex);
                if (queue.empty()) return;
                m = std::move(queue.front());
                queue.pop_front();
            }
            // After the end the remaining messages are still taken out, but dropped.
            if (quit || dialog->ended()) continue;
            if (m.kind == DlgMsg::kTimer) scanVolumes();
            dialog->Handle(m);
            // Only a headless run gives up. At the defaults of 30 ticks and 1000 ms that is after
            // about half a minute without a device; a desktop window goes on waiting.
            if (m.kind == DlgMsg::kTimer && headless && dialog->idleTicks() >= options.waitTicks) {
                finish(RunResult::kNoDevice);
            }
        }
    };

    // Runs for each window message. The view and the dialog are tested for null because the window
    // is created before either, and with --cli there is never a view.
    platform::WindowProc proc = [&](platform::MainWindow& w, const platform::WindowMessage& msg) -> intptr_t {
        using K = platform::WindowMessageKind;
        switch (msg.kind) {
        case K::kHostMessage:
            if (msg.message == kRunWakeMessage) drain();
            break;
        case K::kPaint:
            if (view) view->Refresh();
            break;
        case K::kClose:
            // While the run lasts, the dialog decides about closing and reports its end through
            // the sink. Once quit is set, or before there is a dialog, the loop is ended directly.
            if (dialog && !quit) {
                DlgMsg m;
                m.kind = DlgMsg::kClose;
                dialog->Handle(m);
            } else {
                w.PostQuitMessage(0);
            }
            break;
        case K::kKeyDown:
            // The view has first claim on a key; only what it does not use goes on to F1 and the
            // dialog.
            if (view && view->Key(msg.key)) break;
            if (msg.key == platform::key::kF1 && dialog) {
                // The system menu's About entry.
                DlgMsg m;
                m.kind = DlgMsg::kSysCommand;
                m.id = IDM_ABOUTBOX;
                dialog->Handle(m);
                break;
            }
            if (dialog) {
                DlgMsg m;
                m.kind = DlgMsg::kKeyDown;
                m.value = static_cast<int32_t>(msg.key);
                dialog->Handle(m);
            }
            break;
        case K::kPenDown:
            if (view) view->Tap(msg.x, msg.y);
            break;
        case K::kDestroy: w.PostQuitMessage(0); break;
        default: break;
        }
        // Also after messages other than the wake-up, so that whatever the handling above queued
        // is dealt with at once.
        drain();
        return 0;
    };

    window = platform::MainWindow::Create(windowOptions, proc);
    if (!window) {
        std::fprintf(stderr, "melvorn: no screen\n");
        return kExitFailed;
    }
    {
        // From here on post can wake the loop.
        std::lock_guard<std::mutex> lk(queueMutex);
        windowPtr = window.get();
    }
    // Without a desktop window nobody can close the run, so it has to end by itself. The lambdas
    // hold headless by reference and see the new value.
    headless = headless || !window->HasDesktopWindow();

    if (!options.cli) {
        view = std::make_unique<DialogWindow>(window->screen(), post);
        // A failure here is only reported; the run goes on with the view it has.
        if (!view->Init()) std::fprintf(stderr, "melvorn: the dialog's pictures could not be read\n");
        sinks.window = view.get();
    }
    // The sinks need their window before this, since the dialog may report as soon as it exists.
    dialog = std::make_unique<CMelvornDlg>(config, host, &sinks, post);
    sinks.dialog = dialog.get();

    if (!dialog->OnInitDialog()) {
        // An unsupported system: the message, then the end (exit 0). On a
        // desktop the box stays until it is answered.
        if (view && window->HasDesktopWindow()) {
            // Answering the box ends the loop below. The timer has not been started yet, so no
            // ticks arrive meanwhile.
            view->SetOnBoxClosed([&] { finish(RunResult::kNone); });
            window->RunMessageLoop();
        }
        dialog.reset();
        view.reset();
        return kExitDone;
    }
    // What is already there at start is the first search's to find.
    volumes = updater::RemovableVolumes(host);

    std::mutex timerMutex;
    std::condition_variable timerCv;
    bool timerStop = false;
    std::thread timer([&] {
        std::unique_lock<std::mutex> lk(timerMutex);
        // Each deadline is counted from the one before, not from the moment of waking, so delays
        // do not add up: with 1000 ms, a first tick 5 ms late still leaves the second due at 2000
        // ms.
        auto next = std::chrono::steady_clock::now();
        for (;;) {
            next += std::chrono::milliseconds(options.tickMs);
            // Returns true only once timerStop is set, which ends the thread; a timeout gives
            // false and posts a tick. A stop set before the wait begins is seen as well.
            if (timerCv.wait_until(lk, next, [&] { return timerStop; })) return;
            DlgMsg m;
            m.kind = DlgMsg::kTimer;
            post(std::move(m));
        }
    });

    window->RunMessageLoop();

    {
        // Setting the flag under the mutex means the thread cannot miss it between its test and
        // its wait.
        std::lock_guard<std::mutex> lk(timerMutex);
        timerStop = true;
    }
    timerCv.notify_all();
    // The thread uses post and the locals above by reference, so it must be over before any of
    // them goes.
    timer.join();

    // The loop can end without finish, as when the window is destroyed; the dialog's own last
    // result then counts. This and the report below need the dialog alive.
    if (finalResult == RunResult::kNone) finalResult = dialog->lastResult();
    if (!sinks.shotBase.empty() && view) view->SaveShot(sinks.shotBase + ".png");
    if (options.cli) {
        std::fprintf(out, "result=%s status1=%s status2=%s\n",
                     finalResult == RunResult::kNone ? "no-device" : RunResultName(finalResult),
                     RunQuoted(dialog->statusText(1)).c_str(), RunQuoted(dialog->statusText(2)).c_str());
        std::fflush(out);
    }
    // The worker reports to the dialog: the dialog stops it before going.
    sinks.ended = nullptr;
    // The dialog goes first because it reports to the view through the sinks; the view goes before
    // the window because it draws on that window's screen.
    dialog.reset();
    view.reset();
    {
        std::lock_guard<std::mutex> lk(queueMutex);
        windowPtr = nullptr;
    }
    window.reset();
    // The same kNone gives exit 3 in a headless run and 0 when a desktop window was closed.
    if (finalResult == RunResult::kNone && headless) return kExitNoDevice;
    return RunExitCode(finalResult);
}

int MelvornMain(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Help is looked for before parsing, so it wins over faulty arguments and also applies after
    // --md5.
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            std::fputs(MelvornUsage(), stdout);
            return kExitDone;
        }
    }
    MelvornOptions options;
    std::string error;
    if (!ParseMelvornArgs(args, &options, &error)) {
        std::fprintf(stderr, "melvorn: %s\n%s", error.c_str(), MelvornUsage());
        return kExitUsage;
    }
    // Digests need neither the instance lock nor a window, so they work while another copy is
    // running.
    if (options.md5) return PrintFileDigests(options.md5Files, stdout);
    return RunMelvorn(options, stdout);
}

}  // namespace nav::melvorn
