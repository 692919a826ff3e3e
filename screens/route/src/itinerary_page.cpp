/*
 * Lists the stops of the active plan with running distance and time, and opens a stop's details or
 * the whole plan on a map from there. Filling the list mixes the engine's remaining figures with
 * the plan's own leg sums. Opening a stop may put that stop's leg into the engine, so swapped_,
 * keptCurrent_ and hadNoRoute_ remember what was there before. The destructor reads those three to
 * bring the driven route back and start guidance again. The page hides while a details or map page
 * is up and shows again when that page is destroyed.
 */
#include "nav/screens/route/itinerary_page.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

#include "nav/core/bit_set.h"
#include "nav/core/shared_state.h"
#include "nav/guidance/guide_state.h"
#include "nav/guidance/guide_types.h"
#include "nav/render/draw_styles.h"
#include "nav/render/map_renderer.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/plan/plan_lists.h"
#include "nav/routing/plan/route_plan.h"
#include "nav/screens/map/browse/ctrl_host_page.h"
#include "nav/screens/map/map_screen.h"
#include "nav/screens/route/mini_map.h"
#include "nav/screens/route/route_services.h"
#include "nav/screens/route/route_summary_page.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/text/units.h"
#include "nav/ui/image_button.h"
#include "nav/ui/info_labels.h"
#include "nav/ui/list_box.h"
#include "nav/ui/list_page.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"
#include "nav/userdata/settings.h"

namespace nav {

namespace {
namespace itinerary {

constexpr int32_t kCloseAllText = 76;
constexpr int32_t kMapText = 45;
constexpr int32_t kReachedText = 198;
constexpr int32_t kSkippedText = 199;
constexpr int32_t kMilesText = 123;
constexpr int32_t kYardsText = 124;
constexpr int32_t kFeetText = 173;
constexpr int32_t kCloseFrame = 13;
constexpr int32_t kLongNameFrame = 94;
constexpr uint8_t kStateReached = 1;
constexpr uint8_t kStateSkipped = 2;

const RoutePageServices& Services() { return GetRoutePageServices(); }

// A missing text becomes an empty string here, because building a std::string from a null pointer
// is undefined.
std::string TextOf(int32_t id) {
    const char* t = GetText(id);
    return t != nullptr ? t : "";
}

int VehicleMode() {
    const SharedState* state = Services().state;
    return state != nullptr && state->vehicleProfileSwitch.load() != 0 ? 1 : 0;
}

// A non-null entry implies a non-null plan, and Fill relies on this when it uses the plan without
// a check of its own.
const PlanEntry* ActiveEntry() {
    const RoutePlan* plan = Services().plan;
    return plan != nullptr ? plan->entry() : nullptr;
}

// Capped at kPlanStopSlots so that an index below this count stays inside the entry's stop array.
// A null entry counts as zero stops, which lets callers use one range test for both cases.
int StopCount(const PlanEntry* entry) {
    return entry != nullptr ? std::min<int>(entry->stopCount, kPlanStopSlots) : 0;
}

std::string Printf(const char* format, int32_t a) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, a);
    return buffer;
}

ItineraryPage* Self(void* user) { return static_cast<ItineraryPage*>(user); }

void OnRowSelected(void* user, const char*, void* list, intptr_t) {
    const auto* box = static_cast<const ListBox*>(list);
    if (box != nullptr) Self(user)->OpenStopInfo(box->selected);
}

// Pops until the page stack is empty, not just down to the page below this one.
void OnCloseAllClicked(void*, const char*, void*, intptr_t) {
    while (GetPageCount() != 0) PopPage();
}

void OnMapClicked(void* user, const char*, void*, intptr_t) { Self(user)->OpenMap(); }

int32_t OnMapClosedHook(void* user, const WndMsg&, intptr_t) {
    Self(user)->OnMapClosed();
    return 0;
}

// Undoes the Hide in OpenStopInfo once the details page sends its destroy message.
int32_t ShowAgainHook(void* user, const WndMsg&, intptr_t) {
    static_cast<Widget*>(user)->Show();
    return 0;
}

}  // namespace itinerary
}  // namespace

namespace itin = itinerary;

bool IsWholePlanShown() {
    const RoutePlan* plan = itin::Services().plan;
    return plan != nullptr && plan->showWholePlan();
}

// ---- Formats ----------------------------------------------------------------------------

