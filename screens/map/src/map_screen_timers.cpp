// The map screen's own timers and the warners' messages: automatic day and
// night, the camera alert with its chime, blink and re-arm, the
// restriction warning with its beep, the overspeed alarm, the traffic
// indicator and markers, the countdown alarm, the external-power box and
// the low-battery watch.
//
// Every hook here is added once with the window (or, for the warners'
// messages, once at the end of start-up) and removed with it; a timer is
// only ever started when its slot is free, so a repeated report never
// leaks a slot or runs a handler twice.
#include <algorithm>
#include <cmath>

#include "nav/core/app_messages.h"
#include "nav/core/shared_state.h"
#include "nav/platform/host_device.h"
#include "nav/platform/host_stand_in.h"
#include "nav/positioning/gps_receiver.h"
#include "nav/render/map_renderer.h"
#include "nav/render/marker_painter.h"
#include "nav/render/restriction_sign_painter.h"
#include "nav/render/route_line_painter.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/route.h"
#include "nav/screens/map/map_screen.h"
#include "nav/screens/map/map_screen_styles.h"
#include "nav/shell/host_services.h"
#include "nav/shell/platform_profile.h"
#include "nav/sound/voice_player.h"
#include "nav/text/units.h"
#include "nav/traffic/cam_beeper.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page.h"
#include "nav/ui/toolkit.h"
#include "nav/ui/widget_registry.h"
#include "nav/ui/wnd_mgr.h"
#include "nav/userdata/settings.h"

