/*
 * Packs road restrictions into 32-bit codes and gathers those of one level's links into the
 * dictionary that a net block carries. The short functions each compose one code from its bit
 * fields. SetLevelRestrictions takes records holding finished codes, splits a link's records into
 * a part shared by both directions and the rest of each direction, and stores equal record sets
 * once. It changes the NetLevelBlock only after its checks have passed, so a failed call leaves
 * the block as it was.
 */
#include "nav/cardbuilder/restriction_codes.h"

#include <algorithm>

namespace nav::cardbuilder {

namespace {
namespace restriction_codes {

constexpr uint16_t kAlong = 0x8000;
constexpr uint16_t kAgainst = 0x4000;
constexpr uint16_t kBoth = 0xC000;
constexpr size_t kMaxEntries = 0x3FFF;  // 14 bits of the entry count
constexpr size_t kMaxCount16 = 0xFFFF;

// Ties a link and direction to a record set by its index; a link has up to three entries.
struct Entry {
    uint16_t number = 0;  // link index | direction
    uint32_t set = 0;
};

}  // namespace restriction_codes
}  // namespace

bool MakeRestrictionCode(const RestrictionFields& f, uint32_t* code) {
    // Each field is range-checked first, because an oversized one would spill into its neighbour's
    // bits. Kind 2 with sub-type 3 and the rest zero gives 0x302. On false *code is left
    // untouched.
    if (f.kind > 15 || (f.flags & ~0xF0u) != 0 || f.subType > 255 || f.value > kMaxCodeValue || f.qualifier > 3) {
        return false;
    }
    *code = f.kind | f.flags | (f.subType << 8) | (f.value << 16) | (f.qualifier << 30);
    return true;
}

// Sub-kind 1 makes the map draw the limit as a sign, and the route search
// read a kind-0 limit at all.
uint32_t PostedLimitCode(RestrictionKind kind, uint32_t value) {
    // A value above kMaxCodeValue is stored as that maximum, where MakeRestrictionCode would
    // refuse it.
    return kind | kCodeApplies | kCodePosted | (std::min(value, kMaxCodeValue) << 16);
}

// A posted "no trucks" sign: drawn on the map like the limits.
uint32_t VehicleBanCode() { return kRestrictBan | kCodeApplies | kCodePosted; }

// Signs carry no applicability bits: the route search passes over them and
// the warner does not take them for a ban.
uint32_t WarningSignCode(WarningSignType type, uint32_t value) {
    return kRestrictSign | (uint32_t{type} << 8) | (std::min(value, kMaxCodeValue) << 16);
}

bool SetLevelRestrictions(std::vector<LinkRestrictions> links, uint16_t firstLink, NetLevelBlock* b,
                          std::string* error) {
    using namespace restriction_codes;
    const size_t n = b->lengths.size();
    // Sorting puts duplicate links side by side for the check below and makes the entries come out
    // in ascending link order.
    std::sort(links.begin(), links.end(),
              [](const LinkRestrictions& x, const LinkRestrictions& y) { return x.link < y.link; });
    std::vector<std::vector<RestrictionRecord>> sets;
    std::vector<Entry> entries;
    auto add = [&](uint16_t number, std::vector<RestrictionRecord> set) {
        if (set.empty()) return;
        // For a new set the search stops at the end, so k is the old set count, which is the index
        // push_back then gives it.
        auto found = std::find(sets.begin(), sets.end(), set);
        const auto k = static_cast<uint32_t>(found - sets.begin());
        if (found == sets.end()) sets.push_back(std::move(set));
        entries.push_back({number, k});
    };
    std::vector<uint8_t> bits(n, 0);
    for (size_t i = 0; i < links.size(); ++i) {
        const LinkRestrictions& l = links[i];
        // The first test keeps the subtraction from wrapping. The last keeps bits 15 and 14 of the
        // number free for the direction.
        if (l.link < firstLink || size_t{l.link} - firstLink >= n || l.link > 0x3FFF) {
            *error = "restrictions for link " + std::to_string(l.link) + " outside the level";
            return false;
        }
        if (i > 0 && links[i - 1].link == l.link) {
            *error = "restrictions for link " + std::to_string(l.link) + " given twice";
            return false;
        }
        // A one-byte link number has six bits beside its two direction bits.
        if (b->oneByteLinkNumbers && l.link >= 64) {
            *error = "link " + std::to_string(l.link) + " does not fit a one-byte link number";
            return false;
        }
        for (const auto* list : {&l.along, &l.against}) {
            for (const RestrictionRecord& r : *list) {
                // The second value is stored only in d.keys, which takes time-dependent codes
                // alone; on other codes it would be lost.
                if (r.value != 0 && !(r.code & kCodeTimed)) {
                    *error = "link " + std::to_string(l.link) + ": a second value needs a time-dependent code";
                    return false;
                }
            }
        }
        // Only the common leading records are shared. Along {A, B} and against {A, C} give A for
        // both, B along and C against, while {A, B} and {B, A} share nothing.
        size_t shared = 0;
        while (shared < l.along.size() && shared < l.against.size() && l.along[shared] == l.against[shared]) ++shared;
        const auto cut = [](const std::vector<RestrictionRecord>& v, size_t from, size_t to) {
            return std::vector<RestrictionRecord>(v.begin() + static_cast<std::ptrdiff_t>(from),
                                                  v.begin() + static_cast<std::ptrdiff_t>(to));
        };
        add(static_cast<uint16_t>(l.link | kBoth), cut(l.along, 0, shared));
        add(static_cast<uint16_t>(l.link | kAlong), cut(l.along, shared, l.along.size()));
        add(static_cast<uint16_t>(l.link | kAgainst), cut(l.against, shared, l.against.size()));
        if (!l.along.empty() || !l.against.empty()) bits[size_t{l.link} - firstLink] = 1;
    }
    // No restrictions at all also removes a dictionary the block held before.
    if (entries.empty()) {
        b->dictionary.reset();
        b->bitF.clear();
        return true;
    }
    NetDictionary d;
    size_t records = 0;
    for (const auto& s : sets) records += s.size();
    if (entries.size() > kMaxEntries || records > kMaxCount16 || sets.size() > kMaxCount16) {
        *error = "the level's restriction dictionary has more than 16383 entries or 65535 records";
        return false;
    }
    d.classes = static_cast<uint16_t>(sets.size());
    for (const auto& s : sets) {
        d.classFirst.push_back(static_cast<uint32_t>(d.records.size()));
        for (const RestrictionRecord& r : s) {
            // Time-dependent codes find their second value by record number.
            if (r.code & kCodeTimed) d.keys.push_back({static_cast<uint16_t>(d.records.size()), r.value});
            d.records.push_back(r.code);
        }
    }
    for (const Entry& e : entries) {
        d.linkNumbers.push_back(e.number);
        d.classOf.push_back(e.set);
    }
    // With a single set the entries need no index, and BuildNetLevelBlock writes these two arrays
    // only from two classes up.
    if (d.classes == 1) {
        d.classOf.clear();
        d.classFirst.clear();
    }
    b->dictionary = std::move(d);
    b->bitF = std::move(bits);
    return true;
}

}  // namespace nav::cardbuilder
