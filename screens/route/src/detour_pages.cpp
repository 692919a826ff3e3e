/*
 * Offers ways around the route ahead: one page lists the named roads still to come, the other
 * fixed lengths from 1 to 100 km or miles. Both share a title and list, and a tapped row becomes a
 * RecalcParams that StartCalculation turns into a request and hands to the recalculation base
 * page; the page destroys itself when that ends. The road page walks the route's links once while
 * it is constructed and keeps each row's link range in ranges_, so a row number is also an index
 * there. The distance page needs the route only when a row is tapped.
 */
#include "nav/screens/route/detour_pages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "nav/core/app_messages.h"
#include "nav/core/shared_state.h"
#include "nav/core/sys_helpers.h"
#include "nav/guidance/guide_types.h"
#include "nav/mapdb/link_names.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_texts.h"
#include "nav/mapdb/road_view.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/plan/recent_lists.h"
#include "nav/routing/route.h"
#include "nav/routing/routing_errors.h"
#include "nav/screens/map/map_view.h"
#include "nav/screens/map/widgets/road_texts.h"
#include "nav/screens/route/detour_request.h"
#include "nav/screens/route/route_progress.h"
#include "nav/screens/route/route_services.h"
#include "nav/search/address_text.h"
#include "nav/search/map_readers.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/text/units.h"
#include "nav/ui/image_button.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"
#include "nav/ui/widget_registry.h"
#include "nav/userdata/settings.h"

