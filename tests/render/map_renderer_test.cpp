// The render protocol: requests while busy, untaken frames, notices,
// synchronous frames after asynchronous ones, destruction while drawing,
// painters and the extra layer, and a renderer whose set-up failed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "nav/render/map_renderer.h"
#include "nav/test/road_card.h"
#include "nav/test/wait.h"
#include "test_styles.h"

namespace nav {
namespace {

// A pass-0 painter that holds the frame until released.
class GatePainter final : public MapOverlayPainter {
public:
    // Counts the entry and wakes WaitEntered before blocking, so a test can know that a frame is
    // being drawn and is held here. The wait gives up the mutex, which lets the test thread change
    // the gate meanwhile. A pass is used up only when the gate is closed.
    void Paint(MapFrame&, ViewTransform, const MapPoint*, int) override {
        std::unique_lock<std::mutex> lock(mutex_);
        ++entered_;
        cond_.notify_all();
        cond_.wait(lock, [this] { return open_ || passes_ > 0; });
        if (!open_) --passes_;
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        // Paint and WaitEntered wait on the same condition variable for different things, so all
        // waiters are woken and each checks its own condition.
        cond_.notify_all();
    }
    // Holds the next Paint that arrives. No wake-up is needed, as closing cannot make any waiter's
    // condition true.
    void Close() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = false;
    }
    void Pass() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++passes_;
        cond_.notify_all();
    }
    // The count runs over the painter's whole life, so n = 2 means the second frame, not two more.
    // After 30 seconds it returns false, so a renderer that never paints fails the test instead of
    // hanging it.
    bool WaitEntered(int n) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cond_.wait_for(lock, std::chrono::seconds(30), [&] { return entered_ >= n; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cond_;
    // Open from the start: a test that wants a frame held must call Close before requesting it.
    bool open_ = true;
    int passes_ = 0;
    int entered_ = 0;
};

// Counts opens and closes and hands out the address of its own token as the reader. That pointer
// is non-null but no real reader, so it may be compared and passed back but not used; the test
// that loads it draws no frame.
class FakeOpener final : public ExtraLayerOpener {
public:
    PoiTileReader* Open(MapDb&) override {
        ++opened;
        return reinterpret_cast<PoiTileReader*>(&token);
    }
    void Close(PoiTileReader*) override { ++closed; }
    int opened = 0;
    int closed = 0;
    int token = 0;
};

// Gives each test a small written map and a log. Renderers are locals of the test body and so are
// destroyed before the map and log they point to.
class MapRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        cardbuilder::RoadMapWriter w({}, {});
        test::AddJunctionTiles(&w);
        ASSERT_TRUE(map.OpenWritten(w));
    }
    // Sets up a renderer with 120 x 80 buffers. The renderer takes over the styles and the drawer
    // but only borrows the map. A non-zero openResult makes the drawer fail to open, and Init then
    // returns that code.
    int Init(MapRenderer& r, int openResult = 0) {
        auto drawer = std::make_unique<test::RecordingDrawer>(&log);
        drawer->openResult = openResult;
        MapRenderer::Options o;
        o.width = 120;
        o.height = 80;
        o.ppmX = o.ppmY = 2952.7559;
        return r.Init(o, std::make_unique<test::TestStyles>(), &map.db(), std::move(drawer));
    }
    static RenderRequest Request(uint16_t window = 0) {
        RenderRequest q;
        q.scale = 10000;
        // The middle of the 120 x 80 view.
        q.screenPoint = {60, 40};
        q.mapPoint = {1000, 1000};
        q.window = window;
        q.messageType = kFrameRenderedMessage;
        return q;
    }
    static bool Idle(MapRenderer& r) {
        return test::WaitUntil([&] { return !r.IsBusy(); });
    }

    test::OpenRoadMap map;
    std::vector<std::string> log;
};

