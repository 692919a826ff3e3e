// The pieces a command that drives the search engine as a screen does
// needs whatever it searches for: a window manager over a screen that is
// never shown, a result view of real (but drawless) controls, the card's
// map opened with the reader's message kept and the search tables over it,
// and the --batch file loop.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nav/search/engine/search_engine.h"

namespace nav {
class ContainerFile;
class MapDb;
struct Surface;
class Widget;
class WidgetRegistry;
class WndMgr;
}  // namespace nav

namespace nav::search {
class AreaTable;
class CodePage;
class ResultView;
struct MapReaders;
}  // namespace nav::search

namespace nav::headless_search {

inline constexpr int32_t kScreenW = 800;
inline constexpr int32_t kScreenH = 480;
// The screens' colours: normal, selected, focused, highlight, background.
inline constexpr std::array<uint32_t, 5> kColours = {0xFFFFFF, 0x000000, 0x3060C0, 0xE0A000, 0x202020};
inline constexpr std::array<uint16_t, 4> kCategoryNumbering = {1001, 10001, 0, 201};

// A window manager attached over a surface of its own, with the registry
// that owns the controls. The owner dispatches what is still queued before
// this goes: the registry then deletes the controls and the manager is
// detached.
class HeadlessScreen {
public:
    HeadlessScreen();
    ~HeadlessScreen();
    HeadlessScreen(const HeadlessScreen&) = delete;
    HeadlessScreen& operator=(const HeadlessScreen&) = delete;

    WndMgr& mgr() { return *mgr_; }
    WidgetRegistry& registry() { return *registry_; }

    // A frame window and a result view over it: two lists (short at 0,
    // full at 1) and a label at 2, with one more label at 3 when asked.
    // The registry owns the controls; the view is the caller's until an
    // engine takes it.
    search::ResultView* NewResultView(bool detailLabel, Widget** frame);
    // The same view over a frame the caller made (several views may share
    // one).
    static search::ResultView* ResultViewOn(Widget* frame, bool detailLabel);

private:
    std::vector<uint16_t> pixels_;
    std::unique_ptr<Surface> screen_;
    std::unique_ptr<WndMgr> mgr_;
    std::unique_ptr<WidgetRegistry> registry_;
};

// Opens the card's map (a card folder or its map file). On failure: false,
// with the reader's first message in error, else "PROGRAM: CARD: cannot
// open".
bool OpenCardMap(const std::string& card, const char* program, ContainerFile* file, MapDb* db, std::string* error);

// Opens the tables every search reads over the card's open map: the search
// readers, the code page and the area table. False for a card built
// without search data, with "PROGRAM: the card has no search data; ...".
bool OpenSearchTables(MapDb* db, const char* program, search::MapReaders* readers, search::CodePage* page,
                      search::AreaTable* areas, std::string* error);

// The engine's address readers over a card's search readers; the streets
// and point sets are the caller's to add.
search::AddressReaders AddressReadersOf(MapDb* db, search::MapReaders& readers, search::AreaTable* areas);

// Lists the regions (pump dispatches what that queues) and picks the one
// given by number (0 to 254) or by name, compared folded with the rows of
// the view's short list: false when none matches.
bool PickRegion(search::SearchEngine& engine, search::ResultView& view, const std::string& wanted,
                const std::function<void()>& pump);

// Runs the queries of a file: each line holds the options of one query,
// TAB-separated, handed to query as argv {PROGRAM, CARD, fields...}; query
// answers the query's code, or nothing when the line is no query. A line
// "query=<i> rc=<code>" follows the output of each. The answer is kUsage
// (2) for an unreadable file or a line that is no query, else 0.
int RunBatchFile(const std::string& batch, const char* program, const std::string& card, std::FILE* out,
                 std::FILE* err, const std::function<std::optional<int>(int argc, char** argv)>& query);

}  // namespace nav::headless_search