namespace nav {

namespace {
namespace detour_pages {

const RoutePageServices& DpServices() { return GetRoutePageServices(); }

// A null pointer gives an empty string. The buffer starts at cap units and shrinks to what was
// converted, so a longer text loses its end.
std::u16string DpUtf16Capped(const char* utf8, size_t cap) {
    std::u16string s(cap, u'\0');
    const size_t n = Utf8ToUtf16(utf8 != nullptr ? std::string_view(utf8) : std::string_view(), s);
    s.resize(std::min(n, cap));
    return s;
}

// instructions is read with the same index as links. An index outside it counts as 0 m, so a sum
// over links goes on without that link.
int32_t DpLinkLength(const Route& route, int32_t i) {
    return i >= 0 && static_cast<size_t>(i) < route.instructions.size()
               ? route.instructions[static_cast<size_t>(i)].length
               : 0;
}

// Whole part and first decimal of a distance in miles, truncated toward
// zero.
int32_t DpWhole(double x) { return static_cast<int32_t>(x); }
// Keeps the sign of x: 12.37 gives 3, and -0.25 gives -2 while its whole part is 0.
// FormatRangeText needs that sign to print values just below zero.
int32_t DpTenth(double x) { return static_cast<int32_t>((x - DpWhole(x)) * 10); }

// Output beyond 95 characters is cut off. The arguments go to snprintf unchecked, so they must
// match the format exactly, with text passed as const char* and not as std::string.
std::string DpPrintf(const char* format, auto... args) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

// closedByUser is set before Destroy, so whatever runs as part of the closing already sees that
// the driver closed the page.
void DpOnListClosed(void* user, const char*, void*, intptr_t) {
    Page* page = static_cast<Page*>(user);
    page->closedByUser = true;
    page->Destroy();
}

void DpOnRoadRow(void* user, const char*, void*, intptr_t) {
    auto* page = static_cast<DetourRoadsPage*>(user);
    if (page->list() != nullptr) page->OnItem(page->list()->selected);
}

void DpOnDistanceRow(void* user, const char*, void*, intptr_t) {
    auto* page = static_cast<AvoidDistancePage*>(user);
    if (page->list() != nullptr) page->AvoidAhead(page->list()->selected);
}

// The row is made with new and both callers pass it straight to the list's AddItem; nothing here
// keeps or frees it.
ListItem* DpMakeRow(const std::u16string& text) {
    auto* row = new ListItem(text.data(), static_cast<int32_t>(text.size()));
    row->painterWords[1] = kBlack565;
    row->painterWords[2] = kBlue565;
    row->painterWords[3] = kBlack565;
    row->painterWords[4] = kGrey565;
    row->painterWords[5] = kWhite565;
    return row;
}

// Both tables are indexed by the list's row number, so their order is the order on the screen and
// entry k has to mean the same step in each.
constexpr AvoidDistanceEntry kDpMetric[AvoidDistancePage::kRows] = {
    {"1 KM", 1000},   {"2 KM", 2000},   {"3 KM", 3000},   {"4 KM", 4000},   {"5 KM", 5000},    {"10 KM", 10000},
    {"20 KM", 20000}, {"30 KM", 30000}, {"40 KM", 40000}, {"50 KM", 50000}, {"100 KM", 100000},
};
// The metres are whole numbers at most 5 m below the exact length: 100 miles are 160934.4 m and
// stand here as 160930.
constexpr AvoidDistanceEntry kDpImperial[AvoidDistancePage::kRows] = {
    {"1 Mile", 1609},      {"2 Miles", 3218},     {"3 Miles", 4827},     {"4 Miles", 6437},
    {"5 Miles", 8046},     {"10 Miles", 16093},   {"20 Miles", 32186},   {"30 Miles", 48279},
    {"40 Miles", 64372},   {"50 Miles", 80465},   {"100 Miles", 160930},
};

}  // namespace detour_pages
}  // namespace

using namespace detour_pages;

// ---- Both pages ------------------------------------------------------------------------

void DetourPage::ReadersFree::operator()(search::MapReaders* readers) const { delete readers; }

DetourPage::DetourPage(Widget* parent, const char* pageClass)
    : RouteRecalcPage(parent, false, pageClass, true) {}

// The page was opened for this one calculation.
void DetourPage::OnRecalcEnded() { Destroy(); }

// Opened on first use and then kept for the page, so the list fill and the later calculation share
// one set. Null without a map database; callers have to check for that.
search::MapReaders* DetourPage::Readers() {
    MapDb* db = DpServices().db;
    if (db == nullptr) return nullptr;
    if (!readers_) {
        readers_.reset(new search::MapReaders);
        readers_->Open(db);
    }
    return readers_.get();
}

void DetourPage::BuildLayout(int32_t titleTextB, bool secondFont) {
    // The sizes follow the screen. At 800x480 the list starts at 52 and has 428 pixels for 8 rows
    // of 51 (408); at 480x272 it starts at 30 and has 242 for 8 rows of 29 (232).
    const int32_t W = width();
    const int32_t H = height();
    const bool wide = W == 800;
    const int32_t fontSize = H == 480 ? 24 : 14;
    const char* text = GetTextB(titleTextB);
    title_ = new TextLabel(this, 1, 1, W, wide ? 50 : 29, text != nullptr ? text : "");
    title_->SetFont("VERA_SANS_B", fontSize, fontSize);
    title_->textColour = kBlack565;
    title_->furtherColour = kGrey565;
    title_->backgroundColour = kWhite565;
    title_->Show();

    const int32_t y = wide ? 52 : 30;
    const int32_t rows = H == 480 || H == 272 ? 8 : 7;
    list_ = new ListCtrl(this, 0, y, W, H - y, gMenuImageSet, rows, 0, true, true);
    list_->rowHeight = H == 480 ? 51 : H == 272 ? 29 : 27;
    list_->SetFontSize(fontSize, fontSize);
    if (secondFont) list_->SetHighlightMode(0, "VERA_SANS_IB", fontSize, fontSize, kGrey565);
    if (list_->closeButton != nullptr) list_->closeButton->AddEventHandler("clicked", this, &DpOnListClosed, 0);
    list_->Show();
    AddChild(list_);
}

// Gives an index that is valid for any route with links. Link 0 stands in when the vehicle is not
// matched to the route or the status does not fit this route.
int32_t DetourPage::CurrentIndex(const RouteStatus& status, const Route& route) {
    const int32_t d = CurrentRouteIndex(status);
    // A status from before this route was installed may point past it.
    return d >= 0 && d < route.linkCount() ? d : 0;
}

// Counted from the position in the status, so the status must have been fetched first.
// BuildRecalcRequest keeps that many stops before the destination: with 5 waypoints and 2 stops
// ahead it starts at waypoint 5 - 2 - 1 = 2 and considers 2 and 3 as vias.
int32_t DetourPage::StopsAhead(const RouteStatus& status) {
    NaviEngine* engine = DpServices().engine;
    return engine != nullptr ? engine->CountStopsAhead(MapPoint{status.x, status.y}) : 0;
}

// The range stands first, so when the row is too long the end of the name is lost before any of
// the distances.
std::u16string DetourPage::RowText(std::u16string_view rangeText, std::u16string_view name) {
    std::u16string text;
    text.reserve(rangeText.size() + name.size());
    text.append(rangeText);
    text.append(name);
    if (text.size() > static_cast<size_t>(kMaxRowUnits)) {
        size_t cut = static_cast<size_t>(kMaxRowUnits);
        // Never keep the first half of a surrogate pair without its second.
        if (text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF) --cut;
        text.resize(cut);
    }
    return text;
}

// Does nothing when no request can be built, which is the case for a route without links or
// without the request it was calculated from.
void DetourPage::StartCalculation(const Route& route, const RecalcParams& p) {
    RouteRequest* request = BuildRecalcRequest(route, p);
    if (request == nullptr) return;
    PageReport(RecalcRequestLine(p, *request));
    const bool onRoute = p.current >= 0 && p.current < route.linkCount();
    // The current link goes along as a pointer into the route, so the caller's RouteHold must
    // still be in scope during this call.
    StartRecalc(request, Readers(), onRoute ? &route.links[static_cast<size_t>(p.current)] : nullptr);
}

// ---- The road list ----------------------------------------------------------------------

DetourRoadsPage::DetourRoadsPage(Widget* parent) : DetourPage(parent, kPageClass) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    BuildLayout(kTitleTextB, true);
    list_->AddEventHandler("item_selected", this, &DpOnRoadRow, 0);
    FillList();
    ShowBusyIcon(false, -1, -1);
}

