// The postcode step: the short, full and type-ahead lists with their page
// stack, recent codes, selecting a code by row or text, the fixed code,
// locating a code on the roads (with the 528 spacing and the tie to a
// link of the code's own area) and the address at a located code.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "nav/cardbuilder/text_writers.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_queries.h"
#include "nav/test/address_card.h"
#include "nav/test/text_card.h"

namespace nav::search::engine_test {
namespace {

using test::AddressCard;
using test::AddressCardOptions;

// Codes shaped "1234 AB" for the address card's roads, in a table of its
// own: set 1 numbers the areas of the card's postcode layer (1 North End,
// 2 South End, 3 Old Town); set 0 is a shorter list, so its indexes are
// not the set-1 numbers. "1234 AB" lies on the unnamed dead end U0;
// "2345 CD" lies 44 m from Cross Road C0 (North End) and 78 m from High
// Street H1, whose first side is South End.
struct CodeTableCard {
    test::TextCard card;
    PostcodeTable table;

    int Open() {
        cardbuilder::PostcodeTableSpec layout;
        cardbuilder::PostcodeRegionSpec region;
        region.flags = 0x01;
        region.sets[1].codes = {"1000 AA", "1234 AB", "2345 CD", "3456 EF"};
        region.sets[0].codes = {"1234 AB", "2345 CD"};
        region.sets[0].positions = {{850, 1100}, {1040, 930}};
        layout.regions = {region};
        card.AddTile(0, 0, 1);
        card.SetSection(test::kSecPostcodeTable, cardbuilder::BuildPostcodeTableSection(layout));
        const int err = card.Open();
        return err != 0 ? err : table.Open(&card.db());
    }
};

// The fixed code's point.
constexpr double kFixedLon = 17.63127777777778;
constexpr double kFixedLat = 59.182472222222216;

class PostcodeStepTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        savedOrigin_ = gMapOrigin;
        // The address card's map has its origin at 0/0.
        SetMapOrigin(0, 0);
    }
    void TearDown() override {
        EngineTest::TearDown();
        gMapOrigin = savedOrigin_;
    }

    // An engine on the address card (with the 1234 AB codes instead of
    // the card's own when asked, and without its postcode areas of the
    // links when asked), region 0 chosen.
    void MakeAddress(const AddressCardOptions& options = {}, bool codeTable = false, bool postcodeAreas = true) {
        engine_.reset();
        address_ = std::make_unique<AddressCard>(options);
        ASSERT_EQ(address_->Open(), 0);
        AddressReaders readers = address_->Readers();
        if (codeTable) {
            codes_ = std::make_unique<CodeTableCard>();
            ASSERT_EQ(codes_->Open(), 0);
            readers.postcodes = &codes_->table;
        }
        if (!postcodeAreas) readers.linkPlacesB = nullptr;
        store_ = std::make_unique<RecentSearches>(nullptr);
        ASSERT_NO_FATAL_FAILURE(MakeEngine(readers));
        engine_->SetRegion(0);
    }

    // Types the text character by character after a fresh start; the
    // short list's rows after each character.
    std::vector<std::vector<std::string>> Type(const std::u16string& text) {
        engine_->ListRecentPostcodes(0);
        std::vector<std::vector<std::string>> out;
        for (size_t n = 1; n <= text.size(); ++n) {
            engine_->MatchPostcodeInput(false, text.data(), static_cast<int>(n));
            out.push_back(Rows(0));
        }
        return out;
    }
    void Delete(const std::u16string& text) {
        engine_->MatchPostcodeInput(true, text.data(), static_cast<int>(text.size()));
    }
    std::vector<std::string> Full(const std::u16string& text) {
        engine_->ListPostcodes(text.data(), static_cast<int>(text.size()));
        return Rows(1);
    }
    int Locate(const std::u16string& text) {
        return engine_->LocatePostcode(text.data(), static_cast<int>(text.size()));
    }
    int Select(const std::u16string& text) {
        return engine_->SelectPostcode(text.data(), static_cast<int>(text.size()));
    }
    int Pick(int row, const std::u16string& text) {
        return engine_->GetPostcodeEntry(row, text.data(), static_cast<int>(text.size()));
    }
    std::string CityText() { return Utf16ToUtf8String(engine_->cityText()); }
    LinkRef Position() {
        uint8_t kind = 0, flag = 0;
        int32_t id = -1;
        LinkRef at;
        EXPECT_EQ(engine_->GetPostcodePosition(&kind, &id, &flag, &at), 0);
        EXPECT_EQ(flag, 1);
        return at;
    }
    // The card's link of a street (k-th in the street table), by tile and
    // index.
    void ExpectLink(const LinkRef& got, std::u16string_view street, int k) {
        const LinkRef want = address_->Link(street, k);
        EXPECT_EQ(got.column, want.column);
        EXPECT_EQ(got.row, want.row);
        EXPECT_EQ(got.index(), want.index()) << Utf16ToUtf8String(std::u16string(street)) << " " << k;
    }

