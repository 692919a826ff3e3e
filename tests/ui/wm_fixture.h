// An in-memory 800 x 480 screen with a window manager over it, attached to
// the flat API, and helpers to read what the manager queued.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "nav/ui/surface.h"
#include "nav/ui/wnd_mgr.h"

namespace nav::test {

class WmFixture : public ::testing::Test {
protected:
    static constexpr int32_t kW = 800;
    static constexpr int32_t kH = 480;

    void SetUp() override {
        pixels_.assign(static_cast<size_t>(kW) * kH, 0);
        screen_.Attach(nullptr, pixels_.data(), kW, kH, kW * 2, 0, 0);
        ASSERT_EQ(mgr_.Init([this](bool, int32_t, int32_t) { presents_.fetch_add(1); }, &screen_),
                  1);
        WmAttach(&mgr_);
    }
    void TearDown() override { WmDetach(); }

    // Removes and returns everything queued.
    std::vector<WndMsg> Drain() {
        std::vector<WndMsg> out;
        while (mgr_.Queue().HasMessages()) {
            WndMsg m;
            mgr_.Queue().Take(&m);
            out.push_back(m);
        }
        return out;
    }
    std::vector<WndMsg> Queued() { return mgr_.Queue().Snapshot(); }

    // A shown window under `parent`, with the queue drained afterwards.
    uint16_t Shown(uint16_t parent, int32_t x, int32_t y, int32_t w, int32_t h,
                   bool enabled = true) {
        const uint16_t id = mgr_.CreateWindow(parent, x, y, w, h, enabled);
        mgr_.ShowWindow(id);
        Drain();
        return id;
    }

    static std::vector<uint32_t> Types(const std::vector<WndMsg>& msgs) {
        std::vector<uint32_t> t;
        for (const WndMsg& m : msgs) t.push_back(m.type);
        return t;
    }
    // (type, window) pairs packed as type * 65536 + window, for compact expectations.
    static std::vector<uint32_t> TypeIds(const std::vector<WndMsg>& msgs) {
        std::vector<uint32_t> t;
        for (const WndMsg& m : msgs) t.push_back(m.type * 65536u + m.windowId);
        return t;
    }
    static constexpr uint32_t TI(uint32_t type, uint16_t id) { return type * 65536u + id; }

    std::vector<uint16_t> pixels_;
    Surface screen_;
    WndMgr mgr_;
    std::atomic<int> presents_{0};
};

}  // namespace nav::test
