/*
 * Builds the page that lists a route's manoeuvres from the current position on, each row holding a
 * distance, an icon and a road name. Construction lays out the title, list and buttons and then
 * fills the list: the fill copies the engine's instruction records, classifies those still open
 * with the page's own map readers, writes the new codes back through the engine and turns the
 * records into rows. The page does the formatting and choosing, and the list only paints what the
 * rows hold. The layout has to exist before the fill, which returns early without a list.
 */
#include "nav/screens/route/route_guide_page.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "nav/guidance/guide_types.h"
#include "nav/mapdb/link_names.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_net_level.h"
#include "nav/mapdb/road_texts.h"
#include "nav/mapdb/road_view.h"
#include "nav/routing/manoeuvre.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/route.h"
#include "nav/screens/map/map_view.h"
#include "nav/screens/route/route_services.h"
#include "nav/search/map_readers.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/text/units.h"
#include "nav/ui/image_button.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/list_page.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"
#include "nav/userdata/settings.h"

namespace nav {

namespace {
namespace route_guide {

constexpr int32_t kTitleTextB = 6;
constexpr int32_t kUnnamedTextB = 0;
constexpr int32_t kCloseAllText = 76;
constexpr int32_t kDemoText = 77;
constexpr int32_t kBackText = 79;
constexpr int32_t kMilesText = 123;
constexpr int32_t kYardsText = 124;
constexpr int32_t kNearText = 125;
constexpr int32_t kCloseFrame = 13;
// Cap on a row's unit text, counted in UTF-16 units and not in characters.
constexpr int32_t kMaxUnitUnits = 256;
constexpr uint16_t kSeparatorGrey = 0xCE79;  // 205, 206, 205
constexpr uint16_t kPartGrey = kGrey565;
constexpr int32_t kUpArrow = 156;
constexpr int32_t kDownArrow = 158;
// Distances under this many metres are shown as the near word with an empty unit, and the empty
// unit is what makes DrawRow use its near layout.
constexpr int32_t kNearMetres = 50;

RouteGuidePage* Self(void* user) { return static_cast<RouteGuidePage*>(user); }

const RoutePageServices& Services() { return GetRoutePageServices(); }

std::string TextOf(int32_t id) {
    const char* t = GetText(id);
    return t != nullptr ? t : "";
}

// Pads to three places, so 7 gives two spaces and the digit; longer numbers are not cut. Sixteen
// bytes hold the longest int32_t, eleven characters with its sign, and the terminator.
std::string Printf3d(int32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%3d", value);
    return buffer;
}

void OnButtonClicked(void* user, const char*, void*, intptr_t index) {
    Self(user)->OnButton(static_cast<int32_t>(index));
}

// Empties the whole page stack, which can include the page whose button was clicked. The handler
// uses none of its arguments, so nothing here depends on that page once the popping starts.
void OnCloseAllClicked(void*, const char*, void*, intptr_t) {
    while (GetPageCount() != 0) PopPage();
}

void OnItemSelected(void*, const char*, void*, intptr_t) {}

int32_t OnDemoClosedHook(void* user, const WndMsg&, intptr_t) {
    Self(user)->OnDemoClosed();
    return 0;
}

// The string is first sized to the cap so the converter has a buffer to write into, then shrunk to
// what was produced. The min keeps the resize from growing the string if the returned count
// exceeds the cap. A null text becomes an empty string.
std::u16string Utf16Capped(const char* utf8, size_t cap) {
    std::u16string s(cap, u'\0');
    const size_t n = Utf8ToUtf16(utf8 != nullptr ? std::string_view(utf8) : std::string_view(), s);
    s.resize(std::min(n, cap));
    return s;
}

}  // namespace route_guide
}  // namespace

using namespace route_guide;

// ---- Rows -----------------------------------------------------------------------------

RouteGuideItem::RouteGuideItem(const char* distanceText, const char* unitText, int32_t imageSet, int32_t iconFrame,
                               const char16_t* roadName, int32_t nameLength)
    : ListItem(distanceText != nullptr ? distanceText : ""), imageSet_(imageSet), iconFrame_(iconFrame),
      unit_(Utf16Capped(unitText, kMaxUnitUnits)) {
    // The name is taken by length, so it needs no terminator and the caller's buffer may go away
    // afterwards. A null name or a length of zero or less leaves the row without a name.
    if (roadName != nullptr && nameLength > 0) roadName_.assign(roadName, static_cast<size_t>(nameLength));
    // DrawRow picks its text colour from these by index: 1 for a row that is not selected, 2 for a
    // selected row while the list is armed, 3 for a selected row otherwise.
    painterWords[1] = kBlack565;
    painterWords[2] = kBlue565;
    painterWords[3] = kBlack565;
    painterWords[4] = kGrey565;
    painterWords[5] = kWhite565;
}

// ---- The list -------------------------------------------------------------------------

RouteGuideList::RouteGuideList(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height, int32_t set,
                               int32_t perPage, int32_t flags)
    : ListBox(parent, x, y, width, height, (flags & 1) != 0), imageSet(set) {
    // At least one row per page, whatever the caller passes.
    rowsPerPage = std::max(perPage, 1);
    headerHeight = 5;
    topMargin = 1;
    scrollColumnWidth = width > 480 ? 71 : 41;
    // Two equal arrows with one pixel between them: a height of 376 gives 187 each and a list area
    // of 375.
    upArrowHeight = downArrowHeight = height / 2 - 1;
    listAreaHeight = upArrowHeight + downArrowHeight + 1;
}

// A handle of -1 means the font was never obtained, so only fonts that were really set are
// released.
RouteGuideList::~RouteGuideList() {
    for (int32_t f : {partFontA, partFontB, unitFont})
        if (f != -1) ReleaseFont(f);
}

// Takes two separate handles on the same font name, one per part. The old handle is released
// before it is overwritten, so the method can be called again without leaking fonts.
void RouteGuideList::SetPartFonts(const char* fontName, int32_t cw, int32_t ch, uint16_t colourA, uint16_t colourB) {
    for (int32_t* f : {&partFontA, &partFontB}) {
        if (*f != -1) ReleaseFont(*f);
        *f = GetFont(fontName);
        Widget::SetFontSize(*f, cw, ch);
    }
    partColourA = colourA;
    partColourB = colourB;
}

void RouteGuideList::SetUnitFont(const char* fontName, int32_t cw, int32_t ch) {
    if (unitFont != -1) ReleaseFont(unitFont);
    unitFont = GetFont(fontName);
    Widget::SetFontSize(unitFont, cw, ch);
}

// Paints back to front: background, frame, separators, rows, scroll bar. Rows start five pixels
// below the top, and the separators use the same offset so that they fall on row boundaries. A row
// that would cross the bottom edge is left out whole.
void RouteGuideList::DrawContent(int32_t x, int32_t y, int32_t w, int32_t h) {
    const int32_t c = scrollColumnWidth;
    SetColour(kWhite565);
    FillRect(x, y, w - c, h);
    DrawFrame(x, y, w - c, h);
    SetColour(kSeparatorGrey);
    for (int32_t j = 1; j < rowsPerPage; ++j) DrawHLine(x + 6, x + w - c - 10, y + 5 + rowHeight * j);
    int32_t top = y + 5;
    for (int32_t i = std::max(firstVisible, 0), drawn = 0;
         i < GetCount() && drawn < rowsPerPage && top + rowHeight <= y + h; ++i, ++drawn) {
        // A missing row leaves a gap, because the position moves on either way and later rows stay
        // level with the separators.
        if (const RouteGuideItem* r = row(i)) DrawRow(x + 6, top, w - c - 12, rowHeight, *r);
        top += rowHeight;
    }
    DrawListScrollBar(this, imageSet, kUpArrow, kDownArrow, false, x + w - c, y + topMargin, c);
}

// Builds the border from image frames: corners 17, 19, 22 and 24, top edge 18, sides 20 and 21,
// bottom edge 23. The sizes are read first because each edge starts and stops at its corners.
void RouteGuideList::DrawFrame(int32_t x, int32_t y, int32_t w, int32_t h) {
    auto size = [&](int32_t frame, int32_t* fw, int32_t* fh) {
        *fw = *fh = 0;
        GetImageSize(imageSet, frame, fw, fh);
    };
    int32_t w17, h17, w19, h19, w20, h20, w21, h21, w22, h22, w23, h23, w24, h24;
    size(17, &w17, &h17);
    size(19, &w19, &h19);
    size(20, &w20, &h20);
    size(21, &w21, &h21);
    size(22, &w22, &h22);
    size(23, &w23, &h23);
    size(24, &w24, &h24);
    DrawImage(x, y, imageSet, 17);
    // The top edge advances one pixel per copy, whatever the width of frame 18, so it ends exactly
    // at the right corner.
    for (int32_t off = w17; w19 > 0 && off < w - w19; ++off) DrawImage(x + off, y, imageSet, 18);
    DrawImage(x + w - w19, y, imageSet, 19);
    int32_t yy = y + h17;
    // The step is the height of frame 20, so a zero height must skip the loop or it would never
    // end. The last copy may reach into the bottom corners, which are drawn afterwards.
    for (; h20 > 0 && yy < y + h - h22; yy += h20) {
        DrawImage(x, yy, imageSet, 20);
        DrawImage(x + w - w21, yy, imageSet, 21);
    }
    const int32_t bottom = y + h - std::max(h22, 1);
    DrawImage(x, bottom, imageSet, 22);
    // The bottom edge is aligned to the lower side of the corner: with a corner 8 high and an edge
    // 3 high it is drawn 5 pixels below the corner's top.
    for (int32_t j = w22; w23 > 0 && j < w - w24; ++j) DrawImage(x + j, bottom + h22 - h23, imageSet, 23);
    DrawImage(x + w - w24, bottom, imageSet, 24);
}

// Lays the row out in fixed columns measured from x: the number ends at numberRight, the unit
// starts at unitX, then come the icon and the name. The choice between the two column sets depends
// on the list's own width.
void RouteGuideList::DrawRow(int32_t x, int32_t y, int32_t w, int32_t h, const RouteGuideItem& r) {
    const bool wide = width() > 480;
    const int32_t numberRight = wide ? 81 : 46;
    const int32_t unitX = wide ? 85 : 50;
    const int32_t nearWidth = wide ? 160 : 95;
    const int32_t nearRight = wide ? 156 : 91;
    const int32_t iconX = wide ? 160 : 95;
    const int32_t nameX = wide ? 205 : 120;

    uint16_t colour = static_cast<uint16_t>(r.painterWords[1]);
    if (r.selected) colour = static_cast<uint16_t>(armed ? r.painterWords[2] : r.painterWords[3]);
    SetColour(colour);

    int32_t cw = 0, ch = 0;
    GetFontSize(font, &cw, &ch);
    const int32_t textY = y + (h - ch) / 2;
    if (r.unit().empty()) {
        // The near word has no unit: it takes the unit's room too and is
        // narrowed until it fits there.
        int32_t size = cw, tw = 0, th = 0;
        // Each pass sets the width before measuring, so the size that ends the loop is also the
        // one the text is drawn with. The smallest cell ends the loop for a word that fits at no
        // size.
        for (;;) {
            Widget::SetFontSize(font, size, ch);
            MeasureTextW(r.text(), r.length(), font, &tw, &th);
            if (tw <= nearWidth || size <= kSmallestCellWidth) break;
            --size;
        }
        DrawTextW(x + nearRight - tw, textY, r.text(), r.length(), font);
        // The other rows draw with this same font, so the narrowed width must not outlive this
        // one.
        Widget::SetFontSize(font, cw, ch);
    } else {
        int32_t tw = 0, th = 0;
        MeasureTextW(r.text(), r.length(), font, &tw, &th);
        DrawTextW(x + numberRight - tw, textY, r.text(), r.length(), font);
        if (unitFont != -1)
            DrawTextW(x + unitX, textY + 5, r.unit().data(), static_cast<int32_t>(r.unit().size()), unitFont);
    }
    if (r.imageSet() >= 0 && r.iconFrame() >= 0) {
        int32_t iw = 0, ih = 0;
        GetImageSize(r.imageSet(), r.iconFrame(), &iw, &ih);
        // Centres the icon on the text, two pixels higher, but never above the row. With a row of
        // 51 and text of 24 the text starts at 13; an icon 40 high then starts at 3, while one 50
        // high would start at -2 and is moved to 0.
        DrawImage(x + iconX, std::max(y, textY - 2 - (ih - ch) / 2), r.imageSet(), r.iconFrame());
    }
    if (!r.roadName().empty())
        DrawTextInRectW(x + nameX, textY, std::max(w - nameX, 0), ch + 2, r.roadName().data(),
                        static_cast<int32_t>(r.roadName().size()), font);
}

// ---- The page -------------------------------------------------------------------------

void RouteGuidePage::ReadersFree::operator()(search::MapReaders* readers) const { delete readers; }

// Ignores the two size arguments. The icon set is opened before the fill because the rows store
// its handle, and the busy icon covers the time that reading the map may take.
RouteGuidePage::RouteGuidePage(Widget* parent, int32_t, int32_t) : Page(parent, true, true) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    iconSet_ = OpenImageSet("RGUIDE");
    BuildLayout();
    FillList();
    ShowBusyIcon(false, -1, -1);
}

