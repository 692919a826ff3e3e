/*
 * Builds and fills five kinds of detail page for guide entries and registers makers for them by
 * page name. A request reaches MakeGuideDetailPage, where Fill picks the subclass by kind,
 * constructs it and calls its Add and Set methods, which append to the left and right views in
 * screen order. The base class holds what the kinds share: frame, button row, picture file, map
 * readers and the jumps to the save and position pages. A subclass constructor must run BuildFrame
 * and BuildButtons before filling starts, because the filling methods write into the views and the
 * picture lookup enables a button. Pages opened from here hook MSG_DESTROY, so closing one shows
 * the detail page again.
 */
#include "nav/screens/destination/guide_detail_pages.h"

#include <algorithm>
#include <any>
#include <cstdio>
#include <cstring>
#include <utility>

#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_texts.h"
#include "nav/screens/destination/info_text_view.h"
#include "nav/screens/destination/poi_results_page.h"
#include "nav/screens/map/browse/browse_context.h"
#include "nav/screens/route/route_services.h"
#include "nav/search/address_text.h"
#include "nav/search/map_readers.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/list_page.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"

#include "page_texts.h"

namespace nav {

namespace {
namespace guide_detail {

// Only the width of this frame is used: BuildButtons keeps that much of the button row free at the
// right end.
constexpr int32_t kCloseFrame = 13;
constexpr int32_t kButtonFrameStyle = 3;
constexpr uint16_t kBoxColour565 = 0xFE6C;  // 255, 204, 102
constexpr uint16_t kBarColour565 = 0xCE79;  // 206, 206, 206
// Captions are passed to DestText as numbers of zero or more. BuildButtons takes a negative number
// to mean an icon instead of text.
constexpr int32_t kPictureText = 246;
constexpr int32_t kSaveText = 48;
constexpr int32_t kPositionText = 247;
constexpr int32_t kSelectText = 45;
constexpr int32_t kYesText = 118;
constexpr int32_t kNoText = 119;
// Normal frame of the description button; the frame after it, 287, is passed as the second icon.
constexpr int32_t kDescriptionIcon = 286;
constexpr int32_t kNewMemoKind = 3;
constexpr int32_t kUnnamedRoadTextB = 0;
constexpr char16_t kEuro = 0x20AC;

GuideDetailPage* Self(void* user) { return static_cast<GuideDetailPage*>(user); }

// Fetches a text from one of the four sections that the page constructor acquires, so it is meant
// to be called while a page exists. An unknown section gives an empty string.
std::string Demand(int section, int id) {
    const char* t = nullptr;
    switch (section) {
        case 4: t = GetDemandText4(id); break;
        case 5: t = GetDemandText5(id); break;
        case 6: t = GetDemandText6(id); break;
        case 7: t = GetDemandText7(id); break;
        default: break;
    }
    // Constructing a std::string from a null pointer is undefined, so an absent text becomes an
    // empty one here and callers need no check.
    return t != nullptr ? t : "";
}

// A text of section 7 as CopyDemandText7 gives it: one line.
std::string Copied7(int id) {
    char buffer[256];
    CopyDemandText7(id, buffer, sizeof buffer, false);
    return buffer;
}

// A record field as UTF-8 of at most 31 bytes.
std::string Short8(std::u16string_view text) {
    char buffer[32];
    const size_t n = Utf16ToUtf8(text, std::span<char>(buffer, sizeof buffer - 1));
    return std::string(buffer, n);
}

// Expects a format with exactly one %s. Results longer than 511 bytes are cut, as snprintf keeps
// the last byte for the terminator.
std::string Format(const char* format, const std::string& a) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, a.c_str());
    return buffer;
}

}  // namespace guide_detail
}  // namespace


// ---- The family --------------------------------------------------------------------------

GuideDetailPage::GuideDetailPage(Widget* parent, int32_t kindIn, const char16_t* titleIn, int32_t titleLength,
                                 const LinkRef* link, const MapPoint* pointIn, uint8_t roadSideIn)
    : Page(parent, true, true), kind(kindIn) {
    // Turns the busy state on while the page is built. The subclass constructors turn it off as
    // their last step, so a new subclass has to do the same.
    DestBusy(true);
    // The title, point and link are copied into the page, because the buttons use them long after
    // construction. A null argument leaves the member at its default.
    if (titleIn != nullptr && titleLength > 0) title.assign(titleIn, static_cast<size_t>(titleLength));
    if (pointIn != nullptr) point = *pointIn;
    if (link != nullptr) linkRef = *link;
    roadSide = roadSideIn;
    // Font sizes and many positions depend on the width being exactly 800, while other choices
    // compare the height with 480 or 234. A screen of another size falls into the remaining branch
    // of each test.
    big_ = width() == 800;
    half_ = width() / 2;
    row_ = gUiRowHeight(height());
    // Each section acquired here is released in the destructor. Both lists must stay the same or
    // the acquire and release calls no longer balance.
    for (int section : {4, 5, 6, 7}) AcquireTextSection(section);
}

GuideDetailPage::~GuideDetailPage() {
    for (int section : {4, 5, 6, 7}) ReleaseTextSection(section);
}

// Opens the map readers on first use and keeps them for the life of the page. Returns null without
// a map database or when the roads reader is not open. After a failed open the object is kept, so
// later calls do not try again.
search::MapReaders* GuideDetailPage::Readers() {
    MapDb* db = GetRoutePageServices().db;
    if (db == nullptr) return nullptr;
    if (!readers_) {
        readers_ = std::make_unique<search::MapReaders>();
        readers_->Open(db);
    }
    return readers_->roads.isOpen() ? readers_.get() : nullptr;
}

// Finds the name id of the page's link once and caches it: -2 means not looked up yet, -1 means no
// name was found. ShowAddress, OpenSave and OpenPosition share the result.
int32_t GuideDetailPage::NameId() {
    if (nameId_ != -2) return nameId_;
    // Storing -1 before the search means that a failed lookup is remembered too and is not
    // repeated at each button press.
    nameId_ = -1;
    if (search::MapReaders* r = Readers()) {
        LinkRef named;
        const int count = FindNamedLink(r->linkNames, r->roads, linkRef, &named);
        if (count > 0) nameId_ = static_cast<int32_t>(GetLinkNameId(r->linkNames, named, count, true));
    }
    return nameId_;
}

