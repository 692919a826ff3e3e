// The `vehicles` command without a device: its command line, FIELDS
// arguments applied to the editor's working copy (every keyboard form, the
// option rows of both regions and of the caravan edition, names and their
// limits, the malformed ones) and the printed line, over a text archive in
// which every label and option name is its own text ("T<id>" main section, "E<id>"
// vehicle-profile section, "D<id>" on-demand section 4).
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/platform/device_fs.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text_table.h"
#include "nav/vehicles/command_line.h"
#include "nav/vehicles/profile_fields.h"
#include "profile_line.h"

namespace nav::vehicles {
namespace {

using Fields = nav::test::ProfileLineFields;

// The two flags are positional, caravan first and northAmerica second, so kNa sets just the second
// and kCaravan just the first. Swapping the members of Edition would silently exchange the two
// special editions here.
const Edition kPlain{};
const Edition kNa{false, true};
const Edition kCaravan{true, false};

// Fixture whose text archive is set up once and shared by its tests, as the text table and the
// device root are process-wide. Each test makes its own profiles, so no test depends on what
// another one stored.
class ProfileFields : public ::testing::Test {
protected:
    // The order matters: the archive is written first, then the device root is pointed at the
    // directory holding it, and after that the path, language and on-demand section are chosen.
    static void SetUpTestSuite() {
        root_ = new test::TempDir();
        cardbuilder::StringArcLanguage en;
        en.code = "en";
        en.region = "gb";
        // Entry i of a section reads as its letter and number, so an expected text such as "T210"
        // states both the section and the id that the code must have looked up.
        auto fill = [](std::vector<std::string>& section, char name, int count) {
            for (int i = 0; i < count; ++i) section.push_back(name + std::to_string(i));
        };
        // Each count has to exceed the highest id the tests expect: T215 in the length line, E28
        // among the option names and D154 for the caravan.
        fill(en.resident[0], 'T', 300);
        fill(en.resident[7], 'E', 40);
        fill(en.demand[4], 'D', 170);
        root_->WriteFile("app/string.arc", cardbuilder::BuildStringArc({en}));
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_->path()));
        SetStringArchivePath("\\app\\string.arc");
        SetUiLanguage(0);
        // Section 4 holds the "D" texts, from which the caravan edition names its option 1.
        // TearDownTestSuite gives back this one acquisition.
        AcquireTextSection(4);
        // Proves that the archive was found and that section 7 is the one behind GetTextE, before
        // a test can fail for a less obvious reason.
        ASSERT_STREQ(GetTextE(4), "E4");
    }
    // Undoes the setup backwards: the section and table go first, then the archive path and device
    // root, and the directory is deleted last, when nothing points into it any more.
    static void TearDownTestSuite() {
        ReleaseTextSection(4);
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
        delete root_;
        root_ = nullptr;
    }

    // The line of a new profile (the first one) after FIELDS, which must apply.
    static Fields Added(const std::string& fieldArg, const Edition& ed = kPlain) {
        // Every call starts from a fresh first profile, so a case sees the defaults plus its own
        // FIELDS and nothing left by an earlier case.
        VehicleProfile p = NewProfile(0, ed);
        std::string why;
        EXPECT_TRUE(ApplyFields(fieldArg, ed, &p, &why)) << why;
        // Checking goes through the printed line, not the struct, so each expectation covers both
        // ApplyFields and ProfileLine.
        return nav::test::ParseProfileLine(ProfileLine(p, 0, true, ed));
    }
    // True when ApplyFields rejects the argument. It also records a failure if the rejection
    // leaves the reason empty, so all callers check the message as well.
    static bool Refused(const std::string& fieldArg, const Edition& ed = kPlain) {
        VehicleProfile p = NewProfile(0, ed);
        std::string why;
        const bool applied = ApplyFields(fieldArg, ed, &p, &why);
        EXPECT_TRUE(applied || !why.empty()) << "a refusal without a reason";
        return !applied;
    }

    static test::TempDir* root_;
};
test::TempDir* ProfileFields::root_ = nullptr;

