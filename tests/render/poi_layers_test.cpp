// The point layers of a frame at detail 0: the open POI set's points drawn
// in the set's icon at their places (not above detail 0, not without an
// icon), and the renderer with the program's layer opener: the icon of the
// list whose set the map holds, and the render thread drawing the layer
// while the sets are swapped (run under ThreadSanitizer as well).
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "nav/cardbuilder/container_writer.h"
#include "nav/cardbuilder/poi_file_writers.h"
#include "nav/cardbuilder/poi_set_writer.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/poi_sets.h"
#include "nav/platform/device_fs.h"
#include "nav/render/display_layer_drawer.h"
#include "nav/render/layer_drawing.h"
#include "nav/render/map_frame.h"
#include "nav/render/map_painter.h"
#include "nav/render/map_renderer.h"
#include "nav/render/poi_set_layer.h"
#include "nav/test/nearby_card.h"
#include "nav/test/road_card.h"
#include "nav/test/temp_dir.h"
#include "nav/test/wait.h"
#include "test_styles.h"

namespace nav {
namespace {
namespace poi_layers_test {

constexpr uint16_t kMagenta = 0xF81F;

class PlainPainter final : public MapPainter {};

// A frame over the nearby card (whose POI set is the extra file) drawn by
// the program's layer drawer alone.
struct SetFrame {
    test::NearbyCard card;
    DisplayLayerDrawer drawer;
    std::vector<uint16_t> pixels = std::vector<uint16_t>(400 * 400, 0);
    Surface surface;
    PlainPainter painter;
    test::TestStyles styles;
    MapFrame frame;
    PoiIcon icon{1, 3, 3, std::vector<uint16_t>(9, kMagenta)};

