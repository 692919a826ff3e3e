/*
 * Turns the ids of result rows into address texts of the form road, place, enclosing place, on the
 * thread of an address worker. A start function checks the worker's kind and wraps a reader object
 * in the open, rowText and close callables of its routine. Each row is first resolved to a road
 * link, by a nearest-link search for points of interest and from the record itself for features.
 * FormatLinkAddress then builds the text from that link. A reader that did not open costs the rows
 * its share of the text, or the whole text when the row cannot be located.
 */
#include "nav/search/workers/address_workers.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "nav/mapdb/link_names.h"
#include "nav/mapdb/link_places.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_layer.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_texts.h"
#include "nav/mapdb/road_view.h"
#include "nav/search/feature_table.h"
#include "nav/search/feature_tile_set.h"
#include "nav/search/name_table.h"
#include "nav/search/poi_files.h"

namespace nav::search {

// FormatLinkAddress leaves the bound to FindNamedLink and does not apply kAddressRoadSteps itself,
// so the two constants have to change together.
static_assert(kAddressRoadSteps == kMaxNamedLinkSteps, "the address walk stops where the named-link walk does");

// Only nameCase 1 sets the last flag of FoldRoadName; 0 and values above 1 are treated alike.
void FoldNameCase(uint8_t nameCase, char16_t* text, size_t length, bool allLower) {
    FoldRoadName(text, length, allLower, nameCase == 1);
}

// Answers 0 without touching out when there is no buffer or no capacity.
int FormatRowRoadName(RoadNameLayer& roadNames, uint8_t nameCase, int64_t nameId, char16_t* out, int capacity) {
    if (out == nullptr || capacity <= 0) return 0;
    return GetRoadNameTextKeepCase(nameCase == 1, roadNames, true, true, false, nameId, out, capacity);
}

// px and py count grid units from the origin of the level-0 tile, so the map point is origin + px
// * unit. Answers 0, or -1 with out left unwritten when the roads are closed or no link is found.
int NearestLinkAround(int16_t column, int16_t row, int32_t px, int32_t py, RoadView& roads, LinkRef* out) {
    if (!roads.isOpen()) return -1;
    TileGrid grid(0);
    grid.SetTile(column, row);
    const MapPoint p{grid.originX + px * grid.unit, grid.originY + py * grid.unit};
    LinkRef found;
    if (NearestLinkToPoint(roads, p, NearestTie::kLaterTile, &found) != 0) return -1;
    *out = LinkRef{found.column, found.row, found.index()};
    return 0;
}

// Writes the text without a terminator and answers its length, so out needs room for
// kAddressTextUnits units and the caller must use the length. A result of 0 means that neither a
// road name nor a place name was found.
int FormatLinkAddress(LinkPlaceLayer& linkPlaces, PlaceTable& places, NameTable& names, LinkNameLayer& linkNames,
                      RoadView& roads, RoadNameLayer& roadNames, const LinkRef& link, uint8_t language,
                      uint8_t nameCase, char16_t* out) {
    // FindNamedLink bounds the walk along an unnamed road: a ring of
    // unnamed pieces would otherwise hold the thread, which looks at its
    // state only between rows.
    LinkRef current = link;
    // When the link itself has no name, current may end up on another link of the road. The place
    // lookup below uses current too, so road name and places come from the same link.
    const int count = FindNamedLink(linkNames, roads, link, &current);

    std::u16string text;
    if (count > 0) {
        const int64_t id = GetLinkNameId(linkNames, current, count, true);
        char16_t road[kAddressRowUnits];
        const int n = FormatRowRoadName(roadNames, nameCase, id, road, kAddressRowUnits);
        text.assign(road, static_cast<size_t>(std::clamp(n, 0, kAddressTextUnits)));
    }

    // Both stay -1 when the tile cannot be loaded; the place loop then does not run and the
    // address is the road name alone.
    int32_t first = -1, second = -1;
    if (linkPlaces.LoadTile(current) == 0) linkPlaces.GetPlaces(current.index(), &first, &second);
    // The direction bit of the link word picks which of the link's two places starts the chain.
    int32_t place = (current.word & kDirEndToStart) != 0 ? first : second;
    // A damaged table whose parents form a cycle ends after its place
    // count.
    bool skip = false;
    // Climbs from the place through its parents, adding names from the innermost outwards, until a
    // negative parent ends the chain.
    for (uint32_t step = 0; place >= 0 && places.isOpen() && step <= places.placeCount(); ++step) {
        const int32_t parent = places.GetParent(place);
        const int32_t v = places.GetValue32(place);
        // A failed read leaves 0, which counts as bit 0x40 clear, so the place is passed over
        // unless skip is set.
        uint16_t flags = 0;
        places.GetValue16(v, &flags);
        uint8_t placeByte = 0;
        places.GetByte(places.GetIndirect(v), &placeByte);
        // A place needs bit 0x40 to be named, except right after one dropped for bit 0x10, whose
        // parent stands in for it. Example: A has both bits, B and C have neither, and each is the
        // parent of the one before. A is dropped and sets skip, B is named despite its clear 0x40
        // and resets skip, and C is passed over.
        if (!skip && (flags & 0x40) == 0) {
            place = parent;
            continue;
        }
        if ((placeByte & 0x10) != 0) {
            skip = true;
            place = parent;
            continue;
        }
        skip = false;
        std::u16string name;
        // A place whose name cannot be read adds nothing, not even a separator, and the climb goes
        // on with its parent.
        if (v >= 0 && names.ReadName(static_cast<uint32_t>(v), language, kAddressRowUnits, &name) > 0) {
            const size_t separator = text.empty() ? 0 : 2;
            // A place goes in only while at least one of its characters
            // fits after the separator.
            if (text.size() + separator < static_cast<size_t>(kAddressTextUnits)) {
                if (separator != 0) text += u", ";
                // Measured after the separator went in; the check above leaves at least 1 here.
                // With kAddressTextUnits - 3 units in text, one character of the name still fits;
                // with kAddressTextUnits - 2 the place is left out.
                const size_t room = static_cast<size_t>(kAddressTextUnits) - text.size();
                text.append(name, 0, std::min(room, name.size()));
            }
        }
        place = parent;
    }

    std::copy(text.begin(), text.end(), out);
    return static_cast<int>(text.size());
}

namespace {

// The readers every address thread opens on its own.
struct AddressRoadReaders {
    RoadView roads;
    TileIndex tileIndex;
    LinkNameLayer linkNames;
    LinkPlaceLayer linkPlaces;
    PlaceTable places;
    NameTable names;
    RoadNameLayer roadNames;
    // Also read by FeatureAddressRows, which opens its tile set on the same tileIndex.
    bool indexOpen = false;

