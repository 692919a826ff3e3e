// In-memory readers of the nearby search: one feature tile and one POI
// tile of points given in map units of the tile, with names and records.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "nav/screens/map/browse/nearby_objects.h"

namespace nav {

// Map units of a power-of-two fraction of a metre, so distances are exact
// in doubles: 1/1024 m (one unit is about a millimetre) for the edge of the
// radius, 1/256 m elsewhere (60 m still fit a tile's 16-bit points).
inline void Units1024(MapPoint, double m[4]) {
    // The point is ignored, so the scale is the same everywhere and no distance is skewed: with
    // nothing off the diagonal, 25 * 1024 units along either axis measure exactly 25 m.
    m[0] = m[3] = 1.0 / 1024.0;
    m[1] = m[2] = 0;
}
inline void Units256(MapPoint, double m[4]) {
    m[0] = m[3] = 1.0 / 256.0;
    m[1] = m[2] = 0;
}
// The inverse of Units256. East() and North() place their points with it, so their metres hold
// only in a search that is given Units256; a test using Units1024 has to set x or y itself.
constexpr double kUnitsPerMetre = 256.0;

struct FakePoint {
    int32_t x = 0, y = 0;
    // Per placement: class and name reference.
    std::vector<std::pair<uint8_t, int32_t>> placements = {{0, 0}};
    // What the menu and the position page read.
    std::u16string name;
    // FakeFeatures copies code, phone and link into its record and FakePois copies texts, so a
    // value set for the other reader has no effect.
    std::u16string code;
    std::u16string phone;
    LinkRef link;
    std::array<std::u16string, 8> texts;
};

// One tile (column 2, row 3) of items; each item a run of points.
class FakeFeatures final : public NearbyFeatureReader {
public:
    struct Item {
        uint16_t key;
        std::vector<FakePoint> points;
    };
    // The order matters: points are numbered through all items in turn. With firstRecord 100 and
    // two items of three points, the second point of the second item is record 100 + 3 + 1 = 104.
    std::vector<Item> items;
    int16_t column = 2, row = 3;
    uint32_t firstRecord = 100;
    // Counts every request, also those for a tile that is not there.
    int loads = 0;

    int LoadTileAt(int16_t c, int16_t r) override {
        ++loads;
        return c == column && r == row ? 0 : -1;
    }
    uint16_t ItemCount() override { return static_cast<uint16_t>(items.size()); }
    uint16_t ItemKey(uint16_t i) override { return items[i].key; }
    uint16_t FindItem(uint16_t key) override {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].key == key) return static_cast<uint16_t>(i);
        // The value for a key no item has. If two items share a key, the first one is returned.
        return 0xFFFF;
    }
    // Sums the sizes of the items before this one. An item equal to the item count is allowed and
    // gives the total, which PointCount relies on.
    uint32_t ItemFirstPoint(uint16_t item) override {
        uint32_t n = 0;
        for (uint16_t i = 0; i < item; ++i) n += static_cast<uint32_t>(items[i].points.size());
        return n;
    }
    uint32_t PointCount() override { return ItemFirstPoint(static_cast<uint16_t>(items.size())); }
    uint32_t FirstRecord() override { return firstRecord; }
    // Here j counts within the item, not through the tile. On -1 the outputs are left as they
    // were.
    int GetItemPoint(uint16_t item, uint32_t j, int32_t* x, int32_t* y) override {
        if (item >= items.size() || j >= items[item].points.size()) return -1;
        *x = items[item].points[j].x;
        *y = items[item].points[j].y;
        return 0;
    }
    // Finds a point by taking the size of each item off the number until the rest falls inside
    // one. With items of one point each, record 101 leaves 1, passes the first item and becomes
    // point 0 of the second.
    const FakePoint* Record(int32_t record) {
        int32_t r = record - static_cast<int32_t>(firstRecord);
        for (const Item& it : items) {
            // A record below firstRecord gives a negative rest, which ends up here at the first
            // item and yields null.
            if (r < static_cast<int32_t>(it.points.size())) return r >= 0 ? &it.points[static_cast<size_t>(r)] : nullptr;
            r -= static_cast<int32_t>(it.points.size());
        }
        return nullptr;
    }
    // Tells an unknown record (-1) from a known one without placements (0).
    int32_t GetPlacementCount(int32_t record) override {
        const FakePoint* p = Record(record);
        return p ? static_cast<int32_t>(p->placements.size()) : -1;
    }
    int GetPlacements(int32_t record, int32_t* out) override {
        const FakePoint* p = Record(record);
        if (!p || p->placements.empty()) return -1;
        // Dividing an entry by ten must give its record back, so a record can have ten placements
        // at most: an eleventh of record 101 would be 1020, the first of record 102.
        for (size_t k = 0; k < p->placements.size(); ++k)
            out[k] = record * 10 + static_cast<int32_t>(k);
        return 0;
    }
    uint8_t GetPlacementTag(int32_t record, int32_t n) override {
        const FakePoint* p = Record(record);
        return p && n < static_cast<int32_t>(p->placements.size()) ? p->placements[static_cast<size_t>(n)].first : 255;
    }
    // Unlike the tag, this has no fallback value: the record and its placement must exist.
    int32_t GetPlacementRef(int32_t record, int32_t n) override {
        return Record(record)->placements[static_cast<size_t>(n)].second;
    }
    // Placement entries are record * 10 + n.
    std::u16string GetEntryName(int32_t entry) override {
        const FakePoint* p = Record(entry / 10);
        return p ? p->name : std::u16string();
    }
    bool ReadRecord(int32_t entry, NearbyFeatureRecord* out) override {
        const FakePoint* p = Record(entry / 10);
        if (!p) return false;
        out->tileX = column;
        out->tileY = row;
        // Record points are 16 bits wide. Starting from 1000 at 256 units a metre, about 124 m
        // still fit.
        out->pointX = static_cast<int16_t>(p->x);
        out->pointY = static_cast<int16_t>(p->y);
        out->link = p->link;
        out->side = 2;
        out->code = p->code;
        out->phone = p->phone;
        out->name = p->name;
        return true;
    }
};

