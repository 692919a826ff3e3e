// The region step: the start region from the recent-search store, the
// region list, the type-ahead region input with its flags, picking a
// region, and showing the region's most recent city.
#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "nav/core/bit_set.h"
#include "nav/mapdb/link_places.h"
#include "nav/mapdb/road_texts.h"
#include "nav/search/area_table.h"
#include "nav/search/category_index.h"
#include "nav/search/code_page.h"
#include "nav/search/engine/city_lister.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/fold.h"
#include "nav/search/highlight.h"
#include "nav/search/name_index.h"
#include "nav/search/name_table.h"
#include "nav/search/postcode_table.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/userdata/recent_searches.h"

namespace nav::search {
namespace {

// Country codes with flag images of their own (frames 0 and 1).
constexpr uint16_t kFlagFrameUs = 840;
constexpr uint16_t kFlagFrameCa = 124;
// Postcode region flags copied into the engine.
constexpr uint8_t kPostcodeRegion = 0x01;
// Entry k masks the flags for regionFlags_[k] in SetRegion, so the order matters and regionFlags_
// must not outgrow this array. Flags of 0x05 set the first two and leave the third zero.
constexpr uint8_t kRegionFlagBits[3] = {0x01, 0x04, 0x80};
// A map region code whose maps start in region 20 when nothing is stored.
constexpr uint8_t kNorthAmericaStart = 20;
constexpr int kMaxAbbreviation = 5;
constexpr int kMaxPostcodeText = 128;
// The place byte's level bits: 0 for a top place.
constexpr uint8_t kLevelBits = 0x07;

// Only code is lower-cased, so want has to be passed in lower case: "NA" matches "na", but nothing
// matches a want of "NA". The cast keeps bytes above 0x7F from reaching tolower as negative
// values.
bool RegionCodeIs(std::string_view code, std::string_view want) {
    if (code.size() != want.size()) return false;
    for (size_t i = 0; i < code.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(code[i])) != want[i]) return false;
    }
    return true;
}

// The stored region, else where a POI or last search starts: the
// caller's default in area mode 0, otherwise region 20 on maps of region
// code "na" and region 0 on the others.
uint8_t StoredOrStartRegion(uint8_t stored, int areaMode, std::string_view code, uint8_t defaultRegion) {
    if (stored != SearchEngine::kNoRegion) return stored;
    if (areaMode == 0) return defaultRegion;
    return RegionCodeIs(code, "na") ? kNorthAmericaStart : 0;
}

}  // namespace

// A missing or closed area table reads as mode 0. In mode 0 regions are rows of the area table,
// otherwise they are countries of the place table.
int SearchEngine::AreaMode() const {
    return readers_.areas && readers_.areas->isOpen() ? readers_.areas->mode() : 0;
}

// The set number for SetOptions. It has to follow the same split as ModeChosen and StoredRegion,
// which read the store's Kind1 values in area mode 0 and its Kind0 values otherwise.
uint8_t SearchEngine::ModeSet() const { return AreaMode() == 0 ? 1 : 0; }

bool SearchEngine::ModeChosen() const {
    if (!store_) return false;
    return (AreaMode() == 0 ? store_->Kind1Flag() : store_->Kind0Flag()) != 0;
}

int SearchEngine::AreaRegionCount() const {
    return readers_.areas && readers_.areas->isOpen() ? readers_.areas->regionCount() : 0;
}

int SearchEngine::PlaceRegionCount() const {
    return readers_.places && readers_.places->isOpen() ? readers_.places->countryCount() : 0;
}

// A stored region that the card does not have (a card of the same region
// code with fewer regions) counts as none.
uint8_t SearchEngine::CheckedRegion(uint8_t region) const {
    // With 12 regions, 11 passes and 12 becomes kNoRegion. Without an open area table the count is
    // 0, so no stored region survives.
    if (region == kNoRegion) return kNoRegion;
    return region < AreaRegionCount() ? region : kNoRegion;
}

uint8_t SearchEngine::StoredRegion() const {
    if (!store_) return kNoRegion;
    // Only the Kind1 region has a separate test for having been set; the Kind0 region relies on
    // the range check alone.
    if (AreaMode() == 0) return store_->Kind1RegionSet() ? CheckedRegion(store_->Kind1Region()) : kNoRegion;
    return CheckedRegion(store_->Kind0Region());
}

