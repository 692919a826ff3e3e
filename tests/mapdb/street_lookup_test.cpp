// What the street search reads from the road layers: the street index a
// road name has in a region (the road-name section's region table, written
// with the card builder's writer) and the per-link region value read on the
// road level that holds the link.
#include <gtest/gtest.h>

#include "nav/core/byte_reader.h"
#include "nav/mapdb/level_tile_view.h"
#include "nav/mapdb/link_names.h"
#include "nav/test/road_card.h"
#include "nav/test/text_card.h"

namespace nav {
namespace {

using cardbuilder::RoadNameRecord;

constexpr size_t kPage = 4096;

RoadNameRecord Named(std::u16string_view text, std::vector<cardbuilder::RoadNameRegion> regions = {}) {
    RoadNameRecord r;
    r.text = test::FixtureCodes(text);
    r.length = static_cast<int>(r.text.size());
    r.regions = std::move(regions);
    return r;
}

// Five streets over three records: "Hauptstrasse" is street 1 in region 3
// and street 4 in region 5, "Feldweg" has no entries, "Kirchgasse" is
// street 0 in region 5 - or has the raw lead word given. The section fills
// one page exactly, its last word a region-table word of region 5 that only
// a damaged lead reaches.
struct StreetsCard {
    test::TextCard card;
    cardbuilder::RoadNameSection names;
    RoadNameLayer roads;

    explicit StreetsCard(uint32_t kirchgasseLead = 0) {
        RoadNameRecord kirchgasse = Named(u"Kirchgasse", {{5, 0}});
        if (kirchgasseLead != 0) {
            kirchgasse.regions.clear();
            kirchgasse.lead = kirchgasseLead;
        }
        names = cardbuilder::BuildRoadNameSection(
            {Named(u"Hauptstrasse", {{3, 1}, {5, 4}}), Named(u"Feldweg"), kirchgasse}, {2, 0, 1, 1, 0}, 1);
        names.bytes.resize(kPage);
        PutU32le(&names.bytes[kPage - 4], 5u << 25 | 3);
        card.AddTile(0, 0, 1);
    }
    uint32_t Hauptstrasse() const { return names.offsets[0]; }
    uint32_t Kirchgasse() const { return names.offsets[2]; }
    // The word index of the section's last word in the region table.
    uint32_t LastWord() const { return static_cast<uint32_t>((kPage - 4 - names.regionTable) / 4); }
    bool Open() {
        card.SetSection(test::kSecRoadNames, names.bytes);
        return card.Open() == 0 && roads.Open(&card.db()) == 0;
    }
};

TEST(StreetLookup, StreetIndexOfANameInARegion) {
    StreetsCard c;
    ASSERT_TRUE(c.Open());
    ASSERT_LT(c.names.regionTable, c.Hauptstrasse());  // the records follow the region table
    const struct {
        uint32_t name;
        int region;
        int32_t street;
    } cases[] = {
        {c.Hauptstrasse(), 3, 1}, {c.Hauptstrasse(), 5, 4}, {c.Hauptstrasse(), 4, -1},
        {c.names.offsets[1], 0, -1}, {c.names.offsets[1], 5, -1},  // no entries
        {c.Kirchgasse(), 5, 0},    {c.Kirchgasse(), 3, -1},    {c.Hauptstrasse(), 255, -1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.name << " region " << k.region);
        EXPECT_EQ(c.roads.GetStreetIndex(k.region, k.name), k.street);
    }

    // The street indexes reach the names through the street table, and a
    // look-up leaves the current record alone.
    EXPECT_EQ(c.roads.nameCount(), 5u);
    const std::u16string byStreet[] = {u"Kirchgasse", u"Hauptstrasse", u"Feldweg", u"Feldweg", u"Hauptstrasse"};
    for (uint32_t s = 0; s < 5; ++s) {
        ASSERT_EQ(c.roads.ReadById(s), 0) << s;
        EXPECT_EQ(c.roads.Text(), byStreet[s]) << s;
    }
    EXPECT_EQ(c.roads.GetStreetIndex(3, c.Hauptstrasse()), 1);
    EXPECT_EQ(c.roads.Text(), u"Hauptstrasse");
}

TEST(StreetLookup, DamagedLeadWordsFindNoStreet) {
    const uint32_t last = StreetsCard().LastWord();
    const struct {
        uint32_t lead;
        int32_t street;  // for region 5
    } cases[] = {
        {1u << 25 | last, 3},         // the last word itself is readable
        {2u << 25 | last, -1},        // a run the section's end cuts
        {127u << 25 | (last - 1), -1},
        {1u << 25 | 0x1FFFFFF, -1},   // far past the section
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.lead);
        StreetsCard c(k.lead);
        ASSERT_TRUE(c.Open());
        EXPECT_EQ(c.roads.GetStreetIndex(5, c.Kirchgasse()), k.street);
    }
    // A name id at the very end of the section, and a closed layer.
    StreetsCard c;
    ASSERT_TRUE(c.Open());
    EXPECT_EQ(c.roads.GetStreetIndex(5, static_cast<uint32_t>(kPage - 2)), -1);
    c.roads.Close();
    EXPECT_EQ(c.roads.GetStreetIndex(5, c.Kirchgasse()), -1);
}

// The junction tile with a value-B table on each level: single values 10,
// 11, 33 and 44 on levels 0, 1, 3 and 4, and on level 2 one two-value entry
// (21 one way, 22 the other) for its only link, link 5.
class LinkRegionValueTest : public ::testing::Test {
protected:
    void SetUp() override {
        cardbuilder::RoadTileBlocks t = test::JunctionTile();
        const uint8_t singles[] = {10, 11, 0, 33, 44};
        for (size_t k = 0; k < 5; ++k) t.net[k].valueB = {false, singles[k], {}, 0, {}};
        t.net[2].valueB = {true, 0, {0x80 | 21, 22}, 1, {0}};
        cardbuilder::RoadMapWriter w({}, {});
        w.AddTile(std::move(t));
        w.AddTile(test::EastEdgeTile());
        ASSERT_TRUE(map.OpenWritten(w));
        ASSERT_EQ(net.Open(&map.db(), nullptr), 0);
    }
    void TearDown() override { net.Close(); }

    test::OpenRoadMap map;
    RoadNetwork net;
};

TEST_F(LinkRegionValueTest, ReadOnTheLevelThatHoldsTheLink) {
    EXPECT_EQ(GetLinkRegionValue(net, 0), -1);  // no tile loaded yet
    ASSERT_EQ(LoadRoadTile(net, 0, 0, true), 0);
    ASSERT_EQ(net.firstLink(2), 5);
    const struct {
        uint16_t word;
        int value;
    } cases[] = {
        {5 | kDirEndToStart, 21}, {5 | kDirStartToEnd, 22},  // the first link of level 2
        {4 | kDirStartToEnd, 11},                            // the one below it: level 1
        {0, 10}, {3 | kDirEndToStart, 10}, {6, 33}, {7 | kDirStartToEnd, 44},
        {8, -1},  // beyond the tile's links
    };
    for (const auto& k : cases) EXPECT_EQ(GetLinkRegionValue(net, k.word), k.value) << std::hex << k.word;

    // Level 4 not loaded: its link has no value, level 3's link still does.
    ASSERT_EQ(LoadRoadTile(net, 0, 0, false), 0);
    EXPECT_EQ(GetLinkRegionValue(net, 6), 33);
    EXPECT_EQ(GetLinkRegionValue(net, 7), -1);
}

}  // namespace
}  // namespace nav
