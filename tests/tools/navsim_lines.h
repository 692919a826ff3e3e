// What navsim prints, read back: a line of key=value fields separated by
// spaces, positions as "lat,lon" texts, and the error output a run left
// beside its output file.
#pragma once

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace nav::navsim_lines {

// The value of the key in the line; empty when it has none.
inline std::string Field(const std::string& line, const std::string& key) {
    const std::string k = key + "=";
    size_t start = 0;
    if (line.rfind(k, 0) == 0) {
        start = k.size();
    } else {
        const size_t at = line.find(" " + k);
        if (at == std::string::npos) return {};
        start = at + 1 + k.size();
    }
    return line.substr(start, line.find(' ', start) - start);
}

inline std::vector<std::string> Lines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline bool ParseLatLon(const std::string& s, double* lat, double* lon) {
    return std::sscanf(s.c_str(), "%lf,%lf", lat, lon) == 2;
}

// Metres between two "lat,lon" texts, on a sphere; -1 when either is not
// a position.
inline double Metres(const std::string& a, const std::string& b) {
    double la1 = 0, lo1 = 0, la2 = 0, lo2 = 0;
    if (!ParseLatLon(a, &la1, &lo1) || !ParseLatLon(b, &la2, &lo2)) return -1;
    const double rad = M_PI / 180;
    const double h = std::pow(std::sin((la2 - la1) * rad / 2), 2) +
                     std::cos(la1 * rad) * std::cos(la2 * rad) * std::pow(std::sin((lo2 - lo1) * rad / 2), 2);
    return 2 * 6371000 * std::asin(std::sqrt(h));
}

// What the run whose output went to outFile wrote to its error output.
inline std::string ErrorOf(const std::filesystem::path& outFile) {
    std::ifstream in(outFile.string() + ".err");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace nav::navsim_lines
