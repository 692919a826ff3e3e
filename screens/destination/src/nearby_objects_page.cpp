/*
 * Runs a nearby search for one category and fills a list with the hits while the search is still
 * going. Hits arrive as window messages, one each, and become rows; a timer tick moves the percent
 * bar in the title and ends the run when the collector is done or the bar has run full. Selecting
 * a row pauses the collector and opens a position page, whose closing resumes it. The collector
 * borrows the tables that the page owns and is handed the result view, so the order of setup and
 * teardown matters.
 */
#include "nav/screens/destination/nearby_objects_page.h"
#include "nav/screens/destination/poi_category_icons.h"
#include "nav/ui/bitmap_archive.h"

#include <algorithm>
#include <any>
#include <array>
#include <span>
#include <string>
#include <utility>

#include "nav/mapdb/link_dialling_code.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_texts.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/screens/destination/location_detail_page.h"
#include "nav/screens/destination/nearby_collector.h"
#include "nav/screens/destination/poi_search_source.h"
#include "nav/screens/map/map_screen.h"
#include "nav/screens/map/map_view.h"
#include "nav/screens/route/route_services.h"
#include "nav/search/category_index.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/feature_table.h"
#include "nav/search/feature_tile_set.h"
#include "nav/search/map_readers.h"
#include "nav/shell/app_globals.h"
#include "nav/text/text.h"
#include "nav/text/units.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"
#include "nav/userdata/settings.h"

#include "page_texts.h"

namespace nav {

namespace {
namespace nearby_page {

constexpr const char* kPageName = "NearbyObjectsPage";
constexpr uint16_t kBarColour = 0x633F;  // 100, 100, 255
constexpr int32_t kPhoneUnits = 64;

// The maker sits in a function-local static, so it is constructed on first use, whatever the order
// in which other static objects are initialised.
NearbyObjectsPage::CollectorMaker& Maker() {
    static NearbyObjectsPage::CollectorMaker maker;
    return maker;
}

// A maker set through SetCollectorMaker wins; while none is set, a plain NearbyCollector is built.
// The choice is made once per page, in its constructor, so setting a maker later does not change a
// page already open.
std::unique_ptr<NearbyCollector> MakeCollector() {
    if (Maker()) return Maker()();
    return std::make_unique<NearbyCollector>();
}

// The route services' database comes first and the global one is the fallback. Both can be null,
// so callers must test the result.
MapDb* Db() {
    MapDb* db = GetRoutePageServices().db;
    return db != nullptr ? db : pgMapDb;
}

// Units 1 and 2 both count as imperial. Without settings the unit is taken as 0, which gives
// false. The setting is read again for each row, so a change shows in the rows added after it.
bool Imperial() {
    const Settings* s = GetRoutePageServices().settings;
    const uint8_t unit = s != nullptr ? s->Main(Settings::kDistanceUnit) : 0;
    return unit == 1 || unit == 2;
}

// The result only points into the page's readers and must not outlive them. A road reader that is
// not open is passed on as null, while the others are passed as they are, open or not.
NearbyRowReaders RowReaders(search::MapReaders* r) {
    NearbyRowReaders out;
    if (r == nullptr) return out;
    out.roads = r->roads.isOpen() ? &r->roads : nullptr;
    out.linkNames = &r->linkNames;
    out.roadNames = &r->roadNames;
    out.linkPlaces = &r->places;
    out.places = &r->placeTable;
    out.placeNames = &r->placeNames;
    return out;
}

const char* ReasonText(NearbyObjectsPage::EndReason reason) {
    switch (reason) {
        case NearbyObjectsPage::EndReason::kDone: return "done";
        case NearbyObjectsPage::EndReason::kRows200: return "rows200";
        case NearbyObjectsPage::EndReason::kTicks: return "ticks";
        case NearbyObjectsPage::EndReason::kUser: return "user";
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return "done";
}

}  // namespace nearby_page
}  // namespace

void NearbyObjectsPage::SetCollectorMaker(CollectorMaker maker) { nearby_page::Maker() = std::move(maker); }

// Without a route worker nothing can be pending, so the answer is false. It is asked twice: in the
// constructor before the search starts, and in OnCreate before the timer is set.
bool NearbyObjectsPage::RouteRequestPending() {
    RouteCalculator* worker = GetRoutePageServices().worker;
    return worker != nullptr && worker->GetPendingKind() != 0;
}

// The steps build on one another: the view takes the list, the tile set uses the readers' tile
// index, the feature table uses the tile set, and the collector is given the feature table, the
// categories and the icons. Moving a step up would hand on something not yet opened.
NearbyObjectsPage::NearbyObjectsPage(Widget* parent, search::SearchEngine* engine, const char16_t* title,
                                     int32_t titleLength)
    : KeyboardPage(parent, false, true) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    viewMode = 1;

