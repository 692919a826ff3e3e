/*
 * Runs the single steps of a destination search (region, city, crossing, postcode, cities or parts
 * of a street) as pages over one shared search engine. A base constructor turns the busy icon on;
 * the derived one builds its controls, has the engine prepare the step and turns the icon off.
 * Where the engine fills widgets, they are attached to it in a view before the query that fills
 * them, and the view is detached on destroy. Typing, switching to the list, choosing a row and
 * cancelling end in the virtual hooks EngineMatch, EngineList, EngineSelect and EngineCancel. The
 * choice stays in the engine, while closedByUser marks a cancelled step.
 */
#include "nav/screens/destination/step_pages.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "nav/search/area_table.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/message_box.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/text_entry.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"

#include "page_texts.h"

namespace nav {

namespace {
namespace step_pages {

constexpr const char* kBoldFont = "VERA_SANS_B";
constexpr const char* kItalicFont = "VERA_SANS_IB";
constexpr int32_t kEntryListKind = 8;
constexpr int32_t kFlagListKind = 7;
constexpr int32_t kSkinFrameStyle = 7;
constexpr int32_t kPlaceholderRows = 2;

// Only a width of exactly 800 counts as wide; any other width gets the small fonts and sizes.
bool Wide() { return gScreenWidth == 800; }

int32_t Units(const std::u16string& s) { return static_cast<int32_t>(s.size()); }

}  // namespace step_pages
}  // namespace

// A null engine, a missing table and a closed table all mean no area mode, so callers need no
// checks of their own. The mode is read only once the table is known to be open.
bool StepAreaMode(search::SearchEngine* engine) {
    search::AreaTable* areas = engine != nullptr ? engine->GetAreaTable() : nullptr;
    return areas != nullptr && areas->isOpen() && areas->mode() != 0;
}

// Returns -1 whenever no single country can be named: no engine, area mode or no region chosen.
// The null test has to come first, because StepAreaMode(nullptr) is merely false and would let the
// next line use the pointer.
int32_t StepKeyboardCountry(search::SearchEngine* engine) {
    if (engine == nullptr || StepAreaMode(engine)) return -1;
    if (engine->GetRegion() == search::SearchEngine::kNoRegion) return -1;
    const uint16_t code = engine->RegionCountryCode();
    // The code is unsigned, so without this mapping 0xFFFF would reach the keyboard as country
    // 65535 instead of -1.
    return code == 0xFFFF ? -1 : code;
}

// ---- The shared steps ----

SearchStepPage::SearchStepPage(Widget* parent, search::SearchEngine* engine, bool withCloseButton)
    : KeyboardPage(parent, withCloseButton, true), engine_(engine) {
    // The icon stays on past this constructor. Each derived constructor calls BusyOff as its last
    // step, after its engine calls.
    BusyOn();
    // The page's own close handler (Page) destroys it; this one marks the
    // step cancelled and tells the engine.
    if (closeButton() != nullptr) closeButton()->AddEventHandler("clicked", Self(), &OnCancelEvent, 0);
    // 0 is the typing view with the keyboard, 1 the full list.
    viewMode = 0;
    textLength = 0;
    // -1 equals no typed length, not even 0, so the first switch to the list queries the engine
    // even when the entry is empty.
    searchedLength = -1;
}

SearchStepPage::~SearchStepPage() = default;

void SearchStepPage::BusyOn() {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
}

void SearchStepPage::BusyOff() { ShowBusyIcon(false, -1, -1); }

// BuildEntryScreen has to run first, since the lists and buttons it sets up are used right after
// it. Both lists share one select handler and both buttons one toggle handler; viewMode tells the
// handlers which view is meant.
void SearchStepPage::BuildEntryControls(int32_t country, const char16_t* title, int32_t titleLength,
                                        int32_t listKind) {
    BuildEntryScreen(country, title, titleLength, listKind);
    matchList->SetHighlightColour(kTypedColour);
    resultList->SetHighlightColour(kTypedColour);
    matchList->AddEventHandler("item_selected", Self(), &OnSelectEvent, 0);
    resultList->AddEventHandler("item_selected", Self(), &OnSelectEvent, 0);
    listButton->AddEventHandler("clicked", Self(), &OnToggleEvent, 0);
    keyboardButton->AddEventHandler("clicked", Self(), &OnToggleEvent, 0);
    skinFrame_ = true;
}

void SearchStepPage::BuildListControls(const char16_t* title, int32_t titleLength) {
    BuildList(title, titleLength, step_pages::kEntryListKind, false);
    // Makes Cancel destroy the page. These pages are built without the page's own close button, so
    // nothing else would do it.
    ownBackButton_ = true;
    resultList->AddEventHandler("item_selected", Self(), &OnSelectEvent, 0);
    if (resultList->closeButton != nullptr) {
        resultList->closeButton->AddEventHandler("clicked", Self(), &OnCancelEvent, 0);
    }
}

// The children are added before the engine gets the view, so it never sees a half-filled one.
// child1 counts only when child0 is set; a null child0 gives a view without children, which is
// still attached.
void SearchStepPage::AttachView(int32_t kind0, Widget* child0, int32_t kind1, Widget* child1) {
    view_ = new search::ResultView();
    view_->ClearState();
    if (child0 != nullptr) {
        view_->AddChild(kind0, child0);
        if (child1 != nullptr) view_->AddChild(kind1, child1);
    }
    engine_->AttachView(view_);
}

// The engine lets go of the view before the base class handles the destroy, so it does not keep
// pointing at widgets of a page that is going away. Clearing view_ keeps a second call from
// detaching again.
int32_t SearchStepPage::OnDestroy(const WndMsg& msg) {
    if (view_ != nullptr && engine_ != nullptr) engine_->DetachView(view_);
    view_ = nullptr;
    return KeyboardPage::OnDestroy(msg);
}

// The frame goes on top of what the base class painted, and only in the typing view of pages built
// by BuildEntryControls.
int32_t SearchStepPage::OnPaint(const WndMsg& msg) {
    const int32_t r = KeyboardPage::OnPaint(msg);
    if (skinFrame_ && viewMode == 0) DrawSkinFrame(this, step_pages::kSkinFrameStyle);
    return r;
}

// The back key cancels like the close button, but no button is there to destroy the page, so
// Destroy is called here whatever ownBackButton_ says. If escapeCloses() is false, the key is left
// to the base class.
int32_t SearchStepPage::OnKeyDown(const WndMsg& msg) {
    if (msg.param2 != kKeyBack || !escapeCloses()) return KeyboardPage::OnKeyDown(msg);
    InputFeedback(msg);
    closedByUser = true;
    EngineCancel();
    Destroy();
    return 0;
}

// Returns a copy of the entry's text. A page without an entry field and a negative length both
// give an empty string.
std::u16string SearchStepPage::TypedText() const {
    if (entryField == nullptr) return {};
    const int32_t n = std::max(entryField->GetLength(), 0);
    return std::u16string(entryField->GetText(), static_cast<size_t>(n));
}

void SearchStepPage::OnTextChanged(bool isDelete, const char16_t* text, int32_t length) {
    if (viewMode != 0) return;
    // textLength still holds the length before this change. Deleting the last letter finds 1 here
    // and goes on to the engine with the empty text; another delete finds 0 and stops.
    if (isDelete && textLength == 0) return;
    textLength = length;
    // Asked once and kept, so that BusyOn and BusyOff stay paired even if the answer changes
    // during the match.
    const bool busy = BusyWhileTyping();
    if (busy) BusyOn();
    EngineMatch(isDelete, text, length);
    if (busy) BusyOff();
}

// Fills the match list with identical waiting rows. A missing text becomes an empty one, so the
// rows then show just the dots.
void SearchStepPage::ShowPlaceholders() {
    if (matchList == nullptr) return;
    const char* waiting = GetText(kPlaceholderText);
    char line[160] = {};
    std::snprintf(line, sizeof line, "%s...", waiting != nullptr ? waiting : "");
    const std::u16string text = Utf8ToUtf16String(line);
    // One repaint for the whole change.
    matchList->SetAutoRepaint(false);
    matchList->Clear();
    for (int i = 0; i < step_pages::kPlaceholderRows; ++i) {
        auto* row = new ListItem(text.data(), static_cast<int32_t>(text.size()));
        for (int w = 1; w <= 4; ++w) row->painterWords[w] = kGrey565;
        row->painterWords[5] = kWhite565;
        matchList->AddItem(row);
    }
    matchList->SetAutoRepaint(true);
}

// Switches between typing view and list, and queries the engine only if the text differs from the
// last one listed. With "BER" typed, the first switch finds searchedLength -1, queries and stores
// 3; going back and forth again without typing finds 3 equal letters and keeps the list.
void SearchStepPage::ToggleList() {
    viewMode = viewMode == 0 ? 1 : 0;
    UpdateKeyVisibility();
    if (viewMode == 1) {
        const std::u16string typed = TypedText();
        // The length has to be compared first: the stored length is at most kSavedTextUnits, so
        // std::equal never reads past the saved copy.
        const bool same = searchedLength == step_pages::Units(typed) &&
                          std::equal(typed.begin(), typed.end(), searchedText);
        if (!same) {
            BusyOn();
            const size_t n = std::min(typed.size(), static_cast<size_t>(kSavedTextUnits));
            std::fill(std::begin(searchedText), std::end(searchedText), u'\0');
            std::copy_n(typed.begin(), n, searchedText);
            // A text longer than the copy can never equal it again: the
            // list is filled anew each time, never stale.
            searchedLength = typed.size() > n ? -1 : static_cast<int32_t>(n);
            // The engine gets the whole text, not the shortened copy, which serves only for the
            // comparison.
            EngineList(typed.data(), step_pages::Units(typed));
            BusyOff();
        }
    }
    Invalidate();
}

// Takes the row from the list in use: the match list in the typing view, otherwise the result
// list. The row's text is copied before the engine call, so it does not depend on the list item
// during it. If EngineSelect returns false, the page stays open.
void SearchStepPage::ChooseRow() {
    ListBox* list = viewMode == 0 && matchList != nullptr ? static_cast<ListBox*>(matchList)
                                                          : static_cast<ListBox*>(resultList);
    if (list == nullptr) return;
    const int32_t row = list->selected;
    // A negative index means that no row is selected.
    if (row < 0) return;
    const TextItem* item = list->GetItem(row);
    const std::u16string text = item != nullptr ? item->textString() : std::u16string();
    if (EngineSelect(row, text.data(), step_pages::Units(text))) Destroy();
}

void SearchStepPage::Cancel() {
    closedByUser = true;
    EngineCancel();
    // A close button destroys its page itself; the list pages' back button
    // leaves that to the page.
    if (ownBackButton_) Destroy();
}

void SearchStepPage::OnSelectEvent(void* page, const char*, void*, intptr_t) {
    static_cast<SearchStepPage*>(page)->ChooseRow();
}

void SearchStepPage::OnToggleEvent(void* page, const char*, void*, intptr_t) {
    static_cast<SearchStepPage*>(page)->ToggleList();
}

void SearchStepPage::OnCancelEvent(void* page, const char*, void*, intptr_t) {
    static_cast<SearchStepPage*>(page)->Cancel();
}

// Runs when the message box closes and brings back the page hidden before it. The entry was not
// cleared, so the user can correct the typed code.
int32_t SearchStepPage::ShowPageAgain(void* page, const WndMsg&, intptr_t) {
    static_cast<SearchStepPage*>(page)->Show();
    return 0;
}

// ---- Region with flags (area mode) ----

RegionFlagListPage::RegionFlagListPage(Widget* parent, search::SearchEngine* engine, const char16_t* title,
                                       int32_t titleLength, bool noRegionRow)
    : SearchStepPage(parent, engine, true) {
    // Opened before BeginRegionInput, which is handed the set, and held until the destructor.
    flagSet_ = OpenImageSet("SMALLFLAG");
    // The areas are no countries: no alphabet of one.
    BuildEntryControls(-1, title, titleLength, step_pages::kFlagListKind);
    AttachView(search::kResultList, matchList, search::kResultList, resultList);
    const std::u16string none = DestTextW(kNoAreaText);
    engine_->BeginRegionInput(noRegionRow, true, none.data(), step_pages::Units(none), flagSet_);
    BusyOff();
}

RegionFlagListPage::~RegionFlagListPage() {
    // A negative handle means the set was not opened, so there is nothing to close.
    if (flagSet_ >= 0) CloseImageSet(flagSet_);
}

void RegionFlagListPage::EngineMatch(bool isDelete, const char16_t* text, int32_t length) {
    engine_->SetRegionInput(isDelete ? 1 : 0, text, length);
}

void RegionFlagListPage::EngineList(const char16_t* text, int32_t length) {
    engine_->ContinueRegionInput(text, length);
}

bool RegionFlagListPage::EngineSelect(int32_t row, const char16_t*, int32_t) {
    engine_->PickRegionInputRow(row);
    return true;
}

// ---- Region list ----

int RegionListPage::ListMode(int32_t kind, int32_t flag) {
    // Kind 1 gives mode 0 whatever the flag is. Only kind 0 with flag 1 gives mode 1; everything
    // else, such as kind 0 with flag 0 or kind 2 with flag 1, gives mode 2.
    if (kind == 1) return 0;
    if (kind == 0 && flag == 1) return 1;
    return 2;
}

RegionListPage::RegionListPage(Widget* parent, search::SearchEngine* engine, int32_t kind, int32_t flag)
    : SearchStepPage(parent, engine, false) {
    const std::u16string title = DestTextW(kTitleText);
    BuildListControls(title.data(), step_pages::Units(title));
    // The page starts and stays in list view. ChooseRow therefore reads resultList, and
    // OnTextChanged ignores input.
    viewMode = 1;
    AttachView(search::kResultList, resultList);
    const std::u16string none = DestTextW(kNoRegionText);
    engine_->ListRegions(ListMode(kind, flag), none.data(), step_pages::Units(none));
    BusyOff();
}

bool RegionListPage::EngineSelect(int32_t row, const char16_t*, int32_t) {
    engine_->PickRegion(row);
    return true;
}

// ---- City ----

CityListPage::CityListPage(Widget* parent, search::SearchEngine* engine, const char16_t* title,
                           int32_t titleLength)
    : SearchStepPage(parent, engine, true) {
    BuildEntryControls(StepKeyboardCountry(engine), title, titleLength, step_pages::kEntryListKind);
    // A city's qualifier (its county or district) in small grey letters.
    const int32_t size = step_pages::Wide() ? 20 : 10;
    matchList->SetHighlightMode(0, step_pages::kBoldFont, size, size, kGrey565);
    resultList->SetHighlightMode(0, step_pages::kBoldFont, size, size, kGrey565);
    AttachView(search::kResultList, matchList, search::kResultList, resultList);
    engine_->ListCities();
    BusyOff();
}

void CityListPage::EngineMatch(bool isDelete, const char16_t* text, int32_t length) {
    engine_->MatchCityInput(isDelete, text, length);
}

void CityListPage::EngineList(const char16_t* text, int32_t length) { engine_->ListCitiesMatching(text, length); }

bool CityListPage::EngineSelect(int32_t row, const char16_t* text, int32_t length) {
    engine_->SelectCity(row, text, length);
    return true;
}

// ---- Crossing ----

CrossingListPage::CrossingListPage(Widget* parent, search::SearchEngine* engine, const char16_t* title,
                                   int32_t titleLength)
    : SearchStepPage(parent, engine, true) {
    BuildEntryControls(StepKeyboardCountry(engine), title, titleLength, step_pages::kEntryListKind);
    const int32_t size = step_pages::Wide() ? 24 : 14;
    // The two lists take their fonts through different calls; the arguments must stay the same for
    // rows to look alike in both views.
    matchList->SetFonts(step_pages::kItalicFont, size, size, kGrey565, kGrey565);
    RichList::SetFonts(resultList, step_pages::kItalicFont, size, size, kGrey565, kGrey565);
    AttachView(search::kResultList, matchList, search::kResultList, resultList);
    // The crossings have to be found before they can be shown.
    engine_->FindCrossings();
    engine_->ShowCrossings();
    BusyOff();
}

void CrossingListPage::EngineMatch(bool isDelete, const char16_t* text, int32_t length) {
    engine_->MatchCrossingInput(isDelete, text, length);
}

void CrossingListPage::EngineList(const char16_t* text, int32_t length) { engine_->ListCrossings(text, length); }

bool CrossingListPage::EngineSelect(int32_t row, const char16_t*, int32_t) {
    engine_->SelectCrossing(row);
    return true;
}

// Reached only on cancelling. After a choice the page leaves the crossings to the engine.
void CrossingListPage::EngineCancel() { engine_->FreeCrossings(); }

// ---- Postcode list ----

PostcodeListPage::PostcodeListPage(Widget* parent, search::SearchEngine* engine, const char16_t* title,
                                   int32_t titleLength)
    : SearchStepPage(parent, engine, true) {
    const int32_t W = gScreenWidth;
    const bool wide = step_pages::Wide();
    // 320x240 screens get no entry at all (as BuildEntryField has it): the
    // step can only be cancelled there.
    if (!(W == 320 && gScreenHeight == 240)) {
        // The OK keyboard fills the screen below the entry, so the entry
        // takes the left half of the top band and the matches its right
        // half: two rows, as under the other entry pages.
        const int32_t font = wide ? 24 : 14;
        const int32_t fieldHeight = wide ? 50 : 29;
        // This page sets up its entry and OK handler by hand, as the match list has to share the
        // band with the field. Callback, layout and separator are set before SelectLayout, and the
        // key positions are read only after it.
        okCallback = &PostcodeListPage::OnOkEvent;
        okExtra = 0;
        layoutId = engine_->RegionFlag4() != 0 ? LatinLayout() : 2;
        separatorFlag = static_cast<int8_t>(engine_->RegionFlag80());
        entryField = new EditField(this, 1, 1, W / 2 - 2, fieldHeight, title, std::clamp(titleLength, 0, 255),
                                   true);
        entryField->SetFont(step_pages::kBoldFont, font, font);
        entryField->textColour = kBlack565;
        entryField->backgroundColour = kWhite565;
        entryField->Show();
        entryField->SetKeyboardMode(layoutId);
        SelectLayout(true);

        // Two rows in the band above the keys, whose top depends on the
        // layout.
        int32_t keysTop = gScreenHeight;
        for (int i = 0; i < keyCount; ++i) {
            if (keys[i] != nullptr) keysTop = std::min(keysTop, keys[i]->y());
        }
        const int32_t top = wide ? 4 : 1;
        // Halves the space between the list's top and the keys, keeping 2 pixels free. On a wide
        // screen with keys from y 60, (60 - 4 - 2) / 2 gives 27, so the list runs from 4 to 58;
        // keys from y 100 would give 47, which is cut to 30.
        const int32_t rowHeight = std::clamp((keysTop - top - 2) / 2, 8, wide ? 30 : 18);
        matchList = new MatchList(this, W / 2 + 4, top, W / 2 - 8, 2 * rowHeight, gMenuImageSet, 2, true);
        matchList->rowHeight = rowHeight;
        matchList->SetFontSize(font, font);
        matchList->SetHighlightColour(kTypedColour);
        matchList->AddEventHandler("item_selected", Self(), &OnSelectEvent, 0);
        matchList->Show();
    }
    AttachView(search::kResultList, matchList);
    if (W == 480 || W == 800) {
        engine_->ResetPostcodes();
    } else {
        engine_->ListRecentPostcodes(0);
    }
    BusyOff();
}

void PostcodeListPage::EngineMatch(bool isDelete, const char16_t* text, int32_t length) {
    engine_->MatchPostcodeInput(isDelete, text, length);
}

// A code tapped in the list beside the entry is chosen as OK would choose
// it typed; an empty row keeps the page.
bool PostcodeListPage::EngineSelect(int32_t row, const char16_t* text, int32_t length) {
    // Only 0 lets ChooseRow destroy the page.
    return engine_->GetPostcodeEntry(row, text, length) == 0;
}

void PostcodeListPage::OnOkEvent(void* page, const char*, void*, intptr_t) {
    static_cast<PostcodeListPage*>(static_cast<KeyboardPage*>(page))->OnOk();
}

void PostcodeListPage::OnOk() {
    const std::u16string typed = TypedText();
    BusyOn();
    const int result = engine_->SelectPostcode(typed.data(), step_pages::Units(typed));
    BusyOff();
    // Only -1 means not found; any other result ends the step.
    if (result != -1) {
        Destroy();
        return;
    }
    // The page is hidden while the message is up; ShowPageAgain is what makes it visible again.
    Hide();
    ShowMessageBox(kPostcodeNotFoundMessage, MSG_DESTROY, Self(), &ShowPageAgain);
}

// ---- Postcode entry ----

PostcodeEntryPage::PostcodeEntryPage(Widget* parent, search::SearchEngine* engine)
    : SearchStepPage(parent, engine, true) {
    // The engine selects the region's code set 0 itself whenever it locates
    // a code.
    const std::u16string title = DestTextW(kTitleText);
    // This step has no result widgets, so no view is attached and OnDestroy has nothing to detach.
    BuildEntryField(title.data(), step_pages::Units(title), &PostcodeEntryPage::OnOkEvent, 0,
                    engine_->RegionFlag4() != 0, engine_->RegionFlag80());
    BusyOff();
}

void PostcodeEntryPage::OnOkEvent(void* page, const char*, void*, intptr_t) {
    static_cast<PostcodeEntryPage*>(static_cast<KeyboardPage*>(page))->OnOk();
}

// Both 0 and -2 end the step, while -1 reports the code as not found and returns to the entry. Any
// other result leaves the page open without a message, unlike the postcode list, where everything
// but -1 closes it.
void PostcodeEntryPage::OnOk() {
    const std::u16string typed = TypedText();
    BusyOn();
    const int result = engine_->LocatePostcode(typed.data(), step_pages::Units(typed));
    BusyOff();
    if (result == 0 || result == -2) {
        Destroy();
    } else if (result == -1) {
        Hide();
        ShowMessageBox(kPostcodeNotFoundMessage, MSG_DESTROY, Self(), &ShowPageAgain);
    }
}

// ---- Street cities and parts ----

StreetPartsListPage::StreetPartsListPage(Widget* parent, search::SearchEngine* engine, int32_t kind)
    : SearchStepPage(parent, engine, false), kind_(kind) {
    // The engine writes the street's name into the title.
    BuildListControls(u"", 0);
    viewMode = 1;
    // The title label is attached along with the list, since it stays empty until the engine
    // writes to it.
    AttachView(search::kResultLabel, titleLabel, search::kResultList, resultList);
    // Kind 0 lists the street's cities, any other kind its parts. EngineSelect and EngineCancel
    // branch on the same kind_, so the three must be changed together.
    if (kind_ == 0) {
        engine_->ShowStreetCities();
    } else {
        engine_->ShowStreetParts();
    }
    BusyOff();
}

bool StreetPartsListPage::EngineSelect(int32_t row, const char16_t* text, int32_t length) {
    if (kind_ == 0) {
        // A city is passed with its row text, a part by its row alone.
        engine_->SelectStreetCity(row, text, length);
    } else {
        engine_->SelectStreetPart(row);
    }
    return true;
}

// Frees the set that the constructor had the engine show. This runs on cancelling, not after a
// choice.
void StreetPartsListPage::EngineCancel() {
    if (kind_ == 0) {
        engine_->FreeStreetCities();
    } else {
        engine_->FreeStreetParts();
    }
}

}  // namespace nav
