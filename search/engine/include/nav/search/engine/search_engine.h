// The search engine behind every destination form. A form creates one,
// initialises it with the language, the colours and the map's region code,
// attaches the map readers it opened and its ResultView, and then walks the
// steps (region, city, ...) through the engine's operations. The engine
// writes every row and field text into the top view, keeps the selection
// of each step and records choices in the recent-search store.
//
// Calling order of a form: construct, Init, Attach*Data, AttachView, the
// steps, the result (GetResultPosition, GetResultKind), DetachView when
// its page closes, stop the workers it started, delete. Deleting the
// engine saves a changed recent-search store, stops and joins every worker
// still owned, and deletes the views still attached.
//
// The region byte: 255 none; bits 0-6 the region; bit 7 set when the user
// chose no region (bits 0-6 then hold the selected city's region).
//
// Operations are virtual so that the forms reach them through one table;
// the later search steps extend the class.
//
// Threads: user-interface thread only. Workers never touch the engine.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nav/core/bit_set.h"
#include "nav/mapdb/map_point.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/search/house_numbers.h"
#include "nav/search/street_record.h"
#include "nav/search/workers/list_page.h"
#include "nav/search/workers/nearby_walk.h"
#include "nav/search/workers/poi_rows.h"
#include "nav/search/workers/search_worker.h"
#include "nav/ui/entry_pages.h"
#include "nav/userdata/recent_searches.h"

namespace nav {
class LinkNameLayer;
class LinkPlaceLayer;
class MapDb;
class PlaceTable;
class RecentSearches;
class RoadGeometry;
class RoadNameLayer;
class RoadNetwork;
class RoadView;
}  // namespace nav

namespace nav::search {

class AreaTable;
class CategoryIndex;
struct CodedChar;
struct FeatureRecord;
struct PoiRecord;
struct ShortFeatureRecord;
struct Type2Detail;
struct Type3Detail;
struct Type5Detail;
struct Type6Detail;
struct Type7Detail;
class CityLister;
class FeatureTable;
class FeatureTileSet;
class HouseNumberTable;
class NameIndex;
class NameTable;
class PoiDetailFile;
class PoiFile;
class PoiTileReader;
class PostcodeTable;
class ResultView;
class ResultViewStack;
class SearchWorker;
class StreetPageMessage;
class StreetWorker;

// A row of the region list and of the region input.
struct RegionRow {
    uint8_t index = 255;           // region; 255 the typed row
    std::u16string name;           // at most 256 units
    std::u16string abbreviation;   // at most 5 units; empty: none
    uint16_t code = 0xFFFF;        // ISO 3166 numeric; 0xFFFF the typed row
    uint32_t nameFirst = 0;        // first character of the class-0 name
};

// The readers of one feature type (name and category searches).
struct FeatureSet {
    NameIndex* names = nullptr;
    FeatureTable* features = nullptr;
    CategoryIndex* categories = nullptr;
    FeatureTileSet* tiles = nullptr;
};

// The map readers a form attaches; the engine borrows them all.
struct AddressReaders {
    MapDb* db = nullptr;
    PlaceTable* places = nullptr;
    NameTable* names = nullptr;
    AreaTable* areas = nullptr;
    PostcodeTable* postcodes = nullptr;
    RoadNameLayer* roadNames = nullptr;
    HouseNumberTable* streets = nullptr;
    LinkNameLayer* linkNames = nullptr;
    RoadNetwork* network = nullptr;
    RoadGeometry* geometry = nullptr;
    // The engine's road view (tiles, nodes, geometry) for street
    // positions, crossings and the nearest road to a point.
    RoadView* roads = nullptr;
    LinkPlaceLayer* linkPlacesA = nullptr;
    LinkPlaceLayer* linkPlacesB = nullptr;
    FeatureSet setA, setB;
};

struct PoiReaders {
    PoiDetailFile* details = nullptr;
    PoiFile* file = nullptr;
    PoiTileReader* tiles = nullptr;
};

class SearchEngine : public HouseNumberSearch {
public:
    static constexpr uint8_t kNoRegion = 255;
    static constexpr uint8_t kNoRegionChosen = 0x80;
    static constexpr int kMaxRows = 70;
    static constexpr int kShortRows = 2;
    static constexpr int kMaxText = 256;
    static constexpr size_t kRegionCodeSize = 21;

    // The store is borrowed (it may be null: nothing is remembered).
    explicit SearchEngine(RecentSearches* store);
    ~SearchEngine() override;
    SearchEngine(const SearchEngine&) = delete;
    SearchEngine& operator=(const SearchEngine&) = delete;