// Creates the title label and the two text views. With boxForm the title sits in a box over the
// left half and the right view starts near the top; otherwise the title is in a bar across the
// page and both views lie below it. rightY counts only in the bar form, where a negative value
// means the same top as the left view.
void GuideDetailPage::BuildFrame(bool boxForm, int32_t leftX, int32_t rightY) {
    const int32_t W = width();
    const int32_t H = height();
    const int32_t fontSize = big_ ? 24 : 14;
    const int32_t bodySize = big_ ? 22 : 12;
    int32_t titleH = 0;
    if (boxForm) {
        titleH = big_ ? 34 : 20;
        // Title placement has to agree with the rectangle that PaintHeader fills. In the large box
        // form the label covers y 40 to 74, inside the box from 6 to 76; in the small one it
        // covers 30 to 50, inside 6 to 54.
        titleLabel = new TextLabel(this, 5, big_ ? 40 : 30, half_ - 20, titleH, title.data(),
                                   static_cast<int32_t>(title.size()));
    } else {
        titleH = big_ ? 46 : 30;
        titleLabel = new TextLabel(this, big_ ? 70 : 60, 6, big_ ? 660 : W - 120, titleH, title.data(),
                                   static_cast<int32_t>(title.size()));
    }
    titleLabel->SetFont("VERA_SANS_B", fontSize, fontSize);
    titleLabel->textColour = kBlack565;
    // The label paints its own background, so it takes the colour of the box or bar behind it.
    titleLabel->backgroundColour = boxForm ? guide_detail::kBoxColour565 : guide_detail::kBarColour565;
    titleLabel->Show();

    int32_t leftY = 0, leftW = 0;
    if (boxForm) {
        // Puts the text below the box: 34 + 40 + 10 = 84 on a large page, where the box ends at
        // 76, and 20 + 40 = 60 on a small one, where it ends at 54.
        leftY = titleH + 40 + (big_ ? 10 : 0);
        leftW = half_ - (leftX == 12 ? 26 : 30);
    } else {
        // Same idea for the bar. On an 800 by 480 page this is 46 + 36 = 82 with the bar ending at
        // 56; at height 234 it is 30 + 11 = 41 with the bar ending at 36.
        leftY = titleH + (H == 480 ? 36 : (H == 234 ? 11 : 16));
        leftW = half_ - leftX - 14;
    }
    leftView = new InfoTextView(this, leftX, leftY, leftW, H - row_ - leftY - 10);
    // At width 800 the right view starts at 392, just right of dividerX at 384, and ends at 392 +
    // 404 = 796. Its height leaves 10 pixels above the button row, as for the left view.
    int32_t rx = half_ - 8, ry = 10, rw = W - half_ + 4, rh = H - row_ - 20;
    if (boxForm) {
        // Kind 4 gets a right view 4 pixels narrower, ending at 792 instead of 796 on an 800 pixel
        // page.
        if (kind == 4) rw = W - half_;
    } else {
        ry = rightY >= 0 ? rightY : leftY;
        rh = H - row_ - ry - 10;
    }
    // A low page with a large ry could make the height negative, so it is held at zero.
    rightView = new InfoTextView(this, rx, ry, rw, std::max(rh, 0));
    for (InfoTextView* v : {leftView, rightView}) {
        v->SetHeadingFont("VERA_SANS_B", bodySize, bodySize);
        v->SetBodyFont("VERA_SANS_N", bodySize, bodySize);
    }
    if (H == 234) rightView->SetBlankCell(2, 2);
    dividerX = half_ - 16;
}

// Lays out the bottom row with one button per caption and records each button's action. The list
// must not be empty, since its size is a divisor. Order matters to callers: some constructors
// address the picture button as buttons[0].
void GuideDetailPage::BuildButtons(const std::vector<std::pair<int32_t, Action>>& captions) {
    const int32_t W = width();
    const int32_t H = height();
    const int32_t fontSize = big_ ? 24 : 14;
    int32_t closeWidth = 0, closeHeight = 0;
    GetImageSize(gMenuImageSet, guide_detail::kCloseFrame, &closeWidth, &closeHeight);
    const auto n = static_cast<int32_t>(captions.size());
    // Shares the width left beside the close frame, with a one pixel gap before, between and after
    // the buttons. For a width of 480, a close frame of 60 and three captions, each gets (480 - 60
    // - 4) / 3 = 138, at x 1, 140 and 279; the remainder stays unused at the right.
    const int32_t each = (W - closeWidth - (n + 1)) / n;
    int32_t x = 1;
    for (int32_t i = 0; i < n; ++i) {
        ImageButton* b = MakeStandardButton(this, x, H - row_, each, row_, guide_detail::kButtonFrameStyle, fontSize);
        b->SetTextColours(kBlack565, kBlack565, kBlack565, kBlack565);
        const auto& [text, action] = captions[static_cast<size_t>(i)];
        if (text >= 0) {
            b->SetText(DestText(text), nullptr);
        } else {
            b->SetIconSet(gMenuImageSet);
            b->SetIcon(guide_detail::kDescriptionIcon, guide_detail::kDescriptionIcon + 1);
        }
        // The index travels with the event and selects the entry in actions, so buttons and
        // actions must grow together and keep the same order.
        b->AddEventHandler("clicked", this, &OnButtonEvent, i);
        b->Show();
        AddChild(b);
        buttons.push_back(b);
        actions.push_back(action);
        x += each + 1;
    }
}

// Searches the archive for the key and enables the picture button only on a hit. It must run after
// BuildButtons, because it finds the button through actions. pictureFile stays open afterwards, as
// OpenPicture reads from it.
void GuideDetailPage::LookUpPicture(search::PictureArchiveKind archiveKind, std::string_view archiveName,
                                    std::u16string_view key) {
    // Clearing the old result first means that an empty archive name, a failed open and a missing
    // key all end with the button disabled.
    pictureOffset = -1;
    if (!archiveName.empty() && pictureFile.Open(archiveName)) {
        const search::PictureLookup found = search::LookUpPicture(&pictureFile, archiveKind, key);
        if (found.found()) pictureOffset = found.offset;
    }
    for (size_t i = 0; i < actions.size(); ++i)
        if (actions[i] == kPicture) buttons[i]->SetEnabled(pictureOffset >= 0);
}

// Adds the colon itself, so heading texts are passed without one.
void GuideDetailPage::Heading(InfoTextView* view, const char* text) {
    view->AddHeading(guide_detail::Format("%s:", text).c_str());
}

// Passes the text with its length, so views into records work without a terminator. The label may
// be null for a line of plain text.
void GuideDetailPage::Line(InfoTextView* view, const char* label, std::u16string_view text) {
    view->AddLine(label, text.data(), static_cast<int32_t>(text.size()));
}

std::string GuideDetailPage::Labelled(const char* text, const char* format) {
    return guide_detail::Format(format, text);
}

// Called once after filling, so that the views are shown and drawn with their final contents.
void GuideDetailPage::RepaintViews() {
    leftView->Show();
    rightView->Show();
    leftView->Invalidate();
    rightView->Invalidate();
}

// Writes one report line with position, link, item counts and whether a picture was found. The
// counts are only meaningful once the Add methods have run.
void GuideDetailPage::ReportFilled() const {
    double lon = 0, lat = 0;
    MapToDegrees(point, &lon, &lat);
    char text[160];
    std::snprintf(text, sizeof text, " lat=%.6f lon=%.6f link=%d,%d,0x%04X left=%zu right=%zu picture=%d", lat, lon,
                  linkRef.column, linkRef.row, linkRef.word, leftView->items().size(), rightView->items().size(),
                  pictureOffset >= 0 ? 1 : 0);
    PageReport("detail kind=" + std::to_string(kind) + " title=\"" + DestQuoted(Utf16ToUtf8String(title)) + "\"" +
               text);
}

