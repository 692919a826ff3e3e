// The card's speed-camera and warning database as the camera warner reads
// it:
//   mapdump CARD --cameras
// warn.db is read from CARD/tavrin/db, else from the card's root; its
// warn.inf beside it gives the version. One line per loaded point in file
// order, then the summary:
//   camera lat=<%.5f> lon=<%.5f> type=<n> sub=<n> dir=<n> value=<v> unit=<n>
//   points=<n> low_bridges=<0|1> version=<text|->
// value is the limit or clearance height as stored (hundredths, trailing
// zeros left off). Exit 0; 1 when the card has no warn.db or it cannot be
// read (a message on `err`, no lines); 2 for a usage error.
#pragma once

#include <cstdio>

namespace nav::mapdump {

// argv[1] is the card, argv[2] "--cameras".
int RunCameraDump(int argc, char** argv, std::FILE* out, std::FILE* err);

}  // namespace nav::mapdump