RouteGuidePage::~RouteGuidePage() {
    if (iconSet_ >= 0) CloseImageSet(iconSet_);
}

// Creates and opens the readers on first use and keeps them for the life of the page. Returns null
// without a map database, so callers must check; the rows are then built with the unnamed text.
search::MapReaders* RouteGuidePage::Readers() {
    MapDb* db = Services().db;
    if (db == nullptr) return nullptr;
    if (!readers_) {
        readers_.reset(new search::MapReaders);
        readers_->Open(db);
    }
    return readers_.get();
}

void RouteGuidePage::BuildLayout() {
    const int32_t W = width();
    const int32_t H = height();
    const bool wide = W == 800;
    const int32_t titleHeight = wide ? 50 : 29;

    const char* title = GetTextB(kTitleTextB);
    // The title leaves the right end free for the close-all button: on narrow screens that button
    // starts at W - 87 and is 86 wide, so it ends one pixel before the edge.
    title_ = new TextLabel(this, 1, 1, wide ? 650 : W - 88, titleHeight, title != nullptr ? title : "");
    title_->SetFont("VERA_SANS_B", wide ? 24 : 14, wide ? 24 : 14);
    title_->textColour = kBlack565;
    title_->backgroundColour = kWhite565;
    title_->align = 1;
    title_->raisedFrame = true;
    title_->Show();

    closeAll_ = MakeStandardButton(this, wide ? 651 : W - 87, 1, wide ? 146 : 86, titleHeight, 3, wide ? 24 : 18);
    closeAll_->SetText(GetText(kCloseAllText), nullptr);
    closeAll_->AddEventHandler("clicked", this, &OnCloseAllClicked, 0);
    closeAll_->Show();
    AddChild(closeAll_);

    const int32_t listTop = wide ? 52 : 30;
    // Keeps room below the list for the button row. At 800 by 480 this gives 480 - 50 - 52 - 2 =
    // 376, enough for seven rows of 51 plus the five pixels above them, 362 in all. A change to
    // the row height or count must keep that sum within the list height, or the last row is not
    // drawn.
    const int32_t listHeight = H - titleHeight - listTop - (wide ? 2 : 1);
    int32_t perPage = 6, rowHeight = 27;
    if (H == 480) {
        perPage = 7;
        rowHeight = 51;
    } else if (H == 272) {
        perPage = 7;
        rowHeight = 29;
    }
    list_ = new RouteGuideList(this, 0, listTop, W, listHeight, gMenuImageSet, perPage, 1);
    list_->rowHeight = rowHeight;
    const int32_t fontSize = wide ? 24 : 14;
    list_->SetFontSize(fontSize, fontSize);
    list_->SetPartFonts("VERA_SANS_IB", fontSize, fontSize, kPartGrey, kPartGrey);
    list_->SetUnitFont("VERA_SANS_B", wide ? 20 : 10, wide ? 20 : 10);
    list_->AddEventHandler("item_selected", this, &OnItemSelected, 0);
    list_->Show();
    AddChild(list_);

    const int32_t rowH = gUiRowHeight(H);
    int32_t closeWidth = 0, closeHeight = 0;
    GetImageSize(gMenuImageSet, kCloseFrame, &closeWidth, &closeHeight);
    // Shares the width between two buttons after setting aside the close frame. With W 800 and a
    // frame 97 wide, each button is 350 wide, and they start at 0 and 351.
    const int32_t each = (W - closeWidth - 3) / 2;
    const int32_t captions[2] = {kDemoText, kBackText};
    for (int32_t i = 0; i < 2; ++i) {
        ImageButton* b = MakeStandardButton(this, i * (each + 1), H - rowH, each, rowH, 2, wide ? 24 : 16);
        b->SetText(GetText(captions[i]), nullptr);
        // The loop index travels with the event and comes back as the argument of OnButton, so the
        // order of the captions decides which action a button runs.
        b->AddEventHandler("clicked", this, &OnButtonClicked, i);
        b->Show();
        AddChild(b);
        buttons_[i] = b;
    }
}

