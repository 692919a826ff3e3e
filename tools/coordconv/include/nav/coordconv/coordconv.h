// The coordconv command:
//
//   coordconv --from osgb   [--card CARD] [EASTING NORTHING]
//   coordconv --from osgb36 [--card CARD] [LAT LON]
//   coordconv --to local:LAT0,LON0 [--card CARD] [LAT LON]
//
// --from osgb prints "osgb36_lat= osgb36_lon= wgs84_lat= wgs84_lon="
// (degrees, 9 decimals); --from osgb36 the Helmert step alone,
// "wgs84_lat= wgs84_lon="; --to local "x_m= y_m=" (metres east and north
// of LAT0,LON0 in the transverse Mercator frame of the route planner,
// 3 decimals). --card adds "map_x= map_y=", the WGS84 position (the input
// for --to local) in map units of the card (a card folder or its map
// file). Without a position on the command line it reads one pair per
// line from the input and answers line by line; a bad line answers
// "error=<reason>" and makes the exit status 1.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace nav::coordconv {

// args without the program name. 0, 1 after a bad position, 2 for a bad
// command line or a card that does not open.
int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace nav::coordconv
