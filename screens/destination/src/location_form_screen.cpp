/*
 * Narrows a search down row by row, from region over city and place to one named feature, and then
 * routes to it, shows it on the map or opens its details. A search engine holds the state of the
 * search and writes the first three rows through an attached view. Each row opens a step page on
 * that same engine; when it closes, the form attaches its view again and RefreshField brings the
 * rows up to date. Navigate gathers links and texts in PrepareRoute, and the RouteStartFlow then
 * calls BuildRouteRequest, DescribeProgress and OpenDestConfirm, which depend on them. The engine
 * borrows the form's readers, so they have to outlive it.
 */
#include "nav/screens/destination/location_form_screen.h"

#include <algorithm>
#include <any>
#include <cstdio>
#include <string>
#include <utility>

#include "nav/core/shared_state.h"
#include "nav/core/sys_helpers.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/link_places.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_view.h"
#include "nav/routing/route_request.h"
#include "nav/screens/destination/dest_confirm_page.h"
#include "nav/screens/destination/location_detail_page.h"
#include "nav/screens/destination/place_list_page.h"
#include "nav/screens/destination/step_pages.h"
#include "nav/screens/map/browse/ctrl_host_page.h"
#include "nav/screens/map/browse/map_browse_ctrl.h"
#include "nav/screens/map/widgets/road_texts.h"
#include "nav/screens/route/route_options_request.h"
#include "nav/screens/route/route_progress.h"
#include "nav/screens/route/route_services.h"
#include "nav/screens/route/route_start_flow.h"
#include "nav/search/address_text.h"
#include "nav/search/area_table.h"
#include "nav/search/code_page.h"
#include "nav/search/engine/feature_set_readers.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/feature_table.h"
#include "nav/search/map_readers.h"
#include "nav/shell/app_globals.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/list_page.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/toolkit.h"
#include "nav/userdata/settings.h"

#include "link_names.h"
#include "page_texts.h"
#include "poi_rows.h"

namespace nav {

namespace {
namespace location_form {

constexpr const char* kPageClass = "LocationFormScreen";
constexpr const char* kBoldFont = "VERA_SANS_B";
constexpr const char* kNormalFont = "VERA_SANS_N";
constexpr int32_t kCaptionFrame = 196;
constexpr int32_t kCaptionPressedFrame = 204;
constexpr int32_t kValueFrame = 69;
constexpr int32_t kCloseFrame = 13;
// Counted in UTF-16 units for road names. PrepareRoute drops a longer one entirely instead of
// cutting it.
constexpr int kMaxName = 256;
constexpr size_t kMaxHouseNumberBytes = 20;

LocationFormScreen* Self(void* form) { return static_cast<LocationFormScreen*>(form); }

// The toolkit hands back the form pointer given in Bind. Of these handlers only OnResetEvent uses
// the last argument, which Bind sets to the number of the reset button.
void OnRegionEvent(void* form, const char*, void*, intptr_t) { Self(form)->OnRegionClicked(); }
void OnCityEvent(void* form, const char*, void*, intptr_t) { Self(form)->OnCityClicked(); }
void OnPlaceEvent(void* form, const char*, void*, intptr_t) { Self(form)->OnPlaceClicked(); }
void OnNameEvent(void* form, const char*, void*, intptr_t) { Self(form)->OnNameClicked(); }
void OnResetEvent(void* form, const char*, void*, intptr_t row) { Self(form)->OnResetClicked(static_cast<int>(row)); }
void OnNavigateEvent(void* form, const char*, void*, intptr_t) { Self(form)->OnNavigateClicked(); }
void OnMapEvent(void* form, const char*, void*, intptr_t) { Self(form)->OpenMapBrowse(); }
void OnOptionsEvent(void* form, const char*, void*, intptr_t) { Self(form)->OnOptionsClicked(); }
void OnDetailsEvent(void* form, const char*, void*, intptr_t) { Self(form)->OpenDetails(); }

// The length is held to the size of the array, so a record whose length field is too large is not
// read past its end.
std::u16string RecordName(const search::FeatureRecord& r) {
    return std::u16string(r.name.data(), std::min<size_t>(r.nameLength, r.name.size()));
}

// The house number a feature carries, as destinations keep it: UTF-8, cut
// between characters.
std::string RecordHouseNumber(const search::FeatureRecord& r) {
    const std::string code =
        Utf16ToUtf8String(std::u16string(r.code.data(), std::min<size_t>(r.codeLength, r.code.size())));
    // The limit counts UTF-8 bytes, not characters. Seven characters of three bytes each make 21,
    // so the last one goes and 18 bytes remain.
    return std::string(CutUtf8(code, kMaxHouseNumberBytes));
}

// Adds the directions a link can be driven in: its one way, else 0x8000
// then 0x4000. False when its tile does not load or the index lies beyond
// the tile's links.
template <typename Add>
bool AddLinkDirections(RoadView& view, const LinkRef& link, Add&& add) {
    if (view.LoadTile(link.column, link.row) != 0 || link.index() >= view.linksLoaded()) return false;
    const uint16_t ways = view.GetLinkOneWay(link.index());
    // Both 0 and the full mask mean that the link can be driven both ways. Index 5 with only
    // 0x4000 set is added once as 0x4005, otherwise as 0x8005 and then 0x4005.
    if (ways != 0 && ways != kDirMask) {
        add(LinkRef{link.column, link.row, static_cast<uint16_t>(link.index() | ways)});
    } else {
        add(LinkRef{link.column, link.row, static_cast<uint16_t>(link.index() | kDirStartToEnd)});
        add(LinkRef{link.column, link.row, static_cast<uint16_t>(link.index() | kDirEndToStart)});
    }
    return true;
}

}  // namespace location_form
}  // namespace

// The unity build shares one scope between the files: no using-directive.
namespace lfs = location_form;

// The form's own readers: the shared kinds opened again on the map (the
// engine selects regions in them), the area table over its own character
// table, and the readers of the map's features. The engine borrows them
// all and goes first.
struct LocationFormScreen::Owned {
    // Members are destroyed from last to first. The area table is opened over codePage and the
    // features over a tile index inside readers, so both have to stay below what they use.
    search::MapReaders readers;
    search::CodePage codePage;
    search::AreaTable areas;
    search::FeatureSetReaders features;
    // The feature set is handed to the engine only when this is true.
    bool featuresOpen = false;
    std::unique_ptr<search::SearchEngine> engine;

