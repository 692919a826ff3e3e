// The crossing step on the address card: which streets cross the chosen
// street inside the city, at which node, the short, full and filtered
// lists, the chosen crossing as the result and its recent-search detail.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "nav/search/area_table.h"
#include "nav/test/address_card.h"

namespace nav::search::engine_test {
namespace {

using test::AddressCard;

// Reaches the street and city state the earlier steps would leave, so the
// crossings can be asked of any street links.
class CrossingEngine final : public SearchEngine {
public:
    using SearchEngine::SearchEngine;

    void UseCity(uint8_t kind, int32_t id) {
        region_ = 0;
        cityKind_ = kind;
        cityId_ = id;
        cityPartChosen_ = false;
        areaList_.clear();
    }
    void UseStreet(int32_t nameId, const std::vector<LinkRef>& links) {
        street_ = StreetRecord{};
        street_.nameId = nameId;
        street_.SetSecondName(u"North End");
        streetLinks_ = links;
    }
    // The street as the store holds it under the city, as the street step
    // leaves it.
    void RememberStreet() {
        if (!store_) return;
        store_->TouchPlace(cityKind_, 0, cityId_);
        RecordStreet();
    }
};

class CrossingStepTest : public AddressEngineTest<CrossingEngine> {
protected:
    void SetUp() override {
        AddressEngineTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeOnAddressCard());
        view_ = AttachPlainView(*engine_, {kResultList, kResultList});
    }

    // The street's links (street table order) with both side bits, as the
    // street step hands them on.
    std::vector<LinkRef> Links(std::u16string_view street, std::initializer_list<int> ks) const {
        std::vector<LinkRef> out;
        for (int k : ks) {
            LinkRef l = card_->Link(street, k);
            EXPECT_NE(l.word, 0xFFFF) << k;
            l.word = static_cast<uint16_t>(l.word | kDirMask);
            out.push_back(l);
        }
        return out;
    }
    int32_t CityId(std::u16string_view name) const { return name.empty() ? -1 : card_->City(name); }
    // City (empty: any), street and its links; then the search.
    void Find(std::u16string_view city, std::u16string_view street, const std::vector<LinkRef>& links) {
        engine_->UseCity(0, CityId(city));
        engine_->UseStreet(card_->NameId(street), links);
        engine_->FindCrossings();
    }

