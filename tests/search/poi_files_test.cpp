// The POI files of a set in the POI-index form: tile look-ups, tile blocks
// (also blocks larger than a page and larger than the layer declares),
// records with their detail texts and names in their code pages, the name
// list, the detail groups, and damaged sections.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "nav/cardbuilder/poi_file_writers.h"
#include "nav/core/byte_reader.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/mapdb_errors.h"
#include "nav/search/poi_files.h"
#include "nav/test/text_card.h"

namespace nav::search::poi_files_test {
namespace {

using cardbuilder::PoiSetGroup;
using cardbuilder::PoiSetListEntry;
using cardbuilder::PoiSetRecord;
using cardbuilder::PoiSetSections;
using cardbuilder::PoiSetSpec;
using cardbuilder::PoiSetTile;

// The set's origin lies 3 tiles east and 2 south of the main map's.
constexpr int32_t kOffsetX = 3;
constexpr int32_t kOffsetY = -2;

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

std::u16string Text(const char16_t* p) { return p; }

// Tiles: 0 at (2,5) with records 0-2; 1 at (4,5) with no POIs; 2 at
// (3,6) with record 3; 3 at (2,6) without a block; 4 at (2,7) outside the
// stored range (rows 5 and 6) although its row is written.
// Records: 0 "Alpha" with a 40-byte first text; 1 without a name; 2 "Àtol"
// in code page 24; 3 "Zeta".
PoiSetSpec Sample() {
    PoiSetSpec s;
    s.identifier = "campsites";
    s.tiles = {
        {2, 5, true, 0, {{10, 20}, {30, 40}, {-5, 7}}, 0},
        {4, 5, true, 0xFFFFFFFFu, {}, 0},
        {3, 6, true, 3, {{100, 200}}, 0},
        {2, 6, false, 0, {}, 0},
        {2, 7, true, 4, {{1, 1}}, 0},
    };
    s.range = std::array<int16_t, 4>{2, 4, 5, 6};
    PoiSetRecord r0;
    r0.tile = 0;
    r0.entry = 0;
    r0.name = Bytes("Alpha");
    r0.texts[0] = Bytes(std::string(40, 'S'));
    r0.texts[1] = Bytes("9490");
    r0.texts[7] = Bytes("Mo-Fr 08:00-18:00");
    PoiSetRecord r1;
    r1.tile = 0;
    r1.entry = 1;
    r1.texts[3] = Bytes("+423 555");
    PoiSetRecord r2;
    r2.tile = 0;
    r2.entry = 2;
    r2.codePage = 24;
    r2.name = {0xC0, 't', 'o', 'l'};
    PoiSetRecord r3;
    r3.tile = 2;
    r3.entry = 0;
    r3.name = Bytes("Zeta");
    s.records = {r0, r1, r2, r3};
    s.list = {{1, {}}, {0, Bytes("alpha")}, {2, {0xC0, 'T'}}, {3, Bytes("zeta")}};
    // Key 5 twice, the first group without the flag.
    s.groups = {{2, false, {3}}, {5, false, {0, 1, 2, 3, 0x20000001}}, {5, true, {2, 0x80000000u | 1}},
                {9, false, {3}}};
    return s;
}

class PoiFilesTest : public ::testing::Test {
protected:
    // Opens the card (once) with the set built from sections as its extra
    // file, in place of the one before.
    void OpenSet(const PoiSetSections& sections) {
        CloseReaders();
        if (!cardOpen_) {
            card_.AddTile(0, 0, 1);
            ASSERT_EQ(card_.Open(), 0);
            cardOpen_ = true;
        }
        cardbuilder::ContainerOptions options;
        options.lowerLeftLon = kOffsetX * 4000;
        options.lowerLeftLat = kOffsetY * 4000;
        cardbuilder::ContainerWriter w(options);
        w.AddSection(sections.tileIndex);
        w.AddSection(sections.poiFile);
        w.AddSection(sections.details);
        w.AddSection(sections.blocks);
        auto set = std::make_unique<ContainerFile>(1);
        ASSERT_EQ(set->OpenMemory(w.Build(), "set.upi"), 0);
        ASSERT_EQ(card_.db().SetExtraFile(set.get(), 1 << 20), 0);
        set_ = std::move(set);
    }
    void OpenSet(const PoiSetSpec& spec) { OpenSet(cardbuilder::BuildPoiSetSections(spec)); }