    // Resetting here keeps the engine ahead of the readers it borrows even if the members are put
    // in another order.
    ~Owned() { engine.reset(); }
};

// The start in hand, kept for the recalculations the questions ask for.
struct LocationFormScreen::Pending {
    // Where the chosen feature lies. The destination's percent along its link is measured from it,
    // and OpenDestConfirm uses it when the feature can no longer be read.
    MapPoint point;
    std::u16string startName;
    std::u16string destName;
    std::u16string title;
    std::u16string phone;
    std::string houseNumber;
};

// ---- Construction ---------------------------------------------------------------------

LocationFormScreen::LocationFormScreen(Widget* parent, int32_t mode, int32_t kind, uint8_t selectionFlag, void* user,
                                       EventHandlerFn callback, intptr_t extra)
    : KeyboardPage(parent, true, true),
      mode_(mode),
      kind_(kind),
      selectionFlag_(selectionFlag),
      opener_{user, callback, extra},
      owned_(std::make_unique<Owned>()) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    // The sections are acquired before BuildLayout asks for the button texts. textSections_
    // records it, so that the destructor releases the same three.
    for (int section = 1; section <= 3; ++section) AcquireTextSection(section);
    textSections_ = true;

    // The order matters: BuildLayout makes the buttons and the view, OpenReaders attaches that
    // view to the engine, and Bind wires up the buttons.
    BuildLayout();
    OpenReaders();
    Bind();

    RouteStartHooks hooks;
    // The hooks hold this form's pointer, so the flow must not outlive the form. The destructor
    // drops it before everything else.
    hooks.buildRequest = [this](const RouteQuestionState& state) { return BuildRouteRequest(state); };
    hooks.describe = [this](RouteProgressPage& progress) { DescribeProgress(progress); };
    hooks.accepted = [this](RouteProgressPage* progress) { OpenDestConfirm(progress); };
    hooks.showAgain = [this] { Show(); };
    RouteStartOptions options;
    options.pageClass = lfs::kPageClass;
    options.roadSide = roadSide;
    // A closed box or page drops every avoidance and the restriction
    // question; the flagged-road question stays answered for the form's life.
    options.keepOnClose = 0;
    flow_ = std::make_unique<RouteStartFlow>(this, std::move(hooks), options);

    destNameId = -1;
    roadSide = 3;
    startWeights = {kStartWeight, kStartWeight};
    // BuildLayout captioned the first row as a region because areaMode cannot answer before the
    // area table is open. The stored id changes along with the text, since OnRegionClicked takes
    // the list's title from it.
    if (captions_[0] != nullptr) {
        captionTexts_[0] = areaMode() ? kAreaCaption : kRegionCaption;
        captions_[0]->SetText(GetText(captionTexts_[0]), nullptr);
    }
    // Step 0 brings back the last search, which needs the engine and the attached view from
    // OpenReaders.
    RefreshField(0);
    ShowBusyIcon(false, -1, -1);
}

LocationFormScreen::~LocationFormScreen() {
    // A calculation still running is cancelled while the form stands.
    flow_.reset();
    pending_.reset();
    if (owned_) {
        owned_->engine.reset();  // deletes the views still attached
        // An attached view belongs to the engine, which has just deleted it. Only one that is not
        // attached is deleted here, or it would be freed twice.
        if (!viewAttached_) delete view_;
        view_ = nullptr;
    }
    owned_.reset();
    if (textSections_) {
        for (int section = 1; section <= 3; ++section) ReleaseTextSection(section);
    }
}

void LocationFormScreen::OpenReaders() {
    Owned& o = *owned_;
    MapDb* db = poi_rows::Db();
    // Without a map no engine is made. engine() then returns null, and the methods that use it
    // test for that.
    if (db == nullptr) return;
    // The shared readers and the code page open first, because the area table and the features are
    // opened with pointers to them.
    o.readers.Open(db);
    o.codePage.Open(db, false);
    o.areas.Open(db, &o.codePage);
    o.featuresOpen = o.features.Open(db, &o.readers.tileIndex, 0);

    o.engine = poi_rows::NewEngine(GetRoutePageServices().recentSearches);
    search::AddressReaders r;
    r.db = db;
    // A table that did not open is passed as null, so the engine sees that it is absent instead of
    // being given a closed table. The names, roads and link places are passed in either case.
    r.places = o.readers.placeTable.isOpen() ? &o.readers.placeTable : nullptr;
    r.names = &o.readers.placeNames;
    r.areas = o.areas.isOpen() ? &o.areas : nullptr;
    r.postcodes = o.readers.postcodeTable.isOpen() ? &o.readers.postcodeTable : nullptr;
    r.roadNames = &o.readers.roadNames;
    r.linkNames = &o.readers.linkNames;
    r.roads = &o.readers.roads;
    r.linkPlacesA = &o.readers.places;
    r.linkPlacesB = &o.readers.postcodes;
    if (o.featuresOpen) r.setA = o.features.Set();
    o.engine->AttachAddressData(r);
    o.engine->AttachView(view_);
    // From here on the view belongs to the engine, and the destructor goes by this flag.
    viewAttached_ = true;
}

