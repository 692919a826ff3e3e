/*
 * Plays the MP3 files of a scanned folder tree through one media graph at a time. Open scans the
 * tree and restores the saved track and modes; Play opens or resumes a graph, whose notification
 * comes back through the poster to OnGraphEvent and, at a track's end, to OnTrackEnd, which picks
 * what follows. mutex_ guards the graph and playlist and is taken again by nested calls such as
 * Next into Play, so it has to be recursive. Setting changes are only marked; a monitor thread
 * saves them once they have settled.
 */
#include "nav/media/media_player.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include "nav/platform/main_window.h"
#include "nav/userdata/settings.h"

namespace nav {

MediaPlayer* pgMediaPlayer = nullptr;

namespace {

bool Succeeded(int32_t result) { return result >= 0; }

// RenderFile's answers that leave something to play.
bool Rendered(int32_t result) { return result == media::kOk || result == media::kPartialRender; }

// Whether a track's name is the one the settings keep. The settings hold
// the first kStoredNameUnits units of a name; a stored name of that full
// length stands for every name that begins with it.
bool StoredNameMatches(std::u16string_view stored, std::u16string_view name) {
    // Names that share the first kStoredNameUnits units cannot be told apart, so the search in
    // RestoreSettings takes the first in playing order.
    if (stored.size() >= MediaPlayer::kStoredNameUnits) return name.starts_with(stored);
    return name == stored;
}

}  // namespace

MediaPlayer::MediaPlayer(Config config) : config_(std::move(config)) {}

MediaPlayer::~MediaPlayer() {
    {
        // The graph goes first because its notify callback holds this object's pointer.
        std::lock_guard hold(mutex_);
        ReleaseGraph();
    }
    {
        // Setting the flag under the monitor's mutex keeps it from falling between the wait's
        // check and its sleep, where the wake-up would be missed for a whole tick.
        std::lock_guard wake(monitorMutex_);
        stop_.store(true);
    }
    monitorWake_.notify_all();
    // A configured monitorSleep does not wait on the condition variable, so it needs its own
    // wake-up.
    if (config_.wakeMonitor) config_.wakeMonitor();
    monitor_.Join();
    root_.FreeTree();
    folders_.Clear();
    playlist_.Clear();
}

int MediaPlayer::Open(std::string_view folderPath, std::u16string_view rootName, platform::MainWindow* notifyWindow,
                      uint32_t notifyMessage) {
    NotifyPoster poster;
    if (notifyWindow != nullptr) {
        // The poster keeps the bare window pointer, so the window must outlive its use. With no
        // window the poster stays empty and PostNotify does nothing.
        poster = [notifyWindow](uint32_t message) {
            platform::WindowMessage m;
            m.kind = platform::WindowMessageKind::kHostMessage;
            m.message = message;
            notifyWindow->PostMessage(m);
        };
    }
    return Open(folderPath, rootName, std::move(poster), notifyMessage);
}

int MediaPlayer::Open(std::string_view folderPath, std::u16string_view rootName, NotifyPoster poster,
                      uint32_t notifyMessage) {
    {
        std::lock_guard hold(mutex_);
        // A second Open rescans: the old graph and tree go first.
        ReleaseGraph();
        // Replaced only after the old graph is released, since PostNotify reads the poster without
        // a lock.
        poster_ = std::move(poster);
        notifyMessage_ = notifyMessage;
        // Both lists point into the tree, so they are emptied before its nodes are deleted.
        playlist_.Clear();
        folders_.Clear();
        root_.FreeTree();
        // A failed scan leaves an empty root, no folders and an empty playlist; Open still returns
        // 1.
        if (!root_.ScanFolder(folderPath, rootName)) root_.Clear();
        root_.CollectFolders(&folders_, true);
    }
    RestoreSettings();
    // A later Open keeps the monitor thread that is already running.
    if (!opened_) {
        opened_ = true;
        monitor_.Start(&MediaPlayer::MonitorEntry, this);
    }
    return 1;
}

void MediaPlayer::PostNotify() {
    // Called on the graph's own thread: posting takes none of the player's
    // locks.
    if (poster_) poster_(notifyMessage_);
}

void MediaPlayer::RestoreSettings() {
    // The playlist must be filled before the saved name can be looked up in it. Without settings,
    // play starts at the first track.
    SelectFolder(&root_);
    if (config_.settings == nullptr) return;
    Settings& settings = *config_.settings;
    std::array<char16_t, kStoredNameUnits> stored{};
    const int length = settings.GetMediaPath(stored.data());
    const MediaBlock block = settings.GetMediaBlock();
    {
        std::lock_guard hold(mutex_);
        int track = 0;
        if (length > 0) {
            const std::u16string_view want(stored.data(), static_cast<size_t>(length));
            for (int p = 0; p < playlist_.count(); ++p) {
                const MediaNode* node = playlist_.NodeAt(p);
                if (node != nullptr && StoredNameMatches(want, node->name())) {
                    track = playlist_.TrackAt(p);
                    break;
                }
            }
        }
        playlist_.SelectTrack(track);
        // The order is set after the track is selected, because a shuffle keeps the selected track
        // current wherever it lands.
        playlist_.SetOrder(block.playOrder);
    }
    // A value above 2 is ignored and the present mode stays.
    if (block.repeatMode <= 2) repeatMode_.store(block.repeatMode);
    // A damaged byte must not put the volume outside 0..100.
    volume_.store(std::min<int32_t>(settings.Main(Settings::kVolume), 100));
}

// Mute wins over ducking, so ending a duck while muted stays silent. volume_ takes no part in this
// level.
int32_t MediaPlayer::OutputLevel() const {
    if (muted_.load()) return media::kSilentLevel;
    if (ducked_.load()) return media::kDuckedLevel;
    return 0;
}

// Each flag is raised as its part of the graph becomes usable, hasControl_ last. After a failure
// the half-built graph stays in graph_ with hasControl_ false, so Play will not resume it and the
// next ReleaseGraph drops it. The caller holds mutex_.
bool MediaPlayer::OpenFile(const std::string& devicePath) {
    ReleaseGraph();
    if (!config_.graphs) return false;
    graph_ = config_.graphs();
    if (!graph_) return false;
    if (!Rendered(graph_->RenderFile(devicePath))) return false;
    hasAudio_ = true;
    // Carries mute and ducking over to the new graph, as they may have been set while none was
    // open.
    if (!Succeeded(graph_->PutVolume(OutputLevel()))) return false;
    hasSeeking_ = true;
    int64_t duration = 0;
    if (!Succeeded(graph_->GetDuration(&duration))) return false;
    duration_ = duration;
    // A graph that cannot tell its end is not one to play: Play resumes
    // only graphs that got this far.
    if (!Succeeded(graph_->SetNotify([this] { PostNotify(); }))) return false;
    hasControl_ = true;
    return true;
}

void MediaPlayer::ReleaseGraph() {
    if (graph_) {
        if (hasControl_) {
            graph_->Stop();
            int32_t code = 0;
            // The wait is bounded and its result ignored, so a graph that does not finish in time
            // is dropped anyway.
            graph_->WaitForCompletion(kReleaseWaitMs, &code);
        }
    }
    // The other methods test these flags before touching graph_, so they must fall together with
    // it.
    hasAudio_ = false;
    hasSeeking_ = false;
    duration_ = 0;
    hasControl_ = false;
    graph_.reset();
}

// The name is cut to what the settings hold; StoredNameMatches allows for the cut. Play calls this
// only after a newly opened file runs, so a file that fails is not remembered.
void MediaPlayer::StoreTrackName() {
    const std::u16string* name = playlist_.GetCurrentName();
    if (config_.settings == nullptr || name == nullptr) return;
    config_.settings->SetMediaPath(name->data(),
                                   static_cast<int>(std::min(name->size(), kStoredNameUnits)));
    MarkChanged();
}

// A position of -1 means the current track. When that track's graph is already open it is resumed
// rather than rebuilt; otherwise the file is opened afresh. Failures move on to another position,
// for at most kPlayAttempts tries, so a list of damaged files cannot hold the lock in an endless
// loop.
bool MediaPlayer::Play(int position) {
    std::lock_guard hold(mutex_);
    for (int attempt = 0; attempt < kPlayAttempts; ++attempt) {
        const int count = playlist_.count();
        if (count == 0) break;
        bool ok = false;
        if (hasControl_ && (position == -1 || position == playlist_.current())) {
            int32_t state = media::kGraphStopped;
            if (Succeeded(graph_->GetState(kStateWaitMs, &state))) {
                ok = state == media::kGraphRunning || Succeeded(graph_->Run());
            }
        } else {
            // A position outside the list leaves the current track as it is, and that one is
            // opened.
            if (position >= 0 && position < count) playlist_.SetCurrent(position);
            const std::string* path = playlist_.GetCurrentPath();
            ok = path != nullptr && OpenFile(*path) && Succeeded(graph_->Run());
            if (ok) StoreTrackName();
        }
        if (ok) {
            state_.store(kStatePlaying);
            return true;
        }
        // Turns -1 into a real position so the skip can count from it: with track 4 of 10 current,
        // the next try is 5.
        if (position < 0) position = playlist_.current();
        switch (repeatMode_.load()) {
        case 0:
            // Mode 0 wraps: in a list of 3, a failure at position 2 leads to 0.
            position = position + 1 < count ? position + 1 : 0;
            break;
        default:
            // A file that does not play is passed over on the way to the
            // end of the list; trying it again would stop the whole list
            // at a damaged file.
            if (position + 1 < count) ++position;
            break;
        }
    }
    state_.store(kStateStopped);
    return false;
}

// The graph stays open, so a later Play(-1) can run it again without opening the file.
bool MediaPlayer::Stop() {
    std::lock_guard hold(mutex_);
    if (!hasControl_ || !Succeeded(graph_->Stop())) return false;
    state_.store(kStateStopped);
    return true;
}

bool MediaPlayer::Pause() {
    std::lock_guard hold(mutex_);
    if (!hasControl_ || !Succeeded(graph_->Pause())) return false;
    state_.store(kStatePaused);
    return true;
}

bool MediaPlayer::Next() {
    // Under the lock: the window thread may change the list and the
    // current track (a track end) in between.
    std::lock_guard hold(mutex_);
    const int count = playlist_.count();
    if (count == 0) return false;
    int position = playlist_.current() + 1;
    if (position >= count) {
        // Modes other than 0 do not wrap: at the last track this returns false and leaves the
        // current one undisturbed.
        if (repeatMode_.load() != 0) return false;
        position = 0;
    }
    return Play(position);
}

bool MediaPlayer::Previous() {
    std::lock_guard hold(mutex_);
    const int count = playlist_.count();
    if (count == 0) return false;
    int position = playlist_.current() - 1;
    if (position < 0) {
        if (repeatMode_.load() != 0) return false;
        position = count - 1;
    }
    return Play(position);
}

// The message carries no event itself, so events are drained without waiting from whichever graph
// is open now.
void MediaPlayer::OnGraphEvent(uint64_t /*wParam*/, int64_t /*lParam*/) {
    std::lock_guard hold(mutex_);
    while (hasControl_) {
        int32_t code = 0;
        intptr_t param1 = 0;
        intptr_t param2 = 0;
        if (!Succeeded(graph_->GetEvent(&code, &param1, &param2, 0))) break;
        graph_->FreeEventParams(code, param1, param2);
        if (code == media::kEventComplete) {
            OnTrackEnd();
            // OnTrackEnd may have replaced or released the graph, so the old queue is not read
            // further.
            break;
        }
    }
}

// With 5 tracks and position 4 ending, mode 0 plays position 0, mode 1 plays 4 again and mode 2
// stops.
void MediaPlayer::OnTrackEnd() {
    std::lock_guard hold(mutex_);
    const int count = playlist_.count();
    if (count == 0) return;
    const int next = playlist_.current() + 1;
    switch (repeatMode_.load()) {
    case 0:
        Play(next < count ? next : 0);
        break;
    case 1:
        // The same file again from its start: a fresh graph.
        ReleaseGraph();
        Play(-1);
        break;
    default:
        if (next < count) {
            Play(next);
        } else {
            Stop();
        }
        break;
    }
}

// Read without mutex_, so a caller does not wait while Play is opening a file.
int MediaPlayer::GetState() { return state_.load(); }

int MediaPlayer::GetRepeatMode() { return repeatMode_.load(); }

int MediaPlayer::CycleRepeatMode() {
    std::lock_guard hold(mutex_);
    const int32_t mode = (repeatMode_.load() + 1) % 3;
    repeatMode_.store(mode);
    if (config_.settings != nullptr) {
        // The two modes are stored together, so the unchanged one is passed along as well.
        config_.settings->SetMediaModes(playlist_.orderMode(), static_cast<uint8_t>(mode));
    }
    MarkChanged();
    return 1;
}

int MediaPlayer::GetShuffle() {
    std::lock_guard hold(mutex_);
    return playlist_.orderMode();
}

void MediaPlayer::SetShuffle(int order) {
    std::lock_guard hold(mutex_);
    playlist_.SetOrder(order);
    if (config_.settings != nullptr) {
        config_.settings->SetMediaModes(static_cast<uint8_t>(order), static_cast<uint8_t>(repeatMode_.load()));
    }
    MarkChanged();
}

// The nodes reached through this list last until the next Open frees the tree.
MediaNode* MediaPlayer::GetFolderList() { return &folders_; }

MediaNode* MediaPlayer::GetRootFolder() { return &root_; }

// A null folder gives an empty playlist. The open graph is not touched, so a running track goes
// on.
void MediaPlayer::SelectFolder(MediaNode* folder) {
    MediaNode files;
    if (folder != nullptr) folder->CollectFiles(&files, true);
    std::lock_guard hold(mutex_);
    playlist_.Clear();
    if (files.count() > 0) playlist_.AppendNodes(files);
}

int MediaPlayer::GetCurrentIndex() {
    std::lock_guard hold(mutex_);
    return playlist_.current();
}

Playlist* MediaPlayer::GetPlaylist() { return &playlist_; }

bool MediaPlayer::GetPosition(int* position, int* elapsedSeconds, int* percent, int* durationSeconds) {
    std::lock_guard hold(mutex_);
    const int32_t state = state_.load();
    // When stopped, the outputs are left unwritten. If only the position query fails, the call
    // still succeeds with zero times.
    if (state != kStatePlaying && state != kStatePaused) return false;
    int elapsed = 0;
    int pct = 0;
    int total = 0;
    int64_t current = 0;
    if (hasSeeking_ && Succeeded(graph_->GetCurrentPosition(&current))) {
        const int64_t totalSeconds = duration_ / media::kUnitsPerSecond;
        const int64_t elapsedSecs = current / media::kUnitsPerSecond;
        total = static_cast<int>(totalSeconds);
        elapsed = static_cast<int>(elapsedSecs);
        // Computed from whole seconds: 50 of 200 gives 25. A track shorter than one second has a
        // total of 0, which the test keeps out of the division.
        pct = totalSeconds != 0 ? static_cast<int>(elapsedSecs * 100 / totalSeconds) : 0;
    }
    if (position != nullptr) *position = playlist_.current();
    if (elapsedSeconds != nullptr) *elapsedSeconds = elapsed;
    if (percent != nullptr) *percent = pct;
    if (durationSeconds != nullptr) *durationSeconds = total;
    return true;
}

int MediaPlayer::GetVolume() { return volume_.load(); }

void MediaPlayer::SetVolume(int volume) {
    volume = std::clamp(volume, 0, 100);
    volume_.store(volume);
    if (config_.settings != nullptr) config_.settings->SetVolume(static_cast<uint8_t>(volume));
    MarkChanged();
}

bool MediaPlayer::IsMuted() { return muted_.load(); }

void MediaPlayer::SetMuted(bool on) {
    // The flag is stored even with no graph open; OpenFile applies it to the next one.
    muted_.store(on);
    std::lock_guard hold(mutex_);
    if (hasAudio_) graph_->PutVolume(OutputLevel());
}

void MediaPlayer::SetDucked(bool on) {
    ducked_.store(on);
    std::lock_guard hold(mutex_);
    if (hasAudio_) graph_->PutVolume(OutputLevel());
}

bool MediaPlayer::Seek(int percent) {
    percent = std::clamp(percent, 0, 100);
    std::lock_guard hold(mutex_);
    if (state_.load() != kStatePlaying || !hasSeeking_) return false;
    // Multiplying in 64 bits before dividing keeps the fraction: 25 percent of 240 seconds lands
    // on 60 seconds.
    const int64_t target = static_cast<int64_t>(percent) * duration_ / 100;
    return Succeeded(graph_->SetPositions(target));
}

uint32_t MediaPlayer::MonitorEntry(void* self) {
    static_cast<MediaPlayer*>(self)->MonitorThread();
    return 0;
}

void MediaPlayer::MonitorThread() {
    int countdown = -1;
    while (!stop_.load()) {
        if (config_.monitorSleep) {
            config_.monitorSleep(kMonitorTickMs);
        } else {
            std::unique_lock wait(monitorMutex_);
            monitorWake_.wait_for(wait, std::chrono::milliseconds(kMonitorTickMs), [this] { return stop_.load(); });
        }
        // Every change during the countdown starts it again.
        if (settingsChanged_.exchange(false)) countdown = kSaveCountdown;
        if (countdown >= 0) {
            --countdown;
            // Saves once on reaching 0; the next tick takes the countdown to -1, which is idle. A
            // start value of 3 would give 2 on the tick that sees the change, then 1, then 0 and
            // the save.
            if (countdown == 0 && config_.settings != nullptr) config_.settings->Save();
        }
    }
}

}  // namespace nav