class FakePois final : public NearbyPoiReader {
public:
    // The set's tile is the main map's tile minus this offset: with (1, -2), tile 2/3 is looked up
    // as 1/5.
    int32_t offsetX = 0, offsetY = 0;
    int16_t column = 2, row = 3;  // in the set's numbering
    // Subtracted from a POI number to index entries, so 501 is the second entry.
    int32_t first = 500;
    std::vector<FakePoint> entries;
    // Every request in order, failed ones included, so a test can check the translated tile or
    // that none was asked for.
    std::vector<std::pair<int, int>> loadsAt;

    void GetTileOffset(int32_t* x, int32_t* y) override {
        *x = offsetX;
        *y = offsetY;
    }
    int LoadTileAt(int16_t c, int16_t r) override {
        loadsAt.emplace_back(c, r);
        return c == column && r == row ? 0 : -1;
    }
    uint16_t EntryCount() override { return static_cast<uint16_t>(entries.size()); }
    int32_t FirstPoi() override { return first; }
    int GetEntry(uint16_t i, int32_t* x, int32_t* y) override {
        if (i >= entries.size()) return -1;
        *x = entries[i].x;
        *y = entries[i].y;
        return 0;
    }
    // Only the first placement counts for a POI; its class is not read.
    int32_t GetNameOffset(int32_t poi) override { return entries[static_cast<size_t>(poi - first)].placements[0].second; }
    std::u16string GetName(int32_t poi) override { return entries[static_cast<size_t>(poi - first)].name; }
    bool ReadRecord(int32_t poi, NearbyPoiRecord* out) override {
        if (poi < first || poi - first >= static_cast<int32_t>(entries.size())) return false;
        const FakePoint& p = entries[static_cast<size_t>(poi - first)];
        out->tileX = column;
        out->tileY = row;
        out->pointX = static_cast<int16_t>(p.x);
        out->pointY = static_cast<int16_t>(p.y);
        out->texts = p.texts;
        out->name = p.name;
        return true;
    }
};

constexpr LinkRef kRoad{2, 3, 0x8001};
// The tapped point: the tile's point (1000, 1000).
inline MapPoint Tapped() { return MapPoint{2 * 4000 + 1000, 3 * 4000 + 1000}; }

// The distance is cut to whole units: 10 m puts x at 1000 + 2560 = 3560. Name references tell the
// results apart in the tests.
inline FakePoint East(double metres, int32_t ref = 0, uint8_t cls = 0) {
    FakePoint p;
    p.x = 1000 + static_cast<int32_t>(metres * kUnitsPerMetre);
    p.y = 1000;
    p.placements = {{cls, ref}};
    return p;
}

// The same distance along the other axis, so that East(20) and North(20) tie without being the
// same point.
inline FakePoint North(double metres, int32_t ref = 0) {
    FakePoint p;
    p.x = 1000;
    p.y = 1000 + static_cast<int32_t>(metres * kUnitsPerMetre);
    p.placements = {{0, ref}};
    return p;
}


}  // namespace nav