    // ---- Set-up ----
    // Colours in the order of ResultView::SetChildColours. Returns 0.
    virtual int Init(uint8_t language, uint8_t nameCase, std::string_view regionCode,
                     const std::array<uint32_t, 5>& colours, const std::array<uint16_t, 4>& categoryNumbering);
    virtual void AttachAddressData(const AddressReaders& readers);
    virtual void AttachPoiData(MapDb* db, const PoiReaders& poi, PlaceTable* places, NameTable* names,
                               AreaTable* areas, RoadNameLayer* roadNames, LinkNameLayer* linkNames,
                               RoadNetwork* network);
    virtual void AttachFeatureData(MapDb* db, const FeatureSet& features, PlaceTable* places, NameTable* names,
                                   AreaTable* areas, PostcodeTable* postcodes, RoadNameLayer* roadNames,
                                   LinkNameLayer* linkNames, RoadNetwork* network, LinkPlaceLayer* linkPlacesA);
    // The engine owns the view from here on; the number of views.
    virtual int AttachView(ResultView* view);
    // Removes and deletes the view; the number of views.
    virtual int DetachView(ResultView* view);
    virtual AreaTable* GetAreaTable();

    // ---- Regions ----
    virtual int SelectStartRegion(bool noDisplay, bool useDefault, uint8_t defaultRegion);
    virtual int SelectRegionOrDefault(uint8_t defaultRegion, bool noDisplay);
    virtual int ShowRegionState(int source);
    virtual int ShowSelectedCity();
    // Mode 0 with a typed row, 1 postcode regions, other all regions.
    virtual void ListRegions(int mode, const char16_t* text, int length);
    // The region byte of the row; -1 for a row outside the list.
    virtual int PickRegion(int row);
    virtual int GetRegion();
    virtual int SetRegion(uint8_t region);
    // The ISO 3166 numeric code of the current region's country (whose
    // alphabet the keyboards offer); 0xFFFF when there is none.
    virtual uint16_t RegionCountryCode();
    virtual void BeginRegionInput(bool typedRow, bool build, const char16_t* text, int length, int32_t imageSet);
    virtual void ContinueRegionInput(const char16_t* text, int length);
    virtual void SetRegionInput(int ignored, const char16_t* text, int length);
    virtual int PickRegionInputRow(int row);
    virtual int SelectPoiStartRegion(uint8_t defaultRegion);
    virtual int RestoreLastSearch(uint8_t defaultRegion, int* noCategory);
    virtual int ShowRecentCity();
    virtual int ShowCityField();
    virtual int ShowStreetField();

    // ---- Cities ----
    virtual void ListCities();
    virtual void ListCitiesMatching(const char16_t* text, int length);
    virtual void MatchCityInput(bool listFirst, const char16_t* text, int length);
    // 0, or -1 for a row without city (or outside the list).
    virtual int SelectCity(int row, const char16_t* text, int length);
    // 0, or -1 when the city id is -1.
    virtual int GetSelectedCity(uint8_t* kind, int32_t* id);
    virtual int SelectCityByName(const char16_t* text, int length);
    virtual CityLister* GetCityList();
    virtual bool CityHasParts();
    virtual void ShowCityParts();
    // 0, or -1 for a row outside the parts.
    virtual int SelectCityPart(int row);
    virtual void ResetCityPart();

    // ---- Postcodes (postcodes.cpp) ----
    virtual bool RegionHasPostcodes();
    virtual void ListRecentPostcodes(int value);
    virtual void ResetPostcodes();
    virtual void ListPostcodes(const char16_t* text, int length);
    virtual void MatchPostcodeInput(bool deletion, const char16_t* text, int length);
    // 0 selected; -1 not found.
    virtual int SelectPostcode(const char16_t* text, int length);
    // 0 located; -2 a shorter code selected; -1 failure.
    virtual int LocatePostcode(const char16_t* text, int length);
    // 0; -1 for an empty row or one outside the list.
    virtual int GetPostcodeEntry(int row, const char16_t* text, int length);
    // 0; -1 when no city is selected.
    virtual int GetPostcodePosition(uint8_t* kind, int32_t* id, uint8_t* positionFlag, LinkRef* position);
    // 1 when a street was found at the postcode position, else 0.
    virtual int ShowAddressAtPosition(const char* fallback);

    // ---- Streets (streets.cpp) ----
    virtual void ListStreetsStart();
    virtual void ListStreets(const char16_t* text, int length, uint32_t target, uint32_t messageType);
    virtual int MatchStreetInput(bool backspace, int rows, const char16_t* text, int length, uint32_t target,
                                 uint32_t messageType);
    // -1 empty row (or one outside the list); 0 selected; 1 the street
    // splits inside the city; 2 the street lies in several places.
    virtual int SelectStreet(int row);
    // 0, or -1 when no street is selected. links may be null.
    virtual int GetSelectedStreet(StreetRecord* out, std::vector<LinkRef>* links);
    // 0, or -1 when no street is selected.
    virtual int GetStreetText(std::u16string* out);
    virtual int GetStreetId(int32_t* id);
    virtual int SetStreet(const StreetRecord& record, const LinkRef& position, uint8_t percent);
    virtual int CancelStreetList();
    virtual int ShowStreetPage(int child, const StreetPageMessage& page, const char16_t* text, int length);
    virtual int StartStreetWorker();
    virtual bool IsStreetWorkerBusy();
    virtual int StopStreetWorker();
    virtual int CancelStreetWorker();
    // 1 when the city has a position, else 0.
    virtual int LocateCity();
    virtual bool CityHasStreets();
    StreetWorker* streetWorker() const { return streetWorker_.get(); }