// Gives 0 for a region outside the table or without an open table, so callers may pass an
// unchecked region and then see it as one without postcodes.
uint8_t SearchEngine::PostcodeFlags(int region) const {
    PostcodeTable* t = readers_.postcodes;
    if (!t || !t->isOpen() || region < 0 || region >= t->regionCount()) return 0;
    return t->region(region).flags;
}

// Moves the area table and the name pages of the requested sets to the region, or to all regions
// when the kNoRegionChosen bit is set. It leaves region_ alone, so each caller has to keep the two
// in step.
void SearchEngine::SelectRegionIn(uint8_t region, bool setA, bool setB, bool attached) {
    const int r = (region & kNoRegionChosen) ? AreaTable::kAllRegions : region;
    if (readers_.areas && readers_.areas->isOpen()) readers_.areas->SelectRegion(r);
    auto select = [r](const FeatureSet& set) {
        if (set.names && set.names->page()) set.names->page()->SelectRegion(r);
    };
    if (setA) select(readers_.setA);
    if (setB) select(readers_.setB);
    if (attached) select(attachedFeatures_);
}

// The normal way to change region: region_, the postcode flags and both name sets move together,
// while the attached guide keeps its selection. A region with the kNoRegionChosen bit leaves
// regionFlags_ as they were.
int SearchEngine::SetRegion(uint8_t region) {
    region_ = region;
    if (!(region & kNoRegionChosen)) {
        const uint8_t flags = PostcodeFlags(region);
        for (size_t k = 0; k < regionFlags_.size(); ++k) regionFlags_[k] = flags & kRegionFlagBits[k];
    }
    SelectRegionIn(region, true, true, false);
    return region;
}

// Climbs the parent links from the region's own area to its top place. It ends at the first place
// whose level bits are 0, whose byte cannot be read or which has no parent, and returns the place
// reached. A level byte of 0x12 has level 2 and climbs on; 0x10 has level 0 and stops.
int32_t SearchEngine::RegionTopPlace(int region) {
    if (!readers_.areas || !readers_.places) return -1;
    const uint32_t key = readers_.areas->GetAreaKey(region);
    if (key == AreaTable::kNoKey) return -1;
    int32_t place = static_cast<int32_t>(key);
    // The step limit ends the climb even if the parent links form a loop.
    for (uint32_t steps = 0; steps <= readers_.places->placeCount(); ++steps) {
        uint8_t level = 0;
        if (!readers_.places->GetByte(place, &level) || !(level & kLevelBits)) break;
        const int32_t up = readers_.places->GetParent(place);
        if (up < 0) break;
        place = up;
    }
    return place;
}

// Only places below countryCount() have a country code. Other places, including the -1 of
// RegionTopPlace, give 0xFFFF.
uint16_t SearchEngine::CodeOfPlace(int32_t place) {
    if (!readers_.places || place < 0 || place >= readers_.places->countryCount()) return 0xFFFF;
    return readers_.places->CountryCode(place);
}

// Not always region_ itself: in area mode 0 the result is the number of the region's top place,
// which RegionCountryCode then uses as a country number.
int SearchEngine::GetRegion() {
    if (region_ & kNoRegionChosen) return kNoRegion;
    if (AreaMode() != 0) return region_;
    const int32_t top = RegionTopPlace(region_);
    return top < 0 ? kNoRegion : static_cast<uint8_t>(top);
}

uint16_t SearchEngine::RegionCountryCode() {
    const int region = GetRegion();
    return region == kNoRegion ? 0xFFFF : CodeOfPlace(region);
}

