/*
 * Runs the play screen of a golf round: the current hole's tee data, the distances to its green, a
 * scrolling hazard list and a button that ends the hole. OnPaint calls Fill, which reads a GPS
 * fix, has the course compute distances from it and rewrites the labels and the list. A repaint
 * timer keeps this going, while a guard timer lays an invisible touch area over the controls and
 * freezes the figures until a tap reaches OnActivity. Ending a hole hides the page; the message
 * box's answer then advances the course, resumes the hole or destroys the page.
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "nav/core/shared_state.h"
#include "nav/positioning/gps_receiver.h"
#include "nav/screens/menu/golf_course.h"
#include "nav/screens/menu/golf_pages.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/lifecycle_rules.h"
#include "nav/text/text.h"
#include "nav/ui/bitmap_archive.h"
#include "nav/ui/image_button.h"
#include "nav/ui/message_box.h"
#include "nav/ui/surface.h"
#include "nav/ui/text_button.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"
#include "nav/userdata/settings.h"

namespace nav {

namespace {

constexpr const char* kGppBold = "VERA_SANS_B";
// Measured but not drawn here: its size keeps the list, the button and the status picture clear of
// the bottom right corner.
constexpr int32_t kGppCloseFrame = 13;
constexpr int32_t kGppStatusFrame = 76;
constexpr int32_t kGppButtonFrame = 196;
constexpr int32_t kGppButtonPressedFrame = 204;
constexpr int32_t kGppListY = 52;
// Shared by the list's page length and the padding in GolfInfoRows; with two different values the
// blank rows would fall at the wrong places on a page.
constexpr int32_t kGppRowsShown = 9;
constexpr int32_t kGppRowHeight = 18;
// Used as the column width when the backdrop picture reports none.
constexpr int32_t kGppDistanceWidth = 202;
constexpr int32_t kGppBackdropY = 85;
// Higher satellite counts share the last picture, so 9 satellites draw frame 4.
constexpr int32_t kGppMaxGpsFrame = 4;
constexpr int32_t kGppListTop = 10;   // rows and the up arrow start this far down
constexpr int32_t kGppTextGap = 4;

const uint16_t kGppGreen = PackRgb565(0, 163, 73);

// The function-local static is built on first use. While the starter is empty, StartTimer uses the
// window's own timers.
GolfTimerStarter& GppStarter() {
    static GolfTimerStarter starter;
    return starter;
}

GolfPlayPage* GppSelf(void* page) { return static_cast<GolfPlayPage*>(page); }

template <typename... Args>
std::string GppFormat(const char* format, Args... args) {
    char buf[160];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

// The tee colour's marker, by the whole colour text.
int32_t GppTeeMarker(const std::string* colour) {
    static constexpr const char* kLetters[] = {"W", "Y", "B", "R", "G", "K"};
    if (colour != nullptr) {
        // "B" gives the first marker frame plus 2; a text that matches no letter gets the first
        // marker, as a null pointer does.
        for (int32_t i = 0; i < 6; ++i) {
            if (*colour == kLetters[i]) return kGolfFirstTeeMarkerFrame + i;
        }
    }
    return kGolfFirstTeeMarkerFrame;
}

// The icon of a kind's rows: its own for every kind but the hazard (one
// shared icon) and the dogleg (its side's). A dogleg without a side name
// takes the hazard icon: frame 0 is the distances' backdrop, and frames
// above 5 belong to other kinds.
int32_t GppIcon(int kind, int side) {
    if (kind == kGolfHazard) return kGolfHazardIconFrame;
    if (kind == kGolfDogleg) return side >= 1 && side <= 5 ? side : kGolfHazardIconFrame;
    return kind + 2;
}

// The label starts transparent with green already set as its background, so a caller gets a solid
// bar by clearing noBackground alone.
TextLabel* GppLabel(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h, int32_t size) {
    auto* label = new TextLabel(parent, x, y, w, h, "");
    label->SetFont(kGppBold, size, size);
    label->textColour = kWhite565;
    label->furtherColour = kWhite565;
    label->backgroundColour = kGppGreen;
    label->noBackground = true;
    label->Show();
    return label;
}

// The label's text at the largest cell from `size` down that fits its
// width: the layout is one for every screen, and the narrow ones cannot
// hold the longest lines at the full size.
void GppSetFitted(TextLabel* label, const std::string& text, int32_t size) {
    const int32_t room = label->width() - label->indentX - 4;
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t s = size;
    // The search restarts from the full size on each call, so a label shrunk for a long text grows
    // back for a short one. Size 10 is the last one tried and stays set even if the text is still
    // too wide.
    for (; s > 9; --s) {
        label->Widget::SetFontSize(label->ownFont, s, s);
        int32_t w = 0, h = 0;
        label->MeasureText(text.c_str(), length, label->ownFont, &w, &h);
        if (w <= room) break;
    }
    label->SetText(text.c_str(), nullptr);
}

TextButton* GppTouchArea(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h) {
    auto* area = new TextButton(parent, x, y, w, h, static_cast<const char16_t*>(nullptr), 0, true);
    area->painting = false;
    area->noBackground = true;
    return area;
}

}  // namespace

void SetGolfTimerStarter(GolfTimerStarter starter) { GppStarter() = std::move(starter); }

// ---- the hazard rows -------------------------------------------------------------------

std::vector<GolfInfoRow> GolfInfoRows(const GolfHole& hole, bool metres, const char* unit) {
    // Padding works in pages of 9 rows. If a kind ends on the first or second row of a later page,
    // blank rows fill up to the next multiple of 3: 10 rows become 12, and the next kind opens on
    // that page's fourth row.
    constexpr size_t kPage = kGppRowsShown;
    std::vector<GolfInfoRow> rows;
    for (const uint8_t kind : kGolfListedKinds) {
        // Tells whether this kind's heading has been written and, after the loop, how many rows it
        // took. A kind without hazards adds no heading.
        const size_t before = rows.size();
        for (const GolfHazard* h : GolfListedHazards(hole, kind)) {
            const int32_t icon = GppIcon(kind, h->side);
            // The heading borrows the icon of the kind's first hazard, so the list draws the two
            // as one group.
            if (rows.size() == before) rows.push_back({GolfHazardKindName(kind), icon});
            const int distance = GolfShownDistance(h->fromPlayer, metres);
            const char* side = GolfSideName(h->side);
            rows.push_back({side != nullptr ? GppFormat("%s %d%s", side, distance, unit)
                                            : GppFormat("%d%s", distance, unit),
                            icon});
        }
        // A kind of one hazard keeps a blank row under it, so that the next
        // kind's name does not read as part of it.
        if (rows.size() - before == 2 && rows.size() % kPage != 0) rows.push_back({" ", rows.back().icon});
        // A page's last rows hold no lone beginning of a kind.
        if (rows.size() > kPage && (rows.size() % kPage == 1 || rows.size() % kPage == 2)) {
            while (rows.size() % 3 != 0) rows.push_back({" ", rows.back().icon});
        }
    }
    return rows;
}

// ---- the list ----------------------------------------------------------------------------

GolfInfoList::GolfInfoList(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height, int32_t imageSet,
                           int32_t rowsShown)
    : ListBox(parent, x, y, width, height, true), arrowSet(imageSet) {
    int32_t aw = 0, ah = 0;
    GetImageSize(arrowSet, kArrowUpFrame, &aw, &ah);
    rowsPerPage = rowsShown;
    topMargin = kGppListTop;
    // Follows the arrow picture, so larger arrows widen the column and narrow the rows.
    scrollColumnWidth = aw + 4;
    upArrowHeight = downArrowHeight = ah;
    listAreaHeight = height - 2 * kGppListTop;
}

GolfInfoList::~GolfInfoList() {
    if (font != -1) ReleaseFont(font);
}

void GolfInfoList::SetFont(const char* name, int32_t cellWidth, int32_t cellHeight, uint16_t colour) {
    // The old font is released before the new one is taken, so repeated calls hold one font at a
    // time.
    if (font != -1) ReleaseFont(font);
    font = GetFont(name);
    Widget::SetFontSize(font, cellWidth, cellHeight);
    textColour = colour;
}

int32_t GolfInfoList::AddRow(const char* text, int32_t iconFrame) {
    // icons_ runs parallel to the list's items: one push for one AddItem makes a row's index its
    // icon's index too.
    icons_.push_back(iconFrame);
    return AddItem(new TextItem(text));
}

// Items and icons must be emptied together, or new rows would pick up the icons of old ones.
void GolfInfoList::ClearRows() {
    Clear();
    icons_.clear();
}

int32_t GolfInfoList::IconOf(int32_t row) const {
    return row >= 0 && static_cast<size_t>(row) < icons_.size() ? icons_[static_cast<size_t>(row)] : -1;
}

void GolfInfoList::DrawRowText(int32_t x, int32_t y, int32_t width, const TextItem& row) {
    // The steps count from the original cell, not from the previous step: a 14 by 14 font is tried
    // at 13 by 14, 12 by 13, 11 by 13 and 10 by 12.
    static constexpr int32_t kShrinkW[] = {1, 2, 3, 4};
    static constexpr int32_t kShrinkH[] = {0, 1, 1, 2};
    int32_t cw = 0, ch = 0;
    GetFontSize(font, &cw, &ch);
    int32_t tw = 0, th = 0;
    MeasureTextW(row.text(), row.length(), font, &tw, &th);
    for (int step = 0; step < 4 && tw > width; ++step) {
        Widget::SetFontSize(font, cw - kShrinkW[step], ch - kShrinkH[step]);
        MeasureTextW(row.text(), row.length(), font, &tw, &th);
    }
    SetColour(textColour);
    // Centres the text in its row: 18 pixels of row and 14 of text give an offset of 2. Text
    // taller than the row starts at the row's top.
    DrawTextInRectW(x, y + std::max(0, (rowHeight - th) / 2), width, rowHeight, row.text(), row.length(), font);
    // The rows share one font, so without this a long row would leave the following ones small.
    Widget::SetFontSize(font, cw, ch);
}

void GolfInfoList::DrawContent(int32_t x, int32_t y, int32_t w, int32_t h) {
    const int32_t c = scrollColumnWidth;
    const int32_t right = x + w - c;
    SetColour(kWhite565);
    FillRect(x, y, w - c, h);
    int32_t previous = -1;
    int32_t rowY = y + kGppListTop;
    // Ends before a row that would not fit whole above the bottom edge.
    for (int32_t i = std::max(firstVisible, 0); i < GetCount() && rowY + rowHeight <= y + h; ++i) {
        const int32_t icon = IconOf(i);
        int32_t iw = 0, ih = 0;
        GetImageSize(iconSet, icon, &iw, &ih);
        // An icon marks the start of a group, so it is drawn where it differs from the row above,
        // and on the top row, because scrolling may have moved the group's first row out of view.
        // A blank row carries the icon of the row before it and so starts no group.
        if (i == firstVisible || icon != previous) {
            DrawImage(x + 3, rowY, iconSet, icon);
            if (i != firstVisible) {
                SetColour(kGrey565);
                // Dashes start 5 pixels apart, and the last is cut short to stay out of the arrow
                // column.
                for (int32_t dx = x + 3 + iw; dx < right; dx += 5) DrawHLine(dx, std::min(dx + 2, right - 1), rowY + 1);
            }
        }
        previous = icon;
        const int32_t tx = x + 3 + iw + kGppTextGap;
        // The text starts after the icon's width even where the icon is left out, which keeps a
        // group's rows aligned.
        DrawRowText(tx, rowY, right - tx - 1, *GetItem(i));
        rowY += rowHeight;
    }
    int32_t aw = 0, ah = 0;
    GetImageSize(arrowSet, kArrowUpFrame, &aw, &ah);
    SetColour(kWhite565);
    FillRect(right, y, c, h);
    SetColour(kGrey565);
    DrawVLine(right, y, y + h - 1);
    const int32_t ax = right + (c - aw) / 2 + 1;
    DrawImage(ax, y + kGppListTop, arrowSet, upPressed ? kArrowUpFrame + 1 : kArrowUpFrame);
    DrawImage(ax, y + h - kGppListTop - ah, arrowSet, downPressed ? kArrowDownFrame + 1 : kArrowDownFrame);
}

// ---- the page ----------------------------------------------------------------------------

GolfPlayPage::GolfPlayPage(Widget* parent, GolfCourse* course, GpsReceiver* receiver)
    : Page(parent, true, true), course_(course), receiver_(receiver != nullptr ? receiver : pgGpsReceiver) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    golfSet_ = OpenImageSet("GOLF");
    decoSet_ = OpenImageSet("MAPDECO");
    // Metres apply when there are no settings or the stored unit is 0; another value means yards.
    displayMetres_ = pgSettings == nullptr || pgSettings->Main(Settings::kDistanceUnit) == 0 ? 1 : 0;
    unit_ = displayMetres_ != 0 ? "m" : "yds";
    // The course's unit is kept apart from the displayed one, since tee distances are stored in
    // the course's own unit.
    GolfCourseRecord* record = nullptr;
    if (course_ != nullptr && course_->GetCourseRecord(&record) == 0) courseMetres_ = record->InMetres() ? 1 : 0;
    // Needs golfSet_ open, because the column width is measured from one of its pictures.
    BuildLayout();
    AddMessageHook(kGolfRepaintTimer, this, &GolfPlayPage::OnRepaintTimer, 0);
    AddMessageHook(kGolfGuardTimer, this, &GolfPlayPage::OnGuardTimer, 0);
    // The hooks are already in place, so the first tick finds its handler.
    StartTimer(kGolfRepaintTimer, kGolfRepaintMs);
    StartTimer(kGolfGuardTimer, kGolfGuardMs);
    ShowBusyIcon(false, -1, -1);
}

GolfPlayPage::~GolfPlayPage() {
    // The course is not owned by the page but must still exist here. Back at index 0, its next use
    // begins at the first hole.
    if (course_ != nullptr) course_->SetHole(0);
    if (golfSet_ >= 0) nav::CloseImageSet(golfSet_);
    if (decoSet_ >= 0) nav::CloseImageSet(decoSet_);
}

void GolfPlayPage::BuildLayout() {
    const int32_t W = width(), H = height();
    int32_t w13 = 0, h13 = 0, w76 = 0, h76 = 0;
    GetImageSize(gMenuImageSet, kGppCloseFrame, &w13, &h13);
    GetImageSize(gMenuImageSet, kGppStatusFrame, &w76, &h76);

    // The distances' column is as wide as its ground (narrower in the
    // small screens' pictures); the list takes the rest.
    int32_t dw = 0, dh = 0;
    GetImageSize(golfSet_, kGolfBackdropFrame, &dw, &dh);
    if (dw <= 0) dw = kGppDistanceWidth;
    const int32_t listX = dw + 4;

    // The two top bars meet without overlap: at a width of 240 a third is 75, the hole line covers
    // 155 pixels from 7, and the stroke line starts at 162.
    const int32_t third = (W - 14) / 3;
    holeLine_ = GppLabel(this, 7, 2, 2 * third + 5, 37, 20);
    holeLine_->noBackground = false;
    holeLine_->iconSet = golfSet_;
    holeLine_->align = 1;
    strokeLine_ = GppLabel(this, 2 * third + 12, 2, third - 5, 37, 14);
    strokeLine_->noBackground = false;
    // These three labels stay transparent, so the backdrop drawn in OnPaint shows behind their
    // text.
    back_ = GppLabel(this, 1, 100, dw, 16, 14);
    centre_ = GppLabel(this, 1, 116, dw, 32, 18);
    front_ = GppLabel(this, 1, 148, dw, 16, 14);

    list_ = new GolfInfoList(this, listX, kGppListY, W - listX, H - h13 - kGppListY - 1, gMenuImageSet,
                             kGppRowsShown);
    list_->rowHeight = kGppRowHeight;
    list_->SetFont(kGppBold, 14, 14, kGrey565);
    list_->iconSet = golfSet_;
    list_->AddEventHandler("list_area_pressed", this, &GolfPlayPage::OnTap, 0);
    list_->Show();

    const int32_t r = GetUiRowHeight(H);
    // The width leaves room at the right for the status picture that DrawStatus paints and for the
    // close picture.
    holeOut_ = new ImageButton(this, 1, H - r, W - w76 - w13 - 3, r, gMenuImageSet, 2, true);
    holeOut_->SetImages(kGppButtonFrame, kGppButtonPressedFrame, kGppButtonFrame, kGppButtonFrame);
    holeOut_->SetTextColours(kWhite565, kWhite565, kWhite565, kWhite565);
    holeOut_->SetFont(kGppBold, 14, 14);
    for (uint16_t& colour : holeOut_->captionColours) colour = kBlack565;
    holeOut_->captionColours[ImageButton::kPressed] = kBlue565;
    holeOut_->backgroundColour = kWhite565;
    holeOut_->SetText("Hole Out", nullptr);
    holeOut_->AddEventHandler("clicked", this, &GolfPlayPage::OnHoleOutClicked, 0);
    holeOut_->Show();
    AddChild(holeOut_);

    // These invisible areas turn a tap on the labels or distances into activity, which puts off
    // the guard. The list lies outside them and reports its own presses.
    touchTop_ = GppTouchArea(this, 0, 0, W, kGppListY);
    touchLeft_ = GppTouchArea(this, 0, kGppListY, listX, H - h13 - kGppListY);
    touchTop_->AddEventHandler("clicked", this, &GolfPlayPage::OnTap, 0);
    touchLeft_->AddEventHandler("clicked", this, &GolfPlayPage::OnTap, 0);
    touchTop_->Show();
    touchLeft_->Show();

    // Last, so that it lies over every other control while shown.
    guard_ = GppTouchArea(this, 0, 0, W, H);
    // Created but not shown; OnGuardTimer brings it up. A tap on Hole Out then lands here instead
    // and wakes the page without ending the hole.
    guard_->AddEventHandler("clicked", this, &GolfPlayPage::OnTap, 0);
}

bool GolfPlayPage::guardShown() const { return guardOn_; }

// A negative interval means stop. With a starter set, starts and stops go to it and the slots stay
// untouched. Otherwise the running timer is killed first, so its time begins anew and a type does
// not tick twice.
void GolfPlayPage::StartTimer(uint32_t type, int32_t intervalMs) {
    int32_t& slot = type == kGolfRepaintTimer ? repaintSlot_ : guardSlot_;
    if (GppStarter()) {
        GppStarter()(this, type, intervalMs);
        return;
    }
    if (slot >= 0) KillTimer(slot);
    slot = intervalMs >= 0 ? SetTimer(type, intervalMs) : -1;
}

void GolfPlayPage::StopTimer(uint32_t type) { StartTimer(type, -1); }

int32_t GolfPlayPage::Shown(double yards) const { return GolfShownDistance(yards, displayMetres_ != 0); }

// Converts from the course's unit to the displayed one, whereas Shown starts from yards.
int32_t GolfPlayPage::TeeDistance(int32_t stored) const {
    return GolfShownTeeDistance(stored, courseMetres_ != 0, displayMetres_ != 0);
}

void GolfPlayPage::Fill() {
    // While the guard is up, a repaint keeps the old figures and asks for no new fix or distances.
    if (guardOn_ || course_ == nullptr) return;
    GolfCourseRecord* record = nullptr;
    hole_ = course_->GetCourseRecord(&record) == 0 ? course_->CurrentHole() : nullptr;
    if (hole_ == nullptr) return;
    GpsFix fix;
    if (receiver_ != nullptr) receiver_->GetFix(1, &fix);
    // Must run before the distances below are read, as they depend on the player's position.
    // Longitude comes first in the point.
    course_->ComputeDistances(GolfPoint{fix.longitude, fix.latitude});

    const GolfTeeBox* tee = course_->CurrentTee();
    const GolfTeeBox box = tee != nullptr ? *tee : GolfTeeBox{};
    // A negative tee number turns into a huge index here, fails the range check below and gets the
    // default marker.
    const size_t teeIndex = static_cast<size_t>(course_->tee());
    holeLine_->iconFrame =
        GppTeeMarker(teeIndex < record->teeColours.size() ? &record->teeColours[teeIndex] : nullptr);
    int32_t mw = 0, mh = 0;
    GetImageSize(golfSet_, holeLine_->iconFrame, &mw, &mh);
    // Must precede GppSetFitted, which takes the indent off the room for the text.
    holeLine_->indentX = mw + 6;
    GppSetFitted(holeLine_, GppFormat("Hole %d  Par %d  %d", hole_->number, box.par, TeeDistance(box.distance)), 20);
    GppSetFitted(strokeLine_, GppFormat(" %s  stroke %d", unit_, box.strokeIndex), 14);
    GppSetFitted(back_, GppFormat("Back %d%s", Shown(hole_->toBack), unit_), 14);
    GppSetFitted(centre_, GppFormat("Centre %d%s", Shown(hole_->toCentre), unit_), 18);
    GppSetFitted(front_, GppFormat("Front %d%s", Shown(hole_->toFront), unit_), 14);

    // Holds back repainting while the rows are replaced; the Invalidate after the loop then covers
    // them together.
    list_->autoRepaint = false;
    list_->ClearRows();
    for (const GolfInfoRow& row : GolfInfoRows(*hole_, displayMetres_ != 0, unit_)) {
        list_->AddRow(row.text.c_str(), row.icon);
    }
    list_->autoRepaint = true;
    list_->Invalidate();
}

void GolfPlayPage::DrawStatus() {
    const int32_t W = width(), H = height();
    int32_t w13 = 0, h13 = 0, w76 = 0, h76 = 0;
    GetImageSize(gMenuImageSet, kGppCloseFrame, &w13, &h13);
    GetImageSize(gMenuImageSet, kGppStatusFrame, &w76, &h76);
    const int32_t a = W - w13 - w76;
    const int32_t top = H - h76;
    DrawImage(a - 1, top, gMenuImageSet, kGppStatusFrame);

    GpsFix current;
    if (receiver_ != nullptr) receiver_->GetFix(0, &current);
    const int32_t gpsFrame = std::clamp(current.satellitesUsed, 0, kGppMaxGpsFrame);
    int32_t gw = 0, gh = 0;
    GetImageSize(decoSet_, gpsFrame, &gw, &gh);
    DrawImage(a + 7, top, decoSet_, gpsFrame);

    // Without the shared state there is no battery to show.
    if (pgSharedState == nullptr) return;
    const int32_t battery = pgSharedState->batteryPercent.load();
    // For example, 75 gives frame 8, 74 and 50 give frame 7, 49 gives frame 6 and 24 gives frame
    // 5.
    const int32_t frame = battery > 74 ? 8 : battery >= 50 ? 7 : battery >= 25 ? 6 : 5;
    // The battery sits under the satellite picture. Below 15 percent it moves up one pixel and
    // gets a second picture: 12 percent draws frame 5, then frame 15 a little up and to the left.
    const int32_t y = top + gh + (battery > 14 ? 1 : 0);
    DrawImage(a + 8, y, decoSet_, frame);
    if (battery < 15) DrawImage(a + 4, y - 3, decoSet_, 15);
}

int32_t GolfPlayPage::OnPaint(const WndMsg& msg) {
    Page::OnPaint(msg);
    DrawImage(1, kGppBackdropY, golfSet_, kGolfBackdropFrame);
    // Filling while painting ties the figures to the repaint, so the repaint timer is what keeps
    // the distances current.
    Fill();
    DrawStatus();
    return 0;
}

int32_t GolfPlayPage::OnDestroy(const WndMsg& msg) {
    // Timers and hooks go before the base class takes the page down, so that no tick reaches a
    // destroyed page.
    StopTimer(kGolfRepaintTimer);
    StopTimer(kGolfGuardTimer);
    RemoveMessageHook(kGolfRepaintTimer, this, &GolfPlayPage::OnRepaintTimer, 0);
    RemoveMessageHook(kGolfGuardTimer, this, &GolfPlayPage::OnGuardTimer, 0);
    if (box_ != nullptr) {
        // The box is not destroyed here. Its hook is removed with the context value it was added
        // with, so that closing the box later does not call into a page that is gone.
        box_->RemoveMessageHook(MSG_DESTROY, this, &GolfPlayPage::OnBoxClosed, reinterpret_cast<intptr_t>(box_));
        box_ = nullptr;
    }
    return Page::OnDestroy(msg);
}

// Both timers restart from this moment, so steady tapping holds the guard off.
void GolfPlayPage::OnActivity() {
    if (guardOn_) {
        guardOn_ = false;
        guard_->Hide();
    }
    StartTimer(kGolfRepaintTimer, kGolfRepaintMs);
    StartTimer(kGolfGuardTimer, kGolfGuardAfterTapMs);
}

void GolfPlayPage::OnHoleOut() {
    GolfCourseRecord* record = nullptr;
    if (course_ == nullptr || course_->GetCourseRecord(&record) != 0) return;
    const int32_t current = course_->hole();
    // Holes are indexed from 0. With 18 holes, index 17 gives 18 >= 18 and ends the round; index 0
    // leads to "Hole2", as the next hole's number is its index plus one.
    const bool last = static_cast<size_t>(current) + 1 >= record->holes.size();
    const std::string text =
        last ? std::string("Finish Round !") : GppFormat("Hole Out !\nRestart at Hole%d.", current + 2);
    Hide();
    box_ = new MessageBoxPage(text.c_str(), 2, 0, gMessageBoxWidth);
    box_->Show();
    // The box's address travels as the hook's context, from which OnBoxClosed reads the answer.
    box_->AddMessageHook(MSG_DESTROY, this, &GolfPlayPage::OnBoxClosed, reinterpret_cast<intptr_t>(box_));
    // Keeps the guard from coming up behind the box; OnBoxAnswer starts its timer again through
    // OnActivity. The repaint timer runs on but skips a hidden page.
    StopTimer(kGolfGuardTimer);
}

void GolfPlayPage::OnBoxAnswer(int32_t answer) {
    // The box is being destroyed, so its pointer is dropped first; otherwise OnDestroy would try
    // to unhook from it when the round ends below.
    box_ = nullptr;
    GolfCourseRecord* record = nullptr;
    // An answer other than 1, or a record that cannot be read, resumes the same hole.
    if (answer == 1 && course_ != nullptr && course_->GetCourseRecord(&record) == 0) {
        const int32_t current = course_->hole();
        if (static_cast<size_t>(current) + 1 >= record->holes.size()) {
            // The round is over.
            Destroy();
            // Showing the page or restarting its timers after Destroy would act on a page already
            // taken down.
            return;
        }
        course_->SetHole(current + 1);
    }
    Show();
    OnActivity();
}

int32_t GolfPlayPage::OnRepaintTimer(void* page, const WndMsg&, intptr_t) {
    GolfPlayPage* self = GppSelf(page);
    // The check keeps the page hidden while the message box is up.
    if (self->IsShown()) self->Show();
    return 0;
}

int32_t GolfPlayPage::OnGuardTimer(void* page, const WndMsg&, intptr_t) {
    GolfPlayPage* self = GppSelf(page);
    // Further ticks change nothing while the guard is up.
    if (!self->guardOn_) {
        self->guardOn_ = true;
        self->guard_->Show();
    }
    return 0;
}

int32_t GolfPlayPage::OnBoxClosed(void* page, const WndMsg&, intptr_t box) {
    GppSelf(page)->OnBoxAnswer(reinterpret_cast<MessageBoxPage*>(box)->result);
    return 0;
}

void GolfPlayPage::OnTap(void* page, const char*, void*, intptr_t) { GppSelf(page)->OnActivity(); }

void GolfPlayPage::OnHoleOutClicked(void* page, const char*, void*, intptr_t) { GppSelf(page)->OnHoleOut(); }

}  // namespace nav
