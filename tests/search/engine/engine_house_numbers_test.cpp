// House numbers of the chosen street: the ranges gathered from its links,
// the hint, the match of a typed number (which side, which range, which
// stage) and the detail remembered for the street.
//
// Most cases run on the address card's High Street (H0: first side 1..99
// every number, second side 2..20 even; H1: first side 101..199 odd,
// second side 102..198 even). The selection rules the card cannot show
// (an exact end beating a narrower range, the candidate cap, one-sided
// ranges) run on number blocks put straight into the engine.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "nav/search/engine/city_lister.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/house_numbers.h"
#include "nav/test/address_card.h"
#include "nav/text/text.h"
#include "nav/ui/list_box.h"
#include "nav/ui/text_controls.h"
#include "nav/userdata/recent_searches.h"
#include "toolkit_fixture.h"

namespace nav::search::house_number_test {

using test::AddressCard;

constexpr uint16_t kFirstSide = 0x4000;
constexpr uint16_t kSecondSide = 0x8000;

using engine_test::AttachPlainView;

// The engine with the chosen street set as the street selection leaves it
// (record, links, link bits, the street recorded under the city), and with
// its number state open to the tests.
class NumberEngine final : public SearchEngine {
public:
    using SearchEngine::SearchEngine;
    using SearchEngine::MergeRange;

    void ChooseStreet(int32_t nameId, const std::vector<LinkRef>& links, uint32_t streetLinkCount,
                      const std::vector<uint32_t>& bits) {
        street_ = StreetRecord{};
        street_.nameId = nameId;
        streetLinks_ = links;
        streetBits_.SetRange(0, streetLinkCount - 1);
        streetBits_.ClearAll();
        for (uint32_t b : bits) streetBits_.Set(b);
        result_ = links.front();
        RecordStreet();
    }
    void PlaceCity(uint8_t kind, int32_t id) {
        cityKind_ = kind;
        cityId_ = id;
    }
    void PutBlocks(const std::vector<LinkNumberBlock>& blocks) { numberBlocks_ = blocks; }
    std::vector<HouseNumberRange>& merged() { return mergedRanges_; }
    const std::vector<LinkNumberBlock>& blocks() const { return numberBlocks_; }
};

HouseNumberRange Plain(uint32_t first, uint32_t last, uint8_t parity) {
    HouseNumberRange r;
    r.form = 1;
    r.parity = parity;
    r.first = first;
    r.last = last;
    return r;
}

// Form 3: a fixed letter before the number ("B9").
HouseNumberRange Lettered(char letter, uint32_t first, uint32_t last) {
    HouseNumberRange r = Plain(first, last, 3);
    r.form = 3;
    r.letter = letter;
    return r;
}

LinkNumberBlock Block(std::vector<std::pair<HouseNumberRange, HouseNumberRange>> sets) {
    LinkNumberBlock b;
    b.setCount = static_cast<uint8_t>(sets.size());
    for (size_t i = 0; i < sets.size(); ++i) {
        b.firstSide[i] = sets[i].first;
        b.secondSide[i] = sets[i].second;
    }
    return b;
}

LinkRef WithSide(LinkRef link, uint16_t side) {
    link.word = static_cast<uint16_t>((link.word & kLinkIndexMask) | side);
    return link;
}

class HouseNumberStepTest : public engine_test::AddressEngineTest<NumberEngine> {
protected:
    void SetUp() override {
        AddressEngineTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeOnAddressCard());
        engine_->SetRegion(0);
        view_ = AttachPlainView(*engine_, {kResultList, kResultList, kResultLabel, kResultLabel});
        alton_ = card_->City(u"Alton");
        ASSERT_GE(alton_, 0);
        store_->TouchPlace(0, 0, alton_);
        engine_->PlaceCity(0, alton_);
        h0_ = card_->Link(u"High Street", 0);
        h1_ = card_->Link(u"High Street", 1);
        ASSERT_NE(h0_.word, 0xFFFF);
        ASSERT_NE(h1_.word, 0xFFFF);
    }

