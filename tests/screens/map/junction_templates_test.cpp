/*
 * Checks how junction sign templates are read from XML and how icons and route numbers are looked
 * up in the result. The loading tests write a document into a temporary folder that serves as the
 * device root, load it by its device path into a JunctionTemplateSet and compare the fields; a
 * failed load answers -1 and must leave nothing behind. The lookup tests fill the set by hand,
 * which pins the matching rules apart from the reader. The device root is shared state, so it is
 * set before each test and cleared after it.
 */
#include "nav/screens/map/junction/junction_templates.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "nav/platform/device_fs.h"
#include "nav/test/temp_dir.h"
#include "nav/text/xml.h"

namespace nav {
namespace {

class JunctionTemplatesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path())); }
    void TearDown() override { platform::DeviceFs::ClearRoot(); }
    // Each call overwrites the same file, so a document has to be loaded before the next is
    // written.
    std::string Write(const std::string& text) {
        root_.WriteFile("GMS_DE.cfg.xml", text);
        return "\\GMS_DE.cfg.xml";
    }
    test::TempDir root_;
};

// Several details are there for one rule each, such as the two ARROW elements or size ahead of
// position in the first ROWS, so the order counts and ReadsTheDocument has to change with it.
const char* const kDocument =
    "<GMS country=\"DE\">"
    "<ROUTE_NUMBER_REPRESENTATION>"
    "<RT shield=\"SHIELD_RT1\" representation=\"A#+\"><TEXT fill=\"#ffffff\" weight=\"bold\" size=\"14\"/></RT>"
    "<RT shield=\"SHIELD_RT2\" representation=\"B#+\"><TEXT fill=\"#000000\" anchor=\"middle\"/>"
    "<TEXT size=\"12\"/></RT>"
    "</ROUTE_NUMBER_REPRESENTATION>"
    "<REPLACEMENT_ICONS><ICON string=\"Flughafen\" language=\"GERMAN\" icon=\"AIRPORT\"/></REPLACEMENT_ICONS>"
    "<TEMPLATE name=\"EXIT_A_R\" width=\"300\" height=\"120\">"
    "<PANEL x=\"0\" y=\"0\">"
    "<RECT fill=\"#00ff80\" stroke=\"#00FF8\" width=\"300\" height=\"120\" rx=\"8\" ry=\"8\" stroke-width=\"3\"/>"
    "<EXIT icon=\"EXIT\" position=\"TopRight\"><TEXT x=\"5\" y=\"20\" fill=\"#ff0000\" anchor=\"end\" size=\"16\"/>"
    "</EXIT>"
    "<ARROW_DIRECTIONS position=\"BottomRight\"><ARROW icon=\"ARR1\"/><ARROW icon=\"ARR2\"/></ARROW_DIRECTIONS>"
    "<ARROW_LANES position=\"CentreLeft\"><ARROW icon=\"LANES\" position=\"BottomCentre\"/></ARROW_LANES>"
    "<SHIELDS position=\"TopLeft\"><SHIELD icon=\"BR\" type=\"BR\" position=\"CentreRight\">"
    "<TEXT size=\"13\"/></SHIELD><SHIELD type=\"TO\"/></SHIELDS>"
    "<ROWS size=\"10\" position=\"TopLeft\"><TEXT size=\"18\"/>"
    "<SHIELD icon=\"ROWSHIELD\" type=\"TO\"><TEXT size=\"11\"/></SHIELD></ROWS>"
    "</PANEL>"
    "<PANEL x=\"0\" y=\"60\" height=\"50\"><ROWS position=\"BottomLeft\" size=\"9\"/></PANEL>"
    "</TEMPLATE>"
    "<TEMPLATE name=\"SON_A\" width=\"200\" height=\"80\"><PANEL width=\"-5x\"/></TEMPLATE>"
    "</GMS>";

