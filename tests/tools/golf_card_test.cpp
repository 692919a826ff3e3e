// golf.db as the card builder writes it. The writer's text is checked
// byte for byte where the format fixes it, and its positions through a
// decoding of the format's own written here. mkcard on the demo town
// gives its course at both places the program looks, with holes, tees,
// greens and hazards where the town's geometry puts them. The Andorra
// extract has no golf features and gives no golf.db; with a two-hole
// course merged into a copy of it, golfinfo's green and hazard yards
// agree within a yard with an ellipsoidal inverse computed here.
#include <gtest/gtest.h>

#include <osmium/builder/attr.hpp>
#include <osmium/handler.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/io/any_output.hpp>
#include <osmium/memory/buffer.hpp>
#include <osmium/visitor.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "nav/cardbuilder/golf_db_writer.h"
#include "nav/test/real_extracts.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"
#include "real_cards.h"

namespace fs = std::filesystem;
using nav::cardbuilder::GolfDbCourse;
using nav::cardbuilder::GolfDbPoint;

namespace {
namespace golf_card_test {

// Reads in binary so that the CR LF line ends the tests compare byte for byte arrive unchanged. A
// file that can't be opened reads as an empty string, so callers check the exit code, the file's
// existence or the content as well.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Empty fields are kept, because Decode and Fields depend on each piece's place: n separators give
// n + 1 fields, "a,,b" gives "a", "" and "b", and an empty string gives one empty field.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const size_t end = s.find(sep, start);
        out.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return out;
        start = end + 1;
    }
}

// The scrambled position, decoded from the format's description: key =
// 81920 - the fourth field; 97 in a degree or minute field is 0; the
// eighth field over 97 when its integer part is 97, else over the key.
GolfDbPoint Decode(const std::string& wx) {
    const std::vector<std::string> f = Split(wx, ',');
    EXPECT_EQ(f.size(), 8u) << wx;
    // The check above records a failure but does not stop, and a fatal assertion can't be used in
    // a function that returns a value. This return keeps the indexing below within the eight
    // fields.
    if (f.size() != 8) return {};
    // The fourth field is itself the longitude's seconds in hundredths, stored plainly, and the
    // other fields are read through the key it gives. With 4000, that is 40.00 seconds, the key is
    // 77920; a degree field of 77872 then means 48.
    const long long key = 81920 - std::atoll(f[3].c_str());
    auto value = [key](const std::string& field) {
        const long long v = std::atoll(field.c_str());
        return v == 97 ? 0 : key - v;
    };
    // The hemispheres are letters hidden as key minus character code: with key 77920 an E, code
    // 69, is stored as 77851.
    const char lonHem = static_cast<char>(key - std::atoll(f[0].c_str()));
    const char latHem = static_cast<char>(key - std::atoll(f[4].c_str()));
    EXPECT_TRUE(lonHem == 'E' || lonHem == 'W') << wx;
    EXPECT_TRUE(latHem == 'N' || latHem == 'S') << wx;
    const double eighth = std::strtod(f[7].c_str(), nullptr);
    // Only the integer part, which atoll reads up to the decimal point, selects the divisor. A
    // field of 97.5 is therefore read as 97.5 / 97, about 1.005 seconds, even if 97.5 / 77920 was
    // meant, so the writer has to keep ordinary values out of that range.
    const double latSeconds = std::atoll(f[7].c_str()) == 97 ? eighth / 97 : eighth / static_cast<double>(key);
    GolfDbPoint p;
    p.lon = value(f[1]) + value(f[2]) / 60.0 + std::atoll(f[3].c_str()) / 100.0 / 3600.0;
    p.lat = value(f[5]) + value(f[6]) / 60.0 + latSeconds / 3600.0;
    // Degrees, minutes and seconds are magnitudes, so the sign goes on after they are summed;
    // negating the degrees alone would move a western 70.5 to -69.5.
    if (lonHem != 'E') p.lon = -p.lon;
    if (latHem != 'N') p.lat = -p.lat;
    return p;
}