    // High Street with both links, as a choice of the whole street.
    void ChooseHighStreet() { engine_->ChooseStreet(card_->NameId(u"High Street"), {h0_, h1_}, 2, {0, 1}); }
    // One link of High Street (its ordinal in the street) with side bits.
    void ChooseHighStreetLink(int k, uint16_t side) {
        engine_->ChooseStreet(card_->NameId(u"High Street"), {WithSide(k == 0 ? h0_ : h1_, side)}, 2,
                              {static_cast<uint32_t>(k)});
    }
    // Any street-shaped choice for the injected blocks: the table is not
    // read, only its matching.
    void ChooseLinks(const std::vector<LinkRef>& links, const std::vector<LinkNumberBlock>& blocks) {
        std::vector<uint32_t> bits;
        for (uint32_t k = 0; k < links.size(); ++k) bits.push_back(k);
        engine_->ChooseStreet(card_->NameId(u"High Street"), links, static_cast<uint32_t>(links.size()), bits);
        engine_->PutBlocks(blocks);
    }

    int Match(const std::u16string& typed, int otherSide = 0) {
        return engine_->MatchHouseNumber(typed.data(), static_cast<int>(typed.size()), otherSide);
    }
    std::string Hint(const char* heading, int flag, size_t size = 512) {
        std::vector<char> out(size, 'x');
        const int n = engine_->FormatNumberRanges(heading, out.data(), out.size(), flag);
        EXPECT_EQ(static_cast<size_t>(n), std::strlen(out.data()));
        return std::string(out.data());
    }
    std::string Child3() {
        const char16_t* t = view_->GetChildText(3, 0);
        return t ? Utf16ToUtf8String(std::u16string(t, static_cast<size_t>(view_->GetChildTextLength(3, 0)))) : "";
    }
    RecentItemKey StreetKey(const std::u16string& name) {
        RecentItemKey key;
        key.itemId = card_->NameId(name);
        return key;
    }

    int32_t alton_ = -1;
    LinkRef h0_{}, h1_{};
};

// ---- Ranges of the street ----

TEST_F(HouseNumberStepTest, RangesFollowTheSidesTheLinksStandFor) {
    struct Case {
        const char* name;
        int link;  // -1: both links
        uint16_t side;
        const char* hint;
    };
    const Case cases[] = {
        {"whole street", -1, 0, "[1 ~ 199]"},
        {"H0 both sides", 0, kFirstSide | kSecondSide, "[1 ~ 99]"},
        {"H0 first side", 0, kFirstSide, "[1 ~ 99]"},
        {"H0 second side", 0, kSecondSide, "[2 ~ 20]"},
        {"H1 second side", 1, kSecondSide, "[102 ~ 198]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.link < 0) {
            ChooseHighStreet();
        } else {
            ChooseHighStreetLink(c.link, c.side);
        }
        ASSERT_EQ(engine_->CollectNumberRanges(), 1);
        EXPECT_TRUE(engine_->HasHouseNumbers());
        ASSERT_EQ(engine_->merged().size(), 1u);
        // The merged range stands for every number between its ends.
        EXPECT_EQ(engine_->merged()[0].parity, 3);
        EXPECT_EQ(Hint(nullptr, 0), c.hint);
    }
}

TEST_F(HouseNumberStepTest, StreetWithoutNumbersDropsTheLastStreetsRanges) {
    ChooseHighStreet();
    ASSERT_EQ(engine_->CollectNumberRanges(), 1);
    engine_->ChooseStreet(card_->NameId(u"Mill Lane"), {card_->Link(u"Mill Lane", 0)}, 2, {0});
    EXPECT_EQ(engine_->CollectNumberRanges(), 0);
    EXPECT_FALSE(engine_->HasHouseNumbers());
    EXPECT_EQ(Hint("Numbers", 0), "Numbers");
    // No street at all.
    ChooseHighStreet();
    ASSERT_EQ(engine_->CollectNumberRanges(), 1);
    engine_->ResetStreet();
    EXPECT_EQ(engine_->CollectNumberRanges(), 0);
    EXPECT_FALSE(engine_->HasHouseNumbers());
}

TEST_F(HouseNumberStepTest, RangesComeFromTheChosenStreetAfterTheTableReadAnother) {
    ChooseHighStreetLink(1, 0);
    // Another step reads Mill Lane's record in the same table.
    int32_t ordinal = -1;
    card_->streets.FindLinkInStreet(0, card_->Street(u"Mill Lane"), card_->Link(u"Mill Lane", 0), &ordinal);
    ASSERT_EQ(engine_->CollectNumberRanges(), 1);
    EXPECT_EQ(Hint(nullptr, 0), "[101 ~ 199]");
}

