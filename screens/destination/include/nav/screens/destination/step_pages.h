// The pages of one address search step: the driver types a few letters or
// picks from a list, the page hands the chosen row to the search engine and
// closes. The engine holds the choice; closedByUser tells the opener that
// the step was cancelled.
//
// Each page attaches a ResultView of its own when it is built (the engine
// writes into the top view) and detaches it when it is destroyed; the
// opener re-attaches its own view in its close hook.
//
// The street page's rows come from the engine's street worker as message
// 280 (a StreetPageMessage the receiver owns): an answer for a text no
// longer typed is dropped and freed, and a page destroyed before the answer
// arrives never sees it (the queue frees what it cannot deliver).
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "nav/ui/keyboard_page.h"

namespace nav {
namespace search {
class ResultView;
class SearchEngine;
}  // namespace search

// The ISO 3166 numeric code of the engine's current region, whose alphabet
// the entry pages' keyboards offer: -1 in area mode, without a region or
// without a country (the Latin keyboard).
int32_t StepKeyboardCountry(search::SearchEngine* engine);
// Whether the engine's regions are areas with flags (the area table's
// region kind is not 0).
bool StepAreaMode(search::SearchEngine* engine);

// What the step pages share: the engine, the page's view, the typed and
// listed text, the toggle between keyboard with match list and full list.
class SearchStepPage : public KeyboardPage {
public:
    // The highlight colour of the typed letters, (0, 136, 255).
    static constexpr uint16_t kTypedColour = 0x045F;
    // The waiting text of the rows that stand in the match list until a
    // worker answers.
    static constexpr int32_t kPlaceholderText = 90;

    ~SearchStepPage() override;

    search::SearchEngine* engine() const { return engine_; }
    search::ResultView* view() const { return view_; }
    bool listShown() const { return viewMode != 0; }

    // The handlers as the controls call them.
    void OnTextChanged(bool isDelete, const char16_t* text, int32_t length) override;
    virtual void ToggleList();
    virtual void ChooseRow();
    virtual void Cancel();

protected:
    SearchStepPage(Widget* parent, search::SearchEngine* engine, bool withCloseButton);
    int32_t OnDestroy(const WndMsg& msg) override;
    int32_t OnPaint(const WndMsg& msg) override;
    // The back key cancels the step as the close button does.
    int32_t OnKeyDown(const WndMsg& msg) override;

    SearchStepPage* Self() { return this; }
    // The entry pages' controls: entry screen of the region's alphabet,
    // both lists in the typed-letter colour, their events bound.
    void BuildEntryControls(int32_t country, const char16_t* title, int32_t titleLength, int32_t listKind);
    // The list pages' controls: title and full list, its back button
    // cancelling.
    void BuildListControls(const char16_t* title, int32_t titleLength);
    // Creates the view of the given children (kind, control; a null control
    // ends the list), attaches it and turns the busy indicator off.
    void AttachView(int32_t kind0, Widget* child0, int32_t kind1 = 0, Widget* child1 = nullptr);
    static void BusyOn();
    static void BusyOff();

    // The engine calls of the page (nothing by default).
    virtual void EngineMatch(bool /*isDelete*/, const char16_t* /*text*/, int32_t /*length*/) {}
    virtual void EngineList(const char16_t* /*text*/, int32_t /*length*/) {}
    // Answers whether the page closes.
    virtual bool EngineSelect(int32_t /*row*/, const char16_t* /*text*/, int32_t /*length*/) { return true; }
    virtual void EngineCancel() {}
    // Busy indicator around typing (the street page's worker answers later).
    virtual bool BusyWhileTyping() const { return true; }
    // The two grey rows that stand in the match list until a worker
    // answers.
    void ShowPlaceholders();

    // The typed text of the entry field.
    std::u16string TypedText() const;
    static void OnSelectEvent(void* page, const char* name, void* payload, intptr_t extra);
    static void OnToggleEvent(void* page, const char* name, void* payload, intptr_t extra);
    static void OnCancelEvent(void* page, const char* name, void* payload, intptr_t extra);
    // The close hook of message 27's box: the page shows again.
    static int32_t ShowPageAgain(void* page, const WndMsg& msg, intptr_t extra);

    search::SearchEngine* engine_;
    search::ResultView* view_ = nullptr;  // owned by the engine once attached
    bool skinFrame_ = false;              // the entry pages' frame around the keyboard
    bool ownBackButton_ = false;          // a list page closes itself on cancel
};

class RegionFlagListPage final : public SearchStepPage {
public:
    static constexpr int32_t kNoAreaText = 184;

