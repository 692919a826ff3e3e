// Receiver logs as the receiver reads them: NMEA, SiRF binary and UBX in
// one byte stream, each protocol picked out by its own framing and
// checksum; a fix for every completed position report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nav/positioning/gps_fix.h"

namespace nav::navsim {

// False when the file cannot be read.
bool ReadGpsLog(const std::string& path, std::vector<GpsFix>* out);
// Seconds since 1970 of a fix's UTC date and time.
int64_t FixUtcSeconds(const GpsFix& fix);

}  // namespace nav::navsim