    std::vector<std::string> Rows(int child) const {
        std::vector<std::string> out;
        for (int32_t r = 0; r < view_->GetRowCount(child); ++r) {
            out.push_back(Utf16ToUtf8String(view_->Row(child, r)->textString()));
        }
        return out;
    }
    // The row's marked positions as a string of '^' and '.'.
    std::string Marks(int child, int row) const {
        const ListItem* item = view_->Row(child, row);
        std::string out;
        for (size_t i = 0; i < item->textString().size(); ++i) {
            out += item->highlight.Test(static_cast<uint32_t>(i)) ? '^' : '.';
        }
        return out;
    }
    void ExpectResult(const LinkRef& link, int percent, std::u16string_view name) {
        LinkRef out{};
        engine_->GetResultPosition(&out);
        EXPECT_TRUE(LinkRefEqual(out, link));
        EXPECT_EQ(engine_->resultPercent(), percent);
        EXPECT_EQ(engine_->resultSide(), 3);
        LinkRef crossing{};
        std::u16string text;
        ASSERT_EQ(engine_->GetCrossingResult(&crossing, &text), 0);
        EXPECT_TRUE(LinkRefEqual(crossing, link));
        EXPECT_EQ(text, name);
    }
};

// At X the links of High Street meet both links of Cross Road; the second
// of them also carries the road number A1 (a class-2 name), the first a
// number label whose word reads as Far Lane's name id, which is no
// crossing. Cross Road is one crossing, at the end node of the first High
// Street link.
TEST_F(CrossingStepTest, FourArmJunctionGivesCrossRoadOnce) {
    const std::vector<LinkRef> high = Links(u"High Street", {0, 1});
    Find(u"Alton", u"High Street", high);
    ASSERT_EQ(engine_->crossingCount(), 1);
    engine_->ShowCrossings();
    EXPECT_EQ(Rows(0), (std::vector<std::string>{"Cross Road"}));
    ASSERT_EQ(engine_->SelectCrossing(0), 0);
    ExpectResult(high[0], 90, u"Cross Road");
    EXPECT_EQ(engine_->street().secondNameLength, 0);
}

// Which node, and which of the street's links, a crossing takes: the
// first one found, also when the other street is met again.
TEST_F(CrossingStepTest, CrossingTakesTheFirstNodeFound) {
    struct Case {
        const char* what;
        std::vector<int> links;
        int link;
        int percent;
    };
    const std::vector<Case> cases = {
        {"end node of C0, met again at the start of C1", {0, 1}, 0, 90},
        {"start node of C1", {1}, 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<LinkRef> links;
        for (int k : c.links) links.push_back(Links(u"Cross Road", {k})[0]);
        Find(u"", u"Cross Road", links);
        ASSERT_EQ(engine_->crossingCount(), 1);
        engine_->ListCrossings(nullptr, 0);
        EXPECT_EQ(Rows(1), (std::vector<std::string>{"High Street"}));
        ASSERT_EQ(engine_->SelectCrossing(0), 0);
        ExpectResult(Links(u"Cross Road", {c.link})[0], c.percent, u"High Street");
    }
}

// Far Lane meets Long Road at Z, in Old Town (Berwick).
TEST_F(CrossingStepTest, CrossingStreetMustLieInTheCity) {
    struct Case {
        std::u16string_view city;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {u"Alton", {}},
        {u"Berwick", {"Far Lane"}},
        {u"", {"Far Lane"}},
    };
    const std::vector<LinkRef> longRoad = Links(u"Long Road", {0, 1});
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8String(std::u16string(c.city)));
        view_->ClearList(1);
        Find(c.city, u"Long Road", longRoad);
        EXPECT_EQ(engine_->crossingCount(), static_cast<int>(c.rows.size()));
        engine_->ListCrossings(nullptr, 0);
        EXPECT_EQ(Rows(1), c.rows);
        if (c.rows.empty()) continue;
        ASSERT_EQ(engine_->SelectCrossing(0), 0);
        ExpectResult(longRoad[1], 90, u"Far Lane");
    }
}

// Only dead ends: nothing is listed and nothing can be chosen; rows
// outside the list written answer -1.
TEST_F(CrossingStepTest, DeadEndStreetHasNoCrossing) {
    Find(u"", u"High Street", Links(u"High Street", {0}));
    engine_->ShowCrossings();
    ASSERT_EQ(Rows(0).size(), 1u);
    for (int row : {-1, 1, 2, 70}) EXPECT_EQ(engine_->SelectCrossing(row), -1) << row;

    for (const char16_t* street : {u"Border Way", u"Mill Lane"}) {
        SCOPED_TRACE(Utf16ToUtf8String(street));
        const std::vector<LinkRef> links = std::u16string_view(street) == u"Mill Lane"
                                               ? Links(street, {0, 1})
                                               : Links(street, {0});
        Find(u"", street, links);
        EXPECT_EQ(engine_->crossingCount(), 0);
        engine_->ListCrossings(nullptr, 0);
        EXPECT_TRUE(Rows(1).empty());
        for (int row : {-1, 0, 1}) EXPECT_EQ(engine_->SelectCrossing(row), -1) << row;
        EXPECT_EQ(engine_->GetCrossingResult(nullptr, nullptr), -1);
    }
}