// Draws in layers: panel background, skin frame, then the header of the subclass. PaintHeader has
// to come last or the earlier steps would paint over it.
int32_t GuideDetailPage::OnPaint(const WndMsg& msg) {
    Panel::OnPaint(msg);
    DrawSkinFrame(this, 9);
    PaintHeader();
    return 0;
}

void GuideDetailPage::OnButtonEvent(void* user, const char*, void*, intptr_t extra) {
    guide_detail::Self(user)->OnButton(static_cast<int32_t>(extra));
}

// Turns a button index into its action. The range check covers an index with no entry in actions.
void GuideDetailPage::OnButton(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(actions.size())) return;
    switch (actions[static_cast<size_t>(index)]) {
        case kPicture: OpenPicture(); break;
        case kDescription: OpenDescription(); break;
        case kSave: OpenSave(); break;
        case kPosition: OpenPosition(); break;
        case kSelect: Select(); break;
    }
}

// Hands the page's own open file to the picture control, so the page and pictureFile have to last
// as long as the picture is showing. The hook brings control back to OnPictureClosed.
void GuideDetailPage::OpenPicture() {
    if (pictureOffset < 0 || !pictureFile.isOpen()) return;
    auto* picture = new PictureCtrl(nullptr, pictureFile.file());
    picture->Show();
    picture->AddMessageHook(MSG_DESTROY, this, &OnPictureClosed, 0);
}

int32_t GuideDetailPage::OnPictureClosed(void* user, const WndMsg&, intptr_t) {
    GuideDetailPage* self = guide_detail::Self(user);
    self->Show();
    // The next showing reads the picture from its start again.
    self->pictureFile.Rewind();
    // Lets a subclass add its own step once the page is visible again; GuideSetDetailPage uses it
    // for its paged right view.
    self->OnPictureClosedExtra();
    return 0;
}

int32_t GuideDetailPage::OnChildClosed(void* user, const WndMsg&, intptr_t) {
    guide_detail::Self(user)->Show();
    return 0;
}

// Callback for a finished save: closes the pages stacked above this one. With savedDepth 4 and 6
// pages open, it pops twice.
void GuideDetailPage::OnFavSelected(void* user, const char*, void*, intptr_t) {
    GuideDetailPage* self = guide_detail::Self(user);
    while (GetPageCount() > self->savedDepth) {
        // Ends the loop when nothing could be popped; otherwise an unchanged page count would keep
        // it running forever.
        if (PopPage() == 0) break;
    }
}

// Opens the page for saving this place. Unlike OpenPosition it does not hide the detail page
// first, so a failed MakePage needs no repair.
void GuideDetailPage::OpenSave() {
    // Must be taken before the new page is made, because OnFavSelected unwinds to this count and
    // the save page must lie above it.
    savedDepth = GetPageCount();
    BrowsePageRequest b;
    b.kind = BrowsePageKind::kPoiPosition;
    b.pickKind = guide_detail::kNewMemoKind;
    b.point = point;
    b.link = linkRef;
    b.nameId = NameId();
    b.title = Utf16ToUtf8String(title);
    b.side = roadSide;
    // The callback receives the page as a raw pointer, so the page has to exist until the save
    // page is done with it.
    b.resultUser = this;
    b.resultCallback = &OnFavSelected;
    PageRequest request;
    request.target = "PoiPositionPage";
    request.opener = GuideDetailPageName(kind);
    request.owner = this;
    request.data = b;
    Page* page = MakePage(request);
    if (page == nullptr) return;
    page->Show();
    page->AddMessageHook(MSG_DESTROY, this, &OnChildClosed, 0);
}

// Opens the map position of this place. The page hides first and comes back either through
// OnChildClosed or, if no page could be made, at once.
void GuideDetailPage::OpenPosition() {
    Hide();
    BrowsePageRequest b;
    b.kind = BrowsePageKind::kPosition;
    b.point = point;
    b.link = linkRef;
    b.nameId = NameId();
    b.title = Utf16ToUtf8String(title);
    b.side = roadSide;
    PageRequest request;
    request.target = "PositionPage";
    request.opener = GuideDetailPageName(kind);
    request.owner = this;
    request.data = b;
    Page* page = MakePage(request);
    if (page == nullptr) {
        // Without this the user would be left with the detail page hidden and nothing opened in
        // its place.
        Show();
        return;
    }
    page->Show();
    page->AddMessageHook(MSG_DESTROY, this, &OnChildClosed, 0);
}

// ---- Campsite ----------------------------------------------------------------------------

CampsiteDetailPage::CampsiteDetailPage(Widget* parent, const char16_t* titleIn, int32_t titleLength,
                                       const LinkRef* link, const MapPoint* pointIn, uint8_t side)
    : GuideDetailPage(parent, 2, titleIn, titleLength, link, pointIn, side) {
    BuildFrame(true, 12, -1);
    BuildButtons({{guide_detail::kPictureText, kPicture},
                  {guide_detail::kSaveText, kSave},
                  {guide_detail::kPositionText, kPosition}});
    // Stays disabled until SetPictureKey finds a picture for the entry.
    buttons[0]->SetEnabled(false);
    DestBusy(false);
}

void CampsiteDetailPage::PaintHeader() {
    SetColour(guide_detail::kBoxColour565);
    FillRect(5, 6, half_ - 20, big_ ? 70 : 48);
    DrawImage(9, 8, gMenuImageSet, 264);
}

// Builds the address from the map data at the link rather than from the guide record. The text of
// the link's name id, if there is one, is passed along as the text to match. If the readers or the
// lookup fail, an empty line is added and the blank line still follows.
void CampsiteDetailPage::ShowAddress() {
    std::u16string address;
    if (search::MapReaders* r = Readers()) {
        const char* fallback = GetTextB(guide_detail::kUnnamedRoadTextB);
        char16_t match[kRoadTextMax];
        const int32_t id = NameId();
        const int n = id >= 0 ? GetRoadNameTextKeepCase(false, r->roadNames, false, false, false, id, match,
                                                        kRoadTextMax)
                              : 0;
        search::AddressRequest ask;
        ask.fallback = fallback != nullptr ? fallback : "";
        // Clamping a negative result to zero gives an empty view, so the unfilled buffer is never
        // read. The view points into match, which must live until GetLinkAddressText returns.
        ask.match = std::u16string_view(match, static_cast<size_t>(std::max(n, 0)));
        // Title case for this page only: the program's switch, which other
        // threads read, stays as it is.
        ask.keepCase = 0;
        search::AddressText text;
        if (search::GetLinkAddressText(*r, linkRef, ask, &text) == 0) address = text.first;
    }
    Line(leftView, nullptr, address);
    leftView->AddBlankLine();
}

void CampsiteDetailPage::AddPhoneFax(std::u16string_view phone, std::u16string_view fax) {
    Line(leftView, "Tel: ", phone);
    Line(leftView, "Fax: ", fax);
}

