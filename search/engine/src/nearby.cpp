// The nearby searches: the one pass of up to `capacity` points inside a
// radius, the stepped search of the name screens (two rows, then pages of
// 25 narrowed by a typed name), the nearby worker, the guide's nearby
// variant, and the road text of a feature's link.
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "nav/mapdb/link_names.h"
#include "nav/mapdb/link_places.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_layer.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_texts.h"
#include "nav/mapdb/road_view.h"
#include "nav/search/category_index.h"
#include "nav/search/code_page.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/feature_table.h"
#include "nav/search/feature_tile_set.h"
#include "nav/search/highlight.h"
#include "nav/search/name_index.h"
#include "nav/search/name_table.h"
#include "nav/search/poi_files.h"
#include "nav/search/workers/list_workers.h"
#include "nav/text/text.h"

namespace nav::search {
namespace {

// Radius steps of the stepped search, in kilometres or miles.
constexpr int32_t kNearbyFirstStep = 10;
// The radius grows 10, 20, 30, 40, 50 and then stops. A nearbyRadiusReached_ above this value
// means that the last ring has been walked, so a further page returns at once.
constexpr int32_t kNearbyLastStep = 50;
// Rows of a page of the paged search; a target this large reports no
// more rows.
constexpr int32_t kNearbyPageRows = 25;
// Targets grow by 25 a page, so page 20 asks for 500 rows and is the last page: it returns false
// even when it fills up.
constexpr int32_t kNearbyNoMoreTarget = 500;
// Parents followed from a link's place (a damaged chain ends here).
constexpr int kNearbyPlaceSteps = 64;
// Bits of a place's byte and of its name entry's 16-bit value.
constexpr uint8_t kNearbyPlaceSkipped = 0x10;
constexpr uint16_t kNearbyPlaceNamed = 0x40;

// Without a tile index the range is a value-initialised one, so callers can pass the result on
// without a check of their own.
NearbyTileRange RangeOfTiles(const FeatureTileSet* tiles) {
    if (tiles == nullptr || tiles->tileIndex() == nullptr) return {};
    const TileBounds b = tiles->tileIndex()->GetBounds();
    return NearbyTileRange{b.minColumn, b.minRow, b.maxColumn, b.maxRow};
}

// Sets the class to 0 before the read, so a failed read gives an empty text and a class that adds
// no second name. The length is clamped to 255 because the buffer holds 256 units.
std::u16string EntryNameText(FeatureTable& features, uint32_t entry, int* entryClass) {
    std::array<char16_t, 256> name{};
    int length = 0, language = 0;
    *entryClass = 0;
    if (features.GetEntryName(entry, &length, name.data(), &language, entryClass) != 1) return {};
    return std::u16string(name.data(), static_cast<size_t>(std::clamp(length, 0, 255)));
}

// The guide's tile scan: every placement of a point inside the annulus
// that passes the name filter, is of class 0 or 1 and whose feature passes
// the attribute filter; rows by placement reference alone (tile and cell
// 0), so a reference is listed once, at its nearest point.
void ScanFilteredTile(FeatureSet& set, const std::vector<uint16_t>& keys, NearbyNameFilter* nameFilter,
                      const AttributeFilter& filter, const NearbyFrame& frame, int32_t x, int32_t y, int capacity,
                      NearbyAnnulus* annulus, std::vector<NearbyRow>* rows) {
    FeatureTileSet& tiles = *set.tiles;
    FeatureTable& features = *set.features;
    // A tile that does not load or has no block adds no rows, and the walk goes on with the next
    // tile.
    if (tiles.LoadTileAt(x, y) != 0 || !tiles.hasBlock()) return;
    // Map position of the tile's cell 0, 0. The points of the tile are offsets from it, so it is
    // worked out once for the whole tile.
    const MapPoint origin = NearbyFrame::CellPoint(x, y, 0, 0);
    auto visitItem = [&](uint32_t k) {
        const uint32_t first = tiles.ItemFirstPoint(k);
        for (uint32_t j = 0; j < tiles.ItemPointCount(k); ++j) {
            int16_t px = 0, py = 0;
            if (tiles.GetPoint(first + j, &px, &py) != 0) continue;
            const double d = frame.Distance(origin.x + px, origin.y + py);
            // Read again for every point, because a row inserted from an earlier point may have
            // pulled the outer radius in. Both edges belong to the annulus, so a point at exactly
            // the inner or the outer distance is kept.
            if (d < annulus->inner || d > annulus->outer) continue;
            // Features are numbered in step with the tile's points: with firstFeature 500, an
            // item's first point 20 and j = 3, the feature is 523.
            const uint32_t a = tiles.firstFeature() + first + j;
            const int c = features.GetPlacementCount(a);
            for (int n = 0; n < c; ++n) {
                const int64_t entry = features.GetPlacementIndex(a, n);
                if (entry < 0) continue;
                // With a filter set but no name or category reader an entry cannot be tested, and
                // it is left out rather than listed unfiltered.
                if (nameFilter != nullptr && (set.names == nullptr || set.categories == nullptr ||
                                              !nameFilter->Passes(static_cast<uint32_t>(entry), *set.names, features,
                                                                  *set.categories, CategoryIndex::kNone))) {
                    continue;
                }
                int language = 0;
                const int tag = features.GetPlacementTag(a, n, &language);
                // Tags 2, 3 and 255 are passed over here, ahead of the attribute filter, so that
                // the filter is not asked about placements which are dropped anyway.
                if (tag == 2 || tag == 3 || tag == 255) continue;
                if (!PassesAttributeFilter(features, filter, a)) continue;
                uint32_t ref = 0;
                if (features.GetPlacement(a, n, &ref) != 1) continue;
                NearbyRow row;
                row.id = static_cast<int32_t>(entry);
                row.item = static_cast<int32_t>(a);
                row.nameRef = static_cast<int32_t>(ref);
                row.distance = d;
                InsertNearbyRow(rows, row, capacity, {});
                // Once the list is full, a point beyond its last row cannot enter it. If capacity
                // is 10 and the tenth row lies at 800 m, later points are tested against 800 m
                // instead of the full radius. A capacity of 0 or less leaves the radius alone.
                if (capacity > 0 && static_cast<int>(rows->size()) >= capacity) annulus->outer = rows->back().distance;
            }
        }
    };
    // With category keys, just the items in the keys' ranges are looked up in the tile; without
    // keys or without a category index, the tile's whole item list is walked.
    if (!keys.empty() && set.categories != nullptr) {
        for (uint16_t key : keys) {
            uint16_t count = 0, first = 0;
            if (set.categories->GetItemRange(key, &count, &first) != 0) continue;
            for (uint32_t i = 0; i < count; ++i) {
                // The range is numbered over the category index while visitItem needs a position
                // within this tile, so each number is translated first. A tile that lacks the item
                // answers kNoItem.
                const uint16_t k = tiles.FindItem(static_cast<uint16_t>(first + i));
                if (k != FeatureTileSet::kNoItem) visitItem(k);
            }
        }
    } else {
        for (uint32_t k = 0; k < tiles.itemCount(); ++k) visitItem(k);
    }
}

// Gate for the scans, which use both readers without asking again: the two pointers are tested
// before isOpen() is called on them.
bool HasFeatureReaders(const FeatureSet& set) {
    return set.features != nullptr && set.tiles != nullptr && set.features->isOpen() && set.tiles->isOpen();
}

// The scan of a feature set's tiles for the selected category: item 0
// stays out of set A, whose points there are not listed nearby.
FeatureTileScan ScanOfSet(const FeatureSet& set, const std::vector<uint16_t>* categoryKeys, uint16_t categoryCode,
                          bool setB, int capacity) {
    FeatureTileScan scan;
    scan.tiles = set.tiles;
    scan.features = set.features;
    scan.categories = set.categories;
    scan.names = set.names;
    scan.categoryKeys = categoryKeys;
    scan.categoryCode = categoryCode;
    scan.skipCodeZero = !setB;
    scan.capacity = capacity;
    return scan;
}

}  // namespace

// ---- Shared state ------------------------------------------------------------

void SearchEngine::PrepareNearby() {
    // Builds what a search needs from the active set: category keys, name filter and the range of
    // the tile marks. These belong to one set and one category, so a change of either needs this
    // call again before the next stepped search. It does not remove listed rows.
    const FeatureSet& set = ActiveSet();
    nearbyCategoryKeys_.clear();
    if (set.categories != nullptr && set.categories->isOpen()) {
        nearbyCategoryKeys_ = NearbyCategoryKeys(*set.categories, categoryKey_);
    }
    if (set.names != nullptr && set.names->isOpen()) {
        nearbyFilter_.Prepare(*set.names);
    } else {
        nearbyFilter_.Reset();
    }
    // The marks of finished tiles must cover the same tile range that SearchNearbyInSteps walks,
    // and both take it from RangeOfTiles of the active set.
    nearbyTilesDone_.SetRange(RangeOfTiles(set.tiles));
    nearbyPrepared_ = true;
}

// Rows and tile marks are dropped together. If marks outlived the rows, the next walk would pass
// over tiles whose points are no longer listed. Category keys, the typed text and nearbyPrepared_
// stay, so a new search can follow without PrepareNearby.
void SearchEngine::ClearNearbyList() {
    nearbyRows_.clear();
    nearbyRows_.shrink_to_fit();
    selectedNearbyRow_ = -1;
    nearbyFilter_.Clear();
    nearbyTilesDone_.ClearAll();
}

void SearchEngine::SetNearbyFilterText(std::u16string_view text) {
    if (text != nearbyFilterText_) {
        // Regions marked for another text would pass the wrong entries.
        nearbyFilter_.Clear();
        nearbyFilterText_.assign(text);
    }
    // Runs for an unchanged text too: PrepareNearby and CancelNearby can reset the filter while
    // nearbyFilterText_ keeps its value, and the filter would then be left without its letters.
    nearbyFilter_.SetText(SearchLetters(text));
}

// ---- Writing rows ------------------------------------------------------------

void SearchEngine::WriteNearbyRows(int child, bool clear, bool miles, std::u16string_view typed, int roadMode,
                                   bool images) {
    // Writes nearbyRows_ into a child list, either from the start or as a continuation. A negative
    // roadMode writes no road text; otherwise it is the mode handed to GetRoadTextOfLink.
    ResultView* view = Top();
    FeatureTable* features = nearbyTable_;
    if (view == nullptr) return;
    int32_t start = 0;
    if (clear) {
        view->ClearList(child);
    } else {
        // When appending, the number of rows already in the list is taken as the index of the next
        // entry of nearbyRows_. Shown rows must therefore keep their positions in the vector
        // between two pages.
        start = view->GetRowCount(child);
    }
    // Redrawing is off while rows are added and goes on again after the loop. An early return
    // placed between the two calls would leave the list frozen.
    view->SetRedraw(child, false);
    view->SetChildColours(child, colours_[0], colours_[1], colours_[2], colours_[3], colours_[4]);
    CategoryIndex* categories = ActiveSet().categories;
    for (size_t i = static_cast<size_t>(std::max(start, 0)); i < nearbyRows_.size() && features != nullptr; ++i) {
        const NearbyRow& row = nearbyRows_[i];
        const std::string label = FormatDistanceLabel(row.distance, miles);
        int entryClass = 0;
        std::u16string text = EntryNameText(*features, static_cast<uint32_t>(row.id), &entryClass);
        // For entry classes 1 and 2 the feature's first name is added in brackets, giving "entry
        // (first name)".
        if (entryClass == 1 || entryClass == 2) {
            std::array<char16_t, 256> first{};
            int length = 0;
            // The 3 stands for the space and the two brackets. A text of 240 units takes a name of
            // 12, which makes 255; a name of 13 is left out whole rather than cut.
            if (features->GetName(static_cast<uint32_t>(row.item), 0, &length, first.data()) == 1 &&
                static_cast<int>(text.size()) + length + 3 <= 255) {
                text += u" (";
                text.append(first.data(), static_cast<size_t>(std::clamp(length, 0, 255)));
                text += u')';
            }
        }
        view->SetChildText(child, text.c_str(), static_cast<int32_t>(text.size()), nullptr);
        // SetChildText has just appended the row, so its number is the count less one. The label,
        // marks, images and road text below all go to that row.
        const int32_t r = view->GetRowCount(child) - 1;
        view->SetRowData(child, r, label.c_str());
        if (!typed.empty()) {
            BitSet marks;
            // The marks are worked out on the finished text, so they cover the bracketed name as
            // well and their positions match what is shown.
            HighlightTypedText(typed, text, &marks);
            view->SetRowHighlight(child, r, marks);
        }
        if (images && categories != nullptr && categories->isOpen()) {
            // The code value 0xFFFF means no icon and is handed on as -1; the row icon set by the
            // search is still shown.
            const uint16_t icon = categories->GetCodeValue(features->ReadCode(static_cast<uint32_t>(row.item)));
            view->SetRowImages(child, r, nearbyRowIcon_, icon == 0xFFFF ? -1 : icon);
        }
        if (roadMode >= 0) {
            int16_t tileX = 0, tileY = 0;
            uint16_t link = 0;
            if (features->GetPosition(static_cast<uint32_t>(row.item), &tileX, &tileY, &link) == 0) {
                // Just the index bits of the link word are passed on, so direction bits stored
                // with the feature do not take part in choosing the side.
                const std::u16string road =
                    GetRoadTextOfLink(roadMode, LinkRef{tileX, tileY, static_cast<uint16_t>(link & kLinkIndexMask)});
                if (!road.empty()) view->SetRowSubText(child, r, road.c_str(), static_cast<int32_t>(road.size()));
            }
        }
    }
    view->SetRedraw(child, true);
}

// Counterpart of WriteNearbyRows for the points of the POI file: names come from that file and not
// from a feature table, and the list is rewritten from the start.
void SearchEngine::WritePoiNearbyRows(int child, bool miles, std::u16string_view typed) {
    ResultView* view = Top();
    if (view == nullptr) return;
    view->ClearList(child);
    view->SetRedraw(child, false);
    view->SetChildColours(child, colours_[0], colours_[1], colours_[2], colours_[3], colours_[4]);
    for (const NearbyRow& row : nearbyRows_) {
        std::array<char16_t, kPoiNameMax + 1> name{};
        uint8_t stored = 0;
        if (poi_.file == nullptr || poi_.file->GetNameRef(static_cast<uint32_t>(row.item), &stored, name) != 1) {
            continue;
        }
        // The buffer is zero-filled and one unit longer than the longest name, so the length can
        // be taken up to the first zero.
        const size_t length = std::u16string_view(name.data()).size();
        // Folds the buffer in place before it is shown and marked, so the highlight is matched
        // against the text the list displays.
        FoldRoadName(name.data(), length, false);
        view->SetChildText(child, name.data(), static_cast<int32_t>(length), nullptr);
        const int32_t r = view->GetRowCount(child) - 1;
        view->SetRowData(child, r, FormatDistanceLabel(row.distance, miles).c_str());
        if (!typed.empty()) {
            BitSet marks;
            HighlightTypedText(typed, std::u16string_view(name.data(), length), &marks);
            view->SetRowHighlight(child, r, marks);
        }
    }
    view->SetRedraw(child, true);
}

// ---- The stepped search --------------------------------------------------------

bool SearchEngine::SearchNearbyInSteps(bool paged, bool miles, MapPoint centre, CentreTile tile) {
    // Walks rings of growing radius until the target number of rows is reached, keeping rows,
    // radius and tile marks in members so that a later page can go on. A paged call does not reset
    // the radius or the page: the caller sets both for a first page. The result tells whether
    // there are more rows than the page keeps.
    if (!paged) {
        nearbyRadiusReached_ = kNearbyFirstStep;
        nearbyPage_ = 1;
        nearbyTargetCount_ = 2;
    } else {
        // The target counts the rows of the whole list, not those of one page: page 3 aims at 75
        // rows.
        nearbyTargetCount_ = nearbyPage_ * kNearbyPageRows;
    }
    // An earlier page has already walked the last ring, so no further rows can come.
    if (nearbyRadiusReached_ > kNearbyLastStep) return false;
    const FeatureSet& set = ActiveSet();
    if (!HasFeatureReaders(set)) return false;
    // Row ids are entry numbers of this table, so it is remembered for writing the rows and for
    // GetNearbyPosition.
    nearbyTable_ = set.features;
    const NearbyFrame frame = NearbyFrame::At(centre);
    const NearbyTileRange range = RangeOfTiles(set.tiles);
    FeatureTileScan scan = ScanOfSet(set, &nearbyCategoryKeys_, categoryKey_, setB_ != 0, nearbyTargetCount_);
    scan.nameFilter = &nearbyFilter_;
    // From the second page on, the list already holds rows of earlier pages, and tiles may be read
    // again whose points are among them.
    scan.skipListed = nearbyPage_ > 1;
    scan.done = &nearbyTilesDone_;
    // The annulus is new in each call, while the radius reached is a member. A page that resumes
    // at 30 does not take over the inner radius of the previous call; the tile marks and
    // skipListed carry the earlier progress instead.
    NearbyAnnulus annulus;
    for (;;) {
        annulus.outer = NearbyRadiusMetres(nearbyRadiusReached_, miles);
        SpiralScanResumable(frame, tile, range, annulus, &nearbyTilesDone_, [&](int32_t x, int32_t y) {
            return ScanFeatureTile(scan, frame, x, y, &annulus, &nearbyRows_);
        });
        // Leaves before the radius is raised, so the next page resumes in this same ring, which
        // may still have unread tiles.
        if (static_cast<int32_t>(nearbyRows_.size()) >= nearbyTargetCount_) break;
        // The finished outer radius becomes the inner one, and this has to happen before the step
        // is added. After 10 the next ring runs from 10 to 20; with the two lines swapped it would
        // start at 20 and the points between would be lost.
        annulus.inner = NearbyRadiusMetres(nearbyRadiusReached_, miles);
        nearbyRadiusReached_ += kNearbyFirstStep;
        if (nearbyRadiusReached_ > kNearbyLastStep) break;
    }
    // A false result keeps the full list, since no later page would show a row held back. This
    // covers the two-row search, a list short of its target, an exhausted radius and the last
    // page.
    if (!paged || static_cast<int32_t>(nearbyRows_.size()) < nearbyTargetCount_ ||
        nearbyRadiusReached_ > kNearbyLastStep || nearbyTargetCount_ >= kNearbyNoMoreTarget) {
        return false;
    }
    // The last row stands for the rows beyond this page: shown with the
    // next one, whose walk must read its tile again.
    const NearbyRow last = nearbyRows_.back();
    // With exactly 25 rows found, page 1 keeps 24. Page 2 aims at 50 and keeps 49, so it adds 25
    // rows, the held one among them if it is still among the nearest.
    nearbyRows_.pop_back();
    nearbyTilesDone_.Clear(last.tileX, last.tileY);
    return true;
}

// ---- Slots -------------------------------------------------------------------

int SearchEngine::SearchNearby(int source, int32_t rowIcon, int capacity, int radius, bool miles, MapPoint centre,
                               CentreTile tile, const char16_t* text, int length, uint32_t target,
                               uint32_t messageType) {
    // The text is cut to kMaxText and a negative length counts as 0; a null text gives an empty
    // view. The view points into the caller's buffer and is used during this call.
    const std::u16string_view typed =
        text != nullptr ? std::u16string_view(text, static_cast<size_t>(std::clamp(length, 0, kMaxText)))
                        : std::u16string_view();
    const NearbyFrame frame = NearbyFrame::At(centre);
    // A single ring from the centre to the full radius: this search has no steps, and a full list
    // pulls the outer edge in instead.
    NearbyAnnulus annulus{0.0, NearbyRadiusMetres(radius, miles)};
    nearbyRowIcon_ = rowIcon;
    std::vector<int32_t> items;
    if (source == 1) {
        ClearNearbyList();
        // POI rows have no entry in a feature table. With the table cleared, GetNearbyPosition
        // answers -1 for them instead of reading an unrelated entry.
        nearbyTable_ = nullptr;
        if (poi_.tiles != nullptr && poi_.file != nullptr && poi_.tiles->tileIndex() != nullptr &&
            readers_.db != nullptr) {
            int32_t offsetX = 0, offsetY = 0;
            readers_.db->GetExtraFileOffset(0, &offsetX, &offsetY);
            // Starts as an empty range, with the maximum below the minimum, until the tile index
            // fills it in.
            int16_t xmin = 0, ymin = 0, xmax = -1, ymax = -1;
            poi_.tiles->tileIndex()->GetRange(&xmin, &ymin, &xmax, &ymax);
            // The file numbers its tiles on its own, and the offset moves them into the map's
            // numbering that the walk uses. With an offset of 100, file columns 3 to 8 become 103
            // to 108. ScanPoiTile gets the offsets as well, to find the tile in the file.
            const NearbyTileRange range{xmin + offsetX, ymin + offsetY, xmax + offsetX, ymax + offsetY};
            SpiralScan(frame, tile, range, annulus, [&](int32_t x, int32_t y) {
                return ScanPoiTile(*poi_.tiles, *poi_.file, offsetX, offsetY, frame, x, y, capacity, &annulus,
                                   &nearbyRows_);
            });
        }
        WritePoiNearbyRows(0, miles, typed);
        // Items are collected in row order, so the worker's ids line up with nearbyRows_.
        for (const NearbyRow& r : nearbyRows_) items.push_back(r.item);
        if (!items.empty()) StartAddressWorker(WorkerKind::kPoiAddress, std::move(items), target, messageType);
        return static_cast<int>(nearbyRows_.size());
    }

    PrepareNearby();
    ClearNearbyList();
    nearbyPage_ = 1;
    const FeatureSet& set = ActiveSet();
    nearbyTable_ = set.features;
    if (HasFeatureReaders(set)) {
        // No name filter is set on this scan: the typed text marks letters in the rows but does
        // not narrow the list.
        const FeatureTileScan scan = ScanOfSet(set, &nearbyCategoryKeys_, categoryKey_, setB_ != 0, capacity);
        SpiralScan(frame, tile, RangeOfTiles(set.tiles), annulus, [&](int32_t x, int32_t y) {
            return ScanFeatureTile(scan, frame, x, y, &annulus, &nearbyRows_);
        });
    }
    // Road mode -1 leaves the sub texts empty here; an address worker is started for the rows
    // below.
    WriteNearbyRows(0, true, miles, typed, -1, true);
    for (const NearbyRow& r : nearbyRows_) items.push_back(r.item);
    if (!items.empty()) StartAddressWorker(WorkerKind::kFeatureAddress, std::move(items), target, messageType);
    return static_cast<int>(nearbyRows_.size());
}

// A row outside the list is refused with -1, and the earlier selection stays in force.
int SearchEngine::SelectNearbyRow(int row) {
    if (row < 0 || row >= static_cast<int>(nearbyRows_.size())) return -1;
    selectedNearbyRow_ = row;
    return 0;
}

// Follows the selected row from its entry number to feature and placement, and reads the record
// from there. Returns 0 on success and -1 when nothing valid is selected.
int SearchEngine::GetNearbyPosition(FeatureRecord* out) {
    // The upper bound is tested again although SelectNearbyRow checked it, because a later page
    // can take the last row off the list without resetting the selection.
    if (out == nullptr || nearbyTable_ == nullptr || selectedNearbyRow_ < 0 ||
        selectedNearbyRow_ >= static_cast<int>(nearbyRows_.size())) {
        return -1;
    }
    const NearbyRow& row = nearbyRows_[static_cast<size_t>(selectedNearbyRow_)];
    uint32_t feature = 0;
    int placement = 0, entryClass = 0;
    if (nearbyTable_->GetEntry(static_cast<uint32_t>(row.id), &feature, &placement, &entryClass) != 1) return -1;
    return nearbyTable_->ReadRecord(feature, placement, out) == 1 ? 0 : -1;
}

int SearchEngine::GetNearbyCount() { return static_cast<int>(nearbyRows_.size()); }

void SearchEngine::CancelNearby() {
    // Cancels the job in hand but keeps the worker, unlike StopNearbyWorker, so that a later typed
    // name can still be posted to it.
    if (nearbyWorker_ && nearbyWorker_->IsBusy()) nearbyWorker_->Cancel();
    nearbyCategoryKeys_.clear();
    ClearNearbyList();
    nearbyFilter_.Reset();
    // Makes the next SearchNearbyMore or SearchNearbyByName prepare keys, filter and tile marks
    // again, all of which have just been dropped.
    nearbyPrepared_ = false;
}

// Fills child 0 with the two-row list for a new centre. The result of the stepped search is
// ignored because an unpaged search has no further page and returns false.
void SearchEngine::SearchNearbyAt(int32_t rowIcon, bool miles, MapPoint centre, CentreTile tile) {
    nearbyRowIcon_ = rowIcon;
    PrepareNearby();
    ClearNearbyList();
    SetNearbyFilterText({});
    SearchNearbyInSteps(false, miles, centre, tile);
    WriteNearbyRows(0, true, miles, {}, 1, true);
}

int SearchEngine::SearchNearbyMore(bool continued, bool miles, MapPoint centre, CentreTile tile, const char16_t* text,
                                   int length, const char* moreText) {
    const std::u16string_view typed =
        text != nullptr ? std::u16string_view(text, static_cast<size_t>(std::clamp(length, 0, kMaxText)))
                        : std::u16string_view();
    // A search that starts here has the sets nobody prepared yet.
    if (!nearbyPrepared_) PrepareNearby();
    if (!continued) {
        ClearNearbyList();
        nearbyPage_ = 1;
        // A paged search takes the radius as it finds it, so a new list has to begin at the first
        // step here; otherwise it would go on from where the last search ended.
        nearbyRadiusReached_ = kNearbyFirstStep;
    } else if (nearbyPage_ < 0xFF) {
        ++nearbyPage_;
    }
    // Comes after the list is cleared and before the walk, which tests entries against these
    // letters. The caller passes the text on continued pages too; a different one there would
    // narrow just the added rows.
    SetNearbyFilterText(typed);
    const bool more = SearchNearbyInSteps(true, miles, centre, tile);
    WriteNearbyRows(1, !continued, miles, typed, 1, true);
    if (ResultView* view = Top()) {
        // Written after the rows, so that the text for more results follows them. The mark flag is
        // set on each call and goes back to 0 on the last page.
        if (more && moreText != nullptr) view->SetChildTextUtf8(1, moreText, nullptr);
        view->SetListMarkFlag(1, more ? 1 : 0);
    }
    return more ? 1 : 0;
}

void SearchEngine::SearchNearbyByName(bool miles, MapPoint centre, CentreTile tile, const char16_t* text, int length,
                                      uint32_t target, uint32_t messageType) {
    if (!nearbyPrepared_) PrepareNearby();
    ClearNearbyList();
    const int n = text != nullptr ? std::clamp(length, 0, kMaxText) : 0;
    if (n > 0) {
        // A typed name is searched on the worker thread, which gets the target and message type
        // with the request. The call returns at once with nearbyRows_ empty; without a worker
        // nothing is posted.
        if (nearbyWorker_) nearbyWorker_->PostListRequest(kShortRows, n, text, target, messageType);
        return;
    }
    SetNearbyFilterText({});
    SearchNearbyInSteps(false, miles, centre, tile);
    WriteNearbyRows(0, true, miles, {}, 1, true);
}

// Turns a page of entry ids into rows with distances from the centre and writes them to child 0.
// Ids that are negative, have no entry or have no position are skipped, so fewer rows than ids may
// result.
void SearchEngine::ShowNearbyPage(const ListPage& page, bool miles, MapPoint centre, const char16_t* text,
                                  int length) {
    const std::u16string_view typed =
        text != nullptr ? std::u16string_view(text, static_cast<size_t>(std::clamp(length, 0, kMaxText)))
                        : std::u16string_view();
    nearbyRows_.clear();
    selectedNearbyRow_ = -1;
    const FeatureSet& set = ActiveSet();
    nearbyTable_ = set.features;
    if (set.features == nullptr || !set.features->isOpen()) return;
    const NearbyFrame frame = NearbyFrame::At(centre);
    for (int32_t id : page.ids) {
        if (id < 0) continue;
        uint32_t feature = 0;
        int placement = 0, entryClass = 0;
        if (set.features->GetEntry(static_cast<uint32_t>(id), &feature, &placement, &entryClass) != 1) continue;
        int16_t tileX = 0, tileY = 0, cellX = 0, cellY = 0;
        if (set.features->GetTilePosition(feature, &tileX, &tileY, &cellX, &cellY) != 0) continue;
        uint32_t ref = 0;
        set.features->GetPlacement(feature, placement, &ref);
        // Tile and cell are joined into one map point, the form in which the frame measures
        // distances.
        const MapPoint p = NearbyFrame::CellPoint(tileX, tileY, cellX, cellY);
        NearbyRow row{id, static_cast<int32_t>(feature), static_cast<int32_t>(ref), tileX, tileY, cellX, cellY,
                      frame.Distance(p.x, p.y)};
        InsertNearbyRow(&nearbyRows_, row, kShortRows, NearbyInsertRules{false, false});
        // The entry's region decides the language of its name.
        const int region = nearbyFilter_.RegionOf(static_cast<uint32_t>(id));
        if (region >= 0 && set.names != nullptr && set.names->page() != nullptr) set.names->page()->SelectRegion(region);
    }
    WriteNearbyRows(0, true, miles, typed, 1, true);
}

int SearchEngine::StartNearbyWorker(bool miles, MapPoint centre, CentreTile tile) {
    // The old worker ends before a new one is built, so two nearby threads do not run side by
    // side.
    StopNearbyWorker();
    auto worker = std::make_unique<SearchWorker>(WorkerKind::kNearby);
    ListWorkerParams params;
    params.mapDb = readers_.db;
    // Set, category, units and centre are copied at the start. Later changes to these members do
    // not reach the running thread; it has to be started again to take them over.
    params.setB = setB_;
    params.categoryKey = categoryKey_;
    params.miles = miles ? 1 : 0;
    params.centreX = centre.x;
    params.centreY = centre.y;
    params.centreTileX = tile.x;
    params.centreTileY = tile.y;
    for (size_t k = 0; k < 4; ++k) params.numbering[k] = categoryNumbering_[k];
    // The worker is stored once its thread runs. On failure nearbyWorker_ stays empty, so
    // IsNearbyWorkerBusy answers false and SearchNearbyByName posts nothing.
    if (StartNearbySearchThread(worker.get(), params) != 0) return -1;
    nearbyWorker_ = std::move(worker);
    return 0;
}

bool SearchEngine::IsNearbyWorkerBusy() { return nearbyWorker_ && nearbyWorker_->IsBusy(); }

int SearchEngine::StopNearbyWorker() {
    if (!nearbyWorker_) return 0;
    // Stop() comes before the object is destroyed. Returns 0 also when there was no worker, so
    // StartNearbyWorker can call it unconditionally.
    nearbyWorker_->Stop();
    nearbyWorker_.reset();
    return 0;
}

void SearchEngine::SearchCategoryNearby(int capacity, int radius, bool miles, MapPoint centre, CentreTile tile,
                                        const AttributeFilter& filter, const char16_t* text, int length, uint32_t,
                                        uint32_t) {
    nearbyRows_.clear();
    selectedNearbyRow_ = -1;
    // Kept as a member because StartAddressWorker reads the filter's kind for the category address
    // worker.
    filter_ = filter;
    // The guide works on the attached features and not on the active set the other nearby searches
    // use.
    FeatureSet set = attachedFeatures_;
    nearbyTable_ = set.features;
    ResultView* view = Top();
    if (!HasFeatureReaders(set)) {
        if (view != nullptr) view->ClearList(0);
        return;
    }
    const std::u16string_view typed =
        text != nullptr ? std::u16string_view(text, static_cast<size_t>(std::clamp(length, 0, kMaxText)))
                        : std::u16string_view();
    // The guide's entries are numbered by its own index: its regions are
    // prepared here, never taken from the sets of another search.
    NearbyNameFilter guideFilter;
    // Stays null when no letters were typed, the names are not open or the filter cannot be
    // prepared. The scan then lists entries whatever their name.
    NearbyNameFilter* nameFilter = nullptr;
    const std::vector<CodedChar> letters = SearchLetters(typed);
    if (!letters.empty() && set.names != nullptr && set.names->isOpen() && guideFilter.Prepare(*set.names)) {
        guideFilter.SetText(letters);
        nameFilter = &guideFilter;
    }
    const NearbyFrame frame = NearbyFrame::At(centre);
    NearbyAnnulus annulus{0.0, NearbyRadiusMetres(radius, miles)};
    SpiralScan(frame, tile, RangeOfTiles(set.tiles), annulus, [&](int32_t x, int32_t y) {
        ScanFilteredTile(set, nearbyCategoryKeys_, nameFilter, filter_, frame, x, y, capacity, &annulus, &nearbyRows_);
        return 0;
    });
    // Road mode 0 gives road and places without brackets, and the rows carry no images.
    WriteNearbyRows(0, true, miles, typed, 0, false);
}

// ---- Road texts ---------------------------------------------------------------

std::u16string SearchEngine::GetRoadTextOfLink(int mode, const LinkRef& link) {
    // Mode 1 gives the road alone in brackets, or nothing when there is no road name. Other modes
    // give the road followed by places from the inside out, such as "road, village, town", and can
    // consist of places alone.
    std::u16string text;
    LinkNameLayer* linkNames = readers_.linkNames;
    if (linkNames == nullptr) return text;
    const LinkRef start{link.column, link.row, static_cast<uint16_t>(link.word & kLinkIndexMask)};
    // Stays the link itself when there is no road reader; otherwise FindNamedLink may answer with
    // a different link that carries the name.
    LinkRef named = start;
    int count = 0;
    if (readers_.roads != nullptr) {
        count = FindNamedLink(*linkNames, *readers_.roads, start, &named);
    } else if (linkNames->LoadTile(start) == 0) {
        count = linkNames->CountNames(start.index());
    }
    if (mode == 1 && count <= 0) return text;
    std::u16string road;
    // The tile is loaded again for the named link, which may lie in another tile than the start.
    if (count > 0 && linkNames->LoadTile(named) == 0) {
        std::vector<LinkName> names(static_cast<size_t>(count));
        const int got = linkNames->GetNames(named.index(), names.data(), count);
        for (int k = 0; k < got; ++k) {
            const LinkName& n = names[static_cast<size_t>(k)];
            // Labels, entries without a name id and kind 1 are passed over; the first name that
            // remains is used.
            if (n.label || n.id == kNoNameId || n.kind == 1) continue;
            road = RoadName(n.id, false, kMaxText);
            break;
        }
    }
    if (mode == 1) {
        if (road.empty()) return text;
        // One unit is reserved for the opening bracket, so the text stays within kMaxText. A road
        // name that fills it completely goes without the closing bracket.
        text = u"(" + road.substr(0, kMaxText - 1);
        if (static_cast<int>(text.size()) < kMaxText) text += u')';
        return text;
    }
    text = road.substr(0, kMaxText - 1);
    LinkPlaceLayer* layer = readers_.linkPlacesA;
    PlaceTable* places = readers_.places;
    if (layer == nullptr || places == nullptr || readers_.names == nullptr || layer->LoadTile(named) != 0) return text;
    int32_t first = -1, second = -1;
    layer->GetPlaces(named.index(), &first, &second);
    // The direction bit of the named link picks which of its two places begins the chain.
    int32_t place = (named.word & kDirEndToStart) != 0 ? first : second;
    bool skipped = false;
    // The parent is fetched in the loop header, so each continue below still moves up one place.
    for (int step = 0; place >= 0 && step < kNearbyPlaceSteps; ++step, place = places->GetParent(place)) {
        const int32_t entry = places->GetValue32(place);
        if (entry < 0) continue;
        uint8_t byte = 0;
        places->GetByte(places->GetIndirect(entry), &byte);
        if ((byte & kNearbyPlaceSkipped) != 0) {
            // Not named itself; the place above is named whatever its flag.
            skipped = true;
            continue;
        }
        const bool named16 = (places->GetValue16(entry, nullptr) & kNearbyPlaceNamed) != 0;
        // A place is written if it is flagged as named or if the place below was skipped. For a
        // skipped quarter under an unflagged town, the quarter sets the mark and the town is
        // written; without the quarter the town would be left out.
        if (!named16 && !skipped) continue;
        skipped = false;
        std::u16string name;
        readers_.names->ReadName(static_cast<uint32_t>(entry), language_, kMaxText, &name);
        if (name.empty()) continue;
        if (!text.empty()) text += u", ";
        // The separator can push the text past the limit, and the subtraction is unsigned. The
        // min() keeps it at 0 then: a text one unit short of the limit grows by two, leaving room
        // for 0 units instead of a huge number.
        const size_t room = static_cast<size_t>(kMaxText - 1) - std::min(text.size(), size_t{kMaxText - 1});
        text += name.substr(0, room);
        if (static_cast<int>(text.size()) >= kMaxText - 1) break;
    }
    return text;
}

}  // namespace nav::search