// Takes the stored region if a choice was made, else the only country, else the caller's default
// if allowed. Returns 1 when nothing is to be shown, otherwise the result of RestoreRecentCity.
int SearchEngine::SelectStartRegion(bool noDisplay, bool useDefault, uint8_t defaultRegion) {
    const uint8_t set = ModeSet();
    uint8_t region = kNoRegion;
    if (ModeChosen()) {
        region = StoredRegion();
        // The choice was made, but no usable region is stored, so the store is told that none is
        // chosen.
        if ((region & kNoRegionChosen) && store_) store_->SetOptions(set, 1, region);
    } else if (PlaceRegionCount() == 1) {
        region = 0;
        if (store_) store_->SetOptions(set, 0, 0);
    }
    bool none = false;
    if (region & kNoRegionChosen) {
        // The default steps in only when the caller allows it and the store has no Kind1 region. A
        // Kind1 region that is set but failed the range check therefore ends as no region, not as
        // the default.
        if ((store_ && store_->Kind1RegionSet()) || !useDefault) {
            none = true;
        } else {
            region = defaultRegion;
            if (store_) store_->SetOptions(set, 0, defaultRegion);
        }
    }
    if (none) {
        // The flags stay those of the last region.
        region_ = region;
        // Only the area table goes to all regions here; the name pages of both sets keep their
        // selection.
        SelectRegionIn(region, false, false, false);
    } else {
        SetRegion(region);
    }
    return noDisplay ? 1 : RestoreRecentCity(0, false);
}

// Like SelectStartRegion, but for postcode input: the region must carry the postcode flag, or the
// default replaces it. The default itself is not tested. The result is written back to the store,
// and source 1 restores the latest postcode instead of the latest city.
int SearchEngine::SelectRegionOrDefault(uint8_t defaultRegion, bool noDisplay) {
    uint8_t region = kNoRegion;
    if (ModeChosen()) {
        region = StoredRegion();
    } else if (PlaceRegionCount() == 1) {
        region = 0;
    }
    if ((region & kNoRegionChosen) || !(PostcodeFlags(region) & kPostcodeRegion)) region = defaultRegion;
    if (store_) store_->SetOptions(ModeSet(), 0, region);
    SetRegion(region);
    return noDisplay ? 1 : RestoreRecentCity(1, false);
}

// Moves the area table and the attached guide but neither setA nor setB, and leaves regionFlags_
// unchanged. The restore stops after the city, so no street is looked up.
int SearchEngine::SelectPoiStartRegion(uint8_t defaultRegion) {
    const uint8_t region = StoredOrStartRegion(StoredRegion(), AreaMode(), regionCode(), defaultRegion);
    region_ = region;
    SelectRegionIn(region, false, false, true);
    return RestoreRecentCity(0, true);
}

int SearchEngine::RestoreLastSearch(uint8_t defaultRegion, int* noCategory) {
    const uint8_t region = StoredOrStartRegion(StoredRegion(), AreaMode(), regionCode(), defaultRegion);
    if (store_) store_->SetOptions(ModeSet(), region == kNoRegion ? 1 : 0, region);
    region_ = region;
    SelectRegionIn(region, true, true, false);

    uint16_t code = 0xFFFF;
    if (!store_ || !store_->GetCountry(0, &code)) code = 0xFFFF;
    // The stored value packs two things: the top bit selects set B and the low 15 bits are the
    // category key, with 0x7FFF for none. 0x8012 gives set B and key 0x0012, while 0xFFFF counts
    // as nothing stored and gives set A without a category.
    setB_ = code != 0xFFFF && (code & 0x8000) ? 1 : 0;
    categoryKey_ = (code & 0x7FFF) == 0x7FFF ? 0xFFFF : static_cast<uint16_t>(code & 0x7FFF);
    if (categoryKey_ == 0xFFFF) {
        if (noCategory) *noCategory = 1;
    } else {
        if (noCategory) *noCategory = 0;
        if (!setB_) {
            const char* text = GetCategoryText(categoryKey_);
            std::u16string place = Utf8ToUtf16String(text ? text : "");
            CategoryIndex* index = readers_.setA.categories;
            if (index) {
                // A category with a parent is shown as its own text followed directly by the
                // parent's in parentheses, such as "Hotel(Lodging)". FindKey can fail with 0xFFFF,
                // which must not go on to GetParentIndex.
                const uint16_t key = index->FindKey(categoryKey_);
                const uint16_t parent = key == 0xFFFF ? 0xFFFF : index->GetParentIndex(key);
                if (parent != 0xFFFF) {
                    const char* parentText = GetCategoryText(index->KeyCode(parent));
                    place += u'(';
                    place += Utf8ToUtf16String(parentText ? parentText : "");
                    place += u')';
                }
            }
            // The cut comes after joining, so a long text can lose its closing parenthesis.
            if (place.size() > static_cast<size_t>(kMaxText)) place.resize(kMaxText);
            placeText_ = std::move(place);
        }
        ShowStreetField();
    }
    // Stopping after the city keeps RestoreRecentStreet from overwriting field 2, which may just
    // have received the category text.
    return RestoreRecentCity(0, true);
}