    BuildList(title, titleLength, gScreenHeight == 480 ? 7 : 6, false);
    titleLabel->barColour = nearby_page::kBarColour;
    titleLabel->percentBar = true;
    resultList->SetHighlightMode(1, "VERA_SANS_N", 10, 10, kGrey565);
    resultList->AddEventHandler("item_selected", this, &OnItemSelectedEvent, 0);
    if (resultList->closeButton != nullptr) {
        resultList->closeButton->AddEventHandler("clicked", this, &OnCloseClickedEvent, 0);
    }
    // Rows that come in between ticks are not painted one by one; OnProgressTick turns repainting
    // on for a moment and off again.
    resultList->SetAutoRepaint(false);

    auto* view = new search::ResultView();
    view->ClearState();
    view->AddChild(search::kResultList, resultList);

    MapDb* db = nearby_page::Db();
    readers_ = std::make_unique<search::MapReaders>();
    tiles_ = std::make_unique<search::FeatureTileSet>();
    features_ = std::make_unique<search::FeatureTable>();
    categories_ = std::make_unique<search::CategoryIndex>();
    // Without a database these objects still exist but stay unopened, so the pointers given to the
    // collector below are not null.
    if (db != nullptr) {
        readers_->Open(db);
        tiles_->Open(db, &readers_->tileIndex, 0);
        features_->Open(db, tiles_.get(), 0);
        // The rows show their category's icon.
        iconSet_ = LoadPoiCategoryIcons(db, categories_.get());
    }

    // Keeps kNone when there is no engine. Only the category is wanted from the selected place, so
    // the other two outputs are null.
    uint16_t category = search::CategoryIndex::kNone;
    if (engine != nullptr) engine->GetSelectedPlace(&category, nullptr, nullptr);

    collector_ = nearby_page::MakeCollector();
    // The global pointer is only borrowed. The destructor clears it only if it still points at
    // this page's collector, so a page opened later keeps its own entry.
    pgNearbyCollector = collector_.get();
    const RoutePageServices& services = GetRoutePageServices();
    // The route worker's arenas have no lock, and a route may be asked for
    // (Go on a row's position page) while this search is only paused: the
    // collector's search takes its memory from the heap.
    collector_->Init({kBlack565, kBlue565, kBlack565, kGrey565, kWhite565}, iconSet_, category, db,
                     features_.get(), categories_.get(), services.costTables, services.engine, nullptr, nullptr,
                     windowId(), kObjectMessage);
    collector_->AttachView(view);
    view_ = view;

