// The junction view of the first manoeuvre: the picture of the guidance
// layer for the pair of links and the signpost texts that must come with
// it, on hand-made guidance tiles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nav/cardbuilder/text_writers.h"
#include "nav/guidance/instruction_text.h"
#include "nav/mapdb/guidance_info.h"
#include "nav/routing/route.h"
#include "nav/test/text_card.h"

namespace nav {
namespace {

using cardbuilder::GuidanceTile;
using cardbuilder::SignItem;
using cardbuilder::Signpost;

// Splits the code over two fields: the lower two bits go to high, the next one to third. Code 2
// gives high 2 without third, code 5 gives high 1 with third. The length counts the encoded text,
// not the characters passed in.
SignItem Item(std::u16string_view text, uint8_t code = 0) {
    SignItem it;
    it.text = test::FixtureCodes(text);
    it.length = static_cast<int>(it.text.size());
    it.high = static_cast<uint8_t>(code & 3);
    it.third = (code & 4) != 0;
    return it;
}

// A view of the pair (link before, link after), in one tile.
cardbuilder::JunctionViewRecord View(uint16_t before, uint16_t after, const char* country) {
    // The bytes come back in SignpostInfo: 8 to 10 as the picture name after GJV_, 11 as the
    // variant, 12 and 13 as the country, 14 to 21 as the further digits. The link before is not
    // among them; it goes next to the bytes in the returned record.
    std::vector<uint8_t> r(22, 0);
    // Low byte first: 0x8003 is stored as 03, 80.
    r[0] = static_cast<uint8_t>(after);
    r[1] = static_cast<uint8_t>(after >> 8);
    r[7] = 1;
    r[8] = 'X';
    r[9] = 'B';
    r[10] = 'C';
    r[11] = 2;
    r[12] = static_cast<uint8_t>(country[0]);
    r[13] = static_cast<uint8_t>(country[1]);
    for (size_t k = 0; k < 8; ++k) r[14 + k] = static_cast<uint8_t>('0' + k);
    return {before, r};
}

struct ViewCard {
    test::TextCard card;
    GuidanceInfoLayer layer;
    Route route;

