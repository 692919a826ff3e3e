/*
 * Searches within a chosen radius of a centre point and lists the hits, with one engine worker for
 * feature kinds and another for guide kinds. Pages of address rows come back as window messages;
 * this page takes them over, shows them and lets the worker compute the next. Selecting a row
 * holds that work and opens a page that depends on the kind, and the closing of that page lets the
 * work go on. Each way out between the two must release the hold, or no further addresses would be
 * asked for.
 */
#include "nav/screens/destination/nearby_poi_list_page.h"

#include <algorithm>
#include <any>
#include <array>
#include <cstdio>
#include <span>
#include <string>
#include <utility>

#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/link_dialling_code.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_texts.h"
#include "nav/screens/destination/guide_detail_request.h"
#include "nav/screens/destination/guide_list_page.h"
#include "nav/screens/destination/location_detail_page.h"
#include "nav/screens/destination/poi_results_page.h"
#include "nav/screens/destination/poi_search_source.h"
#include "nav/screens/map/map_screen.h"
#include "nav/screens/route/route_services.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/feature_table.h"
#include "nav/search/map_readers.h"
#include "nav/search/poi_files.h"
#include "nav/search/workers/search_worker.h"
#include "nav/text/text.h"
#include "nav/text/units.h"
#include "nav/ui/image_button.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/rich_lists.h"
#include "nav/userdata/settings.h"

#include "address_rows.h"
#include "page_texts.h"
#include "poi_rows.h"

