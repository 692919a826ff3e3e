/*
 * Answers point-of-interest queries from the command line by driving the search engine through an
 * off-screen window and printing its list rows as tab-separated records. RunFindPoi parses the
 * options, opens the card in a PoiForm, makes the card the device root and starts the engine;
 * RunQuery then settles point source, region, city and category, in that order, before Steps runs
 * the search. Worker threads post their pages to the form's message queue, so a step has to pump
 * or wait before it reads rows. The engine borrows the form's readers and must go before them. A
 * batch repeats RunQuery over one open form.
 */
#include "nav/findpoi/find_poi.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "nav/headless_search/headless_search.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_layer.h"
#include "nav/mapdb/poi_sets.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/mapdump/card_open.h"
#include "nav/mapdump/poi_dump.h"
#include "nav/platform/device_fs.h"
#include "nav/search/area_table.h"
#include "nav/search/category_index.h"
#include "nav/search/engine/feature_set_readers.h"
#include "nav/search/code_page.h"
#include "nav/search/engine/city_lister.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/feature_table.h"
#include "nav/search/feature_tile_set.h"
#include "nav/search/fold.h"
#include "nav/search/map_readers.h"
#include "nav/search/name_index.h"
#include "nav/search/poi_files.h"
#include "nav/search/workers/list_page.h"
#include "nav/search/workers/search_worker.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/list_box.h"
#include "nav/ui/surface.h"
#include "nav/ui/text_controls.h"
#include "nav/ui/widget.h"
#include "nav/ui/widget_registry.h"
#include "nav/ui/wnd_mgr.h"
#include "nav/userdata/recent_searches.h"

