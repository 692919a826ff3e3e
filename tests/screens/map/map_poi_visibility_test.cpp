// The map's points of interest in a drawn frame: the styles built over the
// map's own category index and the settings' category sets show a point
// in its category's icon while its main category is marked, hide it once
// the mark is cleared and the visibility applied, and show it again.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "nav/core/bit_set.h"
#include "nav/mapdb/map_db.h"
#include "nav/render/display_layer_drawer.h"
#include "nav/render/map_frame.h"
#include "nav/render/map_painter.h"
#include "nav/screens/map/map_screen_styles.h"
#include "nav/test/nearby_card.h"

namespace nav {
namespace {
namespace map_poi_visibility_test {

// Notes each icon drawn: its frame and its place.
class IconPainter final : public MapPainter {
public:
    struct Drawn {
        int32_t frame;
        PixelPoint at;
    };
    void SetIconStyle(const MapIconStyle* style) override {
        frame_ = style != nullptr ? style->frame : -1;
        MapPainter::SetIconStyle(style);
    }
    void DrawIcon(PixelPoint p) override { drawn.push_back({frame_, p}); }
    std::vector<Drawn> drawn;

private:
    int32_t frame_ = -1;
};

constexpr int32_t kCustomsFrame = 7;

// The nearby card: category code 10 (a main category) holds item 0, whose
// one point ZOLL lies at (2050, 2000); codes 100, 200 and 300 are no main
// categories and have no icon.
struct PoiFrame {
    test::NearbyCard card;
    MapPoiCategories categories;
    std::array<uint16_t, 88> mainFrames{};
    std::array<uint16_t, 98> groupFrames{};
    BitSet main, groups, brands;
    std::unique_ptr<MapScreenStyles> styles;
    DisplayLayerDrawer drawer;
    std::vector<uint16_t> pixels = std::vector<uint16_t>(400 * 400, 0);
    Surface surface;
    IconPainter painter;
    MapFrame frame;

    PoiFrame() {
        EXPECT_EQ(card.Open(), 0);
        SetMapDbPartFactory(MapDbPartKind::kCodePage, nullptr);
        mainFrames[10] = kCustomsFrame;
        groupFrames.fill(33);
        EXPECT_TRUE(categories.Load(&card.db(), mainFrames, groupFrames));
        main.SetRange(0, 87);
        groups.SetRange(0, 97);
        brands.SetRange(0, 5240);
        main.SetAll();
        groups.SetAll();
        styles = std::make_unique<MapScreenStyles>(nullptr, 400, 400, &categories,
                                                   PoiCategorySets{&main, &groups, &brands});
        MapFrameLayers layers;
        layers.features[0] = &card.tiles;
        surface.Attach(nullptr, pixels.data(), 400, 400, 800, 0, 0);
        painter.Bind(&surface, 4429.1339, 4429.1339);
        EXPECT_EQ(frame.Init(layers, &drawer, &card.db(), nullptr, nullptr, &painter, styles.get(), 10240, 1024), 0);
    }
    std::vector<IconPainter::Drawn> Draw() {
        painter.drawn.clear();
        frame.Draw(10000, {200, 200}, test::kNearbyCentre, 0, 0, kViewFlat, 300, kLayersAll, 1);
        EXPECT_EQ(frame.detailLevel(), 0);
        return painter.drawn;
    }
    PixelPoint Pixel(MapPoint m) {
        PixelPoint p;
        EXPECT_TRUE(frame.transform().MapToScreen(m, p));
        return p;
    }
};

TEST(MapPoiVisibility, AnUnmarkedCategoryLeavesTheMapAndComesBack) {
    PoiFrame f;
    EXPECT_EQ(f.categories.GetItem(0), kCustomsFrame);
    std::vector<IconPainter::Drawn> drawn = f.Draw();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].frame, kCustomsFrame);
    const PixelPoint zoll = f.Pixel(MapPoint{2050, 2000});
    EXPECT_EQ(drawn[0].at.x, zoll.x);
    EXPECT_EQ(drawn[0].at.y, zoll.y);

    // The category page clears the mark and applies it.
    f.main.Clear(10);
    f.styles->ApplyPoiVisibility();
    EXPECT_TRUE(f.Draw().empty());

    f.main.Set(10);
    f.styles->ApplyPoiVisibility();
    drawn = f.Draw();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].frame, kCustomsFrame);
}

// Categories without a main category above them take no icon frame: the
// items of food, hotels and cafes are never drawn.
TEST(MapPoiVisibility, CategoriesWithoutAnIconFrameAreNotDrawn) {
    PoiFrame f;
    for (int32_t item = 1; item < f.categories.ItemCount(); ++item) {
        EXPECT_EQ(f.categories.GetItem(item), 0) << item;
        EXPECT_FALSE(f.styles->HasFeatureIcon(item)) << item;
    }
}

}  // namespace map_poi_visibility_test
}  // namespace
}  // namespace nav
