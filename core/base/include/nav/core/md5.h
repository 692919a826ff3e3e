// MD5 digests (RFC 1321), used to check data files against the digests
// written in their .inf companions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace nav {

struct Md5Context {
    uint32_t state[4];
    uint32_t count[2];  // bits hashed so far, low word first
    uint8_t buffer[64];
};

using Md5Digest = std::array<uint8_t, 16>;

// The RFC 1321 compression of one 64-byte block into the four chaining
// values; shared with every other MD5 front end so there is one transform.
void Md5Transform(uint32_t state[4], const uint8_t block[64]);

// A new initialised context, or null when out of memory.
Md5Context* Md5Create();
void Md5Update(Md5Context* context, const void* bytes, size_t count);
// Writes the digest and wipes the whole context to zero; the context must
// be freed (or re-created) before it is used again.
void Md5Final(uint8_t digest[16], Md5Context* context);
void Md5Free(Md5Context* context);

// Owns one context for the length of a scope.
class Md5 final {
public:
    Md5() : context_(Md5Create()) {}
    bool ok() const { return context_ != nullptr; }
    void Update(const void* bytes, size_t count) { Md5Update(context_.get(), bytes, count); }
    Md5Digest Final() {
        Md5Digest d{};
        Md5Final(d.data(), context_.get());
        return d;
    }

private:
    struct Free {
        void operator()(Md5Context* c) const { Md5Free(c); }
    };
    std::unique_ptr<Md5Context, Free> context_;
};

// 32 lower-case hexadecimal digits.
std::string Md5ToHex(const Md5Digest& digest);

// The digest of a device file, read in 256-byte pieces until a read
// answers nothing; empty when the file cannot be opened.
std::optional<std::string> Md5HexOfFile(std::string_view devicePath);

}  // namespace nav
