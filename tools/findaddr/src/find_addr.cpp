#include "nav/findaddr/find_addr.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <system_error>

#include "nav/mapdb/container_file.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdump/card_open.h"
#include "nav/platform/device_fs.h"
#include "nav/search/area_table.h"
#include "nav/search/code_page.h"
#include "nav/search/engine/city_lister.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/fold.h"
#include "nav/search/map_readers.h"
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

constexpr int32_t kScreenW = 800;
constexpr int32_t kScreenH = 480;
// The form's colours: normal, selected, focused, highlight, background.
constexpr std::array<uint32_t, 5> kColours = {0xFFFFFF, 0x000000, 0x3060C0, 0xE0A000, 0x202020};
constexpr std::array<uint16_t, 4> kCategoryNumbering = {1001, 10001, 0, 201};
constexpr const char* kNoSearchData = "the card has no search data; rebuild it with mkcard";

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

std::string Or(const std::string& s) { return s.empty() ? "-" : s; }

std::string RegionText(int region) { return region < 0 || region >= 255 ? "-" : std::to_string(region); }

int Usage(std::FILE* err) {
    std::fprintf(err,
                 "usage: findaddr CARD [--region R] [--state DIR] STEP...\n"
                 "  steps: --regions\n"
                 "         --recent                      (what the recent choices restore)\n"
                 "         --cities TEXT [--short]       (\"\" lists the recent and first cities)\n"
                 "         --city NAME [--parts] [--city-part K]\n"
                 "  R: a region number or name; DIR: the folder of the save files ext and bext\n");
    return kUsage;
}

bool ParseCount(const char* s, long high, long* out) {
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (*s == 0 || *end != 0 || v < 0 || v > high) return false;
    *out = v;
    return true;
}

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
};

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
        } else {
            return false;
        }
    }
    if (o->hasState && o->state.empty()) return false;
    if (o->shortList && !o->hasCities) return false;
    if ((o->parts || o->cityPart >= 0) && !o->hasCity) return false;
    return o->regions || o->recent || o->hasCities || o->hasCity;
}

