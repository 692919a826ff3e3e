// Fixes handed to the tracking thread one at a time, as the test pushes
// them; silent (time-outs) while none is queued.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "nav/positioning/position_tracker.h"

namespace nav::test {

class QueueFixSource : public FixSource {
public:
    int NextFix(GpsFix* fix, int* sunChanged, uint32_t timeoutMs) override {
        std::unique_lock<std::mutex> lock(m_);
        if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !q_.empty(); })) return 0;
        *fix = q_.front();
        q_.pop_front();
        *sunChanged = 0;
        return 1;
    }
    // A valid fix at the point (degrees) with its course and speed.
    void PushFix(double lat, double lon, int course, int speedMph) {
        GpsFix f;
        f.valid = 1;
        f.latitude = lat;
        f.longitude = lon;
        f.course = course;
        f.speedMph = speedMph;
        std::lock_guard<std::mutex> lock(m_);
        q_.push_back(f);
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<GpsFix> q_;
};

}  // namespace nav::test
