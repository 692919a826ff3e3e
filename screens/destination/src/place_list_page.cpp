/*
 * Runs two list steps of the destination search: choosing a kind of place, and searching places by
 * name. The first asks the engine directly and opens a page of nearby results for the chosen row.
 * The second leaves the work to a background worker whose answers come back as window messages,
 * and drops those that no longer fit what is typed or shown. While a page opened for a listed row
 * is up, the worker's address lookups are held, and they go on when that page closes. Both pages
 * hide while a child is open and show again when it is destroyed.
 */
#include "nav/screens/destination/place_list_page.h"

#include <algorithm>
#include <any>
#include <array>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "nav/mapdb/link_dialling_code.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_texts.h"
#include "nav/screens/destination/favourite_pages.h"
#include "nav/screens/destination/location_detail_page.h"
#include "nav/screens/destination/nearby_objects_page.h"
#include "nav/screens/destination/poi_results_page.h"
#include "nav/screens/map/map_screen.h"
#include "nav/screens/route/route_services.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/feature_table.h"
#include "nav/search/map_readers.h"
#include "nav/search/poi_files.h"
#include "nav/search/workers/list_page.h"
#include "nav/search/workers/search_worker.h"
#include "nav/shell/app_globals.h"
#include "nav/text/text.h"
#include "nav/text/units.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/toolkit.h"

#include "address_rows.h"
#include "page_texts.h"
#include "poi_rows.h"

