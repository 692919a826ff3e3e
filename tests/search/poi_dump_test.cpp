// mapdump's point commands over a small card built with the writers: the
// categories, the points of the name index by row, category and typed
// text, the points near a position, and a POI set's list, nearby points
// and key groups, with their error exits.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "nav/cardbuilder/category_writers.h"
#include "nav/cardbuilder/feature_table_writer.h"
#include "nav/cardbuilder/name_index_writer.h"
#include "nav/cardbuilder/poi_file_writers.h"
#include "nav/cardbuilder/search_writers.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdump/poi_dump.h"
#include "nav/search/name_index.h"
#include "nav/test/run_command.h"
#include "nav/test/temp_dir.h"
#include "nav/test/text_card.h"
#include "nav/text/collation.h"

namespace nav::search::poi_dump_test {
namespace {

// Feature group 0 (slots 139 to 143) in the numbering of the text cards.
constexpr uint32_t kSecAreaTable = 22;
constexpr uint32_t kSecFeatureTiles = 24;
constexpr uint32_t kSecFeatureTable = 25;
constexpr uint32_t kSecNameIndex = 26;
constexpr uint32_t kSecCategories = 27;
constexpr uint16_t kAll = NameIndex::kAllCodes;

// Each letter is its own one-code token, so a trie path spells its name.
uint16_t Token(char16_t letter) { return static_cast<uint16_t>(letter - u'A'); }

cardbuilder::NameTrieEntry Listed(std::u16string_view path, uint32_t entry) {
    cardbuilder::NameTrieEntry e;
    for (char16_t c : path) e.labels.push_back(Token(c));
    e.entry = entry;
    return e;
}

cardbuilder::CodePageSpec LetterTokens(int rows) {
    cardbuilder::CodePageSpec s = test::FixtureCodePage(4);
    std::vector<std::vector<uint8_t>> letters;
    for (char16_t c = u'A'; c <= u'Z'; ++c) letters.push_back({static_cast<uint8_t>(11 + (c - u'A'))});
    s.rowGroups.assign(static_cast<size_t>(rows), 0);
    s.tokens.assign(static_cast<size_t>(rows), letters);
    return s;
}

// Categories: 100 with 200 below it, and 300; one item each (items 0, 1
// and 2 in key order).
cardbuilder::CategoryIndexSpec Categories() {
    cardbuilder::CategoryIndexSpec s;
    s.keys = {{100, 0xFFFF, {1}, 1}, {200, 0, {}, 1}, {300, 0xFFFF, {}, 1}};
    return s;
}

// Features: tile 0 holds 0 BERN (100) at 100/100 and 1 BERG (200) at
// 200/200; tile 1 holds 2, unnamed (100), at 0/0 and 3 KARL (300) at
// 10/20. Entries 0, 1 and 2 are the names of 0, 1 and 3.
std::vector<uint8_t> Features() {
    struct Row {
        uint32_t tile;
        uint16_t category, link;
        uint8_t side;
        const char* code;
        const char* phone;
        const char16_t* name;
    };
    const Row rows[] = {{0, 100, 5, 2, "A1", "+423 555", u"BERN"},
                        {0, 200, 6, 1, "", "", u"BERG"},
                        {1, 100, 7, 0, "", "", nullptr},
                        {1, 300, 8, 3, "", "", u"KARL"}};
    cardbuilder::FeatureTableSpec s;
    s.groupCount = 2;
    for (const Row& r : rows) {
        cardbuilder::FeatureSpec f;
        f.group = r.tile;
        f.category = r.category;
        f.link = r.link;
        f.side = r.side;
        f.code = r.code;
        f.phone = r.phone;
        if (r.name) {
            cardbuilder::FeatureNameSpec n;
            n.slot = 1;
            n.chars = test::FixtureCodes(r.name);
            f.names.push_back(n);
        }
        s.features.push_back(f);
    }
    return cardbuilder::BuildFeatureTableSection(s);
}

std::vector<uint8_t> Tiles() {
    std::map<uint32_t, cardbuilder::FeatureTileSpec> tiles;
    tiles[0] = {0, {{0, 0}, {1, 1}}, {{100, 100}, {200, 200}}};
    tiles[1] = {2, {{0, 0}, {2, 1}}, {{0, 0}, {10, 20}}};
    return cardbuilder::BuildFeatureTileSetSection(tiles);
}

// Two cities of one region: area 0 VADUZ and area 1 SCHAAN.
std::vector<uint8_t> Cities(cardbuilder::NameTableSpec* names) {
    for (const char16_t* name : {u"VADUZ", u"SCHAAN"}) {
        cardbuilder::NameTableText text;
        text.chars = test::FixtureCodes(name);
        text.length = static_cast<int>(std::u16string_view(name).size());
        names->texts.push_back(text);
    }
    cardbuilder::AreaTableSpec s;
    s.regionKeys = {{7000}};
    for (uint32_t i = 0; i < 2; ++i) {
        cardbuilder::AreaEntrySpec x;
        x.text = i;
        x.slot = 1;
        x.reference = i;
        s.entries.push_back(x);
        s.placeWords.push_back(i);
    }
    return cardbuilder::BuildAreaTableSection(s);
}

// One region: its row lists every entry, and each category its own. Vaduz
// holds BERN and KARL, Schaan BERG.
std::vector<uint8_t> NameIndexSection() {
    cardbuilder::NameIndexSpec s;
    s.entryCount = 3;
    s.regionFirst = {0};
    s.areaRows = {{{kAll, {0, 2}}, {100, {0}}, {300, {2}}}, {{kAll, {1}}, {200, {1}}}};
    s.regionRows = {{{kAll, {0, 1, 2}}, {100, {0}}, {200, {1}}, {300, {2}}}};
    s.tries = {{Listed(u"BERN", 0), Listed(u"BERG", 1), Listed(u"KARL", 2)}};
    return cardbuilder::BuildNameIndexSection(s);
}

// The search keys of a text's first letter, with their flags.
std::vector<uint8_t> KeysOf(std::u16string_view text) {
    uint8_t keys[28];
    return std::vector<uint8_t>(keys, keys + GetSearchKeys(text, keys));
}
uint8_t Primary(uint8_t key) { return static_cast<uint8_t>(key & kSearchKeyPrimaryMask); }

// The set "Camp", one tile east of the map's origin: its tile 0 holds
// record 0 "Beta" at 70/80 and record 1 "Alpha" at 50/60; the list puts
// Alpha first. A's plain key has a group; its second key (a letter of its
// own in some language, so flagged) has an unflagged group and then a
// flagged one, which is the one its flag finds.
std::vector<uint8_t> CampSet() {
    auto bytes = [](std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    cardbuilder::PoiSetSpec s;
    s.identifier = "camp";
    s.tiles = {{0, 0, true, 0, {{70, 80}, {50, 60}}, 0}};
    cardbuilder::PoiSetRecord beta, alpha;
    beta.entry = 0;
    beta.name = bytes("Beta");
    beta.texts[0] = bytes("Main St 1");
    beta.texts[3] = bytes("+423 1");
    alpha.entry = 1;
    alpha.name = bytes("Alpha");
    s.records = {beta, alpha};
    s.list = {{1, {}}, {0, {}}};
    const std::vector<uint8_t> a = KeysOf(u"a");
    s.groups = {{Primary(a.at(0)), false, {0}}, {Primary(a.at(1)), false, {1}}, {Primary(a.at(1)), true, {0, 1}}};
    cardbuilder::ContainerOptions options;
    options.lowerLeftLon = 4000;
    return cardbuilder::BuildPoiSetContainer(s, options);
}

// mapdump CARD ARGS... with CARD the folder, over the card's database.
std::string RunOn(MapDb& db, const test::TempDir& folder, std::vector<std::string> args, int* rc) {
    args.insert(args.begin(), {"mapdump", folder.path().string()});
    auto command = [&](int argc, char** argv, std::FILE* out) { return mapdump::RunPoiDump(&db, argc, argv, out); };
    return test::RunCommand(args, command, rc);
}

class PoiDumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetMapOrigin(10, 47);
        card_.header.mapType = 4;
        card_.header.codeProperties = {9, 0, 30, 34};
        card_.SetSection(test::kSecCodePage, cardbuilder::BuildCodePageSection(LetterTokens(2)));
        card_.AddTile(0, 0, 1);
        card_.AddTile(1, 0, 1);
        card_.SetSection(kSecFeatureTiles, Tiles());
        card_.SetSection(kSecFeatureTable, Features());
        card_.SetSection(kSecNameIndex, NameIndexSection());
        card_.SetSection(kSecCategories, cardbuilder::BuildCategoryIndexSection(Categories()));
        cardbuilder::NameTableSpec names;
        card_.SetSection(kSecAreaTable, Cities(&names));
        card_.SetSection(test::kSecNameTable, cardbuilder::BuildNameTableSection(names));
        ASSERT_EQ(card_.Open(), 0);
        folder_.WriteFile("upidb/Camp.upi", CampSet());
        folder_.WriteFile("upidb/Broken.upi", std::string(100, 'x'));
    }
    void TearDown() override { SetMapOrigin(0, 0); }

