/*
 * Runs address searches on a card without a screen and prints the answers as TAB-separated
 * records. RunFindAddr parses the options, opens an AddressForm, sets up texts and store, starts
 * the engine and passes the steps to RunQuery, once or for each line of a batch. A method of Steps
 * calls the engine, lets the form pump its message queue, then reads the answer from the view's
 * rows or the engine. The engine keeps region, city and street between steps, so later steps build
 * on earlier ones. CardTexts and StateFiles share one device root, and StateFiles replaces the
 * root that CardTexts set.
 */
#include "nav/findaddr/find_addr.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <chrono>
#include <optional>
#include <system_error>
#include <thread>

#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/link_places.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_view.h"
#include "nav/mapdump/card_open.h"
#include "nav/platform/device_fs.h"
#include "nav/search/area_table.h"
#include "nav/search/code_page.h"
#include "nav/search/engine/city_lister.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/fold.h"
#include "nav/search/house_number_table.h"
#include "nav/search/map_readers.h"
#include "nav/search/workers/street_worker.h"
#include "nav/shell/startup.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/list_box.h"
#include "nav/ui/surface.h"
#include "nav/ui/text_controls.h"
#include "nav/ui/widget.h"
#include "nav/ui/widget_registry.h"
#include "nav/ui/wnd_mgr.h"
#include "nav/userdata/recent_searches.h"
#include "nav/userdata/user_data_store.h"

namespace nav::findaddr {
namespace {

// An empty value is printed as "-", so a field that was looked up and found empty still shows in
// its record.
std::string Or(const std::string& s) { return s.empty() ? "-" : s; }

// Both marks for no region end as "-": the -1 that callers make from kNoRegion, and the 255 that a
// city's region starts from before it is looked up. 0 is a real region and is printed.
std::string RegionText(int region) { return region < 0 || region >= 255 ? "-" : std::to_string(region); }

int Usage(std::FILE* err) {
    std::fprintf(err,
                 "usage: findaddr CARD [--region R] [--state DIR] STEP...\n"
                 "  steps: --regions\n"
                 "         --recent                      (what the recent choices restore)\n"
                 "         --cities TEXT [--short]       (\"\" lists the recent and first cities)\n"
                 "         --city NAME [--parts] [--city-part K]\n"
                 "         --street TEXT [--part K|TEXT] [--number N | --crossing TEXT]\n"
                 "         --postcode CODE               (as the city, or alone: its position)\n"
                 "         --list streets|numbers|crossings|parts   --keystrokes\n"
                 "  or:    --batch FILE                  (a query of steps on each line, TAB-separated)\n"
                 "  R: a region number or name; DIR: the folder of the save files ext and bext\n");
    // Returned from here so that a caller can print the usage and leave with the right code in one
    // statement.
    return kUsage;
}

// Reads a whole decimal number from 0 to high. Empty text, trailing characters ("12x") and
// negative numbers fail and leave out untouched. A number too big for long comes back from strtol
// as the largest long, which the test against high refuses for the limits used here.
bool ParseCount(const char* s, long high, long* out) {
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (*s == 0 || *end != 0 || v < 0 || v > high) return false;
    *out = v;
    return true;
}

// The has flags tell an option given with an empty text from one not given: --cities "" lists the
// first cities, while no --cities runs no such step. cityPart needs no flag, because ParseCount
// never yields a negative number and -1 can stand for not given.
struct Options {
    std::string card;
    bool hasRegion = false;
    std::string region;
    bool hasState = false;
    std::string state;
    bool regions = false;
    bool recent = false;
    bool hasCities = false;
    std::string cities;
    bool shortList = false;
    bool hasCity = false;
    std::string city;
    bool parts = false;
    long cityPart = -1;
    bool hasStreet = false;
    std::string street;
    bool hasPart = false;
    std::string part;
    bool hasNumber = false;
    std::string number;
    bool hasCrossing = false;
    std::string crossing;
    bool hasPostcode = false;
    std::string postcode;
    std::string list;
    bool keystrokes = false;
    bool hasBatch = false;
    std::string batch;
};

// Turns the arguments into options, for the command line and for a batch line alike; argv[1] must
// be the card. An option that takes a value matches only when a value follows and it has not been
// given before, so a missing value or a repeat falls through to the last else and is refused.
// Plain switches such as --parts may be repeated.
bool Parse(int argc, char** argv, Options* o) {
    if (argc < 3) return false;
    o->card = argv[1];
    if (o->card.rfind("--", 0) == 0) return false;
    for (int k = 2; k < argc; ++k) {
        const std::string a = argv[k];
        const bool more = k + 1 < argc;
        if (a == "--region" && more && !o->hasRegion) {
            o->hasRegion = true;
            o->region = argv[++k];
        } else if (a == "--state" && more && !o->hasState) {
            o->hasState = true;
            o->state = argv[++k];
        } else if (a == "--regions") {
            o->regions = true;
        } else if (a == "--recent") {
            o->recent = true;
        } else if (a == "--cities" && more && !o->hasCities) {
            o->hasCities = true;
            o->cities = argv[++k];
        } else if (a == "--short") {
            o->shortList = true;
        } else if (a == "--city" && more && !o->hasCity) {
            o->hasCity = true;
            o->city = argv[++k];
        } else if (a == "--parts") {
            o->parts = true;
        } else if (a == "--city-part" && more && o->cityPart < 0) {
            if (!ParseCount(argv[++k], 10000, &o->cityPart)) return false;
        } else if (a == "--street" && more && !o->hasStreet) {
            o->hasStreet = true;
            o->street = argv[++k];
        } else if (a == "--part" && more && !o->hasPart) {
            o->hasPart = true;
            o->part = argv[++k];
        } else if (a == "--number" && more && !o->hasNumber) {
            o->hasNumber = true;
            o->number = argv[++k];
        } else if (a == "--crossing" && more && !o->hasCrossing) {
            o->hasCrossing = true;
            o->crossing = argv[++k];
        } else if (a == "--postcode" && more && !o->hasPostcode) {
            o->hasPostcode = true;
            o->postcode = argv[++k];
        } else if (a == "--list" && more && o->list.empty()) {
            o->list = argv[++k];
            // An unknown list name is refused here, so the later comparisons with o.list need no
            // case for other texts.
            if (o->list != "streets" && o->list != "numbers" && o->list != "crossings" && o->list != "parts") {
                return false;
            }
        } else if (a == "--keystrokes") {
            o->keystrokes = true;
        } else if (a == "--batch" && more && !o->hasBatch) {
            o->hasBatch = true;
            o->batch = argv[++k];
        } else {
            return false;
        }
    }
    // From here on the combinations are checked. The steps read each other's results, so a detail
    // without its base is refused: a number or crossing needs a street, and a city part needs a
    // city. Pairs that would set the same thing twice, such as a postcode and a city, are refused
    // as well.
    if (o->hasState && o->state.empty()) return false;
    if (o->shortList && !o->hasCities) return false;
    if ((o->parts || o->cityPart >= 0) && !o->hasCity) return false;
    if ((o->hasPart || o->hasNumber || o->hasCrossing) && !o->hasStreet) return false;
    if (o->hasNumber && o->hasCrossing) return false;
    if (o->hasPostcode && o->hasCity) return false;
    if (o->keystrokes && !o->hasStreet) return false;
    if (!o->list.empty() && !o->hasStreet) return false;
    if (o->hasStreet && o->street.empty()) return false;
    // A batch takes its steps from the file, so steps beside it are an error; without a batch at
    // least one step is required. The value --list or --keystrokes alone does not count, as both
    // need a street.
    if (o->hasBatch) return !(o->regions || o->recent || o->hasCities || o->hasCity || o->hasStreet || o->hasPostcode);
    return o->regions || o->recent || o->hasCities || o->hasCity || o->hasStreet || o->hasPostcode;
}

// The card's text table (region names are coded texts), loaded while the
// command runs; the device root is the card's program folder meanwhile.
class CardTexts {
public:
    explicit CardTexts(const std::filesystem::path& card) {
        // A card built without texts holds an empty placeholder.
        std::error_code ec;
        const std::filesystem::path arc = card / "tavrin" / "app" / "string.arc";
        // When the size cannot be read, file_size returns a huge value and not 0, so ec is tested
        // after it. On any of these exits rooted_ stays false and the destructor leaves the device
        // root alone.
        if (!std::filesystem::is_regular_file(arc, ec) || std::filesystem::file_size(arc, ec) == 0 || ec) return;
        if (!platform::DeviceFs::SetRoot(card / "tavrin")) return;
        rooted_ = true;
        SetStringArchivePath("\\app\\string.arc");
        SetUiLanguage(0);
    }
    // Undoes the constructor in reverse: the table goes first, then the archive path, then the
    // root that the path is relative to.
    ~CardTexts() {
        if (!rooted_) return;
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
    }
    CardTexts(const CardTexts&) = delete;
    CardTexts& operator=(const CardTexts&) = delete;

private:
    bool rooted_ = false;
};

// The recent-search store over the save files under a folder, as the
// program keeps it: the device root becomes the folder (the text table is
// resident by then).
class StateFiles {
public:
    // Makes the folder if needed, points the device root at it and opens the store on the two save
    // files. The error code of create_directories is not looked at, because the is_directory test
    // that follows decides for a folder that was there before as well as for a new one.
    int Open(const std::filesystem::path& dir, std::string* error) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (!std::filesystem::is_directory(dir, ec) || !platform::DeviceFs::SetRoot(dir)) {
            *error = dir.string() + ": not a folder";
            return kUsage;
        }
        // Set as soon as the root is changed, so that the destructor clears it even when the save
        // files below cannot be opened.
        rooted_ = true;
        // The paths are relative to the root just set, so SetRoot has to come first.
        if (!EnsureSaveFiles("\\ext", kSaveFileBytes) || !EnsureSaveFiles("\\bext", kSaveFileBytes) ||
            !store_.Open("\\ext", "\\bext")) {
            *error = dir.string() + ": the save files cannot be opened";
            return kUsage;
        }
        return 0;
    }
    ~StateFiles() {
        if (rooted_) platform::DeviceFs::ClearRoot();
    }
    UserDataStore* store() { return &store_; }

private:
    UserDataStore store_;
    bool rooted_ = false;
};

}  // namespace