// A street of links at X and Z has two crossings, sorted by street index
// whatever the order found, each with its own link; the typed text keeps
// the matching streets and marks its letters, and a filtered row chooses
// its own crossing.
TEST_F(CrossingStepTest, TypedTextFiltersAndMarksCrossings) {
    const LinkRef l1 = Links(u"Long Road", {1})[0];
    const LinkRef h1 = Links(u"High Street", {1})[0];
    Find(u"", u"Mill Lane", {l1, h1});
    ASSERT_EQ(engine_->crossingCount(), 3);
    engine_->ListCrossings(nullptr, 0);
    EXPECT_EQ(Rows(1), (std::vector<std::string>{"Cross Road", "Far Lane", "High Street"}));

    struct Case {
        const char16_t* typed;
        std::vector<std::string> rows;
        std::string marks;  // of the first row
    };
    const std::vector<Case> cases = {
        {u"cro", {"Cross Road"}, "^^^......."},
        {u"ROAD", {"Cross Road"}, "......^^^^"},
        {u"l", {"Far Lane"}, "....^..."},
        {u"st", {"High Street"}, ".....^^...."},
        {u"mill", {}, ""},
        {u"long", {}, ""},
        {u"--", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8String(c.typed));
        const int n = static_cast<int>(std::u16string_view(c.typed).size());
        engine_->ListCrossings(c.typed, n);
        EXPECT_EQ(Rows(1), c.rows);
        if (!c.rows.empty()) {
            EXPECT_EQ(Marks(1, 0), c.marks);
        }
        engine_->MatchCrossingInput(false, c.typed, n);
        std::vector<std::string> two = c.rows;
        if (two.size() > 2) two.resize(2);
        EXPECT_EQ(Rows(0), two);
    }

    engine_->MatchCrossingInput(false, u"far", 3);
    ASSERT_EQ(Rows(0), (std::vector<std::string>{"Far Lane"}));
    EXPECT_EQ(engine_->SelectCrossing(1), -1);
    ASSERT_EQ(engine_->SelectCrossing(0), 0);
    ExpectResult(l1, 90, u"Far Lane");

    engine_->MatchCrossingInput(false, u"", 0);
    EXPECT_EQ(Rows(0), (std::vector<std::string>{"Cross Road", "Far Lane"}));
    ASSERT_EQ(engine_->SelectCrossing(0), 0);
    ExpectResult(h1, 10, u"Cross Road");
}

// The store keeps the crossing under the street: kind 2, no text, the
// cross street's name id, the link, the node and side 3.
TEST_F(CrossingStepTest, ChosenCrossingIsStoredUnderTheStreet) {
    const std::vector<LinkRef> cross = Links(u"Cross Road", {0, 1});
    Find(u"Alton", u"Cross Road", cross);
    engine_->RememberStreet();
    engine_->ShowCrossings();
    ASSERT_EQ(engine_->SelectCrossing(0), 0);

    RecentItemKey key;
    key.itemId = card_->NameId(u"Cross Road");
    RecentDetails details;
    ASSERT_TRUE(store_->GetSubEntry(0, card_->City(u"Alton"), key, 0, &details));
    EXPECT_EQ(details.detailKind, 2);
    EXPECT_EQ(details.textLen, 0);
    EXPECT_EQ(details.detailValue, card_->NameId(u"High Street"));
    EXPECT_EQ(details.link, (RecentLink{cross[0].column, cross[0].row, cross[0].word}));
    EXPECT_EQ(details.detailByte1, 90);
    EXPECT_EQ(details.detailByte2, 3);

    engine_->FreeCrossings();
    EXPECT_EQ(engine_->GetCrossingResult(nullptr, nullptr), -1);
    EXPECT_EQ(engine_->crossingCount(), 0);
}

// A chosen part of the city stays the only area: Cross Road lies in North
// End, so from South End's High Street link it is no crossing.
TEST_F(CrossingStepTest, ChosenCityPartBoundsTheCrossings) {
    struct Case {
        int32_t part;
        int crossings;
    };
    for (const Case& c : {Case{test::kAddrSouthEnd, 0}, Case{test::kAddrNorthEnd, 1}}) {
        SCOPED_TRACE(c.part);
        engine_->UseCity(0, card_->City(u"Alton"));
        engine_->ShowCityParts();
        int row = -1;
        for (size_t k = 0; k < engine_->areaList().size(); ++k) {
            uint32_t place = 0;
            uint8_t kind = 0;
            if (card_->areas.GetPlaces(engine_->areaList()[k], &place, &kind, 1) == 1 &&
                static_cast<int32_t>(place) == c.part) {
                row = static_cast<int>(k);
            }
        }
        ASSERT_GE(row, 0);
        ASSERT_EQ(engine_->SelectCityPart(row), 0);
        engine_->UseStreet(card_->NameId(u"High Street"), Links(u"High Street", {1}));
        engine_->FindCrossings();
        EXPECT_EQ(engine_->crossingCount(), c.crossings);
        // Opening the page again asks the same part.
        engine_->FreeCrossings();
        engine_->FindCrossings();
        EXPECT_EQ(engine_->crossingCount(), c.crossings);
    }
}

}  // namespace
}  // namespace nav::search::engine_test