    // Opens all four readers: 0 when every one opened.
    int OpenReaders() {
        if (const int e = index_.Open(&card_.db(), 0); e != 0) return e;
        if (const int e = tiles_.Open(&index_, &card_.db(), 0); e != 0) return e;
        if (const int e = file_.Open(&card_.db(), 0, &tiles_); e != 0) return e;
        return details_.Open(&card_.db(), 0);
    }

    void CloseReaders() {
        details_.Close();
        file_.Close();
        tiles_.Close();
        index_.Close();
    }

    void TearDown() override {
        CloseReaders();
        if (cardOpen_) card_.db().SetExtraFile(nullptr, 0);
    }

    bool cardOpen_ = false;
    test::TextCard card_;
    std::unique_ptr<ContainerFile> set_;
    PoiTileIndex index_;
    PoiTileReader tiles_;
    PoiFile file_;
    PoiDetailFile details_;
};

TEST_F(PoiFilesTest, TileIndexFindsTilesInsideItsRangeOnly) {
    OpenSet(Sample());
    ASSERT_EQ(OpenReaders(), 0);
    int16_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    index_.GetRange(&xmin, &ymin, &xmax, &ymax);
    EXPECT_EQ((std::array<int16_t, 4>{xmin, ymin, xmax, ymax}), (std::array<int16_t, 4>{2, 5, 4, 6}));
    EXPECT_EQ(index_.tileCount(), 5u);

    struct Case {
        int32_t x, y, tile;
    };
    const Case cases[] = {
        {2, 5, 0}, {4, 5, 1}, {3, 6, 2}, {2, 6, 3},
        {3, 5, -1},  // a gap in the row
        {1, 5, -1}, {5, 5, -1}, {4, 6, -1},  // left of, right of the row
        {2, 4, -1},  // below ymin
        {2, 7, -1},  // ymax + 1: its row is there but outside the range
    };
    for (const Case& c : cases) EXPECT_EQ(index_.FindTile(c.x, c.y), c.tile) << c.x << "," << c.y;

    int16_t x = 0, y = 0;
    EXPECT_EQ(index_.GetTileXY(2, &x, &y), 1);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 6);
    EXPECT_EQ(index_.GetTileXY(5, &x, &y), 0);
    EXPECT_EQ(index_.GetTileXY(-1, &x, &y), 0);
}

TEST_F(PoiFilesTest, TileBlocksGiveTheirFirstRecordAndPoints) {
    OpenSet(Sample());
    ASSERT_EQ(OpenReaders(), 0);
    ASSERT_EQ(tiles_.LoadTile(0), 0);
    EXPECT_EQ(tiles_.firstRecord(), 0u);
    EXPECT_EQ(tiles_.entryCount(), 3u);
    int16_t x = 0, y = 0;
    ASSERT_EQ(tiles_.GetEntry(2, &x, &y), 0);
    EXPECT_EQ(x, -5);
    EXPECT_EQ(y, 7);
    EXPECT_EQ(tiles_.GetEntry(3, &x, &y), -1);

    // A first record of -1: the tile loads with no POIs.
    ASSERT_EQ(tiles_.LoadTile(1), 0);
    EXPECT_EQ(tiles_.firstRecord(), kPoiNoRecord);
    EXPECT_EQ(tiles_.entryCount(), 0u);
    EXPECT_EQ(tiles_.GetEntry(0, &x, &y), -1);

    EXPECT_EQ(tiles_.LoadTile(3), -1);  // no block
    EXPECT_EQ(tiles_.GetEntry(0, &x, &y), -1);
    EXPECT_EQ(tiles_.LoadTile(5), -1);  // not below T
    EXPECT_EQ(tiles_.LoadTile(-1), -1);

    ASSERT_EQ(tiles_.LoadTileAt(3, 6), 0);
    EXPECT_EQ(tiles_.loadedTile(), 2);
    EXPECT_EQ(tiles_.firstRecord(), 3u);
    EXPECT_EQ(tiles_.LoadTileAt(3, 5), -1);
    EXPECT_EQ(tiles_.GetEntry(0, &x, &y), -1);
}

// Blocks that cross page edges are read whole; one larger than the layer
// declares reads as no block wherever it lies.
TEST_F(PoiFilesTest, LargeBlocksReadWholeUnlessLargerThanDeclared) {
    PoiSetSpec s = Sample();
    PoiSetTile& big = s.tiles[2];
    for (int k = 1; k < 2500; ++k) big.points.push_back({static_cast<int16_t>(k), static_cast<int16_t>(-k)});
    big.padding = 3000;  // the block spans three 4096-byte pages
    PoiSetTile& small = s.tiles[0];
    small.padding = 200;
    for (const bool declared : {true, false}) {
        SCOPED_TRACE(declared ? "declared" : "understated");
        if (!declared) s.largestBlockSize = 256;  // room for tile 0 only
        OpenSet(s);
        ASSERT_EQ(OpenReaders(), 0);
        if (declared) {
            ASSERT_EQ(tiles_.LoadTile(2), 0);
            EXPECT_EQ(tiles_.entryCount(), 2500u);
            int16_t x = 0, y = 0;
            ASSERT_EQ(tiles_.GetEntry(2499, &x, &y), 0);
            EXPECT_EQ(x, 2499);
            EXPECT_EQ(y, -2499);
        } else {
            EXPECT_EQ(tiles_.largestBlockSize(), 256u);
            EXPECT_EQ(tiles_.LoadTile(2), -1);
            EXPECT_EQ(tiles_.entryCount(), 0u);
        }
        ASSERT_EQ(tiles_.LoadTile(0), 0);
        EXPECT_EQ(tiles_.entryCount(), 3u);
    }
}

TEST_F(PoiFilesTest, RecordsCarryTheirTileTextsAndName) {
    OpenSet(Sample());
    ASSERT_EQ(OpenReaders(), 0);
    ASSERT_EQ(file_.count(), 4u);

    PoiRecord r;
    ASSERT_EQ(file_.ReadRecord(0, &r), 1);
    EXPECT_EQ(r.x, 2 + kOffsetX);
    EXPECT_EQ(r.y, 5 + kOffsetY);
    EXPECT_EQ(r.pointX, 10);
    EXPECT_EQ(r.pointY, 20);
    // The 40-byte text keeps 31 characters; the next texts follow it.
    EXPECT_EQ(r.textLength[0], 31);
    EXPECT_EQ(std::u16string(r.texts[0].data()), std::u16string(31, u'S'));
    EXPECT_EQ(std::u16string(r.texts[1].data()), u"9490");
    EXPECT_EQ(r.textLength[2], 0);
    EXPECT_EQ(r.texts[2][0], 0);
    EXPECT_EQ(std::u16string(r.texts[7].data()), u"Mo-Fr 08:00-18:00");
    EXPECT_EQ(r.nameLength, 5);
    EXPECT_EQ(std::u16string(r.name.data()), u"Alpha");

    // A name of length 0: no text. The texts of a record start where its
    // detail record says.
    ASSERT_EQ(file_.ReadRecord(1, &r), 1);
    EXPECT_EQ(r.nameLength, 0);
    EXPECT_EQ(r.name[0], 0);
    EXPECT_EQ(std::u16string(r.texts[3].data()), u"+423 555");
    EXPECT_EQ(r.pointX, 30);

    ASSERT_EQ(file_.ReadRecord(3, &r), 1);
    EXPECT_EQ(r.x, 3 + kOffsetX);
    EXPECT_EQ(r.y, 6 + kOffsetY);
    EXPECT_EQ(r.pointX, 100);
    EXPECT_EQ(std::u16string(r.name.data()), u"Zeta");

    EXPECT_EQ(file_.ReadRecord(4, &r), -1);
    int16_t tx = 0, ty = 0, px = 0, py = 0;
    ASSERT_EQ(file_.GetPosition(3, &tx, &ty, &px, &py), 0);
    EXPECT_EQ(tx, 3);  // the set's own numbering
    EXPECT_EQ(ty, 6);
    EXPECT_EQ(file_.GetPosition(4, &tx, &ty, &px, &py), -1);
}

TEST_F(PoiFilesTest, NamesDecodeInTheirCodePage) {
    OpenSet(Sample());
    ASSERT_EQ(OpenReaders(), 0);
    EXPECT_EQ(file_.GetCodePage(2), 24);
    EXPECT_EQ(file_.GetCodePage(4), 255);

    std::array<char16_t, kPoiNameMax + 1> name{};
    uint8_t length = 0;
    ASSERT_EQ(file_.GetNameRef(2, &length, name), 1);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(std::u16string(name.data()), Text(u"\u0410tol"));
    EXPECT_EQ(file_.GetNameRef(4, &length, name), -1);

    // A short output keeps what fits and its terminator.
    std::array<char16_t, 3> shortName{};
    ASSERT_EQ(file_.GetNameRef(0, &length, shortName), 1);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(std::u16string(shortName.data()), u"Al");

    uint32_t offset = 99, record = 99;
    ASSERT_EQ(file_.GetNameOffset(3, &offset), 1);
    EXPECT_EQ(offset, 5u + 4u);  // after "Alpha" and "Àtol"
    EXPECT_EQ(file_.GetNameOffset(4, &offset), -1);

    ASSERT_EQ(file_.GetListRecord(2, &record), 1);
    EXPECT_EQ(record, 2u);
    EXPECT_EQ(file_.GetListRecord(4, &record), -1);

    // Code page 255: the record's own name in the record's code page;
    // otherwise the position's name form in the code page given.
    ASSERT_EQ(file_.GetListName(2, &length, name, 255), 1);
    EXPECT_EQ(std::u16string(name.data()), Text(u"\u0410tol"));
    ASSERT_EQ(file_.GetListName(2, &length, name, 0), 1);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(std::u16string(name.data()), Text(u"\u00C0T"));
    ASSERT_EQ(file_.GetListName(0, &length, name, 255), 1);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(name[0], 0);
    EXPECT_EQ(file_.GetListName(4, &length, name, 255), -1);
}

// The searches take a name's offset for its identity: records of equal
// names (same code page, same bytes) share one, any other difference keeps
// them apart, and every record and position still reads its own name.
TEST_F(PoiFilesTest, EqualNamesShareTheirOffset) {
    PoiSetSpec s = Sample();
    const struct {
        std::vector<uint8_t> name;
        uint8_t codePage;
        std::u16string text;
        int sharesWith;  // the record whose offset it takes, -1 its own
    } cases[] = {
        {Bytes("Alpha"), 0, u"Alpha", -1},        // 0
        {Bytes("Alpha"), 0, u"Alpha", 0},         // 1: the same name
        {{0xC0, 't', 'o', 'l'}, 24, Text(u"\u0410tol"), -1},  // 2
        {Bytes("Alp"), 0, u"Alp", -1},            // 3: a prefix of 0
        {{0xC0, 't', 'o', 'l'}, 0, Text(u"\u00C0tol"), -1},  // 4: 2's bytes in another page
        {{0xC0, 't', 'o', 'l'}, 24, Text(u"\u0410tol"), 2},   // 5: 2 again
        {Bytes("Alphabet"), 0, u"Alphabet", -1},  // 6: 0 is its prefix
        {Bytes("Alpha"), 0, u"Alpha", 0},         // 7: after others
    };
    s.tiles[0].points.clear();
    s.records.clear();
    s.list.clear();
    for (size_t k = 0; k < std::size(cases); ++k) {
        s.tiles[0].points.push_back({static_cast<int16_t>(k), 0});
        PoiSetRecord r;
        r.entry = static_cast<uint16_t>(k);
        r.codePage = cases[k].codePage;
        r.name = cases[k].name;
        s.records.push_back(r);
        s.list.push_back({static_cast<uint32_t>(k), cases[k].name});
    }
    s.tiles[2].firstRecord = s.tiles[4].firstRecord = 0xFFFFFFFFu;
    OpenSet(s);
    ASSERT_EQ(OpenReaders(), 0);
    ASSERT_EQ(file_.count(), std::size(cases));

    std::vector<uint32_t> offsets;
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(k);
        const auto r = static_cast<uint32_t>(k);
        uint32_t offset = 0;
        ASSERT_EQ(file_.GetNameOffset(r, &offset), 1);
        offsets.push_back(offset);
        if (cases[k].sharesWith >= 0) {
            EXPECT_EQ(offset, offsets[static_cast<size_t>(cases[k].sharesWith)]);
        } else {
            for (size_t j = 0; j < k; ++j) EXPECT_NE(offset, offsets[j]) << j;
        }
        std::array<char16_t, kPoiNameMax + 1> name{};
        uint8_t length = 0;
        ASSERT_EQ(file_.GetNameRef(r, &length, name), 1);
        EXPECT_EQ(length, cases[k].text.size());
        EXPECT_EQ(std::u16string(name.data()), cases[k].text);
        ASSERT_EQ(file_.GetListName(r, &length, name, cases[k].codePage), 1);
        EXPECT_EQ(std::u16string(name.data()), cases[k].text);
    }
}

