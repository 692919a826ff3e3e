/*
 * Scores the map matcher on simulated drives whose true positions are known. Open readies the same
 * card for the matcher and for the route driver, and has to succeed before Run. Run sends each
 * noisy fix of a drive through a MatchReplay, measures both the raw fix and the matched position
 * against the truth, and adds the outcome to one summary, which the two format functions turn into
 * text.
 */
#include "nav/matchlog/match_check.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "nav/mapdb/geodesy.h"
#include "nav/matchlog/match_replay.h"

namespace nav::matchlog {

struct MatchCheck::Impl {
    MatchCard card;
    drivesim::RouteDriver driver;
};

MatchCheck::MatchCheck() : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
MatchCheck::~MatchCheck() = default;

drivesim::RouteDriver& MatchCheck::driver() { return impl_->driver; }

std::string MatchCheck::Open(const std::string& card) {
    std::string error;
    if (!impl_->card.Open(card, &error)) return error;
    return impl_->driver.Open(card);
}

MatchCheckSummary MatchCheck::Run(const MatchCheckOptions& options) {
    Impl& m = *impl_;
    MatchCheckSummary s;
    std::mt19937 rng(options.seed);
    for (int d = 0; d < options.drives; ++d) {
        drivesim::DrivePath path;
        // One generator runs on from drive to drive, so a path depends on the draws before it.
        // When no path is found the run ends early, and s.drives tells how many were made.
        if (!m.driver.RandomPath(&rng, options.minRouteM, options.maxRouteM, &path)) break;
        drivesim::FixOptions fo;
        fo.noise = options.noise;
        // Seed 1 gives the drives noise seeds 7919, 7920 and so on; unsigned arithmetic wraps for
        // large seeds, so the result stays repeatable.
        fo.seed = options.seed * 7919u + static_cast<uint32_t>(d);
        const std::vector<drivesim::DriveFix> drive = drivesim::DriveFixes(path, fo);
        // A fresh replay for each drive keeps the tracker's state at the end of one route out of
        // the next.
        MatchReplay replay(m.card.db(), m.card.startPoint());
        ++s.drives;
        for (size_t i = 0; i < drive.size(); ++i) {
            const drivesim::DriveFix& f = drive[i];
            const ReplayFix r = replay.Feed(f.fix);
            drivesim::GeoPos matched;
            MapToDegrees(MapPoint{r.position.x, r.position.y}, &matched.lon, &matched.lat);
            // Despite its name this is the raw fix, not the matcher's output; fromFixM is how far
            // the matcher moved it.
            const drivesim::GeoPos reported{f.fix.longitude, f.fix.latitude};
            const double fixM = f.errorM;
            const double matchedM = drivesim::MetresBetween(f.truth, matched);
            const double fromFixM = drivesim::MetresBetween(reported, matched);
            ++s.fixes;
            if (fixM <= kNearM) ++s.fixesNear;
            if (matchedM <= kNearM) ++s.matchedNear;
            auto t = std::find_if(s.types.begin(), s.types.end(),
                                  [&](const MatchTypeCount& c) { return c.type == r.result.type; });
            if (t == s.types.end()) t = s.types.insert(s.types.end(), MatchTypeCount{r.result.type});
            ++t->fixes;
            if (matchedM <= kNearM) ++t->near;
            if (matchedM > fixM + kWorseM) ++t->worse;
            s.worstExcessM = std::max(s.worstExcessM, matchedM - fixM);
            s.farthestFromFixM = std::max(s.farthestFromFixM, fromFixM);
            // With a fix 10 m off, a position 41 m off counts and one exactly 40 m off does not.
            if (matchedM > fixM + kWorseM) {
                ++s.worse;
                // The cap bounds only the list; s.worse goes on counting.
                if (s.strays.size() < 50)
                    s.strays.push_back({d, static_cast<int>(i), r.result.type, fixM, matchedM, fromFixM, f.truth,
                                        reported, matched});
            }
        }
    }
    return s;
}

std::string FormatMatchCheck(const MatchCheckSummary& s, const std::string& noiseName) {
    // No fixes gives 0 % instead of a division by zero.
    auto pct = [&](int n) { return s.fixes > 0 ? 100.0 * n / s.fixes : 0.0; };
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "noise=%s drives=%d fixes=%d fixes_within_%.0f=%.1f%% matched_within_%.0f=%.1f%% "
                  "worse_by_%.0f=%.2f%% worst_excess_m=%.1f farthest_from_fix_m=%.1f",
                  noiseName.c_str(), s.drives, s.fixes, kNearM, pct(s.fixesNear), kNearM, pct(s.matchedNear), kWorseM,
                  pct(s.worse), s.worstExcessM, s.farthestFromFixM);
    return buf;
}

std::string FormatMatchStrays(const MatchCheckSummary& s) {
    std::string out;
    char buf[256];
    for (const MatchStray& x : s.strays) {
        std::snprintf(buf, sizeof buf,
                      "drive %d fix %d type=%d truth=%.6f,%.6f fix=%.6f,%.6f matched=%.6f,%.6f fix_m=%.1f "
                      "matched_m=%.1f from_fix_m=%.1f\n",
                      x.drive, x.fix, x.type, x.truth.lat, x.truth.lon, x.reported.lat, x.reported.lon, x.matched.lat,
                      x.matched.lon, x.fixM, x.matchedM, x.fromFixM);
        out += buf;
    }
    for (const MatchTypeCount& t : s.types) {
        std::snprintf(buf, sizeof buf, "type=%d fixes=%d within_%.0f=%d worse_by_%.0f=%d\n", t.type, t.fixes, kNearM,
                      t.near, kWorseM, t.worse);
        out += buf;
    }
    return out;
}

}  // namespace nav::matchlog
