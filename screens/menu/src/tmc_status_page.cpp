/*
 * Shows what the traffic receiver is picking up and, where an RDS manager is present, lets the
 * user tune it. The constructor chooses one of two layouts by platform code: tuning buttons with a
 * station list, or a plain display of the GPS module's station. A timer then drives Refresh, which
 * reads the receiver's state and updates the widgets. The tuning buttons only send commands to the
 * manager, so their effect on the frequency appears with a later tick. Closing the page stores the
 * tuner's mode and frequency before all pages are popped.
 */
#include "nav/screens/menu/tmc_status_page.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "nav/core/sys_helpers.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text_table.h"
#include "nav/traffic/gps_tmc_link.h"
#include "nav/traffic/tuner_factory.h"
#include "nav/ui/image_button.h"
#include "nav/ui/list_page.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/text_button.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"
#include "nav/userdata/settings.h"

namespace nav {

namespace {

constexpr const char* kTsBold = "VERA_SANS_B";
constexpr const char* kTsNoFrequency = "-----";
constexpr int kTsApplyText = 60;
constexpr int32_t kTsCheckFrame = 51;
constexpr int32_t kTsCheckMarkFrame = 52;
constexpr int32_t kTsButtonFrame = 196;
constexpr int32_t kTsButtonPressedFrame = 204;

// The frequency is in tenths of a megahertz: 1017 gives 1017 / 10 = 101 and 1017 % 10 = 7, so
// "101.7MHz" followed by the tail. Negative values must be caught by the caller, since both parts
// would carry a minus sign.
std::string TsFrequencyText(int frequency, const char* tail) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%d.%dMHz%s", frequency / 10, frequency % 10, tail);
    return buf;
}

// "<MHz>    " and the provider's eight bytes, or "????" while either half
// of the name is missing. The name bytes are single-byte characters; a
// zero byte ends the name early.
std::u16string TsStationText(const RdsStationRec& rec) {
    std::u16string text;
    for (char c : TsFrequencyText(rec.frequency, "    ")) text.push_back(static_cast<char16_t>(c));
    // The halves start at bytes 0 and 4, and only those two bytes are tested. A name stored as
    // "AB", two zeros, "CD" passes the test but is shown as "AB", because the loop stops at the
    // first zero.
    if (rec.provider[0] != 0 && rec.provider[4] != 0) {
        for (uint8_t b : rec.provider) {
            if (b == 0) break;
            text.push_back(static_cast<char16_t>(b));
        }
    } else {
        text += u"????";
    }
    return text;
}

ListItem* TsRow(const std::u16string& text) {
    return new ListItem(text.data(), static_cast<int32_t>(text.size()));
}

ImageButton* TsTopButton(Widget* parent, int32_t x, int32_t w, int32_t h, int32_t font, const char* caption) {
    auto* b = MakeStandardButton(parent, x, 0, w, h, 3, font);
    b->SetText(caption, nullptr);
    return b;
}

}  // namespace

// Code 10 is not in the set, so this cannot be shortened to a range test.
bool IsTmcModulePlatform(int32_t platformCode) {
    return platformCode == 9 || platformCode == 11 || platformCode == 12;
}

TmcStatusPage::TmcStatusPage(Page* parent) : Page(parent, false, true) {
    ShowPageBusy(true);
    module_ = IsTmcModulePlatform(gPlatformCode);
    // Null on module platforms, and also when no manager exists. The RDS layout is still built in
    // the second case, with its tuning buttons disabled, so each use of rds_ needs a null check.
    rds_ = module_ ? nullptr : pgRDSMgr;
    if (module_) {
        BuildModuleLayout();
    } else {
        BuildRdsLayout();
    }
    BuildBottomButton();
    // Started after the layout, because Refresh uses frequency_ and list_ without checking them.
    // Until the first tick the label keeps its placeholder. A negative slot means no timer was
    // obtained; no hook is added then, and StopTimer has nothing to undo.
    timerSlot_ = SetTimer(kTmcStatusTimerMessage, kTmcStatusTimerMs);
    if (timerSlot_ >= 0) AddMessageHook(kTmcStatusTimerMessage, this, &TmcStatusPage::OnTimer, 0);
    ShowPageBusy(false);
}

TmcStatusPage::~TmcStatusPage() { StopTimer(); }