void LocationFormScreen::BuildLayout() {
    const int32_t W = width();
    const int32_t H = height();
    const bool wide = W == 800;
    // Modes 2 and 3 choose a place for another page. Their rows stand further apart, and they get
    // neither the Navigate button nor the bottom row, so navigate_ and bottom_ have to be tested
    // for null wherever they are used.
    const bool chooser = mode_ == 2 || mode_ == 3;
    const int32_t font = wide ? 24 : 14;
    const int32_t rowHeight = wide ? 57 : 34;
    const int32_t captionWidth = wide ? 255 : (W == 480 ? 150 : 105);
    const int32_t valueX = captionWidth + 12;
    // Each width leaves 8 pixels free at the right, as there are at the left: 162 + 310 = 472 of
    // 480, 267 + 525 = 792 of 800, and for other widths 117 + W - 125 = W - 8.
    const int32_t valueWidth = wide ? 525 : (W == 480 ? 310 : W - 125);
    int32_t top = 0;
    int32_t step = 0;
    if (wide) {
        top = chooser ? 51 : 25;
        step = chooser ? 75 : rowHeight + 5;
    } else if (chooser) {
        top = H == 272 ? 30 : 20;
        step = H == 272 ? 50 : 45;
    } else {
        // At a height of 272 the rows start at 15, 54, 93 and 132, so the last one ends at 166,
        // above the Navigate button at 184. At other heights the last row runs from 127 to 161,
        // just above the button at 163; a larger step would make them overlap.
        top = H == 272 ? 15 : 10;
        step = rowHeight + 5;
    }

    const int32_t captionIds[kRows] = {kRegionCaption, kCityCaption, kPlaceCaption, kNameCaption};
    for (int r = 0; r < kRows; ++r) {
        const int32_t y = top + r * step;
        ImageButton* caption = MakeStandardButton(this, 8, y, captionWidth, rowHeight, 3, font);
        caption->SetImages(lfs::kCaptionFrame, lfs::kCaptionPressedFrame, lfs::kCaptionFrame, lfs::kCaptionFrame);
        caption->SetFont(lfs::kBoldFont, font, font);
        caption->captionColours[ImageButton::kNormal] = kWhite565;
        caption->captionColours[ImageButton::kPressed] = kBlue565;
        caption->captionColours[ImageButton::kFocused] = kWhite565;
        caption->captionColours[ImageButton::kDisabled] = kGrey565;
        caption->hAlign = 1;
        if (wide) {
            caption->SetTextIndent(10);
        } else if (W == 480) {
            caption->SetTextIndent(5);
        }
        // The id is kept besides the text because the step pages get their titles from it.
        captionTexts_[static_cast<size_t>(r)] = captionIds[r];
        caption->SetText(GetText(captionIds[r]), nullptr);
        caption->Show();
        AddChild(caption);
        captions_[static_cast<size_t>(r)] = caption;

        auto* value = new ImageButton(this, valueX, y, valueWidth, rowHeight, gMenuImageSet, 1, true);
        value->SetImages(lfs::kValueFrame, lfs::kValueFrame, lfs::kValueFrame, lfs::kValueFrame);
        value->SetFont(lfs::kNormalFont, font, font);
        value->captionColours[ImageButton::kNormal] = kBlack565;
        value->captionColours[ImageButton::kPressed] = kBlue565;
        value->captionColours[ImageButton::kFocused] = kBlack565;
        value->captionColours[ImageButton::kDisabled] = kGrey565;
        value->backgroundColour = kWhite565;
        value->hAlign = 1;
        value->SetTextIndent(5);
        value->Show();
        AddChild(value);
        values_[static_cast<size_t>(r)] = value;
    }

    // The reset buttons at the right end of the city and place values.
    for (int i = 0; i < 2; ++i) {
        // Button 0 sits in the city value and button 1 in the place value. Each is a child of its
        // value button, so its x is counted from that button's left edge and not from the form's.
        ImageButton* row = values_[static_cast<size_t>(i + 1)];
        auto* reset = new ImageButton(row, valueWidth - (wide ? 55 : 35), wide ? 4 : 3, wide ? 50 : 30,
                                      rowHeight - 6, gMenuImageSet, 0, true);
        reset->SetFont(lfs::kBoldFont, wide ? 22 : 12, wide ? 22 : 12);
        reset->captionColours[ImageButton::kNormal] = kBlack565;
        reset->captionColours[ImageButton::kPressed] = kBlue565;
        reset->captionColours[ImageButton::kFocused] = kBlack565;
        reset->captionColours[ImageButton::kDisabled] = kGrey565;
        reset->noBackground = true;
        reset->SetText(GetText(kResetText), nullptr);
        reset->Show();
        resets_[static_cast<size_t>(i)] = reset;
    }

    if (!chooser) {
        if (wide) {
            navigate_ = MakeStandardButton(this, 265, 300, 270, 57, 3, font);
        } else {
            navigate_ = MakeStandardButton(this, (W - 160) / 2, H == 272 ? 184 : 163, 160, 34, 3, font);
        }
        navigate_->SetText(GetText(VehicleProfileCheck::ModeOn() ? kNavigateVehicleText : kNavigateText), nullptr);
        // Stays disabled, like the bottom buttons, until a name is chosen; SetEndingsEnabled
        // switches them all together.
        navigate_->SetEnabled(false);
        navigate_->Show();
        AddChild(navigate_);

        int32_t w13 = 0, h13 = 0;
        GetImageSize(gMenuImageSet, lfs::kCloseFrame, &w13, &h13);
        // Three buttons need four gaps of one pixel, and the close image's width stays free at the
        // right. With W 480 and a close image 40 wide, each is (480 - 40 - 4) / 3 = 145 wide, and
        // they start at 1, 147 and 293.
        const int32_t each = (W - w13 - 4) / 3;
        const int32_t h = gUiRowHeight(H);
        const int32_t texts[3] = {kMapText, kOptionsText, kDetailsText};
        for (int i = 0; i < 3; ++i) {
            ImageButton* b = MakeStandardButton(this, 1 + i + i * each, H - h, each, h, 2, font);
            b->SetText(GetText(texts[i]), nullptr);
            b->SetEnabled(false);
            b->Show();
            AddChild(b);
            bottom_[static_cast<size_t>(i)] = b;
        }
    }

    // The engine writes the region, city and place texts into the value
    // buttons itself.
    view_ = new search::ResultView();
    view_->ClearState();
    // The name row is left out, because RefreshField writes it from the chosen feature's record.
    for (int r = 0; r < 3; ++r) view_->AddChild(search::kResultButton, values_[static_cast<size_t>(r)]);
}

