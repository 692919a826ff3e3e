/*
 * Writes an invented city as OSM XML, the same on each run because nothing in it is random.
 * WriteDenseCityOsm first lays out a square grid of nodes, then strings streets along its rows and
 * columns, fills the blocks between them with areas and buildings, and ends with a river, a
 * railway and a coast. Everything goes through OsmOut, which numbers the elements as it writes
 * them; each node is written before the way that refers to it. Streets meet because they share the
 * grid's node ids, while the other shapes get nodes of their own.
 */
#include "dense_city_osm.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace nav::bench {

namespace {

// Block pitch about 150 m; the city's south-west corner.
constexpr double kPitchLat = 0.00135;
// Wider in degrees than the latitude pitch because a degree of longitude is shorter here: 0.0019 *
// 111320 * cos(44) is about 152 m, against 0.00135 * 111320, about 150 m.
constexpr double kPitchLon = 0.0019;
constexpr double kLat0 = 44.0;
constexpr double kLon0 = 9.0;

// Borrows the open file and does not close it. Nodes and ways are numbered separately, each from
// 1.
class OsmOut {
public:
    explicit OsmOut(FILE* f) : f_(f) {}
    long Node(double lat, double lon) {
        std::fprintf(f_, " <node id=\"%ld\" version=\"1\" lat=\"%.7f\" lon=\"%.7f\"/>\n", next_, lat, lon);
        return next_++;
    }
    // Keys and values are written as they are, so they must not contain characters that XML
    // reserves.
    void Way(const std::vector<long>& nodes, const std::vector<std::pair<const char*, const char*>>& tags) {
        std::fprintf(f_, " <way id=\"%ld\" version=\"1\">\n", wayId_++);
        for (long n : nodes) std::fprintf(f_, "  <nd ref=\"%ld\"/>\n", n);
        for (const auto& [k, v] : tags) std::fprintf(f_, "  <tag k=\"%s\" v=\"%s\"/>\n", k, v);
        std::fprintf(f_, " </way>\n");
    }
    // A closed rectangle.
    void Box(double lat0, double lon0, double lat1, double lon1,
             const std::vector<std::pair<const char*, const char*>>& tags) {
        // Corners run counter-clockwise from the south-west, and the way ends on its first node
        // again, which is what makes it an area.
        const long a = Node(lat0, lon0), b = Node(lat0, lon1), c = Node(lat1, lon1), d = Node(lat1, lon0);
        Way({a, b, c, d, a}, tags);
    }

private:
    FILE* f_;
    long next_ = 1;
    long wayId_ = 1;
};

// The table repeats every ten streets, so i must not be negative. Columns pass c + 3: column 0
// gets "residential" and column 7 gets "motorway", as row 0 does.
const char* StreetClass(int i) {
    static const char* kClasses[] = {"motorway", "residential", "tertiary", "residential", "secondary",
                                     "residential", "primary",  "service",     "trunk",     "residential"};
    return kClasses[i % 10];
}

}  // namespace

