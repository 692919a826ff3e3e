// The street detail lists and the result places on the address card: the
// districts (or postcode areas) that tell same-named streets apart, the
// top places a street runs through, and the places in which a house number
// or crossing of the street lies.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine_fixture.h"
#include "nav/test/address_card.h"

namespace nav::search::engine_test {
namespace {

using test::AddressCard;
using test::AddressCardOptions;

// Reaches the city, street and result state the earlier steps leave, so
// that the detail lists can be asked of any street links.
class CitiesEngine final : public SearchEngine {
public:
    using SearchEngine::SearchEngine;

    void UseCity(int32_t id, std::vector<uint32_t> areas) {
        region_ = 0;
        cityKind_ = 0;
        cityId_ = id;
        areaList_ = std::move(areas);
    }
    // The street with its chosen links; bits are the links' ordinals in
    // the street table (the k-th set bit pairs with the k-th link).
    void UseStreet(int32_t nameId, std::u16string_view name, uint32_t linkCount, std::initializer_list<uint32_t> bits,
                   std::vector<LinkRef> links) {
        street_ = StreetRecord{};
        street_.nameId = nameId;
        const size_t n = std::min(name.size(), static_cast<size_t>(StreetRecord::kMaxText));
        std::copy_n(name.begin(), n, street_.name);
        street_.nameLength = static_cast<uint8_t>(n);
        streetLinks_ = std::move(links);
        streetBits_.SetRange(0, linkCount - 1);
        streetBits_.ClearAll();
        for (uint32_t j : bits) streetBits_.Set(j);
    }
    void UseResult(const LinkRef& link, uint8_t percent) {
        result_ = link;
        resultPercent_ = percent;
        resultSide_ = 3;
    }
    void UseTypedNumber(std::u16string number) {
        typedNumber_ = std::move(number);
        chosenCrossing_ = -1;
        crossStreetNameId_ = -1;
    }
    void UseCrossing(int32_t crossNameId) {
        typedNumber_.clear();
        chosenCrossing_ = 0;
        crossStreetNameId_ = crossNameId;
    }

    size_t cityRowCount() const { return streetCityRows_.size(); }
    const LinkGroup& CityRow(int row) const {
        return streetCities_.at(static_cast<size_t>(streetCityRows_.at(static_cast<size_t>(row))));
    }
    size_t partCount() const { return streetParts_.size(); }
    size_t placeCount() const { return resultPlaces_.size(); }
};

class StreetCitiesTest : public AddressEngineTest<CitiesEngine> {
protected:
    void Make(uint16_t country) {
        AddressCardOptions options;
        options.country = country;
        // A detail list's view: child 0 the title, child 1 the rows.
        ASSERT_NO_FATAL_FAILURE(MakeOnAddressCard(options));
        view_ = AttachPlainView(*engine_, {kResultLabel, kResultList});
        // Alton: the city of the North End and South End areas.
        alton_ = card_->City(u"Alton");
        ASSERT_GE(alton_, 0);
        engine_->UseCity(alton_, {0, 1});
        store_->TouchPlace(0, 0, alton_);
    }

    LinkRef Link(std::u16string_view street, int k, uint16_t sides) const {
        LinkRef l = card_->Link(street, k);
        EXPECT_NE(l.word, 0xFFFF) << k;
        l.word = static_cast<uint16_t>(l.index() | sides);
        return l;
    }
    void UseStreet(std::u16string_view street, uint32_t linkCount, std::initializer_list<uint32_t> bits,
                   std::vector<LinkRef> links) {
        engine_->UseStreet(card_->NameId(street), street, linkCount, bits, std::move(links));
    }

    // Alton's High Street chosen whole (H0 and H1, both sides) and recorded
    // under Alton: its two links.
    std::pair<LinkRef, LinkRef> UseHighStreet() {
        const LinkRef h0 = Link(u"High Street", 0, kDirMask);
        const LinkRef h1 = Link(u"High Street", 1, kDirMask);
        UseStreet(u"High Street", 2, {0, 1}, {h0, h1});
        store_->AddItem(0, alton_, RecentItemKey{card_->NameId(u"High Street"), 0, 0, 0});
        return {h0, h1};
    }

