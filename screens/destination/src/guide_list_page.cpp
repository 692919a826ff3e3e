#include "nav/screens/destination/guide_list_page.h"

#include <algorithm>
#include <any>
#include <string>
#include <utility>

#include "nav/screens/destination/poi_search_source.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/feature_table.h"
#include "nav/search/workers/list_page.h"
#include "nav/search/workers/search_worker.h"
#include "nav/text/text.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/toolkit.h"

#include "address_rows.h"
#include "page_texts.h"

namespace nav {

namespace {
namespace guide_list {

constexpr const char* kPageClass = "GuideListPage";
constexpr const char* kHighlightFont = "VERA_SANS_B";
constexpr int32_t kFullListRows = 7;

GuideListPage* Self(void* page) { return static_cast<GuideListPage*>(static_cast<SearchStepPage*>(page)); }

// The map point of a record's tile and offsets (level-0 tile units).
MapPoint RecordPoint(const search::ShortFeatureRecord& r) {
    TileGrid grid(0);
    grid.SetTile(r.tileX, r.tileY);
    return MapPoint{grid.originX + grid.unit * r.pointX, grid.originY + grid.unit * r.pointY};
}

// Reads the selected row's records of one kind into the request's detail:
// the engine's answer (-1 without a selection).
template <typename Detail, typename Read>
int ReadInto(GuideDetailRequest* request, Read read) {
    Detail detail;
    const int r = read(&request->summary, &detail, request->fields.data());
    if (r >= 0) request->detail = std::move(detail);
    return r;
}

}  // namespace guide_list
}  // namespace

const char* GuideDetailPageName(int32_t kind) {
    switch (kind) {
        case 2: return "CampsiteDetailPage";
        case 3: return "StopoverDetailPage";
        case 4: return "AmenityDetailPage";
        case 5: return "ContactDetailPage";
        case 6: return "GuideSetDetailPage";
        default: return nullptr;
    }
}

search::AttributeFilter GuideListPage::FilterOf(int32_t kind, const uint32_t* campsiteWords,
                                                const uint32_t* stopoverMasks, const uint32_t* amenityMasks,
                                                const uint8_t* contactFlags, const uint32_t* clubMask) {
    search::AttributeFilter filter;
    filter.kind = static_cast<uint8_t>(GuideFeatureType(kind));
    switch (kind) {
        case 2:
            if (campsiteWords != nullptr) std::copy_n(campsiteWords, 3, filter.masks);
            break;
        case 3:
            if (stopoverMasks != nullptr) std::copy_n(stopoverMasks, 2, filter.masks);
            break;
        case 4:
            if (amenityMasks != nullptr) std::copy_n(amenityMasks, 2, filter.masks);
            break;
        case 5:
            if (contactFlags != nullptr) filter.masks[0] = *contactFlags;
            break;
        case 6:
            if (clubMask != nullptr) filter.masks[0] = *clubMask;
            break;
        default:
            break;
    }
    return filter;
}

GuideListPage::GuideListPage(Widget* parent, search::SearchEngine* engine, const char16_t* title,
                             int32_t titleLength, int32_t kind, const uint32_t* campsiteWords,
                             const uint32_t* stopoverMasks, const uint32_t* amenityMasks,
                             const uint8_t* contactFlags, const uint32_t* clubMask, int32_t mode, void* pickUserData,
                             EventHandlerFn pickCallback, intptr_t pickExtra)
    : SearchStepPage(parent, engine, true), kind_(kind), mode_(mode), pick_{pickUserData, pickCallback, pickExtra} {
    BuildEntryControls(StepKeyboardCountry(engine), title, titleLength, guide_list::kFullListRows);
    // The typed letters stand out of the names in both lists; the full
    // list also marks them letter by letter.
    const int32_t size = gScreenWidth == 800 ? 20 : 10;
    matchList->SetHighlightMode(0, guide_list::kHighlightFont, size, size, kGrey565);
    resultList->SetHighlightMode(1, guide_list::kHighlightFont, size, size, kGrey565);
    AttachView(search::kResultList, matchList, search::kResultList, resultList);
    // A value that is no guide kind would make a filter that lets every
    // point of the attached table through: such a page searches nothing.
    if (IsGuideKind()) {
        engine_->StartCategorySearch(FilterOf(kind, campsiteWords, stopoverMasks, amenityMasks, contactFlags,
                                              clubMask));
        engine_->StartCategoryWorker();
    }
    AddMessageHook(kMatchMessage, Self(), &OnMatchMessage, 0);
    AddMessageHook(kRowsMessage, Self(), &OnRowsMessage, 0);
    BusyOff();
}

GuideListPage::~GuideListPage() {
    // Answers still queued go to a window that no longer exists: the queue
    // frees them.
    RemoveMessageHook(kMatchMessage, Self(), &OnMatchMessage, 0);
    if (engine_ != nullptr) engine_->StopCategoryWorker();
    RemoveMessageHook(kRowsMessage, Self(), &OnRowsMessage, 0);
    if (engine_ != nullptr) engine_->QuitCategoryWorker();
}

void GuideListPage::AdoptSource(std::unique_ptr<PoiSearchSource> source) { source_ = std::move(source); }

void GuideListPage::EngineMatch(bool isDelete, const char16_t* text, int32_t length) {
    ShowPlaceholders();
    engine_->MatchCategoryInput(isDelete ? 1 : 0, text, length, windowId(), kMatchMessage);
}

void GuideListPage::EngineList(const char16_t* text, int32_t length) {
    // The entry holds at most 255 units, as the engine's request does.
    engine_->ListCategoryNames(std::clamp(length, 0, 255), text, windowId(), kRowsMessage);
    ReportRows();
}

void GuideListPage::EngineCancel() { engine_->CancelCategorySearch(); }

void GuideListPage::ReportRows() const {
    const ListBox* shown = viewMode != 0 ? static_cast<const ListBox*>(resultList)
                                         : static_cast<const ListBox*>(matchList);
    const int32_t rows = shown != nullptr ? shown->GetCount() : 0;
    PageReport("guide kind=" + std::to_string(kind_) + " rows=" + std::to_string(rows) + " typed=\"" +
               DestQuoted(Utf16ToUtf8String(TypedText())) + "\"");
}

void GuideListPage::ToggleList() {
    // The worker's answer for the typed text is still to come.
    if (engine_->IsCategoryWorkerBusy()) return;
    if (viewMode == 0) {
        const std::u16string typed = TypedText();
        const bool listed = searchedLength == static_cast<int32_t>(typed.size()) &&
                            std::equal(typed.begin(), typed.end(), searchedText);
        SearchStepPage::ToggleList();
        // The list of this text is there already: its addresses go on.
        if (listed) engine_->ResumeCategoryAddresses();
        return;
    }
    // The keyboard in front: the addresses wait until the list is back.
    if (engine_->IsCategoryListBusy()) engine_->HoldCategoryAddresses();
    SearchStepPage::ToggleList();
}

int32_t GuideListPage::OnMatchMessage(void* page, const WndMsg& msg, intptr_t) {
    GuideListPage* self = guide_list::Self(page);
    // The answer's text is ours whatever happens to it here: taken, it is
    // freed when this returns.
    WndMsg delivered = msg;
    const search::ListPage answer = search::TakeListPage(&delivered);
    const std::u16string typed = self->TypedText();
    if (answer.Text() != std::u16string_view(typed)) {
        ++self->matchesDropped_;
        return 0;
    }
    self->engine_->ShowCategoryPage(answer, typed.data(), static_cast<int32_t>(typed.size()));
    ++self->matchesShown_;
    self->ReportRows();
    return 0;
}

int32_t GuideListPage::OnRowsMessage(void* page, const WndMsg& msg, intptr_t) {
    GuideListPage* self = guide_list::Self(page);
    WndMsg delivered = msg;
    // Taken in every case: the rows are freed when this returns.
    const search::AddressPage rows = search::TakeAddressPage(&delivered);
    if (rows.rows == nullptr || self->resultList == nullptr || self->view_ == nullptr) return 0;
    // The rows are the full list's, shown or not: the list only changes
    // when it is shown for another text, which starts another worker. The
    // worker goes on only while the list is in front; the keyboard or a
    // detail page keep it waiting until the list is back.
    if (self->viewMode != 0 && self->IsShown() != 0) self->engine_->ResumeCategoryAddresses();
    // Child 1 of the view is the full list.
    ShowAddressRows(self->resultList, self->view_, 1, rows);
    return 0;
}

bool GuideListPage::ReadSelected(GuideDetailRequest* request) {
    search::SearchEngine* e = engine_;
    int r = -1;
    switch (kind_) {
        case 2:
            r = guide_list::ReadInto<search::Type2Detail>(
                request, [e](auto* s, auto* d, uint8_t* f) { return e->GetPoiInfo1(s, d, f); });
            break;
        case 3:
            r = guide_list::ReadInto<search::Type3Detail>(
                request, [e](auto* s, auto* d, uint8_t* f) { return e->GetPoiInfo2(s, d, f); });
            break;
        case 4:
            r = guide_list::ReadInto<search::Type5Detail>(
                request, [e](auto* s, auto* d, uint8_t* f) { return e->GetPoiInfo3(s, d, f); });
            break;
        case 5:
            r = guide_list::ReadInto<search::Type6Detail>(
                request, [e](auto* s, auto* d, uint8_t* f) { return e->GetPoiInfo4(s, d, f); });
            break;
        case 6:
            r = guide_list::ReadInto<search::Type7Detail>(
                request, [e](auto* s, auto* d, uint8_t* f) { return e->GetPoiInfo5(s, d, f); });
            break;
        default:
            return false;
    }
    if (r < 0) return false;
    const search::ShortFeatureRecord& s = request->summary;
    request->title.assign(s.name.data(), std::min<size_t>(s.nameLength, s.name.size()));
    request->link = LinkRef{s.tileX, s.tileY, s.link};
    request->point = guide_list::RecordPoint(s);
    request->roadSide = s.side;
    return true;
}

void GuideListPage::ChooseRow() {
    // The rows may be about to change under the finger.
    if (!IsGuideKind() || engine_->IsCategoryWorkerBusy()) return;
    const bool listMode = viewMode != 0;
    ListBox* list = listMode ? static_cast<ListBox*>(resultList) : static_cast<ListBox*>(matchList);
    if (list == nullptr || list->selected < 0) return;
    // The detail page reads the map: the addresses wait meanwhile.
    if (listMode) engine_->HoldCategoryAddresses();
    if (engine_->SelectNameRow(list->selected) < 0) {
        // Nothing opens, and the list stays in front with its addresses
        // coming.
        if (listMode) engine_->ResumeCategoryAddresses();
        return;
    }
    OpenDetail();
}

void GuideListPage::OpenDetail() {
    GuideDetailRequest detail;
    detail.kind = kind_;
    detail.mode = mode_;
    detail.engine = engine_;
    if (mode_ == kGuidePickMode) detail.pick = pick_;
    if (!ReadSelected(&detail)) {
        if (viewMode != 0) engine_->ResumeCategoryAddresses();
        return;
    }
    Hide();
    PageRequest request;
    request.target = GuideDetailPageName(kind_);
    request.args = {kind_, mode_};
    request.argCount = 2;
    request.owner = this;
    request.opener = guide_list::kPageClass;
    request.data = std::move(detail);
    Page* page = MakePage(request);
    if (page == nullptr) {
        // As if the page had opened and closed at once.
        OnDetailClosed(Self(), WndMsg{}, 0);
        return;
    }
    page->Show();
    page->AddMessageHook(MSG_DESTROY, Self(), &OnDetailClosed, reinterpret_cast<intptr_t>(page));
}

int32_t GuideListPage::OnDetailClosed(void* page, const WndMsg&, intptr_t) {
    GuideListPage* self = guide_list::Self(page);
    self->Show();
    // A list page shown again lets its addresses go on.
    if (self->viewMode != 0) self->engine_->ResumeCategoryAddresses();
    return 0;
}

// ---- Registration ----

void RegisterGuideListPage() {
    SetPageMakerFor(guide_list::kPageClass, [](const PageRequest& request) -> Page* {
        const auto* data = std::any_cast<GuideListRequest>(&request.data);
        if (data == nullptr || data->engine == nullptr || request.argCount < 1) return nullptr;
        const int32_t kind = request.args[0];
        if (GuideFeatureType(kind) == 0) return nullptr;
        // The filter words as given, the rest zero: every kind reads its
        // own share of them.
        uint32_t words[3] = {0, 0, 0};
        for (int32_t i = 1; i < std::min<int32_t>(request.argCount, 4); ++i) {
            words[i - 1] = static_cast<uint32_t>(request.args[static_cast<size_t>(i)]);
        }
        const auto contact = static_cast<uint8_t>(words[0] & 0xFF);
        return new GuideListPage(nullptr, data->engine, data->title.data(), static_cast<int32_t>(data->title.size()),
                                 kind, words, words, words, &contact, words, data->mode, data->pick.user,
                                 data->pick.callback, data->pick.extra);
    });
}

}  // namespace nav
