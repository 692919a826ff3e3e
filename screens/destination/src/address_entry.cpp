/*
 * Completes the address search form for storing: the base form's rows gather a region, city or
 * postcode, street and number, and this code turns the result into a home, office or favourite
 * entry. Both endings, the name row and the store button, hide the form, settle the position, then
 * write through StoreEntry and fire the selected event to the opener. The settled point and link
 * are kept in the form between those steps, so settling has to come before storing. Page makers at
 * the end build these forms and the position picker from page requests.
 */
#include "nav/screens/destination/address_entry.h"

#include <algorithm>
#include <any>
#include <string>

#include "nav/core/bit_set.h"
#include "nav/mapdb/map_queries.h"
#include "nav/screens/destination/favourite_mgr.h"
#include "nav/screens/map/browse/browse_context.h"
#include "nav/screens/route/route_services.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/map_readers.h"
#include "nav/shell/app_globals.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/entry_pages.h"
#include "nav/ui/image_button.h"
#include "nav/ui/message_box.h"
#include "nav/ui/toolkit.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/widget_registry.h"
#include "nav/userdata/recent_searches.h"

#include "link_names.h"

namespace nav {

namespace {
namespace address_entry {

constexpr int32_t kNoPositionMessage = 3;
constexpr int32_t kNameTitleTextB = 1;
// The storage kinds that go to SetHome and SetOffice; another value, such as the default 0, adds a
// favourite memo instead.
constexpr int32_t kStorageHome = 1;
constexpr int32_t kStorageOffice = 2;

// The cast holds because the handlers and hooks that use it are registered with an
// AddressEntryScreen's own this pointer; registering another type with them would break it.
AddressEntryScreen* Self(void* form) { return static_cast<AddressEntryScreen*>(form); }

void OnWholeRegionEvent(void* form, const char*, void*, intptr_t) { Self(form)->OnWholeRegionClicked(); }
void OnStoreEvent(void* form, const char*, void*, intptr_t) { Self(form)->OnStoreClicked(); }

// A name as the stores keep it: at most 30 units, never half a character.
ShortName MakeName(const char16_t* name, int32_t length) {
    // A negative length counts as zero. A name of 29 letters and one surrogate pair has 31 units,
    // and cutting at 30 would split the pair, so 29 units are kept.
    const std::u16string_view cut =
        CutUtf16(std::u16string_view(name != nullptr ? name : u"", static_cast<size_t>(std::max(length, 0))),
                 ShortName::kMaxUnits);
    ShortName out;
    SetShortName(&out, cut.data(), static_cast<uint32_t>(cut.size()), 0);
    return out;
}

// The storage kind and receiver of a request: args[0] the kind, the
// request's data the binding.
Page* MakeEntryScreen(const PageRequest& request, bool postcodes) {
    // A request without arguments gets kind 0, an ordinary favourite. The pointer form of any_cast
    // answers null when the data holds another type, so the binding then stays at its defaults
    // instead of throwing.
    const int32_t kind = request.argCount > 0 ? request.args[0] : 0;
    ResultBinding binding;
    if (const auto* b = std::any_cast<ResultBinding>(&request.data)) binding = *b;
    AddressEntryScreen* page =
        postcodes ? new AddressEntryAltScreen(nullptr, kind, binding.user, binding.callback, binding.extra)
                  : new AddressEntryScreen(nullptr, kind, binding.user, binding.callback, binding.extra);
    // The constructor keeps the binding as the form's opener, for the map preview; this separate
    // step connects it to the event that is fired after an entry is stored.
    binding.BindTo(page, kFavSelectedEvent);
    return page;
}

// "PickPositionPage": the browse control's request (its page mode, no
// selection, its own result handler), else args mode and selection flag
// with the binding in the data. Modes outside 4 to 7 make no page.
Page* MakePickPage(const PageRequest& request) {
    // Stays 0 when the request names no mode, which matches neither branch below and so makes no
    // page.
    int32_t mode = 0;
    uint8_t selection = 0;
    ResultBinding binding;
    if (const auto* browse = std::any_cast<BrowsePageRequest>(&request.data)) {
        mode = browse->pageMode;
        binding = ResultBinding{browse->resultUser, browse->resultCallback, browse->resultExtra};
    } else {
        mode = request.argCount > 0 ? request.args[0] : 0;
        // Exactly 1 switches the selection on; an argument of 2, for instance, counts as off.
        selection = static_cast<uint8_t>(request.argCount > 1 && request.args[1] == 1 ? 1 : 0);
        if (const auto* b = std::any_cast<ResultBinding>(&request.data)) binding = *b;
    }
    PickPositionPage* page = nullptr;
    // The postcode mode has a constructor of its own that takes no mode; 4, 6 and 7 share the
    // factory, which is told the mode.
    if (mode == 5) {
        page = new PickPositionPage(nullptr, nullptr, nullptr, selection, binding.user, binding.callback,
                                    binding.extra);
    } else if (mode == 4 || mode == 6 || mode == 7) {
        page = PickPositionPage::PickPositionPageWithTables(nullptr, nullptr, nullptr, selection, mode, binding.user,
                                                            binding.callback, binding.extra);
    }
    binding.BindTo(page, kPosSelectedEvent);
    return page;
}

}  // namespace address_entry
}  // namespace

namespace aes = address_entry;

// ---- Construction -------------------------------------------------------------------------

AddressEntryScreen::AddressEntryScreen(Widget* parent, int32_t storageKind, void* user, EventHandlerFn callback,
                                       intptr_t extra)
    : AddressEntryScreen(parent, 2, storageKind, user, callback, extra) {}

// Both public forms end here, with mode 2 for a city search and 3 for a postcode search. The
// storage kind travels in browseKind, which StoreEntry later reads to choose the target. The state
// fields are reset before the first fill of the rows, and the report follows the fill so that it
// prints what the rows show.
AddressEntryScreen::AddressEntryScreen(Widget* parent, int32_t mode, int32_t storageKind, void* user,
                                       EventHandlerFn callback, intptr_t extra)
    : SearchFormScreen(parent, mode, true, true) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    browseKind = storageKind;
    opener = ResultBinding{user, callback, extra};
    Bind();
    crossingFlag = 0;
    hasHouseNumbers = 1;
    positionKnown = 0;
    UpdateFieldTexts(0);
    ReportForm("first");
    ShowBusyIcon(false, -1, -1);
}