    // ---- Street splits, street cities and parts (street_links.cpp,
    // street_splits.cpp, street_cities.cpp) ----
    virtual int StreetSpansPlaces();
    virtual void ShowStreetCities();
    // 0; -1 for a row outside the list.
    virtual int SelectStreetCity(int row, const char16_t* text, int length);
    virtual void FreeStreetCities();
    virtual void ShowStreetParts();
    // 0; -1 for a row outside the list.
    virtual int SelectStreetPart(int row);
    virtual void FreeStreetParts();

    // ---- House numbers (house_numbers.cpp) ----
    // 1 when the street has at least one merged range, else 0.
    virtual int CollectNumberRanges();
    virtual bool HasHouseNumbers();
    bool AllNumbersExact() override;
    // The hint into out (terminated, at most size - 1 bytes): its length.
    virtual int FormatNumberRanges(const char* heading, char* out, size_t size, int flag);
    // 0 matched; -1 no match; -2 no exact match and otherSide is 1.
    virtual int MatchHouseNumber(const char16_t* text, int length, int otherSide);
    virtual int GetHouseNumberResult(LinkRef* out, std::u16string* number, uint8_t* side);
    void FreeHouseNumbers() override;
    // 3 no detail; 4 a house number; 5 a crossing on a street with
    // numbers; 6 a crossing on a street without.
    virtual int RestoreStreetDetail();
    // The house-number page's questions (HouseNumberSearch).
    void FindHouseNumber() override;
    size_t FormatNumberRanges(const char* heading, char* out, size_t size) override;
    int32_t MatchHouseNumber(const char16_t* text, int32_t length) override;
    void AttachView(Page* page) override;
    void DetachView(Page* page) override;

    // ---- Crossings (crossings.cpp) ----
    virtual void FindCrossings();
    virtual void ShowCrossings();
    virtual void ListCrossings(const char16_t* text, int length);
    virtual void MatchCrossingInput(bool backspace, const char16_t* text, int length);
    // 0; -1 for a row outside the list.
    virtual int SelectCrossing(int row);
    // 0, or -1 when none is chosen.
    virtual int GetCrossingResult(LinkRef* out, std::u16string* name);
    virtual void FreeCrossings();
    int crossingCount() const { return static_cast<int>(crossingLinks_.size()); }

    // ---- Result places (result_places.cpp) ----
    // houseNumber 1, crossing 0: 1 when there is more than one place.
    virtual int CollectResultPlaces(int houseNumber);
    virtual void ShowResultPlaces();
    // 0; -1 for a row outside the list.
    virtual int SelectResultPlace(int row, const char16_t* text, int length);
    virtual void FreeResultPlaces();

    // ---- Place categories (categories.cpp) ----
    virtual void ListPlaces(bool rebuild, bool anyRow);
    virtual void ListPlacesMatching(const char16_t* text, int length);
    virtual void MatchPlaceInput(bool deletion, const char16_t* text, int length);
    virtual void FreePlaces();
    // 0; -1 for a row without category (or outside the list).
    virtual int SelectPlace(int row);
    // The category of a key listed by ListPlaces (rebuilt), as SelectPlace
    // would choose its row, for callers that know the key rather than a
    // row. 0; -1 when the list holds no such key.
    virtual int SelectPlaceKey(uint16_t key);
    // 0.
    virtual int GetSelectedPlace(uint16_t* key, int* length, std::u16string* text);

    // ---- Point names (name_search.cpp); source 0 the feature set, 1 the
    // POI file ----
    virtual int StartNameSearch(int source, int32_t rowIcon);
    virtual void ListNames(int source, int length, const char16_t* text, uint32_t target, uint32_t messageType);
    virtual void MatchNameInput(int source, int keyKind, const char16_t* text, int length, uint32_t target,
                                uint32_t messageType);
    // 0; -1 for a row without id.
    virtual int SelectNameRow(int row);
    // 0; -1 without a selection.
    virtual int GetNamePosition(FeatureRecord* out);
    virtual void CancelNameSearch(int source);
    virtual void ShowNamePage(int source, const ListPage& page, const char16_t* text, int length);
    virtual int StartNameWorker(int source);
    virtual bool IsNameWorkerBusy(int source);
    virtual int StopNameWorker(int source);
    virtual bool IsNameListBusy(int source);
    virtual int QuitNameWorker(int source);
    virtual int ResumeNameAddresses(int source);
    virtual int HoldNameAddresses(int source);

