/*
 * Checks the MD5 class against published digests, against itself when the input arrives in pieces,
 * and when it is called out of order. A digest goes through update calls, then finalize, then
 * hex_digest, and the helpers wrap that order so that a test only compares hex text. The misuse
 * cases break the order on purpose, and the last test shows that init makes a finalized object
 * usable again.
 */
#include "nav/updater/md5_digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace nav::updater {
namespace {

std::string Md5tDigestOf(const std::string& text) {
    MD5 md5;
    md5.update(text.data(), text.size());
    md5.finalize();
    return md5.hex_digest();
}

// xorshift64 bytes, little-endian words: the same stream is easy to make
// outside this test to state the expected digest independently.
std::vector<uint8_t> Md5tPseudoRandomBytes(size_t n) {
    std::vector<uint8_t> out(n);
    // The seed must not be zero: shifts and xors of zero stay zero, so every byte would be 0.
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < n; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // The second bound cuts the last word short when n is not a multiple of 8: 3146729 bytes
        // end with one byte of a new word.
        for (size_t k = 0; k < 8 && i + k < n; ++k) out[i + k] = static_cast<uint8_t>(x >> (8 * k));
    }
    return out;
}

// piece must not be 0 for non-empty data, or the loop never advances.
std::string Md5tDigestInPieces(const std::vector<uint8_t>& data, size_t piece) {
    MD5 md5;
    for (size_t at = 0; at < data.size(); at += piece) {
        md5.update(data.data() + at, std::min(piece, data.size() - at));
    }
    md5.finalize();
    return md5.hex_digest();
}

TEST(Md5Digest, Rfc1321TestSuite) {
    struct Case {
        std::string text;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
    };
    for (const Case& c : cases) {
        // Cut to 20 characters so that a failure does not print the million-letter text.
        SCOPED_TRACE(c.text.substr(0, 20));
        EXPECT_EQ(Md5tDigestOf(c.text), c.digest);
    }
}

TEST(Md5Digest, PiecesGiveTheDigestOfTheWhole) {
    // Not a multiple of 64: the last piece leaves a remainder in the buffer.
    const std::vector<uint8_t> data = Md5tPseudoRandomBytes(3 * 1024 * 1024 + 1001);
    const std::string whole = Md5tDigestInPieces(data, data.size());
    EXPECT_EQ(whole, "1db5839ebfdd1e246ce583d03cd6c3fa");
    // 65536 as the updater reads files; the odd sizes cross block edges
    // at every offset.
    for (size_t piece : {size_t{65536}, size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{4099}}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(Md5tDigestInPieces(data, piece), whole);
    }
}

TEST(Md5Digest, MisuseWritesOneLineAndChangesNothing) {
    struct Case {
        const char* name;
        bool finalizeFirst;
        void (*misuse)(MD5&);
        const char* line;
    };
    const Case cases[] = {
        {"update after finalize", true, [](MD5& m) { m.update("more", 4); },
         "MD5::update:  Can't update a finalized digest!\n"},
        {"finalize twice", true, [](MD5& m) { m.finalize(); },
         "MD5::finalize:  Already finalized this digest!\n"},
        {"text before finalize", false, [](MD5& m) { EXPECT_EQ(m.hex_digest(), ""); },
         "MD5::hex_digest:  Can't get digest if you haven't finalized the digest!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MD5 md5;
        md5.update("abc", 3);
        // Cases that need an unfinished digest skip this and are finalized after the capture, so
        // both kinds end with the digest of "abc".
        if (c.finalizeFirst) md5.finalize();
        testing::internal::CaptureStderr();
        c.misuse(md5);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        if (!c.finalizeFirst) md5.finalize();
        EXPECT_EQ(md5.hex_digest(), "900150983cd24fb0d6963f7d28e17f72");
    }
}

TEST(Md5Digest, InitStartsAFreshDigest) {
    MD5 md5;
    md5.update("message digest", 14);
    md5.finalize();
    // Without this the second update would be refused, as the digest is already finalized.
    md5.init();
    md5.update("abc", 3);
    md5.finalize();
    EXPECT_EQ(md5.hex_digest(), "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
}  // namespace nav::updater