TEST_F(ProfileFields, EachKeyboardFormStoresTheEditorsFields) {
    // One FIELDS argument with the part of the printed line it determines. The map need not list
    // every key; those left out are not compared.
    struct Case {
        std::string fieldArg;
        Fields stored;        // fields the line must hold
        std::string lengths;  // "" = not checked
        std::string weights;
    };
    // Lengths and weights are stored in hundredths, with whole inches kept apart and unit 1 for
    // feet: 12ft6in gives d=1200, d_in=6, u=1, and 7.5t gives 750. The shown text has one decimal
    // at most, so 4.05m is stored as 405 but printed as 4m.
    const std::vector<Case> cases = {
        // Nearest hundredth: 4.1 is 409.99... in binary.
        {"len1=4.1m", {{"d1", "410"}, {"d1_in", "0"}, {"u1", "0"}}, "T210:4.1m/ T213:0/ T215:0", ""},
        {"len1=4.05m", {{"d1", "405"}, {"u1", "0"}}, "T210:4m/ T213:0/ T215:0", ""},
        {"len1=4m", {{"d1", "400"}, {"u1", "0"}}, "T210:4m/ T213:0/ T215:0", ""},
        {"len2=12ft6in", {{"d2", "1200"}, {"d2_in", "6"}, {"u2", "1"}}, "T210:0/ T213:12ft6\"/ T215:0", ""},
        {"len3=12ft", {{"d3", "1200"}, {"d3_in", "0"}, {"u3", "1"}}, "T210:0/ T213:0/ T215:12ft", ""},
        {"len3=12.5ft", {{"d3", "1250"}, {"u3", "1"}}, "T210:0/ T213:0/ T215:12.5ft", ""},
        {"len1=6in", {{"d1", "0"}, {"d1_in", "6"}, {"u1", "1"}}, "T210:6\"/ T213:0/ T215:0", ""},
        {"len1=0;len2=0", {{"d1", "0"}, {"d1_in", "0"}, {"u1", "0"}, {"d2", "0"}}, "T210:0/ T213:0/ T215:0", ""},
        {"w1=7.5t;w2=12t", {{"w1", "750"}, {"w2", "1200"}}, "", "7.5t(12t)"},
        {"w1=0;w2=1.5t", {{"w1", "0"}, {"w2", "150"}}, "", "0(1.5t)"},
        // A trailing ';' ends the FIELDS argument.
        {"len1=4m;", {{"d1", "400"}}, "T210:4m/ T213:0/ T215:0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fieldArg);
        const Fields f = Added(c.fieldArg);
        // The map's at() throws on a missing key, so a field dropped from the line fails the test
        // instead of passing as an empty text.
        for (const auto& [key, value] : c.stored) EXPECT_EQ(f.at(key), value) << key;
        if (!c.lengths.empty()) {
            EXPECT_EQ(f.at("lengths"), c.lengths);
        }
        if (!c.weights.empty()) {
            EXPECT_EQ(f.at("weights"), c.weights);
        }
        // The list row continues the length line with the weights.
        EXPECT_EQ(f.at("row"), f.at("lengths") + "/ " + f.at("weights"));
        // No case sets a name, so the default one must survive changes to the other fields.
        EXPECT_EQ(f.at("name"), "TRUCK 1");
    }
}

TEST_F(ProfileFields, NewProfilesTakeTheDefaultNameAndZeroes) {
    // An empty FIELDS argument is valid and changes nothing, so this line shows the bare defaults
    // of a new profile.
    const Fields first = Added("");
    EXPECT_EQ(first.at("name"), "TRUCK 1");
    for (const char* key : {"d1", "d1_in", "u1", "d2", "d2_in", "u2", "d3", "d3_in", "u3", "w1", "w2", "o1", "o2",
                            "o3"}) {
        EXPECT_EQ(first.at(key), "0") << key;
    }
    // Option 2 code 0 shows "none"; option 3 code 0 shows no line.
    EXPECT_EQ(first.at("options"), "E0 / E4 ");
    // The key is still printed for an option without a line; its value is the empty quoted text,
    // which the parser returns as "".
    EXPECT_EQ(first.at("option3"), "");
    EXPECT_EQ(first.at("weights"), "0(0)");
    EXPECT_EQ(first.at("row"), first.at("lengths") + "/ 0(0)");
    // The index counts from zero and the name from one: index 2 gives "TRUCK 3". Index 9 covers
    // the step to two digits.
    EXPECT_EQ(ProfileNameUtf8(NewProfile(2, kPlain)), "TRUCK 3");
    EXPECT_EQ(ProfileNameUtf8(NewProfile(9, kPlain)), "TRUCK 10");
    EXPECT_EQ(ProfileNameUtf8(NewProfile(0, kCaravan)), "CARAVAN 1");
}

TEST_F(ProfileFields, NamesAreCutAtThirtyUnitsAndMustBeUtf8) {
    // Leaves exactly one free unit below the limit of 30, the place where a character of two units
    // must not be split.
    const std::string x29(29, 'x');
    std::string u30;
    // Thirty units in sixty bytes: a limit counted in bytes would cut this name in half.
    for (int i = 0; i < 30; ++i) u30 += "\xC3\xBC";  // ü: two bytes, one unit
    struct Case {
        std::string name;
        std::string stored;
    };
    const std::vector<Case> cases = {
        {"Kipper", "Kipper"},
        {"Zürich \"7\\5\"", "Zürich \"7\\5\""},
        {"tab\there", "tab\there"},
        {std::string(40, 'x'), std::string(30, 'x')},
        {u30 + "x", u30},
        // A character of two units does not fit the last unit: left out whole.
        {x29 + "\xF0\x9F\x9A\x9A", x29},
        {x29 + "y" + "\xF0\x9F\x9A\x9A", x29 + "y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Added("name=" + c.name).at("name"), c.stored);
    }
    // In order: bytes that can't begin a character, a sequence cut off at the end, a lead byte
    // followed by a plain '(', and an encoded surrogate. Such names are refused whole, not stored
    // up to the bad byte.
    for (const std::string bad : {"\xff\xfe", "ab\xC3", "\xC3(", "\xED\xA0\x80"}) {
        EXPECT_TRUE(Refused("name=" + bad)) << bad;
    }
}

TEST_F(ProfileFields, ReplacingKeepsWhatTheFieldsLeaveOut) {
    // Uses the second profile, index 1, so that the index in the line differs from the default
    // one.
    VehicleProfile p = NewProfile(1, kPlain);
    std::string why;
    ASSERT_TRUE(ApplyFields("name=Two;len1=4m;len2=8ft6in;w1=12t;o1=2;o2=1;o3=3", kPlain, &p, &why)) << why;
    // The second call names just three fields. Everything else in the expected line, such as
    // d2=800 with 6 inches or o1=2, has to come from the first call.
    ASSERT_TRUE(ApplyFields("len1=3.7m;w2=1.5t;name=Deux", kPlain, &p, &why)) << why;
    Fields f = nav::test::ParseProfileLine(ProfileLine(p, 1, false, kPlain));
    const Fields expected = {{"profile", "1"}, {"current", "0"}, {"name", "Deux"}, {"d1", "370"}, {"d1_in", "0"},
                             {"u1", "0"}, {"d2", "800"}, {"d2_in", "6"}, {"u2", "1"}, {"d3", "0"}, {"d3_in", "0"},
                             {"u3", "0"}, {"w1", "1200"}, {"w2", "150"}, {"o1", "2"}, {"o2", "20"}, {"o3", "26"},
                             {"lengths", "T210:3.7m/ T213:8ft6\"/ T215:0"}, {"weights", "12t(1.5t)"},
                             {"options", "E2 / E15 "}, {"option3", "E20 "},
                             {"row", "T210:3.7m/ T213:8ft6\"/ T215:0/ 12t(1.5t)"}};
    // Compares the whole map, so a field added to the line or dropped from it fails here and the
    // expected map must be changed along with it.
    EXPECT_EQ(f, expected);

    // A metric length replacing one in feet drops its inches; a cleared
    // one its unit.
    ASSERT_TRUE(ApplyFields("len2=2.5m", kPlain, &p, &why)) << why;
    f = nav::test::ParseProfileLine(ProfileLine(p, 1, false, kPlain));
    EXPECT_EQ(f.at("d2"), "250");
    EXPECT_EQ(f.at("d2_in"), "0");
    EXPECT_EQ(f.at("u2"), "0");
    // After 6in the main number is already 0 while the inches are 6 and the unit is feet. Clearing
    // with 0 must therefore reset the inches and unit too, not merely d2.
    ASSERT_TRUE(ApplyFields("len2=6in", kPlain, &p, &why)) << why;
    ASSERT_TRUE(ApplyFields("len2=0", kPlain, &p, &why)) << why;
    f = nav::test::ParseProfileLine(ProfileLine(p, 1, false, kPlain));
    EXPECT_EQ(f.at("d2"), "0");
    EXPECT_EQ(f.at("d2_in"), "0");
    EXPECT_EQ(f.at("u2"), "0");
    EXPECT_EQ(f.at("name"), "Deux");
}

TEST_F(ProfileFields, OptionRowsStoreTheEditorsCodes) {
    // The o fields hold stored codes, while the argument gives row numbers; the two agree for
    // option 1 but mostly not for options 2 and 3.
    struct Case {
        Edition ed;
        std::string fieldArg;
        std::string o1, o2, o3;
        std::string options, option3;
    };
    // Rows are mapped to codes by list. On the plain edition, option 2 rows 1, 2 and 3 store 20,
    // 23 and 22, so no offset would do; option 3 row n stores 23 + n, for example 11 gives 34. The
    // North American option 2 stores rows 1 and 9 as they are, but row 10 as 21.
    const std::vector<Case> cases = {
        {kPlain, "o1=3;o2=1;o3=1", "3", "20", "24", "E3 / E15 ", "E18 "},
        {kPlain, "o1=1;o2=2;o3=11", "1", "23", "34", "E1 / E16 ", "E28 "},
        {kPlain, "o2=3;o3=5", "0", "22", "28", "E0 / E17 ", "E22 "},
        {kPlain, "o2=0;o3=0", "0", "0", "0", "E0 / E4 ", ""},
        {kNa, "o2=10", "0", "21", "0", "E0 / E14 ", ""},
        {kNa, "o2=1;o3=2", "0", "1", "25", "E0 / E5 ", "E19 "},
        {kNa, "o2=9", "0", "9", "0", "E0 / E13 ", ""},
        // The caravan edition names option 1 from the on-demand section
        // and shows no options 2 and 3.
        {kCaravan, "o1=1;len1=2.6m", "1", "0", "0", "D154 ", ""},
        {kCaravan, "o1=0", "0", "0", "0", "D153 ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fieldArg + (c.ed.northAmerica ? " (na)" : c.ed.caravan ? " (caravan)" : ""));
        const Fields f = Added(c.fieldArg, c.ed);
        EXPECT_EQ(f.at("o1"), c.o1);
        EXPECT_EQ(f.at("o2"), c.o2);
        EXPECT_EQ(f.at("o3"), c.o3);
        EXPECT_EQ(f.at("options"), c.options);
        EXPECT_EQ(f.at("option3"), c.option3);
    }
    EXPECT_EQ(Added("", kCaravan).at("name"), "CARAVAN 1");

    // Rows beyond a list: the other region's rows, the caravan edition's
    // two option-1 rows and its missing lists for options 2 and 3.
    const std::vector<std::pair<Edition, std::string>> beyond = {
        {kPlain, "o1=4"}, {kPlain, "o2=4"}, {kPlain, "o2=10"}, {kPlain, "o3=12"}, {kNa, "o2=11"},
        {kNa, "o3=12"},   {kCaravan, "o1=2"}, {kCaravan, "o2=0"}, {kCaravan, "o3=1"},
    };
    // Most of these are the first row past the end of a list, paired with an accepted last row
    // above: option 3 takes 11 and refuses 12 in both regions. The plain o2=10 is valid for North
    // America, so the edition must select the list.
    for (const auto& [ed, fieldArg] : beyond) {
        EXPECT_TRUE(Refused(fieldArg, ed)) << fieldArg << (ed.northAmerica ? " (na)" : ed.caravan ? " (caravan)" : "");
    }
}

TEST_F(ProfileFields, MalformedFieldsAreRefused) {
    // Each entry breaks one rule of the grammar. A semicolon may end the argument after a field,
    // but an empty field between two semicolons or a lone ";" is refused, as is the same key given
    // twice.
    const std::vector<std::string> bad = {
        "len1=4.1",  // no unit
        "len1=4.1cm",
        "len1=4..1m",
        "len1=-1m",
        "len1=12.5ft6in",  // the keyboard takes no inches after a decimal point
        "len1=6.5in",
        "len1=ftin",
        "len1=.5m",
        "len1=5.m",
        "len1=",
        "len4=1m",
        "w1=7.5",
        "w1=7.5kg",
        "w1=7,5t",
        "w1=t",
        "o1=-1",
        "o3=x",
        "o1=",
        "bogus=1",
        "name",
        "len1=1m;len1=2m",
        "len1=1m;;w1=1t",
        ";",
        "name=\xff\xfe",
    };
    for (const std::string& fieldArg : bad) EXPECT_TRUE(Refused(fieldArg)) << fieldArg;
}

TEST_F(ProfileFields, TheLineHoldsEveryFieldWithItsTextsEscaped) {
    // The name holds a quote, a backslash, a real tab and a real line feed, the four characters
    // that would break the line or its fields if printed raw.
    VehicleProfile p = NewProfile(0, kPlain);
    std::string why;
    ASSERT_TRUE(ApplyFields("name=A\"b\\c\td\ne;len1=4.1m;len2=12ft6in;w1=7.5t;o1=3;o2=1;o3=1", kPlain, &p, &why))
        << why;
    // Pins the exact text, including the order of the fields, which the map used by the other
    // tests can't show. The inch mark in the lengths and row texts has to be escaped as well.
    EXPECT_EQ(ProfileLine(p, 3, true, kPlain),
              "profile=3\tcurrent=1\tname=\"A\\\"b\\\\c\\td\\ne\"\td1=410\td1_in=0\tu1=0\td2=1200\td2_in=6\tu2=1"
              "\td3=0\td3_in=0\tu3=0\tw1=750\tw2=0\to1=3\to2=20\to3=24"
              "\tlengths=\"T210:4.1m/ T213:12ft6\\\"/ T215:0\"\tweights=\"7.5t(0)\"\toptions=\"E3 / E15 \""
              "\toption3=\"E18 \"\trow=\"T210:4.1m/ T213:12ft6\\\"/ T215:0/ 7.5t(0)\"");
    // The number and the current flag come from the arguments, not from the profile: the same
    // profile now prints as 0 and not current.
    EXPECT_EQ(ProfileLine(p, 0, false, kPlain).rfind("profile=0\tcurrent=0\t", 0), 0u);

    // Just the quote, backslash, tab and line feed are escaped. A carriage return and the bytes of
    // a non-ASCII letter pass through unchanged.
    const std::vector<std::pair<std::string, std::string>> quoted = {
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"a\"b", "\"a\\\"b\""},
        {"a\\b", "\"a\\\\b\""},
        {"a\tb\nc", "\"a\\tb\\nc\""},
        {"\\\"", "\"\\\\\\\"\""},
        {"Zürich\r", "\"Zürich\r\""},
    };
    for (const auto& [text, expected] : quoted) EXPECT_EQ(Quoted(text), expected) << text;
}

TEST_F(ProfileFields, CommandLines) {
    // Takes the arguments by value so that it can put the program name in front, as argv[0],
    // without changing the caller's list.
    auto parse = [](std::vector<const char*> args, CommandLine* c, std::string* error) {
        args.insert(args.begin(), "vehicles");
        return ParseCommandLine(static_cast<int>(args.size()), args.data(), c, error);
    };
    CommandLine c;
    std::string error;
    // An option before the action, repeated --feature values kept in the order given, and an
    // action with two operands, all on one line.
    ASSERT_TRUE(parse({"/dev", "--screen=800x480", "--feature=435:1", "--feature=292:0", "--feature=441:255",
                       "--replace", "3", "len1=4m"},
                      &c, &error))
        << error;
    EXPECT_EQ(c.root, "/dev");
    EXPECT_EQ(c.hostArgs, std::vector<std::string>{"--screen=800x480"});
    EXPECT_EQ(c.features, (std::vector<std::pair<int, int>>{{435, 1}, {292, 0}, {441, 255}}));
    EXPECT_EQ(c.action, Action::kReplace);
    EXPECT_EQ(c.index, 3);
    EXPECT_EQ(c.fieldArg, "len1=4m");

    // An index of -1 stands for an action that takes none.
    struct Good {
        std::vector<const char*> args;
        Action action;
        int index;
        std::string fieldArg;
    };
    // The word after --add is taken as it is: it may be empty, and "name=--list" is not read as an
    // option. The root may stand before or after the action.
    const std::vector<Good> good = {
        {{"--list", "/dev"}, Action::kList, -1, ""},
        {{"/dev", "--add", ""}, Action::kAdd, -1, ""},
        {{"/dev", "--add", "name=--list"}, Action::kAdd, -1, "name=--list"},
        {{"/dev", "--current", "123456789"}, Action::kCurrent, 123456789, ""},
        {{"/dev", "--delete", "0"}, Action::kDelete, 0, ""},
    };
    for (const Good& g : good) {
        SCOPED_TRACE(g.args.back());
        // A fresh result for each case, so an index or FIELDS text from the previous one can't
        // satisfy the checks.
        CommandLine gc;
        ASSERT_TRUE(parse(g.args, &gc, &error)) << error;
        EXPECT_EQ(gc.root, "/dev");
        EXPECT_EQ(gc.action, g.action);
        EXPECT_EQ(gc.index, g.index);
        EXPECT_EQ(gc.fieldArg, g.fieldArg);
    }

    // Several entries sit just past a limit whose last good value is accepted above: features 291
    // and 442 against 292 and 441, value 256 against 255, and an index of ten digits against nine.
    // Signs, a second action and stray words are refused too.
    const std::vector<std::vector<const char*>> bad = {
        {},
        {"/dev"},
        {"--list"},
        {"/dev", "--add"},
        {"/dev", "--replace", "0"},
        {"/dev", "--replace", "x", "len1=1m"},
        {"/dev", "--current", "x"},
        {"/dev", "--current", "1234567890"},
        {"/dev", "--current", ""},
        {"/dev", "--delete", "-1"},
        {"/dev", "--delete", "+1"},
        {"/dev", "--list", "--delete", "0"},
        {"/dev", "--list", "stray"},
        {"/dev", "--list", "-x"},
        {"/dev", "--list", "--verbose"},
        {"/dev", "--list", "--feature=12:1"},
        {"/dev", "--list", "--feature=291:1"},
        {"/dev", "--list", "--feature=442:1"},
        {"/dev", "--list", "--feature=435:256"},
        {"/dev", "--list", "--feature=435"},
        {"/dev", "--list", "--feature=435:"},
    };
    for (const auto& args : bad) {
        std::string joined;
        for (const char* a : args) joined += std::string(a) + " ";
        CommandLine bc;
        // Emptied before each parse; otherwise a message left by the previous case would hide a
        // refusal that gives no reason.
        error.clear();
        EXPECT_FALSE(parse(args, &bc, &error)) << joined;
        EXPECT_FALSE(error.empty()) << joined;
    }
}

}  // namespace
}  // namespace nav::vehicles