namespace nav {

namespace {

// Each number serves both as the type given to SetTimer and as the message type that is hooked.
// OnTimerHook switches on them together with the warners' messages, so all of them must differ.
constexpr uint32_t kDayNightTimer = 251;
constexpr uint32_t kWarningBlinkTimer = 254;
constexpr uint32_t kBeepTimer = 255;
constexpr uint32_t kTmcTimer = 294;
constexpr uint32_t kRestrictionTimer = 298;
constexpr uint32_t kPowerTimer = 312;
constexpr uint32_t kRearmTimer = 314;
constexpr uint32_t kCountdownTimer = 315;
constexpr uint32_t kOverspeedTimer = 317;

constexpr int32_t kDayNightMs = 300000;
constexpr int32_t kWarningBlinkMs = 1000;
constexpr int32_t kTmcMs = 5000;
constexpr int32_t kRestrictionMs = 6000;
// The short wait before the external-power box opens; WatchPower cancels it if power returns in
// the meantime.
constexpr int32_t kPowerMs = 250;
constexpr int32_t kRearmMs = 90000;
constexpr int32_t kCountdownMs = 60000;
constexpr int32_t kOverspeedMs = 200;

constexpr int32_t kOverspeedBeepPeriodMs = 10000;
// Below this speed (metres per hour) the restriction beep stays silent.
constexpr int32_t kRestrictionBeepSpeed = 10000;
constexpr int32_t kNearRestriction = 100;  // metres
constexpr int32_t kPowerBoxText = 54;
constexpr int32_t kCountdownNearText = 57;
constexpr int32_t kCountdownUpText = 58;
constexpr int32_t kPowerBoxTimeoutMs = 30000;
// Below this the host hears of the battery level while the box feature runs.
constexpr int32_t kPowerBoxLowBattery = 15;

void Busy(bool on) { Widget::ShowBusyIcon(on, gScreenWidth / 2, gScreenHeight / 2); }

// Tells the host about the power box: 1 and 0 when it opens, 0 and 1 when it closes with result 1,
// and 0 and 0 for any other result.
void BroadcastAcMessageBox(uint64_t wParam, int64_t lParam) {
    platform::SendHostMessage("*", platform::RegisterWindowMessage("AC_MESSAGE_BOX"), wParam, lParam);
}

// Classes 6 to 8 share one frame, and a class without a case of its own, such as 5, gets frame
// 150.
int32_t TmcMarkerFrame(int32_t eventClass) {
    switch (eventClass) {
        case 1: return 142;
        case 2: return 143;
        case 3: return 144;
        case 4: return 145;
        case 6:
        case 7:
        case 8: return 147;
        default: return 150;
    }
}

// The choices 0 to 4 mean 10 to 30 minutes in steps of five. Choice 2 has no case because it is
// the default of 20, which also covers unknown values.
int32_t CountdownLeadMinutes(uint8_t choice) {
    switch (choice) {
        case 0: return 10;
        case 1: return 15;
        case 3: return 25;
        case 4: return 30;
        default: return 20;
    }
}

}  // namespace

// ---- Services ----

void MapScreen::SetWarningServices(WarningServices services) { warnings_ = std::move(services); }

// A beeper handed in with the services comes before the global one. The result can still be null,
// so callers test it.
CamBeeper* MapScreen::Beeper() const { return warnings_.beeper != nullptr ? warnings_.beeper : pgCamBeeper; }

// Gives -1 when there is no voice player. The beep checks hold back on 0 and 1 only, so beeps
// still sound without a player.
int MapScreen::PlayingSequence() const {
    if (warnings_.playingSequence) return warnings_.playingSequence();
    return pgVoicePlayer != nullptr ? pgVoicePlayer->GetPlayingId() : -1;
}

// Reads the vehicle switch afresh on each call, so restriction messages that arrive after it is
// turned off are ignored even though their hooks are still in place.
bool MapScreen::RestrictionWarnings() const {
    return gAppRecord.features.truck != 0 && services_.state != nullptr &&
           services_.state->vehicleProfileSwitch.load() != 0;
}

// Without shared state the answer is day.
int MapScreen::dayState() const { return services_.state == nullptr || services_.state->dayFlag.load() != 0 ? 1 : 0; }

void MapScreen::StartTimer(int32_t* slot, uint32_t type, int32_t intervalMs) {
    // A slot of zero or more is a running timer. Starting it again changes nothing, so its period
    // still counts from the first start; code that wants a fresh period has to stop it first.
    if (*slot >= 0) return;
    *slot = SetTimer(type, intervalMs);
}

// Leaves the slot at -1 in every case, so it can be called for a timer that isn't running.
void MapScreen::StopTimer(int32_t* slot, uint32_t) {
    if (*slot >= 0) KillTimer(*slot);
    *slot = -1;
}

// ---- Window life ----

void MapScreen::InstallTimerHooks() {
    if (CamBeeper* b = Beeper()) b->SelectSound(Setting(Settings::kCameraSound) != 0 ? 1 : 0);
    for (uint32_t type : {kDayNightTimer, kWarningBlinkTimer, kBeepTimer, kRestrictionTimer, kRearmTimer,
                          kOverspeedTimer}) {
        AddMessageHook(type, this, &MapScreen::OnTimerHook, 0);
    }
    // Hook, marker painter and timer are all tied to the traffic feature. The painter is made once
    // and RemoveTimerHooks keeps it, so a second installation reuses it. The renderer receives a
    // plain pointer, so the screen must keep the painter alive while that is in use.
    if (gAppRecord.features.tmc) {
        AddMessageHook(kTmcTimer, this, &MapScreen::OnTimerHook, 0);
        if (!tmcMarkers_) {
            tmcMarkers_ = std::make_unique<MarkerPainter>();
            tmcMarkers_->SetImageSet(gMenuImageSet);
            if (ownRenderer->ready()) ownRenderer->AddPainter(tmcMarkers_.get(), 2);
        }
        StartTimer(&tmcTimer, kTmcTimer, kTmcMs);
    }
    // Only the hook is set here; WatchPower starts the timer once it finds external power off.
    if (gAppRecord.features.mapScreen399) AddMessageHook(kPowerTimer, this, &MapScreen::OnTimerHook, 0);
    if (gAppRecord.features.countdown) {
        AddMessageHook(kCountdownTimer, this, &MapScreen::OnTimerHook, 0);
        if (Setting(Settings::kTimerOn) != 0) StartTimer(&countdownTimer, kCountdownTimer, kCountdownMs);
    }
    // The program posts the device's waking to the root window.
    if (pgWidgetRegistry != nullptr && !resumeHook_) {
        pgWidgetRegistry->AddMsgHook(kMsgDeviceResumed, this, &MapScreen::OnDeviceResumedHook, 0);
        resumeHook_ = true;
    }
    StartTimer(&dayNightTimer, kDayNightTimer, kDayNightMs);
    // Day or night from the start, before the first timer.
    CheckDayNight();
}

void MapScreen::StartWarningHooks() {
    if (warningHooks_) return;
    warningHooks_ = true;
    for (uint32_t type : {kMsgCameraAlert, kMsgCameraAlertOver, kMsgCameraSpeeding}) {
        AddMessageHook(type, this, &MapScreen::OnTimerHook, 0);
    }
    // Comes after the hooks are in place, so that an alert raised by resuming finds its handler.
    if (warnings_.cameras != nullptr) warnings_.cameras->Resume(1, 1);
    if (RestrictionWarnings()) {
        AddMessageHook(kMsgRestrictionAhead, this, &MapScreen::OnTimerHook, 0);
        AddMessageHook(kMsgRestrictionEnded, this, &MapScreen::OnTimerHook, 0);
        if (warnings_.restrictions != nullptr) warnings_.restrictions->Resume(1);
    }
}

// Undoes InstallTimerHooks and StartWarningHooks together. The slots are reset to -1 and the hook
// flags cleared, so that both can run again for a new window. Hooks that depend on a feature are
// removed without asking whether they were added.
void MapScreen::RemoveTimerHooks() {
    StopTimer(&dayNightTimer, kDayNightTimer);
    StopTimer(&blinkPhaseTimer, kWarningBlinkTimer);
    StopTimer(&beepTimer, kBeepTimer);
    StopTimer(&restrictionTimer, kRestrictionTimer);
    StopTimer(&rearmTimer, kRearmTimer);
    StopTimer(&warningTimer, kOverspeedTimer);
    StopTimer(&tmcTimer, kTmcTimer);
    StopTimer(&powerTimer, kPowerTimer);
    StopTimer(&countdownTimer, kCountdownTimer);
    for (uint32_t type : {kDayNightTimer, kWarningBlinkTimer, kBeepTimer, kRestrictionTimer, kRearmTimer,
                          kOverspeedTimer, kTmcTimer, kPowerTimer, kCountdownTimer, kMsgCameraAlert,
                          kMsgCameraAlertOver, kMsgCameraSpeeding, kMsgRestrictionAhead, kMsgRestrictionEnded}) {
        RemoveMessageHook(type, this, &MapScreen::OnTimerHook, 0);
    }
    warningHooks_ = false;
    if (resumeHook_ && pgWidgetRegistry != nullptr) pgWidgetRegistry->RemoveMsgHook(kMsgDeviceResumed);
    resumeHook_ = false;
    // The boxes outlive the screen's window only for their own destroy: they
    // must not call back into a screen that is going.
    if (powerBox != nullptr) {
        // The last argument must be the same box pointer that was given when the hook was added.
        // The box is only let go here, not destroyed.
        powerBox->RemoveMessageHook(MSG_DESTROY, this, &MapScreen::OnPowerBoxHook, reinterpret_cast<intptr_t>(powerBox));
    }
    powerBox = nullptr;
    for (MessageBoxPage* box : countdownBoxes_) {
        box->RemoveMessageHook(MSG_DESTROY, this, &MapScreen::OnCountdownBoxHook, reinterpret_cast<intptr_t>(box));
    }
    countdownBoxes_.clear();
    CamBeeper* b = Beeper();
    // Several parts share the beeper, so it is stopped only when one of the repeating beeps was
    // started by this screen. The flags must be read before they are cleared below.
    if (b != nullptr && (overspeedBeepRunning || restrictionBeepRunning)) b->Stop();
    overspeedBeepRunning = false;
    restrictionBeepRunning = false;
}

// The single entry point for the timers and the warners' messages; user is the screen that added
// the hook. The camera messages carry a state in extra, cut to one byte. Returns 1 for a type it
// knows and 0 for any other.
int32_t MapScreen::OnTimerHook(void* user, const WndMsg& msg, intptr_t) {
    auto* s = static_cast<MapScreen*>(user);
    const auto extra = static_cast<uint8_t>(msg.extra);
    switch (msg.type) {
        case kDayNightTimer: s->CheckDayNight(); break;
        case kWarningBlinkTimer: s->OnWarningBlink(); break;
        case kBeepTimer: s->OnBeepTimer(); break;
        case kTmcTimer: s->OnTmcTimer(); break;
        case kRestrictionTimer: s->OnRestrictionTimer(); break;
        case kPowerTimer: s->OnExternalPowerTimer(); break;
        case kRearmTimer: s->OnCameraRearmTimer(); break;
        case kCountdownTimer: s->OnCountdownTick(); break;
        case kOverspeedTimer: s->OnOverspeedBlink(); break;
        case kMsgCameraAlert: s->OnCameraAlert(extra); break;
        case kMsgCameraAlertOver: s->OnCameraAlertEnd(extra); break;
        case kMsgCameraSpeeding: s->OnCameraAlertInfo(extra); break;
        case kMsgRestrictionAhead: s->OnRestrictionAlert(); break;
        case kMsgRestrictionEnded: s->OnRestrictionEnd(); break;
        default: return 0;
    }
    return 1;
}

// ---- Each position ----

void MapScreen::OnPositionTimers(bool /*dayNightChanged*/) {
    // The tracker reports a change of the sun once, to whichever of its
    // readers asks first (a drive's route request, a client's take-up),
    // and a change before this screen was shown to nobody: every position
    // compares the colours with the sun, a mere compare while they agree.
    CheckDayNight();
    WatchPower();
    // The distance is refreshed before the beep is considered. Calling UpdateAlertBeep at every
    // position also lets a chime that was held back by a voice prompt play at a later one.
    if (cameraAlertActive) {
        if (alertSource == 2 && warnings_.cameras != nullptr) {
            CameraAlert a;
            if (warnings_.cameras->GetAlert(&a)) cameraDistance = a.distance;
        }
        UpdateAlertBeep();
    }
    if (restrictionWarningShown != 0) {
        RestrictionAlert r;
        if (warnings_.restrictions != nullptr && warnings_.restrictions->GetWarning(&r)) {
            restrictionDistance = r.distance;
            // A distance of zero or less leaves the last type in place, so UpdateRestrictionBeep
            // goes on judging by the type seen on the approach.
            if (r.distance > 0) restrictionType = r.type;
        }
        UpdateRestrictionBeep();
    }
    CheckOverspeed();
}

// ---- Day and night ----

void MapScreen::CheckDayNight() {
    if (services_.settings == nullptr || services_.state == nullptr) return;
    // The top bit is masked off and the remaining seven must equal 2, the mode that follows the
    // sun. Both 0x02 and 0x82 pass.
    if ((Setting(Settings::kDisplayMode) & 0x7F) != 2) return;
    // Chosen by hand on the bar: the sun no longer decides.
    if (dayNightByHand) return;
    const uint8_t sun = gSunState.load() != 0 ? 1 : 0;
    // The usual way out: as long as flag and sun agree, nothing is saved, recoloured or redrawn.
    if (services_.state->dayFlag.load() == sun) return;
    Busy(true);
    services_.state->dayFlag.store(sun);
    services_.settings->SetDisplayMode(2, sun != 0);
    services_.settings->Save();
    // By day the user's chosen scheme is loaded; -1 is what SetColourScheme turns into the night
    // scheme.
    if (ownStyles != nullptr) ownStyles->SetColourScheme(sun != 0 ? Setting(Settings::kColourScheme) : -1);
    SetBacklightLevel(Setting(sun != 0 ? Settings::kDayBrightness : Settings::kNightBrightness));
    Refresh();
    Busy(false);
}

// ---- Camera alerts ----

void MapScreen::KillBeepTimer() {
    // The volume is put back to 100 only when a beep timer was in fact running; otherwise this
    // does nothing.
    if (beepTimer < 0) return;
    StopTimer(&beepTimer, kBeepTimer);
    if (CamBeeper* b = Beeper()) b->SetVolume(100);
}

// Starts a camera alert, or takes over a new one while another is active. The alert's details are
// copied into members, which the panel and the chime read later. If the warner has no alert to
// give, the previous details stay.
void MapScreen::OnCameraAlert(uint8_t overspeed) {
    alertSource = 2;
    overspeedState = overspeed;
    // With the setting at 1 the panel, its blinking and the view change are left out, but the
    // alert still becomes active and can chime.
    if (Setting(Settings::kCameraWarning) != 1) {
        warningShown = 1;
        warningBlinkPhase = 0;
        StartTimer(&blinkPhaseTimer, kWarningBlinkTimer, kWarningBlinkMs);
        UpdateViewCentre(false);
    }
    KillBeepTimer();
    cameraAlertActive = true;
    CameraAlert a;
    if (warnings_.cameras != nullptr && warnings_.cameras->GetAlert(&a)) {
        alertKind = a.kind;
        warningType = static_cast<int8_t>(a.kind);
        warningValue = a.value;
        warningValueImperial = a.unit;
        cameraDistance = a.distance;
        alertTone = a.tone;
        alertQuiet = a.quiet;
        // A quiet alert counts as already chimed, which keeps UpdateAlertBeep silent for it.
        chimeDone = a.quiet != 0 ? 1 : 0;
    }
    UpdateAlertBeep();
    // For these kinds a pending re-arm is cancelled, so the warner's repeats are not reset by the
    // timer started at the end of an earlier alert.
    if (alertKind == 3 || alertKind == 20 || alertKind == 21) StopTimer(&rearmTimer, kRearmTimer);
}

void MapScreen::UpdateAlertBeep() {
    // The restriction beep has priority over the chime, as both use the same beeper.
    if (!cameraAlertActive || warningMuted != 0 || restrictionBeepRunning) return;
    // A voice sequence of 0 or 1 delays the chime rather than dropping it: chimeDone stays 0 and
    // the next position tries again. A tone of 255 means no chime at all.
    const int playing = PlayingSequence();
    if (playing == 1 || alertTone == 255) return;
    if (playing == 0) return;
    if (chimeDone == 0) {
        if (CamBeeper* b = Beeper()) b->PlayPattern3(1);
        chimeDone = 1;
    }
}

// Any report lifts a mute and cancels the re-arm. A nonzero value starts the repeating beep at
// full volume; zero lets the cameras resume and stops that beep if it was running.
void MapScreen::OnCameraAlertInfo(uint8_t speeding) {
    speedingAtCamera = speeding;
    warningMuted = 0;
    StopTimer(&rearmTimer, kRearmTimer);
    CamBeeper* b = Beeper();
    if (speeding != 0) {
        if (b != nullptr) {
            b->SetVolume(100);
            b->PlayRepeated(kOverspeedBeepPeriodMs);
        }
        overspeedBeepRunning = true;
        return;
    }
    if (warnings_.cameras != nullptr) warnings_.cameras->Resume(0, 0);
    if (overspeedBeepRunning) {
        if (b != nullptr) b->Stop();
        overspeedBeepRunning = false;
    }
    // OnCameraAlertEnd leaves the panel up while the driver is still speeding, so it is taken down
    // here once neither reason remains.
    if (!cameraAlertActive) warningShown = 0;
}

// Ends the alert, but a driver still speeding at the camera keeps the panel and any mute until
// OnCameraAlertInfo reports zero.
void MapScreen::OnCameraAlertEnd(uint8_t overspeed) {
    overspeedState = overspeed;
    // Depends on overspeedState, so it has to follow the assignment above.
    UpdateOverspeedBeep();
    warningBlinkPhase = 0;
    if (speedingAtCamera == 0) warningShown = 0;
    StopTimer(&blinkPhaseTimer, kWarningBlinkTimer);
    cameraAlertActive = false;
    alertSource = 0;
    KillBeepTimer();
    if (warningMuted != 0 && speedingAtCamera == 0) warningMuted = 0;
    UpdateViewCentre(false);
    if (warnings_.cameras != nullptr) warnings_.cameras->Resume(0, 0);
    // After 90 seconds OnCameraRearmTimer resets the warner's repeats, unless a new speeding
    // report or one of the kinds 3, 20 and 21 cancels it first.
    if (speedingAtCamera != 0) StartTimer(&rearmTimer, kRearmTimer, kRearmMs);
}

// Sounds only when the state changes. State 2 is silent and is remembered as 0, so a 0 after it is
// silent too. Going from 1 to 0 plays the pattern with 1, and from 0 to 1 with 0.
void MapScreen::UpdateOverspeedBeep() {
    if (overspeedState == lastOverspeedState) return;
    if (overspeedState == 2) {
        lastOverspeedState = 0;
        return;
    }
    lastOverspeedState = overspeedState;
    if (CamBeeper* b = Beeper()) b->PlayPattern2(overspeedState == 0 ? 1 : 0);
}

void MapScreen::OnCameraRearmTimer() {
    // Stopped by hand so that it acts once per start, which also frees the slot for the next
    // alert.
    StopTimer(&rearmTimer, kRearmTimer);
    if (warnings_.cameras != nullptr) warnings_.cameras->ResetRepeats();
}

// Passes the warnings switch on to the warners. The restriction warner is left alone when the
// truck feature, the vehicle switch or the service itself is absent.
void MapScreen::FollowWarningsSwitch() {
    const bool restrictions = RestrictionWarnings() && warnings_.restrictions != nullptr;
    if (warningsOn != 0) {
        if (warnings_.cameras != nullptr) warnings_.cameras->Resume(1, 0);
        if (restrictions) warnings_.restrictions->Resume(0);
    } else {
        if (warnings_.cameras != nullptr) warnings_.cameras->Suppress(1);
        if (restrictions) warnings_.restrictions->Suppress(1);
    }
}

// The first tap mutes and acknowledges the warning; a tap while it is already muted suppresses the
// camera warner instead. The mute holds back the chime and both repeating beeps until one of the
// alert handlers clears it.
void MapScreen::OnWarningPanelTapped() {
    if (warningMuted != 0) {
        if (warnings_.cameras != nullptr) warnings_.cameras->Suppress(0);
        return;
    }
    warningMuted = 1;
    KillBeepTimer();
    if (warnings_.cameras != nullptr) warnings_.cameras->Acknowledge();
    if (speedingAtCamera != 0) {
        if (CamBeeper* b = Beeper()) b->Stop();
        overspeedBeepRunning = false;
    }
    Redraw();
}

void MapScreen::OnWarningBlink() {
    // Flips between 0 and 1 during an alert and otherwise rests at 0.
    warningBlinkPhase = cameraAlertActive ? 1 - warningBlinkPhase : 0;
    Redraw();
}

// ---- Restriction warnings ----

void MapScreen::RestartOverspeedBeep() {
    // The restriction beep takes the beeper away from the overspeed beep. This gives it back
    // afterwards, provided the driver is still speeding and has not muted the warning.
    if (speedingAtCamera == 0 || warningMuted != 0) return;
    if (CamBeeper* b = Beeper()) {
        b->SetVolume(100);
        b->PlayRepeated(kOverspeedBeepPeriodMs);
    }
    overspeedBeepRunning = true;
}

void MapScreen::StopRestrictionBeep() {
    // The flag shows whose beep is sounding. Without this test Stop would also cut off an
    // overspeed beep, since UpdateRestrictionBeep calls here at every position where no beep is
    // allowed.
    if (!restrictionBeepRunning) return;
    if (CamBeeper* b = Beeper()) b->Stop();
    restrictionBeepRunning = false;
}

// Shows the warning and copies its details for the panel and the beep. A later message for a
// restriction already shown runs the same way and refreshes them.
void MapScreen::OnRestrictionAlert() {
    if (!RestrictionWarnings()) return;
    restrictionWarningShown = 1;
    UpdateViewCentre(false);
    KillBeepTimer();
    RestrictionAlert r;
    if (warnings_.restrictions != nullptr && warnings_.restrictions->GetWarning(&r)) {
        restrictionCode = r.code;
        restrictionFlags = r.code;
        restrictionDistance = r.distance;
        restrictionLink = r.link;
        restrictionType = r.type;
    }
    // Applies below 100 metres: 99 starts the six seconds, 100 does not. The warner is suppressed
    // for that time and OnRestrictionTimer resumes it.
    if (restrictionDistance < kNearRestriction) {
        if (warnings_.restrictions != nullptr) warnings_.restrictions->Suppress(0);
        // A repeat while the timer runs keeps the one timer.
        StartTimer(&restrictionTimer, kRestrictionTimer, kRestrictionMs);
    }
    if (warnings_.restrictionPainter != nullptr) {
        warnings_.restrictionPainter->SetSelection(1, restrictionLink, restrictionCode, 0);
    }
}

void MapScreen::OnRestrictionTimer() {
    StopTimer(&restrictionTimer, kRestrictionTimer);
    if (restrictionBeepRunning) {
        StopRestrictionBeep();
        RestartOverspeedBeep();
    }
    if (warnings_.restrictions != nullptr) warnings_.restrictions->Resume(0);
}

// Decides afresh at every position whether the beep may sound and how fast. As soon as one
// condition fails, for example because the speed falls below 10 km/h or a voice prompt starts, the
// beep stops.
void MapScreen::UpdateRestrictionBeep() {
    const bool routed = engine() != nullptr && engine()->HasRoute();
    // Type 3 beeps with or without a route, type 4 only when there is none.
    const bool beepType = restrictionType == 3 || (restrictionType == 4 && !routed);
    const int playing = PlayingSequence();
    const bool allowed = beepType && restrictionWarningShown != 0 && warningMuted == 0 && restrictionBeepDone == 0 &&
                         playing != 1 && playing != 0 && matched.fix.speedMph >= kRestrictionBeepSpeed;
    if (!allowed) {
        StopRestrictionBeep();
        return;
    }
    int32_t interval = 0;
    int32_t period = 0;
    if (restrictionType == 4) {
        interval = 400;
        period = 1000;
    } else {
        // The gap shrinks with the distance: at 300 metres it is 2 * 350 = 700 ms. At 50 metres it
        // reaches 200 ms and stays there, as 40 metres would give 180.
        interval = std::max<int32_t>(200, 2 * (restrictionDistance + 50));
        period = 3000;
    }
    // PlayRepeated replaces whatever was repeating, so the overspeed beep no longer counts as
    // running; RestartOverspeedBeep brings it back later.
    overspeedBeepRunning = false;
    if (CamBeeper* b = Beeper()) b->PlayRepeated(interval);
    restrictionBeepRunning = true;
    // Calls at later positions find the slot taken, so the period runs from the first beep and is
    // not pushed back by each update.
    StartTimer(&beepTimer, kBeepTimer, period);
}

void MapScreen::OnBeepTimer() {
    if (!restrictionBeepRunning) return;
    // Marks this restriction as having had its beep, which keeps UpdateRestrictionBeep silent
    // until OnRestrictionEnd clears the mark.
    restrictionBeepDone = 1;
    StopRestrictionBeep();
}

void MapScreen::OnRestrictionEnd() {
    if (!RestrictionWarnings()) return;
    if (restrictionBeepRunning) {
        StopRestrictionBeep();
        // Runs before warningMuted is cleared below, so an overspeed beep the driver had muted
        // does not start again here.
        RestartOverspeedBeep();
    }
    KillBeepTimer();
    UpdateViewCentre(false);
    restrictionWarningShown = 0;
    warningMuted = 0;
    // Lets the next restriction beep again.
    restrictionBeepDone = 0;
    if (warnings_.restrictionPainter != nullptr) warnings_.restrictionPainter->SetSelection(0, LinkRef{}, 0, 0);
    if (warnings_.cameras != nullptr) warnings_.cameras->Resume(0, 0);
}

// ---- Overspeed ----

void MapScreen::CheckOverspeed() {
    // The speed is in metres per hour, so the division by 1000 below gives whole km/h with the
    // rest cut off: 50,900 counts as 50.
    const int32_t speed = matched.fix.speedMph;
    const uint8_t unit = Setting(Settings::kDistanceUnit);
    const bool imperial = unit == 1 || unit == 2;
    const int32_t L = speedLimit;
    int32_t limit = L;
    int32_t v = speed / 1000;
    // For units 1 and 2 both the limit and the speed are turned into mph, so that they are
    // compared in the same unit.
    if (imperial) {
        limit = KmhToMphStep5(L);
        v = static_cast<int32_t>(MetresToMiles(speed));
    }
    const int32_t tolerance = Setting(Settings::kRouteOptionB);
    const uint8_t before = speeding;
    // Level 2 is above limit plus tolerance, level 1 above the limit alone. With limit 50 and
    // tolerance 5, a speed of 56 gives 2, 55 gives 1 and 50 gives 0. A limit of 255 counts as none
    // and gives 0; with a tolerance of 0 level 2 is not reached.
    if (L != 255 && tolerance > 0 && limit + tolerance < v) {
        speeding = 2;
        // The alarm starts on entering level 2 only, so staying there does not repeat it. Falling
        // to a lower level arms it again.
        if (before < 2) {
            StopTimer(&warningTimer, kOverspeedTimer);
            warningBeeps = 0;
            StartTimer(&warningTimer, kOverspeedTimer, kOverspeedMs);
        }
    } else if (L != 255 && limit < v) {
        speeding = 1;
        StopTimer(&warningTimer, kOverspeedTimer);
        warningBeeps = 0;
    } else {
        speeding = 0;
        StopTimer(&warningTimer, kOverspeedTimer);
        warningBeeps = 0;
    }
}

// Sounds one alarm in 200 ms steps: the odd ticks 1 and 3 beep, and tick 4 stops the timer. That
// makes two beeps 400 ms apart.
void MapScreen::OnOverspeedBlink() {
    ++warningBeeps;
    if (warningBeeps % 2 == 1) {
        if (CamBeeper* b = Beeper()) b->PlayPattern1(1);
    }
    if (warningBeeps > 3) {
        warningBeeps = 0;
        StopTimer(&warningTimer, kOverspeedTimer);
    }
}

// ---- Traffic ----

void MapScreen::OnTmcTimer() {
    if (!gAppRecord.features.tmc || !tmc_ || warnings_.tmc == nullptr) return;
    std::vector<TmcEvent> shown;
    tmcMessageCount = warnings_.tmc->ActiveMessages(&shown);
    if (tmcMessageCount > 0) {
        tmc_->Show();
    } else {
        tmc_->Hide();
    }
    std::vector<MapMarker> markers;
    auto take = [&markers](const std::vector<TmcEvent>& events) {
        for (const TmcEvent& e : events) markers.push_back({e.point.x, e.point.y, TmcMarkerFrame(e.eventClass)});
    };
    bool onRoute = false;
    NaviEngine* e = engine();
    // On a route that has not reached arrival phase 2 only the events along it are marked, from
    // the current link on. Without such a route, or when none can be held, all active events are
    // marked.
    if (tmcMessageCount > 0 && e != nullptr && e->HasRoute() && e->GetArrivalPhase() != 2) {
        RouteHold hold(*e);
        if (hold.route() != nullptr) {
            std::vector<TmcEvent> events;
            warnings_.tmc->EventsOnRoute(*hold.route(), routeStatus.currentLinkIndex, &events);
            // Let go as soon as the events have been collected, so the route is not held while
            // markers are built.
            hold.Release();
            take(events);
            onRoute = !events.empty();
        } else {
            take(shown);
        }
    } else {
        take(shown);
    }
    // Has to come before the list is moved into tmcMarkerList below, as the move gives its buffer
    // away.
    if (tmcMarkers_) tmcMarkers_->SetMarkers(static_cast<int32_t>(markers.size()), markers.data());
    // A vehicle standing or crawling leaves the front frame in place for
    // long: the new markers need a frame of their own.
    if (OverlaysChanged()) RequestOverlayFrame();
    tmcMarkerList = std::move(markers);
    if (onRoute) {
        // The traffic source is woken only when events first appear on the route, not at every
        // tick while they remain.
        if (!tmcOnRoute) {
            tmcOnRoute = true;
            warnings_.tmc->Wake();
        }
        tmcFrame = 34;
    } else {
        tmcOnRoute = false;
        tmcFrame = 32;
    }
    // Two neighbouring frames are used together: 34 and 35 with events on the route, 32 and 33
    // without.
    tmc_->SetImage(gMapDecoImageSet, tmcFrame, tmcFrame + 1, 0);
    Redraw();
}

// ---- Countdown ----

void MapScreen::OnCountdownTick() {
    if (services_.state == nullptr) return;
    const uint16_t m = services_.state->countdownMinutes.load();
    // Zero means that the countdown has run out or was not set, and stopping here keeps the
    // unsigned minus one from wrapping to 65535.
    if (m == 0) return;
    const uint16_t left = static_cast<uint16_t>(m - 1);
    services_.state->countdownMinutes.store(left);
    if (clock_) clock_->SetMinutes(left);
    const int32_t lead = CountdownLeadMinutes(Setting(Settings::kTimerChoice));
    // With a lead of 20 minutes the step from 21 to 20 opens the first box. alarmShown then blocks
    // further ones until m is 1, when the time-up box opens whether or not the first was shown.
    if (left <= lead && (!alarmShown || m == 1)) OpenCountdownBox(m < 2);
    Redraw();
}

// Uses the shared state without a test, so the caller must have made sure that it is there, as
// OnCountdownTick does.
void MapScreen::OpenCountdownBox(bool timeUp) {
    WndMsg note;
    note.type = kMsgCountdownAlarm;
    note.windowId = 1;
    note.extra = 1;
    WmPostMessage(&note);
    alarmShown = true;
    // Counts the box as a page over the map; OnCountdownBoxHook reads this count to tell whether
    // another page is still open.
    services_.state->pagesOverMap.fetch_add(1);
    if (routePainter_) routePainter_->ResetRange();
    Hide();
    // Looked up before the box is created, so the page hidden is the one that was on top until now
    // and not the box.
    if (Page* top = GetTopPage()) top->Hide();
    MessageBoxPage* box = MessageBoxPage::ById(timeUp ? kCountdownUpText : kCountdownNearText, 1, 0, 0);
    box->Show();
    // A list, because the time-up box can open while the earlier one is still on screen; each
    // removes itself in its destroy hook.
    countdownBoxes_.push_back(box);
    box->AddMessageHook(MSG_DESTROY, this, &MapScreen::OnCountdownBoxHook, reinterpret_cast<intptr_t>(box));
}

int32_t MapScreen::OnCountdownBoxHook(void* user, const WndMsg&, intptr_t extra) {
    auto* s = static_cast<MapScreen*>(user);
    std::erase(s->countdownBoxes_, reinterpret_cast<MessageBoxPage*>(extra));
    SharedState* st = s->services_.state;
    if (st == nullptr) return 1;
    // Below 2 this box was the last page over the map, and OnPageClosed takes over. Otherwise the
    // count drops by one, the alarm message is posted with 0 and the page beneath is shown again.
    if (st->pagesOverMap.load() < 2) {
        s->OnPageClosed();
        return 1;
    }
    WndMsg note;
    note.type = kMsgCountdownAlarm;
    note.windowId = 1;
    note.extra = 0;
    WmPostMessage(&note);
    st->pagesOverMap.fetch_sub(1);
    if (Page* below = GetPageBelowTop()) below->Show();
    return 1;
}

// ---- External power and battery ----

void MapScreen::WatchPower() {
    const int32_t level = GetBatteryPercent();
    if (services_.state != nullptr) services_.state->batteryPercent.store(level);
    const bool box = gAppRecord.features.mapScreen399 != 0;
    if (IsExternalPowerOn() != 0) {
        if (box) {
            StopTimer(&powerTimer, kPowerTimer);
            if (powerBox != nullptr) {
                MessageBoxPage* b = powerBox;
                // Cleared before Destroy, whose destroy hook leads to OnPowerBoxClosed, so that
                // the member no longer points to a box on its way out.
                powerBox = nullptr;
                b->Destroy();
            }
            ReleaseKeptPowerBox();
            // Only the return of power clears this, so the box opens once per loss of power, even
            // after it has been closed.
            powerBoxShown = false;
            lowBatteryCount = 0;
        } else if (lowBatteryCount > 0) {
            lowBatteryCount = 0;
            if (!PageOpen()) Redraw();
        }
        return;
    }
    if (box) {
        if (!powerBoxShown && powerTimer < 0) StartTimer(&powerTimer, kPowerTimer, kPowerMs);
        if (level < kPowerBoxLowBattery) {
            ++lowBatteryCount;
            // Repeated at each position while the level is below 15, so the host keeps getting the
            // current value.
            BroadcastOemNotice(level);
        } else {
            lowBatteryCount = 0;
        }
        return;
    }
    const int32_t threshold = gAppRecord.battery.warning;
    if (level < threshold) {
        ++lowBatteryCount;
        // Equality, not "greater than", makes this redraw once, at the moment the count passes the
        // limit, and not at every later position.
        if (lowBatteryCount == kLowBatteryUpdates + 1 && !PageOpen()) Redraw();
    } else if (lowBatteryCount > 0) {
        lowBatteryCount = 0;
        if (!PageOpen()) Redraw();
    }
}

void MapScreen::OnExternalPowerTimer() {
    // Stopped at once so that one start opens at most one box.
    StopTimer(&powerTimer, kPowerTimer);
    if (powerBox != nullptr || powerBoxKept) return;
    Hide();
    if (services_.state != nullptr) services_.state->pagesOverMap.fetch_add(1);
    if (routePainter_) routePainter_->ResetRange();
    // Set before the box is shown, so WatchPower does not start the timer again while it is open
    // or after it is closed.
    powerBoxShown = true;
    BroadcastAcMessageBox(1, 0);
    powerBox = MessageBoxPage::ById(kPowerBoxText, 2, kPowerBoxTimeoutMs, gMessageBoxWidth);
    powerBox->Show();
    powerBox->AddMessageHook(MSG_DESTROY, this, &MapScreen::OnPowerBoxHook, reinterpret_cast<intptr_t>(powerBox));
}

int32_t MapScreen::OnPowerBoxHook(void* user, const WndMsg&, intptr_t extra) {
    static_cast<MapScreen*>(user)->OnPowerBoxClosed(reinterpret_cast<MessageBoxPage*>(extra));
    return 1;
}

void MapScreen::OnPowerBoxClosed(MessageBoxPage* box) {
    // WatchPower may have cleared the member already, so it is reset only if it still points to
    // this box.
    if (powerBox == box) powerBox = nullptr;
    if (box->result == 1) {
        BroadcastAcMessageBox(0, 1);
        BroadcastOemNotice(0);
        // The device would power off now; the map stays hidden and the box
        // counted until power or the device comes back.
        powerBoxKept = true;
        return;
    }
    BroadcastAcMessageBox(0, 0);
    // With fewer than two pages counted, the map comes back through OnPageClosed; otherwise
    // another page is still over it and only the count goes down.
    if (services_.state != nullptr && services_.state->pagesOverMap.load() < 2) {
        OnPageClosed();
    } else if (services_.state != nullptr) {
        services_.state->pagesOverMap.fetch_sub(1);
    }
}

// Gives back the page count that a box closed with result 1 had kept. Returning power and the
// device's waking both lead here, and clearing the flag first means that whichever comes second
// does nothing.
void MapScreen::ReleaseKeptPowerBox() {
    if (!powerBoxKept) return;
    powerBoxKept = false;
    if (services_.state != nullptr && services_.state->pagesOverMap.load() < 2) {
        OnPageClosed();
    } else if (services_.state != nullptr) {
        services_.state->pagesOverMap.fetch_sub(1);
    }
}

void MapScreen::OnDeviceResumed() { ReleaseKeptPowerBox(); }

int32_t MapScreen::OnDeviceResumedHook(void* user, const WndMsg&, intptr_t) {
    static_cast<MapScreen*>(user)->OnDeviceResumed();
    return 0;
}

// ---- Painting ----

void MapScreen::DrawWarningOverlay() {
    if (warningShown == 0 && restrictionWarningShown == 0) return;
    // One panel is drawn in a fixed order of preference: an active camera alert, then speeding at
    // a camera, then a restriction. While a camera alert is active, the restriction state is
    // passed along to its panel.
    if (cameraAlertActive) {
        DrawWarningPanel(warningBlinkPhase, 1, restrictionWarningShown);
    } else if (speedingAtCamera != 0) {
        // Replaces the type taken from the last alert, so the member no longer holds that alert's
        // kind once this has been drawn.
        warningType = 3;
        DrawWarningPanel(0, 0, 0);
    } else if (restrictionWarningShown != 0) {
        DrawWarningPanel(warningBlinkPhase, 1, 0);
    }
}

}  // namespace nav