// ---- The form ----

AddressForm::AddressForm() = default;

// The order matters: the engine borrows the readers and tables, the tables read through the
// database, and the database reads the container file. Each goes before what it uses. The members
// would otherwise be destroyed in reverse order of declaration, without the Close in between and
// without the last Pump. A form whose Open failed or that was never started passes through here
// too, with some of the pointers null.
AddressForm::~AddressForm() {
    // An attached view belongs to the engine and goes with it; deleting it here as well would free
    // it twice.
    if (!attached_) delete view_;
    engine_.reset();
    wayRefs_.reset();
    streets_.reset();
    areas_.reset();
    page_.reset();
    readers_.reset();
    if (db_) db_->Close();
    db_.reset();
    file_.reset();
    // Takes what is still queued while the window manager lives. engine_ is null by now, so a
    // leftover street page is taken into its unique_ptr and freed, not shown.
    Pump();
}

// Opens the map, then the readers and tables over it, each step needing the one before. On failure
// the objects made so far stay in the members, and the destructor takes them down.
int AddressForm::Open(const std::filesystem::path& card, std::string* error) {
    file_ = std::make_unique<ContainerFile>(1);
    db_ = std::make_unique<MapDb>();
    if (!headless_search::OpenCardMap(card.string(), "findaddr", file_.get(), db_.get(), error)) return kUsage;
    readers_ = std::make_unique<search::MapReaders>();
    page_ = std::make_unique<search::CodePage>();
    areas_ = std::make_unique<search::AreaTable>();
    if (!headless_search::OpenSearchTables(db_.get(), "findaddr", readers_.get(), page_.get(), areas_.get(), error)) {
        return kUsage;
    }
    // Streets and way references are optional: a card without them still
    // answers the region and city steps.
    streets_ = std::make_unique<search::HouseNumberTable>();
    // The street table is opened with the count of road names, so it is not tried when there are
    // none. A null streets_ is what later marks a card without streets.
    if (!readers_->roadNames.nameCount() ||
        streets_->Open(db_.get(), page_.get(), readers_->roadNames.nameCount()) != 0) {
        streets_.reset();
    }
    wayRefs_ = std::make_unique<LinkRefLayer>();
    // A null wayRefs_ makes WayOf answer -1 for any link, which is printed as "-".
    if (wayRefs_->Open(&readers_->tileIndex, db_.get()) != 0) wayRefs_.reset();
    return 0;
}