AddressEntryScreen::~AddressEntryScreen() = default;

// Differs from the city form in its mode alone: 3 makes the first two rows the postcode region and
// the postcode.
AddressEntryAltScreen::AddressEntryAltScreen(Widget* parent, int32_t storageKind, void* user,
                                             EventHandlerFn callback, intptr_t extra)
    : AddressEntryScreen(parent, 3, storageKind, user, callback, extra) {}

// The whole-region button is bound in the city mode only. The null checks let a layout leave out
// either button.
void AddressEntryScreen::Bind() {
    BindRowTaps();
    if (mode() == 2 && wholeRegionButton() != nullptr)
        wholeRegionButton()->AddEventHandler("clicked", this, &aes::OnWholeRegionEvent, 0);
    if (bottomButton(0) != nullptr) bottomButton(0)->AddEventHandler("clicked", this, &aes::OnStoreEvent, 0);
}

// ---- Steps --------------------------------------------------------------------------------

void AddressEntryScreen::OnRowTapped(int row) {
    // The name row belongs to this class, since its tap leads to storing; the other rows open the
    // base form's search steps.
    if (row == 4) {
        OnNameClicked();
    } else {
        SearchFormScreen::OnRowTapped(row);
    }
}

void AddressEntryScreen::OpenPostcodeList() { OpenPostcodeStep(); }

