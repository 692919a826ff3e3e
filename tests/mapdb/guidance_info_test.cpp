// The guidance-info layer: blocks written with the card builder from
// hand-made tiles, read back part by part, and damaged blocks.
#include <gtest/gtest.h>

#include <random>

#include "nav/mapdb/guidance_info.h"
#include "nav/mapdb/mapdb_errors.h"
#include "nav/test/text_card.h"

namespace nav {
namespace {

using cardbuilder::GuidanceTile;
using cardbuilder::LaneEntry;
using cardbuilder::SignItem;
using cardbuilder::Signpost;

// The low two bits of code go to high and bit 2 goes to third. Together they choose the letter of
// a road sign: 4 gives S, 2 gives N, 5 gives W and 0 none. The length is counted after the
// conversion to card codes.
SignItem Item(std::u16string_view text, uint8_t code = 0) {
    SignItem it;
    it.text = test::FixtureCodes(text);
    it.length = static_cast<int>(it.text.size());
    it.high = static_cast<uint8_t>(code & 3);
    it.third = (code & 4) != 0;
    return it;
}

// A card with one guidance block and the layer that reads it. The card is declared first, so it is
// destroyed after the layer opened on its tiles and database.
struct GuidanceCard {
    test::TextCard card;
    GuidanceInfoLayer layer;
    // Kept so that a test can look at the raw bytes as well as the answers read from them.
    std::vector<uint8_t> block;

