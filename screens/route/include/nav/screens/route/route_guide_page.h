// The turns still ahead on the current route: one row per manoeuvre with
// the distance from the vehicle, the manoeuvre's icon ("RGUIDE" set) and
// the name of the road taken there. Filled once when the page is built;
// instructions the route search left unclassified are classified on the
// way and the codes stay in the route for the guidance that follows.
// Its bottom row opens the route demonstration or closes the page; the
// title's button returns to the map.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nav/mapdb/tile_grid.h"

#include "nav/ui/list_box.h"
#include "nav/ui/page.h"

namespace nav {

class ImageButton;
class TextLabel;
struct LinkName;
namespace search {
struct MapReaders;
}

// A row: the distance number (the ListItem's text), its unit, the icon and
// the road name.
class RouteGuideItem final : public ListItem {
public:
    // The unit is kept in at most 256 UTF-16 units, the road name in at most
    // nameLength units (negative: none).
    RouteGuideItem(const char* distanceText, const char* unitText, int32_t imageSet, int32_t iconFrame,
                   const char16_t* roadName, int32_t nameLength);

    int32_t imageSet() const { return imageSet_; }
    int32_t iconFrame() const { return iconFrame_; }
    const std::u16string& unit() const { return unit_; }
    const std::u16string& roadName() const { return roadName_; }

private:
    int32_t imageSet_ = -1;
    int32_t iconFrame_ = -1;
    std::u16string unit_;
    std::u16string roadName_;
};

class RouteGuideList final : public ListBox {
public:
    // flags bit 0: enabled.
    RouteGuideList(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height, int32_t imageSet,
                   int32_t rowsPerPage, int32_t flags);
    ~RouteGuideList() override;

    void SetPartFonts(const char* fontName, int32_t cellWidth, int32_t cellHeight, uint16_t colourA,
                      uint16_t colourB);
    void SetUnitFont(const char* fontName, int32_t cellWidth, int32_t cellHeight);

    void DrawContent(int32_t x, int32_t y, int32_t width, int32_t height) override;

    RouteGuideItem* row(int32_t index) const { return dynamic_cast<RouteGuideItem*>(GetItem(index)); }

    int32_t imageSet = -1;
    int32_t partFontA = -1;
    int32_t partFontB = -1;
    uint16_t partColourA = 0;
    uint16_t partColourB = 0;
    int32_t unitFont = -1;

private:
    void DrawFrame(int32_t x, int32_t y, int32_t w, int32_t h);
    void DrawRow(int32_t x, int32_t y, int32_t w, int32_t h, const RouteGuideItem& row);
};

class RouteGuidePage final : public Page {
public:
    static constexpr const char* kPageClass = "RouteGuidePage";
    static constexpr int32_t kNoIcon = -1;

    // The two words are not used (the page makers' arguments).
    RouteGuidePage(Widget* parent, int32_t unused1, int32_t unused2);
    ~RouteGuidePage() override;

    // The distance as a number text and a unit text by the distance unit of
    // the settings, with the language's decimal separator; always 1.
    static int32_t FormatDistance(int32_t metres, std::string* number, std::string* unit);
    // The "RGUIDE" frame of an instruction code; kNoIcon for codes without
    // a row. U-turns (8, 9) take frame 6 when levelBit is 1, else 7.
    static int32_t IconFrameOf(uint8_t code, int levelBit);

    // What the road-name choice knows of a name record: its class (-1 when
    // it cannot be read) and the map-text language its code maps to.
    struct NameRecordInfo {
        int nameClass = -1;
        int language = -1;
    };
    using NameRecordLookup = std::function<NameRecordInfo(uint32_t id)>;
    // The index of the name among count that names the road: the first
    // usable, ordinary one (not a label, not the no-name id) of class 1, or of
    // class 0 in the map-text language; else the first; -1 for count 0.
    static int32_t ChooseRoadName(const LinkName* names, int32_t count, const NameRecordLookup& lookup,
                                  int mapLanguage);

    void BuildLayout();
    void FillList();
    void OnButton(int32_t index);
    void OnDemoClosed();

    RouteGuideList* list() const { return list_; }
    TextLabel* title() const { return title_; }
    ImageButton* closeAllButton() const { return closeAll_; }
    ImageButton* demoButton() const { return buttons_[0]; }
    ImageButton* backButton() const { return buttons_[1]; }
    int32_t iconSet() const { return iconSet_; }

private:
    struct ReadersFree {
        void operator()(search::MapReaders* readers) const;
    };
    search::MapReaders* Readers();
    std::u16string RoadNameAt(search::MapReaders* r, int32_t linkIndex, const std::vector<LinkRef>& links);

    RouteGuideList* list_ = nullptr;
    ImageButton* buttons_[2] = {nullptr, nullptr};
    int32_t iconSet_ = -1;
    TextLabel* title_ = nullptr;
    ImageButton* closeAll_ = nullptr;
    std::unique_ptr<search::MapReaders, ReadersFree> readers_;
};

// Installs the page maker of "RouteGuidePage" (its arguments are ignored).
void RegisterRouteGuidePage();

}  // namespace nav
