// The region step on the three-region card: the start region from the
// store, the region list and the type-ahead region input, picking rows
// (also rows outside the list), stored regions the card does not have,
// the region flags and the last POI search.
#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace nav::search::engine_test {
namespace {

TEST_F(EngineTest, OneRegionMapWithNothingStoredSelectsRegionZeroAndRecordsIt) {
    test::RegionCardOptions texasAlone;
    texasAlone.regions = 1;
    Make(texasAlone);
    EXPECT_EQ(engine_->SelectStartRegion(true, false, 2), 1);
    EXPECT_EQ(engine_->region(), 0);
    EXPECT_EQ(engine_->GetRegion(), card_->Place(u"Texas"));
    EXPECT_EQ(store_->Kind1Flag(), 1);
    EXPECT_EQ(store_->Kind1Region(), 0);
    EXPECT_EQ(store_->Kind1RegionSet(), 1);
    EXPECT_TRUE(store_->IsChanged());
}

// The keyboards follow the region's country; no region, no country.
TEST_F(EngineTest, RegionCountryCodeIsTheCountryOfTheRegion) {
    Make();
    EXPECT_EQ(engine_->RegionCountryCode(), 0xFFFF);
    engine_->SetRegion(static_cast<uint8_t>(test::kRegionGermany));
    EXPECT_EQ(engine_->RegionCountryCode(), 276);
    engine_->SetRegion(static_cast<uint8_t>(test::kRegionOntario));
    EXPECT_EQ(engine_->RegionCountryCode(), 124);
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
        if (c.stored) store_->SetOptions(1, c.noRegion, c.storedRegion);
        EXPECT_EQ(engine_->SelectStartRegion(true, c.useDefault, 2), 1);
        EXPECT_EQ(engine_->region(), c.region) << int(c.storedRegion) << " " << c.useDefault;
    }
}

// A store made on a card of the same region code with more regions.
TEST_F(EngineTest, StoredRegionBeyondTheCardCountsAsNone) {
    Make();
    store_->SetOptions(1, 0, 5);
    engine_->SelectStartRegion(true, false, 0);
    EXPECT_EQ(engine_->region(), 255);
    EXPECT_EQ(engine_->GetRegion(), 255);
    EXPECT_EQ(card_->areas.selectedRegion(), AreaTable::kAllRegions);

    Make(1, "gb");
    store_->SetOptions(0, 0, 9);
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
    EXPECT_EQ(Rows(0), (std::vector<std::string>{"All", "Deutschland", "Ontario", "Texas"}));
    EXPECT_EQ(engine_->regionRowMap(), (std::vector<uint8_t>{255, 2, 1, 0}));

    EXPECT_EQ(engine_->PickRegion(1), kRegionGermany);
    EXPECT_EQ(engine_->GetRegion(), card_->Place(u"Deutschland"));
    EXPECT_EQ(store_->Kind1Flag(), 1);
    EXPECT_EQ(store_->Kind1Region(), kRegionGermany);
    // The region's postcode flags byte 0x85.
    EXPECT_EQ(engine_->RegionFlag1(), 1);
    EXPECT_EQ(engine_->RegionFlag4(), 4);
    EXPECT_EQ(engine_->RegionFlag80(), 128);

    // The typed row: no region chosen, the stored region kept.
    EXPECT_EQ(engine_->PickRegion(0), 255);
    EXPECT_EQ(engine_->GetRegion(), 255);
    EXPECT_EQ(store_->Kind1Flag(), 0);
    EXPECT_EQ(store_->Kind1Region(), kRegionGermany);
    EXPECT_EQ(store_->Kind1RegionSet(), 1);
    // The flags stay those of the last region.
    EXPECT_EQ(engine_->RegionFlag80(), 128);

    // Postcode regions only (flags bit 0): Ontario is left out.
    engine_->ListRegions(1, nullptr, 0);
    EXPECT_EQ(Rows(0), (std::vector<std::string>{"Deutschland", "Texas"}));
}

TEST_F(EngineTest, RowsOutsideTheRegionListAnswerEmpty) {
    Make();
    engine_->ListRegions(2, nullptr, 0);
    ASSERT_EQ(Rows(0).size(), 3u);
    store_->SetOptions(1, 0, 2);
    store_->Save();  // clears the changed flag
    for (int row : {-1, 3, 69, 70, 255, 100000}) {
        EXPECT_EQ(engine_->PickRegion(row), -1) << row;
        EXPECT_EQ(engine_->PickRegionInputRow(row), -1) << row;
    }
    EXPECT_FALSE(store_->IsChanged());
    EXPECT_EQ(store_->Kind1Region(), 2);
    EXPECT_EQ(engine_->region(), 255);
}

TEST_F(EngineTest, MoreThanSeventyRegionsAreListedAndPicked) {
    test::RegionCardOptions eighty;
    eighty.extraRegions = 77;
    Make(eighty);
    engine_->ListRegions(2, nullptr, 0);
    ASSERT_EQ(view_->GetRowCount(0), 80);
    ASSERT_EQ(engine_->regionRowMap().size(), 80u);
    const int region = engine_->regionRowMap()[75];
    EXPECT_EQ(engine_->PickRegion(75), region);
    EXPECT_EQ(store_->Kind1Region(), region);
    EXPECT_EQ(engine_->PickRegion(80), -1);
}

