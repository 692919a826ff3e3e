/*
 * Shows the current route and the alternative as two buttons with distance and time below a small
 * map, and acts on the button pressed. The constructor lays out the controls and then fills them
 * from the engine. A press goes to OnChoose, which can make the alternative the engine's route and
 * then closes all open pages. The destructor drops the remaining alternative and starts guidance,
 * so this also happens when the page closes without a choice. Engine, settings, plan and database
 * come from the shared route page services and are checked for null before use.
 */
#include "nav/screens/route/route_totals_page.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "nav/core/shared_state.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_view.h"
#include "nav/render/draw_styles.h"
#include "nav/render/map_renderer.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/plan/recent_lists.h"
#include "nav/routing/plan/route_plan.h"
#include "nav/routing/route.h"
#include "nav/routing/route_request.h"
#include "nav/screens/route/mini_map.h"
#include "nav/screens/route/route_services.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/text/units.h"
#include "nav/ui/image_button.h"
#include "nav/ui/list_page.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"
#include "nav/userdata/settings.h"

namespace nav {

namespace {
namespace route_totals {

constexpr int32_t kTitleFrame = 63;
constexpr int32_t kCloseFrame = 13;
constexpr int32_t kMilesText = 123;
constexpr uint16_t kYellow565 = 0xFFE0;
constexpr int64_t kWholeFrom = 100;

const RoutePageServices& Services() { return GetRoutePageServices(); }

bool VehicleMode() {
    const SharedState* state = Services().state;
    return state != nullptr && state->vehicleProfileSwitch.load() != 0;
}

uint8_t DistanceUnit() {
    const Settings* settings = Services().settings;
    return settings != nullptr ? settings->Main(23) : 0;
}

std::string TextOf(const char* t) { return t != nullptr ? t : ""; }

RouteTotalsPage* Self(void* user) { return static_cast<RouteTotalsPage*>(user); }

// The event's last argument is the number given at AddEventHandler, kKeepCurrent or
// kTakeAlternative, so one handler serves both buttons.
void OnChooseClicked(void* user, const char*, void*, intptr_t button) {
    Self(user)->OnChoose(static_cast<int32_t>(button));
}

ImageButton* ChoiceButton(Page* page, int32_t x, int32_t y, int32_t w, int32_t h, int32_t font, uint16_t colour) {
    auto* b = new ImageButton(page, x, y, w, h, gMenuImageSet, 2, true);
    b->SetImages(196, 204, 196, 196);
    b->SetTextColours(kBlack565, kBlack565, kBlack565, kBlack565);
    b->SetFont("VERA_SANS_B", font, font);
    b->captionColours[ImageButton::kNormal] = colour;
    b->captionColours[ImageButton::kPressed] = kBlue565;
    b->captionColours[ImageButton::kFocused] = colour;
    b->captionColours[ImageButton::kDisabled] = kGrey565;
    b->backgroundColour = kWhite565;
    return b;
}

}  // namespace route_totals
}  // namespace

namespace rt = route_totals;

// Builds a text such as 12.3 Km/01:05. Units 1 and 2 give miles, other values kilometres; from 100
// upwards the tenths are left out. Distances are cut, not rounded: 99,999 m reads 99.9. Negative
// input counts as 0.
std::string RouteTotalsPage::FormatCaption(int64_t metres, int64_t seconds, uint8_t distanceUnit,
                                           const std::string& decimalSeparator, const std::string& milesText) {
    metres = std::max<int64_t>(metres, 0);
    // The time moves up to the next full minute, even from an exact one: 0 s gives 00:01, 3,599 s
    // gives 60 minutes and so 01:00, and 3,600 s gives 01:01.
    const int64_t minutes = std::max<int64_t>(seconds, 0) / 60 + 1;
    const int64_t hours = minutes / 60;
    const int64_t minute = minutes % 60;
    const char* sep = decimalSeparator.c_str();
    char text[160];
    if (distanceUnit == 1 || distanceUnit == 2) {
        const double miles = MetresToMiles(static_cast<double>(metres));
        if (miles >= static_cast<double>(rt::kWholeFrom)) {
            std::snprintf(text, sizeof text, "%" PRId64 " %s/%02" PRId64 ":%02" PRId64, static_cast<int64_t>(miles),
                          milesText.c_str(), hours, minute);
        } else {
            // Tenths in one step: whole + (miles - whole) x 10 reads some
            // values a tenth low.
            const int64_t tenths = static_cast<int64_t>(miles * 10.0 + 1e-9);
            std::snprintf(text, sizeof text, "%" PRId64 "%s%" PRId64 " %s/%02" PRId64 ":%02" PRId64, tenths / 10, sep,
                          tenths % 10, milesText.c_str(), hours, minute);
        }
        return text;
    }
    const int64_t km = metres / 1000;
    if (km >= rt::kWholeFrom) {
        std::snprintf(text, sizeof text, "%" PRId64 " km/%02" PRId64 ":%02" PRId64, km, hours, minute);
    } else {
        // In whole metres: metres x 0.001 would read 2300 m as 2.2.
        std::snprintf(text, sizeof text, "%" PRId64 "%s%" PRId64 " Km/%02" PRId64 ":%02" PRId64, km, sep,
                      (metres % 1000) / 100, hours, minute);
    }
    return text;
}

RouteTotalsPage::RouteTotalsPage(Widget* parent, const char16_t* title, int32_t length) : Page(parent, true, true) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    // BuildLayout must come before Fill, which writes into the buttons created there.
    BuildLayout(title, length);
    Fill();
    ShowBusyIcon(false, -1, -1);
}