    GuidanceCard(const GuidanceTile& tile, uint16_t version = 0x2004, uint8_t mapType = 4) {
        card.header.mapType = mapType;
        card.AddTile(0, 0, static_cast<int>(tile.links));
        // A neighbour to the west without a guidance block, for records that refer to a link in
        // another tile.
        card.AddTile(-1, 0, 4);
        block = cardbuilder::BuildGuidanceBlock(tile, version, 1, mapType);
        card.SetSection(test::kSecGuidance, test::BlockSection("guidance", version, {}, {{0, block}}));
    }
    // The order matters: the card has to be open before the layer, and the tile loaded before the
    // queries. The first step that fails ends the chain.
    bool Open() {
        return card.Open() == 0 && layer.Open(&card.tiles(), &card.db()) == 0 && layer.LoadTile(LinkRef{0, 0, 0}) == 0;
    }
};

TEST(GuidanceInfo, SpeedLimitsInBothVersionsAndDirections) {
    GuidanceTile t;
    t.links = 5;
    t.speedPairs = {{50, 30}, {255, 255}, {80, 0}};
    // An index into speedPairs for each link, with -1 for a link without a limit. In a pair the
    // first value belongs to direction 0x8000 and the second to 0x4000.
    t.speedOf = {0, 1, 2, -1, 2};
    for (const uint16_t version : {uint16_t{0x2000}, uint16_t{0x2004}}) {
        SCOPED_TRACE(version);
        GuidanceCard c(t, version);
        if (version == 0x2000) {
            // S = 3, a skipped byte, the pairs two bytes into the part, and
            // 2 bits of index per link: 0, 1, 2, 3 (none), 2.
            EXPECT_EQ(c.block[5], 3);
            EXPECT_EQ(c.block[7], 50);
            // The 2-bit indices are packed from the low end: 0 + (1 << 2) + (2 << 4) + (3 << 6) =
            // 0xE4. The fifth link starts the next byte.
            EXPECT_EQ(c.block[13], 0xE4);
            EXPECT_EQ(c.block[14], 0x02);
        }
        ASSERT_TRUE(c.Open());
        struct Row {
            uint32_t link;
            uint16_t dir;
            uint8_t value;
        } rows[] = {{0, 0x8000, 50}, {0, 0x4000, 30}, {0, 0xC000, 0}, {0, 0, 0},  {1, 0x8000, 255},
                    {2, 0x4000, 0},  {3, 0x8000, 0},  {4, 0x8000, 80}, {5, 0x8000, 0}};
        // A limit is given only for exactly one direction: both bits or none give 0. Link 5 lies
        // past the tile's five links and gives 0 too, while a stored 255 is passed on unchanged.
        for (const Row& r : rows) {
            SCOPED_TRACE(testing::Message() << r.link << " " << r.dir);
            EXPECT_EQ(c.layer.GetSpeedLimit(r.link, r.dir), r.value);
        }
    }
}

TEST(GuidanceInfo, SignpostsEscapesPairsAndLetters) {
    GuidanceTile t;
    t.links = 6;
    t.withRecordWords = true;
    Signpost a;
    a.linkAfter = 4;
    a.columnOffset = -1;
    a.wordBefore = 0x8002;
    a.recordWord = 77;
    a.codePage = 0;
    a.groups[0] = {Item(u"11"), Item(u"12"), Item(u"13"), Item(u"14"), Item(u"15")};  // escape 5
    a.groups[1] = {Item(u"A 81", 4), Item(u"B 31", 2)};                           // S, N
    a.groups[2] = {Item(u"Stadt")};
    a.groups[2][0].high = 2;  // the item flag
    a.groups[3] = {Item(u"Ost", 5)};                                              // W
    // b has the same link after, tile offset and word before as a, so one query matches both; the
    // record word tells them apart.
    Signpost b = a;
    b.recordWord = 78;
    b.groups = {};
    b.groups[2] = {Item(u"Flughafen")};
    Signpost other = a;
    other.wordBefore = 0x4002;
    other.groups = {};
    t.signposts = {b, other, a};
    std::swap(t.signposts[0], t.signposts[2]);  // a before b: the writer keeps the order of a pair
    GuidanceCard c(t);
    ASSERT_TRUE(c.Open());
    EXPECT_EQ(c.layer.FindRecord(4), 1);
    EXPECT_EQ(c.layer.FindRecord(3), 0);

    // The last argument starts the search from the first match. With false it goes on from the
    // match found before, so the layer keeps the position between calls.
    ASSERT_EQ(c.layer.GetJunctionInfo(4, -1, 0, 0x8002, true), 1);
    EXPECT_EQ(c.layer.recordWord(), 77u);
    // Groups are counted from 1 here but from 0 in the Signpost, so group 1 is groups[0].
    ASSERT_EQ(c.layer.SignItemCount(1), 5);
    EXPECT_EQ(c.layer.SignItemText(1, 4), u"15");
    EXPECT_EQ(c.layer.SignItemText(2, 1), u"B 31");
    EXPECT_EQ(c.layer.SignItemLetter(2, 0), 'S');
    EXPECT_EQ(c.layer.SignItemLetter(2, 1), 'N');
    EXPECT_EQ(c.layer.SignItemText(3, 0), u"Stadt");
    EXPECT_EQ(c.layer.SignItemFlag(0), 2);
    // The same bits mean different things by group: 2 gives the letter N in group 2, but in group
    // 3 it is the item flag and there is no letter.
    EXPECT_EQ(c.layer.SignItemLetter(3, 0), 0);
    EXPECT_EQ(c.layer.SignItemText(4, 0), u"Ost");
    EXPECT_EQ(c.layer.SignItemLetter(4, 0), 'W');
    // An index past the last item gives an empty text, not an error.
    EXPECT_EQ(c.layer.SignItemText(4, 1), u"");

    // The second signpost of the pair, then none.
    ASSERT_EQ(c.layer.GetJunctionInfo(4, -1, 0, 0x8002, false), 1);
    EXPECT_EQ(c.layer.recordWord(), 78u);
    EXPECT_EQ(c.layer.SignItemCount(1), 0);
    EXPECT_EQ(c.layer.SignItemText(3, 0), u"Flughafen");
    EXPECT_EQ(c.layer.GetJunctionInfo(4, -1, 0, 0x8002, false), 0);
    // Another link before, another tile.
    EXPECT_EQ(c.layer.GetJunctionInfo(4, -1, 0, 0x4002, true), 1);
    EXPECT_EQ(c.layer.GetJunctionInfo(4, 0, 0, 0x8002, true), 0);
}

TEST(GuidanceInfo, LanesDirectionsValuesAndConnections) {
    GuidanceTile t;
    t.links = 4;
    LaneEntry e;
    e.word = 0x8001;
    e.values = {0, 0x00000003u | (1u << 15) | (1u << 29), 0};
    // The first number is a mask of lanes, here lanes 0 and 2. The last is a mask of slots, here 0
    // and 1, which receive direction 1.
    e.directions = {{0b101, 1, 0x03}};
    // Again keyed by lane masks: lane 0 leads to one link, lanes 1 and 2 share a list of two, the
    // first of them in another tile.
    e.connections = {{0b001, {{0, 0, 0x8002}}}, {0b110, {{1, -1, 0x4003}, {0, 0, 0x8000}}}};
    LaneEntry back;
    back.word = 0x4001;
    back.values = {0};
    t.lanes = {back, e};
    for (const uint16_t version : {uint16_t{0x2002}, uint16_t{0x2004}}) {
        SCOPED_TRACE(version);
        if (version == 0x2002) {
            // The older version stores lane values in 16 bits. Bits 0 and 1 stay in place and the
            // two high ones move down to 10 and 13. The full value is expected back below for both
            // versions, so the reader has to undo this.
            EXPECT_EQ(cardbuilder::NarrowLaneValue(e.values[1]), 0x2403);
        }
        GuidanceCard c(t, version);
        ASSERT_TRUE(c.Open());
        // A search leaves its match in the layer, and the calls that follow answer for that match
        // until the next search.
        ASSERT_EQ(c.layer.SearchLinkLanes(0x8001), 1);
        uint16_t dirs = 0;
        ASSERT_EQ(c.layer.GetMatchInfo(&dirs), 3);
        EXPECT_EQ(dirs, 0x8000);
        LaneItem items[3];
        ASSERT_EQ(c.layer.CopyMatchData(items), 0);
        // Lanes 0 and 2: slots 0 and 1 carry direction 1; lane 1 keeps 0.
        for (int j : {0, 2}) {
            SCOPED_TRACE(j);
            EXPECT_EQ(items[j].slots[0][1], 1);
            EXPECT_EQ(items[j].slots[1][1], 1);
            EXPECT_EQ(items[j].slots[2][1], 0);
            EXPECT_EQ(items[j].slots[2][0], 1);
        }
        EXPECT_EQ(items[1].slots[0][1], 0);
        EXPECT_EQ(items[1].value, 0x00000003u | (1u << 15) | (1u << 29));
        EXPECT_EQ(GuidanceInfoLayer::MatchesDirections(0x4001, items[0]), 1);
        EXPECT_EQ(GuidanceInfoLayer::MatchesDirections(0x8001, items[0]), 0);
        EXPECT_EQ(GuidanceInfoLayer::MatchesDirections(0x4001, items[1]), 0);

        std::vector<std::vector<LinkRef>> to;
        EXPECT_EQ(c.layer.GetMatchItems(0, &to), 1);
        ASSERT_EQ(to.size(), 1u);
        EXPECT_EQ(to[0][0].word, 0x8002);
        // Emptied, so that to[0] can only come from the call for lane 2.
        to.clear();
        EXPECT_EQ(c.layer.GetMatchItems(2, &to), 1);
        ASSERT_EQ(to[0].size(), 2u);
        EXPECT_EQ(to[0][0].column, 1);
        EXPECT_EQ(to[0][0].row, -1);
        EXPECT_EQ(to[0][0].word, 0x4003);
        // The entry has lanes 0 to 2, so lane 3 has no connections.
        EXPECT_EQ(c.layer.GetMatchItems(3, &to), 0);

        // The other direction's entry of the same link.
        ASSERT_EQ(c.layer.SearchLinkLanes(0x4001), 1);
        EXPECT_EQ(c.layer.GetMatchInfo(&dirs), 1);
        EXPECT_EQ(dirs, 0x4000);
        // A search that finds nothing also drops the earlier match; otherwise the next two calls
        // would still answer for link 1.
        EXPECT_EQ(c.layer.SearchLinkPair(2), 0);
        EXPECT_EQ(c.layer.GetMatchInfo(nullptr), 0);
        EXPECT_EQ(c.layer.CopyMatchData(items), -1);
    }
}

// The word comes first, low byte first, then the column and row offsets of the tile. The text part
// starts at byte 7, and its 15 bytes are what a JunctionView receives: v[1] is byte 8 and v[14] is
// byte 21.
std::vector<uint8_t> ViewRecord(uint16_t after, int8_t dc, int8_t dr, char code) {
    std::vector<uint8_t> r(22, 0);
    r[0] = static_cast<uint8_t>(after);
    r[1] = static_cast<uint8_t>(after >> 8);
    r[2] = static_cast<uint8_t>(dc);
    r[3] = static_cast<uint8_t>(dr);
    r[7] = 1;
    r[8] = static_cast<uint8_t>(code);
    r[9] = 'B';
    r[10] = 'C';
    r[11] = 2;
    r[12] = 'D';
    r[13] = 'E';
    for (int k = 0; k < 8; ++k) r[14 + static_cast<size_t>(k)] = static_cast<uint8_t>('0' + k);
    return r;
}

TEST(GuidanceInfo, JunctionViewsByMapType) {
    GuidanceTile t;
    t.links = 6;
    // The record's word mixes two links: its top bits are the direction on the link before, and
    // the low bits are the number of the link after. 0x8000 | 1 therefore answers for 0x8002
    // followed by link 1.
    t.views = {{2, ViewRecord(0x8000 | 5, 0, 0, 'X')}, {2, ViewRecord(0x8000 | 1, 0, 0, 'Y')},
               {4, ViewRecord(0x4000 | 3, -1, 0, 'Z')}};
    GuidanceCard c(t, 0x2004, 1);
    ASSERT_TRUE(c.Open());
    JunctionView v{};
    ASSERT_EQ(c.layer.GetJunctionView(LinkRef{0, 0, 0x8002}, LinkRef{0, 0, 0x8001}, &v), 0);
    EXPECT_EQ(v[1], 'Y');
    EXPECT_EQ(v[4], 2);
    EXPECT_EQ(v[5], 'D');
    EXPECT_EQ(v[14], '7');
    // The link numbers match, but the direction on the link before is the other one.
    EXPECT_EQ(c.layer.GetJunctionView(LinkRef{0, 0, 0x4002}, LinkRef{0, 0, 0x8001}, &v), -1);
    // Link 3 has no record (all ones); link 4, the last covered, ends at V.
    EXPECT_EQ(c.layer.GetJunctionView(LinkRef{0, 0, 0x8003}, LinkRef{0, 0, 0x8001}, &v), -1);
    // The link after lies in the tile to the west, so its column has to match the record's offset
    // of -1.
    ASSERT_EQ(c.layer.GetJunctionView(LinkRef{0, 0, 0x4004}, LinkRef{-1, 0, 3}, &v), 0);
    EXPECT_EQ(v[1], 'Z');
    EXPECT_EQ(c.layer.GetJunctionView(LinkRef{0, 0, 0x4005}, LinkRef{-1, 0, 3}, &v), -1);

    // On a map of type 2 the records have another layout: no view.
    GuidanceTile t2;
    t2.links = 6;
    t2.views = {{2, std::vector<uint8_t>(20, 1)}};
    t2.viewData = {1, 2, 3};
    GuidanceCard c2(t2, 0x2004, 2);
    ASSERT_TRUE(c2.Open());
    EXPECT_EQ(c2.layer.GetJunctionView(LinkRef{0, 0, 0x8002}, LinkRef{0, 0, 0x8001}, &v), -1);
}

TEST(GuidanceInfo, ConditionsTimeDomainsAndMapTypes) {
    GuidanceTile t;
    t.links = 5;
    // Each entry holds link, kind, value A, value B and time domain. Link 1 has two, to walk
    // through them, and link 3 has one of another kind.
    t.conditions = {{1, 0x2200, 0, 40, -1}, {1, 0x2200, 30, 0, 7}, {3, 0x1000, 9, 9, -1}};
    GuidanceCard c(t);
    ASSERT_TRUE(c.Open());
    GuidanceCondition r;
    ASSERT_EQ(c.layer.FindCondition(1, &r), 1);
    EXPECT_EQ(r.number, 0);
    // The -1 given to the writer, for no time domain, reads back as all ones.
    EXPECT_EQ(r.timeDomain, 0xFFFF);
    EXPECT_EQ(GuidanceInfoLayer::GetKind24Value(r), 40);  // value A 0: value B
    // The record passed in is also the position: the call moves on from it and overwrites it, and
    // returns 0 once the link has no more.
    ASSERT_EQ(c.layer.NextCondition(&r), 1);
    EXPECT_EQ(r.number, 1);
    EXPECT_EQ(r.timeDomain, 7);
    EXPECT_EQ(GuidanceInfoLayer::GetKind24Value(r), 30);
    EXPECT_EQ(c.layer.NextCondition(&r), 0);
    EXPECT_EQ(c.layer.FindCondition(2, &r), 0);
    ASSERT_EQ(c.layer.FindCondition(3, &r), 1);
    EXPECT_EQ(GuidanceInfoLayer::GetKind24Value(r), 0);  // another kind
    EXPECT_EQ(c.layer.FindCondition(0, &r), 0);
    EXPECT_EQ(c.layer.FindCondition(4, &r), 0);

    // The same tile on a map of type 2 must give no conditions at all.
    GuidanceCard c2(t, 0x2004, 2);
    ASSERT_TRUE(c2.Open());
    EXPECT_EQ(c2.layer.FindCondition(1, &r), 0);
}

TEST(GuidanceInfo, TurnPairs) {
    GuidanceTile t;
    t.links = 4;
    t.pairs = {{0x8000, 0x8001, 1}, {0x8000, 0x8002, 2}};
    GuidanceCard c(t);
    ASSERT_TRUE(c.Open());
    uint8_t b = 0;
    // Both pairs start with 0x8000, so the search must compare the second word too and not stop at
    // the first hit.
    EXPECT_TRUE(c.layer.FindTurnPair(0x8000, 0x8002, &b));
    EXPECT_EQ(b, 2);
    // Pairs are ordered, so the reverse is not found; below, the same link in the other direction
    // is not found either.
    EXPECT_FALSE(c.layer.FindTurnPair(0x8001, 0x8000));
    EXPECT_FALSE(c.layer.FindTurnPair(0x4000, 0x8001));
}

// Every part at once, then every byte damaged in turn: the load answers
// an error or the queries answer with no data, never outside the block.
TEST(GuidanceInfo, DamagedBlocksStayInside) {
    GuidanceTile t;
    t.links = 6;
    t.withIndexArray = true;
    t.indexArray = {1, 2};
    t.pairs = {{0x8000, 0x8001, 1}};
    t.speedPairs = {{50, 30}};
    t.speedOf = {0, -1, 0, 0, -1, 0};
    Signpost sp;
    sp.linkAfter = 2;
    sp.wordBefore = 0x8001;
    sp.groups[0] = {Item(u"1"), Item(u"2"), Item(u"3")};
    sp.groups[1] = {Item(u"A 5", 4)};
    t.signposts = {sp};
    t.withRecordWords = true;
    LaneEntry e;
    e.word = 0x8001;
    e.values = {1, 2, 3};
    e.directions = {{0b111, 2, 0x05}};
    e.connections = {{0b111, {{0, 0, 0x8002}}}};
    t.lanes = {e};
    t.views = {{1, ViewRecord(0x8002, 0, 0, 'Q')}};
    t.conditions = {{2, 0x2200, 30, 30, 1}};
    const std::vector<uint8_t> good = cardbuilder::BuildGuidanceBlock(t, 0x2004, 1, 4);
    std::mt19937 rng(7);
    test::TextCard card;
    card.header.mapType = 4;
    std::map<uint32_t, std::vector<uint8_t>> blocks;
    // The block count is tested once per byte and each byte adds three blocks, so the loop ends
    // after 67 bytes at the latest, with 201 blocks.
    for (size_t k = 0; k < good.size() && blocks.size() < 200; ++k) {
        for (const uint8_t v : {uint8_t{0xFF}, uint8_t{0x00}, static_cast<uint8_t>(rng())}) {
            std::vector<uint8_t> b = good;
            b[k] = v;
            // The tile's column and the block's key are both the count before insertion, which
            // lets the loop below load block n through column n. The tile has to be added before
            // the block for this to hold.
            card.AddTile(static_cast<int16_t>(blocks.size()), 0, 6);
            blocks[static_cast<uint32_t>(blocks.size())] = b;
        }
    }
    // Blocks cut short at every third length, starting with a single byte.
    for (size_t cut = 1; cut < good.size(); cut += 3) {
        card.AddTile(static_cast<int16_t>(blocks.size()), 0, 6);
        blocks[static_cast<uint32_t>(blocks.size())] = {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)};
    }
    card.SetSection(test::kSecGuidance, test::BlockSection("guidance", 0x2004, {}, blocks));
    ASSERT_EQ(card.Open(), 0);
    GuidanceInfoLayer layer;
    ASSERT_EQ(layer.Open(&card.tiles(), &card.db()), 0);
    int loaded = 0;
    for (const auto& [tile, bytes] : blocks) {
        // A refused block is a good outcome; only blocks that load go on to the queries.
        if (layer.LoadTile(LinkRef{static_cast<int16_t>(tile), 0, 0}) != 0) continue;
        ++loaded;
        // The tile has six links, so link 6 asks for one past the end.
        for (uint32_t link = 0; link < 7; ++link) {
            layer.GetSpeedLimit(link, 0x8000);
            layer.FindTurnPair(static_cast<uint16_t>(0x8000 | link), 0x8001);
            GuidanceCondition r;
            if (layer.FindCondition(link, &r)) layer.NextCondition(&r);
            if (layer.GetJunctionInfo(link, 0, 0, 0x8001, true)) {
                for (int g = 1; g <= 4; ++g) {
                    for (int i = 0; i < layer.SignItemCount(g); ++i) {
                        layer.SignItemText(g, i);
                        layer.SignItemLetter(g, i);
                    }
                }
            }
            if (layer.SearchLinkPair(link)) {
                // CopyMatchData is given no length, so the array must have room for as many lanes
                // as a damaged entry can claim.
                LaneItem items[32];
                layer.CopyMatchData(items);
                std::vector<std::vector<LinkRef>> to;
                for (int lane = 0; lane < layer.GetMatchInfo(nullptr); ++lane) layer.GetMatchItems(lane, &to);
            }
            JunctionView v{};
            layer.GetJunctionView(LinkRef{static_cast<int16_t>(tile), 0, static_cast<uint16_t>(0x8000 | link)},
                                  LinkRef{static_cast<int16_t>(tile), 0, 2}, &v);
        }
    }
    // Guards against a test that passes only because each block was refused and no query ever ran.
    EXPECT_GT(loaded, 0);
}

}  // namespace
}  // namespace nav
