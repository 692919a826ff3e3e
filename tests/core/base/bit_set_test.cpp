/*
 * Tests a bit set over an index range low..high and a name of at most 30 units with a packed
 * length byte. The set keeps its bits in bytes counted from low, and beside them a lowest and a
 * highest bound that follow Set but are not recomputed when bits are cleared. Several tests
 * therefore check bits and bounds separately.
 */
#include "nav/core/bit_set.h"

#include <gtest/gtest.h>

#include <array>

#include "nav/core/byte_reader.h"

namespace nav {
namespace {

// The size is (high - low) / 8 + 1 bytes: 0..8 has nine bits and needs 2, while 100..107 fits in 1
// because low is bit 0. An empty set reports kNoLow and 0, so the first Set can move both bounds.
TEST(BitSet, ByteCountFollowsRange) {
    struct Row {
        uint32_t low, high;
        size_t bytes;
    };
    const Row rows[] = {{0, 87, 11}, {0, 5240, 656}, {5, 5, 1}, {0, 7, 1}, {0, 8, 2}, {100, 107, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.low << ".." << r.high);
        BitSet s;
        ASSERT_TRUE(s.SetRange(r.low, r.high));
        EXPECT_EQ(s.ByteCount(), r.bytes);
        EXPECT_EQ(s.Lowest(), BitSet::kNoLow);
        EXPECT_EQ(s.Highest(), 0u);
    }
}

// Index 109 is bit 9 from low 100: byte 1, bit 1, value 0x02. Index 120 is bit 20: byte 2, bit 4,
// value 0x10.
TEST(BitSet, BitsAreLsbFirstFromLow) {
    BitSet s;
    s.SetRange(100, 120);
    s.Set(100);
    s.Set(109);
    s.Set(120);
    const auto b = s.Bytes();
    EXPECT_EQ(b[0], 0x01);
    EXPECT_EQ(b[1], 0x02);
    EXPECT_EQ(b[2], 0x10);
    EXPECT_TRUE(s.Test(109));
    EXPECT_FALSE(s.Test(110));
    s.Clear(109);
    EXPECT_FALSE(s.Test(109));
}

// Six bits share one byte, so SetAll also sets bits 6 and 7; Test has to check the range before
// the byte.
TEST(BitSet, SetAllFillsSpareBitsButTestStaysInRange) {
    BitSet s;
    s.SetRange(0, 5);
    s.SetAll();
    ASSERT_EQ(s.ByteCount(), 1u);
    EXPECT_EQ(s.Bytes()[0], 0xFF);
    EXPECT_TRUE(s.Test(5));
    EXPECT_FALSE(s.Test(7));
    EXPECT_EQ(s.Lowest(), 0u);
    EXPECT_EQ(s.Highest(), 5u);
}

TEST(BitSet, LowestHighestWidenOnSetOnly) {
    BitSet s;
    s.SetRange(0, 100);
    s.SetAll();
    // ClearAll must reset the bounds as well, or SetAll's 0 and 100 would hide the 3 and 10
    // expected below.
    s.ClearAll();
    s.Set(10);
    s.Set(3);
    EXPECT_EQ(s.Lowest(), 3u);
    EXPECT_EQ(s.Highest(), 10u);
    s.Clear(10);
    EXPECT_EQ(s.Highest(), 10u);
    s.Set(200);  // outside: no change at all
    EXPECT_EQ(s.Highest(), 10u);
    EXPECT_FALSE(s.Test(200));
}

TEST(BitSet, InvertedRangeFreesAndEverythingDoesNothing) {
    BitSet s;
    s.SetRange(0, 40);
    s.Set(4);
    // A low above high is a valid way to release the range, hence the true result.
    EXPECT_TRUE(s.SetRange(5, 4));
    EXPECT_FALSE(s.HasRange());
    EXPECT_EQ(s.ByteCount(), 0u);
    EXPECT_EQ(s.Low(), BitSet::kNoLow);
    EXPECT_EQ(s.High(), 0u);
    s.Set(5);
    s.Set(4);
    s.SetAll();
    s.Clear(4);
    EXPECT_FALSE(s.Test(4));
    EXPECT_FALSE(s.Test(5));
    EXPECT_EQ(s.Lowest(), BitSet::kNoLow);
    EXPECT_EQ(s.Highest(), 0u);
    // A default-constructed set is in the same state.
    BitSet fresh;
    fresh.Set(0);
    EXPECT_FALSE(fresh.Test(0));
}

// The last index is 255 from low, which is byte 31, bit 7. Computing high + 1 in 32 bits would
// wrap to 0 here.
TEST(BitSet, RangeAtTopOfIndexSpaceKeepsSetsInsideArray) {
    BitSet s;
    ASSERT_TRUE(s.SetRange(0xFFFFFF00u, 0xFFFFFFFFu));
    EXPECT_EQ(s.ByteCount(), 32u);
    s.Set(0xFFFFFFFFu);
    EXPECT_TRUE(s.Test(0xFFFFFFFFu));
    EXPECT_EQ(s.Bytes()[31], 0x80);
}

TEST(BitSet, NewRangeStartsClear) {
    BitSet s;
    s.SetRange(0, 15);
    s.SetAll();
    s.SetRange(0, 31);
    for (uint32_t i = 0; i <= 31; ++i) EXPECT_FALSE(s.Test(i)) << i;
}

TEST(BitSet, ExtendToGrowsWithClearBitsAndShrinksBounds) {
    BitSet s;
    ASSERT_TRUE(s.SetRange(10, 20));
    s.Set(12);
    s.Set(20);
    ASSERT_TRUE(s.ExtendTo(40));
    EXPECT_EQ(s.High(), 40u);
    EXPECT_EQ(s.ByteCount(), 4u);  // (40 - 10 + 8) / 8
    EXPECT_TRUE(s.Test(12));
    EXPECT_TRUE(s.Test(20));
    for (uint32_t i = 21; i <= 40; ++i) EXPECT_FALSE(s.Test(i)) << i;
    s.Set(40);

    ASSERT_TRUE(s.ExtendTo(15));  // shrink: 40 and 20 fall out of range
    EXPECT_EQ(s.High(), 15u);
    EXPECT_EQ(s.ByteCount(), 1u);
    // The bound is cut to the new high end, not searched for: bit 15 is clear, and the highest set
    // bit is now 12.
    EXPECT_EQ(s.Highest(), 15u);
    EXPECT_TRUE(s.Test(12));
    EXPECT_FALSE(s.Test(20));

    // Below the low end, or the current high end: nothing happens.
    ASSERT_TRUE(s.ExtendTo(5));
    ASSERT_TRUE(s.ExtendTo(15));
    EXPECT_EQ(s.High(), 15u);
    EXPECT_EQ(s.Low(), 10u);
}

TEST(BitSet, ExtendToLowersAClearedLowestToN) {
    BitSet s;
    ASSERT_TRUE(s.SetRange(0, 100));  // lowest is all ones after the clear
    ASSERT_TRUE(s.ExtendTo(50));
    // Cut in the same way from kNoLow, although no bit is set.
    EXPECT_EQ(s.Lowest(), 50u);
}

// The count is taken modulo 128, then capped: 200 gives 72 and so 30, while 130 gives 2. A nonzero
// flag, whatever its value, adds 0x80.
TEST(ShortName, CountIsModulo128AndCappedAt30) {
    std::array<char16_t, 80> src{};
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<char16_t>(u'A' + i % 26);
    struct Row {
        uint32_t count;
        int flag;
        uint8_t lengthByte;
    };
    const Row rows[] = {{45, 0, 30}, {200, 0, 30}, {130, 0, 2}, {5, 1, 0x85}, {0, 7, 0x80}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.count);
        ShortName n;
        // Filled beforehand so that units left unwritten behind the name would show.
        n.units.fill(u'x');
        SetShortName(&n, src.data(), r.count, r.flag);
        EXPECT_EQ(n.lengthByte, r.lengthByte);
        for (size_t i = 0; i < ShortName::kMaxUnits; ++i) {
            EXPECT_EQ(n.units[i], i < n.Length() ? src[i] : u'\0') << i;
        }
    }
}

TEST(ShortName, StoredFormRoundTripsAndCapsCorruptLength) {
    const char16_t text[] = u"Caf\u00e9 Nord";
    ShortName n;
    // The count of 10 covers nine characters and the literal's terminator; with the flag the
    // length byte is 0x8A.
    SetShortName(&n, text, 10, 1);
    std::array<uint8_t, ShortName::kStoredSize> bytes{};
    WriteShortName(n, bytes);
    EXPECT_EQ(bytes[6], 0xE9);  // little-endian units
    EXPECT_EQ(bytes[7], 0x00);
    EXPECT_EQ(bytes[60], 0x8A);

    ByteReader r(bytes.data(), bytes.size());
    ShortName back;
    ASSERT_TRUE(ReadShortName(r, &back));
    EXPECT_EQ(back.View(), std::u16string_view(text, 10));
    EXPECT_TRUE(back.Flag());

    bytes[60] = 0xFF;  // count 127 with the flag: cut to 30, flag kept
    ByteReader r2(bytes.data(), bytes.size());
    ASSERT_TRUE(ReadShortName(r2, &back));
    EXPECT_EQ(back.lengthByte, 0x80 | 30);

    // The 60 bytes hold the 30 units but not the length byte. A failed read empties the name
    // instead of leaving the earlier one.
    ByteReader shortInput(bytes.data(), 60);
    EXPECT_FALSE(ReadShortName(shortInput, &back));
    EXPECT_TRUE(shortInput.failed());
    EXPECT_EQ(back.lengthByte, 0);
}

TEST(BitSet, AssignCopiesWholeAndEmptySourceResets) {
    BitSet source;
    ASSERT_TRUE(source.SetRange(10, 40));
    source.Set(12);
    source.Set(33);
    BitSet target;
    ASSERT_TRUE(target.SetRange(0, 500));  // larger: reallocated to the source's size
    target.Set(400);
    BitSet::Assign(&target, source);
    EXPECT_EQ(target.Low(), 10u);
    EXPECT_EQ(target.High(), 40u);
    EXPECT_EQ(target.Lowest(), 12u);
    EXPECT_EQ(target.Highest(), 33u);
    EXPECT_EQ(target.ByteCount(), source.ByteCount());
    EXPECT_TRUE(target.Test(12));
    EXPECT_TRUE(target.Test(33));
    EXPECT_FALSE(target.Test(400));
    // The copy does not share the source's bits.
    source.Clear(12);
    EXPECT_TRUE(target.Test(12));

    // A source without a range releases the target's range and resets its bounds too.
    BitSet::Assign(&target, BitSet());
    EXPECT_FALSE(target.HasRange());
    EXPECT_EQ(target.Low(), BitSet::kNoLow);
    EXPECT_EQ(target.High(), 0u);
    EXPECT_EQ(target.Lowest(), BitSet::kNoLow);
    EXPECT_EQ(target.Highest(), 0u);
}

}  // namespace
}  // namespace nav
