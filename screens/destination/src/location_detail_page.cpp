/*
 * Shows one place with its address and takes the user on from there: to a calculated route, to a
 * map preview, or back to the caller with the picked point. A place comes in as a map point or as
 * a known link; ShowAddress or LookUpAddress turns it into text, and the records and reports read
 * that text back from the labels. Go passes through PrepareGo, an optional vehicle question and a
 * RouteStartFlow, which calls back into BuildRoute, DescribeProgress and AcceptRoute. These steps
 * share the link, start and name fields, and the resolved flags tell which are settled.
 * BuildLayout has to come first, because the text setters do nothing while their label is null.
 */
#include "nav/screens/destination/location_detail_page.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "nav/core/shared_state.h"
#include "nav/core/sys_helpers.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_texts.h"
#include "nav/mapdb/road_view.h"
#include "nav/positioning/position_tracker.h"
#include "nav/routing/route_request.h"
#include "nav/screens/destination/dest_confirm_page.h"
#include "nav/screens/map/browse/ctrl_host_page.h"
#include "nav/screens/map/widgets/road_texts.h"
#include "nav/screens/route/route_options_page.h"
#include "nav/screens/route/route_options_request.h"
#include "nav/screens/route/route_progress.h"
#include "nav/screens/route/route_services.h"
#include "nav/screens/route/route_start_flow.h"
#include "nav/search/address_text.h"
#include "nav/search/map_readers.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/text/units.h"
#include "nav/ui/image_button.h"
#include "nav/ui/info_labels.h"
#include "nav/ui/list_page.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"
#include "nav/userdata/settings.h"

#include "page_texts.h"