TEST_F(JunctionTemplatesTest, ReadsTheDocument) {
    JunctionTemplateSet set;
    ASSERT_EQ(LoadJunctionTemplates(&set, Write(kDocument)), 0);
    EXPECT_EQ(set.country, "DE");
    ASSERT_EQ(set.representations.size(), 2u);
    EXPECT_EQ(set.representations[0].shield, "SHIELD_RT1");
    EXPECT_EQ(set.representations[0].representation, "A#+");
    EXPECT_EQ(set.representations[0].style.weight, 1);
    EXPECT_EQ(set.representations[0].style.size, 14);
    EXPECT_EQ(set.representations[0].style.red, 255);
    // A later TEXT overwrites only what it gives.
    EXPECT_EQ(set.representations[1].style.anchor, 1);
    EXPECT_EQ(set.representations[1].style.size, 12);
    ASSERT_EQ(set.icons.size(), 1u);
    EXPECT_EQ(set.icons[0].icon, "AIRPORT");
    ASSERT_EQ(set.templates.size(), 2u);

    const JunctionTemplate* t = FindJunctionTemplate(set, "EXIT_A_R");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->panels.size(), 2u);
    const JunctionPanel& p = t->panels[0];
    // #00ff80 and the six-character #00FF8.
    EXPECT_EQ(p.rect.fillRed, 0);
    EXPECT_EQ(p.rect.fillGreen, 255);
    EXPECT_EQ(p.rect.fillBlue, 128);
    // #00FF8 lacks a digit and is not read as a colour; its middle FF would have given 255.
    EXPECT_EQ(p.rect.strokeGreen, 0);
    EXPECT_EQ(p.rect.present, 1);
    EXPECT_EQ(p.rect.strokeWidth, 3);
    EXPECT_EQ(p.exitPresent, 1);
    EXPECT_EQ(p.exitPosition, kPosTopRight);
    EXPECT_EQ(p.exitStyle.x, 5);
    EXPECT_EQ(p.exitStyle.y, 20);
    EXPECT_EQ(p.exitStyle.anchor, 2);
    // Of two ARROW elements the later one wins.
    EXPECT_EQ(p.arrowsIcon, "ARR2");
    EXPECT_EQ(p.arrowsPosition, kPosBottomRight);
    EXPECT_EQ(p.lanesIcon, "LANES");
    // The ARROW's own BottomCentre overrides the CentreLeft of ARROW_LANES. shieldsPosition below
    // follows the same rule: CentreRight from the SHIELD wins over TopLeft.
    EXPECT_EQ(p.lanesPosition, kPosBottomCentre);
    ASSERT_EQ(p.shields.size(), 2u);
    EXPECT_EQ(p.shieldsPosition, kPosCentreRight);
    EXPECT_EQ(p.shields[0].style.size, 13);
    EXPECT_EQ(p.shields[1].type, 1);
    // In the SHIELDS list a TO shield without an icon still counts as present, unlike the row
    // shield further down.
    EXPECT_EQ(p.shields[1].present, 1);
    // ROWS with size before position: no position.
    EXPECT_EQ(p.rowsHasPosition, 0);
    EXPECT_EQ(p.rowsStyle.size, 18);
    // A TO row shield drops its icon.
    EXPECT_EQ(p.rowShield.present, 0);
    EXPECT_EQ(p.rowShield.icon, "");
    EXPECT_EQ(p.rowShield.type, 1);
    EXPECT_EQ(p.rowShield.style.size, 11);
    // Inherited sizes.
    EXPECT_EQ(p.width, 300);
    EXPECT_EQ(p.height, 120);
    const JunctionPanel& q = t->panels[1];
    EXPECT_EQ(q.y, 60);
    EXPECT_EQ(q.width, 300);
    EXPECT_EQ(q.height, 50);
    EXPECT_EQ(q.rowsHasPosition, 1);
    EXPECT_EQ(q.rowsPosition, kPosBottomLeft);
    // A number that is not one reads as 0, and 0 inherits.
    EXPECT_EQ(FindJunctionTemplate(set, "SON_A")->panels[0].width, 200);
    // A name is matched whole, so the beginning of EXIT_A_R finds nothing.
    EXPECT_EQ(FindJunctionTemplate(set, "EXIT_A"), nullptr);
}

