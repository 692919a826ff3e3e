// mapdump FILE [--section N]
// mapdump MAP --link COL,ROW,WORD | --at LON,LAT
//
// Without --section: the container header and the section table, as text.
// With --section N: the bytes of section N, every page read back (inflated
// where stored compressed), on stdout and nothing else.
// With --link or --at: one road link of a road map (MAP is the map file or
// a card folder holding tavrin/db/navimap.zfs), as text.
// With --near or --ahead: see nav/mapdump/match_dump.h.
// With --road-at LAT,LON [--lang L]: one line of what the text layers say
// about the nearest link; with --address-at LAT,LON [--lang L]: the
// address of the nearest link ("no road" and exit 1 when its tile and the
// eight around hold none); with --tmc CID,TABCD,LCD (or --tmc-service
// CC,LTN,LCD) [--lang L]: one TMC location and its link lists (L: a
// place-name language number).
// With --regions, --cities, --postcodes or --text: see
// nav/mapdump/search_dump.h; with --streets, --housenumbers or
// --housenumber: see nav/mapdump/street_dump.h; with --categories, --pois,
// --pois-near or --poi-set: see nav/mapdump/poi_dump.h.
// mapdump --picture FILE KIND KEY: see nav/mapdump/picture_dump.h.
// mapdump CARD --guide T [--near LAT,LON --radius M]: see
// nav/mapdump/guide_dump.h.
// mapdump CARD --cameras: see nav/mapdump/camera_dump.h.
// mapdump CARD --lookahead COL,ROW,0xWORD [--offset M]: see
// nav/mapdump/lookahead_dump.h.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "nav/cardbuilder/tmc_services.h"
#include "nav/core/byte_reader.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/mapdb_errors.h"
#include "nav/mapdump/camera_dump.h"
#include "nav/mapdump/card_open.h"
#include "nav/mapdump/guide_dump.h"
#include "nav/mapdump/link_dump.h"
#include "nav/mapdump/lookahead_dump.h"
#include "nav/mapdump/match_dump.h"
#include "nav/mapdump/picture_dump.h"
#include "nav/mapdump/poi_dump.h"
#include "nav/mapdump/search_dump.h"
#include "nav/mapdump/street_dump.h"
#include "nav/mapdump/text_dump.h"
#include "nav/search/code_page.h"
#include "nav/search/map_readers.h"