namespace nav::findpoi {
namespace {

// The point screens' message types: the list workers' pages and the
// address threads' pages.
constexpr uint32_t kListPageType = 280;
constexpr uint32_t kAddressPageType = 281;
constexpr int kPageRows = 25;
// Upper bound that Parse accepts for --pages.
constexpr int kMaxPages = 20;
// Only the message for an empty stepped search uses this value, since that search takes no
// --radius.
constexpr int kStepRadius = 50;  // the stepped search's last radius step
// Handed to the engine as the text of its "more" row and compared again by DropMoreRow to
// recognise that row, so both sides must keep using this one constant.
constexpr const char* kMoreText = "more";
// A worker that posts nothing for this long is taken as lost, so that the
// command ends instead of waiting for ever.
constexpr auto kWorkerPatience = std::chrono::seconds(120);

// A field of a record: never empty, never holding the record's separators.
std::string Field(std::string text) {
    // Working byte by byte is fine for UTF-8: the bytes of a multi-byte character are all 0x80 or
    // above, so none of them can equal a tab or a line break.
    for (char& c : text) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    // The dash keeps the column present, so a reader can split on tabs without meeting an empty
    // field. A text that really is "-" looks the same as a missing one.
    return text.empty() ? "-" : text;
}

std::string Field(std::u16string_view text) { return Field(Utf16ToUtf8String(std::u16string(text))); }

template <size_t N>
std::u16string Terminated(const std::array<char16_t, N>& chars) {
    // The array may be full to its last element with no terminator, so the bound is tested before
    // the character is read.
    size_t n = 0;
    while (n < N && chars[n] != 0) ++n;
    return std::u16string(chars.data(), n);
}

// Returns the exit code as well as printing, so that the caller can end with a single return.
int Usage(std::FILE* err) {
    std::fprintf(err,
                 "usage: findpoi CARD [--region R] [--city NAME] [--category C] [--source set:NAME]\n"
                 "               [--guide T [--filter W1[,W2[,W3]]]] SEARCH [--details] [--keystrokes]\n"
                 "  SEARCH: --categories\n"
                 "          --near LAT,LON [--limit N] [--radius R] [--miles]   (the nearest points)\n"
                 "          --near LAT,LON --name TEXT [--pages K]              (by name, pages of 25)\n"
                 "          --name TEXT                                         (in the region or city)\n"
                 "  or:     --batch FILE      (the options of a query on each line, TAB-separated)\n"
                 "  C: a category key or text; T: guide type 2, 3, 5, 6 or 7; W: attribute masks\n");
    return kUsage;
}

bool ParseLong(const char* s, long low, long high, long* out) {
    // Reads decimal only and leaves *out untouched on failure, so a default stored there survives
    // a bad value.
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    // The end pointer catches trailing text, as in "12km", where it stops at the k. A number too
    // large for long comes back from strtol as the largest or smallest long, and the range test
    // then refuses it.
    if (*s == 0 || *end != 0 || v < low || v > high) return false;
    *out = v;
    return true;
}

bool ParseLatLon(const std::string& text, double* lat, double* lon) {
    char tail = 0;
    // The extra %c exists to fail: "47.5,19.1" converts two items, while "47.5,19.1x" converts
    // three and is refused. The finite tests are needed because %lf also reads "nan" and "inf". On
    // failure lat and lon may already have been written.
    return std::sscanf(text.c_str(), "%lf,%lf%c", lat, lon, &tail) == 2 && std::isfinite(*lat) &&
           std::isfinite(*lon) && std::abs(*lat) <= 90 && std::abs(*lon) <= 180;
}

// W1[,W2[,W3]]: decimal or 0x-prefixed 32-bit masks.
bool ParseMasks(const std::string& text, uint32_t masks[3]) {
    // Words are stored in order and the rest of masks is left as the caller set it: "1,0x4" gives
    // masks[0] = 1 and masks[1] = 4, and masks[2] keeps the zero from Options.
    size_t at = 0;
    for (int k = 0; k < 3; ++k) {
        const size_t comma = text.find(',', at);
        const std::string word = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        char* end = nullptr;
        // strtoull would take a minus sign and return the negated value as an unsigned number, so
        // the sign is refused first. An empty word comes from "1,,2" or from a trailing comma.
        if (word.empty() || word[0] == '-') return false;
        // Base 0 lets the prefix choose the base, so 0x10 gives 16 and 10 gives 10. The 64-bit
        // result leaves room to notice a value above 32 bits instead of cutting it.
        const unsigned long long v = std::strtoull(word.c_str(), &end, 0);
        if (*end != 0 || v > 0xFFFFFFFFull) return false;
        masks[k] = static_cast<uint32_t>(v);
        if (comma == std::string::npos) return true;
        at = comma + 1;
    }
    // Reached only when the third word is followed by another comma: three masks are the most that
    // fit.
    return false;
}

struct Options {
    // The has... flags tell an option that was given from one left at its default. Parse needs
    // that both to refuse a repeated option and to refuse combinations that make no sense.
    std::string card;
    bool categories = false;
    bool hasCategory = false;
    std::string category;
    bool hasNear = false;
    // Meaningful only when hasNear is set; zero is a valid coordinate and cannot serve as "not
    // given".
    double lat = 0, lon = 0;
    long limit = 210;
    long radius = 10;
    bool hasLimit = false, hasRadius = false, miles = false;
    bool hasName = false;
    std::string name;
    long pages = 1;
    bool hasPages = false;
    bool hasRegion = false;
    std::string region;
    bool hasCity = false;
    std::string city;
    bool hasSource = false;
    std::string source;  // the set's name
    // -1 means no guide search. The field doubles as its own "given" flag, so the code tests guide
    // >= 0 throughout.
    long guide = -1;
    bool hasFilter = false;
    // Zeros mean that no attribute bits are demanded, which is what a guide search without
    // --filter passes on.
    uint32_t masks[3] = {0, 0, 0};
    bool details = false;
    bool keystrokes = false;
    bool hasBatch = false;
    std::string batch;
};

bool Parse(int argc, char** argv, Options* o) {
    // A card alone is not a query: at least one option must follow it.
    if (argc < 3) return false;
    o->card = argv[1];
    // Without this, "findpoi --name X" would take "--name" for the card.
    if (o->card.rfind("--", 0) == 0) return false;
    for (int k = 2; k < argc; ++k) {
        const std::string a = argv[k];
        // An option that needs a value but stands last fails its test and falls through to the
        // final else, as does a repeated one. The value itself is taken as it stands, so "--name
        // --details" searches for the text "--details".
        const bool more = k + 1 < argc;
        if (a == "--categories") {
            o->categories = true;
        } else if (a == "--category" && more && !o->hasCategory) {
            o->hasCategory = true;
            o->category = argv[++k];
        } else if (a == "--near" && more && !o->hasNear) {
            o->hasNear = true;
            if (!ParseLatLon(argv[++k], &o->lat, &o->lon)) return false;
        } else if (a == "--limit" && more && !o->hasLimit) {
            o->hasLimit = true;
            if (!ParseLong(argv[++k], 1, 1000, &o->limit)) return false;
        } else if (a == "--radius" && more && !o->hasRadius) {
            o->hasRadius = true;
            if (!ParseLong(argv[++k], 1, 60, &o->radius)) return false;
        } else if (a == "--miles") {
            o->miles = true;
        } else if (a == "--name" && more && !o->hasName) {
            o->hasName = true;
            o->name = argv[++k];
        } else if (a == "--pages" && more && !o->hasPages) {
            o->hasPages = true;
            if (!ParseLong(argv[++k], 1, kMaxPages, &o->pages)) return false;
        } else if (a == "--region" && more && !o->hasRegion) {
            o->hasRegion = true;
            o->region = argv[++k];
        } else if (a == "--city" && more && !o->hasCity) {
            o->hasCity = true;
            o->city = argv[++k];
        } else if (a == "--source" && more && !o->hasSource) {
            o->hasSource = true;
            const std::string s = argv[++k];
            if (s.rfind("set:", 0) != 0) return false;
            o->source = s.substr(4);
            // A name that SafeSetName refuses counts as bad usage here, so OpenSet is not called
            // with it.
            if (!mapdump::SafeSetName(o->source)) return false;
        } else if (a == "--guide" && more && o->guide < 0) {
            long t = 0;
            // The range 2 to 7 without 4 leaves the five types that GuideInfo maps to a detail
            // read; a type added here needs a case there and in GuideRow.
            if (!ParseLong(argv[++k], 2, 7, &t) || t == 4) return false;
            o->guide = t;
        } else if (a == "--filter" && more && !o->hasFilter) {
            o->hasFilter = true;
            if (!ParseMasks(argv[++k], o->masks)) return false;
        } else if (a == "--details") {
            o->details = true;
        } else if (a == "--keystrokes") {
            o->keystrokes = true;
        } else if (a == "--batch" && more && !o->hasBatch) {
            o->hasBatch = true;
            o->batch = argv[++k];
        } else {
            return false;
        }
    }
    // These three options are the searches themselves; the others only narrow a search or shape
    // its output.
    const bool search = o->categories || o->hasNear || o->hasName;
    if (o->hasBatch) {
        // With --batch each line of the file brings its own options, so any other option beside it
        // is refused rather than silently ignored.
        return !(search || o->hasCategory || o->hasRegion || o->hasCity || o->hasSource || o->guide >= 0 ||
                 o->hasFilter || o->details || o->keystrokes || o->hasLimit || o->hasRadius || o->miles ||
                 o->hasPages);
    }
    if (!search) return false;
    // One search at a time; each option only where it means something.
    if (o->categories && (o->hasNear || o->hasName || o->hasCategory || o->hasSource || o->guide >= 0)) return false;
    // Limit, radius and unit describe a distance from a centre, so they need --near.
    if ((o->hasLimit || o->hasRadius || o->miles) && !o->hasNear) return false;
    // --near with --name on the map's points is the stepped search, which takes neither limit nor
    // radius. For instance "--near 47.5,19 --name cafe --limit 5" is refused, but adding "--guide
    // 3" makes it a one-pass search and the limit is accepted. --miles is allowed in both.
    if ((o->hasLimit || o->hasRadius) && o->hasNear && o->hasName && !o->hasSource && o->guide < 0) return false;
    // Pages exist only in the stepped search, so the condition is the exact opposite case of the
    // one-pass searches: near, name, no set and no guide.
    if (o->hasPages && !(o->hasNear && o->hasName && !o->hasSource && o->guide < 0)) return false;
    // A nearby search is bounded by its centre, not by a region or city.
    if ((o->hasRegion || o->hasCity) && o->hasNear) return false;
    if (o->hasSource && (o->guide >= 0 || o->hasCategory)) return false;
    if (o->hasFilter && o->guide < 0) return false;
    // Keystrokes replay the letters of the name, so there must be at least one letter to type.
    if (o->keystrokes && (!o->hasName || o->name.empty())) return false;
    return true;
}

// The card's texts (category names, the any-category row) and its set
// folder, while the command runs: the device root is the card meanwhile.
class CardRoot {
public:
    explicit CardRoot(const std::filesystem::path& card) {
        // When the root cannot be set, both flags stay false and the destructor undoes nothing.
        if (!platform::DeviceFs::SetRoot(card)) return;
        rooted_ = true;
        // A card built without texts holds an empty placeholder.
        std::error_code ec;
        const std::filesystem::path arc = card / "tavrin" / "app" / "string.arc";
        // A missing or empty archive is not an error: the command goes on without texts. The ec
        // overloads report a file system failure through ec instead of throwing.
        if (!std::filesystem::is_regular_file(arc, ec) || std::filesystem::file_size(arc, ec) == 0 || ec) return;
        SetStringArchivePath("\\tavrin\\app\\string.arc");
        SetUiLanguage(0);
        // SetUiLanguage reports no result here; the global table pointer shows whether a text
        // table was loaded. Sections are acquired only when there is one.
        if (pgTextTable == nullptr) return;
        texts_ = true;
        // The category names: groups, categories and finer classes.
        for (int section = 1; section <= 3; ++section) AcquireTextSection(section);
    }
    ~CardRoot() {
        if (texts_) {
            // Undoes the constructor backwards: the sections are released while their table still
            // exists, and the device root goes last.
            for (int section = 1; section <= 3; ++section) ReleaseTextSection(section);
            FreeTextTable();
            SetStringArchivePath("");
        }
        if (rooted_) platform::DeviceFs::ClearRoot();
    }
    // A copy would release the sections and clear the root a second time.
    CardRoot(const CardRoot&) = delete;
    CardRoot& operator=(const CardRoot&) = delete;

private:
    bool rooted_ = false;
    bool texts_ = false;
};

using FeatureReaders = search::FeatureSetReaders;

// One row of an answer.
struct PoiRow {
    std::string name, label, address;
    // Negative marks an unknown distance, which Print shows as "-"; zero is a real distance.
    double distance = -1;
    bool hasPosition = false;
    double lat = 0, lon = 0;
    // Negative means no category is known; Print shows a dash.
    int category = -1;
    // Unlike the other fields, a negative region leaves the whole column out. It is set only when
    // several regions are searched in turn.
    int region = -1;
    // Field number and text. The texts have already been through Field when they are stored, so
    // Print writes them as they are.
    std::vector<std::pair<int, std::string>> details;
};

// The point screen without a screen: its window, its controls in a result
// view, the card's readers and an engine over them.
class PoiForm {
public:
    PoiForm() = default;

    // The engine (with its workers) goes before the readers it borrows, the
    // point set after its readers, then the controls and the manager.
    ~PoiForm() {
        // Before AttachView the form still owns the view; afterwards the engine does, and deleting
        // it here would free it twice. If Open failed, the pointer is null.
        if (!attached_) delete view_;
        engine_.reset();
        guide_.reset();
        setB_.reset();
        features_.reset();
        if (set_) set_->Close();
        set_.reset();
        // The map is made to let go of the set's file before sets_ frees it. The null tests are
        // needed because Open can fail halfway, leaving later members unset.
        if (db_ && setOpen_) db_->SetExtraFile(nullptr, 0);
        sets_.Free();
        areas_.reset();
        page_.reset();
        readers_.reset();
        if (db_) db_->Close();
        db_.reset();
        file_.reset();
        Pump();
    }
    PoiForm(const PoiForm&) = delete;
    PoiForm& operator=(const PoiForm&) = delete;

