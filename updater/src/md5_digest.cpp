/*
 * Computes an MD5 digest incrementally and renders it as lowercase hex. Input passes through a
 * 64-byte buffer, and each full block is folded into the running state by Md5Transform. Call
 * update any number of times, then finalize once, then hex_digest; a call out of that order prints
 * to stderr and changes nothing. Calling init starts a new message on the same object.
 */
#include "nav/updater/md5_digest.h"

#include <cstdio>
#include <cstring>

#include "nav/core/md5.h"

namespace nav::updater {

MD5::MD5() { init(); }

void MD5::init() {
    state[0] = 0x67452301;
    state[1] = 0xefcdab89;
    state[2] = 0x98badcfe;
    state[3] = 0x10325476;
    count[0] = count[1] = 0;
    std::memset(buffer, 0, sizeof buffer);
    std::memset(digest, 0, sizeof digest);
    finalized = 0;
}

void MD5::update(const uint8_t* input, size_t length) {
    if (finalized) {
        std::fputs("MD5::update:  Can't update a finalized digest!\n", stderr);
        return;
    }
    if (input == nullptr || length == 0) return;

    // Bytes already waiting in the buffer, 0 to 63. The low word is enough because 512 bits
    // divides 2^32.
    size_t index = (count[0] >> 3) & 63;
    // 64-bit arithmetic: a piece of 512 MiB or more would overflow the
    // 32-bit shift of the low word.
    const uint64_t bits = (uint64_t{count[1]} << 32 | count[0]) + uint64_t{length} * 8;
    count[0] = static_cast<uint32_t>(bits);
    count[1] = static_cast<uint32_t>(bits >> 32);

    const size_t space = 64 - index;
    size_t i = 0;
    if (length >= space) {
        std::memcpy(buffer + index, input, space);
        transform(buffer);
        for (i = space; i + 63 < length; i += 64) transform(input + i);
        index = 0;
    }
    // Keeps the tail, under 64 bytes, for the next call; a short input lands behind the bytes
    // already buffered.
    std::memcpy(buffer + index, input + i, length - i);
}

void MD5::finalize() {
    if (finalized) {
        std::fputs("MD5::finalize:  Already finalized this digest!\n", stderr);
        return;
    }
    static const uint8_t kPadding[64] = {0x80};
    uint8_t bits[8];
    // Must precede the padding, since update also adds padding bytes to count.
    encode(bits, count, 8);
    const size_t index = (count[0] >> 3) & 63;
    // Pads to 56 mod 64, leaving room for the 8 length bytes: index 3 gives 53, index 60 gives 60
    // and spills into a second block.
    const size_t padLength = index < 56 ? 56 - index : 120 - index;
    update(kPadding, padLength);
    update(bits, 8);
    encode(digest, state, 16);
    // What is left of the message must not linger in the object.
    std::memset(buffer, 0, sizeof buffer);
    // Set last, because update refuses input once this flag is on.
    finalized = 1;
}

std::string MD5::hex_digest() const {
    if (!finalized) {
        std::fputs("MD5::hex_digest:  Can't get digest if you haven't finalized the digest!\n", stderr);
        return {};
    }
    static const char kHex[] = "0123456789abcdef";
    std::string s(32, '0');
    for (size_t i = 0; i < 16; ++i) {
        s[2 * i] = kHex[digest[i] >> 4];
        s[2 * i + 1] = kHex[digest[i] & 15];
    }
    return s;
}

void MD5::transform(const uint8_t block[64]) { Md5Transform(state, block); }

// Writes words least significant byte first on any host; length counts output bytes and must be a
// multiple of 4.
void MD5::encode(uint8_t* output, const uint32_t* input, size_t length) {
    for (size_t i = 0, j = 0; j < length; ++i, j += 4) {
        output[j] = static_cast<uint8_t>(input[i]);
        output[j + 1] = static_cast<uint8_t>(input[i] >> 8);
        output[j + 2] = static_cast<uint8_t>(input[i] >> 16);
        output[j + 3] = static_cast<uint8_t>(input[i] >> 24);
    }
}

}  // namespace nav::updater
