// The colour scheme page on the demo town's card, drawn by a real renderer
// with the map screen's styles: the arrows wrap round the nine schemes,
// the map's styles follow every step, apply stores only a change and
// leaves the night scheme on the map at night, every other way out puts
// the map's scheme back, and the preview shows each scheme in its own
// colours.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../core/userdata/store_fixture.h"
#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/core/shared_state.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/platform/device_fs.h"
#include "nav/render/display_layer_drawer.h"
#include "nav/render/map_renderer.h"
#include "nav/screens/map/map_screen.h"
#include "nav/screens/map/map_screen_styles.h"
#include "nav/screens/menu/colour_scheme_page.h"
#include "nav/shell/app_globals.h"
#include "nav/test/data_path.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/text_label.h"
#include "nav/userdata/settings.h"
#include "nav/userdata/user_data_store.h"
#include "settings_page_fixture.h"

namespace nav::test {
namespace {
namespace colourscheme {

// The demo town's card, built once for the suite, and its start point.
struct SchemeCard {
    SchemeCard() {
        cardbuilder::OsmCardOptions options;
        cardbuilder::OsmBuildStats stats;
        std::string error;
        ok = cardbuilder::BuildCardFromOsm(DemoPath(), dir.path() / "card", options, &stats, &error);
        EXPECT_TRUE(ok) << error;
        ok = ok && file.OpenHostFile(dir.path() / "card" / "tavrin" / "db" / "navimap.zfs") == 0;
        RegisterMapHeaderPart();
        NumberMapLayers(db.layers(), 4, false, false, false, false, false, false);
        ok = ok && db.Open(&file, 8 << 20) == 0;
        const MapHeader* header = ok ? GetMapHeader(&db) : nullptr;
        ok = header != nullptr;
        if (!ok) return;
        NumberMapLayersFor(db.layers(), *header, false);
        SetMapOrigin(file.header().originLon * 1e-5, file.header().originLat * 1e-5);
        DegreesToMap(file.header().startLon * 1e-5, file.header().startLat * 1e-5, &start);
    }
    ~SchemeCard() {
        db.Close();
        file.Close();
    }
    TempDir dir;
    ContainerFile file{1};
    MapDb db;
    MapPoint start{};
    bool ok = false;
};

SchemeCard* gCard = nullptr;

// How the page is left.
enum class Leave { kApply, kClose, kBackKey, kUnwound };

const char* LeaveName(Leave l) {
    switch (l) {
        case Leave::kApply: return "apply";
        case Leave::kClose: return "close button";
        case Leave::kBackKey: return "back key";
        case Leave::kUnwound: return "pages unwound";
    }
    return "";
}

class ColourSchemeTest : public SettingsPageFixture {
protected:
    static void SetUpTestSuite() { gCard = new SchemeCard; }
    static void TearDownTestSuite() {
        delete gCard;
        gCard = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(gCard->ok);
        OpenSettings();
        previousState_ = pgSharedState;
        pgSharedState = &state_;
        state_.mapEast.store(gCard->start.x);
        state_.mapNorth.store(gCard->start.y);

        cardbuilder::StringArcLanguage en = English();
        en.resident[0].resize(61);
        en.resident[0][60] = "Apply";
        en.resident[2].resize(18);
        en.resident[2][17] = "Scheme";
        UseTexts({en});
        Screen(800, 480);

        MapRenderer::Options o;
        const MapScreenLayout layout = MapScreenLayoutFor(800);
        o.width = 850;
        o.height = 530;
        o.ppmX = layout.ppmX;
        o.ppmY = layout.ppmY;
        ASSERT_EQ(renderer_.Init(o, std::make_unique<MapScreenStyles>(nullptr, 800, 480), &gCard->db,
                                 std::make_unique<DisplayLayerDrawer>()),
                  0);
        styles_ = dynamic_cast<MapScreenStyles*>(renderer_.styles());
        ASSERT_NE(styles_, nullptr);
        previousRenderer_ = pgMapRenderer;
        pgMapRenderer = &renderer_;
    }