    MapOrigin savedOrigin_;
    std::unique_ptr<AddressCard> address_;
    std::unique_ptr<CodeTableCard> codes_;
};

using Rows2 = std::vector<std::string>;

TEST_F(PostcodeStepTest, TypingOnAndDeletingBackShowsTheSameRows) {
    MakeAddress();
    const auto typed = Type(u"AL1 2");
    EXPECT_EQ(typed[3], (Rows2{"AL1 1AA", "AL1 2BB"}));
    // One code matches: the code after it follows.
    EXPECT_EQ(typed[4], (Rows2{"AL1 2BB", "BW2 3CC"}));
    Delete(u"AL1 ");
    EXPECT_EQ(Rows(0), typed[3]);
    EXPECT_EQ(Full(u"AL1 "), (Rows2{"AL1 1AA", "AL1 2BB", "BW2 3CC"}));
    Delete(u"AL1");
    EXPECT_EQ(Rows(0), typed[2]);
    EXPECT_EQ(typed[2], (Rows2{"AL1", "AL1 1AA"}));
    // Deleting the last character goes back to the first rows.
    Delete(u"");
    EXPECT_EQ(Rows(0), (Rows2{"AL1", "AL1 1AA"}));
}

TEST_F(PostcodeStepTest, AMismatchKeepsThePageStart) {
    MakeAddress();
    const auto typed = Type(u"AL1 2X");
    EXPECT_TRUE(typed[5].empty());
    EXPECT_EQ(Pick(0, u"x"), -1);
    // The full list goes on from the last match, not from the first code.
    EXPECT_EQ(Full(u"AL1 2X"), (Rows2{"AL1 2BB", "BW2 3CC"}));
    engine_->MatchPostcodeInput(false, u"AL1 2XY", 7);
    EXPECT_EQ(Full(u"AL1 2XY"), (Rows2{"AL1 2BB", "BW2 3CC"}));
    Delete(u"AL1 2X");
    Delete(u"AL1 2");
    EXPECT_EQ(Rows(0), typed[4]);
}

TEST_F(PostcodeStepTest, ThePageStackFollowsALongText) {
    MakeAddress();
    const std::u16string text = u"AL1 " + std::u16string(26, u'2');  // 30 characters
    engine_->ListRecentPostcodes(0);
    std::vector<Rows2> shortRows, fullRows;
    for (size_t n = 1; n <= text.size(); ++n) {
        engine_->MatchPostcodeInput(false, text.data(), static_cast<int>(n));
        shortRows.push_back(Rows(0));
        fullRows.push_back(Full(text.substr(0, n)));
    }
    EXPECT_EQ(fullRows[4], (Rows2{"AL1 2BB", "BW2 3CC"}));
    for (size_t n = text.size() - 1; n >= 1; --n) {
        Delete(text.substr(0, n));
        EXPECT_EQ(Rows(0), shortRows[n - 1]) << n;
        EXPECT_EQ(Full(text.substr(0, n)), fullRows[n - 1]) << n;
    }
}

