// mapdump's road-matching commands:
//
//   mapdump MAP --near LAT,LON --radius M [--max N]
//     the links near the point as FindLinksNearPointAround finds them, in
//     its order: "link=<col>,<row>,0x<word> dist_m=<metres>" per line
//     (at most N, 10 by default).
//   mapdump MAP --ahead COL,ROW,0xWORD --point LAT,LON --radii FIRST,LAST --max-m M
//     "ahead=1" when the warning point lies on the road ahead of the link
//     (IsWarningPointAhead from the start of the link), else "ahead=0".
//
// MAP is a map file or a card folder holding tavrin/db/navimap.zfs.
#pragma once

#include <cstdio>

namespace nav {

// argv as main has it (argv[1] the map, argv[2] --near or --ahead); the
// answer goes to out, complaints to stderr. 0, 1 when the map cannot be
// read, 2 for a bad command line.
int RunMatchDump(int argc, char** argv, std::FILE* out = stdout);

}  // namespace nav
