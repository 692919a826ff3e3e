// The golf mode's pages: GolfPage leads through the choice of club, tee
// colour and (when play does not start at hole 1) hole, each stage on its
// own page; GolfPlayPage then shows the hole, the distances from the GPS
// position to the green and the hazards ahead in a GolfInfoList.
//
// Stage 0 owns the GolfCourse; the later stages and the play page share
// it. The play page refreshes every 5 s while the user is active; after
// 15 s without a tap (10 s after a tap) a guard over the page freezes what
// it shows until the next tap.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nav/ui/list_box.h"
#include "nav/ui/page.h"

namespace nav {

class GolfCourse;
class GpsReceiver;
class ImageButton;
class ListCtrl;
class MessageBoxPage;
class TextButton;
class TextLabel;
struct GolfHole;

// The play page's timers: the refresh and the guard.
inline constexpr uint32_t kGolfRepaintTimer = 295;
inline constexpr uint32_t kGolfGuardTimer = 296;
inline constexpr int32_t kGolfRepaintMs = 5000;
inline constexpr int32_t kGolfGuardMs = 15000;
inline constexpr int32_t kGolfGuardAfterTapMs = 10000;

// Frames of the "GOLF" image set.
inline constexpr int32_t kGolfBackdropFrame = 0;
inline constexpr int32_t kGolfHazardIconFrame = 1;
inline constexpr int32_t kGolfFirstTeeMarkerFrame = 10;

// Starts (or restarts) one of the play page's timers: the page's widget
// timer unless a test installed its own starter, which then receives every
// start (a negative interval: stop) and posts the timer messages itself.
// An empty starter restores the widget timers.
using GolfTimerStarter = std::function<void(Widget* page, uint32_t type, int32_t intervalMs)>;
void SetGolfTimerStarter(GolfTimerStarter starter);

// The hazard list of the play page: one row per text with an icon frame of
// the "GOLF" set per row; a row whose icon repeats the row before draws
// neither icon nor separator.
class GolfInfoList final : public ListBox {
public:
    static constexpr int32_t kArrowUpFrame = 72;
    static constexpr int32_t kArrowDownFrame = 74;

    GolfInfoList(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height, int32_t imageSet,
                 int32_t rowsShown);
    ~GolfInfoList() override;

    void SetFont(const char* name, int32_t cellWidth, int32_t cellHeight, uint16_t colour);
    // Appends a row and its icon frame; the new count.
    int32_t AddRow(const char* text, int32_t iconFrame);
    // Every row and its icon removed.
    void ClearRows();
    // The icon frame of a row; -1 outside the rows.
    int32_t IconOf(int32_t row) const;

    void DrawContent(int32_t x, int32_t y, int32_t width, int32_t height) override;

    // The set of the row icons ("GOLF", set by the page) and of the arrows.
    int32_t iconSet = -1;
    int32_t arrowSet = -1;
    uint16_t textColour = 0x8410;

private:
    void DrawRowText(int32_t x, int32_t y, int32_t width, const TextItem& row);

    // One entry per row. The table grows with the list: a hole with many
    // hazards keeps the icon of every row.
    std::vector<int32_t> icons_;
};

// One row of the hazard list.
struct GolfInfoRow {
    std::string text;
    int32_t icon = 0;
};

// The rows of the hazard list for the hole's hazards (already ordered by
// ComputeDistances): per kind in the order Bunker, Water, Dogleg, Hazard,
// Stream, Carry, Tree, Path the kind's name and the hazards no farther from
// the green than the player, with the blank rows that keep kinds together
// on the list's pages of 9. Distances in metres when metres is set.
std::vector<GolfInfoRow> GolfInfoRows(const GolfHole& hole, bool metres, const char* unit);

class GolfPlayPage final : public Page {
public:
    // The receiver whose last valid fix places the player; null takes the
    // program's (pgGpsReceiver), and without any the player stands at 0, 0.
    GolfPlayPage(Widget* parent, GolfCourse* course, GpsReceiver* receiver = nullptr);
    ~GolfPlayPage() override;

    // Fills the labels and the list from the position (nothing while the
    // guard is shown); part of every paint.
    void Fill();
    // A tap: the guard hidden, the refresh at 5 s and the guard at 10 s.
    void OnActivity();
    void OnHoleOut();