    void TearDown() override {
        PopAllPages();
        ToolkitFixture::TearDown();
        pgMapRenderer = previousRenderer_;
        pgSharedState = previousState_;
        DropTexts();
        CloseSettings();
    }

    // The fixture's "MENU" set with the arrows.
    void LoadScreenImages() override {
        std::vector<ArchiveSet> sets = FixtureSets();
        sets[0].frames.resize(41);
        sets[0].frames[39] = SolidFrame(40, 60, FrameColour(39));
        sets[0].frames[40] = SolidFrame(40, 60, FrameColour(40));
        UseImageSets(sets);
    }

    // The scheme stored, the map in the scheme of the time of day, as the
    // map screen keeps it, and the page opened over a base page.
    ColourSchemePage* Open(uint8_t stored, bool day) {
        settings_->SetColourScheme(stored);
        state_.dayFlag.store(day ? 1 : 0);
        styles_->SetColourScheme(day ? stored : -1);
        return SettingsPageFixture::Open<ColourSchemePage>();
    }

    void Steps(ColourSchemePage* page, int32_t forward, int32_t back) {
        for (int32_t k = 0; k < forward; ++k) TapCentre(page->nextButton());
        for (int32_t k = 0; k < back; ++k) TapCentre(page->previousButton());
    }

    std::string Title(const ColourSchemePage* page) const {
        const std::u16string& t = page->title()->text();
        return std::string(t.begin(), t.end());
    }

    // The screen's pixels under the preview control.
    std::vector<uint16_t> PreviewPixels(const ColourSchemePage* page) const {
        const ColourPreviewCtrl* p = page->preview();
        std::vector<uint16_t> out;
        for (int32_t y = p->y(); y < p->y() + p->height(); ++y)
            for (int32_t x = p->x(); x < p->x() + p->width(); ++x) out.push_back(At(x, y));
        return out;
    }

    uint8_t StoredScheme() const { return Byte(Settings::kColourScheme); }