std::string ItineraryPage::FormatDistance(int64_t metres, uint8_t distanceUnit, const std::string& separator,
                                          const std::string& yardsText, const std::string& feetText,
                                          const std::string& milesText) {
    // Negative input reads as zero, and the upper clamp makes the later casts to int32_t lossless.
    const int64_t d = std::clamp<int64_t>(metres, 0, INT32_MAX);
    std::string out;
    bool miles = false;
    if (distanceUnit == 1 || distanceUnit == 2) {
        const bool yards = distanceUnit == 1;
        // The limits are 950 yards and 950 feet in metres, so the small unit never needs more than
        // three digits. With unit 1, 500 m gives 546 yards, while 900 m is past 868.68 and goes on
        // to miles.
        if (static_cast<double>(d) > (yards ? 868.68 : 289.56)) {
            miles = true;
        } else {
            const double factor = yards ? 1.0936132983377078 : 3.280839895013123;
            out = itin::Printf("%3d", static_cast<int32_t>(static_cast<double>(d) * factor)) +
                  (yards ? yardsText : feetText);
        }
    }
    if (miles) {
        const double m = MetresToMiles(static_cast<int32_t>(d));
        // Below ten miles two decimals are cut, not rounded: 2.567 miles gives h = 256 and reads
        // 2, the separator, then 56. The %02d keeps the zero in 2.05. From ten miles on, whole
        // miles are shown, so 12.7 reads 12.
        if (static_cast<int32_t>(m * 10) < 100) {
            const int32_t h = static_cast<int32_t>(m * 100);
            out = std::to_string(h / 100) + separator + itin::Printf("%02d", h % 100) + milesText;
        } else {
            out = itin::Printf("%3d", static_cast<int32_t>(m * 10) / 10) + milesText;
        }
    } else if (distanceUnit != 1 && distanceUnit != 2) {
        // Any unit other than 1 or 2 is metric, including the 0 used when there are no settings.
        if (d < 1000) {
            out = itin::Printf("%3dm", static_cast<int32_t>(d));
        } else {
            // Whole tenths of a kilometre in integers: d x 0.001 x 10 in
            // doubles reads 22 tenths for 2300 m.
            const int64_t k = d / 100;
            // k counts tenths of a kilometre. 2300 m gives k = 23 and reads 2.3km, 12345 m gives k
            // = 123 and reads 12km with a leading space, and from 10000100 m on a fixed text
            // without a unit stands in.
            if (k >= 100001) {
                out = "9999";
            } else if (k > 99) {
                out = itin::Printf("%3dkm", static_cast<int32_t>(k / 10));
            } else {
                out = std::to_string(k / 10) + separator + std::to_string(k % 10) + "km";
            }
        }
    }
    // The cut counts bytes and takes the end of the text, so an overlong unit text loses its tail
    // and the digits stay.
    if (out.size() > kMaxDistanceChars) out.resize(kMaxDistanceChars);
    return out;
}

std::string ItineraryPage::FormatDistance(int64_t metres) {
    const Settings* settings = itin::Services().settings;
    const uint8_t unit = settings != nullptr ? settings->Main(Settings::kDistanceUnit) : 0;
    const char* separator = GetDecimalSeparator();
    return FormatDistance(metres, unit, separator != nullptr ? separator : ".", itin::TextOf(itin::kYardsText),
                          itin::TextOf(itin::kFeetText), itin::TextOf(itin::kMilesText));
}

// ---- Construction -------------------------------------------------------------------------

ItineraryPage::ItineraryPage(Widget* parent) : Page(parent, true, true) {
    // BuildLayout must come before Fill, which writes into the labels and the list it creates. The
    // busy icon brackets both steps.
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    BuildLayout();
    Fill();
    ShowBusyIcon(false, -1, -1);
}

