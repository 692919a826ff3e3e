#include "nav/melvorn/melvorn_dlg.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "nav/updater/disk98.h"

namespace nav::melvorn {

using updater::ComponentEntry;

namespace {

// A pause of the dialog's own, scaled with the timer's period (a 1000 ms
// period keeps it real time).
std::chrono::milliseconds DlgScaled(int ms, int32_t tickMs) {
    return std::chrono::milliseconds(int64_t{ms} * tickMs / 1000);
}

}  // namespace

const char* DlgStateName(DlgState state) {
    switch (state) {
    case DlgState::kWaiting: return "waiting";
    case DlgState::kCountingDown: return "countdown";
    case DlgState::kNotDetected: return "not-detected";
    case DlgState::kUpdating: return "updating";
    case DlgState::kFinished: return "finished";
    }
    return "?";
}

const char* RunResultName(RunResult result) {
    switch (result) {
    case RunResult::kNone: return "none";
    case RunResult::kCompleted: return "completed";
    case RunResult::kUpToDate: return "up-to-date";
    case RunResult::kFailed: return "failed";
    case RunResult::kNoDevice: return "no-device";
    }
    return "?";
}

CMelvornDlg::CMelvornDlg(const DialogConfig& config, updater::EngineHost host, DialogSink* sink,
                         std::function<void(DlgMsg)> post)
    : config_(config), sink_(sink != nullptr ? sink : &nullSink_), post_(std::move(post)),
      dialogThread_(std::this_thread::get_id()) {
    // Engine messages are message boxes: from the worker they wait for the
    // dialog's thread like every other report.
    host.message = [this](const std::string& text) {
        if (OnDialogThread()) {
            sink_->Message(FormatNoArgs(text), kAppTitle);
            return;
        }
        DlgMsg m;
        m.kind = DlgMsg::kWorkerMessage;
        m.text = text;
        post_(std::move(m));
    };
    // The verification runs on the dialog's thread.
    host.verified = [this](const std::string& path, const std::string& md5, const std::string& expected,
                           const char* verdict) {
        std::string rel = path;
        const std::string& folder = engine_.packageFolder;
        if (rel.compare(0, folder.size(), folder) == 0) rel.erase(0, folder.size());
        sink_->FileVerified(rel, md5, expected, verdict);
    };
    if (!host.sleep) {
        const int32_t tick = config_.tickMs;
        host.sleep = [tick](int ms) { std::this_thread::sleep_for(DlgScaled(ms, tick)); };
    }
    engine_.host() = std::move(host);
}

CMelvornDlg::~CMelvornDlg() {
    // The worker reports to this object: it must be gone first.
    engine_.Stop();
}

// ---- Formatting ---------------------------------------------------------------------------

std::string CMelvornDlg::FormatNoArgs(const std::string& format) {
    std::string out;
    out.reserve(format.size());
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            // A conversion with no argument behind it is shown as written
            // rather than read from nowhere.
            out += format[i];
        }
    }
    return out;
}

int32_t CMelvornDlg::ProgressPosition(uint64_t done, uint64_t total) {
    // Nothing to copy counts as complete, not as a division by zero.
    if (total == 0) return kProgressRange;
    const uint64_t pos = total < 1000 ? done * 1000 / total : done / (total / 1000);
    return static_cast<int32_t>(std::min<uint64_t>(pos, kProgressRange));
}

// ---- What is shown ----------------------------------------------------------------------

void CMelvornDlg::SetStatusText(int line, const std::string& shown) {
    std::string& target = line == 1 ? status1_ : status2_;
    if (target == shown) return;
    target = shown;
    sink_->StatusText(line == 1 ? 1 : 2, target);
}

void CMelvornDlg::AnimateStatus(int line) {
    const std::string current = statusText(line);
    SetStatusText(line, "." + current + ".");
}

void CMelvornDlg::ShowStatusLines() {
    SetProgress(0, 0, 0);
    SetPicture(false);
    RevealStatusLines();
}

void CMelvornDlg::RevealStatusLines() {
    if (linesShown_) return;
    linesShown_ = true;
    sink_->StatusLinesShown(true);
}