// A number is an optional sign and digits; the other texts here read as 0, so a caller cannot tell
// a bad value from a real 0. 99999999999 is all digits but beyond the 2147483647 of an int32_t.
TEST_F(JunctionTemplatesTest, AttributeValues) {
    struct {
        const char* text;
        int32_t value;
    } numbers[] = {{"12", 12}, {"-7", -7}, {"+3", 3}, {"", 0}, {"1.5", 0}, {"x", 0}, {"-", 0}, {"99999999999", 0}};
    for (const auto& n : numbers) EXPECT_EQ(ParseJunctionNumber(n.text), n.value) << n.text;
    uint8_t r = 1, g = 1, b = 1;
    ParseJunctionColour("#0A0b0C", &r, &g, &b);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{10, 11, 12}));
    // Red is still 10 from the call before, so 0 shows that a bad colour overwrites the old value.
    ParseJunctionColour("#zz0000", &r, &g, &b);
    EXPECT_EQ(r, 0);
    // Seven characters, as a good colour has, but no #. Taking the digits from their usual places
    // would give green f8, that is 248.
    ParseJunctionColour("00ff800", &r, &g, &b);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(ParseJunctionPosition("BottomLeft"), 255);
    EXPECT_EQ(ParseJunctionPosition("TopCentre"), 1);
    EXPECT_EQ(ParseJunctionPosition("topleft"), 0);
}

// The first 255 entries are kept and the surplus is dropped without failing the load. Numbering
// from 0 shows which ones stay: the last icon is s254 and the last panel has x 254.
TEST_F(JunctionTemplatesTest, ListsStopAt255Entries) {
    std::string doc = "<GMS country=\"DE\"><REPLACEMENT_ICONS>";
    for (int i = 0; i < 256; ++i) doc += "<ICON string=\"s" + std::to_string(i) + "\" language=\"GER\" icon=\"I\"/>";
    doc += "</REPLACEMENT_ICONS><TEMPLATE name=\"T\" width=\"10\" height=\"10\">";
    for (int i = 0; i < 256; ++i) doc += "<PANEL x=\"" + std::to_string(i) + "\"/>";
    doc += "</TEMPLATE>";
    // With T in front these make 257 templates; T stays at index 0, where its panels are checked
    // below.
    for (int i = 0; i < 256; ++i) doc += "<TEMPLATE name=\"U" + std::to_string(i) + "\"/>";
    doc += "</GMS>";
    JunctionTemplateSet set;
    ASSERT_EQ(LoadJunctionTemplates(&set, Write(doc)), 0);
    EXPECT_EQ(set.icons.size(), 255u);
    EXPECT_EQ(set.icons.back().text, "s254");
    ASSERT_EQ(set.templates.size(), 255u);
    EXPECT_EQ(set.templates[0].panels.size(), 255u);
    EXPECT_EQ(set.templates[0].panels.back().x, 254);
}

TEST_F(JunctionTemplatesTest, UnreadableOrMalformedGivesMinusOneAndNothing) {
    JunctionTemplateSet set;
    // Filled beforehand, so the checks show that a failed load also clears what the set held.
    set.country = "XX";
    set.icons.push_back({});
    EXPECT_EQ(LoadJunctionTemplates(&set, "\\missing.xml"), -1);
    EXPECT_TRUE(set.country.empty());
    EXPECT_TRUE(set.icons.empty());
    // The country comes before the break in the text, so an empty one shows that nothing read up
    // to there is kept.
    EXPECT_EQ(LoadJunctionTemplates(&set, Write("<GMS country=\"DE\"><TEMPLATE name=\"A\"></GMS")), -1);
    EXPECT_TRUE(set.country.empty());
    EXPECT_TRUE(set.templates.empty());
}