// Two more regions: one whose name begins with Texas's abbreviation, one
// whose abbreviation no name begins with.
TEST_F(EngineTest, RegionInputListsTheAbbreviationFirst) {
    test::RegionCardOptions options;
    options.extraRegions = 2;
    options.extraNames = {{u"Txuri", u""}, {u"Yukon", u"YT"}};
    Make(options);
    engine_->BeginRegionInput(false, true, nullptr, 0, 7);
    // Nothing stored in set 0: the first two rows.
    EXPECT_EQ(Rows(0), (std::vector<std::string>{"Deutschland", "Ontario [ON]"}));
    struct Case {
        const char16_t* typed;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {u"TX", {"Texas [TX]", "Txuri", "Yukon [YT]"}},
        {u"tx", {"Texas [TX]", "Txuri", "Yukon [YT]"}},
        {u"Te", {"Texas [TX]", "Txuri", "Yukon [YT]"}},
        {u"YT", {"Yukon [YT]"}},  // the abbreviation; no name begins with YT
        {u"ON", {"Ontario [ON]", "Texas [TX]", "Txuri", "Yukon [YT]"}},  // not listed twice
        {u"De", {"Deutschland", "Ontario [ON]", "Texas [TX]", "Txuri", "Yukon [YT]"}},
        {u"Txu", {"Txuri", "Yukon [YT]"}},
        {u"Zz", {}},  // after every name
        {u"P", {}},   // between names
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
    EXPECT_EQ(view_->Row(1, 1)->further[0], -1);  // 752: no flag image
    EXPECT_EQ(engine_->regionRowMap(), (std::vector<uint8_t>{0, 3, 4}));
    EXPECT_EQ(engine_->PickRegionInputRow(1), 3);
    EXPECT_EQ(store_->Kind0Flag(), 1);
    EXPECT_EQ(store_->Kind0Region(), 3);
    engine_->ContinueRegionInput(u"ON", 2);
    EXPECT_EQ(view_->Row(1, 0)->further[1], 1);  // frame 1 for 124
}

TEST_F(EngineTest, RegionInputShowsTheStoredRegionFirst) {
    Make(1);
    store_->SetOptions(0, 0, kRegionOntario);
    engine_->BeginRegionInput(true, true, u"Any", 3, 7);
    EXPECT_EQ(Rows(0), (std::vector<std::string>{"Ontario", "Any"}));
    engine_->ContinueRegionInput(nullptr, 0);
    EXPECT_EQ(Rows(1), (std::vector<std::string>{"Ontario", "Any", "Deutschland", "Ontario [ON]", "Texas [TX]"}));
    EXPECT_EQ(engine_->regionRowMap(), (std::vector<uint8_t>{1, 255, 2, 1, 0}));
    // The stored row in the recent-entry colours.
    EXPECT_EQ(view_->Row(1, 0)->painterWords[1], static_cast<int32_t>(kColours[1]));
    EXPECT_EQ(view_->Row(1, 2)->painterWords[1], static_cast<int32_t>(kColours[0]));
    // The typed row: no region, set 0's region kept.
    EXPECT_EQ(engine_->PickRegionInputRow(1), 255);
    EXPECT_EQ(store_->Kind0Flag(), 0);
    EXPECT_EQ(store_->Kind0Region(), kRegionOntario);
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
        if (c.code != 0xFFFF) store_->TouchCountry(c.code);
        int noCategory = -1;
        EXPECT_EQ(engine_->RestoreLastSearch(2, &noCategory), 1);
        EXPECT_EQ(noCategory, c.noCategory);
        EXPECT_EQ(engine_->setBFlag(), c.setB);
        EXPECT_EQ(engine_->categoryKey(), c.key);
        if (c.setB) {
            EXPECT_EQ(engine_->placeText(), u"");
        }
        EXPECT_EQ(engine_->region(), 0);
        EXPECT_EQ(store_->Kind0Flag(), 1);
    }
}

TEST_F(EngineTest, ShowRegionStateRestoresTheRecentCityOfTheRegion) {
    Make();
    const int32_t houston = City(u"Houston"), parisOn = City(u"Paris", u"Ontario");
    engine_->SetRegion(kRegionTexas);
    EXPECT_EQ(engine_->ShowRegionState(0), 1);  // nothing stored
    EXPECT_EQ(engine_->ShowSelectedCity(), 1);
    store_->TouchPlace(0, 0, parisOn);  // another region
    store_->TouchPlace(0, 0, houston);
    EXPECT_EQ(engine_->ShowRegionState(0), 2);
    EXPECT_EQ(engine_->cityId(), houston);
    EXPECT_EQ(engine_->cityText(), u"Houston (Harris County)");
    EXPECT_EQ(engine_->ShowSelectedCity(), 2);
    // The city of Ontario is found when Ontario is chosen.
    engine_->SetRegion(kRegionOntario);
    EXPECT_EQ(engine_->ShowRecentCity(), 2);
    EXPECT_EQ(engine_->cityId(), parisOn);
    // No region: the most recent city brings its region.
    engine_->SetRegion(255);
    EXPECT_EQ(engine_->ShowRegionState(0), 2);
    EXPECT_EQ(engine_->cityId(), houston);
    EXPECT_EQ(engine_->region(), 0x80 | kRegionTexas);
    EXPECT_EQ(engine_->GetRegion(), 255);
    // The recent postcode of Texas ("77002", number 1 over set 1).
    store_->TouchPlace(1, 0, 1);
    engine_->SetRegion(kRegionTexas);
    EXPECT_EQ(engine_->ShowRegionState(1), 2);
    EXPECT_EQ(engine_->cityKind(), 1);
    EXPECT_EQ(engine_->cityText(), u"77002");
    engine_->SetRegion(kRegionOntario);
    EXPECT_EQ(engine_->ShowRegionState(1), 1);
}

}  // namespace
}  // namespace nav::search::engine_test
