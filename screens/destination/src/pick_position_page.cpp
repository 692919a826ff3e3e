/*
 * Lets the user pick a position by address or postcode and hands it to whoever opened the page.
 * Construction either borrows the opener's two search tables or opens an area table of its own,
 * then builds an engine over them and wires the buttons. The click handlers leave the steps to the
 * form's base class, and what was chosen is kept in the engine. Confirming reads that selection
 * back, settles it to one link with a display point, and fires kPosSelectedEvent with one of three
 * payloads.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "nav/core/bit_set.h"
#include "nav/mapdb/map_queries.h"
#include "nav/screens/destination/address_entry.h"
#include "nav/search/area_table.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/map_readers.h"
#include "nav/search/street_record.h"
#include "nav/shell/app_globals.h"
#include "nav/text/text.h"
#include "nav/ui/image_button.h"
#include "nav/ui/link_ref_list.h"
#include "nav/ui/message_box.h"
#include "nav/ui/toolkit.h"

namespace nav {

namespace {
namespace pick_position {

constexpr int32_t kNoPositionMessage = 3;
// The point-only payload's mode: the own-route address button.
constexpr int32_t kPointMode = 7;

PickPositionPage* Self(void* page) { return static_cast<PickPositionPage*>(page); }

void OnWholeRegionEvent(void* page, const char*, void*, intptr_t) { Self(page)->OnWholeRegionClicked(); }

// Mode 5 is the postcode form. It shares this handler with the address modes and differs only in
// the flag that reaches Confirm, which decides what happens when no street is selected.
void OnConfirmEvent(void* page, const char*, void*, intptr_t) {
    PickPositionPage* self = Self(page);
    if (self->mode() == 5) {
        self->OnConfirmPostcode();
    } else {
        self->OnConfirm();
    }
}

}  // namespace pick_position
}  // namespace

namespace ppp = pick_position;

// The engine and, when no opener gave them, the area table the page opened
// itself; the postcode table is then the map's, which the form's readers
// hold.
struct PickPositionPage::Owned {
    // Declared ahead of the engine so that plain member destruction, which runs in reverse order,
    // also drops the engine first.
    std::unique_ptr<search::AreaTable> areas;
    std::unique_ptr<search::SearchEngine> engine;
};

// ---- Construction -------------------------------------------------------------------------

PickPositionPage* PickPositionPage::PickPositionPageWithTables(Widget* parent, search::AreaTable* areas,
                                                               search::PostcodeTable* postcodes,
                                                               uint8_t selectionFlag, int32_t mode, void* user,
                                                               EventHandlerFn callback, intptr_t extra) {
    // The postcode mode has its own constructor; anything else asks for an
    // address by city.
    if (mode != 6 && mode != 7) mode = 4;
    return new PickPositionPage(parent, mode, areas, postcodes, selectionFlag, user, callback, extra);
}

PickPositionPage::PickPositionPage(Widget* parent, search::AreaTable* areas, search::PostcodeTable* postcodes,
                                   uint8_t selectionFlag, void* user, EventHandlerFn callback, intptr_t extra)
    : PickPositionPage(parent, 5, areas, postcodes, selectionFlag, user, callback, extra) {}

// Both ways of making the page end here, one with mode 5 and the other with 4, 6 or 7.
PickPositionPage::PickPositionPage(Widget* parent, int32_t mode, search::AreaTable* areas,
                                   search::PostcodeTable* postcodes, uint8_t selection, void* user,
                                   EventHandlerFn callback, intptr_t extra)
    : SearchFormScreen(parent, mode, true, true), owned_(std::make_unique<Owned>()) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    selectionFlag = selection;
    opener = ResultBinding{user, callback, extra};

    BindRowTaps();
    if (wholeRegionButton() != nullptr)
        wholeRegionButton()->AddEventHandler("clicked", this, &ppp::OnWholeRegionEvent, 0);
    if (navigateButton() != nullptr) navigateButton()->AddEventHandler("clicked", this, &ppp::OnConfirmEvent, 0);
    // The point-only form confirms from its first bottom button too, through the same handler as
    // the navigate button.
    if (mode == ppp::kPointMode && bottomButton(0) != nullptr)
        bottomButton(0)->AddEventHandler("clicked", this, &ppp::OnConfirmEvent, 0);

    // The tables are taken as a pair: if only one is given, it is set aside and the page uses its
    // own. For example, areas with a null postcodes ends with ownTables at 1.
    if (areas != nullptr && postcodes != nullptr) {
        ownTables = 0;
    } else {
        owned_->areas = OpenAreaTable();
        areas = owned_->areas.get();
        postcodes = MapPostcodeTable();
        ownTables = 1;
    }
    // Has to follow the branch above, which may have replaced both pointers. The form gets raw
    // pointers only; the engine stays with owned_.
    owned_->engine = MakeEngine(areas, postcodes);
    SetSearchData(owned_->engine.get(), areas, postcodes);

    hasHouseNumbers = 1;
    crossingFlag = 0;
    positionKnown = 0;
    UpdateFieldTexts(0);
    ReportForm("first");
    ShowBusyIcon(false, -1, -1);
}

PickPositionPage::~PickPositionPage() {
    // The engine reads through the area table, and the table through the
    // form's character table, which the form closes last.
    owned_->engine.reset();
    owned_->areas.reset();
}

// ---- Steps --------------------------------------------------------------------------------

void PickPositionPage::OnStreetClicked() { OpenStreetStep(&SearchFormScreen::ShowAgain); }

void PickPositionPage::OnStreetClickedPostcode() { OpenStreetStep(&SearchFormScreen::ShowAgain); }

int32_t PickPositionPage::OnStreetClosed(void* page, const WndMsg& msg, intptr_t step) {
    return OnStreetStepClosed(page, msg, step);
}

int32_t PickPositionPage::OnStreetClosedPostcode(void* page, const WndMsg& msg, intptr_t step) {
    return OnStreetStepClosed(page, msg, step);
}

void PickPositionPage::OnNumberClicked() { OpenNumberOrCrossing(); }

int32_t PickPositionPage::OnNumberClosed(void* page, const WndMsg& msg, intptr_t step) {
    return SearchFormScreen::OnNumberClosed(page, msg, step);
}

void PickPositionPage::OnWholeRegionClicked() { SelectWholeRegion(); }

void PickPositionPage::OnPostcodeClicked() { OpenPostcodeStep(); }

int32_t PickPositionPage::OnPostcodeClosed(void* page, const WndMsg& msg, intptr_t step) {
    return OnPostcodeStepClosed(page, msg, step);
}

// ---- Confirm ------------------------------------------------------------------------------

void PickPositionPage::OnConfirm() { Confirm(false); }

void PickPositionPage::OnConfirmPostcode() { Confirm(true); }

// Works in three stages: find the selected street or the position standing in for it, move to the
// link its display point lies on, then fire the event. The page is hidden first, so a path that
// gives up must bring it back.
void PickPositionPage::Confirm(bool postcode) {
    Hide();
    search::SearchEngine* e = engine();
    if (e == nullptr) {
        Show();
        return;
    }
    search::StreetRecord street;
    std::vector<LinkRef> links;
    // A negative result means no street is selected. An address then forgets its position, which
    // sends it to the city lookup below. A postcode with positionKnown at 1 skips that lookup and
    // goes on with the engine's position as its one link.
    if (e->GetSelectedStreet(&street, &links) < 0) {
        street = search::StreetRecord{};
        links.clear();
        if (!postcode) {
            positionKnown = 0;
        } else if (positionKnown != 0) {
            // A postcode with a position of its own.
            links.assign(1, e->GetResultPosition(nullptr));
        }
    }
    e->GetResultPosition(&resultLink);

    if (positionKnown == 0) {
        // No street: the chosen city itself.
        if (!postcode) e->CityHasParts();
        if (e->LocateCity() == 0) {
            // Nothing is fired on this path. The page was hidden on entry, and closing the box is
            // what shows it again.
            ShowMessageBox(ppp::kNoPositionMessage, MSG_DESTROY, this, &SearchFormScreen::ShowAgain);
            return;
        }
        positionKnown = 1;
        // Read again because the link fetched above dates from before the city was located.
        e->GetResultPosition(&resultLink);
        links.assign(1, resultLink);
    }

    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    MapPoint point;
    if (search::MapReaders* r = readers()) {
        // Starts out equal to resultLink, so if the call leaves it alone the comparison below
        // finds no change and the street's links are kept.
        LinkRef on = resultLink;
        point = GetLinkDisplayPoint(r->roads, resultLink, e->GetResultKind(), &on);
        // The position is the link its shown point lies on.
        if (!LinkRefEqual(on, resultLink)) {
            links.assign(1, on);
            resultLink = on;
        }
    }

    // Built before the event: the receiver may close this page.
    if (selectionFlag == 1) {
        // Tested before the mode, so a page in mode 7 with selectionFlag 1 sends this record and
        // not the bare point. Like the other two payloads it is a local: a receiver must copy what
        // it needs before the handler returns.
        PositionRecord record;
        record.x = point.x;
        record.y = point.y;
        record.nameId = street.nameId;
        record.link = resultLink;
        const std::u16string streetText = RowValue(2);
        // A view into streetText, which therefore has to stay alive until the name has been
        // stored.
        const std::u16string_view name = CutUtf16(streetText, ShortName::kMaxUnits);
        SetShortName(&record.name, name.data(), static_cast<uint32_t>(name.size()), 0);
        // With crossingFlag set, row 3 does not hold a house number, so the record keeps its
        // default number fields.
        if (crossingFlag == 0) {
            const std::string number = Utf16ToUtf8String(RowValue(3));
            // Cut after the conversion because the limit counts UTF-8 bytes, not characters. The
            // copy adds no terminator, so readers must go by houseNumberLength.
            const std::string_view cut = CutUtf8(number, PositionRecord::kHouseNumberBytes);
            record.houseNumberLength = static_cast<uint8_t>(cut.size());
            std::copy(cut.begin(), cut.end(), record.houseNumber.begin());
        }
        FireEvent(kPosSelectedEvent, &record);
    } else if (mode() == ppp::kPointMode) {
        PositionPoint at{point.x, point.y};
        FireEvent(kPosSelectedEvent, &at);
    } else {
        LinkRefList list;
        list.Assign(static_cast<int32_t>(links.size()), links.data());
        FireEvent(kPosSelectedEvent, &list);
    }
    // A static call that touches no member, so it still works when the receiver has closed the
    // page during the event.
    ShowBusyIcon(false, -1, -1);
}

}  // namespace nav
