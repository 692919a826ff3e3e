// The POI display option reaches the map: OK on the page hands the new
// choice to the map renderer's styles at once, so that the next frame
// draws or leaves out the group; closing the page, or OK without a change,
// leaves the map as it was.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "nav/render/map_renderer.h"
#include "nav/screens/map/map_screen.h"
#include "nav/screens/map/map_screen_styles.h"
#include "nav/screens/menu/poi_option_page.h"
#include "nav/ui/rich_lists.h"
#include "settings_page_fixture.h"

namespace nav::test {
namespace {

class PoiOptionMapTest : public SettingsPageFixture {
protected:
    void SetUp() override {
        OpenSettings();
        std::vector<cardbuilder::StringArcLanguage> languages{English()};
        const int third = cardbuilder::ResidentSectionIndex("C");
        ASSERT_GE(third, 0);
        languages[0].resident[0].resize(300);
        languages[0].resident[0][60] = "OK";
        languages[0].resident[0][230] = "Symbols";
        languages[0].resident[static_cast<size_t>(third)].resize(20);
        languages[0].resident[static_cast<size_t>(third)][15] = "Display";
        UseTexts(languages);
        Screen(800, 480);
        // The map's renderer as the map screen leaves it for the pages: it
        // holds the styles even without a card.
        renderer_ = std::make_unique<MapRenderer>();
        renderer_->Init(MapRenderer::Options{}, std::make_unique<MapScreenStyles>(nullptr, 800, 480), nullptr,
                        nullptr);
        styles_ = dynamic_cast<MapScreenStyles*>(renderer_->styles());
        ASSERT_NE(styles_, nullptr);
        previousRenderer_ = pgMapRenderer;
        pgMapRenderer = renderer_.get();
    }
    void TearDown() override {
        PopAllPages();
        pgMapRenderer = previousRenderer_;
        renderer_.reset();
        ToolkitFixture::TearDown();
        DropTexts();
        CloseSettings();
    }
    void LoadScreenImages() override {
        std::vector<ArchiveSet> sets = FixtureSets();
        ArchiveSet mapIcons{"MAPICON", {}};
        mapIcons.frames.resize(62);
        mapIcons.frames[61] = SolidFrame(12, 12, 0xF800);
        sets.push_back(mapIcons);
        UseImageSets(sets);
    }
    void TapRow(const ListPage* page) {
        const IconList* list = page->iconList;
        Tap(list->x() + 100, list->y() + list->headerHeight + list->topMargin + list->rowHeight / 2);
    }

    std::unique_ptr<MapRenderer> renderer_;
    MapScreenStyles* styles_ = nullptr;
    MapRenderer* previousRenderer_ = nullptr;
};

// Byte 76 at opening (the map started with it), taps on the row, OK or
// close: whether the map then draws the group.
TEST_F(PoiOptionMapTest, OkHandsTheChoiceToTheMap) {
    const struct {
        uint8_t stored;
        int32_t taps;
        bool ok;
        bool drawn;
    } cases[] = {
        {0, 1, true, false}, {1, 1, true, true}, {0, 2, true, true},
        {1, 0, true, false}, {0, 1, false, true}, {1, 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << int{c.stored} << " taps " << c.taps << " ok " << c.ok);
        settings_->SetMapLayerOption(static_cast<uint8_t>(1 - c.stored));
        ASSERT_EQ(Byte(Settings::kMapLayerOption), c.stored);
        styles_->SetMapLayerOption(c.stored);
        auto* page = Open<PoiDisplayOptionPage>();
        for (int32_t i = 0; i < c.taps; ++i) TapRow(page);
        TapCentre(c.ok ? page->mainButton : page->closeButton());
        Pump();
        EXPECT_EQ(styles_->ShowsKind2Features(), c.drawn);
        EXPECT_EQ(Byte(Settings::kMapLayerOption), c.drawn ? 0 : 1);
        PopAllPages();
        Pump();
    }
}

}  // namespace
}  // namespace nav::test