    // ---- Guide points by attributes (filtered_search.cpp) ----
    virtual int StartCategorySearch(const AttributeFilter& filter);
    virtual void ListCategoryNames(int length, const char16_t* text, uint32_t target, uint32_t messageType);
    virtual void CancelCategorySearch();
    virtual void MatchCategoryInput(int keyKind, const char16_t* text, int length, uint32_t target,
                                    uint32_t messageType);
    virtual void ShowCategoryPage(const ListPage& page, const char16_t* text, int length);
    virtual int StartCategoryWorker();
    virtual bool IsCategoryWorkerBusy();
    virtual int StopCategoryWorker();
    virtual bool IsCategoryListBusy();
    virtual int QuitCategoryWorker();
    virtual int ResumeCategoryAddresses();
    virtual int HoldCategoryAddresses();
    // (nearby.cpp) target and messageType are not used.
    virtual void SearchCategoryNearby(int capacity, int radius, bool miles, MapPoint centre, CentreTile tile,
                                      const AttributeFilter& filter, const char16_t* text, int length,
                                      uint32_t target, uint32_t messageType);

    // ---- Nearby points (nearby.cpp) ----
    // The number of rows listed.
    virtual int SearchNearby(int source, int32_t rowIcon, int capacity, int radius, bool miles, MapPoint centre,
                             CentreTile tile, const char16_t* text, int length, uint32_t target,
                             uint32_t messageType);
    // 0; -1 for a row outside the list.
    virtual int SelectNearbyRow(int row);
    // 0; -1 without a selection.
    virtual int GetNearbyPosition(FeatureRecord* out);
    virtual int GetNearbyCount();
    virtual void CancelNearby();
    virtual void SearchNearbyAt(int32_t rowIcon, bool miles, MapPoint centre, CentreTile tile);
    // 1 when more rows exist (the "more" row was added), else 0.
    virtual int SearchNearbyMore(bool continued, bool miles, MapPoint centre, CentreTile tile, const char16_t* text,
                                 int length, const char* moreText);
    virtual void SearchNearbyByName(bool miles, MapPoint centre, CentreTile tile, const char16_t* text, int length,
                                    uint32_t target, uint32_t messageType);
    virtual void ShowNearbyPage(const ListPage& page, bool miles, MapPoint centre, const char16_t* text,
                                int length);
    virtual int StartNearbyWorker(bool miles, MapPoint centre, CentreTile tile);
    virtual bool IsNearbyWorkerBusy();
    virtual int StopNearbyWorker();

    // ---- Records and guide details (records.cpp) ----
    // 0; -1 without a selection.
    virtual int ReadPoiRecord(PoiRecord* out);
    virtual int ReadNearbyPoiRecord(PoiRecord* out);
    virtual int GetPoiInfo1(ShortFeatureRecord* summary, Type2Detail* detail, uint8_t* fields);
    virtual int GetNearbyPoiInfo1(ShortFeatureRecord* summary, Type2Detail* detail, uint8_t* fields);
    virtual int GetPoiInfo2(ShortFeatureRecord* summary, Type3Detail* detail, uint8_t* fields);
    virtual int GetNearbyPoiInfo2(ShortFeatureRecord* summary, Type3Detail* detail, uint8_t* fields);
    virtual int GetPoiInfo3(ShortFeatureRecord* summary, Type5Detail* detail, uint8_t* fields);
    virtual int GetNearbyPoiInfo3(ShortFeatureRecord* summary, Type5Detail* detail, uint8_t* fields);
    virtual int GetPoiInfo4(ShortFeatureRecord* summary, Type6Detail* detail, uint8_t* fields);
    virtual int GetNearbyPoiInfo4(ShortFeatureRecord* summary, Type6Detail* detail, uint8_t* fields);
    virtual int GetPoiInfo5(ShortFeatureRecord* summary, Type7Detail* detail, uint8_t* fields);
    virtual int GetNearbyPoiInfo5(ShortFeatureRecord* summary, Type7Detail* detail, uint8_t* fields);

    // ---- Point search state, for tools and tests (read-only) ----
    int32_t nameRowId(int row) const {
        return row >= 0 && row < kMaxRows ? nameRowIds_[static_cast<size_t>(row)] : -1;
    }
    int32_t selectedRowId() const { return selectedRowId_; }
    int32_t selectedNearbyRow() const { return selectedNearbyRow_; }
    const std::vector<NearbyRow>& nearbyRows() const { return nearbyRows_; }
    // Distance of nearby row i in metres; -1 for a row outside the list.
    double NearbyDistance(int row) const {
        return row >= 0 && row < static_cast<int>(nearbyRows_.size()) ? nearbyRows_[static_cast<size_t>(row)].distance
                                                                      : -1.0;
    }
    SearchWorker* nameListWorker(int source) const {
        return (source == 1 ? poiNameWorker_ : featureNameWorker_).get();
    }
    SearchWorker* nameAddressWorker(int source) const {
        return (source == 1 ? poiAddressWorker_ : nameAddressWorker_).get();
    }
    SearchWorker* categoryListWorker() const { return categoryWorker_.get(); }
    SearchWorker* categoryAddressWorker() const { return categoryAddressWorker_.get(); }
    SearchWorker* nearbyWorker() const { return nearbyWorker_.get(); }

