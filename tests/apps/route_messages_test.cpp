// The route worker's real results through the program's sink: a Route the
// window manager never delivers is freed, one it delivers is the receiver's.
#include "nav/screens/route/route_services.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "nav/core/app_messages.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/routing/route.h"
#include "nav/routing/route_request.h"
#include "nav/routing/route_worker.h"
#include "nav/test/wait.h"
#include "nav/ui/surface.h"
#include "nav/ui/wnd_mgr.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define NAV_TEST_HAS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define NAV_TEST_HAS_ASAN 1
#endif
#endif

namespace nav::app {
namespace {

// Whether the route's memory went back to the heap (it stays poisoned in
// the sanitizer's quarantine long after).
bool Freed(const Route* route) {
#ifdef NAV_TEST_HAS_ASAN
    return __asan_address_is_poisoned(route) != 0;
#else
    (void)route;
    return false;
#endif
}

class RouteMessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef NAV_TEST_HAS_ASAN
        GTEST_SKIP() << "needs the address sanitizer to see a route freed";
#endif
        pixels_.assign(static_cast<size_t>(320) * 240, 0);
        screen_.Attach(nullptr, pixels_.data(), 320, 240, 640, 0, 0);
        mgr_ = std::make_unique<WndMgr>();
        ASSERT_EQ(mgr_->Init([](bool, int32_t, int32_t) {}, &screen_), 1);
        RegisterRoutePayloads(*mgr_);
        WmAttach(mgr_.get());
        // Without a map every calculation ends at once, with a real Route
        // whose status tells why.
        worker_ = std::make_unique<RouteWorker>(&PostRouteWorkerMessage);
        ASSERT_TRUE(worker_->Start(nullptr, 0, LayerNumbering{}, nullptr));
    }
    void TearDown() override {
        worker_.reset();
        WmDetach();
        mgr_.reset();
    }

    // Asks the worker to answer `window` with `type`; the Route once the
    // answer is queued.
    Route* Answer(uint16_t window, uint32_t type) {
        worker_->Request(1, RouteRequest::Create(), window, type, 0);
        Route* route = nullptr;
        EXPECT_TRUE(test::WaitUntil([&] {
            for (const WndMsg& m : mgr_->Queue().Snapshot()) {
                if (m.type == type) route = m.PayloadAs<Route>();
            }
            return route != nullptr;
        }));
        return route;
    }
    uint16_t Window() { return mgr_->CreateWindow(kRootWindowId, 0, 0, 100, 100, true); }
    // Takes everything as the loop would; the receiver frees the routes it
    // is handed. Answers the types delivered.
    std::vector<int> Pump() {
        std::vector<int> delivered;
        while (mgr_->Queue().HasMessages()) {
            WndMsg m;
            const int r = mgr_->GetMessage(&m);
            if (r >= static_cast<int>(MSG_USER)) {
                delivered.push_back(r);
                FreeRoute(m.PayloadAs<Route>());
            }
        }
        return delivered;
    }

    std::vector<uint16_t> pixels_;
    Surface screen_;
    std::unique_ptr<WndMgr> mgr_;
    std::unique_ptr<RouteWorker> worker_;
};

TEST_F(RouteMessagesTest, UndeliveredResultsFreeTheirRoute) {
    struct Case {
        const char* name;
        uint32_t type;
        // Makes the result's window and answers it; the window may be gone.
        std::function<uint16_t()> window;
        std::function<void(uint16_t)> afterAnswer;
    };
    const Case cases[] = {
        {"window destroyed before delivery", kMsgRouteCalculated, [this] { return Window(); },
         [this](uint16_t w) { mgr_->DestroyWindow(w); }},
        {"window gone before the answer", kMsgOffRouteCalculated,
         [this] {
             const uint16_t w = Window();
             mgr_->DestroyWindow(w);
             return w;
         },
         [](uint16_t) {}},
        {"window id never issued", kMsgNextLegCalculated, [] { return uint16_t{777}; },
         [](uint16_t) {}},
        {"menu closed before an own route's leg", kMsgOwnRouteLegCalculated, [this] { return Window(); },
         [this](uint16_t w) { mgr_->DestroyWindow(w); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint16_t w = c.window();
        Route* route = Answer(w, c.type);
        ASSERT_NE(route, nullptr);
        c.afterAnswer(w);
        EXPECT_TRUE(Pump().empty());
        EXPECT_TRUE(Freed(route));
    }
}

TEST_F(RouteMessagesTest, DeliveredResultIsTheReceiversAndAnEndedQueueFreesTheRest) {
    const uint16_t w = Window();
    Route* delivered = Answer(w, kMsgRestrictionRerouteCalculated);
    // The receiver frees it only after looking at it.
    std::vector<int> types;
    while (mgr_->Queue().HasMessages()) {
        WndMsg m;
        if (mgr_->GetMessage(&m) == static_cast<int>(kMsgRestrictionRerouteCalculated)) {
            EXPECT_EQ(m.PayloadAs<Route>(), delivered);
            EXPECT_FALSE(Freed(delivered));
            FreeRoute(m.PayloadAs<Route>());
            types.push_back(static_cast<int>(m.type));
        }
    }
    EXPECT_EQ(types.size(), 1u);

    Route* pending = Answer(w, kMsgRouteCalculated);
    ASSERT_NE(pending, nullptr);
    worker_.reset();
    WmDetach();
    mgr_.reset();
    EXPECT_TRUE(Freed(pending));
}

}  // namespace
}  // namespace nav::app
