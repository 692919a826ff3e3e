// Block framing and the owners' mirrored load with repair.
#include <algorithm>
#include <cstring>
#include <vector>

#include "nav/core/byte_reader.h"
#include "nav/core/crc16.h"
#include "nav/userdata/user_data_store.h"

namespace nav {

namespace {

constexpr size_t kMinBlockSize = kBlockHeaderSize + 2;

// The CRC-16 in the last two bytes; 0 for a block too short to hold one.
uint16_t StoredCrc(std::span<const uint8_t> block) {
    return ByteReader(block).u16leAt(block.size() - 2);
}

bool TagMatches(std::span<const uint8_t> block, std::string_view tag) {
    // Compared as zero-terminated texts within the 20-byte field.
    size_t len = 0;
    while (len < kBlockTagSize && block[len] != 0) ++len;
    if (len == kBlockTagSize) return false;  // no terminator inside the field
    return std::string_view(reinterpret_cast<const char*>(block.data()), len) == tag;
}

}  // namespace

void SealBlock(std::span<uint8_t> block) {
    if (block.size() < kMinBlockSize) return;
    const size_t n = block.size();
    const uint16_t crc = Crc16(block.data(), n - 2);
    block[n - 2] = static_cast<uint8_t>(crc & 0xFF);
    block[n - 1] = static_cast<uint8_t>(crc >> 8);
}

void FrameBlock(std::span<uint8_t> block, std::string_view tag, uint8_t version) {
    if (block.size() < kMinBlockSize) return;
    std::memset(block.data(), 0, kBlockTagSize);
    std::memcpy(block.data(), tag.data(), std::min(tag.size(), kBlockTagSize - 1));
    std::memset(block.data() + kBlockTagSize, 0x4B, 4);
    block[24] = 1;
    block[25] = version;
    SealBlock(block);
}

int CheckBlockFrame(std::span<const uint8_t> block, std::string_view tag,
                    const BlockVersions& versions) {
    if (block.size() < kMinBlockSize) return -1;
    if (!TagMatches(block, tag)) return -1;
    for (size_t i = kBlockTagSize; i < kBlockTagSize + 4; ++i) {
        if (block[i] != 0x4B) return -1;
    }
    const uint8_t version = block[25];
    const bool current = block[24] == 1 && version == versions.current;
    const bool older = std::find(versions.older.begin(), versions.older.end(), version) !=
                       versions.older.end();
    if (!current && !older) return -1;
    if (Crc16(block.data(), block.size() - 2) != StoredCrc(block)) return -1;
    return version;
}

int LoadBlock(UserDataStore& store, const BlockPlace& place, const BlockVersions& versions,
              std::span<uint8_t> block) {
    return LoadBlockChecked(
        store, place, [&](std::span<const uint8_t> copy) { return CheckBlockFrame(copy, place.tag, versions); },
        block);
}

int LoadBlockChecked(UserDataStore& store, const BlockPlace& place, const BlockCheck& check,
                     std::span<uint8_t> block) {
    if (block.size() != place.size) return -1;
    // Repairs write a record back; holding the update lock keeps a save of
    // another block of the pair from being overwritten by a stale copy.
    platform::CsLock guard(store.UpdateLock());
    std::vector<uint8_t> record(UserDataStore::kRecordSize);
    const int records[2] = {place.evenRecord, place.evenRecord + 1};
    bool erased = true;
    for (int source = 0; source < 2; ++source) {
        if (store.Read(records[source], 1, record.data()) != 1) continue;
        std::span<const uint8_t> copy(record.data() + place.offset, place.size);
        erased = erased && std::all_of(copy.begin(), copy.end(), [](uint8_t b) { return b == 0xFF; });
        const int version = check(copy);
        if (version < 0) continue;
        std::memcpy(block.data(), copy.data(), place.size);
        const int twin = records[1 - source];
        if (store.Read(twin, 1, record.data()) == 1 &&
            std::memcmp(record.data() + place.offset, block.data(), place.size) != 0) {
            std::memcpy(record.data() + place.offset, block.data(), place.size);
            store.Write(twin, 1, record.data());
        }
        return version;
    }
    // A block never saved (fresh, erased files) is no damage.
    if (!erased) DebugPrintf("UserDataStore: block \"%s\" is damaged in both copies", place.tag);
    return -1;
}

}  // namespace nav