TEST_F(PoiFilesTest, TwoByteNamesHoldTheirCharacters) {
    PoiSetSpec s = Sample();
    s.charWidth = 2;
    for (auto* name : {&s.records[0].name, &s.records[2].name, &s.records[3].name}) name->clear();
    for (char16_t c : std::u16string_view(u"\u0416ar")) {
        s.records[0].name.push_back(static_cast<uint8_t>(c));
        s.records[0].name.push_back(static_cast<uint8_t>(c >> 8));
    }
    for (auto& e : s.list) e.name.clear();
    card_.header.nameForm = 0;
    OpenSet(s);
    ASSERT_EQ(OpenReaders(), 0);
    std::array<char16_t, kPoiNameMax + 1> name{};
    uint8_t length = 0;
    ASSERT_EQ(file_.GetNameRef(0, &length, name), 1);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(std::u16string(name.data()), Text(u"\u0416ar"));
}

TEST_F(PoiFilesTest, DetailGroupsByKeyAndFlag) {
    OpenSet(Sample());
    ASSERT_EQ(OpenReaders(), 0);
    EXPECT_EQ(details_.entryCount(), 9u);
    EXPECT_EQ(details_.groupCount(), 4);

    struct Case {
        uint32_t key;
        int mode;
        uint32_t count, start;
    };
    const Case cases[] = {
        {5, 0, 5, 1},     // the first group of the key
        {5, 1, 2, 6},     // mode 1: the flagged one, 5 entries later
        {0x85, 1, 2, 6},  // the key's low seven bits
        {2, 0, 1, 0},
        {2, 1, 0, 0},     // no flagged group of key 2
        {9, 1, 0, 0},
        {9, 0, 1, 8},
        {7, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key * 10 + static_cast<uint32_t>(c.mode));
        const uint32_t count = details_.FindGroup(c.key, c.mode);
        EXPECT_EQ(count, c.count);
        if (count == 0) continue;
        uint32_t start = 99;
        std::array<uint32_t, 8> out{};
        EXPECT_EQ(details_.ReadGroupEntries(0, &start, count, out), count);
        EXPECT_EQ(start, c.start);
    }

    ASSERT_EQ(details_.FindGroup(5, 0), 5u);
    std::array<uint32_t, 8> out{};
    uint32_t start = 0;
    // From inside the group on, and into a short output.
    ASSERT_EQ(details_.ReadGroupEntries(4, &start, 5, out), 2u);
    EXPECT_EQ(out[0], 3u);
    EXPECT_EQ(out[1], 0x20000001u);
    EXPECT_EQ(details_.ReadGroupEntries(0, &start, 5, std::span<uint32_t>(out.data(), 3)), 3u);
    EXPECT_EQ(details_.ReadGroupEntries(9, &start, 5, out), 0u);

    uint32_t word = 0;
    ASSERT_EQ(details_.GetEntry(7, &word), 0);
    EXPECT_EQ(word, 0x80000001u);
    EXPECT_EQ(details_.GetEntry(9, &word), -1);
}