// Index 1 closes the page and returns at once, so no member is touched after Destroy. Index 0
// opens the demo page, and other values do nothing.
void RouteGuidePage::OnButton(int32_t index) {
    if (index == 1) {
        Destroy();
        return;
    }
    if (index != 0) return;
    Hide();
    PageRequest request;
    request.target = "RouteDemoPage";
    request.owner = this;
    request.opener = kPageClass;
    Page* page = MakePage(request);
    // This page is already hidden here, so a failed creation must show it again or nothing would
    // bring it back.
    if (page == nullptr) {
        OnDemoClosed();
        return;
    }
    page->Show();
    // Brings this page back when the demo page is destroyed, by way of OnDemoClosedHook and
    // OnDemoClosed.
    page->AddMessageHook(MSG_DESTROY, this, &OnDemoClosedHook, 0);
}

void RouteGuidePage::OnDemoClosed() { Show(); }

// ---- Formats --------------------------------------------------------------------------

int32_t RouteGuidePage::FormatDistance(int32_t metres, std::string* number, std::string* unit) {
    // Fills number and unit for one row and returns 1 on every path. Setting 1 gives miles and
    // yards, 2 gives miles and feet, and other values, or absent settings, give metric. Negative
    // distances count as zero and so become the near word.
    const Settings* settings = Services().settings;
    const uint8_t units = settings != nullptr ? settings->Main(Settings::kDistanceUnit) : 0;
    const char* separator = GetDecimalSeparator();
    const std::string sep = separator != nullptr ? separator : ".";
    const int32_t d = std::max(metres, 0);
    auto near = [&] {
        *number = TextOf(kNearText);
        unit->clear();
        return 1;
    };
    if (units == 1 || units == 2) {
        const bool yards = units == 1;
        // Both limits equal 950 of the small unit: 950 yards are 868.68 m and 950 feet are 289.56
        // m. Up to there the small unit is shown, so 100 m reads 109 yards or 328 feet, cut and
        // not rounded.
        const double limit = yards ? 868.68 : 289.56;
        if (d <= limit) {
            if (d < kNearMetres) return near();
            *number = Printf3d(static_cast<int32_t>(d * (yards ? 1.0936132983377078 : 3.280839895013123)));
            *unit = yards ? TextOf(kYardsText) : "Feets";
            return 1;
        }
        const double miles = MetresToMiles(d);
        // Tenths of a mile decide the format. Below ten miles two decimals are shown, cut: 3.107
        // miles gives e 31, hundredths 310 and "3.10". From ten miles on only whole miles remain:
        // 12.43 gives e 124 and " 12".
        const int32_t e = static_cast<int32_t>(miles * 10);
        if (e < 100) {
            const int32_t hundredths = static_cast<int32_t>(miles * 100);
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%d%s%02d", hundredths / 100, sep.c_str(), hundredths % 100);
            *number = buffer;
        } else {
            *number = Printf3d(e / 10);
        }
        *unit = TextOf(kMilesText);
        return 1;
    }
    if (d < kNearMetres) return near();
    if (d < 1000) {
        *number = Printf3d(d);
        *unit = "m";
        return 1;
    }
    // Whole tenths of a kilometre, truncated.
    const int32_t k = d / 100;
    if (k >= 100001) {
        *number = "9999";
    } else if (k < 100) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%d%s%d", k / 10, sep.c_str(), k % 10);
        *number = buffer;
    } else {
        *number = Printf3d(k / 10);
    }
    *unit = "km";
    return 1;
}