    // The tile index comes first because the link name and link place layers are opened on it.
    void Open(MapDb* db) {
        // Each reader that fails stays closed; its lookups then fail and
        // the rows lose what it would have given.
        roads.Open(db);
        indexOpen = tileIndex.Open(db) == 0;
        if (indexOpen) {
            linkNames.Open(&tileIndex, db);
            linkPlaces.Open(&tileIndex, db, 1);
        }
        places.Open(db);
        names.Open(db);
        roadNames.Open(db);
    }
    // Closes in the reverse order of Open, so the layers that hold a pointer to tileIndex are
    // closed before it.
    void Close() {
        roadNames.Close();
        names.Close();
        places.Close();
        linkPlaces.Close();
        linkNames.Close();
        tileIndex.Close();
        indexOpen = false;
        roads.Close();
    }
    int Address(const LinkRef& link, const AddressWorkerParams& p, char16_t* text) {
        if (!roads.isOpen()) return 0;
        return FormatLinkAddress(linkPlaces, places, names, linkNames, roads, roadNames, link, p.nameLanguage,
                                 p.nameCase, text);
    }
};

// The POI thread's readers: the road readers and the POI file of extra
// file 0, whose tiles are numbered from the set's own corner.
class PoiAddressRows final {
public:
    explicit PoiAddressRows(const AddressWorkerParams& params) : params_(params) {}

