// The shared run-time state: day or night, clock, battery, current position
// and links, local time at the position, screen modes.
//
// No lock: every field has one writer and is read by other threads, so
// each is an atomic of its own. A reader may see one field updated before
// another (the clock's six parts, say); no reader relies on more.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace nav {

// A road link as the shared state keeps it: level-0 tile column and row,
// and the link word (index in the low 14 bits, direction bits 0x4000 and
// 0x8000). Stored packed in one atomic word so a reader never sees the
// tile of one link with the word of another.
struct StateLinkRef {
    int16_t column = 0;
    int16_t row = 0;
    uint16_t word = 0;

    bool operator==(const StateLinkRef&) const = default;
};

class AtomicLinkRef final {
public:
    StateLinkRef Load() const { return Unpack(packed_.load()); }
    void Store(StateLinkRef v) { packed_.store(Pack(v)); }

private:
    static uint64_t Pack(StateLinkRef v) {
        return uint64_t{static_cast<uint16_t>(v.column)} |
               uint64_t{static_cast<uint16_t>(v.row)} << 16 | uint64_t{v.word} << 32;
    }
    static StateLinkRef Unpack(uint64_t p) {
        return {static_cast<int16_t>(p & 0xFFFF), static_cast<int16_t>((p >> 16) & 0xFFFF),
                static_cast<uint16_t>((p >> 32) & 0xFFFF)};
    }
    std::atomic<uint64_t> packed_{0};
};

struct SharedState {
    static constexpr int kMaxCandidates = 7;

    SharedState() = default;
    SharedState(const SharedState&) = delete;
    SharedState& operator=(const SharedState&) = delete;

    // Pages the map and navigation screens have opened over the map screen
    // and not yet closed.
    std::atomic<int32_t> pagesOverMap{0};
    std::atomic<uint8_t> dayFlag{1};  // 1 day, 0 night
    // Written together with the day flag by the brightness page and the map screen.
    std::atomic<uint8_t> secondDisplayByte{0};

    // The clock shown by the map screen.
    std::atomic<int32_t> year{0};
    std::atomic<int32_t> month{0};  // 1..12
    std::atomic<int32_t> day{0};
    std::atomic<int32_t> hour{0};
    std::atomic<int32_t> minute{0};
    std::atomic<int32_t> second{0};

    std::atomic<uint8_t> candidatesValid{0};
    std::atomic<uint16_t> candidateCount{0};  // at most kMaxCandidates
    std::array<AtomicLinkRef, kMaxCandidates> candidates{};

    // Current map point, 1e-5 degree from the map origin.
    std::atomic<int32_t> mapEast{0};
    std::atomic<int32_t> mapNorth{0};
    std::atomic<int32_t> batteryPercent{0};
    AtomicLinkRef currentLink;
    std::atomic<uint8_t> infoFlag{1};

    // Local time at the vehicle's link.
    std::atomic<int32_t> localWeekDay{0};  // 0 Sunday .. 6 Saturday
    std::atomic<int32_t> localHour{0};
    std::atomic<int32_t> localMinute{0};

    // 1 when route requests take the settings' current vehicle profile.
    std::atomic<uint8_t> vehicleProfileSwitch{0};
    std::atomic<uint16_t> countdownMinutes{0};
    // 1 once the system clock has been set from a GPS fix; route requests
    // carry a departure time only then.
    std::atomic<uint8_t> clockSetFromGps{0};
};

}  // namespace nav