// Tenths are printed only for an end below 10, and cut, not rounded: 1250 to 9480 m gives
// "[1.2~9.4KM] ", 4500 to 12300 m gives "[4.5~12KM] ", and 10400 to 12300 m gives "[10~12KM] ".
// The start is taken to be no greater than the end, so testing the end alone covers both in the
// first case. The trailing space parts the range from the road name.
std::string DetourRoadsPage::FormatRangeText(int32_t s, int32_t e, bool imperial, const char* separator) {
    const char* sep = separator != nullptr ? separator : ".";
    if (!imperial) {
        if (e / 1000 < 10)
            return DpPrintf("[%d%s%d~%d%s%dKM] ", s / 1000, sep, (s % 1000) / 100, e / 1000, sep, (e % 1000) / 100);
        if (s / 1000 < 10) return DpPrintf("[%d%s%d~%dKM] ", s / 1000, sep, (s % 1000) / 100, e / 1000);
        return DpPrintf("[%d~%dKM] ", s / 1000, e / 1000);
    }
    const double sm = MetresToMiles(s);
    const double em = MetresToMiles(e);
    // A value just below zero has a whole part of 0 that printf cannot sign.
    const bool sNegZero = DpWhole(sm) == 0 && DpTenth(sm) < 0;
    if (em < 10.0) {
        std::string text = sNegZero ? DpPrintf("[-0%s%d", sep, -DpTenth(sm))
                                    : DpPrintf("[%d%s%d", DpWhole(sm), sep, DpTenth(sm));
        const bool eNegZero = DpWhole(em) == 0 && DpTenth(em) < 0;
        text += eNegZero ? DpPrintf("~-0%s%dMile] ", sep, -DpTenth(em))
                         : DpPrintf("~%d%s%dMile] ", DpWhole(em), sep, DpTenth(em));
        return text;
    }
    if (sm < 10.0)
        return sNegZero ? DpPrintf("[-0%s%d~%dMiles] ", sep, -DpTenth(sm), DpWhole(em))
                        : DpPrintf("[%d%s%d~%dMiles] ", DpWhole(sm), sep, DpTenth(sm), DpWhole(em));
    return DpPrintf("[%d~%dMiles] ", DpWhole(sm), DpWhole(em));
}

// Decides only which names may start a row. ExtendRoadRange does not look at flag3, so a link
// whose flag3 is 0 can still carry on a road that began earlier.
bool DetourRoadsPage::ListsName(const LinkName& name) {
    return name.id != kNoNameId && name.label == 0 && name.flag3 != 0;
}

