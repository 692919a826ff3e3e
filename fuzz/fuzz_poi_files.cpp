// The POI files of a set in the POI-index form over any bytes of its four
// sections (tile index, POI file, detail file, tile blocks), the set being
// the extra file beside a small map: every tile found and loaded, every
// record read with its name and position, every list name in the record's
// and another code page, and every group of every key in both modes. What
// the header promises of the answers is checked as they come.
//
// Input: four times a u32 length and that many bytes, one section each.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_inputs.h"
#include "nav/cardbuilder/container_writer.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/search/poi_files.h"
#include "search_user_inputs.h"

namespace {

using nav::fuzz::Expect;
using nav::fuzz::kUntouched;

// ReadRecords adds two to this cap, so up to 66 records are tried.
constexpr uint32_t kMostRecords = 64;
// Bounds the cells searched by position and, separately, the tiles loaded by number.
constexpr int32_t kMostTiles = 64;

void ReadTiles(nav::search::PoiTileIndex& index, nav::search::PoiTileReader& tiles) {
    int16_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    index.GetRange(&xmin, &ymin, &xmax, &ymax);
    int seen = 0;
    // Searches a border one cell wide around the range too. The coordinates are 32-bit, so
    // stepping past a 16-bit limit doesn't wrap. The cap counts cells over all rows: with x from 0
    // to 9 a row has 12 cells, so 64 cells end four cells into the sixth row.
    for (int32_t y = ymin - 1; y <= ymax + 1 && seen < kMostTiles; ++y) {
        for (int32_t x = xmin - 1; x <= xmax + 1 && seen < kMostTiles; ++x, ++seen) {
            const int32_t tile = index.FindTile(x, y);
            // A negative tile means none was found; the signed 64-bit comparison keeps it below
            // the count instead of turning it into a huge unsigned number.
            Expect(tile < static_cast<int64_t>(index.tileCount()), "found a tile past T");
            // Only the row is checked against the range, not x.
            Expect(tile < 0 || (y >= ymin && y <= ymax), "found a tile outside the range");
            tiles.LoadTileAt(x, y);
        }
    }
    // Takes in -1 and, in a small index, the count itself: 10 tiles give -1 to 10, both ends
    // invalid.
    for (int32_t t = -1; t <= std::min<int32_t>(static_cast<int32_t>(index.tileCount()), kMostTiles); ++t) {
        int16_t x = 0, y = 0;
        // Checked both ways: the call must return 1 for each valid number and must not for an
        // invalid one.
        Expect((index.GetTileXY(t, &x, &y) == 1) == (t >= 0 && static_cast<uint32_t>(t) < index.tileCount()),
               "tile x/y against T");
        if (tiles.LoadTile(t) != 0) continue;
        const uint32_t n = tiles.entryCount();
        // Computed in 64 bits so a large count can't wrap; 10 entries need 46 bytes.
        Expect(uint64_t{n} * 4 + 6 <= tiles.largestBlockSize(), "entries past the largest block");
        // With no entries, n - 1 wraps to 0xFFFFFFFF, which tries the largest index as well.
        for (uint32_t i : {0u, n / 2, n - 1, n, n + 1}) tiles.GetEntry(i, &x, &y);
    }
}

void ReadRecords(nav::search::PoiFile& file) {
    std::array<char16_t, nav::search::kPoiNameMax + 2> name{};
    // Tries two records past a short file: with 3 records, r runs from 0 to 4.
    for (uint32_t r = 0; r < std::min(file.count(), kMostRecords) + 2; ++r) {
        nav::search::PoiRecord record;
        const int read = file.ReadRecord(r, &record);
        // Past the count the answer must be -1; inside it, any result is accepted.
        Expect(read == -1 || r < file.count(), "record past N");
        if (read == 1) {
            for (size_t k = 0; k < record.texts.size(); ++k) {
                Expect(record.textLength[k] <= nav::search::kPoiTextLimits[k], "text past its limit");
                Expect(record.texts[k][record.textLength[k]] == 0, "text not ended");
            }
        }
        // The last unit is a guard, set again for each record and left out of the span given to
        // GetNameRef. The mask cuts the marker to the 16 bits a unit holds, so the comparison
        // below needs it too.
        name.back() = kUntouched & 0xFFFF;
        uint8_t length = 0;
        uint32_t v = 0;
        file.GetCodePage(r);
        file.GetNameRef(r, &length, std::span<char16_t>(name.data(), name.size() - 1));
        Expect(name.back() == (kUntouched & 0xFFFF), "name written past its output");
        file.GetNameOffset(r, &v);
        if (file.GetListRecord(r, &v) == 1) Expect(r < file.count(), "list position past N");
        // Room for only three units makes longer names meet the end of the output.
        for (uint8_t page : {uint8_t{255}, uint8_t{0}, uint8_t{24}, uint8_t{200}}) {
            file.GetListName(r, &length, std::span<char16_t>(name.data(), 3), page);
        }
    }
}

void ReadGroups(nav::search::PoiDetailFile& details) {
    // 64 entries of output and one guard behind them.
    std::array<uint32_t, 65> out{};
    for (uint32_t key = 0; key < 130; ++key) {
        for (int mode : {0, 1}) {
            const uint32_t count = details.FindGroup(key, mode);
            Expect(count <= details.entryCount(), "group past the entries");
            if (count == 0) continue;
            out.fill(kUntouched);
            uint32_t start = 0;
            // Takes neither key nor mode, so it relies on the FindGroup call just before it. The
            // whole count is asked for even when it exceeds the output: a group of 100 meets 64
            // places, and the guard must survive.
            const uint32_t read =
                details.ReadGroupEntries(0, &start, count, std::span<uint32_t>(out.data(), out.size() - 1));
            Expect(read <= count && uint64_t{start} + read <= details.entryCount(), "group entries");
            Expect(out.back() == kUntouched, "entries written past the output");
        }
    }
    uint32_t word = 0;
    // In an empty file the second index wraps to 0xFFFFFFFF.
    for (uint32_t i : {0u, details.entryCount() - 1, details.entryCount()}) details.GetEntry(i, &word);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A static initialiser runs once per process, so the part is registered before the first
    // container opens and not again for later inputs.
    static const bool registered = [] {
        nav::RegisterMapHeaderPart();
        return true;
    }();
    (void)registered;
    nav::fuzz::InputReader in({data, size});
    nav::cardbuilder::ContainerWriter set;
    for (int k = 0; k < 4; ++k) {
        const auto bytes = in.Take(in.U32());
        set.AddSection(std::vector<uint8_t>(bytes.begin(), bytes.end()), nav::cardbuilder::PageCoding::kPlain);
    }
    nav::ContainerFile main(1), extra(1);
    if (main.OpenMemory(nav::fuzz::SmallMapBytes(), "main") != 0 || extra.OpenMemory(set.Build(), "set") != 0) {
        return 0;
    }
    nav::MapDb db;
    nav::NumberMapLayers(db.layers(), 4, false, false, false, false, false, false);
    if (db.Open(&main, 1 << 16) != 0 || db.SetExtraFile(&extra, 1 << 16) != 0) return 0;
    {
        // The readers live in an inner block so that they are destroyed before the database they
        // were opened on is closed.
        nav::search::PoiTileIndex index;
        nav::search::PoiTileReader tiles;
        nav::search::PoiFile file;
        nav::search::PoiDetailFile details;
        // Order matters: the tile reader needs the open index, and the POI file needs the tile
        // reader. The detail file depends on none of them and is tried even when they fail.
        if (index.Open(&db, 0) == 0 && tiles.Open(&index, &db, 0) == 0) {
            ReadTiles(index, tiles);
            if (file.Open(&db, 0, &tiles) == 0) ReadRecords(file);
        }
        if (details.Open(&db, 0) == 0) ReadGroups(details);
    }
    db.Close();
    return 0;
}
