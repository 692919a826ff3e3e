#include "nav/screens/menu/menu_pages.h"

#include <map>
#include <utility>

#include "nav/screens/map/placeholder_page.h"
#include "nav/screens/menu/about_page.h"
#include "nav/screens/menu/file_check.h"
#include "nav/screens/menu/games_page.h"
#include "nav/screens/menu/gps_status.h"
#include "nav/screens/menu/usb_mode_page.h"

namespace nav {

namespace {

std::map<std::string, MenuPageMaker, std::less<>>& Makers() {
    static std::map<std::string, MenuPageMaker, std::less<>> makers;
    return makers;
}

}  // namespace

void SetMenuPageMaker(std::string_view target, MenuPageMaker maker) {
    auto& makers = Makers();
    if (!maker) {
        auto it = makers.find(target);
        if (it != makers.end()) makers.erase(it);
        return;
    }
    makers[std::string(target)] = std::move(maker);
}

void ResetMenuPageMakers() { Makers().clear(); }

Page* MakeMenuPage(const MenuPageRequest& request) {
    auto& makers = Makers();
    auto it = makers.find(request.target);
    if (it != makers.end()) return it->second(request);
    return new PlaceholderPage(request.target, request.target);
}

void RegisterMenuPages() {
    // ---- the menu's own pages ----
    SetMenuPageMaker("AboutPage", [](const MenuPageRequest&) -> Page* { return new AboutPage(nullptr); });
    SetMenuPageMaker("FileCheckPage", [](const MenuPageRequest&) -> Page* { return new FileCheckPage(nullptr); });
    SetMenuPageMaker("GpsStatusPage", [](const MenuPageRequest&) -> Page* { return new GpsStatusPage(nullptr); });
    SetMenuPageMaker("GamesPage", [](const MenuPageRequest&) -> Page* { return new GamesPage(nullptr); });
    SetMenuPageMaker("UsbModePage", [](const MenuPageRequest&) -> Page* { return new UsbModePage(nullptr); });
}

}  // namespace nav
