// CRC-16 of the user-data blocks: polynomial 0x1021, register starting at
// 0, each input byte bit-reversed before it enters, no final reflection
// and no final exclusive-or. Not one of the usual named variants: XMODEM,
// KERMIT and CCITT-FALSE all give other values, and stored blocks depend
// on exactly this one ("abc" -> 0x971A).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace nav {

// Entry i: i << 8 put through 8 left shifts, each followed by an
// exclusive-or with 0x1021 when a one was shifted out. Built on first use
// (thread-safe) and never changed.
const std::array<uint16_t, 256>& Crc16Table();

uint16_t Crc16(const void* bytes, size_t length);

}  // namespace nav