    std::string Run(std::vector<std::string> args, int* rc) { return RunOn(card_.db(), folder_, args, rc); }

    test::TextCard card_;
    test::TempDir folder_;
};

struct Case {
    std::vector<std::string> args;
    int rc;
    std::string lines;
};

TEST_F(PoiDumpTest, CommandsPrintTheirLines) {
    const std::string bern =
        "entry=0\tfeature=0\tname=BERN\tcategory=100\tlat=47.00100\tlon=10.00100\tlink=0,0,0x0005\tside=2\t"
        "phone=+423 555\tcode=A1";
    const std::string berg =
        "entry=1\tfeature=1\tname=BERG\tcategory=200\tlat=47.00200\tlon=10.00200\tlink=0,0,0x0006\tside=1\t"
        "phone=-\tcode=-";
    const std::string karl =
        "entry=2\tfeature=3\tname=KARL\tcategory=300\tlat=47.00020\tlon=10.04010\tlink=1,0,0x0008\tside=3\t"
        "phone=-\tcode=-";
    // The --keys lines of "a" with these entry counts.
    auto keyLines = [](std::vector<int> entries) {
        const std::vector<uint8_t> keys = KeysOf(u"a");
        EXPECT_EQ(keys.size(), entries.size());
        EXPECT_EQ(keys.at(0) & kSearchKeyOwnLetter, 0);
        EXPECT_NE(keys.at(1) & kSearchKeyOwnLetter, 0);
        std::string lines;
        for (size_t k = 0; k < keys.size() && k < entries.size(); ++k) {
            lines += "key=" + std::to_string(Primary(keys[k])) + "\tflag=" +
                     std::to_string((keys[k] & kSearchKeyOwnLetter) ? 1 : 0) + "\tentries=" +
                     std::to_string(entries[k]) + "\n";
        }
        return lines;
    };
    const Case cases[] = {
        {{"--categories"}, 0,
         "code=100\tparent=-\tname=-\titems=1\tfeatures=2\n"
         "code=200\tparent=100\tname=-\titems=1\tfeatures=1\n"
         "code=300\tparent=-\tname=-\titems=1\tfeatures=1\n"},
        {{"--pois"}, 0, bern + "\n" + berg + "\n" + karl + "\n"},
        // A category takes the ones below it.
        {{"--pois", "--category", "100"}, 0, bern + "\n" + berg + "\n"},
        {{"--pois", "--category", "300", "--region", "0"}, 0, karl + "\n"},
        {{"--pois", "be"}, 0, bern + "\tmarks=0,1\n" + berg + "\tmarks=0,1\n"},
        {{"--pois", "b-e-r-g"}, 0, berg + "\tmarks=0,1,2,3\n"},
        {{"--pois", "ka", "--category", "100"}, 0, ""},
        // A city's row, alone and with a category.
        {{"--pois", "--city", "Vaduz"}, 0, bern + "\n" + karl + "\n"},
        {{"--pois", "--city", "schaan", "--category", "100"}, 0, berg + "\n"},
        {{"--pois", "--city", "Schaan", "--category", "300"}, 0, ""},
        {{"--pois", "k", "--city", "Vaduz"}, 0, karl + "\tmarks=0\n"},
        // Nearest first; the circle reaches only the tile it lies in.
        {{"--pois-near", "47.001,10.001", "--radius", "200"}, 0,
         "dist_m=0.0\tfeature=0\tname=BERN\tcategory=100\tlat=47.00100\tlon=10.00100\n"
         "dist_m=134.7\tfeature=1\tname=BERG\tcategory=200\tlat=47.00200\tlon=10.00200\n"},
        {{"--pois-near", "47.001,10.001", "--radius", "200", "--max", "1"}, 0,
         "dist_m=0.0\tfeature=0\tname=BERN\tcategory=100\tlat=47.00100\tlon=10.00100\n"},
        {{"--pois-near", "47.0002,10.0401", "--category", "100", "--radius", "500"}, 0,
         "dist_m=23.5\tfeature=2\tname=-\tcategory=100\tlat=47.00000\tlon=10.04000\n"},
        {{"--pois-near", "47.0002,10.0401", "--category", "200", "--radius", "500"}, 0, ""},
        {{"--poi-set", "Camp", "--list"}, 0,
         "position=0\trecord=1\tname=Alpha\tlat=47.00060\tlon=10.04050\ttexts=|||||||\n"
         "position=1\trecord=0\tname=Beta\tlat=47.00080\tlon=10.04070\ttexts=Main St 1|||+423 1||||\n"},
        {{"--poi-set", "Camp", "--near", "47.0008,10.0407", "--radius", "50"}, 0,
         "dist_m=0.0\tfeature=0\tname=Beta\tcategory=-\tlat=47.00080\tlon=10.04070\n"
         "dist_m=26.9\tfeature=1\tname=Alpha\tcategory=-\tlat=47.00060\tlon=10.04050\n"},
        {{"--poi-set", "Camp", "--keys", "alps"}, 0, keyLines({1, 2, 0})},
        {{"--poi-set", "Camp", "--keys", "Beta"}, 0,
         "key=" + std::to_string(Primary(KeysOf(u"b").at(0))) + "\tflag=0\tentries=0\n"},
        {{"--poi-set", "Camp", "--keys", "-"}, 0, ""},
        // Errors: unknown set, category and region; bad usage.
        {{"--poi-set", "Tents", "--list"}, 1, ""},
        {{"--poi-set", "../upidb/Camp", "--list"}, 1, ""},
        {{"--poi-set", "Broken", "--list"}, 1, ""},
        {{"--pois", "--category", "150"}, 1, ""},
        {{"--pois-near", "47,10", "--category", "150"}, 1, ""},
        {{"--pois", "--region", "1"}, 1, ""},
        {{"--pois", "--city", "Bern"}, 1, ""},
        {{"--pois-near"}, 2, ""},
        {{"--pois-near", "47;10"}, 2, ""},
        {{"--pois", "a", "b"}, 2, ""},
        {{"--poi-set", "Camp"}, 2, ""},
        {{"--poi-set", "Camp", "--list", "--radius", "5"}, 2, ""},
        {{"--categories", "--max", "3"}, 2, ""},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        int rc = -1;
        const std::string got = Run(c.args, &rc);
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(got, c.lines);
    }
}

// With a text archive on the card the categories have its names; a code
// the archive lacks stays "-".
TEST_F(PoiDumpTest, CategoryNamesComeFromTheCardsTexts) {
    cardbuilder::StringArcLanguage en;
    en.code = "en";
    en.region = "gb";
    en.demand[2].assign(113, "");
    en.demand[2][100 - 88] = "Eating";
    en.demand[2][200 - 88] = "Restaurant";
    folder_.WriteFile("tavrin/app/string.arc", cardbuilder::BuildStringArc({en}));
    int rc = -1;
    EXPECT_EQ(Run({"--categories"}, &rc),
              "code=100\tparent=-\tname=Eating\titems=1\tfeatures=2\n"
              "code=200\tparent=100\tname=Restaurant\titems=1\tfeatures=1\n"
              "code=300\tparent=-\tname=-\titems=1\tfeatures=1\n");
    EXPECT_EQ(rc, 0);
}

// A card built before points were written: every command asks for a new
// card.
TEST(PoiDump, CardWithoutPointsAsksForANewOne) {
    test::TextCard card;
    card.AddTile(0, 0, 1);
    ASSERT_EQ(card.Open(), 0);
    test::TempDir folder;
    const std::vector<std::vector<std::string>> commands = {
        {"--categories"}, {"--pois"}, {"--pois", "be"}, {"--pois-near", "47,10"}};
    for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(args[0]);
        int rc = -1;
        EXPECT_EQ(RunOn(card.db(), folder, args, &rc), "");
        EXPECT_EQ(rc, 1);
    }
}

}  // namespace
}  // namespace nav::search::poi_dump_test