bool WriteDenseCityOsm(const std::string& path, int blocks) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n");
    OsmOut out(f);
    // One more line of nodes than blocks: 10 blocks need 11 x 11 = 121 nodes, stored row by row at
    // r * n + c.
    const int n = blocks + 1;
    std::vector<long> grid(static_cast<size_t>(n) * n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            grid[static_cast<size_t>(r) * n + c] = out.Node(kLat0 + r * kPitchLat, kLon0 + c * kPitchLon);
    // Streets: each row and column of the grid, split every ten blocks.
    for (int r = 0; r < n; ++r) {
        for (int c0 = 0; c0 < blocks; c0 += 10) {
            std::vector<long> nodes;
            // Both ends are included, so neighbouring pieces share a node and the street stays
            // joined: 25 blocks give 0-10, 10-20 and 20-25.
            for (int c = c0; c <= std::min(c0 + 10, blocks); ++c) nodes.push_back(grid[static_cast<size_t>(r) * n + c]);
            const std::string name = "Row Street " + std::to_string(r);
            out.Way(nodes, {{"highway", StreetClass(r)}, {"name", name.c_str()}});
        }
    }
    for (int c = 0; c < n; ++c) {
        for (int r0 = 0; r0 < blocks; r0 += 10) {
            std::vector<long> nodes;
            for (int r = r0; r <= std::min(r0 + 10, blocks); ++r) nodes.push_back(grid[static_cast<size_t>(r) * n + c]);
            const std::string name = "Column Avenue " + std::to_string(c);
            out.Way(nodes, {{"highway", StreetClass(c + 3)}, {"name", name.c_str()}});
        }
    }
    // Blocks: most hold twelve buildings on a land use; some are parks or
    // woods.
    for (int r = 1; r < blocks; ++r) {
        for (int c = 0; c < blocks; ++c) {
            const double lat0 = kLat0 + r * kPitchLat, lon0 = kLon0 + c * kPitchLon;
            const double inLat = kPitchLat * 0.08, inLon = kPitchLon * 0.08;
            // Scatters parks over about one block in 17; row 1 has one at column 9, as 7 + 27 =
            // 34. A block that also meets the forest rule stays a park, since this test comes
            // first.
            if ((r * 7 + c * 3) % 17 == 0) {
                out.Box(lat0 + inLat, lon0 + inLon, lat0 + kPitchLat - inLat, lon0 + kPitchLon - inLon,
                        {{"leisure", "park"}});
                continue;
            }
            if ((r * 5 + c) % 23 == 0) {
                out.Box(lat0 + inLat, lon0 + inLon, lat0 + kPitchLat - inLat, lon0 + kPitchLon - inLon,
                        {{"landuse", "forest"}});
                continue;
            }
            out.Box(lat0 + inLat, lon0 + inLon, lat0 + kPitchLat - inLat, lon0 + kPitchLon - inLon,
                    {{"landuse", (r + c) % 3 ? "residential" : "commercial"}});
            for (int k = 0; k < 12; ++k) {
                // Three rows of four, k / 4 being the row and k % 4 the column. The last building
                // ends at 0.12 + 0.54 + 0.2 = 0.86 of the pitch northward and 0.12 + 0.615 + 0.16
                // = 0.895 eastward, inside the land use's edge at 0.92.
                const double bl = lat0 + inLat * 1.5 + (k / 4) * kPitchLat * 0.27;
                const double bo = lon0 + inLon * 1.5 + (k % 4) * kPitchLon * 0.205;
                out.Box(bl, bo, bl + kPitchLat * 0.2, bo + kPitchLon * 0.16, {{"building", "yes"}});
            }
        }
    }
    // A river and a railway across the city, a coast along the south.
    std::vector<long> river, rail, coast;
    for (int i = 0; i <= blocks; ++i) {
        // The river zigzags by up to 0.2 of a block. With 40 blocks it stays between rows 20.5 and
        // 20.7, and the railway below runs at column 12.45.
        river.push_back(out.Node(kLat0 + (blocks * 0.5 + 0.5 + (i % 3) * 0.1) * kPitchLat, kLon0 + i * kPitchLon));
        rail.push_back(out.Node(kLat0 + i * kPitchLat, kLon0 + (blocks * 0.3 + 0.45) * kPitchLon));
        // Half a block north of row 0, in the strip that the block loop leaves free by starting at
        // row 1.
        coast.push_back(out.Node(kLat0 + 0.5 * kPitchLat, kLon0 + i * kPitchLon));
    }
    out.Way(river, {{"waterway", "river"}});
    out.Way(rail, {{"railway", "rail"}});
    // Walking east the land lies on the left (north).
    out.Way(coast, {{"natural", "coastline"}});
    std::fprintf(f, "</osm>\n");
    // fclose writes out what is still buffered, so its result shows a late failure such as a full
    // disk.
    return std::fclose(f) == 0;
}

}  // namespace nav::bench