// Keeps a road from getting a row for each of its links. A range with first 4 and count 5 covers
// links 4 to 8, so the same name on link 8 is skipped, while on link 12 it starts a row of its
// own.
bool DetourRoadsPage::IsRoadListed(int32_t i, uint32_t nameId) {
    for (const DetourRoadRange& r : ranges_) {
        ++comparisons_;
        if (r.first <= i && i < r.first + r.count && static_cast<uint32_t>(r.nameId) == nameId) return true;
    }
    return false;
}

// Reads a link's names at most once per fill, as FillList and ExtendRoadRange ask for the same
// links repeatedly. Before names_ is sized and after it is cleared, each index gets the shared
// empty list.
const std::vector<LinkName>& DetourRoadsPage::NamesOf(const Route& route, int32_t i) {
    static const std::vector<LinkName> kNone;
    if (i < 0 || static_cast<size_t>(i) >= names_.size()) return kNone;
    std::vector<LinkName>& names = names_[static_cast<size_t>(i)];
    if (namesRead_[static_cast<size_t>(i)] != 0) return names;
    // Marked before the reading, so a link whose names cannot be read stays empty and is not tried
    // again during this fill.
    namesRead_[static_cast<size_t>(i)] = 1;
    search::MapReaders* r = Readers();
    if (r == nullptr) return names;
    LinkRef named;
    const int n = FindNamedLink(r->linkNames, r->roads, route.links[static_cast<size_t>(i)], &named);
    // The names are read through the link that FindNamedLink returned, so it is that link's tile
    // which has to be loaded, not the route link's.
    if (n <= 0 || r->linkNames.LoadTile(named) != 0) return names;
    try {
        names.resize(static_cast<size_t>(std::max<int>(n, r->linkNames.maxNames())));
    } catch (const std::bad_alloc&) {
        names.clear();
        return names;
    }
    const int count = r->linkNames.GetNames(named.index(), names.data(), static_cast<int>(names.size()));
    // Shrinks the buffer to the names really read; a negative count leaves none.
    names.resize(static_cast<size_t>(std::clamp<int>(count, 0, static_cast<int>(names.size()))));
    return names;
}

// Returns 0 when the byte cannot be read. In ExtendRoadRange 0 passes neither attribute test, so
// an unreadable link without the name ends the road. The index is not checked here and must be a
// link of the route.
uint8_t DetourRoadsPage::AttrByteOf(const Route& route, int32_t i) {
    search::MapReaders* r = Readers();
    if (r == nullptr) return 0;
    const LinkRef& link = route.links[static_cast<size_t>(i)];
    if (r->roads.LoadTileForLink(link) != 0) return 0;
    return r->roads.GetLinkAttrByte(link.index());
}

// Returns how many links after i belong to the road, with their total length in *length; link i
// itself is in neither. It stops before the route's last link, which therefore never enters a
// range.
int32_t DetourRoadsPage::ExtendRoadRange(const Route& route, int32_t i, uint32_t nameId, int32_t* length) {
    const int32_t last = route.linkCount() - 1;
    int32_t pending = 0, pendingLength = 0, x = 0;
    int32_t a = i + 1;
    for (; a < last; ++a) {
        const std::vector<LinkName>& names = NamesOf(route, a);
        const bool carries = std::any_of(names.begin(), names.end(),
                                         [&](const LinkName& n) { return n.label == 0 && n.id == nameId; });
        if (carries) {
            // Unnamed links in between join the road only now that the name has come back, so
            // their length is added here and not when they were met.
            x += DpLinkLength(route, a) + pendingLength;
            pending = 0;
            pendingLength = 0;
            continue;
        }
        // Roundabouts, ramps and marked stretches may carry no name of
        // their own although the road goes on through them.
        const uint8_t attr = AttrByteOf(route, a);
        if ((attr & 0x1A) != 0 || (attr & 0x0F) == 1) {
            ++pending;
            pendingLength += DpLinkLength(route, a);
            continue;
        }
        break;
    }
    if (length != nullptr) *length = x;
    // Takes off unnamed links at the end that no named link followed. With i = 4, the name on 5
    // and 8, a roundabout on 6 and 7, a ramp on 9 and another road on 10, a is 10 and pending 1,
    // so the result is 10 - 1 - 5 = 4: links 5 to 8.
    return (a - pending) - (i + 1);
}

