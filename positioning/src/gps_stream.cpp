/*
 * Cuts the receiver's byte stream into NMEA sentences, SiRF frames and UBX frames, and carries
 * parsed UBX messages over into a fix. The three buffers work alike: bytes are read into FreeSpace
 * and committed, then Scan hands each complete unit to a callback and moves the unfinished rest to
 * the front. Feed does the same for bytes the caller already holds. The units lie inside the
 * buffer, so a callback must copy what it wants to keep. After damaged data the search for a start
 * mark resumes a few bytes further on.
 */
#include "nav/positioning/gps_stream.h"

#include <algorithm>
#include <cstring>

#include "nav/core/byte_reader.h"
#include "nav/positioning/gps_protocols.h"

namespace nav {

namespace {

// Removes n bytes from the front, limited to what is there. The ranges may overlap, hence memmove.
void Drop(uint8_t* buf, size_t* fill, size_t n) {
    n = std::min(n, *fill);
    std::memmove(buf, buf + n, *fill - n);
    *fill -= n;
}

}  // namespace

// ---------------------------------------------------------------- NMEA

std::span<uint8_t> NmeaLineBuffer::FreeSpace(size_t maxRead) {
    // With 200 of 256 bytes filled and a limit of 80, the room is 56.
    return {buf_.data() + fill_, std::min(maxRead, kSize - fill_)};
}

void NmeaLineBuffer::Commit(size_t n) { fill_ = std::min(kSize, fill_ + n); }

// Scanning after each piece makes room for the next: a full buffer without a line end is emptied
// by Scan, so the loop cannot stall.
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
        // What precedes the first '$' is the rest of a broken sentence or other noise and is
        // dropped; without a '$' that is the whole buffer.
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
            // An unfinished sentence stays at the front and is completed by the next read.
            return;
        }
        *lf = '\0';
        // The callback gets a writable, terminated string in place of a copy. The line feed is
        // overwritten, but a carriage return before it is still there.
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

// Frame: A0 A2, u16 big-endian payload length (15 bits), payload, u16
// big-endian checksum (15 bits), B0 B3.
void SirfFrameBuffer::Scan(const std::function<void(const uint8_t*, size_t)>& onFrame) {
    size_t pos = 0;
    // Nine bytes are the eight of framing plus at least one of payload.
    while (fill_ - pos >= 9) {
        const ByteReader f(buf_.data() + pos, fill_ - pos);
        if (f.u8At(0) != 0xA0) {
            ++pos;
            continue;
        }
        if (f.u8At(1) != 0xA2) {
            ++pos;
            continue;
        }
        // A frame longer than the buffer could never complete and would
        // stall the reader: treat its length like a bad one.
        const size_t len = f.u16beAt(2);
        if (f.u8At(2) > 0x7F || len + 8 > kSize) {
            ++badFrames_;
            // Just the start pair is skipped, since the length byte after it may itself be the A0
            // of a real frame.
            pos += 2;
            continue;
        }
        // A payload of 41 bytes needs 49 in all; until they are there the frame stays buffered.
        if (f.size() < len + 8) break;  // wait for the rest
        const ByteReader payload = f.slice(4, len);
        const ByteReader tail = f.slice(4 + len, 4);
        uint8_t ck[2];
        SirfChecksum(len, payload.data(), ck);
        if (tail.u8At(0) > 0x7F || tail.u8At(0) != ck[0] || tail.u8At(1) != ck[1] ||
            tail.u8At(2) != 0xB0 || tail.u8At(3) != 0xB3) {
            ++badFrames_;
            // Three bytes can be skipped here: the third was found to be at most 0x7F above, so it
            // cannot be an A0.
            pos += 3;
            continue;
        }
        onFrame(payload.data(), len);
        pos += len + 8;
    }
    // One move at the end covers all frames handled in this pass, instead of one per frame.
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

// Frame: B5 62, class, id, u16 little-endian payload length, payload,
// two checksum bytes over class to the end of the payload.
void UbxFrameBuffer::Scan(const FrameFn& onFrame) {
    size_t pos = 0;
    // Eight bytes make a complete frame with no payload, which is accepted here.
    while (fill_ - pos >= 8) {
        const ByteReader f(buf_.data() + pos, fill_ - pos);
        if (f.u8At(0) != 0xB5 || f.u8At(1) != 0x62) {
            ++pos;
            continue;
        }
        const size_t len = f.u16leAt(4);
        // A length above the limit is treated as damage, so the reader does not wait for a frame
        // that cannot fit.
        if (len > kMaxPayload) {
            ++badFrames_;
            pos += 2;
            continue;
        }
        if (f.size() < len + 8) break;
        uint8_t ck[2];
        // The sum covers class, id and the two length bytes, hence the 4, plus the payload. For a
        // payload of 28 it runs from byte 2 to 33, and the two check bytes are 34 and 35.
        UbxChecksum(len + 4, f.slice(2, len + 4).data(), ck);
        if (f.u8At(6 + len) != ck[0] || f.u8At(7 + len) != ck[1]) {
            ++badFrames_;
            pos += 2;
            continue;
        }
        onFrame(f.u8At(2), f.u8At(3), f.slice(6, len).data(), len);
        pos += len + 8;
    }
    Drop(buf_.data(), &fill_, pos);
}

// Takes the blocks ParseUbxMessage has filled, copies the part named by class and id into the fix
// and tells the read loop what to do next. Configuration and version messages leave the fix alone.
UbxFixEvent ApplyUbxToFix(uint8_t cls, uint8_t id, const UbxNavBlock& nav, GpsFix* fix) {
    if (cls == kUbxClassCfg) return UbxFixEvent::kConfig;
    if (cls == kUbxClassMon) return UbxFixEvent::kVersion;
    if (cls != kUbxClassNav) return UbxFixEvent::kNone;
    switch (id) {
    case kUbxNavPosLlh:
        // Degrees arrive as integers scaled by 1e7: 1215000000 becomes 121.5.
        fix->longitude = nav.posLlh.lon * 1e-7;
        fix->latitude = nav.posLlh.lat * 1e-7;
        return UbxFixEvent::kNone;
    case kUbxNavStatus:
        fix->valid = nav.status.gpsFix != 0 ? 1 : 0;
        // The status message closes a fix, but not before a position has been received; until then
        // there would be nothing to publish.
        return (nav.received & UbxNavBlock::kPosLlh) ? UbxFixEvent::kFixComplete
                                                     : UbxFixEvent::kNone;
    case kUbxNavVelNed:
        // Heading comes in units of 1e-5 degrees: 9000000 gives 90.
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
        // The valid flag is not touched here; it still tells what the latest status message said.
        return UbxFixEvent::kTime;
    case kUbxNavSvInfo: {
        int used = 0;
        for (int i = 0; i < nav.svInfo.numCh; ++i) {
            // Bit 0 of the channel flags marks a satellite used in the solution.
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