    // Opens the card's map and the readers of the point data the options
    // ask for: 0, or kUsage with the reason.
    int Open(const Options& o, std::string* error) {
        // Returns at the first failure without tidying up: the destructor copes with a form that
        // is only partly opened.
        file_ = std::make_unique<ContainerFile>(1);
        db_ = std::make_unique<MapDb>();
        if (!headless_search::OpenCardMap(o.card, "findpoi", file_.get(), db_.get(), error)) return kUsage;
        readers_ = std::make_unique<search::MapReaders>();
        page_ = std::make_unique<search::CodePage>();
        areas_ = std::make_unique<search::AreaTable>();
        if (!headless_search::OpenSearchTables(db_.get(), "findpoi", readers_.get(), page_.get(), areas_.get(),
                                               error)) {
            return kUsage;
        }
        features_ = std::make_unique<FeatureReaders>();
        // Readers that fail to open are dropped at once, so a null features_ is the one sign, here
        // and in RunQuery, that the card has no map points.
        if (!features_->Open(db_.get(), &readers_->tileIndex, 0)) features_.reset();
        setB_ = std::make_unique<FeatureReaders>();
        // This second set is optional: its absence is no error, and AttachAddress then simply does
        // not pass it on.
        if (!setB_->Open(db_.get(), &readers_->tileIndex, 1)) setB_.reset();
        // A missing point set ends the command here only when the single query needs it. A batch
        // may hold set or guide queries that work without it, so RunQuery makes the same test
        // again for each query.
        if (!o.hasBatch && !o.hasSource && o.guide < 0 && !features_) {
            *error = "findpoi: the card has no points of interest; rebuild it with mkcard";
            return kUsage;
        }
        return 0;
    }

    // The card's set NAME as extra file 0: kUsage with the reason when the
    // card has no such set or it cannot be read.
    int OpenSet(const std::string& name, std::string* error) {
        // Queries of a batch that name the same set in a row reuse the open readers. Start must
        // have run before this method is called, because it attaches the readers to the engine.
        if (setOpen_ && setName_ == name) return 0;
        CloseSet();
        sets_.Scan("\\upidb", PoiSetList::kAllSets, {});
        if (sets_.OpenSetByName("\\upidb", name) < 0) {
            *error = "findpoi: the card has no point set \"" + name + "\"";
            return kUsage;
        }
        if (db_->SetExtraFile(sets_.openSet(), 1u << 20) != 0) {
            *error = "findpoi: the point set \"" + name + "\" cannot be opened: rebuild the card";
            // setOpen_ is still false at this point, so only the list's own open file has to be
            // closed; the map has taken nothing.
            sets_.CloseSet();
            return kUsage;
        }
        // Set before the readers open, so that the CloseSet on the failure path below also
        // detaches the file from the map.
        setOpen_ = true;
        set_ = std::make_unique<mapdump::SetReaders>();
        if (!set_->Open(db_.get())) {
            *error = "findpoi: the point set \"" + name + "\" cannot be read: rebuild the card";
            CloseSet();
            return kUsage;
        }
        // Recorded only after everything has opened, so a failed attempt is not taken for an open
        // set by the test at the top.
        setName_ = name;
        engine_->AttachPoiData(db_.get(), search::PoiReaders{&set_->details, &set_->file, &set_->tiles},
                               &readers_->placeTable, &readers_->placeNames, areas_.get(), &readers_->roadNames,
                               &readers_->linkNames, nullptr);
        return 0;
    }

    // The guide type's readers, attached as the engine's guide table.
    int OpenGuide(int type, std::string* error) {
        // Keeps the readers when the type has not changed since the last guide query. As in
        // OpenSet, the engine must already exist.
        if (guide_ && guideType_ == type) return 0;
        auto guide = std::make_unique<FeatureReaders>();
        // The new readers are built in a local variable so that the old ones stay alive until the
        // engine has been given something else. If the open fails, the engine gets an empty set.
        const bool open = guide->Open(db_.get(), &readers_->tileIndex, type);
        // The engine lets go of the table it had before that goes.
        engine_->AttachFeatureData(db_.get(), open ? guide->Set() : search::FeatureSet{}, &readers_->placeTable,
                                   &readers_->placeNames, areas_.get(),
                                   readers_->postcodeTable.isOpen() ? &readers_->postcodeTable : nullptr,
                                   &readers_->roadNames, &readers_->linkNames, nullptr, &readers_->places);
        // On failure guide_ becomes null and the type -1, so a later query for the same type tries
        // again instead of finding it in place.
        guide_ = open ? std::move(guide) : nullptr;
        guideType_ = open ? type : -1;
        if (open) return 0;
        *error = "findpoi: the card has no guide of type " + std::to_string(type);
        return kUsage;
    }

    // Creates the engine over the readers and attaches the view.
    void Start(RecentSearches* store) {
        // Needs a successful Open, because the readers and the card's header are used below. The
        // store is borrowed and must outlive the engine.
        engine_ = std::make_unique<search::SearchEngine>(store);
        engine_->Init(0, 1, regionCode(), headless_search::kColours, headless_search::kCategoryNumbering);
        AttachAddress();
        view_ = screen_.NewResultView(false, &frame_);
        // Ownership passes to the engine here; attached_ tells the destructor so.
        engine_->AttachView(view_);
        attached_ = true;
    }

    // Dispatches what the queue holds, as the screen's loop would: list
    // pages to the list handler, address pages copied into their rows.
    void Pump() {
        // The guard bounds one call at 100000 messages, so that handlers which keep posting new
        // messages cannot hold it for ever.
        for (int guard = 0; guard < 100000 && screen_.mgr().Queue().HasMessages(); ++guard) {
            WndMsg m;
            const int r = screen_.mgr().GetMessage(&m);
            // These two results carry no message to dispatch; the loop goes on with whatever else
            // is queued.
            if (r == -1 || r == static_cast<int>(MSG_QUIT)) continue;
            if (m.type == kListPageType) {
                // The page is taken before the handler is tested, so a page that nobody wants is
                // still consumed.
                search::ListPage page = search::TakeListPage(&m);
                if (listHandler_) listHandler_(page);
                lastPost_ = std::chrono::steady_clock::now();
                continue;
            }
            if (m.type == kAddressPageType) {
                TakeAddresses(&m);
                lastPost_ = std::chrono::steady_clock::now();
                continue;
            }
            // Everything that is not a worker's page belongs to the controls and goes through the
            // registry.
            screen_.registry().Dispatch(m);
        }
    }

    // List pages go to the handler (null: dropped).
    void SetListHandler(std::function<void(const search::ListPage&)> handler) { listHandler_ = std::move(handler); }

    // Dispatches until the list worker is idle and every queued page is
    // shown: the worker posts a page before it goes idle.
    void WaitForList(const std::function<bool()>& busy) {
        // Patience counts from the start of the wait, not from a page of some earlier search.
        lastPost_ = std::chrono::steady_clock::now();
        for (;;) {
            if (screen_.mgr().Queue().HasMessages()) {
                Pump();
            } else if (busy()) {
                // Gives up after 120 seconds without a page and lets the caller go on with the
                // rows shown so far. Pump moves lastPost_ forward, so a slow worker that still
                // posts is not cut off.
                if (std::chrono::steady_clock::now() - lastPost_ > kWorkerPatience) break;
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            } else if (!screen_.mgr().Queue().HasMessages()) {
                // The second look at the queue closes a gap: the worker may post its page and go
                // idle between the first look and the call of busy. Then busy answers false, the
                // queue is no longer empty, and the loop goes round once more to pump.
                break;
            }
        }
    }