// Vincenty's inverse on WGS84: metres between two positions.
double Geodesic(GolfDbPoint a, GolfDbPoint b) {
    constexpr double A = 6378137.0, F = 1 / 298.257223563, B = A * (1 - F);
    const double rad = M_PI / 180;
    const double L = (b.lon - a.lon) * rad;
    // These are the reduced latitudes, which carry the ellipsoid's flattening into the spherical
    // trigonometry of the loop.
    const double u1 = std::atan((1 - F) * std::tan(a.lat * rad));
    const double u2 = std::atan((1 - F) * std::tan(b.lat * rad));
    const double su1 = std::sin(u1), cu1 = std::cos(u1), su2 = std::sin(u2), cu2 = std::cos(u2);
    double lambda = L, sigma = 0, ss = 0, cs = 0, ca2 = 0, c2sm = 0;
    // Starts from the plain longitude difference and corrects it until a pass changes it by less
    // than 1e-13 radians, under a micrometre on the ground. The limit of 200 ends the loop for
    // nearly antipodal points, where the method may not converge; the points compared here lie
    // close together.
    for (int i = 0; i < 200; ++i) {
        const double sl = std::sin(lambda), cl = std::cos(lambda);
        ss = std::hypot(cu2 * sl, cu1 * su2 - su1 * cu2 * cl);
        // Coincident points have no azimuth. Returning here avoids dividing by ss, which is zero
        // for them.
        if (ss == 0) return 0;
        cs = su1 * su2 + cu1 * cu2 * cl;
        sigma = std::atan2(ss, cs);
        const double sa = cu1 * cu2 * sl / ss;
        ca2 = 1 - sa * sa;
        // On the equator ca2 is zero and the quotient would be 0 / 0; the term is zero there by
        // definition.
        c2sm = ca2 != 0 ? cs - 2 * su1 * su2 / ca2 : 0;
        const double C = F / 16 * ca2 * (4 + F * (4 - 3 * ca2));
        const double next = L + (1 - C) * F * sa * (sigma + C * ss * (c2sm + C * cs * (-1 + 2 * c2sm * c2sm)));
        const bool done = std::fabs(next - lambda) < 1e-13;
        lambda = next;
        if (done) break;
    }
    const double u2b = ca2 * (A * A - B * B) / (B * B);
    const double AA = 1 + u2b / 16384 * (4096 + u2b * (-768 + u2b * (320 - 175 * u2b)));
    const double BB = u2b / 1024 * (256 + u2b * (-128 + u2b * (74 - 47 * u2b)));
    const double ds = BB * ss * (c2sm + BB / 4 * (cs * (-1 + 2 * c2sm * c2sm) -
                                                   BB / 6 * c2sm * (-3 + 4 * ss * ss) * (-3 + 4 * c2sm * c2sm)));
    return B * AA * (sigma - ds);
}

// A yard counts as 0.914 m here and as 0.9144 m in the tee distance check of the merged course.
// Over 220 m the two differ by about a tenth of a yard, well within the tolerance of one yard.
double Yards(GolfDbPoint a, GolfDbPoint b) { return Geodesic(a, b) / 0.914; }

// The value of attribute `name` in the element text `tag`.
std::string Attr(const std::string& tag, const std::string& name) {
    // The leading space and the =" after the name make the match exact, and those three characters
    // are the 3 added to find the value. Values come back still escaped. A missing attribute and
    // an empty one both give an empty string, so a test that must tell them apart searches the
    // tag's text itself.
    const size_t at = tag.find(" " + name + "=\"");
    if (at == std::string::npos) return {};
    const size_t start = at + name.size() + 3;
    return tag.substr(start, tag.find('"', start) - start);
}

// The start tags of `element` in text, in order.
std::vector<std::string> Tags(const std::string& text, const std::string& element) {
    std::vector<std::string> out;
    size_t at = 0;
    // The space after the element name keeps a longer name from matching, and also means that
    // elements without attributes, such as TC and BD, are not found. The tag ends at the first >,
    // so attribute values must not hold a bare one.
    while ((at = text.find("<" + element + " ", at)) != std::string::npos) {
        const size_t end = text.find('>', at);
        out.push_back(text.substr(at, end - at + 1));
        at = end;
    }
    return out;
}

// ---- The writer's low-level API. ----

