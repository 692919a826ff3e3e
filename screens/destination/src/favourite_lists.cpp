/*
 * Builds and runs the two saved-place lists, the favourites and the recent destinations, in which
 * a chosen row opens a different page depending on the list's mode. A row is turned back into a
 * store entry by its position, so Fill and OnRowSelected of a list must agree on the row order.
 * The list hides itself before it opens a page or a message box, and a hook on that window's
 * MSG_DESTROY shows it again, after a refill where the store may have changed. Selected or stored
 * positions go to the receiver through the list's ResultBinding. Road lookups go through a
 * short-lived helper that opens the current map and closes it again when it goes out of scope.
 */
#include "nav/screens/destination/favourite_lists.h"

#include <algorithm>
#include <any>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "nav/mapdb/link_names.h"
#include "nav/mapdb/map_layer.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_texts.h"
#include "nav/mapdb/road_view.h"
#include "nav/routing/plan/recent_lists.h"
#include "nav/screens/destination/favourite_mgr.h"
#include "nav/screens/destination/favourite_pages.h"
#include "nav/screens/destination/location_detail_page.h"
#include "nav/screens/route/route_services.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"

#include "page_texts.h"

namespace nav {

namespace {
namespace favourite_lists {

// The first two names are the keys under which the makers below are registered; the third is the
// page that OnAdd asks for by name.
constexpr const char* kFlFavouritesClass = "FavouritesPage";
constexpr const char* kFlRecentClass = "RecentDestPage";
constexpr const char* kFlLocationSource = "LocationSourcePage";

// Texts.
constexpr int32_t kFlHomeText = 6;
constexpr int32_t kFlOfficeText = 7;
constexpr int32_t kFlRecentTitleText = 10;
constexpr int32_t kFlFavouritesTitleText = 14;
constexpr int32_t kFlAddText = 53;
constexpr int32_t kFlLastRouteText = 88;
constexpr int32_t kFlClearAllText = 144;
// Messages.
constexpr int32_t kFlNoLastRouteMessage = 15;
constexpr int32_t kFlLastRouteFixedMessage = 16;
constexpr int32_t kFlNotOnRoadMessage = 17;
constexpr int32_t kFlClearAllQuestion = 22;

constexpr int32_t kFlTwoButtons = 2;
constexpr int32_t kFlButtonFrameStyle = 2;
// Handed to the location source page as its first argument when a new memo is to be added.
constexpr int32_t kFlNewMemoKind = 3;
// Places and memos pass this fixed selection kind, while the recent list passes the one it was
// created with.
constexpr uint8_t kFlRecordSelection = 1;
constexpr uint8_t kFlPreviewMode = 0;
constexpr int32_t kFlTitleTextBytes = 256;

// One width test picks the font, the title height and the column widths, so they change together
// at 800 pixels.
bool FlWide() { return gScreenWidth >= 800; }
int32_t FlFontSize() { return FlWide() ? 24 : 14; }
int32_t FlTitleHeight() { return FlWide() ? 50 : 29; }

// A stored name as listed and handed on: the flag bit is the owner's, and
// a damaged length never reads past the 30 units.
std::u16string_view FlName(const ShortName& name) {
    // Length() is capped at kMaxUnits, so a stored length of 40 still gives a view of 30 units.
    // The view points into the given record and must not outlive it.
    return {name.units.data(), std::min(name.Length(), ShortName::kMaxUnits)};
}
// An empty name becomes a null pointer, which goes with the length 0 from FlLength, so the pages
// get "no name" in one form.
const char16_t* FlNameData(std::u16string_view name) { return name.empty() ? nullptr : name.data(); }
int32_t FlLength(std::u16string_view name) { return static_cast<int32_t>(name.size()); }

// The roads of the current map around stored points: the snapped link and
// the name id of the road it belongs to. Without a map nothing lies on a
// road.
class FlRoads {
public:
    // Only the road view is opened here; the tile index and the name layer wait until NameIdOf
    // needs them, so a caller that only snaps does not open them. If there is no map or the open
    // fails, open_ stays false and the lookups report failure.
    FlRoads() {
        db_ = GetRoutePageServices().db;
        open_ = db_ != nullptr && roads_.Open(db_) == 0;
    }
    // Closed in the reverse order of opening, because the name layer was opened on top of the tile
    // index. Each flag makes sure that only what did open is closed.
    ~FlRoads() {
        if (namesOpen_) names_.Close();
        if (tilesOpen_) tiles_.Close();
        if (open_) roads_.Close();
    }
    // A copy would close the same layers a second time in its destructor.
    FlRoads(const FlRoads&) = delete;
    FlRoads& operator=(const FlRoads&) = delete;

