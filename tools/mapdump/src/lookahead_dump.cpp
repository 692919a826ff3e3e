/*
 * Prints the restrictions found ahead of one directed link, one key=value line for each entry and
 * a closing count. The arguments are parsed before the card is touched; then the map, the road
 * levels and the link's tile are opened in turn, each needing the one before. Bad arguments exit
 * with 2, a card or output failure with 1, and a search that finds nothing still exits with 0.
 */
#include "nav/mapdump/lookahead_dump.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "nav/mapdb/container_file.h"
#include "nav/mapdb/level_tile_view.h"
#include "nav/mapdb/link_names.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdump/card_open.h"
#include "nav/traffic/restriction_lookahead.h"

namespace nav::mapdump {

namespace {
namespace lookahead_dump {

int Usage(std::FILE* err) {
    std::fputs("usage: mapdump CARD --lookahead COL,ROW,0xWORD [--offset M]\n", err);
    return 2;
}

bool ParseLink(const char* text, LinkRef* out) {
    long col = 0, row = 0, word = 0;
    char tail = 0;
    // The extra %c catches trailing text: "5,7,0x8003" converts three values, "5,7,0x8003x" four,
    // and is refused. %li takes the word in hexadecimal or decimal.
    if (std::sscanf(text, "%ld,%ld,%li%c", &col, &row, &word, &tail) != 3) return false;
    if (col < INT16_MIN || col > INT16_MAX || row < INT16_MIN || row > INT16_MAX) return false;
    // Exactly one direction of travel.
    const long direction = word & kDirMask;
    if (word < 0 || word > 0xFFFF || (direction != kDirStartToEnd && direction != kDirEndToStart)) return false;
    *out = LinkRef{static_cast<int16_t>(col), static_cast<int16_t>(row), static_cast<uint16_t>(word)};
    return true;
}

bool ParseOffset(const char* text, int32_t* out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // An empty string also leaves end on a terminator, so it needs its own test.
    if (*text == '\0' || *end != '\0' || v < 0 || v > INT32_MAX) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

}  // namespace lookahead_dump
}  // namespace

int RunLookAheadDump(int argc, char** argv, std::FILE* out, std::FILE* err) {
    namespace ld = lookahead_dump;
    LinkRef link;
    int32_t offset = 0;
    // The count is tested first, so argv[2] and argv[3] are read just when they exist.
    if ((argc != 4 && argc != 6) || std::string(argv[2]) != "--lookahead" || !ld::ParseLink(argv[3], &link)) {
        return ld::Usage(err);
    }
    if (argc == 6 && (std::string(argv[4]) != "--offset" || !ld::ParseOffset(argv[5], &offset))) return ld::Usage(err);

    ContainerFile f(1);
    MapDb db;
    if (!OpenTextMap(MapPath(argv[1]), false, &f, &db, "mapdump", err)) return 1;
    RoadNetwork net;
    RoadGeometry geo;
    int rc = net.Open(&db, nullptr);
    // Geometry is opened on the network's tile index, so the network has to be open first.
    if (rc == 0) rc = geo.Open(&db, net.tileIndex());
    if (rc != 0) {
        std::fprintf(err, "mapdump: road levels cannot be opened (error %d)\n", rc);
        return 1;
    }
    // Without the names every road counts as unnamed.
    LinkNameLayer names;
    const bool haveNames = names.Open(net.tileIndex(), &db) == 0;
    // The index is checked against the loaded tile's link count, so a well-formed word for a link
    // that does not exist ends here, before the search.
    if (LoadRoadTile(net, link.column, link.row, true) != 0 || link.index() >= net.linksLoaded()) {
        std::fprintf(err, "mapdump: no link %d,%d,0x%04X on the card\n", link.column, link.row, link.word);
        return 1;
    }

    RestrictionLookAhead look;
    RestrictionLookAhead::RestrictionEntry e;
    look.SearchAhead(net, geo, haveNames ? &names : nullptr, link.word, link.column, link.row, offset, &e);
    int n = 0;
    // First and Next both refill e, so each entry is printed before the next is fetched. n numbers
    // the entries from 0 and ends as their count.
    for (int more = look.First(&e); more; more = look.Next(&e), ++n) {
        std::fprintf(out, "entry n=%d dist_m=%d code=0x%08X kind=%u value=%u link=%d,%d,0x%04X number=%u\n", n,
                     static_cast<int>(e.distance), static_cast<unsigned>(e.code), static_cast<unsigned>(e.code & 0xF),
                     static_cast<unsigned>((e.code >> 16) & 0x3FFF), e.column, e.row, e.link,
                     static_cast<unsigned>(e.number));
    }
    std::fprintf(out, "entries=%d\n", n);
    // Output is buffered, so a failed write may show up just at the flush.
    return std::fflush(out) == 0 ? 0 : 1;
}

}  // namespace nav::mapdump
