// Instruction texts, lanes and road numbers on cards built from small
// hand-drawn maps: signposts from junction:ref, destination:ref and
// destination, names and refs of the ways, lanes from turn:lanes, and
// the exit words of the card's own text sources.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../guidance_fixture.h"
#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/guidance/instruction_text.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/link_places.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_view.h"
#include "nav/platform/device_fs.h"
#include "nav/routing/manoeuvre.h"
#include "nav/routing/route.h"
#include "nav/search/code_page.h"
#include "nav/search/map_readers.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"

namespace nav {
namespace {

using guidetest::P;

// Degrees, latitude first. GeoOf and the lambdas below build and read it in this order, while
// DegreesToMap takes longitude first, so calls to that swap the two.
struct LatLon {
    double lat = 0, lon = 0;
};

LatLon GeoOf(P p) {
    constexpr double kLat = 45.015, kLon = 7.012;
    return {kLat + p.north / 111320.0, kLon + p.east / (111320.0 * std::cos(kLat * M_PI / 180))};
}

using Tags = std::vector<std::pair<std::string, std::string>>;

// The way number is set by hand because the tests expect it back: lineRef of a text line holds the
// id of the way the text came from, such as 911 for the ramp. The nodes are keys of the node map
// passed along with the ways.
struct NumberedWay {
    int64_t id;
    std::vector<int> nodes;
    Tags tags;
};

// Writes nodes before ways, nodes in ascending id because the map is sorted, ways in the order
// given. Keys and values go in as they are, without XML escaping, so a fixture's tags must not
// contain ampersands, angle brackets or double quotes.
std::string NumberedWaysOsm(const std::map<int, P>& nodes, const std::vector<NumberedWay>& ways) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n";
    char line[160];
    for (const auto& [id, p] : nodes) {
        const LatLon g = GeoOf(p);
        // Seven decimals resolve about one centimetre, so rounding does not bend the drawn
        // junctions.
        std::snprintf(line, sizeof line, "  <node id=\"%d\" version=\"1\" lat=\"%.7f\" lon=\"%.7f\"/>\n", id, g.lat,
                      g.lon);
        s += line;
    }
    for (const NumberedWay& w : ways) {
        s += "  <way id=\"" + std::to_string(w.id) + "\" version=\"1\">\n";
        for (int n : w.nodes) s += "    <nd ref=\"" + std::to_string(n) + "\"/>\n";
        for (const auto& [k, v] : w.tags) s += "    <tag k=\"" + k + "\" v=\"" + v + "\"/>\n";
        s += "  </way>\n";
    }
    return s + "</osm>\n";
}

// The card's string.arc from the text sources (en, fr, de), as the
// program's text table.
class Texts {
public:
    // Builds the archive in a temporary directory, makes that directory the device root and then
    // names the archive relative to this root. All of this is state outside the object, so a test
    // keeps one Texts alive for as long as it builds instruction texts, and two must not overlap.
    Texts() {
        std::string error;
        const std::filesystem::path src = NAV_CARD_TEXTS_DIR;
        std::filesystem::create_directories(dir_ / "app");
        // The order of the sources fixes the language numbers the tests pass to SetUiLanguage: 0
        // gives the English texts, 1 the French and 2 the German ones.
        EXPECT_TRUE(cardbuilder::WriteStringArc(dir_ / "app" / "string.arc",
                                                {src / "en.txt", src / "fr.txt", src / "de.txt"}, &error))
            << error;
        FreeTextTable();
        EXPECT_TRUE(platform::DeviceFs::SetRoot(dir_.path()));
        SetStringArchivePath("\\app\\string.arc");
    }
    // The body runs before dir_ is destroyed, so the text table, the archive path and the device
    // root are let go while the directory still exists.
    ~Texts() {
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
    }

private:
    test::TempDir dir_;
};

// A card of a fixture with the readers guidance uses.
class InstructionCard {
public:
    // Runs the whole chain from drawing to readers: OSM file, card, database, layer numbers,
    // readers. A failure leaves ok_ false and returns early with gr_ not filled in, which is why
    // each test asserts ok() before it uses the card.
    InstructionCard(const std::map<int, P>& nodes, const std::vector<NumberedWay>& ways) : nodes_(nodes) {
        const std::string osm = (dir_.path() / "map.osm").string();
        {
            std::filesystem::create_directories(dir_.path());
            // The stream is a temporary, so it is flushed and closed at the end of this statement,
            // before the card builder reads the file.
            std::ofstream(osm) << NumberedWaysOsm(nodes, ways);
        }
        std::string error;
        cardbuilder::OsmCardOptions options;
        cardbuilder::OsmBuildStats stats;
        ok_ = cardbuilder::BuildCardFromOsm(osm, dir_.path() / "card", options, &stats, &error);
        EXPECT_TRUE(ok_) << error;
        if (!ok_) return;
        // The header and code page parts are registered and the layers given a first numbering
        // before the database is opened. The final numbering needs the map header, which can only
        // be read afterwards.
        RegisterMapHeaderPart();
        search::RegisterCodePagePart();
        NumberMapLayers(db_.layers(), 4, false, false, false, false, false, false);
        // Both calls return 0 on success, and the database is opened only if the container file
        // was.
        ok_ = file_.OpenHostFile(dir_.path() / "card" / "tavrin" / "db" / "navimap.zfs") == 0 &&
              db_.Open(&file_, 4 << 20) == 0;
        // The code page factory is taken back as soon as the open call has returned, whether it
        // succeeded or not, so the registration does not stay behind after this set-up.
        SetMapDbPartFactory(MapDbPartKind::kCodePage, nullptr);
        const MapHeader* header = ok_ ? GetMapHeader(&db_) : nullptr;
        EXPECT_NE(header, nullptr);
        if (header == nullptr) {
            ok_ = false;
            return;
        }
        // Numbers the layers again, now from the card's own header. This has to come before
        // readers_ and refs_ open their layers.
        NumberMapLayersFor(db_.layers(), *header, false);
        // The header stores the origin as whole steps of 1e-5 degree, so a stored 701200 would
        // stand for 7.012 degrees.
        SetMapOrigin(file_.header().originLon * 1e-5, file_.header().originLat * 1e-5);
        ok_ = readers_.Open(&db_) == 0 && refs_.Open(&readers_.tileIndex, &db_) == 0;
        EXPECT_TRUE(ok_);
        // These are pointers into members of this object, so the readers handed out by readers()
        // are valid only as long as the card lives.
        gr_ = {&readers_.roads, &readers_.guidance, &readers_.linkNames, &readers_.roadNames, &refs_};
    }
    // Closes in the reverse order of opening: refs_ was opened on the tile index of readers_, and
    // both on db_. It also runs after a set-up that stopped early, when some of these were never
    // opened.
    ~InstructionCard() {
        refs_.Close();
        readers_.Close();
        db_.Close();
    }
    bool ok() const { return ok_; }
    const GuidanceReaders& readers() const { return gr_; }
    RoadView& view() { return readers_.roads; }