TEST(GolfDbWriter, WritesTheFormatsElementsInTheirOrder) {
    GolfDbCourse c;
    // The ampersand and the quotes have to come out as entities, or the name would end its own
    // attribute early.
    c.name = "Links & \"Dunes\"";
    c.address = "Shore Road 1,Northbay";
    c.postcode = "AB1 2CD";
    c.club = GolfDbPoint{56.5, -2.5};
    c.phone = "+44 1";
    c.web = "https://links.example";
    c.text = "est. 1890";
    // No DU: the course is in yards.
    c.teeColours = {"W", "Q", "R"};
    nav::cardbuilder::GolfDbHole h;
    h.number = 7;
    h.point = GolfDbPoint{56.5, -2.5};
    // The two tees without a type must be written without TY. The third names its own, which goes
    // ahead of YD.
    h.tees = {{412, 4, 9, std::nullopt}, {398, 4, 9, std::nullopt}, {350, 5, 3, std::string("X")}};
    // The flag on the last point reverses its attributes: B is expected as WX then TY, the other
    // two as TY then WX.
    h.green = {{"F", {56.501, -2.5}, false}, {"C", {56.5011, -2.5}, false}, {"B", {56.5012, -2.5}, true}};
    // A hazard without a side must leave PO out altogether, not write it empty.
    h.hazards = {{"W", {56.5005, -2.5}, 1}, {"W", {56.5006, -2.5}, 5}, {"X", {56.5007, -2.5}, std::nullopt},
                 {"T", {56.5008, -2.5}, 9}};
    c.holes = {h};
    const std::string pos = nav::cardbuilder::GolfDbPositionText(GolfDbPoint{56.5, -2.5});
    auto wx = [](double lat, double lon) { return nav::cardbuilder::GolfDbPositionText(GolfDbPoint{lat, lon}); };
    // The positions in this text come from the writer's own GolfDbPositionText, so the comparison
    // fixes only elements, attribute order, escaping and line ends. Whether a position is right is
    // checked separately by decoding it.
    const std::string expected =
        "<GC NM=\"Links &amp; &quot;Dunes&quot;\">\r\n"
        "<HD AD=\"Shore Road 1,Northbay\" PS=\"AB1 2CD\" WX=\"" + pos +
        "\" PH=\"+44 1\" WB=\"https://links.example\" ST=\"est. 1890\">\r\n"
        "<TC>W</TC>\r\n<TC>Q</TC>\r\n<TC>R</TC>\r\n"
        "</HD>\r\n<BD>\r\n"
        "<HL NO=\"7\" WX=\"" + pos + "\">\r\n"
        "<TB YD=\"412\" PA=\"4\" SI=\"9\"></TB>\r\n"
        "<TB YD=\"398\" PA=\"4\" SI=\"9\"></TB>\r\n"
        "<TB TY=\"X\" YD=\"350\" PA=\"5\" SI=\"3\"></TB>\r\n"
        "<GR TY=\"F\" WX=\"" + wx(56.501, -2.5) + "\"></GR>\r\n"
        "<GR TY=\"C\" WX=\"" + wx(56.5011, -2.5) + "\"></GR>\r\n"
        "<GR WX=\"" + wx(56.5012, -2.5) + "\" TY=\"B\"></GR>\r\n"
        "<TR TY=\"W\" WX=\"" + wx(56.5005, -2.5) + "\" PO=\"1\"></TR>\r\n"
        "<TR TY=\"W\" WX=\"" + wx(56.5006, -2.5) + "\" PO=\"5\"></TR>\r\n"
        "<TR TY=\"X\" WX=\"" + wx(56.5007, -2.5) + "\"></TR>\r\n"
        "<TR TY=\"T\" WX=\"" + wx(56.5008, -2.5) + "\" PO=\"9\"></TR>\r\n"
        "</HL>\r\n</BD>\r\n</GC>\r\n";
    EXPECT_EQ(nav::cardbuilder::GolfDbText({c}), expected);

    nav::test::TempDir dir;
    std::string error;
    ASSERT_TRUE(nav::cardbuilder::WriteGolfDb(dir.path() / "golf.db", {c, c}, &error)) << error;
    // Courses follow one another with no root element or separator, so the same course given twice
    // yields exactly its text twice.
    EXPECT_EQ(ReadAll(dir.path() / "golf.db"), expected + expected);
    EXPECT_FALSE(nav::cardbuilder::WriteGolfDb(dir.path() / "missing" / "golf.db", {c}, &error));
}

// The limit is 127 bytes of escaped text, not of characters. The two-byte letter used here makes
// the difference visible: 63 of them take 126 bytes, and a 64th would need 128.
TEST(GolfDbWriter, LongValuesAreCutAtACharacterWithinTheReadersLimit) {
    std::string e63;
    for (int i = 0; i < 63; ++i) e63 += "\xC3\xA9";
    // Sixty letters, 120 bytes. With "abcd" that makes 124, and the five bytes of &amp; would
    // reach 129, so the cut falls before the entity and drops all that follows. With "a&c" the
    // escaped text is 120 + 1 + 5 + 1 = 127 and stays whole.
    const std::string e60 = e63.substr(0, 120);
    struct Case {
        std::string name, written;
    } cases[] = {
        {e63 + "\xC3\xA9", e63},             // not through the character at byte 127
        {e60 + "abcd&efgh", e60 + "abcd"},  // not through the entity
        {e60 + "a&c", e60 + "a&amp;c"},     // 127 bytes
    };
    for (const Case& k : cases) {
        GolfDbCourse c;
        c.name = k.name;
        const std::string nm = Attr(Tags(nav::cardbuilder::GolfDbText({c}), "GC").at(0), "NM");
        EXPECT_EQ(nm, k.written);
        EXPECT_LE(nm.size(), 127u);
    }
}

