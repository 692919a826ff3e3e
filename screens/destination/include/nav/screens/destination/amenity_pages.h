// The amenity choice of the guide searches and the pages that edit it.
//
// AmenityMask holds, per guide mode, the attribute words that a site must
// match: mode 2 three words, mode 3 the icon-flag word and a zero word,
// mode 4 two words, mode 5 the four service toggles (edited elsewhere),
// mode 6 one word. The words have the bit layout of the guide entries'
// attribute words, so the result pages hand them to the engine unchanged.
//
// AmenityFilterPage shows the guide's categories (modes 2, 4, 6) or the
// twelve icon toggles (mode 3); AmenityBrowserPage lists one category's
// amenities, or every chosen amenity, with check marks. Both edit a copy
// and hand it back only when OK closed them: the opener hooks the page's
// destroy message and, unless closedByUser, calls CopyMask.
//
// AmenitiesPage is the name-search form of the five guides: region, city,
// the amenity choice (or the contact guide's toggles), then the guide's
// name list.
//
// The record the engine fills for an amenity-guide detail page
// (search::Type5Detail) owns its texts: value-initialising it clears it,
// and its destructor frees them.
//
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "nav/screens/map/position_payloads.h"
#include "nav/ui/keyboard_page.h"
#include "nav/ui/page.h"

namespace nav {

class ButtonBar;
class ImageButton;
class PoiSearchSource;
class TextLabel;

namespace search {
class ResultView;
class SearchEngine;
}  // namespace search

// One amenity: the word (0 W1, 1 W2, 2 W3) and bit it owns, and its text
// in the guide's on-demand section.
struct AmenityItem {
    uint8_t word;
    uint8_t bit;
    uint16_t text;
};

struct AmenityCategory {
    uint16_t buttonText;
    std::span<const AmenityItem> items;
};

// One icon toggle of the mode-3 guide: its "YOSK" frame and its bit.
struct AmenityIconToggle {
    uint8_t frame;
    uint8_t bit;
};

struct AmenityMask {
    static constexpr int32_t kIconToggles = 12;
    static constexpr int32_t kServiceToggles = 4;

    std::array<uint32_t, 3> mode2{};
    std::array<uint32_t, 2> mode3{};
    std::array<uint32_t, 2> mode4{};
    uint8_t mode5Flags = 0;
    uint32_t mode6 = 0;

    // The categories of modes 2, 4 and 6; empty for any other mode.
    static std::span<const AmenityCategory> Categories(int32_t mode);
    // Null outside the tables.
    static const AmenityItem* Item(int32_t mode, int32_t category, int32_t item);
    static std::span<const AmenityIconToggle, kIconToggles> IconToggles();
    // The "GetDemandText" section of the mode's texts: 4, 5 or 7; 0 otherwise.
    static int32_t TextSection(int32_t mode);
    // The mode's amenity text (empty outside the tables or the section).
    static const char* ItemText(int32_t mode, uint16_t text);

    // The mode's words (modes 2, 3, 4, 6); empty for any other mode.
    std::span<uint32_t> Words(int32_t mode);
    std::span<const uint32_t> Words(int32_t mode) const;
    // Copies the mode's words from other; the rest stays.
    void CopyModeFrom(const AmenityMask& other, int32_t mode);

    // Any amenity of the category chosen.
    bool AnyInGroup(int32_t mode, int32_t category) const;
    bool IsItemSet(int32_t mode, int32_t category, int32_t item) const;
    // Sets or clears exactly the item's bit; false outside the tables.
    bool SetGroupBit(int32_t mode, int32_t category, int32_t item, bool on);
    // The chosen amenities of the mode (bits that carry none are not counted).
    int32_t CountChosen(int32_t mode) const;

    // The icon-flag word of the toggles that are on.
    static uint32_t PackIconFlags(const std::array<uint8_t, kIconToggles>& toggles);
    static std::array<uint8_t, kIconToggles> UnpackIconFlags(uint32_t word);

    // "amenity mode=<m> words=0x…[,0x…]".
    std::string ReportLine(int32_t mode) const;
};

class AmenityFilterPage final : public Page {
public:
    AmenityFilterPage(Widget* parent, int32_t mode, const AmenityMask& mask);
    ~AmenityFilterPage() override;

