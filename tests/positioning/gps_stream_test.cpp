/*
 * Feeds hand-made byte streams to the NMEA, SiRF and UBX buffers, in pieces that ignore message
 * boundaries, and checks which messages come out through the callback. Damaged input is placed
 * before good messages, so a buffer passes only if it finds its way back to the next start. The
 * last test goes one step further: it parses UBX payloads into a navigation block and applies that
 * block to a fix, where the order of messages decides when the fix is complete.
 */
#include "nav/positioning/gps_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "nav/positioning/gps_protocols.h"
#include "nav/test/gps_frames.h"

namespace nav {
namespace {

using test::NmeaSentence;
using test::PayloadWriter;
using test::SirfFrame;
using test::UbxFrame;

// A view without ownership. Over a temporary string it is valid until the end of the full
// expression, which suffices for a buffer that copies the bytes during Feed.
std::span<const uint8_t> Span(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(NmeaLineBuffer, SentencesSplitAcrossReadsArriveWhole) {
    const std::string a = NmeaSentence("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,,M,,");
    const std::string b = NmeaSentence("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,,");
    // The escape \xFF ends at the n, which is not a hex digit. The noise holds no $, so nothing in
    // it can start a sentence.
    const std::string stream = "\x01\xFFnoise" + a + b;
    NmeaLineBuffer buf;
    std::vector<std::string> got;
    auto collect = [&](char* s) { got.emplace_back(s); };
    // Reads of 7 bytes, the way a slow line delivers them.
    for (size_t i = 0; i < stream.size(); i += 7) {
        buf.Feed(Span(stream.substr(i, 7)), collect);
    }
    ASSERT_EQ(got.size(), 2u);
    // The callback gets the sentence without its line feed.
    EXPECT_EQ(got[0] + "\n", a);
    EXPECT_EQ(got[1] + "\n", b);
    EXPECT_EQ(buf.fill(), 0u);
}

TEST(NmeaLineBuffer, OverlongLineIsDroppedAndReadingGoesOn) {
    const std::string good = NmeaSentence("$GPGSA,A,3,,,,,,,,,,,,,2.5,1.3,2.1");
    // No line end separates the overlong line from the good one, so the buffer has to pick up
    // again at the $ itself.
    const std::string stream = "$GPXXX," + std::string(300, 'x') + good;
    NmeaLineBuffer buf;
    std::vector<std::string> got;
    for (size_t i = 0; i < stream.size();) {
        // The path without Feed: ask for room, write into it, Commit the bytes written, then Scan.
        // The room may be smaller than the 80 asked for, hence the min; with none at all the loop
        // could not advance, which the assertion catches.
        auto room = buf.FreeSpace(80);
        const size_t n = std::min(room.size(), stream.size() - i);
        ASSERT_GT(n, 0u);
        std::memcpy(room.data(), stream.data() + i, n);
        buf.Commit(n);
        i += n;
        buf.Scan([&](char* s) { got.emplace_back(s); });
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0] + "\n", good);
    EXPECT_EQ(buf.overlongLines(), 1u);
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(SirfFrameBuffer, GoodFramesAmongDamagedOnes) {
    const std::vector<uint8_t> good1 = SirfFrame({0x84, 0x00});
    const std::vector<uint8_t> good2 = SirfFrame({0x06, 'V', '1'});
    std::vector<uint8_t> badSum = SirfFrame({0x98, 0x01});
    // A frame ends with two checksum bytes and two tail bytes, so third from the end is the low
    // checksum byte.
    badSum[badSum.size() - 3] ^= 0x01;
    std::vector<uint8_t> badTail = SirfFrame({0x98, 0x02});
    badTail.back() = 0x00;
    // A length of 0x0500: the frame could never fit the 1031-byte buffer.
    const std::vector<uint8_t> tooLong = {0xA0, 0xA2, 0x05, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05};
    // A length with the high bit set.
    const std::vector<uint8_t> highBit = {0xA0, 0xA2, 0x80, 0x01, 0x01, 0x02, 0x03, 0x04, 0x05};
    // Opens with a lone 0xA0 that 0xA2 does not follow, a false start.
    const std::vector<uint8_t> stream =
        Cat({{0x00, 0xA0, 0x11}, badSum, good1, tooLong, badTail, highBit, good2});

    SirfFrameBuffer buf;
    std::vector<std::vector<uint8_t>> got;
    auto collect = [&](const uint8_t* p, size_t n) { got.emplace_back(p, p + n); };
    for (size_t i = 0; i < stream.size(); i += 5) {
        const size_t n = std::min<size_t>(5, stream.size() - i);
        buf.Feed({stream.data() + i, n}, collect);
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (std::vector<uint8_t>{0x84, 0x00}));
    EXPECT_EQ(got[1], (std::vector<uint8_t>{0x06, 'V', '1'}));
    // One for each damaged frame. It is a lower bound, because searching on inside a rejected
    // frame may turn up further false starts.
    EXPECT_GE(buf.badFrames(), 4u);
}

TEST(SirfFrameBuffer, LargestFrameThatFitsIsDelivered) {
    // Eight bytes surround the payload: start mark, length, checksum and tail, two each. With 1031
    // bytes in the buffer that leaves 1023. The byte sum, 41 + 1022 * 65 = 66471, is beyond 16
    // bits, so the wrap of the checksum is exercised too.
    std::vector<uint8_t> payload(SirfFrameBuffer::kSize - 8, 0x41);
    payload[0] = 41;
    const std::vector<uint8_t> frame = SirfFrame(payload);
    SirfFrameBuffer buf;
    size_t delivered = 0;
    buf.Feed(frame, [&](const uint8_t*, size_t n) { delivered = n; });
    EXPECT_EQ(delivered, payload.size());
}

TEST(UbxFrameBuffer, ChecksumAndLengthAreChecked) {
    const std::vector<uint8_t> good = UbxFrame(0x01, 0x03, std::vector<uint8_t>(16, 0x02));
    std::vector<uint8_t> bad = UbxFrame(0x01, 0x02, std::vector<uint8_t>(28, 0x05));
    // Past the six header bytes, so a payload byte changes and the length stays right.
    bad[10] ^= 0x40;
    // The length is little-endian: 0xE9, 0x03 is 0x03E9. The frame must be refused by its length,
    // since waiting for 1001 bytes would hide the good frame behind it.
    const std::vector<uint8_t> huge = {0xB5, 0x62, 0x01, 0x02, 0xE9, 0x03, 0, 0, 0, 0};  // 1001
    const std::vector<uint8_t> stream = Cat({{0xB5, 0x00}, bad, huge, good});

    UbxFrameBuffer buf;
    std::vector<std::pair<int, size_t>> got;
    for (size_t i = 0; i < stream.size(); i += 3) {
        const size_t n = std::min<size_t>(3, stream.size() - i);
        buf.Feed({stream.data() + i, n},
                 [&](uint8_t cls, uint8_t id, const uint8_t*, size_t len) {
                     // Class and id packed into one number: 0x01 and 0x03 give 0x0103.
                     got.emplace_back(cls << 8 | id, len);
                 });
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (std::pair<int, size_t>{0x0103, 16}));
    EXPECT_GE(buf.badFrames(), 2u);
}

TEST(UbxFixAssembly, StatusCompletesAFixOnlyAfterAPosition) {
    UbxNavBlock nav;
    UbxConfigBlock cfg;
    UbxVersionBlock ver;
    GpsFix fix;
    // Parsing fills nav, then the same message id tells ApplyUbxToFix which part of nav to carry
    // into the fix. Both keep their contents between calls, so the fix builds up message by
    // message.
    auto apply = [&](uint8_t id, const std::vector<uint8_t>& p) {
        EXPECT_EQ(ParseUbxMessage(0x01, id, p.size(), p.data(), &nav, &cfg, &ver), 0);
        return ApplyUbxToFix(0x01, id, nav, &fix);
    };
    const auto status = PayloadWriter(16).U8(4, 3).bytes();
    EXPECT_EQ(apply(0x03, status), UbxFixEvent::kNone);
    // The cast stores the negative longitude as its two's complement bits, which the parser must
    // read back as signed: -37038000 is -3.7038 degrees.
    EXPECT_EQ(apply(0x02, PayloadWriter(28).Le32(4, static_cast<uint32_t>(-37038000))
                              .Le32(8, 404168000).bytes()),
              UbxFixEvent::kNone);
    // 1389 cm/s times 36 is 50004 metres per hour. The heading 270.99999 must come out as 270: it
    // is cut off, not rounded.
    EXPECT_EQ(apply(0x12, PayloadWriter(36).Le32(16, 1389).Le32(24, 27099999).bytes()),
              UbxFixEvent::kNone);
    EXPECT_EQ(apply(0x21, PayloadWriter(20).Le16(12, 2024).U8(14, 6).U8(15, 21).U8(16, 23)
                              .U8(17, 59).U8(18, 58).bytes()),
              UbxFixEvent::kTime);
    PayloadWriter sv(8 + 3 * 12);
    // Channel records of 12 bytes follow an 8-byte header, with the flags at offset 2 of each. Bit
    // 0 marks a satellite in use: set in 0x01 and 0x0D, clear in 0x0C, so two of three count.
    sv.U8(4, 3).U8(8 + 2, 0x01).U8(20 + 2, 0x0C).U8(32 + 2, 0x0D);
    EXPECT_EQ(apply(0x30, sv.bytes()), UbxFixEvent::kNavBlock);
    // The same status that gave kNone at the start now completes the fix, because a position has
    // come in between.
    EXPECT_EQ(apply(0x03, status), UbxFixEvent::kFixComplete);

    EXPECT_EQ(fix.valid, 1u);
    EXPECT_NEAR(fix.latitude, 40.4168, 1e-9);
    EXPECT_NEAR(fix.longitude, -3.7038, 1e-9);
    EXPECT_EQ(fix.course, 270);
    EXPECT_EQ(fix.speedMph, 50004);
    EXPECT_EQ(fix.year, 2024);
    EXPECT_EQ(fix.hour, 23);
    EXPECT_EQ(fix.second, 58);
    EXPECT_EQ(fix.satellitesUsed, 2);

    // A status without a fix is still reported as complete, so that consumers learn of the loss
    // through valid being 0.
    EXPECT_EQ(apply(0x03, PayloadWriter(16).U8(4, 0).bytes()), UbxFixEvent::kFixComplete);
    EXPECT_EQ(fix.valid, 0u);
}

}  // namespace
}  // namespace nav