TEST(GolfDbWriter, PositionsDecodeToWhatWasWritten) {
    struct Case {
        double lat, lon;
    } cases[] = {
        {48.0230, 7.9600},       // north-east
        {-33.8688, -70.6693},    // south-west
        {0.0002, 0.0003},        // zero degrees and minutes: the reserved value
        {51.0, -0.0},            // whole degrees
        {42.5, 179.99999},       // seconds rounding up to the next degree
        // Latitude seconds whose product with the key has the reserved
        // integer part (key 81920 - 4000 = 77920: 97.5 / 77920 s).
        {10 + 97.5 / 77920 / 3600, 1 + 40.0 / 3600},
    };
    // Each position goes through the writer and back through Decode, which shares no code with it.
    // Longitude is stored in hundredths of a second, so rounding alone may cost 0.005 seconds; the
    // latitude's tolerance of 2e-5 seconds is under a millimetre on the ground.
    for (const Case& k : cases) {
        const std::string wx = nav::cardbuilder::GolfDbPositionText(GolfDbPoint{k.lat, k.lon});
        const GolfDbPoint p = Decode(wx);
        // A hundredth of a second of longitude; latitude far finer.
        EXPECT_NEAR(p.lon, k.lon, 0.0051 / 3600) << wx;
        EXPECT_NEAR(p.lat, k.lat, 2e-5 / 3600) << wx;
        const std::vector<std::string> f = Split(wx, ',');
        // The last case would naturally give 97.5 here, which a reader divides by 97 and not by
        // the key. The writer has to step around that value and still stay within the latitude
        // tolerance above.
        EXPECT_NE(std::atoll(f[7].c_str()), 97) << wx;
    }
}

// ---- mkcard on the demo town. ----

struct DemoNodes {
    std::map<int64_t, GolfDbPoint> at;
};

// Collects node positions by id, so that the expectations below follow the map's source and not
// coordinates copied into the test. The map belongs to the caller and must outlive the handler.
class DemoNodeReader : public osmium::handler::Handler {
public:
    explicit DemoNodeReader(DemoNodes* out) : out_(out) {}
    void node(const osmium::Node& n) { out_->at[n.id()] = {n.location().lat(), n.location().lon()}; }

private:
    DemoNodes* out_;
};

