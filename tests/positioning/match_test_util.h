// Fix positions for matcher tests at a latitude where one map unit east is
// a hair over one metre, so that whole-metre offsets east survive the
// frame's truncation exactly.
#pragma once

#include <cmath>

#include "nav/mapdb/geodesy.h"
#include "nav/positioning/match_types.h"

namespace nav::test {

inline double UnitLatitude() {
    static const double lat = [] {
        double lo = 20, hi = 30;
        for (int i = 0; i < 60; ++i) {
            const double mid = (lo + hi) / 2;
            MapPoint p;
            DegreesToMap(0.01, mid, &p);
            double m[4];
            MapToGrid(p, m);
            // The scale falls with the latitude; aim just above 1.0.
            if (m[0] > 1.00001) lo = mid; else hi = mid;
        }
        return lo;
    }();
    return lat;
}

// A fix eastM metres east of the base point (longitude 0.01 with the map
// origin at 0/0), the half unit keeping float rounding off the boundary.
inline MatchFix FixEast(int eastM, double speedMph, int course = 90, int second = 0) {
    MatchFix f;
    f.lonDeg = static_cast<float>(0.01 + (eastM + 0.5) * 1e-5);
    f.latDeg = static_cast<float>(UnitLatitude());
    f.course = course;
    f.speedMph = speedMph;
    f.valid = 1;
    f.time = MatchDateTime{2024, 6, 14, 8, static_cast<uint8_t>(second / 60 % 60), static_cast<uint8_t>(second % 60)};
    return f;
}

}  // namespace nav::test
