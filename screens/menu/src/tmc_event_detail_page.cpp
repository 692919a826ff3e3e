#include "nav/screens/menu/tmc_event_detail_page.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "nav/core/app_messages.h"
#include "nav/core/shared_state.h"
#include "nav/core/sys_helpers.h"
#include "nav/guidance/guide_types.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_layer.h"
#include "nav/mapdb/road_texts.h"
#include "nav/mapdb/road_view.h"
#include "nav/render/map_renderer.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/plan/recent_lists.h"
#include "nav/routing/route.h"
#include "nav/routing/routing_errors.h"
#include "nav/screens/map/browse/ctrl_host_page.h"
#include "nav/screens/map/browse/map_browse_ctrl.h"
#include "nav/screens/map/map_screen.h"
#include "nav/screens/map/map_screen_styles.h"
#include "nav/screens/map/map_view.h"
#include "nav/screens/map/widgets/road_texts.h"
#include "nav/screens/route/detour_request.h"
#include "nav/screens/route/route_progress.h"
#include "nav/screens/route/route_services.h"
#include "nav/screens/route/route_totals_page.h"
#include "nav/search/address_text.h"
#include "nav/search/map_readers.h"
#include "nav/shell/lifecycle_rules.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/text/units.h"
#include "nav/traffic/tmc_message_db.h"
#include "nav/traffic/tmc_mgr.h"
#include "nav/ui/image_button.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"
#include "nav/ui/widget_registry.h"
#include "nav/userdata/settings.h"

