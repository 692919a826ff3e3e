// Address texts of a link on a small card: street, house number, postcode
// and named places laid out by the country's flags, within 256 characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nav/mapdb/link_names.h"
#include "nav/search/address_text.h"
#include "nav/search/map_readers.h"
#include "nav/test/text_card.h"

namespace nav::search {
namespace {

constexpr uint16_t kHouseFirst = 0x1000, kPlacesFirst = 0x0004, kPostcodeAtEnd = 0x0008;

// Link 0 on "Hauptstrasse" in the district Mitte (not named in addresses)
// of the town Altdorf, region and country above; link 1 without a name or
// place. parents: of places 0 to 3 (country, region, town, district).
struct AddressCard {
    test::TextCard card;
    MapReaders readers;

    // postcode: the postcode of link 0 on both sides (none when empty),
    // stored as code 1 of the table's second region (flags showFlags; the
    // first region is not shown).
    explicit AddressCard(uint16_t countryFlags, std::vector<uint32_t> parents = {0xFFFFFFFF, 0, 1, 2},
                         std::string postcode = "", uint8_t showFlags = 0x01) {
        test::AddNamedLinkInPlace(card, u"Hauptstrasse", 3);
        cardbuilder::PlaceTableSpec t;
        t.countries = {{276, 49, countryFlags}};
        const std::vector<uint8_t> levels = {0, 1, 3, 4};
        cardbuilder::NameTableSpec n;
        const char16_t* texts[] = {u"Land", u"Region", u"Altdorf", u"Mitte"};
        for (uint32_t p = 0; p < levels.size(); ++p) {
            t.nameFlags.push_back(levels[p] == 3 ? 0x40 : 0);
            t.groupIndex.push_back(p);
            t.groups.push_back(p);
            t.placeNames.push_back(p);
            t.parents.push_back(parents[p]);
            t.placeBytes.push_back(levels[p]);
            cardbuilder::NameTableText text;
            text.chars = test::FixtureCodes(texts[p]);
            text.length = static_cast<int>(text.chars.size());
            n.texts.push_back(text);
            n.names.push_back({{0, 0, p}});
        }
        if (!postcode.empty()) {
            // Region 0 holds two codes, region 1 "00001" and the link's
            // code: the link's number 3 lies in region 1.
            cardbuilder::PostcodeTableSpec pt;
            pt.regions.resize(2);
            pt.regions[0].flags = 0x00;
            pt.regions[0].sets[1].codes = {"AA", "AB"};
            pt.regions[1].flags = showFlags;
            pt.regions[1].sets[1].codes = {"00001", postcode};
            card.SetSection(test::kSecPostcodeTable, cardbuilder::BuildPostcodeTableSection(pt));
            const std::vector<std::vector<uint32_t>> codes = {
                {3 | cardbuilder::kPlaceFirstSide | cardbuilder::kPlaceSecondSide}, {}};
            card.SetSection(test::kSecPostcodes,
                            test::BlockSection("postcodes", 0x2000, {},
                                               {{0, cardbuilder::BuildLinkEntryBlock(codes, cardbuilder::kNoPlaceId)}}));
        }
        card.SetSection(test::kSecPlaceTable, cardbuilder::BuildPlaceTableSection(t));
        card.SetSection(test::kSecNameTable, cardbuilder::BuildNameTableSection(n));
    }
    bool Open() {
        if (card.Open() != 0) return false;
        readers.Open(&card.db());
        return readers.roads.isOpen() &&
               readers.placeTable.isOpen() && readers.roadNames.nameCount() == 1;
    }
    AddressText Address(uint16_t word, std::string_view house, bool split = false) {
        AddressRequest q;
        q.house = house;
        q.fallback = "Weg";
        q.split = split;
        AddressText out;
        EXPECT_EQ(0, GetLinkAddressText(readers, LinkRef{0, 0, word}, q, &out));
        return out;
    }
};

TEST(AddressText, LayoutsByCountryFlags) {
    struct Case {
        uint16_t flags;
        const char* postcode;
        std::u16string text;
    };
    const Case cases[] = {
        {0, "", u"Hauptstrasse 12\rAltdorf"},
        {kHouseFirst, "", u"12 Hauptstrasse\rAltdorf"},
        {kHouseFirst | kPlacesFirst, "", u"Altdorf\rHauptstrasse 12"},
        {0, "79100", u"Hauptstrasse 12\r79100, Altdorf"},
        {kPostcodeAtEnd, "79100", u"Hauptstrasse 12, 79100\rAltdorf"},
        {kPlacesFirst, "79100", u"Altdorf\r79100, Hauptstrasse 12"},
        {kPlacesFirst | kPostcodeAtEnd, "79100", u"Altdorf\rHauptstrasse 12"},
        {kHouseFirst | kPostcodeAtEnd, "SW1A 2AA", u"12 Hauptstrasse, SW1A 2AA\rAltdorf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " " << (c.postcode[0] ? "postcode" : "none"));
        AddressCard card(c.flags, {0xFFFFFFFF, 0, 1, 2}, c.postcode);
        ASSERT_TRUE(card.Open());
        const AddressText a = card.Address(0, "12");
        EXPECT_EQ(c.text, a.first);
        EXPECT_EQ(u"", a.second);
    }
}

TEST(AddressText, SplitNoPlacesAndFallback) {
    AddressCard card(0, {0xFFFFFFFF, 0, 1, 2}, "79100");
    ASSERT_TRUE(card.Open());
    const AddressText split = card.Address(0, "", true);
    EXPECT_EQ(u"Hauptstrasse", split.first);
    EXPECT_EQ(u"79100, Altdorf", split.second);
    // Link 1: no name, no place.
    const AddressText bare = card.Address(1, "");
    EXPECT_EQ(u"Weg", bare.first);
    EXPECT_EQ(u"", bare.second);
}

TEST(AddressText, LongTextsStayWithinTheLimit) {
    // A house text long enough that postcode and place would pass 256
    // characters: they are left out or cut, never written beyond.
    for (const uint16_t flags : {uint16_t{0}, kPlacesFirst, kPostcodeAtEnd}) {
        AddressCard card(flags, {0xFFFFFFFF, 0, 1, 2}, "79100");
        ASSERT_TRUE(card.Open());
        for (const size_t house : {230u, 238u, 240u, 242u, 250u, 260u}) {
            SCOPED_TRACE(testing::Message() << flags << " " << house);
            const AddressText a = card.Address(0, std::string(house, '7'));
            EXPECT_LE(a.first.size(), kAddressTextMax);
            EXPECT_NE(std::u16string::npos, a.first.find(u"Hauptstrasse 77"));
        }
    }
}

TEST(AddressText, ParentCycleEndsTheWalk) {
    // Town and district name each other as parent.
    AddressCard card(0, {0xFFFFFFFF, 0, 3, 2});
    ASSERT_TRUE(card.Open());
    const AddressText a = card.Address(0, "");
    EXPECT_EQ(0u, a.first.find(u"Hauptstrasse\rAltdorf"));
    EXPECT_LE(a.first.size(), kAddressTextMax);
}

TEST(AddressText, PostcodeOnlyWhereShown) {
    // Region 1 not marked for display: the postcode stays out.
    AddressCard hidden(0, {0xFFFFFFFF, 0, 1, 2}, "79100", 0x80);
    ASSERT_TRUE(hidden.Open());
    EXPECT_FALSE(hidden.readers.showPostcodes);
    EXPECT_EQ(u"Hauptstrasse\rAltdorf", hidden.Address(0, "").first);
    AddressCard shown(0, {0xFFFFFFFF, 0, 1, 2}, "79100");
    ASSERT_TRUE(shown.Open());
    EXPECT_TRUE(shown.readers.showPostcodes);
    EXPECT_EQ(u"Hauptstrasse\r79100, Altdorf", shown.Address(0, "").first);
}

}  // namespace
}  // namespace nav::search