void LocationFormScreen::Bind() {
    // The caption and the value of a row open the same step, so the order here has to match the
    // order of the rows.
    const EventHandlerFn steps[kRows] = {&lfs::OnRegionEvent, &lfs::OnCityEvent, &lfs::OnPlaceEvent,
                                         &lfs::OnNameEvent};
    for (int r = 0; r < kRows; ++r) {
        captions_[static_cast<size_t>(r)]->AddEventHandler("clicked", this, steps[r], 0);
        values_[static_cast<size_t>(r)]->AddEventHandler("clicked", this, steps[r], 0);
    }
    // The reset handler gets 0 for the city and 1 for the place. OnResetClicked counts the same
    // way, one less than the row's index in values_.
    for (int i = 0; i < 2; ++i)
        resets_[static_cast<size_t>(i)]->AddEventHandler("clicked", this, &lfs::OnResetEvent, i);
    if (navigate_ != nullptr) navigate_->AddEventHandler("clicked", this, &lfs::OnNavigateEvent, 0);
    if (bottom_[0] != nullptr) bottom_[0]->AddEventHandler("clicked", this, &lfs::OnMapEvent, 0);
    if (bottom_[1] != nullptr) bottom_[1]->AddEventHandler("clicked", this, &lfs::OnOptionsEvent, 0);
    if (bottom_[2] != nullptr) bottom_[2]->AddEventHandler("clicked", this, &lfs::OnDetailsEvent, 0);
}

// ---- Rows -----------------------------------------------------------------------------

search::SearchEngine* LocationFormScreen::engine() const { return owned_ ? owned_->engine.get() : nullptr; }

// Decides whether the first row stands for an area or a country. Its caption, its list page and
// the lookup of its name all go by this, so they have to ask the same question.
bool LocationFormScreen::areaMode() const { return owned_ && owned_->areas.isOpen() && owned_->areas.mode() != 0; }

std::u16string LocationFormScreen::RowValue(int row) const {
    if (row < 0 || row >= kRows) return {};
    return values_[static_cast<size_t>(row)]->text();
}

// Unlike RowValue this does not check the row, so callers must pass 0 to 3.
void LocationFormScreen::SetRowValue(int row, const std::u16string& text) {
    ImageButton* b = values_[static_cast<size_t>(row)];
    b->SetTextW(text.data(), static_cast<int32_t>(text.size()), nullptr);
    b->Invalidate();
}

void LocationFormScreen::SetEndingsEnabled(bool on) {
    if (navigate_ != nullptr) navigate_->SetEnabled(on);
    for (ImageButton* b : bottom_) {
        if (b != nullptr) b->SetEnabled(on);
    }
}

// Called when another region, city or place was picked, because the chosen name belonged to the
// earlier one. The flag, the text and the buttons change together; with the flag cleared,
// OnNavigateClicked does nothing and Report leaves the position out.
void LocationFormScreen::ClearName() {
    nameChosen_ = false;
    SetRowValue(3, {});
    SetEndingsEnabled(false);
}

// Finds the area that belongs to the map's home country, as the starting point for restoring the
// last search. It gives 0 when a table is not open or the country has no code.
int LocationFormScreen::FindCurrentArea() {
    if (!owned_ || !owned_->areas.isOpen() || !owned_->readers.placeTable.isOpen()) return 0;
    PlaceTable& places = owned_->readers.placeTable;
    // The map's default place names its home country: the top place above it.
    const uint8_t home = GetTopPlace(places, static_cast<int32_t>(gMapAreaCode));
    // Country codes are indexed by country, so a top place beyond the country count has none to
    // look up.
    if (home >= places.countryCount()) return 0;
    return owned_->areas.FindCurrentArea(places, places.CountryCode(home));
}

void LocationFormScreen::ShowRegion() {
    search::SearchEngine* e = engine();
    if (e == nullptr) return;
    const int region = e->GetRegion();
    std::u16string name;
    // With no region selected the name stays empty, and the row is cleared below.
    if (region != search::SearchEngine::kNoRegion) {
        if (areaMode()) {
            // Areas have no country code to pass, so 0xFFFF goes in its place and the area's key
            // says which name is meant.
            e->GetItemName(0xFFFF, owned_->areas.GetAreaKey(region), &name, lfs::kMaxName);
        } else {
            PlaceTable& places = owned_->readers.placeTable;
            // A place outside the country arrays has no code: its name comes
            // from the name table.
            const uint16_t code = places.isOpen() && region < places.countryCount() ? places.CountryCode(region)
                                                                                     : uint16_t{0xFFFF};
            e->GetItemName(code, static_cast<uint32_t>(region), &name, lfs::kMaxName);
        }
    }
    SetRowValue(0, name);
}

// The step tells how many rows are settled: 0 at the opening, 1 after the region, up to 4 after
// the name. Steps 1 to 3 have the engine write the rows and then clear the name, which was chosen
// under the earlier values. The report is sent even without an engine.
void LocationFormScreen::RefreshField(int step) {
    search::SearchEngine* e = engine();
    if (e != nullptr) {
        switch (step) {
            case 0: {
                // Starts at 1, so the no-place text appears unless the engine clears it.
                int placeEmpty = 1;
                const int restored = e->RestoreLastSearch(static_cast<uint8_t>(FindCurrentArea()), &placeEmpty);
                // Has to follow the restore, because it reads the region the engine holds.
                ShowRegion();
                if (restored == 1) SetRowValue(1, DestTextW(kNoCityText));
                if (placeEmpty != 0) SetRowValue(2, DestTextW(kNoPlaceText));
                break;
            }
            case 1:
                ShowRegion();
                if (e->ShowRecentCity() == 1) SetRowValue(1, DestTextW(kNoCityText));
                ClearName();
                break;
            case 2:
                e->ShowCityField();
                ClearName();
                break;
            case 3:
                e->ShowStreetField();
                ClearName();
                break;
            case 4: {
                search::FeatureRecord record;
                // A negative result means that there is no feature to show. The row and the
                // buttons then stay as they are.
                if (e->GetNamePosition(&record) < 0) break;
                SetRowValue(3, lfs::RecordName(record));
                nameChosen_ = true;
                SetEndingsEnabled(true);
                break;
            }
            default:
                break;
        }
    }
    Report(step);
}

void LocationFormScreen::OnResetClicked(int row) {
    search::SearchEngine* e = engine();
    if (row == 0) {
        SetRowValue(1, DestTextW(kNoCityText));
        if (e != nullptr) e->ResetCity();
    } else if (row == 1) {
        SetRowValue(2, DestTextW(kNoPlaceText));
        if (e != nullptr) e->ResetPlace();
    }
}

