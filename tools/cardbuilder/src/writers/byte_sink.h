// Little-endian output for the text layer writers: values appended at the
// end, alignment counted from the start, and patches of values written
// before their content was known.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <map>
#include <vector>

namespace nav::cardbuilder {

class ByteSink final {
public:
    size_t pos() const { return bytes_.size(); }
    void u8(uint32_t v) { bytes_.push_back(static_cast<uint8_t>(v)); }
    void u16(uint32_t v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v) {
        u16(v);
        u16(v >> 16);
    }
    void bytes(std::span<const uint8_t> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
    void zeros(size_t n) { bytes_.resize(bytes_.size() + n, 0); }
    void align(size_t to) {
        while (bytes_.size() % to) bytes_.push_back(0);
    }
    // Pads with zeros up to an absolute position (no-op when past it).
    void padTo(size_t at) {
        if (bytes_.size() < at) bytes_.resize(at, 0);
    }
    void put16At(size_t at, uint32_t v) {
        bytes_[at] = static_cast<uint8_t>(v);
        bytes_[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    void put32At(size_t at, uint32_t v) {
        put16At(at, v);
        put16At(at + 2, v >> 16);
    }
    // count values of `bits` bits each, least significant bit first.
    void packed(std::span<const uint32_t> values, unsigned bits) {
        const size_t start = bytes_.size();
        zeros((values.size() * bits + 7) / 8);
        for (size_t k = 0; k < values.size(); ++k) {
            for (unsigned b = 0; b < bits; ++b) {
                if (values[k] & (1u << b)) {
                    const size_t bit = k * bits + b;
                    bytes_[start + bit / 8] = static_cast<uint8_t>(bytes_[start + bit / 8] | (1u << (bit % 8)));
                }
            }
        }
    }
    std::vector<uint8_t>& data() { return bytes_; }
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

// Bits that hold every value up to max (0 for max 0).
inline unsigned BitsFor(uint32_t max) {
    unsigned w = 0;
    while (max) {
        ++w;
        max >>= 1;
    }
    return w;
}

// The section head every text section starts with: a 16-byte name and
// the version at 16, zeros up to 512.
inline void SectionHead(ByteSink& s, const char* name, uint16_t version) {
    bool ended = false;
    for (size_t k = 0; k < 16; ++k) {
        ended = ended || name[k] == 0;
        s.u8(ended ? 0 : static_cast<uint8_t>(name[k]));
    }
    s.u16(version);
    s.padTo(512);
}

// Tries written one after the other, each at a multiple of 4 with its
// offset patched into the root table at roots (u32 each, already written
// as 0xFFFFFFFF): equal tries are written once, since a one-region table's
// region and root tries are the same and each can be as large as the rest
// together. trie(k) gives the k-th trie's bytes (empty: none).
template <typename TrieBytes>
void WriteTries(ByteSink& s, size_t roots, size_t count, TrieBytes trie) {
    std::map<std::vector<uint8_t>, uint32_t> written;
    for (size_t k = 0; k < count; ++k) {
        std::vector<uint8_t> bytes = trie(k);
        if (bytes.empty()) continue;
        const auto found = written.find(bytes);
        if (found != written.end()) {
            s.put32At(roots + 4 * k, found->second);
            continue;
        }
        s.align(4);
        const uint32_t at = static_cast<uint32_t>(s.pos());
        s.put32At(roots + 4 * k, at);
        s.bytes(bytes);
        written.emplace(std::move(bytes), at);
    }
}

}  // namespace nav::cardbuilder