void DetourRoadsPage::FillList() {
    if (list_ == nullptr) return;
    list_->Clear();
    // Repainting is off while rows are added, so each way out of this method has to turn it on
    // again.
    list_->SetAutoRepaint(false);
    ranges_.clear();
    NaviEngine* engine = DpServices().engine;
    if (engine == nullptr) {
        list_->SetAutoRepaint(true);
        return;
    }
    RouteStatus status;
    engine->GetRouteStatus(&status);
    RouteHold hold(*engine);
    const Route* route = hold.route();
    if (route == nullptr || route->links.empty()) {
        list_->SetAutoRepaint(true);
        return;
    }
    const int32_t n = route->linkCount();
    const int32_t d = CurrentIndex(status, *route);
    try {
        names_.assign(static_cast<size_t>(n), {});
        namesRead_.assign(static_cast<size_t>(n), 0);
    } catch (const std::bad_alloc&) {
        // Both are emptied together because NamesOf checks only the size of names_ before it
        // indexes namesRead_. Every link then has no names, and the list stays empty.
        names_.clear();
        namesRead_.clear();
    }
    const Settings* settings = DpServices().settings;
    const uint8_t unit = settings != nullptr ? settings->Main(Settings::kDistanceUnit) : 0;
    const bool imperial = unit == 1 || unit == 2;
    const char* sep = GetDecimalSeparator();
    search::MapReaders* r = Readers();

    // s is the distance from the vehicle to the start of link i. For link d + 1 that is what
    // remains of the current link: with 300 m remaining and a first link of 500 m, the next one
    // starts at 800 m.
    int32_t s = std::max(status.remainingOnLink, 0);
    bool full = false;
    for (int32_t i = d + 1; i < n - 1 && !full; ++i) {
        // names_ keeps its size for the whole fill: the reference stays good.
        const std::vector<LinkName>& names = NamesOf(*route, i);
        // A link can carry several names, and each gets its own row, so ranges of different rows
        // may overlap.
        for (const LinkName& name : names) {
            if (!ListsName(name) || IsRoadListed(i, name.id)) continue;
            if (r == nullptr || r->roadNames.ReadAt(name.id) != 0) continue;
            if (IsNameClass3(r->roadNames) || IsNameClass2(r->roadNames)) continue;
            try {
                ranges_.push_back({i, 1, static_cast<int32_t>(name.id)});
            } catch (const std::bad_alloc&) {
                // The list ends with the rows made so far.
                full = true;
                break;
            }
            int32_t x = 0;
            // The reference holds only until the next push_back into ranges_; nothing called in
            // the rest of this pass adds to it.
            DetourRoadRange& range = ranges_.back();
            range.count += ExtendRoadRange(*route, i, name.id, &x);
            const int32_t e = s + DpLinkLength(*route, i) + x;
            const std::u16string rangeText =
                DpUtf16Capped(FormatRangeText(s, e, imperial, sep).c_str(), kMaxRangeUnits);
            char16_t roadName[kRoadTextMax];
            const int length = GetRoadNameText(r->roadNames, true, false, false, name.id, roadName, kRoadTextMax);
            const std::u16string_view name16(roadName, static_cast<size_t>(std::clamp(length, 0, kRoadTextMax)));
            // Exactly one row for each entry pushed to ranges_. AvoidRoad uses the row number as
            // the index there, so nothing may skip a row after the push.
            list_->AddItem(DpMakeRow(RowText(rangeText, name16)));
            PageReport(DpPrintf("detour row=%d first=%d count=%d name_id=%d from_m=%d to_m=%d",
                              static_cast<int>(ranges_.size()) - 1, range.first, range.count, range.nameId, s, e));
        }
        // Runs for links without a listed name too; otherwise the distances of all later rows
        // would be too short.
        s += DpLinkLength(*route, i);
    }
    // The names were read for this fill only.
    names_.clear();
    namesRead_.clear();
    list_->SetAutoRepaint(true);
}

void DetourRoadsPage::OnItem(int32_t row) { AvoidRoad(row); }