// Reads the chosen feature from the engine at each call, so it follows the engine's current
// choice. The point is put together from the tile and the position in the record, and it is set
// only when the result is true.
bool LocationFormScreen::ReadFeature(search::FeatureRecord* record, MapPoint* point) {
    search::SearchEngine* e = engine();
    if (e == nullptr || e->GetNamePosition(record) < 0) return false;
    *point = poi_rows::TilePoint(record->tileX, record->tileY, record->pointX, record->pointY);
    return true;
}

void LocationFormScreen::Report(int step) {
    std::string line = "location step=" + std::to_string(step);
    line += " region=" + DestQuotedW(RowValue(0));
    line += " city=" + DestQuotedW(RowValue(1));
    line += " place=" + DestQuotedW(RowValue(2));
    line += " name=" + DestQuotedW(RowValue(3));
    search::FeatureRecord record;
    MapPoint point;
    // The position is read only while a name is chosen. Otherwise dashes stand in, so the line has
    // the same fields either way.
    if (nameChosen_ && ReadFeature(&record, &point)) {
        double lon = 0, lat = 0;
        MapToDegrees(point, &lon, &lat);
        // Degrees need at most 31 characters here, 15 for a latitude such as -90.000000 and 16 for
        // a longitude such as -180.000000, each with its label.
        char where[64];
        std::snprintf(where, sizeof where, " lat=%.6f lon=%.6f", lat, lon);
        line += where;
    } else {
        line += " lat=- lon=-";
    }
    PageReport(line);
}

// ---- Step pages -----------------------------------------------------------------------

void LocationFormScreen::OpenStep(Page* page, MessageHookFn closed) {
    Hide();
    page->Show();
    // The page's address goes along as the hook's extra value, so the closing hook can ask that
    // page how it was closed.
    page->AddMessageHook(MSG_DESTROY, this, closed, reinterpret_cast<intptr_t>(page));
}

// The step pages work on the same engine. The form's view has to be attached again before
// RefreshField, or the engine's texts would not reach the form's rows.
void LocationFormScreen::ReattachView() {
    search::SearchEngine* e = engine();
    if (e != nullptr && view_ != nullptr) {
        e->AttachView(view_);
        viewAttached_ = true;
    }
}

void LocationFormScreen::OnRegionClicked() {
    search::SearchEngine* e = engine();
    if (e == nullptr) return;
    Page* page = nullptr;
    // The kind of list has to agree with ShowRegion, which reads the choice back as an area or as
    // a country by the same test.
    if (areaMode()) {
        const std::u16string title = DestTextW(captionTexts_[0]);
        page = new RegionFlagListPage(nullptr, e, title.data(), static_cast<int32_t>(title.size()), false);
    } else {
        page = new RegionListPage(nullptr, e, 0, 0);
    }
    // The opener's callback is bound to the step page as well, so a result picked there can reach
    // the opener without the form passing it on.
    opener_.BindTo(page, kFavSelectedEvent);
    OpenStep(page, &LocationFormScreen::OnRegionClosed);
}

void LocationFormScreen::OnCityClicked() {
    search::SearchEngine* e = engine();
    if (e == nullptr) return;
    const std::u16string title = DestTextW(captionTexts_[1]);
    Page* page = new CityListPage(nullptr, e, title.data(), static_cast<int32_t>(title.size()));
    opener_.BindTo(page, kFavSelectedEvent);
    OpenStep(page, &LocationFormScreen::OnCityClosed);
}

void LocationFormScreen::OnPlaceClicked() {
    search::SearchEngine* e = engine();
    if (e == nullptr) return;
    const std::u16string title = DestTextW(captionTexts_[2]);
    // The place page also gets the mode, the kind and the opener's callback.
    Page* page = new PlaceListPage(nullptr, e, title.data(), static_cast<int32_t>(title.size()), 2, 0, mode_, kind_,
                                   selectionFlag_, opener_.user, opener_.callback, opener_.extra);
    opener_.BindTo(page, kFavSelectedEvent);
    OpenStep(page, &LocationFormScreen::OnPlaceClosed);
}

void LocationFormScreen::OnNameClicked() {
    search::SearchEngine* e = engine();
    if (e == nullptr) return;
    const std::u16string title = DestTextW(captionTexts_[3]);
    // Mode 0 is the main menu's form as mode 1 is: the name page hands the
    // chosen name back the same way.
    const int32_t mode = mode_ == 0 ? 1 : mode_;
    Page* page = new PoiSearchResultsPage(nullptr, e, title.data(), static_cast<int32_t>(title.size()), mode, kind_,
                                          selectionFlag_, 0, opener_.user, opener_.callback, opener_.extra);
    opener_.BindTo(page, mode_ == 3 ? kPosSelectedEvent : kFavSelectedEvent);
    OpenStep(page, &LocationFormScreen::OnNameClosed);
}

// The four closing hooks work alike. The extra value is the page from OpenStep, which can still be
// read while its MSG_DESTROY is handled but must not be kept. A page the user simply closed made
// no choice, so the rows stay; otherwise the step that follows the row is refreshed.
int32_t LocationFormScreen::OnRegionClosed(void* form, const WndMsg&, intptr_t page) {
    LocationFormScreen* self = lfs::Self(form);
    self->ReattachView();
    self->Show();
    if (!reinterpret_cast<Page*>(page)->closedByUser) self->RefreshField(1);
    return 0;
}

int32_t LocationFormScreen::OnCityClosed(void* form, const WndMsg&, intptr_t page) {
    LocationFormScreen* self = lfs::Self(form);
    self->ReattachView();
    self->Show();
    if (!reinterpret_cast<Page*>(page)->closedByUser) self->RefreshField(2);
    return 0;
}

int32_t LocationFormScreen::OnPlaceClosed(void* form, const WndMsg&, intptr_t page) {
    LocationFormScreen* self = lfs::Self(form);
    self->ReattachView();
    self->Show();
    if (!reinterpret_cast<Page*>(page)->closedByUser) self->RefreshField(3);
    return 0;
}

int32_t LocationFormScreen::OnNameClosed(void* form, const WndMsg&, intptr_t page) {
    LocationFormScreen* self = lfs::Self(form);
    self->Show();
    self->ReattachView();
    if (!reinterpret_cast<Page*>(page)->closedByUser) self->RefreshField(4);
    return 0;
}