// Maps an instruction code to a frame of the page's icon set. Codes without a picture give
// kNoIcon, which makes FillList leave the row out. The level bit matters only for the two U-turn
// codes.
int32_t RouteGuidePage::IconFrameOf(uint8_t code, int levelBit) {
    switch (code) {
        case 1: return 0;
        case 2: return 1;
        case 3: return 2;
        case 5: return 3;
        case 6: return 4;
        case 7: return 5;
        case kInstrUTurn:
        case kInstrUTurnDead: return levelBit == 1 ? 6 : 7;
        case kInstrKeepLeft:
        case kInstrFollowLeft:
        case kInstrPrepareLeft: return 8;
        case kInstrKeepCentre: return 9;
        case kInstrKeepRight:
        case kInstrFollowRight:
        case kInstrPrepareRight: return 10;
        case kInstrExitLeft:
        case kInstrRampLeft: return 11;
        case kInstrExitRight:
        case kInstrRampRight: return 12;
        case kInstrRoundaboutEnter: return 13;
        case kInstrBoatFerry: return 14;
        case kInstrRailFerry: return 15;
        case kInstrKind9Run: return 16;
        case kInstrNoWayOn: return 17;
        case kInstrDestination: return 18;
        default: return kNoIcon;
    }
}

// Returns an index into names, or -1 only when there are none. The first entry that passes the
// flag, label and id tests wins if its record is of class 1, or of class 0 in the map language.
int32_t RouteGuidePage::ChooseRoadName(const LinkName* names, int32_t count, const NameRecordLookup& lookup,
                                       int mapLanguage) {
    if (names == nullptr || count <= 0) return -1;
    for (int32_t k = 0; k < count; ++k) {
        const LinkName& n = names[k];
        if (n.flag3 == 0 || n.label != 0 || n.id == kNoNameId) continue;
        const NameRecordInfo info = lookup(n.id);
        if (info.nameClass == 1 || (info.nameClass == 0 && info.language == mapLanguage)) return k;
    }
    // With no match the first name is used, even if the tests above passed over it, so a link with
    // names is never treated as unnamed.
    return 0;
}