// Builds the engine in the order data first, view second. Must follow a successful Open, since it
// dereferences readers_, and must come before engine() or view() is used, as both dereference
// pointers set here.
void AddressForm::Start(RecentSearches* store) {
    engine_ = std::make_unique<search::SearchEngine>(store);
    engine_->Init(0, 1, regionCode(), headless_search::kColours, headless_search::kCategoryNumbering);
    search::AddressReaders r = headless_search::AddressReadersOf(db_.get(), *readers_, areas_.get());
    // Null when Open dropped the street table.
    r.streets = streets_.get();
    engine_->AttachAddressData(r);

    // The form's window and its controls, with the detail label.
    view_ = screen_.NewResultView(true, &frame_);
    engine_->AttachView(view_);
    // From here the engine owns view_, and the destructor must no longer delete it.
    attached_ = true;
}

// Empties the queue on the caller's thread. Street pages are handled here because they go to the
// engine, not to a window; the other messages are dispatched to their controls. Steps calls it
// after an engine call that fills a list, before reading the rows.
void AddressForm::Pump() {
    // The limit ends the loop if handling messages keeps posting new ones.
    for (int guard = 0; guard < 100000 && screen_.mgr().Queue().HasMessages(); ++guard) {
        WndMsg m;
        const int r = screen_.mgr().GetMessage(&m);
        if (r == -1 || r == static_cast<int>(MSG_QUIT)) continue;
        if (m.type == search::kStreetPageMessageType) {
            // A page of text no longer typed belongs to an older request.
            const std::unique_ptr<search::StreetPageMessage> page = search::TakeStreetPage(&m);
            // The observer comes before the text test, so it also sees pages that are dropped as
            // outdated.
            if (page && pageObserver_) pageObserver_(*page);
            if (page && engine_ && page->Text() == typed_) {
                engine_->ShowStreetPage(pageChild_, *page, typed_.data(), static_cast<int>(typed_.size()));
            }
            continue;
        }
        screen_.registry().Dispatch(m);
    }
}

// Has to be called before the request goes to the worker: Pump compares a page's text with typed_,
// and pages that arrive while an older text is stored are dropped.
void AddressForm::SetStreetPage(int child, std::u16string typed) {
    pageChild_ = child;
    typed_ = std::move(typed);
}

// Alternates between pumping and waiting until nothing is queued and nothing is being worked on.
// Without a started engine it ends once the queue is empty.
void AddressForm::WaitForStreetPages() {
    // Once the worker is idle its pages are all queued: it posts them
    // before it goes idle.
    for (;;) {
        if (screen_.mgr().Queue().HasMessages()) {
            Pump();
        } else if (engine_ && engine_->IsStreetWorkerBusy()) {
            // The worker is busy but has posted nothing yet, so this thread gives way for a moment
            // instead of spinning.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        } else if (!screen_.mgr().Queue().HasMessages()) {
            // The queue is looked at again after the worker was seen idle. It may have posted its
            // last page between the first look and the busy test; in that case the loop goes round
            // once more and shows it.
            break;
        }
    }
}

// 0 until Start has made the window.
uint16_t AddressForm::windowId() const { return frame_ ? frame_->windowId() : 0; }

// The result is wider than the stored number, so a way such as 3000000000 stays positive and -1
// remains free for none. 0xFFFFFFFF is both the starting value and the card's mark for no way.
int64_t AddressForm::WayOf(const LinkRef& link) {
    if (!wayRefs_) return -1;
    uint32_t way = 0xFFFFFFFFu;
    if (wayRefs_->LoadTile(link) != 0 || !wayRefs_->GetRef(link.index(), &way) || way == 0xFFFFFFFFu) return -1;
    return way;
}

std::string AddressForm::regionCode() const { return file_ ? file_->header().regionCode : std::string(); }

std::string AddressForm::productCode() const {
    // At most kIdSize - 1 characters of the tag are used; a shorter tag comes back whole.
    return file_ ? file_->header().editionTag.substr(0, RecentSearches::kIdSize - 1) : std::string();
}

int AddressForm::RowCount(int child) const { return view_ ? view_->GetRowCount(child) : 0; }

// A row that the view does not have gives an empty text, so callers may ask for a row before they
// know it exists.
std::string AddressForm::RowText(int child, int row) const {
    const ListItem* item = view_ ? view_->Row(child, row) : nullptr;
    return item ? Utf16ToUtf8String(item->textString()) : std::string();
}

std::string AddressForm::RowSubText(int child, int row) const {
    const ListItem* item = view_ ? view_->Row(child, row) : nullptr;
    return item && item->HasSubText() ? Utf16ToUtf8String(item->subText) : std::string();
}

// ---- The command ----

namespace {

// The steps of one run over an open, started form.
class Steps {
public:
    // Binds the engine by reference, so the form must have been started and must outlive this
    // object.
    Steps(AddressForm* form, std::FILE* out, std::FILE* err) : form_(form), e_(form->engine()), out_(out), err_(err) {}

    // The pump is handed over as a callback, because the region list has to be filled through the
    // message queue while the choice is being made.
    int PickRegion(const std::string& wanted) {
        if (headless_search::PickRegion(e_, form_->view(), wanted, [this] { form_->Pump(); })) return kFound;
        std::fprintf(err_, "findaddr: no region matches \"%s\"\n", wanted.c_str());
        return kNothing;
    }