TEST_F(PoiFilesTest, MissingFilesAndWrongMagic) {
    card_.AddTile(0, 0, 1);
    ASSERT_EQ(card_.Open(), 0);
    cardOpen_ = true;
    EXPECT_EQ(index_.Open(&card_.db(), 0), kMapErrMissing);
    EXPECT_EQ(tiles_.Open(&index_, &card_.db(), 0), kMapErrMissing);
    EXPECT_EQ(file_.Open(&card_.db(), 0, &tiles_), kMapErrMissing);
    EXPECT_EQ(details_.Open(&card_.db(), 0), kMapErrMissing);
    EXPECT_EQ(file_.count(), 0u);
    PoiRecord r;
    EXPECT_EQ(file_.ReadRecord(0, &r), -1);
    EXPECT_EQ(details_.FindGroup(5, 0), 0u);
    EXPECT_EQ(index_.FindTile(2, 5), -1);
    EXPECT_EQ(tiles_.LoadTile(0), -1);

    PoiSetSections sections = cardbuilder::BuildPoiSetSections(Sample());
    // The feature-table form's magic, and a tile-block layer whose version
    // is not its magic.
    for (auto* sec : {&sections.tileIndex, &sections.poiFile, &sections.details}) PutU16le(sec->data() + 16, 0x2000);
    PutU16le(sections.blocks.data() + 18, 0x2000);
    OpenSet(sections);
    EXPECT_EQ(index_.Open(&card_.db(), 0), kMapErrFormat);
    EXPECT_EQ(tiles_.Open(&index_, &card_.db(), 0), kMapErrFormat);
    EXPECT_EQ(file_.Open(&card_.db(), 0, &tiles_), kMapErrFormat);
    EXPECT_EQ(details_.Open(&card_.db(), 0), kMapErrFormat);
    EXPECT_EQ(index_.Open(&card_.db(), 1), kMapErrMissing);
}

