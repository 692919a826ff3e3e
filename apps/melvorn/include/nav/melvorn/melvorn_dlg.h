// Melvorn's main dialog: waits for the navigation device, identifies it,
// counts down, then runs the whole update by itself (version check, write
// protection, package verification, deleting the old program, the copy on
// the engine's worker and the hand-back), showing it all in two status
// lines and a progress bar.
//
// The dialog is a state machine fed with messages on one thread, the
// dialog's thread: timer ticks, the first search, volume arrivals and
// removals, the update command, the close request and keys. The copy
// worker reports through kvx1000_callback; from the worker those reports
// are posted to the dialog's thread and never wait for it, so a Stop on
// the dialog's thread (which waits for the worker) cannot deadlock.
//
// What the dialog shows goes to a DialogSink (the window, the command
// line's printer, a test), always on the dialog's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "nav/updater/update_engine.h"

namespace nav::melvorn {

using updater::CUpdateEngine;

// Message numbers as the dialog knows them.
inline constexpr uint32_t WM_USER = 0x0400;
inline constexpr uint32_t WM_FIRST_SEARCH = WM_USER + 1;
inline constexpr uint32_t IDT_POLL = 1;
inline constexpr uint32_t IDC_UPDATE = 1001;
inline constexpr uint32_t IDM_ABOUTBOX = 0x0010;
inline constexpr int32_t kCountdownTicks = 10;
inline constexpr int32_t kProgressRange = 1000;

inline constexpr const char* kDialogCaption = "Lorvana CE Software Updater";
// The application's title: the caption of its own message boxes.
inline constexpr const char* kAppTitle = "Melvorn";
inline constexpr const char* kAboutCaption = "About Updater";
inline constexpr const char* kAboutText = "Update Version 2.2";
inline constexpr const char* kAboutMenuText = "&About Update...";
inline constexpr const char* kCloseQuestion = "Warnning !!! \nNow Updating Device.\nDo you want to terminate ?";
inline constexpr const char* kRivalMessage = "Must Terminate 'Pellum Updater' to execute 'Device Map Updater'.";
inline constexpr const char* kRivalCaption = "Device Map Updater";
inline constexpr const char* kRivalPrefix = "pellumupdater";
inline constexpr const char* kInstanceMutexName = "_Pemlo_Mutex_Instance_";

enum class DlgState { kWaiting, kCountingDown, kNotDetected, kUpdating, kFinished };
const char* DlgStateName(DlgState state);

// How a run ended.
enum class RunResult { kNone, kCompleted, kUpToDate, kFailed, kNoDevice };
const char* RunResultName(RunResult result);

struct DlgMsg {
    enum Kind {
        kTimer,
        kFirstSearch,
        kArrival,       // volume: a volume appeared
        kRemoval,       // volume: a volume went
        kCommand,       // id: a control's command (IDC_UPDATE)
        kClose,         // the close box
        kCloseAnswer,   // value: 1 yes, 0 no (the close question's answer)
        kKeyDown,       // value: key code; alt: with Alt held
        kSysCommand,    // id: a system-menu command
        kWorkerStatus,  // line, text: a report of the worker, formatted once more here
        kWorkerProgress,  // done, total
        kWorkerFinished,  // value: the worker's result, after its OnFinish ran
        kWorkerMessage,   // text: an engine message raised on the worker
    };
    Kind kind = kTimer;
    std::string volume;
    uint32_t id = 0;
    int32_t value = 0;
    bool alt = false;
    int line = 0;
    std::string text;
    uint64_t done = 0;
    uint64_t total = 0;
};

// Key codes the dialog swallows.
inline constexpr uint32_t kVkReturn = 0x0D;
inline constexpr uint32_t kVkEscape = 0x1B;
inline constexpr uint32_t kVkSpace = 0x20;
inline constexpr uint32_t kVkF4 = 0x73;

// What the dialog shows and does, in the order it happens (dialog thread).
class DialogSink {
public:
    virtual ~DialogSink() = default;
    // A status line's text changed (as shown: after the second formatting).
    virtual void StatusText(int line, const std::string& text) { (void)line, (void)text; }
    virtual void StatusLinesShown(bool shown) { (void)shown; }
    virtual void PictureShown(bool shown) { (void)shown; }
    // The bar's position changed (0..1000), from done of total bytes.
    virtual void Progress(int32_t pos, uint64_t done, uint64_t total) { (void)pos, (void)done, (void)total; }
    virtual void StateChanged(DlgState state) { (void)state; }
    // The device was identified at the end of a countdown (its serialText
    // is filled).
    virtual void DeviceIdentified(const CUpdateEngine& engine) { (void)engine; }
    // The card's volume the run works on.
    virtual void VolumeChosen(const std::string& root) { (void)root; }
    // The version check has filled the component table.
    virtual void VersionsChecked(const CUpdateEngine& engine) { (void)engine; }
    // A package file was verified (path relative to the package folder;
    // md5 empty when it could not be read).
    virtual void FileVerified(const std::string& path, const std::string& md5, const std::string& expected,
                              const char* verdict) {
        (void)path, (void)md5, (void)expected, (void)verdict;
    }
    // The worker's result has arrived.
    virtual void WorkerFinished(int result) { (void)result; }
    // A run ended (and its worker, if any, is gone).
    virtual void RunEnded(RunResult result) { (void)result; }
    // A message box with an OK button (texts as shown).
    virtual void Message(const std::string& text, const std::string& caption) { (void)text, (void)caption; }
    // The close question; the answer comes back as kCloseAnswer. Without a
    // sink that can ask, the dialog takes "No".
    virtual bool AskClose(const std::string& text, const std::string& caption) {
        (void)text, (void)caption;
        return false;
    }
    virtual void AboutBox() {}
    // The dialog ended (closed); the loop may quit.
    virtual void DialogEnded() {}
};

struct DialogConfig {
    // The working directory the package folder lies in (its "mapdata/"),
    // or the package folder itself when packageFolder is set.
    std::string workingDirectory;
    std::string packageFolder;
    // The timer's period: the dialog's own pauses scale with it.
    int32_t tickMs = 1000;
    int32_t osMajor = 6;
    int32_t osMinor = 1;
    // Where running processes are listed (the rival updater's search).
    std::string procDir = "/proc";
};

class CMelvornDlg : public updater::kvx1000_callback {
public:
    // `post` queues a message for the dialog's thread from any thread and
    // never waits; the loop hands it back through Handle.
    CMelvornDlg(const DialogConfig& config, updater::EngineHost host, DialogSink* sink,
                std::function<void(DlgMsg)> post);
    ~CMelvornDlg() override;
    CMelvornDlg(const CMelvornDlg&) = delete;
    CMelvornDlg& operator=(const CMelvornDlg&) = delete;