    RegionFlagListPage(Widget* parent, search::SearchEngine* engine, const char16_t* title, int32_t titleLength,
                       bool noRegionRow);
    ~RegionFlagListPage() override;
    int32_t flagImageSet() const { return flagSet_; }

protected:
    void EngineMatch(bool isDelete, const char16_t* text, int32_t length) override;
    void EngineList(const char16_t* text, int32_t length) override;
    bool EngineSelect(int32_t row, const char16_t* text, int32_t length) override;

private:
    int32_t flagSet_ = -1;
};

class RegionListPage final : public SearchStepPage {
public:
    static constexpr int32_t kTitleText = 177;
    static constexpr int32_t kNoRegionText = 178;

    // kind 1: a leading no-region row, then all regions; kind 0 with flag
    // 1: only regions with postcode data; otherwise all regions.
    RegionListPage(Widget* parent, search::SearchEngine* engine, int32_t kind, int32_t flag);
    // The engine's list mode for a kind and flag.
    static int ListMode(int32_t kind, int32_t flag);

protected:
    bool EngineSelect(int32_t row, const char16_t* text, int32_t length) override;
};

class CityListPage final : public SearchStepPage {
public:
    CityListPage(Widget* parent, search::SearchEngine* engine, const char16_t* title, int32_t titleLength);

protected:
    void EngineMatch(bool isDelete, const char16_t* text, int32_t length) override;
    void EngineList(const char16_t* text, int32_t length) override;
    bool EngineSelect(int32_t row, const char16_t* text, int32_t length) override;
};

class StreetListPage final : public SearchStepPage {
public:
    StreetListPage(Widget* parent, search::SearchEngine* engine, const char16_t* title, int32_t titleLength);
    ~StreetListPage() override;

    void ToggleList() override;
    void ChooseRow() override;
    // Message 280 from the street worker.
    static int32_t OnStreetPageHook(void* page, const WndMsg& msg, intptr_t extra);
    // Message 2 of the parts page opened over this one.
    static int32_t OnPartsClosedHook(void* page, const WndMsg& msg, intptr_t extra);
    // Answers shown and dropped.
    int pagesShown() const { return pagesShown_; }
    int pagesDropped() const { return pagesDropped_; }

protected:
    void EngineMatch(bool isDelete, const char16_t* text, int32_t length) override;
    void EngineList(const char16_t* text, int32_t length) override;
    void EngineCancel() override;
    bool BusyWhileTyping() const override { return false; }

private:
    int pagesShown_ = 0;
    int pagesDropped_ = 0;
};

class CrossingListPage final : public SearchStepPage {
public:
    CrossingListPage(Widget* parent, search::SearchEngine* engine, const char16_t* title, int32_t titleLength);

protected:
    void EngineMatch(bool isDelete, const char16_t* text, int32_t length) override;
    void EngineList(const char16_t* text, int32_t length) override;
    bool EngineSelect(int32_t row, const char16_t* text, int32_t length) override;
    void EngineCancel() override;
};

// The postcode typed on a keyboard with an OK key and matched in the
// region's postcode list; the matches show in a short list beside the
// entry (the OK keyboard fills the screen below it). On 320x240 screens the
// page has nothing but its close button.
class PostcodeListPage final : public SearchStepPage {
public:
    PostcodeListPage(Widget* parent, search::SearchEngine* engine, const char16_t* title, int32_t titleLength);
    void OnOk();

protected:
    void EngineMatch(bool isDelete, const char16_t* text, int32_t length) override;
    bool EngineSelect(int32_t row, const char16_t* text, int32_t length) override;

private:
    static void OnOkEvent(void* page, const char* name, void* payload, intptr_t extra);
};

class PostcodeEntryPage final : public SearchStepPage {
public:
    static constexpr int32_t kTitleText = 32;
    PostcodeEntryPage(Widget* parent, search::SearchEngine* engine);
    void OnOk();

private:
    static void OnOkEvent(void* page, const char* name, void* payload, intptr_t extra);
};

class StreetPartsListPage final : public SearchStepPage {
public:
    // kind 0: the cities of the street; 2: its parts.
    StreetPartsListPage(Widget* parent, search::SearchEngine* engine, int32_t kind);
    int32_t kind() const { return kind_; }

protected:
    bool EngineSelect(int32_t row, const char16_t* text, int32_t length) override;
    void EngineCancel() override;

private:
    int32_t kind_;
};

// Message 27 (postcode not found): the page hides and shows again, with its
// text, when the box closes.
inline constexpr int32_t kPostcodeNotFoundMessage = 27;

}  // namespace nav
