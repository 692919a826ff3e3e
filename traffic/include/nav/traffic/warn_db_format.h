// The text format of the speed-camera and warning database (warn.db),
// shared by its reader (the camera warner) and the card builder's writer.
//
// Two kinds of line count; every other line is ignored:
//   "Low Bridge,1"   the low-bridge switch: low-bridge points (type 22)
//                    that follow it are loaded, those before it dropped;
//   a point line     begins with a decimal digit: 13 fields separated by
//                    commas (runs of separators count as one):
//      1 latitude hemisphere ('N'/'S')   5 longitude hemisphere ('E'/'W')
//      2 latitude degrees               6 longitude degrees
//      3 latitude minutes               7 longitude minutes
//      4 latitude seconds + offset      8 longitude seconds (whole part
//        (plain decimal)                  scrambled, fraction plain)
//      9 direction code  10 type code  11 sub-kind
//     12 speed limit (for type 22 the clearance height, a plain decimal)
//     13 unit code
// The line key is the whole part of field 4 minus the offset; the byte key
// is (constant - line key) modulo 256. A scrambled field stores
// (byte key - value) modulo 256, except that the sentinel stands for 0 in
// the fields that allow it (all but 1, 5 and 9). Lines are read with a
// 256-byte buffer: at most 255 characters of a line count, and the rest of
// a longer line is skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nav {

// The scrambler: the offset added to the latitude seconds (field 4), the
// constant the line key is taken from and the stand-in for a zero field.
// The sentinel lies above every byte so that no scrambled value equals it.
inline constexpr int32_t kWarnDbSecondsOffset = 1873;
inline constexpr int32_t kWarnDbByteConstant = 0xA7;
inline constexpr int32_t kWarnDbSentinel = 999;

inline constexpr int kWarnDbPointFields = 13;
// Bytes of the line buffer; one line counts with at most this - 1
// characters.
inline constexpr size_t kWarnDbLineBuffer = 256;
inline constexpr std::string_view kWarnDbSeparators = ",\r\n";
inline constexpr std::string_view kWarnDbLowBridgeField = "Low Bridge";

inline constexpr char kWarnDbSouth = 'S';
inline constexpr char kWarnDbNorth = 'N';
inline constexpr char kWarnDbWest = 'W';
inline constexpr char kWarnDbEast = 'E';

// Point types with a meaning of their own in the file.
inline constexpr uint8_t kWarnTypeSection = 3;
inline constexpr uint8_t kWarnTypeSchool = 5;
inline constexpr uint8_t kWarnTypeLowBridge = 22;

}  // namespace nav
