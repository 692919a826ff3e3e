#include "open_step.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <deque>
#include <mutex>
#include <utility>

#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_view.h"
#include "nav/screens/destination/guide_list_page.h"
#include "nav/screens/destination/nearby_objects_page.h"
#include "nav/screens/destination/poi_search_source.h"
#include "nav/screens/map/position_payloads.h"
#include "nav/screens/route/route_services.h"
#include "nav/search/engine/search_engine.h"
#include "nav/text/text_table.h"
#include "nav/screens/map/map_screen.h"
#include "nav/shell/app_globals.h"
#include "nav/text/text.h"
#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"
#include "script_steps.h"

namespace nav::app {

namespace {
// Named apart: the unity build shares one anonymous namespace per batch.
namespace open_step {

constexpr const char* kOpener = "script";

// The requests posted, taken in the order their messages arrive.
std::mutex gPendingMutex;
std::deque<std::pair<std::string, int64_t>> gPending;

// The receiver one `open` binds: what was opened and the page count
// before it.
struct Receiver {
    OpenTarget target;
    int32_t mark = 0;
    // One result per open: the chain is gone after it, and a binding that
    // reached the page twice (its maker's and the step's) prints once.
    bool done = false;
};
// Kept for the process: the pages' bindings point at them, and a page may
// fire while its destroy is still queued.
std::deque<Receiver> gReceivers;

std::string Degrees(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", v);
    return text;
}

std::string LatLon(MapPoint p) {
    double lon = 0, lat = 0;
    MapToDegrees(p, &lon, &lat);
    return " lat=" + Degrees(lat) + " lon=" + Degrees(lon);
}

std::string LinkText(const LinkRef& link) {
    char text[48];
    std::snprintf(text, sizeof text, "%d,%d,0x%04X", link.column, link.row, link.word);
    return text;
}

std::string Head(std::string_view from, const char* form) {
    return "pos_selected from=" + std::string(from) + " form=" + form;
}

void PrintLine(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The middle of the list's first link, for the line's position.
bool FirstLinkPoint(const LinkRefList& links, double* lat, double* lon) {
    if (links.count() <= 0 || links.items() == nullptr || pgMapDb == nullptr) return false;
    RoadView view;
    if (view.Open(pgMapDb) != 0) return false;
    const MapPoint p = GetLinkMidpoint(view, links.items()[0]);
    view.Close();
    MapToDegrees(p, lon, lat);
    return true;
}

void OnResult(void* user, const char* name, void* payload, intptr_t) {
    auto* r = static_cast<Receiver*>(user);
    if (r == nullptr || r->done || name == nullptr) return;
    const std::string_view event(name);
    if (event != kFavSelectedEvent && event != kPosSelectedEvent) return;
    r->done = true;
    Page* top = GetTopPage();
    const std::string from = top != nullptr ? WidgetClassName(*top) : "-";
    if (event == kFavSelectedEvent) {
        PrintLine(FavSelectedLine(from, StorageKindOf(r->target)));
    } else if (payload == nullptr) {
        PrintLine(Head(from, "-"));
    } else {
        switch (PosFormOf(r->target)) {
            case PosForm::kPoint: PrintLine(PosSelectedPointLine(from, *static_cast<PositionPoint*>(payload))); break;
            case PosForm::kRecord:
                PrintLine(PosSelectedRecordLine(from, *static_cast<PositionRecord*>(payload)));
                break;
            case PosForm::kLinks: {
                // The page frees the list right after this call: read now.
                const auto& links = *static_cast<LinkRefList*>(payload);
                double lat = 0, lon = 0;
                const bool located = FirstLinkPoint(links, &lat, &lon);
                PrintLine(PosSelectedLinksLine(from, links, located, lat, lon));
                break;
            }
        }
    }
    // Back to where the step started: the chain goes, and with its first
    // page the map comes back.
    while (GetPageCount() > r->mark) PopPage();
}

// The guides' titles: the main menu's names of them.
std::u16string GuideTitle(int32_t kind) {
    static constexpr int32_t kTexts[] = {230, 251, 94, 236};
    const char* text = kind >= 2 && kind <= 5 ? GetText(kTexts[kind - 2]) : nullptr;
    return text != nullptr ? Utf8ToUtf16String(text) : std::u16string();
}

// The pages that search points take the engine of their opener; opened by
// the step, they get one of their own, which the page then keeps. False
// when the map has no such points or the category is not found.
bool SourceFor(const OpenTarget& target, const ResultBinding& binding, PageRequest* page,
               std::unique_ptr<PoiSearchSource>* source) {
    const RoutePageServices& services = GetRoutePageServices();
    if (target.page == "GuideListPage") {
        const int32_t kind = target.args.empty() ? 0 : target.args[0];
        const int type = GuideFeatureType(kind);
        *source = type != 0 ? PoiSearchSource::Open(services.db, type, services.recentSearches) : nullptr;
        if (*source == nullptr) return false;
        GuideListRequest data;
        data.engine = (*source)->engine();
        data.title = GuideTitle(kind);
        data.pick = binding;
        page->data = data;
        return true;
    }
    if (target.page == "NearbyObjectsPage") {
        *source = PoiSearchSource::Open(services.db, 0, services.recentSearches);
        if (*source == nullptr || (*source)->SelectCategory(target.text) != 0) return false;
        NearbyObjectsRequest data;
        data.engine = (*source)->engine();
        uint16_t key = 0;
        int length = 0;
        data.engine->GetSelectedPlace(&key, &length, &data.title);
        // The maker hands it to the page.
        data.source = std::shared_ptr<PoiSearchSource>(std::move(*source));
        page->data = data;
        return true;
    }
    return true;
}

void AdoptSource(Page* shown, std::unique_ptr<PoiSearchSource> source) {
    if (source == nullptr) return;
    if (auto* guide = dynamic_cast<GuideListPage*>(shown)) guide->AdoptSource(std::move(source));
}

void Open(const std::string& request, int64_t timeMs) {
    OpenTarget target;
    auto* screen = dynamic_cast<MapScreen*>(ScriptStepWidget());
    if (!ParseOpenTarget(request, &target) || screen == nullptr) {
        PrintLine("open none");
        return;
    }
    Receiver& r = gReceivers.emplace_back();
    r.target = target;
    r.mark = GetPageCount();
    const ResultBinding binding{&r, &OnResult, 0};
    PageRequest page;
    page.target = target.page;
    page.argCount = static_cast<int32_t>(target.args.size());
    for (size_t i = 0; i < target.args.size(); ++i) page.args[i] = target.args[i];
    page.opener = kOpener;
    page.data = binding;
    std::unique_ptr<PoiSearchSource> source;
    if (!SourceFor(target, binding, &page, &source)) {
        gReceivers.pop_back();
        PrintLine("open none");
        return;
    }
    // A page that cannot be made is reported by the page table itself
    // ("missing page=PAGE from=script").
    Page* shown = screen->OpenPageOverMap([&page] { return MakePage(page); });
    if (shown == nullptr) {
        gReceivers.pop_back();
        return;
    }
    AdoptSource(shown, std::move(source));
    // As an opener does: the result of the page comes to the binding.
    binding.BindTo(shown, kFavSelectedEvent);
    binding.BindTo(shown, kPosSelectedEvent);
    PrintLine("open page=" + WidgetClassName(*shown) + " t=" + std::to_string(timeMs));
}

}  // namespace open_step
}  // namespace

namespace {
namespace open_step {

std::string_view Trimmed(std::string_view s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string_view::npos) return {};
    const size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

// A number of the step: decimal, or hexadecimal after "0x"; masks may use
// all 32 bits.
bool ParseNumber(std::string_view word, int32_t* out) {
    int base = 10;
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        word.remove_prefix(2);
        base = 16;
    }
    if (!word.empty() && word[0] == '-') {
        int32_t v = 0;
        const auto [p, ec] = std::from_chars(word.data(), word.data() + word.size(), v, base);
        if (ec != std::errc() || p != word.data() + word.size()) return false;
        *out = v;
        return true;
    }
    uint32_t v = 0;
    const auto [p, ec] = std::from_chars(word.data(), word.data() + word.size(), v, base);
    if (ec != std::errc() || p != word.data() + word.size()) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

}  // namespace open_step
}  // namespace

bool ParseOpenTarget(std::string_view request, OpenTarget* out) {
    OpenTarget t;
    request = open_step::Trimmed(request);
    const size_t nameEnd = std::min(request.find(' '), request.size());
    t.page = std::string(request.substr(0, nameEnd));
    request.remove_prefix(nameEnd);
    if (t.page.empty()) return false;
    // The category of the nearby list is a key or a text, spaces and all.
    if (t.page == "NearbyObjectsPage") {
        t.text = std::string(open_step::Trimmed(request));
        if (t.text.empty()) return false;
        *out = std::move(t);
        return true;
    }
    while (!request.empty()) {
        const size_t start = request.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        request.remove_prefix(start);
        const size_t end = std::min(request.find(' '), request.size());
        std::string_view word = request.substr(0, end);
        request.remove_prefix(end);
        // The guide lists' filter words come as one comma list, and so does
        // the nearby list's centre (degrees, kept in millionths).
        const bool nearby = t.page == "NearbyPoiListPage";
        const bool list = (t.page == "GuideListPage" || nearby) && !t.args.empty();
        // The centre is degrees however it is written ("10" is ten degrees).
        const bool centre = nearby && t.args.size() == 1;
        if (centre && std::count(word.begin(), word.end(), ',') != 1) return false;
        while (true) {
            const size_t comma = list ? std::min(word.find(','), word.size()) : word.size();
            const std::string_view part = word.substr(0, comma);
            int32_t v = 0;
            if (centre) {
                const std::string text(part);
                char* end = nullptr;
                const double degrees = std::strtod(text.c_str(), &end);
                if (end != text.c_str() + text.size() || !(std::fabs(degrees) <= 180.0)) return false;
                v = static_cast<int32_t>(std::lround(degrees * 1e6));
            } else if (!open_step::ParseNumber(part, &v)) {
                return false;
            }
            t.args.push_back(v);
            if (comma >= word.size()) break;
            word.remove_prefix(comma + 1);
        }
    }
    // The nearby list is asked for as KIND LAT,LON [RADIUS_INDEX] [W1[,W2[,W3]]];
    // its page takes kind, radius index, the centre, then the words.
    if (t.page == "NearbyPoiListPage") {
        if (t.args.size() < 3) return false;
        std::vector<int32_t> a = {t.args[0], t.args.size() > 3 ? t.args[3] : 2, t.args[1], t.args[2]};
        for (size_t i = 4; i < t.args.size(); ++i) a.push_back(t.args[i]);
        t.args = std::move(a);
    }
    if (t.args.size() > PageRequest{}.args.size()) return false;
    *out = std::move(t);
    return true;
}

PosForm PosFormOf(const OpenTarget& target) {
    auto arg = [&target](size_t i) { return i < target.args.size() ? target.args[i] : 0; };
    if (target.page == "PickPositionPage") {
        if (arg(1) == 1) return PosForm::kRecord;
        return arg(0) == 7 ? PosForm::kPoint : PosForm::kLinks;
    }
    if (target.page == "RecentDestPage") return arg(2) == 1 ? PosForm::kRecord : PosForm::kLinks;
    // The favourites' select mode reports the record of the position page.
    if (target.page == "FavouritesPage") return PosForm::kRecord;
    return PosForm::kLinks;
}

int32_t StorageKindOf(const OpenTarget& target) {
    if (target.page == "AddressEntryScreen" || target.page == "AddressEntryAltScreen") {
        return target.args.empty() ? 0 : target.args[0];
    }
    if (target.page == "RecentDestPage") return target.args.size() > 1 ? target.args[1] : 0;
    return 0;
}

std::string FavSelectedLine(std::string_view from, int32_t kind) {
    return "fav_selected from=" + std::string(from) + " kind=" + std::to_string(kind);
}

std::string PosSelectedPointLine(std::string_view from, const PositionPoint& point) {
    return open_step::Head(from, "point") + open_step::LatLon(MapPoint{point.x, point.y}) +
           " link=- name_id=-1 name=\"\" flag=0 house=\"\" links=0";
}

std::string PosSelectedRecordLine(std::string_view from, const PositionRecord& record) {
    const size_t house = std::min<size_t>(record.houseNumberLength, record.houseNumber.size());
    return open_step::Head(from, "record") + open_step::LatLon(MapPoint{record.x, record.y}) +
           " link=" + open_step::LinkText(record.link) + " name_id=" + std::to_string(record.nameId) +
           " name=" + Quoted(Utf16ToUtf8String(record.name.View())) +
           " flag=" + (record.name.Flag() ? "1" : "0") +
           " house=" + Quoted(std::string_view(record.houseNumber.data(), house)) + " links=0";
}

std::string PosSelectedLinksLine(std::string_view from, const LinkRefList& links, bool listPoint, double lat,
                                 double lon) {
    const bool any = links.count() > 0 && links.items() != nullptr;
    return open_step::Head(from, "links") +
           (listPoint ? " lat=" + open_step::Degrees(lat) + " lon=" + open_step::Degrees(lon) : " lat=- lon=-") +
           " link=" + (any ? open_step::LinkText(links.items()[0]) : "-") +
           " name_id=-1 name=\"\" flag=0 house=\"\" links=" + std::to_string(any ? links.count() : 0);
}

bool PostOpenRequest(const std::string& request, int64_t timeMs) {
    {
        std::lock_guard lk(open_step::gPendingMutex);
        open_step::gPending.emplace_back(request, timeMs);
    }
    if (PostToStepWindow(kMsgOpenStep, 0)) return true;
    std::lock_guard lk(open_step::gPendingMutex);
    open_step::gPending.pop_back();
    return false;
}

void ForgetOpenRequests() {
    std::lock_guard lk(open_step::gPendingMutex);
    open_step::gPending.clear();
}

int32_t OnOpenStep(void*, const WndMsg&, intptr_t) {
    std::pair<std::string, int64_t> request;
    {
        std::lock_guard lk(open_step::gPendingMutex);
        if (open_step::gPending.empty()) return 1;
        request = std::move(open_step::gPending.front());
        open_step::gPending.pop_front();
    }
    open_step::Open(request.first, request.second);
    return 1;
}

}  // namespace nav::app