// The card's text table (region names are coded texts), loaded while the
// command runs; the device root is the card's program folder meanwhile.
class CardTexts {
public:
    explicit CardTexts(const std::filesystem::path& card) {
        // A card built without texts holds an empty placeholder.
        std::error_code ec;
        const std::filesystem::path arc = card / "tavrin" / "app" / "string.arc";
        if (!std::filesystem::is_regular_file(arc, ec) || std::filesystem::file_size(arc, ec) == 0 || ec) return;
        if (!platform::DeviceFs::SetRoot(card / "tavrin")) return;
        rooted_ = true;
        SetStringArchivePath("\\app\\string.arc");
        SetUiLanguage(0);
    }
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
    int Open(const std::filesystem::path& dir, std::string* error) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (!std::filesystem::is_directory(dir, ec) || !platform::DeviceFs::SetRoot(dir)) {
            *error = dir.string() + ": not a folder";
            return kUsage;
        }
        rooted_ = true;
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

AddressForm::AddressForm() {
    pixels_.assign(static_cast<size_t>(kScreenW) * kScreenH, 0);
    screen_ = std::make_unique<Surface>();
    screen_->Attach(nullptr, pixels_.data(), kScreenW, kScreenH, kScreenW * 2, 0, 0);
    mgr_ = std::make_unique<WndMgr>();
    mgr_->Init([](bool, int32_t, int32_t) {}, screen_.get());
    WmAttach(mgr_.get());
    registry_ = std::make_unique<WidgetRegistry>();
}

AddressForm::~AddressForm() {
    if (!attached_) delete view_;
    engine_.reset();
    areas_.reset();
    page_.reset();
    readers_.reset();
    if (db_) db_->Close();
    db_.reset();
    file_.reset();
    Pump();
    registry_->DestroyAll();
    registry_.reset();
    WmDetach();
    mgr_.reset();
}

int AddressForm::Open(const std::filesystem::path& card, std::string* error) {
    file_ = std::make_unique<ContainerFile>(1);
    db_ = std::make_unique<MapDb>();
    std::FILE* sink = std::tmpfile();
    const bool open = mapdump::OpenTextMap(mapdump::MapPath(card.string()), false, file_.get(), db_.get(), "findaddr",
                                           sink ? sink : stderr);
    if (!open) {
        // The reader's own message, without its line end.
        if (sink) {
            std::rewind(sink);
            char line[512] = {};
            if (std::fgets(line, sizeof line, sink)) error->assign(line);
            while (!error->empty() && (error->back() == '\n' || error->back() == '\r')) error->pop_back();
        }
        if (error->empty()) *error = "findaddr: " + card.string() + ": cannot open";
    }
    if (sink) std::fclose(sink);
    if (!open) return kUsage;
    readers_ = std::make_unique<search::MapReaders>();
    readers_->Open(db_.get());
    page_ = std::make_unique<search::CodePage>();
    areas_ = std::make_unique<search::AreaTable>();
    if (!readers_->placeTable.isOpen() || page_->Open(db_.get(), false) != 0 ||
        areas_->Open(db_.get(), page_.get()) != 0) {
        *error = std::string("findaddr: ") + kNoSearchData;
        return kUsage;
    }
    return 0;
}

void AddressForm::Start(RecentSearches* store) {
    engine_ = std::make_unique<search::SearchEngine>(store);
    engine_->Init(0, 1, regionCode(), kColours, kCategoryNumbering);
    search::AddressReaders r;
    r.db = db_.get();
    r.places = &readers_->placeTable;
    r.names = &readers_->placeNames;
    r.areas = areas_.get();
    r.postcodes = readers_->postcodeTable.isOpen() ? &readers_->postcodeTable : nullptr;
    r.roadNames = &readers_->roadNames;
    r.linkNames = &readers_->linkNames;
    r.linkPlacesA = &readers_->places;
    r.linkPlacesB = &readers_->postcodes;
    engine_->AttachAddressData(r);

    // The form's window and its controls; the registry deletes them.
    Widget* frame = new Widget(nullptr, 0, 0, kScreenW, kScreenH, true);
    view_ = new search::ResultView();
    view_->AddChild(search::kResultList, new HeadlessList(frame, 40, 80));
    view_->AddChild(search::kResultList, new HeadlessList(frame, 120, 300));
    view_->AddChild(search::kResultLabel, new HeadlessLabel(frame, 0, 40));
    view_->AddChild(search::kResultLabel, new HeadlessLabel(frame, 420, 60));
    engine_->AttachView(view_);
    attached_ = true;
}

void AddressForm::Pump() {
    for (int guard = 0; guard < 100000 && mgr_->Queue().HasMessages(); ++guard) {
        WndMsg m;
        const int r = mgr_->GetMessage(&m);
        if (r == -1 || r == static_cast<int>(MSG_QUIT)) continue;
        registry_->Dispatch(m);
    }
}

std::string AddressForm::regionCode() const { return file_ ? file_->header().regionCode : std::string(); }

std::string AddressForm::productCode() const {
    return file_ ? file_->header().editionTag.substr(0, RecentSearches::kIdSize - 1) : std::string();
}

int AddressForm::RowCount(int child) const { return view_ ? view_->GetRowCount(child) : 0; }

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
    Steps(AddressForm* form, std::FILE* out, std::FILE* err) : form_(form), e_(form->engine()), out_(out), err_(err) {}

    int PickRegion(const std::string& wanted) {
        e_.ListRegions(2, nullptr, 0);
        form_->Pump();
        const std::u16string name = Utf8ToUtf16String(wanted);
        long number = -1;
        const bool byNumber = ParseCount(wanted.c_str(), 254, &number);
        const auto& rows = e_.regionRows();
        for (size_t i = 0; i < rows.size(); ++i) {
            const bool hit = byNumber ? rows[i].index == number
                                      : search::CompareFolded(Utf8ToUtf16String(form_->RowText(0, static_cast<int>(i))),
                                                              name) == 0;
            if (hit && e_.PickRegion(static_cast<int>(i)) >= 0) return kFound;
        }
        std::fprintf(err_, "findaddr: no region matches \"%s\"\n", wanted.c_str());
        return kNothing;
    }