// ---- Map and details ------------------------------------------------------------------

void LocationFormScreen::OpenMapBrowse() {
    search::FeatureRecord record;
    MapPoint point;
    // Tested before the form is hidden, so a feature that cannot be read leaves the form standing
    // as it was.
    if (!ReadFeature(&record, &point)) return;
    Hide();
    MapBrowseArgs args;
    args.mode = kBrowseModePick;
    // What a pick on the map means depends on what the form was opened for. Only mode 3 looks at
    // selectionFlag_ as well.
    if (mode_ <= 1) {
        args.pickKind = kBrowseLocation;
    } else if (mode_ == 2) {
        args.pickKind = kBrowseStore;
    } else {
        args.pickKind = selectionFlag_ == 1 ? kBrowsePickSelected : kBrowsePick;
    }
    args.centre = point;
    args.scale = kMapScale;
    // The opener's callback goes to the map too, so that a pick made there can be answered to the
    // opener.
    args.resultUser = opener_.user;
    args.resultCallback = opener_.callback;
    args.resultExtra = opener_.extra;
    auto* host = new CtrlHostPage(nullptr, args);
    host->Show();
    host->AddMessageHook(MSG_DESTROY, this, &LocationFormScreen::OnChildClosed, 0);
}

void LocationFormScreen::OpenDetails() {
    search::FeatureRecord record;
    MapPoint point;
    if (!ReadFeature(&record, &point)) return;
    Hide();
    roadSide = record.side;
    const std::string number = lfs::RecordHouseNumber(record);
    auto* page = new PositionPage(nullptr, true, point, number.c_str(), static_cast<int32_t>(number.size()), roadSide,
                                  0, 0, 0, 0);
    page->AddMessageHook(MSG_DESTROY, this, &LocationFormScreen::OnChildClosed, 0);
    const LinkRef link{record.tileX, record.tileY, record.link};
    // The feature already names its link. Handing it over replaces the address the page found by
    // snapping the point, and settles the link its Go button will use.
    page->LookUpAddress(link, destNameId, nullptr, 0);
    if (record.phoneLength > 0) {
        const std::u16string phone = poi_rows::Phone(
            owned_->readers, link,
            std::u16string_view(record.phone.data(), std::min<size_t>(record.phoneLength, record.phone.size())));
        page->SetInfoText(phone.data(), static_cast<int32_t>(phone.size()));
    }
    const std::u16string name = lfs::RecordName(record);
    // This makes the feature's name the place's own title, which the page then uses in its records
    // and passes on with a route.
    page->SetTitleText(name.data(), static_cast<int32_t>(name.size()));
    page->Show();
}

// The common end of the map, the details page, the confirmation and the no-start message. The flow
// is told first, so that it drops what the closed attempt had set, and then the form shows again.
// flow_ is null once the destructor has dropped it.
int32_t LocationFormScreen::OnChildClosed(void* form, const WndMsg&, intptr_t) {
    LocationFormScreen* self = lfs::Self(form);
    ShowBusyIcon(false, -1, -1);
    if (self->flow_ != nullptr) {
        self->flow_->OnChildClosed();
    }
    self->Show();
    return 0;
}

// ---- Route options --------------------------------------------------------------------

void LocationFormScreen::OnOptionsClicked() {
    Hide();
    RouteOptionsRequest data;
    data.routeMenu = 0;
    data.optionA = optionA;
    data.optionB = optionB;
    data.optionC = optionC;
    data.optionD = optionD;
    data.viaFlag = viaFlag;
    data.viaLinks = viaLinks;
    data.startFlag = startKnown;
    data.start = startLinks[0];
    // The options page borrows these tables from the form, so the form has to stay alive behind
    // it. Null stands for a table that is not open.
    data.areaTable = owned_->areas.isOpen() ? &owned_->areas : nullptr;
    data.postcodeTable = owned_->readers.postcodeTable.isOpen() ? &owned_->readers.postcodeTable : nullptr;
    // Taken before data is moved into the request. The options page and the form share this one
    // object, and the form reads the answer from it when the page closes.
    optionsResult_ = data.result;
    PageRequest request;
    request.target = "RouteOptionsPage";
    request.args = {0, optionA, optionB, optionC, optionD, viaFlag, startKnown};
    request.argCount = 7;
    request.owner = this;
    request.opener = lfs::kPageClass;
    request.data = std::move(data);
    Page* page = MakePage(request);
    if (page == nullptr) {
        // Without a page there is no answer. A null result counts as not confirmed and brings the
        // form back.
        optionsResult_.reset();
        OnOptionsClosed(nullptr);
        return;
    }
    page->Show();
    page->AddMessageHook(MSG_DESTROY, this, &LocationFormScreen::OnOptionsClosedHook, 0);
}

int32_t LocationFormScreen::OnOptionsClosedHook(void* form, const WndMsg&, intptr_t) {
    LocationFormScreen* self = lfs::Self(form);
    // Moving the pointer out empties the member for the next opening, while the local one keeps
    // the answer alive until it has been used.
    const std::shared_ptr<RouteOptionsResult> result = std::move(self->optionsResult_);
    self->OnOptionsClosed(result.get());
    return 0;
}

void LocationFormScreen::OnOptionsClosed(const RouteOptionsResult* result) {
    Show();
    // A null result counts the same as a cancelled one: the options, vias and start keep their
    // values, and the report gives -1.
    const bool confirmed = result != nullptr && result->status == 0;
    if (confirmed) {
        optionA = result->optionA;
        optionB = result->optionB;
        optionC = result->optionC;
        optionD = result->optionD;
        viaFlag = result->viaFlag;
        viaLinks = result->viaLinks;
        if (result->startFlag != 0) {
            // A start whose tile does not load gives no candidate: the
            // vehicle's position is used again rather than a start that
            // can never be built.
            startKnown = 0;
            startCount = 0;
            const int n = ChosenStartCandidates(owned_->readers.roads, result->start, &startLinks);
            if (n > 0) {
                startCount = n;
                startWeights = {kStartWeight, kStartWeight};
                // With this set, PrepareRoute uses the chosen start instead of asking for the
                // vehicle's position.
                startKnown = 1;
            }
        }
    }
    char line[160];
    // The fixed text takes 39 characters and six numbers at most 11 each, 105 in all, so the line
    // fits. The number of vias is given as 0 while the via flag is off, even if links are still
    // stored.
    std::snprintf(line, sizeof line, "options result=%d a=%d b=%d c=%d d=%d via=%d start=", confirmed ? 0 : -1,
                  optionA, optionB, optionC, optionD, viaFlag != 0 ? static_cast<int>(viaLinks.size()) : 0);
    std::string text = line;
    if (startKnown != 0 && startCount > 0) {
        std::snprintf(line, sizeof line, "%d,%d,0x%04x", startLinks[0].column, startLinks[0].row, startLinks[0].word);
        text += line;
    } else {
        text += "-";
    }
    PageReport(text);
}