    void Open() {
        MapDb* db = params_.mapDb;
        if (db == nullptr) return;
        road_.Open(db);
        db->GetExtraFileOffset(0, &offsetX_, &offsetY_);
        // Each step needs the one before; if one fails, file_ stays closed and Row answers 0 for
        // every id.
        if (index_.Open(db, 0) == 0 && tiles_.Open(&index_, db, 0) == 0) file_.Open(db, 0, &tiles_);
    }
    int32_t Row(int32_t id, char16_t* text) {
        if (id < 0 || !file_.isOpen()) return 0;
        int16_t tx = 0, ty = 0, px = 0, py = 0;
        if (file_.GetPosition(static_cast<uint32_t>(id), &tx, &ty, &px, &py) != 0) return 0;
        LinkRef link;
        // The file's tile numbers are shifted to the map's by the set's offset: with offsetX_ 100,
        // tile 3 of the set is column 103 of the map. Without the shift the search would look
        // around the wrong place.
        if (NearestLinkAround(static_cast<int16_t>(tx + offsetX_), static_cast<int16_t>(ty + offsetY_), px, py,
                              road_.roads, &link) != 0) {
            return 0;
        }
        return road_.Address(link, params_, text);
    }
    void Close() {
        file_.Close();
        tiles_.Close();
        index_.Close();
        road_.Close();
    }

private:
    // Refers to the worker's own copy, which StartAddresses fills only after this object is built,
    // so the constructor must not read its fields.
    const AddressWorkerParams& params_;
    AddressRoadReaders road_;
    int32_t offsetX_ = 0, offsetY_ = 0;
    PoiTileIndex index_;
    PoiTileReader tiles_;
    PoiFile file_;
};

// The category and feature threads' readers: the road readers and the
// feature table of the worker's feature type, whose records name their
// road link.
class FeatureAddressRows final {
public:
    explicit FeatureAddressRows(const AddressWorkerParams& params) : params_(params) {}

    void Open() {
        MapDb* db = params_.mapDb;
        if (db == nullptr) return;
        road_.Open(db);
        // For these two kinds the byte is the feature type, and the tile set and the table must be
        // opened with the same one.
        const int type = params_.setBOrFilterKind;
        if (road_.indexOpen && tiles_.Open(db, &road_.tileIndex, type) == 0) {
            features_.Open(db, &tiles_, type);
        }
    }
    // Needs no nearest-link search: the record gives tile and link word, and the word is passed on
    // unchanged.
    int32_t Row(int32_t id, char16_t* text) {
        if (id < 0 || !features_.isOpen()) return 0;
        int16_t tx = 0, ty = 0;
        uint16_t link = 0;
        if (features_.GetPosition(static_cast<uint32_t>(id), &tx, &ty, &link) != 0) return 0;
        return road_.Address(LinkRef{tx, ty, link}, params_, text);
    }
    void Close() {
        features_.Close();
        tiles_.Close();
        road_.Close();
    }

private:
    const AddressWorkerParams& params_;
    AddressRoadReaders road_;
    FeatureTileSet tiles_;
    FeatureTable features_;
};

// Starts the worker on a thread object that lives as long as the routine
// (its callables share it); the parameters it reads are the worker's own
// copy, which stays put while the thread runs.
template <typename Thread>
int32_t StartAddressOn(SearchWorker* worker, AddressWorkerParams params) {
    // The three callables share ownership, so the readers live until the last of them is
    // destroyed, also when the start fails.
    auto thread = std::make_shared<Thread>(worker->addressParams());
    AddressRoutine routine;
    routine.open = [thread] { thread->Open(); };
    routine.rowText = [thread](int32_t id, char16_t* text) { return thread->Row(id, text); };
    routine.close = [thread] { thread->Close(); };
    return worker->StartAddresses(std::move(params), std::move(routine));
}

}  // namespace

// Answers -1 for a null worker or one of another kind, before any reader object is made; otherwise
// the result of StartAddresses.
int32_t StartPoiAddressThread(SearchWorker* worker, AddressWorkerParams params) {
    if (worker == nullptr || worker->kind() != WorkerKind::kPoiAddress) return -1;
    return StartAddressOn<PoiAddressRows>(worker, std::move(params));
}

int32_t StartCategoryAddressThread(SearchWorker* worker, AddressWorkerParams params) {
    if (worker == nullptr || worker->kind() != WorkerKind::kCategoryAddress) return -1;
    return StartAddressOn<FeatureAddressRows>(worker, std::move(params));
}

int32_t StartFeatureAddressThread(SearchWorker* worker, AddressWorkerParams params) {
    if (worker == nullptr || worker->kind() != WorkerKind::kFeatureAddress) return -1;
    return StartAddressOn<FeatureAddressRows>(worker, std::move(params));
}

// Picks the start function by the worker's kind, for callers that do not tell the kinds apart;
// list kinds are refused with -1.
int32_t StartAddressThread(SearchWorker* worker, AddressWorkerParams params) {
    if (worker == nullptr) return -1;
    switch (worker->kind()) {
        case WorkerKind::kPoiAddress:
            return StartPoiAddressThread(worker, std::move(params));
        case WorkerKind::kCategoryAddress:
            return StartCategoryAddressThread(worker, std::move(params));
        case WorkerKind::kFeatureAddress:
            return StartFeatureAddressThread(worker, std::move(params));
        default:
            return -1;
    }
}

}  // namespace nav::search