void TmcStatusPage::BuildRdsLayout() {
    const int32_t W = width(), H = height();
    const bool wide = W == 800;
    const int32_t bw = wide ? 122 : 72, bh = wide ? 50 : 34;
    const int32_t bigFont = wide ? 30 : 20, font = wide ? 24 : 14;

    // Two buttons sit at each edge with the frequency between them. At W = 800 and bw = 122 they
    // start at 0, 124, 552 and 676, and the label runs from 252 to 547. The index is also the
    // event's extra value, so the order must match the kSeekDown to kSeekUp cases in OnTopClicked.
    const int32_t xs[4] = {0, bw + 2, W - 2 * (bw + 2), W - (bw + 2)};
    const char* captions[4] = {"<<", "<", ">", ">>"};
    for (int i = 0; i < 4; ++i) {
        ImageButton* b = TsTopButton(this, xs[i], bw, bh, bigFont, captions[i]);
        b->AddEventHandler("clicked", this, &TmcStatusPage::OnTopClicked, i);
        b->SetEnabled(rds_ != nullptr);
        b->Show();
        AddChild(b);
        top_[static_cast<size_t>(i)] = b;
    }

    frequency_ = new TextLabel(this, 2 * (bw + 4), 0, W - 4 * (bw + 4) - 1, bh, kTsNoFrequency);
    frequency_->SetFont(kTsBold, bigFont, bigFont);
    frequency_->textColour = kBlack565;
    frequency_->backgroundColour = kWhite565;
    frequency_->Show();

    int32_t checkW = 0, checkH = 0;
    GetImageSize(gMenuImageSet, kTsCheckFrame, &checkW, &checkH);
    const int32_t checkY = bh + (wide ? 6 : 3);
    afCheck_ = new ImageButton(this, 8, checkY, checkW, checkH, gMenuImageSet, 0, true);
    afCheck_->SetImages(kTsCheckFrame, kTsCheckFrame, kTsCheckFrame, kTsCheckFrame);
    afCheck_->SetSelectedMark(kTsCheckMarkFrame, -1, -1);
    afCheck_->AddEventHandler("clicked", this, &TmcStatusPage::OnAfClicked, 0);
    afCheck_->Show();
    AddChild(afCheck_);

    // The caption and the check box act as one switch: they share a handler, and their selected
    // and enabled states are set in pairs.
    afButton_ = wide ? new TextButton(this, 66, checkY + 10, 110, 30, "AF", true)
                     : new TextButton(this, 46, checkY + 4, 70, 20, "AF", true);
    afButton_->SetFont(kTsBold, font, font);
    afButton_->selectedCaptionColour = kBlue565;
    afButton_->AddEventHandler("clicked", this, &TmcStatusPage::OnAfClicked, 0);
    afButton_->Show();
    AddChild(afButton_);

    RdsStatus status;
    if (rds_ != nullptr) rds_->CopyStatus(&status);
    // Without a manager nothing fills the status, so its state must not decide the tick.
    const bool automatic = rds_ != nullptr && status.state != kRdsManual;
    afCheck_->SetSelected(automatic);
    afButton_->SetSelected(automatic);
    afCheck_->SetEnabled(rds_ != nullptr);
    afButton_->SetEnabled(rds_ != nullptr);

    const int32_t packetY = checkY + (wide ? 10 : 0);
    packets_ = new TextLabel(this, W / 3, packetY, W - 2 * (W / 3) - 1, 30, static_cast<const char*>(nullptr));
    packets_->SetFont(kTsBold, font, font);
    packets_->textColour = kBlack565;
    packets_->backgroundColour = kWhite565;
    packets_->Show();

    if (wide) {
        // At a width of 800 the list starts at 66 + 50 + 4 = 120 and ends at 420.
        list_ = new RichList(this, 0, packetY + bh + 4, W, 300, gMenuImageSet, 4, 0, false, true);
        list_->rowHeight = 70;
    } else {
        // A 240-line screen has no room for 170 lines under the buttons:
        // the list ends above the bottom button, the page's only way out.
        const int32_t room = H - gUiRowHeight(H) - 70;
        // With a 36-pixel bottom row on a 240-line screen, room is 240 - 36 - 70 = 134, so the
        // list gets 134 lines instead of 170.
        list_ = new RichList(this, 0, 70, W, std::min(H == 234 ? 132 : 170, room), gMenuImageSet, 4, 0, false, true);
        list_->rowHeight = H == 234 ? 30 : 37;
    }
    list_->SetFontSize(font, font);
    list_->AddEventHandler("item_selected", this, &TmcStatusPage::OnStationSelected, 0);
    list_->Show();
    AddChild(list_);
}

