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
        {u"Paris", {"Paris| (ON)", "Paris| (TX)"}},
        {u"pa", {"Paris| (ON)", "Paris| (TX)"}},
        {u"Toronto", {"Toronto| (ON)"}},
        // A parent without the qualifying bit, under a top place: the
        // direct parent's name.
        {u"Hou", {"Houston| (Harris County)"}},
        {u"Frankfurt am", {"Frankfurt am Main| (Hessen)"}},
        // The parent's name is the city's: no qualifier.
        {u"Berl", {"Berlin"}},
        // A class-3 name: the place's own name in square brackets.
        {u"Frankfurt", {"Frankfurt| [Frankfurt am Main]", "Frankfurt am Main| (Hessen)"}},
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
    EXPECT_EQ(engine_->GetCityList()->GetRow(1, &kind, &id), 0);
    EXPECT_EQ(id, City(u"Paris", u"Texas"));
    EXPECT_EQ(engine_->GetCityList()->GetRow(2, &kind, &id), -1);
}

// A second area of the same class-3 name and qualifier adds nothing.
TEST_F(EngineTest, SameClass3NameAndQualifierIsListedOnce) {
    test::RegionCardOptions options;
    options.class3Twice = true;
    Make(options);
    ASSERT_EQ(card_->Entries(u"Frankfurt").size(), 2u);
    engine_->ListCitiesMatching(u"Frankfurt", 9);
    EXPECT_EQ(Rows(1), (Rows_{"Frankfurt| [Frankfurt am Main]", "Frankfurt am Main| (Hessen)"}));
    engine_->SetRegion(kRegionGermany);
    engine_->ListCities();
    EXPECT_EQ(Rows(0), (Rows_{"Berlin", "Frankfurt| [Frankfurt am Main]"}));
}

// On a map of two languages a city's qualifier is read in the language of
// the city's name: a row never mixes them.
TEST_F(EngineTest, QualifierIsInTheLanguageOfTheCityName) {
    test::RegionCardOptions options;
    options.frenchNames = true;
    Make(options);
    struct Case {
        const char16_t* city;
        const char16_t* parent;
        std::string row;
    };
    const Case cases[] = {
        {u"Francfort-sur-le-Main", u"", "Francfort-sur-le-Main| (Hesse)"},
        {u"Frankfurt am Main", u"", "Frankfurt am Main| (Hessen)"},
        // A class-3 name's own place, and a city without a French name.
        {u"Frankfurt", u"", "Frankfurt| [Frankfurt am Main]"},
        {u"Neustadt", u"Hessen", "Neustadt| (Hessen)"},
    };
    for (const Case& c : cases) {
        CityLister lister;
        lister.Init(kColours);
        lister.Attach(&card_->places, &card_->names, &card_->areas);
        std::u16string name, qualifier;
        ASSERT_EQ(lister.GetCityTexts(static_cast<uint32_t>(City(c.city, c.parent)), &name, &qualifier), 0);
        EXPECT_EQ(Utf16ToUtf8String(name + u"|" + qualifier), c.row)
            << Utf16ToUtf8String(c.city);
    }
    engine_->ListCitiesMatching(u"Fran", 4);
    EXPECT_EQ(Rows(1), (Rows_{"Francfort-sur-le-Main| (Hesse)", "Frankfurt| [Frankfurt am Main]",
                              "Frankfurt am Main| (Hessen)"}));
}

TEST_F(EngineTest, TypeAheadGivesTwoRowsOfTheRegion) {
    Make();
    engine_->MatchCityInput(false, u"Pa", 2);
    EXPECT_EQ(Rows(0), (Rows_{"Paris| (ON)", "Paris| (TX)"}));
    engine_->SetRegion(kRegionGermany);
    engine_->MatchCityInput(false, u"Neu", 3);
    EXPECT_EQ(Rows(0), (Rows_{"Neustadt| (Bayern)", "Neustadt| (Hessen)"}));
    engine_->SetRegion(kRegionTexas);
    engine_->MatchCityInput(false, u"Pa", 2);
    EXPECT_EQ(Rows(0), (Rows_{"Paris| (TX)"}));
    engine_->MatchCityInput(false, u"..", 2);
    EXPECT_EQ(Rows(0), Rows_{});
    // With the list-first flag an empty text lists the first cities.
    engine_->MatchCityInput(true, nullptr, 0);
    EXPECT_EQ(Rows(0), (Rows_{"Houston| (Harris County)", "Paris| (TX)"}));
}

