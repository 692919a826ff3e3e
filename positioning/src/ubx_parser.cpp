// UBX messages, payloads little-endian, decoded field by field.
//
//   NAV-POSLLH  28: iTOW, lon, lat (1e-7 deg), height, hMSL (mm), hAcc, vAcc
//   NAV-STATUS  16: iTOW, gpsFix, flags, fixStat, (1), ttff, msss
//   NAV-DOP     18: iTOW, g, p, t, v, h, n, e DOP (0.01, u16)
//   NAV-VELNED  36: iTOW, velN, velE, velD, speed, gSpeed (cm/s),
//                   heading (1e-5 deg), sAcc, cAcc
//   NAV-TIMEUTC 20: iTOW, tAcc, nano, year (u16), month, day, hour, min,
//                   sec, valid
//   NAV-SVINFO  8 + 12n: iTOW, numCh, (3); records: chn, svid, flags,
//                   quality, cno, elev (i8), azim (i16), prRes (i32)
//   CFG-RXM      2: gps mode, low-power mode
//   CFG-NAV2    40: bytes 0, 4-7, u32 at 8, bytes 12-17, u16 at 20, 22,
//                   24, 26, byte 28
//   MON-VER     40 + 30n: software (30), hardware (10), extensions (30 each)
#include <algorithm>

#include "nav/core/byte_reader.h"
#include "nav/positioning/gps_protocols.h"

