/*
 * Implements the MD5 digest over data that arrives in pieces of varying size. A context carries
 * the four state words, the message length in bits and the bytes of an unfinished block. Md5Create
 * initialises it, Md5Update compresses each block as it fills, and Md5Final pads, writes the
 * digest and wipes the context, after which it can no longer be updated meaningfully. Md5HexOfFile
 * streams a file through the same steps.
 */
#include "nav/core/md5.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "nav/core/sys_helpers.h"

namespace nav {

namespace {

// One constant per step, the integer part of 2^32 * |sin(i + 1)| with the angle in radians. A
// single changed value changes the digests.
constexpr uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

constexpr int kShifts[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
    5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
};

// n must lie between 1 and 31, since a shift by 32 is undefined; kShifts stays within 4 to 23.
uint32_t Rotl(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

}  // namespace

void Md5Transform(uint32_t state[4], const uint8_t block[64]) {
    uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
        // Words are little-endian whatever the host: bytes 01 02 03 04 give 0x04030201. Going byte
        // by byte also puts no alignment demand on the block.
        m[i] = uint32_t{block[4 * i]} | uint32_t{block[4 * i + 1]} << 8 |
               uint32_t{block[4 * i + 2]} << 16 | uint32_t{block[4 * i + 3]} << 24;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    // Unrolled, the round's function, index and constants fold away: the
    // digest of a whole card runs at the speed of the disk.
#pragma GCC unroll 64
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (b & d) | (c & ~d);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        // The old b must enter the sum before the four variables change places below.
        const uint32_t next = b + Rotl(a + f + kSines[i] + m[g], kShifts[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // The block's result is added to the incoming state, which chains each block to the ones
    // before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

namespace {

// A plain memset before the context is freed may be dropped as a dead store.
void Wipe(void* p, size_t n) {
    volatile uint8_t* v = static_cast<volatile uint8_t*>(p);
    while (n--) *v++ = 0;
}

void Init(Md5Context* c) {
    c->state[0] = 0x67452301;
    c->state[1] = 0xefcdab89;
    c->state[2] = 0x98badcfe;
    c->state[3] = 0x10325476;
    c->count[0] = c->count[1] = 0;
    std::memset(c->buffer, 0, sizeof c->buffer);
}

}  // namespace

Md5Context* Md5Create() {
    auto* c = new (std::nothrow) Md5Context;
    if (c) Init(c);
    return c;
}

void Md5Update(Md5Context* c, const void* bytes, size_t count) {
    if (!c) return;
    const auto* in = static_cast<const uint8_t*>(bytes);
    // The fill level of the buffer follows from the bit count: after 100 bytes, 800 >> 3 & 63 is
    // 36.
    size_t used = (c->count[0] >> 3) & 63;
    // The sum is formed in 64 bits so that a carry out of count[0] reaches count[1].
    const uint64_t bits = (uint64_t{c->count[1]} << 32 | c->count[0]) + uint64_t{count} * 8;
    c->count[0] = static_cast<uint32_t>(bits);
    c->count[1] = static_cast<uint32_t>(bits >> 32);
    while (count > 0) {
        // With 36 bytes held and 50 arriving, 28 complete the block and the other 22 start the
        // next one.
        const size_t take = std::min<size_t>(64 - used, count);
        std::memcpy(c->buffer + used, in, take);
        used += take;
        in += take;
        count -= take;
        if (used == 64) {
            Md5Transform(c->state, c->buffer);
            used = 0;
        }
    }
}

void Md5Final(uint8_t digest[16], Md5Context* c) {
    if (!c) {
        std::memset(digest, 0, 16);
        return;
    }
    uint8_t length[8];
    // The length is captured before padding, because the Md5Update calls below advance the count
    // as well.
    for (int i = 0; i < 4; ++i) {
        length[i] = static_cast<uint8_t>(c->count[0] >> (8 * i));
        length[4 + i] = static_cast<uint8_t>(c->count[1] >> (8 * i));
    }
    // Pad to 56 bytes mod 64, then the 64-bit bit count.
    static const uint8_t kPadding[64] = {0x80};
    const size_t used = (c->count[0] >> 3) & 63;
    // Pads with 1 to 64 bytes, so the 8 length bytes end exactly on a block boundary: 55 held
    // bytes take 1, while 56 take 64 and spill into a second block.
    Md5Update(c, kPadding, used < 56 ? 56 - used : 120 - used);
    Md5Update(c, length, 8);
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 4; ++k) digest[4 * i + k] = static_cast<uint8_t>(c->state[i] >> (8 * k));
    }
    // The wipe leaves zeros, not the starting state that Init sets, so the context is not ready
    // for another message.
    Wipe(c, sizeof *c);
}

void Md5Free(Md5Context* context) {
    delete context;
}

std::string Md5ToHex(const Md5Digest& digest) {
    static const char kHex[] = "0123456789abcdef";
    std::string s;
    s.reserve(32);
    for (uint8_t b : digest) {
        s += kHex[b >> 4];
        s += kHex[b & 15];
    }
    return s;
}

std::optional<std::string> Md5HexOfFile(std::string_view devicePath) {
    const FileHandle f = FileOpen(devicePath, kGenericRead, kFileShareRead, kOpenExisting,
                                  kFileAttributeNormal);
    if (f == kInvalidFileHandle) return std::nullopt;
    Md5 md5;
    if (!md5.ok()) {
        FileClose(f);
        return std::nullopt;
    }
    // Chunk size does not affect the digest, since Md5Update keeps partial blocks; 256 bytes are
    // four whole ones.
    uint8_t chunk[256];
    while (const uint32_t n = FileRead(f, chunk, sizeof chunk)) md5.Update(chunk, n);
    FileClose(f);
    return Md5ToHex(md5.Final());
}

}  // namespace nav