    // ---- Result, resets, flags, names ----
    virtual LinkRef GetResultPosition(LinkRef* out);
    virtual int GetResultKind();
    virtual SearchEngine* ResetResultKind();
    virtual int ResetStreet();
    virtual SearchEngine* ResetSearch(int ignored1, int ignored2);
    virtual SearchEngine* ResetCity();
    virtual SearchEngine* ResetPlace();
    virtual SearchEngine* ResetPoiSelection();
    virtual int RegionFlag1();
    virtual int RegionFlag4();
    virtual int RegionFlag80();
    // A text of the text table for the code (not 0xFFFF), else the name
    // table's name: the characters written, at most capacity.
    virtual int GetItemName(uint16_t code, uint32_t nameId, std::u16string* out, int capacity);

    // ---- Workers ----
    // Gives a worker to the engine (a later step's street, list or address
    // worker): the engine stops, joins and deletes it at the latest when
    // it is deleted itself. Returns the worker.
    SearchWorker* AdoptWorker(std::unique_ptr<SearchWorker> worker);

    // ---- State, for the forms and the tests ----
    uint8_t region() const { return region_; }
    uint8_t cityKind() const { return cityKind_; }
    int32_t cityId() const { return cityId_; }
    const std::u16string& cityText() const { return cityText_; }
    const std::u16string& placeText() const { return placeText_; }
    uint16_t categoryKey() const { return categoryKey_; }
    bool setBFlag() const { return setB_ != 0; }
    int resultSide() const { return resultSide_; }
    int resultPercent() const { return resultPercent_; }
    const StreetRecord& street() const { return street_; }
    const std::vector<LinkRef>& streetLinks() const { return streetLinks_; }
    const BitSet& streetBits() const { return streetBits_; }
    int32_t rowId(int row) const { return row >= 0 && row < kMaxRows ? rowIds_[static_cast<size_t>(row)] : -1; }
    int recentRows() const { return recentRows_; }
    bool postcodePositionFlag() const { return postcodePositionFlag_ != 0; }
    const std::vector<uint32_t>& areaList() const { return areaList_; }
    const std::vector<RegionRow>& regionRows() const { return regionRows_; }
    const std::vector<uint8_t>& regionRowMap() const { return rowMap_; }
    std::string_view regionCode() const { return std::string_view(regionCode_.data()); }
    int viewCount() const;

protected:
    // 1 without a recent city; 2 with one when stopping after it;
    // otherwise the result of RestoreRecentStreet.
    int RestoreRecentCity(int source, bool stopAfterCity);
    // The city's most recent street into the street field: 2 when none is
    // restored, else the result of RestoreStreetDetail (3 to 6).
    int RestoreRecentStreet();
    ResultView* Top() const;
    void WriteField(int child, const std::u16string& text);

    RecentSearches* store_;
    std::unique_ptr<ResultViewStack> views_;
    std::unique_ptr<CityLister> cities_;
    uint8_t language_ = 0;
    uint8_t nameCase_ = 1;
    std::array<uint32_t, 5> colours_{};
    std::array<char, kRegionCodeSize> regionCode_{};
    AddressReaders readers_;
    PoiReaders poi_;
    FeatureSet attachedFeatures_;
    std::array<uint8_t, 3> regionFlags_{};
    uint8_t region_ = kNoRegion;
    uint8_t cityKind_ = 0;
    int32_t cityId_ = -1;
    LinkRef result_{};
    uint8_t resultPercent_ = 50;
    uint8_t resultSide_ = 3;
    uint16_t categoryKey_ = 0xFFFF;
    int32_t selectedRowId_ = -1;
    int32_t selectedNearbyRow_ = -1;
    std::u16string cityText_;
    std::u16string placeText_;
    // Region list: rows, the row map of the list written last (sized by
    // its rows), the typed-row flag and the flag images.
    bool typedRow_ = false;
    std::vector<uint8_t> rowMap_;
    std::vector<RegionRow> regionRows_;
    int32_t imageSet_ = -1;
    // The areas of the selected city (its parts).
    std::vector<uint32_t> areaList_;
    uint8_t setB_ = 0;
    std::array<uint16_t, 4> categoryNumbering_{};
    std::vector<std::unique_ptr<SearchWorker>> workers_;

    // ---- Street state ----
    StreetRecord street_;
    std::vector<LinkRef> streetLinks_;
    // Over the street's links in the street table's order: which of them
    // the street links hold (the k-th set bit pairs with the k-th link).
    BitSet streetBits_;
    std::array<int32_t, kMaxRows> rowIds_{};
    int recentRows_ = 0;
    std::unique_ptr<StreetWorker> streetWorker_;
    // Set by SelectCityPart: the area list is that part alone until the
    // city changes.
    bool cityPartChosen_ = false;