    // Collects the address rows of the list child from the worker that the
    // list operation started (none: nothing to wait for): every page is
    // copied, then the worker resumed, until its final message.
    void CollectAddresses(search::SearchWorker* worker, int child, std::function<void()> resume) {
        // Cleared before the test for a worker, so that the addresses of the previous query cannot
        // appear beside the rows of this one. Callers pass a null worker for just that effect.
        addresses_.clear();
        addressChild_ = child;
        if (worker == nullptr) return;
        resume_ = std::move(resume);
        addressesDone_ = false;
        // An address page was already taken while no resume function was set, and its thread is
        // waiting for the answer. It is given now, or the loop below would wait for pages that
        // cannot come.
        if (pendingResume_) {
            pendingResume_ = false;
            resume_();
        }
        lastPost_ = std::chrono::steady_clock::now();
        while (!addressesDone_) {
            if (screen_.mgr().Queue().HasMessages()) {
                Pump();
            } else {
                if (std::chrono::steady_clock::now() - lastPost_ > kWorkerPatience) break;
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        }
        // From here on, a page that asks to be resumed is only noted in pendingResume_, and the
        // callback of this query is not called again.
        resume_ = nullptr;
    }
    std::string Address(int row) const {
        // A row without an address gives an empty text, which Print turns into a dash; addresses_
        // may be shorter than the list.
        return row >= 0 && static_cast<size_t>(row) < addresses_.size() ? addresses_[static_cast<size_t>(row)]
                                                                         : std::string();
    }

    uint16_t windowId() const { return frame_ ? frame_->windowId() : 0; }
    search::SearchEngine& engine() { return *engine_; }
    search::ResultView& view() { return *view_; }
    MapDb* db() { return db_.get(); }
    FeatureReaders* features() { return features_.get(); }
    FeatureReaders* guide() { return guide_.get(); }
    mapdump::SetReaders* set() { return set_.get(); }
    // Empty until Open has created the file object.
    std::string regionCode() const { return file_ ? file_->header().regionCode : std::string(); }

    int RowCount(int child) const { return view_ ? view_->GetRowCount(child) : 0; }
    std::u16string RowText16(int child, int row) const {
        // The row accessors answer with an empty text for a missing view or row, so callers need
        // not test the range first.
        const ListItem* item = view_ ? view_->Row(child, row) : nullptr;
        return item ? item->textString() : std::u16string();
    }
    std::string RowText(int child, int row) const { return Utf16ToUtf8String(RowText16(child, row)); }
    std::string RowData(int child, int row) const {
        const ListItem* item = view_ ? view_->Row(child, row) : nullptr;
        return item && item->HasData() ? item->data : std::string();
    }
    std::string RowSubText(int child, int row) const {
        const ListItem* item = view_ ? view_->Row(child, row) : nullptr;
        return item && item->HasSubText() ? Utf16ToUtf8String(item->subText) : std::string();
    }
    // Takes the last row of a list out when its text is the "more" row's,
    // as the screen does before it asks for the next page.
    void DropMoreRow(int child) {
        const int n = RowCount(child);
        // NearByName calls this only after the search has answered 1, when the last row should be
        // the engine's marker and not a point. Comparing the text guards against removing a real
        // row.
        if (n <= 0 || RowText(child, n - 1) != kMoreText) return;
        auto* list = dynamic_cast<ListBox*>(view_->Child(child));
        ListItem* row = view_->Row(child, n - 1);
        // RemoveItem only unlinks the item, so it is deleted here, through the pointer fetched
        // before the removal. If the removal fails, the list still holds the row and it must not
        // be deleted.
        if (list != nullptr && list->RemoveItem(n - 1) >= 0) delete row;
    }

    // Back to the map's own point set after a guide query.
    void AttachAddress() {
        search::AddressReaders r = headless_search::AddressReadersOf(db_.get(), *readers_, areas_.get());
        // A set that did not open is skipped, leaving its field as AddressReadersOf returned it.
        if (features_) r.setA = features_->Set();
        if (setB_) r.setB = setB_->Set();
        engine_->AttachAddressData(r);
    }

private:
    void TakeAddresses(WndMsg* m) {
        const search::AddressPage page = search::TakeAddressPage(m);
        if (page.rows) {
            // Two bounds: the page's own count and the fixed capacity of a page.
            for (int k = 0; k < page.rowCount && k < search::kAddressPageRows; ++k) {
                // Page rows are numbered from firstRow. With firstRow 8, k = 2 fills row 10, and
                // the vector grows to 11 entries; any row skipped on the way stays empty.
                const size_t row = page.firstRow + static_cast<size_t>(k);
                if (addresses_.size() <= row) addresses_.resize(row + 1);
                const std::u16string_view text = page.rows->Row(k);
                addresses_[row] = Utf16ToUtf8String(std::u16string(text));
                // Under its row, as the screen shows it.
                if (!text.empty()) {
                    view_->SetRowSubText(addressChild_, static_cast<int32_t>(row), text.data(),
                                         static_cast<int32_t>(text.size()));
                }
            }
        }
        // The rows are copied: the thread may go on (the final message has
        // neither rows nor more).
        if (page.more) {
            // A page taken before anyone collects the rows must still be
            // answered, or the thread holds for good.
            if (resume_) {
                resume_();
            } else {
                // CollectAddresses looks at this flag and resumes the thread as soon as it has a
                // function to do so.
                pendingResume_ = true;
            }
        } else {
            // The final message ends the loop in CollectAddresses.
            addressesDone_ = true;
        }
    }

    // First, so that it goes last: the controls outlive all but the window
    // manager.
    headless_search::HeadlessScreen screen_;
    std::unique_ptr<ContainerFile> file_;
    std::unique_ptr<MapDb> db_;
    std::unique_ptr<search::MapReaders> readers_;
    std::unique_ptr<search::CodePage> page_;
    std::unique_ptr<search::AreaTable> areas_;
    std::unique_ptr<FeatureReaders> features_, setB_, guide_;
    // -1 whenever guide_ is null; the two are changed together in OpenGuide.
    int guideType_ = -1;
    PoiSetList sets_;
    bool setOpen_ = false;
    std::string setName_;
    std::unique_ptr<mapdump::SetReaders> set_;
    Widget* frame_ = nullptr;
    std::function<void(const search::ListPage&)> listHandler_;
    std::function<void()> resume_;
    std::vector<std::string> addresses_;
    // List child whose rows receive the address sub-texts; CollectAddresses sets it for each
    // search.
    int addressChild_ = 1;
    bool addressesDone_ = true;
    // An address page came while nobody collected: resume when they do.
    bool pendingResume_ = false;
    // When a worker's page last arrived, or when the current wait began. Both waiting loops
    // measure their patience from it.
    std::chrono::steady_clock::time_point lastPost_;
    std::unique_ptr<search::SearchEngine> engine_;
    search::ResultView* view_ = nullptr;  // owned by the engine once attached
    bool attached_ = false;

    void CloseSet() {
        // Readers first, then the map's link to the file, then the file itself, as each step uses
        // the next. With no set open, the map is left alone.
        if (set_) set_->Close();
        set_.reset();
        if (setOpen_) db_->SetExtraFile(nullptr, 0);
        setOpen_ = false;
        setName_.clear();
        sets_.CloseSet();
    }
};

// Typed degrees go to the nearest map unit: 47.001 is 47.000999... in
// binary and would truncate to the unit below.
MapPoint TypedPoint(double lat, double lon) {
    // x comes from the longitude and y from the latitude, both counted from gMapOrigin.
    return MapPoint{static_cast<int32_t>(std::llround((lon - gMapOrigin.lonDeg) * kMapUnitsPerDegree)),
                    static_cast<int32_t>(std::llround((lat - gMapOrigin.latDeg) * kMapUnitsPerDegree))};
}

search::CentreTile TileOf(MapPoint p) {
    // Division that rounds down, so that tiles have the same size on both sides of the origin.
    // Plain division would put both -1 and 1 into tile 0. With tile size S, -1 gives -(S / S) =
    // -1, -S gives -((2S - 1) / S) = -1, and -S - 1 gives -2. The 64-bit step keeps the negation
    // from overflowing at the smallest 32-bit value.
    auto tile = [](int32_t v) {
        return static_cast<int16_t>(v >= 0 ? v / kLevel0TileSize : -((-static_cast<int64_t>(v) + kLevel0TileSize - 1) /
                                                                      kLevel0TileSize));
    };
    return search::CentreTile{tile(p.x), tile(p.y), 0};
}

void SetPosition(PoiRow* row, int16_t tileX, int16_t tileY, int16_t pointX, int16_t pointY) {
    // Joins tile and offset again; the offset counts upward from the tile's low edge even for
    // negative tiles, so tile -1 with the last offset gives -1. MapToDegrees takes longitude
    // before latitude.
    const MapPoint p{tileX * kLevel0TileSize + pointX, tileY * kLevel0TileSize + pointY};
    MapToDegrees(p, &row->lon, &row->lat);
    row->hasPosition = true;
}

// The guide reads (info 1 to 5) by guide type.
int GuideInfo(int type) {
    switch (type) {
        case 2: return 1;
        case 3: return 2;
        case 5: return 3;
        case 6: return 4;
        case 7: return 5;
        // Zero makes GuideRow read nothing and leave the row without position or details.
        default: return 0;
    }
}

// Appends the non-empty texts but counts the empty ones too, so a number always means the same
// place in the record: "a", "", "b" from field 0 give 0:a and 2:b. The counter is the caller's and
// runs on from one array to the next.
template <typename Texts>
void AddTexts(const Texts& texts, int* field, std::vector<std::pair<int, std::string>>* out) {
    for (const auto& t : texts) {
        if (t.length > 0) out->emplace_back(*field, Field(t.view()));
        ++*field;
    }
}

// The steps of one run over the open, started form.
class Steps {
public:
    // Keeps a reference to the engine, so the form must have been started before this object is
    // made, and must outlive it.
    Steps(PoiForm* form, std::FILE* out, std::FILE* err) : form_(form), e_(form->engine()), out_(out), err_(err) {}

