// The entries of one guide of a card (feature type 2, 3, 5, 6 or 7) as
// the guide pages read them, one TAB-separated line per entry:
//   mapdump CARD --guide T [--near LAT,LON --radius M]
//   entry=<feature>  name=<first name>  lat=  lon=  words=0x<w>[,0x<w>...]
//   texts=<t1>|<t2>|...
// words are the entry's attribute words (the contacts' flag byte as one
// value); texts are the detail record's texts in record order (the
// amenity guide's in its first language), with "\", "|", TAB and line
// breaks escaped as \\, \|, \t and \n. With --near, the entries within M
// metres, nearest first. Exit 0; 1 for a card without that guide; 2 for a
// usage error.
#pragma once

#include <cstdio>

namespace nav {
class MapDb;
}

namespace nav::mapdump {

// argv[1] is the card, argv[2] "--guide"; db is open with its layers
// numbered for the map.
int RunGuideDump(MapDb* db, int argc, char** argv, std::FILE* out);

}  // namespace nav::mapdump
