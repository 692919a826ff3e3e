// Files of the test data folder: tests/data, or the folder NAV_TEST_DATA
// names.
#pragma once

#include <cstdlib>
#include <string>

namespace nav::test {

// The path of a file given relative to the test data folder.
inline std::string DataPath(const std::string& relative) {
    const char* root = std::getenv("NAV_TEST_DATA");
    return std::string(root ? root : "tests/data") + "/" + relative;
}

// The demonstration town's OpenStreetMap file.
inline std::string DemoPath() { return DataPath("../../demo/town.osm"); }

}  // namespace nav::test
