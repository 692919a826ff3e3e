// The render engine: draws map frames on its own thread into the one of
// two frame buffers that is not on display, and tells the requesting
// window when a frame is ready.
//
// A screen asks with RequestFrame (map point, the pixel where it shall
// appear, scale, heading, view mode); the thread draws, posts the
// window's message with the frame index, and the window takes the frame
// (TakeFrame), which becomes the front frame. RenderSync draws and swaps
// in the caller's time. Overlay painters register for their pass.
//
// A renderer whose Init failed has no frame and no thread: it refuses
// every request and painter and ends without waiting.
//
// Threads: every operation on the user-interface thread; the render
// thread draws. The front frame's buffer is read without the lock: the
// thread never draws into it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "nav/core/service_loop.h"
#include "nav/ui/font_mgr.h"
#include "nav/render/draw_styles.h"
#include "nav/render/map_frame.h"
#include "nav/render/map_painter.h"
#include "nav/render/view_transform.h"

namespace nav {

// The notice every caller asks for.
inline constexpr int32_t kFrameRenderedMessage = 270;
// RenderSync and requests on a renderer whose set-up failed.
inline constexpr int kErrRendererNotReady = -1;

struct RenderRequest {
    uint32_t scale = 0;
    PixelPoint screenPoint;
    MapPoint mapPoint;
    int32_t heading = 0;
    uint8_t language = 0;
    int32_t viewMode = kViewFlat;
    int32_t depth = 0;
    uint16_t window = 0;  // 0 = no notice posted
    int32_t messageType = 0;
    uint8_t layers = kLayersAll;
    int8_t newLabels = 1;
};

struct RenderedFrame {
    std::vector<uint16_t> pixels;  // RGB565, top-down, width x height of the buffer
    Surface surface;
    FramePainter painter;
    uint32_t scale = 0;
    int32_t heading = 0;
    ViewTransform transform;  // the one the frame was drawn with
    uint16_t window = 0;      // the window of the view that asked for it
    int8_t valid = 0;
};

// Opens the extra POI layer of a loaded POI set: the reader over section 0
// of the map database's extra file. Provided by the search side; without
// one, no extra layer loads.
class ExtraLayerOpener {
public:
    virtual ~ExtraLayerOpener() = default;
    // Null when the set's layer cannot be opened.
    virtual PoiTileReader* Open(MapDb& db) = 0;
    virtual void Close(PoiTileReader* reader) = 0;
    // The picture the layer's points are drawn with, kept until Close;
    // null: the points are not drawn.
    virtual const PoiIcon* Icon(const PoiTileReader* reader) const {
        (void)reader;
        return nullptr;
    }
};

// Hooks for tests: run on the render thread around each drawing.
class RenderObserver {
public:
    virtual ~RenderObserver() = default;
    virtual void BeforeDraw(const RenderRequest& request) = 0;
};

class MapRenderer final {
public:
    MapRenderer();
    ~MapRenderer();
    MapRenderer(const MapRenderer&) = delete;
    MapRenderer& operator=(const MapRenderer&) = delete;

    struct Options {
        bool featureKind2 = false;
        bool featureKind7 = false;
        // Pixels of the frame buffers (view width and height).
        int32_t width = 0;
        int32_t height = 0;
        double ppmX = 0;
        double ppmY = 0;
    };

    // Takes the styles and the drawer. Opens the tile index, road network
    // and geometry and the drawer's display layers (required), the name
    // layers and feature sets (optional: kinds 2 and 7 only when their
    // option is set), sets up the frame, both buffers and the thread.
    // 0 or the first required layer's error; on error the renderer stays
    // without thread and refuses requests.
    int Init(const Options& options, std::unique_ptr<DrawStyleSet> styles, MapDb* db,
             std::unique_ptr<MapLayerDrawer> drawer);

    // True when taken; false when the renderer is not idle (or not set up).
    bool RequestFrame(const RenderRequest& request);
    // Draws with window 0, all layers and new labels, waits, and makes the
    // new frame the front frame: the drawing's result (0 drawn).
    int RenderSync(uint32_t scale, PixelPoint screenPoint, MapPoint mapPoint, int32_t heading,
                   uint8_t language, int32_t viewMode, int32_t depth);
    // Null when the front frame holds nothing.
    const RenderedFrame* GetFrontFrame();
    // True when frame `index` is valid and a notice is pending; it becomes
    // the front frame.
    bool TakeFrame(int index);
    // A frame no longer wanted (its view is covered): its notice goes and
    // the front frame stays, so that another view sharing the renderer
    // keeps the frame it shows. False without a pending notice.
    bool DropFrame(int index);
    bool IsBusy();
    int32_t NoticeCount();
    bool HasFrameNotice() { return NoticeCount() != 0; }
    // The next frames are drawn in a view of this size (at most the
    // buffers' size) at the top-left of the buffer.
    void SetViewSize(int32_t width, int32_t height);
    // Wait until idle, then change the frame's painter list.
    bool AddPainter(MapOverlayPainter* painter, int pass);
    bool RemovePainter(MapOverlayPainter* painter, int pass);

    // -1 for a negative set (or when the layer cannot be opened); 0 when
    // that set and selector are loaded; 1 after loading.
    int LoadExtraLayer(int32_t set, int8_t selector);
    // -1 for a negative set; 0 when exactly that layer is loaded; 1 after
    // dropping whatever was loaded (the key is cleared with it).
    int DropExtraLayer(int32_t set, int8_t selector);
    void SetExtraLayerOpener(ExtraLayerOpener* opener) { opener_ = opener; }
    void SetObserver(RenderObserver* observer) { observer_ = observer; }

    bool ready() const { return ready_; }
    MapFrame* frame() const { return frame_.get(); }
    DrawStyleSet* styles() const { return styles_.get(); }
    const RenderedFrame& frameRecord(int index) const { return frames_[index & 1]; }

private:
    void Run();
    void WaitIdle(ServiceLoop::Hold& hold);

    ServiceLoop loop_;
    std::unique_ptr<TileIndex> tileIndex_;
    std::unique_ptr<RoadNetwork> roadNet_;
    std::unique_ptr<RoadGeometry> roadGeo_;
    std::unique_ptr<LinkNameLayer> linkNames_;
    std::unique_ptr<RoadNameLayer> roadNames_;
    std::unique_ptr<search::NameTable> nameTable_;
    // The map's points of interest (feature kind 0); null without them.
    std::unique_ptr<search::FeatureTileSet> poiFeatures_;
    // Feature kinds 2 and 7: opened only when their option is set; null
    // otherwise, or when the map has no such set.
    std::unique_ptr<search::FeatureTileSet> kind2Features_;
    std::unique_ptr<search::FeatureTileSet> kind7Features_;
    std::unique_ptr<MapLayerDrawer> drawer_;
    ExtraLayerOpener* opener_ = nullptr;
    PoiTileReader* extraReader_ = nullptr;
    int32_t extraSet_ = -1;
    int8_t extraSelector_ = 0;
    std::unique_ptr<DrawStyleSet> styles_;
    std::unique_ptr<MapFrame> frame_;
    MapDb* db_ = nullptr;
    RenderObserver* observer_ = nullptr;
    bool ready_ = false;
    int initError_ = kErrRendererNotReady;
    // The frames' own text output, apart from the display's.
    TextContext textContext_;
    // Under the loop's lock.
    RenderRequest request_;
    int front_ = 0;
    int lastResult_ = 0;
    int32_t notices_ = 0;
    RenderedFrame frames_[2];
    int32_t viewWidth_ = 0;
    int32_t viewHeight_ = 0;
};

}  // namespace nav