    std::vector<std::u16string> Rows() const {
        std::vector<std::u16string> out;
        for (int32_t r = 0; r < view_->GetRowCount(1); ++r) out.push_back(view_->Row(1, r)->textString());
        return out;
    }
    std::u16string Title() const {
        const char16_t* t = view_->GetChildText(0, 0);
        return t ? std::u16string(t, static_cast<size_t>(view_->GetChildTextLength(0, 0))) : std::u16string();
    }
    static void ExpectLinks(const std::vector<LinkRef>& got, const std::vector<LinkRef>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_TRUE(LinkRefEqual(got[i], want[i]))
                << i << ": " << got[i].column << "/" << got[i].row << "/" << std::hex << got[i].word;
        }
    }
    // A row's group: its area (type and id) and its links.
    void ExpectCityRow(int row, uint8_t areaType, int32_t areaId, const std::vector<LinkRef>& links) const {
        SCOPED_TRACE(row);
        EXPECT_EQ(engine_->CityRow(row).areaType, areaType);
        EXPECT_EQ(engine_->CityRow(row).areaId, areaId);
        ExpectLinks(engine_->CityRow(row).links, links);
    }
    void ExpectResult(const LinkRef& link, int percent) const {
        LinkRef out{};
        engine_->GetResultPosition(&out);
        EXPECT_TRUE(LinkRefEqual(out, link)) << std::hex << out.word << " " << link.word;
        EXPECT_EQ(engine_->resultPercent(), percent);
        EXPECT_EQ(engine_->resultSide(), 3);
    }

    int32_t alton_ = -1;
};

constexpr uint16_t kBoth = kDirMask;
constexpr uint16_t kFirst = 0x4000;
constexpr uint16_t kSecond = 0x8000;

// Countries whose rule groups the links by the district on their side
// (36 and every other code share one rule, so does a map without codes;
// 826 takes districts that qualify): rows sorted by text, however the
// groups arose, and the chosen row narrows the street.
TEST_F(StreetCitiesTest, DistrictsGroupTheStreetAndTheRowNarrowsIt) {
    for (uint16_t country : {36, 276, 0xFFFF, 826}) {
        SCOPED_TRACE(country);
        Make(country);
        // South End's link first, as a city listing that area first
        // gives them.
        const LinkRef m0 = Link(u"Mill Lane", 0, kBoth);
        const LinkRef m1 = Link(u"Mill Lane", 1, kBoth);
        UseStreet(u"Mill Lane", 2, {0, 1}, {m1, m0});
        engine_->ShowStreetCities();

        EXPECT_EQ(Title(), u"Mill Lane");
        EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"North End", u"South End"}));
        ASSERT_EQ(engine_->cityRowCount(), 2u);
        ExpectCityRow(0, 0, test::kAddrNorthEnd, {m0});
        ExpectCityRow(1, 0, test::kAddrSouthEnd, {m1});

        ASSERT_EQ(engine_->SelectStreetCity(0, u"North End", 9), 0);
        std::u16string text;
        ASSERT_EQ(engine_->GetStreetText(&text), 0);
        EXPECT_EQ(text, u"Mill Lane(North End)");
        EXPECT_EQ(engine_->street().partFlag, 1);
        EXPECT_EQ(engine_->street().areaType, 0);
        EXPECT_EQ(engine_->street().areaId, test::kAddrNorthEnd);
        ExpectLinks(engine_->streetLinks(), {m0});
        ExpectResult(m0, 50);
        // The choice is remembered under the city with its district.
        RecentItemKey key;
        ASSERT_TRUE(store_->GetEntry(0, alton_, 0, &key));
        EXPECT_EQ(key.itemId, card_->NameId(u"Mill Lane"));
        EXPECT_EQ(key.itemByte1, 1);
        EXPECT_EQ(key.itemValue, test::kAddrNorthEnd);
        // The groups went with the choice.
        EXPECT_EQ(engine_->cityRowCount(), 0u);
        EXPECT_EQ(engine_->SelectStreetCity(0, u"North End", 9), -1);
    }
}

// A link with the street on both sides, between two districts, lies in
// both groups with the side each district is on; picking either keeps the
// link's bit although its sides now differ from the street link's.
TEST_F(StreetCitiesTest, BothSidedLinkLiesInBothGroupsWithItsOwnSides) {
    Make(36);
    UseStreet(u"Border Way", 1, {0}, {Link(u"Border Way", 0, kBoth)});
    engine_->ShowStreetCities();
    EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"North End", u"South End"}));
    ASSERT_EQ(engine_->cityRowCount(), 2u);
    ExpectLinks(engine_->CityRow(0).links, {Link(u"Border Way", 0, kFirst)});
    ExpectLinks(engine_->CityRow(1).links, {Link(u"Border Way", 0, kSecond)});

    ASSERT_EQ(engine_->SelectStreetCity(1, u"South End", 9), 0);
    ExpectLinks(engine_->streetLinks(), {Link(u"Border Way", 0, kSecond)});
    EXPECT_TRUE(engine_->streetBits().Test(0));
    ExpectResult(Link(u"Border Way", 0, kSecond), 50);
    EXPECT_EQ(engine_->street().areaId, test::kAddrSouthEnd);
}