void CMelvornDlg::SetPicture(bool shown) {
    if (pictureShown_ == shown) return;
    pictureShown_ = shown;
    sink_->PictureShown(shown);
}

void CMelvornDlg::SetProgress(int32_t pos, uint64_t done, uint64_t total) {
    if (progressPos_ == pos) return;
    progressPos_ = pos;
    sink_->Progress(pos, done, total);
}

void CMelvornDlg::SetState(DlgState state) {
    if (state_ == state) return;
    state_ = state;
    if (state == DlgState::kCountingDown || state == DlgState::kUpdating) idleTicks_ = 0;
    sink_->StateChanged(state);
}

// ---- Start ------------------------------------------------------------------------------------

bool CMelvornDlg::OnInitDialog() {
    std::string refusal;
    if (updater::CheckOSVersion(config_.osMajor, config_.osMinor,
                                [&](const std::string& text) { refusal = text; }) == 0) {
        sink_->Message(refusal, kAppTitle);
        return false;
    }
    if (!updater::g_bIsNT) updater::CreateDisk98Ctrl(engine_.host());

    linesShown_ = false;
    SetPicture(true);

    std::string folder = config_.packageFolder;
    if (folder.empty()) {
        folder = config_.workingDirectory;
        folder += (!folder.empty() && folder.back() == '/') ? "mapdata/" : "/mapdata/";
    } else if (folder.back() != '/') {
        folder += '/';
    }
    engine_.packageFolder = folder;

    SetStatusText(1, "Please switch on your device and connect it");
    SetStatusText(2, "to your PC using a USB.");
    sink_->StateChanged(state_);
    return true;
}

// ---- Messages ---------------------------------------------------------------------------------

bool CMelvornDlg::PreTranslateKey(uint32_t key, bool alt) {
    if (alt && key == kVkF4) return true;
    return !alt && (key == kVkReturn || key == kVkEscape || key == kVkSpace);
}

void CMelvornDlg::Handle(const DlgMsg& msg) {
    if (ended_) return;
    switch (msg.kind) {
    case DlgMsg::kTimer: OnTimer(); break;
    case DlgMsg::kFirstSearch: OnFirstSearch(); break;
    case DlgMsg::kArrival: OnArrival(msg.volume); break;
    case DlgMsg::kRemoval: OnRemoval(msg.volume); break;
    case DlgMsg::kCommand:
        if (msg.id == IDC_UPDATE) OnBnClickedUpdate();
        break;
    case DlgMsg::kClose: OnClose(); break;
    case DlgMsg::kCloseAnswer: OnCloseAnswer(msg.value != 0); break;
    case DlgMsg::kKeyDown:
        // The dialog acts on no key: Enter, Escape and Space, which would
        // end it, are swallowed (PreTranslateKey) so a stray key cannot cut
        // an update short.
        break;
    case DlgMsg::kSysCommand: OnSysCommand(msg.id); break;
    case DlgMsg::kWorkerStatus: SetStatusText(msg.line, FormatNoArgs(msg.text)); break;
    case DlgMsg::kWorkerProgress: SetProgress(ProgressPosition(msg.done, msg.total), msg.done, msg.total); break;
    case DlgMsg::kWorkerMessage: sink_->Message(FormatNoArgs(msg.text), kAppTitle); break;
    case DlgMsg::kWorkerFinished:
        // The worker's own Stop has cleared the engine's device.
        workerActive_ = false;
        deviceRecorded_ = false;
        sink_->WorkerFinished(msg.value);
        if (!runOver_) EndRun(msg.value == 0 ? RunResult::kCompleted : RunResult::kFailed);
        CheckRunOver();
        break;
    }
}

