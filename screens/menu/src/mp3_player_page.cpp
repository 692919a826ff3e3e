/*
 * Runs the MP3 player screen on top of a MediaPlayer. The constructor builds the widgets once,
 * fills the playlist rows and sets each look from the player's state. After that, control arrives
 * in two ways: "clicked" events pass through static functions into OnButton() and its siblings,
 * and a timer message calls Refresh(), which compares the player's position with the last shown
 * values and updates what differs. playing_ holds the play state the page last showed, apart from
 * IsPlaying(), so changes made by the player itself are noticed. The playlist is read under the
 * player's lock.
 */
#include "nav/screens/menu/mp3_player_page.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>

#include "nav/media/media_player.h"
#include "nav/screens/menu/mp3_controls.h"
#include "nav/shell/display.h"
#include "nav/shell/host_services.h"
#include "nav/ui/toolkit.h"

namespace nav {

namespace {

// Frames of the "MP3" image set.
enum Mp3Frame : int32_t {
    // Button pictures that change when pressed lie in pairs: the base frame is the normal look and
    // base + 1 the pressed one. The code below adds the 1 itself, so a renumbered picture must
    // keep its pressed frame directly behind it.
    kMp3AnimFirst = 0,
    kMp3RoundBase = 3,
    kMp3RepeatEnd = 4,       // mode 2, pressed + 1
    kMp3RepeatOne = 6,       // mode 1
    kMp3RepeatAll = 8,       // mode 0
    kMp3Sequential = 10,
    kMp3Shuffled = 12,
    kMp3SmallBase = 14,      // pressed 15
    kMp3BigBase = 16,        // pressed 17
    kMp3PreviousIcon = 18,
    kMp3NextIcon = 20,
    kMp3PauseIcon = 22,
    kMp3StopIcon = 24,
    kMp3PlayIcon = 26,
    kMp3Clock = 28,
    kMp3VolumeBase = 29,     // pressed 30
    kMp3CloseIcon = 31,      // pressed 32
    kMp3VolumeDownIcon = 33,
    kMp3VolumeUpIcon = 34,
    kMp3Speaker = 35,
    kMp3Muted = 36,
    kMp3Segment = 37,        // full 38
    kMp3SeekFill = 39,       // 39, 40
    kMp3SeekTrack = 41,      // 41..43
    kMp3HeaderLeft = 44,
    kMp3HeaderMiddle = 45,
    kMp3HeaderRight = 46,
    kMp3PageUp = 47,         // pressed 48
    kMp3PageDown = 49,       // pressed 50
};

constexpr uint16_t kMp3OutlineGrey = Display::PackColour(207, 207, 207);
constexpr uint16_t kMp3TotalGrey = Display::PackColour(166, 166, 166);
constexpr const char* kMp3Font = "VERA_SANS_B";
constexpr int32_t kMp3AnimationMs = 300;
// The title scrolls by a pixel every tick once it has stood for the
// labels' start countdown.
constexpr int32_t kMp3TitleScrollMs = 50;

// The page is laid out for 480 x 272. Other widths move the places across
// in proportion (the pictures keep their size, so a 320-wide screen keeps
// every control on it); the 800 x 480 screen moves them down as well, so
// the page fills it.
struct Mp3Places {
    // The page's own size in pixels. big is set from a width of 800 upwards and decides whether
    // Y() scales at all.
    int32_t w, h;
    bool big;
    // Multiplies before dividing, because x / 480 would be 0 for any place on the page. 257
    // becomes 257 * 800 / 480 = 428 on an 800-wide screen and 171 on a 320-wide one.
    int32_t X(int32_t x) const { return x * w / 480; }
    // 130 stays 130 on a 240-line screen and becomes 130 * 480 / 272 = 229 on a 480-line one.
    // Since small screens are not squeezed, whatever sits near the bottom must be limited against
    // height() by its caller.
    int32_t Y(int32_t y) const { return big ? y * h / 272 : y; }
};

// Places are given in 480 x 272 coordinates. The button takes its width and height from sizeFrame,
// so that frame has to be the largest part of the look, usually the background.
struct Mp3ButtonSpec {
    int32_t x, y;
    int32_t sizeFrame;
    // -1 stands in for a frame number where a button has no separate background; those entries
    // measure a picture of their own as sizeFrame instead.
    int32_t backgroundNormal, backgroundPressed;
    int32_t imageNormal, imagePressed;
    bool singleImage;  // the same frame in all four looks
};

// By button index (Mp3PlayerPage::Button).
constexpr Mp3ButtonSpec kMp3Buttons[Mp3PlayerPage::kButtonCount] = {
    {257, 11, kMp3RoundBase, kMp3RoundBase, kMp3RoundBase, kMp3Sequential, kMp3Sequential + 1, false},
    {22, 64, kMp3SmallBase + 1, kMp3SmallBase, kMp3SmallBase + 1, kMp3PreviousIcon, kMp3PreviousIcon + 1, false},
    {71, 60, kMp3BigBase + 1, kMp3BigBase, kMp3BigBase + 1, kMp3PlayIcon, kMp3PlayIcon + 1, false},
    {257, 49, kMp3RoundBase, kMp3RoundBase, kMp3RoundBase, kMp3RepeatEnd, kMp3RepeatEnd + 1, false},
    {176, 64, kMp3SmallBase + 1, kMp3SmallBase, kMp3SmallBase + 1, kMp3NextIcon, kMp3NextIcon + 1, false},
    {424, 11, kMp3CloseIcon + 1, -1, -1, kMp3CloseIcon, kMp3CloseIcon + 1, false},
    {252, 88, kMp3Muted, -1, -1, kMp3Speaker, kMp3Speaker, true},
    {446, 132, kMp3PageUp, -1, -1, kMp3PageUp, kMp3PageUp + 1, false},
    {446, 200, kMp3PageDown, -1, -1, kMp3PageDown, kMp3PageDown + 1, false},
    {127, 64, kMp3SmallBase + 1, kMp3SmallBase, kMp3SmallBase + 1, kMp3StopIcon, kMp3StopIcon + 1, false},
    {281, 80, kMp3VolumeBase + 1, kMp3VolumeBase, kMp3VolumeBase + 1, kMp3VolumeDownIcon, kMp3VolumeDownIcon, true},
    {422, 80, kMp3VolumeBase + 1, kMp3VolumeBase, kMp3VolumeBase + 1, kMp3VolumeUpIcon, kMp3VolumeUpIcon, true},
};

// Negative times count as zero. Minutes are not carried into hours: 125 seconds give "02:05" and
// 3600 give "60:00".
std::string Mp3Clock(const char* prefix, int32_t seconds) {
    seconds = std::max(seconds, 0);
    char text[32];
    std::snprintf(text, sizeof text, "%s%02d:%02d", prefix, seconds / 60, seconds % 60);
    return text;
}

}  // namespace

// The order matters: Build() measures frames, so the image set is opened first, and the calls
// after Build() write into the rows and buttons it made. A null player falls back to the global
// one.
Mp3PlayerPage::Mp3PlayerPage(Widget* parent, MediaPlayer* player)
    : Page(parent, false, true), player_(player != nullptr ? player : pgMediaPlayer) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    imageSet_ = OpenImageSet("MP3");
    Build();

