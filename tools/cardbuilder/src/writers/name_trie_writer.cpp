// The name trie shared by the search sections.
//    0 u32 G  4 u32 K  8 u32 root children (positions 0 onwards)
//   12 K u16 labels  four: K u32 child starts (bits 0-23 first child,
//   0xFFFFFF a leaf; bits 24-31 count byte), K u32 group starts (u16
//   units), G u16 entry groups (high, count - 1, lows), G u16 attribute
//   groups (group word high and low, one attribute per entry).
#include <algorithm>
#include <map>
#include <utility>

#include "writers/byte_sink.h"
#include "nav/cardbuilder/search_writers.h"
#include "nav/core/check.h"

namespace nav::cardbuilder {

namespace {

constexpr uint32_t kTrieLeafStart = 0xFFFFFF;
constexpr uint16_t kTrieLastToken = 511;
constexpr uint16_t kTrieWholeName = 0x4000;
// The attribute bits an entry's flags may set: the token and the
// whole-name bit belong to the writer.
constexpr uint16_t kTrieFlagBits = 0x801F;
constexpr size_t kTrieGroupMax = 65536;

struct TrieNode {
    std::map<uint16_t, uint32_t> children;  // label -> node
    std::vector<std::pair<uint32_t, uint16_t>> listed;  // entry, attribute
    uint16_t label = 0;
};

}  // namespace

std::vector<uint8_t> BuildNameTrie(const std::vector<NameTrieEntry>& entries) {
    if (entries.empty()) return {};
    std::vector<TrieNode> nodes(1);  // node 0 is the root
    for (const NameTrieEntry& e : entries) {
        NAV_CHECK_MSG(!e.labels.empty(), "a trie entry needs a path");
        NAV_CHECK(e.tailToken >= -1 && e.tailToken <= kTrieLastToken);
        const uint16_t flags = e.flags & kTrieFlagBits;
        uint32_t node = 0;
        for (size_t d = 0; d < e.labels.size(); ++d) {
            const uint16_t label = e.labels[d];
            NAV_CHECK(label <= kTrieLastToken);
            const auto found = nodes[node].children.find(label);
            uint32_t child = 0;
            if (found != nodes[node].children.end()) {
                child = found->second;
            } else {
                child = static_cast<uint32_t>(nodes.size());
                nodes[node].children.emplace(label, child);
                nodes.emplace_back();
                nodes.back().label = label;
            }
            node = child;
            uint16_t attribute = flags;
            if (d + 1 < e.labels.size()) {
                attribute = static_cast<uint16_t>(attribute | e.labels[d + 1] << 5);
            } else if (e.tailToken >= 0) {
                attribute = static_cast<uint16_t>(attribute | e.tailToken << 5);
            } else {
                attribute = static_cast<uint16_t>(attribute | kTrieWholeName);
            }
            nodes[node].listed.emplace_back(e.entry, attribute);
        }
    }

    // Breadth first: the children of consecutive positions are
    // consecutive, siblings by ascending label (the map's order).
    std::vector<uint32_t> order;
    order.reserve(nodes.size() - 1);
    for (const auto& [label, child] : nodes[0].children) order.push_back(child);
    const uint32_t rootChildren = static_cast<uint32_t>(order.size());
    std::vector<uint32_t> childStart;
    childStart.reserve(nodes.size() - 1);
    for (size_t p = 0; p < order.size(); ++p) {
        const TrieNode& n = nodes[order[p]];
        childStart.push_back(n.children.empty() ? kTrieLeafStart : static_cast<uint32_t>(order.size()));
        for (const auto& [label, child] : n.children) order.push_back(child);
    }
    const size_t k = order.size();
    NAV_CHECK_MSG(k <= kTrieLeafStart, "a trie holds fewer than 2^24 positions");

    // A child range followed by a leaf has no next start to end it: its
    // length goes into the count bytes of its position and the leaf.
    std::vector<uint8_t> countByte(k, 0);
    for (size_t p = 0; p + 1 < k; ++p) {
        if (childStart[p] == kTrieLeafStart || childStart[p + 1] != kTrieLeafStart) continue;
        const size_t n = nodes[order[p]].children.size();
        countByte[p] = static_cast<uint8_t>(n >> 8);
        countByte[p + 1] = static_cast<uint8_t>(n & 0xFF);
    }

    // Entry groups of each position: ascending entries, one group per
    // high part and at most 65536 lows; attributes in parallel.
    std::vector<uint16_t> groups, attributes;
    std::vector<uint32_t> groupStart(k, 0);
    for (size_t p = 0; p < k; ++p) {
        // Sizes only grow: the check after the loop covers every start.
        groupStart[p] = static_cast<uint32_t>(groups.size());
        std::vector<std::pair<uint32_t, uint16_t>>& listed = nodes[order[p]].listed;
        std::sort(listed.begin(), listed.end());
        for (size_t i = 0; i < listed.size();) {
            const uint32_t high = listed[i].first >> 16;
            size_t j = i;
            while (j < listed.size() && j - i < kTrieGroupMax && listed[j].first >> 16 == high) ++j;
            const size_t count = j - i;
            groups.push_back(static_cast<uint16_t>(high));
            groups.push_back(static_cast<uint16_t>(count - 1));
            attributes.push_back(0);
            attributes.push_back(0);
            for (size_t x = i; x < j; ++x) {
                groups.push_back(static_cast<uint16_t>(listed[x].first & 0xFFFF));
                attributes.push_back(listed[x].second);
            }
            i = j;
        }
    }
    NAV_CHECK_MSG(groups.size() <= 0xFFFFFFFFu, "trie entry groups overflow");

    ByteSink s;
    s.u32(static_cast<uint32_t>(groups.size()));
    s.u32(static_cast<uint32_t>(k));
    s.u32(rootChildren);
    for (uint32_t node : order) s.u16(nodes[node].label);
    s.align(4);
    for (size_t p = 0; p < k; ++p) s.u32(childStart[p] | uint32_t{countByte[p]} << 24);
    for (uint32_t g : groupStart) s.u32(g);
    for (uint16_t v : groups) s.u16(v);
    for (uint16_t v : attributes) s.u16(v);
    return s.take();
}

}  // namespace nav::cardbuilder