// ---- The fill -------------------------------------------------------------------------

std::u16string RouteGuidePage::RoadNameAt(search::MapReaders* r, int32_t linkIndex,
                                          const std::vector<LinkRef>& links) {
    const std::u16string unnamed = Utf16Capped(GetTextB(kUnnamedTextB), kRoadTextMax);
    // The index is the sum of a position and an offset from the record, so it may fall outside the
    // route and is checked here.
    if (r == nullptr || linkIndex < 0 || linkIndex >= static_cast<int32_t>(links.size())) return unnamed;
    LinkRef named;
    const int n = FindNamedLink(r->linkNames, r->roads, links[static_cast<size_t>(linkIndex)], &named);
    if (n <= 0 || r->linkNames.LoadTile(named) != 0) return unnamed;
    // Room for the reader's own maximum as well as for the reported count, whichever is larger.
    std::vector<LinkName> names(static_cast<size_t>(std::max<int>(n, r->linkNames.maxNames())));
    const int count = r->linkNames.GetNames(named.index(), names.data(), static_cast<int>(names.size()));
    const MapHeader* header = GetMapHeader(Services().db);
    const int32_t chosen = ChooseRoadName(
        names.data(), count,
        [&](uint32_t id) {
            NameRecordInfo info;
            // A record that cannot be read yields the default info, and the search simply goes on
            // with that.
            if (r->roadNames.ReadAt(id) != 0) return info;
            info.nameClass = r->roadNames.nameClass();
            info.language = header != nullptr ? header->CodeProperty(r->roadNames.codePage()) : -1;
            return info;
        },
        gMapLanguage);
    if (chosen < 0) return unnamed;
    char16_t text[kRoadTextMax];
    const int length =
        GetRoadNameText(r->roadNames, true, false, false, names[static_cast<size_t>(chosen)].id, text, kRoadTextMax);
    // A negative length from the text reader becomes an empty string, and the row is then drawn
    // without a name.
    return std::u16string(text, static_cast<size_t>(std::max(length, 0)));
}