    SharedState state_;
    SharedState* previousState_ = nullptr;
    MapRenderer renderer_;
    MapScreenStyles* styles_ = nullptr;
    MapRenderer* previousRenderer_ = nullptr;
};

// The arrows step through the nine schemes and wrap at both ends; the
// map's styles and the title follow at once.
TEST_F(ColourSchemeTest, ArrowsWrapRoundTheNineSchemes) {
    const struct {
        uint8_t stored;
        int32_t forward, back;
        int expected;
        const char* title;
    } cases[] = {
        {8, 1, 0, 0, "Scheme [1/9]"}, {0, 0, 1, 8, "Scheme [9/9]"}, {3, 1, 0, 4, "Scheme [5/9]"},
        {3, 0, 1, 2, "Scheme [3/9]"}, {7, 3, 0, 1, "Scheme [2/9]"}, {1, 0, 3, 7, "Scheme [8/9]"},
        {5, 9, 0, 5, "Scheme [6/9]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << int(c.stored) << " +" << c.forward << " -" << c.back);
        ColourSchemePage* page = Open(c.stored, true);
        EXPECT_EQ(page->scheme(), c.stored);
        EXPECT_EQ(styles_->colourScheme(), c.stored);
        Steps(page, c.forward, c.back);
        EXPECT_EQ(page->scheme(), c.expected);
        EXPECT_EQ(styles_->colourScheme(), c.expected);
        EXPECT_EQ(Title(page), c.title);
        EXPECT_EQ(StoredScheme(), c.stored);  // nothing stored while browsing
        while (GetPageCount() > 0) PopPage();
        Pump();
    }
}

// What each way out leaves: byte 31, the saves, the map's scheme and the
// pages still open. Browsing at night shows the day schemes; every way out
// at night brings the night scheme back.
TEST_F(ColourSchemeTest, LeavingThePageStoresOnlyAnAppliedChangeAndRestoresTheMap) {
    const struct {
        bool day;
        int32_t forward, back;
        Leave leave;
        uint8_t byteAfter;
        uint32_t saves;
        int mapScheme;
        int pagesLeft;
    } cases[] = {
        {true, 1, 0, Leave::kApply, 3, 1, 3, 0},
        {true, 0, 0, Leave::kApply, 2, 0, 2, 0},
        {true, 1, 1, Leave::kApply, 2, 0, 2, 0},
        {true, 2, 0, Leave::kClose, 2, 0, 2, 1},
        {true, 2, 0, Leave::kBackKey, 2, 0, 2, 1},
        {true, 0, 4, Leave::kUnwound, 2, 0, 2, 0},
        {false, 1, 0, Leave::kApply, 3, 1, kNightColourScheme, 0},
        {false, 0, 0, Leave::kApply, 2, 0, kNightColourScheme, 0},
        {false, 1, 0, Leave::kClose, 2, 0, kNightColourScheme, 1},
        {false, 1, 0, Leave::kBackKey, 2, 0, kNightColourScheme, 1},
        {false, 1, 0, Leave::kUnwound, 2, 0, kNightColourScheme, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.day ? "day" : "night") << " +" << c.forward << " -" << c.back << " "
                                        << LeaveName(c.leave));
        ColourSchemePage* page = Open(2, c.day);
        // The page shows the stored day scheme even at night.
        EXPECT_EQ(styles_->colourScheme(), 2);
        Steps(page, c.forward, c.back);
        EXPECT_EQ(styles_->colourScheme(), page->scheme());
        const uint32_t savesBefore = Saves();
        switch (c.leave) {
            case Leave::kApply: TapCentre(page->applyButton()); break;
            case Leave::kClose: TapCentre(page->closeButton()); break;
            case Leave::kBackKey:
                page->nextButton()->SetFocus();
                Pump();
                Key(kKeyBack, true);
                break;
            case Leave::kUnwound:
                while (GetPageCount() > 0) PopPage();
                break;
        }
        Pump();
        EXPECT_EQ(GetPageCount(), c.pagesLeft);
        EXPECT_EQ(StoredScheme(), c.byteAfter);
        EXPECT_EQ(Saves() - savesBefore, c.saves);
        EXPECT_EQ(styles_->colourScheme(), c.mapScheme);
        EXPECT_FALSE(busyOn_);
        while (GetPageCount() > 0) PopPage();
        Pump();
    }
}

// The preview draws the map around the start in the scheme looked at: the
// area under it changes with every step and comes back with the scheme.
TEST_F(ColourSchemeTest, PreviewShowsEachSchemeInItsOwnColours) {
    ColourSchemePage* page = Open(0, true);
    EXPECT_EQ(page->centre(), gCard->start);
    ASSERT_NE(renderer_.GetFrontFrame(), nullptr);
    const std::vector<uint16_t> first = PreviewPixels(page);
    // A map, not one flat colour.
    size_t differing = 0;
    for (uint16_t p : first) differing += p != first.front() ? 1 : 0;
    EXPECT_GT(differing, first.size() / 100);

    std::vector<std::vector<uint16_t>> shots = {first};
    for (int32_t scheme = 1; scheme < ColourSchemePage::kSchemeCount; ++scheme) {
        Steps(page, 1, 0);
        ASSERT_EQ(page->scheme(), scheme);
        shots.push_back(PreviewPixels(page));
        EXPECT_NE(shots[static_cast<size_t>(scheme)], shots[static_cast<size_t>(scheme) - 1]) << scheme;
    }
    Steps(page, 1, 0);
    EXPECT_EQ(PreviewPixels(page), first);
}

}  // namespace colourscheme
}  // namespace
}  // namespace nav::test