    // ---- Street cities and parts ----
    struct LinkGroup {
        std::vector<LinkRef> links;
        uint8_t areaType = 0;
        int32_t areaId = -1;
        int32_t place = -1;     // grouping key (826: -1 for a postcode group)
        int32_t postcode = -1;
    };
    std::vector<LinkGroup> streetCities_;
    std::vector<int32_t> streetCityRows_;  // group of each row
    struct StreetPart {
        int32_t index = 0;
        int32_t key = -1;
        uint32_t sortValue = 0;
        std::vector<LinkRef> links;
    };
    std::vector<StreetPart> streetParts_;

    // ---- House numbers ----
    std::vector<LinkNumberBlock> numberBlocks_;
    std::vector<HouseNumberRange> mergedRanges_;
    std::u16string typedNumber_;
    // Widens the merged range of the same form to cover range, or appends
    // it (every number); a range without numeric ends takes no part.
    void MergeRange(const HouseNumberRange& range);

    // ---- Crossings ----
    BitSet crossingStreets_;
    std::vector<LinkRef> crossingLinks_;
    std::vector<uint8_t> crossingNodes_;
    std::vector<int32_t> crossingRows_;
    int32_t chosenCrossing_ = -1;
    int32_t crossStreetNameId_ = -1;
    // Whether the link-place layers tie the link to the chosen city (true
    // without a city).
    bool LinkInCity(const LinkRef& link);
    // Writes into the child, at most rowLimit rows, the crossing streets
    // whose names match the typed text, with the typed letters marked.
    void FilterCrossings(int child, int rowLimit, const char16_t* text, int length);
    // The street of the ordinal-th crossing (the ordinal-th set bit), -1
    // none.
    int32_t CrossingStreet(int32_t ordinal) const;
    // Appends a crossing row to the child and maps it to the ordinal.
    void WriteCrossingRow(ResultView* view, int child, int32_t ordinal, int32_t street, std::u16string_view typed);
    // Appends the first rowLimit crossings, in order, to the child.
    void WriteCrossingRows(ResultView* view, int child, int rowLimit);

    // ---- Result places ----
    struct ResultPlace {
        uint32_t place = 0;
        int32_t spare = -1;
        LinkRef link{};
        uint8_t percent = 50;
    };
    std::vector<ResultPlace> resultPlaces_;

    // ---- Postcodes ----
    uint32_t codeCount_ = 0;
    struct PostcodeRow {
        uint8_t kind = 0;
        int32_t code = -1;
    };
    std::array<PostcodeRow, kMaxRows> postcodeRows_{};
    std::vector<uint32_t> pageStack_;
    uint32_t regionBase_ = 0;
    uint8_t postcodePositionFlag_ = 0;
    LinkRef postcodePosition_{};

    // ---- Street helpers shared by the street steps (streets.cpp) ----
    // The region number (low 7 bits of the region byte).
    int RegionNumber() const { return region_ & 0x7F; }
    // The street index of a name id in the current region, -1 none.
    int32_t StreetIndexOfName(int32_t nameId) const;
    // The name id of a street index, -1 none.
    int32_t NameIdOfStreet(int32_t street) const;
    // The row text of a street index: its road name with direction
    // affixes and, when it fits in 255 units, " <extra text>".
    std::u16string StreetRowText(int32_t street) const;
    // The road name of a name id (byNumber: a street index) with its
    // direction affixes, at most capacity units.
    std::u16string RoadName(int64_t id, bool byNumber, int capacity = kMaxText) const;
    // The recent-search key of the selected street.
    RecentItemKey StreetItemKey() const;
    // Records the selected street under the city in the store.
    void RecordStreet();
    // The ISO 3166 code of the top place above a place (0xFFFF none).
    uint16_t CountryOfPlace(int32_t place);
    // The top place (last of the parent chain) of a place, -1 none.
    int32_t TopPlaceOf(int32_t place);
    // The top view readied for a street's detail list: the street's name
    // in its field, list 1 emptied, not redrawn, in the engine's colours;
    // null when no view is attached.
    ResultView* OpenStreetDetailList();

    // ---- The street list (streets.cpp) ----
    // Writes into a list child the city's recent streets and then its
    // first streets, at most n rows in all.
    void FillRecentAndFirst(int child, int n);
    // Recent street entry i (0..2) of the city: its key, its row text and
    // the street's name. False when the entry is missing or its name no
    // longer reads.
    bool RecentStreetRow(int entry, RecentItemKey* key, std::u16string* text, std::u16string* name);
    // The text of the area that narrowed a street: the postcode for type
    // 1, else the place's name; at most 128 units.
    std::u16string StreetAreaText(uint8_t areaType, int32_t areaId) const;
    // The store entry each recent row of the last list came from.
    std::array<int, 3> recentEntries_{};