    SetFrame() {
        EXPECT_EQ(card.Open(), 0);
        // Maps opened later by other tests carry no character table.
        SetMapDbPartFactory(MapDbPartKind::kCodePage, nullptr);
        surface.Attach(nullptr, pixels.data(), 400, 400, 800, 0, 0);
        painter.Bind(&surface, 4429.1339, 4429.1339);
        EXPECT_EQ(frame.Init(MapFrameLayers{}, &drawer, &card.db(), nullptr, nullptr, &painter, &styles, 10240, 1024),
                  0);
        frame.SetExtraLayer(0, &card.poiTiles, 0);
        frame.SetExtraIcon(&icon);
    }
    void Draw(uint32_t scale) { frame.Draw(scale, {200, 200}, {2300, 2200}, 0, 0, kViewFlat, 300, kLayersAll, 1); }
    uint16_t At(MapPoint m) {
        PixelPoint p;
        if (!frame.transform().MapToScreen(m, p) || p.x < 0 || p.x >= 400 || p.y < 0 || p.y >= 400) return 0;
        return pixels[static_cast<size_t>(p.y) * 400 + static_cast<size_t>(p.x)];
    }
    int Count(uint16_t colour) const {
        int n = 0;
        for (uint16_t p : pixels) n += p == colour ? 1 : 0;
        return n;
    }
};

TEST(PoiLayers, SetPointsAreDrawnInTheSetIconAtTheirPlaces) {
    SetFrame f;
    f.Draw(20000);
    ASSERT_EQ(f.frame.detailLevel(), 0);
    // Set tile (2, 2) is map tile (0, 0): its three points.
    for (MapPoint m : {MapPoint{2600, 2000}, MapPoint{2200, 2000}, MapPoint{2000, 2400}})
        EXPECT_EQ(f.At(m), kMagenta) << m.x << "/" << m.y;
    EXPECT_NE(f.At(MapPoint{2400, 2200}), kMagenta);
    // Three icons of 3 x 3 pixels: nothing more.
    EXPECT_EQ(f.Count(kMagenta), 27);
}

TEST(PoiLayers, SetPointsNeedDetailZeroAnIconAndALayer) {
    struct Case {
        const char* what;
        uint32_t scale;
        bool icon;
        bool layer;
    };
    for (const Case& c : {Case{"detail above 0", 50000, true, true}, Case{"no icon", 20000, false, true},
                          Case{"no layer", 20000, true, false}}) {
        SetFrame f;
        if (!c.icon) f.frame.SetExtraIcon(nullptr);
        if (!c.layer) f.frame.SetExtraLayer(-1, nullptr, 0);
        f.Draw(c.scale);
        EXPECT_EQ(f.Count(kMagenta), 0) << c.what;
    }
}

// Two icons over one pixel: the second is not drawn over the first.
TEST(PoiLayers, SetPointsKeepClearOfPlacedIcons) {
    SetFrame f;
    f.icon = PoiIcon{1, 200, 3, std::vector<uint16_t>(600, kMagenta)};
    f.Draw(20000);
    // Points 400 units apart on one row: the wide icons meet, so only the
    // first of the two drawn on that row shows; the third lies below.
    EXPECT_EQ(f.Count(kMagenta), 2 * 600);
}

// ---- The renderer with the program's opener ----------------------------------

uint16_t Rgb565(uint32_t rgb) {
    return static_cast<uint16_t>(((rgb >> 19) & 0x1F) << 11 | ((rgb >> 10) & 0x3F) << 5 | ((rgb >> 3) & 0x1F));
}

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;
constexpr const char* kFolder = "\\upidb";

// Holds the frame in pass 0 until let go, and tells when it got there.
class FrameGate final : public MapOverlayPainter {
public:
    void Paint(MapFrame&, ViewTransform, const MapPoint*, int) override {
        std::unique_lock<std::mutex> lock(mutex_);
        ++entered_;
        cond_.notify_all();
        cond_.wait(lock, [this] { return released_ >= entered_; });
    }
    bool WaitEntered(int n) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cond_.wait_for(lock, test::kWaitTimeout, [&] { return entered_ >= n; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++released_;
        cond_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable cond_;
    int entered_ = 0;
    int released_ = 0;
};

// The layer drawing the program's drawer does, without display layers.
class PointsDrawer final : public MapLayerDrawer {
public:
    int Open(MapDb&, MapFrameLayers&) override { return 0; }
    void DrawAreasAndLines(MapFrame&) override {}
    void DrawRoads(MapFrame&) override {}
    void DrawPointLayers(MapFrame& frame) override {
        if (frame.detailLevel() == 0) ++zeroDetailFrames;
        drawer_.DrawPointLayers(frame);
    }
    std::atomic<int> zeroDetailFrames{0};

private:
    DisplayLayerDrawer drawer_;
};

class PoiSetLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        WriteSet("red", kRed);
        WriteSet("blue", kBlue);
        cardbuilder::RoadMapWriter w({}, {});
        test::AddJunctionTiles(&w);
        ASSERT_TRUE(map_.OpenWritten(w));
        auto drawer = std::make_unique<PointsDrawer>();
        drawer_ = drawer.get();
        MapRenderer::Options o;
        o.width = 120;
        o.height = 80;
        o.ppmX = o.ppmY = 2952.7559;
        ASSERT_EQ(renderer_.Init(o, std::make_unique<test::TestStyles>(), &map_.db(), std::move(drawer)), 0);
        renderer_.SetExtraLayerOpener(&opener_);
        ASSERT_EQ(user_.Scan(kFolder, PoiSetList::kAllSets, {}), 2);
    }
    void TearDown() override {
        renderer_.DropExtraLayer(static_cast<int32_t>(kMaxPoiSets), 0);
        map_.db().SetExtraFile(nullptr, 0);
        user_.Free();
        platform::DeviceFs::ClearRoot();
    }
    // One point at (1000, 1000) of set tile (0, 0); the icon all one colour.
    void WriteSet(const std::string& name, uint32_t colour) {
        cardbuilder::PoiSetSpec spec;
        spec.identifier = name;
        spec.tiles = {{0, 0, true, 0, {{1000, 1000}}, 0}};
        cardbuilder::PoiSetRecord record;
        record.name = {'P'};
        spec.records = {record};
        spec.list = {{0, {'P'}}};
        const std::vector<uint8_t> bytes = cardbuilder::BuildPoiSetContainer(spec);
        const std::filesystem::path folder = root_.path() / "upidb";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / (name + ".upi"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        std::string error;
        ASSERT_TRUE(cardbuilder::WritePoiSetIcon(folder, name, cardbuilder::PoiSetIcon(colour, colour), &error))
            << error;
    }
    int Index(std::string_view name) const {
        for (int i = 0; i < user_.count(); ++i)
            if (user_.name(i) == name) return i;
        return -1;
    }
    // As the set page does: the map lets go of the old set before the list
    // closes it, then takes the new one.
    void Mount(std::string_view name) {
        const int index = Index(name);
        ASSERT_GE(index, 0);
        renderer_.DropExtraLayer(static_cast<int32_t>(kMaxPoiSets), 0);
        map_.db().SetExtraFile(nullptr, 0);
        ASSERT_EQ(user_.OpenSet(kFolder, index), 0);
        ASSERT_EQ(map_.db().SetExtraFile(user_.openSet(), 1 << 20), 0);
        ASSERT_EQ(renderer_.LoadExtraLayer(index, 0), 1);
    }
    // The set's point on the map.
    MapPoint SetPoint() {
        int32_t x = 0, y = 0;
        map_.db().GetExtraFileOffset(0, &x, &y);
        return MapPoint{x * kLevel0TileSize + 1000, y * kLevel0TileSize + 1000};
    }
    uint16_t PointColour() {
        const RenderedFrame* f = renderer_.GetFrontFrame();
        if (f == nullptr) return 0;
        PixelPoint p;
        if (!f->transform.MapToScreen(SetPoint(), p) || p.x < 0 || p.x >= 120 || p.y < 0 || p.y >= 80) return 0;
        return f->pixels[static_cast<size_t>(p.y) * 120 + static_cast<size_t>(p.x)];
    }
    int Draw() { return renderer_.RenderSync(10000, {60, 40}, SetPoint(), 0, 0, kViewFlat, 300); }

    test::TempDir root_;
    test::OpenRoadMap map_;
    PoiSetList user_;
    PoiSetList guide_;
    PoiSetLayerOpener opener_{&user_, &guide_};
    // Declared last: its thread ends before the rest goes.
    MapRenderer renderer_;
    PointsDrawer* drawer_ = nullptr;
};

TEST_F(PoiSetLayerTest, EachSetIsDrawnInItsOwnIcon) {
    Mount("red");
    ASSERT_EQ(Draw(), 0);
    ASSERT_GT(drawer_->zeroDetailFrames.load(), 0);
    EXPECT_EQ(PointColour(), Rgb565(kRed));
    Mount("blue");
    ASSERT_EQ(Draw(), 0);
    EXPECT_EQ(PointColour(), Rgb565(kBlue));
    EXPECT_EQ(opener_.openLayers(), 1);
    // The list's names and icons go (the page closes); the map keeps its
    // copy of the open set's icon.
    user_.Clear();
    ASSERT_EQ(Draw(), 0);
    EXPECT_EQ(PointColour(), Rgb565(kBlue));
    renderer_.DropExtraLayer(static_cast<int32_t>(kMaxPoiSets), 0);
    EXPECT_EQ(opener_.openLayers(), 0);
    ASSERT_EQ(Draw(), 0);
    EXPECT_NE(PointColour(), Rgb565(kBlue));
}

// An extra file that is no list's open set opens without an icon: its
// points are not drawn.
TEST_F(PoiSetLayerTest, AFileOfNoListHasNoIcon) {
    ContainerFile other(1);
    ASSERT_EQ(other.OpenHostFile(root_.path() / "upidb" / "red.upi"), 0);
    ASSERT_EQ(map_.db().SetExtraFile(&other, 1 << 20), 0);
    ASSERT_EQ(renderer_.LoadExtraLayer(0, 0), 1);
    ASSERT_EQ(Draw(), 0);
    EXPECT_NE(PointColour(), Rgb565(kRed));
    renderer_.DropExtraLayer(static_cast<int32_t>(kMaxPoiSets), 0);
    map_.db().SetExtraFile(nullptr, 0);
}

// Run under ThreadSanitizer as well.
class PoiSetLayerThreadTest : public PoiSetLayerTest {};

// The render thread is inside a frame that draws the layer when the other
// set is chosen: the swap waits for the frame, and the next frames draw
// the new set's points in its icon.
TEST_F(PoiSetLayerThreadTest, SwappingSetsWhileAFrameIsDrawn) {
    FrameGate gate;
    ASSERT_TRUE(renderer_.AddPainter(&gate, 0));
    Mount("red");
    RenderRequest q;
    q.scale = 10000;
    q.screenPoint = {60, 40};
    q.mapPoint = SetPoint();
    const char* names[2] = {"blue", "red"};
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(renderer_.RequestFrame(q));
        ASSERT_TRUE(gate.WaitEntered(i + 1));
        // Let the frame go on to the point layers while the swap starts.
        gate.Release();
        Mount(names[i % 2]);
    }
    ASSERT_TRUE(test::WaitUntil([&] { return !renderer_.IsBusy(); }));
    ASSERT_TRUE(renderer_.RemovePainter(&gate, 0));
    ASSERT_EQ(Draw(), 0);
    EXPECT_EQ(PointColour(), Rgb565(kRed));
    EXPECT_EQ(opener_.openLayers(), 1);
}

}  // namespace poi_layers_test
}  // namespace
}  // namespace nav
