/*
 * Lists the games and starts the one picked. Two platform codes use a shortened list, so a list
 * row is turned into a game number by GameOfRow, and that number picks both the title and the
 * launcher. The page hides while the launcher runs and returns when the call comes back; the close
 * button destroys it.
 */
#include "nav/screens/menu/games_page.h"

#include <array>

#include "nav/shell/platform_profile.h"
#include "nav/text/text_table.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"

namespace nav {

namespace {

constexpr int32_t kGamesTitleText = 266;
constexpr int32_t kGamesFirstText = 267;
constexpr int32_t kGamesCount = 6;

// Platforms 7 and 12 carry no games 3 and 5.
constexpr std::array<int32_t, 4> kGamesShortList = {0, 1, 2, 4};

bool GamesHasShortList(int32_t platformCode) { return platformCode == 7 || platformCode == 12; }

}  // namespace

int32_t GamesListedCount(int32_t platformCode) {
    return GamesHasShortList(platformCode) ? static_cast<int32_t>(kGamesShortList.size()) : kGamesCount;
}

// On platform 7 row 3 gives game 4 and row 4 gives -1; on platform 1 row 3 gives game 3. Numbers
// stay the same across platforms, which keeps texts and launchers aligned.
int32_t GameOfRow(int32_t platformCode, int32_t row) {
    if (row < 0 || row >= GamesListedCount(platformCode)) return -1;
    return GamesHasShortList(platformCode) ? kGamesShortList[static_cast<size_t>(row)] : row;
}

GamesPage::GamesPage(Widget* parent) : ListPage(parent, false, true) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    BuildTitledList(this, width());
    titleLabel->SetText(GetText(kGamesTitleText), nullptr);
    list->AddEventHandler("item_selected", this, &GamesPage::OnListSelected, 0);
    if (list->closeButton != nullptr) {
        list->closeButton->AddEventHandler("clicked", this, &GamesPage::OnListClose, 0);
    }
    Fill();
    ShowBusyIcon(false, -1, -1);
}

GamesPage::~GamesPage() = default;

void GamesPage::Fill() {
    // Automatic repainting is off while the rows are replaced.
    list->SetAutoRepaint(false);
    list->Clear();
    const int32_t rows = GamesListedCount(gPlatformCode);
    for (int32_t row = 0; row < rows; ++row) {
        list->AddItem(new ListItem(GetText(kGamesFirstText + GameOfRow(gPlatformCode, row))));
    }
    list->SetAutoRepaint(true);
}

void GamesPage::OnItemSelected(int32_t row) {
    if (row < 0) return;
    const int32_t game = GameOfRow(gPlatformCode, row);
    if (game < 0) return;
    // Indexed by game number, not by row, so the array needs a slot for each of the six games.
    const auto& launch = gAppRecord.callbacks.games[static_cast<size_t>(game)];
    // Without a launcher there is nothing to start: the page stays as it is.
    if (!launch) return;
    Hide();
    launch();
    Show();
    ShowBusyIcon(false, -1, -1);
}

void GamesPage::OnListSelected(void* page, const char*, void*, intptr_t) {
    auto* self = static_cast<GamesPage*>(page);
    self->OnItemSelected(self->list->selected);
}

void GamesPage::OnListClose(void* page, const char*, void*, intptr_t) { static_cast<GamesPage*>(page)->Destroy(); }

}  // namespace nav
