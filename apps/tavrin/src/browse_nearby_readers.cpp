/*
 * Adapts the map's feature and POI tables to the reader interfaces of the nearby search. After
 * Open, LoadTileAt picks the tile that the item, entry and first-record calls then read; the
 * numbers found there lead on to placements, names and full records. The interfaces use signed
 * numbers where the tables use unsigned ones, so a negative number is refused before it is cast,
 * and a failure comes back as -1, 255, an empty text or false.
 */
#include "browse_nearby_readers.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>

#include "nav/mapdb/map_db.h"

namespace nav::app {

namespace {

// Feature type 0: the map's own searchable points.
constexpr int kBrowseFeatureType = 0;
// The POI set the set pages mount.
constexpr int kBrowsePoiExtra = 0;

// A text kept up to its first zero, at most `limit` units.
template <size_t N>
std::u16string BrowseText(const std::array<char16_t, N>& text, size_t limit = N) {
    // The limit can be a length read from a record, so it is capped at the array: with N 4 and
    // limit 9 only four units are searched. A text without a zero is kept up to that cap.
    const size_t room = std::min(limit, N);
    const auto end = std::find(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(room), u'\0');
    return std::u16string(text.begin(), end);
}

}  // namespace

// ---- Feature type 0 ----

int BrowseFeatureReader::Open(MapDb* db) {
    if (db == nullptr) return -1;
    // The order matters: the tile set is given the index and the table is given the tile set, so
    // each must be open before the next. The first nonzero result ends the chain and is returned.
    if (const int e = index_.Open(db); e != 0) return e;
    if (const int e = tiles_.Open(db, &index_, kBrowseFeatureType); e != 0) return e;
    return table_.Open(db, &tiles_, kBrowseFeatureType);
}

int BrowseFeatureReader::LoadTileAt(int16_t column, int16_t row) {
    return tiles_.LoadTileAt(column, row) == 0 ? 0 : -1;
}

int BrowseFeatureReader::GetItemPoint(uint16_t item, uint32_t j, int32_t* x, int32_t* y) {
    int16_t px = 0, py = 0;
    // The tile set fills 16-bit values, so they pass through locals and are widened; on failure
    // the caller's x and y stay untouched.
    if (tiles_.GetItemPoint(item, j, &px, &py) != 0) return -1;
    *x = px;
    *y = py;
    return 0;
}

int32_t BrowseFeatureReader::GetPlacementCount(int32_t record) {
    if (record < 0) return -1;
    return table_.GetPlacementCount(static_cast<uint32_t>(record));
}

// The caller's array holds the record's placement count; a damaged table
// never writes more than that.
int BrowseFeatureReader::GetPlacements(int32_t record, int32_t* out) {
    if (record < 0) return -1;
    const uint32_t a = static_cast<uint32_t>(record);
    const int count = table_.GetPlacementCount(a);
    // The table writes into a local array of the largest size, because the caller's array has room
    // for just the record's own count. With a count of 2 and 5 placements read, 2 are copied out.
    std::array<uint32_t, search::FeatureTable::kMaxPlacements> all{};
    const int n = table_.GetPlacements(a, all.data());
    // A count of zero is reported as -1, the same as a read error.
    if (n < 0 || count <= 0) return -1;
    const int kept = std::min(n, count);
    for (int k = 0; k < kept; ++k) {
        const uint32_t p = all[static_cast<size_t>(k)];
        // A number above 2147483647 does not fit the signed result and becomes -1, which
        // GetEntryName and ReadRecord refuse as an entry.
        out[k] = p > uint32_t{std::numeric_limits<int32_t>::max()} ? -1 : static_cast<int32_t>(p);
    }
    return kept;
}

uint8_t BrowseFeatureReader::GetPlacementTag(int32_t record, int32_t n) {
    if (record < 0) return 255;
    const int tag = table_.GetPlacementTag(static_cast<uint32_t>(record), n, nullptr);
    // 255 stands for no tag, so a stored tag of 255 cannot be told apart from a failure.
    return tag < 0 || tag > 255 ? uint8_t{255} : static_cast<uint8_t>(tag);
}

int32_t BrowseFeatureReader::GetPlacementRef(int32_t record, int32_t n) {
    uint32_t first = 0;
    // The table's lookups report success as 1, unlike the Open and LoadTileAt calls, where 0 is
    // success.
    if (record < 0 || table_.GetPlacement(static_cast<uint32_t>(record), n, &first) != 1) return -1;
    return static_cast<int32_t>(first);
}

std::u16string BrowseFeatureReader::GetEntryName(int32_t entry) {
    if (entry < 0) return {};
    std::array<char16_t, 256> name{};
    int length = 0;
    if (table_.GetEntryName(static_cast<uint32_t>(entry), &length, name.data(), nullptr, nullptr) != 1) return {};
    // The reported length is held to 0..255, inside the 256-unit array: 300 gives 255 units and a
    // negative length gives an empty text.
    return std::u16string(name.data(), static_cast<size_t>(std::clamp(length, 0, 255)));
}

bool BrowseFeatureReader::ReadRecord(int32_t entry, NearbyFeatureRecord* out) {
    if (entry < 0) return false;
    uint32_t feature = 0;
    int placement = 0, entryClass = 0;
    // An entry is resolved in two steps: first to its feature and placement, then to the record of
    // that pair. The entry class is fetched along with them but not passed on.
    if (table_.GetEntry(static_cast<uint32_t>(entry), &feature, &placement, &entryClass) != 1) return false;
    search::FeatureRecord rec;
    if (table_.ReadRecord(feature, placement, &rec) != 1) return false;
    *out = NearbyFeatureRecord{};
    out->tileX = rec.tileX;
    out->tileY = rec.tileY;
    out->pointX = rec.pointX;
    out->pointY = rec.pointY;
    out->link = LinkRef{rec.tileX, rec.tileY, rec.link};
    out->side = rec.side;
    // These texts are cut by their stored length and not at a zero; the cap keeps a length larger
    // than the array from reading past its end.
    out->code.assign(rec.code.data(), std::min<size_t>(rec.codeLength, rec.code.size()));
    out->phone.assign(rec.phone.data(), std::min<size_t>(rec.phoneLength, rec.phone.size()));
    out->name.assign(rec.name.data(), std::min<size_t>(rec.nameLength, rec.name.size()));
    return true;
}

// ---- The POI index ----

int BrowsePoiReader::Open(MapDb* db) {
    if (db == nullptr) return -1;
    if (const int e = index_.Open(db, kBrowsePoiExtra); e != 0) return e;
    if (const int e = tiles_.Open(&index_, db, kBrowsePoiExtra); e != 0) return e;
    if (const int e = file_.Open(db, kBrowsePoiExtra, &tiles_); e != 0) return e;
    // Set last, so that after a failed first Open the pointer is still null and GetTileOffset
    // answers 0, 0.
    db_ = db;
    return 0;
}

void BrowsePoiReader::GetTileOffset(int32_t* column, int32_t* row) {
    *column = 0;
    *row = 0;
    if (db_ != nullptr) db_->GetExtraFileOffset(kBrowsePoiExtra, column, row);
}

int BrowsePoiReader::LoadTileAt(int16_t column, int16_t row) {
    return tiles_.LoadTileAt(column, row) == 0 ? 0 : -1;
}

uint16_t BrowsePoiReader::EntryCount() {
    // A larger count is held at 65535 instead of wrapping; a plain cast would turn 65536 into 0.
    return static_cast<uint16_t>(std::min<uint32_t>(tiles_.entryCount(), std::numeric_limits<uint16_t>::max()));
}

int32_t BrowsePoiReader::FirstPoi() {
    const uint32_t first = tiles_.firstRecord();
    // The no-record mark and a number too large for the signed result both come back as -1.
    if (first == search::kPoiNoRecord || first > uint32_t{std::numeric_limits<int32_t>::max()}) return -1;
    return static_cast<int32_t>(first);
}

int BrowsePoiReader::GetEntry(uint16_t i, int32_t* x, int32_t* y) {
    int16_t px = 0, py = 0;
    if (tiles_.GetEntry(i, &px, &py) != 0) return -1;
    *x = px;
    *y = py;
    return 0;
}

int32_t BrowsePoiReader::GetNameOffset(int32_t poi) {
    uint32_t offset = 0;
    if (poi < 0 || file_.GetNameOffset(static_cast<uint32_t>(poi), &offset) != 1) return -1;
    return static_cast<int32_t>(offset);
}

std::u16string BrowsePoiReader::GetName(int32_t poi) {
    if (poi < 0) return {};
    // One unit longer than the longest name and filled with zeros, so a zero remains after a name
    // of full length.
    std::array<char16_t, search::kPoiNameMax + 1> name{};
    uint8_t length = 0;
    if (file_.GetNameRef(static_cast<uint32_t>(poi), &length, std::span<char16_t>(name)) != 1) return {};
    return BrowseText(name, std::min<size_t>(length, search::kPoiNameMax));
}

bool BrowsePoiReader::ReadRecord(int32_t poi, NearbyPoiRecord* out) {
    if (poi < 0) return false;
    search::PoiRecord rec;
    if (file_.ReadRecord(static_cast<uint32_t>(poi), &rec) != 1) return false;
    *out = NearbyPoiRecord{};
    out->tileX = rec.x;
    out->tileY = rec.y;
    out->pointX = rec.pointX;
    out->pointY = rec.pointY;
    // Each text has its own stored length, and BrowseText also stops at an earlier zero.
    for (size_t t = 0; t < out->texts.size(); ++t) out->texts[t] = BrowseText(rec.texts[t], rec.textLength[t]);
    out->name = BrowseText(rec.name, std::min<size_t>(rec.nameLength, search::kPoiNameMax));
    return true;
}

std::unique_ptr<NearbyFeatureReader> OpenBrowseFeatures(MapDb* db) {
    auto r = std::make_unique<BrowseFeatureReader>();
    // On failure the reader is destroyed on return, together with whatever part of it had opened.
    if (r->Open(db) != 0) return nullptr;
    return r;
}

std::unique_ptr<NearbyPoiReader> OpenBrowsePois(MapDb* db) {
    auto r = std::make_unique<BrowsePoiReader>();
    if (r->Open(db) != 0) return nullptr;
    return r;
}

}  // namespace nav::app