void RouteGuidePage::FillList() {
    NaviEngine* engine = Services().engine;
    if (engine == nullptr || list_ == nullptr) return;
    RouteStatus status;
    engine->GetRouteStatus(&status);
    RouteHold hold(*engine);
    const Route* route = hold.route();
    if (route == nullptr) return;
    // The smaller of the two counts, so that an index below n is valid for links and records
    // alike.
    const int32_t n = std::min<int32_t>(route->linkCount(), static_cast<int32_t>(route->instructions.size()));
    if (n <= 0) return;

    // The records are read and written only through the engine: the
    // tracking thread classifies the same records while it guides. Links
    // never change while the route is held.
    std::vector<RouteInstruction> records;
    engine->UpdateRouteInstructions([&](Route& r) { records = r.instructions; });
    // The copy is indexed up to n below, so a shorter one ends the fill.
    if (static_cast<int32_t>(records.size()) < n) return;

    int32_t c = 0;
    int32_t b = 0;
    const auto word = [&](int32_t i) { return static_cast<int32_t>(records[static_cast<size_t>(i)].length); };
    // Chooses the first link to list, c, and the distance to it, b. On a matched route with a
    // manoeuvre ahead both come from that manoeuvre; otherwise the list starts at the current
    // link, or at the route's start when off the route.
    if (status.routeMatch == -1) {
        c = status.onRoute != 0 ? status.currentLinkIndex : 0;
    } else if (status.onRoute == 0) {
        c = 0;
    } else if (status.manoeuvreCount > 0) {
        c = status.manoeuvres[0].linkIndex;
        b = status.manoeuvres[0].distance;
    } else {
        c = status.currentLinkIndex;
    }
    // A status from before the route was installed may point past it.
    if (c < 0 || c >= n) c = 0;
    // The cases without a manoeuvre start from the link's own length. This has to follow the range
    // check, because word indexes the records with c.
    if (status.routeMatch == -1 || status.onRoute == 0 || status.manoeuvreCount <= 0) b = word(c);

    // Classification reads the map, which takes visible time on long
    // routes: it runs on this copy with the page's own readers while the
    // tracking goes on, and only the codes still unclassified in the route
    // are written back (the tracking thread may have classified some
    // meanwhile, with the same result).
    search::MapReaders* readers = Readers();
    bool classified = false;
    if (readers != nullptr) {
        for (int32_t i = c; i < n; ++i) {
            if (records[static_cast<size_t>(i)].code != kInstrUnclassified) continue;
            // Gets the rest of the route from link i on, not just the one link, with the records
            // advanced to match.
            ClassifyInstruction(readers->roads, &readers->guidance, n - i, route->links.data() + i,
                                records.data() + i);
            classified = true;
        }
    }
    if (classified) {
        engine->UpdateRouteInstructions([&](Route& r) {
            const size_t count = std::min(r.instructions.size(), records.size());
            for (size_t i = static_cast<size_t>(c); i < count; ++i) {
                RouteInstruction& in = r.instructions[i];
                if (in.code != kInstrUnclassified || records[i].code == kInstrUnclassified) continue;
                in.code = records[i].code;
                in.aux = records[i].aux;
            }
        });
    }

    list_->SetAutoRepaint(false);
    for (int32_t i = c; i < n; ++i) {
        const RouteInstruction& in = records[static_cast<size_t>(i)];
        // The distance grows with every link, including those that get no row, so this must stay
        // ahead of the continue below. Starting at 300 with following lengths 200 and 150, the
        // middle one without an icon, the rows read 300 and 650.
        if (i > c) b += word(i);
        int levelBit = 0;
        // Only U-turn icons depend on the level bit, so the tile is loaded for those codes alone.
        // If it cannot be read the bit stays 0 and frame 7 is used.
        if ((in.code == kInstrUTurn || in.code == kInstrUTurnDead) && readers != nullptr) {
            const LinkRef& link = route->links[static_cast<size_t>(i)];
            if (readers->roads.LoadTile(link.column, link.row) == 0) {
                const RoadNetLevel* level = readers->roads.NetLevelForLink(link.index());
                if (level != nullptr) levelBit = level->GetLinkLevelBit(link.index());
            }
        }
        const int32_t frame = IconFrameOf(in.code, levelBit);
        if (frame == kNoIcon) continue;
        std::string number, unit;
        FormatDistance(b, &number, &unit);
        // The record's aux is an offset from its own link to the link whose name is shown.
        const std::u16string name = RoadNameAt(readers, i + in.aux, route->links);
        list_->AddItem(new RouteGuideItem(number.c_str(), unit.c_str(), iconSet_, frame, name.data(),
                                          static_cast<int32_t>(name.size())));
    }
    list_->SetAutoRepaint(true);
}

// Ties the class name to a maker, so this has to run before a page is requested under that name.
// The zero sizes are ignored by the constructor.
void RegisterRouteGuidePage() {
    SetPageMakerFor(RouteGuidePage::kPageClass,
                    [](const PageRequest&) -> Page* { return new RouteGuidePage(nullptr, 0, 0); });
}

}  // namespace nav
