// The navigation screen's parts over the map: the information bar, the
// lane bar, the warning panel and the junction picture, each drawn by its
// part from the screen's state.
#include <algorithm>
#include <string>

#include "nav/core/shared_state.h"
#include "nav/core/system_clock.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/plan/route_plan.h"
#include "nav/screens/map/junction/junction_view.h"
#include "nav/screens/map/navi_screen.h"
#include "nav/screens/map/widgets/info_fields.h"
#include "nav/screens/map/widgets/lane_bar.h"
#include "nav/screens/map/widgets/map_drawer.h"
#include "nav/screens/map/widgets/warning_panel.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/client_queue.h"
#include "nav/ui/font_mgr.h"
#include "nav/ui/toolkit.h"

namespace nav {

// Handed to the warning panel as its warnSet by WarningInputOf below; it holds -1 until a loaded
// set is stored here.
int32_t gWarnIconSet = -1;

namespace {

// Ignores the five date and time values it is given and reads the clock of the device, so the
// answer is the local time now and not a conversion of the caller's moment. It has the parameter
// list of the info bar's time callbacks and reports success every time.
bool ProgramLocalTime(int, int, int, int, int, int* hour, int* minute, int* weekDay) {
    SystemTime t;
    GetLocalTime(&t);
    *hour = t.hour;
    *minute = t.minute;
    *weekDay = t.dayOfWeek;
    return true;
}

// The text drawing of the junction pictures needs a context; the
// picture's surface is the only one that uses it.
TextContext gJunctionTextContext;

}  // namespace

// Gathers the caller's readings, the screen's options and the route state into one input, lets a
// temporary InfoBar draw from it, and then carries two results back out: the arrival text to this
// screen and the local time to the shared state.
void NaviScreen::DrawInfoFields(int32_t speedMetresPerHour, int32_t year, int32_t month, int32_t day,
                                int32_t hour, int32_t minute, int32_t satellites, int32_t battery,
                                int32_t heading, int32_t remainingDistance, uint32_t remainingTime) {
    InfoFieldsInput in;
    in.width = width();
    in.height = height();
    in.commonSet = gCommonImageSet;
    in.mapDecoSet = gMapDecoImageSet;
    for (int i = 0; i < kMapWidgetFonts; ++i) in.fonts[static_cast<size_t>(i)] = font(i);
    in.speedMetresPerHour = speedMetresPerHour;
    in.year = year;
    in.month = month;
    in.day = day;
    in.hour = hour;
    in.minute = minute;
    in.satellites = satellites;
    in.battery = battery;
    in.heading = heading;
    in.remainingDistance = remainingDistance;
    in.remainingTime = remainingTime;
    in.clockBox = options_.clockBox;
    in.distanceUnit = distanceUnit;
    in.remainingTimeBox = options_.remainingTime;
    in.clock12h = options_.twelveHour;
    in.hideAmPm = options_.noAmPm;
    // The client box: the route being driven is the external client's.
    in.clientActive =
        gAppRecord.features.clientQueues != 0 && pgClientQueue != nullptr && pgClientQueue->clientRouteActive();
    in.speeding = speeding;
    // The null check is folded into hasRoute, so wherever in.hasRoute is true below, engine_ may
    // be used without a second check.
    in.hasRoute = engine_ != nullptr && engine_->HasRoute();
    in.arrivalPhase = in.hasRoute ? engine_->GetArrivalPhase() : 0;
    // Without a shared state the bar is drawn for the day; ShowJunctionView settles the same case
    // the same way.
    in.night = pgSharedState != nullptr && pgSharedState->dayFlag.load() == 0;
    // The widget keeps the last valid link's text itself, so the bar asks
    // every time and gets the kept text while the link is not valid.
    in.linkValid = true;
    // UpdateRoadText fills roadText and roadTextLength for the width the bar offers, so it must
    // run before the string is built from them. The callback holds this screen's pointer and is
    // meant for use during the Draw call below.
    in.currentRoadText = [this](int widthLimit) {
        UpdateRoadText(widthLimit);
        return std::u16string(roadText.data(), roadTextLength);
    };
    in.drawStatusIcons = [this, satellites, battery](int x, int y) { DrawStatusIcons(satellites, battery, x, y); };
    const LinkLocalTimeFn atLink = localTimeAtLink;
    // Without a link lookup or a valid road link the vehicle callback stays unset;
    // programLocalTime is set in either case.
    if (atLink && roadLinkValid == 1) {
        // The link is copied, so the callback keeps asking about the link that was valid here even
        // if roadLink changes.
        const LinkRef link = roadLink;
        in.localTimeAtVehicle = [atLink, link](int y, int mo, int d, int h, int mi, int* lh, int* lm, int* wd) {
            return atLink(link, y, mo, d, h, mi, lh, lm, wd);
        };
    }
    in.programLocalTime = &ProgramLocalTime;
    // The destination's local time is looked up only if the box does not show the remaining time.
    // The test of hasRoute also covers the use of engine_ further down.
    if (atLink && in.hasRoute && !options_.remainingTime) {
        LinkRef destination{};
        bool found = false;
        // The final link is sought in order: the route plan, then the own route, then the first of
        // the engine's destination links. If none has one, the destination callback stays unset.
        const LinkRef* final = pgRoutePlan != nullptr ? pgRoutePlan->GetFinalLink() : nullptr;
        if (final == nullptr && pgOwnRoute != nullptr) final = pgOwnRoute->GetFinalLink();
        if (final != nullptr) {
            // Copied out of the plan, so the callback does not depend on the plan's pointer
            // staying valid.
            destination = *final;
            found = true;
        } else {
            const std::vector<LinkRef> links = engine_->GetDestinationLinks();
            if (!links.empty()) {
                destination = links.front();
                found = true;
            }
        }
        if (found) {
            in.localTimeAtDestination = [atLink, destination](int y, int mo, int d, int h, int mi, int* lh, int* lm,
                                                              int* wd) {
                return atLink(destination, y, mo, d, h, mi, lh, lm, wd);
            };
        }
    }
    in.texts = InfoTextsOfProgram();
    InfoBar bar;
    const InfoBar::LocalTime local = bar.Draw(drawer(), in);
    // Read after Draw, from the same bar, as the bar is built anew for each call and is gone when
    // this method returns.
    arrivalText = bar.arrivalText();
    // The time fields Draw returned are published for other users of the shared state; without a
    // shared state they are dropped.
    if (pgSharedState != nullptr) {
        pgSharedState->localHour = local.hour;
        pgSharedState->localMinute = local.minute;
        pgSharedState->localWeekDay = local.weekDay;
    }
}

// Builds the lane bar's input from the guidance values this screen keeps, then leaves all drawing
// to the free function of the same name.
void NaviScreen::DrawLaneBar() {
    LaneBarInput in;
    in.block.distance = laneDistance;
    in.block.rows = laneMode;
    in.block.lanes = laneCount;
    in.block.laneMasks = laneMasksA;
    in.block.recommended = laneMasksB;
    in.screenWidth = width();
    in.screenHeight = height();
    // Taken from the info bar's own layout for the same screen size, so the lane bar reckons with
    // the height the info bar really has.
    in.infoBarHeight = MakeInfoBarLayout(width(), height()).barHeight;
    in.switchedOff = options_.laneBarOff;
    in.truckEdition = options_.truckEdition;
    // Truck mode is the start-up choice, which may come while the screen
    // lives.
    in.truckMode =
        options_.truckEdition && pgSharedState != nullptr && pgSharedState->vehicleProfileSwitch.load() != 0;
    // Any guidance phase other than 0 counts as set.
    in.laneFlag = guidancePhase != 0;
    in.nextLinkBit = maneuvers[0].sideBit;
    // The qualifier is needed: inside this method the plain name finds the member, which takes no
    // arguments and hides the free function.
    nav::DrawLaneBar(drawer(), in);
}

namespace {

// Drawing and hit testing both get their input here, so a touch is judged against the same sizes,
// warning and route state that the panel is drawn from. A value that changes the panel's shape
// belongs here and not in one of the two callers.
WarningPanelInput WarningInputOf(const NaviScreen& s, const NaviScreenOptions& o, int32_t width, int32_t height,
                                 bool hasRoute) {
    WarningPanelInput in;
    in.screenWidth = width;
    in.screenHeight = height;
    in.margin = s.panelBottomMargin;
    in.font = s.boldFont;
    in.warnSet = gWarnIconSet;
    in.frameSet = gServiceIconSet;
    in.commonSet = gCommonImageSet;
    in.warningShown = s.warningShown;
    in.warningType = s.warningType;
    in.warningValue = s.warningValue;
    in.valueImperial = s.warningValueImperial != 0;
    in.cameraDistance = s.cameraDistance;
    in.restrictionActive = s.restrictionWarningShown;
    in.restrictionFlags = s.restrictionFlags;
    in.restrictionDistance = s.restrictionDistance;
    in.restrictionClass = s.restrictionClass;
    in.muted = s.warningMuted != 0;
    in.hasRoute = hasRoute;
    in.laneRows = s.laneMode;
    in.distanceUnit = s.distanceUnit;
    in.heightsInMetres = s.BridgeHeightsInMetres();
    in.truckEdition = o.truckEdition;
    return in;
}

}  // namespace

// The blink value goes through unchanged, while the two other integers count as true for any value
// but 0.
void NaviScreen::DrawWarningPanel(int blink, int showDistance, int both) {
    WarningPanelInput in =
        WarningInputOf(*this, options_, width(), height(), engine_ != nullptr && engine_->HasRoute());
    // The hit test does without the texts, so they are added here and not in WarningInputOf.
    in.texts = WarningTextsOfProgram();
    nav::DrawWarningPanel(drawer(), in, blink, showDistance != 0, both != 0);
}

// Changes nothing on the screen; it rebuilds the panel's input from the present state for each
// touch instead of remembering what was last drawn.
bool NaviScreen::HitTestWarningPanel(int32_t x, int32_t y, bool cameraActive, bool zoneMode) const {
    const WarningPanelInput in =
        WarningInputOf(*this, options_, width(), height(), engine_ != nullptr && engine_->HasRoute());
    return nav::HitTestWarningPanel(in, x, y, cameraActive, zoneMode);
}

// Returns 1 when the junction picture was copied to the screen and 0 when it was not.
int NaviScreen::ShowJunctionView() {
    // Only a view that is due or composed covers the map; state 0 means
    // the guidance has no view for the junction ahead, even while the
    // last sign is still kept.
    if (junctionState != kJunctionDue && junctionState != kJunctionShown) return 0;
    // The buffers are made on first need and again after a change of screen size, for example from
    // 480 to 800 wide. The old ones are freed first, and if new ones cannot be made the method
    // gives up with 0.
    if (gJunctionBitmap.width != width() || gJunctionBitmap.height != height()) {
        FreeJunctionViewBuffers();
        if (!CreateJunctionViewBuffers(width(), height(), &gJunctionTextContext)) return 0;
    }
    JunctionViewScreen screen;
    screen.folder = options_.junctionFolder;
    screen.normalFont = normalFont;
    screen.boldFont = boldFont;
    screen.day = pgSharedState == nullptr || pgSharedState->dayFlag.load() != 0;
    // The state goes in by address, so the call can move it on; a result of 0 leaves the screen's
    // pixels untouched.
    if (nav::ShowJunctionView(screen, junctionSign, &junctionState) == 0) return 0;
    // The last argument is the length of a row in bytes at two bytes a pixel: an 800 wide picture
    // gives 1600.
    CopyPixels(0, 0, 0, 0, gJunctionBitmap.width, gJunctionBitmap.height, gJunctionBitmap.pixels.data(),
               gJunctionBitmap.width * 2);
    return 1;
}

}  // namespace nav
