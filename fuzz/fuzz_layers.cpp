// The tile index and a block layer over any section bytes: directory,
// group tables, blocks within and across pages, tile records and rows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_inputs.h"
#include "nav/cardbuilder/container_writer.h"
#include "nav/mapdb/map_layer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    nav::fuzz::InputReader in({data, size});
    // The index is taken first and the layer is whatever follows, so a length beyond the input
    // leaves the layer empty.
    const auto index = in.Take(in.U16());
    const auto layer = in.Rest();
    nav::cardbuilder::ContainerOptions o;
    o.layout = nav::cardbuilder::ContainerLayout::kNoTable;
    o.pageShift = 10;  // small pages: blocks cross page edges
    nav::cardbuilder::ContainerWriter w(o);
    // The order of adding matters: the index is opened below as section 0 and the layer as section
    // 1.
    w.AddSection(index);
    w.AddSection(layer);
    std::vector<uint8_t> bytes;
    std::string error;
    if (!w.Build(&bytes, &error)) return 0;

    nav::ContainerFile file(1);
    if (file.OpenMemory(std::move(bytes), "fuzz") != 0) return 0;
    nav::MapDb db;
    if (db.Open(&file, 1 << 16) != 0) return 0;
    {
        // The inner scope destroys both readers before the database they were opened on is closed.
        nav::TileIndex tiles;
        tiles.OpenSection(&db, 0);
        nav::MapLayer blocks;
        if (blocks.OpenIndexed(&tiles, &db, 1, false) == 0) {
            // The tile count comes from fuzzed bytes, so it is capped while still unsigned:
            // 0xFFFFFFFF becomes 1024, not -1. The loop also tries -1 and the number just past the
            // end.
            const int32_t count = static_cast<int32_t>(std::min<uint32_t>(tiles.tileCount(), 1024));
            for (int32_t t = -1; t <= count; ++t) {
                if (blocks.LoadTileNo(t) == 0 && blocks.block()) {
                    // Touches the block's last byte; volatile keeps the read from being optimised
                    // away.
                    volatile uint8_t sink = blocks.block()[blocks.blockSize() - 1];
                    (void)sink;
                }
            }
            for (int32_t t = 0; t < 2048; t += 37) blocks.LoadBlock(t, 0, 0);
        }
        const nav::TileBounds b = tiles.GetBounds();
        // Bounds of 10 to 12 try rows 9 to 13; wider ones stop at 66 rows and 66 columns.
        for (int32_t row = b.minRow - 1; row <= b.maxRow + 1 && row <= b.minRow + 64; ++row) {
            for (int32_t col = b.minColumn - 1; col <= b.maxColumn + 1 && col <= b.minColumn + 64; ++col) {
                tiles.FindTile(col, row);
            }
        }
    }
    db.Close();
    return 0;
}