    // Returns false without a map or when no road is found, and then leaves *link untouched. A
    // null link is allowed for callers that only ask whether the point lies by a road, as Fill
    // does.
    bool Snap(MapPoint point, LinkRef* link) {
        LinkRef found;
        if (!open_ || SnapToRoad(roads_, point, &found) != 0) return false;
        if (link != nullptr) *link = found;
        return true;
    }

    // Finds the named link that belongs to the given one and returns its name id, or -1 when there
    // is no map, no name or a layer that does not open. A layer that failed to open is tried again
    // on the next call, since its flag is still false.
    int32_t NameIdOf(const LinkRef& link) {
        if (!open_) return -1;
        if (!tilesOpen_) tilesOpen_ = tiles_.Open(db_) == 0;
        // The name layer takes the tile index as an argument, so it is opened only after that one
        // succeeded.
        if (tilesOpen_ && !namesOpen_) namesOpen_ = names_.Open(&tiles_, db_) == 0;
        if (!namesOpen_) return -1;
        LinkRef named;
        const int count = FindNamedLink(names_, roads_, link, &named);
        const int64_t id = count > 0 ? GetLinkNameId(names_, named, count, true) : -1;
        // The id arrives as 64 bits but the pages take 32, so an id above INT32_MAX counts as
        // unnamed instead of being cut down to a different, valid-looking id.
        return id >= 0 && id <= INT32_MAX ? static_cast<int32_t>(id) : -1;
    }

