// The base of the address search forms: up to five rows, each a caption
// button and a value button (region, city or postcode, street, house
// number or crossing, and a name in the address entry modes), the map
// readers and the search engine the rows work on, and a map preview of the
// current choice.
//
// The value buttons of rows 0 to 3 (0 to 2 in modes 6 and 7) are the label
// children of the form's ResultView, so the engine writes the region, city,
// street and house-number texts into them itself; the form switches rows on
// and off as the search advances. The derived screens bind the rows to the
// step handlers and add their endings.
//
// Modes (fixed at construction):
//   0 address (city), 1 postcode      - the main menu's address search
//   2 address (city), 3 postcode      - storing an address as a favourite
//   4 city, 5 postcode, 6 city without house number, 7 the same without
//     the navigate button             - picking a position for a page
// Modes 0 to 3 make their own engine and area table; in modes 4 to 7 the
// derived screen supplies them (SetSearchData).
//
// Report line ("form mode=<m> step=<step> region=\"..\" city=\"..\"
// street=\"..\" number=\"..\" known=<0|1> side=<1|2|3> rows=<mask>") after
// the first fill and after each step closes (ReportForm).
//
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "nav/mapdb/tile_grid.h"
#include "nav/screens/map/position_payloads.h"
#include "nav/ui/keyboard_page.h"

namespace nav {

class ImageButton;
class RecentSearches;
namespace search {
class AreaTable;
class CodePage;
class HouseNumberTable;
class PostcodeTable;
class ResultView;
class SearchEngine;
struct MapReaders;
}  // namespace search

class SearchFormScreen : public KeyboardPage {
public:
    static constexpr int kRows = 5;
    // The caption texts.
    static constexpr int32_t kRegionCaption = 177;
    static constexpr int32_t kAreaCaption = 183;
    static constexpr int32_t kNoRegionText = 178;
    static constexpr int32_t kNoAreaText = 184;
    static constexpr int32_t kCityCaption = 31;
    static constexpr int32_t kPostcodeCaption = 32;
    static constexpr int32_t kStreetCaption = 33;
    static constexpr int32_t kNumberCaption = 35;
    static constexpr int32_t kCrossingCaption = 37;
    static constexpr int32_t kNameCaption = 47;
    static constexpr int32_t kWholeRegionText = 39;

    SearchFormScreen(Widget* parent, int32_t mode, bool withCloseButton = true, bool enabled = true);
    ~SearchFormScreen() override;

    // Step 0 first fill, 1 after the region step, 2 after the city or
    // postcode step. Answers the engine's result code (1 to 6) that the rows
    // now show.
    int UpdateFieldTexts(int step);
    void UpdateHouseNumberHint();
    void OnClearStreetClicked();
    void OnToggleNumberClicked();
    void OpenMapPreview();
    void SetRegionCaption();

    // ---- Step handlers shared by the derived screens ----
    void OpenRegionList();
    void OpenPostcodeRegionList();
    void OpenCityList();
    void OpenNumberOrCrossing();
    // Close hooks of the step pages (message 2, the page as extra).
    static int32_t OnRegionClosed(void* form, const WndMsg& msg, intptr_t page);
    static int32_t OnCityClosed(void* form, const WndMsg& msg, intptr_t page);
    static int32_t OnNumberClosed(void* form, const WndMsg& msg, intptr_t page);
    // The postcode, street and whole-region steps of the forms that have
    // them. Each keeps the rows a mode has in step: the name row (modes 2
    // and 3) follows the street, and a position enables the mode's endings.
    void OpenPostcodeStep();
    static int32_t OnPostcodeStepClosed(void* form, const WndMsg& msg, intptr_t page);
    // noStreetsClosed: the close hook of message 1 when the place has no
    // streets.
    void OpenStreetStep(MessageHookFn noStreetsClosed);
    static int32_t OnStreetStepClosed(void* form, const WndMsg& msg, intptr_t page);
    void SelectWholeRegion();
    // The rows' taps, caption and value alike: region (or postcode
    // region), city (or postcode), street, house number or crossing. The
    // name row is the derived screen's (OnRowTapped).
    void BindRowTaps();
    virtual void OnRowTapped(int row);
    // The odd modes search by postcode: their first two rows are the
    // postcode region and the postcode.
    bool postcodeRows() const { return mode_ == 1 || mode_ == 3 || mode_ == 5; }
    // Shows the form: the close hook of boxes and pages that bring no result.
    static int32_t ShowAgain(void* form, const WndMsg& msg, intptr_t extra);

    // Opens a step page over the hidden form: shown, its destroy message
    // hooked with the page as extra.
    void OpenStep(Page* page, MessageHookFn closed);
    // Re-attaches the form's view (after a step page detached its own).
    void ReattachView();

