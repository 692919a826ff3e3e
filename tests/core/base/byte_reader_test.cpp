/*
 * Tests a reader that checks each access against its bytes. Reads that move the position fail for
 * good once they run over the end and then answer 0, while reads at an absolute offset answer 0
 * outside but change neither position nor state. Slices, arrays, packed values and records are
 * views with their own bounds. Many rows use counts near SIZE_MAX, where a check that adds or
 * multiplies first would wrap and let the read through.
 */
#include "nav/core/byte_reader.h"

#include <gtest/gtest.h>

#include <array>

namespace nav {
namespace {

// Each byte is its offset plus one, so a wrong result shows where it was read.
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
    // Two bytes remain, too few for the four that are asked for next.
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
    // The sums wrap: SIZE_MAX + 1 is 0 and 2 + SIZE_MAX is 1, both inside 8 bytes. The length has
    // to be compared with what is left after the offset.
    EXPECT_TRUE(r.slice(SIZE_MAX, 1).failed());
    EXPECT_TRUE(r.slice(2, SIZE_MAX).failed());
}

TEST(ByteReader, AbsoluteReadsOutsideAnswerZero) {
    ByteReader r(kBytes.data(), kBytes.size());
    EXPECT_EQ(r.u32leAt(4), 0x08070605u);
    // Bytes 5 to 8 would be needed and 7 is the last one. The answer is 0 as a whole, not the part
    // that exists.
    EXPECT_EQ(r.u32leAt(5), 0u);
    EXPECT_EQ(r.u16leAt(SIZE_MAX), 0u);
    EXPECT_TRUE(r.ok());
}

TEST(ByteReader, AbsoluteBigEndianReadsOutsideAnswerZero) {
    ByteReader r(kBytes.data(), kBytes.size());
    EXPECT_EQ(r.u16beAt(0), 0x0102u);
    EXPECT_EQ(r.u32beAt(4), 0x05060708u);
    EXPECT_EQ(r.u16beAt(7), 0u);
    EXPECT_EQ(r.u32beAt(5), 0u);
    EXPECT_EQ(r.u32beAt(SIZE_MAX), 0u);
    EXPECT_TRUE(r.ok());
    // The sequential reads still start at byte 0, since the absolute ones did not move the
    // position.
    EXPECT_EQ(r.i16be(), 0x0102);
    EXPECT_EQ(r.i32be(), 0x03040506);
}

// Takes at the edge: one byte short fails for good, the exact rest works.
TEST(ByteReader, TakeAnswersTheBytesOrFailsForGood) {
    struct Row {
        size_t skip, n;
        bool ok;
    };
    for (const Row& row : {Row{0, 0, true}, Row{0, 8, true}, Row{0, 9, false}, Row{3, 5, true},
                           Row{3, 6, false}, Row{8, 0, true}, Row{8, 1, false},
                           Row{1, SIZE_MAX, false}}) {
        SCOPED_TRACE(::testing::Message() << row.skip << "+" << row.n);
        ByteReader r(kBytes.data(), kBytes.size());
        r.skip(row.skip);
        const std::span<const uint8_t> got = r.take(row.n);
        EXPECT_EQ(r.ok(), row.ok);
        if (row.ok) {
            EXPECT_EQ(got.data(), kBytes.data() + row.skip);  // present even when empty
            EXPECT_EQ(got.size(), row.n);
            EXPECT_EQ(r.pos(), row.skip + row.n);
        } else {
            EXPECT_EQ(got.data(), nullptr);
            EXPECT_TRUE(got.empty());
            EXPECT_EQ(r.pos(), row.skip);
            EXPECT_TRUE(r.take(0).empty());
            EXPECT_EQ(r.take(0).data(), nullptr);  // sticky
        }
    }
}

// The parent moves past all three bytes at once, however much of them the part reads. A part that
// runs over fails alone; the parent fails when it cannot supply the bytes itself.
TEST(ByteReader, TakeReaderSeesOnlyItsBytes) {
    ByteReader r(kBytes.data(), kBytes.size());
    r.skip(2);
    ByteReader part = r.takeReader(3);
    EXPECT_EQ(part.size(), 3u);
    EXPECT_EQ(part.u16le(), 0x0403);
    EXPECT_EQ(part.u16le(), 0u);
    EXPECT_TRUE(part.failed());
    EXPECT_TRUE(r.ok());
    // Byte 5, right after the part. Two bytes are left then, so the next request for three fails.
    EXPECT_EQ(r.u8(), 0x06);
    EXPECT_TRUE(r.takeReader(3).failed());
    EXPECT_TRUE(r.failed());
}

// Rounds the position up to a multiple counted from the reader's first byte: 5 to 4 gives 8, and 4
// to 4 stays. 5 to 16 would need byte 16 of 8, so it fails and the position remains 5.
TEST(ByteReader, AlignSkipsPaddingFromTheStart) {
    struct Row {
        size_t at, to, after;
        bool ok;
    };
    for (const Row& row : {Row{0, 4, 0, true}, Row{1, 2, 2, true}, Row{1, 4, 4, true},
                           Row{4, 4, 4, true}, Row{5, 4, 8, true}, Row{7, 2, 8, true},
                           Row{5, 16, 5, false}, Row{3, 1, 3, true}}) {
        SCOPED_TRACE(::testing::Message() << row.at << " to " << row.to);
        ByteReader r(kBytes.data(), kBytes.size());
        r.skip(row.at);
        EXPECT_EQ(r.align(row.to), row.ok);
        EXPECT_EQ(r.ok(), row.ok);
        EXPECT_EQ(r.pos(), row.after);
    }
}

// For SIZE_MAX / 2 + 1 values of two bytes the product wraps to 0, which would seem to fit. A
// count of 0 succeeds and is present, unlike a failed take.
TEST(ByteReader, ArrayChecksCountTimesSizeOnce) {
    struct Row {
        size_t count;
        bool ok;
    };
    // 8 bytes after a 1-byte skip hold three whole u16 values and 1 byte.
    for (const Row& row : {Row{0, true}, Row{3, true}, Row{4, false}, Row{SIZE_MAX / 2 + 1, false},
                           Row{SIZE_MAX, false}}) {
        SCOPED_TRACE(row.count);
        ByteReader r(kBytes.data(), kBytes.size());
        r.skip(1);
        const LeArray<uint16_t> a = r.array<uint16_t>(row.count);
        EXPECT_EQ(r.ok(), row.ok);
        EXPECT_EQ(a.size(), row.ok ? row.count : 0u);
        EXPECT_EQ(a.present(), row.ok);
    }
    ByteReader r(kBytes.data(), kBytes.size());
    r.skip(1);
    const LeArray<uint16_t> a = r.array<uint16_t>(3);
    EXPECT_EQ(a[0], 0x0302);
    EXPECT_EQ(a[2], 0x0706);
    EXPECT_EQ(a[3], 0);  // outside
    EXPECT_EQ(a[SIZE_MAX], 0);
    EXPECT_EQ(r.remaining(), 1u);
}

TEST(ByteReader, ArraysOfEachWidthAndSign) {
    const std::array<uint8_t, 8> b = {0xFF, 0xFE, 0x80, 0x00, 0x01, 0x00, 0x00, 0x80};
    EXPECT_EQ(LeArray<int8_t>(b)[0], -1);
    // The bytes FF FE form 0xFEFF, which is -257 as a signed value.
    EXPECT_EQ(LeArray<int16_t>(b)[0], -257);
    EXPECT_EQ(LeArray<uint32_t>(b)[1], 0x80000001u);
    EXPECT_EQ(LeArray<int32_t>(b)[1], INT32_MIN + 1);
    EXPECT_EQ(LeArray<uint64_t>(b)[0], 0x800000010080FEFFull);
    // Seven bytes hold one whole 32-bit value; the three left over do not count.
    EXPECT_EQ(LeArray<uint32_t>(std::span<const uint8_t>(b).first(7)).size(), 1u);
    const LeArray<uint16_t> none;
    EXPECT_FALSE(none.present());
    EXPECT_EQ(none[0], 0);
}

TEST(ByteReader, PackedValuesReadLeastSignificantBitFirst) {
    // Values 1..6 of 3 bits: 001 010 011 100 101 110 from bit 0 on.
    const std::array<uint8_t, 3> b = {0xD1, 0x58, 0x03};
    ByteReader r(b.data(), b.size());
    // 18 bits take 3 bytes. The third value lies in bits 6 to 8, and so takes two bits from the
    // first byte and one from the second.
    const PackedArray p = r.packed(6, 3);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.pos(), 3u);
    for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(p[k], k + 1) << k;
    EXPECT_EQ(p[6], 0u);