TEST(GolfCardDemo, TheTownsCourseAtBothPlacesWithItsHolesGreensAndHazards) {
    nav::test::TempDir dir;
    const fs::path card = dir.path() / "card";
    const nav::test::ProgramRun r = nav::test::RunProgram({NAV_MKCARD_EXE, NAV_DEMO_OSM, card.string()},
                                                          dir.path() / "mkcard.txt");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::string text = ReadAll(card / "golf.db");
    EXPECT_EQ(ReadAll(card / "tavrin" / "db" / "golf.db"), text);

    DemoNodes nodes;
    {
        osmium::io::Reader reader(NAV_DEMO_OSM, osmium::osm_entity_bits::node);
        DemoNodeReader h(&nodes);
        osmium::apply(reader, h);
        // Closing explicitly lets a read error surface as an exception; the reader's destructor
        // would swallow it.
        reader.close();
    }
    const std::vector<std::string> courses = Tags(text, "GC");
    ASSERT_EQ(courses.size(), 1u) << text;
    EXPECT_EQ(Attr(courses[0], "NM"), "Golfclub Lindenau");
    const std::string head = Tags(text, "HD").at(0);
    EXPECT_EQ(Attr(head, "AD"), "Waldweg 12, Lindenau");
    EXPECT_EQ(Attr(head, "PS"), "");
    EXPECT_EQ(Attr(head, "PH"), "+49 7601 12345");
    EXPECT_EQ(Attr(head, "WB"), "https://golf.lindenau.example");
    EXPECT_EQ(Attr(head, "DU"), "M");
    EXPECT_NE(text.find("<TC>W</TC>\r\n<TC>Y</TC>\r\n</HD>"), std::string::npos) << text;
    // The clubhouse's centre, between its corners.
    const GolfDbPoint club = Decode(Attr(head, "WX"));
    // Two opposite corners, whose mean is the centre of the rectangle. The half metre allowed
    // covers the rounding of longitude to a hundredth of a second, about 0.2 m at this latitude.
    const GolfDbPoint c0 = nodes.at.at(63005), c2 = nodes.at.at(63007);
    EXPECT_LT(Geodesic(club, {(c0.lat + c2.lat) / 2, (c0.lon + c2.lon) / 2}), 0.5);

    // Holes in ref order (the way of hole 2 comes first in the file).
    const std::vector<std::string> holes = Tags(text, "HL");
    ASSERT_EQ(holes.size(), 2u);
    EXPECT_EQ(Attr(holes[0], "NO"), "1");
    EXPECT_EQ(Attr(holes[1], "NO"), "2");
    const size_t hole1At = text.find(holes[0]), hole2At = text.find(holes[1]);
    // Each hole's text runs from its own start tag to the next hole's, or to the end of the file.
    // This works because the file was just shown to hold one course with two holes.
    const std::vector<std::string> holeText = {text.substr(hole1At, hole2At - hole1At), text.substr(hole2At)};
    // Hole 1: tee 1 -> dogleg vertex -> green; hole 2 straight east.
    const GolfDbPoint h1a = nodes.at.at(63017), h1b = nodes.at.at(63018), h1c = nodes.at.at(63019);
    const GolfDbPoint h2a = nodes.at.at(63010), h2b = nodes.at.at(63011);
    const GolfDbPoint y0 = nodes.at.at(63013), y2 = nodes.at.at(63015);
    const GolfDbPoint yellowTee{(y0.lat + y2.lat) / 2, (y0.lon + y2.lon) / 2};
    EXPECT_LT(Geodesic(Decode(Attr(holes[0], "WX")), h1a), 0.5);
    // Summed along both legs, since the hole bends at the middle node. The head declares DU as M,
    // so the YD numbers below are compared with metres.
    const double length1 = Geodesic(h1a, h1b) + Geodesic(h1b, h1c);
    const std::vector<std::string> tees1 = Tags(holeText[0], "TB");
    ASSERT_EQ(tees1.size(), 2u);
    // White: its tee lies behind the first node (the whole length);
    // yellow: from the point on the way level with its tee, 40 m on.
    EXPECT_NEAR(std::atoi(Attr(tees1[0], "YD").c_str()), length1, 1.0);
    // YD is a whole number, hence the tolerance of 1. The tee lies beside the line, so its
    // straight distance from the first node only approximates the stretch to subtract.
    EXPECT_NEAR(std::atoi(Attr(tees1[1], "YD").c_str()), length1 - Geodesic(h1a, yellowTee), 1.0);
    EXPECT_EQ(Attr(tees1[0], "PA"), "4");
    EXPECT_EQ(Attr(tees1[0], "SI"), "3");
    const std::vector<std::string> tees2 = Tags(holeText[1], "TB");
    ASSERT_EQ(tees2.size(), 2u);
    // No yellow tee near hole 2: the whole length for both.
    EXPECT_NEAR(std::atoi(Attr(tees2[0], "YD").c_str()), Geodesic(h2a, h2b), 1.0);
    EXPECT_EQ(Attr(tees2[1], "YD"), Attr(tees2[0], "YD"));
    EXPECT_EQ(Attr(tees2[1], "PA"), "3");

    // Greens: hole 1's centre is its pin, F and B on the line along the
    // last segment either side of it; hole 2's centre is its centroid.
    auto green = [&](int hole, const char* ty) {
        // If the point is missing, the failure is recorded and a default position returned, so the
        // remaining checks still run and report.
        for (const std::string& g : Tags(holeText[hole], "GR")) {
            if (Attr(g, "TY") == ty) return Decode(Attr(g, "WX"));
        }
        ADD_FAILURE() << "no GR " << ty;
        return GolfDbPoint{};
    };
    const GolfDbPoint pin = nodes.at.at(63028);
    EXPECT_LT(Geodesic(green(0, "C"), pin), 0.3);
    const double front = Geodesic(green(0, "F"), pin), back = Geodesic(green(0, "B"), pin);
    EXPECT_GT(front, 8);
    EXPECT_LT(front, 20);
    EXPECT_GT(back, 8);
    EXPECT_LT(back, 20);
    // F must be the point nearer the dogleg, from where the green is approached. The next check
    // holds only if the pin lies between F and B on one line: off that line the two parts would
    // add up to more than the whole.
    EXPECT_LT(Geodesic(green(0, "F"), h1b), Geodesic(green(0, "B"), h1b));
    EXPECT_NEAR(Geodesic(green(0, "F"), green(0, "B")), front + back, 0.1);
    GolfDbPoint octagonMean;
    // The ids 63029 to 63036 are the eight corners, each adding an eighth, which gives their mean.
    for (int64_t id = 63029; id < 63037; ++id) {
        octagonMean.lat += nodes.at.at(id).lat / 8;
        octagonMean.lon += nodes.at.at(id).lon / 8;
    }
    EXPECT_LT(Geodesic(green(1, "C"), octagonMean), 0.3);

    // Hazards along each hole: kinds and sides in play order, the water
    // pair entry then exit.
    auto rows = [&](int hole) {
        std::vector<std::string> out;
        for (const std::string& t : Tags(holeText[hole], "TR")) out.push_back(Attr(t, "TY") + Attr(t, "PO"));
        return out;
    };
    // Type and side are joined, so B1 is a hazard with TY B and PO 1. Comparing the whole list
    // also fixes the order and excludes extra rows; the dogleg check further down takes D2 by its
    // index, 2.
    EXPECT_EQ(rows(0), (std::vector<std::string>{"B1", "B2", "D2", "W3"}));
    EXPECT_EQ(rows(1), (std::vector<std::string>{"W1", "W5", "W3"}));
    const std::vector<std::string> tr2 = Tags(holeText[1], "TR");
    // The crossed water hazard's west and east edges on hole 2's line.
    const GolfDbPoint entry = Decode(Attr(tr2[0], "WX")), exit = Decode(Attr(tr2[1], "WX"));
    // Hole 2 runs due east, so it meets the water at the longitude of each edge and keeps its own
    // latitude. Two millionths of a degree, about 0.15 m here, leave room for the rounding of
    // longitude; the latitude is held more tightly.
    EXPECT_NEAR(entry.lon, nodes.at.at(63045).lon, 2e-6);
    EXPECT_NEAR(exit.lon, nodes.at.at(63046).lon, 2e-6);
    EXPECT_NEAR(entry.lat, h2a.lat, 1e-6);
    EXPECT_NEAR(exit.lat, h2a.lat, 1e-6);
    // The dogleg at the turning vertex.
    EXPECT_LT(Geodesic(Decode(Attr(Tags(holeText[0], "TR")[2], "WX")), h1b), 0.3);
}