// Creates no tuning buttons, AF switch or packet label, so code that touches those must stay on
// the RDS path. The list gets no selection handler because the module is only displayed here.
void TmcStatusPage::BuildModuleLayout() {
    const int32_t W = width();
    const bool wide = W == 800;
    const int32_t bigFont = wide ? 30 : 20, font = wide ? 24 : 14;

    frequency_ = new TextLabel(this, 0, 0, W, wide ? 50 : 34, kTsNoFrequency);
    frequency_->SetFont(kTsBold, bigFont, bigFont);
    frequency_->textColour = kBlack565;
    frequency_->backgroundColour = kWhite565;
    frequency_->Show();

    const int32_t listY = wide ? 56 : 38;
    const int32_t room = height() - gUiRowHeight(height()) - listY;
    list_ = new RichList(this, 0, listY, W, std::min(wide ? 370 : 200, room), gMenuImageSet, 5, 0, false, true);
    list_->rowHeight = wide ? 72 : 37;
    list_->SetFontSize(font, font);
    list_->Show();
    AddChild(list_);
}

void TmcStatusPage::BuildBottomButton() {
    const int32_t W = width(), H = height();
    const int32_t rowH = gUiRowHeight(H);
    bottom_ = MakeStandardButton(this, 1, H - rowH, W - 2, rowH, 2, W == 800 ? 24 : 14);
    bottom_->SetText(GetText(kTsApplyText), nullptr);
    bottom_->AddEventHandler("clicked", this, &TmcStatusPage::OnBottomClicked, 0);
    bottom_->Show();
    AddChild(bottom_);
}

void TmcStatusPage::SetFrequencyText(const char* text) {
    // Every 500 ms: repaint only what changed.
    const std::u16string wanted = Utf8ToControlText(text);
    if (frequency_->text() != wanted) frequency_->SetText(text, nullptr);
}

void TmcStatusPage::Refresh() {
    if (module_) {
        RefreshModule();
    } else {
        RefreshRds();
    }
}

// Keeps shown_ and the list rows parallel: entry n of shown_ describes row n. Stations are added
// or updated here but not removed, so one that fades out keeps its row and the numbering stays
// stable for OnStationSelected.
void TmcStatusPage::RefreshRds() {
    if (rds_ == nullptr) {
        SetFrequencyText(kTsNoFrequency);
        return;
    }
    // One consistent copy: the reader thread grows and reorders the
    // tables while the page reads them.
    RdsStatus status;
    rds_->CopyStatus(&status);
    // The temporary string lives until the end of this statement, so the pointer stays valid for
    // the whole call.
    SetFrequencyText(status.busy ? kTsNoFrequency : TsFrequencyText(status.current.frequency, "").c_str());

    char packets[64];
    std::snprintf(packets, sizeof packets, "# of TMC packet : %d", static_cast<int>(status.userGroups));
    if (packets_->text() != Utf8ToControlText(packets)) packets_->SetText(packets, nullptr);

    // Taken once, so that all stations in this pass are judged against the same moment.
    const uint32_t now = GetUnixTime(nullptr);
    list_->SetAutoRepaint(false);
    for (const RdsStationRec& rec : status.stations) {
        // A listed station that fails this test is skipped as well: its row stays, but its record
        // is not updated.
        if (!rds_->IsReceptionCurrent(now, rec) || !rds_->IsServiceAccepted(rec.country(), rec.ltn())) continue;
        // A station is identified by frequency and pi together, so the same pi on two frequencies
        // gets two rows.
        const auto at = std::find_if(shown_.begin(), shown_.end(), [&rec](const RdsStationRec& s) {
            return s.frequency == rec.frequency && s.pi == rec.pi;
        });
        if (at == shown_.end()) {
            list_->AddItem(TsRow(TsStationText(rec)));
            shown_.push_back(rec);
            continue;
        }
        // The row text is made of the frequency and the provider name. The frequency already
        // matched, so only a changed name calls for a new row; the record itself is replaced
        // either way.
        if (std::memcmp(at->provider, rec.provider, sizeof rec.provider) != 0) {
            list_->SetItem(static_cast<int32_t>(at - shown_.begin()), TsRow(TsStationText(rec)));
        }
        *at = rec;
    }
    list_->SetAutoRepaint(true);
}

