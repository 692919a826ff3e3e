// findpoi run in the test's process, cards built for it as mkcard builds
// them, and the measures the checks compare its answers with: shared by
// the findpoi tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/findpoi/find_poi.h"
#include "nav/test/key_value_lines.h"
#include "nav/test/run_command.h"

namespace nav::findpoi_run {

using Line = test::KeyValueLine;

struct Result {
    int rc = -1;
    std::vector<Line> lines;
    std::string text;
    std::string err;
};

inline Result FindPoi(const std::filesystem::path& card, std::vector<std::string> args) {
    args.insert(args.begin(), {"findpoi", card.string()});
    Result r;
    std::FILE* err = std::tmpfile();
    r.text = test::RunCommand(
        args, [&](int argc, char** argv, std::FILE* out) { return findpoi::RunFindPoi(argc, argv, out, err); },
        &r.rc);
    if (err) {
        std::rewind(err);
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, err)) > 0) r.err.append(buffer, n);
        std::fclose(err);
    }
    r.lines = test::KeyValueLines(r.text);
    return r;
}

// The row lines (rank=...) of an answer.
inline std::vector<Line> Rows(const std::vector<Line>& lines) {
    std::vector<Line> out;
    for (const Line& l : lines) {
        if (l.count("rank")) out.push_back(l);
    }
    return out;
}

inline std::filesystem::path RepositoryTexts() {
    const char* data = std::getenv("NAV_TEST_DATA");
    return std::filesystem::path(data ? data : "tests/data") / ".." / ".." / "tools" / "cardbuilder" / "texts";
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
    const std::filesystem::path t = RepositoryTexts();
    if (!cardbuilder::WriteStringArc(card / "tavrin" / "app" / "string.arc", {t / "en.txt", t / "fr.txt", t / "de.txt"},
                                     &error, cardbuilder::AddCardTexts)) {
        ADD_FAILURE() << error;
        return false;
    }
    return true;
}

// The answers of a batch: per query its lines and its exit code.
struct BatchAnswer {
    int rc = -1;
    std::vector<Line> lines;
};

// Runs the queries (each a list of options) through --batch on one open
// card; a test failure when the run itself fails.
inline std::vector<BatchAnswer> FindPoiBatch(const std::filesystem::path& card, const std::filesystem::path& file,
                                             const std::vector<std::vector<std::string>>& queries) {
    std::FILE* f = std::fopen(file.string().c_str(), "w");
    if (!f) {
        ADD_FAILURE() << file;
        return {};
    }
    for (const auto& q : queries) {
        std::string line;
        for (const std::string& a : q) line += (line.empty() ? "" : "\t") + a;
        std::fprintf(f, "%s\n", line.c_str());
    }
    std::fclose(f);
    const Result r = FindPoi(card, {"--batch", file.string()});
    EXPECT_EQ(r.rc, 0) << r.err;
    std::vector<BatchAnswer> out(1);
    for (const Line& l : r.lines) {
        if (l.count("query")) {
            out.back().rc = std::atoi(l.at("rc").c_str());
            out.emplace_back();
        } else {
            out.back().lines.push_back(l);
        }
    }
    out.pop_back();
    EXPECT_EQ(out.size(), queries.size()) << r.err;
    return out;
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
