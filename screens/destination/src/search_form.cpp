/*
 * Runs the address search form: rows for region, city or postcode, street, house number or
 * crossing, and in two modes a name. Tapping a row hides the form and opens a step page that works
 * on the same search engine. When that page closes, a hook attaches the form's view again, shows
 * the form and, unless the driver dismissed the page, turns the engine's selection into row texts,
 * enabled rows and a result position. positionKnown, hasHouseNumbers, crossingFlag and
 * destinationSide carry the state between steps. Modes 0 to 3 build their own engine; the others
 * need one through SetSearchData before their rows respond.
 */
#include "nav/screens/destination/search_form.h"

#include <algorithm>
#include <string>
#include <utility>

#include "nav/core/shared_state.h"
#include "nav/mapdb/link_places.h"
#include "nav/mapdb/map_queries.h"
#include "nav/screens/destination/step_pages.h"
#include "nav/screens/route/vehicle_profile_check.h"
#include "nav/screens/map/browse/ctrl_host_page.h"
#include "nav/screens/map/browse/map_browse_ctrl.h"
#include "nav/screens/map/map_view.h"
#include "nav/screens/route/route_services.h"
#include "nav/search/area_table.h"
#include "nav/search/code_page.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/house_number_table.h"
#include "nav/search/map_readers.h"
#include "nav/shell/app_globals.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/entry_pages.h"
#include "nav/ui/image_button.h"
#include "nav/ui/list_page.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/toolkit.h"
#include "nav/userdata/recent_searches.h"
#include "page_texts.h"
#include "poi_rows.h"

