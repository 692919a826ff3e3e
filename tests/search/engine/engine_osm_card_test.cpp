// The engine on cards the card builder makes from OpenStreetMap, whose
// name texts stand in the order of their sources: the region input still
// lists the regions by name from the first one the typed text begins, and
// a city the text finds by two of its words is one row.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "nav/core/bit_set.h"
#include "nav/search/area_table.h"
#include "nav/search/code_page.h"
#include "nav/search/engine/city_lister.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/test/data_path.h"
#include "nav/test/osm_text_card.h"
#include "nav/text/text.h"
#include "nav/ui/list_box.h"
#include "nav/userdata/recent_searches.h"
#include "toolkit_fixture.h"

namespace nav::search::osm_engine_test {

// A list that draws nothing of its own.
class SilentList final : public ListBox {
public:
    SilentList() : ListBox(nullptr, 0, 0, 300, 200, true) {}
    void DrawContent(int32_t, int32_t, int32_t, int32_t) override {}
};

class OsmCardEngineTest : public test::ToolkitFixture {
protected:
    // Builds the extract (a path), opens the engine's readers and attaches an
    // engine with a view of two lists (short and full).
    void Make(const std::string& osm, const std::string& country) {
        card_ = std::make_unique<Card>();
        std::string error;
        ASSERT_TRUE(card_->file.BuildAndOpen(osm, country, false, &error)) << error;
        ASSERT_EQ(card_->page.Open(&card_->file.db, false), 0);
        ASSERT_EQ(card_->areas.Open(&card_->file.db, &card_->page), 0);
        engine_ = std::make_unique<SearchEngine>(&card_->store);
        ASSERT_EQ(engine_->Init(0, 1, "eu", {1, 2, 3, 4, 5}, {1001, 10001, 0, 201}), 0);
        AddressReaders r;
        r.db = &card_->file.db;
        r.places = &card_->file.readers.placeTable;
        r.names = &card_->file.readers.placeNames;
        r.areas = &card_->areas;
        r.postcodes = &card_->file.readers.postcodeTable;
        engine_->AttachAddressData(r);
        view_ = new ResultView();
        view_->AddChild(kResultList, new SilentList());
        view_->AddChild(kResultList, new SilentList());
        engine_->AttachView(view_);
    }
    // The lists go with the toolkit's widgets.
    void TearDown() override {
        engine_.reset();
        card_.reset();
        test::ToolkitFixture::TearDown();
    }

    // The rows of a list child as "text|highlighted letters".
    std::vector<std::string> Rows(int child) const { return engine_test::LitRows(*view_, child); }

    struct Card {
        test::OsmTextCardFile file;
        CodePage page;
        AreaTable areas;
        RecentSearches store{nullptr};
        ~Card() {
            areas.Close();
            page.Close();
        }
    };
    std::unique_ptr<Card> card_;
    std::unique_ptr<SearchEngine> engine_;
    ResultView* view_ = nullptr;  // the engine's
};

TEST_F(OsmCardEngineTest, RegionInputListsTheRegionsByNameFromTheTypedText) {
    // The extract names the United States first, then Canada, then
    // Deutschland.
    Make(test::DataPath("osm/three_countries.osm"), "");
    engine_->BeginRegionInput(false, true, nullptr, 0, -1);
    struct Case {
        std::u16string typed;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {u"", {"Canada|", "Deutschland|", "United States|"}},
        {u"ca", {"Canada|Ca", "Deutschland|", "United States|"}},
        {u"DE", {"Deutschland|De", "United States|"}},
        {u"u", {"United States|U"}},
        {u"zz", {}},
    };
    for (const Case& c : cases) {
        engine_->ContinueRegionInput(c.typed.data(), static_cast<int>(c.typed.size()));
        EXPECT_EQ(Rows(1), c.rows) << Utf16ToUtf8String(c.typed);
        // Each row picks the region it shows.
        for (size_t row = 0; row < c.rows.size(); ++row) {
            const std::string name = c.rows[row].substr(0, c.rows[row].find('|'));
            const int region = engine_->regionRowMap().at(row);
            ASSERT_LT(region, card_->areas.regionCount());
            std::u16string stored;
            card_->file.readers.placeNames.ReadName(card_->areas.GetAreaKey(region), 0, 256, &stored);
            EXPECT_EQ(Utf16ToUtf8String(stored), name);
        }
    }
    // The short list: the first two by name.
    EXPECT_EQ(Rows(0), (std::vector<std::string>{"Canada|", "Deutschland|"}));
}

TEST_F(OsmCardEngineTest, ACityFoundByTwoOfItsWordsIsOneRow) {
    // Vieille-Ville (the French name of the old town) and Ville-Est: both
    // words of the first begin "vi".
    Make(test::DemoPath(), "de");
    const std::u16string typed = u"vi";
    engine_->ListCitiesMatching(typed.data(), static_cast<int>(typed.size()));
    EXPECT_EQ(Rows(1), (std::vector<std::string>{"Vieille-Ville|Vi", "Ville-Est|Vi"}));
    std::vector<int32_t> ids;
    for (int row = 0; row < 2; ++row) {
        uint8_t kind = 0;
        int32_t id = -1;
        ASSERT_EQ(engine_->GetCityList()->GetRow(row, &kind, &id), 0);
        ids.push_back(id);
    }
    EXPECT_NE(ids[0], ids[1]);
    // The two suggestions while typing are the two cities as well.
    engine_->MatchCityInput(false, typed.data(), static_cast<int>(typed.size()));
    EXPECT_EQ(Rows(0), (std::vector<std::string>{"Vieille-Ville|Vi", "Ville-Est|Vi"}));
}

}  // namespace nav::search::osm_engine_test