int32_t AddressEntryScreen::OnPostcodeClosed(void* form, const WndMsg& msg, intptr_t page) {
    return OnPostcodeStepClosed(form, msg, page);
}

// The form is hidden while a step is open, so when the place has no streets the hook has to show
// it again.
void AddressEntryScreen::OpenStreetList() { OpenStreetStep(&SearchFormScreen::ShowAgain); }

int32_t AddressEntryScreen::OnStreetClosed(void* form, const WndMsg& msg, intptr_t page) {
    return OnStreetStepClosed(form, msg, page);
}

void AddressEntryScreen::OnWholeRegionClicked() { SelectWholeRegion(); }

// ---- Result position ----------------------------------------------------------------------

bool AddressEntryScreen::SettleResultPosition() {
    // Makes sure there is a position to store. On false the form is already shown again, or a
    // message box will show it on closing, so callers just return.
    search::SearchEngine* e = engine();
    if (e == nullptr) {
        Show();
        return false;
    }
    // No step has fixed a position yet, so the city itself is located and its result taken.
    // Setting positionKnown makes a later tap reuse that link instead of locating again.
    if (positionKnown == 0) {
        if (e->LocateCity() == 0) {
            ShowMessageBox(aes::kNoPositionMessage, MSG_DESTROY, this, &SearchFormScreen::ShowAgain);
            return false;
        }
        positionKnown = 1;
        e->GetResultPosition(&resultLink);
        destinationSide = 3;
    }
    // The entry goes on the link its shown point lies on.
    settledPoint_ = MapPoint{};
    // The display point can lie on another link than the one found; the call reports it through
    // `on`, which starts as the current link so that an unchanged answer leaves resultLink alone.
    // Without readers the point stays at its default.
    if (search::MapReaders* r = readers()) {
        LinkRef on = resultLink;
        settledPoint_ = GetLinkDisplayPoint(r->roads, resultLink, e->GetResultKind(), &on);
        if (!LinkRefEqual(on, resultLink)) resultLink = on;
    }
    return true;
}

// ---- Name row -----------------------------------------------------------------------------

void AddressEntryScreen::OnNameClicked() {
    Hide();
    // Settled before the keyboard opens, because OnNameEntered stores settledPoint_ when the
    // keyboard closes.
    if (!SettleResultPosition()) return;
    const char* title = GetTextB(aes::kNameTitleTextB);
    const std::u16string name = RowValue(4);
    auto* keyboard =
        new TextKeyboardPage(nullptr, title != nullptr ? title : "", name.data(), static_cast<int32_t>(name.size()));
    keyboard->Show();
    // The keyboard travels as the hook's extra, so its text can be read while its destroy message
    // is handled.
    keyboard->AddMessageHook(MSG_DESTROY, this, &AddressEntryScreen::OnNameEntered,
                             reinterpret_cast<intptr_t>(keyboard));
}

int32_t AddressEntryScreen::OnNameEntered(void* form, const WndMsg&, intptr_t page) {
    AddressEntryScreen* self = aes::Self(form);
    const auto* keyboard = reinterpret_cast<const TextKeyboardPage*>(page);
    // A keyboard that went without a name (its close button, or the chain
    // popped under it) stores nothing.
    if (keyboard == nullptr || keyboard->closedByUser || keyboard->resultLength == 0) {
        self->Show();
        return 0;
    }
    // On failure StoreEntry has already brought back the form or opened a box that will, so
    // nothing is left to do here.
    if (!self->StoreEntry(keyboard->resultText, keyboard->resultLength, self->settledPoint_)) return 0;
    // The receiver may close the chain, this screen with it.
    const uint16_t id = self->windowId();
    self->FireEvent(kFavSelectedEvent, nullptr);
    // The id was read before the event because the form may be gone afterwards. If it is still
    // open it closes now, unlike after the store button, which shows it again.
    if (WidgetStillOpen(self, id)) self->Destroy();
    return 0;
}

// ---- Store button -------------------------------------------------------------------------