int SearchEngine::ShowRegionState(int source) { return RestoreRecentCity(source, false); }

int SearchEngine::ShowRecentCity() { return RestoreRecentCity(0, true); }

int SearchEngine::ShowSelectedCity() {
    // A city may have a text without an id. Only when both are absent is there nothing to show.
    if (cityId_ == -1 && cityText_.empty()) return 1;
    WriteField(1, cityText_);
    return RestoreRecentStreet();
}

int SearchEngine::ShowCityField() {
    if (cityId_ == -1 && cityText_.empty()) return 1;
    WriteField(1, cityText_);
    ResetPoiSelection();
    return 1;
}

int SearchEngine::ShowStreetField() {
    WriteField(2, placeText_);
    ResetPoiSelection();
    return 1;
}

// Finds the next stored postcode from entry start that the current region allows, and returns its
// entry index, so a caller can go on from the index plus one. Returns -1 at the end or when an
// entry cannot be read; id and text are written only on success.
int SearchEngine::GetRecentPostcode(int start, int32_t* id, std::u16string* text) {
    PostcodeTable* t = readers_.postcodes;
    if (!store_ || !t || !t->isOpen()) return -1;
    for (int i = std::max(start, 0); i < RecentSearches::kPlaceCount; ++i) {
        uint8_t key = 0;
        int32_t number = -1;
        if (!store_->GetPlaceInfo(i, &key, &number)) return -1;
        if (number < 0) continue;
        const uint32_t n = static_cast<uint32_t>(number);
        for (int r = 0; r < t->regionCount(); ++r) {
            const PostcodeTable::Region& reg = t->region(r);
            // Stored numbers run on across the regions, so each region owns a span starting at
            // before[1]. With before[1] 1000 and a count of 200, number 1050 is local code 50 and
            // 1200 belongs to a later region. Testing the lower bound first keeps the unsigned
            // subtraction from wrapping.
            if (n < reg.before[1] || n - reg.before[1] >= reg.count(1)) continue;
            // The owner is found but is not the chosen region, so the search moves on to the next
            // stored entry.
            if (!(region_ & kNoRegionChosen) && r != region_) break;
            char16_t buf[kMaxPostcodeText] = {};
            // GetCodeText takes a number local to the selected region, so the set has to be
            // selected first.
            if (t->SelectSet(1, r) != 0) break;
            const int len = t->GetCodeText(n - reg.before[1], kMaxPostcodeText, buf);
            if (len <= 0) break;
            *id = number;
            text->assign(buf, static_cast<size_t>(len));
            return i;
        }
    }
    return -1;
}

// Source 1 restores a postcode, any other source a city. Returns 1 when no city is found or it has
// no id, 2 when stopping after the city, otherwise the result of RestoreRecentStreet. When nothing
// is found, the old city text and field 1 are not cleared.
int SearchEngine::RestoreRecentCity(int source, bool stopAfterCity) {
    uint8_t kind = 0;
    int32_t id = -1;
    std::u16string text;
    if (source == 1) {
        if (GetRecentPostcode(0, &id, &text) < 0) {
            cityId_ = -1;
            ResetStreet();
            return 1;
        }
        kind = 1;
    } else {
        CityLister::RecentCity recent;
        const bool noRegion = (region_ & kNoRegionChosen) != 0;
        // The mask strips the marker bit, since noRegion already says whether a region is chosen.
        if (cities_->GetRecentCity(false, 0, noRegion, region_ & 0x7F, -1, &recent) < 0) {
            cityId_ = -1;
            ResetStreet();
            return 1;
        }
        kind = recent.kind;
        id = recent.id;
        text = recent.name + recent.qualifier;
    }
    cityKind_ = kind;
    cityPartChosen_ = false;
    cityId_ = id;
    if (source != 1 && (region_ & kNoRegionChosen) && id != -1) {
        uint8_t r = kNoRegion;
        cities_->GetCityRegion(static_cast<uint32_t>(id), &r);
        // Remembers the city's region while keeping the marker bit, so the rest of the engine
        // still sees no chosen region and SelectRegionIn still selects all.
        region_ = r | kNoRegionChosen;
    }
    cityText_ = std::move(text);
    WriteField(1, cityText_);
    if (stopAfterCity) return 2;
    if (id == -1) {
        ResetStreet();
        return 1;
    }
    return RestoreRecentStreet();
}

