// The benchmark's generated grid town as an OpenStreetMap extract: LINES x
// LINES nodes about 89 m apart (700 gives some 980,000 links), every tenth
// street a trunk road and the others of the class MINOR ("secondary" or
// "residential"), each street cut into ways of at most 50 nodes as mappers
// split long roads. For mkcard's time and memory on a map of about a
// million links.
#pragma once

#include <string>

namespace nav::bench {

// False when the file cannot be written.
bool WriteGridOsm(const std::string& path, int lines = 700, const std::string& minor = "secondary");

}  // namespace nav::bench
