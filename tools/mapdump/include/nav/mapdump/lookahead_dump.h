// The restrictions the truck look-ahead finds from a link, without a route:
//   mapdump CARD --lookahead COL,ROW,0xWORD [--offset M]
// CARD is a card folder (or its map file); WORD is the link index with one
// direction bit (0x8000 from the start node, 0x4000 from the end node); M
// the metres left to the end of the link (0 when not given). One line per
// entry in list order, then the count:
//   entry n=<i> dist_m=<m> code=0x<hex> kind=<n> value=<v> link=<col>,<row>,0x<word> number=<k>
//   entries=<n>
// dist_m is the offset plus the entry's distance, kind the code's bits 0-3,
// value its limit (bits 16-29) as stored, number the place of the code
// among its link's restrictions. Exit 0; 1 when the card cannot be read or
// the link is not on it (a message on `err`, no lines); 2 for a usage
// error.
#pragma once

#include <cstdio>

namespace nav::mapdump {

// argv[1] is the card, argv[2] "--lookahead".
int RunLookAheadDump(int argc, char** argv, std::FILE* out, std::FILE* err);

}  // namespace nav::mapdump
