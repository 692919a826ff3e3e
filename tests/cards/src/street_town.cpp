#include "nav/test/street_town.h"

#include <cmath>
#include <cstdio>
#include <map>

namespace nav::test {

namespace {

using Tags = std::vector<std::pair<std::string, std::string>>;

class TownXml {
public:
    long long Node(LonLat p, const Tags& tags = {}) {
        const auto key = std::make_pair(std::llround(p.lon * 1e7), std::llround(p.lat * 1e7));
        if (tags.empty()) {
            const auto it = shared_.find(key);
            if (it != shared_.end()) return it->second;
        }
        const long long id = nextNode_++;
        if (tags.empty()) shared_[key] = id;
        char buf[160];
        std::snprintf(buf, sizeof buf, "  <node id=\"%lld\" version=\"1\" lat=\"%.7f\" lon=\"%.7f\"", id, p.lat, p.lon);
        nodes_ += buf;
        if (tags.empty()) {
            nodes_ += "/>\n";
        } else {
            nodes_ += ">" + TagText(tags) + "</node>\n";
        }
        return id;
    }
    long long Way(const std::vector<long long>& nodes, const Tags& tags) {
        const long long id = nextWay_++;
        ways_ += "  <way id=\"" + std::to_string(id) + "\" version=\"1\">";
        for (long long n : nodes) ways_ += "<nd ref=\"" + std::to_string(n) + "\"/>";
        ways_ += TagText(tags) + "</way>\n";
        return id;
    }
    void Area(const std::vector<LonLat>& ring, const Tags& tags) {
        std::vector<long long> nodes;
        for (const LonLat& p : ring) nodes.push_back(Node(p));
        nodes.push_back(nodes.front());
        const long long way = Way(nodes, {});
        relations_ += "  <relation id=\"" + std::to_string(nextRelation_++) + "\" version=\"1\"><member type=\"way\" ref=\"" +
                      std::to_string(way) + "\" role=\"outer\"/>" + TagText(tags) + "</relation>\n";
    }
    long long Relation(long long outerWay, const Tags& tags) {
        relations_ += "  <relation id=\"" + std::to_string(nextRelation_) + "\" version=\"1\"><member type=\"way\" ref=\"" +
                      std::to_string(outerWay) + "\" role=\"outer\"/>" + TagText(tags) + "</relation>\n";
        return nextRelation_++;
    }
    std::string Text() const {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\" generator=\"tests\">\n" + nodes_ +
               ways_ + relations_ + "</osm>\n";
    }

private:
    static std::string TagText(const Tags& tags) {
        std::string out;
        for (const auto& [k, v] : tags) out += "<tag k=\"" + k + "\" v=\"" + v + "\"/>";
        return out;
    }
    std::map<std::pair<long long, long long>, long long> shared_;
    std::string nodes_, ways_, relations_;
    long long nextNode_ = 1, nextWay_ = 1, nextRelation_ = 1;
};

}  // namespace

StreetTown MakeStreetTown() {
    // Lon 9.52 (a tile edge) lies some 759 m east of the base, the border
    // of the two countries (lon 9.53) some 1517 m east.
    const LonLat base{9.5100, 47.0900};
    auto at = [&](double east, double north) { return Offset(base, east, north); };
    StreetTown town;
    TownXml xml;

    // Two countries side by side, one municipality in each.
    xml.Area({{9.49, 47.07}, {9.53, 47.07}, {9.53, 47.11}, {9.49, 47.11}},
             {{"type", "boundary"}, {"boundary", "administrative"}, {"admin_level", "2"}, {"name", "Liechtenstein"},
              {"ISO3166-1:alpha2", "LI"}});
    xml.Area({{9.53, 47.07}, {9.57, 47.07}, {9.57, 47.11}, {9.53, 47.11}},
             {{"type", "boundary"}, {"boundary", "administrative"}, {"admin_level", "2"}, {"name", "Schweiz"},
              {"ISO3166-1:alpha2", "CH"}});
    xml.Area({{9.495, 47.075}, {9.529, 47.075}, {9.529, 47.105}, {9.495, 47.105}},
             {{"type", "boundary"}, {"boundary", "administrative"}, {"admin_level", "8"}, {"name", "Lindach"}});
    xml.Area({{9.531, 47.075}, {9.565, 47.075}, {9.565, 47.105}, {9.531, 47.105}},
             {{"type", "boundary"}, {"boundary", "administrative"}, {"admin_level", "8"}, {"name", "Rheinau"}});

    // A street is one way per stretch between its points, so that every
    // point is a junction and ends a link.
    auto street = [&](const std::string& name, std::vector<LonLat> points, const std::string& postcode) {
        Tags tags = {{"highway", "residential"}, {"name", name}};
        if (!postcode.empty()) tags.emplace_back("postal_code", postcode);
        for (size_t k = 1; k < points.size(); ++k) xml.Way({xml.Node(points[k - 1]), xml.Node(points[k])}, tags);
        town.streets.push_back({name, std::move(points), postcode});
    };
    // East-west streets with a junction every 300 m; north-south ones at
    // both ends of the grid every 250 m; the Grenzweg crosses the border.
    street("Lindenstrasse", {at(0, 0), at(300, 0), at(600, 0), at(900, 0), at(1200, 0)}, "9490");
    street("Birkenweg", {at(0, 250), at(300, 250), at(600, 250), at(900, 250), at(1200, 250)}, "9490");
    street("Ahornallee", {at(0, 500), at(300, 500), at(600, 500), at(900, 500), at(1200, 500)}, "9491");
    street("Obere Gasse", {at(0, 0), at(0, 250), at(0, 500)}, "9491");
    street("Untere Gasse", {at(1200, -250), at(1200, 0), at(1200, 250), at(1200, 500)}, "9490");
    street("Grenzweg", {at(1200, -250), at(1500, -250), at(1800, -250)}, "");

    auto address = [&](const std::string& name, const std::string& number, LonLat p) {
        return xml.Node(p, {{"addr:street", name}, {"addr:housenumber", number}});
    };
    auto add = [&](const std::string& name, const std::string& number, const std::string& typed, double east,
                   double north) {
        address(name, number, at(east, north));
        town.addresses.push_back({name, number, typed, at(east, north)});
    };
    // Lindenstrasse: odd numbers on its north (first) side, even ones on
    // its south side, a house every 30 m; 5 and 7 are one house, 12 has
    // a 12a beside it and 31 a 31 B (the middles of their links).
    for (int k = 0; k < 40; ++k) {
        const double east = 15 + 30 * k;
        const int odd = 2 * k + 1, even = 2 * k + 2;
        add("Lindenstrasse", std::to_string(even), std::to_string(even), east, -20);
        if (odd == 5) {
            address("Lindenstrasse", "5-7", at(90, 20));
            town.addresses.push_back({"Lindenstrasse", "5-7", "5", at(90, 20)});
            town.addresses.push_back({"Lindenstrasse", "5-7", "7", at(90, 20)});
        } else if (odd != 7) {
            add("Lindenstrasse", std::to_string(odd), std::to_string(odd), east, 20);
        }
    }
    add("Lindenstrasse", "12a", "12A", 150, -20);
    add("Lindenstrasse", "31 B", "31B", 450, 20);

    // Interpolation ways between numbered end nodes.
    auto interpolation = [&](const std::string& name, const std::string& kind, bool tagStreet, int from, int to,
                             double east0, double north0, double east1, double north1) {
        const long long a = address(name, std::to_string(from), at(east0, north0));
        const long long b = address(name, std::to_string(to), at(east1, north1));
        town.addresses.push_back({name, std::to_string(from), std::to_string(from), at(east0, north0)});
        town.addresses.push_back({name, std::to_string(to), std::to_string(to), at(east1, north1)});
        Tags tags = {{"addr:interpolation", kind}};
        if (tagStreet) tags.emplace_back("addr:street", name);
        xml.Way({a, xml.Node(at((east0 + east1) / 2, (north0 + north1) / 2)), b}, tags);
        const int step = kind == "all" ? 1 : 2;
        for (int n = from + step; n < to; n += step) {
            const double share = static_cast<double>(n - from) / (to - from);
            town.interpolated.push_back({name, std::to_string(n), std::to_string(n),
                                         at(east0 + share * (east1 - east0), north0 + share * (north1 - north0))});
        }
    };
    // Birkenweg: odd numbers only, on its north side, the way naming no
    // street (its end nodes do).
    interpolation("Birkenweg", "odd", false, 1, 79, 10, 270, 1190, 270);
    // Ahornallee: even numbers on the south side.
    interpolation("Ahornallee", "even", true, 2, 80, 10, 480, 1190, 480);

    // Obere Gasse runs north: its first side is the west side.
    add("Obere Gasse", "1", "1", -20, 60);
    add("Obere Gasse", "3", "3", -20, 125);
    add("Obere Gasse", "5", "5", -20, 190);
    add("Obere Gasse", "7", "7", -20, 310);
    add("Obere Gasse", "9", "9", -20, 440);
    add("Obere Gasse", "2", "2", 20, 80);
    add("Obere Gasse", "4", "4", 20, 170);
    // Five lettered numbers on one side of a link: four fit beside its
    // plain numbers (five number sets), 20e is left over.
    for (char letter = 'a'; letter <= 'e'; ++letter) {
        add("Obere Gasse", std::string("20") + letter,
            letter == 'e' ? "" : std::string("20") + static_cast<char>(letter - 'a' + 'A'), 20,
            365 + 5 * (letter - 'a'));
    }
    // Untere Gasse: "4bis" and "7 с1" are read as 4 and 7; a number
    // without a digit is no number.
    add("Untere Gasse", "2", "2", 1180, 30);
    add("Untere Gasse", "4bis", "4", 1180, 100);
    add("Untere Gasse", "6", "6", 1180, 170);
    add("Untere Gasse", "1", "1", 1220, 60);
    add("Untere Gasse", "3", "3", 1220, 200);
    add("Untere Gasse", "7 \u0441""1", "7", 1220, 375);
    add("Untere Gasse", "Haus A", "", 1220, 420);
    // Every number from 21 to 28 along its southern link, west side.
    interpolation("Untere Gasse", "all", true, 21, 28, 1180, -240, 1180, -10);
    // Grenzweg: 1 to 5 and 2 in Liechtenstein, 7 to 11 and 4 in
    // Switzerland (a single number on a side stands for the link's middle).
    add("Grenzweg", "1", "1", 1250, -230);
    add("Grenzweg", "3", "3", 1350, -230);
    add("Grenzweg", "5", "5", 1450, -230);
    add("Grenzweg", "7", "7", 1560, -230);
    add("Grenzweg", "9", "9", 1660, -230);
    add("Grenzweg", "11", "11", 1760, -230);
    add("Grenzweg", "2", "2", 1340, -270);
    add("Grenzweg", "4", "4", 1650, -270);
    // A street that does not exist, and a house named by its place only.
    add("Nirgendweg", "1", "", 600, 100);
    xml.Node(at(650, 100), {{"addr:place", "Lindach"}, {"addr:housenumber", "8"}});
    town.addresses.push_back({"", "8", "", at(650, 100)});

    // Points of interest. The square rings stand at their centres.
    auto ring = [&](double east, double north, double half) {
        return std::vector<long long>{xml.Node(at(east - half, north - half)), xml.Node(at(east + half, north - half)),
                                      xml.Node(at(east + half, north + half)), xml.Node(at(east - half, north + half))};
    };
    auto point = [&](TownPoint::Kind kind, double east, double north, const Tags& tags) {
        if (kind == TownPoint::kNode) {
            xml.Node(at(east, north), tags);
        } else {
            std::vector<long long> nodes = ring(east, north, 20);
            nodes.push_back(nodes.front());
            if (kind == TownPoint::kWay) {
                xml.Way(nodes, tags);
            } else {
                xml.Relation(xml.Way(nodes, {}), tags);
            }
        }
        town.points.push_back({kind, tags, at(east, north)});
    };
    point(TownPoint::kNode, 150, 15,
          {{"amenity", "restaurant"}, {"name", "Zum Löwen"}, {"name:fr", "Au Lion"}, {"alt_name", "Löwen;Zum Löwen"},
           {"phone", "+423 (0)12-34  56 ab;+41 1"}, {"ref", "R12"}});
    point(TownPoint::kNode, 450, -15, {{"tourism", "hotel"}, {"amenity", "restaurant"}, {"name", "Hotel Linde"}});
    point(TownPoint::kNode, 1650, -235, {{"amenity", "fuel"}, {"name", "Tankstelle Rhein"}, {"contact:phone", "+41 81 234"}});
    point(TownPoint::kWay, 700, 375, {{"tourism", "camp_site"}, {"name", "Camping Birkenhain"}});
    point(TownPoint::kRelation, 950, 125, {{"type", "multipolygon"}, {"tourism", "museum"}, {"name", "Landesmuseum"},
                                          {"short_name", "Museum"}, {"ref", "\u00e9t\u00e9"}});
    point(TownPoint::kNode, 320, 10, {{"amenity", "parking"}});
    point(TownPoint::kNode, 60, 260, {{"amenity", "restaurant"}, {"name", "Birkenstube"}, {"ref", "far too long a code text"}});
    // Beyond the tiles of the roads: on no link.
    point(TownPoint::kNode, 600, 3500, {{"amenity", "cafe"}, {"name", "Berghaus"}});

    town.osm = xml.Text();
    return town;
}

}  // namespace nav::test