    int Regions() {
        e_.ListRegions(2, nullptr, 0);
        form_->Pump();
        const auto& rows = e_.regionRows();
        for (int i = 0; i < form_->RowCount(0) && static_cast<size_t>(i) < rows.size(); ++i) {
            const search::RegionRow& r = rows[static_cast<size_t>(i)];
            const std::string code = r.code == 0xFFFF ? "-" : std::to_string(r.code);
            std::fprintf(out_, "row=%d\tregion=%d\tcode=%s\tname=%s\n", i, r.index, code.c_str(),
                         form_->RowText(0, i).c_str());
        }
        if (form_->RowCount(0) > 0) return kFound;
        std::fprintf(err_, "findaddr: the card has no regions\n");
        return kNothing;
    }

    int Recent() {
        const int restored = e_.ShowRegionState(0);
        form_->Pump();
        const int region = e_.region() == search::SearchEngine::kNoRegion ? -1 : (e_.region() & 0x7F);
        std::fprintf(out_, "restored=%d\tregion=%s\tcity=%s\n", restored, RegionText(region).c_str(),
                     Or(Utf16ToUtf8String(e_.cityText())).c_str());
        return kFound;
    }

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
            if (id >= 0) lister->GetCityRegion(static_cast<uint32_t>(id), &region);
            std::fprintf(out_, "row=%d\tkind=%u\tid=%s\tname=%s\tqualifier=%s\tregion=%s\n", i, kind,
                         id < 0 ? "-" : std::to_string(id).c_str(), form_->RowText(child, i).c_str(),
                         Or(form_->RowSubText(child, i)).c_str(), RegionText(region).c_str());
        }
        if (n > 0) return kFound;
        std::fprintf(err_, "findaddr: no city matches \"%s\"\n", text.c_str());
        return kNothing;
    }

    int City(const std::string& name, bool parts, long part) {
        const std::u16string wanted = Utf8ToUtf16String(name);
        e_.ListCitiesMatching(wanted.data(), static_cast<int>(wanted.size()));
        form_->Pump();
        int row = -1;
        for (int i = 0; i < form_->RowCount(1) && row < 0; ++i) {
            if (search::CompareFolded(Utf8ToUtf16String(form_->RowText(1, i)), wanted) == 0) row = i;
        }
        const std::u16string shown = row >= 0 ? Utf8ToUtf16String(form_->RowText(1, row)) : std::u16string();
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

private:
    AddressForm* form_;
    search::SearchEngine& e_;
    std::FILE* out_;
    std::FILE* err_;
};

}  // namespace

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
        recent->Load(form.regionCode(), form.productCode(), 1);
    } else {
        recent = std::make_unique<RecentSearches>(nullptr);
    }
    form.Start(recent.get());
    form.Pump();

    Steps steps(&form, out, err);
    int rc = kFound;
    if (o.hasRegion) {
        rc = steps.PickRegion(o.region);
    } else {
        form.engine().SelectStartRegion(true, false, 0);
    }
    if (rc == kFound && o.regions) rc = steps.Regions();
    if (rc == kFound && o.recent) rc = steps.Recent();
    if (rc == kFound && o.hasCities) rc = steps.Cities(o.cities, o.shortList);
    if (rc == kFound && o.hasCity) rc = steps.City(o.city, o.parts, o.cityPart);
    if (o.hasState && recent->IsChanged() && !recent->Save()) {
        std::fprintf(err, "findaddr: %s: the recent choices cannot be saved\n", o.state.c_str());
        if (rc == kFound) rc = kNothing;
    }
    return rc;
}

}  // namespace nav::findaddr
