// Points of the small towns the label and sign tests build, in metres east
// and north of the town's corner at 48 N, 8 E.
#pragma once

namespace nav::test {

struct Node {
    double east;
    double north;
};

inline constexpr double kLat = 48.0, kLon = 8.0;

}  // namespace nav::test
