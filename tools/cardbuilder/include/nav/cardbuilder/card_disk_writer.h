// The storage card as a whole disk, for the PC updater to find: a master
// boot record with exactly four primary partitions, the fourth ending at the
// disk's end, and the device-information sector in two copies, the front
// one at sector 1 and the rear one at the last sector but one, each holding
// the device's 8-character serial number at bytes 24 to 31.
//
// The image is sparse: only the record, the two copies and the size are
// written. The card's files go in a folder of their own (the volume).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace nav::cardbuilder {

struct CardDiskOptions {
    // Up to 8 printable ASCII characters; shorter ones end in zero bytes.
    std::string serial = "TAVRIN01";
    // At least 5 MiB: three 1 MiB partitions follow the first MiB.
    uint64_t sizeMiB = 8;
};

bool WriteCardDisk(const std::filesystem::path& image, const CardDiskOptions& options, std::string* error);

}  // namespace nav::cardbuilder