    // Route index i holds link i + 1 of the tile, with the bit 0x8000 set. Show(1) thus asks for
    // the pair 2 and 3, and index 13 is the last link. The tile must have more than 14 links,
    // which the 16 of the tests allow.
    explicit ViewCard(const GuidanceTile& tile) {
        card.header.mapType = 4;
        card.AddTile(0, 0, static_cast<int>(tile.links));
        card.SetSection(test::kSecGuidance,
                        test::BlockSection("guidance", 0x2004, {}, {{0, cardbuilder::BuildGuidanceBlock(tile, 0x2004, 1, 4)}}));
        // Links 1, 2, ... 14 of the tile in order.
        for (uint16_t k = 1; k <= 14; ++k) route.links.push_back(LinkRef{0, 0, static_cast<uint16_t>(0x8000 | k)});
        route.instructions.resize(route.links.size());
    }
    // The guidance layer reads through the card's tiles and database, so it is opened only after
    // the card has opened.
    bool Open() { return card.Open() == 0 && layer.Open(&card.tiles(), &card.db()) == 0; }
    SignpostInfo Show(int32_t linkIndex) {
        GuidanceReaders readers;
        readers.guidance = &layer;
        SignpostInfo info;
        // Starts from a used record with a wrong state, a picture letter and a text length, so
        // that anything the update fails to reset shows up in the checks.
        info.valid = 9;
        info.picture[0] = 'Q';
        info.texts.length[2][3] = 5;
        UpdateJunctionView(readers, route, linkIndex, &info);
        return info;
    }
};

// Cuts the text to its stored length. List 0 holds the signpost's group 1 and list 1 its group 2,
// because group 0, the exit number, has a field of its own.
std::u16string TextOf(const SignpostTexts& t, int list, int item) {
    return std::u16string(t.text[static_cast<size_t>(list)][static_cast<size_t>(item)].data(),
                          t.length[static_cast<size_t>(list)][static_cast<size_t>(item)]);
}

// The signpost of the pair: exit 12, route A 7 (north), two destinations.
Signpost SignOf(uint16_t after, uint16_t wordBefore) {
    // A signpost takes the link after as a bare number and the one before with 0x8000 set. View is
    // called the other way round, so the pair 2 and 3 is SignOf(3, 0x8002) but View(2, 0x8003).
    Signpost s;
    s.linkAfter = after;
    s.wordBefore = wordBefore;
    s.groups[0] = {Item(u"12")};
    s.groups[1] = {Item(u"A 7", 2)};
    s.groups[2] = {Item(u"Nord"), Item(u"Hafen")};
    return s;
}

TEST(JunctionView, PictureWithItsSignpostTexts) {
    struct Case {
        const char* stored;
        const char* shown;
    };
    // The first three stored country codes are shown under a different code; DE passes through
    // unchanged.
    const Case cases[] = {{"UK", "GB"}, {"SE", "SW"}, {"PR", "PT"}, {"DE", "DE"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.stored);
        GuidanceTile t;
        t.links = 16;
        t.views = {View(2, 0x8000 | 3, k.stored)};
        t.signposts = {SignOf(3, 0x8002)};
        ViewCard c(t);
        ASSERT_TRUE(c.Open());
        // Route links 1 -> 2 (index 0 -> 1), then the view's pair 2 -> 3.
        const SignpostInfo info = c.Show(1);
        EXPECT_EQ(info.valid, 1);
        EXPECT_EQ(info.variant, 2);
        EXPECT_EQ(std::string(info.picture.data()), "GJV_XBC");
        EXPECT_EQ(std::string(info.country.data()), k.shown);
        EXPECT_EQ(std::string(info.further.data()), "01234567");
        EXPECT_EQ(std::u16string(info.texts.exit.data(), info.texts.exitLength), u"12");
        EXPECT_EQ(info.texts.ItemCount(0), 1);
        EXPECT_EQ(TextOf(info.texts, 0, 0), u"A 7");
        EXPECT_EQ(info.texts.ItemCount(1), 2);
        EXPECT_EQ(TextOf(info.texts, 1, 0), u"Nord");
        EXPECT_EQ(TextOf(info.texts, 1, 1), u"Hafen");
        EXPECT_EQ(info.texts.ItemCount(2), 0);  // the stale length is gone
    }
}

TEST(JunctionView, NoPictureWithoutSignpostTexts) {
    struct Case {
        const char* what;
        std::vector<Signpost> signs;
        int32_t at;
        uint8_t valid;
    };
    // Fits the pair 2 and 3 but has no items in its groups, so finding a signpost is not enough
    // for a picture.
    Signpost empty;
    empty.linkAfter = 3;
    empty.wordBefore = 0x8002;
    Signpost far = SignOf(3, 0x8001);  // two route links back: still found
    // Shown from index 10, which is link 11, while its link before is at index 0.
    Signpost tooFar = SignOf(12, 0x8001);
    std::vector<Case> cases = {
        {"no signpost", {}, 1, 0},
        {"a signpost without items", {empty}, 1, 0},
        {"the signpost's link before lies further back", {far}, 1, 1},
        {"more than ten route links back", {tooFar}, 10, 0},
        {"no view of this pair", {SignOf(4, 0x8003)}, 2, 0},
        {"the route's last link", {SignOf(3, 0x8002)}, 13, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        GuidanceTile t;
        t.links = 16;
        // The second view covers the pair 11 and 12, so the case with the distant signpost fails
        // for the signpost and not for lack of a view.
        t.views = {View(2, 0x8000 | 3, "AT"), View(11, 0x8000 | 12, "AT")};
        t.signposts = k.signs;
        ViewCard c(t);
        ASSERT_TRUE(c.Open());
        const SignpostInfo info = c.Show(k.at);
        EXPECT_EQ(info.valid, k.valid);
        // Without a picture the texts must be empty too, including the list in which Show left a
        // length.
        if (k.valid == 0) {
            EXPECT_EQ(info.texts.exitLength, 0);
            EXPECT_EQ(info.texts.ItemCount(2), 0);
        }
    }
}

}  // namespace
}  // namespace nav