    LoadList();
    const bool playing = IsPlaying();
    playing_ = playing;
    ShowPlayLook(playing);
    // Nothing playing: the still picture rather than a lit meter.
    if (!playing) StopAnimation();
    ShowShuffle(player_->GetShuffle() == 1);
    ShowRepeatMode();
    ShowMute();
    // Needs the row count from LoadList(), since SelectRow() turns down positions outside it.
    // Passing false marks the current track without starting it.
    SelectRow(player_->GetCurrentIndex(), false);

    // Hook and timer come last, so a tick finds the widgets in place. OnDestroy() takes both away
    // again.
    AddMessageHook(kMp3RefreshMessage, this, &Mp3PlayerPage::OnRefreshTick, 0);
    hooked_ = true;
    refreshTimer_ = SetTimer(kMp3RefreshMessage, kMp3RefreshMs);
    ShowBusyIcon(false, -1, -1);
}

Mp3PlayerPage::~Mp3PlayerPage() {
    // A negative handle is treated as a set that was not opened and is left alone.
    if (imageSet_ >= 0) CloseImageSet(imageSet_);
    // However the page was left, the way back is to the map screen.
    ShowBusyIcon(true, -1, -1);
    while (GetPageCount() > 0) PopPage();
    ShowBusyIcon(false, -1, -1);
}

