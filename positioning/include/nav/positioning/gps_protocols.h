// Parsers of the three receiver protocols: NMEA 0183 sentences, SiRF
// binary messages (big-endian) and UBX messages (little-endian). They keep
// no state: each writes into records its caller owns.
#pragma once

#include <cstddef>
#include <cstdint>

#include "nav/positioning/gps_fix.h"

namespace nav {

// ParseNmeaSentence results.
inline constexpr int kNmeaRmc = 0;          // an RMC sentence filled the fix
inline constexpr int kNmeaOther = 1;        // GGA fields filled, or a kind we do not use
inline constexpr int kNmeaGsa = 2;          // the DOP block was filled
inline constexpr int kNmeaGsv = 3;          // the sky table was updated
inline constexpr int kNmeaMalformed = -1;
inline constexpr int kNmeaBadChecksum = -2;  // dropped: nothing was changed

// sentence: zero-terminated, starting with '$', line end optional; it is
// modified in place. The "*hh" checksum must be present and match the XOR
// of the sentence: line noise with a plausible shape must not become a
// position or a clock setting. Fields the sentence lacks give -1 after
// what was already stored.
int ParseNmeaSentence(char* sentence, GpsFix* fix, GpsDopBlock* dop, GpsSkyTable* sky);

// Field scanner: with text, starts a new scan; with null, continues from
// *cursor. Answers the next field (its comma replaced by a zero), "" for an
// empty field, null when the scan has passed the last field.
char* NextNmeaField(char* text, char** cursor);

// XOR of text[1] .. text[length - 1] (the '$' is left out).
uint8_t NmeaChecksum(const char* text, size_t length);

// ParseSirfMessage results.
inline constexpr int kSirfFix = 0;       // message 41 filled the fix
inline constexpr int kSirfInfo = 1;      // message 6 or 19 filled the info block
inline constexpr int kSirfTracker = 2;   // message 4 filled the tracker table
inline constexpr int kSirfOther = -1;    // another message, or one too short

// payload starts with the message identifier.
int ParseSirfMessage(size_t length, const uint8_t* payload, GpsFix* fix, SirfInfoBlock* info,
                     SirfTrackerTable* tracker);

// 0 when a known message was stored, -1 otherwise (unknown or too short).
int ParseUbxMessage(uint8_t cls, uint8_t id, size_t length, const uint8_t* payload,
                    UbxNavBlock* nav, UbxConfigBlock* config, UbxVersionBlock* version);

// The two checksum bytes of a SiRF frame over its payload: the 15-bit sum,
// high byte first.
void SirfChecksum(size_t length, const uint8_t* bytes, uint8_t out[2]);
// UBX CK_A, CK_B (8-bit Fletcher) over class, id, length and payload.
void UbxChecksum(size_t length, const uint8_t* bytes, uint8_t out[2]);

// UBX class and id values used here.
inline constexpr uint8_t kUbxClassNav = 0x01;
inline constexpr uint8_t kUbxClassCfg = 0x06;
inline constexpr uint8_t kUbxClassMon = 0x0A;
inline constexpr uint8_t kUbxNavPosLlh = 0x02;
inline constexpr uint8_t kUbxNavStatus = 0x03;
inline constexpr uint8_t kUbxNavDop = 0x04;
inline constexpr uint8_t kUbxNavVelNed = 0x12;
inline constexpr uint8_t kUbxNavTimeUtc = 0x21;
inline constexpr uint8_t kUbxNavSvInfo = 0x30;
inline constexpr uint8_t kUbxCfgRxm = 0x11;
inline constexpr uint8_t kUbxCfgNav2 = 0x1A;
inline constexpr uint8_t kUbxMonVer = 0x04;

}  // namespace nav