TEST_F(PostcodeStepTest, RowsOutsideTheListOrEmptyGiveMinusOne) {
    MakeAddress();
    engine_->ListRecentPostcodes(0);
    ASSERT_EQ(Rows(0), (Rows2{"AL1", "AL1 1AA"}));
    for (int row : {-1, 2, SearchEngine::kMaxRows - 1, SearchEngine::kMaxRows, 1 << 20}) {
        EXPECT_EQ(Pick(row, u"x"), -1) << row;
    }
    EXPECT_EQ(engine_->cityId(), -1);
    EXPECT_EQ(Pick(1, u"AL1 1AA"), 0);
    EXPECT_EQ(engine_->cityKind(), 1);
    EXPECT_EQ(engine_->cityId(), address_->Postcode(u"AL1 1AA"));
    EXPECT_EQ(CityText(), "AL1 1AA");
}

// Ids count the set-1 codes of the earlier regions; the recent codes of
// the region come first on the first page only.
TEST_F(PostcodeStepTest, RecentCodesOfTheRegionComeFirstOnTheFirstPage) {
    Make();
    engine_->SetRegion(kRegionGermany);
    engine_->ListRecentPostcodes(0);
    EXPECT_EQ(Rows(0), (Rows2{"10115", "60311"}));
    ASSERT_EQ(Pick(1, u"60311"), 0);
    EXPECT_EQ(engine_->cityId(), 3);  // Texas holds two codes
    uint8_t key = 0;
    int32_t id = -1;
    ASSERT_TRUE(store_->GetPlaceInfo(0, &key, &id));
    EXPECT_EQ(id, 3);

    engine_->ListRecentPostcodes(0);
    EXPECT_EQ(Rows(0), (Rows2{"60311", "10115"}));
    EXPECT_EQ(Full(u""), (Rows2{"60311", "10115", "60311"}));
    // A recent row picks the same code.
    ASSERT_EQ(Pick(0, u"60311"), 0);
    EXPECT_EQ(engine_->cityId(), 3);
    engine_->MatchPostcodeInput(false, u"1", 1);
    EXPECT_EQ(Full(u"1"), (Rows2{"10115", "60311"}));

    engine_->SetRegion(kRegionTexas);
    engine_->ListRecentPostcodes(0);
    EXPECT_EQ(Rows(0), (Rows2{"75460", "77002"}));
    EXPECT_EQ(Full(u""), (Rows2{"75460", "77002"}));
    ASSERT_EQ(Pick(1, u"77002"), 0);
    EXPECT_EQ(engine_->cityId(), 1);
}

TEST_F(PostcodeStepTest, SelectingByTextTakesTheFirstCodeThatBeginsWithIt) {
    Make();
    engine_->SetRegion(kRegionGermany);
    engine_->ResetPostcodes();
    EXPECT_EQ(Select(u"603"), 0);
    EXPECT_EQ(engine_->cityKind(), 1);
    EXPECT_EQ(engine_->cityId(), 3);
    EXPECT_EQ(CityText(), "60311");
    EXPECT_FALSE(engine_->postcodePositionFlag());
    int32_t id = -1;
    ASSERT_TRUE(store_->GetPlaceInfo(0, nullptr, &id));
    EXPECT_EQ(id, 3);
    EXPECT_EQ(Select(u"99"), -1);
    EXPECT_EQ(Select(u"151 87"), -1);  // the fixed code is not Germany's
}

struct FixedCase {
    const char* name;
    uint16_t country;
    uint8_t areaMode;
    bool roadsAtThePoint;
    std::u16string text;
    int want;
};

// The fixed code's point is placed on High Street H1 by the map origin.
TEST_F(PostcodeStepTest, TheFixedCodeHasAPositionOnlyInItsCountry) {
    const FixedCase cases[] = {
        {"fixed code", 752, 0, true, u"151 87", 0},
        {"other country", 276, 0, true, u"151 87", -1},
        {"no road near", 752, 0, false, u"151 87", -1},
        {"area mode 1", 752, 1, true, u"151 87", -1},
        {"unspaced", 752, 0, true, u"15187", -1},
    };
    for (const FixedCase& c : cases) {
        SCOPED_TRACE(c.name);
        AddressCardOptions options;
        options.country = c.country;
        options.areaMode = c.areaMode;
        MakeAddress(options);
        if (c.roadsAtThePoint) {
            SetMapOrigin(kFixedLon - 0.0115, kFixedLat - 0.0100);
        } else {
            SetMapOrigin(0, 0);
        }
        EXPECT_EQ(Select(c.text), c.want);
        if (c.want != 0) {
            EXPECT_FALSE(engine_->postcodePositionFlag());
            continue;
        }
        EXPECT_EQ(engine_->cityKind(), 1);
        EXPECT_EQ(engine_->cityId(), 0);
        EXPECT_EQ(CityText(), "151 87");
        ExpectLink(Position(), u"High Street", 1);
        // Not remembered: the id stands for no code of the table.
        EXPECT_FALSE(store_->GetPlaceInfo(0, nullptr, nullptr));
    }
}

