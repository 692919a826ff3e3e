// The settings block over any bytes: the frame check, then the unpacking of
// every block version the program accepts and the block built back.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "nav/userdata/settings.h"
#include "nav/userdata/user_data_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static constexpr uint8_t kVersions[] = {1, 3, 4, 5, 6, 7, 8, 9, nav::kBlockVersion};
    // The modulo maps any byte to a listed version, the current one being last.
    const uint8_t version = kVersions[data[0] % std::size(kVersions)];
    const uint8_t edition = data[1] & 1;
    std::vector<uint8_t> block(nav::Settings::kBlockSize, 0);
    // A short input leaves zeros at the end of the block; bytes past the block size are ignored.
    std::copy_n(data + 2, std::min(size - 2, block.size()), block.begin());
    // The first eight entries are the older versions; the count must follow the table.
    const nav::BlockVersions versions{nav::kBlockVersion, std::span<const uint8_t>(kVersions, 8)};
    // The answer is dropped, so that blocks with a bad frame still reach the unpacking.
    nav::CheckBlockFrame(block, nav::kSettingsBlock.tag, versions);

    nav::Settings settings(nullptr, 88, 98, 6, 5241, edition, 1, 10, 0);
    settings.UnpackBlock(std::span<const uint8_t, nav::Settings::kBlockSize>(block.data(), block.size()), version);
    // Includes -1 and ProfileCount(), the numbers just outside the valid range.
    for (int i = -1; i <= settings.ProfileCount(); ++i) settings.GetProfile(i);
    std::array<char16_t, 256> path{};
    settings.GetMediaPath(path.data());
    settings.CheckStartPin(0);
    settings.CheckProfilePin(9999);
    std::vector<uint8_t> again(nav::Settings::kBlockSize);
    settings.BuildBlock(std::span<uint8_t, nav::Settings::kBlockSize>(again.data(), again.size()));
    return 0;
}