void CampsiteDetailPage::AddLines(std::u16string_view line1, std::u16string_view line2) {
    Line(leftView, nullptr, line1);
    Line(leftView, nullptr, line2);
}

// Writes the period only when both dates have ten characters, while the price line is written in
// any case, even with empty prices.
void CampsiteDetailPage::AddDatesAndPrices(std::u16string_view date1, std::u16string_view date2,
                                           std::u16string_view price1, std::u16string_view price2) {
    Heading(rightView, guide_detail::Demand(4, 156).c_str());
    // The length test also protects the substr calls, which throw when the start lies beyond the
    // end of a shorter text.
    if (date1.size() == 10 && date2.size() == 10) {
        std::u16string dates;
        // Takes day and month and drops the year: "2024-04-15" and "2024-10-31" become
        // "15-04/31-10".
        dates += date1.substr(8, 2);
        dates += u'-';
        dates += date1.substr(5, 2);
        dates += u'/';
        dates += date2.substr(8, 2);
        dates += u'-';
        dates += date2.substr(5, 2);
        Line(rightView, Labelled(guide_detail::Demand(4, 100).c_str()).c_str(), dates);
    }
    std::u16string prices;
    // Prices 12 and 18 come out as a euro sign, " 12/ ", a euro sign and " 18".
    prices += guide_detail::kEuro;
    prices += u' ';
    prices += price1;
    prices += u"/ ";
    prices += guide_detail::kEuro;
    prices += u' ';
    prices += price2;
    Line(rightView, Labelled(guide_detail::Demand(4, 159).c_str()).c_str(), prices);
    rightView->AddBlankLine();
}

// Lists the accepted cards from bits 24 to 21 of the word, in table order. A new card needs both a
// table entry and a wider mask in the test below, which skips the whole block when no bit is set.
void CampsiteDetailPage::AddCards(uint32_t w1) {
    static constexpr std::pair<int, const char*> kCards[] = {
        {24, "Mastercard"}, {23, "Visa"}, {22, "Dinercity"}, {21, "American Express"}};
    if ((w1 & (0xFu << 21)) == 0) return;
    Heading(rightView, guide_detail::Demand(4, 157).c_str());
    // With bits 24, 23 and 21 set, a page 234 high shows all three names on one line; other
    // heights show "Mastercard, Visa" and then "American Express".
    const int32_t perLine = height() == 234 ? 3 : 2;
    std::string line;
    int32_t inLine = 0;
    for (const auto& [bit, name] : kCards) {
        if ((w1 >> bit & 1u) == 0) continue;
        if (inLine > 0) line += ", ";
        line += name;
        if (++inLine == perLine) {
            rightView->AddLineUtf8(nullptr, line.c_str());
            line.clear();
            inLine = 0;
        }
    }
    // Writes the last, partly filled line; a full line has already been written and reset inLine
    // to zero.
    if (inLine > 0) rightView->AddLineUtf8(nullptr, line.c_str());
    rightView->AddBlankLine();
}

void CampsiteDetailPage::AddArea(std::u16string_view area, uint16_t count1, uint16_t count2) {
    Heading(rightView, guide_detail::Demand(4, 158).c_str());
    const std::string areaText = guide_detail::Format("%s ha", guide_detail::Short8(area));
    const std::string label160 = Labelled(guide_detail::Demand(4, 160).c_str());
    const std::string label99 = Labelled(guide_detail::Demand(4, 99).c_str());
    // The lowest screen puts the area and the first count on one line to save a row.
    if (height() == 234) {
        rightView->AddLineUtf8(nullptr, (label160 + areaText + ",   " + label99 + std::to_string(count1)).c_str());
    } else {
        rightView->AddLineUtf8(label160.c_str(), areaText.c_str());
        rightView->AddLineUtf8(label99.c_str(), std::to_string(count1).c_str());
    }
    rightView->AddLineUtf8(Labelled(guide_detail::Demand(4, 98).c_str()).c_str(), std::to_string(count2).c_str());
    rightView->AddBlankLine();
}

// The heading and the closing blank line are always written; a distance is left out when its field
// is empty.
void CampsiteDetailPage::AddDistances(std::u16string_view distance1, std::u16string_view distance2,
                                      std::u16string_view metres) {
    Heading(rightView, guide_detail::Demand(4, 143).c_str());
    if (!distance1.empty())
        rightView->AddLineUtf8(Labelled(guide_detail::Demand(4, 75).c_str(), "%s ").c_str(),
                               guide_detail::Format("%s km", guide_detail::Short8(distance1)).c_str());
    if (!distance2.empty())
        rightView->AddLineUtf8(Labelled(guide_detail::Demand(4, 73).c_str()).c_str(),
                               guide_detail::Format("%s km", guide_detail::Short8(distance2)).c_str());
    if (!metres.empty())
        rightView->AddLineUtf8(Labelled(guide_detail::Demand(4, 95).c_str()).c_str(),
                               guide_detail::Format("%sm", guide_detail::Short8(metres)).c_str());
    rightView->AddBlankLine();
}

// Needs the button row to exist, since a hit enables the picture button that the constructor
// disabled.
void CampsiteDetailPage::SetPictureKey(std::u16string_view key) {
    LookUpPicture(search::PictureArchiveKind::kCampsite, gAppRecord.paths.campImgArc, key);
}

// ---- Stopover ----------------------------------------------------------------------------

StopoverDetailPage::StopoverDetailPage(Widget* parent, const char16_t* titleIn, int32_t titleLength,
                                       const LinkRef* link, const MapPoint* pointIn, uint8_t side)
    : GuideDetailPage(parent, 3, titleIn, titleLength, link, pointIn, side) {
    // Top of the right text view, and so the lower limit for the icons that PaintHeader draws
    // above it. It has to be set before BuildFrame, which receives it as rightY.
    iconTop = height() == 480 ? 205 : 115;
    BuildFrame(false, big_ ? 13 : 12, iconTop);
    BuildButtons({{guide_detail::kSaveText, kSave}, {guide_detail::kPositionText, kPosition}});
    DestBusy(false);
}

// Paints the title bar and then the icons whose flag is set, in rows over the right half between
// the bar and iconTop. Icons that no longer fit in height are left out.
void StopoverDetailPage::PaintHeader() {
    SetColour(guide_detail::kBarColour565);
    FillRect(big_ ? 6 : 5, 6, big_ ? 788 : width() - 10, big_ ? 50 : 30);
    // Rebuilt at each paint, so the list holds just the frames drawn last and does not grow.
    drawnIcons_.clear();
    const int32_t set = iconSet >= 0 ? iconSet : PoiStopoverImageSet();
    if (set < 0) return;
    DrawImage(20, 10, set, 1);
    int32_t x = half_, y = big_ ? 80 : 50, tallest = 0;
    bool first = true;
    for (int32_t k = 0; k < kIconCount; ++k) {
        if (iconFlags[static_cast<size_t>(k)] == 0) continue;
        // Frame 1 is the header symbol, so flag 0 uses frame 2 and flag 27 uses frame 29.
        const int32_t frame = 2 + k;
        int32_t w = 0, h = 0;
        GetImageSize(set, frame, &w, &h);
        if (!first) {
            // Starts a new row when the icon would pass the right margin. With 40 by 40 icons on
            // an 800 by 480 page, eight fit from x 400, the last ending at 790; the ninth moves to
            // y 80 + 40 + 10 = 130.
            if (x + w > width() - 10) {
                x = half_;
                y += tallest + 10;
            }
            // Keeps 10 pixels free above the right text. In the same example iconTop is 205, so a
            // third row at y 180 would end at 220, past 195, and drawing stops after 16 icons.
            if (y + h > iconTop - 10) break;
        }
        DrawImage(x, y, set, frame);
        drawnIcons_.push_back(frame);
        tallest = std::max(tallest, h);
        x += w + 10;
        first = false;
    }
}

