/*
 * Builds command messages for GPS receivers in the caller's buffer and returns their length, or -1
 * when the buffer is too small. Text commands pass through CopyOut, most of them after NmeaCommand
 * has added a checksum; binary ones are framed by SirfFrame or, for UBX, in place. Nothing is sent
 * here and no state is kept.
 */
#include "gps_commands.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "nav/positioning/gps_protocols.h"

namespace nav {

namespace {

// Copies no terminating zero, so callers must go by the returned length.
int CopyOut(std::span<uint8_t> out, const std::string& text) {
    if (text.size() > out.size()) return -1;
    std::memcpy(out.data(), text.data(), text.size());
    return static_cast<int>(text.size());
}

int NmeaCommand(std::span<uint8_t> out, const std::string& body) {
    // Star, two hex digits, CR, LF and the terminating zero take 6 of the 8 bytes.
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", NmeaChecksum(body.c_str(), body.size()));
    return CopyOut(out, body + tail);
}

int SirfFrame(std::span<uint8_t> out, std::initializer_list<uint8_t> payload) {
    const size_t n = payload.size();
    // Eight bytes surround the payload: two start bytes, two of length with the high byte first,
    // two of checksum and two end bytes. The payload 132, 0 thus makes 10 bytes.
    if (out.size() < n + 8) return -1;
    uint8_t* p = out.data();
    p[0] = 0xA0;
    p[1] = 0xA2;
    p[2] = static_cast<uint8_t>(n >> 8);
    p[3] = static_cast<uint8_t>(n);
    size_t i = 4;
    for (uint8_t b : payload) p[i++] = b;
    SirfChecksum(n, p + 4, p + i);
    p[i + 2] = 0xB0;
    p[i + 3] = 0xB3;
    return static_cast<int>(n + 8);
}

}  // namespace

int BuildPsrf101ColdStart(std::span<uint8_t> out) {
    return NmeaCommand(out, "$PSRF101,0,0,0,96000,0,0,12,8");
}

int BuildPsrf208Pair(std::span<uint8_t> out, int a, int b) {
    return NmeaCommand(out, "$PSRF208," + std::to_string(a) + "," + std::to_string(b));
}

int BuildPsrf208(std::span<uint8_t> out, int n) {
    // Sends the opposite of n: 0 becomes 1 and 1 becomes 0.
    return NmeaCommand(out, "$PSRF208," + std::to_string(1 - n));
}

int BuildPubxPortConfig(std::span<uint8_t> out, int port, uint32_t baud, int flag) {
    // The flag changes just the field before the baud rate. Even the longest numbers fit the 64
    // bytes.
    char body[64];
    std::snprintf(body, sizeof body, flag ? "$PUBX,41,%d,0003,0001,%u,0" : "$PUBX,41,%d,0003,0002,%u,0",
                  port, baud);
    return NmeaCommand(out, body);
}

int BuildPgnvsColdStart(std::span<uint8_t> out) { return NmeaCommand(out, "$PGNVS,RSET,COLD"); }

// This command carries no checksum, so it skips NmeaCommand and brings its own line end.
int BuildPstmColdStart(std::span<uint8_t> out) { return CopyOut(out, "$PSTMCOLD\r\n"); }

int BuildUbxColdStart(std::span<uint8_t> out) {
    if (out.size() < 12) return -1;
    const uint8_t frame[10] = {0xB5, 0x62, kUbxClassCfg, 0x04, 0x04, 0x00, 0xFF, 0xFF, 0x02, 0x00};
    std::memcpy(out.data(), frame, sizeof frame);
    // The checksum covers the 8 bytes from the class to the payload's end, without the two sync
    // bytes, and fills the last two of the 12.
    UbxChecksum(8, out.data() + 2, out.data() + 10);
    return 12;
}

int BuildSirfInitDataSource(std::span<uint8_t> out) {
    return SirfFrame(out, {128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                           12, 0x4E});
}

int BuildSirfDgpsSource(std::span<uint8_t> out, int mode) {
    return SirfFrame(out, {133, static_cast<uint8_t>(mode == 1 ? 1 : 0), 0, 0, 0, 0, 0});
}

// Any mode other than 1 gets the second form.
int BuildSirfDgpsControl(std::span<uint8_t> out, int mode) {
    if (mode == 1) return SirfFrame(out, {138, 0, 18});
    return SirfFrame(out, {138, 2, 0});
}

int BuildSirfSbasParams(std::span<uint8_t> out) { return SirfFrame(out, {170, 0, 1, 0, 0, 0}); }

int BuildSirfModeControl(std::span<uint8_t> out, bool smoothing) {
    return SirfFrame(out, {136, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 30, 10,
                           static_cast<uint8_t>(smoothing ? 1 : 0)});
}

int BuildSirfPollVersion(std::span<uint8_t> out) { return SirfFrame(out, {132, 0}); }

int BuildSirfPollNavParams(std::span<uint8_t> out) { return SirfFrame(out, {152, 0}); }

}  // namespace nav
