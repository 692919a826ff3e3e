// The matching check: simulated drives along routes of a card (routes from
// the route search, one fix a second with seeded noise) replayed through
// the map matcher and the positioning thread's handling of each fix, and
// every reported position compared with where the vehicle was and with
// the raw fix.
//
// A matcher earns its keep when its positions lie near the truth at least
// as often as the raw fixes do, and it must never make a fix much worse:
// the share of positions more than kWorseM farther from the truth than
// their raw fix is what the check watches.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nav/drivesim/drive.h"

namespace nav::matchlog {

inline constexpr double kNearM = 15;   // a position "near the truth"
inline constexpr double kWorseM = 30;  // a position "much worse than its fix"

struct MatchCheckOptions {
    int drives = 10;
    uint32_t seed = 1;
    drivesim::Noise noise;
    double minRouteM = 2000;
    double maxRouteM = 6000;
};

// A position much worse than its fix.
struct MatchStray {
    int drive = 0;
    int fix = 0;         // 0-based within the drive
    int type = 0;        // the matcher's result type
    double fixM = 0;     // raw fix to the truth
    double matchedM = 0; // reported position to the truth
    double fromFixM = 0; // reported position to the raw fix
    drivesim::GeoPos truth, reported, matched;
};

// Positions of one result type.
struct MatchTypeCount {
    int type = 0;
    int fixes = 0;
    int near = 0;
    int worse = 0;
};

struct MatchCheckSummary {
    int drives = 0;
    int fixes = 0;
    int fixesNear = 0;     // raw fixes within kNearM of the truth
    int matchedNear = 0;   // reported positions within kNearM of the truth
    int worse = 0;         // reported positions more than kWorseM worse than their fix
    double worstExcessM = 0;  // the most a position was worse than its fix
    double farthestFromFixM = 0;
    std::vector<MatchStray> strays;  // the worse positions, at most 50
    std::vector<MatchTypeCount> types;  // by result type, in the order met
};

class MatchCheck final {
public:
    MatchCheck();
    ~MatchCheck();
    MatchCheck(const MatchCheck&) = delete;
    MatchCheck& operator=(const MatchCheck&) = delete;

    // CARD: a card folder or its navimap.zfs. Empty on success, else the
    // reason.
    std::string Open(const std::string& card);
    // The drives from the seed: the same card and options give the same
    // drives and results.
    MatchCheckSummary Run(const MatchCheckOptions& options);
    drivesim::RouteDriver& driver();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// "noise=independent drives=10 fixes=3012 fixes_within_15=70.1% matched_within_15=83.5%
//  worse_by_30=0.10% worst_excess_m=34.2"
std::string FormatMatchCheck(const MatchCheckSummary& s, const std::string& noiseName);
// One line per stray position, then one per result type.
std::string FormatMatchStrays(const MatchCheckSummary& s);

}  // namespace nav::matchlog