TEST_F(EngineTest, TwoRecentCitiesFillTheShortList) {
    Make();
    const int32_t parisTx = City(u"Paris", u"Texas");
    // Without recent cities the short list reads the region's list.
    engine_->SetRegion(kRegionTexas);
    const uint64_t before = card_->areas.entryLookups();
    engine_->ListCities();
    EXPECT_GT(card_->areas.entryLookups(), before);

    store_->TouchPlace(0, 0, parisTx);
    store_->TouchPlace(0, 0, City(u"Toronto"));  // another region
    store_->TouchPlace(0, 0, City(u"Houston"));
    const uint64_t lookups = card_->areas.entryLookups();
    engine_->ListCities();
    EXPECT_EQ(Rows(0), (Rows_{"Houston| (Harris County)", "Paris| (TX)"}));
    // Two recent cities fill it: no area of the region's list is read.
    EXPECT_EQ(card_->areas.entryLookups(), lookups);
    // In the colours of recent entries.
    EXPECT_EQ(view_->Row(0, 0)->painterWords[1], static_cast<int32_t>(kColours[1]));
    EXPECT_EQ(view_->Row(0, 0)->painterWords[3], static_cast<int32_t>(kColours[1]));
    // The rows lead to the cities.
    EXPECT_EQ(engine_->SelectCity(1, u"Paris (TX)", 10), 0);
    uint8_t kind = 9;
    int32_t id = -1;
    EXPECT_EQ(engine_->GetSelectedCity(&kind, &id), 0);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(id, parisTx);
    EXPECT_EQ(engine_->cityText(), u"Paris (TX)");

    // Without a region all three, then the first cities of the map.
    engine_->SetRegion(255);
    engine_->ListCitiesMatching(nullptr, 0);
    EXPECT_EQ(Rows(1), (Rows_{"Paris| (TX)", "Houston| (Harris County)", "Toronto| (ON)", "Berlin",
                              "Frankfurt| [Frankfurt am Main]", "Frankfurt am Main| (Hessen)", "Neustadt| (Bayern)",
                              "Neustadt| (Hessen)", "Neustadt| (Sachsen)", "London| (ON)", "Paris| (ON)",
                              "Toronto| (ON)", "Houston| (Harris County)", "Paris| (TX)"}));
}

TEST_F(EngineTest, ShortListWithoutRecentCitiesTakesTheRegionsFirst) {
    Make();
    engine_->SetRegion(kRegionGermany);
    engine_->ListCities();
    EXPECT_EQ(Rows(0), (Rows_{"Berlin", "Frankfurt| [Frankfurt am Main]"}));
    EXPECT_EQ(view_->Row(0, 0)->painterWords[1], static_cast<int32_t>(kColours[0]));
}

TEST_F(EngineTest, SelectingACityWithoutRegionBringsItsRegion) {
    Make();
    engine_->SetRegion(255);
    engine_->ListCitiesMatching(u"Berl", 4);
    ASSERT_EQ(engine_->SelectCity(0, u"Berlin", 6), 0);
    EXPECT_EQ(engine_->region(), 0x80 | kRegionGermany);
    EXPECT_EQ(engine_->GetRegion(), 255);
    EXPECT_EQ(store_->Place(0, 0).placeId, City(u"Berlin"));
}