void StopoverDetailPage::AddLines(std::u16string_view first, std::u16string_view second) {
    Line(leftView, nullptr, first);
    Line(leftView, nullptr, second);
}

void StopoverDetailPage::AddLine(std::u16string_view text) { Line(leftView, nullptr, text); }

void StopoverDetailPage::AddLineAndSpace(std::u16string_view text) {
    Line(leftView, nullptr, text);
    // The lowest screen does without the spacing, here and in AddCodedLine, to fit more text.
    if (height() != 234) leftView->AddBlankLine();
}

void StopoverDetailPage::AddLabelledLine(std::u16string_view text) {
    Line(leftView, Labelled(guide_detail::Demand(4, 161).c_str()).c_str(), text);
}

// Bits 15 and 14 hold a four-way code: 0 and 1 have texts of their own, 2 is yes and 3 is no. For
// 0x8000 the shift gives 2, so the line says yes.
void StopoverDetailPage::AddCodedLine(uint32_t w2) {
    std::string value;
    switch (w2 >> 14 & 3u) {
        case 0: value = guide_detail::Demand(4, 163); break;
        case 1: value = guide_detail::Demand(4, 164); break;
        case 2: value = DestText(guide_detail::kYesText); break;
        default: value = DestText(guide_detail::kNoText); break;
    }
    leftView->AddLineUtf8(Labelled(guide_detail::Demand(4, 162).c_str()).c_str(), value.c_str());
    if (height() != 234) leftView->AddBlankLine();
}

// Shows the ten bits from 13 down to 4, a number from 0 to 1023. For 0x0190 the shift gives 25 and
// the line ends in "P25".
void StopoverDetailPage::AddCountLine(uint32_t w2) {
    char text[300];
    std::snprintf(text, sizeof text, "%s: P%u", guide_detail::Demand(4, 167).c_str(), w2 >> 4 & 0x3FFu);
    leftView->AddLineUtf8(nullptr, text);
}

// Unpacks the flags in icon order, highest bit first: 0 to 12 from bits 31 to 19 of w1, 13 to 20
// from bits 7 to 0 of w1, and 21 to 27 from bits 31 to 25 of w2. Bits 18 to 8 of w1 are passed
// over. The lower bits of w2 belong to AddFlagList, AddCodedLine and AddCountLine.
void StopoverDetailPage::SetIconFlags(uint32_t w1, uint32_t w2) {
    for (int k = 0; k <= 12; ++k) iconFlags[static_cast<size_t>(k)] = w1 >> (31 - k) & 1u;
    for (int k = 13; k <= 20; ++k) iconFlags[static_cast<size_t>(k)] = w1 >> (20 - k) & 1u;
    for (int k = 21; k <= 27; ++k) iconFlags[static_cast<size_t>(k)] = w2 >> (52 - k) & 1u;
}

void StopoverDetailPage::AddRightLine1(std::u16string_view text) {
    Line(rightView, Labelled(guide_detail::Demand(4, 168).c_str()).c_str(), text);
}
void StopoverDetailPage::AddRightLine2(std::u16string_view text) {
    Line(rightView, Labelled(guide_detail::Demand(4, 169).c_str()).c_str(), text);
}
void StopoverDetailPage::AddRightLine3(std::u16string_view text) {
    Line(rightView, Labelled(guide_detail::Demand(4, 170).c_str()).c_str(), text);
    rightView->AddBlankLine();
}

// Joins the texts of the set bits with slashes. Bit 24 maps to text 172 and bit 16 to text 180, so
// bits 24 and 22 give texts 172 and 174 on one line. The label is written even when no bit is set.
void StopoverDetailPage::AddFlagList(uint32_t w2) {
    std::string names;
    for (int bit = 24; bit >= 16; --bit) {
        if ((w2 >> bit & 1u) == 0) continue;
        const std::string name = guide_detail::Demand(4, 172 + (24 - bit));
        names += names.empty() ? name : guide_detail::Format("/%s", name);
    }
    rightView->AddLineUtf8(Labelled(guide_detail::Demand(4, 171).c_str()).c_str(), names.c_str());
}

// ---- Amenity -----------------------------------------------------------------------------

AmenityDetailPage::AmenityDetailPage(Widget* parent, const char16_t* titleIn, int32_t titleLength,
                                     const LinkRef* link, const MapPoint* pointIn, uint8_t side,
                                     const uint32_t* words)
    : GuideDetailPage(parent, 4, titleIn, titleLength, link, pointIn, side) {
    // Opened before the views exist, because they receive the set below. The page owns it and
    // closes it in the destructor.
    iconSet = OpenImageSet("PRUM");
    if (words != nullptr) {
        // Kept as members because AddLeftGroup and AddRightGroup read their icon bits from them.
        w1 = words[0];
        w2 = words[1];
    }
    BuildFrame(true, 10, -1);
    BuildButtons({{guide_detail::kPictureText, kPicture},
                  {guide_detail::kSaveText, kSave},
                  {guide_detail::kPositionText, kPosition}});
    buttons[0]->SetEnabled(false);
    leftView->SetIconSet(iconSet);
    rightView->SetIconSet(iconSet);
    DestBusy(false);
}

AmenityDetailPage::~AmenityDetailPage() {
    if (iconSet >= 0) CloseImageSet(iconSet);
}

void AmenityDetailPage::PaintHeader() {
    SetColour(guide_detail::kBoxColour565);
    FillRect(5, 6, half_ - 20, big_ ? 70 : 48);
    // The set may have failed to open; the box is then painted without its symbol.
    if (iconSet >= 0) DrawImage(9, 8, iconSet, 25);
}

void AmenityDetailPage::SetPictureKey(std::u16string_view key) {
    LookUpPicture(search::PictureArchiveKind::kAmenity, gAppRecord.paths.partnerImgArc, key);
}

// The numbers count the record's texts from 1, hence the i - 1. The address is shown in the order
// 3, 2, 4, 1.
void AmenityDetailPage::AddAddress(const Texts& t) {
    for (int i : {3, 2, 4, 1}) Line(leftView, nullptr, t[static_cast<size_t>(i - 1)]);
}

