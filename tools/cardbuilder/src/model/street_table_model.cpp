// The street table of an OSM card: the streets BuildNames numbered, each
// with its links tile by tile and the house numbers along them, the
// streets and position link of every city and postcode area, and a
// street-name trie per region.
#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include "nav/cardbuilder/street_table_writer.h"
#include "model/street_numbers.h"
#include "model/text_layers.h"

namespace nav::cardbuilder {

namespace {

// How far an address may lie from the street it names.
constexpr double kAddressReach = 200;

// What the walk over the links gathers for one city or postcode area. The set drops repeats and
// hands the streets on in ascending order. A postcode fills the streets alone, since its position
// comes from postcodeLinks_.
struct StreetTablePlace {
    std::set<uint32_t> streets;
    // In squared map units with longitude scaled by latitude, not metres; negative until a first
    // link is met.
    double best = -1;  // squared distance of the position link's middle
    int piece = -1;
};

}  // namespace

// Works in stages that build on one another: numbers onto links, street indexes for the links, the
// streets of each region, then cities and postcodes, which refer to streets by those indexes.
// trace runs parallel to the pieces, and the per-piece vectors here share that index. stats may be
// null.
void TextLayers::BuildStreetTable(const std::vector<PieceTrace>& trace, RoadMapWriter* writer, OsmBuildStats* stats) {
    const std::vector<Piece>& pieces = *pieces_;
    const size_t regionCount = regions_.size();
    std::vector<bool> usable(pieces.size());
    // A negative tile number marks a piece that became no link. It keeps its index so that the
    // parallel vectors stay aligned, and the finder leaves it out, so no address lands on it.
    for (size_t p = 0; p < pieces.size(); ++p) usable[p] = trace[p].tileNo >= 0;

    // Addresses onto the nearest link of the street they name, with their
    // side and place along it.
    OsmBuildStats counts;
    StreetPieces finder(roads_, pieces, usable, originLon_, originLat_);
    // By piece, then by side: 0 is left of the stored direction, 1 right.
    std::vector<std::array<std::vector<SideNumber>, 2>> sideNumbers(pieces.size());
    std::vector<HouseNumberItem> items;
    // The postcodes of placed addresses, with their links.
    std::vector<std::pair<int, std::string>> addressCodes;
    for (const OsmAddress& a : placeSet_.addresses) {
        ++counts.addresses;
        const HouseNumberReading reading = ReadHouseNumber(a.number, &items);
        StreetPieces::Hit hit;
        // An unreadable number ends the test before the search, and counts as unplaced just like
        // an address with no street of its name within reach.
        if (reading == HouseNumberReading::kNone || !finder.Find(a.street, a.lon, a.lat, kAddressReach, &hit)) {
            ++counts.addressesUnplaced;
            continue;
        }
        ++counts.addressesPlaced;
        // The code is kept with the link for later, because the links have no street index yet at
        // this point.
        if (!a.postcode.empty()) addressCodes.emplace_back(hit.piece, StorablePostcode(a.postcode));
        if (reading == HouseNumberReading::kSimplified) ++counts.addressesSimplified;
        for (const HouseNumberItem& item : items) {
            // A text such as "5-7" gives two items, and both go to the same spot on the same side.
            sideNumbers[static_cast<size_t>(hit.piece)][static_cast<size_t>(hit.side)].push_back({item, hit.at});
        }
    }
    // Interpolation ways: each number between two numbered nodes at its
    // share of the way, placed as an address of the way's street; the
    // links' ends split it where they fall.
    counts.interpolationsSkipped = placeSet_.interpolationsSkipped;
    for (const OsmInterpolation& ip : placeSet_.interpolations) {
        bool used = false;
        for (size_t k = 0; k + 1 < ip.numbered.size(); ++k) {
            std::vector<HouseNumberItem> a, b;
            // Both ends must read as one plain number without a letter. "5-7" gives two items,
            // "12a" a mark and "12/3" a simplified reading, and any of these drops this pair while
            // the way's other pairs still count.
            if (ReadHouseNumber(placeSet_.addresses[ip.numbered[k].second].number, &a) != HouseNumberReading::kPlain ||
                ReadHouseNumber(placeSet_.addresses[ip.numbered[k + 1].second].number, &b) !=
                    HouseNumberReading::kPlain ||
                a.size() != 1 || b.size() != 1 || a[0].mark != 0 || b[0].mark != 0) {
                continue;
            }
            // The ends are left out because the address loop above has handled them: 2 and 10 of
            // kind "even" give 4, 6 and 8. The first of each numbered pair indexes the way's
            // points, the second the addresses.
            for (const auto& [n, point] : InterpolatedNumbers(ip.points, ip.numbered[k].first,
                                                              ip.numbered[k + 1].first, a[0].number, b[0].number,
                                                              ip.kind)) {
                StreetPieces::Hit hit;
                if (!finder.Find(ip.street, point.first, point.second, kAddressReach, &hit)) continue;
                sideNumbers[static_cast<size_t>(hit.piece)][static_cast<size_t>(hit.side)].push_back(
                    {{n, 0}, hit.at});
                ++counts.interpolatedNumbers;
                used = true;
            }
        }
        // One placed number is enough for the way to count as used. Otherwise it adds to the
        // skipped count, which started from the ways the place set had already skipped.
        ++(used ? counts.interpolations : counts.interpolationsSkipped);
    }
    // The plain numbers of each street (by its road name), which ranges
    // may not stretch over.
    std::unordered_map<std::string, std::set<uint32_t>> streetNumbers;
    // The name tag of the road the number was put on, not the street the address wrote: an address
    // matched by folded name counts towards its road's own spelling.
    auto streetName = [&](size_t p) -> const std::string& {
        return TagValue(roads_.roads[static_cast<size_t>(pieces[p].road)].tags, "name");
    };
    // Has to finish for all pieces before the first range is made, as a range must know the
    // numbers on the street's other links. With 1 and 3 on one link and 9 on another, the first
    // may stretch over 5 and 7 and stops before 9.
    for (size_t p = 0; p < pieces.size(); ++p) {
        for (const auto& side : sideNumbers[p]) {
            for (const SideNumber& n : side) {
                if (n.item.mark == 0) streetNumbers[streetName(p)].insert(n.item.number);
            }
        }
    }
    std::vector<std::optional<LinkNumbersSpec>> linkNumbers(pieces.size());
    for (size_t p = 0; p < pieces.size(); ++p) {
        if (sideNumbers[p][0].empty() && sideNumbers[p][1].empty()) continue;
        // Length scales by the latitude of the piece's middle point and Find by that of the
        // address, so a place along the link can slightly exceed the length; the range code clamps
        // it.
        linkNumbers[p] = LinkNumbersOf(sideNumbers[p], finder.Length(static_cast<int>(p)), &streetNumbers[streetName(p)],
                                       &counts.numbersLeftOver);
        if (linkNumbers[p]) ++counts.numberedLinks;
    }

    // The streets: each region's street indexes from its first, each with
    // the region's links of its name.
    std::vector<std::unordered_map<uint32_t, uint32_t>> streetOf(regionCount);
    // Turns a name record into an index that counts across regions: the record at place 3 of a
    // region whose first street is 100 becomes street 103.
    for (size_t r = 0; r < regionCount; ++r) {
        for (size_t k = 0; k < regionStreetRecords_[r].size(); ++k) {
            streetOf[r][regionStreetRecords_[r][k]] = regionFirstStreet_[r] + static_cast<uint32_t>(k);
        }
    }
    // Stays -1 for a piece that is no link, has no name record, or whose record is not in its
    // region's list. The wide type holds -1 beside the full range of indexes.
    std::vector<int64_t> pieceStreet(pieces.size(), -1);
    std::unordered_map<uint32_t, std::vector<size_t>> streetPieces;
    for (size_t p = 0; p < pieces.size(); ++p) {
        if (!usable[p]) continue;
        const int64_t rec = roadNameRecord_[static_cast<size_t>(pieces[p].road)];
        if (rec < 0) continue;
        const auto& map = streetOf[static_cast<size_t>(pieceRegions_[p])];
        const auto it = map.find(static_cast<uint32_t>(rec));
        if (it == map.end()) continue;
        pieceStreet[p] = it->second;
        streetPieces[it->second].push_back(p);
    }

    StreetTableSpec spec;
    spec.mapType = 4;
    spec.totalStreets = totalStreets_;
    const std::vector<uint16_t> tokenCodes = chars_.TokenCodes();
    for (size_t r = 0; r < regionCount; ++r) {
        StreetRegionSpec region;
        region.firstStreet = regionFirstStreet_[r];
        for (size_t k = 0; k < regionStreetRecords_[r].size(); ++k) {
            const uint32_t index = regionFirstStreet_[r] + static_cast<uint32_t>(k);
            StreetSpec street;
            // A street without links gets an empty list here and is still written, with present
            // false, because a street's index is its place in the region's list.
            std::vector<size_t> list = streetPieces[index];
            // Tiles ascending by row and column, links ascending in each.
            std::sort(list.begin(), list.end(), [&](size_t a, size_t b) {
                const Piece &pa = pieces[a], &pb = pieces[b];
                if (pa.row != pb.row) return pa.row < pb.row;
                if (pa.column != pb.column) return pa.column < pb.column;
                return trace[a].link < trace[b].link;
            });
            street.present = !list.empty();
            bool numbered = false;
            for (size_t p : list) {
                const Piece& pc = pieces[p];
                // Comparing with the last tile alone is enough because the sort put links of one
                // tile next to each other; without it a tile could be opened twice.
                if (street.tiles.empty() || street.tiles.back().column != pc.column || street.tiles.back().row != pc.row) {
                    StreetTileSpec tile;
                    tile.column = static_cast<int16_t>(pc.column);
                    tile.row = static_cast<int16_t>(pc.row);
                    street.tiles.push_back(std::move(tile));
                }
                street.tiles.back().links.push_back(static_cast<uint16_t>(trace[p].link & 0x3FFF));
                // One entry per link, empty ones included, counted on through the tiles: after a
                // first tile of two links, entry 2 belongs to the first link of the second tile.
                street.numbers.push_back(linkNumbers[p]);
                numbered = numbered || linkNumbers[p].has_value();
            }
            // The list is thus either empty or as long as the street's links.
            if (!numbered) street.numbers.clear();
            if (street.present) ++counts.streetRecords;
            region.streets.push_back(std::move(street));
            const int text = recordText_[regionStreetRecords_[r][k]];
            // The trie carries the index within the region, k, not the one counted across regions.
            for (NameTrieEntry& t : NameTriePaths(chars_.TextOf(text), static_cast<uint32_t>(k), tokenCodes)) {
                region.trie.push_back(std::move(t));
            }
        }
        spec.regions.push_back(std::move(region));
    }

    // Places: a city's streets are those with a link side in it or in a
    // place below it; a postcode's those with a side carrying it or an
    // address of that postcode placed on it. A
    // city's position is the link among those nearest its node (or the
    // centre of its area).
    const auto& all = places_.places();
    std::vector<int> cityOf(all.size(), -1);
    for (size_t c = 0; c < cityPlaces_.size(); ++c) cityOf[cityPlaces_[c]] = static_cast<int>(c);
    std::vector<StreetTablePlace> cities(cityPlaces_.size()), postcodes(postcodeLinks_.size());
    std::vector<std::pair<double, double>> cityPoints(cityPlaces_.size());
    for (size_t c = 0; c < cityPlaces_.size(); ++c) {
        const PlaceModel::Place& pl = all[cityPlaces_[c]];
        // Widening before the addition keeps the sum of two coordinates from overflowing 32 bits.
        cityPoints[c] = pl.node ? std::make_pair(static_cast<double>(pl.lon), static_cast<double>(pl.lat))
                                : std::make_pair((static_cast<double>(pl.minLon) + pl.maxLon) / 2,
                                                 (static_cast<double>(pl.minLat) + pl.maxLat) / 2);
    }
    // A degree of longitude shrinks with latitude, to half at 60 degrees. One factor for the whole
    // card will do, as distances are just compared.
    const double cosLat = std::cos(originLat_ * 1e-5 * M_PI / 180);
    for (size_t p = 0; p < pieces.size(); ++p) {
        if (!usable[p]) continue;
        // The middle by point count, not by length: point 2 of five, but the end point of two. A
        // usable piece needs at least one point.
        const Pt& m = pieces[p].pts[pieces[p].pts.size() / 2];
        const double mx = static_cast<double>(m.x) + originLon_, my = static_cast<double>(m.y) + originLat_;
        // Cities this link has already counted for, so that two sides in one city, or a shared
        // parent, are handled once.
        std::vector<int> reached;
        for (int side : sides_[p]) {
            // Climbs from the side's place through its parents, so a link in a suburb also counts
            // for the town above it. A negative index ends the climb, and the guard ends it if the
            // parents form a loop.
            for (int q = side, guard = 0; q >= 0 && guard < 64; q = all[static_cast<size_t>(q)].parent, ++guard) {
                const int c = cityOf[static_cast<size_t>(q)];
                if (c < 0 || std::find(reached.begin(), reached.end(), c) != reached.end()) continue;
                reached.push_back(c);
                StreetTablePlace& place = cities[static_cast<size_t>(c)];
                if (pieceStreet[p] >= 0) place.streets.insert(static_cast<uint32_t>(pieceStreet[p]));
                const double dx = (mx - cityPoints[static_cast<size_t>(c)].first) * cosLat;
                const double dy = my - cityPoints[static_cast<size_t>(c)].second;
                const double d = dx * dx + dy * dy;
                // On equal distance the earlier piece stays.
                if (place.best < 0 || d < place.best) {
                    place.best = d;
                    place.piece = static_cast<int>(p);
                }
            }
        }
        // Stands after the city walk on purpose: a link without a street index can still give a
        // city its position, but has no street to add to a postcode.
        if (pieceStreet[p] < 0) continue;
        const auto& numbers = postcodeNumbers_[static_cast<size_t>(pieceRegions_[p])];
        for (const std::string& code : postcodeSides_[p]) {
            // Codes are looked up in the link's own region; an empty or unknown one is passed
            // over.
            const auto it = code.empty() ? numbers.end() : numbers.find(code);
            if (it != numbers.end()) postcodes[it->second].streets.insert(static_cast<uint32_t>(pieceStreet[p]));
        }
    }
    // Where no postcode area draws the codes, the addresses tell them.
    for (const auto& [p, code] : addressCodes) {
        const size_t piece = static_cast<size_t>(p);
        if (code.empty() || pieceStreet[piece] < 0) continue;
        const auto& numbers = postcodeNumbers_[static_cast<size_t>(pieceRegions_[piece])];
        const auto it = numbers.find(code);
        // A street already entered through a link side is not doubled, since the set takes it
        // once.
        if (it != numbers.end()) postcodes[it->second].streets.insert(static_cast<uint32_t>(pieceStreet[piece]));
    }
    for (const StreetTablePlace& c : cities) {
        StreetPlaceSpec place;
        place.streets.assign(c.streets.begin(), c.streets.end());
        // A city no link reached is still written, without a position, so the cities keep the
        // order of cityPlaces_.
        if (c.piece >= 0) {
            const Piece& pc = pieces[static_cast<size_t>(c.piece)];
            place.hasPosition = true;
            place.column = static_cast<int16_t>(pc.column);
            place.row = static_cast<int16_t>(pc.row);
            place.link = static_cast<uint16_t>(trace[static_cast<size_t>(c.piece)].link & 0x3FFF);
        }
        spec.cities.push_back(std::move(place));
    }
    for (size_t k = 0; k < postcodes.size(); ++k) {
        StreetPlaceSpec place;
        place.streets.assign(postcodes[k].streets.begin(), postcodes[k].streets.end());
        place.hasPosition = postcodeLinks_[k].present;
        place.column = postcodeLinks_[k].column;
        place.row = postcodeLinks_[k].row;
        place.link = postcodeLinks_[k].link;
        spec.postcodes.push_back(std::move(place));
    }
    writer->SetLayerSection(TextSections::kStreetTable, BuildStreetTableSection(spec));
    // Overwrites these counters instead of adding to them, and leaves the other fields of stats as
    // they were.
    if (stats) {
        stats->addresses = counts.addresses;
        stats->addressesPlaced = counts.addressesPlaced;
        stats->addressesUnplaced = counts.addressesUnplaced;
        stats->addressesSimplified = counts.addressesSimplified;
        stats->interpolations = counts.interpolations;
        stats->interpolationsSkipped = counts.interpolationsSkipped;
        stats->interpolatedNumbers = counts.interpolatedNumbers;
        stats->numbersLeftOver = counts.numbersLeftOver;
        stats->numberedLinks = counts.numberedLinks;
        stats->streetRecords = counts.streetRecords;
    }
}

}  // namespace nav::cardbuilder
