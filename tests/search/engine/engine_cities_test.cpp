// The city step on the three-region card: row texts and qualifiers, the
// short list of recent cities, type-ahead and full lists, selecting a city
// or any city by name, rows outside the list, and the parts of a city.
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "nav/search/engine/city_lister.h"

namespace nav::search::engine_test {
namespace {

using Rows_ = std::vector<std::string>;

TEST_F(EngineTest, FullListQualifiesSameNamedCities) {
    Make();
    struct Case {
        const char16_t* typed;
        Rows_ rows;
    };
    const Case cases[] = {
        // 124 and 840: the parent's abbreviation; else the parent's name.
        {u"Paris", {"Paris| (AB)", "Paris| (TX)", "Paris| (Harris County)"}},
        {u"pa", {"Paris| (AB)", "Paris| (TX)", "Paris| (Harris County)"}},
        {u"Austin", {"Austin| (TX)"}},
        {u"Berg", {"Bergdorf| (Txuri)"}},
        // The parent's name is the city's: no qualifier.
        {u"Txu", {"Txuri"}},
        // A class-3 name: the place's own name in square brackets.
        {u"Alt", {"Altstadt| [Neustadt]"}},
        {u"Zurich", {}},
        // No search letters: nothing is searched.
        {u"-- ", {}},
    };
    for (const Case& c : cases) {
        const int len = static_cast<int>(std::u16string_view(c.typed).size());
        engine_->ListCitiesMatching(c.typed, len);
        EXPECT_EQ(Rows(1), c.rows) << Utf16ToUtf8String(c.typed);
    }
    engine_->ListCitiesMatching(u"Paris", 5);
    // The typed letters are marked.
    EXPECT_TRUE(view_->Row(1, 0)->highlight.Test(0));
    EXPECT_TRUE(view_->Row(1, 0)->highlight.Test(4));
    uint8_t kind = 9;
    int32_t id = 0;
    EXPECT_EQ(engine_->GetCityList()->GetRow(2, &kind, &id), 0);
    EXPECT_EQ(id, kCityParisHarris);
    EXPECT_EQ(engine_->GetCityList()->GetRow(3, &kind, &id), -1);
}

// A second area of the same class-3 name and qualifier adds nothing.
TEST_F(EngineTest, SameClass3NameAndQualifierIsListedOnce) {
    cardbuilder::AreaTableSpec areas = FixtureAreas(0);
    cardbuilder::AreaEntrySpec again;
    again.text = TextOf(u"Altstadt");
    again.reference = 7;
    areas.entries.push_back(again);
    areas.placeWords.push_back(kNeustadt);
    areas.regionLists[2].insert(areas.regionLists[2].begin() + 1, 7);
    areas.tries[2].push_back(Listed(u"Altstadt", 7));
    areas.tries[3].push_back(Listed(u"Altstadt", 7));
    card_ = std::make_unique<EngineCard>(0, FixturePlaces(), areas);
    ASSERT_EQ(card_->Open(), 0);
    MakeEngine();
    engine_->ListCitiesMatching(u"Alt", 3);
    EXPECT_EQ(Rows(1), (Rows_{"Altstadt| [Neustadt]"}));
    engine_->SetRegion(2);
    engine_->ListCities();
    EXPECT_EQ(Rows(0), (Rows_{"Altstadt| [Neustadt]", "Bergdorf| (Txuri)"}));
}

TEST_F(EngineTest, TypeAheadGivesTwoRowsOfTheRegion) {
    Make();
    engine_->MatchCityInput(false, u"Pa", 2);
    EXPECT_EQ(Rows(0), (Rows_{"Paris| (AB)", "Paris| (TX)"}));
    engine_->SetRegion(1);
    engine_->MatchCityInput(false, u"Pa", 2);
    EXPECT_EQ(Rows(0), (Rows_{"Paris| (TX)", "Paris| (Harris County)"}));
    engine_->MatchCityInput(false, u"..", 2);
    EXPECT_EQ(Rows(0), Rows_{});
    // With the list-first flag an empty text lists the first cities.
    engine_->MatchCityInput(true, nullptr, 0);
    EXPECT_EQ(Rows(0), (Rows_{"Austin| (TX)", "Paris| (TX)"}));
}

TEST_F(EngineTest, TwoRecentCitiesFillTheShortList) {
    Make();
    card_->store.TouchPlace(0, 0, kCityParisTx);
    card_->store.TouchPlace(0, 0, kCityBergdorf);  // another region
    card_->store.TouchPlace(0, 0, kCityAustin);
    engine_->SetRegion(1);
    engine_->ListCities();
    EXPECT_EQ(Rows(0), (Rows_{"Austin| (TX)", "Paris| (TX)"}));
    // In the colours of recent entries.
    EXPECT_EQ(view_->Row(0, 0)->painterWords[1], static_cast<int32_t>(kColours[1]));
    EXPECT_EQ(view_->Row(0, 0)->painterWords[3], static_cast<int32_t>(kColours[1]));
    // The rows lead to the cities.
    EXPECT_EQ(engine_->SelectCity(1, u"Paris (TX)", 10), 0);
    uint8_t kind = 9;
    int32_t id = -1;
    EXPECT_EQ(engine_->GetSelectedCity(&kind, &id), 0);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(id, kCityParisTx);
    EXPECT_EQ(engine_->cityText(), u"Paris (TX)");

    // Without a region all three, then the first cities of the map.
    engine_->SetRegion(255);
    engine_->ListCitiesMatching(nullptr, 0);
    EXPECT_EQ(Rows(1), (Rows_{"Paris| (TX)", "Austin| (TX)", "Bergdorf| (Txuri)", "Paris| (AB)", "Austin| (TX)",
                              "Paris| (TX)", "Paris| (Harris County)", "Altstadt| [Neustadt]", "Bergdorf| (Txuri)",
                              "Txuri"}));
}

TEST_F(EngineTest, ShortListWithoutRecentCitiesTakesTheRegionsFirst) {
    Make();
    engine_->SetRegion(2);
    engine_->ListCities();
    EXPECT_EQ(Rows(0), (Rows_{"Altstadt| [Neustadt]", "Bergdorf| (Txuri)"}));
    EXPECT_EQ(view_->Row(0, 0)->painterWords[1], static_cast<int32_t>(kColours[0]));
}

TEST_F(EngineTest, SelectingACityWithoutRegionBringsItsRegion) {
    Make();
    engine_->SetRegion(255);
    engine_->ListCitiesMatching(u"Berg", 4);
    ASSERT_EQ(engine_->SelectCity(0, u"Bergdorf", 8), 0);
    EXPECT_EQ(engine_->region(), 0x82);
    EXPECT_EQ(engine_->GetRegion(), 255);
    EXPECT_EQ(card_->store.Place(0, 0).placeId, kCityBergdorf);
}

TEST_F(EngineTest, RowsOutsideTheCityListSelectNothing) {
    Make();
    engine_->MatchCityInput(false, u"Pa", 2);
    card_->store.Save();
    for (int row : {-1, 2, 69, 70, 71, 1000}) {
        EXPECT_EQ(engine_->SelectCity(row, u"x", 1), -1) << row;
        EXPECT_EQ(engine_->GetCityList()->GetRow(row, nullptr, nullptr), -1) << row;
    }
    EXPECT_FALSE(card_->store.IsChanged());
    EXPECT_EQ(engine_->cityId(), -1);
}

TEST_F(EngineTest, CityByNameIsAnyCity) {
    Make();
    EXPECT_EQ(engine_->SelectCityByName(u"Springfield", 11), 0);
    uint8_t kind = 9;
    int32_t id = 0;
    EXPECT_EQ(engine_->GetSelectedCity(&kind, &id), -1);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(engine_->cityText(), u"Springfield");
    uint8_t placeKind = 0, flag = 0;
    int32_t placeId = 0;
    ASSERT_TRUE(card_->store.GetPlace(0, &placeKind, &flag, &placeId));
    EXPECT_NE(flag, 0);
    EXPECT_EQ(placeId, -1);
    // The any-city entry heads the recent cities (text 181; no text table
    // here, so empty) unless the caller skips it.
    CityLister::RecentCity recent;
    EXPECT_EQ(engine_->GetCityList()->GetRecentCity(false, 0, true, 0, 0, &recent), 0);
    EXPECT_EQ(recent.id, -1);
    EXPECT_EQ(engine_->GetCityList()->GetRecentCity(true, 0, true, 0, 0, &recent), -1);
}

TEST_F(EngineTest, CityPartsOfASharedName) {
    Make();
    engine_->SetRegion(1);
    engine_->ListCitiesMatching(u"Austin", 6);
    ASSERT_EQ(engine_->SelectCity(0, u"Austin", 6), 0);
    EXPECT_FALSE(engine_->CityHasParts());
    EXPECT_EQ(engine_->areaList(), (std::vector<uint32_t>{1}));

    engine_->ListCitiesMatching(u"Paris", 5);
    ASSERT_EQ(engine_->SelectCity(0, u"Paris", 5), 0);
    ASSERT_EQ(engine_->cityId(), kCityParisTx);
    EXPECT_TRUE(engine_->CityHasParts());
    engine_->ShowCityParts();
    // Sorted by the places' keys, the higher first; later rows name the
    // place's related place.
    EXPECT_EQ(Rows(0), (Rows_{"Paris", "Paris|Texas"}));
    EXPECT_EQ(engine_->areaList(), (std::vector<uint32_t>{3, 2}));
    for (int row : {-1, 2, 70, 71}) EXPECT_EQ(engine_->SelectCityPart(row), -1);
    EXPECT_EQ(engine_->areaList().size(), 2u);
    EXPECT_EQ(engine_->SelectCityPart(1), 0);
    EXPECT_EQ(engine_->areaList(), (std::vector<uint32_t>{2}));
    engine_->ResetCityPart();
    EXPECT_TRUE(engine_->areaList().empty());

    // A postcode has no parts: the area list is its index.
    card_->store.TouchPlace(1, 0, 1);
    ASSERT_EQ(engine_->ShowRegionState(1), 2);
    ASSERT_EQ(engine_->cityKind(), 1);
    EXPECT_FALSE(engine_->CityHasParts());
    EXPECT_EQ(engine_->areaList(), (std::vector<uint32_t>{1}));
}

}  // namespace
}  // namespace nav::search::engine_test