// One filled text is enough to show the heading with both lines. The icon part is decided
// separately, so either block can appear without the other.
void AmenityDetailPage::AddLeftGroup(const Texts& t) {
    if (!t[4].empty() || !t[5].empty()) {
        Heading(leftView, guide_detail::Demand(5, 58).c_str());
        Line(leftView, Labelled(guide_detail::Demand(5, 63).c_str(), "%s:").c_str(), t[4]);
        Line(leftView, Labelled(guide_detail::Demand(5, 64).c_str(), "%s:").c_str(), t[5]);
    }
    // Bits 13, 12 and 11 of w2 select frames 2, 3 and 4. An unset bit gives -1, which keeps the
    // place in the array without naming a frame.
    const int32_t icons[3] = {w2 >> 13 & 1u ? 2 : -1, w2 >> 12 & 1u ? 3 : -1, w2 >> 11 & 1u ? 4 : -1};
    if (icons[0] >= 0 || icons[1] >= 0 || icons[2] >= 0) {
        Heading(leftView, guide_detail::Demand(5, 59).c_str());
        leftView->SetIcons(1, 3, icons);
    }
}

// Sets the icon row from both words and then adds a text block if any of its four texts is filled.
// The icons come before the early return, so they are set for entries without those texts too.
void AmenityDetailPage::AddRightGroup(const Texts& t) {
    std::array<int32_t, kRightIconCount> icons{};
    size_t at = 0;
    // Bits 28 to 19 of w1 give frames 5 to 14, then bits 31 to 23 of w2 give frames 15 to 23, and
    // two more bits of w1 give frames 0 and 1. That is 10 + 9 + 2 = 21 entries, which
    // kRightIconCount has to match.
    for (int bit = 28; bit >= 19; --bit) icons[at++] = w1 >> bit & 1u ? 5 + (28 - bit) : -1;
    for (int bit = 31; bit >= 23; --bit) icons[at++] = w2 >> bit & 1u ? 15 + (31 - bit) : -1;
    icons[at++] = w1 >> 30 & 1u ? 0 : -1;
    icons[at++] = w1 >> 29 & 1u ? 1 : -1;
    rightView->SetIcons(-1, kRightIconCount, icons.data());
    if (t[6].empty() && t[7].empty() && t[8].empty() && t[18].empty()) return;
    Heading(rightView, guide_detail::Demand(5, 4).c_str());
    // Pairs of text number, counted from 1, and label number in section 5. The test above must
    // cover the same four texts: 7, 8, 9 and 19 are t[6], t[7], t[8] and t[18].
    const std::pair<int, int> lines[] = {{7, 5}, {8, 6}, {9, 62}, {19, 7}};
    for (const auto& [text, label] : lines)
        Line(rightView, Labelled(guide_detail::Demand(5, label).c_str(), "%s:").c_str(),
             t[static_cast<size_t>(text - 1)]);
}

// Shows texts 10 to 18 as a block: nothing if all nine are empty, otherwise all nine lines,
// including the empty ones.
void AmenityDetailPage::AddDetails(const Texts& t) {
    bool any = false;
    for (int i = 10; i <= 18; ++i) any = any || !t[static_cast<size_t>(i - 1)].empty();
    if (!any) return;
    Heading(rightView, guide_detail::Demand(5, 60).c_str());
    // Labels 48 to 56 run in screen order but the record's texts do not, so this table joins them.
    // For k = 4 the label is 52 and the text is number 11, which is t[10].
    const int order[] = {10, 13, 14, 15, 11, 12, 17, 18, 16};
    for (int k = 0; k < 9; ++k)
        Line(rightView, Labelled(guide_detail::Demand(5, 48 + k).c_str(), "%s:").c_str(),
             t[static_cast<size_t>(order[k] - 1)]);
}

void AmenityDetailPage::AddNote(const Texts& t) {
    if (t[19].empty()) return;
    Heading(rightView, guide_detail::Demand(5, 61).c_str());
    Line(rightView, nullptr, t[19]);
}

// ---- Contact -----------------------------------------------------------------------------

ContactDetailPage::ContactDetailPage(Widget* parent, const char16_t* titleIn, int32_t titleLength,
                                     const LinkRef* link, const MapPoint* pointIn, uint8_t side)
    : GuideDetailPage(parent, 5, titleIn, titleLength, link, pointIn, side) {
    BuildFrame(false, big_ ? 13 : 12, -1);
    BuildButtons({{guide_detail::kSaveText, kSave}, {guide_detail::kPositionText, kPosition}});
    DestBusy(false);
}

void ContactDetailPage::PaintHeader() {
    SetColour(guide_detail::kBarColour565);
    FillRect(big_ ? 6 : 5, 6, big_ ? 788 : width() - 10, big_ ? 50 : 30);
    // The set is opened and closed within one paint, so the page holds no image set and needs no
    // destructor for it.
    const int32_t set = OpenImageSet("Zevrik");
    if (set >= 0) {
        DrawImage(20, 20, set, 2);
        CloseImageSet(set);
    }
}

void ContactDetailPage::AddAddress(const Texts& t) {
    Line(leftView, nullptr, t[2]);
    Line(leftView, nullptr, t[3]);
    Line(leftView, nullptr, t[4]);
    leftView->AddBlankLine();
    leftView->AddBlankLine();
    Line(leftView, nullptr, t[5]);
    leftView->AddBlankLine();
    leftView->AddBlankLine();
    Line(leftView, nullptr, t[6]);
    Line(leftView, nullptr, t[7]);
    Line(leftView, nullptr, t[8]);
}

// The upper four bits select texts 1 to 4 of section 6, highest bit first; the lower four are
// ignored. A value of 0xA0 has bits 7 and 5 set and lists texts 1 and 3.
void ContactDetailPage::AddFlagLines(uint8_t flags) {
    if ((flags & 0xF0) == 0) return;
    const char* heading = GetTextB(23);
    Heading(rightView, heading != nullptr ? heading : "");
    for (int k = 0; k < 4; ++k)
        if (flags >> (7 - k) & 1) rightView->AddLineUtf8(nullptr, guide_detail::Demand(6, 1 + k).c_str());
    rightView->AddBlankLine();
    rightView->AddBlankLine();
}

void ContactDetailPage::AddHeadedText(std::u16string_view text1) {
    if (text1.empty()) return;
    Heading(rightView, guide_detail::Demand(6, 5).c_str());
    Line(rightView, nullptr, text1);
    rightView->AddBlankLine();
    rightView->AddBlankLine();
}

// A missing phone number drops its line and the gap after it, while the fax line is always
// written.
void ContactDetailPage::AddPhoneFax(std::u16string_view phone, std::u16string_view fax) {
    if (!phone.empty()) {
        Line(rightView, "Tel: ", phone);
        rightView->AddBlankLine();
    }
    Line(rightView, "Fax: ", fax);
}

// ---- Club site ---------------------------------------------------------------------------

