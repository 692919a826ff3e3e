// What the last-position stores take from the platform profile and the
// opened map. The application fills it at start-up, before any
// positioning object is made; read-only afterwards.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace nav {

// Where the last position is kept: the pos/bpos files or the flash store.
enum class LastPositionStore : uint8_t { kFiles, kFlash };

struct LastPositionConfig {
    std::string posPath;        // the ring file, "\save\pos" on most devices
    std::string backupPosPath;  // its twin, "\save\bpos"
    // Platform 3 takes the start position from the first record alone.
    bool startFromFirstRecord = false;
    // The map's bounds and default position in degrees: positions outside
    // the bounds are not taken, the default stands in for them.
    double mapMinX = 0;
    double mapMinY = 0;
    double mapMaxX = 0;
    double mapMaxY = 0;
    double mapDefaultX = 0;
    double mapDefaultY = 0;
    // The program's shut-down flag; the logger ends when it is set.
    const std::atomic<uint8_t>* shuttingDown = nullptr;
};

void SetLastPositionConfig(const LastPositionConfig& config);
const LastPositionConfig& GetLastPositionConfig();

}  // namespace nav
