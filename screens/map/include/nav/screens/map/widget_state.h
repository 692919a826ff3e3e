// The map widget's part of the program's `state` line: the speed limit,
// the speeding state, the road text, the lane rows and the junction view.
#pragma once

#include <string>

namespace nav {

class NaviScreen;

// Appends ` limit=<kmh> speeding=<0|1|2> road="<text>" lanes=<rows>
// jv=<0..3> picture=<name|->` (each with a leading space). The road text
// is UTF-8 with `"` and `\` escaped by a backslash.
void AppendWidgetStateFields(const NaviScreen& screen, std::string& line);

}  // namespace nav
