// PLACEHOLDER: the menu helper replaces this file.
#include "nav/screens/menu/main_menu.h"

namespace nav {

int32_t gZevrikImageSet = -1;

namespace {
MainMenuServices& Services() {
    static MainMenuServices s;
    return s;
}
}  // namespace

const MainMenuServices& GetMainMenuServices() { return Services(); }
void SetMainMenuServices(MainMenuServices services) { Services() = std::move(services); }

MainMenuPage::MainMenuPage(Widget* parent, const MainMenuServices& services)
    : Page(parent, false, true), services_(services) {}
MainMenuPage::~MainMenuPage() = default;
int32_t MainMenuPage::OnShow(const WndMsg& msg) { return Page::OnShow(msg); }
int32_t MainMenuPage::OnHide(const WndMsg& msg) { return Page::OnHide(msg); }
int32_t MainMenuPage::OnPaint(const WndMsg& msg) { return Page::OnPaint(msg); }

}  // namespace nav