// A place of kind 2 derived from a base place (Yorkville from Toronto)
// has no parents of its own: its region is its base place's. Only sorts
// 21 and 22 mark such a place.
TEST_F(EngineTest, ADerivedPlaceTakesTheRegionOfItsBasePlace) {
    struct Case {
        uint8_t sort;
        int region;
    };
    const Case cases[] = {{21, kRegionOntario}, {22, kRegionOntario}, {20, 255}, {23, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sort " << int{c.sort});
        test::RegionCardOptions options;
        options.derivedSort = c.sort;
        Make(options);
        const int32_t yorkville = City(u"Yorkville");
        uint8_t region = 0;
        EXPECT_EQ(engine_->GetCityList()->GetCityRegion(static_cast<uint32_t>(yorkville), &region), 0);
        EXPECT_EQ(region, c.region);
        // Chosen without a region, the city brings that region.
        engine_->SetRegion(255);
        engine_->ListCitiesMatching(u"York", 4);
        ASSERT_EQ(Rows(1), (Rows_{"Yorkville"}));
        ASSERT_EQ(engine_->SelectCity(0, u"Yorkville", 9), 0);
        EXPECT_EQ(engine_->region(), 0x80 | c.region);
    }
}

TEST_F(EngineTest, RowsOutsideTheCityListSelectNothing) {
    Make();
    engine_->MatchCityInput(false, u"Pa", 2);
    store_->Save();
    for (int row : {-1, 2, 69, 70, 71, 1000}) {
        EXPECT_EQ(engine_->SelectCity(row, u"x", 1), -1) << row;
        EXPECT_EQ(engine_->GetCityList()->GetRow(row, nullptr, nullptr), -1) << row;
    }
    EXPECT_FALSE(store_->IsChanged());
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
    ASSERT_TRUE(store_->GetPlace(0, &placeKind, &flag, &placeId));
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
    // Area references of the cities (each city has a place word of its own).
    const auto ref = [this](std::u16string_view name, std::u16string_view parent) {
        search::AreaTable::Area a;
        EXPECT_EQ(card_->areas.GetAreaEntry(static_cast<uint32_t>(City(name, parent)), &a), 0);
        return a.reference;
    };
    engine_->SetRegion(kRegionGermany);
    engine_->ListCitiesMatching(u"Frankfurt am Main", 17);
    ASSERT_EQ(engine_->SelectCity(0, u"Frankfurt am Main", 17), 0);
    EXPECT_FALSE(engine_->CityHasParts());
    EXPECT_EQ(engine_->areaList(), (std::vector<uint32_t>{ref(u"Frankfurt am Main", u"")}));

    engine_->ListCitiesMatching(u"Neustadt", 8);
    ASSERT_EQ(engine_->SelectCity(0, u"Neustadt", 8), 0);
    ASSERT_EQ(engine_->cityId(), City(u"Neustadt", u"Bayern"));
    EXPECT_TRUE(engine_->CityHasParts());
    engine_->ShowCityParts();
    // Sorted by the places' keys, the higher first; later rows name the
    // place's related place.
    EXPECT_EQ(Rows(0), (Rows_{"Neustadt", "Neustadt|Sachsen", "Neustadt|Bayern"}));
    const std::vector<uint32_t> parts = {ref(u"Neustadt", u"Hessen"), ref(u"Neustadt", u"Sachsen"),
                                         ref(u"Neustadt", u"Bayern")};
    EXPECT_EQ(engine_->areaList(), parts);
    for (int row : {-1, 3, 70, 71}) EXPECT_EQ(engine_->SelectCityPart(row), -1);
    EXPECT_EQ(engine_->areaList().size(), 3u);
    EXPECT_EQ(engine_->SelectCityPart(1), 0);
    EXPECT_EQ(engine_->areaList(), (std::vector<uint32_t>{parts[1]}));
    engine_->ResetCityPart();
    EXPECT_TRUE(engine_->areaList().empty());

    // A postcode has no parts: the area list is its index (Germany's
    // first, number 2 over set 1).
    store_->TouchPlace(1, 0, 2);
    ASSERT_EQ(engine_->ShowRegionState(1), 2);
    ASSERT_EQ(engine_->cityKind(), 1);
    EXPECT_FALSE(engine_->CityHasParts());
    EXPECT_EQ(engine_->areaList(), (std::vector<uint32_t>{2}));
}

}  // namespace
}  // namespace nav::search::engine_test