// Offsets of the sample's sections, from their layouts.
constexpr size_t kFileRefsAt = 524 + 7 * 4;          // N = 4
constexpr size_t kFileNameAreaAt = kFileRefsAt + 48;  // after three tables of N
constexpr size_t kDetailGroupsAt = 520;

// Counts and references that reach past their tables read as less.
TEST_F(PoiFilesTest, DamagedCountsAndReferencesStayInside) {
    PoiSetSections s = cardbuilder::BuildPoiSetSections(Sample());
    // Record 0's name: 40 characters from the end of the name area.
    PutU32le(s.poiFile.data() + kFileRefsAt, 40u << 26 | 20);
    // Record 3 in tile 7 (not below T), record 1 at entry 9 of its tile.
    PutU32le(s.poiFile.data() + 524 + 12, 7);
    PutU16le(s.poiFile.data() + 524 + 16 + 2, 9);
    // Record 2's texts far past the section.
    const size_t details = (kFileNameAreaAt + GetU32le(s.poiFile.data() + 516) + 3) & ~size_t{3};
    PutU32le(s.poiFile.data() + details + 24, 0x7FFFFF00u);
    // The flagged group of key 5 counts far more entries than there are.
    PutU32le(s.details.data() + kDetailGroupsAt + 8, 0x80000000u | 5u << 24 | 0xFFFFFF);
    OpenSet(s);
    ASSERT_EQ(OpenReaders(), 0);

    PoiRecord r;
    ASSERT_EQ(file_.ReadRecord(0, &r), 1);
    EXPECT_EQ(r.nameLength, 40);
    EXPECT_EQ(r.name[0], 0);
    EXPECT_EQ(file_.ReadRecord(3, &r), -1);
    EXPECT_EQ(file_.ReadRecord(1, &r), -1);
    ASSERT_EQ(file_.ReadRecord(2, &r), 1);
    EXPECT_EQ(r.textLength, (std::array<uint8_t, 8>{}));
    EXPECT_EQ(std::u16string(r.name.data()), Text(u"\u0410tol"));

    // The group holds the entries there are after its start.
    EXPECT_EQ(details_.FindGroup(5, 1), 3u);
    std::array<uint32_t, 16> out{};
    uint32_t start = 0;
    EXPECT_EQ(details_.ReadGroupEntries(0, &start, 0xFFFFFF, out), 3u);
    EXPECT_EQ(start, 6u);
}