// The painter adds, doubles and loops over these numbers; one beyond what a
// picture of the screen can use refuses the whole document, as a malformed
// one is, instead of reaching the painter.
TEST_F(JunctionTemplatesTest, NumbersBeyondTheScreenRefuseTheDocument) {
    const auto doc = [](const std::string& templateAttrs, const std::string& panelAttrs, const std::string& rect,
                        const std::string& text, const std::string& rtText) {
        return "<GMS country=\"DE\"><ROUTE_NUMBER_REPRESENTATION><RT shield=\"SHIELD_RT1\" representation=\"A#+\">"
               "<TEXT " + rtText + "/></RT></ROUTE_NUMBER_REPRESENTATION>"
               "<TEMPLATE name=\"T\" " + templateAttrs + "><PANEL " + panelAttrs + "><RECT " + rect + "/>"
               "<EXIT icon=\"EXIT\"><TEXT " + text + "/></EXIT></PANEL></TEMPLATE></GMS>";
    };
    const std::string tplOk = "width=\"300\" height=\"120\"", panelOk = "x=\"0\" y=\"0\"",
                      rectOk = "width=\"300\" height=\"120\" rx=\"8\" ry=\"8\" stroke-width=\"3\"",
                      textOk = "x=\"5\" y=\"20\" size=\"16\"", rtOk = "size=\"14\"";
    // Fits an int32_t, so it is read as a number and not as 0; it takes the bound to refuse it.
    const char* const huge = "2000000000";
    // Replaces the value of an attribute, or appends the attribute if it is missing, as with the
    // panel's width. The search is plain text: width=" also occurs inside stroke-width, so rectOk
    // has to name width first.
    const auto with = [](std::string attrs, const std::string& name, const std::string& value) {
        const size_t at = attrs.find(name + "=\"");
        if (at == std::string::npos) return attrs + " " + name + "=\"" + value + "\"";
        // Skips the name, the equals sign and the quote: for x in x="0" y="0" the value starts at
        // 3 and ends before the quote at 4.
        const size_t from = at + name.size() + 2;
        return attrs.replace(from, attrs.find('"', from) - from, value);
    };
    // Each case spoils one number and leaves the rest usable. 4097, -4097 and 65 lie just past the
    // bounds, which hold for negative values too; 2000000000 would overflow an int32_t once
    // doubled.
    const std::vector<std::pair<const char*, std::string>> refused = {
        {"template width", doc(with(tplOk, "width", huge), panelOk, rectOk, textOk, rtOk)},
        {"template height", doc(with(tplOk, "height", huge), panelOk, rectOk, textOk, rtOk)},
        {"panel x", doc(tplOk, with(panelOk, "x", huge), rectOk, textOk, rtOk)},
        {"panel y", doc(tplOk, with(panelOk, "y", "-2000000000"), rectOk, textOk, rtOk)},
        {"panel width", doc(tplOk, with(panelOk, "width", huge), rectOk, textOk, rtOk)},
        {"panel height", doc(tplOk, with(panelOk, "height", "4097"), rectOk, textOk, rtOk)},
        {"rect width", doc(tplOk, panelOk, with(rectOk, "width", huge), textOk, rtOk)},
        {"rect height", doc(tplOk, panelOk, with(rectOk, "height", huge), textOk, rtOk)},
        {"rect rx", doc(tplOk, panelOk, with(rectOk, "rx", huge), textOk, rtOk)},
        {"rect ry", doc(tplOk, panelOk, with(rectOk, "ry", "-4097"), textOk, rtOk)},
        {"stroke-width", doc(tplOk, panelOk, with(rectOk, "stroke-width", "65"), textOk, rtOk)},
        {"huge stroke-width", doc(tplOk, panelOk, with(rectOk, "stroke-width", huge), textOk, rtOk)},
        {"text x", doc(tplOk, panelOk, rectOk, with(textOk, "x", huge), rtOk)},
        {"text y", doc(tplOk, panelOk, rectOk, with(textOk, "y", huge), rtOk)},
        {"text size", doc(tplOk, panelOk, rectOk, with(textOk, "size", "70000"), rtOk)},
        {"route number size", doc(tplOk, panelOk, rectOk, textOk, with(rtOk, "size", huge))},
    };
    for (const auto& [what, text] : refused) {
        JunctionTemplateSet set;
        EXPECT_EQ(LoadJunctionTemplates(&set, Write(text)), -1) << what;
        EXPECT_TRUE(set.templates.empty()) << what;
        EXPECT_TRUE(set.representations.empty()) << what;
        EXPECT_TRUE(set.country.empty()) << what;
    }

    // The bounds themselves are still usable.
    JunctionTemplateSet set;
    // Every number here is on its bound: 4096 either way, and 64 for the stroke.
    const std::string edge = doc("width=\"4096\" height=\"-4096\"", "x=\"-4096\" y=\"4096\"",
                                 "width=\"4096\" rx=\"4096\" ry=\"-4096\" stroke-width=\"64\"",
                                 "x=\"4096\" y=\"-4096\" size=\"4096\"", "size=\"4096\"");
    ASSERT_EQ(LoadJunctionTemplates(&set, Write(edge)), 0);
    ASSERT_EQ(set.templates.size(), 1u);
    const JunctionPanel& p = set.templates[0].panels.at(0);
    EXPECT_EQ(p.x, -4096);
    EXPECT_EQ(p.rect.strokeWidth, 64);
    EXPECT_EQ(p.rect.rx, 4096);
    EXPECT_EQ(p.exitStyle.size, 4096);
    EXPECT_EQ(set.representations.at(0).style.size, 4096);
}

