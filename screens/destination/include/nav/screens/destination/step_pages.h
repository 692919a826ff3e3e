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
// longer typed is dropped, and a page destroyed before the answer arrives
// never sees it (the queue frees it).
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

// What the step pages share: the engine, the page's view, the typed and
// listed text, the toggle between keyboard with match list and full list.
class SearchStepPage : public KeyboardPage {
public:
    ~SearchStepPage() override;

    search::SearchEngine* engine() const { return engine_; }
    search::ResultView* view() const { return view_; }
    bool listShown() const { return viewMode != 0; }
    // Engine calls made by typing and by the full list (for the tests).
    int matchCalls() const { return matchCalls_; }
    int listCalls() const { return listCalls_; }

    // The handlers as the controls call them.
    void OnTextChanged(bool isDelete, const char16_t* text, int32_t length) override;
    virtual void ToggleList();
    virtual void ChooseRow();
    virtual void Cancel();

protected:
    SearchStepPage(Widget* parent, search::SearchEngine* engine, bool withCloseButton);
    int32_t OnDestroy(const WndMsg& msg) override;

    // The view with its list children, attached to the engine.
    void AttachViewWith(Widget* list0, Widget* list1, Widget* text2);
    // The engine calls of the page (no-ops by default).
    virtual void EngineMatch(bool /*isDelete*/, const char16_t* /*text*/, int32_t /*length*/) {}
    virtual void EngineList(const char16_t* /*text*/, int32_t /*length*/) {}
    // Answers whether the page closes.
    virtual bool EngineSelect(int32_t /*row*/, const char16_t* /*text*/, int32_t /*length*/) { return false; }
    virtual void EngineCancel() {}
    // The typed text of the entry field.
    std::u16string TypedText() const;
    static void OnSelectEvent(void* page, const char* name, void* payload, intptr_t extra);
    static void OnToggleEvent(void* page, const char* name, void* payload, intptr_t extra);
    static void OnCancelEvent(void* page, const char* name, void* payload, intptr_t extra);

    search::SearchEngine* engine_;
    search::ResultView* view_ = nullptr;  // owned by the engine once attached
    int matchCalls_ = 0;
    int listCalls_ = 0;
};

class RegionFlagListPage final : public SearchStepPage {
public:
    RegionFlagListPage(Widget* parent, search::SearchEngine* engine, const char16_t* title, int32_t titleLength,
                       bool noRegionRow);
    ~RegionFlagListPage() override;
    int32_t flagImageSet() const { return flagSet_; }

protected:
    int32_t OnPaint(const WndMsg& msg) override;
    void EngineMatch(bool isDelete, const char16_t* text, int32_t length) override;
    void EngineList(const char16_t* text, int32_t length) override;
    bool EngineSelect(int32_t row, const char16_t* text, int32_t length) override;

private:
    int32_t flagSet_ = -1;
};

class RegionListPage final : public SearchStepPage {
public:
    // kind 1: a leading no-region row, then all regions; kind 0 with flag
    // 1: only regions with postcode data; otherwise all regions.
    RegionListPage(Widget* parent, search::SearchEngine* engine, int32_t kind, int32_t flag);

protected:
    bool EngineSelect(int32_t row, const char16_t* text, int32_t length) override;
};

class CityListPage final : public SearchStepPage {
public:
    CityListPage(Widget* parent, search::SearchEngine* engine, const char16_t* title, int32_t titleLength);

protected:
    int32_t OnPaint(const WndMsg& msg) override;
    void EngineMatch(bool isDelete, const char16_t* text, int32_t length) override;
    void EngineList(const char16_t* text, int32_t length) override;
    bool EngineSelect(int32_t row, const char16_t* text, int32_t length) override;
};

class StreetPartsListPage;

class StreetListPage final : public SearchStepPage {
public:
    static constexpr int32_t kPlaceholderText = 90;

    StreetListPage(Widget* parent, search::SearchEngine* engine, const char16_t* title, int32_t titleLength);
    ~StreetListPage() override;

    void ToggleList() override;
    void ChooseRow() override;
    // Message 280 from the street worker.
    static int32_t OnStreetPageHook(void* page, const WndMsg& msg, intptr_t extra);
    static int32_t OnPartsClosedHook(void* page, const WndMsg& msg, intptr_t extra);
    // Answers shown and dropped (for the tests).
    int pagesShown() const { return pagesShown_; }
    int pagesDropped() const { return pagesDropped_; }

protected:
    int32_t OnPaint(const WndMsg& msg) override;
    void EngineMatch(bool isDelete, const char16_t* text, int32_t length) override;
    void EngineList(const char16_t* text, int32_t length) override;
    bool EngineSelect(int32_t row, const char16_t* text, int32_t length) override;
    void EngineCancel() override;

private:
    int pagesShown_ = 0;
    int pagesDropped_ = 0;
    bool hooked_ = false;
};

class CrossingListPage final : public SearchStepPage {
public:
    CrossingListPage(Widget* parent, search::SearchEngine* engine, const char16_t* title, int32_t titleLength);

protected:
    int32_t OnPaint(const WndMsg& msg) override;
    void EngineMatch(bool isDelete, const char16_t* text, int32_t length) override;
    void EngineList(const char16_t* text, int32_t length) override;
    bool EngineSelect(int32_t row, const char16_t* text, int32_t length) override;
    void EngineCancel() override;
};

class PostcodeListPage final : public SearchStepPage {
public:
    PostcodeListPage(Widget* parent, search::SearchEngine* engine, const char16_t* title, int32_t titleLength);
    void OnOk();

protected:
    int32_t OnPaint(const WndMsg& msg) override;
    void EngineMatch(bool isDelete, const char16_t* text, int32_t length) override;
};

class PostcodeEntryPage final : public SearchStepPage {
public:
    static constexpr int32_t kTitleText = 32;
    PostcodeEntryPage(Widget* parent, search::SearchEngine* engine);
    void OnOk();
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