TEST_F(MapRendererTest, SecondRequestIsRefusedWhileTheFirstIsDrawn) {
    MapRenderer r;
    ASSERT_EQ(Init(r), 0);
    GatePainter gate;
    gate.Close();
    ASSERT_TRUE(r.AddPainter(&gate, 0));
    EXPECT_EQ(r.GetFrontFrame(), nullptr);
    ASSERT_TRUE(r.RequestFrame(Request(7)));
    // Refused straight after the first request, whether or not the render thread has started on
    // it. The later attempt, after WaitEntered, covers the time of drawing itself.
    EXPECT_FALSE(r.RequestFrame(Request(7)));
    ASSERT_TRUE(gate.WaitEntered(1));
    EXPECT_TRUE(r.IsBusy());
    EXPECT_FALSE(r.RequestFrame(Request(7)));
    gate.Open();
    ASSERT_TRUE(Idle(r));
    // Only the accepted request leaves a notice; the refused ones add none.
    EXPECT_EQ(r.NoticeCount(), 1);
    // The first frame went to buffer 1; taking it makes it the front frame.
    EXPECT_FALSE(r.TakeFrame(0));
    EXPECT_TRUE(r.TakeFrame(1));
    ASSERT_NE(r.GetFrontFrame(), nullptr);
    EXPECT_EQ(r.GetFrontFrame(), &r.frameRecord(1));
    EXPECT_EQ(r.GetFrontFrame()->scale, 10000u);
    EXPECT_EQ(r.NoticeCount(), 0);
    // No notice pending: a valid frame is not taken again.
    EXPECT_FALSE(r.TakeFrame(1));
}

// A frame its view no longer wants leaves the front frame as it was (a
// second view may be showing it) and lets the next request go.
TEST_F(MapRendererTest, ADroppedFrameKeepsTheFrontFrame) {
    MapRenderer r;
    ASSERT_EQ(Init(r), 0);
    GatePainter gate;
    ASSERT_TRUE(r.AddPainter(&gate, 0));
    ASSERT_TRUE(r.RequestFrame(Request(7)));
    ASSERT_TRUE(Idle(r));
    ASSERT_TRUE(r.TakeFrame(1));
    // The front frame is now buffer 1, so the next request draws into buffer 0 and this pointer
    // stays good for the comparison.
    const RenderedFrame* front = r.GetFrontFrame();
    ASSERT_TRUE(r.RequestFrame(Request(7)));
    ASSERT_TRUE(Idle(r));
    EXPECT_EQ(r.NoticeCount(), 1);
    EXPECT_TRUE(r.DropFrame(0));
    EXPECT_EQ(r.NoticeCount(), 0);
    EXPECT_EQ(r.GetFrontFrame(), front);
    // The first drop used up the notice, so the same frame can be neither dropped again nor taken.
    EXPECT_FALSE(r.DropFrame(0));
    EXPECT_FALSE(r.TakeFrame(0));
    EXPECT_TRUE(r.RequestFrame(Request(7)));
    // The gate is destroyed before the renderer, so no frame may still be painting through it when
    // the test ends.
    ASSERT_TRUE(Idle(r));
}

TEST_F(MapRendererTest, UntakenFrameIsInvalidatedByTheNextDrawing) {
    MapRenderer r;
    ASSERT_EQ(Init(r), 0);
    GatePainter gate;
    ASSERT_TRUE(r.AddPainter(&gate, 0));
    ASSERT_TRUE(r.RequestFrame(Request()));
    ASSERT_TRUE(Idle(r));
    ASSERT_EQ(r.frameRecord(1).valid, 1);
    gate.Close();
    ASSERT_TRUE(r.RequestFrame(Request()));
    // Holds the second frame in mid-drawing, the only time at which the cleared valid flag can be
    // seen reliably.
    ASSERT_TRUE(gate.WaitEntered(2));
    // Drawing into the same buffer: the old frame is gone.
    EXPECT_EQ(r.frameRecord(1).valid, 0);
    EXPECT_FALSE(r.TakeFrame(1));
    gate.Open();
    ASSERT_TRUE(Idle(r));
    // Taking no frame leaves both notices pending, although the two frames shared one buffer.
    EXPECT_EQ(r.NoticeCount(), 2);
    EXPECT_TRUE(r.TakeFrame(1));
}

