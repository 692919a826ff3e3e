// The fix record and the receiver status blocks that the protocol parsers
// fill. Plain values, copied between threads under the receiver's lock.
#pragma once

#include <array>
#include <cstdint>

namespace nav {

// Which protocol filled the protocol-specific fields of a fix.
enum GpsDetailKind : uint8_t {
    kGpsDetailNone = 0,
    kGpsDetailSirf = 1,     // SiRF message 41
    kGpsDetailNmeaGga = 2,  // NMEA GGA
};

struct GpsFix {
    uint32_t valid = 0;           // 1 when the receiver reports a usable position
    int32_t satellitesUsed = 0;
    double longitude = 0;         // degrees, east positive
    double latitude = 0;          // degrees, north positive
    int32_t course = 0;           // whole degrees, fraction cut off
    int32_t speedMph = 0;         // metres per hour
    int32_t year = 0;             // four digits, UTC
    int32_t month = 0;
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    uint8_t detailKind = kGpsDetailNone;
    uint8_t hdopX10 = 0;          // GGA
    uint16_t sirfNavValid = 0;    // SiRF
    // GGA: altitude in decimetres (toward zero); SiRF: navigation type in
    // the low 16 bits.
    int32_t altitudeDmOrNavType = 0;
    uint32_t sirfSatelliteList = 0;
    uint32_t sirfHorizontalErrorCm = 0;
    uint8_t sirfHdopX5 = 0;
    int32_t sirfAltitudeCm = 0;   // above mean sea level

    bool operator==(const GpsFix&) const = default;
};

// The last GSA sentence.
struct GpsDopBlock {
    char mode = 0;                 // 'M' or 'A' as sent
    uint8_t fixType = 0;           // 1 none, 2 2-D, 3 3-D
    std::array<uint8_t, 12> satellites{};
    uint8_t pdopX10 = 0;
    uint8_t hdopX10 = 0;
    uint8_t vdopX10 = 0;

    bool operator==(const GpsDopBlock&) const = default;
};

// Satellites in view from GSV sentences, by satellite number 0-32. Entries
// keep their values until the satellite is reported again or the owner
// clears the table.
struct GpsSkyEntry {
    uint8_t elevation = 0;  // degrees
    int16_t azimuth = 0;    // degrees
    uint8_t snr = 0;        // dB-Hz

    bool operator==(const GpsSkyEntry&) const = default;
};

struct GpsSkyTable {
    static constexpr int kMaxSatellite = 32;
    uint8_t inView = 0;
    std::array<GpsSkyEntry, kMaxSatellite + 1> entries{};

    bool operator==(const GpsSkyTable&) const = default;
};

// SiRF receiver information from messages 6 and 19.
struct SirfInfoBlock {
    static constexpr int kVersionChars = 80;
    static constexpr uint8_t kHaveVersion = 0x01;
    static constexpr uint8_t kHaveNavParams = 0x02;

    uint8_t received = 0;
    std::array<char, kVersionChars + 1> softwareVersion{};  // always zero-terminated
    uint8_t subId = 0;
    uint8_t altitudeHoldMode = 0;
    uint8_t altitudeHoldSource = 0;
    int16_t altitudeSourceInput = 0;
    uint8_t degradedMode = 0;
    uint8_t degradedTimeout = 0;
    uint8_t drTimeout = 0;
    uint8_t trackSmoothMode = 0;
    uint8_t staticNavigation = 0;
    uint8_t threeSvLeastSquares = 0;
    uint8_t dopMaskMode = 0;
    int16_t navElevationMaskX10 = 0;
    uint8_t navPowerMask = 0;
    uint8_t dgpsSource = 0;
    uint8_t dgpsMode = 0;
    uint8_t dgpsTimeout = 0;

    bool operator==(const SirfInfoBlock&) const = default;
};

// Measured tracker data, SiRF message 4.
struct SirfTrackerChannel {
    uint8_t satellite = 0;
    uint8_t azimuth = 0;    // as sent
    uint8_t elevation = 0;  // as sent
    uint16_t state = 0;
    std::array<uint8_t, 10> cn0{};
    uint8_t cn0Min = 0;
    uint8_t cn0Max = 0;
    uint8_t cn0Average = 0;