// Restores the stored street of the current city, so cityKind_ and cityId_ must be set first.
// Returns 2 with an empty street field when there is none, otherwise the result of
// RestoreStreetDetail.
int SearchEngine::RestoreRecentStreet() {
    ResultView* view = Top();
    if (view) view->SetChildColours(2, colours_[0], colours_[1], colours_[2], colours_[3], colours_[4]);
    RecentItemKey key;
    bool found = false;
    // Takes the first of up to three entries. If that street turns out unusable, the later entries
    // are not tried.
    for (int i = 0; i < 3 && store_ && !found; ++i) found = store_->GetEntry(cityKind_, cityId_, i, &key);
    // A stored street the map no longer has is dropped.
    if (found && key.itemId >= 0 && StreetIndexOfName(key.itemId) >= 0) {
        StreetRecord record;
        record.nameId = key.itemId;
        record.partFlag = key.itemByte1;
        record.areaType = key.itemByte2;
        record.areaId = key.itemValue;
        const std::u16string name = RoadName(key.itemId, false, StreetRecord::kMaxText);
        // The name is clipped to the record's fixed buffer, and nameLength must match the clipped
        // length.
        const size_t n = std::min(name.size(), static_cast<size_t>(StreetRecord::kMaxText));
        std::copy_n(name.begin(), n, record.name);
        record.nameLength = static_cast<uint8_t>(n);
        if (record.partFlag != 0) record.SetSecondName(StreetAreaText(record.areaType, record.areaId));
        // street_ has to be in place before the calls below, which get no street passed to them.
        // If no links are collected, the street is dropped again at the end.
        street_ = record;
        CityHasStreets();
        if (CollectStreetLinks() == 0) {
            std::u16string text;
            GetStreetText(&text);
            WriteField(2, text);
            return RestoreStreetDetail();
        }
    }
    ResetStreet();
    WriteField(2, std::u16string());
    return 2;
}

// Mode 0 puts the typed text in front as a row of its own; mode 1 in area mode 0 keeps only
// regions with the postcode flag.
void SearchEngine::ListRegions(int mode, const char16_t* text, int length) {
    const int areaMode = AreaMode();
    // The limit of 255 keeps each region number within the byte that RegionRow and rowMap_ hold.
    const int count = std::min(areaMode == 0 ? AreaRegionCount() : PlaceRegionCount(), 255);
    regionRows_.clear();
    if (mode == 0) {
        RegionRow typed;
        typed.name.assign(text ? text : u"", text ? static_cast<size_t>(std::clamp(length, 0, kMaxText)) : 0);
        regionRows_.push_back(std::move(typed));
    }
    for (int r = 0; r < count; ++r) {
        if (areaMode == 0 && mode == 1 && !(PostcodeFlags(r) & kPostcodeRegion)) continue;
        const int32_t place = areaMode == 0 ? RegionTopPlace(r) : r;
        RegionRow row;
        row.index = static_cast<uint8_t>(r);
        row.code = CodeOfPlace(place);
        GetItemName(row.code, static_cast<uint32_t>(place), &row.name, kMaxText);
        regionRows_.push_back(std::move(row));
    }
    // Sorting starts behind the typed row, so that row stays first. Only strictly greater names
    // are swapped, so equal names keep the order of the card.
    const size_t from = mode == 0 ? 1 : 0;
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (size_t j = from; j + 1 < regionRows_.size(); ++j) {
            if (CompareFolded(regionRows_[j].name, regionRows_[j + 1].name) > 0) {
                std::swap(regionRows_[j], regionRows_[j + 1]);
                swapped = true;
            }
        }
    }
    // Cleared before the view is tested, so without a view no earlier row can still be picked.
    // From here on each row written to the view needs exactly one entry in rowMap_, as PickRow
    // looks rows up by position.
    rowMap_.clear();
    ResultView* view = Top();
    if (!view) return;
    view->ClearList(0);
    view->SetRedraw(0, false);
    view->SetChildColours(0, colours_[0], colours_[1], colours_[2], colours_[3], colours_[4]);
    for (const RegionRow& row : regionRows_) {
        view->SetChildText(0, row.name.data(), static_cast<int32_t>(row.name.size()), nullptr);
        rowMap_.push_back(row.index);
    }
    view->SetRedraw(0, true);
}

