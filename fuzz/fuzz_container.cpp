// The map container over any bytes: header, page table and the pages of
// every section, in every coding, as the page caches read them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "nav/mapdb/container_file.h"

// The header's page shift (offset 520, low byte).
constexpr size_t kPageShiftAt = 520;
// Open reserves a scratch page per buffer, as the format has it: pages of
// up to 2 GiB (shift 31) are the format's, refused only when the memory
// cannot be had (-104, a test of its own). Beyond a megabyte they would
// only spend the fuzzer's memory limit.
constexpr uint8_t kLargestShift = 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kPageShiftAt && data[kPageShiftAt] > kLargestShift && data[kPageShiftAt] < 32) return 0;
    nav::ContainerFile file(1);
    if (file.OpenMemory(std::vector<uint8_t>(data, data + size), "fuzz") != 0) return 0;
    const size_t pageSize = file.pageSize();
    std::vector<uint8_t> pages(4 * pageSize);
    uint32_t budget = 4096;  // pages read per input
    const auto& sections = file.header().sections;
    for (uint32_t s = 0; s < sections.size() && budget > 0; ++s) {
        for (uint32_t p = 0; p < sections[s].pageCount && budget > 0; p += 3) {
            file.ReadSectionPage(s, p, 1, pages.data());
            file.ReadSectionPage(s, p, 4, pages.data());
            budget = budget > 5 ? budget - 5 : 0;
        }
    }
    file.ReadSectionPage(static_cast<uint32_t>(sections.size()), 0, 1, pages.data());
    for (uint32_t n = 0; n < file.header().pageCount && n < 64; ++n) {
        file.IsPageCompressed(n);
        file.GetPageSpan(n);
    }
    return 0;
}
