// The music player: the MP3 files of the card's music folder, one at a
// time, each through a graph of its own (media_graph.h), with a play list
// (sequential or shuffled), three repeat modes, mute, ducking under the
// voice prompts and a volume remembered in the settings. A monitor thread
// saves the settings on the fourth one-second tick after a media setting
// changed.
//
// States: 19 created, nothing played yet; 1 playing; 2 stopped; 3 paused.
// Repeat modes: 0 the whole list; 1 the current track; 2 to the end of the
// list, then stop.
//
// Output level of the graph: -10000 (hundredths of a dB) when muted, else
// -1250 when ducked, else 0. The 0..100 volume is the device's output
// volume, which the pages set themselves beside SetVolume.
//
// Threads: the user-interface thread (the pages), the main window's thread
// (OnGraphEvent), the sound output's playback thread (SetDucked) and the
// monitor thread. A recursive lock guards the graph, the state and the
// play list.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "nav/core/worker_thread.h"
#include "nav/media/media_graph.h"
#include "nav/media/media_node.h"
#include "nav/userdata/settings.h"

namespace nav {

namespace platform {
class MainWindow;
}

class MediaPlayer {
public:
    static constexpr int32_t kStateCreated = 19;
    static constexpr int32_t kStatePlaying = 1;
    static constexpr int32_t kStateStopped = 2;
    static constexpr int32_t kStatePaused = 3;
    static constexpr int kPlayAttempts = 11;
    static constexpr uint32_t kMonitorTickMs = 1000;
    static constexpr int kSaveCountdown = 5;
    // How long ending a graph waits for it to finish: a graph that never
    // does must not hang the player.
    static constexpr uint32_t kReleaseWaitMs = 2000;
    static constexpr uint32_t kStateWaitMs = 500;

    struct Config {
        // Makes the graph of each file; without one every file fails.
        MediaGraphFactory graphs;
        // The settings that keep the media block and the volume (may be
        // null: nothing is restored or saved).
        Settings* settings = nullptr;
        // The monitor's tick: sleeps ms (tests replace it to tick by hand;
        // it must return soon once the player is being destroyed, see
        // WakeMonitor).
        std::function<void(uint32_t ms)> monitorSleep;
        // Wakes a replaced monitorSleep at destruction.
        std::function<void()> wakeMonitor;
    };

    explicit MediaPlayer(Config config);
    virtual ~MediaPlayer();
    MediaPlayer(const MediaPlayer&) = delete;
    MediaPlayer& operator=(const MediaPlayer&) = delete;

    // Scans the folder (a device path) into the tree, restores the
    // settings and starts the monitor. The graph's events are announced by
    // posting notifyMessage to the window (a host message whose wParam is
    // 0), or through the poster when one is given instead. Answers 1.
    virtual int Open(std::string_view folderPath, std::u16string_view rootName, platform::MainWindow* notifyWindow,
                     uint32_t notifyMessage);
    using NotifyPoster = std::function<void(uint32_t message)>;
    int Open(std::string_view folderPath, std::u16string_view rootName, NotifyPoster poster, uint32_t notifyMessage);

    // The notify message arrived: drains the events; a completion ends the
    // track (OnTrackEnd).
    virtual void OnGraphEvent(uint64_t wParam, int64_t lParam);
    virtual void SetDucked(bool on);
    // position: a place in the play order, -1 the current one.
    virtual bool Play(int position);
    virtual bool Stop();
    virtual bool Next();
    virtual bool Previous();
    virtual bool Pause();
    virtual int GetState();
    virtual int GetRepeatMode();
    virtual int CycleRepeatMode();
    virtual int GetShuffle();
    virtual void SetShuffle(int order);
    virtual MediaNode* GetFolderList();
    virtual MediaNode* GetRootFolder();
    virtual void SelectFolder(MediaNode* folder);
    virtual int GetCurrentIndex();
    // Read it under Lock() while the player may be used elsewhere.
    virtual Playlist* GetPlaylist();
    // False (outputs untouched) unless playing or paused.
    virtual bool GetPosition(int* position, int* elapsedSeconds, int* percent, int* durationSeconds);
    virtual int GetVolume();
    virtual void SetVolume(int volume);
    virtual bool IsMuted();
    virtual void SetMuted(bool on);
    virtual bool Seek(int percent);

    // The player's recursive lock, for readers of the play list.
    std::recursive_mutex& Lock() { return mutex_; }

    // The output level the graph is given now.
    int32_t OutputLevel() const;
    // The media time of the open file; 0 without a graph.
    int64_t duration() const { return duration_; }
    // The current track's name as the settings keep it.
    static constexpr size_t kStoredNameUnits = MediaBlock::kMaxPathUnits;

private:
    bool OpenFile(const std::string& devicePath);
    void ReleaseGraph();
    void OnTrackEnd();
    void RestoreSettings();
    void StoreTrackName();
    void MarkChanged() { settingsChanged_.store(true); }
    static uint32_t MonitorEntry(void* self);
    void MonitorThread();
    void PostNotify();

    Config config_;
    WorkerThread monitor_;
    std::recursive_mutex mutex_;
    std::atomic<int32_t> state_{kStateCreated};
    std::atomic<int32_t> repeatMode_{0};
    Playlist playlist_;
    MediaNode root_;
    MediaNode folders_;  // a plain list
    // The graph and how far OpenFile built it, in the order its steps
    // run: rendered (the level can be set), then its level and duration
    // taken (it can seek), then its events hooked (it can be run, paused,
    // stopped and waited for).
    std::unique_ptr<MediaGraph> graph_;
    bool hasAudio_ = false;
    bool hasSeeking_ = false;
    bool hasControl_ = false;
    int64_t duration_ = 0;
    NotifyPoster poster_;
    uint32_t notifyMessage_ = 0;
    std::atomic<bool> stop_{false};
    bool opened_ = false;
    // The monitor's own tick when none is configured: a wait that the
    // destructor cuts short.
    std::mutex monitorMutex_;
    std::condition_variable monitorWake_;

    std::atomic<int32_t> volume_{100};
    std::atomic<bool> muted_{false};
    std::atomic<bool> ducked_{false};
    std::atomic<bool> settingsChanged_{false};
};

// The program's player while it exists (feature 375), else null.
extern MediaPlayer* pgMediaPlayer;

}  // namespace nav