// ---- The Andorra extract. ----

TEST(GolfCardAndorra, NoGolfFeaturesGiveNoGolfDbAndNoClubs) {
    fs::path card;
    std::string error;
    ASSERT_TRUE(nav::test::RealCard("andorra", &card, &error)) << error;
    EXPECT_FALSE(fs::exists(card / "golf.db"));
    EXPECT_FALSE(fs::exists(card / "tavrin" / "db" / "golf.db"));
    nav::test::TempDir dir;
    const nav::test::ProgramRun r =
        nav::test::RunProgram({NAV_GOLFINFO_EXE, card.string(), "--list"}, dir.path() / "out.txt");
    // A card without the file must end in exit code 1 with a message that names it, and must not
    // print a course line.
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find("no golf.db"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("course="), std::string::npos) << r.out;
}

// A two-hole course laid out in metres east and north of a point in the
// extract: hole 1 runs north across a water hazard with a bunker on its
// right, hole 2 runs south through a bunker. Ways along meridians and
// edges along parallels put every crossing at a known position.
struct MergedCourse {
    GolfDbPoint origin{42.5400, 1.4700};
    // The last ids given out. They have to be set above the extract's highest ids before anything
    // is added, or the new objects would collide with existing ones.
    int64_t nextNode = 0, nextWay = 0;
    std::vector<std::pair<int64_t, GolfDbPoint>> nodes;
    std::vector<std::pair<int64_t, std::vector<int64_t>>> wayNodes;
    std::vector<std::vector<std::pair<std::string, std::string>>> wayTags;
    std::vector<std::vector<std::pair<std::string, std::string>>> nodeTags;

    // Turns metres into degrees with fixed scales, using the origin's latitude for every point.
    // Equal x therefore gives exactly equal longitude and equal y equal latitude, which keeps
    // lines along meridians and parallels. At(0, 300) lies 300 / 111132 = 0.0026995 degrees north
    // of the origin. Small errors of scale do no harm, because expected distances are measured
    // between these same converted points.
    GolfDbPoint At(double x, double y) const {
        return {origin.lat + y / 111132.0, origin.lon + x / (111320.0 * std::cos(origin.lat * M_PI / 180))};
    }
    int64_t Node(double x, double y, std::vector<std::pair<std::string, std::string>> tags = {}) {
        // The node and its tags are stored under the same index in two lists, and WriteMerged
        // pairs them by it, so both must grow together.
        nodes.emplace_back(++nextNode, At(x, y));
        nodeTags.push_back(std::move(tags));
        return nextNode;
    }
    void Way(std::vector<int64_t> refs, std::vector<std::pair<std::string, std::string>> tags) {
        wayNodes.emplace_back(++nextWay, std::move(refs));
        wayTags.push_back(std::move(tags));
    }
    void Polygon(std::vector<std::pair<double, double>> xy, std::vector<std::pair<std::string, std::string>> tags) {
        std::vector<int64_t> refs;
        for (const auto& [x, y] : xy) refs.push_back(Node(x, y));
        // Repeating the first node's id closes the ring, which is what makes the way an area.
        refs.push_back(refs.front());
        Way(std::move(refs), std::move(tags));
    }
};

// Finds the highest node and way ids of the extract, which set where the added course may start
// numbering.
class MaxIds : public osmium::handler::Handler {
public:
    int64_t maxNode = 0, maxWay = 0;
    void node(const osmium::Node& n) { maxNode = std::max<int64_t>(maxNode, n.id()); }
    void way(const osmium::Way& w) { maxWay = std::max<int64_t>(maxWay, w.id()); }
};

