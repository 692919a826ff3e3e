/*
 * Checks ByteReader on one fixed run of eight bytes: values assembled in both byte orders, the
 * failure that sticks after a sequential overrun, slices bounded by their parent, and absolute
 * reads that answer zero without failing the reader.
 */
#include "nav/core/byte_reader.h"

#include <gtest/gtest.h>

#include <array>

namespace nav {
namespace {

const std::array<uint8_t, 8> kBytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};

TEST(ByteReader, AssemblesLittleAndBigEndianValues) {
    ByteReader r(kBytes.data(), kBytes.size());
    EXPECT_EQ(r.u8(), 0x01);
    EXPECT_EQ(r.u16le(), 0x0302);
    EXPECT_EQ(r.u16be(), 0x0405);
    EXPECT_EQ(r.u24le(), 0x080706u);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.remaining(), 0u);
}

TEST(ByteReader, OverrunIsStickyAndAnswersZero) {
    ByteReader r(kBytes.data(), kBytes.size());
    r.skip(6);
    EXPECT_EQ(r.u32le(), 0u);
    EXPECT_TRUE(r.failed());
    // Later reads that would fit still fail: the decode is already wrong.
    EXPECT_EQ(r.u8(), 0u);
    EXPECT_TRUE(r.failed());
}

TEST(ByteReader, SliceCannotSeePastItsParent) {
    ByteReader r(kBytes.data(), kBytes.size());
    ByteReader s = r.slice(6, 2);
    EXPECT_EQ(s.u16le(), 0x0807);
    EXPECT_TRUE(s.ok());
    EXPECT_TRUE(r.slice(7, 2).failed());
    // With SIZE_MAX as offset or length, offset plus length wraps round to a small number, so a
    // bounds check on the plain sum would accept both.
    EXPECT_TRUE(r.slice(SIZE_MAX, 1).failed());
    EXPECT_TRUE(r.slice(2, SIZE_MAX).failed());
}

TEST(ByteReader, AbsoluteReadsOutsideAnswerZero) {
    ByteReader r(kBytes.data(), kBytes.size());
    EXPECT_EQ(r.u32leAt(4), 0x08070605u);
    EXPECT_EQ(r.u32leAt(5), 0u);
    EXPECT_EQ(r.u16leAt(SIZE_MAX), 0u);
    EXPECT_TRUE(r.ok());
}

}  // namespace
}  // namespace nav