    // Prints the view's texts beside the engine's own rows, which hold the number and code. The
    // two lists run in parallel by row, and the loop stops at the shorter one.
    int Regions() {
        e_.ListRegions(2, nullptr, 0);
        form_->Pump();
        const auto& rows = e_.regionRows();
        for (int i = 0; i < form_->RowCount(0) && static_cast<size_t>(i) < rows.size(); ++i) {
            const search::RegionRow& r = rows[static_cast<size_t>(i)];
            // 0xFFFF marks a region without a numeric code.
            const std::string code = r.code == 0xFFFF ? "-" : std::to_string(r.code);
            std::fprintf(out_, "row=%d\tregion=%d\tcode=%s\tname=%s\n", i, r.index, code.c_str(),
                         form_->RowText(0, i).c_str());
        }
        if (form_->RowCount(0) > 0) return kFound;
        std::fprintf(err_, "findaddr: the card has no regions\n");
        return kNothing;
    }

    // Restores the remembered choices and prints how far that went. The number returned by
    // ShowRegionState grows with the depth: the street is asked for from 3 on and the detail label
    // from 4 on, so a shallower restore prints "-" for them. It counts as found even when little
    // was restored.
    int Recent() {
        const int restored = e_.ShowRegionState(0);
        form_->Pump();
        const int region = e_.region() == search::SearchEngine::kNoRegion ? -1 : (e_.region() & 0x7F);
        std::u16string street;
        const bool hasStreet = restored >= 3 && e_.GetStreetText(&street) == 0;
        std::string detail;
        if (restored >= 4) {
            const char16_t* t = form_->view().GetChildText(3, 0);
            const int32_t n = form_->view().GetChildTextLength(3, 0);
            if (t && n > 0) detail = Utf16ToUtf8String(std::u16string(t, static_cast<size_t>(n)));
        }
        std::fprintf(out_, "restored=%d\tregion=%s\tcity=%s\tstreet=%s\tdetail=%s\n", restored,
                     RegionText(region).c_str(), Or(Utf16ToUtf8String(e_.cityText())).c_str(),
                     Or(hasStreet ? Utf16ToUtf8String(street) : "").c_str(), Or(detail).c_str());
        return kFound;
    }

    // The two forms of the list differ in where they land: MatchCityInput fills the short list
    // (child 0), ListCitiesMatching the full one (child 1). Kind and number come from the engine's
    // city lister under the same row index as the text in the view.
    int Cities(const std::string& text, bool shortList) {
        const std::u16string typed = Utf8ToUtf16String(text);
        const int length = static_cast<int>(typed.size());
        const int child = shortList ? 0 : 1;
        if (shortList) {
            e_.MatchCityInput(true, typed.data(), length);
        } else {
            e_.ListCitiesMatching(typed.data(), length);
        }
        form_->Pump();
        const int n = form_->RowCount(child);
        search::CityLister* lister = e_.GetCityList();
        for (int i = 0; i < n; ++i) {
            uint8_t kind = 0;
            int32_t id = -1;
            lister->GetRow(i, &kind, &id);
            uint8_t region = 255;
            // A row without a city number is negative and must not be cast to the unsigned
            // parameter; its region stays 255 and prints as "-".
            if (id >= 0) lister->GetCityRegion(static_cast<uint32_t>(id), &region);
            std::fprintf(out_, "row=%d\tkind=%u\tid=%s\tname=%s\tqualifier=%s\tregion=%s\n", i, kind,
                         id < 0 ? "-" : std::to_string(id).c_str(), form_->RowText(child, i).c_str(),
                         Or(form_->RowSubText(child, i)).c_str(), RegionText(region).c_str());
        }
        if (n > 0) return kFound;
        std::fprintf(err_, "findaddr: no city matches \"%s\"\n", text.c_str());
        return kNothing;
    }

    // Chooses a city by its full name and leaves it selected for the street steps. Only a row
    // equal to the name after folding will do: "Neu" does not choose "Neustadt", unlike in
    // ChooseRow. The first equal row wins when several cities share a name.
    int City(const std::string& name, bool parts, long part) {
        const std::u16string wanted = Utf8ToUtf16String(name);
        e_.ListCitiesMatching(wanted.data(), static_cast<int>(wanted.size()));
        form_->Pump();
        int row = -1;
        for (int i = 0; i < form_->RowCount(1) && row < 0; ++i) {
            if (search::CompareFolded(Utf8ToUtf16String(form_->RowText(1, i)), wanted) == 0) row = i;
        }
        const std::u16string shown = row >= 0 ? Utf8ToUtf16String(form_->RowText(1, row)) : std::u16string();
        // The selection is given the text of the row as shown, which can differ from the typed
        // name in case or accents.
        if (row < 0 || e_.SelectCity(row, shown.data(), static_cast<int>(shown.size())) != 0) {
            std::fprintf(err_, "findaddr: no city matches \"%s\"\n", name.c_str());
            return kNothing;
        }
        uint8_t kind = 0;
        int32_t id = -1;
        e_.GetSelectedCity(&kind, &id);
        uint8_t region = 255;
        e_.GetCityList()->GetCityRegion(static_cast<uint32_t>(id), &region);
        int count = 1;
        const bool several = e_.CityHasParts();
        // The parts are listed whenever they will be printed or chosen from, since SelectCityPart
        // takes a row of that list. The count stays 1 for a city that has no parts.
        if (several || parts || part >= 0) {
            e_.ShowCityParts();
            form_->Pump();
            if (several) count = static_cast<int>(e_.areaList().size());
        }
        std::fprintf(out_, "city=%s\tkind=%u\tid=%d\tregion=%s\tparts=%d\n", Utf16ToUtf8String(e_.cityText()).c_str(),
                     kind, id, RegionText(region).c_str(), count);
        if (parts) {
            for (int i = 0; i < form_->RowCount(0); ++i) {
                std::fprintf(out_, "part=%d\tname=%s\tparent=%s\n", i, form_->RowText(0, i).c_str(),
                             Or(form_->RowSubText(0, i)).c_str());
            }
        }
        if (part < 0) return kFound;
        const int k = static_cast<int>(part);
        // Name and parent are read before the choice, so that the printed texts do not depend on
        // what SelectCityPart does to the list.
        const std::string partName = form_->RowText(0, k);
        const std::string parent = Or(form_->RowSubText(0, k));
        if (e_.SelectCityPart(k) != 0) {
            std::fprintf(err_, "findaddr: no part %d of \"%s\"\n", k, name.c_str());
            return kNothing;
        }
        std::fprintf(out_, "selected=%d\tarea=%u\tname=%s\tparent=%s\n", k, e_.areaList().front(), partName.c_str(),
                     parent.c_str());
        return kFound;
    }