    ByteReader bits(b.data(), b.size());
    // Nine single bits are rounded up to 2 bytes; bit 8 is the lowest bit of the second byte.
    const PackedArray one = bits.packed(9, 1);
    EXPECT_EQ(bits.pos(), 2u);
    EXPECT_EQ(one[0], 1u);
    EXPECT_EQ(one[1], 0u);
    EXPECT_EQ(one[4], 1u);
    EXPECT_EQ(one[8], 0u);
    EXPECT_EQ(one[9], 0u);

    struct Row {
        size_t count;
        unsigned bits;
        size_t bytes;  // taken; SIZE_MAX: the take fails
    };
    // Nine values of 3 bits are 27 bits and need a fourth byte. With SIZE_MAX values of 2 bits,
    // the bit count rounded up for bytes wraps to 5, which would pass as 0 bytes.
    for (const Row& row : {Row{0, 5, 0}, Row{8, 3, 3}, Row{9, 3, SIZE_MAX}, Row{24, 1, 3},
                           Row{25, 1, SIZE_MAX}, Row{5, 0, 0}, Row{1, 33, SIZE_MAX},
                           Row{SIZE_MAX, 2, SIZE_MAX}, Row{1, 24, 3}, Row{1, 32, SIZE_MAX}}) {
        SCOPED_TRACE(::testing::Message() << row.count << " x " << row.bits);
        ByteReader t(b.data(), b.size());
        const PackedArray v = t.packed(row.count, row.bits);
        EXPECT_EQ(t.ok(), row.bytes != SIZE_MAX);
        if (t.ok()) {
            EXPECT_EQ(t.pos(), row.bytes);
            EXPECT_EQ(v.size(), row.count);
        } else {
            EXPECT_EQ(v.size(), 0u);
        }
    }
    // A width of 0 takes nothing and answers 0 for every value.
    ByteReader z(b.data(), b.size());
    EXPECT_EQ(z.packed(5, 0)[2], 0u);
}