TEST_F(MapRendererTest, RenderSyncAfterAnAsynchronousRequest) {
    MapRenderer r;
    ASSERT_EQ(Init(r), 0);
    GatePainter gate;
    gate.Close();
    ASSERT_TRUE(r.AddPainter(&gate, 0));
    ASSERT_TRUE(r.RequestFrame(Request()));
    ASSERT_TRUE(gate.WaitEntered(1));
    // The main thread is about to block in RenderSync until the held frame is finished, so another
    // thread has to open the gate.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gate.Open();
    });
    EXPECT_EQ(r.RenderSync(5000, {60, 40}, {1000, 1000}, 0, 0, kViewFlat, 0), 0);
    releaser.join();
    // The synchronous frame also clears the notice of the asynchronous one, whose picture it has
    // overwritten.
    EXPECT_EQ(r.NoticeCount(), 0);
    ASSERT_NE(r.GetFrontFrame(), nullptr);
    // The asynchronous frame went to buffer 1, the synchronous one to it
    // again (the front stayed 0) and then became the front.
    EXPECT_EQ(r.GetFrontFrame()->scale, 5000u);
    EXPECT_EQ(r.GetFrontFrame(), &r.frameRecord(1));
    // The frame buffer holds the background.
    EXPECT_EQ(r.GetFrontFrame()->pixels[0], 0x07E0);
}

TEST_F(MapRendererTest, DestructionWhileDrawingWaitsForTheFrame) {
    // The gate and the thread are declared outside the block so that they outlive the renderer,
    // whose destructor runs at the end of the block while Paint is still held. The short sleep
    // makes it likely that the destructor is already waiting when the gate opens.
    GatePainter gate;
    std::thread releaser;
    {
        MapRenderer r;
        ASSERT_EQ(Init(r), 0);
        gate.Close();
        ASSERT_TRUE(r.AddPainter(&gate, 0));
        ASSERT_TRUE(r.RequestFrame(Request()));
        ASSERT_TRUE(gate.WaitEntered(1));
        releaser = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            gate.Open();
        });
    }
    releaser.join();
}

TEST_F(MapRendererTest, FailedSetUpRefusesEverythingWithoutWaiting) {
    MapRenderer r;
    // The drawer's error code comes back from Init, and RenderSync later repeats it. The other
    // calls answer with false, null or -1.
    EXPECT_EQ(Init(r, kMapErrMissing), kMapErrMissing);
    EXPECT_FALSE(r.ready());
    GatePainter gate;
    EXPECT_FALSE(r.AddPainter(&gate, 1));
    EXPECT_FALSE(r.RemovePainter(&gate, 1));
    EXPECT_FALSE(r.RequestFrame(Request()));
    EXPECT_FALSE(r.IsBusy());
    EXPECT_EQ(r.RenderSync(5000, {60, 40}, {1000, 1000}, 0, 0, kViewFlat, 0), kMapErrMissing);
    EXPECT_EQ(r.GetFrontFrame(), nullptr);
    EXPECT_FALSE(r.TakeFrame(0));
    EXPECT_EQ(r.LoadExtraLayer(1, 0), -1);
}

TEST_F(MapRendererTest, AddPainterWaitsForTheFrameInProgress) {
    MapRenderer r;
    ASSERT_EQ(Init(r), 0);
    GatePainter gate;
    gate.Close();
    ASSERT_TRUE(r.AddPainter(&gate, 0));
    ASSERT_TRUE(r.RequestFrame(Request()));
    ASSERT_TRUE(gate.WaitEntered(1));
    test::RecordingOverlay other(&log, "other");
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gate.Open();
    });
    EXPECT_TRUE(r.AddPainter(&other, 1));
    // No wait is needed before this check: AddPainter returns only once the held frame is
    // finished.
    EXPECT_FALSE(r.IsBusy());
    releaser.join();
    EXPECT_EQ(r.frame()->painterCount(), 2);
}

// Each frame's painters copy what the requesting thread may change before
// the render thread starts on it: Prepare runs on the requester, once per
// frame, always before that frame's Paint.
class PreparedPainter final : public MapOverlayPainter {
public:
    void Prepare() override {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back({"prepare", std::this_thread::get_id()});
    }
    void Paint(MapFrame&, ViewTransform, const MapPoint*, int) override {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back({"paint", std::this_thread::get_id()});
    }
    // Guards the events, which are written from both the requesting and the render thread.
    std::mutex mutex;
    std::vector<std::pair<std::string, std::thread::id>> events;
};