void DetourRoadsPage::AvoidRoad(int32_t row) {
    // Also covers a selection of -1 and a list that was left empty.
    if (row < 0 || row >= static_cast<int32_t>(ranges_.size())) return;
    NaviEngine* engine = DpServices().engine;
    if (engine == nullptr) return;
    RouteHold hold(*engine);
    const Route* route = hold.route();
    if (route == nullptr) return;
    RouteStatus status;
    engine->GetRouteStatus(&status);
    const DetourRoadRange& range = ranges_[static_cast<size_t>(row)];
    RecalcParams p;
    p.kind = RecalcKind::kRoad;
    p.current = CurrentIndex(status, *route);
    p.stopsAhead = StopsAhead(status);
    // One past the last avoided link. BuildRecalcRequest drops stops whose leg starts at or before
    // this index, so a stop on the avoided road does not lead the new route back onto it.
    p.passedThrough = range.first + range.count;
    p.detourFirst = range.first;
    p.detourCount = range.count;
    FillRecalcDeparture(&p);
    StartCalculation(*route, p);
}

// ---- The distance list ------------------------------------------------------------------

AvoidDistancePage::AvoidDistancePage(Widget* parent) : DetourPage(parent, kPageClass) {
    // The list is filled inside the constructor, map reading included, so the busy icon has to go
    // up before and come down after it.
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    BuildLayout(kTitleTextB, false);
    list_->AddEventHandler("item_selected", this, &DpOnDistanceRow, 0);
    FillList();
    ShowBusyIcon(false, -1, -1);
}

const AvoidDistanceEntry* AvoidDistancePage::AvoidDistanceTable(bool imperial) {
    return imperial ? kDpImperial : kDpMetric;
}

bool AvoidDistancePage::Imperial() {
    const Settings* settings = DpServices().settings;
    const uint8_t unit = settings != nullptr ? settings->Main(Settings::kDistanceUnit) : 0;
    return unit == 1 || unit == 2;
}

void AvoidDistancePage::FillList() {
    if (list_ == nullptr) return;
    list_->Clear();
    list_->SetAutoRepaint(false);
    const AvoidDistanceEntry* table = AvoidDistanceTable(Imperial());
    for (int32_t k = 0; k < kRows; ++k)
        list_->AddItem(DpMakeRow(DpUtf16Capped(table[k].caption, static_cast<size_t>(kMaxRowUnits))));
    list_->SetAutoRepaint(true);
}

void AvoidDistancePage::AvoidAhead(int32_t row) {
    if (row < 0 || row >= kRows) return;
    // The unit setting is read here and not stored with the rows, so the row's metres come from
    // the table for the unit set at this moment.
    const int32_t want = AvoidDistanceTable(Imperial())[row].metres;
    NaviEngine* engine = DpServices().engine;
    if (engine == nullptr) return;
    RouteHold hold(*engine);
    const Route* route = hold.route();
    if (route == nullptr || route->links.empty()) return;
    RouteStatus status;
    engine->GetRouteStatus(&status);
    const int32_t n = route->linkCount();
    const int32_t d = CurrentIndex(status, *route);
    // The link that reaches the length is avoided too; the current link and
    // the route's last never are.
    int32_t i = d + 1;
    // Counting starts at the link after the current one; what remains of the current link is not
    // part of the length. For 1000 m with d = 10 and links of 400, 500 and 300 m, the sum goes
    // 400, 900, 1200 and i ends at 14, so links 11 to 13 are avoided.
    int64_t sum = 0;
    while (i < n - 1 && sum < want) {
        sum += DpLinkLength(*route, i);
        ++i;
    }
    RecalcParams p;
    p.kind = RecalcKind::kDistance;
    p.current = d;
    p.stopsAhead = StopsAhead(status);
    p.passedThrough = i;
    p.detourFirst = d + 1;
    // Zero when no link lies between the current and the last one. BuildRecalcRequest then adds no
    // range to avoid, but the calculation still runs.
    p.detourCount = std::max(i - d - 1, 0);
    FillRecalcDeparture(&p);
    StartCalculation(*route, p);
}

// Both makers ignore the request, so these pages take no arguments. Registration has to come
// before the first request to open either page by name.
void RegisterDetourPages() {
    SetPageMakerFor(DetourRoadsPage::kPageClass,
                    [](const PageRequest&) -> Page* { return new DetourRoadsPage(nullptr); });
    SetPageMakerFor(AvoidDistancePage::kPageClass,
                    [](const PageRequest&) -> Page* { return new AvoidDistancePage(nullptr); });
}

}  // namespace nav