// ---- Navigate -------------------------------------------------------------------------

void LocationFormScreen::OnNavigateClicked() {
    // Everything that follows works on the chosen feature, so the flag is tested here as well as
    // being shown in the disabled button.
    if (!nameChosen_) return;
    if (!VehicleProfileCheck::Needed()) {
        StartRoute();
        return;
    }
    // The form is hidden here only for the vehicle question. Without one it stays visible until
    // PrepareRoute has its data together and hides it.
    Hide();
    vehicleCheck_.Start(this, lfs::kPageClass, [this](bool confirmed) {
        if (confirmed) {
            StartRoute();
        } else {
            Show();
        }
    });
}

// Keeps the busy icon in one place, so that it goes away whichever way PrepareRoute returns.
void LocationFormScreen::StartRoute() {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    PrepareRoute();
    ShowBusyIcon(false, -1, -1);
}

// Gathers what the flow's hooks will need and then starts the flow. The texts are collected in a
// local Pending that replaces pending_ only near the end, so an attempt that stops early leaves
// the previous one in place.
void LocationFormScreen::PrepareRoute() {
    search::FeatureRecord record;
    auto pending = std::make_unique<Pending>();
    if (!ReadFeature(&record, &pending->point)) {
        // The vehicle question may have hidden the form, so it has to be shown again.
        Show();
        return;
    }
    destLink = LinkRef{record.tileX, record.tileY, record.link};
    search::MapReaders* r = &owned_->readers;

    // The two ends' names; the start from the vehicle while none is set.
    if (startKnown == 0) {
        // startKnown is not set here, so each Navigate reads the vehicle's position anew. Only a
        // start from the route options is kept.
        VehiclePosition position;
        std::array<LinkRef, 2> links{};
        std::array<uint8_t, 2> weights{kStartWeight, kStartWeight};
        const int n =
            r->roads.isOpen() && CurrentVehiclePosition(&position) ? GetRouteStartLink(r->roads, position, links.data(),
                                                                                       weights.data())
                                                                   : 0;
        // A negative result becomes 0 and is treated as no start, and the count cannot exceed the
        // two entries of the arrays.
        startCount = std::clamp(n, 0, 2);
        startLinks = links;
        startWeights = weights;
        if (startCount == 0) {
            Hide();
            // The message box ends in OnChildClosed, which shows the form again.
            ShowMessageBox(kNoStartMessage, MSG_DESTROY, this, &LocationFormScreen::OnChildClosed);
            return;
        }
    }
    pending->startName = RoadNameOfLink(r, startLinks[0]);
    if (destNameId < 0) destNameId = poi_rows::RoadNameId(*r, destLink);
    pending->destName = RoadNameOfLink(r, destLink, destNameId);
    // A name of 256 units is kept; one of 257 is dropped and leaves the text empty.
    if (pending->startName.size() > static_cast<size_t>(lfs::kMaxName)) pending->startName.clear();
    if (pending->destName.size() > static_cast<size_t>(lfs::kMaxName)) pending->destName.clear();
    pending->title = lfs::RecordName(record);
    pending->houseNumber = lfs::RecordHouseNumber(record);
    if (record.phoneLength > 0) {
        pending->phone = poi_rows::Phone(
            *r, destLink,
            std::u16string_view(record.phone.data(), std::min<size_t>(record.phoneLength, record.phone.size())));
    }

    Hide();
    const int percent = r->roads.isOpen() ? LinkPercentOfPoint(r->roads, destLink, pending->point) : 50;
    // The clamp comes before the value is narrowed to a byte, where -1 would turn into 255 and 300
    // into 44. Without open road data the middle of the link, 50, is used.
    destPointClass = static_cast<uint8_t>(std::clamp(percent, 0, 100));
    // Has to be set before Start, because DescribeProgress gives the progress page no texts
    // without it.
    pending_ = std::move(pending);
    if (VehicleProfileCheck::AvoidsFlaggedRoads()) flow_->state().avoidFlag = 1;
    flow_->SetRoadSide(roadSide);
    flow_->Start();
}

