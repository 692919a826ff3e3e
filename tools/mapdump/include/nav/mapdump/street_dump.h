// The street table of a card as the street and house-number forms read it,
// one TAB-separated key=value line per item:
//   mapdump CARD --streets [TEXT] [--city NAME | --postcode CODE] [--region R]
//   mapdump CARD --housenumbers STREET [--city NAME] [--region R]
//   mapdump CARD --housenumber STREET NUMBER [--city NAME] [--region R]
// STREET is a name (every street whose name folds equal to it) or #INDEX;
// NAME takes every city whose name folds equal to it.
// --housenumber asks the search engine as the house-number form does: each
// street of that name becomes its chosen street in the region (and city),
// the first street-city or part row when it splits there, and NUMBER is
// matched on its links. One line, the best over the streets (exact before
// approximate, then the first street):
//   match=exact|approximate|none street=<index> link=<col>,<row>,0x<index>
//   percent=<p> side=<1|2|3> lat= lon= ranges=<the form's hint|->
// exact: in a range on one side (side 1 the link's second side, 2 its
// first); approximate: placed by the other side of the street or the
// nearest number (side 3); none: link and position left out. The engine
// names neither the range matched nor the nearest number, so the former
// range= and nearest= keys are gone. Exit 0; 1 for no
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
