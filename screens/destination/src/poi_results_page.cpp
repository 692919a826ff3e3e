/*
 * Runs the searches for points of interest: one page offers three ways to search, and a second one
 * asks for the radius and the filters. The results page opens a source for its mode, which holds
 * the map readers and the search engine built over them, and lends the raw engine pointer to pages
 * it opens, so it must outlive them. Both pages hide before opening the next one and return
 * through a hook on its destroy message. Filter and browser pages hand their choice back through
 * returned_, which the radius page turns into the words of its mode and passes on with the search.
 */
#include "nav/screens/destination/poi_results_page.h"

#include <algorithm>
#include <any>
#include <bit>
#include <cstdio>
#include <utility>

#include "nav/core/shared_state.h"
#include "nav/mapdb/map_queries.h"
#include "nav/routing/navi_engine.h"
#include "nav/screens/destination/address_entry.h"
#include "nav/screens/destination/guide_detail_request.h"
#include "nav/screens/destination/place_list_page.h"
#include "nav/screens/map/map_view.h"
#include "nav/screens/route/route_services.h"
#include "nav/search/area_table.h"
#include "nav/search/code_page.h"
#include "nav/search/engine/feature_set_readers.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/map_readers.h"
#include "nav/search/poi_files.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/lifecycle_rules.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/link_ref_list.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/text_button.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"
#include "nav/userdata/settings.h"

#include "page_texts.h"
#include "poi_rows.h"

namespace nav {

namespace {
namespace poi_results {

constexpr const char* kResultsClass = "PoiResultsPage";
constexpr const char* kRadiusClass = "PoiRadiusPage";
constexpr const char* kBold = "VERA_SANS_B";
constexpr int32_t kFirstSection = 1;
constexpr int32_t kLastSection = 7;
constexpr uint16_t kBandGrey = 0xCE79;      // 206, 206, 206
constexpr uint16_t kTitleGrey = 0xCE79;     // 204, 204, 204 in 16 bits
constexpr uint16_t kSearchGreen = 0x0CE0;   // 11, 159, 0
constexpr uint16_t kPressedYellow = 0xFFA0;  // 255, 246, 0

// One slot shared by all mode 3 pages; a value below 0 means it is not open.
int32_t gStopoverSet = -1;
// Filled from outside through SetPoiContactImageSet; the code here draws from it but neither opens
// nor closes it.
int32_t gContactSet = -1;

// The maker is created on first use, so SetPoiSourceMaker may be called at any point during
// start-up. While it is empty, the results page falls back to OpenPoiModeSource.
PoiSourceMaker& SourceMaker() {
    static PoiSourceMaker maker;
    return maker;
}

bool Wide() { return gScreenWidth == 800; }

MapDb* Db() {
    MapDb* db = GetRoutePageServices().db;
    return db != nullptr ? db : pgMapDb;
}

std::u16string Demand16(const char* text) { return Utf8ToUtf16String(text != nullptr ? text : ""); }

// The map's readers, the code page and the area table every source needs,
// in the order they open: the engine, which borrows them, goes first.
struct BaseSource : PoiModeSource {
    search::MapReaders readers;
    search::CodePage codePage;
    search::AreaTable areas;
    std::unique_ptr<search::SearchEngine> engineOwned;

    ~BaseSource() override { engineOwned.reset(); }
    search::SearchEngine* engine() const override { return engineOwned.get(); }