// Creates the widgets in dependency order: the page buttons are measured first because the rows
// end beside them, and the buttons exist before the volume bar, which is centred between two of
// them.
void Mp3PlayerPage::Build() {
    const Mp3Places at{width(), height(), width() >= 800};
    // Both results are zeroed first, so the layout works with defined numbers even if
    // GetImageSize() writes nothing.
    auto size = [this](int32_t frame, int32_t* w, int32_t* h) {
        *w = 0;
        *h = 0;
        GetImageSize(imageSet_, frame, w, h);
    };
    const int32_t fontSize = at.big ? 24 : 14;

    int32_t pageW = 0, pageH = 0, downH = 0, unused = 0;
    size(kMp3PageUp, &pageW, &pageH);
    size(kMp3PageDown, &unused, &downH);
    listTop_ = at.Y(130);
    rowHeight_ = std::min(at.Y(28), (height() - listTop_ - 2) / kRowCount);

    for (int32_t i = 0; i < kButtonCount; ++i) {
        const Mp3ButtonSpec& s = kMp3Buttons[i];
        int32_t w = 0, h = 0;
        size(s.sizeFrame, &w, &h);
        int32_t x = at.X(s.x);
        int32_t y = at.Y(s.y);
        // The table's x is dropped for these two. The lower button's y also gives way: with a
        // 60-pixel picture on 240 lines, 200 becomes 240 - 60 - 2 = 178.
        if (i == kPageUp || i == kPageDown) {
            // From the right edge, beside the rows; the lower one stays on
            // short screens.
            x = width() - w - 4;
            if (i == kPageDown) y = std::min(y, height() - h - 2);
        }
        auto* b = new Mp3StateButton(this, x, y, w, h, imageSet_, true);
        b->backgroundNormal = s.backgroundNormal;
        b->backgroundPressed = s.backgroundPressed;
        if (s.singleImage) {
            b->SetImages(s.imageNormal, s.imageNormal, s.imageNormal, s.imageNormal);
        } else {
            // The second argument is the pressed picture; the other three looks share the normal
            // one.
            b->SetImages(s.imageNormal, s.imagePressed, s.imageNormal, s.imageNormal);
        }
        // The loop index travels with the event and comes back as the Button value in OnButton(),
        // so the table order and the enum must agree.
        b->AddEventHandler("clicked", this, &Mp3PlayerPage::OnButtonClicked, i);
        b->Show();
        buttons_[static_cast<size_t>(i)] = b;
    }

    int32_t animW = 0, animH = 0;
    size(kMp3AnimFirst, &animW, &animH);
    animation_ = new Mp3ImageCtrl(this, at.X(300), at.Y(11), animW, animH, imageSet_, true);
    const int32_t animFrames[3] = {kMp3AnimFirst, kMp3AnimFirst + 1, kMp3AnimFirst + 2};
    animation_->SetFrames(3, animFrames);
    animation_->Show();

    // The two times sit side by side under the seek bar: each as wide as
    // its longest text, the pair kept left of the repeat button.
    const int32_t measureFont = GetFont(kMp3Font);
    // The measuring font must match the one the labels get below in name and size, or the widths
    // worked out here would not fit the text.
    SetFontSize(measureFont, fontSize, fontSize);
    int32_t elapsedW = 0, totalW = 0, th = 0;
    MeasureText("00:00", 5, measureFont, &elapsedW, &th);
    MeasureText("|00:00", 6, measureFont, &totalW, &th);
    ReleaseFont(measureFont);
    // The two extra pixels keep the text off the label's edge. At 480 wide the label is at least
    // 60 pixels; a text measuring 70 would widen it to 72.
    totalW = std::max(at.X(60), totalW + 2);
    // Works from right to left: the total ends at X(232) or before, and the elapsed time ends
    // where the total starts. With a 72-pixel total at 480 wide, totalX is min(172, 232 - 72) =
    // 160, and the elapsed label moves left if its text needs the room.
    const int32_t totalX = std::min(at.X(172), at.X(232) - totalW);
    const int32_t elapsedX = std::min(at.X(120), totalX - (elapsedW + 2));
    // At 272 lines the height comes to min(16, 60 - 45) = 15, one pixel less than the nominal 16.
    const int32_t labelY = at.Y(45);
    // Clear of the play button below.
    const int32_t labelH = std::min(at.Y(16), at.Y(60) - labelY);

    auto label = [&](int32_t x, int32_t y, int32_t w, int32_t h, const char* text, uint16_t colour) {
        auto* l = new Mp3ScrollLabel(this, x, y, w, h, imageSet_, -1);
        l->SetFont(kMp3Font, fontSize, fontSize);
        l->textColour = colour;
        l->backgroundColour = kBlack565;
        l->SetText(text);
        l->Show();
        return l;
    };
    // The title starts as a single space; Refresh() puts the real name in through ShowTitle().
    title_ = label(at.X(15), at.Y(12), at.X(235) - at.X(15), at.Y(16), " ", kWhite565);
    elapsed_ = label(elapsedX, labelY, totalX - elapsedX, labelH, "00:00", kWhite565);
    total_ = label(totalX, labelY, totalW, labelH, "|00:00", kMp3TotalGrey);
    title_->tickMs = kMp3TitleScrollMs;

    int32_t seekW = 0, seekH = 0;
    size(kMp3SeekTrack + 2, &seekW, &seekH);
    // The bar's height comes from a track frame, while its width is the difference of two scaled
    // places, so both ends follow the screen width.
    seekBar_ = new Mp3Slider(this, at.X(15), at.Y(31), at.X(225) - at.X(15), seekH, imageSet_, kMp3SeekFill, true);
    seekBar_->trackFrame = kMp3SeekTrack;
    seekBar_->AddEventHandler("clicked", this, &Mp3PlayerPage::OnSeekClickedEvent, 0);
    seekBar_->Show();

    // Ten segments two pixels apart, centred between the volume buttons.
    int32_t segW = 0, segH = 0;
    size(kMp3Segment, &segW, &segH);
    // The gap after the last segment is taken off again: with 9-pixel segments the bar is 10 * 11
    // - 2 = 108 wide.
    const int32_t barW = 10 * (segW + 2) - 2;
    const Mp3StateButton* down = buttons_[kVolumeDown];
    const Mp3StateButton* up = buttons_[kVolumeUp];
    const int32_t gapLeft = down->x() + down->width();
    // The centring offset stops at zero, so a bar wider than the gap starts right at the
    // volume-down button instead of to the left of it.
    const int32_t barX = gapLeft + std::max(0, (up->x() - gapLeft - barW) / 2);
    volumeBar_ = new Mp3VolumeBar(this, barX, at.Y(92), barW, segH, imageSet_, kMp3Segment, true);
    volumeBar_->SetValue(player_->GetVolume());
    // Read back from the bar, so volume_ matches what the bar holds after SetValue().
    volume_ = volumeBar_->value();
    volumeBar_->AddEventHandler("clicked", this, &Mp3PlayerPage::OnVolumeClickedEvent, 0);
    volumeBar_->Show();

    const int32_t rowX = at.X(5);
    // Leaves one free pixel column before the page buttons, which start at width() - pageW - 4.
    const int32_t rowW = width() - pageW - 5 - rowX;
    for (int32_t i = 0; i < kRowCount; ++i) {
        auto* r = new Mp3PlaylistRow(this, rowX, listTop_ + rowHeight_ * i, rowW, rowHeight_, imageSet_, true);
        r->SetFont(kMp3Font, fontSize, fontSize);
        for (int32_t k = 0; k < 4; ++k) r->textColours[k] = kBlack565;
        r->textColours[4] = kWhite565;
        // i is the row on the screen, not the track; OnRowClicked() adds top_ to get the list
        // position.
        r->AddEventHandler("clicked", this, &Mp3PlayerPage::OnRowClickedEvent, i);
        r->Show();
        rows_[static_cast<size_t>(i)] = r;
    }
}

