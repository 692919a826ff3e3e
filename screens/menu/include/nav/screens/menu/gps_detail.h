// The GPS detail page: the receiver's raw data in small text (fix,
// versions, one line per satellite sorted by signal). Four taps in the
// top-left corner ask the receiver for a cold start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nav/screens/menu/gps_status.h"
#include "nav/ui/page.h"

namespace nav {

// One printed line: its y, colour and text (UTF-8).
struct GpsDetailLine {
    int32_t y = 0;
    uint16_t colour = 0;
    std::string text;
};

class GpsDetailPage : public Page {
public:
    static constexpr int32_t kCornerSize = 50;
    static constexpr int kColdStartTaps = 4;

    explicit GpsDetailPage(Widget* parent, GpsPageSource source = {});
    ~GpsDetailPage() override;

    // What a paint prints now, from fresh copies of the receiver's fix and
    // blocks; empty while the current fix is not valid.
    std::vector<GpsDetailLine> BuildLines();
    bool workerRunning() const { return worker_.running(); }

protected:
    int32_t OnCreate(const WndMsg& msg) override;
    int32_t OnDestroy(const WndMsg& msg) override;
    int32_t OnPaint(const WndMsg& msg) override;
    int32_t OnPenDown(const WndMsg& msg) override;

private:
    static int32_t OnGpsData(void* page, const WndMsg& msg, intptr_t extra);

    GpsPageSource source_;
    int32_t font_ = -1;
    GpsFixWorker worker_;
};

}  // namespace nav
