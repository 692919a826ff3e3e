// Drives on small built cards: how often the matcher names the road really
// driven, and how long it strays onto a rival road.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <tuple>

#include "nav/cardbuilder/osm_card.h"
#include "nav/mapdb/geodesy.h"
#include "nav/matchlog/match_replay.h"
#include "nav/test/osm_scenario.h"
#include "nav/test/temp_dir.h"

namespace nav::test {
namespace {

const LonLat kBase{16.30, 48.20};
// Every scenario is driven with these noise seeds.
constexpr uint32_t kSeeds[] = {1, 2, 3, 4, 5, 6, 7, 8};

LonLat At(double eastM, double northM) { return Offset(kBase, eastM, northM); }

struct Outcome {
    int fixes = 0;
    int onTrue = 0;
    int maxRivalRun = 0;
    std::vector<matchlog::ReplayFix> replay;
    std::vector<TraceFix> trace;
};

class ScenarioTest : public ::testing::Test {
protected:
    // Builds the card, replays the drive and judges every fix.
    Outcome Run(const std::vector<OsmWay>& ways, const Drive& drive, const std::vector<LonLat>& rival = {}) {
        Outcome out;
        const auto osm = dir.WriteFile("roads.osm", OsmXml(ways));
        cardbuilder::OsmCardOptions options;
        std::string error;
        cardbuilder::OsmBuildStats stats;
        if (!cardbuilder::BuildCardFromOsm(osm.string(), dir / "card", options, &stats, &error)) {
            ADD_FAILURE() << error;
            return out;
        }
        card = std::make_unique<matchlog::MatchCard>();
        if (!card->Open(dir / "card", &error)) {
            ADD_FAILURE() << error;
            return out;
        }
        out.trace = MakeTrace(drive);
        const std::string log = TraceNmea(out.trace, drive);
        const std::vector<GpsFix> fixes = matchlog::ParseNmeaLog(std::vector<uint8_t>(log.begin(), log.end()));
        EXPECT_EQ(fixes.size(), out.trace.size());
        matchlog::MatchReplay replay(card->db(), card->startPoint());
        int rivalRun = 0;
        for (const GpsFix& f : fixes) {
            const matchlog::ReplayFix r = replay.Feed(f);
            if (std::getenv("NAV_MATCH_DUMP")) {
                std::printf("%s rtype=%d onTrue=%d", matchlog::FormatReplayLine(r).c_str(), MatchTypeCode(r.result.type),
                            r.position.matchType >= 1 && OnPath(r.result.link, drive.path));
                for (const ResultCandidate& c : r.result.candidates) std::printf(" [%04x %.1f %dm]", c.word, c.score, c.distanceM);
                std::printf("\n");
            }
            out.replay.push_back(r);
            // The first fix only starts the matcher: it is always reported
            // as it came (no history to match from), so it is not judged.
            if (out.replay.size() == 1) continue;
            ++out.fixes;
            const bool onRoad = r.position.matchType >= 1;
            const TraceFix& truth = out.trace[out.replay.size() - 1];
            if (onRoad && OnPath(r.result.link, drive.path) && TruthOnLink(r.result.link, truth.truth)) ++out.onTrue;
            if (onRoad && !rival.empty() && OnPath(r.result.link, rival) && !OnPath(r.result.link, drive.path)) {
                out.maxRivalRun = std::max(out.maxRivalRun, ++rivalRun);
            } else {
                rivalRun = 0;
            }
        }
        return out;
    }

    bool OnPath(const LinkRef& link, const std::vector<LonLat>& path) {
        const auto key = std::make_tuple(link.column, link.row, link.index(), &path);
        auto it = cache.find(key);
        if (it == cache.end()) it = cache.emplace(key, LinkOnPath(card->db(), link, path)).first;
        return it->second;
    }

    // The true position lies on the link (its direction aside): the link
    // really driven at this fix, not just some link of the route.
    bool TruthOnLink(const LinkRef& link, LonLat truth) {
        return DistanceToPath(truth, LinkPolylineDeg(card->db(), link)) <= 6.0;
    }

    void Report(const Outcome& o, const char* name) {
        std::printf("%s: %d of %d fixes on the true road, longest rival run %d\n", name, o.onTrue, o.fixes,
                    o.maxRivalRun);
        totalFixes += o.fixes;
        totalOnTrue += o.onTrue;
        // Every drive stays mostly right; the 95 % holds over all drives.
        EXPECT_GE(o.onTrue * 100, o.fixes * 85);
        EXPECT_LE(o.maxRivalRun, 2);
    }
    void ExpectShare() const {
        std::printf("all drives: %d of %d fixes on the true road\n", totalOnTrue, totalFixes);
        EXPECT_GE(totalOnTrue * 100, totalFixes * 95);
    }