    bool operator==(const SirfTrackerChannel&) const = default;
};

struct SirfTrackerTable {
    uint8_t channelCount = 0;
    std::array<SirfTrackerChannel, 12> channels{};

    bool operator==(const SirfTrackerTable&) const = default;
};

// UBX navigation data.
struct UbxNavBlock {
    static constexpr uint32_t kPosLlh = 0x01;
    static constexpr uint32_t kDop = 0x02;
    static constexpr uint32_t kStatus = 0x04;
    static constexpr uint32_t kVelNed = 0x08;
    static constexpr uint32_t kTimeUtc = 0x10;
    static constexpr uint32_t kSvInfo = 0x20;
    static constexpr int kMaxChannels = 16;

    uint32_t received = 0;
    struct {
        uint32_t iTow = 0;
        int32_t lon = 0;    // 1e-7 degree
        int32_t lat = 0;
        int32_t height = 0;  // mm
        int32_t hMsl = 0;
        uint32_t hAcc = 0;
        uint32_t vAcc = 0;
    } posLlh;
    struct {
        uint32_t iTow = 0;
        uint16_t gDop = 0, pDop = 0, tDop = 0, vDop = 0, hDop = 0, nDop = 0, eDop = 0;
    } dop;
    struct {
        uint32_t iTow = 0;
        uint8_t gpsFix = 0;
        uint8_t flags = 0;
        uint8_t fixStat = 0;
        uint32_t ttff = 0;
        uint32_t msss = 0;
    } status;
    struct {
        uint32_t iTow = 0;
        int32_t velN = 0, velE = 0, velD = 0;  // cm/s
        uint32_t speed = 0;                     // 3-D, cm/s
        uint32_t gSpeed = 0;                    // ground, cm/s
        int32_t heading = 0;                    // 1e-5 degree
        uint32_t sAcc = 0;
        uint32_t cAcc = 0;
    } velNed;
    struct {
        uint32_t iTow = 0;
        uint32_t tAcc = 0;
        int32_t nano = 0;
        uint16_t year = 0;
        uint8_t month = 0, day = 0, hour = 0, min = 0, sec = 0, valid = 0;
    } timeUtc;
    struct Channel {
        uint8_t chn = 0, svid = 0, flags = 0, quality = 0, cno = 0;
        int8_t elev = 0;
        int16_t azim = 0;
        int32_t prRes = 0;
    };
    struct {
        uint32_t iTow = 0;
        uint8_t numCh = 0;  // at most 16
        std::array<Channel, kMaxChannels> channels{};
    } svInfo;
};

// UBX receiver configuration (CFG-NAV2 fields by payload offset, CFG-RXM).
struct UbxConfigBlock {
    static constexpr uint32_t kNav2 = 0x01;
    static constexpr uint32_t kRxm = 0x02;

    uint32_t received = 0;
    uint8_t nav2Byte0 = 0;
    std::array<uint8_t, 4> nav2Bytes4To7{};
    uint32_t nav2Word8 = 0;
    std::array<uint8_t, 6> nav2Bytes12To17{};
    std::array<uint16_t, 4> nav2Words20To26{};  // at 20, 22, 24, 26
    uint8_t nav2Byte28 = 0;
    uint8_t rxmGpsMode = 0;
    uint8_t rxmLowPowerMode = 0;
};

// UBX MON-VER.
struct UbxVersionBlock {
    static constexpr uint32_t kMonVer = 0x01;
    static constexpr int kMaxExtensions = 5;

    uint32_t received = 0;
    std::array<char, 31> software{};  // 30 characters, always zero-terminated
    std::array<char, 11> hardware{};
    uint32_t extensionCount = 0;
    std::array<std::array<char, 31>, kMaxExtensions> extensions{};
};

}  // namespace nav