// Works by exclusion: a state other than stopped, paused or created counts as playing, so a state
// added to MediaPlayer would count too unless it is listed here.
bool Mp3PlayerPage::IsPlaying() {
    const int state = player_->GetState();
    return state != MediaPlayer::kStateStopped && state != MediaPlayer::kStatePaused &&
           state != MediaPlayer::kStateCreated;
}

// ---- the rows ------------------------------------------------------------------------

void Mp3PlayerPage::LoadList() {
    {
        // The block releases the lock before FillRows() takes it again; holding it across that
        // call would lock it twice in one thread.
        std::lock_guard hold(player_->Lock());
        rowCount_ = player_->GetPlaylist()->count();
    }
    top_ = 0;
    FillRows();
}

void Mp3PlayerPage::FillRows() {
    // A list that became shorter can leave top_ past its end; the last track then becomes the top
    // row. An empty list, or the -1 Refresh() leaves behind, skips this.
    if (rowCount_ > 0 && top_ >= rowCount_) top_ = rowCount_ - 1;
    std::lock_guard hold(player_->Lock());
    const Playlist* list = player_->GetPlaylist();
    for (int32_t i = 0; i < kRowCount; ++i) {
        Mp3PlaylistRow* r = rows_[static_cast<size_t>(i)];
        r->SetIcon(0, false);
        // Highlights are wiped along with the texts, so callers that want the selected row marked
        // call HighlightShownRow() afterwards.
        r->SetHighlight(false);
        // Rows past the end of the list get no node and are blanked, which removes the names left
        // from the previous page.
        const MediaNode* node = top_ + i < rowCount_ ? list->NodeAt(top_ + i) : nullptr;
        if (node != nullptr) {
            // The name is handed over as a pointer into the node, which is why the lock is held
            // over the whole loop.
            r->SetTextW(true, node->name().data(), static_cast<int32_t>(node->name().size()));
        } else {
            r->SetText(true, "");
        }
    }
}

