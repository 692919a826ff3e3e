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
#include <string>

#include "nav/core/byte_reader.h"
#include "nav/platform/debug_out.h"
#include "nav/positioning/gps_protocols.h"

namespace nav {

namespace {

// The parsers read at fixed offsets, so these lengths must cover the highest byte they touch: 89
// in message 41 and 64 in message 19. For message 4 it is 8 + 12 * 15 = 188.
constexpr size_t kMsg41Min = 91;
constexpr size_t kMsg19Min = 65;
constexpr size_t kMsg4Min = 188;

// The value is passed as long long, so fmt must hold exactly one conversion of that width, such as
// %lld or %02llX. Text too long for the buffers is cut off.
void Report(const char* label, const char* fmt, long long value) {
    char line[128];
    char text[64];
    std::snprintf(text, sizeof text, fmt, value);
    std::snprintf(line, sizeof line, "%s : %s", label, text);
    platform::DebugWrite(line);
}

void ParseGeodetic(const ByteReader& p, GpsFix* fix) {
    fix->sirfNavValid = p.u16beAt(1);
    const uint16_t navType = p.u16beAt(3);
    // The field is shared with the NMEA parser, which stores an altitude in it; detailKind, set at
    // the end, tells which meaning applies.
    fix->altitudeDmOrNavType = navType;
    // The low three bits carry the kind of position solution; zero there means there is none,
    // whatever the higher bits say.
    fix->valid = (navType & 7) != 0 ? 1 : 0;
    fix->year = p.u16beAt(11);
    fix->month = p.u8At(13);
    fix->day = p.u8At(14);
    fix->hour = p.u8At(15);
    fix->minute = p.u8At(16);
    // The field counts milliseconds within the minute: 45999 gives second 45.
    fix->second = p.u16beAt(17) / 1000;
    fix->sirfSatelliteList = p.u32beAt(19);
    // The cast to a signed type comes before scaling, so southern and western values stay
    // negative: 0xFFFFFFFF becomes -1 and then -1e-7 degrees, not about 429.
    fix->latitude = static_cast<int32_t>(p.u32beAt(23)) * 1e-7;
    fix->longitude = static_cast<int32_t>(p.u32beAt(27)) * 1e-7;
    fix->sirfAltitudeCm = static_cast<int32_t>(p.u32beAt(35));
    // Centimetres per second to metres per hour, the unit the NMEA parser stores too: 1000 gives
    // 36000. The largest field value, 65535, gives 235926000 before the division and so fits an
    // int32.
    fix->speedMph = static_cast<int32_t>(p.u16beAt(40)) * 3600 / 100;
    fix->course = static_cast<int16_t>(p.u16beAt(42)) / 100;
    fix->sirfHorizontalErrorCm = p.u32beAt(50);
    fix->satellitesUsed = p.u8At(88);
    fix->sirfHdopX5 = p.u8At(89);
    fix->detailKind = kGpsDetailSirf;
}

// Takes the reader by value, so moving its cursor does not affect the caller. There is no minimum
// length: a message with nothing but the identifier leaves the text empty.
void ParseVersion(ByteReader p, SirfInfoBlock* info) {
    info->softwareVersion.fill(0);
    p.skip(1);
    // Copies no more than the message holds and no more than kVersionChars; the fill above leaves
    // zeros after a shorter text.
    p.bytes(info->softwareVersion.data(), std::min<size_t>(p.remaining(), SirfInfoBlock::kVersionChars));
    info->received |= SirfInfoBlock::kHaveVersion;
    // The text is the receiver's; keep control bytes out of the log.
    std::string text;
    // Stops at the first zero byte, so anything the receiver sent after one is not logged.
    for (const char* c = info->softwareVersion.data(); *c; ++c) {
        text += (*c >= 0x20 && *c < 0x7F) ? *c : '.';
    }
    platform::DebugWrite("[Sirf Soft Version : " + text + "]");
}

// Keeps the fields up to byte 29 in the info block and writes them to the debug output; the values
// from byte 34 on go to the output alone.
void ParseNavParams(const ByteReader& p, SirfInfoBlock* info) {
    info->subId = p.u8At(1);
    info->altitudeHoldMode = p.u8At(5);
    info->altitudeHoldSource = p.u8At(6);
    info->altitudeSourceInput = static_cast<int16_t>(p.u16beAt(7));
    info->degradedMode = p.u8At(9);
    info->degradedTimeout = p.u8At(10);
    info->drTimeout = p.u8At(11);
    info->trackSmoothMode = p.u8At(12);
    info->staticNavigation = p.u8At(13);
    info->threeSvLeastSquares = p.u8At(14);
    info->dopMaskMode = p.u8At(19);
    info->navElevationMaskX10 = static_cast<int16_t>(p.u16beAt(20));
    info->navPowerMask = p.u8At(22);
    info->dgpsSource = p.u8At(27);
    info->dgpsMode = p.u8At(28);
    info->dgpsTimeout = p.u8At(29);
    // Or-ed in, so a version received earlier stays marked as present.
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
    Report("LP Push-to-Fix", "%lld", p.u8At(34));
    Report("LP On-time", "%lld", p.u32beAt(35));
    Report("LP interval", "%lld", p.u32beAt(39));
    Report("User Tasks Enabled", "%lld", p.u8At(43));
    Report("User Task Interval", "%lld", p.u32beAt(44));
    Report("LP Power Cycling Enabled", "%lld", p.u8At(48));
    Report("LP Max. Acq. Search Time", "%lldsec", p.u32beAt(49));
    Report("LP Max. Off Time", "%lldsec", p.u32beAt(53));
    Report("APM Enabled/Power Duty Cycle", "%lld", p.u8At(57));
    Report("Number of Fixes", "%lld", p.u16beAt(58));
    Report("Time Between Fixes", "%lldsec", p.u16beAt(60));
    Report("Horizontal/Vertical Error Max", "%lldm", p.u8At(62));
    Report("Response Time Max", "%lldsec", p.u8At(63));
    Report("Time/Accu & Time/Duty Cycle Priority", "%lld", p.u8At(64));
    platform::DebugWrite("\t[End of Sirf Navigation Parameters]\n");
}

// Fills every channel of the table whatever channelCount says, so readers who want the active ones
// must use the count or the channel state.
void ParseTracker(ByteReader p, SirfTrackerTable* tracker) {
    tracker->channelCount = p.u8At(7);
    p.seek(8);
    // One record is satellite, azimuth and elevation (3 bytes), the state (2) and ten samples,
    // together 15.
    const RecordArray records = p.records(tracker->channels.size(), 15);
    for (size_t i = 0; i < tracker->channels.size(); ++i) {
        ByteReader r = records[i];
        SirfTrackerChannel& c = tracker->channels[i];
        c.satellite = r.u8();
        c.azimuth = r.u8();
        c.elevation = r.u8();
        c.state = r.u16be();
        unsigned sum = 0;
        // Opposite extremes, so the first sample replaces both.
        uint8_t lo = 255, hi = 0;
        for (uint8_t& sample : c.cn0) {
            sample = r.u8();
            sum += sample;
            lo = std::min(lo, sample);
            hi = std::max(hi, sample);
        }
        c.cn0Min = lo;
        c.cn0Max = hi;
        // Whole-number average, rounded down: nine samples of 40 and one of 35 sum to 395 and give
        // 39.
        c.cn0Average = static_cast<uint8_t>(sum / 10);
    }
}

}  // namespace

// Dispatches on the message identifier and reports which output was filled. A message that is too
// short gets the same kSirfOther as an unknown one, and the outputs stay untouched. The output
// pointers are not checked, so the one belonging to the message must be valid.
int ParseSirfMessage(size_t length, const uint8_t* payload, GpsFix* fix, SirfInfoBlock* info,
                     SirfTrackerTable* tracker) {
    if (length < 1 || !payload) return kSirfOther;
    const ByteReader message(payload, length);
    switch (message.u8At(0)) {
    case 41:
        if (length < kMsg41Min) return kSirfOther;
        ParseGeodetic(message, fix);
        return kSirfFix;
    case 6:
        ParseVersion(message, info);
        return kSirfInfo;
    case 19:
        if (length < kMsg19Min) return kSirfOther;
        ParseNavParams(message, info);
        return kSirfInfo;
    case 4:
        if (length < kMsg4Min) return kSirfOther;
        ParseTracker(message, tracker);
        return kSirfTracker;
    default:
        return kSirfOther;
    }
}

// Sums the payload bytes and keeps 15 bits, high byte first: a sum of 0x8123 gives 0x01, 0x23.
// Masking once at the end equals masking after each byte, because the dropped high bits do not
// influence the lower ones. A length of zero gives two zero bytes.
void SirfChecksum(size_t length, const uint8_t* bytes, uint8_t out[2]) {
    uint32_t sum = 0;
    for (size_t i = 0; i < length; ++i) sum += bytes[i];
    out[0] = static_cast<uint8_t>((sum >> 8) & 0x7F);
    out[1] = static_cast<uint8_t>(sum);
}

}  // namespace nav