ItineraryPage::~ItineraryPage() {
    // The whole-plan flag lives in the plan and would outlast this page, so it is cleared before
    // any of the early returns below.
    if (RoutePlan* plan = itin::Services().plan) plan->SetShowWholePlan(false);
    NaviEngine* engine = itin::Services().engine;
    if (engine == nullptr) return;
    const RoutePlan* plan = itin::Services().plan;
    const PlanEntry* entry = itin::ActiveEntry();
    const int32_t current = plan != nullptr ? plan->currentLeg() : -1;
    // The side comes from the stop that ends the current leg. Without such a stop, for instance
    // when currentLeg is -1, it stays kSideUnknown.
    const uint8_t side = entry != nullptr && current >= 0 && current < itin::StopCount(entry)
                             ? entry->stops[static_cast<size_t>(current)].extra
                             : static_cast<uint8_t>(kSideUnknown);
    if (!swapped_) {
        // The engine still drives the current leg: guidance only starts
        // again on it. Without a plan's leg, or a route, nothing is
        // installed and guidance stays as it was.
        if (current < 0 || current >= itin::StopCount(entry)) return;
        if (!ReinstallHeldRoute(current, side, true)) return;
    } else if (keptCurrent_ != nullptr) {
        // The kept copy is handed over as a raw pointer. A result of 1 means the engine has taken
        // it; on any other result it is still ours and must be freed, and guidance is not started.
        // Leg numbers given to the engine count from one, so leg index 2 is passed as 3 and an
        // index of -1 as 0.
        Route* back = keptCurrent_.release();
        if (engine->InstallRoute(back, itin::VehicleMode(), side, static_cast<uint8_t>(std::clamp(current + 1, 0, 255)),
                                 true) != 1) {
            FreeRoute(back);
            return;
        }
        ReportLegInstall(std::max(current, 0), side);
    } else {
        // There was no route before the first leg was shown.
        if (hadNoRoute_) engine->ClearRoute();
        return;
    }
    // Reached once a route is back in place; guidance starts before its start is reported.
    engine->StartGuidance();
    ReportGuidanceStart();
}

void ItineraryPage::BuildLayout() {
    const int32_t W = width(), H = height();
    const bool wide = W == 800;
    // These defaults serve any height other than 480 and 272. They give two rows of 56 pixels,
    // while the two known heights get three.
    int32_t rows = 2, rowHeight = 56, fontSize = 14;
    if (H == 480) {
        rows = 3;
        rowHeight = 98;
        fontSize = 24;
    } else if (H == 272) {
        rows = 3;
        rowHeight = 50;
    }

    planName_ = new TextLabel(this, 1, 1, W - 2, wide ? 50 : 29, u"", 0);
    planName_->SetFont("VERA_SANS_B", fontSize, fontSize);
    planName_->textColour = kBlack565;
    planName_->furtherColour = kGrey565;
    planName_->backgroundColour = kWhite565;
    planName_->align = 1;
    planName_->raisedFrame = true;
    planName_->Show();

    const int32_t longTop = wide ? 51 : 30;
    const int32_t longHeight = wide ? 70 : 40;
    longName_ = new MultiLineLabel(this, 1, longTop, W - 2, longHeight, u"", 0);
    longName_->SetFont("VERA_SANS_B", fontSize, fontSize);
    longName_->textColour = kBlack565;
    longName_->furtherColour = kGrey565;
    longName_->backgroundColour = kWhite565;
    longName_->iconSet = gMenuImageSet;
    longName_->iconFrame = itin::kLongNameFrame;
    longName_->Show();

    // The list takes what the labels above and the buttons below leave over. At 800 x 480 it runs
    // from 51 + 70 + 1 = 122 to 480 - 54 = 426, which is 304 pixels and holds three rows of 98.
    // The max keeps the height positive on a very low page.
    const int32_t listTop = longTop + longHeight + 1;
    const int32_t listBottom = H - (wide ? 54 : 31);
    list_ = new RichList(this, 0, listTop, W, std::max(listBottom - listTop, 1), gMenuImageSet, rows, 0, false, true);
    list_->rowHeight = rowHeight;
    list_->SetFontSize(fontSize, fontSize);
    list_->SetDurationFontSize(fontSize, fontSize);
    list_->numbered = true;
    list_->SetFonts("VERA_SANS_IB", fontSize, fontSize, kGrey565, kGrey565);
    const int32_t detailSize = fontSize - (wide ? 4 : 2);
    list_->SetDetailFont("VERA_SANS_N", detailSize, detailSize, kBlack565);
    list_->AddEventHandler("item_selected", this, &itin::OnRowSelected, 0);
    list_->Show();
    AddChild(list_);

    const int32_t buttonHeight = gUiRowHeight(H);
    int32_t closeWidth = 0, closeHeight = 0;
    GetImageSize(gMenuImageSet, itin::kCloseFrame, &closeWidth, &closeHeight);
    // Two equal buttons share the row, and the width of the close image stays free at the right.
    // The 3 covers the one-pixel gaps: with W = 800 and an image 50 wide, each button is 373 wide
    // and they start at 1 and 375.
    const int32_t each = (W - closeWidth - 3) / 2;
    closeAllButton_ = MakeStandardButton(this, 1, H - buttonHeight, each, buttonHeight, 2, fontSize);
    closeAllButton_->SetText(GetText(itin::kCloseAllText), nullptr);
    closeAllButton_->AddEventHandler("clicked", this, &itin::OnCloseAllClicked, 0);
    closeAllButton_->Show();
    AddChild(closeAllButton_);
    mapButton_ = MakeStandardButton(this, 1 + each + 1, H - buttonHeight, each, buttonHeight, 2, fontSize);
    mapButton_->SetText(GetText(itin::kMapText), nullptr);
    mapButton_->AddEventHandler("clicked", this, &itin::OnMapClicked, 0);
    mapButton_->Show();
    AddChild(mapButton_);
}