TEST_F(MapRendererTest, PaintersPrepareOnTheRequestingThreadBeforeEachFrame) {
    MapRenderer r;
    ASSERT_EQ(Init(r), 0);
    PreparedPainter p;
    ASSERT_TRUE(r.AddPainter(&p, 1));
    ASSERT_TRUE(r.RequestFrame(Request()));
    ASSERT_TRUE(Idle(r));
    ASSERT_EQ(r.RenderSync(10000, {60, 40}, {1000, 1000}, 0, 0, kViewFlat, 0), 0);
    // Taken out before the events are read, and because p is destroyed before the renderer.
    ASSERT_TRUE(r.RemovePainter(&p, 1));
    std::lock_guard<std::mutex> lock(p.mutex);
    // Two frames, one asynchronous and one synchronous, each give a prepare and then a paint.
    ASSERT_EQ(p.events.size(), 4u);
    const std::thread::id self = std::this_thread::get_id();
    for (size_t k = 0; k < 4; k += 2) {
        EXPECT_EQ(p.events[k].first, "prepare");
        EXPECT_EQ(p.events[k].second, self);
        EXPECT_EQ(p.events[k + 1].first, "paint");
        // This holds for RenderSync too: the caller waits, but the painting is still done on
        // another thread.
        EXPECT_NE(p.events[k + 1].second, self);
    }
}

TEST_F(MapRendererTest, ExtraLayerKeys) {
    FakeOpener opener;  // outlives the renderer, which closes the layer it holds
    MapRenderer r;
    ASSERT_EQ(Init(r), 0);
    EXPECT_EQ(r.LoadExtraLayer(-1, 0), -1);
    EXPECT_EQ(r.DropExtraLayer(-1, 0), -1);
    // No reader on this side yet: nothing loads.
    EXPECT_EQ(r.LoadExtraLayer(3, 0), -1);
    r.SetExtraLayerOpener(&opener);
    EXPECT_EQ(r.LoadExtraLayer(3, 0), 1);
    // The set id in the frame is the second argument of the load, not the first.
    EXPECT_EQ(r.frame()->extraSetId(), 0);
    // 1 means newly loaded and 0 already loaded; the opener is not called a second time, so its
    // count stays at 1.
    EXPECT_EQ(r.LoadExtraLayer(3, 0), 0);
    EXPECT_EQ(opener.opened, 1);
    EXPECT_EQ(r.DropExtraLayer(3, 0), 0);
    EXPECT_EQ(r.DropExtraLayer(4, 1), 1);
    // Counted after both drops: the one reader that was opened is closed exactly once.
    EXPECT_EQ(opener.closed, 1);
    EXPECT_EQ(r.frame()->extraSetId(), -1);
    EXPECT_EQ(r.frame()->extraReader(), nullptr);
    // The dropped set loads again instead of answering "already loaded".
    EXPECT_EQ(r.LoadExtraLayer(3, 0), 1);
    EXPECT_EQ(opener.opened, 2);
}

TEST_F(MapRendererTest, ViewSizeStaysWithinTheBuffers) {
    MapRenderer r;
    ASSERT_EQ(Init(r), 0);
    r.SetViewSize(500, 30);
    ASSERT_EQ(r.RenderSync(5000, {60, 40}, {1000, 1000}, 0, 0, kViewFlat, 0), 0);
    const RenderedFrame* f = r.GetFrontFrame();
    ASSERT_NE(f, nullptr);
    // The width of 500 is cut to the buffer's 120, while 30 fits within 80 and is kept.
    EXPECT_EQ(f->painter.GetWidth(), 120);
    EXPECT_EQ(f->painter.GetHeight(), 30);
    // Below the view, the buffer is untouched.
    EXPECT_EQ(f->pixels[static_cast<size_t>(50 * 120)], 0);
    // Row 29 is the last row of the 30-row view and has the background. Rows stay 120 pixels
    // apart, so a row's first pixel is at row * 120.
    EXPECT_EQ(f->pixels[static_cast<size_t>(29 * 120)], 0x07E0);
}

}  // namespace
}  // namespace nav
