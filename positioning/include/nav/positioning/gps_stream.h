// Cutting the receiver's byte stream into sentences and frames, and
// turning parsed messages into fixes. Shared by the receiver's read loops
// and the replay tool; no I/O here. One owner thread each.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "nav/positioning/gps_fix.h"

namespace nav {

// NMEA: a 256-byte line buffer. Bytes are read straight into FreeSpace()
// and committed; Scan hands each complete line (from '$' to the line
// feed, line feed cut off, zero-terminated) to the callback.
class NmeaLineBuffer final {
public:
    static constexpr size_t kSize = 256;

    // Room for the next read, at most maxRead bytes.
    std::span<uint8_t> FreeSpace(size_t maxRead);
    void Commit(size_t n);
    // Copies bytes in, scanning whenever the buffer fills.
    void Feed(std::span<const uint8_t> bytes, const std::function<void(char*)>& onSentence);
    void Scan(const std::function<void(char*)>& onSentence);
    void Clear() { fill_ = 0; }
    size_t fill() const { return fill_; }
    // Lines dropped because 256 bytes from a '$' held no line feed.
    uint32_t overlongLines() const { return overlong_; }

private:
    std::array<uint8_t, kSize + 1> buf_{};  // +1 for the terminator of a full line
    size_t fill_ = 0;
    uint32_t overlong_ = 0;
};

// SiRF binary: A0 A2, 15-bit length, payload, 15-bit checksum, B0 B3.
// Scan calls onFrame(payload, length) for each frame whose checksum holds.
class SirfFrameBuffer final {
public:
    static constexpr size_t kSize = 1031;

    std::span<uint8_t> FreeSpace();
    void Commit(size_t n);
    void Feed(std::span<const uint8_t> bytes,
              const std::function<void(const uint8_t*, size_t)>& onFrame);
    void Scan(const std::function<void(const uint8_t*, size_t)>& onFrame);
    void Clear() { fill_ = 0; }
    size_t fill() const { return fill_; }
    uint32_t badFrames() const { return badFrames_; }

private:
    std::array<uint8_t, kSize> buf_{};
    size_t fill_ = 0;
    uint32_t badFrames_ = 0;
};

// UBX: B5 62, class, id, 16-bit length (at most 1000), payload, CK_A CK_B.
class UbxFrameBuffer final {
public:
    static constexpr size_t kSize = 1031;
    static constexpr size_t kMaxPayload = 1000;
    using FrameFn = std::function<void(uint8_t cls, uint8_t id, const uint8_t*, size_t)>;

    std::span<uint8_t> FreeSpace();
    void Commit(size_t n);
    void Feed(std::span<const uint8_t> bytes, const FrameFn& onFrame);
    void Scan(const FrameFn& onFrame);
    void Clear() { fill_ = 0; }
    size_t fill() const { return fill_; }
    uint32_t badFrames() const { return badFrames_; }

private:
    std::array<uint8_t, kSize> buf_{};
    size_t fill_ = 0;
    uint32_t badFrames_ = 0;
};

// What a stored UBX message means for the fix being assembled.
enum class UbxFixEvent {
    kNone,
    kFixComplete,  // NAV-STATUS after a NAV-POSLLH: store the fix
    kTime,         // NAV-TIMEUTC: the fix's date and time changed
    kNavBlock,     // NAV-SVINFO: publish the navigation block
    kConfig,       // CFG-RXM, CFG-NAV2
    kVersion,      // MON-VER
};

// Applies a message that ParseUbxMessage stored in nav to the working fix.
UbxFixEvent ApplyUbxToFix(uint8_t cls, uint8_t id, const UbxNavBlock& nav, GpsFix* fix);

}  // namespace nav