    // The middle of a link that still is a link of this map.
    bool Midpoint(const LinkRef& link, MapPoint* point) {
        // The tile has to be loaded before linksLoaded() can be compared with the index. The check
        // matters because a link kept in a stored route may point past the links that the current
        // map has in that tile.
        if (!open_ || roads_.LoadTile(link.column, link.row) != 0 || link.index() >= roads_.linksLoaded()) return false;
        *point = GetLinkMidpoint(roads_, link);
        return true;
    }

private:
    MapDb* db_ = nullptr;
    RoadView roads_;
    TileIndex tiles_;
    LinkNameLayer names_;
    bool open_ = false;
    bool tilesOpen_ = false;
    bool namesOpen_ = false;
};

// ---- Hooks shared by both lists -------------------------------------------------------

// A page or box opened from the list closed: the list shows again.
template <class P>
int32_t FlShowHook(void* list, const WndMsg&, intptr_t) {
    static_cast<P*>(list)->Show();
    return 0;
}

// A page that may have changed the store closed.
template <class P>
int32_t FlRefillHook(void* list, const WndMsg&, intptr_t) {
    // Filled before it is shown, so the old rows do not appear first.
    auto* self = static_cast<P*>(list);
    self->Fill();
    self->Show();
    return 0;
}

// An edit page closed: refilled only when it deleted its entry.
template <class P>
int32_t FlRefillIfChangedHook(void* list, const WndMsg&, intptr_t page) {
    // The last argument is the closing page itself, as FlOpened registered it; its changed flag is
    // read here while the page is being destroyed and not later.
    auto* self = static_cast<P*>(list);
    const auto* edit = reinterpret_cast<const LocationDetailPage*>(page);
    if (edit != nullptr && edit->changed != 0) self->Fill();
    self->Show();
    return 0;
}

template <class P>
void FlOnListClose(void* list, const char*, void*, intptr_t) {
    // The flag is set before Destroy so that whatever runs during the destruction can already see
    // that the user closed the list.
    auto* self = static_cast<P*>(list);
    self->closedByUser = true;
    self->Destroy();
}

template <class P>
void FlOnRow(void* list, const char*, void*, intptr_t) {
    // The event's own arguments are not used; the row is read from the list control's current
    // selection.
    auto* self = static_cast<P*>(list);
    self->OnRowSelected(self->list->selected);
}

template <class P>
void FlOnClearAll(void* list, const char*, void*, intptr_t) {
    static_cast<P*>(list)->OnClearAll();
}

// The page is hidden already; the box's close shows it again.
template <class P>
void FlMessage(P& list, int32_t messageId) {
    // Ends the busy state whether or not the caller had begun it, so the box does not come up
    // under it.
    DestBusy(false);
    ShowMessageBox(messageId, MSG_DESTROY, &list, &FlShowHook<P>);
}

template <class P>
void FlOpened(P& list, Page* page, MessageHookFn hook) {
    // The page pointer travels as the hook's context, which FlRefillIfChangedHook needs to read
    // the page's changed flag; FlShowHook and FlRefillHook ignore it. Callers switch the busy
    // state on before they build the page, and it ends here once the page is up.
    page->Show();
    page->AddMessageHook(MSG_DESTROY, &list, hook, reinterpret_cast<intptr_t>(page));
    DestBusy(false);
}

// The yes of the clear-all question.
bool FlAnsweredYes(intptr_t box) {
    // A box that closed without an answer counts as a no, so nothing is cleared by merely
    // dismissing it.
    const auto* b = reinterpret_cast<const MessageBoxPage*>(box);
    return b != nullptr && b->answered && b->result == 1;
}

void FlAddRow(ListCtrl* list, std::u16string_view text) {
    list->AddItem(new ListItem(text.data(), FlLength(text)));
}

// The select-a-position page of a stored position, titled with its name.
template <class P>
void FlOpenPositionDetail(P& list, uint8_t selectionKind, MapPoint point, LinkRef link, int32_t nameId,
                          std::u16string_view name, std::string_view houseNumber) {
    // The page gets the list's binding as an argument, and its selection event is bound to the
    // same receiver below, so the choice goes to whoever opened the list and not to the list.
    auto* detail = new PositionDetailPage(nullptr, true, selectionKind, point, link, nameId, FlNameData(name),
                                          FlLength(name), houseNumber.data(),
                                          static_cast<int32_t>(houseNumber.size()), list.binding);
    list.binding.BindTo(detail, kPosSelectedEvent);
    detail->SetTitleText(FlNameData(name), FlLength(name));
    FlOpened(list, detail, &FlShowHook<P>);
}

// ---- FavouritesPage -------------------------------------------------------------------

// A store chain opened from the list stored something: the chain goes and
// the list shows what the store holds now.
void FlFavouriteStored(void* list, const char*, void*, intptr_t) {
    // Takes pages off until the count is back at pageMark, which was noted before the chain was
    // opened: with a mark of 3 and a count of 5, two pages go. Only the rows are rebuilt here;
    // showing the list is left to the MSG_DESTROY hook on the first page of the chain.
    auto* self = static_cast<FavouritesPage*>(list);
    while (GetPageCount() > self->pageMark) {
        // The count that PopPage returns is tested as well, so the loop ends as soon as the mark
        // is reached.
        if (PopPage() <= self->pageMark) break;
    }
    self->Fill();
}

void FlOnAdd(void* list, const char*, void*, intptr_t) { static_cast<FavouritesPage*>(list)->OnAdd(); }

// Runs when the question box is destroyed, whatever the answer was. The list was hidden for the
// box, so it is filled and shown again after a no too.
int32_t FlFavouritesCleared(void* list, const WndMsg&, intptr_t box) {
    auto* self = static_cast<FavouritesPage*>(list);
    if (FlAnsweredYes(box) && pgFavouriteMgr != nullptr) {
        // Home and office are not memos: they stay.
        pgFavouriteMgr->ClearMemos();
        // Clearing alone does not store the result; the emptied memo list is saved right after it.
        pgFavouriteMgr->Save();
    }
    self->Fill();
    self->Show();
    return 0;
}

// Reads the home or office again from the store instead of relying on what the row showed, since
// the entry may have been removed meanwhile. The list is hidden at this point, so each way out
// either opens a window whose closing shows it or shows it directly.
void FlOpenPlace(FavouritesPage& list, FavouriteMgr& mgr, int32_t selector) {
    FavPlace place;
    const bool home = selector == HomeOfficePage::kHome;
    if ((home ? mgr.GetHome(&place) : mgr.GetOffice(&place)) == 0 || place.valid == 0) {
        // Gone since the list was filled.
        list.Fill();
        list.Show();
        return;
    }
    FlRoads roads;
    LinkRef link;
    if (!roads.Snap(place.position, &link)) {
        FlMessage(list, kFlNotOnRoadMessage);
        return;
    }
    const int32_t nameId = roads.NameIdOf(link);
    const std::u16string_view name = FlName(place.name);
    const std::string_view house = place.HouseNumber();
    DestBusy(true);
    // Selecting only hands the position on and changes nothing in the store, so this path uses the
    // plain show hook and needs no refill.
    if (list.mode == FavouritesPage::kSelect) {
        FlOpenPositionDetail(list, kFlRecordSelection, place.position, link, nameId, name, house);
        return;
    }
    // Shown or edited, the page can delete the entry or give it a new
    // position: the list follows the store when it closes.
    const int32_t given = list.mode == FavouritesPage::kEdit ? 1 : 0;
    auto* page = new HomeOfficePage(nullptr, given, selector, FlNameData(name), FlLength(name), place.position, link,
                                    nameId, house.data(), static_cast<int32_t>(house.size()), place.roadSide,
                                    ResultBinding{});
    FlOpened(list, page, &FlRefillHook<FavouritesPage>);
}

// The index counts memos only; OnRowSelected has already taken off the rows of home and office.
void FlOpenMemo(FavouritesPage& list, FavouriteMgr& mgr, int32_t index) {
    const PosMemo* stored = mgr.GetMemo(index);
    if (stored == nullptr) {
        list.Fill();
        list.Show();
        return;
    }
    // Works on a copy, so the name and house number views below refer to this local record and not
    // to the store's own.
    const PosMemo memo = *stored;
    const std::u16string_view name = FlName(memo.name);
    const std::string_view house = memo.HouseNumber();
    const auto houseLength = static_cast<int32_t>(house.size());
    switch (list.mode) {
        case FavouritesPage::kShow: {
            DestBusy(true);
            auto* page = new PositionPage(nullptr, true, memo.position, house.data(), houseLength, memo.roadSide, 0,
                                          0, 0, kFlPreviewMode);
            page->SetTitleText(FlNameData(name), FlLength(name));
            FlRoads roads;
            LinkRef link;
            // Showing a memo does not depend on a road: away from one the page still opens, just
            // without the address lookup. Selecting, in contrast, is refused with a message.
            if (roads.Snap(memo.position, &link)) page->LookUpAddress(link, roads.NameIdOf(link), nullptr, 0);
            FlOpened(list, page, &FlShowHook<FavouritesPage>);
            return;
        }
        case FavouritesPage::kEdit: {
            DestBusy(true);
            // Noted before the edit page is made, so that FlFavouriteStored also removes that page
            // and whatever was opened above it.
            list.pageMark = GetPageCount();
            auto* page = new FavouriteEditPage(nullptr, index, FlNameData(name), FlLength(name), memo.position,
                                               house.data(), houseLength, memo.roadSide);
            page->AddEventHandler(kFavSelectedEvent, &list, &FlFavouriteStored, 0);
            FlOpened(list, page, &FlRefillIfChangedHook<FavouritesPage>);
            return;
        }
        default: {
            FlRoads roads;
            LinkRef link;
            if (!roads.Snap(memo.position, &link)) {
                FlMessage(list, kFlNotOnRoadMessage);
                return;
            }
            const int32_t nameId = roads.NameIdOf(link);
            DestBusy(true);
            FlOpenPositionDetail(list, kFlRecordSelection, memo.position, link, nameId, name, house);
            return;
        }
    }
}

// ---- RecentDestPage -------------------------------------------------------------------

int32_t FlRecentCleared(void* list, const WndMsg&, intptr_t box) {
    // Same course as for the favourites, but the list may be missing from the route services; then
    // nothing is cleared and the page is just filled and shown again.
    auto* self = static_cast<RecentDestPage*>(list);
    if (RecentDestList* recent = GetRoutePageServices().recentDest; recent != nullptr && FlAnsweredYes(box)) {
        recent->Clear();
        recent->Save();
    }
    self->Fill();
    self->Show();
    return 0;
}

// Store mode: the position goes to the home, office or a new memo page,
// which reports to the list's receiver.
void FlOpenStore(RecentDestPage& list, MapPoint point, LinkRef link, int32_t nameId, std::u16string_view name,
                 std::string_view house, uint8_t roadSide) {
    DestBusy(true);
    list.pageMark = GetPageCount();
    const auto houseLength = static_cast<int32_t>(house.size());
    Page* page = nullptr;
    // Kind 1 stores as home and kind 2 as office; any other kind is passed on to the general
    // position page.
    if (list.storageKind == 1 || list.storageKind == 2) {
        const int32_t selector = list.storageKind == 1 ? HomeOfficePage::kHome : HomeOfficePage::kOffice;
        page = new HomeOfficePage(nullptr, 1, selector, FlNameData(name), FlLength(name), point, link, nameId,
                                  house.data(), houseLength, roadSide, list.binding);
    } else {
        page = new PoiPositionPage(nullptr, true, list.storageKind, point, link, nameId, FlNameData(name),
                                   FlLength(name), house.data(), houseLength, roadSide, list.binding);
    }
    // The stored event goes straight to the list's receiver; this list only waits for the page to
    // close and then shows itself.
    list.binding.BindTo(page, kFavSelectedEvent);
    FlOpened(list, page, &FlShowHook<RecentDestPage>);
}

void FlOpenLastRoute(RecentDestPage& list) {
    const LastRoute* last = GetRoutePageServices().lastRoute;
    // A record kind of 0 means that no route has been kept, the same test that applies to the
    // confirm page of the last route.
    if (last == nullptr || last->record().kind == 0) {
        FlMessage(list, kFlNoLastRouteMessage);
        return;
    }
    // The last route's row is not an entry of the recent list and cannot be edited, so this is
    // answered before any map is opened.
    if (list.mode == RecentDestPage::kEdit) {
        FlMessage(list, kFlLastRouteFixedMessage);
        return;
    }
    const LastRouteRec& record = last->record();
    const LinkRef link = record.destLink;
    MapPoint point;
    FlRoads roads;
    // The record's destination is used through its link, so the point is the middle of that link
    // and no snapping takes place. It fails when the link does not exist in the current map.
    if (!roads.Midpoint(link, &point)) {
        FlMessage(list, kFlNotOnRoadMessage);
        return;
    }
    switch (list.mode) {
        case RecentDestPage::kShow: {
            DestBusy(true);
            auto* page =
                new PositionPage(nullptr, true, point, nullptr, 0, kRoadSideEither, 0, 0, 0, kFlPreviewMode);
            FlOpened(list, page, &FlShowHook<RecentDestPage>);
            return;
        }
        // The point is only the link's middle, so no name id, name or house number is claimed for
        // it, and either road side will do.
        case RecentDestPage::kStore: FlOpenStore(list, point, link, -1, {}, {}, kRoadSideEither); return;
        case RecentDestPage::kSelect: {
            DestBusy(true);
            auto* detail = new PositionDetailPage(nullptr, true, list.selectionKind, point, link, -1, nullptr, 0,
                                                  nullptr, 0, list.binding);
            list.binding.BindTo(detail, kPosSelectedEvent);
            const std::u16string_view name = FlName(record.destName);
            detail->SetTitleText(FlNameData(name), FlLength(name));
            FlOpened(list, detail, &FlShowHook<RecentDestPage>);
            return;
        }
        // The list was hidden before this call, so an unexpected mode has to show it again or
        // nothing would be left on the screen.
        default: list.Show(); return;
    }
}

void FlOpenRecent(RecentDestPage& list, int32_t index) {
    const RecentDestList* recent = GetRoutePageServices().recentDest;
    // The entry can be gone by now, or the whole list missing; both end in a refilled list instead
    // of an opened page.
    const RecentDestEntry* stored = recent != nullptr ? recent->GetItem(index) : nullptr;
    if (stored == nullptr) {
        list.Fill();
        list.Show();
        return;
    }
    const RecentDestEntry entry = *stored;
    const std::u16string_view name = FlName(entry.name);
    const std::string_view house = entry.HouseNumber();
    const auto houseLength = static_cast<int32_t>(house.size());
    // Editing comes before the map lookup, so an entry that lies on no road of the current map can
    // still be edited or deleted.
    if (list.mode == RecentDestPage::kEdit) {
        DestBusy(true);
        auto* page = new RecentEditPage(nullptr, index, FlNameData(name), FlLength(name), entry.position, house.data(),
                                        houseLength, entry.roadNameId);
        FlOpened(list, page, &FlRefillIfChangedHook<RecentDestPage>);
        return;
    }
    FlRoads roads;
    LinkRef link;
    const bool onRoad = roads.Snap(entry.position, &link);
    if (list.mode == RecentDestPage::kShow) {
        DestBusy(true);
        auto* page = new PositionPage(nullptr, true, entry.position, house.data(), houseLength, entry.roadSide, 0, 0,
                                      0, kFlPreviewMode);
        // A recent entry keeps its own road name id and name, so these are passed on; a memo has
        // its id looked up by the snapped link instead.
        if (onRoad) page->LookUpAddress(link, entry.roadNameId, FlNameData(name), FlLength(name));
        // Go from the page remembers the destination again, which moves it
        // to the top of the list.
        FlOpened(list, page, &FlRefillHook<RecentDestPage>);
        return;
    }
    // Showing has been dealt with above; storing and selecting both hand a link on and therefore
    // need a road.
    if (!onRoad) {
        FlMessage(list, kFlNotOnRoadMessage);
        return;
    }
    if (list.mode == RecentDestPage::kStore) {
        FlOpenStore(list, entry.position, link, entry.roadNameId, name, house, entry.roadSide);
        return;
    }
    DestBusy(true);
    FlOpenPositionDetail(list, list.selectionKind, entry.position, link, entry.roadNameId, name, house);
}

// ---- Layout -----------------------------------------------------------------------------

int32_t FlMeasure(Widget* page, int32_t textId) {
    // Gives the pixel width of a text in the bold font at the size the title buttons use. The font
    // taken here is released again before returning.
    const int32_t font = page->GetFont("VERA_SANS_B");
    page->SetFontSize(font, FlFontSize(), FlFontSize());
    int32_t w = 0, h = 0;
    const char* text = DestText(textId);
    page->MeasureText(text, static_cast<int32_t>(std::char_traits<char>::length(text)), font, &w, &h);
    page->ReleaseFont(font);
    return w;
}

ImageButton* FlTitleButton(Page* page, int32_t x, int32_t width, int32_t textId, EventHandlerFn onClick) {
    ImageButton* b =
        MakeStandardButton(page, x, 1, width, FlTitleHeight(), kFlButtonFrameStyle, FlFontSize());
    b->SetText(DestText(textId), nullptr);
    // The page is registered as the receiver, and the click handlers cast that pointer back to the
    // list's class, so the handler must match the page given.
    b->AddEventHandler("clicked", page, onClick, 0);
    b->Show();
    return b;
}

}  // namespace favourite_lists
}  // namespace

using namespace favourite_lists;

// ---- FavouritesPage ---------------------------------------------------------------------

FavouritesPage::FavouritesPage(Widget* parent, int32_t modeIn, const ResultBinding& bindingIn)
    : ListPage(parent, false, true), mode(modeIn), binding(bindingIn) {
    DestBusy(true);
    const int32_t W = width();
    const bool edit = mode == kEdit;
    // Only edit mode has buttons beside the title; in the other modes the title takes the full
    // width less one pixel on each side.
    const int32_t titleWidth = edit ? (FlWide() ? 415 : W - 175) : W - 2;
    BuildTitledList(this, titleWidth);
    // The menu's text may break across lines; the title row holds one.
    char title[kFlTitleTextBytes];
    CopyText(kFlFavouritesTitleText, title, sizeof title, false);
    titleLabel->SetText(title, nullptr);
    if (edit) {
        // The add button gets the room that the shorter clear-all caption
        // leaves.
        const bool clearShorter = FlMeasure(this, kFlClearAllText) < FlMeasure(this, kFlAddText);
        const int32_t addWidth = clearShorter ? (FlWide() ? 260 : 100) : (FlWide() ? 120 : 70);
        // On a wide screen with a page width of 800, the title takes 415, addX is 417 and rest is
        // 384. An add width of 260 leaves 121 for clear-all from 678 on, and an add width of 120
        // leaves 261 from 538 on; both end at 799.
        const int32_t rest = W - 1 - titleWidth;
        const int32_t addX = 1 + titleWidth + 1;
        addButton = FlTitleButton(this, addX, addWidth, kFlAddText, &FlOnAdd);
        clearButton = FlTitleButton(this, addX + addWidth + 1, rest - addWidth - 3, kFlClearAllText,
                                    &FlOnClearAll<FavouritesPage>);
    }
    list->AddEventHandler("item_selected", this, &FlOnRow<FavouritesPage>, 0);
    if (list->closeButton != nullptr)
        list->closeButton->AddEventHandler("clicked", this, &FlOnListClose<FavouritesPage>, 0);
    Fill();
    DestBusy(false);
}

void FavouritesPage::Fill() {
    // Repainting stays off while the rows are rebuilt, so the half-filled list is not drawn; it
    // must be switched on again at the end.
    list->SetAutoRepaint(false);
    list->Clear();
    // These flags record which of the two fixed rows are really in the list. OnRowSelected depends
    // on them, so they are reset with the rows and set only next to the matching AddItem.
    homeListed = false;
    officeListed = false;
    if (FavouriteMgr* mgr = pgFavouriteMgr) {
        FlRoads roads;
        FavPlace place;
        // Home and office only while they lie by a road of this map.
        if (mgr->GetHome(&place) != 0 && place.valid != 0 && roads.Snap(place.position, nullptr)) {
            list->AddItem(new ListItem(DestText(kFlHomeText)));
            homeListed = true;
        }
        if (mgr->GetOffice(&place) != 0 && place.valid != 0 && roads.Snap(place.position, nullptr)) {
            list->AddItem(new ListItem(DestText(kFlOfficeText)));
            officeListed = true;
        }
        for (int32_t i = 0; i < mgr->GetMemoCount(); ++i) {
            if (const PosMemo* memo = mgr->GetMemo(i)) FlAddRow(list, FlName(memo->name));
        }
    }
    list->SetAutoRepaint(true);
}

void FavouritesPage::OnRowSelected(int32_t row) {
    FavouriteMgr* mgr = pgFavouriteMgr;
    // Checked before hiding: leaving after Hide without opening anything would keep the list off
    // the screen.
    if (row < 0 || row >= RowCount() || mgr == nullptr) return;
    Hide();
    // Rows in listed order: home and office only where they were listed.
    int32_t rest = row;
    for (const auto& [listed, selector] : {std::pair{homeListed, HomeOfficePage::kHome},
                                           std::pair{officeListed, HomeOfficePage::kOffice}}) {
        // With only the office listed, row 0 opens the office and row 1 goes on to the memos as
        // index 0. With both listed, the memos start at row 2.
        if (!listed) continue;
        if (rest == 0) {
            FlOpenPlace(*this, *mgr, selector);
            return;
        }
        --rest;
    }
    FlOpenMemo(*this, *mgr, rest);
}

void FavouritesPage::OnAdd() {
    // Without a store there is nowhere to put the new memo.
    if (mode != kEdit || pgFavouriteMgr == nullptr) return;
    Hide();
    pageMark = GetPageCount();
    PageRequest request;
    request.target = kFlLocationSource;
    request.args = {kFlNewMemoKind};
    request.argCount = 1;
    request.owner = this;
    request.opener = kFlFavouritesClass;
    // The binding lets the pages behind the source page report a stored memo back to this list,
    // while the event handler set below covers the source page itself.
    request.data = ResultBinding{this, &FlFavouriteStored, 0};
    Page* source = MakePage(request);
    // Without a source page there is no closing hook to bring the list back, so it is shown here.
    if (source == nullptr) {
        Show();
        return;
    }
    source->Show();
    source->AddMessageHook(MSG_DESTROY, this, &FlShowHook<FavouritesPage>, 0);
    source->AddEventHandler(kFavSelectedEvent, this, &FlFavouriteStored, 0);
}

void FavouritesPage::OnClearAll() {
    // Only asks the question; the clearing happens in FlFavouritesCleared when the box closes.
    if (mode != kEdit || pgFavouriteMgr == nullptr) return;
    Hide();
    ShowMessageBoxEx(kFlClearAllQuestion, kFlTwoButtons, 0, gMessageBoxWidth, MSG_DESTROY, this,
                     &FlFavouritesCleared);
}

// Gives 0 before the list control exists, so that the range check in OnRowSelected turns down each
// row.
int32_t FavouritesPage::RowCount() const { return list != nullptr ? list->GetCount() : 0; }

// ---- RecentDestPage ---------------------------------------------------------------------

RecentDestPage::RecentDestPage(Widget* parent, int32_t modeIn, int32_t kind, uint8_t selection,
                               const ResultBinding& bindingIn)
    : ListPage(parent, false, true), mode(modeIn), storageKind(kind), selectionKind(selection), binding(bindingIn) {
    DestBusy(true);
    const int32_t W = width();
    const bool edit = mode == kEdit;
    // The clear-all button follows the title directly and ends one pixel before the right edge: at
    // a width of 800, 627 plus 172 is 799, and on a narrow page of 480, 377 plus 102 is 479.
    const int32_t titleWidth = edit ? (FlWide() ? 626 : W - 104) : W - 2;
    BuildTitledList(this, titleWidth);
    char title[kFlTitleTextBytes];
    CopyText(kFlRecentTitleText, title, sizeof title, false);
    titleLabel->SetText(title, nullptr);
    if (edit) {
        clearButton = FlTitleButton(this, 1 + titleWidth, FlWide() ? 172 : 102, kFlClearAllText,
                                    &FlOnClearAll<RecentDestPage>);
    }
    list->AddEventHandler("item_selected", this, &FlOnRow<RecentDestPage>, 0);
    if (list->closeButton != nullptr)
        list->closeButton->AddEventHandler("clicked", this, &FlOnListClose<RecentDestPage>, 0);
    Fill();
    DestBusy(false);
}

void RecentDestPage::Fill() {
    list->SetAutoRepaint(false);
    list->Clear();
    char lastRoute[kFlTitleTextBytes];
    // The last route's row is added even when there is no last route, which keeps the recent
    // entries starting at row 1; whether a route exists is checked when the row is chosen. A
    // caption too long for the buffer is cut off.
    std::snprintf(lastRoute, sizeof lastRoute, "[%s]", DestText(kFlLastRouteText));
    list->AddItem(new ListItem(lastRoute));
    if (const RecentDestList* recent = GetRoutePageServices().recentDest) {
        for (int i = 0; i < recent->count(); ++i) {
            if (const RecentDestEntry* entry = recent->GetItem(i)) FlAddRow(list, FlName(entry->name));
        }
    }
    list->SetAutoRepaint(true);
}

void RecentDestPage::OnRowSelected(int32_t row) {
    if (row < 0 || row >= RowCount()) return;
    Hide();
    // Row 0 is the last route, so row 3, for example, is entry 2 of the recent list.
    if (row == 0) {
        FlOpenLastRoute(*this);
        return;
    }
    FlOpenRecent(*this, row - 1);
}

void RecentDestPage::OnClearAll() {
    if (mode != kEdit) return;
    Hide();
    // No store is checked for here, since FlRecentCleared does that once the answer is in.
    ShowMessageBoxEx(kFlClearAllQuestion, kFlTwoButtons, 0, gMessageBoxWidth, MSG_DESTROY, this, &FlRecentCleared);
}

int32_t RecentDestPage::RowCount() const { return list != nullptr ? list->GetCount() : 0; }

// ---- Page makers ------------------------------------------------------------------------

void RegisterFavouriteLists() {
    SetPageMakerFor(kFlFavouritesClass, [](const PageRequest& request) -> Page* {
        // A request without arguments opens the list for showing, and one without a ResultBinding
        // gets an empty binding. A mode outside the range yields no page, which the caller must be
        // ready for.
        const int32_t mode = request.argCount > 0 ? request.args[0] : FavouritesPage::kShow;
        if (mode < FavouritesPage::kShow || mode > FavouritesPage::kSelect) return nullptr;
        ResultBinding binding;
        if (const auto* b = std::any_cast<ResultBinding>(&request.data)) binding = *b;
        return new FavouritesPage(nullptr, mode, binding);
    });
    SetPageMakerFor(kFlRecentClass, [](const PageRequest& request) -> Page* {
        const int32_t mode = request.argCount > 0 ? request.args[0] : RecentDestPage::kShow;
        // The range starts at kEdit here and at kShow for the favourites, as the two classes have
        // their own mode values; a new mode outside these bounds would be refused until the check
        // is widened.
        if (mode < RecentDestPage::kEdit || mode > RecentDestPage::kSelect) return nullptr;
        const int32_t kind = request.argCount > 1 ? request.args[1] : 0;
        // Missing kind and selection arguments count as 0, and only the low eight bits of the
        // selection are kept.
        const auto selection = static_cast<uint8_t>(request.argCount > 2 ? request.args[2] : 0);
        ResultBinding binding;
        if (const auto* b = std::any_cast<ResultBinding>(&request.data)) binding = *b;
        return new RecentDestPage(nullptr, mode, kind, selection, binding);
    });
}

}  // namespace nav
