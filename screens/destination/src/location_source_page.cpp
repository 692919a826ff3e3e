/*
 * Builds two menus of stacked buttons, one for storing a location and one for selecting a point,
 * and opens the page behind the chosen button. A click reaches OnChoose with the button's index;
 * the menu hides itself, opens the page and shows again when that page is destroyed. The result
 * does not come back through the menu's own logic: each opened page is given a binding, either the
 * opener's callback or, when that is empty, a relay that fires the menu's own event. Both
 * constructors size the buttons through the same column helpers, and RegisterLocationMenus lets
 * both menus be opened by page request.
 */
#include "nav/screens/destination/location_source_page.h"

#include <algorithm>
#include <any>
#include <initializer_list>
#include <string>
#include <vector>

#include "nav/core/shared_state.h"
#include "nav/screens/destination/address_entry.h"
#include "nav/screens/destination/favourite_lists.h"
#include "nav/screens/destination/location_detail_page.h"
#include "nav/screens/map/browse/ctrl_host_page.h"
#include "nav/screens/map/browse/map_browse_ctrl.h"
#include "nav/screens/map/widgets/road_texts.h"
#include "nav/screens/route/route_options_page.h"
#include "nav/screens/route/route_services.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/toolkit.h"

namespace nav {

namespace {
namespace location_menus {

constexpr const char* kBold = "VERA_SANS_B";
constexpr const char* kAddressEntryTarget = "AddressEntryScreen";
constexpr const char* kAddressEntryAltTarget = "AddressEntryAltScreen";
constexpr const char* kLocationFormTarget = "LocationFormScreen";
constexpr const char* kRecentTarget = "RecentDestPage";
constexpr const char* kFavouritesTarget = "FavouritesPage";
constexpr const char* kPickTarget = "PickPositionPage";

// Captions (GetText): address, postcode, location, recent destinations,
// map; favourites for the select menu.
constexpr int32_t kCaptionTexts[5] = {26, 27, 132, 28, 29};
// Added as a fifth caption only when the selection kind is 1.
constexpr int32_t kFavouritesText = 9;

constexpr int32_t kButtonFrame = 196;
constexpr int32_t kButtonPressedFrame = 204;
constexpr int32_t kButtonGap = 8;
// The last button of the store menu leaves room for the close button.
constexpr int32_t kNarrowLastCut = 45;
// The screen edge the widened column keeps clear of, both sides together.
constexpr int32_t kColumnMargin = 16;

// The form's first argument. In store mode the storage kind follows and the last argument is 0; in
// select mode the middle one is 0 and the selection kind comes last.
constexpr int32_t kLocationFormStoreMode = 2;
constexpr int32_t kLocationFormSelectMode = 3;
constexpr int32_t kPickAddressMode = 4;
constexpr int32_t kPickPostcodeMode = 5;
// Stands in for a missing storage kind in a page request, and for any kind other than 1 or 2 when
// the map is opened.
constexpr int32_t kStoreNewMemo = 3;
constexpr uint32_t kMapScale = 10000;

// Geometry shared by all buttons of one menu. BaseColumn sets x, width and the starting font size,
// the constructor sets height and firstY, and FitColumn may then change x and width.
struct Column {
    int32_t x = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t firstY = 0;
    int32_t size = 0;
};

// x, width, font by the screen width; the caller sets height and first y.
Column BaseColumn(int32_t screenW) {
    Column c;
    // The two wider layouts are centred at exactly 800 and 480 pixels: (800 - 400) / 2 = 200 and
    // (480 - 240) / 2 = 120. On widths between the steps x stays fixed unless FitColumn widens the
    // column.
    if (screenW >= 800) {
        c.x = 200;
        c.width = 400;
        c.size = 24;
    } else if (screenW >= 480) {
        c.x = 120;
        c.width = 240;
        c.size = 14;
    } else {
        c.x = 27;
        c.width = 265;
        c.size = 14;
    }
    return c;
}

// Widens the column to its widest measured caption (at most the screen
// width less the margin, centred again), then fits one font size to every
// caption: the largest not above the initial size at which each fits its
// button, the last in its own width when fitCutLast is set. The size.
int32_t FitColumn(Page* page, const std::vector<std::string>& captions, size_t measured, int32_t fitCutLast,
                  Column* c) {
    const int32_t W = page->width();
    page->SetFitBox(0, c->height);
    page->SelectFitFont(kBold, c->size, c->size);
    // Only the first `measured` captions can widen the column; later ones must make do with the
    // width found here and shrink the font instead.
    for (size_t i = 0; i < measured && i < captions.size(); ++i) {
        int32_t w = 0, h = 0;
        page->MeasureFitText(captions[i].c_str(), static_cast<int32_t>(captions[i].size()), &w, &h);
        if (w > c->width) {
            // On a 480 pixel screen a caption 300 wide gives width 300 and x 90, while one 500
            // wide is held to 464 with x 8.
            c->width = std::min(w, W - kColumnMargin);
            c->x = (W - c->width) / 2;
        }
    }
    page->ReleaseFitFont();

    // The size can only go down from here, so the caption hardest to fit decides the font for the
    // whole menu. This pass has to follow the widening, since it fits against the final width.
    int32_t size = c->size;
    for (size_t i = 0; i < captions.size(); ++i) {
        const bool cut = fitCutLast > 0 && i + 1 == captions.size();
        page->SetFitBox(cut ? c->width - fitCutLast : c->width, c->height);
        page->SelectFitFont(kBold, c->size, c->size);
        // Both values go in as the starting size and are replaced by the fitted one; only the
        // width is used afterwards.
        int32_t w = c->size, h = c->size;
        page->FitFontToText(captions[i].c_str(), static_cast<int32_t>(captions[i].size()), &w, &h);
        page->ReleaseFitFont();
        size = std::min(size, w);
    }
    return size;
}

// The page gets the button through AddChild, and the menus keep a plain pointer beside it. Only
// the pressed state has a frame of its own; the other states share the normal one and differ in
// caption colour at most.
ImageButton* MakeMenuButton(Page* page, int32_t x, int32_t y, int32_t w, int32_t h, int32_t size,
                            const std::string& caption) {
    auto* b = new ImageButton(page, x, y, w, h, gMenuImageSet, 3, true);
    b->SetImages(kButtonFrame, kButtonPressedFrame, kButtonFrame, kButtonFrame);
    b->SetTextColours(kBlack565, kBlack565, kBlack565, kBlack565);
    b->SetFont(kBold, size, size);
    b->captionColours[ImageButton::kNormal] = kWhite565;
    b->captionColours[ImageButton::kPressed] = kBlue565;
    b->captionColours[ImageButton::kFocused] = kWhite565;
    b->captionColours[ImageButton::kDisabled] = kGrey565;
    b->backgroundColour = kWhite565;
    b->SetText(caption.c_str(), nullptr);
    b->Show();
    page->AddChild(b);
    return b;
}

// A std::string must not be built from a null pointer, so a missing text becomes an empty caption.
// The button still takes its place, which keeps the indices in step with OnChoose.
std::string TextOr(int32_t id) {
    const char* t = GetText(id);
    return t != nullptr ? t : "";
}

// Where the vehicle is: the position source, else the point the map screen
// last stored.
MapPoint VehiclePoint() {
    VehiclePosition position;
    if (CurrentVehiclePosition(&position)) return position.point;
    // Without route page services state either, the result is a default MapPoint.
    if (const SharedState* state = GetRoutePageServices().state)
        return MapPoint{state->mapEast.load(), state->mapNorth.load()};
    return MapPoint{};
}

// The pointer form of any_cast gives null for another type instead of throwing, so a request
// without a binding yields an empty one and the menu falls back to its relay.
ResultBinding BindingOf(const PageRequest& r) {
    if (const auto* b = std::any_cast<ResultBinding>(&r.data)) return *b;
    return ResultBinding{};
}

// The user pointer must have been stored as exactly the Menu type named here, because it passes
// through void* without a check. The menu must still exist when the hooked page is destroyed.
template <typename Menu>
int32_t ShowMenuHook(void* user, const WndMsg&, intptr_t) {
    static_cast<Menu*>(user)->Show();
    return 0;
}

// The index is the extra value given to AddEventHandler when the button was made, so it equals the
// button's position in the column.
template <typename Menu>
void OnButtonClicked(void* user, const char*, void*, intptr_t index) {
    static_cast<Menu*>(user)->OnChoose(static_cast<int32_t>(index));
}

// Openers without a binding of their own hook the menu's event.
void RelayFavSelected(void* menu, const char*, void* payload, intptr_t) {
    static_cast<LocationSourcePage*>(menu)->FireEvent(kFavSelectedEvent, payload);
}
// Counterpart for the point menu; the payload is passed on untouched.
void RelayPosSelected(void* menu, const char*, void* payload, intptr_t) {
    static_cast<SelectPointMenu*>(menu)->FireEvent(kPosSelectedEvent, payload);
}

// Opens a page of the chain through the registry; the menu shows again
// when it closes, or at once when there is no such page.
template <typename Menu>
void OpenThroughRegistry(Menu* menu, const char* target, std::initializer_list<int32_t> args,
                         const ResultBinding& chain) {
    PageRequest request;
    request.target = target;
    int32_t n = 0;
    // The arguments fill the request from slot 0 in the order listed, so the order at each call is
    // what the target page reads. No call here passes more than three.
    for (int32_t a : args) request.args[static_cast<size_t>(n++)] = a;
    request.argCount = n;
    request.owner = menu;
    request.opener = Menu::kPageClass;
    request.data = chain;
    Page* page = MakePage(request);
    if (page == nullptr) {
        // The caller has already hidden the menu, so without this the driver would be left with
        // neither page.
        menu->Show();
        return;
    }
    page->Show();
    page->AddMessageHook(MSG_DESTROY, menu, &ShowMenuHook<Menu>, 0);
}

}  // namespace location_menus
}  // namespace

namespace lm = location_menus;

// ---- LocationSourcePage ---------------------------------------------------------------

LocationSourcePage::LocationSourcePage(Widget* parent, int32_t storageKindIn, void* user, EventHandlerFn callback,
                                       intptr_t extra)
    : Page(parent, true, true), storageKind(storageKindIn), binding{user, callback, extra} {
    // The first four captions may widen the column. The fifth is fitted to a width 45 pixels
    // smaller, so that it also fits the shortened last button used on screens below 480 pixels.
    const int32_t W = width(), H = height();
    std::vector<std::string> captions;
    for (int32_t id : lm::kCaptionTexts) captions.push_back(lm::TextOr(id));

    lm::Column c = lm::BaseColumn(W);
    c.height = W >= 800 ? 62 : 34;
    // At 800 pixels and up, five buttons of 62 with four gaps of 8 take 342 pixels, running from
    // 57 to 399. On a 272 pixel high screen they take 202, running from 34 to 236.
    c.firstY = W >= 800 ? 57 : (H == 272 ? 34 : 19);
    fontSize_ = lm::FitColumn(this, captions, 4, lm::kNarrowLastCut, &c);

    int32_t y = c.firstY;
    // Position i ties together the caption, the stored button and the case in OnChoose; reordering
    // one means reordering all three.
    for (int32_t i = 0; i < kButtonCount; ++i) {
        const bool cutLast = i == kButtonCount - 1 && W < 480;
        const int32_t w = cutLast ? c.width - lm::kNarrowLastCut : c.width;
        ImageButton* b = lm::MakeMenuButton(this, c.x, y, w, c.height, fontSize_, captions[static_cast<size_t>(i)]);
        b->AddEventHandler("clicked", this, &lm::OnButtonClicked<LocationSourcePage>, i);
        buttons_[static_cast<size_t>(i)] = b;
        y += c.height + lm::kButtonGap;
    }
}

// Null for an index outside the menu.
ImageButton* LocationSourcePage::button(int32_t index) const {
    return index >= 0 && index < kButtonCount ? buttons_[static_cast<size_t>(index)] : nullptr;
}

int32_t LocationSourcePage::OnPaint(const WndMsg& msg) {
    Panel::OnPaint(msg);
    DrawSkinFrame(this, 1);
    return 0;
}

// An opener that passed a callback gets the result directly. Otherwise the opened page calls the
// relay with this menu as user, and the menu fires kFavSelectedEvent for whoever hooked it.
ResultBinding LocationSourcePage::ChainBinding() {
    return binding.empty() ? ResultBinding{this, &lm::RelayFavSelected, 0} : binding;
}

// Indices 0 to 3 go through the page registry and return at once; the last one, the map, falls out
// of the switch and is opened directly below. An index out of range leaves the menu visible.
void LocationSourcePage::OnChoose(int32_t index) {
    if (index < 0 || index >= kButtonCount) return;
    Hide();
    const ResultBinding chain = ChainBinding();
    switch (index) {
    case 0: lm::OpenThroughRegistry(this, lm::kAddressEntryTarget, {storageKind}, chain); return;
    case 1: lm::OpenThroughRegistry(this, lm::kAddressEntryAltTarget, {storageKind}, chain); return;
    case 2:
        lm::OpenThroughRegistry(this, lm::kLocationFormTarget, {lm::kLocationFormStoreMode, storageKind, 0}, chain);
        return;
    case 3: lm::OpenThroughRegistry(this, lm::kRecentTarget, {RecentDestPage::kStore, storageKind, 0}, chain); return;
    default: break;
    }
    // The map starts at the vehicle, whatever location was looked at before.
    SetBusyImage(gCommonImageSet, 0);
    // Shown while the map page is built and put up, and taken away at the end; a return added in
    // between would leave the icon on screen.
    ShowBusyIcon(true, -1, -1);
    MapBrowseArgs args;
    args.mode = kBrowseModePick;
    // Kinds 1 and 2 pass through, anything else becomes 3, so a storage kind of 0 reaches the map
    // as 3.
    args.pickKind = storageKind == 1 || storageKind == 2 ? storageKind : lm::kStoreNewMemo;
    args.centre = lm::VehiclePoint();
    args.scale = lm::kMapScale;
    args.resultUser = chain.user;
    args.resultCallback = chain.callback;
    args.resultExtra = chain.extra;
    auto* host = new CtrlHostPage(nullptr, args);
    host->Show();
    // The map page does not go through OpenThroughRegistry, so the hook that brings the menu back
    // is set here.
    host->AddMessageHook(MSG_DESTROY, this, &lm::ShowMenuHook<LocationSourcePage>, 0);
    ShowBusyIcon(false, -1, -1);
}

// ---- SelectPointMenu ------------------------------------------------------------------

SelectPointMenu::SelectPointMenu(Widget* parent, search::AreaTable* areaTableIn,
                                 search::PostcodeTable* postcodeTableIn, uint8_t selectionKindIn, void* user,
                                 EventHandlerFn callback, intptr_t extra)
    : KeyboardPage(parent, true, true),
      areaTable(areaTableIn),
      postcodeTable(postcodeTableIn),
      selectionKind(selectionKindIn),
      binding{user, callback, extra} {
    const int32_t W = width(), H = height();
    std::vector<std::string> captions;
    // The map caption, fifth in the table, is left out. Index 4 therefore means favourites in this
    // menu but the map in LocationSourcePage.
    for (int32_t i = 0; i < 4; ++i) captions.push_back(lm::TextOr(lm::kCaptionTexts[i]));
    if (selectionKind == 1) {
        // Zeroed first, so the caption is empty if nothing is copied in.
        char text[kControlTextUnits] = {};
        CopyText(lm::kFavouritesText, text, sizeof text, false);
        captions.emplace_back(text);
    }
    buttonCount_ = static_cast<int32_t>(captions.size());
    const bool five = buttonCount_ == 5;

    lm::Column c = lm::BaseColumn(W);
    c.height = W >= 800 ? 57 : 34;
    if (W >= 800) {
        // The column centred on the screen's height.
        c.firstY = (H - (five ? 325 : 260) + 8) / 2;
    } else {
        // On a 272 pixel high screen these also centre the column: five buttons take 202 pixels
        // and start at 35, four take 160 and start at 56.
        c.firstY = H == 272 ? (five ? 35 : 56) : 19;
    }
    // Every caption is measured and none is cut, since all buttons here have the full column
    // width.
    fontSize_ = lm::FitColumn(this, captions, captions.size(), 0, &c);

    int32_t y = c.firstY;
    for (int32_t i = 0; i < buttonCount_; ++i) {
        ImageButton* b = lm::MakeMenuButton(this, c.x, y, c.width, c.height, fontSize_,
                                            captions[static_cast<size_t>(i)]);
        b->AddEventHandler("clicked", this, &lm::OnButtonClicked<SelectPointMenu>, i);
        buttons_[static_cast<size_t>(i)] = b;
        y += c.height + lm::kButtonGap;
    }
}

// The limit is the number of buttons really made, four or five, so the unused slot is never handed
// out.
ImageButton* SelectPointMenu::button(int32_t index) const {
    return index >= 0 && index < buttonCount_ ? buttons_[static_cast<size_t>(index)] : nullptr;
}

int32_t SelectPointMenu::OnPaint(const WndMsg& msg) {
    Panel::OnPaint(msg);
    DrawSkinFrame(this, 1);
    return 0;
}

ResultBinding SelectPointMenu::ChainBinding() {
    return binding.empty() ? ResultBinding{this, &lm::RelayPosSelected, 0} : binding;
}

// With at least one table from the opener the page is built directly so that it can share them;
// the other pointer may then be null. The postcode form has its own constructor, while the address
// form is made by a function that takes the mode.
void SelectPointMenu::OpenPickForm(bool postcode, const ResultBinding& chain) {
    if (areaTable == nullptr && postcodeTable == nullptr) {
        // The form opens its own tables.
        lm::OpenThroughRegistry(this, lm::kPickTarget,
                                {postcode ? lm::kPickPostcodeMode : lm::kPickAddressMode, selectionKind}, chain);
        return;
    }
    PickPositionPage* page =
        postcode ? new PickPositionPage(nullptr, areaTable, postcodeTable, selectionKind, chain.user, chain.callback,
                                        chain.extra)
                 : PickPositionPage::PickPositionPageWithTables(nullptr, areaTable, postcodeTable, selectionKind,
                                                                lm::kPickAddressMode, chain.user, chain.callback,
                                                                chain.extra);
    if (page == nullptr) {
        Show();
        return;
    }
    // Bound before the page is shown, so that a selection made there already has its receiver.
    chain.BindTo(page, kPosSelectedEvent);
    page->Show();
    page->AddMessageHook(MSG_DESTROY, this, &lm::ShowMenuHook<SelectPointMenu>, 0);
}

// Works like the store menu's choice, but every case opens a form or list in its select mode. The
// default case is reached only by index 4, which passes the range check only when the favourites
// button exists.
void SelectPointMenu::OnChoose(int32_t index) {
    if (index < 0 || index >= buttonCount_) return;
    Hide();
    const ResultBinding chain = ChainBinding();
    switch (index) {
    case 0: OpenPickForm(false, chain); return;
    case 1: OpenPickForm(true, chain); return;
    case 2:
        lm::OpenThroughRegistry(this, lm::kLocationFormTarget, {lm::kLocationFormSelectMode, 0, selectionKind},
                                chain);
        return;
    case 3:
        lm::OpenThroughRegistry(this, lm::kRecentTarget, {RecentDestPage::kSelect, 0, selectionKind}, chain);
        return;
    default: lm::OpenThroughRegistry(this, lm::kFavouritesTarget, {FavouritesPage::kSelect}, chain); return;
    }
}

// ---- Page makers ----------------------------------------------------------------------

void RegisterLocationMenus() {
    // Registers a maker for each menu's page class, so a request naming that class can build it.
    // Both menus are made without a parent, and a request without arguments gets storage kind 3.
    SetPageMakerFor(LocationSourcePage::kPageClass, [](const PageRequest& r) -> Page* {
        const int32_t kind = r.argCount > 0 ? r.args[0] : lm::kStoreNewMemo;
        const ResultBinding b = lm::BindingOf(r);
        return new LocationSourcePage(nullptr, kind, b.user, b.callback, b.extra);
    });
    SetPageMakerFor(SelectPointMenu::kPageClass, [](const PageRequest& r) -> Page* {
        // Only a first argument of exactly 1 turns on the favourites button; any other value, or
        // none, counts as 0.
        const auto selection = static_cast<uint8_t>(r.argCount > 0 && r.args[0] == 1 ? 1 : 0);
        // This request type carries the tables together with the callback. With any other data the
        // tables stay null, so OpenPickForm later goes through the registry.
        if (const auto* q = std::any_cast<SelectPointMenuRequest>(&r.data)) {
            return new SelectPointMenu(nullptr, q->areaTable, q->postcodeTable, selection, q->user, q->callback,
                                       q->extra);
        }
        const ResultBinding b = lm::BindingOf(r);
        return new SelectPointMenu(nullptr, nullptr, nullptr, selection, b.user, b.callback, b.extra);
    });
}

}  // namespace nav