GuideSetDetailPage::GuideSetDetailPage(Widget* parent, const char16_t* titleIn, int32_t titleLength,
                                       const LinkRef* link, const MapPoint* pointIn, uint8_t side, int32_t modeIn)
    : GuideDetailPage(parent, 6, titleIn, titleLength, link, pointIn, side), mode(modeIn) {
    BuildFrame(false, big_ ? 13 : 12, -1);
    // In pick mode the page serves to choose a place, so it offers Select in place of the
    // description, save and position buttons.
    if (mode == kGuidePickMode) {
        BuildButtons({{guide_detail::kPictureText, kPicture}, {guide_detail::kSelectText, kSelect}});
    } else {
        BuildButtons({{guide_detail::kPictureText, kPicture},
                      {-1, kDescription},
                      {guide_detail::kSaveText, kSave},
                      {guide_detail::kPositionText, kPosition}});
    }
    // The picture is looked up by the entry's title, so this can already happen here; it has to
    // follow BuildButtons to set the button's state.
    LookUpPicture(search::PictureArchiveKind::kClub, gAppRecord.paths.clubImgArc, title);
    rightView->SetPaging(true);
    DestBusy(false);
}

void GuideSetDetailPage::PaintHeader() {
    SetColour(guide_detail::kBarColour565);
    FillRect(big_ ? 6 : 5, 6, big_ ? 788 : width() - 10, big_ ? 50 : 30);
    DrawImage(20, 7, gMenuImageSet, 285);
}

void GuideSetDetailPage::OnPictureClosedExtra() { rightView->ClearNextPage(); }

void GuideSetDetailPage::AddAddress(const Texts& t) {
    for (size_t i = 1; i <= 7; ++i) Line(leftView, nullptr, t[i]);
    leftView->AddBlankLine();
}

void GuideSetDetailPage::AddLine(std::u16string_view text) { Line(leftView, nullptr, text); }

// The order on screen differs from the order in the record, so the indices jump. The last line
// takes its yes or no from bit 31 of the word, which the feature lists do not use.
void GuideSetDetailPage::AddLabelledLines(const Texts& t, uint32_t w) {
    Line(leftView, Labelled(guide_detail::Demand(4, 161).c_str()).c_str(), t[8]);
    AddLine(t[9]);
    Line(leftView, Labelled(guide_detail::Demand(7, 27).c_str()).c_str(), t[11]);
    Line(leftView, Labelled(guide_detail::Demand(7, 28).c_str()).c_str(), t[0]);
    Line(leftView, Labelled(guide_detail::Demand(7, 29).c_str()).c_str(), t[10]);
    leftView->AddLineUtf8(Labelled(guide_detail::Demand(7, 30).c_str()).c_str(),
                          DestText(w >> 31 ? guide_detail::kYesText : guide_detail::kNoText));
}

void GuideSetDetailPage::AddRightLines(const Texts& t) {
    Line(rightView, nullptr, t[13]);
    Line(rightView, Labelled(guide_detail::Demand(7, 31).c_str()).c_str(), t[14]);
}

// Adds one feature block for the bits set in w; each pair holds a bit and its text number in
// section 7. Paired features go two to a line, single ones get a line each. If no listed bit is
// set, the heading is left out as well.
void GuideSetDetailPage::AddFeatures(int32_t heading, const std::vector<std::pair<int, int>>& paired,
                                     const std::vector<std::pair<int, int>>& single, bool copySingles, uint32_t w) {
    bool any = false;
    for (const auto& group : {paired, single})
        for (const auto& [bit, text] : group) any = any || (w >> bit & 1u) != 0;
    if (!any) return;
    Heading(rightView, guide_detail::Demand(7, heading).c_str());
    std::string pending;
    for (const auto& [bit, text] : paired) {
        if ((w >> bit & 1u) == 0) continue;
        // The first text of a pair waits in pending until the next set bit completes the line. In
        // AddFeatures1, bits 21, 25 and 16 give texts 7 and 9 on one line and text 14 on the next.
        if (pending.empty()) {
            pending = guide_detail::Demand(7, text);
        } else {
            rightView->AddLineUtf8(nullptr,
                                   (pending + guide_detail::Format(" / %s", guide_detail::Demand(7, text))).c_str());
            pending.clear();
        }
    }
    // An odd number of paired features leaves one text waiting, which gets its own line.
    if (!pending.empty()) rightView->AddLineUtf8(nullptr, pending.c_str());
    for (const auto& [bit, text] : single)
        if (w >> bit & 1u)
            rightView->AddLineUtf8(nullptr,
                                   (copySingles ? guide_detail::Copied7(text) : guide_detail::Demand(7, text)).c_str());
}

// The three feature methods together use bits 4 to 29 of the word, each exactly once. The order
// within a list is the order on screen, not the bit order.
void GuideSetDetailPage::AddFeatures1(uint32_t w) {
    AddFeatures(4, {{21, 7}, {27, 8}, {25, 9}, {10, 10}, {9, 11}, {16, 14}}, {{8, 12}, {14, 13}, {22, 15}, {23, 16}},
                false, w);
}

void GuideSetDetailPage::AddFeatures2(uint32_t w) {
    AddFeatures(5, {{28, 17}, {29, 20}, {24, 33}, {20, 34}, {15, 35}}, {{7, 18}, {6, 19}, {26, 32}}, true, w);
}

void GuideSetDetailPage::AddFeatures3(uint32_t w) {
    AddFeatures(6, {{13, 21}, {12, 22}, {11, 23}, {18, 24}, {17, 25}, {19, 26}}, {{5, 38}, {4, 39}}, true, w);
}

void GuideSetDetailPage::AddTwoLines(const Texts& t) {
    rightView->AddBlankLine();
    Line(rightView, Labelled(guide_detail::Demand(7, 36).c_str()).c_str(), t[16]);
    Line(rightView, Labelled(guide_detail::Demand(7, 37).c_str()).c_str(), t[17]);
}

// Stores both texts in the page, since OpenDescription needs them at a later button press. Longer
// texts are cut at the two limits, counted in UTF-16 units; substr from 0 accepts shorter and
// empty ones.
void GuideSetDetailPage::SetDescription(std::u16string_view summaryText, std::u16string_view descriptionText) {
    summary.assign(summaryText.substr(0, kMaxSummaryUnits));
    description.assign(descriptionText.substr(0, kMaxDescriptionUnits));
}

// Replaces this page with one for the stored texts; OnDescriptionClosed shows it again when that
// page is destroyed.
void GuideSetDetailPage::OpenDescription() {
    Hide();
    auto* page = new PoiDescriptionPage(nullptr, title.data(), static_cast<int32_t>(title.size()));
    page->Show();
    page->SetTexts(summary.data(), static_cast<int32_t>(summary.size()), description.data(),
                   static_cast<int32_t>(description.size()));
    page->AddMessageHook(MSG_DESTROY, this, &OnDescriptionClosed, 0);
}

int32_t GuideSetDetailPage::OnDescriptionClosed(void* user, const WndMsg&, intptr_t) {
    auto* self = static_cast<GuideSetDetailPage*>(guide_detail::Self(user));
    self->Show();
    self->rightView->ClearNextPage();
    return 0;
}

