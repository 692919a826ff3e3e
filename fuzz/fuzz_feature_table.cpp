// The feature table of type 0 over any section bytes: every feature's
// placements, names with second texts, link word, code and phone, and
// every entry. What the reader promises is checked as it comes: names
// within the longest length, second texts within the room given (the
// words past it untouched), codes within 16 and phones within 20 units,
// placement indexes below M.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "nav/search/feature_table.h"
#include "search_user_inputs.h"

namespace {

using nav::fuzz::Expect;
using nav::search::FeatureTable;

// Slot 140 in the numbering of a map of type 4.
constexpr uint32_t kFeatureTableSection = 25;
constexpr uint32_t kMostFeatures = 64;
// Room for the second text, in char16_t units, as passed to the table.
constexpr int kSecondRoom = 5;

// The second buffer has eight units but the table is told of five; the last three hold a marker
// that must survive the call. Both lengths start at -1, so a call that leaves either unset fails
// the checks, even when it answers -1.
void ReadName(FeatureTable& table, uint32_t a, int n) {
    std::array<char16_t, 256> name{};
    std::array<char16_t, kSecondRoom + 3> second{};
    for (size_t k = kSecondRoom; k < second.size(); ++k) second[k] = static_cast<char16_t>(nav::fuzz::kUntouched);
    int length = -1, secondLength = -1;
    const int got = table.GetName(a, n, &length, name.data(), &secondLength, second.data(), kSecondRoom);
    Expect(got == 1 || got == -1, "name answer");
    Expect(length >= 0 && length <= table.longestName(), "name longer than the longest");
    Expect(secondLength >= 0 && secondLength <= kSecondRoom, "second text past its room");
    for (size_t k = kSecondRoom; k < second.size(); ++k) {
        // The marker is narrowed to char16_t here exactly as when it was stored, otherwise the two
        // could differ.
        Expect(second[k] == static_cast<char16_t>(nav::fuzz::kUntouched), "second text wrote past its room");
    }
}

void ReadFeature(FeatureTable& table, uint32_t a) {
    const int c = table.GetPlacementCount(a);
    // This bound must hold before GetPlacements fills an array of just kMaxPlacements elements.
    Expect(c >= -1 && c <= FeatureTable::kMaxPlacements, "placement count");
    std::array<uint32_t, FeatureTable::kMaxPlacements> placements{};
    const int written = table.GetPlacements(a, placements.data());
    Expect(written == -1 || written == c, "placements against the count");
    // The loop runs one past the last placement: a count of 2 tries n = 0, 1 and 2, and a count of
    // 0 or -1 still tries n = 0. The answers for a placement that is not there are checked as
    // well.
    for (int n = 0; n <= std::max(c, 0); ++n) {
        const int64_t p = table.GetPlacementIndex(a, n);
        // The count is widened to 64 bits so that the signed answer, with its -1, compares
        // correctly.
        Expect(p == -1 || (p >= 0 && p < int64_t{table.placementCount()}), "placement past M");
        int language = 0;
        const int cls = table.GetPlacementTag(a, n, &language);
        Expect(cls == 255 || (cls >= 0 && cls <= 3), "placement class");
        ReadName(table, a, n);
    }
    uint16_t link = 0;
    uint8_t side = 0;
    // Link fits 14 bits and side two; they are checked only when the call answers 0.
    if (table.GetLinkWord(a, &link, &side) == 0) Expect(link < 0x4000 && side < 4, "link word");
    // One buffer serves both texts, so it needs the longer limit, the 20 units of a phone.
    std::array<char16_t, 20> text{};
    int length = -1;
    table.GetCode(a, &length, text.data());
    Expect(length >= 0 && length <= FeatureTable::kMaxCode, "code text longer than 16");
    table.GetPhone(a, &length, text.data());
    Expect(length >= 0 && length <= FeatureTable::kMaxPhone, "phone text longer than 20");
    (void)table.ReadCode(a);
    uint32_t group = 0, first = 0;
    // The group's first feature cannot come after the feature asked about.
    if (table.GetTileGroup(a, &group, &first) == 0) Expect(first <= a && group < table.groupCount(), "tile group");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const nav::fuzz::TextSectionInput in = nav::fuzz::DecodeTextSection({data, size});
    nav::fuzz::TextMap map;
    if (map.Open(in, kFeatureTableSection) != 0) return 0;
    FeatureTable table;
    if (table.Open(&map.db(), nullptr, 0) != 0) return 0;
    const uint32_t features = std::min<uint32_t>(table.featureCount(), kMostFeatures);
    for (uint32_t a = 0; a < features; ++a) ReadFeature(table, a);
    // The first index past the table; for an empty table this is the only feature read.
    ReadFeature(table, table.featureCount());
    const uint32_t entries = std::min<uint32_t>(table.placementCount(), kMostFeatures);
    // With 10 placements e runs to 10, one past the end; with 100 it stops at 64, still inside.
    // Unlike in ReadName the lengths start at 0, so an entry that sets nothing passes the check
    // below.
    for (uint32_t e = 0; e <= entries; ++e) {
        std::array<char16_t, 256> name{};
        std::array<char16_t, kSecondRoom> second{};
        int length = 0, language = 0, cls = 0, secondLength = 0;
        uint32_t feature = 0;
        int n = 0;
        table.GetEntry(e, &feature, &n, &cls);
        table.GetEntryName(e, &length, name.data(), &language, &cls, &secondLength, second.data(), kSecondRoom);
        Expect(length <= table.longestName() && secondLength <= kSecondRoom, "entry name lengths");
    }
    return 0;
}
