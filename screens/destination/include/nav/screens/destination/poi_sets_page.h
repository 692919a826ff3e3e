// The point-of-interest set pages: PoiSetsPage lists the user sets of the
// card's set folder with their icons, GuideSetsPage offers the club's map
// guide and its two guide sets. Choosing a set opens it in its program-wide
// list, makes it the map database's extra file and the renderer's extra
// layer, and opens "PoiResultsPage" on it (mode 1 for a user set, 7 for a
// guide set; the map guide is mode 6).
//
// The open set of each list stays open after the pages close, because the
// map keeps drawing from it; a page only drops the lists' names and icons
// when it goes. Only one extra layer exists: a user set replaces a guide
// set on the map and the other way round. Before a list closes the set the
// map is drawing from, the layer and the database's extra file are taken
// off it, so the render thread never reads a closed file.
//
// Registered page makers (RegisterPoiSetPages): "PoiSetsPage" (no args) and
// "GuideSetsPage" (args: pick mode; an optional ResultBinding as data).
// Report lines: `poiset list="<name>|..."` after the set list is filled,
// `poiset open=<name> kind=<0|1> attached=<0|1>` when a set is chosen.
//
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nav/screens/map/position_payloads.h"
#include "nav/ui/list_page.h"

namespace nav {

class ImageButton;
class PoiSetList;
class TextLabel;

// The program-wide set lists: the user sets (set page, results mode 1) and
// the guide sets (guide page, results mode 7).
PoiSetList& UserPoiSets();
PoiSetList& GuidePoiSets();

// The folder the set pages scan: the application's set folder unless a
// test or the program names another (empty: the application's again).
void SetPoiSetFolder(std::string folder);
std::string PoiSetFolder();

// Layer kinds of the renderer's extra layer.
inline constexpr int8_t kUserSetLayer = 0;
inline constexpr int8_t kGuideSetLayer = 1;
// The database's cache for a set file.
inline constexpr uint32_t kPoiSetCacheBytes = 1048576;
// Shown when a set does not open.
inline constexpr int32_t kPoiSetMissingMessage = 60;

class PoiSetsPage final : public ListPage {
public:
    explicit PoiSetsPage(Widget* parent);
    ~PoiSetsPage() override;

    // Lists the user sets in name order with their icons.
    void Fill();
    // The list's selected row chosen ("item_selected"); a negative row does
    // nothing.
    void OnSelect();

    int32_t RowCount() const;
    // The set index a row stands for; -1 outside the rows.
    int32_t RowValue(int32_t row) const;
    std::string RowName(int32_t row) const;

    // Set indices 0..names.size()-1 ordered by name without regard to
    // case; equal names keep their order.
    static std::vector<int32_t> SortNames(const std::vector<std::string_view>& names);

private:
    static void OnItemSelected(void* page, const char* name, void* payload, intptr_t extra);
    static void OnListClose(void* page, const char* name, void* payload, intptr_t extra);

    std::vector<int32_t> order_;
};

class GuideSetsPage final : public Page {
public:
    static constexpr int32_t kButtonCount = 3;
    static constexpr int32_t kMapGuide = 0;
    static constexpr int32_t kGuideUk = 1;
    static constexpr int32_t kGuideEurope = 2;

    GuideSetsPage(Widget* parent, uint8_t pickMode, void* user, EventHandlerFn callback, intptr_t extra);
    ~GuideSetsPage() override;

    // Index 0 the map guide, 1 and 2 the guide sets.
    void OnButton(int32_t index);

    ImageButton* button(int32_t i) const {
        return i >= 0 && i < kButtonCount ? buttons_[static_cast<size_t>(i)] : nullptr;
    }
    TextLabel* title() const { return title_; }
    bool scanned() const { return scanned_ != 0; }

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    void BuildLayout();
    static void OnButtonClicked(void* page, const char* name, void* payload, intptr_t index);

    uint8_t scanned_ = 0;
    uint8_t pickMode_;
    ResultBinding binding_;
    TextLabel* title_ = nullptr;
    std::array<ImageButton*, kButtonCount> buttons_{};
};

// Registers "PoiSetsPage" and "GuideSetsPage".
void RegisterPoiSetPages();

}  // namespace nav