    // ---- The address steps ----

    // What the steps after the street add to the result line.
    struct Detail {
        std::string number, crossing;
        // Set by Crossing alone; it makes Result add the node field.
        bool crossingNode = false;
        // Rows in the list of parts for a street that splits, 0 for one that does not.
        int parts = 0;
    };

    // The city alone: its position, when the card gives it one (a city
    // without streets has none; finding the city is the answer then).
    int LocateCity() {
        // Only the answer 1 means that a position was set. Otherwise the step still succeeds, but
        // prints no line of its own.
        if (e_.LocateCity() != 1) return kFound;
        return Result(Detail{});
    }

    // A postcode standing for the city of the street search.
    int SelectPostcode(const std::string& code) {
        const std::u16string typed = Utf8ToUtf16String(code);
        // Unlike LocatePostcode, this prints nothing on success; the street step that follows
        // does.
        if (e_.SelectPostcode(typed.data(), static_cast<int>(typed.size())) != 0) {
            std::fprintf(err_, "findaddr: postcode \"%s\" not found\n", code.c_str());
            return kNothing;
        }
        return kFound;
    }

    // A postcode alone: its own position and the address there.
    int LocatePostcode(const std::string& code) {
        const std::u16string typed = Utf8ToUtf16String(code);
        const int rc = e_.LocatePostcode(typed.data(), static_cast<int>(typed.size()));
        // 0 means the code itself has a position, so the address there is looked up before the
        // line is printed. Any other answer but -2 is a failure.
        if (rc == 0) {
            e_.ShowAddressAtPosition("");
            form_->Pump();
            return Result(Detail{});
        }
        // A shorter code of the table was selected: its area's position.
        if (rc == -2 && e_.LocateCity() == 1) return Result(Detail{});
        std::fprintf(err_, "findaddr: postcode \"%s\" not found\n", code.c_str());
        return kNothing;
    }

    // Whether the current region holds the postcode (or a code it begins
    // with).
    bool HoldsPostcode(const std::string& code) {
        // Tried in each region until one answers yes. SelectPostcode must succeed, or
        // LocatePostcode must return something other than -1, which lets the -2 of a shorter code
        // count. The engine is left in that region, and RunQuery then runs the real step there.
        const std::u16string typed = Utf8ToUtf16String(code);
        return e_.SelectPostcode(typed.data(), static_cast<int>(typed.size())) == 0 ||
               e_.LocatePostcode(typed.data(), static_cast<int>(typed.size())) != -1;
    }

    // Whether the current region's city lists a street for the text (the
    // region search of a card of several regions): nothing is printed.
    bool FindsStreet(const std::string& text) {
        const std::u16string typed = Utf8ToUtf16String(text);
        if (!e_.CityHasStreets()) return false;
        // A worker is started and stopped for each region tried, so that the next region does not
        // begin with the pages of this one. The row count is read before the list is cancelled.
        e_.StartStreetWorker();
        ListStreets(typed);
        const bool found = form_->RowCount(1) > 0;
        e_.CancelStreetList();
        e_.StopStreetWorker();
        form_->Pump();
        return found;
    }

    // Lists the streets for the text, chooses one, resolves a split street to a part and goes on
    // to the number, the crossing or the plain result. The worker runs only while the street list
    // is in use. Afterwards the same loop serves streets with and without parts: a street that
    // does not split passes through once.
    int Street(const Options& o) {
        const std::u16string typed = Utf8ToUtf16String(o.street);
        const std::string city = e_.cityId() == -1 ? "any city" : Utf16ToUtf8String(e_.cityText());
        if (!e_.CityHasStreets()) {
            std::fprintf(err_, "findaddr: no street matches \"%s\" in %s\n", o.street.c_str(), city.c_str());
            return kNothing;
        }
        e_.ListStreetsStart();
        e_.StartStreetWorker();
        // With a crossing the keystrokes belong to its text, and Crossing prints them. Here each
        // prefix is sent as its own request: "Ost" asks for "O", "Os" and "Ost", and each waits
        // for its pages before its two rows are printed.
        if (o.keystrokes && !o.hasCrossing) {
            std::u16string prefix;
            for (char16_t c : typed) {
                prefix += c;
                form_->SetStreetPage(0, prefix);
                e_.MatchStreetInput(false, search::SearchEngine::kShortRows, prefix.data(),
                                    static_cast<int>(prefix.size()), form_->windowId(),
                                    search::kStreetPageMessageType);
                form_->WaitForStreetPages();
                PrintTyped(prefix, 0);
            }
        }
        ListStreets(typed);
        const int row = ChooseRow(1, typed);
        if (o.list == "streets") {
            EndStreetPage();
            PrintRows(1);
            return form_->RowCount(1) > 0 ? kFound : kNothing;
        }
        // The row refers to the street list, so it is chosen before EndStreetPage cancels that
        // list. The answer is negative for a failure, 1 for a street split over cities and 2 for
        // one split into parts; other values need no further choice.
        int selected = row < 0 ? -1 : e_.SelectStreet(row);
        EndStreetPage();
        if (selected < 0) {
            std::fprintf(err_, "findaddr: no street matches \"%s\" in %s\n", o.street.c_str(), city.c_str());
            return kNothing;
        }
        // A street that splits: the part asked for, else (for a number or
        // a crossing) the first part that has it, else the first part.
        const bool detailStep = o.hasNumber || o.hasCrossing;
        for (int attempt = 0;; ++attempt) {
            Detail detail;
            bool last = true;
            if (selected == 1 || selected == 2) {
                // The attempt before has narrowed the street to one part, so the street is chosen
                // again by its row before the next part is tried.
                if (attempt > 0) {
                    // The street page opens again on the city's areas.
                    e_.CityHasStreets();
                    selected = e_.SelectStreet(row);
                    e_.CancelStreetList();
                }
                if (selected == 1) {
                    e_.ShowStreetCities();
                } else {
                    e_.ShowStreetParts();
                }
                form_->Pump();
                detail.parts = form_->RowCount(1);
                if (o.list == "parts") {
                    PrintRows(1);
                    e_.FreeStreetCities();
                    e_.FreeStreetParts();
                    return detail.parts > 0 ? kFound : kNothing;
                }
                // Without --part the attempts walk the parts in order. With --part a number is
                // taken as the row, so "2" is the third part and not a name; other text goes
                // through ChooseRow.
                int k = attempt;
                long number = -1;
                if (o.hasPart && ParseCount(o.part.c_str(), 10000, &number)) {
                    k = static_cast<int>(number);
                } else if (o.hasPart) {
                    k = ChooseRow(1, Utf8ToUtf16String(o.part));
                }
                // Tells whether a failure here is final. For a number on a street with 3 parts,
                // attempts 0 and 1 are trials and attempt 2 is the last. With a named part, or
                // with nothing to look for in the parts, the first attempt is already the last.
                last = o.hasPart || !detailStep || k + 1 >= detail.parts;
                const std::u16string text = Utf8ToUtf16String(form_->RowText(1, k));
                const int rc = selected == 1 ? e_.SelectStreetCity(k, text.data(), static_cast<int>(text.size()))
                                             : e_.SelectStreetPart(k);
                if (rc != 0) {
                    e_.FreeStreetCities();
                    e_.FreeStreetParts();
                    std::fprintf(err_, "findaddr: no part \"%s\" of \"%s\"\n", o.part.c_str(), o.street.c_str());
                    return kNothing;
                }
            } else if (o.list == "parts") {
                return kNothing;
            }
            int rc = kFound;
            if (o.hasNumber || o.list == "numbers") {
                rc = Number(o, detail, !last);
            } else if (o.hasCrossing || o.list == "crossings") {
                rc = Crossing(o, detail, !last);
            } else {
                rc = Result(detail);
            }
            // A failed trial moves on to the next part. The last attempt runs with trial false,
            // prints its own message and ends the loop, so the loop cannot run on for ever.
            if (rc == kFound || last) return rc;
        }
    }

