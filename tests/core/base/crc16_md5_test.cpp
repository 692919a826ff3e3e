/*
 * Checks the CRC-16 and MD5 code against results obtained by other means: a slow bitwise CRC for
 * the first, known digests for the second. MD5 is driven through the Md5 object, through the
 * context functions and through the helper that hashes a file. The file helper resolves device
 * paths, so its test first points DeviceFs at a temporary directory.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "nav/core/crc16.h"
#include "nav/core/md5.h"
#include "nav/platform/device_fs.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

// Mirrors the low bits: bit i moves to bits - 1 - i, so Reflect(0x01, 8) is 0x80.
uint16_t Reflect(uint16_t v, int bits) {
    uint16_t r = 0;
    for (int i = 0; i < bits; ++i) r |= static_cast<uint16_t>(((v >> i) & 1) << (bits - 1 - i));
    return r;
}

// Bit-at-a-time CRC-16 over polynomial 0x1021, with the usual knobs.
uint16_t BitwiseCrc(const std::string& s, uint16_t init, bool reflectIn, bool reflectOut) {
    uint16_t reg = init;
    for (unsigned char c : s) {
        const uint16_t b = reflectIn ? Reflect(c, 8) : c;
        // The byte enters at the top of the register, so the eight left shifts below bring its
        // bits to the 0x8000 test one after another.
        reg ^= static_cast<uint16_t>(b << 8);
        for (int k = 0; k < 8; ++k) {
            reg = (reg & 0x8000) ? static_cast<uint16_t>((reg << 1) ^ 0x1021)
                                 : static_cast<uint16_t>(reg << 1);
        }
    }
    return reflectOut ? Reflect(reg, 16) : reg;
}

uint16_t Crc(const std::string& s) {
    return Crc16(s.data(), s.size());
}

TEST(Crc16, CheckValuesAndTable) {
    EXPECT_EQ(Crc("abc"), 0x971A);
    EXPECT_EQ(Crc16(nullptr, 0), 0);
    EXPECT_EQ(Crc16Table()[0], 0x0000);
    // Index 1 starts as 0x0100; seven shifts bring it to 0x8000 and the eighth drops that bit and
    // leaves the polynomial itself.
    EXPECT_EQ(Crc16Table()[1], 0x1021);
    EXPECT_EQ(Crc16Table()[255], 0x1EF0);
}

TEST(Crc16, MatchesBitwiseDefinitionAndNoNamedVariant) {
    // A fixed seed gives the same inputs on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::vector<std::string> inputs = {"abc", "123456789", "\xFF\x01", "\x01"};
    for (int len : {1, 63, 1000, 8190}) {
        std::string s(static_cast<size_t>(len), '\0');
        for (char& c : s) c = static_cast<char>(rng());
        inputs.push_back(s);
    }
    for (const std::string& s : inputs) {
        SCOPED_TRACE(s.size());
        const uint16_t ours = Crc(s);
        // The expected mix: start at 0, input bytes reflected, result not reflected. Reflecting
        // both or neither gives the named variants below, whose values must differ.
        EXPECT_EQ(ours, BitwiseCrc(s, 0, true, false));
        EXPECT_NE(ours, BitwiseCrc(s, 0, false, false));      // XMODEM
        EXPECT_NE(ours, BitwiseCrc(s, 0, true, true));        // KERMIT
        EXPECT_NE(ours, BitwiseCrc(s, 0xFFFF, false, false)); // CCITT-FALSE
    }
}

std::string HexOf(const std::string& s) {
    Md5 md5;
    md5.Update(s.data(), s.size());
    return Md5ToHex(md5.Final());
}

TEST(Md5, Rfc1321Suite) {
    const struct {
        const char* in;
        const char* hex;
    } rows[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
         "0",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.in);
        EXPECT_EQ(HexOf(r.in), r.hex);
        // Fed one byte at a time: the block buffering must not matter.
        Md5 md5;
        // For the empty string this loop makes no call, so Final alone must produce the digest of
        // an empty message.
        for (const char* p = r.in; *p; ++p) md5.Update(p, 1);
        EXPECT_EQ(Md5ToHex(md5.Final()), r.hex);
    }
}

TEST(Md5, PaddingBoundaries) {
    // Lengths around the 56-byte padding edge and the block size, checked
    // against digests computed with md5sum.
    EXPECT_EQ(HexOf(std::string(55, 'x')), "04364420e25c512fd958a70738aa8f72");
    // Padding needs one marker byte and an 8-byte length. 55 + 1 + 8 just fills a 64-byte block,
    // 56 spills into a second one, and 64 leaves a full block followed by one of padding alone.
    EXPECT_EQ(HexOf(std::string(56, 'x')), "668a72d5ba17f08e62dabcafad6db14b");
    EXPECT_EQ(HexOf(std::string(64, 'x')), "c1bb4f81d892b2d57947682aeb252456");
}

TEST(Md5, FinalWipesContext) {
    Md5Context* c = Md5Create();
    ASSERT_NE(c, nullptr);
    Md5Update(c, "abc", 3);
    uint8_t digest[16];
    Md5Final(digest, c);
    Md5Context zero;
    // memset rather than an initializer, so that padding bytes inside the struct are zero too;
    // memcmp compares them as well.
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(std::memcmp(c, &zero, sizeof zero), 0);
    // First and last byte of the "abc" digest, showing it was written out before the context was
    // wiped.
    EXPECT_EQ(digest[0], 0x90);
    EXPECT_EQ(digest[15], 0x72);
    Md5Free(c);
    Md5Free(nullptr);
}

// 5 MB + 77 bytes of (i * 131 + (i >> 9)) & 0xFF; digest taken once with md5sum.
constexpr size_t kPatternSize = 5 * 1024 * 1024 + 77;
constexpr const char* kPatternMd5 = "63b41942df43b01c932a9cfc2ddc6543";

TEST(Md5, LargeFileInChunksMatchesOneShot) {
    std::vector<uint8_t> data(kPatternSize);
    // i * 131 alone repeats every 256 bytes; the shifted term makes neighbouring 512-byte
    // stretches differ, so chunks read twice or out of order show up in the digest.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
    test::TempDir dir;
    dir.WriteFile("Tavrin/App/Pattern.Bin", data);
    ASSERT_TRUE(platform::DeviceFs::SetRoot(dir.path()));

    Md5 oneShot;
    oneShot.Update(data.data(), data.size());
    EXPECT_EQ(Md5ToHex(oneShot.Final()), kPatternMd5);

    // Written above as Tavrin/App/Pattern.Bin, so finding it takes both the backslash conversion
    // and a match that ignores case.
    EXPECT_EQ(Md5HexOfFile("\\tavrin\\app\\pattern.bin").value_or(""), kPatternMd5);
    EXPECT_FALSE(Md5HexOfFile("\\tavrin\\app\\missing.bin").has_value());
    dir.WriteFile("empty.bin", std::string());
    // An empty file is a valid input with a digest; only the missing one gives no value.
    EXPECT_EQ(Md5HexOfFile("\\empty.bin").value_or(""), "d41d8cd98f00b204e9800998ecf8427e");
    platform::DeviceFs::ClearRoot();
}

}  // namespace
}  // namespace nav