    // Prints the form line for the step ("first", "region", "city",
    // "postcode", "whole", "street", "number", "crossing", "clear",
    // "toggle").
    void ReportForm(const char* step) const;

    // ---- State ----
    int32_t mode() const { return mode_; }
    bool areaMode() const;
    int rowCount() const;
    // Bit r set when row r's caption is enabled.
    uint32_t EnabledRows() const;
    // The value text of a row (UTF-16 as shown).
    std::u16string RowValue(int row) const;
    int32_t RowCaptionText(int row) const { return captionTexts_[static_cast<size_t>(row)]; }

    ImageButton* captionButton(int row) const { return captions_[static_cast<size_t>(row)]; }
    ImageButton* valueButton(int row) const { return values_[static_cast<size_t>(row)]; }
    ImageButton* navigateButton() const { return navigate_; }
    ImageButton* bottomButton(int i) const { return bottom_[static_cast<size_t>(i)]; }
    ImageButton* wholeRegionButton() const { return wholeRegion_; }
    ImageButton* clearStreetButton() const { return clearStreet_; }
    ImageButton* toggleButton() const { return toggle_; }

    search::SearchEngine* engine() const { return engine_; }
    search::ResultView* resultView() const { return view_; }
    search::MapReaders* readers() const { return readers_.get(); }
    search::AreaTable* areaTable() const { return areas_; }

    int8_t positionKnown = 0;
    LinkRef resultLink;
    uint8_t destinationSide = 3;
    int32_t hasHouseNumbers = 1;
    int32_t crossingFlag = 0;
    int32_t browseKind = 0;      // map preview's browse kind, modes 2 and 3
    uint8_t selectionFlag = 0;   // modes 4 to 6
    ResultBinding opener;        // handed to the map preview

protected:
    int32_t OnDestroy(const WndMsg& msg) override;
    // The close hook of message 1 when the street step finds no streets.
    virtual MessageHookFn NoStreetsClosedHook() const { return &SearchFormScreen::ShowAgain; }

    // The engine, area table and postcode table the rows work on (in modes
    // 4 to 7 the derived screen's, not owned by the form); attaches the
    // form's view to the engine.
    void SetSearchData(search::SearchEngine* engine, search::AreaTable* areas, search::PostcodeTable* postcodes);
    // An engine over the form's readers and the given tables, set up as
    // every address form's (no view attached yet).
    std::unique_ptr<search::SearchEngine> MakeEngine(search::AreaTable* areas, search::PostcodeTable* postcodes);
    // An area table over the form's character table; it must go before the
    // form does.
    std::unique_ptr<search::AreaTable> OpenAreaTable();
    // The map's postcode table as the form's readers hold it; null when the
    // map has none.
    search::PostcodeTable* MapPostcodeTable() const;
    // A row's caption text (the id, for the report and the tests) and its
    // button's caption.
    void SetRowCaption(int row, int32_t textId);
    void SetRowEnabled(int row, bool on);
    void SetRowValue(int row, const std::u16string& text);
    void SetBottomEnabled(bool on);

    std::array<ImageButton*, kRows> captions_{};
    std::array<ImageButton*, kRows> values_{};
    std::array<int32_t, kRows> captionTexts_{};
    ImageButton* navigate_ = nullptr;
    std::array<ImageButton*, 2> bottom_{};
    ImageButton* wholeRegion_ = nullptr;
    ImageButton* clearStreet_ = nullptr;
    ImageButton* toggle_ = nullptr;

private:
    struct Owned;
    void BuildLayout();
    // What ends the form once a position is known: the bottom buttons, and
    // the navigate button where there is one.
    void EnableEndings();
    // Applies an engine result code to the rows; answers it.
    int ApplyResult(int result);
    // The region of the map's home country (the region search's default).
    int FindCurrentArea();
    // Row 0's value: the region's name, or the no-region text.
    void ShowRegion(int region);
    void OpenRegionStep(bool postcodeRegions);
    // The chosen house number or crossing into row 3.
    void TakeNumberOrCrossing(bool crossing);

    int32_t mode_ = 0;
    std::unique_ptr<search::MapReaders> readers_;
    std::unique_ptr<Owned> owned_;  // code page, house-number table, own area table and engine
    search::AreaTable* areas_ = nullptr;
    search::PostcodeTable* postcodes_ = nullptr;
    search::SearchEngine* engine_ = nullptr;
    search::ResultView* view_ = nullptr;  // owned by the engine once attached
    bool textSections_ = false;
    bool viewAttached_ = false;  // the engine owns view_ while set
};

}  // namespace nav