    int PickRegion(const std::string& wanted) {
        // The helper gets Pump as a callback, so that it can have its list messages shown while it
        // works.
        if (headless_search::PickRegion(e_, form_->view(), wanted, [this] { form_->Pump(); })) return kFound;
        std::fprintf(err_, "findpoi: no region matches \"%s\"\n", wanted.c_str());
        return kNothing;
    }

    int City(const std::string& name) {
        const std::u16string wanted = Utf8ToUtf16String(name);
        e_.ListCitiesMatching(wanted.data(), static_cast<int>(wanted.size()));
        form_->Pump();
        int row = -1;
        for (int i = 0; i < form_->RowCount(1) && row < 0; ++i) {
            // The whole name must be equal after folding, not just its beginning: "Bud" does not
            // choose "Budapest". The first equal row wins.
            if (search::CompareFolded(form_->RowText16(1, i), wanted) == 0) row = i;
        }
        const std::u16string shown = row >= 0 ? form_->RowText16(1, row) : std::u16string();
        // SelectCity gets the text as the list shows it, not as it was typed, since the two may
        // differ in case or accents.
        if (row < 0 || e_.SelectCity(row, shown.data(), static_cast<int>(shown.size())) != 0) {
            std::fprintf(err_, "findpoi: no city matches \"%s\"\n", name.c_str());
            return kNothing;
        }
        return kFound;
    }

    // The sorted entries, as the full category list shows them.
    int Categories() {
        e_.ListPlaces(true, true);
        // The empty text matches every entry, so the full list fills up before the loop reads it.
        e_.ListPlacesMatching(u"", 0);
        form_->Pump();
        int printed = 0;
        search::CategoryIndex* index = form_->features() ? &form_->features()->categories : nullptr;
        for (int i = 0; i < form_->RowCount(1); ++i) {
            // 0xFFFF is the engine's key for "no category", which the any-category row gives.
            uint16_t key = 0xFFFF;
            int length = 0;
            std::u16string text;
            // The key can only be read from the selected entry, so each row is selected in turn. A
            // row that cannot be selected or read is left out and not counted.
            if (e_.SelectPlace(i) != 0 || e_.GetSelectedPlace(&key, &length, &text) != 0) continue;
            std::string parent = "-";
            if (key != 0xFFFF && index != nullptr) {
                const uint16_t k = index->FindKey(key);
                // An unknown key passes kNone on as its own parent, so one test below covers both
                // an unknown key and a top-level entry. Parents are index positions, and KeyCode
                // turns them back into keys.
                const uint16_t p = k == search::CategoryIndex::kNone ? k : index->GetParentIndex(k);
                if (p != search::CategoryIndex::kNone) parent = std::to_string(index->KeyCode(p));
            }
            // The any-category row chooses no category: its key is 0.
            std::fprintf(out_, "category=%u\ttext=%s\tparent=%s\n", key == 0xFFFF ? 0u : key,
                         Field(form_->RowText(1, i)).c_str(), parent.c_str());
            ++printed;
        }
        // The loop has left its last row selected; without the reset that category would go on
        // narrowing later searches.
        e_.ResetPlace();
        e_.FreePlaces();
        if (printed > 0) return kFound;
        std::fprintf(err_, "findpoi: the card lists no categories\n");
        return kNothing;
    }

    // A key picks its entry in the full list; a text is typed letter by
    // letter and the row that folds equal to it (else the first) is chosen.
    int Category(const std::string& wanted) {
        e_.ListPlaces(true, true);
        form_->Pump();
        long key = -1;
        int rc = -1;
        // Text made only of digits in this range counts as a key. The upper bound leaves out
        // 0xFFFF, which stands for the any-category row and is asked for as 0.
        if (ParseLong(wanted.c_str(), 0, 0xFFFE, &key)) {
            e_.ListPlacesMatching(u"", 0);
            form_->Pump();
            // The loop stops on the matching row, which is then already selected, so nothing more
            // has to be done.
            for (int i = 0; i < form_->RowCount(1) && rc != 0; ++i) {
                uint16_t k = 0xFFFF;
                int length = 0;
                std::u16string text;
                if (e_.SelectPlace(i) != 0 || e_.GetSelectedPlace(&k, &length, &text) != 0) continue;
                if (k == key || (key == 0 && k == 0xFFFF)) rc = 0;
            }
        } else {
            const std::u16string typed = Utf8ToUtf16String(wanted);
            std::u16string prefix;
            for (char16_t c : typed) {
                prefix += c;
                // Each prefix replaces the short list, so after the last letter child 0 holds the
                // matches for the whole text.
                e_.MatchPlaceInput(false, prefix.data(), static_cast<int>(prefix.size()));
                form_->Pump();
            }
            // Row 0 is the fallback when no row is equal to the text.
            int row = 0;
            for (int i = 0; i < form_->RowCount(0); ++i) {
                if (search::CompareFolded(form_->RowText16(0, i), typed) == 0) {
                    row = i;
                    break;
                }
            }
            rc = form_->RowCount(0) > 0 ? e_.SelectPlace(row) : -1;
        }
        if (rc != 0) {
            // The search by key may have selected other rows before failing, so the choice is
            // cleared.
            e_.ResetPlace();
            std::fprintf(err_, "findpoi: no category matches \"%s\"\n", wanted.c_str());
            return kNothing;
        }
        return kFound;
    }

    // ---- Nearby ----

