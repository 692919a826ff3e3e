// House numbers of the selected street: the ranges of its chosen links,
// the hint that prints them, the match of a typed number against them and
// the house number or crossing remembered for the street.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nav/search/engine/search_engine.h"
#include "nav/search/house_number_table.h"
#include "nav/text/text.h"
#include "nav/userdata/recent_searches.h"

namespace nav::search {

namespace {

constexpr uint16_t kHnFirstSideOnly = 0x4000;
constexpr uint16_t kHnSecondSideOnly = 0x8000;
// The typed number as matched (UTF-8).
constexpr size_t kHnTypedBytes = 256;
// Candidates the exact stage weighs at most.
constexpr size_t kHnMaxCandidates = 15;
// Each printed end of a hint range.
constexpr size_t kHnEndChars = 64;
// The hint list never grows past this; the flag-0 hint stops adding ranges
// once the list reaches the shorter limit.
constexpr size_t kHnListMax = 255;
constexpr size_t kHnListStopShort = 192;
constexpr size_t kHnListStopLong = 256;
// Heading and list together must fit the page's one-line field.
constexpr size_t kHnHeadingLineMax = 63;

bool HnTakesFirstSide(uint16_t direction) { return direction != kHnSecondSideOnly; }
bool HnTakesSecondSide(uint16_t direction) { return direction != kHnFirstSideOnly; }

bool HnHasRange(const HouseNumberRange& r) { return r.form != 0 && r.parity != 0; }

bool HnAllDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The numbers a range covers: the narrower range wins between candidates.
uint64_t HnRangeWidth(const HouseNumberRange& r) {
    uint32_t lower = 0, upper = 0;
    r.GetEnds(&lower, &upper);
    const uint64_t span = static_cast<uint64_t>(upper) - lower;
    return r.parity == 3 ? span + 1 : span / 2 + 1;
}

struct HnNumberCandidate {
    size_t link = 0;  // index into the street links
    HouseNumberRange range;
    uint16_t side = 0;  // 0x4000 first side, 0x8000 second side
    int percent = 50;
    int32_t distance = kNotAtEnd;
};

}  // namespace

void SearchEngine::MergeRange(const HouseNumberRange& range) {
    uint32_t lower = 0, upper = 0;
    if (!range.GetEnds(&lower, &upper)) return;
    for (HouseNumberRange& merged : mergedRanges_) {
        if (!HouseNumberRange::SameForm(merged, range)) continue;
        uint32_t low = 0, high = 0;
        merged.GetEnds(&low, &high);
        merged.SetEnds(std::min(low, lower), std::max(high, upper));
        return;
    }
    HouseNumberRange copy = range;
    copy.parity = 3;
    if (copy.SetEnds(lower, upper)) mergedRanges_.push_back(copy);
}

int SearchEngine::CollectNumberRanges() {
    // Free first: a street without links must not keep the last street's
    // ranges (the hint and the keyboard would show them).
    FreeHouseNumbers();
    if (streetLinks_.empty() || street_.nameId == -1 || !readers_.streets) return 0;
    HouseNumberTable& table = *readers_.streets;
    // The table reads link numbers of the street it read last; another
    // step may have read a different street since ours was chosen.
    const int32_t streetIndex = StreetIndexOfName(street_.nameId);
    if (streetIndex < 0) return 0;
    int32_t ordinal = -1;
    if (table.FindLinkInStreet(RegionNumber(), streetIndex, streetLinks_.front(), &ordinal) <= 0) return 0;

    if (streetBits_.HasRange() && streetBits_.Lowest() <= streetBits_.Highest()) {
        for (uint32_t j = streetBits_.Lowest(); j <= streetBits_.Highest(); ++j) {
            if (!streetBits_.Test(j)) continue;
            if (numberBlocks_.size() >= streetLinks_.size()) break;
            LinkNumberBlock block;
            table.ReadLinkNumbers(j, &block);
            numberBlocks_.push_back(block);
        }
    }
    if (numberBlocks_.empty()) return 0;

    for (size_t k = 0; k < numberBlocks_.size(); ++k) {
        const LinkNumberBlock& block = numberBlocks_[k];
        const uint16_t direction = streetLinks_[k].direction();
        const int sets = std::min<int>(block.setCount, LinkNumberBlock::kMaxSets);
        for (int i = 0; i < sets; ++i) {
            if (HnTakesFirstSide(direction) && HnHasRange(block.firstSide[i])) MergeRange(block.firstSide[i]);
            if (HnTakesSecondSide(direction) && HnHasRange(block.secondSide[i])) MergeRange(block.secondSide[i]);
        }
    }
    return mergedRanges_.empty() ? 0 : 1;
}

bool SearchEngine::HasHouseNumbers() { return !mergedRanges_.empty(); }

bool SearchEngine::AllNumbersExact() {
    return std::all_of(mergedRanges_.begin(), mergedRanges_.end(),
                       [](const HouseNumberRange& r) { return r.form == 1 || r.form == 6; });
}

int SearchEngine::FormatNumberRanges(const char* heading, char* out, size_t size, int flag) {
    std::string head;
    if (heading && *heading) {
        head = heading;
        if (mergedRanges_.size() >= 2) head += '\n';
    }
    const size_t stopAt = flag == 1 ? kHnListStopLong : kHnListStopShort;
    std::string list;
    std::array<char, kHnEndChars + 1> first{}, last{};
    for (const HouseNumberRange& range : mergedRanges_) {
        if (!range.Format(first.data(), last.data(), first.size())) continue;
        std::string item = list.empty() ? "[" : ", [";
        item += first.data();
        item += " ~ ";
        item += last.data();
        item += ']';
        if (list.size() + item.size() > kHnListMax) continue;
        list += item;
        if (list.size() >= stopAt) break;
    }
    const std::string text = flag == 1 || head.size() + list.size() > kHnHeadingLineMax ? list : head + list;
    if (!out || size == 0) return 0;
    const size_t n = CutUtf8(text, size - 1).size();
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return static_cast<int>(n);
}

int SearchEngine::MatchHouseNumber(const char16_t* text, int length, int otherSide) {
    if (!text || length <= 0) return -1;
    if (numberBlocks_.empty()) CollectNumberRanges();
    HouseNumberTable* table = readers_.streets;
    if (!table || numberBlocks_.empty()) return -1;

    std::array<char, kHnTypedBytes + 1> typedBytes{};
    const size_t typedLength =
        Utf16ToUtf8(std::u16string_view(text, static_cast<size_t>(length)), std::span<char>(typedBytes));
    std::string typed(typedBytes.data(), typedLength);
    const size_t links = std::min(numberBlocks_.size(), streetLinks_.size());

    bool found = false;
    size_t foundLink = 0;
    int percent = 50;
    uint8_t side = 3;
    while (!found && !typed.empty()) {
        // Exact stage: every side a link stands for.
        std::vector<HnNumberCandidate> candidates;
        auto tryExact = [&](size_t k, const HouseNumberRange& range, uint16_t rangeSide) {
            if (candidates.size() >= kHnMaxCandidates) return;
            HnNumberCandidate c{k, range, rangeSide, 50, kNotAtEnd};
            if (table->MatchNumber(typed.c_str(), range, &c.percent, kMatchExact, &c.distance, nullptr) == 1) {
                candidates.push_back(c);
            }
        };
        for (size_t k = 0; k < links; ++k) {
            const LinkNumberBlock& block = numberBlocks_[k];
            const uint16_t direction = streetLinks_[k].direction();
            const int sets = std::min<int>(block.setCount, LinkNumberBlock::kMaxSets);
            for (int i = 0; i < sets; ++i) {
                if (HnTakesFirstSide(direction)) tryExact(k, block.firstSide[i], kHnFirstSideOnly);
                if (HnTakesSecondSide(direction)) tryExact(k, block.secondSide[i], kHnSecondSideOnly);
            }
        }
        if (!candidates.empty()) {
            const HnNumberCandidate* taken = nullptr;
            for (const HnNumberCandidate& c : candidates) {
                if (c.distance == 0) {
                    taken = &c;
                    break;
                }
            }
            if (!taken) {
                taken = &candidates.front();
                for (const HnNumberCandidate& c : candidates) {
                    if (HnRangeWidth(c.range) < HnRangeWidth(taken->range)) taken = &c;
                }
            }
            found = true;
            foundLink = taken->link;
            percent = taken->percent;
            side = taken->side == kHnSecondSideOnly ? 1 : 2;
            break;
        }
        if (otherSide == 1) return -2;

        // Other-side stage: a number that the map puts on the side the link
        // does not stand for. A one-sided link qualifies only when the
        // street also holds the same link for its other side.
        auto pairedWithOtherSide = [&](size_t k) {
            const LinkRef& a = streetLinks_[k];
            const uint16_t other = a.direction() == kHnFirstSideOnly ? kHnSecondSideOnly : kHnFirstSideOnly;
            for (size_t m = 0; m < streetLinks_.size(); ++m) {
                const LinkRef& b = streetLinks_[m];
                if (b.column == a.column && b.row == a.row && b.index() == a.index() && b.direction() == other) {
                    return true;
                }
            }
            return false;
        };
        for (size_t k = 0; k < links && !found; ++k) {
            const uint16_t direction = streetLinks_[k].direction();
            const bool oneSided = direction == kHnFirstSideOnly || direction == kHnSecondSideOnly;
            if (oneSided && !pairedWithOtherSide(k)) continue;
            const LinkNumberBlock& block = numberBlocks_[k];
            const int sets = std::min<int>(block.setCount, LinkNumberBlock::kMaxSets);
            for (int i = 0; i < sets; ++i) {
                const bool hasFirst = HnHasRange(block.firstSide[i]);
                if (hasFirst == HnHasRange(block.secondSide[i])) continue;
                const HouseNumberRange& range = hasFirst ? block.firstSide[i] : block.secondSide[i];
                int p = 50;
                if (table->MatchNumber(typed.c_str(), range, &p, kMatchOtherSide, nullptr, nullptr) == 1) {
                    found = true;
                    foundLink = k;
                    percent = p;
                    break;
                }
            }
        }
        if (found) break;

        // Nearest stage. The result keeps the number as typed: the hint
        // already shows the ranges, and the nearest number is not shown.
        int64_t best = -1;
        for (size_t k = 0; k < links; ++k) {
            const LinkNumberBlock& block = numberBlocks_[k];
            const uint16_t direction = streetLinks_[k].direction();
            const int sets = std::min<int>(block.setCount, LinkNumberBlock::kMaxSets);
            auto tryNearest = [&](const HouseNumberRange& range) {
                int p = 50;
                int32_t distance = 0;
                if (table->MatchNumber(typed.c_str(), range, &p, kMatchNearest, &distance, nullptr) != 1) return;
                const int64_t d = std::llabs(static_cast<int64_t>(distance));
                if (best >= 0 && d >= best) return;
                best = d;
                found = true;
                foundLink = k;
                percent = p;
            };
            for (int i = 0; i < sets; ++i) {
                if (HnTakesFirstSide(direction)) tryNearest(block.firstSide[i]);
                if (HnTakesSecondSide(direction)) tryNearest(block.secondSide[i]);
            }
        }
        if (found) break;

        // "12a" on a street of plain numbers: try 12. A text that still
        // holds other characters ("1-2") has no further try.
        if (HnAllDigits(typed)) return -1;
        while (!typed.empty() && (typed.back() < '0' || typed.back() > '9')) typed.pop_back();
        if (!HnAllDigits(typed)) return -1;
    }
    if (!found) return -1;

    result_ = streetLinks_[foundLink];
    resultPercent_ = static_cast<uint8_t>(std::clamp(percent, 0, 100));
    resultSide_ = side;
    typedNumber_.assign(text, static_cast<size_t>(length));
    if (store_) {
        const std::string typedText(typedBytes.data(), typedLength);
        store_->AddSubEntry(cityKind_, StreetItemKey(), 1, typedText, -1,
                            RecentLink{result_.column, result_.row, result_.word}, resultPercent_, resultSide_);
    }
    FreeHouseNumbers();
    return 0;
}

int SearchEngine::GetHouseNumberResult(LinkRef* out, std::u16string* number, uint8_t* side) {
    if (out) *out = result_;
    if (number) *number = typedNumber_;
    if (side) *side = resultSide_;
    return 0;
}

void SearchEngine::FreeHouseNumbers() {
    numberBlocks_.clear();
    mergedRanges_.clear();
}

int SearchEngine::RestoreStreetDetail() {
    const bool ranges = CollectNumberRanges() == 1;
    if (!store_) return 3;
    RecentDetails details;
    if (!store_->GetSubEntry(cityKind_, cityId_, StreetItemKey(), 0, &details)) return 3;
    // Only the two kinds this engine writes; anything else in a damaged
    // store is left alone.
    if (details.detailKind != 1 && details.detailKind != 2) return 3;
    result_ = LinkRef{details.link.column, details.link.row, details.link.word};
    resultPercent_ = details.detailByte1;
    resultSide_ = details.detailByte2;
    if (details.detailKind == 1) {
        WriteField(3, Utf8ToUtf16String(details.Text()));
        return 4;
    }
    WriteField(3, RoadName(details.detailValue, false));
    return ranges ? 5 : 6;
}

void SearchEngine::FindHouseNumber() { CollectNumberRanges(); }

size_t SearchEngine::FormatNumberRanges(const char* heading, char* out, size_t size) {
    return static_cast<size_t>(FormatNumberRanges(heading, out, size, 0));
}

int32_t SearchEngine::MatchHouseNumber(const char16_t* text, int32_t length) { return MatchHouseNumber(text, length, 0); }

// The house-number page is no ResultView: it writes its entry field and
// hint itself, so the form's view stays on top and nothing is pushed.
void SearchEngine::AttachView(Page*) {}

// The ranges serve the page alone; a page closed without a match leaves
// none behind.
void SearchEngine::DetachView(Page*) { FreeHouseNumbers(); }

}  // namespace nav::search
