#include "nav/positioning/gps_stream.h"

#include <algorithm>
#include <cstring>

#include "nav/positioning/gps_protocols.h"

namespace nav {

namespace {

void Drop(uint8_t* buf, size_t* fill, size_t n) {
    n = std::min(n, *fill);
    std::memmove(buf, buf + n, *fill - n);
    *fill -= n;
}

}  // namespace

// ---------------------------------------------------------------- NMEA

std::span<uint8_t> NmeaLineBuffer::FreeSpace(size_t maxRead) {
    return {buf_.data() + fill_, std::min(maxRead, kSize - fill_)};
}

void NmeaLineBuffer::Commit(size_t n) { fill_ = std::min(kSize, fill_ + n); }

void NmeaLineBuffer::Feed(std::span<const uint8_t> bytes,
                          const std::function<void(char*)>& onSentence) {
    while (!bytes.empty()) {
        auto room = FreeSpace(kSize);
        const size_t n = std::min(room.size(), bytes.size());
        std::memcpy(room.data(), bytes.data(), n);
        Commit(n);
        bytes = bytes.subspan(n);
        Scan(onSentence);
    }
}

void NmeaLineBuffer::Scan(const std::function<void(char*)>& onSentence) {
    for (;;) {
        uint8_t* start = static_cast<uint8_t*>(std::memchr(buf_.data(), '$', fill_));
        if (!start) {
            fill_ = 0;
            return;
        }
        Drop(buf_.data(), &fill_, static_cast<size_t>(start - buf_.data()));
        uint8_t* lf = static_cast<uint8_t*>(std::memchr(buf_.data(), '\n', fill_));
        if (!lf) {
            if (fill_ == kSize) {
                // 256 bytes from a '$' and no line end: no receiver sends
                // that, and keeping it would stop all further reading.
                ++overlong_;
                fill_ = 0;
            }
            return;
        }
        *lf = '\0';
        onSentence(reinterpret_cast<char*>(buf_.data()));
        Drop(buf_.data(), &fill_, static_cast<size_t>(lf - buf_.data()) + 1);
    }
}

// ---------------------------------------------------------------- SiRF

std::span<uint8_t> SirfFrameBuffer::FreeSpace() { return {buf_.data() + fill_, kSize - fill_}; }

void SirfFrameBuffer::Commit(size_t n) { fill_ = std::min(kSize, fill_ + n); }

void SirfFrameBuffer::Feed(std::span<const uint8_t> bytes,
                           const std::function<void(const uint8_t*, size_t)>& onFrame) {
    while (!bytes.empty()) {
        auto room = FreeSpace();
        const size_t n = std::min(room.size(), bytes.size());
        std::memcpy(room.data(), bytes.data(), n);
        Commit(n);
        bytes = bytes.subspan(n);
        Scan(onFrame);
    }
}

void SirfFrameBuffer::Scan(const std::function<void(const uint8_t*, size_t)>& onFrame) {
    size_t pos = 0;
    while (fill_ - pos >= 9) {
        const uint8_t* p = buf_.data() + pos;
        if (p[0] != 0xA0) {
            ++pos;
            continue;
        }
        if (p[1] != 0xA2) {
            ++pos;
            continue;
        }
        // A frame longer than the buffer could never complete and would
        // stall the reader: treat its length like a bad one.
        if (p[2] > 0x7F || (static_cast<size_t>(p[2]) << 8 | p[3]) + 8 > kSize) {
            ++badFrames_;
            pos += 2;
            continue;
        }
        const size_t len = static_cast<size_t>(p[2]) << 8 | p[3];
        if (fill_ - pos < len + 8) break;  // wait for the rest
        uint8_t ck[2];
        SirfChecksum(len, p + 4, ck);
        const uint8_t* tail = p + 4 + len;
        if (tail[0] > 0x7F || tail[0] != ck[0] || tail[1] != ck[1] || tail[2] != 0xB0 ||
            tail[3] != 0xB3) {
            ++badFrames_;
            pos += 3;
            continue;
        }
        onFrame(p + 4, len);
        pos += len + 8;
    }
    Drop(buf_.data(), &fill_, pos);
}

// ---------------------------------------------------------------- UBX

std::span<uint8_t> UbxFrameBuffer::FreeSpace() { return {buf_.data() + fill_, kSize - fill_}; }

void UbxFrameBuffer::Commit(size_t n) { fill_ = std::min(kSize, fill_ + n); }

void UbxFrameBuffer::Feed(std::span<const uint8_t> bytes, const FrameFn& onFrame) {
    while (!bytes.empty()) {
        auto room = FreeSpace();
        const size_t n = std::min(room.size(), bytes.size());
        std::memcpy(room.data(), bytes.data(), n);
        Commit(n);
        bytes = bytes.subspan(n);
        Scan(onFrame);
    }
}

void UbxFrameBuffer::Scan(const FrameFn& onFrame) {
    size_t pos = 0;
    while (fill_ - pos >= 8) {
        const uint8_t* p = buf_.data() + pos;
        if (p[0] != 0xB5 || p[1] != 0x62) {
            ++pos;
            continue;
        }
        const size_t len = p[4] | static_cast<size_t>(p[5]) << 8;
        if (len > kMaxPayload) {
            ++badFrames_;
            pos += 2;
            continue;
        }
        if (fill_ - pos < len + 8) break;
        uint8_t ck[2];
        UbxChecksum(len + 4, p + 2, ck);
        if (p[6 + len] != ck[0] || p[7 + len] != ck[1]) {
            ++badFrames_;
            pos += 2;
            continue;
        }
        onFrame(p[2], p[3], p + 6, len);
        pos += len + 8;
    }
    Drop(buf_.data(), &fill_, pos);
}

UbxFixEvent ApplyUbxToFix(uint8_t cls, uint8_t id, const UbxNavBlock& nav, GpsFix* fix) {
    if (cls == kUbxClassCfg) return UbxFixEvent::kConfig;
    if (cls == kUbxClassMon) return UbxFixEvent::kVersion;
    if (cls != kUbxClassNav) return UbxFixEvent::kNone;
    switch (id) {
    case kUbxNavPosLlh:
        fix->longitude = nav.posLlh.lon * 1e-7;
        fix->latitude = nav.posLlh.lat * 1e-7;
        return UbxFixEvent::kNone;
    case kUbxNavStatus:
        fix->valid = nav.status.gpsFix != 0 ? 1 : 0;
        return (nav.received & UbxNavBlock::kPosLlh) ? UbxFixEvent::kFixComplete
                                                     : UbxFixEvent::kNone;
    case kUbxNavVelNed:
        fix->course = nav.velNed.heading / 100000;
        // cm/s to metres per hour; a 3-D speed beyond the int range is noise.
        fix->speedMph = nav.velNed.speed > 0x7FFFFFFFu / 36
                            ? 0x7FFFFFFF
                            : static_cast<int32_t>(nav.velNed.speed * 36);
        return UbxFixEvent::kNone;
    case kUbxNavTimeUtc:
        fix->year = nav.timeUtc.year;
        fix->month = nav.timeUtc.month;
        fix->day = nav.timeUtc.day;
        fix->hour = nav.timeUtc.hour;
        fix->minute = nav.timeUtc.min;
        fix->second = nav.timeUtc.sec;
        return UbxFixEvent::kTime;
    case kUbxNavSvInfo: {
        int used = 0;
        for (int i = 0; i < nav.svInfo.numCh; ++i) {
            if (nav.svInfo.channels[i].flags & 1) ++used;
        }
        fix->satellitesUsed = used;
        return UbxFixEvent::kNavBlock;
    }
    default:
        return UbxFixEvent::kNone;
    }
}

}  // namespace nav
