// The music player's page: the current track's title with its elapsed and
// total time, a seek bar, the transport buttons (previous, play / pause,
// stop, next), shuffle, repeat, mute, volume down / up with a ten-step
// volume bar, a close button and five rows of the play list with paging
// buttons. It drives the program's one MediaPlayer and reads its play list
// directly; the player and its state outlive the page.
//
// The layout is drawn for a 480-pixel-wide screen; on other screens the
// places (not the pictures) are scaled across so every control stays on
// the screen, and on an 800 x 480 screen downwards as well. The list takes
// what height is left.
//
// Leaving the page in any way closes every page on the page stack, which
// returns to the map screen.
//
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>

#include "nav/ui/page.h"

namespace nav {

class MediaPlayer;
class Mp3ImageCtrl;
class Mp3PlaylistRow;
class Mp3ScrollLabel;
class Mp3Slider;
class Mp3StateButton;
class Mp3VolumeBar;

// The page's refresh tick (an application message it hooks on itself).
inline constexpr uint32_t kMp3RefreshMessage = 311;
inline constexpr int32_t kMp3RefreshMs = 200;

class Mp3PlayerPage : public Page {
public:
    enum ButtonIndex : int32_t {
        kShuffle = 0,
        kPrevious = 1,
        kPlayPause = 2,
        kRepeat = 3,
        kNext = 4,
        kClose = 5,
        kMute = 6,
        kPageUp = 7,
        kPageDown = 8,
        kStop = 9,
        kVolumeDown = 10,
        kVolumeUp = 11,
        kButtonCount = 12,
    };
    static constexpr int32_t kRowCount = 5;
    static constexpr const char* kEmptyListText = "[Cannot find any MP3 file to play !]";

    // Drives `player` (the program's pgMediaPlayer when null).
    explicit Mp3PlayerPage(Widget* parent, MediaPlayer* player = nullptr);
    ~Mp3PlayerPage() override;

    // Brings the shown title, times, seek bar and play look in line with
    // the player; with repaint the page repaints when the track changed or
    // the time went backwards.
    void Refresh(bool repaint);
    void OnButton(int32_t index);
    void OnRowClicked(int32_t row);
    void OnSeekClicked();
    void OnVolumeClicked();

    Mp3StateButton* button(int32_t i) const { return buttons_[static_cast<size_t>(i)]; }
    Mp3PlaylistRow* row(int32_t i) const { return rows_[static_cast<size_t>(i)]; }
    Mp3Slider* seekBar() const { return seekBar_; }
    Mp3VolumeBar* volumeBar() const { return volumeBar_; }
    Mp3ScrollLabel* titleLabel() const { return title_; }
    Mp3ScrollLabel* elapsedLabel() const { return elapsed_; }
    Mp3ScrollLabel* totalLabel() const { return total_; }
    Mp3ImageCtrl* animation() const { return animation_; }
    int32_t top() const { return top_; }
    int32_t rowCount() const { return rowCount_; }
    int32_t shownPosition() const { return shownPosition_; }
    bool playingFlag() const { return playing_; }

protected:
    int32_t OnPaint(const WndMsg& msg) override;
    int32_t OnDestroy(const WndMsg& msg) override;

private:
    static void OnButtonClicked(void* page, const char* name, void* payload, intptr_t index);
    static void OnRowClickedEvent(void* page, const char* name, void* payload, intptr_t index);
    static void OnSeekClickedEvent(void* page, const char* name, void* payload, intptr_t extra);
    static void OnVolumeClickedEvent(void* page, const char* name, void* payload, intptr_t extra);
    static int32_t OnRefreshTick(void* page, const WndMsg& msg, intptr_t extra);

    void Build();
    bool IsPlaying();
    void LoadList();
    void FillRows();
    void SelectRow(int32_t position, bool play);
    void HighlightShownRow();
    void ScrollRows(int32_t delta);
    void ShowPlayLook(bool playing);
    void ShowRepeatMode();
    void ShowShuffle(bool shuffled);
    void ShowMute();
    void SetVolume(int32_t v);
    void ShowTitle(const char16_t* text, int32_t length);
    void StopAnimation();

    MediaPlayer* player_;
    int32_t imageSet_ = -1;
    int32_t rowCount_ = 0;
    int32_t top_ = 0;
    int32_t listMode_ = 1;
    int32_t refreshTimer_ = -1;
    int32_t shownElapsed_ = 0;
    int32_t shownPercent_ = 0;
    int32_t shownPosition_ = -1;
    // The position whose row is highlighted; -1 none.
    int32_t selectedPosition_ = -1;
    Mp3ImageCtrl* animation_ = nullptr;
    Mp3ScrollLabel* title_ = nullptr;
    Mp3ScrollLabel* elapsed_ = nullptr;
    Mp3ScrollLabel* total_ = nullptr;
    Mp3Slider* seekBar_ = nullptr;
    Mp3VolumeBar* volumeBar_ = nullptr;
    int32_t volume_ = 0;
    std::array<Mp3StateButton*, kButtonCount> buttons_{};
    std::array<Mp3PlaylistRow*, kRowCount> rows_{};
    bool playing_ = false;
    bool hooked_ = false;
    // The list's place and row height on this screen.
    int32_t listTop_ = 130;
    int32_t rowHeight_ = 28;
};

}  // namespace nav
