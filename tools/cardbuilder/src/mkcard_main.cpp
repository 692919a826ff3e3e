// mkcard: builds storage cards for the navigation program.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "nav/cardbuilder/card_disk_writer.h"
#include "nav/cardbuilder/card_layout.h"
#include "nav/cardbuilder/image_archive_writer.h"
#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/picture_archive_writer.h"
#include "nav/cardbuilder/poi_set_writer.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/cardbuilder/text_countries.h"
#include "nav/cardbuilder/voice_sources.h"

namespace {

// Prints the whole help to out: stdout when help was asked for, stderr when a command line lacks
// something it needs. Fixed text alternates with sections returned by the card builder's
// functions, so the order of the calls is the order the user reads, and a new section has to go
// between the literals where it belongs. fputs gives percent signs in these texts no meaning,
// which a printf call would.
void PrintHelp(FILE* out) {
    std::fputs(
        "usage: mkcard [--region=R] [--country=CC] [--version=V] [--zone=Z] [--texts=...] [--voices=...]\n"
        "              [--tmc-country=CID=CC] [--tmc-service=CID,TABCD=CC,LTN] [--tmc-synth=CC,LTN]\n"
        "              [--images=DIR] [--poi-set=NAME:KEY=VALUE[|KEY=VALUE...]]... [--guide-sets]\n"
        "              [--demo-poi-sets]\n"
        "              [--quiet] INPUT CARD_DIR\n"
        "       mkcard layout [--version=V] [--region=R] [--texts=...] [--voices=...] [--images=DIR] CARD_DIR\n"
        "       mkcard voice OUT.arc [--voices=...]\n"
        "       mkcard pictures [--version-mark] campsite|amenity|club DIR OUT\n"
        "       mkcard disk [--serial=S] [--size-mib=N] IMAGE\n"
        "\n"
        "  INPUT CARD_DIR   builds a card from an OpenStreetMap extract (.osm XML,\n"
        "           .osm.bz2 or .osm.pbf): CARD_DIR/tavrin/db/navimap.zfs with the\n"
        "           road network and road geometry of all five levels and the map\n"
        "           header, and the other files of the card as 'layout' writes them.\n"
        "\n"
        "           Roads: highway=motorway, trunk, primary, secondary, tertiary\n"
        "           (and their _link ways), unclassified, residential, road,\n"
        "           living_street, service; route=ferry ways open to cars (boat\n"
        "           ferries, ferry bits 0x4000); car trains, route=shuttle_train or\n"
        "           a railway=* way with motor_vehicle=yes or motorcar=yes (rail\n"
        "           ferries, ferry bits 0x8000).\n"
        "           Level and importance follow the highway class: motorway and\n"
        "           trunk on level 0, primary 1, secondary 2, tertiary 3, the rest 4.\n"
        "           The route search stays on the upper levels away from its ends,\n"
        "           so links are promoted where a level's roads would not make one\n"
        "           network: each level's islands are joined to its main network\n"
        "           over the cheapest connections of lesser roads, both halves of a\n"
        "           dual carriageway (one-way, same name or ref, running the other\n"
        "           way within 35 m) share the more important level, and roads\n"
        "           closed to cars stay on level 4. The summary counts the links\n"
        "           promoted.\n"
        "           Road class 1 (motorway) to 7 (living street, service); a\n"
        "           maxspeed of 20 km/h or less makes a street class 7. Travel\n"
        "           speeds follow from the class; posted limits (maxspeed) are\n"
        "           written to the guidance layer (see Guidance below).\n"
        "           Also read: junction=roundabout; access and one-way for each\n"
        "           vehicle the card serves, the most specific tag that is set\n"
        "           winning (KEY:forward or KEY:backward before KEY at each step):\n"
        "           cars motorcar < motor_vehicle < vehicle < access; trucks hgv <\n"
        "           motor_vehicle < vehicle < access; caravans only where both a\n"
        "           car (as cars) and a motorhome (motorhome < motor_vehicle <\n"
        "           vehicle < access) may drive and caravan, else trailer, does not\n"
        "           say no. Values yes, designated, permissive, official: open; no,\n"
        "           agricultural, forestry: closed; private, destination, delivery,\n"
        "           customers: access only (the link is marked for all vehicles by\n"
        "           the car's reading, else by those that may use it); others fall\n"
        "           back on the less specific key. One-way: oneway:KEY for the keys\n"
        "           of the vehicle's chain (motorcar, motor_vehicle, vehicle; hgv;\n"
        "           motorhome; caravan, trailer), else oneway (yes, -1 or reverse,\n"
        "           no; motorways, roundabouts and junction=circular one-way unless\n"
        "           oneway=no). A link runs every way some vehicle may drive it; the\n"
        "           link code table gives the vehicles that may drive it less their\n"
        "           directions (kind 0) or closes it to them (kind 1), by cost mode:\n"
        "           cars 0-2, caravans 4, trucks 5, mode 3 (a heavy class without\n"
        "           an OSM key) only where all three may. Also maxheight, maxwidth,\n"
        "           maxlength, maxweight, maxaxleload, hazmat=no,\n"
        "           motor_vehicle:conditional and\n"
        "           access:conditional of the form 'no @ (Mo-Fr 07:00-19:00)', and\n"
        "           turn restrictions (no_* and only_*) with a via node; where the\n"
        "           from or to way runs on through the via node, the restriction\n"
        "           holds for the arms that make the turn it names.\n"
        "\n"
        "           Junction layout (what the turn instructions read): link kind 1\n"
        "           for junction=roundabout, 2 for other closed rings\n"
        "           (junction=circular); 3 for slip lanes (*_link ways other than\n"
        "           motorway_link that touch no motorway at either end); 6 for\n"
        "           one-way pieces of a dual carriageway of at most 60 m whose both\n"
        "           ends meet a carriageway of another divided road (inside a crossing\n"
        "           of divided roads); 8 for pieces of at most 60 m of another road\n"
        "           that join the two carriageways of one divided road (crossovers).\n"
        "           Bit set A holds the one-way carriageways of divided roads:\n"
        "           motorways, one-way trunk roads and both halves of a dual\n"
        "           carriageway; bit set B of the road network holds the same links\n"
        "           (the dual carriageways the speed-limit tables tell apart). The driving\n"
        "           side is left-hand when --country (else --region, else the\n"
        "           extract's country) is one of gb,\n"
        "           uk, ie, im, je, gg, mt, cy, au, nz, jp, in, za, hk, mo, sg, my,\n"
        "           th, id; right-hand otherwise.\n"
        "\n"
        "           Neutral values where OSM has nothing to say: other link kinds and\n"
        "           the geometry bit 0x08 stay 0; every link lies in time zone 0 (the map's\n"
        "           one zone) and has region value 0; bit sets D, E, G, H, table\n"
        "           P, link sequences and their tables are left out; no turn is\n"
        "           marked special; restrictions with a via way, 'except' lists and\n"
        "           vehicle-specific turn restrictions are skipped (counted in the\n"
        "           summary). The point indexes are a later layer: their sections\n"
        "           are empty.\n"
        "\n"
        "           Text layers (map header name form 1: one-byte codes):\n"
        "           Names: name (kind 0, usable in instructions), name:<lang> where\n"
        "           it differs (kind 1), ref and then int_ref split on ';' as road\n"
        "           numbers (a trailing N, E, S, W or O gives the direction code, else\n"
        "           the role north, east, south or west of the way in a route=road\n"
        "           relation with the same ref), junction:ref as the\n"
        "           exit number (kind 2) of the way's first link. Languages: en 0,\n"
        "           eu 1, ca 2, cs 3, da 4, nl 5, fi 6, fr 7, gl 8, de 9, hu 10, it 11,\n"
        "           no 12, pt 13, sk 14, es 15, sv 16, cy 17, pl 18, lt 19, lv 20,\n"
        "           et 21, ro 22, sl 23, Cyrillic 24; a plain name is neutral (0).\n"
        "           Equal name records are shared; no prefixes, suffixes, affixes,\n"
        "           labels or second name parts. The link reference is the way id\n"
        "           (-1 past 32 bits).\n"
        "           Character table: shared ASCII characters plus a code page per\n"
        "           language slot (more slots when one fills its 255 codes); a\n"
        "           character that does not fit is stored as '?' and counted. A\n"
        "           search row per region and row K for all, sharing one group of\n"
        "           every character used plus the fold's base letters (0-9, A-Z,\n"
        "           Greek and Cyrillic capitals) and ß, Æ, Œ, Ĳ (two codes through\n"
        "           the expansion table), search codes from the fold (0-9: 1-10,\n"
        "           A-Z: 11-36, Greek 37-61, Cyrillic 62-93, 0 for no letter), and\n"
        "           one token list: a one-code token for every code names use.\n"
        "           Search regions: one per country of the place table, in its\n"
        "           order (search region r is place-table region r); links, places\n"
        "           and postcodes belong to the region of their country (a link's\n"
        "           first side, else its second). An extract without a country\n"
        "           boundary takes the country its addresses name most, else\n"
        "           --country; with neither it has one region of country 0 named\n"
        "           after its largest place (the summary says so). A link's value\n"
        "           B is its region.\n"
        "           Cities (area table, mode 0): every named place of level 3 or 4;\n"
        "           each distinct text of its name and name:<lang> is an area entry\n"
        "           of its region whose reference is the city's number (place word\n"
        "           i: kind 0, city i's place). Region r's key is its country place.\n"
        "           Region lists in folded order, equal texts together, a name trie\n"
        "           per region and one for all: paths from a name's first letter\n"
        "           and from each later word's (attribute bit 15), cut after 12\n"
        "           codes.\n"
        "           Streets (street table, map type 4): per region every street\n"
        "           index of its names (records naming no street first, then region\n"
        "           by region the names of its links in folded order; a name in two\n"
        "           regions has a street in each) with the region's links of that\n"
        "           name, tiles ascending by row and column (the origin tile is the\n"
        "           lowest; the smallest tile coding that fits), links ascending in\n"
        "           each. A city's streets are those with a link side in it or in a\n"
        "           place below it, a postcode's those with a side carrying it or\n"
        "           an address of that postcode placed on them\n"
        "           (cities 0..C-1 as in the city table, postcodes C on by their\n"
        "           number over set 1 of all regions); a city's position is the link\n"
        "           of its own nearest its node or the centre of its area, a\n"
        "           postcode's the link of its postcode table. A street-name trie\n"
        "           per region as for cities, entries counted from the region's\n"
        "           first street. T is the most tiles of any street.\n"
        "           Addresses: nodes, and closed ways (buildings) at the centre of\n"
        "           their outline, with addr:housenumber and addr:street; each goes\n"
        "           to the nearest link within 200 m of a road whose name is its\n"
        "           addr:street (as tagged, else equal after folding), to the side it\n"
        "           stands on (the first is left of the link's direction). Those with\n"
        "           addr:place only, no number or no such road nearby are counted as\n"
        "           unplaced. addr:interpolation ways (odd, even, all; alphabetic and\n"
        "           others are skipped): every number of the kind between two of\n"
        "           their numbered nodes, at its share of the way, placed as an\n"
        "           address of the way's addr:street (else its end nodes'), so that\n"
        "           the links' ends split the way.\n"
        "           Numbers: \"12\" as it stands; one Latin letter (\"12a\", \"12 A\")\n"
        "           is the number with the upper-case letter as its mark; \"5-7\" gives\n"
        "           5 and 7; anything else (\"4bis\", other letters, \"27 c1\") its\n"
        "           leading number, counted as simplified; at most 16777215.\n"
        "           Ranges per link side: the plain numbers make one range (form 1)\n"
        "           in number set 0, odd or even when all its numbers are, else all,\n"
        "           from the smallest to the largest number, its first end the one\n"
        "           whose half of the numbers lies nearer the link's start; it\n"
        "           stretches at either end over numbers the street has nowhere (not\n"
        "           past the street's highest) as far as that brings each number\n"
        "           nearer its house, a reader spreading a range evenly. Lettered\n"
        "           numbers are single-number ranges (form 15, the letter at both\n"
        "           ends) in further sets, a first-side one paired with a\n"
        "           second-side one; at most 5 sets a link (set-kind bytes 0 to 4 and\n"
        "           flag bit 7 on streets with a link of several sets); the numbers\n"
        "           left over are counted.\n"
        "           Places: countries from boundary=administrative admin_level=2\n"
        "           (ISO3166-1 code), areas of admin_level 4 to 10 (assembled from\n"
        "           their relations; broken ones skipped and counted), place nodes\n"
        "           (city, town, village, hamlet: level 3; suburb, quarter,\n"
        "           neighbourhood, borough: level 4). Levels: 0 country, 1 admin 4,\n"
        "           2 admin 5-6, 3 admin 7-8, 4 admin 9-10. Each side of a link (the\n"
        "           first is left of its stored direction) gets the smallest area\n"
        "           holding a point 5 m from its middle, else the nearest place\n"
        "           node within 5 km, else the --country. Towns (level 3) are named\n"
        "           in addresses. Countries: numeric and dialling codes, mph in gb\n"
        "           and us, house number first in ca, fr, gb, ie, lu, mc, us, the\n"
        "           postcode after the town in ca, gb, ie, us.\n"
        "           Postcodes: a way's postal_code (else addr:postcode) holds for both\n"
        "           sides of its links; otherwise each side takes the postal_code\n"
        "           (else addr:postcode) of the smallest boundary=postal_code area\n"
        "           holding the side's point. Codes are printable ASCII of 1 to 32\n"
        "           characters (others are left out). Per region both sets hold\n"
        "           the codes of its link sides, addresses (addr:postcode) and\n"
        "           postcode areas in ascending order: numbers when all are digits\n"
        "           of one length (at most 9), two-part numbers when all are digits,\n"
        "           one separator ('-': flag bit 7, or a space) and digits, else\n"
        "           texts; flag bit 0 (shown in addresses). Set 0 places each code\n"
        "           at the middle of its addresses, else of its links, else of its\n"
        "           area; the link table gives it the nearest link carrying it (else\n"
        "           the region's nearest). The postcode layer gives each side of a\n"
        "           link its code's number over set 1 of all regions.\n"
        "           Guidance: maxspeed (:forward, :backward; 'none' = no limit) in\n"
        "           the country's unit, also the implicit values 'walk' (7 km/h) and\n"
        "           CC:urban, CC:rural, CC:trunk, CC:motorway of AT BE CH CZ DE DK ES\n"
        "           FR IT NL PL (DE:motorway none, DE:living_street 7, DE:bicycle_road\n"
        "           30) and GB:nsl_single 60, GB:nsl_dual 70, GB:motorway 70 mph;\n"
        "           maxspeed:conditional 'V @ (Mo-Fr HH:MM-HH:MM)'\n"
        "           as timed records (domains in the level's table K); lanes from\n"
        "           turn:lanes and lanes (:forward, :backward on two-way roads), arrow\n"
        "           slots through 0, left 1, right 2, slight_left 3, slight_right 4,\n"
        "           sharp_left 5, reverse 6, sharp_right 7, lane values 0, the lanes\n"
        "           leading onto the way's next link or, at its end, onto the arms\n"
        "           of the next junction that offers a choice (over up to 1 km of\n"
        "           links that only go on): each arrow onto the arm on its side of\n"
        "           the road straight on nearest its turn, unmarked lanes (none,\n"
        "           empty, merge_to_*) straight on and, as the outer lane, onto\n"
        "           arms no arrow shows, an arrow with no arm on its side onto the\n"
        "           arm nearest it; lanes without arrows onto every arm;\n"
        "           signposts where a way begins (junction:ref,\n"
        "           else on a ramp the ref of the motorway_junction node it leaves;\n"
        "           destination:ref, destination, destination:ref:to; each\n"
        "           destination:symbol airport, ferry or centre adds its word, which\n"
        "           the junction pictures draw as a pictogram) for every way arriving\n"
        "           there, in the language of the country the sign stands in;\n"
        "           forks where a link goes on into two or three near-straight links\n"
        "           of its tile (turn pairs, value-table bit 7); tunnel=yes,\n"
        "           building_passage, avalanche_protector and covered=yes mark the\n"
        "           link (0x20).\n"
        "           Junction views: a record for each signposted junction (a way with\n"
        "           junction:ref, destination or destination:ref begins there) with the\n"
        "           template EXIT_A_R/EXIT_A_L where the road leaves a motorway or trunk,\n"
        "           BIF_A_R/BIF_A_L where it forks into two such branches, else SON_A;\n"
        "           the folders tavrin/app/junction800 (800x480) and tavrin/app/junction\n"
        "           (480x272, or --junction-screen) hold per country cfg/GMS_<CC>.cfg.xml\n"
        "           with its pictures and per junction shape (kind, side, lane counts\n"
        "           from lanes) the schematic DAY.EU and NIGHT.EU pictures GJV_<code>.png\n"
        "           with the overlays GJV_<code>_L/_R.png. OSM gives no photographs: the\n"
        "           pictures are drawn. A junction without destination tags has no\n"
        "           signpost texts, so no view is shown there and the map stays.\n"
        "           TMC: TMC:cid_C:tabcd_T:LocationCode on a way or a relation of\n"
        "           type TMC with way members makes a road or segment (ref, name,\n"
        "           RoadLCD its road); on nodes, or a type=TMC relation of nodes (the\n"
        "           role its Direction), one point on all its nodes (NextLocationCode\n"
        "           the positive, PrevLocationCode the negative neighbour, Direction\n"
        "           positive, negative or both; its road: a tagged way through it,\n"
        "           else RoadLCD). Ways are cut at the points. A point's list 1 holds\n"
        "           the links driven from its positive neighbour to it, list 0 those\n"
        "           from the negative one (without the neighbour on the card: the\n"
        "           road's links arriving from that side, up to 2 km or the next\n"
        "           point). The table is the service (RDS country code << 6) | T of\n"
        "           the country id C (built in: 1 Albania, 6 Belgium, 7 Bosnia and\n"
        "           Herzegovina, 8 Bulgaria, 9 Croatia, 29 Libya, 46 Serbia, 58\n"
        "           Germany); lists of other ids are left out. The event texts\n"
        "           (English, French, German) come from tools/cardbuilder/tmc.\n"
        "           The auxiliary section is neutral (values 0).\n"
        "           Points of interest: an object (node, way or multipolygon) becomes a\n"
        "           point when one of its tags is in this table. Groups and categories:\n"
        "             1 Eating and drinking   amenity=restaurant, cafe, fast_food, bar,\n"
        "                                     pub, biergarten, ice_cream\n"
        "             2 Shops                 shop=supermarket, convenience, bakery,\n"
        "                                     butcher, clothes; every other shop=* value\n"
        "                                     under \"Other shops\" (but no and vacant)\n"
        "             3 Lodging               tourism=hotel, motel, guest_house, hostel,\n"
        "                                     camp_site, caravan_site, chalet, alpine_hut\n"
        "             4 Car and travel        amenity=fuel, charging_station, parking,\n"
        "                                     car_wash, car_rental, bus_station,\n"
        "                                     ferry_terminal; shop=car_repair;\n"
        "                                     aeroway=aerodrome\n"
        "             5 Money                 amenity=bank, atm, bureau_de_change\n"
        "             6 Health                amenity=pharmacy, hospital, clinic,\n"
        "                                     doctors, dentist (or healthcare=pharmacy,\n"
        "                                     hospital, clinic, doctor, dentist)\n"
        "             7 Public services       amenity=police, post_office, townhall,\n"
        "                                     library, school, kindergarten, university,\n"
        "                                     fire_station, courthouse, embassy,\n"
        "                                     place_of_worship\n"
        "             8 Sights and culture    tourism=museum, attraction, viewpoint,\n"
        "                                     artwork, zoo, theme_park, gallery,\n"
        "                                     information; amenity=theatre, cinema,\n"
        "                                     arts_centre; every historic=* value (but no)\n"
        "             9 Leisure               leisure=sports_centre, stadium,\n"
        "                                     swimming_pool, water_park, golf_course,\n"
        "                                     marina\n"
        "           An object with several of these tags takes the first that applies:\n"
        "             1. aeroway=aerodrome, and tourism lodging, museum, zoo, theme_park,\n"
        "                gallery (a hotel with a restaurant is a hotel);\n"
        "             2. amenity, then healthcare (a fuel station with a shop is a fuel\n"
        "                station);\n"
        "             3. leisure;\n"
        "             4. shop (a named value before \"Other shops\");\n"
        "             5. historic (a castle tagged as an attraction is a historic site);\n"
        "             6. tourism=viewpoint, artwork, attraction, information, which mark\n"
        "                more than they name.\n"
        "           Category names come in English, French and German.\n",
        out);
    // Each returned string is used within its own statement, so the pointer from c_str() stays
    // valid until fputs has returned. Keeping one in a pointer variable for a later statement
    // would not hold if the function returns a temporary.
    std::fputs(nav::cardbuilder::CampsiteGuideHelp().c_str(), out);
    std::fputs(nav::cardbuilder::OsmGuidesHelp().c_str(), out);
    std::fputs(nav::cardbuilder::WarnPointsHelp().c_str(), out);
    std::fputs(nav::cardbuilder::RoadRestrictionsHelp().c_str(), out);
    std::fputs(
        "           Point-of-interest sets (--poi-set=NAME:KEY=VALUE[|KEY=VALUE...],\n"
        "           repeatable): upidb/NAME.upi holds every object (node, way or\n"
        "           multipolygon, at the centre of its outline or area) with one of\n"
        "           the tags (VALUE * takes every value but no), and upidb/NAME.bmp\n"
        "           its 24x24 icon (colours from the name). NAME is a plain file name.\n"
        "           A point is named by its name, else brand, else operator (else it\n"
        "           has no name), in the first code page (language 0..24) that holds\n"
        "           every character of it (else 0, with '?' for what it lacks), at\n"
        "           most 63 characters; the name list is in name order and indexed\n"
        "           by the first letter of each word. Each point carries eight detail\n"
        "           texts (Windows-1252, '?' for other characters, at most 255 bytes\n"
        "           each): 1 addr:street and addr:housenumber, 2 addr:postcode,\n"
        "           3 addr:city, 4 phone (else contact:phone), 5 website (else\n"
        "           contact:website), 6 opening_hours, 7 operator, 8 email (else\n"
        "           contact:email). The set's tiles count from the lower left tile of\n"
        "           its own points; the summary prints the points of each set.\n"
        "\n",
        out);
    // The display tables are fetched from the card builder at run time, which is why the literal
    // text is split here: the part before ends the description of INPUT, the part after starts the
    // list of options.
    std::fputs(nav::cardbuilder::DisplayTypeTables().c_str(), out);
    // NAV_VOICES_DIR is joined to the literals around it at compile time, so it has to be defined
    // as a string literal. A variable or a path object in its place would not compile.
    std::fputs(
        "\n"
        "  --region=R   two-letter region of the map and the .inf files; the\n"
        "               application starts in miles and yards for gb and eu, in\n"
        "               miles and feet for na, metric otherwise. Without it the\n"
        "               region is the extract's country: the ISO3166-1 code of the\n"
        "               admin_level=2 boundary that holds most of its roads, else the\n"
        "               country its places, areas and addresses name most often\n"
        "               (country_code, is_in:country_code, ISO3166-2, addr:country),\n"
        "               else --country; na for the United States. Where none tells,\n"
        "               the map is metric (region xx) and its zone and .inf files\n"
        "               keep eu.\n"
        "  --country=CC country of places outside every country boundary\n"
        "               (default: the region when it names a country, else the\n"
        "               extract's country).\n"
        "  --tmc-country=CID=CC  the RDS country code of a location-list country id\n"
        "  --tmc-service=CID,TABCD=CC,LTN  the list CID,TABCD as service CC,LTN\n"
        "  --tmc-synth=CC,LTN  a TMC table (service CC,LTN) made from the motorways,\n"
        "               trunk and primary roads: a point at each junction of two\n"
        "               of them, at most 3 km apart, codes ascending along a road\n"
        "  --version=V  'version' line of the .inf files (1).\n"
        "  --program=FILE  the program build copied to tavrin/app/tavrin.exe (both\n"
        "               commands). Without it an existing program file is kept, else\n"
        "               a short text naming the card builder stands in for it; its\n"
        "               .inf companion carries the MD5 of whichever was written, so\n"
        "               a fresh card passes the program's data-file check.\n"
        "  --zone=Z     the map's time zone: 'auto' (from the region, given or\n"
        "               found: gb, ie, pt UTC; fi, ee, lv, lt, ro, bg, gr, ua, cy, md\n"
        "               UTC+2; us, na, ca by longitude with US daylight saving; eu\n"
        "               and the other countries of Central European Time UTC+1; all\n"
        "               with EU daylight saving unless said; any other region, and\n"
        "               xx, by longitude without daylight saving), or\n"
        "               MINUTES[,eu|us|none] east of UTC with a daylight-saving rule\n"
        "               (default eu).\n"
        "  --quiet      no progress line.\n"
        "  --junction-screen=WxH  size of the pictures in tavrin/app/junction\n"
        "               (480x272; 320x240 for the smallest screens).\n"
        "  --poi-set=NAME:KEY=VALUE[|KEY=VALUE...]  writes the point-of-interest\n"
        "               set upidb/NAME.upi of the objects with one of the tags, and\n"
        "               its icon NAME.bmp (see Point-of-interest sets above); e.g.\n"
        "               --poi-set=Fuel:amenity=fuel. Repeatable, one set each.\n"
        "  --guide-sets the club's two guide sets in upidb, written as --poi-set\n"
        "               writes a set: Brisel_EU of every tourism=camp_site and\n"
        "               caravan_site object of the extract, Halvek_UK of those in\n"
        "               the United Kingdom (inside its boundary where the extract\n"
        "               holds it, else all when the extract is of that country;\n"
        "               elsewhere the set is empty), each with its own icon.\n"
        "  --demo-poi-sets  writes the demo's point-of-interest sets to upidb on\n"
        "               the card: the user set Campsites of the extract's\n"
        "               tourism=camp_site and caravan_site objects (as --poi-set)\n"
        "               and the guide sets (as --guide-sets).\n"
        "  --texts=A.txt[,B.txt...]  writes tavrin/app/string.arc from these text\n"
        "               sources (one language each, in this order; see\n"
        "               tools/cardbuilder/texts) instead of an empty placeholder.\n"
        "  --images=DIR the pictures of the image archives app/bitmap.arc and\n"
        "               app/bitmap.800.arc and of the start-up pictures\n"
        "               db/logo/logo.jpg and logo.800.jpg (both commands write them):\n"
        "               DIR/sets.txt lists the sets and frames, DIR/480 and DIR/800\n"
        "               hold each layout's PNG pictures (default: the builder's own\n"
        "               tools/cardbuilder/images). A bad picture is an error naming\n"
        "               it, and then no archive is written.\n"
        "  --voices=LIST  the voices of tavrin/app/voice.arc, one per language in\n"
        "               this order: names of prompt sources in " NAV_VOICES_DIR "\n"
        "               (en, fr) or paths of other sources; 'none' keeps the empty\n"
        "               placeholder. Default: en,fr for a card from INPUT, none for\n"
        "               'layout'. The prompts are spoken by espeak-ng (a missing\n"
        "               espeak-ng voice is an error and nothing is written),\n"
        "               resampled to 16000 Hz and stored as Speex wideband frames;\n"
        "               the same espeak-ng version gives the same bytes.\n"
        "\n"
        "  voice    writes the voice archive alone to OUT.arc (default voices en,fr).\n"
        "\n"
        "  pictures writes a guide picture archive to OUT from the JPEG files of\n"
        "           DIR (every *.jpg, the extension in any case; other files are\n"
        "           left out): campsite for app/qumarimg.arc (16-byte entries, keys\n"
        "           of at most 12 bytes), amenity for app/prumimg.arc and club for\n"
        "           app/tesmoimg.arc (260-byte entries, keys of at most 255 bytes).\n"
        "           The key of a campsite or amenity picture is its file name less\n"
        "           .jpg, the record's picture key as the detail page looks it up\n"
        "           (an amenity key's '/' is looked up as '.', so AB/12 is the file\n"
        "           AB.12.jpg); a club site's key is the whole file name, the site's\n"
        "           name with .jpg (letter case is ignored). The index is sorted by\n"
        "           the archive's comparison, the pictures follow in name order.\n"
        "           --version-mark writes the version word 1 before the count (an\n"
        "           archive of one picture always has it). Keys that the archive\n"
        "           cannot tell apart, a key too long or a file that is not a JPEG\n"
        "           stream are errors, and nothing is written.\n"
        "           A card from INPUT gets app/qumarimg.arc of drawn pictures for\n"
        "           its campsite guide (see Campsite guide above).\n"
        "\n"
        "  disk     writes IMAGE, the storage card as the PC sees the whole disk\n"
        "           for the updater: a master boot record with four primary\n"
        "           partitions (1 MiB each from 1 MiB, the fourth to the disk's end)\n"
        "           and the device-information sector at sector 1 and at the last\n"
        "           sector but one, with the serial S (1 to 8 printable characters,\n"
        "           TAVRIN01) at bytes 24-31. N MiB (8, at least 5), sparse.\n"
        "\n"
        "  layout   creates CARD_DIR/tavrin/{app,db,save,log} with the files the\n"
        "           program needs to accept the card:\n",
        out);
    // The list of files is taken from the same table the card builder offers as its required
    // files, so the help needs no second list to keep in step. Each line shows whether the file
    // has an .inf companion and whether it is an empty placeholder.
    for (const auto& f : nav::cardbuilder::RequiredCardFiles()) {
        std::fprintf(out, "             tavrin/%s%s%s\n", f.path, f.withInf ? " (+ .inf)" : "",
                     f.placeholder ? "  [empty placeholder]" : "");
    }
    std::fputs(
        "           Files marked as placeholders are empty for now; their real\n"
        "           contents come from later builder commands. Existing files are\n"
        "           kept; each .inf companion is rewritten with the version, the\n"
        "           MD5 of the file's bytes and the region.\n"
        "\n"
        "CARD_DIR is a storage root: place it directly in the folder that stands\n"
        "for the device root (e.g. DEVICE/Storage Card).\n",
        out);
}

// "--texts=a.txt,b.txt": the text sources of the card's string.arc, one
// language each, in the archive's language order.
bool ParseTexts(const std::string& arg, std::vector<std::filesystem::path>* out) {
    // 8 is the length of "--texts=", so the caller has to have matched that prefix first, as
    // TakeCardOption does. The paths are appended to out, so a second --texts adds its files after
    // those of the first.
    std::string list = arg.substr(8);
    size_t start = 0;
    // The test allows start to equal the size so that a trailing comma is noticed: for "a.txt,"
    // the comma is at 5, start becomes 6, which is the size, and the item found there is empty.
    while (start <= list.size()) {
        const size_t comma = list.find(',', start);
        const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // An empty item fails the whole list, be it from an empty option, a doubled comma or a
        // trailing one. Items before it are already in out then, so a caller must not use out
        // after false.
        if (item.empty()) return false;
        out->push_back(item);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return !out->empty();
}

// Writes the text archive before the layout, so its .inf digest is right.
// The names of the point categories come from the card builder's table.
bool WriteTexts(const std::string& cardDir, const std::vector<std::filesystem::path>& texts) {
    // Without sources this counts as success and string.arc is not touched, which leaves the file
    // to the layout step.
    if (texts.empty()) return true;
    const std::filesystem::path arc = std::filesystem::path(cardDir) / "tavrin" / "app" / "string.arc";
    std::error_code ec;
    // The error_code form is used so that a folder that cannot be made does not throw. The code is
    // not looked at: whether the archive could be written decides the result.
    std::filesystem::create_directories(arc.parent_path(), ec);
    std::string error;
    // AddCardTexts is handed over as a function for the writer to use, which is how the card
    // builder's own category names join the texts read from the source files.
    if (!nav::cardbuilder::WriteStringArc(arc, texts, &error, nav::cardbuilder::AddCardTexts)) {
        std::fprintf(stderr, "mkcard: %s\n", error.c_str());
        return false;
    }
    return true;
}

// "--voices=en,fr": prompt source names (files of the voices folder) or
// paths; "none" for no voices.
bool ParseVoices(const std::string& arg, std::vector<std::filesystem::path>* out) {
    // Cleared first, so the option replaces the default voices instead of adding to them, and of
    // several --voices the last one counts. ParseTexts works the other way and appends.
    out->clear();
    const std::string list = arg.substr(arg.find('=') + 1);
    // An empty list with true means that no voices are wanted. The callers treat it differently:
    // WriteCardVoices has nothing to do and succeeds, while the voice command refuses it because
    // it would have no archive to write.
    if (list == "none") return true;
    // start is at most one past the last comma, so it never exceeds the size and substr cannot
    // throw. For "en," the second pass starts at 3, the size, gets an empty item and returns
    // false.
    size_t start = 0;
    while (true) {
        const size_t comma = list.find(',', start);
        const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (item.empty()) return false;
        // A slash or a dot marks a path, anything else is the name of a supplied source: "en"
        // becomes en.txt in NAV_VOICES_DIR, while "my.txt" and "./de" are taken as they stand. A
        // source in the current folder whose name has no dot therefore needs "./" before it.
        if (item.find('/') != std::string::npos || item.find('.') != std::string::npos) {
            out->push_back(item);
        } else {
            out->push_back(std::filesystem::path(NAV_VOICES_DIR) / (item + ".txt"));
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return true;
}

// Goes through ParseVoices so that the default names turn into paths by the same rule as names
// given by the user: en.txt and fr.txt in NAV_VOICES_DIR, in that order. The result is not checked
// because this fixed list has no empty item.
std::vector<std::filesystem::path> DefaultVoices() {
    std::vector<std::filesystem::path> v;
    ParseVoices("--voices=en,fr", &v);
    return v;
}

// Speaks the prompt sources into a voice archive; nothing is written when
// anything fails.
bool WriteVoices(const std::filesystem::path& arc, const std::vector<std::filesystem::path>& sources,
                 bool quiet) {
    // One entry per path in the order given, and that order becomes the order of the voices in the
    // archive. The vector has its full size from the start, so voices[i] belongs to sources[i].
    std::vector<nav::cardbuilder::VoiceSource> voices(sources.size());
    std::string error;
    // All sources are read before any speech is made, so a mistake in the last file is reported
    // without speaking the ones before it.
    for (size_t i = 0; i < sources.size(); ++i) {
        if (!nav::cardbuilder::LoadVoiceSource(sources[i], &voices[i], &error)) {
            std::fprintf(stderr, "mkcard: %s\n", error.c_str());
            return false;
        }
    }
    nav::cardbuilder::VoiceArcContent content;
    if (!nav::cardbuilder::BuildVoiceContent(voices, &content, &error)) {
        std::fprintf(stderr, "mkcard: %s\n", error.c_str());
        return false;
    }
    // The folder is made only now, so a bad source or a failure to speak leaves no new folder
    // behind. For a bare file name such as OUT.arc the parent path is empty and making it fails;
    // that error is passed over on purpose of the write that follows, which then goes to the
    // current folder.
    std::error_code ec;
    std::filesystem::create_directories(arc.parent_path(), ec);
    if (!nav::cardbuilder::WriteVoiceArc(arc, content, &error)) {
        std::fprintf(stderr, "mkcard: %s\n", error.c_str());
        return false;
    }
    if (!quiet) {
        // Prompts are counted per voice and added up, while segments belong to the archive as a
        // whole. Two prompts of a voice with the same single text count as 2 prompts and 1
        // segment.
        size_t prompts = 0;
        for (const auto& v : content.voices) prompts += v.prompts.size();
        std::fprintf(stderr, "mkcard: voice.arc: %zu voices, %zu prompts, %zu segments (espeak-ng %s)\n",
                     content.voices.size(), prompts, content.segments.size(),
                     nav::cardbuilder::EspeakVersion().c_str());
    }
    return true;
}

// Puts the voices where the program's card layout has them, tavrin/app/voice.arc. An empty list is
// a success that leaves the file alone; this is the case for 'layout' without --voices and for
// --voices=none.
bool WriteCardVoices(const std::string& cardDir, const std::vector<std::filesystem::path>& sources, bool quiet) {
    if (sources.empty()) return true;
    return WriteVoices(std::filesystem::path(cardDir) / "tavrin" / "app" / "voice.arc", sources, quiet);
}

// The voice command: it reads its own arguments and hands over to WriteVoices without any card
// folder. It returns 2 for a wrong command line and 1 when the archive could not be made, the same
// codes the other commands use. The loop starts at 2 because argv[1] is the command's own name.
int Voice(int argc, char** argv) {
    std::string out;
    // The defaults stand until a --voices option replaces them, since ParseVoices clears the list
    // before filling it.
    std::vector<std::filesystem::path> voices = DefaultVoices();
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        // rfind with position 0 can match only at the very start, so comparing with 0 is a test
        // for the prefix that does not search the rest of the argument.
        if (a.rfind("--voices=", 0) == 0) {
            if (!ParseVoices(a, &voices)) {
                std::fprintf(stderr, "mkcard: bad voice list '%s'\n", a.c_str());
                return 2;
            }
        } else if (out.empty() && a.rfind("--", 0) != 0) {
            // Taken only while out is still empty, so a second plain argument falls through to the
            // error below instead of quietly replacing the first.
            out = a;
        } else {
            std::fprintf(stderr, "mkcard: unexpected argument '%s'\n", a.c_str());
            return 2;
        }
    }
    // --voices=none leaves the list empty. For a card that is a valid choice, but here the archive
    // is all there is to write, so it ends with the help and code 2.
    if (out.empty() || voices.empty()) {
        PrintHelp(stderr);
        return 2;
    }
    return WriteVoices(out, voices, true) ? 0 : 1;
}

// mkcard disk [--serial=S] [--size-mib=N] IMAGE
int Disk(int argc, char** argv) {
    // The options start with the defaults of CardDiskOptions, and the arguments overwrite only
    // what they name. The serial and the size are handed on without a check of their range; what
    // WriteCardDisk rejects comes back as its message and exit code 1.
    nav::cardbuilder::CardDiskOptions options;
    std::string image;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--serial=", 0) == 0) {
            options.serial = a.substr(9);
        } else if (a.rfind("--size-mib=", 0) == 0) {
            // 11 is the length of "--size-mib=", so the number is read from the text behind the
            // equals sign. strtoull sets end to the first character it did not use, which the next
            // test needs.
            char* end = nullptr;
            const unsigned long long v = std::strtoull(a.c_str() + 11, &end, 10);
            // Both halves are needed: end at the start means there was no number at all, as in
            // "--size-mib=", and a character left over means text behind it, as in "8MB", where
            // end points to the M.
            if (end == a.c_str() + 11 || *end != '\0') {
                std::fprintf(stderr, "mkcard: bad size '%s'\n", a.c_str());
                return 2;
            }
            options.sizeMiB = v;
        } else if (a.rfind("--", 0) == 0 || !image.empty()) {
            // Reached for an unknown option and also for a second image name, because one run
            // writes a single image.
            std::fprintf(stderr, "mkcard: unexpected argument '%s'\n", a.c_str());
            return 2;
        } else {
            image = a;
        }
    }
    if (image.empty()) {
        PrintHelp(stderr);
        return 2;
    }
    std::string error;
    if (!nav::cardbuilder::WriteCardDisk(image, options, &error)) {
        std::fprintf(stderr, "mkcard: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// mkcard pictures [--version-mark] KIND DIR OUT
int Pictures(int argc, char** argv) {
    // The pictures command gathers its plain arguments in order and gives them their meaning
    // afterwards: args[0] is the kind of archive, args[1] the folder read and args[2] the file
    // written. --version-mark may stand anywhere among them.
    bool versionMark = false;
    std::vector<std::string> args;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--version-mark") {
            versionMark = true;
        } else if (a.rfind("--", 0) == 0 || args.size() == 3) {
            // A fourth plain argument is refused here, so args never holds more than three; too
            // few are caught after the loop.
            std::fprintf(stderr, "mkcard: unexpected argument '%s'\n", a.c_str());
            return 2;
        } else {
            args.push_back(a);
        }
    }
    nav::cardbuilder::PictureArchiveForm form{};
    // The size is tested first, and the || then keeps args[0] from being read when there are no
    // arguments. form has its real value only once ParsePictureArchiveForm has accepted the kind.
    if (args.size() != 3 || !nav::cardbuilder::ParsePictureArchiveForm(args[0], &form)) {
        PrintHelp(stderr);
        return 2;
    }
    std::vector<nav::cardbuilder::PictureArchiveKey> keys;
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<uint8_t> bytes;
    std::string error;
    // Read, encode and write run in this order, and the first failure skips the rest and leaves
    // its message in error. The archive is complete in bytes before the output file is touched, so
    // a bad picture or key leaves an existing output as it was.
    if (!nav::cardbuilder::ReadPictureFolder(form, args[1], &keys, &pictures, &error) ||
        !nav::cardbuilder::EncodePictureArchive(form, keys, pictures, versionMark, &bytes, &error) ||
        !nav::cardbuilder::WriteFileWhole(args[2], bytes, &error)) {
        std::fprintf(stderr, "mkcard: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

#ifndef NAV_CARD_IMAGES_DIR
// Used when the build does not name the picture folder. It is a relative path, so it is looked up
// from the folder mkcard is started in; --images overrides it in both cases.
#define NAV_CARD_IMAGES_DIR "images"
#endif

// Image archives and start-up pictures, before the layout writes the
// .inf companions of the archives.
bool WriteImages(const std::string& cardDir, const std::string& imagesDir) {
    std::string error;
    // Takes the source folder first and the card folder second. Both are plain strings, so
    // swapping them would still compile.
    if (!nav::cardbuilder::WriteCardImages(imagesDir, cardDir, &error)) {
        std::fprintf(stderr, "mkcard: %s\n", error.c_str());
        return false;
    }
    return true;
}

// What a layout and a build both write beside the map: the texts, the
// pictures and the voices, with the options that choose them.
struct CardFiles {
    // The pictures have a default folder and are written for each card, whereas an empty texts or
    // voices list means that nothing is written for it. A layout keeps voices empty unless told
    // otherwise; a build from an extract fills in the default voices before it reads its
    // arguments.
    std::string imagesDir = NAV_CARD_IMAGES_DIR;
    std::vector<std::filesystem::path> texts;
    std::vector<std::filesystem::path> voices;
};

// What became of an argument: kOther leaves it to the caller's own options, kTaken means it is
// stored and the caller goes on to the next one, and kBad makes the caller return 2 without a
// further message.
enum class CardOption { kOther, kTaken, kBad };

// The options a layout and a build share: the card files and the .inf
// lines. kBad once its message is printed.
template <class Options>
CardOption TakeCardOption(const std::string& a, Options* options, CardFiles* files) {
    // A template because the layout and the build pass different option structs; either has to
    // have version, program and region members that take a string. The numbers in the substr calls
    // below are the lengths of the prefixes just matched, so a renamed option needs its number
    // changed too.
    if (a.rfind("--voices=", 0) == 0) {
        if (!ParseVoices(a, &files->voices)) {
            std::fprintf(stderr, "mkcard: bad voice list '%s'\n", a.c_str());
            return CardOption::kBad;
        }
    } else if (a.rfind("--images=", 0) == 0) {
        files->imagesDir = a.substr(9);
    } else if (a.rfind("--version=", 0) == 0) {
        options->version = a.substr(10);
    } else if (a.rfind("--program=", 0) == 0 && a.size() > 10) {
        // An empty "--program=" fails the length test, ends up as kOther and is then refused by
        // the caller as an argument it does not know, so the path stored here is never empty.
        options->program = a.substr(10);
    } else if (a.rfind("--region=", 0) == 0) {
        // Stored as it stands, with no check that the region is known. BuildFromOsm later asks
        // whether it names a country and uses it as such only then.
        options->region = a.substr(9);
    } else if (a.rfind("--texts=", 0) == 0) {
        // Repeated --texts options add up, since ParseTexts appends. After a bad list the entries
        // already added do no harm because the caller ends the run.
        if (!ParseTexts(a, &files->texts)) {
            std::fprintf(stderr, "mkcard: bad text list '%s'\n", a.c_str());
            return CardOption::kBad;
        }
    } else {
        return CardOption::kOther;
    }
    return CardOption::kTaken;
}

// Writes the archives a card needs beside its map. The && chain stops at the first failure, whose
// message has been printed by then, so callers only return 1. Voices come last, so a problem with
// the texts or pictures is found before any prompt is spoken. Both callers run this before the
// step that writes the .inf companions, which carry the MD5 of the archives' bytes.
bool WriteCardFiles(const std::string& cardDir, const CardFiles& files, bool quiet) {
    return WriteTexts(cardDir, files.texts) && WriteImages(cardDir, files.imagesDir) &&
           WriteCardVoices(cardDir, files.voices, quiet);
}

// The layout command: shared options first, then --help and the one card folder. It makes a card
// without a map, in two steps whose order matters: first the archives, then LayoutCard, which
// keeps the files it finds and supplies what is still lacking.
int Layout(int argc, char** argv) {
    nav::cardbuilder::LayoutOptions options;
    std::string cardDir;
    CardFiles files;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        // The shared options are offered each argument first; only what they do not know reaches
        // the tests below. A card folder whose name starts with "--" would be taken for an option
        // and refused.
        const CardOption taken = TakeCardOption(a, &options, &files);
        if (taken == CardOption::kBad) return 2;
        if (taken == CardOption::kTaken) continue;
        // Acted on as soon as it is reached, so arguments after it are not looked at, while a
        // mistake before it has already ended the run with code 2.
        if (a == "--help") {
            PrintHelp(stdout);
            return 0;
        } else if (cardDir.empty() && a.rfind("--", 0) != 0) {
            cardDir = a;
        } else {
            std::fprintf(stderr, "mkcard: unexpected argument '%s'\n", a.c_str());
            return 2;
        }
    }
    if (cardDir.empty()) {
        PrintHelp(stderr);
        return 2;
    }
    // Quiet is always true here, so a layout prints no voice summary, only errors.
    if (!WriteCardFiles(cardDir, files, true)) return 1;
    std::string error;
    // Has to follow the archives: run earlier, it would put placeholders in their place and give
    // the .inf companions the MD5 of those instead of the final bytes.
    if (!nav::cardbuilder::LayoutCard(cardDir, options, &error)) {
        std::fprintf(stderr, "mkcard: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// Reads "auto" or a number of minutes east of UTC with an optional daylight-saving rule. "60"
// gives UTC+1 with the EU rule, "-300,us" UTC-5 with the US rule and "0,none" plain UTC. On false
// some fields of o may already have changed, so the caller has to give up, as BuildFromOsm does.
bool ParseZone(const std::string& z, nav::cardbuilder::OsmCardOptions* o) {
    if (z == "auto") {
        o->autoZone = true;
        return true;
    }
    char* end = nullptr;
    const long minutes = std::strtol(z.c_str(), &end, 10);
    // The limits are UTC-12 and UTC+14. A number too large for a long comes back from strtol as
    // the largest or smallest long, so it fails the same test. end still at the start means the
    // text has no number.
    if (end == z.c_str() || minutes < -720 || minutes > 840) return false;
    o->autoZone = false;
    o->zoneOffsetMinutes = static_cast<int>(minutes);
    // The EU rule is set first and holds when no rule is given; the tests below change it only for
    // "none" and "us".
    o->dst = nav::cardbuilder::DstRule::kEu;
    // The rest behind the number is the rule, less its comma: "60,us" leaves "us". "60" and "60,"
    // both leave an empty text, which keeps the EU rule, and an unknown word such as "60,uk" makes
    // the function return false.
    const std::string rule = *end == ',' ? std::string(end + 1) : std::string(end);
    if (rule == "none") {
        o->dst = nav::cardbuilder::DstRule::kNone;
    } else if (rule == "us") {
        o->dst = nav::cardbuilder::DstRule::kUs;
    } else if (!rule.empty() && rule != "eu") {
        return false;
    }
    return true;
}

// Builds a whole card from an extract. It reads the arguments, settles the country and the sets of
// points, writes the archives, builds the map and then the junction pictures, which need the
// build's results, and at last prints a summary. Code 2 stands for a wrong command line and is
// returned before anything is written; code 1 means a step failed, and what earlier steps wrote
// stays in the card folder.
int BuildFromOsm(int argc, char** argv) {
    nav::cardbuilder::OsmCardOptions options;
    options.region.clear();  // the extract's country unless --region says
    std::string input, cardDir;
    CardFiles files;
    // Set before the arguments are read, so that --voices can replace the list or, with 'none',
    // empty it.
    files.voices = DefaultVoices();
    std::string country;
    bool quiet = false;
    bool demoPoiSets = false;
    bool guideSets = false;
    // Applies only to the pictures in tavrin/app/junction; those in junction800 have a fixed size.
    int junctionWidth = 480, junctionHeight = 272;
    // Starts at 1, not 2 as in the other commands, because a build has no command word and argv[1]
    // is already an option or the input.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const CardOption taken = TakeCardOption(a, &options, &files);
        if (taken == CardOption::kBad) return 2;
        if (taken == CardOption::kTaken) continue;
        if (a == "--demo-poi-sets") {
            // The demo sets include the guide sets, so this switch turns on both. The sets
            // themselves are added after the loop, when all --poi-set names are known.
            demoPoiSets = true;
            guideSets = true;
        } else if (a == "--guide-sets") {
            guideSets = true;
        } else if (a.rfind("--poi-set=", 0) == 0) {
            // A fresh request per option, so nothing carries over from one set to the next. why is
            // local because the message is only needed to report a wrong request, which ends the
            // run at once.
            nav::cardbuilder::OsmPoiSetRequest set;
            std::string why;
            if (!nav::cardbuilder::ParsePoiSetRequest(a.substr(10), &set, &why)) {
                std::fprintf(stderr, "mkcard: %s\n", why.c_str());
                return 2;
            }
            options.poiSets.push_back(std::move(set));
        } else if (a.rfind("--country=", 0) == 0) {
            country = a.substr(10);
            // Checked at once, unlike --region, which may also be an area that is no country. An
            // unknown code therefore stops the run before anything is written.
            if (!nav::cardbuilder::FindCountry(country)) {
                std::fprintf(stderr, "mkcard: unknown country '%s'\n", country.c_str());
                return 2;
            }
        } else if (a.rfind("--zone=", 0) == 0) {
            if (!ParseZone(a.substr(7), &options)) {
                std::fprintf(stderr, "mkcard: bad zone '%s'\n", a.c_str() + 7);
                return 2;
            }
        } else if (a.rfind("--tmc-country=", 0) == 0 || a == "--tmc-country") {
            // The value may follow an equals sign or be the next argument. The bare option has 13
            // characters, so a longer text has its value from position 14: "--tmc-country=58=1"
            // gives "58=1". Otherwise ++i takes the next argument and keeps the loop from reading
            // it again; at the end of the line the value is an empty text.
            const std::string v = a.size() > 13 ? a.substr(14) : (i + 1 < argc ? argv[++i] : "");
            if (!options.tmc.services.AddCountry(v)) {
                std::fprintf(stderr, "mkcard: bad --tmc-country '%s' (CID=CC)\n", v.c_str());
                return 2;
            }
        } else if (a.rfind("--tmc-service=", 0) == 0 || a == "--tmc-service") {
            // This option also has 13 characters, so the same numbers apply. The entry goes into
            // the table that already holds the built-in country ids, and the options act on it in
            // the order in which they are given.
            const std::string v = a.size() > 13 ? a.substr(14) : (i + 1 < argc ? argv[++i] : "");
            if (!options.tmc.services.AddService(v)) {
                std::fprintf(stderr, "mkcard: bad --tmc-service '%s' (CID,TABCD=CC,LTN)\n", v.c_str());
                return 2;
            }
        } else if (a.rfind("--tmc-synth=", 0) == 0 || a == "--tmc-synth") {
            // Two characters shorter than the options above, hence 11 and 12: "--tmc-synth=1,5"
            // gives "1,5".
            const std::string v = a.size() > 11 ? a.substr(12) : (i + 1 < argc ? argv[++i] : "");
            if (!nav::cardbuilder::ParseTmcService(v, &options.tmc.synthCc, &options.tmc.synthLtn)) {
                std::fprintf(stderr, "mkcard: bad --tmc-synth '%s' (CC,LTN)\n", v.c_str());
                return 2;
            }
            // Switched on only after the service was read, so synth never goes with a country code
            // and table number that were refused.
            options.tmc.synth = true;
        } else if (a == "--quiet") {
            quiet = true;
        } else if (a.rfind("--junction-screen=", 0) == 0) {
            // sscanf has to fill both numbers, so "480" alone is refused. The || chain looks at
            // the sizes only after that test: 64 to 800 wide and 64 to 480 high, so 320x240 passes
            // and 1024x600 does not.
            if (std::sscanf(a.c_str() + 18, "%dx%d", &junctionWidth, &junctionHeight) != 2 || junctionWidth < 64 ||
                junctionHeight < 64 || junctionWidth > 800 || junctionHeight > 480) {
                std::fprintf(stderr, "mkcard: bad junction screen '%s'\n", a.c_str() + 18);
                return 2;
            }
        } else if (a.rfind("--", 0) == 0) {
            // Must stand before the tests for plain arguments, or a misspelt option would be taken
            // for the input. --help ends up here as well unless it is the first argument, where
            // main deals with it.
            std::fprintf(stderr, "mkcard: unknown option '%s'\n", a.c_str());
            return 2;
        } else if (input.empty()) {
            // The first plain argument is the extract and the second the card folder; options may
            // stand between them. A third is an error.
            input = a;
        } else if (cardDir.empty()) {
            cardDir = a;
        } else {
            std::fprintf(stderr, "mkcard: unexpected argument '%s'\n", a.c_str());
            return 2;
        }
    }
    if (input.empty() || cardDir.empty()) {
        PrintHelp(stderr);
        return 2;
    }
    // The country for places outside every boundary: --country when given, else the region when it
    // names a country, else an empty text, which leaves it to the build to find one in the
    // extract. With --region=gb and --country=fr this is fr, while the region stays gb.
    options.country = !country.empty() ? country : nav::cardbuilder::FindCountry(options.region) ? options.region : "";
    if (!quiet) {
        // Each call rewrites the same line: the carriage return goes back to its start, and the
        // spaces at the end cover what a longer text before it left behind. A total of 0 stands
        // for an unknown amount and is left out. There is no newline, so the line has to be erased
        // before other output, which happens right after the build.
        options.progress = [](const char* stage, size_t done, size_t total) {
            if (total) {
                std::fprintf(stderr, "\rmkcard: %s %zu/%zu   ", stage, done, total);
            } else {
                std::fprintf(stderr, "\rmkcard: %s %zu   ", stage, done);
            }
            std::fflush(stderr);
        };
    }
    // Comes before the map is built, so a bad picture folder or a voice that cannot be spoken ends
    // the run without reading the extract. A build that fails later leaves these archives on the
    // card.
    if (!WriteCardFiles(cardDir, files, quiet)) return 1;
    nav::cardbuilder::OsmBuildStats stats;
    std::string error;
    if (guideSets) {
        // The loop keeps the returned list alive until it ends, so its elements can be changed and
        // moved from. A set is looked up by name first and moved only afterwards, because a
        // moved-from name could no longer be compared.
        for (nav::cardbuilder::OsmPoiSetRequest& set : nav::cardbuilder::GuideSetRequests()) {
            const bool given = std::any_of(options.poiSets.begin(), options.poiSets.end(),
                                           [&set](const auto& s) { return s.name == set.name; });
            // A set the user asked for under the same name wins, so --poi-set can replace a guide
            // set and no name is added twice from this list.
            if (!given) options.poiSets.push_back(std::move(set));
        }
    }
    if (demoPoiSets) {
        // The user set comes from the extract, like any --poi-set.
        nav::cardbuilder::OsmPoiSetRequest campsites;
        // The result is not checked because the text is fixed and has the form a --poi-set takes:
        // a name, a colon and two tags split by '|', either of which is enough for an object to
        // match.
        nav::cardbuilder::ParsePoiSetRequest("Campsites:tourism=camp_site|tourism=caravan_site", &campsites, &error);
        // The flag goes with the picture set in the next line; the user's own sets are left with
        // what ParsePoiSetRequest gave them.
        campsites.hasIcon = true;
        campsites.icon = nav::cardbuilder::DemoCampsitesIcon();
        const bool given = std::any_of(options.poiSets.begin(), options.poiSets.end(),
                                       [](const auto& set) { return set.name == "Campsites"; });
        // As with the guide sets, a --poi-set named Campsites takes the place of this one. The
        // comparison is exact, letter case included.
        if (!given) options.poiSets.push_back(std::move(campsites));
    }
    // Fills stats, on which both the junction folders and the summary below depend, so neither can
    // move ahead of this call.
    const bool ok = nav::cardbuilder::BuildCardFromOsm(input, cardDir, options, &stats, &error);
    // Goes back to the start of the line and erases it to its end, which removes the last progress
    // text. Done before ok is looked at, so that an error message does not run into the progress
    // line.
    if (!quiet) std::fputs("\r\033[K", stderr);
    if (!ok) {
        std::fprintf(stderr, "mkcard: %s\n", error.c_str());
        return 1;
    }
    const std::filesystem::path app = std::filesystem::path(cardDir) / "tavrin" / "app";
    // Both folders are drawn from the same junction list, which the build has collected: one at
    // 800x480, the other at the size asked for. When the first fails the second is not tried. The
    // map is already on the card then, but the command still returns 1.
    if (!nav::cardbuilder::WriteJunctionFolder(app / "junction800", 800, 480, stats.junctions, &error) ||
        !nav::cardbuilder::WriteJunctionFolder(app / "junction", junctionWidth, junctionHeight, stats.junctions,
                                               &error)) {
        std::fprintf(stderr, "mkcard: %s\n", error.c_str());
        return 1;
    }
    if (!quiet) {
        // Indexed by the number of the DstRule value, so the texts have to stay in the order of
        // that enum; a new rule needs its text here as well, or the index would run past the end.
        static const char* kDst[] = {"no daylight saving", "EU daylight saving", "US daylight saving"};
        // The arguments follow the conversions one by one, %zu for the counts and %+d for the
        // zone, which prints a sign for positive offsets too: 60 gives "UTC+60 min". A counter
        // added to the text has to be added at the same place in the arguments. The last %s stays
        // empty unless some node had arms cut.
        std::fprintf(stderr,
                     "mkcard: %zu roads -> %zu links, %zu nodes in %zu tiles; %zu links promoted "
                     "(%zu dual-carriageway halves); %zu turn restrictions (%zu skipped); zone UTC%+d min, %s%s\n",
                     stats.roads, stats.links, stats.nodes, stats.tiles, stats.promoted, stats.pairedHalves,
                     stats.restrictionsApplied,
                     stats.restrictionsSkipped, stats.zoneOffsetMinutes, kDst[static_cast<int>(stats.dst)],
                     stats.armsCut ? "; some nodes had more than 14 arms" : "");
        // Printed only when the user left the region open, to show what the build settled on and
        // why. An empty "--region=" counts as left open. The joined country text is a temporary
        // that lasts until fprintf has returned.
        if (options.region.empty()) {
            std::fprintf(stderr, "mkcard: region %s (%s)\n", stats.region.c_str(),
                         stats.detectedCountry.empty() ? "the extract names no country"
                                                       : ("country " + stats.detectedCountry).c_str());
        }
        std::fprintf(stderr,
                     "mkcard: text layers: %zu names, %zu places (%zu boundaries skipped), %zu signposts, "
                     "%zu lane entries, %zu forks, %zu TMC locations (%zu points); %zu characters stored as '?'\n",
                     stats.names, stats.places, stats.boundariesSkipped, stats.signposts, stats.laneEntries,
                     stats.forks, stats.tmcLocations, stats.tmcPoints, stats.uncodable);
        // Left out when the count is 0. The message names the option that adds a country id, so
        // the user can run the build again with the lists included.
        if (stats.tmcUnknownLists) {
            std::fprintf(stderr, "mkcard: %zu TMC location lists left out: their country ids have no RDS country code "
                                 "(--tmc-country=CID=CC)\n", stats.tmcUnknownLists);
        }
        // A missing text file does not fail the build: the card is written, the texts of that
        // language are empty and the exit code stays 0. With --quiet these lines are not shown.
        for (const std::string& f : stats.tmcTextFilesMissing) {
            std::fprintf(stderr, "mkcard: cannot read %s: the TMC event texts of its language are empty\n", f.c_str());
        }
        // The last two conversions work as a pair: when the region was not named after a place
        // both are empty and the line ends after the street names; otherwise the explanation comes
        // first and the place name follows it.
        std::fprintf(stderr, "mkcard: search: %zu regions, %zu cities (%zu names), %zu postcodes, %zu street names%s%s\n",
                     stats.searchRegions, stats.cities, stats.cityNames, stats.postcodes, stats.streetNames,
                     stats.regionNamedAfter.empty() ? "" : "; no country: the region is named after ",
                     stats.regionNamedAfter.c_str());
        // The literal is split only to fit the source line; the compiler joins the pieces, so the
        // spaces at the breaks count. Numbers in brackets refer to the count just before them.
        std::fprintf(stderr,
                     "mkcard: streets: %zu with links, %zu numbered links; addresses: %zu read, %zu placed "
                     "(%zu by their leading number), %zu unplaced; interpolations: %zu used (%zu numbers), %zu "
                     "skipped; %zu lettered numbers left over\n",
                     stats.streetRecords, stats.numberedLinks, stats.addresses, stats.addressesPlaced,
                     stats.addressesSimplified, stats.addressesUnplaced, stats.interpolations,
                     stats.interpolatedNumbers, stats.interpolationsSkipped, stats.numbersLeftOver);
        std::fprintf(stderr,
                     "mkcard: points: %zu objects of the categories, %zu on the card (%zu names), %zu in tiles "
                     "without roads\n",
                     stats.pointObjects, stats.features, stats.featureEntries, stats.featuresUnplaced);
        std::fprintf(stderr,
                     "mkcard: campsite guide: %zu objects, %zu without a name; %zu on the card (%zu names), %zu in "
                     "tiles without roads\n",
                     stats.campsiteObjects, stats.campsitesUnnamed, stats.campsites, stats.campsiteEntries,
                     stats.campsitesUnplaced);
        // One line per guide the build reports, told apart by its type number, so a further guide
        // shows up here without a change to the text.
        for (const auto& g : stats.guides) {
            std::fprintf(stderr,
                         "mkcard: guide type %d: %zu objects, %zu without a name; %zu on the card (%zu names), %zu in "
                         "tiles without roads\n",
                         g.type, g.objects, g.unnamed, g.onCard, g.entries, g.unplaced);
        }
        std::string counts;
        // The longest piece is a pair of counts: a space, a colon and two numbers of up to 20
        // digits make 42 characters, which fits with the terminator. snprintf is given the size
        // and would cut a longer text instead of writing past the end.
        char item[48];
        for (size_t t = 0; t < stats.display.areaRecords.size(); ++t) {
            // Types without records are skipped to keep the line short, and the index stays the
            // type number: counts 0, 5, 0, 2 print as " 1:5 3:2". Each item starts with its own
            // space, so it can be appended straight after the text before it.
            if (stats.display.areaRecords[t] == 0) continue;
            std::snprintf(item, sizeof item, " %zu:%zu", t, stats.display.areaRecords[t]);
            counts += item;
        }
        counts += "; line records by type";
        // Unlike the areas, line types with a count of 0 are printed too, so the list has an entry
        // for each index.
        for (size_t t = 0; t < stats.display.lineRecords.size(); ++t) {
            std::snprintf(item, sizeof item, " %zu:%zu", t, stats.display.lineRecords[t]);
            counts += item;
        }
        counts += "; road records by level";
        // Starts at 1, so the count at index 0 is not part of the line.
        for (size_t l = 1; l < stats.display.roadRecords.size(); ++l) {
            std::snprintf(item, sizeof item, " %zu:%zu", l, stats.display.roadRecords[l]);
            counts += item;
        }
        std::snprintf(item, sizeof item, "; labels: %zu places", stats.display.placeLabels);
        counts += item;
        // Names left out are mentioned only when there are some, directly after the number of
        // place labels they belong to and before the road labels.
        if (stats.display.placeLabelsUncodable != 0) {
            std::snprintf(item, sizeof item, " (%zu names left out)", stats.display.placeLabelsUncodable);
            counts += item;
        }
        std::snprintf(item, sizeof item, ", %zu road", stats.display.roadLabels);
        counts += item;
        // The line is put together first and printed in one call; counts already begins with a
        // space or a semicolon, so nothing stands between "by type" and it.
        std::fprintf(stderr, "mkcard: display layers: area records by type%s\n", counts.c_str());
        for (const auto& set : stats.poiSets) {
            std::fprintf(stderr, "mkcard: poi set: %s %zu points\n", set.name.c_str(), set.points);
        }
        // w and, further down, rs are references into stats, which only shorten the argument
        // lists; nothing is copied.
        const nav::cardbuilder::WarnBuildStats& w = stats.warnings;
        std::fprintf(stderr,
                     "mkcard: warning points: %zu cameras, %zu sections, %zu red-light, %zu school zones, %zu low "
                     "bridges\n",
                     w.cameras, w.sections, w.redLight, w.schoolZones, w.lowBridges);
        const nav::cardbuilder::RestrictionBuildStats& rs = stats.restrictions;
        std::fprintf(stderr,
                     "mkcard: vehicle restrictions: %zu roads with limits, %zu closed to trucks, %zu steep grades, "
                     "%zu with hazards, %zu hazard nodes; %zu codes on %zu links\n",
                     rs.limitRoads, rs.banRoads, rs.gradeRoads, rs.hazardRoads, rs.hazardNodes, rs.codes, rs.links);
    }
    // Stands outside the block above, so these warnings appear even with --quiet. They do not
    // change the result: the card is finished and the command returns 0.
    for (const std::string& w : stats.display.warnings) std::fprintf(stderr, "mkcard: warning: %s\n", w.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Without arguments the help goes to stderr with code 2, as for any wrong command line; when
    // asked for, it goes to stdout with code 0, so it can be piped. argc is tested first, which
    // keeps strcmp from being given a null argv[1].
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        PrintHelp(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    // A command is recognised only as the first argument and only when spelt exactly so. An
    // extract that has the name of a command can still be built by giving it with a path, as in
    // ./disk.
    if (std::strcmp(argv[1], "layout") == 0) return Layout(argc, argv);
    if (std::strcmp(argv[1], "voice") == 0) return Voice(argc, argv);
    if (std::strcmp(argv[1], "pictures") == 0) return Pictures(argc, argv);
    if (std::strcmp(argv[1], "disk") == 0) return Disk(argc, argv);
    // Everything else is a build, including a misspelt command, which is then taken for the input;
    // with no card folder behind it that ends in the help and code 2.
    return BuildFromOsm(argc, argv);
}
