// Error codes of the map database readers, shared by every layer reader.
#pragma once

namespace nav {

inline constexpr int kMapOk = 0;
// Wrong magic or version, short header or table, or counts and offsets
// that do not fit the file.
inline constexpr int kMapErrFormat = -101;
// A cache, table or buffer could not be allocated.
inline constexpr int kMapErrNoMemory = -104;
// The file, a section or an extra file is missing.
inline constexpr int kMapErrMissing = -105;
// NextRoadLinkEx: the arm lies on a level that is not loaded.
inline constexpr int kErrArmLevelNotLoaded = -20;
// NextRoadLink: the node has more arms than a link-step record holds.
inline constexpr int kErrTooManyArms = -21;

// The constant's name for a code above, else null.
constexpr const char* MapErrorName(int code) {
    switch (code) {
    case kMapOk: return "kMapOk";
    case kMapErrFormat: return "kMapErrFormat";
    case kMapErrNoMemory: return "kMapErrNoMemory";
    case kMapErrMissing: return "kMapErrMissing";
    case kErrArmLevelNotLoaded: return "kErrArmLevelNotLoaded";
    case kErrTooManyArms: return "kErrTooManyArms";
    default: return nullptr;
    }
}

}  // namespace nav
