// The region step on the three-region card: the start region from the
// store, the region list and the type-ahead region input, picking rows
// (also rows outside the list), stored regions the card does not have,
// the region flags and the last POI search.
#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace nav::search::engine_test {
namespace {

TEST_F(EngineTest, OneRegionMapWithNothingStoredSelectsRegionZeroAndRecordsIt) {
    cardbuilder::PlaceTableSpec places = FixturePlaces();
    places.countries.resize(1);
    card_ = std::make_unique<EngineCard>(0, places);
    ASSERT_EQ(card_->Open(), 0);
    MakeEngine();
    EXPECT_EQ(engine_->SelectStartRegion(true, false, 2), 1);
    EXPECT_EQ(engine_->region(), 0);
    EXPECT_EQ(engine_->GetRegion(), kAlberta);
    EXPECT_EQ(card_->store.Kind1Flag(), 1);
    EXPECT_EQ(card_->store.Kind1Region(), 0);
    EXPECT_EQ(card_->store.Kind1RegionSet(), 1);
    EXPECT_TRUE(card_->store.IsChanged());
}

TEST_F(EngineTest, StartRegionOfThreeRegionsFromTheStoreOrTheDefault) {
    struct Case {
        bool stored;
        uint8_t noRegion, storedRegion;
        bool useDefault;
        int region;
    };
    const Case cases[] = {
        {false, 0, 0, false, 255},  // nothing chosen, no default: no region
        {false, 0, 0, true, 2},     // the default
        {true, 0, 1, true, 1},      // the stored region
        {true, 1, 255, true, 2},    // no region and nothing before it: the default
        {true, 1, 1, true, 255},    // no region chosen after region 1: stays
    };
    for (const Case& c : cases) {
        Make();
        if (c.stored) card_->store.SetOptions(1, c.noRegion, c.storedRegion);
        EXPECT_EQ(engine_->SelectStartRegion(true, c.useDefault, 2), 1);
        EXPECT_EQ(engine_->region(), c.region) << int(c.storedRegion) << " " << c.useDefault;
    }
}

// A store made on a card of the same region code with more regions.
TEST_F(EngineTest, StoredRegionBeyondTheCardCountsAsNone) {
    Make();
    card_->store.SetOptions(1, 0, 5);
    engine_->SelectStartRegion(true, false, 0);
    EXPECT_EQ(engine_->region(), 255);
    EXPECT_EQ(engine_->GetRegion(), 255);
    EXPECT_EQ(card_->areas.selectedRegion(), AreaTable::kAllRegions);

    Make(1, "gb");
    card_->store.SetOptions(0, 0, 9);
    engine_->SelectPoiStartRegion(2);
    EXPECT_EQ(engine_->region(), 0);
}

TEST_F(EngineTest, PoiStartRegionWithNothingStored) {
    struct Case {
        uint8_t mode;
        const char* code;
        int region;
    };
    const Case cases[] = {{1, "NA", 20}, {1, "na", 20}, {1, "gb", 0}, {1, "au", 0}, {0, "NA", 2}};
    for (const Case& c : cases) {
        Make(c.mode, c.code);
        EXPECT_EQ(engine_->SelectPoiStartRegion(2), 1) << c.code;
        EXPECT_EQ(engine_->region(), c.region) << c.code << " mode " << int(c.mode);
        EXPECT_EQ(engine_->GetRegion(), c.region) << c.code;
    }
}

TEST_F(EngineTest, ListRegionsSortsByNameAndPickRegionStoresTheChoice) {
    Make();
    engine_->ListRegions(0, u"All", 3);
    EXPECT_EQ(Rows(0), (std::vector<std::string>{"All", "Alberta", "Texas", "Txuri"}));
    EXPECT_EQ(engine_->regionRowMap(), (std::vector<uint8_t>{255, 0, 1, 2}));

    EXPECT_EQ(engine_->PickRegion(2), 1);
    EXPECT_EQ(engine_->GetRegion(), kTexas);
    EXPECT_EQ(card_->store.Kind1Flag(), 1);
    EXPECT_EQ(card_->store.Kind1Region(), 1);
    // The region's postcode flags byte 0x85.
    EXPECT_EQ(engine_->RegionFlag1(), 1);
    EXPECT_EQ(engine_->RegionFlag4(), 4);
    EXPECT_EQ(engine_->RegionFlag80(), 128);

    // The typed row: no region chosen, the stored region kept.
    EXPECT_EQ(engine_->PickRegion(0), 255);
    EXPECT_EQ(engine_->GetRegion(), 255);
    EXPECT_EQ(card_->store.Kind1Flag(), 0);
    EXPECT_EQ(card_->store.Kind1Region(), 1);
    EXPECT_EQ(card_->store.Kind1RegionSet(), 1);
    // The flags stay those of the last region.
    EXPECT_EQ(engine_->RegionFlag80(), 128);

    // Postcode regions only (flags bit 0): region 2 is left out.
    engine_->ListRegions(1, nullptr, 0);
    EXPECT_EQ(Rows(0), (std::vector<std::string>{"Alberta", "Texas"}));
}

TEST_F(EngineTest, RowsOutsideTheRegionListAnswerEmpty) {
    Make();
    engine_->ListRegions(2, nullptr, 0);
    ASSERT_EQ(Rows(0).size(), 3u);
    card_->store.SetOptions(1, 0, 2);
    card_->store.Save();  // clears the changed flag
    for (int row : {-1, 3, 69, 70, 255, 100000}) {
        EXPECT_EQ(engine_->PickRegion(row), -1) << row;
        EXPECT_EQ(engine_->PickRegionInputRow(row), -1) << row;
    }
    EXPECT_FALSE(card_->store.IsChanged());
    EXPECT_EQ(card_->store.Kind1Region(), 2);
    EXPECT_EQ(engine_->region(), 255);
}

TEST_F(EngineTest, MoreThanSeventyRegionsAreListedAndPicked) {
    cardbuilder::AreaTableSpec areas = FixtureAreas(0);
    areas.regionKeys.clear();
    areas.regionLists.clear();
    areas.tries.clear();
    for (uint32_t r = 0; r < 80; ++r) {
        areas.regionKeys.push_back({100 + r});
        areas.regionLists.push_back(r == 0 ? std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6} : std::vector<uint32_t>{});
    }
    card_ = std::make_unique<EngineCard>(0, FixturePlaces(), areas);
    ASSERT_EQ(card_->Open(), 0);
    MakeEngine();
    engine_->ListRegions(2, nullptr, 0);
    ASSERT_EQ(view_->GetRowCount(0), 80);
    ASSERT_EQ(engine_->regionRowMap().size(), 80u);
    const int region = engine_->regionRowMap()[75];
    EXPECT_EQ(engine_->PickRegion(75), region);
    EXPECT_EQ(card_->store.Kind1Region(), region);
    EXPECT_EQ(engine_->PickRegion(80), -1);
}

