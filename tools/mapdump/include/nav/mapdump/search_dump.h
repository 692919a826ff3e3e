// The search sections of a card as the destination forms read them, one
// TAB-separated key=value line per item:
//   mapdump CARD --regions
//   mapdump CARD --cities [TEXT] [--region R]
//   mapdump CARD --postcodes [TEXT] [--region R]
// and the search's text handling without a card:
//   mapdump --text fold TEXT | compare A B [LANG_A LANG_B] | prefix TYPED NAME LANG
//                | keys TEXT | highlight TYPED NAME | abbrev INDEX TEXT
// TEXT is UTF-8; typed text counts its search letters. Exit 0; 1 for a
// card without these sections ("rebuild the card") or an unknown region;
// 2 for a usage error.
#pragma once

#include <cstdio>
#include <string>

namespace nav {
class MapDb;
}

namespace nav::mapdump {

// argv[2] is one of --regions, --cities, --postcodes; db is open with
// its layers numbered for the map.
int RunSearchDump(MapDb* db, int argc, char** argv, std::FILE* out);
// The positions of name that the typed letters mark, "1,2,3" ("-"
// none).
std::string MarkedPositions(const std::u16string& typed, const std::u16string& name);
// argv[1] is --text.
int RunTextDump(int argc, char** argv, std::FILE* out);

}  // namespace nav::mapdump
