#include "open_step.h"

#include <charconv>
#include <cstdio>
#include <deque>
#include <mutex>
#include <utility>

#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_view.h"
#include "nav/screens/destination/position_payloads.h"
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
    // A page that cannot be made is reported by the page table itself
    // ("missing page=PAGE from=script").
    Page* shown = screen->OpenPageOverMap([&page] { return MakePage(page); });
    if (shown == nullptr) {
        gReceivers.pop_back();
        return;
    }
    // As an opener does: the result of the page comes to the binding.
    binding.BindTo(shown, kFavSelectedEvent);
    binding.BindTo(shown, kPosSelectedEvent);
    PrintLine("open page=" + WidgetClassName(*shown) + " t=" + std::to_string(timeMs));
}

}  // namespace open_step
}  // namespace

bool ParseOpenTarget(std::string_view request, OpenTarget* out) {
    OpenTarget t;
    while (!request.empty()) {
        const size_t start = request.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        request.remove_prefix(start);
        const size_t end = std::min(request.find(' '), request.size());
        const std::string_view word = request.substr(0, end);
        request.remove_prefix(end);
        if (t.page.empty()) {
            t.page = std::string(word);
            continue;
        }
        int32_t v = 0;
        const auto [p, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
        if (ec != std::errc() || p != word.data() + word.size()) return false;
        t.args.push_back(v);
    }
    if (t.page.empty() || t.args.size() > PageRequest{}.args.size()) return false;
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