void CMelvornDlg::OnTimer() {
    if (g_bFirstTickDone == 0) {
        g_bFirstTickDone = 1;
        DlgMsg first;
        first.kind = DlgMsg::kFirstSearch;
        post_(std::move(first));
    }
    if (g_nSearchCountdown > 1) {
        --g_nSearchCountdown;
        AnimateStatus(2);
    } else if (g_nSearchCountdown == 1) {
        g_nSearchCountdown = 0;
        bool identified = engine_.FindDevice() == 1;
        if (identified) {
            const std::string letter = engine_.FindDriveLetter();
            if (!letter.empty()) {
                g_nDriveIndex = letter;
            } else if (engine_.IsDeviceVolume(g_nDriveIndex) == 0) {
                // The card has no volume of its own mounted, and the one
                // kept from the last arrival lies on another removable
                // disk: the update would delete and overwrite that disk's
                // files. The card counts as not detected until a volume of
                // its own arrives.
                StopEngine();
                g_nDriveIndex.clear();
                identified = false;
            }
        }
        if (identified) {
            ShowStatusLines();
            engine_.volumeRoot = g_nDriveIndex;
            deviceRecorded_ = true;
            recordedVolume_ = g_nDriveIndex;
            engine_.GetSerialText();
            sink_->DeviceIdentified(engine_);
            sink_->VolumeChosen(engine_.volumeRoot);
            char text[64];
            std::snprintf(text, sizeof text, "Device Detected ! (serial No. %s", engine_.serialText);
            SetStatusText(1, text);
            SetStatusText(2, "Starting Update.");
            runResult_ = RunResult::kNone;
            runOver_ = false;
            SetState(DlgState::kUpdating);
            DlgMsg update;
            update.kind = DlgMsg::kCommand;
            update.id = IDC_UPDATE;
            post_(std::move(update));
        } else {
            // The bar keeps its position here.
            SetPicture(false);
            RevealStatusLines();
            SetStatusText(1, "Device has not been detected please");
            SetStatusText(2, "disconnect and reconnect your Device.");
            SetState(DlgState::kNotDetected);
        }
    }
    if (state_ == DlgState::kWaiting || state_ == DlgState::kNotDetected) ++idleTicks_;
}

void CMelvornDlg::OnFirstSearch() {
    TerminateRivalUpdater();
    if (engine_.FindDevice() == 1) {
        const std::string letter = engine_.FindDriveLetter();
        if (!letter.empty()) {
            g_nDriveIndex = letter;
            g_nSearchCountdown = kCountdownTicks;
            ShowStatusLines();
            SetStatusText(1, "Please wait searching for Device.");
            SetStatusText(2, ".");
            SetState(DlgState::kCountingDown);
        }
        // Searched again when the countdown ends (or when a volume arrives
        // on the systems that name no volume here).
        StopEngine();
    }
}

void CMelvornDlg::OnArrival(const std::string& volume) {
    if (deviceRecorded_) return;
    if (volume.empty()) {
        StopEngine();
        return;
    }
    g_nDriveIndex = volume;
    g_nSearchCountdown = kCountdownTicks;
    ShowStatusLines();
    SetStatusText(1, "Please wait searching for Device.");
    SetStatusText(2, ".");
    SetState(DlgState::kCountingDown);
}

void CMelvornDlg::OnRemoval(const std::string& volume) {
    if (!deviceRecorded_ || volume.empty() || volume != recordedVolume_) return;
    ShowStatusLines();
    SetStatusText(1, "Device disconnected !");
    SetStatusText(2, "");
    if (!runOver_) EndRun(RunResult::kFailed);
    StopEngine();
    CheckRunOver();
}

void CMelvornDlg::DialogSleep(int ms) {
    std::this_thread::sleep_for(DlgScaled(ms, config_.tickMs));
}