    // The page's part of the mode into out (mode 3: the packed toggles and 0).
    void CopyMask(AmenityMask* out) const;
    // Where OK also writes the mode's words (an opener through the registry).
    void SetWordsOut(std::array<uint32_t, 3>* out) { wordsOut_ = out; }

    void OnCategoryClicked(int32_t category);
    void OnIconClicked(int32_t toggle);
    // The OK button: reports the words and closes the page.
    void Confirm();
    // Each category button selected when its category has a choice.
    void RefreshMarks();

    int32_t mode() const { return mode_; }
    const AmenityMask& mask() const { return mask_; }
    int32_t buttonCount() const { return buttonCount_; }
    ImageButton* button(int32_t i) const;
    ImageButton* okButton() const { return ok_; }
    bool toggle(int32_t i) const { return i >= 0 && i < AmenityMask::kIconToggles && toggles_[static_cast<size_t>(i)]; }
    // The browser opened over this page, null when none is open.
    class AmenityBrowserPage* browser() const { return browser_; }

protected:
    int32_t OnPaint(const WndMsg& msg) override;
    int32_t OnDestroy(const WndMsg& msg) override;

private:
    void BuildCategoryGrid(int32_t count);
    void BuildIconGrid();
    void BuildCategoryColumn();
    void BuildOkButton();
    ImageButton* MakeGridButton(int32_t x, int32_t y, int32_t w, int32_t h, int32_t index);
    static void OnButtonEvent(void* page, const char* name, void* payload, intptr_t index);
    static void OnOkEvent(void* page, const char* name, void* payload, intptr_t extra);
    static int32_t OnBrowserClosed(void* page, const WndMsg& msg, intptr_t browser);

    int32_t mode_;
    std::array<ImageButton*, 12> buttons_{};
    int32_t buttonCount_ = 0;
    AmenityMask mask_;
    std::array<uint8_t, AmenityMask::kIconToggles> toggles_{};
    ImageButton* ok_ = nullptr;
    int32_t iconSet_ = -1;
    class AmenityBrowserPage* browser_ = nullptr;
    std::array<uint32_t, 3>* wordsOut_ = nullptr;
};

class AmenityBrowserPage final : public Page {
public:
    static constexpr int32_t kSelectedItems = 255;

    struct RowOrigin {
        uint16_t category;
        uint16_t item;
    };

    // The one-category view takes the category and its title; the
    // selected-items view (selectedItems true) lists every chosen amenity
    // and ignores category and title. expectedRows is a size hint only: the
    // rows are what the mask holds.
    AmenityBrowserPage(Widget* parent, bool selectedItems, int32_t mode, int32_t category, int32_t expectedRows,
                       const char16_t* title, int32_t titleLength, const AmenityMask& mask);
    ~AmenityBrowserPage() override;

    void CopyMask(AmenityMask* out) const;
    void SetWordsOut(std::array<uint32_t, 3>* out) { wordsOut_ = out; }

    // The bar's selected row flips its check.
    void OnBarItem();
    // One-category view: 0 uncheck all, 1 OK.
    void OnGroupButton(int32_t which);
    // Selected-items view: 0 uncheck all, 1 check all, 2 OK.
    void OnSelectedButton(int32_t which);

    int32_t mode() const { return mode_; }
    bool selectedItems() const { return selectedItems_; }
    int32_t category() const { return category_; }
    const AmenityMask& mask() const { return mask_; }
    const std::vector<RowOrigin>& rowOrigins() const { return origins_; }
    ButtonBar* bar() const { return bar_; }
    TextLabel* titleLabel() const { return title_; }
    int32_t rowCount() const;
    // The check of a row (the page step's mark), 0 outside the list.
    int32_t RowMark(int32_t row) const;
    // The bottom buttons, left to right.
    ImageButton* bottomButton(int32_t i) const;

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    void BuildLayout(const char16_t* title, int32_t titleLength);
    void Fill();
    void SetAllMarks(bool on);
    // Writes the rows' checks into the mask, reports and closes.
    void Confirm();
    bool IsItemSet(int32_t category, int32_t item) const { return mask_.IsItemSet(mode_, category, item); }
    void SetItem(int32_t category, int32_t item, bool on) { mask_.SetGroupBit(mode_, category, item, on); }
    static void OnBarEvent(void* page, const char* name, void* payload, intptr_t extra);
    static void OnBottomEvent(void* page, const char* name, void* payload, intptr_t which);