    // The one pass around the centre (also the guide's and the set's).
    int Near(const Options& o, int source) {
        const MapPoint centre = TypedPoint(o.lat, o.lon);
        const search::CentreTile tile = TileOf(centre);
        // Without --name the text is empty, and the searches below then get a null pointer and
        // length 0.
        const std::u16string typed = Utf8ToUtf16String(o.name);
        const int length = static_cast<int>(typed.size());
        const bool guide = o.guide >= 0;
        // Here this only prints its notice: a named search of the map's points goes to NearByName,
        // so Near sees a name only with a guide or a set.
        if (o.keystrokes) Keystrokes(o, source, centre, tile);
        if (guide) {
            search::AttributeFilter filter;
            filter.kind = static_cast<uint8_t>(o.guide);
            std::copy(std::begin(o.masks), std::end(o.masks), std::begin(filter.masks));
            e_.SearchCategoryNearby(static_cast<int>(o.limit), static_cast<int>(o.radius), o.miles, centre, tile,
                                    filter, length ? typed.data() : nullptr, length, form_->windowId(),
                                    kAddressPageType);
            form_->Pump();
            // This search has no address worker to wait for; the call clears what an earlier query
            // left.
            form_->CollectAddresses(nullptr, 0, nullptr);
        } else {
            e_.SearchNearby(source, -1, static_cast<int>(o.limit), static_cast<int>(o.radius), o.miles, centre, tile,
                            length ? typed.data() : nullptr, length, form_->windowId(), kAddressPageType);
            form_->CollectAddresses(e_.nameAddressWorker(source), 0, [this, source] { e_.ResumeNameAddresses(source); });
        }
        std::vector<PoiRow> rows = NearbyRows(o, source, 0);
        // The set has no stepped search: its pass is narrowed by the name.
        if (o.hasName && source == 1) {
            std::vector<PoiRow> kept;
            for (PoiRow& r : rows) {
                // Rows are moved, not copied; the ranks printed later count only the rows kept.
                if (HasWordStarting(Utf8ToUtf16String(r.name), typed)) kept.push_back(std::move(r));
            }
            rows = std::move(kept);
        }
        // The worker is ended after its rows have been read. The guide search started none through
        // this path.
        if (!guide) e_.QuitNameWorker(source);
        return Print(rows, false, o, o.radius);
    }

    // The stepped search by name: the two nearest, then the pages.
    int NearByName(const Options& o) {
        const MapPoint centre = TypedPoint(o.lat, o.lon);
        const search::CentreTile tile = TileOf(centre);
        const std::u16string typed = Utf8ToUtf16String(o.name);
        const int length = static_cast<int>(typed.size());
        // Prepares the stepped search for this centre; both the keystrokes and the pages below
        // build on it.
        e_.SearchNearbyAt(-1, o.miles, centre, tile);
        form_->Pump();
        if (o.keystrokes) Keystrokes(o, 0, centre, tile);
        // The first argument tells a fresh search from a continued one. The answer 1 means that
        // more rows can follow.
        int more = e_.SearchNearbyMore(false, o.miles, centre, tile, typed.data(), length, kMoreText);
        form_->Pump();
        // With --pages 3 the loop asks for pages 2 and 3, and stops earlier once the engine has no
        // more. The old marker row must go first, or it would stay between the pages and shift the
        // later rows.
        for (long page = 2; page <= o.pages && more == 1; ++page) {
            form_->DropMoreRow(1);
            more = e_.SearchNearbyMore(true, o.miles, centre, tile, typed.data(), length, kMoreText);
            form_->Pump();
        }
        // The stepped search starts no address thread: its rows carry the
        // road text the list shows under them.
        form_->CollectAddresses(nullptr, 1, nullptr);
        std::vector<PoiRow> rows = NearbyRows(o, 0, 1);
        // Only after NearbyRows has read them, since the rows belong to the engine.
        e_.CancelNearby();
        return Print(rows, more == 1, o, kStepRadius);
    }

    // ---- Names ----

    // The name search of the current region (and city and category).
    std::vector<PoiRow> Names(const Options& o, int source, int region) {
        const std::u16string typed = Utf8ToUtf16String(o.name);
        const int length = static_cast<int>(typed.size());
        const bool guide = o.guide >= 0;
        std::vector<PoiRow> rows;
        if (guide) {
            search::AttributeFilter filter;
            filter.kind = static_cast<uint8_t>(o.guide);
            std::copy(std::begin(o.masks), std::end(o.masks), std::begin(filter.masks));
            e_.StartCategorySearch(filter);
            form_->Pump();
            if (o.keystrokes) {
                // This worker serves only the typed prefixes, so it is started for --keystrokes
                // alone and stopped before the full list is made.
                e_.StartCategoryWorker();
                TypeAhead(typed, [&](const std::u16string& prefix) {
                    e_.MatchCategoryInput(0, prefix.data(), static_cast<int>(prefix.size()), form_->windowId(),
                                          kListPageType);
                    form_->WaitForList([&] { return e_.IsCategoryWorkerBusy(); });
                }, [&](const search::ListPage& page, const std::u16string& prefix) {
                    e_.ShowCategoryPage(page, prefix.data(), static_cast<int>(prefix.size()));
                });
                e_.StopCategoryWorker();
            }
            e_.ListCategoryNames(length, length ? typed.data() : nullptr, form_->windowId(), kAddressPageType);
            form_->CollectAddresses(e_.categoryAddressWorker(), 1, [this] { e_.ResumeCategoryAddresses(); });
            // The rows are read before the worker is ended and the search cancelled, because
            // NameRows still selects rows in the running search.
            rows = NameRows(o, source, region);
            e_.QuitCategoryWorker();
            e_.CancelCategorySearch();
            return rows;
        }
        e_.StartNameSearch(source, -1);
        form_->Pump();
        if (o.keystrokes) {
            // The same order as for a guide: start, type, stop, and then one full listing with its
            // addresses.
            e_.StartNameWorker(source);
            TypeAhead(typed, [&](const std::u16string& prefix) {
                e_.MatchNameInput(source, 0, prefix.data(), static_cast<int>(prefix.size()), form_->windowId(),
                                  kListPageType);
                form_->WaitForList([&] { return e_.IsNameWorkerBusy(source); });
            }, [&](const search::ListPage& page, const std::u16string& prefix) {
                e_.ShowNamePage(source, page, prefix.data(), static_cast<int>(prefix.size()));
            });
            e_.StopNameWorker(source);
        }
        e_.ListNames(source, length, length ? typed.data() : nullptr, form_->windowId(), kAddressPageType);
        form_->CollectAddresses(e_.nameAddressWorker(source), 1, [this, source] { e_.ResumeNameAddresses(source); });
        rows = NameRows(o, source, region);
        e_.QuitNameWorker(source);
        e_.CancelNameSearch(source);
        return rows;
    }

    int Print(const std::vector<PoiRow>& rows, bool more, const Options& o, long radius) {
        for (size_t i = 0; i < rows.size(); ++i) {
            const PoiRow& r = rows[i];
            // The dash stays in place unless a real value overwrites it.
            char distance[32] = "-";
            if (r.distance >= 0) std::snprintf(distance, sizeof distance, "%.1f", r.distance);
            char where[64] = "lat=-\tlon=-";
            if (r.hasPosition) std::snprintf(where, sizeof where, "lat=%.6f\tlon=%.6f", r.lat, r.lon);
            std::string line = "rank=" + std::to_string(i) + "\tname=" + Field(r.name) + "\tdistance_m=" + distance +
                               "\tlabel=" + Field(r.label) + "\t" + where +
                               "\tcategory=" + (r.category < 0 ? "-" : std::to_string(r.category)) +
                               "\taddress=" + Field(r.address);
            if (r.region >= 0) line += "\tregion=" + std::to_string(r.region);
            std::fprintf(out_, "%s\n", line.c_str());
            for (const auto& [field, text] : r.details) {
                std::fprintf(out_, "detail=%zu\tfield=%d\ttext=%s\n", i, field, text.c_str());
            }
        }
        // Written for an empty answer too, so a reader can rely on it as the end of the records.
        std::fprintf(out_, "rows=%zu\tmore=%d\n", rows.size(), more ? 1 : 0);
        if (!rows.empty()) return kFound;
        // Names the search in the message by its text, else by its category, else by a star.
        const std::string what = o.hasName ? o.name : o.hasCategory ? o.category : std::string("*");
        if (o.hasNear) {
            std::fprintf(err_, "no points \"%s\" within %ld %s\n", what.c_str(), radius, o.miles ? "miles" : "km");
        } else {
            std::fprintf(err_, "no points \"%s\" in the region\n", what.c_str());
        }
        return kNothing;
    }

private:
    static bool HasWordStarting(const std::u16string& name, const std::u16string& typed) {
        for (size_t at = 0; at < name.size(); ++at) {
            // A word starts at the beginning or after a space. In "Old Town Hall" the typed "to"
            // is compared at "Old", "Town" and "Hall" and matches the second.
            if (at > 0 && name[at - 1] != u' ') continue;
            if (search::CompareFoldedPrefix(typed, std::u16string_view(name).substr(at)) == 0) return true;
        }
        // An empty text matches any name, even an empty one.
        return typed.empty();
    }

