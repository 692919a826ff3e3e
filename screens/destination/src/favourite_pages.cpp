/*
 * Shows a chosen map position, stores it as home, office or a memo, edits or deletes stored
 * entries, or hands the position to a receiver. Toolkit callbacks arrive in free functions that
 * cast their user pointer to the page and call its method. Changes go to pgFavouriteMgr, or to the
 * recent list, and are then saved. Results leave as fired events; the receiver may close the page
 * during one, so the page is touched afterwards only once FpStillStands agrees. A page hides while
 * a message box, keyboard or map covers it, and a destroy hook decides whether it shows again or
 * closes.
 */
#include "nav/screens/destination/favourite_pages.h"

#include <algorithm>
#include <any>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "nav/core/bit_set.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/road_texts.h"
#include "nav/routing/plan/recent_lists.h"
#include "nav/screens/destination/favourite_mgr.h"
#include "nav/screens/map/browse/browse_context.h"
#include "nav/screens/map/browse/ctrl_host_page.h"
#include "nav/screens/map/browse/map_browse_ctrl.h"
#include "nav/screens/map/widgets/road_texts.h"
#include "nav/screens/route/route_services.h"
#include "nav/screens/route/route_start_flow.h"
#include "nav/search/address_text.h"
#include "nav/search/map_readers.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/text/units.h"
#include "nav/ui/bitmap_archive.h"
#include "nav/ui/entry_pages.h"
#include "nav/ui/image_button.h"
#include "nav/ui/info_labels.h"
#include "nav/ui/list_page.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"
#include "nav/ui/widget_registry.h"

#include "link_names.h"
#include "page_texts.h"

