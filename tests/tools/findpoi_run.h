// findpoi run in the test's process, cards built for it as mkcard builds
// them, and the measures the checks compare its answers with: shared by
// the findpoi tests.
#pragma once

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "nav/cardbuilder/osm_card.h"
#include "nav/findpoi/find_poi.h"
#include "tool_run.h"

namespace nav::findpoi_run {

using tool_run::Line;

using tool_run::BatchAnswer;
using tool_run::Result;

inline Result FindPoi(const std::filesystem::path& card, std::vector<std::string> args) {
    args.insert(args.begin(), {"findpoi", card.string()});
    return tool_run::Run([](int argc, char** argv, std::FILE* out,
                            std::FILE* err) { return findpoi::RunFindPoi(argc, argv, out, err); },
                         std::move(args));
}

// The row lines (rank=...) of an answer.
inline std::vector<Line> Rows(const std::vector<Line>& lines) {
    std::vector<Line> out;
    for (const Line& l : lines) {
        if (l.count("rank")) out.push_back(l);
    }
    return out;
}

// Builds the extract into a card folder as mkcard does, with the English,
// French and German texts (the category names); false with a test
// failure.
inline bool BuildPoiCard(const std::string& osm, const std::filesystem::path& card,
                         cardbuilder::OsmCardOptions options) {
    std::string error;
    cardbuilder::OsmBuildStats stats;
    if (!cardbuilder::BuildCardFromOsm(osm, card, options, &stats, &error)) {
        ADD_FAILURE() << error;
        return false;
    }
    return tool_run::WriteCardTexts(card);
}

// Runs the queries (each a list of options) through --batch on one open
// card; a test failure when the run itself fails.
inline std::vector<BatchAnswer> FindPoiBatch(const std::filesystem::path& card, const std::filesystem::path& file,
                                             const std::vector<std::vector<std::string>>& queries) {
    return tool_run::RunBatch([&](std::vector<std::string> args) { return FindPoi(card, std::move(args)); }, file,
                              queries);
}

// Metres between two points given in degrees (a local plane: good to a
// fraction of a metre over the few kilometres the checks span).
inline double Metres(double lat1, double lon1, double lat2, double lon2) {
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kEarth = 6371008.8;
    const double mid = (lat1 + lat2) * 0.5 * kPi / 180;
    const double dx = (lon2 - lon1) * kPi / 180 * kEarth * std::cos(mid);
    const double dy = (lat2 - lat1) * kPi / 180 * kEarth;
    return std::hypot(dx, dy);
}

// The point `metres` north of a point.
inline void North(double lat, double lon, double metres, double* outLat, double* outLon) {
    constexpr double kPi = 3.14159265358979323846;
    *outLat = lat + metres / 6371008.8 * 180 / kPi;
    *outLon = lon;
}

inline std::string LatLon(double lat, double lon) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f,%.6f", lat, lon);
    return buffer;
}

}  // namespace nav::findpoi_run