// ---- Rows -------------------------------------------------------------------------------

void ItineraryPage::Fill() {
    const RoutePlan* plan = itin::Services().plan;
    const PlanEntry* entry = itin::ActiveEntry();
    list_->Clear();
    // The list has already been cleared, so without a plan no old rows remain.
    if (entry == nullptr) return;

    planName_->SetTextW(entry->name.units.data(), static_cast<int32_t>(entry->name.Length()), nullptr);
    longName_->SetTextW(entry->startName.units.data(), static_cast<int32_t>(entry->startName.Length()), nullptr);
    const std::u16string& longPlanName = plan->name();
    longName_->SetTextW(longPlanName.data(), static_cast<int32_t>(longPlanName.size()), nullptr);

    const int firstOpen = MapScreen::FirstOpenViaPoint(plan);
    // Repainting is held back while rows are added and must be switched on again after the loop.
    list_->SetAutoRepaint(false);
    list_->lastRowMarker = entry->flag != 0;
    // Running totals from the present position, not lengths of single legs.
    int64_t D = 0, T = 0;
    const int n = itin::StopCount(entry);
    for (int i = 0; i < n; ++i) {
        const PlanStop& stop = entry->stops[static_cast<size_t>(i)];
        std::string data;
        int64_t time = 0;
        // Finished stops show a word in place of a distance. Their time stays 0, and they add
        // nothing to the totals.
        if (stop.state == itin::kStateReached || stop.state == itin::kStateSkipped) {
            data = itin::TextOf(stop.state == itin::kStateReached ? itin::kReachedText : itin::kSkippedText);
        } else {
            // The first open stop restarts the totals from what the engine says is left, since
            // part of that leg may be driven already. Later stops add the plan's full leg on top.
            // With 5000 m left and a next leg of 3000 m, the metric rows read 5.0km and 8.0km.
            if (i == firstOpen) {
                RouteStatus status;
                if (NaviEngine* engine = itin::Services().engine) engine->GetRouteStatus(&status);
                D = status.remainingDistance;
                T = status.remainingTime;
            } else {
                D += plan->legDistance(i);
                T += plan->legTime(i);
            }
            data = FormatDistance(D);
            time = T;
        }
        auto* row = new ColourListItem(0, -1, -1, stop.name.units.data(), static_cast<int32_t>(stop.name.Length()),
                                       kBlack565, kBlue565, kBlue565);
        // The time is narrowed to 32 bits, so a negative or oversized sum is held at the nearest
        // limit instead of wrapping.
        row->SetData(data.c_str(), static_cast<int32_t>(std::clamp<int64_t>(time, 0, INT32_MAX)));
        const std::u16string& longStopName = plan->stopName(i);
        row->SetSubTextW(longStopName.data(), static_cast<int32_t>(longStopName.size()));
        list_->AddItem(row);
    }
    list_->SetAutoRepaint(true);
}

std::string ItineraryPage::RowTimeText(int32_t row) const {
    const TextItem* item = list_->GetItem(row);
    // The cast also covers a row that does not exist, because dynamic_cast of a null pointer
    // yields null. A tag of 0 gives an empty text rather than a duration of zero.
    const auto* r = dynamic_cast<const ListItem*>(item);
    if (r == nullptr || r->tag == 0) return {};
    return RichList::FormatDuration(r->tag);
}

int32_t ItineraryPage::OnPaint(const WndMsg& msg) {
    // White only: the rows and labels draw the rest.
    Panel::OnPaint(msg);
    return 0;
}

// ---- Stops ------------------------------------------------------------------------------