TEST_F(EngineTest, RegionInputListsTheAbbreviationFirst) {
    Make();
    engine_->BeginRegionInput(false, true, nullptr, 0, 7);
    // Nothing stored in set 0: the first two rows.
    EXPECT_EQ(Rows(0), (std::vector<std::string>{"Alberta [AB]", "Texas [TX]"}));
    struct Case {
        const char16_t* typed;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {u"TX", {"Texas [TX]", "Txuri"}},
        {u"tx", {"Texas [TX]", "Txuri"}},
        {u"Te", {"Texas [TX]", "Txuri"}},
        {u"AB", {"Alberta [AB]"}},  // the abbreviation; no name begins with AB
        {u"Al", {"Alberta [AB]", "Texas [TX]", "Txuri"}},
        {u"Txu", {"Txuri"}},
        {u"Zz", {}},  // after every name
        {u"B", {}},   // between names
    };
    for (const Case& c : cases) {
        const int len = static_cast<int>(std::u16string_view(c.typed).size());
        engine_->ContinueRegionInput(c.typed, len);
        EXPECT_EQ(Rows(1), c.rows) << Utf16ToUtf8String(c.typed);
        EXPECT_EQ(engine_->regionRowMap().size(), c.rows.size());
        engine_->SetRegionInput(0, c.typed, len);
        const size_t shortRows = std::min<size_t>(c.rows.size(), 2);
        EXPECT_EQ(Rows(0), std::vector<std::string>(c.rows.begin(), c.rows.begin() + static_cast<long>(shortRows)));
    }
    engine_->ContinueRegionInput(u"TX", 2);
    // The flag images (set 7, frame 0 for 840) and the typed letters.
    ListItem* texas = view_->Row(1, 0);
    EXPECT_EQ(texas->further[0], 7);
    EXPECT_EQ(texas->further[1], 0);
    EXPECT_TRUE(texas->highlight.Test(7));
    EXPECT_TRUE(texas->highlight.Test(8));
    EXPECT_FALSE(texas->highlight.Test(0));
    EXPECT_EQ(view_->Row(1, 1)->further[0], -1);  // 276: no flag image
    EXPECT_EQ(engine_->regionRowMap(), (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(engine_->PickRegionInputRow(1), 2);
    EXPECT_EQ(card_->store.Kind0Flag(), 1);
    EXPECT_EQ(card_->store.Kind0Region(), 2);
}

TEST_F(EngineTest, RegionInputShowsTheStoredRegionFirst) {
    Make(1);
    card_->store.SetOptions(0, 0, 1);
    engine_->BeginRegionInput(true, true, u"Any", 3, 7);
    EXPECT_EQ(Rows(0), (std::vector<std::string>{"Texas", "Any"}));
    engine_->ContinueRegionInput(nullptr, 0);
    EXPECT_EQ(Rows(1), (std::vector<std::string>{"Texas", "Any", "Alberta [AB]", "Texas [TX]", "Txuri"}));
    EXPECT_EQ(engine_->regionRowMap(), (std::vector<uint8_t>{1, 255, 0, 1, 2}));
    // The stored row in the recent-entry colours.
    EXPECT_EQ(view_->Row(1, 0)->painterWords[1], static_cast<int32_t>(kColours[1]));
    EXPECT_EQ(view_->Row(1, 2)->painterWords[1], static_cast<int32_t>(kColours[0]));
    // The typed row: no region, set 0's region kept.
    EXPECT_EQ(engine_->PickRegionInputRow(1), 255);
    EXPECT_EQ(card_->store.Kind0Flag(), 0);
    EXPECT_EQ(card_->store.Kind0Region(), 1);
}

TEST_F(EngineTest, RestoreLastSearchTakesTheRecentCategory) {
    struct Case {
        uint16_t code;
        int noCategory;
        bool setB;
        uint16_t key;
    };
    const Case cases[] = {{0x8005, 0, true, 5}, {0x0007, 0, false, 7}, {0xFFFF, 1, false, 0xFFFF}, {0xFFFF - 1, 0, true, 0x7FFE}};
    for (const Case& c : cases) {
        Make(1, "gb");
        if (c.code != 0xFFFF) card_->store.TouchCountry(c.code);
        int noCategory = -1;
        EXPECT_EQ(engine_->RestoreLastSearch(2, &noCategory), 1);
        EXPECT_EQ(noCategory, c.noCategory);
        EXPECT_EQ(engine_->setBFlag(), c.setB);
        EXPECT_EQ(engine_->categoryKey(), c.key);
        if (c.setB) {
            EXPECT_EQ(engine_->placeText(), u"");
        }
        EXPECT_EQ(engine_->region(), 0);
        EXPECT_EQ(card_->store.Kind0Flag(), 1);
    }
}

TEST_F(EngineTest, ShowRegionStateRestoresTheRecentCityOfTheRegion) {
    Make();
    engine_->SetRegion(1);
    EXPECT_EQ(engine_->ShowRegionState(0), 1);  // nothing stored
    EXPECT_EQ(engine_->ShowSelectedCity(), 1);
    card_->store.TouchPlace(0, 0, kCityParisAb);  // another region
    card_->store.TouchPlace(0, 0, kCityAustin);
    EXPECT_EQ(engine_->ShowRegionState(0), 2);
    EXPECT_EQ(engine_->cityId(), kCityAustin);
    EXPECT_EQ(engine_->cityText(), u"Austin (TX)");
    EXPECT_EQ(engine_->ShowSelectedCity(), 2);
    // The city of region 0 is found when region 0 is chosen.
    engine_->SetRegion(0);
    EXPECT_EQ(engine_->ShowRecentCity(), 2);
    EXPECT_EQ(engine_->cityId(), kCityParisAb);
    // No region: the most recent city brings its region.
    engine_->SetRegion(255);
    EXPECT_EQ(engine_->ShowRegionState(0), 2);
    EXPECT_EQ(engine_->cityId(), kCityAustin);
    EXPECT_EQ(engine_->region(), 0x81);
    EXPECT_EQ(engine_->GetRegion(), 255);
    // The recent postcode of region 1 ("77001", number 1 over set 1).
    card_->store.TouchPlace(1, 0, 1);
    engine_->SetRegion(1);
    EXPECT_EQ(engine_->ShowRegionState(1), 2);
    EXPECT_EQ(engine_->cityKind(), 1);
    EXPECT_EQ(engine_->cityText(), u"77001");
    engine_->SetRegion(0);
    EXPECT_EQ(engine_->ShowRegionState(1), 1);
}

}  // namespace
}  // namespace nav::search::engine_test