// Reports the place to whoever is bound to kPosSelectedEvent, which Fill connects in pick mode.
// The point is a local variable, so a handler must copy it and not keep the pointer.
void GuideSetDetailPage::Select() {
    Hide();
    PositionPoint picked{point.x, point.y};
    FireEvent(kPosSelectedEvent, &picked);
}

// ---- Makers ------------------------------------------------------------------------------

namespace {
namespace guide_detail {

// Gives a view into the record, not a copy, so it must not be used after the request is gone.
std::u16string_view V(const auto& t) { return t.view(); }

// Builds the page for the request's kind and fills it from the matching record. The order of the
// calls is the order of the lines on screen. The record type is checked before the page is
// created, so a mismatch returns null with nothing to clean up.
GuideDetailPage* Fill(const GuideDetailRequest& q) {
    const char16_t* name = q.title.data();
    const auto nameLength = static_cast<int32_t>(q.title.size());
    switch (q.kind) {
        case 2: {
            const auto* d = std::get_if<search::Type2Detail>(&q.detail);
            if (d == nullptr) return nullptr;
            auto* p = new CampsiteDetailPage(nullptr, name, nameLength, &q.link, &q.point, q.roadSide);
            const auto& m = d->more;
            p->ShowAddress();
            p->AddPhoneFax(V(d->texts[2]), V(d->texts[3]));
            p->AddLines(V(d->texts[4]), V(d->texts[5]));
            p->AddDatesAndPrices(V(m[4]), V(m[5]), V(m[0]), V(m[1]));
            // Word numbers differ by kind: the cards come from word 0 here, while kind 3 also
            // reads word 1.
            p->AddCards(q.Word(0));
            p->AddArea(V(m[3]), d->word12, d->word14);
            p->AddDistances(V(m[7]), V(m[8]), V(m[2]));
            p->SetPictureKey(V(m[6]));
            return p;
        }
        case 3: {
            const auto* d = std::get_if<search::Type3Detail>(&q.detail);
            if (d == nullptr) return nullptr;
            auto* p = new StopoverDetailPage(nullptr, name, nameLength, &q.link, &q.point, q.roadSide);
            const auto& t = d->texts;
            p->AddLines(V(t[3]), V(t[2]));
            p->AddLine(V(t[5]));
            p->AddLineAndSpace(V(t[0]));
            p->AddLabelledLine(V(t[6]));
            p->AddLine(V(t[7]));
            p->AddLineAndSpace(V(t[8]));
            p->AddCodedLine(q.Word(1));
            p->AddCountLine(q.Word(1));
            p->SetIconFlags(q.Word(0), q.Word(1));
            p->AddRightLine1(V(t[9]));
            p->AddRightLine2(V(t[10]));
            p->AddRightLine3(V(t[11]));
            p->AddFlagList(q.Word(1));
            return p;
        }
        case 4: {
            // From kind 4 on, the number in the record type is one higher than the kind: kind 4
            // takes Type5Detail, 5 takes Type6Detail and 6 takes Type7Detail.
            const auto* d = std::get_if<search::Type5Detail>(&q.detail);
            if (d == nullptr) return nullptr;
            const uint32_t words[2] = {q.Word(0), q.Word(1)};
            auto* p = new AmenityDetailPage(nullptr, name, nameLength, &q.link, &q.point, q.roadSide, words);
            const AmenityDetailPage::Texts& t = d->texts;
            // Text 20 is the picture key and is not shown; the other Add calls use only texts 0 to
            // 19.
            p->SetPictureKey(t[20]);
            p->AddAddress(t);
            p->AddLeftGroup(t);
            p->AddRightGroup(t);
            p->AddDetails(t);
            p->AddNote(t);
            return p;
        }
        case 5: {
            const auto* d = std::get_if<search::Type6Detail>(&q.detail);
            if (d == nullptr) return nullptr;
            auto* p = new ContactDetailPage(nullptr, name, nameLength, &q.link, &q.point, q.roadSide);
            ContactDetailPage::Texts t;
            for (size_t i = 0; i < t.size(); ++i) t[i] = V(d->texts[i]);
            p->AddAddress(t);
            // The first field byte carries the flags, of which AddFlagLines uses the upper half.
            p->AddFlagLines(q.fields[0]);
            p->AddHeadedText(t[1]);
            p->AddPhoneFax(t[9], t[10]);
            return p;
        }
        case 6: {
            const auto* d = std::get_if<search::Type7Detail>(&q.detail);
            if (d == nullptr) return nullptr;
            auto* p = new GuideSetDetailPage(nullptr, name, nameLength, &q.link, &q.point, q.roadSide, q.mode);
            GuideSetDetailPage::Texts t;
            // Gathers three parts of the record into one array: texts 0 to 12, text14 at 13 and
            // the four later texts at 14 to 17. The indices in the GuideSetDetailPage methods rely
            // on this layout.
            for (size_t i = 0; i < 13; ++i) t[i] = V(d->texts[i]);
            t[13] = V(d->text14);
            for (size_t i = 0; i < 4; ++i) t[14 + i] = V(d->later[i]);
            const uint32_t w = q.Word(0);
            p->AddAddress(t);
            p->AddLabelledLines(t, w);
            p->AddRightLines(t);
            p->AddFeatures1(w);
            p->AddFeatures2(w);
            p->AddFeatures3(w);
            p->AddTwoLines(t);
            // The summary comes first although its number in the record is the higher one;
            // swapping the two would also apply the wrong length limits.
            p->SetDescription(V(d->text20), V(d->text19));
            // Binding happens only in pick mode, the one mode with a Select button to fire the
            // event.
            if (q.mode == kGuidePickMode) q.pick.BindTo(p, kPosSelectedEvent);
            return p;
        }
        default: return nullptr;
    }
}

}  // namespace guide_detail
}  // namespace

// Makes a filled page, or returns null for an unknown kind or a record of the wrong type. Only the
// two text views are shown here; showing the page itself is left to the caller.
GuideDetailPage* MakeGuideDetailPage(const GuideDetailRequest& request) {
    GuideDetailPage* page = guide_detail::Fill(request);
    if (page == nullptr) return nullptr;
    page->RepaintViews();
    page->ReportFilled();
    return page;
}

// Registers one maker per kind, under the same name that the page later gives as opener in its own
// requests.
void RegisterGuideDetailPages() {
    for (int32_t kind = kGuideKindFirst; kind <= kGuideKindLast; ++kind) {
        // The kind is captured by value, as the makers run after the loop variable is gone.
        SetPageMakerFor(GuideDetailPageName(kind), [kind](const PageRequest& request) -> Page* {
            // The pointer form of any_cast gives null for data of another type instead of
            // throwing. A request whose kind does not belong to the page name is refused in the
            // same way.
            const auto* data = std::any_cast<GuideDetailRequest>(&request.data);
            if (data == nullptr || data->kind != kind) return nullptr;
            return MakeGuideDetailPage(*data);
        });
    }
}

}  // namespace nav