Route* ItineraryPage::LegForView(int32_t b, bool* same) {
    *same = false;
    const RoutePlan* plan = itin::Services().plan;
    const PlanEntry* entry = itin::ActiveEntry();
    if (plan == nullptr || b < 0 || b >= itin::StopCount(entry)) return nullptr;
    const int32_t current = plan->currentLeg();
    if (b > current) {
        // The plan keeps its leg; the engine drives a copy of it.
        const Route* held = plan->LegRoute(b);
        return held != nullptr ? CloneRoute(*held) : nullptr;
    }
    if (b == current) {
        // Once another leg has been shown, the engine no longer holds the current one, so the copy
        // is made from the kept route. That one must remain here for the destructor.
        if (keptCurrent_ != nullptr) return CloneRoute(*keptCurrent_);
        *same = true;
        return nullptr;
    }
    // Legs already driven: the plan keeps only their sums.
    return nullptr;
}

void ItineraryPage::OpenStopInfo(int32_t row) {
    const PlanEntry* entry = itin::ActiveEntry();
    if (entry != nullptr && row >= 0 && row < itin::StopCount(entry)) {
        const uint8_t state = entry->stops[static_cast<size_t>(row)].state;
        // Leaves before the page is hidden; a return after Hide would need its own way to show the
        // page again.
        if (state == itin::kStateReached || state == itin::kStateSkipped) return;
    }
    Hide();
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);

    NaviEngine* engine = itin::Services().engine;
    const uint8_t side = entry != nullptr && row >= 0 && row < itin::StopCount(entry)
                             ? entry->stops[static_cast<size_t>(row)].extra
                             : static_cast<uint8_t>(kSideUnknown);
    bool same = false;
    RoutePtr leg(engine != nullptr ? LegForView(row, &same) : nullptr);
    if (same) {
        ReinstallHeldRoute(row, side, true);
    } else if (leg != nullptr) {
        // Before the engine lets go of the leg it drives, a copy of it stays
        // here for the way back.
        bool ready = swapped_;
        // The copy is made on the first swap alone. Later the engine holds a leg that was merely
        // being viewed, and copying that would lose the driven route.
        if (!ready) {
            // The hold lasts to the end of this block, so it is gone before InstallRoute replaces
            // the route.
            RouteHold hold(*engine);
            if (hold.route() == nullptr) {
                hadNoRoute_ = true;
                ready = true;
            } else {
                keptCurrent_.reset(CloneRoute(*hold.route()));
                // If the copy fails, ready stays false and the engine keeps its route, because
                // there would be no way back.
                ready = keptCurrent_ != nullptr;
            }
        }
        if (ready) {
            Route* shown = leg.release();
            const auto legNumber = static_cast<uint8_t>(std::clamp(row + 1, 0, 255));
            // Ownership passes to the engine on a result of 1 and otherwise stays here. swapped_
            // is set after success, so a failed install still counts as an untouched engine when
            // the page closes.
            if (engine->InstallRoute(shown, itin::VehicleMode(), side, legNumber, true) == 1) {
                swapped_ = true;
                ReportLegInstall(row, side);
            } else {
                FreeRoute(shown);
            }
        }
    }
    // A stop without a leg to show leaves the engine as it was.

    auto* info = new DestInfoPage(nullptr, row);
    info->Show();
    info->AddMessageHook(MSG_DESTROY, this, &itin::ShowAgainHook, 0);
    ShowBusyIcon(false, -1, -1);
}

// ---- The whole plan on a map ----------------------------------------------------------------

void ItineraryPage::OpenMap() {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    Hide();
    const RoutePlan* plan = itin::Services().plan;
    const PlanEntry* entry = itin::ActiveEntry();
    MapPoint least, greatest, centre;
    // The bounds choose the scale, while the plan's start is both the map centre and the reference
    // point for ground distances. Without a plan or entry these points keep their default values.
    if (plan != nullptr) plan->GetBounds(&least, &greatest);
    if (entry != nullptr) centre = entry->start;
    const uint32_t scale =
        ChooseBoxScale(RoutePageScaleLevels(), least.x, least.y, greatest.x, greatest.y, centre, width(),
                       height());
    // Set before the map page is built, so that IsWholePlanShown already answers true while that
    // page is created and shown.
    if (RoutePlan* whole = itin::Services().plan) whole->SetShowWholePlan(true);
    auto* view = new CtrlHostPage(nullptr, centre, scale, 0);
    view->Show();
    view->AddMessageHook(MSG_DESTROY, this, &itin::OnMapClosedHook, 0);
    ShowBusyIcon(false, -1, -1);
}

void ItineraryPage::OnMapClosed() {
    // The flag goes down before this page is shown again.
    if (RoutePlan* plan = itin::Services().plan) plan->SetShowWholePlan(false);
    Show();
}

}  // namespace nav