int SearchEngine::PickRow(int row, uint8_t set) {
    // The map covers the rows written last, and nothing beyond them.
    if (row < 0 || static_cast<size_t>(row) >= rowMap_.size()) return -1;
    const uint8_t b = rowMap_[static_cast<size_t>(row)];
    const uint8_t stored = StoredRegion();
    if (store_) {
        const bool none = (b & kNoRegionChosen) != 0;
        // Picking a row without a region records that none is chosen but passes on the region
        // stored before, so the pick does not replace it.
        store_->SetOptions(set, none ? 1 : 0, none ? stored : b);
    }
    return SetRegion(b);
}

// The set is fixed here and in PickRegionInputRow, not taken from ModeSet, so it does not depend
// on the area mode.
int SearchEngine::PickRegion(int row) { return PickRow(row, 1); }

int SearchEngine::PickRegionInputRow(int row) { return PickRow(row, 0); }

// Builds the rows for all regions without filtering by the text. ContinueRegionInput and
// SetRegionInput can therefore reuse them for each new text.
void SearchEngine::BuildInputRows(const char16_t* text, int length) {
    regionRows_.clear();
    if (typedRow_) {
        RegionRow typed;
        typed.name.assign(text ? text : u"", text ? static_cast<size_t>(std::clamp(length, 0, kMaxText)) : 0);
        regionRows_.push_back(std::move(typed));
    }
    NameTable* names = readers_.names;
    // The count is 0 unless the area table is open, so the loop may use readers_.areas without a
    // test.
    const int count = std::min(AreaRegionCount(), 255);
    // The rows with their class-0 names, which order them.
    std::vector<std::pair<std::u16string, RegionRow>> rows;
    for (int k = 0; k < count; ++k) {
        RegionRow row;
        row.index = static_cast<uint8_t>(k);
        const uint32_t key = readers_.areas->GetAreaKey(k);
        if (names && key != AreaTable::kNoKey) {
            names->ReadVariantText(key, 0, language_, kMaxText, &row.name, nullptr, &row.nameFirst);
            names->ReadVariantText(key, 1, language_, kMaxAbbreviation, &row.abbreviation, nullptr, nullptr);
        }
        // The order must come from the bare name, so it is copied before the abbreviation is
        // added.
        std::u16string plain = row.name;
        // The 3 counts the space and the two brackets: a name of 10 and an abbreviation of 2 need
        // 15 characters. An abbreviation that does not fit is left out whole, not cut.
        if (!row.abbreviation.empty() &&
            row.name.size() + row.abbreviation.size() + 3 <= static_cast<size_t>(kMaxText)) {
            row.name += u" [";
            row.name += row.abbreviation;
            row.name += u']';
        }
        row.code = CodeOfPlace(RegionTopPlace(k));
        rows.emplace_back(std::move(plain), std::move(row));
    }
    // The typed-text walk stops at the first row sorting after the text, so
    // the rows go in name order. A card whose name texts are stored in
    // name order gives the same order by text position; other cards keep
    // their texts in the order of their sources.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        const int c = CompareFolded(a.first, b.first);
        return c != 0 ? c < 0 : a.second.nameFirst < b.second.nameFirst;
    });
    for (auto& r : rows) regionRows_.push_back(std::move(r.second));
}

// With build false the rows of an earlier call are reused. The list is first written as if nothing
// were typed, even when a text is given. imageSet_ must be set before writing, because
// WriteRegionRow reads it.
void SearchEngine::BeginRegionInput(bool typedRow, bool build, const char16_t* text, int length,
                                    int32_t imageSet) {
    typedRow_ = typedRow;
    if (build) BuildInputRows(text, length);
    imageSet_ = imageSet;
    WriteInputList(0, kShortRows, u"");
}

void SearchEngine::ContinueRegionInput(const char16_t* text, int length) {
    // One more than the rows, because the recent region can stand on top and also appear at its
    // own place: 51 rows may take 52 lines.
    WriteInputList(1, static_cast<int>(regionRows_.size()) + 1,
                   std::u16string_view(text ? text : u"", text ? static_cast<size_t>(std::max(length, 0)) : 0));
}