void Mp3PlayerPage::HighlightShownRow() {
    // The selection may have been scrolled out of sight; then no row is marked.
    if (selectedPosition_ >= top_ && selectedPosition_ < top_ + kRowCount) {
        rows_[static_cast<size_t>(selectedPosition_ - top_)]->SetHighlight(true);
    }
}

void Mp3PlayerPage::SelectRow(int32_t position, bool play) {
    // A track that is already shown is turned down too, so tapping its row does not start it over.
    // Taps on blank rows fail the range check.
    if (position < 0 || position >= rowCount_ || listMode_ != 1 || position == shownPosition_) return;
    if (play) player_->Play(position);
    if (position < top_) {
        top_ = position;
    } else if (position >= top_ + kRowCount) {
        // Scrolls just far enough to bring the track onto the bottom row; a track above the window
        // becomes the top row instead.
        top_ = std::max(position - (kRowCount - 1), 0);
    }
    selectedPosition_ = position;
    FillRows();
    HighlightShownRow();
}

void Mp3PlayerPage::ScrollRows(int32_t delta) {
    if (delta < 0) {
        if (top_ == 0) return;
        top_ = std::max(top_ + delta, 0);
    } else {
        // A step down is taken if at least one track is left for the new page. With 12 tracks and
        // a step of 5, top_ goes 0, 5, 10 and then stays; steps up are cut off at 0.
        if (top_ + delta >= rowCount_) return;
        top_ += delta;
    }
    FillRows();
    HighlightShownRow();
}

// ---- the looks -----------------------------------------------------------------------