    // The code page has to open before the area table, which is given it. Only the place table,
    // the code page and the area table are required; the other readers may stay closed without
    // failing the source.
    bool OpenBase(MapDb* db) {
        readers.Open(db);
        return readers.placeTable.isOpen() && codePage.Open(db, false) == 0 && areas.Open(db, &codePage) == 0;
    }
    // Hands out pointers into this object, so they hold only while the source lives. The postcode
    // table is optional and goes in as null when it is not open.
    search::AddressReaders Address(MapDb* db) {
        search::AddressReaders r;
        r.db = db;
        r.places = &readers.placeTable;
        r.names = &readers.placeNames;
        r.areas = &areas;
        r.postcodes = readers.postcodeTable.isOpen() ? &readers.postcodeTable : nullptr;
        r.roadNames = &readers.roadNames;
        r.linkNames = &readers.linkNames;
        r.roads = &readers.roads;
        r.linkPlacesA = &readers.places;
        r.linkPlacesB = &readers.postcodes;
        return r;
    }
    // Called once the readers of a source have opened, so a source whose files failed to open
    // keeps a null engine.
    void MakeEngine() {
        engineOwned = poi_rows::NewEngine(GetRoutePageServices().recentSearches);
    }
};

struct FeatureSource final : BaseSource {
    search::FeatureSetReaders points;
    // Members of a derived class are destroyed before the base destructor runs, so the reset in
    // ~BaseSource would come too late for points: the engine borrows it and has to go first, here.
    ~FeatureSource() override { engineOwned.reset(); }
    std::array<char, 16> featureId() const override {
        // Sixteen zero-filled characters, and a reader must not count on an end mark when all are
        // used. Without an engine the id stays all zero, because points may not be open then.
        std::array<char, 16> id{};
        if (engineOwned) points.table.CopyId(id.data());
        return id;
    }
};

struct PoiSetSource final : BaseSource {
    search::PoiTileIndex index;
    search::PoiTileReader tiles;
    search::PoiFile file;
    search::PoiDetailFile details;
    // The engine borrows details, file and tiles, and tiles was opened on index, so the engine is
    // dropped before any of them.
    ~PoiSetSource() override { engineOwned.reset(); }
};

// Data that does not open gives a source without an engine rather than null, so the caller has an
// object to hold but nothing to search with. Type 0 hands its point set in with the address data
// as setA; the other types attach theirs separately as feature data.
std::unique_ptr<PoiModeSource> OpenFeatureSource(MapDb* db, int type) {
    auto s = std::make_unique<FeatureSource>();
    if (!s->OpenBase(db) || !s->points.Open(db, &s->readers.tileIndex, type)) return s;
    s->MakeEngine();
    search::AddressReaders r = s->Address(db);
    if (type == 0) r.setA = s->points.Set();
    s->engineOwned->AttachAddressData(r);
    if (type != 0) {
        s->engineOwned->AttachFeatureData(db, s->points.Set(), r.places, r.names, r.areas, r.postcodes, r.roadNames,
                                          r.linkNames, nullptr, r.linkPlacesA);
    }
    s->engineOwned->SelectStartRegion(true, false, 0);
    return s;
}

std::unique_ptr<PoiModeSource> OpenSetSource(MapDb* db) {
    auto s = std::make_unique<PoiSetSource>();
    if (!s->OpenBase(db)) return s;
    // The set the set pages mounted as the map's extra file.
    if (s->index.Open(db, 0) != 0 || s->tiles.Open(&s->index, db, 0) != 0 || s->file.Open(db, 0, &s->tiles) != 0 ||
        s->details.Open(db, 0) != 0) {
        return s;
    }
    s->MakeEngine();
    search::AddressReaders r = s->Address(db);
    s->engineOwned->AttachAddressData(r);
    s->engineOwned->AttachPoiData(db, search::PoiReaders{&s->details, &s->file, &s->tiles}, r.places, r.names,
                                  r.areas, r.roadNames, r.linkNames, nullptr);
    s->engineOwned->SelectStartRegion(true, false, 0);
    return s;
}

void StyleMenuButton(ImageButton* b, int32_t normal, int32_t pressed) {
    b->SetImages(normal, pressed, normal, normal);
    b->SetTextColours(kBlack565, kBlack565, kBlack565, kBlack565);
    b->SetFont(kBold, Wide() ? 24 : 14, Wide() ? 24 : 14);
    b->captionColours[ImageButton::kNormal] = kWhite565;
    b->captionColours[ImageButton::kPressed] = kBlue565;
    b->captionColours[ImageButton::kFocused] = kWhite565;
    b->captionColours[ImageButton::kDisabled] = kGrey565;
}

// The least width of the results page's buttons on this screen.
int32_t LeastButtonWidth() {
    if (gScreenWidth == 800) return gScreenWidth / 2;
    if (gScreenWidth == 480) return 240;
    return 180;
}

// Stamps the request with its sender before the maker sees it. The result can be null, and callers
// then have to show themselves again, since they hid before asking.
Page* Open(PageRequest request, Widget* owner, const char* opener) {
    request.owner = owner;
    request.opener = opener;
    return MakePage(request);
}

}  // namespace poi_results
}  // namespace

namespace pr = poi_results;

int32_t PoiStopoverImageSet() { return pr::gStopoverSet; }
void SetPoiContactImageSet(int32_t set) { pr::gContactSet = set; }
int32_t PoiContactImageSet() { return pr::gContactSet; }

// The first toggle takes the highest bit: toggles 1, 0, 1, 0 give 0x80 | 0x20 = 0xA0. The low four
// bits stay clear.
uint8_t PackToggleFlags(const std::array<uint8_t, 4>& toggles) {
    uint8_t flags = 0;
    for (size_t j = 0; j < toggles.size(); ++j) {
        if (toggles[j] != 0) flags |= static_cast<uint8_t>(0x80u >> j);
    }
    return flags;
}

// Null means no map or a mode without a data source, whereas files that fail to open still give an
// object. Mode 0 is handled before GuideFeatureType is asked, because a type of 0 from there means
// that there is nothing to open.
std::unique_ptr<PoiModeSource> OpenPoiModeSource(MapDb* db, int32_t mode) {
    if (db == nullptr) return nullptr;
    if (mode == 1 || mode == 7) return pr::OpenSetSource(db);
    if (mode == 0) return pr::OpenFeatureSource(db, 0);
    const int type = GuideFeatureType(mode);
    return type != 0 ? pr::OpenFeatureSource(db, type) : nullptr;
}

// Takes effect for pages created afterwards, since a page opens its source in the constructor. An
// empty maker brings back the default.
void SetPoiSourceMaker(PoiSourceMaker maker) { pr::SourceMaker() = std::move(maker); }

// ---- Results page ----

PoiResultsPage::PoiResultsPage(Widget* parent, int32_t mode, uint8_t pickMode, void* user, EventHandlerFn callback,
                               intptr_t extra, std::u16string setName)
    : Page(parent, true, true),
      mode_(mode),
      pickMode_(pickMode),
      binding_{user, callback, extra},
      setName_(std::move(setName)) {
    // The order matters: the text sections are acquired before the layout reads its texts, and the
    // buttons have to exist before a source that did not open can switch them off.
    DestBusy(true);
    if (mode_ == 3 && pr::gStopoverSet < 0) {
        pr::gStopoverSet = OpenImageSet("YOSK");
        openedStopoverSet_ = pr::gStopoverSet >= 0;
    }
    for (int32_t s = pr::kFirstSection; s <= pr::kLastSection; ++s) AcquireTextSection(s);
    BuildLayout();
    source_ = pr::SourceMaker() ? pr::SourceMaker()(mode_) : OpenPoiModeSource(pr::Db(), mode_);
    // Nothing reads a source that did not open: its searches stay off.
    if (!sourceOpen()) {
        for (ImageButton* b : buttons_) {
            if (b != nullptr) b->SetEnabled(false);
        }
    }
    DestBusy(false);
}

PoiResultsPage::~PoiResultsPage() {
    // Frees the engine together with its readers, so pages that were lent the engine must not use
    // it any more.
    source_.reset();
    for (int32_t s = pr::kFirstSection; s <= pr::kLastSection; ++s) ReleaseTextSection(s);
    // Any mode-3 page closes the slot, so the next one opens it afresh.
    if (mode_ == 3 && pr::gStopoverSet >= 0) {
        CloseImageSet(pr::gStopoverSet);
        pr::gStopoverSet = -1;
    }
}

search::SearchEngine* PoiResultsPage::engine() const { return source_ ? source_->engine() : nullptr; }

// Only modes 2, 3, 4 and 6 have a footer. The id is read up to the first zero or, when there is
// none, through all sixteen characters.
std::string PoiResultsPage::FooterId() const {
    if (mode_ != 2 && mode_ != 3 && mode_ != 4 && mode_ != 6) return {};
    if (!source_) return {};
    const std::array<char, 16> id = source_->featureId();
    const auto end = std::find(id.begin(), id.end(), '\0');
    return std::string(id.begin(), end);
}

// Needs a route and no calculation waiting. A missing route engine counts as no route, while a
// missing worker counts as nothing pending.
bool PoiResultsPage::RouteFreeForPlaces() {
    const RoutePageServices& s = GetRoutePageServices();
    if (s.engine == nullptr || !s.engine->HasRoute()) return false;
    return s.worker == nullptr || s.worker->GetPendingKind() == 0;
}

void PoiResultsPage::BuildLayout() {
    const bool wide = pr::Wide();
    // Title.
    std::u16string title;
    switch (mode_) {
        case 1:
        case 7: title = setName_; break;
        case 2:
        case 3: title = DestTextB(16); break;
        case 4: title = pr::Demand16(GetDemandText5(57)); break;
        case 5: title = pr::Demand16(GetDemandText6(0)); break;
        case 6: title = pr::Demand16(GetDemandText7(1)); break;
        default: break;
    }
    if (mode_ >= 1 && mode_ <= 7) {
        const bool set = mode_ == 1 || mode_ == 7;
        // The margins are equal on both sides: on a 480 screen a set title starts at 25 and is 430
        // wide, while the others start at 90 and are 300 wide, which keeps them clear of the image
        // OnPaint puts at the left.
        const int32_t x = set ? (wide ? 60 : 25) : (wide ? 120 : 90);
        const int32_t w = gScreenWidth - (set ? (wide ? 120 : 50) : (wide ? 240 : 180));
        const int32_t y = gScreenHeight == 272 ? 16 : 10;
        title_ = new TextLabel(this, x, y, w, wide ? 65 : 33, title.data(), static_cast<int32_t>(title.size()));
        title_->SetFont(pr::kBold, wide ? 26 : 16, wide ? 26 : 16);
        title_->textColour = kBlack565;
        title_->noBackground = true;
        title_->Show();
    }

    // Captions and actions.
    struct Row {
        int32_t text;
        Action action;
    };
    // The button order depends on the mode, so each button's action is kept in actions_ and the
    // click handler looks it up by index. In mode 0 the place list must stay third, because
    // buttons_[2] is enabled or disabled below.
    std::array<Row, kButtonCount> rows{};
    if (mode_ == 0) {
        rows = {Row{5, kNearHere}, Row{16, kNearPoint}, Row{41, kPlaceList}};
    } else if (mode_ == 5) {
        rows = {Row{232, kNearHere}, Row{233, kNearPoint}, Row{231, kByName}};
    } else {
        rows = {Row{231, kByName}, Row{232, kNearHere}, Row{233, kNearPoint}};
    }
    std::array<const char*, kButtonCount> captions{};
    for (int32_t i = 0; i < kButtonCount; ++i) captions[static_cast<size_t>(i)] = DestText(rows[static_cast<size_t>(i)].text);
    const std::array<ImageButton*, kButtonCount> column = MakeGuideButtonColumn(this, captions);
    for (int32_t i = 0; i < kButtonCount; ++i) {
        ImageButton* b = column[static_cast<size_t>(i)];
        b->AddEventHandler("clicked", this, &OnButtonClicked, i);
        buttons_[static_cast<size_t>(i)] = b;
        actions_[static_cast<size_t>(i)] = rows[static_cast<size_t>(i)].action;
        b->Show();
    }
    // The category list for the objects near the vehicle runs along a route
    // that no calculation is replacing.
    if (mode_ == 0) buttons_[2]->SetEnabled(RouteFreeForPlaces());
}

// Captions must not be null, since their length is taken. The width is the widest caption plus 20,
// at least the minimum for the screen and at most the screen itself. The buttons become children
// of the page, but attaching handlers and showing them is left to the caller.
std::array<ImageButton*, 3> MakeGuideButtonColumn(Page* page, const std::array<const char*, 3>& captions) {
    const bool wide = pr::Wide();
    // One width for all three: the widest caption and a margin.
    const int32_t size = wide ? 24 : 14;
    page->SetFitBox(0, 0);
    page->SelectFitFont(pr::kBold, size, size);
    int32_t width = pr::LeastButtonWidth();
    for (const char* text : captions) {
        int32_t w = 0;
        int32_t h = 0;
        page->MeasureFitText(text, static_cast<int32_t>(std::char_traits<char>::length(text)), &w, &h);
        width = std::max(width, w + 20);
    }
    page->ReleaseFitFont();
    width = std::min(width, gScreenWidth);
    const int32_t height = wide ? 57 : 34;
    const int32_t gap = wide ? 16 : 12;
    const int32_t count = static_cast<int32_t>(captions.size());
    const int32_t x = (gScreenWidth - width) / 2;
    // The column is centred as a whole: at height 272 three buttons of 34 and two gaps of 12 make
    // 126, so y starts at 73 and the buttons stand at 73, 119 and 165.
    int32_t y = (gScreenHeight - (count * height + (count - 1) * gap)) / 2;
    std::array<ImageButton*, 3> column{};
    for (int32_t i = 0; i < count; ++i) {
        auto* b = new ImageButton(page, x, y, width, height, gMenuImageSet, 3, true);
        pr::StyleMenuButton(b, 196, 204);
        b->SetText(captions[static_cast<size_t>(i)], nullptr);
        page->AddChild(b);
        column[static_cast<size_t>(i)] = b;
        y += height + gap;
    }
    return column;
}

// The base page and the frame are painted first, so the image of the mode and the footer id end up
// on top of them.
int32_t PoiResultsPage::OnPaint(const WndMsg& msg) {
    const int32_t r = Page::OnPaint(msg);
    DrawSkinFrame(this, 1);
    const int32_t y = gScreenHeight <= 240 ? 8 : 15;
    switch (mode_) {
        case 2: DrawImage(30, y, gMenuImageSet, 247); break;
        case 3: {
            const int32_t band = gScreenHeight == 480 ? 80 : (gScreenHeight == 272 ? 54 : 40);
            // The band is filled before the image that stands on it. Its height steps with the
            // screen: 80 at height 480, 54 at 272 and 40 otherwise.
            SetColour(pr::kBandGrey);
            FillRect(5, 6, gScreenWidth - 10, band);
            if (pr::gStopoverSet >= 0) DrawImage(30, gScreenHeight <= 240 ? 8 : 12, pr::gStopoverSet, 0);
            break;
        }
        case 4: {
            // Opened and closed within each paint, so the page keeps no handle for it between
            // paints.
            const int32_t set = OpenImageSet("PRUM");
            if (set >= 0) {
                DrawImage(30, y, set, 24);
                CloseImageSet(set);
            }
            break;
        }
        case 5:
            if (pr::gContactSet >= 0) DrawImage(30, gScreenHeight <= 240 ? 8 : 27, pr::gContactSet, 1);
            break;
        case 6: DrawImage(30, y, gMenuImageSet, 284); break;
        default: break;
    }
    const std::string id = FooterId();
    if (!id.empty()) {
        const int32_t font = GetFont(pr::kBold);
        // A negative font handle leaves the id out; a font that was obtained is released after
        // drawing.
        if (font >= 0) {
            const int32_t size = pr::Wide() ? 20 : 12;
            SetFontSize(font, size, size);
            SetColour(kBlack565);
            DrawText(pr::Wide() ? 35 : 25, gScreenHeight - (pr::Wide() ? 50 : 36), id.data(),
                     static_cast<int32_t>(id.size()), font);
            ReleaseFont(font);
        }
    }
    return r;
}

// The index is the button's place in the column, not its action. The source is checked here too,
// so a click that still arrives from a switched-off button starts nothing.
void PoiResultsPage::OnButtonClicked(void* page, const char*, void*, intptr_t index) {
    auto* self = static_cast<PoiResultsPage*>(page);
    if (!self->sourceOpen()) return;
    switch (self->actions_[static_cast<size_t>(index)]) {
        case kByName: self->OnByName(); break;
        case kNearHere: self->OnNearHere(); break;
        case kNearPoint: self->OnPickPosition(); break;
        case kPlaceList: self->OnPlaceList(); break;
    }
}

// Shows the child and arranges the way back. extra decides what OnChildClosed does: 0 shows this
// page again however the child closed, while the picker passes itself so that its closedByUser can
// be looked at.
void PoiResultsPage::Hook(Page* child, intptr_t extra) {
    if (child == nullptr) {
        // As if the page had opened and closed at once.
        Show();
        return;
    }
    child->Show();
    child->AddMessageHook(MSG_DESTROY, this, &OnChildClosed, extra);
}

void PoiResultsPage::OpenRadiusPage(const LinkRef& link, MapPoint point) {
    auto* radius = new PoiRadiusPage(nullptr, mode_, engine(), link, point, setName_);
    Hook(radius, 0);
}

// Searches around the current position. Without shared state the point keeps its default, and
// without a map or an open road table the link does; the radius page opens in each of these cases.
void PoiResultsPage::OnNearHere() {
    Hide();
    const SharedState* state = GetRoutePageServices().state != nullptr ? GetRoutePageServices().state
                                                                        : pgSharedState;
    MapPoint here;
    if (state != nullptr) here = MapPoint{state->mapEast.load(), state->mapNorth.load()};
    LinkRef link;
    search::MapReaders* readers = nullptr;
    search::MapReaders own;
    if (MapDb* db = pr::Db(); db != nullptr) {
        own.Open(db);
        readers = &own;
    }
    if (readers != nullptr && readers->roads.isOpen()) SnapToRoad(readers->roads, here, &link);
    OpenRadiusPage(link, here);
}

void PoiResultsPage::OnPickPosition() {
    Hide();
    // Taken before the picker opens, so it counts the pages that must survive. With 3 pages open
    // now and the picker plus one page of its own on top, OnPositionPicked pops from 5 back to 3.
    pickDepth_ = GetPageCount();
    PageRequest request;
    request.target = "PickPositionPage";
    request.args = {6, 0};
    request.argCount = 2;
    // The picker's maker registers the binding for its "pos_selected".
    request.data = ResultBinding{this, &OnPositionPicked, pickDepth_};
    Page* picker = pr::Open(std::move(request), this, pr::kResultsClass);
    Hook(picker, reinterpret_cast<intptr_t>(picker));
}

// Receives the picker's selection as payload. Only the first link of the list is used, and a
// missing or empty list still leads to the radius page, with link and point at their defaults.
void PoiResultsPage::OnPositionPicked(void* page, const char*, void* payload, intptr_t depth) {
    auto* self = static_cast<PoiResultsPage*>(page);
    const auto* list = static_cast<const LinkRefList*>(payload);
    // Copied before the pages that hold it go.
    LinkRef link;
    const bool any = list != nullptr && list->count() > 0;
    if (any) link = list->items()[0];
    while (GetPageCount() > depth) PopPage();
    self->Hide();
    // The selection names a road link rather than a spot, so the middle of that link serves as the
    // centre of the search.
    MapPoint point;
    search::MapReaders readers;
    if (MapDb* db = pr::Db(); db != nullptr && any) {
        readers.Open(db);
        if (readers.roads.isOpen()) point = GetLinkMidpoint(readers.roads, link);
    }
    self->OpenRadiusPage(link, point);
}

// Modes 1 and 7 search the set directly, under a title cut to the engine's text limit. The other
// modes go through AmenitiesPage, which is given the engine and the binding this page was created
// with.
void PoiResultsPage::OnByName() {
    Hide();
    if (mode_ == 1 || mode_ == 7) {
        const std::u16string title = DestTextW(47).substr(0, search::SearchEngine::kMaxText);
        auto* page = new PoiSearchResultsPage(nullptr, engine(), title.data(), static_cast<int32_t>(title.size()), 1,
                                              0, 0, 1, nullptr, nullptr, 0);
        Hook(page, 0);
        return;
    }
    PageRequest request;
    request.target = "AmenitiesPage";
    request.args = {mode_, pickMode_};
    request.argCount = 2;
    request.data = AmenitiesRequest{engine(), binding_};
    Hook(pr::Open(std::move(request), this, pr::kResultsClass), 0);
}

// Where OnSearch of the radius page passes its radius choice to the same kind of list, this passes
// -1. The list is centred on the current link and position when shared state exists; otherwise no
// centre is set.
void PoiResultsPage::OnPlaceList() {
    Hide();
    const std::u16string title = DestTextW(98);
    auto* page = new PlaceListPage(nullptr, engine(), title.data(), static_cast<int32_t>(title.size()), 1, -1, 1, 0,
                                   0, nullptr, nullptr, 0);
    const SharedState* state = GetRoutePageServices().state != nullptr ? GetRoutePageServices().state
                                                                        : pgSharedState;
    if (state != nullptr) {
        const StateLinkRef l = state->currentLink.Load();
        page->SetCentre(LinkRef{l.column, l.row, l.word}, MapPoint{state->mapEast.load(), state->mapNorth.load()});
    }
    Hook(page, 0);
}

// Runs on the child's destroy message and reads closedByUser there; the pointer must not be kept
// beyond this call.
int32_t PoiResultsPage::OnChildClosed(void* page, const WndMsg&, intptr_t extra) {
    auto* self = static_cast<PoiResultsPage*>(page);
    const auto* child = reinterpret_cast<const Page*>(extra);
    // A picker closed by its selection has the radius page in its place.
    if (child == nullptr || child->closedByUser) self->Show();
    return 0;
}

// ---- Radius page ----

PoiRadiusPage::PoiRadiusPage(Widget* parent, int32_t mode, search::SearchEngine* engine, const LinkRef& link,
                             MapPoint point, std::u16string setName)
    : KeyboardPage(parent, true, true),
      mode_(mode),
      engine_(engine),
      link_(link),
      point_(point),
      setName_(std::move(setName)) {
    // Modes 2 to 6 use the guide layout with its extra controls; the others show only the radius
    // choices. The pairs have to exist before SelectRadius, which marks one of them.
    DestBusy(true);
    const bool wide = pr::Wide();
    const std::u16string title = DestTextB(18);
    title_ = new TextLabel(this, wide ? 6 : 5, 6, gScreenWidth - (wide ? 12 : 10), wide ? 50 : 33, title.data(),
                           static_cast<int32_t>(title.size()));
    title_->SetFont(pr::kBold, wide ? 24 : 14, wide ? 24 : 14);
    title_->textColour = kBlack565;
    title_->backgroundColour = pr::kTitleGrey;
    title_->Show();
    const bool guide = mode_ >= 2 && mode_ <= 6;
    BuildRadiusPairs(guide);
    if (guide) BuildGuideControls();
    BuildSearchButton(guide);
    SelectRadius(kDefaultChoice);
    DestBusy(false);
}

void PoiRadiusPage::OnTextChanged(bool, const char16_t*, int32_t) {}

int32_t PoiRadiusPage::OnPaint(const WndMsg& msg) {
    const int32_t r = KeyboardPage::OnPaint(msg);
    DrawSkinFrame(this, 0);
    return r;
}

// Builds an image and a caption for each radius, in columns of three, or of two in the guide
// layout, which leaves room below for its controls. On a 480 by 272 screen index 3 falls in column
// 1, row 0 of the plain layout, so x = 109 + 141 = 250 and y = 85; in the guide layout it is
// column 1, row 1, so x = 30 + 150 = 180 and y = 55 + 41 = 96.
void PoiRadiusPage::BuildRadiusPairs(bool guideLayout) {
    const bool wide = pr::Wide();
    const Settings* settings = GetRoutePageServices().settings;
    // Units 1 and 2 share one word and every other value gets the second one, which is also the
    // result without settings.
    const uint8_t unit = settings != nullptr ? settings->Main(Settings::kDistanceUnit) : 0;
    const char* unitWord = DestText(unit == 1 || unit == 2 ? 123 : 168);
    int32_t imageW = 0;
    int32_t imageH = 0;
    GetImageSize(gMenuImageSet, 51, &imageW, &imageH);
    const int32_t textW = wide ? (guideLayout ? 160 : 175) : 100;
    const int32_t textH = wide ? 70 : 35;
    for (int32_t i = 0; i < kChoices; ++i) {
        int32_t x = 0;
        int32_t y = 0;
        if (!guideLayout) {
            const int32_t column = i / 3;
            const int32_t row = i % 3;
            if (wide) {
                x = 185 + column * 245;
                y = 144 + row * 70;
            } else {
                x = (gScreenWidth == 480 ? 109 : 29) + column * 141;
                y = (gScreenHeight == 272 ? 85 : 60) + row * 41;
            }
        } else {
            const int32_t column = i / 2;
            const int32_t row = i % 2;
            if (wide) {
                x = 80 + column * 220;
                y = 100 + row * 70;
            } else {
                x = (gScreenWidth == 480 ? 30 : 29) + column * 150;
                y = (gScreenHeight == 272 ? 55 : 43) + row * (gScreenHeight == 272 ? 41 : 38);
            }
        }
        // The sizes start at 0 and are raised to at least 1 here, so the button has an area even
        // if GetImageSize fills in nothing.
        auto* image = new ImageButton(this, x, y, std::max(imageW, 1), std::max(imageH, 1), gMenuImageSet, 0, true);
        image->SetImages(51, 51, 51, 51);
        image->SetSelectedMark(52, -1, -1);
        image->AddEventHandler("clicked", this, &OnRadiusClicked, i);
        char caption[64] = {};
        // The captions go up in tens: index 0 reads 10 and index 3 reads 40. What the search is
        // given is the index, not this number.
        std::snprintf(caption, sizeof caption, "%d %s", (i + 1) * 10, unitWord);
        auto* text = new TextButton(this, x + std::max(imageW, 1), y, textW, textH, caption, true);
        text->SetFont(pr::kBold, wide ? 24 : 14, wide ? 24 : 14);
        text->captionColours[0] = kBlack565;
        text->selectedCaptionColour = kBlue565;
        // The same handler and index as the image, so a tap on either half selects the pair.
        text->AddEventHandler("clicked", this, &OnRadiusClicked, i);
        radiusImages_[static_cast<size_t>(i)] = image;
        radiusTexts_[static_cast<size_t>(i)] = text;
        AddChild(image);
        image->Show();
        AddChild(text);
        text->Show();
    }
}

// Mode 5 gets toggles and nothing else. The other guide modes get a filter button, and modes 2, 4
// and 6 also a button that opens the browser on the current selection.
void PoiRadiusPage::BuildGuideControls() {
    const bool wide = pr::Wide();
    const int32_t top = wide ? 270 : (gScreenHeight == 272 ? 146 : 121);
    const int32_t rowGap = wide ? 13 : (gScreenHeight == 272 ? 10 : 5);
    const int32_t height = wide ? 57 : 34;
    if (mode_ == 5) {
        const int32_t colGap = wide ? 40 : 20;
        const int32_t width = gScreenWidth / 2 - (wide ? 40 : 20);
        // Centres the two columns with their gap: at 480 each is 220 wide, so x0 = (480 - 440 -
        // 20) / 2 = 10 and the second column starts at 250.
        const int32_t x0 = (gScreenWidth - 2 * width - colGap) / 2;
        for (int32_t j = 0; j < kToggles; ++j) {
            const int32_t x = x0 + (j % 2) * (width + colGap);
            const int32_t y = top + (j / 2) * (height + rowGap);
            auto* b = new ImageButton(this, x, y, width, height, gMenuImageSet, 3, true);
            pr::StyleMenuButton(b, 212, 220);
            b->SetSelectedMark(230, width - (wide ? 50 : 22), 8);
            // Text 0 of this group is the title the results page uses in mode 5, so toggle j takes
            // text j + 1. A missing text leaves the button blank.
            b->SetText(GetDemandText6(j + 1) != nullptr ? GetDemandText6(j + 1) : "", nullptr);
            b->AddEventHandler("clicked", this, &OnToggleEvent, j);
            toggleButtons_[static_cast<size_t>(j)] = b;
            AddChild(b);
            b->Show();
        }
        return;
    }
    const int32_t width = gScreenWidth - 15;
    filterButton_ = new ImageButton(this, 7, top, width, height, gMenuImageSet, 3, true);
    pr::StyleMenuButton(filterButton_, 231, 239);
    filterButton_->SetText(DestText(234), nullptr);
    filterButton_->AddEventHandler("clicked", this, &OnCommand, 0);
    AddChild(filterButton_);
    filterButton_->Show();
    if (mode_ == 2 || mode_ == 4 || mode_ == 6) {
        showSelectedButton_ = new ImageButton(this, 7, top + height + rowGap, width, height, gMenuImageSet, 3, true);
        pr::StyleMenuButton(showSelectedButton_, 212, 220);
        showSelectedButton_->SetText(DestText(242), nullptr);
        showSelectedButton_->AddEventHandler("clicked", this, &OnCommand, 1);
        AddChild(showSelectedButton_);
        showSelectedButton_->Show();
    }
}

void PoiRadiusPage::BuildSearchButton(bool guideLayout) {
    const int32_t height = GetUiRowHeight(gScreenHeight);
    // The button starts at 1 and reaches up to the close button, or to the screen edge when there
    // is none. The lower limit keeps its width positive.
    const int32_t right = closeButton() != nullptr ? closeButton()->x() : gScreenWidth;
    searchButton_ = new ImageButton(this, 1, gScreenHeight - height, std::max(right - 1, 1), height, gMenuImageSet,
                                    2, true);
    if (guideLayout) {
        pr::StyleMenuButton(searchButton_, 248, 256);
        // These colours have to be set after StyleMenuButton, which would otherwise overwrite them
        // with its own.
        searchButton_->SetTextColours(pr::kSearchGreen, pr::kSearchGreen, pr::kSearchGreen, pr::kSearchGreen);
        searchButton_->captionColours[ImageButton::kNormal] = kWhite565;
        searchButton_->captionColours[ImageButton::kPressed] = pr::kPressedYellow;
        searchButton_->SetText(DestText(186), nullptr);
    } else {
        pr::StyleMenuButton(searchButton_, 196, 204);
        searchButton_->SetText(DestText(60), nullptr);
    }
    searchButton_->AddEventHandler("clicked", this, &OnCommand, 2);
    AddChild(searchButton_);
    searchButton_->Show();
}

// The old pair is cleared before the new one is marked, so choosing the current radius again
// leaves it marked. An index out of range is ignored, but radius_ itself has to be valid on entry,
// as it is used without a check.
void PoiRadiusPage::SelectRadius(int32_t index) {
    if (index < 0 || index >= kChoices) return;
    const auto old = static_cast<size_t>(radius_);
    radiusImages_[old]->SetSelected(false);
    radiusTexts_[old]->SetSelected(false);
    radius_ = index;
    radiusImages_[static_cast<size_t>(index)]->SetSelected(true);
    radiusTexts_[static_cast<size_t>(index)]->SetSelected(true);
}

// The buttons are created only in mode 5, so the null test turns the call away in the other modes.
// The state is kept in toggles_ and becomes contactFlags_ when a search starts.
void PoiRadiusPage::OnToggleClicked(int32_t index) {
    if (index < 0 || index >= kToggles || toggleButtons_[static_cast<size_t>(index)] == nullptr) return;
    uint8_t& t = toggles_[static_cast<size_t>(index)];
    t = t != 0 ? 0 : 1;
    toggleButtons_[static_cast<size_t>(index)]->SetSelected(t != 0);
}

// Brings the selection of each mode into one shape of three words, with unused words 0, so the
// filter and browser requests need no case per mode. SetWords is the way back, except in mode 5,
// whose flags come from the toggles.
std::array<uint32_t, 3> PoiRadiusPage::Words() const {
    switch (mode_) {
        case 2: return campsiteWords_;
        case 3: return {stopoverWords_[0], stopoverWords_[1], 0};
        case 4: return {amenityWords_[0], amenityWords_[1], 0};
        case 5: return {contactFlags_, 0, 0};
        case 6: return {clubWord_, 0, 0};
        default: return {};
    }
}

void PoiRadiusPage::SetWords(const std::array<uint32_t, 3>& w) {
    switch (mode_) {
        case 2: campsiteWords_ = w; break;
        // The filter page hands the packed icon flags; the second word stays clear.
        case 3: stopoverWords_ = {w[0], 0}; break;
        case 4: amenityWords_ = {w[0], w[1]}; break;
        case 6: clubWord_ = w[0]; break;
        default: break;
    }
}

// Counts the set bits over the words the mode uses: in mode 4 the words 0x5 and 0x80000000 give 2
// + 1 = 3. Modes other than 2, 4 and 6 give 0.
int32_t PoiRadiusPage::CountSelected() const {
    int32_t n = 0;
    const std::array<uint32_t, 3> w = Words();
    const int words = mode_ == 2 ? 3 : (mode_ == 4 ? 2 : (mode_ == 6 ? 1 : 0));
    for (int i = 0; i < words; ++i) n += std::popcount(w[static_cast<size_t>(i)]);
    return n;
}

void PoiRadiusPage::OnFilter() {
    Hide();
    // Preset with the current words, so a filter page that closes without writing leaves the
    // selection as it was. The request carries a pointer to returned_, so this page has to stay
    // alive while the filter is open.
    returned_ = Words();
    PageRequest request;
    request.target = "AmenityFilterPage";
    const std::array<uint32_t, 3> w = Words();
    // The words travel as signed numbers with the same bits, so a word with its top bit set
    // arrives negative and has to be cast back.
    request.args = {mode_, static_cast<int32_t>(w[0]), static_cast<int32_t>(w[1]), static_cast<int32_t>(w[2])};
    request.argCount = 4;
    request.data = AmenityWordsOut{&returned_};
    Page* page = pr::Open(std::move(request), this, pr::kRadiusClass);
    if (page == nullptr) {
        Show();
        return;
    }
    page->Show();
    page->AddMessageHook(MSG_DESTROY, this, &OnFilterClosed, reinterpret_cast<intptr_t>(page));
}

// A close by the user drops whatever the filter wrote to returned_; otherwise it becomes the new
// selection. The page comes back in both cases.
int32_t PoiRadiusPage::OnFilterClosed(void* page, const WndMsg&, intptr_t filter) {
    auto* self = static_cast<PoiRadiusPage*>(page);
    const auto* child = reinterpret_cast<const Page*>(filter);
    if (child != nullptr && !child->closedByUser) self->SetWords(self->returned_);
    self->Show();
    return 0;
}

void PoiRadiusPage::OnShowSelected() {
    Hide();
    // With nothing selected there is nothing to browse. A message box opens instead, and its
    // destroy message brings the page back through ShowAgain.
    const int32_t count = CountSelected();
    if (count == 0) {
        ShowMessageBox(kNoneSelectedMessage, MSG_DESTROY, this, &ShowAgain);
        return;
    }
    returned_ = Words();
    PageRequest request;
    request.target = "AmenityBrowserPage";
    const std::array<uint32_t, 3> w = Words();
    request.args = {mode_, 255, count, static_cast<int32_t>(w[0]), static_cast<int32_t>(w[1]),
                    static_cast<int32_t>(w[2])};
    request.argCount = 6;
    request.data = AmenityWordsOut{&returned_};
    Page* browser = pr::Open(std::move(request), this, pr::kRadiusClass);
    if (browser == nullptr) {
        Show();
        return;
    }
    browser->Show();
    browser->AddMessageHook(MSG_DESTROY, this, &OnBrowserClosed, reinterpret_cast<intptr_t>(browser));
}

int32_t PoiRadiusPage::OnBrowserClosed(void* page, const WndMsg&, intptr_t browser) {
    auto* self = static_cast<PoiRadiusPage*>(page);
    const auto* child = reinterpret_cast<const Page*>(browser);
    // The modes that take words back are the same three that have the button for this. After a
    // close by the user returned_ is ignored.
    if (child != nullptr && !child->closedByUser && (self->mode_ == 2 || self->mode_ == 4 || self->mode_ == 6)) {
        self->SetWords(self->returned_);
    }
    self->Show();
    return 0;
}

int32_t PoiRadiusPage::ShowAgain(void* page, const WndMsg&, intptr_t) {
    static_cast<PoiRadiusPage*>(page)->Show();
    return 0;
}

// Opens the place list in mode 0 and the nearby list otherwise, both with the radius as an index
// and the centre from link_ and point_. The page hides first, and either the hook or the branch
// for a null page brings it back.
void PoiRadiusPage::OnSearch() {
    DestBusy(true);
    Hide();
    Page* opened = nullptr;
    if (mode_ == 0) {
        const std::u16string title = DestTextW(98);
        auto* list = new PlaceListPage(nullptr, engine_, title.data(), static_cast<int32_t>(title.size()), 0, radius_,
                                       1, 0, 0, nullptr, nullptr, 0);
        list->SetCentre(link_, point_);
        opened = list;
    } else {
        NearbyPoiListRequest data;
        data.engine = engine_;
        data.radiusIndex = radius_;
        data.link = link_;
        data.point = point_;
        // Both set modes go out as kind 1 with the name of the set as title; for the others the
        // kind is the mode itself.
        if (mode_ == 1 || mode_ == 7) {
            data.title = setName_;
            data.kind = 1;
        } else {
            data.title = mode_ == 5 ? DestTextW(236) : DestTextW(230);
            data.title = data.title.substr(0, search::SearchEngine::kMaxText);
            data.kind = mode_;
            data.filtered = true;
            // Packed only now, so the request carries the toggles as they stand when the search
            // starts. The words of all the other modes are copied along as well, whatever the
            // current one is.
            if (mode_ == 5) contactFlags_ = PackToggleFlags(toggles_);
            data.campsiteWords = campsiteWords_;
            data.stopoverWords = stopoverWords_;
            data.amenityWords = amenityWords_;
            data.contactFlags = contactFlags_;
            data.clubWord = clubWord_;
        }
        PageRequest request;
        request.target = "NearbyPoiListPage";
        request.args = {data.kind, radius_};
        request.argCount = 2;
        // The args above read data.kind, so the move has to come after them.
        request.data = std::move(data);
        opened = pr::Open(std::move(request), this, pr::kRadiusClass);
    }
    if (opened == nullptr) {
        Show();
    } else {
        opened->Show();
        opened->AddMessageHook(MSG_DESTROY, this, &OnResultClosed, 0);
    }
    DestBusy(false);
}

int32_t PoiRadiusPage::OnResultClosed(void* page, const WndMsg&, intptr_t) {
    static_cast<PoiRadiusPage*>(page)->Show();
    return 0;
}

void PoiRadiusPage::OnRadiusClicked(void* page, const char*, void*, intptr_t index) {
    static_cast<PoiRadiusPage*>(page)->SelectRadius(static_cast<int32_t>(index));
}

void PoiRadiusPage::OnToggleEvent(void* page, const char*, void*, intptr_t index) {
    static_cast<PoiRadiusPage*>(page)->OnToggleClicked(static_cast<int32_t>(index));
}

// The search button sends 2, which has no case of its own and falls to the default.
void PoiRadiusPage::OnCommand(void* page, const char*, void*, intptr_t command) {
    auto* self = static_cast<PoiRadiusPage*>(page);
    switch (command) {
        case 0: self->OnFilter(); break;
        case 1: self->OnShowSelected(); break;
        default: self->OnSearch(); break;
    }
}

// ---- Registration ----

void RegisterPoiResultsPages() {
    SetPageMakerFor(pr::kResultsClass, [](const PageRequest& request) -> Page* {
        // A missing argument counts as 0, and a mode outside 0 to 7 gives no page.
        const int32_t mode = request.argCount > 0 ? request.args[0] : 0;
        if (mode < 0 || mode > 7) return nullptr;
        const auto pick = static_cast<uint8_t>(request.argCount > 1 ? request.args[1] : 0);
        PoiResultsRequest data;
        // The pointer form of any_cast gives null when the request holds another type, so the page
        // is then made from a default request instead of failing.
        if (const auto* d = std::any_cast<PoiResultsRequest>(&request.data)) data = *d;
        return new PoiResultsPage(nullptr, mode, pick, data.binding.user, data.binding.callback, data.binding.extra,
                                  data.setName);
    });
    SetPageMakerFor(pr::kRadiusClass, [](const PageRequest& request) -> Page* {
        const auto* d = std::any_cast<PoiRadiusRequest>(&request.data);
        const int32_t mode = request.argCount > 0 ? request.args[0] : 0;
        // Stricter than the maker above: without a request that carries an engine there is nothing
        // to search with, so no page is made. OpenRadiusPage does not come through here; it
        // creates the page directly and adds the set name.
        if (d == nullptr || d->engine == nullptr || mode < 0 || mode > 7) return nullptr;
        return new PoiRadiusPage(nullptr, mode, d->engine, d->link, d->point);
    });
}

}  // namespace nav
