// The feature table section; the layout is described in the header.
#include "nav/cardbuilder/feature_table_writer.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "nav/core/check.h"
#include "writers/byte_sink.h"

namespace nav::cardbuilder {

namespace {

constexpr std::string_view kPhoneTable = "0123456789- ()+ ";
constexpr uint8_t kPhonePlus = 14;

// The record positions of a guide type's text lengths: byte lengths, then
// (type 7) two u16 lengths.
struct RecordShape {
    uint32_t fixed = 0, record = 0;
    bool alignRecords = false;
    std::vector<uint8_t> lengthsAt;  // one byte each
    std::vector<uint8_t> wideAt;     // u16 each, after the byte ones
};

RecordShape ShapeOf(int type) {
    RecordShape s;
    auto run = [&](int from, int to) {
        for (int k = from; k <= to; ++k) s.lengthsAt.push_back(static_cast<uint8_t>(k));
    };
    switch (type) {
        case 2:
            s = {12, 28, false, {}, {}};
            run(5, 10);
            run(17, 25);
            break;
        case 3:
            s = {8, 16, false, {}, {}};
            run(4, 15);
            break;
        case 5:
            s = {8, 92, false, {}, {}};
            run(4, 88);
            break;
        case 6:
            s = {1, 16, true, {}, {}};
            run(4, 14);
            break;
        case 7:
            s = {4, 28, true, {}, {22, 24}};
            run(4, 21);
            break;
        default:
            break;
    }
    return s;
}

// Phone characters as half-bytes, low half first. A plus after the first
// byte's low half is skipped there by readers (it marks a filler), so a
// plus that would land in such a place moves to the high half behind a
// filler, and an odd count ends with a filler before the last character.
std::vector<uint8_t> PhoneBytes(std::string_view phone) {
    std::vector<uint8_t> halves;
    for (char c : phone) {
        const size_t v = kPhoneTable.find(c);
        NAV_CHECK(v != std::string_view::npos && v < 15);
        if (v == kPhonePlus && !halves.empty() && halves.size() % 2 == 0) halves.push_back(kPhonePlus);
        halves.push_back(static_cast<uint8_t>(v));
    }
    if (halves.size() % 2 == 1) {
        if (halves.size() >= 3) {
            halves.insert(halves.end() - 1, kPhonePlus);
        } else {
            halves.push_back(15);  // a lone character: a trailing blank
        }
    }
    std::vector<uint8_t> out;
    for (size_t k = 0; k + 1 < halves.size(); k += 2) {
        out.push_back(static_cast<uint8_t>(halves[k] | halves[k + 1] << 4));
    }
    return out;
}

// The characters a reader makes of phone bytes (for the header's
// longest phone).
size_t PhoneReadLength(const std::vector<uint8_t>& bytes) {
    size_t n = 0;
    for (size_t k = 0; k < bytes.size(); ++k) n += ((bytes[k] & 0xF) != kPhonePlus || k == 0) ? 2 : 1;
    return std::min<size_t>(n, 20);
}

}  // namespace

int FeatureDetailTextCount(int type) {
    const RecordShape s = ShapeOf(type);
    return static_cast<int>(s.lengthsAt.size() + s.wideAt.size());
}

std::vector<uint8_t> BuildFeatureTableSection(const FeatureTableSpec& spec, FeatureTableLayout* layout) {
    NAV_CHECK(spec.width == 1 || spec.width == 2);
    const size_t n = spec.features.size();
    const size_t w = static_cast<size_t>(spec.width);
    const bool codeIs27 = spec.type == 0;

    // Placements: the entry order, and each placement's index.
    std::vector<std::pair<uint32_t, uint8_t>> order = spec.entryOrder;
    size_t m = 0;
    for (const FeatureSpec& f : spec.features) {
        NAV_CHECK(f.names.size() <= 15);
        m += f.names.size();
    }
    if (order.empty()) {
        for (size_t a = 0; a < n; ++a) {
            for (size_t k = 0; k < spec.features[a].names.size(); ++k) {
                order.emplace_back(static_cast<uint32_t>(a), static_cast<uint8_t>(k));
            }
        }
    }
    NAV_CHECK(order.size() == m);
    std::vector<std::vector<uint32_t>> placementOf(n);
    for (size_t a = 0; a < n; ++a) placementOf[a].assign(spec.features[a].names.size(), 0xFFFFFFFFu);
    for (size_t e = 0; e < order.size(); ++e) {
        const auto [a, k] = order[e];
        NAV_CHECK(a < n && k < placementOf[a].size() && placementOf[a][k] == 0xFFFFFFFFu);
        placementOf[a][k] = static_cast<uint32_t>(e);
    }

    // Name characters in entry order; each placement's first character.
    std::vector<uint8_t> chars;
    std::vector<uint32_t> firstChar(m);
    size_t longest = 0;
    for (size_t e = 0; e < m; ++e) {
        const FeatureNameSpec& name = spec.features[order[e].first].names[order[e].second];
        NAV_CHECK(name.chars.size() % w == 0 && name.second.size() % w == 0);
        const size_t length = name.chars.size() / w;
        NAV_CHECK(length <= 255);
        longest = std::max(longest, length);
        firstChar[e] = static_cast<uint32_t>(chars.size() / w);
        chars.insert(chars.end(), name.chars.begin(), name.chars.end());
        if (name.hasSecond) {
            const size_t secondLength = name.second.size() / w;
            NAV_CHECK(secondLength <= 255);
            chars.push_back(static_cast<uint8_t>(secondLength));
            if (w == 2) chars.push_back(0);
            chars.insert(chars.end(), name.second.begin(), name.second.end());
        }
    }

    // Codes and phones.
    std::vector<uint8_t> codeArea, phoneArea;
    std::vector<uint32_t> codeRefs(n), phoneStarts(n);
    size_t longestCode = 0, longestPhone = 0;
    for (size_t a = 0; a < n; ++a) {
        const FeatureSpec& f = spec.features[a];
        // Maps of type 2 keep no code texts but those of type 0.
        const std::string_view code = spec.mapType == 2 && !codeIs27 ? std::string_view() : f.code;
        NAV_CHECK(code.size() <= (codeIs27 ? 31u : 127u));
        const uint32_t offset = static_cast<uint32_t>(codeArea.size());
        NAV_CHECK(offset < (codeIs27 ? 1u << 27 : 1u << 25));
        codeRefs[a] = static_cast<uint32_t>(code.size()) << (codeIs27 ? 27 : 25) | offset;
        codeArea.insert(codeArea.end(), code.begin(), code.end());
        longestCode = std::max(longestCode, code.size());
        phoneStarts[a] = static_cast<uint32_t>(phoneArea.size());
        const std::vector<uint8_t> phone = PhoneBytes(f.phone);
        longestPhone = std::max(longestPhone, PhoneReadLength(phone));
        phoneArea.insert(phoneArea.end(), phone.begin(), phone.end());
    }

    // Group starts: each tile's first feature (an empty tile starts where
    // the next does).
    uint32_t groups = spec.groupCount;
    for (const FeatureSpec& f : spec.features) groups = std::max(groups, f.group + 1);
    std::vector<uint32_t> starts(groups);
    size_t next = 0;
    for (uint32_t g = 0; g < groups; ++g) {
        while (next < n && spec.features[next].group < g) ++next;
        starts[g] = static_cast<uint32_t>(next);
    }
    for (size_t a = 1; a < n; ++a) NAV_CHECK(spec.features[a - 1].group <= spec.features[a].group);

    // Placement words and lists.
    std::vector<uint32_t> words(n), lists;
    for (size_t a = 0; a < n; ++a) {
        const std::vector<uint32_t>& p = placementOf[a];
        uint32_t low = 0;
        if (p.size() == 1) {
            low = p[0];
        } else if (p.size() >= 2) {
            low = static_cast<uint32_t>(lists.size());
            lists.insert(lists.end(), p.begin(), p.end());
        }
        words[a] = static_cast<uint32_t>(p.size()) << 28 | (low & 0x0FFFFFFF);
    }

    ByteSink s;
    SectionHead(s, spec.name.c_str(), spec.magic);
    for (size_t k = 0; k < 16 && k < spec.title.size(); ++k) s.data()[18 + k] = static_cast<uint8_t>(spec.title[k]);
    const size_t longestName = spec.longestName > 0 ? static_cast<size_t>(spec.longestName) : longest;
    s.u32(static_cast<uint32_t>(n));
    s.u32(static_cast<uint32_t>(lists.size()));
    s.u32(static_cast<uint32_t>(m));
    s.u32(static_cast<uint32_t>(spec.pairs.size()));
    s.u32(static_cast<uint32_t>(chars.size() / w));
    s.u32(static_cast<uint32_t>(phoneArea.size()));
    s.u32(static_cast<uint32_t>(codeArea.size()));
    s.u32(static_cast<uint32_t>(std::min<size_t>(longestName, 255) << 24 | longestPhone << 16 | longestCode << 8));
    s.u32(groups);
    for (uint32_t v : starts) s.u32(v);
    for (uint32_t v : codeRefs) s.u32(v);
    for (uint32_t v : phoneStarts) s.u32(v);
    for (uint32_t v : words) s.u32(v);
    for (const FeatureSpec& f : spec.features) s.u16(f.category);
    for (const FeatureSpec& f : spec.features) {
        NAV_CHECK(f.link < 0x4000 && f.side < 4);
        // Side 1 is bit 15 alone, side 2 bit 14 alone.
        s.u16(uint32_t{f.link} | uint32_t{f.side & 1u} << 15 | uint32_t{(f.side >> 1) & 1u} << 14);
    }
    s.align(4);
    FeatureTableLayout out;
    out.listsAt = s.pos();
    for (uint32_t v : lists) s.u32(v);
    for (const auto& p : spec.pairs) s.u32(p.first);
    for (const auto& p : spec.pairs) s.u32(p.second);
    out.entriesAt = s.pos();
    for (const auto& [a, k] : order) {
        const FeatureNameSpec& name = spec.features[a].names[k];
        s.u32(a | uint32_t{name.nameClass & 3u} << 26 | uint32_t{k} << 28);
    }
    out.placementsAt = s.pos();
    for (size_t e = 0; e < m; ++e) {
        const FeatureNameSpec& name = spec.features[order[e].first].names[order[e].second];
        s.u8(uint32_t{name.slot & 0x3Fu} | uint32_t{name.nameClass & 3u} << 6);
        s.u8(static_cast<uint32_t>(name.chars.size() / w));
        s.u32(firstChar[e]);
    }
    if (w == 2) s.align(2);
    out.charsAt = s.pos();
    s.bytes(chars);
    out.codeAreaAt = s.pos();
    s.bytes(codeArea);
    out.phoneAreaAt = s.pos();
    s.bytes(phoneArea);
    if (spec.mapType == 2 && (spec.type == 1 || spec.type == 128)) {
        for (const FeatureSpec& f : spec.features) s.u16(f.tailValue);
        s.u8(spec.tailFlags);
    }
    const RecordShape shape = ShapeOf(spec.type);
    if (spec.mapType == 4 && shape.record > 0) {
        s.align(4);
        out.detailAt = s.pos();
        s.u32(spec.detailHead);
        for (const FeatureSpec& f : spec.features) {
            NAV_CHECK(f.fixed.size() <= shape.fixed);
            s.bytes(f.fixed);
            s.zeros(shape.fixed - f.fixed.size());
        }
        if (shape.alignRecords) s.align(4);
        out.recordsAt = s.pos();
        std::vector<uint8_t> texts;
        for (const FeatureSpec& f : spec.features) {
            const size_t recordAt = s.pos();
            s.zeros(shape.record);
            auto& d = s.data();
            const size_t count = shape.lengthsAt.size() + shape.wideAt.size();
            NAV_CHECK(f.texts.size() <= count);
            s.put32At(recordAt, static_cast<uint32_t>(texts.size()));
            for (size_t k = 0; k < f.texts.size(); ++k) {
                const size_t bytes = f.texts[k].size();
                if (k < shape.lengthsAt.size()) {
                    NAV_CHECK(bytes <= 255);
                    d[recordAt + shape.lengthsAt[k]] = static_cast<uint8_t>(bytes);
                } else {
                    NAV_CHECK(bytes <= 0xFFFF);
                    s.put16At(recordAt + shape.wideAt[k - shape.lengthsAt.size()], static_cast<uint32_t>(bytes));
                }
                texts.insert(texts.end(), f.texts[k].begin(), f.texts[k].end());
            }
            if (spec.type == 2) {
                d[recordAt + 4] = f.byte4;
                d[recordAt + 11] = f.byte11;
                s.put16At(recordAt + 12, f.word12);
                s.put16At(recordAt + 14, f.word14);
                d[recordAt + 16] = f.byte16;
            }
        }
        out.textAt = s.pos();
        s.bytes(texts);
    }
    if (layout) *layout = out;
    return s.take();
}

}  // namespace nav::cardbuilder