    // False when the program must end at once (an unsupported system: exit 0).
    bool OnInitDialog();
    // One message on the dialog's thread.
    void Handle(const DlgMsg& msg);
    // True when the key is swallowed before the dialog sees it.
    static bool PreTranslateKey(uint32_t key, bool alt);

    // kvx1000_callback: on the dialog's thread they act at once, from the
    // worker they are posted.
    void OnFinish(int result) override;
    void OnProgress(uint64_t done, uint64_t total) override;
    void OnStatus(int line, const char* text) override;

    DlgState state() const { return state_; }
    RunResult lastResult() const { return lastResult_; }
    bool ended() const { return ended_; }
    bool workerActive() const { return workerActive_; }
    bool deviceRecorded() const { return deviceRecorded_; }
    const std::string& statusText(int line) const { return line == 1 ? status1_ : status2_; }
    bool statusLinesShown() const { return linesShown_; }
    bool pictureShown() const { return pictureShown_; }
    int32_t progressPos() const { return progressPos_; }
    int32_t countdown() const { return g_nSearchCountdown; }
    const std::string& driveIndex() const { return g_nDriveIndex; }
    CUpdateEngine& engine() { return engine_; }
    // Ticks spent waiting for a device (no countdown, no run) since the
    // last run or countdown began.
    int32_t idleTicks() const { return idleTicks_; }

    // The progress bar's position for done of total.
    static int32_t ProgressPosition(uint64_t done, uint64_t total);
    // A status format with no arguments, as printf would print it: "%%"
    // gives one '%'; any other conversion is shown as it stands.
    static std::string FormatNoArgs(const std::string& format);

private:
    void OnTimer();
    void OnFirstSearch();
    void OnArrival(const std::string& volume);
    void OnRemoval(const std::string& volume);
    void OnBnClickedUpdate();
    void OnClose();
    void OnCloseAnswer(bool yes);
    void OnSysCommand(uint32_t id);
    void TerminateRivalUpdater();

    void SetStatusText(int line, const std::string& shown);
    void AnimateStatus(int line);
    void ShowStatusLines();
    void RevealStatusLines();
    void SetPicture(bool shown);
    void SetProgress(int32_t pos, uint64_t done, uint64_t total);
    void SetState(DlgState state);
    void EndRun(RunResult result);
    void StopEngine();
    void ApplyFinish(int result);
    void CheckRunOver();
    void DialogSleep(int ms);
    bool OnDialogThread() const { return std::this_thread::get_id() == dialogThread_; }

    DialogConfig config_;
    DialogSink* sink_;
    DialogSink nullSink_;
    std::function<void(DlgMsg)> post_;
    std::thread::id dialogThread_;
    CUpdateEngine engine_;

    std::string status1_;
    std::string status2_;
    bool linesShown_ = false;
    bool pictureShown_ = false;
    int32_t progressPos_ = 0;

    // The drive the device was last learned on (its volume), the ticks
    // before the next search, and whether the first tick has come.
    std::string g_nDriveIndex;
    int32_t g_nSearchCountdown = 0;
    int32_t g_bFirstTickDone = 0;

    DlgState state_ = DlgState::kWaiting;
    RunResult runResult_ = RunResult::kNone;
    RunResult lastResult_ = RunResult::kNone;
    bool runOver_ = false;
    // A device is recorded from the end of a countdown to the end of its
    // run. Kept here: the worker's own stop resets the engine's fields
    // while this thread may look.
    bool deviceRecorded_ = false;
    std::string recordedVolume_;
    bool workerActive_ = false;
    bool asking_ = false;
    bool ended_ = false;
    int32_t idleTicks_ = 0;
};

}  // namespace nav::melvorn
