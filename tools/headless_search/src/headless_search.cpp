/*
 * Sets up searching without a visible window: a window manager works over a memory buffer, and the
 * result views consist of controls whose draw methods are empty. A caller creates the screen
 * before any view, opens the card's map, then the search tables over that map, and bundles the
 * readers for the engine. Picking a region by name relies on the engine's region rows and the
 * view's short list having the same order. The batch loop knows nothing of searching: it splits
 * lines into arguments and leaves each query to a callback.
 */
#include "nav/headless_search/headless_search.h"

#include <cstdlib>

#include "nav/mapdb/container_file.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdump/card_open.h"
#include "nav/search/area_table.h"
#include "nav/search/code_page.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/fold.h"
#include "nav/search/map_readers.h"
#include "nav/text/text.h"
#include "nav/ui/list_box.h"
#include "nav/ui/surface.h"
#include "nav/ui/text_controls.h"
#include "nav/ui/widget.h"
#include "nav/ui/widget_registry.h"
#include "nav/ui/wnd_mgr.h"

namespace nav::headless_search {
namespace {

constexpr int kUsage = 2;

// The controls of a window that is never shown: they draw nothing.
class HeadlessList final : public ListBox {
public:
    HeadlessList(Widget* parent, int32_t y, int32_t h) : ListBox(parent, 0, y, kScreenW, h, true) {}
    void DrawContent(int32_t, int32_t, int32_t, int32_t) override {}
};

class HeadlessLabel final : public Label {
public:
    HeadlessLabel(Widget* parent, int32_t y, int32_t h) : Label(parent, 0, y, kScreenW, h, "") {}
    void DrawContent(int32_t, int32_t, int32_t, int32_t) override {}
};

}  // namespace

HeadlessScreen::HeadlessScreen() {
    pixels_.assign(static_cast<size_t>(kScreenW) * kScreenH, 0);
    screen_ = std::make_unique<Surface>();
    // pixels_ is sized before this because Attach takes its data pointer. A row is 800 pixels of
    // two bytes, hence the pitch of 1600.
    screen_->Attach(nullptr, pixels_.data(), kScreenW, kScreenH, kScreenW * 2, 0, 0);
    mgr_ = std::make_unique<WndMgr>();
    mgr_->Init([](bool, int32_t, int32_t) {}, screen_.get());
    WmAttach(mgr_.get());
    registry_ = std::make_unique<WidgetRegistry>();
}

HeadlessScreen::~HeadlessScreen() {
    // The controls go while the manager is still attached, and the manager is freed only after it
    // is detached. The surface and its pixels outlast both, as members are destroyed in reverse
    // order of declaration.
    registry_->DestroyAll();
    registry_.reset();
    WmDetach();
    mgr_.reset();
}

search::ResultView* HeadlessScreen::NewResultView(bool detailLabel, Widget** frame) {
    *frame = new Widget(nullptr, 0, 0, kScreenW, kScreenH, true);
    return ResultViewOn(*frame, detailLabel);
}

search::ResultView* HeadlessScreen::ResultViewOn(Widget* frame, bool detailLabel) {
    auto* view = new search::ResultView();
    // The order of these calls matters, as callers address the children by position; PickRegion
    // reads list 0. The heights fill the screen exactly: label 0 to 40, short list to 120, full
    // list to 420, detail label to 480.
    view->AddChild(search::kResultList, new HeadlessList(frame, 40, 80));
    view->AddChild(search::kResultList, new HeadlessList(frame, 120, 300));
    view->AddChild(search::kResultLabel, new HeadlessLabel(frame, 0, 40));
    if (detailLabel) view->AddChild(search::kResultLabel, new HeadlessLabel(frame, 420, 60));
    return view;
}

bool OpenCardMap(const std::string& card, const char* program, ContainerFile* file, MapDb* db, std::string* error) {
    // The reader reports failures to a FILE, so a temporary one catches the text for error. If
    // none can be created, the message goes to stderr and error gets the general text below.
    std::FILE* sink = std::tmpfile();
    const bool open = mapdump::OpenTextMap(mapdump::MapPath(card), false, file, db, program, sink ? sink : stderr);
    if (!open && sink) {
        // The reader's own message, without its line end.
        std::rewind(sink);
        char line[512] = {};
        if (std::fgets(line, sizeof line, sink)) error->assign(line);
        while (!error->empty() && (error->back() == '\n' || error->back() == '\r')) error->pop_back();
    }
    if (sink) std::fclose(sink);
    if (!open && error->empty()) *error = std::string(program) + ": " + card + ": cannot open";
    return open;
}

bool OpenSearchTables(MapDb* db, const char* program, search::MapReaders* readers, search::CodePage* page,
                      search::AreaTable* areas, std::string* error) {
    readers->Open(db);
    // The order counts: the area table is opened with the code page, so the page has to be open
    // first, and the first failure skips the rest.
    if (!readers->placeTable.isOpen() || page->Open(db, false) != 0 || areas->Open(db, page) != 0) {
        *error = std::string(program) + ": the card has no search data; rebuild it with mkcard";
        return false;
    }
    return true;
}

// The result holds pointers into readers, db and areas, so those must outlive it. A closed
// postcode table is passed as null.
search::AddressReaders AddressReadersOf(MapDb* db, search::MapReaders& readers, search::AreaTable* areas) {
    search::AddressReaders r;
    r.db = db;
    r.places = &readers.placeTable;
    r.names = &readers.placeNames;
    r.areas = areas;
    r.postcodes = readers.postcodeTable.isOpen() ? &readers.postcodeTable : nullptr;
    r.roadNames = &readers.roadNames;
    r.linkNames = &readers.linkNames;
    r.linkPlacesA = &readers.places;
    r.linkPlacesB = &readers.postcodes;
    r.roads = &readers.roads;
    return r;
}

bool PickRegion(search::SearchEngine& engine, search::ResultView& view, const std::string& wanted,
                const std::function<void()>& pump) {
    engine.ListRegions(2, nullptr, 0);
    // The rows may only be read after this, since listing the regions queues work that pump has to
    // dispatch.
    pump();
    const std::u16string name = Utf8ToUtf16String(wanted);
    char* end = nullptr;
    const long number = std::strtol(wanted.c_str(), &end, 10);
    // Text that is not wholly a number from 0 to 254 is taken as a name, so "300" and "12a" are
    // both compared with the rows. A number is matched with the region's index, not its row: "7"
    // may be found in row 3, and 3 is then what the engine is given.
    const bool byNumber = !wanted.empty() && *end == 0 && number >= 0 && number <= 254;
    const auto& rows = engine.regionRows();
    for (size_t i = 0; i < rows.size(); ++i) {
        const ListItem* item = view.Row(0, static_cast<int>(i));
        const bool hit = byNumber ? rows[i].index == number
                                  : search::CompareFolded(item ? item->textString() : std::u16string(), name) == 0;
        if (hit && engine.PickRegion(static_cast<int>(i)) >= 0) return true;
    }
    return false;
}

int RunBatchFile(const std::string& batch, const char* program, const std::string& card, std::FILE* out,
                 std::FILE* err, const std::function<std::optional<int>(int argc, char** argv)>& query) {
    std::FILE* f = std::fopen(batch.c_str(), "r");
    if (!f) {
        std::fprintf(err, "%s: %s: cannot be read\n", program, batch.c_str());
        return kUsage;
    }
    std::string line;
    int index = 0;
    int rc = 0;
    for (int c = 0; rc == 0;) {
        line.clear();
        while ((c = std::fgetc(f)) != EOF && c != '\n') line += static_cast<char>(c);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) {
            std::vector<std::string> fields = {program, card};
            size_t at = 0;
            // Empty fields are kept: "a", TAB, TAB, "b" gives "a", "" and "b", and a line that
            // ends in a TAB gets an empty last field.
            for (size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1) {
                fields.push_back(line.substr(at, tab - at));
            }
            fields.push_back(line.substr(at));
            std::vector<char*> argv;
            // The pointers lead into the strings of fields, so fields must not grow from here on.
            // No null entry closes argv; the callback has to go by argc.
            for (std::string& field : fields) argv.push_back(field.data());
            const std::optional<int> answer = query(static_cast<int>(argv.size()), argv.data());
            if (!answer) {
                std::fprintf(err, "%s: %s: line %d is no query\n", program, batch.c_str(), index + 1);
                rc = kUsage;
                break;
            }
            std::fprintf(out, "query=%d\trc=%d\n", index, *answer);
            std::fflush(out);
            // Counts answered queries, not file lines, as blank lines never get here. A nonzero
            // query code does not stop the loop or change the result.
            ++index;
        }
        if (c == EOF) break;
    }
    std::fclose(f);
    return rc;
}

}  // namespace nav::headless_search