// Rows outside the list, or asked for after the list was freed, are
// refused and change nothing.
TEST_F(StreetCitiesTest, RowsOutsideTheListAreRefused) {
    Make(36);
    const LinkRef b0 = Link(u"Border Way", 0, kBoth);
    UseStreet(u"Border Way", 1, {0}, {b0});
    engine_->ShowStreetCities();
    for (int row : {-1, 2, 70}) EXPECT_EQ(engine_->SelectStreetCity(row, u"x", 1), -1) << row;
    ExpectLinks(engine_->streetLinks(), {b0});
    EXPECT_EQ(engine_->street().partFlag, 0);
    engine_->FreeStreetCities();
    EXPECT_EQ(engine_->SelectStreetCity(0, u"x", 1), -1);

    engine_->ShowStreetParts();
    for (int row : {-1, 1}) EXPECT_EQ(engine_->SelectStreetPart(row), -1) << row;
    engine_->FreeStreetParts();
    EXPECT_EQ(engine_->SelectStreetPart(0), -1);
    ExpectLinks(engine_->streetLinks(), {b0});
}

// 840: a link goes to the place of its entry with the sides of its own
// that have a place there; the row's area is of the third type.
TEST_F(StreetCitiesTest, UnitedStatesRuleKeepsTheLinksOwnSides) {
    Make(840);
    UseStreet(u"Border Way", 1, {0}, {Link(u"Border Way", 0, kSecond)});
    engine_->ShowStreetCities();
    EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"North End"}));
    ASSERT_EQ(engine_->cityRowCount(), 1u);
    ExpectCityRow(0, 2, test::kAddrNorthEnd, {Link(u"Border Way", 0, kSecond)});
}

// 826: a link whose place does not qualify goes to the postcode area on
// its side, and the row shows the code. Water Lane's first link lies in
// Berwick itself (a municipality divided into districts), its second in
// the district Old Town.
TEST_F(StreetCitiesTest, UnitedKingdomLinkOfAPlainPlaceGoesToItsPostcode) {
    Make(826);
    const int32_t berwick = card_->City(u"Berwick");
    engine_->UseCity(berwick, {2});
    store_->TouchPlace(0, 0, berwick);
    const LinkRef w0 = Link(u"Water Lane", 0, kBoth), w1 = Link(u"Water Lane", 1, kBoth);
    UseStreet(u"Water Lane", 2, {0, 1}, {w0, w1});

    engine_->ShowStreetCities();
    EXPECT_EQ(Title(), u"Water Lane");
    EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"BW2 3CC", u"Old Town"}));
    ASSERT_EQ(engine_->cityRowCount(), 2u);
    EXPECT_EQ(engine_->CityRow(0).place, -1);
    ExpectCityRow(0, 1, card_->Postcode(u"BW2 3CC"), {w0});
    ExpectCityRow(1, 0, test::kAddrOldTown, {w1});

    ASSERT_EQ(engine_->SelectStreetCity(0, u"BW2 3CC", 7), 0);
    EXPECT_EQ(engine_->street().areaType, 1);
    EXPECT_EQ(engine_->street().areaId, card_->Postcode(u"BW2 3CC"));
    std::u16string text;
    ASSERT_EQ(engine_->GetStreetText(&text), 0);
    EXPECT_EQ(text, u"Water Lane(BW2 3CC)");
    ExpectLinks(engine_->streetLinks(), {w0});
    ExpectResult(w0, 50);
    EXPECT_TRUE(engine_->streetBits().Test(0));
    EXPECT_FALSE(engine_->streetBits().Test(1));
    RecentItemKey key;
    ASSERT_TRUE(store_->GetEntry(0, berwick, 0, &key));
    EXPECT_EQ(key.itemByte1, 1);
    EXPECT_EQ(key.itemByte2, 1);
    EXPECT_EQ(key.itemValue, card_->Postcode(u"BW2 3CC"));
}

// The top places a street runs through, in name-table order whatever the
// order of its links; the part narrows links and bits and is not stored.
TEST_F(StreetCitiesTest, StreetPartsInNameOrderNarrowLinksAndBits) {
    Make(276);
    const LinkRef l0 = Link(u"Long Road", 0, kBoth);
    const LinkRef l1 = Link(u"Long Road", 1, kBoth);
    UseStreet(u"Long Road", 2, {0, 1}, {l1, l0});
    engine_->ShowStreetParts();
    EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"Alton", u"Berwick"}));

    UseStreet(u"Long Road", 2, {0, 1}, {l0, l1});
    engine_->ShowStreetParts();
    EXPECT_EQ(Title(), u"Long Road");
    EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"Alton", u"Berwick"}));
    ASSERT_EQ(engine_->partCount(), 2u);
    ASSERT_EQ(engine_->SelectStreetPart(1), 0);
    ExpectLinks(engine_->streetLinks(), {l1});
    EXPECT_FALSE(engine_->streetBits().Test(0));
    EXPECT_TRUE(engine_->streetBits().Test(1));
    ExpectResult(l1, 50);
    EXPECT_EQ(engine_->street().partFlag, 0);
    EXPECT_EQ(engine_->street().secondNameLength, 0);
    EXPECT_EQ(engine_->partCount(), 0u);
    RecentItemKey key;
    EXPECT_FALSE(store_->GetEntry(0, alton_, 0, &key));
}

