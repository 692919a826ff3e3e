// The application's window-message types (200 and above; 0 to 16 belong
// to the toolkit). Workers post them to the window that asked; the page
// that hooked the type handles it on the user-interface thread. Widget
// timers use types of their own screen's choosing from 250 to 318, so a
// timer type may equal one below within that screen only.
#pragma once

#include <cstdint>

namespace nav {

// The positioning thread handled a fix (to the window that set the event).
inline constexpr uint32_t kMsgPositionUpdate = 201;
// The route worker: a result (payload: the Route, which the receiver then
// owns) and progress (payload: percent).
inline constexpr uint32_t kMsgRouteCalculated = 210;
inline constexpr uint32_t kMsgRouteProgress = 211;
// Route results for the map screen: off-route recalculation, a resumed
// route or the next plan leg, a reroute after the restriction question.
inline constexpr uint32_t kMsgOffRouteCalculated = 212;
inline constexpr uint32_t kMsgNextLegCalculated = 213;
inline constexpr uint32_t kMsgRestrictionRerouteCalculated = 215;
// One leg of an own route resumed from the main menu.
inline constexpr uint32_t kMsgOwnRouteLegCalculated = 214;
// The headless drive's route to its destination.
inline constexpr uint32_t kMsgDestinationRoute = 242;
// Every type the route worker is asked to answer with; a new one belongs
// here, or its Route leaks whenever its window goes first.
inline constexpr uint32_t kRouteResultTypes[] = {kMsgRouteCalculated,       kMsgOffRouteCalculated,
                                                 kMsgNextLegCalculated,     kMsgRestrictionRerouteCalculated,
                                                 kMsgOwnRouteLegCalculated, kMsgDestinationRoute};
// The navigation engine finished a tracking pass (route position).
inline constexpr uint32_t kMsgRoutePositionUpdate = 220;
// The speed-camera warner: alert, alert over, and the section-control
// state (extra 1 a section entered, 0 left).
inline constexpr uint32_t kMsgCameraAlert = 230;
inline constexpr uint32_t kMsgCameraAlertOver = 231;
inline constexpr uint32_t kMsgCameraSpeeding = 232;
// The restriction warner: a restriction ahead, and its end.
inline constexpr uint32_t kMsgRestrictionAhead = 234;
inline constexpr uint32_t kMsgRestrictionEnded = 235;
// The device woke from suspend (to the root window; screens hook it
// globally).
inline constexpr uint32_t kMsgDeviceResumed = 236;
// The GPS status page's worker; the data-file check's progress.
inline constexpr uint32_t kMsgGpsStatus = 260;
inline constexpr uint32_t kMsgDataCheckProgress = 261;
// The renderer drew a frame (extra: frame index 0 or 1).
inline constexpr uint32_t kMsgFrameRendered = 270;
// The countdown alarm opened (extra 1) or closed over another page (0).
inline constexpr uint32_t kMsgCountdownAlarm = 275;
// A message box timed out.
inline constexpr uint32_t kMsgBoxTimeout = 290;

// The constant's name for a type above, else null.
constexpr const char* AppMessageName(uint32_t type) {
    switch (type) {
    case kMsgPositionUpdate: return "kMsgPositionUpdate";
    case kMsgRouteCalculated: return "kMsgRouteCalculated";
    case kMsgRouteProgress: return "kMsgRouteProgress";
    case kMsgOffRouteCalculated: return "kMsgOffRouteCalculated";
    case kMsgNextLegCalculated: return "kMsgNextLegCalculated";
    case kMsgRestrictionRerouteCalculated: return "kMsgRestrictionRerouteCalculated";
    case kMsgOwnRouteLegCalculated: return "kMsgOwnRouteLegCalculated";
    case kMsgDestinationRoute: return "kMsgDestinationRoute";
    case kMsgRoutePositionUpdate: return "kMsgRoutePositionUpdate";
    case kMsgCameraAlert: return "kMsgCameraAlert";
    case kMsgCameraAlertOver: return "kMsgCameraAlertOver";
    case kMsgCameraSpeeding: return "kMsgCameraSpeeding";
    case kMsgRestrictionAhead: return "kMsgRestrictionAhead";
    case kMsgRestrictionEnded: return "kMsgRestrictionEnded";
    case kMsgDeviceResumed: return "kMsgDeviceResumed";
    case kMsgGpsStatus: return "kMsgGpsStatus";
    case kMsgDataCheckProgress: return "kMsgDataCheckProgress";
    case kMsgFrameRendered: return "kMsgFrameRendered";
    case kMsgCountdownAlarm: return "kMsgCountdownAlarm";
    case kMsgBoxTimeout: return "kMsgBoxTimeout";
    default: return nullptr;
    }
}

}  // namespace nav
