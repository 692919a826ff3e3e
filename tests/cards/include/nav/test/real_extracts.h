// The real OpenStreetMap extracts (data/osm) that the checks on real roads
// run on, as test parameters.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>

namespace nav::test {

inline constexpr const char* kRealExtracts[] = {"andorra.osm.pbf", "campo-grande.osm.pbf"};

// The extract's path, found from the test data folder (NAV_TEST_DATA).
inline std::string RealExtractPath(const std::string& file) {
    const char* root = std::getenv("NAV_TEST_DATA");
    return std::string(root ? root : "tests/data") + "/../../data/osm/" + file;
}

// A test name for the extract: "campo-grande.osm.pbf" gives "campogrande".
inline std::string RealExtractTestName(const std::string& file) {
    std::string name = file.substr(0, file.find('.'));
    name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
    return name;
}

}  // namespace nav::test
