#include "widget_timer.h"

#include "nav/ui/wnd_mgr.h"

namespace nav {

WidgetTimer::WidgetTimer(uint32_t type, uint16_t windowId, int32_t intervalMs)
    : type_(type), windowId_(windowId), intervalMs_(intervalMs) {}

bool WidgetTimer::Start() { return loop_.Start([this] { Run(); }); }

WidgetTimer::~WidgetTimer() { loop_.Stop(); }

void WidgetTimer::Run() {
    auto hold = loop_.Take();
    const auto stopping = [this] { return loop_.stopping(); };
    if (intervalMs_ < 0) {
        loop_.Wait(hold, stopping);
        return;
    }
    // Not a fixed rate: the next interval starts after the post.
    while (!loop_.WaitFor(hold, static_cast<uint32_t>(intervalMs_), stopping)) {
        WndMsg m;
        m.type = type_;
        m.windowId = windowId_;
        WmPostMessage(&m);
    }
}

}  // namespace nav