void TmcStatusPage::RefreshModule() {
    const int frequency = GetGpsTmcFrequency();
    // A negative value means there is no frequency to show; zero would appear as "0.0MHz".
    SetFrequencyText(frequency < 0 ? kTsNoFrequency : TsFrequencyText(frequency, "").c_str());
    list_->SetAutoRepaint(false);
    list_->Clear();
    list_->AddItem(new ListItem(FormatGpsTmcStation().c_str()));
    list_->SetAutoRepaint(true);
}

// Writes the settings only when something worth keeping has changed. In automatic mode the stored
// frequency is written back as it was, so the last manual choice survives. Stored manual 1017 with
// the tuner now manual at 985 saves 985; stored automatic with the tuner still automatic returns
// early, whatever the frequency.
void TmcStatusPage::SaveManualTuning() {
    if (rds_ == nullptr || pgSettings == nullptr) return;
    RdsStatus status;
    rds_->CopyStatus(&status);
    const bool active = status.state != kRdsManual;
    // While the tuner is busy a fixed frequency stands in for the current one.
    const uint16_t frequency = status.busy ? kTmcBusyManualFrequency : status.current.frequency;
    const bool storedManual = pgSettings->TunerManual() != 0;
    const uint16_t storedFrequency = pgSettings->TunerFrequency();
    // The two flags have opposite senses, one meaning manual and the other automatic, so equal
    // values mean that the stored mode is out of date.
    const bool flagDiffers = storedManual == active;
    if (!flagDiffers && (active || storedFrequency == frequency)) return;
    pgSettings->SetTuner(active ? 0 : 1, active ? storedFrequency : frequency);
    pgSettings->Save();
}

void TmcStatusPage::Close() {
    ShowPageBusy(true);
    // Has to come before the pops, which take this page down along with the others.
    if (!module_) SaveManualTuning();
    while (GetPageCount() > 0) PopPage();
    ShowPageBusy(false);
}

// Runs from both OnDestroy and the destructor. Setting the slot to -1 makes the second call do
// nothing, so the timer and its hook are released once.
void TmcStatusPage::StopTimer() {
    if (timerSlot_ < 0) return;
    KillTimer(timerSlot_);
    RemoveMessageHook(kTmcStatusTimerMessage, this, &TmcStatusPage::OnTimer, 0);
    timerSlot_ = -1;
}

int32_t TmcStatusPage::OnDestroy(const WndMsg& msg) {
    // Stopped before the base class tears the page down, so that no tick reaches widgets that are
    // gone.
    StopTimer();
    return Page::OnDestroy(msg);
}

int32_t TmcStatusPage::OnTimer(void* page, const WndMsg&, intptr_t) {
    static_cast<TmcStatusPage*>(page)->Refresh();
    return 0;
}

void TmcStatusPage::OnTopClicked(void* page, const char*, void*, intptr_t extra) {
    RDSMgr* rds = static_cast<TmcStatusPage*>(page)->rds_;
    if (rds == nullptr) return;
    switch (extra) {
        case kSeekDown: rds->SeekDown(); break;
        case kStepDown: rds->StepFrequencyDown(); break;
        case kStepUp: rds->StepFrequencyUp(); break;
        case kSeekUp: rds->SeekUp(); break;
        default: break;
    }
}

void TmcStatusPage::OnAfClicked(void* page, const char*, void*, intptr_t) {
    auto* self = static_cast<TmcStatusPage*>(page);
    if (self->rds_ == nullptr) return;
    RdsStatus status;
    self->rds_->CopyStatus(&status);
    // The new state is the opposite of what the manager reports, not of what the button shows.
    // Refresh does not touch the two AF widgets, so they are updated here.
    const bool on = status.state == kRdsManual;
    self->rds_->SetActive(on);
    self->afCheck_->SetSelected(on);
    self->afButton_->SetSelected(on);
}

void TmcStatusPage::OnStationSelected(void* page, const char*, void*, intptr_t) {
    auto* self = static_cast<TmcStatusPage*>(page);
    const int32_t index = self->list_->selected;
    // The row is looked up in shown_ rather than in the manager's own table, which may have been
    // reordered since the row was drawn. The range check also covers a list without a selection.
    if (self->rds_ == nullptr || index < 0 || index >= static_cast<int32_t>(self->shown_.size())) return;
    self->rds_->SetFrequency(self->shown_[static_cast<size_t>(index)].frequency);
}

void TmcStatusPage::OnBottomClicked(void* page, const char*, void*, intptr_t) {
    static_cast<TmcStatusPage*>(page)->Close();
}

}  // namespace nav
