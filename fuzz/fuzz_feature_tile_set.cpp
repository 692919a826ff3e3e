// The feature tile set of type 0 over any tile blocks, in a sound block
// layer over a tile index of four tiles: every tile loaded by number
// (twice) and by its tile coordinates, every point read, every item's
// points up to its count, and every key found. What the header promises
// of the answers is checked as they come.
//
// Input: byte n, then for each of (n mod 5) tiles a u16 block length and
// that many block bytes (fewer at the end of the input).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "nav/cardbuilder/layer_writer.h"
#include "nav/mapdb/map_layer.h"
#include "nav/search/feature_tile_set.h"
#include "search_user_inputs.h"

namespace {

using nav::fuzz::Expect;
using nav::search::FeatureTileSet;

// Slot 139 in the numbering of a map of type 4; the tile index's section.
constexpr uint32_t kTileSetSection = 24;
constexpr uint32_t kTileIndexSection = 2;
constexpr int16_t kTiles[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
constexpr uint32_t kMostPoints = 4096;

const std::vector<uint8_t>& TileIndexSection() {
    static const std::vector<uint8_t> bytes = [] {
        nav::cardbuilder::TileIndexWriter w;
        for (const auto& t : kTiles) {
            nav::cardbuilder::TileRecord r;
            r.column = t[0];
            r.row = t[1];
            w.AddTile(r);
        }
        return w.Build();
    }();
    return bytes;
}

void ReadTile(FeatureTileSet& set) {
    const uint32_t p = set.pointCount();
    int16_t x = 0, y = 0;
    const uint32_t points = std::min(p, kMostPoints);
    for (uint32_t i = 0; i < points; ++i) Expect(set.GetPoint(i, &x, &y) == 0, "a point below P unread");
    Expect(set.GetPoint(p, &x, &y) == -1, "a point at P read");
    for (uint32_t item = 0; item <= set.itemCount(); ++item) {
        const uint32_t n = set.ItemPointCount(item);
        for (uint32_t j = 0; j < std::min(n, kMostPoints); ++j) {
            Expect(set.GetItemPoint(item, j, &x, &y) == 0, "an item's point unread");
        }
        (void)set.GetItemPoint(item, n, &x, &y);
        (void)set.GetItemPoint(item, 0xFFFFFFFFu, &x, &y);
        const uint16_t key = set.ItemKey(item);
        const uint16_t found = set.FindItem(key);
        Expect(found == FeatureTileSet::kNoItem || set.ItemKey(found) == key, "found item of another key");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> in(data, size);
    if (in.empty()) return 0;
    const size_t tiles = in[0] % 5;
    in = in.subspan(1);
    nav::cardbuilder::BlockLayerWriter layer("featuretiles", FeatureTileSet::kVersion);
    for (size_t t = 0; t < tiles && in.size() >= 2; ++t) {
        const size_t length = std::min<size_t>(in[0] | in[1] << 8, in.size() - 2);
        layer.SetBlock(static_cast<uint32_t>(t), {in.begin() + 2, in.begin() + 2 + static_cast<std::ptrdiff_t>(length)});
        in = in.subspan(2 + length);
    }
    std::vector<uint8_t> section;
    std::string error;
    if (!layer.Build(&section, &error)) return 0;

    nav::fuzz::TextSectionInput text;
    text.section = std::move(section);
    nav::fuzz::FixedSections fixed;
    fixed.sections = {{kTileIndexSection, &TileIndexSection()}};
    nav::fuzz::TextMap map;
    if (map.Open(text, kTileSetSection, fixed) != 0) return 0;
    nav::TileIndex index;
    if (index.Open(&map.db()) != 0) return 0;
    FeatureTileSet set;
    if (set.Open(&map.db(), &index, 0) != 0) return 0;
    for (int32_t tile = -1; tile <= 5; ++tile) {
        const int loaded = set.LoadTileNo(tile);
        Expect(loaded == 0 || loaded == -1 || loaded == -104, "tile load answer");
        Expect((loaded == 0) == set.hasBlock(), "block against the answer");
        if (loaded != -104) Expect(set.LoadTileNo(tile) == loaded, "second load differs");
        if (loaded == 0) ReadTile(set);
    }
    for (const auto& t : kTiles) {
        if (set.LoadTileAt(t[0], t[1]) == 0) ReadTile(set);
    }
    Expect(set.LoadTileAt(7, 7) == -1, "a tile outside the map loaded");
    set.Close();
    return 0;
}