namespace nav {

namespace {

// The next n bytes as text, cut to what the field holds with its zero.
template <size_t N>
void CopyText(std::array<char, N>& out, ByteReader& r, size_t n) {
    out.fill(0);
    const std::span<const uint8_t> text = r.take(n);
    std::copy_n(text.begin(), std::min(text.size(), N - 1), out.begin());
}

int ParseNav(uint8_t id, ByteReader r, UbxNavBlock* nav) {
    const size_t len = r.size();
    switch (id) {
    case kUbxNavPosLlh: {
        if (len < 28) return -1;
        auto& v = nav->posLlh;
        v.iTow = r.u32le();
        v.lon = r.i32le();
        v.lat = r.i32le();
        v.height = r.i32le();
        v.hMsl = r.i32le();
        v.hAcc = r.u32le();
        v.vAcc = r.u32le();
        nav->received |= UbxNavBlock::kPosLlh;
        return 0;
    }
    case kUbxNavStatus: {
        if (len < 16) return -1;
        auto& v = nav->status;
        v.iTow = r.u32le();
        v.gpsFix = r.u8();
        v.flags = r.u8();
        v.fixStat = r.u8();
        r.skip(1);
        v.ttff = r.u32le();
        v.msss = r.u32le();
        nav->received |= UbxNavBlock::kStatus;
        return 0;
    }
    case kUbxNavDop: {
        if (len < 18) return -1;
        auto& v = nav->dop;
        v.iTow = r.u32le();
        v.gDop = r.u16le();
        v.pDop = r.u16le();
        v.tDop = r.u16le();
        v.vDop = r.u16le();
        v.hDop = r.u16le();
        v.nDop = r.u16le();
        v.eDop = r.u16le();
        nav->received |= UbxNavBlock::kDop;
        return 0;
    }
    case kUbxNavVelNed: {
        if (len < 36) return -1;
        auto& v = nav->velNed;
        v.iTow = r.u32le();
        v.velN = r.i32le();
        v.velE = r.i32le();
        v.velD = r.i32le();
        v.speed = r.u32le();
        v.gSpeed = r.u32le();
        v.heading = r.i32le();
        v.sAcc = r.u32le();
        v.cAcc = r.u32le();
        nav->received |= UbxNavBlock::kVelNed;
        return 0;
    }
    case kUbxNavTimeUtc: {
        if (len < 20) return -1;
        auto& v = nav->timeUtc;
        v.iTow = r.u32le();
        v.tAcc = r.u32le();
        v.nano = r.i32le();
        v.year = r.u16le();
        v.month = r.u8();
        v.day = r.u8();
        v.hour = r.u8();
        v.min = r.u8();
        v.sec = r.u8();
        v.valid = r.u8();
        nav->received |= UbxNavBlock::kTimeUtc;
        return 0;
    }
    case kUbxNavSvInfo: {
        if (len < 8) return -1;
        auto& v = nav->svInfo;
        v.iTow = r.u32le();
        const uint8_t announced = r.u8();
        r.skip(3);
        const int count = std::min<int>(announced, UbxNavBlock::kMaxChannels);
        for (int i = 0; i < count; ++i) {
            if (!r.has(12)) {
                // Only the records that arrived whole count.
                v.numCh = static_cast<uint8_t>(i);
                return -1;
            }
            auto& c = v.channels[i];
            c.chn = r.u8();
            c.svid = r.u8();
            c.flags = r.u8();
            c.quality = r.u8();
            c.cno = r.u8();
            c.elev = r.i8();
            c.azim = r.i16le();
            c.prRes = r.i32le();
        }
        v.numCh = static_cast<uint8_t>(count);
        nav->received |= UbxNavBlock::kSvInfo;
        return 0;
    }
    default:
        return -1;
    }
}

int ParseCfg(uint8_t id, ByteReader r, UbxConfigBlock* cfg) {
    const size_t len = r.size();
    if (id == kUbxCfgRxm) {
        if (len < 2) return -1;
        cfg->rxmGpsMode = r.u8();
        cfg->rxmLowPowerMode = r.u8();
        cfg->received |= UbxConfigBlock::kRxm;
        return 0;
    }
    if (id == kUbxCfgNav2) {
        if (len < 40) return -1;
        cfg->nav2Byte0 = r.u8At(0);
        for (size_t i = 0; i < 4; ++i) cfg->nav2Bytes4To7[i] = r.u8At(4 + i);
        cfg->nav2Word8 = r.u32leAt(8);
        for (size_t i = 0; i < 6; ++i) cfg->nav2Bytes12To17[i] = r.u8At(12 + i);
        for (size_t i = 0; i < 4; ++i) cfg->nav2Words20To26[i] = r.u16leAt(20 + 2 * i);
        cfg->nav2Byte28 = r.u8At(28);
        cfg->received |= UbxConfigBlock::kNav2;
        return 0;
    }
    return -1;
}

int ParseMonVer(ByteReader r, UbxVersionBlock* ver) {
    const size_t len = r.size();
    if (len < 40) return -1;
    CopyText(ver->software, r, 30);
    CopyText(ver->hardware, r, 10);
    const size_t count = std::min<size_t>((len - 40) / 30, UbxVersionBlock::kMaxExtensions);
    for (auto& e : ver->extensions) e.fill(0);
    for (size_t i = 0; i < count; ++i) CopyText(ver->extensions[i], r, 30);
    ver->extensionCount = static_cast<uint32_t>(count);
    ver->received |= UbxVersionBlock::kMonVer;
    return 0;
}

}  // namespace

int ParseUbxMessage(uint8_t cls, uint8_t id, size_t length, const uint8_t* payload,
                    UbxNavBlock* nav, UbxConfigBlock* config, UbxVersionBlock* version) {
    if (!payload && length > 0) return -1;
    ByteReader r(payload, length);
    if (cls == kUbxClassNav) return ParseNav(id, r, nav);
    if (cls == kUbxClassCfg) return ParseCfg(id, r, config);
    if (cls == kUbxClassMon && id == kUbxMonVer) return ParseMonVer(r, version);
    return -1;
}

void UbxChecksum(size_t length, const uint8_t* bytes, uint8_t out[2]) {
    uint8_t a = 0, b = 0;
    for (size_t i = 0; i < length; ++i) {
        a = static_cast<uint8_t>(a + bytes[i]);
        b = static_cast<uint8_t>(b + a);
    }
    out[0] = a;
    out[1] = b;
}

}  // namespace nav
