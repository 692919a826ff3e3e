// The engine object: construction, set-up, views, the result, the resets,
// the region flags, item names and destruction. The steps live in their
// own files.
#include "nav/search/engine/search_engine.h"

#include <algorithm>
#include <cstring>

#include "nav/search/area_table.h"
#include "nav/search/engine/city_lister.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/name_table.h"
#include "nav/search/workers/search_worker.h"
#include "nav/search/workers/street_worker.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/userdata/recent_searches.h"

namespace nav::search {

// The lister must exist before the body runs, since it is handed the same store the engine uses.
SearchEngine::SearchEngine(RecentSearches* store)
    : store_(store), views_(std::make_unique<ResultViewStack>()), cities_(std::make_unique<CityLister>()) {
    cities_->SetStore(store_);
    nameRowIds_.fill(-1);
    ResetStreet();
}

SearchEngine::~SearchEngine() {
    if (store_ && store_->IsChanged()) store_->Save();
    // The street worker reads the map with readers of its own, but its
    // pages go to windows that outlive no engine: stop it first.
    StopStreetWorker();
    // A worker still running would go on with the engine's readers and
    // lists after they are gone: stop and join each (nothing happens for a
    // stopped one) before anything is freed.
    for (auto& w : workers_) {
        if (!w) continue;
        if (w->IsAddressWorker()) {
            w->StopAddresses();
        } else {
            w->Stop();
        }
    }
    workers_.clear();
    // The point searches' workers: each one's destructor stops and joins
    // its thread.
    for (std::unique_ptr<SearchWorker>* w : {&featureNameWorker_, &poiNameWorker_, &categoryWorker_, &nearbyWorker_,
                                             &nameAddressWorker_, &poiAddressWorker_, &categoryAddressWorker_}) {
        w->reset();
    }
    FreeHouseNumbers();
    FreeCrossings();
    areaList_.clear();
    ResetStreet();
    FreeStreetCities();
    FreeStreetParts();
    FreeResultPlaces();
    regionRows_.clear();
    rowMap_.clear();
    cities_.reset();
    views_->Clear();
    views_.reset();
}

// The engine owns the worker from here and the destructor stops it; the returned pointer is only
// for use. A null worker is not stored and comes back as null.
SearchWorker* SearchEngine::AdoptWorker(std::unique_ptr<SearchWorker> worker) {
    // Taken before the move, which leaves the unique_ptr empty.
    SearchWorker* w = worker.get();
    if (w) workers_.push_back(std::move(worker));
    return w;
}

// Puts selections, lists and typed text back to their starting values and takes the language,
// colours and category numbering. Attached readers and views stay in place.
int SearchEngine::Init(uint8_t language, uint8_t nameCase, std::string_view regionCode,
                       const std::array<uint32_t, 5>& colours, const std::array<uint16_t, 4>& categoryNumbering) {
    region_ = kNoRegion;
    imageSet_ = -1;
    regionRows_.clear();
    rowMap_.clear();
    cityId_ = -1;
    cityPartChosen_ = false;
    language_ = language;
    nameCase_ = nameCase;
    ResetStreet();
    postcodePositionFlag_ = 0;
    postcodePosition_ = {};
    FreeStreetCities();
    FreeStreetParts();
    FreeResultPlaces();
    FreeHouseNumbers();
    FreeCrossings();
    typedNumber_.clear();
    rowIds_.fill(-1);
    recentRows_ = 0;
    categoryNumbering_ = categoryNumbering;
    categoryKey_ = 0xFFFF;
    resultSide_ = 3;
    selectedRowId_ = -1;
    selectedNearbyRow_ = -1;
    cityText_.clear();
    placeText_.clear();
    regionCode_.fill('\0');
    // The view need not end in a zero byte, so the array is zeroed first and at most
    // kRegionCodeSize - 1 bytes are copied; a longer code is cut and the last byte stays zero.
    std::memcpy(regionCode_.data(), regionCode.data(), std::min(regionCode.size(), kRegionCodeSize - 1));
    colours_ = colours;
    cities_->Init(colours_);
    return 0;
}

// Replaces the whole reader set and drops the point and feature data, so it has to come before
// AttachPoiData() or AttachFeatureData() when their data is to be kept.
void SearchEngine::AttachAddressData(const AddressReaders& readers) {
    readers_ = readers;
    poi_ = {};
    attachedFeatures_ = {};
    cities_->Attach(readers_.places, readers_.names, readers_.areas);
}

// Overwrites only the readers passed in, with null too if null is given; the others, such as the
// postcodes, keep what an earlier attach set.
void SearchEngine::AttachPoiData(MapDb* db, const PoiReaders& poi, PlaceTable* places, NameTable* names,
                                 AreaTable* areas, RoadNameLayer* roadNames, LinkNameLayer* linkNames,
                                 RoadNetwork* network) {
    readers_.db = db;
    poi_ = poi;
    readers_.places = places;
    readers_.names = names;
    readers_.areas = areas;
    readers_.roadNames = roadNames;
    readers_.linkNames = linkNames;
    readers_.network = network;
    cities_->Attach(places, names, areas);
}

// Like AttachPoiData(), but also sets the postcodes and the link places that CollectResultPlaces()
// reads; the point data stays as it was.
void SearchEngine::AttachFeatureData(MapDb* db, const FeatureSet& features, PlaceTable* places, NameTable* names,
                                     AreaTable* areas, PostcodeTable* postcodes, RoadNameLayer* roadNames,
                                     LinkNameLayer* linkNames, RoadNetwork* network,
                                     LinkPlaceLayer* linkPlacesA) {
    readers_.db = db;
    attachedFeatures_ = features;
    readers_.places = places;
    readers_.names = names;
    readers_.areas = areas;
    readers_.postcodes = postcodes;
    readers_.roadNames = roadNames;
    readers_.linkNames = linkNames;
    readers_.network = network;
    readers_.linkPlacesA = linkPlacesA;
    // The lister is given the tables separately, so each attach must pass them on or it would go
    // on with the former ones.
    cities_->Attach(places, names, areas);
}

// Hands the view over to the engine: DetachView() or the destructor deletes it. Attaching a held
// view again brings it to the top.
int SearchEngine::AttachView(ResultView* view) { return views_->Push(view); }

int SearchEngine::DetachView(ResultView* view) { return views_->Remove(view); }

int SearchEngine::viewCount() const { return views_ ? views_->Count() : 0; }

AreaTable* SearchEngine::GetAreaTable() { return readers_.areas; }

ResultView* SearchEngine::Top() const { return views_ ? views_->Top() : nullptr; }

// Writes to the top view only, and does nothing when there is none.
void SearchEngine::WriteField(int child, const std::u16string& text) {
    ResultView* view = Top();
    if (!view) return;
    // Colours go first because a list row copies them when it is made; set afterwards, they would
    // miss this row.
    view->SetChildColours(child, colours_[0], colours_[1], colours_[2], colours_[3], colours_[4]);
    view->SetChildText(child, text.data(), static_cast<int32_t>(text.size()), nullptr);
}

LinkRef SearchEngine::GetResultPosition(LinkRef* out) {
    if (out) *out = result_;
    return result_;
}

// Gives the percent along the result's link: 50 after a reset, and after SelectResultPlace() the
// chosen entry's value, such as 10 or 90 for a crossing at the link's start or end.
int SearchEngine::GetResultKind() { return resultPercent_; }

// Keeps the result link and the street; ResetStreet() clears those as well.
SearchEngine* SearchEngine::ResetResultKind() {
    resultPercent_ = 50;
    resultSide_ = 3;
    return this;
}

// The links go together with the street record, as they are that street's links. The typed number
// and the list of result places are not touched.
int SearchEngine::ResetStreet() {
    street_ = StreetRecord{};
    streetLinks_.clear();
    result_ = {};
    resultPercent_ = 50;
    resultSide_ = 3;
    return 0;
}

SearchEngine* SearchEngine::ResetCity() {
    cityId_ = -1;
    cityPartChosen_ = false;
    cityText_.clear();
    return this;
}

SearchEngine* SearchEngine::ResetPlace() {
    categoryKey_ = 0xFFFF;
    setB_ = 0;
    placeText_.clear();
    return this;
}

SearchEngine* SearchEngine::ResetPoiSelection() {
    selectedRowId_ = -1;
    return this;
}

// Both arguments are ignored. City, place and point selections are cleared, while the street and
// its result stay.
SearchEngine* SearchEngine::ResetSearch(int, int) {
    ResetCity();
    ResetPlace();
    SearchEngine* result = ResetPoiSelection();
    selectedNearbyRow_ = -1;
    return result;
}

// The number in each name is not the index: flags 1, 4 and 80 sit in slots 0, 1 and 2.
int SearchEngine::RegionFlag1() { return regionFlags_[0]; }
int SearchEngine::RegionFlag4() { return regionFlags_[1]; }
int SearchEngine::RegionFlag80() { return regionFlags_[2]; }

// A coded text wins over the name table; code 0xFFFF, or a code whose text is missing or empty,
// falls through to nameId. The capacity counts UTF-16 units with no terminator, so a coded text of
// 12 units with capacity 5 is cut to 5.
int SearchEngine::GetItemName(uint16_t code, uint32_t nameId, std::u16string* out, int capacity) {
    out->clear();
    if (capacity <= 0) return 0;
    if (code != 0xFFFF) {
        const char* text = GetCodedText(code);
        if (text && *text) {
            *out = Utf8ToUtf16String(text);
            if (static_cast<int>(out->size()) > capacity) out->resize(static_cast<size_t>(capacity));
            return static_cast<int>(out->size());
        }
    }
    if (!readers_.names) return 0;
    return readers_.names->ReadName(nameId, language_, capacity, out);
}

}  // namespace nav::search
