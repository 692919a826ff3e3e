// A window the workers post to, on the real window manager and queue, and
// the worker parcels counted around each test: what is still queued at the
// end is taken as the form would take it (freeing the parcels it is
// handed), and none may be left alive.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "nav/search/workers/search_worker.h"
#include "nav/test/wait.h"
#include "wm_fixture.h"

namespace nav::search::workers_test {

class WorkerFixture : public test::WmFixture {
protected:
    void SetUp() override {
        WmFixture::SetUp();
        window_ = Shown(kRootWindowId, 0, 0, 100, 100);
        parcelsBefore_ = WorkerParcel::LiveCount();
    }
    // A test's fixture stops its workers first.
    void TearDown() override {
        while (mgr_.Queue().HasMessages()) {
            WndMsg m;
            if (mgr_.GetMessage(&m) >= 0) TakeParcel<WorkerParcel>(&m);
        }
        EXPECT_EQ(LiveParcels(), 0);
        WmFixture::TearDown();
    }

    // The next message delivered to a window, as the form's loop takes it.
    WndMsg Next() {
        WndMsg m;
        for (;;) {
            EXPECT_TRUE(test::WaitUntil([&] { return mgr_.Queue().HasMessages(); }));
            if (!mgr_.Queue().HasMessages()) return m;
            if (mgr_.GetMessage(&m) >= 0) return m;
        }
    }

    int64_t LiveParcels() const { return WorkerParcel::LiveCount() - parcelsBefore_; }

    uint16_t window_ = 0;
    int64_t parcelsBefore_ = 0;
};

}  // namespace nav::search::workers_test
