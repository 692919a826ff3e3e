// A point-of-interest set over any container and icon bytes: listed from
// its folder with its icon, opened, handed to the map database as its
// extra file, its character table loaded and every section read.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "fuzz_inputs.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_text.h"
#include "nav/mapdb/poi_sets.h"
#include "nav/platform/device_fs.h"
#include "nav/search/code_page.h"
#include "search_user_inputs.h"

namespace {

// The device path of the folder that SetFolder creates as "upidb" under the root.
constexpr const char* kFolder = "\\upidb";

// The first call does the setup for the whole process: it creates the folder, sets the device root
// and registers both parts. It must therefore come before any scan or container opening; the entry
// point ensures this by writing its files first.
const std::filesystem::path& SetFolder() {
    static const std::filesystem::path folder = [] {
        const std::filesystem::path root = nav::fuzz::ScratchFolder();
        std::filesystem::create_directories(root / "upidb");
        if (!nav::platform::DeviceFs::SetRoot(root)) std::abort();
        nav::RegisterMapHeaderPart();
        nav::search::RegisterCodePagePart();
        return root / "upidb";
    }();
    return folder;
}

// The set as the point-of-interest screens use it, with the small map as
// the main file.
void UseOpenSet(nav::ContainerFile* set) {
    nav::ContainerFile main(1);
    if (main.OpenMemory(nav::fuzz::SmallMapBytes(), "main") != 0) return;
    nav::MapDb db;
    nav::NumberMapLayers(db.layers(), 4, false, false, false, false, false, false);
    // The database works on both containers through pointers, so they must outlive it: main is
    // declared before it, and the set belongs to the caller's list.
    if (db.Open(&main, 1 << 16) != 0 || db.SetExtraFile(set, 1 << 16) != 0) return;
    int32_t x = 0, y = 0;
    db.GetExtraFileOffset(0, &x, &y);
    nav::search::CodePage table;
    if (table.Open(&db, true) == 0 && table.SelectRegion(nav::search::CodePage::kNoRow) == 0) {
        std::array<nav::search::CodedChar, 3> chars{};
        chars[0].ch = u'A';
        chars[1].ch = u'0';
        chars[2].ch = u'ä';
        table.EncodeChars(chars.data(), 3);
    }
    std::array<uint8_t, 512> bytes{};
    // At most 16 sections, and below at most 64 KB of each, bound the time a large set can take.
    const size_t sections = std::min<size_t>(set->header().sections.size(), 16);
    for (uint32_t s = 0; s < sections; ++s) {
        auto stream = nav::OpenExtraMapStream(&db, 0, s);
        if (!stream) continue;
        const uint64_t end = std::min<uint64_t>(nav::SectionBytesOf(*stream), 1 << 16);
        for (uint64_t at = 0; at < end; at += bytes.size()) {
            // The last read is cut to what remains: 1000 bytes are read as 512 and then 488.
            nav::ReadExactAt(*stream, at, bytes.data(), std::min<uint64_t>(bytes.size(), end - at));
        }
    }
    db.Close();
}

}  // namespace

// The input is a u32 length, that many container bytes, and the icon in all that is left.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    nav::fuzz::InputReader in({data, size});
    const auto container = in.Take(in.U32());
    const auto icon = in.Rest();
    // Both names are the same in every run, so each input replaces the files of the one before.
    nav::fuzz::WriteHostFile(SetFolder() / "Fuzz.upi", container);
    nav::fuzz::WriteHostFile(SetFolder() / "Fuzz.bmp", icon);

    nav::PoiSetList list;
    // The set must be listed whatever its bytes are; a damaged container may fail only later, on
    // opening.
    if (list.Scan(kFolder, nav::PoiSetList::kAllSets, {}) != 1) std::abort();
    const nav::PoiIcon& shown = list.icon(0);
    // A present icon must have one pixel for each place, 256 for 16 by 16. Widening the first
    // factor makes the product a size_t.
    if (shown.present && shown.pixels.size() != size_t{shown.width} * shown.height) std::abort();
    // The name is given without extension and in capitals, unlike the file's. Failing to open is a
    // valid outcome.
    if (list.OpenSetByName(kFolder, "FUZZ") == 0) {
        list.GetDisplayName();
        UseOpenSet(list.openSet());
    }
    // Comes after UseOpenSet has closed its database, which was using the list's open set.
    list.Free();
    return 0;
}
