// House numbers from the addr:* tags of an extract, on the links of the
// streets they name: how a tagged number reads, where an address lies
// along the nearest link of its street and on which side, and the number
// sets a link carries from the numbers along its two sides.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "nav/cardbuilder/osm_roads.h"
#include "nav/cardbuilder/street_table_writer.h"
#include "model/road_tiler.h"

namespace nav::cardbuilder {

// One house number: the number and its letter ('A' to 'Z', 0 none).
struct HouseNumberItem {
    uint32_t number = 0;
    char mark = 0;
    bool operator==(const HouseNumberItem& o) const { return number == o.number && mark == o.mark; }
    bool operator<(const HouseNumberItem& o) const {
        return number != o.number ? number < o.number : mark < o.mark;
    }
};

// The largest number a range stores (three bytes).
inline constexpr uint32_t kLargestHouseNumber = 0xFFFFFF;

enum class HouseNumberReading {
    kPlain,       // "12", "12a", "12 A", "5-7": read as they stand
    kSimplified,  // anything else with a leading number: that number
    kNone,        // no leading digit, or a number the table cannot hold
};
HouseNumberReading ReadHouseNumber(std::string_view text, std::vector<HouseNumberItem>* out);

// A number along one side of a link, metres from the link's start.
struct SideNumber {
    HouseNumberItem item;
    double at = 0;
};

// The number data of a link from the numbers along its first (left of
// its stored direction) and second side: plain numbers as one range per
// side in set 0, whose first end is the number at the link's start;
// lettered numbers as single-number ranges in further sets, a first-side
// one paired with a second-side one, at most five sets in all. With the
// link's length and the plain numbers of its whole street, a range may
// stretch over numbers the street lacks so that each number reads nearer
// its house. nullopt when neither side has a number; leftOver counts the
// numbers no set holds.
inline constexpr int kMaxStretchSteps = 64;
std::optional<LinkNumbersSpec> LinkNumbersOf(const std::array<std::vector<SideNumber>, 2>& sides, double linkMetres,
                                             const std::set<uint32_t>* streetNumbers, size_t* leftOver);

// The pieces of the named roads, to find the one an address belongs to.
class StreetPieces final {
public:
    // usable: the pieces that became links.
    StreetPieces(const OsmRoadSet& roads, const std::vector<Piece>& pieces, const std::vector<bool>& usable,
                 int32_t originLon, int32_t originLat);

    struct Hit {
        int piece = -1;
        int side = 0;         // 0 the first (left) side, 1 the second
        double at = 0;        // metres from the piece's start
        double distance = 0;  // metres from the point to the piece
    };
    // The nearest piece within maxMetres of the point (1e-5 degree) among
    // the roads named street as tagged, else among those whose name folds
    // equal to it; false when there is none.
    bool Find(const std::string& street, int32_t lon, int32_t lat, double maxMetres, Hit* hit) const;
    // A piece's length in metres, measured as Find measures along it.
    double Length(int piece) const;

private:
    bool Nearest(const std::vector<int>& candidates, int32_t lon, int32_t lat, double maxMetres, Hit* hit) const;

    const std::vector<Piece>& pieces_;
    int32_t originLon_, originLat_;
    std::unordered_map<std::string, std::vector<int>> byName_;
    std::map<std::u16string, std::vector<int>> byFolded_;
};

// The points along an interpolation way of the numbers between two of
// its numbered nodes: each number of the way's kind (odd, even, all)
// strictly between a and b, at its share of the way's length between
// them. Empty when the kind does not fit the ends or there are more than
// kMaxInterpolated numbers.
inline constexpr uint32_t kMaxInterpolated = 1000;
std::vector<std::pair<uint32_t, std::pair<int32_t, int32_t>>> InterpolatedNumbers(
    const std::vector<std::pair<int32_t, int32_t>>& points, size_t from, size_t to, uint32_t a, uint32_t b,
    const std::string& kind);

}  // namespace nav::cardbuilder