void Mp3PlayerPage::ShowPlayLook(bool playing) {
    // Starts the animation for playing but does not stop it otherwise, so callers that pass false
    // also call StopAnimation().
    Mp3StateButton* b = buttons_[kPlayPause];
    if (playing) {
        b->SetImages(kMp3PauseIcon, kMp3PauseIcon + 1, kMp3PauseIcon, kMp3PauseIcon);
        animation_->StartAnimation(kMp3AnimationMs);
    } else {
        b->SetImages(kMp3PlayIcon, kMp3PlayIcon + 1, kMp3PlayIcon, kMp3PlayIcon);
    }
}

void Mp3PlayerPage::StopAnimation() { animation_->StopAnimation(); }

void Mp3PlayerPage::ShowRepeatMode() {
    Mp3StateButton* b = buttons_[kRepeat];
    // The player's mode is read back rather than passed in, so the picture follows what
    // CycleRepeatMode() really set. Values other than 0 and 1 share the last picture.
    switch (player_->GetRepeatMode()) {
        case 0: b->SetImages(kMp3RepeatAll, kMp3RepeatAll + 1, kMp3RepeatAll, kMp3RepeatAll); break;
        case 1: b->SetImages(kMp3RepeatOne, kMp3RepeatOne + 1, kMp3RepeatOne, kMp3RepeatOne); break;
        default: b->SetImages(kMp3RepeatEnd, kMp3RepeatEnd + 1, kMp3RepeatEnd, kMp3RepeatEnd); break;
    }
}

void Mp3PlayerPage::ShowShuffle(bool shuffled) {
    const int32_t f = shuffled ? kMp3Shuffled : kMp3Sequential;
    buttons_[kShuffle]->SetImages(f, f + 1, f, f);
}

void Mp3PlayerPage::ShowMute() {
    const int32_t f = player_->IsMuted() ? kMp3Muted : kMp3Speaker;
    buttons_[kMute]->SetImages(f, f, f, f);
}

void Mp3PlayerPage::SetVolume(int32_t v) {
    // Lets the volume buttons step by 5 without looking at the ends: 3 - 5 = -2 becomes 0, and 98
    // + 5 = 103 becomes 100.
    v = std::clamp(v, 0, 100);
    volume_ = v;
    player_->SetVolume(v);
    volumeBar_->SetValue(v);
    SetVolumeLevel(v);
}

void Mp3PlayerPage::ShowTitle(const char16_t* text, int32_t length) {
    title_->SetTextW(text, length);
    title_->StartScrolling();
}

// ---- refresh -------------------------------------------------------------------------

void Mp3PlayerPage::Refresh(bool repaint) {
    // With a position from the player, texts, bar and selection are brought up to date and the
    // function returns; without one it falls through to the empty or stopped look. repaint is
    // false when called from OnPaint().
    int position = 0, elapsed = 0, percent = 0, duration = 0;
    if (player_->GetPosition(&position, &elapsed, &percent, &duration)) {
        // Most ticks end here, as they come within the same second of the same track.
        if (position == shownPosition_ && elapsed == shownElapsed_) return;
        const bool positionChanged = position != shownPosition_;
        const bool wentBack = elapsed < shownElapsed_;
        // A new track shows its own length at once, even when it starts at
        // the second the last one was shown at.
        if (elapsed != shownElapsed_ || positionChanged) {
            elapsed_->SetText(Mp3Clock("", elapsed).c_str());
            total_->SetText(Mp3Clock("|", duration).c_str());
            shownElapsed_ = elapsed;
        }
        // Compared separately, because on long tracks the percentage changes less often than the
        // seconds.
        if (percent != shownPercent_) {
            seekBar_->SetPos(percent);
            shownPercent_ = percent;
        }
        if (positionChanged) {
            std::u16string name;
            {
                // The name is copied under the lock and shown after it is released, so the title
                // does not depend on the node staying alive.
                std::lock_guard hold(player_->Lock());
                const MediaNode* node = player_->GetPlaylist()->NodeAt(position);
                if (node != nullptr) name = node->name();
            }
            ShowTitle(name.data(), static_cast<int32_t>(name.size()));
            // Must come before shownPosition_ is updated: SelectRow() ignores a position equal to
            // it, and the new track would go unmarked.
            if (listMode_ == 1) SelectRow(position, false);
            shownPosition_ = position;
        }
        // Catches playback that began without a button press here, for example by a tap on a row.
        if (!playing_ && IsPlaying()) {
            playing_ = true;
            ShowPlayLook(true);
        }
        // Skipped while painting, where asking for another repaint would start the next one. Going
        // back in time, as after a seek to the start, repaints as well.
        if (repaint && (positionChanged || wentBack)) Invalidate();
        return;
    }
    if (rowCount_ == 0) {
        const std::u16string text = Utf8ToControlText(kEmptyListText);
        ShowTitle(text.data(), static_cast<int32_t>(text.size()));
        seekBar_->SetPos(0);
        elapsed_->SetText("00:00");
        total_->SetText("|00:00");
        // -1 still means an empty list to the range checks but no longer equals 0, so the text is
        // set once and its scrolling is not restarted on later ticks.
        rowCount_ = -1;
    }
    // playing_ is cleared at once, so this runs a single time after playback ends, not on every
    // tick.
    if (playing_) {
        playing_ = false;
        ShowPlayLook(false);
        StopAnimation();
        Invalidate();
    }
}