TEST_F(HouseNumberStepTest, MergeWidensOneFormAndKeepsOthersApart) {
    engine_->MergeRange(Plain(10, 20, 2));
    engine_->MergeRange(Plain(31, 5, 1));  // written downwards
    engine_->MergeRange(Lettered('B', 3, 9));
    HouseNumberRange none = Plain(0, 0, 3);
    none.form = 10;  // no numbers
    engine_->MergeRange(none);
    ASSERT_EQ(engine_->merged().size(), 2u);
    EXPECT_EQ(engine_->merged()[0].first, 5u);
    EXPECT_EQ(engine_->merged()[0].last, 31u);
    EXPECT_EQ(engine_->merged()[1].parity, 3);
    EXPECT_EQ(Hint(nullptr, 0), "[5 ~ 31], [B3 ~ B9]");
}

TEST_F(HouseNumberStepTest, AllNumbersExactOnlyForPlainForms) {
    EXPECT_TRUE(engine_->AllNumbersExact());  // no range at all
    ChooseHighStreet();
    ASSERT_EQ(engine_->CollectNumberRanges(), 1);
    EXPECT_TRUE(engine_->AllNumbersExact());
    HouseNumberRange six = Plain(100, 120, 3);
    six.form = 6;
    engine_->MergeRange(six);
    EXPECT_TRUE(engine_->AllNumbersExact());
    engine_->MergeRange(Lettered('A', 1, 5));
    EXPECT_FALSE(engine_->AllNumbersExact());
    engine_->FreeHouseNumbers();
    EXPECT_FALSE(engine_->HasHouseNumbers());
    EXPECT_TRUE(engine_->AllNumbersExact());
}

// ---- The hint ----

TEST_F(HouseNumberStepTest, HintHeadingLineAndLimits) {
    // One range: the heading runs straight on.
    engine_->MergeRange(Plain(1, 99, 3));
    EXPECT_EQ(Hint("No. ", 0), "No. [1 ~ 99]");
    EXPECT_EQ(Hint("No. ", 1), "[1 ~ 99]");
    // Two ranges: a line feed after the heading.
    engine_->MergeRange(Lettered('B', 1, 9));
    EXPECT_EQ(Hint("No.", 0), "No.\n[1 ~ 99], [B1 ~ B9]");
    // A heading and list over 63 characters: the list alone.
    engine_->MergeRange(Lettered('C', 100, 90000));
    const std::string list = "[1 ~ 99], [B1 ~ B9], [C100 ~ C90000]";
    EXPECT_EQ(Hint("House numbers on this street", 0), list);  // 29 + 36 = 65
    EXPECT_EQ(Hint("House numbers on this st", 0), "House numbers on this st\n" + list);  // 25 + 36 = 61
    // The out text is cut to its room.
    EXPECT_EQ(Hint("No.", 0, 8), "No.\n[1 ");
}

TEST_F(HouseNumberStepTest, HintListStopsAtItsLimitByFlag) {
    for (char letter = 'A'; letter <= 'Z'; ++letter) engine_->MergeRange(Lettered(letter, 1, 99));
    // Each range is "[A1 ~ A99]" (10) after ", " (2).
    const std::string shortList = Hint(nullptr, 0);
    EXPECT_EQ(shortList.size(), 202u);  // stops once past 192: 17 ranges
    EXPECT_EQ(shortList.substr(shortList.size() - 12), ", [Q1 ~ Q99]");
    const std::string longList = Hint(nullptr, 1);
    EXPECT_EQ(longList.size(), 250u);  // the 22nd would pass 255
    EXPECT_EQ(longList.substr(longList.size() - 12), ", [U1 ~ U99]");
}

// ---- Matching on High Street ----