    // trial: a part of a split street tried before the others, which
    // takes exact numbers only and says nothing when it has none.
    int Number(const Options& o, Detail detail, bool trial = false) {
        e_.CollectNumberRanges();
        char hint[512] = {};
        e_.FormatNumberRanges(nullptr, hint, sizeof hint, 1);
        // The hint stands in for a list here, as one row; an empty hint means that the street has
        // no numbers.
        if (o.list == "numbers") {
            e_.FreeHouseNumbers();
            std::fprintf(out_, "row=0\ttext=%s\tsub=-\n", Or(hint).c_str());
            return hint[0] ? kFound : kNothing;
        }
        // The house-number keyboard types capitals: 12a is typed as 12A.
        std::u16string typed = Utf8ToUtf16String(o.number);
        for (char16_t& c : typed) {
            // Only the letters a to z are raised; other characters stay as typed.
            if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        }
        if (e_.MatchHouseNumber(typed.data(), static_cast<int>(typed.size()), trial ? 1 : 0) != 0) {
            e_.FreeHouseNumbers();
            if (trial) return kNothing;
            std::u16string street;
            e_.GetStreetText(&street);
            std::fprintf(err_, "findaddr: no house number %s on %s (ranges %s)\n", o.number.c_str(),
                         Utf16ToUtf8String(street).c_str(), hint[0] ? hint : "none");
            return kNothing;
        }
        LinkRef link{};
        std::u16string number;
        uint8_t side = 3;
        e_.GetHouseNumberResult(&link, &number, &side);
        detail.number = Utf16ToUtf8String(number);
        return Result(detail);
    }

    // Collects the crossings of the chosen street, lists those that fit the text and takes one.
    // The collected crossings are freed on each way out, and only after the name has been read
    // from them.
    int Crossing(const Options& o, Detail detail, bool trial = false) {
        const std::u16string typed = Utf8ToUtf16String(o.crossing);
        e_.FindCrossings();
        if (o.keystrokes) {
            std::u16string prefix;
            for (char16_t c : typed) {
                prefix += c;
                e_.MatchCrossingInput(false, prefix.data(), static_cast<int>(prefix.size()));
                form_->Pump();
                PrintTyped(prefix, 0);
            }
        }
        e_.ListCrossings(typed.data(), static_cast<int>(typed.size()));
        form_->Pump();
        if (o.list == "crossings") {
            PrintRows(1);
            const bool any = form_->RowCount(1) > 0;
            e_.FreeCrossings();
            return any ? kFound : kNothing;
        }
        // A trial must not settle for row 0, or the first part with any crossing would win over a
        // later part that has the one asked for.
        const int row = ChooseRow(1, typed, !trial);
        if (row < 0 || e_.SelectCrossing(row) != 0) {
            e_.FreeCrossings();
            if (trial) return kNothing;
            std::fprintf(err_, "findaddr: no crossing \"%s\"\n", o.crossing.c_str());
            return kNothing;
        }
        LinkRef link{};
        std::u16string name;
        e_.GetCrossingResult(&link, &name);
        e_.FreeCrossings();
        detail.crossing = Utf16ToUtf8String(name);
        detail.crossingNode = true;
        return Result(detail);
    }