int32_t Mp3PlayerPage::OnRefreshTick(void* page, const WndMsg&, intptr_t) {
    static_cast<Mp3PlayerPage*>(page)->Refresh(true);
    return 0;
}

// ---- input ---------------------------------------------------------------------------

void Mp3PlayerPage::OnButton(int32_t index) {
    switch (index) {
        case kShuffle:
            if (player_->GetShuffle() == 1) {
                player_->SetShuffle(0);
                ShowShuffle(false);
            } else {
                player_->SetShuffle(1);
                ShowShuffle(true);
            }
            // The rows are read again from the top, so they show the list as it stands after the
            // switch.
            LoadList();
            break;
        case kPrevious:
        case kNext:
            // The look changes only if the player really moved to another track; at an end of the
            // list a refusal leaves it as it was.
            if (index == kPrevious ? player_->Previous() : player_->Next()) {
                playing_ = true;
                ShowPlayLook(true);
            }
            break;
        case kPlayPause:
            if (IsPlaying()) {
                player_->Pause();
                playing_ = false;
                ShowPlayLook(false);
                StopAnimation();
            } else {
                player_->Play(-1);
                playing_ = true;
                ShowPlayLook(true);
            }
            break;
        case kRepeat:
            player_->CycleRepeatMode();
            ShowRepeatMode();
            break;
        case kClose:
            while (GetPageCount() > 0) PopPage();
            // Returns instead of breaking, so the popped page is not invalidated below.
            return;
        case kMute:
            player_->SetMuted(!player_->IsMuted());
            ShowMute();
            break;
        case kPageUp: ScrollRows(-kRowCount); break;
        case kPageDown: ScrollRows(kRowCount); break;
        case kStop:
            // Back to the start of the track, paused there.
            if (!IsPlaying()) player_->Play(-1);
            // The bar moves only when the player accepted the seek.
            if (player_->Seek(0)) seekBar_->SetPos(0);
            Refresh(true);
            // Set after Refresh(), which sees the track still playing and may turn playing_ and
            // the pause picture back on. The lines below undo that.
            playing_ = false;
            player_->Pause();
            ShowPlayLook(false);
            StopAnimation();
            break;
        case kVolumeDown: {
            const int32_t v = volumeBar_->value();
            SetVolume(v > 0 ? v - 5 : v);
            break;
        }
        case kVolumeUp: {
            const int32_t v = volumeBar_->value();
            SetVolume(v < 100 ? v + 5 : v);
            break;
        }
        default: return;
    }
    Invalidate();
}

void Mp3PlayerPage::OnRowClicked(int32_t row) {
    // Turns a screen row into a list position: the third row with top_ at 10 is track 12, counted
    // from zero.
    SelectRow(top_ + row, true);
    Invalidate();
}