// A house number found in South End also exists on the street's link in
// North End: both places are offered, sorted by place, each with its
// parent; the pick moves the result and is remembered with the number.
TEST_F(StreetCitiesTest, HouseNumberInTwoPlaces) {
    Make(276);
    const auto [h0, h1] = UseHighStreet();
    engine_->UseResult(h1, 50);
    engine_->UseTypedNumber(u"12");
    ASSERT_EQ(engine_->CollectResultPlaces(1), 1);
    ASSERT_EQ(engine_->placeCount(), 2u);

    engine_->ShowResultPlaces();
    EXPECT_EQ(Title(), u"High Street");
    EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"North End", u"South End"}));
    EXPECT_EQ(view_->Row(1, 0)->subText, u"Alton");
    EXPECT_EQ(view_->Row(1, 1)->subText, u"Alton");

    // The row text becomes the second name, cut to the record's room.
    const std::u16string longText(200, u'n');
    ASSERT_EQ(engine_->SelectResultPlace(0, longText.data(), static_cast<int>(longText.size())), 0);
    EXPECT_EQ(engine_->street().secondNameLength, StreetRecord::kMaxText);
    LinkRef out{};
    engine_->GetResultPosition(&out);
    EXPECT_TRUE(LinkRefEqual(out, h0));
    EXPECT_NE(engine_->resultPercent(), 50);
    EXPECT_EQ(engine_->resultSide(), 3);
    EXPECT_EQ(engine_->placeCount(), 0u);
    RecentDetails details;
    ASSERT_TRUE(store_->GetSubEntry(0, alton_, RecentItemKey{card_->NameId(u"High Street"), 0, 0, 0}, 0, &details));
    EXPECT_EQ(details.detailKind, 1);
    EXPECT_EQ(details.Text(), "12");
    EXPECT_EQ(details.link, (RecentLink{h0.column, h0.row, h0.word}));
}

// The cross street meets High Street at the node between its North End and
// South End links: the crossing lies in both places, at the end of the one
// link and the start of the other.
TEST_F(StreetCitiesTest, CrossingInTwoPlaces) {
    Make(276);
    const auto [h0, h1] = UseHighStreet();
    engine_->UseResult(h0, 90);
    engine_->UseCrossing(card_->NameId(u"Cross Road"));
    ASSERT_EQ(engine_->CollectResultPlaces(0), 1);
    engine_->ShowResultPlaces();
    EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"North End", u"South End"}));
    ASSERT_EQ(engine_->SelectResultPlace(1, u"South End", 9), 0);
    ExpectResult(h1, 10);
    RecentDetails details;
    ASSERT_TRUE(store_->GetSubEntry(0, alton_, RecentItemKey{card_->NameId(u"High Street"), 0, 0, 0}, 0, &details));
    EXPECT_EQ(details.detailKind, 2);
    EXPECT_EQ(details.detailValue, card_->NameId(u"Cross Road"));
    EXPECT_EQ(details.link, (RecentLink{h1.column, h1.row, h1.word}));
}

// One place only: 0, and the list is gone.
TEST_F(StreetCitiesTest, OnePlaceGivesNoList) {
    Make(276);
    struct Case {
        const char* name;
        bool houseNumber;
    };
    for (const Case& c : {Case{"house number", true}, Case{"crossing", false}}) {
        SCOPED_TRACE(c.name);
        if (c.houseNumber) {
            // 12 lies only on the North End link's ranges.
            const LinkRef h0 = Link(u"High Street", 0, kBoth);
            UseStreet(u"High Street", 2, {0, 1}, {h0, Link(u"High Street", 1, kBoth)});
            engine_->UseResult(h0, 40);
            engine_->UseTypedNumber(u"12");
        } else {
            // Far Lane meets Long Road only in Old Town.
            const LinkRef l1 = Link(u"Long Road", 1, kBoth);
            UseStreet(u"Long Road", 2, {0, 1}, {Link(u"Long Road", 0, kBoth), l1});
            engine_->UseResult(l1, 90);
            engine_->UseCrossing(card_->NameId(u"Far Lane"));
        }
        EXPECT_EQ(engine_->CollectResultPlaces(c.houseNumber ? 1 : 0), 0);
        EXPECT_EQ(engine_->placeCount(), 0u);
        EXPECT_EQ(engine_->SelectResultPlace(0, u"x", 1), -1);
    }
}

}  // namespace
}  // namespace nav::search::engine_test