// A block whose entry count is more than it holds gives the entries it
// holds; a row whose tile number is not below T gives no tile.
TEST_F(PoiFilesTest, DamagedBlocksAndRowsStayInside) {
    PoiSetSpec spec = Sample();
    spec.largestBlockSize = 24;  // tile 0's block exactly: 6 + 3 x 4, padded
    PoiSetSections s = cardbuilder::BuildPoiSetSections(spec);
    // Tile 0's block: the count word after the first record.
    const uint32_t descriptor = GetU32le(s.blocks.data() + 4096);
    const uint32_t base = GetU32le(s.blocks.data() + 4100);
    const uint32_t width = (descriptor >> 30) + 1;
    ASSERT_EQ(width, 1u);
    const size_t block0 = base + 8u * s.blocks[descriptor & 0x0FFFFFFF];
    ASSERT_EQ(GetU16le(s.blocks.data() + block0 + 4), 3);
    PutU16le(s.blocks.data() + block0 + 4, 0xFFFF);
    // Row 6's tile at x = 3 (tile 2) becomes 77.
    const uint32_t row6 = GetU32le(s.tileIndex.data() + 512 + 4);
    PutU32le(s.tileIndex.data() + row6 + 4 + 4 * (3 - 2), 77);
    OpenSet(s);
    ASSERT_EQ(OpenReaders(), 0);

    ASSERT_EQ(tiles_.LoadTile(0), 0);
    EXPECT_EQ(tiles_.entryCount(), 4u);  // (24 - 6) / 4 whole entries
    EXPECT_EQ(index_.FindTile(3, 6), -1);
    EXPECT_EQ(index_.FindTile(2, 6), 3);
}

