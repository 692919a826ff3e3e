// Commands sent to the receiver. Each builder writes into the caller's
// buffer and answers the byte count, or -1 when the buffer is too small
// (the reader uses buffers of 256 bytes, which always suffice).
#pragma once

#include <cstdint>
#include <span>

namespace nav {

inline constexpr size_t kGpsCommandBufferSize = 256;

// NMEA commands: "text*hh\r\n" with the checksum in upper-case hex.
int BuildPsrf101ColdStart(std::span<uint8_t> out);
int BuildPsrf208Pair(std::span<uint8_t> out, int a, int b);
int BuildPsrf208(std::span<uint8_t> out, int n);  // sends 1 - n
int BuildPubxPortConfig(std::span<uint8_t> out, int port, uint32_t baud, int flag);
int BuildPgnvsColdStart(std::span<uint8_t> out);
int BuildPstmColdStart(std::span<uint8_t> out);  // no checksum

// UBX CFG-RST: clear all battery-backed data, controlled software reset
// of the GPS part (12 bytes).
int BuildUbxColdStart(std::span<uint8_t> out);

// SiRF binary frames: A0 A2, length, payload, checksum, B0 B3.
int BuildSirfInitDataSource(std::span<uint8_t> out);         // 128
int BuildSirfDgpsSource(std::span<uint8_t> out, int mode);   // 133
int BuildSirfDgpsControl(std::span<uint8_t> out, int mode);  // 138
int BuildSirfSbasParams(std::span<uint8_t> out);             // 170
int BuildSirfModeControl(std::span<uint8_t> out, bool smoothing);  // 136
int BuildSirfPollVersion(std::span<uint8_t> out);            // 132
int BuildSirfPollNavParams(std::span<uint8_t> out);          // 152

}  // namespace nav