    // The link between two fixture nodes, travelled from a to b.
    LinkRef Link(int a, int b) {
        // An unknown node number makes at() throw instead of snapping to some other road.
        const P pa = nodes_.at(a), pb = nodes_.at(b);
        // Aims at a point 40 percent along the straight line from a to b, away from the junctions
        // at its ends where several links are equally near. For nodes 2 and 5 of the motorway exit
        // this is (600 + 160, 0 - 80) = (760, -80), which lies on the ramp. A bent road between a
        // and b must still pass close to this point.
        const LatLon g = GeoOf({pa.east + 0.4 * (pb.east - pa.east), pa.north + 0.4 * (pb.north - pa.north)});
        MapPoint p;
        DegreesToMap(g.lon, g.lat, &p);
        struct {
            LinkRef link;
        } s;
        EXPECT_EQ(0, SnapToRoad(view(), p, &s.link));
        RoadView& v = view();
        std::vector<DegreePoint> line;
        // The polyline is read from the tile loaded last, so the tile of the snapped link has to
        // be loaded first.
        EXPECT_EQ(0, v.LoadTile(s.link.column, s.link.row));
        EXPECT_GE(v.GetLinkPolylineDegrees(s.link.index(), &line), 2);
        const LatLon ga = GeoOf(pa);
        // A distance in raw degrees, with longitude not scaled. It only serves to tell which end
        // of the line is nearer to a.
        auto d = [&](const DegreePoint& q) { return std::hypot(q.lonDeg - ga.lon, q.latDeg - ga.lat); };
        // The stored line may run either way, whatever the order of a and b. If its first point is
        // the nearer one to a, the travel goes from start to end; a line stored from 12 to 11
        // makes Link(11, 12) an end-to-start link.
        const bool forward = line.empty() || d(line.front()) <= d(line.back());
        return LinkRef{s.link.column, s.link.row,
                       static_cast<uint16_t>(s.link.index() | (forward ? kDirStartToEnd : kDirEndToStart))};
    }
    // A route over a path of fixture nodes (lengths from the map).
    std::unique_ptr<Route> MakeRoute(const std::vector<int>& path) {
        auto r = std::make_unique<Route>();
        // A path of n nodes gives n - 1 links and as many instructions, with equal indexes. The
        // path 1, 2, 5, 7, 8, 9 makes index 0 the link 1-2, index 1 the ramp 2-5 and index 4 the
        // link 8-9. Two neighbours in the path must be joined by a single link.
        for (size_t k = 1; k < path.size(); ++k) {
            const LinkRef l = Link(path[k - 1], path[k]);
            r->links.push_back(l);
            RouteInstruction in;
            if (view().LoadTileForLink(l) == 0) in.length = view().GetLinkLength(l.index());
            r->instructions.push_back(in);
        }
        // Needs a path of at least two nodes, since back() on an empty list is undefined.
        r->instructions.back().code = kInstrDestination;
        return r;
    }

private:
    // Declared first and so destroyed last, after file_, which is opened on a file inside this
    // directory.
    test::TempDir dir_;
    std::map<int, P> nodes_;
    ContainerFile file_{1};
    MapDb db_;
    search::MapReaders readers_;
    LinkRefLayer refs_;
    GuidanceReaders gr_;
    bool ok_ = false;
};

// One text line of a manoeuvre in comparable form, so that a test can check kind, text and
// direction of all lines in one comparison.
struct Line {
    int kind;
    std::string text;
    char direction;
    bool operator==(const Line&) const = default;
};
// Used by gtest when a comparison fails. A direction of 0 is printed as the character 0, because a
// zero byte in the message would be unreadable.
std::ostream& operator<<(std::ostream& o, const Line& l) {
    return o << "{" << l.kind << ", \"" << l.text << "\", '" << (l.direction ? l.direction : '0') << "'}";
}

// The texts lie in fixed arrays with a separate length, so each is cut to its length before the
// conversion to UTF-8. Names such as Seestraße can then be compared with plain literals.
std::vector<Line> LinesOf(const ManoeuvreRecord& r) {
    std::vector<Line> out;
    for (int k = 0; k < r.lineCount(); ++k) {
        const size_t i = static_cast<size_t>(k);
        out.push_back({r.lineKind[i], Utf16ToUtf8String(std::u16string_view(r.lineText[i].data(), r.lineLength[i])),
                       r.lineDirection[i]});
    }
    return out;
}

// Makes the record for the manoeuvre at the end of the route link with this index. The code is set
// in the record's copy of the instruction only, so one route can serve several manoeuvres.
ManoeuvreRecord At(const Route& route, int index, uint8_t code) {
    ManoeuvreRecord m;
    m.linkIndex = index;
    m.link = route.links[static_cast<size_t>(index)];
    m.instruction = route.instructions[static_cast<size_t>(index)];
    m.instruction.code = code;
    return m;
}

// A motorway exit (1-2-3) onto a signposted ramp (2-5) that ends at a
// numbered road (6-5-7); past it the road goes on unnamed (7-8) into a
// named lane (8-9). Side roads at 7 and 8 make both junctions.
InstructionCard& Exit() {
    // Built on first use and then shared by the tests on this map, since building a card is costly
    // next to reading it. It is never deleted. Node 4 is only a bend of the ramp, so 2-5 stays one
    // link.
    static InstructionCard* card = new InstructionCard(
        {{1, {0, 0}}, {2, {600, 0}}, {3, {1200, 0}}, {4, {800, -100}}, {5, {1000, -200}}, {6, {700, -300}},
         {7, {1400, -200}}, {8, {1600, -200}}, {9, {1800, -200}}, {10, {1600, 0}},
         {11, {1400, -400}}},
        {{910, {1, 2, 3}, {{"highway", "motorway"}, {"oneway", "yes"}, {"ref", "A 5"}}},
         {911, {2, 4, 5},
          {{"highway", "motorway_link"},
           {"oneway", "yes"},
           {"junction:ref", "12"},
           {"destination:ref", "B 27 N"},
           {"destination", "Lindau;Wangen"}}},
         {912, {6, 5, 7}, {{"highway", "primary"}, {"name", "Seestraße"}, {"ref", "B 27"}}},
         {913, {7, 8}, {{"highway", "residential"}}},
         {914, {8, 9}, {{"highway", "residential"}, {"name", "Bergweg"}}},
         {915, {8, 10}, {{"highway", "service"}}},
         {916, {7, 11}, {{"highway", "service"}}}});
    return *card;
}

TEST(InstructionText, SignpostsOfAMotorwayExit) {
    Texts texts;
    SetUiLanguage(0);
    InstructionCard& c = Exit();
    ASSERT_TRUE(c.ok());
    const auto route = c.MakeRoute({1, 2, 5, 7, 8, 9});
    ManoeuvreRecord exit = At(*route, 0, kInstrExitRight);
    // Index 0 is the link 1-2, so the texts describe the ramp 2-5. The N of B 27 N stays in the
    // text and is also given as the direction, and of the two destinations Lindau and Wangen only
    // the first gets a line.
    ASSERT_EQ(3, BuildInstructionText(c.readers(), *route, {}, &exit));
    // The exit number comes from the ramp's own name; the signpost's copy
    // of it is not repeated.
    EXPECT_EQ(LinesOf(exit), (std::vector<Line>{{kLineExitNumber, "Exit 12", 0},
                                                {kLineSignedRoute, "B 27 N", 'N'},
                                                {kLineDestination, "Lindau", 0}}));
    EXPECT_EQ(exit.lineRef[0], 911);  // the ramp's way
    EXPECT_EQ(exit.lineRef[1], -1);   // the card's signposts carry no record words

    GuidanceTextOptions extra;
    extra.extraWord = true;
    // The same record is filled again. The count stays at three, so the lines of the earlier call
    // are replaced and not added to.
    ASSERT_EQ(3, BuildInstructionText(c.readers(), *route, extra, &exit));
    EXPECT_EQ(LinesOf(exit)[0], (Line{kLineExitNumber, "Exit No. 12", 0}));

    SetUiLanguage(2);
    ASSERT_EQ(3, BuildInstructionText(c.readers(), *route, {}, &exit));
    EXPECT_EQ(LinesOf(exit)[0], (Line{kLineExitNumber, "Ausfahrt 12", 0}));
}

TEST(InstructionText, NamesOfTheRoadEntered) {
    Texts texts;
    SetUiLanguage(0);
    InstructionCard& c = Exit();
    ASSERT_TRUE(c.ok());
    const auto route = c.MakeRoute({1, 2, 5, 7, 8, 9});
    // At the ramp's end onto the numbered road: its number, then its name.
    ManoeuvreRecord right = At(*route, 1, 6);
    ASSERT_EQ(2, BuildInstructionText(c.readers(), *route, {}, &right));
    EXPECT_EQ(LinesOf(right), (std::vector<Line>{{kLineRoadNumber, "B 27", 0}, {kLineName, "Seestraße", 0}}));
    EXPECT_EQ(right.lineRef[0], 912);
    EXPECT_EQ(right.namePartLength[1], 0);

    // Onto an unnamed road that starts at a junction: the names of the
    // next plain link.
    ManoeuvreRecord straight = At(*route, 2, 3);
    // Index 2 is the link 5-7, and the road entered, 7-8, has no name or number. The line
    // therefore comes from 8-9, and its lineRef is 914 and not 913.
    ASSERT_EQ(1, BuildInstructionText(c.readers(), *route, {}, &straight));
    EXPECT_EQ(LinesOf(straight), (std::vector<Line>{{kLineName, "Bergweg", 0}}));
    EXPECT_EQ(straight.lineRef[0], 914);
}

TEST(InstructionText, RoundaboutOrdinalsInEachLanguage) {
    Texts texts;
    InstructionCard& c = Exit();
    ASSERT_TRUE(c.ok());
    const auto route = c.MakeRoute({1, 2, 5, 7, 8, 9});
    // The two languages are independent: uiLanguage chooses the archive's words, textLanguage is
    // an option of the call. With English words, option 13 turns 3rd Exit into Exit 3rd.
    struct Case {
        int uiLanguage, textLanguage, exit;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, 3, "3rd Exit"}, {0, 0, 1, "1st Exit"}, {0, 0, 12, "12th Exit"}, {0, 0, 22, "22th Exit"},
        {0, 13, 3, "Exit 3rd"}, {1, 0, 1, "1re sortie"}, {1, 0, 3, "3e sortie"}, {2, 0, 3, "3. Ausfahrt"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        SetUiLanguage(k.uiLanguage);
        ManoeuvreRecord r = At(*route, 3, kInstrRoundaboutEnter);
        r.junction[0] = 4;
        // The second junction byte is the number of the exit to take, the figure the ordinal is
        // made from.
        r.junction[1] = static_cast<uint8_t>(k.exit);
        GuidanceTextOptions options;
        options.textLanguage = k.textLanguage;
        // At least one line is enough here, as names may follow the ordinal. The assertion also
        // guards the access to the first line below.
        ASSERT_GE(BuildInstructionText(c.readers(), *route, options, &r), 1);
        EXPECT_EQ(LinesOf(r)[0], (Line{kLineExitNumber, k.text, 0}));
        // The ordinal comes from no way, so there is no id to report.
        EXPECT_EQ(r.lineRef[0], -1);
    }
    // Exits towards the inner side have no ordinal.
    for (uint8_t side : {50, 51, 0}) {
        ManoeuvreRecord r = At(*route, 3, kInstrRoundaboutEnter);
        r.junction[1] = side;
        BuildInstructionText(c.readers(), *route, {}, &r);
        // The result may have no lines at all or begin with a name. Both are fine as long as the
        // first line is not an exit number; 0 is used as the kind when there is no line.
        EXPECT_NE(LinesOf(r).empty() ? 0 : LinesOf(r)[0].kind, kLineExitNumber);
    }
}

// Road numbers for the join prompts: the ref of the road joined (found
// past an unnamed link), its letter and direction; nothing when the
// manoeuvre link carries the same number; an unnamed ring ends the walk.
TEST(InstructionText, RoadNumberOfTheJoinedRoad) {
    InstructionCard c({{1, {0, 0}}, {2, {300, 0}}, {3, {600, 0}}, {4, {900, 0}}, {5, {600, 300}},
                       {6, {600, -300}}, {20, {0, 600}}, {21, {200, 600}}, {22, {200, 800}}, {23, {0, 800}},
                       {30, {900, 300}}, {31, {1200, 300}}, {32, {1500, 300}}},
                      {{920, {1, 2}, {{"highway", "trunk"}, {"ref", "95A N"}}},
                       {921, {2, 3}, {{"highway", "trunk"}}},
                       {922, {3, 4}, {{"highway", "trunk"}, {"ref", "12"}}},
                       {923, {5, 3}, {{"highway", "primary"}, {"ref", "95A N"}}},
                       {924, {3, 6}, {{"highway", "primary"}}},
                       {925, {20, 21, 22, 23, 20}, {{"highway", "residential"}}},
                       {926, {30, 31}, {{"highway", "trunk"}, {"ref", "95AB E"}}},
                       {927, {31, 32}, {{"highway", "trunk"}, {"ref", "I 7 S"}}}});
    ASSERT_TRUE(c.ok());
    struct Case {
        int from, at, to;
        RoadNumberRecord want;
    };
    // In the first case the road joined, 3-2, has no ref, so the number comes from 2-1 behind it:
    // 95A N splits into 95, A and N. In the second, 5-3 already carries 95A N and the record must
    // come back empty. I 7 S shows that letters before the digits are not taken as the road's
    // letter.
    const Case cases[] = {
        {6, 3, 2, {95, 'A', 'N'}},
        // Coming from a road with the same number in the same direction.
        {5, 3, 2, {}},
        // A ref without a direction code is no join number.
        {6, 3, 4, {}},
        // Two letters after the digits: no letter.
        {32, 31, 30, {95, 0, 'E'}},
        {30, 31, 32, {7, 0, 'S'}},
        // A closed ring of unnamed links.
        {23, 20, 21, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.from << "-" << k.at << "-" << k.to);
        // Filled with values no case expects, so an empty result passes only if the call really
        // clears the record.
        RoadNumberRecord n{1, 'X', 'X'};
        ReadRoadNumber(c.readers(), c.Link(k.from, k.at), c.Link(k.at, k.to), &n);
        EXPECT_EQ(n.number, k.want.number);
        EXPECT_EQ(n.letter, k.want.letter);
        EXPECT_EQ(n.direction, k.want.direction);
    }
}

// Lanes before a junction (1-2 with turn:lanes; 2-3 left, 2-4 on, 2-5
// right), on a road drawn against the direction of travel, a road of
// eighteen lanes, and two lanes that both lead on.
TEST(InstructionText, LanesBeforeTheTurn) {
    std::string wide = "left";
    // Seventeen times through after the one left makes eighteen lanes, two more than the 16 bits
    // of a lane mask hold.
    for (int k = 1; k < 18; ++k) wide += "|through";
    // Four separate junctions, each 1000 m north of the one before, so that snapping to a link of
    // one cannot pick a road of another.
    InstructionCard c({{1, {0, 0}}, {2, {400, 0}}, {3, {400, 300}}, {4, {800, 0}}, {5, {400, -300}},
                       {11, {0, 1000}}, {12, {400, 1000}}, {13, {400, 1300}}, {14, {800, 1000}}, {15, {400, 700}},
                       {21, {0, 2000}}, {22, {400, 2000}}, {23, {400, 2300}}, {24, {800, 2000}},
                       {31, {0, 3000}}, {32, {400, 3000}}, {33, {800, 3000}}, {34, {400, 3300}}},
                      {{930,
                        {1, 2},
                        {{"highway", "primary"}, {"oneway", "yes"}, {"turn:lanes", "left|through|through;right"}}},
                       {931, {2, 3}, {{"highway", "primary"}}},
                       {932, {2, 4}, {{"highway", "primary"}}},
                       {933, {2, 5}, {{"highway", "primary"}}},
                       // Drawn from the junction back: the lanes of travel are the backward ones.
                       {934, {12, 11}, {{"highway", "primary"}, {"turn:lanes:backward", "left|through|right"}}},
                       {935, {12, 13}, {{"highway", "primary"}}},
                       {936, {12, 14}, {{"highway", "primary"}}},
                       {937, {12, 15}, {{"highway", "primary"}}},
                       {938, {21, 22}, {{"highway", "primary"}, {"oneway", "yes"}, {"turn:lanes", wide}}},
                       {939, {22, 23}, {{"highway", "primary"}}},
                       {940, {22, 24}, {{"highway", "primary"}}},
                       {941, {31, 32}, {{"highway", "primary"}, {"oneway", "yes"}, {"turn:lanes", "through|through"}}},
                       {942, {32, 33}, {{"highway", "primary"}}},
                       {943, {32, 34}, {{"highway", "primary"}}}});
    ASSERT_TRUE(c.ok());

    struct Case {
        std::vector<int> path;
        uint8_t code;
        LaneRecord want;
    };
    // Lanes are bits from the top, the leftmost lane first. Three lanes are 0xE000; the left one
    // alone is 0x8000, the right one 0x2000, and the two through lanes, the second of which also
    // turns right, are 0x4000 + 0x2000 = 0x6000.
    LaneRecord left;
    left.link = 0;
    left.setCount = 1;
    left.maxLanes = 3;
    left.present[0] = 0xE000;
    left.recommended[0] = 0x8000;
    LaneRecord right = left;
    right.recommended[0] = 0x2000;
    LaneRecord straight = left;
    straight.recommended[0] = 0x6000;
    // Only the first sixteen of the eighteen lanes are kept. The left lane is the top bit, so its
    // advice of 0x8000 is not affected by the cut.
    LaneRecord wideLeft = left;
    wideLeft.maxLanes = 16;
    wideLeft.present[0] = 0xFFFF;
    // Going on from 1-2 gives advice because the left lane does not lead there. On 31-32 both
    // lanes lead on, so there is nothing to choose and the record must be empty.
    const Case cases[] = {
        {{1, 2, 3}, 2, left},
        {{1, 2, 5}, 6, right},
        {{11, 12, 13}, 2, left},
        {{11, 12, 15}, 6, right},
        {{21, 22, 23}, 2, wideLeft},
        // Every lane leads on: no advice.
        {{1, 2, 4}, 4, straight},
        {{31, 32, 33}, 4, LaneRecord{}},
        // No lanes for roundabouts.
        {{1, 2, 3}, kInstrRoundaboutEnter, LaneRecord{}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.path[0] << "-" << k.path[1] << "-" << k.path[2] << " code "
                                        << int(k.code));
        const auto route = c.MakeRoute(k.path);
        // One more link so that the manoeuvre is not the route's end.
        route->links.push_back(route->links.back());
        // Keeps the instructions as long as the links. The copied entry holds the destination
        // code, which does not matter here, as the manoeuvre is taken at index 0 and At sets its
        // code.
        route->instructions.push_back(route->instructions.back());
        const ManoeuvreRecord m = At(*route, 0, k.code);
        LaneRecord lanes;
        // A leftover link number that the call has to replace, both when it finds lanes and when
        // it finds none.
        lanes.link = 7;
        UpdateLanes(c.readers(), *route, 0, &m, &lanes);
        EXPECT_EQ(lanes.setCount, k.want.setCount);
        EXPECT_EQ(lanes.maxLanes, k.want.maxLanes);
        EXPECT_EQ(lanes.present[0], k.want.present[0]);
        EXPECT_EQ(lanes.recommended[0], k.want.recommended[0]);
        EXPECT_EQ(lanes.link, k.want.link);
        EXPECT_EQ(lanes.distance, 0);
    }
}

// A tunnel link is marked for dead reckoning and still counts as plain for
// the texts: the name behind it is found.
TEST(InstructionText, TunnelIsMarkedAndPlain) {
    InstructionCard c({{1, {0, 0}}, {2, {300, 0}}, {3, {600, 0}}, {4, {900, 0}}, {5, {300, 300}}},
                      {{950, {1, 2}, {{"highway", "primary"}, {"name", "Uferstraße"}}},
                       {951, {5, 2}, {{"highway", "primary"}}},
                       {952, {2, 3}, {{"highway", "primary"}, {"tunnel", "yes"}}},
                       {953, {3, 4}, {{"highway", "primary"}, {"name", "Tunnelstraße"}}}});
    ASSERT_TRUE(c.ok());
    const LinkRef tunnel = c.Link(2, 3);
    // The attribute byte is read from the loaded tile, so this must come before GetLinkAttrByte.
    ASSERT_EQ(0, c.view().LoadTileForLink(tunnel));
    const uint8_t attr = c.view().GetLinkAttrByte(tunnel.index());
    EXPECT_EQ(attr & 0x20, 0x20);
    EXPECT_TRUE(IsPlainLinkByte(attr));
    // The manoeuvre is at the end of 5-2 and enters the unnamed tunnel 2-3, so the name must come
    // from 3-4. Uferstraße on the other arm of the junction must not be picked.
    const auto route = c.MakeRoute({5, 2, 3, 4});
    ManoeuvreRecord m = At(*route, 0, 6);
    Texts texts;
    SetUiLanguage(0);
    ASSERT_EQ(1, BuildInstructionText(c.readers(), *route, {}, &m));
    EXPECT_EQ(LinesOf(m), (std::vector<Line>{{kLineName, "Tunnelstraße", 0}}));
}

TEST(InstructionText, PlainLinks) {
    struct Case {
        uint8_t byte;
        bool plain;
    };
    // The bits 0x20 and 0x04 leave a link plain, alone or together. Any of 0x10, 0x08, 0x02 and
    // 0x01 makes it not plain, also next to 0x04, as 0x05 and 0x0C show.
    const Case cases[] = {{0x00, true}, {0x04, true}, {0x20, true}, {0x24, true}, {0x10, false}, {0x01, false},
                          {0x02, false}, {0x03, false}, {0x05, false}, {0x06, false}, {0x07, false},
                          {0x08, false}, {0x09, false}, {0x0C, false}};
    // The byte is printed as a number, since a uint8_t would go into the message as a character.
    for (const Case& k : cases) EXPECT_EQ(IsPlainLinkByte(k.byte), k.plain) << int(k.byte);
}

}  // namespace
}  // namespace nav