    // Types the text letter by letter; after each letter the list worker's
    // page for it is shown and the two rows printed. Pages of an older
    // prefix are dropped, as the screen drops them.
    void TypeAhead(const std::u16string& typed, const std::function<void(const std::u16string&)>& type,
                   const std::function<void(const search::ListPage&, const std::u16string&)>& show) {
        std::u16string prefix;
        // The handler sees the current prefix through its reference, so it compares each page with
        // what has been typed by the time the page arrives.
        form_->SetListHandler([&](const search::ListPage& page) {
            if (page.Text() == prefix) show(page, prefix);
        });
        for (char16_t c : typed) {
            prefix += c;
            type(prefix);
            form_->Pump();
            std::fprintf(out_, "typed=%s\trow0=%s\trow1=%s\n", Utf16ToUtf8String(prefix).c_str(),
                         Field(form_->RowCount(0) > 0 ? form_->RowText(0, 0) : "").c_str(),
                         Field(form_->RowCount(0) > 1 ? form_->RowText(0, 1) : "").c_str());
        }
        // The handler refers to local variables of this method and must not stay behind after it
        // returns.
        form_->SetListHandler(nullptr);
    }

    // The nearby worker's two best per prefix (the stepped search's
    // preparation has been made).
    void Keystrokes(const Options& o, int source, MapPoint centre, search::CentreTile tile) {
        if (o.guide >= 0 || source == 1) {
            std::fprintf(err_, "findpoi: --keystrokes near a point takes the map's points only\n");
            // Only the keystroke records are skipped; the caller goes on with the search itself.
            return;
        }
        const std::u16string typed = Utf8ToUtf16String(o.name);
        e_.StartNearbyWorker(o.miles, centre, tile);
        TypeAhead(typed, [&](const std::u16string& prefix) {
            e_.SearchNearbyByName(o.miles, centre, tile, prefix.data(), static_cast<int>(prefix.size()),
                                  form_->windowId(), kListPageType);
            form_->WaitForList([&] { return e_.IsNearbyWorkerBusy(); });
        }, [&](const search::ListPage& page, const std::u16string& prefix) {
            e_.ShowNearbyPage(page, o.miles, centre, prefix.data(), static_cast<int>(prefix.size()));
        });
        e_.StopNearbyWorker();
    }

    // The engine's nearby rows with the texts of list child `child`.
    std::vector<PoiRow> NearbyRows(const Options& o, int source, int child) {
        // A negative count is an error answer and is treated as no rows.
        const int n = std::max(e_.GetNearbyCount(), 0);
        const auto& nearby = e_.nearbyRows();
        std::vector<PoiRow> rows;
        // A point of the set whose name cannot be read gets no list row:
        // the names then come from the records.
        const bool aligned = form_->RowCount(child) >= n;
        for (int i = 0; i < n; ++i) {
            PoiRow r;
            if (aligned) r.name = form_->RowText(child, i);
            r.label = form_->RowData(child, i);
            r.distance = e_.NearbyDistance(i);
            r.address = form_->Address(i);
            // In the stepped search no thread delivers addresses, so the text under the list row
            // is used.
            if (r.address.empty() && child == 1) r.address = form_->RowSubText(child, i);
            // Selecting the row is what makes it the one that ReadRow reads. If that fails, the
            // row is kept with its list texts and no position.
            if (e_.SelectNearbyRow(i) == 0) {
                const int32_t item = static_cast<size_t>(i) < nearby.size() ? nearby[static_cast<size_t>(i)].item : -1;
                ReadRow(o, source, true, item, &r);
            }
            // When list rows are missing, row i of the list may belong to another point, so its
            // label is not used.
            if (!aligned) r.label.clear();
            rows.push_back(std::move(r));
        }
        return rows;
    }

    std::vector<PoiRow> NameRows(const Options& o, int source, int region) {
        std::vector<PoiRow> rows;
        for (int i = 0; i < form_->RowCount(1) && i < search::SearchEngine::kMaxRows; ++i) {
            PoiRow r;
            r.name = form_->RowText(1, i);
            r.label = form_->RowData(1, i);
            r.address = form_->Address(i);
            r.region = region;
            const int32_t id = e_.nameRowId(i);
            int32_t feature = -1;
            if (id >= 0 && source == 0) {
                // A row id is not yet a feature number: it is looked up in the table the search
                // used, the guide's or the map's, and the entry yields the number that ReadCode
                // needs for the category. Set rows have no such table.
                search::FeatureTable* table = o.guide >= 0 ? (form_->guide() ? &form_->guide()->table : nullptr)
                                                           : (form_->features() ? &form_->features()->table : nullptr);
                uint32_t a = 0;
                int placement = 0, entryClass = 0;
                if (table && table->GetEntry(static_cast<uint32_t>(id), &a, &placement, &entryClass) == 1) {
                    feature = static_cast<int32_t>(a);
                }
            }
            // As with nearby rows, ReadRow works on the selected row.
            if (e_.SelectNameRow(i) == 0) ReadRow(o, source, false, feature, &r);
            rows.push_back(std::move(r));
        }
        return rows;
    }

    // The selected row's position, category and details.
    void ReadRow(const Options& o, int source, bool nearby, int32_t feature, PoiRow* r) {
        if (source == 1) {
            search::PoiRecord rec;
            // A failed read leaves the row without a position, and it is printed with dashes.
            if ((nearby ? e_.ReadNearbyPoiRecord(&rec) : e_.ReadPoiRecord(&rec)) != 0) return;
            SetPosition(r, rec.x, rec.y, rec.pointX, rec.pointY);
            // Fills in names that NearbyRows left empty because the list did not line up.
            if (r->name.empty()) r->name = Utf16ToUtf8String(Terminated(rec.name));
            if (!o.details) return;
            for (int t = 0; t < search::kPoiTextCount; ++t) {
                const std::u16string text = Terminated(rec.texts[static_cast<size_t>(t)]);
                // The number is the slot in the record, so skipped empty slots do not shift the
                // later ones.
                if (!text.empty()) r->details.emplace_back(t, Field(text));
            }
            return;
        }
        if (o.guide >= 0) {
            // Read before GuideRow, so the category stays known even when the detail read fails.
            if (feature >= 0 && form_->guide()) r->category = form_->guide()->table.ReadCode(static_cast<uint32_t>(feature));
            GuideRow(o, nearby, r);
            return;
        }
        search::FeatureRecord rec;
        if ((nearby ? e_.GetNearbyPosition(&rec) : e_.GetNamePosition(&rec)) != 0) return;
        SetPosition(r, rec.tileX, rec.tileY, rec.pointX, rec.pointY);
        if (feature >= 0 && form_->features()) {
            r->category = form_->features()->table.ReadCode(static_cast<uint32_t>(feature));
        }
        if (!o.details) return;
        // The stored length is capped at the array's size, so a larger value in the record cannot
        // read past its end.
        const std::u16string phone(rec.phone.data(), std::min<size_t>(rec.phoneLength, rec.phone.size()));
        const std::u16string code(rec.code.data(), std::min<size_t>(rec.codeLength, rec.code.size()));
        if (!phone.empty()) r->details.emplace_back(1, Field(phone));
        if (!code.empty()) r->details.emplace_back(2, Field(code));
    }

