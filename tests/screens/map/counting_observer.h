// A render observer that counts the frames drawn, for the tests that wait
// for a map view or screen to draw.
#pragma once

#include <atomic>

#include "nav/render/map_renderer.h"

namespace nav::test {

class CountingObserver final : public RenderObserver {
public:
    void BeforeDraw(const RenderRequest&) override { ++draws; }
    std::atomic<int> draws{0};
};

}  // namespace nav::test
