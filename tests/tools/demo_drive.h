// The drive the program tests ask for on the demonstration town's card:
// from the west end of the town to the north-east, with turns at
// junctions on the way and a destination on a side street.
#pragma once

#include <string>

namespace nav::test {

inline const std::string kFrom = "48.0052,7.9870";
inline const std::string kTo = "48.0250,8.0200";

}  // namespace nav::test
