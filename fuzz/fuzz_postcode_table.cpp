// The postcode table over any section bytes: every region's two sets
// selected and their codes printed as the address search lists them, and
// postcodes read by their number over all regions as the link postcode
// layer names them.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "nav/search/postcode_table.h"
#include "search_user_inputs.h"

namespace {

constexpr uint32_t kMostCodes = 200;

void ReadCodes(nav::search::PostcodeTable& table) {
    using nav::search::PostcodeTable;
    std::array<char16_t, PostcodeTable::kMaxCodeText + 8> out{};
    uint64_t total = 0;
    for (int r = -1; r <= table.regionCount(); ++r) {
        uint32_t counts[2] = {0, 0};
        if (r >= 0 && r < table.regionCount()) {
            const PostcodeTable::Region& g = table.region(r);
            counts[0] = g.count(0);
            counts[1] = g.count(1);
            total += counts[1];
        }
        for (int kind : {0, 1, 2}) {
            if (table.SelectSet(kind, r) != 0) continue;
            const uint32_t c = counts[kind];
            for (uint32_t i = 0; i < std::min(c, kMostCodes); ++i) {
                table.GetCodeText(i, PostcodeTable::kMaxCodeText, out.data());
            }
            for (uint32_t i : {c - 1, c, c + 1, 0xFFFFFFFFu}) table.GetCodeText(i, 5, out.data());
            table.GetCodeText(0, 0, out.data());
            table.SelectSet(kind, r);  // the same again
        }
    }
    for (uint32_t number = 0; number < std::min<uint64_t>(total + 2, kMostCodes); ++number) {
        table.GetNumberedCodeText(number, PostcodeTable::kMaxCodeText, out.data());
    }
    for (uint64_t number : {total - 1, total, uint64_t{0xFFFFFFFFu}}) {
        table.GetNumberedCodeText(static_cast<uint32_t>(number), 16, out.data());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const nav::fuzz::TextSectionInput in = nav::fuzz::DecodeTextSection({data, size});
    nav::fuzz::TextMap map;
    if (map.Open(in, nav::fuzz::kPostcodeTableSection) != 0) return 0;
    nav::search::PostcodeTable table;
    if (table.Open(&map.db()) == 0) ReadCodes(table);
    table.Close();
    return 0;
}