    TextLabel* holeLine() const { return holeLine_; }
    TextLabel* strokeLine() const { return strokeLine_; }
    TextLabel* backLabel() const { return back_; }
    TextLabel* centreLabel() const { return centre_; }
    TextLabel* frontLabel() const { return front_; }
    GolfInfoList* infoList() const { return list_; }
    ImageButton* holeOutButton() const { return holeOut_; }
    TextButton* guard() const { return guard_; }
    TextButton* topTouchArea() const { return touchTop_; }
    TextButton* leftTouchArea() const { return touchLeft_; }
    bool guardShown() const;
    bool displayInMetres() const { return displayMetres_ != 0; }
    // The box of Hole Out while it is open.
    MessageBoxPage* holeOutBox() const { return box_; }

protected:
    int32_t OnPaint(const WndMsg& msg) override;
    int32_t OnDestroy(const WndMsg& msg) override;

private:
    static int32_t OnRepaintTimer(void* page, const WndMsg& msg, intptr_t extra);
    static int32_t OnGuardTimer(void* page, const WndMsg& msg, intptr_t extra);
    static int32_t OnBoxClosed(void* page, const WndMsg& msg, intptr_t box);
    static void OnTap(void* page, const char* name, void* payload, intptr_t extra);
    static void OnHoleOutClicked(void* page, const char* name, void* payload, intptr_t extra);

    void BuildLayout();
    void StartTimer(uint32_t type, int32_t intervalMs);
    void StopTimer(uint32_t type);
    void OnBoxAnswer(int32_t answer);
    void DrawStatus();
    // The shown distance of a value in yards.
    int32_t Shown(double yards) const;
    int32_t TeeDistance(int32_t stored) const;

    TextLabel* holeLine_ = nullptr;
    TextLabel* strokeLine_ = nullptr;
    TextLabel* back_ = nullptr;
    TextLabel* centre_ = nullptr;
    TextLabel* front_ = nullptr;
    GolfInfoList* list_ = nullptr;
    ImageButton* holeOut_ = nullptr;
    GolfCourse* course_ = nullptr;
    GolfHole* hole_ = nullptr;
    int32_t repaintSlot_ = -1;
    int32_t golfSet_ = -1;
    int32_t guardSlot_ = -1;
    TextButton* guard_ = nullptr;
    TextButton* touchTop_ = nullptr;
    TextButton* touchLeft_ = nullptr;
    uint8_t courseMetres_ = 0;
    uint8_t displayMetres_ = 0;
    const char* unit_ = "yds";
    GpsReceiver* receiver_ = nullptr;
    int32_t decoSet_ = -1;
    MessageBoxPage* box_ = nullptr;
    bool guardOn_ = false;
};

class GolfPage final : public Page {
public:
    enum Stage : int32_t { kClubs = 0, kTees = 1, kHoles = 2 };

    // Stage 0 makes its own course and ignores the argument; later stages
    // share the given one.
    GolfPage(Widget* parent, int32_t stage, GolfCourse* course);
    ~GolfPage() override;

    // The list's row b chosen.
    void SelectItem(int32_t row);
    // The "Route" answer: the club on the position preview page.
    void ShowCourse();

    int32_t stage() const { return stage_; }
    ListCtrl* list() const { return list_; }
    TextLabel* title() const { return title_; }
    GolfCourse* course() const { return course_; }
    // The tee index of each row of stage 1 (rows only for known colours).
    const std::vector<int32_t>& teeOfRow() const { return teeOfRow_; }
    // The page, box or play page this one opened, while it is open.
    Page* child() const { return child_; }

private:
    static void OnListSelected(void* page, const char* name, void* payload, intptr_t extra);
    static void OnListClose(void* page, const char* name, void* payload, intptr_t extra);
    static int32_t OnPlayBoxClosed(void* page, const WndMsg& msg, intptr_t box);
    static int32_t OnStartBoxClosed(void* page, const WndMsg& msg, intptr_t box);
    static int32_t OnChildClosed(void* page, const WndMsg& msg, intptr_t extra);

    void Fill();
    void OpenChild(Page* page);
    void Watch(Page* page, MessageHookFn hook, intptr_t extra);
    MessageBoxPage* Ask(const char* text, const char* secondButton, MessageHookFn onClose);
    void OpenPlayPage();

    std::unique_ptr<GolfCourse> ownCourse_;
    GolfCourse* course_ = nullptr;
    ListCtrl* list_ = nullptr;
    int32_t stage_ = 0;
    TextLabel* title_ = nullptr;
    std::vector<int32_t> teeOfRow_;
    // The open child and the close hook this page put on it.
    Page* child_ = nullptr;
    uint16_t childWindow_ = 0;
    MessageHookFn childHook_ = nullptr;
    intptr_t childExtra_ = 0;
};

// The address label's text of a course: the address with a line break for
// every comma (a blank right after it dropped), then ", " and the postcode;
// the postcode alone without an address. Breaks are the label's (13).
std::u16string GolfAddressText(const std::optional<std::string>& address,
                               const std::optional<std::string>& postcode);
// The web address with a line break after its first '/'.
std::u16string GolfWebText(const std::string& web);

}  // namespace nav