void CMelvornDlg::OnBnClickedUpdate() {
    DialogSleep(1000);
    if (!deviceRecorded_) {
        SetStatusText(1, "Not connected Device yet !");
        SetStatusText(2, "Please connect your Device with your PC.");
        // A removal during the pause has ended the run already.
        if (!runOver_) EndRun(RunResult::kFailed);
        CheckRunOver();
        return;
    }
    auto fail = [&](const char* line1, const char* line2) {
        SetStatusText(1, line1);
        SetStatusText(2, line2);
        EndRun(RunResult::kFailed);
        StopEngine();
        CheckRunOver();
    };
    SetStatusText(1, "Prepare Update !");
    SetStatusText(2, "Checking version.");
    int code = 0;
    const int newer = engine_.CheckVersion(&code);
    sink_->VersionsChecked(engine_);
    if (newer == 0) {
        // Codes 2 and 3 would refuse a package for its region or version;
        // the check does not refuse one today.
        if (code == 1) {
            fail("Update has failed !!! (Can not read version)", "Please disconnect and reconnect your Device.");
        } else if (code == 2) {
            fail("Update has failed !!! (checking country)", "Update your map with the same country's map.");
        } else if (code == 3) {
            fail("Update has failed !!! (checking version)", "Check your software and map version.");
        } else {
            SetStatusText(1, "Update has completed !");
            SetStatusText(2, "Already your Device is Up-to-date.");
            EndRun(RunResult::kUpToDate);
            StopEngine();
            CheckRunOver();
        }
        return;
    }
    SetStatusText(2, "Checking writable-sd.");
    if (engine_.IsWritable() == 0) {
        fail("Update has failed !!! (Look SD-Lock)", "Please reconnect USB cable after release SD-Lock.");
        return;
    }
    if (engine_.VerifyUpdateData(this) == 0) {
        fail("Update has failed !!! (checking data)", "This Application is Invalid-Application.");
        return;
    }
    if (engine_.DeleteOldData(this) == 0) {
        fail("Update has failed !!! (deleting data)", "Please disconnect and reconnect your Device.");
        return;
    }
    SetStatusText(1, FormatNoArgs("Updating 0%%"));
    SetStatusText(2, "Do not disconnect.");
    workerActive_ = true;
    if (engine_.StartUpdateThread(this) == 0) {
        workerActive_ = false;
        fail("Update has failed !!! (update)", "Please disconnect and reconnect your Device.");
    }
}

// ---- The worker's reports ---------------------------------------------------------------------

void CMelvornDlg::OnStatus(int line, const char* text) {
    const std::string format = text != nullptr ? text : "";
    if (OnDialogThread()) {
        SetStatusText(line, FormatNoArgs(format));
        return;
    }
    DlgMsg m;
    m.kind = DlgMsg::kWorkerStatus;
    m.line = line;
    m.text = format;
    post_(std::move(m));
}

void CMelvornDlg::OnProgress(uint64_t done, uint64_t total) {
    if (OnDialogThread()) {
        SetProgress(ProgressPosition(done, total), done, total);
        return;
    }
    DlgMsg m;
    m.kind = DlgMsg::kWorkerProgress;
    m.done = done;
    m.total = total;
    post_(std::move(m));
}

void CMelvornDlg::OnFinish(int result) {
    OnStatus(2, "Update is finishing safely");
    if (engine_.FinishUpdate() == 0) OnStatus(2, "");
    if (result == 0) {
        OnStatus(1, "Update has completed !");
        OnStatus(2, "Please disconnect your Device from your PC.");
    } else if (result != 1) {
        OnStatus(1, "Update has failed !!! (Update terminated abnormally)");
        OnStatus(2, "Please disconnect and reconnect your Device.");
    }
    engine_.Stop();
    // The last thing the worker does with this object: after it, the
    // dialog may end and go.
    DlgMsg m;
    m.kind = DlgMsg::kWorkerFinished;
    m.value = result;
    post_(std::move(m));
}

// ---- Ends of runs -------------------------------------------------------------------------------

void CMelvornDlg::EndRun(RunResult result) {
    runResult_ = result;
    runOver_ = true;
    g_nSearchCountdown = 0;
}

void CMelvornDlg::StopEngine() {
    engine_.Stop();
    deviceRecorded_ = false;
    recordedVolume_.clear();
}

void CMelvornDlg::CheckRunOver() {
    if (!runOver_ || workerActive_) return;
    if (state_ != DlgState::kUpdating) return;
    lastResult_ = runResult_;
    SetState(DlgState::kFinished);
    sink_->RunEnded(runResult_);
}

// ---- Closing and the system menu ----------------------------------------------------------------

void CMelvornDlg::OnClose() {
    if (asking_) return;
    if (deviceRecorded_) {
        // The worker goes on reporting while the question is up: the
        // answer comes back as a message.
        asking_ = true;
        if (!sink_->AskClose(kCloseQuestion, kAppTitle)) {
            asking_ = false;
        }
        return;
    }
    ended_ = true;
    sink_->DialogEnded();
}