    // A guide row: the summary's position, then the detail texts of the
    // type's read, numbered in the record's order.
    void GuideRow(const Options& o, bool nearby, PoiRow* r) {
        search::ShortFeatureRecord summary;
        uint8_t fields[12] = {};
        int field = 0;
        int rc = -1;
        // Texts are collected before the result of the read is known, but they reach the row only
        // when rc is 0.
        std::vector<std::pair<int, std::string>> texts;
        switch (GuideInfo(static_cast<int>(o.guide))) {
            case 1: {
                search::Type2Detail d;
                rc = nearby ? e_.GetNearbyPoiInfo1(&summary, &d, fields) : e_.GetPoiInfo1(&summary, &d, fields);
                AddTexts(d.texts, &field, &texts);
                AddTexts(d.more, &field, &texts);
                break;
            }
            case 2: {
                search::Type3Detail d;
                rc = nearby ? e_.GetNearbyPoiInfo2(&summary, &d, fields) : e_.GetPoiInfo2(&summary, &d, fields);
                AddTexts(d.texts, &field, &texts);
                break;
            }
            case 3: {
                search::Type5Detail d;
                rc = nearby ? e_.GetNearbyPoiInfo3(&summary, &d, fields) : e_.GetPoiInfo3(&summary, &d, fields);
                for (const std::u16string& t : d.texts) {
                    // These texts are plain strings without a length member, so AddTexts does not
                    // fit and its numbering is repeated by hand.
                    if (!t.empty()) texts.emplace_back(field, Field(t));
                    ++field;
                }
                break;
            }
            case 4: {
                search::Type6Detail d;
                rc = nearby ? e_.GetNearbyPoiInfo4(&summary, &d, fields) : e_.GetPoiInfo4(&summary, &d, fields);
                AddTexts(d.texts, &field, &texts);
                break;
            }
            case 5: {
                search::Type7Detail d;
                rc = nearby ? e_.GetNearbyPoiInfo5(&summary, &d, fields) : e_.GetPoiInfo5(&summary, &d, fields);
                AddTexts(d.texts, &field, &texts);
                if (d.text14.length > 0) texts.emplace_back(field, Field(d.text14.view()));
                // A single text sits between two arrays. It takes a number whether or not it is
                // empty, so the array after it keeps its place.
                ++field;
                AddTexts(d.later, &field, &texts);
                if (d.text19.length > 0) texts.emplace_back(field, Field(d.text19.view()));
                ++field;
                if (d.text20.length > 0) texts.emplace_back(field, Field(d.text20.view()));
                break;
            }
            default:
                break;
        }
        if (rc != 0) return;
        SetPosition(r, summary.tileX, summary.tileY, summary.pointX, summary.pointY);
        if (o.details) r->details = std::move(texts);
    }

    PoiForm* form_;
    // Borrowed from the form, which owns the engine.
    search::SearchEngine& e_;
    std::FILE* out_;
    std::FILE* err_;
};

// One query over the open form.
int RunQuery(PoiForm& form, Steps& steps, const Options& o, std::FILE* err) {
    search::SearchEngine& e = form.engine();
    std::string error;
    const int source = o.hasSource ? 1 : 0;
    // The point source is opened before anything is selected, so a card without it fails with
    // kUsage and the engine's choices are not touched.
    if (o.hasSource && form.OpenSet(o.source, &error) != 0) {
        std::fprintf(err, "%s\n", error.c_str());
        return kUsage;
    }
    if (o.guide >= 0 && form.OpenGuide(static_cast<int>(o.guide), &error) != 0) {
        std::fprintf(err, "%s\n", error.c_str());
        return kUsage;
    }
    // Open lets a batch through without map points, so the test is made here for the query that
    // needs them.
    if (!o.hasSource && o.guide < 0 && form.features() == nullptr) {
        std::fprintf(err, "findpoi: the card has no points of interest; rebuild it with mkcard\n");
        return kUsage;
    }
    int rc = kFound;
    if (o.hasRegion) {
        rc = steps.PickRegion(o.region);
    } else {
        e.SelectStartRegion(true, false, 0);
    }
    // A query of a batch starts from any city and category, as a fresh
    // screen does.
    if (!o.hasCity && (e.cityId() != -1 || e.cityKind() != 0)) e.SelectCityByName(u"", 0);
    // Clears a category left by the previous query of a batch; Steps::Category sets this query's
    // own further down.
    e.ResetPlace();
    // The city is looked up after the region has been chosen, and only if that succeeded.
    if (rc == kFound && o.hasCity) rc = steps.City(o.city);
    if (rc != kFound) return rc;
    if (o.categories) return steps.Categories();
    if (o.hasCategory && (rc = steps.Category(o.category)) != kFound) return rc;
    if (o.hasNear) {
        // Only the map's points have the stepped search; with a set or a guide, a name narrows the
        // one pass.
        if (o.hasName && source == 0 && o.guide < 0) return steps.NearByName(o);
        return steps.Near(o, source);
    }
    // By name: in the region chosen, else in each region of a card of
    // several regions in turn.
    e.ListRegions(2, nullptr, 0);
    form.Pump();
    const size_t regions = e.regionRows().size();
    // region() is either the "none" value or a number that may carry a flag bit saying that nobody
    // chose it, so both are tested.
    const bool chosen = e.region() != search::SearchEngine::kNoRegion &&
                        !(e.region() & search::SearchEngine::kNoRegionChosen);
    if (o.hasRegion || o.hasCity || (regions <= 1 && chosen)) {
        // A single region gets -1, which leaves the region column out of the records.
        return steps.Print(steps.Names(o, source, -1), false, o, 0);
    }
    std::vector<PoiRow> all;
    for (size_t i = 0; i < regions; ++i) {
        // PickRegion takes a row number of the current list, so the regions are listed afresh in
        // each round, after the searches of the round before.
        e.ListRegions(2, nullptr, 0);
        form.Pump();
        if (i >= e.regionRows().size()) break;
        const int region = e.regionRows()[i].index;
        if (e.PickRegion(static_cast<int>(i)) < 0) continue;
        // The category is chosen again in each region; a region without it adds no rows, and the
        // loop goes on.
        if (o.hasCategory && steps.Category(o.category) != kFound) continue;
        std::vector<PoiRow> rows = steps.Names(o, source, region);
        for (PoiRow& r : rows) all.push_back(std::move(r));
    }
    // Printed once for all regions, so the ranks run on from one region to the next and there is a
    // single closing line.
    return steps.Print(all, false, o, 0);
}

// Each line of the file holds the options of one query, TAB-separated; a
// line "query=<i> rc=<code>" follows the lines of each. The answer is
// kUsage for an unreadable file or a line that is no query, else kFound.
int RunBatch(PoiForm& form, Steps& steps, const Options& o, std::FILE* out, std::FILE* err) {
    return headless_search::RunBatchFile(o.batch, "findpoi", o.card, out, err,
                                         [&](int argc, char** argv) -> std::optional<int> {
                                             // New for every line, so no option carries over from
                                             // one query to the next.
                                             Options q;
                                             // An empty result marks a line that is not a query. A
                                             // line may not name another batch file.
                                             if (!Parse(argc, argv, &q) || q.hasBatch) return std::nullopt;
                                             return RunQuery(form, steps, q, err);
                                         });
}

}  // namespace

int RunFindPoi(int argc, char** argv, std::FILE* out, std::FILE* err) {
    Options o;
    if (!Parse(argc, argv, &o)) return Usage(err);
    // Declared first so that they outlive the form.
    std::unique_ptr<CardRoot> root;
    RecentSearches recent(nullptr);
    PoiForm form;
    std::string error;
    // On failure the form's destructor closes whatever was opened.
    if (const int rc = form.Open(o, &error); rc != 0) {
        std::fprintf(err, "%s\n", error.c_str());
        return rc;
    }
    // The card becomes the device root only once it has opened, and before the engine starts.
    root = std::make_unique<CardRoot>(std::filesystem::path(o.card));
    form.Start(&recent);
    // Handles the messages posted while the window and engine were set up, so the first query
    // begins with them out of the way.
    form.Pump();
    Steps steps(&form, out, err);
    return o.hasBatch ? RunBatch(form, steps, o, out, err) : RunQuery(form, steps, o, err);
}

}  // namespace nav::findpoi