// Copies the extract with the course appended after its nodes and ways
// (ids above the extract's, keeping each kind in id order).
void WriteMerged(const MergedCourse& course, const fs::path& out) {
    const std::string source = nav::test::RealExtractPath("andorra.osm.pbf");
    // Opened for no object kind at all, just to take over the extract's header.
    osmium::io::Reader headerReader(source, osmium::osm_entity_bits::nothing);
    osmium::io::Header header = headerReader.header();
    headerReader.close();
    osmium::io::Writer writer(out.string(), header, osmium::io::overwrite::allow);
    // Each call reads the source again for one kind of object. That lets the new nodes go in after
    // the old nodes and the new ways after the old ways, keeping the file sorted by kind and then
    // id.
    auto copy = [&](osmium::osm_entity_bits::type bits) {
        osmium::io::Reader reader(source, bits);
        while (osmium::memory::Buffer buffer = reader.read()) writer(std::move(buffer));
        reader.close();
    };
    using namespace osmium::builder::attr;  // NOLINT
    copy(osmium::osm_entity_bits::node);
    {
        osmium::memory::Buffer buffer(1 << 16, osmium::memory::Buffer::auto_grow::yes);
        for (size_t i = 0; i < course.nodes.size(); ++i) {
            const auto& [id, p] = course.nodes[i];
            osmium::builder::add_node(buffer, _id(id), _version(1), _location(osmium::Location(p.lon, p.lat)),
                                      _tags(course.nodeTags[i]));
        }
        writer(std::move(buffer));
    }
    copy(osmium::osm_entity_bits::way);
    {
        osmium::memory::Buffer buffer(1 << 16, osmium::memory::Buffer::auto_grow::yes);
        for (size_t i = 0; i < course.wayNodes.size(); ++i) {
            const std::vector<int64_t>& ids = course.wayNodes[i].second;
            // The ids are copied into the library's own id type, in a vector that must live until
            // add_way has run.
            std::vector<osmium::object_id_type> refs(ids.begin(), ids.end());
            osmium::builder::add_way(buffer, _id(course.wayNodes[i].first), _version(1), _nodes(refs),
                                     _tags(course.wayTags[i]));
        }
        writer(std::move(buffer));
    }
    copy(osmium::osm_entity_bits::relation);
    // Flushes the remaining data and reports write errors as exceptions. The file has to be
    // complete before mkcard opens it.
    writer.close();
}

std::map<std::string, std::string> Fields(const std::string& line) {
    std::map<std::string, std::string> out;
    for (const std::string& f : Split(line, '\t')) {
        // Splits at the first equals sign, so a value may contain others. Pieces without one are
        // dropped, and a repeated key keeps its last value.
        const size_t eq = f.find('=');
        if (eq != std::string::npos) out[f.substr(0, eq)] = f.substr(eq + 1);
    }
    return out;
}