TEST_F(PostcodeStepTest, ACodeWhosePrefixIsACode) {
    MakeAddress();
    EXPECT_EQ(Locate(u"AL1 1AA"), 0);
    EXPECT_EQ(engine_->cityId(), address_->Postcode(u"AL1 1AA"));
    EXPECT_EQ(CityText(), "AL1 1AA");
    ExpectLink(Position(), u"Mill Lane", 0);

    // No code equals the text: the shorter code it begins with.
    EXPECT_EQ(Locate(u"AL1 9ZZ"), -2);
    EXPECT_EQ(engine_->cityId(), address_->Postcode(u"AL1"));
    EXPECT_EQ(CityText(), "AL1");
    EXPECT_FALSE(engine_->postcodePositionFlag());

    EXPECT_EQ(Select(u"AL1"), 0);
    EXPECT_EQ(engine_->cityId(), address_->Postcode(u"AL1"));
    EXPECT_EQ(Locate(u"ZZ9"), -1);
    EXPECT_EQ(Locate(u""), -1);
}

TEST_F(PostcodeStepTest, TheNearestLinkOfAnotherAreaGivesWayToOneOfTheCodesOwn) {
    MakeAddress({}, true);
    // The scenario: the nearest link is North End's Cross Road.
    LinkRef nearest;
    ASSERT_EQ(NearestLinkToPoint(address_->roads, MapPoint{1040, 930}, NearestTie::kKeepEarlier, &nearest), 0);
    ExpectLink(nearest, u"Cross Road", 0);

    EXPECT_EQ(Locate(u"2345 CD"), 0);
    ExpectLink(Position(), u"High Street", 1);
    // The id is the set-1 number of the code (set 0 lists it second).
    EXPECT_EQ(engine_->cityKind(), 1);
    EXPECT_EQ(engine_->cityId(), 2);
    EXPECT_EQ(CityText(), "2345 CD");

    EXPECT_EQ(Locate(u"1234 AB"), 0);
    EXPECT_EQ(engine_->cityId(), 1);
    // A code picked from a list afterwards has no position.
    engine_->ListRecentPostcodes(0);
    ASSERT_EQ(Pick(0, u"1000 AA"), 0);
    EXPECT_FALSE(engine_->postcodePositionFlag());
}

struct SpacingCase {
    std::u16string text;
    int want;
    const char* city;
};

TEST_F(PostcodeStepTest, CodesOf528GetTheSpaceBeforeTheirLetters) {
    AddressCardOptions options;
    options.country = 528;
    MakeAddress(options, true);
    const std::u16string tail255 = u"1234AB" + std::u16string(249, u'C');
    const std::u16string tail256 = tail255 + u'C';
    const SpacingCase cases[] = {
        {u"1234AB", 0, "1234 AB"},
        {u"1234 AB", 0, "1234 AB"},
        // With the space the text still fits: the code it begins with.
        {tail255, -2, "1234 AB"},
        // No room for the space: the text stays as typed and matches nothing.
        {tail256, -1, ""},
        {tail256 + u"CCCC", -1, ""},
    };
    for (const SpacingCase& c : cases) {
        SCOPED_TRACE(c.text.size());
        engine_->ResetCity();
        EXPECT_EQ(Locate(c.text), c.want);
        if (c.want == -1) continue;
        EXPECT_EQ(CityText(), c.city);
        EXPECT_EQ(engine_->cityId(), 1);
    }
    // Elsewhere the text is looked up as typed.
    options.country = 276;
    MakeAddress(options, true);
    EXPECT_EQ(Locate(u"1234AB"), -1);
    EXPECT_EQ(Locate(u"1234 AB"), 0);
}