    int totalFixes = 0;
    int totalOnTrue = 0;

    TempDir dir;
    std::unique_ptr<matchlog::MatchCard> card;
    std::map<std::tuple<int16_t, int16_t, uint16_t, const std::vector<LonLat>*>, bool> cache;
};

TEST_F(ScenarioTest, ParallelServiceRoadBesideAMainRoad) {
    const std::vector<LonLat> main = {At(0, 0), At(300, 0), At(1200, 0), At(1500, 0)};
    const std::vector<LonLat> service = {At(300, 0), At(320, 25), At(1180, 25), At(1200, 0)};
    for (uint32_t seed : kSeeds) {
        SCOPED_TRACE(seed);
        cache.clear();
        Drive d;
        d.path = main;
        d.speedMps = 14;
        d.seed = seed;
        const Outcome o = Run({{main, "primary"}, {service, "service"}}, d, service);
        ASSERT_GT(o.fixes, 100);
        Report(o, "parallel");
    }
    ExpectShare();
}

TEST_F(ScenarioTest, JunctionWithASharpTurn) {
    const LonLat j = At(600, 0);
    const std::vector<LonLat> a = {At(0, 0), j};
    const std::vector<LonLat> straight = {j, At(1200, 0)};
    const std::vector<LonLat> back = {j, At(600 - 433, -250)};  // a 150-degree turn
    for (uint32_t seed : kSeeds) {
        SCOPED_TRACE(seed);
        cache.clear();
        Drive d;
        d.path = {At(0, 0), j, At(600 - 433, -250)};
        d.speedMps = 10;
        d.seed = seed;
        const Outcome o = Run({{a, "primary"}, {straight, "primary"}, {back, "secondary"}}, d, straight);
        ASSERT_GT(o.fixes, 100);
        Report(o, "sharp turn");
    }
    ExpectShare();
}

// A turn off a street whose next junction lies one short block (48 m)
// further on, with a street turning the same way there. A fix placed past
// the first junction matches the street beyond it; after the turn the
// matcher takes the road it really is on, not the street a block over that
// the road ahead of its last match leads to.
TEST_F(ScenarioTest, TurnWithTheNextStreetOneShortBlockOn) {
    const LonLat j = At(300, 0), k = At(348, 0);
    const std::vector<LonLat> street = {At(0, 0), j, k, At(600, 0)};
    const std::vector<LonLat> turn = {j, At(300, -400)};
    const std::vector<LonLat> next = {k, At(348, -400)};
    for (uint32_t seed : kSeeds) {
        SCOPED_TRACE(seed);
        cache.clear();
        Drive d;
        d.path = {At(0, 0), j, At(300, -400)};
        d.speedMps = 10;
        d.noiseM = 11.3;  // 8 m east and north
        d.seed = seed;
        const Outcome o = Run({{street, "residential"}, {turn, "residential"}, {next, "residential"}}, d, next);
        ASSERT_GT(o.fixes, 50);
        Report(o, "next street");
    }
    ExpectShare();
}

TEST_F(ScenarioTest, StandStillWithDriftingFixes) {
    const std::vector<LonLat> main = {At(0, 0), At(400, 0), At(800, 0)};
    const std::vector<LonLat> side = {At(400, 0), At(400, 400)};
    Drive d;
    d.path = main;
    d.speedMps = 12;
    d.standAtM = 396;
    d.standSeconds = 60;
    for (uint32_t seed : kSeeds) {
    SCOPED_TRACE(seed);
    cache.clear();
    d.seed = seed;
    const Outcome o = Run({{main, "primary"}, {side, "residential"}}, d, side);
    ASSERT_GT(o.fixes, 100);
    Report(o, "stand-still");
    // While standing, the reported position stays near the stop.
    const LonLat stop = At(396, 0);
    for (size_t i = 0; i < o.trace.size(); ++i) {
        if (std::abs(o.trace[i].distanceAlongM - 396) > 1 || i == 0) continue;
        LonLat m;
        MapToDegrees(MapPoint{o.replay[i].position.x, o.replay[i].position.y}, &m.lon, &m.lat);
        EXPECT_LT(DistanceToPath(m, {stop, stop}), 30.0) << "fix " << i;
    }
    }
    ExpectShare();
}

}  // namespace
}  // namespace nav::test