namespace {

// Returns the exit code for bad arguments, so callers can write return Usage().
int Usage() {
    std::fprintf(stderr,
                 "usage: mapdump FILE [--section N]\n"
                 "       mapdump MAP --link COL,ROW,WORD   (WORD: link index, +0x8000 / +0x4000 direction)\n"
                 "       mapdump MAP --at LON,LAT          (the link nearest to the point)\n"
                 "       mapdump MAP --near LAT,LON --radius M [--max N]\n"
                 "       mapdump MAP --ahead COL,ROW,0xWORD --point LAT,LON --radii FIRST,LAST --max-m M\n"
                 "       mapdump MAP --road-at LAT,LON [--lang L]   (names, limit, lanes and place there)\n"
                 "       mapdump MAP --address-at LAT,LON [--lang L]   (the address of the nearest road)\n"
                 "       mapdump MAP --tmc CID,TABCD,LCD [--lang L] (a TMC location and its link lists)\n"
                 "       mapdump MAP --tmc-service CC,LTN,LCD [--lang L] (the same by service)\n"
                 "       mapdump CARD --regions             (the search regions)\n"
                 "       mapdump CARD --cities [TEXT] [--region R]    (the city table, or what TEXT finds)\n"
                 "       mapdump CARD --postcodes [TEXT] [--region R] (the postcodes, or those TEXT begins)\n"
                 "       mapdump CARD --streets [TEXT] [--city NAME | --postcode CODE] [--region R]\n"
                 "                    (the streets, or those TEXT finds)\n"
                 "       mapdump CARD --housenumbers STREET [--city NAME] [--region R]   (the number ranges)\n"
                 "       mapdump CARD --housenumber STREET NUMBER [--city NAME] [--region R]\n"
                 "                    (where the search engine places it: match=exact|approximate|none,\n"
                 "                    link, percent, side, lat/lon and the street's ranges=; no range= or nearest=)\n"
                 "                    (STREET: a name, or #INDEX)\n"
                 "       mapdump CARD --categories | --pois [TEXT] [--region R] [--city NAME] [--category CODE]\n"
                 "                    | --pois-near LAT,LON [--radius M] [--category CODE] [--max N]\n"
                 "                    | --poi-set NAME (--list | --near LAT,LON [--radius M] | --keys TEXT)\n"
                 "       mapdump --text fold TEXT | compare A B [LANG_A LANG_B] | prefix TYPED NAME LANG\n"
                 "                    | keys TEXT | highlight TYPED NAME | abbrev INDEX TEXT\n"
                 "       mapdump --picture FILE campsite|amenity|club KEY   (a guide picture, as its page finds it)\n"
                 "       mapdump CARD --guide 2|3|5|6|7 [--near LAT,LON --radius M]   (a guide's entries: name,\n"
                 "                    position, attribute words, detail texts)\n"
                 "       mapdump CARD --cameras             (the speed-camera database as the warner reads it)\n"
                 "       mapdump CARD --lookahead COL,ROW,0xWORD [--offset M]   (the restrictions the truck\n"
                 "                    look-ahead finds from the link, without a route)\n");
    return 2;
}

using nav::mapdump::MapPath;
using nav::mapdump::OpenTextMap;

// from is the position of the first optional argument. Nothing there means language 0; otherwise
// exactly two more arguments must follow, so a lone --lang or anything after the number is
// refused.
bool ParseLanguage(int argc, char** argv, int from, int* language) {
    *language = 0;
    if (argc == from) return true;
    if (argc != from + 2 || std::string(argv[from]) != "--lang") return false;
    char* end = nullptr;
    const long v = std::strtol(argv[from + 1], &end, 10);
    // strtol stops at once on an empty string, which would pass the *end test as 0, so emptiness
    // is tested separately.
    if (*argv[from + 1] == 0 || *end != 0 || v < 0 || v > 255) return false;
    *language = static_cast<int>(v);
    return true;
}

// The LAT,LON after the command, then an optional --lang N. Degrees: map
// units count from the open map's origin.
bool ParsePositionQuery(int argc, char** argv, double* lat, double* lon, int* language) {
    // tail converts just when text follows the longitude: "52.5,13.4" gives 2 and is accepted,
    // "52.5,13.4,1" gives 3 and is refused.
    char tail = 0;
    return std::sscanf(argv[3], "%lf,%lf%c", lat, lon, &tail) == 2 && ParseLanguage(argc, argv, 4, language);
}

// The search readers of an open map, for a look-up on its roads: false,
// with the message, when it has no road levels.
bool OpenRoadReaders(nav::MapDb* db, nav::search::MapReaders* readers) {
    // The roads reader is asked directly whether it opened, since that alone decides whether a
    // look-up on roads can go on.
    readers->Open(db);
    if (!readers->roads.isOpen()) {
        std::fprintf(stderr, "mapdump: road levels cannot be opened\n");
        return false;
    }
    return true;
}

// Prints what the text layers say about the link nearest to the position. main lets in just 4 or 6
// arguments, so argv[3] exists.
int DumpRoadAt(int argc, char** argv) {
    double lat = 0, lon = 0;
    int language = 0;
    if (!ParsePositionQuery(argc, argv, &lat, &lon, &language)) return Usage();
    nav::ContainerFile f(1);
    nav::MapDb db;
    if (!OpenTextMap(MapPath(argv[1]), false, &f, &db)) return 1;
    nav::search::MapReaders readers;
    if (!OpenRoadReaders(&db, &readers)) return 1;
    nav::LinkRefLayer refs;
    // Uses the tile index held by the readers, so it has to come after OpenRoadReaders.
    refs.Open(&readers.tileIndex, &db);
    nav::MapPoint p;
    // Longitude goes first here, although the command takes latitude first. The conversion waits
    // until the map is open because map units depend on its origin.
    nav::DegreesToMap(lon, lat, &p);
    nav::LinkRef ref;
    double distance = 0;
    if (!nav::FindNearestLink(readers.roads, p, &ref, &distance)) {
        std::fprintf(stderr, "mapdump: no road near %s\n", argv[3]);
        return 1;
    }
    std::fputs(nav::FormatRoadAt(nav::DescribeRoad(readers, refs, ref, language)).c_str(), stdout);
    return 0;
}

// Goes the same way as DumpRoadAt up to the converted point, but leaves the search for the nearest
// road to FormatAddressAt.
int DumpAddressAt(int argc, char** argv) {
    double lat = 0, lon = 0;
    int language = 0;
    if (!ParsePositionQuery(argc, argv, &lat, &lon, &language)) return Usage();
    nav::ContainerFile f(1);
    nav::MapDb db;
    if (!OpenTextMap(MapPath(argv[1]), false, &f, &db)) return 1;
    nav::search::MapReaders readers;
    if (!OpenRoadReaders(&db, &readers)) return 1;
    nav::MapPoint p;
    nav::DegreesToMap(lon, lat, &p);
    std::string line;
    if (!nav::FormatAddressAt(readers, p, language, &line)) {
        // This answer goes to stdout, where the address would have been, so a caller reading the
        // output gets a line either way; the exit code tells them apart.
        std::puts("no road");
        return 1;
    }
    std::fputs(line.c_str(), stdout);
    return 0;
}

// Looks up one TMC location and prints it, followed by its link lists. The first number is a
// country id for --tmc and an RDS country code for --tmc-service, which is why its upper limit
// differs.
int DumpTmc(int argc, char** argv) {
    int cid = 0, tabcd = 0, lcd = 0, language = 0;
    char tail = 0;
    // --tmc-service names the service itself (RDS country code and table
    // number), as a synthesised table has no country id.
    const bool byService = std::string(argv[2]) == "--tmc-service";
    // The limits also make the later narrowing exact: a location code of at most 0xFFFF fits the
    // 16 bits FindLocation takes.
    if (std::sscanf(argv[3], "%d,%d,%d%c", &cid, &tabcd, &lcd, &tail) != 3 || cid < 0 ||
        cid > (byService ? 15 : 1023) || tabcd < 0 || tabcd > 63 || lcd < 0 || lcd > 0xFFFF ||
        !ParseLanguage(argc, argv, 4, &language)) {
        return Usage();
    }
    nav::ContainerFile f(1);
    nav::MapDb db;
    if (!OpenTextMap(MapPath(argv[1]), true, &f, &db)) return 1;
    nav::TmcLocationTable table;
    const int err = table.Open(&db);
    if (err != 0) {
        std::fprintf(stderr, "mapdump: the card has no TMC location tables (error %d)\n", err);
        return 1;
    }
    // The service of a country id and table number, as mkcard makes it.
    const int service =
        byService ? nav::cardbuilder::TmcServiceId(cid, tabcd) : nav::cardbuilder::TmcServiceTable().ServiceId(cid, tabcd);
    // Tested before the narrowing below, which would turn -1 into 65535 and look up a service that
    // was never asked for.
    if (service < 0) {
        std::fprintf(stderr, "mapdump: country id %d has no RDS country code\n", cid);
        return 1;
    }
    const uint16_t code = static_cast<uint16_t>(service);
    // The table itself keeps the location it found, and both formatters below read it from there,
    // so they may run just after a successful find.
    if (table.FindLocation(code, static_cast<uint16_t>(lcd)) != 0) {
        std::fprintf(stderr, "mapdump: no TMC location %d,%d,%d\n", cid, tabcd, lcd);
        return 1;
    }
    std::fputs(nav::FormatTmcLocation(table, language).c_str(), stdout);
    std::fputs(nav::FormatTmcLinkLists(table).c_str(), stdout);
    return 0;
}

// Dumps one link, named by its reference or found from a position. The map is opened here step by
// step, and the link argument is parsed after that, so a file that will not open is reported
// before a malformed argument.
int DumpRoadLink(const std::string& where, const std::string& what, const std::string& arg) {
    std::filesystem::path path = where;
    if (std::filesystem::is_directory(path)) path = path / "tavrin" / "db" / "navimap.zfs";
    nav::ContainerFile f(1);
    int err = f.OpenHostFile(path);
    if (err != 0) {
        std::fprintf(stderr, "mapdump: %s: cannot open (error %d)\n", path.string().c_str(), err);
        return 1;
    }
    // Done before the database opens, since the map header is asked for straight after the open.
    nav::RegisterMapHeaderPart();
    nav::MapDb db;
    err = db.Open(&f, 4 << 20);
    // A file can open and still hold no map header. It is refused as well, and the message then
    // shows error 0.
    const nav::MapHeader* header = nav::GetMapHeader(&db);
    if (err != 0 || !header) {
        std::fprintf(stderr, "mapdump: %s: not a road map (error %d)\n", path.string().c_str(), err);
        return 1;
    }
    // The numbering depends on the header, so it follows the null check, and it is done before the
    // view opens its road levels.
    nav::NumberMapLayersFor(db.layers(), *header, false);
    // The container stores degrees times 100000, so 1350000 becomes 13.5. The origin has to be set
    // before a position is converted, both for the --at search and for the points in the printed
    // dump.
    nav::SetMapOrigin(f.header().originLon * 1e-5, f.header().originLat * 1e-5);
    nav::RoadView view;
    if ((err = view.Open(&db)) != 0) {
        std::fprintf(stderr, "mapdump: road levels cannot be opened (error %d)\n", err);
        return 1;
    }
    nav::LinkRef ref;
    if (what == "--link") {
        int col = 0, row = 0, word = 0;
        // %i takes the word in decimal or with 0x. All three numbers are range-checked as int,
        // because the casts below would silently wrap a larger one onto another tile or link.
        if (std::sscanf(arg.c_str(), "%d,%d,%i", &col, &row, &word) != 3 || col < INT16_MIN ||
            col > INT16_MAX || row < INT16_MIN || row > INT16_MAX || word < 0 || word > 0xFFFF) {
            return Usage();
        }
        // Direction bits in the word are kept and show in the printed reference, but the link is
        // chosen by its index: 0x8005 and 0x0005 dump the same link.
        ref = {static_cast<int16_t>(col), static_cast<int16_t>(row), static_cast<uint16_t>(word)};
    } else {
        double lon = 0, lat = 0;
        // Longitude comes first for --at, the reverse of the LAT,LON that --road-at and
        // --address-at take.
        if (std::sscanf(arg.c_str(), "%lf,%lf", &lon, &lat) != 2) return Usage();
        nav::MapPoint p;
        nav::DegreesToMap(lon, lat, &p);
        double distance = 0;
        if (!nav::FindNearestLink(view, p, &ref, &distance)) {
            std::fprintf(stderr, "mapdump: no road near %s\n", arg.c_str());
            return 1;
        }
    }
    nav::LinkDump d;
    if (nav::DumpLink(view, ref, &d) != 0) {
        std::fprintf(stderr, "mapdump: no link %d,%d,%u in the map\n", ref.column, ref.row, ref.word);
        return 1;
    }
    std::fputs(nav::FormatLinkDump(d).c_str(), stdout);
    return 0;
}

void PrintCoord(const char* what, int32_t lon, int32_t lat) {
    std::printf("%-14s %11.5f %10.5f  (%d, %d)\n", what, lon * 1e-5, lat * 1e-5, lon, lat);
}

// Needs just an opened container, not a map database. The section table lists the sections in file
// order by the number --section takes.
void PrintHeader(const nav::ContainerFile& f) {
    const nav::ContainerHeader& h = f.header();
    const nav::ByteReader raw(f.headerBytes());
    // These two words are read from the raw header bytes, not from the decoded fields. The second
    // lies at 4092, the last four bytes of the first 4096.
    std::printf("magic          0x%08X / 0x%08X\n", raw.u32leAt(0), raw.u32leAt(4092));
    std::printf("layout bytes   %u %u (%s)\n", h.layoutA, h.layoutB,
                f.flaggedLayout() ? "flagged offsets" : "bit map");
    std::printf("region         \"%s\"\n", h.regionCode.c_str());
    std::printf("edition        \"%s\"\n", h.editionTag.c_str());
    std::printf("default place  %u\n", h.defaultPlace);
    PrintCoord("origin", h.originLon, h.originLat);
    PrintCoord("lower left", h.lowerLeftLon, h.lowerLeftLat);
    PrintCoord("upper right", h.upperRightLon, h.upperRightLat);
    PrintCoord("start centre", h.startLon, h.startLat);
    std::printf("sections       %u\n", h.sectionCount);
    std::printf("pages          %u\n", h.pageCount);
    std::printf("page shift     %u (%u bytes)\n", h.pageShift, f.pageSize());
    std::printf("table pages    %u\n", h.tablePages);
    std::printf("end of data    %u\n", h.endOfData);
    std::printf("\nsection  first page  pages       bytes\n");
    for (uint32_t s = 0; s < h.sectionCount; ++s) {
        const nav::ContainerSection& sec = h.sections[s];
        // The size counts whole pages, so it is also the number of bytes --section writes. It is
        // multiplied in 64 bits because large sections pass 32: 2000000 pages of 4096 bytes are
        // 8192000000.
        std::printf("%7u  %10u  %5u  %10llu\n", s, sec.firstPage, sec.pageCount,
                    static_cast<unsigned long long>(uint64_t{sec.pageCount} * f.pageSize()));
    }
}

// Copies a section to stdout page by page. Messages go to stderr, so they cannot mix with the
// data, and a number past the last section is refused before the section table is indexed.
int DumpSection(nav::ContainerFile& f, uint32_t section) {
    if (section >= f.header().sectionCount) {
        std::fprintf(stderr, "mapdump: no section %u (the file has %u)\n", section,
                     f.header().sectionCount);
        return 1;
    }
    // One page buffer is reused for the whole section, so memory use does not grow with the
    // section's size.
    std::vector<uint8_t> page(f.pageSize());
    const uint32_t pages = f.header().sections[section].pageCount;
    for (uint32_t p = 0; p < pages; ++p) {
        // One page is asked for and just a result of 1 counts as success. Pages before a failing
        // one have already been written, so a partial output is recognised by the exit code.
        if (f.ReadSectionPage(section, p, 1, page.data()) != 1) {
            std::fprintf(stderr, "mapdump: page %u of section %u cannot be read\n", p, section);
            return 1;
        }
        // A short write, as on a full disk or a closed pipe, stops the copy at once.
        if (std::fwrite(page.data(), 1, page.size(), stdout) != page.size()) {
            std::fprintf(stderr, "mapdump: write failed\n");
            return 1;
        }
    }
    // The last bytes may still sit in the stdio buffer, so success is reported after they have
    // been flushed.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// Opens the card once and hands the open database to the runner for the command. The runners check
// their own arguments, so a card that cannot be opened is reported before a wrong option.
int DumpSearch(int argc, char** argv) {
    nav::ContainerFile f(1);
    nav::MapDb db;
    if (!OpenTextMap(MapPath(argv[1]), false, &f, &db)) return 1;
    const std::string what = argv[2];
    const bool pois = what == "--categories" || what == "--pois" || what == "--pois-near" || what == "--poi-set";
    // The last branch serves what is left of the commands main sends here: --regions, --cities and
    // --postcodes.
    const int rc = pois               ? nav::mapdump::RunPoiDump(&db, argc, argv, stdout)
                   : what == "--guide" ? nav::mapdump::RunGuideDump(&db, argc, argv, stdout)
                   : what == "--streets" || what == "--housenumbers" || what == "--housenumber"
                       ? nav::mapdump::RunStreetDump(&db, argc, argv, stdout)
                       : nav::mapdump::RunSearchDump(&db, argc, argv, stdout);
    // A runner signals bad arguments with 2 and prints no usage text of its own accord here, so
    // the common one is shown. Other results are passed on unless the flush fails.
    if (rc == 2) return Usage();
    return std::fflush(stdout) == 0 ? rc : 1;
}

}  // namespace

// Picks the command by the option's position and the argument count. Each test checks argc before
// it reads argv, and a command with the wrong count matches nothing and falls through to the usage
// text near the end.
int main(int argc, char** argv) {
    // --text and --picture stand where the other commands have the map, so they are tested before
    // argv[1] is taken for a file name.
    if (argc >= 2 && std::string(argv[1]) == "--text") {
        const int rc = nav::mapdump::RunTextDump(argc, argv, stdout);
        return rc == 2 ? Usage() : rc;
    }
    if (argc >= 2 && std::string(argv[1]) == "--picture") {
        return nav::mapdump::RunPictureDump(argc, argv, stdout, stderr);
    }
    // Just the option itself is required here, because these commands take varying optional
    // arguments that their runners check.
    if (argc >= 3 && (std::string(argv[2]) == "--regions" || std::string(argv[2]) == "--cities" ||
                      std::string(argv[2]) == "--postcodes" || std::string(argv[2]) == "--streets" ||
                      std::string(argv[2]) == "--housenumbers" || std::string(argv[2]) == "--housenumber" ||
                      std::string(argv[2]) == "--categories" || std::string(argv[2]) == "--pois" ||
                      std::string(argv[2]) == "--pois-near" || std::string(argv[2]) == "--poi-set" ||
                      std::string(argv[2]) == "--guide")) {
        return DumpSearch(argc, argv);
    }
    // Takes no further arguments. With one more, the call falls through, fails the --section test
    // below and ends in the usage text.
    if (argc == 3 && std::string(argv[2]) == "--cameras") {
        return nav::mapdump::RunCameraDump(argc, argv, stdout, stderr);
    }
    if (argc >= 3 && std::string(argv[2]) == "--lookahead") {
        return nav::mapdump::RunLookAheadDump(argc, argv, stdout, stderr);
    }
    if (argc >= 4 && (std::string(argv[2]) == "--near" || std::string(argv[2]) == "--ahead")) {
        return nav::RunMatchDump(argc, argv);
    }
    // The counts allow for --lang and its number coming as a pair. Five arguments match none of
    // these commands and end in the usage text.
    if ((argc == 4 || argc == 6) && std::string(argv[2]) == "--road-at") return DumpRoadAt(argc, argv);
    if ((argc == 4 || argc == 6) && std::string(argv[2]) == "--address-at") return DumpAddressAt(argc, argv);
    if ((argc == 4 || argc == 6) && (std::string(argv[2]) == "--tmc" || std::string(argv[2]) == "--tmc-service")) {
        return DumpTmc(argc, argv);
    }
    // The count is exact, so DumpRoadLink can be given argv[3] directly.
    if (argc == 4 && (std::string(argv[2]) == "--link" || std::string(argv[2]) == "--at")) {
        return DumpRoadLink(argv[1], argv[2], argv[3]);
    }
    // Two forms are left: a bare file, which prints the header, and a file with --section and its
    // number.
    if (argc != 2 && argc != 4) return Usage();
    // A negative value stands for no section asked for. The parser below refuses negative numbers,
    // so the two cases cannot be confused.
    long section = -1;
    if (argc == 4) {
        if (std::string(argv[2]) != "--section") return Usage();
        char* end = nullptr;
        section = std::strtol(argv[3], &end, 10);
        // The upper limit keeps the later cast to 32 bits exact; otherwise 4294967296 would wrap
        // to section 0 and dump the wrong data.
        if (*argv[3] == '\0' || *end != '\0' || section < 0 || section > 0xFFFFFFFFL) return Usage();
    }
    nav::ContainerFile f(1);
    // The container alone is opened, without a map database, so a file that is not a road map can
    // still be listed and its sections extracted.
    const int err = f.OpenHostFile(argv[1]);
    if (err != 0) {
        std::fprintf(stderr, "mapdump: %s: cannot open (error %d)\n", argv[1], err);
        return 1;
    }
    if (section >= 0) return DumpSection(f, static_cast<uint32_t>(section));
    PrintHeader(f);
    return 0;
}