    // With a route request pending the search is not started. Leaving runStarted_ unset then also
    // keeps OnCreate from setting the timer, EndRun from reporting and OnPositionClosed from
    // resuming.
    if (!RouteRequestPending()) {
        collector_->Start();
        runStarted_ = true;
    }
    AddMessageHook(kObjectMessage, this, &OnObjectHook, 0);
    AddMessageHook(kProgressTimer, this, &OnTickHook, 0);
    hooked_ = true;
    ShowBusyIcon(false, -1, -1);
}

NearbyObjectsPage::~NearbyObjectsPage() {
    // The collector goes first (its worker joined): it borrows the feature
    // table and the category index.
    if (pgNearbyCollector == collector_.get()) pgNearbyCollector = nullptr;
    collector_.reset();
    // Released in the reverse of the order in which they were opened: the feature table was opened
    // over the tile set, and the tile set over an index inside the readers.
    features_.reset();
    tiles_.reset();
    categories_.reset();
    readers_.reset();
    source_.reset();
    if (iconSet_ >= 0) CloseImageSet(iconSet_);
}

// Both overloads store into the same shared member, a unique source being converted to a shared
// one. The page never reads the source; it only keeps it alive until the destructor.
void NearbyObjectsPage::AdoptSource(std::unique_ptr<PoiSearchSource> source) { source_ = std::move(source); }

void NearbyObjectsPage::AdoptSource(std::shared_ptr<PoiSearchSource> source) { source_ = std::move(source); }

// The timer is set only for a run that the constructor started. The route worker is asked again
// because a request may have come in since then.
int32_t NearbyObjectsPage::OnCreate(const WndMsg& msg) {
    const int32_t r = KeyboardPage::OnCreate(msg);
    if (runStarted_ && !RouteRequestPending()) timer_ = SetTimer(kProgressTimer, kProgressMs);
    return r;
}

// Whatever could still call into the page is undone before the base class handles the message:
// timer, view, message hooks and the hook on an open position page. Each member is reset once
// dealt with, so a second pass does nothing. The collector itself lives on until the destructor.
int32_t NearbyObjectsPage::OnDestroy(const WndMsg& msg) {
    if (timer_ >= 0) KillTimer(timer_);
    timer_ = -1;
    if (collector_ && view_ != nullptr) collector_->DetachView(view_);
    view_ = nullptr;
    if (hooked_) {
        RemoveMessageHook(kObjectMessage, this, &OnObjectHook, 0);
        RemoveMessageHook(kProgressTimer, this, &OnTickHook, 0);
        hooked_ = false;
    }
    // A position page left open must not call back into a page that is gone.
    if (position_ != nullptr) {
        position_->RemoveMessageHook(MSG_DESTROY, this, &OnPositionClosedHook, 0);
        position_ = nullptr;
    }
    return KeyboardPage::OnDestroy(msg);
}

// Reports the end of a run at most once, and the first reason wins. At the row limit kRows200 is
// recorded first, so the kTicks that OnProgressTick passes right afterwards is ignored.
void NearbyObjectsPage::EndRun(EndReason reason) {
    if (!runStarted_ || runEnded_) return;
    runEnded_ = true;
    PageReport("nearby end rows=" + std::to_string(rowsAdded_) + " reason=" + nearby_page::ReasonText(reason));
}

// Reads the record back by row, so the row must match the collector's own numbering. If the read
// fails, the line is still reported, with name and address empty.
void NearbyObjectsPage::ReportRow(int32_t row, const NearbyHit& hit) {
    const bool imperial = nearby_page::Imperial();
    std::string name;
    std::u16string address;
    search::FeatureRecord record;
    if (collector_->ReadRecord(row, &record) == 0) {
        name = Utf16ToUtf8String(std::u16string(record.name.data(), record.nameLength));
        NearbyCollector::BuildAddressLine(nearby_page::RowReaders(readers_.get()), gMapLanguage, record.tileX,
                                          record.tileY, record.link, &address);
    }
    PageReport("nearby row=" + std::to_string(row) + " feature=" + std::to_string(hit.feature) +
               " dist_m=" + std::to_string(hit.distanceM) + " label=\"" +
               DestQuoted(NearbyCollector::DistanceLabel(hit.distanceM, imperial)) + "\" name=\"" + DestQuoted(name) +
               "\" address=\"" + DestQuoted(Utf16ToUtf8String(address)) + "\"");
}

void NearbyObjectsPage::OnObjectMessage(uint32_t feature, uint32_t distanceM) {
    if (!collector_) return;
    NearbyHit hit;
    hit.feature = static_cast<int32_t>(feature);
    hit.distanceM = distanceM;
    const int added = collector_->AddRow(nearby_page::RowReaders(readers_.get()), gMapLanguage,
                                         nearby_page::Imperial(), hit);
    // AddRow returns 0 for a row that went in. Only then does the count advance, and its value
    // before the increment is the index of the new row.
    if (added == 0) ReportRow(rowsAdded_++, hit);
    const int32_t rows = std::max(resultList->GetCount(), rowsAdded_);
    if (rows >= kRowLimit && !runEnded_) {
        // A progress of 100 makes the tick called below take its ending branch at once, whatever
        // the bar showed before.
        progress_ = 100;
        // The tick below ends the run; the reason is the row count's.
        EndRun(EndReason::kRows200);
        OnProgressTick();
    }
}

// Called by the timer and directly at the row limit. If the step were 5, twenty ticks would take
// the bar from 0 to 100 and the twenty-first would end the run; a finished collector ends it on
// the next tick. Nothing here stops the timer while a position page is open, so a run can also end
// behind that page.
void NearbyObjectsPage::OnProgressTick() {
    if (!collector_) return;
    bool done = false;
    if (collector_->IsDone()) {
        progress_ = 100;
        done = true;
    }
    if (progress_ < 100) {
        progress_ += kProgressStep;
    } else {
        progress_ = 0;
        if (timer_ >= 0) KillTimer(timer_);
        timer_ = -1;
        collector_->Stop();
        EndRun(done ? EndReason::kDone : EndReason::kTicks);
    }
    resultList->SetAutoRepaint(true);
    titleLabel->SetPercent(progress_);
    resultList->SetAutoRepaint(false);
}

// The Pause is paired with the Resume in OnPositionClosed, which is reached at once if the record
// cannot be read and otherwise when the position page is destroyed.
void NearbyObjectsPage::OnItemSelected() {
    const int32_t row = resultList->selected;
    if (row < 0 || !collector_) return;
    collector_->Pause();
    OpenPosition(row);
}

void NearbyObjectsPage::OpenPosition(int32_t row) {
    search::FeatureRecord record;
    if (collector_->ReadRecord(row, &record) != 0) {
        // Nothing to show: the run goes on as before.
        OnPositionClosed();
        return;
    }
    Hide();
    TileGrid grid(0);
    grid.SetTile(record.tileX, record.tileY);
    // The record's point counts grid units from the tile's origin: with an origin of 1000 and a
    // unit of 4, a pointX of 25 gives 1100.
    const MapPoint point{grid.originX + record.pointX * grid.unit, grid.originY + record.pointY * grid.unit};
    // The record's code is the house number, kept whole to 20 bytes.
    const std::string code = Utf16ToUtf8String(std::u16string(record.code.data(), record.codeLength));
    const std::string houseNumber(CutUtf8(code, LocationDetailPage::kMaxHouseNumberBytes));
    const LinkRef link{record.tileX, record.tileY, record.link};
    // Stays -1 when the roads are not open or no named link is found. The name is read from the
    // link that FindNamedLink fills in, which need not be the record's own.
    int32_t nameId = -1;
    search::MapReaders* r = readers_.get();
    if (r != nullptr && r->roads.isOpen()) {
        LinkRef named;
        const int count = FindNamedLink(r->linkNames, r->roads, link, &named);
        if (count > 0) nameId = static_cast<int32_t>(GetLinkNameId(r->linkNames, named, count, true));
    }
    auto* page = new PositionPage(nullptr, true, point, houseNumber.c_str(), static_cast<int32_t>(houseNumber.size()),
                                  record.side, 0, 0, 0, 0);
    position_ = page;
    page->AddMessageHook(MSG_DESTROY, this, &OnPositionClosedHook, 0);
    page->LookUpAddress(link, nameId, nullptr, 0);
    if (record.phoneLength > 0) {
        std::array<char16_t, nearby_page::kPhoneUnits> phone{};
        const std::u16string_view number(record.phone.data(),
                                         std::min<size_t>(record.phoneLength, record.phone.size()));
        size_t n = 0;
        // The country comes from the place of the record's link and needs the place table; without
        // that table the number is formatted with no country given.
        if (r != nullptr && r->placeTable.isOpen()) {
            LinkDiallingCode country(r->places, r->placeTable, link);
            n = FormatPhoneNumber(&country, number, std::span<char16_t>(phone));
        } else {
            n = FormatPhoneNumber(nullptr, number, std::span<char16_t>(phone));
        }
        page->SetInfoText(phone.data(), static_cast<int32_t>(n));
    }
    page->SetTitleText(record.name.data(), std::min<int32_t>(record.nameLength, record.name.size()));
    page->Show();
}

void NearbyObjectsPage::OnPositionClosed() {
    position_ = nullptr;
    // A run this page has ended stays ended: its collector may still be
    // paused, and resuming it would start the search again.
    if (collector_ && runStarted_ && !runEnded_) collector_->Resume();
    Show();
}

// EndRun does nothing if the run had already ended, so an earlier reason stands. Destroy comes
// last, so that no member is touched once the page is going away.
void NearbyObjectsPage::OnCloseClicked() {
    closedByUser = true;
    if (collector_) collector_->Cancel();
    EndRun(EndReason::kUser);
    Destroy();
}

// The page pointer is the one given when the hook was added. The cast in these static functions
// holds because each registration passes this.
int32_t NearbyObjectsPage::OnObjectHook(void* page, const WndMsg& msg, intptr_t) {
    static_cast<NearbyObjectsPage*>(page)->OnObjectMessage(msg.param1, msg.param2);
    return 0;
}

int32_t NearbyObjectsPage::OnTickHook(void* page, const WndMsg&, intptr_t) {
    static_cast<NearbyObjectsPage*>(page)->OnProgressTick();
    return 0;
}

int32_t NearbyObjectsPage::OnPositionClosedHook(void* page, const WndMsg&, intptr_t) {
    static_cast<NearbyObjectsPage*>(page)->OnPositionClosed();
    return 0;
}

void NearbyObjectsPage::OnItemSelectedEvent(void* page, const char*, void*, intptr_t) {
    static_cast<NearbyObjectsPage*>(page)->OnItemSelected();
}

void NearbyObjectsPage::OnCloseClickedEvent(void* page, const char*, void*, intptr_t) {
    static_cast<NearbyObjectsPage*>(page)->OnCloseClicked();
}

// The pointer form of any_cast gives null for data of another type, so a foreign request yields no
// page instead of an exception. A shared source in the request is also held by the page, and so
// lasts at least as long as the page does.
void RegisterNearbyObjectsPage() {
    SetPageMakerFor(nearby_page::kPageName, [](const PageRequest& request) -> Page* {
        const auto* r = std::any_cast<NearbyObjectsRequest>(&request.data);
        if (r == nullptr || r->engine == nullptr) return nullptr;
        auto* page = new NearbyObjectsPage(nullptr, r->engine, r->title.data(), static_cast<int32_t>(r->title.size()));
        if (r->source) page->AdoptSource(r->source);
        return page;
    });
}

}  // namespace nav