// SelectFirst starts a search that cursor().Next() carries on in document order, going into the
// found element as well: B 1, then B 2 inside it, then B 3 under C.
TEST_F(JunctionTemplatesTest, SelectFirstFindsTheRootOrTheFirstNested) {
    XmlTree tree;
    ASSERT_TRUE(tree.LoadFile(Write("<A><B n=\"1\"><B n=\"2\"/></B><C><B n=\"3\"/></C></A>")));
    EXPECT_EQ(tree.SelectFirst("A"), tree.root());
    std::string seen;
    for (XmlNode* b = tree.SelectFirst("B"); b; b = tree.cursor().Next()) seen += *b->AttributeValue("n");
    EXPECT_EQ(seen, "123");
    EXPECT_EQ(tree.SelectFirst(""), nullptr);
    EXPECT_EQ(tree.SelectFirst("D"), nullptr);
    // After Release a search finds nothing, even for a name that was there before.
    tree.Release();
    EXPECT_EQ(tree.root(), nullptr);
    EXPECT_EQ(tree.SelectFirst("A"), nullptr);
}

TEST_F(JunctionTemplatesTest, ReplacementIcons) {
    JunctionTemplateSet set;
    // The language counts as well as the text: the entry for GERMAN answers to GER, but not to
    // ENG.
    set.icons = {{"Flughafen", "GERMAN", "AIRPORT"}, {"Airport", "ENG", "PLANE"}, {"Port", "ENG", "SHIP"}};
    int32_t at = -1, len = -1;
    const std::string* icon = FindReplacementIcon(set, "Köln Flughafen", "GER", &at, &len);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(*icon, "AIRPORT");
    // Position and length count bytes: the ö takes two in UTF-8, so Flughafen starts at 6 and not
    // at 5.
    EXPECT_EQ(at, 6);
    EXPECT_EQ(len, 9);
    EXPECT_EQ(*FindReplacementIcon(set, "City Airport", "ENG", &at, &len), "PLANE");
    EXPECT_EQ(FindReplacementIcon(set, "Flughafen", "ENG", &at, &len), nullptr);
    EXPECT_EQ(FindReplacementIcon(set, "Port", "GER", &at, &len), nullptr);
    EXPECT_EQ(FindReplacementIcon(set, "", "ENG", &at, &len), nullptr);
}

// One row per case: the country, the patterns with their shields, the
// number, and the index of the representation expected (-1 none).
struct RouteCase {
    const char* country;
    std::vector<std::pair<const char*, const char*>> reps;  // shield, pattern
    const char* number;
    int expected;
};

