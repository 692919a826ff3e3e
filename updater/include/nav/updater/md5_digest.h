// The updater's incremental MD5 digest (RFC 1321): feed any number of byte
// pieces, finish once, then take the digest as 32 lower-case hexadecimal
// digits. The block transform is the navigator's own (nav/core/md5.h).
//
// Misuse (feeding or finishing a finished digest, asking for the text of an
// unfinished one) writes one line to the standard error stream and changes
// nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace nav::updater {

class MD5 {
public:
    MD5();

    // The RFC 1321 initial state; forgets everything fed and the result.
    void init();
    void update(const uint8_t* input, size_t length);
    void update(const char* input, size_t length) {
        update(reinterpret_cast<const uint8_t*>(input), length);
    }
    // Pads, appends the bit count and keeps the result.
    void finalize();
    // 32 lower-case hexadecimal digits; empty before finalize.
    std::string hex_digest() const;

private:
    void transform(const uint8_t block[64]);
    static void encode(uint8_t* output, const uint32_t* input, size_t length);

    uint32_t state[4];
    uint32_t count[2];  // bits fed so far, low word first
    uint8_t buffer[64];
    uint8_t digest[16];
    uint8_t finalized;
};

}  // namespace nav::updater