TEST(GolfCardAndorra, MergedCoursesYardsAgreeWithAnIndependentGeodesic) {
    MaxIds max;
    {
        osmium::io::Reader reader(nav::test::RealExtractPath("andorra.osm.pbf"),
                                  osmium::osm_entity_bits::node | osmium::osm_entity_bits::way);
        osmium::apply(reader, max);
        reader.close();
    }
    MergedCourse c;
    // The counters are raised before use, so the first new node gets the extract's highest id plus
    // 1001.
    c.nextNode = max.maxNode + 1000;
    c.nextWay = max.maxWay + 1000;
    c.Polygon({{-200, -100}, {300, -100}, {300, 450}, {-200, 450}},
              {{"leisure", "golf_course"}, {"name", "Camp de Golf de Prova"}, {"addr:postcode", "AD500"},
               {"contact:phone", "+376 800 000"}, {"contact:website", "https://golf.example.ad"}});
    // Both white tees stand 5 m behind the start of their hole: south of hole 1, which runs north,
    // and north of hole 2, which runs south. The tee distance is therefore expected to be the
    // whole length of the way.
    c.Node(0, -5, {{"golf", "tee"}, {"tee", "white"}});
    c.Node(60, 325, {{"golf", "tee"}, {"tee", "white"}});
    const int64_t tee1 = c.Node(0, 0), end1 = c.Node(0, 300);
    c.Way({tee1, end1}, {{"golf", "hole"}, {"ref", "1"}, {"par", "4"}, {"handicap", "5"}});
    const int64_t tee2 = c.Node(60, 320), end2 = c.Node(60, 100);
    c.Way({tee2, end2}, {{"golf", "hole"}, {"ref", "2"}, {"par", "4"}, {"handicap", "9"}});
    c.Polygon({{-12, 298}, {12, 298}, {12, 322}, {-12, 322}}, {{"golf", "green"}});
    // The pin is off the green's middle at (0, 310). The centre is expected at the pin, and front
    // and back where a line through it in the direction of play meets the edges, at (3, 298) and
    // (3, 322).
    c.Node(3, 312, {{"golf", "pin"}});
    // No pin here, so the centre is expected at the middle, (60, 88). Play runs south, which makes
    // y = 100 the front and y = 76 the back.
    c.Polygon({{48, 76}, {72, 76}, {72, 100}, {48, 100}}, {{"golf", "green"}});
    c.Polygon({{-30, 150}, {30, 150}, {30, 180}, {-30, 180}}, {{"golf", "water_hazard"}});
    // A diamond wholly to the right of hole 1. Its corner nearest the line, (15, 230), is the one
    // point expected for it.
    c.Polygon({{15, 230}, {25, 222}, {35, 230}, {25, 238}}, {{"golf", "bunker"}});
    // Spans hole 2's line at x = 60. Coming from the north, the player meets the edge at y = 210
    // first, so that is its front.
    c.Polygon({{50, 200}, {70, 200}, {70, 210}, {50, 210}}, {{"golf", "bunker"}});

    nav::test::TempDir dir;
    const fs::path merged = dir.path() / "andorra-golf.osm.pbf";
    WriteMerged(c, merged);
    const fs::path card = dir.path() / "card";
    const nav::test::ProgramRun built =
        nav::test::RunProgram({NAV_MKCARD_EXE, merged.string(), card.string()}, dir.path() / "mkcard.txt");
    ASSERT_EQ(built.exitCode, 0) << built.out;
    ASSERT_TRUE(fs::exists(card / "golf.db"));
    // The contact: keys stand in for phone and website; no street, no AD.
    const std::string head = Tags(ReadAll(card / "golf.db"), "HD").at(0);
    EXPECT_EQ(Attr(head, "PS"), "AD500");
    EXPECT_EQ(Attr(head, "PH"), "+376 800 000");
    EXPECT_EQ(Attr(head, "WB"), "https://golf.example.ad");
    EXPECT_EQ(head.find(" AD="), std::string::npos) << head;

    const nav::test::ProgramRun list =
        nav::test::RunProgram({NAV_GOLFINFO_EXE, card.string(), "--list"}, dir.path() / "list.txt");
    ASSERT_EQ(list.exitCode, 0) << list.out;
    EXPECT_NE(list.out.find("course=0\tname=Camp de Golf de Prova\tholes=2\ttees=W\t"), std::string::npos)
        << list.out;

    struct Expected {
        const char* kind;
        const char* side;
        GolfDbPoint at;
    };
    // One place to stand and what golfinfo should report from there. The player is 2 m beside the
    // hole's line, and the program has to work out the hole from the position alone.
    struct Stand {
        int hole;
        GolfDbPoint player, holePoint, end, front, centre, back;
        std::vector<Expected> hazards;
    } stands[] = {
        {1, c.At(2, 100), c.At(0, 0), c.At(0, 300), c.At(3, 298), c.At(3, 312), c.At(3, 322),
         {{"Water", "Front", c.At(0, 150)}, {"Water", "Back", c.At(0, 180)}, {"Bunker", "Right", c.At(15, 230)}}},
        {2, c.At(58, 260), c.At(60, 320), c.At(60, 100), c.At(60, 100), c.At(60, 88), c.At(60, 76),
         {{"Bunker", "Front", c.At(60, 210)}}},
    };
    for (const Stand& s : stands) {
        SCOPED_TRACE("hole " + std::to_string(s.hole));
        char at[64];
        // Seven decimals resolve about a centimetre, so rounding the argument does not eat into
        // the tolerance of one yard.
        std::snprintf(at, sizeof at, "%.7f,%.7f", s.player.lat, s.player.lon);
        const nav::test::ProgramRun r =
            nav::test::RunProgram({NAV_GOLFINFO_EXE, card.string(), "--at", at, "--all"}, dir.path() / "at.txt");
        ASSERT_EQ(r.exitCode, 0) << r.out;
        std::vector<std::string> lines = Split(r.out, '\n');
        const std::map<std::string, std::string> first = Fields(lines.at(0));
        EXPECT_EQ(first.at("hole"), std::to_string(s.hole)) << r.out;
        // The course's metres shown in yards.
        EXPECT_EQ(first.at("unit"), "yds") << r.out;
        EXPECT_NEAR(std::atof(first.at("tee_dist").c_str()), Geodesic(s.holePoint, s.end) / 0.9144, 1.0) << r.out;
        EXPECT_NEAR(std::atof(first.at("front").c_str()), Yards(s.player, s.front), 1.0) << r.out;
        EXPECT_NEAR(std::atof(first.at("centre").c_str()), Yards(s.player, s.centre), 1.0) << r.out;
        EXPECT_NEAR(std::atof(first.at("back").c_str()), Yards(s.player, s.back), 1.0) << r.out;
        for (const Expected& e : s.hazards) {
            bool found = false;
            for (const std::string& line : lines) {
                std::map<std::string, std::string> f = Fields(line);
                // Indexing adds an empty value for a key the line lacks, so lines about other
                // things simply fail to match. The count keeps out hazard lines without to_green,
                // whose missing distance would otherwise be read as 0.
                if (f["hazard"] != e.kind || f["side"] != e.side || !f.count("to_green")) continue;
                found = true;
                // The three distances start from different points: dist from the player, to_green
                // from the green's centre and from_hole from the start of the hole. Every matching
                // line is checked, not just the first.
                EXPECT_NEAR(std::atof(f["dist"].c_str()), Yards(s.player, e.at), 1.0) << line;
                EXPECT_NEAR(std::atof(f["to_green"].c_str()), Yards(s.centre, e.at), 1.0) << line;
                EXPECT_NEAR(std::atof(f["from_hole"].c_str()), Yards(s.holePoint, e.at), 1.0) << line;
                EXPECT_NEAR(std::atof(f["lat"].c_str()), e.at.lat, 2e-6) << line;
                EXPECT_NEAR(std::atof(f["lon"].c_str()), e.at.lon, 2e-6) << line;
            }
            EXPECT_TRUE(found) << e.kind << " " << e.side << "\n" << r.out;
        }
    }
}

}  // namespace golf_card_test
}  // namespace