void SearchEngine::SetRegionInput(int, const char16_t* text, int length) {
    WriteInputList(0, kShortRows,
                   std::u16string_view(text ? text : u"", text ? static_cast<size_t>(std::max(length, 0)) : 0));
}

// Appends one row to the view and its region to rowMap_; writing through here keeps the two
// aligned. The new row is the last one, so images and highlight go to the row count minus one.
void SearchEngine::WriteRegionRow(ResultView* view, int child, const RegionRow& row, std::u16string_view typed) {
    view->SetChildText(child, row.name.data(), static_cast<int32_t>(row.name.size()), nullptr);
    const int32_t r = view->GetRowCount(child) - 1;
    if (row.code == kFlagFrameUs) view->SetRowImages(child, r, imageSet_, 0);
    if (row.code == kFlagFrameCa) view->SetRowImages(child, r, imageSet_, 1);
    if (!typed.empty()) {
        BitSet mask;
        HighlightTypedText(typed, row.name, &mask);
        view->SetRowHighlight(child, r, mask);
    }
    rowMap_.push_back(row.index);
}

// Without a typed text it lists the recent region, then all rows. With one it lists a row whose
// abbreviation matches, then the rows from the first name that begins with the text. At most count
// rows are written.
void SearchEngine::WriteInputList(int child, int count, std::u16string_view typed) {
    rowMap_.clear();
    ResultView* view = Top();
    if (!view) return;
    view->ClearList(child);
    view->SetRedraw(child, false);
    int written = 0;
    size_t skip = regionRows_.size();  // the row shown first, not listed again
    size_t start = 0;
    bool walk = false;
    if (typed.empty()) {
        const uint8_t s = store_ ? CheckedRegion(store_->Kind0Region()) : kNoRegion;
        if (s != kNoRegion && written < count) {
            RegionRow recent;
            recent.index = s;
            for (const RegionRow& r : regionRows_) {
                // The code is taken over from the built rows, so the recent row gets the same flag
                // image.
                if (r.index == s) recent.code = r.code;
            }
            if (readers_.names) readers_.names->ReadName(readers_.areas->GetAreaKey(s), language_, kMaxText, &recent.name);
            if (!recent.name.empty()) FoldRoadName(recent.name.data(), recent.name.size(), false);
            // The recent region gets colours of its own; the normal ones are set again before the
            // main list.
            view->SetChildColours(child, colours_[1], colours_[1], colours_[1], colours_[3], colours_[4]);
            WriteRegionRow(view, child, recent, u"");
            ++written;
        }
    } else {
        // A typed text never matches the typed row.
        start = typedRow_ ? 1 : 0;
        walk = true;
        // Two characters may be an abbreviation: "TX" puts Texas first, although its name does not
        // begin with "TX".
        if (typed.size() == 2) {
            for (size_t j = start; j < regionRows_.size(); ++j) {
                const RegionRow& r = regionRows_[j];
                if (!r.abbreviation.empty() && CompareFolded(r.abbreviation, typed) == 0) {
                    if (written < count) {
                        view->SetChildColours(child, colours_[0], colours_[1], colours_[2], colours_[3],
                                              colours_[4]);
                        WriteRegionRow(view, child, r, typed);
                        ++written;
                    }
                    // Set even when the row was not written, so the walk below never lists this
                    // region a second time.
                    skip = j;
                    break;
                }
            }
        }
    }
    view->SetChildColours(child, colours_[0], colours_[1], colours_[2], colours_[3], colours_[4]);
    bool matched = !walk;
    for (size_t j = start; j < regionRows_.size() && written < count; ++j) {
        const RegionRow& r = regionRows_[j];
        if (!matched) {
            // The rows are in name order, so a text sorting before a row cannot match a later one
            // and the walk ends. For "Mi", Maine is passed over and Michigan matches.
            const int c = CompareFoldedPrefix(typed, r.name);
            if (c < 0) break;
            if (c > 0) continue;
            // Only the first match is tested. The rows after it follow in name order up to count,
            // whether or not they begin with the text, so the list runs on past the matches.
            matched = true;
        }
        if (j == skip) continue;
        WriteRegionRow(view, child, r, typed);
        ++written;
    }
    view->SetRedraw(child, true);
}

}  // namespace nav::search