RouteTotalsPage::~RouteTotalsPage() {
    PageReport(std::string("totals choose=") + choice_);
    // After the second button the alternative has become the route and
    // nothing is left to drop; otherwise the current route stays.
    if (NaviEngine* engine = rt::Services().engine) {
        engine->DropAlternativeRoute();
        engine->StartGuidance();
    }
}

int32_t RouteTotalsPage::OnPaint(const WndMsg& msg) {
    Page::OnPaint(msg);
    DrawSkinFrame(this, 5);
    return 0;
}

void RouteTotalsPage::BuildLayout(const char16_t* title, int32_t length) {
    const int32_t W = width(), H = height();
    const int32_t font = W == 800 ? 24 : 14;
    int32_t frameW = 0, frameH = 0;
    GetImageSize(gMenuImageSet, rt::kTitleFrame, &frameW, &frameH);
    titleLabel_ =
        new TextLabel(this, 1, 1, W - 2, frameH, title != nullptr ? title : u"", title != nullptr ? length : 0);
    titleLabel_->SetFont("VERA_SANS_B", font, font);
    titleLabel_->align = 1;
    titleLabel_->textColour = kWhite565;
    titleLabel_->backgroundColour = kBlack565;
    titleLabel_->Show();

    const int32_t rowH = gUiRowHeight != nullptr ? gUiRowHeight(H) : 34;
    int32_t closeW = 0, closeH = 0;
    GetImageSize(gMenuImageSet, rt::kCloseFrame, &closeW, &closeH);
    // The three pixels are the left margin, the gap between the buttons and one more before the
    // space of closeW that stays free on the right. With W 480 and closeW 50 each button gets (480
    // - 53) / 2 = 213.
    int32_t firstW = (W - closeW - 3) / 2;
    int32_t secondW = firstW;
    // At width 320 fixed widths replace the even split: 1 + 127 + 1 + 143 = 272, which leaves 48
    // pixels on the right.
    if (W == 320) {
        firstW = 127;
        secondW = 143;
    }
    const int32_t y = H - rowH;
    currentButton_ = rt::ChoiceButton(this, 1, y, firstW, rowH, font, kRed565);
    alternativeButton_ = rt::ChoiceButton(this, 1 + firstW + 1, y, secondW, rowH, font, rt::kYellow565);
    currentButton_->AddEventHandler("clicked", this, &rt::OnChooseClicked, kKeepCurrent);
    alternativeButton_->AddEventHandler("clicked", this, &rt::OnChooseClicked, kTakeAlternative);
    currentButton_->Show();
    alternativeButton_->Show();
    AddChild(currentButton_);
    AddChild(alternativeButton_);
}