namespace nav {

namespace {
namespace favourite_pages {

// These strings serve two ends: constructors here put some of them in pageClass_, and
// RegisterFavouritePages and OnChoose use them as page maker keys. A changed string must still
// match whatever asks MakePage for that page.
constexpr const char* kFpHomeOfficeClass = "HomeOfficePage";
constexpr const char* kFpFavouriteEditClass = "FavouriteEditPage";
constexpr const char* kFpRecentEditClass = "RecentEditPage";
constexpr const char* kFpPositionDetailClass = "PositionDetailPage";
constexpr const char* kFpPoiPositionClass = "PoiPositionPage";
constexpr const char* kFpLocationSource = "LocationSourcePage";

// Texts (GetText).
constexpr int32_t kFpGoText = 76;
// The truck Go button and the home page's store button share text 60, so a change to that table
// entry shows on both.
constexpr int32_t kFpGoTruckText = 60;
constexpr int32_t kFpOptionsText = 145;
constexpr int32_t kFpStoreText = 60;
constexpr int32_t kFpChooseText = 50;
constexpr int32_t kFpDeleteText = 49;
constexpr int32_t kFpSelectText = 52;
constexpr int32_t kFpMapText = 45;
constexpr int32_t kFpKeyboardText = 47;
constexpr int32_t kFpSaveText = 48;
// Texts (GetTextB).
constexpr int32_t kFpUnnamedRoadTextB = 0;
constexpr int32_t kFpKeyboardTitleTextB = 1;
constexpr int32_t kFpTitleTextB = 3;
constexpr int32_t kFpOfficeTitleTextB = 4;
constexpr int32_t kFpHomeTitleTextB = 5;
// Messages (GetTextC).
constexpr int32_t kFpRenamedMessage = 11;
constexpr int32_t kFpMemosFullMessage = 12;
constexpr int32_t kFpStaleEntryMessage = 13;
constexpr int32_t kFpDeleteHomeQuestion = 23;
constexpr int32_t kFpDeleteOfficeQuestion = 24;

constexpr int32_t kFpButtonFrameStyle = 3;
constexpr int32_t kFpNameFrame = 29;
constexpr int32_t kFpCloseFrame = 13;
constexpr int32_t kFpTwoButtonStyle = 2;
constexpr uint32_t kFpMapScale = 10000;
// The browse map's pick kinds: home, office, a new memo, a position record
// or a link list for the receiver.
constexpr int32_t kFpPickHome = 1;
constexpr int32_t kFpPickOffice = 2;
constexpr int32_t kFpPickMemo = 3;
constexpr int32_t kFpPickPlain = 5;
// The record and plain kinds mirror the two payloads of PositionDetailPage::OnSelect, so a pick
// made on the map can take the place of a selection made on the page.
constexpr int32_t kFpPickRecord = 7;
// The value equals kFpPickMemo, and PoiPositionPage keeps home and office under their pick kinds
// too, so storageKind and pickKind share one numbering.
constexpr int32_t kFpNewMemo = 3;

// A stored name: at most 30 units, never half a surrogate pair
// (SetShortName takes the count modulo 128, so a longer name must not reach
// it uncut).
ShortName FpShortName(std::u16string_view name, bool flag) {
    const std::u16string_view cut = CutUtf16(name, ShortName::kMaxUnits);
    ShortName out;
    SetShortName(&out, cut.data(), static_cast<uint32_t>(cut.size()), flag ? 1 : 0);
    return out;
}

// The house number as the pages keep it: the asked length as an unsigned
// byte, no further than the text's end, cut to 20 bytes on a character.
uint8_t FpCopyHouseNumber(const char* text, int32_t length, std::array<char, 20>* out) {
    // The whole array is cleared first, so bytes past the returned length are zero whatever was
    // there before, also when the text is null.
    out->fill(0);
    if (text == nullptr) return 0;
    // The cast keeps the low eight bits: a length of 300 asks for 44 bytes, and -1 asks for 255.
    // strnlen then stops at the terminator or at that count, so a text without a terminator is
    // read no further than asked.
    const size_t asked = static_cast<uint8_t>(length);
    const std::string_view cut = CutUtf8(std::string_view(text, strnlen(text, asked)), out->size());
    std::memcpy(out->data(), cut.data(), cut.size());
    return static_cast<uint8_t>(cut.size());
}

// Builds a complete, valid entry for home or office. Route options and avoidances are not set here
// and keep FavPlace's defaults, so storing the result replaces those of the former entry as well.
FavPlace FpMakePlace(MapPoint point, std::u16string_view name, const std::array<char, 20>& house,
                     uint8_t houseLength, uint8_t roadSide) {
    FavPlace place;
    place.valid = 1;
    place.position = point;
    place.name = FpShortName(name, false);
    place.roadSide = roadSide;
    // The length is capped before the copy, and the copy takes its size from the capped field, so
    // the two cannot disagree.
    place.houseNumberLen = std::min<uint8_t>(houseLength, FavPlace::kHouseNumberBytes);
    std::memcpy(place.houseNumber.data(), house.data(), place.houseNumberLen);
    return place;
}

// Whether a page still stands after firing its own event: the receiver may
// have closed the chain, popping the page (its window gone) or even letting
// it be deleted. Only the pointer is compared until the registry vouches
// for it.
bool FpStillStands(const Page* page, uint16_t windowId) {
    return WidgetStillOpen(page, windowId) && IsPageOnStack(page);
}

// Longitude comes first in the result although FormatDegrees takes latitude first; the address box
// and the report line both use this order.
std::string FpCoordinates(MapPoint point) {
    double longitude = 0, latitude = 0;
    MapToDegrees(point, &longitude, &latitude);
    std::string latitudeText, longitudeText;
    FormatDegrees(latitude, longitude, &latitudeText, &longitudeText);
    return longitudeText + " / " + latitudeText;
}

// The position line of the two pages that are not location pages, in the
// location pages' form.
void FpReport(std::u16string_view title, std::u16string_view address, MapPoint point, const LinkRef& link,
              int32_t nameId) {
    std::string text = Utf16ToUtf8String(address);
    // A carriage return in the address becomes a bar, which keeps the report on one line.
    std::replace(text.begin(), text.end(), '\r', '|');
    // Two full 32-bit numbers of 11 characters each, two commas, 0x, eight hex digits and the
    // terminator need 35 bytes, so 48 leave room.
    char linkText[48];
    std::snprintf(linkText, sizeof linkText, "%d,%d,0x%04X", link.column, link.row, link.word);
    PageReport("position title=\"" + DestQuoted(Utf16ToUtf8String(title)) + "\" address=\"" + DestQuoted(text) +
               "\" coords=\"" + DestQuoted(FpCoordinates(point)) + "\" link=" + linkText +
               " name_id=" + std::to_string(nameId));
}

// The address, coordinates and display name of a chosen position, as the
// position detail and POI position pages show them.
struct FpShown {
    std::u16string address;
    std::u16string coordinates;
    std::u16string displayName;
    // Minus one means that no road name is known; FpDescribe takes the caller's id and may replace
    // it with the one the address lookup chose.
    int32_t nameId = -1;
};

// Looks up everything the page shows in one go. Each text has a fallback: without a database, or
// when a lookup yields nothing, the address and the display name become the unnamed road text,
// while the coordinates need no database at all.
FpShown FpDescribe(MapPoint point, const LinkRef& link, int32_t nameId, std::u16string_view name,
                   std::string_view house) {
    FpShown shown;
    shown.nameId = nameId;
    const char* unnamed = GetTextB(kFpUnnamedRoadTextB);
    MapDb* db = GetRoutePageServices().db;
    search::MapReaders readers;
    if (db != nullptr) readers.Open(db);
    // The later display name lookup depends on this flag too, so nothing is read through readers
    // that were not opened.
    const bool open = readers.roads.isOpen();
    if (open) {
        // The known road's name picks the street among the link's names,
        // else the given name does.
        std::u16string match;
        // A known id wins over the given name even if its text cannot be read; the match is then
        // empty rather than the given name.
        if (nameId >= 0) {
            char16_t text[kRoadTextCapacity];
            const int n = GetRoadNameText(readers.roadNames, false, false, false, nameId, text, kRoadTextCapacity);
            if (n > 0) match.assign(text, static_cast<size_t>(n));
        } else {
            match = name;
        }
        search::AddressRequest ask;
        ask.house = house;
        ask.fallback = unnamed != nullptr ? unnamed : "";
        ask.match = match;
        search::AddressText address;
        if (search::GetLinkAddressText(readers, link, ask, &address) == 0) {
            shown.address = address.first;
            // The lookup's road is adopted only for a named position whose id is exactly -1. With
            // a name, id -1 and chosenId 812, the page goes on with 812. Without a name the id
            // stays -1, so the display name below falls back to the unnamed road text instead of
            // borrowing a name from the link.
            if (!name.empty() && shown.nameId == -1 && address.chosenId >= 0)
                shown.nameId = static_cast<int32_t>(address.chosenId);
        }
    }
    if (shown.address.empty()) shown.address = DestTextB(kFpUnnamedRoadTextB);
    shown.coordinates = Utf8ToUtf16String(FpCoordinates(point));
    // The given name comes first, then the text of the known road, then the unnamed road text. The
    // last step also catches a road lookup that returned nothing.
    if (!name.empty()) {
        shown.displayName = name;
    } else if (open && shown.nameId >= 0) {
        char16_t text[kRoadTextCapacity];
        const int n =
            GetRoadNameText(readers.roadNames, true, false, false, shown.nameId, text, kRoadTextCapacity);
        if (n > 0) shown.displayName.assign(text, static_cast<size_t>(n));
    }
    if (shown.displayName.empty()) shown.displayName = DestTextB(kFpUnnamedRoadTextB);
    return shown;
}

// The place in a page's address box, its address over its coordinates;
// what was looked up goes back for the page's own name line.
FpShown FpShowAddress(InfoLabel* box, MapPoint point, const LinkRef& link, int32_t nameId, std::u16string_view name,
                      std::string_view house) {
    FpShown shown = FpDescribe(point, link, nameId, name, house);
    box->SetTextW(shown.address.data(), static_cast<int32_t>(shown.address.size()), nullptr);
    box->SetSecondTextW(shown.coordinates.data(), static_cast<int32_t>(shown.coordinates.size()));
    box->Invalidate();
    return shown;
}

TextLabel* FpTitleLabel(Page* page) {
    const int32_t W = page->width();
    // A width of 800 is the break between the large and the small layout on these pages. Here it
    // gives a title 788 wide from x 6 on an 800 pixel screen, and one 470 wide from x 5 on a 480
    // pixel screen.
    const bool wide = W >= 800;
    const int32_t fontSize = wide ? 24 : 14;
    auto* label = new TextLabel(page, wide ? 6 : 5, wide ? 6 : 5, W - (wide ? 12 : 10), wide ? 50 : 33,
                                GetTextB(kFpTitleTextB) != nullptr ? GetTextB(kFpTitleTextB) : "");
    label->SetFont("VERA_SANS_B", fontSize, fontSize);
    label->textColour = kBlack565;
    label->backgroundColour = kWhite565;
    label->Show();
    return label;
}

InfoLabel* FpAddressBox(Page* page, int32_t y, int32_t height) {
    const int32_t W = page->width();
    const int32_t fontSize = W >= 800 ? 24 : 14;
    // The box keeps 20 pixels free on either side, so a 480 pixel page gets one 440 wide.
    auto* box = new InfoLabel(page, 20, y, W - 40, height, "");
    box->SetFont("VERA_SANS_B", fontSize, fontSize);
    box->textColour = kBlack565;
    box->furtherColour = kGrey565;
    box->backgroundColour = kWhite565;
    box->Show();
    return box;
}

ImageButton* FpButton(Page* page, int32_t x, int32_t y, int32_t w, int32_t h, int32_t text, EventHandlerFn handler) {
    const int32_t fontSize = page->width() >= 800 ? 24 : 14;
    ImageButton* b = MakeStandardButton(page, x, y, w, h, kFpButtonFrameStyle, fontSize);
    b->SetText(DestText(text), nullptr);
    // The page itself is the handler's user pointer, which is what the small functions below cast
    // back. A null handler leaves a button that shows but has no click handler from here.
    if (handler != nullptr) b->AddEventHandler("clicked", page, handler, 0);
    b->Show();
    page->AddChild(b);
    return b;
}

// The bottom row left of the close button: each button (text, handler) of
// the row's share, 1 pixel apart from x 1; null where a text is 0.
template <size_t N>
std::array<ImageButton*, N> FpBottomRow(Page* page, const std::array<std::pair<int32_t, EventHandlerFn>, N>& slots) {
    std::array<ImageButton*, N> out{};
    // Only slots with a text are counted, so the buttons that remain share the whole width between
    // them.
    const int32_t n = static_cast<int32_t>(
        std::count_if(slots.begin(), slots.end(), [](const auto& s) { return s.first != 0; }));
    // Leaving here also keeps the division by n below from ever seeing zero.
    if (n == 0) return out;
    const int32_t W = page->width(), H = page->height();
    int32_t closeWidth = 0, closeHeight = 0;
    GetImageSize(gMenuImageSet, kFpCloseFrame, closeWidth, closeHeight);
    const int32_t rowHeight = gUiRowHeight(H);
    // One pixel goes before each button and one after the last. With W 480, a close button 60 wide
    // and two slots, each is (480 - 60 - 3) / 2 = 208, at x 1 and x 210; the second ends before
    // 418 and the close button's share starts at 420.
    const int32_t each = (W - closeWidth - (n + 1)) / n;
    int32_t x = 1;
    for (size_t i = 0; i < N; ++i) {
        // A skipped slot keeps its null entry and takes no space, so callers can read their
        // buttons by fixed index whether or not an optional one exists.
        if (slots[i].first == 0) continue;
        out[i] = FpButton(page, x, H - rowHeight, each, rowHeight, slots[i].first, slots[i].second);
        x += each + 1;
    }
    return out;
}

// A message box or the map closed: the page shows again.
int32_t FpShowAgainHook(void* page, const WndMsg&, intptr_t) {
    static_cast<Widget*>(page)->Show();
    return 0;
}

// Callers may arrive with the busy state on. It is lifted here so that their failure branches can
// simply return; the page stays hidden until the box is destroyed and the hook shows it.
void FpShowMessage(Page* page, int32_t textId) {
    DestBusy(false);
    page->Hide();
    ShowMessageBox(textId, MSG_DESTROY, page, &FpShowAgainHook);
}

// The keyboard page for a name: title GetTextB 1, the current name.
TextKeyboardPage* FpOpenKeyboard(std::u16string_view current, void* user, MessageHookFn closed) {
    const char* title = GetTextB(kFpKeyboardTitleTextB);
    auto* keyboard = new TextKeyboardPage(nullptr, title != nullptr ? title : "", current.data(),
                                          static_cast<int32_t>(current.size()));
    keyboard->Show();
    // The hook carries the keyboard itself as its extra value, because the typed text and the
    // closedByUser flag are read from it while it is being destroyed. The user pointer is the page
    // that opened it.
    keyboard->AddMessageHook(MSG_DESTROY, user, closed, reinterpret_cast<intptr_t>(keyboard));
    return keyboard;
}

// Opens the browse map in pick mode over a hidden page. The caller's binding goes into the map's
// arguments, so a pick is reported straight to the receiver and not through this page. If the map
// closes, the destroy hook brings the page back.
CtrlHostPage* FpOpenMap(Page* page, MapPoint point, int32_t pickKind, const ResultBinding& binding) {
    DestBusy(true);
    page->Hide();
    MapBrowseArgs args;
    args.mode = kBrowseModePick;
    args.pickKind = pickKind;
    args.centre = point;
    args.scale = kFpMapScale;
    args.resultUser = binding.user;
    args.resultCallback = binding.callback;
    args.resultExtra = binding.extra;
    auto* host = new CtrlHostPage(nullptr, args);
    host->Show();
    host->AddMessageHook(MSG_DESTROY, page, &FpShowAgainHook, 0);
    DestBusy(false);
    return host;
}

ResultBinding FpBindingOf(const BrowsePageRequest& b) {
    return ResultBinding{b.resultUser, b.resultCallback, b.resultExtra};
}

// The toolkit hands back an untyped pointer that was registered as a Page or as the concrete page,
// and these helpers cast it straight to the concrete class. That relies on the Page part staying
// at the start of every page object, so a new base class must not be placed before it.
HomeOfficePage* FpHome(void* user) { return static_cast<HomeOfficePage*>(user); }

void FpOnHomeSave(void* user, const char*, void*, intptr_t) { FpHome(user)->OnSave(); }
void FpOnHomeChoose(void* user, const char*, void*, intptr_t) { FpHome(user)->OnChoose(); }
void FpOnHomeDelete(void* user, const char*, void*, intptr_t) { FpHome(user)->OnDelete(); }
// The stored entry's avoidances, read again for every Go: a closed attempt
// (and a closed location source) drops the avoid mask, and the entry's own
// must not go with it.
uint16_t FpStoredAvoidMask(int32_t selector) {
    FavPlace entry;
    if (pgFavouriteMgr == nullptr) return 0;
    if (selector == HomeOfficePage::kHome) {
        pgFavouriteMgr->GetHome(&entry);
    } else {
        pgFavouriteMgr->GetOffice(&entry);
    }
    // The entry stores one byte of avoidances, which belongs in the high byte of the route's mask:
    // 0x12 becomes 0x1200. An entry that is not valid gives 0, meaning no avoidances.
    return entry.valid != 0 ? static_cast<uint16_t>(entry.avoidByte << 8) : 0;
}

void FpOnHomeGo(void* user, const char*, void*, intptr_t) {
    HomeOfficePage* page = FpHome(user);
    // The mask is put back before OnGoClicked runs, and a flow that is still busy is left alone so
    // that a second tap does not alter the attempt under way.
    if (page->flow() != nullptr && !page->flow()->busy())
        page->flow()->state().avoidMask = FpStoredAvoidMask(page->entrySelector);
    page->OnGoClicked();
}
void FpOnOptions(void* user, const char*, void*, intptr_t) {
    static_cast<LocationDetailPage*>(user)->OnOptionsClicked();
}

// The location source closed: the avoidances chosen for the old position
// go, and the page shows again.
int32_t FpOnSourceClosed(void* user, const WndMsg&, intptr_t) {
    // Also called directly by OnChoose when the source page could not be made, so it must not rely
    // on the message or the extra value.
    HomeOfficePage* page = FpHome(user);
    if (page->flow() != nullptr) page->flow()->state().avoidMask = 0;
    page->Show();
    return 0;
}

// A new position was stored down the chain: the chain closes, this page
// with it.
void FpOnNewPositionStored(void* user, const char*, void*, intptr_t) {
    // The mark is copied first because the loop pops this page too. OnChoose counted this page in
    // the mark: with mark 4 and six pages open, pages 6, 5 and 4 go and three remain. The test
    // against zero ends the loop on an empty stack whatever the mark is.
    const int32_t mark = FpHome(user)->pageMark;
    while (GetPageCount() >= mark && GetPageCount() > 0) PopPage();
}

int32_t FpOnDeleteAnswer(void* user, const WndMsg&, intptr_t boxValue) {
    HomeOfficePage* page = FpHome(user);
    const auto* box = reinterpret_cast<MessageBoxPage*>(boxValue);
    // Only result 1 deletes. Any other answer, a missing box or a missing store leaves the entry
    // as it is and shows the page again, which OnDelete had hidden.
    if (box == nullptr || box->result != 1 || pgFavouriteMgr == nullptr) {
        page->Show();
        return 0;
    }
    // Home and office are fixed slots, so deleting one means writing a default-constructed place
    // over it; there is no list entry to remove.
    const FavPlace empty;
    if (page->entrySelector == HomeOfficePage::kHome) {
        pgFavouriteMgr->SetHome(empty);
    } else {
        pgFavouriteMgr->SetOffice(empty);
    }
    pgFavouriteMgr->Save();
    // A list that shows the entry lists it no more.
    page->changed = 1;
    // Destroying comes last, after the changed mark is set, since the page is not to be used once
    // it is destroyed.
    page->Destroy();
    return 0;
}

FavouriteEditPage* FpEdit(void* user) { return static_cast<FavouriteEditPage*>(user); }
void FpOnRename(void* user, const char*, void*, intptr_t) { FpEdit(user)->OnRename(); }
void FpOnEditDelete(void* user, const char*, void*, intptr_t) { FpEdit(user)->OnDelete(); }
void FpOnRecentDelete(void* user, const char*, void*, intptr_t) { static_cast<RecentEditPage*>(user)->OnDelete(); }

// The rename was confirmed: the page closes and the store's readers learn
// of the change.
int32_t FpOnRenamedShown(void* user, const WndMsg&, intptr_t) {
    FavouriteEditPage* page = FpEdit(user);
    // The window id has to be read before the event: afterwards the page may be gone, and
    // FpStillStands needs the id from the time when the page was surely alive.
    const uint16_t window = page->windowId();
    page->FireEvent(kFavSelectedEvent, nullptr);
    if (FpStillStands(page, window)) page->Destroy();
    return 0;
}

PositionDetailPage* FpDetail(void* user) { return static_cast<PositionDetailPage*>(user); }
void FpOnSelect(void* user, const char*, void*, intptr_t) { FpDetail(user)->OnSelect(); }
void FpOnDetailMap(void* user, const char*, void*, intptr_t) { FpDetail(user)->OnMap(); }

PoiPositionPage* FpPoi(void* user) { return static_cast<PoiPositionPage*>(user); }
void FpOnPoiKeyboard(void* user, const char*, void*, intptr_t) { FpPoi(user)->OnKeyboard(); }
void FpOnPoiSave(void* user, const char*, void*, intptr_t) { FpPoi(user)->OnSaveClicked(); }
void FpOnPoiMap(void* user, const char*, void*, intptr_t) { FpPoi(user)->OnMap(); }

// Stored: the receiver learns of it, then the page closes unless the
// receiver has closed the chain already.
void FpReportStored(Page* page) {
    // Callers must treat this as their last use of the page, because on return it has been closed
    // either by the receiver or here.
    const uint16_t window = page->windowId();
    page->FireEvent(kFavSelectedEvent, nullptr);
    if (FpStillStands(page, window)) page->Destroy();
}

int32_t FpOnPoiKeyboardClosed(void* user, const WndMsg&, intptr_t keyboardValue) {
    PoiPositionPage* page = FpPoi(user);
    const auto* keyboard = reinterpret_cast<TextKeyboardPage*>(keyboardValue);
    // Closing the keyboard without confirming, or confirming an empty text, stores nothing and
    // returns to the page.
    if (keyboard == nullptr || keyboard->closedByUser || keyboard->resultLength == 0) {
        page->Show();
        return 0;
    }
    DestBusy(true);
    // The typed name goes straight into the store without passing through the name button, so a
    // confirmed name is saved at once and no tap on the save button is needed.
    const bool stored = page->OnSave(keyboard->resultText, keyboard->resultLength);
    DestBusy(false);
    if (stored) {
        // OnSave fails for two reasons. A missing store shows no message, so the page, hidden
        // since the keyboard opened, has to be shown from here.
        FpReportStored(page);
    } else if (pgFavouriteMgr == nullptr) {
        page->Show();
    }
    // Otherwise the full store's message is up and shows the page again.
    return 0;
}

// ---- Page makers ------------------------------------------------------------------------

// The main menu's home or office (args: mode, home 1 / office 0, x, y, name
// id, region code): mode 0 shows the stored entry, mode 1 edits it. The
// entry's name, house number and side come from the store.
Page* FpMakeHomeOfficeFromMenu(const PageRequest& request) {
    // Fewer than five arguments cannot describe an entry, so no page is made and the caller gets
    // null.
    if (request.argCount < 5) return nullptr;
    const int32_t mode = request.args[0];
    // Any value but 1 means the office, so a wrong selector still opens a page.
    const int32_t selector = request.args[1] == 1 ? HomeOfficePage::kHome : HomeOfficePage::kOffice;
    const MapPoint point{request.args[2], request.args[3]};
    const int32_t nameId = request.args[4];
    FavPlace entry;
    if (pgFavouriteMgr != nullptr) {
        if (selector == HomeOfficePage::kHome) {
            pgFavouriteMgr->GetHome(&entry);
        } else {
            pgFavouriteMgr->GetOffice(&entry);
        }
    }
    LinkRef link;
    // The menu passes no link, so the road is found from the point. The request from the browse
    // map brings its own link and needs no snapping.
    SnapPointToRoad(point, &link);
    const std::u16string name(entry.name.View());
    // Any mode but 0 counts as editing. The empty binding matters as well: it makes Build offer
    // choose and delete instead of the store button.
    return new HomeOfficePage(nullptr, mode == 0 ? 0 : 1, selector, name.data(), static_cast<int32_t>(name.size()),
                              point, link, nameId, entry.houseNumber.data(), entry.houseNumberLen,
                              entry.roadSide, ResultBinding{});
}

Page* FpMakeHomeOffice(const PageRequest& request) {
    // The type held in the request's data tells the two openers apart: the browse map sends a
    // BrowsePageRequest, and anything else is read as the menu's plain arguments.
    if (const auto* b = std::any_cast<BrowsePageRequest>(&request.data)) {
        const std::u16string title = Utf8ToUtf16String(b->title);
        // Only sides 1 and 2 are taken over; any other value, such as 0 or 7, becomes
        // kRoadSideEither before it can reach the store.
        const uint8_t side = b->side == 1 || b->side == 2 ? b->side : kRoadSideEither;
        const ResultBinding binding = FpBindingOf(*b);
        // Mode 1 makes this a page for a newly picked point, so it gets no Go button. An empty
        // title is passed as null, and no house number is known for a map pick.
        auto* page = new HomeOfficePage(nullptr, 1, b->flag ? HomeOfficePage::kHome : HomeOfficePage::kOffice,
                                        title.empty() ? nullptr : title.data(), static_cast<int32_t>(title.size()),
                                        b->point, b->link, b->nameId, nullptr, 0, side, binding);
        // The browse control's opener shows the page but binds nothing.
        binding.BindTo(page, kFavSelectedEvent);
        return page;
    }
    return FpMakeHomeOfficeFromMenu(request);
}

Page* FpMakePositionDetail(const PageRequest& request) {
    const auto* b = std::any_cast<BrowsePageRequest>(&request.data);
    if (b == nullptr) return nullptr;
    const std::u16string title = Utf8ToUtf16String(b->title);
    const ResultBinding binding = FpBindingOf(*b);
    // From the browse map: picking on the map again is what closing does.
    auto* page = new PositionDetailPage(nullptr, false, b->flag ? 1 : 0, b->point, b->link, b->nameId,
                                        title.empty() ? nullptr : title.data(), static_cast<int32_t>(title.size()),
                                        nullptr, 0, binding);
    // The constructor uses the title only as the position's name. Setting it here also puts it in
    // the title label and raises titleSet, which OnSelect passes on when it shortens the record's
    // name.
    if (!title.empty()) page->SetTitleText(title.data(), static_cast<int32_t>(title.size()));
    binding.BindTo(page, kPosSelectedEvent);
    return page;
}

Page* FpMakePoiPosition(const PageRequest& request) {
    const auto* b = std::any_cast<BrowsePageRequest>(&request.data);
    if (b == nullptr) return nullptr;
    const std::u16string title = Utf8ToUtf16String(b->title);
    // Home and office keep their kinds 1 and 2; every other pick kind, such as 7, is stored as a
    // new memo.
    const int32_t kind = b->pickKind == kFpPickHome || b->pickKind == kFpPickOffice ? b->pickKind : kFpNewMemo;
    const uint8_t side = b->side == 1 || b->side == 2 ? b->side : kRoadSideEither;
    const ResultBinding binding = FpBindingOf(*b);
    auto* page = new PoiPositionPage(nullptr, false, kind, b->point, b->link, b->nameId,
                                     title.empty() ? nullptr : title.data(), static_cast<int32_t>(title.size()),
                                     nullptr, 0, side, binding);
    binding.BindTo(page, kFavSelectedEvent);
    return page;
}

}  // namespace favourite_pages
}  // namespace

using namespace favourite_pages;

// ---- HomeOfficePage --------------------------------------------------------------------

HomeOfficePage::HomeOfficePage(Widget* parent, int32_t givenPositionIn, int32_t entrySelectorIn, const char16_t* name,
                               int32_t nameLength, MapPoint pointIn, LinkRef link, int32_t nameIdIn,
                               const char* houseNumberIn, int32_t houseNumberLengthIn, uint8_t roadSideIn,
                               const ResultBinding& bindingIn)
    : LocationDetailPage(parent, -1, pointIn, houseNumberIn, houseNumberLengthIn, roadSideIn),
      givenPosition(givenPositionIn),
      entrySelector(entrySelectorIn),
      binding(bindingIn) {
    pageClass_ = kFpHomeOfficeClass;
    // Build reads givenPosition and binding, which the initialiser list has set by now, and
    // creates the title label and address box that the rest of the constructor fills.
    Build();
    const bool home = entrySelector == kHome;
    const std::u16string title = DestTextB(home ? kFpHomeTitleTextB : kFpOfficeTitleTextB);
    titleLabel->SetTextW(title.data(), static_cast<int32_t>(title.size()), nullptr);

    // Applies only to a page that shows the stored entry. A page opened for a new position must
    // not take over the old entry's options or its point.
    if (givenPosition == 0 && pgFavouriteMgr != nullptr) {
        // The stored entry's own route options and avoidances go with every
        // route to it; the start is found afresh.
        FavPlace entry;
        if (home) {
            pgFavouriteMgr->GetHome(&entry);
        } else {
            pgFavouriteMgr->GetOffice(&entry);
        }
        if (entry.valid != 0) {
            routeOptions = entry.routeOptions;
            // The stored position replaces the point that was passed in, so the route leads to
            // what the store holds now even if the opener's copy was older.
            point = entry.position;
            EnsureFlow()->state().avoidMask = FpStoredAvoidMask(entrySelector);
        }
    }
    startResolved = 0;
    startCount = 0;
    startPercents = {50, 50};
    optionD = 0;
    viaFlag = 0;
    // Go snaps the point again, as the openers did to find this road.
    nameId = nameIdIn;
    destLink = link;
    ShowAddress(name, nameLength, givenPosition != 0);
}

// Two independent choices shape the page. givenPosition decides whether Go and options appear, and
// the binding decides the bottom row: store for a receiver that waits for a result, choose and
// delete when there is none.
void HomeOfficePage::Build() {
    const int32_t W = width();
    const int32_t H = height();
    const bool wide = W >= 800;
    titleLabel = FpTitleLabel(this);
    const int32_t boxY = wide ? 58 : 41;
    const int32_t boxHeight = wide ? 150 : (H == 272 ? 90 : 100);
    addressBox = FpAddressBox(this, boxY, boxHeight);

    if (givenPosition == 0) {
        const int32_t w = wide ? 150 : 90;
        const int32_t h = wide ? 80 : 49;
        // The table values for 800 and 320 differ slightly from true centring, which would give
        // 225 and 45. At 480 the table and the formula agree: (480 - 2 * 90 - 50) / 2 = 125. Other
        // widths use the formula, for example 205 at 640.
        const int32_t x = W == 800 ? 212 : W == 480 ? 125 : W == 320 ? 40 : (W - 2 * w - 50) / 2;
        // On a 480 by 272 screen the row starts at 41 + 90 + 15 = 146 and ends before 195. At
        // height 240 the box is 10 pixels taller and the gap shrinks to 4, so the row starts at
        // 145, almost the same place.
        const int32_t y = boxY + boxHeight + (wide ? 30 : (H >= 241 ? 15 : 4));
        goButton =
            FpButton(this, x, y, w, h, VehicleProfileCheck::ModeOn() ? kFpGoTruckText : kFpGoText, &FpOnHomeGo);
        optionsButton = FpButton(this, x + w + 50, y, w, h, kFpOptionsText, &FpOnOptions);
    }
    if (!binding.empty()) {
        saveButton = FpBottomRow<1>(this, {{{kFpStoreText, &FpOnHomeSave}}})[0];
    } else {
        const auto row = FpBottomRow<2>(this, {{{kFpChooseText, &FpOnHomeChoose}, {kFpDeleteText, &FpOnHomeDelete}}});
        chooseButton = row[0];
        deleteButton = row[1];
    }
}

void HomeOfficePage::OnSave() {
    if (pgFavouriteMgr == nullptr) return;
    DestBusy(true);
    // The entry is named after the text the address box shows at this moment; FpMakePlace cuts it
    // to the stored length.
    const std::u16string_view name = addressBox != nullptr ? std::u16string_view(addressBox->text()) : u"";
    const FavPlace place = FpMakePlace(point, name, houseNumber, houseNumberLength, roadSide);
    if (entrySelector == kHome) {
        pgFavouriteMgr->SetHome(place);
    } else {
        pgFavouriteMgr->SetOffice(place);
    }
    // Saving comes before the event, so a receiver that reads the store finds the new entry
    // already written.
    pgFavouriteMgr->Save();
    // The receiver closes the chain, this page with it.
    FireEvent(kFavSelectedEvent, nullptr);
    // This may run after the page has been closed, which is why it uses no member.
    DestBusy(false);
}

void HomeOfficePage::OnChoose() {
    DestBusy(true);
    // Taken before the source page opens, so the count ends with this page and
    // FpOnNewPositionStored knows how far to pop.
    pageMark = GetPageCount();
    Hide();
    PageRequest request;
    request.target = kFpLocationSource;
    request.args[0] = entrySelector == kHome ? kFpPickHome : kFpPickOffice;
    request.argCount = 1;
    request.owner = this;
    request.opener = pageClass_;
    // The binding travels inside the request, so pages opened further down the chain can report to
    // this page as well. The event handler added at the end covers an event fired by the source
    // page itself.
    request.data = ResultBinding{this, &FpOnNewPositionStored, 0};
    Page* page = MakePage(request);
    DestBusy(false);
    // With no page there will be no destroy message, so the close handler is called by hand;
    // otherwise this page would stay hidden.
    if (page == nullptr) {
        FpOnSourceClosed(this, WndMsg{}, 0);
        return;
    }
    page->Show();
    page->AddMessageHook(MSG_DESTROY, this, &FpOnSourceClosed, 0);
    page->AddEventHandler(kFavSelectedEvent, this, &FpOnNewPositionStored, 0);
}

// Nothing is deleted yet. The question box covers the hidden page, and FpOnDeleteAnswer acts on
// its result once the box is destroyed.
void HomeOfficePage::OnDelete() {
    Hide();
    ShowMessageBoxEx(entrySelector == kHome ? kFpDeleteHomeQuestion : kFpDeleteOfficeQuestion, kFpTwoButtonStyle, 0,
                     gMessageBoxWidth, MSG_DESTROY, this, &FpOnDeleteAnswer);
}

// ---- FavouriteEditPage -------------------------------------------------------------------

FavouriteEditPage::FavouriteEditPage(Widget* parent, int32_t memoIndex, const char16_t* name, int32_t nameLength,
                                     MapPoint pointIn, const char* houseNumberIn, int32_t houseNumberLengthIn,
                                     uint8_t roadSideIn)
    : LocationDetailPage(parent, memoIndex, pointIn, houseNumberIn, houseNumberLengthIn, roadSideIn) {
    pageClass_ = kFpFavouriteEditClass;
    // The layout has to exist before the title and the buttons are used below. The null checks
    // allow for a layout without one of the buttons.
    BuildLayout(false, true, true, false, false);
    // The memo's name is the title, even an empty one.
    titleSet = 1;
    // With an empty name the label keeps the text it was built with, and that text is then what
    // the rename keyboard starts from.
    if (name != nullptr && nameLength > 0) titleLabel->SetTextW(name, nameLength, nullptr);
    if (button51 != nullptr) button51->AddEventHandler("clicked", this, &FpOnRename, 0);
    if (button49 != nullptr) button49->AddEventHandler("clicked", this, &FpOnEditDelete, 0);
    ShowAddress(nullptr, 0, true);
}

void FavouriteEditPage::OnRename() {
    Hide();
    // The lambda captures nothing, so it can serve as a plain hook function; the page reaches it
    // through the user pointer.
    FpOpenKeyboard(titleLabel->text(), this, [](void* user, const WndMsg&, intptr_t keyboardValue) -> int32_t {
        FavouriteEditPage* page = FpEdit(user);
        const auto* keyboard = reinterpret_cast<TextKeyboardPage*>(keyboardValue);
        if (keyboard == nullptr || keyboard->closedByUser || keyboard->resultLength == 0) {
            page->Show();
            return 0;
        }
        const std::u16string_view typed(keyboard->resultText, keyboard->resultLength);
        // The memo is looked up again because the list may have changed while the keyboard was
        // open. The pointer is used only for the kind, and before ReplaceMemo changes the list.
        const PosMemo* old = pgFavouriteMgr != nullptr ? pgFavouriteMgr->GetMemo(page->entryIndex) : nullptr;
        if (old == nullptr) {
            // The list changed under the page: nothing is renamed.
            FpShowMessage(page, kFpStaleEntryMessage);
            return 0;
        }
        PosMemo memo;
        // A rename keeps the memo's icon.
        memo.kind = old->kind;
        memo.position = page->point;
        memo.name = FpShortName(typed, page->titleSet != 0);
        memo.houseNumberLen = page->houseNumberLength;
        std::memcpy(memo.houseNumber.data(), page->houseNumber.data(), page->houseNumberLength);
        memo.roadSide = page->roadSide;
        // A result of 0 means nothing was replaced, so the store is not saved and the stale entry
        // message is shown instead.
        if (pgFavouriteMgr->ReplaceMemo(page->entryIndex, memo) == 0) {
            FpShowMessage(page, kFpStaleEntryMessage);
            return 0;
        }
        pgFavouriteMgr->Save();
        // The title takes the shortened name and not the typed one, so the page agrees with the
        // store: 35 typed units show as at most 30.
        page->titleLabel->SetTextW(memo.name.units.data(), static_cast<int32_t>(memo.name.Length()), nullptr);
        // The page stays hidden under this message; closing it fires the event and then closes the
        // page, so the page does not show again here.
        ShowMessageBox(kFpRenamedMessage, MSG_DESTROY, page, &FpOnRenamedShown);
        return 0;
    });
}

void FavouriteEditPage::OnDelete() {
    DestBusy(true);
    // A missing store and an index that no longer exists are handled alike. FpShowMessage ends the
    // busy state, so this branch returns without doing so itself.
    if (pgFavouriteMgr == nullptr || pgFavouriteMgr->RemoveMemo(entryIndex) == 0) {
        FpShowMessage(this, kFpStaleEntryMessage);
        return;
    }
    pgFavouriteMgr->Save();
    changed = 1;
    DestBusy(false);
    Destroy();
}

// ---- RecentEditPage ----------------------------------------------------------------------

RecentEditPage::RecentEditPage(Widget* parent, int32_t recentIndex, const char16_t* name, int32_t nameLength,
                               MapPoint pointIn, const char* houseNumberIn, int32_t houseNumberLengthIn,
                               int32_t nameIdIn)
    : LocationDetailPage(parent, recentIndex, pointIn, houseNumberIn, houseNumberLengthIn, kRoadSideEither) {
    pageClass_ = kFpRecentEditClass;
    nameId = nameIdIn;
    // The second flag is off here and on for favourites, and no rename handler is attached: this
    // constructor wires up deletion only.
    BuildLayout(false, false, true, false, false);
    if (button49 != nullptr) button49->AddEventHandler("clicked", this, &FpOnRecentDelete, 0);
    ShowAddress(name, nameLength, true);
}

void RecentEditPage::OnDelete() {
    DestBusy(true);
    // The list is fetched when it is needed and belongs to the route services, so the page neither
    // keeps nor frees it. The entry goes by its position in the list, and a position that has gone
    // out of range ends in the stale entry message.
    RecentDestList* list = GetRoutePageServices().recentDest;
    if (list == nullptr || !list->RemoveAt(entryIndex)) {
        FpShowMessage(this, kFpStaleEntryMessage);
        return;
    }
    list->Save();
    changed = 1;
    DestBusy(false);
    Destroy();
}

// ---- PositionDetailPage ------------------------------------------------------------------

PositionDetailPage::PositionDetailPage(Widget* parent, bool withMapButton, uint8_t selectionKindIn, MapPoint pointIn,
                                       LinkRef linkIn, int32_t nameIdIn, const char16_t* nameIn,
                                       int32_t nameLength, const char* houseNumberIn, int32_t houseNumberLengthIn,
                                       const ResultBinding& bindingIn)
    : Page(parent, true, true),
      selectionKind(selectionKindIn),
      point(pointIn),
      link(linkIn),
      nameId(nameIdIn),
      binding(bindingIn) {
    // The length is kept in a byte: a longer name is cut, not wrapped.
    if (nameIn != nullptr && nameLength > 0) {
        // Wrapped into a byte, a name of 260 units would count as 4; cut, it keeps at most its
        // first 255.
        name = CutUtf16(std::u16string_view(nameIn, static_cast<size_t>(nameLength)), UINT8_MAX);
    }
    houseNumberLength = FpCopyHouseNumber(houseNumberIn, houseNumberLengthIn, &houseNumber);

    const int32_t W = width();
    const bool wide = W >= 800;
    titleLabel = FpTitleLabel(this);
    addressBox = FpAddressBox(this, wide ? 67 : 50, wide ? 200 : 100);
    // Without the map button its text is 0, so the select button takes the whole row and mapButton
    // stays null.
    const auto row = FpBottomRow<2>(this, {{{kFpSelectText, &FpOnSelect}, {withMapButton ? kFpMapText : 0,
                                                                            &FpOnDetailMap}}});
    selectButton = row[0];
    mapButton = row[1];
    // Filling comes last because it needs the labels, the name and the house number.
    Fill();
}

// Null or empty text changes nothing, and titleSet stays as it was. The position is reported a
// second time because the constructor's report still carried the default title.
void PositionDetailPage::SetTitleText(const char16_t* text, int32_t length) {
    if (text == nullptr || length <= 0 || titleLabel == nullptr) return;
    titleLabel->SetTextW(text, length, nullptr);
    titleLabel->Invalidate();
    titleSet = 1;
    FpReport(titleLabel->text(), addressBox->text(), point, link, nameId);
}

void PositionDetailPage::Fill() {
    const FpShown shown =
        FpShowAddress(addressBox, point, link, nameId, name, std::string_view(houseNumber.data(), houseNumberLength));
    // The id found by the lookup is kept, so a record sent by OnSelect names the same road the
    // page shows.
    nameId = shown.nameId;
    displayName = CutUtf16(shown.displayName, kMaxNameUnits);
    FpReport(titleLabel->text(), addressBox->text(), point, link, nameId);
}

// The same event carries one of two payloads: a PositionRecord when selectionKind is 1, else a
// list with the single link. A receiver has to expect the type that belongs to the kind it asked
// for.
void PositionDetailPage::OnSelect() {
    DestBusy(true);
    if (selectionKind == 1) {
        PositionRecord record;
        record.x = point.x;
        record.y = point.y;
        record.nameId = nameId;
        record.link = link;
        record.name = FpShortName(displayName, titleSet != 0);
        record.houseNumberLength = houseNumberLength;
        std::memcpy(record.houseNumber.data(), houseNumber.data(), houseNumberLength);
        // The payload is a local object in both branches. It lives only while the event is being
        // delivered, so a receiver must copy what it wants to keep.
        FireEvent(kPosSelectedEvent, &record);
    } else {
        LinkRefList links;
        links.Assign(1, &link);
        FireEvent(kPosSelectedEvent, &links);
    }
    // The receiver closes the chain; the page does not touch itself again.
    DestBusy(false);
}

void PositionDetailPage::OnMap() {
    // The pick kind follows selectionKind, so the receiver gets the same sort of result from the
    // map as from the select button.
    FpOpenMap(this, point, selectionKind == 1 ? kFpPickRecord : kFpPickPlain, binding);
}

// ---- PoiPositionPage ---------------------------------------------------------------------

PoiPositionPage::PoiPositionPage(Widget* parent, bool withMapButton, int32_t storageKindIn, MapPoint pointIn,
                                 LinkRef linkIn, int32_t nameIdIn, const char16_t* nameIn, int32_t nameLength,
                                 const char* houseNumberIn, int32_t houseNumberLengthIn, uint8_t roadSideIn,
                                 const ResultBinding& bindingIn)
    : Page(parent, true, true),
      storageKind(storageKindIn),
      point(pointIn),
      link(linkIn),
      nameId(nameIdIn),
      roadSide(roadSideIn),
      binding(bindingIn) {
    if (nameIn != nullptr && nameLength > 0) {
        name = CutUtf16(std::u16string_view(nameIn, static_cast<size_t>(nameLength)), kMaxNameUnits);
    }
    houseNumberLength = FpCopyHouseNumber(houseNumberIn, houseNumberLengthIn, &houseNumber);

    const int32_t W = width();
    const int32_t H = height();
    const bool wide = W >= 800;
    // The label is not kept, because its text stays fixed on this page; the position's name is
    // shown on the name button instead.
    FpTitleLabel(this);
    addressBox = FpAddressBox(this, wide ? 67 : 50, wide ? 200 : 100);

    int32_t nameWidth = 0, nameHeight = 0;
    GetImageSize(gMenuImageSet, kFpNameFrame, &nameWidth, &nameHeight);
    int32_t keyX, keyY, keyW, keyH, nameX, nameW;
    // The wide layout puts the name at 150 + 150 + 4 = 304, ending at 654. In the small layout the
    // pair is centred: at 480 the key starts at (480 - 294) / 2 = 93 and the name at 183, and at
    // 320 they start at 13 and 103.
    if (wide) {
        keyX = 150, keyY = 287, keyW = 150, keyH = 84;
        nameX = keyX + keyW + 4, nameW = 350;
    } else {
        keyW = 90, keyH = 49, nameW = 204;
        keyX = (W - (keyW + nameW)) / 2;
        keyY = H >= 272 ? 165 : 145;
        nameX = keyX + keyW;
    }
    keyboardButton = FpButton(this, keyX, keyY, keyW, keyH, kFpKeyboardText, &FpOnPoiKeyboard);
    const int32_t fontSize = wide ? 24 : 14;
    // The button takes the height of its frame image; if no height is reported, it falls back to
    // that of the keyboard button so that it does not collapse.
    nameButton = new ImageButton(this, nameX, keyY, nameW, nameHeight > 0 ? nameHeight : keyH, gMenuImageSet, 0, true);
    // All four images are the same frame, so the button looks like a plain text field, yet a tap
    // on it opens the keyboard too.
    nameButton->SetImages(kFpNameFrame, kFpNameFrame, kFpNameFrame, kFpNameFrame);
    nameButton->SetFont("VERA_SANS_N", fontSize, fontSize);
    for (uint16_t& c : nameButton->captionColours) c = kBlack565;
    nameButton->backgroundColour = kWhite565;
    nameButton->AddEventHandler("clicked", this, &FpOnPoiKeyboard, 0);
    nameButton->Show();
    AddChild(nameButton);

    const auto row =
        FpBottomRow<2>(this, {{{kFpSaveText, &FpOnPoiSave}, {withMapButton ? kFpMapText : 0, &FpOnPoiMap}}});
    saveButton = row[0];
    mapButton = row[1];
    Fill();
}

// Changes only the caption and not the name member. That is enough for saving, since OnSaveClicked
// stores the caption.
void PoiPositionPage::SetTitle(const char16_t* text, int32_t length) {
    if (text == nullptr || length <= 0 || nameButton == nullptr) return;
    const std::u16string_view cut = CutUtf16(std::u16string_view(text, static_cast<size_t>(length)), kMaxNameUnits);
    nameButton->SetTextW(cut.data(), static_cast<int32_t>(cut.size()), nullptr);
    nameButton->Invalidate();
    FpReport(nameButton->text(), addressBox->text(), point, link, nameId);
}

void PoiPositionPage::Fill() {
    const FpShown shown =
        FpShowAddress(addressBox, point, link, nameId, name, std::string_view(houseNumber.data(), houseNumberLength));
    nameId = shown.nameId;
    // The caption is a view into shown, which must stay alive until the button has been given the
    // text. What is put here is also what a plain save stores, even when it is the unnamed road
    // text.
    const std::u16string_view caption = CutUtf16(shown.displayName, kMaxNameUnits);
    nameButton->SetTextW(caption.data(), static_cast<int32_t>(caption.size()), nullptr);
    nameButton->Invalidate();
    FpReport(nameButton->text(), addressBox->text(), point, link, nameId);
}

void PoiPositionPage::OnKeyboard() {
    Hide();
    FpOpenKeyboard(nameButton->text(), this, &FpOnPoiKeyboardClosed);
}

void PoiPositionPage::OnSaveClicked() {
    DestBusy(true);
    // The caption is copied, so the pointer and length passed to OnSave stay valid whatever
    // happens to the button meanwhile.
    const std::u16string caption = nameButton->text();
    const bool stored = OnSave(caption.data(), static_cast<int32_t>(caption.size()));
    DestBusy(false);
    // A failed save needs nothing more here. Unlike on the keyboard's path, the page is still
    // showing, or the message for a full store has hidden it and will bring it back.
    if (stored) FpReportStored(this);
}

// Stores the position under the given name and returns true only once the store has been saved. It
// neither fires the event nor closes the page; both callers leave that to FpReportStored.
bool PoiPositionPage::OnSave(const char16_t* nameIn, int32_t nameLength) {
    if (pgFavouriteMgr == nullptr) return false;
    // A null or empty name does not stop the save; the entry is then stored without a name.
    const std::u16string_view typed =
        nameIn != nullptr && nameLength > 0 ? std::u16string_view(nameIn, static_cast<size_t>(nameLength)) : u"";
    // Home and office overwrite their single slot, so this branch has no failure to handle, while
    // adding a memo can be refused.
    if (storageKind == kFpPickHome || storageKind == kFpPickOffice) {
        const FavPlace place = FpMakePlace(point, typed, houseNumber, houseNumberLength, roadSide);
        if (storageKind == kFpPickHome) {
            pgFavouriteMgr->SetHome(place);
        } else {
            pgFavouriteMgr->SetOffice(place);
        }
    } else {
        PosMemo memo;
        memo.kind = 0;
        memo.position = point;
        memo.name = FpShortName(typed, false);
        memo.houseNumberLen = houseNumberLength;
        std::memcpy(memo.houseNumber.data(), houseNumber.data(), houseNumberLength);
        memo.roadSide = roadSide;
        // On 0 nothing was added, so the function leaves before Save and the page stays open
        // behind the message.
        if (pgFavouriteMgr->AddMemo(memo, true) == 0) {
            FpShowMessage(this, kFpMemosFullMessage);
            return false;
        }
    }
    pgFavouriteMgr->Save();
    return true;
}

void PoiPositionPage::OnMap() {
    // The picked point is stored the way this page would have stored it.
    const int32_t pick = storageKind == kFpPickHome || storageKind == kFpPickOffice ? storageKind : kFpPickMemo;
    FpOpenMap(this, point, pick, binding);
}

// Makes three of the pages reachable by name through MakePage, and has to run before anything asks
// for them. The favourite and recent edit pages get no maker here.
void RegisterFavouritePages() {
    SetPageMakerFor(kFpHomeOfficeClass, &FpMakeHomeOffice);
    SetPageMakerFor(kFpPositionDetailClass, &FpMakePositionDetail);
    SetPageMakerFor(kFpPoiPositionClass, &FpMakePoiPosition);
}

}  // namespace nav