    // ---- Street links (street_links.cpp) ----
    void BuildAreaList();
    LinkRef ChooseStreetPosition();
    int ReadAllStreetLinks(int ordinal, uint8_t cityKind, int32_t areaId, int32_t nameId, std::vector<LinkRef>* out);
    void KeepLinksInArea(int selector, int layerType, int32_t areaId, const std::vector<LinkRef>& links,
                         std::vector<LinkRef>* out);
    int CollectLinksOfArea(int ordinal, uint8_t cityKind, int32_t areaId, int32_t nameId, std::vector<LinkRef>* out);
    int CollectAllStreetLinks(uint8_t cityKind, int32_t nameId, std::vector<LinkRef>* out);
    int CollectStreetLinks();
    int KeepLinksOfPlace(uint8_t areaType, int32_t areaId, std::vector<LinkRef>* links);
    int KeepLinksOfPlaceSides(int32_t areaId, std::vector<LinkRef>* links);
    int KeepLinksOfPostcode(int32_t areaId, std::vector<LinkRef>* links);
    // Narrows the street bits to the links equal (tile and link index) to
    // one of the given links.
    void NarrowStreetBits(const std::vector<LinkRef>& keep);
    // The street's full link list (the street table's order, no side
    // bits): its length.
    int ReadStreetLinkList(int32_t nameId, std::vector<LinkRef>* out);
    // Puts links in the order of all (the street's list), each link once,
    // and makes the street bits say which of all they are.
    void OrderByStreet(std::vector<LinkRef>* links, const std::vector<LinkRef>& all);
    // Walks the set street bits with the links (the k-th set bit with the
    // k-th link), keeping bit and link only when the link passes.
    int NarrowLinks(std::vector<LinkRef>* links, const std::function<bool(const LinkRef&)>& passes);

    // ---- Street splits (street_splits.cpp) ----
    // region: the region number (bit 7: no region chosen), as the region
    // byte holds it.
    int StreetSplitsInCity(int region, int32_t nameId, std::vector<LinkRef>* links);
    int StreetSplitsInArea(int region, int32_t areaId, int32_t nameId, std::vector<LinkRef>* links);
    bool LinksInSeveralPlaces(const std::vector<LinkRef>& links);
    // The country's rule over the street's links in an area (0xFFFF: no
    // country code): 1 when they stand for several streets, else 0.
    int SplitsByCountry(uint16_t country, const std::vector<LinkRef>& links);
    // Whether a place's 32-bit value names a place that tells same-named
    // streets apart (a district or municipality).
    bool QualifyingPlace(int32_t value);

    // ---- Place categories (categories.cpp) ----
    struct PlaceEntry {
        uint16_t key = 0;  // 0: the any-category row
        std::u16string text;
    };
    std::vector<PlaceEntry> placeEntries_;
    std::vector<uint16_t> placeRowKeys_;  // 0xFFFF: no category
    std::vector<uint32_t> placePageStack_;

    // ---- Point names and guide points (name_search.cpp,
    // filtered_search.cpp) ----
    std::array<int32_t, kMaxRows> nameRowIds_{};
    std::array<int32_t, 2> rememberedIds_{-1, -1};
    int32_t rowIcon_ = -1;
    // The areas searched: -1 alone (the whole region) without a city.
    std::vector<int32_t> nameAreas_;
    AttributeFilter filter_;
    std::unique_ptr<SearchWorker> featureNameWorker_;
    std::unique_ptr<SearchWorker> poiNameWorker_;
    std::unique_ptr<SearchWorker> categoryWorker_;
    // Rows of the point list written last (SelectNameRow answers -1
    // beyond), and its feature set (null: the POI file's list).
    int nameRowCount_ = 0;
    const FeatureSet* nameListSet_ = nullptr;
    // Set B's matches over the region's entries.
    BitSet nameSetB_;
    // nameAreas_ from the selected city (areaList_) or -1 alone.
    void BuildNameAreas();
    // The area matching over a feature set (filter null: none).
    AreaMatch NameAreaMatch(const FeatureSet& set, bool setB, const AttributeFilter* filter);
    // Writes the rows into a list child and nameRowIds_: guide rows
    // (guide true) or point-name rows, with road sub-texts when asked and
    // the typed text marked when not empty.
    void WriteFeatureNameRows(int child, const FeatureSet& set, const NameRow* rows, int count,
                              std::u16string_view typed, bool roadTexts, bool guide);
    void WritePoiNameRows(int child, const NameRow* rows, int count, std::u16string_view typed);
    // Takes the rows' ids (set null: the POI file's list) and empties the
    // list child for them, its redraw held; the view, null without one.
    ResultView* StartNameRows(int child, const FeatureSet* set, const NameRow* rows, int count);
    // The text, folded, as the child's next row with the typed text
    // marked; the row.
    int AddNameRow(ResultView* view, int child, std::u16string* text, std::u16string_view typed);
    // Rows of the ids up to the first -1: feature entries of the set, or
    // POI list positions (set null). Their count.
    int NameRowsOfIds(const FeatureSet* set, const int32_t* ids, int n, NameRow* rows);
    // The feature set of names and nearby points: B when the chosen
    // category belongs to it, else A.
    const FeatureSet& ActiveSet() const { return setB_ ? readers_.setB : readers_.setA; }