// Writes both captions, then places the map if there is an engine with a route; on the early
// returns the captions stand and no map is made.
void RouteTotalsPage::Fill() {
    const RoutePageServices& s = rt::Services();
    NaviEngine* engine = s.engine;
    const uint8_t unit = rt::DistanceUnit();
    const std::string sep = rt::TextOf(GetDecimalSeparator());
    const std::string miles = rt::TextOf(GetText(rt::kMilesText));
    RouteStatus status;
    // Without an engine the alternative reads as 0 m and 0 s, so in kilometres its caption is 0.0
    // Km/00:01 with a point as separator.
    int32_t altDistance = 0, altTime = 0;
    if (engine != nullptr) {
        engine->GetRouteStatus(&status);
        altDistance = engine->GetAlternativeDistance();
        altTime = engine->GetAlternativeTime();
    }
    currentCaption_ = FormatCaption(status.remainingDistance, status.remainingTime, unit, sep, miles);
    alternativeCaption_ = FormatCaption(altDistance, altTime, unit, sep, miles);
    currentButton_->SetText(currentCaption_.c_str(), nullptr);
    alternativeButton_->SetText(alternativeCaption_.c_str(), nullptr);
    PageReport("totals current=\"" + currentCaption_ + "\" alternative=\"" + alternativeCaption_ + "\"");

    if (engine == nullptr) return;
    // The map's route-line painter draws the current route and the
    // alternative from the engine; the page only places the map.
    MapPoint centre;
    RouteTileBox box;
    {
        // The route pointer is used only inside this block, while the hold exists; box and centre
        // are copied out for the map built afterwards.
        RouteHold hold(*engine);
        const Route* route = hold.route();
        if (route == nullptr) return;
        box = hold.box();
        const RouteRequest* request = route->request.get();
        // The map centres on the first waypoint's first candidate when the request has one,
        // otherwise on the route's first link; a route without links leaves a default LinkRef
        // here.
        LinkRef first = route->links.empty() ? LinkRef{} : route->links.front();
        if (request != nullptr && !request->waypoints.empty() && !request->waypoints.front().candidates.empty())
            first = request->waypoints.front().candidates.front();
        if (s.db != nullptr) {
            RoadView view;
            // Open returns 0 on success; if it fails, or there is no database, centre keeps its
            // default value.
            if (view.Open(s.db) == 0) {
                centre = GetLinkMidpoint(view, first);
                view.Close();
            }
        }
    }
    const uint32_t scale =
        ChooseBoxScale(RoutePageScaleLevels(), box.minColumn, box.minRow, box.maxColumn, box.maxRow, centre, width(),
                       height());
    const int32_t W = width(), H = height();
    const bool wide = W == 800;
    int32_t frameW = 0, frameH = 0;
    GetImageSize(gMenuImageSet, rt::kTitleFrame, &frameW, &frameH);
    // The side margins are equal: starting at 5 with width W - 10 leaves 5 on the right, and at
    // width 800 both are 6. The map starts at frameH + 10 and stops the same distance above the
    // bottom.
    miniMap_ = new MiniMapCtrl(this, wide ? 6 : 5, frameH + 10, W - (wide ? 12 : 10), H - 2 * frameH - 20, centre,
                               scale, 0, true, s.renderer);
    miniMap_->Show();
    AddChild(miniMap_);
    FocusChild(miniMap_);
}

// Either button ends with the whole page stack emptied, so the work on the routes has to be
// finished before that loop.
void RouteTotalsPage::OnChoose(int32_t button) {
    choice_ = button == kTakeAlternative ? "1" : "0";
    NaviEngine* engine = rt::Services().engine;
    if (button == kTakeAlternative && engine != nullptr) {
        if (Route* route = const_cast<Route*>(engine->GetAlternativeRoute(nullptr))) {
            const RoutePageServices& s = rt::Services();
            PlanLegs* legs = nullptr;
            // An active plan goes before an active own route. With neither, legs stays null: the
            // alternative can still be activated, as leg 0, but no leg sums are updated.
            if (RoutePlan* plan = s.plan; plan != nullptr && plan->entry() != nullptr && plan->entry()->active != 0) {
                legs = plan;
            } else if (OwnRoute* own = s.ownRoute;
                       own != nullptr && own->entry() != nullptr && own->entry()->active != 0) {
                legs = own;
            }
            // A negative leg is raised to 0; in the cast to uint8_t below, -1 would become 255.
            const int leg = legs != nullptr ? std::max(legs->currentLeg(), 0) : 0;
            const int selector = rt::VehicleMode() ? 1 : 0;
            const uint8_t side = s.lastRoute != nullptr ? s.lastRoute->record().roadSide : 3;
            // The engine takes the alternative as its route and frees the
            // route it replaces; the plan's current leg is the engine's, so
            // the plan takes only its sums (no pointer kept) once the engine
            // holds it. Storing it first would leave the sums of a route that
            // a refused activation never installed.
            if (engine->ActivateAlternativeRoute(route, false, selector, side, static_cast<uint8_t>(leg)) == 1) {
                if (legs != nullptr) {
                    RouteHold hold(*engine);
                    // The sums are stored only if the route the engine now holds is this very
                    // object, compared by address.
                    if (hold.route() == route) legs->SetLegRoute(leg, route, selector);
                }
            } else {
                // Refused: the route came back to us; the engine keeps it as
                // the alternative again, to be dropped with this page.
                engine->SetAlternativeRoute(route, selector);
            }
        }
    }
    while (GetPageCount() != 0) PopPage();
}

}  // namespace nav