    // The row a text chooses: the first whose text folds equal to it (also
    // without a " <...>" extra), else the first beginning with it, else row
    // 0; -1 for an empty list.
    int ChooseRow(int child, const std::u16string& wanted, bool anyRow = true) const {
        // Three passes from strict to loose. For "Ring" the rows "Ringweg", "Ring <Nord>" give row
        // 1, because the text before " <" is equal; with "Ringweg" alone, row 0 matches by its
        // beginning. If nothing matches, anyRow decides between row 0 and -1.
        const int n = form_->RowCount(child);
        if (n <= 0) return -1;
        for (int i = 0; i < n; ++i) {
            std::u16string text = Utf8ToUtf16String(form_->RowText(child, i));
            if (search::CompareFolded(text, wanted) == 0) return i;
            const size_t extra = text.find(u" <");
            if (extra != std::u16string::npos && search::CompareFolded(text.substr(0, extra), wanted) == 0) return i;
        }
        for (int i = 0; i < n; ++i) {
            const std::u16string text = Utf8ToUtf16String(form_->RowText(child, i));
            // The size is tested first, as a row shorter than the wanted text cannot begin with
            // it.
            if (text.size() >= wanted.size() && search::CompareFolded(text.substr(0, wanted.size()), wanted) == 0) {
                return i;
            }
        }
        return anyRow ? 0 : -1;
    }

private:
    // The typed text is stored in the form before the request is made, so that Pump accepts the
    // pages. On return the full list (child 1) holds all the rows that the worker found.
    void ListStreets(const std::u16string& typed) {
        form_->SetStreetPage(1, typed);
        e_.ListStreets(typed.data(), static_cast<int>(typed.size()), form_->windowId(), search::kStreetPageMessageType);
        form_->WaitForStreetPages();
        form_->Pump();
    }

    // The street page closes: its list and its worker go.
    void EndStreetPage() {
        e_.CancelStreetList();
        e_.StopStreetWorker();
        form_->Pump();
        // The empty text makes Pump drop late pages of the street that was typed.
        form_->SetStreetPage(1, u"");
    }

    void PrintTyped(const std::u16string& prefix, int child) {
        // The counts are tested before the rows are read, so an empty list prints two dashes.
        std::fprintf(out_, "typed=%s\trow0=%s\trow1=%s\n", Utf16ToUtf8String(prefix).c_str(),
                     Or(form_->RowCount(child) > 0 ? form_->RowText(child, 0) : "").c_str(),
                     Or(form_->RowCount(child) > 1 ? form_->RowText(child, 1) : "").c_str());
    }

    void PrintRows(int child) {
        for (int i = 0; i < form_->RowCount(child); ++i) {
            std::fprintf(out_, "row=%d\ttext=%s\tsub=%s\n", i, form_->RowText(child, i).c_str(),
                         Or(form_->RowSubText(child, i)).c_str());
        }
    }

    // The postcode on the result's side of its link.
    std::string PostcodeAt(const LinkRef& link, int side) {
        search::MapReaders& r = form_->readers();
        // A card without postcodes, or a tile that has none to load, gives an empty text, and the
        // result line shows "-".
        if (!r.postcodeTable.isOpen() || r.postcodes.LoadTile(link) != 0) return "";
        int32_t first = -1, second = -1;
        r.postcodes.GetPlaces(link.index(), &first, &second);
        // Side 1 takes the second place and side 2 the first. For other values, such as 3, the
        // first is used if there is one, else the second: first -1 and second 40 give 40.
        const int32_t code = side == 1 ? second : side == 2 ? first : (first >= 0 ? first : second);
        if (code < 0) return "";
        char16_t text[search::PostcodeTable::kMaxCodeText] = {};
        const int n = r.postcodeTable.GetNumberedCodeText(static_cast<uint32_t>(code), search::PostcodeTable::kMaxCodeText,
                                                          text);
        return n > 0 ? Utf16ToUtf8String(std::u16string(text, static_cast<size_t>(n))) : "";
    }

    // Prints the one result line that all the address steps end in. Position, side, street and
    // region come from the engine's current state, so the engine must have selected a result
    // before; only what the engine does not keep in one place is handed in through detail.
    int Result(const Detail& detail) {
        LinkRef link{};
        e_.GetResultPosition(&link);
        const int percent = e_.GetResultKind();
        const int side = e_.resultSide();
        RoadView& roads = form_->readers().roads;
        double lon = 0, lat = 0;
        MapToDegrees(GetLinkDisplayPoint(roads, link, percent), &lon, &lat);
        const int64_t way = form_->WayOf(link);
        std::u16string street;
        const bool hasStreet = e_.GetStreetText(&street) == 0;
        const int region = e_.region() == search::SearchEngine::kNoRegion ? -1 : (e_.region() & 0x7F);
        std::string line;
        char head[160];
        // The fixed buffer takes numbers only. Names are appended to the string afterwards, so a
        // long one is not cut off.
        std::snprintf(head, sizeof head, "link=%d,%d,0x%04X\tpercent=%d\tside=%d\tlat=%.6f\tlon=%.6f\tway=%s", link.column,
                      link.row, link.word, percent, side, lat, lon, way < 0 ? "-" : std::to_string(way).c_str());
        line = head;
        line += "\tcity=" + Or(Utf16ToUtf8String(e_.cityText()));
        line += "\tstreet=" + Or(hasStreet ? Utf16ToUtf8String(street) : "");
        line += "\tnumber=" + Or(detail.number);
        line += "\tcrossing=" + Or(detail.crossing);
        line += "\tpostcode=" + Or(PostcodeAt(link, side));
        line += "\tregion=" + RegionText(region);
        line += "\tparts=" + std::to_string(detail.parts);
        // The node is read from the link's tile. If the tile does not load, the line is printed
        // without the node field.
        if (detail.crossingNode && roads.LoadTileForLink(link) == 0) {
            // The crossing lies at the link's start node (10) or end node.
            const uint32_t i = link.index();
            const uint16_t node = percent == 10 ? roads.GetLinkStartNode(i) : roads.GetLinkEndNode(i);
            double nodeLon = 0, nodeLat = 0;
            MapToDegrees(roads.GetNodePosition(node), &nodeLon, &nodeLat);
            char n[64];
            std::snprintf(n, sizeof n, "\tnode=%.6f,%.6f", nodeLat, nodeLon);
            line += n;
        }
        std::fprintf(out_, "%s\n", line.c_str());
        return kFound;
    }

