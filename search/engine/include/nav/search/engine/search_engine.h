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
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nav/mapdb/tile_grid.h"

namespace nav {
class LinkNameLayer;
class LinkPlaceLayer;
class MapDb;
class PlaceTable;
class RecentSearches;
class RoadGeometry;
class RoadNameLayer;
class RoadNetwork;
}  // namespace nav

namespace nav::search {

class AreaTable;
class CategoryIndex;
struct CodedChar;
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
    LinkPlaceLayer* linkPlacesA = nullptr;
    LinkPlaceLayer* linkPlacesB = nullptr;
    FeatureSet setA, setB;
};

struct PoiReaders {
    PoiDetailFile* details = nullptr;
    PoiFile* file = nullptr;
    PoiTileReader* tiles = nullptr;
};

class SearchEngine {
public:
    static constexpr uint8_t kNoRegion = 255;
    static constexpr uint8_t kNoRegionChosen = 0x80;
    static constexpr int kMaxRows = 70;
    static constexpr int kShortRows = 2;
    static constexpr int kMaxText = 256;
    static constexpr size_t kRegionCodeSize = 21;

    // The store is borrowed (it may be null: nothing is remembered).
    explicit SearchEngine(RecentSearches* store);
    virtual ~SearchEngine();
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
    const std::vector<uint32_t>& areaList() const { return areaList_; }
    const std::vector<RegionRow>& regionRows() const { return regionRows_; }
    const std::vector<uint8_t>& regionRowMap() const { return rowMap_; }
    std::string_view regionCode() const { return std::string_view(regionCode_.data()); }
    int viewCount() const;

protected:
    // 1 without a recent city, 2 with one (the street half comes with the
    // street search).
    int RestoreRecentCity(int source, bool stopAfterCity);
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
    int32_t streetNameId_ = -1;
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
};

}  // namespace nav::search