namespace nav {

namespace {
namespace location_detail {

constexpr const char* kLdPositionClass = "PositionPage";

// Texts.
constexpr int32_t kLdUnnamedRoadTextB = 0;
constexpr int32_t kLdNoAddressTextB = 7;
constexpr int32_t kLdPositionTitleTextB = 2;
constexpr int32_t kLdGoText = 44;
constexpr int32_t kLdGoTruckText = 60;
constexpr int32_t kLdOptionsText = 46;
constexpr int32_t kLdButton51Text = 51;
constexpr int32_t kLdButton49Text = 49;
constexpr int32_t kLdButton45Text = 45;
// Messages.
constexpr int32_t kLdNotOnRoadMessage = 4;
constexpr int32_t kLdNoStartMessage = 5;

constexpr int32_t kLdInfoIconFrame = 89;
constexpr int32_t kLdCloseFrame = 13;
constexpr int32_t kLdButtonFrameStyle = 3;
constexpr int32_t kLdMapBrowsePreviewMode = 4;
constexpr uint32_t kLdMapBrowseScale = 10000;
// Position along a link, in percent, where no measured one applies: for a start chosen in the
// route options and for a destination link in bit set A.
constexpr int32_t kLdMiddlePercent = 50;
constexpr int32_t kLdViaPercent = 100;
// A carriage return separates the lines of an address. MakePositionRecord cuts the first line at
// it and ReportPosition turns it into a bar, so a different separator has to be changed there too.
constexpr char16_t kLdLineBreak = 13;

LocationDetailPage* LdSelf(void* user) { return static_cast<LocationDetailPage*>(user); }

const RoutePageServices& LdServices() { return GetRoutePageServices(); }

// The source is a function-local static, so it is built on first use whatever the order in which
// other static objects are set up. While it is empty, CurrentVehiclePosition asks the tracker.
VehiclePositionSource& LdPositionSource() {
    static VehiclePositionSource source;
    return source;
}

// A link in its travel directions: once with its one-way bit, or twice
// (0x8000 first) when it can be driven both ways. False when its tile does
// not load or does not hold it.
template <typename Add>
bool LdAddInDirections(RoadView& view, const LinkRef& link, Add&& add) {
    // The link count describes the tile loaded last, so the index is compared with it only after
    // LoadTile has succeeded.
    if (view.LoadTile(link.column, link.row) != 0 || link.index() >= view.linksLoaded()) return false;
    const uint16_t index = link.index();
    const uint16_t oneWay = view.GetLinkOneWay(index);
    if (oneWay == kDirStartToEnd || oneWay == kDirEndToStart) {
        add(LinkRef{link.column, link.row, static_cast<uint16_t>(index | oneWay)});
    } else {
        // Index and direction bits share one 16-bit word: index 5 is added as 0x8005 and then as
        // 0x4005, where a one-way link adds just one of the two. A one-way value that is neither
        // single direction also ends up here.
        add(LinkRef{link.column, link.row, static_cast<uint16_t>(index | kDirStartToEnd)});
        add(LinkRef{link.column, link.row, static_cast<uint16_t>(index | kDirEndToStart)});
    }
    return true;
}

// The toolkit calls plain functions with a user pointer. These forward to the page, which must
// have registered itself as that pointer, or the cast in LdSelf would give a wrong object.
void LdOnGoClickedEvent(void* user, const char*, void*, intptr_t) { LdSelf(user)->OnGoClicked(); }
void LdOnOptionsClickedEvent(void* user, const char*, void*, intptr_t) { LdSelf(user)->OnOptionsClicked(); }
void LdOnConfirmClickedEvent(void* user, const char*, void*, intptr_t) { LdSelf(user)->Confirm(); }

// A message box or the map closed: the page shows again, nothing else.
int32_t LdShowPageHook(void* user, const WndMsg&, intptr_t) {
    LdSelf(user)->Show();
    return 0;
}

}  // namespace location_detail
}  // namespace

using namespace location_detail;

// There is one source for all pages, and it takes the tracker's place completely. Setting an empty
// one brings the tracker back.
void SetVehiclePositionSource(VehiclePositionSource source) { LdPositionSource() = std::move(source); }

// Returns how many entries of out were written: 1 for a one-way link, 2 for a link that can be
// driven both ways, 0 when the view is closed or the link cannot be loaded. Entries beyond the
// count keep what they held before, so callers must go by the count.
int ChosenStartCandidates(RoadView& view, const LinkRef& link, std::array<LinkRef, 2>* out) {
    if (!view.isOpen()) return 0;
    size_t n = 0;
    LdAddInDirections(view, link, [&](LinkRef l) {
        if (n < out->size()) (*out)[n++] = l;
    });
    return static_cast<int>(n);
}

// An installed source answers alone, even when it fails. Otherwise the tracker's position is
// copied out; with no tracker, no position to peek at, or match type 0, the answer is false and
// out stays untouched.
bool CurrentVehiclePosition(VehiclePosition* out) {
    if (LdPositionSource()) return LdPositionSource()(out);
    if (pgPositionTracker == nullptr) return false;
    MatchedPosition m;
    if (pgPositionTracker->PeekMatchedPosition(&m) == 0 || m.matchType == 0) return false;
    out->matchType = m.matchType;
    out->point = MapPoint{m.x, m.y};
    out->candidates.clear();
    // The count comes with the tracker's data, so it is also held to kMaxMatchedCandidates before
    // a candidate is asked for by index.
    for (int i = 0; i < m.candidateCount && i < kMaxMatchedCandidates; ++i) out->candidates.push_back(m.candidate(i));
    return true;
}

// Deleting needs the complete MapReaders type, which is included here. A deleter of its own lets
// code that knows the type only by a forward declaration still hold the pointer.
void LocationDetailPage::ReadersFree::operator()(search::MapReaders* readers) const { delete readers; }

// ---- Construction ---------------------------------------------------------------------

LocationDetailPage::LocationDetailPage(Widget* parent, int32_t entryIndexIn, MapPoint pointIn,
                                       const char* houseNumberIn, int32_t houseNumberLengthIn, uint8_t roadSideIn)
    : Page(parent, true, true), entryIndex(entryIndexIn), point(pointIn), roadSide(roadSideIn) {
    // The length counts as an unsigned byte; the text never reads past its
    // end nor keeps half a character.
    if (houseNumberIn != nullptr) {
        // The cast keeps the low eight bits: 256 asks for 0 bytes and -1 for 255. strnlen then
        // stops earlier at a terminator, and CutUtf8 applies the storage limit.
        const size_t asked = static_cast<uint8_t>(houseNumberLengthIn);
        const std::string_view text = CutUtf8(std::string_view(houseNumberIn, strnlen(houseNumberIn, asked)),
                                              kMaxHouseNumberBytes);
        // No terminator is written behind the bytes, so every reader of houseNumber has to take
        // its end from houseNumberLength.
        std::memcpy(houseNumber.data(), text.data(), text.size());
        houseNumberLength = static_cast<uint8_t>(text.size());
    }
}

LocationDetailPage::~LocationDetailPage() {
    // A calculation still running is cancelled and what it holds freed while
    // the page's window still stands.
    flow_.reset();
}

// Creates the title, the address box, the optional Go button and the optional bottom row. Button
// sizes and fonts follow from whether the screen is at least 800 wide. The buttons 51, 49 and 45
// get no handler here; the page that asks for one attaches it through the field, as PositionPage
// does with button45.
void LocationDetailPage::BuildLayout(bool go, bool with51, bool with49, bool options, bool with45,
                                     int32_t headingTextB) {
    const int32_t W = width();
    const int32_t H = height();
    const bool wide = W >= 800;
    const int32_t fontSize = wide ? 24 : 14;

    titleLabel = new TextLabel(this, wide ? 6 : 5, wide ? 6 : 5, W - (wide ? 12 : 10), wide ? 50 : 33,
                               GetTextB(headingTextB) != nullptr ? GetTextB(headingTextB) : "");
    titleLabel->SetFont("VERA_SANS_B", fontSize, fontSize);
    titleLabel->textColour = kBlack565;
    titleLabel->backgroundColour = kWhite565;
    titleLabel->Show();

    const int32_t boxY = wide ? 62 : 45;
    const int32_t boxHeight = wide ? 200 : (H == 272 ? 110 : 100);
    addressBox = new InfoLabel(this, 20, boxY, W - 40, boxHeight, "");
    addressBox->SetFont("VERA_SANS_B", fontSize, fontSize);
    addressBox->textColour = kBlack565;
    addressBox->furtherColour = kGrey565;
    addressBox->backgroundColour = kWhite565;
    addressBox->Show();

    if (go) {
        const int32_t goWidth = wide ? 370 : 160;
        const int32_t goHeight = wide ? 57 : 34;
        // On a 480 by 272 screen the box starts at 45 and is 110 high, so with a gap of 15 the Go
        // button starts at 170 and ends at 204. On an 800 wide screen it starts at 62 + 200 + 30 =
        // 292.
        const int32_t gap = wide ? 30 : (H >= 241 ? 15 : 4);
        goButton = MakeStandardButton(this, (W - goWidth) / 2, boxY + boxHeight + gap, goWidth, goHeight,
                                      kLdButtonFrameStyle, fontSize);
        goButton->SetText(DestText(VehicleProfileCheck::ModeOn() ? kLdGoTruckText : kLdGoText), nullptr);
        goButton->AddEventHandler("clicked", this, &LdOnGoClickedEvent, 0);
        goButton->Show();
        AddChild(goButton);
    }

    // One possible button of the bottom row. A null field means that the page keeps no pointer to
    // the button, a null handler that a click is wired up later by whoever asked for it.
    struct Slot {
        bool wanted;
        int32_t text;
        ImageButton** field;
        EventHandlerFn handler;
    };
    // The order here is the order on screen from left to right. An unwanted slot leaves no hole,
    // because x moves on only for buttons that are built.
    const Slot slots[] = {
        {with51, kLdButton51Text, &button51, nullptr},
        {with49, kLdButton49Text, &button49, nullptr},
        {options, kLdOptionsText, nullptr, &LdOnOptionsClickedEvent},
        {with45, kLdButton45Text, &button45, nullptr},
    };
    const int32_t n = static_cast<int32_t>(std::count_if(std::begin(slots), std::end(slots),
                                                         [](const Slot& s) { return s.wanted; }));
    // This also keeps the division by n below from dividing by zero.
    if (n == 0) return;
    const int32_t rowHeight = gUiRowHeight(H);
    int32_t closeWidth = 0, closeHeight = 0;
    GetImageSize(gMenuImageSet, kLdCloseFrame, &closeWidth, &closeHeight);
    // One pixel stays free before, between and after the buttons, and the close image's width
    // stays free at the right end. With W 480, a close image 40 wide and two buttons, each is (480
    // - 40 - 3) / 2 = 218 wide, and they start at 1 and 220.
    const int32_t each = (W - closeWidth - (n + 1)) / n;
    int32_t x = 1;
    for (const Slot& s : slots) {
        if (!s.wanted) continue;
        ImageButton* b = MakeStandardButton(this, x, H - rowHeight, each, rowHeight, kLdButtonFrameStyle, fontSize);
        b->SetText(DestText(s.text), nullptr);
        if (s.handler != nullptr) b->AddEventHandler("clicked", this, s.handler, 0);
        if (s.field != nullptr) *s.field = b;
        b->Show();
        AddChild(b);
        x += each + 1;
    }
}

// Opens the readers at the first call that finds a map and keeps them for the page's life. Null
// stands for no map as well as for road data that did not open, so callers have to test the
// result. Opening is tried once, since readers_ is set from then on.
search::MapReaders* LocationDetailPage::Readers() {
    MapDb* db = LdServices().db;
    if (db == nullptr) return nullptr;
    if (!readers_) {
        readers_.reset(new search::MapReaders);
        readers_->Open(db);
    }
    return readers_->roads.isOpen() ? readers_.get() : nullptr;
}

// Builds the flow on first use rather than in the constructor, because a derived page sets
// pageClass_ only after the base constructor has run. The hooks hold this page's pointer, so the
// flow must not outlive the page.
RouteStartFlow* LocationDetailPage::EnsureFlow() {
    if (flow_) return flow_.get();
    RouteStartHooks hooks;
    hooks.buildRequest = [this](const RouteQuestionState& state) { return BuildRoute(state); };
    hooks.describe = [this](RouteProgressPage& progress) { DescribeProgress(progress); };
    hooks.accepted = [this](RouteProgressPage* progress) { AcceptRoute(progress); };
    hooks.showAgain = [this] { Show(); };
    RouteStartOptions options;
    options.pageClass = pageClass_;
    options.roadSide = roadSide;
    // Every closed attempt drops the avoidances and the restriction
    // question; the flagged-road question is never cleared by a close, so
    // it is asked once in the page's life.
    options.keepOnClose = 0;
    flow_ = std::make_unique<RouteStartFlow>(this, std::move(hooks), options);
    return flow_.get();
}

// ---- Texts ----------------------------------------------------------------------------

std::u16string LocationDetailPage::LinkAddress(const LinkRef& link, const char16_t* name, int32_t nameLength,
                                               int64_t* chosenId) {
    *chosenId = -1;
    search::MapReaders* r = Readers();
    if (r == nullptr) return {};
    const std::string house(houseNumber.data(), houseNumberLength);
    const char* fallback = GetTextB(kLdUnnamedRoadTextB);
    // The road's name picks the street among the link's names: the page's
    // name id when it knows one, else the given name.
    std::u16string match;
    if (nameId >= 0) {
        char16_t text[kRoadTextCapacity];
        const int n = GetRoadNameText(r->roadNames, false, false, false, nameId, text, kRoadTextCapacity);
        // When the id gives no text, match stays empty. The name passed in is not tried instead,
        // since it counts only while the page has no id.
        if (n > 0) match.assign(text, static_cast<size_t>(n));
    } else if (name != nullptr && nameLength > 0) {
        match.assign(name, static_cast<size_t>(nameLength));
    }
    search::AddressRequest ask;
    ask.house = house;
    ask.fallback = fallback != nullptr ? fallback : "";
    ask.match = match;
    search::AddressText address;
    // A failed lookup returns empty text and leaves chosenId at the -1 set on entry, so a caller
    // can tell from the id alone that no name was picked.
    if (search::GetLinkAddressText(*r, link, ask, &address) != 0) return {};
    *chosenId = address.chosenId;
    return address.first;
}

void LocationDetailPage::SetMainText(const std::u16string& text) {
    if (addressBox == nullptr) return;
    addressBox->SetTextW(text.data(), static_cast<int32_t>(text.size()), nullptr);
    addressBox->Invalidate();
}

// Gives longitude, a slash, then latitude. MapToDegrees takes the longitude first and
// FormatDegrees the latitude first; all the arguments have the same types, so a swapped pair would
// compile and show wrong values.
std::string LocationDetailPage::CoordinatesText() const {
    double longitude = 0, latitude = 0;
    MapToDegrees(point, &longitude, &latitude);
    std::string latitudeText, longitudeText;
    FormatDegrees(latitude, longitude, &latitudeText, &longitudeText);
    return longitudeText + " / " + latitudeText;
}

// Works from the point alone: it snaps the point to a road and shows that link's address. Unlike
// LookUpAddress it leaves destLink and destResolved as they are, so PrepareGo still has to settle
// the destination link.
void LocationDetailPage::ShowAddress(const char16_t* name, int32_t nameLength, bool withCoordinates) {
    const bool named = name != nullptr && nameLength > 0;
    std::u16string address;
    bool found = false;
    if (search::MapReaders* r = Readers()) {
        LinkRef snapped;
        if (SnapToRoad(r->roads, point, &snapped) == 0) {
            int64_t chosen = -1;
            address = LinkAddress(snapped, name, nameLength, &chosen);
            // The picked id is kept only when a name was there to pick by and the page had no id
            // yet. Without a name the choice says nothing about which of the link's names is
            // meant.
            if (named && nameId == -1 && chosen >= 0) nameId = static_cast<int32_t>(chosen);
            found = true;
        }
    }
    // A snapped road counts as found even when its address is empty. The given name or the
    // no-address text therefore appears only when there is no map or no road near the point.
    if (!found) address = named ? std::u16string(name, static_cast<size_t>(nameLength)) : DestTextB(kLdNoAddressTextB);
    // With addressComposed set, the main text belongs to ComposeAddress, and a lookup must not
    // write over it.
    if (addressComposed == 0) SetMainText(address);
    if (withCoordinates && addressBox != nullptr) {
        const std::u16string coordinates = Utf8ToUtf16String(CoordinatesText());
        addressBox->SetSecondTextW(coordinates.data(), static_cast<int32_t>(coordinates.size()));
        addressBox->Invalidate();
    }
    ReportPosition();
}

// Sets a title that is the place's own name. titleSet then makes MakePositionRecord take the name
// from the title instead of the address, and makes DescribeProgress and AcceptRoute pass it on.
// Empty text is ignored and leaves the flag as it was.
void LocationDetailPage::SetTitleText(const char16_t* text, int32_t length) {
    if (text == nullptr || length <= 0 || titleLabel == nullptr) return;
    titleLabel->SetTextW(text, length, nullptr);
    titleLabel->Invalidate();
    titleSet = 1;
}

// Takes a link the caller already knows as the destination, so PrepareGo and Confirm do not snap
// the point again. nameId has to be assigned before LinkAddress runs, because that reads it to
// choose among the link's names.
void LocationDetailPage::LookUpAddress(LinkRef link, int32_t nameIdIn, const char16_t* name, int32_t nameLength) {
    destResolved = 1;
    destLink = link;
    nameId = nameIdIn;
    int64_t chosen = -1;
    const std::u16string address = LinkAddress(link, name, nameLength, &chosen);
    // chosen is -1 when nothing was picked, so nameId can still be -1 afterwards. In that case a
    // given name is shown as the title, as no id stands for it.
    if (nameId == -1) nameId = static_cast<int32_t>(chosen);
    if (nameId == -1 && name != nullptr && nameLength > 0) SetTitleText(name, nameLength);
    if (addressComposed == 0) SetMainText(address);
    ReportPosition();
}

void LocationDetailPage::SetInfoText(const char16_t* text, int32_t length) {
    if (text == nullptr || length <= 0 || addressBox == nullptr) return;
    addressBox->SetThirdTextW(text, length, gMenuImageSet, kLdInfoIconFrame);
    addressBox->Invalidate();
}

// Unlike the title and info setters, this one passes empty text on, with length 0, instead of
// ignoring it. A negative length counts as 0.
void LocationDetailPage::SetNoteText(const char16_t* text, int32_t length) {
    if (addressBox == nullptr) return;
    addressBox->SetNote0TextW(text, text != nullptr ? std::max(length, 0) : 0);
    addressBox->Invalidate();
}

// Puts each part on a line of its own, except the fourth, which follows the third after a comma.
// Empty parts leave no blank line: "Main Street" first, "Town" third and "Region" fourth give
// "Main Street" and below it "Town, Region". Nothing happens unless addressComposed was set
// beforehand.
void LocationDetailPage::ComposeAddress(const std::array<std::u16string_view, 6>& parts) {
    if (addressComposed == 0) return;
    std::u16string text;
    auto line = [&text](std::u16string_view part) {
        if (part.empty()) return;
        if (!text.empty()) text += kLdLineBreak;
        text += part;
    };
    line(parts[0]);
    line(parts[1]);
    line(parts[2]);
    if (!parts[3].empty()) {
        if (!parts[2].empty()) {
            text += u", ";
            text += parts[3];
        } else {
            line(parts[3]);
        }
    }
    line(parts[4]);
    line(parts[5]);
    // The cut comes after joining, so the limit covers the separators as well as the parts.
    SetMainText(std::u16string(CutUtf16(text, kMaxAddressUnits)));
    ReportPosition();
}

// Each way of not finding a name ends in the unnamed-road text with foundId at -1, so the id and
// not the text tells whether the road has a name. foundId may be null when the caller needs the
// text alone.
std::u16string LocationDetailPage::RoadNameAt(const LinkRef& link, int32_t* foundId) {
    if (foundId != nullptr) *foundId = -1;
    search::MapReaders* r = Readers();
    if (r != nullptr) {
        LinkRef named;
        const int count = FindNamedLink(r->linkNames, r->roads, link, &named);
        if (count > 0) {
            const int64_t id = GetLinkNameId(r->linkNames, named, count, true);
            char16_t text[kRoadTextCapacity];
            const int n = id >= 0 ? GetRoadNameText(r->roadNames, true, false, false, id, text, kRoadTextCapacity) : 0;
            if (n > 0) {
                if (foundId != nullptr) *foundId = static_cast<int32_t>(id);
                return {text, static_cast<size_t>(n)};
            }
        }
    }
    return DestTextB(kLdUnnamedRoadTextB);
}

// ---- Records and reports ------------------------------------------------------------

PositionRecord LocationDetailPage::MakePositionRecord() const {
    PositionRecord record;
    record.x = point.x;
    record.y = point.y;
    record.nameId = nameId;
    record.link = destLink;
    // A title is a name of its own; otherwise the address's first line
    // names the place.
    static const std::u16string kNone;
    const Label* source = titleSet != 0 ? static_cast<const Label*>(titleLabel) : addressBox;
    std::u16string_view name = source != nullptr ? source->text() : kNone;
    // For an address of one line, find gives npos and substr keeps all of it. "Main Street 5" with
    // "Town" on the next line is cut to "Main Street 5".
    if (titleSet == 0) name = name.substr(0, name.find(kLdLineBreak));
    name = CutUtf16(name, ShortName::kMaxUnits);
    SetShortName(&record.name, name.data(), static_cast<uint32_t>(name.size()), titleSet != 0 ? 1 : 0);
    record.houseNumberLength = houseNumberLength;
    std::memcpy(record.houseNumber.data(), houseNumber.data(), houseNumberLength);
    return record;
}

// Reads the labels back, so it reports what the page shows and not what was asked for. That is why
// the address methods call it last; before BuildLayout has made the labels it does nothing.
void LocationDetailPage::ReportPosition() const {
    if (titleLabel == nullptr || addressBox == nullptr) return;
    std::string address = Utf16ToUtf8String(addressBox->text());
    std::replace(address.begin(), address.end(), '\r', '|');
    std::string link = "-";
    if (destResolved != 0) {
        char text[48];
        // Even full 32-bit numbers fit: 11 + 1 + 11 + 1 + 10 characters and the terminator make 35
        // of the 48 bytes.
        std::snprintf(text, sizeof text, "%d,%d,0x%04X", destLink.column, destLink.row, destLink.word);
        link = text;
    }
    PageReport("position title=\"" + DestQuoted(Utf16ToUtf8String(titleLabel->text())) + "\" address=\"" +
               DestQuoted(address) + "\" coords=\"" + DestQuoted(CoordinatesText()) + "\" link=" + link +
               " name_id=" + std::to_string(nameId));
}

// ---- Go -------------------------------------------------------------------------------

void LocationDetailPage::ShowMessage(int32_t textId) {
    Widget::ShowBusyIcon(false, -1, -1);
    Hide();
    // The page is hidden behind the box, and the hook on the box's end is what brings it back.
    ShowMessageBox(textId, MSG_DESTROY, this, &LdShowPageHook);
}

// Settles the start, then the destination, then the names of both. When an end cannot be found, it
// has already put up the message before it returns false. The flags let each lookup succeed only
// once: a later Go uses the same links, and a start from the route options takes the place of the
// vehicle's.
bool LocationDetailPage::PrepareGo() {
    search::MapReaders* r = Readers();
    if (startResolved == 0) {
        VehiclePosition position;
        LinkRef links[2];
        uint8_t percents[2] = {kLdMiddlePercent, kLdMiddlePercent};
        // The readers are tested first because the start lookup works on their road view. With no
        // map the user therefore sees the same message as with no position.
        const int n = r != nullptr && CurrentVehiclePosition(&position)
                          ? GetRouteStartLink(r->roads, position, links, percents)
                          : 0;
        if (n <= 0) {
            ShowMessage(kLdNoStartMessage);
            return false;
        }
        startCount = static_cast<uint32_t>(std::min(n, 2));
        for (uint32_t i = 0; i < startCount; ++i) {
            startLinks[i] = links[i];
            startPercents[i] = percents[i];
        }
        startResolved = 1;
    }
    if (destResolved == 0) {
        if (r == nullptr || SnapToRoad(r->roads, point, &destLink) != 0) {
            ShowMessage(kLdNotOnRoadMessage);
            return false;
        }
        destResolved = 1;
    }
    startName = RoadNameAt(startLinks[0], nullptr);
    int32_t destNameId = -1;
    destName = RoadNameAt(destLink, &destNameId);
    // The id is replaced only by a real one; when the road turns out unnamed, the id from an
    // earlier lookup stays.
    if (destNameId >= 0) nameId = destNameId;
    return true;
}

// On failure PrepareGo has already removed the busy icon and hidden the page behind a message, so
// returning is enough. On success the icon stays until the vehicle question opens or
// StartCalculation ends.
void LocationDetailPage::OnGoClicked() {
    Widget::SetBusyImage(gCommonImageSet, 0);
    Widget::ShowBusyIcon(true, -1, -1);
    if (!PrepareGo()) return;
    Hide();
    if (VehicleProfileCheck::Needed()) {
        ConfirmVehicleProfile();
        return;
    }
    StartCalculation();
}

// The busy icon goes while the user is being asked. OnGoClicked has hidden the page, so a refusal
// has to show it again.
void LocationDetailPage::ConfirmVehicleProfile() {
    Widget::ShowBusyIcon(false, -1, -1);
    vehicleCheck_.Start(this, pageClass_, [this](bool confirmed) {
        if (confirmed) {
            StartCalculation();
        } else {
            Show();
        }
    });
}

// The avoid flag and the road side have to be in the flow before Start, which sets off the
// calculation that reads them. The flow is kept between attempts, so the road side is handed over
// each time.
void LocationDetailPage::StartCalculation() {
    RouteStartFlow* flow = EnsureFlow();
    if (VehicleProfileCheck::AvoidsFlaggedRoads()) flow->state().avoidFlag = 1;
    flow->SetRoadSide(roadSide);
    flow->Start();
    Widget::ShowBusyIcon(false, -1, -1);
}

// Called by the flow for each calculation, so it builds from the links PrepareGo settled, the
// page's options and the answers in state. The caller owns the returned request. Null means that
// none could be built; a half-built one is freed by its smart pointer on the early returns.
RouteRequest* LocationDetailPage::BuildRoute(const RouteQuestionState& state) {
    if (startCount == 0) return nullptr;
    search::MapReaders* r = Readers();
    if (r == nullptr) return nullptr;
    RoadView& view = r->roads;
    RouteRequestPtr request(RouteRequest::Create());
    if (!request) return nullptr;

    for (uint32_t i = 0; i < startCount && i < startLinks.size(); ++i) {
        const int32_t percent = startPercents[i];
        RouteRequest* rq = request.get();
        // Two candidates of one two-way link name the same two directions.
        const bool ok = LdAddInDirections(view, startLinks[i], [rq, percent](LinkRef l) {
            if (!rq->waypoints.empty()) {
                // waypoints[0] is the origin, as nothing else has been added yet. Candidates
                // 0x8005 and 0x4005 of one tile expand to four entries, of which the last two are
                // dropped here; the first entry's percent is the one that counts.
                for (const LinkRef& c : rq->waypoints[0].candidates)
                    if (LinkRefEqual(c, l)) return;
            }
            rq->SetOrigin(l, percent);
        });
        if (!ok) return nullptr;
    }

    int32_t destPercent = LinkPercentOfPoint(view, destLink, point);
    // The bit set test below takes only an index, so the view must stand on the destination's tile
    // and the index must lie within its links.
    if (view.LoadTile(destLink.column, destLink.row) != 0 || view.LoadGeometry() != 0 ||
        destLink.index() >= view.linksLoaded())
        return nullptr;
    // For such a link the measured position is dropped: a point at 80 percent still gives 50.
    if (view.IsLinkInBitSetA(destLink.index()) != 0) destPercent = kLdMiddlePercent;
    if (!LdAddInDirections(view, destLink, [&](LinkRef l) { request->SetDestination(l, destPercent); })) return nullptr;

    // One via whose tile does not load fails the whole request, rather than giving a route that
    // leaves it out unnoticed.
    if (viaFlag != 0) {
        for (const LinkRef& via : viaLinks) {
            if (!LdAddInDirections(view, via, [&](LinkRef l) { request->InsertVia(l, kLdViaPercent, 0); }))
                return nullptr;
        }
    }

    MetricVehicleProfile profile;
    profile.classCode = kNoVehicleClass;
    const Settings* settings = LdServices().settings;
    if (VehicleProfileCheck::ModeOn() && settings != nullptr) {
        // The current profile is read into a variable of its own, so a failed read leaves the
        // profile without a vehicle class intact.
        MetricVehicleProfile current;
        if (settings->GetCurrentProfileMetric(&current)) profile = current;
    }
    const MapHeader* header = GetMapHeader(LdServices().db);
    // This has to follow the copy above, which replaces the whole profile including its format.
    // The cost mode below needs both.
    profile.format = static_cast<uint8_t>(header != nullptr ? header->mapType() : view.mapType());
    request->SetVehicleProfile(profile);
    const uint8_t costMode = GetVehicleCostMode(profile.format, profile);

    // 0 means no departure time. A time is given only when the clock was set from GPS and the time
    // restriction applies, and a failed clock read goes back to 0.
    uint32_t departure = 0;
    const SharedState* shared = LdServices().state;
    if (shared != nullptr && shared->clockSetFromGps.load() != 0 && state.timeRestricted != 0) {
        departure = GetUnixTime(nullptr);
        if (departure == kUnixTimeFailed) departure = 0;
    }
    request->SetOptions(routeOptions[0], routeOptions[1], routeOptions[2], costMode, 1, departure, state.avoidMask,
                        0, 0, state.avoidFlag, state.timeRestricted);
    return request.release();
}

// Needs the names PrepareGo stored. The address is read from the box, so the progress page shows
// what the user saw here, and the title goes along only when it is the place's own name and not
// the page's heading.
void LocationDetailPage::DescribeProgress(RouteProgressPage& progress) {
    progress.SetNameText(startName.data(), static_cast<int32_t>(startName.size()));
    progress.SetStreetText(destName.data(), static_cast<int32_t>(destName.size()));
    if (addressBox == nullptr) return;
    const std::u16string& address = addressBox->text();
    progress.SetAddressText(address.data(), static_cast<int32_t>(address.size()));
    if (!addressBox->thirdText.empty())
        progress.SetDetailText(addressBox->thirdText.data(), static_cast<int32_t>(addressBox->thirdText.size()));
    if (titleSet != 0 && titleLabel != nullptr) {
        const std::u16string& title = titleLabel->text();
        progress.SetTitleText(title.data(), static_cast<int32_t>(title.size()));
    }
}

// Opens the confirmation for an accepted route. Without a progress page the two names stay empty,
// while the rest still comes from this page's fields.
void LocationDetailPage::AcceptRoute(RouteProgressPage* progress) {
    DestConfirmArgs args;
    if (progress != nullptr) {
        args.startName = progress->nameText();
        if (progress->GetStreetText() != nullptr && progress->GetStreetLength() > 0)
            args.destName.assign(progress->GetStreetText(), static_cast<size_t>(progress->GetStreetLength()));
    }
    args.destFlag = static_cast<int8_t>(titleSet);
    args.houseNumber.assign(houseNumber.data(), houseNumberLength);
    args.roadNameId = nameId;
    args.destPosition = point;
    args.roadSide = roadSide;
    args.remember = 1;
    PageRequest request;
    request.target = "DestConfirmPage";
    request.owner = this;
    request.opener = pageClass_;
    request.data = std::move(args);
    Page* page = MakePage(request);
    if (page == nullptr) {
        // With no page there will be no MSG_DESTROY to call ShowAgainHook, so the flow is told
        // right away that the child has closed.
        flow_->OnChildClosed();
        return;
    }
    page->Show();
    page->AddMessageHook(MSG_DESTROY, this, &LocationDetailPage::ShowAgainHook, 0);
}

int32_t LocationDetailPage::ShowAgainHook(void* user, const WndMsg&, intptr_t) {
    // A page that ended an attempt closed: its avoidances go.
    LdSelf(user)->EnsureFlow()->OnChildClosed();
    return 0;
}

// ---- Route options and the map --------------------------------------------------------

void LocationDetailPage::OnOptionsClicked() {
    Hide();
    RouteOptionsRequest data;
    data.routeMenu = 0;
    data.optionA = routeOptions[0];
    data.optionB = static_cast<int8_t>(routeOptions[1]);
    data.optionC = static_cast<int8_t>(routeOptions[2]);
    data.optionD = optionD;
    data.viaFlag = viaFlag;
    data.viaLinks = viaLinks;
    data.startFlag = startResolved;
    data.start = startLinks[0];
    // The answer object is shared with the request. The page takes its own reference before data
    // is moved away, and reads the answer from it when the options page closes.
    optionsResult_ = data.result;
    PageRequest request;
    request.target = "RouteOptionsPage";
    request.owner = this;
    request.opener = pageClass_;
    request.args = {0, routeOptions[0], routeOptions[1], routeOptions[2], optionD, viaFlag};
    request.argCount = 6;
    request.data = std::move(data);
    Page* page = MakePage(request);
    if (page == nullptr) {
        // No page will close later, so the untouched answer is handled at once, which also shows
        // this page again.
        const std::shared_ptr<RouteOptionsResult> result = std::move(optionsResult_);
        OnOptionsClosed(*result);
        return;
    }
    page->Show();
    page->AddMessageHook(MSG_DESTROY, this, &LocationDetailPage::OptionsClosedHook, 0);
}

int32_t LocationDetailPage::OptionsClosedHook(void* user, const WndMsg&, intptr_t) {
    LocationDetailPage* self = LdSelf(user);
    // Taken off the page first: the answer belongs to this one opening.
    const std::shared_ptr<RouteOptionsResult> result = std::move(self->optionsResult_);
    if (result != nullptr) self->OnOptionsClosed(*result);
    return 0;
}

void LocationDetailPage::OnOptionsClosed(const RouteOptionsResult& result) {
    Show();
    // Only status 0 takes the answer over. With any other status the earlier options, vias and
    // start stay as they were.
    if (result.status == 0) {
        routeOptions = {result.optionA, static_cast<uint8_t>(result.optionB), static_cast<uint8_t>(result.optionC)};
        optionD = result.optionD;
        viaFlag = result.viaFlag;
        viaLinks = result.viaLinks;
        if (result.startFlag != 0) {
            // A start whose tile does not load gives no candidate: Go
            // starts at the vehicle again rather than at a start that
            // cannot be built.
            startResolved = 0;
            startCount = 0;
            search::MapReaders* r = Readers();
            const int n = r != nullptr ? ChosenStartCandidates(r->roads, result.start, &startLinks) : 0;
            if (n > 0) {
                startCount = static_cast<uint32_t>(n);
                startPercents = {kLdMiddlePercent, kLdMiddlePercent};
                startResolved = 1;
            }
        }
    }
    ReportRouteOptionsResult(result);
}

// Has two endings. A page that returns a point fires kPosSelectedEvent and stays hidden; any other
// opens a map preview around the place and shows itself again when the map closes.
void LocationDetailPage::Confirm() {
    Widget::SetBusyImage(gCommonImageSet, 0);
    Widget::ShowBusyIcon(true, -1, -1);
    Hide();
    if (ReturnsPoint()) {
        Widget::ShowBusyIcon(false, -1, -1);
        PositionPoint picked{point.x, point.y};
        // picked is a local variable, so a handler must copy the point while the event runs and
        // not keep the pointer.
        FireEvent(kPosSelectedEvent, &picked);
        return;
    }
    search::MapReaders* r = Readers();
    if (destResolved == 0) {
        if (r == nullptr || SnapToRoad(r->roads, point, &destLink) != 0) {
            ShowMessage(kLdNotOnRoadMessage);
            return;
        }
        destResolved = 1;
    }
    // A point of 0, 0 counts as not given, and the middle of the destination link takes its place.
    // The page's point itself changes, so later records and coordinates use it too.
    if (point.x == 0 && point.y == 0 && r != nullptr) point = GetLinkMidpoint(r->roads, destLink);
    MapBrowseArgs args;
    args.mode = kLdMapBrowsePreviewMode;
    args.centre = point;
    args.scale = kLdMapBrowseScale;
    auto* host = new CtrlHostPage(nullptr, args);
    host->Show();
    host->AddMessageHook(MSG_DESTROY, this, &LdShowPageHook, 0);
    Widget::ShowBusyIcon(false, -1, -1);
}

// ---- PositionPage ---------------------------------------------------------------------

PositionPage::PositionPage(Widget* parent, bool withMapButton, MapPoint pointIn, const char* houseNumberIn,
                           int32_t houseNumberLengthIn, uint8_t roadSideIn, int32_t, int32_t, int32_t, uint8_t mode)
    : LocationDetailPage(parent, -1, pointIn, houseNumberIn, houseNumberLengthIn, roadSideIn), mode_(mode) {
    // Set before anything calls EnsureFlow, which copies the class into the flow's options just
    // once.
    pageClass_ = kLdPositionClass;
    const bool preview = mode != kSelectionMode;
    // The page's own heading for an unnamed position; not a name of the
    // place, so the title-set flag stays clear.
    BuildLayout(preview, false, false, preview, withMapButton, kLdPositionTitleTextB);
    // Comes after BuildLayout because it writes into the address box. A caller that knows the link
    // can replace this text afterwards through LookUpAddress.
    ShowAddress(nullptr, 0, false);
    // button45 exists only when the map button was asked for.
    if (button45 != nullptr) button45->AddEventHandler("clicked", this, &LdOnConfirmClickedEvent, 0);
}

}  // namespace nav
