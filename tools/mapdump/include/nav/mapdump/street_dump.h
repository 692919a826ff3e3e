// The street table of a card as the street and house-number forms read it,
// one TAB-separated key=value line per item:
//   mapdump CARD --streets [TEXT] [--city NAME | --postcode CODE] [--region R]
//   mapdump CARD --housenumbers STREET [--city NAME] [--region R]
//   mapdump CARD --housenumber STREET NUMBER [--city NAME] [--region R]
// STREET is a name (every street whose name folds equal to it) or #INDEX;
// NAME takes every city whose name folds equal to it. Exit 0; 1 for no
// street, an unknown city or postcode, or a card without the table
// ("rebuild the card"); 2 for a usage error.
#pragma once

#include <cstdio>

namespace nav {
class MapDb;
}

namespace nav::mapdump {

// argv[2] is one of --streets, --housenumbers, --housenumber; db is open
// with its layers numbered for the map.
int RunStreetDump(MapDb* db, int argc, char** argv, std::FILE* out);

}  // namespace nav::mapdump
