// How the card builder makes the number range of a link side: stretched
// over numbers the street lacks so that each number reads near its house,
// never over a number the street has elsewhere or past its highest.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "model/street_numbers.h"
#include "nav/search/house_numbers.h"

namespace nav::cardbuilder {
namespace {

TEST(StreetNumbers, RangesStretchOnlyOverNumbersTheStreetLacks) {
    struct Row {
        const char* what;
        std::vector<SideNumber> numbers;  // on the first side of a 100 m link
        std::set<uint32_t> street;
        uint32_t first, last;
        uint32_t number;  // read back at about
        int percent;
    } rows[] = {
        {"a lone house near the start, the street's next number far on", {{{5, 0}, 10}}, {5, 15}, 5, 13, 5, 16},
        {"the neighbours exist elsewhere: nothing to stretch over", {{{5, 0}, 90}}, {1, 3, 5, 7, 9}, 5, 5, 5, 50},
        {"never past the street's highest number", {{{9, 0}, 5}}, {1, 9}, 9, 3, 9, 20},
        {"two houses in the first third", {{{2, 0}, 10}, {{4, 0}, 30}}, {2, 4, 10}, 2, 8, 4, 40},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::array<std::vector<SideNumber>, 2> sides;
        sides[0] = r.numbers;
        size_t leftOver = 0;
        const auto link = LinkNumbersOf(sides, 100, &r.street, &leftOver);
        ASSERT_TRUE(link.has_value());
        ASSERT_EQ(1u, link->sets.size());
        const HouseRangeSpec& range = link->sets[0].firstSide;
        EXPECT_EQ(r.first, range.first);
        EXPECT_EQ(r.last, range.last);
        int position = -1;
        int32_t distance = 0;
        ASSERT_TRUE(search::LocateExact(r.number, range.parity, range.first, range.last, &position, &distance));
        EXPECT_EQ(r.percent, position);
        for (uint32_t n = std::min(range.first, range.last); n <= std::max(range.first, range.last); ++n) {
            const bool own = std::any_of(r.numbers.begin(), r.numbers.end(),
                                         [&](const SideNumber& s) { return s.item.number == n; });
            if (!own) {
                EXPECT_EQ(0u, r.street.count(n)) << n;
            }
        }
    }
}

}  // namespace
}  // namespace nav::cardbuilder
