// The POI categories page and the POI display menu.
//
// PoiCategoriesPage lists every point-of-interest category that has a map
// icon (the main categories, then the extra and the group categories of
// the settings' sets A, C and B), each with a check mark, under an "all"
// row, sorted by name. Its bottom button writes the marks back into the
// settings' category sets, saves the settings and makes the map screen's
// styles apply the new visibility; the close button leaves without
// writing anything.
//
// PoiDisplayMenuPage is a two-entry menu that opens the categories page or
// the POI display option page (through the page registry), and a bottom
// button that returns to the map screen.
//
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "nav/ui/list_page.h"
#include "nav/ui/page.h"
#include "nav/ui/rich_lists.h"

namespace nav {

class IconList;
class ImageButton;
class Settings;
class TextLabel;

// The map icon frame of every category by running table index: the 88
// main categories (set A) at 0, the 8 extra categories (set C) at 88, the
// 98 group categories (set B) at 96. Frame 0: the category has no icon
// and is never listed.
inline constexpr int32_t kPoiCategoryIconCount = 194;
inline constexpr int32_t kPoiIconRunA = 0;
inline constexpr int32_t kPoiIconRunC = 88;
inline constexpr int32_t kPoiIconRunB = 96;
std::span<const uint16_t, kPoiCategoryIconCount> PoiCategoryIconTable();
// The frame of category `index` of the run starting at `runStart` with
// `runLength` entries; 0 (not listed) for an index outside the run.
uint16_t PoiCategoryIcon(int32_t runStart, int32_t runLength, int32_t index);

class PoiCategoriesPage final : public ListPage {
public:
    static constexpr int32_t kMaxNameUnits = 64;
    // The number of the all row's item.
    static constexpr int32_t kAllNumber = -1;

    struct Row {
        uint8_t marked = 0;
        uint16_t number = 0;  // set A categories first, then set C, then set B
        uint8_t icon = 0;     // 0 not listed, 255 the all row
        std::u16string name;  // at most kMaxNameUnits units, never a split character
    };

    // A list item that remembers the row it shows, so that two categories
    // of the same name keep their own marks.
    class Item final : public ColourListItem {
    public:
        Item(int32_t ticked, int32_t iconSet, int32_t iconFrame, const std::u16string& text, int32_t number);
        int32_t number;  // the row's number; kAllNumber for the all row
    };

    explicit PoiCategoriesPage(Widget* parent);
    ~PoiCategoriesPage() override;

    // Fills the rows from the settings' sets and lists them sorted by name
    // under the all row.
    void Fill();
    // Flips the selected item's mark with the all row's rules.
    void OnRowSelected();
    // Writes the marks back (saving and refreshing the map only when one
    // changed), reports them and closes.
    void Apply();

    // The rows: the all row first, then the categories in name order (in
    // number order after an Apply that changed something).
    const std::vector<Row>& rows() const { return rows_; }
    // Categories per set as filled.
    int32_t countA() const { return countA_; }
    int32_t countB() const { return countB_; }
    int32_t countC() const { return countC_; }

    IconList* list() const { return iconList; }
    ImageButton* applyButton() const { return mainButton; }
    TextLabel* title() const { return titleLabel; }
    // The listed items (the page step's rows): their check mark and icon
    // frame; 0 outside the list.
    int32_t listedCount() const;
    int32_t RowMark(int32_t item) const;
    int32_t RowIcon(int32_t item) const;

    // The name of a set B category as listed: the group's name followed by
    // "(" the name of main category 17 ")", cut to the row's field without
    // splitting a character.
    static std::u16string GroupName(const char* group, const char* mainName);

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    static void OnItemSelected(void* page, const char* name, void* payload, intptr_t extra);
    static void OnApplyClicked(void* page, const char* name, void* payload, intptr_t extra);
    Item* ItemAt(int32_t index) const;
    // Marks the all item exactly when every other item is marked.
    void UpdateAllItem();

    std::vector<Row> rows_;
    int32_t countA_ = 0;
    int32_t countB_ = 0;
    int32_t countC_ = 0;
};

class PoiDisplayMenuPage final : public Page {
public:
    explicit PoiDisplayMenuPage(Widget* parent);

    // 0 the categories button, 1 the display options button; null otherwise.
    ImageButton* button(int32_t index) const;
    ImageButton* bottomButton() const { return bottom_; }
    TextLabel* title() const { return title_; }

    // Hides the menu and opens the page of entry 0 or 1; the menu shows
    // again when that page goes.
    void OpenEntry(int32_t index);
    // Pops every page, back to the map screen.
    void ReturnToMap();

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    static void OnEntryClicked(void* page, const char* name, void* payload, intptr_t extra);
    static void OnBottomClicked(void* page, const char* name, void* payload, intptr_t extra);
    static int32_t OnEntryClosed(void* page, const WndMsg& msg, intptr_t extra);
    void BuildLayout();

    TextLabel* title_ = nullptr;
    std::array<ImageButton*, 2> buttons_{};
    ImageButton* bottom_ = nullptr;
};

// Registers "PoiCategoriesPage" and "PoiDisplayMenuPage" with the page
// registry.
void RegisterPoiCategoryPages();

}  // namespace nav