    // ---- Nearby points (nearby.cpp) ----
    std::vector<NearbyRow> nearbyRows_;
    std::unique_ptr<SearchWorker> nearbyWorker_;
    // The road text of a feature's stored link: mode 1 "(" road name ")"
    // or empty; mode 0 the road name and the named places of the link's
    // side joined by ", ". At most kMaxText units.
    std::u16string GetRoadTextOfLink(int mode, const LinkRef& link);
    // The table the rows' entries belong to (the active set's, the
    // guide's); null for POI rows.
    FeatureTable* nearbyTable_ = nullptr;
    int32_t nearbyRowIcon_ = -1;
    // The chosen category's key and every key below it.
    std::vector<uint16_t> nearbyCategoryKeys_;
    NearbyNameFilter nearbyFilter_;
    std::u16string nearbyFilterText_;
    NearbyTilesDone nearbyTilesDone_;
    bool nearbyPrepared_ = false;
    uint8_t nearbyPage_ = 1;
    int32_t nearbyRadiusReached_ = 10;
    int32_t nearbyTargetCount_ = 2;
    // Category keys, the name filter's regions and the done set's range
    // from the active set.
    void PrepareNearby();
    // Empties the list and the three sets (their ranges stay).
    void ClearNearbyList();
    // The filter's text: a different one forgets the regions marked.
    void SetNearbyFilterText(std::u16string_view text);
    // The stepped search; true when a paged search found more rows than
    // it shows.
    bool SearchNearbyInSteps(bool paged, bool miles, MapPoint centre, CentreTile tile);
    // Writes the rows into list child `child` (cleared, or after the rows
    // it holds). roadMode: -1 no sub-texts, else GetRoadTextOfLink's mode.
    void WriteNearbyRows(int child, bool clear, bool miles, std::u16string_view typed, int roadMode, bool images);
    void WritePoiNearbyRows(int child, bool miles, std::u16string_view typed);

    // ---- Address workers (poi_addresses.cpp) ----
    std::unique_ptr<SearchWorker> nameAddressWorker_;
    std::unique_ptr<SearchWorker> poiAddressWorker_;
    std::unique_ptr<SearchWorker> categoryAddressWorker_;
    // Quits, stops and deletes the kind's previous address worker, then,
    // when ids holds a row (an id other than -1), starts a new one on them
    // (feature indexes or POI record numbers in list order, -1 where a
    // list place has no row). kind: kPoiAddress, kFeatureAddress (set-B
    // flag from the engine) or kCategoryAddress (the filter's kind).
    void StartAddressWorker(WorkerKind kind, std::vector<int32_t> ids, uint32_t target, uint32_t messageType);
    // The slot of the kind's address worker.
    std::unique_ptr<SearchWorker>& AddressWorkerOf(WorkerKind kind);

private:
    // Regions.
    int AreaMode() const;
    uint8_t ModeSet() const;
    bool ModeChosen() const;
    uint8_t StoredRegion() const;
    uint8_t CheckedRegion(uint8_t region) const;
    int PlaceRegionCount() const;
    int AreaRegionCount() const;
    uint8_t PostcodeFlags(int region) const;
    void SelectRegionIn(uint8_t region, bool setA, bool setB, bool attached);
    int32_t RegionTopPlace(int region);
    uint16_t CodeOfPlace(int32_t place);
    int PickRow(int row, uint8_t set);
    void BuildInputRows(const char16_t* text, int length);
    void WriteInputList(int child, int count, std::u16string_view typed);
    void WriteRegionRow(ResultView* view, int child, const RegionRow& row, std::u16string_view typed);
    int GetRecentPostcode(int start, int32_t* id, std::u16string* text);
    // Cities.
    int TypedLetters(const char16_t* text, int length, std::vector<CodedChar>* out) const;
    int CollectMatches(const std::vector<CodedChar>& typed, int perFilter, int limit, int32_t* ids,
                       int count);
    int AddRecentCities(ResultView* view, int child, int limit, int32_t* ids);
    // Postcodes: the postcode table's region (-1 none), its set-1 base and
    // count, selecting its set, the country of the region's top place,
    // the rows emptied, and the recent codes written as rows (their count).
    int PostcodeRegion() const;
    uint32_t PostcodeBase() const;
    uint32_t PostcodeCount() const;
    bool SelectPostcodeSet(int kind);
    uint16_t PostcodeCountry();
    void ClearPostcodeRows();
    int AddRecentPostcodes(ResultView* view, int child, int limit);
};

}  // namespace nav::search