void AddressEntryScreen::OnStoreClicked() {
    Hide();
    if (!SettleResultPosition()) return;
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    std::u16string name = RowValue(4);
    // An empty name row falls back to the road name of the settled link, so the entry can be
    // stored without typing.
    if (name.empty()) name = RoadNameOfLink(readers(), resultLink);
    // The early return leaves no busy icon behind: StoreEntry turns it off on each of its failing
    // paths.
    if (!StoreEntry(name.data(), static_cast<int32_t>(name.size()), settledPoint_)) return;
    const uint16_t id = windowId();
    FireEvent(kFavSelectedEvent, nullptr);
    ShowBusyIcon(false, -1, -1);
    // A receiver that keeps the chain open gets the form back rather than
    // a hidden page.
    if (WidgetStillOpen(this, id)) Show();
}

// ---- Storing ------------------------------------------------------------------------------

bool AddressEntryScreen::StoreEntry(const char16_t* name, int32_t nameLength, MapPoint point) {
    // Answers true once the entry is written and saved. On false the user is already being led
    // back to the form, so callers must not fire the selected event.
    FavouriteMgr* store = pgFavouriteMgr;
    if (store == nullptr) {
        // No map screen, no store: nothing to write into.
        ShowBusyIcon(false, -1, -1);
        Show();
        return false;
    }
    std::string number;
    // With crossingFlag set, row 3 holds a crossing and not a house number, so the number stays
    // empty. The cut keeps the UTF-8 text within the fixed byte array it is copied into below; its
    // length is stored beside it.
    if (crossingFlag == 0) number = std::string(CutUtf8(Utf16ToUtf8String(RowValue(3)), FavPlace::kHouseNumberBytes));

    // Kind 1 sets the home place and 2 the office; kind 0 falls to the memo branch, the one that
    // can be refused.
    if (browseKind == aes::kStorageHome || browseKind == aes::kStorageOffice) {
        FavPlace place;
        place.valid = 1;
        place.position = point;
        place.name = aes::MakeName(name, nameLength);
        place.routeOptions = {0, 0, 0};
        place.avoidByte = 0;
        place.roadSide = destinationSide;
        place.houseNumberLen = static_cast<uint8_t>(number.size());
        std::copy(number.begin(), number.end(), place.houseNumber.begin());
        if (browseKind == aes::kStorageHome) {
            store->SetHome(place);
        } else {
            store->SetOffice(place);
        }
    } else {
        PosMemo memo;
        memo.kind = 0;
        memo.position = point;
        memo.name = aes::MakeName(name, nameLength);
        memo.houseNumberLen = static_cast<uint8_t>(number.size());
        std::copy(number.begin(), number.end(), memo.houseNumber.begin());
        memo.roadSide = destinationSide;
        // Zero means the memo was not added. The function leaves before Save, and the form returns
        // when the message box closes.
        if (store->AddMemo(memo, true) == 0) {
            ShowBusyIcon(false, -1, -1);
            ShowMessageBox(kFullMessage, MSG_DESTROY, this, &SearchFormScreen::ShowAgain);
            return false;
        }
    }
    // Reached after a successful change of any kind. The recent searches are saved along with it
    // when the route services provide them.
    store->Save();
    if (RecentSearches* recent = GetRoutePageServices().recentSearches) recent->Save();
    return true;
}

// ---- Page makers --------------------------------------------------------------------------

void RegisterAddressEntryPages() {
    // The two address makers differ in the flag alone, which picks the city or the postcode form.
    SetPageMakerFor("AddressEntryScreen",
                    [](const PageRequest& request) -> Page* { return aes::MakeEntryScreen(request, false); });
    SetPageMakerFor("AddressEntryAltScreen",
                    [](const PageRequest& request) -> Page* { return aes::MakeEntryScreen(request, true); });
    SetPageMakerFor("PickPositionPage", &aes::MakePickPage);
}

}  // namespace nav