// Any byte of any section damaged: every read stays inside its buffers.
TEST_F(PoiFilesTest, RandomDamageGivesNoFinding) {
    const PoiSetSections clean = cardbuilder::BuildPoiSetSections(Sample());
    std::mt19937 rng(48);
    for (int round = 0; round < 40; ++round) {
        PoiSetSections s = clean;
        std::vector<uint8_t>* secs[] = {&s.tileIndex, &s.poiFile, &s.details, &s.blocks};
        for (int k = 0; k < 12; ++k) {
            std::vector<uint8_t>& sec = *secs[rng() % 4];
            // Mostly in the parts that are read.
            const size_t limit = &sec == &s.blocks ? sec.size() : std::min<size_t>(sec.size(), 1024);
            sec[512 + rng() % (limit > 512 ? limit - 512 : 1)] = static_cast<uint8_t>(rng());
        }
        if (rng() % 2) s.blocks[20 + rng() % 4] = static_cast<uint8_t>(rng());
        OpenSet(s);
        if (OpenReaders() != 0) continue;
        PoiRecord r;
        std::array<char16_t, kPoiNameMax + 1> name{};
        uint8_t length = 0;
        uint32_t word = 0, start = 0;
        std::array<uint32_t, 32> out{};
        for (uint32_t i = 0; i < 6; ++i) {
            file_.ReadRecord(i, &r);
            file_.GetListName(i, &length, name, 255);
            file_.GetListName(i, &length, name, 0);
            details_.GetEntry(i, &word);
            index_.FindTile(2 + static_cast<int32_t>(i % 3), 5 + static_cast<int32_t>(i % 2));
            tiles_.LoadTile(static_cast<int32_t>(i));
        }
        for (uint32_t key = 0; key < 12; ++key) {
            const uint32_t count = details_.FindGroup(key, static_cast<int>(key % 2));
            details_.ReadGroupEntries(0, &start, count, out);
        }
    }
}

}  // namespace
}  // namespace nav::search::poi_files_test