TEST_F(PostcodeStepTest, AnUnnamedRoadShowsTheFallbackText) {
    AddressCardOptions options;
    options.country = 528;
    MakeAddress(options, true);
    ASSERT_EQ(Locate(u"1234AB"), 0);
    const LinkRef at = Position();
    EXPECT_EQ(engine_->ShowAddressAtPosition("Unnamed road"), 0);
    EXPECT_EQ(Field(), "Unnamed road");
    // In 528 the place on the position's side follows the code.
    EXPECT_EQ(CityText(), "1234 AB [North End]");
    EXPECT_EQ(engine_->street().nameId, -1);
    EXPECT_EQ(std::u16string(engine_->street().name, engine_->street().nameLength), u"Unnamed road");
    ASSERT_EQ(engine_->streetLinks().size(), 1u);
    EXPECT_TRUE(LinkRefEqual(engine_->streetLinks()[0], at));
    LinkRef result;
    engine_->GetResultPosition(&result);
    EXPECT_TRUE(LinkRefEqual(result, at));
}

TEST_F(PostcodeStepTest, ANamedRoadBecomesTheStreetOfThePostcodeArea) {
    MakeAddress();
    ASSERT_EQ(Locate(u"AL1 1AA"), 0);
    const LinkRef at = Position();
    EXPECT_EQ(engine_->ShowAddressAtPosition("Unnamed road"), 1);
    EXPECT_EQ(Field(), "Mill Lane");
    EXPECT_EQ(CityText(), "AL1 1AA");  // no place name outside 528
    EXPECT_EQ(engine_->street().nameId, address_->NameId(u"Mill Lane"));
    EXPECT_EQ(engine_->cityKind(), 1);
    EXPECT_EQ(engine_->cityId(), address_->Postcode(u"AL1 1AA"));
    ASSERT_EQ(engine_->streetLinks().size(), 1u);
    EXPECT_TRUE(LinkRefEqual(engine_->streetLinks()[0], at));
    // Mill Lane is [M0, M1]: the position is its first link.
    const BitSet& bits = engine_->streetBits();
    EXPECT_EQ(bits.Low(), 0u);
    EXPECT_EQ(bits.High(), 1u);
    EXPECT_TRUE(bits.Test(0));
    EXPECT_FALSE(bits.Test(1));
    EXPECT_EQ(engine_->resultPercent(), 50);
    EXPECT_EQ(engine_->resultSide(), 3);
}

// Without postcode areas on the links the street is still the road at
// the position, and the city stays the chosen code.
TEST_F(PostcodeStepTest, ARoadWithoutPostcodeAreaIsStillTheStreet) {
    AddressCardOptions options;
    options.country = 752;
    MakeAddress(options, false, false);
    SetMapOrigin(kFixedLon - 0.0115, kFixedLat - 0.0100);
    ASSERT_EQ(Select(u"151 87"), 0);
    const LinkRef at = Position();
    EXPECT_EQ(engine_->ShowAddressAtPosition("Unnamed road"), 1);
    EXPECT_EQ(Field(), "High Street");
    EXPECT_EQ(engine_->street().nameId, address_->NameId(u"High Street"));
    EXPECT_EQ(std::u16string(engine_->street().name, engine_->street().nameLength), u"High Street");
    EXPECT_EQ(engine_->cityId(), 0);
    ASSERT_EQ(engine_->streetLinks().size(), 1u);
    EXPECT_TRUE(LinkRefEqual(engine_->streetLinks()[0], at));
}

TEST_F(PostcodeStepTest, NoPositionWithoutACity) {
    MakeAddress();
    uint8_t kind = 0, flag = 0;
    int32_t id = 0;
    LinkRef at;
    EXPECT_EQ(engine_->GetPostcodePosition(&kind, &id, &flag, &at), -1);
    EXPECT_TRUE(engine_->RegionHasPostcodes());
    Make();
    engine_->SetRegion(kRegionOntario);
    EXPECT_FALSE(engine_->RegionHasPostcodes());
    engine_->SetRegion(kRegionTexas);
    EXPECT_TRUE(engine_->RegionHasPostcodes());
}

}  // namespace
}  // namespace nav::search::engine_test