namespace nav {

namespace {
namespace place_list {

// The two class names are passed as text; this one goes into page requests as the opener.
constexpr const char* kPlaceClass = "PlaceListPage";
constexpr const char* kNameClass = "PoiSearchResultsPage";
constexpr const char* kHighlightFont = "VERA_SANS_B";
constexpr int32_t kPlaceRows = 8;
constexpr int32_t kNameRows = 7;
constexpr int32_t kOffRoadStyle = 2;

using poi_rows::Db;
using poi_rows::Phone;
using poi_rows::RoadNameId;
using poi_rows::TilePoint;

}  // namespace place_list
}  // namespace

namespace pl = place_list;

// ---- Place list ----

PlaceListPage::PlaceListPage(Widget* parent, search::SearchEngine* engine, const char16_t* title,
                             int32_t titleLength, int32_t listKind, int32_t value, int32_t formMode,
                             int32_t formKind, uint8_t selectionFlag, void* user, EventHandlerFn callback,
                             intptr_t extra)
    : SearchStepPage(parent, engine, true),
      listKind_(listKind),
      value_(value),
      formMode_(formMode),
      formKind_(formKind),
      selectionFlag_(selectionFlag),
      binding_{user, callback, extra} {
    // The categories are named in the Latin alphabet whatever the region.
    BuildEntryControls(-1, title, titleLength, pl::kPlaceRows);
    if (engine_ != nullptr) {
        // One engine view feeds both list boxes, the matches shown while typing and the full
        // result list. It is attached before ListPlaces so that the first listing has somewhere to
        // go.
        AttachView(search::kResultList, matchList, search::kResultList, resultList);
        engine_->ListPlaces(true, false);
    }
    BusyOff();
}

// Stores the place the search is centred on. It must be set before a row is chosen with a
// listKind_ other than 1 or 2, since OnItem copies both values into the request at that moment.
void PlaceListPage::SetCentre(const LinkRef& link, MapPoint point) {
    link_ = link;
    point_ = point;
}

void PlaceListPage::EngineMatch(bool isDelete, const char16_t* text, int32_t length) {
    if (engine_ != nullptr) engine_->MatchPlaceInput(isDelete, text, length);
}

void PlaceListPage::EngineList(const char16_t* text, int32_t length) {
    if (engine_ != nullptr) engine_->ListPlacesMatching(text, length);
}

void PlaceListPage::EngineCancel() {
    if (engine_ != nullptr) engine_->FreePlaces();
}

// Takes the row from whichever list is on view: viewMode 0 is the match list, anything else the
// result list. Nothing happens without a selection or when the engine refuses the row, so OnItem
// can rely on a non-null engine and a selected place.
void PlaceListPage::ChooseRow() {
    if (engine_ == nullptr) return;
    ListBox* list = viewMode == 0 ? static_cast<ListBox*>(matchList) : static_cast<ListBox*>(resultList);
    if (list == nullptr || list->selected < 0) return;
    if (engine_->SelectPlace(list->selected) < 0) return;
    OnItem();
}

// listKind_ decides the outcome: 2 closes this page and leaves the choice in the engine, 1 opens
// the nearby objects page, and any other value opens the nearby list around the stored centre.
void PlaceListPage::OnItem() {
    Hide();
    if (listKind_ == 2) {
        // The location form reads the chosen place from the engine.
        engine_->FreePlaces();
        // Nothing of the page may be used after this, hence the return straight away.
        Destroy();
        return;
    }
    uint16_t code = 0;
    int length = 0;
    std::u16string name;
    // The request carries the name only; code and length are filled because the call asks for
    // them.
    engine_->GetSelectedPlace(&code, &length, &name);
    PageRequest request;
    request.owner = this;
    request.opener = pl::kPlaceClass;
    if (listKind_ == 1) {
        request.target = "NearbyObjectsPage";
        request.data = NearbyObjectsRequest{engine_, name, nullptr};
    } else {
        NearbyPoiListRequest data;
        data.engine = engine_;
        data.title = name;
        // value_ travels twice, as the radius index in the data and as the second of the two plain
        // arguments.
        data.radiusIndex = value_;
        data.link = link_;
        data.point = point_;
        data.kind = 0;
        request.target = "NearbyPoiListPage";
        request.args = {0, value_};
        request.argCount = 2;
        // Moved last, once every field is filled, because data is empty of use afterwards.
        request.data = std::move(data);
    }
    Page* page = MakePage(request);
    // The page was hidden at the start of OnItem, so without a child it must show itself again or
    // the screen would be left with neither.
    if (page == nullptr) {
        Show();
        return;
    }
    page->Show();
    // The child's destruction is the signal to come back; OnChildClosed then shows this page.
    page->AddMessageHook(MSG_DESTROY, Self(), &OnChildClosed, 0);
}

int32_t PlaceListPage::OnChildClosed(void* page, const WndMsg&, intptr_t) {
    static_cast<SearchStepPage*>(page)->Show();
    return 0;
}

// ---- Name search results ----

PoiSearchResultsPage::PoiSearchResultsPage(Widget* parent, search::SearchEngine* engine, const char16_t* title,
                                           int32_t titleLength, int32_t mode, int32_t kind, uint8_t selectionFlag,
                                           int8_t source, void* user, EventHandlerFn callback, intptr_t extra)
    : SearchStepPage(parent, engine, true),
      mode_(mode),
      kind_(kind),
      selectionFlag_(selectionFlag),
      binding_{user, callback, extra},
      source_(source) {
    // The keyboard follows the country of the search, and -1 stands in when there is no engine to
    // ask.
    BuildEntryControls(engine != nullptr ? StepKeyboardCountry(engine) : -1, title, titleLength, pl::kNameRows);
    // The highlighted text is 20 units high on a screen 800 wide and 10 on any other.
    const int32_t size = gScreenWidth == 800 ? 20 : 10;
    matchList->SetHighlightMode(0, pl::kHighlightFont, size, size, kGrey565);
    resultList->SetHighlightMode(1, pl::kHighlightFont, size, size, kGrey565);
    if (engine_ != nullptr) {
        AttachView(search::kResultList, matchList, search::kResultList, resultList);
        // The search is set up before its worker starts, and both use source_, which every later
        // engine call for this page repeats.
        engine_->StartNameSearch(source_, gMapIconSet);
        engine_->StartNameWorker(source_);
        AddMessageHook(kMatchMessage, Self(), &OnMatchesMessage, 0);
        AddMessageHook(kRowsMessage, Self(), &OnRowsMessage, 0);
        // Records that the hooks exist, so the destructor removes them only when they were added;
        // a page without an engine never adds them.
        hooked_ = true;
    }
    BusyOff();
}

PoiSearchResultsPage::~PoiSearchResultsPage() {
    // Answers still queued go to a window that no longer exists: the queue
    // frees them.
    if (hooked_) {
        RemoveMessageHook(kMatchMessage, Self(), &OnMatchesMessage, 0);
        RemoveMessageHook(kRowsMessage, Self(), &OnRowsMessage, 0);
    }
    if (engine_ != nullptr) {
        // The worker is stopped and then told to quit after the hooks are gone, so no handler of
        // this page runs for an answer posted in between.
        engine_->StopNameWorker(source_);
        engine_->QuitNameWorker(source_);
    }
}

int32_t PoiSearchResultsPage::OnDestroy(const WndMsg& msg) {
    // A page opened for a row must not call back into a page that is gone.
    if (child_ != nullptr) {
        // Removes exactly the hook that HookChild added, with the same arguments. child_ is
        // cleared so the pointer is not used again.
        child_->RemoveMessageHook(MSG_DESTROY, Self(), &OnChildClosed, 0);
        child_ = nullptr;
    }
    return SearchStepPage::OnDestroy(msg);
}

// Only queues the request: the match list shows placeholders until the worker's answer arrives at
// OnMatchesMessage through this window's id and kMatchMessage.
void PoiSearchResultsPage::EngineMatch(bool isDelete, const char16_t* text, int32_t length) {
    if (engine_ == nullptr) return;
    ShowPlaceholders();
    engine_->MatchNameInput(source_, isDelete ? 1 : 0, text, length, windowId(), kMatchMessage);
}

void PoiSearchResultsPage::EngineList(const char16_t* text, int32_t length) {
    if (engine_ == nullptr) return;
    // Keeps the length between 0 and kMaxText - 1, so a negative length asks with no text and a
    // long one is cut. The rows come back page by page as kRowsMessage.
    engine_->ListNames(source_, std::clamp(length, 0, search::SearchEngine::kMaxText - 1), text, windowId(),
                       kRowsMessage);
}

void PoiSearchResultsPage::EngineCancel() {
    if (engine_ != nullptr) engine_->CancelNameSearch(source_);
}

// The pointer is turned back into SearchStepPage first and only then into the derived class, since
// a cast from void* cannot adjust between base and derived addresses.
int32_t PoiSearchResultsPage::OnMatchesMessage(void* page, const WndMsg& msg, intptr_t) {
    auto* self = static_cast<PoiSearchResultsPage*>(static_cast<SearchStepPage*>(page));
    // The answer's text is ours whatever happens to it here: taken, it is
    // freed when this returns.
    WndMsg delivered = msg;
    const search::ListPage answer = search::TakeListPage(&delivered);
    const std::u16string typed = self->TypedText();
    // An answer counts only if it was made for the text typed now. If the user has gone from "ab"
    // to "abc", the late answer for "ab" is dropped and the one for "abc" is awaited.
    if (!answer.text || answer.Text() != std::u16string_view(typed)) {
        ++self->matchesDropped_;
        return 0;
    }
    self->engine_->ShowNamePage(self->source_, answer, typed.data(), static_cast<int32_t>(typed.size()));
    ++self->matchesShown_;
    return 0;
}

void PoiSearchResultsPage::ToggleList() {
    // No switch in either direction while the worker is busy.
    if (engine_ == nullptr || engine_->IsNameWorkerBusy(source_)) return;
    if (viewMode == 0) {
        const std::u16string typed = TypedText();
        // Worked out before the base class switches the view, so it tells what the list held up to
        // now. The lengths are compared first, which keeps std::equal from reading searchedText
        // past its stored length.
        const bool listed = searchedLength == static_cast<int32_t>(typed.size()) &&
                            std::equal(typed.begin(), typed.end(), searchedText);
        SearchStepPage::ToggleList();
        // The list of this text is there: only its addresses go on.
        if (listed) engine_->ResumeNameAddresses(source_);
        return;
    }
    // Going back to the matches while the list is still being filled: the remaining address
    // lookups wait until the list is opened again.
    if (engine_->IsNameListBusy(source_)) engine_->HoldNameAddresses(source_);
    SearchStepPage::ToggleList();
}

int32_t PoiSearchResultsPage::OnRowsMessage(void* page, const WndMsg& msg, intptr_t) {
    auto* self = static_cast<PoiSearchResultsPage*>(static_cast<SearchStepPage*>(page));
    WndMsg delivered = msg;
    // Taken in every case, so that this page is the rows' one owner: they
    // are freed when this returns, shown or not.
    const search::AddressPage rows = search::TakeAddressPage(&delivered);
    // A page of rows is dropped when it is empty, when the user has gone back to the match list,
    // or when there is no view to put it in.
    if (rows.more == 0 || rows.rows == nullptr || self->viewMode == 0 || self->view_ == nullptr) {
        ++self->rowPagesDropped_;
        return 0;
    }
    // The worker computes the next rows while these go in; a page opened
    // for a chosen row keeps it waiting until that page closes (rows it
    // had posted before still go in).
    if (self->IsShown() != 0) self->engine_->ResumeNameAddresses(self->source_);
    // Reached whether or not the page is shown: being hidden behind a child only withholds the
    // go-ahead above, not these rows.
    ShowAddressRows(self->resultList, self->view_, 1, rows);
    ++self->rowPagesShown_;
    return 0;
}

void PoiSearchResultsPage::ChooseRow() {
    // The rows may be about to change under the finger.
    if (engine_ == nullptr || engine_->IsNameWorkerBusy(source_)) return;
    // Kept in a local because the same answer decides which list is read, whether the worker is
    // held, and whether a refused row must release it again.
    const bool listMode = viewMode != 0;
    ListBox* list = listMode ? static_cast<ListBox*>(resultList) : static_cast<ListBox*>(matchList);
    if (list == nullptr || list->selected < 0) return;
    // The page opened for the row reads the map: the addresses wait.
    if (listMode) engine_->HoldNameAddresses(source_);
    // A refused row opens no page, so no OnChildClosed would follow to let the addresses go on;
    // they are resumed here.
    if (engine_->SelectNameRow(list->selected) < 0) {
        if (listMode) engine_->ResumeNameAddresses(source_);
        return;
    }
    // Source 1 rows are read as PoiRecord entries and still have to be matched to a road, while
    // the others come as FeatureRecord with their link already known.
    if (source_ == 1) {
        ShowItem();
    } else {
        OnItem();
    }
}

// The one place where child_ is set. It stays set until OnChildClosed or OnDestroy clears it, so
// OnDestroy knows whether a hook is left to remove.
void PoiSearchResultsPage::HookChild(Page* page) {
    child_ = page;
    page->Show();
    page->AddMessageHook(MSG_DESTROY, Self(), &OnChildClosed, 0);
}

// Reads everything from the engine into locals first, then picks the page by mode_ and kind_. Mode
// 1 with kind 0 just closes, and mode 1 with another kind shows the position. Mode 2 with kind 1
// or 2 sets home or office, mode 2 otherwise opens the place page, and mode 3 the detail page.
void PoiSearchResultsPage::OnItem() {
    Hide();
    search::FeatureRecord record;
    engine_->GetNamePosition(&record);
    const MapPoint point = pl::TilePoint(record.tileX, record.tileY, record.pointX, record.pointY);
    // The stored length is capped by the array's size, so a record with too large a length cannot
    // make the string read beyond it. The name and phone below are treated the same way.
    const std::string code = Utf16ToUtf8String(
        std::u16string(record.code.data(), std::min<size_t>(record.codeLength, record.code.size())));
    // Copied into a string of its own, since the cut is only a view into code. The limit counts
    // UTF-8 bytes.
    const std::string houseNumber(CutUtf8(code, LocationDetailPage::kMaxHouseNumberBytes));
    const auto numberLength = static_cast<int32_t>(houseNumber.size());
    const LinkRef link{record.tileX, record.tileY, record.link};
    const std::u16string name(record.name.data(), std::min<size_t>(record.nameLength, record.name.size()));
    search::MapReaders readers;
    if (MapDb* db = pl::Db(); db != nullptr) readers.Open(db);
    const int32_t nameId = pl::RoadNameId(readers, link);

    if (mode_ == 1 && kind_ == 0) {
        // The location form reads the chosen name from the engine.
        Destroy();
        return;
    }
    Page* opened = nullptr;
    if (mode_ == 1) {
        auto* page = new PositionPage(nullptr, true, point, houseNumber.c_str(), numberLength, record.side, 0, 0, 0,
                                      0);
        page->LookUpAddress(link, nameId, nullptr, 0);
        if (record.phoneLength > 0) {
            const std::u16string phone = pl::Phone(
                readers, link,
                std::u16string_view(record.phone.data(), std::min<size_t>(record.phoneLength, record.phone.size())));
            page->SetInfoText(phone.data(), static_cast<int32_t>(phone.size()));
        }
        page->SetTitleText(name.data(), static_cast<int32_t>(name.size()));
        opened = page;
    } else if (mode_ == 2 && (kind_ == 1 || kind_ == 2)) {
        auto* page = new HomeOfficePage(nullptr, 1, kind_ == 1 ? HomeOfficePage::kHome : HomeOfficePage::kOffice,
                                        nullptr, 0, point, link, nameId, houseNumber.c_str(), numberLength,
                                        record.side, binding_);
        // Ties the opener's own callback to the new page's event, so the choice made there reaches
        // the opener without passing through this page.
        binding_.BindTo(page, kFavSelectedEvent);
        opened = page;
    } else if (mode_ == 2) {
        auto* page = new PoiPositionPage(nullptr, true, kind_, point, link, nameId, nullptr, 0, houseNumber.c_str(),
                                         numberLength, record.side, binding_);
        binding_.BindTo(page, kFavSelectedEvent);
        page->SetTitle(name.data(), static_cast<int32_t>(name.size()));
        opened = page;
    } else if (mode_ == 3) {
        auto* page = new PositionDetailPage(nullptr, true, selectionFlag_, point, link, nameId, nullptr, 0,
                                            houseNumber.c_str(), numberLength, binding_);
        binding_.BindTo(page, kPosSelectedEvent);
        page->SetTitleText(name.data(), static_cast<int32_t>(name.size()));
        opened = page;
    }
    if (opened == nullptr) {
        // A mode this page does not serve: nothing to show for the row.
        OnChildClosed(Self(), WndMsg{}, 0);
        return;
    }
    HookChild(opened);
}

// Handles source 1 rows, which carry a point but no link: the nearest road link has to be found
// before a position page can be built.
void PoiSearchResultsPage::ShowItem() {
    Hide();
    search::PoiRecord record;
    engine_->ReadPoiRecord(&record);
    const MapPoint point = pl::TilePoint(record.x, record.y, record.pointX, record.pointY);
    search::MapReaders readers;
    if (MapDb* db = pl::Db(); db != nullptr) readers.Open(db);
    LinkRef link;
    // The open check comes first, so SnapToRoad is not tried on roads that were never opened. Its
    // result is 0 when a link was found.
    if (!readers.roads.isOpen() || SnapToRoad(readers.roads, point, &link) != 0) {
        // The entry lies on no road: nothing could route to it.
        ShowMessageBoxEx(kOffRoadMessage, pl::kOffRoadStyle, 0, gMessageBoxWidth, MSG_DESTROY, Self(),
                         &OnChildClosed);
        return;
    }
    const int32_t nameId = pl::RoadNameId(readers, link);
    const std::u16string name(record.name.data(), std::min<size_t>(record.nameLength, record.name.size()));
    auto* page = new PositionPage(nullptr, true, point, "", 0, 0, 0, 0, 0, selectionFlag_);
    poi_rows::FillSetEntryPage(page, record, name, link, nameId);
    HookChild(page);
    // Only in selection mode does the opener get the position; otherwise the page is just for
    // viewing.
    if (selectionFlag_ == PositionPage::kSelectionMode) binding_.BindTo(page, kPosSelectedEvent);
}

// The common way back from a child page or message box. The held addresses go on only if the
// result list is on view, matching ChooseRow, which holds them only in that view.
int32_t PoiSearchResultsPage::OnChildClosed(void* page, const WndMsg&, intptr_t) {
    auto* self = static_cast<PoiSearchResultsPage*>(static_cast<SearchStepPage*>(page));
    self->child_ = nullptr;
    if (self->viewMode != 0 && self->engine_ != nullptr) self->engine_->ResumeNameAddresses(self->source_);
    self->Show();
    return 0;
}

}  // namespace nav