namespace nav {

namespace {
namespace search_form_detail {

constexpr const char* kBoldFont = "VERA_SANS_B";
constexpr int32_t kCaptionFrame = 196;
constexpr int32_t kCaptionPressedFrame = 204;
constexpr int32_t kValueFrame = 69;
constexpr int32_t kClearIconFrame = 49;
constexpr int32_t kToggleIconFrame = 87;
constexpr int32_t kCloseFrame = 13;

constexpr int32_t kNavigateText = 44;
constexpr int32_t kNavigateVehicleText = 60;
constexpr int32_t kPickText = 52;
constexpr int32_t kMapPreviewText = 45;
constexpr int32_t kOptionsText = 46;
constexpr int32_t kStoreText = 48;
constexpr int32_t kNumberTitleText = 36;
constexpr int32_t kCrossingTitleText = 38;
constexpr int32_t kNoCityPositionMessage = 3;

// The scale the preview map opens at.
constexpr uint32_t kPreviewScale = 10000;
// Browse kinds of the preview: a position page; a position for the
// picking screens (their selection kinds 1 and 0).
constexpr int32_t kBrowsePosition = 4;
constexpr int32_t kBrowsePickSelected = 7;
constexpr int32_t kBrowsePickPlain = 5;

constexpr int kMaxName = 256;


constexpr int32_t kNoStreetsMessage = 1;
constexpr int32_t kStreetTitleText = 34;
// Titles and the whole-region caption are cut to what the entry pages
// show.
constexpr size_t kMaxTitleUnits = 64;

// The pointer must have been registered as a SearchFormScreen*, since a cast from void* makes no
// adjustment for a base class.
SearchFormScreen* Form(void* user) { return static_cast<SearchFormScreen*>(user); }

// A missing page counts as dismissed, so the closing hooks then take nothing from the engine.
bool ClosedByButton(intptr_t page) { return page == 0 || reinterpret_cast<Page*>(page)->closedByUser; }

// Makes a string of its own from the cut text, so the result does not hang on the longer text it
// was cut from.
std::u16string TitleW(int32_t id) { return std::u16string(CutUtf16(DestTextW(id), kMaxTitleUnits)); }

// The toolkit calls plain functions, so these pass the event on to the form; for rows the extra
// value carries the row number.
void OnClearClicked(void* user, const char*, void*, intptr_t) { Form(user)->OnClearStreetClicked(); }
void OnToggleClicked(void* user, const char*, void*, intptr_t) { Form(user)->OnToggleNumberClicked(); }
void OnPreviewClicked(void* user, const char*, void*, intptr_t) { Form(user)->OpenMapPreview(); }
void OnRowTapEvent(void* user, const char*, void*, intptr_t row) { Form(user)->OnRowTapped(static_cast<int>(row)); }

}  // namespace search_form_detail
}  // namespace

namespace sfd = search_form_detail;

// What the form owns besides its controls: the character table, the
// house-number table and, in modes 0 to 3, the area table and the engine.
struct SearchFormScreen::Owned {
    // The order matters: members go in reverse, so the engine is destroyed before the area table,
    // and both before the character table they read through.
    search::CodePage codePage;
    search::HouseNumberTable houseNumbers;
    bool houseNumbersOpen = false;
    std::unique_ptr<search::AreaTable> areas;
    std::unique_ptr<search::SearchEngine> engine;
};

// ---- Construction ---------------------------------------------------------------------

SearchFormScreen::SearchFormScreen(Widget* parent, int32_t mode, bool withCloseButton, bool enabled)
    : KeyboardPage(parent, withCloseButton, enabled), mode_(mode), owned_(std::make_unique<Owned>()) {
    resultLink = LinkRef{};
    // Taken before BuildLayout, which fetches captions, and given back in the destructor.
    for (int section = 1; section <= 3; ++section) AcquireTextSection(section);
    textSections_ = true;
    // 3 is the value wherever no house number has settled a side; each step that changes the
    // position puts it back.
    destinationSide = 3;
    browseKind = 0;
    selectionFlag = 0;
    opener = ResultBinding{};

    // Creates the view as well as the controls, so it has to run before SetSearchData attaches
    // that view to an engine.
    BuildLayout();

    // Readers of the form's own: the engine selects regions in them and in
    // their character table as the driver steps through the rows, which
    // must not move the map screen's readers.
    readers_ = std::make_unique<search::MapReaders>();
    MapDb* db = GetRoutePageServices().db;
    // Without a database the readers exist but stay closed, which is why later code asks isOpen
    // before using a table.
    if (db != nullptr) {
        readers_->Open(db);
        owned_->codePage.Open(db, false);
        // The house-number table is opened with the count of road names, so it is tried once that
        // count is known not to be zero. The flag decides whether the engine gets the table.
        owned_->houseNumbersOpen =
            readers_->roadNames.nameCount() != 0 &&
            owned_->houseNumbers.Open(db, &owned_->codePage, readers_->roadNames.nameCount()) == 0;
    }
    // Modes 4 and up get their engine from outside through SetSearchData.
    if (mode_ >= 4) return;

    // The engine borrows the area table, so the table comes first; SetSearchData then connects the
    // view and picks the caption for row 0.
    owned_->areas = OpenAreaTable();
    owned_->engine = MakeEngine(owned_->areas.get(), MapPostcodeTable());
    SetSearchData(owned_->engine.get(), owned_->areas.get(), MapPostcodeTable());
}

SearchFormScreen::~SearchFormScreen() {
    // The engine first: it stops its workers and deletes the views still
    // attached, then the readers it borrowed go.
    if (owned_) {
        owned_->engine.reset();
        // An attached view is deleted by its engine, so deleting it here as well would free it
        // twice. After OnDestroy has detached it the pointer is null and this does nothing.
        if (!viewAttached_) delete view_;
        view_ = nullptr;
        owned_->houseNumbers.Close();
        owned_->areas.reset();
        // Closed last of the tables, since the house-number and area tables were opened on it.
        owned_->codePage.Close();
    }
    readers_.reset();
    if (textSections_) {
        for (int section = 1; section <= 3; ++section) ReleaseTextSection(section);
    }
}

// Does not return null: without a database the table is simply left unopened. The character table
// must be open before this call and outlive the result.
std::unique_ptr<search::AreaTable> SearchFormScreen::OpenAreaTable() {
    auto areas = std::make_unique<search::AreaTable>();
    if (MapDb* db = GetRoutePageServices().db) areas->Open(db, &owned_->codePage);
    return areas;
}

// Null tells the engine that the map has no postcode table.
search::PostcodeTable* SearchFormScreen::MapPostcodeTable() const {
    return readers_ && readers_->postcodeTable.isOpen() ? &readers_->postcodeTable : nullptr;
}

std::unique_ptr<search::SearchEngine> SearchFormScreen::MakeEngine(search::AreaTable* areas,
                                                                   search::PostcodeTable* postcodes) {
    auto engine = poi_rows::NewEngine(GetRoutePageServices().recentSearches);
    search::AddressReaders r;
    r.db = GetRoutePageServices().db;
    // Tables that may be absent from a map are passed as null when closed. The engine keeps
    // borrowing everything set here, so the readers must live longer than it does.
    r.places = readers_->placeTable.isOpen() ? &readers_->placeTable : nullptr;
    r.names = &readers_->placeNames;
    r.areas = areas;
    r.postcodes = postcodes;
    r.roadNames = &readers_->roadNames;
    r.streets = owned_->houseNumbersOpen ? &owned_->houseNumbers : nullptr;
    r.linkNames = &readers_->linkNames;
    r.roads = &readers_->roads;
    r.linkPlacesA = &readers_->places;
    r.linkPlacesB = &readers_->postcodes;
    engine->AttachAddressData(r);
    return engine;
}

void SearchFormScreen::SetSearchData(search::SearchEngine* engine, search::AreaTable* areas,
                                     search::PostcodeTable* postcodes) {
    areas_ = areas;
    postcodes_ = postcodes;
    engine_ = engine;
    // The flag keeps a second call from attaching the same view twice.
    if (engine_ != nullptr && !viewAttached_) {
        engine_->AttachView(view_);
        viewAttached_ = true;
    }
    // The caption depends on the area table's mode, so it is set after areas_ has changed.
    SetRegionCaption();
}

void SearchFormScreen::BuildLayout() {
    // Column sizes leave 8 pixels at the right edge on the usual widths: 267 + 525 = 792 of 800,
    // 162 + 310 = 472 of 480, and on 320, 117 + 195 = 312.
    const int32_t W = width();
    const int32_t H = height();
    const bool wide = W == 800;
    const int32_t font = wide ? 24 : 14;
    const int32_t top = H <= 240 ? 10 : 15;
    const int32_t rowHeight = wide ? 57 : 34;
    const int32_t captionWidth = wide ? 255 : (W == 480 ? 150 : 105);
    const int32_t valueX = captionWidth + 12;
    const int32_t valueWidth = wide ? 525 : (W == 480 ? 310 : W - 125);
    const int rows = rowCount();

    // Modes 1, 3 and 5 search by postcode. Mode 7 is odd but searches by city, hence the upper
    // bound.
    const int32_t captionIds[kRows] = {kRegionCaption, (mode_ % 2 == 1 && mode_ <= 5) ? kPostcodeCaption : kCityCaption,
                                       kStreetCaption, kNumberCaption, kNameCaption};
    for (int r = 0; r < rows; ++r) {
        // On an 800 wide screen with height 480 the rows start at 15, 77, 139 and so on: 57 for
        // the row and 5 between.
        const int32_t y = top + r * (rowHeight + 5);
        ImageButton* caption = MakeStandardButton(this, 8, y, captionWidth, rowHeight, 3, font);
        caption->SetImages(sfd::kCaptionFrame, sfd::kCaptionPressedFrame, sfd::kCaptionFrame, sfd::kCaptionFrame);
        caption->captionColours[ImageButton::kNormal] = kWhite565;
        caption->captionColours[ImageButton::kPressed] = kBlue565;
        caption->captionColours[ImageButton::kFocused] = kWhite565;
        caption->captionColours[ImageButton::kDisabled] = kGrey565;
        caption->hAlign = 1;
        // Clear of the frame's border on every screen.
        caption->SetTextIndent(wide ? 10 : 5);
        captions_[static_cast<size_t>(r)] = caption;
        // Called after the button is stored in captions_, because SetRowCaption ignores a row
        // without one.
        SetRowCaption(r, captionIds[r]);
        caption->Show();
        AddChild(caption);

        auto* value = new ImageButton(this, valueX, y, valueWidth, rowHeight, gMenuImageSet, 1, true);
        value->SetImages(sfd::kValueFrame, sfd::kValueFrame, sfd::kValueFrame, sfd::kValueFrame);
        value->SetFont(sfd::kBoldFont, font, font);
        value->captionColours[ImageButton::kNormal] = kBlack565;
        value->captionColours[ImageButton::kPressed] = kBlue565;
        value->captionColours[ImageButton::kFocused] = kBlack565;
        value->captionColours[ImageButton::kDisabled] = kGrey565;
        value->backgroundColour = kWhite565;
        value->hAlign = 1;
        value->SetTextIndent(5);
        values_[static_cast<size_t>(r)] = value;
        value->Show();
        AddChild(value);
    }

    // The icon buttons inside the value buttons of rows 2 and 3.
    const int32_t iconInset = wide ? 55 : 35;
    // Five pixels less than the inset, which leaves a gap of 5 at the value button's right edge.
    const int32_t iconWidth = wide ? 50 : 30;
    const int32_t iconY = wide ? 4 : 3;
    auto makeIcon = [&](ImageButton* row, int32_t frame) {
        // The value button is the parent, so the position is relative to it and the icon moves
        // with its row.
        auto* icon = new ImageButton(row, valueWidth - iconInset, iconY, iconWidth, rowHeight - 6, gMenuImageSet, 0,
                                     true);
        icon->SetImages(frame, frame, frame, frame);
        icon->noBackground = true;
        icon->Show();
        return icon;
    };
    clearStreet_ = makeIcon(values_[2], sfd::kClearIconFrame);
    clearStreet_->AddEventHandler("clicked", this, &sfd::OnClearClicked, 0);
    // Modes 6 and 7 end at the street, so there is no fourth row to hold the toggle. The clear
    // icon needs no test, as each mode has at least three rows.
    if (rows >= 4) {
        toggle_ = makeIcon(values_[3], sfd::kToggleIconFrame);
        toggle_->AddEventHandler("clicked", this, &sfd::OnToggleClicked, 0);
    }

    // The whole-region button inside row 1's value (city modes).
    if (mode_ == 0 || mode_ == 2 || mode_ == 4 || mode_ == 6 || mode_ == 7) {
        wholeRegion_ = MakeStandardButton(values_[1], valueWidth - (wide ? 65 : 45), 3, wide ? 60 : 40,
                                          rowHeight - 6, 3, wide ? 22 : 12);
        wholeRegion_->SetText(GetText(kWholeRegionText), nullptr);
        wholeRegion_->Show();
    }

    // The navigate button.
    if (mode_ == 0 || mode_ == 1 || mode_ == 4 || mode_ == 5 || mode_ == 6) {
        // The modes with this button have at most four rows. On 800 by 480 these end at 258, well
        // above 312.
        if (H == 480) {
            navigate_ = MakeStandardButton(this, (W - 272) / 2, 312, 272, 57, 3, font);
        } else {
            // Four rows of 34 with gaps of 5 end at 166 on a height of 272, where the button
            // starts at 184, and at 161 on a height of 240, where it starts at 163.
            navigate_ = MakeStandardButton(this, (W - 160) / 2, H > 240 && H < 480 ? 184 : 163, 160, 34, 3, font);
        }
        const int32_t text =
            mode_ <= 1 ? (VehicleProfileCheck::ModeOn() ? sfd::kNavigateVehicleText : sfd::kNavigateText) : sfd::kPickText;
        navigate_->SetText(GetText(text), nullptr);
        navigate_->Show();
        AddChild(navigate_);
    }

    // The bottom row, beside the close button.
    int32_t w13 = 0, h13 = 0;
    // The close button's width comes from its image, so the bottom row adapts to the image set in
    // use.
    GetImageSize(gMenuImageSet, sfd::kCloseFrame, &w13, &h13);
    const int32_t h = gUiRowHeight(H);
    const int32_t y = H - h;
    if (mode_ <= 3) {
        // Splits what the close button leaves. With an image 57 wide on a width of 480 each button
        // gets 210: the first covers 1 to 210, the second 212 to 421, and the close image would
        // start at 423.
        const int32_t each = (W - w13 - 3) / 2;
        bottom_[0] = MakeStandardButton(this, 1, y, each, h, 2, font);
        bottom_[1] = MakeStandardButton(this, each + 2, y, each, h, 2, font);
        const bool address = mode_ <= 1;
        bottom_[0]->SetText(GetText(address ? sfd::kMapPreviewText : sfd::kStoreText), nullptr);
        bottom_[1]->SetText(GetText(address ? sfd::kOptionsText : sfd::kMapPreviewText), nullptr);
        // The preview sits on the left in modes 0 and 1 and on the right in 2 and 3, so the
        // handler has to follow the caption chosen above.
        bottom_[address ? 0 : 1]->AddEventHandler("clicked", this, &sfd::OnPreviewClicked, 0);
    } else {
        bottom_[0] = MakeStandardButton(this, 1, y, W - w13 - 2, h, 2, font);
        bottom_[0]->SetText(GetText(sfd::kMapPreviewText), nullptr);
        if (mode_ != 7) bottom_[0]->AddEventHandler("clicked", this, &sfd::OnPreviewClicked, 0);
    }
    for (ImageButton* b : bottom_) {
        // The second slot is empty from mode 4 on, where one button takes the whole width.
        if (b == nullptr) continue;
        b->Show();
        AddChild(b);
    }

    // The engine writes the region, city, street and house-number texts
    // straight into the value buttons.
    view_ = new search::ResultView();
    view_->ClearState();
    // The children are added in row order, region first. The fifth row, the name, is left out
    // because the form fills it itself.
    for (int r = 0; r < std::min(rows, 4); ++r) view_->AddChild(search::kResultButton, values_[static_cast<size_t>(r)]);
}

// ---- Rows -----------------------------------------------------------------------------

int SearchFormScreen::rowCount() const {
    // Modes 2 and 3 add the name row; modes 6 and 7 stop at the street. BuildLayout creates
    // controls for these rows, and the row setters ignore the ones that are absent.
    if (mode_ == 2 || mode_ == 3) return 5;
    if (mode_ == 6 || mode_ == 7) return 3;
    return 4;
}

// False until an area table has been handed over, so the form then speaks of regions rather than
// areas.
bool SearchFormScreen::areaMode() const { return areas_ != nullptr && areas_->mode() != 0; }

// Bit r stands for row r: with the first three rows enabled the mask is 1 + 2 + 4 = 7. Looking at
// the caption is enough because SetRowEnabled switches caption and value together.
uint32_t SearchFormScreen::EnabledRows() const {
    uint32_t mask = 0;
    for (int r = 0; r < kRows; ++r) {
        const ImageButton* b = captions_[static_cast<size_t>(r)];
        if (b != nullptr && b->enabled()) mask |= 1u << r;
    }
    return mask;
}

std::u16string SearchFormScreen::RowValue(int row) const {
    // A row this mode lacks reads as empty text, which lets ReportForm and the postcode step ask
    // without checking the mode.
    if (row < 0 || row >= kRows || values_[static_cast<size_t>(row)] == nullptr) return {};
    return values_[static_cast<size_t>(row)]->text();
}

void SearchFormScreen::SetRowCaption(int row, int32_t textId) {
    if (row < 0 || row >= kRows || captions_[static_cast<size_t>(row)] == nullptr) return;
    // Kept because the city, postcode and area pages take their titles from the current caption of
    // the row.
    captionTexts_[static_cast<size_t>(row)] = textId;
    captions_[static_cast<size_t>(row)]->SetText(GetText(textId), nullptr);
    captions_[static_cast<size_t>(row)]->Invalidate();
}

void SearchFormScreen::SetRowEnabled(int row, bool on) {
    // Rows out of range or absent in this mode are ignored, so callers can address rows 3 and 4
    // without knowing the mode.
    if (row < 0 || row >= kRows) return;
    if (ImageButton* c = captions_[static_cast<size_t>(row)]) c->SetEnabled(on);
    if (ImageButton* v = values_[static_cast<size_t>(row)]) v->SetEnabled(on);
}

void SearchFormScreen::SetRowValue(int row, const std::u16string& text) {
    if (row < 0 || row >= kRows || values_[static_cast<size_t>(row)] == nullptr) return;
    values_[static_cast<size_t>(row)]->SetTextW(text.data(), static_cast<int32_t>(text.size()), nullptr);
    values_[static_cast<size_t>(row)]->Invalidate();
}

// Covers modes 0 to 5. Modes 6 and 7 are deliberately untouched here; EnableEndings switches their
// buttons once a street is chosen.
void SearchFormScreen::SetBottomEnabled(bool on) {
    if (mode_ <= 3) {
        for (ImageButton* b : bottom_) {
            if (b != nullptr) b->SetEnabled(on);
        }
    } else if (mode_ == 4 || mode_ == 5) {
        if (navigate_ != nullptr) navigate_->SetEnabled(on);
        if (bottom_[0] != nullptr) bottom_[0]->SetEnabled(on);
    }
}

void SearchFormScreen::SetRegionCaption() {
    SetRowCaption(0, areaMode() ? kAreaCaption : kRegionCaption);
}

int SearchFormScreen::FindCurrentArea() {
    // Zero doubles as the fallback area, returned when there is no area table or place table.
    if (areas_ == nullptr || !readers_ || !readers_->placeTable.isOpen()) return 0;
    PlaceTable& places = readers_->placeTable;
    // The map's default place names its home country: the top place above it.
    const uint8_t home = GetTopPlace(places, static_cast<int32_t>(gMapAreaCode));
    // The country code may be read just for indexes below countryCount, so a top place beyond it
    // also falls back to 0.
    if (home >= places.countryCount()) return 0;
    return areas_->FindCurrentArea(places, places.CountryCode(home));
}

void SearchFormScreen::ShowRegion(int region) {
    if (engine_ == nullptr) return;
    // Tested first, because the marker is not an index and must not reach the name lookups below.
    if (region == search::SearchEngine::kNoRegion) {
        SetRowValue(0, DestTextW(areaMode() ? kNoAreaText : kNoRegionText));
        return;
    }
    std::u16string name;
    if (areaMode()) {
        // In area mode the region is an index into the area table, so its key is looked up with
        // 0xFFFF in place of a country code.
        engine_->GetItemName(0xFFFF, areas_->GetAreaKey(region), &name, sfd::kMaxName);
    } else {
        PlaceTable* places = readers_ && readers_->placeTable.isOpen() ? &readers_->placeTable : nullptr;
        // A place outside the country arrays has no code: its name comes
        // from the name table.
        const uint16_t code =
            places != nullptr && region < places->countryCount() ? places->CountryCode(region) : uint16_t{0xFFFF};
        engine_->GetItemName(code, static_cast<uint32_t>(region), &name, sfd::kMaxName);
    }
    SetRowValue(0, name);
}

// ---- Refresh --------------------------------------------------------------------------

int SearchFormScreen::UpdateFieldTexts(int step) {
    // Step 0 fills the form at the start, step 1 follows a region choice and step 2 a city choice.
    // Each asks the engine for its state, and the code that comes back is handed to ApplyResult,
    // which sets the rows. Without an engine nothing changes and 0 is returned.
    if (engine_ == nullptr) return 0;
    int result = 0;
    const bool odd = mode_ == 1 || mode_ == 3 || mode_ == 5;
    if (step == 0) {
        // Mode 4 belongs here when a selection is being made; otherwise it falls through to the
        // last branch and starts without a region. The engine picks the start region, with the
        // home country's area as a hint.
        if (mode_ == 0 || mode_ == 2 || mode_ == 6 || (mode_ == 4 && selectionFlag == 1)) {
            result = engine_->SelectStartRegion(mode_ == 4, true, static_cast<uint8_t>(FindCurrentArea()));
            const int region = engine_->GetRegion();
            ShowRegion(region);
            // Searching a whole region needs a region, so the button follows the outcome.
            if (wholeRegion_ != nullptr) wholeRegion_->SetEnabled(region != search::SearchEngine::kNoRegion);
        } else if (mode_ == 1 || mode_ == 3 || (mode_ == 5 && selectionFlag == 1)) {
            result = engine_->SelectRegionOrDefault(static_cast<uint8_t>(FindCurrentArea()), mode_ == 5);
            ShowRegion(engine_->GetRegion());
        } else if (mode_ == 5) {
            // A postcode pick without a selection starts from the region remembered in the recent
            // searches, if one was stored, and from the current area if not. The result of 1 then
            // leaves the rows below waiting for a postcode.
            const RecentSearches* store = GetRoutePageServices().recentSearches;
            const uint8_t region = store != nullptr && store->Kind1RegionSet() != 0
                                       ? store->Kind1Region()
                                       : static_cast<uint8_t>(FindCurrentArea());
            engine_->SetRegion(region);
            ShowRegion(engine_->GetRegion());
            result = 1;
        } else {
            // Mode 4 without a selection and mode 7 start with no region.
            ShowRegion(search::SearchEngine::kNoRegion);
            if (wholeRegion_ != nullptr) wholeRegion_->SetEnabled(false);
            result = 1;
        }
    } else if (step == 1) {
        const int region = engine_->GetRegion();
        ShowRegion(region);
        // The argument tells the two kinds of form apart: 1 for postcode modes, 0 for city modes.
        if (odd) {
            result = engine_->ShowRegionState(1);
        } else {
            result = engine_->ShowRegionState(0);
            if (wholeRegion_ != nullptr) wholeRegion_->SetEnabled(region != search::SearchEngine::kNoRegion);
        }
    } else if (step == 2) {
        result = engine_->ShowSelectedCity();
    }
    // A step other than 0, 1 or 2 arrives here as 0, which ApplyResult returns without touching
    // the form.
    return ApplyResult(result);
}

int SearchFormScreen::ApplyResult(int result) {
    // Result 1 means a region without a city, 2 a city without a position, and 3 to 6 a known
    // position, where the number says what the fourth row offers. Other values pass through and
    // leave the form as it is.
    const bool numberRow = mode_ != 6 && mode_ != 7;
    const bool nameRow = mode_ == 2 || mode_ == 3;
    if (result == 1 || result == 2) {
        positionKnown = 0;
        // With result 2 the city text must stay, as the engine has a city; with 1 it belongs to an
        // earlier choice.
        if (result == 1) SetRowValue(1, {});
        SetRowEnabled(2, result == 2);
        SetRowValue(2, {});
        if (numberRow) {
            SetRowEnabled(3, false);
            SetRowValue(3, {});
        }
        if (nameRow) {
            SetRowEnabled(4, false);
            SetRowValue(4, {});
        }
        // A city alone is enough for the bottom buttons, because the preview can have the engine
        // locate it.
        SetBottomEnabled(result == 2);
        return result;
    }
    if (result < 3 || result > 6) return result;

    positionKnown = 1;
    SetRowEnabled(2, true);
    if (numberRow) SetRowEnabled(3, true);
    if (nameRow) {
        SetRowEnabled(4, true);
        std::u16string street;
        // The street serves as the first proposal for the name; if the engine has none, the row
        // keeps its text.
        if (engine_->GetStreetText(&street) >= 0) SetRowValue(4, street);
    }
    SetBottomEnabled(true);
    // Fetched while the engine still stands on this result, since the preview works from the
    // stored link.
    engine_->GetResultPosition(&resultLink);
    switch (result) {
        case 3:
            // Result 3 is a street without number or crossing, so the ranges decide: if there are
            // some the row asks for a number, if not for a crossing.
            hasHouseNumbers = engine_->CollectNumberRanges() != 0 ? 1 : 0;
            crossingFlag = hasHouseNumbers != 0 ? 0 : 1;
            if (numberRow) SetRowValue(3, {});
            break;
        case 4:
            hasHouseNumbers = 1;
            crossingFlag = 0;
            break;
        case 5:
            // Numbers exist although a crossing was chosen. Keeping hasHouseNumbers at 1 lets the
            // toggle lead back to number entry.
            hasHouseNumbers = 1;
            crossingFlag = 1;
            break;
        default:
            hasHouseNumbers = 0;
            crossingFlag = 1;
            break;
    }
    // Placed after the switch because crossingFlag, which selects the caption, is settled there.
    if (numberRow) SetRowCaption(3, crossingFlag != 0 ? kCrossingCaption : kNumberCaption);
    return result;
}

// Restores the number row from the engine's street detail, using the same codes 3 to 6 as
// ApplyResult. Callers must set positionKnown first, since it decides whether the row is enabled.
// Another code leaves both flags as they were, and the caption follows them.
void SearchFormScreen::UpdateHouseNumberHint() {
    if (mode_ == 6 || mode_ == 7 || engine_ == nullptr) return;
    SetRowEnabled(3, positionKnown != 0);
    const int numberMode = engine_->RestoreStreetDetail();
    if (numberMode == 3) {
        hasHouseNumbers = engine_->CollectNumberRanges() != 0 ? 1 : 0;
        crossingFlag = hasHouseNumbers != 0 ? 0 : 1;
        // With code 3 there is a street but no number yet, so the text of an earlier one must not
        // remain.
        SetRowValue(3, {});
    } else {
        engine_->GetResultPosition(&resultLink);
        if (numberMode == 4) {
            hasHouseNumbers = 1;
            crossingFlag = 0;
        } else if (numberMode == 5) {
            hasHouseNumbers = 1;
            crossingFlag = 1;
        } else if (numberMode == 6) {
            hasHouseNumbers = 0;
            crossingFlag = 1;
        }
    }
    SetRowCaption(3, crossingFlag != 0 ? kCrossingCaption : kNumberCaption);
}

// ---- Clear and toggle -----------------------------------------------------------------

void SearchFormScreen::OnClearStreetClicked() {
    // The clear icon lies inside the street row, so it obeys that row's state: on a disabled row a
    // tap does nothing.
    if (engine_ == nullptr || captions_[2] == nullptr || !captions_[2]->enabled()) return;
    positionKnown = 0;
    // The side belonged to the house number that goes with the street.
    destinationSide = 3;
    // The city stays selected in the engine, so a later preview can still locate it although
    // positionKnown is 0.
    engine_->ResetStreet();
    SetRowValue(2, {});
    // Number and name depend on the street, so they are emptied and locked with it in the modes
    // that have them.
    if (mode_ != 6 && mode_ != 7) {
        SetRowValue(3, {});
        SetRowEnabled(3, false);
    }
    if (mode_ == 2 || mode_ == 3) {
        SetRowValue(4, {});
        SetRowEnabled(4, false);
    }
    ReportForm("clear");
}

void SearchFormScreen::OnToggleNumberClicked() {
    // Where a street has no house numbers, crossings are the sole choice and there is nothing to
    // switch to.
    if (engine_ == nullptr || mode_ > 5 || captions_[3] == nullptr || !captions_[3]->enabled() ||
        hasHouseNumbers == 0) {
        return;
    }
    crossingFlag = crossingFlag != 0 ? 0 : 1;
    destinationSide = 3;
    // Number and crossing exclude each other, so switching drops the kind of result the engine
    // held along with the row's text and the side.
    engine_->ResetResultKind();
    SetRowCaption(3, crossingFlag != 0 ? kCrossingCaption : kNumberCaption);
    SetRowValue(3, {});
    ReportForm("toggle");
}

// ---- Map preview ----------------------------------------------------------------------

void SearchFormScreen::OpenMapPreview() {
    // Shows the chosen position on a map page while the form stays hidden. With no street position
    // yet, the engine is asked to locate the city. The display point is worked out from the form's
    // own road reader, and the map page gets the opener's callback, so a pick there is sent to the
    // opener directly rather than through the form.
    if (engine_ == nullptr) return;
    Hide();
    if (positionKnown == 0) {
        // Zero means that the city has no position. The form is hidden already, so the message
        // box's hook has to bring it back.
        if (engine_->LocateCity() == 0) {
            ShowMessageBox(sfd::kNoCityPositionMessage, MSG_DESTROY, this, &SearchFormScreen::ShowAgain);
            return;
        }
        positionKnown = 1;
        engine_->GetResultPosition(&resultLink);
    }
    MapPoint point;
    if (readers_ && readers_->roads.isOpen()) {
        // The result kind is passed too, since the same link can be shown at a different point for
        // a number, a crossing or a street. With the road table closed the point keeps its
        // default.
        point = GetLinkDisplayPoint(readers_->roads, resultLink, engine_->GetResultKind());
    }
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    MapBrowseArgs args;
    args.mode = kBrowseModePick;
    if (mode_ <= 1) {
        args.pickKind = sfd::kBrowsePosition;
    } else if (mode_ <= 3) {
        args.pickKind = browseKind;
    } else {
        // From mode 4 on the form picks a position for another screen, and that screen's selection
        // flag chooses the browse kind.
        args.pickKind = selectionFlag == 1 ? sfd::kBrowsePickSelected : sfd::kBrowsePickPlain;
    }
    args.centre = point;
    args.scale = sfd::kPreviewScale;
    args.resultUser = opener.user;
    args.resultCallback = opener.callback;
    args.resultExtra = opener.extra;
    auto* host = new CtrlHostPage(nullptr, args);
    host->Show();
    host->AddMessageHook(MSG_DESTROY, this, &SearchFormScreen::ShowAgain, 0);
    ShowBusyIcon(false, -1, -1);
}

int32_t SearchFormScreen::ShowAgain(void* form, const WndMsg&, intptr_t) {
    sfd::Form(form)->Show();
    return 0;
}

// ---- Step pages -----------------------------------------------------------------------

void SearchFormScreen::OpenStep(Page* page, MessageHookFn closed) {
    Hide();
    if (page == nullptr) return;
    page->Show();
    // The page's own address travels as the extra value, so the closing hook can read closedByUser
    // from it. That works because the hook runs during the page's destruction, before the object
    // is gone.
    page->AddMessageHook(MSG_DESTROY, this, closed, reinterpret_cast<intptr_t>(page));
}

// Needed after each step page, because those pages use the same engine. Without it the engine's
// texts would not reach this form's buttons, so hooks call it before they refresh the rows.
void SearchFormScreen::ReattachView() {
    if (engine_ != nullptr && view_ != nullptr) {
        engine_->AttachView(view_);
        viewAttached_ = true;
    }
}

void SearchFormScreen::OpenRegionStep(bool odd) {
    if (engine_ == nullptr) return;
    Hide();
    Page* page = nullptr;
    // With an area table in use the regions come from it and are shown on the flag list; otherwise
    // the plain region list opens, set up for postcode or city search by its last two arguments.
    if (areaMode()) {
        const std::u16string title = DestTextW(captionTexts_[0]);
        page = new RegionFlagListPage(nullptr, engine_, title.data(), static_cast<int32_t>(title.size()), !odd);
    } else {
        page = odd ? new RegionListPage(nullptr, engine_, 0, 1) : new RegionListPage(nullptr, engine_, 1, 0);
    }
    OpenStep(page, &SearchFormScreen::OnRegionClosed);
}

void SearchFormScreen::OpenRegionList() { OpenRegionStep(false); }

void SearchFormScreen::OpenPostcodeRegionList() { OpenRegionStep(true); }

void SearchFormScreen::OpenCityList() {
    if (engine_ == nullptr) return;
    Hide();
    const std::u16string title = DestTextW(captionTexts_[1]);
    OpenStep(new CityListPage(nullptr, engine_, title.data(), static_cast<int32_t>(title.size())),
             &SearchFormScreen::OnCityClosed);
}

void SearchFormScreen::OpenNumberOrCrossing() {
    if (engine_ == nullptr || mode_ == 6 || mode_ == 7) return;
    Hide();
    Page* page = nullptr;
    // crossingFlag was settled by the last result or by the toggle, so the page matches the
    // caption the driver tapped.
    if (crossingFlag == 0) {
        const std::u16string title = DestTextW(sfd::kNumberTitleText);
        page = new SearchKeyboardPage(nullptr, engine_, title.data(), static_cast<int32_t>(title.size()));
    } else {
        const std::u16string title = DestTextW(sfd::kCrossingTitleText);
        page = new CrossingListPage(nullptr, engine_, title.data(), static_cast<int32_t>(title.size()));
    }
    OpenStep(page, &SearchFormScreen::OnNumberClosed);
}

int32_t SearchFormScreen::OnRegionClosed(void* form, const WndMsg&, intptr_t page) {
    SearchFormScreen* self = sfd::Form(form);
    self->ReattachView();
    self->Show();
    // A dismissed page leaves the rows alone. Otherwise step 1 reads the new region and clears or
    // refills what hangs on it. The report is written in both cases.
    if (!reinterpret_cast<Page*>(page)->closedByUser) self->UpdateFieldTexts(1);
    self->ReportForm("region");
    return 0;
}

int32_t SearchFormScreen::OnCityClosed(void* form, const WndMsg&, intptr_t page) {
    SearchFormScreen* self = sfd::Form(form);
    self->ReattachView();
    self->Show();
    if (!reinterpret_cast<Page*>(page)->closedByUser) self->UpdateFieldTexts(2);
    self->ReportForm("city");
    return 0;
}

int32_t SearchFormScreen::OnNumberClosed(void* form, const WndMsg&, intptr_t page) {
    SearchFormScreen* self = sfd::Form(form);
    self->ReattachView();
    self->Show();
    // Read once up front, so the result taken and the step reported both match the page that was
    // open.
    const bool crossing = self->crossingFlag != 0;
    if (!reinterpret_cast<Page*>(page)->closedByUser) self->TakeNumberOrCrossing(crossing);
    self->ReportForm(crossing ? "crossing" : "number");
    return 0;
}

void SearchFormScreen::OpenPostcodeStep() {
    if (engine_ == nullptr) return;
    Hide();
    Page* page = nullptr;
    // Regions with postcode data get an entry page to type in; the others choose from a list under
    // the row's current caption.
    if (engine_->RegionHasPostcodes()) {
        page = new PostcodeEntryPage(nullptr, engine_);
    } else {
        const std::u16string title = sfd::TitleW(captionTexts_[1]);
        page = new PostcodeListPage(nullptr, engine_, title.data(), static_cast<int32_t>(title.size()));
    }
    OpenStep(page, &SearchFormScreen::OnPostcodeStepClosed);
}

int32_t SearchFormScreen::OnPostcodeStepClosed(void* form, const WndMsg&, intptr_t page) {
    SearchFormScreen* self = sfd::Form(form);
    self->ReattachView();
    self->Show();
    search::SearchEngine* e = self->engine_;
    uint8_t kind = 0;
    int32_t id = -1;
    uint8_t hasPosition = 0;
    LinkRef link;
    // The order of the tests matters: a dismissed page is recognised before the engine is asked,
    // and a negative answer means no postcode was settled.
    if (!sfd::ClosedByButton(page) && e != nullptr && e->GetPostcodePosition(&kind, &id, &hasPosition, &link) >= 0) {
        if (hasPosition == 0) {
            // Only a postcode area: the form goes on as after a city.
            self->UpdateFieldTexts(2);
        } else {
            self->positionKnown = 1;
            self->resultLink = link;
            // The side of an earlier house number is not this position's.
            self->destinationSide = 3;
            self->SetBottomEnabled(true);
            // The position came from the postcode, so the street row is locked while the name row
            // opens for editing where the mode has one.
            self->SetRowEnabled(2, false);
            self->SetRowEnabled(4, true);
            ShowBusyIcon(true, -1, -1);
            const char* unnamed = GetTextB(0);
            // The engine looks for an address at the position and uses the given text for an
            // unnamed one. A non-zero answer means that there is an address, and the number row
            // can then offer numbers or crossings.
            if (e->ShowAddressAtPosition(unnamed != nullptr ? unnamed : "") != 0) {
                self->SetRowEnabled(3, true);
                // Relies on positionKnown having been set to 1 above; otherwise it would lock the
                // number row again.
                self->UpdateHouseNumberHint();
            } else {
                self->SetRowEnabled(3, false);
            }
            // The name row starts as the street the engine found there.
            self->SetRowValue(4, self->RowValue(2));
            ShowBusyIcon(false, -1, -1);
        }
    }
    self->ReportForm("postcode");
    return 0;
}

void SearchFormScreen::BindRowTaps() {
    // Caption and value get the same handler, so the driver can tap either half. Rows that the
    // mode lacks have no buttons and are skipped.
    for (int row = 0; row < kRows; ++row) {
        if (ImageButton* b = captionButton(row)) b->AddEventHandler("clicked", this, &sfd::OnRowTapEvent, row);
        if (ImageButton* b = valueButton(row)) b->AddEventHandler("clicked", this, &sfd::OnRowTapEvent, row);
    }
}

void SearchFormScreen::OnRowTapped(int row) {
    // Decides between postcode and city pages for the first two rows; the street and number rows
    // are the same for both.
    const bool postcodes = postcodeRows();
    switch (row) {
        case 0:
            if (postcodes) {
                OpenPostcodeRegionList();
            } else {
                OpenRegionList();
            }
            break;
        case 1:
            if (postcodes) {
                OpenPostcodeStep();
            } else {
                OpenCityList();
            }
            break;
        case 2:
            OpenStreetStep(NoStreetsClosedHook());
            break;
        case 3:
            OpenNumberOrCrossing();
            break;
        // The name row has no step page here.
        default:
            break;
    }
}

// Makes the region itself stand in for a city, so that a street can be searched across it. The
// previous position and side are dropped, the street row opens empty, and the rows below it are
// locked until a street is chosen.
void SearchFormScreen::SelectWholeRegion() {
    if (engine_ == nullptr) return;
    positionKnown = 0;
    destinationSide = 3;
    // The caption, cut to 64 units, is both what the engine is told to select and what the city
    // row shows.
    const std::u16string whole = sfd::TitleW(kWholeRegionText);
    engine_->SelectCityByName(whole.data(), static_cast<int>(whole.size()));
    SetRowValue(1, whole);
    SetRowEnabled(2, true);
    SetRowValue(2, u"");
    for (const int row : {3, 4}) {
        SetRowEnabled(row, false);
        SetRowValue(row, u"");
    }
    ReportForm("whole");
}

void SearchFormScreen::OpenStreetStep(MessageHookFn noStreetsClosed) {
    if (engine_ == nullptr) return;
    Hide();
    // Tested before the list is built, because it would be empty. The form is hidden at this
    // point, so the hook passed in has to show it again.
    if (!engine_->CityHasStreets()) {
        ShowMessageBox(sfd::kNoStreetsMessage, MSG_DESTROY, this, noStreetsClosed);
        return;
    }
    const std::u16string title = sfd::TitleW(sfd::kStreetTitleText);
    OpenStep(new StreetListPage(nullptr, engine_, title.data(), static_cast<int32_t>(title.size())),
             &SearchFormScreen::OnStreetStepClosed);
}

int32_t SearchFormScreen::OnStreetStepClosed(void* form, const WndMsg&, intptr_t page) {
    SearchFormScreen* self = sfd::Form(form);
    self->ReattachView();
    self->Show();
    search::SearchEngine* e = self->engine_;
    std::u16string street;
    // The rows change once the engine can name a street; after a dismissal or a negative answer
    // the former choice stays.
    if (!sfd::ClosedByButton(page) && e != nullptr && e->GetStreetText(&street) >= 0) {
        self->SetRowValue(2, street);
        self->SetRowEnabled(2, true);
        // The street is offered as the name too. In modes without a name row these two calls have
        // no effect.
        self->SetRowValue(4, street);
        self->SetRowEnabled(4, true);
        // Must precede UpdateHouseNumberHint, which enables the number row according to this flag.
        self->positionKnown = 1;
        e->GetResultPosition(&self->resultLink);
        self->destinationSide = 3;
        self->UpdateHouseNumberHint();
        self->EnableEndings();
    }
    self->ReportForm("street");
    return 0;
}

// Up to mode 5 SetBottomEnabled knows the buttons that finish the form. It skips modes 6 and 7, so
// theirs are switched here; mode 7 has no navigate button, hence the null test.
void SearchFormScreen::EnableEndings() {
    if (mode_ <= 5) {
        SetBottomEnabled(true);
        return;
    }
    if (navigate_ != nullptr) navigate_->SetEnabled(true);
    if (bottom_[0] != nullptr) bottom_[0]->SetEnabled(true);
}

void SearchFormScreen::TakeNumberOrCrossing(bool crossing) {
    if (engine_ == nullptr) return;
    destinationSide = 3;
    LinkRef link;
    std::u16string text;
    // GetCrossingResult reports no side, so for a crossing this 3 goes into destinationSide
    // unchanged.
    uint8_t side = 3;
    const int got =
        crossing ? engine_->GetCrossingResult(&link, &text) : engine_->GetHouseNumberResult(&link, &text, &side);
    // Without a result the number row is emptied but resultLink stays, so the form still points at
    // the street's position.
    if (got < 0) {
        SetRowValue(3, {});
        return;
    }
    resultLink = link;
    destinationSide = side;
    SetRowValue(3, text);
    std::u16string street;
    // Read again so that the street row agrees with the street the engine holds once the number or
    // crossing is taken.
    if (engine_->GetStreetText(&street) >= 0) SetRowValue(2, street);
}

// ---- Report and end -------------------------------------------------------------------

void SearchFormScreen::ReportForm(const char* step) const {
    // Writes one line with the state after a step. It ends in known=1 side=3 rows=15 when a
    // position is known, no side is settled and the first four rows are enabled.
    std::string line = "form mode=" + std::to_string(mode_) + " step=" + step;
    line += " region=" + DestQuotedW(RowValue(0));
    line += " city=" + DestQuotedW(RowValue(1));
    line += " street=" + DestQuotedW(RowValue(2));
    line += " number=" + DestQuotedW(mode_ == 6 || mode_ == 7 ? std::u16string() : RowValue(3));
    line += " known=" + std::string(positionKnown != 0 ? "1" : "0");
    line += " side=" + std::to_string(destinationSide);
    line += " rows=" + std::to_string(EnabledRows());
    PageReport(line);
}

int32_t SearchFormScreen::OnDestroy(const WndMsg& msg) {
    // The view refers to buttons that go with the window, so it is detached before the base class
    // handles the message. Clearing the pointer also keeps the destructor from deleting it.
    if (engine_ != nullptr && view_ != nullptr && viewAttached_) {
        engine_->DetachView(view_);
        view_ = nullptr;
        viewAttached_ = false;
    }
    if (mode_ == 0 || mode_ == 1 || mode_ == 6 || mode_ == 7) {
        RecentSearches* store = GetRoutePageServices().recentSearches;
        // Saved once, at the end of the form, and just when something changed, which avoids
        // writing the file for a form that was merely opened and closed.
        if (store != nullptr && store->IsChanged()) store->Save();
    }
    return KeyboardPage::OnDestroy(msg);
}

}  // namespace nav