namespace nav {

namespace {
namespace nearby_poi_list {

constexpr const char* kPageClass = "NearbyPoiListPage";
// Indexed by the radius choice. The numbers are in kilometres or miles, whichever MilesUnit picks,
// and are not converted.
constexpr std::array<int32_t, NearbyPoiListPage::kRadiusChoices> kRadii = {10, 20, 30, 40, 50, 60};

NearbyPoiListPage* Self(void* page) { return static_cast<NearbyPoiListPage*>(page); }

// The level-0 tile that holds the centre, where the search's walk starts.
search::CentreTile CentreTileOf(MapPoint centre, const LinkRef& link) {
    const TileLocation at = LocatePoint(TileGrid(0), centre);
    return search::CentreTile{static_cast<int16_t>(at.column), static_cast<int16_t>(at.row),
                              static_cast<int16_t>(link.word)};
}

using poi_rows::Db;
using poi_rows::Phone;
using poi_rows::RoadNameId;
using poi_rows::TilePoint;

// Reads into a local detail and moves it into the request only on success, so a failed read (a
// negative result) leaves request->detail as it was. The summary and the fields are handed to the
// reader directly.
template <typename Detail, typename Read>
int ReadInto(GuideDetailRequest* request, Read read) {
    Detail detail;
    const int r = read(&request->summary, &detail, request->fields.data());
    if (r >= 0) request->detail = std::move(detail);
    return r;
}

// Gives null when there is no list. The cast relies on the rows of this list being ListItem
// objects.
const ListItem* Row(const ListCtrl* list, int32_t row) {
    return list != nullptr ? static_cast<const ListItem*>(list->GetItem(row)) : nullptr;
}

}  // namespace nearby_poi_list
}  // namespace

namespace npl = nearby_poi_list;

// An index of 2 gives 30, -1 gives 10, and one beyond the end gives the last entry of the table.
int32_t NearbyPoiListPage::RadiusOf(int32_t radiusIndex) {
    // A choice beyond the table would read past it: the nearest one.
    return npl::kRadii[static_cast<size_t>(std::clamp(radiusIndex, 0, kRadiusChoices - 1))];
}

// Units 1 and 2 mean miles; without settings the unit is 0 and the answer false. It is read once,
// at construction, so radius and unit stay together for as long as the page is open.
bool NearbyPoiListPage::MilesUnit() {
    const Settings* settings = GetRoutePageServices().settings;
    const uint8_t unit = settings != nullptr ? settings->Main(Settings::kDistanceUnit) : 0;
    return unit == 1 || unit == 2;
}

NearbyPoiListPage::NearbyPoiListPage(Widget* parent, search::SearchEngine* engine, const char16_t* title,
                                     int32_t titleLength, int32_t radiusIndex, const LinkRef* centreLink,
                                     const MapPoint* centre, int32_t kind, const uint32_t* campsiteWords,
                                     const uint32_t* stopoverMasks, const uint32_t* amenityMasks,
                                     const uint8_t* contactFlags, const uint32_t* clubMask)
    : KeyboardPage(parent, false, true),
      engine_(engine),
      kind_(kind),
      radius_(RadiusOf(radiusIndex)),
      miles_(MilesUnit()) {
    DestBusy(true);
    BuildList(title, titleLength, gScreenHeight == 480 ? 7 : 6, true);
    resultList->AddEventHandler("item_selected", this, &OnItemEvent, 0);
    if (resultList->closeButton != nullptr) resultList->closeButton->AddEventHandler("clicked", this, &OnCloseEvent, 0);
    // Without an engine the page still opens, with an empty list and no view; the other methods
    // test engine_ or searched_ before they use the engine.
    if (engine_ != nullptr) {
        view_ = new search::ResultView();
        view_->ClearState();
        view_->AddChild(search::kResultList, resultList);
        engine_->AttachView(view_);
    }
    if (centreLink != nullptr) link_ = *centreLink;
    if (centre != nullptr) centre_ = *centre;
    if (GuideKind()) {
        criteria_ = GuideListPage::FilterOf(kind_, campsiteWords, stopoverMasks, amenityMasks, contactFlags, clubMask);
    }
    // View, centre and criteria must be in place by now, because StartSearch passes the centre and
    // the criteria to the engine.
    StartSearch();
    AddMessageHook(kRowsMessage, this, &OnRowsMessage, 0);
    hooked_ = true;
    DestBusy(false);
}

NearbyPoiListPage::~NearbyPoiListPage() {
    // Pages still queued go to a window that no longer exists: the queue
    // frees them.
    if (hooked_) RemoveMessageHook(kRowsMessage, this, &OnRowsMessage, 0);
    // The worker asked to quit must be the one that StartSearch used, hence the same test on the
    // kind. Members are destroyed only after this body, so an engine that belongs to source_ still
    // exists here.
    if (engine_ != nullptr && searched_) {
        if (FeatureKind()) {
            engine_->QuitNameWorker(kind_);
        } else {
            engine_->QuitCategoryWorker();
        }
    }
}

void NearbyPoiListPage::AdoptSource(std::unique_ptr<PoiSearchSource> source) { source_ = std::move(source); }

// Without an engine, or with a kind that is neither feature nor guide, nothing starts and
// searched_ stays unset. That flag in turn keeps the hold, resume, select, cancel and quit calls
// from reaching a worker that was never started.
void NearbyPoiListPage::StartSearch() {
    if (engine_ == nullptr || (!FeatureKind() && !GuideKind())) return;
    const search::CentreTile tile = npl::CentreTileOf(centre_, link_);
    if (FeatureKind()) {
        engine_->SearchNearby(kind_, gMapIconSet, kRowLimit, radius_, miles_, centre_, tile, nullptr, 0, windowId(),
                              kRowsMessage);
    } else {
        engine_->SearchCategoryNearby(kRowLimit, radius_, miles_, centre_, tile, criteria_, nullptr, 0, windowId(),
                                      kRowsMessage);
    }
    searched_ = true;
    // MapToDegrees gives the longitude first, while the report line prints the latitude first.
    // snprintf cuts a line that would not fit the buffer.
    double lon = 0.0, lat = 0.0;
    MapToDegrees(centre_, &lon, &lat);
    char line[200];
    std::snprintf(line, sizeof line, "nearby search kind=%d radius=%d%s lat=%.6f lon=%.6f criteria=%u:0x%X,0x%X,0x%X",
                  kind_, radius_, miles_ ? "mi" : "km", lat, lon, static_cast<unsigned>(criteria_.kind),
                  criteria_.masks[0], criteria_.masks[1], criteria_.masks[2]);
    PageReport(line);
}

// Holds the address work of the worker that StartSearch chose. Each path that follows must end in
// ResumeAddresses, either at once on failure or when the opened page closes.
void NearbyPoiListPage::PauseAddresses() {
    if (engine_ == nullptr || !searched_) return;
    if (FeatureKind()) {
        engine_->HoldNameAddresses(kind_);
    } else {
        engine_->HoldCategoryAddresses();
    }
}

// Holds and resumes are not counted against each other: the closing of one row's page can lead
// here twice, through OnShow and through OnDetailClosed.
void NearbyPoiListPage::ResumeAddresses() {
    if (engine_ == nullptr || !searched_) return;
    if (FeatureKind()) {
        engine_->ResumeNameAddresses(kind_);
    } else {
        engine_->ResumeCategoryAddresses();
    }
}

int32_t NearbyPoiListPage::OnShow(const WndMsg& msg) {
    const int32_t r = KeyboardPage::OnShow(msg);
    // Back in front (a row's page closed): the addresses go on.
    if (child_ == nullptr) ResumeAddresses();
    return r;
}

int32_t NearbyPoiListPage::OnDestroy(const WndMsg& msg) {
    // A page opened for a row must not call back into a page that is gone.
    if (child_ != nullptr) {
        child_->RemoveMessageHook(MSG_DESTROY, this, &OnDetailClosed, 0);
        child_ = nullptr;
    }
    // The view refers to the list, so it is detached from the engine before the base class handles
    // the message. With view_ null, rows that still arrive are dropped.
    if (view_ != nullptr && engine_ != nullptr) engine_->DetachView(view_);
    view_ = nullptr;
    return KeyboardPage::OnDestroy(msg);
}

int32_t NearbyPoiListPage::OnRowsMessage(void* page, const WndMsg& msg, intptr_t) {
    NearbyPoiListPage* self = npl::Self(page);
    // A copy, because msg is const and TakeAddressPage wants a message it can change.
    WndMsg delivered = msg;
    // Taken in every case, so that this page is the rows' one owner: they
    // are freed when this returns, shown or not.
    const search::AddressPage rows = search::TakeAddressPage(&delivered);
    // Such a page is only counted. The return comes before ResumeAddresses, so the worker is not
    // told to go on after it.
    if (rows.more == 0 || rows.rows == nullptr || self->view_ == nullptr) {
        ++self->rowPagesDropped_;
        return 0;
    }
    // The worker computes the next rows while these go in; a row's page in
    // front keeps it waiting until that page closes (pages it had posted
    // before still go in).
    if (self->IsShown() != 0 && self->child_ == nullptr) self->ResumeAddresses();
    ShowAddressRows(self->resultList, self->view_, 0, rows);
    ++self->rowPagesShown_;
    return 0;
}

void NearbyPoiListPage::OnItemEvent(void* page, const char*, void*, intptr_t) { npl::Self(page)->OnItemSelected(); }

void NearbyPoiListPage::OnCloseEvent(void* page, const char*, void*, intptr_t) { npl::Self(page)->OnCloseClicked(); }

// The work is held first, then the engine is told which row is meant. The later reads of the
// position or the details take no row number, so they depend on this selection.
void NearbyPoiListPage::OnItemSelected() {
    if (engine_ == nullptr || !searched_ || resultList == nullptr || resultList->selected < 0) return;
    PauseAddresses();
    if (engine_->SelectNearbyRow(resultList->selected) < 0) {
        ResumeAddresses();
        return;
    }
    OpenDetail();
}

void NearbyPoiListPage::OnCloseClicked() {
    if (engine_ != nullptr && searched_) engine_->CancelNearby();
    closedByUser = true;
    Destroy();
}

// Kind 0 is a feature of the map, kind 1 an entry of a POI file, and the guide kinds have detail
// pages of their own. Each of the three methods releases the hold itself if it cannot open a page.
void NearbyPoiListPage::OpenDetail() {
    if (kind_ == 0) {
        OpenFeaturePosition();
    } else if (kind_ == 1) {
        OpenPoiFilePosition();
    } else if (GuideKind()) {
        OpenGuideDetail();
    }
}

// child_ is set before Show, so a rows message or an OnShow that comes in meanwhile sees a page in
// front and leaves the addresses held.
void NearbyPoiListPage::HookChild(Page* page) {
    child_ = page;
    page->Show();
    page->AddMessageHook(MSG_DESTROY, this, &OnDetailClosed, 0);
}

// Runs when the row's page is destroyed, and is also called directly by OpenGuideDetail when no
// page could be made. The message is not used.
int32_t NearbyPoiListPage::OnDetailClosed(void* page, const WndMsg&, intptr_t) {
    NearbyPoiListPage* self = npl::Self(page);
    // Cleared before Show, because OnShow lets the addresses go on only while child_ is null.
    self->child_ = nullptr;
    self->Show();
    // Shown again, the list lets its addresses go on (also when it was
    // never hidden from the window manager's view).
    self->ResumeAddresses();
    return 0;
}

// The record is read before the list is hidden, so a failed read leaves the list on the screen and
// only has to release the hold. Stored lengths are capped at the size of their arrays before any
// text is copied.
void NearbyPoiListPage::OpenFeaturePosition() {
    search::FeatureRecord record;
    if (engine_->GetNearbyPosition(&record) < 0) {
        ResumeAddresses();
        return;
    }
    Hide();
    const MapPoint point = npl::TilePoint(record.tileX, record.tileY, record.pointX, record.pointY);
    const LinkRef link{record.tileX, record.tileY, record.link};
    const std::string code = Utf16ToUtf8String(
        std::u16string(record.code.data(), std::min<size_t>(record.codeLength, record.code.size())));
    const std::string houseNumber(CutUtf8(code, LocationDetailPage::kMaxHouseNumberBytes));
    const std::u16string name(record.name.data(), std::min<size_t>(record.nameLength, record.name.size()));
    // Opened anew for each selected row. Without a database they stay closed, and the name and
    // phone lookups below are given closed readers.
    search::MapReaders readers;
    if (MapDb* db = npl::Db(); db != nullptr) readers.Open(db);
    const int32_t nameId = npl::RoadNameId(readers, link);
    auto* page = new PositionPage(nullptr, true, point, houseNumber.c_str(), static_cast<int32_t>(houseNumber.size()),
                                  record.side, 0, 0, 0, 0);
    HookChild(page);
    page->LookUpAddress(link, nameId, nullptr, 0);
    if (record.phoneLength > 0) {
        const std::u16string phone = npl::Phone(
            readers, link,
            std::u16string_view(record.phone.data(), std::min<size_t>(record.phoneLength, record.phone.size())));
        page->SetInfoText(phone.data(), static_cast<int32_t>(phone.size()));
    }
    page->SetTitleText(name.data(), static_cast<int32_t>(name.size()));
}

// The link used for the address is not taken from the record but found by snapping its point to a
// road. That is done before Hide, so an entry without a road leaves the list in view.
void NearbyPoiListPage::OpenPoiFilePosition() {
    search::PoiRecord record;
    if (engine_->ReadNearbyPoiRecord(&record) < 0) {
        ResumeAddresses();
        return;
    }
    const MapPoint point = npl::TilePoint(record.x, record.y, record.pointX, record.pointY);
    search::MapReaders readers;
    if (MapDb* db = npl::Db(); db != nullptr) readers.Open(db);
    LinkRef link;
    if (!readers.roads.isOpen() || SnapToRoad(readers.roads, point, &link) != 0) {
        // Nothing could route to an entry off the roads: the list stays.
        ResumeAddresses();
        return;
    }
    Hide();
    const int32_t nameId = npl::RoadNameId(readers, link);
    const std::u16string name(record.name.data(), std::min<size_t>(record.nameLength, record.name.size()));
    // No house number and no road side are given for such an entry. The page is filled before
    // HookChild shows it.
    auto* page = new PositionPage(nullptr, true, point, "", 0, 0, 0, 0, 0, 0);
    poi_rows::FillSetEntryPage(page, record, name, link, nameId);
    HookChild(page);
}

void NearbyPoiListPage::OpenGuideDetail() {
    GuideDetailRequest detail;
    detail.kind = kind_;
    detail.mode = 0;
    detail.engine = engine_;
    search::SearchEngine* e = engine_;
    // Starts as a failure, so a kind without a case below takes the same way out as a read that
    // failed.
    int r = -1;
    switch (kind_) {
        // The three numberings do not run in step: kind 4, for example, reads a Type5Detail
        // through GetNearbyPoiInfo3. The lambdas take auto parameters, so ReadInto can pass each
        // its own detail type.
        case 2:
            r = npl::ReadInto<search::Type2Detail>(
                &detail, [e](auto* s, auto* d, uint8_t* f) { return e->GetNearbyPoiInfo1(s, d, f); });
            break;
        case 3:
            r = npl::ReadInto<search::Type3Detail>(
                &detail, [e](auto* s, auto* d, uint8_t* f) { return e->GetNearbyPoiInfo2(s, d, f); });
            break;
        case 4:
            r = npl::ReadInto<search::Type5Detail>(
                &detail, [e](auto* s, auto* d, uint8_t* f) { return e->GetNearbyPoiInfo3(s, d, f); });
            break;
        case 5:
            r = npl::ReadInto<search::Type6Detail>(
                &detail, [e](auto* s, auto* d, uint8_t* f) { return e->GetNearbyPoiInfo4(s, d, f); });
            break;
        case 6:
            r = npl::ReadInto<search::Type7Detail>(
                &detail, [e](auto* s, auto* d, uint8_t* f) { return e->GetNearbyPoiInfo5(s, d, f); });
            break;
        default:
            break;
    }
    if (r < 0) {
        ResumeAddresses();
        return;
    }
    // A reference into detail, so what is needed from the summary must be copied out before detail
    // is moved into the request further down.
    const search::ShortFeatureRecord& s = detail.summary;
    detail.title.assign(s.name.data(), std::min<size_t>(s.nameLength, s.name.size()));
    detail.link = LinkRef{s.tileX, s.tileY, s.link};
    detail.point = npl::TilePoint(s.tileX, s.tileY, s.pointX, s.pointY);
    detail.roadSide = s.side;
    // Hidden before the page is made, so the null case below has to bring the list back as well as
    // release the hold.
    Hide();
    PageRequest request;
    request.target = GuideDetailPageName(kind_);
    request.args = {kind_, 0};
    request.argCount = 2;
    request.owner = this;
    request.opener = npl::kPageClass;
    request.data = std::move(detail);
    Page* page = MakePage(request);
    if (page == nullptr) {
        // As if the page had opened and closed at once.
        OnDetailClosed(this, WndMsg{}, 0);
        return;
    }
    HookChild(page);
}

int32_t NearbyPoiListPage::RowCount() const { return resultList != nullptr ? resultList->GetCount() : 0; }

// A row without an item gives an empty string, which looks the same as a row whose data is empty.
std::string NearbyPoiListPage::RowData(int32_t row) const {
    const ListItem* item = npl::Row(resultList, row);
    return item != nullptr ? item->data : std::string();
}

std::string NearbyPoiListPage::RowSub(int32_t row) const {
    const ListItem* item = npl::Row(resultList, row);
    return item != nullptr ? Utf16ToUtf8String(item->subText) : std::string();
}

// ---- Registration ----

void RegisterNearbyPoiListPage() {
    // There are two ways in: a typed request that brings its own engine, or plain numbers, for
    // which a search source is opened here. A request that fits neither gives no page.
    SetPageMakerFor(npl::kPageClass, [](const PageRequest& request) -> Page* {
        if (const auto* data = std::any_cast<NearbyPoiListRequest>(&request.data)) {
            if (data->engine == nullptr) return nullptr;
            // Null pointers stand for a request without filters, and so differ from filter words
            // that are all zero.
            const uint32_t* campsite = data->filtered ? data->campsiteWords.data() : nullptr;
            const uint32_t* stopover = data->filtered ? data->stopoverWords.data() : nullptr;
            const uint32_t* amenity = data->filtered ? data->amenityWords.data() : nullptr;
            const uint8_t* contact = data->filtered ? &data->contactFlags : nullptr;
            const uint32_t* club = data->filtered ? &data->clubWord : nullptr;
            return new NearbyPoiListPage(nullptr, data->engine, data->title.data(),
                                         static_cast<int32_t>(data->title.size()), data->radiusIndex, &data->link,
                                         &data->point, data->kind, campsite, stopover, amenity, contact, club);
        }
        // Opened without an opener: kind, radius index, latitude and
        // longitude x 1e6, filter words; the page gets a source of its own.
        if (request.argCount < 4) return nullptr;
        const int32_t kind = request.args[0];
        // Kind 0 needs no guide feature type. A kind that has none is refused here, before a
        // source is opened for it.
        const int featureType = kind == 0 ? 0 : GuideFeatureType(kind);
        if (kind != 0 && featureType == 0) return nullptr;
        const RoutePageServices& services = GetRoutePageServices();
        std::unique_ptr<PoiSearchSource> source = PoiSearchSource::Open(services.db, featureType,
                                                                        services.recentSearches);
        if (source == nullptr) return nullptr;
        MapPoint point;
        // The longitude, the fourth argument, goes in first. A third argument of 48500000 means a
        // latitude of 48.5.
        DegreesToMap(request.args[3] / 1e6, request.args[2] / 1e6, &point);
        LinkRef link;
        search::MapReaders readers;
        if (MapDb* db = npl::Db(); db != nullptr) readers.Open(db);
        // Without a road near the point the link still names the tile that holds it, with a link
        // word of 0, so the search has a tile to start from.
        if (!readers.roads.isOpen() || SnapToRoad(readers.roads, point, &link) != 0) {
            const TileLocation at = LocatePoint(TileGrid(0), point);
            link = LinkRef{static_cast<int16_t>(at.column), static_cast<int16_t>(at.row), 0};
        }
        // The filter words are optional and missing ones stay 0. With six arguments the fifth and
        // sixth fill the first two words and the third stays 0; arguments after the seventh are
        // ignored.
        uint32_t words[3] = {0, 0, 0};
        for (int32_t i = 4; i < std::min<int32_t>(request.argCount, 7); ++i) {
            words[i - 4] = static_cast<uint32_t>(request.args[static_cast<size_t>(i)]);
        }
        // The lowest byte of the first word: 0x1234 gives 0x34. The same words are also passed
        // below as each of the mask groups, together with the kind.
        const auto contact = static_cast<uint8_t>(words[0] & 0xFF);
        std::u16string title;
        if (kind >= 2) {
            // Indexed by kind - 2, so the five entries serve kinds 2 to 6; a further guide kind
            // would need an entry of its own here.
            static constexpr int32_t kTitles[] = {230, 251, 94, 236, 230};
            title = Utf8ToUtf16String(DestText(kTitles[kind - 2]));
        } else {
            title = Utf8ToUtf16String(DestText(180));
        }
        title = title.substr(0, search::SearchEngine::kMaxText);
        auto* page = new NearbyPoiListPage(nullptr, source->engine(), title.data(), static_cast<int32_t>(title.size()),
                                           request.args[1], &link, &point, kind, words, words, words, &contact, words);
        // The page already holds the engine's address. Moving the unique pointer does not move the
        // source it owns, so that address stays good, and the source now lives as long as the
        // page.
        page->AdoptSource(std::move(source));
        return page;
    });
}

}  // namespace nav
