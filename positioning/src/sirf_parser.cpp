// SiRF binary messages. Byte numbers count from the message identifier
// (byte 0); multi-byte values are big-endian.
//
// Message 41, geodetic navigation data (91 bytes at least):
//   1-2 nav valid   3-4 nav type   11-12 year   13 month   14 day
//   15 hour   16 minute   17-18 milliseconds   19-22 satellite list
//   23-26 latitude 1e-7   27-30 longitude 1e-7   35-38 altitude MSL cm
//   40-41 speed cm/s   42-43 course 1/100 degree   50-53 horizontal error
//   88 satellites used   89 HDOP x 5
// Message 4, measured tracker data (188 bytes): 7 channel count, then 12
//   records of 15 bytes from byte 8: satellite, azimuth, elevation,
//   state (2), ten C/N0 samples.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "nav/platform/debug_out.h"
#include "nav/positioning/gps_protocols.h"

namespace nav {

namespace {

constexpr size_t kMsg41Min = 91;
constexpr size_t kMsg19Min = 65;
constexpr size_t kMsg4Min = 188;

uint16_t Be16(const uint8_t* p, size_t off) {
    return static_cast<uint16_t>((p[off] << 8) | p[off + 1]);
}
uint32_t Be32(const uint8_t* p, size_t off) {
    return (static_cast<uint32_t>(p[off]) << 24) | (static_cast<uint32_t>(p[off + 1]) << 16) |
           (static_cast<uint32_t>(p[off + 2]) << 8) | p[off + 3];
}

void Report(const char* label, const char* fmt, long long value) {
    char line[128];
    char text[64];
    std::snprintf(text, sizeof text, fmt, value);
    std::snprintf(line, sizeof line, "%s : %s", label, text);
    platform::DebugWrite(line);
}

void ParseGeodetic(const uint8_t* p, GpsFix* fix) {
    fix->sirfNavValid = Be16(p, 1);
    const uint16_t navType = Be16(p, 3);
    fix->altitudeDmOrNavType = navType;
    fix->valid = (navType & 7) != 0 ? 1 : 0;
    fix->year = Be16(p, 11);
    fix->month = p[13];
    fix->day = p[14];
    fix->hour = p[15];
    fix->minute = p[16];
    fix->second = Be16(p, 17) / 1000;
    fix->sirfSatelliteList = Be32(p, 19);
    fix->latitude = static_cast<int32_t>(Be32(p, 23)) * 1e-7;
    fix->longitude = static_cast<int32_t>(Be32(p, 27)) * 1e-7;
    fix->sirfAltitudeCm = static_cast<int32_t>(Be32(p, 35));
    fix->speedMph = static_cast<int32_t>(Be16(p, 40)) * 3600 / 100;
    fix->course = static_cast<int16_t>(Be16(p, 42)) / 100;
    fix->sirfHorizontalErrorCm = Be32(p, 50);
    fix->satellitesUsed = p[88];
    fix->sirfHdopX5 = p[89];
    fix->detailKind = kGpsDetailSirf;
}

void ParseVersion(size_t length, const uint8_t* p, SirfInfoBlock* info) {
    info->softwareVersion.fill(0);
    const size_t n = std::min<size_t>(length - 1, SirfInfoBlock::kVersionChars);
    std::memcpy(info->softwareVersion.data(), p + 1, n);
    info->received |= SirfInfoBlock::kHaveVersion;
    // The text is the receiver's; keep control bytes out of the log.
    std::string text;
    for (const char* c = info->softwareVersion.data(); *c; ++c) {
        text += (*c >= 0x20 && *c < 0x7F) ? *c : '.';
    }
    platform::DebugWrite("[Sirf Soft Version : " + text + "]");
}

void ParseNavParams(const uint8_t* p, SirfInfoBlock* info) {
    info->subId = p[1];
    info->altitudeHoldMode = p[5];
    info->altitudeHoldSource = p[6];
    info->altitudeSourceInput = static_cast<int16_t>(Be16(p, 7));
    info->degradedMode = p[9];
    info->degradedTimeout = p[10];
    info->drTimeout = p[11];
    info->trackSmoothMode = p[12];
    info->staticNavigation = p[13];
    info->threeSvLeastSquares = p[14];
    info->dopMaskMode = p[19];
    info->navElevationMaskX10 = static_cast<int16_t>(Be16(p, 20));
    info->navPowerMask = p[22];
    info->dgpsSource = p[27];
    info->dgpsMode = p[28];
    info->dgpsTimeout = p[29];
    info->received |= SirfInfoBlock::kHaveNavParams;

    platform::DebugWrite("\t[Start of Sirf Navigation Parameters]\n");
    Report("Sub ID", "0x%02llX", info->subId);
    Report("Altitude Hold Mode", "%lld", info->altitudeHoldMode);
    Report("Altitude Hold Source", "%lld", info->altitudeHoldSource);
    Report("Altitude Source Input", "%lldm", info->altitudeSourceInput);
    Report("Degraded Mode", "%lld", info->degradedMode);
    Report("Degraded Timeout", "%lld sec", info->degradedTimeout);
    Report("DR Timeout", "%lld sec", info->drTimeout);
    Report("Track Smooth Mode", "%lld", info->trackSmoothMode);
    Report("Static Navigation", "%lld", info->staticNavigation);
    Report("3SV Least Squares", "%lld", info->threeSvLeastSquares);
    Report("DOP Mask Mode", "%lld", info->dopMaskMode);
    {
        char text[64];
        const int mask = info->navElevationMaskX10;
        std::snprintf(text, sizeof text, "Navigation Elevation Mask : %d.%d degree", mask / 10,
                      mask < 0 ? -(mask % 10) : mask % 10);
        platform::DebugWrite(text);
    }
    Report("Navigation Power Mask", "%lld", info->navPowerMask);
    Report("DGPS Source", "%lld", info->dgpsSource);
    Report("DGPS Mode", "%lld", info->dgpsMode);
    Report("DGPS Timeout", "%lldsec", info->dgpsTimeout);
    Report("LP Push-to-Fix", "%lld", p[34]);
    Report("LP On-time", "%lld", Be32(p, 35));
    Report("LP interval", "%lld", Be32(p, 39));
    Report("User Tasks Enabled", "%lld", p[43]);
    Report("User Task Interval", "%lld", Be32(p, 44));
    Report("LP Power Cycling Enabled", "%lld", p[48]);
    Report("LP Max. Acq. Search Time", "%lldsec", Be32(p, 49));
    Report("LP Max. Off Time", "%lldsec", Be32(p, 53));
    Report("APM Enabled/Power Duty Cycle", "%lld", p[57]);
    Report("Number of Fixes", "%lld", Be16(p, 58));
    Report("Time Between Fixes", "%lldsec", Be16(p, 60));
    Report("Horizontal/Vertical Error Max", "%lldm", p[62]);
    Report("Response Time Max", "%lldsec", p[63]);
    Report("Time/Accu & Time/Duty Cycle Priority", "%lld", p[64]);
    platform::DebugWrite("\t[End of Sirf Navigation Parameters]\n");
}

void ParseTracker(const uint8_t* p, SirfTrackerTable* tracker) {
    tracker->channelCount = p[7];
    for (size_t i = 0; i < tracker->channels.size(); ++i) {
        const uint8_t* r = p + 8 + 15 * i;
        SirfTrackerChannel& c = tracker->channels[i];
        c.satellite = r[0];
        c.azimuth = r[1];
        c.elevation = r[2];
        c.state = Be16(r, 3);
        unsigned sum = 0;
        uint8_t lo = 255, hi = 0;
        for (size_t k = 0; k < c.cn0.size(); ++k) {
            c.cn0[k] = r[5 + k];
            sum += r[5 + k];
            lo = std::min(lo, r[5 + k]);
            hi = std::max(hi, r[5 + k]);
        }
        c.cn0Min = lo;
        c.cn0Max = hi;
        c.cn0Average = static_cast<uint8_t>(sum / 10);
    }
}

}  // namespace

int ParseSirfMessage(size_t length, const uint8_t* payload, GpsFix* fix, SirfInfoBlock* info,
                     SirfTrackerTable* tracker) {
    if (length < 1 || !payload) return kSirfOther;
    switch (payload[0]) {
    case 41:
        if (length < kMsg41Min) return kSirfOther;
        ParseGeodetic(payload, fix);
        return kSirfFix;
    case 6:
        ParseVersion(length, payload, info);
        return kSirfInfo;
    case 19:
        if (length < kMsg19Min) return kSirfOther;
        ParseNavParams(payload, info);
        return kSirfInfo;
    case 4:
        if (length < kMsg4Min) return kSirfOther;
        ParseTracker(payload, tracker);
        return kSirfTracker;
    default:
        return kSirfOther;
    }
}

void SirfChecksum(size_t length, const uint8_t* bytes, uint8_t out[2]) {
    uint32_t sum = 0;
    for (size_t i = 0; i < length; ++i) sum += bytes[i];
    out[0] = static_cast<uint8_t>((sum >> 8) & 0x7F);
    out[1] = static_cast<uint8_t>(sum);
}

}  // namespace nav