TEST_F(HouseNumberStepTest, TypedNumbersOnTheWholeStreet) {
    struct Case {
        const char16_t* typed;
        int otherSide;
        int rc;
        int link;  // 0 H0, 1 H1
        int percent;
        int side;
    };
    const Case cases[] = {
        // 1..99 and 2..20 even both hold 12: the narrower range wins.
        {u"12", 0, 0, 0, 54, 1},
        {u"99", 0, 0, 0, 99, 2},
        {u"151", 0, 0, 1, 50, 2},
        {u"150", 0, 0, 1, 50, 1},
        // No such letter: tried again as 12.
        {u"12a", 0, 0, 0, 54, 1},
        {u"12 B", 0, 0, 0, 54, 1},
        // Ends in a digit yet not digits only: no further try.
        {u"1-2", 0, -1, -1, 0, 0},
        {u"ab", 0, -1, -1, 0, 0},
        // Past every end: the nearest number, 199 on H1's first side.
        {u"250", 0, 0, 1, 98, 3},
        {u"250", 1, -2, -1, 0, 0},
        {u"", 0, -1, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8String(c.typed));
        ChooseHighStreet();
        engine_->ResetResultKind();
        ASSERT_EQ(engine_->CollectNumberRanges(), 1);
        EXPECT_EQ(Match(c.typed, c.otherSide), c.rc);
        LinkRef link{};
        std::u16string number;
        uint8_t side = 0;
        ASSERT_EQ(engine_->GetHouseNumberResult(&link, &number, &side), 0);
        if (c.rc != 0) {
            // Nothing changes and the ranges stay for the next try.
            EXPECT_TRUE(LinkRefEqual(link, h0_));
            EXPECT_EQ(engine_->resultPercent(), 50);
            EXPECT_EQ(side, 3);
            EXPECT_TRUE(engine_->HasHouseNumbers());
            continue;
        }
        EXPECT_TRUE(LinkRefEqual(link, c.link == 0 ? h0_ : h1_));
        EXPECT_EQ(engine_->resultPercent(), c.percent);
        EXPECT_EQ(side, c.side);
        EXPECT_EQ(number, c.typed);  // as typed, also when retried shorter
        EXPECT_FALSE(engine_->HasHouseNumbers());
    }
}

TEST_F(HouseNumberStepTest, FirstSideOnlyLinkIgnoresItsSecondSide) {
    // Exact: 12 lies on both sides of H0; the second side (the narrower)
    // is not this link's.
    ChooseHighStreetLink(0, kFirstSide);
    ASSERT_EQ(engine_->CollectNumberRanges(), 1);
    ASSERT_EQ(Match(u"12"), 0);
    EXPECT_EQ(engine_->resultSide(), 2);
    EXPECT_EQ(engine_->resultPercent(), 12);
    // Nearest: 30 is not even and not on 2..20; the link stands only for
    // that side, so the nearest is its end 20, not 30 on the first side.
    ChooseHighStreetLink(0, kSecondSide);
    ASSERT_EQ(engine_->CollectNumberRanges(), 1);
    ASSERT_EQ(Match(u"30"), 0);
    EXPECT_EQ(engine_->resultSide(), 3);
    EXPECT_EQ(engine_->resultPercent(), 90);
}