    ButtonBar* bar_ = nullptr;
    int32_t mode_;
    bool selectedItems_;
    int32_t category_;
    std::vector<RowOrigin> origins_;
    AmenityMask mask_;
    TextLabel* title_ = nullptr;
    std::array<ImageButton*, 3> bottom_{};
    std::array<uint32_t, 3>* wordsOut_ = nullptr;
};

class AmenitiesPage final : public KeyboardPage {
public:
    static constexpr int32_t kRows = 2;

    AmenitiesPage(Widget* parent, search::SearchEngine* engine, int32_t mode, int32_t pickMode, void* pickUser,
                  EventHandlerFn pickCallback, intptr_t pickExtra);
    ~AmenitiesPage() override;

    void OnRowClicked(int32_t row);
    void OnClearCity();
    void OnToggleClicked(int32_t toggle);
    void OnFilter();
    void OnShowSelected();
    void OnSearch();
    // 0 construction, 1 after the region list, 2 after the city list.
    void RefreshArea(int32_t step);
    // Keeps the source of the engine until the page goes.
    void AdoptSource(std::unique_ptr<PoiSearchSource> source);
    // The filter words handed to the guide list (mode 5: the flags byte
    // in the first word).
    std::array<uint32_t, 3> FilterWords() const;

    int32_t mode() const { return mode_; }
    const AmenityMask& mask() const { return mask_; }
    AmenityMask& mask() { return mask_; }
    ImageButton* regionButton() const { return values_[0]; }
    ImageButton* cityButton() const { return values_[1]; }
    ImageButton* clearButton() const { return clear_; }
    ImageButton* filterButton() const { return filter_; }
    ImageButton* selectedButton() const { return showSelected_; }
    ImageButton* searchButton() const { return search_; }
    ImageButton* toggleButton(int32_t i) const;
    bool toggle(int32_t i) const;
    TextLabel* title() const { return title_; }

protected:
    int32_t OnDestroy(const WndMsg& msg) override;
    int32_t OnPaint(const WndMsg& msg) override;

private:
    void BuildLayout();
    void ShowCityNone();
    void ShowRegionName();
    // The area of the map's home country (0 without one).
    int32_t HomeArea() const;
    // Hooks the child's destroy message; the page stays hidden until it goes.
    void Watch(Widget* child, MessageHookFn hook);
    static void OnButtonEvent(void* page, const char* name, void* payload, intptr_t code);
    static int32_t OnRegionClosed(void* page, const WndMsg& msg, intptr_t child);
    static int32_t OnCityClosed(void* page, const WndMsg& msg, intptr_t child);
    static int32_t OnFilterClosed(void* page, const WndMsg& msg, intptr_t child);
    static int32_t OnBrowserClosed(void* page, const WndMsg& msg, intptr_t child);
    static int32_t OnShowAgain(void* page, const WndMsg& msg, intptr_t child);

    std::array<ImageButton*, kRows> captions_{};
    std::array<ImageButton*, kRows> values_{};
    ImageButton* clear_ = nullptr;
    ImageButton* search_ = nullptr;
    ImageButton* filter_ = nullptr;
    ImageButton* showSelected_ = nullptr;
    std::array<ImageButton*, AmenityMask::kServiceToggles> toggleButtons_{};
    TextLabel* title_ = nullptr;
    search::SearchEngine* engine_;
    search::ResultView* view_ = nullptr;
    int32_t mode_;
    AmenityMask mask_;
    std::array<uint8_t, AmenityMask::kServiceToggles> toggles_{};
    int32_t pickMode_;
    ResultBinding pick_;
    Widget* child_ = nullptr;
    MessageHookFn childHook_ = nullptr;
    // Declared last: the engine it owns outlives everything above.
    std::unique_ptr<PoiSearchSource> source_;
};

// "AmenityFilterPage" (args: mode, then up to three words of the mode),
// "AmenityBrowserPage" (args: mode, category or 255 for the selected-items
// view, count of set bits, then the words) and "AmenitiesPage" (args: mode,
// pick mode) with the page registry. The data of the first two, when it is
// an AmenityWordsOut, receives the page's words when OK closes it; that of
// the third is an AmenitiesRequest (without one the page is not made).
void RegisterAmenityPages();

}  // namespace nav