namespace nav {

namespace {
namespace tmc_detail {

constexpr int32_t kTdTitleText = 202;
constexpr int32_t kTdMapText = 45;
constexpr int32_t kTdDetourText = 65;

constexpr int32_t kTdPreviousFrame = 39;
constexpr int32_t kTdPreviousPressedFrame = 40;
constexpr int32_t kTdNextFrame = 11;
constexpr int32_t kTdNextPressedFrame = 12;
constexpr int32_t kTdButtonFrame = 196;
constexpr int32_t kTdButtonPressedFrame = 204;
constexpr int32_t kTdCloseFrame = 13;

constexpr const char* kTdFont = "VERA_SANS_B";

// Texts of the labels hold fewer units than this.
constexpr size_t kTdTextUnits = 256;
// A road-and-stretch text this short says nothing.
constexpr size_t kTdShortestStretch = 10;
// Additional events are appended while this many units remain.
constexpr size_t kTdMinRoom = 10;

constexpr int32_t kTdBrowseScale = 20000;
constexpr uint16_t kTdLinkBit15 = 0x8000;

constexpr uint16_t TdRgb(int r, int g, int b) {
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
constexpr uint16_t kTdGreen = TdRgb(40, 194, 24);
constexpr uint16_t kTdOrange = TdRgb(255, 144, 0);
constexpr uint16_t kTdRed = TdRgb(222, 0, 0);
constexpr uint16_t kTdLightGrey = TdRgb(204, 204, 204);
constexpr uint16_t kTdOverlayYellow = TdRgb(255, 194, 0);

const char* TdText(int32_t id) {
    const char* t = GetText(id);
    return t != nullptr ? t : "";
}

std::u16string TdUtf16(std::string_view utf8) {
    std::u16string s(utf8.size() + 1, u'\0');
    s.resize(Utf8ToUtf16(utf8, s));
    return s;
}

template <typename... Args>
std::string TdFormat(const char* format, Args... args) {
    char buf[96];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

// Appends the whole piece, or nothing when the text would reach
// kTdTextUnits: a cut could split a character.
void TdAppend(std::u16string* text, std::u16string_view piece) {
    if (text->size() + piece.size() < kTdTextUnits) text->append(piece);
}

std::u16string_view TdArrow(const TmcMessage& m) { return m.directionality() == 2 ? u" <--> " : u" --> "; }

// A location text, empty when the table does not hold it.
template <typename Read>
std::u16string TdName(Read read) {
    std::u16string s;
    if (read(&s) <= 0) s.clear();
    return s;
}

uint16_t TdSeverityColour(int severity) {
    return severity == 1 ? kTdOrange : severity == 2 ? kTdRed : kTdGreen;
}

const RoutePageServices& TdServices() { return GetRoutePageServices(); }

// A page this one opened still stands. At shut-down the registry deletes
// every widget without their destroy hooks: only it knows then which are
// gone.
bool TdAlive(const Widget* page, uint16_t window) {
    return pgWidgetRegistry == nullptr || pgWidgetRegistry->FindByWindow(window) == page;
}

// "Traffic [2/5]", or "Traffic [0/0]" without events.
std::u16string TdTitle(int32_t index, int32_t count) {
    std::u16string title = TdUtf16(TdText(kTdTitleText));
    title += count > 0 ? TdUtf16(TdFormat(" [%d/%d]", index + 1, count)) : u" [0/0]";
    return title;
}

TmcEventDetailPage* TdSelf(void* user) { return static_cast<TmcEventDetailPage*>(user); }

void TdStyleTextButton(ImageButton* b, int32_t fontSize, const char* caption) {
    b->SetImages(kTdButtonFrame, kTdButtonPressedFrame, kTdButtonFrame, kTdButtonFrame);
    b->SetTextColours(kBlack565, kBlack565, kBlack565, kBlack565);
    b->SetFont(kTdFont, fontSize, fontSize);
    b->captionColours[ImageButton::kNormal] = kWhite565;
    b->captionColours[ImageButton::kPressed] = kBlue565;
    b->captionColours[ImageButton::kFocused] = kWhite565;
    b->captionColours[ImageButton::kDisabled] = kGrey565;
    b->backgroundColour = kWhite565;
    b->SetText(caption, nullptr);
}

}  // namespace tmc_detail
}  // namespace

using namespace tmc_detail;

// ---- Texts ------------------------------------------------------------------------------

int32_t TmcDetailNextIndex(int32_t index, int32_t count) {
    if (count <= 0) return 0;
    return index < 0 || index + 1 >= count ? 0 : index + 1;
}

int32_t TmcDetailPreviousIndex(int32_t index, int32_t count) {
    if (count <= 0) return 0;
    return index <= 0 || index > count ? count - 1 : index - 1;
}

int32_t TmcDetailFontSize(int32_t additionalEvents, int32_t screenWidth) {
    const bool wide = screenWidth == 800;
    if (additionalEvents < 2) return wide ? 24 : 14;
    if (additionalEvents == 2) return wide ? 20 : 11;
    return wide ? 18 : 8;
}

std::u16string TmcDetailDistanceText(double metres, int32_t unit, uint32_t now, uint32_t expiry) {
    std::string text;
    if (unit == 1 || unit == 2) {
        const double miles = MetresToMiles(static_cast<double>(static_cast<int64_t>(metres)));
        const auto whole = static_cast<int64_t>(miles);
        text = whole > 9 ? TdFormat("%lld mile", static_cast<long long>(whole)) : TdFormat("%.1f mile", miles);
    } else {
        const double km = metres * 0.001;
        const auto whole = static_cast<int64_t>(km);
        text = whole > 9 ? TdFormat("%lld km", static_cast<long long>(whole)) : TdFormat("%.1f km", km);
    }
    const uint32_t left = expiry > now ? expiry - now : 0;
    const uint32_t minutes = left / 60;
    text += TdFormat("    %02u:%02u", minutes / 60, minutes % 60);
    return TdUtf16(text);
}

std::vector<LinkRef> TmcDetailLinks(TmcMgr& manager, const TmcMessage& message) {
    std::vector<LinkRef> links;
    TmcMessageDb* db = manager.GetDatabase();
    TileIndex* index = manager.roads().tileIndex();
    if (db == nullptr || index == nullptr) return links;
    // The roads' reader is the database's: read under its lock.
    std::lock_guard<std::mutex> hold(db->lock());
    for (const TmcLinkGroup& group : message.linkGroups) {
        int16_t column = 0, row = 0;
        if (index->ReadTile(static_cast<int32_t>(group.tile), &column, &row, nullptr, nullptr) == 0) continue;
        for (uint16_t word : group.words) links.push_back(LinkRef{column, row, static_cast<uint16_t>(word | kTdLinkBit15)});
    }
    return links;
}

TmcDetailTexts MakeTmcDetailTexts(TmcMgr& manager, const TmcEventEntries& entries, int32_t index,
                                  int32_t unit, uint8_t language, uint32_t now, int32_t screenWidth) {
    TmcDetailTexts t;
    const int32_t count = static_cast<int32_t>(entries.size());
    const bool valid = index >= 0 && index < count && entries[static_cast<size_t>(index)].message != nullptr;
    t.title = TdTitle(valid ? index : 0, valid ? count : 0);
    t.fontSize = TmcDetailFontSize(-1, screenWidth);
    if (!valid) return t;
    const TmcEventEntry& entry = entries[static_cast<size_t>(index)];
    const TmcMessage& m = *entry.message;

    TmcMessageDb* db = manager.GetDatabase();
    if (db != nullptr) {
        std::lock_guard<std::mutex> hold(db->lock());
        TmcMessageStore* store = db->StoreOf(m);
        if (store != nullptr) {
            // A: road and stretch.
            std::u16string a = TdName([&](std::u16string* s) { return store->GetRoadText(m, s); });
            if (a.size() >= kTdTextUnits) a.clear();
            if (a.empty()) a = TdName([&](std::u16string* s) { return store->GetPosNeighbourName(m, language, s); });
            if (a.size() >= kTdTextUnits) a.clear();
            const std::u16string byType =
                TdName([&](std::u16string* s) { return store->GetLocationNameByType(m, language, s); });
            const std::u16string negative =
                TdName([&](std::u16string* s) { return store->GetNegNeighbourName(m, language, s); });
            const bool forward = m.direction() != 0;
            TdAppend(&a, u" (");
            TdAppend(&a, forward ? byType : negative);
            TdAppend(&a, TdArrow(m));
            TdAppend(&a, forward ? negative : byType);
            TdAppend(&a, u")");
            if (a.size() >= kTdShortestStretch) t.a = a;

            // B: the extent's locations.
            std::u16string b;
            if (m.extent() != 0) {
                TdAppend(&b, TdName([&](std::u16string* s) { return store->GetFarLocationName(m, language, s); }));
                TdAppend(&b, TdArrow(m));
            }
            TdAppend(&b, TdName([&](std::u16string* s) { return store->GetLocationName(m, language, s); }));
            t.b = b;
        }
    }

    t.c = TmcDetailDistanceText(entry.metres, unit, now, m.expiryTime);

    // D: the event, then the additional events of a multi-group message.
    std::u16string d;
    if (m.GetEventText(language, &d, static_cast<int>(kTdTextUnits)) < 0) d.clear();
    if (d.size() >= kTdTextUnits) d.clear();
    t.severity = m.GetSeverity();
    if (const auto* multi = dynamic_cast<const TmcMultiMessage*>(&m); multi != nullptr && m.IsSingleGroup() == 0) {
        const int n = std::min<int>(multi->additionalCount, TmcMultiMessage::kMaxAdditional);
        for (int k = 0; k < n && d.size() + kTdMinRoom <= kTdTextUnits; ++k) {
            // The line feed takes one unit of what remains.
            const int room = static_cast<int>(kTdTextUnits - d.size()) - 1;
            std::u16string more;
            const int length = multi->GetAdditionalEventText(k, language, &more, room);
            if (length < 0 || d.size() + 1 + more.size() >= kTdTextUnits) break;
            if (length == 0 || more.empty()) continue;
            d += u'\n';
            d += more;
        }
        t.fontSize = TmcDetailFontSize(multi->additionalCount, screenWidth);
    }
    t.d = d;
    return t;
}

// ---- The page ---------------------------------------------------------------------------

TmcEventDetailPage::TmcEventDetailPage(Page* parent, int32_t index, int32_t count, TmcEventEntries* entries)
    : TmcEventDetailPage(parent, index, count, entries, false) {}

TmcEventDetailPage* TmcEventDetailPage::CreateForRoute(Page* parent, int32_t index, int32_t count,
                                                       TmcEventEntries* entries) {
    return new TmcEventDetailPage(parent, index, count, entries, true);
}

TmcEventDetailPage::TmcEventDetailPage(Page* parent, int32_t index, int32_t count, TmcEventEntries* entries,
                                       bool route)
    : RouteRecalcPage(parent, true, kPageClass, false), entries_(entries), routeVariant_(route) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    // A count the entries cannot back would read past them.
    const int32_t held = entries != nullptr ? static_cast<int32_t>(entries->size()) : 0;
    count_ = std::clamp(count, 0, held);
    index_ = count_ <= 0 || (index >= 0 && index < count_) ? index : count_ - 1;
    if (count_ > 0 && index_ < 0) index_ = 0;
    BuildLayout();
    Fill();
    ShowBusyIcon(false, -1, -1);
}

TmcEventDetailPage::~TmcEventDetailPage() {
    if (mapPage_ != nullptr && TdAlive(mapPage_, mapWindow_))
        mapPage_->RemoveMessageHook(MSG_DESTROY, this, &TmcEventDetailPage::OnMapClosed, 0);
}

void TmcEventDetailPage::BuildLayout() {
    const int32_t W = width();
    const int32_t H = height();
    const bool wide = W == 800;
    const int32_t s = wide ? 24 : 14;
    const int32_t m = wide ? 50 : W == 480 ? 40 : 20;
    const int32_t g = wide ? 30 : H == 272 ? 20 : 18;
    labelWidth_ = W - 2 * m;

    const int32_t th = wide ? 50 : 33;
    title_ = new TextLabel(this, wide ? 6 : 5, 6, wide ? 788 : W - 10, th, "");
    title_->SetFont(kTdFont, s, s);
    title_->textColour = kBlack565;
    title_->furtherColour = kGrey565;
    title_->backgroundColour = kTdLightGrey;
    title_->Show();

    int32_t y = th + 16;
    for (int k = 0; k < 4; ++k) {
        auto* label = new TextLabel(this, m, y, labelWidth_, k == 3 ? 2 * g : g, "");
        label->SetFont(kTdFont, s, s);
        label->textColour = kBlack565;
        label->furtherColour = kGrey565;
        label->backgroundColour = kWhite565;
        label->Show();
        labels_[k] = label;
        y += g + 8;
    }

    int32_t w39 = 0, h39 = 0, w13 = 0, h13 = 0;
    GetImageSize(gMenuImageSet, kTdPreviousFrame, &w39, &h39);
    GetImageSize(gMenuImageSet, kTdCloseFrame, &w13, &h13);
    const int32_t v = wide ? 40 : 20;
    const int32_t e = wide ? 80 : 40;
    const int32_t b = H - (h13 + h39 + 20);

    previous_ = new ImageButton(this, m - v, b, w39 + e, h39, gMenuImageSet, 0, true);
    previous_->SetImages(kTdPreviousFrame, kTdPreviousPressedFrame, kTdPreviousFrame, kTdPreviousFrame);
    previous_->Show();
    previous_->AddEventHandler("clicked", this, &TmcEventDetailPage::OnPrevious, 0);
    AddChild(previous_);

    next_ = new ImageButton(this, W - m - w39 - v, b, w39 + e, h39, gMenuImageSet, 0, true);
    next_->SetImages(kTdNextFrame, kTdNextPressedFrame, kTdNextFrame, kTdNextFrame);
    next_->Show();
    next_->AddEventHandler("clicked", this, &TmcEventDetailPage::OnNext, 1);
    AddChild(next_);

    if (routeVariant_) {
        const int32_t dw = wide ? 272 : 160;
        const int32_t dh = wide ? 57 : 34;
        detour_ = new ImageButton(this, (W - dw) / 2, b + (h39 - dh) / 2, dw, dh, gMenuImageSet, 3, true);
        TdStyleTextButton(detour_, s, TdText(kTdDetourText));
        detour_->Show();
        detour_->AddEventHandler("clicked", this, &TmcEventDetailPage::OnDetour, 0);
        AddChild(detour_);
    }

    map_ = new ImageButton(this, 1, H - h13, W - w13 - 2, GetUiRowHeight(H), gMenuImageSet, 2, true);
    TdStyleTextButton(map_, s, TdText(kTdMapText));
    map_->Show();
    map_->AddEventHandler("clicked", this, &TmcEventDetailPage::OnMap, 0);
    AddChild(map_);
}

const TmcMessage* TmcEventDetailPage::CurrentMessage() const {
    if (entries_ == nullptr || count_ < 1 || index_ < 0 || index_ >= count_) return nullptr;
    return (*entries_)[static_cast<size_t>(index_)].message.get();
}

void TmcEventDetailPage::Fill() {
    const Settings* settings = TdServices().settings;
    const int32_t unit = settings != nullptr ? settings->Main(Settings::kDistanceUnit) : 0;
    const uint32_t now = GetUnixTime(nullptr);
    texts_ = TmcDetailTexts{};
    if (pgTmcMgr != nullptr && entries_ != nullptr && count_ > 0)
        texts_ = MakeTmcDetailTexts(*pgTmcMgr, *entries_, index_, unit, gMapLanguage, now, width());
    else
        texts_.fontSize = TmcDetailFontSize(-1, width());
    // The page steps through its own count, which may be fewer entries.
    texts_.title = TdTitle(index_, count_);
    title_->SetTextW(texts_.title.data(), static_cast<int32_t>(texts_.title.size()), nullptr);
    const std::u16string* parts[4] = {&texts_.a, &texts_.b, &texts_.c, &texts_.d};
    for (int k = 0; k < 4; ++k)
        labels_[k]->SetTextW(parts[k]->data(), static_cast<int32_t>(parts[k]->size()), nullptr);
    TextLabel* d = labels_[3];
    d->textColour = TdSeverityColour(texts_.severity);
    d->furtherColour = kGrey565;
    d->backgroundColour = kWhite565;
    d->SetFont(kTdFont, texts_.fontSize, texts_.fontSize);
    Invalidate();
}

int32_t TmcEventDetailPage::OnPaint(const WndMsg& msg) {
    Panel::OnPaint(msg);
    DrawSkinFrame(this, 0);
    return 0;
}

void TmcEventDetailPage::ShowNext() {
    if (count_ < 1) return;
    index_ = TmcDetailNextIndex(index_, count_);
    Fill();
}

void TmcEventDetailPage::ShowPrevious() {
    if (count_ < 1) return;
    index_ = TmcDetailPreviousIndex(index_, count_);
    Fill();
}

void TmcEventDetailPage::ShowOnMap() {
    const TmcMessage* m = CurrentMessage();
    if (m == nullptr || mapPage_ != nullptr) return;
    Hide();
    const std::vector<LinkRef> links = pgTmcMgr != nullptr ? TmcDetailLinks(*pgTmcMgr, *m) : std::vector<LinkRef>{};
    if (MapScreenStyles* styles = MapScreenStylesOf(); styles != nullptr) styles->SetGreyPalette();
    MapBrowseArgs args;
    args.mode = kBrowseModePreview;
    args.centre = MapPoint{m->x, m->y};
    args.scale = kTdBrowseScale;
    auto* host = new CtrlHostPage(nullptr, args);
    // A host without a control closes itself at once: back here then.
    if (host->control() == nullptr) {
        ShowAgain();
        return;
    }
    mapPage_ = host;
    mapWindow_ = host->windowId();
    host->ShowLinkOverlay(static_cast<int32_t>(links.size()), links.data(), kTdOverlayYellow,
                          m->directionality() != 2);
    host->Show();
    host->AddMessageHook(MSG_DESTROY, this, &TmcEventDetailPage::OnMapClosed, 0);
}

void TmcEventDetailPage::ShowAgain() {
    Show();
    MapScreenStyles* styles = MapScreenStylesOf();
    if (styles == nullptr) return;
    const SharedState* state = TdServices().state;
    const Settings* settings = TdServices().settings;
    const bool day = state == nullptr || state->dayFlag.load() != 0;
    const int scheme = settings != nullptr ? settings->Main(Settings::kColourScheme) : 0;
    styles->SetColourScheme(day ? scheme : -1);
}

void TmcEventDetailPage::StartDetour() {
    const TmcMessage* m = CurrentMessage();
    NaviEngine* engine = TdServices().engine;
    if (!routeVariant_ || m == nullptr || engine == nullptr || progressPage() != nullptr || calculating()) return;

    RecalcParams p;
    p.kind = RecalcKind::kCancel;
    p.keepDetourLinks = true;
    if (pgTmcMgr != nullptr) p.extraDetourLinks = TmcDetailLinks(*pgTmcMgr, *m);
    RouteStatus status;
    engine->GetRouteStatus(&status);
    RouteRequest* request = nullptr;
    LinkRef origin;
    {
        RouteHold hold(*engine);
        const Route* route = hold.route();
        if (route == nullptr || route->links.empty()) return;
        const int32_t d = CurrentRouteIndex(status);
        p.current = d >= 0 && d < route->linkCount() ? d : 0;
        p.passedThrough = p.current;
        p.stopsAhead = engine->CountStopsAhead(MapPoint{status.x, status.y});
        FillRecalcDeparture(&p);
        request = BuildRecalcRequest(*route, p);
        origin = route->links[static_cast<size_t>(p.current)];
    }
    if (request == nullptr) return;
    MapDb* db = TdServices().db;
    search::MapReaders readers;
    const bool open = db != nullptr && readers.Open(db) == 0;
    StartRecalc(request, open ? &readers : nullptr, &origin);
}

void TmcEventDetailPage::OnRecalcEnded() { ShowAgain(); }

void TmcEventDetailPage::OnPrevious(void* self, const char*, void*, intptr_t) { TdSelf(self)->ShowPrevious(); }
void TmcEventDetailPage::OnNext(void* self, const char*, void*, intptr_t) { TdSelf(self)->ShowNext(); }
void TmcEventDetailPage::OnMap(void* self, const char*, void*, intptr_t) { TdSelf(self)->ShowOnMap(); }
void TmcEventDetailPage::OnDetour(void* self, const char*, void*, intptr_t) { TdSelf(self)->StartDetour(); }

int32_t TmcEventDetailPage::OnMapClosed(void* self, const WndMsg&, intptr_t) {
    TmcEventDetailPage* page = TdSelf(self);
    page->mapPage_ = nullptr;
    page->ShowAgain();
    return 0;
}

}  // namespace nav