TEST_F(HouseNumberStepTest, OneLinkSetByTheForm) {
    struct Case {
        const char* name;
        uint16_t side;
        int percent;
        int resultSide;
    };
    // 151 is odd: on H1's first side, and beside 152 on its second.
    const Case cases[] = {
        {"first side", kFirstSide, 50, 2},
        {"second side: nearest", kSecondSide, 52, 3},
        {"both sides", 0, 50, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreetRecord record;
        record.nameId = card_->NameId(u"High Street");
        ASSERT_EQ(engine_->SetStreet(record, WithSide(h1_, c.side), 50), 0);
        engine_->FindHouseNumber();
        ASSERT_TRUE(engine_->HasHouseNumbers());
        ASSERT_EQ(engine_->MatchHouseNumber(u"151", 3), 0);
        LinkRef link{};
        engine_->GetResultPosition(&link);
        EXPECT_TRUE(LinkRefEqual(link, WithSide(h1_, c.side)));
        EXPECT_EQ(engine_->resultPercent(), c.percent);
        EXPECT_EQ(engine_->resultSide(), c.resultSide);
    }
}

// ---- Matching rules on injected ranges ----

TEST_F(HouseNumberStepTest, CandidateChoice) {
    const HouseNumberRange none;
    const LinkRef a = WithSide(h0_, 0), b = WithSide(h1_, 0);
    struct Case {
        const char* name;
        std::vector<LinkRef> links;
        std::vector<LinkNumberBlock> blocks;
        const char16_t* typed;
        int link;
        int percent;
        int side;
    };
    LinkNumberBlock wide5 = Block({{Plain(1, 99, 3), Plain(1, 99, 3)},
                                   {Plain(1, 99, 3), Plain(1, 99, 3)},
                                   {Plain(1, 99, 3), Plain(1, 99, 3)},
                                   {Plain(1, 99, 3), Plain(1, 99, 3)},
                                   {Plain(1, 99, 3), Plain(1, 99, 3)}});
    LinkNumberBlock sixteenthNarrow = Block({{Plain(1, 99, 3), Plain(1, 99, 3)},
                                             {Plain(1, 99, 3), Plain(1, 99, 3)},
                                             {Plain(1, 99, 3), Plain(10, 14, 2)}});
    const Case cases[] = {
        // 12 is an end of 12..99: that exact hit beats the narrower 2..20.
        {"exact end beats narrower", {a}, {Block({{Plain(12, 99, 3), Plain(2, 20, 2)}})}, u"12", 0, 1, 2},
        // Equal widths: the earlier candidate.
        {"earlier on equal width", {a, b}, {Block({{none, Plain(2, 20, 2)}}), Block({{Plain(4, 22, 2), none}})},
         u"12", 0, 54, 1},
        // Odd-only 3..21 is as wide as even 2..20 (10 numbers); all 5..15
        // is wider (11).
        {"narrowest by parity", {a, b}, {Block({{Plain(5, 15, 3), none}}), Block({{none, Plain(3, 21, 1)}})},
         u"13", 1, 54, 1},
        // Only the first 15 candidates are weighed: the narrow 16th is not.
        {"fifteen candidates", {a, b}, {wide5, sixteenthNarrow}, u"12", 0, 12, 2},
        // 4 is not odd: the stage for the other side of the road puts it
        // beside 3.
        {"other side", {a}, {Block({{Plain(1, 9, 1), none}})}, u"4", 0, 33, 3},
        // A one-sided link without its other side: nearest (5) instead.
        {"one-sided alone", {WithSide(h0_, kFirstSide)}, {Block({{Plain(1, 9, 1), none}})}, u"4", 0, 50, 3},
        // The same link for both sides, once each: the other side again.
        {"one-sided pair",
         {WithSide(h0_, kFirstSide), WithSide(h0_, kSecondSide)},
         {Block({{Plain(1, 9, 1), none}}), Block({{Plain(1, 9, 1), none}})},
         u"4",
         0,
         33,
         3},
        // Nearest on a first-side-only link: 9 on its side, not 50 across.
        {"nearest first side only",
         {WithSide(h0_, kFirstSide)},
         {Block({{Plain(1, 9, 3), Plain(50, 60, 3)}})},
         u"48",
         0,
         90,
         3},
        // Nearest over both sides: the smaller distance.
        {"nearest both sides", {a}, {Block({{Plain(1, 9, 3), Plain(50, 60, 3)}})}, u"48", 0, 8, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChooseLinks(c.links, c.blocks);
        ASSERT_EQ(Match(c.typed), 0);
        LinkRef link{};
        uint8_t side = 0;
        engine_->GetHouseNumberResult(&link, nullptr, &side);
        EXPECT_TRUE(LinkRefEqual(link, c.links[static_cast<size_t>(c.link)]));
        EXPECT_EQ(engine_->resultPercent(), c.percent);
        EXPECT_EQ(side, c.side);
    }
}

// ---- The remembered detail ----

TEST_F(HouseNumberStepTest, MatchRecordsTheNumberUnderTheStreet) {
    ChooseHighStreet();
    ASSERT_EQ(engine_->CollectNumberRanges(), 1);
    ASSERT_EQ(Match(u"150"), 0);
    RecentDetails d;
    ASSERT_TRUE(store_->GetSubEntry(0, alton_, StreetKey(u"High Street"), 0, &d));
    EXPECT_EQ(d.detailKind, 1);
    EXPECT_EQ(d.Text(), "150");
    EXPECT_EQ(d.detailValue, -1);
    EXPECT_EQ(d.link, (RecentLink{h1_.column, h1_.row, h1_.word}));
    EXPECT_EQ(d.detailByte1, 50);
    EXPECT_EQ(d.detailByte2, 1);
}

TEST_F(HouseNumberStepTest, RestoreStreetDetail) {
    const int32_t crossRoad = card_->NameId(u"Cross Road");
    const RecentLink atX{h0_.column, h0_.row, h0_.word};
    struct Case {
        const char* name;
        const char16_t* street;
        int detail;  // 0 none, 1 house number, 2 crossing
        int rc;
        const char* child3;
        int percent;
        int side;
    };
    const Case cases[] = {
        {"nothing stored", u"High Street", 0, 3, "", 50, 3},
        {"house number", u"High Street", 1, 4, "12a", 54, 1},
        {"crossing, street with numbers", u"High Street", 2, 5, "Cross Road", 90, 3},
        {"crossing, street without", u"Mill Lane", 2, 6, "Cross Road", 90, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view_->SetChildText(3, u"", 0, nullptr);
        store_->Reset();
        store_->TouchPlace(0, 0, alton_);
        engine_->ChooseStreet(card_->NameId(c.street), {card_->Link(c.street, 0)}, 2, {0});
        const RecentItemKey key = StreetKey(c.street);
        if (c.detail == 1) {
            ASSERT_TRUE(store_->AddSubEntry(0, key, 1, "12a", -1, atX, 54, 1));
        } else if (c.detail == 2) {
            ASSERT_TRUE(store_->AddSubEntry(0, key, 2, "", crossRoad, atX, 90, 3));
        }
        engine_->ResetResultKind();
        EXPECT_EQ(engine_->RestoreStreetDetail(), c.rc);
        EXPECT_EQ(Child3(), c.child3);
        EXPECT_EQ(engine_->resultPercent(), c.percent);
        EXPECT_EQ(engine_->resultSide(), c.side);
        if (c.detail != 0) {
            LinkRef link{};
            engine_->GetResultPosition(&link);
            EXPECT_TRUE(LinkRefEqual(link, h0_));
        }
    }
}

TEST_F(HouseNumberStepTest, RestoreAfterAMatchGivesTheNumberBack) {
    ChooseHighStreet();
    engine_->FindHouseNumber();
    ASSERT_EQ(engine_->MatchHouseNumber(u"12", 2), 0);  // the page's call
    engine_->ChooseStreet(card_->NameId(u"High Street"), {h0_, h1_}, 2, {0, 1});
    engine_->ResetResultKind();
    EXPECT_EQ(engine_->RestoreStreetDetail(), 4);
    EXPECT_EQ(Child3(), "12");
    EXPECT_EQ(engine_->resultPercent(), 54);
    EXPECT_EQ(engine_->resultSide(), 1);
    // The ranges were gathered again for the keyboard.
    EXPECT_TRUE(engine_->HasHouseNumbers());
}

TEST_F(HouseNumberStepTest, ThroughTheCityAndStreetChoice) {
    // As the form goes: the city from its list, the street from the
    // recent rows of the street page, then the house-number keyboard.
    engine_->GetCityList()->SetRow(0, 0, alton_);
    ASSERT_EQ(engine_->SelectCity(0, u"Alton", 5), 0);
    RecentItemKey key = StreetKey(u"High Street");
    ASSERT_TRUE(store_->AddItem(engine_->cityKind(), engine_->cityId(), key));
    engine_->ListStreetsStart();
    ASSERT_GE(engine_->SelectStreet(0), 0);
    ASSERT_EQ(engine_->street().nameId, key.itemId);
    HouseNumberSearch* page = engine_.get();
    page->FindHouseNumber();
    EXPECT_TRUE(page->AllNumbersExact());
    char hint[256] = {};
    page->FormatNumberRanges("No. ", hint, sizeof hint);
    EXPECT_STREQ(hint, "No. [1 ~ 199]");
    ASSERT_EQ(page->MatchHouseNumber(u"150", 3), 0);
    LinkRef link{};
    engine_->GetResultPosition(&link);
    EXPECT_EQ(link.index(), h1_.index());
    EXPECT_EQ(engine_->resultPercent(), 50);
    EXPECT_EQ(engine_->resultSide(), 1);
    // The form shows the street again later: the number comes back.
    engine_->ResetResultKind();
    EXPECT_EQ(engine_->RestoreStreetDetail(), 4);
    EXPECT_EQ(Child3(), "150");
    EXPECT_EQ(engine_->resultSide(), 1);
}

TEST_F(HouseNumberStepTest, PageClosingFreesTheRangesAndKeepsTheView) {
    ChooseHighStreet();
    HouseNumberSearch* page = engine_.get();
    page->FindHouseNumber();
    page->AttachView(nullptr);
    EXPECT_EQ(engine_->viewCount(), 1);
    char hint[256] = {};
    EXPECT_EQ(page->FormatNumberRanges("No. ", hint, sizeof hint), 13u);
    EXPECT_STREQ(hint, "No. [1 ~ 199]");
    page->DetachView(nullptr);
    EXPECT_EQ(engine_->viewCount(), 1);
    EXPECT_FALSE(engine_->HasHouseNumbers());
}

}  // namespace nav::search::house_number_test