TEST(ByteReader, RecordsIndexSafely) {
    ByteReader r(kBytes.data(), kBytes.size());
    r.skip(1);
    const RecordArray recs = r.records(2, 3);
    EXPECT_TRUE(r.ok());
    ASSERT_EQ(recs.size(), 2u);
    ByteReader second = recs[1];
    EXPECT_EQ(second.size(), 3u);
    // Record 1 starts at 1 + 3 = 4, after the skipped byte and the first record.
    EXPECT_EQ(second.u24le(), 0x070605u);
    EXPECT_TRUE(second.ok());
    EXPECT_EQ(second.u8(), 0u);  // a record does not see past itself
    EXPECT_TRUE(second.failed());
    // An index outside gives an empty reader that has already failed, so a decoder can use it
    // without a check of its own.
    EXPECT_TRUE(recs[2].failed());
    EXPECT_EQ(recs[2].size(), 0u);

    struct Row {
        size_t count, size;
        bool ok;
    };
    // No records of 100 bytes take nothing and succeed; three of 3 bytes would need 9 of the 8.
    for (const Row& row : {Row{4, 2, true}, Row{3, 3, false}, Row{0, 100, true},
                           Row{SIZE_MAX, 2, false}, Row{2, SIZE_MAX, false}}) {
        SCOPED_TRACE(::testing::Message() << row.count << " x " << row.size);
        ByteReader t(kBytes.data(), kBytes.size());
        const RecordArray v = t.records(row.count, row.size);
        EXPECT_EQ(t.ok(), row.ok);
        EXPECT_EQ(v.size(), row.ok ? row.count : 0u);
    }
}

}  // namespace
}  // namespace nav