void CMelvornDlg::OnCloseAnswer(bool yes) {
    asking_ = false;
    if (!yes) return;
    if (deviceRecorded_ || workerActive_) {
        if (!runOver_) EndRun(RunResult::kFailed);
        StopEngine();
    }
    if (state_ == DlgState::kUpdating) {
        lastResult_ = runResult_;
    }
    ended_ = true;
    sink_->DialogEnded();
}

void CMelvornDlg::OnSysCommand(uint32_t id) {
    if ((id & 0xFFF0) == IDM_ABOUTBOX) sink_->AboutBox();
}

// ---- The rival updater --------------------------------------------------------------------------

namespace {

// How long a rival gets to end on its own before it is killed (a dialog
// wait: scaled with the dialog's pace).
constexpr int kRivalGraceMs = 1000;
constexpr std::chrono::milliseconds kRivalLook{10};

// The state letter and start time (in clock ticks since boot) of a process
// entry; false when the entry is gone or unreadable.
bool RivalProcStat(const std::string& base, char* state, unsigned long long* start) {
    std::ifstream in(base + "/stat");
    std::string text;
    if (!std::getline(in, text)) return false;
    // The name in parentheses may itself hold blanks and parentheses.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream rest(text.substr(close + 1));
    // Fields 3 (state) to 22 (start time).
    std::string skipped;
    if (!(rest >> *state)) return false;
    for (int field = 4; field < 22; ++field) {
        if (!(rest >> skipped)) return false;
    }
    return static_cast<bool>(rest >> *start);
}

// True once the process that was found has ended or is no longer ours to
// end: its entry has gone, it is a zombie waiting for its parent, the
// number now belongs to another process (another start time), or the same
// process has taken on another user (a set-user program it ran keeps its
// number and start time).
bool RivalGone(const std::string& base, unsigned long long start, uid_t me) {
    char state = 0;
    unsigned long long now = 0;
    if (!RivalProcStat(base, &state, &now)) return true;
    if (state == 'Z' || state == 'X' || now != start) return true;
    struct stat st {};
    return ::stat(base.c_str(), &st) != 0 || st.st_uid != me;
}

// Ends the process found at `base` (its entry in the process list).
void RivalEnd(const std::string& base, pid_t pid, uid_t me, std::chrono::milliseconds grace) {
    char state = 0;
    unsigned long long start = 0;
    const bool known = RivalProcStat(base, &state, &start);
    // Asked first, so that it can let go of the card cleanly; one that
    // catches or ignores the request would keep the card busy, so it is
    // ended outright after a short grace.
    ::kill(pid, SIGTERM);
    // Without its start time a later number's owner could not be told from
    // it: it is only asked.
    if (!known) return;
    const auto deadline = std::chrono::steady_clock::now() + grace;
    for (;;) {
        if (RivalGone(base, start, me)) return;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(kRivalLook);
    }
    ::kill(pid, SIGKILL);
}

}  // namespace

void CMelvornDlg::TerminateRivalUpdater() {
    DIR* dir = ::opendir(config_.procDir.c_str());
    if (dir == nullptr) return;
    const uid_t me = ::getuid();
    const pid_t self = ::getpid();
    std::string prefix = kRivalPrefix;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        const long number = std::strtol(name.c_str(), nullptr, 10);
        if (number <= 1 || number > INT32_MAX || number == self) continue;
        const pid_t pid = static_cast<pid_t>(number);
        const std::string base = config_.procDir + "/" + name;
        // Only a process of the same user: another user's program is not
        // ours to end.
        struct stat st {};
        if (::stat(base.c_str(), &st) != 0 || st.st_uid != me) continue;
        std::string program;
        {
            std::ifstream cmdline(base + "/cmdline", std::ios::binary);
            std::getline(cmdline, program, '\0');
        }
        if (program.empty()) {
            std::ifstream comm(base + "/comm");
            std::getline(comm, program);
        }
        const size_t slash = program.find_last_of("/\\");
        if (slash != std::string::npos) program.erase(0, slash + 1);
        std::transform(program.begin(), program.end(), program.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (program.compare(0, prefix.size(), prefix) != 0) continue;
        sink_->Message(kRivalMessage, kRivalCaption);
        RivalEnd(base, pid, me, DlgScaled(kRivalGraceMs, config_.tickMs));
        break;
    }
    ::closedir(dir);
}

}  // namespace nav::melvorn