void Mp3PlayerPage::OnSeekClicked() {
    // Without a running track there is nothing to seek in, so the click is dropped and the bar
    // stays where it was.
    if (rowCount_ <= 0 || !IsPlaying()) return;
    const int32_t percent = seekBar_->clickedPercent;
    if (player_->Seek(percent)) seekBar_->SetPos(percent);
}

void Mp3PlayerPage::OnVolumeClicked() {
    // The bar has already taken the clicked value, so unlike SetVolume() this passes it on without
    // setting the bar again.
    const int32_t v = volumeBar_->value();
    volume_ = v;
    player_->SetVolume(v);
    SetVolumeLevel(v);
    volumeBar_->Invalidate();
}

// Event handlers are plain functions, so the page comes in as the void pointer given at
// registration. The other three handlers work the same way.
void Mp3PlayerPage::OnButtonClicked(void* page, const char*, void*, intptr_t index) {
    static_cast<Mp3PlayerPage*>(page)->OnButton(static_cast<int32_t>(index));
}

void Mp3PlayerPage::OnRowClickedEvent(void* page, const char*, void*, intptr_t index) {
    static_cast<Mp3PlayerPage*>(page)->OnRowClicked(static_cast<int32_t>(index));
}

void Mp3PlayerPage::OnSeekClickedEvent(void* page, const char*, void*, intptr_t) {
    static_cast<Mp3PlayerPage*>(page)->OnSeekClicked();
}

void Mp3PlayerPage::OnVolumeClickedEvent(void* page, const char*, void*, intptr_t) {
    static_cast<Mp3PlayerPage*>(page)->OnVolumeClicked();
}

// ---- painting and closing ------------------------------------------------------------

int32_t Mp3PlayerPage::OnPaint(const WndMsg& msg) {
    Page::OnPaint(msg);
    const int32_t w = width(), h = height();
    int32_t leftW = 0, leftH = 0;
    GetImageSize(imageSet_, kMp3HeaderLeft, &leftW, &leftH);
    DrawImage(2, 1, imageSet_, kMp3HeaderLeft);
    // The right end piece is taken to be as wide as the left one. The middle picture is drawn at
    // each x between them, so the header fits any width.
    const int32_t rightX = w - leftW - 2;
    for (int32_t x = 2 + leftW; x < rightX; ++x) DrawImage(x, 1, imageSet_, kMp3HeaderMiddle);
    DrawImage(rightX, 1, imageSet_, kMp3HeaderRight);

    const int32_t top = listTop_ - 1;
    SetColour(kMp3OutlineGrey);
    // Two nested rectangles make an outline two pixels thick around the rows.
    DrawRect(2, top, w - 4, h - top - 2);
    DrawRect(3, top + 1, w - 6, h - top - 4);
    SetColour(kWhite565);
    // Whitens the four corner pixels of the outer rectangle, which rounds it slightly. Its far
    // edges lie at w - 3 and h - 3.
    SetPixel(2, top);
    SetPixel(w - 3, top);
    SetPixel(2, h - 3);
    SetPixel(w - 3, h - 3);

    const Mp3Places at{w, h, w >= 800};
    int32_t clockW = 0, clockH = 0;
    GetImageSize(imageSet_, kMp3Clock, &clockW, &clockH);
    // Placed from the label's actual x, since the elapsed time may have been moved left to make
    // room for the total.
    DrawImage(elapsed_->x() - clockW - 2, at.Y(48), imageSet_, kMp3Clock);
    Refresh(false);
    return 0;
}

int32_t Mp3PlayerPage::OnDestroy(const WndMsg& msg) {
    // Done before the base class handles the message, so no tick reaches a page being torn down.
    // The reset values make a second call harmless.
    if (refreshTimer_ >= 0) {
        KillTimer(refreshTimer_);
        refreshTimer_ = -1;
    }
    if (hooked_) {
        RemoveMessageHook(kMp3RefreshMessage, this, &Mp3PlayerPage::OnRefreshTick, 0);
        hooked_ = false;
    }
    return Page::OnDestroy(msg);
}

}  // namespace nav