    AddressForm* form_;
    search::SearchEngine& e_;
    std::FILE* out_;
    std::FILE* err_;
};

// One run of the steps over the open form.
int RunQuery(AddressForm& form, Steps& steps, const Options& o) {
    // Runs the steps in a fixed order, whatever the order on the command line. After the first
    // failure rc is no longer kFound, the steps that follow are skipped, and that code is
    // returned.
    search::SearchEngine& e = form.engine();
    int rc = kFound;
    if (o.hasRegion) {
        // A region that is not found ends the query, since the other steps would otherwise search
        // whichever region an earlier query of the batch had left.
        rc = steps.PickRegion(o.region);
    } else {
        e.SelectStartRegion(true, false, 0);
    }
    // A query of a batch starts from any city, as a fresh form does.
    if (!o.hasCity && !o.hasPostcode && (e.cityId() != -1 || e.cityKind() != 0)) e.SelectCityByName(u"", 0);
    if (rc == kFound && o.regions) rc = steps.Regions();
    if (rc == kFound && o.recent) rc = steps.Recent();
    if (rc == kFound && o.hasCities) rc = steps.Cities(o.cities, o.shortList);
    if (rc == kFound && o.hasCity) rc = steps.City(o.city, o.parts, o.cityPart);
    const bool address = o.hasStreet || o.hasPostcode;
    // A city asked for together with its parts, a street or more is already answered by those
    // steps, so its position is printed only when it stands alone.
    if (rc == kFound && o.hasCity && !address && o.cityPart < 0 && !o.parts) rc = steps.LocateCity();
    // Without a region (a card of several regions, or one whose region
    // stands for no country) the regions are tried in order: the first
    // that holds the postcode or the street is kept.
    const bool chosen = e.region() != search::SearchEngine::kNoRegion &&
                        !(e.region() & search::SearchEngine::kNoRegionChosen);
    if (rc == kFound && !o.hasRegion && !o.hasCity && (o.hasPostcode || o.hasStreet)) {
        e.ListRegions(2, nullptr, 0);
        form.Pump();
        const size_t regions = e.regionRows().size();
        // With a single region already chosen there is nothing to try. With one region that is not
        // chosen it is tried once, and with several they are tried in order. If none fits, the
        // last one picked stays current and the step below reports the failure.
        for (size_t i = 0; (regions > 1 || !chosen) && i < regions; ++i) {
            // PickRegion takes a row of the region list, and the trial before has put other rows
            // into the same view, so the list is built anew for each region.
            e.ListRegions(2, nullptr, 0);
            form.Pump();
            if (e.PickRegion(static_cast<int>(i)) < 0) continue;
            if (o.hasPostcode ? steps.HoldsPostcode(o.postcode) : steps.FindsStreet(o.street)) break;
        }
    }
    // The same postcode has two roles: alone it is the thing to locate, with a street it stands
    // for the city and must be selected before the street is searched.
    if (rc == kFound && o.hasPostcode && !o.hasStreet) rc = steps.LocatePostcode(o.postcode);
    if (rc == kFound && o.hasPostcode && o.hasStreet) rc = steps.SelectPostcode(o.postcode);
    if (rc == kFound && o.hasStreet) rc = steps.Street(o);
    return rc;
}

// Each line of the file holds the steps of one query, TAB-separated; a
// line "query=<i> rc=<code>" follows the lines of each. The answer is
// kUsage for an unreadable file or a line that is no query, else kFound.
int RunBatch(AddressForm& form, Steps& steps, const Options& o, std::FILE* out, std::FILE* err) {
    return headless_search::RunBatchFile(o.batch, "findaddr", o.card, out, err,
                                         [&](int argc, char** argv) -> std::optional<int> {
                                             Options q;
                                             // A line may not open a store or another batch: the
                                             // store is set up once for the whole run, and the
                                             // form is shared by all the queries. An empty answer
                                             // tells RunBatchFile that the line is no query.
                                             if (!Parse(argc, argv, &q) || q.hasState || q.hasBatch) {
                                                 return std::nullopt;
                                             }
                                             return RunQuery(form, steps, q);
                                         });
}

}  // namespace

// Sets things up in the order card, texts, store, engine, and then runs the steps. An error on the
// way returns early, and the destructors take down what exists by then. As locals go in reverse
// order, the form goes first, then the store, then the save files and at last the texts.
int RunFindAddr(int argc, char** argv, std::FILE* out, std::FILE* err) {
    Options o;
    if (!Parse(argc, argv, &o)) return Usage(err);
    // Declared first so that they outlive the form (the engine saves a
    // changed store when it goes).
    std::unique_ptr<CardTexts> texts;
    std::unique_ptr<StateFiles> state;
    std::unique_ptr<RecentSearches> recent;
    AddressForm form;
    std::string error;
    // Before the texts and the store, so that an unreadable card is reported without the device
    // root being touched or a state folder being made.
    if (const int rc = form.Open(o.card, &error); rc != 0) {
        std::fprintf(err, "%s\n", error.c_str());
        return rc;
    }
    texts = std::make_unique<CardTexts>(std::filesystem::path(o.card));
    if (o.hasState) {
        state = std::make_unique<StateFiles>();
        if (const int rc = state->Open(o.state, &error); rc != 0) {
            std::fprintf(err, "findaddr: %s\n", error.c_str());
            return rc;
        }
        recent = std::make_unique<RecentSearches>(state->store());
        // The choices are loaded for this card's region code and product code, which only the
        // opened form can give. It has to be done before Start hands the store to the engine.
        recent->Load(form.regionCode(), form.productCode(), 1);
    } else {
        // No save files lie behind this store, so what it remembers lasts for this run.
        recent = std::make_unique<RecentSearches>(nullptr);
    }
    form.Start(recent.get());
    form.Pump();

    Steps steps(&form, out, err);
    int rc = kFound;
    if (o.hasBatch) {
        rc = RunBatch(form, steps, o, out, err);
    } else {
        rc = RunQuery(form, steps, o);
    }
    // Saved here, although the engine also saves when it goes, because a failure can still be
    // reported and change the exit code. A code from a failed step is kept, so a lost store does
    // not hide it.
    if (o.hasState && recent->IsChanged() && !recent->Save()) {
        std::fprintf(err, "findaddr: %s: the recent choices cannot be saved\n", o.state.c_str());
        if (rc == kFound) rc = kNothing;
    }
    return rc;
}

}  // namespace nav::findaddr