// In a pattern # stands for a digit, @ for a letter, + for more of the same, and | parts
// alternatives. The whole number has to fit, so E# takes E4 but not E45. Hyphens are skipped, as
// in A-12, but the space in B 3 is not.
TEST_F(JunctionTemplatesTest, MatchRouteNumberTable) {
    const std::vector<std::pair<const char*, const char*>> de = {{"SHIELD_RT1", "A#+"}, {"SHIELD_RT2", "B#+"}};
    // A fitting pattern does not settle the answer; country and shield count as well. In FR the
    // SHIELD_RT3 pattern fits D12, yet the second representation is the answer, and AT gives none
    // for B17 where there is no second. SK answers E50 with index 2 although its pattern stands at
    // 3. ES finds E-90 and AP7 with patterns that fit neither.
    const std::vector<RouteCase> cases = {
        {"DE", de, "A-12", 0},
        {"DE", de, "A", -1},
        {"DE", de, "B 3", -1},
        {"DE", de, "B3", 1},
        {"XX", {{"SHIELD_RT1", "E#"}}, "E4", 0},
        {"XX", {{"SHIELD_RT1", "E#"}}, "E45", -1},
        {"XX", {{"SHIELD_RT1", "A1"}}, "A1", -1},  // plain characters never match
        {"XX", {{"SHIELD_RT1", "@+"}}, "ABC", 0},
        {"XX", {{"SHIELD_RT1", "A#|A@+"}}, "AB", 0},
        {"DE", {{"SHIELD_RT3", "A#+"}, {"SHIELD_RT1", "B#+"}}, "A1", -1},
        {"FR", {{"SHIELD_RT1", "A#+"}, {"SHIELD_RT2", "N#+"}, {"SHIELD_RT3", "D#+"}}, "D12", 1},
        {"FR", {{"SHIELD_RT1", "A#+"}, {"SHIELD_RT2", "N#+"}, {"SHIELD_RT3", "D#+"}}, "A6", 0},
        {"FR", {{"SHIELD_RT1", "A#+"}, {"SHIELD_RT2", "N#+"}, {"SHIELD_RT4", "C#+"}}, "C1", -1},
        {"AT", {{"SHIELD_RT1", "A#+"}, {"SHIELD_RT2", "S#+"}, {"SHIELD_RT3", "B#+"}}, "B17", 1},
        {"ES", {{"SHIELD_RT1", "A#+"}, {"SHIELD_RT2", "N#+"}, {"SHIELD_RT3", "M#+"}}, "M30", 1},
        {"AT", {{"SHIELD_RT3", "B#+"}}, "B17", -1},  // no second representation
        {"SK", {{"SHIELD_RT1", "D#"}, {"SHIELD_RT2", "R#"}, {"SHIELD_RT3", "I#"}, {"SHIELD_RT4", "E#+"}},
         "E50", 2},
        {"SK", {{"SHIELD_RT6", "E#+"}}, "E50", -1},
        {"ES", {{"SHIELD_RT1", "X#"}, {"SHIELD_RT2", "Y#"}}, "E-90", 0},
        {"ES", {{"SHIELD_RT1", "X#"}, {"SHIELD_RT2", "Y#"}}, "AP7", 1},
        {"ES", {{"SHIELD_RT1", "X#"}, {"SHIELD_RT2", "Y#"}}, "A", -1},
        {"ES", {{"SHIELD_RT1", "X#"}, {"SHIELD_RT2", "Y#"}}, "N1", -1},
        {"PT", {{"SHIELD_RT5", "IC#+"}}, "IC1", 0},
        {"FI", {{"SHIELD_RT3", "#+"}}, "12", -1},
        {"DE", de, "", -1},
        {"DE", de, "---", -1},
    };
    for (const RouteCase& c : cases) {
        JunctionTemplateSet set;
        set.country = c.country;
        for (const auto& [shield, pattern] : c.reps) set.representations.push_back({shield, pattern, {}});
        const RouteNumberStyle* r = MatchRouteNumber(set, c.number);
        // The result points into set.representations, so subtracting the start gives the index; it
        // holds only while that vector is unchanged.
        const int got = r ? static_cast<int>(r - set.representations.data()) : -1;
        EXPECT_EQ(got, c.expected) << c.country << " " << c.number;
    }
}

}  // namespace
}  // namespace nav
