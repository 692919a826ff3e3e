/*
 * Renders map frames on a worker thread into two buffers, one shown as the front while the other
 * is drawn. A caller stores a request and moves the loop state from idle to requested; Run copies
 * the request, draws with the lock released, records the result and returns the state to idle. A
 * finished frame is announced by a window message, and TakeFrame makes it the front, whereas
 * RenderSync waits and swaps the buffers itself. The lock guards the request, the buffers'
 * bookkeeping and the view size, while work on the shared MapFrame also needs the idle state. Init
 * must succeed before any of this works.
 */
#include "nav/render/map_renderer.h"

#include <new>

#include "nav/mapdb/level_tile_view.h"
#include "nav/mapdb/link_names.h"
#include "nav/mapdb/map_layer.h"
#include "nav/mapdb/mapdb_errors.h"
#include "nav/search/feature_tile_set.h"
#include "nav/search/name_table.h"
#include "nav/ui/wnd_mgr.h"
#include "nav/ui/wnd_msg.h"

namespace nav {

namespace {

// The state goes round in one direction: callers set requested, and only the worker sets rendering
// and then idle.
constexpr int32_t kStateIdle = 0;
constexpr int32_t kStateRequested = 1;
constexpr int32_t kStateRendering = 2;
constexpr int32_t kPointCapacity = 10240;
constexpr int32_t kLabelCapacity = 1024;

}  // namespace

MapRenderer::MapRenderer() = default;

MapRenderer::~MapRenderer() {
    if (loop_.running()) {
        {
            ServiceLoop::Hold hold = loop_.Take();
            WaitIdle(hold);
        }
        loop_.Stop();
    }
    // The frame and the painters go before the layers they read.
    frame_.reset();
    if (extraReader_ && opener_) opener_->Close(extraReader_);
    extraReader_ = nullptr;
    drawer_.reset();
    poiFeatures_.reset();
    kind2Features_.reset();
    kind7Features_.reset();
    nameTable_.reset();
    roadNames_.reset();
    linkNames_.reset();
    roadGeo_.reset();
    roadNet_.reset();
    tileIndex_.reset();
}

// Waits until the worker has finished with frame_, or until the loop is stopping. Code running
// inside a draw, such as the observer or an overlay painter, must not get here: the state turns
// idle only after that draw returns, so the wait would not end.
void MapRenderer::WaitIdle(ServiceLoop::Hold& hold) {
    loop_.Wait(hold, [this] { return loop_.state() == kStateIdle || loop_.stopping(); });
}

int MapRenderer::Init(const Options& options, std::unique_ptr<DrawStyleSet> styles, MapDb* db,
                      std::unique_ptr<MapLayerDrawer> drawer) {
    styles_ = std::move(styles);
    drawer_ = std::move(drawer);
    db_ = db;
    // Preset so that every early return leaves an error behind, which RenderSync later reports to
    // its callers.
    initError_ = kErrRendererNotReady;
    if (ready_ || !styles_ || !db_ || options.width <= 0 || options.height <= 0)
        return initError_;
    MapFrameLayers layers;
    try {
        tileIndex_ = std::make_unique<TileIndex>();
        roadNet_ = std::make_unique<RoadNetwork>();
        roadGeo_ = std::make_unique<RoadGeometry>();
    } catch (const std::bad_alloc&) {
        return initError_ = kMapErrNoMemory;
    }
    // Tile index, road views and display layers are the map; names and
    // places only add labels, so a map without them is still drawn.
    int err = tileIndex_->Open(db_);
    // Each step runs only if the one before succeeded, so the first error is the one returned.
    if (err == 0) err = roadNet_->Open(db_, tileIndex_.get());
    if (err == 0) err = roadGeo_->Open(db_, tileIndex_.get());
    // The drawer is opened with these layers, so the road views must be filled in first; names and
    // features are still unset at that point.
    layers.roadNet = roadNet_.get();
    layers.roadGeo = roadGeo_.get();
    if (err == 0 && drawer_) err = drawer_->Open(*db_, layers);
    if (err != 0) return initError_ = err;
    linkNames_ = std::make_unique<LinkNameLayer>();
    if (linkNames_->Open(tileIndex_.get(), db_) != 0) linkNames_.reset();
    roadNames_ = std::make_unique<RoadNameLayer>();
    if (roadNames_->Open(db_) != 0) roadNames_.reset();
    nameTable_ = std::make_unique<search::NameTable>();
    if (nameTable_->Open(db_) != 0) nameTable_.reset();
    // A map without points of interest is drawn without them, and one
    // whose header promises an optional kind it does not carry is drawn
    // without those icons.
    auto openKind = [this](bool wanted, int kind) {
        std::unique_ptr<search::FeatureTileSet> set;
        if (!wanted) return set;
        set = std::make_unique<search::FeatureTileSet>();
        if (set->Open(db_, tileIndex_.get(), kind) != 0) set.reset();
        return set;
    };
    poiFeatures_ = openKind(true, 0);
    kind2Features_ = openKind(options.featureKind2, 2);
    kind7Features_ = openKind(options.featureKind7, 7);
    layers.linkNames = linkNames_.get();
    layers.roadNames = roadNames_.get();
    layers.nameTable = nameTable_.get();
    layers.features[kFeatureSlotKind0] = poiFeatures_.get();
    layers.features[kFeatureSlotKind2] = kind2Features_.get();
    layers.features[kFeatureSlotKind7] = kind7Features_.get();

    viewWidth_ = options.width;
    viewHeight_ = options.height;
    try {
        frame_ = std::make_unique<MapFrame>();
        for (RenderedFrame& f : frames_) {
            // One 16-bit value per pixel, so 800 by 480 takes 768000 bytes. The surface keeps the
            // address of this storage, so the vector must not be resized afterwards.
            f.pixels.assign(static_cast<size_t>(options.width) * static_cast<size_t>(options.height), 0);
            f.surface.Attach(&textContext_, f.pixels.data(), options.width, options.height,
                             2 * options.width, 0, 0);
            f.painter.Attach(&f.surface, options.ppmX, options.ppmY);
        }
    } catch (const std::bad_alloc&) {
        return initError_ = kMapErrNoMemory;
    }
    // The first painter only serves for set-up; Run sets the painter of the buffer in use before
    // each draw.
    err = frame_->Init(layers, drawer_.get(), db_, nullptr, nullptr, &frames_[0].painter,
                       styles_.get(), kPointCapacity, kLabelCapacity);
    if (err != 0) return initError_ = err;
    // Started last, so the worker never meets a half-built renderer.
    if (!loop_.Start([this] { Run(); })) return initError_ = kMapErrNoMemory;
    ready_ = true;
    initError_ = 0;
    return 0;
}

void MapRenderer::Run() {
    ServiceLoop::Hold hold = loop_.Take();
    for (;;) {
        loop_.Wait(hold, [this] { return loop_.state() == kStateRequested || loop_.stopping(); });
        if (loop_.stopping()) return;
        // The buffer that is not in front: with front 0 the draw goes to 1, and back to 0 once 1
        // has been taken.
        const int back = (front_ + 1) % 2;
        const RenderRequest req = request_;
        // An untaken frame is about to be overwritten.
        if (notices_ != 0) frames_[back].valid = 0;
        loop_.SetState(kStateRendering);
        // Copied under the lock, because SetViewSize may change them during the draw; a new size
        // counts from the next frame on.
        const int32_t width = viewWidth_;
        const int32_t height = viewHeight_;
        // Drawing is slow, so the lock is free meanwhile and calls such as IsBusy or GetFrontFrame
        // return at once. The rendering state keeps others away from frame_.
        hold.unlock();

        if (observer_) observer_->BeforeDraw(req);
        RenderedFrame& f = frames_[back];
        f.painter.Resize(width, height);
        frame_->SetPainter(&f.painter);
        const int result = frame_->Draw(req.scale, req.screenPoint, req.mapPoint, req.heading,
                                        req.language, req.viewMode, req.depth, req.layers,
                                        req.newLabels);

        hold.lock();
        lastResult_ = result;
        if (result == 0) {
            f.scale = req.scale;
            f.heading = req.heading;
            f.window = req.window;
            f.transform = frame_->transform();
            f.valid = 1;
            // Window 0 means nobody is to be told, as in RenderSync. Otherwise the message carries
            // the buffer index that TakeFrame expects.
            if (req.window != 0) {
                WndMsg msg;
                msg.type = static_cast<uint32_t>(req.messageType);
                msg.windowId = req.window;
                msg.extra = static_cast<uint16_t>(back);
                // Posted while the lock is held, so a receiver that reacts at once waits in
                // TakeFrame until the notice below is counted.
                WmPostMessage(&msg);
            }
            ++notices_;
        } else {
            f.valid = 0;
        }
        loop_.SetState(kStateIdle);
    }
}

// Never waits for a draw: while one is pending or running the request is refused, not queued, and
// the caller has to ask again.
bool MapRenderer::RequestFrame(const RenderRequest& request) {
    if (!ready_) return false;
    ServiceLoop::Hold hold = loop_.Take();
    if (loop_.state() != kStateIdle) return false;
    // Runs on the caller's thread, which is possible because the worker is idle and the lock is
    // held.
    frame_->PreparePainters();
    request_ = request;
    loop_.SetState(kStateRequested);
    return true;
}

// Draws one frame and returns its result after waiting, first for any earlier request and then for
// its own. On success the new frame is already in front, so no TakeFrame is needed; on failure the
// front stays as it was.
int MapRenderer::RenderSync(uint32_t scale, PixelPoint screenPoint, MapPoint mapPoint,
                            int32_t heading, uint8_t language, int32_t viewMode, int32_t depth) {
    if (!ready_) return initError_ != 0 ? initError_ : kErrRendererNotReady;
    ServiceLoop::Hold hold = loop_.Take();
    WaitIdle(hold);
    if (loop_.stopping()) return kErrRendererNotReady;
    RenderRequest req;
    req.scale = scale;
    req.screenPoint = screenPoint;
    req.mapPoint = mapPoint;
    req.heading = heading;
    req.language = language;
    req.viewMode = viewMode;
    req.depth = depth;
    req.window = 0;
    req.messageType = 0;
    req.layers = kLayersAll;
    req.newLabels = 1;
    frame_->PreparePainters();
    request_ = req;
    loop_.SetState(kStateRequested);
    loop_.Wait(hold, [this] { return loop_.state() == kStateIdle || loop_.stopping(); });
    const int result = lastResult_;
    if (result == 0) {
        // An earlier frame that was announced but not taken has been overwritten, so its notice is
        // dropped too.
        notices_ = 0;
        front_ = (front_ + 1) % 2;
    }
    return result;
}

// The pointer leads into the buffer itself, not to a copy. The worker leaves that buffer alone
// while it is in front, but may draw over it once TakeFrame or RenderSync has changed the front.
// Null until a front frame has been drawn.
const RenderedFrame* MapRenderer::GetFrontFrame() {
    if (!ready_) return nullptr;
    ServiceLoop::Hold hold = loop_.Take();
    const RenderedFrame& f = frames_[front_];
    return f.valid ? &f : nullptr;
}

// Accepts a finished frame by the index from its message. Without an open notice the call fails,
// so the same frame cannot be taken twice.
bool MapRenderer::TakeFrame(int index) {
    if (!ready_ || index < 0 || index > 1) return false;
    ServiceLoop::Hold hold = loop_.Take();
    if (!frames_[index].valid || notices_ == 0) return false;
    front_ = index;
    notices_ = 0;
    return true;
}

// Declines the announced frame: the front stays, and the next draw reuses the other buffer.
bool MapRenderer::DropFrame(int index) {
    if (!ready_ || index < 0 || index > 1) return false;
    ServiceLoop::Hold hold = loop_.Take();
    if (notices_ == 0) return false;
    notices_ = 0;
    return true;
}

bool MapRenderer::IsBusy() {
    if (!ready_) return false;
    ServiceLoop::Hold hold = loop_.Take();
    return loop_.state() != kStateIdle;
}

int32_t MapRenderer::NoticeCount() {
    if (!ready_) return 0;
    ServiceLoop::Hold hold = loop_.Take();
    return notices_;
}

// Takes effect at the next draw. With buffers of 800 by 480, a request for 1024 by 400 becomes 800
// by 400.
void MapRenderer::SetViewSize(int32_t width, int32_t height) {
    if (!ready_) return;
    ServiceLoop::Hold hold = loop_.Take();
    // Never beyond the buffers made at set-up.
    viewWidth_ = std::clamp(width, 0, frames_[0].surface.width);
    viewHeight_ = std::clamp(height, 0, frames_[0].surface.height);
}

bool MapRenderer::AddPainter(MapOverlayPainter* painter, int pass) {
    if (!ready_ || !painter) return false;
    ServiceLoop::Hold hold = loop_.Take();
    WaitIdle(hold);
    return frame_->AddPainter(painter, pass) != 0;
}

bool MapRenderer::RemovePainter(MapOverlayPainter* painter, int pass) {
    if (!ready_) return false;
    ServiceLoop::Hold hold = loop_.Take();
    // Once idle, no draw is inside the painter when it comes off the list.
    WaitIdle(hold);
    return frame_->RemovePainter(painter, pass) != 0;
}

// Returns 1 when the layer was newly loaded, 0 when this set and selector are loaded already, and
// -1 on failure. A failed open leaves no extra layer, since the previous one is closed first.
int MapRenderer::LoadExtraLayer(int32_t set, int8_t selector) {
    if (set < 0 || !ready_) return -1;
    ServiceLoop::Hold hold = loop_.Take();
    WaitIdle(hold);
    if (extraReader_ && extraSet_ == set && extraSelector_ == selector) return 0;
    if (extraReader_ && opener_) opener_->Close(extraReader_);
    extraReader_ = nullptr;
    extraSet_ = -1;
    frame_->SetExtraLayer(-1, nullptr, 0);
    frame_->SetExtraIcon(nullptr);
    PoiTileReader* reader = opener_ ? opener_->Open(*db_) : nullptr;
    if (!reader) return -1;
    extraReader_ = reader;
    extraSet_ = set;
    extraSelector_ = selector;
    frame_->SetExtraLayer(0, reader, selector);
    frame_->SetExtraIcon(opener_->Icon(reader));
    return 1;
}

int MapRenderer::DropExtraLayer(int32_t set, int8_t selector) {
    if (set < 0) return -1;
    if (!ready_) return 1;
    ServiceLoop::Hold hold = loop_.Take();
    WaitIdle(hold);
    if (extraReader_ && extraSet_ == set && extraSelector_ == selector) return 0;
    if (extraReader_ && opener_) opener_->Close(extraReader_);
    extraReader_ = nullptr;
    // The frame lets go of the closed reader before the lock is released, so the next draw cannot
    // read through it.
    frame_->SetExtraLayer(-1, nullptr, 0);
    frame_->SetExtraIcon(nullptr);
    // The key goes with the layer: a later load of the same set must load it.
    extraSet_ = -1;
    extraSelector_ = 0;
    return 1;
}

}  // namespace nav