// Called by the flow for each calculation, so it uses the fields PrepareRoute left, the route
// options and the answers in state. The caller owns the result; null means that the start, the
// destination or a via could not be used.
RouteRequest* LocationFormScreen::BuildRouteRequest(const RouteQuestionState& state) {
    if (startCount <= 0 || !owned_->readers.roads.isOpen()) return nullptr;
    RoadView& view = owned_->readers.roads;
    RouteRequestPtr request(RouteRequest::Create());
    if (!request) return nullptr;
    // The start candidates are added as they stand, while the destination and the vias below are
    // expanded into the directions they can be driven in.
    for (int i = 0; i < std::min(startCount, 2); ++i)
        request->SetOrigin(startLinks[static_cast<size_t>(i)], startWeights[static_cast<size_t>(i)]);

    const uint8_t pointClass = destPointClass;
    // Each direction is added with the same percent along the link. The return on failure frees
    // the half-built request through its smart pointer.
    if (!lfs::AddLinkDirections(view, destLink, [&](LinkRef l) { request->SetDestination(l, pointClass); }))
        return nullptr;
    if (viaFlag != 0) {
        // A via that cannot be loaded ends the request, so no route is calculated that would skip
        // it.
        for (const LinkRef& via : viaLinks) {
            if (!lfs::AddLinkDirections(view, via, [&](LinkRef l) { request->InsertVia(l, kViaWeight, 0); }))
                return nullptr;
        }
    }

    const RoutePageServices& services = GetRoutePageServices();
    MetricVehicleProfile profile;
    profile.classCode = kNoVehicleClass;
    if (VehicleProfileCheck::ModeOn() && services.settings != nullptr) {
        // A separate variable, so that a failed read does not disturb the profile without a
        // vehicle class.
        MetricVehicleProfile current;
        if (services.settings->GetCurrentProfileMetric(&current)) profile = current;
    }
    const MapHeader* header = GetMapHeader(services.db);
    // Set after the profile was copied, as the copy would overwrite it. Without a map header the
    // road view supplies the map type.
    profile.format = static_cast<uint8_t>(header != nullptr ? header->mapType() : view.mapType());
    request->SetVehicleProfile(profile);
    const uint8_t costMode = GetVehicleCostMode(profile.format, profile);

    uint32_t departure = 0;
    // The departure stays 0, meaning none, unless the clock was set from GPS and the time
    // restriction applies. A clock read that fails also gives 0.
    if (services.state != nullptr && services.state->clockSetFromGps.load() != 0 && state.timeRestricted == 1) {
        departure = GetUnixTime(nullptr);
        if (departure == kUnixTimeFailed) departure = 0;
    }
    request->SetOptions(optionA, optionB, optionC, costMode, 1, departure, state.avoidMask, 0, 0, state.avoidFlag,
                        state.timeRestricted != 0 ? 1 : 0);
    return request.release();
}

void LocationFormScreen::DescribeProgress(RouteProgressPage& progress) {
    // Nothing has been prepared yet, so the progress page keeps its own texts.
    if (pending_ == nullptr) return;
    const Pending& p = *pending_;
    progress.SetNameText(p.startName.data(), static_cast<int32_t>(p.startName.size()));
    progress.SetStreetText(p.destName.data(), static_cast<int32_t>(p.destName.size()));
    const char* unnamed = GetTextB(0);
    search::AddressRequest ask;
    ask.house = p.houseNumber;
    ask.fallback = unnamed != nullptr ? unnamed : "";
    search::AddressText address;
    // The address is worked out from the link and the house number each time. When that fails or
    // gives nothing, the page's address text is left alone, while the two road names above are set
    // even when empty.
    if (search::GetLinkAddressText(owned_->readers, destLink, ask, &address) == 0 && !address.first.empty())
        progress.SetAddressText(address.first.data(), static_cast<int32_t>(address.first.size()));
    if (!p.phone.empty()) progress.SetDetailText(p.phone.data(), static_cast<int32_t>(p.phone.size()));
    if (!p.title.empty()) progress.SetTitleText(p.title.data(), static_cast<int32_t>(p.title.size()));
}

// Opens the confirmation for a finished route. The names come from the progress page when there is
// one, else from Pending. The position comes from the feature, then from Pending, and is a default
// point when neither is there.
void LocationFormScreen::OpenDestConfirm(RouteProgressPage* progress) {
    DestConfirmArgs args;
    search::FeatureRecord record;
    MapPoint point;
    const bool feature = ReadFeature(&record, &point);
    if (progress != nullptr) {
        args.startName = progress->nameText();
        if (progress->GetStreetText() != nullptr && progress->GetStreetLength() > 0)
            args.destName.assign(progress->GetStreetText(), static_cast<size_t>(progress->GetStreetLength()));
    } else if (pending_ != nullptr) {
        args.startName = pending_->startName;
        args.destName = pending_->destName;
    }
    // The record is looked at only when it was read. The flag says that the place has a name of
    // its own.
    args.destFlag = feature && record.nameLength > 0 ? 1 : 0;
    args.houseNumber = feature ? lfs::RecordHouseNumber(record) : std::string();
    args.roadNameId = destNameId;
    args.destPosition = feature ? point : (pending_ != nullptr ? pending_->point : MapPoint{});
    args.roadSide = roadSide;
    args.remember = 1;
    PageRequest request;
    request.target = "DestConfirmPage";
    request.owner = this;
    request.opener = lfs::kPageClass;
    request.data = std::move(args);
    Page* page = MakePage(request);
    if (page == nullptr) {
        // No page means no MSG_DESTROY and so no call of OnChildClosed, so its two steps are done
        // here.
        flow_->OnChildClosed();
        Show();
        return;
    }
    page->Show();
    page->AddMessageHook(MSG_DESTROY, this, &LocationFormScreen::OnChildClosed, 0);
}

// ---- Painting and end -----------------------------------------------------------------

int32_t LocationFormScreen::OnPaint(const WndMsg& msg) {
    Panel::OnPaint(msg);
    DrawSkinFrame(this, mode_ == 2 || mode_ == 3 ? 1 : 0);
    return 0;
}

// The view refers to the value buttons, so it is detached before the base class takes the window
// down. Clearing view_ and the flag keeps ReattachView and the destructor from using it again.
int32_t LocationFormScreen::OnDestroy(const WndMsg& msg) {
    search::SearchEngine* e = engine();
    if (e != nullptr && view_ != nullptr && viewAttached_) {
        e->DetachView(view_);
        view_ = nullptr;
        viewAttached_ = false;
    }
    return KeyboardPage::OnDestroy(msg);
}

void RegisterLocationFormScreen() {
    SetPageMakerFor(lfs::kPageClass, [](const PageRequest& request) -> Page* {
        // Arguments that were not given fall back to mode 1, kind 0 and selection 0. A mode
        // outside 0 to 3 gives no page, so whoever asks has to expect null.
        const int32_t mode = request.argCount > 0 ? request.args[0] : 1;
        if (mode < 0 || mode > 3) return nullptr;
        const int32_t kind = request.argCount > 1 ? request.args[1] : 0;
        const auto selection = static_cast<uint8_t>(request.argCount > 2 ? request.args[2] : 0);
        ResultBinding binding;
        // The pointer form of any_cast gives null for other data instead of throwing. The form
        // then opens with a default binding.
        if (const auto* b = std::any_cast<ResultBinding>(&request.data)) binding = *b;
        return new LocationFormScreen(nullptr, mode, kind, selection, binding.user, binding.callback, binding.extra);
    });
}

}  // namespace nav
