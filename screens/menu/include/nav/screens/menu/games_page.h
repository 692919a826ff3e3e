// The games page: the game programs of the device in a titled list; a
// chosen row starts its game through the game launcher that the platform
// profile put into the application record (gAppRecord.callbacks.games).
// Platforms 7 and 12 list four of the six games (not games 3 and 5).
//
// On a platform without game launchers the rows are listed all the same
// and choosing one does nothing.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "nav/ui/list_page.h"

namespace nav {

// The game indexes listed on a platform, in row order.
int32_t GamesListedCount(int32_t platformCode);
// The game a row starts; -1 for a row that is not listed.
int32_t GameOfRow(int32_t platformCode, int32_t row);

class GamesPage : public ListPage {
public:
    explicit GamesPage(Widget* parent);
    ~GamesPage() override;

    void Fill();
    // Starts the game of the row; a negative row does nothing.
    void OnItemSelected(int32_t row);

private:
    static void OnListSelected(void* page, const char* name, void* payload, intptr_t extra);
    static void OnListClose(void* page, const char* name, void* payload, intptr_t extra);
};

}  // namespace nav
