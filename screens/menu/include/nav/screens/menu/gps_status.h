// The GPS status page: the sky plot, up to twelve signal bars and eight
// text lines of the receiver's latest fix, a cold-start button, and four
// taps on the sky that open the detail page.
//
// The page's worker thread waits for each new fix in bounded slices and
// posts message 260 to the page; everything else runs on the
// user-interface thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "nav/positioning/gps_fix.h"
#include "nav/ui/page.h"

namespace nav {

class GpsReceiver;
class ImageButton;
class TextLabel;
class GpsDetailPage;

// A new fix reached the page (the worker's post).
inline constexpr uint32_t kGpsDataMessage = 260;

// What the GPS pages read and command. Defaults: the program's receiver
// (pgGpsReceiver), its own reader mode, its cold start.
struct GpsPageSource {
    GpsReceiver* receiver = nullptr;
    // 0 SiRF binary, 1 NMEA, 2 UBX; -1: the receiver's (gGpsSource without one).
    int readerMode = -1;
    // Empty: the receiver's RequestColdStart.
    std::function<void()> coldStart;
    // The longest single wait for a fix: the page's close waits at most this long.
    uint32_t waitMs = 500;
};

// The source with its defaults filled in.
GpsPageSource ResolveGpsPageSource(GpsPageSource source);
// Asks the source's receiver for a cold start (nothing without one).
void RequestGpsColdStart(const GpsPageSource& source);

// The worker of both GPS pages: waits for each new current fix, keeps a
// copy under its lock and posts {260, window} for it. Stop returns within
// one bounded wait.
class GpsFixWorker {
public:
    GpsFixWorker() = default;
    ~GpsFixWorker() { Stop(); }
    GpsFixWorker(const GpsFixWorker&) = delete;
    GpsFixWorker& operator=(const GpsFixWorker&) = delete;

    // Nothing without a receiver.
    void Start(GpsReceiver* receiver, uint16_t windowId, uint32_t waitMs);
    void Stop();
    // The latest fix delivered (an empty, invalid one before the first).
    GpsFix Latest();
    bool running() const { return thread_.joinable(); }

private:
    void Run(GpsReceiver* receiver, uint16_t windowId, uint32_t waitMs);

    std::atomic<bool> stop_{false};
    std::mutex lock_;
    GpsFix fix_;
    std::thread thread_;
};

// Screen measures of the status page, by screen size.
struct GpsBarLayout {
    int32_t left, gap, width;             // by screen width
    int32_t bottom, full, redLine;        // by screen height
};
GpsBarLayout GpsStatusBarLayout(int32_t screenWidth, int32_t screenHeight);
// The bar height of a signal: scaled and clamped to the full height.
int32_t GpsSignalBarHeight(int32_t signal, int32_t screenHeight);
// x of the sky background (its y is 16).
int32_t GpsSkyX(int32_t screenWidth);
inline constexpr int32_t kGpsSkyY = 16;

class GpsStatusPage : public Page {
public:
    static constexpr int kLineCount = 8;
    // The lines top to bottom.
    enum Line { kDate, kTime, kQuality, kHdop, kSpeed, kLatitude, kLongitude, kAltitude };

    explicit GpsStatusPage(Widget* parent, GpsPageSource source = {});
    ~GpsStatusPage() override;

    TextLabel* line(int i) const { return i >= 0 && i < kLineCount ? lines_[i] : nullptr; }
    ImageButton* coldStartButton() const { return coldStart_; }
    int32_t tapCount() const { return taps_; }
    // The detail page while it is open.
    GpsDetailPage* detailPage() const { return detail_; }
    bool workerRunning() const { return worker_.running(); }
    int readerMode() const { return source_.readerMode; }
    // The centre of the sky and the radius of its horizon circle.
    void SkyGeometry(int32_t* cx, int32_t* cy, int32_t* radius);

protected:
    int32_t OnCreate(const WndMsg& msg) override;
    int32_t OnDestroy(const WndMsg& msg) override;
    int32_t OnPaint(const WndMsg& msg) override;
    int32_t OnPenDown(const WndMsg& msg) override;

private:
    static int32_t OnGpsData(void* page, const WndMsg& msg, intptr_t extra);
    static int32_t OnDetailClosed(void* page, const WndMsg& msg, intptr_t extra);
    static void OnColdStartClicked(void* page, const char* name, void* payload, intptr_t extra);

    void UpdateLines(const GpsFix& fix);
    // The plot and bars of the page's copy of the latest fix.
    void DrawStatus(const GpsFix& fix);
    void DrawSatellites(const GpsFix& fix);
    void DrawSignalBar(int32_t slot, int32_t signal, bool highlighted);
    void DrawSky(int32_t azimuth, int32_t elevation, bool highlighted);
    void DrawButtonFrame();

    GpsPageSource source_;
    std::array<TextLabel*, kLineCount> lines_{};
    ImageButton* coldStart_ = nullptr;
    int32_t frameFont_ = -1;
    int32_t gpsInfoSet_ = -1;
    int32_t taps_ = 0;
    GpsDetailPage* detail_ = nullptr;
    GpsFixWorker worker_;
};

}  // namespace nav
