// The matching check on cards of the real extracts: drives along routes of
// the route search, 1 Hz fixes with 8 m of noise east and north, drawn
// anew every second or drifting slowly. The matched positions must lie
// within 15 m of the truth at least as often as the raw fixes (independent
// noise) or on at least 90 % of the fixes (drifting noise); no more than
// 1 % of them may be more than 30 m worse than their fix, and none worse
// by more than the snapping distance. The same on a dense town of short
// links and parallel streets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "nav/cardbuilder/osm_card.h"
#include "nav/matchlog/match_check.h"
#include "nav/positioning/match_params.h"
#include "nav/test/data_path.h"
#include "nav/test/real_extracts.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

using matchlog::MatchCheckSummary;

// The snapping distance, with a little for the rounding of map units and
// of the matcher's metric frame.
double SnapLimitM() { return MatchParams().idenDistTh + 3.0; }

// Builds a card from the OSM file and runs the matching check on it with
// both noises: matched positions lie within 15 m at least as often as the
// raw fixes (with drifting noise, on nine fixes in ten where asked), at
// most 1 % are more than 30 m worse than their fix, and none beyond the
// snapping distance.
void ExpectMatchingBetterThanRaw(const std::filesystem::path& osm, uint32_t seed, int minFixes,
                                 bool ninetyWhenDrifting) {
    test::TempDir dir;
    std::string error;
    cardbuilder::OsmCardOptions options;
    cardbuilder::OsmBuildStats stats;
    ASSERT_TRUE(cardbuilder::BuildCardFromOsm(osm, dir.path(), options, &stats, &error)) << error;
    matchlog::MatchCheck check;
    ASSERT_EQ(check.Open(dir.path().string()), "");
    for (const bool drifting : {false, true}) {
        matchlog::MatchCheckOptions o;
        o.drives = 12;
        o.seed = seed;
        o.noise = drifting ? drivesim::DriftingNoise() : drivesim::IndependentNoise();
        const MatchCheckSummary s = check.Run(o);
        SCOPED_TRACE(matchlog::FormatMatchCheck(s, drifting ? "drifting" : "independent") + "\n" +
                     matchlog::FormatMatchStrays(s));
        ASSERT_EQ(s.drives, o.drives);
        ASSERT_GT(s.fixes, minFixes);
        if (drifting && ninetyWhenDrifting) {
            EXPECT_GE(s.matchedNear * 10, s.fixes * 9);
        } else {
            EXPECT_GE(s.matchedNear, s.fixesNear);
        }
        EXPECT_LE(s.worse * 100, s.fixes);
        EXPECT_LE(s.worstExcessM, SnapLimitM());
    }
}

class MatchCheckOnExtract : public ::testing::TestWithParam<const char*> {};

TEST_P(MatchCheckOnExtract, MatchedPositionsAreBetterThanRawFixes) {
    ExpectMatchingBetterThanRaw(test::RealExtractPath(GetParam()), 20261214, 2000, true);
}

INSTANTIATE_TEST_SUITE_P(Extracts, MatchCheckOnExtract, ::testing::ValuesIn(test::kRealExtracts),
                         [](const auto& info) { return test::RealExtractTestName(info.param); });

// The drive generator's dense town (osm/dense_city.osm): blocks of 24 and
// 48 m, so that a street a block over lies within the snapping distance and
// many run 20 to 28 m apart, a dual carriageway, an underpass and a tunnel.
// A noisy fix placed past a junction and then a turn there used to leave
// the matcher following the road it thought it was on, onto the next
// street over, firmly matched 50 m and more from the truth until the
// snapping distance ran out.
TEST(MatchCheckOnDenseTown, MatchedPositionsAreBetterThanRawFixes) {
    ExpectMatchingBetterThanRaw(test::DataPath("osm/dense_city.osm"), 1, 1500, false);
}

}  // namespace
}  // namespace nav
