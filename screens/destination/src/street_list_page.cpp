#include <cstdio>
#include <memory>
#include <string>

#include "nav/screens/destination/step_pages.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/workers/street_worker.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/toolkit.h"

namespace nav {

namespace {
namespace street_page {

constexpr const char* kStreetFont = "VERA_SANS_IB";

}  // namespace street_page
}  // namespace

StreetListPage::StreetListPage(Widget* parent, search::SearchEngine* engine, const char16_t* title,
                               int32_t titleLength)
    : SearchStepPage(parent, engine, true) {
    BuildEntryControls(StepKeyboardCountry(engine), title, titleLength, 8);
    const int32_t size = gScreenWidth == 800 ? 24 : 14;
    matchList->SetFonts(street_page::kStreetFont, size, size, kGrey565, kGrey565);
    RichList::SetFonts(resultList, street_page::kStreetFont, size, size, kGrey565, kGrey565);
    AttachView(search::kResultList, matchList, search::kResultList, resultList);
    engine_->ListStreetsStart();
    engine_->StartStreetWorker();
    AddMessageHook(search::kStreetPageMessageType, Self(), &OnStreetPageHook, 0);
    BusyOff();
}

StreetListPage::~StreetListPage() {
    RemoveMessageHook(search::kStreetPageMessageType, Self(), &OnStreetPageHook, 0);
    // Answers the worker still posts go to a window that no longer exists:
    // the queue frees them.
    if (engine_ != nullptr) engine_->StopStreetWorker();
}

void StreetListPage::EngineMatch(bool isDelete, const char16_t* text, int32_t length) {
    ShowPlaceholders();
    engine_->MatchStreetInput(isDelete, search::SearchEngine::kShortRows, text, length, windowId(),
                              search::kStreetPageMessageType);
}

void StreetListPage::EngineList(const char16_t* text, int32_t length) {
    engine_->ListStreets(text, length, windowId(), search::kStreetPageMessageType);
}

void StreetListPage::EngineCancel() { engine_->CancelStreetList(); }

void StreetListPage::ToggleList() {
    if (viewMode == 0) {
        // The worker's answer for the typed text is still to come: the full
        // list would show the old rows.
        if (engine_->IsStreetWorkerBusy()) return;
        const int32_t listedBefore = searchedLength;
        const std::u16string listedText(searchedText, searchedText + std::max(listedBefore, 0));
        SearchStepPage::ToggleList();
        if (resultList != nullptr && listedBefore >= 0 && listedText == TypedText() && resultList->GetCount() > 0) {
            resultList->SetSelection(0);
        }
        return;
    }
    if (engine_->IsStreetWorkerBusy()) engine_->CancelStreetWorker();
    SearchStepPage::ToggleList();
}

void StreetListPage::ChooseRow() {
    // The rows may be about to change under the finger.
    if (engine_->IsStreetWorkerBusy()) return;
    ListBox* list = viewMode == 0 ? static_cast<ListBox*>(matchList) : static_cast<ListBox*>(resultList);
    if (list == nullptr || list->selected < 0) return;
    const int result = engine_->SelectStreet(list->selected);
    if (result == 0) {
        Destroy();
        return;
    }
    if (result != 1 && result != 2) return;
    Hide();
    auto* parts = new StreetPartsListPage(nullptr, engine_, result == 1 ? 0 : 2);
    parts->Show();
    parts->AddMessageHook(MSG_DESTROY, Self(), &OnPartsClosedHook, reinterpret_cast<intptr_t>(parts));
}

int32_t StreetListPage::OnPartsClosedHook(void* page, const WndMsg&, intptr_t extra) {
    auto* self = static_cast<StreetListPage*>(static_cast<SearchStepPage*>(page));
    // The parts page still exists while its destroy message runs.
    const auto* parts = reinterpret_cast<const StreetPartsListPage*>(extra);
    if (parts != nullptr && parts->closedByUser) {
        self->Show();
    } else {
        self->Destroy();
    }
    return 0;
}

int32_t StreetListPage::OnStreetPageHook(void* page, const WndMsg& msg, intptr_t) {
    auto* self = static_cast<StreetListPage*>(static_cast<SearchStepPage*>(page));
    // The record is ours whatever happens to it here: taken, it is freed
    // when this returns.
    WndMsg delivered = msg;
    const std::unique_ptr<search::StreetPageMessage> answer = search::TakeStreetPage(&delivered);
    if (!answer) return 0;
    // Hidden, the page has a parts page over it whose view the engine
    // writes into.
    const std::u16string typed = self->TypedText();
    if (self->IsShown() == 0 || answer->textLength != static_cast<int32_t>(typed.size()) || answer->Text() != typed) {
        ++self->pagesDropped_;
        return 0;
    }
    self->engine_->ShowStreetPage(self->viewMode != 0 ? 1 : 0, *answer, typed.data(),
                                  static_cast<int32_t>(typed.size()));
    ++self->pagesShown_;
    return 0;
}

}  // namespace nav
