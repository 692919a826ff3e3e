#include "nav/screens/destination/browse_pages.h"

#include <any>
#include <list>

#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"

namespace nav {

namespace {
namespace browse_pages {

constexpr const char* kBrowseOpenerName = "MapBrowseCtrl";

// What the page's destroy hook calls back; freed by the hook.
struct PendingClose {
    BrowsePageClosedFn closed = nullptr;
    void* user = nullptr;
};

// The closes still to come, kept here rather than by the pages' hooks: a
// page still open when the program ends never sends its destroy message.
std::list<PendingClose>& Pending() {
    static std::list<PendingClose> pending;
    return pending;
}

int32_t OnBrowsePageDestroyed(void* pending, const WndMsg&, intptr_t page) {
    auto* p = static_cast<PendingClose*>(pending);
    const bool cancelled = page != 0 && reinterpret_cast<Page*>(page)->closedByUser;
    const PendingClose copy = *p;
    Pending().remove_if([p](const PendingClose& c) { return &c == p; });
    copy.closed(copy.user, cancelled);
    return 0;
}

}  // namespace browse_pages
}  // namespace

const char* BrowsePageClass(BrowsePageKind kind) {
    switch (kind) {
        case BrowsePageKind::kPoiPosition: return "PoiPositionPage";
        case BrowsePageKind::kHomeOffice: return "HomeOfficePage";
        case BrowsePageKind::kPosition: return "PositionPage";
        case BrowsePageKind::kPositionDetail: return "PositionDetailPage";
        case BrowsePageKind::kSearchForm: return "PickPositionPage";
        case BrowsePageKind::kRouteSummary: return "RouteSummaryPage";
        case BrowsePageKind::kVehicleSummary: return "VehicleSummaryPage";
        case BrowsePageKind::kVehicleDims: return "VehicleDimsPage";
        case BrowsePageKind::kPinKeypad: return "PinKeypadPage";
    }
    return "";
}

void DestinationBrowseOpener::Open(const BrowsePageRequest& request, BrowsePageClosedFn closed, void* user) {
    PageRequest r;
    r.target = BrowsePageClass(request.kind);
    r.opener = browse_pages::kBrowseOpenerName;
    // The vehicle pages and the keypad take numbers as the menu opens
    // them; the others read the whole request.
    switch (request.kind) {
        case BrowsePageKind::kVehicleSummary:
            r.args[0] = 0;
            r.argCount = 1;
            break;
        case BrowsePageKind::kVehicleDims:
            r.args[0] = 1;
            r.args[1] = request.pageMode;
            r.argCount = 2;
            break;
        case BrowsePageKind::kPinKeypad:
            r.args[0] = request.pageMode;
            r.argCount = 1;
            break;
        case BrowsePageKind::kRouteSummary:
            // The summary of the own route drawn on the map, before it is
            // stored.
            r.args[0] = 0;
            r.argCount = 1;
            break;
        default: r.data = request; break;
    }
    Page* page = MakePage(r);
    if (page == nullptr) {
        if (closed != nullptr) closed(user, true);
        return;
    }
    page->Show();
    if (closed != nullptr) {
        browse_pages::PendingClose& pending =
            browse_pages::Pending().emplace_back(browse_pages::PendingClose{closed, user});
        page->AddMessageHook(MSG_DESTROY, &pending, &browse_pages::OnBrowsePageDestroyed,
                             reinterpret_cast<intptr_t>(page));
    }
}

DestinationBrowseOpener* GetDestinationBrowseOpener() {
    static DestinationBrowseOpener opener;
    return &opener;
}

Page* MakeMapScreenPositionPage(const MapScreen::PageRequest& request) {
    PageRequest r;
    r.target = "PositionPage";
    r.opener = "MapScreen";
    r.data = request.point;
    return MakePage(r);
}

}  // namespace nav
